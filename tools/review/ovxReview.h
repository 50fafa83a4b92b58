#pragma once
// What the review sheets play and measure, shared by the sheets (ovxModuleReview) and the test that
// holds the two engines to one model (tests/tools/review): a module description (the language is
// in README.md beside this file), the module alone in a fresh engine at 48 kHz fed a signal, and
// the measurements of a 110 Hz sine through it: its harmonics, its THD and the floor, everything
// in the audio band but the fundamental; and for the effects whose sound is in time, the envelope of
// a tone burst or a plucked string through it and its impulse response's decay and spectrum, and
// for the modulation effects a steady sine's level and pitch and a noise's notches over time, both
// channels.
//
// Not for the audio thread: everything here allocates.

#include "FFTReal.h"
#include "ovxFactoryPhrase.h"
#include "ovxFormatWrapper.h"
#include "ovxTestSignals.h"
#include "vsthost.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ovxReview
{
constexpr double kRate = ovxFactoryPhrase::kRate;
constexpr int kBlock = 256;
constexpr double kPi = 3.14159265358979323846;
constexpr double kFundamental = 110.0;
constexpr int kHarmonics = 12;        // the fundamental and 11 overtones
constexpr int kSettle = 24000;        // samples before a measurement, for the module to settle
constexpr int kAnalysed = 16384;      // samples measured (a power of two: the floor's transform)
constexpr double kFloorLowHz = 20.0;  // the band of the floor
constexpr double kFloorHighHz = 20000.0;
constexpr int kFundamentalBins = 5;   // bins either side of the fundamental left out of the floor
// Silence before a burst, a pluck or an impulse: the module has settled from its preparation, as a
// pedal that has been on for a while, and the note lands inside a block.
constexpr double kLeadSeconds = 0.5;
constexpr double kRampMs = 2;          // a burst's raised-cosine edges, so that it clicks by itself nowhere
constexpr double kEnvelopeMs = 5;      // the shortest envelope window
constexpr double kEnvelopeHopMs = 1;   // one envelope point a millisecond
constexpr double kClickHz = 10000;     // above this a burst or a pluck holds nothing: what is there is a click
constexpr double kClickWindowMs = 2;
constexpr double kClickFromMs = 10;    // after the pick's own edge
constexpr double kDirectMs = 5;        // an impulse response's direct sound; the rest is its tail
// A sweep's or the notches' figures are taken from this far into the signal on: a delay line has
// filled and the sine's own edge is past.
constexpr double kSweepFromMs = 250;

// ---- the description ------------------------------------------------------------------------------

struct Setting
{
    int id;
    bool isBool;
    float value;
    bool isInt = false;  // a selector the module reads as an integer (a channel)
    std::string text{};  // `setstring`: a text the module takes (a file name); isText
    bool isText = false;
};

struct Variant
{
    std::string name;
    std::vector<Setting> settings;
    int gainId = -1;           // the variant's own gain control; -1: the description's
    std::vector<float> gains;
};

struct Tone
{
    int id;
    std::string name;
};

// A note whose envelope over time is drawn: a tone burst (a sine with soft edges) or a plucked
// string (harmonics that ring down, the higher ones sooner), at each level.
struct Probe
{
    bool pluck = false;
    double frequency = 0;
    double noteMs = 0;           // a burst: how long it sounds; a pluck: how long its fundamental takes to fall 60 dB
    double totalMs = 0;          // the span drawn from the note's start
    std::vector<double> levels;  // dBFS peak
};

// A steady sine through a modulation effect, whose level and pitch are drawn over time, at each level.
struct Sweep
{
    double frequency = 0;
    double ms = 0;               // the span drawn from the sine's start
    std::vector<double> levels;  // dBFS peak
};

// Periodic noise through a comb or a phaser, whose notches are drawn over time.
struct NotchSweep
{
    double ms = 0;      // the span drawn from the noise's start; 0: none
    double level = 0;   // dBFS, as the peak of a sine of the same power
};

struct Description
{
    std::string module, title;
    std::vector<Setting> common;
    std::vector<Variant> variants;
    int gainId = -1;
    bool gainIsInput = false;   // `gain input`: the settings raise the input level (dB)
    std::vector<float> gains;
    std::vector<double> levels{-20, -6};
    double toneLevel = -30;
    std::vector<float> toneValues{0, 5, 10};
    std::vector<Tone> tones;
    bool cabinet = false;       // a row with a cabinet convolver after the module
    std::string cabinetFile;    // its impulse (relative to "impulses"); empty: the module's default
    std::string plugin;         // a plug-in library the plug-in host module loads
    std::vector<Probe> probes;  // `burst` and `pluck`
    double impulseMs = 0;       // `impulse`: the impulse response's length; 0: none
    std::vector<Sweep> sweeps;  // `sweep`
    NotchSweep notches;         // `notches`
    // The harmonics rows: drawn unless the description only asks for the sound in time (a burst, a
    // pluck, an impulse, a sweep or notches, and neither a gain nor levels).
    bool harmonicsRows = true;
};

inline std::string rest(std::istringstream& in)
{
    std::string text;
    std::getline(in, text);
    const std::size_t first = text.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first);
}

inline Setting parseSetting(std::istringstream& in, const std::string& where)
{
    Setting s{};
    std::string value;
    if (!(in >> s.id >> value))
        throw std::runtime_error(where + ": set needs an id and a value");
    if (value == "on" || value == "off")
    {
        s.isBool = true;
        s.value = value == "on" ? 1.0f : 0.0f;
    }
    else
    {
        s.value = std::stof(value);
    }
    return s;
}

template <typename T>
std::vector<T> numbers(std::istringstream& in)
{
    std::vector<T> values;
    T v;
    while (in >> v)
        values.push_back(v);
    return values;
}

// The description in the file at `path`; throws std::runtime_error naming the line of a fault.
inline Description parse(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error(path + ": cannot be read");
    Description d;
    std::string line;
    int number = 0;
    bool namesGainOrLevels = false;
    while (std::getline(file, line))
    {
        ++number;
        line = line.substr(0, line.find('#'));
        std::istringstream in(line);
        std::string keyword;
        if (!(in >> keyword))
            continue;
        const std::string where = path + ":" + std::to_string(number);
        if (keyword == "module")
            in >> d.module;
        else if (keyword == "title")
            d.title = rest(in);
        else if (keyword == "set" || keyword == "setint")
        {
            Setting s = parseSetting(in, where);
            s.isInt = keyword == "setint" && !s.isBool;
            (d.variants.empty() ? d.common : d.variants.back().settings).push_back(s);
        }
        else if (keyword == "setstring")
        {
            Setting s{};
            s.isText = true;
            if (!(in >> s.id) || (s.text = rest(in)).empty())
                throw std::runtime_error(where + ": setstring needs an id and a text");
            (d.variants.empty() ? d.common : d.variants.back().settings).push_back(s);
        }
        else if (keyword == "burst" || keyword == "pluck")
        {
            Probe p;
            p.pluck = keyword == "pluck";
            if (!(in >> p.frequency >> p.noteMs >> p.totalMs))
                throw std::runtime_error(where + ": " + keyword + " needs a frequency, two times in ms and levels");
            p.levels = numbers<double>(in);
            if (p.levels.empty() || !(p.frequency > 0) || !(p.noteMs > 0) || !(p.totalMs > 0))
                throw std::runtime_error(where + ": " + keyword + " needs a frequency, two times in ms and levels");
            d.probes.push_back(p);
        }
        else if (keyword == "sweep")
        {
            Sweep w;
            if (!(in >> w.frequency >> w.ms) || (w.levels = numbers<double>(in)).empty() || !(w.frequency > 0) ||
                !(w.ms > kSweepFromMs))
                throw std::runtime_error(where + ": sweep needs a frequency, a time in ms beyond " +
                                         std::to_string(static_cast<int>(kSweepFromMs)) + " and levels");
            d.sweeps.push_back(w);
        }
        else if (keyword == "notches")
        {
            if (!(in >> d.notches.ms >> d.notches.level) || !(d.notches.ms > kSweepFromMs))
                throw std::runtime_error(where + ": notches needs a time in ms beyond " +
                                         std::to_string(static_cast<int>(kSweepFromMs)) + " and a level");
        }
        else if (keyword == "impulse")
        {
            if (!(in >> d.impulseMs) || !(d.impulseMs > kDirectMs))
                throw std::runtime_error(where + ": impulse needs its length in ms");
        }
        else if (keyword == "variant")
            d.variants.push_back({rest(in), {}, -1, {}});
        else if (keyword == "gain" || keyword == "variantgain")
        {
            // `input` in place of an id: the settings raise the input level.
            int& id = d.variants.empty() ? d.gainId : d.variants.back().gainId;
            std::string which;
            in >> which;
            d.gainIsInput = d.gainIsInput || which == "input";
            id = which == "input" ? -1 : std::stoi(which);
            (d.variants.empty() ? d.gains : d.variants.back().gains) = numbers<float>(in);
            namesGainOrLevels = true;
        }
        else if (keyword == "levels")
        {
            d.levels = numbers<double>(in);
            namesGainOrLevels = true;
        }
        else if (keyword == "tonelevel")
            in >> d.toneLevel;
        else if (keyword == "tonevalues")
            d.toneValues = numbers<float>(in);
        else if (keyword == "cabinet")
        {
            d.cabinet = true;
            d.cabinetFile = rest(in);
        }
        else if (keyword == "plugin")
            d.plugin = rest(in);
        else if (keyword == "tone")
        {
            Tone t{};
            in >> t.id;
            t.name = rest(in);
            d.tones.push_back(t);
        }
        else
            throw std::runtime_error(where + ": unknown keyword \"" + keyword + "\"");
    }
    if (d.module.empty())
        throw std::runtime_error(path + ": no module named");
    if (d.variants.empty())
        d.variants.push_back({"default", {}, -1, {}});
    if (d.gains.empty())
        d.gains.push_back(NAN);
    for (Variant& v : d.variants)
        if (v.gainId < 0)
        {
            v.gainId = d.gainId;
            v.gains = d.gains;
        }
        else if (v.gains.empty())
            v.gains.push_back(NAN);
    if (d.title.empty())
        d.title = d.module;
    d.harmonicsRows =
        namesGainOrLevels || (d.probes.empty() && d.impulseMs <= 0 && d.sweeps.empty() && d.notches.ms <= 0);
    return d;
}

// The settings of one measurement: the common ones, the variant's, then its gain setting.
inline std::vector<Setting> withGain(const Description& d, const Variant& v, float gain)
{
    std::vector<Setting> s = d.common;
    s.insert(s.end(), v.settings.begin(), v.settings.end());
    if (v.gainId >= 0 && !std::isnan(gain))
        s.push_back({v.gainId, false, gain});
    return s;
}

// The input level of a measurement: the given level, raised by the gain setting where the gain is
// the input's.
inline double inputLevel(const Description& d, double level, float gain)
{
    return d.gainIsInput && !std::isnan(gain) ? level + gain : level;
}

// The middle one of a variant's gain settings.
inline float middleGainOf(const Variant& v)
{
    return v.gains[v.gains.size() / 2];
}

// ---- running a module in an engine ----------------------------------------------------------------

inline void applySettings(Sn_miscCoreAccess& module, const std::vector<Setting>& settings)
{
    for (const Setting& s : settings)
        if (s.isText)
            module.setString(s.id, wxString::FromUTF8(s.text.c_str()));
        else if (s.isBool)
            module.setBool(s.id, s.value != 0.0f);
        else if (s.isInt)
            module.setInt(s.id, static_cast<int>(s.value));
        else
            module.setFloat(s.id, s.value);
}

// Both output channels of a run.
struct Stereo
{
    std::vector<double> left, right;
};

// How a run goes beyond its settings and input.
struct RunOptions
{
    bool withCabinet = false;   // a cabinet convolver after the module
    bool rightToo = true;       // a right output that is not finite fails the run too
    bool fadesRunOut = false;   // the module's fades after its preparation are behind it
};

using ovxFactoryPhrase::runOutFades;

// `input` on both channels through the engine, host blocks of kBlock; both outputs. Throws when the
// output of `moduleName` (the left one only, unless `rightToo`) is not finite.
template <typename tENGINE>
Stereo playBlocks(tENGINE& engine, const std::vector<double>& input, const std::string& moduleName, bool rightToo)
{
    Stereo out{std::vector<double>(input.size()), std::vector<double>(input.size())};
    std::vector<float> l(kBlock), r(kBlock);
    for (std::size_t at = 0; at < input.size(); at += kBlock)
    {
        const std::size_t n = std::min<std::size_t>(kBlock, input.size() - at);
        for (std::size_t i = 0; i < n; ++i)
            l[i] = r[i] = static_cast<float>(input[at + i]);
        float* io[2] = {l.data(), r.data()};
        engine.processReplacing(io, io, static_cast<int>(n));
        for (std::size_t i = 0; i < n; ++i)
        {
            if (!std::isfinite(l[i]) || (rightToo && !std::isfinite(r[i])))
                throw std::runtime_error(moduleName + ": output is not finite");
            out.left[at + i] = l[i];
            out.right[at + i] = r[i];
        }
    }
    return out;
}

// The module alone in a fresh engine at 48 kHz with `settings` applied (with a cabinet, followed by
// a cabinet convolver holding the description's impulse, the module's default one unless named),
// fed `input` on both channels; both outputs. Throws when the module is missing or its output (the
// left one only, unless `rightToo`) is not finite.
template <typename tFLOAT, int tQUALITYMODE>
Stereo renderStereo(const Description& d, const std::vector<Setting>& settings, const std::vector<double>& input,
                    const RunOptions& options)
{
    const std::string& moduleName = d.module;
    ovxFormatWrapperLive wrapper;
    ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE> engine(&wrapper);
    const int index = engine.getStockIndex(moduleName.c_str());
    if (index < 0)
        throw std::runtime_error(moduleName + ": not in the catalogue");
    engine.insertModuleLast(index);
    if (engine.modules().empty())
        throw std::runtime_error(moduleName + ": could not be created");
    Sn_miscCoreAccess& module = *engine.modules().back();
    if (!d.plugin.empty())
    {
        auto* host = dynamic_cast<vsthostAccess*>(&module);
        if (host == nullptr)
            throw std::runtime_error(moduleName + ": hosts no plug-in");
        if (!host->loadPluginFromPath(d.plugin))
            throw std::runtime_error(d.plugin + ": " + host->loadError());
    }
    applySettings(module, settings);
    if (options.withCabinet)
    {
        const wxString file = d.cabinetFile.empty() ? module.getDefaultCabinetFile() : wxString(d.cabinetFile);
        if (file.empty())
            throw std::runtime_error(moduleName + ": names no default cabinet");
        engine.insertModuleLast(engine.getStockIndex("convolver"));
        if (engine.modules().size() != 2)
            throw std::runtime_error(moduleName + ": no cabinet convolver could follow it");
        engine.modules().back()->loadDefaultCabinet(file);
    }
    engine.finishRamps();
    if (options.fadesRunOut)
        for (auto* each : engine.modules())
            runOutFades(*each);

    return playBlocks(engine, input, moduleName, options.rightToo);
}

// The same run's left output.
template <typename tFLOAT, int tQUALITYMODE>
std::vector<double> render(const Description& d, const std::vector<Setting>& settings, const std::vector<double>& input,
                           bool withCabinet = false)
{
    return renderStereo<tFLOAT, tQUALITYMODE>(d, settings, input, {withCabinet, false, false}).left;
}

// ---- measuring ------------------------------------------------------------------------------------

// The sample of a run at kRate that lies at a time.
inline std::size_t sampleAt(double seconds) { return static_cast<std::size_t>(std::lround(seconds * kRate)); }

// What lies above 10 kHz: four second-order high passes at 10 kHz (an eighth-order slope).
inline std::vector<double> highBand(const std::vector<double>& x)
{
    ovxcGenfilter<double, 1> hp[4];
    for (auto& f : hp)
        f.initHighPass(kRate, 10000.0, 0.7071);
    std::vector<double> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        double v = x[i];
        for (auto& f : hp)
            v = f.processBiquad(v, 0);
        y[i] = v;
    }
    return y;
}

// The loudest sample of either channel of a run (anything with `left` and `right`) over a span.
template <typename tSTEREO>
double peakOf(const tSTEREO& y, double from, double to)
{
    double p = 0;
    for (std::size_t i = sampleAt(from); i < std::min(sampleAt(to), y.left.size()); ++i)
        p = std::max({p, std::fabs(y.left[i]), std::fabs(y.right[i])});
    return p;
}

// Both channels' power over a span, as the peak of a sine of the same power.
inline double levelOf(const std::vector<double>& l, const std::vector<double>& r, double from, double to)
{
    double s = 0;
    const std::size_t a = sampleAt(from), b = std::min(sampleAt(to), l.size());
    for (std::size_t i = a; i < b; ++i)
        s += l[i] * l[i] + r[i] * r[i];
    return std::sqrt(2.0 * s / (2.0 * double(b > a ? b - a : 1)));
}

inline double amplitudeOf(double level) { return std::pow(10.0, level / 20.0); }
inline double dB(double amplitude) { return 20.0 * std::log10(std::max(amplitude, 1e-12)); }

inline void appendSine(std::vector<double>& signal, double frequency, double amplitude, int samples)
{
    for (int i = 0; i < samples; ++i)
        signal.push_back(amplitude * std::sin(2.0 * kPi * frequency * i / kRate));
}

// The four-term Blackman-Harris window over n samples (sidelobes below -92 dB).
inline double window(std::size_t i, std::size_t n)
{
    const double t = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(n - 1);
    return 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
}

// The amplitude of the component at `frequency` in x[from, from + n), under the window.
inline double componentAmplitude(const std::vector<double>& x, std::size_t from, std::size_t n, double frequency)
{
    std::complex<double> sum = 0;
    double weights = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double w = window(i, n);
        sum += x[from + i] * w * std::polar(1.0, -2.0 * kPi * frequency * static_cast<double>(i) / kRate);
        weights += w;
    }
    return 2.0 * std::abs(sum) / weights;
}

// Everything of x[from, from + n) in the band 20 Hz to 20 kHz but the component at `frequency`
// (the bins of its window's main lobe), as the amplitude of a sine of the same power. n is a power
// of two.
inline double floorAmplitude(const std::vector<double>& x, std::size_t from, std::size_t n, double frequency)
{
    std::vector<double> windowed(n), spectrum(n);
    double weights = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double w = window(i, n);
        windowed[i] = x[from + i] * w;
        weights += w * w;
    }
    FFTReal<double> transform(static_cast<int>(n));
    transform.forwardTransform(spectrum.data(), windowed.data());
    const double binHz = kRate / static_cast<double>(n);
    double power = 0;
    for (std::size_t k = 1; k < n / 2; ++k)
    {
        const double f = static_cast<double>(k) * binHz;
        if (f < kFloorLowHz || f > kFloorHighHz || std::fabs(f - frequency) <= kFundamentalBins * binHz)
            continue;
        power += spectrum[k] * spectrum[k] + spectrum[n / 2 + k] * spectrum[n / 2 + k];
    }
    // Both halves of the spectrum, over the window's power: the band's mean square; a sine of
    // amplitude a has the mean square a^2 / 2.
    const double meanSquare = 2.0 * power / (static_cast<double>(n) * weights);
    return std::sqrt(2.0 * meanSquare);
}

struct Harmonics
{
    std::vector<double> amplitude;  // fundamental first
    std::vector<double> period;     // one period of the output from an upward zero crossing
    double floor = 0;               // floorAmplitude of the measured span
    double thd() const
    {
        double sum = 0;
        for (std::size_t k = 1; k < amplitude.size(); ++k)
            sum += amplitude[k] * amplitude[k];
        return std::sqrt(sum) / std::max(amplitude[0], 1e-12);
    }
    double thdDb() const { return dB(thd()); }
    double fundamentalDb() const { return dB(amplitude[0]); }
    double floorDb() const { return dB(floor); }
};

// A 110 Hz sine at `level` dBFS through the module with `settings`, measured after `settle` samples
// in which the module settles from its preparation.
template <typename tFLOAT, int tQUALITYMODE>
Harmonics harmonics(const Description& d, const std::vector<Setting>& settings, double level, bool withCabinet = false,
                    int settle = kSettle)
{
    std::vector<double> input;
    appendSine(input, kFundamental, amplitudeOf(level), settle + kAnalysed);
    const std::vector<double> out = render<tFLOAT, tQUALITYMODE>(d, settings, input, withCabinet);
    const std::size_t from = static_cast<std::size_t>(settle);
    Harmonics h;
    for (int k = 1; k <= kHarmonics; ++k)
        h.amplitude.push_back(componentAmplitude(out, from, kAnalysed, kFundamental * k));
    h.floor = floorAmplitude(out, from, kAnalysed, kFundamental);
    const std::size_t periodLength = static_cast<std::size_t>(kRate / kFundamental + 0.5);
    std::size_t start = from;
    while (start + 2 * periodLength < out.size() && !(out[start] <= 0 && out[start + 1] > 0))
        ++start;
    h.period.assign(out.begin() + static_cast<std::ptrdiff_t>(start),
                    out.begin() + static_cast<std::ptrdiff_t>(start + periodLength));
    return h;
}

// Third-octave points from 31.5 Hz to 16 kHz.
inline std::vector<double> toneFrequencies()
{
    std::vector<double> f;
    for (int k = -15; k <= 12; ++k)
        f.push_back(1000.0 * std::pow(2.0, k / 3.0));
    return f;
}

// The gain in dB at each frequency, from one run of stepped sines at `level`.
template <typename tFLOAT, int tQUALITYMODE>
std::vector<double> toneResponse(const Description& d, const std::vector<Setting>& settings, double level,
                                 bool withCabinet = false)
{
    const std::vector<double> frequencies = toneFrequencies();
    std::vector<double> input;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (double f : frequencies)
    {
        const int measured = std::max(4800, static_cast<int>(8 * kRate / f));
        const std::size_t begin = input.size();
        appendSine(input, f, amplitudeOf(level), 4800 + measured);
        spans.emplace_back(begin + 4800, static_cast<std::size_t>(measured));
    }
    const std::vector<double> out = render<tFLOAT, tQUALITYMODE>(d, settings, input, withCabinet);
    std::vector<double> response;
    for (std::size_t i = 0; i < frequencies.size(); ++i)
        response.push_back(dB(componentAmplitude(out, spans[i].first, spans[i].second, frequencies[i])) - level);
    return response;
}

// The highest point of a response over toneFrequencies(), placed between the points by a parabola
// over octaves: a wah's or a mid boost's peak, which lies between two third octaves as often as on one.
struct Peak
{
    double db = NAN, hz = NAN;
};

inline Peak peakOf(const std::vector<double>& response)
{
    const std::vector<double> f = toneFrequencies();
    const std::size_t k = static_cast<std::size_t>(std::max_element(response.begin(), response.end()) - response.begin());
    Peak p{response[k], f[k]};
    if (k == 0 || k + 1 >= response.size())
        return p;
    const double bend = response[k - 1] - 2 * response[k] + response[k + 1];
    if (!(bend < 0))
        return p;
    const double shift = 0.5 * (response[k - 1] - response[k + 1]) / bend;  // in third octaves
    p.db = response[k] - 0.25 * (response[k - 1] - response[k + 1]) * shift;
    p.hz = f[k] * std::pow(2.0, shift / 3.0);
    return p;
}

// ---- the sound in time -----------------------------------------------------------------------------

inline std::size_t samplesOf(double ms) { return static_cast<std::size_t>(std::lround(ms * 0.001 * kRate)); }
inline std::size_t leadSamples() { return samplesOf(1000.0 * kLeadSeconds); }

// A probe's input at `level` dBFS peak: the lead of silence, then the note, up to its span.
inline std::vector<double> probeInput(const Probe& p, double level)
{
    const std::size_t lead = leadSamples(), span = samplesOf(p.totalMs);
    std::vector<double> x(lead + span, 0.0);
    const double amplitude = amplitudeOf(level);
    if (p.pluck)
    {
        // Its fundamental's time constant: a fall of 60 dB (a factor of 1000) over noteMs.
        const double sustain = 0.001 * p.noteMs / std::log(1000.0);
        const std::vector<double> note =
            ovxTestSignals::pluckedString(p.frequency, amplitude, kRate, span, 7u, 0.18, sustain);
        std::copy(note.begin(), note.end(), x.begin() + static_cast<std::ptrdiff_t>(lead));
        return x;
    }
    const std::size_t on = std::min(samplesOf(p.noteMs), span), ramp = std::min(samplesOf(kRampMs), on / 2);
    for (std::size_t i = 0; i < on; ++i)
    {
        const std::size_t edge = std::min(i, on - 1 - i);
        const double fade =
            edge < ramp ? 0.5 - 0.5 * std::cos(kPi * static_cast<double>(edge) / static_cast<double>(ramp)) : 1.0;
        x[lead + i] = fade * amplitude * std::sin(2.0 * kPi * p.frequency * static_cast<double>(i) / kRate);
    }
    return x;
}

// The envelope window of a tone: whole periods of an octave below it (so that an octave voice does
// not ripple it either), at least kEnvelopeMs; in samples.
inline std::size_t envelopeWindow(double frequency)
{
    const double pair = 2.0 * kRate / frequency;
    const double periods = std::max(1.0, std::ceil(kEnvelopeMs * 0.001 * kRate / pair));
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(periods * pair)));
}

// The short-time level of y from `from` on, one point every kEnvelopeHopMs over `span` samples, each
// the level (dBFS, as the peak of a sine of the same power) of the `window` samples centred on it.
struct Envelope
{
    std::vector<double> ms, db;
};

inline Envelope envelopeOf(const std::vector<double>& y, std::size_t from, std::size_t span, std::size_t window)
{
    std::vector<double> sums(y.size() + 1, 0.0);
    for (std::size_t i = 0; i < y.size(); ++i)
        sums[i + 1] = sums[i] + y[i] * y[i];
    Envelope e;
    const std::size_t hop = samplesOf(kEnvelopeHopMs);
    for (std::size_t t = 0; t <= span; t += hop)
    {
        const std::size_t centre = from + t;
        const std::size_t begin = centre > window / 2 ? centre - window / 2 : 0;
        const std::size_t end = std::min(y.size(), begin + window);
        const double meanSquare = end > begin ? (sums[end] - sums[begin]) / static_cast<double>(end - begin) : 0.0;
        e.ms.push_back(1000.0 * static_cast<double>(t) / kRate);
        e.db.push_back(dB(std::sqrt(2.0 * std::max(meanSquare, 0.0))));
    }
    return e;
}

// y through a biquad low pass or high pass at `frequency` with `q` (the cookbook's), in place.
inline void runBiquad(std::vector<double>& y, double frequency, double q, bool highPass)
{
    const double w = 2.0 * kPi * frequency / kRate, c = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q), a0 = 1.0 + alpha;
    const double b1 = (highPass ? -(1.0 + c) : 1.0 - c) / a0, b0 = (highPass ? -b1 : b1) / 2.0, b2 = b0;
    const double a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : y)
    {
        const double out = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = out;
        v = out;
    }
}

// y through a Butterworth high pass of the eighth order at `frequency` (four biquads).
inline std::vector<double> highPassed(std::vector<double> y, double frequency)
{
    for (double q : {0.50980, 0.60134, 0.89998, 2.56292})
        runBiquad(y, frequency, q, true);
    return y;
}

// y through a band pass from lowHz to highHz: Butterworth slopes of the fourth order either side,
// causal, so that a band rings no earlier than the response and only a few of its periods after.
inline std::vector<double> bandPassed(std::vector<double> y, double lowHz, double highHz)
{
    for (double q : {0.54120, 1.30656})
    {
        runBiquad(y, lowHz, q, true);
        runBiquad(y, highHz, q, false);
    }
    return y;
}

// The loudest click: the level above kClickHz in kClickWindowMs windows, from kClickFromMs after the
// note's start at `from` over `span` samples (dBFS as a sine's peak).
inline double clickLevel(const std::vector<double>& y, std::size_t from, std::size_t span)
{
    const std::size_t start = from + samplesOf(kClickFromMs);
    if (start >= from + span)
        return dB(0);
    const Envelope e = envelopeOf(highPassed(y, kClickHz), start, from + span - start, samplesOf(kClickWindowMs));
    return *std::max_element(e.db.begin(), e.db.end());
}

// What an envelope shows a player, against the envelope of what went in.
struct EnvelopeFigures
{
    double peakDb = 0, peakMs = 0;
    double reachMs[3] = {NAN, NAN, NAN};  // first within 20, 6 and 1 dB of the peak
    double endDb = 0;                     // at the note's end (a burst: its last window before it fades)
    double afterDb[2] = {NAN, NAN};       // 50 and 200 ms after the note's end
    double afterPeakDb = NAN, afterPeakMs = NAN;  // the loudest after it (its windows past the note)
    double belowInputMs = NAN;            // after the peak, first 20 dB or more below the input
    int rises = 0;                        // climbs of 3 dB or more after the peak: chatter, re-triggers
    double clickDb = 0;                   // the loudest click
};

constexpr double kReachDb[3] = {-20, -6, -1};
constexpr double kAfterMs[2] = {50, 200};
constexpr double kBelowInputDb = 20;
constexpr double kRiseDb = 3;
constexpr double kAudibleDb = -100;   // below this an envelope's ups and downs are no one's concern

inline EnvelopeFigures envelopeFigures(const Probe& p, const Envelope& out, const Envelope& in, double clickDb)
{
    EnvelopeFigures f;
    const std::size_t n = out.db.size();
    const std::size_t peak = static_cast<std::size_t>(std::max_element(out.db.begin(), out.db.end()) - out.db.begin());
    f.peakDb = out.db[peak];
    f.peakMs = out.ms[peak];
    for (int k = 0; k < 3; ++k)
        for (std::size_t i = 0; i <= peak; ++i)
            if (out.db[i] >= f.peakDb + kReachDb[k])
            {
                f.reachMs[k] = out.ms[i];
                break;
            }
    // The point a given time after the note's start (the last one before the span's end).
    auto at = [&](double ms) {
        const std::size_t i = static_cast<std::size_t>(std::max(0.0, std::round(ms / kEnvelopeHopMs)));
        return i < n ? out.db[i] : NAN;
    };
    const double windowMs = 1000.0 * static_cast<double>(envelopeWindow(p.frequency)) / kRate;
    f.endDb = at(p.pluck ? p.noteMs : std::max(0.0, p.noteMs - kRampMs - windowMs / 2));
    for (int k = 0; k < 2; ++k)
        f.afterDb[k] = at(p.noteMs + kAfterMs[k]);
    for (std::size_t i = static_cast<std::size_t>(std::ceil((p.noteMs + windowMs) / kEnvelopeHopMs)); i < n; ++i)
        if (!(out.db[i] <= f.afterPeakDb))
        {
            f.afterPeakDb = out.db[i];
            f.afterPeakMs = out.ms[i];
        }
    for (std::size_t i = peak; i < n; ++i)
        if (in.db[i] > kAudibleDb && out.db[i] < in.db[i] - kBelowInputDb)
        {
            f.belowInputMs = out.ms[i];
            break;
        }
    // Rises with a hysteresis of kRiseDb: a fall of as much arms the next one.
    bool rising = false;
    double turn = f.peakDb;
    for (std::size_t i = peak; i < n; ++i)
    {
        const double v = out.db[i];
        if (rising)
        {
            turn = std::max(turn, v);
            if (v < turn - kRiseDb)
            {
                rising = false;
                turn = v;
            }
        }
        else
        {
            turn = std::min(turn, v);
            if (v > turn + kRiseDb && v > kAudibleDb)
            {
                ++f.rises;
                rising = true;
                turn = v;
            }
        }
    }
    f.clickDb = clickDb;
    return f;
}

// Two envelopes differ where they are heard: by more than 0.1 dB anywhere either is above kAudibleDb.
inline bool envelopesDiffer(const Envelope& a, const Envelope& b)
{
    for (std::size_t i = 0; i < a.db.size() && i < b.db.size(); ++i)
        if (std::max(a.db[i], b.db[i]) > kAudibleDb && std::fabs(a.db[i] - b.db[i]) > 0.1)
            return true;
    return false;
}

// One channel of a probe's output: its envelope and figures.
struct ProbeChannel
{
    Envelope envelope;
    EnvelopeFigures figures;
};

struct ProbeResult
{
    Envelope input;
    double inputClickDb = 0;
    ProbeChannel channel[2];  // left, right
    bool channelsDiffer = false;
};

// A signal that starts after the lead of silence, through the module with its fades run out: what
// went in, both channels of what came out, and where the signal starts and how long it lasts.
struct Played
{
    std::vector<double> input;
    Stereo output;
    std::size_t from = 0, span = 0;
    const std::vector<double>& channel(int c) const { return c == 0 ? output.left : output.right; }
};

template <typename tFLOAT, int tQUALITYMODE>
Played play(const Description& d, const std::vector<Setting>& settings, std::vector<double> input)
{
    Played p;
    p.output = renderStereo<tFLOAT, tQUALITYMODE>(d, settings, input, {false, true, true});
    p.from = leadSamples();
    p.span = input.size() - p.from;
    p.input = std::move(input);
    return p;
}

// A probe at `level` through the module with `settings`.
template <typename tFLOAT, int tQUALITYMODE>
ProbeResult probe(const Description& d, const std::vector<Setting>& settings, const Probe& p, double level)
{
    const Played y = play<tFLOAT, tQUALITYMODE>(d, settings, probeInput(p, level));
    const std::size_t window = envelopeWindow(p.frequency);
    ProbeResult r;
    r.input = envelopeOf(y.input, y.from, y.span, window);
    r.inputClickDb = clickLevel(y.input, y.from, y.span);
    for (int c = 0; c < 2; ++c)
    {
        r.channel[c].envelope = envelopeOf(y.channel(c), y.from, y.span, window);
        r.channel[c].figures =
            envelopeFigures(p, r.channel[c].envelope, r.input, clickLevel(y.channel(c), y.from, y.span));
    }
    r.channelsDiffer = envelopesDiffer(r.channel[0].envelope, r.channel[1].envelope);
    return r;
}

// ---- modulation: a steady sine's level and pitch, a noise's notches, over time --------------------

constexpr double kSweepWindowMs = 3;   // the shortest level window of a sweep
constexpr double kRateMinLagMs = 20;   // the fastest swing a rate is read of: 50 Hz
constexpr double kRateShare = 0.8;     // the first correlation peak this near the highest is the period
constexpr double kRateLeast = 0.3;     // a curve that correlates no better than this with itself has no rate
constexpr double kChannelsCents = 1;   // two channels' pitches differ where they lie further apart
constexpr double kPitchBelowDb = 40;   // a pitch is read only where the level is no further below its loudest
// Swings smaller than these have no rate: nobody hears them, and the rounding of a steady tone's
// crossings and a delay line's interpolation ripple in patterns of their own.
constexpr double kLeastSwingDb = 0.2, kLeastSwingCents = 1, kLeastSwingHz = 1;

// A sweep's input at `level` dBFS peak: the lead of silence, then the sine with a soft start, for
// the sweep's span.
inline std::vector<double> sweepInput(const Sweep& w, double level)
{
    const std::size_t lead = leadSamples(), span = samplesOf(w.ms), ramp = samplesOf(kRampMs);
    std::vector<double> x(lead + span, 0.0);
    const double amplitude = amplitudeOf(level);
    for (std::size_t i = 0; i < span; ++i)
    {
        const double fade = i < ramp ? 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / static_cast<double>(ramp)) : 1.0;
        x[lead + i] = fade * amplitude * std::sin(2.0 * kPi * w.frequency * static_cast<double>(i) / kRate);
    }
    return x;
}

// A sweep's level window: whole periods of its sine, at least kSweepWindowMs, so that a steady sine
// reads steady and a tremolo of 10 Hz still swings nearly in full; in samples (the periods rounded
// to them, which sweepLevel's taper makes up for).
inline std::size_t sweepWindow(double frequency)
{
    const double period = kRate / frequency;
    const double periods = std::max(1.0, std::ceil(kSweepWindowMs * 0.001 * kRate / period));
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(periods * period)));
}

// The level of y from `from` on, one point every kEnvelopeHopMs over `span` samples, each the level
// (dBFS, as the peak of a sine of the same power) of the `window` samples centred on it under a Hann
// taper (NaN where the window runs past y's end): a window of whole periods cut off by the rounding
// of a period to samples ripples a sine's level by a few tenths of a dB, and the taper, whose zeros
// lie on every whole count of the squared sine's cycles, keeps it to thousandths.
inline Envelope sweepLevel(const std::vector<double>& y, std::size_t from, std::size_t span, std::size_t window)
{
    std::vector<double> taper(window);
    for (std::size_t i = 0; i < window; ++i)
        taper[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * (static_cast<double>(i) + 0.5) / static_cast<double>(window));
    Envelope e;
    for (std::size_t t = 0; t <= span; t += samplesOf(kEnvelopeHopMs))
    {
        const std::size_t centre = from + t;
        const std::size_t begin = centre > window / 2 ? centre - window / 2 : 0;
        double sum = 0, used = 0;
        for (std::size_t i = 0; i < window && begin + i < y.size(); ++i)
        {
            sum += taper[i] * y[begin + i] * y[begin + i];
            used += taper[i];
        }
        e.ms.push_back(1000.0 * static_cast<double>(t) / kRate);
        e.db.push_back(begin + window <= y.size() ? dB(std::sqrt(2.0 * sum / used)) : NAN);
    }
    return e;
}

// The pitch of a tone over time, cents from the sine that went in, one point every kEnvelopeHopMs.
struct PitchCurve
{
    std::vector<double> ms, cents;
};

// The pitch of y's component near `frequency` from `from` on over `span` samples: y band-passed half
// an octave either side (so that harmonics and hum do not cross for it), each time between two
// successive upward zero crossings (linearly interpolated) a period at the middle of that time, and
// the points linearly interpolated between those middles; NaN where no two periods frame a point. A
// period more than twice or less than half the sine's is no period of it (a silence, a cancellation).
inline PitchCurve pitchOf(const std::vector<double>& y, std::size_t from, std::size_t span, double frequency)
{
    const std::vector<double> band = bandPassed(y, frequency / std::sqrt(2.0), frequency * std::sqrt(2.0));
    const double nominal = kRate / frequency;
    std::vector<double> middles, cents;
    double last = NAN;
    for (std::size_t i = 1; i < band.size(); ++i)
        if (band[i - 1] <= 0 && band[i] > 0)
        {
            const double t = static_cast<double>(i - 1) + band[i - 1] / (band[i - 1] - band[i]);
            const double period = t - last;
            if (period > nominal / 2 && period < 2 * nominal)
            {
                middles.push_back((t + last) / 2);
                cents.push_back(1200.0 * std::log2(nominal / period));
            }
            last = t;
        }
    PitchCurve p;
    std::size_t k = 0;
    for (std::size_t t = 0; t <= span; t += samplesOf(kEnvelopeHopMs))
    {
        const double at = static_cast<double>(from + t);
        while (k + 1 < middles.size() && middles[k + 1] <= at)
            ++k;
        double v = NAN;
        if (k + 1 < middles.size() && middles[k] <= at && middles[k + 1] - middles[k] < 2 * nominal)
            v = cents[k] + (cents[k + 1] - cents[k]) * (at - middles[k]) / (middles[k + 1] - middles[k]);
        p.ms.push_back(1000.0 * static_cast<double>(t) / kRate);
        p.cents.push_back(v);
    }
    return p;
}

// How often a curve of points `hopMs` apart swings, in Hz, over its points from `first` on (a point
// that is not finite takes the last one that is): the lag of the first peak of its normalised
// autocorrelation that comes within kRateShare of the highest, between kRateMinLagMs and half the
// span, refined by a parabola. NaN when it swings by less than `least` or no lag there correlates by
// kRateLeast: a steady curve, or one that swings fewer than twice in the span.
inline double swingRate(const std::vector<double>& curve, std::size_t first, double hopMs, double least)
{
    std::vector<double> x;
    double held = NAN;
    for (std::size_t i = first; i < curve.size(); ++i)
    {
        if (std::isfinite(curve[i]))
            held = curve[i];
        if (std::isfinite(held))
            x.push_back(held);
    }
    const std::size_t minLag = static_cast<std::size_t>(std::ceil(kRateMinLagMs / hopMs)), maxLag = x.size() / 2;
    if (x.empty() || maxLag < minLag + 2)
        return NAN;
    double mean = 0;
    for (double v : x)
        mean += v;
    mean /= static_cast<double>(x.size());
    const auto [low, high] = std::minmax_element(x.begin(), x.end());
    if (!(*high - *low >= least))
        return NAN;
    for (double& v : x)
        v -= mean;
    // The correlation of the curve's overlapping parts at each lag.
    std::vector<double> r(maxLag + 2, 0.0);
    for (std::size_t lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        double ab = 0, aa = 0, bb = 0;
        for (std::size_t i = 0; i + lag < x.size(); ++i)
        {
            ab += x[i] * x[i + lag];
            aa += x[i] * x[i];
            bb += x[i + lag] * x[i + lag];
        }
        r[lag] = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
    }
    const double highest = *std::max_element(r.begin() + static_cast<std::ptrdiff_t>(minLag), r.begin() + static_cast<std::ptrdiff_t>(maxLag + 1));
    if (!(highest >= kRateLeast))
        return NAN;
    for (std::size_t lag = minLag; lag <= maxLag; ++lag)
        if (r[lag] >= kRateShare * highest && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
        {
            const double bend = r[lag - 1] - 2 * r[lag] + r[lag + 1];
            const double shift = bend < 0 ? 0.5 * (r[lag - 1] - r[lag + 1]) / bend : 0.0;
            return 1000.0 / ((static_cast<double>(lag) + shift) * hopMs);
        }
    return NAN;
}

// The finite values of a curve from `first` on: their mean, lowest, highest and steepest step
// between neighbours.
struct CurveSpan
{
    double mean = NAN, low = NAN, high = NAN, steepest = NAN;
    double swing() const { return high - low; }
};

inline CurveSpan curveSpan(const std::vector<double>& v, std::size_t first)
{
    CurveSpan s;
    double sum = 0;
    int n = 0;
    for (std::size_t i = first; i < v.size(); ++i)
    {
        if (!std::isfinite(v[i]))
            continue;
        sum += v[i];
        ++n;
        s.low = n == 1 ? v[i] : std::min(s.low, v[i]);
        s.high = n == 1 ? v[i] : std::max(s.high, v[i]);
        if (i > first && std::isfinite(v[i - 1]))
            s.steepest = std::isfinite(s.steepest) ? std::max(s.steepest, std::fabs(v[i] - v[i - 1]))
                                                   : std::fabs(v[i] - v[i - 1]);
    }
    if (n > 0)
        s.mean = sum / n;
    return s;
}

// What a sweep shows a player, from kSweepFromMs on: the level (dBFS) and pitch (cents) with their
// swings, rates and steepest steps a millisecond (a zipper, a jump), and the loudest click.
struct SweepFigures
{
    CurveSpan level, pitch;
    double levelRate = NAN, pitchRate = NAN;  // Hz
    double clickDb = 0;
};

inline SweepFigures sweepFigures(const Envelope& level, const PitchCurve& pitch, double clickDb)
{
    const std::size_t first = static_cast<std::size_t>(std::lround(kSweepFromMs / kEnvelopeHopMs));
    SweepFigures f;
    f.level = curveSpan(level.db, first);
    f.pitch = curveSpan(pitch.cents, first);
    f.levelRate = swingRate(level.db, first, kEnvelopeHopMs, kLeastSwingDb);
    f.pitchRate = swingRate(pitch.cents, first, kEnvelopeHopMs, kLeastSwingCents);
    f.clickDb = clickDb;
    return f;
}

struct SweepChannel
{
    Envelope level;
    PitchCurve pitch;
    SweepFigures figures;
};

struct SweepResult
{
    Envelope input;
    double inputClickDb = 0;
    SweepChannel channel[2];  // left, right
    bool channelsDiffer = false;
};

// Two pitch curves differ where they lie more than kChannelsCents apart.
inline bool pitchesDiffer(const PitchCurve& a, const PitchCurve& b)
{
    for (std::size_t i = 0; i < a.cents.size() && i < b.cents.size(); ++i)
        if (std::isfinite(a.cents[i]) != std::isfinite(b.cents[i]) || std::fabs(a.cents[i] - b.cents[i]) > kChannelsCents)
            return true;
    return false;
}

// A sweep at `level` through the module with `settings`.
template <typename tFLOAT, int tQUALITYMODE>
SweepResult sweep(const Description& d, const std::vector<Setting>& settings, const Sweep& w, double level)
{
    const Played y = play<tFLOAT, tQUALITYMODE>(d, settings, sweepInput(w, level));
    const std::size_t window = sweepWindow(w.frequency);
    SweepResult r;
    r.input = sweepLevel(y.input, y.from, y.span, window);
    r.inputClickDb = clickLevel(y.input, y.from, y.span);
    for (int c = 0; c < 2; ++c)
    {
        SweepChannel& channel = r.channel[c];
        channel.level = sweepLevel(y.channel(c), y.from, y.span, window);
        channel.pitch = pitchOf(y.channel(c), y.from, y.span, w.frequency);
        // A tone chopped to silence (a tremolo at its full depth) has no pitch in its gaps.
        double loudest = -HUGE_VAL;
        for (double v : channel.level.db)
            if (std::isfinite(v))
                loudest = std::max(loudest, v);
        for (std::size_t i = 0; i < channel.pitch.cents.size() && i < channel.level.db.size(); ++i)
            if (!(channel.level.db[i] >= loudest - kPitchBelowDb))
                channel.pitch.cents[i] = NAN;
        channel.figures = sweepFigures(channel.level, channel.pitch, clickLevel(y.channel(c), y.from, y.span));
    }
    r.channelsDiffer = envelopesDiffer(r.channel[0].level, r.channel[1].level) ||
                       pitchesDiffer(r.channel[0].pitch, r.channel[1].pitch);
    return r;
}

// Notches: periodic noise, whose every frame of kNotchPeriod samples holds each of its bins' sines
// whole, so that a frame's spectrum over the input's is the module's gain at that moment wherever
// the module delays it, and a static comb reads exactly.
constexpr std::size_t kNotchPeriod = 2048;  // 43 ms at 48 kHz, bins 23.4 Hz apart
constexpr double kNotchHopMs = 10;
constexpr double kNotchLowHz = 60, kNotchHighHz = 12000;
constexpr double kNotchProminenceDb = 6;    // below the highest gain within an octave on either side
constexpr int kNotchesDrawn = 2;            // the lowest ones, which trace a comb's or a phaser's sweep

// Noise of every bin up to the Nyquist frequency at one magnitude and a random phase, repeating
// every `period` samples (kNotchPeriod unless given), at `level` dBFS as the peak of a sine of the
// same power.
inline std::vector<double> periodicNoise(double level, std::size_t samples, std::uint32_t seed = 11u,
                                         std::size_t period = kNotchPeriod)
{
    ovxTestSignals::Noise phases(seed);
    std::vector<double> spectrum(period, 0.0), once(period);
    for (std::size_t k = 1; k < period / 2; ++k)
    {
        const double phase = kPi * phases.next();
        spectrum[k] = std::cos(phase);
        spectrum[period / 2 + k] = std::sin(phase);
    }
    FFTReal<double> transform(static_cast<int>(period));
    transform.inverseTransform(spectrum.data(), once.data());
    double power = 0;
    for (double v : once)
        power += v * v;
    const double scale = amplitudeOf(level) / std::sqrt(2.0 * power / static_cast<double>(period));
    std::vector<double> y(samples);
    for (std::size_t i = 0; i < samples; ++i)
        y[i] = scale * once[i % period];
    return y;
}

// The magnitude of each bin of y[from, from + period), 0 to period / 2 (kNotchPeriod unless given).
inline std::vector<double> frameMagnitudes(const std::vector<double>& y, std::size_t from,
                                           std::size_t period = kNotchPeriod)
{
    std::vector<double> spectrum(period);
    FFTReal<double> transform(static_cast<int>(period));
    transform.forwardTransform(spectrum.data(), y.data() + from);
    std::vector<double> m(period / 2 + 1);
    for (std::size_t k = 0; k <= period / 2; ++k)
    {
        const double im = k == 0 || k == period / 2 ? 0.0 : spectrum[period / 2 + k];
        m[k] = std::hypot(spectrum[k], im);
    }
    return m;
}

// The notches of a gain per bin (dB), lowest first, in Hz: each local minimum from kNotchLowHz to
// kNotchHighHz that lies kNotchProminenceDb or more below the highest gain within an octave on
// either side, placed between bins as the point of a V through the lowest bin's and its neighbours'
// magnitudes (a comb's notch falls to nothing in a straight line either side).
inline std::vector<double> notchesOf(const std::vector<double>& gainDb)
{
    const double binHz = kRate / static_cast<double>(kNotchPeriod);
    const std::size_t low = static_cast<std::size_t>(std::ceil(kNotchLowHz / binHz));
    const std::size_t high = std::min(gainDb.size() - 3, static_cast<std::size_t>(kNotchHighHz / binHz));
    // Found in the power of three bins, so that a moving module's spread of a bin's sine into its
    // neighbours makes no dips of its own; placed in the bins themselves.
    std::vector<double> smooth(gainDb.size());
    for (std::size_t k = 0; k < gainDb.size(); ++k)
    {
        double power = 0;
        int n = 0;
        for (std::size_t j = k > 0 ? k - 1 : 0; j <= k + 1 && j < gainDb.size(); ++j, ++n)
            power += std::pow(10.0, gainDb[j] / 10);
        smooth[k] = 10.0 * std::log10(std::max(power / n, 1e-30));
    }
    std::vector<double> hz;
    for (std::size_t k = std::max<std::size_t>(low, 3); k <= high; ++k)
    {
        if (!(smooth[k] < smooth[k - 1] && smooth[k] <= smooth[k + 1]))
            continue;
        const double below = *std::max_element(smooth.begin() + static_cast<std::ptrdiff_t>(k / 2),
                                                smooth.begin() + static_cast<std::ptrdiff_t>(k + 1));
        const double above = *std::max_element(smooth.begin() + static_cast<std::ptrdiff_t>(k),
                                                smooth.begin() + static_cast<std::ptrdiff_t>(std::min(2 * k, smooth.size() - 1) + 1));
        if (std::min(below, above) - smooth[k] < kNotchProminenceDb)
            continue;
        std::size_t m = k;
        if (gainDb[k - 1] < gainDb[m])
            m = k - 1;
        if (gainDb[k + 1] < gainDb[m])
            m = k + 1;
        const double a = amplitudeOf(gainDb[m - 1]), b = amplitudeOf(gainDb[m]), c = amplitudeOf(gainDb[m + 1]);
        const double shift = std::clamp(0.5 * (a - c) / (std::max(a, c) - b), -0.5, 0.5);
        hz.push_back((static_cast<double>(m) + shift) * binHz);
    }
    return hz;
}

// One channel's notches over time: the lowest kNotchesDrawn of each frame (NaN where there are
// fewer; each the median of three frames), a frame every kNotchHopMs at its middle from the noise's
// start, and the figures from
// kSweepFromMs on: the lowest notch's range and rate, and how many notches a frame holds (the median).
struct NotchChannel
{
    std::vector<double> ms;
    std::vector<double> notch[kNotchesDrawn];
    CurveSpan lowest;
    double rate = NAN;
    double count = 0;
};

// Each value the median of itself and its neighbours (NaN, none there, counting above every number);
// the ends as they are.
inline std::vector<double> medianOfThree(const std::vector<double>& v)
{
    std::vector<double> m = v;
    for (std::size_t i = 1; i + 1 < v.size(); ++i)
    {
        double three[3] = {v[i - 1], v[i], v[i + 1]};
        for (double& x : three)
            if (std::isnan(x))
                x = HUGE_VAL;
        std::sort(three, three + 3);
        m[i] = std::isinf(three[1]) ? NAN : three[1];
    }
    return m;
}

inline NotchChannel notchChannel(const std::vector<double>& y, const std::vector<double>& inputMagnitudes,
                                 std::size_t from, std::size_t span)
{
    NotchChannel c;
    std::vector<double> counts;
    const std::size_t hop = samplesOf(kNotchHopMs);
    for (std::size_t at = from; at + kNotchPeriod <= from + span && at + kNotchPeriod <= y.size(); at += hop)
    {
        const std::vector<double> m = frameMagnitudes(y, at);
        std::vector<double> gainDb(m.size());
        for (std::size_t k = 0; k < m.size(); ++k)
            gainDb[k] = dB(m[k]) - dB(inputMagnitudes[k]);
        const std::vector<double> hz = notchesOf(gainDb);
        const double ms = 1000.0 * static_cast<double>(at - from + kNotchPeriod / 2) / kRate;
        c.ms.push_back(ms);
        for (int n = 0; n < kNotchesDrawn; ++n)
            c.notch[n].push_back(static_cast<std::size_t>(n) < hz.size() ? hz[static_cast<std::size_t>(n)] : NAN);
        if (ms >= kSweepFromMs)
            counts.push_back(static_cast<double>(hz.size()));
    }
    // A frame's notch that its neighbours do not share is the noise's: each track is the median of
    // three frames.
    for (std::vector<double>& track : c.notch)
        track = medianOfThree(track);
    std::size_t first = 0;
    while (first < c.ms.size() && c.ms[first] < kSweepFromMs)
        ++first;
    c.lowest = curveSpan(c.notch[0], first);
    c.rate = swingRate(c.notch[0], first, kNotchHopMs, kLeastSwingHz);
    if (!counts.empty())
    {
        std::nth_element(counts.begin(), counts.begin() + static_cast<std::ptrdiff_t>(counts.size() / 2), counts.end());
        c.count = counts[counts.size() / 2];
    }
    return c;
}

struct NotchResult
{
    NotchChannel channel[2];
    bool channelsDiffer = false;
};

// The notches of the module with `settings` over the description's span of periodic noise.
template <typename tFLOAT, int tQUALITYMODE>
NotchResult notches(const Description& d, const std::vector<Setting>& settings)
{
    const std::vector<double> noise = periodicNoise(d.notches.level, samplesOf(d.notches.ms));
    std::vector<double> x(leadSamples(), 0.0);
    x.insert(x.end(), noise.begin(), noise.end());
    const Played y = play<tFLOAT, tQUALITYMODE>(d, settings, std::move(x));
    const std::vector<double> inputMagnitudes = frameMagnitudes(noise, 0);
    NotchResult r;
    for (int c = 0; c < 2; ++c)
        r.channel[c] = notchChannel(y.channel(c), inputMagnitudes, y.from, y.span);
    for (int n = 0; n < kNotchesDrawn && !r.channelsDiffer; ++n)
        for (std::size_t i = 0; i < r.channel[0].notch[n].size(); ++i)
        {
            const double a = r.channel[0].notch[n][i], b = r.channel[1].notch[n][i];
            if (std::isfinite(a) != std::isfinite(b) || std::fabs(a - b) > 1.0)
                r.channelsDiffer = true;
        }
    return r;
}

// ---- impulse responses -----------------------------------------------------------------------------

// The energy of y from each sample on (the Schroeder integral), in dB against `reference`.
inline std::vector<double> remainingEnergyDb(const std::vector<double>& y, double reference)
{
    std::vector<double> db(y.size());
    double sum = 0;
    for (std::size_t i = y.size(); i-- > 0;)
    {
        sum += y[i] * y[i];
        db[i] = 10.0 * std::log10(std::max(sum / reference, 1e-30));
    }
    return db;
}

// The energy of each whole `window` samples of y from `from` on.
inline std::vector<double> windowEnergies(const std::vector<double>& y, std::size_t from, std::size_t window)
{
    std::vector<double> energies;
    for (std::size_t at = from; at + window <= y.size(); at += window)
    {
        double sum = 0;
        for (std::size_t i = at; i < at + window; ++i)
            sum += y[i] * y[i];
        energies.push_back(sum);
    }
    return energies;
}

// The straight line through points (x, y), by least squares.
struct Line
{
    double slope = NAN, offset = NAN;
    double at(double x) const { return offset + slope * x; }
};

inline Line lineThrough(const std::vector<double>& x, const std::vector<double>& y)
{
    const double n = static_cast<double>(x.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    Line line;
    line.slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    line.offset = (sy - line.slope * sx) / n;
    return line;
}

constexpr double kDecayWindowMs = 20;
constexpr double kDecayFallDb = 30;  // what a response must fall by, loudest window to last, to have a decay

// The time a response takes to fall 60 dB, from the slope its remaining energy takes between 5 and
// 25 dB below its start (a straight line through those samples). NaN where its last 20 ms are not
// kDecayFallDb below its loudest: the remaining energy of any response falls at its end, and one cut
// off while it still sounds would read as a decay it does not have.
inline double decaySeconds(const std::vector<double>& y)
{
    const std::vector<double> energies = windowEnergies(y, 0, samplesOf(kDecayWindowMs));
    double total = 0;
    for (double v : y)
        total += v * v;
    if (energies.empty() || !(total > 0) ||
        !(energies.back() * std::pow(10.0, kDecayFallDb / 10) <= *std::max_element(energies.begin(), energies.end())))
        return NAN;
    const std::vector<double> db = remainingEnergyDb(y, total);
    std::vector<double> t, fallen;
    bool reached = false;
    for (std::size_t i = 0; i < db.size() && !reached; ++i)
    {
        reached = db[i] < -25;
        if (db[i] <= -5 && !reached)
        {
            t.push_back(static_cast<double>(i) / kRate);
            fallen.push_back(db[i]);
        }
    }
    const double slope = t.size() > 2 ? lineThrough(t, fallen).slope : NAN;
    return reached && slope < 0 ? -60.0 / slope : NAN;
}

// The transform of a response, zero-padded to a power of two with room for a band's ringing.
struct Spectrum
{
    std::size_t size = 0;
    std::vector<double> values;  // FFTReal's layout: real parts 0..size/2, imaginary parts after
    double re(std::size_t k) const { return values[k]; }
    double im(std::size_t k) const { return k == 0 || k == size / 2 ? 0.0 : values[size / 2 + k]; }
    double binHz() const { return kRate / static_cast<double>(size); }
};

inline Spectrum spectrumOf(const std::vector<double>& y)
{
    Spectrum s;
    s.size = 1;
    while (s.size < y.size() + samplesOf(250))
        s.size *= 2;
    std::vector<double> padded(s.size, 0.0);
    std::copy(y.begin(), y.end(), padded.begin());
    s.values.assign(s.size, 0.0);
    FFTReal<double> transform(static_cast<int>(s.size));
    transform.forwardTransform(s.values.data(), padded.data());
    return s;
}

// The mean power gain of the bins from lowHz to highHz, in dB: 0 for a unit impulse.
inline double bandLevelDb(const Spectrum& s, double lowHz, double highHz)
{
    double sum = 0;
    int bins = 0;
    for (std::size_t k = 1; k < s.size / 2; ++k)
    {
        const double f = static_cast<double>(k) * s.binHz();
        if (f < lowHz || f > highHz)
            continue;
        sum += s.re(k) * s.re(k) + s.im(k) * s.im(k);
        ++bins;
    }
    return 10.0 * std::log10(std::max(bins > 0 ? sum / bins : 0.0, 1e-30));
}

// Octave bands from 63 Hz to 8 kHz, for the decay times.
inline std::vector<double> octaveFrequencies()
{
    std::vector<double> f;
    for (int k = -4; k <= 3; ++k)
        f.push_back(1000.0 * std::pow(2.0, k));
    return f;
}

// One channel of an impulse response at full scale through the module.
struct ImpulseChannel
{
    std::vector<double> response;      // from the impulse on
    double directDb = 0, tailDb = 0;   // the energy of the first kDirectMs and of the rest, dB
    double arrivalMs = NAN;            // the tail first within 20 dB of its loudest ms
    double decay = NAN;                // s to fall 60 dB, the whole tail
    double spreadDb = NAN;             // how far its 10 ms levels stray from a steady decay
    std::vector<double> octaveDecay;   // the same per octave band (octaveFrequencies)
    std::vector<double> thirdOctaveDb; // the tail's power gain per third octave (toneFrequencies)
};

struct ImpulseResult
{
    ImpulseChannel channel[2];
    double correlation = NAN;  // of the two tails: 1 the same, 0 unrelated
};

constexpr double kArrivalDb = -20;
constexpr double kSpreadWindowMs = 10;
constexpr double kSpreadFromMs = 50;    // after the arrival: the first repeats are apart anyway
constexpr double kSpreadSpanDb = 40;    // up to where this much of the tail's energy is gone
constexpr double kSpreadHeldDb = 30;    // a window this far off counts no further (a silent gap)

// How far a tail's 10 ms levels stray from a steady decay: the RMS distance in dB from the straight
// line through them, from kSpreadFromMs after its arrival to where kSpreadSpanDb of its energy are
// gone. A dense tail strays by a dB or two; one of few distinct repeats (a flutter) by many.
inline double spreadDb(const std::vector<double>& tail, double arrivalMs)
{
    double total = 0;
    for (double v : tail)
        total += v * v;
    if (!(total > 0) || !std::isfinite(arrivalMs))
        return NAN;
    const std::vector<double> remaining = remainingEnergyDb(tail, total);
    const std::size_t window = samplesOf(kSpreadWindowMs), from = samplesOf(arrivalMs - kDirectMs + kSpreadFromMs);
    const std::vector<double> energies = windowEnergies(tail, from, window);
    std::vector<double> t, level;
    for (std::size_t k = 0; k < energies.size() && remaining[from + k * window] >= -kSpreadSpanDb; ++k)
    {
        t.push_back(static_cast<double>(k));
        level.push_back(10.0 * std::log10(std::max(energies[k] / static_cast<double>(window), 1e-30)));
    }
    if (t.size() < 5)
        return NAN;
    const Line decay = lineThrough(t, level);
    double squares = 0;
    for (std::size_t i = 0; i < t.size(); ++i)
    {
        const double off = std::clamp(level[i] - decay.at(t[i]), -kSpreadHeldDb, kSpreadHeldDb);
        squares += off * off;
    }
    return std::sqrt(squares / static_cast<double>(t.size()));
}

inline ImpulseChannel impulseChannel(std::vector<double> response)
{
    ImpulseChannel c;
    const std::size_t direct = samplesOf(kDirectMs);
    std::vector<double> tail(response.begin() + static_cast<std::ptrdiff_t>(direct), response.end());
    double directEnergy = 0, tailEnergy = 0;
    for (std::size_t i = 0; i < direct; ++i)
        directEnergy += response[i] * response[i];
    for (double v : tail)
        tailEnergy += v * v;
    c.directDb = 10.0 * std::log10(std::max(directEnergy, 1e-30));
    c.tailDb = 10.0 * std::log10(std::max(tailEnergy, 1e-30));
    const Envelope e = envelopeOf(tail, 0, tail.size() - 1, samplesOf(1));
    const double loudest = *std::max_element(e.db.begin(), e.db.end());
    for (std::size_t i = 0; i < e.db.size(); ++i)
        if (e.db[i] >= loudest + kArrivalDb)
        {
            c.arrivalMs = kDirectMs + e.ms[i];
            break;
        }
    // The decays up to the tail's last sound: the engine stops running a chain whose input and
    // output are silent, which cuts a tail off there, and what a band filter rings after the cut is
    // no decay of the module's.
    std::size_t end = tail.size();
    while (end > 0 && tail[end - 1] == 0.0)
        --end;
    const std::vector<double> sounding(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(end));
    c.decay = decaySeconds(sounding);
    c.spreadDb = spreadDb(sounding, c.arrivalMs);
    for (double f : octaveFrequencies())
    {
        std::vector<double> band = bandPassed(tail, f / std::sqrt(2.0), f * std::sqrt(2.0));
        band.resize(end);
        c.octaveDecay.push_back(decaySeconds(band));
    }
    const Spectrum s = spectrumOf(tail);
    for (double f : toneFrequencies())
        c.thirdOctaveDb.push_back(bandLevelDb(s, f / std::pow(2.0, 1.0 / 6), f * std::pow(2.0, 1.0 / 6)));
    c.response = std::move(response);
    return c;
}

// An impulse at full scale through the module with `settings`, `ms` of its response.
template <typename tFLOAT, int tQUALITYMODE>
ImpulseResult impulseResponse(const Description& d, const std::vector<Setting>& settings, double ms)
{
    const std::size_t lead = leadSamples();
    std::vector<double> x(lead + samplesOf(ms), 0.0);
    x[lead] = 1.0;
    const Stereo y = renderStereo<tFLOAT, tQUALITYMODE>(d, settings, x, {false, true, true});
    ImpulseResult r;
    const std::vector<double>* outputs[2] = {&y.left, &y.right};
    for (int c = 0; c < 2; ++c)
        r.channel[c] =
            impulseChannel(std::vector<double>(outputs[c]->begin() + static_cast<std::ptrdiff_t>(lead), outputs[c]->end()));
    const std::size_t direct = samplesOf(kDirectMs);
    double lr = 0, ll = 0, rr = 0;
    for (std::size_t i = direct; i < r.channel[0].response.size(); ++i)
    {
        const double a = r.channel[0].response[i], b = r.channel[1].response[i];
        lr += a * b;
        ll += a * a;
        rr += b * b;
    }
    if (ll > 0 && rr > 0)
        r.correlation = lr / std::sqrt(ll * rr);
    return r;
}
} // namespace ovxReview
