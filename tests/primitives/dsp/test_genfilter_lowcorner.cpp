// Filters set to a corner of a few hertz in the real-time (single-precision) instance: noise through
// each biquad stays bounded and plays at the level of the same design worked in double.

#include "genfilter_test_support.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// The biquad of a type, from the textbook formulas with the filter's own constants, in double.
struct Reference
{
    // Already divided by a0, so the recurrence in play needs no sixth coefficient; a1 and a2 are
    // subtracted there.
    double b0, b1, b2, a1, a2;
};

Reference referenceBiquad(int type, double fs, double f, double q, double gainDb)
{
    const bool shelf = type == 2 || type == 3 || type >= 8;
    const double designQ = shelf ? std::clamp(q, 0.5, double(1.9f)) : q;
    // The full 2 pi in place of this shortened one would set the reference's corner about 0.003 %
    // higher than the filter's.
    const double w0 = f * double(6.283f) / fs;
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    const double alpha = s / (2 * designQ);
    // The square root of the linear gain: 12 dB is a factor of 3.98, so A is 1.995, and -12 dB
    // gives 0.501.
    const double A = std::sqrt(std::pow(10.0, gainDb / 20));
    const double beta = std::sqrt((A * A + 1) / designQ - (A - 1) * (A - 1));
    // These denominators serve the pass and notch designs as they stand; type 1 replaces a0 and
    // a2, the shelves of types 2, 3, 8 and 9 all three.
    double b0, b1, b2, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
    switch (type)
    {
    case 1:
        b0 = 1 + alpha * A, b1 = -2 * c, b2 = 1 - alpha * A;
        a0 = 1 + alpha / A, a2 = 1 - alpha / A;
        break;
    case 2: case 8:
        b0 = A * ((A + 1) - (A - 1) * c + beta * s);
        b1 = 2 * A * ((A - 1) - (A + 1) * c);
        b2 = A * ((A + 1) - (A - 1) * c - beta * s);
        a0 = (A + 1) + (A - 1) * c + beta * s;
        a1 = -2 * ((A - 1) + (A + 1) * c);
        a2 = (A + 1) + (A - 1) * c - beta * s;
        break;
    case 3: case 9:
        b0 = A * ((A + 1) + (A - 1) * c + beta * s);
        b1 = -2 * A * ((A - 1) + (A + 1) * c);
        b2 = A * ((A + 1) + (A - 1) * c - beta * s);
        a0 = (A + 1) - (A - 1) * c + beta * s;
        a1 = 2 * ((A - 1) - (A + 1) * c);
        a2 = (A + 1) - (A - 1) * c - beta * s;
        break;
    // Types 10 and 11 have only their pass filter in the biquad, so gainDb plays no part here;
    // their q still goes through the shelf clamp above.
    case 4: case 10: b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2; break;
    case 5: case 11: b0 = (1 + c) / 2, b1 = -1 - c, b2 = (1 + c) / 2; break;
    case 6: b0 = 1, b1 = -2 * c, b2 = 1; break;
    default: b0 = alpha, b1 = 0, b2 = -alpha; break;
    }
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

struct Played
{
    double peak = 0;
    double level = 0;  // RMS over the second half
};

// Two seconds of noise at 0.3 through the filter and through the reference.
void play(ovxcGenfilter<float, 0>& filter, const Reference& r, double fs, Played& real, Played& exact)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> noise(-0.3, 0.3);
    const int n = int(2 * fs);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0, sumReal = 0, sumExact = 0;
    for (int i = 0; i < n; ++i)
    {
        // Rounded to float before either side sees it, so the two outputs differ by coefficients
        // and arithmetic alone, not by input.
        const double x = double(float(noise(rng)));
        const double y = r.b0 * x + r.b1 * x1 + r.b2 * x2 - r.a1 * y1 - r.a2 * y2;
        // Left to right: each older slot takes its value before the newer one is overwritten.
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        const double yr = double(filter.processBiquad(float(x), 0));
        real.peak = std::max(real.peak, std::fabs(yr));
        exact.peak = std::max(exact.peak, std::fabs(y));
        // The first second is left out of the level, to let the start-up from empty histories die
        // away.
        if (i >= n / 2)
            sumReal += yr * yr, sumExact += y * y;
    }
    real.level = std::sqrt(sumReal / (n - n / 2));
    exact.level = std::sqrt(sumExact / (n - n / 2));
}

TEST(GenfilterLowCorner, RealTimeDesignsStayInsideAndPlayTheirDesign)
{
    struct Design
    {
        int type;
        double gainDb;
        double levelMarginDb;  // a low pass of a few hertz runs on numbers near the rounding of its sums
    };
    const std::vector<Design> designs = {
        {1, 12, 1},  {1, -12, 1}, {2, 12, 1},  {2, -12, 1}, {3, 12, 1},  {3, -12, 1},
        {4, 0, 14},  {5, 0, 1},   {6, 0, 1},   {7, 0, 6},   {8, 12, 1},  {8, -12, 1},
        {9, 12, 1},  {9, -12, 1}, {10, 12, 14}, {11, 12, 1},
    };
    const double corners[] = {1, 1.5, 2, 3, 5, 8, 12, 20, 25};
    int failures = 0;
    for (double fs : {44100.0, 96000.0, 192000.0})
        for (const Design& d : designs)
            for (double f : corners)
            {
                SCOPED_TRACE("type " + std::to_string(d.type) + " " + std::to_string(d.gainDb) + " dB at " +
                             std::to_string(f) + " Hz, " + std::to_string(int(fs)) + " Hz");
                ovxcGenfilter<float, 0> filter(d.type, float(fs));
                filter.setQ(0.707f);
                filter.setGainDb(float(d.gainDb));
                filter.setFrequency(float(f));
                const double a1 = filter.na1, a2 = filter.na2;
                // Both poles lie inside the unit circle exactly when these two conditions hold. A
                // low pass at 1 Hz and 192 kHz has 1 + a2 - |a1| near 1e-9, far below the step of
                // a float close to 1, so rounding alone can reach the edge.
                const bool inside = a2 < 1 && std::fabs(a1) < 1 + a2;
                EXPECT_TRUE(inside) << "a1 " << a1 << " a2 " << a2;

                Played real, exact;
                play(filter, referenceBiquad(d.type, fs, f, 0.707, d.gainDb), fs, real, exact);
                // The added 1e-3 keeps the limit usable where the exact peak is itself tiny, as
                // for a low pass of a few hertz.
                EXPECT_LE(real.peak, 2 * exact.peak + 1e-3);
                const double levelDb = 20 * std::log10(real.level / exact.level);
                EXPECT_LE(std::fabs(levelDb), d.levelMarginDb) << "peak " << real.peak << " against " << exact.peak;
                // The negated comparisons make a NaN level count as a failure, since NaN fails
                // every ordered comparison.
                failures += !inside || !(real.peak <= 2 * exact.peak + 1e-3) ||
                            !(std::fabs(levelDb) <= d.levelMarginDb);
            }
    EXPECT_EQ(failures, 0);
}

} // namespace
