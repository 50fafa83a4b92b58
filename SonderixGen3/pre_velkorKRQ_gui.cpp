/*
 * Lets the player choose one of three KRQ channels by selector or skin button, and disables the
 * controls the Clean channel lacks. Both routes switch on the chosen channel's bool parameter in
 * the module. The selector's position and the enable rules are read back from those parameters, so
 * the panel stores no channel itself.
 */
#include "pre_velkorKRQ_gui.h"

#include <wx/xrc/xmlres.h>

snd3KrqPanel::snd3KrqPanel(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                           const wxPoint& position, const char* background, const char* xrcPanel,
                           std::vector<ovxGuiControl> values, bool fatSwitch)
    : snd3AmpPanel(parent, core, engine, position, background, xrcPanel, withSelectors(std::move(values), fatSwitch),
                   wxPoint(674, 58), snd3AmpEnableRule::BaseThenReflect)
{
    // Binding goes by resource id, so a skin without these buttons simply never triggers the
    // handler.
    for (const char* command : {"IDC_SELECT_ULTRA", "IDC_SELECT_CRUNCH", "IDC_SELECT_CLEAN"})
        Bind(wxEVT_BUTTON, &snd3KrqPanel::OnSelectCommand, this, wxXmlResource::GetXRCID(command));
}

// Static because it runs while the base class is being constructed.
std::vector<ovxGuiControl> snd3KrqPanel::withSelectors(std::vector<ovxGuiControl> values, bool fatSwitch)
{
    values.push_back({"IDS_CHANNEL", ovxGuiKind::Selector, kUltra});
    // Its first position fat.
    if (fatSwitch)
        values.push_back({"IDS_FAT_SWITCH", ovxGuiKind::Position, kFat, false, 0});
    return values;
}

// Positions run opposite to the parameter ids: 0 is 182, 1 is 181 and 2 is 180.
int snd3KrqPanel::channelOfPosition(int position)
{
    switch (position)
    {
    case 0: return kClean;
    case 1: return kCrunch;
    case 2: return kUltra;
    default: return -1;
    }
}

bool snd3KrqPanel::isOn(int id)
{
    bool value = false;
    return getParamBool(id, &value) && value;
}

bool snd3KrqPanel::selectPosition(const ovxGuiControl& row, int position)
{
    const int channel = channelOfPosition(position);
    if (channel < 0)
        return false;
    // Only the chosen channel is switched on; nothing here switches the other two off, so the
    // panel relies on the module to keep one on at a time.
    setParamBool(channel, true, row.notify);
    return true;
}

int snd3KrqPanel::selectedPosition(const ovxGuiControl&)
{
    // If several channels read as on, the highest position wins: Ultra and Clean together give 2.
    // With none on, or none readable, the answer is -1.
    for (int position = 2; position >= 0; --position)
        if (isOn(channelOfPosition(position)))
            return position;
    return -1;
}

void snd3KrqPanel::OnSelectCommand(wxCommandEvent& event)
{
    const int id = event.GetId();
    // Clean is the fallback, which is enough because only the three ids bound in the constructor
    // arrive here.
    const int channel = id == wxXmlResource::GetXRCID("IDC_SELECT_ULTRA")    ? kUltra
                        : id == wxXmlResource::GetXRCID("IDC_SELECT_CRUNCH") ? kCrunch
                                                                             : kClean;
    setParamBool(channel, true, true);
    // A button press does not come through selectPosition, so the handler itself refreshes the
    // selector and the per-channel knobs.
    OnReflectPresetOnGUI();
}

bool snd3KrqPanel::isUsable(const ovxGuiControl& row)
{
    if (!ovxModuleGui::isUsable(row))
        return false;
    // If the Clean parameter cannot be read, isOn gives false and these three rows stay usable.
    if (row.id == kSecondGain || row.id == kGate || row.id == kFat)
        return !isOn(kClean);
    return true;
}

void snd3KrqPanel::afterChange(const ovxGuiControl& row)
{
    if (row.id == kFat)
        OnReflectPresetOnGUI();
}

void snd3KrqPanel::OnReflectPresetOnGUI()
{
    reflectWithChannelRules();
}

// Leaves fatSwitch at its default of true, so this panel gets the fat switch after the rows below.
pre_velkorKRQ_gui::pre_velkorKRQ_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                     const wxPoint& position)
    : snd3KrqPanel(parent, core, engine, position, "pre_velkorKRQ_background.jpg", "IDS_PRE_VELKORKRQ_GUI",
                   {
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
                       {"IDS_FIRST_GAIN", ovxGuiKind::Value, 106},
                       {"IDS_SECOND_GAIN", ovxGuiKind::Value, kSecondGain},
                       {"IDS_MASTER", ovxGuiKind::Value, 23},
                       {"IDS_NOISE_GATE", ovxGuiKind::Value, kGate},
                       {"IDS_BASS", ovxGuiKind::Value, 244},
                       {"IDS_MID", ovxGuiKind::Value, 245},
                       {"IDS_TREBLE", ovxGuiKind::Value, 246},
                   })
{
}
