/*
 * Describes the panel to snd3CompressorPanel as a table of value controls and one meter. The ids
 * must match those of compressor2: 113 is its kOutputLevel, and the others are answered by its
 * compressor. The closing 24.0f is the reduction that fills the bar.
 */
#include "compressor2_gui.h"

compressor2_gui::compressor2_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                 const wxPoint& position)
    : snd3CompressorPanel(parent, core, engine, position, "compressor2_background.jpg", "IDS_COMPRESSOR2_GUI",
                          {
                              {"IDS_COMPRESSION", ovxGuiKind::Value, 110},
                              {"IDS_THRESHOLD", ovxGuiKind::Value, 111},
                              {"IDS_ATTACK", ovxGuiKind::Value, 206},
                              {"IDS_RELEASE", ovxGuiKind::Value, 207},
                              {"IDS_VOLUME", ovxGuiKind::Value, 113},
                              {"IDS_PROGRESS_COMPRESSION", ovxGuiKind::Meter, 120},
                          },
                          24.0f)
{
}
