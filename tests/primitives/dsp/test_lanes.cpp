// Two signals in the lanes of a vector: the lane flush and the skewed biquad runs against the
// scalar steps, bit for bit.

#include "ovxcLanes.h"

#include "ovxDspInstances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

template <typename T>
class Lanes : public ::testing::Test
{
public:
    using Filter = ovxcGenfilter<T, ovxQualityMode<T>>;
    using Pair = ovxcBiquadPair<T, ovxQualityMode<T>>;
    using V = ovxcLaneVector<T>;

    static bool same(T a, T b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }
};
TYPED_TEST_SUITE(Lanes, ovxSampleTypes);

// Both flushes give ovxFlushTiny on every lane they cover: zeros of both signs, the largest values
// flushed and the smallest kept, infinities and NaN.
TYPED_TEST(Lanes, FlushesMatchTheScalarFlush)
{
    using T = TypeParam;
    using V = typename TestFixture::V;
    const T smallest = std::numeric_limits<T>::min() * (std::is_same_v<T, float> ? T(1) : T(4));
    const std::vector<T> values = {T(0), -T(0), smallest, -smallest, std::nextafter(smallest, T(0)),
                                   -std::nextafter(smallest, T(0)), std::numeric_limits<T>::denorm_min(), T(1),
                                   -T(3.5), std::numeric_limits<T>::infinity(),
                                   std::numeric_limits<T>::quiet_NaN()};
    for (const T a : values)
        for (const T b : values)
        {
            V v{};
            v[0] = a;
            v[1] = b;
            const V all = ovxFlushTinyLanes(v), pair = ovxFlushTinyPair(v);
            for (int k = 0; k < 2; ++k)
            {
                const T expected = ovxFlushTiny(v[k]);
                EXPECT_TRUE(TestFixture::same(all[k], expected)) << a << " " << b << " lane " << k;
                EXPECT_TRUE(TestFixture::same(pair[k], expected)) << a << " " << b << " lane " << k;
            }
        }
}

// A skewed run through one to four stages gives what the filters give one after the other, for
// every run length from 0 to past the stages' count, the histories carried from run to run; the
// signal decays into tiny values and carries a NaN in one lane.
TYPED_TEST(Lanes, SkewedRunsGiveTheStagesInSeries)
{
    using T = TypeParam;
    using Filter = typename TestFixture::Filter;
    using Pair = typename TestFixture::Pair;
    using V = typename TestFixture::V;
    const auto design = [](Filter (&f)[4]) {
        f[0].initLowPass(T(48000), T(3000), T(0.7f));
        f[1].initEqualizer(T(48000), T(500), T(6), T(0.5f));
        f[2].initHighPass(T(48000), T(80), T(0.6f));
        f[3].initLowShelf(T(48000), T(200), T(-4), T(0.7f));
    };
    std::vector<T> signal[2];
    for (int i = 0; i < 12000; ++i)
        for (int k = 0; k < 2; ++k)
            signal[k].push_back(i < 40 ? T(std::sin(0.3 * i * (k + 1))) : T(0));
    signal[1][20] = std::numeric_limits<T>::quiet_NaN();
    for (int stages = 1; stages <= 4; ++stages)
    {
        Filter serial[4], skewed[4];
        design(serial);
        design(skewed);
        std::vector<T> expected[2] = {signal[0], signal[1]}, got[2] = {signal[0], signal[1]};
        for (int k = 0; k < 2; ++k)
            for (int s = 0; s < stages; ++s)
                serial[s].processBiquadRun(expected[k].data(), int(expected[k].size()), k);
        std::size_t at = 0;
        for (int n = 0; at < signal[0].size(); n = n % 9 + 1)
        {
            const int m = int(std::min<std::size_t>(std::size_t(n), signal[0].size() - at));
            T* a = got[0].data() + at;
            T* b = got[1].data() + at;
            const auto input = [&](int i) noexcept { return V{a[i], b[i]}; };
            const auto output = [&](int i, V y) noexcept {
                a[i] = y[0];
                b[i] = y[1];
            };
            const auto run = [&](auto count) {
                Pair p[count()];
                for (int s = 0; s < count(); ++s)
                    p[s] = Pair(skewed[s], 0, skewed[s], 1);
                ovxcRunSkewed(p, m, input, output);
                for (int s = 0; s < count(); ++s)
                    p[s].put(skewed[s], 0, skewed[s], 1);
            };
            switch (stages)
            {
            case 1: run(std::integral_constant<int, 1>()); break;
            case 2: run(std::integral_constant<int, 2>()); break;
            case 3: run(std::integral_constant<int, 3>()); break;
            default: run(std::integral_constant<int, 4>()); break;
            }
            at += std::size_t(m);
        }
        for (int k = 0; k < 2; ++k)
            for (std::size_t i = 0; i < signal[0].size(); ++i)
                ASSERT_TRUE(TestFixture::same(got[k][i], expected[k][i]))
                    << stages << " stages, lane " << k << ", sample " << i << ": " << got[k][i] << " for "
                    << expected[k][i];
        if (std::is_same_v<T, float>)
            EXPECT_EQ(got[0].back(), T(0)) << stages;  // decayed through the flush
    }
}

} // namespace
