// The toolkit's thread in a host whose threads share the work: the first instance of the process
// made on a worker thread (a host that scans or loads plug-ins on one), editors opened on the
// host's GUI thread, instances closed on threads of the host's own with their editors up. Each case
// runs in a fresh child process (the test itself never loads the plug-in), since the toolkit starts
// once per process, with the first instance.

#include "ovxOwnDisplay.h"
#include "ovxVstTestHost.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace ovxvst;

namespace
{
// A display of the binary's own: the pointer's clicks and the painted pixels are nobody else's.
ovxOwnDisplay g_display(1280, 1024);

// The colour of the host's window wherever nothing of the editor covers it.
constexpr unsigned long kHostBackground = 0xff00ff;
// The INPUT knob of the editor's top panel, in the editor's pixels.
constexpr int kInputKnobX = 52;
constexpr int kInputKnobY = 79;

// The XTest extension of the display, which moves the pointer and presses its buttons as a user
// does (the library comes with xdotool, which the setup installs).
struct FakeInput
{
    FakeInput()
    {
        library = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library)
        {
            button = reinterpret_cast<Button>(::dlsym(library, "XTestFakeButtonEvent"));
            motion = reinterpret_cast<Motion>(::dlsym(library, "XTestFakeMotionEvent"));
        }
    }
    bool ok() const { return button && motion; }
    using Button = int (*)(Display*, unsigned, int, unsigned long);
    using Motion = int (*)(Display*, int, int, int, unsigned long);
    void* library = nullptr;
    Button button = nullptr;
    Motion motion = nullptr;
};

// What a child reports of an editor it opened.
struct EditorSeen
{
    int opened = 0;
    int painted = 0;  // points of the host's window the editor covers
    int points = 0;   // points looked at
    float outputBefore = 0.0f;
    float outputAfter = 0.0f;  // after the INPUT knob was dragged up
};

// Runs work in a fresh child and hands back what it wrote, and its exit status (a signal's number
// past 128 when it died of one).
template <typename tRESULT>
int inChild(const std::function<tRESULT()>& work, tRESULT& result)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return -1;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(pipeEnds[0]);
        const tRESULT made = work();
        const ssize_t written = ::write(pipeEnds[1], &made, sizeof(made));
        ::_exit(written == static_cast<ssize_t>(sizeof(made)) ? 0 : 4);
    }
    ::close(pipeEnds[1]);
    tRESULT read{};
    const ssize_t got = ::read(pipeEnds[0], &read, sizeof(read));
    ::close(pipeEnds[0]);
    if (got == static_cast<ssize_t>(sizeof(read)))
        result = read;
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void idle(Instance& plugin, int calls)
{
    for (int i = 0; i < calls; ++i)
    {
        plugin.dispatch(effEditIdle);
        ::usleep(20000);
    }
}

// The output of a block of 0.5 on both inputs, once it has settled.
float settledOutput(Instance& plugin)
{
    Block block(256);
    for (int i = 0; i < 400; ++i)
        block.run(plugin.effect, 0.5f);
    return block.out[0].back();
}

// On the calling thread: an instance made and started, its editor opened in a host window as large
// as its rectangle, the host's idle calls until it has drawn; the points of the window it covers
// counted; the INPUT knob dragged up by the pointer and the output measured before and after.
EditorSeen openAndUse(const PluginLibrary& library)
{
    EditorSeen seen;
    Instance plugin(library);
    if (!plugin.effect)
        return seen;
    plugin.start();
    ERect* rect = nullptr;
    plugin.dispatch(effEditGetRect, 0, 0, &rect);
    if (!rect)
        return seen;
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    Display* display = XOpenDisplay(nullptr);
    FakeInput input;
    if (!display || !input.ok())
        return seen;
    const Window host =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, 0, kHostBackground);
    XMapWindow(display, host);
    XSync(display, False);
    seen.opened = static_cast<int>(plugin.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(host)));
    idle(plugin, 40);
    XSync(display, False);
    if (XImage* image = XGetImage(display, host, 0, 0, width, height, AllPlanes, ZPixmap))
    {
        for (int y = 0; y < height; y += 4)
            for (int x = 0; x < width; x += 4)
            {
                ++seen.points;
                seen.painted += (XGetPixel(image, x, y) & 0xffffff) != kHostBackground;
            }
        XDestroyImage(image);
    }

    // The host's window stands at the screen's origin (no window manager): the knob is there too.
    seen.outputBefore = settledOutput(plugin);
    input.motion(display, -1, kInputKnobX, kInputKnobY, 0);
    XFlush(display);
    idle(plugin, 4);
    input.button(display, 1, True, 0);
    XFlush(display);
    idle(plugin, 4);
    for (int step = 1; step <= 10; ++step)
    {
        input.motion(display, -1, kInputKnobX, kInputKnobY - 5 * step, 0);
        XFlush(display);
        idle(plugin, 1);
    }
    input.button(display, 1, False, 0);
    XFlush(display);
    idle(plugin, 10);
    seen.outputAfter = settledOutput(plugin);

    plugin.dispatch(effEditClose);
    XDestroyWindow(display, host);
    XCloseDisplay(display);
    return seen;
}

struct VstToolkitThread : ::testing::Test
{
    void SetUp() override
    {
        OVX_NEED(haveDisplay(), "display", "no X display");
        ASSERT_TRUE(g_display.started()) << "Xvfb could not start a display of its own";
    }
    Installation installation;
};
}  // namespace

// A host that made its process's first instance on a worker thread (a scan, a project loaded in
// parallel) and opened an editor later on its GUI thread had a blank editor: the toolkit had taken
// the worker for its own thread at its start, so the GUI thread's idle calls ran none of its events
// (0 of the points painted) and its timers refused to start; a drag of a knob did nothing. The
// editor now paints its whole panel and follows the pointer, whether the worker's instance was
// closed there or lives on, and whether the worker thread still runs; a first instance made on the
// GUI thread itself, as before.
TEST_F(VstToolkitThread, AnEditorOpenedOnTheGuiThreadAfterAFirstInstanceOnAWorkerPaintsAndTakesTheClick)
{
    const struct
    {
        const char* name;
        bool onWorker;
        bool closedOnWorker;
        bool workerRunsOn;
    } cases[] = {
        {"first instance on the GUI thread", false, false, false},
        {"first instance made and closed on a worker that ended", true, true, false},
        {"first instance made on a worker that ended, kept open", true, false, false},
        {"first instance made on a worker that runs on", true, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EditorSeen seen;
        const int status = inChild<EditorSeen>(
            [&c] {
                PluginLibrary library;
                std::unique_ptr<Instance> first;
                std::unique_ptr<HostWorker> worker;
                if (c.onWorker)
                    worker = std::make_unique<HostWorker>(
                        [&] {
                            first = std::make_unique<Instance>(library);
                            if (c.closedOnWorker)
                                first.reset();
                        },
                        c.workerRunsOn);
                const EditorSeen result = openAndUse(library);
                worker.reset();
                first.reset();
                return result;
            },
            seen);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(seen.opened, 1);
        EXPECT_GT(seen.points, 0);
        EXPECT_EQ(seen.painted, seen.points) << "points of the editor's rectangle painted";
        EXPECT_NEAR(seen.outputBefore, 0.5f, 1e-4f);
        // The knob turned up: the output at least 6 dB louder.
        EXPECT_GT(seen.outputAfter, 1.0f) << "the INPUT knob dragged up";
    }
}

namespace
{
// What a child reports of instances made and closed on mixed threads.
struct MixedThreads
{
    int rounds = 0;        // rounds done
    int windowsLeft = 0;   // host windows that still held an editor's window once every close returned
    int destroyed = 0;     // instances deleted ("ovxVSTWrapper dtor" in the session log)
    int shownWindows = 0;  // windows of ours in the host window of the editor kept open
    float shownOutput = 0.0f;
};

constexpr int kRounds = 10;
constexpr int kPerRound = 4;

int childrenOf(Display* display, Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return -1;
    if (children)
        XFree(children);
    return static_cast<int>(count);
}

// The first instance made on a worker, or on the GUI thread; then on the GUI thread (the process's main thread) an
// editor kept open, and rounds of four instances, two made on the GUI thread and two on workers,
// each with its editor opened on the GUI thread; two closed on workers while the GUI thread pumps
// the open editor (with or without closing the editor first), the other two on the GUI thread.
MixedThreads makeAndCloseOnMixedThreads(const Installation& installation, bool firstOnWorker, bool editorClosedFirst)
{
    MixedThreads seen;
    std::filesystem::remove(installation.dir() + "/Session.htm");
    std::filesystem::remove(installation.dir() + "/Session.old.htm");
    PluginLibrary library;
    if (firstOnWorker)
        std::thread([&] { Instance first(library); }).join();
    else
        Instance first(library);
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return seen;
    auto hostWindow = [display] {
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 600, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
        return window;
    };
    const Window shownWindow = hostWindow();
    Instance shown(library);
    if (!shown.effect)
        return seen;
    shown.start();
    shown.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(shownWindow));
    for (int round = 0; round < kRounds; ++round)
    {
        std::vector<std::unique_ptr<Instance>> closing(kPerRound);
        for (int i = 0; i < kPerRound; ++i)
        {
            if (i % 2 == 0)
                closing[static_cast<std::size_t>(i)] = std::make_unique<Instance>(library);
            else
                std::thread([&, i] { closing[static_cast<std::size_t>(i)] = std::make_unique<Instance>(library); })
                    .join();
        }
        std::vector<Window> windows;
        for (auto& plugin : closing)
        {
            if (!plugin->effect)
                return seen;
            windows.push_back(hostWindow());
            plugin->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(windows.back()));
        }
        idle(shown, 2);
        // Closed on workers (1, 3) while the GUI thread pumps the open editor, then on the GUI
        // thread (0, 2).
        std::atomic<int> closed{0};
        std::vector<std::thread> workers;
        for (int i = 1; i < kPerRound; i += 2)
            workers.emplace_back([&closed, editorClosedFirst, p = closing[static_cast<std::size_t>(i)].get()] {
                if (editorClosedFirst)
                    p->dispatch(effEditClose);
                p->close();
                ++closed;
            });
        while (closed < kPerRound / 2)
            shown.dispatch(effEditIdle);
        for (std::thread& worker : workers)
            worker.join();
        for (int i = 0; i < kPerRound; i += 2)
            closing[static_cast<std::size_t>(i)]->close();
        // The host's next idle calls on its GUI thread take the closed editors' windows down.
        for (int i = 0; i < 100; ++i)
        {
            int left = 0;
            for (const Window window : windows)
                left += childrenOf(display, window) != 0;
            seen.windowsLeft = left;
            if (left == 0)
                break;
            idle(shown, 1);
        }
        if (seen.windowsLeft != 0)
            return seen;
        for (const Window window : windows)
            XDestroyWindow(display, window);
        XSync(display, False);
        idle(shown, 2);
        seen.rounds = round + 1;
    }
    seen.shownWindows = childrenOf(display, shownWindow);
    seen.shownOutput = settledOutput(shown);
    shown.dispatch(effEditClose);
    shown.close();
    XDestroyWindow(display, shownWindow);
    XCloseDisplay(display);
    seen.destroyed = static_cast<int>(installation.logCount("ovxVSTWrapper dtor"));
    return seen;
}
}  // namespace

// A host that closed instances on threads of its own while their editors were up (a project's
// tracks taken down in parallel), or closed their editors there first, had their windows taken
// down on those threads, beside the GUI thread's pumps of another editor, and ended with signal 11
// within a few rounds in every run. The windows now go on the GUI thread, at its next idle call,
// and every instance with them; the other editor stays in its window and its instance plays on.
TEST_F(VstToolkitThread, InstancesMadeAndClosedOnMixedThreadsWithTheirEditorsUpGoOnTheGuiThread)
{
    const struct
    {
        const char* name;
        bool firstOnWorker;
        bool editorClosedFirst;
    } cases[] = {
        {"first instance on the GUI thread", false, false},
        {"first instance on a worker", true, false},
        {"first instance on the GUI thread, editors closed on the workers first", false, true},
        {"first instance on a worker, editors closed on the workers first", true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MixedThreads seen;
        const int status = inChild<MixedThreads>(
            [this, &c] { return makeAndCloseOnMixedThreads(installation, c.firstOnWorker, c.editorClosedFirst); },
            seen);
        EXPECT_EQ(status, 0);
        if (status != 0)
            continue;
        EXPECT_EQ(seen.rounds, kRounds);
        EXPECT_EQ(seen.windowsLeft, 0) << "host windows still holding a closed editor's window";
        // The first, the one kept open and every round's.
        EXPECT_EQ(seen.destroyed, 2 + kRounds * kPerRound);
        EXPECT_EQ(seen.shownWindows, 1);
        EXPECT_NEAR(seen.shownOutput, 0.5f, 1e-4f);
    }
}
