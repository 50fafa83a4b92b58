#pragma once
// The system's own owner-drawn context menu. Every right-click menu of the editor (the MIDI learn
// and clear menu of the skinned controls, the graph's zoom menu, the menu on a module panel's face)
// is an ordinary wxMenu handed to show(). The popup draws the menu once into two images (normal and
// highlighted, in the system's menu colours, with the program's own glyph text), follows the mouse
// with a highlight, opens sub-menus as further popups beside it and reports the chosen item as a
// menu command event (wxEVT_MENU, the item's id) posted to the window that asked for the menu, from
// where unhandled commands travel up to the module panel.
//
//   auto* menu = new wxMenu;
//   menu->Append(XRCID("IDS_OVX_CONTROL_MIDI_LEARN"), _("Midi learn..."));
//   ovxPopupMenu::show(this, menu);   // takes the menu over; keep no pointer to it
//
// The menu closes when an item is chosen, at a click anywhere else in the program, or at the first
// tick of its 500 ms timer at which the pointer is outside every popup of the menu. Item text reads
// at a contrast of at least 4.5:1 whatever the theme; disabled items are drawn fainter and cannot be
// chosen; checked items carry a check mark. Keys do nothing.
// GUI thread only.

#include <wx/colour.h>
#include <wx/event.h>
#include <wx/popupwin.h>
#include <wx/timer.h>

#include <functional>
#include <vector>

class ovxBitmap;
class wxMenu;
class wxWindow;

inline constexpr int OVX_POPUP_TIMER_ID = 501;
inline constexpr int OVX_POPUP_TIMER_MS = 500;

class ovxPopupMenu : public wxPopupWindow
{
public:
    // GUI thread. Takes the menu over (it is deleted with the popup).
    static void show(wxWindow* owner, wxMenu* menu);

    // Shows a menu for an owner and takes the menu over. Tests install one that records the menu
    // and picks an item; an empty one restores the owner-drawn popup. Returns the previous one.
    using Presenter = std::function<void(wxWindow* owner, wxMenu* menu)>;
    static Presenter setPresenter(Presenter presenter);

    // Where the pointer is on the screen (tests replace it; an empty one restores the real one).
    using PointerQuery = std::function<wxPoint()>;
    static PointerQuery setPointerQuery(PointerQuery query);

    // The menu chain shown last (its root), or null when none is open.
    static ovxPopupMenu* openMenu();

    ovxPopupMenu();
    ~ovxPopupMenu() override;

    // Creates the window for the menu beside the pointer and shows it. A null root makes this popup
    // the root of its chain.
    void build(wxWindow* parent, wxWindow* commandWindow, ovxPopupMenu* root, wxMenu* menu);
    // Opens the sub-menu of an item beside this popup (closing another one that is open).
    void openSubMenu(int index);
    // Closes the whole chain (deferred destruction).
    void closeChain();
    // Whether the pointer is over a popup of the chain.
    bool isMouseOverChain();

    // ---- for tests ----

    const std::vector<wxRect>& itemRects() const { return m_itemRects; }
    ovxBitmap* normalImage() const { return m_pNormal; }
    ovxBitmap* highlightImage() const { return m_pHighlight; }
    ovxPopupMenu* openSubPopup() const { return m_pOpenSub; }
    int pressedItem() const { return m_iPressedItem; }
    // The image the popup shows now (the normal image with the hovered item highlighted).
    ovxBitmap* composeShown();
    // An item's label as drawn: ampersands of mnemonics dropped, everything from a tab on cut off.
    static wxString plainLabel(const wxString& label);
    // The item under a client point that can be highlighted, or -1.
    int itemAt(const wxPoint& point) const;

    // The contrast ratio of two colours by their relative luminance (1 for equal colours, 21 for
    // black on white).
    static double contrastRatio(const wxColour& a, const wxColour& b);
    // The contrast of an enabled item's text colour to its background, and the contrast a disabled
    // item's text fades to. The glyphs' thin strokes are antialiased: their darkest pixels stand
    // about half as far from the background as the colour does, so the colours aim high enough
    // for the drawn text to read at 4.5:1 enabled and about 3:1 disabled.
    static constexpr double kTextContrast = 10.0;
    static constexpr double kDisabledContrast = 5.0;
    // Moves a text colour (then, if that is not enough, its background) away from the other until
    // the pair stands kTextContrast apart; a pair that does already stays as the theme gave it.
    static void readableColours(wxColour* text, wxColour* background);
    // An enabled text colour faded towards the background down to kDisabledContrast.
    static wxColour disabledText(const wxColour& text, const wxColour& background);
    bool isClosing() const { return m_bClosing; }

    // ---- event handlers ----

    void OnMouseMove(wxMouseEvent& event);
    void OnMouseUp(wxMouseEvent& event);
    void OnMouseDown(wxMouseEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnKillFocus(wxFocusEvent& event);
    void OnActivate(wxActivateEvent&) {}

private:
    class ClickFilter;
    bool itemChoosable(int index) const;
    bool isInChain(wxWindow* window);
    void closeSelf();

    wxMenu* m_pMenu = nullptr;
    std::vector<wxRect> m_itemRects;
    wxTimer m_timer;
    ovxBitmap* m_pNormal = nullptr;
    ovxBitmap* m_pHighlight = nullptr;
    ovxBitmap* m_pShown = nullptr;
    wxWindow* m_pCommandWindow = nullptr;
    int m_iMouseX = 0;
    int m_iMouseY = 0;
    ovxPopupMenu* m_pOpenSub = nullptr;
    int m_iOpenSubItem = -1;
    ovxPopupMenu* m_pRoot = nullptr;
    int m_iPressedItem = -1;
    bool m_bClosing = false;
    ClickFilter* m_pFilter = nullptr;

    wxDECLARE_EVENT_TABLE();
};
