// The toolkit's thread in a host whose threads share the work: the first instance of the process
// made on a worker thread (a host that scans or loads plug-ins on one), editors opened on the
// host's GUI thread. Each case
// runs in a fresh child process (the test itself never loads the plug-in), since the toolkit starts
// once per process, with the first instance.

#include "ovxOwnDisplay.h"
#include "ovxVstTestHost.h"

#include <atomic>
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
                std::atomic<bool> made{false}, stop{false};
                std::thread worker;
                if (c.onWorker)
                {
                    worker = std::thread([&] {
                        first = std::make_unique<Instance>(library);
                        if (c.closedOnWorker)
                            first.reset();
                        made = true;
                        while (c.workerRunsOn && !stop)
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    });
                    while (!made)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    if (!c.workerRunsOn)
                        worker.join();
                }
                const EditorSeen result = openAndUse(library);
                stop = true;
                if (worker.joinable())
                    worker.join();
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
