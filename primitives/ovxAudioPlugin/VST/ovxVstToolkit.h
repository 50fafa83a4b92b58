#pragma once
// The GUI toolkit inside a host process. A plug-in library has no load hook here: the toolkit
// starts the first time an instance is created (never from a static constructor, never under the
// dynamic loader's lock) and stays for the life of the process, so the last instance closed
// leaves it ready for the next one, also after the host unloads and reloads the library.
//
// How it starts, once per process:
//   - the process already has a wxWidgets application (our own host loading our plug-in): it is
//     used as it is, and the host's event loop drives the windows;
//   - GTK 2 is loaded in the process: GTK 3 cannot run beside it, so only the toolkit's base starts
//     (files, texts, logging); the plug-in then has no editor and works in every other respect;
//   - no X display can be opened: the same, without an editor;
//   - otherwise our own application object MyDllApp starts on GTK 3's X11 backend, and the editor
//     pumps its events from the host's idle calls.
// The toolkit takes the thread it starts on for its own: only there its events run, its timers
// start and its windows may be touched. A host that made its first instance on a worker thread
// hands it its GUI thread with the first editor it opens there, or, before any editor opens, with
// its requests on the process's main thread.

#include <wx/app.h>

#include <functional>

class wxWindow;

// The plug-in library's application object: no windows of its own and no event loop (the host's
// loop, or the editor's idle pump, drives the windows).
class MyDllApp : public wxApp
{
public:
    bool OnInit() override;
    int OnExit() override { return 0; }
};

enum class ovxVstToolkitMode
{
    notStarted,
    hostApplication,  // the host's own wxWidgets application
    ownGui,           // MyDllApp on GTK 3
    baseOnly,         // no windows: GTK 2 in the process, or no display
    failed,
};

class ovxVstToolkit
{
public:
    // Starts the toolkit unless it runs already; any thread, serialised. False when not even the
    // toolkit's base runs (no instance can be made then).
    static bool start();
    static ovxVstToolkitMode mode();
    // True when the plug-in can show windows (an editor, a message box).
    static bool hasGui();
    // True when no event loop of ours runs in the host and pumpEvents, from the host's calls on
    // its GUI thread, runs the work posted there (our own application, or only the toolkit's base).
    static bool pumpsPostedWork();
    // True when GTK 2 was found in the process at start.
    static bool foundGtk2();
    // The reason the plug-in has no editor, for the session log; empty when it has one.
    static const char* noEditorReason();

    // GUI thread, from the host's calls there: dispatches the toolkit's pending events when our own
    // application runs and the host is not dispatching them itself at this moment, and the posted
    // calls when only the toolkit's base runs. Bounded: never waits for an event.
    static void pumpEvents();
    // Runs hook at the start of every pumpEvents, before any of the toolkit's events: the editors
    // take down the windows a host destroyed there, before the toolkit hears of it.
    static void setBeforePump(void (*hook)());

    // Whether the calling thread is the toolkit's: the one whose calls run its events, start its
    // timers and may touch its windows. At the start it is the thread that made the first instance.
    // A thread of ours that ends leaves none the toolkit's, until the host's main thread or an
    // editor's open takes it (below): the thread the system starts next, under the same name, is not.
    static bool onToolkitThread();
    // The host's GUI thread, as it opens an editor: makes the calling thread the toolkit's when our
    // own application runs and the toolkit's thread is another (a host that made its first
    // instance on a worker thread, which may have ended since), provided nothing of ours runs on
    // that thread meanwhile: no pump of the toolkit's events, no window of an editor
    // (windowsExist, asked under the pumps' lock) and no dialog's loop. False when our own
    // application stays on another thread; the host's own application is left as the host runs it.
    static bool takeToolkitThread(bool (*windowsExist)());
    // A host's request that runs the work posted to the GUI thread, made on the process's main
    // thread (a host's GUI thread): makes that thread the toolkit's, on the terms above, when no
    // editor's open has chosen the toolkit's thread and it is another (a host that made its first
    // instance on a worker thread, which may run on or have ended). The work posted before any
    // editor opens (a hosted plug-in's load or release, a box) then runs at the host's calls there
    // rather than waiting for an editor. Our own application or only the toolkit's base; any
    // thread, a few atomic reads where there is nothing to do.
    static void takeToolkitThreadAtHostRequest(bool (*windowsExist)());

    // GTK 2's presence in this process, looked up now (a GTK 2-only symbol in the global scope).
    static bool isGtk2Loaded();
    // Whether an X display can be opened now.
    static bool canOpenDisplay();
};

// X11 glue for the editor window, on the toolkit's own display connection. Window handles are X11
// window ids; 0 means none. Every request traps X errors, so a window the host destroyed early
// costs an error code and never the process.
namespace ovxVstX11
{
// The X11 window of a top-level window of ours, realised (not shown) if need be; 0 on failure.
unsigned long windowOf(wxWindow* topLevel);
// Calls destroyed(owner) when the X11 window of a top-level window of ours goes with the host's
// window it was placed in, from inside the toolkit's handling of that event, which then leaves the
// widget to the window object: the toolkit would otherwise destroy the widget itself and free it
// under the object. The owner deletes the object there, or later (exists tells it the window has
// gone); the watch ends with the widget.
void watchDestroyedWithHost(wxWindow* topLevel, void (*destroyed)(void* owner), void* owner);
// Makes child a child of parent at (x, y); false when the server refused.
bool reparent(unsigned long child, unsigned long parent, int x, int y);
// Moves child back under the screen's root window and unmaps it.
void detach(unsigned long child);
// A plain child window of parent, class and instance name "OVX GUI OFFSET", title "Window Name",
// mapped; 0 on failure.
unsigned long createOffsetWindow(unsigned long parent, int x, int y, int width, int height);
void destroyWindow(unsigned long window);
// Position inside its parent and size; false when the window does not exist.
bool geometry(unsigned long window, int* x, int* y, int* width, int* height);
// Places a window of ours inside its parent, whatever size the toolkit has settled on so far.
void moveResize(unsigned long window, int x, int y, int width, int height);
// True while the window exists on the server.
bool exists(unsigned long window);
// Runs work (which may talk to the server through the toolkit) with X errors trapped; true when
// none occurred. For taking down windows the host may have destroyed already.
bool withErrorsTrapped(const std::function<void()>& work);
// The X errors of every request from now until the matching endTrappingErrors are trapped: the
// toolkit's own requests on windows the host destroyed, while a frame of ours must outlive them.
// Pairs nest, the last begun ending first.
void beginTrappingErrors();
void endTrappingErrors();
// Sends everything queued to the server and waits until it has been handled.
void sync();
// How many X11 pixels one pixel of our windows takes: the toolkit's window scale (2 under
// GDK_SCALE=2), 1 without windows. A host's window and the editor's rectangle count X11 pixels.
int deviceScale();
}  // namespace ovxVstX11
