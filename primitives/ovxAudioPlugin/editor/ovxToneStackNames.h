#pragma once
// Two small process-wide facilities of the editor: the display names of the 30 tone-stack circuits
// (the tone-stack editor fills its model list from them, in this order) and the host-automation
// flag (false only when the plug-in runs wrapped inside the RTAS wrapper; one flag with the
// engine's isAutomationAvailable).

#include "ovxcTonestack.h"

#include <wx/string.h>

// toneStackCount() (30) comes with the tone-stack primitive.
// Row index 0..29: its circuit type id and name; false (outputs untouched) for any other index.
bool getToneStack(int index, int* id, wxString* name);

// Any thread; relaxed atomics.
bool isHostAutomationAllowed();
void setHostAutomationAllowed(bool allowed);
