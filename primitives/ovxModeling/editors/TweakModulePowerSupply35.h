#pragma once
// The tube35 power supply editor: one of six templates ("Factory defaults"), then the consumption
// and the first four supply nodes (power tubes, phase inverters, the later and the earlier preamp
// section), each as an amount and a speed on sliders. Each slider writes its field the moment it
// moves, under the module's engine lock; the supply takes the record when the opener prepares the
// module again. "Done" and the close box keep everything written.
//
// GUI thread only.

#include "ovxTweakEditorSupport.h"

struct ovxcPowerSupply35Record;
class wxChoice;

class TweakModulePowerSupply35 : public ovxTweakEditorDialog
{
public:
    enum : int
    {
        kPhaseInverterId = 10000,
        kPhaseInverterSpeedId = 10001,
        kPreampLateId = 10002,
        kPreampLateSpeedId = 10003,
        kConsumptionSpeedId = 10004,
        kPowerTubesId = 10005,
        kRechargeSpeedId = 10006,
        kPreampEarlyId = 10007,
        kPreampEarlySpeedId = 10008,
        kConsumptionId = 10042,
        kTemplateId = 10119,
        kDoneId = 10027,
    };

    TweakModulePowerSupply35();
    TweakModulePowerSupply35(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                             const wxSize& size, long style);
    ~TweakModulePowerSupply35() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position, const wxSize& size,
                long style);
    void CreateControls() override;

    // Shows the record on the sliders (no template selected).
    void set(ovxcPowerSupply35Record* supply, Sn_miscCoreAccess* module = nullptr);

    void OnTemplateSelected(wxCommandEvent& event);
    void OnDone(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    ovxcPowerSupply35Record* record = nullptr;
    wxChoice* templateChoice = nullptr;
    ovxSlider* consumptionSlider = nullptr;
    ovxSlider* consumptionSpeedSlider = nullptr;
    ovxSlider* powerTubesSlider = nullptr;
    ovxSlider* rechargeSpeedSlider = nullptr;
    ovxSlider* phaseInverterSlider = nullptr;
    ovxSlider* phaseInverterSpeedSlider = nullptr;
    ovxSlider* preampLateSlider = nullptr;
    ovxSlider* preampLateSpeedSlider = nullptr;
    ovxSlider* preampEarlySlider = nullptr;
    ovxSlider* preampEarlySpeedSlider = nullptr;

private:
    bool m_bLinked = false;

    wxDECLARE_DYNAMIC_CLASS(TweakModulePowerSupply35);
    wxDECLARE_EVENT_TABLE();
};
