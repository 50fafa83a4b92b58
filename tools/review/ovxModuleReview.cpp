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
#include "ovxFormatWrapper.h"
#include "ovxPlot.h"
#include "ovxStockParameters.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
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
};

struct Variant
{
    std::string name;
    std::vector<Setting> settings;
    int gainId = -1;              // its own gain control (a channel with its own knob); -1: the common one
    std::vector<float> gains;     // and its settings; empty: the common ones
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
        else if (keyword == "set")
            (d.variants.empty() ? d.common : d.variants.back().settings).push_back(parseSetting(in, where));
        else if (keyword == "variant")
            d.variants.push_back({rest(in), {}});
        else if (keyword == "gain")
        {
            // Before the first variant it serves every variant; after one, that variant alone. `input`
            // in place of an id: the settings raise the input level.
            int& id = d.variants.empty() ? d.gainId : d.variants.back().gainId;
            std::vector<float>& values = d.variants.empty() ? d.gains : d.variants.back().gains;
            std::string which;
            in >> which;
            d.gainIsInput = d.gainIsInput || which == "input";
            id = which == "input" ? -1 : std::stoi(which);
            values = numbers<float>(in);
        }
        else if (keyword == "levels")
            d.levels = numbers<double>(in);
        else if (keyword == "tonelevel")
            in >> d.toneLevel;
        else if (keyword == "tonevalues")
            d.toneValues = numbers<float>(in);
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
        d.variants.push_back({"default", {}});
    if (d.gains.empty())
        d.gains.push_back(NAN);
    for (Variant& v : d.variants)
    {
        if (v.gainId < 0)
            v.gainId = d.gainId;
        if (v.gains.empty())
            v.gains = d.gains;
    }
    if (d.title.empty())
        d.title = d.module;
    return d;
}

// ---- running a module in an engine ----------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
class ReviewEngine : public Snd3Native_Nova<tFLOAT, tQUALITYMODE>
{
public:
    using Snd3Native_Nova<tFLOAT, tQUALITYMODE>::Snd3Native_Nova;
    void finishRamps()
    {
        this->m_startRamp = 1;
        this->m_endRamp = 1;
    }
};

void applySettings(Sn_miscCoreAccess& module, const std::vector<Setting>& settings)
{
    for (const Setting& s : settings)
        if (s.isBool)
            module.setBool(s.id, s.value != 0.0f);
        else
            module.setFloat(s.id, s.value);
}

// The module alone in a fresh engine at 48 kHz with `settings` applied, fed `input` on both
// channels; the left output.
template <typename tFLOAT, int tQUALITYMODE>
std::vector<double> render(const std::string& moduleName, const std::vector<Setting>& settings,
                           const std::vector<double>& input)
{
    ovxFormatWrapperLive wrapper;
    ReviewEngine<tFLOAT, tQUALITYMODE> engine(&wrapper);
    engine.postCtor(-1, -1);
    engine.setChannels(2);
    engine.setExternalSampleRate(static_cast<float>(kRate));
    engine.setOutputLimiter(false);
    engine.prepareProcessing();
    const int index = engine.getStockIndex(moduleName.c_str());
    if (index < 0)
        throw std::runtime_error(moduleName + ": not in the catalogue");
    engine.insertModuleLast(index);
    if (engine.modules().empty())
        throw std::runtime_error(moduleName + ": could not be created");
    engine.finishRamps();
    applySettings(*engine.modules().back(), settings);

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
Harmonics harmonics(const Description& d, const std::vector<Setting>& settings, double level)
{
    std::vector<double> input;
    appendSine(input, kFundamental, amplitudeOf(level), kSettle + kAnalysed);
    const std::vector<double> out = render<tFLOAT, tQUALITYMODE>(d.module, settings, input);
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
std::vector<double> toneResponse(const Description& d, const std::vector<Setting>& settings, double level)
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
    const std::vector<double> out = render<tFLOAT, tQUALITYMODE>(d.module, settings, input);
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

// The input level of a harmonics measurement: the panel's level, raised by the gain setting where the
// gain is the input's.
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

template <typename tFLOAT, int tQUALITYMODE>
void sheet(const Description& d, const std::string& engineName, const std::string& path, std::ostream& figures)
{
    constexpr double kPanelWidth = 560, kPanelHeight = 300, kHeader = 50;
    const int columns = 3;
    const int toneRows = static_cast<int>((d.tones.size() + columns - 1) / columns);
    const int rows = static_cast<int>(d.variants.size()) + toneRows;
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
                const Harmonics h = harmonics<tFLOAT, tQUALITYMODE>(d, withGain(d, variant, gain), inputLevel(d, d.levels[l], gain));
                ovxPlotBars bars;
                bars.label = gainLabel(d, gain) + format(": THD %.3g %%, %.1f dB", 100 * h.thd(), dB(h.amplitude[0]));
                for (int k = 1; k < kHarmonics; ++k)
                    bars.values.push_back(dB(h.amplitude[static_cast<std::size_t>(k)]) - dB(h.amplitude[0]));
                groups.push_back(bars);
                figures << d.module << ' ' << engineName << " | " << variant.name << " | " << gainLabel(d, gain)
                        << " | in " << inputLevel(d, d.levels[l], gain) << " dBFS | out " << format("%.2f", dB(h.amplitude[0]))
                        << " dBFS | THD " << format("%.3g", 100 * h.thd()) << " % | dBc";
                for (int k = 1; k < kHarmonics; ++k)
                    figures << ' ' << format("%.1f", dB(h.amplitude[static_cast<std::size_t>(k)]) - dB(h.amplitude[0]));
                figures << '\n';
                if (l + 1 == std::min<std::size_t>(d.levels.size(), 2))
                {
                    ovxPlotCurve c;
                    c.label = gainLabel(d, gain);
                    for (std::size_t i = 0; i < h.period.size(); ++i)
                    {
                        c.x.push_back(1000.0 * static_cast<double>(i) / kRate);
                        c.y.push_back(h.period[i]);
                    }
                    periods.push_back(c);
                }
            }
            ovxPlotAxes axes;
            axes.title = variant.name + format(": harmonics at %g dBFS in", d.levels[l]);
            axes.yMin = -100;
            axes.yMax = 0;
            axes.yStep = 20;
            axes.xLabel = "harmonic";
            axes.yLabel = "dBc";
            axes.legendWidth = 230;
            ovxPlot::bars(page.cr, {kPanelWidth * static_cast<double>(l), top, kPanelWidth, kPanelHeight}, axes,
                          orders, groups);
        }
        ovxPlotAxes axes;
        axes.title = variant.name + format(": one period at %g dBFS in", d.levels[std::min<std::size_t>(d.levels.size(), 2) - 1]);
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
        ovxPlot::curves(page.cr, {kPanelWidth * 2, top, kPanelWidth, kPanelHeight}, axes, periods);
    }

    const std::vector<double> frequencies = toneFrequencies();
    const std::vector<float>& firstGains = d.variants.front().gains;
    const float middleGain = firstGains[firstGains.size() / 2];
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
    installation.linkFactoryContent(data);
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
