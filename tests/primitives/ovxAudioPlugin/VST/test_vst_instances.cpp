// Many instances of SonderixVst.so in one host process, as a DAW loads it: every instance plays,
// block for block and bit for bit, what it plays alone, whether the blocks of all of them come on
// one thread in turn or on one thread each at once, with different chains or the same module in
// each; and creating, playing and closing instances costs nothing that grows with their number.
//
// The chains are made by our own engine in a child process (one chunk per catalogue module), so
// that this process starts no toolkit before the plug-in does.

#include "Snd3Catalogue.h"
#include "ovxModuleTestRig.h"
#include "ovxVstTestHost.h"

#include <wx/toplevel.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace ovxvst;

namespace
{
// The data folder as an installation leaves it (the factory impulses, reverbs and banks), so that no
// chain misses a file and no box comes up.
Installation& installation()
{
    static Installation instance(true);
    return instance;
}

constexpr int kFrames = 256;
constexpr int kBlocks = 48;

std::string chunkFolder()
{
    return installation().dir() + "/instance-chunks";
}

// In a child: one program chunk per catalogue module, the module alone in the chain at its
// defaults. Exit status 0 when all were written.
int writeChunksInChild(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    for (const std::string& name : snd3ModuleNames())
    {
        if (name == "vsthost")
            continue;
        ovxModuleRig<float, 0> rig;
        if (!rig.insert(name))
            continue;
        const ovxBytes chunk = rig.programChunk();
        std::ofstream(folder + "/" + name + ".chunk", std::ios::binary)
            .write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    }
    // A bank of two programs for the program changes: an empty chain and a wah.
    ovxModuleRig<float, 0> rig;
    if (rig.engine.saveProgramToBank("Instances", -1, "Empty", -1) != 0)
        return 2;
    rig.insert("wah");
    if (rig.engine.saveProgramToBank("Instances", rig.engine.getCurrentBankID(), "Wah", -1) != 1)
        return 3;
    std::error_code error;
    std::filesystem::copy(std::string(rig.installation.path().utf8_str()) + "/banks", folder + "/../banks",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          error);
    if (error)
        return 4;
    return 0;
}

std::map<std::string, std::vector<unsigned char>>& chunks()
{
    static std::map<std::string, std::vector<unsigned char>> all;
    if (!all.empty())
        return all;
    const pid_t child = fork();
    if (child == 0)
        _exit(writeChunksInChild(chunkFolder()));
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const auto& entry : std::filesystem::directory_iterator(chunkFolder()))
    {
        std::ifstream file(entry.path(), std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        all[entry.path().stem().string()] = bytes;
    }
    return all;
}

// The input of one instance: noise of its own seed over a sine, at about -12 dBFS.
struct Signal
{
    explicit Signal(std::uint32_t seed) : state(seed * 2654435761u + 1u), phase(seed * 0.37) {}
    void fill(std::vector<float>& l, std::vector<float>& r)
    {
        for (std::size_t i = 0; i < l.size(); ++i)
        {
            state = state * 1664525u + 1013904223u;
            const float noise = static_cast<float>(static_cast<std::int32_t>(state)) / 2147483648.0f;
            phase += 2.0 * 3.141592653589793 * 220.0 / 48000.0;
            l[i] = 0.15f * noise + 0.1f * static_cast<float>(std::sin(phase));
            r[i] = 0.1f * static_cast<float>(std::sin(phase * 1.5)) - 0.15f * noise;
        }
    }
    std::uint32_t state;
    double phase;
};

// One instance with its chain and its input; its output block by block.
struct Player
{
    Player(const PluginLibrary& library, const std::vector<unsigned char>& chunk, std::uint32_t seed, bool mixdown,
           float rate = 48000.0f, int blockFrames = kFrames)
        : signal(seed), frames(blockFrames)
    {
        installation().setQualityMode(mixdown);
        plugin = std::make_unique<Instance>(library);
        installation().setQualityMode(false);
        if (!plugin->effect)
            return;
        plugin->start(rate, frames);
        plugin->setChunk(chunk);
    }
    void play()
    {
        std::vector<float> in[2] = {std::vector<float>(frames), std::vector<float>(frames)};
        std::vector<float> out[2] = {std::vector<float>(frames), std::vector<float>(frames)};
        signal.fill(in[0], in[1]);
        float* inputs[2] = {in[0].data(), in[1].data()};
        float* outputs[2] = {out[0].data(), out[1].data()};
        plugin->effect->processReplacing(plugin->effect, inputs, outputs, frames);
        played.insert(played.end(), out[0].begin(), out[0].end());
        played.insert(played.end(), out[1].begin(), out[1].end());
    }
    std::unique_ptr<Instance> plugin;
    Signal signal;
    int frames;
    std::vector<float> played;
};

struct Case
{
    std::string module;
    std::uint32_t seed;
    bool mixdown;
    float rate = 48000.0f;
    int frames = kFrames;
};

// What the case plays alone in the process.
std::vector<float> alone(const PluginLibrary& library, const Case& c)
{
    Player p(library, chunks()[c.module], c.seed, c.mixdown, c.rate, c.frames);
    for (int b = 0; b < kBlocks; ++b)
        p.play();
    return p.played;
}

struct VstInstances : ::testing::Test
{
    VstInstances()
    {
        installation().setQualityMode(false);
        installation().mark();
        HostState::get().clear();
    }
    PluginLibrary library;
};

std::vector<std::string> moduleNames()
{
    std::vector<std::string> names;
    for (const auto& [name, bytes] : chunks())
        names.push_back(name);
    return names;
}

// What each case plays alone, then the cases made again to play together.
struct Ensemble
{
    Ensemble(const PluginLibrary& library, const std::vector<Case>& cases)
    {
        for (const Case& c : cases)
            references.push_back(alone(library, c));
        for (const Case& c : cases)
            players.push_back(std::make_unique<Player>(library, chunks()[c.module], c.seed, c.mixdown, c.rate, c.frames));
    }
    std::vector<std::vector<float>> references;
    std::vector<std::unique_ptr<Player>> players;
};

// Plays the cases together, on one thread in turn or one thread each, and compares with each alone.
void playTogether(const PluginLibrary& library, const std::vector<Case>& cases, bool threads)
{
    const Ensemble ensemble(library, cases);
    const auto& references = ensemble.references;
    const auto& players = ensemble.players;
    if (threads)
    {
        std::barrier sync(static_cast<std::ptrdiff_t>(players.size()));
        std::vector<std::thread> running;
        for (auto& p : players)
            running.emplace_back([&sync, player = p.get()] {
                for (int b = 0; b < kBlocks; ++b)
                {
                    sync.arrive_and_wait();
                    player->play();
                }
            });
        for (auto& t : running)
            t.join();
    }
    else
        for (int b = 0; b < kBlocks; ++b)
            for (auto& p : players)
                p->play();
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(firstDifference(players[i]->played, references[i]), -1)
            << cases[i].module << " seed " << cases[i].seed << (cases[i].mixdown ? " mix-down" : " real-time") << " at "
            << cases[i].rate << " Hz in blocks of " << cases[i].frames << (threads ? " on threads" : " in turn");
}
}  // namespace

// The references: every module plays the same bits alone at each run, and the chunks do set the
// chains (nearly every module plays something of its own).
TEST_F(VstInstances, EachModuleAloneTwicePlaysTheSameBits)
{
    std::set<std::vector<float>> sounds;
    for (const std::string& name : moduleNames())
        for (bool mixdown : {false, true})
        {
            const std::vector<float> first = alone(library, {name, 1, mixdown});
            EXPECT_EQ(firstDifference(first, alone(library, {name, 1, mixdown})), -1)
                << name << (mixdown ? " mix-down" : " real-time");
            sounds.insert(first);
        }
    EXPECT_GT(sounds.size(), moduleNames().size());
}

TEST_F(VstInstances, DifferentModulesTogetherPlayWhatEachPlaysAlone)
{
    const auto names = moduleNames();
    for (std::size_t count : {2u, 8u, 32u})
        for (bool threads : {false, true})
        {
            std::vector<Case> cases;
            for (std::size_t i = 0; i < count; ++i)
                cases.push_back({names[(i * 7 + count) % names.size()], static_cast<std::uint32_t>(i + 1), i % 3 == 1});
            playTogether(library, cases, threads);
        }
}

// A host's tracks at several sample rates and block lengths at once (a project of 44.1 kHz beside
// an offline render at 96 kHz, a plug-in that asks for its own length): whatever a module works out
// for a rate or a length is its own instance's.
TEST_F(VstInstances, InstancesAtDifferentRatesAndBlockLengthsPlayWhatEachPlaysAlone)
{
    const float rates[] = {44100.0f, 48000.0f, 96000.0f, 22050.0f, 192000.0f, 88200.0f};
    const int lengths[] = {256, 64, 1024, 100, 32, 512, 4096};
    for (const std::string& name : moduleNames())
    {
        std::vector<Case> cases;
        for (std::uint32_t i = 0; i < 6; ++i)
            cases.push_back({name, i + 1, i % 2 == 1, rates[i], lengths[(i + name.size()) % 7]});
        playTogether(library, cases, true);
    }
}

TEST_F(VstInstances, TheSameModuleInEachPlaysWhatEachPlaysAlone)
{
    for (const std::string& name : moduleNames())
    {
        std::vector<Case> cases;
        for (std::uint32_t i = 0; i < 4; ++i)
            cases.push_back({name, i + 1, i == 3});
        playTogether(library, cases, true);
    }
}

namespace
{
// What the process holds: threads, open files, resident kilobytes.
struct Holdings
{
    std::size_t threads = 0, files = 0, residentKb = 0;
};
Holdings holdings()
{
    Holdings h;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        (void)e, ++h.threads;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        (void)e, ++h.files;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            h.residentKb = std::stoul(line.substr(6));
    return h;
}

// A round of instances: made, playing a chain, editors opened and closed (under a display), closed
// in the order they were made while the later ones play.
void instanceRound(const PluginLibrary& library, std::size_t count, bool editors)
{
    const auto names = moduleNames();
    std::vector<std::unique_ptr<Player>> players;
    for (std::size_t i = 0; i < count; ++i)
        players.push_back(std::make_unique<Player>(library, chunks()[names[(i * 11) % names.size()]],
                                                   static_cast<std::uint32_t>(i), i % 2 == 1));
    std::vector<std::unique_ptr<HostWindow>> windows;
    if (editors)
        for (auto& p : players)
        {
            windows.push_back(std::make_unique<HostWindow>(900, 600));
            EXPECT_EQ(p->plugin->dispatch(effEditOpen, 0, 0, windows.back()->handle()), 1);
            p->plugin->dispatch(effEditIdle);
        }
    for (auto& p : players)
        p->play();
    while (!players.empty())
    {
        players.front().reset();  // the first made goes, with its editor open
        if (editors)
        {
            EXPECT_TRUE(windows.front()->children().empty()) << "a window left in the host's";
            windows.erase(windows.begin());
        }
        for (auto& p : players)
            if (p)
            {
                p->play();
                if (editors)
                    p->plugin->dispatch(effEditIdle);
            }
        players.erase(players.begin());
    }
}
}  // namespace

// Instances made and closed round after round (the first made going first with its editor open,
// while the later ones play and show theirs) hold no more threads, open files or memory after the
// last round than after the first, and leave no window of ours, in a host's window or of its own.
struct Rounds
{
    const char* name;
    std::size_t instances;
    int rounds;
    bool editors;
};
void PrintTo(const Rounds& r, std::ostream* out)
{
    *out << r.name;
}
struct VstInstanceRounds : VstInstances, ::testing::WithParamInterface<Rounds>
{
};

TEST_P(VstInstanceRounds, LeaveNothingBehind)
{
    const Rounds& r = GetParam();
    if (r.editors)
        OVX_NEED(haveDisplay(), "display", "no X display");
    // What lives for the process's whole run (the toolkit's caches, the skin) settles in the first
    // rounds.
    for (int round = 0; round < 3; ++round)
        instanceRound(library, r.instances, r.editors);
    const Holdings before = holdings();
    for (int round = 0; round < r.rounds; ++round)
        instanceRound(library, r.instances, r.editors);
    const Holdings middle = holdings();
    for (int round = 0; round < r.rounds; ++round)
        instanceRound(library, r.instances, r.editors);
    const Holdings after = holdings();
    // Fewer is no leak: the toolkit's pool lets an idle thread go after a while.
    EXPECT_LE(after.threads, before.threads);
    EXPECT_LE(after.files, before.files);
    // The resident size also holds what the allocator keeps of freed memory, which a busy machine's
    // timing can move once; a leak grows it again in every stretch of rounds.
    const std::size_t first = middle.residentKb - std::min(middle.residentKb, before.residentKb);
    const std::size_t second = after.residentKb - std::min(after.residentKb, middle.residentKb);
    EXPECT_LT(std::min(first, second), 1024u) << before.residentKb << ", " << middle.residentKb << " and "
                                               << after.residentKb << " kB";
    EXPECT_EQ(wxTopLevelWindows.GetCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Instances, VstInstanceRounds,
                         ::testing::Values(Rounds{"WithoutEditors", 8, 10, false}, Rounds{"WithEditorsOpen", 4, 6, true}),
                         [](const ::testing::TestParamInfo<Rounds>& info) { return std::string(info.param.name); });

namespace
{
VstMidiEvent midi(int status, int a, int b)
{
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof(VstMidiEvent);
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(a);
    e.midiData[2] = static_cast<char>(b);
    return e;
}
void send(Instance& plugin, VstMidiEvent e)
{
    VstEvents list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&e);
    plugin.dispatch(effProcessEvents, 0, 0, &list);
}
}  // namespace

// While one instance is edited every way a host can (parameters, programs, chunks, MIDI controllers
// and program changes, names) and plays, and other instances come and go, the others play on their
// threads what they play alone.
TEST_F(VstInstances, EditingOneLeavesWhatTheOthersPlay)
{
    const std::vector<Case> cases = {{"amp_velkorKRQ", 3, false}, {"reverb_2", 4, true}, {"fx_vcl2", 5, false},
                                     {"amp_velkorKRQ", 6, true}};
    const Ensemble ensemble(library, cases);
    const auto& references = ensemble.references;
    const auto& players = ensemble.players;
    Player edited(library, chunks()["amp_velkorKRQ"], 9, false);
    std::atomic<bool> done{false};
    std::vector<std::thread> running;
    for (auto& p : players)
        running.emplace_back([player = p.get()] {
            for (int b = 0; b < kBlocks; ++b)
            {
                player->play();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    running.emplace_back([&] {
        while (!done)
            edited.play();
    });
    const auto names = moduleNames();
    Instance& e = *edited.plugin;
    const int params = e.effect->numParams;
    // The edits come on a thread of the host's own, while its GUI thread adds and removes tracks.
    std::thread editing([&] {
        for (int round = 0; round < 40; ++round)
        {
            for (int i = 0; i < params; ++i)
                e.effect->setParameter(e.effect, i, static_cast<float>((round * 37 + i * 11) % 100) / 100.0f);
            send(e, midi(0xB0, round % 128, (round * 5) % 128));
            send(e, midi(0xC0, round % 2, 0));
            e.dispatch(effSetProgram, 0, round % 2);
            char name[64] = {};
            e.dispatch(effGetProgramNameIndexed, round % 2, 0, name);
            e.dispatch(effSetProgramName, 0, 0, const_cast<char*>("Edited"));
            if (round % 4 == 0)
                e.setChunk(chunks()[names[static_cast<std::size_t>(round) % names.size()]]);
            (void)e.chunk();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    for (int track = 0; track < 12; ++track)
    {
        Player added(library, chunks()[names[static_cast<std::size_t>(track * 5) % names.size()]], 20, track % 2 == 1);
        added.play();
    }
    editing.join();
    for (std::size_t i = 0; i < players.size(); ++i)
        running[i].join();
    done = true;
    running.back().join();
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(firstDifference(players[i]->played, references[i]), -1) << cases[i].module << " seed " << cases[i].seed;
}

// A host asks for program names on several threads at once: its instances on one thread each (one
// track's instance each), or one instance on several (its program list filled while another of its
// threads names the programs): each answer is the name of the slot asked, of the instance asked,
// never the one another request was being answered meanwhile.
TEST_F(VstInstances, ProgramNamesAskedOnSeveralThreadsAtOnceAreEachSlotsOwn)
{
    (void)chunks();  // the bank of two programs
    const struct
    {
        const char* way;
        int instances;
    } ways[] = {{"an instance on each thread", 4}, {"one instance on every thread", 1}};
    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.way);
        std::vector<std::unique_ptr<Instance>> plugins;
        for (int i = 0; i < way.instances; ++i)
            plugins.push_back(std::make_unique<Instance>(library));
        auto asked = [&](int thread) -> Instance& {
            return *plugins[static_cast<std::size_t>(thread % way.instances)];
        };
        std::vector<std::string> expected;
        for (int i = 0; i < 4; ++i)
        {
            char name[64] = {};
            asked(i).dispatch(effGetProgramNameIndexed, i % 2, 0, name);
            expected.push_back(name);
        }
        ASSERT_NE(expected[0], expected[1]);
        std::atomic<int> wrong{0};
        std::vector<std::thread> asking;
        for (int i = 0; i < 4; ++i)
            asking.emplace_back([&, i] {
                for (int n = 0; n < 100000; ++n)
                {
                    char text[64] = {};
                    asked(i).dispatch(effGetProgramNameIndexed, i % 2, 0, text);
                    if (expected[static_cast<std::size_t>(i)] != text)
                        ++wrong;
                }
            });
        for (std::thread& t : asking)
            t.join();
        EXPECT_EQ(wrong.load(), 0) << "\"" << expected[0] << "\" and \"" << expected[1] << "\"";
    }
}

// A host's GUI thread works one instance every way at once while its audio thread plays it block
// by block, automating a parameter and sending a controller in every block and a program change
// now and then: the editor opened and closed, parameters set and shown, chunks and programs
// loaded, the state taken, the rate and block size changed. Every block it plays is finite, and
// the editor opens every time (a ThreadSanitizer build reports any value the threads meet at
// without order).
TEST_F(VstInstances, TheGuiThreadWorksAnInstanceWhileItsAudioThreadPlaysAndAutomates)
{
    OVX_NEED(haveDisplay(), "display", "no X display");
    const auto names = moduleNames();
    Player p(library, chunks()["amp_velkorKRQ"], 9, false);
    Instance& e = *p.plugin;
    const int params = e.effect->numParams;
    ASSERT_GT(params, 0);
    HostWindow window;
    ASSERT_TRUE(window.ok());
    std::atomic<bool> done{false};
    std::atomic<int> notFinite{0};
    std::thread audio([&] {
        for (int b = 0; !done; ++b)
        {
            e.effect->setParameter(e.effect, b % params, static_cast<float>(b % 100) / 100.0f);
            send(e, midi(0xB0, b % 128, (b * 5) % 128));
            if (b % 50 == 0)
                send(e, midi(0xC0, (b / 50) % 2, 0));
            p.play();
            for (float v : p.played)
                if (!std::isfinite(v))
                    ++notFinite;
            p.played.clear();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    for (int round = 0; round < 30; ++round)
    {
        EXPECT_EQ(e.dispatch(effEditOpen, 0, 0, window.handle()), 1) << round;
        for (int i = 0; i < 5; ++i)
        {
            e.dispatch(effEditIdle);
            e.effect->setParameter(e.effect, (round + i) % params, 0.3f);
            char text[64] = {};
            e.dispatch(effGetParamDisplay, i % params, 0, text);
            e.effect->getParameter(e.effect, i % params);
        }
        if (round % 3 == 0)
            e.setChunk(chunks()[names[static_cast<std::size_t>(round) % names.size()]]);
        if (round % 3 == 1)
            e.dispatch(effSetProgram, 0, round % 2);
        char name[64] = {};
        e.dispatch(effGetProgramName, 0, 0, name);
        (void)e.dispatch(effGetProgram);
        (void)e.chunk();
        (void)e.chunk(false);
        if (round % 5 == 2)
        {
            e.dispatch(effSetSampleRate, 0, 0, nullptr, round % 2 ? 44100.0f : 48000.0f);
            e.dispatch(effSetBlockSize, 0, round % 2 ? 512 : 256);
        }
        e.dispatch(effEditIdle);
        e.dispatch(effEditClose);
        e.dispatch(effIdle);
    }
    done = true;
    audio.join();
    EXPECT_EQ(notFinite.load(), 0);
}
