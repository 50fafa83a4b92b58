// SonderixVst.so as a host meets it: loaded with dlopen and driven through its dispatcher over a
// plug-in's whole life, in both engine builds. Under a display (the test run's Xvfb) the plug-in
// starts its own toolkit and shows its editor in an X11 window of ours.

#include "ovxAllocGuard.h"
#include "ovxOpenCounter.h"
#include "ovxVstTestHost.h"

#include <wx/app.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <memory>
#include <thread>

using namespace ovxvst;

namespace
{
Installation& installation()
{
    static Installation instance;
    return instance;
}

// A loaded library and a host that records, in a fresh data folder for the process.
struct VstFixture : ::testing::Test
{
    VstFixture()
    {
        installation().setQualityMode(false);
        installation().mark();
        HostState::get().clear();
    }
    PluginLibrary library;
};

// Both engine builds: the real-time engine (float) and the mix-down engine (double, x4).
struct VstBuilds : VstFixture, ::testing::WithParamInterface<bool>
{
    VstBuilds() { installation().setQualityMode(GetParam()); }
};

std::string buildName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "MixDown" : "RealTime";
}

VstEvent* asEvent(VstMidiEvent& e)
{
    return reinterpret_cast<VstEvent*>(&e);
}

VstMidiEvent midiEvent(int status, int a, int b)
{
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof(VstMidiEvent);
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(a);
    e.midiData[2] = static_cast<char>(b);
    return e;
}

// An event list of any length (the interface's record declares two entries).
struct EventList
{
    explicit EventList(std::vector<VstEvent*> events) : storage(sizeof(VstEvents) + events.size() * sizeof(VstEvent*))
    {
        list()->numEvents = static_cast<VstInt32>(events.size());
        for (std::size_t i = 0; i < events.size(); ++i)
            list()->events[i] = events[i];
    }
    VstEvents* list() { return reinterpret_cast<VstEvents*>(storage.data()); }
    std::vector<unsigned char> storage;
};

std::string midiLine(int status, int a, int b)
{
    return "Incoming Midi message: Status: " + std::to_string(status) + ", A: " + std::to_string(a) +
           ", B: " + std::to_string(b);
}

// A started instance (48 kHz, blocks of 256 frames) past its start's fade-in.
void playPastTheStart(Instance& plugin, Block& block)
{
    plugin.start();
    for (int i = 0; i < 50; ++i)
        block.run(plugin.effect, 0.25f);
}

// Each line is in the log, after the one before it.
void expectInOrder(const std::string& log, const std::vector<std::string>& lines)
{
    std::size_t after = 0;
    for (const std::string& line : lines)
    {
        const std::size_t at = log.find(line, after);
        ASSERT_NE(at, std::string::npos) << line;
        after = at + line.size();
    }
}
}  // namespace

// ---- entry ----------------------------------------------------------------------------------------------

TEST_F(VstFixture, BothEntryNamesAreOneFunction)
{
    ASSERT_NE(library.entry, nullptr);
    EXPECT_EQ(library.entry, library.mainEntry);
}

TEST_F(VstFixture, HostWithoutVersionGetsNoEffectAndNoEngine)
{
    HostState::get().version = 0;
    Instance none(library);
    HostState::get().version = 2400;
    EXPECT_EQ(none.effect, nullptr);
    EXPECT_EQ(installation().logCount("Entering scope \"createOurNativePlug\""), 0u);
}

TEST(VstLibrary, LoadingAndUnloadingWithoutAnInstanceStartsNothing)
{
    wxAppConsole* before = wxAppConsole::GetInstance();
    {
        PluginLibrary library;
        ASSERT_NE(library.handle(), nullptr);
    }
    EXPECT_EQ(wxAppConsole::GetInstance(), before);
}

TEST_F(VstFixture, ToolkitSeesTheLibraryAsItsProgram)
{
    Instance plugin(library);
    ASSERT_NE(plugin.effect, nullptr);
    wxAppConsole* app = wxAppConsole::GetInstance();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(std::string(app->argv[0].utf8_str()), std::filesystem::canonical(pluginPath()).string());
    EXPECT_EQ(app->IsGUI(), haveDisplay());
}

// ---- identity -------------------------------------------------------------------------------------------

TEST_P(VstBuilds, FreshEffectReportsItsIdentity)
{
    Instance plugin(library);
    AEffect* e = plugin.effect;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->numPrograms, 128);
    EXPECT_EQ(e->numParams, 37);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->uniqueID, 0x32313437);
    EXPECT_EQ(e->initialDelay, 0);
    EXPECT_EQ(e->version, 1);
    EXPECT_TRUE(e->flags & effFlagsCanReplacing);
    EXPECT_TRUE(e->flags & effFlagsProgramChunks);
    EXPECT_FALSE(e->flags & effFlagsCanDoubleReplacing);
    EXPECT_EQ((e->flags & effFlagsHasEditor) != 0, wxAppConsole::GetInstance()->IsGUI());
    EXPECT_EQ(plugin.dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(plugin.text(effGetEffectName), "Sonderix Gen 3.N");
    EXPECT_EQ(plugin.text(effGetVendorString), "Velkor Electronics");
    EXPECT_EQ(plugin.text(effGetProductString), "Velkor Electronics Sonderix Gen 3.N");
    EXPECT_EQ(plugin.dispatch(effCanBeAutomated, 5), 1);
    EXPECT_EQ(plugin.dispatch(effGetTailSize), 0);
    EXPECT_EQ(plugin.dispatch(effSetBypass, 0, 1), 0);
    EXPECT_EQ(plugin.text(effGetParamLabel, 3), "");
    EXPECT_EQ(plugin.text(effGetParamDisplay, 3), "");
    // The plug-in asked for MIDI once.
    const auto want = HostState::get().calls(audioMasterWantMidi);
    ASSERT_EQ(want.size(), 1u);
    EXPECT_EQ(want[0].value, 1);
    // The build the options asked for, and only that one (the log escapes '<').
    EXPECT_GE(installation().logCount(GetParam() ? "Snd3Native&lt;double, 1>::Snd3Native" : "Snd3Native&lt;float, 0>::Snd3Native"), 1u);
    EXPECT_EQ(installation().logCount(GetParam() ? "Snd3Native&lt;float, 0>::Snd3Native" : "Snd3Native&lt;double, 1>::Snd3Native"), 0u);
}

// ---- audio ------------------------------------------------------------------------------------------------

TEST_P(VstBuilds, LifeCycleRunsAudioThroughTheEngine)
{
    Instance plugin(library);
    ASSERT_NE(plugin.effect, nullptr);
    plugin.start();
    EXPECT_EQ(HostState::get().calls(audioMasterGetSampleRate).size(), 1u);
    EXPECT_EQ(installation().logCount("Switching samplerate from 44100.000000 Hz to 48000.000000 Hz"), 1u);

    // An empty chain passes a constant once its start fades are over, in either build.
    Block block(256);
    for (int i = 0; i < 200; ++i)
        block.run(plugin.effect, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (float v : block.out[c])
            ASSERT_NEAR(v, 0.5f, 1e-4f);

    // Steady state: the wrapper and the engine allocate nothing per block.
    {
        ovxAllocGuard guard;
        for (int i = 0; i < 20; ++i)
            block.run(plugin.effect, 0.25f);
        EXPECT_EQ(guard.allocations(), 0u);
    }

    // Double blocks are not offered; a host that sends one anyway gets silence, not garbage.
    std::vector<double> din(256, 0.5), dout[2] = {std::vector<double>(256, 7.0), std::vector<double>(256, 7.0)};
    double* dins[2] = {din.data(), din.data()};
    double* douts[2] = {dout[0].data(), dout[1].data()};
    plugin.effect->processDoubleReplacing(plugin.effect, dins, douts, 256);
    for (const auto& c : dout)
        for (double v : c)
            ASSERT_EQ(v, 0.0);

    plugin.dispatch(effMainsChanged, 0, 0);
    EXPECT_GE(installation().logCount("OnStopStream"), 1u);
    plugin.close();
    EXPECT_EQ(installation().logCount("ovxVSTWrapper dtor"), 1u);
}

TEST_P(VstBuilds, ABlockLengthTheHostSetsBeforeItResumesAllocatesNothingOnTheAudioThread)
{
    // A DAW whose buffer the user changes suspends the plug-in, sets the new length and resumes
    // it; the first block of the new length, on its audio thread, must find the buffers sized.
    Instance plugin(library);
    ASSERT_NE(plugin.effect, nullptr);
    plugin.dispatch(effOpen);
    plugin.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    for (VstIntPtr frames : {VstIntPtr(512), VstIntPtr(2048), VstIntPtr(64), VstIntPtr(1024), VstIntPtr(4096)})
    {
        SCOPED_TRACE(frames);
        plugin.dispatch(effMainsChanged, 0, 0);
        plugin.dispatch(effSetBlockSize, 0, frames);
        plugin.dispatch(effMainsChanged, 0, 1);
        Block block(static_cast<int>(frames));
        ovxAllocGuard guard;
        for (int i = 0; i < 3; ++i)
            block.run(plugin.effect, 0.25f);
        EXPECT_EQ(guard.allocations(), 0u);
    }
    plugin.dispatch(effMainsChanged, 0, 0);
    plugin.close();
}

TEST_P(VstBuilds, ABlockLengthPastTheLongestReservedPlaysInPiecesWithoutAllocating)
{
    // A render in blocks longer than the plug-in sizes itself for ahead (65,536 frames), set
    // before the first resume: the engine is sized for the longest it takes and such blocks play
    // in pieces of that, nothing growing on the audio thread; the session log says so at the
    // resume.
    for (VstIntPtr frames : {VstIntPtr(131072), VstIntPtr(262144)})
    {
        SCOPED_TRACE(frames);
        installation().mark();
        Instance plugin(library);
        ASSERT_NE(plugin.effect, nullptr);
        plugin.dispatch(effOpen);
        plugin.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
        plugin.dispatch(effSetBlockSize, 0, frames);
        plugin.dispatch(effMainsChanged, 0, 1);
        EXPECT_EQ(installation().logCount("The host's block length of " + std::to_string(frames) +
                                          " frames is past the 65536 reserved ahead: its blocks play in pieces of "
                                          "65536 frames"),
                  1u);
        Block block(static_cast<int>(frames));
        std::size_t allocations = 0;
        for (int i = 0; i < 2; ++i)
        {
            ovxAllocGuard guard;
            block.run(plugin.effect, 0.25f);
            allocations += guard.allocations();
        }
        EXPECT_EQ(allocations, 0u);
        // An empty chain passes the constant once the start fades are over.
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(block.out[c].back(), 0.25f, 1e-4f);
        plugin.dispatch(effMainsChanged, 0, 0);
        plugin.close();
    }
}

TEST_P(VstBuilds, TheHostsAudioThreadWritesNoLogRowItself)
{
    // With the session log on, a host that automates a parameter from its audio thread, reads it
    // back there and plays: the rows of these calls are written to the log from another thread,
    // and the audio thread opens no file and allocates nothing for them.
    Instance plugin(library);
    ASSERT_NE(plugin.effect, nullptr);
    Block block(256);
    playPastTheStart(plugin, block);
    std::size_t allocations = 0;
    long opens = 0;
    installation().mark();
    std::thread audio([&] {
        // The thread's first calls, as a host's first block, before the watch.
        plugin.effect->setParameter(plugin.effect, 0, 0.5f);
        (void)plugin.effect->getParameter(plugin.effect, 0);
        block.run(plugin.effect, 0.25f);
        for (int i = 0; i < 10; ++i)
        {
            ovxOpenCounter files;
            ovxAllocGuard guard;
            plugin.effect->setParameter(plugin.effect, 0, 0.3f + 0.01f * static_cast<float>(i));
            (void)plugin.effect->getParameter(plugin.effect, 0);
            block.run(plugin.effect, 0.25f);
            allocations += guard.allocations();
            opens += files.opens();
        }
    });
    audio.join();
    EXPECT_EQ(opens, 0) << "the audio thread opened the session log";
    EXPECT_EQ(allocations, 0u) << "the audio thread allocated";
    // Every row is written, whole, from another thread; also that of a call while no block plays.
    std::thread([&] { plugin.effect->setParameter(plugin.effect, 0, 0.45f); }).join();
    EXPECT_TRUE(installation().logComes("setParameter: 0 = 0.390000"));
    EXPECT_TRUE(installation().logComes("setParameter: 0 = 0.450000")) << "the row of a call between blocks waits";
    EXPECT_EQ(installation().logCount("setParameter: 0 = 0.390000"), 1u);
    EXPECT_EQ(installation().logCount("setParameter: 0 = 0.450000"), 1u);
    EXPECT_EQ(installation().logCount("Incoming automation. Parameter 0, name "), 12u);
    plugin.close();
}

TEST_P(VstBuilds, TheHostsQueriesOnItsAudioThreadWriteNoLogRowThere)
{
    // With the session log on, a host that asks on its audio thread, between its blocks, for what
    // it shows and what it may do (a parameter's name, text and unit, the program's name and the
    // names of the programs, what the plug-in can do, its version, its names, its category), as
    // some hosts do for their automation lanes and meters: the rows of these calls are written to
    // the log from another thread, and the audio thread opens no file and allocates nothing.
    Instance plugin(library);
    ASSERT_NE(plugin.effect, nullptr);
    Block block(256);
    playPastTheStart(plugin, block);
    struct Query
    {
        const char* name;
        VstInt32 opcode;
        VstInt32 index;
        const char* text;   // handed to the call (effCanDo), else a buffer for its answer
    };
    const Query queries[] = {
        {"effGetParamName", effGetParamName, 0, nullptr},
        {"effGetParamLabel", effGetParamLabel, 0, nullptr},
        {"effGetParamDisplay", effGetParamDisplay, 0, nullptr},
        {"effGetProgramName", effGetProgramName, 0, nullptr},
        {"effGetProgramNameIndexed", effGetProgramNameIndexed, 1, nullptr},
        {"effGetProgram", effGetProgram, 0, nullptr},
        {"effEditIdle", effEditIdle, 0, nullptr},
        {"effCanDo receiveVstEvents", effCanDo, 0, "receiveVstEvents"},
        {"effCanDo offline", effCanDo, 0, "offline"},
        {"effCanDo with no text", effCanDo, 0, nullptr},
        {"effGetVstVersion", effGetVstVersion, 0, nullptr},
        {"effGetEffectName", effGetEffectName, 0, nullptr},
        {"effGetVendorString", effGetVendorString, 0, nullptr},
        {"effGetProductString", effGetProductString, 0, nullptr},
        {"effGetVendorVersion", effGetVendorVersion, 0, nullptr},
        {"effGetPlugCategory", effGetPlugCategory, 0, nullptr},
        {"effGetTailSize", effGetTailSize, 0, nullptr},
        {"effCanBeAutomated", effCanBeAutomated, 0, nullptr},
        {"effGetNumMidiInputChannels", effGetNumMidiInputChannels, 0, nullptr},
    };
    constexpr std::size_t kQueries = sizeof queries / sizeof queries[0];
    const auto ask = [&](const Query& query) {
        char answer[256] = {};
        void* ptr = query.opcode == effCanDo ? static_cast<void*>(const_cast<char*>(query.text)) : answer;
        plugin.dispatch(query.opcode, query.index, 0, ptr);
    };
    long opens[kQueries] = {};
    std::size_t allocations[kQueries] = {};
    installation().mark();
    std::thread audio([&] {
        // The thread's first calls, as a host's first block, before the watch.
        for (const Query& query : queries)
            ask(query);
        block.run(plugin.effect, 0.25f);
        for (int round = 0; round < 3; ++round)
            for (std::size_t i = 0; i < kQueries; ++i)
            {
                {
                    ovxOpenCounter files;
                    ovxAllocGuard guard;
                    ask(queries[i]);
                    allocations[i] += guard.allocations();
                    opens[i] += files.opens();
                }
                block.run(plugin.effect, 0.25f);
            }
    });
    audio.join();
    for (std::size_t i = 0; i < kQueries; ++i)
    {
        EXPECT_EQ(opens[i], 0) << queries[i].name << ": the audio thread opened the session log";
        EXPECT_EQ(allocations[i], 0u) << queries[i].name << ": the audio thread allocated";
    }
    // Every row is written, from another thread, also that of a query while no block plays.
    std::thread([&] { ask(queries[9]); }).join();
    const auto comes = [](const std::string& row, std::size_t times) {
        for (int i = 0; i < 5000 && installation().logCount(row) < times; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return installation().logCount(row);
    };
    EXPECT_EQ(comes("Can we do: (no text) ?", 5), 5u) << "the row of a query between blocks waits";
    EXPECT_EQ(comes("Can we do: \"receiveVstEvents\" ?", 4), 4u);
    EXPECT_EQ(comes("Can we do: \"offline\" ?", 4), 4u);
    EXPECT_EQ(comes("Entering scope \"ovxVSTWrapper::getEffectName\"", 4), 4u);
    plugin.close();
}

TEST_F(VstFixture, ImpossibleSampleRatesAreRefused)
{
    Instance plugin(library);
    plugin.start(48000.0f);
    for (float rate : {0.0f, -44100.0f, NAN, INFINITY, 1e12f})
        plugin.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    EXPECT_EQ(installation().logCount("Hz is refused"), 5u);
    Block block(64);
    for (int i = 0; i < 400; ++i)
        block.run(plugin.effect, 0.5f);
    EXPECT_NEAR(block.out[0].back(), 0.5f, 1e-4f);
}

TEST_F(VstFixture, RatesOfAudioHardwareAreTakenAndFasterOnesRefused)
{
    // Up to 768 kHz a host's rate is the engine's; beyond it no audio interface runs, and the
    // chain's delay lines would grow with it into gigabytes: the last good rate stays.
    Instance plugin(library);
    plugin.start(48000.0f);
    struct Case
    {
        float rate;
        bool taken;
    };
    for (const Case& c : {Case{768000.0f, true}, Case{769000.0f, false}, Case{1e6f, false}, Case{1e7f, false},
                          Case{96000.0f, true}, Case{1000.0f, true}, Case{4e7f, false}, Case{44100.0f, true}})
    {
        installation().mark();
        plugin.dispatch(effSetSampleRate, 0, 0, nullptr, c.rate);
        EXPECT_EQ(installation().logCount("Hz is refused"), c.taken ? 0u : 1u) << c.rate;
        EXPECT_EQ(installation().logCount("Switching samplerate from"), c.taken ? 1u : 0u) << c.rate;
    }
    Block block(64);
    for (int i = 0; i < 400; ++i)
        block.run(plugin.effect, 0.5f);
    EXPECT_NEAR(block.out[0].back(), 0.5f, 1e-4f);
}

// ---- MIDI -----------------------------------------------------------------------------------------------

TEST_F(VstFixture, MidiEventsReachTheEngineInOrderAndDamagedOnesAreDropped)
{
    Instance plugin(library);
    plugin.start();
    VstMidiEvent a = midiEvent(0xB0, 7, 100), b = midiEvent(0xC0, 5, 0), c = midiEvent(0x90, 60, 127);
    VstMidiEvent shortEvent = midiEvent(0xB0, 1, 2);
    shortEvent.byteSize = 20;
    VstMidiSysexEvent sysex{};
    sysex.type = kVstSysExType;
    sysex.byteSize = sizeof(VstMidiSysexEvent);
    EventList events({asEvent(a), reinterpret_cast<VstEvent*>(&sysex), asEvent(b), nullptr, asEvent(shortEvent), asEvent(c)});
    EXPECT_EQ(plugin.dispatch(effProcessEvents, 0, 0, events.list()), 1);

    expectInOrder(installation().log(), {midiLine(0xB0, 7, 100), midiLine(0xC0, 5, 0), midiLine(0x90, 60, 127)});
    EXPECT_EQ(installation().logCount(midiLine(0xB0, 1, 2)), 0u);
    EXPECT_EQ(installation().logCount("Byte-size of midi event does not match: Expected = 32, Incoming = 20"), 1u);
}

// A host that counts a MIDI event's size without its type and size fields (24 of its 32 bytes), as
// the generic event record describes the field: the player's pedal, footswitch and program change
// still reach the engine, in order, and only the size is logged.
TEST_F(VstFixture, MidiEventsSizedWithoutTheirHeaderReachTheEngine)
{
    Instance plugin(library);
    plugin.start();
    VstMidiEvent pedal = midiEvent(0xB0, 11, 90), program = midiEvent(0xC0, 3, 0), tap = midiEvent(0xB0, 64, 127);
    for (VstMidiEvent* e : {&pedal, &program, &tap})
        e->byteSize = 24;
    EventList events({asEvent(pedal), asEvent(program), asEvent(tap)});
    EXPECT_EQ(plugin.dispatch(effProcessEvents, 0, 0, events.list()), 1);

    expectInOrder(installation().log(), {midiLine(0xB0, 11, 90), midiLine(0xC0, 3, 0), midiLine(0xB0, 64, 127)});
    EXPECT_EQ(installation().logCount("Byte-size of midi event does not match: Expected = 32, Incoming = 24"), 3u);
}

TEST_F(VstFixture, EventListsWithImpossibleCountsAreIgnored)
{
    Instance plugin(library);
    plugin.start();
    VstMidiEvent a = midiEvent(0xB0, 9, 9);
    EventList events({asEvent(a)});
    for (VstInt32 count : {-1, INT_MIN, 70000, INT_MAX})
    {
        events.list()->numEvents = count;
        EXPECT_EQ(plugin.dispatch(effProcessEvents, 0, 0, events.list()), 1);
    }
    EXPECT_EQ(plugin.dispatch(effProcessEvents, 0, 0, nullptr), 1);
    EXPECT_EQ(installation().logCount(midiLine(0xB0, 9, 9)), 0u);
    EXPECT_EQ(installation().logCount("events ignored"), 2u);
}

// ---- parameters ---------------------------------------------------------------------------------------------

TEST_F(VstFixture, ParametersTakeHostValuesClampedAndNamesBounded)
{
    Instance plugin(library);
    plugin.start();
    struct Case
    {
        VstInt32 index;
        float sent;
        float read;
    };
    for (const Case& c : {Case{0, 0.7f, 0.7f}, Case{1, 1.5f, 1.0f}, Case{2, -3.0f, 0.0f}, Case{3, 0.25f, 0.25f}})
    {
        plugin.effect->setParameter(plugin.effect, c.index, c.sent);
        EXPECT_FLOAT_EQ(plugin.effect->getParameter(plugin.effect, c.index), c.read) << c.index;
    }
    plugin.effect->setParameter(plugin.effect, 3, NAN);  // refused: the value stays
    EXPECT_FLOAT_EQ(plugin.effect->getParameter(plugin.effect, 3), 0.25f);
    EXPECT_EQ(plugin.effect->getParameter(plugin.effect, 999), 0.0f);

    // At most 8 characters and the terminator, whatever the engine's name.
    char name[32];
    std::memset(name, 'x', sizeof(name));
    plugin.dispatch(effGetParamName, 0, 0, name);
    EXPECT_STREQ(name, "Ped Gain");
    EXPECT_EQ(name[9], 'x');
    EXPECT_EQ(plugin.text(effGetParamName, 999), "");
}

// ---- programs -------------------------------------------------------------------------------------------------

TEST_F(VstFixture, ProgramNamesAreBoundedToTheInterfaceLimit)
{
    Instance plugin(library);
    plugin.start();
    plugin.dispatch(effSetProgramName, 0, 0, const_cast<char*>("A program name far longer than the host allows"));
    char name[64];
    std::memset(name, 'x', sizeof(name));
    plugin.dispatch(effGetProgramName, 0, 0, name);
    EXPECT_EQ(std::string(name), std::string("A program name far longer than the host allows").substr(0, 24));
    EXPECT_EQ(name[25], 'x');

    std::memset(name, 'x', sizeof(name));
    EXPECT_EQ(plugin.dispatch(effGetProgramNameIndexed, 0, -1, name), 1);
    EXPECT_LE(std::strlen(name), 24u);
    EXPECT_EQ(name[25], 'x');
    for (VstInt32 index : {-1, 128, INT_MAX})
        EXPECT_EQ(plugin.dispatch(effGetProgramNameIndexed, index, 0, name), 0) << index;
}

// The host's program names reach it back as UTF-8 whatever its locale (this process keeps "C"), and a
// cut to the interface's 24 bytes never splits a character.
TEST_F(VstFixture, ProgramNamesKeepTheirCharacters)
{
    Instance plugin(library);
    plugin.start();
    const struct
    {
        const char* set;
        const char* got;
    } cases[] = {
        {"Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e", "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e"},
        {"Cr\xE8me", "Cr\xC3\xA8me"},   // a Latin-1 host
        {"Twenty-three letters ab\xC3\xA9", "Twenty-three letters ab"},
    };
    for (const auto& c : cases)
    {
        plugin.dispatch(effSetProgramName, 0, 0, const_cast<char*>(c.set));
        char name[64] = {};
        plugin.dispatch(effGetProgramName, 0, 0, name);
        EXPECT_STREQ(name, c.got) << c.set;
    }
}

TEST_F(VstFixture, ProgramChangeRightAfterAStateRestoreIsDropped)
{
    Instance plugin(library);
    plugin.start();
    plugin.setChunk(plugin.chunk());
    plugin.dispatch(effSetProgram, 0, 3);
    EXPECT_EQ(installation().logCount("Preset timer too close. Canceling setProgram(int)"), 1u);
    EXPECT_EQ(installation().logCount("Preset timer acceptable."), 0u);

    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    plugin.dispatch(effSetProgram, 0, 3);
    EXPECT_EQ(installation().logCount("Preset timer acceptable."), 1u);

    // Out of range never reaches the engine.
    for (VstIntPtr index : {VstIntPtr(-2), VstIntPtr(128), VstIntPtr(1) << 40})
        plugin.dispatch(effSetProgram, 0, index);
    EXPECT_EQ(installation().logCount("Preset timer acceptable."), 1u);
}

// ---- chunks ---------------------------------------------------------------------------------------------------

TEST_P(VstBuilds, ChunksRoundTripAndStayValidUntilTheNextRequest)
{
    Instance plugin(library);
    plugin.start();
    void* first = nullptr;
    const VstIntPtr firstSize = plugin.dispatch(effGetChunk, 1, 0, &first);
    ASSERT_GT(firstSize, 4);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(first), 4), "SX2a");
    const std::vector<unsigned char> copy(static_cast<unsigned char*>(first), static_cast<unsigned char*>(first) + firstSize);

    // A bank request is answered with a program chunk.
    void* second = nullptr;
    const VstIntPtr secondSize = plugin.dispatch(effGetChunk, 0, 0, &second);
    EXPECT_EQ(installation().logCount("Forcing interpretation to be preset"), 2u);
    ASSERT_EQ(secondSize, firstSize);
    // The buffer handed out stays readable through other requests until the next chunk request.
    Block block(256);
    block.run(plugin.effect, 0.1f);
    plugin.effect->setParameter(plugin.effect, 0, 0.3f);
    EXPECT_EQ(std::memcmp(second, copy.data(), copy.size()), 0);

    EXPECT_EQ(plugin.setChunk(copy), 0);
    EXPECT_EQ(installation().logCount("setChunk: Ok"), 1u);
    EXPECT_EQ(plugin.chunk(), copy);
}

TEST_F(VstFixture, RefusedChunksLeaveTheStateAsItWas)
{
    Instance plugin(library);
    plugin.start();
    const std::vector<unsigned char> before = plugin.chunk();
    ASSERT_FALSE(before.empty());

    std::vector<unsigned char> truncated(before.begin(), before.begin() + before.size() / 2);
    std::vector<unsigned char> wrongTag = before;
    wrongTag[0] = 'Q';
    std::vector<unsigned char> noise(4096);
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    std::vector<unsigned char> huge = before;
    for (std::size_t i = 8; i + 4 <= huge.size(); i += 4)
        std::memset(&huge[i], 0x7f, 4);
    for (const auto& bad : {truncated, wrongTag, noise, huge, std::vector<unsigned char>{'S', 'X', '2', 'a'}})
        EXPECT_EQ(plugin.setChunk(bad), 0);
    // No data, no size, a negative size and one beyond an int: refused before the engine sees them.
    unsigned char byte = 0;
    EXPECT_EQ(plugin.dispatch(effSetChunk, 1, 100, nullptr), 0);
    EXPECT_EQ(plugin.dispatch(effSetChunk, 1, 0, &byte), 0);
    EXPECT_EQ(plugin.dispatch(effSetChunk, 1, -5, &byte), 0);
    EXPECT_EQ(plugin.dispatch(effSetChunk, 1, VstIntPtr(1) << 33, &byte), 0);

    EXPECT_EQ(installation().logCount("setChunk: Ok"), 0u);
    EXPECT_EQ(plugin.chunk(), before);
    // A refused state does not hold back the host's next program change.
    plugin.dispatch(effSetProgram, 0, 2);
    EXPECT_EQ(installation().logCount("Preset timer too close"), 0u);
}

// ---- the vendor-specific protocol and can-do ----------------------------------------------------------------

TEST_F(VstFixture, VendorRequestsSetOffsetsAndLogHostTexts)
{
    Instance plugin(library);
    installation().mark();
    struct Case
    {
        VstIntPtr command;
        float opt;
        const char* logged;
    };
    for (const Case& c : {Case{0, 12.7f, "GUI offset x: 12"}, Case{1, -3.9f, "GUI offset y: -3"},
                          Case{0, NAN, "GUI offset x: 0"}, Case{1, 1e9f, "GUI offset y: 32767"}})
    {
        EXPECT_EQ(plugin.dispatch(effVendorSpecific, 0x19742009, c.command, nullptr, c.opt), 0);
        EXPECT_EQ(installation().logCount(c.logged), 1u) << c.logged;
    }
    plugin.dispatch(effVendorSpecific, 0x19742009, 3, const_cast<char*>("hello from above"));
    EXPECT_EQ(installation().logCount("Log from above: hello from above"), 1u);
    plugin.dispatch(effVendorSpecific, 0x19742009, 4, const_cast<char*>("skin=dark"));
    EXPECT_EQ(installation().logCount("Requesting the use of GUI overrides: skin=dark"), 1u);
    plugin.dispatch(effVendorSpecific, 0x19742009, 4, nullptr);
    EXPECT_EQ(installation().logCount("Requesting the use of GUI overrides: "), 2u);
    EXPECT_EQ(plugin.dispatch(effVendorSpecific, 0x12345678, 0, nullptr, 50.0f), 0);
    EXPECT_EQ(plugin.dispatch(effVendorSpecific, 0x19742009, 6, nullptr, 50.0f), 0);
    EXPECT_EQ(installation().logCount("GUI offset x: 50"), 0u);
}

TEST_F(VstFixture, CanDoAnswersMidiYesAndKnownImpossibilitiesNo)
{
    Instance plugin(library);
    struct Case
    {
        const char* text;
        VstIntPtr answer;
    };
    for (const Case& c : {Case{"receiveVstEvents", 1}, Case{"receiveVstMidiEvent", 1}, Case{"sendVstEvents", -1},
                          Case{"sendVstMidiEvent", -1}, Case{"receiveVstTimeInfo", -1}, Case{"offline", -1},
                          Case{"bypass", -1}, Case{"midiProgramNames", -1}, Case{"2in2out", 0}, Case{"", 0},
                          Case{"receivevstevents", 0}})
        EXPECT_EQ(plugin.dispatch(effCanDo, 0, 0, const_cast<char*>(c.text)), c.answer) << c.text;
    EXPECT_EQ(plugin.dispatch(effCanDo, 0, 0, nullptr), 0);
    EXPECT_EQ(installation().logCount("Can we do: \"receiveVstEvents\" ?"), 1u);
}

// ---- instances side by side, and a reload -------------------------------------------------------------------

TEST_F(VstFixture, TwoInstancesLiveApart)
{
    installation().setQualityMode(false);
    auto a = std::make_unique<Instance>(library);
    installation().setQualityMode(true);
    Instance b(library);
    ASSERT_NE(a->effect, nullptr);
    ASSERT_NE(b.effect, nullptr);
    a->start();
    b.start();
    a->effect->setParameter(a->effect, 0, 0.9f);
    b.effect->setParameter(b.effect, 0, 0.1f);
    EXPECT_FLOAT_EQ(a->effect->getParameter(a->effect, 0), 0.9f);
    EXPECT_FLOAT_EQ(b.effect->getParameter(b.effect, 0), 0.1f);

    a.reset();  // closing one leaves the other working
    Block block(128);
    for (int i = 0; i < 500; ++i)
        block.run(b.effect, 0.5f);
    EXPECT_NEAR(block.out[1].back(), 0.5f, 1e-4f);
    EXPECT_EQ(b.text(effGetEffectName), "Sonderix Gen 3.N");
    EXPECT_FLOAT_EQ(b.effect->getParameter(b.effect, 0), 0.1f);
}

TEST_F(VstFixture, LoadCloseLoadAgain)
{
    {
        Instance first(library);
        ASSERT_NE(first.effect, nullptr);
        first.start();
    }
    library.unload();
    library.load();
    Instance second(library);
    ASSERT_NE(second.effect, nullptr);
    second.start();
    Block block(256);
    for (int i = 0; i < 200; ++i)
        block.run(second.effect, -0.5f);
    EXPECT_NEAR(block.out[0].back(), -0.5f, 1e-4f);
    if (haveDisplay())
    {
        HostWindow window;
        ASSERT_TRUE(window.ok());
        EXPECT_EQ(second.dispatch(effEditOpen, 0, 0, window.handle()), 1);
        second.dispatch(effEditIdle);
        EXPECT_EQ(window.children().size(), 1u);
        second.dispatch(effEditClose);
    }
    EXPECT_EQ(installation().logCount("ovxVSTWrapper dtor"), 1u);
}

// ---- the editor -----------------------------------------------------------------------------------------------

struct VstEditor : VstFixture
{
    void SetUp() override
    {
        OVX_NEED(haveDisplay(), "display", "no X display");
    }
    // The editor's height without "unit_height" in the options: as many 64-pixel module units as
    // the screen's height less 200 pixels holds, 2 to 16.
    static int autoHeight()
    {
        ::Display* display = XOpenDisplay(nullptr);
        if (!display)
            return 0;
        const int screen = DisplayHeight(display, DefaultScreen(display));
        XCloseDisplay(display);
        return std::clamp((screen - 200) / 64, 2, 16) * 64;
    }
    // The editor's size as the plug-in reports it before any open.
    wxSize reportedSize(Instance& plugin)
    {
        ERect* rect = nullptr;
        plugin.dispatch(effEditGetRect, 0, 0, &rect);
        return rect ? wxSize(rect->right - rect->left, rect->bottom - rect->top) : wxSize();
    }
};

TEST_F(VstEditor, RectangleComesFromTheEngineBeforeAnyOpen)
{
    Instance plugin(library);
    ERect* rect = nullptr;
    ASSERT_EQ(plugin.dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    // The rack's 750 pixels and the toolkit's scroll bar; the height from the screen.
    EXPECT_GT(rect->right, 750);
    EXPECT_LE(rect->right, 750 + 32);
    EXPECT_EQ(rect->bottom, autoHeight());
}

TEST_F(VstEditor, OpensInsideTheHostWindowAndLeavesItEmptyOnClose)
{
    Instance plugin(library);
    plugin.start();
    const wxSize size = reportedSize(plugin);
    HostWindow window;
    ASSERT_TRUE(window.ok());
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_EQ(plugin.dispatch(effEditOpen, 0, 0, window.handle()), 1);
        for (int i = 0; i < 5; ++i)
            plugin.dispatch(effEditIdle);
        const auto children = window.children();
        ASSERT_EQ(children.size(), 1u) << round;  // our window, directly in the host's
        EXPECT_EQ(children[0].x, 0);
        EXPECT_EQ(children[0].y, 0);
        EXPECT_EQ(children[0].width, size.GetWidth());
        EXPECT_EQ(children[0].height, size.GetHeight());
        EXPECT_TRUE(children[0].mapped);
        EXPECT_NE(children[0].className, "OVX GUI OFFSET");
        plugin.dispatch(effEditClose);
        EXPECT_TRUE(window.children().empty()) << round;
    }
    EXPECT_EQ(installation().logCount("VST host Vendor: \"Test Vendor\""), 3u);
    EXPECT_EQ(installation().logCount("VST host Product version: 7"), 3u);
    // Audio kept running: an editor session leaves the engine's skip counter where it was.
    Block block(256);
    for (int i = 0; i < 200; ++i)
        block.run(plugin.effect, 0.5f);
    EXPECT_NEAR(block.out[0].back(), 0.5f, 1e-4f);
}

// A host that asks for the rectangle again while the editor is open (after the player chose another
// module height in the options, say 4 units where the editor was made with 8) was given the new
// height, 256 pixels, while the editor's window kept its 512: a host that follows the rectangle cut
// the editor in half. While open the rectangle is the window's; the new height comes with the next
// open, rectangle and window alike.
TEST_F(VstEditor, WhileOpenTheRectangleIsTheWindowsAndANewHeightComesAtTheNextOpen)
{
    Instance plugin(library);
    plugin.start();
    const wxSize size = reportedSize(plugin);
    const int units = size.GetHeight() / 64 > 4 ? 4 : 6;
    HostWindow window;
    ASSERT_TRUE(window.ok());
    ASSERT_EQ(plugin.dispatch(effEditOpen, 0, 0, window.handle()), 1);
    plugin.dispatch(effEditIdle);
    {
        std::ofstream options(installation().dir() + "/options.ini", std::ios::binary | std::ios::trunc);
        options << "[options]\r\nlog=true\r\nqualitymode=false\r\nunit_height=" << units << "\r\n";
    }
    const struct
    {
        const char* when;
        wxSize expected;
    } cases[] = {{"open", size}, {"opened again", wxSize(size.GetWidth(), units * 64)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.when);
        if (c.expected != size)
        {
            plugin.dispatch(effEditClose);
            EXPECT_EQ(reportedSize(plugin), c.expected) << "closed";
            ASSERT_EQ(plugin.dispatch(effEditOpen, 0, 0, window.handle()), 1);
            plugin.dispatch(effEditIdle);
        }
        EXPECT_EQ(reportedSize(plugin), c.expected);
        const auto children = window.children();
        ASSERT_EQ(children.size(), 1u);
        EXPECT_EQ(wxSize(children[0].width, children[0].height), c.expected);
    }
    plugin.dispatch(effEditClose);
    installation().setQualityMode(false);
}

TEST_F(VstEditor, GuiOffsetPlacesTheEditorInAChildWindow)
{
    Instance plugin(library);
    const wxSize size = reportedSize(plugin);
    plugin.dispatch(effVendorSpecific, 0x19742009, 0, nullptr, 12.0f);
    plugin.dispatch(effVendorSpecific, 0x19742009, 1, nullptr, 30.0f);
    HostWindow window;
    ASSERT_TRUE(window.ok());
    ASSERT_EQ(plugin.dispatch(effEditOpen, 0, 0, window.handle()), 1);
    plugin.dispatch(effEditIdle);
    const auto children = window.children();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].className, "OVX GUI OFFSET");
    EXPECT_EQ(children[0].x, 12);
    EXPECT_EQ(children[0].y, 30);
    EXPECT_EQ(children[0].width, size.GetWidth());
    EXPECT_EQ(children[0].height, size.GetHeight());
    const auto inside = window.children(children[0].id);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].x, 0);
    EXPECT_EQ(inside[0].width, size.GetWidth());
    EXPECT_EQ(installation().logCount("GUI offset is not zero. Adjusting..."), 1u);
    plugin.dispatch(effEditClose);
    EXPECT_TRUE(window.children().empty());
}

TEST_F(VstEditor, ClosingTheEffectWithTheEditorOpenTakesTheEditorDown)
{
    HostWindow window;
    ASSERT_TRUE(window.ok());
    {
        Instance plugin(library);
        ASSERT_EQ(plugin.dispatch(effEditOpen, 0, 0, window.handle()), 1);
        plugin.dispatch(effEditIdle);
        EXPECT_EQ(window.children().size(), 1u);
    }
    EXPECT_TRUE(window.children().empty());
}

TEST_F(VstEditor, HostWindowDestroyedBeforeCloseCostsNothing)
{
    Instance plugin(library);
    auto window = std::make_unique<HostWindow>();
    ASSERT_EQ(plugin.dispatch(effEditOpen, 0, 0, window->handle()), 1);
    plugin.dispatch(effEditIdle);
    window.reset();
    plugin.dispatch(effEditIdle);
    plugin.dispatch(effEditClose);
    HostWindow again;
    EXPECT_EQ(plugin.dispatch(effEditOpen, 0, 0, again.handle()), 1);
    plugin.dispatch(effEditClose);
}

// One instance's idle call runs the toolkit's events of every instance's windows: the window of
// another whose host window was destroyed goes first all the same (the memory checker's run of this
// program sees the toolkit free it otherwise).
TEST_F(VstEditor, AWindowTheHostDestroyedGoesBeforeAnotherInstancesPump)
{
    Instance first(library);
    Instance second(library);
    HostWindow firstWindow;
    auto secondWindow = std::make_unique<HostWindow>();
    ASSERT_EQ(first.dispatch(effEditOpen, 0, 0, firstWindow.handle()), 1);
    ASSERT_EQ(second.dispatch(effEditOpen, 0, 0, secondWindow->handle()), 1);
    first.dispatch(effEditIdle);
    secondWindow.reset();
    first.dispatch(effEditIdle);
    first.dispatch(effIdle);
    EXPECT_EQ(firstWindow.children().size(), 1u);
    second.dispatch(effEditClose);
    first.dispatch(effEditClose);
    EXPECT_TRUE(firstWindow.children().empty());
}

TEST_F(VstEditor, NoHostWindowNoEditor)
{
    Instance plugin(library);
    EXPECT_EQ(plugin.dispatch(effEditOpen, 0, 0, nullptr), 0);
    plugin.dispatch(effEditClose);
}

// An instance made after the option chose the other engine, beside one that plays on: both with
// their editors open, both playing on the host's audio thread, the older one given back with its
// editor open or closed; the other plays on and leaves its host's window as it found it.
TEST_F(VstEditor, InstancesOfBothEnginesPlayBesideEachOtherWithTheirEditorsOpen)
{
    HostWindow windowA, windowB;
    ASSERT_TRUE(windowA.ok());
    ASSERT_TRUE(windowB.ok());
    for (int order = 0; order < 4; ++order)
    {
        SCOPED_TRACE(order);
        const bool firstMixdown = order % 2 == 1;
        installation().setQualityMode(firstMixdown);
        auto a = std::make_unique<Instance>(library);
        ASSERT_NE(a->effect, nullptr);
        a->start();
        ASSERT_EQ(a->dispatch(effEditOpen, 0, 0, windowA.handle()), 1);
        installation().setQualityMode(!firstMixdown);
        Instance b(library);
        ASSERT_NE(b.effect, nullptr);
        b.start();
        ASSERT_EQ(b.dispatch(effEditOpen, 0, 0, windowB.handle()), 1);
        std::atomic<bool> stop{false};
        Block blockA(256), blockB(256);
        std::thread audio([&] {
            while (!stop)
            {
                blockA.run(a->effect, 0.5f);
                blockB.run(b.effect, 0.5f);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        for (int i = 0; i < 60; ++i)
        {
            a->dispatch(effEditIdle);
            b.dispatch(effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (order >= 2)
            a->dispatch(effEditClose);
        stop = true;
        audio.join();
        EXPECT_NEAR(blockA.out[0].back(), 0.5f, 1e-4f);
        EXPECT_NEAR(blockB.out[0].back(), 0.5f, 1e-4f);
        a.reset();
        for (int i = 0; i < 10; ++i)
        {
            b.dispatch(effEditIdle);
            blockB.run(b.effect, -0.5f);
        }
        EXPECT_NEAR(blockB.out[1].back(), -0.5f, 1e-4f);
        EXPECT_TRUE(windowA.children().empty());
        EXPECT_EQ(windowB.children().size(), 1u);
        b.dispatch(effEditClose);
        EXPECT_TRUE(windowB.children().empty());
    }
    installation().setQualityMode(false);
}

// A host that closes instances on threads of its own (a project's tracks taken down in parallel)
// while its GUI thread goes on pumping another instance's open editor: every pump walks the editors
// of the process, and each closed instance's editor leaves them before its engine goes (the walk
// asked the freed engine about its dialogs otherwise, and the host ended with signal 11 in about
// half of such closes). The open editor stays in its window and its instance plays on.
TEST_F(VstEditor, InstancesClosedOnHostThreadsWhileAnotherEditorIsPumpedGoCleanly)
{
    HostWindow window;
    ASSERT_TRUE(window.ok());
    Instance shown(library);
    ASSERT_NE(shown.effect, nullptr);
    shown.start();
    ASSERT_EQ(shown.dispatch(effEditOpen, 0, 0, window.handle()), 1);
    for (int round = 0; round < 10; ++round)
    {
        std::vector<std::unique_ptr<Instance>> closing;
        for (int i = 0; i < 4; ++i)
        {
            closing.push_back(std::make_unique<Instance>(library));
            ASSERT_NE(closing.back()->effect, nullptr);
        }
        std::atomic<int> closed{0};
        std::vector<std::thread> hostThreads;
        for (auto& plugin : closing)
            hostThreads.emplace_back([&closed, p = plugin.get()] {
                p->close();
                ++closed;
            });
        while (closed < 4)
            shown.dispatch(effEditIdle);
        for (std::thread& t : hostThreads)
            t.join();
    }
    Block block(256);
    for (int i = 0; i < 200; ++i)
        block.run(shown.effect, 0.5f);
    EXPECT_NEAR(block.out[0].back(), 0.5f, 1e-4f);
    EXPECT_EQ(window.children().size(), 1u);
    shown.dispatch(effEditClose);
    EXPECT_TRUE(window.children().empty());
}

INSTANTIATE_TEST_SUITE_P(Builds, VstBuilds, ::testing::Values(false, true), buildName);
