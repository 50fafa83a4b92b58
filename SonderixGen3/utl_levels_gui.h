#pragma once
// The level meter tool's panel: the output level of both channels on two meters, refreshed ten
// times a second while the panel is shown, the gain in dB, and learn: for five seconds after the
// learn button is pressed the panel sets the gain so that the loudest input peak since the press
// lands at 0 dB. A gain set by hand is reported to the host as automation, a learned one is not;
// moving the gain ends a learn. The stereo tool's panel is the same design with a gain per channel.

#include "ovxModuleGui.h"

class wxCommandEvent;

class utl_levels_gui : public ovxModuleGui
{
public:
    utl_levels_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);

    // The enable button only.
    unsigned getButtonGroupFeatures() override { return OVX_BG_RESERVED | OVX_BG_ENABLE; }

    // Ticks of a learn: the button's press clears the module's peak memory, the next ticks but the
    // last set the gain, the last switches the button off.
    static constexpr int kLearnTicks = 50;

    bool isLearning() const { return m_iLearnCountdown > 0; }
    int learnCountdown() const { return m_iLearnCountdown; }

protected:
    utl_levels_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position,
                   const char* background, const char* xrcPanel, std::vector<ovxGuiControl> rows, bool stereo);

    void adaptFace() override;
    void afterChange(const ovxGuiControl& row) override;
    void OnPoll() override;

private:
    void OnLearn(wxCommandEvent& event);
    void endLearning();

    bool m_bStereo;
    int m_iLearnCountdown = -1;   // ticks left of a learn; 0 or less: not learning
};

class utl_stereo_levels_gui : public utl_levels_gui
{
public:
    utl_stereo_levels_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                          const wxPoint& position);
};
