// The modulation pedals as a player hears them at fast host rates (176.4 to 768 kHz): a steady
// 1 kHz sine at -20 dBFS through the pedal, its level over each quarter second of 8 s, against the
// same through the pedal at 48 kHz. The level follows the sweep (the flanger's and the chorus's
// combs, the phaser's notches, the tremolo's gain), so a sweep that runs off its rate plays another
// level at the same moment: a single-precision phase at these rates put the flanger's stock sweep
// (0.0775 Hz) 5 % off and its level up to 4.7 dB away from 48 kHz's within 8 s. Each pedal at a
// speed its knob gives: the flanger and the chorus at their factory speed, the tremolo and the
// phaser at 0.1 Hz, each at its factory depth; every quarter second within 1 dB of 48 kHz's,
// against a swing of 21 dB (flanger), 5 dB (chorus), 19 dB (tremolo) and 2.7 dB (phaser) over the
// same time. The mix-down engine (four times the host's rate) at 176.4 and
// 192 kHz hosts the same.

#include "stompbox_test_support.h"

#include <cmath>
#include <utility>

using namespace stompbox_test;

namespace
{
template <typename T>
class SweepHostRates : public ::testing::Test
{
};
TYPED_TEST_SUITE(SweepHostRates, ovxSampleTypes);

constexpr double kSeconds = 8.0;
constexpr double kWindow = 0.25;
constexpr double kToleranceDb = 1.0;

struct Pedal
{
    const char* name;
    std::vector<std::pair<int, float>> knobs;  // parameter id, value
};

// The level (dBFS, as the peak of a sine of the same power) of each quarter second of the left
// output of the pedal alone in an engine of build T at the host rate, playing the sine.
template <typename T>
std::vector<double> levels(const Pedal& pedal, double host)
{
    Rig<T> rig{static_cast<float>(host)};
    Module<T>* module = rig.template insert<Module<T>>(pedal.name);
    EXPECT_NE(module, nullptr) << pedal.name;
    if (module == nullptr)
        return {};
    for (const auto& [id, value] : pedal.knobs)
        EXPECT_TRUE(module->setFloat(id, value)) << id;
    const std::vector<float> out =
        rig.play(ovxTestSignals::sine(1000.0, 0.1, host, static_cast<std::size_t>(kSeconds * host)), 256);
    std::vector<double> result;
    const std::size_t w = static_cast<std::size_t>(kWindow * host);
    for (std::size_t at = 0; at + w <= out.size(); at += w)
    {
        double energy = 0;
        for (std::size_t i = at; i < at + w; ++i)
            energy += double(out[i]) * double(out[i]);
        result.push_back(10.0 * std::log10(2.0 * energy / double(w) + 1e-30));
    }
    return result;
}
}  // namespace

TYPED_TEST(SweepHostRates, ASteadySinePlaysTheLevelOf48kHzAtEachMoment)
{
    const Pedal pedals[] = {
        {"flanger", {}},
        {"chorus", {}},
        {"fx_tremolo", {{167, 0.1f}}},
        {"fx_03", {{31, 0.1f}}},
    };
    const std::vector<double> hosts = ovxQualityMode<TypeParam> == 1
                                          ? std::vector<double>{176400.0, 192000.0}
                                          : std::vector<double>{176400.0, 192000.0, 352800.0, 384000.0, 768000.0};
    for (const Pedal& pedal : pedals)
    {
        const std::vector<double> reference = levels<TypeParam>(pedal, 48000.0);
        ASSERT_FALSE(reference.empty());
        for (double host : hosts)
        {
            SCOPED_TRACE(testing::Message() << pedal.name << " at " << host << " Hz");
            const std::vector<double> heard = levels<TypeParam>(pedal, host);
            ASSERT_EQ(heard.size(), reference.size());
            for (std::size_t k = 0; k < heard.size(); ++k)
                EXPECT_NEAR(heard[k], reference[k], kToleranceDb) << "at " << double(k) * kWindow << " s";
        }
    }
}
