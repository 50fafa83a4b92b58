/*
 * Edits a power supply record through four sliders linked to its fields, with a list of templates
 * that overwrite it. set binds the record, links the sliders, fills in fields that have no usable
 * value yet and refreshes the controls. Choosing a template rewrites the record and goes through
 * set again, so both ways share one refresh. No handler here copies slider values: they travel
 * over the links, so the record must stay valid while the dialog is in use.
 */
#include "TweakModulePowerSupply.h"

#include "ovxSlider.h"
#include "ovxcPowerSupply.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cmath>

wxIMPLEMENT_DYNAMIC_CLASS(TweakModulePowerSupply, ovxTweakEditorDialog);

wxBEGIN_EVENT_TABLE(TweakModulePowerSupply, ovxTweakEditorDialog)
    EVT_CLOSE(TweakModulePowerSupply::OnCloseWindow)
    EVT_CHOICE(TweakModulePowerSupply::kTemplateId, TweakModulePowerSupply::OnTemplateSelected)
    EVT_BUTTON(TweakModulePowerSupply::kApplyId, TweakModulePowerSupply::OnApply)
wxEND_EVENT_TABLE()

TweakModulePowerSupply::TweakModulePowerSupply() = default;

TweakModulePowerSupply::TweakModulePowerSupply(wxWindow* parent, wxWindowID id, const wxString& caption,
                                               const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

TweakModulePowerSupply::~TweakModulePowerSupply() = default;

bool TweakModulePowerSupply::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                                    const wxPoint& position, const wxSize& size, long style)
{
    // Cleared before the base call, as controls built during it would otherwise be forgotten.
    templateChoice = nullptr;
    drainSlider = chargeSpeedSlider = filterTapSlider = influenceSlider = nullptr;
    return ovxTweakEditorDialog::Create(parent, id, caption, position, size, style);
}

void TweakModulePowerSupply::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    top->Add(grid, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    // Adds a label and its control together, which keeps the two columns aligned.
    auto row = [&](const char* label, wxWindow* control) {
        grid->Add(new wxStaticText(this, wxID_STATIC, wxGetTranslation(label), wxDefaultPosition, wxDefaultSize, 0,
                                   "staticText"),
                  0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
        grid->Add(control, 0, wxGROW | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    };
    // The names go in unsorted, because a position in the list is used as the template number,
    // both for setDefaultRecord and when compared with supplyType.
    wxArrayString names;
    for (const char* name : ovxPowerSupplyTemplateNames)
        names.Add(wxGetTranslation(name));
    templateChoice =
        new wxChoice(this, kTemplateId, wxDefaultPosition, wxDefaultSize, names, 0, wxDefaultValidator, "choice");
    templateChoice->SetToolTip(wxGetTranslation("Load a template for the settings below."));
    row("Template", templateChoice);
    const wxSize size(175, 16);
    drainSlider = ovxMakeTweakSlider(
        this, size,
        {kDrainId, "Time constant", 0.005f, 0.5f, "%.4f", 5.0f,
         "This controls how much the amp is draining the powersupply\nof stored charge. (Think of it as the "
         "\"size\" of the amp compared to the \"size\" of the powersupply.)\n"});
    row("Drain", drainSlider);
    // The range is so small that six decimals are needed: with four, 0.00008 and 0.00012 would
    // both read 0.0001.
    chargeSpeedSlider = ovxMakeTweakSlider(
        this, size,
        {kChargeSpeedId, "Time constant", 0.00005f, 0.0008f, "%.6f", 5.0f,
         "This controls of quickly the powersupply replenishes its charge.\nIt effectively controls the "
         "\"speed\" response of the power supply."});
    row("Charge speed", chargeSpeedSlider);
    filterTapSlider = ovxMakeTweakSlider(
        this, size,
        {kFilterTapId, "Capacitor size", 1.0f, 30.0f, "%.2f uF", 3.0f,
         "Power supply filter tap capacitor. The larger the capacitors,\nthe more stable and slower the power is "
         "distributed to the preamp."});
    row("Filter tap", filterTapSlider);
    // Two spacers, one for each column, make an empty row 10 pixels high; a single one would push
    // the labels below into the control column.
    grid->Add(5, 10, 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL, 0);
    grid->Add(5, 10, 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL, 0);
    influenceSlider = ovxMakeTweakSlider(
        this, size,
        {kInfluenceId, "Amount", 0.0f, 1.0f, "%.2f ", 2.0f,
         "This will define how much the system is affected by a voltage drop."});
    row("Influence", influenceSlider);
    // A blank text takes the label cell so that Apply lands under the sliders.
    grid->Add(new wxStaticText(this, wxID_STATIC, " ", wxDefaultPosition, wxDefaultSize, 0, "staticText"), 0,
              wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    grid->Add(ovxMakeTweakDoneButton(this, kApplyId, "Apply"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
}

void TweakModulePowerSupply::set(ovxcPowerSupplyRecord* supply, Sn_miscCoreAccess* module)
{
    // Set before the null test, so that with a null record the template handler sees there is
    // nothing to change.
    record = supply;
    bindModule(module);
    if (!record)
        return;
    // Linking happens once, because choosing a template comes back through set with the same
    // record, whose fields are linked already.
    if (!m_bLinked)
    {
        linkSlider(drainSlider, &record->drainTimeConstant);
        linkSlider(chargeSpeedSlider, &record->chargeSpeed);
        linkSlider(filterTapSlider, &record->tapCapacitance);
        linkSlider(influenceSlider, &record->influence);
        m_bLinked = true;
    }
    int type = 0;
    // The repairs and the read of the type share one lock, so the module cannot see the record
    // half repaired.
    underModuleLock([&] {
        const float capacitor = ovxCheckedRecordFloat(record->tapCapacitance);
        // Written as a negated comparison so that NaN would take the default too. A capacitance of
        // 0.4 becomes 15, while 1, the slider's lowest value, is kept.
        if (!(capacitor >= 1.0f))
            record->tapCapacitance = 15.0f;
        // influenceSet marks whether the influence has been given a value. The first opening
        // stores 0.25 and sets the mark; later openings leave the influence alone, even at 0.
        if (record->influenceSet != ovxcRecordSwitch::kOn)
        {
            record->influenceSet = ovxcRecordSwitch::kOn;
            record->influence = 0.25f;
        }
        type = record->supplyType;
    });
    // A type beyond the templates shows no template and keeps its sliders usable.
    templateChoice->SetSelection(type >= 0 && type < 6 ? type : wxNOT_FOUND);
    // Comes after the repairs, so the sliders show the repaired values. Only type 0 disables them,
    // and they still show their fields then.
    for (ovxSlider* s : {chargeSpeedSlider, drainSlider, filterTapSlider, influenceSlider})
    {
        s->Enable(type != 0);
        showLinked(s);
    }
}

void TweakModulePowerSupply::OnTemplateSelected(wxCommandEvent&)
{
    const int selected = templateChoice->GetSelection();
    // Without a record or a selected entry the record stays as it is.
    if (!record || selected == wxNOT_FOUND)
        return;
    // The lock is released before set runs, since set takes it again itself. That call reads the
    // type anew, so the sliders are enabled or disabled to match what the template wrote.
    underModuleLock([&] { ovxcPowerSupply<float, 0>::setDefaultRecord(selected, record); });
    set(record, boundModule());
}

void TweakModulePowerSupply::OnApply(wxCommandEvent&)
{
    // There is nothing left to store, so Apply only ends the dialog, with result 1.
    endEditing(1);
}

void TweakModulePowerSupply::OnCloseWindow(wxCloseEvent& event)
{
    // Closing neither stores nor restores anything; what the sliders have put into the record
    // stays there.
    event.Skip();
}
