// The host object against our own test plug-ins: the file test in its helper program survives
// libraries that crash, hang, exit or are no plug-in; loading checks the effect record; processing
// hands every declared channel a buffer, silences non-finite output and delivers MIDI once per
// block; chunks, counts and texts a plug-in hands back are held to their bounds.

#include "ovxAllocGuard.h"
#include "ovxVSThost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace
{
std::string plugin(const char* kind)
{
    return std::string(OVX_TEST_PLUGIN_DIR) + "/" + kind + ".so";
}

int32_t idOf(int kind)
{
    return ovxFourCharCode("OvGn") + kind;
}

class VstHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ovxVSThost::setQueryHelper(OVX_VST_PROBE);
        ovxVSThost::setQueryTimeoutMs(20000);
    }
};

struct QueryCase
{
    const char* kind;
    ovxVstQueryOutcome outcome;
    int32_t id;
    const char* name;
};

TEST_F(VstHostTest, FileTestRecordsEveryKindOfLibraryAndSurvivesIt)
{
    const QueryCase cases[] = {
        {"gain", ovxVstQueryOutcome::plugin, idOf(1), "Test Gain"},
        {"liar", ovxVstQueryOutcome::plugin, idOf(4), "Gain effect"},   // no product string: the effect name
        {"nan", ovxVstQueryOutcome::plugin, idOf(6), "Test Gain"},      // found under "main"
        {"crash_entry", ovxVstQueryOutcome::crashed, -1, "crash_entry"},
        {"exit_on_open", ovxVstQueryOutcome::crashed, -1, "exit_on_open"},
        {"no_entry", ovxVstQueryOutcome::notLoadable, -2, ""},
        {"no_effect", ovxVstQueryOutcome::noEffect, 0, ""},
        {"no_magic", ovxVstQueryOutcome::noEffect, 0, ""},
    };
    for (const QueryCase& c : cases)
    {
        SCOPED_TRACE(c.kind);
        int32_t id = 99;
        std::string name = "stale";
        EXPECT_EQ(ovxVSThost::queryFileIsolated(plugin(c.kind), id, name), c.outcome);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(ovxVSThost::queryFile(plugin(c.kind), id, name), c.outcome == ovxVstQueryOutcome::plugin);
    }
}

TEST_F(VstHostTest, FileTestOfAFileThatIsNoLibraryOrIsMissing)
{
    const std::string text = std::string(OVX_TEST_BINARY_DIR) + "/vsthost-not-a-library.so";
    std::ofstream(text) << "plain text\n";
    for (const std::string& path : {text, std::string(OVX_TEST_BINARY_DIR) + "/no-such-file.so"})
    {
        int32_t id = 0;
        std::string name;
        EXPECT_EQ(ovxVSThost::queryFileIsolated(path, id, name), ovxVstQueryOutcome::notLoadable);
        EXPECT_EQ(id, -2);
        EXPECT_EQ(name, "");
    }
}

TEST_F(VstHostTest, FileTestOfALibraryThatHangsIsEndedAndMarked)
{
    // The library never returns from its entry: only the timeout ends the test.
    ovxVSThost::setQueryTimeoutMs(1000);
    int32_t id = 0;
    std::string name;
    EXPECT_EQ(ovxVSThost::queryFileIsolated(plugin("hang"), id, name), ovxVstQueryOutcome::hung);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(name, "hang");
}

TEST_F(VstHostTest, FileTestWithoutItsHelperLearnsNothing)
{
    ovxVSThost::setQueryHelper(std::string(OVX_TEST_BINARY_DIR) + "/no-such-helper");
    int32_t id = 5;
    std::string name = "x";
    EXPECT_EQ(ovxVSThost::queryFileIsolated(plugin("gain"), id, name), ovxVstQueryOutcome::noHelper);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(name, "");
}

TEST_F(VstHostTest, FileTestInProcessOfWellMadeLibraries)
{
    int32_t id = 0;
    std::string name;
    EXPECT_TRUE(ovxVSThost::queryFileTry(plugin("gain"), id, name));
    EXPECT_EQ(id, idOf(1));
    EXPECT_EQ(name, "Test Gain");
    EXPECT_FALSE(ovxVSThost::queryFileTry(plugin("no_magic"), id, name));
    EXPECT_EQ(id, 0);
}

TEST_F(VstHostTest, LoadingRefusesWhatIsNoPlugInAndKeepsTheReason)
{
    const char* kinds[] = {"no_entry", "no_effect", "no_magic"};
    for (const char* kind : kinds)
    {
        SCOPED_TRACE(kind);
        ovxVSThost host;
        EXPECT_FALSE(host.loadPlugin(plugin(kind)));
        EXPECT_FALSE(host.isLoaded());
        EXPECT_FALSE(host.getLoadError().empty());
        EXPECT_EQ(host.getUniqueID(), 0);
    }
    ovxVSThost host;
    EXPECT_FALSE(host.loadPlugin(std::string(OVX_TEST_BINARY_DIR) + "/no-such-file.so"));
    EXPECT_FALSE(host.getLoadError().empty());
}

TEST_F(VstHostTest, APlugInWithoutNamesIsNamedAfterItsFile)
{
    ovxVSThost host;
    ASSERT_TRUE(host.loadPlugin(plugin("Comb Filter")));
    EXPECT_EQ(host.getName(), "Comb Filter");
    int32_t id = 0;
    std::string name;
    EXPECT_TRUE(ovxVSThost::queryFile(plugin("Comb Filter"), id, name));
    EXPECT_EQ(name, "Comb Filter");
}

TEST_F(VstHostTest, TheTimeBeforeAnyBlockAndAfterSeveral)
{
    ovxVSThost host;
    ASSERT_TRUE(host.loadPlugin(plugin("gain")));
    host.prepareProcessing(44100.0f, 128, 2);
    EXPECT_EQ(host.timeInfo()->samplePos, 0.0);
    std::vector<float> a(128), b(128);
    float* channels[2] = {a.data(), b.data()};
    for (int frames : {128, 128, 64})
        host.processReplacing(channels, frames, 2, 44100.0f);
    host.processReplacing(channels, 32, 2, 44100.0f);
    EXPECT_EQ(host.getParameter(11), 320.0f);
}

TEST_F(VstHostTest, LoadsNamesAndUnloads)
{
    ovxVSThost host;
    ASSERT_TRUE(host.loadPlugin(plugin("gain")));
    EXPECT_EQ(host.getName(), "Test Gain");
    EXPECT_EQ(host.getUniqueID(), idOf(1));
    EXPECT_TRUE(host.acceptsMidi());
    EXPECT_EQ(host.getNumParams(), 12);
    EXPECT_EQ(host.getParamText(effGetParamName, 0), "Gain");
    EXPECT_EQ(host.getParamText(effGetParamName, 12), "");   // beyond its parameters: not asked
    EXPECT_EQ(host.getParamText(effGetParamName, -1), "");
    // An empty path unloads and answers false.
    EXPECT_FALSE(host.loadPlugin(""));
    EXPECT_FALSE(host.isLoaded());
    EXPECT_EQ(host.getName(), "");
}

TEST_F(VstHostTest, ProcessesInPlaceWithoutAllocatingAndAnswersTheRateWhileSwitchingOn)
{
    ovxVSThost host;
    ASSERT_TRUE(host.loadPlugin(plugin("gain")));
    host.prepareProcessing(48000.0f, 256, 2);
    std::vector<float> left(256, 1.0f), right(256, -0.5f);
    float* channels[2] = {left.data(), right.data()};
    {
        ovxAllocGuard guard;
        host.processReplacing(channels, 256, 2, 48000.0f);
        host.processReplacing(channels, 100, 2, 48000.0f);   // a smaller block passes unchanged in format
        EXPECT_EQ(guard.allocations(), 0u);
    }
    // The plug-in set its gain to -1 had the host answered rate 0 while it switched on.
    EXPECT_FLOAT_EQ(left[0], 0.25f);
    EXPECT_FLOAT_EQ(right[0], -0.125f);
    EXPECT_FLOAT_EQ(left[200], 0.5f);
    // The plug-in asked where its second block starts.
    EXPECT_EQ(host.getParameter(11), 256.0f);
    const VstTimeInfo* time = host.timeInfo();
    EXPECT_DOUBLE_EQ(time->samplePos, 256.0);
    EXPECT_DOUBLE_EQ(time->ppqPos, 256.0 / 48000.0 * 2.0);
    EXPECT_DOUBLE_EQ(time->nanoSeconds, 256.0 * 1e9 / 48000.0);
    EXPECT_EQ(time->tempo, 120.0);
    EXPECT_EQ(time->flags, 0x2702);

    // A block above the prepared size passes dry.
    std::vector<float> big(512, 1.0f), big2(512, 1.0f);
    float* large[2] = {big.data(), big2.data()};
    host.processReplacing(large, 512, 2, 48000.0f);
    EXPECT_TRUE(host.needsPreparation());
    EXPECT_FLOAT_EQ(big[0], 1.0f);
}

TEST_F(VstHostTest, SmallerBlocksPassUnchangedInFormatAndANewRateIsSetUpWithoutAllocating)
{
    ovxVSThost host;
    ASSERT_TRUE(host.loadPlugin(plugin("gain")));
    host.prepareProcessing(44100.0f, 512, 2);
    EXPECT_EQ(host.getBlockSize(), 512);
    std::vector<float> a(512, 1.0f), b(512, 1.0f);
    float* channels[2] = {a.data(), b.data()};
    ovxAllocGuard guard;
    host.processReplacing(channels, 256, 2, 44100.0f);
    EXPECT_EQ(host.getBlockSize(), 512);          // not set up again for a shorter block
    host.processReplacing(channels, 512, 2, 96000.0f);
    EXPECT_EQ(host.getSampleRate(), 96000.0f);    // a new rate is sent before the block
    EXPECT_EQ(host.timeInfo()->sampleRate, 96000.0);
    host.processReplacing(channels, 128, 1, 96000.0f);
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_FALSE(host.needsPreparation());
    EXPECT_FLOAT_EQ(a[0], 0.125f);                // three blocks through a gain of one half
    EXPECT_FLOAT_EQ(b[200], 0.25f);
}

// For plug-ins that process only blocks of the size they were told: every new size is told, on
// the audio thread and without allocating, and a set-up can declare a size below its capacity.
TEST_F(VstHostTest, WithExactBlockSizesEveryNewSizeIsToldWithoutAllocating)
{
    ovxVSThost host;
    host.setExactBlockSizes(true);
    ASSERT_TRUE(host.loadPlugin(plugin("gain")));
    host.prepareProcessing(48000.0f, 4096, 2, 256);
    EXPECT_EQ(host.getBlockSize(), 256);
    std::vector<float> a(4096, 1.0f), b(4096, 1.0f);
    float* channels[2] = {a.data(), b.data()};
    ovxAllocGuard guard;
    for (int size : {256, 100, 4096, 100})
    {
        host.processReplacing(channels, size, 2, 48000.0f);
        EXPECT_EQ(host.getBlockSize(), size);
    }
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_FALSE(host.needsPreparation());
}

TEST_F(VstHostTest, MidiGoesOutOnceABlockInOneListAndAFullQueueDropsTheNewest)
{
    ovxVSThost host;
    ASSERT_TRUE(host.loadPlugin(plugin("gain")));
    host.prepareProcessing(44100.0f, 64, 2);
    std::vector<float> a(64), b(64);
    float* channels[2] = {a.data(), b.data()};
    ovxVSThost none;
    none.addMidiMessage(0x90, 1, 2);   // without a plug-in: dropped, not counted
    EXPECT_EQ(none.takeDroppedMidiCount(), 0u);
    for (int i = 0; i < OVX_VST_MIDI_QUEUE + 3; ++i)
        host.addMidiMessage(static_cast<uint8_t>(0x90 | (i == OVX_VST_MIDI_QUEUE - 1 ? 1 : 0)), 60, 100);
    host.processReplacing(channels, 64, 2, 44100.0f);
    // The gain plug-in reports what it received through read-only parameters: events in the last
    // list, their byteSize, the number of lists, the last status byte.
    EXPECT_EQ(host.getParameter(1), static_cast<float>(OVX_VST_MIDI_QUEUE));
    EXPECT_EQ(host.getParameter(2), static_cast<float>(sizeof(VstMidiEvent)));
    EXPECT_EQ(host.getParameter(3), 1.0f);
    EXPECT_EQ(host.getParameter(4), static_cast<float>(0x91));
    EXPECT_EQ(host.takeDroppedMidiCount(), 3u);
    EXPECT_EQ(host.takeDroppedMidiCount(), 0u);
    // An empty queue sends no list.
    host.processReplacing(channels, 64, 2, 44100.0f);
    EXPECT_EQ(host.getParameter(3), 1.0f);
    host.addMidiMessage(0x80, 60, 0);
    host.processReplacing(channels, 64, 2, 44100.0f);
    EXPECT_EQ(host.getParameter(1), 1.0f);
    EXPECT_EQ(host.getParameter(3), 2.0f);
}

TEST_F(VstHostTest, ChannelCountsBeyondOursGetScratchBuffersAndCountsAreBounded)
{
    ovxVSThost host;
    ASSERT_TRUE(host.loadPlugin(plugin("liar")));
    EXPECT_EQ(host.getNumInputs(), 8);
    EXPECT_EQ(host.getNumOutputs(), 12);
    EXPECT_EQ(host.getNumParams(), 0);                     // -5 read as none
    EXPECT_EQ(host.getNumPrograms(), OVX_VST_MAX_PROGRAMS);  // 2^30 capped
    host.prepareProcessing(44100.0f, 128, 1);
    std::vector<float> mono(128, 1.0f);
    float* channels[1] = {mono.data()};
    host.processReplacing(channels, 128, 1, 44100.0f);
    EXPECT_FLOAT_EQ(mono[5], 0.5f);
    // It reported new counts: the next block reads them before it runs, without allocating.
    EXPECT_EQ(host.getNumOutputs(), 12);
    {
        ovxAllocGuard guard;
        host.processReplacing(channels, 128, 1, 44100.0f);
        EXPECT_EQ(guard.allocations(), 0u);
    }
    EXPECT_EQ(host.getNumOutputs(), 3);
    EXPECT_FLOAT_EQ(mono[5], 0.25f);
    EXPECT_TRUE(host.loadPreset(1 << 30));   // held to its programs, not sent as given
}

TEST_F(VstHostTest, GarbageTextsAndChunksAreHeldToTheirBounds)
{
    ovxVSThost host;
    ASSERT_TRUE(host.loadPlugin(plugin("garbage")));
    // No product string; an effect name without a terminator is cut, its directives kept as text.
    EXPECT_EQ(host.getName().size(), static_cast<size_t>(OVX_VST_TEXT_BUFFER - 1));
    EXPECT_EQ(host.getName().substr(0, 8), "%s%n%s%n");
    EXPECT_EQ(host.getNumPrograms(), 0);
    EXPECT_EQ(host.getNumParams(), OVX_VST_MAX_PARAMS);
    EXPECT_EQ(host.getParamText(effGetParamName, 0), std::string(200, 'x'));
    EXPECT_TRUE(host.getChunk().empty());    // 2^40 bytes claimed
    EXPECT_FALSE(host.loadPreset(3));        // -3 programs: none to select
}

TEST_F(VstHostTest, ChunksRoundTripThroughAWellMadePlugIn)
{
    ovxVSThost host;
    ASSERT_TRUE(host.loadPlugin(plugin("gain")));
    const std::vector<uint8_t> chunk = host.getChunk();
    ASSERT_EQ(chunk.size(), 10u);
    EXPECT_EQ(std::string(chunk.begin(), chunk.end() - 1), "GAINCHUNK");
    EXPECT_EQ(host.getParameter(5), 0.0f);
    EXPECT_TRUE(host.setChunk(chunk.data(), 0));   // nothing sent
    EXPECT_EQ(host.getParameter(5), 0.0f);
    EXPECT_TRUE(host.setChunk(chunk.data(), chunk.size()));
    EXPECT_EQ(host.getParameter(5), 1.0f);          // the plug-in received it
    ovxVSThost empty;
    EXPECT_FALSE(empty.setChunk(chunk.data(), chunk.size()));
    EXPECT_TRUE(empty.getChunk().empty());
    EXPECT_TRUE(empty.getParams().empty());
    EXPECT_FALSE(empty.setParams(nullptr, 0));
    EXPECT_FALSE(empty.loadPreset(0));
    EXPECT_EQ(empty.getProgramName(0), "");
}

TEST_F(VstHostTest, ParametersAreSanitisedAndProgramsHeldToTheirRange)
{
    ovxVSThost host;
    ASSERT_TRUE(host.loadPlugin(plugin("gain")));
    std::vector<float> values = host.getParams();
    ASSERT_EQ(values.size(), 12u);
    values[6] = 0.25f;
    values[7] = 1e-40f;   // subnormal
    values[8] = std::numeric_limits<float>::infinity();
    values[9] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(host.setParams(values.data(), static_cast<int>(values.size()) + 5));   // the surplus is not sent
    EXPECT_EQ(host.getParameter(6), 0.25f);
    EXPECT_EQ(host.getParameter(7), 0.0f);
    EXPECT_EQ(host.getParameter(8), 0.5f);
    EXPECT_EQ(host.getParameter(9), 0.5f);
    EXPECT_FALSE(host.setParams(values.data(), 0));

    EXPECT_EQ(host.getProgramName(0), "Warm");
    EXPECT_EQ(host.getProgramName(1), "");    // it answered 0: its text is not taken
    EXPECT_EQ(host.getProgramName(2), "");    // beyond its two programs: not asked
    EXPECT_TRUE(host.loadPreset(7));
    EXPECT_EQ(host.getParameter(10), 1.0f);   // the last of its programs
    EXPECT_TRUE(host.loadPreset(-4));
    EXPECT_EQ(host.getParameter(10), 0.0f);
}

TEST_F(VstHostTest, NonFiniteOutputBecomesSilenceAndIsCounted)
{
    ovxVSThost host;
    ASSERT_TRUE(host.loadPlugin(plugin("nan")));
    host.prepareProcessing(44100.0f, 32, 2);
    std::vector<float> a(32, 1.0f), b(32, 1.0f);
    float* channels[2] = {a.data(), b.data()};
    host.processReplacing(channels, 32, 2, 44100.0f);
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ(a[i], 0.0f);
        EXPECT_EQ(b[i], 0.0f);
    }
    EXPECT_EQ(host.takeNonFiniteCount(), 64u);
    EXPECT_EQ(host.takeNonFiniteCount(), 0u);
}

TEST(VstHostCallback, AnswersAsAHostAndRefusesForeignRecords)
{
    EXPECT_EQ(HostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f), 2400);
    EXPECT_EQ(HostCallback(nullptr, audioMasterGetTime, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(HostCallback(nullptr, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(HostCallback(nullptr, audioMasterGetVendorVersion, 0, 0, nullptr, 0.0f), 2);
    char text[kVstMaxVendorStrLen + 1] = {};
    EXPECT_EQ(HostCallback(nullptr, audioMasterGetVendorString, 0, 0, text, 0.0f), 1);
    EXPECT_STREQ(text, "Quillfort");
    EXPECT_EQ(HostCallback(nullptr, audioMasterGetProductString, 0, 0, text, 0.0f), 1);
    EXPECT_STREQ(text, "ovxVSThost");
    EXPECT_EQ(HostCallback(nullptr, audioMasterGetProductString, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(HostCallback(nullptr, -5, 0, 0, nullptr, 0.0f), 0);

    AEffect foreign{};
    foreign.magic = 0x11111111;
    EXPECT_EQ(HostCallback(&foreign, audioMasterVersion, 0, 0, nullptr, 0.0f), 0);
    // A record that is no plug-in of ours, whatever its reserved field says, finds no host.
    AEffect stranger{};
    stranger.magic = kEffectMagic;
    ovxVSThost someone;
    stranger.resvd1 = reinterpret_cast<VstIntPtr>(&someone);
    EXPECT_EQ(HostCallback(&stranger, audioMasterGetTime, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(HostCallback(&stranger, audioMasterIOChanged, 0, 0, nullptr, 0.0f), 0);
    // No editor window: a size request is not served.
    EXPECT_EQ(HostCallback(nullptr, audioMasterSizeWindow, 500, 300, nullptr, 0.0f), 0);

    struct CanDo
    {
        const char* query;
        VstIntPtr answer;
    };
    const CanDo canDo[] = {{"sendVstEvents", 1}, {"sendVstMidiEvents", 1}, {"sendVstMidiEventFlagIsRealtime", 1},
                           {"sendVstMidiEvent", 0}, {"receiveVstMidiEvent", 0}, {"SENDVSTEVENTS", 0},
                           {"sizeWindow", 1}, {"supplyIdle", 0}};
    for (const CanDo& c : canDo)
        EXPECT_EQ(HostCallback(nullptr, audioMasterCanDo, 0, 0, const_cast<char*>(c.query), 0.0f), c.answer) << c.query;
    EXPECT_EQ(HostCallback(nullptr, audioMasterCanDo, 0, 0, nullptr, 0.0f), 0);
}
}
