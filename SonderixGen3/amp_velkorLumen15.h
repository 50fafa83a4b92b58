#pragma once
// The Lumen 15 combo: an input triode (V1), the gain pot's network, a second triode (V2), the
// passive tone stack, the volume pot's network, a convolution spring reverb mixed back into the dry
// signal, a long-tailed-pair phase inverter and a push-pull pair of EL84s on a three-node supply
// that sags, the output transformer and the signal stage's output filters. The pot networks are
// shelving filters that follow their knobs through measured breakpoint tables. No cabinet; mono.
//
// Threads: every entry point runs under the engine lock except prepare, which reads a new spring
// impulse before it takes the lock; processBlock on the audio thread, allocation-free.

#include "IRSettings.h"
#include "Snd3AmpModels.h"
#include "Snd3NamedPreamp.h"
#include "Snd3Tube35Frame.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcGenfilter.h"
#include "ovxcPowerSupply35.h"
#include "ovxcSignalIO.h"
#include "ovxcTonestack.h"
#include "ovxcTransformer.h"
#include "ovxcTube3.h"
#include "ovxcTube35.h"

#include <cstddef>
#include <cstdint>

// The stored settings: 1948 bytes, little-endian.
struct Lumen15PresetBlock
{
    ovxcTubeRecord tubeV1;                     //    0 input stage
    ovxcTubeRecord tubeV2;                     //  180 gain stage
    ovxcTubeRecord tubePhaseInverterP;         //  360
    ovxcTubeRecord tubePhaseInverterN;         //  540
    ovxcTubeRecord tubePower;                  //  720 push-pull output pair
    ovxcTonestackRecord tonestack;             //  900 knobs (244, 245, 246)
    ovxcPowerSupply35Record powerSupply;       // 1048 node count at 1120
    std::uint8_t reservedSupply[32];           // 1124 zero, carried unchanged
    ovxcTransformerRecord transformer;         // 1156
    ovxcSignalIORecord signalIO;               // 1232
    float gain;                                // 1476 0..10 (0)
    float volume;                              // 1480 0..10 (23)
    IRSettings springReverb;                   // 1484 mix at 1748 = reverb knob / 10 (162)
    std::uint8_t reserved[128];                // 1820 zero, carried unchanged
};
static_assert(sizeof(Lumen15PresetBlock) == 1948);
static_assert(offsetof(Lumen15PresetBlock, tonestack) == 900);
static_assert(offsetof(Lumen15PresetBlock, powerSupply) == 1048);
static_assert(offsetof(Lumen15PresetBlock, powerSupply) + offsetof(ovxcPowerSupply35Record, nodeCount) == 1120);
static_assert(offsetof(Lumen15PresetBlock, transformer) == 1156);
static_assert(offsetof(Lumen15PresetBlock, signalIO) == 1232);
static_assert(offsetof(Lumen15PresetBlock, gain) == 1476);
static_assert(offsetof(Lumen15PresetBlock, springReverb) == 1484);
static_assert(offsetof(Lumen15PresetBlock, springReverb) + offsetof(IRSettings, mix) == 1748);
static_assert(offsetof(Lumen15PresetBlock, reserved) == 1820);

// The shelving filters of the two pot networks at a knob setting.
struct Lumen15PotShelves
{
    float taper;             // 0.01^(1 - knob / 10)
    float frequency, gainDb, levelDb;   // first shelf
    float frequency1, gainDb1;          // second shelf (level 0 dB)
};

template <typename tFLOAT, int tQUALITYMODE>
class amp_velkorLumen15 : public snd3Tube35Amp<tFLOAT, tQUALITYMODE, Lumen15PresetBlock>
{
public:
    using Base = snd3Tube35Amp<tFLOAT, tQUALITYMODE, Lumen15PresetBlock>;
    using Buffer = typename Base::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;

    static constexpr int kIdGain = 0, kIdVolume = 23, kIdReverb = 162;
    static constexpr int kIdBass = 244, kIdMid = 245, kIdTreble = 246;
    static constexpr const char* kSpringImpulse = "Amps/Lumen 15 spring.ewav";

    // Construction thread: members unconfigured, no convolver, the block's defaults.
    explicit amp_velkorLumen15(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(amp_velkorLumen15)

    const char* moduleName() override { return "amp_velkorLumen15"; }
    wxString getDefaultCabinetFile() override
    {
        return "Velkor Collection/Lumen 15 1x12 combo/R121 2ft/Cone (b).ewav";
    }

    // GUI thread: eleven pages, from V1 to the signal stage.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Reads a new spring impulse before the engine lock is taken, then prepares as every module does.
    void prepare() override;
    // Under the engine lock: every stage from the block at the processing rate; the spring impulse
    // swapped in (read here only when prepare could not read it first); the reverb amount again.
    void OnPrepare() override;
    // Under the engine lock: memories that hold a NaN or an infinity start from 0.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock: the six float ids of the class's constants; only the float is read.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // The pot networks' shelves for a stored knob (sanitised, held to 0..10). Any thread.
    static Lumen15PotShelves gainShelves(float storedKnob) noexcept;
    static Lumen15PotShelves volumeShelves(float storedKnob) noexcept;
    // Redesigns F0..F3 from the stored gain and volume knobs, keeping their running state.
    void updatePotFilters();

    // Members in the model's order, public for tests and the tweak pages.
    std::uint32_t m_guardStart = OVX_GUARD_BYTES;
    ovxcSignalIO<tFLOAT, tQUALITYMODE> signalIO;
    ovxcPowerSupply35<tFLOAT, tQUALITYMODE> powerSupply;
    // The input triode runs in double precision in both builds.
    ovxcTube35<double, 1> inputStage;
    ovxcTube35<tFLOAT, tQUALITYMODE> gainStage;
    Tube phaseInverter[2];
    Tube powerTubes;
    ovxcTonestack<tFLOAT, tQUALITYMODE> tonestack;
    ovxcTransformer<tFLOAT, tQUALITYMODE> transformer;
    // F0, F1 gain pot; F2, F3 volume pot; F4..F6 dry path; F7 high pass before the phase inverter.
    Filter filters[8];
    snd3SpringReverb<tFLOAT, tQUALITYMODE> springReverb;
    std::uint32_t m_guardEnd = OVX_GUARD_BYTES;

protected:
    void writeDefaults() override;
};

void amp_velkorLumen15_register(ovxModuleCoreList& cores);
