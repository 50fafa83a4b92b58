// The half-rate resampler on its own, and the convolver's half-rate path against its full-rate path.

#include "convolverTestSupport.h"
#include "ovxQuickDoubleHalf.h"

#include <complex>

using namespace convtest;

template <typename Build>
class HalfRateTest : public ::testing::Test
{
};
TYPED_TEST_SUITE(HalfRateTest, Builds);

TYPED_TEST(HalfRateTest, FirstSingleSamplePairsWithThePendingZero)
{
    using T = typename TypeParam::Sample;
    ovxQuickDoubleHalf<T, TypeParam::kMode> half;
    ovxcHalfBandFilter<T, TypeParam::kMode> reference(4, false);
    T x[1] = {T(0.8)};
    EXPECT_EQ(half.decimate(x, 1, 0), 1);
    const T a = reference.process(T(0), 0);
    const T b = reference.process(T(0.8), 0);
    EXPECT_EQ(x[0], (a + b) * T(0.5));
    EXPECT_FALSE(half.pendingFlag[0]);
    // A single sample with nothing pending waits; the next call pairs it with its own first one.
    T y[1] = {T(0.3)};
    EXPECT_EQ(half.decimate(y, 1, 0), 0);
    EXPECT_TRUE(half.pendingFlag[0]);
    EXPECT_EQ(half.pendingSample[0], T(0.3));
    EXPECT_TRUE(half.pendingFlag[1]);   // the other channel keeps its own pairing
}

TYPED_TEST(HalfRateTest, BlocksOf441AlternateAndComeBackWhole)
{
    using T = typename TypeParam::Sample;
    ovxQuickDoubleHalf<T, TypeParam::kMode> half;
    std::vector<T> block(441);
    int expected = 221;
    for (int call = 0; call < 6; ++call)
    {
        for (T& v : block)
            v = T(0.1);
        const int m = half.decimate(block.data(), 441, 0);
        EXPECT_EQ(m, expected) << call;
        half.interpolate(block.data(), m, 441, 0);
        expected = expected == 221 ? 220 : 221;
    }
    // Even blocks keep the pending sample for ever and never owe a copy.
    ovxQuickDoubleHalf<T, TypeParam::kMode> even;
    std::vector<T> b(256, T(0.2));
    for (int call = 0; call < 4; ++call)
    {
        const int m = even.decimate(b.data(), 256, 1);
        EXPECT_EQ(m, 128);
        EXPECT_TRUE(even.pendingFlag[1]);
        even.interpolate(b.data(), m, 256, 1);
        EXPECT_FALSE(even.owedFlag[1]);
    }
}

TYPED_TEST(HalfRateTest, BlocksOfAnyLengthGiveTheWholeStreamsPairing)
{
    using T = typename TypeParam::Sample;
    constexpr int kMode = TypeParam::kMode;
    const std::vector<double> x = noise(64, 19);
    const int lengths[] = {5, 4, 1, 6, 3, 3, 1, 1, 2, 7, 31};   // 64 samples in all

    // Block by block, as the convolver drives it.
    ovxQuickDoubleHalf<T, kMode> half;
    std::vector<T> blocks;
    std::size_t done = 0;
    for (const int count : lengths)
    {
        std::vector<T> block(x.begin() + static_cast<std::ptrdiff_t>(done),
                             x.begin() + static_cast<std::ptrdiff_t>(done) + count);
        const int m = half.decimate(block.data(), count, 0);
        half.interpolate(block.data(), m, count, 0);
        blocks.insert(blocks.end(), block.begin(), block.end());
        done += static_cast<std::size_t>(count);
    }
    ASSERT_EQ(done, x.size());
    EXPECT_EQ(half.owedFlag[0], !half.pendingFlag[0]);

    // The whole stream at once: a zero ahead of it, pairs averaged, smoothed, each half-rate
    // sample held twice, the first 64 of those filtered again.
    ovxcHalfBandFilter<T, kMode> h2(4, false), h1(4, false);
    ovxcGenfilter<T, kMode> smooth;
    smooth.initLowPass(T(44100), T(22050), T(0.7f));
    std::vector<T> stream(1, T(0));
    stream.insert(stream.end(), x.begin(), x.end());
    std::vector<T> expanded;
    for (std::size_t k = 0; k + 1 < stream.size(); k += 2)
    {
        const T a = h2.process(stream[k], 0);
        const T b = h2.process(stream[k + 1], 0);
        const T y = smooth.processBiquad((a + b) * T(0.5), 0);
        expanded.push_back(y);
        expanded.push_back(y);
    }
    ASSERT_GE(expanded.size(), 64u);
    for (std::size_t i = 0; i < 64; ++i)
        EXPECT_EQ(blocks[i], h1.process(expanded[i], 0)) << i;
}

TYPED_TEST(HalfRateTest, OneFrameBlocksWithNothingPendingWriteTheOwedCopy)
{
    using T = typename TypeParam::Sample;
    ovxQuickDoubleHalf<T, TypeParam::kMode> half;
    T block[3] = {T(0.5), T(0.5), T(0.5)};
    const int m = half.decimate(block, 3, 0);   // pending zero + 3 samples: 2 pairs, nothing pending
    ASSERT_EQ(m, 2);
    half.interpolate(block, m, 3, 0);            // 3 = 2 x 2 - 1: the last copy is owed
    ASSERT_TRUE(half.owedFlag[0]);
    const T carry = half.carrySample[0];
    T one[1] = {T(0.5)};
    const int none = half.decimate(one, 1, 0);   // waits for a partner
    ASSERT_EQ(none, 0);
    half.interpolate(one, none, 1, 0);           // only the owed copy: no half-rate sample is read
    EXPECT_FALSE(half.owedFlag[0]);
    EXPECT_EQ(half.carrySample[0], carry);
    EXPECT_TRUE(std::isfinite(double(one[0])));
}

TYPED_TEST(HalfRateTest, TinyValuesComeOutAsExactZeros)
{
    using T = typename TypeParam::Sample;
    ovxQuickDoubleHalf<T, TypeParam::kMode> half;
    const T tiny = sizeof(T) == 4 ? T(1e-39f) : T(1e-310);
    std::vector<T> block(4000, tiny);
    const int m = half.decimate(block.data(), 4000, 0);
    half.interpolate(block.data(), m, 4000, 0);
    for (const T v : block)
        ASSERT_EQ(v, T(0));
}

// ---- through the convolver ------------------------------------------------------------------------

namespace {

// Magnitude of the DFT of x at frequency f (Hz), by direct summation. No window: the signals
// start and end in silence, and the two paths' different latencies must not weigh them apart.
double magnitudeAt(const std::vector<double>& x, double f, double rate)
{
    std::complex<double> sum = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        sum += x[i] * std::polar(1.0, -2 * M_PI * f * static_cast<double>(i) / rate);
    return std::abs(sum);
}

} // namespace

TYPED_TEST(HalfRateTest, HalfRatePathMatchesTheFullRatePathBelowAQuarterOfTheRate)
{
    using T = typename TypeParam::Sample;
    using Conv = Convolver<TypeParam, 9>;
    constexpr double rate = 44100;
    // A unit impulse, so each path's own response shows; loaded for the rate each runs at (the
    // half-rate path's impulse is half as long in samples and twice as loud by the partition
    // scale, as a resampled impulse would be).
    const std::vector<double> unit(1, 1.0);
    Conv full, half;
    loadKnownImpulse(full, unit, unit, float(rate));
    {
        auto prepared = std::make_unique<ovxcPreparedImpulse<T>>();
        FFTReal<T> fft(Conv::N);
        const T one = 1;
        half.partitionImpulse(&one, &one, 1, 22050.0f, *prepared, fft);
        IRSettings record{};
        IRSettings::setDefaults(record);
        record.mix = 10;
        prepared->settings = record;   // half rate on
        prepared->fftSize = Conv::N;
        prepared->engineRate = float(rate);
        prepared->runRate = float(rate / 2);
        prepared->loaded = true;
        ASSERT_TRUE(half.commitLoad(&record, prepared));
    }
    // The sweep, then silence long enough for both paths' latency.
    const std::size_t sweepFrames = 1 << 15, frames = sweepFrames + 4096;
    const std::vector<double> sweep = [&] {
        std::vector<double> s(frames, 0.0);
        const double f0 = 20, f1 = 20000, seconds = sweepFrames / rate, k = std::log(f1 / f0);
        for (std::size_t i = 0; i < sweepFrames; ++i)
        {
            const double t = static_cast<double>(i) / rate;
            s[i] = 0.5 * std::sin(2 * M_PI * f0 * seconds / k * (std::exp(t / seconds * k) - 1.0));
        }
        return s;
    }();
    auto run = [&](Conv& conv) {
        std::vector<T> a(sweep.begin(), sweep.end());
        for (std::size_t done = 0; done < frames; done += 300)
        {
            T* buffers[1] = {a.data() + done};
            conv.processBuffers(buffers, static_cast<int>(std::min<std::size_t>(300, frames - done)), 1);
        }
        return std::vector<double>(a.begin(), a.end());
    };
    const std::vector<double> a = run(full), b = run(half);
    auto gainDb = [&](double f) { return 20 * std::log10(magnitudeAt(b, f, rate) / magnitudeAt(a, f, rate)); };
    // Below a sixteenth of the rate the two paths agree within 0.3 dB; up to a fifth of the rate
    // the half-rate path rolls off smoothly (the hold and the smoothing low pass), with no peak and
    // less than 4.5 dB down; above three tenths it has given the band up.
    double previous = 0.5;
    for (double f = 100; f < rate / 5; f *= 1.25)
    {
        const double db = gainDb(f);
        if (f < rate / 16)
        {
            EXPECT_NEAR(db, 0.0, 0.3) << f << " Hz";
        }
        EXPECT_GT(db, -4.5) << f << " Hz";
        EXPECT_LT(db, previous + 0.05) << f << " Hz";
        previous = db;
    }
    for (const double f : {0.3 * rate, 0.35 * rate, 0.4 * rate, 0.45 * rate})
        EXPECT_LT(gainDb(f), -60.0) << f << " Hz";
}
