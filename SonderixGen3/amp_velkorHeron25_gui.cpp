/*
 * Builds the panel entirely through the snd3HeronPanel constructor, which differs here only by the
 * background picture and identifier passed.
 */
#include "amp_velkorHeron25_gui.h"

amp_velkorHeron25_gui::amp_velkorHeron25_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                             const wxPoint& position)
    : snd3HeronPanel(parent, core, engine, position, "amp_velkorHeron25_background.jpg", "IDS_AMP_VELKORHERON25_GUI")
{
}
