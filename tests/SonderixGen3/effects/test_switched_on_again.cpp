// Modules with a long memory switched off right after a loud note and on again later, nothing
// played meanwhile: the chain passed them over while they were off, so their rooms, lines, filters
// and level detectors still held the note. Switched on again they play nothing of it, and a note
// played after the switch sounds as through the module left on.

#include "effects_test_support.h"
#include "ovxFactoryPhrase.h"

#include <algorithm>
#include <cmath>

using namespace effects_test;

namespace
{
template <typename T>
class SwitchedOnAgain : public ::testing::Test
{
};
TYPED_TEST_SUITE(SwitchedOnAgain, ovxSampleTypes);

constexpr double kHost = 48000.0;
std::size_t seconds(double s) { return static_cast<std::size_t>(s * kHost); }

// A 220 Hz note of the amplitude for 0.2 s, then silence to `length` seconds.
std::vector<double> note(double length, double amplitude)
{
    std::vector<double> x = ovxTestSignals::sine(220.0, amplitude, kHost, seconds(0.2));
    x.resize(seconds(length), 0.0);
    return x;
}

double rmsOf(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(x[i]) * double(x[i]);
    return std::sqrt(sum / double(to - from));
}
}  // namespace

// Through the switch parameter (automation, a MIDI switch) and as the panel's button sets it. A
// softer note after the switch-on plays, 5 ms by 5 ms, within 1 dB of the same note through the
// module left on all along (a detector left at the loud note's level would hold it down or let it
// through), and a room rings on it as long; the chorus's sweep stands where the switch-off left
// it, so its note is only heard to come through. The octave divider's tracking holds the last
// note it found, switched on or not: switched on again it tracks as a new one does, so its note
// is held to the same note through a module that never heard the loud one. The optical leveller's
// cell, left on, climbs back to the dark over twenty seconds after a loud note; switched on again
// it starts dark, as a new leveller does, and is held to that.
TYPED_TEST(SwitchedOnAgain, ItPlaysNothingOfWhatCameBeforeTheSwitchOff)
{
    using T = TypeParam;
    enum class Against
    {
        leftOn,    // the module left on all along
        newOne,    // a module that never heard the loud note
        heardOnly  // a modulation effect: the note only heard to come through
    };
    struct Row
    {
        const char* module;
        Against against;
    };
    const Row rows[] = {
        {"reverb_2", Against::leftOn},        {"fx_02", Against::leftOn},         {"reverb_3", Against::leftOn},
        {"fx_volume", Against::leftOn},       {"chorus", Against::heardOnly},     {"compressor2", Against::leftOn},
        {"compressor_tube", Against::leftOn}, {"fx_auto_swell", Against::leftOn}, {"fx_noisegate", Against::leftOn},
        {"noisegate2", Against::leftOn},      {"fx_octapus", Against::newOne},    {"fx_vcl2", Against::newOne},
    };
    constexpr double kQuiet = 2.0;  // seconds of silence before the switch-on
    for (const Row& row : rows)
        for (const bool button : {false, true})
        {
            SCOPED_TRACE(testing::Message() << row.module << (button ? ", the panel's button" : ", the switch parameter"));
            // The loud note (or silence), the module switched off after it (or left on), kQuiet
            // seconds of silence, switched on again; then `then` through it.
            auto play = [&](bool switchOff, const std::vector<double>& then, bool loud = true) {
                Rig<T> rig(static_cast<float>(kHost));
                rig.installation.linkFactoryContent();
                Module<T>* module = rig.template insert<Module<T>>(row.module);
                EXPECT_NE(module, nullptr);
                if (!module)
                    return std::vector<float>(then.size());
                auto switchTo = [&](bool on) {
                    if (button)
                        module->setEnabledRaw(on);
                    else
                        EXPECT_TRUE(module->setBool(OVX_PARAM_MODULE_ENABLE, on));
                };
                rig.play(loud ? note(0.25, 0.5) : std::vector<double>(seconds(0.25), 0.0), 256);
                if (switchOff)
                    switchTo(false);
                rig.play(std::vector<double>(seconds(kQuiet), 0.0), 256);
                if (switchOff)
                    switchTo(true);
                rig.engine.finishRamps();  // the engine's own fade-in over the switch run out
                ovxFactoryPhrase::runOutFades(*module);  // and the module's own, pending until it first plays
                return rig.play(then, 256);
            };
            float stale = 0.0f;
            for (float v : play(true, std::vector<double>(seconds(2.0), 0.0)))
                stale = std::max(stale, std::fabs(v));
            EXPECT_LT(stale, 1e-3f) << "what was played before the switch-off";

            const std::vector<float> out = play(true, note(2.0, 0.1));
            if (row.against == Against::heardOnly)
            {
                EXPECT_GT(rmsOf(out, 0, seconds(0.2)), 0.01) << "the note played after the switch-on";
                continue;
            }
            // The module left on all along: the first note's tail long gone, its detector at rest;
            // or one that never heard the loud note.
            const std::vector<float> left =
                row.against == Against::leftOn ? play(false, note(2.0, 0.1)) : play(true, note(2.0, 0.1), false);
            double worst = 0.0;
            for (std::size_t at = 0; at + seconds(0.005) <= seconds(0.2); at += seconds(0.005))
            {
                const double a = rmsOf(out, at, at + seconds(0.005)), b = rmsOf(left, at, at + seconds(0.005));
                if (b > 1e-4)
                    worst = std::max(worst, std::fabs(20.0 * std::log10(std::max(a, 1e-12) / b)));
            }
            EXPECT_LE(worst, 1.0) << "dB between the note after the switch-on and through the module left on (or a new one)";
            const double tail = rmsOf(out, seconds(0.25), seconds(1.75)), leftTail = rmsOf(left, seconds(0.25), seconds(1.75));
            if (leftTail > 1e-5)
            {
                EXPECT_NEAR(20.0 * std::log10(std::max(tail, 1e-12) / leftTail), 0.0, 1.0) << "the ring after the note";
            }
        }
}
