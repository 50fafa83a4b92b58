#pragma once
// The panel of amp_velkorTorrentplus: one set of gain, post level and tone controls (the module
// keeps one set per channel and answers for the channel that plays, so the lead-channel switch
// brings the other channel's values), the output level common to both, the rhythm channel's bright
// and crunch switches with their labels, and one channel light with its caption ("RYTHM" green,
// "LEAD" red).

#include "pre_velkorTorrent_gui.h"

class amp_velkorTorrentplus_gui : public pre_velkorTorrent_gui
{
public:
    static constexpr const char* kRhythmCaption = "RYTHM";
    static constexpr const char* kLeadCaption = "LEAD";

    amp_velkorTorrentplus_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                              const wxPoint& position);

    // The controls, the light and caption of the channel that plays, then each control enabled while
    // the module is on (bright, crunch and their labels in the rhythm channel only).
    void OnReflectPresetOnGUI() override;
};
