// The diode gate: its record, the worked corners, gains and poles of the gate table at both ends
// of the gate control, the envelope sets, the envelope's range, and damaged sidechains and records.

#include "nonlinear_test_support.h"

#include "ovxcDiodeGate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using nonlinear_test::EngineInstances;

template <typename I>
class DiodeGateTest : public ::testing::Test
{
protected:
    using T = typename I::T;
    using Gate = ovxcDiodeGate<T, I::M>;

    static std::unique_ptr<Gate> make(float level, float rate = 44100.0f)
    {
        ovxcDiodeGateRecord r;
        Gate::setDefaultRecord(&r, -1);
        r.gateLevel = level;
        auto gate = std::make_unique<Gate>();
        gate->configure(rate, &r);
        return gate;
    }
    // The corner and divider gain of a table entry, from its first-order coefficients.
    static double cornerOf(const typename Gate::Coefficients& k, double rate)
    {
        return -std::log(double(k.p)) * rate / 6.283;
    }
    static double gainOf(const typename Gate::Coefficients& k) { return double(k.g0) * 1.12 / (1.0 - double(k.p)); }
};
TYPED_TEST_SUITE(DiodeGateTest, EngineInstances);

TEST(DiodeGateRecord, DefaultsAndLayout)
{
    ovxcDiodeGateRecord r;
    std::memset(r.reserved, 0x33, sizeof r.reserved);
    ovxcDiodeGate<float, 0>::setDefaultRecord(&r, -1);
    std::uint8_t bytes[48];
    r.writeTo(bytes);
    const float expected[] = {1680000.0f, 1000000.0f, 0.0f, 1e-9f, 0.0f, 1000.0f, 10.0f, 0.0f};
    for (int k = 0; k < 8; ++k)
    {
        float v;
        std::memcpy(&v, bytes + 4 * k, 4);
        EXPECT_EQ(v, expected[k]) << k;
    }
    for (int k = 32; k < 48; ++k)
        EXPECT_EQ(bytes[k], 0x33) << k;  // the reserved bytes are not written
}

TYPED_TEST(DiodeGateTest, GateTableAtFullGateLevel)
{
    auto gate = TestFixture::make(10.0f);
    const auto& table = gate->m_gateTable;
    // Entries 0 to 40: the diode at 12 MOhm, parallel to about 626866 Ohm.
    for (int k = 0; k <= 40; ++k)
    {
        EXPECT_EQ(table[k].p, table[0].p) << k;
        EXPECT_EQ(table[k].g0, table[0].g0) << k;
    }
    EXPECT_NEAR(double(table[0].p), 0.96265, 2e-5);
    EXPECT_NEAR(TestFixture::cornerOf(table[0], 44100.0), 267.2, 0.1);
    EXPECT_NEAR(TestFixture::gainOf(table[0]), 0.7382, 1e-4);
    EXPECT_NEAR(double(table[0].g1), 0.12 * double(table[0].g0), 1e-9);
    // Entries 450 to 499: the diode at 10 kOhm.
    for (int k = 450; k < 500; ++k)
        EXPECT_EQ(table[k].p, table[499].p) << k;
    EXPECT_NEAR(double(table[499].p), 0.09989, 2e-5);
    EXPECT_NEAR(TestFixture::cornerOf(table[499], 44100.0), 16169.0, 2.0);
    EXPECT_NEAR(TestFixture::gainOf(table[499]), 0.99417, 1e-5);
    // In between the gate opens monotonically with the envelope.
    for (int k = 41; k < 450; ++k)
        EXPECT_LE(table[k].p, table[k - 1].p) << k;

    // The envelope sets.
    EXPECT_NEAR(double(gate->m_attack.p), 0.86721, 1e-5);
    EXPECT_NEAR(double(gate->m_release.p), 0.99858, 1e-5);
    EXPECT_NEAR(double(gate->m_release.g0), (1.0 - double(gate->m_release.p)) / 1.12, 1e-7);
    EXPECT_EQ(gate->m_sidechainScale, 1000.0f);
}

TYPED_TEST(DiodeGateTest, GateLevelZeroIsPracticallyOpen)
{
    auto gate = TestFixture::make(0.0f);
    for (int k = 0; k < 500; ++k)
    {
        EXPECT_NEAR(double(gate->m_gateTable[k].p), 0.04602, 2e-5) << k;
        const double g = TestFixture::gainOf(gate->m_gateTable[k]);
        EXPECT_GE(g, 0.99852 - 1e-5) << k;
        EXPECT_LE(g, 0.99881 + 1e-5) << k;
    }
}

TYPED_TEST(DiodeGateTest, SetGateLevelIsHeldToItsRange)
{
    auto gate = TestFixture::make(3.0f), full = TestFixture::make(10.0f), open = TestFixture::make(0.0f);
    gate->setGateLevel(14.0f);
    EXPECT_EQ(float(gate->m_record.gateLevel), 14.0f);
    EXPECT_EQ(gate->m_gateTable[0].p, full->m_gateTable[0].p);
    gate->setGateLevel(-2.0f);
    EXPECT_EQ(gate->m_gateTable[0].p, open->m_gateTable[0].p);
    // Before any configure the stored rate is 44100 Hz (and the record zero).
    typename TestFixture::Gate fresh, reference;
    EXPECT_EQ(fresh.m_sampleRate, 44100.0f);
    fresh.setGateLevel(10.0f);
    ovxcDiodeGateRecord zero;
    zero.gateLevel = 10.0f;
    reference.configure(44100.0f, &zero);
    EXPECT_EQ(fresh.m_gateTable[499].p, reference.m_gateTable[499].p);
    EXPECT_EQ(fresh.m_release.p, reference.m_release.p);
}

TYPED_TEST(DiodeGateTest, EnvelopeOpensAndClosesTheGate)
{
    using T = typename TestFixture::T;
    auto gate = TestFixture::make(10.0f);
    // A full-scale sidechain drives the envelope to 1000 mV: the last, open entry.
    for (int n = 0; n < 4410; ++n)
        gate->process(T(0), T(1), 0);
    EXPECT_NEAR(double(gate->m_envelopeFilter.y1[0]), 1000.0, 1.0);
    // Silence lets it decay to 0, the most closed entry.
    for (int n = 0; n < 10 * 44100; ++n)
        gate->process(T(0), T(0), 0);
    EXPECT_LT(double(gate->m_envelopeFilter.y1[0]), 1.0);

    // The same signal on both channels gives the same output.
    auto stereo = TestFixture::make(6.0f);
    const std::vector<double> x = ovxTestSignals::silenceThenBurst(0.3, 2000, 8000);
    for (std::size_t n = 0; n < x.size(); ++n)
        ASSERT_EQ(stereo->process(T(x[n]), T(x[n]), 0), stereo->process(T(x[n]), T(x[n]), 1)) << n;

    // A quiet note is dulled and lowered more than a loud one.
    auto quiet = TestFixture::make(10.0f), loud = TestFixture::make(10.0f);
    const std::vector<double> s = ovxTestSignals::sine(3000.0, 1.0, 44100.0, 22050);
    double quietPeak = 0, loudPeak = 0;
    for (std::size_t n = 0; n < s.size(); ++n)
    {
        const double q = double(quiet->process(T(0.002 * s[n]), T(0.002 * s[n]), 0)) / 0.002;
        const double l = double(loud->process(T(0.5 * s[n]), T(0.5 * s[n]), 0)) / 0.5;
        if (n > s.size() / 2)
        {
            quietPeak = std::max(quietPeak, std::fabs(q));
            loudPeak = std::max(loudPeak, std::fabs(l));
        }
    }
    EXPECT_LT(quietPeak, 0.2);
    EXPECT_GT(loudPeak, 0.9);
}

TYPED_TEST(DiodeGateTest, DamagedSidechainsDoNotStickTheEnvelope)
{
    using T = typename TestFixture::T;
    auto gate = TestFixture::make(10.0f);
    const T bad[] = {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(),
                     -std::numeric_limits<T>::infinity(), T(1e30)};
    for (T side : bad)
    {
        ASSERT_TRUE(std::isfinite(double(gate->process(T(0.1), side, 1))));
        // The envelope recovers instead of sticking.
        for (int n = 0; n < 100; ++n)
            ASSERT_TRUE(std::isfinite(double(gate->process(T(0.1), T(0.2), 1))));
        EXPECT_TRUE(std::isfinite(double(gate->m_envelopeFilter.y1[1])));
    }

}

// A run in place is the signal as its own sidechain a sample at a time, bit for bit, whatever the
// runs' lengths: the histories carried between runs, the channels apart, and samples so large
// that the single-precision envelope overflows and starts again from 0.
TYPED_TEST(DiodeGateTest, ARunGivesTheSingleStepsBits)
{
    using T = typename TestFixture::T;
    auto single = TestFixture::make(8.0f), runs = TestFixture::make(8.0f);
    std::vector<double> x = ovxTestSignals::silenceThenBurst(0.4, 700, 1900);
    x[1000] = 1e36;
    x[1400] = -1e36;
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(c);
        std::vector<T> expected(x.size()), got(x.size());
        for (std::size_t n = 0; n < x.size(); ++n)
        {
            expected[n] = single->process(T(x[n]), T(x[n]), c);
            got[n] = T(x[n]);
        }
        const int lengths[] = {0, 1, 7, 64, 3, 256, 33};
        for (std::size_t at = 0, k = 0; at < got.size(); ++k)
        {
            const int n = std::min(lengths[k % 7], int(got.size() - at));
            runs->processRun(got.data() + at, n, c);
            at += std::size_t(n);
        }
        for (std::size_t n = 0; n < x.size(); ++n)
            ASSERT_EQ(0, std::memcmp(&expected[n], &got[n], sizeof(T))) << n;
        EXPECT_EQ(runs->m_envelopeFilter.y1[c], single->m_envelopeFilter.y1[c]);
        EXPECT_EQ(runs->m_gateFilter.y1[c], single->m_gateFilter.y1[c]);
    }
}

} // namespace
