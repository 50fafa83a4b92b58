// Auto swell pedal: the block byte for byte, the factors of the worked example, the trigger
// delay's lines (held to the knob, resized without allocating), the swell and the filtered copy
// after an attack and none for a steady tone, the sensitivity's thresholds, the modulation page,
// golden outputs and damaged blocks.

#include "fx_auto_swell.h"
#include "ovxAllocGuard.h"
#include "ovxTweakPages.h"
#include "stompbox_test_support.h"

#include <algorithm>
#include <cmath>

using namespace stompbox_test;

namespace
{
template <typename T>
class FxAutoSwell : public ::testing::Test
{
protected:
    using Pedal = fx_auto_swell<T, ovxQualityMode<T>>;

    std::unique_ptr<Pedal> prepared(Rig<T>& rig)
    {
        auto module = rig.template create<Pedal>("fx_auto_swell");
        module->prepare();
        return module;
    }
    // Detector and audio in step (trigger delay 0), at the given sensitivity and attack, prepared.
    std::unique_ptr<Pedal> inStep(Rig<T>& rig, float sensitivity = 6.0f, float attack = 3.5f)
    {
        auto module = rig.template create<Pedal>("fx_auto_swell");
        module->setFloat(Pedal::kSensitivity, sensitivity);
        module->setFloat(Pedal::kAttack, attack);
        module->setFloat(Pedal::kTriggerDelay, 0.0f);
        module->prepare();
        return module;
    }
    static double rate(double host) { return ovxQualityMode<T> == 1 ? 4 * host : host; }
};
TYPED_TEST_SUITE(FxAutoSwell, ovxSampleTypes);

// A plucked note after a silence, at the host rate of the build.
std::vector<double> noteAfterSilence(double fs, std::size_t silence, std::size_t note, double amplitude = 0.5)
{
    std::vector<double> s(silence, 0.0);
    const std::vector<double> pluck = ovxTestSignals::pluck(196.0, amplitude, fs, note);
    s.insert(s.end(), pluck.begin(), pluck.end());
    return s;
}
}  // namespace

TYPED_TEST(FxAutoSwell, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Pedal>("fx_auto_swell");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->presetDataSize(), 112);
    EXPECT_EQ(module->maxChannels(), 1);
    ovxBytes expected(112, 0);
    ovxPutFloat(expected, 0, 6.0f);
    ovxPutFloat(expected, 4, 3.5f);
    ovxPutFloat(expected, 8, -7.0f);
    ovxPutFloat(expected, 12, 650.0f);
    ovxPutFloat(expected, 20, 0.35f);
    ovxPutInt(expected, 28, 1);
    EXPECT_EQ(ovxPresetBlockOf(*module), expected);
    // Without data the eight fields come back; bytes 32 to 111 keep theirs.
    const ovxBytes pattern(112, 0x7e);
    module->setPresetBlock(pattern.data(), 112);
    module->setPresetBlock(nullptr, 0);
    ovxBytes reset = pattern;
    std::copy(expected.begin(), expected.begin() + 32, reset.begin());
    EXPECT_EQ(ovxPresetBlockOf(*module), reset);
}

// The defaults at 44.1 kHz: rise 1.0001^4.5, drop 0.9, the filtered copy rising by 1.01 and falling
// by 0.99995^4.5 per sample, threshold -30 dB (0.0312479), guard decay 0.9999, each a quarter of
// that power in the mix-down engine's four samples a host sample; -7 ms delays the audio by 308
// samples and the detector not at all.
TYPED_TEST(FxAutoSwell, FactorsAndLinesOfTheWorkedExample)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const double ratio = 44100.0 / TestFixture::rate(44100.0);
    const double rel = ovxQualityMode<TypeParam> == 1 ? 1e-12 : 1e-6;
    auto near = [rel](double a, double b) { return std::fabs(a - b) <= rel * std::fabs(b); };
    EXPECT_TRUE(near(double(module->riseFactor()), std::pow(double(1.0001f), 4.5 * ratio)));
    EXPECT_TRUE(near(double(module->dropFactor()), std::pow(double(0.9f), ratio)));
    EXPECT_TRUE(near(double(module->mixRiseFactor()), std::pow(double(1.01f), ratio)));
    EXPECT_TRUE(near(double(module->mixFallFactor()), std::pow(double(0.99995f), 4.5 * ratio)));
    EXPECT_TRUE(near(double(module->guardDecay()), std::pow(double(0.9999f), ratio)));
    EXPECT_NEAR(double(module->threshold()), 0.0312479, 1e-6);
    EXPECT_EQ(module->audioLine(0).length, static_cast<int>(7.0f * float(TestFixture::rate(44100.0)) / 1000.0f));
    EXPECT_EQ(module->detectorLine(1).length, 0);
    EXPECT_EQ(double(module->swellGain(0)), 1.0);
    EXPECT_NEAR(double(module->filterMix(0)), 0.0001, 1e-9);
}

// The trigger delay: positive values delay the detector, negative ones the audio, by at most the
// knob's 20 ms whatever a host or block sends; changing it allocates nothing.
TYPED_TEST(FxAutoSwell, TriggerDelayLinesAreHeldAndResizedInPlace)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const float fs = float(TestFixture::rate(44100.0));
    const int full = static_cast<int>(20.0f * fs / 1000.0f);
    const struct
    {
        float ms;
        int audio, detector;
    } rows[] = {{0.0f, 0, 0}, {20.0f, 0, full}, {-20.0f, full, 0}, {1e30f, 0, full}, {-1e30f, full, 0},
                {NAN, 0, static_cast<int>(0.5f * fs / 1000.0f)}, {-3.0f, static_cast<int>(3.0f * fs / 1000.0f), 0}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.ms);
        std::size_t allocations = 0;
        {
            ovxAllocGuard armed;
            EXPECT_TRUE(module->setFloat(Pedal::kTriggerDelay, row.ms));
            allocations = armed.allocations();
        }
        EXPECT_EQ(allocations, 0u);
        EXPECT_EQ(module->audioLine(0).length, row.audio);
        EXPECT_EQ(module->detectorLine(1).length, row.detector);
        for (TypeParam v : ovxRunModule(*module, noteAfterSilence(fs, 500, 500)))
            ASSERT_TRUE(std::isfinite(double(v)));
    }
}

// A steady tone never triggers: once its onset has swelled and the filtered copy has died away,
// the output is the input at full level (no audio delay, a flat colouring filter), the swell gain
// stays 1 and the filtered copy's share a ten-thousandth. A note after a silence does trigger:
// within some 1.5 ms the level falls to a thousandth, then swells back over a third of a second.
TYPED_TEST(FxAutoSwell, AnAttackSwellsASteadyToneDoesNot)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->inStep(rig);
    const double fs = TestFixture::rate(44100.0);
    const std::size_t settle = static_cast<std::size_t>(2.0 * fs), held = static_cast<std::size_t>(0.5 * fs);
    const std::vector<double> tone = ovxTestSignals::sine(440.0, 0.3, fs, settle + held);
    ovxRunModule(*module, std::vector<double>(tone.begin(), tone.begin() + static_cast<std::ptrdiff_t>(settle)));
    const std::vector<double> rest(tone.begin() + static_cast<std::ptrdiff_t>(settle), tone.end());
    const std::vector<TypeParam> steady = ovxRunModule(*module, rest, 64);
    double worst = 0;
    for (std::size_t i = 0; i < rest.size(); ++i)
        worst = std::max(worst, std::fabs(double(steady[i]) - rest[i]));
    EXPECT_LT(worst, 1e-5);
    EXPECT_EQ(double(module->swellGain(0)), 1.0);
    EXPECT_NEAR(double(module->filterMix(0)), 0.0001, 1e-7);

    auto fresh = this->inStep(rig);
    const std::size_t silence = static_cast<std::size_t>(0.1 * fs);
    const std::vector<double> in = noteAfterSilence(fs, silence, static_cast<std::size_t>(0.6 * fs));
    const std::vector<TypeParam> out = ovxRunModule(*fresh, in, 64);
    // The quietest stretch soon after the attack, and the level a third of a second later.
    auto peak = [&](double from, double to) {
        double p = 0;
        for (std::size_t i = silence + static_cast<std::size_t>(from * fs); i < silence + static_cast<std::size_t>(to * fs); ++i)
            p = std::max(p, std::fabs(double(out[i])));
        return p;
    };
    EXPECT_LT(peak(0.004, 0.006), 0.02);
    EXPECT_GT(peak(0.40, 0.45), 0.1);
}

// The envelopes of one attack, sample by sample, taking the same time in both engines (the
// mix-down engine runs four times the host's samples) and at every host rate. The swell gain falls
// by 0.9^(44100 / host) per host sample to its floor of 0.001 (66 samples at 44.1 kHz, 1.5 ms);
// from the last trigger of the attack on it rises back to 1 by 1.0001^((a + 1) x 44100 / host) at
// attack a (at 44.1 kHz 69070 samples, 1.566 s, at attack 0; 15349 at the default 3.5). The
// filtered copy's share rises by 1.01^(44100 / host) from 0.0001 past 1 (926 samples at 44.1 kHz),
// then falls from 1 to 0.0001 by 0.99995^((a + 1) x 44100 / host) (184172 samples, 4.18 s, at
// attack 0).
TYPED_TEST(FxAutoSwell, EnvelopesOfOneAttack)
{
    const struct
    {
        float host, attack;
    } rows[] = {{44100.0f, 0.0f}, {44100.0f, 3.5f}, {44100.0f, 10.0f}, {48000.0f, 0.0f},
                {96000.0f, 3.5f}, {192000.0f, 0.0f}, {192000.0f, 10.0f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.host << " Hz, attack " << row.attack);
        Rig<TypeParam> rig(row.host);
        auto module = this->inStep(rig, 6.0f, row.attack);
        const double host = row.host, fs = TestFixture::rate(host);
        // Engine samples per host sample; every count below is in host samples.
        const double scale = fs / host;
        const double perHost = (double(row.attack) + 1.0) * 44100.0 / host;
        const double drop = std::log(1000.0) / -(std::log(double(0.9f)) * 44100.0 / host);
        const double rise = std::log(1000.0) / (std::log(double(1.0001f)) * perHost);
        const double mixRise = std::log(1e4) / (std::log(double(1.01f)) * 44100.0 / host);
        const double mixFall = std::log(1e4) / -(std::log(double(0.99995f)) * perHost);

        const double floorGain = double(TypeParam(0.001f)), leastMix = double(TypeParam(0.0001f));
        // One plucked note after 100 samples of silence, ringing on until both envelopes are done.
        const std::size_t length = static_cast<std::size_t>(1.1 * scale * std::max(rise, mixFall) + 0.1 * fs);
        const std::vector<double> in = noteAfterSilence(fs, 100, length);
        long trigger = -1, floor = -1, lastFloor = -1, back = -1, mixPeak = -1, fallStart = -1, fallEnd = -1;
        int dipsAfterBack = 0;
        for (std::size_t i = 0; i < in.size() && fallEnd < 0; ++i)
        {
            ovxRunModule(*module, {in[i]}, 1);
            const double gain = double(module->swellGain(0)), mix = double(module->filterMix(0));
            const long n = static_cast<long>(i);
            if (trigger < 0 && gain < 1.0)
                trigger = n;
            if (trigger >= 0 && back < 0 && gain <= floorGain)
            {
                floor = floor < 0 ? n : floor;
                lastFloor = n;
            }
            if (back >= 0 && gain < 1.0)
                ++dipsAfterBack;
            if (floor >= 0 && back < 0 && gain >= 1.0)
                back = n;
            if (trigger >= 0 && mixPeak < 0 && mix > 1.0)
                mixPeak = n;
            if (mixPeak >= 0 && fallStart < 0 && mix <= 1.0)
                fallStart = n;
            if (fallStart >= 0 && mix < leastMix)
                fallEnd = n;
        }
        // An attack is taken at the start of a span of the slope (the whole host samples nearest
        // to 1/44100 s): at the note, or within one span after it.
        const long span = std::lround(scale * std::max(1.0, std::round(host / 44100.0)));
        ASSERT_GE(trigger, 100);
        ASSERT_LT(trigger, 100 + span);
        ASSERT_GE(floor, 0);
        ASSERT_GE(back, 0);
        ASSERT_GE(fallEnd, 0);
        EXPECT_EQ(dipsAfterBack, 0);
        // The first dipped sample already holds one step.
        EXPECT_NEAR(double(floor - trigger + 1) / scale, drop, 2.0);
        EXPECT_NEAR(double(mixPeak - trigger + 1) / scale, mixRise, 2.0);
        // The float build multiplies in single precision: its long envelopes may run a few tenths of
        // a percent long; the double build keeps to a sample or two.
        const bool single = ovxQualityMode<TypeParam> == 0;
        EXPECT_NEAR(double(back - lastFloor) / scale, rise, single ? 0.005 * rise : 2.0);
        EXPECT_NEAR(double(fallEnd - fallStart) / scale, mixFall, single ? 0.005 * mixFall : 2.0);
    }
}

// A pick's edge: the signal climbing to 0.5 within a few host samples (then dying away in a few
// milliseconds) takes a trigger at each of them, and the triggers double the re-trigger guard, at
// most once per 1/44100 s (per round(rate / 44100) samples, 1 at 44.1 and 48 kHz): after n doublings
// it stands at 2^n and decays by 0.9999 per 1/44100 s from there, max(2^n x 0.9999^(44100 t), 1)
// t seconds on. A render's guard, and a faster host's, must climb as a 48 kHz host's does over an
// edge as long in time (the mix-down engine runs four samples a host sample, 192 kHz four samples
// a 48 kHz one), or it holds back the notes after the edge for longer: a 110 Hz note at 0.3 half a
// second later swells in both engines at every rate.
TYPED_TEST(FxAutoSwell, ASteepAttackDoublesTheGuardOncePerStepOfTime)
{
    const struct
    {
        float host;
        int climb;      // host samples
        int doublings;  // the guard's
    } rows[] = {{48000.0f, 3, 3}, {44100.0f, 2, 2}, {96000.0f, 4, 2}, {192000.0f, 8, 2}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.host << " Hz, a climb of " << row.climb << " host samples");
        Rig<TypeParam> rig(row.host);
        auto module = this->inStep(rig);
        const double fs = TestFixture::rate(row.host);
        const double climb = row.climb / double(row.host), start = 0.05, soon = 0.001, later = 0.5;
        auto edge = [&](double t) {
            if (t < 0.0)
                return 0.0;
            return t < climb ? 0.5 * t / climb : 0.5 * std::exp(-(t - climb) / 0.002);
        };
        auto guardAfter = [&](double t) {
            return std::max(std::pow(2.0, row.doublings) * std::pow(double(0.9999f), 44100.0 * t), 1.0);
        };
        // The edge, up to `soon` after its climb; then on to `later` after it.
        const std::size_t first = static_cast<std::size_t>((start + climb + soon) * fs);
        const std::size_t second = static_cast<std::size_t>((start + climb + later) * fs);
        std::vector<double> in(second);
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = edge(double(i) / fs - start);
        ovxRunModule(*module, std::vector<double>(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(first)), 64);
        EXPECT_NEAR(double(module->retriggerGuard(0)), guardAfter(soon), 0.01 * guardAfter(soon));
        ovxRunModule(*module, std::vector<double>(in.begin() + static_cast<std::ptrdiff_t>(first), in.end()), 64);
        EXPECT_NEAR(double(module->retriggerGuard(0)), guardAfter(later), 0.01 * guardAfter(later));
        EXPECT_GT(double(module->swellGain(0)), 0.9);

        ovxRunModule(*module, ovxTestSignals::sine(110.0, 0.3, fs, static_cast<std::size_t>(0.02 * fs)), 64);
        EXPECT_LT(double(module->swellGain(0)), 0.01) << "the note after the edge did not swell";
    }
}

// Sensitivity 0 needs a detector level above 0.0312, sensitivity 10 above 0.00284: a 1 kHz tone
// (which the detector's 100 Hz high pass leaves at its level) starting at its peak after a silence
// (so that its level arrives at once, steeply enough at any level) triggers at a quarter above
// that level and not at a fifth below it.
TYPED_TEST(FxAutoSwell, SensitivitySetsTheLevelThatTriggers)
{
    Rig<TypeParam> rig(44100.0f);
    const double fs = TestFixture::rate(44100.0);
    auto triggers = [&](float sensitivity, double amplitude) {
        auto module = this->inStep(rig, sensitivity);
        std::vector<double> in(2000, 0.0);
        for (std::size_t i = 0; i < static_cast<std::size_t>(0.02 * fs); ++i)
            in.push_back(amplitude * std::cos(2.0 * M_PI * 1000.0 * double(i) / fs));
        ovxRunModule(*module, in);
        return module->swellGain(0) < TypeParam(0.5);
    };
    const struct
    {
        float sensitivity;
        double level;
    } rows[] = {{0.0f, 0.0312479}, {10.0f, 0.0312479 / 11.0}, {4.0f, 0.0312479 / 5.0}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.sensitivity);
        EXPECT_TRUE(triggers(row.sensitivity, 1.25 * row.level));
        EXPECT_FALSE(triggers(row.sensitivity, 0.8 * row.level));
    }
}

TYPED_TEST(FxAutoSwell, ParametersAndTheModulationPage)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    EXPECT_TRUE(module->setFloat(Pedal::kFilterColoring, 12.0f));
    EXPECT_TRUE(module->setFloat(Pedal::kSensitivity, NAN));
    const ovxBytes block = ovxPresetBlockOf(*module);
    EXPECT_EQ(ovxFloatAt(block, 16), 12.0f);
    EXPECT_TRUE(std::isnan(ovxFloatAt(block, 0)));
    float f = 0.0f;
    EXPECT_TRUE(module->getFloat(Pedal::kSensitivity, &f));
    EXPECT_EQ(f, 0.5f);
    for (int id : {110, 158, 162, 185})
    {
        EXPECT_FALSE(module->setFloat(id, 1.0f)) << id;
        EXPECT_FALSE(module->getFloat(id, &f)) << id;
    }
    tweakModuleDialog dialog;
    EXPECT_TRUE(module->buildTweakPages(&dialog));
    ASSERT_EQ(dialog.pages().size(), 1u);
    EXPECT_EQ(dialog.pages()[0].caption, "Modulation filter");
    EXPECT_EQ(dialog.pages()[0].lockFlags, 2);
    EXPECT_EQ(dialog.pages()[0].filterRecord, &module->presetBlock().modulationFilter);
    EXPECT_EQ(dialog.column(), 1);
}

TYPED_TEST(FxAutoSwell, BlockSurvivesProgramChunkAndBank)
{
    ovxBytes block(112, 0);
    for (std::size_t at = 0; at < 112; ++at)
        block[at] = static_cast<unsigned char>(at * 17 + 2);
    ovxPutFloat(block, 0, 4.0f);
    ovxPutFloat(block, 4, 8.0f);
    ovxPutFloat(block, 8, 12.0f);
    ovxPutFloat(block, 12, 900.0f);
    ovxPutFloat(block, 16, 6.0f);
    ovxPutFloat(block, 20, 1.2f);
    ovxPutFloat(block, 24, -3.0f);
    ovxPutInt(block, 28, 7);
    expectBlockSurvivesChunkAndBank<TypeParam>("fx_auto_swell", block);
}

// Golden outputs: the golden signal through the swell in the chain at the defaults, and at
// sensitivity 9, attack 8, trigger delay +5 ms, filter colouring +12 dB.
TYPED_TEST(FxAutoSwell, GoldenOutputs)
{
    using Pedal = typename TestFixture::Pedal;
    EXPECT_TRUE(matchesGolden<TypeParam>("fx_auto_swell", "", nullptr, 1e-4, "stompboxes_b"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        "fx_auto_swell", "set",
        [](Module<TypeParam>& m) {
            m.setFloat(Pedal::kSensitivity, 9.0f);
            m.setFloat(Pedal::kAttack, 8.0f);
            m.setFloat(Pedal::kTriggerDelay, 5.0f);
            m.setFloat(Pedal::kFilterColoring, 12.0f);
        },
        1e-4, "stompboxes_b"));
}

TYPED_TEST(FxAutoSwell, DamagedBlocksStayFinite)
{
    expectHostileBlocksStayFinite<TypeParam>("fx_auto_swell", {0, 4, 8, 12, 16, 20, 24, 28}, 100.0);
}
