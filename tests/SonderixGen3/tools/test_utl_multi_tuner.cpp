// The six-string tuner: its preset block and parameters, the decimation per rate, strings read one
// at a time and strummed together, the silence switch, damaged blocks.
#include "ovxGolden.h"
#include "toolsTestSupport.h"
#include "utl_multi_tuner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
template <typename B>
class MultiTunerTest : public ::testing::Test
{
protected:
    using T = typename B::Sample;
    using Tuner = utl_multi_tuner<T, B::QualityMode>;

    ToolRig<B> rig{44100.0f};
    StubPanel panel;

    std::unique_ptr<Tuner> tunerWithPanel()
    {
        auto tuner = this->rig.template create<utl_multi_tuner>("utl_multi_tuner");
        tuner->setPanel(&panel);
        tuner->prepare();
        return tuner;
    }
    std::vector<T> run(Tuner& tuner, const std::vector<double>& in, int block = 256)
    {
        return runModule(tuner, {in}, block)[0];
    }
    double rate() { return rig.moduleRate(); }
};
TYPED_TEST_SUITE(MultiTunerTest, BothBuilds);


// How closely a string's reading follows its deviation once analysed (see the pluck test).
template <typename B>
constexpr double kCentsTolerance = B::QualityMode == 1 ? 3.0 : 1.0;

std::vector<double> strum(const double (&frequencies)[OVX_STRING_COUNT], double rate, std::size_t frames)
{
    // Low string first, 15 ms apart, each at 0.3.
    std::vector<double> in(frames, 0.0);
    for (int s = 0; s < OVX_STRING_COUNT; ++s)
    {
        const std::vector<double> one = ovxTestSignals::pluckedString(
            frequencies[s], 0.3, rate, frames, 11u + static_cast<std::uint32_t>(s), 0.18, 2.5,
            static_cast<std::size_t>(s * 0.015 * rate));
        for (std::size_t i = 0; i < frames; ++i)
            in[i] += one[i];
    }
    return in;
}
}  // namespace

// Each string of a guitar in standard tuning plucked alone, in tune and 5 and 20 cents off either
// way, clean and with white noise 30 dB below the string's RMS, read on its own string.
//
// Resolution: the first analysis comes when 8192 decimated samples are in (1.49 s at 44.1 kHz, 1.63 s
// in the mix-down engine at 176.4 kHz); then every 2048 input samples. The spectrum's bins lie 0.67 Hz
// apart (0.62 Hz in the mix-down engine), and the reading is the magnitude-weighted centroid of the
// bins within 2 % of the string's note (the note truncated to whole hertz). A string's peak lies
// whole inside that window, and the centroid of a windowed partial finds its frequency to a small
// fraction of a bin: every reading from 2 s on lies within 1 cent in the real-time engine (worst
// measured 0.7). In the mix-down engine the window's upper edge, at whole bins of the other rate,
// cuts into the low E string's peak when it is 20 cents sharp, which then reads 17.5 cents; all
// other readings lie within 1 cent, and the test allows 3.
TYPED_TEST(MultiTunerTest, PluckedStringsReadOnTheirStrings)
{
    auto tuner = this->tunerWithPanel();
    const double fs = this->rate();
    const std::size_t step = static_cast<std::size_t>(0.4 * fs);
    for (const PluckCase& c : everyPluckCase())
    {
        SCOPED_TRACE(c.label());
        playInSteps(*tuner, c.signal(fs, 6 * step), step, 5 * step, fs, [&](double seconds) {
            EXPECT_NEAR(static_cast<double>(tuner->cents(c.string)), c.offset, kCentsTolerance<TypeParam>)
                << "at " << seconds << " s";
            EXPECT_GT(static_cast<double>(tuner->ratio(c.string)), 100.0) << "a clear string stands far above its sides";
        });
    }
}

// All six strings strummed together (low to high, 15 ms apart), all in tune or all off by the same
// amount: every string reads its own deviation and stands clear of its sides.
//
// Then each string off by its own amount. Partials of the lower strings fall into the windows of
// the two highest: the low E's third harmonic lies 2 cents above the B string's note, its fourth
// on the high E's note, the A's third 2 cents above that. When those strings are off by other
// amounts, their partials pull the B and high E readings towards their own deviation: those two
// read within 6 cents (the worst measured is 4.9: the B string 20 cents sharp beside a low E 20
// cents flat), the four lower strings within 1 cent as alone. The string ratios then depend on
// which partials of the others happen to lie at the two sides (the D string's side at 3/2 its note
// takes the A's octave, for one) and are not checked.
TYPED_TEST(MultiTunerTest, SixStringsStrummedTogether)
{
    auto tuner = this->tunerWithPanel();
    const double fs = this->rate();
    auto play = [&](const std::vector<double>& offsets) {
        double f[OVX_STRING_COUNT];
        for (int s = 0; s < OVX_STRING_COUNT; ++s)
            f[s] = kStandardTuning[s].frequency * std::pow(2.0, offsets[static_cast<std::size_t>(s)] / 1200.0);
        tuner->unprepare();
        tuner->prepare();
        this->run(*tuner, strum(f, fs, static_cast<std::size_t>(2.4 * fs)));
    };
    for (double d : {0.0, 5.0, -5.0, 20.0, -20.0})
    {
        play(std::vector<double>(OVX_STRING_COUNT, d));
        for (int s = 0; s < OVX_STRING_COUNT; ++s)
        {
            SCOPED_TRACE(testing::Message() << "all strings off by " << d << ": " << kStandardTuning[s].name);
            EXPECT_NEAR(static_cast<double>(tuner->cents(s)), d, kCentsTolerance<TypeParam>);
            EXPECT_GT(static_cast<double>(tuner->ratio(s)), 10.0);
        }
    }
    const std::vector<double> mixed[] = {{-20.0, 12.0, -3.0, 7.0, 20.0, -9.0}, {15.0, -15.0, 8.0, -6.0, -4.0, 18.0}};
    for (const std::vector<double>& offsets : mixed)
    {
        play(offsets);
        for (int s = 0; s < OVX_STRING_COUNT; ++s)
        {
            const double wanted = offsets[static_cast<std::size_t>(s)];
            SCOPED_TRACE(testing::Message() << "each string off by its own amount: " << kStandardTuning[s].name << " by " << wanted);
            EXPECT_NEAR(static_cast<double>(tuner->cents(s)), wanted, s < 4 ? kCentsTolerance<TypeParam> : 6.0);
        }
    }
}

// One sample in N enters the history, N = floor(rate / 5000) in single precision; an analysis runs
// every 8192 / N / 4 decimated samples once 8192 are in.
TEST(MultiTunerDecimation, PerRate)
{
    struct Row
    {
        float host;
        bool mixdown;
        int decimation;
        int hop;
    };
    const Row rows[] = {
        {44100.0f, false, 8, 256}, {48000.0f, false, 9, 227},  {96000.0f, false, 19, 107}, {192000.0f, false, 38, 53},
        {8000.0f, false, 1, 2048}, {44100.0f, true, 35, 58},   {48000.0f, true, 38, 53},   {192000.0f, true, 153, 13},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(testing::Message() << r.host << (r.mixdown ? " Hz, mix-down" : " Hz, real-time"));
        auto check = [&](auto& rig, auto tuner) {
            ASSERT_NE(tuner, nullptr);
            StubPanel panel;
            tuner->setPanel(&panel);
            tuner->prepare();
            EXPECT_EQ(tuner->decimation(), r.decimation);
            EXPECT_EQ(tuner->hop(), r.hop);
            // The first analysis comes with the 8192nd decimated sample, the next a hop later.
            const std::size_t first = 8192u * static_cast<std::size_t>(r.decimation);
            const std::size_t hop = static_cast<std::size_t>(r.hop * r.decimation);
            runModule(*tuner, {std::vector<double>(first - 1, 0.0)}, 4096);
            EXPECT_EQ(tuner->analyses(), 0);
            runModule(*tuner, {std::vector<double>(1, 0.0)});
            EXPECT_EQ(tuner->analyses(), 1);
            runModule(*tuner, {std::vector<double>(hop, 0.0)}, 4096);
            EXPECT_EQ(tuner->analyses(), 2);
            (void)rig;
        };
        if (r.mixdown)
        {
            ToolRig<MixdownBuild> rig(r.host);
            check(rig, rig.template create<utl_multi_tuner>("utl_multi_tuner"));
        }
        else
        {
            ToolRig<RealtimeBuild> rig(r.host);
            check(rig, rig.template create<utl_multi_tuner>("utl_multi_tuner"));
        }
    }
}

TYPED_TEST(MultiTunerTest, PresetBlockByteForByte)
{
    auto tuner = this->rig.template create<utl_multi_tuner>("utl_multi_tuner");
    const Bytes block = presetBlockOf(*tuner);
    ASSERT_EQ(block.size(), 68u);
    EXPECT_EQ(valueAt<double>(block, 0), 440.0);
    EXPECT_EQ(valueAt<std::int32_t>(block, 8), 0);
    const std::int32_t notes[] = {19, 24, 29, 34, 38, 43};
    for (int s = 0; s < OVX_STRING_COUNT; ++s)
        EXPECT_EQ(valueAt<std::int32_t>(block, 12 + 4 * static_cast<std::size_t>(s)), notes[s]);
    for (std::size_t i = 36; i < 68; ++i)
        EXPECT_EQ(block[i], 0) << i;

    Bytes stored(72);
    for (std::size_t i = 0; i < stored.size(); ++i)
        stored[i] = static_cast<unsigned char>(0x20 + i);
    EXPECT_TRUE(tuner->isPresetSizeAcceptable(72));
    EXPECT_FALSE(tuner->isPresetSizeAcceptable(73));
    ASSERT_TRUE(tuner->setPresetBlock(stored.data(), 72));
    EXPECT_EQ(presetBlockOf(*tuner), Bytes(stored.begin(), stored.begin() + 68)) << "only the block is taken";
    ASSERT_TRUE(tuner->setPresetBlock(nullptr, 0));
    Bytes reset(stored.begin(), stored.begin() + 68);
    std::copy(block.begin(), block.begin() + 36, reset.begin());
    EXPECT_EQ(presetBlockOf(*tuner), reset) << "defaults, the reserved bytes as they were";

    Bytes tuned = block;
    putValue<double>(tuned, 0, 442.0);
    putValue<std::int32_t>(tuned, 8, 2006);
    putValue<std::int32_t>(tuned, 12, 17);  // drop D
    expectBlockSurvivesChunkAndBank(this->rig, "utl_multi_tuner", tuned, 4);
}

// Ids the tuner handles answer 1 and write their own type; a string's note is held to the table and
// "-", its name given through the string query.
TYPED_TEST(MultiTunerTest, ParametersAndNames)
{
    auto tuner = this->tunerWithPanel();
    for (int s = 0; s < OVX_STRING_COUNT; ++s)
    {
        SCOPED_TRACE(kStandardTuning[s].name);
        wxString name;
        EXPECT_TRUE(tuner->getString(ovxStringNoteId(s), &name));
        EXPECT_EQ(name, kStandardTuning[s].name);
        int note = -1;
        float f = -1;
        EXPECT_TRUE(tuner->getInt(ovxStringNoteId(s), &note));
        EXPECT_TRUE(tuner->getFloat(ovxStringCentsId(s), &f));
        EXPECT_EQ(f, 0.0f);
        EXPECT_TRUE(tuner->getFloat(ovxStringRatioId(s), &f));
        EXPECT_EQ(f, 0.0f);
    }
    struct Row
    {
        int set;
        int held;
        const char* name;
    };
    const Row rows[] = {{17, 17, "D 2"}, {0, 0, "A 0"}, {95, 95, "G# 8"}, {96, 96, "-"}, {-1, 0, "A 0"},
                        {97, 96, "-"},   {1000, 96, "-"}, {std::numeric_limits<int>::min(), 0, "A 0"}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.set);
        EXPECT_TRUE(tuner->setInt(ovxStringNoteId(2), r.set));
        int note = -5;
        EXPECT_TRUE(tuner->getInt(ovxStringNoteId(2), &note));
        EXPECT_EQ(note, r.held);
        wxString name;
        EXPECT_TRUE(tuner->getString(ovxStringNoteId(2), &name));
        EXPECT_EQ(name, r.name);
    }
    bool b = true;
    EXPECT_TRUE(tuner->getBool(OVX_PARAM_TUNER_FEATURE2, &b));
    EXPECT_FALSE(b);
    EXPECT_FALSE(tuner->setBool(OVX_PARAM_TUNER_FEATURE2, true));
    EXPECT_TRUE(tuner->setFloat(OVX_PARAM_TUNER_REFERENCE, 432.0f));
    EXPECT_NEAR(tuner->note(48).frequency, 432.0, 1e-12);
    EXPECT_EQ(tuner->note(OVX_NO_NOTE).frequency, 0.0);
    EXPECT_STREQ(tuner->note(OVX_NO_NOTE).name, "-");
    for (int id : {0, 28, 175, 176, 210, 229, 252, 999})
    {
        float f = -7.0f;
        EXPECT_FALSE(tuner->getFloat(id, &f)) << id;
        EXPECT_EQ(f, -7.0f) << id;
        EXPECT_FALSE(tuner->setFloat(id, 1.0f)) << id;
    }
    // A stored index outside the table is held where it is used.
    Bytes block = presetBlockOf(*tuner);
    putValue<std::int32_t>(block, 16, 5000);
    putValue<std::int32_t>(block, 20, -9);
    tuner->setPresetBlock(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(tuner->stringNote(1), 96);
    EXPECT_EQ(tuner->stringNote(2), 0);
    wxString name;
    EXPECT_TRUE(tuner->getString(ovxStringNoteId(1), &name));
    EXPECT_EQ(name, "-");
}

// The worked edge cases: a sine on a string's note reads near 0 cents and far above its sides,
// broadband noise about 0.5 (its magnitudes scatter from bin to bin, so the median of many
// analyses, for the strings whose sides lie inside the 80 to 600 Hz the filters pass); a string on
// "-" or on a note beyond the decimated spectrum reads nothing; two strings on one note read alike.
TYPED_TEST(MultiTunerTest, EdgeCases)
{
    auto tuner = this->tunerWithPanel();
    const double fs = this->rate();
    const std::size_t frames = static_cast<std::size_t>(2.0 * fs);
    ASSERT_TRUE(tuner->setInt(ovxStringNoteId(3), OVX_NO_NOTE));
    ASSERT_TRUE(tuner->setInt(ovxStringNoteId(4), 24));  // A 2, as string 2
    ASSERT_TRUE(tuner->setInt(ovxStringNoteId(5), 95));  // G# 7: far above 2.7 kHz
    this->run(*tuner, ovxTestSignals::sine(110.0, 0.5, fs, frames));
    ASSERT_GE(tuner->analyses(), 1);
    EXPECT_NEAR(static_cast<double>(tuner->cents(1)), 0.0, 0.5);
    EXPECT_GT(static_cast<double>(tuner->ratio(1)), 100.0);
    EXPECT_EQ(tuner->cents(4), tuner->cents(1));
    EXPECT_EQ(tuner->ratio(4), tuner->ratio(1));
    EXPECT_EQ(tuner->cents(3), 0);
    EXPECT_EQ(tuner->ratio(3), 0);
    EXPECT_EQ(tuner->cents(5), 0);
    EXPECT_EQ(tuner->ratio(5), 0);

    tuner->setPresetBlock(nullptr, 0);
    tuner->unprepare();
    tuner->prepare();
    // Each round replaces the whole history with fresh noise, so the rounds are independent.
    const std::size_t history = 8192u * static_cast<std::size_t>(tuner->decimation());
    std::vector<double> noise(history, 0.0);
    ovxTestSignals::Noise source(99u);
    std::vector<double> ratios[OVX_STRING_COUNT];
    const int rounds = 21;
    for (int k = 0; k < rounds; ++k)
    {
        for (double& v : noise)
            v = 0.5 * source.next();
        this->run(*tuner, noise, 4096);
        for (int s = 0; s < OVX_STRING_COUNT; ++s)
        {
            EXPECT_LT(static_cast<double>(tuner->ratio(s)), 5.0) << kStandardTuning[s].name << ": noise is no clear string";
            ratios[s].push_back(static_cast<double>(tuner->ratio(s)));
        }
    }
    for (int s = 2; s < 5; ++s)
    {
        std::nth_element(ratios[s].begin(), ratios[s].begin() + rounds / 2, ratios[s].end());
        EXPECT_NEAR(ratios[s][rounds / 2], 0.5, 0.2) << kStandardTuning[s].name << ": the median";
    }
}

// Silence as the engine gives it (its anti-denormal noise, at most 5e-18 and repeating with every
// host block) sounds no string: once the history holds nothing else, no string stands out and none
// is off, so every ratio and every cents value is 0 and the panel shows no read-out and dark bars.
// The A string rings 10 cents sharp for 2 s and the input falls to zero; the history spans 1.49 s
// (1.63 s in the mix-down engine), so from 4 s on it holds silence alone. The noise's block period
// showed the A string in tune at a ratio of 17.8, and the low E 44.8 cents flat.
TYPED_TEST(MultiTunerTest, SilenceAfterAStringShowsNoString)
{
    auto* tuner = appendWithPanel<typename TestFixture::Tuner>(this->rig, "utl_multi_tuner", this->panel);
    ASSERT_NE(tuner, nullptr);
    const double host = 44100.0;
    const std::vector<double> in = stringThenSilence(110.0 * std::pow(2.0, 10.0 / 1200), host, 2.0, 8.0, 2u);
    playThroughEngine(this->rig.engine, in, 256, 4410, static_cast<std::size_t>(1.9 * host), host, [&](double seconds) {
        if (seconds < 2.0)
        {
            EXPECT_NEAR(static_cast<double>(tuner->cents(1)), 10.0, kCentsTolerance<TypeParam>) << "at " << seconds;
            return;
        }
        if (seconds < 4.0)
            return;
        for (int s = 0; s < OVX_STRING_COUNT; ++s)
        {
            EXPECT_EQ(tuner->ratio(s), 0) << "string " << s + 1 << " at " << seconds << " s";
            EXPECT_EQ(tuner->cents(s), 0) << "string " << s + 1 << " at " << seconds << " s";
        }
    });
}

// The analysis runs while the tuner has a panel and rests without one; the silence switch mutes
// whenever it is on; otherwise the signal passes bit for bit.
TYPED_TEST(MultiTunerTest, SilenceSwitchAndPanel)
{
    using T = typename TestFixture::T;
    auto tuner = this->rig.template create<utl_multi_tuner>("utl_multi_tuner");
    tuner->prepare();
    const double fs = this->rate();
    const std::vector<double> tone = ovxTestSignals::sine(110.0, 0.5, fs, static_cast<std::size_t>(2.0 * fs));
    const std::vector<T> expected(tone.begin(), tone.end());
    EXPECT_EQ(this->run(*tuner, tone), expected);
    EXPECT_EQ(tuner->analyses(), 0) << "no panel: nothing is analysed";
    tuner->setPanel(&this->panel);
    EXPECT_EQ(this->run(*tuner, tone), expected);
    EXPECT_GT(tuner->analyses(), 0);
    for (bool withPanel : {true, false})
    {
        SCOPED_TRACE(withPanel ? "with a panel" : "without a panel");
        tuner->setPanel(withPanel ? &this->panel : nullptr);
        ASSERT_TRUE(tuner->setBool(OVX_PARAM_TUNER_SILENCE, true));
        for (const auto& channel : runModule(*tuner, {tone, tone}))
            for (T v : channel)
                ASSERT_EQ(v, T(0));
        ASSERT_TRUE(tuner->setBool(OVX_PARAM_TUNER_SILENCE, false));
        EXPECT_EQ(this->run(*tuner, tone), expected);
    }
}

// Damaged blocks (reference, switch and note indexes holding what no control gives) and damaged
// input: every reading stays finite and the table sound.
TYPED_TEST(MultiTunerTest, DamagedBlocksAndInput)
{
    const double fs = this->rate();
    std::vector<double> tone = ovxTestSignals::sine(110.0, 0.5, fs, static_cast<std::size_t>(2.0 * fs));
    for (std::size_t i = 5000; i < 5100; ++i)
        tone[i] = i % 2 ? std::numeric_limits<double>::quiet_NaN() : 1e30;
    const double references[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                 -1e300, 1e-310, 0.0, 100000.0};
    const std::int32_t notes[] = {std::numeric_limits<std::int32_t>::min(), -1, 96, 97, 2006,
                                  std::numeric_limits<std::int32_t>::max()};
    for (double reference : references)
        for (std::int32_t note : notes)
        {
            SCOPED_TRACE(testing::Message() << "reference " << reference << ", notes " << note);
            auto tuner = this->rig.template create<utl_multi_tuner>("utl_multi_tuner");
            Bytes block = presetBlockOf(*tuner);
            putValue<double>(block, 0, reference);
            putValue<std::int32_t>(block, 8, note);
            for (std::size_t s = 0; s < 6; ++s)
                putValue<std::int32_t>(block, 12 + 4 * s, s % 2 ? note : 24);
            tuner->setPresetBlock(block.data(), static_cast<int>(block.size()));
            tuner->setPanel(&this->panel);
            tuner->prepare();
            this->run(*tuner, tone);
            ASSERT_GE(tuner->analyses(), 1);
            for (int s = 0; s < OVX_STRING_COUNT; ++s)
            {
                float f = 0;
                ASSERT_TRUE(tuner->getFloat(ovxStringCentsId(s), &f));
                ASSERT_TRUE(std::isfinite(f)) << s;
                ASSERT_TRUE(tuner->getFloat(ovxStringRatioId(s), &f));
                ASSERT_TRUE(std::isfinite(f)) << s;
                wxString name;
                ASSERT_TRUE(tuner->getString(ovxStringNoteId(s), &name));
                ASSERT_FALSE(name.empty());
            }
        }
}

// What the panel shows while the six strings of a guitar, each off by its own amount (-20, 12, -3,
// 7, 20 and -9 cents), are strummed once at 0.3 each (strum above, seeds 11 to 16) and ring for
// 3 s, played at 44.1 kHz into the engine's chain with the tuner and its panel: the six cents and
// ratios every 100 ms.
TYPED_TEST(MultiTunerTest, GoldenReadings)
{
    using T = typename TestFixture::T;
    auto& engine = this->rig.engine;
    engine.insertModuleLast(engine.getStockIndex("utl_multi_tuner"));
    auto* tuner = dynamic_cast<typename TestFixture::Tuner*>(engine.modules().back());
    ASSERT_NE(tuner, nullptr);
    tuner->setPanel(&this->panel);
    const double offsets[] = {-20.0, 12.0, -3.0, 7.0, 20.0, -9.0};
    double f[OVX_STRING_COUNT];
    for (int s = 0; s < OVX_STRING_COUNT; ++s)
        f[s] = kStandardTuning[s].frequency * std::pow(2.0, offsets[s] / 1200.0);
    const std::vector<double> in = strum(f, 44100.0, 3 * 44100);
    std::vector<float> readings;
    std::vector<float> l(4410), r(4410);
    for (std::size_t at = 0; at + 4410 <= in.size(); at += 4410)
    {
        for (std::size_t i = 0; i < 4410; ++i)
            l[i] = r[i] = static_cast<float>(in[at + i]);
        float* io[2] = {l.data(), r.data()};
        engine.processReplacing(io, io, 4410);
        for (int s = 0; s < OVX_STRING_COUNT; ++s)
        {
            readings.push_back(static_cast<float>(tuner->cents(s)));
            readings.push_back(static_cast<float>(tuner->ratio(s)));
        }
    }
    EXPECT_TRUE(ovxMatchesGolden(std::string("tools/utl_multi_tuner_readings_") + (sizeof(T) == 4 ? "float" : "double"),
                                 readings, 1e-3));
}
