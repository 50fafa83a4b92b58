#pragma once
// The panel of amp_sarnikVostel: three channel selects that behave as radio buttons (the lit one
// locked against clicks, so only another channel's select moves the choice), each channel's gain or
// volume and tone stack, the mid-cut section, the plus/minus switch, the two masters with the switch
// between them, deep, presence and output level.

#include "Snd3AmpPanel.h"

class amp_sarnikVostel_gui : public snd3AmpPanel
{
public:
    static constexpr int kChannel = 274;

    amp_sarnikVostel_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                         const wxPoint& position);

    // The controls, then the lit channel select locked and the others free.
    void OnReflectPresetOnGUI() override;
    // A select's position 1 plays its channel; position 0 chooses nothing.
    bool selectPosition(const ovxGuiControl& row, int position) override;
    int selectedPosition(const ovxGuiControl& row) override;

    // The channel (0 to 2) of a channel select row; -1 for another row.
    static int channelOf(const ovxGuiControl& row);
};
