/*
 * Connects the Heron 25 face to its parameters and converts between the printed dial and the
 * stored values. The base panel works from one table of rows, and the two overrides convert each
 * row's value on its way in and out. The output level bypasses the dial scale, and the reverb uses
 * a span of 100 instead of 10.
 */
#include "pre_velkorHeron25_gui.h"

#include <algorithm>

namespace
{
constexpr int kReverb = 162, kOutput = 248;
constexpr float kDialLow = 1.0f, kDialHigh = 12.0f, kUnitSpan = 10.0f;
}   // namespace

// Dial 7 gives 6 * 11 / 12 = 5.5, or 55 with a span of 100. Dial 12 gives about 10.08, which is
// held to 10.
float snd3HeronDialToParameter(float dial, float span)
{
    const float v = std::max(std::min((dial - kDialLow) * 11.0f / 12.0f, kUnitSpan), 0.0f);
    return v * (span / kUnitSpan);
}

// The inverse within the held range: 5.5 returns to dial 7. A parameter of 10 shows at about
// 11.91, so a knob set to 12 does not read back as exactly 12. The span divides here and must not
// be 0.
float snd3HeronParameterToDial(float parameter, float span)
{
    const float v = parameter / (span / kUnitSpan);
    return std::max(std::min(v * 12.0f / 11.0f + kDialLow, kDialHigh), kDialLow);
}

snd3HeronPanel::snd3HeronPanel(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                               const wxPoint& position, const char* background, const char* xrcPanel)
    : snd3AmpPanel(parent, core, engine, position, background, xrcPanel,
                   {
                       {"IDS_NORMAL", ovxGuiKind::Value, 106},
                       {"IDS_PRE", ovxGuiKind::Value, 107},
                       {"IDS_POST", ovxGuiKind::Value, 250},
                       {"IDS_REVERB", ovxGuiKind::Value, kReverb},
                       {"IDS_BASS", ovxGuiKind::Value, 244},
                       {"IDS_MID", ovxGuiKind::Value, 245},
                       {"IDS_TREBLE", ovxGuiKind::Value, 246},
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, kOutput},
                       // Pressed: the gain channel (the parameter chooses the normal one).
                       {"IDS_GAIN_CHANNEL", ovxGuiKind::Inverse, 4},
                       {"IDS_BOOST", ovxGuiKind::Switch, 180},
                   },
                   wxPoint(674, 58), snd3AmpEnableRule::Base)
{
}

pre_velkorHeron25_gui::pre_velkorHeron25_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                             const wxPoint& position)
    : snd3HeronPanel(parent, core, engine, position, "pre_velkorHeron25_background.jpg", "IDS_PRE_VELKORHERON25_GUI")
{
}

float snd3HeronPanel::toParameter(const ovxGuiControl& row, float shown)
{
    // The output level is shown in its own unit, so it passes unchanged in both directions.
    if (row.id == kOutput)
        return shown;
    return snd3HeronDialToParameter(shown, row.id == kReverb ? 100.0f : kUnitSpan);
}

float snd3HeronPanel::toShown(const ovxGuiControl& row, float parameter)
{
    if (row.id == kOutput)
        return parameter;
    return snd3HeronParameterToDial(parameter, row.id == kReverb ? 100.0f : kUnitSpan);
}
