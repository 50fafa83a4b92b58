// The standalone host's MIDI input reader as a controller's stream reaches it: PortMidi itself is
// replaced in this program by a scripted input device (the definitions below come before the
// library's), so the reader's open, poll and close run as in the host, with the events a foot
// controller, an expression pedal and a clock source send, sysex among them, and with the
// machine's controllers plugged in and pulled out while it runs.

#include "liveTestSupport.h"
#include "ovxDeviceLists.h"
#include "ovxLiveAudio.h"
#include "ovxLiveFrame.h"
#include "ovxLiveMidi.h"
#include "ovxMessage.h"
#include "ovxPref.h"

#include <portmidi.h>

#include <deque>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace
{
// What the scripted device holds: an event, or a read error PortMidi reports in its place (a
// buffer overflow, after which it has emptied its queue).
using Queued = std::variant<PmEvent, PmError>;
// A port of the machine: a controller plugged in again comes back as another port (ALSA gives it
// another client), under the same name.
struct Port
{
    PmDeviceInfo info;
    int client;
};
Port inputPort(const char* name, int client) { return {{1, "ALSA", name, 1, 0, 0}, client}; }
Port outputPort(const char* name, int client) { return {{1, "ALSA", name, 0, 1, 0}, client}; }

struct ScriptedInput
{
    std::deque<Queued> queue;
    std::vector<Port> plugged = {inputPort("Foot controller", 20)};   // what the machine has now
    std::vector<Port> listed;   // PortMidi's list, read when it is initialised, as the library's is
    bool initialised = false;
    int opened = 0, closed = 0;
    int openClient = -1;   // the port the open stream reads; -1 when none is open
    bool terminatedWhileOpen = false;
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
PmError Pm_Initialize(void)
{
    if (!device().initialised)
        device().listed = device().plugged;
    device().initialised = true;
    return pmNoError;
}
PmError Pm_Terminate(void)
{
    if (device().openClient >= 0)
        device().terminatedWhileOpen = true;   // the library would leave the stream dangling
    device().listed.clear();
    device().initialised = false;
    return pmNoError;
}
int Pm_CountDevices(void)
{
    Pm_Initialize();
    return static_cast<int>(device().listed.size());
}
PmDeviceID Pm_GetDefaultInputDeviceID(void)
{
    for (size_t i = 0; i < device().listed.size(); ++i)
        if (device().listed[i].info.input)
            return static_cast<PmDeviceID>(i);
    return pmNoDevice;
}
const PmDeviceInfo* Pm_GetDeviceInfo(PmDeviceID id)
{
    return id >= 0 && id < Pm_CountDevices() ? &device().listed[static_cast<size_t>(id)].info : nullptr;
}
PmError Pm_OpenInput(PortMidiStream** stream, PmDeviceID id, void*, int32_t, PmTimeProcPtr, void*)
{
    const PmDeviceInfo* info = Pm_GetDeviceInfo(id);
    if (!info || !info->input)
        return pmInvalidDeviceId;
    // A port listed once but pulled out since cannot be subscribed to.
    const int client = device().listed[static_cast<size_t>(id)].client;
    bool present = false;
    for (const Port& port : device().plugged)
        present = present || port.client == client;
    if (!present)
        return pmHostError;
    ++device().opened;
    device().openClient = client;
    *stream = &device().stream;
    return pmNoError;
}
PmError Pm_Close(PortMidiStream*)
{
    ++device().closed;
    device().openClient = -1;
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

namespace
{
// The names of the inputs a dialog opened now offers, and the one it shows chosen ("" for none),
// as the MIDI devices dialog fills its list.
struct Offered
{
    std::vector<std::string> names;
    std::string chosen;
};
Offered offeredFor(int deviceId)
{
    Offered offered;
    for (const ovxListEntry& entry : ovxMidiInputEntries(ovxPortMidiDevices()))
    {
        offered.names.push_back(std::string(entry.label.utf8_str()));
        if (entry.value == deviceId)
            offered.chosen = offered.names.back();
    }
    return offered;
}

// The input of a program started on the machine's `plugged` ports with the preferences it stored
// (a null name: a preference written without one), prepared as the start timer prepares it.
struct PreparedInput
{
    PreparedInput(std::vector<Port> plugged, int storedId, const char* storedName)
    {
        device() = ScriptedInput{};
        device().plugged = std::move(plugged);
        pref.setInt("midi device in", storedId);
        if (storedName)
            pref.setString("midi device in name", storedName);
        midi.setEngine(&engine);
        midi.setPreferences(&pref);
        EXPECT_TRUE(midi.prepareMidiSubSystem());
    }
    ovxPref pref;
    ovxRecordingResponder boxes;
    FakeEngine engine;
    ovxLiveMidi midi;
};

std::string storedName(ovxPref& pref)
{
    return std::string(pref.getString("midi device in name", "(none)").utf8_str());
}

// Which input an id names in PortMidi's list of now ("" for none).
std::string inputNamed(int id)
{
    const PmDeviceInfo* info = Pm_GetDeviceInfo(id);
    return info && info->input ? info->name : "";
}
} // namespace

// A guitarist chose the foot controller, and starts the program another day with the devices
// listed in another order: a keyboard plugged in first stands at the controller's old place. The
// stored choice opens the controller wherever it is listed; when it is not plugged in the player
// is told its name and no other device is opened in its place (the keyboard's program changes
// would have switched the programs). A choice stored before names were kept opens its place.
TEST(LiveMidiDevices, TheStoredControllerIsOpenedWhereverTheListPutsIt)
{
    struct Case
    {
        const char* what;
        std::vector<Port> plugged;
        int storedId;
        const char* storedName;   // null: a preference without a name
        int openedClient;         // -1: nothing opened
        const char* box;          // "" for none
    };
    const Port throughOut = outputPort("Midi Through Port-0", 14), throughIn = inputPort("Midi Through Port-0", 14);
    const Port keyboard = inputPort("Keyboard MIDI 1", 20), foot = inputPort("Foot controller", 24);
    const Port secondFoot = inputPort("Foot controller", 28);
    const std::vector<Case> cases = {
        {"listed where it was", {throughOut, throughIn, foot}, 2, "Foot controller", 24, ""},
        {"a keyboard plugged in before it", {throughOut, throughIn, keyboard, foot}, 2, "Foot controller", 24, ""},
        {"listed before where it was", {throughIn, foot, keyboard}, 2, "Foot controller", 24, ""},
        {"two of one make: the chosen place kept", {throughIn, foot, secondFoot}, 2, "Foot controller", 28, ""},
        {"not plugged in", {throughOut, throughIn, keyboard}, 2, "Foot controller", -1,
         "Could not open MIDI device Foot controller.\nError code -9999"},
        {"not plugged in, the list shorter", {throughOut, throughIn}, 2, "Foot controller", -1,
         "Could not open MIDI device Foot controller.\nError code -9999"},
        {"a choice stored without its name", {throughOut, throughIn, keyboard, foot}, 2, nullptr, 20, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PreparedInput in(c.plugged, c.storedId, c.storedName);
        EXPECT_EQ(in.midi.startMidi(), c.openedClient >= 0);
        EXPECT_EQ(device().openClient, c.openedClient);
        if (c.openedClient >= 0)
        {
            EXPECT_EQ(inputNamed(in.midi.deviceId()), c.storedName ? c.storedName : "Keyboard MIDI 1");
        }
        ASSERT_EQ(in.boxes.count(), *c.box ? 1u : 0u);
        if (*c.box)
        {
            EXPECT_EQ(in.boxes.boxes()[0].text, c.box);
        }
        // Starting changes no preference: the choice stays for the day the controller is back.
        EXPECT_EQ(in.pref.getInt("midi device in", -5), c.storedId);
        EXPECT_EQ(storedName(in.pref), c.storedName ? c.storedName : "(none)");
    }
}

// Plugged in after the start, pulled out mid-song, plugged in again, another one instead: each
// time the MIDI devices dialog offers the inputs the machine has at that moment, shows the input
// in use chosen while it is there (also one stored by its place alone, in older preferences), and
// its "Done" opens that input. The library's list is read afresh only with no input open; the input
// shown chosen is read while the dialog is up (a note released meanwhile reaches the engine), and
// the events of the input opened after it arrive.
TEST(LiveMidiDevices, TheDialogOffersTheControllersPluggedInNow)
{
    const Port throughIn = inputPort("Midi Through Port-0", 14), keyboard = inputPort("Keyboard MIDI 1", 20);
    PreparedInput in({throughIn, keyboard}, 1, nullptr);
    ovxLiveMidi& midi = in.midi;
    EXPECT_TRUE(midi.startMidi());
    EXPECT_EQ(device().openClient, 20);

    // Each step: what the machine has when the dialog opens, what the dialog offers and shows
    // chosen, what the player picks ("" keeps the shown choice), and which port is open after.
    struct Step
    {
        const char* what;
        std::vector<Port> plugged;
        Offered offered;
        const char* pick;
        int openedClient;
        const char* storedName;
    };
    const Port foot = inputPort("Foot controller", 18), footAgain = inputPort("Foot controller", 24);
    const Port footBack = inputPort("Foot controller", 30);
    const std::vector<Step> steps = {
        {"a controller plugged in after the start, listed before the keyboard in use", {throughIn, foot, keyboard},
         {{"Midi Through Port-0", "Foot controller", "Keyboard MIDI 1"}, "Keyboard MIDI 1"}, "", 20, "Keyboard MIDI 1"},
        {"the controller chosen", {throughIn, foot, keyboard},
         {{"Midi Through Port-0", "Foot controller", "Keyboard MIDI 1"}, "Keyboard MIDI 1"}, "Foot controller", 18,
         "Foot controller"},
        {"the controller pulled out and plugged in again", {throughIn, keyboard, footAgain},
         {{"Midi Through Port-0", "Keyboard MIDI 1", "Foot controller"}, "Foot controller"}, "", 24, "Foot controller"},
        // Nothing shown chosen and nothing picked: the controller stays the choice, by its name.
        {"the controller pulled out", {throughIn, keyboard}, {{"Midi Through Port-0", "Keyboard MIDI 1"}, ""}, "", -1,
         "Foot controller"},
        {"the controller plugged in again after that", {throughIn, keyboard, footBack},
         {{"Midi Through Port-0", "Keyboard MIDI 1", "Foot controller"}, "Foot controller"}, "", 30, "Foot controller"},
        {"and pulled out once more", {throughIn, keyboard}, {{"Midi Through Port-0", "Keyboard MIDI 1"}, ""}, "", -1,
         "Foot controller"},
        {"the keyboard chosen again", {throughIn, keyboard}, {{"Midi Through Port-0", "Keyboard MIDI 1"}, ""},
         "Keyboard MIDI 1", 20, "Keyboard MIDI 1"},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        device().plugged = step.plugged;
        Offered offered;
        bool openDuringDialog = false;
        int deliveredDuringDialog = -1;
        midi.runDeviceDialog([&](int& deviceId) {
            offered = offeredFor(deviceId);
            // The input shown chosen plays on while the dialog is up: the poll timer goes on.
            openDuringDialog = midi.isOpen();
            device().queue.push_back(word(0x80, 60, 0));
            deliveredDuringDialog = midi.poll();
            device().queue.clear();
            if (*step.pick)
                for (int id = 0; id < Pm_CountDevices(); ++id)
                    if (inputNamed(id) == step.pick)
                        deviceId = id;
        });
        EXPECT_EQ(offered.names, step.offered.names);
        EXPECT_EQ(offered.chosen, step.offered.chosen);
        EXPECT_EQ(openDuringDialog, !step.offered.chosen.empty());
        EXPECT_EQ(deliveredDuringDialog, step.offered.chosen.empty() ? 0 : 1);
        EXPECT_EQ(midi.startMidi(), step.openedClient >= 0);
        EXPECT_EQ(device().openClient, step.openedClient);
        EXPECT_EQ(storedName(in.pref), step.storedName);
        EXPECT_EQ(in.pref.getInt("midi device in", -5), midi.deviceId());
        EXPECT_EQ(in.boxes.count(), 0u) << "every device chosen could be opened";
        EXPECT_FALSE(device().terminatedWhileOpen);
        if (step.openedClient >= 0)
        {
            in.engine.midi.clear();
            device().queue.push_back(word(0xB0, 11, 90));
            EXPECT_EQ(midi.poll(), 1);
            EXPECT_EQ(in.engine.midi, (std::vector<std::vector<int>>{{0xB0, 11, 90}}));
        }
    }
}

// The foot controller chosen, the program started with it unplugged (the box names it), the MIDI
// devices dialog opened and "Done" pressed on nothing shown chosen, the program closed: the next
// start opens the controller once it is plugged in again, wherever it is listed, and names it
// again while it is still missing. Nothing the player picked replaced it.
TEST(LiveMidiDevices, DoneWithTheControllerUnpluggedKeepsItForTheNextStart)
{
    const Port throughOut = outputPort("Midi Through Port-0", 14), throughIn = inputPort("Midi Through Port-0", 14);
    const Port keyboard = inputPort("Keyboard MIDI 1", 20), foot = inputPort("Foot controller", 24);
    struct Case
    {
        const char* what;
        std::vector<Port> pluggedAtNextStart;
        int openedClient;   // -1: nothing opened
        const char* box;    // "" for none
    };
    const std::vector<Case> cases = {
        {"plugged in where it was", {throughOut, throughIn, foot}, 24, ""},
        {"plugged in after the keyboard", {throughOut, throughIn, keyboard, foot}, 24, ""},
        {"still unplugged", {throughOut, throughIn, keyboard}, -1,
         "Could not open MIDI device Foot controller.\nError code -9999"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ovxPref pref;
        {
            PreparedInput in({throughOut, throughIn, keyboard}, 2, "Foot controller");
            EXPECT_FALSE(in.midi.startMidi());
            ASSERT_EQ(in.boxes.count(), 1u);
            bool shownChosen = true;
            in.midi.runDeviceDialog([&](int& deviceId) { shownChosen = !offeredFor(deviceId).chosen.empty(); });
            EXPECT_FALSE(shownChosen);
            EXPECT_FALSE(in.midi.startMidi());
            EXPECT_EQ(in.boxes.count(), 1u) << "Done on nothing leaves MIDI off without a word";
            EXPECT_EQ(storedName(in.pref), "Foot controller");
            pref.setInt("midi device in", in.pref.getInt("midi device in", -5));
            pref.setString("midi device in name", in.pref.getString("midi device in name", ""));
        }
        device() = ScriptedInput{};
        device().plugged = c.pluggedAtNextStart;
        ovxRecordingResponder boxes;
        FakeEngine engine;
        ovxLiveMidi midi;
        midi.setEngine(&engine);
        midi.setPreferences(&pref);
        EXPECT_TRUE(midi.prepareMidiSubSystem());
        EXPECT_EQ(midi.startMidi(), c.openedClient >= 0);
        EXPECT_EQ(device().openClient, c.openedClient);
        ASSERT_EQ(boxes.count(), *c.box ? 1u : 0u);
        if (*c.box)
        {
            EXPECT_EQ(boxes.boxes()[0].text, c.box);
        }
        EXPECT_EQ(storedName(pref), "Foot controller");
    }
}
