/*
 * Holds a list of labelled items with one selected position, or a free text while nothing is
 * selected, and paints it as a text field with a list button and two step arrows at its right. A
 * left press steps the selection or arms the list button, and the release then opens the popup
 * list or, when a browse folder is set, a file picker. A choice made in the list arrives as a menu
 * event, waits on a short timer and is checked against the list before it is taken. User actions
 * are announced to the parent through postEvent; the select and set methods do not call it
 * themselves. Positions shift when the list changes, so an item is followed across changes by its
 * number.
 */
#include "ovxDropDown.h"

#include "ovxPaths.h"
#include "ovxSkinText.h"
#include "ovxTrace.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>

wxIMPLEMENT_DYNAMIC_CLASS(ovxDropDown, ovxControl);
wxIMPLEMENT_DYNAMIC_CLASS(ovxDropDownXmlHandler, wxXmlResourceHandler);

wxBEGIN_EVENT_TABLE(ovxDropDown, ovxControl)
    EVT_TIMER(OVX_DROPDOWN_SELECTION_TIMER_ID, ovxDropDown::OnTimerSelectedItem) wxEND_EVENT_TABLE()

        namespace
{
    // One picker shared by all drop-downs. It is returned by reference, so setFilePicker assigns
    // through it; being a local static, it is constructed on first use.
    ovxDropDown::FilePicker& filePicker()
    {
        static ovxDropDown::FilePicker picker;
        return picker;
    }

    // The toolkit's file dialog, when the editor has not installed its own selector.
    wxString pickWithFileDialog(wxWindow * parent, const wxString& root, wxString& startFolder)
    {
        wxFileDialog dialog(parent, wxGetTranslation("Please pick Impulse Response"),
                            startFolder.empty() ? root : startFolder, wxEmptyString,
                            "Impulse responses (*.wav;*.ewav)|*.wav;*.ewav", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        // Cancelling returns an empty path, which pickFile takes as no choice, and leaves
        // startFolder alone. After OK the folder is remembered, so the next dialog opens there
        // instead of at the root.
        if (dialog.ShowModal() != wxID_OK)
            return wxString();
        startFolder = dialog.GetDirectory();
        return dialog.GetPath();
    }

    // A path with every separator written as '/', for comparison.
    wxString unifySeparators(wxString path)
    {
        path.Replace("\\", "/");
        return path;
    }
}   // namespace

// First half of a two-step creation: the XRC handler builds the object this way and calls Create
// later, so init has to work before a window exists.
ovxDropDown::ovxDropDown()
{
    init();
}

ovxDropDown::ovxDropDown(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                         const wxValidator& validator, const wxString& name)
    : ovxControl(parent, id, pos, size, style | wxNO_BORDER | wxWANTS_CHARS, validator, name)
{
    init();
}

void ovxDropDown::init()
{
    reliefBackground = true;
    reliefContrast = 0.5f;
    captureMouse = false;
    selectionTimer.SetOwner(this, OVX_DROPDOWN_SELECTION_TIMER_ID);
    Bind(wxEVT_MENU, &ovxDropDown::OnSelectedItem, this, XRCID("IDS_SELECTED_ITEM"));
}

ovxDropDown::~ovxDropDown()
{
    selectionTimer.Stop();
    deleteImages();
    // The popup may outlive this control, so its back pointer is cleared here; otherwise it would
    // point at a destroyed owner.
    if (popup)
        popup->owner = nullptr;
}

void ovxDropDown::deleteImages()
{
    delete overlayImage;
    delete listIcon;
    delete previousIcon;
    delete nextIcon;
    // Resetting the pointers matters as much as the deletes: OnLoadBitmaps takes a null
    // overlayImage as the sign that it has to load, and the drawing code skips null icons.
    overlayImage = listIcon = previousIcon = nextIcon = nullptr;
}

ovxDropDown::FilePicker ovxDropDown::setFilePicker(FilePicker picker)
{
    // The old picker goes back to the caller, who can reinstall it later. Installing an empty one
    // brings back the toolkit's dialog, because pickFile tests for it.
    FilePicker previous = filePicker();
    filePicker() = std::move(picker);
    return previous;
}

// ---- the list ----

void ovxDropDown::setTip(const wxString& text)
{
    // Labels come from banks and file names: shown as they stand, never used as a format.
    toolTipFormat = ovxLiteralFormat(text);
}

// Stores the position unchecked; the getters test the range before they index. The tip follows: an
// empty list says "No items" whatever the position, -1 says "Available items", a valid position
// gives the label, and any other position leaves the tip as it was.
void ovxDropDown::setSelection(int position, bool clearTip)
{
    selection = position;
    if (clearTip)
        setTip(wxString());
    else if (items.empty())
        setTip("No items");
    else if (position == -1)
        setTip("Available items");
    else if (position >= 0 && position < getCount())
        setTip(items[static_cast<std::size_t>(position)]->label);
}

std::int32_t ovxDropDown::addItem(const wxString& label, const wxString& itemValue, int id, bool select)
{
    auto item = std::make_unique<ovxDropDownItem>();
    item->number = nextNumber;
    item->label = label;
    item->id = id;
    item->value = itemValue;
    items.push_back(std::move(item));
    if (select)
    {
        setSelection(getCount() - 1, false);
        refresh(true);
    }
    // The result is the item's number, not its position: the same value stored above, since the
    // increment comes after.
    return nextNumber++;
}

std::int32_t ovxDropDown::addItem(const wxString& label, int id, bool select)
{
    return addItem(label, wxString(), id, select);
}

bool ovxDropDown::clearItems()
{
    // nextNumber runs on, so a number kept from before the clearing cannot match an item added
    // later; editText relies on this.
    items.clear();
    setSelection(-1, false);
    refresh(false);
    return true;
}

bool ovxDropDown::selectFirst(const std::function<bool(const ovxDropDownItem&)>& matches)
{
    // The old selection and free text are dropped before the search, so a failed search leaves
    // nothing selected and the face shows "-". With several matches the first in list order wins.
    selection = -1;
    freeText.clear();
    bool found = false;
    for (int i = 0; i < getCount(); ++i)
        if (matches(*items[static_cast<std::size_t>(i)]))
        {
            setSelection(i, false);
            found = true;
            break;
        }
    refresh(true);
    return found;
}

bool ovxDropDown::selectById(int id)
{
    return selectFirst([id](const ovxDropDownItem& i) { return i.id == id; });
}

bool ovxDropDown::selectByValue(const wxString& path)
{
    // A stored name may come from a system whose file names ignore letter case, and the impulse
    // loaders find its file in whatever case the folder holds it: the item of the name as written
    // first, else the first whose value differs only in letter case.
    const wxString wanted = unifySeparators(path);
    // Two full passes rather than one mixed test: with "Hall/a.wav" listed before "hall/A.wav",
    // the wanted "hall\A.wav" finds the second item here, while a case-blind pass alone would stop
    // at the first.
    if (selectFirst([&wanted](const ovxDropDownItem& i) { return unifySeparators(i.value) == wanted; }))
        return true;
    return selectFirst([&wanted](const ovxDropDownItem& i) { return unifySeparators(i.value).CmpNoCase(wanted) == 0; });
}

bool ovxDropDown::selectByLabel(const wxString& label)
{
    return selectFirst([&label](const ovxDropDownItem& i) { return i.label == label; });
}

bool ovxDropDown::selectByNumber(int number)
{
    return selectFirst([number](const ovxDropDownItem& i) { return i.number == number; });
}

std::int32_t ovxDropDown::getSelectedId() const
{
    // 0 is returned without a selection, but an item may have id 0 too, so the result alone does
    // not tell the two apart.
    return selection >= 0 && selection < getCount() ? items[static_cast<std::size_t>(selection)]->id : 0;
}

wxString ovxDropDown::getSelectedLabel() const
{
    return selection >= 0 && selection < getCount() ? items[static_cast<std::size_t>(selection)]->label : wxString();
}

wxString ovxDropDown::getSelectedValue() const
{
    return selection >= 0 && selection < getCount() ? items[static_cast<std::size_t>(selection)]->value : wxString();
}

bool ovxDropDown::setSelectedLabel(const wxString& label)
{
    if (selection < 0 || selection >= getCount())
        return false;
    items[static_cast<std::size_t>(selection)]->label = label;
    // Same position again, only to renew the tip from the new label.
    setSelection(selection, false);
    refresh(true);
    return true;
}

bool ovxDropDown::setText(const wxString& text)
{
    // The face prefers a selected item's label, so the selection must go for the free text to
    // show.
    selection = -1;
    freeText = text;
    refresh(true);
    return true;
}

void ovxDropDown::setBrowseFolder(const wxString& folder)
{
    browseFolder = folder;
    // An empty folder must stay empty: OnLUpControl reads that as the sign to open the popup
    // rather than the file picker.
    if (!browseFolder.empty() && !browseFolder.EndsWith("/") && !browseFolder.EndsWith("\\"))
        browseFolder += wxFILE_SEP_PATH;
}

void ovxDropDown::setEditable(bool on)
{
    // Besides permitting edits, the flag gives the face its id box and makes fitLabel cut long
    // labels at the end. OnDoComposeBitmap measures the box only while textHeight is 0, so the
    // layout follows the flag as it stands then.
    editable = on;
    refresh(false);
}

void ovxDropDown::setExtra(bool on)
{
    extra = on;
    refresh(false);
}

void ovxDropDown::postEvent(wxEventType type)
{
    if (wxWindow* parent = GetParent())
    {
        wxCommandEvent event(type, GetId());
        // Queued, not handled on the spot: the parent reacts after the current mouse or timer
        // handler has returned, and may then change the list. The event carries only the control's
        // id, so the parent has to ask the control for the selection.
        parent->GetEventHandler()->AddPendingEvent(event);
    }
}

// ---- mouse ----

void ovxDropDown::OnLeftDownHook(wxMouseEvent& event)
{
    // The zones for a width of 200: text up to x = 167, list button 169 to 183, arrows 185 to 199.
    // The borders 168 and 184 belong to none and only cause a redraw. OnMouseMoveHook and the
    // shadows use the same offsets, so they must change together.
    const int w = cachedWidth, h = cachedHeight, x = event.GetX(), y = event.GetY();
    if (x > idBoxWidth && x < w - 32 && y > 0 && y < h)
    {
        editText();
        return;
    }
    if (x > w - 32 && x < w - 16)
    {
        // With no items listPressed stays false, so the release opens nothing.
        if (items.empty())
            startTimer(25);
        else
        {
            listPressed = true;
            refresh(true);
            startTimer(250);
        }
        return;
    }
    if (x > w - 16 && x < w)
    {
        int target;
        bool pressed = false;
        if (y > h / 2)
        {
            // From no selection (-1) the target is 0, so Next picks the first item; in an empty
            // list 0 < 0 fails and nothing happens. Previous needs a target of at least 0, so it
            // stops at the first item. Neither wraps round.
            target = selection + 1;
            pressed = nextPressed = target < getCount();
        }
        else
        {
            target = selection - 1;
            pressed = previousPressed = target >= 0;
        }
        if (pressed)
        {
            // Stepping takes effect on the press, not on the release. The selection is set before
            // the event is posted, so the parent finds the new one.
            setSelection(target, true);
            hideValueTip();
            refresh(true);
            postEvent(wxEVT_COMMAND_COMBOBOX_SELECTED);
            startTimer(250);
        }
        else
            startTimer(25);
        return;
    }
    refresh(true);
}

void ovxDropDown::OnLUpControl(wxMouseEvent&)
{
    // Saved before the flags are cleared, because the redraw needs them cleared while the decision
    // below needs the old value. Only a press that began on the list button opens anything.
    const bool wasListPressed = listPressed;
    listPressed = previousPressed = nextPressed = false;
    refresh(true);
    if (!wasListPressed)
        return;
    OVX_SCOPE("ovxDropDown::OnLUpControl");
    hideValueTip();
    if (popup)
    {
        popup->Destroy();
        popup = nullptr;
    }
    if (browseFolder.empty())
        openPopup();
    else
        pickFile();
}

void ovxDropDown::openPopup()
{
    popup = new ovxDropDownExpanded2;
    popup->setup(this);
    popup->Popup();
    popup->SetFocus();
}

void ovxDropDown::pickFile()
{
    // Called through a copy, so installing another picker while the dialog is open does not
    // replace the function that is running.
    const FilePicker picker = filePicker() ? filePicker() : FilePicker(pickWithFileDialog);
    const wxString picked = picker(this, browseFolder, startFolder);
    if (picked.empty())
        return;
    // Only a file inside the browse folder is one of the list's files: compared component by
    // component after normalising, never by cutting characters off.
    wxFileName file(picked), root(browseFolder, wxEmptyString);
    // Resolving the dots first matters: with the root /irs, the path /irs/../other/a.wav would
    // match by its leading folder, but becomes /other/a.wav and is rejected. Comparing whole
    // components also keeps /irs2/a.wav out.
    file.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    root.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    const wxArrayString fileDirs = file.GetDirs(), rootDirs = root.GetDirs();
    bool inside = fileDirs.size() >= rootDirs.size() && file.GetVolume() == root.GetVolume();
    for (std::size_t i = 0; inside && i < rootDirs.size(); ++i)
        inside = fileDirs[i] == rootDirs[i];
    if (!inside)
        return;
    // Kept even when the list has no such file. The lookup uses the path below the root:
    // /irs/hall/a.wav under /irs gives "hall/a.wav".
    pickedPath = picked;
    wxString relative;
    for (std::size_t i = rootDirs.size(); i < fileDirs.size(); ++i)
        relative += fileDirs[i] + "/";
    relative += file.GetFullName();
    const bool found = selectByValue(relative);
    hideValueTip();
    // A file that is not one of the list's leaves no selection: the parent hears nothing of it.
    if (found)
        postEvent(wxEVT_COMMAND_COMBOBOX_SELECTED);
    startTimer(250);
}

void ovxDropDown::OnSelectedItem(wxCommandEvent&)
{
    OVX_TRACE(OVX_LOG_VERBOSE, "User selected item %d from the list", pendingSelection);
    hideValueTip();
    // The selection is not touched yet; OnTimerSelectedItem takes it over. Another choice within
    // the 100 ms restarts the timer, so only the latest pending one is handled.
    selectionTimer.StartOnce(100);
}

void ovxDropDown::OnTimerSelectedItem(wxTimerEvent&)
{
    OVX_SCOPE("ovxDropDown::OnTimerSelectedItem");
    // The list may have changed since the choice (refilled with another bank's programs, say): the
    // position is taken only while it still holds the item chosen there, its key, text and value.
    if (pendingSelection < 0 || pendingSelection >= getCount())
        return;
    const ovxDropDownItem& now = item(pendingSelection);
    // The item's number is left out of the comparison, so a list refilled with the same entries
    // still accepts the choice.
    if (now.id != pendingItem.id || now.label != pendingItem.label || now.value != pendingItem.value)
        return;
    setSelection(pendingSelection, false);
    refresh(true);
    postEvent(wxEVT_COMMAND_COMBOBOX_SELECTED);
}

void ovxDropDown::OnMouseMoveHook(wxMouseEvent& event)
{
    const int w = cachedWidth, h = cachedHeight, x = event.GetX(), y = event.GetY();
    // Cleared first, so no tip from an earlier zone remains where none of the cases below applies.
    setTip(wxString());
    const bool onList = x > w - 32 && x<w - 16, onArrows = x> w - 16 && x < w;
    // The text cursor is offered only with a selected item, since editText does nothing without
    // one.
    if (editable && selection >= 0)
    {
        SetCursor(wxCursor(wxCURSOR_ARROW));
        if (y <= 0 || y >= h)
            return;
        if (x > idBoxWidth && x < w - 32)
        {
            setTip(getSelectedLabel());
            SetCursor(wxCursor(wxCURSOR_IBEAM));
        }
        else if (onList)
            setTip("All items...");
        else if (onArrows)
            setTip(y < h / 2 ? "Previous" : "Next");
        return;
    }
    if (onList)
        setTip("All items...");
    else if (onArrows)
        setTip(y < h / 2 ? "Previous" : "Next");
    else if (selection >= 0)
        setTip(getSelectedLabel());
    SetCursor(wxCursor(wxCURSOR_ARROW));
}

void ovxDropDown::OnDoubleClickHook(wxMouseEvent& event)
{
    if (event.GetX() > idBoxWidth && event.GetX() < cachedWidth - 32 && event.GetY() > 0 && event.GetY() < cachedHeight)
        editText();
}

void ovxDropDown::editText()
{
    if (!editable || items.empty() || selection < 0 || selection >= getCount())
        return;
    hideValueTip();
    // The dialog edits a copy; the item gets it afterwards, if it is still in the list (the event
    // loop runs while the dialog is open and may change the list).
    const std::int32_t number = items[static_cast<std::size_t>(selection)]->number;
    const wxString before = items[static_cast<std::size_t>(selection)]->label;
    wxString edited = before;
    {
        editingText = true;
        ovxDropDownEditable dialog(this, &edited);
        dialog.run();
        dialog.Destroy();
        editingText = false;
    }
    refresh(true);
    // An unchanged text tells the parent nothing.
    if (edited == before)
        return;
    // Looked up by number, not by the old position: if the item moved, the edit still reaches it,
    // and if it was removed, the edit is dropped without an event.
    for (const auto& item : items)
        if (item->number == number)
        {
            item->label = edited;
            // The tip is renewed only if the edited item is still the selected one; otherwise it
            // would show another item's text.
            if (selection >= 0 && selection < getCount() &&
                items[static_cast<std::size_t>(selection)].get() == item.get())
                setSelection(selection, false);
            refresh(true);
            postEvent(wxEVT_COMMAND_TEXT_UPDATED);
            return;
        }
}

// ---- face ----

bool ovxDropDown::OnLoadBitmaps()
{
    // The overlay doubles as the mark that loading is done. Without an overlay file it stays null,
    // and a later call runs through everything again.
    if (overlayImage)
        return false;
    const wxSize size = GetSize();
    // The mouse zones and the drawing work from these cached sizes, not from the live window size.
    cachedWidth = size.GetWidth();
    cachedHeight = size.GetHeight();
    const wxString overlayPath = wxString::Format("%s/%s/graph_overlay_%d.png", g_installationPath, imageFolder, type);
    if (wxFileName::FileExists(overlayPath) && ovxBitmap::canHold(cachedWidth, cachedHeight))
    {
        wxImage image;
        if (image.LoadFile(overlayPath, wxBITMAP_TYPE_ANY) && image.IsOk())
        {
            image.Rescale(cachedWidth, cachedHeight, wxIMAGE_QUALITY_HIGH);
            overlayImage = new ovxBitmap(image);
        }
    }
    const struct
    {
        // Points at the member itself, so the loop can fill it. For type 3 the files are
        // graph_icon_3.png, graph_icon_3b.png and graph_icon_3c.png.
        ovxBitmap** slot;
        const char* suffix;
    } icons[] = {{&listIcon, ""}, {&previousIcon, "b"}, {&nextIcon, "c"}};
    for (const auto& icon : icons)
    {
        const wxString path =
            wxString::Format("%s/%s/graph_icon_%d%s.png", g_installationPath, imageFolder, type, icon.suffix);
        if (!wxFileName::FileExists(path))
            continue;
        // Frees what an earlier run loaded, which would leak otherwise.
        delete *icon.slot;
        *icon.slot = new ovxBitmap(path, wxBITMAP_TYPE_ANY);
    }
    return true;
}

void ovxDropDown::OnApplyHslModifiers()
{
    for (ovxBitmap* image : {listIcon, previousIcon, nextIcon, overlayImage})
        if (image)
            image->modifyHsl(hue, saturation, lightness, 1.0f);
}

// Tries ever shorter pieces until one fits maxTextWidth, measured in the back buffer's current
// font, so the caller sets the font first. Cut to 9 characters, "Concert Hall" becomes "Concert
// H..." when editable and "...cert Hall" otherwise. If even "..." is too wide, it is returned all
// the same.
wxString ovxDropDown::fitLabel(const wxString& text)
{
    const int n = static_cast<int>(text.length());
    wxString candidate;
    for (int k = n; k >= 0; --k)
    {
        if (k == n)
            candidate = text;
        else if (editable)
            candidate = text.Left(static_cast<std::size_t>(k)) + "...";
        else
            candidate = "..." + text.Right(static_cast<std::size_t>(k));
        int tw = 0;
        backBuffer->getTextExtent(candidate, &tw, nullptr);
        if (tw <= maxTextWidth)
            return candidate;
    }
    return candidate;
}

bool ovxDropDown::OnDoComposeBitmap()
{
    if (!backBuffer)
        return true;
    const int w = cachedWidth, h = cachedHeight;
    ovxBitmapPtr background;
    // A copy of what lies beneath, taken before anything is drawn; the last step blends it back
    // over the result.
    if (drawOpacity != 1.0f)
        background = std::make_shared<ovxBitmap>(*backBuffer);
    ovxBitmap& b = *backBuffer;
    b.fontSize = 12;
    b.fontBold = false;
    const bool showing = selection >= 0 || !freeText.empty();
    b.textColour =
        showing ? GetForegroundColour() : ovxBitmap::mixColours(GetForegroundColour(), GetBackgroundColour(), 0.5f);
    // Measured once. An editable control of 200 x 24 gets an id box of 24, text from x = 32 and at
    // most 128 wide, so it ends at 160, 8 pixels before the buttons.
    if (textHeight == 0)
    {
        int tw = 0, th = 0;
        b.getTextExtent("O", &tw, &th);
        textHeight = th;
        idBoxWidth = editable ? h : 0;
        maxTextWidth = w - idBoxWidth - 48;
        textX = idBoxWidth + 8;
    }
    b.tintRect(GetBackgroundColour(), 0, 0, w, h, 0.75f);

    const wxString shown = selection >= 0 ? getSelectedLabel() : (!freeText.empty() ? freeText : wxString("-"));
    b.drawText(fitLabel(shown), textX, h / 2 - textHeight / 2, 1.0f);

    if (idBoxWidth > 0)
    {
        b.fontSize = 14;
        b.fontBold = true;
        const wxString id = selection >= 0 ? wxString::Format("%d", getSelectedId()) : wxString("-");
        int tw = 0, th = 0;
        b.getTextExtent(id, &tw, &th);
        b.drawText(id, idBoxWidth / 2 - tw / 2, h / 2 - th / 2, 1.0f);
        b.fontSize = 12;
        b.fontBold = false;
    }
    if (!items.empty())
    {
        if (listIcon)
            b.alphaBlit(listIcon, w - listIcon->GetWidth() / 2 - 24, h / 2 - listIcon->GetHeight() / 2, 1.0f);
        // The arrow is hidden at the first item, and the next one at the last. Without a selection
        // both are hidden, although a press on the lower half still picks the first item.
        if (previousIcon && selection > 0)
            b.alphaBlit(previousIcon, w - previousIcon->GetWidth() / 2 - 8, h / 4 - previousIcon->GetHeight() / 2,
                        1.0f);
        if (nextIcon && selection >= 0 && selection < getCount() - 1)
            b.alphaBlit(nextIcon, w - nextIcon->GetWidth() / 2 - 8, 3 * h / 4 - nextIcon->GetHeight() / 2, 1.0f);
    }
    if (overlayImage)
        b.alphaBlit(overlayImage, 0, 0, 1.0f);
    b.drawShadow(wxRect(0, 0, w - 32, h + 1), -96);
    // The sign of the shadow turns while a button's flag is set, which is how a press shows; hence
    // the refresh after each flag change.
    b.drawShadow(wxRect(w - 32, 0, 16, h + 1), listPressed ? 96 : -96);
    b.drawShadow(wxRect(w - 16, 0, 16, h / 2 + 1), previousPressed ? 96 : -96);
    b.drawShadow(wxRect(w - 16, h / 2, 16, h / 2 + 1), nextPressed ? 96 : -96);
    // Must come last, so that text, icons and shadows fade alike: at an opacity of 0.7 the old
    // background covers them with 0.3.
    if (background)
        b.alphaBlit(background.get(), 0, 0, 1.0f - drawOpacity);
    return true;
}

// ---- XRC ----

bool ovxDropDownXmlHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "ovxDropDown");
}

wxObject* ovxDropDownXmlHandler::DoCreateResource()
{
    // XRC can load into an object the caller already made; only without one is a new control
    // created.
    ovxDropDown* dropDown = m_instance ? wxStaticCast(m_instance, ovxDropDown) : new ovxDropDown;
    dropDown->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(), GetStyle("style", 0) | wxWANTS_CHARS,
                     wxDefaultValidator, "control");
    applyBitmapPath(dropDown);
    applyType(dropDown);
    applyHslModifiers(dropDown);
    // The value tip of a drop-down is a plain text (its labels are shown as they stand).
    wxString tip;
    if (readText("ovxToolTip", &tip))
        dropDown->setToolTip(ovxLiteralFormat(tip), false);
    bool on = false;
    // A setter runs only if its value could be read, so otherwise the control keeps its own
    // default.
    if (readBoolean("Editable", &on))
        dropDown->setEditable(on);
    if (readBoolean("Extra", &on))
        dropDown->setExtra(on);
    return finishControl(dropDown);
}
