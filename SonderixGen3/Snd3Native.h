#pragma once
// The product engine's middle layer: the editor hooks (create, destroy, refresh and size the
// editor), the tweak dialog, the about window, the user guide and the credit texts.

#include "ovxcGenericNative.h"

template <typename tFLOAT, int tQUALITYMODE>
class Snd3Native : public ovxcGenericNative<tFLOAT, tQUALITYMODE>
{
public:
    using Base = ovxcGenericNative<tFLOAT, tQUALITYMODE>;

    explicit Snd3Native(ovxFormatWrapper* host);
    ~Snd3Native() override;

    // GUI or host thread; takes the engine lock and re-reads the options.
    ovxEditorSize getEditorSize() override;
    bool supportsModuleTweak() override { return true; }
    // GUI thread: the modal tweak dialog of a module panel, one at a time.
    bool openModuleTweak(ovxModulePanelAccess* panel) override;
    wxString getLibraryCredits() override;
    wxString getContributorCredits() override;
    wxString getUserGuideFileName() override { return "userguide.pdf"; }
    // GUI thread: the about window over parent; it closes and frees itself.
    void OnOpenAbout(wxWindow* parent) override;
    const char* getProductName() override = 0;

    ovxEditorAccess* OnCreateGUI(wxWindow* parent) override;
    void OnDestroyGUI() override;
    void OnRefreshGUI() override;
    // Any thread: the chain header refills its program and bank lists on the GUI thread.
    void OnRefreshProgramLists() override;
    void verifyParamMap() override;
    using Base::verifyParamMap;
    bool OnIsModuleChainEngine() override { return true; }
    void LoadModuleCoreCategories() override {}
    void LoadModuleCoreList() override {}

    // The lines the about window shows, in order.
    std::vector<wxString> aboutLines();
};

extern template class Snd3Native<float, 0>;
extern template class Snd3Native<double, 1>;
