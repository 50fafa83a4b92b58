#pragma once
// The base of the amp, preamp and power-amp panels: a table of controls on the one panel base, the
// button group where the face leaves room for it, and the rule the panel follows when its module is
// switched on or off.

#include "ovxControl.h"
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

    // Moving a switch (a value control used as a switch) shows the whole panel again, so that what
    // the module made of the switch shows everywhere.
    void reflectAfterSwitches() { m_reflectAfterSwitches = true; }
    void afterChange(const ovxGuiControl& row) override
    {
        if (m_reflectAfterSwitches && row.kind == ovxGuiKind::Position)
            OnReflectPresetOnGUI();
    }

    // Puts each switch row (a value control used as a switch) at exactly the position its bool
    // holds, for faces whose switches stand on a position rather than in its middle.
    void showPositionsExactly()
    {
        for (const ovxGuiControl& row : rows())
        {
            bool on = false;
            if (row.kind == ovxGuiKind::Position && control(row.xrcName) && getParamBool(row.id, &on))
                control(row.xrcName)->setValue(static_cast<float>(on ? row.constant : 1 - row.constant));
        }
    }

private:
    wxPoint m_buttonGroup;
    snd3AmpEnableRule m_rule;
    bool m_reflectAfterSwitches = false;
};
