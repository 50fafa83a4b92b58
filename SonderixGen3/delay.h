#pragma once
// The delay pedals "delay" and "delay2": the input runs through a cascade of equal delay lines, so
// that delayed tap k lags it by k delay times. The direct tap and every delayed tap have a level
// and two filters of their own (by default each repeat quieter, darker and thinner); every delayed
// tap also passes a slow modulated short-delay voice; the last tap returns to the input through the
// feedback gain. A dry/wet mix, and a tap tempo that sets the delay from the interval between two
// presses. "delay" has four delayed taps (three with levels, the last the feedback tap), "delay2"
// two. Mono by default; each of two channels has its own lines, feedback and filter state.

#include "Snd3ModuleSupport.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcDelay.h"
#include "ovxcFilterRecord.h"
#include "ovxcGenfilter.h"
#include "ovxcModDelay.h"

#include <cstddef>
#include <cstdint>

// The preset block of both pedals: 460 bytes, little-endian. Tap 0 is the direct tap.
struct DELAY_BLOCK
{
    float tapLevel[5];                 // linear, knob value x 0.1 (191 to 194 for taps 0 to 3)
    float feedback;                    // 0 to 10 (142)
    float delayMs;                     // milliseconds (190)
    ovxcFilterRecord firstFilter[5];   // per tap: a low pass by default
    ovxcFilterRecord secondFilter[5];  // per tap: a high pass by default
    float depth;                       // 0 to 10 (144)
    float mixPercent;                  // 0 to 100 (141)
    std::uint8_t reserved[64];         // zero when created, carried unchanged
};
static_assert(sizeof(DELAY_BLOCK) == 460);
static_assert(offsetof(DELAY_BLOCK, firstFilter) == 28);
static_assert(offsetof(DELAY_BLOCK, secondFilter) == 208);
static_assert(offsetof(DELAY_BLOCK, depth) == 388);
static_assert(offsetof(DELAY_BLOCK, reserved) == 396);

template <typename tFLOAT, int tQUALITYMODE>
class delay : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, DELAY_BLOCK>
{
public:
    using Base = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, DELAY_BLOCK>;
    using Core = ovxcModuleCore<tFLOAT, tQUALITYMODE>;
    using Buffer = typename Core::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    static constexpr int kMaxTaps = 4;  // delayed taps

    // Parameter ids.
    enum : int
    {
        kMix = 141,
        kFeedback = 142,
        kDepth = 144,
        kDelay = 190,
        kDirectTap = 191,  // 192 to 194: taps 1 to 3
        kTapTempo = 197,
    };

    // The defaults: 300 ms, feedback 3, depth 1.5, mix 25 %, each tap a quarter of the one before,
    // low passes halving from 16 kHz and high passes rising by half from 40 Hz.
    explicit delay(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(delay)

    const char* moduleName() override { return "delay"; }
    int moduleCategory() override { return OVX_CATEGORY_STOMPBOXES; }
    // Two filter pages for each tap with a level knob, a column each; true when they were added.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // One-second lines, voices, filters, gains and mix from the block for the rate.
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity; every finite memory is kept.
    void OnUnprepare() override;
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    int maxChannels() override { return 1; }
    // The number of delayed taps.
    virtual int delayVariant() { return kMaxTaps; }

    int preparedTaps() const { return m_preparedTaps; }
    const ovxcDelayline<tFLOAT, tQUALITYMODE>& line(int channel, int tap) const { return m_lines[channel][tap - 1]; }
    const ovxcModDelay<tFLOAT, tQUALITYMODE>& voice(int tap) const { return m_voices[tap - 1]; }
    tFLOAT tapGain(int tap) const { return m_tapGain[tap]; }
    tFLOAT feedbackGain() const { return m_feedbackGain; }
    tFLOAT wetGain() const { return m_wetGain; }
    tFLOAT dryGain() const { return m_dryGain; }

protected:
    void writeDefaults() override;
    // Switched on again: the lines, the voices and the feedback forget what was played before the
    // pedal was switched off (the lines' old samples read as silence until a delay time has
    // passed), so its repeats are of what is played from now on.
    void OnSwitchedOn() override;
    // Milliseconds of the tap tempo's clock (a monotonic clock).
    virtual std::int64_t tapClockMs() const;

private:
    int delaySamples();
    void setLineDelays();
    // The LFO spread of channel 1 behind channel 0 that a restart of the voices takes.
    tFLOAT voiceSpread();

    int m_preparedTaps = 0;
    ovxcDelayline<tFLOAT, tQUALITYMODE> m_lines[2][kMaxTaps];  // [channel][delayed tap - 1]
    ovxcModDelay<tFLOAT, tQUALITYMODE> m_voices[kMaxTaps];
    Filter m_firstFilters[kMaxTaps + 1];
    Filter m_secondFilters[kMaxTaps + 1];
    tFLOAT m_tapGain[kMaxTaps + 1] = {};
    tFLOAT m_feedbackGain = 0;
    tFLOAT m_dryGain = 1;
    tFLOAT m_wetGain = 0;
    tFLOAT m_feedbackSample[2] = {};
    std::int64_t m_lastTapMs = 0;
    // The lines' delay in samples, and per channel the steps the lines have taken since the pedal
    // was switched on, up to their length (a step reads from before the switch while it is below
    // the delay); the length from a preparation on, which clears the lines.
    int m_lineDelay = 1;
    std::int32_t m_stepsSinceOn[2] = {};
};

template <typename tFLOAT, int tQUALITYMODE>
class delay2 : public delay<tFLOAT, tQUALITYMODE>
{
public:
    // The block of "delay" (taps 3 and 4 kept in it, unheard), then the defaults of taps 0 to 2.
    explicit delay2(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(delay2)

    const char* moduleName() override { return "delay2"; }
    int delayVariant() override { return 2; }
};

void delay_register(ovxModuleCoreList& cores);
void delay2_register(ovxModuleCoreList& cores);

extern template class delay<float, 0>;
extern template class delay<double, 1>;
extern template class delay2<float, 0>;
extern template class delay2<double, 1>;
