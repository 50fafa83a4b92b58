// Slow sweeps at fast host rates (176.4 to 768 kHz): one turn of each modulation primitive's LFO
// takes 1 / rate, the rate in Hz as its record sets it (the chorus and flanger voices' speed x
// 0.0045 x 44100 / 256 Hz), within 0.25 %. A phase moved on in single precision by the small
// increment a slow sweep takes at such a rate rounds every step to its last place, and the sweep
// ran up to 6.3 % off (the vibrato's and the tremolo's 0.1 Hz at 768 kHz); the real-time instances
// carry their phases in double precision there. Each sweep
// runs at a speed its knob or its owner gives it: 0.1 Hz for the vibrato's, the tremolo's and the
// phaser's knobs, the chorus's factory speed, the flanger's second voice, the delay's first tap
// and the reverb's voices.

#include "modulation_records.h"
#include "ovxcChorus.h"
#include "ovxcModDelay.h"
#include "ovxcPhaser.h"
#include "ovxcTremolo.h"

#include "ovxDspInstances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

template <typename T>
class SweepRates : public ::testing::Test
{
};
TYPED_TEST_SUITE(SweepRates, ovxSampleTypes);

constexpr double kFastRates[] = {176400.0, 192000.0, 352800.0, 384000.0, 768000.0};
constexpr double kTolerance = 0.0025;  // of the turn's time

// A sweep as its primitive runs it at a rate: `run(n)` moves it on by n samples and gives the
// phase it then holds, in its own unit (one turn is `period`).
struct Running
{
    std::function<double(int)> run;
};

template <typename T>
struct SweepRow
{
    const char* what;
    double hz;
    double period;
    int step;  // samples a call of run moves on
    std::function<Running(double fs)> make;
};

// The time (s) the sweep takes for one turn from its start: the phase unwrapped step by step (no
// step moves it half a turn), the end placed between the two steps around it.
double turnSeconds(Running sweep, double fs, double period, int step, double hz)
{
    double previous = sweep.run(0);
    double travelled = 0;
    const long limit = static_cast<long>(1.2 * fs / hz) / step + 2;
    for (long k = 1; k <= limit; ++k)
    {
        const double now = sweep.run(step);
        double move = now - previous;
        if (move < -0.5 * period)
            move += period;
        previous = now;
        if (travelled + move >= period)
            return (double(k - 1) + (period - travelled) / move) * step / fs;
        travelled += move;
    }
    return INFINITY;
}

ovxcModDelayRecord modDelayRecord(float rate, bool shaped)
{
    ovxcModDelayRecord r;
    r.rate = rate;
    r.depth = 3;
    r.decay = 0;
    r.shape = shaped ? ovxcRecordSwitch::kOn : 0;
    return r;
}

ovxcTremoloRecord tremoloRecord(float speed, float shaping)
{
    ovxcTremoloRecord r;
    r.speed = speed;
    r.depth = 7;
    r.speedUp = shaping;
    r.speedDown = shaping;
    return r;
}

template <typename T>
std::vector<SweepRow<T>> sweepRows()
{
    constexpr int Q = ovxQualityMode<T>;
    using ModDelay = ovxcModDelay<T, Q>;
    using Chorus = ovxcChorus<T, Q>;
    using Tremolo = ovxcTremolo<T, Q>;
    using Phaser = ovxcPhaser<T, Q>;
    const double chorusHz = 0.1 * 0.0045 * 44100.0 / 256.0;
    const auto modDelay = [](float rate, bool shaped, bool tracked) {
        return [=](double fs) {
            auto v = std::make_shared<ModDelay>();
            v->setup(T(fs), modDelayRecord(rate, shaped));
            v->reset(1, T(1));
            return Running{[v, tracked](int n) {
                for (int i = 0; i < n; ++i)
                    tracked ? v->processTracked(T(0), 0) : v->process(T(0), 0);
                return double(v->m_phase[0]);
            }};
        };
    };
    const auto chorusVoice = [](float speed) {
        return [=](double fs) {
            auto v = std::make_shared<Chorus>();
            ovxcChorusRecord r = chorusPedalDefaults();
            r.speed = speed;
            v->setup(float(fs), r, 0);
            return Running{[v](int n) {
                for (int i = 0; i < n; ++i)
                    v->processChorus(T(0));
                return double(v->lfoPhase);
            }};
        };
    };
    const auto tremolo = [](float shaping, bool plain) {
        return [=](double fs) {
            auto t = std::make_shared<Tremolo>();
            t->setup(T(fs), tremoloRecord(0.1f, shaping));
            t->setChannelCount(1);
            return Running{[t, plain](int n) {
                for (int i = 0; i < n; ++i)
                    plain ? t->nextLfo(T(1), 0) : t->process(T(0), 0);
                return double(plain ? t->outPhase[0] : t->basePhase[0]);
            }};
        };
    };
    const auto phaser = [](int shape) {
        return [=](double fs) {
            auto p = std::make_shared<Phaser>();
            ovxcPhaserRecord r;
            r.rate = 0.1f;
            r.shape = shape;
            p->setup(T(fs), r);
            p->beginBlock(1);
            return Running{[p](int n) {
                for (int i = 0; i < n; ++i)
                    p->process(T(0), 0);
                return double(p->m_phase[0]);
            }};
        };
    };
    // Two plain voices side by side, as the reverb's channels run them, a host block at a time.
    const auto voicePair = [](double fs) {
        auto v = std::make_shared<std::pair<ModDelay, ModDelay>>();
        v->first.setup(T(fs), modDelayRecord(1.2f, false));
        v->second.setup(T(fs), modDelayRecord(1.2f, false));
        auto buffers = std::make_shared<std::vector<T>>(512, T(0));
        return Running{[v, buffers](int n) {
            for (int done = 0; done < n; done += 256)
                ModDelay::processPairAfterInput(v->first, v->second, buffers->data(), buffers->data() + 256, 256);
            return double(v->first.m_phase[0]);
        }};
    };
    return {
        {"vibrato voice, tube voicing, tracked step", 0.1, 256, 1, modDelay(0.1f, true, true)},
        {"vibrato voice, digital voicing", 0.1, 256, 1, modDelay(0.1f, false, false)},
        {"delay's first tap voice", 1.271, 256, 1, modDelay(1.271f, false, false)},
        {"reverb's voices, side by side", 1.2, 256, 256, voicePair},
        {"chorus voice, factory speed", chorusHz, 256, 1, chorusVoice(0.1f)},
        {"flanger's second voice, factory speed", 2.71 * chorusHz, 256, 1, chorusVoice(0.271f)},
        {"tremolo, plain LFO", 0.1, 256, 1, tremolo(0, true)},
        {"tremolo, shaped LFO", 0.1, 256, 1, tremolo(5, false)},
        {"phaser, sine sweep", 0.1, double(Phaser::kPeriod), 1, phaser(0)},
        {"phaser, ramp sweep", 0.1, double(Phaser::kPeriod), 1, phaser(1)},
    };
}

}  // namespace

TYPED_TEST(SweepRates, OneTurnTakesOnePeriodOfTheRateAtFastRates)
{
    for (const SweepRow<TypeParam>& row : sweepRows<TypeParam>())
        for (double fs : kFastRates)
        {
            SCOPED_TRACE(testing::Message() << row.what << " at " << fs << " Hz");
            const double seconds = turnSeconds(row.make(fs), fs, row.period, row.step, row.hz);
            EXPECT_NEAR(seconds * row.hz, 1.0, kTolerance) << "one turn in " << seconds << " s, not " << 1.0 / row.hz;
        }
}
