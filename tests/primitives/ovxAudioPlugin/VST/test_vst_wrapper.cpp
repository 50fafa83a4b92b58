// The wrapper's host operations, in process: how the engine's automation reports reach the host
// (normalised as the interface wants them, the engine told the same value first), and the edit
// gestures around them.

#include "ovxPlatformThreads.h"
#include "ovxPresetManager.h"
#include "ovxVSTWrapper.h"
#include "Sn_miscCoreAccess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <wx/init.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct Report
{
    VstInt32 opcode;
    VstInt32 index;
    float opt;
};
std::vector<Report> g_reports;

VstIntPtr recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterAutomate || opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit
        || opcode == audioMasterUpdateDisplay)
        g_reports.push_back({opcode, index, opt});
    return 0;
}

struct WrapperFixture : ::testing::Test
{
    static void SetUpTestSuite()
    {
        static wxInitializer toolkit;
        static std::string folder = [] {
            std::string pattern = (std::filesystem::temp_directory_path() / "sonderix-wrapper-XXXXXX").string();
            return std::string(::mkdtemp(pattern.data()) ? pattern : "/tmp");
        }();
        ::setenv("SONDERIX_INSTALLATION_DIR", folder.c_str(), 1);
        std::ofstream(folder + "/options.ini", std::ios::binary) << "[options]\r\nlog=true\r\n";
        s_folder = folder;
    }
    static std::size_t logCount(const std::string& text)
    {
        std::ifstream file(s_folder + "/Session.htm", std::ios::binary);
        std::stringstream all;
        all << file.rdbuf();
        const std::string log = all.str();
        std::size_t count = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }
    static inline std::string s_folder;
    WrapperFixture() { g_reports.clear(); }
    ovxVSTWrapper wrapper{recordingHost};
};
}  // namespace

TEST_F(WrapperFixture, AutomationReportsAreNormalisedForTheHost)
{
    struct Case
    {
        const char* what;
        void (*report)(ovxVSTWrapper&);
        float expected;
    };
    const Case cases[] = {
        {"bool on", [](ovxVSTWrapper& w) { w.setParameterAutomated(3, true); }, 1.0f},
        {"bool off", [](ovxVSTWrapper& w) { w.setParameterAutomated(3, false); }, 0.0f},
        // The integer's maximum lands a little above 1, so that it comes back as the maximum.
        {"int 3 of 0..3", [](ovxVSTWrapper& w) { w.setParameterAutomated(3, 3, 0, 3); }, 3.1f / 3.0f},
        {"int 0 of 0..3", [](ovxVSTWrapper& w) { w.setParameterAutomated(3, 0, 0, 3); }, 0.1f / 3.0f},
        {"int 2 of -2..6", [](ovxVSTWrapper& w) { w.setParameterAutomated(3, 2, -2, 6); }, 4.1f / 8.0f},
        {"float 5 of 0..10", [](ovxVSTWrapper& w) { w.setParameterAutomated(3, 5.0f, 0.0f, 10.0f); }, 0.5f},
        {"float -16 of -32..32", [](ovxVSTWrapper& w) { w.setParameterAutomated(3, -16.0f, -32.0f, 32.0f); }, 0.25f},
        // An empty range is never divided by: it reports its only value, the start.
        {"int empty range", [](ovxVSTWrapper& w) { w.setParameterAutomated(3, 4, 4, 4); }, 0.0f},
        {"float empty range", [](ovxVSTWrapper& w) { w.setParameterAutomated(3, 1.0f, 2.0f, 2.0f); }, 0.0f},
    };
    for (const Case& c : cases)
    {
        g_reports.clear();
        c.report(wrapper);
        ASSERT_EQ(g_reports.size(), 1u) << c.what;
        EXPECT_EQ(g_reports[0].opcode, audioMasterAutomate) << c.what;
        EXPECT_EQ(g_reports[0].index, 3) << c.what;
        EXPECT_EQ(g_reports[0].opt, c.expected) << c.what;
        EXPECT_TRUE(std::isfinite(g_reports[0].opt)) << c.what;
        // The engine heard the same value first (clamped to 0..1 on its way in).
        EXPECT_FLOAT_EQ(wrapper.getParameter(3), std::fmin(c.expected, 1.0f)) << c.what;
    }
}

// A panel sets its own module, then reports the value to the host; the interface hands the report
// back to the engine on its way. A host's value goes to the first module of the chain that knows
// the parameter, which may be another one: the echo of the report sets none. Two of one pedal,
// and the two amps of a split chain (each with a Bass), the later one's knob turned.
TEST_F(WrapperFixture, AReportedValueSetsOnlyThePanelsOwnModule)
{
    Sn_miscNativeAccess* engine = wrapper.getCurrentEngine();
    struct Case
    {
        const char* what;
        Sn_miscCoreAccess* (*build)(Sn_miscNativeAccess&);   // the chain; the later module
        const char* earlier;                                  // the first module of its name
        int id;
        float value;
    };
    const Case cases[] = {
        {"two pedals",
         [](Sn_miscNativeAccess& e) {
             e.insertModuleLast(e.getStockIndex("ped_dravel"));
             Sn_miscCoreAccess* later = e.findModuleByName("ped_dravel");
             e.insertModuleBefore(later, e.getStockIndex("ped_dravel"));
             return later;
         },
         "ped_dravel", 234, 9.0f},
        {"split amps",
         [](Sn_miscNativeAccess& e) {
             e.insertModuleLast(e.getStockIndex("utl_splitter_merge"));
             e.insertModuleAfter(e.findModuleByName("utl_splitter_a"), e.getStockIndex("amp_01"));
             e.insertModuleAfter(e.findModuleByName("utl_splitter_b"), e.getStockIndex("amp_03"));
             return e.findModuleByName("amp_03");
         },
         "amp_01", 244, 8.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(engine->setPreset(nullptr, 0, true));   // the empty program
        Sn_miscCoreAccess* later = c.build(*engine);
        Sn_miscCoreAccess* earlier = engine->findModuleByName(c.earlier);
        ASSERT_NE(later, nullptr);
        ASSERT_NE(earlier, nullptr);
        ASSERT_LT(engine->getModuleIndex(earlier), engine->getModuleIndex(later));
        float before = -1.0f;
        ASSERT_TRUE(earlier->getFloat(c.id, &before));
        ASSERT_NE(before, c.value);
        g_reports.clear();
        // What the later module's panel does for a turn of its knob.
        engine->beginControlEdit();
        ASSERT_TRUE(later->setFloat(c.id, c.value));
        EXPECT_TRUE(engine->sendAutomationFloat(c.id, c.value));
        engine->endControlEdit();
        float after = -1.0f, own = -1.0f;
        earlier->getFloat(c.id, &after);
        later->getFloat(c.id, &own);
        EXPECT_EQ(after, before) << "the earlier module took the value";
        EXPECT_EQ(own, c.value);
        ASSERT_EQ(g_reports.size(), 3u) << "the host hears of it, framed by the edit";
        EXPECT_EQ(g_reports[1].opcode, audioMasterAutomate);
        // The host's own value still reaches the first module that knows the parameter.
        wrapper.setParameter(g_reports[1].index, g_reports[1].opt);
        earlier->getFloat(c.id, &after);
        EXPECT_EQ(after, c.value);
    }
}

TEST_F(WrapperFixture, EditGesturesFrameTheReports)
{
    wrapper.beginParameterEdit(7);
    wrapper.setParameterAutomated(7, 0.5f, 0.0f, 1.0f);
    wrapper.endParameterEdit(7);
    ASSERT_EQ(g_reports.size(), 3u);
    EXPECT_EQ(g_reports[0].opcode, audioMasterBeginEdit);
    EXPECT_EQ(g_reports[1].opcode, audioMasterAutomate);
    EXPECT_EQ(g_reports[2].opcode, audioMasterEndEdit);
    for (const Report& r : g_reports)
        EXPECT_EQ(r.index, 7);
    EXPECT_EQ(wrapper.getHostName(), "VST");
}

TEST_F(WrapperFixture, BothFacesReachTheSameEngine)
{
    // The engine interface's program name operations are the effect's.
    Sn_miscNativeAccess& engineFace = wrapper;
    engineFace.setProgramName("Clean");
    char name[32] = {};
    wrapper.getProgramName(name);
    EXPECT_STREQ(name, "Clean");
    EXPECT_EQ(wrapper.getCurrentEngine()->getProgramNameString(), "Clean");
    EXPECT_EQ(wrapper.getBlockSize(), 1024);
    EXPECT_EQ(wrapper.getVstEditor(), nullptr);  // no toolkit windows in this process
    EXPECT_FALSE(wrapper.getAeffect()->flags & effFlagsHasEditor);
}

TEST_F(WrapperFixture, TheProgramLoadedIsNotLoadedAgain)
{
    Sn_miscNativeAccess* engine = wrapper.getCurrentEngine();
    const int bank = engine->newBank();
    ASSERT_GE(bank, 0);
    ASSERT_TRUE(engine->selectBank(bank));
    wrapper.setProgram(3);
    ASSERT_EQ(wrapper.getProgram(), 3);
    const std::size_t before = logCount("setProgram equals getProgram. Canceling setProgram(int)");
    wrapper.setProgram(3);
    EXPECT_EQ(logCount("setProgram equals getProgram. Canceling setProgram(int)"), before + 1);
    EXPECT_EQ(wrapper.getProgram(), 3);
}

// The host's program list is read from the current bank. What changes it without the host's asking
// (the editor's program and bank buttons, or another instance's on the same bank) is told to the
// host once, at its next idle call, so that it reads the names again; the host's own requests and a
// program loaded change no name it lists, and nothing is told for them.
TEST_F(WrapperFixture, TheHostIsToldOnceAtItsIdleWhenTheProgramListChangedWithoutIt)
{
    Sn_miscNativeAccess* engine = wrapper.getCurrentEngine();
    auto told = [] {
        return std::count_if(g_reports.begin(), g_reports.end(),
                             [](const Report& r) { return r.opcode == audioMasterUpdateDisplay; });
    };
    auto idle = [&](VstInt32 opcode) { wrapper.dispatcher(opcode, 0, 0, nullptr, 0.0f); };
    idle(effIdle);
    idle(effEditIdle);
    EXPECT_EQ(told(), 0) << "nothing changed since the start";

    int first = -1;
    int slot = -1;
    const struct
    {
        const char* what;
        std::function<void()> change;
        bool listChanges;
    } steps[] = {
        {"a new bank", [&] { first = engine->newBank(); }, true},
        {"a new program", [&] { slot = engine->saveProgramToBank("", first, "New program", -1); }, true},
        {"the program renamed", [&] { engine->saveProgramToBank("", first, "Crunch", slot); }, true},
        {"the program loaded", [&] { engine->loadProgram(slot); }, false},
        {"the host's program change", [&] { wrapper.dispatcher(effSetProgram, 0, 5, nullptr, 0.0f); }, false},
        {"the host's rename",
         [&] { wrapper.dispatcher(effSetProgramName, 0, 0, const_cast<char*>("Mine"), 0.0f); }, false},
        {"the host's state",
         [&] {
             void* data = nullptr;
             const VstIntPtr size = wrapper.dispatcher(effGetChunk, 1, 0, &data, 0.0f);
             const auto* bytes = static_cast<unsigned char*>(data);
             const std::vector<unsigned char> chunk(bytes, bytes + size);
             wrapper.dispatcher(effSetChunk, 1, size, const_cast<unsigned char*>(chunk.data()), 0.0f);
         },
         false},
        {"the program deleted",
         [&] {
             engine->loadProgram(slot);
             engine->clearProgram(false);
         },
         true},
        {"a second bank", [&] { engine->newBank(); }, true},
        {"the first bank picked again", [&] { engine->selectBank(first); }, true},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        const auto before = told();
        step.change();
        EXPECT_EQ(told(), before) << "told before the host's idle call";
        idle(effEditIdle);
        EXPECT_EQ(told(), before + (step.listChanges ? 1 : 0));
        idle(effEditIdle);
        idle(effIdle);
        EXPECT_EQ(told(), before + (step.listChanges ? 1 : 0)) << "told more than once";
    }
    EXPECT_GE(first, 0);
    EXPECT_GE(slot, 0);
}

// A host that fills its program list on a thread of its own while the editor saves programs: the
// name it asks for comes from the preset manager, which holds its lock while it writes the bank.
// The audio thread's blocks never wait for that write (they take the engine lock, which a name
// request must not hold while it waits for the manager).
TEST_F(WrapperFixture, ProgramNamesAskedWhileTheEditorSavesNeverHoldUpTheAudio)
{
    Sn_miscNativeAccess* engine = wrapper.getCurrentEngine();
    const int bank = engine->newBank();
    ASSERT_GE(bank, 0);
    const int slot = engine->saveProgramToBank("", bank, "Saved", -1);
    ASSERT_GE(slot, 0);
    wrapper.dispatcher(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    wrapper.dispatcher(effSetBlockSize, 0, 256, nullptr, 0.0f);
    wrapper.dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);

    // The bank manager's lock held here stands for a save of the editor writing the bank. A host
    // asks for a slot's name on a thread of its own meanwhile, and is answered from the list as it
    // stood; the audio thread's next block must not wait either.
    ovxCriticalSection& manager = ovxPresetManagerLock();
    manager.Enter();
    std::atomic<bool> named{false}, played{false};
    std::thread host([&] {
        char name[256];
        wrapper.dispatcher(effGetProgramNameIndexed, slot, 0, name, 0.0f);
        named = true;
    });
    const auto asked = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!named && std::chrono::steady_clock::now() < asked)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(named.load()) << "the name waited for the bank being written";
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        float* in[2] = {left.data(), right.data()};
        float* out[2] = {left.data(), right.data()};
        wrapper.processReplacing(in, out, 256);
        played = true;
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!played && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool playedDuringTheSave = played;
    manager.Leave();
    audio.join();
    host.join();
    EXPECT_TRUE(playedDuringTheSave) << "the block waited for the bank being written";
    EXPECT_TRUE(named.load());
    char name[256];
    wrapper.dispatcher(effGetProgramNameIndexed, slot, 0, name, 0.0f);
    EXPECT_STREQ(name, "Saved");
}

namespace
{
// A plug-in of the engine the options ask for (the mix-down engine for true), started at 48 kHz
// in blocks of 256 frames, with a program of that name saved in a bank of its own.
struct SavedProgram
{
    SavedProgram(bool mixdown, const std::string& folder, const char* name)
    {
        const std::string options = folder + "/options.ini";
        std::ofstream(options, std::ios::binary | std::ios::trunc)
            << "[options]\r\nlog=true\r\nqualitymode=" << (mixdown ? "true" : "false") << "\r\n";
        plugin = std::make_unique<ovxVSTWrapper>(recordingHost);
        std::ofstream(options, std::ios::binary | std::ios::trunc) << "[options]\r\nlog=true\r\n";
        engine = plugin->getCurrentEngine();
        bank = engine->newBank();
        slot = bank >= 0 ? engine->saveProgramToBank("", bank, name, -1) : -1;
        plugin->dispatcher(effSetSampleRate, 0, 0, nullptr, 48000.0f);
        plugin->dispatcher(effSetBlockSize, 0, 256, nullptr, 0.0f);
        plugin->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    }
    ~SavedProgram() { plugin->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f); }
    std::unique_ptr<ovxVSTWrapper> plugin;
    Sn_miscNativeAccess* engine = nullptr;
    int bank = -1;
    int slot = -1;
};

// A lock held on a thread of its own, as a bank's write holds the bank manager's or a program
// change the engine's, from the construction until letGo (or the destruction).
class HeldElsewhere
{
public:
    explicit HeldElsewhere(ovxCriticalSection& lock)
        : m_thread([this, &lock] {
              lock.Enter();
              m_holding = true;
              while (!m_release)
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              lock.Leave();
          })
    {
        while (!m_holding)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HeldElsewhere() { letGo(); }
    void letGo()
    {
        m_release = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_holding{false}, m_release{false};
    std::thread m_thread;
};

// Whether done came true within five seconds, which a call that waits for what is held never makes it.
bool cameWithin(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

// Whether done was set within five seconds, which a call that waits for the held lock never sets.
bool cameWhileHeld(const std::atomic<bool>& done)
{
    return cameWithin([&done] { return done.load(); });
}

// The audio thread's next block, 256 frames, played on a thread of its own; played is set once
// the block is done.
std::thread playOneBlock(ovxVSTWrapper& plugin, std::atomic<bool>& played)
{
    return std::thread([&plugin, &played] {
        std::vector<float> left(256), right(256);
        float* in[2] = {left.data(), right.data()};
        float* out[2] = {left.data(), right.data()};
        plugin.processReplacing(in, out, 256);
        played = true;
    });
}

// A file whose opening waits, as a read does on a disk that answers late (a slow disk busy with
// another write, a network folder): a write lease is held on it from the construction until letGo
// (or the destruction), and an open of it on any thread waits until then.
class OpenHeldUp
{
public:
    explicit OpenHeldUp(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY))
    {
        // The lease's holder hears of an open by a signal, which would end the process.
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGIO, &ignore, &m_signalBefore);
        m_held = m_fd >= 0 && ::fcntl(m_fd, F_SETLEASE, F_WRLCK) == 0;
    }
    ~OpenHeldUp()
    {
        letGo();
        if (m_fd >= 0)
            ::close(m_fd);
        ::sigaction(SIGIO, &m_signalBefore, nullptr);
    }
    OpenHeldUp(const OpenHeldUp&) = delete;
    OpenHeldUp& operator=(const OpenHeldUp&) = delete;
    bool held() const { return m_held; }
    // Whether an open waits for the lease: the lease, asked to give way to a reader, stands for
    // reading only from then on.
    bool opening() const { return m_held && ::fcntl(m_fd, F_GETLEASE) != F_WRLCK; }
    void letGo()
    {
        if (m_held)
            ::fcntl(m_fd, F_SETLEASE, F_UNLCK);
        m_held = false;
    }

private:
    int m_fd;
    bool m_held = false;
    struct sigaction m_signalBefore = {};
};
}  // namespace

// A host that lists the program names on its audio thread, between its blocks, while the editor
// saves programs into the bank, renaming the slot at every save: each name is whole, the slot's
// name before the save or after it, in both engines. (That the name does not wait for the write
// is held below by the write's locks held; a time measured here would not hold under the memory
// checker, which runs the threads one at a time.)
TEST_F(WrapperFixture, ProgramNamesAskedOnTheAudioThreadDuringSavesAreTheSlotsWholeNames)
{
    for (const bool mixdown : {false, true})
    {
        SCOPED_TRACE(mixdown ? "mix-down engine" : "real-time engine");
        const SavedProgram saved(mixdown, s_folder, "Saved first");
        ASSERT_GE(saved.slot, 0);
        ovxVSTWrapper* plugin = saved.plugin.get();
        Sn_miscNativeAccess* engine = saved.engine;
        const int bank = saved.bank, slot = saved.slot;

        std::atomic<bool> stop{false};
        std::atomic<int> saves{0};
        std::thread editor([&] {
            const char* names[] = {"Saved first", "Saved again"};
            while (!stop)
                if (engine->saveProgramToBank("", bank, names[saves % 2], slot) == slot)
                    ++saves;
        });
        std::vector<float> left(256), right(256);
        float* in[2] = {left.data(), right.data()};
        float* out[2] = {left.data(), right.data()};
        int asked = 0, wrong = 0;
        std::string wrongName;
        std::thread audio([&] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (std::chrono::steady_clock::now() < end)
            {
                plugin->processReplacing(in, out, 256);
                char name[256] = {};
                plugin->dispatcher(effGetProgramNameIndexed, slot, 0, name, 0.0f);
                ++asked;
                if (std::string(name) != "Saved first" && std::string(name) != "Saved again")
                {
                    ++wrong;
                    wrongName = name;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(5333));
            }
        });
        audio.join();
        stop = true;
        editor.join();
        ASSERT_GT(saves.load(), 10);
        ASSERT_GT(asked, 10);
        EXPECT_EQ(wrong, 0) << "of " << asked << " names, such as \"" << wrongName << "\"";
    }
}

// The name asked for on the audio thread while another thread holds what a bank's write holds:
// the bank manager's lock (the write itself), or the engine lock (a program change on the host's
// thread, which builds its chain and looks its name up under it, the lookup waiting for the
// write). The name comes while the other thread holds on, in both engines.
TEST_F(WrapperFixture, AProgramNameAskedOnTheAudioThreadComesWhileABankIsWritten)
{
    for (const bool mixdown : {false, true})
    {
        const SavedProgram saved(mixdown, s_folder, "Held");
        ASSERT_GE(saved.slot, 0);
        ovxVSTWrapper* plugin = saved.plugin.get();
        const int slot = saved.slot;
        const struct
        {
            const char* held;
            ovxCriticalSection* lock;
        } cases[] = {
            {"the bank manager's lock", &ovxPresetManagerLock()},
            {"the engine lock", saved.engine->getEngineLock()},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(mixdown ? "mix-down engine, " : "real-time engine, ") + c.held);
            std::atomic<bool> named{false};
            HeldElsewhere writer(*c.lock);
            std::string answer;
            std::thread audio([&] {
                // Between two blocks, as a host that shows its list asks.
                std::vector<float> left(256), right(256);
                float* in[2] = {left.data(), right.data()};
                float* out[2] = {left.data(), right.data()};
                if (c.lock != saved.engine->getEngineLock())
                    plugin->processReplacing(in, out, 256);
                char name[256] = {};
                plugin->dispatcher(effGetProgramNameIndexed, slot, 0, name, 0.0f);
                answer = name;
                named = true;
            });
            const bool namedWhileHeld = cameWhileHeld(named);
            writer.letGo();
            audio.join();
            EXPECT_TRUE(namedWhileHeld) << "the name waited for the other thread";
            EXPECT_EQ(answer, "Held");
        }
    }
}

// A bank picked in the editor's bank list while another thread writes a bank (the bank manager's
// lock held, as another instance's save, a rename or an import holds it): the audio thread's next
// block does not wait for the write, and once the write is done the picked bank is current with
// no program of it chosen, in both engines.
TEST_F(WrapperFixture, ABankPickedInTheEditorWhileABankIsWrittenKeepsTheAudioPlaying)
{
    for (const bool mixdown : {false, true})
    {
        SCOPED_TRACE(mixdown ? "mix-down engine" : "real-time engine");
        const SavedProgram saved(mixdown, s_folder, "Held");
        ASSERT_GE(saved.slot, 0);
        ovxVSTWrapper* plugin = saved.plugin.get();
        const int other = saved.engine->newBank();
        ASSERT_GE(other, 0);
        ASSERT_NE(other, saved.bank);
        ASSERT_EQ(saved.engine->getCurrentBankID(), other);

        std::atomic<bool> picking{false}, picked{false}, played{false};
        HeldElsewhere writer(ovxPresetManagerLock());
        std::thread editor([&] {
            picking = true;
            picked = plugin->selectBank(saved.bank);
        });
        while (!picking)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Time for the pick to come to the bank manager's lock; a pick not there yet only makes
        // the block come sooner.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::thread audio = playOneBlock(*plugin, played);
        const bool playedWhileHeld = cameWhileHeld(played);
        const bool pickedWhileHeld = picked;
        writer.letGo();
        editor.join();
        audio.join();
        EXPECT_TRUE(playedWhileHeld) << "the block waited for the bank being written";
        EXPECT_FALSE(pickedWhileHeld);
        EXPECT_TRUE(picked.load());
        EXPECT_EQ(saved.engine->getCurrentBankID(), saved.bank);
        EXPECT_EQ(saved.engine->getCurrentProgramIndex(), -1);
    }
}

// The current program's name asked on the audio thread while a program change on another thread
// holds the engine lock (building its chain, looking its name up): the name comes while the other
// thread holds on, the name the host was given before, in both engines.
TEST_F(WrapperFixture, TheCurrentProgramNameAskedOnTheAudioThreadComesWhileTheEngineLockIsHeld)
{
    for (const bool mixdown : {false, true})
    {
        SCOPED_TRACE(mixdown ? "mix-down engine" : "real-time engine");
        const SavedProgram saved(mixdown, s_folder, "Held");
        ASSERT_GE(saved.slot, 0);
        ovxVSTWrapper* plugin = saved.plugin.get();
        plugin->dispatcher(effSetProgramName, 0, 0, const_cast<char*>("Current"), 0.0f);
        std::atomic<bool> named{false};
        HeldElsewhere change(*saved.engine->getEngineLock());
        std::string answer;
        std::thread audio([&] {
            char name[256] = {};
            plugin->dispatcher(effGetProgramName, 0, 0, name, 0.0f);
            answer = name;
            named = true;
        });
        const bool namedWhileHeld = cameWhileHeld(named);
        change.letGo();
        audio.join();
        EXPECT_TRUE(namedWhileHeld) << "the name waited for the engine lock";
        EXPECT_EQ(answer, "Current");
    }
}

// The bank's chunk asked on a host's thread while its file is slow to open (a disk busy with
// another write, a network folder): the read waits, the audio thread's block meanwhile does not,
// and the chunk is then the bank file's bytes, in both engines.
TEST_F(WrapperFixture, ABankChunkReadFromASlowDiskKeepsTheAudioPlaying)
{
    for (const bool mixdown : {false, true})
    {
        SCOPED_TRACE(mixdown ? "mix-down engine" : "real-time engine");
        const SavedProgram saved(mixdown, s_folder, "Held");
        ASSERT_GE(saved.slot, 0);
        const std::string path(saved.engine->getPresetManager()->getBankFileName(saved.bank).utf8_str());
        std::vector<unsigned char> stored;
        {
            // Closed before the lease, which no other open of the file may share.
            std::ifstream file(path, std::ios::binary);
            stored.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        ASSERT_FALSE(stored.empty());

        OpenHeldUp disk(path);
        ASSERT_TRUE(disk.held());
        std::atomic<bool> read{false}, played{false};
        unsigned char* image = nullptr;
        int size = -1;
        std::thread host([&] {
            saved.engine->getBank(&image, &size);
            read = true;
        });
        ASSERT_TRUE(cameWithin([&disk] { return disk.opening(); })) << "the bank's file was not opened";
        std::thread audio = playOneBlock(*saved.plugin, played);
        const bool playedWhileHeld = cameWhileHeld(played);
        const bool readWhileHeld = read;
        disk.letGo();
        host.join();
        audio.join();
        EXPECT_TRUE(playedWhileHeld) << "the block waited for the bank's read";
        EXPECT_FALSE(readWhileHeld);
        EXPECT_EQ(std::vector<unsigned char>(image, image + std::max(size, 0)), stored);
        delete[] image;
    }
}
