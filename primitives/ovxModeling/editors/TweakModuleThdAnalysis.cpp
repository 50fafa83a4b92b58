/*
 * Plots the harmonic distortion of a module and lets the user change the test tone and measure
 * again. The choice handlers write file-wide settings; set reads them, measures through a session
 * and hands the resulting bins and markers to the graph. It also keeps the module pointer, which
 * OnRefreshClick passes back to it, so set has to run once before a refresh has a module to
 * measure.
 */
#include "TweakModuleThdAnalysis.h"

#include "ovxGraph.h"
#include "ovxModuleMeasurement.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cmath>

// Kept outside the dialog, so a newly opened one starts from the last choices. The float values
// pass through int when a choice is preselected or made: whole numbers survive, a fraction would
// be cut.
float thdFrequencyHz = 150.0f;
float thdLevelDb = 0.0f;
int thdHarmonicCount = 6;

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleThdAnalysis, ovxTweakEditorDialog);

wxBEGIN_EVENT_TABLE(TweakModuleThdAnalysis, ovxTweakEditorDialog)
    EVT_CHOICE(TweakModuleThdAnalysis::kFrequencyId, TweakModuleThdAnalysis::OnFrequencySelected)
    EVT_CHOICE(TweakModuleThdAnalysis::kLevelId, TweakModuleThdAnalysis::OnLevelSelected)
    EVT_CHOICE(TweakModuleThdAnalysis::kHarmonicsId, TweakModuleThdAnalysis::OnHarmonicsSelected)
    EVT_BUTTON(TweakModuleThdAnalysis::kRefreshId, TweakModuleThdAnalysis::OnRefreshClick)
wxEND_EVENT_TABLE()

TweakModuleThdAnalysis::TweakModuleThdAnalysis() = default;

TweakModuleThdAnalysis::TweakModuleThdAnalysis(wxWindow* parent, wxWindowID id, const wxString& caption,
                                               const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

bool TweakModuleThdAnalysis::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                                    const wxPoint& position, const wxSize& size, long style)
{
    // Cleared before the base Create, so that controls built in its course are not wiped
    // afterwards.
    moduleCore = nullptr;
    frequencyChoice = nullptr;
    levelChoice = nullptr;
    harmonicsChoice = nullptr;
    graph = nullptr;
    return ovxTweakEditorDialog::Create(parent, id, caption, position, size, style);
}

void TweakModuleThdAnalysis::CreateControls()
{
    static const ovxMeasureChoiceItem levels[] = {
        {"-64 dB", -64}, {"-48 dB", -48}, {"-16 dB", -16}, {"-8 dB", -8}, {"-3 dB", -3}, {"0 dB", 0},
        {"3 dB", 3},     {"8 dB", 8},     {"16 dB", 16},   {"48 dB", 48}, {"64 dB", 64},
    };
    static const ovxMeasureChoiceItem harmonics[] = {
        {"1 harmonic", 1},   {"2 harmonics", 2},   {"3 harmonics", 3},   {"4 harmonics", 4},
        {"5 harmonics", 5},  {"6 harmonics", 6},   {"7 harmonics", 7},   {"8 harmonics", 8},
        {"9 harmonics", 9},  {"10 harmonics", 10}, {"11 harmonics", 11}, {"12 harmonics", 12},
    };
    frequencyChoice = ovxMakeMeasureChoice(this, kFrequencyId, kMeasureFrequencies, static_cast<int>(thdFrequencyHz));
    levelChoice = ovxMakeMeasureChoice(this, kLevelId, levels, static_cast<int>(thdLevelDb));
    harmonicsChoice = ovxMakeMeasureChoice(this, kHarmonicsId, harmonics, thdHarmonicCount);
    ovxLayOutMeasureChoiceRow(this, {frequencyChoice, levelChoice, harmonicsChoice}, kRefreshId);
    graph = ovxMakeMeasureGraph(this, kGraphId, wxSize(-1, 400));
    GetSizer()->Add(graph, 0, wxEXPAND | wxALL, 5);
}

int TweakModuleThdAnalysis::set(Sn_miscCoreAccess* module)
{
    moduleCore = module;
    ovxMeasurementSession session(module, measuredPlace(module));
    const ovxHarmonicSpectrum spectrum = ovxMeasureHarmonics(session, thdFrequencyHz, thdLevelDb, thdHarmonicCount);
    // Asked after the measurement, since the module can go away while it runs. The return comes
    // before the graph is touched, so an incomplete spectrum is not drawn.
    if (session.moduleLeft())
    {
        measuredModuleLeft({kRefreshId});
        return 0;
    }
    const float sampleRate = spectrum.sampleRate;
    graph->setUnitX("Hz", 0);
    graph->setUnitY("dB", 0);
    // The axis ends at half the sample rate, the highest frequency the samples can represent:
    // 24000 Hz at 48000.
    graph->setRangeX(0.0f, sampleRate * 0.5f, 0);
    graph->setRangeY(-124.0f, 0.0f, 0);
    // The bend grows with the distance between the tone and the end of the axis. At 48000 and 150
    // Hz it is ln(24000 / 150), about 5.08; at 8000 Hz ln 3, about 1.10, is raised to the floor of
    // 2.
    graph->setAlinearityX(std::max(2.0f, std::log(sampleRate * 0.5f) - std::log(thdFrequencyHz)), 0);
    // Without this a refresh would add its markers to those of the measurement before.
    graph->clearMarkers();
    for (const ovxHarmonicMarker& marker : spectrum.markers)
        graph->addMarker(marker.frequency, marker.level, marker.label, false, 0);
    // Reads kMeasureBins values from the start of the vector, so the spectrum must hold at least
    // that many.
    graph->setCurve(spectrum.level.data(), kMeasureBins, 1, 0, wxColour(0, 0, 0), 0);
    return 0;
}

void TweakModuleThdAnalysis::OnFrequencySelected(wxCommandEvent&)
{
    thdFrequencyHz = static_cast<float>(ovxMeasureChoiceValue(frequencyChoice, static_cast<int>(thdFrequencyHz)));
}

void TweakModuleThdAnalysis::OnLevelSelected(wxCommandEvent&)
{
    thdLevelDb = static_cast<float>(ovxMeasureChoiceValue(levelChoice, static_cast<int>(thdLevelDb)));
}

void TweakModuleThdAnalysis::OnHarmonicsSelected(wxCommandEvent&)
{
    thdHarmonicCount = ovxMeasureChoiceValue(harmonicsChoice, thdHarmonicCount);
}

void TweakModuleThdAnalysis::OnRefreshClick(wxCommandEvent&)
{
    set(moduleCore);
}
