#include "ovxVstToolkit.h"

#include "Snd3Editor.h"
#include "ovxGenericGUI.h"

#include "ovxMessage.h"
#include "ovxModalDialogs.h"
#include "ovxPlatformPaths.h"
#include "ovxPostedWork.h"
#include "ovxPlatformThreads.h"
#include "ovxTrace.h"

#include <wx/build.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/thread.h>
#include <wx/stattext.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

namespace
{
constexpr const char* kSource = "primitives/ovxAudioPlugin/VST/ovxVstToolkit";
std::mutex g_startMutex;
std::atomic<ovxVstToolkitMode> g_mode{ovxVstToolkitMode::notStarted};
// Held by every pump of the toolkit's events (a dialog's loop inside one pumps again on the same
// thread): the toolkit's thread is not handed over while one runs.
std::recursive_mutex g_pumpLock;
std::atomic<void (*)()> g_beforePump{nullptr};
// Set once an editor's open has chosen the toolkit's thread: a host's requests no longer move it.
std::atomic<bool> g_threadChosenByEditor{false};
bool g_foundGtk2 = false;
bool g_noDisplay = false;

// The toolkit's start arguments: the plug-in library's own file name, then the end mark. They must
// outlive the toolkit, which keeps pointers to them, so they live as long as the process.
char g_argument0[1024];
char* g_argv[2] = {g_argument0, nullptr};
int g_argc = 1;

void buildArguments()
{
    const std::string file(ovxPlatformModuleFile().utf8_str());
    std::strncpy(g_argument0, file.c_str(), sizeof(g_argument0) - 1);
    g_argument0[sizeof(g_argument0) - 1] = 0;
}

// A box that informs and never waits: the answer was given already (the box's default), because a
// host's request must not block on a modal window.
class ovxPostedBox : public wxDialog
{
public:
    ovxPostedBox(const wxString& caption, const wxString& text)
        : wxDialog(nullptr, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP)
    {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(this, wxID_ANY, text), 1, wxALL | wxEXPAND, 16);
        auto* ok = new wxButton(this, wxID_OK, "OK");
        sizer->Add(ok, 0, wxALL | wxALIGN_RIGHT, 12);
        SetSizerAndFit(sizer);
        ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); });
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
    }
};

// Every box of the plug-in: answered at once with its default; shown, where windows exist, as a
// box of its own once the toolkit's events run again. The text is in the session log already.
int postBox(int flags, const char* text, const char* caption)
{
    if (ovxVstToolkit::hasGui() && wxTheApp)
    {
        const wxString shownText = wxString::FromUTF8(text ? text : "");
        const wxString shownCaption = wxString::FromUTF8(caption ? caption : "");
        wxTheApp->CallAfter([shownText, shownCaption]() { (new ovxPostedBox(shownCaption, shownText))->Show(); });
    }
    return ovxMessage::defaultAnswer(flags);
}

// The few GTK 3, GDK and GLib calls the editor needs, looked up in the process when first used:
// the toolkit library brought them in, and no GTK header is needed to build the plug-in. Only
// called while our windows run on GTK 3.
struct GtkEntries
{
    using SetBackends = void (*)(const char*);
    using GetDefaultDisplay = void* (*)();
    using GetXDisplay = Display* (*)(void*);
    using TrapPush = void (*)(void*);
    using TrapPop = int (*)(void*);
    using Realize = void (*)(void*);
    using GetWindow = void* (*)(void*);
    using GetXid = unsigned long (*)(void*);
    using GetType = unsigned long (*)();
    using IsA = int (*)(void*, unsigned long);
    using MainDepth = int (*)();
    using Iteration = int (*)(void*, int);
    using Connect = unsigned long (*)(void*, const char*, void (*)(), void*, void (*)(void*, void*), int);

    SetBackends setAllowedBackends = nullptr;
    GetDefaultDisplay displayGetDefault = nullptr;
    GetXDisplay x11DisplayGetXDisplay = nullptr;
    TrapPush errorTrapPush = nullptr;
    TrapPop errorTrapPop = nullptr;
    Realize widgetRealize = nullptr;
    GetWindow widgetGetWindow = nullptr;
    GetXid x11WindowGetXid = nullptr;
    GetType x11DisplayGetType = nullptr;
    GetType x11WindowGetType = nullptr;
    IsA typeCheckInstanceIsA = nullptr;
    MainDepth mainDepth = nullptr;
    Iteration contextIteration = nullptr;
    Connect signalConnectData = nullptr;

    bool complete() const
    {
        return setAllowedBackends && displayGetDefault && x11DisplayGetXDisplay && errorTrapPush && errorTrapPop
               && widgetRealize && widgetGetWindow && x11WindowGetXid && x11DisplayGetType && x11WindowGetType
               && typeCheckInstanceIsA && mainDepth && contextIteration && signalConnectData;
    }
};

template <typename tFUNCTION>
void lookUp(tFUNCTION& function, const char* name)
{
    function = reinterpret_cast<tFUNCTION>(::dlsym(RTLD_DEFAULT, name));
}

const GtkEntries& gtk()
{
    static const GtkEntries entries = [] {
        GtkEntries e;
        lookUp(e.setAllowedBackends, "gdk_set_allowed_backends");
        lookUp(e.displayGetDefault, "gdk_display_get_default");
        lookUp(e.x11DisplayGetXDisplay, "gdk_x11_display_get_xdisplay");
        lookUp(e.errorTrapPush, "gdk_x11_display_error_trap_push");
        lookUp(e.errorTrapPop, "gdk_x11_display_error_trap_pop");
        lookUp(e.widgetRealize, "gtk_widget_realize");
        lookUp(e.widgetGetWindow, "gtk_widget_get_window");
        lookUp(e.x11WindowGetXid, "gdk_x11_window_get_xid");
        lookUp(e.x11DisplayGetType, "gdk_x11_display_get_type");
        lookUp(e.x11WindowGetType, "gdk_x11_window_get_type");
        lookUp(e.typeCheckInstanceIsA, "g_type_check_instance_is_a");
        lookUp(e.mainDepth, "g_main_depth");
        lookUp(e.contextIteration, "g_main_context_iteration");
        lookUp(e.signalConnectData, "g_signal_connect_data");
        return e;
    }();
    return entries;
}

// The toolkit's X display while our windows run on GTK 3's X11 backend; null otherwise.
void* gdkX11Display()
{
    if (!ovxVstToolkit::hasGui() || !gtk().complete())
        return nullptr;
    void* display = gtk().displayGetDefault();
    if (!display || !gtk().typeCheckInstanceIsA(display, gtk().x11DisplayGetType()))
        return nullptr;
    return display;
}

Display* toolkitDisplay()
{
    void* display = gdkX11Display();
    return display ? gtk().x11DisplayGetXDisplay(display) : nullptr;
}

// Traps the X errors of one request on the toolkit's display; true when there was none.
template <typename tREQUEST>
bool trapped(tREQUEST&& request)
{
    void* display = gdkX11Display();
    if (!display)
        return false;
    Display* x = gtk().x11DisplayGetXDisplay(display);
    gtk().errorTrapPush(display);
    request(x);
    XSync(x, False);
    return gtk().errorTrapPop(display) == 0;
}

// The toolkit's record of its own thread, where it keeps it: the thread its start ran on, against
// which it checks whether a caller may start a timer, flush the log of other threads' messages or
// run its events. An explicit instantiation may name the private member; nothing else of the
// toolkit's is touched.
wxThreadIdType* toolkitThreadSlot();
template <wxThreadIdType* tSLOT>
struct ToolkitThreadSlot
{
    friend wxThreadIdType* toolkitThreadSlot() { return tSLOT; }
};
template struct ToolkitThreadSlot<&wxThread::ms_idMainThread>;

// The system names a thread by its descriptor, which the next thread it starts gets once one has
// ended: a host's worker that held the toolkit and ended would leave the toolkit to whichever
// thread the host starts next (another worker, its audio thread). The toolkit's record is taken
// off a thread of ours as it ends, before its name can go to another; the record then names
// g_noThread's address, which no thread's descriptor has, so that no thread is the toolkit's until
// the host's main thread or an editor's open takes it, as where the thread runs on without calling.
char g_noThread;
wxThreadIdType noThread()
{
    return reinterpret_cast<wxThreadIdType>(&g_noThread);
}
// The toolkit's thread that ended last, for the session log.
std::atomic<wxThreadIdType> g_endedToolkitThread{0};

struct ToolkitThreadMark
{
    bool marked = false;
    ~ToolkitThreadMark()
    {
        // The process's main thread ends with the process: the toolkit's own clean-up still runs
        // there.
        if (!marked || ovxGetCurrentThreadId() == static_cast<uint32_t>(::getpid()))
            return;
        // Only while the record is still this thread's: it may have gone to another meanwhile.
        wxThreadIdType self = wxThread::GetCurrentId();
        if (__atomic_compare_exchange_n(toolkitThreadSlot(), &self, noThread(), false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST))
            g_endedToolkitThread = self;
    }
};
thread_local ToolkitThreadMark t_toolkitThreadMark;

// On the thread that has just become the toolkit's: its end takes the record off it.
void markToolkitThread()
{
    t_toolkitThreadMark.marked = true;
}

bool startOwnGui()
{
    if (!wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "SonderixVst") || !gtk().complete())
        return false;
    // The host's window is an X11 window: our windows must be X11 windows too.
    gtk().setAllowedBackends("x11");
    wxApp::SetInstance(new MyDllApp);
    if (!wxEntryStart(g_argc, g_argv))
    {
        wxEntryCleanup();
        return false;
    }
    if (!wxTheApp || !wxTheApp->CallOnInit())
    {
        wxEntryCleanup();
        return false;
    }
    return true;
}

bool startBase()
{
    return wxInitialize(g_argc, g_argv);
}
}  // namespace

// ---- the application object ----------------------------------------------------------------------

bool MyDllApp::OnInit()
{
    // No event loop of ours: closing a window never ends anything.
    SetExitOnFrameDelete(false);
    // Toolkit errors go to the session log or nowhere, never into a box the host would wait on.
    // Under the trace lock, as every change of the target: a trace on another thread writes to
    // the target it found under it.
    ovxCriticalSectionLocker traceLock(ovxTraceLock());
    delete wxLog::SetActiveTarget(new wxLogStderr);
    return true;
}

// ---- start -------------------------------------------------------------------------------------------

bool ovxVstToolkit::start()
{
    std::lock_guard<std::mutex> lock(g_startMutex);
    const ovxVstToolkitMode current = g_mode.load();
    if (current != ovxVstToolkitMode::notStarted)
        return current != ovxVstToolkitMode::failed;

    buildArguments();
    ovxVstToolkitMode mode = ovxVstToolkitMode::failed;
    if (wxAppConsole* app = wxAppConsole::GetInstance())
    {
        mode = app->IsGUI() ? ovxVstToolkitMode::hostApplication : ovxVstToolkitMode::baseOnly;
        g_noDisplay = !app->IsGUI();
    }
    else
    {
        g_foundGtk2 = isGtk2Loaded();
        g_noDisplay = !g_foundGtk2 && !canOpenDisplay();
        if (!g_foundGtk2 && !g_noDisplay && startOwnGui())
            mode = ovxVstToolkitMode::ownGui;
        else if (startBase())
            mode = ovxVstToolkitMode::baseOnly;
        // Our own toolkit has taken this thread for its own.
        if (mode != ovxVstToolkitMode::failed)
            markToolkitThread();
    }
    if (mode != ovxVstToolkitMode::failed)
        ovxMessage::setResponder(postBox);
    // The toolkit's default log target is made now, on the thread that started the toolkit and
    // before any engine exists: made on demand later, it could take the place of the session log
    // that an engine on another host thread had just put there, and the log stayed empty.
    if (mode == ovxVstToolkitMode::baseOnly)
        wxLog::GetActiveTarget();
    g_mode = mode;
    // From now on the work posted to the GUI thread is run at the host's calls there, also where
    // no event loop of ours runs: nothing need be done in place (under a lock) for want of a loop.
    ovxSetPostedWorkPumped(pumpsPostedWork());
    // The editor layer lives inside the plug-in (its symbols are private): registered here, once the
    // toolkit runs with windows.
    if (hasGui())
    {
        snd3RegisterEditor(snd3EditorHost());
        // The editor's notices (a skin file that did not load, ...) appear as boxes of their own
        // without stopping the host's thread in a modal loop; its questions, which follow a user's
        // own click, are asked in its skinned dialog.
        ovxGenericGUI::setMessageResponder([](int style, const wxString& text) {
            if (style & (wxYES | wxNO | wxCANCEL))
                return ovxGenericGUI::OVX_ASK_THE_USER;
            wxTheApp->CallAfter([text]() { (new ovxPostedBox(wxString(), text))->Show(); });
            return static_cast<int>(wxOK);
        });
    }
    return mode != ovxVstToolkitMode::failed;
}

ovxVstToolkitMode ovxVstToolkit::mode()
{
    return g_mode.load();
}

bool ovxVstToolkit::pumpsPostedWork()
{
    const ovxVstToolkitMode m = g_mode.load();
    return m == ovxVstToolkitMode::ownGui || m == ovxVstToolkitMode::baseOnly;
}

bool ovxVstToolkit::hasGui()
{
    const ovxVstToolkitMode m = g_mode.load();
    return m == ovxVstToolkitMode::ownGui || m == ovxVstToolkitMode::hostApplication;
}

bool ovxVstToolkit::foundGtk2()
{
    return g_foundGtk2;
}

const char* ovxVstToolkit::noEditorReason()
{
    if (hasGui())
        return "";
    if (g_foundGtk2)
        return "The host process runs GTK 2, beside which the editor's GTK 3 cannot run: this plug-in "
               "shows no editor in this host and works in every other respect";
    if (g_noDisplay)
        return "No X display: this plug-in shows no editor in this process and works in every other respect";
    return "The toolkit did not start its windows: this plug-in shows no editor in this process";
}

bool ovxVstToolkit::isGtk2Loaded()
{
    // A symbol that only GTK 2 has; GTK 3 itself refuses to start when it finds it.
    return ::dlsym(RTLD_DEFAULT, "gtk_progress_get_type") != nullptr;
}

bool ovxVstToolkit::canOpenDisplay()
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !name[0])
        return false;
    // A server busy with many clients at once may turn a connection away for a moment.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        if (Display* display = XOpenDisplay(nullptr))
        {
            XCloseDisplay(display);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 << attempt));
    }
    return false;
}

void ovxVstToolkit::setBeforePump(void (*hook)())
{
    g_beforePump.store(hook);
}

bool ovxVstToolkit::onToolkitThread()
{
    return wxThread::IsMain();
}

namespace
{
// Under the pumps' lock, which keeps any pump of the toolkit's events out: makes the calling thread
// the toolkit's while no window of an editor (windowsExist) and no dialog's loop lives on the one it
// is now. who: what the host does there, for the session log.
bool handToolkitThreadOver(bool (*windowsExist)(), const char* who)
{
    if ((windowsExist && windowsExist()) || ovxModalDialogs::openCount() > 0)
        return false;
    const wxThreadIdType previous = wxThread::GetMainId();
    __atomic_store_n(toolkitThreadSlot(), wxThread::GetCurrentId(), __ATOMIC_SEQ_CST);
    markToolkitThread();
    const bool ended = previous == noThread();
    trace(kSource, __LINE__, OVX_LOG_STATUS, "%s on thread %lu: the toolkit's thread, %lu until %s, is this one from now on",
          who, static_cast<unsigned long>(wxThread::GetCurrentId()),
          static_cast<unsigned long>(ended ? g_endedToolkitThread.load() : previous), ended ? "it ended" : "now");
    return true;
}
}  // namespace

bool ovxVstToolkit::takeToolkitThread(bool (*windowsExist)())
{
    // The host's own toolkit application keeps the thread the host runs it on.
    if (g_mode.load() != ovxVstToolkitMode::ownGui)
        return true;
    // On the toolkit's thread the lock is held only by this thread's own pumps or, for a moment, by
    // another thread's attempt to take the toolkit's thread over, which is waited for; elsewhere a
    // pump running on the toolkit's thread refuses the open.
    std::unique_lock<std::recursive_mutex> pumps(g_pumpLock, std::defer_lock);
    if (wxThread::IsMain())
        pumps.lock();
    else if (!pumps.try_lock())
        return false;
    if (!wxThread::IsMain() && !handToolkitThreadOver(windowsExist, "The host opens the editor"))
        return false;
    // Under the lock: a host's request on its main thread no longer takes the thread from now on.
    g_threadChosenByEditor = true;
    return true;
}

void ovxVstToolkit::takeToolkitThreadAtHostRequest(bool (*windowsExist)())
{
    const ovxVstToolkitMode mode = g_mode.load();
    if ((mode != ovxVstToolkitMode::ownGui && mode != ovxVstToolkitMode::baseOnly) || wxThread::IsMain()
        || g_threadChosenByEditor.load())
        return;
    // The process's main thread: the one whose kernel id is the process's.
    if (ovxGetCurrentThreadId() != static_cast<uint32_t>(::getpid()))
        return;
    std::unique_lock<std::recursive_mutex> pumps(g_pumpLock, std::try_to_lock);
    if (!pumps.owns_lock() || wxThread::IsMain() || g_threadChosenByEditor.load())
        return;
    handToolkitThreadOver(windowsExist, "The host calls on its main thread before any editor opened");
}

void ovxVstToolkit::pumpEvents()
{
    // The toolkit's events are its own thread's: a host's idle call from another thread (its audio
    // thread, say) runs none of them.
    if (!wxThread::IsMain())
        return;
    std::lock_guard<std::recursive_mutex> pumping(g_pumpLock);
    // The toolkit's thread may have been handed to another while this one waited for the lock.
    if (!wxThread::IsMain())
        return;
    if (void (*hook)() = g_beforePump.load())
        hook();
    // Without windows there are only posted calls to run.
    if (g_mode.load() == ovxVstToolkitMode::baseOnly)
    {
        if (wxAppConsole* app = wxAppConsole::GetInstance())
            app->ProcessPendingEvents();
        return;
    }
    if (g_mode.load() != ovxVstToolkitMode::ownGui || !wxTheApp)
        return;
    // Inside the host's own dispatch of the main context, the host runs the events itself.
    if (!gtk().complete() || gtk().mainDepth() > 0)
        return;
    for (int i = 0; i < 256 && gtk().contextIteration(nullptr, 0); ++i)
    {
    }
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}

// ---- X11 glue ----------------------------------------------------------------------------------------

namespace ovxVstX11
{
unsigned long windowOf(wxWindow* topLevel)
{
    if (!topLevel || !toolkitDisplay())
        return 0;
    void* widget = topLevel->GetHandle();
    if (!widget)
        return 0;
    gtk().widgetRealize(widget);
    void* window = gtk().widgetGetWindow(widget);
    if (!window || !gtk().typeCheckInstanceIsA(window, gtk().x11WindowGetType()))
        return 0;
    return gtk().x11WindowGetXid(window);
}

namespace
{
struct DestroyWatch
{
    void (*destroyed)(void* owner);
    void* owner;
};

// A top-level window's "destroy-event": its owner is told, and the event counts as handled, so that
// the toolkit does not destroy the widget itself. The watch may be gone once the owner returns.
int onDestroyEvent(void*, void*, void* data)
{
    const DestroyWatch watch = *static_cast<const DestroyWatch*>(data);
    watch.destroyed(watch.owner);
    return 1;
}

void freeDestroyWatch(void* data, void*)
{
    delete static_cast<DestroyWatch*>(data);
}
}  // namespace

void watchDestroyedWithHost(wxWindow* topLevel, void (*destroyed)(void* owner), void* owner)
{
    void* widget = topLevel ? topLevel->GetHandle() : nullptr;
    if (!widget || !destroyed || !gtk().complete())
        return;
    gtk().signalConnectData(widget, "destroy-event", reinterpret_cast<void (*)()>(&onDestroyEvent),
                            new DestroyWatch{destroyed, owner}, &freeDestroyWatch, 0);
}

bool reparent(unsigned long child, unsigned long parent, int x, int y)
{
    if (!child || !parent)
        return false;
    return trapped([&](Display* display) { XReparentWindow(display, child, parent, x, y); });
}

void detach(unsigned long child)
{
    if (!child)
        return;
    trapped([&](Display* display) {
        XUnmapWindow(display, child);
        XReparentWindow(display, child, DefaultRootWindow(display), 0, 0);
    });
}

unsigned long createOffsetWindow(unsigned long parent, int x, int y, int width, int height)
{
    if (!parent || width <= 0 || height <= 0)
        return 0;
    Window created = 0;
    const bool ok = trapped([&](Display* display) {
        created = XCreateSimpleWindow(display, parent, x, y, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, 0, 0);
        XClassHint hint;
        char name[] = "OVX GUI OFFSET";
        hint.res_name = name;
        hint.res_class = name;
        XSetClassHint(display, created, &hint);
        XStoreName(display, created, "Window Name");
        XMapWindow(display, created);
    });
    if (!ok && created)
    {
        destroyWindow(created);
        return 0;
    }
    return ok ? created : 0;
}

void destroyWindow(unsigned long window)
{
    if (window)
        trapped([&](Display* display) { XDestroyWindow(display, window); });
}

bool geometry(unsigned long window, int* x, int* y, int* width, int* height)
{
    if (!window)
        return false;
    Window root = 0;
    int gx = 0, gy = 0;
    unsigned gw = 0, gh = 0, border = 0, depth = 0;
    Status status = 0;
    const bool ok = trapped([&](Display* display) {
        status = XGetGeometry(display, window, &root, &gx, &gy, &gw, &gh, &border, &depth);
    });
    if (!ok || status == 0)
        return false;
    if (x)
        *x = gx;
    if (y)
        *y = gy;
    if (width)
        *width = static_cast<int>(gw);
    if (height)
        *height = static_cast<int>(gh);
    return true;
}

void moveResize(unsigned long window, int x, int y, int width, int height)
{
    if (window && width > 0 && height > 0)
        trapped([&](Display* display) {
            XMoveResizeWindow(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
        });
}

bool exists(unsigned long window)
{
    return geometry(window, nullptr, nullptr, nullptr, nullptr);
}

bool withErrorsTrapped(const std::function<void()>& work)
{
    return trapped([&](Display*) { work(); });
}

void beginTrappingErrors()
{
    if (void* display = gdkX11Display())
        gtk().errorTrapPush(display);
}

void endTrappingErrors()
{
    if (void* display = gdkX11Display())
        gtk().errorTrapPop(display);
}

int deviceScale()
{
    if (!ovxVstToolkit::hasGui())
        return 1;
    return std::max(1, static_cast<int>(std::lround(wxDisplay(0u).GetScaleFactor())));
}

void sync()
{
    if (Display* display = toolkitDisplay())
        XSync(display, False);
}
}  // namespace ovxVstX11
