#include "ovxChainTestSupport.h"

#include "ovxMidiMap.h"

#include "ovxAllocGuard.h"

#include <algorithm>
#include <memory>

namespace
{
using Engine = TestEngine<float, 0>;
using Plain = TestModule<float, 0, kPlain>;

class MidiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        a = static_cast<Plain*>(engine.append("plain"));
        b = static_cast<Plain*>(engine.append("plain"));
        a->setPanel(&panelA);
        engine.attachEditor(&editor);
        moduleLog().clear();
    }
    void TearDown() override
    {
        if (a)
            a->setPanel(nullptr);
        engine.attachEditor(nullptr);
    }
    int midiSeen() const
    {
        return static_cast<int>(std::count_if(moduleLog().begin(), moduleLog().end(),
                                              [](const std::string& s) { return s.rfind("midi", 0) == 0; }));
    }

    ovxTestInstallation folder;
    RecordingHost host;
    RecordingEditor editor;
    RecordingPanel panelA;
    Engine engine{&host};
    Plain* a = nullptr;
    Plain* b = nullptr;
};

// A dialog that, while shown, lets the test deliver MIDI through the engine.
class ScriptedDialog : public ovxMidiMapDialogAccess
{
public:
    bool receiveMidi(int status, int data1, int) override
    {
        if (!waiting)
            return false;
        waiting = false;
        learned = {status, data1};
        return true;
    }
    void fillList(Sn_miscNativeAccess*, int position, int id) override { filled = {position, id}; }
    int showModal() override
    {
        if (whileShown)
            whileShown();
        return 0;
    }
    void destroyLater() override { destroyed = true; }

    bool waiting = true;
    bool destroyed = false;
    std::pair<int, int> learned{-1, -1}, filled{-9, -9};
    std::function<void()> whileShown;
};
} // namespace

TEST_F(MidiTest, ModulesSeeEveryMessageInChainOrder)
{
    engine.processMidiMessage(0x93, 60, 0);
    EXPECT_EQ(moduleLog(), (std::vector<std::string>{"midi plain 147 60 0", "midi plain 147 60 0"}));
}

TEST_F(MidiTest, ControlChangeSetsEveryMatchingFloatEntryScaled)
{
    engine.setParamMapEntry(0, 24, 0xB0, 7);  // module a, reverb length 0..3000
    engine.setParamMapEntry(1, 24, 0xB0, -1); // module b, any controller
    engine.setParamMapEntry(0, 0, 0xB0, 8);   // another controller
    struct Case
    {
        int status, data1, data2;
        float a24, b24, a0;
    };
    const Case cases[] = {
        {0xB0, 7, 127, 3000, 3000, 0},
        {0xB0, 7, 0, 0, 0, 0},
        {0xB3, 7, 64, 3000.0f * (64.0f / 127.0f), 3000.0f * (64.0f / 127.0f), 0}, // any channel
        {0xB0, 8, 127, 3000.0f * (64.0f / 127.0f), 3000, 10},
        {0xE0, 7, 127, 3000.0f * (64.0f / 127.0f), 3000, 10}, // another kind: nothing
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(engine.processMidiMessage(c.status, c.data1, c.data2));
        EXPECT_FLOAT_EQ(a->floats[24], c.a24) << c.status << " " << c.data1 << " " << c.data2;
        EXPECT_FLOAT_EQ(b->floats[24], c.b24) << c.status << " " << c.data1 << " " << c.data2;
        EXPECT_FLOAT_EQ(a->floats[0], c.a0) << c.status << " " << c.data1 << " " << c.data2;
    }
    EXPECT_GE(panelA.reflectsPosted, 1);
    EXPECT_EQ(panelA.reflectsNow, 0);
    moduleLogMuted() = true;
    {
        ovxAllocGuard guard; // a plug-in host delivers MIDI on its audio thread
        engine.processMidiMessage(0xB0, 7, 100);
        EXPECT_EQ(guard.allocations(), 0u);
    }
    moduleLogMuted() = false;
}

TEST_F(MidiTest, EngineEntriesDriveTheLevelsAndRefreshTheHeader)
{
    engine.setParamMapEntry(-2, 28, 0xB0, 1);
    float db = 0;
    engine.processMidiMessage(0xB0, 1, 0);
    engine.getFloat(28, &db);
    EXPECT_EQ(db, -32.0f);
    engine.processMidiMessage(0xB5, 1, 127);
    engine.getFloat(28, &db);
    EXPECT_EQ(db, 32.0f);
    EXPECT_EQ(editor.header.reflectsPosted, 2);
}

TEST_F(MidiTest, SwitchesToggleOnEveryMatchingNoteButNotOnVelocityZero)
{
    engine.setParamMapEntry(0, 4, 0x90, 60);
    const std::pair<int, bool> steps[] = {{100, true}, {0, true}, {1, false}, {127, true}};
    for (auto [velocity, expected] : steps)
    {
        engine.processMidiMessage(0x90, 60, velocity);
        EXPECT_EQ(a->bools[4], expected) << velocity;
    }
    EXPECT_EQ(panelA.enableDisable, 3);
    EXPECT_EQ(midiSeen(), 8); // both modules saw all four notes
}

TEST_F(MidiTest, ProgramChangesLoadAndNeverReachTheMap)
{
    engine.setParamMapEntry(0, 0, 0xC0, -1);
    engine.processMidiMessage(0xC5, 12, 0);
    EXPECT_EQ(engine.loadedPrograms, (std::vector<int>{12}));
    EXPECT_EQ(a->floats[0], 0.0f);
    EXPECT_EQ(midiSeen(), 2);

    engine.deleteCurrentModules(*engine.getParamMap(), engine.modules());
    a = b = nullptr;
    engine.processMidiMessage(0xC0, 3, 0);
    engine.processMidiMessage(0xB0, 3, 3);
    EXPECT_EQ(engine.loadedPrograms, (std::vector<int>{12, 3}));
}

TEST_F(MidiTest, IntegerAndForeignEntriesSetNothing)
{
    engine.setParamMapEntry(0, 14, 0xB0, 2);           // integer parameter: only refreshed
    engine.getParamMap()->push_back({9, 24, 0xB0, 2}); // restored from outside, never checked
    engine.getParamMap()->push_back({0, 999, 0xB0, 2});
    const int before = panelA.reflectsPosted;
    EXPECT_TRUE(engine.processMidiMessage(0xB0, 2, 100));
    EXPECT_EQ(a->ints[14], 0);
    EXPECT_EQ(panelA.reflectsPosted, before + 1);
}

TEST_F(MidiTest, AParameterWithoutRangeIsNeverMappedNorSet)
{
    // The module output level has no filled record (-1 .. -1): a mapping would pin it to -1 dB.
    engine.setParamMapEntry(0, OVX_PARAM_MODULE_OUTPUT_LEVEL, 0xB0, 9);
    for (const PARAM_MAP_ENTRY& e : *engine.getParamMap())
        EXPECT_NE(e.iParameterId, OVX_PARAM_MODULE_OUTPUT_LEVEL);

    // An entry restored from an older program is skipped by the dispatch.
    engine.getParamMap()->push_back({0, OVX_PARAM_MODULE_OUTPUT_LEVEL, 0xB0, 9});
    for (int data2 : {0, 64, 127})
    {
        a->setFloat(OVX_PARAM_MODULE_OUTPUT_LEVEL, 6.0f);
        engine.processMidiMessage(0xB0, 9, data2);
        float db = 0;
        EXPECT_TRUE(a->getFloat(OVX_PARAM_MODULE_OUTPUT_LEVEL, &db));
        EXPECT_EQ(db, 6.0f) << data2;
    }
}

TEST_F(MidiTest, LearningDialogTakesEveryMessageWhileShown)
{
    auto dialog = std::make_unique<ScriptedDialog>();
    ScriptedDialog* d = dialog.get();
    bool firstAnswer = false, secondAnswer = true;
    d->whileShown = [&]
    {
        firstAnswer = engine.processMidiMessage(0xB2, 11, 90);
        secondAnswer = engine.processMidiMessage(0xB0, 12, 90);
    };
    ovxSetMidiMapDialogFactory([d](wxWindow*) { return d; });
    engine.setParamMapEntry(0, 24, 0xB0, 11);

    EXPECT_TRUE(engine.openMidiMapDialog(nullptr, 0, 24));
    ovxSetMidiMapDialogFactory(nullptr);
    EXPECT_TRUE(firstAnswer);
    EXPECT_FALSE(secondAnswer);
    EXPECT_EQ(d->learned, (std::pair<int, int>{0xB2, 11}));
    EXPECT_EQ(d->filled, (std::pair<int, int>{0, 24}));
    EXPECT_TRUE(d->destroyed);
    EXPECT_EQ(midiSeen(), 0);
    EXPECT_EQ(a->floats[24], 0.0f);

    // Closed: messages are dispatched again.
    engine.processMidiMessage(0xB0, 11, 127);
    EXPECT_EQ(a->floats[24], 3000.0f);
    EXPECT_TRUE(engine.openMidiMapDialog(nullptr, -1, -1)); // no dialog to show: nothing happens
}

// Channel pressure and pitch bend have no controller or key number: a pressure's value is its
// first data byte, a bend's first byte is the low half of its 14-bit position (its high half,
// the second byte, is the value as for any controller). A mapping learned from either follows
// every message of its kind, whatever the first byte was when it was learned.
TEST_F(MidiTest, PressureAndBendMappingsFollowTheWholeTravel)
{
    struct Case
    {
        const char* what;
        int learnedStatus, learnedData1; // as the dialog records them
        int status, data1, data2;
        float expected; // module a's reverb length, 0 .. 3000
    };
    const Case cases[] = {
        {"pressure released", 0xD0, 53, 0xD0, 0, 0, 0.0f},
        {"pressure half way", 0xD0, 53, 0xD3, 64, 0, 3000.0f * (64.0f / 127.0f)},
        {"pressure full", 0xD0, 53, 0xD0, 127, 0, 3000.0f},
        {"pressure as learned", 0xD0, 53, 0xD0, 53, 0, 3000.0f * (53.0f / 127.0f)},
        {"bend down", 0xE0, 0, 0xE0, 0, 0, 0.0f},
        {"bend at rest", 0xE0, 0, 0xE0, 0, 64, 3000.0f * (64.0f / 127.0f)},
        {"bend with a low half", 0xE0, 0, 0xE5, 37, 100, 3000.0f * (100.0f / 127.0f)},
        {"bend up", 0xE0, 0, 0xE0, 127, 127, 3000.0f},
        {"bend learned with a low half", 0xE0, 85, 0xE0, 12, 32, 3000.0f * (32.0f / 127.0f)},
        // A host's damaged event with data bytes past 127 (which a MIDI data byte never is) goes no
        // further than the range's end.
        {"pressure past a data byte", 0xD0, 53, 0xD0, 255, 0, 3000.0f},
        {"bend past a data byte", 0xE0, 0, 0xE0, 0, 200, 3000.0f},
        {"control past a data byte", 0xB0, 7, 0xB0, 7, 128, 3000.0f},
    };
    for (const Case& c : cases)
    {
        engine.setParamMapEntry(0, 24, c.learnedStatus, c.learnedData1);
        a->floats[24] = -1.0f;
        EXPECT_TRUE(engine.processMidiMessage(c.status, c.data1, c.data2));
        EXPECT_FLOAT_EQ(a->floats[24], c.expected) << c.what;
    }
    // A control change still names its controller.
    engine.setParamMapEntry(0, 24, 0xB0, 7);
    a->floats[24] = -1.0f;
    engine.processMidiMessage(0xB0, 8, 127);
    EXPECT_EQ(a->floats[24], -1.0f);

    // A switch on pressure flips where it was learned, not at every step of a press.
    engine.setParamMapEntry(0, 4, 0xD0, 100);
    for (int pressure = 0; pressure < 128; ++pressure)
        engine.processMidiMessage(0xD0, pressure, 0);
    EXPECT_TRUE(a->bools[4]);
}

// A drum machine's clock (0xF8, 24 a beat), active sensing, start and stop, and a multi-effect's
// sysex dump (the words as PortMidi hands them on: 0xF0 first, then data bytes only) name no
// controller. A program that carries a mapping with a system status (240) or with a data byte as
// its status must not fire it on these: the switch flipped at every clock tick, 48 times a second
// at 120 BPM. The modules still see every message (a hosted instrument follows the clock), and
// the control changes between them still move their mappings.
TEST_F(MidiTest, ClockSensingAndSysexNeverFireAMapping)
{
    engine.getParamMap()->push_back({0, 4, 0xF0, -1});  // module a's switch, as a program carries it
    engine.getParamMap()->push_back({1, 24, 0xF0, 0});  // module b's reverb length
    engine.getParamMap()->push_back({1, 0, 0x40, -1});  // a data byte taken for a status
    engine.setParamMapEntry(0, 24, 0xB0, 11);           // the expression pedal
    struct Message
    {
        int status, data1, data2;
    };
    std::vector<Message> stream;
    stream.push_back({0xFA, 0, 0});
    for (int tick = 0; tick < 48; ++tick)
        stream.push_back({0xF8, 0, 0});
    stream.push_back({0xFE, 0, 0});
    for (const Message& word : {Message{0xF0, 0x43, 0x10}, Message{0x4C, 0x00, 0x00}, Message{0x40, 0x7F, 0x01},
                                Message{0x7E, 0x00, 0xF7}, Message{0xF7, 0, 0}})
        stream.push_back(word);
    stream.push_back({0xFC, 0, 0});
    stream.push_back({0xF2, 0, 0});   // song position 0
    for (const Message& m : stream)
        EXPECT_TRUE(engine.processMidiMessage(m.status, m.data1, m.data2));
    EXPECT_FALSE(a->bools[4]) << "the switch stays as it was";
    EXPECT_EQ(b->floats[24], 0.0f);
    EXPECT_EQ(b->floats[0], 0.0f);
    EXPECT_EQ(panelA.enableDisable, 0);
    EXPECT_EQ(midiSeen(), 2 * static_cast<int>(stream.size())) << "both modules saw every message";

    engine.processMidiMessage(0xB0, 11, 127);
    engine.processMidiMessage(0xF8, 0, 0);
    EXPECT_EQ(a->floats[24], 3000.0f);
    EXPECT_FALSE(a->bools[4]);
}
