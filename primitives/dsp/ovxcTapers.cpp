/*
 * Turns knob positions into taper fractions with exponentials and logarithms, and reads
 * straight-line values from breakpoint tables that run either way in x. The fixed tapers only pass
 * their constant to logTaper or lnTaper.
 */
#include "ovxcTapers.h"

#include <cmath>

float logTaper(float position, float ratio) noexcept
{
    // Larger of the position and 0 first, then the smaller of that and 1: a NaN becomes 0.
    float p = position > 0.0f ? position : 0.0f;
    p = p < 1.0f ? p : 1.0f;
    const float lnRatio = std::log(ratio);
    // Ratio 0.3 at p = 0.25 gives exp(0.75 x 2 ln 0.3), about 0.164.
    return std::exp((1.0f - p) * (lnRatio + lnRatio));
}

float logTaper30(float position) noexcept
{
    return logTaper(position, 0.3f);
}

float logTaper10(float position) noexcept
{
    return logTaper(position, 0.1f);
}

float antiLogTaper30(float position) noexcept
{
    return 1.0f - logTaper30(1.0f - position);
}

double lnTaper1000(double position) noexcept
{
    return lnTaper(position, 1000.0);
}

double lnTaper5(double position) noexcept
{
    return lnTaper(position, 5.0);
}

float interpolateBreakpoints(const float* table, int n, float x) noexcept
{
    if (table == nullptr || n < 1)
        return 0.0f;
    const float x0 = table[0];
    const float y0 = table[1];
    const float xLast = table[2 * (n - 1)];
    const float yLast = table[2 * (n - 1) + 1];
    // A single pair has x0 equal to xLast and counts as rising; the end tests below then return
    // its y.
    const bool falling = x0 > xLast;

    if (std::isnan(x))
        return falling ? yLast : y0;

    if (falling)
    {
        if (x >= x0)
            return y0;
        if (x <= xLast)
            return yLast;
        // The first breakpoint at or below x; i >= 1 because x < x0.
        for (int i = 1; i < n; ++i)
        {
            const float xi = table[2 * i];
            if (xi <= x)
            {
                // t weighs the pair before: between (200, -0.5) and (150, -6.1), x = 175 gives t =
                // 0.5 and the value -3.3.
                const float t = (x - xi) / (table[2 * (i - 1)] - xi);
                return t * table[2 * (i - 1) + 1] + (1.0f - t) * table[2 * i + 1];
            }
        }
        return yLast;
    }

    if (x <= x0)
        return y0;
    if (x >= xLast)
        return yLast;
    // Since x is below xLast, the last pair stops the loop at the latest.
    for (int i = 1; i < n; ++i)
    {
        const float xi = table[2 * i];
        if (xi >= x)
        {
            const float t = (xi - x) / (xi - table[2 * (i - 1)]);
            return t * table[2 * (i - 1) + 1] + (1.0f - t) * table[2 * i + 1];
        }
    }
    return yLast;
}
