/*
 * Builds the phaser's panel from a table of controls and parameter ids, and words the tips of the
 * sweep's two ends in hertz. A preset load and a turned end knob both lead to updateSweepTips,
 * which takes the settings from the controls and the rate from the core. The static sweepEndHz and
 * sweepEndTip turn these into text and keep no state.
 */
#include "fx_03_gui.h"

#include "Sn_miscCoreAccess.h"
#include "ovxControl.h"
#include "ovxSkinText.h"

#include <cmath>

namespace
{
constexpr int kFrom = 29, kTo = 30;
constexpr double kPi = 3.14159265358979323846;
}   // namespace

fx_03_gui::fx_03_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "fx_03_background.jpg", "IDS_FX_03_GUI",
                   {
                       {"IDS_FROM_FREQ", ovxGuiKind::Value, kFrom},
                       {"IDS_TO_FREQ", ovxGuiKind::Value, kTo},
                       {"IDS_RATE", ovxGuiKind::Value, 31},
                       {"IDS_FEEDBACK", ovxGuiKind::Value, 142},
                       {"IDS_DEPTH", ovxGuiKind::Value, 144},
                       {"IDS_COLORING_AMOUNT", ovxGuiKind::Value, 163},
                       {"IDS_STEREO", ovxGuiKind::Value, 145},
                       {"IDS_SINE", ovxGuiKind::Mode, 185, true, 1},
                       {"IDS_RAMP", ovxGuiKind::Mode, 185, true, 0},
                   })
{
}

double fx_03_gui::sweepEndHz(double setting, double rate)
{
    // The negated comparison also catches a NaN rate; a rate of 0 would divide by zero, an
    // infinite one would give NaN.
    if (!(rate > 0.0) || !std::isfinite(rate) || !std::isfinite(setting))
        return setting;
    // The arctangent stays below pi / 2, so the result stays below half the rate: 10000 at 48 kHz
    // gives about 6032 Hz.
    return rate / kPi * std::atan(2.0 * setting / rate);
}

wxString fx_03_gui::sweepEndTip(const char* end, float setting, double rate)
{
    const double hz = sweepEndHz(static_cast<double>(setting), rate);
    return wxString::Format("%s: %.0f Hz", end, std::isfinite(hz) ? hz : 0.0);
}

void fx_03_gui::OnReflectPresetOnGUI()
{
    // The rows go first, because the tips are read from the controls and would otherwise show the
    // values before the load.
    ovxModuleGui::OnReflectPresetOnGUI();
    updateSweepTips(-1);
}

void fx_03_gui::afterChange(const ovxGuiControl& row)
{
    if (row.id == kFrom || row.id == kTo)
        updateSweepTips(row.id);
}

void fx_03_gui::updateSweepTips(int turnedId)
{
    // The rate the module's stages run at (four times the host's in the mix-down engine).
    Sn_miscCoreAccess* core = moduleCore();
    const double rate = core ? static_cast<double>(core->getHostSampleRate()) : 0.0;
    const struct
    {
        const char* xrc;
        const char* end;
        int id;
    } ends[] = {{"IDS_FROM_FREQ", "From", kFrom}, {"IDS_TO_FREQ", "To", kTo}};
    for (const auto& e : ends)
        if (ovxControl* c = control(e.xrc))
            c->setToolTip(ovxLiteralFormat(sweepEndTip(e.end, controlValue(c), rate)), e.id == turnedId);
}
