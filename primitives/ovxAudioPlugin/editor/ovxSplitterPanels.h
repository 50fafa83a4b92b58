#pragma once
// The panels of the three routing modules: utl_splitter_a_gui serves both splitters and names the
// branch that starts there; utl_splitter_merge_gui carries the merge module's pan of each branch,
// dry/wet mix, invert of branch B, the blend text and the button that resets the blend.

#include "ovxModulePanel.h"

class ovxControl;
class ovxPushButton;
class ovxStaticText;

class utl_splitter_a_gui : public ovxModulePanel
{
public:
    utl_splitter_a_gui(wxWindow* parentEditor, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                       const wxPoint& position);

    unsigned getButtonGroupFeatures() override { return 0; }
    wxString getBackgroundName() override;
    bool OnCreatePanelAndControls() override;
    wxPoint getButtonGroupPosition() override { return wxPoint(674, 4); }
    void OnReflectPresetOnGUI() override {}

    bool m_bBranchB = false;
};

class utl_splitter_merge_gui : public ovxModulePanel
{
public:
    using ovxModulePanel::ovxModulePanel;

    unsigned getButtonGroupFeatures() override { return 0; }
    wxString getBackgroundName() override { return "utl_splitter_merge_background.jpg"; }
    bool OnCreatePanelAndControls() override;
    void OnReflectPresetOnGUI() override;

    // The blend text of a mix value: branch A's share, "/", branch B's ("70/30" for 30).
    static wxString blendText(float mix);

    void OnPanA(wxScrollEvent& event);
    void OnPanB(wxScrollEvent& event);
    void OnMix(wxScrollEvent& event);
    void OnInvert(wxCommandEvent& event);
    void OnResetBlend(wxCommandEvent& event);

    ovxControl* m_pPanA = nullptr;
    ovxControl* m_pPanB = nullptr;
    ovxControl* m_pMix = nullptr;
    ovxPushButton* m_pInvert = nullptr;
    ovxStaticText* m_pBlend = nullptr;

private:
    void showBlend(float mix);

    wxDECLARE_EVENT_TABLE();
};
