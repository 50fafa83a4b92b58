// Review sheets of modules, for a person to judge by eye what a player would hear: the harmonics of
// a 110 Hz sine at several gain settings and input levels, one period of the output waveform, and
// the frequency response of each tone control at three settings, both engines on every plot. The
// language of the descriptions is in README.md beside this file.
//
//   ovxModuleReview --data <data folder> --out <folder> <description>...
//
// For a description of module M it writes M.png (the sheet) and M.txt (the figures of both engines,
// one line a measurement). It fails when a module is not in the catalogue or its output is not finite.

#include "ovxBenchInstallation.h"
#include "ovxPlot.h"
#include "ovxReview.h"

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
using namespace ovxReview;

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

// The two engines on one plot: the real-time engine drawn solid, the mix-down engine pale (bars)
// or dashed (curves) in the same colour, so that a difference between them is seen at a glance.
constexpr const char* kEngineNames[2] = {"real-time engine", "mix-down engine"};
constexpr const char* kEngineShort[2] = {"RT", "MD"};

// One measurement in both engines.
template <typename T>
struct BothEngines
{
    T realtime, mixdown;
    const T& operator[](int engine) const { return engine == 0 ? realtime : mixdown; }
};

BothEngines<Harmonics> harmonicsInBoth(const Description& d, const std::vector<Setting>& settings, double level,
                                       bool withCabinet = false)
{
    return {harmonics<float, 0>(d, settings, level, withCabinet), harmonics<double, 1>(d, settings, level, withCabinet)};
}

BothEngines<std::vector<double>> toneResponseInBoth(const Description& d, const std::vector<Setting>& settings,
                                                    double level, bool withCabinet = false)
{
    return {toneResponse<float, 0>(d, settings, level, withCabinet), toneResponse<double, 1>(d, settings, level, withCabinet)};
}

// One period of a measured output as a curve over milliseconds.
ovxPlotCurve periodCurve(const Harmonics& h, const std::string& label, int colour, bool dashed)
{
    ovxPlotCurve c;
    c.label = label;
    c.colour = colour;
    c.dashed = dashed;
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
    axes.legendWidth = 150;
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
            << " % | floor " << format("%.1f", h.floorDb()) << " dBFS | dBc";
    for (int k = 1; k < kHarmonics; ++k)
        figures << ' ' << format("%.1f", dB(h.amplitude[static_cast<std::size_t>(k)]) - dB(h.amplitude[0]));
    figures << '\n';
}

// Harmonics in dB below the fundamental, as one group of bars with the THD and level in its label:
// the setting's colour, pale for the mix-down engine.
ovxPlotBars harmonicBars(const Description& d, const Harmonics& h, float gain, int colour, int engine)
{
    ovxPlotBars bars;
    bars.label = gainLabel(d, gain) + " " + kEngineShort[engine] +
                 format(": %.3g %%, %.1f dB", 100 * h.thd(), dB(h.amplitude[0]));
    bars.colour = colour;
    bars.pale = engine == 1;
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
    axes.legendWidth = 225;
    return axes;
}

// A response in both engines as two curves of one colour.
void addResponse(std::vector<ovxPlotCurve>& curves, const BothEngines<std::vector<double>>& response,
                 const std::vector<double>& frequencies, const std::string& label, int colour)
{
    for (int engine = 0; engine < 2; ++engine)
    {
        ovxPlotCurve c;
        c.label = label + " " + kEngineShort[engine];
        c.x = frequencies;
        c.y = response[engine];
        c.colour = colour;
        c.dashed = engine == 1;
        curves.push_back(c);
    }
}

void sheet(const Description& d, const std::string& path, std::ostream& figures)
{
    constexpr double kPanelWidth = 620, kPanelHeight = 300, kHeader = 64;
    const int columns = 3;
    const int toneRows = static_cast<int>((d.tones.size() + columns - 1) / columns);
    const int rows = static_cast<int>(d.variants.size()) + toneRows + (d.cabinet ? 1 : 0);
    ovxPlot::Sheet page(static_cast<int>(kPanelWidth * columns), static_cast<int>(kHeader + kPanelHeight * rows));
    cairo_set_source_rgb(page.cr, 0, 0, 0);
    ovxPlot::text(page.cr, 16, 30, d.title + " (" + d.module + ")", 18, true);
    ovxPlot::text(page.cr, 16, 52,
                  "Both engines on every plot: the real-time engine (RT: single precision at 48 kHz) solid, the "
                  "mix-down engine (MD: double precision at 4 x 48 kHz) pale or dashed, each setting in a colour of its own.",
                  12);

    std::vector<std::string> orders;
    for (int k = 2; k <= kHarmonics; ++k)
        orders.push_back(std::to_string(k));
    std::ostringstream lines[2];

    const std::size_t levelCount = std::min<std::size_t>(d.levels.size(), 2);
    for (std::size_t v = 0; v < d.variants.size(); ++v)
    {
        const Variant& variant = d.variants[v];
        const double top = kHeader + kPanelHeight * static_cast<double>(v);
        std::vector<ovxPlotCurve> periods;
        for (std::size_t l = 0; l < levelCount; ++l)
        {
            std::vector<ovxPlotBars> groups;
            for (std::size_t g = 0; g < variant.gains.size(); ++g)
            {
                const float gain = variant.gains[g];
                const double level = inputLevel(d, d.levels[l], gain);
                const BothEngines<Harmonics> h = harmonicsInBoth(d, withGain(d, variant, gain), level);
                for (int engine = 0; engine < 2; ++engine)
                {
                    groups.push_back(harmonicBars(d, h[engine], gain, static_cast<int>(g), engine));
                    writeHarmonics(lines[engine], d, kEngineNames[engine], variant.name, gain, level, h[engine]);
                    if (l + 1 == levelCount)
                        periods.push_back(periodCurve(h[engine], gainLabel(d, gain) + " " + kEngineShort[engine],
                                                      static_cast<int>(g), engine == 1));
                }
            }
            ovxPlot::bars(page.cr, {kPanelWidth * static_cast<double>(l), top, kPanelWidth, kPanelHeight},
                          harmonicAxes(variant.name + format(": harmonics at %g dBFS in", d.levels[l])), orders, groups);
        }
        drawPeriods(page.cr, {kPanelWidth * 2, top, kPanelWidth, kPanelHeight},
                    variant.name + format(": one period at %g dBFS in", d.levels[levelCount - 1]), periods);
    }

    const std::vector<double> frequencies = toneFrequencies();
    const float middleGain = middleGainOf(d.variants.front());
    for (std::size_t t = 0; t < d.tones.size(); ++t)
    {
        std::vector<ovxPlotCurve> curves;
        for (std::size_t k = 0; k < d.toneValues.size(); ++k)
        {
            const float value = d.toneValues[k];
            std::vector<Setting> settings = withGain(d, d.variants.front(), middleGain);
            settings.push_back({d.tones[t].id, false, value});
            const std::string label = d.tones[t].name + format(" %g", value);
            const BothEngines<std::vector<double>> response =
                toneResponseInBoth(d, settings, inputLevel(d, d.toneLevel, middleGain));
            for (int engine = 0; engine < 2; ++engine)
                lines[engine] << d.module << ' ' << kEngineNames[engine] << " | tone " << label
                              << " | dB at 100 Hz, 1 kHz, 4 kHz: "
                              << format("%.1f %.1f %.1f", response[engine][5], response[engine][15], response[engine][21])
                              << '\n';
            addResponse(curves, response, frequencies, label, static_cast<int>(k));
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
        for (std::size_t v = 0; v < d.variants.size(); ++v)
        {
            const Variant& variant = d.variants[v];
            const BothEngines<std::vector<double>> response =
                toneResponseInBoth(d, withGain(d, variant, middleGainOf(variant)), d.toneLevel, true);
            for (int engine = 0; engine < 2; ++engine)
                lines[engine] << d.module << ' ' << kEngineNames[engine] << " | with " << cabinet << " | " << variant.name
                              << " | dB at 100 Hz, 1 kHz, 4 kHz: "
                              << format("%.1f %.1f %.1f", response[engine][5], response[engine][15], response[engine][21])
                              << '\n';
            addResponse(responses, response, frequencies, variant.name, static_cast<int>(v));
        }
        ovxPlotAxes axes;
        axes.title = "With " + cabinet + format(" (middle gains, %g dBFS in)", d.toneLevel);
        axes.yStep = 10;
        axes.legendWidth = 225;
        fitRange(axes, responses, 40);
        ovxPlot::curves(page.cr, {0, top, kPanelWidth, kPanelHeight}, axes, responses);

        const double level = d.levels[levelCount - 1];
        std::vector<ovxPlotBars> groups;
        std::vector<ovxPlotCurve> periods;
        const Variant& first = d.variants.front();
        for (std::size_t g = 0; g < first.gains.size(); ++g)
        {
            const float gain = first.gains[g];
            const BothEngines<Harmonics> h = harmonicsInBoth(d, withGain(d, first, gain), level, true);
            for (int engine = 0; engine < 2; ++engine)
            {
                groups.push_back(harmonicBars(d, h[engine], gain, static_cast<int>(g), engine));
                writeHarmonics(lines[engine], d, kEngineNames[engine], first.name + " with " + cabinet, gain, level,
                               h[engine]);
                periods.push_back(periodCurve(h[engine], gainLabel(d, gain) + " " + kEngineShort[engine],
                                              static_cast<int>(g), engine == 1));
            }
        }
        const std::string what = first.name + " with the cabinet";
        ovxPlot::bars(page.cr, {kPanelWidth, top, kPanelWidth, kPanelHeight},
                      harmonicAxes(what + format(": harmonics at %g dBFS in", level)), orders, groups);
        drawPeriods(page.cr, {kPanelWidth * 2, top, kPanelWidth, kPanelHeight},
                    what + format(": one period at %g dBFS in", level), periods);
    }
    figures << lines[0].str() << lines[1].str();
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
            sheet(d, out + "/" + d.module + ".png", figures);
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
