#pragma once
// The date this build was made, as the about box and the splash window show it. Any thread.

#include <wx/string.h>

// The compiler's build date ("Jul 17 2011") as "11.07.17".
wxString ovxBuildDateShort();
