#pragma once
// The ambience module "fx_volume": widens and colours a signal and adds a short room. Every channel
// passes two colouring stages built from phasers whose sweep stands still at a position that
// differs between left and right (lows and highs), an enhancer that delays the low band against
// the high band, and a small reverb of its own whose output three filters colour before an amount
// of it is blended in; a final mix sets how much of the processed signal reaches the output.

#include "Snd3ModuleSupport.h"
#include "ovxModuleCoreInfo.h"
#include "ovxTweakPages.h"
#include "ovxcDelay.h"
#include "ovxcFilterRecord.h"
#include "ovxcGenfilter.h"
#include "ovxcPhaser.h"
#include "ovxcReverbchannel.h"

#include <cstddef>
#include <cstdint>

// The preset block: 332 bytes, little-endian.
struct FX_VOLUME_BLOCK
{
    float lowsDepth;                   // 144, phaser mix (wet 0.1 x depth)
    float highsDepth;                  // 165
    ovxcFilterRecord lowsColour;       // gain: 163; tweak page "Stereo, Lows, coloring"
    ovxcFilterRecord highsColour;      // gain: 164; tweak page "Stereo, Highs, coloring"
    float enhancerFrequency;           // 127, Hz
    float enhancerDelayMs;             // 128, ms
    float reverbLengthMs;              // 24, ms
    float reverbAmount;                // 162, percent blended in
    ovxcFilterRecord ambience[3];      // tweak pages "Ambience coloring A" .. "C"
    float dryShare;                    // 100 - the dry/wet mix (141)
    std::uint8_t reserved[124];        // zero when created, carried unchanged
};
static_assert(sizeof(FX_VOLUME_BLOCK) == 332);
static_assert(offsetof(FX_VOLUME_BLOCK, lowsColour) == 8);
static_assert(offsetof(FX_VOLUME_BLOCK, highsColour) == 44);
static_assert(offsetof(FX_VOLUME_BLOCK, enhancerFrequency) == 80);
static_assert(offsetof(FX_VOLUME_BLOCK, reverbAmount) == 92);
static_assert(offsetof(FX_VOLUME_BLOCK, ambience) == 96);
static_assert(offsetof(FX_VOLUME_BLOCK, dryShare) == 204);
static_assert(offsetof(FX_VOLUME_BLOCK, reserved) == 208);

template <typename tFLOAT, int tQUALITYMODE>
class fx_volume : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, FX_VOLUME_BLOCK>
{
public:
    using Base = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, FX_VOLUME_BLOCK>;
    using Buffer = typename Base::Buffer;
    using Phaser = ovxcPhaser<tFLOAT, tQUALITYMODE>;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    enum : int
    {
        kReverbLength = 24,
        kEnhancerFrequency = 127,
        kEnhancerDelay = 128,
        kMix = 141,
        kLowsDepth = 144,
        kReverbAmount = 162,
        kLowsGain = 163,
        kHighsGain = 164,
        kHighsDepth = 165,
    };
    // The phases (radians) at which the colouring sweeps stand: channel 0, every other channel.
    static constexpr float kLeftPhase = 2.35f;
    static constexpr float kRightPhase = 3.95f;
    // The enhancer's delay line, and the longest delay: 100 ms.
    static constexpr float kEnhancerMs = 100.0f;

    explicit fx_volume(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(fx_volume)

    const char* moduleName() override { return "fx_volume"; }
    int moduleCategory() override { return OVX_CATEGORY_EFFECTS; }
    // Both phasers, the ambience filters, the crossover, the enhancer lines (cleared) and the
    // reverb channels for the engine's rate; then the reverb length and the mix through setFloat.
    // The two colouring stages' colour filters, an arrow, the three ambience filters.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    void OnPrepare() override;
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // The nine ids of the panel: 24, 127, 128, 141, 144, 162, 163, 164, 165.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // The phaser record of a colouring stage: the sweep between low and high Hz at `rate` Hz, the
    // block's depth (held to 0..10) and colour filter.
    static ovxcPhaserRecord phaserRecord(float lowHz, float highHz, float rate, float depth, const ovxcFilterRecord& colour);

    const Phaser& lowsPhaser() const { return m_lows; }
    const Phaser& highsPhaser() const { return m_highs; }
    const ovxcDelayline<tFLOAT, tQUALITYMODE>& enhancerLine(int c) const { return m_enhancer[c]; }
    const Filter& crossover() const { return m_crossover; }
    const ovxcReverbchannel<tFLOAT, tQUALITYMODE>& reverbChannel(int c) const { return m_reverb[c]; }
    ovxcReverbchannel<tFLOAT, tQUALITYMODE>& reverbChannel(int c) { return m_reverb[c]; }
    float reverbAmountFactor() const { return m_reverbAmount; }
    float inputGain() const { return m_inputGain; }
    float processedGain() const { return m_processedGain; }

protected:
    // Switched on again: the small room, the enhancer lines and the filters after them start from
    // silence, so the room's tail of what was played before the switch-off does not come back.
    void OnSwitchedOn() override;

private:
    void writeDefaults() override;
    void setEnhancerDelay(float ms);

    Phaser m_lows;
    Phaser m_highs;
    ovxcDelayline<tFLOAT, tQUALITYMODE> m_enhancer[2];
    Filter m_crossover;
    ovxcReverbchannel<tFLOAT, tQUALITYMODE> m_reverb[2];
    Filter m_ambience[3];
    float m_reverbAmount = 0.07f;
    float m_processedGain = 1.0f;
    float m_inputGain = 0.0f;
};

void fx_volume_register(ovxModuleCoreList& cores);

extern template class fx_volume<float, 0>;
extern template class fx_volume<double, 1>;
