#include "ovxTweakEditorSupport.h"

#include "Sn_miscNativeAccess.h"
#include "chooseModuleDialog.h"
#include "ovxModulePanel.h"
#include "ovxPlatformThreads.h"
#include "ovxSlider.h"
#include "ovxSpeakerModelEditors.h"
#include "ovxTrace.h"

#include <wx/sizer.h>

#include <cmath>

namespace
{
// The float check reports as the number checks of the control layer do.
const char* const kCheckSource = "primitives/ovxCrackers";
}  // namespace

ovxSlider* ovxMakeTweakSlider(wxWindow* parent, const wxSize& size, const ovxTweakSliderLook& look)
{
    auto* slider = new ovxSlider(parent, look.id, wxDefaultPosition, size, wxNO_BORDER, wxDefaultValidator, "control");
    slider->fLog = look.taper;
    slider->setType(look.type);
    slider->setBitmapPath("skins");
    slider->setValue(look.value);
    slider->setVertical(false);
    slider->setLabel(look.label);
    slider->setMax(look.high);
    slider->setMin(look.low);
    slider->setValuePrintf(look.format);
    if (look.tip)
        slider->SetToolTip(wxGetTranslation(look.tip));
    return slider;
}

float ovxCheckedRecordFloat(float value)
{
    if (value == 0.0f)
        return value;
    if (std::isnan(value))
    {
        trace(kCheckSource, __LINE__, OVX_LOG_BUG, "Number was NAN");
        return 0.5f;
    }
    if (!std::isfinite(value))
    {
        trace(kCheckSource, __LINE__, OVX_LOG_BUG, "Number was not finite");
        return 0.5f;
    }
    if (std::fpclassify(value) == FP_SUBNORMAL)
    {
        trace(kCheckSource, __LINE__, OVX_LOG_BUG, "Number was denormal");
        return 0.0f;
    }
    return value;
}

wxIMPLEMENT_ABSTRACT_CLASS(ovxTweakEditorDialog, wxDialog);

bool ovxTweakEditorDialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                                  const wxSize& size, long style)
{
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, caption, position, size, style, "dialog");
    CreateControls();
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    m_modal.set(this, ovxFindEditor(parent));
    Bind(wxEVT_CHAR_HOOK, &ovxTweakEditorDialog::OnCharHook, this);
    return true;
}

bool ovxTweakEditorDialog::underModuleLock(const std::function<void()>& access)
{
    ovxModulePanel* panel = nullptr;
    for (wxWindow* w = GetParent(); w && !panel; w = w->GetParent())
        panel = dynamic_cast<ovxModulePanel*>(w);
    if (!m_pModule || !panel || !panel->engine())
    {
        ovxModuleEngineLock lock(m_pModule);
        access();
        return true;
    }
    // A module leaves its panel under the engine lock before it goes: while we hold the lock and
    // the panel still shows it, it is there.
    ovxCriticalSectionLocker lock(*panel->engine()->getEngineLock());
    if (panel->moduleCore() != m_pModule)
        return false;
    access();
    return true;
}

void ovxTweakEditorDialog::OnCharHook(wxKeyEvent& event)
{
    // The editors have no cancel button for the toolkit to press on Escape.
    if (event.GetKeyCode() == WXK_ESCAPE)
        Close();
    else
        event.Skip();
}

void ovxTweakEditorDialog::endEditing(int code)
{
    if (IsModal())
        EndModal(code);
    else
        SetReturnCode(code);
}
