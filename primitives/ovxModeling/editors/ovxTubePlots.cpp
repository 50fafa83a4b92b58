/*
 * Turns a tube record into the numbers behind the editor's two plots, a Bode sweep and a transfer
 * curve with its legend. Each run copies the record, configures a fresh stage from that copy and
 * reads or steps that stage alone. ovxTubeBodeSetupFor decides the stage family for the sweep, and
 * the title asks it too, so both agree. The transfer curve goes by the generation alone: a
 * second-generation push-pull record is swept on an ovxcTube3, yet its curve is read from an
 * ovxcTube35.
 */
#include "ovxTubePlots.h"

#include "ovxTweakEditorSupport.h"
#include "ovxcTube3.h"
#include "ovxcTube35.h"

#include <wx/translation.h>

#include <bit>
#include <memory>

namespace
{
bool isVersion35(const ovxcTubeRecord& record)
{
    // At or above, so a record with a later model version counts as second generation too.
    return record.modelVersion >= ovxcTubeRecord::kModelVersion35;
}

// The sweep through any stage: step(x) is one sample of the stage.
template <typename tSTEP>
bool sweep(ovxBodeFlogger<double, 1>& logger, std::int32_t line, tSTEP step,
           const std::function<bool(int, int)>& progress)
{
    for (int done = 0; done < kTubeBodeSteps; ++done)
    {
        // Asked at step 0 as well, before anything is logged, then at 8192, 16384 and so on. An
        // empty function counts as consent.
        if (done % kTubeBodeProgressStep == 0 && progress && !progress(done, kTubeBodeSteps))
            return false;
        double x = 0.0;
        // The reference goes first: it puts the sample into x that the stage is then fed, and the
        // second call logs the answer to that same sample. Swapping or skipping one would pair the
        // two lines wrongly.
        logger.log(&x, true, ovxBodeFlogger<double, 1>::kReferenceLine, nullptr);
        x = step(x);
        logger.log(&x, true, line, nullptr);
    }
    // The last report's answer counts as well: false here makes a completed sweep return false.
    return !progress || progress(kTubeBodeSteps, kTubeBodeSteps);
}

// The operating point's texts, shared by both stage kinds.
wxString biasText(float bias, float idleCurrent)
{
    // The current comes in ampere and is shown in milliampere: 0.0012 prints as 1.200 mA.
    return wxString::Format("Bias: %.2f Volt, Idle current: %.3f mA", static_cast<double>(bias),
                            static_cast<double>(1000.0f * idleCurrent));
}

// The curve and range of a stage's first table.
template <typename tTABLE>
void readCurve(ovxTubeTransferPlot& plot, const tTABLE& tables)
{
    // Without a table the vector stays empty, but the range below is still filled in.
    if (const float* table = tables.table(0))
        plot.table.assign(table, table + tTABLE::kSize);
    plot.xLow = tables.m_low;
    plot.xHigh = tables.m_high;
}
}  // namespace

ovxTubeBodeSetup ovxTubeBodeSetupFor(const ovxcTubeRecord& record)
{
    ovxTubeBodeSetup setup;
    if (isVersion35(record) && record.circuit == OVX_TUBE_PLATE_FOLLOWER)
    {
        setup.tube35 = true;
        setup.line = 895;
        setup.title = "Bode diagram";
    }
    return setup;
}

wxString ovxTubePlotTitle(const ovxcTubeRecord& record, const char* title)
{
    wxString text = wxGetTranslation(title);
    if (isVersion35(record) && !ovxTubeBodeSetupFor(record).tube35)
        text += wxGetTranslation(" (first-generation tube model)");
    return text;
}

bool ovxRunTubeBode(const ovxcTubeRecord& record, bool baseRate, ovxBodeFlogger<double, 1>& logger,
                    const std::function<bool(int done, int total)>& progress)
{
    const ovxTubeBodeSetup setup = ovxTubeBodeSetupFor(record);
    // configure takes a pointer to a record it may change, so it gets a copy and the caller's
    // const record stays as it was.
    ovxcTubeRecord copy = record;
    if (setup.tube35)
    {
        auto stage = std::make_unique<ovxcTube35<double, 1>>();
        stage->configure(kTubeBodeRate, &copy);
        return sweep(logger, setup.line, [&](double x) { return stage->process(x, 1.0, 0); }, progress);
    }
    auto stage = std::make_unique<ovxcTube3<double, 1>>();
    stage->configure(kTubeBodeRate, &copy);
    // Every circuit but the plate follower, single-ended included, is driven as a pair on x and
    // -x; baseRate has no effect on it.
    if (copy.circuit != OVX_TUBE_PLATE_FOLLOWER)
        return sweep(logger, setup.line, [&](double x) { return stage->processPushPull(x, -x, 1.0, 0); }, progress);
    if (baseRate)
        return sweep(logger, setup.line, [&](double x) { return stage->process(x, 1.0, 0); }, progress);
    return sweep(logger, setup.line, [&](double x) { return stage->processOversampledFlushed(x, 1.0, 0); },
                 progress);
}

void ovxDescribeTubeTransfer(ovxTubeTransferPlot& plot, const ovxcTubeRecord& record, float gain, float idleCurrent,
                             float bias, ovxPlotMarker point)
{
    const bool triode = ovxcTubeRecord::isTriode(record.tubeType);
    plot.unitY = triode ? "V (rel)" : "A";
    // Cleared first, so describing the same plot again does not pile up its legend.
    plot.markers.clear();
    // The callers hand the point over with kind -1, a legend line alone; kind 0 makes it a point
    // drawn on the curve.
    point.kind = 0;
    point.text = biasText(bias, idleCurrent);
    const float mu = ovxCheckedRecordFloat(record.mu);
    const wxString muText = wxString::Format("Tube has MU: %.2f", static_cast<double>(mu));
    auto text = [&](const wxString& line) { plot.markers.push_back({0.0f, 0.0f, line, -1}); };
    if (record.circuit == OVX_TUBE_PLATE_FOLLOWER)
    {
        plot.markers.push_back(point);
        text(wxString::Format("Voltage gain: %.2f (%.2f dB)", static_cast<double>(gain),
                              static_cast<double>(ovxLinearToDb(gain))));
        text(muText);
        const float vpp = ovxCheckedRecordFloat(record.supplyVoltage);
        const float plateLoad = ovxCheckedRecordFloat(record.plateLoad);
        // The load is in kilohm, hence the 1000: 250 V supply, 100 kilohm and 0.001 A drop 100 V
        // and leave 150 V at the plate.
        text(wxString::Format("VPP: %.2f Volt, Plate voltage: %.2f Volt", static_cast<double>(vpp),
                              static_cast<double>(vpp - plateLoad * 1000.0f * idleCurrent)));
    }
    else
    {
        plot.markers.push_back(point);
        text(muText);
    }
}

ovxTubeTransferPlot ovxTubeTransferPlotFor(const ovxcTubeRecord& record, float sampleRate)
{
    ovxcTubeRecord copy = record;
    ovxTubeTransferPlot plot;
    if (isVersion35(record))
    {
        auto stage = std::make_unique<ovxcTube35<float, 0>>();
        stage->configure(sampleRate, &copy);
        plot.tube35 = true;
        readCurve(plot, stage->m_table);
        // Where the stage rests: its table input at full supply, on the curve.
        const ovxPlotMarker point{stage->biasPoint(), stage->transferAt(0.0f), {}, -1};
        // The label names the voltage the point is drawn at.
        ovxDescribeTubeTransfer(plot, record, stage->getGain(), stage->m_idleCurrent, point.x, point);
        return plot;
    }
    auto stage = std::make_unique<ovxcTube3<float, 0>>();
    stage->configure(sampleRate, &copy);
    readCurve(plot, stage->m_tables);
    const float bias = stage->getBias();
    const ovxPlotMarker point{bias, stage->transferAt(bias), {}, -1};
    ovxDescribeTubeTransfer(plot, record, stage->getGain(), stage->m_idleCurrent, bias, point);
    return plot;
}
