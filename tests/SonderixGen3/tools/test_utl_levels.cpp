// The level tools, mono and stereo: levels and gains, the meters' rise and fall, the learned peak
// and the learn step, their preset blocks, the engine's chain around them, sox's own peak reading
// of the same WAV, and a golden run of the meters.
#include "ovxGolden.h"
#include "ovxRunCommand.h"
#include "ovxTestPromises.h"
#include "toolsTestSupport.h"
#include "utl_levels.h"
#include "utl_stereo_levels.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unistd.h>

namespace
{
template <typename B>
class LevelsTest : public ::testing::Test
{
protected:
    using T = typename B::Sample;
    using Mono = utl_levels<T, B::QualityMode>;
    using Stereo = utl_stereo_levels<T, B::QualityMode>;

    ToolRig<B> rig{44100.0f};

    template <template <typename, int> class tMODULE>
    std::unique_ptr<tMODULE<T, B::QualityMode>> prepared(const char* name)
    {
        auto module = rig.template create<tMODULE>(name);
        module->prepare();
        return module;
    }
    // One block of the given samples on one or two channels; answers the output.
    template <typename tMODULE>
    std::vector<std::vector<T>> block(tMODULE& module, const std::vector<std::vector<double>>& in)
    {
        return runModule(module, in, static_cast<int>(in[0].size()) + 1);
    }
};
TYPED_TEST_SUITE(LevelsTest, BothBuilds);

// The reading of a linear value: 8.656 ln v in single precision.
float dbOf(double v)
{
    return ovxLinearToDb(static_cast<float>(v));
}

}  // namespace

TEST(LevelsLearn, LearnedLevelBringsThePeakToFullScaleWithinItsRange)
{
    const struct
    {
        float peakDb, currentDb, expected;
    } rows[] = {
        {-6.0f, 0.0f, 6.0f},    {0.0f, 3.0f, 0.0f},     {4.5f, 0.0f, -4.5f},
        {-40.0f, 0.0f, 32.0f},  {40.0f, 0.0f, -32.0f},
        // Silence, a peak at or below 1e-5 (-99.7 dB: the engine's own noise floor under a silent
        // input reads about -345 dB), or a reading that is not a number: the level stays where it was.
        {-99.0f, 0.0f, 32.0f}, {-99.7f, -7.0f, -7.0f}, {-344.9f, -7.0f, -7.0f},
        {OVX_SILENT_DB, -7.0f, -7.0f}, {std::numeric_limits<float>::quiet_NaN(), 2.0f, 2.0f},
        {std::numeric_limits<float>::infinity(), 1.0f, 1.0f}, {-std::numeric_limits<float>::infinity(), 1.0f, 1.0f},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ovxLearnedLevelDb(r.peakDb, r.currentDb), r.expected) << r.peakDb;
}

// The worked numbers of the mono tool: gains of the level, the meters' instant rise and fall of
// 0.9 a block, the learned peak as a magnitude, and what each reads before the first prepare.
TYPED_TEST(LevelsTest, LevelsMetersAndLearnedPeak)
{
    using T = typename TestFixture::T;
    auto levels = this->rig.template create<utl_levels>("utl_levels");
    for (int id : {OVX_PARAM_LEVELS_METER1, OVX_PARAM_LEVELS_METER2, OVX_PARAM_LEVELS_LEARNED1})
        EXPECT_EQ(readFloat(*levels, id), OVX_SILENT_DB) << "before the first prepare, " << id;
    EXPECT_EQ(levels->gain(0), T(1));
    levels->prepare();

    // Gains: 0 dB is exactly 1, -FLT_MAX is off, a level beyond the range is held to +32 dB.
    const struct
    {
        float db;
        double gain;
    } gains[] = {{0.0f, 1.0}, {OVX_SILENT_DB, 0.0}, {-6.0f, double(expf(-6.0f / 8.656f))}, {12.5f, double(expf(12.5f / 8.656f))},
                 {1e30f, double(expf(32.0f / 8.656f))}, {-1e30f, double(expf(-120.0f / 8.656f))}};
    for (const auto& g : gains)
    {
        ASSERT_TRUE(levels->setFloat(OVX_PARAM_LEVELS_LEVEL1, g.db));
        EXPECT_EQ(levels->gain(0), T(static_cast<float>(g.gain))) << g.db;
        EXPECT_EQ(readFloat(*levels, OVX_PARAM_LEVELS_LEVEL1), g.db) << "read back as set";
        const auto out = this->block(*levels, {{0.25, -0.5}});
        EXPECT_EQ(out[0][1], T(-0.5) * levels->gain(0)) << g.db;
    }

    // NaN: the gain of 0.5 dB, read as 0.5; the block keeps the NaN until the next prepare.
    ASSERT_TRUE(levels->setFloat(OVX_PARAM_LEVELS_LEVEL1, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(levels->gain(0), T(expf(0.5f / 8.656f)));
    EXPECT_EQ(readFloat(*levels, OVX_PARAM_LEVELS_LEVEL1), 0.5f);
    EXPECT_TRUE(std::isnan(levels->presetBlock().level));
    levels->unprepare();
    levels->prepare();
    EXPECT_EQ(levels->presetBlock().level, 0.5f);
    // The int and bool setters give 0 dB.
    ASSERT_TRUE(levels->setInt(OVX_PARAM_LEVELS_LEVEL1, 7));
    EXPECT_EQ(levels->gain(0), T(1));
    ASSERT_TRUE(levels->setFloat(OVX_PARAM_LEVELS_LEVEL1, 6.0f));
    ASSERT_TRUE(levels->setBool(OVX_PARAM_LEVELS_LEVEL1, true));
    EXPECT_EQ(readFloat(*levels, OVX_PARAM_LEVELS_LEVEL1), 0.0f);

    // Meters: a full-scale sample reads 0 dB; a block peaking at 0.5 after it leaves 0.95; silence
    // lets it fall to 0.9 of its value; a block of no frames too. One channel: meter 2 follows.
    levels->unprepare();
    levels->prepare();
    this->block(*levels, {{0.1, 1.0, -0.2}});
    EXPECT_EQ(readFloat(*levels, OVX_PARAM_LEVELS_METER1), 0.0f);
    EXPECT_EQ(readFloat(*levels, OVX_PARAM_LEVELS_LEARNED1), 0.0f);
    this->block(*levels, {{0.5, -0.25}});
    const T expected = T(0.5) * T(0.1f) + T(1) * T(0.9f);
    EXPECT_EQ(levels->meter(0), expected);
    EXPECT_NEAR(double(levels->meter(0)), 0.95, 1e-7);
    this->block(*levels, {{0.0, 0.0}});
    EXPECT_EQ(levels->meter(0), expected * T(0.9f));
    ovxcSampleBuffer<T> empty[2];
    empty[0].grow(1);
    empty[1].grow(1);
    levels->processBlock(empty, 0, 1);
    EXPECT_EQ(levels->meter(0), expected * T(0.9f) * T(0.9f));
    EXPECT_EQ(readFloat(*levels, OVX_PARAM_LEVELS_METER2), readFloat(*levels, OVX_PARAM_LEVELS_METER1));
    EXPECT_EQ(readFloat(*levels, OVX_PARAM_LEVELS_LEARNED1), 0.0f) << "a block of no frames keeps the learned peak";

    // The learned peak is the largest magnitude before the level, negative excursions included;
    // reading it changes nothing; id 131 resets it through any setter.
    ASSERT_TRUE(levels->setFloat(OVX_PARAM_LEVELS_LEVEL1, -12.0f));
    levels->unprepare();
    levels->prepare();
    ASSERT_TRUE(levels->setInt(OVX_PARAM_LEVELS_RESET, 0));
    EXPECT_EQ(readFloat(*levels, OVX_PARAM_LEVELS_LEARNED1), OVX_SILENT_DB);
    this->block(*levels, {{0.3, -0.8, 0.2}});
    EXPECT_EQ(readFloat(*levels, OVX_PARAM_LEVELS_LEARNED1), dbOf(T(0.8)));
    EXPECT_EQ(readFloat(*levels, OVX_PARAM_LEVELS_LEARNED1), dbOf(T(0.8)));
    EXPECT_EQ(readFloat(*levels, OVX_PARAM_LEVELS_METER1), dbOf(T(-0.8) * levels->gain(0) * T(-1)));
    ASSERT_TRUE(levels->setFloat(OVX_PARAM_LEVELS_RESET, 3.0f));
    this->block(*levels, {{-0.1, -0.4}});
    EXPECT_EQ(readFloat(*levels, OVX_PARAM_LEVELS_LEARNED1), dbOf(T(0.4)));
    ASSERT_TRUE(levels->setBool(OVX_PARAM_LEVELS_RESET, false));
    this->block(*levels, {std::vector<double>(64, 0.0)});
    EXPECT_EQ(readFloat(*levels, OVX_PARAM_LEVELS_LEARNED1), OVX_SILENT_DB) << "silence learns nothing";

    // A prepare clears the meters and the learned peak.
    this->block(*levels, {{0.7}, {0.6}});
    levels->unprepare();
    levels->prepare();
    for (int id : {OVX_PARAM_LEVELS_METER1, OVX_PARAM_LEVELS_METER2, OVX_PARAM_LEVELS_LEARNED1})
        EXPECT_EQ(readFloat(*levels, id), OVX_SILENT_DB) << id;
}

// A meter's long fall reaches 0 without a subnormal on the way.
TYPED_TEST(LevelsTest, MeterFallsToZero)
{
    using T = typename TestFixture::T;
    auto levels = this->template prepared<utl_levels>("utl_levels");
    this->block(*levels, {{1.0}});
    for (int k = 0; k < 8000; ++k)
    {
        this->block(*levels, {{0.0}});
        ASSERT_TRUE(levels->meter(0) == T(0) || std::fpclassify(levels->meter(0)) == FP_NORMAL) << k;
    }
    EXPECT_EQ(levels->meter(0), T(0));
    EXPECT_EQ(readFloat(*levels, OVX_PARAM_LEVELS_METER1), OVX_SILENT_DB);
}

TYPED_TEST(LevelsTest, StereoToolKeepsEachChannelApart)
{
    using T = typename TestFixture::T;
    auto stereo = this->template prepared<utl_stereo_levels>("utl_stereo_levels");
    ASSERT_TRUE(stereo->setFloat(OVX_PARAM_LEVELS_LEVEL1, -6.0f));
    ASSERT_TRUE(stereo->setFloat(OVX_PARAM_LEVELS_LEVEL2, OVX_SILENT_DB));
    auto out = this->block(*stereo, {{0.5, -0.9}, {0.25, -0.3}});
    EXPECT_EQ(out[0][1], T(-0.9) * T(expf(-6.0f / 8.656f)));
    EXPECT_EQ(out[1][0], T(0));
    EXPECT_EQ(out[1][1], T(0)) << "-FLT_MAX on 229 silences channel 2 alone";
    EXPECT_EQ(readFloat(*stereo, OVX_PARAM_LEVELS_LEARNED1), dbOf(T(0.9)));
    EXPECT_EQ(readFloat(*stereo, OVX_PARAM_LEVELS_LEARNED2), dbOf(T(0.3)));
    EXPECT_EQ(readFloat(*stereo, OVX_PARAM_LEVELS_METER2), OVX_SILENT_DB);

    // Level 2: int and bool setters give 0 dB, infinity reads 0.5.
    ASSERT_TRUE(stereo->setInt(OVX_PARAM_LEVELS_LEVEL2, 9));
    EXPECT_EQ(stereo->gain(1), T(1));
    ASSERT_TRUE(stereo->setFloat(OVX_PARAM_LEVELS_LEVEL2, std::numeric_limits<float>::infinity()));
    EXPECT_EQ(readFloat(*stereo, OVX_PARAM_LEVELS_LEVEL2), 0.5f);
    EXPECT_EQ(readFloat(*stereo, OVX_PARAM_LEVELS_LEVEL1), -6.0f);

    // Id 131 clears both learned peaks at once.
    ASSERT_TRUE(stereo->setBool(OVX_PARAM_LEVELS_RESET, true));
    EXPECT_EQ(readFloat(*stereo, OVX_PARAM_LEVELS_LEARNED1), OVX_SILENT_DB);
    EXPECT_EQ(readFloat(*stereo, OVX_PARAM_LEVELS_LEARNED2), OVX_SILENT_DB);

    // Run on one channel: meter 2 and learned peak 2 follow channel 1, which carries the signal of both.
    this->block(*stereo, {{0.2, -0.6}});
    EXPECT_EQ(readFloat(*stereo, OVX_PARAM_LEVELS_METER2), readFloat(*stereo, OVX_PARAM_LEVELS_METER1));
    EXPECT_EQ(readFloat(*stereo, OVX_PARAM_LEVELS_LEARNED2), dbOf(T(0.6)));
    EXPECT_EQ(ovxLearnedLevelDb(readFloat(*stereo, OVX_PARAM_LEVELS_LEARNED2), 0.0f), -dbOf(T(0.6)));
}

TYPED_TEST(LevelsTest, ParametersAnswerWhatTheyHandle)
{
    auto levels = this->template prepared<utl_levels>("utl_levels");
    auto stereo = this->template prepared<utl_stereo_levels>("utl_stereo_levels");
    float f = -7.0f;
    for (Sn_miscCoreAccess* m : {static_cast<Sn_miscCoreAccess*>(levels.get()), static_cast<Sn_miscCoreAccess*>(stereo.get())})
    {
        EXPECT_TRUE(m->setFloat(OVX_PARAM_LEVELS_LEVEL1, 0.0f));
        EXPECT_TRUE(m->setFloat(OVX_PARAM_LEVELS_RESET, 0.0f));
        for (int id : {OVX_PARAM_LEVELS_LEVEL1, OVX_PARAM_LEVELS_METER1, OVX_PARAM_LEVELS_METER2, OVX_PARAM_LEVELS_LEARNED1})
            EXPECT_TRUE(m->getFloat(id, &f)) << id;
        // Read-outs are not settable; the reset is not readable; other ids are not answered.
        for (int id : {OVX_PARAM_LEVELS_METER1, OVX_PARAM_LEVELS_METER2, OVX_PARAM_LEVELS_LEARNED1, 0, 1, 202, 999})
            EXPECT_FALSE(m->setFloat(id, 1.0f)) << id;
        for (int id : {OVX_PARAM_LEVELS_RESET, 0, 1, 202, 999})
        {
            f = -7.0f;
            EXPECT_FALSE(m->getFloat(id, &f)) << id;
            EXPECT_EQ(f, -7.0f) << id;
        }
    }
    // Level 2 and learned peak 2 are the stereo tool's only.
    EXPECT_FALSE(levels->setFloat(OVX_PARAM_LEVELS_LEVEL2, 1.0f));
    EXPECT_FALSE(levels->getFloat(OVX_PARAM_LEVELS_LEVEL2, &f));
    EXPECT_FALSE(levels->getFloat(OVX_PARAM_LEVELS_LEARNED2, &f));
    EXPECT_TRUE(stereo->setFloat(OVX_PARAM_LEVELS_LEVEL2, 1.0f));
    EXPECT_TRUE(stereo->getFloat(OVX_PARAM_LEVELS_LEVEL2, &f));
    EXPECT_TRUE(stereo->getFloat(OVX_PARAM_LEVELS_LEARNED2, &f));
}

TYPED_TEST(LevelsTest, PresetBlocksByteForByte)
{
    auto levels = this->rig.template create<utl_levels>("utl_levels");
    auto stereo = this->rig.template create<utl_stereo_levels>("utl_stereo_levels");
    EXPECT_EQ(presetBlockOf(*levels), Bytes(68, 0));
    EXPECT_EQ(presetBlockOf(*stereo), Bytes(72, 0));
    EXPECT_EQ(levels->moduleCategory(), OVX_CATEGORY_TOOLS);
    EXPECT_EQ(stereo->maxChannels(), 2);

    const struct
    {
        Sn_miscCoreAccess* module;
        std::size_t size;
        int levelCount;
    } modules[] = {{levels.get(), 68, 1}, {stereo.get(), 72, 2}};
    for (const auto& m : modules)
    {
        Bytes stored(m.size);
        for (std::size_t i = 0; i < stored.size(); ++i)
            stored[i] = static_cast<unsigned char>(0x30 + 7 * i);
        putValue<float>(stored, 0, -9.5f);
        if (m.levelCount == 2)
            putValue<float>(stored, 4, 3.25f);
        ASSERT_TRUE(m.module->setPresetBlock(stored.data(), static_cast<int>(stored.size())));
        EXPECT_EQ(presetBlockOf(*m.module), stored);
        // Without data: the levels return to 0 dB, the reserved bytes stay.
        ASSERT_TRUE(m.module->setPresetBlock(nullptr, 0));
        Bytes reset = stored;
        for (int k = 0; k < m.levelCount; ++k)
            putValue<float>(reset, 4 * static_cast<std::size_t>(k), 0.0f);
        EXPECT_EQ(presetBlockOf(*m.module), reset);
        // Longer: only the block is taken; the core refuses it, a shorter block writes its length.
        EXPECT_TRUE(m.module->isPresetSizeAcceptable(static_cast<int>(m.size)));
        EXPECT_FALSE(m.module->isPresetSizeAcceptable(static_cast<int>(m.size) + 1));
        Bytes longer(m.size + 16, 0x22);
        ASSERT_TRUE(m.module->setPresetBlock(longer.data(), static_cast<int>(longer.size())));
        EXPECT_EQ(presetBlockOf(*m.module), Bytes(m.size, 0x22));
        // The stored level reaches the gain at the next prepare.
        m.module->setPresetBlock(stored.data(), static_cast<int>(stored.size()));
        m.module->prepare();
        float f = 0;
        ASSERT_TRUE(m.module->getFloat(OVX_PARAM_LEVELS_LEVEL1, &f));
        EXPECT_EQ(f, -9.5f);
    }
    EXPECT_EQ(levels->gain(0), typename TestFixture::T(expf(-9.5f / 8.656f)));
    EXPECT_EQ(stereo->gain(1), typename TestFixture::T(expf(3.25f / 8.656f)));
}

TYPED_TEST(LevelsTest, SettingsSurviveProgramsAndBanks)
{
    Bytes mono(68);
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = static_cast<unsigned char>(5 * i + 3);
    putValue<float>(mono, 0, -4.0f);
    expectBlockSurvivesChunkAndBank(this->rig, "utl_levels", mono);
    Bytes stereo(72);
    for (std::size_t i = 0; i < stereo.size(); ++i)
        stereo[i] = static_cast<unsigned char>(11 * i + 1);
    putValue<float>(stereo, 0, 2.0f);
    putValue<float>(stereo, 4, -3.0f);
    expectBlockSurvivesChunkAndBank(this->rig, "utl_stereo_levels", stereo);
}

// In the engine's chain: the meters see the module's level but not the core's own output level,
// and the audio leaves scaled by both.
TYPED_TEST(LevelsTest, CoreOutputLevelChangesNoMeter)
{
    auto& engine = this->rig.engine;
    Sn_miscCoreAccess* levels = this->rig.insert("utl_levels");
    ASSERT_TRUE(levels->setFloat(OVX_PARAM_LEVELS_LEVEL1, -6.0f));
    const std::vector<double> tone = ovxTestSignals::sine(1000.0, 0.5, 44100.0, 441);
    std::vector<float> l(441), r(441);
    auto play = [&](int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            for (std::size_t i = 0; i < 441; ++i)
                l[i] = r[i] = static_cast<float>(tone[i]);
            float* io[2] = {l.data(), r.data()};
            engine.processReplacing(io, io, 441);
        }
    };
    play(50);  // past the fades
    const float meter = readFloat(*levels, OVX_PARAM_LEVELS_METER1);
    const float peak = *std::max_element(l.begin(), l.end());
    ASSERT_TRUE(levels->setFloat(275, -10.0f));
    play(5);
    EXPECT_EQ(readFloat(*levels, OVX_PARAM_LEVELS_METER1), meter);
    EXPECT_NEAR(dbOf(*std::max_element(l.begin(), l.end())) - dbOf(peak), -10.0, 0.05);
    // The mix-down engine's four-times oversampling lowers 1 kHz by 0.014 dB on the way in.
    EXPECT_NEAR(meter, dbOf(0.5) - 6.0f, 0.02);
}

// sox's own reading of the same file: a 32-bit float WAV that sox makes (channel 1 a 220 Hz sine,
// channel 2 a 330 Hz square, both shifted down so the negative peak is the larger), read back raw
// through sox and played through the stereo tool at 0 dB and the mono tool at -6 dB in one block.
// Each learned peak is sox's larger of |maximum| and |minimum| amplitude, each meter the
// same times the level.
TYPED_TEST(LevelsTest, PeaksAgreeWithSoxStat)
{
    using T = typename TestFixture::T;
    OVX_NEED(ovxHaveProgram("sox"), "sox", "sox is not installed");
    char folder[] = "/tmp/ovx-levels-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string wav = std::string(folder) + "/meter.wav";
    ASSERT_EQ(ovxRunCommand("sox -n -r 44100 -c 2 -e floating-point -b 32 '" + wav +
                            "' synth 0.5 sine 220 square 330 vol 0.55 dcshift -0.3 2>/dev/null"),
              0);
    std::string raw;
    ASSERT_EQ(ovxRunCommand("sox '" + wav + "' -t f32 - 2>/dev/null", &raw), 0);
    ASSERT_EQ(raw.size() % 8, 0u);
    const std::size_t frames = raw.size() / 8;
    std::vector<std::vector<double>> in(2, std::vector<double>(frames));
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < 2; ++c)
        {
            float v;
            std::memcpy(&v, raw.data() + 8 * i + 4 * c, 4);
            in[c][i] = v;
        }
    // sox's peaks of each channel.
    double soxPeak[2];
    for (int c = 0; c < 2; ++c)
    {
        std::string stat;
        ASSERT_EQ(ovxRunCommand("sox '" + wav + "' -n remix " + std::to_string(c + 1) + " stat 2>&1", &stat), 0);
        const auto field = [&](const std::string& name) {
            const std::size_t at = stat.find(name);
            EXPECT_NE(at, std::string::npos) << name << " in\n" << stat;
            return at == std::string::npos ? 0.0 : std::atof(stat.c_str() + stat.find(':', at) + 1);
        };
        soxPeak[c] = std::max(std::fabs(field("Maximum amplitude")), std::fabs(field("Minimum amplitude")));
        EXPECT_GT(std::fabs(field("Minimum amplitude")), std::fabs(field("Maximum amplitude")))
            << "the file's negative peak is the larger";
    }
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());

    auto stereo = this->template prepared<utl_stereo_levels>("utl_stereo_levels");
    auto mono = this->template prepared<utl_levels>("utl_levels");
    ASSERT_TRUE(mono->setFloat(OVX_PARAM_LEVELS_LEVEL1, -6.0f));
    runModule(*stereo, in, static_cast<int>(frames));
    runModule(*mono, {in[0]}, static_cast<int>(frames));
    // sox prints six decimals.
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_NEAR(double(stereo->learnedPeak(c)), soxPeak[c], 1e-6) << c;
        EXPECT_NEAR(double(stereo->meter(c)), soxPeak[c], 1e-6) << c;
    }
    EXPECT_NEAR(double(mono->learnedPeak(0)), soxPeak[0], 1e-6);
    EXPECT_NEAR(double(mono->meter(0)), soxPeak[0] * double(mono->gain(0)), 1e-6);
    EXPECT_NEAR(double(readFloat(*mono, OVX_PARAM_LEVELS_LEARNED1)), 8.656 * std::log(soxPeak[0]), 1e-4);
    EXPECT_EQ(mono->gain(0), T(expf(-6.0f / 8.656f)));
}

// What the panel polls every 100 ms while a guitar plays (ovxTestSignals::pluckedString of 110 Hz
// at 0.8 with seed 5 for 1 s, then silence then a burst, ovxTestSignals::silenceThenBurst(0.6,
// 22050, 44100, seed 11), on channel 1; channel 2 the log sweep 50 Hz to 10 kHz at 0.4 over the
// same 2 s), through the stereo tool at -3 dB and +2 dB in the engine's chain at 44.1 kHz, in host
// blocks of 441, the engine's ramps finished: both meters and both learned peaks every 10 ms; the
// learned peaks are reset after each reading.
TYPED_TEST(LevelsTest, GoldenMeters)
{
    using T = typename TestFixture::T;
    auto& engine = this->rig.engine;
    Sn_miscCoreAccess* stereo = this->rig.insert("utl_stereo_levels");
    ASSERT_TRUE(stereo->setFloat(OVX_PARAM_LEVELS_LEVEL1, -3.0f));
    ASSERT_TRUE(stereo->setFloat(OVX_PARAM_LEVELS_LEVEL2, 2.0f));
    std::vector<double> left = ovxTestSignals::pluckedString(110.0, 0.8, 44100.0, 44100, 5u);
    const std::vector<double> burst = ovxTestSignals::silenceThenBurst(0.6, 22050, 44100, 11u);
    left.insert(left.end(), burst.begin(), burst.end());
    const std::vector<double> right = ovxTestSignals::sweep(50.0, 10000.0, 0.4, 44100.0, left.size());
    std::vector<float> readings;
    std::vector<float> l(441), r(441);
    for (std::size_t at = 0; at + 441 <= left.size(); at += 441)
    {
        for (std::size_t i = 0; i < 441; ++i)
        {
            l[i] = static_cast<float>(left[at + i]);
            r[i] = static_cast<float>(right[at + i]);
        }
        float* io[2] = {l.data(), r.data()};
        engine.processReplacing(io, io, 441);
        for (int id : {OVX_PARAM_LEVELS_METER1, OVX_PARAM_LEVELS_METER2, OVX_PARAM_LEVELS_LEARNED1,
                       OVX_PARAM_LEVELS_LEARNED2})
            readings.push_back(std::max(readFloat(*stereo, id), -200.0f));
        ASSERT_TRUE(stereo->setFloat(OVX_PARAM_LEVELS_RESET, 0.0f));
    }
    EXPECT_TRUE(ovxMatchesGolden(std::string("tools/utl_stereo_levels_meters_") + (sizeof(T) == 4 ? "float" : "double"),
                                 readings, 1e-3));
}
