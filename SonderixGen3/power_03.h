#pragma once
// Power amp 03: the input, times the drive, enters a long-tailed-pair phase inverter of two 12AX7
// halves whose second input is the negative feedback; the pair drives a push-pull KT66 pair on a
// sagging supply, the output transformer follows, and its tap returns through an RC network carrying
// the presence pot (a log pot in series with the feedback's upper leg) at the next sample.

#include "Snd3PowerAmp.h"
#include "ovxTweakPages.h"
#include "ovxcSignalSplit.h"

#include <cstddef>
#include <cstdint>

// The stored settings: 776 bytes, little-endian.
struct Power03PresetBlock
{
    float drive = 0;                      //   0 parameter 23, 0..10
    ovxcTubeRecord ltpPositiveTube;       //   4 tweak page "LTP (Positive input)"
    ovxcTubeRecord ltpNegativeTube;       // 184 tweak page "LTP (Negative input)"
    ovxcTubeRecord outputTube;            // 364 tweak page "Output stage"
    ovxcPowerSupplyRecord supply;         // 544 tweak page "Power supply"
    float presence = 0;                   // 624 parameters 247 and 199, 0..10
    float outputAdjust = 0;               // 628 parameters 248 and 28, dB
    ovxcTransformerRecord transformer;    // 632 tweak page "Output transformer"
    float feedbackAmount = 0;             // 708 tweak page "Feedback loop (NFB)"
    std::uint8_t reserved[64] = {};       // 712 carried unchanged
};
static_assert(sizeof(Power03PresetBlock) == 776);
static_assert(offsetof(Power03PresetBlock, supply) == 544);
static_assert(offsetof(Power03PresetBlock, presence) == 624);
static_assert(offsetof(Power03PresetBlock, transformer) == 632);
static_assert(offsetof(Power03PresetBlock, feedbackAmount) == 708);

template <typename tFLOAT, int tQUALITYMODE>
class power_03 : public snd3PowerAmp<tFLOAT, tQUALITYMODE, Power03PresetBlock>
{
public:
    using Frame = snd3PowerAmp<tFLOAT, tQUALITYMODE, Power03PresetBlock>;
    using Buffer = typename Frame::Buffer;

    explicit power_03(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(power_03)

    // The two halves in one column, the output pair in the next; supply, transformer, feedback.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock: drive and output level re-applied, the stages, the supply (empty), the
    // feedback network and the feedback gain from the block.
    void OnPrepare() override;
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Drive 23 (re-applies the output level), output level 248 and 28, presence 247 and 199.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // Members, public for tests and the tweak pages.
    snd3PushPullStage<tFLOAT, tQUALITYMODE> stage;
    tFLOAT outputGain = 0;
    tFLOAT inputGain = 0;
    ovxcSignalSplit<tFLOAT, tQUALITYMODE> feedbackNetwork;

protected:
    void writeDefaults() override;
};

void power_03_register(ovxModuleCoreList& cores);

extern template class power_03<float, 0>;
extern template class power_03<double, 1>;
