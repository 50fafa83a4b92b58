#pragma once
// The standalone host's preferences file in its data folder, opened at start-up. GUI thread.

#include "ovxPref.h"

#include <wx/string.h>

// Gives the store its file "preferences.dat" in the data folder and loads it. A file that could
// not be read whole is told to the user once, with where its copy is kept (the store keeps one copy
// when it next saves). Without a data folder the store gets no file, so nothing is ever written.
ovxPrefLoadResult ovxOpenLivePreferences(ovxPref& preferences, const wxString& dataFolder);
