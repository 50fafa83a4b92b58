/*
 * Measures a module's frequency response and plots level and phase on one graph with two y axes.
 * set() runs the measurement, then sets up the axes and hands over the curves; Refresh repeats it
 * on the remembered module. The stretch of the frequency axis lives in one global, which the free
 * functions at the end read and write, so a plot opened later starts with the last stretch chosen.
 */
#include "TweakModuleFrequencyResponse.h"

#include "ovxGraph.h"
#include "ovxModulePanel.h"
#include "ovxModuleMeasurement.h"
#include "ovxSlider.h"

#include <wx/button.h>
#include <wx/sizer.h>

float frequencyAxisWarp = 4.5f;

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleFrequencyResponse, ovxTweakEditorDialog);

wxBEGIN_EVENT_TABLE(TweakModuleFrequencyResponse, ovxTweakEditorDialog)
    EVT_BUTTON(TweakModuleFrequencyResponse::kRefreshId, TweakModuleFrequencyResponse::OnRefreshClick)
    EVT_COMMAND_SCROLL(TweakModuleFrequencyResponse::kWarpSliderId, TweakModuleFrequencyResponse::OnWarpScroll)
wxEND_EVENT_TABLE()

TweakModuleFrequencyResponse::TweakModuleFrequencyResponse() = default;

TweakModuleFrequencyResponse::TweakModuleFrequencyResponse(wxWindow* parent, wxWindowID id, const wxString& caption,
                                                           const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

bool TweakModuleFrequencyResponse::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                                          const wxPoint& position, const wxSize& size, long style)
{
    // These are cleared before the base call, because clearing them afterwards would lose any
    // controls made during it.
    moduleCore = nullptr;
    graph = nullptr;
    warpSlider = nullptr;
    return ovxTweakEditorDialog::Create(parent, id, caption, position, size, style);
}

void TweakModuleFrequencyResponse::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    top->Add(ovxMakeMeasureButtons(this, kRefreshId), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    graph = ovxMakeMeasureGraph(this, kGraphId, wxSize(500, 400));
    top->Add(graph, 0, wxEXPAND | wxALL, 5);
    warpSlider = ovxMakeTweakSlider(this, wxSize(500, 16), {kWarpSliderId, "", 1.0f, 12.0f, "%.02f"});
    top->Add(warpSlider, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
}

int TweakModuleFrequencyResponse::set(Sn_miscCoreAccess* module)
{
    // Remembered before measuring, so that Refresh has a module to pass back in.
    moduleCore = module;
    ovxMeasurementSession session(module, measuredPlace(module));
    // The engine lock is left before the curves are drawn; the module stays silent until the
    // session ends with this function.
    const ovxFrequencyResponse response = ovxMeasureFrequencyResponse(session);
    // Checked before the response is used: when the module has gone, the graph and slider are left
    // untouched. The result is 0 here too, so a caller cannot tell the two outcomes apart.
    if (session.moduleLeft())
    {
        measuredModuleLeft({kRefreshId});
        return 0;
    }
    ovxShowFrequencyAxis(graph, warpSlider, response.sampleRate);
    // The level axis spans 65 dB and follows the peak: a highest level of -6 dB gives -70 to -5
    // dB, and anything lower falls outside the range.
    graph->setRangeY(response.highestLevel - 64.0f, response.highestLevel + 1.0f, 0);
    ovxPlotResponseCurves(graph, response);
    return 0;
}

void TweakModuleFrequencyResponse::OnRefreshClick(wxCommandEvent&)
{
    set(moduleCore);
}

void TweakModuleFrequencyResponse::OnWarpScroll(wxScrollEvent&)
{
    ovxWarpFrequencyAxis(graph, warpSlider);
}

void ovxShowFrequencyAxis(ovxGraph* graph, ovxSlider* warpSlider, float sampleRate)
{
    graph->setUnitX("Hz", 0);
    graph->setUnitY("dB", 0);
    graph->setUnitY("Phase", 1);
    // The upper end is half the sample rate, so 48000 Hz gives an axis of 0 to 24000 Hz.
    graph->setRangeX(0.0f, sampleRate * 0.5f, 0);
    graph->setAlinearityX(frequencyAxisWarp, 0);
    // Both sides take the same stretch; otherwise the phase curve would not line up with the level
    // curve in frequency.
    graph->setAlinearityX(frequencyAxisWarp, 1);
    warpSlider->setValue(frequencyAxisWarp);
}

void ovxPlotResponseCurves(ovxGraph* graph, const ovxFrequencyResponse& response)
{
    // The margin of 1 on each side keeps the range from collapsing when the phase is flat: a
    // constant 0 gives -1 to 1.
    graph->setRangeY(response.lowestPhase - 1.0f, response.highestPhase + 1.0f, 1);
    graph->setCurve(response.level.data(), kMeasureBins, 1, 0, wxColour(0, 0, 0), 0);
    graph->setCurve(response.phase.data(), kMeasureBins, 1, 1, wxColour(170, 50, 50), 1);
    graph->setAxisColour(wxColour(160, 80, 80), 1);
}

void ovxWarpFrequencyAxis(ovxGraph* graph, ovxSlider* warpSlider)
{
    // The reading a control gives: whole numbers while Ctrl is held.
    frequencyAxisWarp = ovxModulePanel::controlValue(warpSlider);
    // Only the graph passed in changes now; another plot takes the new stretch when its own axis
    // is next set up.
    graph->setAlinearityX(frequencyAxisWarp, 0);
    graph->setAlinearityX(frequencyAxisWarp, 1);
    graph->refreshAfterChange(2);
}
