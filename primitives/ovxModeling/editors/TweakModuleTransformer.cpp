/*
 * Edits a transformer record live through five sliders. set repairs the leakage, links the sliders
 * to the record's fields and then shows their values; from there a moving slider writes its field
 * by itself. The matching slider has an extra callback, onMatchingMoved, which adjusts the older
 * integer setting and refreshes the word in the value text. Closing therefore has nothing left to
 * save, but the record must stay alive while the sliders are linked to it.
 */
#include "TweakModuleTransformer.h"

#include "ovxSlider.h"
#include "ovxcTransformer.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cmath>

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleTransformer, ovxTweakEditorDialog);

wxBEGIN_EVENT_TABLE(TweakModuleTransformer, ovxTweakEditorDialog)
    EVT_CLOSE(TweakModuleTransformer::OnCloseWindow)
    EVT_BUTTON(TweakModuleTransformer::kDoneId, TweakModuleTransformer::OnDone)
wxEND_EVENT_TABLE()

TweakModuleTransformer::TweakModuleTransformer() = default;

TweakModuleTransformer::TweakModuleTransformer(wxWindow* parent, wxWindowID id, const wxString& caption,
                                               const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

TweakModuleTransformer::~TweakModuleTransformer() = default;

bool TweakModuleTransformer::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                                    const wxPoint& position, const wxSize& size, long style)
{
    // Cleared before the base Create, so that sliders built in its course keep their pointers.
    matchingSlider = primaryHighPassSlider = secondaryLowPassSlider = nullptr;
    directContributionSlider = fluxLeakageSlider = nullptr;
    return ovxTweakEditorDialog::Create(parent, id, caption, position, size, style);
}

void TweakModuleTransformer::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    top->Add(grid, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    // A row pairs the address of a member pointer with the look of its slider, so one loop can
    // both create the slider and fill the member. The order of the rows is the order on screen.
    const struct
    {
        ovxSlider** slider;
        ovxTweakSliderLook look;
    } rows[] = {
        {&matchingSlider,
         {kMatchingId, "Matching", 0.01f, 1.0f, "%.2f", -1.0f, "Select a \"dimension\" to match this particular amp."}},
        {&primaryHighPassSlider,
         {kPrimaryHighPassId, "Primary High Pass", 5.0f, 100.0f, "%.2f", 3.0f,
          "The primary winding of the transformer will yield this high pass response."}},
        {&secondaryLowPassSlider,
         {kSecondaryLowPassId, "Secondary Low Pass", 3000.0f, 30000.0f, "%.2f", 3.0f,
          "The Secondary winding of the transformer will yield this low pass response."}},
        {&directContributionSlider,
         {kDirectContributionId, "Direct Contribution", 0.001f, 0.25f, "%.3f", 6.0f,
          "The direct amount of magnetic flux, not going through the core."}},
        {&fluxLeakageSlider,
         {kFluxLeakageId, "Flux leakage", 0.0001f, 0.1f, "%.5f", 8.0f,
          "A smaller leakage yields a fuller but more saturated sound."}},
    };
    for (const auto& row : rows)
    {
        // Fills the left of the two columns, so the slider lands in the right one.
        grid->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxALL, 5);
        *row.slider = ovxMakeTweakSlider(this, wxSize(175, 16), row.look);
        grid->Add(*row.slider, 0, wxGROW | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    }
    // Two blank cells make an empty row; the blank text after them takes the left cell of the last
    // row and leaves the right one to the Done button.
    grid->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    grid->AddSpacer(0);
    grid->Add(new wxStaticText(this, wxID_STATIC, " ", wxDefaultPosition, wxDefaultSize, 0, "staticText"), 0,
              wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    grid->Add(ovxMakeTweakDoneButton(this, kDoneId), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
}

// Turns the integer into a slider position on a logarithmic scale centred on 3: n = 3 gives ln 1 /
// 6 + 0.5 = 0.5, n = 1 about 0.317 and n = 6 about 0.616. Zero is handled apart because its
// logarithm is minus infinity; n must not be negative, which would give NaN.
float TweakModuleTransformer::coefficientOf(int n)
{
    if (n == 0)
        return 0.5f;
    return static_cast<float>(std::log(static_cast<double>(n) / 3.0) / 6.0 + 0.5);
}

// The upper bounds are exclusive: 0.25 is already "Crunch", and 0.5 is "Matched". Most comparisons
// are made in double, where a float bound may sit a hair to either side: 0.35f is slightly below
// 0.35 and is "Crunch", 0.55f slightly above 0.55 and is "Overmatched". NaN fails them all and
// ends as "Transparent".
const char* TweakModuleTransformer::matchingWord(float coefficient)
{
    const double v = coefficient;
    if (v < 0.15)
        return "Dropout";
    if (coefficient < 0.25f)
        return "Breakup";
    if (v < 0.35)
        return "Crunch";
    if (v < 0.45)
        return "Undermatched";
    if (v < 0.55)
        return "Matched";
    if (v < 0.7)
        return "Overmatched";
    if (v < 0.85)
        return "Solid";
    return "Transparent";
}

void TweakModuleTransformer::set(ovxcTransformerRecord* transformer, Sn_miscCoreAccess* module)
{
    record = transformer;
    bindModule(module);
    if (!record)
        return;
    float coefficient = 0.0f;
    int integer = 0;
    // The leakage is put right before its slider is linked and shown, so the slider starts from
    // the repaired value. The two matching fields are copied out to be judged after the lock is
    // released.
    underModuleLock([&] {
        const float leakage = record->fluxLeakage;
        if (leakage == 0.0f || std::isnan(leakage))
            record->fluxLeakage = 0.0003f;
        coefficient = record->matchingCoefficient;
        integer = record->matchingInteger;
    });
    linkSlider(primaryHighPassSlider, &record->primaryHighPass.value);
    linkSlider(secondaryLowPassSlider, &record->secondaryLowPass.value);
    linkSlider(directContributionSlider, &record->directContribution.value);
    linkSlider(matchingSlider, &record->matchingCoefficient.value, [this] { onMatchingMoved(); });
    linkSlider(fluxLeakageSlider, &record->fluxLeakage.value);
    for (ovxSlider* s : {primaryHighPassSlider, secondaryLowPassSlider, directContributionSlider, fluxLeakageSlider})
        showLinked(s);
    // A positive coefficient wins over the integer. With a coefficient of 0 and an integer of 3
    // the slider is placed at coefficientOf(3) = 0.5 instead.
    const float checked = ovxCheckedRecordFloat(coefficient);
    if (checked > 0.0f)
        showLinked(matchingSlider);
    else
        matchingSlider->setValue(coefficientOf(integer));
    // Comes last, because the word is chosen from the value the slider now holds.
    updateMatchingLabel();
}

void TweakModuleTransformer::onMatchingMoved()
{
    // A record whose integer is 0 is a plain filter whatever its coefficient: a matching chosen here
    // is meant to be heard, so the integer gives way to it.
    underModuleLock([&] {
        if (record->matchingInteger == 0)
            record->matchingInteger = -1;
    });
    updateMatchingLabel();
}

void TweakModuleTransformer::updateMatchingLabel()
{
    const float v = matchingSlider->getValue();
    // The word becomes part of a printf format, so it must not contain a percent sign. At 0.5 the
    // format is "(Matched) %0.2f", shown as "(Matched) 0.50".
    matchingSlider->setValuePrintf(wxString("(") + matchingWord(v) + ") %0.2f");
    // Refresh only marks the slider for painting; Update paints it at once, so the word keeps up
    // with a drag.
    matchingSlider->Refresh();
    matchingSlider->Update();
}

void TweakModuleTransformer::OnDone(wxCommandEvent&)
{
    endEditing(0);
}

void TweakModuleTransformer::OnCloseWindow(wxCloseEvent& event)
{
    // Passes the event on to the default close handling, without which the dialog would stay open.
    event.Skip();
}
