#pragma once
// Potentiometer tapers and measured-curve lookups of the amp models: a knob position (0..1, the
// knob value over its full scale) becomes the fraction of the pot's track between wiper and
// ground, and a measured curve is read from a small table of breakpoints.
//
// Pure functions without state: any thread, no allocation.

#include <cmath>

// Ratio log taper r^(2 (1 - p)), p limited to 0..1 first (a NaN position counts as 0): r^2 at 0,
// r at mid travel, 1 at full. Single precision, exactly expf((1 - p) x (logf r + logf r)).
float logTaper(float position, float ratio) noexcept;

// logTaper with the ratios 0.3 and 0.1.
float logTaper30(float position) noexcept;
float logTaper10(float position) noexcept;

// 1 - logTaper30(1 - p): the mirror image, fast at the start of the travel.
float antiLogTaper30(float position) noexcept;

// Natural-log taper 1 - ln(1 + k (1 - p)) / ln(1 + k): 0 at p = 0, 1 at p = 1. The position is
// not limited: callers pass 0..1 (beyond 1 + 1/k the logarithm has no real value).
template <typename T>
T lnTaper(T position, T k) noexcept
{
    return T(1) - std::log(T(1) + k * (T(1) - position)) / std::log(T(1) + k);
}

// lnTaper with k = 1000 and k = 5 in double precision: 0.10018 and 0.30082 at mid travel.
double lnTaper1000(double position) noexcept;
double lnTaper5(double position) noexcept;

// Piecewise-linear lookup in n (x, y) pairs stored as x0, y0, x1, y1, ... with x strictly rising
// or strictly falling. Clamped at both ends (no extrapolation). A NaN x gives the first y of a
// rising table and the last y of a falling one; n below 1 gives 0.
float interpolateBreakpoints(const float* table, int n, float x) noexcept;

// interpolateBreakpoints over a whole table of (x, y) pairs written as one array.
template <int n>
float interpolateBreakpoints(const float (&table)[n], float x) noexcept
{
    static_assert(n % 2 == 0, "a breakpoint table holds (x, y) pairs");
    return interpolateBreakpoints(table, n / 2, x);
}
