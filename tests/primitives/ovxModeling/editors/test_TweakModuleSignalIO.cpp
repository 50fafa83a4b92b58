// The input and output shaping editor: the record shown (switches, types, greyed gains), each
// change in the record and in the running stage at once, types the list does not offer kept, what
// opening writes, and the editor opened from a module's board.

#include "tweakEditorTestSupport.h"

#include "TweakModuleSignalIO.h"
#include "ovxcSignalIO.h"

#include <wx/checkbox.h>
#include <wx/choice.h>

#include <limits>

namespace
{
class SignalIOEditorTest : public TweakEditorTest
{
protected:
    static ovxcSignalIORecord defaults()
    {
        ovxcSignalIORecord r;
        ovxcSignalIO<float, 0>::setDefaultRecord(&r);
        return r;
    }
};

TEST_F(SignalIOEditorTest, ShowsTheRecordWithItsSwitchesAndTypes)
{
    ovxcSignalIORecord record = defaults();
    record.inputShapingEnable[1] = 2006;
    record.outputShapingEnable[0] = 2006;
    record.outputShaping[0].type = 4;   // low pass: no band gain
    record.outputShaping[2].type = 9;   // a shelf the list does not offer
    record.inputShaping[0].frequency = 25000.0f;
    ovxcSignalIO<float, 0> stage;
    auto dialog = make<TweakModuleSignalIO>("Input & Output shaping");
    dialog->set(&record, &stage);
    const struct
    {
        int band;
        bool on;
        int entry;
        bool gain;
    } cases[] = {{0, false, 1, false}, {1, true, 0, true},  {2, false, 2, false},
                 {3, true, 3, false},  {4, false, 0, false}, {5, false, wxNOT_FOUND, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.band);
        const TweakModuleSignalIO::Band& b = dialog->bands[c.band];
        EXPECT_EQ(b.enableCheck->GetValue(), c.on);
        EXPECT_EQ(b.typeChoice->GetSelection(), c.entry);
        EXPECT_EQ(b.typeChoice->IsEnabled(), c.on);
        EXPECT_EQ(b.frequencySlider->IsEnabled(), c.on);
        EXPECT_EQ(b.gainSlider->IsEnabled(), c.gain);
    }
    // Shown at the slider's end, kept in the record; the stage took the record.
    EXPECT_EQ(dialog->bands[0].frequencySlider->getValue(), 20000.0f);
    EXPECT_EQ(record.inputShaping[0].frequency, 25000.0f);
    EXPECT_TRUE(stage.m_inputOn[1]);
    EXPECT_TRUE(stage.m_outputOn[0]);
    EXPECT_FALSE(stage.m_inputOn[0]);
}

TEST_F(SignalIOEditorTest, EveryChangeReachesTheRecordAndTheStageAtOnce)
{
    ovxcSignalIORecord record = defaults();
    record.outputShaping[2].type = 9;
    ovxcSignalIO<float, 0> stage;
    stage.prepare(44100.0f, &record);
    auto dialog = make<TweakModuleSignalIO>("Input & Output shaping");
    dialog->set(&record, &stage);
    TweakModuleSignalIO& d = *dialog;

    tick(d.bands[2].enableCheck, true);
    EXPECT_EQ(record.inputShapingEnable[2], 2006);
    EXPECT_TRUE(stage.m_inputOn[2]);
    EXPECT_TRUE(d.bands[2].gainSlider->IsEnabled());

    choose(d.bands[2].typeChoice, 4);  // high pass
    EXPECT_EQ(record.inputShaping[2].type, 5);
    EXPECT_FALSE(d.bands[2].gainSlider->IsEnabled());
    // The band whose type the list does not offer keeps it.
    EXPECT_EQ(record.outputShaping[2].type, 9);

    moveSlider(d.levelSlider, 1.5f);
    EXPECT_EQ(record.nominalInputLevel, 1.5f);
    EXPECT_EQ(stage.m_inputGain, 1.5f);

    moveSlider(d.bands[2].frequencySlider, 800.0f);
    EXPECT_EQ(record.inputShaping[2].frequency, 800.0f);
    ovxcSignalIO<float, 0> reference;
    reference.prepare(44100.0f, &record);
    EXPECT_EQ(stage.m_inputFilters[2].nb0, reference.m_inputFilters[2].nb0);

    tick(d.bands[2].enableCheck, false);
    EXPECT_EQ(record.inputShapingEnable[2], 0);
    EXPECT_FALSE(stage.m_inputOn[2]);
}

TEST_F(SignalIOEditorTest, OpeningWritesOnlyWhatIsNoNumber)
{
    ovxcSignalIORecord record;  // all zero: every value outside some slider's range
    record.outputShaping[1].q = std::numeric_limits<float>::quiet_NaN();
    ovxcSignalIO<float, 0> stage;
    auto dialog = make<TweakModuleSignalIO>("Input & Output shaping");
    dialog->set(&record, &stage);
    EXPECT_EQ(record.inputShaping[0].frequency, 0.0f);
    EXPECT_EQ(record.nominalInputLevel, 0.0f);
    EXPECT_EQ(record.outputShaping[1].q, 0.5f);
    EXPECT_EQ(dialog->levelSlider->getValue(), 0.01f);
}

TEST_F(SignalIOEditorTest, OpenedFromAModulesBoard)
{
    ovxModulePanel* panel = insertPartsPanel();
    auto* module = partsOf(panel);
    ASSERT_NE(module, nullptr);
    module->prepare();
    auto board = boardOf(panel);
    openPage<TweakModuleSignalIO>(*board, pageOf(*board, OVX_TWEAK_SIGNAL_IO), [&](TweakModuleSignalIO& e) {
        EXPECT_EQ(e.dspObject, &module->signal);
        moveSlider(e.levelSlider, 2.0f);
        EXPECT_EQ(module->signal.m_inputGain, 2.0f) << "not heard while the editor is open";
        press(e, TweakModuleSignalIO::kDoneId);
    });
    EXPECT_EQ(module->signalRecord.nominalInputLevel, 2.0f);
    EXPECT_EQ(module->signal.m_inputGain, 2.0f);
}
}  // namespace
