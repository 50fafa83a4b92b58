/*
 * Sets up the pedal's panel through its base class, with three value controls and one meter, each
 * tied to a parameter id of the module.
 */
#include "limiter_gui.h"

// The meter's id 120 is answered by the module's getParameter alone; its setParameter rejects it.
limiter_gui::limiter_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                         const wxPoint& position)
    : snd3CompressorPanel(parent, core, engine, position, "limiter_background.jpg", "IDS_LIMITER_GUI",
                          {
                              {"IDS_THRESHOLD", ovxGuiKind::Value, 111},
                              {"IDS_ATTACK_MS", ovxGuiKind::Value, 262},
                              // The limiter's own output level, not the compressors' 113.
                              {"IDS_VOLUME", ovxGuiKind::Value, 229},
                              {"IDS_PROGRESS_COMPRESSION", ovxGuiKind::Meter, 120},
                          },
                          -24.0f)
{
}
