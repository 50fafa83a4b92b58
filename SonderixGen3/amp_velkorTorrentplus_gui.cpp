#include "amp_velkorTorrentplus_gui.h"

#include "ovxStaticText.h"

#include <wx/xrc/xmlres.h>

amp_velkorTorrentplus_gui::amp_velkorTorrentplus_gui(wxWindow* parent, Sn_miscCoreAccess* core,
                                                     Sn_miscNativeAccess* engine, const wxPoint& position)
    : pre_velkorTorrent_gui(parent, core, engine, position, "amp_velkorTorrentplus_background.jpg",
                            "IDS_AMP_VELKORTORRENTPLUS_GUI",
                            {
                                {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
                                {"IDS_PRE", ovxGuiKind::Value, 106},
                                {"IDS_POST", ovxGuiKind::Value, 23},
                                {"IDS_BASS", ovxGuiKind::Value, 244},
                                {"IDS_MID", ovxGuiKind::Value, 245},
                                {"IDS_TREBLE", ovxGuiKind::Value, 246},
                                {"IDS_RESONANCE", ovxGuiKind::Value, 261},
                                {"IDS_PRESENCE", ovxGuiKind::Value, 247},
                                // Pressed: the lead channel (the parameter chooses rhythm).
                                {"IDS_LEAD_CHANNEL", ovxGuiKind::Inverse, kRhythm},
                                {"IDS_BRIGHT", ovxGuiKind::Switch, kBright, false},
                                {"IDS_CRUNCH", ovxGuiKind::Switch, kCrunch, false},
                                {"IDS_LED_CHANNEL", ovxGuiKind::Meter, kRhythm},
                            })
{
}

void amp_velkorTorrentplus_gui::OnReflectPresetOnGUI()
{
    reflectWithChannelRules();
    const bool rhythmPlays = rhythm();
    showLight("IDS_LED_CHANNEL", rhythmPlays ? kGreenOn : kRedOn);
    if (auto* caption = findControl<ovxStaticText>("IDS_SAY_CHANNEL"))
    {
        caption->setLabel(rhythmPlays ? kRhythmCaption : kLeadCaption);
        caption->refresh(false);
    }
    const bool usable = moduleActive() && rhythmPlays;
    for (const char* label : {"IDS_LABEL_BRIGHT", "IDS_LABEL_CRUNCH"})
        if (wxWindow* w = FindWindow(wxXmlResource::GetXRCID(label)))
            w->Enable(usable);
}
