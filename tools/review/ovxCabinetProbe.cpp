// What every factory cabinet sounds like as the cabinet module plays it, beside the others, in both
// engines and at the host rates a player meets: every impulse the generator makes (its file, its
// description and its kind on a `cab` line), played alone through `convolver` at its defaults in a
// fresh engine (output limiter off, fades run out) at 44.1, 48 and 96 kHz (`--rate R` one of them),
// as a click at -40 dBFS, where the module's speaker stage plays as the filter it is at a player's
// level. The click's response over the same click through an empty chain of the same engine and rate
// (which takes the mix-down engine's own resampling out) gives the cabinet's transfer function, and
// from it one `ir` line a cabinet, engine and rate:
//   ir FILE ENGINE RATE level L boom B fizz F top T res F0 Q H dc D pre P tail100 T1 end60 E
// - level: the power gain for pink noise from 100 Hz to 5 kHz (dB), which a program change between
//   two cabinets turns into a level jump;
// - boom: the loudest third octave from 40 to 100 Hz over the mean of 200 Hz to 2 kHz; fizz: the
//   power mean of 5 to 10 kHz over the same, top: the loudest third octave from 10 to 20 kHz;
// - res: the low resonance, the highest point of the 1/6-octave curve between 50 and 250 Hz, its Q
//   (centre over the width 3 dB down, none where a side does not fall 3 dB within two octaves) and
//   its height over the mids;
// - dc: the gain at 0 Hz over the mids; pre: the energy before the click (the last 50 ms of the
//   circular response) over the whole; tail100: the energy after 100 ms over the whole; end60: the
//   time at which what remains of the energy falls 60 dB (all dB, times in ms);
// and a `bands` line of the third-octave gains at 1000 x 2^(k/3) Hz, k = -17 .. 13 (the `freq` line).
// Then every amp model that asks for a cabinet, followed by the cabinet module with that cabinet, as
// the editor builds it, plays a strummed phrase (ovxFactoryPhrase's plucked strings) at a normal pick
// (-12 dBFS) and a hard one (0 dBFS): an `amp` line of the K-weighted loudness, the peak, boom and
// fizz of its third-octave power spectrum as above (`--no-amps` leaves them out).
// With `--mics`, the speaker model `speaker_01` at its defaults with each of its 20 microphones moved
// along its travel, the distance from 1 cm to 60 cm at the default offset and the offset from the
// cone's centre to its edge at the default distance, at 48 kHz: a `mic` line a step with its level
// and third octaves, and `micjump` lines where two neighbouring steps lie more than 3 dB apart in a
// third octave from 100 Hz to 10 kHz, 1.5 dB apart in level, or the deepest notch between 300 Hz and
// 10 kHz jumps more than half an octave.
// Last, `flag` lines: a cabinet whose level lies more than 3 dB from the collection's median, that
// booms (over +3 dB) or fizzes (over -6 dB), a closed back whose resonance lies outside 70 to 130 Hz,
// pre-echo or DC above -60 dB, a tail past 100 ms above -40 dB, the engines more than 1 dB apart in a
// third octave below 10 kHz, a rate more than 0.5 dB from 48 kHz's below 10 kHz.
//   ovxCabinetProbe --data build/bin/data [--rt|--md] [--rate R] [--no-amps] [--mics]
//                   [--set ID=VALUE]... [--channel L|R] [--shard K/N] [cabinet file...]
// (`--set`: a parameter of the cabinet module set after its impulse, for a closer look; `--channel`:
// the left or the right output alone where the runs otherwise take both channels' mean.)

#include "FFTReal.h"
#include "Snd3Catalogue.h"
#include "ovxBenchInstallation.h"
#include "ovxContentModels.h"
#include "ovxFactoryPhrase.h"
#include "ovxProbeCommand.h"
#include "ovxTestSignals.h"
#include "ovxThirdOctaves.h"
#include "speaker_01.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr int kBlock = 256;
constexpr double kClick = 0.01;   // -40 dBFS
// Parameters set on the cabinet module after its impulse (--set ID=VALUE, repeated): the module in a
// setting of one's choosing (its speaker stage's stresses at 0, say), while a difference is looked for.
std::vector<std::pair<int, float>> g_sets;
// What a run keeps of its two outputs (--channel L or R): their mean, as a mono fold hears a stereo
// module, or one of them, as each side of a stereo pair plays.
char g_channel = 'M';

template <typename tFLOAT, int tQUALITYMODE>
using Engine = ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE>;
using Spectrum = std::vector<std::complex<double>>;

using ovxReview::thirdOctaves;

// Bins 0 .. n / 2 of a real signal's transform, n = x.size() a power of two (FFTReal's layout unpacked).
Spectrum forward(const std::vector<double>& x)
{
    const std::size_t n = x.size();
    FFTReal<double> transform(static_cast<int>(n));
    std::vector<double> packed(n);
    transform.forwardTransform(packed.data(), x.data());
    Spectrum bins(n / 2 + 1);
    bins[0] = packed[0];
    bins[n / 2] = packed[n / 2];
    for (std::size_t k = 1; k < n / 2; ++k)
        bins[k] = {packed[k], -packed[n / 2 + k]};
    return bins;
}

// The real signal of n samples whose bins 0 .. n / 2 are `bins`.
std::vector<double> inverse(const Spectrum& bins, std::size_t n)
{
    FFTReal<double> transform(static_cast<int>(n));
    std::vector<double> packed(n), x(n);
    packed[0] = bins[0].real();
    packed[n / 2] = bins[n / 2].real();
    for (std::size_t k = 1; k < n / 2; ++k)
    {
        packed[k] = bins[k].real();
        packed[n / 2 + k] = -bins[k].imag();
    }
    transform.inverseTransform(packed.data(), x.data());
    for (double& v : x)
        v /= static_cast<double>(n);
    return x;
}

std::size_t fftLength(double rate, double seconds)
{
    std::size_t n = 1;
    while (static_cast<double>(n) < seconds * rate)
        n <<= 1;
    return n;
}

// A fresh engine at the rate with the chain named; the module's settings made by `set`; its fades run out.
template <typename tFLOAT, int tQUALITYMODE, typename tSET>
std::vector<double> play(const std::vector<std::string>& chain, double rate, const std::vector<double>& in, tSET&& set)
{
    ovxFormatWrapperLive wrapper;
    Engine<tFLOAT, tQUALITYMODE> engine(&wrapper);
    engine.unprepareProcessing();
    engine.setExternalSampleRate(static_cast<float>(rate));
    engine.prepareProcessing();
    if (!engine.setChain(chain))
        return {};
    set(engine.modules());
    engine.finishRamps();
    for (auto* m : engine.modules())
        ovxFactoryPhrase::runOutFades(*m);
    std::vector<double> out;
    out.reserve(in.size());
    std::vector<float> l(kBlock), r(kBlock);
    for (std::size_t at = 0; at < in.size(); at += kBlock)
    {
        const std::size_t n = std::min<std::size_t>(kBlock, in.size() - at);
        for (std::size_t i = 0; i < n; ++i)
            l[i] = r[i] = static_cast<float>(in[at + i]);
        float* io[2] = {l.data(), r.data()};
        engine.runOnSilence();
        engine.processReplacing(io, io, static_cast<int>(n));
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(g_channel == 'L' ? l[i] : g_channel == 'R' ? r[i] : 0.5 * (static_cast<double>(l[i]) + r[i]));
    }
    return out;
}

// A click after a quarter second of silence and what follows it, `n` samples from 20 ms before it.
struct Click
{
    std::vector<double> input;
    std::size_t from = 0, n = 0;
};

Click clickAt(double rate, double seconds)
{
    Click c;
    c.n = fftLength(rate, seconds);
    const std::size_t at = static_cast<std::size_t>(0.25 * rate);
    c.from = at - static_cast<std::size_t>(0.02 * rate);
    c.input.assign(c.from + c.n + kBlock, 0.0);
    c.input[at] = kClick;
    return c;
}

Spectrum spectrumOf(const std::vector<double>& out, const Click& c)
{
    return forward(std::vector<double>(out.begin() + static_cast<std::ptrdiff_t>(c.from),
                                       out.begin() + static_cast<std::ptrdiff_t>(c.from + c.n)));
}

// What one cabinet, engine and rate measured.
struct Measured
{
    std::string name, engine;
    double rate = 0;
    std::vector<double> bands;
    double level = 0, boom = 0, fizz = 0, top = 0, resonance = 0, q = NAN, height = 0, dc = 0, pre = 0,
           tail100 = 0, end60 = 0;
};

double db(double power) { return 10.0 * std::log10(std::max(power, 1e-30)); }

// The third-octave band powers of |H|^2 from the bins 0 .. n / 2 of an n-point transform at `rate`.
std::vector<double> bandsOf(const std::vector<double>& power, double rate)
{
    const std::size_t n = 2 * (power.size() - 1);   // the transform's length; power holds 0 .. n / 2
    std::vector<double> bands;
    for (double f : thirdOctaves())
    {
        const double lo = f / std::pow(2.0, 1.0 / 6.0), hi = std::min(f * std::pow(2.0, 1.0 / 6.0), 0.49 * rate);
        double sum = 0;
        int count = 0;
        for (std::size_t k = static_cast<std::size_t>(std::ceil(lo * n / rate)); k <= n / 2 && k * rate / n <= hi; ++k)
        {
            sum += power[k];
            ++count;
        }
        bands.push_back(count > 0 && lo < hi ? db(sum / count) : NAN);
    }
    return bands;
}

// The power mean of the bands from lo to hi Hz, in dB.
double meanDb(const std::vector<double>& bands, double lo, double hi) { return ovxReview::thirdOctaveMeanDb(bands, lo, hi); }

double highestDb(const std::vector<double>& bands, double lo, double hi)
{
    const std::vector<double> f = thirdOctaves();
    double best = -300;
    for (std::size_t k = 0; k < f.size(); ++k)
        if (f[k] > lo * 0.99 && f[k] < hi * 1.01 && std::isfinite(bands[k]))
            best = std::max(best, bands[k]);
    return best;
}

// The power of H smoothed over 1/6 octave at f.
double smoothDb(const std::vector<double>& power, double rate, double f)
{
    const std::size_t n = 2 * (power.size() - 1);   // the transform's length; power holds 0 .. n / 2
    const double lo = f / std::pow(2.0, 1.0 / 12.0), hi = f * std::pow(2.0, 1.0 / 12.0);
    double sum = 0;
    int count = 0;
    for (std::size_t k = static_cast<std::size_t>(std::ceil(lo * n / rate)); k * rate / n <= hi; ++k)
    {
        sum += power[k];
        ++count;
    }
    if (count == 0)
    {
        const std::size_t k = static_cast<std::size_t>(std::lround(f * n / rate));
        return db(power[k]);
    }
    return db(sum / count);
}

// The cabinet module's transfer function over the empty chain's, and everything measured of it.
Measured measure(const std::vector<double>& out, const std::vector<double>& reference, const Click& c, double rate)
{
    Measured m;
    m.rate = rate;
    const Spectrum y = spectrumOf(out, c), x = spectrumOf(reference, c);
    Spectrum h(c.n / 2 + 1);
    std::vector<double> power(c.n / 2 + 1);
    const double floor = 1e-9 * std::abs(x[c.n / 64]);
    for (std::size_t k = 0; k <= c.n / 2; ++k)
        h[k] = std::abs(x[k]) > floor ? y[k] / x[k] : 0.0;
    for (std::size_t k = 0; k <= c.n / 2; ++k)
        power[k] = std::norm(h[k]);
    m.bands = bandsOf(power, rate);
    const double mids = meanDb(m.bands, 200.0, 2000.0);
    m.level = meanDb(m.bands, 100.0, 5000.0);
    m.boom = highestDb(m.bands, 40.0, 100.0) - mids;
    m.fizz = meanDb(m.bands, 5000.0, 10000.0) - mids;
    m.top = highestDb(m.bands, 10000.0, 20000.0) - mids;
    m.dc = db(power[0]) - mids;
    // The resonance on a twelfth-octave grid.
    double best = -300;
    std::vector<std::pair<double, double>> grid;
    for (double f = 25.0; f < 1000.0; f *= std::pow(2.0, 1.0 / 24.0))
        grid.emplace_back(f, smoothDb(power, rate, f));
    std::size_t at = 0;
    for (std::size_t i = 0; i < grid.size(); ++i)
        if (grid[i].first >= 50.0 && grid[i].first <= 250.0 && grid[i].second > best)
        {
            best = grid[i].second;
            at = i;
        }
    m.resonance = grid[at].first;
    m.height = best - mids;
    double left = NAN, right = NAN;
    for (std::size_t i = at; i-- > 0 && grid[i].first > m.resonance / 4.0;)
        if (grid[i].second < best - 3.0)
        {
            left = grid[i].first;
            break;
        }
    for (std::size_t i = at + 1; i < grid.size() && grid[i].first < m.resonance * 4.0; ++i)
        if (grid[i].second < best - 3.0)
        {
            right = grid[i].first;
            break;
        }
    if (std::isfinite(left) && std::isfinite(right))
        m.q = m.resonance / (right - left);
    // In time: the impulse response, from the click on; what comes before it wraps to the end.
    const std::vector<double> response = inverse(h, c.n);
    double total = 0, before = 0, after = 0;
    const std::size_t pre = static_cast<std::size_t>(0.05 * rate), late = static_cast<std::size_t>(0.1 * rate);
    std::vector<double> energy(c.n);
    for (std::size_t i = 0; i < c.n; ++i)
    {
        const double e = response[i] * response[i];
        total += e;
        if (i >= c.n - pre)
            before += e;
        else if (i >= late)
            after += e;
    }
    m.pre = db(before / total);
    m.tail100 = db(after / total);
    double remaining = total - before;
    m.end60 = 0;
    for (std::size_t i = 0; i < c.n - pre; ++i)
    {
        remaining -= response[i] * response[i];
        if (remaining < total * 1e-6)
        {
            m.end60 = 1000.0 * static_cast<double>(i) / rate;
            break;
        }
    }
    return m;
}

void printBands(const char* what, const std::string& name, const char* engine, double rate,
                const std::vector<double>& bands)
{
    std::printf("%s %s %s %.0f", what, ovxReview::lineName(name).c_str(), engine, rate);
    for (double b : bands)
        std::printf(" %.2f", b);
    std::printf("\n");
}

template <typename tFLOAT, int tQUALITYMODE>
Measured cabinetAt(const std::string& file, const char* engineName, double rate)
{
    const Click c = clickAt(rate, 1.0);
    const std::vector<double> reference = play<tFLOAT, tQUALITYMODE>({}, rate, c.input, [](auto&) {});
    const std::vector<double> out = play<tFLOAT, tQUALITYMODE>({"convolver"}, rate, c.input, [&](auto& modules) {
        modules.back()->setString(116, wxString::FromUTF8(file));
        for (const auto& [id, value] : g_sets)
            modules.back()->setFloat(id, value);
    });
    Measured m = measure(out, reference, c, rate);
    m.name = file;
    m.engine = engineName;
    std::printf("ir %s %s %.0f level %.2f boom %.2f fizz %.2f top %.2f res %.1f Q %.2f H %.2f dc %.1f pre %.1f "
                "tail100 %.1f end60 %.1f\n",
                ovxReview::lineName(file).c_str(), engineName, rate, m.level, m.boom, m.fizz, m.top, m.resonance, m.q,
                m.height, m.dc, m.pre, m.tail100, m.end60);
    printBands("bands", file, engineName, rate, m.bands);
    std::fflush(stdout);
    return m;
}

// The phrase of the factory programs' levelling (a strummed E chord, then single notes) at a rate,
// two and a half seconds, its peak at `peak`.
std::vector<double> phraseAt(double rate, double peak)
{
    const std::size_t frames = static_cast<std::size_t>(2.5 * rate);
    std::vector<double> out(frames, 0.0);
    auto add = [&](double frequency, double at, unsigned seed) {
        const std::size_t start = static_cast<std::size_t>(at * rate);
        const std::vector<double> note = ovxTestSignals::pluck(frequency, 0.08, rate, frames - start, seed);
        for (std::size_t i = 0; i < note.size(); ++i)
            out[start + i] += note[i];
    };
    const double chord[] = {82.41, 123.47, 164.81, 207.65, 246.94, 329.63};
    for (int s = 0; s < 6; ++s)
        add(chord[s], 0.012 * s, 11u + static_cast<unsigned>(s));
    const double line[] = {329.63, 392.0};
    for (int n = 0; n < 2; ++n)
        add(line[n], 1.5 + 0.5 * n, 21u + static_cast<unsigned>(n));
    double largest = 0;
    for (double v : out)
        largest = std::max(largest, std::fabs(v));
    for (double& v : out)
        v *= peak / largest;
    return out;
}

template <typename tFLOAT, int tQUALITYMODE>
void ampAt(const std::string& amp, const std::string& cabinet, const char* engineName, double rate)
{
    for (const auto& [pick, peakDb] : {std::pair<const char*, double>{"normal", -12.0}, {"hard", 0.0}})
    {
        const std::vector<double> in = phraseAt(rate, std::pow(10.0, peakDb / 20.0));
        const std::vector<double> out = play<tFLOAT, tQUALITYMODE>({amp, "convolver"}, rate, in, [&](auto& modules) {
            modules.back()->setString(116, wxString::FromUTF8(cabinet));
        });
        if (out.empty())
        {
            std::printf("amp %s %s %.0f %s not put into a chain\n", amp.c_str(), engineName, rate, pick);
            continue;
        }
        ovxcGenfilter<double, 1> shelf, highPass;
        shelf.initHighShelf(rate, 1681.0, 4.0, 0.7071);
        highPass.initHighPass(rate, 38.0, 0.5);
        double sum = 0, peak = 0;
        for (double v : out)
        {
            peak = std::max(peak, std::fabs(v));
            const double k = highPass.processBiquad(shelf.processBiquad(v, 0), 0);
            sum += k * k;
        }
        // The power spectrum, Hann frames of 8192 at 48 kHz's length in time, half overlapping.
        const std::size_t n = fftLength(rate, 0.17);
        std::vector<double> power(n / 2 + 1, 0.0);
        for (std::size_t from = 0; from + n <= out.size(); from += n / 2)
        {
            std::vector<double> frame(n);
            for (std::size_t i = 0; i < n; ++i)
                frame[i] = out[from + i] * (0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / n));
            const Spectrum s = forward(frame);
            for (std::size_t k = 0; k <= n / 2; ++k)
                power[k] += std::norm(s[k]);
        }
        const std::vector<double> bands = bandsOf(power, rate);
        const double mids = meanDb(bands, 200.0, 2000.0);
        std::printf("amp %s %s %.0f %s cabinet %s loudness %.2f peak %.2f boom %.2f fizz %.2f top %.2f\n", amp.c_str(),
                    engineName, rate, pick, ovxReview::lineName(cabinet).c_str(),
                    db(sum / static_cast<double>(out.size())), 20.0 * std::log10(std::max(peak, 1e-15)),
                    highestDb(bands, 40.0, 100.0) - mids, meanDb(bands, 5000.0, 10000.0) - mids,
                    highestDb(bands, 10000.0, 20000.0) - mids);
        std::fflush(stdout);
    }
}

// The deepest notch between 300 Hz and 10 kHz: its frequency and depth under the highest point
// within an octave either side, on a 1/24-octave grid of the 1/6-octave curve.
std::pair<double, double> deepestNotch(const std::vector<double>& power, double rate)
{
    std::vector<std::pair<double, double>> grid;
    for (double f = 150.0; f < 20000.0 && f < 0.45 * rate; f *= std::pow(2.0, 1.0 / 24.0))
        grid.emplace_back(f, smoothDb(power, rate, f));
    double bestDepth = 0, bestF = NAN;
    for (std::size_t i = 0; i < grid.size(); ++i)
    {
        if (grid[i].first < 300.0 || grid[i].first > 10000.0)
            continue;
        double around = -300;
        for (const auto& [f, d] : grid)
            if (f > grid[i].first / 2.0 && f < grid[i].first * 2.0)
                around = std::max(around, d);
        if (around - grid[i].second > bestDepth)
        {
            bestDepth = around - grid[i].second;
            bestF = grid[i].first;
        }
    }
    return {bestF, bestDepth};
}

// The microphone record of a step of its travel: the model, and the distance or the offset moved
// from the module's defaults (15 cm, 0.05).
void speakerFields(mikingRecord& microphone, int model, const char* travel, double step)
{
    microphone.model = model;
    microphone.on = 1;
    if (std::string(travel) == "distance")
        microphone.distance = static_cast<float>(step);
    else
        microphone.position = static_cast<float>(step);
}

template <typename tFLOAT, int tQUALITYMODE>
void microphones(const char* engineName)
{
    constexpr double rate = 48000.0;
    const Click c = clickAt(rate, 0.34);
    const std::vector<double> reference = play<tFLOAT, tQUALITYMODE>({}, rate, c.input, [](auto&) {});
    for (int model = 0; model < 20; ++model)
        for (const char* travel : {"distance", "offset"})
        {
            std::vector<double> steps;
            if (std::string(travel) == "distance")
                for (double d = 0.01; d < 0.61; d *= std::pow(60.0, 1.0 / 24.0))
                    steps.push_back(d);
            else
                for (int i = 0; i <= 20; ++i)
                    steps.push_back(i / 20.0);
            std::vector<double> lastBands;
            double lastLevel = 0, lastNotch = NAN, lastDepth = 0, lastStep = 0;
            for (double step : steps)
            {
                const std::vector<double> out =
                    play<tFLOAT, tQUALITYMODE>({"speaker_01"}, rate, c.input, [&](auto& modules) {
                        auto* speaker = dynamic_cast<speaker_01<tFLOAT, tQUALITYMODE>*>(modules.back());
                        if (speaker == nullptr)
                            return;
                        speaker->lockEngine();
                        speakerFields(speaker->editableBlock().microphone, model, travel, step);
                        speaker->unlockEngine();
                        speaker->unprepare();
                        speaker->prepare();
                    });
                if (out.empty())
                    return;
                const Spectrum y = spectrumOf(out, c), x = spectrumOf(reference, c);
                std::vector<double> power(c.n / 2 + 1);
                for (std::size_t k = 0; k <= c.n / 2; ++k)
                    power[k] = std::abs(x[k]) > 0 ? std::norm(y[k] / x[k]) : 0.0;
                const std::vector<double> bands = bandsOf(power, rate);
                const double level = meanDb(bands, 100.0, 5000.0);
                const auto [notch, depth] = deepestNotch(power, rate);
                std::printf("mic %d %s %.3f %s level %.2f notch %.0f %.1f", model, travel, step, engineName, level,
                            notch, depth);
                for (double b : bands)
                    std::printf(" %.2f", b);
                std::printf("\n");
                if (!lastBands.empty())
                {
                    const std::vector<double> f = thirdOctaves();
                    double worst = 0, worstF = 0;
                    for (std::size_t k = 0; k < f.size(); ++k)
                        if (f[k] >= 99.0 && f[k] <= 10100.0 && std::fabs(bands[k] - lastBands[k]) > worst)
                        {
                            worst = std::fabs(bands[k] - lastBands[k]);
                            worstF = f[k];
                        }
                    const bool notchJump = depth > 10.0 && lastDepth > 10.0 &&
                                           std::fabs(std::log2(notch / lastNotch)) > 0.5;
                    if (worst > 3.0 || std::fabs(level - lastLevel) > 1.5 || notchJump)
                        std::printf("micjump %d %s %.3f-%.3f %s band %.1f dB at %.0f Hz, level %.2f dB, notch %.0f->%.0f "
                                    "Hz (%.1f, %.1f dB deep)\n",
                                    model, travel, lastStep, step, engineName, worst, worstF, level - lastLevel,
                                    lastNotch, notch, lastDepth, depth);
                }
                lastBands = bands;
                lastLevel = level;
                lastNotch = notch;
                lastDepth = depth;
                lastStep = step;
                std::fflush(stdout);
            }
        }
}

}  // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    std::vector<double> rates = {44100.0, 48000.0, 96000.0};
    bool amps = true, mics = false;
    const auto own = [&](const std::string& arg, int& i) {
        if (arg == "--rate" && i + 1 < argc)
            rates = {std::stod(argv[++i])};
        else if (arg == "--no-amps")
            amps = false;
        else if (arg == "--mics")
            mics = true;
        else if (arg == "--channel" && i + 1 < argc)
            g_channel = argv[++i][0];
        else if (arg == "--set" && i + 1 < argc)
        {
            int id = -1;
            float value = 0.0f;
            if (std::sscanf(argv[++i], "%d=%f", &id, &value) != 2)
                return false;
            g_sets.emplace_back(id, value);
        }
        else
            return false;
        return true;
    };
    if (!command.start(argc, argv,
                       "ovxCabinetProbe --data <data folder> [--rt|--md] [--rate R] [--no-amps] [--mics] "
                       "[--set ID=VALUE]... [--channel L|R] [--shard K/N] [cabinet file...]",
                       own))
        return 2;
    std::printf("freq");
    for (double f : thirdOctaves())
        std::printf(" %.1f", f);
    std::printf("\n");
    if (mics)
    {
        if (command.realtime)
            microphones<float, 0>("RT");
        if (command.mixdown)
            microphones<double, 1>("MD");
        return 0;
    }
    // Which amp models ask for which cabinet.
    std::map<std::string, std::vector<std::string>> askers;
    {
        ovxFormatWrapperLive wrapper;
        Engine<float, 0> engine(&wrapper);
        for (const std::string& m : snd3ModuleNames())
            if (m != "vsthost" && engine.setChain({m}))
            {
                const wxString cabinet = engine.modules().back()->getDefaultCabinetFile();
                if (!cabinet.empty())
                    askers[std::string(cabinet.utf8_str())].push_back(m);
            }
    }
    std::vector<std::string> files;
    for (const ovxContent::CabinetImpulse& cab : ovxContent::cabinetImpulses())
        if (command.modules.empty() ||
            std::find(command.modules.begin(), command.modules.end(), cab.file) != command.modules.end())
        {
            files.push_back(cab.file);
            std::printf("cab %s | %s | %s back, %d speakers, %s | asked for by", ovxReview::lineName(cab.file).c_str(),
                        cab.description, cab.back == ovxContent::Back::closed ? "closed" : "open", cab.speakers,
                        cab.microphone.name);
            for (const std::string& a : askers[cab.file])
                std::printf(" %s", a.c_str());
            std::printf("\n");
        }
    for (const auto& [cabinet, modules] : askers)
        if (std::none_of(ovxContent::cabinetImpulses().begin(), ovxContent::cabinetImpulses().end(),
                         [&](const ovxContent::CabinetImpulse& c) { return cabinet == c.file; }))
            std::printf("flag %s is asked for by %s but the generator makes no such cabinet\n", cabinet.c_str(),
                        modules.front().c_str());
    std::vector<Measured> all;
    for (const std::string& file : command.shardOf(files))
        for (double rate : rates)
        {
            if (command.realtime)
                all.push_back(cabinetAt<float, 0>(file, "RT", rate));
            if (command.mixdown)
                all.push_back(cabinetAt<double, 1>(file, "MD", rate));
            if (amps)
                for (const std::string& amp : askers[file])
                {
                    if (command.realtime)
                        ampAt<float, 0>(amp, file, "RT", rate);
                    if (command.mixdown)
                        ampAt<double, 1>(amp, file, "MD", rate);
                }
        }
    // Against the others: the median level of each engine and rate.
    const std::vector<double> f = thirdOctaves();
    for (const Measured& m : all)
    {
        std::vector<double> levels;
        for (const Measured& o : all)
            if (o.engine == m.engine && o.rate == m.rate)
                levels.push_back(o.level);
        std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2), levels.end());
        const double median = levels[levels.size() / 2];
        const std::string where = ovxReview::lineName(m.name) + " " + m.engine + " " + std::to_string(int(m.rate));
        if (std::fabs(m.level - median) > 3.0)
            std::printf("flag %s level %.2f dB, %.2f from the median\n", where.c_str(), m.level, m.level - median);
        if (m.boom > 3.0)
            std::printf("flag %s booms: %.2f dB below 100 Hz over the mids\n", where.c_str(), m.boom);
        if (m.fizz > -6.0)
            std::printf("flag %s fizzes: %.2f dB from 5 to 10 kHz over the mids\n", where.c_str(), m.fizz);
        if (m.pre > -60.0 || m.dc > -60.0)
            std::printf("flag %s pre-echo %.1f dB, dc %.1f dB\n", where.c_str(), m.pre, m.dc);
        if (m.tail100 > -40.0)
            std::printf("flag %s rings: %.1f dB after 100 ms\n", where.c_str(), m.tail100);
        for (const ovxContent::CabinetImpulse& cab : ovxContent::cabinetImpulses())
            if (cab.file == m.name && cab.back == ovxContent::Back::closed && (m.resonance < 70.0 || m.resonance > 130.0))
                std::printf("flag %s closed back resonating at %.1f Hz\n", where.c_str(), m.resonance);
        for (const Measured& o : all)
        {
            if (o.name != m.name)
                continue;
            double worst = 0, worstF = 0;
            const bool engines = m.engine == "RT" && o.engine == "MD" && o.rate == m.rate;
            const bool acrossRates = m.engine == o.engine && o.rate == 48000.0 && m.rate != 48000.0;
            if (!engines && !acrossRates)
                continue;
            for (std::size_t k = 0; k < f.size(); ++k)
                if (f[k] < 10100.0 && std::fabs(m.bands[k] - o.bands[k]) > worst)
                {
                    worst = std::fabs(m.bands[k] - o.bands[k]);
                    worstF = f[k];
                }
            if ((engines && worst > 1.0) || (acrossRates && worst > 0.5))
                std::printf("flag %s against %s %.0f: %.2f dB apart at %.0f Hz\n", where.c_str(), o.engine.c_str(),
                            o.rate, worst, worstF);
        }
    }
    return 0;
}
