// Pictures of the factory content, for a person to judge: the magnitude response of every cabinet
// impulse and the decay of every reverb impulse, read back through the program's impulse reader.
//
//   ovxContentPlots <data folder> <picture folder>
//
// Writes cabinets.png (all cabinets, closed backs solid, open backs dashed), one
// cabinets_<collection>.png per collection, one cabinet_<n>.png per file, speakers.png (the
// speaker types' bands), reverbs.png (decay curves) and spring_<n>.png (the first arrivals of each
// spring tank as a spectrogram: a rising chirp runs from bottom left to top right).

#include "ovxContentModels.h"
#include "ovxContentSpectrum.h"
#include "ovxImpulseFile.h"
#include "ovxPlot.h"
#include "speaker_model.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Curve = ovxPlotCurve;

// x on a log axis (xMin..xMax) or a linear one.
void plot(const std::string& path, const std::string& title, const std::vector<Curve>& curves, double xMin,
          double xMax, bool logX, double yMin, double yMax, const char* xLabel, const char* yLabel)
{
    // Fills the axes from the arguments and hands the drawing on. The curves go out as given, so a
    // caller that wants them relative to some level must subtract it first, as response() does
    // through offsetDb.
    ovxPlotAxes axes;
    axes.title = title;
    axes.xMin = xMin;
    axes.xMax = xMax;
    axes.logX = logX;
    axes.yMin = yMin;
    axes.yMax = yMax;
    axes.xLabel = xLabel;
    axes.yLabel = yLabel;
    axes.legendWidth = 260;
    ovxPlot::writeCurves(path, axes, curves);
}

// Samples the magnitude at 301 points spaced evenly on a log scale, 100 to a decade: k = 0 gives
// 20 Hz, k = 150 gives 20 * 1000^0.5 = 632 Hz and k = 300 gives 20 kHz. stride is the distance
// between two samples of the same channel, so passing the channel count measures the first
// channel. offsetDb is the level that becomes 0 dB.
Curve response(const std::string& label, const float* x, std::size_t n, std::size_t stride, double rate, double offsetDb)
{
    Curve c;
    c.label = label;
    for (int k = 0; k <= 300; ++k)
    {
        const double f = 20.0 * std::pow(1000.0, k / 300.0);
        c.x.push_back(f);
        c.y.push_back(ovxContentSpectrum::levelDb(x, n, stride, f, rate) - offsetDb);
    }
    return c;
}

// The first 160 ms of an impulse as a spectrogram, 0 to 6 kHz upwards, time to the right, 60 dB of
// range from dark to bright: 1024-sample Hann windows every 48 samples (1 ms).
void spectrogram(const std::string& path, const std::string& title, const ovxImpulseData& impulse)
{
    constexpr int kWindow = 1024, kHop = 48, kFrames = 160, kBins = 128;
    constexpr double kTop = 6000.0;
    constexpr int kLeft = 60, kTopMargin = 40, kCell = 5, kCellHeight = 4;
    // 60 + 160 * 5 + 20 = 880 pixels wide and 40 + 128 * 4 + 50 = 602 high; the margins hold the
    // labels drawn at the end.
    const int width = kLeft + kFrames * kCell + 20, height = kTopMargin + kBins * kCellHeight + 50;
    std::vector<std::vector<double>> level(kFrames, std::vector<double>(kBins, -300.0));
    double loudest = -300;
    const std::size_t stride = static_cast<std::size_t>(impulse.channels);
    for (int t = 0; t < kFrames; ++t)
    {
        std::vector<float> frame(kWindow, 0.0f);
        for (int i = 0; i < kWindow; ++i)
        {
            // The window is centred on its frame's time, so frame 0 covers samples -512 to 511.
            // Positions before the start or past the end of the impulse keep the frame's initial
            // zero, and a short file needs no case of its own.
            const long at = static_cast<long>(t) * kHop + i - kWindow / 2;
            if (at >= 0 && at < impulse.frames)
                frame[static_cast<std::size_t>(i)] = static_cast<float>(
                    impulse.samples[static_cast<std::size_t>(at) * stride] * (0.5 - 0.5 * std::cos(2 * 3.14159265358979 * i / kWindow)));
        }
        for (int b = 0; b < kBins; ++b)
        {
            // The middle of the bin: b = 0 is 23.4 Hz and b = 127 is 5976.6 Hz.
            const double f = (b + 0.5) * kTop / kBins;
            level[static_cast<std::size_t>(t)][static_cast<std::size_t>(b)] =
                ovxContentSpectrum::levelDb(frame.data(), kWindow, 1, f, impulse.sampleRate);
            // The peak is taken over the whole picture, so the colours need a second pass once it
            // is known. levelDb returns -600 dB for a silent frame, which cannot raise the
            // starting value of -300.
            loudest = std::max(loudest, level[static_cast<std::size_t>(t)][static_cast<std::size_t>(b)]);
        }
    }
    ovxPlot::Sheet sheet(width, height);
    for (int t = 0; t < kFrames; ++t)
        for (int b = 0; b < kBins; ++b)
        {
            // Maps the loudest cell to 1 and anything 60 dB or more below it to 0. A cell 30 dB
            // down gets v = 0.5 and the colour (0.5, 0.25, 0.225); the ends of the scale are dark
            // blue (0, 0, 0.2) and white.
            const double v = std::clamp((level[static_cast<std::size_t>(t)][static_cast<std::size_t>(b)] - loudest + 60.0) / 60.0, 0.0, 1.0);
            cairo_set_source_rgb(sheet.cr, v, v * v, 0.2 * (1 - v) + v * v * v);
            // Cairo's y grows downwards, so the bin index is turned round to put the lowest
            // frequency in the bottom row.
            cairo_rectangle(sheet.cr, kLeft + t * kCell, kTopMargin + (kBins - 1 - b) * kCellHeight, kCell, kCellHeight);
            cairo_fill(sheet.cr);
        }
    // The cairo source still holds the last cell's colour here; black replaces it before the
    // labels.
    cairo_set_source_rgb(sheet.cr, 0, 0, 0);
    ovxPlot::text(sheet.cr, kLeft, 25, title, 13, true);
    // One frame is one cell wide and stands for 1 ms at 48 kHz, so milliseconds times kCell gives
    // the position directly. A change of kHop or of the rate needs new labels.
    for (int ms = 0; ms <= 160; ms += 20)
        ovxPlot::text(sheet.cr, kLeft + ms * kCell - 8, kTopMargin + kBins * kCellHeight + 16, std::to_string(ms) + " ms", 10);
    for (int khz = 0; khz <= 6; ++khz)
        ovxPlot::text(sheet.cr, 8, kTopMargin + (kBins - khz * kBins / 6) * kCellHeight + 4, std::to_string(khz) + " kHz", 10);
    sheet.writePng(path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: ovxContentPlots <data folder> <picture folder>\n");
        return 2;
    }
    const std::string data = argv[1], pictures = argv[2];
    std::vector<Curve> all;
    // Numbers the pictures in the order of the cabinet table, so reordering the table renumbers
    // the files.
    int index = 0;
    for (const ovxContent::CabinetImpulse& cab : ovxContent::cabinetImpulses())
    {
        ovxImpulseData impulse;
        if (ovxImpulseFile::read(wxString::FromUTF8(data + "/impulses/" + cab.file), ovxImpulseLimits{}, impulse)
            != ovxImpulseStatus::ok)
        {
            std::fprintf(stderr, "cannot read %s\n", cab.file);
            return 1;
        }
        const std::size_t n = static_cast<std::size_t>(impulse.frames);
        // Mean power from 300 Hz to 2 kHz, subtracted from this cabinet's curve. Differences in
        // overall loudness drop out and the shared pictures compare shapes.
        const double mid = ovxContentSpectrum::bandDb(impulse.samples.get(), n, 1, 300, 2000, impulse.sampleRate);
        Curve c = response(cab.file, impulse.samples.get(), n, 1, impulse.sampleRate, mid);
        c.dashed = cab.back == ovxContent::Back::open;
        plot(pictures + "/cabinet_" + std::to_string(index++) + ".png", std::string(cab.file) + ": " + cab.description,
             {c}, 20, 20000, true, -60, 20, "Hz", "dB (0 = mean of 300 Hz..2 kHz)");
        all.push_back(c);
    }
    plot(pictures + "/cabinets.png", "Cabinet impulses (open backs dashed)", all, 20, 20000, true, -60, 20, "Hz", "dB");
    // One picture per collection (the folder before the first '/'; files at the top are "Factory").
    std::map<std::string, std::vector<Curve>> collections;
    for (const Curve& c : all)
    {
        // The label is the file's path within the impulse folder, so it still carries the
        // collection: "A/b" goes to "A", while a name without a slash goes to "Factory".
        const std::size_t slash = c.label.find('/');
        collections[slash == std::string::npos ? "Factory" : c.label.substr(0, slash)].push_back(c);
    }
    for (const auto& [name, curves] : collections)
    {
        // Works on a copy: the picture's file name gets underscores for spaces, and the title
        // keeps the name as it is.
        std::string file = name;
        for (char& ch : file)
            if (ch == ' ')
                ch = '_';
        plot(pictures + "/cabinets_" + file + ".png", name + ": cabinet impulses (open backs dashed)", curves, 20,
             20000, true, -60, 20, "Hz", "dB (0 = mean of 300 Hz..2 kHz)");
    }

    // The speaker types as the speaker model's bands and fixed filters shape them.
    std::vector<Curve> speakers;
    for (const ovxContent::SpeakerType& type : ovxContent::speakerTypes())
    {
        // A fresh model for each type, so no filter state is carried over from the type before.
        speaker_model<double, 1> model;
        model.applyModel(48000.0f, ovxContent::speakerBlock(type));
        model.designFixedFilters(48000.0f);
        std::vector<float> h(8192);
        for (std::size_t i = 0; i < h.size(); ++i)
        {
            // A unit impulse goes through the enabled bands, then the low shelf and the low pass,
            // each stage fed by the one before. What comes out is the impulse response of the
            // chain, 8192 samples or about 171 ms at 48 kHz.
            double v = i == 0 ? 1.0 : 0.0;
            for (int k = 0; k < 8; ++k)
                if (model.m_bandOn[k])
                    v = model.m_band[k].processBiquad(v, 0);
            v = model.m_lowShelf.processBiquad(v, 0);
            h[i] = static_cast<float>(model.m_lowPass.processBiquad(v, 0));
        }
        // No offset is taken off here, so 0 dB means unity gain.
        speakers.push_back(response(std::to_string(type.number) + " " + type.description, h.data(), h.size(), 1, 48000, 0));
    }
    plot(pictures + "/speakers.png", "Speaker types: bands and fixed filters", speakers, 20, 20000, true, -60, 20, "Hz", "dB");

    std::vector<Curve> decays;
    for (const ovxContent::ReverbImpulse& reverb : ovxContent::reverbImpulses())
    {
        ovxImpulseData impulse;
        if (ovxImpulseFile::read(wxString::FromUTF8(data + "/reverbs/" + reverb.file), ovxImpulseLimits{}, impulse)
            != ovxImpulseStatus::ok)
        {
            std::fprintf(stderr, "cannot read %s\n", reverb.file);
            return 1;
        }
        // One point every 240 samples, 5 ms at 48 kHz. The same step turns the index back into
        // seconds below: k = 200 at 48 kHz is 48000 / 48000 = 1 s.
        const std::size_t step = 240;
        const std::vector<double> curve = ovxContentSpectrum::decayCurveDb(
            impulse.samples.get(), static_cast<std::size_t>(impulse.frames), static_cast<std::size_t>(impulse.channels), step);
        Curve c;
        c.label = reverb.file;
        for (std::size_t k = 0; k < curve.size(); ++k)
        {
            c.x.push_back(static_cast<double>(k * step) / impulse.sampleRate);
            c.y.push_back(curve[k]);
        }
        decays.push_back(c);
        std::vector<Curve> spectrum = {response(reverb.file, impulse.samples.get(), static_cast<std::size_t>(impulse.frames),
                                                static_cast<std::size_t>(impulse.channels), impulse.sampleRate, 0)};
        // The number is the index of the curve just added, so this must come after the push_back:
        // the first reverb gives 1 - 1 = 0.
        plot(pictures + "/reverb_" + std::to_string(decays.size() - 1) + ".png", std::string(reverb.file) + ": " + reverb.description,
             spectrum, 20, 20000, true, -20, 60, "Hz", "dB");
    }
    plot(pictures + "/reverbs.png", "Reverb impulses: energy decay (Schroeder)", decays, 0, 3.5, false, -90, 0, "s", "dB");

    // Counts spring tanks alone, so spring_<n> and reverb_<n> need not show the same file.
    int spring = 0;
    for (const ovxContent::ReverbImpulse& reverb : ovxContent::reverbImpulses())
    {
        if (reverb.kind != ovxContent::ReverbKind::spring)
            continue;
        ovxImpulseData impulse;
        if (ovxImpulseFile::read(wxString::FromUTF8(data + "/reverbs/" + reverb.file), ovxImpulseLimits{}, impulse)
            != ovxImpulseStatus::ok)
            return 1;
        spectrogram(pictures + "/spring_" + std::to_string(spring++) + ".png",
                    std::string(reverb.file) + ": " + reverb.description + ", first 160 ms", impulse);
    }
    return 0;
}
