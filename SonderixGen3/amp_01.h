#pragma once
// A one-channel amplifier of three parallel paths after an input filter: a clean path, a diode
// clipping circuit and two preamp tube stages, blended in a signal merge and driving a passive tone
// stack, a push-pull pentode power stage on a sagging supply, a "Character" filter, an output mid
// filter, an output transformer and the output bank of the input/output stage.
//
// Threads: every entry point runs under the engine lock; processBlock on the audio thread,
// allocation-free. OnPrepare builds the tables (allocating the first time only).

#include "Snd3AmpModels.h"
#include "ovxcDiode.h"
#include "ovxcFilterRecord.h"
#include "ovxcGenfilter.h"
#include "ovxcPowerSupply.h"
#include "ovxcSignalIO.h"
#include "ovxcTonestack.h"
#include "ovxcTransformer.h"
#include "ovxcTube3.h"

#include <cstddef>
#include <cstdint>

// Preset data block, 1552 bytes, little-endian.
struct Amp01PresetBlock
{
    float cleanGain;                        //    0 clean path gain 0..10 (106)
    float diodeGain;                        //    4 diode path gain 0..10 (107)
    float tubeGain;                         //    8 gain between the preamp tubes 0..10 (108)
    float outputLevel;                      //   12 dB (28, 248)
    float powerAmpDrive;                    //   16 0..10 (23)
    float cleanBlend;                       //   20 0..10 (122)
    float diodeBlend;                       //   24 0..10 (123)
    float tubeBlend;                        //   28 0..10 (124)
    ovxcFilterRecord inputFilter;           //   32 before the three-way split
    ovxcFilterRecord diodeHighPass;         //   68
    ovxcFilterRecord diodeLowPass;          //  104 before the diode
    ovxcFilterRecord diodePostFilter;       //  140 after the diode
    ovxcFilterRecord outputMidFilter;       //  176 after the Character filter
    ovxcTonestackRecord tonestack;          //  212 knobs (1/244, 2/245, 3/246), type 0
    ovxcFilterRecord character;             //  360 the tweak page "Character"
    ovxcFilterRecord diodeGainFilter;       //  396 its frequency follows the diode gain (107)
    ovxcFilterRecord tubeGainFilter;        //  432 its frequency follows 106 and 108
    ovxcDiodeRecord diode;                  //  468
    ovxcTubeRecord preampStage1;            //  548 a v3.5 stage
    ovxcTubeRecord preampStage2;            //  728
    ovxcTubeRecord powerAmpPentode;         //  908
    ovxcPowerSupplyRecord powerSupply;      // 1088
    ovxcTransformerRecord transformer;      // 1168
    ovxcSignalIORecord signalIO;            // 1244
    std::uint8_t reserved[64];              // 1488 zero in a new module, carried unchanged
};
static_assert(sizeof(Amp01PresetBlock) == 1552);
static_assert(offsetof(Amp01PresetBlock, inputFilter) == 32);
static_assert(offsetof(Amp01PresetBlock, tonestack) == 212);
static_assert(offsetof(Amp01PresetBlock, character) == 360);
static_assert(offsetof(Amp01PresetBlock, diode) == 468);
static_assert(offsetof(Amp01PresetBlock, preampStage1) == 548);
static_assert(offsetof(Amp01PresetBlock, powerSupply) == 1088);
static_assert(offsetof(Amp01PresetBlock, transformer) == 1168);
static_assert(offsetof(Amp01PresetBlock, signalIO) == 1244);
static_assert(offsetof(Amp01PresetBlock, reserved) == 1488);

template <typename tFLOAT, int tQUALITYMODE>
class amp_01 : public snd3NumberedAmp<tFLOAT, tQUALITYMODE, Amp01PresetBlock>
{
public:
    using Base = snd3NumberedAmp<tFLOAT, tQUALITYMODE, Amp01PresetBlock>;
    using Buffer = typename Base::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;

    // The model's output level sits 32 dB below the level knob; the drive 32 dB above its knob.
    static constexpr float kOutputOffsetDb = -32.0f;
    static constexpr float kDriveOffsetDb = 32.0f;

    // Construction thread: members unconfigured, the block's defaults.
    explicit amp_01(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(amp_01)

    const char* moduleName() override { return "amp_01"; }

    // Under the engine lock: every stage from the block at the processing rate; writes the supply's
    // voltage ratio into both preamp tube records. The supply starts empty.
    void OnPrepare() override;
    // Under the engine lock: memories that hold a NaN or an infinity start from 0.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;

    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    // GUI thread: the pictures, tube, tone-stack and filter pages, then the supply, transformer and
    // signal pages.
    bool buildTweakPages(tweakModuleDialog* dialog) override;

    // Members the tests and the tweak pages read, in the order they are built.
    ovxcSignalIO<tFLOAT, tQUALITYMODE> ioStage;
    Filter inputBiquad{OVX_FILTER_EQUALIZER, tFLOAT(44100)};
    Filter diodeHighPassBiquad{OVX_FILTER_EQUALIZER, tFLOAT(44100)};
    Filter diodeLowPassBiquad{OVX_FILTER_EQUALIZER, tFLOAT(44100)};
    Filter diodePostBiquad{OVX_FILTER_EQUALIZER, tFLOAT(44100)};
    Filter outputMidBiquad{OVX_FILTER_EQUALIZER, tFLOAT(44100)};
    Filter cleanHighPass{OVX_FILTER_EQUALIZER, tFLOAT(44100)};
    Filter diodeInputHighPass{OVX_FILTER_EQUALIZER, tFLOAT(44100)};
    ovxcTonestack<tFLOAT, tQUALITYMODE> toneCircuit;
    Filter characterBiquad{OVX_FILTER_EQUALIZER, tFLOAT(44100)};
    Filter diodeGainBiquad{OVX_FILTER_EQUALIZER, tFLOAT(44100)};
    Filter tubeGainBiquad{OVX_FILTER_EQUALIZER, tFLOAT(44100)};
    ovxcDiode<tFLOAT, tQUALITYMODE> clipper;
    snd3AmpInputTube preampTube1;
    Tube preampTube2;
    Tube powerTube;
    ovxcPowerSupply<tFLOAT, tQUALITYMODE> supply;
    ovxcTransformer<tFLOAT, tQUALITYMODE> outTransformer;

    // Runtime values, computed by setParameter (OnPrepare refreshes them through it).
    tFLOAT cleanPathGain = 0;
    tFLOAT diodePathGain = 0;
    tFLOAT tubePathGain = 0;
    tFLOAT outputGain = 0;
    tFLOAT driveGain = 0;
    tFLOAT cleanMix = 0;
    tFLOAT diodeMix = 0;
    tFLOAT tubeMix = 0;

private:
    void writeDefaults() override;
    // (0.1 v)^2, the product in single precision, squared in the sample type.
    static tFLOAT blendMix(float stored) noexcept;
};

extern template class amp_01<float, 0>;
extern template class amp_01<double, 1>;

void amp_01_register(ovxModuleCoreList& cores);
