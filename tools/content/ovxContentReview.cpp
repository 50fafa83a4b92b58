// The review sheet of the factory content as the modules play it, for a person to judge:
//
//   ovxContentReview --data <data folder> --out <folder>
//
// cabinets_as_played.png: per factory cabinet one plot of its designed response, its file's, the
// impulse the loader alone keeps, and the cabinet module at its defaults in both engines (and in
// the real-time engine with its speaker stage made linear), all measured at -40 dBFS in, 1/6-octave
// bands relative to 1 kHz. springs_as_played.png: per spring tank the first arrival of each band,
// in the file and through the combo preamps that play it. content.txt holds the figures, one line
// a measurement. It fails when a file cannot be read or a module plays nothing.

#include "ovxAsPlayed.h"
#include "ovxBenchInstallation.h"
#include "ovxContentModels.h"
#include "ovxImpulseFile.h"
#include "ovxPlot.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// Passes four doubles to snprintf whatever the pattern uses; those left over are ignored. A
// pattern may therefore hold at most four conversions, and they must be floating-point ones: a
// count has to be cast to double and printed with %.0f. Text beyond 199 characters is cut off.
std::string format(const char* pattern, double a, double b = 0, double c = 0, double d = 0)
{
    char text[200];
    std::snprintf(text, sizeof text, pattern, a, b, c, d);
    return text;
}

// Copies the band frequencies and levels, which belong together by index, into the form the
// plotter takes.
ovxPlotCurve plotted(const std::string& label, const ovxAsPlayed::Curve& c, bool dashed = false)
{
    ovxPlotCurve p;
    p.label = label;
    p.x = c.f;
    p.y = c.db;
    p.dashed = dashed;
    return p;
}

// Turns a failed read into an exception that names the path; main catches it, prints it and
// returns 1.
ovxImpulseData readImpulse(const std::string& path)
{
    ovxImpulseData d;
    if (ovxImpulseFile::read(wxString::FromUTF8(path), ovxImpulseLimits{}, d) != ovxImpulseStatus::ok)
        throw std::runtime_error(path + ": cannot be read");
    return d;
}

// The figures of one response as the cabinet is meant to sound against `design`.
std::string figuresOf(const ovxAsPlayed::Curve& c, const ovxAsPlayed::Curve& design)
{
    // largestDifference compares bands by index, so both curves must lie on the same frequency
    // grid. It returns a size without a sign; `where` receives the frequency of the band
    // concerned.
    double where = 0;
    const double worst = c.largestDifference(design, 60, 6000, &where);
    // Split into two calls because the five figures exceed the four that format takes. at() picks
    // the nearest band on a log scale, so "100 Hz" is read at 40 * 2^(32/24) = 100.8 Hz. The fall
    // is positive when 12 kHz is the quieter: -5 dB at 6 kHz and -25 dB at 12 kHz give 20 dB.
    return format("100 Hz %+6.1f dB | against the design from 60 Hz to 6 kHz within %4.1f dB (worst at %.0f Hz) | ",
                  c.at(100), worst, where) +
           format("6..12 kHz fall %5.1f dB | highest above 12 kHz %6.1f dB", c.at(6000) - c.at(12000),
                  c.highest(12000, 20000));
}

// Follows each cabinet from its design through its file and the loader to the module, so that a
// deviation can be traced to the stage where it first appears. Figures go to the stream as the
// loop runs; the picture is written once, after the last cabinet.
void cabinets(const std::string& data, const std::string& out, std::ostream& figures)
{
    const auto& all = ovxContent::cabinetImpulses();
    constexpr double kWidth = 820, kHeight = 380, kHeader = 50;
    const int columns = 2;
    // Rounds up so that an odd count gets a row for its last plot: 5 cabinets give (5 + 1) / 2 = 3
    // rows.
    const int rows = static_cast<int>((all.size() + columns - 1) / columns);
    ovxPlot::Sheet page(static_cast<int>(kWidth * columns), static_cast<int>(kHeader + kHeight * rows));
    ovxPlot::text(page.cr, 16, 30,
                  "Factory cabinets as played: the cabinet module at its defaults, -40 dBFS in, 1/6 octave, 0 dB = 1 kHz",
                  18, true);
    for (std::size_t k = 0; k < all.size(); ++k)
    {
        const ovxContent::CabinetImpulse& cab = all[k];
        const std::string path = data + "/impulses/" + cab.file;
        const ovxImpulseData file = readImpulse(path);
        // Reads the samples as a single channel. The band frequencies do not depend on the rate
        // given, so responses taken at different rates can still be compared band by band.
        const ovxAsPlayed::Curve fileCurve = ovxContentSpectrum::sixthOctaves(
            file.samples.get(), static_cast<std::size_t>(file.frames), file.sampleRate);
        // The design is computed at the content's own rate and must be measured at that rate;
        // using another would shift its frequencies.
        const ovxAsPlayed::Curve design = ovxAsPlayed::curveOf(ovxContent::designCabinet(cab), ovxContent::kRate);
        const std::vector<float> loader = ovxAsPlayed::loaderImpulse<float, 0>(path, ovxAsPlayed::kRate);
        // The template arguments choose the engine: <float, 0> is the real-time one and <double,
        // 1> the mix-down one, as the names below label them.
        const std::vector<float> realTime = ovxAsPlayed::moduleImpulse<float, 0>(cab.file);
        const std::vector<float> mixDown = ovxAsPlayed::moduleImpulse<double, 1>(cab.file);
        // This variant and the next differ from the first run in one setting each: false in second
        // place gives the curve with speaker stresses 0, true in third place the one with the
        // high-resolution trim.
        const std::vector<float> linear = ovxAsPlayed::moduleImpulse<float, 0>(cab.file, {ovxAsPlayed::kDefaultLevelDb, false});
        const std::vector<float> hiRes =
            ovxAsPlayed::moduleImpulse<float, 0>(cab.file, {ovxAsPlayed::kDefaultLevelDb, true, true});
        // Throwing here ends the whole run, before this run has written the picture or
        // content.txt.
        if (loader.empty() || realTime.empty() || mixDown.empty())
            throw std::runtime_error(std::string(cab.file) + ": the module plays nothing");
        const ovxAsPlayed::Curve loaded = ovxAsPlayed::curveOf(loader, ovxAsPlayed::kRate);
        // The order must match names[] below, which labels these curves by index.
        const ovxAsPlayed::Curve played[4] = {
            ovxAsPlayed::curveOf(realTime, ovxAsPlayed::kRate), ovxAsPlayed::curveOf(mixDown, ovxAsPlayed::kRate),
            ovxAsPlayed::curveOf(linear, ovxAsPlayed::kRate), ovxAsPlayed::curveOf(hiRes, ovxAsPlayed::kRate)};
        figures << cab.file << " | file, " << file.frames << " frames | " << figuresOf(fileCurve, design) << '\n';
        figures << cab.file << " | loader alone, " << loader.size() << " taps at 48 kHz | " << figuresOf(loaded, design)
                << '\n';
        const char* names[4] = {"module, real-time engine", "module, mix-down engine",
                                "module, real-time engine, speaker stresses 0",
                                "module, real-time engine, high-resolution trim"};
        for (int e = 0; e < 4; ++e)
            figures << cab.file << " | " << names[e] << " | " << figuresOf(played[e], design) << '\n';

        ovxPlotAxes axes;
        axes.title = cab.file;
        axes.yMin = -90;
        axes.yMax = 20;
        axes.legendWidth = 250;
        // Fills the page row by row. k / columns is an integer division made before the cast,
        // which keeps the row whole: k = 3 gives column 1, row 1 and the corner (820, 430).
        const ovxPlotFrame frame{kWidth * static_cast<double>(k % columns),
                                 kHeader + kHeight * static_cast<double>(k / columns), kWidth, kHeight};
        // Draws six curves; the high-resolution trim, played[3], appears in the figures but not in
        // the plot.
        ovxPlot::curves(page.cr, frame, axes,
                        {plotted("design", design), plotted("file", fileCurve, true),
                         plotted(format("loader alone (%.0f taps)", static_cast<double>(loader.size())), loaded, true),
                         plotted("module, real time", played[0]), plotted("module, mix-down", played[1]),
                         plotted("module, real time, stresses 0", played[2], true)});
    }
    if (!page.writePng(out + "/cabinets_as_played.png"))
        throw std::runtime_error(out + "/cabinets_as_played.png: cannot be written");
}

// The bands of a spring's first arrival.
const double kBands[] = {250, 500, 1000, 2000, 3500};

// Measures one impulse, adds its line to the figures and returns the same numbers as a curve, so
// the order of the calls is the order of the lines. transit is in seconds and sets the length of
// the stretch searched. x is taken to be at ovxAsPlayed::kRate.
ovxPlotCurve arrivals(const std::string& tank, const std::string& label, const float* x, std::size_t n,
                      std::size_t stride, double transit, bool dashed, std::ostream& figures)
{
    const std::vector<double> bands(std::begin(kBands), std::end(kBands));
    // One time per band, in the order of kBands. A band without energy comes back as NaN and goes
    // into both the text and the curve as such.
    const std::vector<double> seconds =
        ovxContentSpectrum::firstArrivals(x, n, stride, transit, ovxAsPlayed::kRate, bands);
    ovxPlotCurve c;
    c.label = label;
    c.dashed = dashed;
    figures << tank << " | " << label << " | first arrival, ms at";
    for (std::size_t k = 0; k < bands.size(); ++k)
    {
        figures << format(" %.0f Hz %.1f", bands[k], 1000.0 * seconds[k]);
        c.x.push_back(bands[k]);
        c.y.push_back(1000.0 * seconds[k]);
    }
    figures << '\n';
    return c;
}

void springs(const std::string& data, const std::string& out, std::ostream& figures)
{
    // The combo preamps that play a tank, at their defaults with the reverb knob at 50.
    struct Combo
    {
        const char* module;
        const char* spring;
    };
    // The spring name must equal the tank's file entry in the reverb table exactly; otherwise the
    // combo's curves are left out of that tank's plot.
    const Combo combos[] = {{"pre_velkorGlowcrest", "Amps/Glowcrest.ewav"}, {"pre_velkorHeron25", "Amps/Heron 25 spring.ewav"}};
    constexpr int kReverbKnob = 162;
    // Collected first because the page height depends on their number. The pointers refer to
    // entries of the reverb table, which must stay in place while they are used.
    std::vector<const ovxContent::ReverbImpulse*> tanks;
    for (const ovxContent::ReverbImpulse& reverb : ovxContent::reverbImpulses())
        if (reverb.kind == ovxContent::ReverbKind::spring)
            tanks.push_back(&reverb);
    constexpr double kWidth = 820, kHeight = 420, kHeader = 50;
    const int columns = 2;
    const int rows = static_cast<int>((tanks.size() + columns - 1) / columns);
    ovxPlot::Sheet page(static_cast<int>(kWidth * columns), static_cast<int>(kHeader + kHeight * rows));
    ovxPlot::text(page.cr, 16, 30,
                  "Spring tanks: when each band of the first arrival comes, in the file and as the combos play it", 18,
                  true);
    for (std::size_t t = 0; t < tanks.size(); ++t)
    {
        const ovxContent::ReverbImpulse& reverb = *tanks[t];
        const ovxImpulseData d = readImpulse(data + "/reverbs/" + reverb.file);
        // The shortest transit limits the search, since that spring's second arrival comes
        // earliest: transits of 33 and 41 ms give 33 ms and a stretch of 49.5 ms. The starting
        // value of 1 s is also the upper limit.
        double shortest = 1.0;
        for (int s = 0; s < reverb.springs; ++s)
            shortest = std::min(shortest, static_cast<double>(reverb.transit[s]));
        std::vector<ovxPlotCurve> curves;
        // The file's curve is solid and those of the played versions dashed, so the reference
        // stands out. With the channel count as stride, the first channel is measured.
        curves.push_back(arrivals(reverb.file, "file", d.samples.get(),
                                  static_cast<std::size_t>(d.frames), static_cast<std::size_t>(d.channels), shortest,
                                  false, figures));
        // Index 0 is the 48 kHz stage and index 1 the 192 kHz one; the loop below picks its labels
        // by the same index.
        const std::vector<float> stages[2] = {ovxAsPlayed::springStage<float, 0>(reverb.file, 48000.0f),
                                              ovxAsPlayed::springStage<double, 1>(reverb.file, 192000.0f)};
        for (int engine = 0; engine < 2; ++engine)
        {
            if (stages[engine].empty())
                throw std::runtime_error(std::string(reverb.file) + ": the combos' reverb stage cannot load it");
            curves.push_back(arrivals(reverb.file,
                                      engine == 0 ? "the combos' reverb stage, 48 kHz" : "the combos' reverb stage, 192 kHz",
                                      stages[engine].data(), stages[engine].size(), 1, shortest, true, figures));
        }
        for (const Combo& combo : combos)
        {
            // The std::string makes this a comparison of text; two plain character pointers would
            // compare addresses.
            if (reverb.file != std::string(combo.spring))
                continue;
            for (int engine = 0; engine < 2; ++engine)
            {
                const std::vector<float> wet = engine == 0 ? ovxAsPlayed::springImpulse<float, 0>(combo.module, kReverbKnob, 50.0f)
                                                           : ovxAsPlayed::springImpulse<double, 1>(combo.module, kReverbKnob, 50.0f);
                // A combo whose spring stays silent stops the run instead of leaving a gap in the
                // plot.
                if (wet.empty())
                    throw std::runtime_error(std::string(combo.module) + ": plays no spring");
                curves.push_back(arrivals(reverb.file,
                                          std::string(combo.module) + (engine == 0 ? ", real time" : ", mix-down"),
                                          wet.data(), wet.size(), 1, shortest, true, figures));
            }
        }
        ovxPlotAxes axes;
        axes.title = std::string(reverb.file) + ": " + reverb.description;
        // The range leaves room on either side of the bands, which run from 250 to 3500 Hz.
        axes.xMin = 200;
        axes.xMax = 4000;
        axes.yMin = 0;
        axes.yMax = 70;
        axes.yLabel = "ms";
        axes.legendWidth = 300;
        // Same grid as on the cabinet page, with taller rows: t = 2 starts the second row at y =
        // 50 + 420 = 470.
        const ovxPlotFrame frame{kWidth * static_cast<double>(t % columns),
                                 kHeader + kHeight * static_cast<double>(t / columns), kWidth, kHeight};
        ovxPlot::curves(page.cr, frame, axes, curves);
    }
    if (!page.writePng(out + "/springs_as_played.png"))
        throw std::runtime_error(out + "/springs_as_played.png: cannot be written");
}
} // namespace

int main(int argc, char** argv)
{
    std::string data, out;
    // Takes the arguments in pairs of option and value. An unknown option is passed over together
    // with its value, a last argument without a partner is not looked at, and a repeated option
    // keeps its last value.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string arg = argv[i];
        if (arg == "--data")
            data = argv[i + 1];
        else if (arg == "--out")
            out = argv[i + 1];
    }
    if (data.empty() || out.empty())
    {
        std::fprintf(stderr, "usage: ovxContentReview --data <data folder> --out <folder>\n");
        return 2;
    }
    // The installation and the direct file reads get the same absolute path, so both refer to one
    // folder.
    const std::string absolute = std::filesystem::absolute(data).string();
    // The modules find the factory content through an installation linked to it.
    ovxBenchInstallation::get().linkFactoryContent(absolute);
    try
    {
        // The figures gather in memory, so content.txt is written once both parts have finished
        // without an exception.
        std::ostringstream figures;
        cabinets(absolute, out, figures);
        springs(absolute, out, figures);
        // The temporary stream closes at the end of this statement, which flushes the file before
        // the same text goes to the console.
        std::ofstream(out + "/content.txt") << figures.str();
        std::fputs(figures.str().c_str(), stdout);
    }
    catch (const std::exception& e)
    {
        // Exit code 1 marks a failed measurement or output, 2 a wrong command line.
        std::fprintf(stderr, "ovxContentReview: %s\n", e.what());
        return 1;
    }
    return 0;
}
