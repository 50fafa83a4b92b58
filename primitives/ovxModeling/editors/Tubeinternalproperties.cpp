/*
 * Edits six constants of a tube record through six sliders, with no working copy in between.
 * CreateControls makes the sliders and stores their pointers, and setTubeRecord then ties them to
 * the record, so it has to come second. Five sliders are linked straight to the address of their
 * float. The capacitance is stored in farads but shown in picofarads, so it goes through
 * OnCapacitanceScroll, which converts and writes it. Done and the close box both just end the
 * dialog, since the record already holds each change.
 */
#include "Tubeinternalproperties.h"

#include "ovxSlider.h"
#include "ovxcTubeRecord.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{
// Farads in one picofarad: a stored 2.5e-12 is shown as 2.5, and a slider at 2.5 is stored as
// 2.5e-12.
constexpr float kPicofarad = 1e-12f;
}

wxIMPLEMENT_DYNAMIC_CLASS(Tubeinternalproperties, ovxTweakEditorDialog);

// The capacitance is the one slider with a scroll handler here; the other five write through the
// links made in setTubeRecord.
wxBEGIN_EVENT_TABLE(Tubeinternalproperties, ovxTweakEditorDialog)
    EVT_CLOSE(Tubeinternalproperties::OnCloseWindow)
    EVT_COMMAND_SCROLL(Tubeinternalproperties::kCapacitanceId, Tubeinternalproperties::OnCapacitanceScroll)
    EVT_BUTTON(Tubeinternalproperties::kDoneId, Tubeinternalproperties::OnDoneClick)
wxEND_EVENT_TABLE()

Tubeinternalproperties::Tubeinternalproperties()
{
    Init();
}

// Create may run here because the object is already a Tubeinternalproperties in this body: a
// virtual call to CreateControls made below it reaches this class's override.
Tubeinternalproperties::Tubeinternalproperties(wxWindow* parent, wxWindowID id, const wxString& caption,
                                               const wxPoint& position, const wxSize& size, long style)
{
    Init();
    Create(parent, id, caption, position, size, style);
}

void Tubeinternalproperties::Init()
{
    muSlider = exSlider = kg1Slider = kpSlider = kvbSlider = capacitanceSlider = nullptr;
}

bool Tubeinternalproperties::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                                    const wxPoint& position, const wxSize& size, long style)
{
    return ovxTweakEditorDialog::Create(parent, id, caption, position, size, style);
}

void Tubeinternalproperties::CreateControls()
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    SetSizer(column);
    // Each row holds the address of a member pointer, so the loop below can store the new slider
    // in the member that setTubeRecord and the scroll handler read later. The row order is the
    // order on screen.
    const struct
    {
        ovxSlider** slider;
        ovxTweakSliderLook look;
    } rows[] = {
        {&muSlider, {kMuId, "MU", 2.0f, 150.0f, "%.02f", 1.0f, nullptr, 0}},
        {&exSlider, {kExId, "EX", 1.0f, 3.0f, "%.05f", 3.0f, nullptr, 0}},
        {&kg1Slider, {kKg1Id, "KG1", 500.0f, 3000.0f, "%.02f", 3.0f, nullptr, 0}},
        {&kpSlider, {kKpId, "KP", 20.0f, 3000.0f, "%.02f", 5.0f, nullptr, 0}},
        {&kvbSlider, {kKvbId, "KVB", 10.0f, 2000.0f, "%.02f", 3.0f, nullptr, 0}},
        {&capacitanceSlider, {kCapacitanceId, "Grid-Plate capacitance", 0.1f, 10.0f, "%.02f pFarad", 4.0f, nullptr, 0}},
    };
    for (const auto& row : rows)
    {
        *row.slider = ovxMakeTweakSlider(this, wxSize(200, 24), row.look);
        column->Add(*row.slider, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT, 5);
    }
    column->Add(new wxStaticText(this, wxID_STATIC,
                                 wxGetTranslation("For details, please see\nhttps://www.sonderix.example/tubes"),
                                 wxDefaultPosition, wxDefaultSize, 0, "staticText"),
                0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    column->Add(new wxButton(this, kDoneId, wxGetTranslation("Done"), wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "button"),
                0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
}

// Needs the sliders to exist already, as they are used without a null check. With a null record it
// stops early, and OnCapacitanceScroll then ignores moves.
void Tubeinternalproperties::setTubeRecord(ovxcTubeRecord* record)
{
    tubeRecord = record;
    if (!record)
        return;
    const struct
    {
        ovxSlider* slider;
        ovxcRecordFloat* field;
    } bound[] = {
        {muSlider, &record->mu}, {exSlider, &record->ex}, {kg1Slider, &record->kg1},
        {kpSlider, &record->kp}, {kvbSlider, &record->kvb},
    };
    // A stored value outside a slider's range is shown at its end and kept until the slider moves;
    // a moved slider writes within its range, also while Ctrl is held.
    for (const auto& b : bound)
    {
        linkPrivateSlider(b.slider, &b.field->value);
        showLinked(b.slider);
    }
    // No link by address is possible here, since the units differ: the value is divided on the way
    // in and multiplied again in OnCapacitanceScroll. This line changes the slider and not the
    // record.
    capacitanceSlider->setValue(ovxCheckedRecordFloat(record->gridPlateCapacitance) / kPicofarad);
}

void Tubeinternalproperties::OnCapacitanceScroll(wxScrollEvent&)
{
    // A scroll can arrive before a record is set, or after it was set to null; there is then
    // nowhere to write.
    if (!tubeRecord || !capacitanceSlider)
        return;
    // Whole picofarads while Ctrl is held, within the whole numbers of the range (1 to 10): the
    // slider stands on the one stored, so that it shows it.
    const bool whole = capacitanceSlider->isInteger();
    const float picofarads = whole ? static_cast<float>(capacitanceSlider->getIntValue()) : sliderValue(capacitanceSlider);
    if (whole)
        capacitanceSlider->setValue(picofarads);
    // Back to farads: a reading of 3.4 is stored as 3.4e-12, and with Ctrl held a reading of 3 as
    // 3e-12.
    tubeRecord->gridPlateCapacitance = picofarads * kPicofarad;
}

void Tubeinternalproperties::OnDoneClick(wxCommandEvent&)
{
    endEditing(0);
}

void Tubeinternalproperties::OnCloseWindow(wxCloseEvent&)
{
    // The event is not skipped, so the default close handling does not run and the dialog ends
    // with the same code 0 as Done.
    endEditing(0);
}
