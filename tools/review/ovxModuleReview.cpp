// Review sheets of modules, for a person to judge by eye what a player would hear: the harmonics of
// a 110 Hz sine at several gain settings and input levels, one period of the output waveform, and
// the frequency response of each tone control at three settings; for the effects whose sound is in
// time, the envelope of a tone burst or a plucked string and the impulse response's decay and
// spectrum, left and right; for the modulation effects, a steady sine's level and pitch and a
// noise's notches over time; both engines on every plot. The language of the descriptions is in
// README.md beside this file.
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
    // snprintf cuts a longer text at 159 characters instead of overrunning. Three doubles are
    // passed on each call whatever the pattern uses, which is harmless because surplus arguments
    // are ignored; but a pattern may name floating-point conversions alone, so an integer such as
    // a window length has to be cast to double by the caller.
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

std::string gainLabel(const Description& d, float gain)
{
    // NaN stands for a variant without a gain of its own. It has to be caught before formatting,
    // or the label would read "gain nan".
    if (std::isnan(gain))
        return "as set";
    // Where the gain is an input level it is printed with its sign, so 6 gives "input +6 dB" and
    // -12 gives "input -12 dB"; otherwise 0.5 gives "gain 0.5".
    return d.gainIsInput ? format("input %+g dB", gain) : format("gain %g", gain);
}

// A y range in steps of 10 dB around the finite values, at least `span` dB tall.
void fitRange(ovxPlotAxes& axes, const std::vector<ovxPlotCurve>& curves, double span)
{
    // The limits start the wrong way round, so the first finite value replaces both. If they are
    // still crossed after the loops, no curve had a finite value and the range is built around 0
    // instead.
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
    // Leaves 3 dB of air before rounding outwards to tens. With values from -37 to 4 and a span of
    // 40, yMax is ceil(0.7) * 10 = 10 and yMin the lower of floor(-4) * 10 = -40 and 10 - 40 =
    // -30, so -40. The top must be set first, since the bottom is measured from it.
    axes.yMax = std::ceil((high + 3) / 10) * 10;
    axes.yMin = std::min(std::floor((low - 3) / 10) * 10, axes.yMax - span);
}

// The two engines on one plot: the real-time engine drawn solid, the mix-down engine pale (bars)
// or dashed (curves) in the same colour, so that a difference between them is seen at a glance.
constexpr const char* kEngineNames[2] = {"real-time engine", "mix-down engine"};
// Indexed by the same engine number as kEngineNames, BothEngines and the lines streams: 0 is the
// real-time engine, 1 the mix-down engine. The order of the two must agree in all of them, or
// curves and figures would carry the wrong engine's name.
constexpr const char* kEngineShort[2] = {"RT", "MD"};

// One measurement in both engines.
template <typename T>
struct BothEngines
{
    // The order of the members matters: the results are built as {real-time, mix-down} by
    // aggregate initialisation. The index operator lets the drawing code loop over engine 0 and 1
    // instead of writing everything out twice.
    T realtime, mixdown;
    const T& operator[](int engine) const { return engine == 0 ? realtime : mixdown; }
};

// Both calls get the same settings and level, so a difference between the results comes from the
// engine: single precision with engine number 0, double precision with engine number 1. The braces
// also fix the order, the real-time measurement running before the mix-down one.
BothEngines<Harmonics> harmonicsInBoth(const Description& d, const std::vector<Setting>& settings, double level,
                                       bool withCabinet = false)
{
    return {harmonics<float, 0>(d, settings, level, withCabinet), harmonics<double, 1>(d, settings, level, withCabinet)};
}

// Same pairing as harmonicsInBoth, but each result is a list of levels in dB whose index is that
// of toneFrequencies(); the callers plot and pick figures by that index.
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
        // Sample index to milliseconds at kRate. Both engines go through this one conversion, so
        // the periods handed in must be at kRate for the curves to lie on each other.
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
    // A floor rather than 0, so that a silent output still has a finite logarithm below and gets a
    // small scale instead of a broken one.
    double peak = 1e-6;
    for (const ovxPlotCurve& c : periods)
        for (double y : c.y)
            peak = std::max(peak, std::fabs(y));
    // Adds 5 % of headroom, then rounds up to the next quarter of a decade. A peak of 0.5 becomes
    // 0.525, whose log10 is -0.28; times 4 that is -1.12, rounded up to -1, and 10^(-1/4) gives a
    // scale of 0.562. Panels with similar peaks thus often share the same scale.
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
    // The level is passed in beside the gain because the caller has already worked it out with
    // inputLevel(); the line shows what went into the module, not the nominal level of the
    // description.
    figures << d.module << ' ' << engineName << " | " << what << " | " << gainLabel(d, gain) << " | in " << level
            << " dBFS | out " << format("%.2f", dB(h.amplitude[0])) << " dBFS | THD " << format("%.3g", 100 * h.thd())
            << " % | floor " << format("%.1f", h.floorDb()) << " dBFS | dBc";
    // amplitude[0] is the fundamental and amplitude[k] the harmonic of order k + 1, so the list
    // starts with the second harmonic. Subtracting the levels in dB gives dBc: a fundamental at
    // -10 dBFS and a harmonic at -50 dBFS print as -40.0.
    for (int k = 1; k < kHarmonics; ++k)
        figures << ' ' << format("%.1f", dB(h.amplitude[static_cast<std::size_t>(k)]) - dB(h.amplitude[0]));
    figures << '\n';
}

// Harmonics in dB below the fundamental, as one group of bars with the THD and level in its label:
// the setting's colour, pale for the mix-down engine.
ovxPlotBars harmonicBars(const Description& d, const Harmonics& h, float gain, int colour, int engine)
{
    // The values must follow the order of the labels that sheet() makes, "2" up to kHarmonics,
    // which is why the loop below starts at k = 1 and adds one bar for each label.
    ovxPlotBars bars;
    bars.label = gainLabel(d, gain) + " " + kEngineShort[engine] +
                 format(": %.3g %%, %.1f dB", 100 * h.thd(), dB(h.amplitude[0]));
    bars.colour = colour;
    bars.pale = engine == 1;
    for (int k = 1; k < kHarmonics; ++k)
        bars.values.push_back(dB(h.amplitude[static_cast<std::size_t>(k)]) - dB(h.amplitude[0]));
    return bars;
}

// The scale is fixed instead of fitted, so the same bar height means the same dBc in every
// harmonics panel and sheets of different modules can be laid side by side.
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
    // Appends to the list rather than replacing it, so that a caller can gather several settings
    // in one plot and fit the range once over all of them afterwards. The real-time curve comes
    // first in each pair.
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

// ---- the sound in time ----------------------------------------------------------------------------

// The colours of the curves in time: the palette but its grey, which draws what went in.
constexpr int kInputColour = 6;
// Skips index 6, the input's grey, and starts again after seven colours: 5 gives 5, 6 gives 7 and
// 7 gives 0. An eighth curve in one panel therefore repeats the first colour and is told apart by
// its label. The index must not be negative.
int timeColour(int i)
{
    static constexpr int kColours[] = {0, 1, 2, 3, 4, 5, 7};
    return kColours[i % 7];
}

std::string levelLabel(double level) { return format("%g dBFS", level); }
std::string channelName(int channel) { return channel == 0 ? "L" : "R"; }
// A measurement that found nothing arrives as a value that is not finite. The unit belongs in the
// pattern, so that it disappears together with the number and the line reads "none" instead of
// "none ms".
std::string figureOrNone(const char* pattern, double value)
{
    return std::isfinite(value) ? format(pattern, value) : "none";
}

std::string probeTitle(const Probe& p)
{
    return p.pluck ? format("pluck %g Hz, falling 60 dB in %g ms", p.frequency, p.noteMs)
                   : format("burst %g Hz for %g ms", p.frequency, p.noteMs);
}

// Values over milliseconds as a curve.
ovxPlotCurve curveOverTime(const std::vector<double>& ms, const std::vector<double>& values, const std::string& label,
                           int colour, bool dashed)
{
    // The two lists are paired by index, so a value and its time must stand at the same place in
    // both. Values that are not finite may be among them; the range functions here pass over them.
    ovxPlotCurve c;
    c.label = label;
    c.colour = colour;
    c.dashed = dashed;
    c.x = ms;
    c.y = values;
    return c;
}

ovxPlotCurve envelopeCurve(const Envelope& e, const std::string& label, int colour, bool dashed)
{
    return curveOverTime(e.ms, e.db, label, colour, dashed);
}

// Levels over time, the top in steps of 10 dB above the loudest, 100 dB tall.
ovxPlotAxes timeAxes(const std::string& title, double ms, const std::vector<ovxPlotCurve>& curves,
                     const std::string& yLabel = "dBFS")
{
    // Sets up the panels over time, most of them in dB. Panels of other quantities take the title,
    // the time axis and the labels from here and then replace the y range, as drawSweep() does for
    // cents and drawNotches() for Hz.
    ovxPlotAxes axes;
    axes.title = title;
    axes.logX = false;
    axes.xMin = 0;
    axes.xMax = ms;
    axes.xLabel = "ms";
    axes.yLabel = yLabel;
    axes.yStep = 20;
    axes.legendWidth = 225;
    double high = -1e9;
    for (const ovxPlotCurve& c : curves)
        for (double y : c.y)
            if (std::isfinite(y))
                high = std::max(high, y);
    // With a loudest value of -8.4 the top is ceil(-0.54) * 10 = 0 and the bottom -100. The curves
    // have to be complete before this is called, because the top is taken from them.
    axes.yMax = std::ceil((high + 3) / 10) * 10;
    axes.yMin = axes.yMax - 100;
    return axes;
}

// The figures of one channel of a probe, one line.
void writeEnvelope(std::ostream& figures, const Description& d, const std::string& engineName, const std::string& what,
                   const Probe& p, double level, int channel, const EnvelopeFigures& f, double inputClickDb)
{
    // reachMs holds the times for 20, 6 and 1 dB below the peak, in that order, and afterDb the
    // levels 50 and 200 ms after the note. The level above 10 kHz is printed with the input's own
    // beside it, so that a click already in the burst's edges is not put down to the module.
    figures << d.module << ' ' << engineName << " | " << what << " | " << probeTitle(p) << " | in " << levelLabel(level)
            << " | " << channelName(channel) << " | peak " << format("%.2f dBFS at %.0f ms", f.peakDb, f.peakMs)
            << " | within 20/6/1 dB of it at " << format("%.0f/%.0f/%.0f ms", f.reachMs[0], f.reachMs[1], f.reachMs[2])
            << " | at the note's end " << figureOrNone("%.2f dBFS", f.endDb) << " | 50/200 ms after "
            << figureOrNone("%.1f", f.afterDb[0]) << '/' << figureOrNone("%.1f dBFS", f.afterDb[1])
            << " | loudest after it "
            << (std::isfinite(f.afterPeakDb) ? format("%.1f dBFS at %.0f ms", f.afterPeakDb, f.afterPeakMs) : "none")
            << " | 20 dB below the input at "
            << figureOrNone("%.0f ms", f.belowInputMs) << " | rises of 3 dB " << f.rises << " | above 10 kHz "
            << format("%.1f dBFS (in %.1f)", f.clickDb, inputClickDb) << '\n';
}

// One panel a probe: every variant at every level in both engines, both channels where they differ,
// and what went in, in grey.
void drawProbe(cairo_t* cr, const ovxPlotFrame& where, const Description& d, const Probe& p, std::ostringstream* lines)
{
    std::vector<ovxPlotCurve> curves;
    // Runs on through levels, variants and channels, and is not reset. It moves on once a channel
    // and not once an engine, so a solid curve and its dashed partner share a colour. Two variants
    // in stereo at one level take 0 and 1, then 2 and 3.
    int colour = 0;
    for (std::size_t l = 0; l < p.levels.size(); ++l)
    {
        for (const Variant& variant : d.variants)
        {
            // A probe has no gain sweep of its own: each variant is measured once a level, at its
            // middle gain.
            const std::vector<Setting> settings = withGain(d, variant, middleGainOf(variant));
            const BothEngines<ProbeResult> r = {probe<float, 0>(d, settings, p, p.levels[l]),
                                                probe<double, 1>(d, settings, p, p.levels[l])};
            // Comparing addresses finds the first variant, so the input is drawn once a level and
            // not again for each variant. This relies on the loop variable being a reference; with
            // a copy the addresses would differ and the input would be missing.
            if (&variant == &d.variants.front())
                curves.push_back(envelopeCurve(r.realtime.input, "in " + levelLabel(p.levels[l]), kInputColour, false));
            // One engine with differing channels is enough to draw both sides for both engines,
            // otherwise a stereo difference that exists in one engine alone would stay hidden.
            // When neither differs, channel 0 speaks for both.
            const int channels = r.realtime.channelsDiffer || r.mixdown.channelsDiffer ? 2 : 1;
            const std::string name = d.variants.size() > 1 ? variant.name + ", " : std::string();
            for (int c = 0; c < channels; ++c, ++colour)
                for (int engine = 0; engine < 2; ++engine)
                {
                    const std::string side = channels > 1 ? " " + channelName(c) : std::string();
                    curves.push_back(envelopeCurve(r[engine].channel[c].envelope,
                                                   name + levelLabel(p.levels[l]) + side + " " + kEngineShort[engine],
                                                   timeColour(colour), engine == 1));
                    writeEnvelope(lines[engine], d, kEngineNames[engine], variant.name, p, p.levels[l], c,
                                  r[engine].channel[c].figures, r[engine].inputClickDb);
                }
        }
    }
    // The window length depends on the probe's frequency, so it is worked out here and put in the
    // title: a reader needs it to judge how sharp an attack the envelope can show.
    const double windowMs = 1000.0 * static_cast<double>(envelopeWindow(p.frequency)) / kRate;
    ovxPlot::curves(cr, where, timeAxes(probeTitle(p) + format(" (%.0f ms windows)", windowMs), p.totalMs, curves),
                    curves);
}

// ---- modulation ----------------------------------------------------------------------------------

std::string sweepTitle(const Sweep& w) { return format("sweep %g Hz", w.frequency); }

// The figures of one channel of a sweep, one line.
void writeSweep(std::ostream& figures, const Description& d, const std::string& engineName, const std::string& what,
                const Sweep& w, double level, int channel, const SweepFigures& f, double inputClickDb)
{
    // Level and pitch are described the same way: mean, swing with its limits, rate and steepest
    // change. The rates and the mean pitch print "none" when they are not finite, as for an effect
    // without a periodic movement to measure.
    figures << d.module << ' ' << engineName << " | " << what << " | " << sweepTitle(w) << " | in " << levelLabel(level)
            << " | " << channelName(channel) << format(" | from %g ms: level %.2f dBFS", kSweepFromMs, f.level.mean)
            << format(", swing %.2f dB (%.2f to %.2f)", f.level.swing(), f.level.low, f.level.high) << " at "
            << figureOrNone("%.3f Hz", f.levelRate) << format(", steepest %.2f dB/ms", f.level.steepest)
            << " | pitch " << figureOrNone("%+.2f cents", f.pitch.mean)
            << format(", swing %.1f cents (%+.1f to %+.1f)", f.pitch.swing(), f.pitch.low, f.pitch.high) << " at "
            << figureOrNone("%.3f Hz", f.pitchRate) << format(", steepest %.2f cents/ms", f.pitch.steepest)
            << " | above 10 kHz " << format("%.1f dBFS (in %.1f)", f.clickDb, inputClickDb) << '\n';
}

// A range symmetric about 0 in steps of 1, 2 or 5 times a power of ten, at least +-`least`, around
// the values from kSweepFromMs on: the sine's own start, which the band-pass rings at, may leave it.
void symmetricRange(ovxPlotAxes& axes, const std::vector<ovxPlotCurve>& curves, double least)
{
    // Starting from `least` keeps tiny deviations from filling the panel, and keeps the logarithm
    // below finite, so `least` must be above 0.
    double widest = least;
    for (const ovxPlotCurve& c : curves)
        for (std::size_t i = 0; i < c.y.size() && i < c.x.size(); ++i)
            if (std::isfinite(c.y[i]) && c.x[i] >= kSweepFromMs)
                widest = std::max(widest, std::fabs(c.y[i]));
    // The power of ten at or below the widest value, then the first of 1, 2, 5 or 10 times it that
    // holds the value. For 23 the decade is 10; 20 is too small, so the top is 50 and the step 25.
    // For the least of 5 used for pitch the decade is 1, the top 5 and the step 2.5.
    const double decade = std::pow(10.0, std::floor(std::log10(widest)));
    const double top = widest <= decade ? decade : widest <= 2 * decade ? 2 * decade : widest <= 5 * decade ? 5 * decade : 10 * decade;
    axes.yMax = top;
    axes.yMin = -top;
    axes.yStep = top / 2;
}

// Two panels a sweep: the level and the pitch of every variant at every level in both engines, both
// channels where they differ, the level of what went in in grey.
void drawSweep(cairo_t* cr, const ovxPlotFrame& levelFrame, const ovxPlotFrame& pitchFrame, const Description& d,
               const Sweep& w, std::ostringstream* lines)
{
    // Two lists because the level and the pitch go to separate panels. Both receive the same label
    // and colour for one measurement, so a curve in one panel can be found again in the other.
    std::vector<ovxPlotCurve> levels, pitches;
    int colour = 0;
    for (double level : w.levels)
        for (const Variant& variant : d.variants)
        {
            const std::vector<Setting> settings = withGain(d, variant, middleGainOf(variant));
            const BothEngines<SweepResult> r = {sweep<float, 0>(d, settings, w, level), sweep<double, 1>(d, settings, w, level)};
            if (&variant == &d.variants.front())
                levels.push_back(envelopeCurve(r.realtime.input, "in " + levelLabel(level), kInputColour, false));
            const int channels = r.realtime.channelsDiffer || r.mixdown.channelsDiffer ? 2 : 1;
            const std::string name = d.variants.size() > 1 ? variant.name + ", " : std::string();
            // The level is named in the label when there are several to tell apart; with a single
            // level the grey input curve's label already gives it.
            const std::string atLevel = w.levels.size() > 1 ? levelLabel(level) : std::string();
            for (int c = 0; c < channels; ++c, ++colour)
                for (int engine = 0; engine < 2; ++engine)
                {
                    const std::string side = channels > 1 ? " " + channelName(c) : std::string();
                    const std::string label = name + atLevel + side + " " + kEngineShort[engine];
                    levels.push_back(envelopeCurve(r[engine].channel[c].level, label, timeColour(colour), engine == 1));
                    const PitchCurve& pitch = r[engine].channel[c].pitch;
                    pitches.push_back(curveOverTime(pitch.ms, pitch.cents, label, timeColour(colour), engine == 1));
                    writeSweep(lines[engine], d, kEngineNames[engine], variant.name, w, level, c,
                               r[engine].channel[c].figures, r[engine].inputClickDb);
                }
        }
    const double windowMs = 1000.0 * static_cast<double>(sweepWindow(w.frequency)) / kRate;
    ovxPlotAxes levelAxes = timeAxes(sweepTitle(w) + format(": level (%.1f ms windows)", windowMs), w.ms, levels);
    levelAxes.yStep = 5;
    // Replaces the 100 dB range of timeAxes() by one fitted to the curves, at least 20 dB tall,
    // because a modulation of a few dB would look flat on the taller scale.
    fitRange(levelAxes, levels, 20);
    // A tremolo that chops to silence would squeeze every other swing into a few dB of the panel.
    levelAxes.yMin = std::max(levelAxes.yMin, levelAxes.yMax - 60);
    // Chosen after the range is final. Levels from -70 to -8 dBFS are fitted to -80 .. 0, cut to
    // -60 .. 0 and ruled every 10 dB; a range of 20 or 30 dB is ruled every 5.
    levelAxes.yStep = levelAxes.yMax - levelAxes.yMin > 30 ? 10 : 5;
    ovxPlot::curves(cr, levelFrame, levelAxes, levels);
    ovxPlotAxes pitchAxes = timeAxes(sweepTitle(w) + ": pitch (a point a period)", w.ms, pitches, "cents");
    // Replaces the y range and step that timeAxes() derived for levels. Pitch is a deviation in
    // cents around 0, so the axis is symmetric and reaches at least 5 cents to either side.
    symmetricRange(pitchAxes, pitches, 5);
    ovxPlot::curves(cr, pitchFrame, pitchAxes, pitches);
}

// The figures of one channel's notches, one line.
void writeNotches(std::ostream& figures, const Description& d, const std::string& engineName, const std::string& what,
                  int channel, const NotchChannel& c)
{
    // Lowest frequency and rate print "none" when no notch could be followed. The range is that of
    // the lowest notch, the one drawn first in drawNotches().
    figures << d.module << ' ' << engineName << " | " << what << format(" | notches of noise at %g dBFS", d.notches.level)
            << " | " << channelName(channel) << format(" | from %g ms: lowest from ", kSweepFromMs)
            << figureOrNone("%.0f", c.lowest.low) << " to " << figureOrNone("%.0f Hz", c.lowest.high) << " at "
            << figureOrNone("%.3f Hz", c.rate) << format(" | notches a frame %g (median)", c.count) << '\n';
}

// A panel a variant: its lowest notches over time in both engines, both channels where they differ.
void drawNotches(cairo_t* cr, const ovxPlotFrame& where, const Description& d, const Variant& variant,
                 std::ostringstream* lines)
{
    std::vector<ovxPlotCurve> curves;
    const std::vector<Setting> settings = withGain(d, variant, middleGainOf(variant));
    const BothEngines<NotchResult> r = {notches<float, 0>(d, settings), notches<double, 1>(d, settings)};
    const int channels = r.realtime.channelsDiffer || r.mixdown.channelsDiffer ? 2 : 1;
    for (int c = 0; c < channels; ++c)
        for (int engine = 0; engine < 2; ++engine)
        {
            const NotchChannel& channel = r[engine].channel[c];
            writeNotches(lines[engine], d, kEngineNames[engine], variant.name, c, channel);
            for (int n = 0; n < kNotchesDrawn; ++n)
            {
                const std::string label = std::string(n == 0 ? "lowest" : "next") +
                                          (channels > 1 ? " " + channelName(c) : std::string()) + " " + kEngineShort[engine];
                // Each channel has a block of kNotchesDrawn colours, one for each notch drawn, and
                // the engine is left out of the index so that both engines share them. Drawing
                // more notches shifts the right channel's colours along by itself.
                curves.push_back(
                    curveOverTime(channel.ms, channel.notch[n], label, timeColour(kNotchesDrawn * c + n), engine == 1));
            }
        }
    ovxPlotAxes axes = timeAxes(variant.name + format(": notches of noise at %g dBFS (", d.notches.level) +
                                    format("%.0f ms frames)", 1000.0 * static_cast<double>(kNotchPeriod) / kRate),
                                d.notches.ms, curves, "Hz");
    // The least top of the scale in Hz. It also keeps the logarithm below defined when no frame
    // had a notch.
    double highest = 100;
    for (const ovxPlotCurve& c : curves)
        for (double y : c.y)
            if (std::isfinite(y))
                highest = std::max(highest, y);
    axes.yMin = 0;
    // The step is a power of ten, halved when fewer than three would fit. For 2400 Hz the step is
    // 1000, then 500, and the top ceil(2520 / 500) * 500 = 3000. For 4200 Hz the step stays 1000
    // and the top is 5000. This overrides the dB scale from timeAxes().
    axes.yStep = std::pow(10.0, std::floor(std::log10(highest)));
    if (highest / axes.yStep < 3)
        axes.yStep /= 2;
    axes.yMax = std::ceil(highest * 1.05 / axes.yStep) * axes.yStep;
    axes.legendWidth = 120;
    ovxPlot::curves(cr, where, axes, curves);
}

// The figures of one channel of an impulse response, one line.
void writeImpulse(std::ostream& figures, const Description& d, const std::string& engineName, const std::string& what,
                  int channel, const ImpulseChannel& c)
{
    // The order of both lists is that of octaveFrequencies() and toneFrequencies(), whose ends are
    // written out in the text here. Changing either set of bands means changing these words too.
    figures << d.module << ' ' << engineName << " | " << what << " | impulse " << channelName(channel) << " | direct "
            << format("%.2f dB", c.directDb) << " | tail " << format("%.2f dB", c.tailDb) << ", from "
            << figureOrNone("%.1f ms", c.arrivalMs) << " | falls 60 dB in " << figureOrNone("%.3f s", c.decay)
            << " | 10 ms levels off a steady decay by " << figureOrNone("%.1f dB", c.spreadDb)
            << " | per octave 63 Hz .. 8 kHz:";
    for (double t : c.octaveDecay)
        figures << ' ' << figureOrNone("%.2f", t);
    figures << " s | third octaves 31.5 Hz .. 16 kHz:";
    for (double v : c.thirdOctaveDb)
        figures << ' ' << format("%.1f", v);
    figures << " dB\n";
}

// The level of a response in windows of windowMs, a point a millisecond over its first `ms`.
Envelope responseEnvelope(const std::vector<double>& response, double ms, double windowMs)
{
    // The end is the last sample index at most, so asking for more time than was measured gives a
    // shorter curve and no reading past the end. The response must hold at least one sample,
    // because size() - 1 is unsigned.
    return envelopeOf(response, 0, std::min(response.size() - 1, samplesOf(ms)), samplesOf(windowMs));
}

// Two rows for the impulse responses of every variant, left and right in colours of their own:
// the energy left (the Schroeder integral), the envelope over the whole response and its third-
// octave spectrum; the first 250 ms closer, the decay time per octave and left against right.
void drawImpulses(cairo_t* cr, double top, double width, double height, const Description& d, std::ostringstream* lines)
{
    // The close view uses a window ten times shorter than the whole one: 1 ms keeps single early
    // reflections apart, 10 ms smooths a long tail enough to see its slope.
    constexpr double kCloseMs = 250, kCloseWindowMs = 1, kWholeWindowMs = 10;
    // One list for each of the six panels. They are filled together in the loop over variants and
    // engines, so each response is measured once and drawn several ways; the plotting waits until
    // the end because the axes are fitted to the full lists.
    std::vector<ovxPlotCurve> energy, whole, spectrum, close, decays, balance;
    const std::vector<double> thirds = toneFrequencies(), octaves = octaveFrequencies();
    for (std::size_t v = 0; v < d.variants.size(); ++v)
    {
        const Variant& variant = d.variants[v];
        const std::vector<Setting> settings = withGain(d, variant, middleGainOf(variant));
        const BothEngines<ImpulseResult> r = {impulseResponse<float, 0>(d, settings, d.impulseMs),
                                              impulseResponse<double, 1>(d, settings, d.impulseMs)};
        const std::string name = d.variants.size() > 1 ? variant.name + " " : std::string();
        for (int engine = 0; engine < 2; ++engine)
        {
            const bool dashed = engine == 1;
            for (int c = 0; c < 2; ++c)
            {
                const ImpulseChannel& channel = r[engine].channel[c];
                const std::string label = name + channelName(c) + " " + kEngineShort[engine];
                // Two colours a variant, left then right: variant 0 has 0 and 1, variant 1 has 2
                // and 3. The engine is not part of the index, its curves differ by the dashes.
                const int colour = timeColour(static_cast<int>(2 * v) + c);
                writeImpulse(lines[engine], d, kEngineNames[engine], variant.name, c, channel);
                ovxPlotCurve remaining;
                remaining.label = label;
                remaining.colour = colour;
                remaining.dashed = dashed;
                const std::vector<double> db = remainingEnergyDb(channel.response, 1.0);  // the impulse's is 1
                // The energy is known for every sample; taking one point each envelope hop keeps
                // the plot small. The time is computed from the sample index, so thinning does not
                // shift the curve.
                for (std::size_t i = 0; i < db.size(); i += samplesOf(kEnvelopeHopMs))
                {
                    remaining.x.push_back(1000.0 * static_cast<double>(i) / kRate);
                    remaining.y.push_back(db[i]);
                }
                energy.push_back(remaining);
                whole.push_back(envelopeCurve(responseEnvelope(channel.response, d.impulseMs, kWholeWindowMs), label,
                                              colour, dashed));
                close.push_back(envelopeCurve(responseEnvelope(channel.response, kCloseMs, kCloseWindowMs), label,
                                              colour, dashed));
                // A copy for its label, colour and dashes; the points are replaced twice below,
                // once with the third octaves and once with the octaves. push_back copies it, so
                // the second change does not touch the curve already stored.
                ovxPlotCurve bands = remaining;
                bands.x = thirds;
                bands.y = channel.thirdOctaveDb;
                spectrum.push_back(bands);
                bands.x = octaves;
                bands.y = channel.octaveDecay;
                decays.push_back(bands);
            }
            // Left minus right in dB for each third octave, above 0 where the left is louder. It
            // belongs to the pair of channels, so it is built outside the channel loop, once both
            // have been measured, and takes the left channel's colour.
            ovxPlotCurve sides;
            sides.label = name + "L - R " + kEngineShort[engine];
            sides.colour = timeColour(static_cast<int>(2 * v));
            sides.dashed = dashed;
            sides.x = thirds;
            for (std::size_t k = 0; k < thirds.size(); ++k)
                sides.y.push_back(r[engine].channel[0].thirdOctaveDb[k] - r[engine].channel[1].thirdOctaveDb[k]);
            balance.push_back(sides);
            // The same sign as the curve: with tails of -12 dB left and -15 dB right it is +3.00
            // dB.
            const double tailBalance = r[engine].channel[0].tailDb - r[engine].channel[1].tailDb;
            lines[engine] << d.module << ' ' << kEngineNames[engine] << " | " << variant.name
                          << " | impulse L/R | tail L - R " << format("%+.2f dB", tailBalance) << " | correlation "
                          << figureOrNone("%.3f", r[engine].correlation) << '\n';
        }
    }
    // The caller reserves two rows from `top` on; this is the y position of the lower one.
    const double second = top + height;
    ovxPlot::curves(cr, {0, top, width, height},
                    timeAxes("Impulse: energy left (dB of the impulse's)", d.impulseMs, energy, "dB"), energy);
    ovxPlot::curves(cr, {width, top, width, height},
                    timeAxes(format("Impulse: envelope (%g ms windows)", kWholeWindowMs), d.impulseMs, whole), whole);
    ovxPlotAxes axes;
    axes.title = format("Tail from %g ms: power gain per third octave", kDirectMs);
    axes.yStep = 10;
    axes.legendWidth = 225;
    fitRange(axes, spectrum, 40);
    ovxPlot::curves(cr, {2 * width, top, width, height}, axes, spectrum);

    ovxPlot::curves(cr, {0, second, width, height},
                    timeAxes(format("Impulse: the first %g ms (%g ms windows)", kCloseMs, kCloseWindowMs), kCloseMs,
                             close),
                    close);
    ovxPlotAxes decay;
    decay.title = "Tail: time to fall 60 dB per octave";
    decay.xMin = 40;
    decay.xMax = 12000;
    decay.yLabel = "s";
    decay.yMin = 0;
    decay.legendWidth = 225;
    // Keeps the scale usable when no octave has a finite decay time. For a longest time of 2.3 s
    // the step is 1 and the top ceil(2.53) = 3 s.
    double longest = 0.1;
    for (const ovxPlotCurve& c : decays)
        for (double y : c.y)
            if (std::isfinite(y))
                longest = std::max(longest, y);
    decay.yStep = std::pow(10.0, std::floor(std::log10(longest)));
    decay.yMax = std::ceil(longest * 1.1 / decay.yStep) * decay.yStep;
    ovxPlot::curves(cr, {width, second, width, height}, decay, decays);
    ovxPlotAxes sides;
    sides.title = "Tail: left against right per third octave";
    sides.yLabel = "dB L - R";
    sides.legendWidth = 225;
    // At least 3 dB, so that a nearly balanced tail looks nearly balanced. The top is a whole
    // number of dB: 3 gives 4 ruled every 1 dB, 6 gives 7 ruled every 2, and 12 gives 14 ruled
    // every 5.
    double widest = 3;
    for (const ovxPlotCurve& c : balance)
        for (double y : c.y)
            if (std::isfinite(y))
                widest = std::max(widest, std::fabs(y));
    sides.yMax = std::ceil(widest * 1.1);
    sides.yMin = -sides.yMax;
    sides.yStep = sides.yMax > 10 ? 5 : sides.yMax > 4 ? 2 : 1;
    ovxPlot::curves(cr, {2 * width, second, width, height}, sides, balance);
}

// Builds the page from top to bottom: a row of harmonics a variant, the tone controls, the cabinet
// row, the panels in time and the impulse responses. The image size is fixed before anything is
// drawn, so a new kind of panel has to be counted in `rows` as well as drawn, and under the same
// condition.
void sheet(const Description& d, const std::string& path, std::ostream& figures)
{
    constexpr double kPanelWidth = 620, kPanelHeight = 300, kHeader = 64;
    const int columns = 3;
    // Division rounded up: 3 tone controls fill one row, 4 need two, none need none.
    const int toneRows = static_cast<int>((d.tones.size() + columns - 1) / columns);
    const std::size_t harmonicRows = d.harmonicsRows ? d.variants.size() : 0;
    // The panels in time one after another, a sweep's two in one row, then a notches panel a variant.
    std::vector<std::size_t> sweepSlots;
    std::size_t slots = d.probes.size();
    for (std::size_t k = 0; k < d.sweeps.size(); ++k)
    {
        // A sweep needs two neighbouring panels, so one that would start in the last column moves
        // on to the next row and leaves a gap. After two probes, slot 2 is skipped and the sweep
        // takes 3 and 4; a second sweep then skips 5 and takes 6 and 7.
        if (slots % columns == columns - 1)
            ++slots;
        sweepSlots.push_back(slots);
        slots += 2;
    }
    // Remembered before the notch panels are added, since the slots left empty by sweeps make it
    // impossible to derive from the numbers of probes and sweeps alone.
    const std::size_t notchSlot = slots;
    if (d.notches.ms > 0)
        slots += d.variants.size();
    const int probeRows = static_cast<int>((slots + columns - 1) / columns);
    const int impulseRows = d.impulseMs > 0 ? 2 : 0;
    const int rows = static_cast<int>(harmonicRows) + toneRows + (d.cabinet ? 1 : 0) + probeRows + impulseRows;
    ovxPlot::Sheet page(static_cast<int>(kPanelWidth * columns), static_cast<int>(kHeader + kPanelHeight * rows));
    cairo_set_source_rgb(page.cr, 0, 0, 0);
    ovxPlot::text(page.cr, 16, 30, d.title + " (" + d.module + ")", 18, true);
    ovxPlot::text(page.cr, 16, 52,
                  "Both engines on every plot: the real-time engine (RT: single precision at 48 kHz) solid, the "
                  "mix-down engine (MD: double precision at 4 x 48 kHz) pale or dashed, each setting in a colour of its own.",
                  12);

    // Labels for orders 2 to kHarmonics, kHarmonics - 1 in all, the same number and order as the
    // values of harmonicBars().
    std::vector<std::string> orders;
    for (int k = 2; k <= kHarmonics; ++k)
        orders.push_back(std::to_string(k));
    // One stream an engine. The measurements alternate between the engines, but the figures come
    // out as the whole block of one engine followed by the whole block of the other.
    std::ostringstream lines[2];

    // Two columns hold harmonics and the third the waveform, so further levels of the description
    // are not drawn in these rows. There must be at least one level: levelCount - 1 is used as an
    // index below.
    const std::size_t levelCount = std::min<std::size_t>(d.levels.size(), 2);
    for (std::size_t v = 0; v < harmonicRows; ++v)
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
                // The level for this gain, which may differ from the nominal one named in the
                // panel's title. The same value goes into both engines and into the figures.
                const double level = inputLevel(d, d.levels[l], gain);
                const BothEngines<Harmonics> h = harmonicsInBoth(d, withGain(d, variant, gain), level);
                for (int engine = 0; engine < 2; ++engine)
                {
                    groups.push_back(harmonicBars(d, h[engine], gain, static_cast<int>(g), engine));
                    writeHarmonics(lines[engine], d, kEngineNames[engine], variant.name, gain, level, h[engine]);
                    // The waveform panel shows the last of the levels used, the one its title
                    // names. Without this test it would mix the periods of both levels in the same
                    // colours.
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
    // The tone controls are measured on the first variant at its middle gain, so the panels differ
    // by the control alone.
    const float middleGain = middleGainOf(d.variants.front());
    for (std::size_t t = 0; t < d.tones.size(); ++t)
    {
        std::vector<ovxPlotCurve> curves;
        for (std::size_t k = 0; k < d.toneValues.size(); ++k)
        {
            const float value = d.toneValues[k];
            // Built afresh for every value, so that neither the previous value nor the previous
            // control's setting stays in the list.
            std::vector<Setting> settings = withGain(d, d.variants.front(), middleGain);
            settings.push_back({d.tones[t].id, false, value});
            const std::string label = d.tones[t].name + format(" %g", value);
            const BothEngines<std::vector<double>> response =
                toneResponseInBoth(d, settings, inputLevel(d, d.toneLevel, middleGain));
            // The indices count third octaves from 31.5 Hz: 5 is 100 Hz, ten steps on 15 is 1 kHz,
            // and six more, 21, is 4 kHz. They hold as long as toneFrequencies() keeps that start
            // and spacing; the cabinet's figures below use the same three.
            for (int engine = 0; engine < 2; ++engine)
                lines[engine] << d.module << ' ' << kEngineNames[engine] << " | tone " << label
                              << " | dB at 100 Hz, 1 kHz, 4 kHz: "
                              << format("%.1f %.1f %.1f", response[engine][5], response[engine][15], response[engine][21])
                              << format(" | peak %.1f dB at %.0f Hz", peakOf(response[engine]).db, peakOf(response[engine]).hz)
                              << '\n';
            addResponse(curves, response, frequencies, label, static_cast<int>(k));
        }
        ovxPlotAxes axes;
        axes.title = d.tones[t].name + " (" + d.variants.front().name + ", " + gainLabel(d, middleGain)
                     + format(", %g dBFS in)", inputLevel(d, d.toneLevel, middleGain));
        axes.yStep = 10;
        fitRange(axes, curves, 40);
        // Tone panels fill rows of three below the harmonics. With two harmonics rows the fifth
        // control, t = 4, lands in row 2 + 1 = 3 and column 1.
        const std::size_t row = harmonicRows + t / columns;
        ovxPlot::curves(page.cr,
                        {kPanelWidth * static_cast<double>(t % columns), kHeader + kPanelHeight * static_cast<double>(row),
                         kPanelWidth, kPanelHeight},
                        axes, curves);
    }
    if (d.cabinet)
    {
        // The module with its cabinet: the response of each variant at the middle gain, and the
        // harmonics and waveform of the first variant at the louder input level.
        const double top = kHeader + kPanelHeight * static_cast<double>(harmonicRows + static_cast<std::size_t>(toneRows));
        const std::string cabinet = d.cabinetFile.empty() ? std::string("its default cabinet") : d.cabinetFile;
        std::vector<ovxPlotCurve> responses;
        for (std::size_t v = 0; v < d.variants.size(); ++v)
        {
            const Variant& variant = d.variants[v];
            const BothEngines<std::vector<double>> response =
                toneResponseInBoth(d, withGain(d, variant, middleGainOf(variant)), d.toneLevel, true);
            // These lines carry the cabinet's name in front of the variant's, so they cannot be
            // mistaken for figures of the module alone.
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

        // The same level as the waveforms in the harmonics rows, so the plots with and without the
        // cabinet can be compared directly.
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
    // The first row below all fixed ones. The sum must match the leading terms of `rows` above, or
    // panels would overlap or run off the page.
    const std::size_t timeRow = harmonicRows + static_cast<std::size_t>(toneRows) + (d.cabinet ? 1 : 0);
    // Turns a slot number into a place on the page: slot 4 is column 1 of the second row from
    // timeRow. Probes use their own index as slot, the sweeps and notches the numbers handed out
    // before the page was made.
    auto slotFrame = [&](std::size_t k) -> ovxPlotFrame {
        return {kPanelWidth * static_cast<double>(k % columns),
                kHeader + kPanelHeight * static_cast<double>(timeRow + k / columns), kPanelWidth, kPanelHeight};
    };
    for (std::size_t k = 0; k < d.probes.size(); ++k)
        drawProbe(page.cr, slotFrame(k), d, d.probes[k], lines);
    // The slot after the first is in the same row because of the gap left when the slots were
    // counted, so level and pitch stand side by side on matching time axes.
    for (std::size_t k = 0; k < d.sweeps.size(); ++k)
        drawSweep(page.cr, slotFrame(sweepSlots[k]), slotFrame(sweepSlots[k] + 1), d, d.sweeps[k], lines);
    if (d.notches.ms > 0)
        for (std::size_t v = 0; v < d.variants.size(); ++v)
            drawNotches(page.cr, slotFrame(notchSlot + v), d, d.variants[v], lines);
    if (d.impulseMs > 0)
    {
        // Below every slot row, counting the gaps, because probeRows comes from the slot count and
        // not from the number of panels.
        const double top = kHeader + kPanelHeight * static_cast<double>(timeRow + static_cast<std::size_t>(probeRows));
        drawImpulses(page.cr, top, kPanelWidth, kPanelHeight, d, lines);
    }
    // Real-time figures first, then the mix-down ones. They are handed over before the image is
    // written, but if that fails the exception leaves main() before it has written or printed
    // them.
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
        // An option counts as one when a value follows it. A trailing "--out" is taken for a
        // description instead, which leaves the folder empty and ends in the usage message unless
        // it was given earlier.
        if (arg == "--data" && i + 1 < argc)
            data = argv[++i];
        else if (arg == "--out" && i + 1 < argc)
            out = argv[++i];
        else
            descriptions.push_back(arg);
    }
    // Exit code 2 means the command line was incomplete and nothing was measured; 1 below means
    // that a description or its sheet failed.
    if (data.empty() || out.empty() || descriptions.empty())
    {
        std::fprintf(stderr, "usage: ovxModuleReview --data <data folder> --out <folder> <description>...\n");
        return 2;
    }
    // Set up once, before the first description is read, and shared by all the sheets of this run.
    ovxBenchInstallation& installation = ovxBenchInstallation::get();
    // The factory content is linked from another folder: a relative path would lead nowhere there.
    installation.linkFactoryContent(std::filesystem::absolute(data).string());
    // The try block encloses the whole loop, so the first failure ends the run: later descriptions
    // are not processed, while the sheets and figures already written stay in place.
    try
    {
        for (const std::string& path : descriptions)
        {
            const Description d = parse(path);
            std::ostringstream figures;
            sheet(d, out + "/" + d.module + ".png", figures);
            // The text file is written after the sheet has succeeded, and the temporary stream
            // closes it at the end of the statement. The same text then goes to standard output,
            // so a run can be read or compared without opening the files.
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
