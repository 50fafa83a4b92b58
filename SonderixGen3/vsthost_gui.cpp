#include "vsthost_gui.h"

#include "ovxByteText.h"
#include "ovxDropDown.h"
#include "ovxPushButton.h"
#include "ovxStaticText.h"
#include "ovxTrace.h"
#include "vsthost.h"
#include "vstpluginsgui.h"

#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

namespace
{
constexpr int kOutputLevel = OVX_PARAM_VSTHOST_OUTPUT_LEVEL;
constexpr int kInputLevel = OVX_PARAM_VSTHOST_INPUT_LEVEL;
constexpr const char* kAutoScanKey = "Auto Scan VSTs";
}

vsthost_gui::vsthost_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "vsthost_background.jpg", "IDS_VSTHOST_GUI",
                   {
                       {"IDS_INPUT", ovxGuiKind::Value, kInputLevel},
                       {"IDS_OUTPUT", ovxGuiKind::Value, kOutputLevel},
                   })
{
}

void vsthost_gui::adaptFace()
{
    m_pOpenGui = dynamic_cast<ovxPushButton*>(FindWindow(wxXmlResource::GetXRCID("IDS_OPEN_GUI")));
    m_pProductName = dynamic_cast<ovxStaticText*>(FindWindow(wxXmlResource::GetXRCID("IDS_PRODUCTNAME")));
    m_pPresets = dynamic_cast<ovxDropDown*>(FindWindow(wxXmlResource::GetXRCID("IDS_DROPDOWN_PRESETS")));
    if (m_pOpenGui)
        Bind(wxEVT_BUTTON, &vsthost_gui::OnButtonGUI, this, m_pOpenGui->GetId());
    if (wxWindow* load = FindWindow(wxXmlResource::GetXRCID("IDS_LOAD")))
        Bind(wxEVT_BUTTON, &vsthost_gui::OnButtonLoad, this, load->GetId());
    if (m_pPresets)
        Bind(wxEVT_COMBOBOX, &vsthost_gui::OnDropDownPresets, this, m_pPresets->GetId());
    startPolling(kPollIntervalMs, nullptr);
}

void vsthost_gui::OnPoll()
{
    // A program change on another thread may delete the module at any tick: it is asked under the
    // engine lock while the panel shows it (a line in the session log, once a second at most).
    withModule([](Sn_miscCoreAccess& core) {
        if (auto* module = dynamic_cast<vsthostAccess*>(&core))
            module->reportPluginCounts();
    });
}

bool vsthost_gui::pluginLoaded()
{
    // The module writes the answer without reporting the id as handled.
    bool loaded = false;
    getParamBool(OVX_PARAM_VSTHOST_LOADED, &loaded);
    return loaded;
}

wxString vsthost_gui::nameLine()
{
    wxString name;
    getParamString(OVX_PARAM_VSTHOST_NAME, &name);
    if (!name.empty())
        return name;
    // A preset's plug-in that did not load is named, so that the user knows what to install; the
    // module is asked as the poll asks it.
    wxString line;
    withModule([&](Sn_miscCoreAccess& core) {
        auto* module = dynamic_cast<vsthostAccess*>(&core);
        if (!module || !module->isPluginMissing())
            return;
        const wxString missing = ovxTextFromBytes(module->missingPluginName());
        const wxString shown = missing.empty() ? wxString::Format("id %d", int(module->missingPluginID())) : missing;
        line = (module->isLoadPending() ? "Loading " : "Missing: ") + shown;
    });
    return line.empty() ? wxString("Sonderix VST host") : line;
}

void vsthost_gui::OnReflectPresetOnGUI()
{
    doEnableDisableAllControls();
    if (m_pProductName)
    {
        m_pProductName->setLabel(nameLine());
        m_pProductName->refresh(false);
    }
    if (m_pPresets)
    {
        m_pPresets->clearItems();
        for (int index = 0; index < kMaxPrograms; ++index)
        {
            setParamInt(OVX_PARAM_VSTHOST_PROGRAM_INDEX, index, false);
            wxString program;
            getParamString(OVX_PARAM_VSTHOST_PROGRAM_NAME, &program);
            if (program.empty())
                break;
            m_pPresets->addItem(program, index, false);
        }
    }
    // The two levels.
    ovxModuleGui::OnReflectPresetOnGUI();
}

void vsthost_gui::doEnableDisableAllControls()
{
    ovxModuleGui::doEnableDisableAllControls();
    if (m_pOpenGui)
        m_pOpenGui->Enable(moduleActive() && pluginLoaded());
}

void vsthost_gui::OnButtonGUI(wxCommandEvent&)
{
    OVX_SCOPE("vsthost_gui::OnButtonGUI");
    setParamBool(OVX_PARAM_VSTHOST_EDITOR, false, false);
}

void vsthost_gui::OnButtonLoad(wxCommandEvent&)
{
    OVX_SCOPE("vsthost_gui::OnButtonLoad");
    // A panel whose module left has nothing to load into: the engine's output plays on.
    if (!moduleCore())
        return;
    if (engine())
        engine()->doSkipProcessing(false, false);
    setParamBool(OVX_PARAM_VSTHOST_MANAGE, true, false);
    OnReflectPresetOnGUI();
    if (engine())
        engine()->dontSkipProcessing();
}

void vsthost_gui::OnDropDownPresets(wxCommandEvent&)
{
    if (m_pPresets)
        setParamInt(OVX_PARAM_VSTHOST_PROGRAM, m_pPresets->getSelectedId(), false);
}

void vsthost_gui::installModuleHooks()
{
    vsthostGuiHooks hooks;
    hooks.managePlugins = [](wxWindow* parent) {
        // The auto-scan switch lives in the options file, read at each opening; the dialog's
        // check box writes it back.
        auto* panel = dynamic_cast<ovxModulePanel*>(parent);
        Sn_miscNativeAccess* engine = panel ? panel->engine() : nullptr;
        bool autoScan = engine ? engine->getBoolOption(kAutoScanKey, true) : true;
        const bool before = autoScan;
        // The panel may go while the dialog is open (the chain rebuilt by a program change).
        wxWeakRef<wxWindow> opener(parent);
        const std::string path = VSTpluginsgui::choosePlugin(parent, &autoScan);
        if (engine && opener && autoScan != before)
            engine->setBoolOption(kAutoScanKey, autoScan);
        return path;
    };
    hooks.toggleEditor = [](ovxVSThost& host, wxWindow* parent) { host.toggleGUI(parent); };
    hooks.closeEditor = [](ovxVSThost& host) { host.closeGUI(); };
    vsthostSetGuiHooks(std::move(hooks));
}
