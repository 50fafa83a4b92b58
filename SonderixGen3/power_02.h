#pragma once
// Power amp 02: an input triode, the drive knob, a second triode and a level compressor per
// channel; then a voicing filter, "Clean" (an equaliser, the output pair driven at an eighth and
// made up by 32) or "Normal" (a low shelf, the pair driven fully), ahead of a push-pull EL34 pair
// on a sagging supply (the stages take the square of the supply level); the output transformer, a
// "Shape" shelf and the output level, which falls half a unit with each unit of drive.

#include "Snd3PowerAmp.h"
#include "ovxTweakPages.h"
#include "ovxcGenfilter.h"
#include "ovxcSimpleCompressor.h"

#include <cstddef>
#include <cstdint>

// The stored settings: 988 bytes, little-endian.
struct Power02PresetBlock
{
    float drive = 0;                          //   0 parameter 23, 0..10
    float outputAdjust = 0;                   //   4 parameters 248 and 28, dB
    ovxcTubeRecord inputTriode;               //   8 tweak page "Input Triode"
    ovxcTubeRecord triode;                    // 188 tweak page "Triode"
    ovxcTubeRecord outputTubes;               // 368 tweak page "Push-Pull Pentodes"
    ovxcSimpleCompressorRecord compressor;    // 548 both channels' compressors; no page
    ovxcFilterRecord shapeFilter;             // 592 tweak page "Shape"
    ovxcFilterRecord cleanFilter;             // 628 tweak page "\"Clean\" filter"
    ovxcFilterRecord normalFilter;            // 664 tweak page "\"Normal\" filter"
    std::int32_t clean = 0;                   // 700 parameter 121, switch word
    ovxcTransformerRecord transformer;        // 704 tweak page "Output transformer"
    ovxcPowerSupplyRecord supply;             // 780 tweak page "Power supply"
    std::uint8_t reserved[128] = {};          // 860 carried unchanged
};
static_assert(sizeof(Power02PresetBlock) == 988);
static_assert(offsetof(Power02PresetBlock, compressor) == 548);
static_assert(offsetof(Power02PresetBlock, shapeFilter) == 592);
static_assert(offsetof(Power02PresetBlock, clean) == 700);
static_assert(offsetof(Power02PresetBlock, transformer) == 704);
static_assert(offsetof(Power02PresetBlock, supply) == 780);
static_assert(offsetof(Power02PresetBlock, reserved) == 860);

template <typename tFLOAT, int tQUALITYMODE>
class power_02 : public snd3PowerAmp<tFLOAT, tQUALITYMODE, Power02PresetBlock>
{
public:
    using Frame = snd3PowerAmp<tFLOAT, tQUALITYMODE, Power02PresetBlock>;
    using Buffer = typename Frame::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    explicit power_02(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(power_02)

    // Eleven pages: the two voicing filters in one column, the input triode, three pictures, the
    // triode, the output pair and the shape filter each in a column of its own, supply, transformer.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock: drive and output level re-applied, every stage from the block, the
    // compressors and the supply reset.
    void OnPrepare() override;
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Drive 23 (re-applies the output level), output level 248 and 28, the switch "Clean" 121.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // Members, public for tests and the tweak pages.
    typename Frame::Tube inputTriodeStage;
    typename Frame::Tube triodeStage;
    typename Frame::Tube outputStage;
    tFLOAT driveFactor = 0;
    tFLOAT cleanDriveFactor = 0;  // the drive factor the clean voicing plays (held below its limit)
    tFLOAT outputGain = 0;
    Filter cleanFilter;
    Filter normalFilter;
    Filter shapeFilter;
    bool cleanActive = true;
    typename Frame::Transformer outputTransformer;
    typename Frame::Supply powerSupply;
    ovxcSimpleCompressor<tFLOAT, tQUALITYMODE> compressors[2];

protected:
    void writeDefaults() override;
};

void power_02_register(ovxModuleCoreList& cores);

extern template class power_02<float, 0>;
extern template class power_02<double, 1>;
