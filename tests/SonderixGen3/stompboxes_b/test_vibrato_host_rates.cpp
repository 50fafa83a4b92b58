// The vibrato's tracked sweep as a player hears it at every host rate: the live engine at 44.1, 48,
// 88.2, 96 and 192 kHz and a render (the mix-down engine runs at four times the host's rate) at 48
// and 96 kHz. A first note starts the sweep; once it runs at full speed a second note comes in,
// faded in or plucked at a few levels. Heard: whether that note holds the sweep, the pitch swing
// in the half second after it, and how long the sweep stays behind a free-running one.
//
// The digital voicing at 6 Hz sweeps the delay with a plain sine, so the sweep's phase is read back
// from the output: each rising zero crossing of the note's sine gives the delay there (up to a
// constant), the delay's range at full speed gives sin(phase), and whether the delay grows gives the
// sign of cos(phase). After a held onset the sweep nearly stops (1.5 ms to a speed of 0.001) and
// speeds up again by the decay factor 1.0001^((11 - decay) x 0.5) per 1/44100 s, reaching full speed
// after T = ln(1000) / ((11 - decay) x 0.5 x 44100 x ln(1.0001)) s (0.28 s at decay 0, 0.52 s at
// decay 5, 3.1 s at decay 10); over that time the sweep goes T / ln(1000) s of its way, so it ends
// T (1 - 1 / ln(1000)) behind a sweep that was never held, from the last onset on.

#include "stompbox_test_support.h"
#include "vibrato.h"

#include <algorithm>
#include <cmath>

using namespace stompbox_test;

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kSweepHz = 6.0;
constexpr double kNoteAt = 4.0;  // s: the first note's sweep is back at full speed at every decay

// The second note: a sine of `frequency` rising in a straight line from silence to `amplitude` over
// `rampMs`, then dying away with the time constant `ringSeconds` (a held note: 0).
struct Note
{
    const char* what;
    double frequency, amplitude, rampMs, ringSeconds;
};

// How the second note played: its pitch swing, and how far (s) the sweep ended behind a free-running
// one, measured over the note's last `tail` seconds.
struct Heard
{
    double swingCents = 0;
    double behind = 0;
};

double recoverySeconds(double decay)
{
    return std::log(1000.0) / ((11.0 - decay) * 0.5 * 44100.0 * std::log(double(1.0001f)));
}

// The first note (220 Hz at -14 dBFS, picked, half a second) and a rest, then the second note from
// kNoteAt on, for `length` seconds, at the rate fs.
std::vector<double> twoNotes(const Note& note, double fs, double length)
{
    std::vector<double> s(static_cast<std::size_t>(std::lround((kNoteAt + length) * fs)), 0.0);
    const std::size_t first = static_cast<std::size_t>(0.5 * fs);
    for (std::size_t i = 0; i < first; ++i)
        s[i] = 0.2 * std::min(1.0, double(i) / (0.002 * fs)) * std::sin(2.0 * kPi * 220.0 * double(i) / fs);
    const std::size_t at = static_cast<std::size_t>(std::lround(kNoteAt * fs));
    for (std::size_t i = at; i < s.size(); ++i)
    {
        const double t = double(i - at) / fs;
        const double ramp = std::min(1.0, t / (note.rampMs * 0.001));
        const double ring = note.ringSeconds > 0 ? std::exp(-t / note.ringSeconds) : 1.0;
        s[i] = note.amplitude * ramp * ring * std::sin(2.0 * kPi * note.frequency * t);
    }
    return s;
}

// The times (s after the note's start) of the rising zero crossings of the output from `skip` on,
// and the delay at each, in seconds up to a constant.
void delays(const std::vector<double>& out, double fs, double frequency, double skip, std::vector<double>& times,
            std::vector<double>& delay)
{
    const std::size_t at = static_cast<std::size_t>(std::lround(kNoteAt * fs));
    const double period = 1.0 / frequency;
    double previous = 0;
    for (std::size_t i = at + static_cast<std::size_t>(skip * fs); i + 1 < out.size(); ++i)
        if (out[i] <= 0 && out[i + 1] > 0)
        {
            const double t = (double(i - at) + out[i] / (out[i] - out[i + 1])) / fs;
            double d = std::fmod(t, period);
            if (!delay.empty())
                d += period * std::round((previous - d) / period);
            previous = d;
            times.push_back(t);
            delay.push_back(d);
        }
}

// The second note through a vibrato of build T at host rate `host`, digital, 6 Hz, depth 6, decay
// `decay`, alone on one channel.
template <typename T>
Heard play(float host, float decay, const Note& note, double length, double tail)
{
    using Pedal = vibrato<T, ovxQualityMode<T>>;
    Rig<T> rig(host);
    auto pedal = rig.template create<Pedal>("vibrato");
    pedal->setBool(Pedal::kVoicing, false);
    pedal->setFloat(Pedal::kSpeed, float(kSweepHz));
    pedal->setFloat(Pedal::kDepth, 6.0f);
    pedal->setFloat(Pedal::kDelay, decay);
    pedal->prepare();
    const double fs = ovxQualityMode<T> == 1 ? 4.0 * host : host;
    const std::vector<T> played = ovxRunModule(*pedal, twoNotes(note, fs, length));
    const std::vector<double> out(played.begin(), played.end());

    std::vector<double> times, delay;
    delays(out, fs, note.frequency, 0.004, times, delay);
    Heard heard;
    // The pitch swing from 150 to 650 ms: each period's pitch from the delay's change over it.
    double lowest = 1e9, highest = -1e9;
    for (std::size_t k = 1; k < times.size(); ++k)
        if (times[k - 1] >= 0.15 && times[k] <= 0.65)
        {
            const double ratio = 1.0 - (delay[k] - delay[k - 1]) / (times[k] - times[k - 1]);
            lowest = std::min(lowest, 1200.0 * std::log2(ratio));
            highest = std::max(highest, 1200.0 * std::log2(ratio));
        }
    heard.swingCents = highest - lowest;

    // The delay's range over the tail, where the sweep runs at full speed, gives sin(phase).
    const double tailFrom = length - tail;
    double least = 1e9, most = -1e9;
    for (std::size_t k = 0; k < times.size(); ++k)
        if (times[k] >= tailFrom)
        {
            least = std::min(least, delay[k]);
            most = std::max(most, delay[k]);
        }
    const double centre = 0.5 * (most + least), half = 0.5 * (most - least);
    // The sweep's phase, unwrapped, in cycles: the delay grows while cos(phase) > 0.
    std::vector<double> phase(times.size(), 0.0);
    for (std::size_t k = 0; k < times.size(); ++k)
    {
        const double s = std::clamp((delay[k] - centre) / half, -1.0, 1.0);
        const std::size_t a = k == 0 ? 0 : k - 1, b = k + 1 < times.size() ? k + 1 : k;
        const double c = (delay[b] >= delay[a] ? 1.0 : -1.0) * std::sqrt(1.0 - s * s);
        double p = std::atan2(s, c) / (2.0 * kPi);
        if (k > 0)
            p += std::round(phase[k - 1] - p);
        phase[k] = p;
    }
    // A free-running sweep through the tail's phases (a straight line fitted to them), drawn back
    // to the note's start: how far the sweep lies behind it there, in seconds of a full-speed sweep.
    double n = 0, st = 0, sp = 0, stt = 0, stp = 0;
    for (std::size_t k = 0; k < times.size(); ++k)
        if (times[k] >= tailFrom)
        {
            n += 1;
            st += times[k];
            sp += phase[k];
            stt += times[k] * times[k];
            stp += times[k] * phase[k];
        }
    const double slope = (n * stp - st * sp) / (n * stt - st * st);
    const double intercept = (sp - slope * st) / n;
    heard.behind = (phase.front() - intercept - slope * times.front()) / slope;
    return heard;
}

struct Case
{
    Note note;
    float decay;
    bool held;  // at 44.1 and 48 kHz
};

const Case kCases[] = {
    // Notes that fade in grow their peak in small steps at each crest, which a faster host reads
    // in smaller steps of its own: no onset at 44.1 and 48 kHz, so none at any rate.
    {{"a 1 kHz note at -26 dBFS fading in over 50 ms", 1000.0, 0.05, 50.0, 0.0}, 5.0f, false},
    {{"a 1.5 kHz note at -25 dBFS fading in over 30 ms", 1500.0, 0.0535, 30.0, 0.0}, 5.0f, false},
    // Picked notes: too soft to hold the sweep, then soft, then loud, at the ends of the decay.
    {{"a 440 Hz note at -40 dBFS, picked", 440.0, 0.01, 1.0, 1.5}, 5.0f, false},
    {{"a 440 Hz note at -26 dBFS, picked", 440.0, 0.05, 1.0, 1.5}, 5.0f, true},
    {{"a 440 Hz note at -10 dBFS, picked", 440.0, 0.3, 1.0, 1.5}, 5.0f, true},
    {{"a 440 Hz note at -10 dBFS, picked", 440.0, 0.3, 1.0, 1.5}, 0.01f, true},
    {{"a 440 Hz note at -10 dBFS, picked", 440.0, 0.3, 1.0, 3.0}, 10.0f, true},
};

template <typename T>
class VibratoHostRates : public ::testing::Test
{
};
TYPED_TEST_SUITE(VibratoHostRates, ovxSampleTypes);
}  // namespace

// Every host rate holds the sweep where 44.1 and 48 kHz do, for as long (within 10 %, T (1 -
// 1 / ln(1000)) from the note on), and swings as far after the note (within 10 % or 3 cents of 48 kHz
// live); a note that holds nothing leaves the sweep where a free-running one would be.
TYPED_TEST(VibratoHostRates, TheSweepHoldsAndComesBackAlikeAtEveryRate)
{
    const std::vector<float> hosts = ovxQualityMode<TypeParam> == 1
                                         ? std::vector<float>{48000.0f, 96000.0f}
                                         : std::vector<float>{44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f};
    for (const Case& c : kCases)
    {
        const double recovery = recoverySeconds(c.decay);
        const double length = recovery + 1.5, tail = 1.0;
        const Heard reference = play<float>(48000.0f, c.decay, c.note, length, tail);
        const double expected = c.held ? recovery * (1.0 - 1.0 / std::log(1000.0)) : 0.0;
        for (float host : hosts)
        {
            SCOPED_TRACE(testing::Message() << c.note.what << ", decay " << c.decay << ", " << host << " Hz ("
                                            << buildName<TypeParam>() << ")");
            const Heard heard = play<TypeParam>(host, c.decay, c.note, length, tail);
            // The onset lies within the note's first few milliseconds.
            EXPECT_NEAR(heard.behind, expected, c.held ? 0.1 * expected + 0.01 : 0.01);
            EXPECT_NEAR(heard.swingCents, reference.swingCents, std::max(3.0, 0.1 * reference.swingCents));
        }
    }
}
