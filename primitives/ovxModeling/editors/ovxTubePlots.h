#pragma once
// What the tube editor's plots measure, apart from their windows: the Bode sweep of a record
// through a stage of its own, and the content of the transfer-function plot. Each builds a private
// stage from a copy of the record, so neither the record nor any stage the audio thread plays is
// touched, and no engine lock is taken.
//
// GUI thread (or any thread that owns the logger): nothing here is shared.

#include "ovxBodeFlogger.h"
#include "ovxcTubeRecord.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <vector>

// The stage the Bode sweep of a record runs through: an ovxcTube35 for a plate follower of the
// second generation, an ovxcTube3 for everything else; its output's probe line and the title.
struct ovxTubeBodeSetup
{
    bool tube35 = false;
    std::int32_t line = 926;
    const char* title = "Bode (frequency response)";
};
ovxTubeBodeSetup ovxTubeBodeSetupFor(const ovxcTubeRecord& record);

// The title of a plot of record's stage, translated: title as it stands where the stage is of the
// record's own generation; for a second-generation push-pull or single-ended record, which has no
// step of its own and is plotted on the first-generation stage, the title says so.
wxString ovxTubePlotTitle(const ovxcTubeRecord& record, const char* title);

constexpr float kTubeBodeRate = 44100.0f;
// Steps of one sweep: 20 captures' worth, 16 full settle-and-capture cycles of the logger.
constexpr int kTubeBodeSteps = 20 * ovxBodeFlogger<double, 1>::kLength;
// Steps between two progress reports.
constexpr int kTubeBodeProgressStep = 8192;

// Runs the sweep: the logger's reference through a fresh stage in double precision, configured at
// 44.1 kHz from a copy of record, its output logged under the setup's line. baseRate runs the
// ovxcTube3 plate follower at the base rate instead of oversampled. progress(done, total) is asked
// every kTubeBodeProgressStep steps and after the last; false stops the sweep, and the result is
// then false (the logger holds an incomplete measurement).
bool ovxRunTubeBode(const ovxcTubeRecord& record, bool baseRate, ovxBodeFlogger<double, 1>& logger,
                    const std::function<bool(int done, int total)>& progress);

// A labelled point (kind 0, on the left scale) or a legend line alone (kind -1) of a plot.
struct ovxPlotMarker
{
    float x = 0.0f;
    float y = 0.0f;
    wxString text;
    int kind = -1;
};

// The transfer-function plot of a record: the stage's transfer table over its input range in volts,
// the y unit, and the figures listed beside it.
struct ovxTubeTransferPlot
{
    bool tube35 = false;
    std::vector<float> table;  // empty when the stage built none
    float xLow = 0.0f;
    float xHigh = 0.0f;
    wxString unitY;
    std::vector<ovxPlotMarker> markers;
};
// Configures a private stage (ovxcTube35 for a record of the second generation, else ovxcTube3) at
// sampleRate from a copy of record and reads its curve and operating point.
ovxTubeTransferPlot ovxTubeTransferPlotFor(const ovxcTubeRecord& record, float sampleRate);
// The y unit and the listed figures of a transfer plot of a stage configured from record: its
// voltage gain, idle current (A), the bias its label names and its operating point on the curve.
// A plate follower lists the point and four lines; any other circuit the point and its mu. A
// pentode's curve is a current, in A; a triode's a relative voltage.
void ovxDescribeTubeTransfer(ovxTubeTransferPlot& plot, const ovxcTubeRecord& record, float gain, float idleCurrent,
                             float bias, ovxPlotMarker point);
