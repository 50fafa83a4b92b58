/*
 * Edits a microphone record through a model list and three sliders. setStruct binds the record and
 * its module, copies the fields under the module's lock and converts them to display units;
 * getStruct converts the readings back and stores them under the same lock. Between the two calls
 * the edits live only in the controls, so the record has to stay valid until the dialog has
 * closed. Both calls work on the controls, which must have been created first.
 */
#include "TweakModuleMiking.h"

#include "ovxTweakEditorSupport.h"

#include "ovxModulePanel.h"
#include "ovxSlider.h"
#include "speaker_model.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace
{
// Position 0 is no microphone; position p is model p - 1.
const char* const kMicrophones[TweakModuleMiking::kListEntries] = {
    "None",
    "SX57",
    "MDX421 U",
    "MDX441 Normal",
    "MDX441 6dB Bass cut",
    "MDX441 9dB Bass cut",
    "MDX441 12dB Bass cut",
    "MDX441 18dB Bass cut",
    "UX87 Omni",
    "UX87 Cardioid",
    "UX87 Figure 8",
    "UX87 Omni Bass cut",
    "UX87 Cardioid Bass cut",
    "UX87 Figure 8 Bass cut",
    "KMX84",
    "X414 Omni",
    "X414 Cardioid",
    "X414 Omni 75 Hz cut",
    "X414 Cardioid 75 Hz cut",
    "X414 Omni 150 Hz cut",
    "X414 Cardioid 150 Hz cut",
};
// What the sliders show of the stored distance and cone position, and back; in double precision.
float shownDistance(float stored)
{
    // A stored 2.0 is shown as 10. The slider's range of 0.05 to 25 therefore stands for stored
    // distances of 0.01 to 5.
    return static_cast<float>(static_cast<double>(stored) * 100.0 / 20.0);
}
// The inverse of shownDistance: 10 on the slider is stored as 2.0. The two factors have to change
// together, or opening and applying would shift the distance each time.
float storedDistance(float shown)
{
    return static_cast<float>(static_cast<double>(shown) * 20.0 / 100.0);
}
// A stored fraction becomes a percentage: 0.25 is shown as 25.
float shownPosition(float stored)
{
    return static_cast<float>(static_cast<double>(stored) * 100.0);
}
// The inverse of shownPosition, so the slider's 0 to 100 is stored as 0 to 1.
float storedPosition(float shown)
{
    return static_cast<float>(static_cast<double>(shown) / 100.0);
}
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleMiking, ovxTweakEditorDialog);

// This table is searched before the base class's, so a close event reaches OnCloseWindow first and
// goes on to the base handling only if it is skipped.
wxBEGIN_EVENT_TABLE(TweakModuleMiking, ovxTweakEditorDialog)
    EVT_CLOSE(TweakModuleMiking::OnCloseWindow)
    EVT_BUTTON(TweakModuleMiking::kApplyId, TweakModuleMiking::OnApply)
wxEND_EVENT_TABLE()

TweakModuleMiking::TweakModuleMiking() = default;

TweakModuleMiking::TweakModuleMiking(wxWindow* parent, wxWindowID id, const wxString& caption,
                                     const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

TweakModuleMiking::~TweakModuleMiking() = default;

bool TweakModuleMiking::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                               const wxSize& size, long style)
{
    // Cleared ahead of the base call, so that controls built during it keep their pointers.
    modelChoice = nullptr;
    distanceSlider = conePositionSlider = angleSlider = nullptr;
    return ovxTweakEditorDialog::Create(parent, id, caption, position, size, style);
}

void TweakModuleMiking::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    auto* box = new wxStaticBox(this, wxID_ANY, wxGetTranslation("Microphone setup"), wxDefaultPosition,
                                wxDefaultSize, 0, "groupBox");
    auto* boxSizer = new wxStaticBoxSizer(box, wxHORIZONTAL);
    // The group's controls are the box's children, so the toolkit draws them inside its frame.
    top->Add(boxSizer, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    boxSizer->Add(grid, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // Labels are children of the box like the controls beside them. Each call fills one left-hand
    // cell, so a control must be added straight after it to keep the two columns in step.
    auto label = [&](const char* text, int align) {
        grid->Add(new wxStaticText(box, wxID_STATIC, wxGetTranslation(text), wxDefaultPosition, wxDefaultSize, 0,
                                   "staticText"),
                  0, wxALIGN_RIGHT | align | wxALL, 5);
    };

    label("Microphone model", wxALIGN_CENTER_VERTICAL);
    wxArrayString entries;
    for (const char* entry : kMicrophones)
        entries.Add(wxGetTranslation(entry));
    // The list is created without a sort style, so a position in it equals the index in
    // kMicrophones. setStruct and getStruct rely on that; sorting the entries would select the
    // wrong models.
    modelChoice = new wxChoice(box, kModelId, wxDefaultPosition, wxSize(128, -1), entries, 0, wxDefaultValidator,
                               "choice");
    grid->Add(modelChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    // Each row ties a label and a look to the address of the member that receives the slider, so
    // the loop below can fill all three. The angle's upper end of 6.28 radians is about a full
    // turn.
    const struct
    {
        const char* rowLabel;
        ovxSlider** slider;
        ovxTweakSliderLook look;
    } sliders[] = {
        {"Distance from speaker", &distanceSlider,
         {kDistanceId, "Distance:", 0.05f, 25.0f, "%.02f\"", 3.0f, "The distance from speaker out to the mike."}},
        {"Distance from cone", &conePositionSlider,
         {kConePositionId, "Cone", 0.0f, 100.0f, "Edge", -1.0f,
          "The mike position between the cone and speaker edge.\nWhen run in stereo, a second virtual mike is used "
          "for stereo effect."}},
        {"Angle", &angleSlider,
         {kAngleId, "Radians:", 0.0f, 6.28f, "%.02f radians", -1.0f,
          "When run in stereo, this parameter represents the angle between two virtual mikes."}},
    };
    for (const auto& s : sliders)
    {
        label(s.rowLabel, wxALIGN_BOTTOM);
        *s.slider = ovxMakeTweakSlider(box, wxSize(128, 16), s.look);
        grid->Add(*s.slider, 0, wxALIGN_CENTER | wxALL, 5);
    }
    // The label and control pairs above fill four rows of two cells. This spacer opens a fifth row
    // and leaves a gap of 15 pixels, 5 plus a border of 5 on either side, above Apply.
    grid->Add(5, 5, 0, wxALL, 5);

    auto* apply = new wxButton(this, kApplyId, wxGetTranslation("Apply"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "button");
    // Makes Apply the button that the Enter key presses.
    apply->SetDefault();
    top->Add(apply, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
}

void TweakModuleMiking::setStruct(mikingRecord* microphone, Sn_miscCoreAccess* module)
{
    // Bound before the null test: with a null record the controls are left alone, and a later
    // getStruct finds nothing to write to.
    record = microphone;
    bindModule(module);
    if (!record)
        return;
    // The fields are copied in one go under the lock and shown after it is released, so the lock
    // is not held while the controls are updated.
    float distance = 0.0f, position = 0.0f, angle = 0.0f;
    int on = 0, model = 0;
    underModuleLock([&] {
        distance = record->distance;
        position = record->position;
        angle = record->angle;
        on = record->on;
        model = record->model;
    });
    // An on word of 0 selects "None" whatever the model is. Otherwise model 2 selects entry 3,
    // "MDX441 Normal", while model 25 gives entry 26, which is past the list and leaves it without
    // a selection.
    const int entry = on != 0 ? model + 1 : 0;
    modelChoice->SetSelection(entry >= 0 && entry < kListEntries ? entry : wxNOT_FOUND);
    // The values are checked before they are scaled, and only the copies are checked: the record
    // keeps its numbers until getStruct writes.
    distanceSlider->setValue(shownDistance(ovxCheckedRecordFloat(distance)));
    conePositionSlider->setValue(shownPosition(ovxCheckedRecordFloat(position)));
    angleSlider->setValue(ovxCheckedRecordFloat(angle));
}

bool TweakModuleMiking::getStruct()
{
    // The controls are read before the lock is taken, which then covers nothing but the
    // assignments.
    const int entry = modelChoice->GetSelection();
    // The sliders' readings: whole numbers while Ctrl is held.
    const float distance = storedDistance(ovxModulePanel::controlValue(distanceSlider));
    const float position = storedPosition(ovxModulePanel::controlValue(conePositionSlider));
    const float angle = ovxModulePanel::controlValue(angleSlider);
    if (record)
        underModuleLock([&] {
            // "None" clears only the on word and leaves the model number in the record. No
            // selection is wxNOT_FOUND, which is -1 and so matches neither branch.
            if (entry == 0)
                record->on = 0;
            else if (entry > 0)
            {
                // Entry 1 is model 0, the reverse of the + 1 in setStruct.
                record->model = entry - 1;
                record->on = 1;
            }
            record->distance = distance;
            record->position = position;
            record->angle = angle;
        });
    return true;
}

void TweakModuleMiking::OnApply(wxCommandEvent&)
{
    // Stored before the dialog ends, so the record is already up to date when the opener carries
    // on.
    getStruct();
    endEditing(0);
}

void TweakModuleMiking::OnCloseWindow(wxCloseEvent& event)
{
    getStruct();
    // Skipping passes the event on to the base class's close handling; without it the event would
    // stop here and the dialog would not close.
    event.Skip();
}
