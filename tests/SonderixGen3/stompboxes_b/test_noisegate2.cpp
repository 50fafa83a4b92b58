// Multiband tube noise gate: the block byte for byte, the parameters and what they answer, the
// corners and thresholds of the worked example, the gate's range on a quiet tone against a loud one,
// silence in and out, two channels averaged, threshold learning block by block (and on silence,
// which keeps the thresholds and says why), level learning, table reading, every rate, golden
// outputs and damaged blocks.

#include "noisegate2.h"
#include "ovxTraceCapture.h"
#include "ovxTweakPages.h"
#include "stompbox_test_support.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

using namespace stompbox_test;

namespace
{
template <typename T>
class Noisegate2 : public ::testing::Test
{
protected:
    using Gate = noisegate2<T, ovxQualityMode<T>>;

    std::unique_ptr<Gate> prepared(Rig<T>& rig, const std::function<void(Gate&)>& setup = nullptr)
    {
        auto module = rig.template create<Gate>("noisegate2");
        if (setup)
            setup(*module);
        module->prepare();
        return module;
    }
    static double rate(double host) { return ovxQualityMode<T> == 1 ? 4 * host : host; }
};
TYPED_TEST_SUITE(Noisegate2, ovxSampleTypes);

double dbLevel(double db)
{
    return std::exp(db / 8.656);
}

// Output over input level, in the system's dB, of the last half of a 1 kHz tone of `amplitude`
// after the gate had a second to settle on it.
template <typename M>
double gainOnTone(M& module, double fs, double amplitude)
{
    const std::size_t n = static_cast<std::size_t>(1.5 * fs);
    const std::vector<double> tone = ovxTestSignals::sine(1000.0, amplitude, fs, n);
    const auto out = ovxRunModule(module, tone);
    double in2 = 0, out2 = 0;
    for (std::size_t i = n / 2; i < n; ++i)
    {
        in2 += tone[i] * tone[i];
        out2 += double(out[i]) * double(out[i]);
    }
    return 8.656 * 0.5 * std::log(out2 / in2);
}
}  // namespace

// The block: four band records (tube type 1 with the gate's changes, thresholds -64/-76 dB, range
// -24 dB, crossovers 0/500/2000/4000 Hz), then speed 8, threshold 5, amount 5, brilliance 0.
TYPED_TEST(Noisegate2, ANewModuleHoldsItsDefaultBlock)
{
    using Gate = typename TestFixture::Gate;
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<Gate>("noisegate2");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->presetDataSize(), 1024);
    EXPECT_EQ(module->getModulePresetSize(OVX_PRESET_KIND_MODULE), 1032);
    EXPECT_EQ(module->getModulePresetSize(OVX_PRESET_KIND_CHAIN), 1068);
    EXPECT_EQ(module->maxChannels(), 1);
    EXPECT_EQ(module->moduleCategory(), 5);

    ovxBytes expected(1024, 0);
    const float coupling[4] = {5.0f, 95.0f, 500.0f, 750.0f};
    const float crossover[4] = {0.0f, 500.0f, 2000.0f, 4000.0f};
    for (int j = 0; j < 4; ++j)
    {
        const std::size_t at = 220 * static_cast<std::size_t>(j);
        ovxcTubeRecord tube{};
        ovxcTube35<double, 1>::setDefaultRecord(1, tube);
        std::memcpy(expected.data() + at, &tube, 180);
        ovxPutFloat(expected, at + 8, 2.2f);
        ovxPutFloat(expected, at + 24, coupling[j]);
        ovxPutFloat(expected, at + 40, 250.0f);
        ovxPutFloat(expected, at + 88, 0.68f);
        ovxPutFloat(expected, at + 96, 122.0f);
        ovxPutFloat(expected, at + 112, 10.0f);
        ovxPutInt(expected, at + 124, 2006);
        ovxPutFloat(expected, at + 180, -64.0f);
        ovxPutFloat(expected, at + 184, -76.0f);
        ovxPutFloat(expected, at + 188, -24.0f);
        ovxPutFloat(expected, at + 192, 10.0f);
        ovxPutFloat(expected, at + 196, 2.0f);
        ovxPutFloat(expected, at + 200, crossover[j]);
        ovxPutFloat(expected, at + 212, 0.1f);
        ovxPutFloat(expected, at + 216, 1.0f);
    }
    ovxPutFloat(expected, 880, 8.0f);
    ovxPutFloat(expected, 884, 5.0f);
    ovxPutFloat(expected, 888, 5.0f);
    EXPECT_EQ(ovxPresetBlockOf(*module), expected);

    // Without data the defaults come back; learnt peaks and the reserved bytes stay.
    ovxBytes pattern = expected;
    for (int j = 0; j < 4; ++j)
    {
        ovxPutFloat(pattern, 220 * static_cast<std::size_t>(j) + 204, 0.25f * float(j + 1));
        ovxPutFloat(pattern, 220 * static_cast<std::size_t>(j) + 208, 0.125f);
        ovxPutFloat(pattern, 220 * static_cast<std::size_t>(j) + 180, -50.0f);
    }
    std::fill(pattern.begin() + 896, pattern.end(), 0x3c);
    ovxPutFloat(pattern, 880, 2.0f);
    module->setPresetBlock(pattern.data(), 1024);
    module->setPresetBlock(nullptr, 0);
    ovxBytes reset = expected;
    for (int j = 0; j < 4; ++j)
    {
        ovxPutFloat(reset, 220 * static_cast<std::size_t>(j) + 204, 0.25f * float(j + 1));
        ovxPutFloat(reset, 220 * static_cast<std::size_t>(j) + 208, 0.125f);
    }
    std::fill(reset.begin() + 896, reset.end(), 0x3c);
    EXPECT_EQ(ovxPresetBlockOf(*module), reset);
}

// Every id the gate handles answers true (the learn switches and brilliance too); the panel's
// "denoise" knob (205) is not a control of this gate: it changes nothing, answers false and reads
// the value the gate gives it, 0; other ids answer false.
TYPED_TEST(Noisegate2, ParametersAnswerWhatTheyHandle)
{
    using Gate = typename TestFixture::Gate;
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const double fs = TestFixture::rate(44100.0);
    float f = -1.0f;
    bool b = true;
    const struct
    {
        int id;
        float value;
    } reads[] = {{Gate::kSpeed, 8.0f}, {Gate::kThreshold, 5.0f}, {Gate::kAmount, 5.0f}, {Gate::kBrilliance, 0.0f}};
    for (const auto& row : reads)
    {
        EXPECT_TRUE(module->getFloat(row.id, &f)) << row.id;
        EXPECT_EQ(f, row.value) << row.id;
    }
    EXPECT_TRUE(module->getBool(Gate::kLearnThresholds, &b));
    EXPECT_FALSE(b);
    b = true;
    EXPECT_TRUE(module->getBool(Gate::kLearnLevels, &b));
    EXPECT_FALSE(b);

    EXPECT_TRUE(module->setBool(Gate::kLearnThresholds, true));
    EXPECT_EQ(module->learnThresholdCount(), static_cast<int>(fs));
    EXPECT_TRUE(module->getBool(Gate::kLearnThresholds, &b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(module->setBool(Gate::kLearnLevels, true));
    EXPECT_EQ(module->learnLevelCount(), static_cast<int>(5 * fs));
    EXPECT_TRUE(module->setBool(Gate::kLearnThresholds, false));
    EXPECT_EQ(module->learnThresholdCount(), 0);
    EXPECT_TRUE(module->setFloat(Gate::kBrilliance, 7.0f));
    EXPECT_TRUE(module->getFloat(Gate::kBrilliance, &f));
    EXPECT_EQ(f, 7.0f);

    const ovxBytes before = ovxPresetBlockOf(*module);
    f = 3.0f;
    EXPECT_FALSE(module->setFloat(Gate::kDenoise, 9.0f));
    EXPECT_FALSE(module->getFloat(Gate::kDenoise, &f));
    EXPECT_EQ(f, 0.0f);
    for (int id : {0, 47, 49, 131, 169, 204, 206})
    {
        EXPECT_FALSE(module->setFloat(id, 1.0f)) << id;
        EXPECT_FALSE(module->getFloat(id, &f)) << id;
    }
    EXPECT_EQ(ovxPresetBlockOf(*module), before);

    // Values are stored as given and read sanitised.
    EXPECT_TRUE(module->setFloat(Gate::kSpeed, NAN));
    EXPECT_TRUE(module->getFloat(Gate::kSpeed, &f));
    EXPECT_EQ(f, 0.5f);
    EXPECT_TRUE(std::isnan(ovxFloatAt(ovxPresetBlockOf(*module), 880)));

    tweakModuleDialog dialog;
    EXPECT_TRUE(module->buildTweakPages(&dialog));
    EXPECT_TRUE(dialog.pages().empty());
}

// The worked corners: at speed 8 the envelope corner of detector speed 10 is 15.69 Hz and the gate
// position's 6.24 Hz; at speed 0 0.85 and 0.3 Hz, at 10 33.4 and 13.3 Hz. Threshold 0 and 10 move
// both thresholds by -20 and +20 dB; amount 0 gives no bias offset, amount 10 the bias for -48 dB.
TYPED_TEST(Noisegate2, CornersThresholdsAndRangeOfTheWorkedExample)
{
    using Gate = typename TestFixture::Gate;
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const struct
    {
        float speed;
        double envelope, position;
    } corners[] = {{8.0f, 15.69, 6.24}, {0.0f, 0.85, 0.30}, {10.0f, 33.4, 13.33}};
    for (const auto& row : corners)
    {
        SCOPED_TRACE(row.speed);
        EXPECT_TRUE(module->setFloat(Gate::kSpeed, row.speed));
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_NEAR(module->band(j).detectorA.frequency, row.envelope, 0.01);
            EXPECT_NEAR(module->band(j).detectorB.frequency, row.envelope, 0.01);
            EXPECT_NEAR(module->band(j).smoother.frequency, row.position, 0.01);
        }
    }
    const struct
    {
        float threshold;
        double offsetDb;
    } thresholds[] = {{5.0f, 0.0}, {0.0f, -20.0}, {10.0f, 20.0}, {7.5f, 10.0}};
    for (const auto& row : thresholds)
    {
        SCOPED_TRACE(row.threshold);
        EXPECT_TRUE(module->setFloat(Gate::kThreshold, row.threshold));
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_NEAR(module->band(j).openLevel, dbLevel(-64.0 + row.offsetDb), 1e-6 * dbLevel(-64.0 + row.offsetDb));
            EXPECT_NEAR(module->band(j).closeLevel, dbLevel(-76.0 + row.offsetDb), 1e-6 * dbLevel(-76.0 + row.offsetDb));
            // The gate curve: (close, 0), (midpoint, 0.5^0.1), (open, 1).
            EXPECT_EQ(module->band(j).curve[0].y, 0.0f);
            EXPECT_NEAR(module->band(j).curve[1].y, std::pow(0.5, 0.1), 1e-6);
            EXPECT_EQ(module->band(j).curve[2].y, 1.0f);
        }
    }
    for (int j = 0; j < 4; ++j)
    {
        const auto& band = module->band(j);
        EXPECT_EQ(band.gainTable[0].x, 0.0f);
        EXPECT_EQ(band.gainTable[0].y, 0.0f);
        // The bias for -24 dB lies on the table, below rest and above cut-off.
        EXPECT_LT(band.rangeBias, 0.0);
        EXPECT_GT(band.rangeBias, -9.9);
        EXPECT_NEAR(Gate::readTable(band.gainTable, 100, -24.0f),
                    band.rangeBias, 1e-6);
    }
    const double defaultBias = module->band(1).rangeBias;
    EXPECT_TRUE(module->setFloat(Gate::kAmount, 0.0f));
    EXPECT_EQ(module->band(1).rangeBias, 0.0);
    EXPECT_TRUE(module->setFloat(Gate::kAmount, 10.0f));
    EXPECT_LT(module->band(1).rangeBias, defaultBias);
    EXPECT_NEAR(module->band(1).rangeBias, Gate::readTable(module->band(1).gainTable, 100, -48.0f), 1e-6);
}

// The tables read their end values beyond their ends and straight lines between their points, with
// x ascending or descending; equal ends read as ascending.
TYPED_TEST(Noisegate2, TablesReadBothWays)
{
    using Gate = typename TestFixture::Gate;
    using P = typename Gate::Point;
    const P up[3] = {{0.0f, 1.0f}, {1.0f, 3.0f}, {3.0f, 7.0f}};
    const P down[2] = {{1.0f, 0.0f}, {0.0f, -4.0f}};
    const P step[3] = {{0.5f, 0.0f}, {0.5f, 0.5f}, {0.5f, 1.0f}};
    const struct
    {
        const P* table;
        int count;
        float x, y;
    } rows[] = {{up, 3, -1.0f, 1.0f}, {up, 3, 0.5f, 2.0f}, {up, 3, 2.0f, 5.0f},  {up, 3, 9.0f, 7.0f},
                {down, 2, 2.0f, 0.0f}, {down, 2, 0.25f, -3.0f}, {down, 2, -1.0f, -4.0f}, {down, 2, 1.0f, 0.0f},
                {step, 3, 0.5f, 0.0f}, {step, 3, 0.4f, 0.0f}, {step, 3, 0.6f, 1.0f}};
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ(Gate::readTable(row.table, row.count, row.x), row.y) << row.x;
}

// Silence after the preparation: every gate closes and the output is exactly silent. A tone well
// above every threshold passes at nearly its level; a quiet one below the close thresholds loses
// the range (24 dB) against it, less the closed gate's balance factor (the bias towards cut-off
// makes the swing lopsided, and the factor restores up to 6 dB of it); amount 0 makes both pass
// alike, amount 10 doubles the range.
TYPED_TEST(Noisegate2, TheRangeOfTheGate)
{
    using Gate = typename TestFixture::Gate;
    Rig<TypeParam> rig(44100.0f);
    const double fs = TestFixture::rate(44100.0);
    {
        auto module = this->prepared(rig);
        for (TypeParam y : ovxRunModule(*module, std::vector<double>(static_cast<std::size_t>(0.5 * fs), 0.0)))
            ASSERT_EQ(y, TypeParam(0));
    }
    const double quiet = 0.3 * dbLevel(-76.0);
    auto loudAndQuiet = [&](float amount) {
        auto loud = this->prepared(rig, [&](Gate& g) { g.setFloat(Gate::kAmount, amount); });
        auto soft = this->prepared(rig, [&](Gate& g) { g.setFloat(Gate::kAmount, amount); });
        // The 1 kHz tone lies in band 1; its closed gate's balance factor gives back part of the range.
        const double restored = 8.656 * std::log(double(soft->band(1).balance[0].y));
        EXPECT_GE(restored, 0.0);
        EXPECT_LE(restored, 8.656 * std::log(2.0) + 1e-6);
        return std::make_pair(gainOnTone(*loud, fs, 0.3), gainOnTone(*soft, fs, quiet) - restored);
    };
    const auto [open, closed] = loudAndQuiet(5.0f);
    // The four first-order bands do not sum flat: at 1 kHz the open gate passes within a few dB.
    EXPECT_GT(open, -8.0);
    EXPECT_LT(open, 3.0);
    EXPECT_NEAR(open - closed, 24.0, 2.0);
    const auto [openFlat, closedFlat] = loudAndQuiet(0.0f);
    EXPECT_NEAR(openFlat - closedFlat, 0.0, 1.0);
    const auto [openDeep, closedDeep] = loudAndQuiet(10.0f);
    EXPECT_NEAR(openDeep - closedDeep, 48.0, 4.0);
}

// Two channels: their average is gated and both outputs carry it.
TYPED_TEST(Noisegate2, TwoChannelsAreAveraged)
{
    Rig<TypeParam> rig(44100.0f);
    const double fs = TestFixture::rate(44100.0);
    auto stereo = this->prepared(rig);
    auto mono = this->prepared(rig);
    const std::size_t n = 4096;
    const std::vector<double> left = ovxTestSignals::pluck(110.0, 0.6, fs, n);
    const std::vector<double> right = ovxTestSignals::sine(1000.0, 0.2, fs, n);
    std::vector<double> average(n);
    for (std::size_t i = 0; i < n; ++i)
        average[i] = double(TypeParam((TypeParam(left[i]) + TypeParam(right[i])) * TypeParam(0.5f)));
    const std::vector<TypeParam> expected = ovxRunModule(*mono, average);
    ovxcSampleBuffer<TypeParam> buffers[2];
    buffers[0].grow(n);
    buffers[1].grow(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        buffers[0].data[i] = TypeParam(left[i]);
        buffers[1].data[i] = TypeParam(right[i]);
    }
    stereo->processBlock(buffers, static_cast<int>(n), 2);
    for (std::size_t i = 0; i < n; ++i)
    {
        ASSERT_EQ(buffers[0].data[i], expected[i]) << i;
        ASSERT_EQ(buffers[1].data[i], expected[i]) << i;
    }
}

// Threshold learning in blocks of 256: the thresholds follow the smoothed envelope after each block
// while a second of samples lasts (172 blocks at 44.1 kHz), the open one 12 dB above the close one;
// after that nothing changes. The learnt values live in the block.
TYPED_TEST(Noisegate2, ThresholdLearningBlockByBlock)
{
    using Gate = typename TestFixture::Gate;
    Rig<TypeParam> rig(44100.0f);
    const double fs = TestFixture::rate(44100.0);
    auto module = this->prepared(rig);
    EXPECT_TRUE(module->setBool(Gate::kLearnThresholds, true));
    const std::vector<double> hiss = ovxTestSignals::silenceThenBurst(0.01, 0, static_cast<std::size_t>(1.5 * fs));
    const int updates = static_cast<int>(fs) / 256;
    int block = 0, changed = 0;
    float lastClose = 0.0f;
    for (std::size_t at = 0; at + 256 <= hiss.size(); at += 256, ++block)
    {
        ovxRunModule(*module, std::vector<double>(hiss.begin() + static_cast<std::ptrdiff_t>(at),
                                                  hiss.begin() + static_cast<std::ptrdiff_t>(at + 256)));
        const ovxBytes b = ovxPresetBlockOf(*module);
        const float close = ovxFloatAt(b, 220 + 184);
        if (block < updates)
        {
            ASSERT_EQ(module->learnThresholdCount(), static_cast<int>(fs) - 256 * (block + 1)) << block;
            changed += close != lastClose ? 1 : 0;
            for (int j = 0; j < 4; ++j)
            {
                const std::size_t at2 = 220 * static_cast<std::size_t>(j);
                EXPECT_NEAR(ovxFloatAt(b, at2 + 180) - ovxFloatAt(b, at2 + 184), 8.656 * std::log(4.0), 1e-3);
                EXPECT_NEAR(module->band(j).openLevel, 4.0 * module->band(j).closeLevel, 1e-9);
            }
        }
        else
        {
            ASSERT_EQ(module->learnThresholdCount(), 0) << block;
            EXPECT_EQ(close, lastClose) << "block " << block;
        }
        lastClose = close;
    }
    // Nearly every block moved the thresholds (a block of the mix-down engine is a quarter as long,
    // and a few leave the rounded dB value as it was).
    EXPECT_GT(changed, updates * 9 / 10);
    // The learnt close threshold lies near the hiss's smoothed level: well above the default -76 dB.
    EXPECT_GT(lastClose, -60.0f);
    EXPECT_LT(lastClose, -20.0f);
    EXPECT_EQ(module->silentBands(), 0u);
}

// A threshold learning that hears only silence keeps every band's thresholds (the gate would
// otherwise open for any signal at all) and says so in the session log, once.
TYPED_TEST(Noisegate2, LearningOnSilenceKeepsTheThresholdsAndSaysWhy)
{
    using Gate = typename TestFixture::Gate;
    Rig<TypeParam> rig(44100.0f);
    const double fs = TestFixture::rate(44100.0);
    auto module = this->prepared(rig);
    const ovxBytes before = ovxPresetBlockOf(*module);
    const double open = module->band(2).openLevel, close = module->band(2).closeLevel;
    ovxTraceCapture capture;
    EXPECT_TRUE(module->setBool(Gate::kLearnThresholds, true));
    ovxRunModule(*module, std::vector<double>(static_cast<std::size_t>(1.2 * fs), 0.0));
    EXPECT_EQ(module->learnThresholdCount(), 0);
    EXPECT_EQ(ovxPresetBlockOf(*module), before);
    EXPECT_EQ(module->band(2).openLevel, open);
    EXPECT_EQ(module->band(2).closeLevel, close);
    EXPECT_EQ(module->silentBands(), 0xFu);
    bool learning = true;
    EXPECT_TRUE(module->getBool(Gate::kLearnThresholds, &learning));
    EXPECT_FALSE(learning);
    EXPECT_EQ(capture.count("heard only silence in band(s) 1, 2, 3, 4"), 1);
    float f = 0.0f;
    module->getFloat(Gate::kSpeed, &f);
    EXPECT_EQ(capture.count("heard only silence"), 1);
    // A quiet tone is still gated as before.
    EXPECT_LT(gainOnTone(*module, fs, 0.3 * dbLevel(-76.0)), -15.0);
}

// Level learning records each band's peak input; switching it off (or on) clears the peaks; the
// peaks scale the drive into the tubes; the block keeps them through a reset to the defaults.
TYPED_TEST(Noisegate2, LevelLearning)
{
    using Gate = typename TestFixture::Gate;
    Rig<TypeParam> rig(44100.0f);
    const double fs = TestFixture::rate(44100.0);
    auto module = this->prepared(rig);
    const float driveBefore = module->band(0).driveTable[0].y;
    EXPECT_TRUE(module->setBool(Gate::kLearnLevels, true));
    ovxRunModule(*module, ovxTestSignals::sine(220.0, 0.4, fs, static_cast<std::size_t>(0.5 * fs)));
    EXPECT_GT(module->learnLevelCount(), 0);
    const ovxBytes learnt = ovxPresetBlockOf(*module);
    const float peak0 = ovxFloatAt(learnt, 204);
    EXPECT_NEAR(peak0, 0.4f, 0.01f);
    EXPECT_GT(ovxFloatAt(learnt, 208), 0.0f);
    EXPECT_NEAR(module->band(0).driveTable[0].y, driveBefore / peak0, 1e-5);
    module->setPresetBlock(nullptr, 0);
    EXPECT_EQ(ovxFloatAt(ovxPresetBlockOf(*module), 204), peak0);
    EXPECT_TRUE(module->setBool(Gate::kLearnLevels, false));
    EXPECT_EQ(module->learnLevelCount(), 0);
    const ovxBytes cleared = ovxPresetBlockOf(*module);
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ(ovxFloatAt(cleared, 220 * static_cast<std::size_t>(j) + 204), 0.0f);
        EXPECT_EQ(ovxFloatAt(cleared, 220 * static_cast<std::size_t>(j) + 208), 0.0f);
    }
    // The tables keep the learnt drive until they are rebuilt.
    EXPECT_NEAR(module->band(0).driveTable[0].y, driveBefore / peak0, 1e-5);
    EXPECT_TRUE(module->setFloat(Gate::kBrilliance, 0.0f));
    EXPECT_EQ(module->band(0).driveTable[0].y, driveBefore);
}

// At 44.1, 48, 96 and 192 kHz the corners sit at the same frequencies, a learning lasts a second,
// and the gate passes a loud tone at its level.
TYPED_TEST(Noisegate2, EveryRate)
{
    using Gate = typename TestFixture::Gate;
    for (float host : {44100.0f, 48000.0f, 96000.0f, 192000.0f})
    {
        SCOPED_TRACE(host);
        Rig<TypeParam> rig(host);
        const double fs = TestFixture::rate(host);
        auto module = this->prepared(rig);
        EXPECT_NEAR(module->band(3).detectorA.frequency, 15.69, 0.01);
        EXPECT_NEAR(module->band(3).smoother.frequency, 6.24, 0.01);
        EXPECT_NEAR(module->band(0).bandLowPass.frequency, 500.0, 1e-3);
        EXPECT_NEAR(module->band(3).splitHighPass.frequency, 4000.0, 1e-3);
        EXPECT_TRUE(module->setBool(Gate::kLearnThresholds, true));
        EXPECT_EQ(module->learnThresholdCount(), static_cast<int>(fs));
        EXPECT_TRUE(module->setBool(Gate::kLearnThresholds, false));
        const double open = gainOnTone(*module, fs, 0.3);
        EXPECT_GT(open, -8.0);
        EXPECT_LT(open, 3.0);
    }
}

TYPED_TEST(Noisegate2, BlockSurvivesProgramChunkAndBank)
{
    ovxBytes block(1024, 0);
    for (std::size_t at = 0; at < 1024; ++at)
        block[at] = static_cast<unsigned char>(at * 29 + 11);
    for (int j = 0; j < 4; ++j)
    {
        const std::size_t at = 220 * static_cast<std::size_t>(j);
        for (std::size_t field = 180; field < 220; field += 4)
            ovxPutFloat(block, at + field, float(field) - 200.0f + float(j));
    }
    for (std::size_t at = 880; at < 896; at += 4)
        ovxPutFloat(block, at, float(at - 878));
    expectBlockSurvivesChunkAndBank<TypeParam>("noisegate2", block);
}

// Golden outputs: the golden signal through the gate in the chain at the defaults, and at speed 3,
// threshold 8, amount 9, brilliance 6.
TYPED_TEST(Noisegate2, GoldenOutputs)
{
    using Gate = typename TestFixture::Gate;
    EXPECT_TRUE(matchesGolden<TypeParam>("noisegate2", "", nullptr, 1e-4, "stompboxes_b"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        "noisegate2", "set",
        [](Module<TypeParam>& m) {
            m.setFloat(Gate::kSpeed, 3.0f);
            m.setFloat(Gate::kThreshold, 8.0f);
            m.setFloat(Gate::kAmount, 9.0f);
            m.setFloat(Gate::kBrilliance, 6.0f);
        },
        1e-4, "stompboxes_b"));
}

// Every float of every band record and the four knobs, hostile.
TYPED_TEST(Noisegate2, DamagedBlocksStayFinite)
{
    std::vector<std::size_t> offsets = {880, 884, 888, 892};
    for (std::size_t j = 0; j < 4; ++j)
        for (std::size_t field : {8, 24, 40, 88, 96, 112, 124, 180, 184, 188, 192, 196, 200, 204, 212})
            offsets.push_back(220 * j + field);
    expectHostileBlocksStayFinite<TypeParam>("noisegate2", offsets, 100.0);
}
