#pragma once
// The panel of pre_velkorTorrent: the lead and rhythm channels' gains and post levels, the shared
// tone stack, the output level, the high-input and lead-channel switches, the rhythm channel's
// bright and crunch switches, and the two channel lights (green: rhythm, red: lead). Bright and
// crunch are usable in the rhythm channel only.

#include "Snd3AmpPanel.h"

class pre_velkorTorrent_gui : public snd3AmpPanel
{
public:
    // The channel lights' pictures, relative to the installation folder.
    static constexpr const char* kGreenOn = "skins/torrent_green_on.png";
    static constexpr const char* kGreenOff = "skins/torrent_green_off.png";
    static constexpr const char* kRedOn = "skins/torrent_red_on.png";
    static constexpr const char* kRedOff = "skins/torrent_red_off.png";
    // On: the rhythm channel plays, off: the lead channel; the rhythm channel's bright and crunch.
    static constexpr int kRhythm = 180, kBright = 181, kCrunch = 182;

    pre_velkorTorrent_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                          const wxPoint& position);

    // The controls, the lights for the channel that plays, then each control enabled while the
    // module is on (bright and crunch in the rhythm channel only).
    void OnReflectPresetOnGUI() override;
    bool isUsable(const ovxGuiControl& row) override;

protected:
    // The amps of the family: their own face and the rows their panel shows.
    pre_velkorTorrent_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                          const wxPoint& position, const char* background, const char* xrcPanel,
                          std::vector<ovxGuiControl> rows);
    // Both channels' gains and post levels, the tone stack followed by moreTone, then the switches and
    // the two channel lights.
    static std::vector<ovxGuiControl> twoChannelRows(const std::vector<ovxGuiControl>& moreTone);

    bool rhythm();
    void showLight(const char* xrcName, const char* file);

    // Every switch shows the panel again: the lights and the rhythm channel's switches follow.
    void afterChange(const ovxGuiControl& row) override;
};
