// What a player hears of each numbered preamp's knobs, in both builds: the harmonic distortion of a
// 110 Hz sine at -20 dBFS rises with every gain knob, and each tone knob lifts its own part of the
// spectrum (bass at 100 Hz, treble at 4 kHz, pre_08's presence at 4 kHz) when turned from 0 to 10,
// at a -30 dBFS tone and the middle gain setting.

#include "Snd3NumberedPreamp.h"
#include "preamp_test_support.h"

#include <cmath>
#include <numbers>

using namespace preamp_test;

namespace
{
template <typename T>
class PreampKnobs : public ::testing::Test
{
};
TYPED_TEST_SUITE(PreampKnobs, ovxSampleTypes);

// The module runs straight on the signals, so they are made at its processing rate: the host's
// 48 kHz, four times that in the mix-down build.
template <typename T>
constexpr double kRate = ovxQualityMode<T> == 1 ? 192000.0 : 48000.0;

struct Measure
{
    double fundamental;  // amplitude of the tone at the measured frequency
    double thd;          // harmonics 2 to 12 (RMS sum) over the fundamental
};

// The settled module (1 s of silence, then the sine for 0.5 s) measured over the last 0.25 s, a
// whole number of periods.
template <typename T>
Measure measure(Rig<T>& rig, const char* name, const std::vector<std::pair<int, float>>& settings, double hz,
                double amplitude)
{
    auto module = rig.template create<Module<T>>(name);
    module->prepare();
    for (const auto& [id, value] : settings)
        module->setFloat(id, value);
    const auto second = static_cast<std::size_t>(kRate<T>);
    std::vector<double> in(second, 0.0);
    const auto tone = ovxTestSignals::sine(hz, amplitude, kRate<T>, second / 2);
    in.insert(in.end(), tone.begin(), tone.end());
    const auto out = ovxRunModule(*module, in);
    const std::size_t periods = static_cast<std::size_t>(0.25 * hz);
    const std::size_t n = static_cast<std::size_t>(std::lround(double(periods) * kRate<T> / hz));
    auto partial = [&](int harmonic) {
        double c = 0, s = 0;
        for (std::size_t i = out.size() - n, k = 0; i < out.size(); ++i, ++k)
        {
            const double phase = 2 * std::numbers::pi * hz * harmonic * double(k) / kRate<T>;
            c += double(out[i]) * std::cos(phase);
            s += double(out[i]) * std::sin(phase);
        }
        return 2 * std::hypot(c, s) / double(n);
    };
    const double a = partial(1);
    double harmonics = 0;
    for (int h = 2; h <= 12; ++h)
        harmonics += partial(h) * partial(h);
    return {a, std::sqrt(harmonics) / a};
}

struct GainCase
{
    const char* module;
    int gainId;
    std::vector<std::pair<int, float>> others;
};
}  // namespace

TYPED_TEST(PreampKnobs, DistortionRisesWithEveryGainKnob)
{
    const GainCase cases[] = {
        {"pre_01", OVX_PARAM_PREAMP_GAIN, {}},
        {"pre_02", OVX_PARAM_PREAMP_GAIN_1, {{OVX_PARAM_PREAMP_GAIN_2, 0.0f}}},
        {"pre_02", OVX_PARAM_PREAMP_GAIN_2, {{OVX_PARAM_PREAMP_GAIN_1, 0.0f}}},
        {"pre_03", OVX_PARAM_PREAMP_GAIN_1, {{OVX_PARAM_PREAMP_GAIN_2, 0.0f}}},
        {"pre_03", OVX_PARAM_PREAMP_GAIN_2, {{OVX_PARAM_PREAMP_GAIN_1, 0.0f}}},
        {"pre_04", OVX_PARAM_PREAMP_GAIN_1, {}},
        {"pre_05", OVX_PARAM_PREAMP_GAIN_1, {}},
        {"pre_06", OVX_PARAM_PREAMP_GAIN_1, {}},
        {"pre_06", OVX_PARAM_PREAMP_GAIN_2, {{OVX_PARAM_PREAMP_GAIN_1, 3.0f}}},
        {"pre_07", OVX_PARAM_PREAMP_GAIN_1, {}},
        {"pre_08", OVX_PARAM_PREAMP_GAIN_1, {}},
    };
    Rig<TypeParam> rig(48000.0f);
    for (const GainCase& g : cases)
    {
        SCOPED_TRACE(testing::Message() << g.module << ", gain id " << g.gainId);
        auto low = g.others;
        low.push_back({g.gainId, 1.0f});
        auto high = g.others;
        high.push_back({g.gainId, 10.0f});
        const Measure quiet = measure<TypeParam>(rig, g.module, low, 110.0, 0.1);
        const Measure driven = measure<TypeParam>(rig, g.module, high, 110.0, 0.1);
        EXPECT_GT(driven.thd, 1.2 * quiet.thd) << quiet.thd << " -> " << driven.thd;
        EXPECT_TRUE(std::isfinite(driven.fundamental));
    }
}

TYPED_TEST(PreampKnobs, EachToneKnobLiftsItsBand)
{
    struct ToneCase
    {
        int id;
        double hz;
    };
    const ToneCase tones[] = {{OVX_PARAM_PREAMP_BASS, 100.0}, {OVX_PARAM_PREAMP_TREBLE, 4000.0}};
    Rig<TypeParam> rig(48000.0f);
    for (const char* name : {"pre_01", "pre_02", "pre_03", "pre_04", "pre_05", "pre_06", "pre_07", "pre_08"})
        for (const ToneCase& t : tones)
        {
            SCOPED_TRACE(testing::Message() << name << ", tone id " << t.id);
            const int gain = std::string(name) == "pre_01" ? OVX_PARAM_PREAMP_GAIN : OVX_PARAM_PREAMP_GAIN_1;
            const double down = measure<TypeParam>(rig, name, {{gain, 5.0f}, {t.id, 0.0f}}, t.hz, 0.0316).fundamental;
            const double up = measure<TypeParam>(rig, name, {{gain, 5.0f}, {t.id, 10.0f}}, t.hz, 0.0316).fundamental;
            EXPECT_GT(up, 1.4 * down) << down << " -> " << up;
        }
    const double dull = measure<TypeParam>(rig, "pre_08", {{OVX_PARAM_PREAMP_PRESENCE, 0.0f}}, 4000.0, 0.0316).fundamental;
    const double keen = measure<TypeParam>(rig, "pre_08", {{OVX_PARAM_PREAMP_PRESENCE, 10.0f}}, 4000.0, 0.0316).fundamental;
    EXPECT_GT(keen, 1.4 * dull);
}
