// The 2x oversampler: its rate-free filter design, the calling protocol, pass-through at factor 1,
// separate channels, and the response of the round trip (flat pass band, rejected images).

#include "nonlinear_test_support.h"

#include "ovxcOversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace {

using nonlinear_test::EngineInstances;

template <typename I>
class OversamplerTest : public ::testing::Test
{
protected:
    using T = typename I::T;
    using Oversampler = ovxcOversampler<T, I::M>;

    // One input sample through the protocol with `chain` applied at the high rate.
    static T run(Oversampler& os, T x, int ch, const std::function<T(T)>& chain, int* passes = nullptr)
    {
        T s = os.push(x, ch);
        T y = T(-99);
        int n = 0;
        while (os.pull(&y, ch))
        {
            os.store(chain(s), ch);
            s = os.secondSample(ch);
            ++n;
        }
        if (passes)
            *passes = n;
        return y;
    }
};
TYPED_TEST_SUITE(OversamplerTest, EngineInstances);

TYPED_TEST(OversamplerTest, DesignIsAQuarterOfTheDoubledRate)
{
    using T = typename TestFixture::T;
    typename TestFixture::Oversampler os;
    EXPECT_EQ(os.m_factor, 2);
    EXPECT_EQ(os.designFilters(), 2);
    for (const auto* f : {&os.m_upFilter, &os.m_downFilter})
    {
        EXPECT_EQ(f->type, OVX_FILTER_LOW_PASS);
        EXPECT_EQ(f->sampleRate, T(1));
        EXPECT_EQ(f->frequency, T(0.25f));
        EXPECT_EQ(f->q, T(0.7f));
        EXPECT_NEAR(double(f->w0), 1.57075, 1e-6);
    }
}

TYPED_TEST(OversamplerTest, Protocol)
{
    using T = typename TestFixture::T;
    typename TestFixture::Oversampler os, reference;
    // The first push interpolates from 0: the first high-rate sample is the filter's answer to x / 2.
    const T first = os.push(T(0.8), 0);
    EXPECT_EQ(first, reference.m_upFilter.processBiquad(T(0.4), 0));
    EXPECT_EQ(os.secondSample(0), reference.m_upFilter.processBiquad(T(0.8), 0));
    // A pull right after the push asks for the samples and writes nothing.
    T out = T(5);
    EXPECT_TRUE(os.pull(&out, 0));
    EXPECT_EQ(out, T(5));
    os.store(T(1), 0);
    EXPECT_TRUE(os.pull(&out, 0));
    os.store(T(2), 0);
    EXPECT_FALSE(os.pull(&out, 0));
    EXPECT_EQ(os.m_outA[0], T(1));
    EXPECT_EQ(os.m_outB[0], T(2));

    // The loop body runs exactly twice; a constant settles at itself through an identity chain.
    typename TestFixture::Oversampler settle;
    T y = 0;
    for (int n = 0; n < 200; ++n)
    {
        int passes = 0;
        y = TestFixture::run(settle, T(0.3), 1, [](T s) { return s; }, &passes);
        ASSERT_EQ(passes, 2);
    }
    EXPECT_NEAR(double(y), 0.3, 1e-6);

    // designFilters is the reset.
    settle.designFilters();
    EXPECT_EQ(settle.m_prevInput[1], T(0));
    EXPECT_EQ(settle.m_upFilter.y1[1], T(0));
    EXPECT_EQ(settle.m_count[1], 0);
}

TYPED_TEST(OversamplerTest, FactorOnePassesThrough)
{
    using T = typename TestFixture::T;
    typename TestFixture::Oversampler os;
    os.m_factor = 1;
    const std::vector<double> x = ovxTestSignals::pluck(220.0, 1.0, 44100.0, 300);
    for (double v : x)
    {
        int passes = 0;
        EXPECT_EQ(os.push(T(v), 0), T(v));
        os.m_count[0] = 0;
        EXPECT_EQ(TestFixture::run(os, T(v), 0, [](T s) { return s * T(3); }, &passes), T(v) * T(3));
        ASSERT_EQ(passes, 1);
    }
}

TYPED_TEST(OversamplerTest, ChannelsAreSeparate)
{
    using T = typename TestFixture::T;
    typename TestFixture::Oversampler both, left, right;
    const std::vector<double> a = ovxTestSignals::sine(1000.0, 0.5, 44100.0, 400);
    const std::vector<double> b = ovxTestSignals::pluck(150.0, 0.7, 44100.0, 400);
    auto square = [](T s) { return s * s; };
    for (std::size_t n = 0; n < a.size(); ++n)
    {
        ASSERT_EQ(TestFixture::run(both, T(a[n]), 0, square), TestFixture::run(left, T(a[n]), 0, square)) << n;
        ASSERT_EQ(TestFixture::run(both, T(b[n]), 1, square), TestFixture::run(right, T(b[n]), 1, square)) << n;
    }
}

// Amplitude of one frequency in a signal (a single-bin DFT over whole periods).
double amplitudeAt(const std::vector<double>& signal, double hz, double rate)
{
    std::complex<double> sum = 0;
    for (std::size_t n = 0; n < signal.size(); ++n)
        sum += signal[n] * std::polar(1.0, -2.0 * M_PI * hz * double(n) / rate);
    return 2.0 * std::abs(sum) / double(signal.size());
}

TYPED_TEST(OversamplerTest, PassBandIsFlatAndImagesAreRejected)
{
    using T = typename TestFixture::T;
    const double rate = 48000.0;
    struct Case
    {
        double hz;
        double minGainDb, maxGainDb;   // round trip through an identity chain
        double imageRejectionDb;       // high-rate stream: image at rate - f against f
    };
    // Linear interpolation puts a zero at the image of 0 Hz; the two low passes at the input's
    // Nyquist frequency take the rest. Figures at 48 kHz: -0.53 dB and 56 dB rejection at 6 kHz,
    // -2.4 dB and 31 dB at 12 kHz, -6.5 dB and 14 dB at 18 kHz.
    const Case cases[] = {
        {375.0, -0.01, 0.01, 120.0},
        {1500.0, -0.05, 0.01, 90.0},
        {6000.0, -0.7, -0.4, 50.0},
        {12000.0, -2.7, -2.1, 28.0},
        {18000.0, -7.0, -6.0, 12.0},
    };
    for (const Case& c : cases)
    {
        typename TestFixture::Oversampler os;
        const std::vector<double> x = ovxTestSignals::sine(c.hz, 1.0, rate, 9600);
        std::vector<double> out, high;
        for (double v : x)
        {
            out.push_back(double(TestFixture::run(os, T(v), 0, [&](T s) {
                high.push_back(double(s));
                return s;
            })));
        }
        const std::vector<double> settledOut(out.begin() + 4800, out.end());
        const std::vector<double> settledHigh(high.begin() + 9600, high.end());
        const double gainDb = 20.0 * std::log10(amplitudeAt(settledOut, c.hz, rate));
        EXPECT_GT(gainDb, c.minGainDb) << c.hz;
        EXPECT_LT(gainDb, c.maxGainDb) << c.hz;
        const double wanted = amplitudeAt(settledHigh, c.hz, 2 * rate);
        const double image = amplitudeAt(settledHigh, rate - c.hz, 2 * rate);
        EXPECT_GT(20.0 * std::log10(wanted / image), c.imageRejectionDb) << c.hz;
    }
}

} // namespace
