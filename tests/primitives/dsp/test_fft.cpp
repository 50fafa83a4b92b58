// Real FFT against a direct DFT (layout, sign, no scaling), its tables, and the Hann window.

#include "AnalysisWindow.h"
#include "FFTReal.h"
#include "ovxVectorUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

// The spectrum in the transform's layout, by the definition, in double precision.
std::vector<double> directSpectrum(const std::vector<double>& x)
{
    const std::size_t n = x.size();
    std::vector<double> spectrum(n, 0.0);
    // The layout keeps real parts at 0 to n/2 and negated imaginary parts above. For n = 8,
    // entries 0 to 4 are real parts and 5 to 7 belong to bins 1 to 3. The upper half of the bins
    // is left out, since a real signal makes them conjugates of the lower ones.
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        double re = 0, im = 0;
        for (std::size_t t = 0; t < n; ++t)
        {
            // Taking k x t modulo n keeps the angle within one turn, so sine and cosine lose no
            // accuracy at large products.
            const double angle = 2 * kPi * double((k * t) % n) / double(n);
            re += x[t] * std::cos(angle);
            im -= x[t] * std::sin(angle);
        }
        spectrum[k] = re;
        // Bins 0 and n/2 of a real signal have no imaginary part and no slot for one. With k = 0
        // the store would overwrite the real part of bin n/2, and with k = n/2 it would fall past
        // the end.
        if (k > 0 && k < n / 2)
            spectrum[n / 2 + k] = -im;  // imaginary part with its sign reversed
    }
    return spectrum;
}

// Samples from a spectrum in the transform's layout, unscaled, by the definition.
std::vector<double> directInverse(const std::vector<double>& spectrum)
{
    const std::size_t n = spectrum.size();
    std::vector<double> x(n, 0.0);
    for (std::size_t t = 0; t < n; ++t)
    {
        // Bins 0 and n/2 have no mirror and are added once; at n/2 the cosine is just +1 and -1 in
        // turn. For n = 1 both would be entry 0, so the second term is dropped.
        double sum = spectrum[0] + (n > 1 ? spectrum[n / 2] * ((t % 2) ? -1.0 : 1.0) : 0.0);
        for (std::size_t k = 1; k < n / 2; ++k)
        {
            const double angle = 2 * kPi * double((k * t) % n) / double(n);
            // Bin k = re - i s with s the stored value; its mirror adds the conjugate.
            sum += 2 * (spectrum[k] * std::cos(angle) + spectrum[n / 2 + k] * std::sin(angle));
        }
        x[t] = sum;
    }
    return x;
}

std::vector<double> randomSignal(std::size_t n, unsigned seed)
{
    // The generator is seeded by the caller, so the same seed and length repeat the same values,
    // between -1 and 1.
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x)
        v = uniform(generator);
    return x;
}

// References are computed in double for both sample types, so the tolerance mainly has to cover
// the rounding of the transform under test. For float at N = 1024 it is 4e-6 x 32 x 10, about
// 1.3e-3.
template <typename T>
class FFTTest : public ::testing::Test
{
protected:
    // Rounding grows with log2 N; scale by the spectrum's size.
    static double tolerance(int n) { return (std::is_same_v<T, float> ? 4e-6 : 1e-13) * std::sqrt(double(n)) * std::log2(double(n) + 1); }

    static std::vector<T> narrow(const std::vector<double>& v) { return std::vector<T>(v.begin(), v.end()); }
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FFTTest, SampleTypes);

TYPED_TEST(FFTTest, MatchesTheDirectTransformBothWays)
{
    using T = TypeParam;
    for (int n : {1, 2, 4, 8, 16, 32, 64, 256, 1024})
    {
        FFTReal<T> fft(n);
        const std::vector<T> signal = TestFixture::narrow(randomSignal(n, 1234u + unsigned(n)));
        // The reference is built from the samples already rounded to T. Using the original doubles
        // would add the rounding of the input to the measured error.
        const std::vector<double> expected = directSpectrum(std::vector<double>(signal.begin(), signal.end()));
        std::vector<T> spectrum(n);
        fft.forwardTransform(spectrum.data(), signal.data());
        const double tolerance = TestFixture::tolerance(n);
        for (int k = 0; k < n; ++k)
            ASSERT_NEAR(double(spectrum[k]), expected[k], tolerance) << "N " << n << " entry " << k;

        // The inverse gets its own random spectrum and not the forward result, so matching errors
        // in the two directions cannot cancel out.
        const std::vector<T> randomSpectrum = TestFixture::narrow(randomSignal(n, 99u + unsigned(n)));
        const std::vector<double> expectedSignal =
            directInverse(std::vector<double>(randomSpectrum.begin(), randomSpectrum.end()));
        std::vector<T> out(n);
        fft.inverseTransform(randomSpectrum.data(), out.data());
        for (int t = 0; t < n; ++t)
            ASSERT_NEAR(double(out[t]), expectedSignal[t], 2 * tolerance) << "N " << n << " sample " << t;
    }
}

// These sums are small whole numbers, exact in both precisions, so equality is required. Here x0 +
// x2 = 5 and x1 + x3 = 10, giving 15 and -5. Bin 1 is -3 + 6i, and its imaginary part is stored
// negated as -6.
TYPED_TEST(FFTTest, SmallLengthsComputedDirectly)
{
    using T = TypeParam;
    const T x[4] = {T(1), T(2), T(4), T(8)};
    T spectrum[4];
    FFTReal<T> four(4);
    four.forwardTransform(spectrum, x);
    EXPECT_EQ(spectrum[0], T(15));   // (x0 + x2) + (x1 + x3)
    EXPECT_EQ(spectrum[1], T(-3));   // x0 - x2
    EXPECT_EQ(spectrum[2], T(-5));   // (x0 + x2) - (x1 + x3)
    EXPECT_EQ(spectrum[3], T(-6));   // x1 - x3
    FFTReal<T> two(2);
    // The arrays are longer than this transform; only the first two samples count: 1 + 2 = 3 and 1
    // - 2 = -1.
    two.forwardTransform(spectrum, x);
    EXPECT_EQ(spectrum[0], T(3));
    EXPECT_EQ(spectrum[1], T(-1));
    FFTReal<T> one(1);
    // A length of 1 passes its one sample through, here the fourth, 8.
    one.forwardTransform(spectrum, x + 3);
    EXPECT_EQ(spectrum[0], T(8));
}

// Neither direction scales, so the pair returns n times the signal and the comparison divides by
// n. A caller that wants its samples back has to do the same.
TYPED_TEST(FFTTest, RoundTripMultipliesByN)
{
    using T = TypeParam;
    for (int n : {1, 2, 4, 8, 512, 4096, 8192, 16384, 32768})
    {
        FFTReal<T> fft(n);
        const std::vector<T> signal = TestFixture::narrow(randomSignal(n, 7u));
        std::vector<T> spectrum(n), back(n);
        fft.forwardTransform(spectrum.data(), signal.data());
        fft.inverseTransform(spectrum.data(), back.data());
        // Passes longer than 4096 points rotate an oscillator through each block, which adds
        // rounding that grows with the block; shorter ones read exact table values.
        const bool float32 = std::is_same_v<T, float>;
        const double tolerance = n > 8192 ? (float32 ? 1e-3 : 1e-11) : (float32 ? 1e-6 : 2e-15);
        for (int t = 0; t < n; ++t)
            ASSERT_NEAR(double(back[t]) / n, double(signal[t]), tolerance) << "N " << n << " sample " << t;
    }
}

TYPED_TEST(FFTTest, EveryVectorUnitGivesTheBitsOfOneValueAtATime)
{
    // The passes take the widest registers the unit has where a level holds more than one of
    // them, one register a block where it holds exactly one, the 16-byte ones below that, and
    // single values on the shortest levels: each unit must give exactly the bits of every pass
    // taken one value at a time, both ways, on every length from the shortest pass to the
    // oscillators' passes (the tests above hold the transform to the direct one).
    using T = TypeParam;
    // The switches are static and outlast the FFTReal objects, so a setting left behind would
    // change how later tests run. The destructor puts them back however the body is left.
    struct Restore
    {
        ~Restore()
        {
            FFTReal<T>::forceOneValueAtATime(false);
            ovxVectorUnit::forceBaseline(false);
        }
    } restore;
    for (int n : {8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384})
    {
        SCOPED_TRACE(testing::Message() << "N " << n);
        FFTReal<T> fft(n);
        const std::vector<T> signal = TestFixture::narrow(randomSignal(n, 11u + unsigned(n)));
        const std::vector<T> given = TestFixture::narrow(randomSignal(n, 13u + unsigned(n)));
        FFTReal<T>::forceOneValueAtATime(true);
        std::vector<T> spectrum(n), samples(n);
        fft.forwardTransform(spectrum.data(), signal.data());
        fft.inverseTransform(given.data(), samples.data());
        // Single-value mode must be off before the units run, or the loop below would compare that
        // path with itself.
        FFTReal<T>::forceOneValueAtATime(false);
        for (ovxVectorUnit::Unit unit :
             {ovxVectorUnit::Unit::baseline, ovxVectorUnit::Unit::avx2, ovxVectorUnit::Unit::avx512})
        {
            ovxVectorUnit::limitTo(unit);
            // The -7 filling makes an entry that a wide pass failed to write show up as a
            // difference.
            std::vector<T> wideSpectrum(n, T(-7)), wideSamples(n, T(-7));
            fft.forwardTransform(wideSpectrum.data(), signal.data());
            fft.inverseTransform(given.data(), wideSamples.data());
            // Comparing bytes is stricter than comparing values: 0 and -0 are equal as numbers but
            // differ here.
            EXPECT_EQ(0, std::memcmp(wideSpectrum.data(), spectrum.data(), sizeof(T) * spectrum.size()))
                << "forward on " << ovxVectorUnit::activeName();
            EXPECT_EQ(0, std::memcmp(wideSamples.data(), samples.data(), sizeof(T) * samples.size()))
                << "inverse on " << ovxVectorUnit::activeName();
        }
    }
}

TYPED_TEST(FFTTest, LongPassesWithOscillatorsMatchTheDirectTransform)
{
    using T = TypeParam;
    // 16384 points: the passes of levels 12 and 13 use the table and an oscillator. Spot-check bins.
    const int n = 16384;
    FFTReal<T> fft(n);
    const std::vector<T> signal = TestFixture::narrow(randomSignal(n, 42u));
    std::vector<T> spectrum(n);
    fft.forwardTransform(spectrum.data(), signal.data());
    // A full direct transform would take over 130 million sample steps at this length, while these
    // nine bins take about 147000. The list has both ends, 0 and 8192, and the bins around a
    // quarter of the length.
    for (int k : {0, 1, 3, 1000, 4095, 4096, 4097, 8191, 8192})
    {
        double re = 0, im = 0;
        for (int t = 0; t < n; ++t)
        {
            const double angle = 2 * kPi * double((std::int64_t(k) * t) % n) / n;
            re += double(signal[t]) * std::cos(angle);
            im -= double(signal[t]) * std::sin(angle);
        }
        const double tolerance = TestFixture::tolerance(n);
        EXPECT_NEAR(double(spectrum[k]), re, tolerance) << k;
        // Bins 0 and 8192 have only a real entry: for k = 0 the index would be the real part of
        // bin 8192, and for k = 8192 it would be one past the end.
        if (k > 0 && k < n / 2)
        {
            EXPECT_NEAR(double(spectrum[n / 2 + k]), -im, tolerance) << k;
        }
    }
}

TYPED_TEST(FFTTest, KnownSignals)
{
    using T = TypeParam;
    const int n = 16384;
    FFTReal<T> fft(n);
    std::vector<T> signal(n), spectrum(n);
    const double tolerance = std::is_same_v<T, float> ? 0.05 : 1e-8;

    // Three whole periods fit the block, so the sine falls into bin 3 alone. Its imaginary part is
    // -N/2, and the layout's reversed sign makes that +8192.
    for (int t = 0; t < n; ++t)
        signal[t] = T(std::sin(2 * kPi * 3 * t / n));
    fft.forwardTransform(spectrum.data(), signal.data());
    EXPECT_NEAR(double(spectrum[3]), 0.0, tolerance);
    EXPECT_NEAR(double(spectrum[8192 + 3]), 8192.0, tolerance);  // +N/2 for a sine

    // A cosine lands in the real part, so the same height now appears at entry 5 and the imaginary
    // slot stays near 0.
    for (int t = 0; t < n; ++t)
        signal[t] = T(std::cos(2 * kPi * 5 * t / n));
    fft.forwardTransform(spectrum.data(), signal.data());
    EXPECT_NEAR(double(spectrum[5]), 8192.0, tolerance);
    EXPECT_NEAR(double(spectrum[8192 + 5]), 0.0, tolerance);

    // A constant gathers in entry 0 and an alternating signal in entry n/2, both with the height
    // n. These sums are whole numbers and must be exact; elsewhere equal samples cancel, so 1e-9
    // can be asked of float too.
    for (int length : {8, 64, 16384})
    {
        FFTReal<T> sized(length);
        std::vector<T> ones(length, T(1)), alternating(length), out(length);
        for (int t = 0; t < length; ++t)
            alternating[t] = (t % 2) ? T(-1) : T(1);
        sized.forwardTransform(out.data(), ones.data());
        EXPECT_EQ(out[0], T(length));
        for (int k = 1; k < length; ++k)
            ASSERT_NEAR(double(out[k]), 0.0, 1e-9) << length << " " << k;
        sized.forwardTransform(out.data(), alternating.data());
        EXPECT_EQ(out[length / 2], T(length));
        EXPECT_NEAR(double(out[0]), 0.0, 1e-9);
    }
}

// Callers may go on using the block they passed in, so the transforms must do their work in the
// internal buffer. Each input is copied beforehand and compared exactly afterwards.
TYPED_TEST(FFTTest, TransformsLeaveTheirInputAlone)
{
    using T = TypeParam;
    const int n = 256;
    FFTReal<T> fft(n);
    const std::vector<T> signal = TestFixture::narrow(randomSignal(n, 5u));
    std::vector<T> input = signal, spectrum(n), out(n);
    fft.forwardTransform(spectrum.data(), input.data());
    EXPECT_EQ(input, signal);
    const std::vector<T> spectrumCopy = spectrum;
    fft.inverseTransform(spectrum.data(), out.data());
    EXPECT_EQ(spectrum, spectrumCopy);
    // A second run gives the same result: the scratch carries nothing over.
    std::vector<T> again(n), outAgain(n);
    fft.forwardTransform(again.data(), input.data());
    EXPECT_EQ(again, spectrumCopy);
    fft.inverseTransform(again.data(), outAgain.data());
    EXPECT_EQ(outAgain, out);
}

TYPED_TEST(FFTTest, TableSizes)
{
    using T = TypeParam;
    struct Case
    {
        int n;
        int bitCount;
        int cosEntries;
        int oscillators;
    };
    // From 8 points up the cosine table has n/2 - 4 entries: 4 for 16 points, 2044 for 4096.
    // Oscillators first appear at 8192 points, one for the extra level there and a second at
    // 16384.
    const Case cases[] = {
        {1, 0, 0, 0}, {2, 1, 0, 0}, {4, 2, 0, 0}, {8, 3, 0, 0}, {16, 4, 4, 0},
        {4096, 12, 2044, 0}, {8192, 13, 4092, 1}, {16384, 14, 8188, 2},
    };
    for (const Case& c : cases)
    {
        FFTReal<T> fft(c.n);
        EXPECT_EQ(fft.length, c.n);
        EXPECT_EQ(fft.bitCount, c.bitCount) << c.n;
        EXPECT_EQ(fft.bitReverse.length, 1 << c.bitCount) << c.n;
        EXPECT_EQ(fft.cosTable.length, c.cosEntries) << c.n;
        EXPECT_EQ(fft.buffer.length, c.n) << c.n;
        EXPECT_EQ(fft.oscillators.length, c.oscillators) << c.n;
    }
    FFTReal<T> fft(16384);
    // The second oscillator turns by half the angle of the first. The expected steps are computed
    // in double and narrowed to T, so float is held to the rounded value.
    EXPECT_DOUBLE_EQ(double(fft.oscillators[0].stepCos), double(T(std::cos(kPi / 8192))));
    EXPECT_DOUBLE_EQ(double(fft.oscillators[0].stepSin), double(T(std::sin(kPi / 8192))));
    EXPECT_DOUBLE_EQ(double(fft.oscillators[1].stepSin), double(T(std::sin(kPi / 16384))));
    // Level 4 starts at index 4 and holds cos(i pi / 16).
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(fft.cosTable[4 + i], T(std::cos(i * kPi / 16))) << i;
    // Entry i holds i with its three bits reversed: 1 is 001 and becomes 100, which is 4; 3 is 011
    // and becomes 110, which is 6.
    FFTReal<T> eight(8);
    EXPECT_EQ(std::vector<std::int32_t>(eight.bitReverse.data, eight.bitReverse.data + 8),
              (std::vector<std::int32_t>{0, 4, 2, 6, 1, 5, 3, 7}));
}

// Such a length is accepted without an error. With 6 or 100 the output is filled with zeros; with
// 0 or a negative length there is no entry to write, so the caller's memory must stay untouched.
TYPED_TEST(FFTTest, LengthsThatAreNotPowersOfTwoGiveSilence)
{
    using T = TypeParam;
    for (int n : {0, -8, 6, 100})
    {
        FFTReal<T> fft(n);
        const int size = n > 0 ? n : 1;
        // The 7 tells the two outcomes apart: it has to be replaced by 0 for positive lengths and
        // to survive otherwise.
        std::vector<T> signal(size, T(1)), out(size, T(7));
        fft.forwardTransform(out.data(), signal.data());
        fft.inverseTransform(signal.data(), out.data());
        if (n > 0)
            EXPECT_EQ(out, std::vector<T>(size, T(0))) << n;
        else
            EXPECT_EQ(out[0], T(7)) << n;
    }
}

TYPED_TEST(FFTTest, HannWindow)
{
    using T = TypeParam;
    // The window spans n - 1 steps, so with an even length its peak lies between entries 4095 and
    // 4096. The true weight of both is about 3.7e-8 below 1, which is why exactly 1 is asked of
    // float only.
    const int n = 8192;
    AnalysisWindow<T> window(n);
    ASSERT_EQ(window.count, n);
    EXPECT_EQ(window.windowType, ANALYSIS_WINDOW_HANN);
    // 32 bytes is the width of an AVX register, and aligned loads of that size fault on other
    // addresses.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(window.table.data) % 32, 0u);
    EXPECT_EQ(window.table[0], T(0));
    EXPECT_EQ(window.table[n - 1], T(0));
    if constexpr (std::is_same_v<T, float>)
    {
        EXPECT_EQ(window.table[4095], 1.0f);
        EXPECT_EQ(window.table[4096], 1.0f);
    }
    double sum = 0;
    for (int i = 0; i < n; ++i)
    {
        ASSERT_EQ(window.table[i], window.table[n - 1 - i]) << i;
        ASSERT_NEAR(double(window.table[i]), 0.5 - 0.5 * std::cos(2 * kPi * i / (n - 1)), 1e-7) << i;
        sum += double(window.table[i]);
    }
    // The cosine runs one full period plus its repeated first point, so its sum is 1 and the
    // weights add up to 8192 / 2 - 0.5 = 4095.5.
    EXPECT_NEAR(sum, 4095.5, 1e-2);

    // With one entry the formula's i / (n - 1) would be 0 / 0, so this length needs a value of its
    // own.
    AnalysisWindow<T> single(1);
    EXPECT_EQ(single.table[0], T(1));  // no span to run over: passes the sample
    AnalysisWindow<T> none(0);
    EXPECT_EQ(none.count, 0);

    // Released, a window is empty and applies to nothing.
    window.release();
    EXPECT_EQ(window.count, 0);
    EXPECT_EQ(window.table.data, nullptr);
    T sample = T(3);
    // Source and destination are the same sample, so the 3 survives only if nothing is written.
    window.apply(&sample, &sample, 1, 0);
    EXPECT_EQ(sample, T(3));
}

TYPED_TEST(FFTTest, WindowAppliesWithStrideAndInPlace)
{
    using T = TypeParam;
    AnalysisWindow<T> window(5);  // 0, 0.5, 1, 0.5, 0
    std::vector<T> interleaved = {T(9), T(1), T(9), T(2), T(9), T(3), T(9), T(4), T(9), T(5)};
    std::vector<T> out(5);
    // The last two arguments are the stride and the starting offset, and they apply to the input
    // only: the results are written side by side. The 9s are the other channel; reading them by
    // mistake would give 4.5 in the second place.
    window.apply(interleaved.data(), out.data(), 2, 1);  // reads 1, 2, 3, 4, 5
    const double strided[] = {0, 1, 3, 2, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(double(out[i]), strided[i], 1e-6) << i;

    std::vector<T> block = {T(2), T(2), T(2), T(2), T(2)};
    window.apply(block.data(), block.data(), 1, 0);
    const double inPlace[] = {0, 1, 2, 1, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(double(block[i]), inPlace[i], 1e-6) << i;
}

} // namespace

// The shapes the measurements may ask for, with the numbers their designers worked out.
TEST(AnalysisWindowShapes, WorkedNumbers)
{
    AnalysisWindow<float> hann(8192, ANALYSIS_WINDOW_HANN, 1.0f);
    EXPECT_EQ(hann.table[0], 0.0f);
    EXPECT_EQ(hann.table[8191], 0.0f);
    EXPECT_EQ(hann.table[4095], 1.0f);
    EXPECT_EQ(hann.table[4096], 1.0f);
    // The gain is the length over the sum of the weights, 8192 / 4095.5 = 2.00025, which restores
    // the mean level the window takes away.
    EXPECT_NEAR(hann.gain, 2.00025f, 5e-6f);
    // The reciprocals stand in 1 where a weight is 0.
    EXPECT_EQ(hann.inverseTable[0], 1.0f);
    EXPECT_EQ(hann.inverseTable[8191], 1.0f);
    EXPECT_EQ(hann.inverseTable[4096], 1.0f);
    EXPECT_FLOAT_EQ(hann.inverseTable[2048], 1.0f / hann.table[2048]);

    AnalysisWindow<float> hamming(8192, ANALYSIS_WINDOW_HAMMING, 1.0f);
    // The Hamming ends do not reach 0: 0.54 - 0.46 = 0.08.
    EXPECT_FLOAT_EQ(hamming.table[0], 0.08f);
    EXPECT_FLOAT_EQ(hamming.table[8191], 0.08f);

    AnalysisWindow<float> skewed(8192, ANALYSIS_WINDOW_SKEWED, 1.0f);
    // This shape is measured from its end: the last entry has x = 0 and is exactly 0, whereas the
    // first one keeps about 0.05.
    EXPECT_EQ(skewed.table[8191], 0.0f);
    // The rise x e^(-x^2 r) peaks at x = n / sqrt(2 ln 100) = 2699.25 from the end: index 5492.
    const float* peak = std::max_element(skewed.table.data, skewed.table.data + 8192);
    EXPECT_EQ(peak - skewed.table.data, 5492);
    EXPECT_NEAR(*peak, 0.99927f, 5e-6f);
    EXPECT_NEAR(skewed.table[0], 0.0501f, 5e-5f);

    // The triangle climbs by 2 / n = 0.25 to 1 at index n/2 and ends on 0.25, not 0, so it is not
    // symmetric within the block. Its weights add up to 4, and 8 / 4 gives the gain of 2.
    AnalysisWindow<float> triangle(8, ANALYSIS_WINDOW_TRIANGLE, 1.0f);
    const float expected[] = {0, 0.25f, 0.5f, 0.75f, 1, 0.75f, 0.5f, 0.25f};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(triangle.table[i], expected[i]) << i;
    EXPECT_FLOAT_EQ(triangle.gain, 2.0f);

    // The fill value scales every shape; the gain undoes the shape, not the fill.
    AnalysisWindow<double> scaled(16, ANALYSIS_WINDOW_HANN, 2.0);
    AnalysisWindow<double> unit(16, ANALYSIS_WINDOW_HANN, 1.0);
    for (int i = 0; i < 16; ++i)
        EXPECT_DOUBLE_EQ(scaled.table[i], 2.0 * unit.table[i]);
    EXPECT_DOUBLE_EQ(scaled.gain, unit.gain);
    // Shape number 9 yields a flat window holding the fill value. The gain stays 1 even though the
    // weights are 0.5, because the fill is not undone.
    AnalysisWindow<double> rectangle(4, 9, 0.5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rectangle.table[i], 0.5);
    EXPECT_EQ(rectangle.gain, 1.0);
}

// For this shape the table is all ones and the work is done in apply, which depends on the block's
// own first and last samples. Here the line is 1, 3, 5, 7, 9, and the middle sample leaves 8 - 5 =
// 3.
TEST(AnalysisWindowShapes, LineRemovalTakesAwayTheLineThroughTheEnds)
{
    AnalysisWindow<double> window(5, ANALYSIS_WINDOW_LINE_REMOVAL, 1.0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(window.table[i], 1.0);
    // A ramp from 1 to 9 with a bump in the middle: the ramp goes, the bump stays.
    std::vector<double> block = {1, 3, 8, 7, 9};
    // The block is its own destination, so both end samples must be read before the first result
    // is stored; the first output is 0 and would spoil the line.
    window.apply(block.data(), block.data(), 1, 0);
    const double expected[] = {0, 0, 3, 0, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(block[i], expected[i]) << i;
}

TEST(AnalysisWindowShapes, ReservedShapesAreRefusedAndEmptyWindowsStayEmpty)
{
    // The constructor throws, so no window object comes into being for these two numbers.
    for (int reserved : {2, 3})
        EXPECT_THROW(AnalysisWindow<float>(16, reserved, 1.0f), std::invalid_argument) << reserved;
    AnalysisWindow<float> none(0, ANALYSIS_WINDOW_HAMMING, 1.0f);
    EXPECT_EQ(none.count, 0);
    // With no entries the gain has no value, as length over sum would be 0 / 0. NaN is unequal
    // even to itself, hence isnan and not a comparison.
    EXPECT_TRUE(std::isnan(none.gain));
    // The buffer comes zeroed and aligned to 32 bytes, so its samples can be read before the first
    // write.
    ovxcSampleBuffer<double> sized(10);
    EXPECT_EQ(sized.capacity, 10);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(sized.data) % 32, 0u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(sized[i], 0.0);
}
