#pragma once
// A one-channel amplifier with a clean/drive switch: an input triode, a gain pot (with its bright
// capacitor in the clean voicing, bare and followed by a 321 Hz low cut in the drive voicing), two
// triodes, a passive tone stack, a single-ended pentode output stage on a sagging supply, an output
// transformer and the output bank of the input/output stage. No phase inverter, no feedback loop.
//
// Threads: every entry point runs under the engine lock; processBlock on the audio thread,
// allocation-free. OnPrepare builds the tables (allocating the first time only).

#include "Snd3AmpModels.h"
#include "ovxcGenfilter.h"
#include "ovxcPowerSupply.h"
#include "ovxcSignalIO.h"
#include "ovxcSignalSplit.h"
#include "ovxcTonestack.h"
#include "ovxcTransformer.h"
#include "ovxcTube3.h"

#include <cstddef>
#include <cstdint>

// Preset data block, 1532 bytes, little-endian.
struct Amp04PresetBlock
{
    float gain;                           //    0 gain knob 0..10 (106)
    std::uint8_t reserved4[4];            //    4 not read
    ovxcTubeRecord inputStageTube;        //    8
    ovxcTubeRecord triode1Tube;           //  188
    ovxcTubeRecord triode2Tube;           //  368
    ovxcTubeRecord spareTube;             //  548 used by nothing, carried unchanged
    ovxcTubeRecord outputStageTube;       //  728
    ovxcTonestackRecord tonestack;        //  908 knobs (1/244, 2/245, 3/246), type 1
    float drive;                          // 1056 power amp drive 0..10 (23)
    ovxcPowerSupplyRecord powerSupply;    // 1060
    ovxcTransformerRecord transformer;    // 1140
    std::int32_t clean;                   // 1216 switch word: 2006 clean voicing (4)
    float outputLevel;                    // 1220 dB (28, 248)
    ovxcSignalIORecord signalIO;          // 1224
    std::uint8_t reserved[64];            // 1468 zero in a new module, carried unchanged
};
static_assert(sizeof(Amp04PresetBlock) == 1532);
static_assert(offsetof(Amp04PresetBlock, inputStageTube) == 8);
static_assert(offsetof(Amp04PresetBlock, outputStageTube) == 728);
static_assert(offsetof(Amp04PresetBlock, tonestack) == 908);
static_assert(offsetof(Amp04PresetBlock, drive) == 1056);
static_assert(offsetof(Amp04PresetBlock, transformer) == 1140);
static_assert(offsetof(Amp04PresetBlock, clean) == 1216);
static_assert(offsetof(Amp04PresetBlock, signalIO) == 1224);
static_assert(offsetof(Amp04PresetBlock, reserved) == 1468);

template <typename tFLOAT, int tQUALITYMODE>
class amp_04 : public snd3NumberedAmp<tFLOAT, tQUALITYMODE, Amp04PresetBlock>
{
public:
    using Base = snd3NumberedAmp<tFLOAT, tQUALITYMODE, Amp04PresetBlock>;
    using Buffer = typename Base::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;

    // Fixed parts of the gain pot and the drive voicing's low cut.
    static constexpr float kPotResistance = 1000000.0f;  // ohms
    static constexpr float kBrightCapacitor = 1e-10f;    // farads
    static constexpr float kDriveLowCut = 321.0f;        // Hz
    // The model's own output level: -20 dB in the clean voicing, -32 dB in the drive voicing, less
    // half a dB per step of the gain knob.
    static constexpr float kCleanOffsetDb = -20.0f;
    static constexpr float kDriveOffsetDb = -32.0f;
    static constexpr float kDbPerGainStep = 0.5f;

    // Construction thread: members unconfigured, the block's defaults.
    explicit amp_04(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(amp_04)

    const char* moduleName() override { return "amp_04"; }

    // Under the engine lock: every stage from the block at the processing rate; the supply starts
    // empty.
    void OnPrepare() override;
    // Under the engine lock: memories that hold a NaN or an infinity start from 0.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;

    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    // GUI thread: the tube and tone-stack pages, then the supply, transformer and signal pages.
    bool buildTweakPages(tweakModuleDialog* dialog) override;

    // Members the tests and the tweak pages read.
    ovxcSignalIO<tFLOAT, tQUALITYMODE> signalIO;
    ovxcTonestack<tFLOAT, tQUALITYMODE> tonestack;
    snd3AmpInputTube inputStage;
    Tube triode1;
    Tube triode2;
    Tube outputStage;
    ovxcPowerSupply<tFLOAT, tQUALITYMODE> powerSupply;
    ovxcTransformer<tFLOAT, tQUALITYMODE> transformer;
    Filter driveHighPass{OVX_FILTER_EQUALIZER, tFLOAT(44100)};
    ovxcSignalSplit<tFLOAT, tQUALITYMODE> volume;

    // Runtime values (set by setParameter; OnPrepare refreshes them through it).
    bool cleanMode = true;
    tFLOAT outputGain = 0;
    tFLOAT driveGain = 0;

private:
    void writeDefaults() override;
};

extern template class amp_04<float, 0>;
extern template class amp_04<double, 1>;

void amp_04_register(ovxModuleCoreList& cores);
