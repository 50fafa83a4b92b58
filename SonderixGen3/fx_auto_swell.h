#pragma once
// The automatic volume swell "fx_auto_swell": it finds the attack of each new note, pulls the
// volume down to almost nothing within a few milliseconds and lets it rise again slowly, so that
// picked notes fade in. At each attack it also blends in a copy of the signal through the
// modulation filter (a peaking filter by default), which comes in fast and dies away slowly. A
// trigger delay lets the detector run ahead of the audio (negative values delay the audio) or
// behind it. Mono by default; given two channels, each has its own envelopes.

#include "Snd3ModuleSupport.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcDelay.h"
#include "ovxcFilterRecord.h"
#include "ovxcGenfilter.h"
#include "ovxcHostSampleLag.h"
#include "ovxcMovingMax.h"

#include <cstddef>
#include <cstdint>

// The preset block: 112 bytes, little-endian.
struct FX_AUTO_SWELL_BLOCK
{
    float sensitivity;                   // 0 to 10 (160)
    float attack;                        // speed of the swell, 0 to 10 (112)
    float triggerDelayMs;                // below 0 the audio waits, above 0 the detector (159)
    ovxcFilterRecord modulationFilter;   // its gain is the "Filter coloring" knob (161)
    std::uint8_t reserved[64];           // zero when created, carried unchanged
};
static_assert(sizeof(FX_AUTO_SWELL_BLOCK) == 112);
static_assert(offsetof(FX_AUTO_SWELL_BLOCK, modulationFilter) == 12);
static_assert(offsetof(FX_AUTO_SWELL_BLOCK, reserved) == 48);

template <typename tFLOAT, int tQUALITYMODE>
class fx_auto_swell : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, FX_AUTO_SWELL_BLOCK>
{
public:
    using Base = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, FX_AUTO_SWELL_BLOCK>;
    using Core = ovxcModuleCore<tFLOAT, tQUALITYMODE>;
    using Buffer = typename Core::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Line = ovxcDelayline<tFLOAT, tQUALITYMODE>;

    // Parameter ids.
    enum : int
    {
        kAttack = 112,
        kTriggerDelay = 159,
        kSensitivity = 160,
        kFilterColoring = 161,
    };

    // The longest trigger delay either way, ms: the lines are sized for it once per prepare.
    static constexpr float kMaxTriggerDelayMs = 20.0f;

    // The defaults: sensitivity 6, attack 3.5, trigger delay -7 ms, a flat 650 Hz peaking filter.
    explicit fx_auto_swell(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(fx_auto_swell)

    const char* moduleName() override { return "fx_auto_swell"; }
    int moduleCategory() override { return OVX_CATEGORY_STOMPBOXES; }
    // The "Modulation filter" page (its gain locked: the panel sets it); true when it was added.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Everything for the rate; the envelopes restart (full volume, no filtered copy).
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity; every finite memory is kept.
    void OnUnprepare() override;
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    int maxChannels() override { return 1; }

    // What the envelopes hold now, per channel: the swell gain, the filtered copy's share and the
    // re-trigger guard.
    tFLOAT swellGain(int channel) const { return m_swell[channel]; }
    tFLOAT filterMix(int channel) const { return m_mix[channel]; }
    tFLOAT retriggerGuard(int channel) const { return m_guard[channel]; }
    const Line& audioLine(int channel) const { return m_audioLines[channel]; }
    const Line& detectorLine(int channel) const { return m_detectorLines[channel]; }
    tFLOAT riseFactor() const { return m_riseFactor; }
    tFLOAT dropFactor() const { return m_dropFactor; }
    tFLOAT mixRiseFactor() const { return m_mixRiseFactor; }
    tFLOAT mixFallFactor() const { return m_mixFallFactor; }
    tFLOAT guardDecay() const { return m_guardDecay; }
    tFLOAT threshold() const { return m_threshold; }

protected:
    // Switched on again: the detector, its windows and lines, and the swell start as after a
    // preparation, not from the note played before the switch-off.
    void OnSwitchedOn() override;

private:
    void writeDefaults() override;
    void setAttack(float attack);
    // The swell, its guard and the filtered share at rest, both channels.
    void restSwell() noexcept;
    void setTriggerDelay(float ms);

    tFLOAT m_detectorGain = 1;
    tFLOAT m_riseFactor = 1, m_dropFactor = 1, m_mixRiseFactor = 1, m_mixFallFactor = 1;
    tFLOAT m_threshold = 0;
    tFLOAT m_guardDecay = 1;
    // The rate over 44100 Hz, per sample of the slope's span: the slope is the window maximum's
    // climb over 1/44100 s (a whole number of samples) in the units of a 44.1 kHz sample.
    tFLOAT m_rateRatio = 1;
    // Per channel: swell gain H, its step E, re-trigger guard C, filtered share Q, its step D.
    tFLOAT m_swell[2] = {1, 1}, m_swellStep[2] = {1, 1}, m_guard[2] = {1, 1};
    tFLOAT m_mix[2] = {0, 0}, m_mixStep[2] = {1, 1};
    // Per channel, the window maximum 1/44100 s before (and where that span starts).
    ovxcHostSampleLag<tFLOAT> m_previousMaximum;
    ovxcMovingMaximum<tFLOAT, tQUALITYMODE> m_windows[2];
    Filter m_detectorHighPass;
    Filter m_slopeHighPass;
    Filter m_modulationFilter;
    Line m_audioLines[2];
    Line m_detectorLines[2];
};

void fx_auto_swell_register(ovxModuleCoreList& cores);

extern template class fx_auto_swell<float, 0>;
extern template class fx_auto_swell<double, 1>;
