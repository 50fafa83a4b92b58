/*
 * Lays out the tremolo's panel and keeps its two steepness controls in step with the mode.
 * isUsable holds the rule and enableWaveform applies it to both rows, after a mode change and
 * after each reflection of the preset.
 */
#include "fx_tremolo_gui.h"

namespace
{
constexpr int kTubeMode = 185;
constexpr int kUp = 187;
constexpr int kDown = 188;
const char* const kWaveform[] = {"IDS_UP", "IDS_DOWN"};
}   // namespace

// The tube and digital buttons share id 185 and differ in their last field: 1 selects tube, 0
// digital.
fx_tremolo_gui::fx_tremolo_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                               const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "fx_tremolo_background.jpg", "IDS_FX_TREMOLO_GUI",
                   {
                       {"IDS_SPEED", ovxGuiKind::Value, 167},
                       {"IDS_DEPTH", ovxGuiKind::Value, 166},
                       {"IDS_UP", ovxGuiKind::Value, kUp, false},
                       {"IDS_DOWN", ovxGuiKind::Value, kDown, false},
                       {"IDS_TUBE", ovxGuiKind::Mode, kTubeMode, false, 1},
                       {"IDS_DIGITAL", ovxGuiKind::Mode, kTubeMode, false, 0},
                   })
{
}

bool fx_tremolo_gui::isUsable(const ovxGuiControl& row)
{
    if (!ovxModuleGui::isUsable(row))
        return false;
    if (row.id != kUp && row.id != kDown)
        return true;
    // A module that does not answer counts as in tube mode, as its buttons show.
    bool tube = true;
    // The query must succeed and report digital; if it fails, the steepness rows stay disabled.
    return getParamBool(kTubeMode, &tube) && !tube;
}

void fx_tremolo_gui::enableWaveform()
{
    const bool active = moduleActive();
    for (const char* name : kWaveform)
        if (const ovxGuiControl* row = rowOf(name))
            enableRow(name, active && isUsable(*row));
}

void fx_tremolo_gui::afterChange(const ovxGuiControl& row)
{
    // Both mode buttons carry this id, so a change through either one updates the steepness rows.
    if (row.id == kTubeMode)
        enableWaveform();
}

void fx_tremolo_gui::OnReflectPresetOnGUI()
{
    ovxModuleGui::OnReflectPresetOnGUI();
    // Runs after the base's reflection so that the mode rule has the last word on these rows.
    enableWaveform();
}

void fx_tremolo_gui::doEnableDisableAllControls()
{
    ovxModuleGui::doEnableDisableAllControls();
    // (A panel whose module has gone shows nothing new.)
    if (moduleCore())
        OnReflectPresetOnGUI();
}
