// Potentiometer tapers at their breakpoints and the breakpoint lookup.

#include "ovxcTapers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Tapers, RatioLogTapersAtTheirBreakpoints)
{
    // A ratio taper yields r^(2(1-x)), so its ratio is the value at half travel: 0.3 gives 0.09,
    // 0.3 and 1. The anti-log taper is 1 minus the log taper of 1-x, so it stops at 1 - 0.09 =
    // 0.91, short of 1. NaN reads as position 0.
    const struct { float (*taper)(float); float position; float want; } rows[] = {
        {logTaper30, -1.0f, 0.09f}, {logTaper30, 0.0f, 0.09f}, {logTaper30, 0.5f, 0.3f},
        {logTaper30, 1.0f, 1.0f},   {logTaper30, 2.0f, 1.0f},  {logTaper30, NAN, 0.09f},
        {logTaper10, 0.0f, 0.01f},  {logTaper10, 0.5f, 0.1f},  {logTaper10, 1.0f, 1.0f},
        {antiLogTaper30, 0.0f, 0.0f}, {antiLogTaper30, 0.5f, 0.7f}, {antiLogTaper30, 1.0f, 0.91f},
    };
    for (const auto& row : rows)
        EXPECT_NEAR(row.taper(row.position), row.want, 2e-7f) << row.position;
    // The free ratio: r^2, r, 1.
    for (float r : {0.05f, 0.15f, 0.2f})
    {
        EXPECT_NEAR(logTaper(0, r), r * r, 1e-7f);
        EXPECT_NEAR(logTaper(0.5f, r), r, 1e-7f);
        EXPECT_EQ(logTaper(1, r), 1.0f);
        EXPECT_NEAR(logTaper(-2, r), r * r, 1e-7f);  // clamped first
    }
    // A tolerance of 0 demands exactly 1 once the position is clamped.
    EXPECT_NEAR(logTaper(2, 0.1f), 1.0f, 0);
    EXPECT_NEAR(logTaper(-1, 0.1f), 0.01f, 1e-8f);
}

TEST(Tapers, NaturalLogTapers)
{
    EXPECT_EQ(lnTaper1000(0), 0.0);
    EXPECT_EQ(lnTaper1000(1), 1.0);
    EXPECT_EQ(lnTaper5(0), 0.0);
    EXPECT_EQ(lnTaper5(1), 1.0);
    // 1 - ln(501)/ln(1001) = 0.10018; for the taper of 5, 1 - ln(3.5)/ln(6) = 0.30082.
    EXPECT_NEAR(lnTaper1000(0.5), 0.10018, 5e-6);
    EXPECT_NEAR(lnTaper5(0.5), 0.30082, 5e-6);
    // Monotonic on 0..1.
    double last = -1;
    // Starting from -1 lets the value 0 at position 0 pass the strict comparison.
    for (int i = 0; i <= 100; ++i)
    {
        const double v = lnTaper1000(i / 100.0);
        EXPECT_GT(v, last);
        last = v;
    }
}

TEST(Tapers, BreakpointLookup)
{
    // Tables are flat x, y pairs and the count is in pairs; x may fall or rise.
    const float falling[] = {250, 10, 200, -0.5f, 150, -6.1f};
    const float rising[] = {0, 380, 0.1f, 340};
    const float single[] = {3, 42};
    // Between points the result is linear: 225 lies midway between 250 and 200, giving (10 - 0.5)
    // / 2 = 4.75. Outside the table the nearest end holds, and NaN gives the value at the smallest
    // x in either order.
    const struct { const float* table; int n; float x; float want; } rows[] = {
        {falling, 3, 300, 10},    {falling, 3, 100, -6.1f},  {falling, 3, 225, 4.75f},
        {falling, 3, 200, -0.5f}, {falling, 3, 250, 10},     {falling, 3, 175, -3.3f},
        {rising, 2, 0.05f, 360},  {rising, 2, -1, 380},      {rising, 2, 5, 340},
        {falling, 3, NAN, -6.1f}, {rising, 2, NAN, 380},     {single, 1, -9, 42},
        {single, 1, 3, 42},       {single, 1, 1e9f, 42},     {single, 1, NAN, 42},
    };
    for (const auto& row : rows)
        EXPECT_NEAR(interpolateBreakpoints(row.table, row.n, row.x), row.want, 1e-5f) << row.x;
    // An empty or null table yields 0, even when the count claims points.
    EXPECT_EQ(interpolateBreakpoints(rising, 0, 1), 0.0f);
    EXPECT_EQ(interpolateBreakpoints(nullptr, 3, 1), 0.0f);
}

} // namespace
