/*
 * Sends a tone burst through a module or a private tube stage and plots what comes out against
 * what went in. Both set overloads end in the runner one, which measures, draws and remembers its
 * target; burst builds the test signal from the file-wide choices once the rate is known.
 * OnRefreshClick repeats the measurement on the remembered target. The stages are kept as bare
 * pointers, so their owner must keep them alive for as long as a refresh is possible.
 */
#include "TweakModuleTransient.h"

#include "ovxGraph.h"
#include "ovxModuleMeasurement.h"
#include "ovxTubeStageRun.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

// Shared by all dialogs of this kind, so a new one opens with the last choices. The times are in
// milliseconds and become sample counts in burst.
float transientFrequencyHz = 300.0f;
float transientVolumeDb = 0.0f;
float transientLengthMs = 100.0f;
float transientAnalysisMs = 1000.0f;

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleTransient, ovxTweakEditorDialog);

wxBEGIN_EVENT_TABLE(TweakModuleTransient, ovxTweakEditorDialog)
    EVT_CHOICE(TweakModuleTransient::kFrequencyId, TweakModuleTransient::OnFrequencySelected)
    EVT_CHOICE(TweakModuleTransient::kVolumeId, TweakModuleTransient::OnVolumeSelected)
    EVT_CHOICE(TweakModuleTransient::kTransientLengthId, TweakModuleTransient::OnTransientLengthSelected)
    EVT_CHOICE(TweakModuleTransient::kAnalysisLengthId, TweakModuleTransient::OnAnalysisLengthSelected)
    EVT_BUTTON(TweakModuleTransient::kRefreshId, TweakModuleTransient::OnRefreshClick)
wxEND_EVENT_TABLE()

TweakModuleTransient::TweakModuleTransient() = default;

TweakModuleTransient::TweakModuleTransient(wxWindow* parent, wxWindowID id, const wxString& caption,
                                           const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

bool TweakModuleTransient::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                                  const wxSize& size, long style)
{
    // Cleared before the base Create, so that controls built in its course are not lost. The
    // measured module and stage are left alone; set assigns those.
    frequencyChoice = nullptr;
    volumeChoice = nullptr;
    transientChoice = nullptr;
    analysisChoice = nullptr;
    graph = nullptr;
    return ovxTweakEditorDialog::Create(parent, id, caption, position, size, style);
}

void TweakModuleTransient::CreateControls()
{
    static const ovxMeasureChoiceItem lengths[] = {
        {"1 ms", 1},   {"2 ms", 2},   {"5 ms", 5},   {"10 ms", 10},     {"25 ms", 25},
        {"50 ms", 50}, {"100 ms", 100}, {"500 ms", 500}, {"1000 ms", 1000},
    };
    static const ovxMeasureChoiceItem analyses[] = {{"10 ms", 10}, {"100 ms", 100}, {"1 sec", 1000}, {"5 sec", 5000}};
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    top->Add(row, 0, 0, 5);
    // Two rows of five, filled from left to right: the four captions and Done make the first row,
    // the four choices and Refresh the second. Adding a setting needs a cell in both rows, in the
    // same position.
    auto* grid = new wxFlexGridSizer(2, 5, 0, 0);
    row->Add(grid, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    constexpr int kCentred = wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;
    for (const char* label : {"Burst frequency", "Peak volume", "Transient length", "Analysis length"})
        grid->Add(new wxStaticText(this, wxID_STATIC, wxGetTranslation(label), wxDefaultPosition, wxDefaultSize, 0,
                                   "staticText"),
                  0, kCentred, 5);
    // wxDialog closes itself on a button with this id, which is why the event table has no entry
    // for it.
    grid->Add(ovxMakeTweakDoneButton(this, wxID_CANCEL), 0, kCentred | wxLEFT, 5);
    auto choice = [&](int id, const ovxMeasureChoiceItem* items, int count, float selected) {
        wxChoice* c = ovxMakeMeasureChoice(this, id, items, count, static_cast<int>(selected));
        c->SetMinSize(wxSize(128, -1));
        grid->Add(c, 0, kCentred | wxALL, 5);
        return c;
    };
    // The helper receives bare arrays, so the counts are given by hand. The 9 and the 4 for the
    // two length lists must follow a change to those tables.
    frequencyChoice = choice(kFrequencyId, kMeasureFrequencies, 9, transientFrequencyHz);
    volumeChoice = choice(kVolumeId, kMeasureTimeLevels, 19, transientVolumeDb);
    transientChoice = choice(kTransientLengthId, lengths, 9, transientLengthMs);
    analysisChoice = choice(kAnalysisLengthId, analyses, 4, transientAnalysisMs);
    grid->Add(new wxButton(this, kRefreshId, wxGetTranslation("Refresh")), 0, kCentred | wxLEFT, 5);
    graph = ovxMakeMeasureGraph(this, kGraphId, wxSize(-1, 400));
    graph->setAlinearityX(-1.0f, 0);
    top->Add(graph, 0, wxEXPAND | wxALL, 5);
}

std::vector<float> TweakModuleTransient::burst(float sampleRate)
{
    // Milliseconds to samples, with a fraction of a sample cut off: 1000 ms at 48000 are 48000
    // samples, 10 ms at 44100 are 441. The transient length below is converted the same way but
    // stays a float.
    const int count = static_cast<int>(transientAnalysisMs * sampleRate / 1000.0f);
    return ovxBurstSignal(count, transientFrequencyHz, sampleRate, ovxMeasureAmplitude(transientVolumeDb),
                          transientLengthMs * sampleRate / 1000.0f);
}

int TweakModuleTransient::set(Sn_miscCoreAccess* module, ovxcTube3<float, 0>* stage)
{
    // The cast selects the runner overload. A call with the module alone would come back to this
    // one through its default argument, without end.
    if (!stage)
        return set(module, static_cast<ovxTubeStageRunner*>(nullptr));
    // The runner made here is a temporary that dies at the end of this statement, while the other
    // overload has just stored its address and cleared tubeStage. Both members are therefore set
    // again afterwards: the runner to null, the stage to the one a refresh can wrap anew.
    const int result = set(module, ovxTube3StageRunner(*stage, module).get());
    stageRunner = nullptr;
    tubeStage = stage;
    return result;
}

int TweakModuleTransient::set(Sn_miscCoreAccess* module, ovxTubeStageRunner* stage)
{
    // Stored before measuring, so the target is known to a refresh even when the measurement ends
    // early.
    moduleCore = module;
    tubeStage = nullptr;
    stageRunner = stage;
    const ovxMeasuredSignal m = ovxMeasureSignal(module, stage, burst, measuredPlace(module));
    // The module went away while it was measured: return before the incomplete signals are
    // plotted.
    if (m.moduleLeft)
    {
        measuredModuleLeft({kRefreshId});
        return 0;
    }
    // The output comes first, the input second. The number of points is taken from the input, so
    // the output must be at least as long.
    ovxPlotTimeCurves(graph, m.output.data(), m.input.data(), static_cast<int>(m.input.size()), m.sampleRate,
                      wxColour(128, 33, 33), wxColour(66, 66, 192));
    return 0;
}

void TweakModuleTransient::OnFrequencySelected(wxCommandEvent&)
{
    transientFrequencyHz =
        static_cast<float>(ovxMeasureChoiceValue(frequencyChoice, static_cast<int>(transientFrequencyHz)));
}

void TweakModuleTransient::OnVolumeSelected(wxCommandEvent&)
{
    transientVolumeDb = static_cast<float>(ovxMeasureChoiceValue(volumeChoice, static_cast<int>(transientVolumeDb)));
}

void TweakModuleTransient::OnTransientLengthSelected(wxCommandEvent&)
{
    transientLengthMs = static_cast<float>(ovxMeasureChoiceValue(transientChoice, static_cast<int>(transientLengthMs)));
}

void TweakModuleTransient::OnAnalysisLengthSelected(wxCommandEvent&)
{
    transientAnalysisMs =
        static_cast<float>(ovxMeasureChoiceValue(analysisChoice, static_cast<int>(transientAnalysisMs)));
}

void TweakModuleTransient::OnRefreshClick(wxCommandEvent&)
{
    // At most one of the two stage pointers is set, since each overload of set clears the other's.
    // With neither, the else branch passes a null stage, and the module itself is measured.
    if (stageRunner)
        set(moduleCore, stageRunner);
    else
        set(moduleCore, tubeStage);
}
