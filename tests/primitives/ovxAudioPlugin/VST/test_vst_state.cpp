// SonderixVst.so's state as DAWs read and write it: a host that asks for the chunk on its audio
// thread between blocks (while it saves a project, or at every block as an autosave does), on
// another thread while the blocks play, or while programs change; and one that gives a chunk back
// (a project reload, an undo, the same chunk twice, in the program and the bank form, from another
// rate or the other engine). The data folder holds the factory banks, so that every instance starts
// with the first factory program, a chain of compressor, chorus, amp, cabinet and room.

#include "ovxAllocGuard.h"
#include "ovxVstTestHost.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

using namespace ovxvst;

namespace
{
Installation& installation()
{
    static Installation instance(true);
    return instance;
}

constexpr int kFrames = 256;
// 40,960 frames: in the mix-down engine four times as many internal samples; longer than the
// 10,000 samples of silence and the 10,000 of fade-in that follow a restarted fade.
constexpr int kBlocks = 160;

// One instance of the given engine, started at the rate, with its input: a plucked 110 Hz tone
// again every 8192 frames; its output, both channels, block by block.
struct Player
{
    explicit Player(const PluginLibrary& library, bool mixdown, float rate = 48000.0f)
    {
        installation().setQualityMode(mixdown);
        plugin = std::make_unique<Instance>(library);
        installation().setQualityMode(false);
        if (plugin->effect)
            plugin->start(rate, kFrames);
    }
    void play()
    {
        for (int i = 0; i < kFrames; ++i, ++frame)
        {
            const double t = (frame % 8192) / 48000.0;
            in[i] = static_cast<float>(0.3 * std::exp(-8.0 * t) * std::sin(2.0 * std::numbers::pi * 110.0 * t));
        }
        float* inputs[2] = {in.data(), in.data()};
        float* outputs[2] = {out[0].data(), out[1].data()};
        plugin->effect->processReplacing(plugin->effect, inputs, outputs, kFrames);
        for (const auto& channel : out)
            played.insert(played.end(), channel.begin(), channel.end());
    }
    std::unique_ptr<Instance> plugin;
    std::vector<float> in = std::vector<float>(kFrames);
    std::vector<float> out[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    std::vector<float> played;
    long frame = 0;
};

double peak(const std::vector<float>& samples)
{
    double found = 0.0;
    for (float v : samples)
        found = std::max(found, static_cast<double>(std::fabs(v)));
    return found;
}

// What an instance of the engine plays when nothing asks for its state.
std::vector<float> undisturbed(const PluginLibrary& library, bool mixdown)
{
    Player p(library, mixdown);
    for (int b = 0; b < kBlocks; ++b)
        p.play();
    return p.played;
}

struct VstState : ::testing::TestWithParam<bool>
{
    VstState()
    {
        installation().setQualityMode(false);
        installation().mark();
        HostState::get().clear();
    }
    PluginLibrary library;
};

std::string buildName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "MixDown" : "RealTime";
}
}  // namespace

// A host that saves its project asks for the chunk on its audio thread between two blocks, some at
// every block: the sound goes on bit for bit as if nobody had asked (a read used to silence the
// next 10,000 samples and fade in over 10,000 more, each time), and every chunk is the same.
TEST_P(VstState, StateReadBetweenBlocksOnTheAudioThreadLeavesTheSoundAsItWas)
{
    const std::vector<float> reference = undisturbed(library, GetParam());
    ASSERT_GT(peak(reference), 0.01) << "the factory program plays nothing";

    struct Case
    {
        const char* host;
        int firstRead;
        int every;
    };
    for (const Case& c : {Case{"saves once, while the fade-in of the start still runs", 10, kBlocks},
                          Case{"saves once, well into the sound", 100, kBlocks},
                          Case{"saves every 16 blocks", 3, 16},
                          Case{"autosaves at every block", 0, 1}})
    {
        SCOPED_TRACE(c.host);
        Player p(library, GetParam());
        ASSERT_NE(p.plugin->effect, nullptr);
        // Before the first block no thread plays yet.
        const std::vector<unsigned char> first = p.plugin->chunk();
        ASSERT_GT(first.size(), 76u);
        int reads = 0;
        for (int b = 0; b < kBlocks; ++b)
        {
            if (b >= c.firstRead && (b - c.firstRead) % c.every == 0)
            {
                EXPECT_EQ(p.plugin->chunk(), first) << "block " << b;
                ++reads;
            }
            p.play();
        }
        EXPECT_GT(reads, 0);
        EXPECT_EQ(firstDifference(p.played, reference), -1);
    }
}

// A host that saves on its audio thread between its blocks, some at every block (an autosave), and
// reads the chunk where the plug-in hands it: once the thread has read one chunk of this chain, the
// next reads allocate nothing there and hand out the same bytes, whichever program of the bank
// plays.
TEST_P(VstState, StateReadOnTheAudioThreadAllocatesNothingOnceItHasReadOne)
{
    for (const VstIntPtr program : {VstIntPtr(0), VstIntPtr(1), VstIntPtr(2)})
    {
        SCOPED_TRACE("program " + std::to_string(program));
        Player p(library, GetParam());
        ASSERT_NE(p.plugin->effect, nullptr);
        if (program > 0)
            p.plugin->dispatch(effSetProgram, 0, program);
        const std::vector<unsigned char> expected = p.plugin->chunk();
        ASSERT_GT(expected.size(), 76u);
        std::size_t allocations = 0;
        int reads = 0, differing = 0;
        std::thread audio([&] {
            // The thread's first read and block, before the watch.
            (void)p.plugin->chunk();
            p.play();
            for (int b = 0; b < 20; ++b)
            {
                void* data = nullptr;
                VstIntPtr size = 0;
                {
                    ovxAllocGuard guard;
                    size = p.plugin->dispatch(effGetChunk, 1, 0, &data);
                    allocations += guard.allocations();
                }
                const auto* bytes = static_cast<const unsigned char*>(data);
                if (!bytes || std::vector<unsigned char>(bytes, bytes + size) != expected)
                    ++differing;
                ++reads;
                p.play();
            }
        });
        audio.join();
        EXPECT_EQ(differing, 0) << "of " << reads;
        EXPECT_EQ(allocations, 0u) << "over " << reads << " reads of " << expected.size() << " bytes";
    }
}

// A host that saves on its own thread while the blocks play on the audio thread: the blocks play
// bit for bit as if nobody had asked, and every chunk is the one the program had before.
TEST_P(VstState, StateReadOnAnotherThreadWhileBlocksPlayLeavesTheSoundAsItWas)
{
    const std::vector<float> reference = undisturbed(library, GetParam());
    Player p(library, GetParam());
    ASSERT_NE(p.plugin->effect, nullptr);
    const std::vector<unsigned char> first = p.plugin->chunk();
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int b = 0; b < kBlocks; ++b)
            p.play();
        done = true;
    });
    int reads = 0, differing = 0;
    while (!done)
    {
        if (p.plugin->chunk() != first)
            ++differing;
        ++reads;
    }
    audio.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(differing, 0) << "of " << reads;
    EXPECT_EQ(firstDifference(p.played, reference), -1);
}

// A host that asks on two threads at once (an autosave on one while the user saves on another)
// gets a whole chunk on each: the chunk one request hands out stays readable while the other is
// answered (a request used to release the buffer of the one before, which the other thread's host
// was still copying: 3 to 40 of 10,000 reads came back garbled, and a run ended on a double free).
TEST_P(VstState, StateReadOnTwoThreadsAtOnceIsWholeOnEach)
{
    Player p(library, GetParam());
    ASSERT_NE(p.plugin->effect, nullptr);
    const std::vector<unsigned char> first = p.plugin->chunk();
    ASSERT_GT(first.size(), 76u);
    std::atomic<int> garbled{0};
    auto saves = [&] {
        for (int k = 0; k < 5000; ++k)
            if (p.plugin->chunk() != first)
                ++garbled;
    };
    std::thread autosave(saves), user(saves);
    autosave.join();
    user.join();
    EXPECT_EQ(garbled, 0) << "of 10000";
}

// However many requests another thread makes meanwhile (an autosave running on while the user's
// save is slow to copy its chunk), the chunk a thread was handed stays whole until that thread
// asks again; its own next request releases it.
TEST_P(VstState, AChunkStaysWholeUntilItsOwnThreadAsksAgain)
{
    Player p(library, GetParam());
    ASSERT_NE(p.plugin->effect, nullptr);
    const std::vector<unsigned char> first = p.plugin->chunk();
    void* data = nullptr;
    const VstIntPtr size = p.plugin->dispatch(effGetChunk, 1, 0, &data);
    ASSERT_EQ(static_cast<std::size_t>(size), first.size());
    // Another program, so that a buffer released and used again would read differently.
    p.plugin->dispatch(effSetProgram, 0, 1);
    std::thread([&] {
        for (int k = 0; k < 100; ++k)
            EXPECT_NE(p.plugin->chunk(), first);
    }).join();
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + size), first);
}

// A host that saves on a thread of its own for each request (a task that hands the chunk it was
// given to the thread that writes the project, then ends): the system names the next thread it
// starts as it named the one that ended, and that thread's request, another program's chunk, must
// not be written into the bytes the ended one was handed, which the writer is still copying. The
// factory programs' chunks differ in length: the later thread's is shorter in two cases and longer
// in one (where bytes grown for it would leave the ended thread's chunk freed).
TEST_P(VstState, AChunkHandedOverByAThreadThatEndedStaysWholeWhenTheNextThreadAsks)
{
    const struct
    {
        const char* what;
        VstIntPtr first;   // the program whose chunk the ended thread was handed
        VstIntPtr later;   // the program the next thread reads
    } cases[] = {{"another program", 0, 1}, {"a third one", 1, 2}, {"back to the first", 2, 0}};
    Player p(library, GetParam());
    ASSERT_NE(p.plugin->effect, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        p.plugin->dispatch(effSetProgram, 0, c.first);
        const std::vector<unsigned char> expected = p.plugin->chunk();
        void* data = nullptr;
        VstIntPtr size = 0;
        std::thread::id ended;
        std::thread([&] {
            size = p.plugin->dispatch(effGetChunk, 1, 0, &data);
            ended = std::this_thread::get_id();
        }).join();
        ASSERT_EQ(static_cast<std::size_t>(size), expected.size());
        p.plugin->dispatch(effSetProgram, 0, c.later);
        const std::vector<unsigned char> other = p.plugin->chunk();
        ASSERT_NE(other, expected);
        bool sameName = false;
        std::thread([&] {
            sameName = std::this_thread::get_id() == ended;
            EXPECT_EQ(p.plugin->chunk(), other);
        }).join();
        EXPECT_TRUE(sameName) << "the system named the next thread otherwise: the case shows nothing";
        const auto* bytes = static_cast<const unsigned char*>(data);
        EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + size), expected);
    }
}

// While the host changes the program, or restores one chunk and then another (an undo and a redo),
// on its own thread as blocks play, every chunk read on a third thread is one of the two programs
// whole, never part of one and part of the other.
TEST_P(VstState, StateReadWhileTheChainIsReplacedIsAlwaysOneWholeProgram)
{
    Player p(library, GetParam());
    ASSERT_NE(p.plugin->effect, nullptr);
    const std::vector<unsigned char> first = p.plugin->chunk();
    p.plugin->dispatch(effSetProgram, 0, 1);
    ASSERT_EQ(p.plugin->dispatch(effGetProgram), 1);
    const std::vector<unsigned char> second = p.plugin->chunk();
    ASSERT_NE(second, first);
    p.plugin->dispatch(effSetProgram, 0, 0);
    ASSERT_EQ(p.plugin->chunk(), first);

    for (const bool restores : {false, true})
    {
        SCOPED_TRACE(restores ? "chunks restored" : "programs changed");
        std::atomic<bool> done{false};
        std::thread audio([&] {
            while (!done)
                p.play();
        });
        std::thread host([&] {
            for (int k = 1; k <= 40; ++k)
            {
                if (restores)
                    p.plugin->setChunk(k % 2 ? second : first);
                else
                    p.plugin->dispatch(effSetProgram, 0, k % 2);
            }
            done = true;
        });
        // The reads go on through this instance's own buffer, which only this thread asks for.
        int reads = 0, whole = 0;
        while (!done)
        {
            const std::vector<unsigned char> read = p.plugin->chunk();
            whole += read == first || read == second;
            ++reads;
        }
        host.join();
        audio.join();
        EXPECT_GT(reads, 0);
        EXPECT_EQ(whole, reads);
        EXPECT_EQ(p.plugin->chunk(), first);
    }
}

// A chunk given back (a project reload, an undo) plays what the program it was taken of plays,
// bit for bit, whichever rate or engine it was taken at, in the program and the bank form, and
// given twice; and it reads back as it was given.
TEST_P(VstState, StateWrittenPlaysWhatItsProgramPlays)
{
    Player chosen(library, GetParam());
    ASSERT_NE(chosen.plugin->effect, nullptr);
    chosen.plugin->dispatch(effSetProgram, 0, 1);
    for (int b = 0; b < kBlocks; ++b)
        chosen.play();
    ASSERT_GT(peak(chosen.played), 0.01);

    struct Case
    {
        const char* source;
        bool mixdown;
        float rate;
        bool bankForm;
        int times;
    };
    for (const Case& c : {Case{"this engine at this rate", GetParam(), 48000.0f, false, 1},
                          Case{"this engine at 44.1 kHz", GetParam(), 44100.0f, false, 1},
                          Case{"this engine at 96 kHz", GetParam(), 96000.0f, false, 1},
                          Case{"the other engine", !GetParam(), 48000.0f, false, 1},
                          Case{"this engine, in the bank form", GetParam(), 48000.0f, true, 1},
                          Case{"this engine, given twice", GetParam(), 48000.0f, false, 2}})
    {
        SCOPED_TRACE(c.source);
        std::vector<unsigned char> given;
        {
            Player source(library, c.mixdown, c.rate);
            ASSERT_NE(source.plugin->effect, nullptr);
            source.plugin->dispatch(effSetProgram, 0, 1);
            for (int b = 0; b < 8; ++b)
                source.play();
            given = source.plugin->chunk(!c.bankForm);
        }
        ASSERT_GT(given.size(), 76u);
        Player p(library, GetParam());
        for (int k = 0; k < c.times; ++k)
            p.plugin->dispatch(effSetChunk, c.bankForm ? 0 : 1, static_cast<VstIntPtr>(given.size()), given.data());
        EXPECT_EQ(p.plugin->chunk(), given);
        for (int b = 0; b < kBlocks; ++b)
            p.play();
        EXPECT_EQ(firstDifference(p.played, chosen.played), -1);
    }
}


// A project rendered right after it was loaded plays many times faster than real time (this chain
// about 100 times in the real-time engine and 20 in the mix-down engine, here): the program change
// its automation sends once a second of audio has played since the restore is taken, as when the
// project plays in real time (it used to be dropped for the first second by the clock, the first
// 20 to 100 seconds of the render); the host's own program change right after the restore is
// still dropped.
TEST_P(VstState, AProgramChangeOnceASecondOfAudioHasPlayedSinceARestoreIsTaken)
{
    std::vector<unsigned char> project;
    {
        Player saved(library, GetParam());
        ASSERT_NE(saved.plugin->effect, nullptr);
        saved.plugin->dispatch(effSetProgram, 0, 1);
        project = saved.plugin->chunk();
    }
    Player render(library, GetParam());
    ASSERT_NE(render.plugin->effect, nullptr);
    render.plugin->setChunk(project);
    render.plugin->dispatch(effSetProgram, 0, 0);
    EXPECT_EQ(render.plugin->dispatch(effGetProgram), -1) << "the host's stored program undid the restore";
    EXPECT_EQ(installation().logCount("Preset timer too close. Canceling setProgram(int)"), 1u);

    const int aSecond = 48000 / kFrames + 1;
    for (int b = 0; b < aSecond; ++b)
        render.play();
    render.plugin->dispatch(effSetProgram, 0, 2);
    EXPECT_EQ(render.plugin->dispatch(effGetProgram), 2);
    EXPECT_EQ(installation().logCount("Preset timer too close. Canceling setProgram(int)"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Builds, VstState, ::testing::Values(false, true), buildName);
