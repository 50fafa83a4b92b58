// The tube tables' near read on lanes (ovxcNearLanes.h): ovxcNearLanesEverywhere gives, lane by
// lane, the bits of each lane's own table's lookupNearRelative at each lane's own anchor, for
// positions between the anchor's neighbours, beyond them inside the table, beyond both ends,
// exactly on the edges, huge, infinite, NaN, signed zeros and subnormals; ovxcNearLanes gives
// the same bits where it answers and declines exactly where a lane leaves that path. A spare lane
// past the used ones reads no table, and leaves the others' bits as they are.

#include "nonlinear_test_support.h"

#include "ovxcNearLanes.h"
#include "ovxcTube3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

namespace {

using nonlinear_test::EngineInstances;

template <typename T>
bool sameBits(T a, T b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <typename I>
class NearLanesTest : public ::testing::Test
{
};
TYPED_TEST_SUITE(NearLanesTest, EngineInstances);

TYPED_TEST(NearLanesTest, EveryLaneReadsAsItsTable)
{
    using T = typename TypeParam::T;
    using Stage = ovxcTube3<T, TypeParam::M>;
    using Lanes = typename ovxcLanes<T>::type;
    constexpr int kLanes = ovxcLanes<T>::kCount;
    constexpr int kSize = Stage::Tables::kSize;
    // Tables of stages apart (a triode, one biased up, a sagged table apart, a pentode), read at
    // anchors across each table: near both ends, where the next entry is the last one, and inside.
    std::vector<std::unique_ptr<Stage>> stages;
    stages.push_back(nonlinear_test::makeStage<Stage>(16, {}, 48000.0f));
    stages.push_back(nonlinear_test::makeStage<Stage>(16, [](ovxcTubeRecord& r) { r.biasAdjust.value = 0.8f; }, 48000.0f));
    stages.push_back(nonlinear_test::makeStage<Stage>(16, [](ovxcTubeRecord& r) { r.secondSupplyFactor = 0.6f; }, 48000.0f));
    stages.push_back(nonlinear_test::makeStage<Stage>(
        15, [](ovxcTubeRecord& r) { r.circuit.value = OVX_TUBE_PLATE_FOLLOWER; }, 48000.0f));
    // And tables of a curve whose ends rise apart (a stage's own tables written over, the end
    // slopes as the table measures them).
    {
        auto curved = nonlinear_test::makeStage<Stage>(16, {}, 48000.0f);
        for (int t = 0; t < 2; ++t)
        {
            T* p = curved->m_tables.table(t);
            for (int i = 0; i < kSize; ++i)
                p[i] = T(-3.0 + 0.001 * (t + 1) * i + 1e-7 * i * double(i) - 0.25 * std::sin(0.01 * i));
        }
        T* p = curved->m_tables.table(0);
        curved->m_tables.m_lowSlope = p[1] - p[0];
        curved->m_tables.m_highSlope = p[kSize - 1] - p[kSize - 2];
        stages.insert(stages.begin(), std::move(curved));
    }
    const int anchors[] = {0, 1, 2, 700, 2386, kSize - 3, kSize - 2};
    const T inf = std::numeric_limits<T>::infinity();
    const T nan = std::numeric_limits<T>::quiet_NaN();
    const T tiny = std::numeric_limits<T>::denorm_min();
    std::vector<T> positions = {T(0),  -T(0),  tiny,  -tiny, std::numeric_limits<T>::min(), T(0.5), T(-0.5),
                                T(1),  T(-1),  std::nextafter(T(1), T(0)), std::nextafter(-T(0), T(-1)),
                                T(kSize), -T(kSize), std::nextafter(T(kSize), T(0)), std::nextafter(-T(kSize), T(0)),
                                T(1e6), T(-1e6), T(1e30), T(-1e30), inf, -inf, nan};
    for (int k = -4100; k <= 4100; k += 7)
        positions.push_back(T(k) + T(0.375) * T(k % 3));
    for (int k = -3; k <= 3; ++k)
        for (int edge : {0, 1, kSize - 2, kSize - 1, kSize})
            positions.push_back(T(edge + k) - T(1e-3));
    std::size_t checked = 0;
    for (int t = 0; t < 2; ++t)
        for (int a : anchors)
            for (std::size_t p = 0; p < positions.size(); ++p)
            {
                const T* table[kLanes];
                Lanes index{}, base{}, r{};
                ovxcNearEnds<T> ends;
                int anchor[kLanes];
                for (int l = 0; l < kLanes; ++l)
                {
                    const Stage& stage = *stages[static_cast<std::size_t>(l) % stages.size()];
                    // Each lane its own anchor and position: neighbours along both lists.
                    anchor[l] = anchors[(static_cast<std::size_t>(a) + static_cast<std::size_t>(l)) % std::size(anchors)];
                    table[l] = stage.m_tables.table(t);
                    index[l] = T(anchor[l]);
                    base[l] = table[l][anchor[l]];
                    r[l] = positions[(p + 5 * static_cast<std::size_t>(l)) % positions.size()];
                    ends.first[l] = table[l][0];
                    ends.last[l] = table[l][kSize - 1];
                    ends.lowSlope[l] = stage.m_tables.m_lowSlope;
                    ends.highSlope[l] = stage.m_tables.m_highSlope;
                    ends.atAnchor[l] = stage.m_tables.lookupPosition(T(anchor[l]), t);
                }
                const Lanes everywhere = ovxcNearLanesEverywhere<kSize, T>(table, index, base, ends, r, kLanes);
                Lanes direct{};
                const bool answered = ovxcNearLanes<kSize, T>(table, index, base, r, kLanes, direct);
                // The last lane spare, with no table to read: the others keep their bits.
                const T* fewer[kLanes];
                std::copy(std::begin(table), std::end(table), std::begin(fewer));
                fewer[kLanes - 1] = nullptr;
                const Lanes spare = ovxcNearLanesEverywhere<kSize, T>(fewer, index, base, ends, r, kLanes - 1);
                Lanes spareDirect{};
                const bool spareAnswered = ovxcNearLanes<kSize, T>(fewer, index, base, r, kLanes - 1, spareDirect);
                ASSERT_EQ(spareAnswered, answered);
                for (int l = 0; l + 1 < kLanes; ++l)
                {
                    ASSERT_TRUE(sameBits(spare[l], everywhere[l])) << "lane " << l << " beside a spare lane";
                    ASSERT_TRUE(!answered || sameBits(spareDirect[l], direct[l])) << "lane " << l << " beside a spare lane";
                }
                bool onPath = true;
                for (int l = 0; l < kLanes; ++l)
                {
                    const Stage& stage = *stages[static_cast<std::size_t>(l) % stages.size()];
                    const T expected = stage.m_tables.lookupNearRelative(anchor[l], r[l], t);
                    ASSERT_TRUE(sameBits(everywhere[l], expected))
                        << "table " << t << ", lane " << l << ", anchor " << anchor[l] << ", position " << r[l] << ": "
                        << everywhere[l] << " for " << expected;
                    const double entry = double(anchor[l]) + std::floor(double(r[l]));
                    onPath = onPath && std::fabs(r[l]) < T(kSize) && entry >= 0 && entry < kSize - 1;
                    ++checked;
                }
                ASSERT_EQ(answered, onPath) << "table " << t << ", anchor " << a << ", position " << p;
                if (answered)
                {
                    for (int l = 0; l < kLanes; ++l)
                        ASSERT_TRUE(sameBits(direct[l], everywhere[l])) << "lane " << l;
                }
            }
    EXPECT_GT(checked, 10000u);
}

} // namespace
