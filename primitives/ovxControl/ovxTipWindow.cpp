/*
 * Shows a ready-made bitmap in a popup sized to match it. The constructor and setTip both store
 * the bitmap and position, then let place() move and resize the window; painting only copies the
 * bitmap. The window owns the bitmap and frees it on replacement or destruction.
 */
#include "ovxTipWindow.h"

#include "ovxBitmap.h"
#include "ovxTrace.h"

#include <wx/dcclient.h>

wxBEGIN_EVENT_TABLE(ovxTipWindow, wxPopupWindow)
    EVT_PAINT(ovxTipWindow::OnPaint)
    EVT_ERASE_BACKGROUND(ovxTipWindow::OnEraseBackground)
wxEND_EVENT_TABLE()

// A plain popup window: on GTK a transient popup would grab the pointer and the keyboard.
ovxTipWindow::ovxTipWindow(wxWindow* parent, ovxBitmap* tipBitmap, const wxPoint& position, ovxControl* tipOwner)
    : wxPopupWindow(parent, wxBORDER_NONE), bitmap(tipBitmap), owner(tipOwner), x(position.x), y(position.y)
{
    OVX_SCOPE("ovxTipWindow::ovxTipWindow");
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    place();
    Show(true);
}

ovxTipWindow::~ovxTipWindow()
{
    OVX_SCOPE("ovxTipWindow::~ovxTipWindow");
    delete bitmap;
    bitmap = nullptr;
}

void ovxTipWindow::setTip(ovxBitmap* newBitmap, const wxPoint& position, bool repaint, ovxControl* newOwner)
{
    // The same bitmap may be passed again just to move the tip; deleting it then would leave a
    // dangling pointer.
    if (newBitmap != bitmap)
        delete bitmap;
    bitmap = newBitmap;
    owner = newOwner;
    x = position.x;
    y = position.y;
    place();
    if (repaint)
        Refresh(false);
}

void ovxTipWindow::Close()
{
    OVX_SCOPE("ovxTipWindow::Close");
    Show(false);
    // The object may be gone after this call, so no member may be touched afterwards.
    Destroy();
}

void ovxTipWindow::OnDismiss()
{
    OVX_SCOPE("ovxTipWindow::OnDismiss");
}

void ovxTipWindow::place()
{
    const int w = bitmap ? bitmap->GetWidth() : 0;
    const int h = bitmap ? bitmap->GetHeight() : 0;
    SetSize(x, y, w, h, wxSIZE_AUTO);
}

void ovxTipWindow::OnPaint(wxPaintEvent&)
{
    // Created even without a bitmap: on Windows an unvalidated region keeps sending paint events.
    wxPaintDC dc(this);
    if (bitmap && bitmap->IsOk())
        dc.DrawBitmap(bitmap->asWxBitmap(), 0, 0, false);
}

void ovxTipWindow::OnEraseBackground(wxEraseEvent&)
{
}
