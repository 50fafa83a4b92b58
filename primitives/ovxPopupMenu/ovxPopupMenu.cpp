/*
 * Shows a wxMenu as a chain of self-drawn popup windows. Showing a menu takes ownership of it,
 * then either hands it to an installed presenter or builds a root popup; hovering an item with a
 * submenu builds the next popup. Each popup draws all its rows twice, normal and highlighted, and
 * painting copies the hovered row from the second picture. The popups share one root, which alone
 * holds the menu, the closing timer and the click filter. A choice is posted to the command window
 * and closes the chain, with destruction left to the toolkit. Colour helpers keep the text
 * readable.
 */
#include "ovxPopupMenu.h"

#include "ovxBitmap.h"
#include "ovxTrace.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
constexpr const char* kSource = "primitives/ovxPopupMenu/ovxPopupMenu";
constexpr int kTextSize = 14;
constexpr int kItemHeight = 26;
constexpr int kSeparatorHeight = 2;
constexpr int kLabelX = 6;
constexpr int kLabelY = 6;
constexpr int kCheckMargin = 16;

// A function-local static, created on first use and shared by the whole program. An empty function
// means that the real popup is shown.
ovxPopupMenu::Presenter& presenter()
{
    static ovxPopupMenu::Presenter current;
    return current;
}

ovxPopupMenu::PointerQuery& pointerQuery()
{
    static ovxPopupMenu::PointerQuery current;
    return current;
}

// The root of the chain now open, or null. build sets it; closeSelf and the destructor clear it,
// and only when it still points to the popup going away, so a newer menu is not forgotten.
ovxPopupMenu*& openRoot()
{
    static ovxPopupMenu* root = nullptr;
    return root;
}

wxPoint pointerPosition()
{
    return pointerQuery() ? pointerQuery()() : wxGetMousePosition();
}

int heightOf(const wxMenuItem* item)
{
    return item->GetKind() == wxITEM_SEPARATOR ? kSeparatorHeight : kItemHeight;
}
}  // namespace

// A click anywhere in the program outside the menu closes it. The close runs inside the toolkit's
// walk of its filters, which goes on from this filter once it returns: the filter leaves the walk
// there (detach) and is deleted only with its popup, which the toolkit destroys later.
class ovxPopupMenu::ClickFilter : public wxEventFilter
{
public:
    explicit ClickFilter(ovxPopupMenu* root) : m_pRoot(root) { wxEvtHandler::AddFilter(this); }
    ~ClickFilter() override { detach(); }
    // The flag allows repeated calls: closeSelf detaches first, and the destructor calls this
    // again when the popup is deleted.
    void detach()
    {
        if (m_bAttached)
            wxEvtHandler::RemoveFilter(this);
        m_bAttached = false;
    }

    // Every path returns Event_Skip, so the click that closes the menu still reaches its own
    // target. An event object that is not a window casts to null, which matches no popup, so it
    // counts as a click outside.
    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        if (type != wxEVT_LEFT_DOWN && type != wxEVT_RIGHT_DOWN && type != wxEVT_MIDDLE_DOWN)
            return Event_Skip;
        auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
        if (!m_pRoot->isInChain(window))
            m_pRoot->closeChain();
        return Event_Skip;
    }

private:
    ovxPopupMenu* m_pRoot;
    bool m_bAttached = true;
};

wxBEGIN_EVENT_TABLE(ovxPopupMenu, wxPopupWindow)
    EVT_MOTION(ovxPopupMenu::OnMouseMove)
    EVT_LEFT_UP(ovxPopupMenu::OnMouseUp)
    EVT_RIGHT_UP(ovxPopupMenu::OnMouseUp)
    EVT_CLOSE(ovxPopupMenu::OnClose)
    EVT_TIMER(OVX_POPUP_TIMER_ID, ovxPopupMenu::OnTimer)
    EVT_PAINT(ovxPopupMenu::OnPaint)
    EVT_ERASE_BACKGROUND(ovxPopupMenu::OnEraseBackground)
    EVT_RIGHT_DOWN(ovxPopupMenu::OnMouseDown)
    EVT_LEFT_DOWN(ovxPopupMenu::OnMouseDown)
    EVT_KILL_FOCUS(ovxPopupMenu::OnKillFocus)
    EVT_ACTIVATE(ovxPopupMenu::OnActivate)
wxEND_EVENT_TABLE()

void ovxPopupMenu::show(wxWindow* owner, wxMenu* menu)
{
    // Holds the menu from the start so that it is deleted when the owner is null. Each release
    // below passes ownership on, to the presenter or to the new popup.
    std::unique_ptr<wxMenu> held(menu);
    if (owner == nullptr || menu == nullptr)
        return;
    if (presenter())
    {
        presenter()(owner, held.release());
        return;
    }
    // One menu at a time.
    if (ovxPopupMenu* open = openRoot())
        open->closeChain();
    // Not kept in a smart pointer: the popup schedules its own destruction in closeSelf.
    auto* popup = new ovxPopupMenu;
    popup->build(owner, owner, nullptr, held.release());
}

// Hands back the previous presenter so that a caller can restore it later; an empty replacement
// brings the popup back.
ovxPopupMenu::Presenter ovxPopupMenu::setPresenter(Presenter replacement)
{
    Presenter previous = std::move(presenter());
    presenter() = std::move(replacement);
    return previous;
}

ovxPopupMenu::PointerQuery ovxPopupMenu::setPointerQuery(PointerQuery query)
{
    PointerQuery previous = std::move(pointerQuery());
    pointerQuery() = std::move(query);
    return previous;
}

ovxPopupMenu* ovxPopupMenu::openMenu()
{
    return openRoot();
}

ovxPopupMenu::ovxPopupMenu() : m_timer(this, OVX_POPUP_TIMER_ID)
{
    ovxScopeTrace scope(kSource, __LINE__, "ovxPopupMenu::ovxPopupMenu");
}

// Deleting the filter also unregisters it if it is still attached. Only the root deletes the menu,
// because a submenu belongs to its item in the root's menu and goes with it.
ovxPopupMenu::~ovxPopupMenu()
{
    ovxScopeTrace scope(kSource, __LINE__, "ovxPopupMenu::~ovxPopupMenu");
    m_timer.Stop();
    delete m_pFilter;
    if (openRoot() == this)
        openRoot() = nullptr;
    delete m_pNormal;
    delete m_pHighlight;
    delete m_pShown;
    if (m_pRoot == this)
        delete m_pMenu;
}

// Cuts the label at the tab before the shortcut and resolves ampersands: "&Open\tCtrl+O" becomes
// "Open" and "A && B" becomes "A & B". A lone ampersand at the end is dropped.
wxString ovxPopupMenu::plainLabel(const wxString& label)
{
    wxString out;
    for (size_t i = 0; i < label.length(); ++i)
    {
        const wxUniChar ch = label[i];
        if (ch == '\t')
            break;
        if (ch == '&')
        {
            if (i + 1 < label.length())
                out += label[++i];
            continue;
        }
        out += ch;
    }
    return out;
}

// Creates the window, measures, draws both pictures, then places and shows the popup. A null root
// makes this popup the root of a new chain and the owner of the menu; a submenu popup receives the
// existing root and just borrows its menu.
void ovxPopupMenu::build(wxWindow* parent, wxWindow* commandWindow, ovxPopupMenu* root, wxMenu* menu)
{
    Create(parent, wxBORDER_NONE);
    m_pOpenSub = nullptr;
    m_pMenu = menu;
    m_pCommandWindow = commandWindow;
    m_iPressedItem = -1;
    m_iMouseX = -1;
    m_iMouseY = -1;
    m_iOpenSubItem = -1;
    m_pRoot = root ? root : this;

    const wxMenuItemList& items = menu->GetMenuItems();
    bool anySub = false, anyCheck = false;
    int W = 0, H = 0;
    {
        ovxBitmap measure(1, 1);
        measure.fontSize = kTextSize;
        measure.fontBold = false;
        for (const wxMenuItem* item : items)
        {
            int w = 0, h = 0;
            measure.getTextExtent(plainLabel(item->GetItemLabel()), &w, &h);
            W = std::max(W, w);
            H += heightOf(item);
            anySub = anySub || item->GetSubMenu() != nullptr;
            anyCheck = anyCheck || item->IsCheckable();
        }
        int arrow = 0, h = 0;
        if (anySub)
            measure.getTextExtent(">", &arrow, &h);
        W += arrow;
    }
    const int labelX = kLabelX + (anyCheck ? kCheckMargin : 0);
    if (anyCheck)
        W += kCheckMargin;
    // The 12 is the margin of 6 on each side. With a widest label of 80, an arrow of 8 and a check
    // margin, W is 104, the popup is 116 wide and labels start at x = 22.
    const int width = W + 12;
    // An empty menu would give a height of 0; the bitmaps get at least one row.
    H = std::max(H, 1);

    // The system's menu colours, unless a theme pairs them too faintly to read.
    wxColour menuColour = wxSystemSettings::GetColour(wxSYS_COLOUR_MENU);
    wxColour menuText = wxSystemSettings::GetColour(wxSYS_COLOUR_MENUTEXT);
    readableColours(&menuText, &menuColour);
    wxColour highlightColour = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    wxColour highlightText = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    readableColours(&highlightText, &highlightColour);
    // Both pictures hold the complete menu at the same coordinates, so a row can be copied from
    // one to the other without redrawing text when the pointer moves.
    m_pNormal = new ovxBitmap(width, H);
    m_pNormal->tintRect(menuColour, 0, 0, 10000, 10000, 1.0f);
    m_pNormal->fontSize = kTextSize;
    m_pNormal->fontBold = false;
    m_pNormal->textColour = menuText;
    m_pNormal->drawBorder(wxColour(0, 0, 0));
    m_pHighlight = new ovxBitmap(width, H);
    m_pHighlight->tintRect(highlightColour, 0, 0, 10000, 10000, 1.0f);
    m_pHighlight->fontSize = kTextSize;
    m_pHighlight->fontBold = false;
    m_pHighlight->textColour = highlightText;

    m_itemRects.clear();
    int top = 0;
    for (const wxMenuItem* item : items)
    {
        const int h = heightOf(item);
        for (ovxBitmap* image : {m_pNormal, m_pHighlight})
        {
            // Saved here and put back after the row, or the faded colour of a disabled item would
            // carry over to the rows below it.
            const wxColour text = image->textColour;
            if (!item->IsEnabled())
                image->textColour = image == m_pNormal ? disabledText(menuText, menuColour)
                                                       : disabledText(highlightText, highlightColour);
            if (item->GetKind() == wxITEM_SEPARATOR)
                image->drawBevel(wxRect(3, top + 1, width - 5, 2), wxColour(128, 128, 128), true);
            else
            {
                image->drawText(plainLabel(item->GetItemLabel()), labelX, top + kLabelY, 1.0f);
                if (item->GetSubMenu())
                {
                    int aw = 0, ah = 0;
                    image->getTextExtent(">", &aw, &ah);
                    image->drawText(">", W - aw + (anyCheck ? kCheckMargin : 0) - (anyCheck ? kCheckMargin : 0),
                                    top - ah / 2 + h / 2, 1.0f);
                }
                if (item->IsCheckable() && item->IsChecked())
                {
                    // A check mark in the margin before the label.
                    const float cx = 6.0f, cy = static_cast<float>(top) + h / 2.0f;
                    // The two strokes span x = 6 to 15, which ends before the label at x = 22.
                    image->drawLine(cx, cy, cx + 3.0f, cy + 4.0f, image->textColour, 1.0f);
                    image->drawLine(cx + 3.0f, cy + 4.0f, cx + 9.0f, cy - 5.0f, image->textColour, 1.0f);
                }
            }
            image->textColour = text;
        }
        // One rectangle for each item, separators included, so an index here is also the item's
        // position in the menu. itemChoosable, openSubMenu and OnMouseUp rely on that match.
        m_itemRects.emplace_back(0, top, width, h);
        top += h;
    }

    wxPoint anchor = pointerPosition();
    // For a root popup both windows are the same and it opens at the pointer. A submenu has its
    // parent popup as parent, so it takes that popup's right edge and keeps the pointer's height.
    if (commandWindow != parent && parent)
        anchor.x = parent->GetScreenPosition().x + parent->GetSize().GetWidth();
    // The small offset puts the pointer inside a root popup: a pointer at (300, 200) gives a
    // corner at (298, 194). A submenu overlaps its parent by 2 pixels, so the pointer can cross
    // over without leaving the chain and having the timer close it.
    SetSize(anchor.x - 2, anchor.y - 6, width, H);

    // Only the root registers itself, runs the timer and installs the filter; both of those act on
    // the whole chain, so a submenu needs none of its own.
    if (m_pRoot == this)
    {
        if (openRoot() && openRoot() != this)
            openRoot()->closeChain();
        openRoot() = this;
        m_timer.SetOwner(this, OVX_POPUP_TIMER_ID);
        m_timer.Stop();
        m_timer.Start(OVX_POPUP_TIMER_MS);
        m_pFilter = new ClickFilter(this);
    }
    Show(true);
    Raise();
}

// Separators are told apart by their height and give -1, as does a point outside the rows.
// Disabled items are still returned, so callers check itemChoosable before acting on the index.
int ovxPopupMenu::itemAt(const wxPoint& point) const
{
    for (size_t i = 0; i < m_itemRects.size(); ++i)
        if (m_itemRects[i].GetHeight() > kSeparatorHeight && m_itemRects[i].Contains(point))
            return static_cast<int>(i);
    return -1;
}

// Checks the index against the menu before looking the item up. Items with a submenu pass as well,
// which lets them highlight under the pointer.
bool ovxPopupMenu::itemChoosable(int index) const
{
    if (index < 0 || !m_pMenu || index >= static_cast<int>(m_pMenu->GetMenuItemCount()))
        return false;
    const wxMenuItem* item = m_pMenu->FindItemByPosition(static_cast<size_t>(index));
    return item && item->IsEnabled() && item->GetKind() != wxITEM_SEPARATOR;
}

// Returns null until build has made both pictures. The result stays owned by the popup and is
// overwritten by the next call.
ovxBitmap* ovxPopupMenu::composeShown()
{
    if (!m_pNormal || !m_pHighlight)
        return nullptr;
    if (!m_pShown)
        m_pShown = new ovxBitmap(m_pNormal->GetWidth(), m_pNormal->GetHeight());
    // Starting from the whole normal picture each time removes the highlight of the row hovered
    // before.
    m_pShown->copyRectRows(m_pNormal, 0, 0, m_pNormal->GetWidth(), m_pNormal->GetHeight(), 0, 0);
    const int hovered = itemAt(wxPoint(m_iMouseX, m_iMouseY));
    if (hovered >= 0 && itemChoosable(hovered))
    {
        wxRect r = m_itemRects[static_cast<size_t>(hovered)];
        // Leaves the outer 2 pixels of the row as they are in m_pNormal, which carries the border;
        // m_pHighlight has none. A row of 116 by 26 at (0, 26) is copied as 112 by 22 at (2, 28).
        r.Deflate(2);
        m_pShown->copyRectRows(m_pHighlight, r.x, r.y, r.width, r.height, r.x, r.y);
    }
    return m_pShown;
}

void ovxPopupMenu::OnPaint(wxPaintEvent&)
{
    // The paint DC is created even when there is nothing to draw, because the toolkit requires one
    // in every paint handler.
    wxPaintDC dc(this);
    if (ovxBitmap* shown = composeShown())
        dc.DrawBitmap(shown->asWxBitmap(), 0, 0, false);
}

void ovxPopupMenu::OnMouseMove(wxMouseEvent& event)
{
    m_iMouseX = event.GetX();
    m_iMouseY = event.GetY();
    // Over a separator or outside the rows the index is -1 and an open submenu stays open; it is
    // replaced when another item is reached.
    const int index = itemAt(event.GetPosition());
    if (index >= 0)
        openSubMenu(index);
    Refresh(false);
}

void ovxPopupMenu::openSubMenu(int index)
{
    // Motion events keep arriving over the same item; without this test each one would close and
    // rebuild its submenu.
    if (index == m_iOpenSubItem)
        return;
    if (m_pOpenSub)
    {
        // closeSelf schedules the popup for destruction, so the pointer is cleared at once to keep
        // later chain walks away from it.
        m_pOpenSub->closeSelf();
        m_pOpenSub = nullptr;
    }
    m_iOpenSubItem = -1;
    if (!m_pMenu || index < 0 || index >= static_cast<int>(m_pMenu->GetMenuItemCount()))
        return;
    wxMenuItem* item = m_pMenu->FindItemByPosition(static_cast<size_t>(index));
    if (!item || !item->GetSubMenu() || !item->IsEnabled())
        return;
    // Set only for an enabled item that has a submenu. For other items it stays -1, and the step
    // above has already closed the submenu left behind.
    m_iOpenSubItem = index;
    m_pOpenSub = new ovxPopupMenu;
    m_pOpenSub->build(this, m_pCommandWindow, m_pRoot, item->GetSubMenu());
}

// Remembers where the press began, since OnMouseUp accepts a choice only on the same item.
void ovxPopupMenu::OnMouseDown(wxMouseEvent& event)
{
    m_iMouseX = event.GetX();
    m_iMouseY = event.GetY();
    m_iPressedItem = itemAt(event.GetPosition());
}

void ovxPopupMenu::OnMouseUp(wxMouseEvent& event)
{
    const int index = itemAt(event.GetPosition());
    // A press on item 2 released on item 3 chooses nothing. A release without an earlier press in
    // this popup is ignored too, as m_iPressedItem starts at -1 and a negative index is refused
    // first.
    if (index < 0 || index != m_iPressedItem || !itemChoosable(index))
        return;
    const wxMenuItem* item = m_pMenu->FindItemByPosition(static_cast<size_t>(index));
    if (m_pCommandWindow)
    {
        wxCommandEvent command(wxEVT_COMMAND_MENU_SELECTED, item->GetId());
        command.SetEventObject(m_pCommandWindow);
        // Carries the state the item would change to: 0 for a checked item, 1 for an unchecked
        // one. The menu item itself is not toggled here.
        if (item->IsCheckable())
            command.SetInt(item->IsChecked() ? 0 : 1);
        // Queued rather than handled at once, so the command handler runs after this mouse event
        // and not in the middle of closing the popup.
        m_pCommandWindow->GetEventHandler()->AddPendingEvent(command);
    }
    closeChain();
}

// Walks from the root along the open submenus, so the answer is the same whichever popup of the
// chain is asked.
bool ovxPopupMenu::isInChain(wxWindow* window)
{
    for (ovxPopupMenu* p = m_pRoot; p; p = p->m_pOpenSub)
        if (window == p)
            return true;
    return false;
}

// Compares in screen coordinates, because each popup of the chain is a window with its own origin.
bool ovxPopupMenu::isMouseOverChain()
{
    const wxPoint pointer = pointerPosition();
    for (ovxPopupMenu* p = m_pRoot; p; p = p->m_pOpenSub)
        if (wxRect(p->GetScreenPosition(), p->GetSize()).Contains(pointer))
            return true;
    return false;
}

// Runs on the root's timer: once the pointer is outside all popups of the chain, the next tick
// closes it.
void ovxPopupMenu::OnTimer(wxTimerEvent&)
{
    ovxScopeTrace scope(kSource, __LINE__, "ovxPopupMenu::OnTimer");
    if (!isMouseOverChain())
        closeChain();
}

void ovxPopupMenu::OnKillFocus(wxFocusEvent&)
{
    // Popups take no keyboard focus on every desktop: the timer and clicks elsewhere close the
    // menu instead.
}

void ovxPopupMenu::closeChain()
{
    if (m_pRoot)
        m_pRoot->closeSelf();
}

// Closes this popup and those opened from it. The work is done once; later calls return at the
// flag, since the object lives on until the toolkit destroys it. The shared root pointer is
// cleared right away, so a new menu can open in the meantime.
void ovxPopupMenu::closeSelf()
{
    if (m_bClosing)
        return;
    ovxScopeTrace scope(kSource, __LINE__, "ovxPopupMenu::OnClose");
    m_bClosing = true;
    m_timer.Stop();
    // Closed from inside the filter's own call (a click elsewhere): deleted with the popup.
    if (m_pFilter)
        m_pFilter->detach();
    if (openRoot() == this)
        openRoot() = nullptr;
    if (m_pOpenSub)
    {
        m_pOpenSub->closeSelf();
        m_pOpenSub = nullptr;
    }
    Hide();
    // Destroyed by the toolkit once the current event has been handled.
    if (wxTheApp)
        wxTheApp->ScheduleForDestruction(this);
    else
        Destroy();
}

void ovxPopupMenu::OnClose(wxCloseEvent&)
{
    closeSelf();
}

namespace
{
// Undoes the sRGB curve for each channel and adds the channels by their share of perceived
// brightness. Black gives 0 and white gives 1.
double relativeLuminance(const wxColour& colour)
{
    auto linear = [](unsigned char c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.Red()) + 0.7152 * linear(colour.Green()) + 0.0722 * linear(colour.Blue());
}
}  // namespace

// The order of the arguments does not matter. Black against white gives 1.05 / 0.05 = 21, and
// equal colours give 1.
double ovxPopupMenu::contrastRatio(const wxColour& a, const wxColour& b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace
{
wxColour mix(const wxColour& from, const wxColour& to, double t)
{
    auto channel = [t](unsigned char a, unsigned char b) {
        return static_cast<unsigned char>(std::lround(a + (b - a) * t));
    };
    return wxColour(channel(from.Red(), to.Red()), channel(from.Green(), to.Green()),
                    channel(from.Blue(), to.Blue()));
}
}  // namespace

void ovxPopupMenu::readableColours(wxColour* text, wxColour* background)
{
    // The text first, towards black or white away from the background; then, where even the
    // extreme does not read (white on a mid blue), the background away from the text.
    const bool lighter = relativeLuminance(*text) >= relativeLuminance(*background);
    // Text as bright as the background counts as the lighter one, so an equal pair is driven
    // towards white text on black.
    const wxColour textEnd = lighter ? *wxWHITE : *wxBLACK;
    const wxColour backgroundEnd = lighter ? *wxBLACK : *wxWHITE;
    const wxColour theme = *text;
    // Each step mixes from the saved theme colour, so rounding does not add up and step 20 is
    // exactly the extreme. A pair that already reads well is left unchanged.
    for (int step = 1; step <= 20 && contrastRatio(*text, *background) < kTextContrast; ++step)
        *text = mix(theme, textEnd, step / 20.0);
    const wxColour themeBackground = *background;
    // Starts only if the text has reached its extreme and still falls short; otherwise the
    // background keeps the theme's colour.
    for (int step = 1; step <= 20 && contrastRatio(*text, *background) < kTextContrast; ++step)
        *background = mix(themeBackground, backgroundEnd, step / 20.0);
}

wxColour ovxPopupMenu::disabledText(const wxColour& text, const wxColour& background)
{
    // The enabled text faded towards the background as far as it stays readable.
    wxColour faded = text;
    // Keeps the last step that still meets kDisabledContrast. If the first one already fails, the
    // enabled colour is returned unchanged, and stopping at step 19 keeps the text from becoming
    // the background colour itself.
    for (int step = 1; step < 20; ++step)
    {
        const wxColour candidate = mix(text, background, step / 20.0);
        if (contrastRatio(candidate, background) < kDisabledContrast)
            break;
        faded = candidate;
    }
    return faded;
}
