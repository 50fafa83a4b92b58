#pragma once
// The plug-in host's panel: the hosted plug-in's name (or which plug-in is missing), its programs,
// the button of its editor window, the plug-in manager's button, and the input and output levels.
// It talks to the plug-in only through the module's parameters.

#include "ovxModuleGui.h"

class ovxDropDown;
class ovxPushButton;
class ovxStaticText;

class vsthost_gui : public ovxModuleGui
{
public:
    // The programs the list shows at most.
    static constexpr int kMaxPrograms = 128;

    vsthost_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);

    void OnReflectPresetOnGUI() override;
    // The editor button takes input only while the module runs with a plug-in loaded.
    void doEnableDisableAllControls() override;

    void OnButtonGUI(wxCommandEvent& event);
    void OnButtonLoad(wxCommandEvent& event);
    void OnDropDownPresets(wxCommandEvent& event);

    // The name line: the plug-in's name, the plug-in a preset names that is missing, or the host's.
    wxString nameLine();
    // Lends the module the plug-in manager and the editor window (the editor layer's registration).
    static void installModuleHooks();

protected:
    void adaptFace() override;
    // What the module counted on the audio thread goes to the session log from here.
    void OnPoll() override;

private:
    bool pluginLoaded();

    ovxPushButton* m_pOpenGui = nullptr;
    ovxStaticText* m_pProductName = nullptr;
    ovxDropDown* m_pPresets = nullptr;
};
