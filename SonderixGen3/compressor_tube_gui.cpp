/*
 * Builds the tube compressor's panel from one table, whose numbers are parameter ids that
 * compressor_tube handles itself or passes to its detector.
 */
#include "compressor_tube_gui.h"

// Ids 19, 113 and 208 must stay equal to kBassCut, kOutputLevel and kSaturation. Bass cut is a
// Switch because setParameter takes it from the bool argument, not the float.
compressor_tube_gui::compressor_tube_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                         const wxPoint& position)
    : snd3CompressorPanel(parent, core, engine, position, "compressor_tube_background.jpg", "IDS_COMPRESSOR_TUBE_GUI",
                          {
                              {"IDS_COMPRESSION", ovxGuiKind::Value, 110},
                              {"IDS_THRESHOLD", ovxGuiKind::Value, 111},
                              {"IDS_ATTACK", ovxGuiKind::Value, 206},
                              {"IDS_RELEASE", ovxGuiKind::Value, 207},
                              {"IDS_VOLUME", ovxGuiKind::Value, 113},
                              {"IDS_SATURATION", ovxGuiKind::Value, 208},
                              {"IDS_BASSCUT", ovxGuiKind::Switch, 19},
                              {"IDS_PROGRESS_COMPRESSION", ovxGuiKind::Meter, 120},
                          },
                          48.0f)
{
}
