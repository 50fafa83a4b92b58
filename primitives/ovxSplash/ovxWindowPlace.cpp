#include "ovxWindowPlace.h"

#include <wx/display.h>
#include <wx/toplevel.h>

#include <algorithm>

wxRect ovxWorkAreaOf(const wxTopLevelWindow& window)
{
    const int index = wxDisplay::GetFromWindow(&window);
    return wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
}

bool ovxCentreOnScreenInReach(wxTopLevelWindow& window, int direction)
{
    window.CentreOnScreen(direction);
    // The toolkit's centring keeps the bottom-right corner on the screen as well, which puts the
    // top of a window taller than the screen above it, out of reach.
    const wxRect area = ovxWorkAreaOf(window);
    const wxRect placed = window.GetRect();
    const int x = std::max(placed.x, area.x);
    const int y = std::max(placed.y, area.y);
    if (x == placed.x && y == placed.y)
        return false;
    window.Move(x, y);
    return true;
}
