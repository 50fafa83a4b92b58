#pragma once
// The QR25 two-channel valve amplifier: a clean and a dirty channel, one heard at a time, each with
// an input triode, a gain pot, a second triode, its own passive tone stack, fixed voicing shelves,
// its own long-tailed-pair phase inverter and master; both feed one push-pull pair of EL84s on a
// classic supply that sags, the output transformer and the signal stage's output filters. No
// feedback loop, no cabinet; mono.
//
// Threads: every entry point runs under the engine lock; processBlock on the audio thread,
// allocation-free. OnPrepare builds the stages' tables (allocating the first time only).

#include "Snd3AmpModels.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcGenfilter.h"
#include "ovxcPowerSupply.h"
#include "ovxcSignalIO.h"
#include "ovxcSignalSplit.h"
#include "ovxcTonestack.h"
#include "ovxcTransformer.h"
#include "ovxcTube3.h"
#include "ovxcTube35.h"

#include <cstddef>
#include <cstdint>

// The stored settings: 2820 bytes, little-endian.
struct CobaltQR25PresetBlock
{
    std::int32_t cleanChannel;                 //    0 switch word: 2006 clean channel (4)
    float gainClean;                           //    4 0..10 (106)
    float gainDirty;                           //    8 0..10 (107)
    float masterClean;                         //   12 0..10 (23)
    float masterDirty;                         //   16 0..10 (250)
    ovxcTubeRecord tubeV1A;                    //   20 record 0
    ovxcTubeRecord tubeV1B;                    //  200 record 1
    ovxcTubeRecord tubeV2A;                    //  380 record 2
    ovxcTubeRecord tubeV2B;                    //  560 record 3
    ovxcTubeRecord tubeCleanPairPositive;      //  740 record 4
    ovxcTubeRecord tubeCleanPairNegative;      //  920 record 5
    std::uint8_t reservedSlot6[180];           // 1100 read by nothing
    ovxcTubeRecord tubeDirtyPairPositive;      // 1280 record 7
    ovxcTubeRecord tubeDirtyPairNegative;      // 1460 record 8
    ovxcTubeRecord reservedSlot9;              // 1640 filled with defaults, read by nothing
    ovxcTubeRecord tubeOutput;                 // 1820 record 10, the output stage
    float outputLevel;                         // 2000 dB (28, 248)
    ovxcPowerSupplyRecord powerSupply;         // 2004
    ovxcTransformerRecord transformer;         // 2084
    ovxcTonestackRecord tonestackClean;        // 2160 knobs (244, 245, 246)
    ovxcTonestackRecord tonestackDirty;        // 2308 knobs (263, 264, 265)
    ovxcSignalIORecord signalIO;               // 2456
    std::uint8_t reserved[120];                // 2700 zero, carried unchanged
};
static_assert(sizeof(CobaltQR25PresetBlock) == 2820);
static_assert(offsetof(CobaltQR25PresetBlock, tubeV1A) == 20);
static_assert(offsetof(CobaltQR25PresetBlock, tubeDirtyPairPositive) == 1280);
static_assert(offsetof(CobaltQR25PresetBlock, tubeOutput) == 1820);
static_assert(offsetof(CobaltQR25PresetBlock, outputLevel) == 2000);
static_assert(offsetof(CobaltQR25PresetBlock, powerSupply) == 2004);
static_assert(offsetof(CobaltQR25PresetBlock, transformer) == 2084);
static_assert(offsetof(CobaltQR25PresetBlock, tonestackClean) == 2160);
static_assert(offsetof(CobaltQR25PresetBlock, tonestackDirty) == 2308);
static_assert(offsetof(CobaltQR25PresetBlock, signalIO) == 2456);
static_assert(offsetof(CobaltQR25PresetBlock, reserved) == 2700);

template <typename tFLOAT, int tQUALITYMODE>
class amp_cobaltQR25 : public snd3NumberedAmp<tFLOAT, tQUALITYMODE, CobaltQR25PresetBlock>
{
public:
    using Base = snd3NumberedAmp<tFLOAT, tQUALITYMODE, CobaltQR25PresetBlock>;
    using Buffer = typename Base::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;
    using Triode = ovxcTube35<tFLOAT, tQUALITYMODE>;
    using Split = ovxcSignalSplit<tFLOAT, tQUALITYMODE>;
    using Tonestack = ovxcTonestack<tFLOAT, tQUALITYMODE>;

    static constexpr int kIdClean = 4;
    static constexpr int kIdMasterClean = 23, kIdMasterDirty = 250;
    static constexpr int kIdOutputLevelOld = 28, kIdOutputLevel = 248;
    static constexpr int kIdGainClean = 106, kIdGainDirty = 107;
    static constexpr int kIdBassClean = 244, kIdMidClean = 245, kIdTrebleClean = 246;
    static constexpr int kIdBassDirty = 263, kIdMidDirty = 264, kIdTrebleDirty = 265;
    // The model's output sits 48 dB below the level control; the transformer's output is then
    // raised by this fixed factor.
    static constexpr float kOutputOffsetDb = -48.0f;
    static constexpr double kOutputScale = 5.65;

    // Construction thread: members unconfigured, the block's defaults.
    explicit amp_cobaltQR25(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(amp_cobaltQR25)

    const char* moduleName() override { return "amp_cobaltQR25"; }
    wxString getDefaultCabinetFile() override { return "Marrick Collection/Pellmore 1x12/md421 7in/Cone (a).ewav"; }

    // GUI thread: seventeen pages, from the input triodes to the signal stage.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock: every stage from the block at the processing rate, then the knobs and
    // the channel switch again through the module's own setters.
    void OnPrepare() override;
    // Under the engine lock: memories that hold a NaN or an infinity start from 0.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock: the switch 4 and the float ids of the class's constants.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // The master law: 0.09^(1 - knob / 10), the knob sanitised and held to 0..10. Single precision.
    static float masterGain(float storedKnob) noexcept;

    // Members in the model's order, public for tests and the tweak pages.
    std::uint32_t m_guardStart = OVX_GUARD_BYTES;
    bool cleanSelected = true;
    ovxcSignalIO<tFLOAT, tQUALITYMODE> signalIO;
    ovxcTube35<double, 1> stageV1A;
    Split gainClean;
    Triode stageV1B;
    Tonestack tonestackClean;
    Filter cleanShelf1, cleanShelf2;
    Tube phaseInverterClean[2];
    tFLOAT masterClean = 0;
    Filter dirtyShelf1, dirtyShelf2, dirtyShelf3;
    Filter pairShelf;
    ovxcTube35<double, 1> stageV2A;
    Split gainDirty;
    Triode stageV2B;
    Tonestack tonestackDirty;
    tFLOAT masterDirty = 0;
    Filter cleanShelf3;
    Tube phaseInverterDirty[2];
    Tube powerTubes;
    ovxcPowerSupply<tFLOAT, tQUALITYMODE> powerSupply;
    tFLOAT outputGain = 0;
    ovxcTransformer<tFLOAT, tQUALITYMODE> transformer;
    std::uint32_t m_guardEnd = OVX_GUARD_BYTES;

protected:
    void writeDefaults() override;

private:
    float* floatField(int id);
    void updateOutputGain();
};

void amp_cobaltQR25_register(ovxModuleCoreList& cores);
