#include "wxVstEditor.h"

#include "Sn_miscNativeAccess.h"
#include "ovxEditorAccess.h"
#include "ovxModalDialogs.h"
#include "ovxTrace.h"
#include "ovxVSTWrapper.h"
#include "ovxVstToolkit.h"

#include <wx/frame.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace
{
constexpr const char* kSource = "primitives/ovxAudioPlugin/VST/wxVstEditor";
// A host's rectangle holds 16-bit coordinates.
constexpr int kMaxEdge = 32767;

ovxEditorSize clampedSize(ovxEditorSize size)
{
    size.width = std::clamp(size.width, 1, kMaxEdge);
    size.height = std::clamp(size.height, 1, kMaxEdge);
    return size;
}

// The editor's size in the host's X11 pixels: the engine counts the pixels of our windows, of
// which each takes scale x scale of the host's under a scaled toolkit (GDK_SCALE=2).
ovxEditorSize hostSize(ovxEditorSize size, int scale)
{
    size = clampedSize(size);
    size.width = std::min(size.width * scale, kMaxEdge);
    size.height = std::min(size.height * scale, kMaxEdge);
    return size;
}

// Every editor of the process: one instance's pump runs the toolkit's events of all their windows.
std::mutex g_editorsLock;
std::vector<wxVstEditor*> g_editors;
}  // namespace

wxVstEditor::wxVstEditor(ovxVSTWrapper* wrapper, Sn_miscNativeAccess* engine)
    : AEffEditor(wrapper), m_pEngine(engine), m_pWrapper(wrapper)
{
    wrapper->setEditor(this);
    {
        std::lock_guard<std::mutex> lock(g_editorsLock);
        g_editors.push_back(this);
    }
    ovxVstToolkit::setBeforePump(&wxVstEditor::dropDestroyedWindows);
}

wxVstEditor::~wxVstEditor()
{
    m_alive->store(false);
    leaveEditorList();
}

void wxVstEditor::leaveEditorList()
{
    std::lock_guard<std::mutex> lock(g_editorsLock);
    g_editors.erase(std::remove(g_editors.begin(), g_editors.end(), this), g_editors.end());
}

wxWindow* wxVstEditor::getWindow() const
{
    return m_pWindow;
}

bool wxVstEditor::getRect(ERect** rect)
{
    if (!rect)
        return false;
    // Asking the engine fixes the rack's height anew, which the open editor's window keeps.
    const ovxEditorSize size = m_pWindow ? ovxEditorSize{m_openWidth, m_openHeight}
                                         : hostSize(m_pEngine->getEditorSize(), ovxVstX11::deviceScale());
    m_rect.top = 0;
    m_rect.left = 0;
    m_rect.bottom = static_cast<VstInt16>(size.height);
    m_rect.right = static_cast<VstInt16>(size.width);
    *rect = &m_rect;
    return true;
}

bool wxVstEditor::open(void* ptr)
{
    ovxScopeTrace scope(kSource, __LINE__, "wxVstEditor::open");
    // On X11 the host passes its window's id in the pointer.
    const unsigned long hostWindow = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(ptr));
    if (!hostWindow || !ovxVstToolkit::hasGui())
        return false;
    // The thread that opens an editor is the host's GUI thread, whose calls run the toolkit's
    // events from now on: a host that made its first instance on a worker thread left the toolkit
    // on that one, and it is handed over here while no window of ours lives there.
    if (!ovxVstToolkit::takeToolkitThread(&wxVstEditor::anyWindows))
    {
        trace(kSource, __LINE__, OVX_LOG_ERROR,
              "The host opens the editor on another thread than the one its other editors' windows live on: "
              "no editor on this one");
        return false;
    }
    if (m_pWindow)
        close();  // a host that opens twice without closing gets one editor
    ++m_session;

    systemWindow = ptr;
    // The dialogs opened over the editor are watched from now on (see close).
    ovxModalDialogs::install();
    m_pEngine->doSkipProcessing(false, false);

    char vendor[70] = {};
    char product[70] = {};
    m_pWrapper->getHostVendorString(vendor);
    m_pWrapper->getHostProductString(product);
    trace(kSource, __LINE__, OVX_LOG_STATUS, "VST host Vendor: \"%s\"", vendor);
    trace(kSource, __LINE__, OVX_LOG_STATUS, "VST host Product: \"%s\"", product);
    trace(kSource, __LINE__, OVX_LOG_STATUS, "VST host Product version: %d", m_pWrapper->getHostVendorVersion());
    trace(kSource, __LINE__, OVX_LOG_STATUS, "VST host version, %d", m_pWrapper->getMasterVersion());

    const int offsetX = m_pWrapper->getGuiOffsetX();
    const int offsetY = m_pWrapper->getGuiOffsetY();
    trace(kSource, __LINE__, OVX_LOG_STATUS, "GUI offset (%d, %d)", offsetX, offsetY);
    const ovxEditorSize size = clampedSize(m_pEngine->getEditorSize());
    // What the host gave room for: the same rectangle getRect reports.
    const ovxEditorSize inHost = hostSize(size, ovxVstX11::deviceScale());
    unsigned long parent = hostWindow;
    if (offsetX != 0 || offsetY != 0)
    {
        trace(kSource, __LINE__, OVX_LOG_STATUS, "GUI offset is not zero. Adjusting...");
        m_offsetWindow = ovxVstX11::createOffsetWindow(hostWindow, offsetX, offsetY, inHost.width, inHost.height);
        if (m_offsetWindow)
            parent = m_offsetWindow;
    }

    wxFrame* frame = m_pKeptWindow;
    m_pKeptWindow = nullptr;
    if (!frame)
    {
        frame = new wxFrame(nullptr, wxID_ANY, m_pEngine->getWindowTitle(), wxPoint(0, 0),
                            wxSize(size.width, size.height), wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxCLIP_CHILDREN);
        ovxVstX11::watchDestroyedWithHost(
            frame, [](void* editor) { static_cast<wxVstEditor*>(editor)->windowDestroyedWithHost(); }, this);
    }
    frame->SetClientSize(size.width, size.height);
    const unsigned long own = ovxVstX11::windowOf(frame);
    if (!ovxVstX11::reparent(own, parent, 0, 0))
        trace(kSource, __LINE__, OVX_LOG_ERROR, "The editor window could not be placed in the host's window");
    int px = 0, py = 0, pw = 0, ph = 0;
    ovxVstX11::geometry(parent, &px, &py, &pw, &ph);
    trace(kSource, __LINE__, OVX_LOG_STATUS, "GetSize of parent window %dx%d", pw, ph);
    trace(kSource, __LINE__, OVX_LOG_STATUS, "GetPosition of parent window %dx%d", px, py);

    if (!m_pEngine->createGUI(frame) && frame->GetChildren().empty())
    {
        // No editor to show: the host offers its own controls rather than an empty window.
        trace(kSource, __LINE__, OVX_LOG_ERROR, "The engine made no editor");
        ovxVstX11::detach(own);
        delete frame;
        ovxVstX11::destroyWindow(m_offsetWindow);
        m_offsetWindow = 0;
        systemWindow = nullptr;
        m_pEngine->dontSkipProcessing();
        return false;
    }
    // Our own application has no other window to call its top window; the host's keeps its own.
    if (ovxVstToolkit::mode() == ovxVstToolkitMode::ownGui)
        wxTheApp->SetTopWindow(frame);
    frame->Show();
    // The toolkit settles a top-level window's size on its own schedule; the host sees the
    // editor's size at once.
    ovxVstX11::moveResize(own, 0, 0, inHost.width, inHost.height);
    m_pWindow = frame;
    m_ownWindow = own;
    m_openWidth = inHost.width;
    m_openHeight = inHost.height;

    m_pEngine->dontSkipProcessing();
    return true;
}

void wxVstEditor::close()
{
    ovxScopeTrace scope(kSource, __LINE__, "wxVstEditor::close");
    // The windows are the toolkit's thread's: they never go on another.
    if (!ovxVstToolkit::onToolkitThread() && hasWindows())
    {
        trace(kSource, __LINE__, OVX_LOG_STATUS,
              "The host closes the editor on another thread than the toolkit's: its windows go on the toolkit's thread");
        wxTheApp->CallAfter([this, alive = m_alive, session = m_session] {
            if (alive->load() && session == m_session)
                close();
        });
        return;
    }
    // Any dialog whose modal loop runs (one of the editor's own, or a box or folder dialog a panel
    // opened) may be a child of the editor's windows: they stay until its loop has returned.
    const bool dialogRunning = dialogOpen();
    if (dialogRunning)
        trace(kSource, __LINE__, OVX_LOG_WARNING, "A dialog window is still opened.");

    if (m_pWindow && !ovxVstX11::exists(m_ownWindow))
    {
        // The host destroyed its window, and ours with it, before closing the editor. A dialog's
        // loop running over the frame has it wait for the loop.
        if (dialogRunning)
        {
            outliveDestroyedWindows();
            m_pDeadWindow = m_pWindow;
        }
        else
            dropDestroyedWindow();
    }
    else if (m_pWindow)
    {
        // Out of the host's window first, so that nothing done to ours touches the host's, and the
        // host may destroy its window whenever it likes.
        m_pWindow->Hide();
        ovxVstX11::detach(m_ownWindow);
        if (dialogRunning)
            m_pKeptWindow = m_pWindow;
        else
            delete m_pWindow;  // at once, with the engine's editor inside
    }
    // Ours, not the host's: a host that keeps its window across editor sessions must not collect
    // one stale child window per session.
    ovxVstX11::destroyWindow(m_offsetWindow);
    m_pWindow = nullptr;
    m_ownWindow = 0;
    m_offsetWindow = 0;
    systemWindow = nullptr;
}

void wxVstEditor::idle()
{
    ovxVstToolkit::pumpEvents();
}

void wxVstEditor::dropDestroyedWindows()
{
    // A host window destroyed behind our back took ours along: the frame goes before the toolkit
    // hears of it, or it would take down its side of the window on its own.
    std::lock_guard<std::mutex> lock(g_editorsLock);
    for (wxVstEditor* editor : g_editors)
    {
        const bool destroyed = editor->m_pWindow && !ovxVstX11::exists(editor->m_ownWindow);
        if (editor->dialogOpen())
        {
            if (destroyed)
                editor->outliveDestroyedWindows();
            continue;
        }
        if (destroyed)
            editor->dropDestroyedWindow();
        editor->dropDeadWindow();
    }
}

bool wxVstEditor::anyWindows()
{
    std::lock_guard<std::mutex> lock(g_editorsLock);
    return std::any_of(g_editors.begin(), g_editors.end(), [](const wxVstEditor* editor) { return editor->hasWindows(); });
}

void wxVstEditor::windowDestroyedWithHost()
{
    // The toolkit hears of it first where the host's own loop runs its events: the frame goes at
    // once, before anything more of the toolkit's touches the dead windows. A kept frame lies
    // outside the host's windows; a frame with a dialog's loop running over it goes once the loop
    // has returned (at a later pump or at close).
    if (!m_pWindow)
        return;
    if (dialogOpen())
        outliveDestroyedWindows();
    else
        dropDestroyedWindow();
}

void wxVstEditor::outliveDestroyedWindows()
{
    if (m_bTrappingErrors)
        return;
    m_bTrappingErrors = true;
    ovxVstX11::beginTrappingErrors();
}

bool wxVstEditor::dialogOpen() const
{
    ovxEditorAccess* gui = m_pEngine->getEditor();
    return (gui && gui->hasModalWindowOpen()) || ovxModalDialogs::openCount() > 0;
}

bool wxVstEditor::dialogRunsOverItsWindows() const
{
    for (const wxWindow* frame : {m_pWindow, m_pKeptWindow, m_pDeadWindow})
        if (frame && ovxModalDialogs::openCountWithin(frame) > 0)
            return true;
    return false;
}

void wxVstEditor::endDialogsOverItsWindows()
{
    for (const wxWindow* frame : {m_pWindow, m_pKeptWindow, m_pDeadWindow})
        if (frame)
            ovxModalDialogs::endWithin(frame);
}

void wxVstEditor::dropDestroyedWindow()
{
    trace(kSource, __LINE__, OVX_LOG_WARNING, "The host destroyed the editor's window before closing the editor");
    wxFrame* window = m_pWindow;
    m_pWindow = nullptr;
    m_ownWindow = 0;
    m_offsetWindow = 0;
    // The toolkit's requests on the vanished windows fail: expected, and trapped.
    ovxVstX11::withErrorsTrapped([window]() { delete window; });
    stopTrappingErrors();
}

void wxVstEditor::stopTrappingErrors()
{
    if (!m_bTrappingErrors)
        return;
    m_bTrappingErrors = false;
    ovxVstX11::endTrappingErrors();
}

void wxVstEditor::dropDeadWindow()
{
    // An editor with nothing to drop is left untouched: the pump walks the editors of instances
    // that a host may be closing on a thread of its own meanwhile, which read these fields.
    if (wxFrame* window = m_pDeadWindow)
    {
        m_pDeadWindow = nullptr;
        ovxVstX11::withErrorsTrapped([window]() { delete window; });
    }
    stopTrappingErrors();
}

void wxVstEditor::release()
{
    // Another instance's pump walks every listed editor and asks its engine about dialogs: this one
    // leaves the list first (after any walk under way), since its engine goes next, possibly
    // while another instance's editor is pumped on the GUI thread (a host closing instances on a
    // thread of its own).
    leaveEditorList();
    if (m_pWindow)
        close();
    dropDeadWindow();
    delete m_pKeptWindow;
    m_pKeptWindow = nullptr;
}
