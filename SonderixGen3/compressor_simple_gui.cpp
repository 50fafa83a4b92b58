/*
 * Hands the base panel a background, a string id and a table tying each control to a parameter
 * number; no other work happens here.
 */
#include "compressor_simple_gui.h"

// Attack is id 262 here but 206 on the tube compressor's panel, so that row cannot be copied
// between them.
compressor_simple_gui::compressor_simple_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                             const wxPoint& position)
    : snd3CompressorPanel(parent, core, engine, position, "comp_simple_background.jpg", "IDS_COMPRESSOR_SIMPLE_GUI",
                          {
                              {"IDS_COMPRESSION", ovxGuiKind::Value, 110},
                              {"IDS_THRESHOLD", ovxGuiKind::Value, 111},
                              {"IDS_ATTACK_MS", ovxGuiKind::Value, 262},
                              {"IDS_VOLUME", ovxGuiKind::Value, 113},
                              {"IDS_PROGRESS_COMPRESSION", ovxGuiKind::Meter, 120},
                          },
                          -24.0f)
{
}
