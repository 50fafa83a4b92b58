#include "ovxPushButton.h"

#include "ovxPaths.h"
#include "ovxSkinOverlay.h"

#include <wx/filename.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>

#include <algorithm>
#include <vector>

wxIMPLEMENT_DYNAMIC_CLASS(ovxPushButton, ovxControl);
wxIMPLEMENT_DYNAMIC_CLASS(ovxPushButtonXmlHandler, wxXmlResourceHandler);

ovxPushButton::ovxPushButton() = default;

ovxPushButton::ovxPushButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                             const wxValidator& validator, const wxString& name)
    : ovxControl(parent, id, pos, size, style | wxNO_BORDER, validator, name)
{
}

ovxPushButton::~ovxPushButton()
{
    dropImages();
}

void ovxPushButton::dropImages()
{
    delete onImage;
    delete offImage;
    onImage = nullptr;
    offImage = nullptr;
}

// ---- images ----

void ovxPushButton::buildShadowedImages(const ovxBitmap& off, ovxBitmap** onOut, ovxBitmap** offOut)
{
    const int w = off.GetWidth(), h = off.GetHeight();
    ovxBitmap shadow(w, h);
    shadow.boxBlurFrom(&off, 2);
    shadow.fill(*wxBLACK, false);
    shadow.scaleAlpha(0.25f);
    auto* newOff = new ovxBitmap(w, h);
    newOff->clear();
    newOff->alphaBlit(&shadow, 2, 2, 1.0f);
    newOff->alphaBlit(&off, 0, 0, 1.0f);
    auto* newOn = new ovxBitmap(w, h);
    newOn->clear();
    newOn->alphaBlit(&shadow, 2, 2, 1.0f);
    newOn->alphaBlit(&off, 1, 1, 1.0f);
    *onOut = newOn;
    *offOut = newOff;
}

bool ovxPushButton::OnLoadBitmaps()
{
    if (onImage || offImage)
        return false;
    // "@" names the installation folder itself.
    wxString folder = imageFolder + "/";
    if (folder == "@/")
        folder.clear();
    const wxString onPath = wxString::Format("%s/%spushbutton_on_%d.png", g_installationPath, folder, type);
    const wxString offPath = wxString::Format("%s/%spushbutton_off_%d.png", g_installationPath, folder, type);
    if (wxFileName::FileExists(onPath))
        onImage = new ovxBitmap(onPath, wxBITMAP_TYPE_ANY);
    if (wxFileName::FileExists(offPath))
        offImage = new ovxBitmap(offPath, wxBITMAP_TYPE_ANY);

    if (offImage && !onImage)
    {
        ovxBitmap* loaded = offImage;
        buildShadowedImages(*loaded, &onImage, &offImage);
        delete loaded;
    }
    if (onImage && offImage)
    {
        cachedWidth = onImage->GetWidth();
        cachedHeight = onImage->GetHeight();
    }
    else
    {
        delete onImage;
        onImage = new ovxBitmap(1, 1);
        delete offImage;
        offImage = new ovxBitmap(1, 1);
        cachedWidth = 1;
        cachedHeight = 1;
    }
    return true;
}

bool ovxPushButton::OnTypeChanged(std::int32_t)
{
    dropImages();
    return true;
}

void ovxPushButton::OnApplyHslModifiers()
{
    if (!onImage || !offImage)
        return;
    onImage->modifyHsl(hue, saturation, lightness, 1.0f);
    offImage->modifyHsl(hue, saturation, lightness, 1.0f);
}

bool ovxPushButton::OnDoComposeBitmap()
{
    // Fresh images every time, so the colour offsets always act on the files' own pixels.
    dropImages();
    OnLoadBitmaps();
    OnApplyHslModifiers();
    if (backBuffer)
        backBuffer->alphaBlit(state ? onImage : offImage, 0, 0, drawOpacity);
    return true;
}

// ---- state ----

void ovxPushButton::changeState(bool newState)
{
    state = newState;
    if (boundValue)
        *boundValue = newState;
    refresh(true);
}

namespace
{
// Counts the modal loops of dialogs begun so far (the toolkit tells every dialog's before it runs).
class ovxModalLoops : public wxModalDialogHook
{
public:
    unsigned long begun() const { return m_begun; }

protected:
    int Enter(wxDialog*) override
    {
        ++m_begun;
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    unsigned long m_begun = 0;
};

const ovxModalLoops& modalLoops()
{
    static ovxModalLoops* loops = [] {
        auto* hook = new ovxModalLoops;
        hook->Register();
        return hook;
    }();
    return *loops;
}
} // namespace

void ovxPushButton::postClick()
{
    wxWindow* parent = GetParent();
    if (!parent)
        return;
    // The click is handled when the GUI thread comes to its posted work. A thread that was busy
    // when the user double-clicked has both presses' clicks waiting, and the first may open a
    // modal dialog, whose loop runs the second (the same dialog again, over the first) or leaves
    // it to run once the dialog has been answered (its question asked twice, and Yes twice done
    // twice). Had the thread been free, the second press would have come while the dialog showed,
    // and a press on any window behind a modal dialog never reaches its button. A momentary
    // button's click, a command, therefore does nothing when a dialog's modal loop began between
    // its press and its handling. A toggle's click is always handled: its press changed its state,
    // which the handler takes on. (Posted to the parent, the work goes with it when the parent
    // goes first.)
    const unsigned long loopsAtPress = modalLoops().begun();
    const bool command = !sticky;
    const int id = GetId();
    parent->CallAfter([parent, id, command, loopsAtPress]() {
        if (command && modalLoops().begun() != loopsAtPress)
            return;
        wxCommandEvent event(wxEVT_COMMAND_BUTTON_CLICKED, id);
        parent->GetEventHandler()->ProcessEvent(event);
    });
}

void ovxPushButton::OnLeftDownHook(wxMouseEvent&)
{
    changeState(sticky ? !state : true);
    postClick();
    updateGroup();
    if (!sticky)
        startTimer(releaseDelay);
}

void ovxPushButton::OnLeftUpHook(wxMouseEvent&)
{
    if (sticky)
        return;
    changeState(false);
    updateGroup();
}

void ovxPushButton::OnDoubleClickHook(wxMouseEvent& event)
{
    // The second click of a double click arrives as this event: it is one more press.
    OnLDown(event);
}

void ovxPushButton::setValue(bool newState, bool simulateClick)
{
    if (!sticky)
    {
        newState = false;
        simulateClick = false;
    }
    if (newState == state)
        return;
    if (simulateClick)
    {
        wxMouseEvent press(wxEVT_LEFT_DOWN);
        OnLDown(press);
        wxMouseEvent release(wxEVT_LEFT_UP);
        OnLUp(release);
        return;
    }
    changeState(newState);
    updateGroup();
}

void ovxPushButton::bindValue(bool* variable)
{
    boundValue = variable;
    if (!variable)
        return;
    const bool wanted = sticky ? *variable : false;
    if (wanted == state)
        return;
    changeState(wanted);
    updateGroup();
}

void ovxPushButton::updateGroup()
{
    wxWindow* parent = GetParent();
    if (group <= 0 || !state || !parent)
        return;
    // A copy: switching a sibling off must not disturb the walk.
    const wxWindowList children = parent->GetChildren();
    std::vector<ovxPushButton*> members;
    for (wxWindow* child : children)
    {
        if (child == this || !child->IsKindOf(wxCLASSINFO(ovxPushButton)))
            continue;
        auto* other = static_cast<ovxPushButton*>(child);
        if (other->group == group && other->state)
            members.push_back(other);
    }
    for (ovxPushButton* other : members)
    {
        other->changeState(false);
        other->updateGroup();
    }
}

void ovxPushButton::sendChangeEvent()
{
    if (wxWindow* parent = GetParent())
    {
        wxCommandEvent event(wxEVT_COMMAND_BUTTON_CLICKED, GetId());
        parent->GetEventHandler()->ProcessEvent(event);
    }
}

// ---- hover square ----

void ovxPushButton::OnDrawOverlay(wxDC& dc)
{
    // Where the events last saw the mouse (the pointer's screen position cannot be polled on
    // every desktop); a leave ends the hover.
    if (hoverSquare && !hoverSuppressed && IsEnabled() && backBuffer && m_bMouseOver && mouseX >= 0 &&
        mouseX < cachedWidth && mouseY >= 0 && mouseY < cachedHeight)
        ovxDrawInvertedFrame(dc, *backBuffer, wxRect(0, 0, cachedWidth, cachedHeight));
    hoverSuppressed = false;
}

void ovxPushButton::OnFocusLostHook(wxFocusEvent&)
{
    if (!hoverSquare)
        return;
    hoverSuppressed = true;
    Refresh(true);
}

void ovxPushButton::OnMouseMoveHook(wxMouseEvent&)
{
    m_bMouseOver = true;
    if (hoverSquare)
        Refresh(true);
}

void ovxPushButton::OnLeaveHook(wxMouseEvent&)
{
    m_bMouseOver = false;
    if (hoverSquare)
        Refresh(true);
}

// ---- XRC ----

bool ovxPushButtonXmlHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "ovxPushButton");
}

void ovxPushButtonXmlHandler::applyButtonProperties(ovxPushButton* button)
{
    applyBitmapPath(button);
    applyType(button);
    applyHslModifiers(button);
    long group = 0;
    if (readInteger("Group", &group))
        button->group = static_cast<std::int32_t>(std::clamp(group, -2147483647L, 2147483647L));
    applyToolTip(button);
    bool flag = false;
    if (readBoolean("STICKY", &flag))
        button->sticky = flag;
    if (readBoolean("HOVERING_SQUARE", &flag))
        button->hoverSquare = flag;
    applyMidiAware(button);
}

wxObject* ovxPushButtonXmlHandler::DoCreateResource()
{
    ovxPushButton* button = createControl<ovxPushButton>();
    applyButtonProperties(button);
    return finishControl(button);
}
