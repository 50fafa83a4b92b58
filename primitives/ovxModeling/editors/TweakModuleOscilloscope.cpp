/*
 * Sends a sine through a module or a private tube stage and plots the output with the input.
 * Frequency, level and number of periods are globals shared by all these dialogs, and the choice
 * handlers change only those, so the plot stays as it is until set runs again. Each set overload
 * records what it measured, and after it returns at most one of stageRunner and tubeStage is
 * non-null. Refresh uses that record to repeat the same kind of measurement.
 */
#include "TweakModuleOscilloscope.h"

#include "ovxGraph.h"
#include "ovxModuleMeasurement.h"
#include "ovxTubeStageRun.h"

#include <wx/choice.h>
#include <wx/sizer.h>

// Kept as floats for the signal's arithmetic and cast to int for the choice lists, whose items
// carry whole numbers; a fraction put in here would be lost in that cast.
float oscFrequencyHz = 300.0f;
float oscLevelDb = 0.0f;
float oscPeriodCount = 4.0f;

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleOscilloscope, ovxTweakEditorDialog);

wxBEGIN_EVENT_TABLE(TweakModuleOscilloscope, ovxTweakEditorDialog)
    EVT_CHOICE(TweakModuleOscilloscope::kFrequencyId, TweakModuleOscilloscope::OnFrequencySelected)
    EVT_CHOICE(TweakModuleOscilloscope::kLevelId, TweakModuleOscilloscope::OnLevelSelected)
    EVT_CHOICE(TweakModuleOscilloscope::kPeriodsId, TweakModuleOscilloscope::OnPeriodsSelected)
    EVT_BUTTON(TweakModuleOscilloscope::kRefreshId, TweakModuleOscilloscope::OnRefreshClick)
wxEND_EVENT_TABLE()

TweakModuleOscilloscope::TweakModuleOscilloscope() = default;

TweakModuleOscilloscope::TweakModuleOscilloscope(wxWindow* parent, wxWindowID id, const wxString& caption,
                                                 const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

bool TweakModuleOscilloscope::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                                     const wxPoint& position, const wxSize& size, long style)
{
    // Cleared before the base call, so that pointers set during it survive.
    frequencyChoice = nullptr;
    levelChoice = nullptr;
    periodsChoice = nullptr;
    graph = nullptr;
    return ovxTweakEditorDialog::Create(parent, id, caption, position, size, style);
}

void TweakModuleOscilloscope::CreateControls()
{
    static const ovxMeasureChoiceItem periods[] = {
        {"1 period", 1},  {"2 periods", 2}, {"3 periods", 3}, {"4 periods", 4}, {"5 periods", 5},
        {"6 periods", 6}, {"7 periods", 7}, {"8 periods", 8}, {"9 periods", 9}, {"10 periods", 10},
    };
    frequencyChoice = ovxMakeMeasureChoice(this, kFrequencyId, kMeasureFrequencies, static_cast<int>(oscFrequencyHz));
    levelChoice = ovxMakeMeasureChoice(this, kLevelId, kMeasureTimeLevels, static_cast<int>(oscLevelDb));
    periodsChoice = ovxMakeMeasureChoice(this, kPeriodsId, periods, static_cast<int>(oscPeriodCount));
    ovxLayOutMeasureChoiceRow(this, {frequencyChoice, levelChoice, periodsChoice}, kRefreshId);
    graph = ovxMakeMeasureGraph(this, kGraphId, wxSize(-1, 400));
    graph->setAlinearityX(-1.0f, 0);
    GetSizer()->Add(graph, 0, wxEXPAND | wxALL, 5);
}

int TweakModuleOscilloscope::sampleCount(float sampleRate)
{
    // 4 periods of 300 Hz at 44100 Hz take 4 * 44100 / 300 = 588 samples. A fraction is cut off,
    // and a frequency of zero or less gives 0 samples instead of a division by zero.
    return oscFrequencyHz > 0.0f ? static_cast<int>(oscPeriodCount * sampleRate / oscFrequencyHz) : 0;
}

int TweakModuleOscilloscope::set(Sn_miscCoreAccess* module, ovxcTube3<float, 0>* stage)
{
    // The cast picks the runner overload, which measures the module itself when its stage is null;
    // passing stage on unchanged would call this overload again without end.
    if (!stage)
        return set(module, static_cast<ovxTubeStageRunner*>(nullptr));
    // The temporary runner lives until the end of this statement: long enough to measure, but the
    // pointer the other overload stored is dangling afterwards. It is therefore cleared, and the
    // stage is kept so that a refresh can build a new runner.
    const int result = set(module, ovxTube3StageRunner(*stage, module).get());
    stageRunner = nullptr;
    tubeStage = stage;
    return result;
}

int TweakModuleOscilloscope::set(Sn_miscCoreAccess* module, ovxTubeStageRunner* stage)
{
    // The source is recorded before measuring, so Refresh can repeat it whatever the outcome.
    moduleCore = module;
    tubeStage = nullptr;
    stageRunner = stage;
    // The sine is built in a callback because its length depends on the sample rate, which the
    // measurement supplies.
    const ovxMeasuredSignal m = ovxMeasureSignal(module, stage, [](float sampleRate) {
        return ovxSineSignal(sampleCount(sampleRate), oscFrequencyHz, sampleRate, ovxMeasureAmplitude(oscLevelDb));
    }, measuredPlace(module));
    // The curves of the previous measurement stay on the graph, and the result is 0 here as well.
    if (m.moduleLeft)
    {
        measuredModuleLeft({kRefreshId});
        return 0;
    }
    // The input's size is the point count for both curves, so the output must hold at least as
    // many samples.
    ovxPlotTimeCurves(graph, m.output.data(), m.input.data(), static_cast<int>(m.input.size()), m.sampleRate,
                      wxColour(128, 66, 66), wxColour(92, 92, 192));
    return 0;
}

void TweakModuleOscilloscope::OnFrequencySelected(wxCommandEvent&)
{
    oscFrequencyHz = static_cast<float>(ovxMeasureChoiceValue(frequencyChoice, static_cast<int>(oscFrequencyHz)));
}

void TweakModuleOscilloscope::OnLevelSelected(wxCommandEvent&)
{
    oscLevelDb = static_cast<float>(ovxMeasureChoiceValue(levelChoice, static_cast<int>(oscLevelDb)));
}

void TweakModuleOscilloscope::OnPeriodsSelected(wxCommandEvent&)
{
    oscPeriodCount = static_cast<float>(ovxMeasureChoiceValue(periodsChoice, static_cast<int>(oscPeriodCount)));
}

void TweakModuleOscilloscope::OnRefreshClick(wxCommandEvent&)
{
    // The runner is tried first. When both pointers are null the second call passes a null stage,
    // which leads to measuring the module.
    if (stageRunner)
        set(moduleCore, stageRunner);
    else
        set(moduleCore, tubeStage);
}
