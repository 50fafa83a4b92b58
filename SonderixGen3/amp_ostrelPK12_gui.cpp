/*
 * Binds the panel's ten controls to parameter ids and hands that table to snd3AmpPanel, leaving
 * the background picture and the XRC panel name to the caller so that a derived panel can share
 * the wiring.
 */
#include "amp_ostrelPK12_gui.h"

amp_ostrelPK12_gui::amp_ostrelPK12_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                       const wxPoint& position, const char* background, const char* xrcPanel)
    : snd3AmpPanel(parent, core, engine, position, background, xrcPanel,
                   {
                       {"IDS_DRIVE", ovxGuiKind::Value, 106},
                       {"IDS_RYTHM", ovxGuiKind::Value, 107},
                       {"IDS_MASTER", ovxGuiKind::Value, 23},
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
                       {"IDS_BASS", ovxGuiKind::Value, 1},
                       {"IDS_TREBLE", ovxGuiKind::Value, 3},
                       {"IDS_MID", ovxGuiKind::Value, 2},
                       // Each switch is on at its second position.
                       {"IDS_MIDPULLTHICK", ovxGuiKind::Position, 19, true, 1},
                       {"IDS_CHANNEL", ovxGuiKind::Position, 21, true, 1},
                       {"IDS_BRITE", ovxGuiKind::Position, 20, true, 1},
                   },
                   wxPoint(674, 57), snd3AmpEnableRule::BaseThenReflect)
{
    // The base constructor has taken the table by now, the three Position entries included, so the
    // switches are in place when this is called.
    reflectAfterSwitches();
}
