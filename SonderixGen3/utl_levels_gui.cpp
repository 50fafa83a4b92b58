/*
 * Each public constructor picks a background, a panel resource, control rows and a stereo flag and
 * delegates to the protected one, which starts the poll timer. Each poll updates the meters and,
 * while a learn runs, derives the gain from the module's peak memory and writes it to both knob
 * and parameter. The learn's whole state is m_iLearnCountdown: the learn button starts or stops
 * it, OnPoll counts it down, and a change by hand cancels it through afterChange.
 */
#include "utl_levels_gui.h"

#include "ovxControl.h"
#include "ovxPushButton.h"
#include "utl_levels.h"

#include <algorithm>
#include <cmath>

utl_levels_gui::utl_levels_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                               const wxPoint& position)
    : utl_levels_gui(parent, core, engine, position, "utl_levels_background.jpg", "IDS_UTL_LEVELS_GUI",
                     {
                         {"IDS_LEVEL_ADJUST", ovxGuiKind::Value, OVX_PARAM_LEVELS_LEVEL1},
                         {"IDS_LEFT", ovxGuiKind::Meter, OVX_PARAM_LEVELS_METER1},
                         {"IDS_RIGHT", ovxGuiKind::Meter, OVX_PARAM_LEVELS_METER2},
                     },
                     false)
{
}

utl_stereo_levels_gui::utl_stereo_levels_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                             const wxPoint& position)
    : utl_levels_gui(parent, core, engine, position, "utl_stereo_levels_background.jpg", "IDS_UTL_STEREO_LEVELS_GUI",
                     {
                         {"IDS_LEVEL_ADJUST", ovxGuiKind::Value, OVX_PARAM_LEVELS_LEVEL1},
                         {"IDS_LEVEL_ADJUST2", ovxGuiKind::Value, OVX_PARAM_LEVELS_LEVEL2},
                         {"IDS_LEFT", ovxGuiKind::Meter, OVX_PARAM_LEVELS_METER1},
                         {"IDS_RIGHT", ovxGuiKind::Meter, OVX_PARAM_LEVELS_METER2},
                     },
                     true)
{
}

// stereo must agree with rows: when it is true, OnPoll also looks up IDS_LEVEL_ADJUST2 and uses
// the second channel's parameters.
utl_levels_gui::utl_levels_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                               const wxPoint& position, const char* background, const char* xrcPanel,
                               std::vector<ovxGuiControl> rows, bool stereo)
    : ovxModuleGui(parent, core, engine, position, background, xrcPanel, std::move(rows)), m_bStereo(stereo)
{
    // Without the gain control the ticks have nothing to do.
    startPolling(kPollIntervalMs, "IDS_LEVEL_ADJUST");
}

void utl_levels_gui::adaptFace()
{
    if (ovxPushButton* learn = findControl<ovxPushButton>("IDS_LEARN"))
        Bind(wxEVT_BUTTON, &utl_levels_gui::OnLearn, this, learn->GetId());
}

void utl_levels_gui::OnLearn(wxCommandEvent&)
{
    ovxPushButton* learn = findControl<ovxPushButton>("IDS_LEARN");
    // Switching the button off early stops the learn and keeps the gain reached so far.
    if (learn && learn->isOn())
    {
        m_iLearnCountdown = kLearnTicks;
        setParamBool(OVX_PARAM_LEVELS_RESET, true, false);
    }
    else
        m_iLearnCountdown = -1;
}

void utl_levels_gui::endLearning()
{
    m_iLearnCountdown = -1;
    if (ovxPushButton* learn = findControl<ovxPushButton>("IDS_LEARN"))
        learn->setValue(false, false);
}

// The row is ignored, so in the stereo panel a change of either gain ends the learn for both
// channels.
void utl_levels_gui::afterChange(const ovxGuiControl&)
{
    // A gain set by hand ends a learn.
    endLearning();
}

void utl_levels_gui::OnPoll()
{
    showOnMeter("IDS_LEFT", reading(OVX_PARAM_LEVELS_METER1));
    showOnMeter("IDS_RIGHT", reading(OVX_PARAM_LEVELS_METER2));
    if (m_iLearnCountdown < 0)
        return;
    if (m_iLearnCountdown == 0)
    {
        m_iLearnCountdown = -1;
        return;
    }
    // With kLearnTicks = 50 the first tick leaves 49 and sets the gain, as do the following ones
    // down to 1. The 50th reaches 0, releases the button and returns below without touching the
    // gain; one more tick then moves the countdown to its resting value -1.
    if (--m_iLearnCountdown == 0)
        if (ovxPushButton* learn = findControl<ovxPushButton>("IDS_LEARN"))
            learn->setValue(false, false);
    if (m_iLearnCountdown <= 0)
        return;
    // The peak memory only grows, so the learned gain only falls during a learn. A side that has
    // heard nothing yet keeps its gain.
    const float gain = ovxLearnedLevelDb(reading(OVX_PARAM_LEVELS_LEARNED1), reading(OVX_PARAM_LEVELS_LEVEL1));
    // Both gains are worked out before either parameter is written. The 0.0f is a filler for the
    // mono panel that the m_bStereo tests below keep from being used.
    const float gain2 = m_bStereo
                            ? ovxLearnedLevelDb(reading(OVX_PARAM_LEVELS_LEARNED2), reading(OVX_PARAM_LEVELS_LEVEL2))
                            : 0.0f;
    if (ovxControl* adjust = control("IDS_LEVEL_ADJUST"))
        adjust->setValue(gain);
    if (m_bStereo)
        if (ovxControl* adjust2 = control("IDS_LEVEL_ADJUST2"))
            adjust2->setValue(gain2);
    setParamFloat(OVX_PARAM_LEVELS_LEVEL1, gain, false);
    if (m_bStereo)
        setParamFloat(OVX_PARAM_LEVELS_LEVEL2, gain2, false);
}
