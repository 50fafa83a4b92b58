/*
 * Builds the cabinet module's editor panel from a table of rows, each tying a control to a
 * parameter id, and leaves the general panel work to ovxImpulsePanel. The two overrides add a
 * fixed refresh order and a fade-in restart for the two stress values.
 */
#include "convolver_gui.h"

#include "Sn_miscNativeAccess.h"

// Static, so one folder string serves every panel of this class and outlives each of them.
wxString convolver_gui::s_lastLoadFolder;

namespace
{
// Must equal OVX_PARAM_STRESS_A and OVX_PARAM_STRESS_B; the row table and afterChange both rely on
// these ids.
constexpr int kTypeA = 173;
constexpr int kTypeB = 174;
}   // namespace

convolver_gui::convolver_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                             const wxPoint& position)
    : ovxImpulsePanel(parent, core, engine, position, "convolver_background.jpg", "IDS_CONVOLVER_GUI",
                      {
                          {"IDS_HIRES", ovxGuiKind::Position, 119, false, 1},
                          {"IDS_FORCE_DOWNSAMPLING", ovxGuiKind::Position, 117, false, 1},
                          {"IDS_BRILLIANCE", ovxGuiKind::Value, 154},
                          {"IDS_BOTTOM", ovxGuiKind::Value, 155},
                          {"IDS_BASS", ovxGuiKind::Value, 150},
                          {"IDS_TREBLE", ovxGuiKind::Value, 152},
                          {"IDS_TYPE_A", ovxGuiKind::Value, kTypeA},
                          {"IDS_TYPE_B", ovxGuiKind::Value, kTypeB},
                      },
                      "impulses", "Load external *.wav IR file. (Only the file name will be stored in preset.)",
                      s_lastLoadFolder)
{
}

void convolver_gui::OnReflectPresetOnGUI()
{
    // The switches and the brilliance and bottom, the file name, then the rest.
    for (std::size_t i = 0; i < rows().size(); ++i)
    {
        // Index 4 is the bass row in the constructor's table, so inserting or moving rows there
        // shifts when the file name is refreshed.
        if (i == 4)
            reflectFileName();
        reflectRow(rows()[i]);
    }
}

void convolver_gui::afterChange(const ovxGuiControl& row)
{
    // A changed stress value restarts the engine's output fade-in from silence.
    if (row.id == kTypeA || row.id == kTypeB)
        restartFadeIn();
}
