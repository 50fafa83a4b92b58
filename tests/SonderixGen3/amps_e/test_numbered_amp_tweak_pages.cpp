// The tweak pages of all nine numbered amps, each page as the model's page table lists it: its kind,
// caption and picture, its column (or the dialog's row of whole-amplifier pages), the record its
// editor edits and the live stage it hands over, in the table's order; and where the model leaves
// the dialog's column. The tables are written out here page by page, apart from the helpers the
// models build their pages with.

#include "amp_01.h"
#include "amp_03.h"
#include "amp_04.h"
#include "amp_05.h"
#include "amp_06.h"
#include "amp_07.h"
#include "amp_08.h"
#include "amp_09.h"
#include "amp_10.h"
#include "amp_test_support.h"
#include "ovxTweakPages.h"

#include <string>
#include <vector>

using namespace amp_test;

namespace
{
// Stands in a row's column field where no real column applies. The columns in these tables start
// at 1, so -1 cannot clash with one, and expectTheTablesPages turns it into an expectation on
// topRow instead of comparing it with the page's column.
constexpr int kRow = -1;  // the page stands in the dialog's row of whole-amplifier pages

// One page as a model's table gives it.
struct Page
{
    // Also decides which of the page's many pointers recordOf and stageOf read, so a wrong kind
    // usually makes the record and stage checks fail too.
    int kind;
    std::string caption;
    std::string picture;
    int column;
    // Held as an untyped address because each kind has its own record type. Only the address is
    // compared and nothing is read through it, so two records with equal contents, such as the two
    // halves of a phase inverter, still count as different.
    const void* record;  // what the page's editor edits (null: a picture)
    const void* stage;   // the live stage or value the editor follows (null: none)
};

// The record and the live stage a page holds, by its kind.
const void* recordOf(const ovxTweakPage& p)
{
    // A page has a separate pointer field for each sort of record, and only the one belonging to
    // its kind is looked at. A new kind needs a case here, or its record reads as null and can
    // match only a row that states null.
    switch (p.kind)
    {
    case OVX_TWEAK_TUBE: return p.tubeRecord;
    case OVX_TWEAK_TONESTACK: return p.tonestackRecord;
    case OVX_TWEAK_POWER_SUPPLY: return p.supplyRecord;
    case OVX_TWEAK_TRANSFORMER: return p.transformerRecord;
    case OVX_TWEAK_NFB: return p.feedback;
    case OVX_TWEAK_SIGNAL_IO: return p.signalRecord;
    // Both filter kinds keep their record in the same field; the two differ only in the live
    // filter, which stageOf takes from floatFilter or doubleFilter.
    case OVX_TWEAK_GENFILTER_FLOAT:
    case OVX_TWEAK_GENFILTER_DOUBLE: return p.filterRecord;
    case OVX_TWEAK_DB_FLOAT:
    case OVX_TWEAK_DB_DOUBLE: return p.level;
    // Picture pages end here, which is why their rows state null for both pointers.
    default: return nullptr;
    }
}
const void* stageOf(const ovxTweakPage& p)
{
    // Tone-stack, transformer and feedback pages have no case and give null, matching the null
    // stage in the rows made by tonestack(), transformer() and feedback().
    switch (p.kind)
    {
    case OVX_TWEAK_TUBE: return p.tube;
    case OVX_TWEAK_POWER_SUPPLY: return p.supply;
    case OVX_TWEAK_SIGNAL_IO: return p.signalStage;
    case OVX_TWEAK_GENFILTER_FLOAT: return p.floatFilter;
    case OVX_TWEAK_GENFILTER_DOUBLE: return p.doubleFilter;
    // The gain pointer is typed by precision, unlike the level record above, so each kind reads
    // its own field.
    case OVX_TWEAK_DB_FLOAT: return p.gains;
    case OVX_TWEAK_DB_DOUBLE: return p.gainsD;
    default: return nullptr;
    }
}

// The rows of the tables.
Page triode(const char* caption, int column, const ovxcTubeRecord& record, Sn_ovxcTube& stage)
{
    // The stage is taken as a Sn_ovxcTube reference so that its address is formed from that type
    // before it becomes untyped. If a member's class derives from it, the address is that of the
    // base part, which need not equal the address of the whole object.
    return {OVX_TWEAK_TUBE, caption, "tweak_tube_v2.png", column, &record, &stage};
}
Page pentode(const char* caption, int column, const ovxcTubeRecord& record, Sn_ovxcTube& stage)
{
    // The kind is the same as a triode's; only the picture file tells the two rows apart.
    return {OVX_TWEAK_TUBE, caption, "tweak_pentode.png", column, &record, &stage};
}
Page picture(const char* file, int column, const char* caption = "")
{
    // The file comes first and the caption last, the reverse of the other helpers, so that the
    // caption can be left out. An empty caption is still compared, so a page that shows one where
    // the table has none fails.
    return {OVX_TWEAK_PICTURE, caption, file, column, nullptr, nullptr};
}
Page arrow(int column) { return picture("tweak_arrow_right.png", column); }
Page tonestack(const char* caption, int column, const ovxcTonestackRecord& record)
{
    // The editor gets the record alone, so no live stage is expected.
    return {OVX_TWEAK_TONESTACK, caption, "tweak_tonestack.png", column, &record, nullptr};
}
Page supply(const ovxcPowerSupplyRecord& record, Sn_ovxcPowerSupply& stage)
{
    // The caption and column are fixed because the tables list at most one such page per
    // amplifier, in the row rather than in a column.
    return {OVX_TWEAK_POWER_SUPPLY, "Power supply", "tweak_rectifier.png", kRow, &record, &stage};
}
Page transformer(const ovxcTransformerRecord& record)
{
    return {OVX_TWEAK_TRANSFORMER, "Output transformer", "tweak_transformer.png", kRow, &record, nullptr};
}
Page feedback(const float& amount)
{
    // The amount must be a float inside the preset block itself. A field of another arithmetic
    // type would bind this const reference to a temporary, and the address kept here would match
    // no page.
    return {OVX_TWEAK_NFB, "Feedback loop (NFB)", "tweak_nfb.png", kRow, &amount, nullptr};
}
Page signal(const ovxcSignalIORecord& record, Sn_ovxcSignalIO& stage)
{
    return {OVX_TWEAK_SIGNAL_IO, "Signal input / output", "tweak_signalio.png", kRow, &record, &stage};
}
template <typename T>
Page level(const char* caption, int column, const float& db, T& gain)
{
    // The kind follows from the type of the live gain passed in, not from the model's own template
    // argument. The dB value is a float in both cases.
    const int kind = ovxQualityMode<T> == 1 ? OVX_TWEAK_DB_DOUBLE : OVX_TWEAK_DB_FLOAT;
    return {kind, caption, "tweak_db.png", column, &db, &gain};
}

// What a model's table gives: its pages, and the column it leaves the dialog at (-1: not stated).
struct Table
{
    std::vector<Page> pages;
    // Checked after all pages are built; a negative value skips the check.
    int lastColumn;
};

template <typename T, int Q>
Table tableOf(amp_01<T, Q>& m)
{
    // The reference matters: the rows keep addresses inside the model's own block, and addresses
    // inside a copy would match none of its pages.
    auto& b = m.presetBlock();
    // Chosen by the model's quality argument, because the filter row below is written out directly
    // instead of through a helper such as level().
    const int filterKind = Q == 1 ? OVX_TWEAK_GENFILTER_DOUBLE : OVX_TWEAK_GENFILTER_FLOAT;
    // Pages are matched by position, so the two blank pictures must come before the triode
    // although all three share column 1. The last column used is 8 and the dialog is left at 9,
    // one further; the row pages after it do not count.
    return {{
                picture("tweak_nothing.png", 1),
                picture("tweak_nothing.png", 1),
                triode("Preamp stage 1", 1, b.preampStage1, m.preampTube1),
                picture("tweak_arrow_right.png", 2, "Clean"),
                picture("tweak_diode.png", 2, "Diode clipping circuit"),
                triode("Preamp stage 2", 2, b.preampStage2, m.preampTube2),
                picture("tweak_add_3b.png", 3, "Signal merge"),
                arrow(4),
                tonestack("Tonestack", 5, b.tonestack),
                pentode("Poweramp pentode", 6, b.powerAmpPentode, m.powerTube),
                arrow(7),
                {filterKind, "Character", "tweak_genfilter.png", 8, &b.character, &m.characterBiquad},
                supply(b.powerSupply, m.supply),
                transformer(b.transformer),
                signal(b.signalIO, m.ioStage),
            },
            9};
}

template <typename T, int Q>
Table tableOf(amp_03<T, Q>& m)
{
    auto& b = m.presetBlock();
    // The two rows captioned "Triode" are told apart by column, record and stage. The two phase
    // inverter halves share column 7, so the output stage stands in 8 and the dialog is left at 9.
    return {{
                triode("Input stage", 1, b.inputStageRecord, m.inputStage),
                triode("Triode", 2, b.triode1Record, m.triode1),
                triode("Triode", 3, b.triode2Record, m.triode2),
                arrow(4),
                tonestack("Tonestack", 5, b.tonestackRecord),
                arrow(6),
                triode("LTP (Positive input)", 7, b.ltpPositiveRecord, m.ltpPositive),
                triode("LTP (Negative input)", 7, b.ltpNegativeRecord, m.ltpNegative),
                pentode("Output stage", 8, b.outputStageRecord, m.outputStage),
                supply(b.powerSupplyRecord, m.powerSupply),
                transformer(b.transformerRecord),
                feedback(b.feedbackAmount),
                signal(b.signalIORecord, m.signalIO),
            },
            9};
}

template <typename T, int Q>
Table tableOf(amp_04<T, Q>& m)
{
    auto& b = m.presetBlock();
    // This model has neither phase inverter nor feedback rows: the output stage follows the second
    // arrow directly in column 7, and the dialog is left at 8.
    return {{
                triode("Input stage", 1, b.inputStageTube, m.inputStage),
                triode("Triode", 2, b.triode1Tube, m.triode1),
                triode("Triode", 3, b.triode2Tube, m.triode2),
                arrow(4),
                tonestack("Tonestack", 5, b.tonestack),
                arrow(6),
                pentode("Output stage", 7, b.outputStageTube, m.outputStage),
                supply(b.powerSupply, m.powerSupply),
                transformer(b.transformer),
                signal(b.signalIO, m.signalIO),
            },
            8};
}

template <typename T, int Q>
Table tableOf(amp_05<T, Q>& m)
{
    auto& b = m.presetBlock();
    // A third triode in column 4 moves everything after it one column on compared with amp_03, so
    // the dialog is left at 10. There is no feedback row.
    return {{
                triode("Input stage", 1, b.inputStageRecord, m.inputStage),
                triode("Triode", 2, b.triode1Record, m.triode1),
                triode("Triode", 3, b.triode2Record, m.triode2),
                triode("Triode", 4, b.triode3Record, m.triode3),
                arrow(5),
                tonestack("Tonestack", 6, b.tonestackRecord),
                arrow(7),
                triode("LTP (Positive input)", 8, b.ltpPositiveRecord, m.ltpPositive),
                triode("LTP (Negative input)", 8, b.ltpNegativeRecord, m.ltpNegative),
                pentode("Output stage", 9, b.outputStageRecord, m.outputStage),
                supply(b.supplyRecord, m.powerSupply),
                transformer(b.transformerRecord),
                signal(b.signalIORecord, m.signalIO),
            },
            10};
}

template <typename T, int Q>
Table tableOf(amp_06<T, Q>& m)
{
    auto& b = m.presetBlock();
    // Both input stages share column 1 and only one triode follows, so the arrow stands in column
    // 3 and the dialog is left at 8.
    return {{
                triode("Input stage (Channel I)", 1, b.tubeChannel1, m.m_inputStage1),
                triode("Input stage (Channel II)", 1, b.tubeChannel2, m.m_inputStage2),
                triode("Triode", 2, b.tubeTriode, m.m_triode),
                arrow(3),
                tonestack("Tonestack", 4, b.tonestack),
                arrow(5),
                triode("LTP (Positive input)", 6, b.tubeLtpPositive, m.m_ltpPositive),
                triode("LTP (Negative input)", 6, b.tubeLtpNegative, m.m_ltpNegative),
                pentode("Output stage", 7, b.tubeOutput, m.m_outputStage),
                supply(b.powerSupply, m.m_powerSupply),
                transformer(b.transformer),
                feedback(b.feedback),
                signal(b.signalIO, m.m_signalIO),
            },
            8};
}

template <typename T, int Q>
Table tableOf(amp_07<T, Q>& m)
{
    auto& b = m.presetBlock();
    // Columns 1, 2 and 4 hold a stage and its Clean partner, in that order, while V2B stands alone
    // in column 3. The two tone stacks share column 6 in the same way, which makes 18 pages but
    // only nine columns.
    return {{
                triode("Input stage (V1A)", 1, b.tubeV1A, m.m_stageV1A),
                triode("Input stage (V1A, Clean)", 1, b.tubeV1AClean, m.m_stageV1AClean),
                triode("Triode (V2A)", 2, b.tubeV2A, m.m_stageV2A),
                triode("Triode (V2A, Clean)", 2, b.tubeV2AClean, m.m_stageV2AClean),
                triode("Triode (V2B)", 3, b.tubeV2B, m.m_stageV2B),
                triode("Triode (V3A)", 4, b.tubeV3A, m.m_stageV3A),
                triode("Triode (V3A, Clean)", 4, b.tubeV3AClean, m.m_stageV3AClean),
                arrow(5),
                tonestack("Tonestack (Cobalt)", 6, b.tonestackCobalt),
                tonestack("Tonestack (Red)", 6, b.tonestackRed),
                arrow(7),
                triode("LTP (Positive input)", 8, b.tubeLtpPositive, m.m_ltpPositive),
                triode("LTP (Negative input)", 8, b.tubeLtpNegative, m.m_ltpNegative),
                pentode("Output stage", 9, b.tubeOutput, m.m_outputStage),
                supply(b.powerSupply, m.m_powerSupply),
                transformer(b.transformer),
                feedback(b.feedback),
                signal(b.signalIO, m.m_signalIO),
            },
            10};
}

template <typename T, int Q>
Table tableOf(amp_08<T, Q>& m)
{
    auto& b = m.presetBlock();
    // The tone stacks stand ahead of the second triodes here. Those two triodes have the same
    // caption, picture and column, so only the record and stage addresses show whether Bass and
    // Guitar were swapped.
    return {{
                triode("Input stage (Bass Channel)", 1, b.tubeInputBass, m.m_inputStageBass),
                triode("Input stage (Guitar Channel)", 1, b.tubeInputGuitar, m.m_inputStageGuitar),
                tonestack("Tonestack (Bass Channel)", 2, b.tonestackBass),
                tonestack("Tonestack (Guitar Channel)", 2, b.tonestackGuitar),
                triode("Triode", 3, b.tubeTriodeBass, m.m_triodeBass),
                triode("Triode", 3, b.tubeTriodeGuitar, m.m_triodeGuitar),
                arrow(4),
                triode("LTP (Positive input)", 5, b.tubeLtpPositive, m.m_ltpPositive),
                triode("LTP (Negative input)", 5, b.tubeLtpNegative, m.m_ltpNegative),
                pentode("Output stage", 6, b.tubeOutput, m.m_outputStage),
                supply(b.powerSupply, m.m_powerSupply),
                transformer(b.transformer),
                feedback(b.feedback),
                signal(b.signalIO, m.m_signalIO),
            },
            7};
}

template <typename T, int Q>
Table tableOf(amp_09<T, Q>& m)
{
    auto& b = m.presetBlock();
    // Columns 1 to 4 each hold exactly three pages, with blank pictures filling the gaps, so the
    // Tremolo stage is the second page in each of them. Dropping a blank would shift every later
    // page by one and fail the page count. The -1 at the end leaves the final column unchecked.
    return {{
                triode("Brilliant channel", 1, b.tubeBrilliant1, m.m_brilliantStage1),
                triode("Tremolo channel", 1, b.tubeTremolo1, m.m_tremoloStage1),
                triode("Normal channel", 1, b.tubeNormal, m.m_normalStage),
                triode("Brilliant channel", 2, b.tubeBrilliant2, m.m_brilliantStage2),
                triode("Tremolo channel", 2, b.tubeTremolo2, m.m_tremoloStage2),
                picture("tweak_nothing.png", 2),
                tonestack("Tonestack", 3, b.tonestack),
                triode("Tremolo channel", 3, b.tubeTremolo3, m.m_tremoloStage3),
                picture("tweak_nothing.png", 3),
                picture("tweak_nothing.png", 4),
                triode("Tremolo channel", 4, b.tubeTremolo4, m.m_tremoloStage4),
                picture("tweak_nothing.png", 4),
                arrow(5),
                triode("LTP (Positive input)", 6, b.tubeLtpPositive, m.m_ltpPositive),
                triode("LTP (Negative input)", 6, b.tubeLtpNegative, m.m_ltpNegative),
                arrow(7),
                pentode("Output stage", 8, b.tubeOutput, m.m_outputStage),
                supply(b.powerSupply, m.m_powerSupply),
                transformer(b.transformer),
                signal(b.signalIO, m.m_signalIO),
            },
            -1};
}

template <typename T, int Q>
Table tableOf(amp_10<T, Q>& m)
{
    auto& b = m.presetBlock();
    // The two level rows surround the diode picture in columns 3 to 5. Each pairs a dB value in
    // the preset block with the model's live gain, whose type picks the float or double kind. The
    // output stage in column 11 leaves the dialog at 12.
    return {{
                triode("Triode", 1, b.tubeInput, m.m_inputStage),
                triode("Triode", 2, b.tubeTriode1, m.m_triode1),
                level("Clipping diode headroom. Greater value = less clipping.", 3, b.diodeHeadroom,
                      m.m_diodeHeadroom),
                picture("tweak_qvr410diodes.png", 4, "Diode clipping circuit"),
                level("Diode negative feedback.", 5, b.diodeFeedback, m.m_diodeFeedbackGain),
                triode("Triode", 6, b.tubeTriode2, m.m_triode2),
                tonestack("Tonestack", 7, b.tonestack),
                arrow(8),
                triode("LTP (Positive input)", 9, b.tubeLtpPositive, m.m_ltpPositive),
                triode("LTP (Negative input)", 9, b.tubeLtpNegative, m.m_ltpNegative),
                arrow(10),
                pentode("Output stage", 11, b.tubeOutput, m.m_outputStage),
                supply(b.powerSupply, m.m_powerSupply),
                transformer(b.transformer),
                feedback(b.feedback),
                signal(b.signalIO, m.m_signalIO),
            },
            12};
}

// The model's pages on a dialog whose column counter stands at 1 (the dialog's input picture fills
// column 0), against its table.
template <typename tAMP, typename T>
void expectTheTablesPages(Rig<T>& rig, const char* name)
{
    // One test runs through all nine models, so a failure has to name the one it came from.
    SCOPED_TRACE(name);
    auto amp = rig.template create<tAMP>(name);
    // A fatal assertion returns from this function only, so the caller still goes on to the
    // remaining models.
    ASSERT_NE(amp, nullptr);
    tweakModuleDialog dialog;
    // Has to come before the pages are built, since the tables' column numbers assume a counter
    // that starts at 1.
    dialog.advanceColumn();
    ASSERT_TRUE(amp->buildTweakPages(&dialog));
    // The overload is picked by the model's type. One for a further model has to be declared above
    // this function, because an unnamed-namespace function declared later would not be found from
    // here. The addresses in the table are those of this very instance, so it must stay alive
    // through the comparison.
    const Table table = tableOf(*amp);
    const auto& pages = dialog.pages();
    // Fatal, because the loop below indexes both lists with one counter and would read past the
    // end of the shorter one.
    ASSERT_EQ(pages.size(), table.pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "page " << i + 1 << " \"" << table.pages[i].caption << "\"");
        const ovxTweakPage& page = pages[i];
        const Page& want = table.pages[i];
        EXPECT_EQ(page.kind, want.kind);
        EXPECT_EQ(page.caption, want.caption);
        EXPECT_EQ(page.picture, want.picture);
        // Works in both directions: a column page that lands in the row fails just as a row page
        // that lands in a column does.
        EXPECT_EQ(page.topRow, want.column == kRow);
        // A row page still carries a column number of its own, for example 8 for amp_06, which the
        // table's -1 must not be compared with.
        if (want.column != kRow)
        {
            EXPECT_EQ(page.column, want.column);
            EXPECT_EQ(page.x, -1);
            EXPECT_EQ(page.y, -1);
        }
        // For pictures both sides are null, so this also proves that their rows state no record.
        EXPECT_EQ(recordOf(page), want.record);
        EXPECT_EQ(stageOf(page), want.stage);
        // Tube and tone-stack pages pass 0 for their option; a filter page works on its one filter
        // with every field editable.
        if (page.kind == OVX_TWEAK_TUBE || page.kind == OVX_TWEAK_TONESTACK)
        {
            EXPECT_EQ(page.value, 0);
        }
        if (page.kind == OVX_TWEAK_GENFILTER_FLOAT || page.kind == OVX_TWEAK_GENFILTER_DOUBLE)
        {
            EXPECT_EQ(page.filterCount, 1);
            EXPECT_EQ(page.lockFlags, 0);
        }
        if (page.kind == OVX_TWEAK_DB_FLOAT || page.kind == OVX_TWEAK_DB_DOUBLE)
        {
            EXPECT_EQ(page.gainCount, 1);
        }
    }
    if (table.lastColumn >= 0)
    {
        // Catches a model that advances the counter once too often or too seldom after its last
        // column, which no single page would show.
        EXPECT_EQ(dialog.column(), table.lastColumn);
    }
}

// Empty, as it only carries the sample type; the rig and the models are made inside the test.
template <typename T>
class NumberedAmpTweakPages : public ::testing::Test
{
};
TYPED_TEST_SUITE(NumberedAmpTweakPages, ovxSampleTypes);
}  // namespace

TYPED_TEST(NumberedAmpTweakPages, EveryPageOfEachModelsTable)
{
    // The same quality value goes into every model and is what level() derives from the gain's
    // type, so the expected filter and dB kinds agree with the build under test.
    constexpr int q = ovxQualityMode<TypeParam>;
    // One rig serves all the models in turn; each is created inside the helper and released when
    // the helper returns.
    Rig<TypeParam> rig(48000.0f);
    // The type is given explicitly and the name is a separate string, so the two must be kept in
    // step by hand. A further model needs its header, a tableOf overload and a line here.
    expectTheTablesPages<amp_01<TypeParam, q>>(rig, "amp_01");
    expectTheTablesPages<amp_03<TypeParam, q>>(rig, "amp_03");
    expectTheTablesPages<amp_04<TypeParam, q>>(rig, "amp_04");
    expectTheTablesPages<amp_05<TypeParam, q>>(rig, "amp_05");
    expectTheTablesPages<amp_06<TypeParam, q>>(rig, "amp_06");
    expectTheTablesPages<amp_07<TypeParam, q>>(rig, "amp_07");
    expectTheTablesPages<amp_08<TypeParam, q>>(rig, "amp_08");
    expectTheTablesPages<amp_09<TypeParam, q>>(rig, "amp_09");
    expectTheTablesPages<amp_10<TypeParam, q>>(rig, "amp_10");
}
