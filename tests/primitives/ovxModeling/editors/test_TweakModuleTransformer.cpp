// The output transformer editor: the matching words and their thresholds, the coefficient of an
// older matching integer, what opening writes (a leakage of 0, numbers that are none) and what it
// leaves (values outside a slider's range, a matching given as the integer), the live writes of
// the sliders within their ranges, and the compressor's sound after an edit on its board.

#include "tweakEditorTestSupport.h"

#include "TweakModuleTransformer.h"
#include "ovxTraceCapture.h"
#include "ovxcTransformer.h"

#include <limits>

namespace
{
class TransformerEditorTest : public TweakEditorTest
{
protected:
    static ovxcTransformerRecord defaults(int n)
    {
        ovxcTransformerRecord r{};
        ovxcTransformer<float, 0>::setDefaultRecord(n, r);
        return r;
    }
};

TEST_F(TransformerEditorTest, MatchingWordsAndTheIntegersCoefficient)
{
    const struct
    {
        float v;
        const char* word;
    } words[] = {
        {0.01f, "Dropout"},      {0.15f, "Breakup"},       {0.2499f, "Breakup"}, {0.25f, "Crunch"},
        {0.35f, "Crunch"},       {0.45f, "Undermatched"},  {0.5f, "Matched"},    {0.55f, "Overmatched"},
        {0.7f, "Overmatched"},   {0.7007f, "Solid"},       {0.85f, "Transparent"}, {1.0f, "Transparent"},
    };
    for (const auto& w : words)
        EXPECT_STREQ(TweakModuleTransformer::matchingWord(w.v), w.word) << w.v;
    const struct
    {
        int n;
        float c;
    } integers[] = {{10, 0.70067f}, {0, 0.5f}, {3, 0.5f}, {1, 0.31690f}, {50, 0.96891f}};
    for (const auto& i : integers)
        EXPECT_NEAR(TweakModuleTransformer::coefficientOf(i.n), i.c, 1e-5) << i.n;
}

TEST_F(TransformerEditorTest, OpeningShowsTheRecordAndRepairsOnlyWhatIsNoNumber)
{
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    ovxcTransformerRecord record = defaults(10);
    record.fluxLeakage = 0.0f;
    record.secondaryLowPass = 40000.0f;
    record.directContribution = kNan;
    ovxTraceCapture log;
    auto dialog = make<TweakModuleTransformer>("Audio transformer");
    dialog->set(&record);
    EXPECT_EQ(log.count("Number was NAN"), 1);
    // The integer's matching is shown, and the record keeps its integer form until it is moved.
    EXPECT_NEAR(dialog->matchingSlider->getValue(), 0.70067f, 1e-5);
    EXPECT_EQ(dialog->matchingSlider->valueFormat, "(Solid) %0.2f");
    EXPECT_EQ(float(record.matchingCoefficient), -1.0f);
    EXPECT_EQ(int(record.matchingInteger), 10);
    // 0 leakage is the transformer's 0.0003; a NaN share becomes the checked 0.5, held to 0.25.
    EXPECT_EQ(float(record.fluxLeakage), 0.0003f);
    EXPECT_EQ(float(record.directContribution), 0.25f);
    // A value the slider cannot show stays as stored until the slider moves.
    EXPECT_EQ(dialog->secondaryLowPassSlider->getValue(), 30000.0f);
    EXPECT_EQ(float(record.secondaryLowPass), 40000.0f);
}

TEST_F(TransformerEditorTest, SlidersWriteTheirFieldsAtOnceWithinTheirRanges)
{
    ovxcTransformerRecord record = defaults(0);  // a plain filter
    auto dialog = make<TweakModuleTransformer>("Audio transformer");
    dialog->set(&record);
    EXPECT_EQ(dialog->matchingSlider->valueFormat, "(Matched) %0.2f");
    const int result = runModal<TweakModuleTransformer>(*dialog, [&](TweakModuleTransformer& d) {
        moveSlider(d.primaryHighPassSlider, 20.0f);
        EXPECT_EQ(float(record.primaryHighPass), 20.0f);
        // A matching chosen on a plain filter is meant to be heard: the integer gives way.
        moveSlider(d.matchingSlider, 0.3f);
        EXPECT_EQ(float(record.matchingCoefficient), 0.3f);
        EXPECT_EQ(int(record.matchingInteger), -1);
        EXPECT_EQ(d.matchingSlider->valueFormat, "(Crunch) %0.2f");
        // Ctrl lets a slider past its end; the record gets the end.
        holdCtrl(true);
        moveSlider(d.fluxLeakageSlider, 0.9f);
        holdCtrl(false);
        EXPECT_EQ(float(record.fluxLeakage), 0.1f);
        d.Close();
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(float(record.primaryHighPass), 20.0f) << "closing undid an edit";
}

TEST_F(TransformerEditorTest, AnEditOnTheCompressorsBoardChangesItsSound)
{
    ovxModulePanel* panel = insertModulePanel("compressor_tube");
    ASSERT_NE(panel, nullptr);
    Sn_miscCoreAccess* module = panel->moduleCore();
    auto board = boardOf(panel);
    const int page = pageOf(*board, OVX_TWEAK_TRANSFORMER);
    ovxcTransformerRecord* record = board->pages()[page].transformerRecord;
    const std::vector<float> before = render(module);
    openPage<TweakModuleTransformer>(*board, page, [&](TweakModuleTransformer& e) {
        EXPECT_EQ(e.GetTitle(), "Audio transformer");
        moveSlider(e.secondaryLowPassSlider, 3000.0f);
        press(e, TweakModuleTransformer::kDoneId);
    });
    EXPECT_EQ(float(record->secondaryLowPass), 3000.0f);
    EXPECT_GT(rmsDifference(before, render(module)), 1e-4);
}
}  // namespace
