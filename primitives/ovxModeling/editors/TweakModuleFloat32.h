#pragma once
// The coefficient editor: one float of the module on a slider between the page's bounds, with the
// page's taper. Each move writes the coefficient (and the module's running copy of it, when there
// is one) at once under the module's engine lock; a module that reads it only when prepared takes
// it when its opener prepares it again. "Done" and the close box keep what was set.
//
// GUI thread only.

#include "ovxTweakEditorSupport.h"

class TweakModuleFloat32 : public ovxTweakEditorDialog
{
public:
    static constexpr int kSliderId = 10001;
    static constexpr int kDoneId = 10027;

    TweakModuleFloat32();
    TweakModuleFloat32(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                       const wxSize& size, long style);
    ~TweakModuleFloat32() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position, const wxSize& size,
                long style);
    void CreateControls() override;

    // The coefficient and its copy (or none) between the two bounds (a greater first bound mirrors
    // the slider), with the taper (negative: linear).
    void set(float* value, float* copy, float firstBound, float secondBound, float logTaper,
             Sn_miscCoreAccess* module = nullptr);

    void OnDoneClick(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    float* m_pValue = nullptr;
    float* m_pCopy = nullptr;
    ovxSlider* m_pSlider = nullptr;

private:
    wxDECLARE_DYNAMIC_CLASS(TweakModuleFloat32);
    wxDECLARE_EVENT_TABLE();
};
