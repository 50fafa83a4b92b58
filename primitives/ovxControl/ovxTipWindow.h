#pragma once
// The borderless popup that shows a skinned control's value tip beside the mouse. The control base
// keeps the one tip of the process, creates, moves and destroys it; the window only shows a bitmap.
// It takes no mouse capture and is never dismissed by the toolkit on its own. GUI thread only.

#include <wx/popupwin.h>

class ovxBitmap;
class ovxControl;

class ovxTipWindow : public wxPopupWindow
{
public:
    // Shows the bitmap (taken over) at the screen position at once.
    ovxTipWindow(wxWindow* parent, ovxBitmap* bitmap, const wxPoint& position, ovxControl* owner);
    ~ovxTipWindow() override;

    // Replaces the bitmap (the old one is deleted), the owner and the position; resizes to the new
    // bitmap; with repaint, asks for a repaint without erasing.
    void setTip(ovxBitmap* newBitmap, const wxPoint& position, bool repaint, ovxControl* newOwner);
    // Hides and destroys the window.
    void Close();
    // Nothing to do: the toolkit never dismisses the tip.
    void OnDismiss();

    const ovxBitmap* getBitmap() const { return bitmap; }

    ovxBitmap* bitmap = nullptr;   // owned
    ovxControl* owner = nullptr;   // not owned: the control whose value is shown
    int x = 0;
    int y = 0;

private:
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void place();

    wxDECLARE_EVENT_TABLE();
};
