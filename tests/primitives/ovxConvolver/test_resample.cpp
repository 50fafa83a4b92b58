// The impulse resampler: its lengths and its worked values, in both builds and both operations.

#include "ovxResample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <limits>
#include <vector>

namespace {

// Runs the in-place operation: the input is copied into a buffer grown to hold it first, and the
// result is read back from that same buffer. Only the reported count says how much of it is
// output, because the buffer may be longer than the result.
template <typename T, int n>
std::vector<T> viaBuffer(const std::vector<T>& in, float source, float target)
{
    ovxcSampleBuffer<T> buffer;
    buffer.grow(static_cast<std::int32_t>(in.size()));
    std::copy(in.begin(), in.end(), buffer.data);
    std::int32_t count = -1;
    ovxResample<T, n>(source, target).resample(buffer, static_cast<std::int32_t>(in.size()), &count);
    return std::vector<T>(buffer.data, buffer.data + count);
}

template <typename T, int n>
std::vector<T> viaArray(const std::vector<T>& in, float source, float target)
{
    // An empty input still gets one element, so the call receives a real allocation. The array
    // must come from new[], since it is handed over to the call: only the returned array is freed
    // here.
    T* copy = new T[in.size() ? in.size() : 1];
    std::copy(in.begin(), in.end(), copy);
    std::int32_t count = -1;
    T* out = ovxResample<T, n>(source, target).resampleArray(copy, static_cast<std::int32_t>(in.size()), &count);
    std::vector<T> result(out, out + count);
    delete[] out;
    return result;
}

} // namespace

TEST(ImpulseResampler, LengthsAreTruncatedSinglePrecisionProducts)
{
    struct Case
    {
        int count;
        float source, target;
        int length;
    };
    // The product is cut, not rounded: 1000 x 0.91875 = 918.75 gives 918, and 4 x 0.91875 = 3.675
    // gives 3. A rate that is not a number leaves the length as it was.
    const Case cases[] = {
        {720, 8000, 44100, 3968},   // 720 x 5.5124998 = 3968.9998, truncated
        {441, 44100, 48000, 480},  {1000, 48000, 44100, 918}, {4, 48000, 44100, 3},
        {100, 22050, 44100, 200},  {0, 22050, 44100, 0},
        {100, 44100, 44100, 100},  {100, std::numeric_limits<float>::quiet_NaN(), 44100, 100},
    };
    for (const Case& c : cases)
    {
        // The extra parentheses keep the comma between the template arguments from splitting the
        // macro's arguments.
        EXPECT_EQ((ovxResample<double, 1>(c.source, c.target).resampledLength(c.count)), c.length) << c.count;
        EXPECT_EQ((ovxResample<float, 0>(c.source, c.target).resampledLength(c.count)), c.length) << c.count;
        std::vector<float> in(static_cast<std::size_t>(c.count), 0.25f);
        // Both operations must report the count that resampledLength predicts, also for an empty
        // input.
        EXPECT_EQ((viaBuffer<float, 0>(in, c.source, c.target).size()), static_cast<std::size_t>(c.length));
        EXPECT_EQ((viaArray<float, 0>(in, c.source, c.target).size()), static_cast<std::size_t>(c.length));
    }
}

TEST(ImpulseResampler, EqualRatesKeepEverySampleBitForBit)
{
    // 1e-300 would become 0 in single precision, so it survives only if the samples stay doubles
    // throughout.
    const std::vector<double> in = {0.1, -0.7, 1e-300, 3.0, -0.0};
    EXPECT_EQ((viaBuffer<double, 1>(in, 48000, 48000)), in);
    EXPECT_EQ((viaArray<double, 1>(in, 48000, 48000)), in);
    const std::vector<float> f = {0.1f, -0.7f, 3.0f};
    EXPECT_EQ((viaArray<float, 0>(f, std::numeric_limits<float>::quiet_NaN(), 44100)), f);
}

TEST(ImpulseResampler, DoublingKeepsTheEvenOutputsAndGivesTheWorkedOddOnes)
{
    // 0 everywhere except input k = 1 (k = 4), doubled from 22050 to 44100 Hz.
    std::vector<double> in(10, 0.0);
    in[4] = 1.0;
    const std::vector<double> d = viaBuffer<double, 1>(in, 22050, 44100);
    ASSERT_EQ(d.size(), 20u);
    EXPECT_EQ(d[8], 1.0);
    // Output i lies at input position i / 2, so output 5 reads at 2.5, where input 4 is the second
    // neighbour to the right. Outputs 7 and 9 have it as the nearest neighbour on either side, yet
    // their last digits differ: the weights are not exactly symmetric.
    EXPECT_EQ(d[5], -0.097656249984375);
    EXPECT_EQ(d[7], 0.58593749990625);
    EXPECT_EQ(d[9], 0.58593750006625);
    EXPECT_EQ(d[11], -0.097656249984375);
    for (const int even : {4, 6, 10, 12})
        EXPECT_EQ(d[static_cast<std::size_t>(even)], 0.0) << even;
    EXPECT_EQ((viaArray<double, 1>(in, 22050, 44100)), d);

    std::vector<float> fin(10, 0.0f);
    fin[4] = 1.0f;
    const std::vector<float> f = viaBuffer<float, 0>(fin, 22050, 44100);
    // The small residue in the double values is far below half a float step here, so the float
    // results are the round fractions.
    EXPECT_EQ(f[5], -0.09765625f);
    EXPECT_EQ(f[7], 0.5859375f);
    EXPECT_EQ(f[8], 1.0f);

    // Every even output is its input sample.
    const std::vector<double> any = {0.3, -0.2, 0.9, 0.1, -0.5, 0.25};
    const std::vector<double> up = viaBuffer<double, 1>(any, 22050, 44100);
    for (std::size_t k = 0; k < any.size(); ++k)
        EXPECT_EQ(up[2 * k], any[k]) << k;
}

TEST(ImpulseResampler, SinglePrecisionSumsDifferBetweenTheTwoOperations)
{
    // Output 7 of 0, 0, 1, 0, 2^-24, 0, 0, 0 doubled: y(-1) = 1, y(1) = 2^-24, x = 0.5.
    const double tiny = std::ldexp(1.0, -24);
    // 2^-24 is half a float step above 1, so 1 + 2^-24 rounds back to 1 in single precision while
    // a double keeps it. The float results therefore depend on how the sum is formed, and the two
    // expected values lie two float steps apart.
    const std::vector<double> d = {0, 0, 1, 0, tiny, 0, 0, 0};
    EXPECT_EQ((viaBuffer<double, 1>(d, 22050, 44100)[7]), -0.09765621505977845);
    EXPECT_EQ((viaArray<double, 1>(d, 22050, 44100)[7]), -0.09765621505977845);
    const std::vector<float> f = {0, 0, 1, 0, float(tiny), 0, 0, 0};
    EXPECT_EQ((viaBuffer<float, 0>(f, 22050, 44100)[7]), float(-0.09765621274709702));
    EXPECT_EQ((viaArray<float, 0>(f, 22050, 44100)[7]), float(-0.09765622764825821));
}

TEST(ImpulseResampler, EdgesRepeatAndLoweringKeepsTheBufferTail)
{
    const std::vector<double> ramp = {0.5, 0.5, 0.5, 0.5};
    for (double v : viaBuffer<double, 1>(ramp, 44100, 96000))
        EXPECT_NEAR(v, 0.5, 1e-9);   // clamped neighbours of a constant give the constant
    // The first output falls exactly on input 0, so the repeated edge samples must add nothing to
    // it.
    EXPECT_EQ((viaBuffer<double, 1>({0.8, 0.1, 0.4}, 1000, 3000)[0]), 0.8);

    ovxcSampleBuffer<float> buffer;
    buffer.grow(1000);
    for (int i = 0; i < 1000; ++i)
        buffer[i] = float(i);
    std::int32_t count = 0;
    // Only the count shrinks: the 82 elements from 918 on keep their input values, and the
    // capacity stays.
    ovxResample<float, 0>(48000, 44100).resample(buffer, 1000, &count);
    EXPECT_EQ(count, 918);
    EXPECT_EQ(buffer.capacity, 1000);
    for (int i = 918; i < 1000; ++i)
        ASSERT_EQ(buffer[i], float(i));
}
