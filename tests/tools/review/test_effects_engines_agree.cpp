// The two engines play one effect: a module of the catalogue that is no preamp, power amp or amp
// model, alone in a fresh engine at 48 kHz, in the real-time engine (single precision, host rate)
// and in the mix-down engine (double precision, four times the rate), at settings where a step the
// live engine takes once a host sample could run four times as often in a render. A table of
// cases, each a setting and what a listener hears of it:
//   - swell: a note fading in after a pause, the time until it last lies 6 dB below its end level
//     (how long it takes to swell in, or how long the fade-in alone takes when it does not swell),
//     within 10 % or 20 ms.

#include "ovxReview.h"
#include "ovxTestModules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using namespace ovxReview;

constexpr double kTimeShare = 0.1, kTimeSlackMs = 20.0;

int samplesOf(double seconds)
{
    return static_cast<int>(std::lround(seconds * kRate));
}

// ---- signals ----------------------------------------------------------------------------------

// A 220 Hz note of half a second (so that the module has played before), a second and a half of
// silence, then a note of `frequency` rising in a straight line from silence to `amplitude` over
// `rampMs` and holding for a second. The second note starts at noteStart().
std::vector<double> noteAfterPause(double frequency, double amplitude, double rampMs)
{
    std::vector<double> s;
    appendSine(s, 220.0, 0.2, samplesOf(0.5));
    s.resize(s.size() + static_cast<std::size_t>(samplesOf(1.5)), 0.0);
    const int ramp = samplesOf(rampMs * 0.001);
    for (int i = 0; i < samplesOf(1.0); ++i)
        s.push_back(amplitude * std::min(1.0, double(i) / double(ramp)) * std::sin(2.0 * kPi * frequency * i / kRate));
    return s;
}
std::size_t noteStart()
{
    return static_cast<std::size_t>(samplesOf(2.0));
}

// ---- measurements -----------------------------------------------------------------------------

// RMS levels in dB of 2 ms windows of x from `from` on.
std::vector<double> envelopeDb(const std::vector<double>& x, std::size_t from)
{
    const std::size_t window = static_cast<std::size_t>(samplesOf(0.002));
    std::vector<double> e;
    for (std::size_t at = from; at + window <= x.size(); at += window)
    {
        double sum = 0;
        for (std::size_t i = at; i < at + window; ++i)
            sum += x[i] * x[i];
        e.push_back(10.0 * std::log10(std::max(sum / double(window), 1e-24)));
    }
    return e;
}

// The time in ms from the second note's start until its output last lies more than 6 dB below
// the level of its last 100 ms.
double swellMs(const std::vector<double>& out)
{
    const std::vector<double> e = envelopeDb(out, noteStart());
    double end = 0;
    for (std::size_t i = e.size() - 50; i < e.size(); ++i)
        end += std::pow(10.0, e[i] / 10.0);
    const double endDb = 10.0 * std::log10(end / 50.0);
    double last = 0;
    for (std::size_t i = 0; i < e.size(); ++i)
        if (e[i] < endDb - 6.0)
            last = 2.0 * double(i + 1);
    return last;
}

// ---- the cases --------------------------------------------------------------------------------

enum class Heard
{
    swell,
};

struct Case
{
    const char* module;
    std::vector<Setting> settings;
    Heard heard;
    double frequency = 0, amplitude = 0, rampMs = 0;  // swell: the second note
    const char* what = "";
};

std::ostream& operator<<(std::ostream& out, const Case& c)
{
    return out << c.module << ": " << c.what;
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        // Notes fading in over 20 to 50 ms, which the live pedal does not take for attacks: the
        // window maximum climbs in steps at each peak, and a render must read a step taken within
        // one of its four samples a host sample as steep as the live engine reads it.
        {"fx_auto_swell", {{160, false, 6.0f}}, Heard::swell, 1000.0, 0.05, 50.0,
         "a 1 kHz note at -26 dBFS fading in over 50 ms"},
        {"fx_auto_swell", {{160, false, 8.0f}}, Heard::swell, 440.0, 0.05, 50.0,
         "a 440 Hz note at -26 dBFS fading in over 50 ms, sensitivity 8"},
        {"fx_auto_swell", {{160, false, 3.0f}}, Heard::swell, 1000.0, 0.05, 20.0,
         "a 1 kHz note at -26 dBFS fading in over 20 ms, sensitivity 3"},
        // A note that comes in at once swells in both.
        {"fx_auto_swell", {}, Heard::swell, 440.0, 0.3, 5.0, "a 440 Hz note at -10 dBFS, picked"},
    };
    return table;
}

class EffectsEnginesAgree : public ::testing::TestWithParam<Case>
{
protected:
    ovxTestInstallation installation;
    void SetUp() override { installation.linkFactoryContent(); }
};

TEST_P(EffectsEnginesAgree, AsThePartPlayedLive)
{
    const Case& c = GetParam();
    Description d;
    d.module = c.module;
    if (c.heard == Heard::swell)
    {
        const std::vector<double> in = noteAfterPause(c.frequency, c.amplitude, c.rampMs);
        const double live = swellMs(render<float, 0>(d, c.settings, in));
        const double rendered = swellMs(render<double, 1>(d, c.settings, in));
        std::printf("%s, %s: %.0f ms live, %.0f ms rendered\n", c.module, c.what, live, rendered);
        EXPECT_NEAR(rendered, live, std::max(kTimeSlackMs, kTimeShare * live))
            << "the render took " << rendered << " ms to come in where the live engine took " << live << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EffectsEnginesAgree, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.module) + "_" + std::to_string(info.index);
                         });
} // namespace
