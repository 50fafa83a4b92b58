// The single tube stage tool: its levels, the 25 Hz high pass after the stage, the module against
// the stage and filter it is made of, the tube editor's path to the sound, its preset block and a
// golden pluck.
#include "ovxGolden.h"
#include "ovxTweakPages.h"
#include "toolsTestSupport.h"
#include "utl_tube.h"

#include <cmath>
#include <limits>

namespace
{
template <typename B>
class TubeToolTest : public ::testing::Test
{
protected:
    using T = typename B::Sample;
    using Tube = utl_tube<T, B::QualityMode>;

    ToolRig<B> rig{44100.0f};

    std::unique_ptr<Tube> prepared()
    {
        auto tube = rig.template create<utl_tube>("utl_tube");
        tube->prepare();
        return tube;
    }

    // What the module is made of, built beside it from the same record and levels at the module's
    // rate: the stage in double precision, the high pass in the module's precision.
    std::vector<T> reference(const UTL_TUBE_DATA& data, const std::vector<double>& in)
    {
        ovxcTube3<double, 1> stage;
        ovxcTubeRecord record = data.tube;
        const float fs = static_cast<float>(rig.moduleRate());
        stage.configure(fs, &record);
        ovxcGenfilter<T, B::QualityMode> highPass;
        highPass.initHighPass(T(fs), T(25.0f), T(0.5f));
        const T inGain = T(ovxDbToGain(ovxCrackers::fixFloat(data.inputLevel)));
        const T outGain = T(ovxDbToGain(ovxCrackers::fixFloat(data.outputLevel)));
        std::vector<T> out(in.size());
        for (std::size_t i = 0; i < in.size(); ++i)
        {
            const double a = ovxFlushTiny(static_cast<double>(T(T(in[i]) * inGain)));
            out[i] = highPass.processFirstOrder(static_cast<T>(stage.process(a, 1.0, 0)), 0) * outGain;
        }
        return out;
    }
};
TYPED_TEST_SUITE(TubeToolTest, BothBuilds);
}  // namespace

TYPED_TEST(TubeToolTest, DefaultsAndPresetBlock)
{
    using T = typename TestFixture::T;
    auto tube = this->rig.template create<utl_tube>("utl_tube");
    EXPECT_EQ(tube->maxChannels(), 1);
    Bytes defaults(252, 0);
    putValue<float>(defaults, 184, -16.0f);
    ovxcTubeRecord record;
    ovxcTube3<double, 1>::setDefaultRecord(1, record);
    std::memcpy(defaults.data() + 4, &record, sizeof record);
    EXPECT_EQ(presetBlockOf(*tube), defaults);
    EXPECT_EQ(valueAt<std::int32_t>(defaults, 4), 1) << "tube type 1";

    // Prepared: input gain exactly 1, output gain e^(-16 / 8.656), about 0.15748.
    tube->prepare();
    EXPECT_EQ(tube->inputGain(), T(1));
    EXPECT_EQ(tube->outputGain(), T(expf(-16.0f / 8.656f)));
    EXPECT_NEAR(double(tube->outputGain()), 0.15748, 1e-5);
    EXPECT_EQ(presetBlockOf(*tube), defaults) << "a sound block is stable through a prepare";

    // Without data: both levels and the record return, the reserved bytes stay.
    Bytes stored(252);
    for (std::size_t i = 0; i < stored.size(); ++i)
        stored[i] = static_cast<unsigned char>(0x17 + 5 * i);
    ASSERT_TRUE(tube->setPresetBlock(stored.data(), 252));
    EXPECT_EQ(presetBlockOf(*tube), stored);
    ASSERT_TRUE(tube->setPresetBlock(nullptr, 0));
    Bytes reset = defaults;
    std::copy(stored.begin() + 188, stored.end(), reset.begin() + 188);
    EXPECT_EQ(presetBlockOf(*tube), reset);
    Bytes longer(300, 0);
    std::copy(defaults.begin(), defaults.end(), longer.begin());
    putValue<float>(longer, 0, 4.0f);
    ASSERT_TRUE(tube->setPresetBlock(longer.data(), 300));
    EXPECT_EQ(presetBlockOf(*tube), Bytes(longer.begin(), longer.begin() + 252));
    EXPECT_FALSE(tube->isPresetSizeAcceptable(253));

    // A block of another tube with its own levels and reserved bytes survives programs and banks.
    Bytes block = defaults;
    ovxcTube3<double, 1>::setDefaultRecord(3, record);
    std::memcpy(block.data() + 4, &record, sizeof record);
    putValue<float>(block, 0, 6.0f);
    putValue<float>(block, 184, -20.0f);
    for (std::size_t i = 188; i < 252; ++i)
        block[i] = static_cast<unsigned char>(i);
    expectBlockSurvivesChunkAndBank(this->rig, "utl_tube", block);
}

TYPED_TEST(TubeToolTest, Levels)
{
    using T = typename TestFixture::T;
    auto tube = this->prepared();
    const std::vector<double> tone = ovxTestSignals::sine(220.0, 0.3, this->rig.moduleRate(), 4096);
    for (int id : {OVX_PARAM_TUBE_TOOL_INPUT, OVX_PARAM_TUBE_TOOL_OUTPUT})
    {
        SCOPED_TRACE(id);
        // -FLT_MAX on the output level silences the output; on the input level it leaves what the
        // stage gives without input, as a second module fed silence shows.
        tube->unprepare();
        tube->prepare();
        ASSERT_TRUE(tube->setFloat(id, OVX_SILENT_DB));
        const std::vector<T> muted = runModule(*tube, {tone})[0];
        if (id == OVX_PARAM_TUBE_TOOL_OUTPUT)
        {
            EXPECT_EQ(muted, std::vector<T>(tone.size(), T(0)));
        }
        else
        {
            auto quiet = this->prepared();
            EXPECT_EQ(muted, runModule(*quiet, {std::vector<double>(tone.size(), 0.0)})[0]);
        }
        // The int and bool setters give 0 dB.
        ASSERT_TRUE(tube->setInt(id, 5));
        EXPECT_EQ(readFloat(*tube, id), 0.0f);
        ASSERT_TRUE(tube->setFloat(id, -3.0f));
        ASSERT_TRUE(tube->setBool(id, true));
        EXPECT_EQ(readFloat(*tube, id), 0.0f);
        // NaN: the gain of 0.5 dB, read as 0.5, written back sanitised by the next prepare.
        ASSERT_TRUE(tube->setFloat(id, std::numeric_limits<float>::quiet_NaN()));
        EXPECT_EQ(readFloat(*tube, id), 0.5f);
        const T gain = id == OVX_PARAM_TUBE_TOOL_INPUT ? tube->inputGain() : tube->outputGain();
        EXPECT_EQ(gain, T(expf(0.5f / 8.656f)));
        tube->unprepare();
        tube->prepare();
        EXPECT_EQ(id == OVX_PARAM_TUBE_TOOL_INPUT ? tube->presetBlock().inputLevel : tube->presetBlock().outputLevel, 0.5f);
        // A subnormal reads 0; a level beyond any control is held to +32 dB.
        ASSERT_TRUE(tube->setFloat(id, 1e-40f));
        EXPECT_EQ(readFloat(*tube, id), 0.0f);
        ASSERT_TRUE(tube->setFloat(id, 1e30f));
        EXPECT_EQ(id == OVX_PARAM_TUBE_TOOL_INPUT ? tube->inputGain() : tube->outputGain(), T(expf(32.0f / 8.656f)));
        ASSERT_TRUE(tube->setFloat(id, id == OVX_PARAM_TUBE_TOOL_INPUT ? 0.0f : -16.0f));
    }
    float f;
    for (int id : {0, 1, 129, 999})
    {
        EXPECT_FALSE(tube->setFloat(id, 1.0f)) << id;
        EXPECT_FALSE(tube->getFloat(id, &f)) << id;
    }
}

// The high pass: at 44.1 kHz p = 0.996445 and g0 = 0.998222; in general p = e^(-25 x 6.283 / fs)
// and g0 = -g1 = (1 + p) / 2. A constant input leaves the module as a signal that decays to 0.
TYPED_TEST(TubeToolTest, DcBlocker)
{
    using T = typename TestFixture::T;
    auto tube = this->prepared();
    const double fs = this->rig.moduleRate();
    const auto& hp = tube->dcBlocker();
    EXPECT_NEAR(double(hp.pole), std::exp(-25.0 * 6.283 / fs), 1e-6);
    EXPECT_EQ(hp.gain0, (T(1) + hp.pole) / T(2));
    EXPECT_EQ(hp.gain1, -hp.gain0);
    if (fs == 44100.0)
    {
        EXPECT_NEAR(double(hp.pole), 0.996445, 1e-6);
        EXPECT_NEAR(double(hp.gain0), 0.998222, 1e-6);
    }
    const auto out = runModule(*tube, {std::vector<double>(static_cast<std::size_t>(2 * fs), 0.2)})[0];
    double early = 0, late = 0;
    for (std::size_t i = 0; i < 1000; ++i)
        early = std::max(early, std::fabs(double(out[i])));
    for (std::size_t i = out.size() - 1000; i < out.size(); ++i)
        late = std::max(late, std::fabs(double(out[i])));
    EXPECT_GT(early, 1e-3);
    EXPECT_LT(late, early * 1e-3);
}

// The module is its stage and its high pass: the same record and levels built by hand give the
// same samples, for the default triode and for other tubes with other levels.
TYPED_TEST(TubeToolTest, ModuleIsItsStageAndHighPass)
{
    const std::vector<double> in = ovxTestSignals::pluckedString(146.8, 0.9, this->rig.moduleRate(), 6000, 3u);
    const struct
    {
        std::int32_t type;
        float inputDb, outputDb;
    } rows[] = {{1, 0.0f, -16.0f}, {1, 18.0f, -24.0f}, {3, 6.0f, -10.0f}, {9, -6.0f, 0.0f}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(testing::Message() << "type " << r.type << ", in " << r.inputDb << ", out " << r.outputDb);
        auto tube = this->rig.template create<utl_tube>("utl_tube");
        UTL_TUBE_DATA data = tube->presetBlock();
        ovxcTube3<double, 1>::setDefaultRecord(r.type, data.tube);
        data.inputLevel = r.inputDb;
        data.outputLevel = r.outputDb;
        tube->setPresetBlock(reinterpret_cast<const unsigned char*>(&data), static_cast<int>(sizeof data));
        tube->prepare();
        const auto expected = this->reference(data, in);
        const auto out = runModule(*tube, {in}, 128)[0];
        ASSERT_EQ(out, expected);
        double peak = 0;
        for (auto v : out)
            peak = std::max(peak, std::fabs(double(v)));
        EXPECT_GT(peak, 1e-3) << "the stage sounds";
    }
}

// The tube editor writes the block's record while the module plays: nothing changes until the
// module is prepared again, which then plays the new tube.
TYPED_TEST(TubeToolTest, EditedTubeSoundsFromTheNextPrepare)
{
    const std::vector<double> in = ovxTestSignals::sine(330.0, 0.5, this->rig.moduleRate(), 3000);
    auto tube = this->prepared();
    auto untouched = this->prepared();
    ovxcTube3<double, 1>::setDefaultRecord(7, *tube->tubeRecord());
    EXPECT_EQ(runModule(*tube, {in})[0], runModule(*untouched, {in})[0]);
    tube->unprepare();
    tube->prepare();
    untouched->unprepare();
    untouched->prepare();
    EXPECT_NE(runModule(*tube, {in})[0], runModule(*untouched, {in})[0]);
    EXPECT_EQ(tube->stage().m_record.tubeType, 7);
}

// A pluck through the default stage: ovxTestSignals::pluckedString of 110 Hz at 0.8, seed 2, 8192
// samples at 44.1 kHz, in the engine's chain in host blocks of 256 (the module runs on the mono
// fold of the two equal channels), the engine's ramps finished; channel 1 of the output.
TYPED_TEST(TubeToolTest, GoldenPluck)
{
    using T = typename TestFixture::T;
    this->rig.insert("utl_tube");
    const std::vector<float> out = this->rig.play(ovxTestSignals::pluckedString(110.0, 0.8, 44100.0, 8192, 2u), 256);
    EXPECT_TRUE(ovxMatchesGolden(std::string("tools/utl_tube_pluck_") + (sizeof(T) == 4 ? "float" : "double"), out, 1e-5));
}

// The tweak dialog gets one tube page on the block's record and the live stage, in its current
// column, and moves on by one column.
TYPED_TEST(TubeToolTest, TweakPage)
{
    auto tube = this->prepared();
    tweakModuleDialog dialog;
    dialog.advanceColumn();
    ASSERT_TRUE(tube->buildTweakPages(&dialog));
    ASSERT_EQ(dialog.pages().size(), 1u);
    const ovxTweakPage& page = dialog.pages()[0];
    EXPECT_EQ(page.kind, OVX_TWEAK_TUBE);
    EXPECT_EQ(page.caption, wxString("Single tube stage"));
    EXPECT_EQ(page.column, 1);
    EXPECT_EQ(page.tubeRecord, tube->tubeRecord());
    EXPECT_EQ(page.tube, &tube->tubeStage());
    EXPECT_EQ(page.value, 0);
    EXPECT_EQ(dialog.column(), 2);
    EXPECT_FALSE(tube->buildTweakPages(nullptr));
}
