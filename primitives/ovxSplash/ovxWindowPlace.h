#pragma once
// Where a top-level window opens on the screen. GUI thread.

#include <wx/gdicmn.h>

class wxTopLevelWindow;

// The work area (the screen less its panels) of the display the window is on, of the first
// display when it is on none.
wxRect ovxWorkAreaOf(const wxTopLevelWindow& window);

// Centres the window on its screen (wxBOTH, or wxHORIZONTAL or wxVERTICAL alone). A window
// taller or wider than the screen's work area keeps its top-left corner on the work area, so
// that its title bar and what lies at its top stay in reach; the rest runs off the bottom or the
// right. Answers whether the corner had to be brought back.
bool ovxCentreOnScreenInReach(wxTopLevelWindow& window, int direction = wxBOTH);
