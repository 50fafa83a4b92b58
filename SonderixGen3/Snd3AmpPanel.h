#pragma once
// The base of the amp, preamp and power-amp panels: a table of controls on the one panel base, the
// button group where the face leaves room for it, and the rule the panel follows when its module is
// switched on or off.

#include "ovxModuleGui.h"

#include <utility>

enum class snd3AmpEnableRule
{
    // Every control follows the module's on/off state.
    Base,
    // As Base, then the panel is shown again (its channel rules re-applied).
    BaseThenReflect,
    // Only the panel's own reflection enables its controls; the button group keeps its state.
    ReflectOnly,
};

class snd3AmpPanel : public ovxModuleGui
{
public:
    snd3AmpPanel(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position,
                 const char* background, const char* xrcPanel, std::vector<ovxGuiControl> rows,
                 wxPoint buttonGroup, snd3AmpEnableRule rule)
        : ovxModuleGui(parent, core, engine, position, background, xrcPanel, std::move(rows)),
          m_buttonGroup(buttonGroup),
          m_rule(rule)
    {
    }

    wxPoint getButtonGroupPosition() override { return m_buttonGroup; }

    void doEnableDisableAllControls() override
    {
        if (m_rule != snd3AmpEnableRule::ReflectOnly)
            ovxModuleGui::doEnableDisableAllControls();
        // (A panel whose module has gone shows nothing new.)
        if (m_rule != snd3AmpEnableRule::Base && moduleCore())
            OnReflectPresetOnGUI();
    }

protected:
    // The controls, then each control enabled while the module is on and the panel's channel rules
    // (isUsable) let it take input: the reflection of a panel with such rules.
    void reflectWithChannelRules()
    {
        ovxModuleGui::OnReflectPresetOnGUI();
        const bool active = moduleActive();
        for (const ovxGuiControl& row : rows())
            enableRow(row.xrcName, active && isUsable(row));
    }

private:
    wxPoint m_buttonGroup;
    snd3AmpEnableRule m_rule;
};
