/*
 * Edits one float owned by a module through a single slider. set() gives the slider its bounds and
 * taper and links it, after which a move reaches the float and its optional copy. set() uses the
 * slider unchecked, so CreateControls must have run first, and both floats must outlive the link.
 */
#include "TweakModuleFloat32.h"

#include "ovxSlider.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include <algorithm>

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleFloat32, ovxTweakEditorDialog);

wxBEGIN_EVENT_TABLE(TweakModuleFloat32, ovxTweakEditorDialog)
    EVT_CLOSE(TweakModuleFloat32::OnCloseWindow)
    EVT_BUTTON(TweakModuleFloat32::kDoneId, TweakModuleFloat32::OnDoneClick)
wxEND_EVENT_TABLE()

TweakModuleFloat32::TweakModuleFloat32() = default;

TweakModuleFloat32::TweakModuleFloat32(wxWindow* parent, wxWindowID id, const wxString& caption,
                                       const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

TweakModuleFloat32::~TweakModuleFloat32() = default;

bool TweakModuleFloat32::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                                const wxSize& size, long style)
{
    m_pSlider = nullptr;
    return ovxTweakEditorDialog::Create(parent, id, caption, position, size, style);
}

void TweakModuleFloat32::CreateControls()
{
    m_pSlider = ovxLayOutSingleSlider(this, {kSliderId, "Coefficient", 0.01f, 100.0f, "%.4f", 7.0f}, kDoneId);
}

void TweakModuleFloat32::set(float* value, float* copy, float firstBound, float secondBound, float logTaper,
                             Sn_miscCoreAccess* module)
{
    m_pValue = value;
    m_pCopy = copy;
    bindModule(module);
    m_pSlider->fLog = logTaper;
    // Dropping the old bindings first leaves the range change and setValue below no earlier
    // variable to write to.
    m_pSlider->bindFloat(nullptr);
    m_pSlider->bindInt(nullptr);
    m_pSlider->bindFloat2(nullptr);
    m_pSlider->minValue = std::min(firstBound, secondBound);
    m_pSlider->maxValue = std::max(firstBound, secondBound);
    // Bounds 10 and 0.5 give a range of 0.5 to 10 with the slider mirrored; equal bounds leave it
    // unmirrored.
    m_pSlider->inverted = firstBound > secondBound;
    m_pSlider->setValue(m_pSlider->value);
    m_pSlider->setLabel("Value");
    if (!value)
        return;
    linkSlider(m_pSlider, value, [this] {
        // The copy is taken from the coefficient, not from the slider, so the two agree.
        if (m_pCopy)
            underModuleLock([this] { *m_pCopy = *m_pValue; });
    });
    showLinked(m_pSlider);
}

void TweakModuleFloat32::OnDoneClick(wxCommandEvent&)
{
    endEditing(1);
}

void TweakModuleFloat32::OnCloseWindow(wxCloseEvent& event)
{
    // Without Skip the dialog's default close handling would not run.
    event.Skip();
}
