// The whole-amplifier pages of the numbered amps E on their real tweak board, in both engines: each
// amp in the editor's chain, its board built as the tweak button builds it, and the editor of each
// of its supply, signal and (amp_03) feedback pages opened as a click opens it, driven in its modal
// loop (a slider moved, the editor closed by its button). The record in the amp's block changes,
// and so does the running stage: the signal stage at once, the supply and the feedback loop when
// the board prepares the amp again after the editor (an inverted feedback amount leaves amp_03's
// loop without feedback rather than running away). And amp_10's live "Diode negative feedback."
// level: the gain its diode stage plays while the slider moves is the gain the amp's next
// preparation gives it, a level above the loop's +20 dB ceiling included.

#include "tweakEditorTestSupport.h"

#include "TweakModuleDB.h"
#include "TweakModuleNFB.h"
#include "TweakModulePowerSupply.h"
#include "TweakModuleSignalIO.h"
#include "amp_01.h"
#include "amp_03.h"
#include "amp_04.h"
#include "amp_05.h"
#include "amp_10.h"

#include <memory>
#include <string>
#include <tuple>

namespace
{
// The engine (real-time or mix-down) as the parameter says.
class AmpBoardTest : public TweakEditorTest, public ::testing::WithParamInterface<bool>
{
protected:
    bool mixdown() const { return GetParam(); }
    std::string options() const override
    {
        return std::string("unit_height = 8\r\nqualitymode = ") + (mixdown() ? "true" : "false") +
               "\r\nauto select cabs = false\r\n";
    }

    // The supply page's editor: the drain slider moved, "Apply"; the record holds the new drain and
    // the amp's supply, prepared again by the board, runs with it.
    template <typename tSUPPLY>
    void editTheSupply(tweakModuleBoard& board, const ovxcPowerSupplyRecord& record, tSUPPLY& supply)
    {
        const auto drainBefore = supply.m_drain;
        openPage<TweakModulePowerSupply>(board, pageOf(board, OVX_TWEAK_POWER_SUPPLY), [&](TweakModulePowerSupply& e) {
            EXPECT_EQ(e.record, &record) << "the page edits another record";
            moveSlider(e.drainSlider, 0.3f);
            EXPECT_EQ(record.drainTimeConstant, 0.3f);
            press(e, TweakModulePowerSupply::kApplyId);
        });
        EXPECT_EQ(record.drainTimeConstant, 0.3f);
        EXPECT_EQ(supply.m_record.drainTimeConstant, 0.3f) << "the running supply did not take the record";
        EXPECT_NE(supply.m_drain, drainBefore);
    }

    // The signal page's editor: the input level moved, "Done"; record and running stage hold it at
    // once (and after the new preparation).
    template <typename tSTAGE>
    void editTheSignalStage(tweakModuleBoard& board, const ovxcSignalIORecord& record, tSTAGE& stage)
    {
        openPage<TweakModuleSignalIO>(board, pageOf(board, OVX_TWEAK_SIGNAL_IO), [&](TweakModuleSignalIO& e) {
            EXPECT_EQ(e.record, &record) << "the page edits another record";
            EXPECT_EQ(e.dspObject, &stage) << "the page hands over another stage";
            moveSlider(e.levelSlider, 2.0f);
            EXPECT_EQ(record.nominalInputLevel, 2.0f);
            EXPECT_EQ(stage.m_inputGain, decltype(stage.m_inputGain)(2)) << "not heard while the editor is open";
            press(e, TweakModuleSignalIO::kDoneId);
        });
        EXPECT_EQ(record.nominalInputLevel, 2.0f);
        EXPECT_EQ(stage.m_inputGain, decltype(stage.m_inputGain)(2));
    }

    // The amp of that name in the chain, prepared, and its board; the supply and signal pages of
    // the board edited on the records and stages `parts` names (a tuple of the supply record, the
    // supply, the signal record and the signal stage of the amp). Null when the amp did not come up.
    template <template <typename, int> class tAMP, typename T, int Q, typename tPARTS>
    tAMP<T, Q>* editTheRow(const char* name, std::unique_ptr<tweakModuleBoard>& board, tPARTS parts)
    {
        ovxModulePanel* panel = insertModulePanel(name);
        auto* amp = panel ? dynamic_cast<tAMP<T, Q>*>(panel->moduleCore()) : nullptr;
        EXPECT_NE(amp, nullptr) << name;
        if (!amp)
            return nullptr;
        amp->prepare();
        board = boardOf(panel);
        auto [supplyRecord, supply, signalRecord, signal] = parts(*amp);
        editTheSupply(*board, *supplyRecord, *supply);
        editTheSignalStage(*board, *signalRecord, *signal);
        return amp;
    }

    template <typename T, int Q>
    void runEveryAmp()
    {
        std::unique_ptr<tweakModuleBoard> board;
        {
            SCOPED_TRACE("amp_01");
            editTheRow<amp_01, T, Q>("amp_01", board, [](auto& a) {
                return std::tuple(&a.presetBlock().powerSupply, &a.supply, &a.presetBlock().signalIO, &a.ioStage);
            });
        }
        {
            SCOPED_TRACE("amp_03");
            auto* amp = editTheRow<amp_03, T, Q>("amp_03", board, [](auto& a) {
                return std::tuple(&a.presetBlock().powerSupplyRecord, &a.powerSupply, &a.presetBlock().signalIORecord,
                                  &a.signalIO);
            });
            ASSERT_NE(amp, nullptr);
            // The feedback amount: the loop's gain follows it at the new preparation.
            const T nominal = amp->feedbackGain;
            ASSERT_NE(nominal, T(0));
            openPage<TweakModuleNFB>(*board, pageOf(*board, OVX_TWEAK_NFB), [&](TweakModuleNFB& e) {
                EXPECT_EQ(e.m_pValue, &amp->presetBlock().feedbackAmount);
                moveSlider(e.m_pSlider, 2.0f);
                EXPECT_EQ(amp->presetBlock().feedbackAmount, 2.0f);
                press(e, TweakModuleNFB::kDoneId);
            });
            EXPECT_EQ(amp->presetBlock().feedbackAmount, 2.0f);
            EXPECT_EQ(amp->feedbackGain, T(2) * nominal) << "the running loop did not take the amount";
            // "Inverted" stores the negative amount; the loop, which it would turn into positive
            // feedback that runs away, takes none.
            openPage<TweakModuleNFB>(*board, pageOf(*board, OVX_TWEAK_NFB), [&](TweakModuleNFB& e) {
                tick(e.m_pInverted, true);
                press(e, TweakModuleNFB::kDoneId);
            });
            EXPECT_EQ(amp->presetBlock().feedbackAmount, -2.0f);
            EXPECT_EQ(amp->feedbackGain, T(0));
        }
        {
            SCOPED_TRACE("amp_04");
            editTheRow<amp_04, T, Q>("amp_04", board, [](auto& a) {
                return std::tuple(&a.presetBlock().powerSupply, &a.powerSupply, &a.presetBlock().signalIO, &a.signalIO);
            });
        }
        {
            SCOPED_TRACE("amp_05");
            editTheRow<amp_05, T, Q>("amp_05", board, [](auto& a) {
                return std::tuple(&a.presetBlock().supplyRecord, &a.powerSupply, &a.presetBlock().signalIORecord,
                                  &a.signalIO);
            });
        }
    }

    // The board's page with that caption; -1 when there is none.
    static int pageCaptioned(const tweakModuleBoard& board, const char* caption)
    {
        for (size_t i = 0; i < board.pages().size(); ++i)
            if (board.pages()[i].caption == caption)
                return static_cast<int>(i);
        return -1;
    }

    // amp_10's diode feedback level dragged on its page, then the amp prepared again (as after a
    // program change): the same gain before and after, the level's factor held to +20 dB.
    template <typename T, int Q>
    void dragTheDiodeFeedback()
    {
        ovxModulePanel* panel = insertModulePanel("amp_10");
        auto* amp = panel ? dynamic_cast<amp_10<T, Q>*>(panel->moduleCore()) : nullptr;
        ASSERT_NE(amp, nullptr);
        amp->prepare();
        auto board = boardOf(panel);
        const int page = pageCaptioned(*board, "Diode negative feedback.");
        const T ceiling = T(TweakModuleDB::gainOf(20.0f));
        const struct
        {
            float level;
            T plays;
        } cases[] = {
            {-12.0f, T(TweakModuleDB::gainOf(-12.0f))},  // below the ceiling: the level's own factor
            {20.0f, ceiling},
            {26.0f, ceiling},  // above it: the ceiling, while dragging as after the preparation
            {32.0f, ceiling},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.level << " dB");
            T whileDragging = T(-1);
            openPage<TweakModuleDB>(*board, page, [&](TweakModuleDB& e) {
                moveSlider(e.m_pSlider, c.level);
                EXPECT_EQ(amp->presetBlock().diodeFeedback, c.level) << "the page stored another level";
                whileDragging = amp->m_diodeFeedbackGain;
                press(e, TweakModuleDB::kDoneId);
            });
            EXPECT_EQ(amp->presetBlock().diodeFeedback, c.level);
            amp->unprepare();
            amp->prepare();
            EXPECT_EQ(amp->m_diodeFeedbackGain, whileDragging) << "the preparation plays another gain";
            EXPECT_NEAR(double(whileDragging), double(c.plays), 1e-6 * double(c.plays));
        }
    }
};

TEST_P(AmpBoardTest, EachWholeAmplifierPageEditsTheAmpsRecordAndRunningStage)
{
    if (mixdown())
        runEveryAmp<double, 1>();
    else
        runEveryAmp<float, 0>();
}

TEST_P(AmpBoardTest, TheDiodeFeedbackPlaysTheSameGainWhileDraggedAndAfterThePreparation)
{
    if (mixdown())
        dragTheDiodeFeedback<double, 1>();
    else
        dragTheDiodeFeedback<float, 0>();
}

INSTANTIATE_TEST_SUITE_P(Engines, AmpBoardTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "MixDown" : "RealTime";
                         });
}  // namespace
