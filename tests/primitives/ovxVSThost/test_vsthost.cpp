// The host object against our own test plug-ins: the file test in its helper program survives
// libraries that crash, hang, exit or are no plug-in; loading checks the effect record, that it
// has a processing call and that no other host object holds it; the calls a plug-in gets over its
// life come in order, and blocks of any size up to the prepared one reach it without switching it
// off and on; processing hands every channel a buffer, silences non-finite output and delivers
// MIDI once per block; what the audio thread counted is reported; time requests from other threads
// get a whole record, none while the plug-in opens and the fixed transport before its first block;
// chunks, counts and texts a plug-in hands back are held to their bounds.

#include "ovxAllocGuard.h"
#include "ovxLatin1FileNames.h"
#include "ovxMessage.h"
#include "ovxTestPluginCalls.h"
#include "ovxTraceCapture.h"
#include "ovxVSTPluginList.h"
#include "ovxVSThost.h"
#include "ovxWidePluginChecks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <thread>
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

// One of our plug-ins loaded, its library held so that its record of calls outlives unloading.
struct HeldPlugin
{
    explicit HeldPlugin(const char* kind) : path(plugin(kind)), held(path) { loaded = host.loadPlugin(path); }
    std::string path;
    ovxtest::HeldLibrary held;
    ovxVSThost host;
    bool loaded = false;
};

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

// The loader's reason, which only the helper meets, reaches this program's log.
TEST_F(VstHostTest, FileTestOfAFileThatIsNoLibraryOrIsMissing)
{
    const std::string text = std::string(OVX_TEST_BINARY_DIR) + "/vsthost-not-a-library.so";
    std::ofstream out(text);
    for (int line = 0; line < 8; ++line)
        out << "plain text, long enough for the loader to read a whole header\n";
    out.close();
    const struct
    {
        std::string path;
        const char* reason;
    } cases[] = {
        {text, "invalid ELF header"},
        {std::string(OVX_TEST_BINARY_DIR) + "/no-such-file.so", "No such file or directory"},
        {plugin("no_entry"), "exports neither VSTPluginMain nor main"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        ovxTraceCapture trace;
        int32_t id = 0;
        std::string name;
        EXPECT_EQ(ovxVSThost::queryFileIsolated(c.path, id, name), ovxVstQueryOutcome::notLoadable);
        EXPECT_EQ(id, -2);
        EXPECT_EQ(name, "");
        const int row = trace.find("Could not load " + c.path + ": ");
        ASSERT_GE(row, 0);
        EXPECT_NE(trace.rows()[static_cast<size_t>(row)].find(c.reason), std::string::npos)
            << trace.rows()[static_cast<size_t>(row)];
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

// Without its helper nothing can be tested, and the user is told so once, not at every file.
TEST_F(VstHostTest, FileTestWithoutItsHelperLearnsNothingAndSaysSoOnce)
{
    std::vector<std::string> boxes;
    auto previous = ovxMessage::setResponder([&](int, const char* text, const char*) {
        boxes.push_back(text);
        return wxOK;
    });
    ovxVSThost::setQueryHelper(std::string(OVX_TEST_BINARY_DIR) + "/no-such-helper");
    for (int file = 0; file < 3; ++file)
    {
        int32_t id = 5;
        std::string name = "x";
        EXPECT_EQ(ovxVSThost::queryFileIsolated(plugin("gain"), id, name), ovxVstQueryOutcome::noHelper);
        EXPECT_EQ(id, 0);
        EXPECT_EQ(name, "");
    }
    ovxMessage::setResponder(previous);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("ovxVstProbe"), std::string::npos);
}

// Where the user's locale keeps file names in ISO 8859-1, a program folder named with letters
// beyond ASCII is the bytes of that encoding on disk: the helper beside the program, or one folder
// up from the plug-in library, is found there and tests a plug-in.
TEST_F(VstHostTest, TheHelperIsFoundInAFolderNamedInLatin1WhereTheLocaleKeepsFileNamesSo)
{
    ovxLatin1FileNames latin1;
    char pattern[] = "/tmp/ovx_helper_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    const std::string onDisk = root + "/Gr\xF6\xDF" "e";
    std::filesystem::create_directories(onDisk + "/lib");
    std::filesystem::copy_file(OVX_VST_PROBE, onDisk + "/ovxVstProbe");
    std::filesystem::permissions(onDisk + "/ovxVstProbe", std::filesystem::perms::owner_all);
    const wxString programs = wxString::FromUTF8(root + "/Gr\xC3\xB6\xC3\x9F" "e");
    EXPECT_EQ(ovxVSThost::queryHelperBeside(programs), onDisk + "/ovxVstProbe");
    EXPECT_EQ(ovxVSThost::queryHelperBeside(programs + "/lib"), onDisk + "/ovxVstProbe");

    ovxVSThost::setQueryHelper(ovxVSThost::queryHelperBeside(programs + "/lib"));
    int32_t id = 0;
    std::string name;
    EXPECT_EQ(ovxVSThost::queryFileIsolated(plugin("gain"), id, name), ovxVstQueryOutcome::plugin);
    EXPECT_EQ(id, idOf(1));
    EXPECT_EQ(name, "Test Gain");
    std::filesystem::remove_all(root);
}

// A test the waiting caller stops (the scan's Cancel) ends at once and learns nothing.
TEST_F(VstHostTest, FileTestStoppedWhileItWaitsLearnsNothing)
{
    int waits = 0;
    ovxVSThost::setQueryWaitHook([&] { return ++waits < 3; });
    const auto start = std::chrono::steady_clock::now();
    int32_t id = 5;
    std::string name = "x";
    EXPECT_EQ(ovxVSThost::queryFileIsolated(plugin("hang"), id, name), ovxVstQueryOutcome::stopped);
    ovxVSThost::setQueryWaitHook({});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(waits, 3);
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
    const struct
    {
        const char* kind;
        const char* reason;
    } cases[] = {
        {"no_entry", "The library is no VST plug-in: it has no VST entry."},
        {"no_effect", "The library's VST entry gave no effect record."},
        {"no_magic", "The library's VST entry gave no effect record."},
        // Neither processing call: nothing could be called per block.
        {"no_process", "The plug-in has no processing function."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        ovxVSThost host;
        EXPECT_FALSE(host.loadPlugin(plugin(c.kind)));
        EXPECT_FALSE(host.isLoaded());
        EXPECT_EQ(host.getLoadError(), c.reason);
        EXPECT_EQ(host.getUniqueID(), 0);
    }
    ovxVSThost host;
    EXPECT_FALSE(host.loadPlugin(std::string(OVX_TEST_BINARY_DIR) + "/no-such-file.so"));
    EXPECT_FALSE(host.getLoadError().empty());
}

// A plug-in's name is kept to 63 bytes wherever it is kept, never cut inside a character; the
// product string wins over the effect name, which wins over the file's name.
TEST(VstHostNames, NamesAreCutAlikeOnACharacterBoundary)
{
    const std::string e = "\xc3\xa9";   // two bytes
    const struct
    {
        std::string name;
        std::string kept;
    } cases[] = {
        {"", ""},
        {"Short", "Short"},
        {std::string(63, 'a'), std::string(63, 'a')},
        {std::string(255, 'a'), std::string(63, 'a')},
        {std::string(62, 'a') + e, std::string(62, 'a')},         // the second byte would be the 64th
        {std::string(61, 'a') + e + "b", std::string(61, 'a') + e},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name.size());
        EXPECT_EQ(ovxVSThost::cutName(c.name), c.kept);
        EXPECT_EQ(ovxVSTPluginList::cleanName(c.name), c.kept);
    }
    EXPECT_EQ(ovxVSThost::pluginName("Product", "Effect", "/x/File.so"), "Product");
    EXPECT_EQ(ovxVSThost::pluginName("", "Effect", "/x/File.so"), "Effect");
    EXPECT_EQ(ovxVSThost::pluginName("", "", "/x/File.so"), "File");
    EXPECT_EQ(ovxVSThost::pluginName("", "", "/x/" + std::string(100, 'f') + ".so"), std::string(63, 'f'));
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

// Over one life the plug-in hears, in order: its entry, effOpen, its names, the MIDI question; at
// the set-up the rate, the block size and the switch-on; MIDI before its block; at the end the
// switch-off and effClose. An object without a plug-in sends nothing to anyone.
TEST_F(VstHostTest, APlugInsLifeGetsItsCallsInOrderAndAnEmptyObjectSendsNothing)
{
    using namespace ovxtest;
    HeldPlugin gain("gain");
    ASSERT_TRUE(gain.loaded);
    const std::string& path = gain.path;
    ovxVSThost& host = gain.host;
    const std::vector<PluginCall> loaded = {
        {kEntryCall, 0}, {effOpen, 0}, {effGetEffectName, 0}, {effGetProductString, 0}, {effCanDo, 0}};
    EXPECT_EQ(pluginCalls(path), loaded);

    host.prepareProcessing(48000.0f, 256, 2);
    host.addMidiMessage(0x90, 60, 100);
    std::vector<float> a(256, 0.5f), b(256, 0.5f);
    float* channels[2] = {a.data(), b.data()};
    host.processReplacing(channels, 256, 2, 48000.0f);
    host.suspend();
    host.suspend();   // off already: nothing
    host.resume();
    host.unloadPlugin();
    std::vector<PluginCall> life = loaded;
    life.insert(life.end(), {{effSetSampleRate, 0}, {effSetBlockSize, 256}, {effMainsChanged, 1}, {effProcessEvents, 0},
                             {kProcessCall, 256}, {effMainsChanged, 0}, {effMainsChanged, 1}, {effMainsChanged, 0},
                             {effClose, 0}});
    EXPECT_EQ(pluginCalls(path), life);

    // Empty now: unloading, switching, processing and MIDI reach no plug-in and leave it empty.
    host.unloadPlugin();
    host.suspend();
    host.resume();
    host.addMidiMessage(0x90, 60, 100);
    host.processReplacing(channels, 256, 2, 48000.0f);
    EXPECT_EQ(pluginCalls(path), life);
    EXPECT_FALSE(host.isLoaded());
    EXPECT_EQ(host.getName(), "");
    EXPECT_EQ(host.getUniqueID(), 0);
    EXPECT_EQ(a[0], 0.25f) << "the empty object leaves the block as it is";
    ovxVSThost never;
    never.unloadPlugin();
    never.suspend();
    EXPECT_EQ(pluginCalls(path), life);
}

// Our plug-ins answer every call of their entry with the same record, as some libraries do: a
// second host object is refused that record, saying why, and sends it nothing; the library and
// the first object's plug-in go on as they were (host answers, processing, its own end). Once
// the first lets it go, another object may take it.
TEST_F(VstHostTest, ARecordAnotherHostObjectHoldsIsRefusedAndLeftToIt)
{
    using namespace ovxtest;
    const std::string path = plugin("gain");
    auto first = std::make_unique<ovxVSThost>();
    ASSERT_TRUE(first->loadPlugin(path));
    first->prepareProcessing(48000.0f, 256, 2);
    const std::vector<PluginCall> entered = {{kEntryCall, 0}};
    {
        ovxVSThost second;
        EXPECT_FALSE(second.loadPlugin(path));
        EXPECT_FALSE(second.isLoaded());
        EXPECT_EQ(second.getLoadError(), "The plug-in can run only once at a time, and it is running already.");
        EXPECT_EQ(second.getUniqueID(), 0);
        EXPECT_EQ(pluginCalls(path), entered) << "nothing but the entry, which handed the record over";
    }
    // Read where nothing else holds the library: it stays loaded for the first object.
    EXPECT_EQ(pluginCalls(path), entered) << "the refused object took nothing with it";

    HeldLibrary held(path);
    const auto ask = reinterpret_cast<VstIntPtr (*)(VstInt32)>(dlsym(held.handle(), "ovxTestPluginAskHost"));
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask(audioMasterGetSampleRate), 48000);
    EXPECT_EQ(ask(audioMasterGetBlockSize), 256);
    std::vector<float> a(256, 0.5f), b(256, 0.5f);
    float* channels[2] = {a.data(), b.data()};
    first->processReplacing(channels, 256, 2, 48000.0f);
    EXPECT_EQ(a[255], 0.25f);
    first.reset();
    const std::vector<PluginCall> ended = {{kEntryCall, 0}, {kProcessCall, 256}, {effMainsChanged, 0}, {effClose, 0}};
    EXPECT_EQ(pluginCalls(path), ended);
    EXPECT_EQ(ask(audioMasterGetSampleRate), 0) << "no host object holds it now";

    ovxVSThost another;
    EXPECT_TRUE(another.loadPlugin(path)) << another.getLoadError();
    EXPECT_EQ(another.getName(), "Test Gain");
}

// The plug-in is told the longest block at its set-up; blocks of any size up to it reach it as
// they come, without a word and without switching it off and on. Only a new rate sets it up again.
TEST_F(VstHostTest, BlocksOfVaryingSizeReachThePlugInWithoutSwitchingItOffAndOn)
{
    using namespace ovxtest;
    HeldPlugin gain("gain");
    ASSERT_TRUE(gain.loaded);
    const std::string& path = gain.path;
    ovxVSThost& host = gain.host;
    host.prepareProcessing(48000.0f, 4096, 2, 256);
    EXPECT_EQ(host.getBlockSize(), 4096);
    const size_t start = pluginCalls(path).size();
    std::vector<float> a(4096, 1.0f), b(4096, 1.0f);
    float* channels[2] = {a.data(), b.data()};
    const std::vector<int> sizes = {256, 100, 4096, 17, 512, 1, 4096, 333};
    {
        ovxAllocGuard guard;
        for (int size : sizes)
            host.processReplacing(channels, size, 2, 48000.0f);
        EXPECT_EQ(guard.allocations(), 0u);
    }
    const std::vector<PluginCall> calls = pluginCalls(path);
    EXPECT_TRUE(dispatcherCalls(calls, start).empty()) << "no switching off and on, no new block size";
    ASSERT_EQ(calls.size(), start + sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i)
        EXPECT_EQ(calls[start + i], (PluginCall{kProcessCall, sizes[i]}));
    EXPECT_EQ(host.getBlockSize(), 4096);

    host.processReplacing(channels, 256, 2, 96000.0f);
    EXPECT_EQ(dispatcherCalls(pluginCalls(path), start),
              (std::vector<PluginCall>{{effMainsChanged, 0}, {effSetSampleRate, 0}, {effSetBlockSize, 4096},
                                       {effMainsChanged, 1}}));
}

TEST_F(VstHostTest, APlugInThatTakesNoMidiNeverGetsEvents)
{
    using namespace ovxtest;
    HeldPlugin deaf("deaf");
    ASSERT_TRUE(deaf.loaded);
    ovxVSThost& host = deaf.host;
    const std::string& path = deaf.path;
    EXPECT_FALSE(host.acceptsMidi());
    host.prepareProcessing(44100.0f, 64, 2);
    std::vector<float> a(64), b(64);
    float* channels[2] = {a.data(), b.data()};
    for (int block = 0; block < 3; ++block)
    {
        for (int message = 0; message < 4; ++message)
            host.addMidiMessage(0x90, 60 + message, 100);
        host.processReplacing(channels, 64, 2, 44100.0f);
    }
    EXPECT_EQ(countOf(pluginCalls(path), effProcessEvents), 0);
    EXPECT_EQ(countOf(pluginCalls(path), kProcessCall), 3);
    EXPECT_EQ(host.takeDroppedMidiCount(), 0u) << "dropped for taking no MIDI, not for a full queue";
}

// What the audio thread counted goes to the session log from the GUI thread, once a second at
// most, and whatever is left when the plug-in goes.
TEST_F(VstHostTest, CountsOfTheAudioThreadAreReportedOnceASecondAtMost)
{
    ovxTraceCapture trace;
    const std::string nonFinite = "Test Gain gave 64 output samples that were not finite";
    ovxVSThost host;
    ASSERT_TRUE(host.loadPlugin(plugin("nan")));
    host.prepareProcessing(44100.0f, 32, 2);
    std::vector<float> a(32, 1.0f), b(32, 1.0f);
    float* channels[2] = {a.data(), b.data()};
    EXPECT_FALSE(host.reportCounts()) << "nothing yet";
    host.processReplacing(channels, 32, 2, 44100.0f);
    EXPECT_TRUE(host.reportCounts());
    EXPECT_EQ(trace.count(nonFinite), 1);
    host.processReplacing(channels, 32, 2, 44100.0f);
    EXPECT_FALSE(host.reportCounts()) << "a second has not passed";
    EXPECT_EQ(trace.count(nonFinite), 1);
    EXPECT_TRUE(host.reportCounts(true));
    EXPECT_EQ(trace.count(nonFinite), 2);
    host.processReplacing(channels, 32, 2, 44100.0f);
    host.unloadPlugin();
    EXPECT_EQ(trace.count(nonFinite), 3) << "the last count before the plug-in went";

    ovxVSThost midi;
    ASSERT_TRUE(midi.loadPlugin(plugin("gain")));
    for (int i = 0; i < OVX_VST_MIDI_QUEUE + 3; ++i)
        midi.addMidiMessage(0x90, 60, 100);
    EXPECT_TRUE(midi.reportCounts());
    EXPECT_TRUE(trace.contains("3 MIDI messages for Test Gain were dropped: its queue of 512 messages was full"));
}

// An editor asks the time on the GUI thread while the audio thread writes the record for each
// block, alone or with a thread of the plug-in's own asking at the same time: each thread always
// reads one whole record through what it was given, never half of one block's and half of the
// next's, nor one the other thread's request is rewriting.
TEST_F(VstHostTest, TimeRequestsFromOtherThreadsGetAWholeRecordEach)
{
    for (int threads : {1, 2})
    {
        SCOPED_TRACE(threads);
        HeldPlugin gain("gain");
        ASSERT_TRUE(gain.loaded);
        using AskTime = bool (*)(double*);
        auto askTime = reinterpret_cast<AskTime>(dlsym(gain.held.handle(), "ovxTestPluginAskTime"));
        ASSERT_NE(askTime, nullptr);
        ovxVSThost& host = gain.host;
        host.prepareProcessing(48000.0f, 32, 2);
        std::atomic<bool> stop{false};
        std::thread audio([&] {
            std::vector<float> a(32), b(32);
            float* channels[2] = {a.data(), b.data()};
            while (!stop.load())
                host.processReplacing(channels, 32, 2, 48000.0f);
        });
        struct Asked
        {
            std::atomic<long> requests{0};
            std::atomic<long> answered{0};
            std::atomic<long> torn{0};
        } asked[2];
        const auto ask = [&](Asked& a) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
            while (std::chrono::steady_clock::now() < end)
            {
                double t[6];
                ++a.requests;
                if (!askTime(t))
                    continue;
                ++a.answered;
                const double seconds = t[0] / 48000.0;
                if (t[1] != 48000.0 || t[3] != 120.0 || t[5] != 0x2702 || t[2] != seconds * 2.0 || t[4] != seconds * 1e9)
                    ++a.torn;
            }
        };
        std::vector<std::thread> askers;
        for (int i = 0; i < threads; ++i)
            askers.emplace_back(ask, std::ref(asked[i]));
        for (std::thread& asker : askers)
            asker.join();
        stop = true;
        audio.join();
        for (int i = 0; i < threads; ++i)
        {
            EXPECT_GT(asked[i].requests.load(), 1000) << "thread " << i;
            EXPECT_EQ(asked[i].answered.load(), asked[i].requests.load()) << "thread " << i;
            EXPECT_EQ(asked[i].torn.load(), 0) << "thread " << i << ", of " << asked[i].requests.load() << " requests";
        }
    }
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

// Inside a plug-in build the record follows our own host's transport: its block's start for the
// first slice of that block, each later slice that far on while it plays; without one, the fixed
// transport again.
// The gain plug-in (which reads its block's position into parameter 11) prepared for blocks of up
// to 256 frames at 48 kHz, and a record of our own host's block, playing at 90 bpm from quarter 3.
struct OuterTransportRig
{
    OuterTransportRig()
    {
        loaded = host.loadPlugin(plugin("gain"));
        host.prepareProcessing(48000.0f, 256, 2);
        outer.ppqPos = 3.0;
        outer.tempo = 90.0;
        outer.flags = kVstTransportPlaying | kVstTransportChanged | kVstPpqPosValid | kVstTempoValid;
    }
    // A slice of `frames` (up to 256) through the plug-in, on the calling thread.
    void play(int frames) { host.processReplacing(channels, frames, 2, 48000.0f); }

    ovxVSThost host;
    bool loaded = false;
    std::vector<float> a = std::vector<float>(256), b = std::vector<float>(256);
    float* channels[2] = {a.data(), b.data()};
    VstTimeInfo outer{};
};

TEST_F(VstHostTest, TheOuterHostsTransportIsFollowedSliceBySliceWithoutAllocating)
{
    OuterTransportRig rig;
    ASSERT_TRUE(rig.loaded);
    ovxVSThost& host = rig.host;
    VstTimeInfo& outer = rig.outer;
    outer.samplePos = 4800.0;
    outer.timeSigNumerator = 6;
    outer.timeSigDenominator = 8;
    outer.flags |= kVstTimeSigValid;
    const struct
    {
        bool blockStarts;   // the slice begins a block of our host's, which tells its time anew
        double samplePos;   // where our host says that block starts
        bool playing;
        int frames;
        double told;        // the position the plug-in is told for the slice
        bool changed;       // our host's "transport changed", told with its block's first slice only
    } slices[] = {
        {true, 4800.0, true, 64, 4800.0, true},
        {false, 4800.0, true, 64, 4864.0, false},
        {false, 4800.0, true, 128, 4928.0, false},
        {true, 5056.0, true, 64, 5056.0, true},
        {true, 5120.0, false, 64, 5120.0, true},
        {false, 5120.0, false, 64, 5120.0, false},   // stopped: the position stays
    };
    std::size_t allocations = 0;
    // What the audio thread of a plug-in build does: the time at its block's start, then slices.
    const auto play = [&](const VstTimeInfo* blockTime, bool blockStarts, int frames) {
        ovxAllocGuard guard;
        if (blockStarts)
            ovxVSThost::setOuterTransport(blockTime);
        rig.play(frames);
        allocations += guard.allocations();
    };
    for (const auto& s : slices)
    {
        SCOPED_TRACE(s.told);
        outer.samplePos = s.samplePos;
        outer.flags = (outer.flags & ~kVstTransportPlaying) | (s.playing ? kVstTransportPlaying : 0);
        play(&outer, s.blockStarts, s.frames);
        const VstTimeInfo* time = host.timeInfo();
        EXPECT_EQ(time->samplePos, s.told);
        EXPECT_EQ(host.getParameter(11), static_cast<float>(s.told)) << "as the plug-in read it";
        EXPECT_DOUBLE_EQ(time->ppqPos, 3.0 + (s.told - s.samplePos) / 48000.0 * 90.0 / 60.0);
        EXPECT_EQ(time->tempo, 90.0);
        EXPECT_EQ(time->timeSigNumerator, 6);
        EXPECT_EQ(time->timeSigDenominator, 8);
        EXPECT_EQ((time->flags & kVstTransportPlaying) != 0, s.playing);
        EXPECT_EQ((time->flags & kVstTransportChanged) != 0, s.changed);
    }
    play(nullptr, true, 64);
    EXPECT_EQ(host.timeInfo()->tempo, 120.0);
    EXPECT_EQ(host.timeInfo()->flags, 0x2702);
    EXPECT_EQ(allocations, 0u);
}

// Our host may hand the blocks of one instance to any of its audio threads, block by block (a
// graph of routes run by a pool of workers): each block begins anew on whichever thread has it,
// however many blocks that thread has begun before, and its later slices go on from there.
TEST_F(VstHostTest, TheOuterHostsBlockBeginsAnewOnAnotherOfItsThreads)
{
    OuterTransportRig rig;
    ASSERT_TRUE(rig.loaded);
    const ovxVSThost& host = rig.host;
    VstTimeInfo& outer = rig.outer;
    const struct
    {
        int before;         // blocks of other instances the thread that plays it began before it
        double samplePos;   // where our host says that block starts
        int frames[2];      // the slices of it, the second 0 for none
    } blocks[] = {
        {0, 4800.0, {64, 64}}, {0, 4928.0, {128, 0}}, {1, 5056.0, {64, 0}}, {1, 5120.0, {64, 64}},
    };
    // Each block on a thread of the host's of its own, which has begun as many blocks as the one
    // before had (or one more) when the block comes.
    std::vector<std::vector<double>> told(std::size(blocks));
    for (std::size_t k = 0; k < std::size(blocks); ++k)
    {
        const auto& block = blocks[k];
        outer.samplePos = block.samplePos;
        std::thread([&, k] {
            for (int other = 0; other < block.before; ++other)
                ovxVSThost::setOuterTransport(&outer);
            ovxVSThost::setOuterTransport(&outer);
            for (int frames : block.frames)
                if (frames > 0)
                {
                    rig.play(frames);
                    told[k].push_back(host.timeInfo()->samplePos);
                    EXPECT_EQ(rig.host.getParameter(11), static_cast<float>(told[k].back())) << "as the plug-in read it";
                    EXPECT_DOUBLE_EQ(host.timeInfo()->ppqPos, 3.0 + (told[k].back() - block.samplePos) / 48000.0 * 1.5);
                    EXPECT_EQ((host.timeInfo()->flags & kVstTransportChanged) != 0, told[k].size() == 1)
                        << "told with the block's first slice";
                }
            ovxVSThost::setOuterTransport(nullptr);
        }).join();
    }
    EXPECT_EQ(told, (std::vector<std::vector<double>>{{4800.0, 4864.0}, {4928.0}, {5056.0}, {5120.0, 5184.0}}));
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

// Our plug-in of 64 inputs and 64 outputs reads and writes every one of them: each is a buffer of
// its own, the chain's channels among them. One that declares more than the host serves is refused
// at load, saying why; one that declares more lanes than it was prepared for while it plays (with
// a word or without, between blocks or inside a block's requests before the block reaches it)
// passes dry until it is prepared again, then runs with all of them.
TEST_F(VstHostTest, APlugInOfSixtyFourChannelsRunsWithALaneForEachDeclaredChannel)
{
    HeldPlugin wide("wide");
    ASSERT_TRUE(wide.loaded) << wide.host.getLoadError();
    void* library = wide.held.handle();
    ovxtest::runOurWidePlugIn(wide.host, library);
    const auto lanesSeen = reinterpret_cast<void (*)(int*, int*)>(dlsym(library, "ovxTestPluginLanesSeen"));
    const auto setCounts = reinterpret_cast<void (*)(int, int, bool)>(dlsym(library, "ovxTestPluginSetCounts"));
    ASSERT_NE(setCounts, nullptr);

    std::vector<float> left(256, 1.0f), right(256, 1.0f);
    float* io[2] = {left.data(), right.data()};
    wide.host.prepareProcessing(48000.0f, 256, 2);
    for (const bool tell : {true, false})
    {
        SCOPED_TRACE(tell ? "told" : "silent");
        const int more = wide.host.preparedLanes() + 16;
        setCounts(more, more, tell);
        wide.host.processReplacing(io, 256, 2, 48000.0f);
        EXPECT_TRUE(wide.host.needsPreparation());
        EXPECT_FLOAT_EQ(left[10], 1.0f) << "a block it has too few lanes for passes dry";
        wide.host.prepareProcessing(48000.0f, 256, 2);
        EXPECT_EQ(wide.host.preparedLanes(), more);
        wide.host.processReplacing(io, 256, 2, 48000.0f);
        EXPECT_FALSE(wide.host.needsPreparation());
        EXPECT_FLOAT_EQ(left[10], 0.5f);
        int inputs = 0, outputs = 0;
        lanesSeen(&inputs, &outputs);
        EXPECT_EQ(inputs, more);
        EXPECT_EQ(outputs, more);
        std::fill(left.begin(), left.end(), 1.0f);
        std::fill(right.begin(), right.end(), 1.0f);
    }

    // Widened inside a block's own requests, as a new rate switches it off and on.
    ovxtest::widenOurWidePlugInWhileItIsSwitchedOn(wide.host, library);

    ovxVSThost tooWide;
    EXPECT_FALSE(tooWide.loadPlugin(plugin("too_wide")));
    EXPECT_FALSE(tooWide.isLoaded());
    EXPECT_EQ(tooWide.getLoadError(), "The plug-in declares 2 inputs and 257 outputs; at most 256 of each can be served.");
}

TEST_F(VstHostTest, GarbageTextsAndChunksAreHeldToTheirBounds)
{
    ovxVSThost host;
    ASSERT_TRUE(host.loadPlugin(plugin("garbage")));
    // No product string; an effect name without a terminator is cut (to the length a preset keeps
    // of a name), its directives kept as text.
    EXPECT_EQ(host.getName().size(), static_cast<size_t>(OVX_VST_MAX_NAME));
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
    {
        // Plug-ins ask from inside their blocks too: the answer allocates nothing.
        ovxAllocGuard guard;
        EXPECT_EQ(HostCallback(nullptr, audioMasterCanDo, 0, 0, const_cast<char*>(c.query), 0.0f), c.answer) << c.query;
        EXPECT_EQ(guard.allocations(), 0u) << c.query;
    }
    EXPECT_EQ(HostCallback(nullptr, audioMasterCanDo, 0, 0, nullptr, 0.0f), 0);
    // A question without an end within the text room is read up to it, and is none of ours.
    std::vector<char> endless(2 * OVX_VST_TEXT_BUFFER, 's');
    EXPECT_EQ(HostCallback(nullptr, audioMasterCanDo, 0, 0, endless.data(), 0.0f), 0);
}

// The rate a plug-in asks for is the prepared one as a whole number; a rate beyond every integer an
// owner prepared is answered as the largest it can be, never as whatever the conversion gives.
TEST_F(VstHostTest, ThePlugInIsAnsweredThePreparedRate)
{
    HeldPlugin gain("gain");
    ASSERT_TRUE(gain.loaded) << gain.host.getLoadError();
    const auto ask = reinterpret_cast<VstIntPtr (*)(VstInt32)>(dlsym(gain.held.handle(), "ovxTestPluginAskHost"));
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask(audioMasterGetSampleRate), 0) << "before a preparation";
    const struct
    {
        float rate;
        VstIntPtr answer;
    } cases[] = {{44100.0f, 44100}, {22050.5f, 22050}, {768000.0f, 768000}, {1e22f, VstIntPtr(9000000000000000000)},
                 {std::numeric_limits<float>::infinity(), VstIntPtr(9000000000000000000)}};
    for (const auto& c : cases)
    {
        gain.host.prepareProcessing(c.rate, 64, 2);
        EXPECT_EQ(ask(audioMasterGetSampleRate), c.answer) << c.rate;
    }
}
}

namespace
{
using AskTime = bool (*)(double*);
using OpenProbe = void (*)(void (*)(void*), void*);

// While it is made and opened a plug-in has no host and is given no time; from the end of its
// loading to its first block it is told the fixed transport at its start: playing at 120 beats per
// minute in 4/4 at position 0, the rate not known yet (0), never a tempo or signature of 0.
TEST_F(VstHostTest, ThePlugInIsToldNoTimeWhileItOpensAndTheFixedTransportBeforeItsFirstBlock)
{
    const std::string path = plugin("gain");
    ovxtest::HeldLibrary held(path);
    ASSERT_NE(held.handle(), nullptr);
    auto askTime = reinterpret_cast<AskTime>(dlsym(held.handle(), "ovxTestPluginAskTime"));
    auto setOpenProbe = reinterpret_cast<OpenProbe>(dlsym(held.handle(), "ovxTestPluginSetOpenProbe"));
    ASSERT_NE(askTime, nullptr);
    ASSERT_NE(setOpenProbe, nullptr);
    struct Opening
    {
        AskTime ask;
        int requests = 0;
        int answered = 0;
    } opening{askTime};
    setOpenProbe(
        [](void* data) {
            auto* o = static_cast<Opening*>(data);
            double t[6];
            ++o->requests;
            o->answered += o->ask(t) ? 1 : 0;
        },
        &opening);
    ovxVSThost host;
    const bool loaded = host.loadPlugin(path);
    setOpenProbe(nullptr, nullptr);
    ASSERT_TRUE(loaded) << host.getLoadError();
    EXPECT_EQ(opening.requests, 1);
    EXPECT_EQ(opening.answered, 0) << "a time record while it opened";

    double t[6] = {};
    ASSERT_TRUE(askTime(t));
    const double expected[6] = {0.0, 0.0, 0.0, 120.0, 0.0, 0x2702};
    const char* const fields[6] = {"samplePos", "sampleRate", "ppqPos", "tempo", "nanoSeconds", "flags"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(t[i], expected[i]) << fields[i];
    EXPECT_EQ(host.timeInfo()->timeSigNumerator, 4);
    EXPECT_EQ(host.timeInfo()->timeSigDenominator, 4);
    host.unloadPlugin();
    EXPECT_FALSE(askTime(t)) << "after it was unloaded";
}

// A new rate goes on with the time played since the load, told as frames of the new rate: the
// quarter notes and nanoseconds do not jump by the ratio of the rates, whether the rate comes with
// a block or with a new preparation.
TEST_F(VstHostTest, ANewRateGoesOnWithTheTimePlayedSinceTheLoad)
{
    const struct
    {
        const char* how;
        bool throughPreparation;
        float from, to;
    } cases[] = {{"with a block", false, 44100.0f, 96000.0f},
                 {"through a preparation", true, 44100.0f, 96000.0f},
                 {"down, through a preparation", true, 192000.0f, 48000.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.how);
        HeldPlugin gain("gain");
        ASSERT_TRUE(gain.loaded);
        ovxVSThost& host = gain.host;
        std::vector<float> a(2048), b(2048);
        float* channels[2] = {a.data(), b.data()};
        host.prepareProcessing(c.from, 2048, 2);
        // One second at the first rate, in blocks of a hundredth of it.
        const int block = static_cast<int>(c.from / 100.0f);
        for (int i = 0; i < 100; ++i)
            host.processReplacing(channels, block, 2, c.from);
        if (c.throughPreparation)
            host.prepareProcessing(c.to, 2048, 2);
        const int newBlock = static_cast<int>(c.to / 100.0f);
        // Half a second at the new rate; each block is told where it starts.
        for (int i = 0; i < 50; ++i)
        {
            host.processReplacing(channels, newBlock, 2, c.to);
            const VstTimeInfo* time = host.timeInfo();
            const double seconds = 1.0 + i / 100.0;
            ASSERT_EQ(time->sampleRate, static_cast<double>(c.to));
            ASSERT_NEAR(time->samplePos, seconds * c.to, 1e-6) << "block " << i;
            ASSERT_NEAR(time->ppqPos, seconds * 2.0, 1e-9) << "block " << i;
            ASSERT_NEAR(time->nanoSeconds, seconds * 1e9, 1e-3) << "block " << i;
        }
    }
}

// An editor window that only counts the requests it is asked to serve, and on which thread.
class CountingEditorWindow : public ovxVSTEditorWindow
{
public:
    explicit CountingEditorWindow(std::thread::id gui) : m_gui(gui) {}
    void closeEditorWindow() override {}
    bool resizeEditor(int, int) override
    {
        ++(std::this_thread::get_id() == m_gui ? servedOnGui : servedElsewhere);
        return true;
    }
    std::atomic<int> servedOnGui{0};
    std::atomic<int> servedElsewhere{0};

private:
    std::thread::id m_gui;
};

// What a plug-in asks its host from inside every block on the audio thread, and what it was told.
struct AskedInBlocks
{
    VstIntPtr (*ask)(VstInt32) = nullptr;
    std::atomic<long> blocks{0};
    std::atomic<long> sizeWindowServed{0};
    std::atomic<long> automateAnswers{0};
};

// A plug-in that asks for a new editor size and reports automation from inside its blocks gets 0
// at once and its window is never touched there, while the GUI thread opens and closes the editor,
// asks the rate, block size and time between two format changes, and is busy for a while. Run under
// ThreadSanitizer (-DOVX_TSAN=ON), no request races the audio thread's format changes or the
// editor's opening and closing.
TEST_F(VstHostTest, RequestsFromInsideBlocksNeverWaitAndRequestsFromTheGuiThreadAreWhole)
{
    HeldPlugin gain("gain");
    ASSERT_TRUE(gain.loaded);
    auto ask = reinterpret_cast<VstIntPtr (*)(VstInt32)>(dlsym(gain.held.handle(), "ovxTestPluginAskHost"));
    auto askTime = reinterpret_cast<AskTime>(dlsym(gain.held.handle(), "ovxTestPluginAskTime"));
    auto setBlockProbe = reinterpret_cast<OpenProbe>(dlsym(gain.held.handle(), "ovxTestPluginSetBlockProbe"));
    ASSERT_NE(ask, nullptr);
    ASSERT_NE(askTime, nullptr);
    ASSERT_NE(setBlockProbe, nullptr);
    AskedInBlocks asked;
    asked.ask = ask;
    setBlockProbe(
        [](void* data) {
            auto* a = static_cast<AskedInBlocks*>(data);
            a->sizeWindowServed += a->ask(audioMasterSizeWindow);
            a->automateAnswers += a->ask(audioMasterAutomate);
            ++a->blocks;
        },
        &asked);
    ovxVSThost& host = gain.host;
    host.prepareProcessing(48000.0f, 256, 2);
    CountingEditorWindow window(std::this_thread::get_id());
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> a(256), b(256);
        float* channels[2] = {a.data(), b.data()};
        for (long i = 0; !stop.load(); ++i)
            host.processReplacing(channels, 32, 2, (i / 50) % 2 ? 44100.0f : 48000.0f);
    });
    int wrongRates = 0;
    int wrongSizes = 0;
    int wrongTimes = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i)
    {
        *host.editorSlot() = i % 2 ? &window : nullptr;
        const VstIntPtr rate = ask(audioMasterGetSampleRate);
        wrongRates += rate == 44100 || rate == 48000 ? 0 : 1;
        wrongSizes += ask(audioMasterGetBlockSize) == 256 ? 0 : 1;
        double t[6];
        wrongTimes += askTime(t) && (t[1] == 44100.0 || t[1] == 48000.0) && t[3] == 120.0 ? 0 : 1;
    }
    *host.editorSlot() = nullptr;
    // The GUI thread busy elsewhere: the blocks go on.
    const long before = asked.blocks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long during = asked.blocks.load() - before;
    stop = true;
    audio.join();
    setBlockProbe(nullptr, nullptr);
    EXPECT_EQ(wrongRates, 0);
    EXPECT_EQ(wrongSizes, 0);
    EXPECT_EQ(wrongTimes, 0);
    EXPECT_GT(during, 100) << "blocks while the GUI thread was busy";
    EXPECT_EQ(asked.sizeWindowServed.load(), 0);
    EXPECT_EQ(asked.automateAnswers.load(), 0);
    EXPECT_EQ(window.servedElsewhere.load(), 0);
    // On the GUI thread, with the editor open, the same request is served.
    *host.editorSlot() = &window;
    EXPECT_EQ(ask(audioMasterSizeWindow), 1);
    EXPECT_EQ(window.servedOnGui.load(), 1);
    *host.editorSlot() = nullptr;
}
// A rate that is no finite number, with a preparation or a block, is not taken: the plug-in goes on
// at the rate it has, and the position it is told stays a number (an infinite rate made the time
// counted so far infinite, or, from the start of a load, no number at all).
TEST_F(VstHostTest, ARateThatIsNoFiniteNumberIsNotTaken)
{
    const float infinite = std::numeric_limits<float>::infinity();
    for (bool played : {false, true})
    {
        SCOPED_TRACE(played ? "after a second played" : "right after the load");
        HeldPlugin gain("gain");
        ASSERT_TRUE(gain.loaded);
        ovxVSThost& host = gain.host;
        std::vector<float> a(2048), b(2048);
        float* channels[2] = {a.data(), b.data()};
        host.prepareProcessing(44100.0f, 2048, 2);
        const int blocks = played ? 100 : 0;
        for (int i = 0; i < blocks; ++i)
            host.processReplacing(channels, 441, 2, 44100.0f);
        host.prepareProcessing(infinite, 2048, 2);
        host.processReplacing(channels, 441, 2, infinite);
        host.processReplacing(channels, 441, 2, std::numeric_limits<float>::quiet_NaN());
        host.processReplacing(channels, 441, 2, 44100.0f);
        const VstTimeInfo* time = host.timeInfo();
        EXPECT_EQ(time->sampleRate, 44100.0);
        EXPECT_EQ(time->samplePos, 441.0 * blocks);
        EXPECT_TRUE(std::isfinite(time->ppqPos) && std::isfinite(time->nanoSeconds));
    }
}
}
