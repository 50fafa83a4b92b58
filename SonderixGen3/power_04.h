#pragma once
// Power amp 04: the input, times the drive, enters a long-tailed-pair phase inverter of two 12AT7
// halves whose second input is the transformer's feedback tap of the sample before, unfiltered; the
// pair drives a push-pull 6L6GC pair on a sagging supply, and the output transformer follows.

#include "Snd3PowerAmp.h"
#include "ovxTweakPages.h"

#include <cstddef>
#include <cstdint>

// The stored settings: 836 bytes, little-endian.
struct Power04PresetBlock
{
    float drive = 0;                      //   0 parameter 23, 0..10
    ovxcTubeRecord ltpPositiveTube;       //   4 tweak page "LTP (Positive input)"
    ovxcTubeRecord ltpNegativeTube;       // 184 tweak page "LTP (Negative input)"
    ovxcTubeRecord outputTube;            // 364 tweak page "Output stage"
    float outputAdjust = 0;               // 544 parameters 248 and 28, dB
    ovxcTransformerRecord transformer;    // 548 tweak page "Output transformer"
    ovxcPowerSupplyRecord supply;         // 624 tweak page "Power supply"
    float feedbackAmount = 0;             // 704 tweak page "Feedback loop (NFB)"
    std::uint8_t reserved[128] = {};      // 708 carried unchanged
};
static_assert(sizeof(Power04PresetBlock) == 836);
static_assert(offsetof(Power04PresetBlock, outputAdjust) == 544);
static_assert(offsetof(Power04PresetBlock, supply) == 624);
static_assert(offsetof(Power04PresetBlock, feedbackAmount) == 704);

template <typename tFLOAT, int tQUALITYMODE>
class power_04 : public snd3PowerAmp<tFLOAT, tQUALITYMODE, Power04PresetBlock>
{
public:
    using Frame = snd3PowerAmp<tFLOAT, tQUALITYMODE, Power04PresetBlock>;
    using Buffer = typename Frame::Buffer;

    explicit power_04(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(power_04)

    // The two halves in one column, the output pair in the next; supply, transformer, feedback.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock: output level and drive re-applied, the stages, the supply (empty) and
    // the feedback gain from the block.
    void OnPrepare() override;
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Drive 23 (re-applies the output level), output level 248 and 28.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // Members, public for tests and the tweak pages.
    snd3PushPullStage<tFLOAT, tQUALITYMODE> stage;
    tFLOAT outputGain = 0;
    tFLOAT inputGain = 0;

protected:
    void writeDefaults() override;
};

void power_04_register(ovxModuleCoreList& cores);

extern template class power_04<float, 0>;
extern template class power_04<double, 1>;
