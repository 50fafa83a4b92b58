#pragma once
// What the review sheets play and measure, shared by the sheets (ovxModuleReview) and the test that
// holds the two engines to one model (tests/tools/review): a module description (the language is
// in README.md beside this file), the module alone in a fresh engine at 48 kHz fed a signal, and
// the measurements of a 110 Hz sine through it: its harmonics, its THD and the floor, everything
// in the audio band but the fundamental; and for the effects whose sound is in time, the envelope of
// a tone burst or a plucked string through it and its impulse response's decay and spectrum, both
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
    // The harmonics rows: drawn unless the description only asks for the sound in time (a burst, a
    // pluck or an impulse, and neither a gain nor levels).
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
    d.harmonicsRows = namesGainOrLevels || (d.probes.empty() && d.impulseMs <= 0);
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

// A module's fades in after its preparation go on only while the chain runs, which the engine skips
// while its input and output are silent, as before a note: run out here, as for a pedal that has
// been on for a while.
template <typename tFLOAT, int tQUALITYMODE>
void runOutFades(ovxcModuleCore<tFLOAT, tQUALITYMODE>& module)
{
    typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer scratch[2];
    for (auto& buffer : scratch)
        buffer.reallocate(kBlock);
    while (module.isInputFadePending() || module.isOutputFadePending())
    {
        module.applyFades(scratch, kBlock, 2, true);
        module.applyFades(scratch, kBlock, 2, false);
    }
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
            if (!std::isfinite(l[i]) || (options.rightToo && !std::isfinite(r[i])))
                throw std::runtime_error(moduleName + ": output is not finite");
            out.left[at + i] = l[i];
            out.right[at + i] = r[i];
        }
    }
    return out;
}

// The same run's left output.
template <typename tFLOAT, int tQUALITYMODE>
std::vector<double> render(const Description& d, const std::vector<Setting>& settings, const std::vector<double>& input,
                           bool withCabinet = false)
{
    return renderStereo<tFLOAT, tQUALITYMODE>(d, settings, input, {withCabinet, false, false}).left;
}

// ---- measuring ------------------------------------------------------------------------------------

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

// A probe at `level` through the module with `settings`.
template <typename tFLOAT, int tQUALITYMODE>
ProbeResult probe(const Description& d, const std::vector<Setting>& settings, const Probe& p, double level)
{
    const std::vector<double> x = probeInput(p, level);
    const Stereo y = renderStereo<tFLOAT, tQUALITYMODE>(d, settings, x, {false, true, true});
    const std::size_t from = leadSamples(), span = x.size() - from, window = envelopeWindow(p.frequency);
    ProbeResult r;
    r.input = envelopeOf(x, from, span, window);
    r.inputClickDb = clickLevel(x, from, span);
    const std::vector<double>* outputs[2] = {&y.left, &y.right};
    for (int c = 0; c < 2; ++c)
    {
        r.channel[c].envelope = envelopeOf(*outputs[c], from, span, window);
        r.channel[c].figures = envelopeFigures(p, r.channel[c].envelope, r.input, clickLevel(*outputs[c], from, span));
    }
    r.channelsDiffer = envelopesDiffer(r.channel[0].envelope, r.channel[1].envelope);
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
