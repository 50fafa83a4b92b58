// The vsthost module inside SonderixVst.so, as our test host drives it: a MIDI program change on
// the host's audio thread brings a chain whose vsthost module names one of our own test plug-ins.
// The load is posted to the GUI thread and never runs on the audio thread; with the editor closed
// and no event loop of the toolkit in the host, it runs from the calls a host makes on its GUI
// thread (its idle calls, the display of program names), and the chain then plays the plug-in. A
// program change on the host's GUI thread leaves the load to the same calls, also in a process whose
// first instance a worker thread made (in child processes of their own), and an audio thread the
// host starts after that worker has ended never runs it. The hosted plug-in hears the transport of
// our host, in either engine, also after an instance of SonderixVst that the chain hosts before it.
//
// The bank is made by our own engine in a child process, so that this process starts no toolkit
// before the plug-in does (the plug-in's toolkit is then its own, as in a real host).

#include "ovxModuleTestRig.h"
#include "ovxPlatformThreads.h"
#include "ovxVSTPluginList.h"
#include "ovxVstTestHost.h"
#include "vsthost.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace ovxvst;

namespace
{
const std::string kGain = std::string(OVX_TEST_PLUGIN_DIR) + "/gain.so";
const std::int32_t kGainId = ovxFourCharCode("OvGn") + 1;
// SonderixVst.so itself, as a vsthost module of its own finds it: its id is the plug-in's own.
const std::string kOurs = OVX_VST_PLUGIN;
const std::int32_t kOursId = ovxFourCharCode("2147");

Installation& installation()
{
    static Installation instance;
    return instance;
}

// Appends a vsthost module naming the plug-in of `id` to the rig's chain; false when none came.
bool appendHostOf(ovxModuleRig<float, 0>& rig, std::int32_t id, const char* name)
{
    auto* module = rig.insert("vsthost");
    if (!module)
        return false;
    VSTHOST_PRESET block{};
    block.pluginID = id;
    vsthostAccess::storeName(block.pluginName, name);
    module->unprepare();
    module->setPresetBlock(reinterpret_cast<const unsigned char*>(&block), sizeof block);
    module->prepare();
    return true;
}

// In a child process: a bank of three programs in the installation, an empty chain first (the one
// the plug-in starts on), a chain of the vsthost module naming our gain plug-in, and a chain of a
// vsthost module naming SonderixVst itself followed by one naming the gain, and the plug-in list
// that names both libraries. The child's exit status: 0 when all was written.
int writeBankInChild(const std::string& folder)
{
    ovxModuleRig<float, 0> rig;
    if (rig.engine.saveProgramToBank("Hosted", -1, "Empty", -1) != 0)
        return 2;
    if (!appendHostOf(rig, kGainId, "Test Gain"))
        return 3;
    if (rig.engine.saveProgramToBank("Hosted", rig.engine.getCurrentBankID(), "Hosted gain", -1) != 1)
        return 4;
    if (!rig.engine.loadEmptyPreset() || !appendHostOf(rig, kOursId, "Sonderix") || !appendHostOf(rig, kGainId, "Test Gain"))
        return 6;
    if (rig.engine.saveProgramToBank("Hosted", rig.engine.getCurrentBankID(), "Nested", -1) != 2)
        return 7;
    std::error_code error;
    std::filesystem::copy(std::string(rig.installation.path().utf8_str()) + "/banks", folder + "/banks",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          error);
    if (error)
        return 5;
    std::ofstream(folder + "/vst_plugins.ini", std::ios::binary)
        << ovxVSTPluginList::formatPluginList({{"Test Gain", kGain, kGainId, true}, {"Sonderix", kOurs, kOursId, true}}, 0);
    return 0;
}

bool gainLoaded()
{
    void* library = dlopen(kGain.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library)
        dlclose(library);
    return library != nullptr;
}

VstMidiEvent programChange(int program)
{
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof(VstMidiEvent);
    e.midiData[0] = static_cast<char>(0xC0);
    e.midiData[1] = static_cast<char>(program);
    return e;
}

// The GUI-thread request a host makes with our editor closed.
struct HostCallCase
{
    const char* name;
    VstInt32 opcode;
};
void PrintTo(const HostCallCase& c, std::ostream* out)
{
    *out << c.name;
}

// The bank, written once for the process by a child.
bool g_bankWritten = false;
void writeBankOnce()
{
    if (g_bankWritten)
        return;
    const std::string folder = installation().dir();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(writeBankInChild(folder));
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the bank was not written: " << status;
    g_bankWritten = true;
}

// Each test starts on a fresh log and record of calls.
template <typename Param>
struct HostedChainTest : ::testing::TestWithParam<Param>
{
    static void SetUpTestSuite() { writeBankOnce(); }
    HostedChainTest()
    {
        installation().mark();
        HostState::get().clear();
    }
};
using VstHostedPlugin = HostedChainTest<HostCallCase>;

TEST_P(VstHostedPlugin, AProgramChangeOnTheAudioThreadLoadsThePlugInThroughTheHostsGuiCalls)
{
    ASSERT_FALSE(gainLoaded());
    PluginLibrary library;
    Instance plugin(library);
    ASSERT_NE(plugin.effect, nullptr);
    plugin.start();
    EXPECT_EQ(HostState::get().calls(audioMasterNeedIdle).size(), 1u) << "asks for idle calls outside its editor";

    // The host's audio thread: the program change, then blocks, and a GUI request made there by
    // mistake, which must not run the load on it.
    Block block(256);
    std::thread audio([&] {
        VstMidiEvent change = programChange(1);
        VstEvent* event = reinterpret_cast<VstEvent*>(&change);
        VstEvents list{};
        list.numEvents = 1;
        list.events[0] = event;
        plugin.dispatch(effProcessEvents, 0, 0, &list);
        for (int i = 0; i < 40; ++i)
            block.run(plugin.effect, 0.5f);
        plugin.dispatch(GetParam().opcode, 0, 0, nullptr);
    });
    audio.join();
    // The program's row was traced on the audio thread and is written a moment after it.
    EXPECT_TRUE(installation().logComes("Plug-in not loaded in vsthost")) << "the program came";
    EXPECT_FALSE(gainLoaded()) << "loaded on the audio thread";
    EXPECT_NEAR(block.out[0].back(), 0.5f, 1e-4f) << "dry while the plug-in is not there";

    // The host's GUI thread, our editor closed: its calls run the posted load.
    char name[256] = {};
    for (int call = 0; call < 200 && !gainLoaded(); ++call)
    {
        plugin.dispatch(GetParam().opcode, 0, 0, GetParam().opcode == effGetProgramName ? name : nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(gainLoaded());
    std::thread playing([&] {
        for (int i = 0; i < 100; ++i)
            block.run(plugin.effect, 0.5f);
    });
    playing.join();
    EXPECT_NEAR(block.out[0].back(), 0.25f, 1e-4f) << "the chain plays the plug-in (a gain of one half)";
    plugin.close();
}

// The same chain by the host's program change on its GUI thread: the chain is prepared there under
// the engine lock, and the load waits until the request is done, since a host may not call again
// before it plays; the hosted plug-in then opens with the engine lock free (a block on another
// thread plays meanwhile), before the program change returns, and the host's next call on its GUI
// thread opens nothing more.
TEST_P(VstHostedPlugin, AProgramChangeOnTheGuiThreadLoadsThePlugInOnceTheRequestIsDone)
{
    ASSERT_FALSE(gainLoaded());
    // Our own handle on the library lets us watch its opening (it stays loaded while we hold it).
    struct Library
    {
        void* handle = dlopen(kGain.c_str(), RTLD_NOW | RTLD_LOCAL);
        ~Library()
        {
            if (handle)
                dlclose(handle);
        }
    } gain;
    ASSERT_NE(gain.handle, nullptr) << dlerror();
    using SetProbe = void (*)(void (*)(void*), void*);
    const auto setProbe = reinterpret_cast<SetProbe>(dlsym(gain.handle, "ovxTestPluginSetOpenProbe"));
    ASSERT_NE(setProbe, nullptr);

    PluginLibrary library;
    Instance plugin(library);
    ASSERT_NE(plugin.effect, nullptr);
    plugin.start();
    Block block(256);
    // At each opening a block plays on another thread: it takes the engine lock, so it finishes
    // within the wait only when the opening runs outside the lock. A block that has to wait is
    // joined once the request is over.
    struct Probe
    {
        AEffect* effect;
        Block* block;
        int openings = 0;
        int underTheLock = 0;
        std::vector<std::thread> waiting;
    } probe{plugin.effect, &block, 0, 0, {}};
    struct ProbeSet
    {
        SetProbe set;
        ~ProbeSet() { set(nullptr, nullptr); }
    } probeSet{setProbe};
    setProbe(
        [](void* data) {
            auto& p = *static_cast<Probe*>(data);
            ++p.openings;
            auto done = std::make_shared<std::atomic<bool>>(false);
            std::thread player([&p, done] {
                p.block->run(p.effect, 0.5f);
                *done = true;
            });
            for (int i = 0; i < 200 && !*done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (*done)
                player.join();
            else
            {
                ++p.underTheLock;
                p.waiting.push_back(std::move(player));
            }
        },
        &probe);

    plugin.dispatch(effSetProgram, 0, 1);
    for (std::thread& t : probe.waiting)
        t.join();
    EXPECT_TRUE(installation().logComes("Plug-in not loaded in vsthost")) << "the program came";
    EXPECT_EQ(probe.openings, 1) << "the plug-in was not opened once the program change was done";
    EXPECT_EQ(probe.underTheLock, 0) << "opened under the engine lock";
    EXPECT_TRUE(gainLoaded());

    char name[256] = {};
    plugin.dispatch(GetParam().opcode, 0, 0, GetParam().opcode == effGetProgramName ? name : nullptr);
    EXPECT_EQ(probe.openings, 1) << "the host's next call opened it again";
    for (int i = 0; i < 100; ++i)
        block.run(plugin.effect, 0.5f);
    EXPECT_NEAR(block.out[0].back(), 0.25f, 1e-4f) << "the chain plays the plug-in (a gain of one half)";
    plugin.close();
}

INSTANTIATE_TEST_SUITE_P(HostCalls, VstHostedPlugin,
                         ::testing::Values(HostCallCase{"IdleCall", effIdle}, HostCallCase{"EditorIdleCall", effEditIdle},
                                           HostCallCase{"ProgramName", effGetProgramName}),
                         [](const ::testing::TestParamInfo<HostCallCase>& info) { return std::string(info.param.name); });

// The output of a block of 0.5 on both inputs after 100 blocks on a thread of the host's audio.
float playedOnAnAudioThread(AEffect* effect)
{
    Block block(256);
    std::thread audio([&] {
        for (int i = 0; i < 100; ++i)
            block.run(effect, 0.5f);
    });
    audio.join();
    return block.out[0].back();
}

// Runs a case in a child process of its own, with its own data folder and the bank in it, and
// without a display unless keepDisplay: the child ends with the status run returns, and what it
// writes on stderr must match seen.
void inChildWithTheBank(const std::function<int()>& run, bool keepDisplay, const char* seen)
{
    EXPECT_EXIT(
        {
            if (!keepDisplay)
                ::unsetenv("DISPLAY");
            writeBankOnce();
            const int code = run();
            std::error_code ignored;
            std::filesystem::remove_all(installation().dir(), ignored);
            std::fflush(nullptr);
            _exit(code);
        },
        ::testing::ExitedWithCode(0), seen);
}

// Where the host makes the instance that plays, once a worker of its own has made the process's
// first instance.
enum class MadeOn
{
    guiThread,
    firstWorker,  // the worker that made the first instance
    otherWorker,  // another worker, once the first has made its instance
};

// The scan's instance made, asked and closed on a worker that then ends or runs on (firstRunsOn),
// then make() run on the thread that on names; the worker, to be stopped once the case is done.
std::unique_ptr<HostWorker> afterAScanOnAWorker(const PluginLibrary& library, MadeOn on, bool firstRunsOn,
                                                const std::function<void()>& make)
{
    auto worker = std::make_unique<HostWorker>(
        [&] {
            {
                Instance scanned(library);
                if (scanned.effect)
                    scanned.text(effGetEffectName);
            }
            if (on == MadeOn::firstWorker)
                make();
        },
        firstRunsOn);
    if (on == MadeOn::otherWorker)
        std::thread(make).join();
    else if (on == MadeOn::guiThread)
        make();
    return worker;
}

// A process whose first instance a worker thread made (a host's scan, or a project whose tracks it
// loads in parallel), and whose editor never opens: the program of the hosted gain, set on the
// worker or on the host's GUI thread, and the host's calls on its GUI thread (the process's main
// thread). Each case runs in a child process of its own, which starts the toolkit afresh.
struct WorkerFirstCase
{
    const char* name;
    MadeOn setOn;       // where the playing instance is made and its program set
    bool workerRunsOn;  // the first worker still runs while the GUI thread calls
    VstInt32 guiCall;
};

// In the child: 0 when the GUI thread's calls loaded the plug-in and the chain plays it; else what
// was seen, on stderr.
int hostedPlugInAfterAFirstInstanceOnAWorker(const WorkerFirstCase& c)
{
    PluginLibrary library;
    std::unique_ptr<Instance> plugin;
    auto madeAndSet = [&] {
        plugin = std::make_unique<Instance>(library);
        if (!plugin->effect)
            return;
        plugin->start();
        plugin->dispatch(effSetProgram, 0, 1);
    };
    const auto worker = afterAScanOnAWorker(library, c.setOn, c.workerRunsOn, madeAndSet);
    if (!plugin || !plugin->effect)
    {
        std::fprintf(stderr, "no instance\n");
        return 2;
    }
    char name[256] = {};
    int calls = 0;
    for (; calls < 200 && !gainLoaded(); ++calls)
    {
        plugin->dispatch(c.guiCall, 0, 0, c.guiCall == effGetProgramName ? name : nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool loaded = gainLoaded();
    const float output = playedOnAnAudioThread(plugin->effect);
    worker->stop();
    plugin.reset();
    std::fprintf(stderr, "after %d calls of the GUI thread: the plug-in %s, the chain plays %.4f\n", calls,
                 loaded ? "loaded" : "not loaded", static_cast<double>(output));
    return loaded && std::fabs(output - 0.25f) < 1e-4f ? 0 : 1;
}

// A host that made its first instance on a worker thread and never opened our editor had the work
// posted to its GUI thread wait for an editor: the hosted plug-in of a program, set on the worker or
// on the GUI thread, never loaded, however often the GUI thread called, and the chain played dry
// (0.5 where the gain of one half plays 0.25). The GUI thread's calls now run it, whether the worker
// ended or runs on.
TEST(VstHostedPluginDeathTest, AFirstInstanceOnAWorkerLeavesThePlugInsLoadToTheGuiThreadsCalls)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const WorkerFirstCase cases[] = {
        {"program set on the GUI thread, its idle calls", MadeOn::guiThread, false, effIdle},
        {"program set on the GUI thread, its program name asked", MadeOn::guiThread, false, effGetProgramName},
        {"program set on the GUI thread, the worker runs on", MadeOn::guiThread, true, effIdle},
        {"program set on another worker, the GUI thread's idle calls", MadeOn::otherWorker, false, effIdle},
        {"program set on another worker, the first runs on", MadeOn::otherWorker, true, effIdle},
        {"program set on the first worker, the GUI thread's idle calls", MadeOn::firstWorker, false, effIdle},
        {"program set on the first worker that runs on", MadeOn::firstWorker, true, effIdle},
    };
    for (const WorkerFirstCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inChildWithTheBank([&c] { return hostedPlugInAfterAFirstInstanceOnAWorker(c); }, true,
                           "the plug-in loaded, the chain plays 0.2500");
    }
}

// A thread the host starts after a worker of its own has ended, standing for its audio thread: the
// system may hand it the identity of the thread that ended. The first instance of the process made
// on a worker (a scan), the playing instance made and switched on there, on a second worker or on
// the host's GUI thread (the process's main thread); then the audio thread's program change to the
// chain of the hosted gain, its blocks and, after each, a request hosts make there (the program's
// name, a parameter's text); then the GUI thread's idle calls. Each case runs in a child process of
// its own, which starts the toolkit afresh.
struct LaterThreadCase
{
    const char* name;
    MadeOn madeOn;          // where the playing instance is made and switched on
    bool firstRunsOn;       // the first worker still runs while the audio thread plays
    VstInt32 audioRequest;  // made on the audio thread after each block
};

// In the child: 0 when the hosted plug-in opened once, on the GUI thread at its idle calls, never on
// the audio thread, and the chain then plays it; else what was seen, on stderr.
int hostedPlugInWithAnAudioThreadStartedLater(const LaterThreadCase& c)
{
    // Our own handle on the gain lets us see where it opens (it stays loaded while we hold it).
    void* gain = dlopen(kGain.c_str(), RTLD_NOW | RTLD_LOCAL);
    using SetProbe = void (*)(void (*)(void*), void*);
    const auto setProbe = gain ? reinterpret_cast<SetProbe>(dlsym(gain, "ovxTestPluginSetOpenProbe")) : nullptr;
    if (!setProbe)
    {
        std::fprintf(stderr, "no probe in the gain\n");
        return 2;
    }
    struct Openings
    {
        std::atomic<std::uint32_t> audioThread{0};
        std::atomic<int> onAudio{0}, onGui{0}, elsewhere{0};
    } openings;
    setProbe(
        [](void* data) {
            auto& o = *static_cast<Openings*>(data);
            const std::uint32_t thread = ovxGetCurrentThreadId();
            if (thread == static_cast<std::uint32_t>(::getpid()))
                ++o.onGui;
            else if (thread == o.audioThread)
                ++o.onAudio;
            else
                ++o.elsewhere;
        },
        &openings);
    auto opened = [&openings] { return openings.onAudio + openings.onGui + openings.elsewhere; };

    PluginLibrary library;
    std::unique_ptr<Instance> plugin;
    auto madeAndSwitchedOn = [&] {
        plugin = std::make_unique<Instance>(library);
        if (plugin->effect)
            plugin->start();
    };
    const auto worker = afterAScanOnAWorker(library, c.madeOn, c.firstRunsOn, madeAndSwitchedOn);
    if (!plugin || !plugin->effect)
    {
        std::fprintf(stderr, "no instance\n");
        return 2;
    }

    Block block(256);
    std::thread audio([&] {
        openings.audioThread = ovxGetCurrentThreadId();
        VstMidiEvent change = programChange(1);
        VstEvents list{};
        list.numEvents = 1;
        list.events[0] = reinterpret_cast<VstEvent*>(&change);
        plugin->dispatch(effProcessEvents, 0, 0, &list);
        char text[256] = {};
        for (int i = 0; i < 40; ++i)
        {
            block.run(plugin->effect, 0.5f);
            plugin->dispatch(c.audioRequest, 0, 0, text);
        }
    });
    audio.join();
    const int onAudio = openings.onAudio;

    int calls = 0;
    for (; calls < 200 && opened() == 0; ++calls)
    {
        plugin->dispatch(effIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const float output = playedOnAnAudioThread(plugin->effect);
    worker->stop();
    plugin.reset();
    setProbe(nullptr, nullptr);
    dlclose(gain);
    std::fprintf(stderr,
                 "the hosted plug-in opened %d time(s) on the audio thread before the GUI thread's calls, %d in "
                 "all on the audio thread, %d on the GUI thread, %d elsewhere; the chain plays %.4f\n",
                 onAudio, openings.onAudio.load(), openings.onGui.load(), openings.elsewhere.load(),
                 static_cast<double>(output));
    const bool good = openings.onAudio == 0 && openings.onGui == 1 && openings.elsewhere == 0
                      && std::fabs(output - 0.25f) < 1e-4f;
    return good ? 0 : 1;
}

void runLaterThreadCases(bool display)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const LaterThreadCase cases[] = {
        {"made on the first worker that ended, the program's name asked", MadeOn::firstWorker, false,
         effGetProgramName},
        {"made on the first worker that ended, a parameter's text asked", MadeOn::firstWorker, false,
         effGetParamDisplay},
        {"made on a second worker that ended", MadeOn::otherWorker, false, effGetProgramName},
        {"made on a second worker, the first runs on", MadeOn::otherWorker, true, effGetProgramName},
        {"made on the first worker that runs on", MadeOn::firstWorker, true, effGetProgramName},
        {"made on the GUI thread after the first worker ended", MadeOn::guiThread, false, effGetProgramName},
    };
    for (const LaterThreadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inChildWithTheBank(
            [&c] { return hostedPlugInWithAnAudioThreadStartedLater(c); }, display,
            "0 time\\(s\\) on the audio thread before the GUI thread's calls, 0 in all on the audio thread, 1 on the "
            "GUI thread, 0 elsewhere; the chain plays 0.2500");
    }
}

// A host that made its first instance on a worker thread that has ended since, and then started
// its audio thread, had work posted to the GUI thread run on the audio thread: the system handed
// the new thread the identity of the one that ended, which the toolkit still took for its own, so
// the audio thread's requests ran the hosted plug-in's load there. The load now waits for the GUI
// thread's calls, whichever thread made and switched on the playing instance.
TEST(VstHostedPluginDeathTest, AnAudioThreadStartedAfterTheFirstWorkerEndedNeverRunsTheLoad)
{
    runLaterThreadCases(false);
}

TEST(VstHostedPluginDeathTest, AnAudioThreadStartedAfterTheFirstWorkerEndedNeverRunsTheLoadWithADisplay)
{
    OVX_NEED(haveDisplay(), "display", "no X display");
    runLaterThreadCases(true);
}

// The engine SonderixVst runs: the real-time one or the mix-down one.
struct EngineCase
{
    const char* name;
    bool mixdown;
};
void PrintTo(const EngineCase& c, std::ostream* out)
{
    *out << c.name;
}
using VstHostedTransport = HostedChainTest<EngineCase>;

// The engine is chosen as an instance starts: the option names it while this lives, and the next
// test's instance gets the real-time one.
struct EngineChosen
{
    explicit EngineChosen(bool mixdown) { installation().setQualityMode(mixdown); }
    ~EngineChosen() { installation().setQualityMode(false); }
};

// An instance started in the engine the option chooses, on a program of the bank, its hosted
// plug-ins loaded by the host's idle call, and the gain plug-in's report of the time it was given.
struct PlayingChain
{
    PlayingChain(bool mixdown, int program) : engine(mixdown), gainWasLoaded(gainLoaded())
    {
        if (!plugin.effect)
            return;
        plugin.start();
        plugin.dispatch(effSetProgram, 0, program);
        plugin.dispatch(effIdle);
        gain = dlopen(kGain.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (gain)
            timeGiven = reinterpret_cast<bool (*)(VstTimeInfo*)>(dlsym(gain, "ovxTestPluginTimeGiven"));
    }
    ~PlayingChain()
    {
        plugin.close();
        if (gain)
            dlclose(gain);
    }
    EngineChosen engine;
    const bool gainWasLoaded;   // before this instance: it must load with the program
    PluginLibrary library;
    Instance plugin{library};
    void* gain = nullptr;
    bool (*timeGiven)(VstTimeInfo*) = nullptr;
};

// The hosted plug-in hears our host's transport at each block's start, in either engine: tempo,
// signature, position and playing flag as our host gives them, each with its validity; a host
// without a transport, or with values no host plays at, leaves it the fixed one (playing, 120 bpm
// in 4/4).
TEST_P(VstHostedTransport, TheHostedPlugInHearsOurHostsTransport)
{
    PlayingChain chain(GetParam().mixdown, 1);
    ASSERT_FALSE(chain.gainWasLoaded);
    ASSERT_NE(chain.plugin.effect, nullptr);
    // The session log escapes '<'.
    const char* engine = GetParam().mixdown ? "Snd3Native_Nova&lt;double, 1>" : "Snd3Native_Nova&lt;float, 0>";
    EXPECT_NE(installation().log().find(engine), std::string::npos) << "not the engine meant";
    ASSERT_NE(chain.gain, nullptr) << "the chain's plug-in did not load";
    ASSERT_NE(chain.timeGiven, nullptr);
    const auto timeGiven = chain.timeGiven;
    Instance& plugin = chain.plugin;

    constexpr VstInt32 kFixed = kVstTransportPlaying | kVstNanosValid | kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid;
    constexpr VstInt32 kMusical = kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char* what;
        bool answers;        // false: our host answers the request with null
        double samplePos;
        double tempo;
        VstInt32 denominator;
        VstInt32 flags;
        bool fixed;          // the hosted plug-in is given the fixed transport
    } cases[] = {
        {"no transport", false, 0.0, 0.0, 0, 0, true},
        {"stopped at 90 bpm in 3/4", true, 96000.0, 90.0, 4, kMusical, false},
        {"playing at 90 bpm in 3/4", true, 96000.0, 90.0, 4, kMusical | kVstTransportPlaying, false},
        {"stopped again", true, 96000.0, 90.0, 4, kMusical, false},
        {"nothing known but the position", true, 4800.0, 0.0, 0, 0, false},
        {"a tempo that is no number", true, 96000.0, nan, 4, kMusical | kVstTransportPlaying, true},
        {"a tempo of 0", true, 96000.0, 0.0, 4, kMusical | kVstTransportPlaying, true},
        {"a signature over 0", true, 96000.0, 90.0, 0, kMusical | kVstTransportPlaying, true},
        {"an endless position", true, inf, 90.0, 4, kMusical | kVstTransportPlaying, true},
    };
    HostState& host = HostState::get();
    Block block(256);
    std::thread audio([&] {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.what);
            host.answersTime = c.answers;
            host.time = VstTimeInfo{};
            host.time.samplePos = c.samplePos;
            host.time.sampleRate = 48000.0;
            host.time.ppqPos = 12.0;
            host.time.tempo = c.tempo;
            host.time.timeSigNumerator = 3;
            host.time.timeSigDenominator = c.denominator;
            host.time.flags = c.flags;
            for (int i = 0; i < 3; ++i)
                block.run(plugin.effect, 0.5f);
            VstTimeInfo given{};
            ASSERT_TRUE(timeGiven(&given));
            if (c.fixed)
            {
                EXPECT_EQ(given.tempo, 120.0);
                EXPECT_EQ(given.timeSigNumerator, 4);
                EXPECT_EQ(given.timeSigDenominator, 4);
                EXPECT_EQ(given.flags, kFixed);
                continue;
            }
            EXPECT_EQ(given.flags, c.flags);
            const bool playing = (c.flags & kVstTransportPlaying) != 0;
            // A slice of our block further into our host's is that far on, while it plays.
            const double into = given.samplePos - c.samplePos;
            EXPECT_GE(into, 0.0);
            EXPECT_LT(into, playing ? 256.0 : 1.0);
            if (c.flags & kVstTempoValid)
            {
                EXPECT_EQ(given.tempo, c.tempo);
                EXPECT_EQ(given.timeSigNumerator, 3);
                EXPECT_EQ(given.timeSigDenominator, c.denominator);
                EXPECT_DOUBLE_EQ(given.ppqPos, 12.0 + into / 48000.0 * c.tempo / 60.0);
            }
            else
            {
                EXPECT_EQ(given.tempo, 0.0) << "a tempo not known is not made up";
            }
        }
    });
    audio.join();
    host.answersTime = false;
}

INSTANTIATE_TEST_SUITE_P(Engines, VstHostedTransport,
                         ::testing::Values(EngineCase{"RealTime", false}, EngineCase{"MixDown", true}),
                         [](const ::testing::TestParamInfo<EngineCase>& info) { return std::string(info.param.name); });
// A project saved with the plug-in in one engine and opened again after the option chose the other:
// the new instance takes the saved chunk, loads the hosted plug-in from it and plays it, and hands
// the host the same chunk back.
using VstHostedAcrossEngines = HostedChainTest<EngineCase>;
TEST_P(VstHostedAcrossEngines, TheHostedPlugInComesBackInTheOtherEngine)
{
    using Engine = EngineChosen;
    ASSERT_FALSE(gainLoaded());
    PluginLibrary library;
    std::vector<unsigned char> saved;
    Block block(256);
    auto playsHalf = [&](Instance& plugin) {
        for (int call = 0; call < 200 && !gainLoaded(); ++call)
        {
            plugin.dispatch(effIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::thread audio([&] {
            for (int i = 0; i < 100; ++i)
                block.run(plugin.effect, 0.5f);
        });
        audio.join();
        return block.out[0].back();
    };
    {
        Engine chosen(GetParam().mixdown);
        Instance first(library);
        ASSERT_NE(first.effect, nullptr);
        first.start();
        first.dispatch(effSetProgram, 0, 1);
        EXPECT_NEAR(playsHalf(first), 0.25f, 1e-4f);
        saved = first.chunk();
        ASSERT_FALSE(saved.empty());
    }
    Engine other(!GetParam().mixdown);
    Instance second(library);
    ASSERT_NE(second.effect, nullptr);
    second.start();
    second.setChunk(saved);
    EXPECT_NEAR(playsHalf(second), 0.25f, 1e-4f) << "the hosted plug-in did not come back";
    EXPECT_EQ(second.chunk(), saved);
    second.close();
}
INSTANTIATE_TEST_SUITE_P(Engines, VstHostedAcrossEngines,
                         ::testing::Values(EngineCase{"RealTime", false}, EngineCase{"MixDown", true}),
                         [](const ::testing::TestParamInfo<EngineCase>& info) { return std::string(info.param.name); });

// SonderixVst hosted by a vsthost module of its own chain plays its blocks inside ours, on our
// host's audio thread: the vsthost module after it in the chain still tells its plug-in our host's
// transport, in either engine, and not the fixed one the inner instance leaves behind at the end of
// its block.
using VstNestedTransport = HostedChainTest<EngineCase>;
TEST_P(VstNestedTransport, APlugInAfterOurOwnInTheChainHearsOurHostsTransport)
{
    PlayingChain chain(GetParam().mixdown, 2);
    ASSERT_FALSE(chain.gainWasLoaded);
    ASSERT_NE(chain.plugin.effect, nullptr);
    ASSERT_NE(chain.gain, nullptr) << "the chain's plug-in did not load";
    ASSERT_NE(chain.timeGiven, nullptr);

    HostState& host = HostState::get();
    host.time = VstTimeInfo{};
    host.time.samplePos = 96000.0;
    host.time.sampleRate = 48000.0;
    host.time.ppqPos = 12.0;
    host.time.tempo = 90.0;
    host.time.timeSigNumerator = 3;
    host.time.timeSigDenominator = 4;
    host.time.flags = kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid | kVstTransportPlaying;
    host.answersTime = true;
    Block block(256);
    VstTimeInfo given{};
    bool told = false;
    std::thread audio([&] {
        for (int i = 0; i < 3; ++i)
            block.run(chain.plugin.effect, 0.5f);
        told = chain.timeGiven(&given);
    });
    audio.join();
    host.answersTime = false;
    ASSERT_TRUE(told);
    EXPECT_EQ(given.tempo, 90.0) << "120: the fixed transport";
    EXPECT_EQ(given.timeSigNumerator, 3);
    EXPECT_EQ(given.timeSigDenominator, 4);
    EXPECT_EQ(given.flags, host.time.flags);
    const double into = given.samplePos - 96000.0;
    EXPECT_GE(into, 0.0);
    EXPECT_LT(into, 256.0);
    EXPECT_DOUBLE_EQ(given.ppqPos, 12.0 + into / 48000.0 * 1.5);
}

INSTANTIATE_TEST_SUITE_P(Engines, VstNestedTransport,
                         ::testing::Values(EngineCase{"RealTime", false}, EngineCase{"MixDown", true}),
                         [](const ::testing::TestParamInfo<EngineCase>& info) { return std::string(info.param.name); });

}  // namespace

