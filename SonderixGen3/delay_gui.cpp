/*
 * Builds one panel for both pedals from a table of rows and keeps the delay time's tip in step
 * with its control. The core's module name picks the rows, while the class picks the background. A
 * changed control reaches the tip through afterChange, a preset through OnReflectPresetOnGUI.
 */
#include "delay_gui.h"

#include "Sn_miscCoreAccess.h"
#include "ovxControl.h"
#include "ovxPushButton.h"
#include "ovxSkinText.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int kDelayTime = 190;

// "delay2" has no taps 2 and 3.
bool hasTwoTaps(Sn_miscCoreAccess* core)
{
    // A null core counts as the four-tap pedal, so no row is removed.
    return core && std::strcmp(core->moduleName(), "delay2") == 0;
}

std::vector<ovxGuiControl> delayRows(bool twoTaps)
{
    std::vector<ovxGuiControl> rows = {
        {"IDS_DELAY", ovxGuiKind::Value, kDelayTime},
        {"IDS_TAP_DIRECT", ovxGuiKind::Value, 191},
        {"IDS_TAP1", ovxGuiKind::Value, 192},
        {"IDS_TAP2", ovxGuiKind::Value, 193},
        {"IDS_TAP3", ovxGuiKind::Value, 194},
        {"IDS_FEEDBACK", ovxGuiKind::Value, 142},
        {"IDS_MIX", ovxGuiKind::Value, 141},
        {"IDS_DEPTH", ovxGuiKind::Value, 144},
        // A tap is no automation: the module measures the time between presses.
        {"IDS_TAP", ovxGuiKind::Trigger, 197, false},
    };
    // Indices 3 and 4 are taps 2 and 3, the end being exclusive; a row inserted ahead of them
    // shifts these numbers.
    if (twoTaps)
        rows.erase(rows.begin() + 3, rows.begin() + 5);
    return rows;
}
}   // namespace

delay_gui::delay_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : delay_gui(parent, core, engine, position, "delay_background.jpg")
{
}

// The core is asked twice because the base class needs the rows before m_twoTaps is initialised.
delay_gui::delay_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position,
                     const char* background)
    : ovxModuleGui(parent, core, engine, position, background, "IDS_DELAY_GUI", delayRows(hasTwoTaps(core))),
      m_twoTaps(hasTwoTaps(core))
{
}

delay2_gui::delay2_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : delay_gui(parent, core, engine, position, "delay2_background.jpg")
{
}

void delay_gui::adaptFace()
{
    // Only reflection turns the tap button off: no release timer.
    if (ovxPushButton* tap = button("IDS_TAP"))
        tap->releaseDelay = -1;
    // delayRows leaves out the same two taps, so no row refers to a destroyed control.
    if (m_twoTaps)
        for (const char* name : {"IDS_TAP3", "ID_OVXSTATICTEXT4", "IDS_TAP2", "ID_OVXSTATICTEXT3"})
            if (wxWindow* w = FindWindow(wxXmlResource::GetXRCID(name)))
                w->Destroy();
}

void delay_gui::afterChange(const ovxGuiControl& row)
{
    if (row.id == kDelayTime)
        updateDelayTip(true);
}

void delay_gui::OnReflectPresetOnGUI()
{
    ovxModuleGui::OnReflectPresetOnGUI();
    updateDelayTip(false);
}

wxString delay_gui::delayTip(float ms)
{
    const wxString fine = "\n(Press and hold SHIFT for greater precision.)";
    // Negated so that a NaN has no tempo either; NaN and infinity print as 0. Above zero, 300 ms
    // gives 60000 / 300 = 200 BPM.
    if (!(ms > 0.0f) || !std::isfinite(ms))
        return wxString::Format("Delay: %.0f ms (no tempo)", std::isfinite(ms) ? ms : 0.0f) + fine;
    const float bpm = 60000.0f / ms;
    return wxString::Format("Delay: %.0f ms (%.0f BPM)", ms, bpm) + fine;
}

void delay_gui::updateDelayTip(bool showNow)
{
    if (ovxControl* time = control("IDS_DELAY"))
        time->setToolTip(ovxLiteralFormat(delayTip(controlValue(time))), showNow);
}
