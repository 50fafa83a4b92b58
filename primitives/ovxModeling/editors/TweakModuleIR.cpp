/*
 * Measures a module, plots its frequency response and saves its impulse response as a WAV file.
 * CreateControls builds the graph, slider and label that set fills, so the controls must exist
 * before set is called. set remembers the module, and the Refresh and Save handlers work on that
 * remembered pointer. Saving runs from the file selector to saveImpulseResponse, which captures
 * afresh instead of reusing the plotted data. Both measuring paths ask their session whether the
 * module has left before they show or write a result.
 */
#include "TweakModuleIR.h"

#include "Sn_miscCoreAccess.h"
#include "TweakModuleFrequencyResponse.h"
#include "ovxFileSelector.h"
#include "ovxGraph.h"
#include "ovxMessage.h"
#include "ovxModuleMeasurement.h"
#include "ovxSlider.h"
#include "ovxTrace.h"
#include "ovxmmFileHandling.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

// wxWidgets creates objects of a dynamic class through the default constructor, so that
// constructor has to stay; an object made that way still needs a call to Create.
wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleIR, ovxTweakEditorDialog);

wxBEGIN_EVENT_TABLE(TweakModuleIR, ovxTweakEditorDialog)
    EVT_BUTTON(TweakModuleIR::kSaveId, TweakModuleIR::OnSaveClick)
    EVT_BUTTON(TweakModuleIR::kRefreshId, TweakModuleIR::OnRefreshClick)
    EVT_COMMAND_SCROLL(TweakModuleIR::kWarpSliderId, TweakModuleIR::OnWarpScroll)
wxEND_EVENT_TABLE()

TweakModuleIR::TweakModuleIR() = default;

TweakModuleIR::TweakModuleIR(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                             const wxSize& size, long style)
{
    // Virtual calls made while this constructor runs reach this class's overrides, not those of a
    // class derived from it.
    Create(parent, id, caption, position, size, style);
}

bool TweakModuleIR::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                           const wxSize& size, long style)
{
    // The pointers are cleared before the base call; clearing them afterwards would lose any
    // controls built during it.
    propertiesText = nullptr;
    graph = nullptr;
    warpSlider = nullptr;
    return ovxTweakEditorDialog::Create(parent, id, caption, position, size, style);
}

void TweakModuleIR::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    auto* upper = new wxBoxSizer(wxHORIZONTAL);
    top->Add(upper, 0, wxALIGN_RIGHT | wxALL, 5);
    propertiesText = new wxStaticText(this, wxID_STATIC, wxGetTranslation("Audio properties"), wxDefaultPosition,
                                      wxDefaultSize, 0);
    upper->Add(propertiesText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    upper->Add(ovxMakeTweakDoneButton(this, kSaveId, "Save!"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    graph = ovxMakeMeasureGraph(this, kGraphId, wxSize(400, 300));
    top->Add(graph, 0, wxEXPAND | wxALL, 5);
    auto* lower = new wxBoxSizer(wxHORIZONTAL);
    top->Add(lower, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    lower->Add(new wxButton(this, kRefreshId, wxGetTranslation("Refresh")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    warpSlider = ovxMakeTweakSlider(this, wxSize(500, 16), {kWarpSliderId, "", 1.0f, 12.0f, "%.02f"});
    lower->Add(warpSlider, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
}

void TweakModuleIR::set(Sn_miscCoreAccess* module)
{
    OVX_SCOPE("TweakModuleIR::set");
    // Kept before the measurement starts, so Refresh and Save refer to this module even when the
    // measurement is abandoned.
    moduleCore = module;
    float sampleRate = 0.0f;
    {
        // The session lives only as long as this block, so it has ended before the label and the
        // layout are touched; sampleRate is declared outside to carry the rate past it.
        ovxMeasurementSession session(module, measuredPlace(module));
        ovxFrequencyResponse response;
        {
            OVX_SCOPE("TweakModuleIR::set");
            response = ovxMeasureFrequencyResponse(session);
        }
        // Asked before the response is used. On this way out the earlier curve and label stay as
        // they were, and the ids passed are those of the two buttons that would measure again.
        if (session.moduleLeft())
        {
            measuredModuleLeft({kRefreshId, kSaveId});
            return;
        }
        sampleRate = response.sampleRate;
        ovxShowFrequencyAxis(graph, warpSlider, sampleRate);
        // The range is fixed, so curves from successive refreshes can be compared by eye. With a
        // highestLevel of 12, a bin at -20 dB is drawn at -32 dB, and the loudest bin sits 6 dB
        // below the top edge.
        graph->setRangeY(-64.0f, 6.0f, 0);
        // A response louder than 0 dB somewhere is drawn with that bin at 0 dB; a quieter one
        // where it is.
        for (float& level : response.level)
            level -= response.highestLevel;
        ovxPlotResponseCurves(graph, response);
    }
    propertiesText->SetLabel(wxString::Format("%d Hz, Stereo, 32 bit float.", static_cast<int>(sampleRate)));
    // The new text can be wider than the placeholder, so the controls are laid out again before
    // the dialog is fitted around them.
    Layout();
    GetSizer()->Fit(this);
}

wxString TweakModuleIR::impulseFileName(const wxString& path)
{
    wxFileName name(path);
    // Only the part after the last dot counts as the extension: "room" and "room.aif" both become
    // "room.wav", and "room.v2" becomes "room.wav" too.
    name.SetExt("wav");
    return name.GetFullPath();
}

bool TweakModuleIR::saveImpulseResponse(const wxString& path)
{
    // The target is not opened until the capture has passed every check below, so a rejected
    // capture leaves an existing file of that name alone.
    const wxString target = impulseFileName(path);
    // Declared outside the session's block because the samples are checked and written after the
    // session has ended.
    ovxImpulseCapture capture;
    int rate = 0;
    {
        ovxMeasurementSession session(moduleCore, measuredPlace(moduleCore));
        capture = ovxCaptureImpulseResponse(session);
        rate = static_cast<int>(capture.sampleRate);
        if (session.moduleLeft())
        {
            measuredModuleLeft({kRefreshId, kSaveId});
            ovxMessage(wxOK | wxICON_ERROR, "The module has left the chain: nothing was saved.");
            return false;
        }
    }
    const std::vector<float>& samples = capture.interleaved;
    if (!capture.finite)
    {
        ovxMessage(wxOK | wxICON_ERROR,
                   "The module's impulse response holds samples that are no number or infinite: nothing was saved.");
        return false;
    }
    // A silent module has no response to save: an empty file would only look like one.
    if (samples.empty())
    {
        ovxMessage(wxOK | wxICON_ERROR, "The module's impulse response is silent: nothing was saved.");
        return false;
    }
    ovxmmFileHandling file(target, OVX_MMFILE_RIFF, true);
    if (!file.isOpen())
    {
        ovxMessage(wxOK | wxICON_ERROR, "Please provide a filename.");
        return false;
    }
    // The file appears on disk only when it is complete, at close.
    const int frames = static_cast<int>(samples.size() / 2);
    // Two interleaved channels make one frame, so 88200 floats are 44100 frames. The || stops at
    // the first failure: close is called here only after a successful write, and a failing close
    // counts as a failed save.
    if (!file.writeFloatWave(samples.data(), frames, 2, rate) || !file.close())
    {
        ovxMessage(wxOK | wxICON_ERROR, "Could not save file.");
        return false;
    }
    return true;
}

void TweakModuleIR::OnRefreshClick(wxCommandEvent&)
{
    set(moduleCore);
}

void TweakModuleIR::OnWarpScroll(wxScrollEvent&)
{
    // Scrolling changes only the axis of the curve already plotted; nothing is measured again.
    ovxWarpFrequencyAxis(graph, warpSlider);
}

void TweakModuleIR::OnSaveClick(wxCommandEvent&)
{
    wxString path;
    {
        // The selector has its own block so that it is destroyed before the capture starts; only
        // the chosen path outlives it. An empty path ends the handler quietly, and a failed save
        // leaves the dialog open for another try.
        ovxFileSelector selector(this, 10000, wxGetTranslation("File Selector"), wxDefaultPosition, wxDefaultSize,
                                 wxDEFAULT_DIALOG_STYLE | wxTAB_TRAVERSAL);
        wxArrayString extensions;
        extensions.Add("wav");
        selector.prepare(wxGetHomeDir(), "", extensions, "Save Impulse Response", false);
        selector.ShowModal();
        path = selector.m_selectedPath;
    }
    // The selector asked about the file that is written, whose name carries "wav".
    if (!path.empty() && saveImpulseResponse(path))
        endEditing(1);
}
