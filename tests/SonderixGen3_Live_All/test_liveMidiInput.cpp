// The standalone host's MIDI input reader as a controller's stream reaches it: PortMidi itself is
// replaced in this program by a scripted input device (the definitions below come before the
// library's), so the reader's open, poll and close run as in the host, with the events a foot
// controller, an expression pedal and a clock source send, sysex among them.

#include "liveTestSupport.h"
#include "ovxLiveAudio.h"
#include "ovxLiveFrame.h"
#include "ovxLiveMidi.h"

#include <portmidi.h>

#include <deque>
#include <functional>
#include <variant>
#include <vector>

namespace
{
// What the scripted device holds: an event, or a read error PortMidi reports in its place (a
// buffer overflow, after which it has emptied its queue).
using Queued = std::variant<PmEvent, PmError>;
struct ScriptedInput
{
    std::deque<Queued> queue;
    PmDeviceInfo info{1, "ALSA", "Foot controller", 1, 0, 0};
    int opened = 0, closed = 0;
    int stream = 0; // its address is the stream handle
};
ScriptedInput& device()
{
    static ScriptedInput input;
    return input;
}

PmEvent word(int status, int data1, int data2, PmTimestamp at = 0)
{
    return PmEvent{Pm_Message(status, data1, data2), at};
}
} // namespace

// ---- the scripted PortMidi ----------------------------------------------------------------------
extern "C"
{
PmError Pm_Initialize(void) { return pmNoError; }
PmError Pm_Terminate(void) { return pmNoError; }
int Pm_CountDevices(void) { return 1; }
PmDeviceID Pm_GetDefaultInputDeviceID(void) { return 0; }
const PmDeviceInfo* Pm_GetDeviceInfo(PmDeviceID id) { return id == 0 ? &device().info : nullptr; }
PmError Pm_OpenInput(PortMidiStream** stream, PmDeviceID id, void*, int32_t, PmTimeProcPtr, void*)
{
    if (id != 0)
        return pmInvalidDeviceId;
    ++device().opened;
    *stream = &device().stream;
    return pmNoError;
}
PmError Pm_Close(PortMidiStream*)
{
    ++device().closed;
    return pmNoError;
}
PmError Pm_Poll(PortMidiStream*) { return device().queue.empty() ? pmNoData : pmGotData; }
int Pm_Read(PortMidiStream*, PmEvent* buffer, int32_t length)
{
    if (length < 1 || device().queue.empty())
        return 0;
    const Queued next = device().queue.front();
    device().queue.pop_front();
    if (const PmError* error = std::get_if<PmError>(&next))
        return *error;
    buffer[0] = std::get<PmEvent>(next);
    return 1;
}
}

namespace
{
::testing::Environment* const g_wx = ::testing::AddGlobalTestEnvironment(new LiveWxEnvironment);

struct LiveMidiInput : ::testing::Test
{
    LiveMidiInput()
    {
        device() = ScriptedInput{};
        midi.setEngine(&engine);
        EXPECT_TRUE(midi.prepareMidiSubSystem());
        EXPECT_EQ(midi.deviceId(), 0);
        EXPECT_TRUE(midi.startMidi());
    }
    FakeEngine engine;
    ovxLiveMidi midi;
};
} // namespace

// Each event reaches the engine as the three bytes of its word, in the order sent, one call per
// event: clock and active sensing between the controller's steps, a program change after a bank
// select, pitch bend with its low half, pressure, and a sysex message as PortMidi packs it (four
// bytes a word, the first word starting with 0xF0): nothing is held back, merged or filtered here.
TEST_F(LiveMidiInput, EveryEventReachesTheEngineAsItsBytes)
{
    const std::vector<std::vector<int>> sent = {
        {0xB0, 11, 0},    {0xF8, 0, 0},   {0xB0, 11, 64},  {0xFE, 0, 0},  {0xB0, 11, 127},
        {0xB0, 0, 1},     {0xB0, 32, 0},  {0xC0, 5, 0},    {0x90, 60, 100}, {0x80, 60, 0},
        {0xE0, 37, 100},  {0xD3, 90, 0},  {0xF0, 0x43, 0x10}, {0x4C, 0x00, 0x00}, {0xF8, 0, 0},
        {0x7E, 0x00, 0xF7},
    };
    for (const auto& m : sent)
        device().queue.push_back(word(m[0], m[1], m[2]));
    EXPECT_EQ(midi.poll(), static_cast<int>(sent.size()));
    EXPECT_EQ(engine.midi, sent);
    EXPECT_EQ(midi.poll(), 0);
}

// A pedal swept end to end while the GUI thread was busy leaves more than one poll's worth queued;
// a read that fails (PortMidi's overflow) is skipped and the events after it still arrive.
TEST_F(LiveMidiInput, ASweepAndAReadErrorAreDrainedInOrder)
{
    std::vector<std::vector<int>> expected;
    for (int round = 0; round < 3; ++round)
        for (int v = 0; v < 128; ++v)
        {
            device().queue.push_back(word(0xB0, 7, v));
            expected.push_back({0xB0, 7, v});
        }
    device().queue.push_back(pmBufferOverflow);
    device().queue.push_back(word(0xC0, 3, 0));
    expected.push_back({0xC0, 3, 0});
    int delivered = 0;
    for (int poll = 0; poll < 4 && !device().queue.empty(); ++poll)
        delivered += midi.poll();
    EXPECT_TRUE(device().queue.empty());
    EXPECT_EQ(delivered, static_cast<int>(expected.size()));
    EXPECT_EQ(engine.midi, expected);

    EXPECT_TRUE(midi.stopMidi());
    EXPECT_EQ(device().closed, 1);
    device().queue.push_back(word(0xB0, 7, 1));
    EXPECT_EQ(midi.poll(), 0) << "a closed input reads nothing";
}

// File > Save snapshots times every module with the engine lock held and a chain of its own in
// place, while the window's timers, the MIDI poll among them, go on between the panels' drawings:
// a program change from the controller was loaded into that chain, which freed the module being
// timed. The events wait for the first poll after the run and arrive then, in order.
TEST_F(LiveMidiInput, EventsDuringTheModuleMeasurementWaitUntilItIsOver)
{
    struct Measuring : FakeEngine
    {
        std::function<void()> meanwhile;
        void measureModulePerformance() override
        {
            if (meanwhile)
                meanwhile();
        }
    } measuring;
    midi.setEngine(&measuring);
    ovxLiveAudio audio;   // no stream: nothing to hold on that side
    int deliveredDuringRun = -1;
    measuring.meanwhile = [&] {
        device().queue.push_back(word(0xC0, 3, 0));
        device().queue.push_back(word(0xB0, 7, 90));
        deliveredDuringRun = midi.poll();   // the poll timer
    };
    ovxSaveSnapshots(measuring, audio, midi, "/nonexistent/ovx/data");   // no docs folder: no credits
    EXPECT_EQ(deliveredDuringRun, 0);
    EXPECT_TRUE(measuring.midi.empty());
    EXPECT_EQ(midi.poll(), 2);
    EXPECT_EQ(measuring.midi, (std::vector<std::vector<int>>{{0xC0, 3, 0}, {0xB0, 7, 90}}));
}
