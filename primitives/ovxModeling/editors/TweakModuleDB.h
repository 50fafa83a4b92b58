#pragma once
// The level editor: one level in dB on a slider (-32 to 32 dB) that the module turns into linear
// gains (and their inverses) while it plays. Each move writes the level and every gain at once,
// under the module's engine lock, so the gains always stand at the level's factor, e^(dB / 8.656),
// or at the module's own factor of it when the page brings one.
// "Done" and the close box keep what was set.
//
// GUI thread only.

#include "ovxTweakEditorSupport.h"

class TweakModuleDB : public ovxTweakEditorDialog
{
public:
    static constexpr int kSliderId = 10001;
    static constexpr int kDoneId = 10027;

    TweakModuleDB();
    TweakModuleDB(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                  const wxSize& size, long style);
    ~TweakModuleDB() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position, const wxSize& size,
                long style);
    void CreateControls() override;

    // The level and the first of count gain and inverse-gain variables (the inverse ones may be
    // missing) of a real-time or of a mix-down module, and the module's factor of a level (none:
    // gainOf).
    void set(float* level, float* gains, float* inverseGains, int count, Sn_miscCoreAccess* module = nullptr,
             float (*levelGain)(float) = nullptr);
    void set(float* level, double* gains, double* inverseGains, int count, Sn_miscCoreAccess* module = nullptr,
             float (*levelGain)(float) = nullptr);
    // The linear factor of a level, as the modules compute it.
    static float gainOf(float dB);

    void OnDoneClick(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    float* m_pLevel = nullptr;
    float* m_pGains = nullptr;
    float* m_pInverseGains = nullptr;
    double* m_pGainsD = nullptr;
    double* m_pInverseGainsD = nullptr;
    int m_iCount = 0;
    float (*m_pLevelGain)(float) = nullptr;
    ovxSlider* m_pSlider = nullptr;

private:
    void bindLevel(float* level, int count, Sn_miscCoreAccess* module, float (*levelGain)(float));
    // The gains from the stored level (under the lock: the audio thread reads them).
    void storeGains();

    wxDECLARE_DYNAMIC_CLASS(TweakModuleDB);
    wxDECLARE_EVENT_TABLE();
};
