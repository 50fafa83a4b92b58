#include "ovxcHalfRatePair.h"

#include "ovxTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
template <typename T>
using Filter = ovxcHalfBandFilter<T, sizeof(T) == 4 ? 0 : 1>;

// The pairing a sample at a time: the waiting sample with the first, then the block's own pairs,
// each sample through the filter as its pair forms; a sample left over waits unfiltered.
template <typename T>
std::vector<T> decimateOneByOne(std::vector<T> x, Filter<T>& filter, int c, T& carry, bool& pending)
{
    std::vector<T> out;
    std::size_t i = 0;
    if (pending && !x.empty())
    {
        const T a = filter.process(carry, c);
        const T b = filter.process(x[0], c);
        out.push_back((a + b) * T(0.5));
        i = 1;
    }
    for (; i + 1 < x.size(); i += 2)
    {
        const T a = filter.process(x[i], c);
        const T b = filter.process(x[i + 1], c);
        out.push_back((a + b) * T(0.5));
    }
    if (!x.empty())
    {
        pending = i < x.size();
        if (pending)
            carry = x.back();
    }
    return out;
}

template <typename T>
class HalfRatePairTest : public ::testing::Test
{
};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(HalfRatePairTest, SampleTypes);
} // namespace

TYPED_TEST(HalfRatePairTest, BlocksOfAnyLengthGiveTheBitsOfOneSampleAtATime)
{
    using T = TypeParam;
    Filter<T> down(4, false), downReference(4, false), up(4, false), upReference(4, false);
    T carry[2] = {0, 0}, carryReference[2] = {0, 0}, hold[2] = {0, 0};
    bool pending[2] = {true, true}, pendingReference[2] = {true, true}, owed[2] = {false, false};
    ovxTestSignals::Noise source(5u);
    // Runs of the filter are 64 long: lengths on either side of one and of two runs, odd and even.
    for (const int count : {1, 2, 3, 4, 5, 63, 64, 65, 127, 128, 129, 130, 200, 1, 256, 7})
        for (int c = 0; c < 2; ++c)
        {
            std::vector<T> x;
            for (int k = 0; k < count; ++k)
                x.push_back(T(source.next()));
            const std::vector<T> expected = decimateOneByOne(x, downReference, c, carryReference[c], pendingReference[c]);
            std::vector<T> block = x;
            const std::int32_t halfCount = ovxcDecimateByTwo(block.data(), count, c, down, carry[c], pending[c]);
            ASSERT_EQ(halfCount, std::int32_t(expected.size())) << "block of " << count << ", channel " << c;
            EXPECT_EQ(ovxTestSignals::bits(std::vector<T>(block.begin(), block.begin() + halfCount)), ovxTestSignals::bits(expected))
                << "block of " << count << ", channel " << c;
            EXPECT_EQ(pending[c], pendingReference[c]);
            EXPECT_EQ(ovxTestSignals::bits(std::vector<T>{carry[c]}), ovxTestSignals::bits(std::vector<T>{carryReference[c]}));

            // The way back: each full-rate sample through the filter in order, as a sample at a time.
            const bool owedBefore = owed[c];
            const T heldBefore = hold[c];
            ovxcInterpolateByTwo(block.data(), halfCount, count, c, up, hold[c], owed[c]);
            std::vector<T> back;
            for (int p = 0; p < count; ++p)
            {
                const int j = std::min((p - (owedBefore ? 1 : 0)) / 2, halfCount - 1);
                const T y = (owedBefore && p == 0) || j < 0 ? heldBefore : expected[std::size_t(j)];
                back.push_back(upReference.process(y, c));
            }
            EXPECT_EQ(ovxTestSignals::bits(block), ovxTestSignals::bits(back)) << "back, block of " << count << ", channel " << c;
        }
}
