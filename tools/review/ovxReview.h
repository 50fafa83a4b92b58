#pragma once
// What the review sheets play and measure, shared by the sheets (ovxModuleReview) and the test that
// holds the two engines to one model (tests/tools/review): a module description (the language is
// in README.md beside this file), the module alone in a fresh engine at 48 kHz fed a signal, and
// the measurements of a 110 Hz sine through it: its harmonics, its THD and the floor, everything
// in the audio band but the fundamental.
//
// Not for the audio thread: everything here allocates.

#include "FFTReal.h"
#include "ovxFactoryPhrase.h"
#include "ovxFormatWrapper.h"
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

// ---- the description ------------------------------------------------------------------------------

struct Setting
{
    int id;
    bool isBool;
    float value;
    bool isInt = false;  // a selector the module reads as an integer (a channel)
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
        }
        else if (keyword == "levels")
            d.levels = numbers<double>(in);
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
        if (s.isBool)
            module.setBool(s.id, s.value != 0.0f);
        else if (s.isInt)
            module.setInt(s.id, static_cast<int>(s.value));
        else
            module.setFloat(s.id, s.value);
}

// The module alone in a fresh engine at 48 kHz with `settings` applied (with `withCabinet`, followed
// by a cabinet convolver holding the description's impulse, the module's default one unless named),
// fed `input` on both channels; the left output. Throws when the module is missing or its output is
// not finite.
template <typename tFLOAT, int tQUALITYMODE>
std::vector<double> render(const Description& d, const std::vector<Setting>& settings,
                           const std::vector<double>& input, bool withCabinet = false)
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
    if (withCabinet)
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

    std::vector<double> out(input.size());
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
            if (!std::isfinite(l[i]))
                throw std::runtime_error(moduleName + ": output is not finite");
            out[at + i] = l[i];
        }
    }
    return out;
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
} // namespace ovxReview
