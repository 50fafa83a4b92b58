// Every stomp box B at the host rates 44.1, 48, 96 and 192 kHz in both engines (the mix-down engine
// runs at four times the host rate): what each sets up in time or frequency (delays in ms, LFO and
// filter frequencies in Hz) is the same at every rate, and a pluck followed by a noise burst plays
// finite and bounded.

#include "chorus.h"
#include "delay.h"
#include "flanger.h"
#include "fx_03.h"
#include "fx_auto_swell.h"
#include "fx_octapus.h"
#include "fx_tremolo.h"
#include "limiter.h"
#include "noisegate2.h"
#include "stompbox_test_support.h"
#include "vibrato.h"

#include <cmath>
#include <functional>

using namespace stompbox_test;

namespace
{
template <typename T>
class StompboxesBRates : public ::testing::Test
{
};
// Each test below is built once per type in ovxSampleTypes; the type also picks the engine,
// through ovxQualityMode.
TYPED_TEST_SUITE(StompboxesBRates, ovxSampleTypes);

// Passed as the pedals' second template argument, so the casts below name the class of the engine
// under test; 1 is the mix-down engine.
template <typename T>
constexpr int Q = ovxQualityMode<T>;

// How many samples a line holds each sample back: its write index ahead of its read index.
template <typename L>
double delayOf(const L& line)
{
    // The inner remainder is negative once the write index has wrapped and the read index has not:
    // with length 1000, write 10 and read 900 it is -890, and adding the length gives 110. Equal
    // indices give 0, so a delay of the full length also reads as 0.
    return double(((line.writeIndex - line.readIndex) % line.length + line.length) % line.length);
}

// A module's set-up in units of time or frequency, read at its rate fs.
template <typename T>
struct RateRow
{
    const char* name;
    const char* quantity;
    // The casts are to references, so a name that creates another class throws std::bad_cast
    // instead of yielding a number.
    std::function<double(Module<T>&, double fs)> measure;
    // Delays held in whole samples get 1000 / 44100 = 0.0227 ms, one sample at the lowest rate,
    // because rounding to a sample shifts them from rate to rate.
    double tolerance;  // absolute, in the quantity's unit
};

template <typename T>
std::vector<RateRow<T>> rateRows()
{
    // Increments are per sample, so multiplying by fs gives steps per second, and dividing by the
    // 256 steps of a table period gives Hz: 256 x 3 / 44100 comes back as 3 Hz. The names delay
    // and delay2 share one class and are read from different lines.
    return {
        {"noisegate2", "envelope corner, Hz",
         [](Module<T>& m, double) { return dynamic_cast<noisegate2<T, Q<T>>&>(m).band(2).detectorA.frequency; }, 1e-3},
        {"vibrato", "LFO, Hz",
         [](Module<T>& m, double fs) { return double(dynamic_cast<vibrato<T, Q<T>>&>(m).voice().m_increment) * fs / 256.0; },
         1e-3},
        {"chorus", "base delay, ms",
         [](Module<T>& m, double fs) { return double(dynamic_cast<chorus<T, Q<T>>&>(m).voice(0).baseDelay) * 1000.0 / fs; },
         1e-3},
        {"chorus", "line, ms",
         [](Module<T>& m, double fs) { return double(dynamic_cast<chorus<T, Q<T>>&>(m).voice(0).delayLength) * 1000.0 / fs; },
         1000.0 / 44100.0},
        {"fx_tremolo", "LFO, Hz",
         [](Module<T>& m, double fs) { return double(dynamic_cast<fx_tremolo<T, Q<T>>&>(m).tremolo().increment) * fs / 256.0; },
         1e-3},
        {"flanger", "voice B's base delay, ms",
         [](Module<T>& m, double fs) { return double(dynamic_cast<flanger<T, Q<T>>&>(m).voiceB(1).baseDelay) * 1000.0 / fs; },
         1e-3},
        {"flanger", "voice A's LFO, table steps per second",
         [](Module<T>& m, double fs) { return double(dynamic_cast<flanger<T, Q<T>>&>(m).voiceA(0).lfoIncrement) * fs; },
         1e-3},
        {"fx_03", "LFO, Hz",
         [](Module<T>& m, double fs) {
             // This phase advances in radians, so a period is 2 pi instead of 256 steps.
             return double(dynamic_cast<fx_03<T, Q<T>>&>(m).phaser().m_increment) * fs / (2.0 * M_PI);
         },
         1e-4},
        {"delay", "delay time, ms",
         [](Module<T>& m, double fs) { return delayOf(dynamic_cast<delay<T, Q<T>>&>(m).line(0, 3)) * 1000.0 / fs; },
         1000.0 / 44100.0},
        {"delay2", "delay time, ms",
         [](Module<T>& m, double fs) { return delayOf(dynamic_cast<delay<T, Q<T>>&>(m).line(1, 2)) * 1000.0 / fs; },
         1000.0 / 44100.0},
        {"limiter", "detector corner, Hz",
         [](Module<T>& m, double) { return double(dynamic_cast<limiter<T, Q<T>>&>(m).compressor(0).levelSmoother.frequency); },
         1e-3},
        {"fx_auto_swell", "audio delay, ms",
         [](Module<T>& m, double fs) { return dynamic_cast<fx_auto_swell<T, Q<T>>&>(m).audioLine(0).length * 1000.0 / fs; },
         1000.0 / 44100.0},
        {"fx_auto_swell", "dip to the floor, ms",
         [](Module<T>& m, double fs) {
             // The level is multiplied by this factor once per sample, so ln(1000) / -ln(drop) is
             // the number of samples down to a thousandth (-60 dB). A factor of 0.999 takes about
             // 6904 samples, 157 ms at 44.1 kHz. The factor must lie between 0 and 1.
             const double drop = double(dynamic_cast<fx_auto_swell<T, Q<T>>&>(m).dropFactor());
             return std::log(1000.0) / -std::log(drop) * 1000.0 / fs;
         },
         1e-3},
        {"fx_octapus", "tone filter, Hz",
         [](Module<T>& m, double) { return double(dynamic_cast<fx_octapus<T, Q<T>>&>(m).toneFilter().frequency); }, 1e-3},
    };
}
}  // namespace

TYPED_TEST(StompboxesBRates, SetUpInTimeAndFrequencyIsTheSameAtEveryRate)
{
    const double rates[] = {44100.0, 48000.0, 96000.0, 192000.0};
    for (const RateRow<TypeParam>& row : rateRows<TypeParam>())
    {
        SCOPED_TRACE(testing::Message() << row.name << ": " << row.quantity);
        double first = 0;
        for (double host : rates)
        {
            SCOPED_TRACE(host);
            Rig<TypeParam> rig(static_cast<float>(host));
            auto module = rig.template create<Module<TypeParam>>(row.name);
            ASSERT_NE(module, nullptr);
            module->prepare();
            // The module runs at the engine's rate, so a 192 kHz host means 768 kHz in the
            // mix-down engine. Measuring with the host rate there would be wrong by a factor of
            // four.
            const double fs = ovxQualityMode<TypeParam> == 1 ? 4.0 * host : host;
            ASSERT_EQ(double(module->getHostSampleRate()), fs);
            const double q = row.measure(*module, fs);
            // The 44.1 kHz host comes first and supplies the reference for the other three.
            if (host == rates[0])
                first = q;
            else
                EXPECT_NEAR(q, first, row.tolerance);
            // Equality alone would let a quantity that is 0 at every rate pass.
            EXPECT_GT(q, 0.0);
            std::vector<double> in = ovxTestSignals::pluck(196.0, 0.8, fs, static_cast<std::size_t>(0.05 * fs));
            // No rate is passed here, so the burst has the same number of samples at every rate,
            // while the pluck lasts 50 ms.
            const std::vector<double> burst = ovxTestSignals::silenceThenBurst(0.8, 256, 4096);
            in.insert(in.end(), burst.begin(), burst.end());
            for (TypeParam y : ovxRunModule(*module, in))
                ASSERT_TRUE(std::isfinite(double(y)) && std::fabs(double(y)) < 100.0);
            module->unprepare();
        }
    }
}
