// The speaker model: the cabinet's lines and resonances and the microphone's taps, gains and
// filter stages for the worked settings, the geometry held to physical ranges, and the model's
// frequency response for one chosen record against the response computed from the filter designs
// (the cookbook biquads, the first-order sections, the delays and gains).

#include "chunkTestSupport.h"
#include "ovxAllocGuard.h"
#include "ovxDspInstances.h"
#include "ovxTestSignals.h"
#include "speaker_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

using namespace chunktest;

namespace {

cabinetBoxRecord cabinet(int speakers, float height = 0.55f, float width = 0.4f, float depth = 0.22f)
{
    cabinetBoxRecord r{};
    r.height = height;
    r.width = width;
    r.depth = depth;
    r.speakerCount = speakers;
    return r;
}

mikingRecord microphone(int model = 1, float distance = 0.15f, float position = 0.05f, float angle = 0.0f, int on = 1)
{
    mikingRecord r{};
    r.distance = distance;
    r.position = position;
    r.angle = angle;
    r.on = on;
    r.model = model;
    return r;
}

template <typename T>
class SpeakerModelTest : public ::testing::Test
{
protected:
    using Cabinet = cabinetBox<T, ovxQualityMode<T>>;
    using Miking = miking<T, ovxQualityMode<T>>;
    using Model = speaker_model<T, ovxQualityMode<T>>;
};
TYPED_TEST_SUITE(SpeakerModelTest, ovxSampleTypes);

TYPED_TEST(SpeakerModelTest, CabinetLinesAndResonancesOfTheWorkedCabinets)
{
    struct Case
    {
        int speakers;
        int lines[5];
    };
    const Case cases[] = {{1, {58, 54, 56, 77, 78}}, {2, {58, 27, 84, 38, 117}}, {4, {58, 27, 84, 38, 117}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.speakers);
        typename TestFixture::Cabinet box;
        box.prepare(44100.0f, cabinet(c.speakers));
        for (int k = 0; k < 5; ++k)
            for (int ch = 0; ch < 2; ++ch)
            {
                ASSERT_NE(box.m_delay[k][ch], nullptr);
                EXPECT_EQ(box.m_delay[k][ch]->length, c.lines[k]) << "line " << k;
            }
        EXPECT_NEAR(double(box.m_modeFilter[0].frequency), 412.5, 1e-3);   // width
        EXPECT_NEAR(double(box.m_modeFilter[1].frequency), 300.0, 1e-3);   // height
        EXPECT_NEAR(double(box.m_modeFilter[2].frequency), 750.0, 1e-3);   // depth
        EXPECT_EQ(box.m_directFilter.type, OVX_FILTER_LOW_PASS);
        EXPECT_EQ(box.m_reflectionFilter.type, OVX_FILTER_HIGH_PASS);
    }
}

TYPED_TEST(SpeakerModelTest, MicrophoneTapsAndGainsOfTheWorkedPlacements)
{
    struct Case
    {
        int speakers;
        std::vector<int> taps[2];
        std::vector<double> gains[2];
    };
    const Case cases[] = {
        {1, {{21}, {29}}, {{1.0}, {1.0}}},
        {2, {{29, 20}, {21, 40}}, {{0.4082, 0.5918}, {0.6557, 0.3443}}},
        {4, {{34, 27, 34, 27}, {28, 44, 28, 44}}, {{0.2213, 0.2787, 0.2213, 0.2787}, {0.3056, 0.1944, 0.3056, 0.1944}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.speakers);
        typename TestFixture::Miking mic;
        mic.prepare(44100.0f, microphone(), cabinet(c.speakers));
        EXPECT_FALSE(mic.m_bypass);
        ASSERT_EQ(mic.m_tapCount, c.speakers);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.speakers; ++i)
            {
                ASSERT_NE(mic.m_tap[i][ch], nullptr);
                EXPECT_EQ(mic.m_tap[i][ch]->length, c.taps[ch][static_cast<std::size_t>(i)]) << ch << "/" << i;
                EXPECT_NEAR(mic.m_tapGain[i][ch], c.gains[ch][static_cast<std::size_t>(i)], 5e-5) << ch << "/" << i;
            }
        EXPECT_NEAR(double(mic.m_outputFilter.gainDb), -0.15, 1e-6);
        EXPECT_EQ(mic.m_outputFilter.type, OVX_FILTER_HIGH_SHELF_CENTRED);
    }
}

TYPED_TEST(SpeakerModelTest, MicrophoneModelsSetTheirStages)
{
    struct Case
    {
        int model;
        int stages;
        int firstType;
        double firstFrequency;
    };
    const Case cases[] = {{0, 2, 5, 150}, {1, 2, 3, 2300}, {3, 3, 1, 7100}, {6, 3, 1, 7100}, {13, 1, 5, 10},
                          {14, 1, 1, 6300}, {17, 3, 1, 6300}, {19, 3, 1, 6300}, {9, 2, 1, 6000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.model);
        typename TestFixture::Miking mic;
        mic.prepare(48000.0f, microphone(c.model), cabinet(1));
        EXPECT_EQ(mic.m_filterCount, c.stages);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ(mic.m_filter[ch].type, c.firstType);
            EXPECT_NEAR(double(mic.m_filter[ch].frequency), c.firstFrequency, 1e-3);
        }
    }
    // Model 6: the third stage is a -18 dB low shelf at 190 Hz.
    typename TestFixture::Miking six;
    six.prepare(48000.0f, microphone(6), cabinet(1));
    EXPECT_EQ(six.m_filter[4].type, OVX_FILTER_LOW_SHELF);
    EXPECT_NEAR(double(six.m_filter[5].gainDb), -18.0, 1e-6);
    // An unknown model keeps what the last preparation set.
    for (int unknown : {20, -1})
    {
        six.prepare(48000.0f, microphone(unknown), cabinet(1));
        EXPECT_EQ(six.m_filterCount, 3);
        EXPECT_NEAR(double(six.m_filter[5].gainDb), -18.0, 1e-6);
    }
}

TYPED_TEST(SpeakerModelTest, NoMicrophoneLeavesNoTapAndKeepsTheRest)
{
    typename TestFixture::Miking mic;
    mic.prepare(44100.0f, microphone(2), cabinet(2));
    const float gain = mic.m_tapGain[1][0];
    mic.prepare(44100.0f, microphone(5, 0.15f, 0.05f, 0.0f, 0), cabinet(4));
    EXPECT_TRUE(mic.m_bypass);
    EXPECT_EQ(mic.m_tapCount, 2);
    EXPECT_EQ(mic.m_filterCount, 2);
    EXPECT_EQ(mic.m_tapGain[1][0], gain);
    for (auto& tap : mic.m_tap)
        for (auto& line : tap)
            EXPECT_EQ(line, nullptr);
}

TYPED_TEST(SpeakerModelTest, ATapOfNoSamplesCountsAsOneCentimetre)
{
    // At 16 kHz, 1 cm is 0.48 samples: a tap of length 0 with gain 100 before normalising; the
    // microphone 11 cm to the right of the cone puts the left virtual microphone on its axis.
    EXPECT_EQ(TestFixture::Miking::tapLength(0.0f, 0.0f, 0.01f, 0.0f, 0.11f, -1, 16000.0f), 0);
    typename TestFixture::Miking mic;
    mic.prepare(16000.0f, microphone(1, 0.01f, 0.11f), cabinet(1));
    EXPECT_EQ(mic.m_tap[0][0]->length, 0);
    EXPECT_FLOAT_EQ(mic.m_tapGain[0][0], 1.0f);
    // With angle pi / 2 the offset runs along the height: the microphones stand at (-0.11, p)
    // and (0.11, p).
    EXPECT_EQ(TestFixture::Miking::tapLength(0.0f, 0.0f, 0.15f, 1.5707963f, 0.05f, 1, 44100.0f),
              static_cast<int>(std::sqrt(0.15f * 0.15f + 0.11f * 0.11f + 0.05f * 0.05f) * 44100.0f / 330.0f));
}

TYPED_TEST(SpeakerModelTest, StoredGeometryIsHeldToPhysicalRanges)
{
    // Damaged records: any size, distance or count gives bounded delay lines and stable filters.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float size;
        float distance;
        int speakers;
    };
    const Case cases[] = {{1e30f, 1e30f, 3}, {-5.0f, -5.0f, 9}, {0.0f, 0.0f, 0}, {nan, nan, -1}, {inf, inf, 1000}, {1e-39f, 1e-39f, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size << " m, " << c.speakers << " speakers");
        typename TestFixture::Model model;
        model.designFixedFilters(192000.0f);
        model.m_cabinet.prepare(192000.0f, cabinet(c.speakers, c.size, c.size, c.size));
        model.m_miking.prepare(192000.0f, microphone(1, c.distance, c.size, c.size), cabinet(c.speakers, c.size, c.size, c.size));
        const speakerDistRecord dist{};
        model.prepareDistStage1(192000.0f, dist);
        model.prepareDistStage2(192000.0f, dist);
        const int count = ovxSpeakerGeometry::speakerCount(cabinet(c.speakers));
        EXPECT_EQ(model.m_miking.m_tapCount, count);
        for (int k = 0; k < 5; ++k)
            EXPECT_LE(model.m_cabinet.m_delay[k][0]->length, int(2 * 1.024f * 192000 / 330) * 2);
        for (int i = 0; i < count; ++i)
            EXPECT_LE(model.m_miking.m_tap[i][0]->length, int(6.0f * 192000 / 330));
        ovxTestSignals::Noise noise(3);
        for (int i = 0; i < 20000; ++i)
        {
            const float y = model.process(float(0.3 * noise.next()), i & 1);
            ASSERT_TRUE(std::isfinite(y)) << i;
            ASSERT_LT(std::fabs(y), 100.0f) << i;
        }
    }
}

TYPED_TEST(SpeakerModelTest, ProcessingIsPerChannelSinglePrecisionAndAllocationFree)
{
    using T = TypeParam;
    auto prepared = [](typename TestFixture::Model& m) {
        eq8Block block{};
        block.bandOn[0] = block.bandBiquad[0] = 2006;
        block.band[0].type = OVX_FILTER_EQUALIZER;
        block.band[0].frequency = 2000;
        block.band[0].gainDb = 5;
        block.band[0].q = 1;
        m.applyModel(48000.0f, block);
        m.designFixedFilters(48000.0f);
        m.m_cabinet.prepare(48000.0f, cabinet(2));
        m.m_miking.prepare(48000.0f, microphone(0), cabinet(2));
        speakerDistRecord dist{};
        dist.stressA = 1.2f;
        dist.stressB = 2.4f;
        m.prepareDistStage1(48000.0f, dist);
        m.prepareDistStage2(48000.0f, dist);
    };
    typename TestFixture::Model both, alone;
    prepared(both);
    prepared(alone);
    ovxTestSignals::Noise noise(8);
    ovxAllocGuard guard;
    for (int i = 0; i < 4000; ++i)
    {
        const float x = float(0.4 * noise.next());
        both.process(0.9f, 1);
        const float y = both.process(x, 0);
        EXPECT_EQ(y, alone.process(x, 0));
        EXPECT_EQ(double(y), double(float(y)));
    }
    EXPECT_EQ(guard.allocations(), 0u);
    (void)sizeof(T);
}

// The block forms (both channels side by side, or one) give every sample the bits of the single
// steps, for models of first-order and biquad bands, each microphone shape (none, one to three
// stages, off) and one, two or four speakers, over blocks of several lengths, the owner's
// sections after the model as their single steps after it.
TYPED_TEST(SpeakerModelTest, BlocksGiveTheSingleStepsBits)
{
    struct Case
    {
        int speakers;
        int microphoneModel;
        int microphoneOn;
        int bands;   // bands switched on, alternately biquad and first order
    };
    const Case cases[] = {{1, 1, 1, 0}, {2, 0, 1, 3}, {4, 10, 1, 8}, {1, 11, 1, 1}, {2, 19, 0, 5}, {4, 17, 1, 2}};
    auto prepare = [](typename TestFixture::Model& m, const Case& c) {
        eq8Block block{};
        for (int b = 0; b < c.bands; ++b)
        {
            block.bandOn[b] = 2006;
            block.bandBiquad[b] = b % 2 == 0 ? 2006 : 0;
            block.band[b].type = b % 3 == 0 ? OVX_FILTER_EQUALIZER : (b % 3 == 1 ? OVX_FILTER_HIGH_PASS : OVX_FILTER_HIGH_SHELF);
            block.band[b].frequency = 90.0f + 700.0f * float(b);
            block.band[b].gainDb = float(b) - 3.0f;
            block.band[b].q = 0.8f;
        }
        m.applyModel(48000.0f, block);
        m.designFixedFilters(48000.0f);
        m.m_cabinet.prepare(48000.0f, cabinet(c.speakers));
        m.m_miking.prepare(48000.0f, microphone(c.microphoneModel, 0.2f, 0.3f, 0.5f, c.microphoneOn),
                           cabinet(c.speakers));
        speakerDistRecord dist{};
        dist.stressA = 1.2f;
        dist.stressB = 2.4f;
        m.prepareDistStage1(48000.0f, dist);
        m.prepareDistStage2(48000.0f, dist);
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.speakers << " speakers, microphone " << c.microphoneModel << " on "
                                        << c.microphoneOn << ", " << c.bands << " bands");
        typename TestFixture::Model single, pair, alone;
        prepare(single, c);
        prepare(pair, c);
        prepare(alone, c);
        // The owner's sections after the model (a first-order and a biquad shelf), each model
        // with its own.
        using Filter = typename TestFixture::Model::Filter;
        using T = decltype(Filter::nb0);
        std::vector<Filter> shelves(6);
        for (std::size_t j = 0; j < shelves.size(); j += 2)
        {
            shelves[j].initLowShelf(T(48000), T(80), T(3), T(0.25f));
            shelves[j + 1].initHighShelf(T(48000), T(4150), T(-4), T(0.25f));
        }
        ovxcCascadeSection<Filter, 2> pairAfter[2];
        ovxcCascadeSection<Filter, 1> aloneAfter[2];
        for (int j = 0; j < 2; ++j)
        {
            pairAfter[j] = {{&shelves[std::size_t(2 + j)], &shelves[std::size_t(2 + j)]}, {0, 1}, j == 1};
            aloneAfter[j] = {{&shelves[std::size_t(4 + j)]}, {0}, j == 1};
        }
        auto after = [&](float v, int channel) {
            v = float(shelves[0].processFirstOrder(T(v), channel));
            return float(shelves[1].processBiquad(T(v), channel));
        };
        ovxTestSignals::Noise noise(3);
        for (int n : {1, 63, 64, 65, 200, 7})
        {
            const std::size_t size = static_cast<std::size_t>(n);
            std::vector<float> left(size), right(size), mono(size);
            for (int i = 0; i < n; ++i)
            {
                left[std::size_t(i)] = float(0.5 * noise.next());
                right[std::size_t(i)] = float(0.5 * noise.next());
            }
            mono = left;
            std::vector<float> expectedLeft = left, expectedRight = right;
            for (int i = 0; i < n; ++i)
            {
                expectedLeft[std::size_t(i)] = after(single.process(left[std::size_t(i)], 0), 0);
                expectedRight[std::size_t(i)] = after(single.process(right[std::size_t(i)], 1), 1);
            }
            pair.processPair(left.data(), right.data(), n, pairAfter, 2);
            alone.processBlock(mono.data(), n, 0, aloneAfter, 2);
            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ(left[std::size_t(i)], expectedLeft[std::size_t(i)]) << "block " << n << " sample " << i;
                ASSERT_EQ(right[std::size_t(i)], expectedRight[std::size_t(i)]) << "block " << n << " sample " << i;
                ASSERT_EQ(mono[std::size_t(i)], expectedLeft[std::size_t(i)]) << "block " << n << " sample " << i;
            }
        }
    }
}

// ---- the response of one record, from the designs ------------------------------------------------

using C = std::complex<double>;
constexpr double kTwoPi = double(6.283f);   // the generic filter's 2 pi

C biquad(double b0, double b1, double b2, double a0, double a1, double a2, double w)
{
    const C z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2 * w);
    return (b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2);
}

C peaking(double fs, double f, double g, double q, double w)
{
    const double A = std::pow(10.0, g / 40.0), w0 = kTwoPi * f / fs, alpha = std::sin(w0) / (2 * q), c = std::cos(w0);
    return biquad(1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A, w);
}

C lowPass(double fs, double f, double q, double w)
{
    const double w0 = kTwoPi * f / fs, alpha = std::sin(w0) / (2 * q), c = std::cos(w0);
    return biquad((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha, w);
}

C highPass(double fs, double f, double q, double w)
{
    const double w0 = kTwoPi * f / fs, alpha = std::sin(w0) / (2 * q), c = std::cos(w0);
    return biquad((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha, w);
}

C lowShelf(double fs, double f, double g, double slope, double w)
{
    const double A = std::pow(10.0, g / 40.0), w0 = kTwoPi * f / fs, c = std::cos(w0), s = std::sin(w0);
    const double beta = std::sqrt((A * A + 1) / slope - (A - 1) * (A - 1));
    return biquad(A * ((A + 1) - (A - 1) * c + beta * s), 2 * A * ((A - 1) - (A + 1) * c),
                  A * ((A + 1) - (A - 1) * c - beta * s), (A + 1) + (A - 1) * c + beta * s,
                  -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - beta * s, w);
}

C firstOrder(double g0, double g1, double pole, double w)
{
    const C z1 = std::polar(1.0, -w);
    return (g0 + g1 * z1) / (1.0 - pole * z1);
}

C lowPass1(double fs, double f, double w)
{
    const double p = std::exp(-kTwoPi * f / fs), g0 = (1 - p) / 1.12;
    return firstOrder(g0, 0.12 * g0, p, w);
}

C highPass1(double fs, double f, double w)
{
    const double p = std::exp(-kTwoPi * f / fs), g0 = (1 + p) / 2;
    return firstOrder(g0, -g0, p, w);
}

// The centred high shelf's first-order section: zero at f / G, pole at f x G, G from half the gain.
C highShelfCentred1(double fs, double f, double g, double w)
{
    const double G = std::exp((g / 2) / 8.656);
    const double z = std::exp(-kTwoPi * (f / G) / fs), p = std::exp(-kTwoPi * (f * G) / fs);
    const double g0 = (1 - p) / std::fabs(z - 1);
    return firstOrder(g0, -z * g0, p, w);
}

// The response of n samples of an impulse response at angular frequency w.
C measured(const std::vector<double>& h, double w)
{
    C sum = 0;
    for (std::size_t i = 0; i < h.size(); ++i)
        sum += h[i] * std::polar(1.0, -w * static_cast<double>(i));
    return sum;
}

TYPED_TEST(SpeakerModelTest, TheResponseOfAChosenRecordIsTheProductOfItsDesigns)
{
    // Speaker: a +6 dB peak at 1 kHz (Q 1, biquad) and a first-order high pass at 100 Hz; the
    // fixed low shelf (230 Hz, +4 dB, slope 0.5) and low pass (10 kHz, Q 1); the distortion at zero
    // stress (a linear filter, measured on its own); the default cabinet with one speaker (direct
    // sound through the 3 kHz first-order low pass, the five lines of 58, 54, 56, 77 and 78
    // samples through the 3 kHz first-order high pass at 0.05, the three +6 dB resonances); the
    // default microphone placement with model 13 (one 10 Hz high pass, Q 0.1): a tap of 21 samples
    // and the edge shelf at -0.15 dB.
    const double fs = 44100;
    eq8Block block{};
    block.bandOn[0] = block.bandBiquad[0] = 2006;
    block.band[0].type = OVX_FILTER_EQUALIZER;
    block.band[0].frequency = 1000;
    block.band[0].gainDb = 6;
    block.band[0].q = 1;
    block.bandOn[3] = 2006;   // first-order section
    block.band[3].type = OVX_FILTER_HIGH_PASS;
    block.band[3].frequency = 100;
    block.band[3].q = 0.7f;
    typename TestFixture::Model model;
    model.applyModel(float(fs), block);
    model.designFixedFilters(float(fs));
    model.m_cabinet.prepare(float(fs), cabinet(1));
    model.m_miking.prepare(float(fs), microphone(13), cabinet(1));
    const speakerDistRecord linear{};
    model.prepareDistStage1(float(fs), linear);
    model.prepareDistStage2(float(fs), linear);
    speaker_dist<TypeParam, ovxQualityMode<TypeParam>> dist;
    dist.prepareStage1(TypeParam(fs), &linear);
    dist.prepareStage2(TypeParam(fs), &linear);

    const std::size_t n = 1 << 15;
    std::vector<double> h(n), d(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        h[i] = model.process(i == 0 ? 1.0f : 0.0f, 0);
        d[i] = double(dist.process(TypeParam(i == 0 ? 1 : 0), 0));
    }
    const int lines[5] = {58, 54, 56, 77, 78};
    for (double f : {60.0, 150.0, 300.0, 700.0, 1000.0, 2500.0, 5000.0, 9000.0, 14000.0})
    {
        SCOPED_TRACE(testing::Message() << f << " Hz");
        const double w = 2 * M_PI * f / fs;
        C reflections = 0;
        for (int k : lines)
            reflections += std::polar(1.0, -w * k);
        const C cab = (0.2 * 0.25 * highPass1(fs, 3000, w) * reflections + lowPass1(fs, 3000, w)) *
                      peaking(fs, 412.5, 6, 0.5, w) * peaking(fs, 300, 6, 0.5, w) * peaking(fs, 750, 6, 0.5, w);
        const C mic = std::polar(1.0, -w * 21) * highPass(fs, 10, 0.1, w) * highShelfCentred1(fs, 4500, -0.15, w);
        const C expected = peaking(fs, 1000, 6, 1, w) * highPass1(fs, 100, w) * lowShelf(fs, 230, 4, 0.5, w) *
                           lowPass(fs, 10000, 1, w) * measured(d, w) * cab * mic;
        const double got = 20 * std::log10(std::abs(measured(h, w)));
        // Single-precision coefficients of the low corners cost the float build a few hundredths.
        EXPECT_NEAR(got, 20 * std::log10(std::abs(expected)), sizeof(TypeParam) == 4 ? 0.05 : 0.001);
    }
}

} // namespace
