#pragma once
// Power amp 05: the input, times four times the drive knob, enters a long-tailed-pair phase
// inverter of two 12AX7 halves whose second input is the negative feedback; the pair drives a
// push-pull EL34 pair, both on the supply's first filtered tap; a quarter of the pair's signal
// enters the output transformer, whose tap returns through a presence network (a linear pot with
// a capacitor to ground) at the next sample.

#include "Snd3PowerAmp.h"
#include "ovxTweakPages.h"
#include "ovxcSignalSplit.h"

#include <cstddef>
#include <cstdint>

// The stored settings: 980 bytes, little-endian.
struct Power05PresetBlock
{
    float drive = 0;                      //   0 parameter 23, 0..10
    ovxcTubeRecord ltpPositiveTube;       //   4 tweak page "LTP (Positive input)"
    ovxcTubeRecord ltpNegativeTube;       // 184 tweak page "LTP (Negative input)"
    ovxcTubeRecord outputTube;            // 364 tweak page "Output stage"
    float outputLevel = 0;                // 544 parameters 248 and 28, dB
    ovxcPowerSupplyRecord supply;         // 548 tweak page "Power supply"
    ovxcTransformerRecord transformer;    // 628 tweak page "Output transformer"
    std::uint8_t reserved704[12] = {};    // 704 carried unchanged
    float presence = 0;                   // 716 parameters 199 and 247, 0..10
    std::uint8_t reserved720[132] = {};   // 720 carried unchanged
    float nfbAmount = 0;                  // 852 tweak page "Feedback loop (NFB)"; the sign is the phase
    std::uint8_t reserved856[124] = {};   // 856 carried unchanged
};
static_assert(sizeof(Power05PresetBlock) == 980);
static_assert(offsetof(Power05PresetBlock, outputLevel) == 544);
static_assert(offsetof(Power05PresetBlock, supply) == 548);
static_assert(offsetof(Power05PresetBlock, transformer) == 628);
static_assert(offsetof(Power05PresetBlock, presence) == 716);
static_assert(offsetof(Power05PresetBlock, nfbAmount) == 852);

template <typename tFLOAT, int tQUALITYMODE>
class power_05 : public snd3PowerAmp<tFLOAT, tQUALITYMODE, Power05PresetBlock>
{
public:
    using Frame = snd3PowerAmp<tFLOAT, tQUALITYMODE, Power05PresetBlock>;
    using Buffer = typename Frame::Buffer;

    explicit power_05(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(power_05)

    // The two halves in one column, an arrow, the output pair; supply, transformer, feedback.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock: the stages, the supply (empty), the drive and output level re-applied,
    // the feedback gain and the presence network from the block.
    void OnPrepare() override;
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Drive 23 (re-applies the output level), output level 248 and 28, presence 199 and 247.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // Members, public for tests and the tweak pages.
    snd3PushPullStage<tFLOAT, tQUALITYMODE> stage;
    tFLOAT outputGain = 0;
    ovxcSignalSplit<tFLOAT, tQUALITYMODE> presenceSplit;
    tFLOAT drive = 0;

protected:
    void writeDefaults() override;
};

void power_05_register(ovxModuleCoreList& cores);

extern template class power_05<float, 0>;
extern template class power_05<double, 1>;
