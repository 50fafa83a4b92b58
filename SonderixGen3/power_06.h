#pragma once
// Power amp 06: the input, scaled by a log-tapered drive (x1 at the bottom of the knob, x100 at the
// top), enters a long-tailed-pair phase inverter of two 12AX7 halves whose second input is the
// negative feedback; the pair drives a push-pull EL34 pair on a sagging supply, the output
// transformer follows, and its tap returns through a presence network (a linear pot with a
// capacitor to ground) at the next sample.

#include "Snd3PowerAmp.h"
#include "ovxTweakPages.h"
#include "ovxcSignalSplit.h"

#include <cstddef>
#include <cstdint>

// The stored settings: 840 bytes, little-endian.
struct Power06PresetBlock
{
    float presence = 0;                   //   0 parameters 199 and 247, 0..10
    float drive = 0;                      //   4 parameter 23, 0..10
    ovxcTubeRecord ltpPositiveTube;       //   8 tweak page "LTP (Positive input)"
    ovxcTubeRecord ltpNegativeTube;       // 188 tweak page "LTP (Negative input)"
    ovxcTubeRecord outputTube;            // 368 tweak page "Output stage"
    ovxcPowerSupplyRecord supply;         // 548 tweak page "Power supply"
    float outputLevel = 0;                // 628 parameters 248 and 28, dB
    ovxcTransformerRecord transformer;    // 632 tweak page "Output transformer"
    float nfbAmount = 0;                  // 708 tweak page "Feedback loop (NFB)"; the sign is the phase
    std::uint8_t reserved[128] = {};      // 712 carried unchanged
};
static_assert(sizeof(Power06PresetBlock) == 840);
static_assert(offsetof(Power06PresetBlock, ltpPositiveTube) == 8);
static_assert(offsetof(Power06PresetBlock, supply) == 548);
static_assert(offsetof(Power06PresetBlock, outputLevel) == 628);
static_assert(offsetof(Power06PresetBlock, nfbAmount) == 708);

template <typename tFLOAT, int tQUALITYMODE>
class power_06 : public snd3PowerAmp<tFLOAT, tQUALITYMODE, Power06PresetBlock>
{
public:
    using Frame = snd3PowerAmp<tFLOAT, tQUALITYMODE, Power06PresetBlock>;
    using Buffer = typename Frame::Buffer;
    using Split = ovxcSignalSplit<tFLOAT, tQUALITYMODE>;

    explicit power_06(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(power_06)

    // The two halves in one column, the output pair in the next; supply, transformer, feedback.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock: the drive pot, the output level re-applied, the stages, the supply
    // (empty), the presence network and the feedback gain from the block.
    void OnPrepare() override;
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Drive 23, output level 248 and 28, presence 199 and 247.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // Members, public for tests and the tweak pages.
    Split driveSplit;
    snd3PushPullStage<tFLOAT, tQUALITYMODE> stage;
    Split presenceSplit;
    tFLOAT outputGain = 0;

protected:
    void writeDefaults() override;
};

void power_06_register(ovxModuleCoreList& cores);

extern template class power_06<float, 0>;
extern template class power_06<double, 1>;
