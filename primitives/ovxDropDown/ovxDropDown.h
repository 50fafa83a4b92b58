#pragma once
// The skinned list chooser: a one-line box showing the selected item, with a list button and two
// step arrows at its right end, composed over a relief of the panel background. The list button
// opens the popup list (ovxDropDownExpanded2) or, in file-list mode, the file picker; the arrows step
// at once; in an editable drop-down a press on the text opens the in-place editor
// (ovxDropDownEditable). New selections and edited labels reach the parent as posted command
// events (combobox-selected, text-updated). GUI thread only.

#include "ovxControl.h"
#include "ovxControlXmlHandler.h"

#include <wx/dialog.h>
#include <wx/popupwin.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ovxDropDownExpanded2;

// Timer ids of the drop-down family.
inline constexpr int OVX_DROPDOWN_CLOSE_TIMER_ID = 501;
inline constexpr int OVX_DROPDOWN_SELECTION_TIMER_ID = 502;

struct ovxDropDownItem
{
    std::int32_t number = 0;   // running number given at insertion
    wxString label;   // shown text
    std::int32_t id = 0;   // the caller's key
    wxString value;   // the caller's value; in file lists the path below the browse folder
};

class ovxDropDown : public ovxControl
{
public:
    ovxDropDown();
    ovxDropDown(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
                const wxString& name = "control");
    ~ovxDropDown() override;

    // ---- the list ----

    // Appends an item; with select it becomes the selection. Returns its running number.
    std::int32_t addItem(const wxString& label, const wxString& value, int id, bool select);
    std::int32_t addItem(const wxString& label, int id, bool select);
    bool clearItems();
    // Each clears the selection and the free text, then selects the first matching item; false
    // when none matches.
    bool selectById(int id);
    // File values compare with '\\' and '/' as one separator: the value as written first, else one
    // that differs only in letter case.
    bool selectByValue(const wxString& path);
    bool selectByLabel(const wxString& label);
    bool selectByNumber(int number);
    std::int32_t getSelectedId() const;
    wxString getSelectedLabel() const;
    wxString getSelectedValue() const;
    // Shows a free text while no item is selected.
    bool setText(const wxString& text);
    // Gives the selected item another label, with no event; false when nothing is selected.
    bool setSelectedLabel(const wxString& label);
    // A folder switches the control to file-list mode (a separator is appended when missing);
    // empty: popup-list mode.
    void setBrowseFolder(const wxString& folder);
    void setEditable(bool on);
    void setExtra(bool on);
    // Opens the in-place editor on the selected item (editable, non-empty, selected only).
    void editText();
    // While the in-place editor or the popup list is open, or a choice from it is still to come: a
    // refill of the list then would take the edited item away or shift the chosen position.
    bool isBeingUsed() const { return editingText || popup || selectionTimer.IsRunning(); }
    // The selection, and the value tip's text: empty with clearTip, else the item's label,
    // "No items" or "Available items".
    void setSelection(int position, bool clearTip);
    int getSelection() const { return selection; }
    int getCount() const { return static_cast<int>(items.size()); }
    const ovxDropDownItem& item(int position) const { return *items[static_cast<std::size_t>(position)]; }

    // ---- hooks and handlers ----

    void OnLeftDownHook(wxMouseEvent& event) override;
    void OnLeftUpHook(wxMouseEvent& event) override { OnLUpControl(event); }
    // The release of the list button or an arrow: opens the list or the file picker.
    void OnLUpControl(wxMouseEvent& event);
    void OnMouseMoveHook(wxMouseEvent& event) override;
    void OnDoubleClickHook(wxMouseEvent& event) override;
    void OnApplyHslModifiers() override;
    bool OnLoadBitmaps() override;
    bool OnDoComposeBitmap() override;
    void OnSelectedItem(wxCommandEvent& event);
    void OnTimerSelectedItem(wxTimerEvent& event);
    // The label cut to fit maxTextWidth: its start and "..." when editable, "..." and its end else.
    wxString fitLabel(const wxString& text);

    // Picks a file for file-list mode: returns the full path chosen (empty: none) and updates the
    // start folder to the folder shown last. The editor installs its own file selector; without one
    // the toolkit's file dialog is used. Returns the previous picker.
    using FilePicker = std::function<wxString(wxWindow* parent, const wxString& root, wxString& startFolder)>;
    static FilePicker setFilePicker(FilePicker picker);

    // ---- fields, in declaration order ----

    ovxBitmap* overlayImage = nullptr;   // owned
    ovxBitmap* listIcon = nullptr;   // owned
    ovxBitmap* previousIcon = nullptr;   // owned
    ovxBitmap* nextIcon = nullptr;   // owned
    ovxDropDownExpanded2* popup = nullptr;
    std::int32_t textHeight = 0;
    std::int32_t idBoxWidth = 0;
    std::int32_t maxTextWidth = 0;
    std::int32_t textX = 0;
    wxString freeText;
    wxTimer selectionTimer;
    std::int32_t nextNumber = 0;
    std::int32_t selection = -1;
    std::int32_t pendingSelection = -1;
    ovxDropDownItem pendingItem;   // the item chosen at pendingSelection, as the list showed it
    bool editable = false;
    bool editingText = false;
    bool extra = false;
    bool listPressed = false;
    bool previousPressed = false;
    bool nextPressed = false;
    std::vector<std::unique_ptr<ovxDropDownItem>> items;
    wxString startFolder;
    wxString pickedPath;
    wxString browseFolder;

private:
    void init();
    void deleteImages();
    void postEvent(wxEventType type);
    // Selects the first item the test accepts, after clearing selection and free text.
    bool selectFirst(const std::function<bool(const ovxDropDownItem&)>& matches);
    void openPopup();
    void pickFile();
    void setTip(const wxString& text);

    wxDECLARE_DYNAMIC_CLASS(ovxDropDown);
    wxDECLARE_EVENT_TABLE();
};

struct ovxDropDownRow
{
    std::int32_t number = 0;
    wxString label;
    std::int32_t id = 0;
    wxString value;
    std::int32_t position = 0;   // the item's position in the owner's list
    std::int32_t x = 0, y = 0, width = 0, height = 0;   // width 0: not visible
};

// The popup list of a drop-down: at most 15 rows of 16 pixels, 300 wide, with a scroll bar when the
// list is longer; a hover frame follows the mouse, the wheel and the thumb scroll, a click hands the
// row's position back to the owner. It closes half a second after the pointer left it, at a click
// outside it, or when a row was chosen.
class ovxDropDownExpanded2 : public wxPopupTransientWindow
{
public:
    static constexpr int kRowHeight = 16;
    static constexpr int kMaxRows = 15;
    static constexpr int kWidth = 300;

    ovxDropDownExpanded2();
    ~ovxDropDownExpanded2() override;

    // Creates the window over its owner and lays the rows out.
    void setup(ovxDropDown* ownerControl);
    // Closes once the current event has been handled; clears the owner's pointer to it and forgets
    // the owner.
    bool Destroy() override;
    void OnDismiss() override;

    void OnMouseLeave(wxMouseEvent& event);
    void OnMouseMotion(wxMouseEvent& event);
    void OnMouseUp(wxMouseEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnMouseDown(wxMouseEvent& event);
    void OnKillFocus(wxFocusEvent&) {}
    void OnActivate(wxActivateEvent&) {}
    void OnMouseWheel(wxMouseEvent& event);

    // The composed list (rows, stripes, scroll bar, gloss), built when missing.
    void composeList();
    // Lays the selected row (inverted) and the hover frame over a copy of the composed list.
    void paintInto(ovxBitmap& shown);
    // The thumb's rectangle for the current scroll place.
    wxRect thumbRect() const;
    int rowAt(int x, int y) const;
    void scrollTo(int first);

    // ---- fields, in declaration order ----

    ovxDropDown* owner = nullptr;
    wxTimer closeTimer;
    ovxBitmap* listBuffer = nullptr;
    ovxBitmap* glossLayer = nullptr;
    ovxBitmap* thumbPattern = nullptr;
    ovxBitmap* thumbPatternActive = nullptr;
    std::int32_t selectedRow = -1;
    std::int32_t hoverRow = -1;
    bool paging = false;
    std::int32_t firstRow = 0;
    std::int32_t visibleRows = 0;
    std::int32_t margin = 4;
    std::int32_t scrollBarWidth = 0;
    wxRect thumb;
    bool thumbDragging = false;
    bool thumbHover = false;
    std::int32_t dragStartY = 0;
    std::int32_t dragStartFirst = 0;
    std::vector<ovxDropDownRow> listRows;
    // Wheel rotation not yet worth a whole row (smooth-scrolling devices send fractions).
    int m_iWheelRest = 0;

private:
    void dropBuffer();
    void choose(int row);

    wxDECLARE_EVENT_TABLE();
};

// The in-place editor's one-line field: Escape ends the edit without taking the text.
class ovxDropDownTextCtrl : public wxTextCtrl
{
public:
    ovxDropDownTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos, const wxSize& size,
                        long style, const wxValidator& validator, const wxString& name);
    void OnChar(wxKeyEvent& event);

    bool escapePressed = false;

private:
    wxDECLARE_EVENT_TABLE();
};

// The small modal dialog without caption in which a drop-down's selected label is renamed.
class ovxDropDownEditable : public wxDialog
{
public:
    // Builds the dialog over the drop-down with the text to edit.
    ovxDropDownEditable(ovxDropDown* dropDown, wxString* label);

    void assimilate();
    void OnEnter(wxCommandEvent& event);
    void OnMouseClick(wxMouseEvent& event);
    void OnButtonOk(wxCommandEvent& event);
    void OnButtonCancel(wxCommandEvent& event);

    wxString* target = nullptr;   // the text being edited; null: nothing is written back
    ovxDropDownTextCtrl* textField = nullptr;

    // Runs the dialog; ShowModal unless a runner is installed (tests play the user with one).
    int run();
    using Runner = std::function<int(ovxDropDownEditable& dialog)>;
    static Runner setRunner(Runner runner);
    // Shows the dialog modally with its top-left corner on the drop-down's.
    int ShowModal() override;

private:
    wxPoint m_at;   // the drop-down's top-left corner on the screen
    wxDECLARE_EVENT_TABLE();
};

class ovxDropDownXmlHandler : public ovxControlXmlHandler
{
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(ovxDropDownXmlHandler);
};
