/*
 * Extends the Torrent preamp's panel with resonance and presence knobs and puts trace scopes
 * around the mid knob's events and the preset reflection.
 */
#include "amp_velkorTorrent_gui.h"

#include "ovxTrace.h"

namespace
{
const char* const kSource = "SonderixGen3/amp_velkorTorrent_gui";
constexpr int kMid = 245;
}   // namespace

// twoChannelRows runs before the base panel is constructed, so it must not rely on the panel's
// state.
amp_velkorTorrent_gui::amp_velkorTorrent_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                             const wxPoint& position)
    : pre_velkorTorrent_gui(parent, core, engine, position, "amp_velkorTorrent_background.jpg",
                            "IDS_AMP_VELKORTORRENT_GUI",
                            twoChannelRows({
                                {"IDS_RESONANCE", ovxGuiKind::Value, 261},
                                {"IDS_PRESENCE", ovxGuiKind::Value, 247},
                            }))
{
}

void amp_velkorTorrent_gui::afterChange(const ovxGuiControl& row)
{
    if (row.id == kMid)
    {
        // One entering and one leaving line per event of the mid knob.
        ovxScopeTrace scope(kSource, __LINE__, "amp_velkorTorrent_gui::OnKnobMid");
        // The mid knob never reaches the base's afterChange, so anything added there does not
        // happen for id 245.
        return;
    }
    pre_velkorTorrent_gui::afterChange(row);
}

void amp_velkorTorrent_gui::OnReflectPresetOnGUI()
{
    ovxScopeTrace scope(kSource, __LINE__, "amp_velkorTorrent_gui::OnReflectPresetOnGUI");
    pre_velkorTorrent_gui::OnReflectPresetOnGUI();
}
