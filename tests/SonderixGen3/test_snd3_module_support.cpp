// The modules' shared run test for samples that are not finite numbers: every place in runs of
// every length around the four-sample steps, every kind of value that is not one, and the finite
// extremes that must pass.

#include "Snd3ModuleSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

template <typename T>
class AllFinite : public ::testing::Test
{
protected:
    using L = std::numeric_limits<T>;
    // The finite numbers nearest the exponent test's edges, the zeros and a plain one.
    static std::vector<T> finiteRun(int n)
    {
        const T edges[] = {L::max(), -L::max(), L::denorm_min(), -L::denorm_min(), L::min(), T(-0.0), T(0), T(0.25)};
        std::vector<T> run(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            run[static_cast<std::size_t>(i)] = edges[i % 8];
        return run;
    }
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AllFinite, SampleTypes);

TYPED_TEST(AllFinite, FiniteRunsOfEveryLengthPass)
{
    for (int n = 0; n <= 13; ++n)
    {
        const auto run = this->finiteRun(n);
        EXPECT_TRUE(snd3AllFinite(run.data(), n)) << "length " << n;
    }
}

TYPED_TEST(AllFinite, AnyNumberThatIsNotFiniteAnywhereFails)
{
    using T = TypeParam;
    using L = std::numeric_limits<T>;
    const T bad[] = {L::quiet_NaN(), -L::quiet_NaN(), L::signaling_NaN(), L::infinity(), -L::infinity()};
    for (int n = 1; n <= 13; ++n)
        for (int at = 0; at < n; ++at)
            for (const T b : bad)
            {
                auto run = this->finiteRun(n);
                run[static_cast<std::size_t>(at)] = b;
                EXPECT_FALSE(snd3AllFinite(run.data(), n)) << "length " << n << ", " << b << " at " << at;
                // A shorter run that stops before it passes.
                EXPECT_TRUE(snd3AllFinite(run.data(), at)) << "length " << at << " before " << b;
            }
}

} // namespace
