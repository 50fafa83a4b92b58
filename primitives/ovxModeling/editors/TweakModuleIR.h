#pragma once
// The impulse-response view: the module's response to an impulse plotted as the frequency
// response dialog plots it (its level drawn down to 0 dB at its loudest bin, on a fixed range),
// and "Save!", which captures a fresh second of the module's stereo impulse response and writes
// it as a WAV file of 32-bit float samples, peak-normalised and trimmed.
//
// GUI thread only.

#include "ovxTweakEditorSupport.h"

class ovxGraph;
class wxStaticText;

class TweakModuleIR : public ovxTweakEditorDialog
{
public:
    static constexpr int kWarpSliderId = 10000;
    static constexpr int kRefreshId = 10001;
    static constexpr int kSaveId = 10004;
    static constexpr int kGraphId = 10032;

    TweakModuleIR();
    TweakModuleIR(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                  const wxSize& size, long style);

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position, const wxSize& size,
                long style);
    void CreateControls() override;

    // Measures the module and plots its response.
    void set(Sn_miscCoreAccess* module);
    // Captures the module's impulse response and writes it to path with the extension "wav";
    // says what went wrong in a message box. True when the file was written whole.
    bool saveImpulseResponse(const wxString& path);
    // The file a chosen path is saved as: its extension replaced or added, "wav".
    static wxString impulseFileName(const wxString& path);

    void OnRefreshClick(wxCommandEvent& event);
    void OnWarpScroll(wxScrollEvent& event);
    void OnSaveClick(wxCommandEvent& event);

    Sn_miscCoreAccess* moduleCore = nullptr;
    wxStaticText* propertiesText = nullptr;
    ovxGraph* graph = nullptr;
    ovxSlider* warpSlider = nullptr;

private:
    wxDECLARE_DYNAMIC_CLASS(TweakModuleIR);
    wxDECLARE_EVENT_TABLE();
};
