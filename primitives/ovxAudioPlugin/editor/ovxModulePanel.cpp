// The module panel: construction, the one-time set-up (background, XRC panel, button group, debug
// controls, hand-over of the background and the engine's callback to every skinned control),
// reflection of the module's state, painting, and the work other threads ask for.

#include "ovxModulePanel.h"

#include "ovxFileDropTarget.h"
#include "ovxGenericGUI.h"
#include "Sn_miscCoreAccess.h"
#include "Sn_miscNativeAccess.h"

#include "ovxControl.h"
#include "ovxFilmStripControl.h"
#include "ovxPaths.h"
#include "ovxPerspectiveButton.h"
#include "ovxPlatformThreads.h"
#include "ovxPushButton.h"
#include "ovxTextDisplay.h"
#include "ovxTrace.h"

#include <wx/dcclient.h>
#include <wx/thread.h>

namespace
{
constexpr const char* kSource = "primitives/ovxAudioPlugin/ovxModulePanel";
}  // namespace

// ---- construction -------------------------------------------------------------------------------

ovxModulePanel::ovxModulePanel(wxWindow* parentEditor, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                               const wxPoint& position)
    : m_pParentPanel(parentEditor), m_pModuleCore(core), m_pSnPlugin(engine), m_iPosX(position.x),
      m_iPosY(position.y)
{
    ovxScopeTrace scope(kSource, __LINE__, "ovxModulePanel::ovxModulePanel");
    // Remembers how the panel began: m_pModuleCore turns null later (forgetModule, destroyPanel),
    // so by then it can no longer tell whether there ever was a module.
    m_bWasModulePanel = core != nullptr;
    m_pDeleteModuleBitmap.reset(ovxBitmap::loadShared(g_installationPath + "/skins/deletemodule.png"));
    if (ovxGenericGUI* gui = editor())
    {
        // The editor found here is kept in m_pRegisteredWith, so that the destructor unregisters
        // from that same object instead of asking editor() again, whose answer depends on the
        // engine's present editor when the parent is not one.
        gui->registerPanel(this);
        m_pRegisteredWith = gui;
    }
}

ovxModulePanel::~ovxModulePanel()
{
    ovxScopeTrace scope(kSource, __LINE__, "ovxModulePanel::~ovxModulePanel");
    // wxWidgets requires a window to give up the mouse capture before it is destroyed.
    if (HasCapture())
        ReleaseMouse();
    // A panel that goes while it is dragged (its module left: a program change, a host's chunk)
    // takes its drag along: the overlay over the rack is the editor's window and would stay there,
    // frozen, above the panels.
    if (m_pDragOverlay)
        m_pDragOverlay->Destroy();
    if (m_pRegisteredWith)
        m_pRegisteredWith->unregisterPanel(this);
    // Only borrowed, as a raw pointer: it is dropped here and not deleted, while the bitmaps below
    // release this panel's share.
    m_pSharedSlotImage = nullptr;
    m_pMoveHereBitmap.reset();
    m_pWorkBitmap.reset();
    m_pSnapshot.reset();
    {
        // Under the engine lock: a thread that asks this panel to reflect holds the lock too, so it
        // sees the panel whole or not at all.
        CoreLock lock(*this);
        // After forgetModule or destroyPanel the pointer is already null, and the module is not
        // called. Otherwise the call and the clearing of m_pModuleCore happen within one hold of
        // the lock, so no lock holder sees one without the other.
        if (lock.core)
            lock.core->clearGUI();
        m_pModuleCore = nullptr;
    }
    m_pDeleteModuleBitmap.reset();
    // Children refer to the background member: they go before it does.
    DestroyChildren();
    m_pBackground.reset();
}

// The parent window comes first; only if it is not an editor is the engine asked for its current
// one. The result may be null, and callers test it before calling through it.
ovxGenericGUI* ovxModulePanel::editor() const
{
    if (auto* gui = dynamic_cast<ovxGenericGUI*>(m_pParentPanel))
        return gui;
    return m_pSnPlugin ? dynamic_cast<ovxGenericGUI*>(m_pSnPlugin->getEditor()) : nullptr;
}

// Unlike editor(), this ignores the parent window and answers only with what the engine holds as
// its editor at the moment.
ovxGenericGUI* ovxModulePanel::getGenericGUI()
{
    return m_pSnPlugin ? dynamic_cast<ovxGenericGUI*>(m_pSnPlugin->getEditor()) : nullptr;
}

// Enters the engine lock first and reads the module pointer second: read before the lock, the
// pointer could be cleared by a thread that held the lock meanwhile. Holding the lock does not
// promise a module, so users must test core for null. Without an engine or a lock object nothing
// is entered, but core is still filled in.
ovxModulePanel::CoreLock::CoreLock(ovxModulePanel& panel)
    : m_pLock(panel.m_pSnPlugin ? panel.m_pSnPlugin->getEngineLock() : nullptr)
{
    if (m_pLock)
        m_pLock->Enter();
    core = panel.m_pModuleCore.load();
}

ovxModulePanel::CoreLock::~CoreLock()
{
    // Leaves the very lock object that the constructor entered, since its pointer was kept.
    if (m_pLock)
        m_pLock->Leave();
}

// ---- set-up ----------------------------------------------------------------------------------------

wxString ovxModulePanel::getBackgroundPath()
{
    const wxString name = getBackgroundName();
    // An empty name must stay an empty path: setUpPanel takes that as a panel without a
    // background. With the folder put in front, it would go down the branch for a bitmap that
    // failed to load and show an error.
    if (name.empty())
        return wxString();
    return g_installationPath + "/skins/" + name;
}

bool ovxModulePanel::loadXrcPanel(const wxString& xrcName)
{
    // Two-step creation: the XRC object is loaded into this already constructed wxPanel, which has
    // no window until then. That is why callers look at GetHandle() afterwards to learn whether a
    // window still has to be created.
    return wxXmlResource::Get()->LoadPanel(this, m_pParentPanel, xrcName);
}

// Runs once per panel. The result tells whether the panel got its background: both failure
// branches build the empty panel, reflect and return false. A repeated call does nothing and
// returns true, whatever the first one returned.
bool ovxModulePanel::setUpPanel()
{
    ovxScopeTrace scope(kSource, __LINE__, "ovxModulePanel::setUpPanel");
    if (m_bSetupDone)
        return true;
    // Set before the work starts, so a call arriving during the set-up returns at once, and a
    // set-up that failed is not tried again.
    m_bSetupDone = true;

    const wxString path = getBackgroundPath();
    if (path.empty())
    {
        trace(kSource, __LINE__, OVX_LOG_WARNING, "No bitmap");
        OnCreateEmptyPanel();
        reflectGUI(true);
        return false;
    }
    m_pBackground = std::make_shared<ovxBitmap>(path, wxBITMAP_TYPE_ANY);
    if (!m_pBackground->IsOk())
    {
        trace(kSource, __LINE__, OVX_LOG_WARNING, "Bitmap not ok");
        // Shown once the editor's window and event loop are there, never during its construction;
        // without a skin the editor said so already, for every panel.
        ovxGenericGUI* gui = editor();
        if (gui && gui->skinLoaded())
            gui->postMessage(wxOK | wxICON_ERROR, "Could not load file:\n\"" + path + "\"");
        // With the pointer empty, OnPaint and renderSnapshot turn to the shared slot image, if
        // there is one.
        m_pBackground.reset();
        OnCreateEmptyPanel();
        reflectGUI(true);
        return false;
    }
    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Bitmap ok");

    // The result is not used: whether a window exists is read from GetHandle() next. The window
    // has to be there before the button group and the debug controls are made, since they are its
    // children.
    OnCreatePanelAndControls();
    if (!GetHandle())
    {
        // No XRC panel: the panel still gets a window to show its face on.
        Create(m_pParentPanel, wxID_ANY, wxPoint(0, m_iPosY), wxSize(m_pBackground->GetWidth(), m_pBackground->GetHeight()),
               wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    }
    SetSize(0, m_iPosY, m_pBackground->GetWidth(), m_pBackground->GetHeight(), wxSIZE_AUTO);
    // The order of these steps matters. The hand-over walks the children that exist at that
    // moment, so a button made after it would have neither background nor callback. Reflection
    // then fills the finished controls, and enabling comes last and only with a module.
    createButtonGroup(getButtonGroupPosition());
    createDebugButtons();
    applyControlHandOver();
    reflectGUI(true);
    if (moduleCore())
        doEnableDisableAllControls();
    return true;
}

// Gives each direct child what it needs from the panel. Controls get the address of the
// m_pBackground member, not the bitmap itself, so they see whatever the member holds later. In
// return the member must outlive them, which the destructor ensures by destroying the children
// first.
void ovxModulePanel::applyControlHandOver()
{
    // A copy of the list, so the loop does not depend on the window's own list staying unchanged
    // while the controls are called.
    const wxWindowList children = GetChildren();
    for (wxWindow* child : children)
    {
        if (auto* control = dynamic_cast<ovxControl*>(child))
        {
            ovxBitmapPtr* const before = control->parentBackground;
            control->parentBackground = &m_pBackground;
            control->OnBackgroundChanged();
            // True when the control pointed elsewhere before, as on its first hand-over. Repeating
            // the hand-over on the same panel leaves the address equal and skips this refresh.
            if (before != control->parentBackground)
                control->refresh(false);
            control->midiLearnEnabled = m_pSnPlugin->getMidiLearnEnabled();
            control->callback = m_pSnPlugin->getControlCallback();
        }
        else if (auto* display = dynamic_cast<ovxTextDisplay*>(child))
        {
            display->panelBackground = &m_pBackground;
            // The display holds its buffer as a raw pointer, so it is freed and then nulled;
            // leaving the old address would let renderSnapshot copy from freed memory. Deleting a
            // null buffer does nothing.
            delete display->backBuffer;
            display->backBuffer = nullptr;
            display->Refresh(true);
        }
    }
    // Drops reach the editor through every panel (GTK asks the window under the pointer).
    if (GetHandle())
        SetDropTarget(new ovxFileDropTarget(editor(), this));
}

// Builds the face of a place without a usable background. The result says whether the XRC object
// loaded, but the panel has a window in either case: if loading made none, a bare one is created.
bool ovxModulePanel::OnCreateEmptyPanel()
{
    const bool loaded = loadXrcPanel("IDS_EMPTYPANEL");
    if (!loaded)
    {
        // Every empty place of the rack would say the same: said once a process, and not at all
        // when the skin itself is missing (the editor told that already).
        static bool told = false;
        ovxGenericGUI* gui = editor();
        if (gui && !told && gui->skinLoaded())
        {
            // Set only when the message is really posted, so a failure met without an editor or
            // without a skin does not use up the one report.
            told = true;
            gui->postMessage(wxICON_ERROR | wxOK, "Could not load empty panel. Please check the installation.");
        }
        if (!GetHandle())
            Create(m_pParentPanel, wxID_ANY, wxPoint(0, m_iPosY), wxSize(OVX_RACK_WIDTH, OVX_RACK_UNIT),
                   wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    }
    Layout();
    // Applied after the layout, so an empty place takes exactly one rack unit whatever size the
    // XRC object asked for.
    SetSize(wxSize(OVX_RACK_WIDTH, OVX_RACK_UNIT));
    // The base class is asked by name, because this class's GetDropTarget falls back to the
    // editor's target. That would look like a target of its own here, and the panel would never
    // get one.
    if (GetHandle() && !wxPanel::GetDropTarget())
        SetDropTarget(new ovxFileDropTarget(editor(), this));
    return loaded;
}

// Starts from the features the panel asks for and only takes away. For example, a mask of enable
// and tweak comes out as enable alone when the engine has no tweak support.
unsigned ovxModulePanel::getEffectiveButtonGroupFeatures()
{
    unsigned mask = getButtonGroupFeatures();
    // No tweak button where the engine cannot tweak or no tweak dialog is there to show it.
    if (!m_pSnPlugin->supportsModuleTweak() || !ovxGenericGUI::hasTweakRunner())
        mask &= ~static_cast<unsigned>(OVX_BG_TWEAK);
    return mask;
}

// Places the buttons on a grid of two columns and three rows, 18 pixels apart. With a position of
// (10, 5), enable goes to (10, 5), tweak to (10, 23) and mono/stereo to (10, 41); the second
// column starts at x 28, with load preset at (28, 23) and save preset at (28, 41). The output knob
// and the normalize button use the same cell, (28, 5). Without a module nothing is created.
void ovxModulePanel::createButtonGroup(wxPoint position)
{
    if (!moduleCore())
        return;
    // A placeholder in the XRC panel wins over the position passed in. Its position must be read
    // before Destroy(), which deletes a child window at once.
    if (wxWindow* placeholder = FindWindow(XRCID("IDS_BUTTON_GROUP_PLACEHOLDER")))
    {
        position = placeholder->GetPosition();
        placeholder->Destroy();
        trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Overriding button group position: %dx%d", position.x, position.y);
    }
    // Features missing from the mask leave their pointers null, and reflectGUI relies on that to
    // skip them.
    m_pNormalizeInputButton = m_pSavePresetButton = m_pMonoStereoButton = nullptr;
    m_pLoadPresetButton = m_pTweakButton = m_pEnableButton = nullptr;
    m_pOutputAdjust = nullptr;
    const unsigned mask = getEffectiveButtonGroupFeatures();
    ovxGenericGUI* gui = editor();
    const bool perspective = gui && gui->isPerspectiveSkin();
    const int x = position.x, y = position.y;

    auto place = [](wxWindow* w, int cx, int cy) {
        const wxSize best = w->GetBestSize();
        // The size comes from the control itself, so this must run after its type has been set.
        w->SetSize(cx, cy, best.GetWidth(), best.GetHeight(), wxSIZE_AUTO);
    };
    // Each button has two type numbers, one for a perspective skin and one for the plain push
    // button; enable, for instance, uses 1 or 84. The control is created at x 800 and moved into
    // its cell once its type is known.
    auto makeButton = [&](const char* xrcName, int perspectiveType, int pushType, int cx, int cy,
                          const wxString& tip, bool sticky, bool midiAware) {
        ovxPushButton* button = nullptr;
        if (perspective)
        {
            auto* p = new ovxPerspectiveButton(this, XRCID(xrcName), wxPoint(800, 0), wxDefaultSize, 0,
                                               wxDefaultValidator, "control");
            p->shapeId = 100;
            button = p;
        }
        else
            button = new ovxPushButton(this, XRCID(xrcName), wxPoint(800, 0), wxDefaultSize, 0, wxDefaultValidator,
                                       "control");
        button->setBitmapPath("skins");
        button->setType(perspective ? perspectiveType : pushType);
        place(button, cx, cy);
        button->setToolTip(tip, false);
        button->sticky = sticky;
        button->midiAware = midiAware;
        return button;
    };

    if (mask & OVX_BG_ENABLE)
        m_pEnableButton = makeButton("IDS_ENABLE_MODULE", 1, 84, x, y, "Enable or bypass this module.", true, true);
    if (mask & OVX_BG_OUTPUT_ADJUST)
    {
        auto* knob = new ovxFilmStripControl(this, XRCID("IDS_PER_MODULE_OUTPUT_ADJUST"), wxPoint(800, 0),
                                             wxDefaultSize, wxNO_BORDER, wxDefaultValidator, "control");
        knob->fLog = -1.0f;
        knob->setBitmapPath("skins");
        knob->setType(420);
        place(knob, x + 18, y);
        knob->setToolTip("Output adjust: %.1f dB\nDouble click to reset.", false);
        // Stays at 0 if there is no module or it leaves the variable untouched. The lock covers
        // only this read, not the calls on the knob.
        float level = 0.0f;
        {
            CoreLock lock(*this);
            if (lock.core)
                lock.core->getFloat(OVX_PARAM_MODULE_OUTPUT_LEVEL, &level);
        }
        knob->setValueWithDefault(level, 0.0f);
        knob->setMax(15.0f);
        knob->setMin(-15.0f);
        // A level set elsewhere beyond the knob's travel shows at the knob's end.
        knob->setValue(level);
        m_pOutputAdjust = knob;
    }
    if (mask & OVX_BG_TWEAK)
        m_pTweakButton = makeButton("IDS_TWEAK", 6, 85, x, y + 18, "Tweak this module.\nMore info and more parameters.",
                                    false, false);
    if (mask & OVX_BG_MONO_STEREO)
        m_pMonoStereoButton = makeButton("IDS_BUTTON_MONO_STEREO", 7, 80, x, y + 36,
                                         "Toggle between Mono or Stereo processing.", true, false);
    if (mask & OVX_BG_NORMALIZE_INPUT)
        m_pNormalizeInputButton =
            makeButton("IDS_NORMALIZE_INPUT", 95, 95, x + 18, y,
                       perspective ? "Normalize input" : "Normalize input.\nPress this button while generating xyz",
                       false, false);
    if (mask & OVX_BG_LOAD_PRESET)
        m_pLoadPresetButton = makeButton("IDS_LOAD_PRESET", 8, 81, x + 18, y + 18, "Load module preset", false, false);
    if (mask & OVX_BG_SAVE_PRESET)
        m_pSavePresetButton = makeButton("IDS_SAVE_PRESET", 9, 82, x + 18, y + 36, "Save module preset", false, false);
}

void ovxModulePanel::createDebugButtons()
{
    // Nulled before the early returns, so OnDebugToggleButton can tell from the pointer that there
    // is no toggle.
    m_pDebugToggle = nullptr;
    m_pTweakAdjust = nullptr;
    if (!moduleCore() || !m_pSnPlugin->getBoolOption("debugbuttons", false))
        return;
    // The module reads its switches on the audio thread (relaxed atomics); they are read here under
    // the engine lock while the panel shows it, since a program change may take it out meanwhile.
    bool debugOn = false;
    float factor = 1.0f;
    // The values are copied into locals and the controls are built from those afterwards. A false
    // result ends the method before either control exists.
    if (!withModule([&](Sn_miscCoreAccess& module) {
            debugOn = module.debugSwitch().load(std::memory_order_relaxed);
            factor = module.tweakFactor().load(std::memory_order_relaxed);
        }))
        return;
    m_pDebugToggle = new ovxPushButton(this, XRCID("IDS_DEBUG_TOGGLE"), wxPoint(800, 0), wxDefaultSize, 0,
                                       wxDefaultValidator, "control");
    m_pDebugToggle->setBitmapPath("skins");
    m_pDebugToggle->setType(84);
    const wxSize toggleSize = m_pDebugToggle->GetBestSize();
    m_pDebugToggle->SetSize(10, 5, toggleSize.GetWidth(), toggleSize.GetHeight(), wxSIZE_AUTO);
    m_pDebugToggle->setToolTip("Enable or disable some debug thing...", false);
    // The button's handler stores the switch atomically.
    m_pDebugToggle->setValue(debugOn, false);

    m_pTweakAdjust = new ovxFilmStripControl(this, XRCID("IDS_TWEAK_ADJUST"), wxPoint(800, 0), wxDefaultSize,
                                             wxNO_BORDER, wxDefaultValidator, "control");
    m_pTweakAdjust->fLog = -1.0f;
    m_pTweakAdjust->setType(34);
    m_pTweakAdjust->setToolTip("Tweak adjust: %.4f", false);
    m_pTweakAdjust->setBitmapPath("skins");
    const wxSize knobSize = m_pTweakAdjust->GetBestSize();
    m_pTweakAdjust->SetSize(5, 30, knobSize.GetWidth(), knobSize.GetHeight(), wxSIZE_AUTO);
    // The default is set to 1.0 here, while the module's actual factor follows as a plain value
    // once the range of 0.01 to 100 is in place.
    m_pTweakAdjust->setValueAndDefault(1.0f);
    m_pTweakAdjust->fLog = 9.0f;
    m_pTweakAdjust->setMax(100.0f);
    m_pTweakAdjust->setMin(0.01f);
    m_pTweakAdjust->setValue(factor);
}

// Moves the panel vertically only: x goes to 0 and the size is kept. Before the window exists the
// call has no effect, and m_iPosY is not changed here.
void ovxModulePanel::moveTo(int y)
{
    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Moving panel to y = %d", y);
    if (!GetHandle())
        return;
    const wxSize size = GetSize();
    SetSize(0, y, size.GetWidth(), size.GetHeight());
}

// ---- reflection and other threads' requests ------------------------------------------------------------

void ovxModulePanel::reflectGUI(bool synchronous)
{
    if (!synchronous)
    {
        // Any thread: a mark, no allocation, no lock. The GUI thread also posts it at once; others
        // leave it to the editor's next poll.
        if (!m_bReflectWanted.exchange(true) && wxThread::IsMain())
        {
            wxCommandEvent event(wxEVT_COMMAND_MENU_SELECTED, XRCID("IDS_ASYNC_REFLECT_GUI"));
            event.SetEventObject(this);
            GetEventHandler()->AddPendingEvent(event);
        }
        return;
    }
    // Cleared before the module is read: a request that arrives during the reflection sets it
    // again and leads to another pass. Cleared at the end, that request would be lost.
    m_bReflectWanted = false;
    bool active = false;
    int channelMode = 0;
    float level = 0.0f;
    bool hasCore = false;
    {
        // Everything needed is read in one hold of the lock, and the controls are updated after it
        // is released, so the audio side does not wait for drawing.
        CoreLock lock(*this);
        if (lock.core)
        {
            hasCore = true;
            active = lock.core->isActive();
            channelMode = lock.core->getChannelMode();
            lock.core->getFloat(OVX_PARAM_MODULE_OUTPUT_LEVEL, &level);
        }
    }
    if (hasCore && m_pEnableButton)
        m_pEnableButton->setValue(active, false);
    // Channel mode 2 shows the button on, and other modes show it off.
    if (hasCore && m_pMonoStereoButton)
        m_pMonoStereoButton->setValue(channelMode == 2, false);
    // A level set by automation, MIDI or a program shows on the output knob too.
    if (hasCore && m_pOutputAdjust && !m_pOutputAdjust->dragging)
        m_pOutputAdjust->setValue(level);
    // Called without a module too, and outside the lock, so an override has to take the lock
    // itself and cope with a null core.
    OnReflectPresetOnGUI();
}

void ovxModulePanel::OnAsyncReflectGUI(wxCommandEvent&)
{
    // The mark may have been served since the event was posted, by runPendingWork or a synchronous
    // reflection; then there is nothing left to do.
    if (m_bReflectWanted.exchange(false))
        reflectGUI(true);
}

// With immediately set, the work runs on the calling thread, so that form belongs to the GUI
// thread. Otherwise requests are merged through a mark, as in reflectGUI: five calls before the
// event loop runs again lead to one pass.
void ovxModulePanel::doEnableDisableAllControls(bool immediately)
{
    if (immediately)
    {
        doEnableDisableAllControls();
        return;
    }
    if (!m_bEnableWanted.exchange(true) && wxThread::IsMain())
        CallAfter([this]() {
            // Tested again because runPendingWork may have done the work between the request and
            // this call.
            if (m_bEnableWanted.exchange(false))
                doEnableDisableAllControls();
        });
}

// Works like the deferred enabling, with a mark of its own: the GUI thread queues the call, while
// other threads only leave the mark.
void ovxModulePanel::requestListRefresh()
{
    if (!m_bListRefreshWanted.exchange(true) && wxThread::IsMain())
        CallAfter([this]() {
            if (m_bListRefreshWanted.exchange(false))
                OnRefreshLists();
        });
}

// Serves the marks left by other threads, and must run on the GUI thread since it touches
// controls. Each mark is taken with exchange before its work, so a deferred call still in the
// queue finds it cleared and does nothing twice.
void ovxModulePanel::runPendingWork()
{
    if (m_bEnableWanted.exchange(false))
        doEnableDisableAllControls();
    if (m_bReflectWanted.exchange(false))
        reflectGUI(true);
    if (m_bListRefreshWanted.exchange(false))
        OnRefreshLists();
}

void ovxModulePanel::forgetModule()
{
    // Only drops the pointer: the module is not called, and unlike destroyPanel no lock is taken
    // here. From then on CoreLock yields a null core, and the destructor leaves the module alone.
    m_pModuleCore = nullptr;
}

void ovxModulePanel::destroyPanel()
{
    {
        // Taking the lock waits for a thread that is working with the module through this panel;
        // whoever enters later finds null.
        CoreLock lock(*this);
        m_pModuleCore = nullptr;
    }
    if (HasCapture())
        ReleaseMouse();
    ovxGenericGUI* gui = editor();
    // A dialog open over the editor may be a child of this panel: the panel waits, hidden, until
    // the last dialog has closed (the editor's poll destroys it then).
    if (gui && gui->hasModalWindowOpen())
    {
        if (GetHandle())
            Hide();
        // The panel is hidden but still whole and registered at this point; unregistering is left
        // to the destructor.
        return;
    }
    // Deletes a child window at once, so no member may be touched after this call.
    Destroy();
}

void ovxModulePanel::doEnableDisableAllControls()
{
    ovxScopeTrace scope(kSource, __LINE__, "ovxModulePanel::doEnableDisableAllControls");
    bool active = false;
    {
        CoreLock lock(*this);
        // Without a module the controls keep the state they have.
        if (!lock.core)
            return;
        active = lock.core->isActive();
    }
    const wxWindowList children = GetChildren();
    for (wxWindow* child : children)
        if (child->GetId() != XRCID("IDS_ENABLE_MODULE") && child->IsEnabled() != active)
            child->Enable(active);
}

// ---- painting ----------------------------------------------------------------------------------------

void ovxModulePanel::OnPaint(wxPaintEvent&)
{
    // The paint DC must be created even when there is nothing to draw: on Windows it is what marks
    // the area as painted, and without it paint events would keep coming.
    wxPaintDC dc(this);
    if (m_pBackground && m_pBackground->IsOk())
        dc.DrawBitmap(m_pBackground->asWxBitmap(), 0, 0, false);
    else if (m_pSharedSlotImage && m_pSharedSlotImage->IsOk())
        dc.DrawBitmap(m_pSharedSlotImage->asWxBitmap(), 0, 0, false);
}

// Deliberately does nothing: skipping the erase avoids flicker before OnPaint draws the bitmap.
void ovxModulePanel::OnEraseBackground(wxEraseEvent&)
{
}

void ovxModulePanel::OnSize(wxSizeEvent& event)
{
    // Skip() passes the event on, so the default size handling of wxPanel still runs.
    event.Skip();
}

void ovxModulePanel::OnMove(wxMoveEvent& event)
{
    event.Skip();
}

void ovxModulePanel::OnMouseWheel(wxMouseEvent& event)
{
    trace(kSource, __LINE__, OVX_LOG_STATUS, "Scroll wheel event in ovxModulePanel");
    // The editor handles the wheel for the whole rack. The event is not skipped here, so without
    // an editor it ends in this handler.
    if (ovxGenericGUI* gui = editor())
        gui->OnMouseWheel(event);
}

// Builds the panel's picture from its bitmaps and its children's back buffers, not from the
// screen, so it also works while the panel is covered. Returns null for a panel without an area.
// Visible children that are neither ovxControl nor ovxTextDisplay do not appear in it.
ovxBitmapPtr ovxModulePanel::renderSnapshot()
{
    const wxSize size = GetSize();
    if (size.GetWidth() <= 0 || size.GetHeight() <= 0)
        return nullptr;
    auto face = std::make_shared<ovxBitmap>(size.GetWidth(), size.GetHeight());
    // Black shows wherever the face bitmap is smaller than the panel, or where there is none.
    face->fill(wxColour(0, 0, 0), true);
    if (m_pBackground && m_pBackground->IsOk())
        face->copyRectRows(m_pBackground.get(), 0, 0, m_pBackground->GetWidth(), m_pBackground->GetHeight(), 0, 0);
    else if (m_pSharedSlotImage && m_pSharedSlotImage->IsOk())
        face->copyRectRows(m_pSharedSlotImage, 0, 0, m_pSharedSlotImage->GetWidth(), m_pSharedSlotImage->GetHeight(),
                           0, 0);
    const wxWindowList children = GetChildren();
    for (wxWindow* child : children)
    {
        if (!child->IsShown())
            continue;
        const wxPoint at = child->GetPosition();
        if (auto* control = dynamic_cast<ovxControl*>(child))
        {
            // Composing comes first so that the buffer is current; it may still be null
            // afterwards, and the control is then left out. The copy lands at the child's
            // position: a control at (28, 5) has its top left pixel there in the picture.
            control->composeBackBuffer();
            if (control->backBuffer)
                face->copyRectRows(control->backBuffer.get(), at.x, at.y, control->backBuffer->GetWidth(),
                                   control->backBuffer->GetHeight(), 0, 0);
        }
        else if (auto* display = dynamic_cast<ovxTextDisplay*>(child))
        {
            display->composeBackBuffer();
            if (display->backBuffer)
                face->copyRectRows(display->backBuffer, at.x, at.y, display->backBuffer->GetWidth(),
                                   display->backBuffer->GetHeight(), 0, 0);
        }
    }
    return face;
}

wxDropTarget* ovxModulePanel::GetDropTarget() const
{
    // The qualified call reaches the base version; a plain one would call this method again
    // without end.
    if (wxDropTarget* own = wxPanel::GetDropTarget())
        return own;
    ovxGenericGUI* gui = editor();
    return gui ? gui->GetDropTarget() : nullptr;
}

// ---- debug controls ------------------------------------------------------------------------------------

void ovxModulePanel::OnDebugToggle()
{
    // The value passed is true whatever the toggle shows: the switch's real state travels through
    // debugSwitch(), which OnDebugToggleButton stores beforehand. Without a module the parameter
    // goes to the engine instead.
    m_iLastTouchedParameter = OVX_PARAM_DEBUG;
    CoreLock lock(*this);
    if (lock.core)
        lock.core->setBool(OVX_PARAM_DEBUG, true);
    else
        m_pSnPlugin->setBool(OVX_PARAM_DEBUG, true);
}

void ovxModulePanel::OnDebugToggleButton(wxCommandEvent&)
{
    {
        // The inner scope releases the lock before OnDebugToggle takes it for itself. The store
        // comes first, so the module already holds the new state when setBool reaches it.
        CoreLock lock(*this);
        if (lock.core && m_pDebugToggle)
            lock.core->debugSwitch().store(m_pDebugToggle->isOn(), std::memory_order_relaxed);
    }
    OnDebugToggle();
}
