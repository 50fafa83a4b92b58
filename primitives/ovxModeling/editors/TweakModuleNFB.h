#pragma once
// The feedback loop editor: the coefficient of a power stage's negative feedback, its magnitude
// (0 to 10, 1 as the circuit specifies) on a slider and its sign on "Inverted" (positive feedback).
// Every change, and "Done", writes the coefficient under the module's engine lock; the power stage
// takes it when its opener prepares the module again. The close box keeps what was written.
//
// GUI thread only.

#include "ovxTweakEditorSupport.h"

class wxCheckBox;

class TweakModuleNFB : public ovxTweakEditorDialog
{
public:
    static constexpr int kSliderId = 10001;
    static constexpr int kInvertedId = 10110;
    static constexpr int kDoneId = 10027;

    TweakModuleNFB();
    TweakModuleNFB(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                   const wxSize& size, long style);
    ~TweakModuleNFB() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position, const wxSize& size,
                long style);
    void CreateControls() override;

    // Shows the coefficient: its magnitude on the slider, "Inverted" ticked when it is negative.
    void set(float* value, Sn_miscCoreAccess* module);
    // The slider's magnitude, negated when "Inverted" is ticked (never -0), into the coefficient.
    void storeValue();

    void OnSliderScroll(wxScrollEvent& event);
    void OnInvertedClick(wxCommandEvent& event);
    void OnDoneClick(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    float* m_pValue = nullptr;
    ovxSlider* m_pSlider = nullptr;
    wxCheckBox* m_pInverted = nullptr;

private:
    wxDECLARE_DYNAMIC_CLASS(TweakModuleNFB);
    wxDECLARE_EVENT_TABLE();
};
