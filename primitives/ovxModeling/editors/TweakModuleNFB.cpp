/*
 * Edits one signed float as a magnitude on a slider and a sign in a check box. set binds the float
 * and splits it over the two controls, and storeValue joins them again. The scroll, check box and
 * Done handlers all go through storeValue, so edits reach the float at once and closing has
 * nothing to undo. Only the float's address is kept, so it must outlive its use by the dialog, and
 * the controls must exist before set is called.
 */
#include "TweakModuleNFB.h"

#include "ovxSlider.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleNFB, ovxTweakEditorDialog);

wxBEGIN_EVENT_TABLE(TweakModuleNFB, ovxTweakEditorDialog)
    EVT_CLOSE(TweakModuleNFB::OnCloseWindow)
    EVT_COMMAND_SCROLL(TweakModuleNFB::kSliderId, TweakModuleNFB::OnSliderScroll)
    EVT_CHECKBOX(TweakModuleNFB::kInvertedId, TweakModuleNFB::OnInvertedClick)
    EVT_BUTTON(TweakModuleNFB::kDoneId, TweakModuleNFB::OnDoneClick)
wxEND_EVENT_TABLE()

TweakModuleNFB::TweakModuleNFB() = default;

TweakModuleNFB::TweakModuleNFB(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                               const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

TweakModuleNFB::~TweakModuleNFB() = default;

bool TweakModuleNFB::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                            const wxSize& size, long style)
{
    // Cleared first; after the base call this would drop controls built during it.
    m_pSlider = nullptr;
    m_pInverted = nullptr;
    return ovxTweakEditorDialog::Create(parent, id, caption, position, size, style);
}

void TweakModuleNFB::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    auto* grid = new wxFlexGridSizer(3, 0, 0);
    top->Add(grid, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    auto text = [this](const wxString& label) {
        return new wxStaticText(this, wxID_STATIC, label, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    };
    m_pSlider = ovxMakeTweakSlider(
        this, wxSize(175, 16),
        {kSliderId, "Coefficient", 0.0f, 10.0f, "%.2f", 5.0f,
         "The coefficient is an adjustment in regard to the actual feedback according to specification."});
    m_pInverted = new wxCheckBox(this, kInvertedId, "", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                 "check");
    m_pInverted->SetToolTip(wxGetTranslation(
        "Checking this box actually invertes the phase of the feedback,\nmaking it \"positive\". In small amounts "
        "this will add pleasing distortion\nto the stage, but if going over a certain limit it will cause\n"
        "excessive feedback noise!"));
    // The grid fills row by row with three cells each, so the order of these calls is the layout.
    // The blank texts hold the first column open.
    grid->Add(text(" "), 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    grid->Add(text(wxGetTranslation("Feedback")), 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    grid->Add(m_pSlider, 0, wxGROW | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    grid->Add(text(" "), 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    grid->Add(text(wxGetTranslation("Inverted")), 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    grid->Add(m_pInverted, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    grid->Add(text(" "), 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // Holds the middle cell of the last row, which puts the Done button in the third column under
    // the slider and the check box.
    wxStaticText* note = text(" ");
    note->SetForegroundColour(wxColour(150, 0, 0));
    grid->Add(note, 0, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    grid->Add(ovxMakeTweakDoneButton(this, kDoneId), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
}

void TweakModuleNFB::set(float* value, Sn_miscCoreAccess* module)
{
    // A null value is kept as well: storeValue then returns at once, and the handlers change
    // nothing.
    m_pValue = value;
    bindModule(module);
    float stored = 0.0f;
    if (value)
        underModuleLock([&] { stored = *value; });
    // Minus infinity is no usable number either: it opens as the checked 0.5, not inverted.
    const float x = ovxCheckedRecordFloat(stored);
    // A stored -2.5 puts the slider at 2.5 and ticks the box. A stored -0 is not below zero, so it
    // opens unticked.
    m_pSlider->setValue(std::fabs(x));
    m_pInverted->SetValue(x < 0.0f);
}

void TweakModuleNFB::storeValue()
{
    if (!m_pValue)
        return;
    // The slider's stored magnitude within 0..10: a Ctrl-held drag reads in whole numbers, which
    // are not what the user set.
    float v = m_pSlider->value;
    // NaN is tested first because std::clamp would hand it back unchanged: both of its comparisons
    // are false for NaN. A reading of 12 is stored as 10.
    v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 10.0f);
    // Subtracting from zero turns 2.5 into -2.5 but keeps 0 as +0, where a plain minus sign would
    // give -0.
    if (m_pInverted->GetValue())
        v = 0.0f - v;
    // The value is worked out beforehand, so the lock covers a single assignment.
    underModuleLock([&] { *m_pValue = v; });
}

void TweakModuleNFB::OnSliderScroll(wxScrollEvent&)
{
    storeValue();
}

void TweakModuleNFB::OnInvertedClick(wxCommandEvent&)
{
    storeValue();
}

void TweakModuleNFB::OnDoneClick(wxCommandEvent&)
{
    // Stores even if no control was touched, so a stored number that set had to replace for
    // display is now replaced in the float too.
    storeValue();
    endEditing(1);
}

void TweakModuleNFB::OnCloseWindow(wxCloseEvent& event)
{
    // Nothing is stored here because each change was written as it happened; skipping lets the
    // base class close the dialog.
    event.Skip();
}
