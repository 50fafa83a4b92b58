#include "TweakModulePowerSupply35.h"

#include "ovxSlider.h"
#include "ovxcPowerSupply.h"
#include "ovxcPowerSupply35.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

wxIMPLEMENT_DYNAMIC_CLASS(TweakModulePowerSupply35, ovxTweakEditorDialog);

wxBEGIN_EVENT_TABLE(TweakModulePowerSupply35, ovxTweakEditorDialog)
    EVT_CLOSE(TweakModulePowerSupply35::OnCloseWindow)
    EVT_CHOICE(TweakModulePowerSupply35::kTemplateId, TweakModulePowerSupply35::OnTemplateSelected)
    EVT_BUTTON(TweakModulePowerSupply35::kDoneId, TweakModulePowerSupply35::OnDone)
wxEND_EVENT_TABLE()

TweakModulePowerSupply35::TweakModulePowerSupply35() = default;

TweakModulePowerSupply35::TweakModulePowerSupply35(wxWindow* parent, wxWindowID id, const wxString& caption,
                                                   const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

TweakModulePowerSupply35::~TweakModulePowerSupply35() = default;

bool TweakModulePowerSupply35::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                                      const wxPoint& position, const wxSize& size, long style)
{
    templateChoice = nullptr;
    consumptionSlider = consumptionSpeedSlider = powerTubesSlider = rechargeSpeedSlider = nullptr;
    phaseInverterSlider = phaseInverterSpeedSlider = preampLateSlider = preampLateSpeedSlider = nullptr;
    preampEarlySlider = preampEarlySpeedSlider = nullptr;
    return ovxTweakEditorDialog::Create(parent, id, caption, position, size, style);
}

void TweakModulePowerSupply35::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    auto* box = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, wxGetTranslation("Parameters")), wxVERTICAL);
    top->Add(box, 0, wxGROW | wxALL, 5);
    auto text = [&](const char* label) {
        box->Add(new wxStaticText(this, wxID_STATIC, wxGetTranslation(label), wxDefaultPosition, wxDefaultSize, 0,
                                  "staticText"),
                 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    };
    auto slider = [&](ovxSlider*& s, int id, const char* label, float high, float taper, const char* format) {
        s = ovxMakeTweakSlider(this, wxSize(175, 16),
                               {id, label, taper < 0.0f ? 0.0f : 0.1f, high, format, taper});
        box->Add(s, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    };
    text("Factory defaults");
    wxArrayString names;
    for (const char* name : ovxPowerSupplyTemplateNames)
        names.Add(wxGetTranslation(name));
    templateChoice =
        new wxChoice(this, kTemplateId, wxDefaultPosition, wxDefaultSize, names, 0, wxDefaultValidator, "choice");
    templateChoice->SetToolTip(wxGetTranslation("Load a template for the settings below."));
    box->Add(templateChoice, 0, wxGROW | wxALL, 5);
    text("Power consumption");
    slider(consumptionSlider, kConsumptionId, "Power consumtion:", 1.0f, -1.0f, "%.02f");
    slider(consumptionSpeedSlider, kConsumptionSpeedId, "Speed:", 10.0f, 5.0f, "%.02f Hz");
    text("Power tubes");
    slider(powerTubesSlider, kPowerTubesId, "Power tubes coeff", 1.0f, -1.0f, "%.02f");
    slider(rechargeSpeedSlider, kRechargeSpeedId, "Recharge speed:", 100.0f, 5.0f, "%.02f Hz");
    text("Phase inverters");
    slider(phaseInverterSlider, kPhaseInverterId, "Coeff:", 1.0f, -1.0f, "%.02f");
    slider(phaseInverterSpeedSlider, kPhaseInverterSpeedId, "Speed:", 10.0f, 5.0f, "%.02f Hz");
    text("Preamp tubes (later section)");
    slider(preampLateSlider, kPreampLateId, "Coeff:", 1.0f, -1.0f, "%.02f");
    slider(preampLateSpeedSlider, kPreampLateSpeedId, "Speed:", 10.0f, 5.0f, "%.02f Hz");
    text("Preamp tubes (earlier section)");
    slider(preampEarlySlider, kPreampEarlyId, "Coeff:", 1.0f, -1.0f, "%.02f");
    slider(preampEarlySpeedSlider, kPreampEarlySpeedId, "Speed:", 10.0f, 5.0f, "%.02f Hz");
    top->Add(ovxMakeTweakDoneButton(this, kDoneId), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
}

void TweakModulePowerSupply35::set(ovxcPowerSupply35Record* supply, Sn_miscCoreAccess* module)
{
    record = supply;
    bindModule(module);
    if (!record)
        return;
    const std::pair<ovxSlider*, float*> links[] = {
        {consumptionSlider, &record->consumption.value},
        {consumptionSpeedSlider, &record->consumptionSpeed.value},
        {powerTubesSlider, &record->nodeCoeff[0].value},
        {phaseInverterSlider, &record->nodeCoeff[1].value},
        {preampLateSlider, &record->nodeCoeff[2].value},
        {preampEarlySlider, &record->nodeCoeff[3].value},
        {rechargeSpeedSlider, &record->nodeSpeed[0].value},
        {phaseInverterSpeedSlider, &record->nodeSpeed[1].value},
        {preampLateSpeedSlider, &record->nodeSpeed[2].value},
        {preampEarlySpeedSlider, &record->nodeSpeed[3].value},
    };
    for (const auto& [slider, field] : links)
    {
        if (!m_bLinked)
            linkSlider(slider, field);
        showLinked(slider);
    }
    m_bLinked = true;
}

void TweakModulePowerSupply35::OnTemplateSelected(wxCommandEvent&)
{
    const int selected = templateChoice->GetSelection();
    if (!record || selected == wxNOT_FOUND)
        return;
    // The supply's own templates; "Transparent" is "Tube sagging". The last node is the stored
    // node count's, held to the eight nodes there are.
    underModuleLock([&] { ovxcPowerSupply35<float, 0>::setDefaultRecord(selected, *record, 0); });
    set(record, boundModule());
}

void TweakModulePowerSupply35::OnDone(wxCommandEvent&)
{
    endEditing(1);
}

void TweakModulePowerSupply35::OnCloseWindow(wxCloseEvent& event)
{
    event.Skip();
}
