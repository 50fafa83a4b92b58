// The drop-down's popup list.
#include "ovxDropDown.h"

#include "ovxSkinOverlay.h"
#include "ovxTrace.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>

// Runs the open list from setup to its deferred deletion. setup comes first: it creates the window
// and copies the owner's items into rows. Painting then composes the visible rows into a cached
// bitmap and records the row and thumb rectangles that the mouse handlers test against. A new
// scroll place or thumb state drops that bitmap, while a new hover row reuses it. A chosen row is
// stored in the owner as pending and announced by a queued event. Choice, timer and dismissal all
// end in Destroy, which cuts the tie to the owner.
wxBEGIN_EVENT_TABLE(ovxDropDownExpanded2, wxPopupTransientWindow) EVT_LEAVE_WINDOW(ovxDropDownExpanded2::OnMouseLeave)
    EVT_MOTION(ovxDropDownExpanded2::OnMouseMotion) EVT_LEFT_UP(ovxDropDownExpanded2::OnMouseUp)
        EVT_RIGHT_UP(ovxDropDownExpanded2::OnMouseUp) EVT_CLOSE(ovxDropDownExpanded2::OnClose)
            EVT_TIMER(OVX_DROPDOWN_CLOSE_TIMER_ID, ovxDropDownExpanded2::OnTimer)
                EVT_PAINT(ovxDropDownExpanded2::OnPaint) EVT_ERASE_BACKGROUND(ovxDropDownExpanded2::OnEraseBackground)
                    EVT_RIGHT_DOWN(ovxDropDownExpanded2::OnMouseDown) EVT_LEFT_DOWN(ovxDropDownExpanded2::OnMouseDown)
                        EVT_KILL_FOCUS(ovxDropDownExpanded2::OnKillFocus) EVT_ACTIVATE(ovxDropDownExpanded2::OnActivate)
                            EVT_MOUSEWHEEL(ovxDropDownExpanded2::OnMouseWheel) wxEND_EVENT_TABLE()

                                ovxDropDownExpanded2::ovxDropDownExpanded2()
{
    OVX_SCOPE("ovxDropDownExpanded2::ovxDropDownExpanded2");
}

ovxDropDownExpanded2::~ovxDropDownExpanded2()
{
    OVX_SCOPE("ovxDropDownExpanded2::~ovxDropDownExpanded2");
    closeTimer.Stop();
    // Matters when the window is deleted without passing through Destroy, which would already have
    // cleared the owner. The comparison keeps a newer popup's pointer intact.
    if (owner && owner->popup == this)
        owner->popup = nullptr;
    delete listBuffer;
    delete glossLayer;
    delete thumbPattern;
    delete thumbPatternActive;
}

// Second half of a two-step creation: the constructor makes no window, so nothing else here may be
// used before this call. The rows are copies, so later changes to the owner's items do not show in
// an open list.
void ovxDropDownExpanded2::setup(ovxDropDown* ownerControl)
{
    owner = ownerControl;
    Create(owner, wxBORDER_NONE);
    thumbDragging = thumbHover = false;

    listRows.clear();
    for (int i = 0; i < owner->getCount(); ++i)
    {
        const ovxDropDownItem& item = owner->item(i);
        ovxDropDownRow row;
        row.number = item.number;
        row.label = item.label;
        row.id = item.id;
        row.value = item.value;
        // Remembered because sorting separates row order from item order. Items with ids 7 and 3
        // become rows 3 (position 1) and 7 (position 0), and choosing row 0 must report position
        // 1.
        row.position = i;
        listRows.push_back(row);
    }
    // The sort is stable, so items sharing an id stay in the order in which they were added.
    if (owner->extra && listRows.size() >= 2)
        std::stable_sort(listRows.begin(), listRows.end(),
                         [](const ovxDropDownRow& a, const ovxDropDownRow& b) { return a.id < b.id; });
    const int count = static_cast<int>(listRows.size());
    OVX_TRACE(OVX_LOG_VERBOSE, "ovxDropDown has %d items in the list", count);

    visibleRows = std::min(count, kMaxRows);
    paging = visibleRows != count;
    margin = 4;
    const wxPoint at = owner->GetParent() ? owner->GetParent()->ClientToScreen(owner->GetPosition())
                                          : owner->ClientToScreen(wxPoint(0, 0));
    // The popup's corner lies on the drop-down's, so the list covers the box. Three items give a
    // height of 3 * 16 + 8 = 56; twenty are capped at 15 rows, 15 * 16 + 8 = 248.
    SetSize(at.x, at.y, kWidth, visibleRows * kRowHeight + 2 * margin);

    // The owner's selection is an item position, so it has to be searched for among the possibly
    // sorted rows; -1 remains when nothing is selected.
    selectedRow = -1;
    for (int i = 0; i < count; ++i)
        if (listRows[static_cast<std::size_t>(i)].position == owner->selection)
        {
            selectedRow = i;
            break;
        }
    hoverRow = -1;
    // Opens with the selected row near the middle. With 40 items and 15 visible, row 20 gives 20 -
    // 7 = 13; row 38 gives 31, which the next line limits to 25 so that the last page is full.
    firstRow = selectedRow - visibleRows / 2 > 0 ? selectedRow - visibleRows / 2 : 0;
    firstRow = std::min(firstRow, count - visibleRows);
    thumb = wxRect(0, 0, 0, 0);
    scrollBarWidth = paging ? 12 : 0;
    // The timer needs this window and id before its first start, or its events would not reach
    // OnTimer.
    closeTimer.SetOwner(this, OVX_DROPDOWN_CLOSE_TIMER_ID);
}

// Safe to call repeatedly: the owner is let go once and the window is scheduled for deletion only
// if it is not already. Callers must not use the owner after this returns.
bool ovxDropDownExpanded2::Destroy()
{
    if (owner && owner->popup == this)
        owner->popup = nullptr;
    // Let go, the popup belongs to no drop-down: the owner may go before it does (a second list
    // opened, then the drop-down destroyed), and its end must not reach into it.
    owner = nullptr;
    closeTimer.Stop();
    Hide();
    // The popup closes from inside its own handlers: it goes once they have returned.
    if (wxTheApp)
    {
        if (!wxTheApp->IsScheduledForDestruction(this))
            wxTheApp->ScheduleForDestruction(this);
        return true;
    }
    return wxPopupTransientWindow::Destroy();
}

void ovxDropDownExpanded2::OnDismiss()
{
    // A click outside the list.
    Destroy();
}

void ovxDropDownExpanded2::dropBuffer()
{
    delete listBuffer;
    listBuffer = nullptr;
}

// Limits the place to 0 through count - visibleRows, so a list that fits stays at 0. The cached
// bitmap shows the old rows and must go before the repaint.
void ovxDropDownExpanded2::scrollTo(int first)
{
    const int count = static_cast<int>(listRows.size());
    firstRow = std::min(std::max(first, 0), count - visibleRows);
    dropBuffer();
    Refresh(true);
}

// Maps the scroll place to pixels in proportion to the list. With 60 items, 15 visible and
// firstRow 15, the track is 240 high: the top is 15 / 60 * 240 = 60 and the length 15 / 60 * 240 =
// 60. The margin of 4 then gives y 64, and the inclusive end a height of 61.
wxRect ovxDropDownExpanded2::thumbRect() const
{
    const int count = static_cast<int>(listRows.size());
    const int w = GetClientSize().GetWidth();
    const int L = visibleRows * kRowHeight;
    if (count <= 0)
        return wxRect();
    const int top0 = static_cast<int>(static_cast<float>(firstRow) / static_cast<float>(count) * static_cast<float>(L));
    const int length =
        static_cast<int>(static_cast<float>(L) * (static_cast<float>(visibleRows) / static_cast<float>(count)));
    int top = top0, bottom;
    if (top + length > L)
    {
        top = L - length;
        bottom = L;
    }
    else
        bottom = top + length;
    return wxRect(w - scrollBarWidth, top + margin, scrollBarWidth, bottom - top + 1);
}

// Relies on the rectangles left by the last composeList; rows scrolled out of view have width 0
// and are passed over. Margins and the scroll bar give -1.
int ovxDropDownExpanded2::rowAt(int x, int y) const
{
    for (int i = 0; i < static_cast<int>(listRows.size()); ++i)
    {
        const ovxDropDownRow& r = listRows[static_cast<std::size_t>(i)];
        if (r.width > 0 && x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
            return i;
    }
    return -1;
}

// Does nothing while a cached bitmap exists, so whoever changes what it shows must call dropBuffer
// first. The gloss and thumb patterns are built once and survive that.
void ovxDropDownExpanded2::composeList()
{
    if (listBuffer || !owner)
        return;
    const wxSize size = GetClientSize();
    const int w = std::max(1, size.GetWidth()), h = std::max(1, size.GetHeight());
    const wxColour B = owner->GetBackgroundColour(), F = owner->GetForegroundColour();
    const wxColour stripe = ovxBitmap::mixColours(F, B, 0.1f);
    const wxColour thumbColour = ovxBitmap::mixColours(F, B, 0.33f);
    const wxColour thumbActive = ovxBitmap::shiftSaturation(ovxBitmap::mixColours(F, B, 0.4f), 0.05f);
    if (!glossLayer)
    {
        glossLayer = new ovxBitmap(300, 96);
        glossLayer->fillRadialFade(*wxWHITE);
    }
    if (!thumbPattern)
    {
        thumbPattern = new ovxBitmap(24, 24);
        thumbPattern->fillRadialFade(wxColour(128, 128, 128));
    }
    if (!thumbPatternActive)
    {
        thumbPatternActive = new ovxBitmap(32, 32);
        thumbPatternActive->fillRadialFade(wxColour(96, 96, 96));
    }
    const int textX = owner->extra ? 32 : 4;

    listBuffer = new ovxBitmap(w, h);
    ovxBitmap& b = *listBuffer;
    b.tintRect(B, 0, 0, 10000, 10000, 1.0f);
    b.drawShadow(wxRect(0, 0, w, h), -96);
    b.fontSize = 12;
    b.fontBold = false;
    b.textColour = F;
    // Rows shown at the former scroll place must lose their width, or rowAt would still find them
    // at their old spots.
    for (ovxDropDownRow& r : listRows)
        r.width = 0;
    const int count = static_cast<int>(listRows.size());
    for (int i = 0; i < visibleRows && firstRow + i < count; ++i)
    {
        ovxDropDownRow& r = listRows[static_cast<std::size_t>(firstRow + i)];
        r.x = 0;
        r.y = margin + kRowHeight * i;
        r.width = kWidth - scrollBarWidth;
        r.height = kRowHeight;
        // The stripe follows the row's place in the whole list, not on the screen, so the stripes
        // move along with the rows when scrolling.
        if ((firstRow + i) % 2 == 0)
            b.fillRect(stripe, r.x + 1, r.y, r.x + r.width - 2, r.y + kRowHeight, -1, -1, -1, -1);
        if (owner->extra)
        {
            b.fontBold = true;
            b.drawText(wxString::Format("%d", r.id), r.x + 4, r.y + 2, 1.0f);
            b.fontBold = false;
        }
        b.drawText(r.label, r.x + textX, r.y + 2, 1.0f);
    }
    if (paging)
    {
        const wxRect track(w - scrollBarWidth, margin, scrollBarWidth, visibleRows * kRowHeight);
        b.fillRect(stripe, track.x, track.y, track.x + track.width - 1, track.y + track.height, -1, -1, -1, -1);
        b.drawShadow(track, 96);
        // Stored for hit testing as well as drawing: the mouse handlers compare against the thumb
        // as last composed.
        thumb = thumbRect();
        const bool active = thumbDragging || thumbHover;
        b.fillRect(active ? thumbActive : thumbColour, thumb.x, thumb.y, thumb.x + thumb.width - 1,
                   thumb.y + thumb.height - 1, -1, -1, -1, -1);
        b.drawShadow(thumb, active ? -128 : -64);
        b.addBlitRect(active ? thumbPatternActive : thumbPattern, thumb.x, thumb.y, thumb.width - 2, thumb.height - 2,
                      0, 0, 1.0f);
    }
    b.alphaBlit(glossLayer, 0, 0, 0.25f);
}

void ovxDropDownExpanded2::paintInto(ovxBitmap& shown)
{
    const int textX = owner && owner->extra ? 32 : 4;
    // With ids shown the highlight starts at 28, leaving most of the id column alone; otherwise at
    // 2. In a 300-wide list with ids and a scroll bar its width is 300 - 28 - 12 - 1 = 259.
    const int xo = std::max(textX - 4, 2);
    const int width = listBuffer->GetWidth() - xo - scrollBarWidth - 1;
    auto rowY = [this](int row) { return margin + kRowHeight * (row - firstRow); };
    if (selectedRow >= firstRow && selectedRow < firstRow + visibleRows)
    {
        ovxBitmap row(width, kRowHeight);
        // Taken from the cached list and inverted in a separate bitmap, so the cache keeps its
        // normal colours for the next paint.
        row.copyRectRows(listBuffer, 0, 0, width, kRowHeight, xo, rowY(selectedRow));
        row.invert();
        shown.copyRectFrom(&row, xo, rowY(selectedRow), width, kRowHeight, 0, 0);
    }
    // No frame is drawn while the pointer works the thumb, since the list is then being scrolled
    // and not chosen from.
    if (hoverRow >= firstRow && hoverRow < firstRow + visibleRows && !thumbDragging && !thumbHover)
        ovxInvertDottedFrame(shown, wxRect(xo, rowY(hoverRow), width, kRowHeight));
}

void ovxDropDownExpanded2::OnPaint(wxPaintEvent&)
{
    // The paint DC must exist even when nothing is drawn: on Windows it is what marks the area as
    // painted, and without it paint events would keep coming.
    wxPaintDC dc(this);
    composeList();
    if (!listBuffer)
        return;
    // The selected row inverted and the hover frame go on a copy of the list, so that a new hover
    // row repaints without composing the list again.
    ovxBitmap shown(*listBuffer);
    paintInto(shown);
    dc.DrawBitmap(shown.asWxBitmap(), 0, 0, false);
}

void ovxDropDownExpanded2::OnMouseMotion(wxMouseEvent& event)
{
    const int x = event.GetX(), y = event.GetY();
    const bool overThumb = paging && thumb.Contains(x, y);
    if (overThumb != thumbHover)
    {
        thumbHover = overThumb;
        dropBuffer();
        Refresh(true);
    }
    // Back over the list: no closing.
    closeTimer.Stop();
    if (thumbDragging)
    {
        const int count = static_cast<int>(listRows.size());
        // Turns pixels into rows by the inverse of the thumb's scale: 60 items on a 240-pixel
        // track make 0.25 rows per pixel, so dragging 40 pixels down moves 10 rows. Measuring from
        // the start of the drag keeps rounding from adding up.
        const float moved = static_cast<float>(count) / static_cast<float>(visibleRows * kRowHeight) *
                            static_cast<float>(y - dragStartY);
        scrollTo(static_cast<int>(static_cast<float>(dragStartFirst) + moved));
        return;
    }
    const int row = rowAt(x, y);
    if (row >= 0 && row != hoverRow)
    {
        hoverRow = row;
        Refresh(true);
    }
}

// The row must be a valid index into listRows. The pending item is filled before the event is
// queued, and Close comes last because it leads to Destroy, which clears the owner.
void ovxDropDownExpanded2::choose(int row)
{
    Hide();
    const ovxDropDownRow& chosen = listRows[static_cast<std::size_t>(row)];
    const int position = chosen.position;
    OVX_TRACE(OVX_LOG_VERBOSE, "User selected item %d (%d) from the list", row, position);
    if (owner)
    {
        owner->pendingSelection = position;
        // The item as the list showed it: the owner's list may be refilled before the choice
        // arrives (it is taken at the owner's selection timer).
        owner->pendingItem.number = chosen.number;
        owner->pendingItem.label = chosen.label;
        owner->pendingItem.id = chosen.id;
        owner->pendingItem.value = chosen.value;
        wxCommandEvent event(wxEVT_MENU, XRCID("IDS_SELECTED_ITEM"));
        // Queued rather than processed at once, so the owner reacts after this mouse handler has
        // returned.
        owner->GetEventHandler()->AddPendingEvent(event);
    }
    Close(true);
}

void ovxDropDownExpanded2::OnMouseDown(wxMouseEvent& event)
{
    const int x = event.GetX(), y = event.GetY();
    const wxSize size = GetClientSize();
    if (paging && thumb.Contains(x, y))
    {
        thumbDragging = true;
        dragStartY = y;
        dragStartFirst = firstRow;
        // With the mouse captured, motion and the release still arrive when the pointer leaves the
        // window during a drag.
        if (!HasCapture())
            CaptureMouse();
        return;
    }
    if (x >= 0 && x <= size.GetWidth() && y >= 0 && y <= size.GetHeight())
    {
        // A press before any row was hovered (the opening click) is ignored.
        if (hoverRow >= 0 && hoverRow < static_cast<int>(listRows.size()))
            choose(hoverRow);
        return;
    }
    closeTimer.StartOnce(100);
}

// Only ends a thumb drag; rows are chosen at the press. The bitmap is dropped because the thumb
// may no longer be drawn as active.
void ovxDropDownExpanded2::OnMouseUp(wxMouseEvent&)
{
    if (!thumbDragging)
        return;
    thumbDragging = false;
    if (HasCapture())
        ReleaseMouse();
    dropBuffer();
    Refresh(true);
}

void ovxDropDownExpanded2::OnMouseLeave(wxMouseEvent&)
{
    if (thumbHover)
    {
        // The flag is cleared only afterwards, which is fine because Refresh merely requests a
        // paint; the paint itself sees the new state.
        dropBuffer();
        Refresh(true);
    }
    thumbHover = false;
    // A drag may stray outside without closing the list. Otherwise OnMouseMotion stops this timer
    // if the pointer returns in time.
    if (!thumbDragging)
        closeTimer.StartOnce(500);
}

void ovxDropDownExpanded2::OnMouseWheel(wxMouseEvent& event)
{
    // Horizontal wheels and touchpads' small steps: only whole vertical notches scroll.
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || event.GetWheelDelta() <= 0)
        return;
    m_iWheelRest += event.GetWheelRotation();
    // Whole notches become rows and the remainder waits. With a delta of 120, three events of 40
    // scroll one row at the third; a single -300 gives -2 rows and leaves -60.
    const int rows = m_iWheelRest / event.GetWheelDelta();
    m_iWheelRest -= rows * event.GetWheelDelta();
    if (rows != 0)
        scrollTo(firstRow - rows);
}

void ovxDropDownExpanded2::OnTimer(wxTimerEvent&)
{
    OVX_SCOPE("ovxDropDownExpanded2::OnTimer");
    // The pointer left the list (or clicked beside it) and did not come back.
    Close(true);
}

void ovxDropDownExpanded2::OnClose(wxCloseEvent&)
{
    OVX_SCOPE("ovxDropDownExpanded2::OnClose");
    Destroy();
}
