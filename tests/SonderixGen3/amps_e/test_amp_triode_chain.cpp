// Tube stages in series over a run (snd3AmpTriodeChain, the stages side by side on lanes a few
// samples apart, the steps before the first ahead of them): the bits of the steps before over the
// whole run, then of each stage over it and then the filters between it and the next, for chains of one to five stages, runs shorter and longer than the stages' spacing,
// NaN, infinite and huge samples, and the stages' and filters' memories after it.

#include "Snd3AmpModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{

template <typename T>
bool sameBits(T a, T b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <typename T, int M>
struct Chain
{
    using Stage = ovxcTube35<T, M>;
    using Filter = ovxcGenfilter<T, M>;
    static constexpr int kMost = 5;
    std::unique_ptr<Stage[]> stages = std::make_unique<Stage[]>(kMost);
    Filter between[kMost];

    // The amps' triode record, each stage's coupling corner, supply and load its own; between the
    // stages a high shelf, a high pass, a low pass... with a gain that drives the next one hard.
    Chain()
    {
        for (int k = 0; k < kMost; ++k)
        {
            ovxcTubeRecord r;
            Stage::setDefaultRecord(1, r);
            r.couplingFrequency = 20.0f + 7.0f * float(k);
            r.supplyVoltage = 370.0f - 40.0f * float(k);
            r.plateLoad = 100.0f + 22.0f * float(k);
            stages[k].configure(96000.0f, &r);
            between[k].initHighShelfCentred(T(96000), T(900 + 1300 * k), T(4 - 3 * k), T(0.5f));
            between[k].setLevelDb(T(k == 2 ? 12 : -6));
        }
        ovxcTubeRecord r;
        snd3AmpInputTube::setDefaultRecord(1, r);
        input.configure(96000.0f, &r);
        shelf.initLowShelfCentred(T(96000), T(300), T(-3), T(0.5f));
    }
    Stage* pointers[kMost] = {&stages[0], &stages[1], &stages[2], &stages[3], &stages[4]};

    T step(int k, T v, int c) { return between[k].processFirstOrder(v, c) * between[k].level; }
    // Before the first stage: the input triode of the amps and a low shelf.
    snd3AmpInputTube input;
    Filter shelf;
    T lead(T v, int c) { return shelf.processFirstOrder(snd3AmpHold(snd3AmpInputStage(input, v, c)), c); }

    // The plain order: the lead over the whole run, then each stage over it, then the filter
    // after it over the run.
    void plain(int count, T* x, int n, int c, bool withLead = true)
    {
        if (withLead)
            for (int i = 0; i < n; ++i)
                x[i] = lead(x[i], c);
        for (int k = 0; k < count; ++k)
        {
            for (int i = 0; i < n; ++i)
                x[i] = snd3AmpHold(stages[k].process(x[i], T(1), c));
            if (k + 1 < count)
                for (int i = 0; i < n; ++i)
                    x[i] = step(k, x[i], c);
        }
    }
    void laned(int count, T* x, int n, int c)
    {
        snd3AmpTriodeChain(
            pointers, count, x, n, c, [this](T v, int slot) { return lead(v, slot); },
            [this](int k, T v, int slot) { return step(k, v, slot); });
    }
};

template <typename T>
class AmpTriodeChain : public ::testing::Test
{
};
using ChainTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AmpTriodeChain, ChainTypes);

TYPED_TEST(AmpTriodeChain, GivesTheBitsOfEachStageOverTheWholeRun)
{
    using T = TypeParam;
    constexpr int M = std::is_same_v<T, float> ? 0 : 1;
    const T specials[] = {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(), T(1e30),
                          -T(0), std::numeric_limits<T>::denorm_min()};
    const int runs[] = {0, 1, 3, 4, 5, 11, 12, 13, 17, 40, 512};
    for (int count = 1; count <= Chain<T, M>::kMost; ++count)
        for (int c = 0; c < 2; ++c)
            for (int special = -1; special < static_cast<int>(std::size(specials)); ++special)
            {
                SCOPED_TRACE(testing::Message() << count << " stages, slot " << c << ", special " << special);
                Chain<T, M> a, b;
                std::vector<T> x, y;
                int at = 0;
                for (int round = 0; round < 3; ++round)
                    for (const int n : runs)
                    {
                        x.assign(static_cast<std::size_t>(n), T(0));
                        for (int i = 0; i < n; ++i, ++at)
                        {
                            // Rising from a whisper to far past the tables' ends and falling back.
                            const double level = 0.0005 * std::pow(10.0, 5.0 * std::fabs(std::sin(at * 0.0011)));
                            x[static_cast<std::size_t>(i)] = T(level * std::sin(at * 0.037));
                        }
                        if (special >= 0 && round == 1 && n > 2)
                            x[static_cast<std::size_t>(n / 2)] = specials[special];
                        y = x;
                        a.plain(count, x.data(), n, c);
                        b.laned(count, y.data(), n, c);
                        for (int i = 0; i < n; ++i)
                            ASSERT_TRUE(sameBits(x[static_cast<std::size_t>(i)], y[static_cast<std::size_t>(i)]))
                                << "round " << round << ", run of " << n << ", sample " << i << ": "
                                << y[static_cast<std::size_t>(i)] << " for " << x[static_cast<std::size_t>(i)];
                    }
                // The memories: the same samples through both plain afterwards give the same bits,
                // and the filters between hold the same histories.
                for (int k = 0; k < count; ++k)
                    for (int s = 0; s < 2; ++s)
                    {
                        EXPECT_TRUE(sameBits(a.between[k].x1[s], b.between[k].x1[s])) << "filter " << k;
                        EXPECT_TRUE(sameBits(a.between[k].y1[s], b.between[k].y1[s])) << "filter " << k;
                        EXPECT_TRUE(sameBits(a.stages[k].m_biasShift[s], b.stages[k].m_biasShift[s])) << "stage " << k;
                        EXPECT_TRUE(sameBits(a.stages[k].m_airFilter.y1[s], b.stages[k].m_airFilter.y1[s]))
                            << "stage " << k;
                    }
                for (int s = 0; s < 2; ++s)
                {
                    EXPECT_TRUE(sameBits(a.input.m_biasShift[s], b.input.m_biasShift[s])) << "input stage";
                    EXPECT_TRUE(sameBits(a.input.m_airFilter.y1[s], b.input.m_airFilter.y1[s])) << "input stage";
                    EXPECT_TRUE(sameBits(a.shelf.x1[s], b.shelf.x1[s])) << "shelf";
                    EXPECT_TRUE(sameBits(a.shelf.y1[s], b.shelf.y1[s])) << "shelf";
                }
                x.assign(300, T(0));
                for (int i = 0; i < 300; ++i)
                    x[static_cast<std::size_t>(i)] = T(0.2 * std::sin(i * 0.05));
                y = x;
                a.plain(count, x.data(), 300, c, false);
                b.plain(count, y.data(), 300, c, false);
                for (int i = 0; i < 300; ++i)
                    ASSERT_TRUE(sameBits(x[static_cast<std::size_t>(i)], y[static_cast<std::size_t>(i)])) << "after, " << i;
            }
}

}  // namespace
