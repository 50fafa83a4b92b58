#pragma once
// The classic power supply editor: one of six templates, then four values of the supply record on
// sliders (drain, charge speed, the filter taps' capacitor and how strongly a sag acts on the amp).
// Each slider writes its field the moment it moves, under the module's engine lock; the supply
// takes the record when the opener prepares the module again. "Apply" and the close box keep
// everything written.
//
// GUI thread only.

#include "ovxTweakEditorSupport.h"

struct ovxcPowerSupplyRecord;
class wxChoice;

class TweakModulePowerSupply : public ovxTweakEditorDialog
{
public:
    enum : int
    {
        kDrainId = 10000,
        kChargeSpeedId = 10001,
        kFilterTapId = 10002,
        kInfluenceId = 10003,
        kTemplateId = 10119,
        kApplyId = 10027,
    };

    TweakModulePowerSupply();
    TweakModulePowerSupply(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                           const wxSize& size, long style);
    ~TweakModulePowerSupply() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position, const wxSize& size,
                long style);
    void CreateControls() override;

    // Shows the record: a capacitor below 1 uF (or no number) becomes 15 uF and a missing
    // influence 0.25 in the record; the ideal supply (type 0) shows its sliders disabled.
    void set(ovxcPowerSupplyRecord* supply, Sn_miscCoreAccess* module = nullptr);

    void OnTemplateSelected(wxCommandEvent& event);
    void OnApply(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    ovxcPowerSupplyRecord* record = nullptr;
    wxChoice* templateChoice = nullptr;
    ovxSlider* drainSlider = nullptr;
    ovxSlider* chargeSpeedSlider = nullptr;
    ovxSlider* filterTapSlider = nullptr;
    ovxSlider* influenceSlider = nullptr;

private:
    bool m_bLinked = false;

    wxDECLARE_DYNAMIC_CLASS(TweakModulePowerSupply);
    wxDECLARE_EVENT_TABLE();
};
