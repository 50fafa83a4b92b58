#include "ovxGenericGUI.h"
#include "ovxByteText.h"
#include "ovxModalDialogs.h"

#include "ovxMessage.h"

#include "ovxFileDropTarget.h"
#include "ovxMessageDialog.h"
#include "ovxModulePanel.h"
#include "Sn_miscCoreAccess.h"
#include "Sn_miscNativeAccess.h"

#include "ovxPaths.h"
#include "ovxPlatformThreads.h"
#include "ovxPushButton.h"
#include "ovxSplash.h"
#include "ovxTrace.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/filefn.h>
#include <wx/scrolbar.h>
#include <wx/thread.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cstdio>

namespace
{
constexpr const char* kSource = "primitives/ovxAudioPlugin/ovxGenericGUI";

std::atomic<bool> g_foreignInputEnabled{true};

ovxGenericGUI::TweakRunner& tweakRunner()
{
    static ovxGenericGUI::TweakRunner runner;
    return runner;
}

ovxGenericGUI::MessageResponder& messageResponder()
{
    static ovxGenericGUI::MessageResponder responder;
    return responder;
}

}  // namespace

// ---- autoModalWindow ------------------------------------------------------------------------------

autoModalWindow::autoModalWindow()
{
    ovxScopeTrace scope(kSource, __LINE__, "autoModalWindow::autoModalWindow");
}

autoModalWindow::~autoModalWindow()
{
    ovxScopeTrace scope(kSource, __LINE__, "autoModalWindow::~autoModalWindow");
    if (m_pEditor)
        m_pEditor->removeModalWindowOnStack(m_pWindow);
}

void autoModalWindow::set(wxWindow* window, ovxGenericGUI* editor)
{
    ovxScopeTrace scope(kSource, __LINE__, "autoModalWindow::set");
    m_pWindow = window;
    m_pEditor = editor;
    if (m_pEditor)
        m_pEditor->storeModalWindowOnStack(window);
}

// ---- construction -------------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(ovxGenericGUI, wxPanel)
    EVT_MENU(XRCID("IDS_DELETE_MODULE_BY_MODULECORE"), ovxGenericGUI::OnDeleteModuleByModuleCore)
    EVT_MENU(XRCID("IDS_REPLACE_MODULE_BY_MODULECORE_WITH_ID"), ovxGenericGUI::OnReplaceModuleByModuleCoreWithId)
    EVT_MENU(XRCID("IDS_INSERT_MODULE_AFTER_BY_MODULECORE_WITH_ID"), ovxGenericGUI::OnInsertModuleAfterByModuleCoreWithId)
    EVT_MENU(XRCID("IDS_INSERT_MODULE_BEFORE_BY_MODULECORE_WITH_ID"), ovxGenericGUI::OnInsertModuleBeforeByModuleCoreWithId)
    EVT_MENU(XRCID("IDS_ASYNC_REFRESH_MODULES"), ovxGenericGUI::OnAsyncRefreshModules)
    EVT_MENU(XRCID("IDS_LOAD_DEFAULT_CABINET"), ovxGenericGUI::OnLoadDefaultCabinet)
    EVT_ERASE_BACKGROUND(ovxGenericGUI::OnEraseBackground)
    EVT_MOUSEWHEEL(ovxGenericGUI::OnMouseWheel)
    EVT_TIMER(OVX_EDITOR_POLL_TIMER_ID, ovxGenericGUI::OnPollTimer)
wxEND_EVENT_TABLE()

ovxGenericGUI::ovxGenericGUI(Sn_miscNativeAccess* engine, wxWindow* pParent)
    : m_pSnPlugin(engine), m_pParent(pParent), m_pollTimer(this, OVX_EDITOR_POLL_TIMER_ID)
{
    ovxScopeTrace scope(kSource, __LINE__, "ovxGenericGUI::ovxGenericGUI");
    m_bPerspectiveSkin = wxFileExists(g_installationPath + "/skins/filmstrip_100.png");
    // Whoever takes the editor away can then end the dialogs opened over it first.
    ovxModalDialogs::install();
}

ovxGenericGUI::~ovxGenericGUI()
{
    ovxScopeTrace scope(kSource, __LINE__, "ovxGenericGUI::~ovxGenericGUI");
    m_pollTimer.Stop();
    if (m_pSnPlugin && m_pSnPlugin->getEditor() == this)
        m_pSnPlugin->clearEditor();
    {
        std::lock_guard<std::recursive_mutex> lock(m_modalLock);
        if (!m_modalStack.empty())
            g_foreignInputEnabled = true;
        m_modalStack.clear();
    }
    // The panels go now, while the engine they tell about it still exists; each tells its module.
    m_pChainHeader = nullptr;
    for (ovxModulePanel*& slot : m_emptyPanels)
        slot = nullptr;
    DestroyChildren();
    // Panels still registered have no window here: made for a module of a program loaded since
    // the last rebuild (asked for by the panels' enabling when a dialog closed, or a scroll) and
    // not yet set up. They go too, so their modules forget them and no later close of the engine
    // or a new editor's rebuild reaches this one through them.
    for (ovxModulePanel* panel : std::vector<ovxModulePanel*>(m_livePanels))
        panel->Destroy();
    m_livePanels.clear();
}

// ---- virtual operations -------------------------------------------------------------------------------

bool ovxGenericGUI::OnFileDropped(const wxString&)
{
    return true;
}

ovxModulePanel* ovxGenericGUI::createChainHeader(const wxPoint&)
{
    return nullptr;
}

bool ovxGenericGUI::createPanelAndDropTarget()
{
    const bool created = OnCreatePanel();
    if (GetHandle())
        SetDropTarget(new ovxFileDropTarget(this, nullptr));
    m_pollTimer.Start(OVX_EDITOR_POLL_MS);
    return created;
}

// ---- the rack ---------------------------------------------------------------------------------------

int ovxGenericGUI::viewHeight()
{
    return m_pSnPlugin->getModuleHeightUnits() * OVX_RACK_UNIT;
}

bool ovxGenericGUI::isEmptySlotImage(const ovxBitmap* image) const
{
    return image && (image == m_pEmptyAbove.get() || image == m_pEmptyBelow.get());
}

void ovxGenericGUI::refreshModuleConfiguration(bool synchronous)
{
    if (!synchronous)
    {
        trace(kSource, __LINE__, OVX_LOG_STATUS, "refreshModuleConfiguration called asyncronously, posting event");
        m_bRebuildWanted = true;
        // Other threads only mark it: windows belong to the GUI thread, whose poll timer does the
        // rebuild. On the GUI thread the window is frozen until the posted rebuild has run.
        if (wxThread::IsMain())
        {
            freezeOnce();
            if (!m_bRebuildPosted.exchange(true))
            {
                wxCommandEvent event(wxEVT_COMMAND_MENU_SELECTED, XRCID("IDS_ASYNC_REFRESH_MODULES"));
                event.SetEventObject(this);
                GetEventHandler()->AddPendingEvent(event);
            }
        }
        return;
    }

    trace(kSource, __LINE__, OVX_LOG_STATUS, "refreshModuleConfiguration called syncronously, proceeding");
    ovxScopeTrace scope(kSource, __LINE__, "ovxGenericGUI::refreshModuleConfiguration");
    if (!GetHandle() || m_bRebuilding)
        return;
    m_bRebuilding = true;
    m_bRebuildWanted = false;
    wxBusyCursor busy;

    m_iContentHeight = 0;
    if (!m_pChainHeader)
        m_pChainHeader = createChainHeader(wxPoint(0, m_iScrollOffset));

    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Setting up chainheader panel");
    if (m_pChainHeader)
    {
        m_pChainHeader->setUpPanel();
        m_pChainHeader->moveTo(m_iScrollOffset + m_iContentHeight);
        m_iContentHeight += m_pChainHeader->GetSize().GetHeight();
    }

    std::vector<ovxModulePanel*> shown;
    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Apparently there are %d modules. Setting up panels",
          m_pSnPlugin->getModuleCount());
    for (int index = 0; index < m_pSnPlugin->getModuleCount(); ++index)
    {
        trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Setting up panel %d", index);
        auto* panel = dynamic_cast<ovxModulePanel*>(m_pSnPlugin->getGUI(index, this));
        if (!panel)
            continue;
        panel->setUpPanel();
        panel->Show(true);
        panel->moveTo(m_iScrollOffset + m_iContentHeight);
        m_iContentHeight += panel->GetSize().GetHeight();
        shown.push_back(panel);
    }

    // Panels whose module another thread took away: they go with this rebuild (later when a
    // dialog is open, which may be a child of one of them).
    for (ovxModulePanel* panel : std::vector<ovxModulePanel*>(m_livePanels))
    {
        if (panel == m_pChainHeader || !panel->wasModulePanel() || panel->moduleCore())
            continue;
        if (std::find(shown.begin(), shown.end(), panel) != shown.end())
            continue;
        panel->Hide();
        if (m_modalStack.empty())
            panel->Destroy();
    }

    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Setting up empty panels");
    const int units = m_pSnPlugin->getModuleHeightUnits();
    const int view = units * OVX_RACK_UNIT;
    for (int k = 0; k < OVX_EMPTY_SLOTS; ++k)
    {
        const bool wanted = k <= units - 2 && (k == 0 || m_iContentHeight < view);
        if (!wanted)
        {
            if (k > units - 2)
                continue;  // entries beyond the view's units are not visited
            if (ovxModulePanel* slot = m_emptyPanels[k])
            {
                slot->setSharedSlotImage(nullptr);
                slot->Destroy();
                m_emptyPanels[k] = nullptr;
            }
            continue;
        }
        bool created = false;
        if (!m_emptyPanels[k])
        {
            m_emptyPanels[k] = new ovxModulePanel(this, nullptr, m_pSnPlugin, wxPoint(0, m_iScrollOffset + m_iContentHeight));
            created = true;
        }
        ovxModulePanel* slot = m_emptyPanels[k];
        slot->setUpPanel();
        slot->setSharedSlotImage(k == 0 ? m_pEmptyAbove.get() : m_pEmptyBelow.get());
        if (created && k == 0)
            createInsertButton(slot);
        slot->moveTo(m_iScrollOffset + m_iContentHeight);
        m_iContentHeight += slot->GetSize().GetHeight();
    }

    Show(true);
    if (m_iScrollOffset < 0 && m_iScrollOffset + m_iContentHeight < view)
        scrollTo(0, true, true);
    else
    {
        Refresh(false);
        Update();
        scrollTo(m_iScrollOffset, true, true);
    }
    m_bRebuilding = false;
}

void ovxGenericGUI::createInsertButton(ovxModulePanel* slot)
{
    auto* button = new ovxPushButton(slot, XRCID("IDS_INSERT_MODULE_LAST"), wxPoint(800, 0), wxDefaultSize, 0,
                                     wxDefaultValidator, "control");
    button->setBitmapPath("skins");
    button->loadImages();
    button->setType(192);
    const wxSize best = button->GetBestSize();
    const int W = m_pEmptyAbove ? m_pEmptyAbove->GetWidth() : OVX_RACK_WIDTH;
    const int H = m_pEmptyAbove ? m_pEmptyAbove->GetHeight() : OVX_RACK_UNIT;
    button->SetSize(W / 2 - best.GetWidth() / 2, H / 2 - best.GetHeight() / 2, best.GetWidth(), best.GetHeight());
    button->setToolTip("Click to insert an additional module here.", false);
    ovxBitmapPtr* const before = button->parentBackground;
    button->parentBackground = &m_pEmptyAbove;
    button->OnBackgroundChanged();
    if (before != button->parentBackground)
        button->refresh(false);
    button->sticky = false;
    button->hoverSquare = true;
    button->callback = m_pSnPlugin->getControlCallback();
}

std::vector<ovxModulePanel*> ovxGenericGUI::rackPanels()
{
    std::vector<ovxModulePanel*> panels;
    if (m_pChainHeader)
        panels.push_back(m_pChainHeader);
    for (int index = 0; index < m_pSnPlugin->getModuleCount(); ++index)
        if (auto* panel = dynamic_cast<ovxModulePanel*>(m_pSnPlugin->getGUI(index, this)))
            if (panel->isSetUp())
                panels.push_back(panel);
    for (ovxModulePanel* slot : m_emptyPanels)
        if (slot)
            panels.push_back(slot);
    return panels;
}

void ovxGenericGUI::scrollTo(int offset, bool updateScrollBar, bool movePanels)
{
    const int delta = offset - m_iScrollOffset;
    m_iScrollOffset = offset;
    if (updateScrollBar && m_pScrollBar)
    {
        const int view = viewHeight();
        if (m_iContentHeight > view)
            m_pScrollBar->SetScrollbar(-offset, view, m_iContentHeight, 1, true);
        else
        {
            // The toolkit's own record of the state first, so the disable below always reaches the
            // native bar.
            m_pScrollBar->Enable(true);
            m_pScrollBar->SetScrollbar(0, 0, 100, 1, true);
        }
        m_pScrollBar->Enable(m_iContentHeight > view);
    }
    if (movePanels && delta != 0)
    {
        const std::vector<ovxModulePanel*> panels = rackPanels();
        if (delta < 0)
        {
            int y = offset;
            for (ovxModulePanel* panel : panels)
            {
                panel->moveTo(y);
                y += panel->GetSize().GetHeight();
            }
        }
        else
        {
            int bottom = offset + m_iContentHeight;
            for (auto it = panels.rbegin(); it != panels.rend(); ++it)
            {
                bottom -= (*it)->GetSize().GetHeight();
                (*it)->moveTo(bottom);
            }
        }
    }
    Refresh(true);
    Update();
}

void ovxGenericGUI::OnMouseWheel(wxMouseEvent& event)
{
    trace(kSource, __LINE__, OVX_LOG_STATUS, "Scroll wheel event in ovxGenericGUI");
    // Horizontal wheels and touchpads' partial turns: only whole notches of a vertical wheel scroll.
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL)
        return;
    const int delta = event.GetWheelDelta() > 0 ? event.GetWheelDelta() : 120;
    m_iWheelRest += event.GetWheelRotation();
    const int notches = m_iWheelRest / delta;
    m_iWheelRest -= notches * delta;
    if (notches == 0)
        return;
    const int step = notches > 0 ? OVX_RACK_UNIT : -OVX_RACK_UNIT;
    const int candidate = std::min(m_iScrollOffset + step, 0);
    const int limit = viewHeight() - m_iContentHeight;
    scrollTo(std::max(candidate, limit), true, true);
}

void ovxGenericGUI::freezeOnce()
{
    if (m_bFrozen || !GetHandle())
        return;
    Freeze();
    m_bFrozen = true;
}

void ovxGenericGUI::thawOnce()
{
    if (!m_bFrozen)
        return;
    Thaw();
    m_bFrozen = false;
}

void ovxGenericGUI::OnAsyncRefreshModules(wxCommandEvent&)
{
    m_bRebuildPosted = false;
    if (m_bRebuildWanted.exchange(false))
        refreshModuleConfiguration(true);
    thawOnce();
}

// ---- work asked for on other threads ----------------------------------------------------------------

void ovxGenericGUI::registerPanel(ovxModulePanel* panel)
{
    if (std::find(m_livePanels.begin(), m_livePanels.end(), panel) == m_livePanels.end())
        m_livePanels.push_back(panel);
}

void ovxGenericGUI::unregisterPanel(ovxModulePanel* panel)
{
    m_livePanels.erase(std::remove(m_livePanels.begin(), m_livePanels.end(), panel), m_livePanels.end());
    if (m_pChainHeader == panel)
        m_pChainHeader = nullptr;
    for (ovxModulePanel*& slot : m_emptyPanels)
        if (slot == panel)
            slot = nullptr;
}

void ovxGenericGUI::pollPendingWork()
{
    if (m_bRebuildWanted && !m_bRebuildPosted && !m_bRebuilding)
    {
        refreshModuleConfiguration(true);
        thawOnce();
    }
    for (ovxModulePanel* panel : std::vector<ovxModulePanel*>(m_livePanels))
    {
        // A panel can go while another one reflects (its module's state changed the chain).
        if (std::find(m_livePanels.begin(), m_livePanels.end(), panel) != m_livePanels.end())
            panel->runPendingWork();
    }
    // Panels kept while a dialog was open.
    if (m_modalStack.empty())
        for (ovxModulePanel* panel : std::vector<ovxModulePanel*>(m_livePanels))
            if (panel->wasModulePanel() && !panel->moduleCore() && !panel->IsShown() && !panel->IsBeingDeleted())
                panel->Destroy();
}

void ovxGenericGUI::OnPollTimer(wxTimerEvent&)
{
    pollPendingWork();
}

// ---- chain commands posted by module panels ---------------------------------------------------------

bool ovxGenericGUI::isModuleInChain(Sn_miscCoreAccess* core)
{
    // Only compared, never followed: the module may have gone since the command was posted.
    return core && m_pSnPlugin->getModuleIndex(core) >= 0;
}

Sn_miscCoreAccess* ovxGenericGUI::commandModule(wxCommandEvent& event)
{
    auto* core = static_cast<Sn_miscCoreAccess*>(event.GetClientData());
    // Under the engine lock, under which a program load on another thread lets the panels go.
    ovxCriticalSectionLocker lock(*m_pSnPlugin->getEngineLock());
    if (!isModuleInChain(core))
        return nullptr;
    // A panel posts the module it shows. A program loaded before the command came here took that
    // module out, and one of the new program's may stand where it stood in memory: the command is
    // the old module's only while its panel still shows it (a panel whose module went shows none
    // or is gone). A command that no panel posted names its module by the chain alone.
    wxObject* from = event.GetEventObject();
    if (!from || from == this)
        return core;
    for (ovxModulePanel* panel : m_livePanels)
        if (panel == from)
            return panel->moduleCore() == core ? core : nullptr;
    return nullptr;
}

void ovxGenericGUI::postCommand(const char* xrcName, Sn_miscCoreAccess* core, int integer, const wxString& text)
{
    wxCommandEvent event(wxEVT_COMMAND_MENU_SELECTED, wxXmlResource::GetXRCID(xrcName));
    event.SetEventObject(this);
    event.SetClientData(core);
    event.SetInt(integer);
    event.SetString(text.Clone());
    wxQueueEvent(GetEventHandler(), event.Clone());
}

void ovxGenericGUI::OnDeleteModuleByModuleCore(wxCommandEvent& event)
{
    ovxScopeTrace scope(kSource, __LINE__, "ovxGenericGUI::OnDeleteModuleByModuleCore");
    if (Sn_miscCoreAccess* core = commandModule(event))
        m_pSnPlugin->deleteModule(core);
}

void ovxGenericGUI::OnReplaceModuleByModuleCoreWithId(wxCommandEvent& event)
{
    ovxScopeTrace scope(kSource, __LINE__, "ovxGenericGUI::OnReplaceModuleByModuleCoreWithId");
    if (Sn_miscCoreAccess* core = commandModule(event))
        m_pSnPlugin->replaceModule(core, event.GetInt());
}

void ovxGenericGUI::OnInsertModuleAfterByModuleCoreWithId(wxCommandEvent& event)
{
    ovxScopeTrace scope(kSource, __LINE__, "ovxGenericGUI::OnInsertModuleAfterByModuleCoreWithId");
    if (Sn_miscCoreAccess* core = commandModule(event))
        m_pSnPlugin->insertModuleAfter(core, event.GetInt());
}

void ovxGenericGUI::OnInsertModuleBeforeByModuleCoreWithId(wxCommandEvent& event)
{
    ovxScopeTrace scope(kSource, __LINE__, "ovxGenericGUI::OnInsertModuleBeforeByModuleCoreWithId");
    if (Sn_miscCoreAccess* core = commandModule(event))
        m_pSnPlugin->insertModuleBefore(core, event.GetInt());
}

void ovxGenericGUI::queueLoadDefaultCabinet(Sn_miscCoreAccess* module, const wxString& cabinetFile)
{
    // Asked by the edit that makes the amp, under the engine lock: the count it posts is the chain
    // the amp goes into.
    postCommand("IDS_LOAD_DEFAULT_CABINET", module, static_cast<int>(m_pSnPlugin->getChainTakeOuts()), cabinetFile);
}

void ovxGenericGUI::OnLoadDefaultCabinet(wxCommandEvent& event)
{
    ovxScopeTrace scope(kSource, __LINE__, "ovxGenericGUI::OnLoadDefaultCabinet");
    auto* core = static_cast<Sn_miscCoreAccess*>(event.GetClientData());
    // From the check to the loaded file under the engine lock, as a cabinet's panel loads one: a
    // program the host loads on its own thread meanwhile would delete the amp or the new cabinet
    // under our hands.
    ovxCriticalSectionLocker lock(*m_pSnPlugin->getEngineLock());
    if (m_pSnPlugin->findModuleByName("convolver") || m_pSnPlugin->findModuleByName("speaker_01"))
        return;
    const int index = m_pSnPlugin->getStockIndex("convolver");
    if (index == -1)
    {
        trace(kSource, __LINE__, OVX_LOG_BUG, "Don't we have RIR in stock?");
        return;
    }
    // The amp may have gone (a program was loaded) before this ran, and a module of the program
    // loaded meanwhile (an amp of the same kind, which has no cabinet in that program) may stand
    // where it stood in memory: the request is the amp's only while nothing was taken out since.
    if (static_cast<unsigned>(event.GetInt()) != m_pSnPlugin->getChainTakeOuts() || !isModuleInChain(core))
        return;
    m_pSnPlugin->insertModuleAfter(core, index);
    if (Sn_miscCoreAccess* convolver = m_pSnPlugin->findModuleByName("convolver"))
    {
        trace(kSource, __LINE__, OVX_LOG_STATUS, "We have a new RIR module");
        convolver->loadDefaultCabinet(event.GetString());
    }
    else
        trace(kSource, __LINE__, OVX_LOG_BUG, "Could not create RIR module to load default cab into.");
}

void ovxGenericGUI::OnEraseBackground(wxEraseEvent&)
{
}

// ---- modal windows ------------------------------------------------------------------------------------

void ovxGenericGUI::storeModalWindowOnStack(wxWindow* window)
{
    ovxScopeTrace scope(kSource, __LINE__, "ovxGenericGUI::storeModalWindowOnStack");
    std::lock_guard<std::recursive_mutex> lock(m_modalLock);
    trace(kSource, __LINE__, OVX_LOG_STATUS, "A modal dialog is now opened.");
    m_modalStack.push_back(window);
    g_foreignInputEnabled = false;
    enableModulePanels(false);
}

void ovxGenericGUI::removeModalWindowOnStack(wxWindow* window)
{
    ovxScopeTrace scope(kSource, __LINE__, "ovxGenericGUI::removeModalWindowOnStack");
    std::lock_guard<std::recursive_mutex> lock(m_modalLock);
    trace(kSource, __LINE__, OVX_LOG_STATUS, "A modal dialog is now closed.");
    const auto it = std::find(m_modalStack.begin(), m_modalStack.end(), window);
    if (it == m_modalStack.end())
        return;
    m_modalStack.erase(it);
    if (m_modalStack.empty())
    {
        g_foreignInputEnabled = true;
        enableModulePanels(true);
    }
}

size_t ovxGenericGUI::modalStackSize()
{
    std::lock_guard<std::recursive_mutex> lock(m_modalLock);
    return m_modalStack.size();
}

bool ovxGenericGUI::hasModalWindowOpen()
{
    return modalStackSize() != 0;
}

int ovxGenericGUI::enableModulePanels(bool enable)
{
    const int count = m_pSnPlugin->getModuleCount();
    // Panels without a window yet (an editor still being built) are left alone.
    if (!GetHandle())
        return count;
    for (int index = 0; index < count; ++index)
    {
        ovxModulePanelAccess* access = m_pSnPlugin->getGUI(index, this);
        wxWindow* panel = access ? access->getWindow() : nullptr;
        if (panel && panel->GetHandle())
            panel->Enable(enable);
    }
    return count;
}

bool ovxGenericGUI::isForeignInputEnabled()
{
    return g_foreignInputEnabled.load();
}

// ---- the message box ------------------------------------------------------------------------------------

ovxGenericGUI::MessageResponder ovxGenericGUI::setMessageResponder(MessageResponder responder)
{
    MessageResponder previous = std::move(messageResponder());
    messageResponder() = std::move(responder);
    return previous;
}

int ovxGenericGUI::ovxMessage(int style, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = ovxMessageV(style, format, args);
    va_end(args);
    return result;
}

int ovxGenericGUI::ovxMessageV(int style, const char* format, va_list args)
{
    ovxScopeTrace scope(kSource, __LINE__, "ovxGenericGUI::ovxMessage");
    char buffer[1024] = {};
    if (!format)
        return 10;
    const int written = std::vsnprintf(buffer, 1023, format, args);
    if (written < 0)
    {
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Exception! Format specifier was: %s", format);
        return 10;
    }
    ovxEndCutTextAtCharacter(buffer, 1023, written);
    if (!(style & (wxICON_HAND | wxICON_QUESTION | wxICON_EXCLAMATION)))
        style |= wxICON_INFORMATION;
    const wxString text = ovxTextFromBytes(buffer);
    trace(kSource, __LINE__, OVX_LOG_STATUS, "\"%s\"", buffer);

    // Never a modal loop inside an audio or MIDI callback or a host's thread: the GUI thread shows
    // the box when its events run.
    if (!wxThread::IsMain())
    {
        postMessage(style, text);
        return ::ovxMessage::defaultAnswer(style);
    }

    int result = messageResponder() ? messageResponder()(style, text) : OVX_ASK_THE_USER;
    if (result == OVX_ASK_THE_USER)
    {
        ovxMessageDialog dialog(this, style, text);
        result = dialog.ShowModal();
    }
    switch (result)
    {
    case 0:
        trace(kSource, __LINE__, OVX_LOG_ERROR, "(Return zero. Not possible)");
        break;
    case wxOK:
        trace(kSource, __LINE__, OVX_LOG_STATUS, "(User clicks OK)");
        break;
    case wxCANCEL:
        trace(kSource, __LINE__, OVX_LOG_STATUS, "(User clicks CANCEL)");
        break;
    case wxYES:
        trace(kSource, __LINE__, OVX_LOG_STATUS, "(User clicks YES)");
        break;
    case wxNO:
        trace(kSource, __LINE__, OVX_LOG_STATUS, "(User clicks NO)");
        break;
    default:
        break;
    }
    return result;
}

void ovxGenericGUI::postMessage(int style, const wxString& text)
{
    CallAfter([this, style, text]() { ovxMessage(style, "%s", static_cast<const char*>(text.utf8_str())); });
}

// ---- what the engine asks --------------------------------------------------------------------------------

ovxModulePanelAccess* ovxGenericGUI::getChainHeader()
{
    return m_pChainHeader;
}

void ovxGenericGUI::postRefreshDropDowns()
{
    // The header refills its lists on the GUI thread: its reflection request carries it.
    if (m_pChainHeader)
        m_pChainHeader->requestListRefresh();
}

void ovxGenericGUI::generateDocumentation(ovxModulePanelAccess* panel, int category)
{
    if (auto* modulePanel = dynamic_cast<ovxModulePanel*>(panel))
        modulePanel->generateDocumentation(category);
}

void ovxGenericGUI::setTweakRunner(TweakRunner runner)
{
    tweakRunner() = std::move(runner);
}

bool ovxGenericGUI::hasTweakRunner()
{
    return static_cast<bool>(tweakRunner());
}

void ovxGenericGUI::showModuleTweak(ovxModulePanelAccess* panel, const wxString& caption)
{
    auto* modulePanel = dynamic_cast<ovxModulePanel*>(panel);
    if (modulePanel && tweakRunner())
        tweakRunner()(modulePanel, caption);
}

void ovxGenericGUI::showAbout(wxWindow* parent, const wxString& picturePath, const std::vector<wxString>& lines)
{
    // Every splash registers itself as the open one, where the standalone host writes its start-up
    // progress: an about box opened during the start would show "Finding audio devices..." and the
    // device counts under the credits. The host's splash, or none, stays the one written to.
    ovxSplash* const startSplash = g_pOvxSplash;
    // About pressed again while its box shows: the new box takes the old one's place (each holds
    // its picture for its minute, and About pressed again and again piled them up behind).
    if (m_pAbout)
        m_pAbout->close();
    auto* about = new ovxSplash(parent ? parent : this, picturePath, -1, 60000);
    m_pAbout = about;
    g_pOvxSplash = startSplash;
    for (const wxString& line : lines)
        about->addText(line);
}

void ovxGenericGUI::destroyEditor()
{
    Destroy();
}

// ---- pictures --------------------------------------------------------------------------------------------

ovxBitmapPtr ovxGenericGUI::renderRack()
{
    const wxSize size = GetClientSize();
    auto rack = std::make_shared<ovxBitmap>(std::max(1, size.GetWidth()), std::max(1, size.GetHeight()));
    rack->fill(wxColour(0, 0, 0), true);
    for (ovxModulePanel* panel : rackPanels())
    {
        if (!panel->IsShown())
            continue;
        const wxPoint at = panel->GetPosition();
        const ovxBitmapPtr face = panel->renderSnapshot();
        if (face)
            rack->copyRectRows(face.get(), at.x, at.y, face->GetWidth(), face->GetHeight(), 0, 0);
    }
    return rack;
}
