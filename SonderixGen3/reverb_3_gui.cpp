/*
 * Describes the convolution reverb's controls and impulse folder to the shared impulse panel,
 * which does the rest.
 */
#include "reverb_3_gui.h"

wxString reverb_3_gui::s_lastLoadFolder;

// The numbers are the module's parameter ids and must match its header: 162 is the amount, 12, 16
// and 65 the low, mid and high gains.
reverb_3_gui::reverb_3_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                           const wxPoint& position)
    : ovxImpulsePanel(parent, core, engine, position, "reverb_3_background.jpg", "IDS_REVERB_3_GUI",
                      {
                          {"IDS_WET_MIX", ovxGuiKind::Value, 162},
                          {"IDS_LOW", ovxGuiKind::Value, 12},
                          {"IDS_MID", ovxGuiKind::Value, 16},
                          {"IDS_HIGH", ovxGuiKind::Value, 65},
                      },
                      "reverbs", "Load external *.wav file. (Only the file name will be stored in preset.)",
                      s_lastLoadFolder)
{
}

void reverb_3_gui::OnReflectPresetOnGUI()
{
    reflectFileName();
    ovxImpulsePanel::OnReflectPresetOnGUI();
}
