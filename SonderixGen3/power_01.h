#pragma once
// Power amp 01: a straight chain without feedback. Each channel's input is levelled by a compressor
// and drives an input triode; the drive knob scales what reaches a second triode, which feeds an
// ideal phase split into a push-pull output pair on a sagging supply (the stages take the square of
// the supply level); a "Character" shelf, the output transformer and a second "Character" shelf
// follow, then the output level, which falls one unit with each unit of drive.

#include "Snd3PowerAmp.h"
#include "ovxTweakPages.h"
#include "ovxcGenfilter.h"
#include "ovxcSimpleCompressor.h"

#include <cstddef>
#include <cstdint>

// The stored settings: 992 bytes, little-endian.
struct Power01PresetBlock
{
    float drive = 0;                          //   0 parameter 23, 0..10
    float outputAdjust = 0;                   //   4 parameters 248 and 28, dB
    float reserved8 = 0;                      //   8 written 0, never read
    float reserved12 = 0;                     //  12 written 10, never read
    float reserved16 = 0;                     //  16 written 0, never read
    std::uint8_t reserved20[68] = {};         //  20 carried unchanged
    ovxcTubeRecord inputTube;                 //  88 tweak page "Input stage"
    ovxcTubeRecord triodeTube;                // 268 tweak page "Triode"
    ovxcTubeRecord outputTube;                // 448 tweak page "Output stage"; single ended sets the transformer's mode
    ovxcSimpleCompressorRecord compressor;    // 628 both channels' compressors; no page
    ovxcPowerSupplyRecord supply;             // 672 tweak page "Power supply"
    ovxcTransformerRecord transformer;        // 752 tweak page "Output transformer"
    ovxcFilterRecord postCharacter;           // 828 second tweak page "Character"
    ovxcFilterRecord preCharacter;            // 864 first tweak page "Character"
    std::uint8_t reserved900[92] = {};        // 900 carried unchanged
};
static_assert(sizeof(Power01PresetBlock) == 992);
static_assert(offsetof(Power01PresetBlock, inputTube) == 88);
static_assert(offsetof(Power01PresetBlock, compressor) == 628);
static_assert(offsetof(Power01PresetBlock, supply) == 672);
static_assert(offsetof(Power01PresetBlock, transformer) == 752);
static_assert(offsetof(Power01PresetBlock, postCharacter) == 828);
static_assert(offsetof(Power01PresetBlock, preCharacter) == 864);
static_assert(offsetof(Power01PresetBlock, reserved900) == 900);

template <typename tFLOAT, int tQUALITYMODE>
class power_01 : public snd3PowerAmp<tFLOAT, tQUALITYMODE, Power01PresetBlock>
{
public:
    using Frame = snd3PowerAmp<tFLOAT, tQUALITYMODE, Power01PresetBlock>;
    using Buffer = typename Frame::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    explicit power_01(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(power_01)

    // Eight pages: input stage, a gain picture, triode, output stage, the two "Character" filters
    // (one column each), then the supply and the transformer.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock: every stage from the block, the supply empty, the drive re-applied.
    void OnPrepare() override;
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Drive 23 (re-applies the output level), output level 248 and 28.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // Members, public for tests and the tweak pages.
    typename Frame::Tube inputStage;
    typename Frame::Tube triodeStage;
    typename Frame::Tube outputStage;
    tFLOAT driveGain = 0;
    tFLOAT outputGain = 0;
    Filter postCharacterFilter;
    Filter preCharacterFilter;
    typename Frame::Transformer outputTransformer;
    typename Frame::Supply powerSupply;
    ovxcSimpleCompressor<tFLOAT, tQUALITYMODE> compressors[2];

protected:
    void writeDefaults() override;
};

void power_01_register(ovxModuleCoreList& cores);

extern template class power_01<float, 0>;
extern template class power_01<double, 1>;
