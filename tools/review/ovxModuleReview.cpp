// Review sheets of modules, for a person to judge by eye what a player would hear: the harmonics of
// a 110 Hz sine at several gain settings and input levels, one period of the output waveform, and
// the frequency response of each tone control at three settings, in both engines. The language of
// the descriptions is in README.md beside this file.
//
//   ovxModuleReview --data <data folder> --out <folder> <description>...
//
// For a description of module M it writes M.float.png (real-time engine), M.double.png (mix-down
// engine) and M.txt (the figures of both, one line a measurement). It fails when a module is not in
// the catalogue or its output is not finite.

#include "Snd3Native_Nova.h"
#include "ovxBenchInstallation.h"
#include "ovxFactoryPhrase.h"
#include "ovxFormatWrapper.h"
#include "ovxPlot.h"
#include "ovxStockParameters.h"
#include "vsthost.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = ovxFactoryPhrase::kRate;
constexpr int kBlock = 256;
constexpr double kPi = 3.14159265358979323846;
constexpr double kFundamental = 110.0;
constexpr int kHarmonics = 12;        // the fundamental and 11 overtones
constexpr int kSettle = 24000;        // samples before a measurement, for the module to settle
constexpr int kAnalysed = 16384;      // samples measured for the harmonics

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

std::string rest(std::istringstream& in)
{
    std::string text;
    std::getline(in, text);
    const std::size_t first = text.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first);
}

Setting parseSetting(std::istringstream& in, const std::string& where)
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

Description parse(const std::string& path)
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

// ---- running a module in an engine ----------------------------------------------------------------

void applySettings(Sn_miscCoreAccess& module, const std::vector<Setting>& settings)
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
// fed `input` on both channels; the left output.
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

double amplitudeOf(double level) { return std::pow(10.0, level / 20.0); }
double dB(double amplitude) { return 20.0 * std::log10(std::max(amplitude, 1e-12)); }

void appendSine(std::vector<double>& signal, double frequency, double amplitude, int samples)
{
    for (int i = 0; i < samples; ++i)
        signal.push_back(amplitude * std::sin(2.0 * kPi * frequency * i / kRate));
}

// The amplitude of the component at `frequency` in x[from, from + n), under a window whose
// sidelobes lie below -90 dB (four-term Blackman-Harris).
double componentAmplitude(const std::vector<double>& x, std::size_t from, std::size_t n, double frequency)
{
    std::complex<double> sum = 0;
    double weights = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double t = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(n - 1);
        const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        sum += x[from + i] * w * std::polar(1.0, -2.0 * kPi * frequency * static_cast<double>(i) / kRate);
        weights += w;
    }
    return 2.0 * std::abs(sum) / weights;
}

struct Harmonics
{
    std::vector<double> amplitude;  // fundamental first
    std::vector<double> period;     // one period of the output from an upward zero crossing
    double thd() const
    {
        double sum = 0;
        for (std::size_t k = 1; k < amplitude.size(); ++k)
            sum += amplitude[k] * amplitude[k];
        return std::sqrt(sum) / std::max(amplitude[0], 1e-12);
    }
};

template <typename tFLOAT, int tQUALITYMODE>
Harmonics harmonics(const Description& d, const std::vector<Setting>& settings, double level, bool withCabinet = false)
{
    std::vector<double> input;
    appendSine(input, kFundamental, amplitudeOf(level), kSettle + kAnalysed);
    const std::vector<double> out = render<tFLOAT, tQUALITYMODE>(d, settings, input, withCabinet);
    Harmonics h;
    for (int k = 1; k <= kHarmonics; ++k)
        h.amplitude.push_back(componentAmplitude(out, kSettle, kAnalysed, kFundamental * k));
    const std::size_t periodLength = static_cast<std::size_t>(kRate / kFundamental + 0.5);
    std::size_t start = kSettle;
    while (start + 2 * periodLength < out.size() && !(out[start] <= 0 && out[start + 1] > 0))
        ++start;
    h.period.assign(out.begin() + static_cast<std::ptrdiff_t>(start),
                    out.begin() + static_cast<std::ptrdiff_t>(start + periodLength));
    return h;
}

// Third-octave points from 31.5 Hz to 16 kHz.
std::vector<double> toneFrequencies()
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
        response.push_back(dB(componentAmplitude(out, spans[i].first, spans[i].second, frequencies[i]))
                           - level);
    return response;
}

// ---- the sheet ------------------------------------------------------------------------------------

std::string format(const char* pattern, double a, double b = 0, double c = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

std::string gainLabel(const Description& d, float gain)
{
    if (std::isnan(gain))
        return "as set";
    return d.gainIsInput ? format("input %+g dB", gain) : format("gain %g", gain);
}

// The input level of a measurement: the given level, raised by the gain setting where the gain is
// the input's.
double inputLevel(const Description& d, double level, float gain)
{
    return d.gainIsInput && !std::isnan(gain) ? level + gain : level;
}

std::vector<Setting> withGain(const Description& d, const Variant& v, float gain)
{
    std::vector<Setting> s = d.common;
    s.insert(s.end(), v.settings.begin(), v.settings.end());
    if (v.gainId >= 0 && !std::isnan(gain))
        s.push_back({v.gainId, false, gain});
    return s;
}

// The middle one of a variant's gain settings.
float middleGainOf(const Variant& v)
{
    return v.gains[v.gains.size() / 2];
}

// A y range in steps of 10 dB around the finite values, at least `span` dB tall.
void fitRange(ovxPlotAxes& axes, const std::vector<ovxPlotCurve>& curves, double span)
{
    double low = 1e9, high = -1e9;
    for (const ovxPlotCurve& c : curves)
        for (double y : c.y)
            if (std::isfinite(y))
            {
                low = std::min(low, y);
                high = std::max(high, y);
            }
    if (low > high)
        low = high = 0;
    axes.yMax = std::ceil((high + 3) / 10) * 10;
    axes.yMin = std::min(std::floor((low - 3) / 10) * 10, axes.yMax - span);
}

// One period of a measured output as a curve over milliseconds.
ovxPlotCurve periodCurve(const Harmonics& h, const std::string& label)
{
    ovxPlotCurve c;
    c.label = label;
    for (std::size_t i = 0; i < h.period.size(); ++i)
    {
        c.x.push_back(1000.0 * static_cast<double>(i) / kRate);
        c.y.push_back(h.period[i]);
    }
    return c;
}

// Periods of the output, on a symmetric scale in quarter decades around their peak.
void drawPeriods(cairo_t* cr, const ovxPlotFrame& where, const std::string& title, const std::vector<ovxPlotCurve>& periods)
{
    ovxPlotAxes axes;
    axes.title = title;
    axes.logX = false;
    axes.xMin = 0;
    axes.xMax = 1000.0 / kFundamental;
    double peak = 1e-6;
    for (const ovxPlotCurve& c : periods)
        for (double y : c.y)
            peak = std::max(peak, std::fabs(y));
    const double scale = std::pow(10.0, std::ceil(std::log10(peak * 1.05) * 4) / 4);
    axes.yMin = -scale;
    axes.yMax = scale;
    axes.yStep = scale / 2;
    axes.xLabel = "ms";
    axes.yLabel = "output";
    ovxPlot::curves(cr, where, axes, periods);
}

// The figures of one harmonics measurement, one line.
void writeHarmonics(std::ostream& figures, const Description& d, const std::string& engineName, const std::string& what,
                    float gain, double level, const Harmonics& h)
{
    figures << d.module << ' ' << engineName << " | " << what << " | " << gainLabel(d, gain) << " | in " << level
            << " dBFS | out " << format("%.2f", dB(h.amplitude[0])) << " dBFS | THD " << format("%.3g", 100 * h.thd())
            << " % | dBc";
    for (int k = 1; k < kHarmonics; ++k)
        figures << ' ' << format("%.1f", dB(h.amplitude[static_cast<std::size_t>(k)]) - dB(h.amplitude[0]));
    figures << '\n';
}

// Harmonics in dB below the fundamental, as one group of bars with the THD and level in its label.
ovxPlotBars harmonicBars(const Description& d, const Harmonics& h, float gain)
{
    ovxPlotBars bars;
    bars.label = gainLabel(d, gain) + format(": THD %.3g %%, %.1f dB", 100 * h.thd(), dB(h.amplitude[0]));
    for (int k = 1; k < kHarmonics; ++k)
        bars.values.push_back(dB(h.amplitude[static_cast<std::size_t>(k)]) - dB(h.amplitude[0]));
    return bars;
}

ovxPlotAxes harmonicAxes(const std::string& title)
{
    ovxPlotAxes axes;
    axes.title = title;
    axes.yMin = -100;
    axes.yMax = 0;
    axes.yStep = 20;
    axes.xLabel = "harmonic";
    axes.yLabel = "dBc";
    axes.legendWidth = 230;
    return axes;
}

template <typename tFLOAT, int tQUALITYMODE>
void sheet(const Description& d, const std::string& engineName, const std::string& path, std::ostream& figures)
{
    constexpr double kPanelWidth = 560, kPanelHeight = 300, kHeader = 50;
    const int columns = 3;
    const int toneRows = static_cast<int>((d.tones.size() + columns - 1) / columns);
    const int rows = static_cast<int>(d.variants.size()) + toneRows + (d.cabinet ? 1 : 0);
    ovxPlot::Sheet page(static_cast<int>(kPanelWidth * columns), static_cast<int>(kHeader + kPanelHeight * rows));
    ovxPlot::text(page.cr, 16, 30, d.title + " (" + d.module + "), " + engineName, 18, true);

    std::vector<std::string> orders;
    for (int k = 2; k <= kHarmonics; ++k)
        orders.push_back(std::to_string(k));

    for (std::size_t v = 0; v < d.variants.size(); ++v)
    {
        const Variant& variant = d.variants[v];
        const double top = kHeader + kPanelHeight * static_cast<double>(v);
        std::vector<ovxPlotCurve> periods;
        for (std::size_t l = 0; l < d.levels.size() && l < 2; ++l)
        {
            std::vector<ovxPlotBars> groups;
            for (float gain : variant.gains)
            {
                const double level = inputLevel(d, d.levels[l], gain);
                const Harmonics h = harmonics<tFLOAT, tQUALITYMODE>(d, withGain(d, variant, gain), level);
                groups.push_back(harmonicBars(d, h, gain));
                writeHarmonics(figures, d, engineName, variant.name, gain, level, h);
                if (l + 1 == std::min<std::size_t>(d.levels.size(), 2))
                    periods.push_back(periodCurve(h, gainLabel(d, gain)));
            }
            ovxPlot::bars(page.cr, {kPanelWidth * static_cast<double>(l), top, kPanelWidth, kPanelHeight},
                          harmonicAxes(variant.name + format(": harmonics at %g dBFS in", d.levels[l])), orders, groups);
        }
        drawPeriods(page.cr, {kPanelWidth * 2, top, kPanelWidth, kPanelHeight},
                    variant.name + format(": one period at %g dBFS in", d.levels[std::min<std::size_t>(d.levels.size(), 2) - 1]),
                    periods);
    }

    const std::vector<double> frequencies = toneFrequencies();
    const float middleGain = middleGainOf(d.variants.front());
    for (std::size_t t = 0; t < d.tones.size(); ++t)
    {
        std::vector<ovxPlotCurve> curves;
        for (float value : d.toneValues)
        {
            std::vector<Setting> settings = withGain(d, d.variants.front(), middleGain);
            settings.push_back({d.tones[t].id, false, value});
            ovxPlotCurve c;
            c.label = d.tones[t].name + format(" %g", value);
            c.x = frequencies;
            c.y = toneResponse<tFLOAT, tQUALITYMODE>(d, settings, inputLevel(d, d.toneLevel, middleGain));
            figures << d.module << ' ' << engineName << " | tone " << c.label << " | dB at 100 Hz, 1 kHz, 4 kHz: "
                    << format("%.1f %.1f %.1f", c.y[5], c.y[15], c.y[21]) << '\n';
            curves.push_back(c);
        }
        ovxPlotAxes axes;
        axes.title = d.tones[t].name + " (" + d.variants.front().name + ", " + gainLabel(d, middleGain)
                     + format(", %g dBFS in)", inputLevel(d, d.toneLevel, middleGain));
        axes.yStep = 10;
        fitRange(axes, curves, 40);
        const std::size_t row = d.variants.size() + t / columns;
        ovxPlot::curves(page.cr,
                        {kPanelWidth * static_cast<double>(t % columns), kHeader + kPanelHeight * static_cast<double>(row),
                         kPanelWidth, kPanelHeight},
                        axes, curves);
    }
    if (d.cabinet)
    {
        // The module with its cabinet: the response of each variant at the middle gain, and the
        // harmonics and waveform of the first variant at the louder input level.
        const double top = kHeader + kPanelHeight * static_cast<double>(d.variants.size() + static_cast<std::size_t>(toneRows));
        const std::string cabinet = d.cabinetFile.empty() ? std::string("its default cabinet") : d.cabinetFile;
        std::vector<ovxPlotCurve> responses;
        for (const Variant& variant : d.variants)
        {
            ovxPlotCurve c;
            c.label = variant.name;
            c.x = frequencies;
            c.y = toneResponse<tFLOAT, tQUALITYMODE>(d, withGain(d, variant, middleGainOf(variant)), d.toneLevel, true);
            figures << d.module << ' ' << engineName << " | with " << cabinet << " | " << variant.name
                    << " | dB at 100 Hz, 1 kHz, 4 kHz: " << format("%.1f %.1f %.1f", c.y[5], c.y[15], c.y[21]) << '\n';
            responses.push_back(c);
        }
        ovxPlotAxes axes;
        axes.title = "With " + cabinet + format(" (middle gains, %g dBFS in)", d.toneLevel);
        axes.yStep = 10;
        fitRange(axes, responses, 40);
        ovxPlot::curves(page.cr, {0, top, kPanelWidth, kPanelHeight}, axes, responses);

        const double level = d.levels[std::min<std::size_t>(d.levels.size(), 2) - 1];
        std::vector<ovxPlotBars> groups;
        std::vector<ovxPlotCurve> periods;
        for (float gain : d.variants.front().gains)
        {
            const Harmonics h = harmonics<tFLOAT, tQUALITYMODE>(d, withGain(d, d.variants.front(), gain), level, true);
            groups.push_back(harmonicBars(d, h, gain));
            writeHarmonics(figures, d, engineName, d.variants.front().name + " with " + cabinet, gain, level, h);
            periods.push_back(periodCurve(h, gainLabel(d, gain)));
        }
        const std::string what = d.variants.front().name + " with the cabinet";
        ovxPlot::bars(page.cr, {kPanelWidth, top, kPanelWidth, kPanelHeight},
                      harmonicAxes(what + format(": harmonics at %g dBFS in", level)), orders, groups);
        drawPeriods(page.cr, {kPanelWidth * 2, top, kPanelWidth, kPanelHeight},
                    what + format(": one period at %g dBFS in", level), periods);
    }
    if (!page.writePng(path))
        throw std::runtime_error(path + ": cannot be written");
}
} // namespace

int main(int argc, char** argv)
{
    std::string data, out;
    std::vector<std::string> descriptions;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--data" && i + 1 < argc)
            data = argv[++i];
        else if (arg == "--out" && i + 1 < argc)
            out = argv[++i];
        else
            descriptions.push_back(arg);
    }
    if (data.empty() || out.empty() || descriptions.empty())
    {
        std::fprintf(stderr, "usage: ovxModuleReview --data <data folder> --out <folder> <description>...\n");
        return 2;
    }
    ovxBenchInstallation& installation = ovxBenchInstallation::get();
    // The factory content is linked from another folder: a relative path would lead nowhere there.
    installation.linkFactoryContent(std::filesystem::absolute(data).string());
    try
    {
        for (const std::string& path : descriptions)
        {
            const Description d = parse(path);
            std::ostringstream figures;
            sheet<float, 0>(d, "real-time engine", out + "/" + d.module + ".float.png", figures);
            sheet<double, 1>(d, "mix-down engine", out + "/" + d.module + ".double.png", figures);
            std::ofstream(out + "/" + d.module + ".txt") << figures.str();
            std::fputs(figures.str().c_str(), stdout);
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "ovxModuleReview: %s\n", e.what());
        return 1;
    }
    return 0;
}
