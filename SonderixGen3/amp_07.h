#pragma once
// A two-channel amplifier in five voicings: the Cobalt channel (normal, clean, modern) and the Red
// channel (normal, vintage), each with its own gain, drive, presence and tone stack. An input
// triode, voicing shelves, the channel's gain pot and three more triodes (V1A, V2A and V3A each with
// a clean twin that the clean voicing runs), the tone stack, channel shelves, the drive, a
// long-tailed-pair phase inverter with negative feedback in three voicings, a push-pull pair of
// EL34s on a diode-rectified supply that sags, and the output transformer. No cabinet; mono.

#include "Snd3AmpModels.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcGenfilter.h"
#include "ovxcPowerSupply.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcSignalIO.h"
#include "ovxcSignalSplit.h"
#include "ovxcTonestack.h"
#include "ovxcTransformer.h"
#include "ovxcTube3.h"
#include "ovxcTube35.h"

#include <cstddef>
#include <cstdint>

// The stored settings: 2660 bytes, little-endian.
struct Amp07PresetBlock
{
    float gainRed;                        //    0 0..10
    float gainCobalt;                     //    4 0..10
    ovxcTubeRecord tubeV1A;               //    8
    ovxcTubeRecord tubeV1AClean;          //  188
    ovxcTubeRecord tubeV2A;               //  368
    ovxcTubeRecord tubeV2AClean;          //  548
    ovxcTubeRecord tubeV2B;               //  728
    ovxcTubeRecord tubeV3A;               //  908
    ovxcTubeRecord tubeV3AClean;          // 1088
    ovxcTonestackRecord tonestackCobalt;  // 1268
    ovxcTonestackRecord tonestackRed;     // 1416
    float presenceCobalt;                 // 1564 0..10
    float presenceRed;                    // 1568 0..10
    float driveCobalt;                    // 1572 0..10
    float driveRed;                       // 1576 0..10
    std::int32_t mode;                    // 1580 0..4: Cobalt normal, clean, modern; Red normal, vintage
    ovxcTubeRecord tubeLtpPositive;       // 1584
    ovxcTubeRecord tubeLtpNegative;       // 1764
    ovxcTubeRecord tubeOutput;            // 1944
    ovxcPowerSupplyRecord powerSupply;    // 2124
    float outputLevel;                    // 2204 dB
    ovxcTransformerRecord transformer;    // 2208
    float feedback;                       // 2284 factor on the feedback loop's gain
    ovxcSignalIORecord signalIO;          // 2288
    std::uint8_t reserved[128];           // 2532 never read
};
static_assert(sizeof(Amp07PresetBlock) == 2660);
static_assert(offsetof(Amp07PresetBlock, tonestackCobalt) == 1268);
static_assert(offsetof(Amp07PresetBlock, mode) == 1580);
static_assert(offsetof(Amp07PresetBlock, powerSupply) == 2124);
static_assert(offsetof(Amp07PresetBlock, feedback) == 2284);
static_assert(offsetof(Amp07PresetBlock, signalIO) == 2288);

template <typename tFLOAT, int tQUALITYMODE>
class amp_07 : public snd3NumberedAmp<tFLOAT, tQUALITYMODE, Amp07PresetBlock>
{
public:
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;
    using Split = ovxcSignalSplit<tFLOAT, tQUALITYMODE>;

    static constexpr int kBass = 1, kBassAmp = 244;
    static constexpr int kMiddle = 2, kMiddleAmp = 245;
    static constexpr int kTreble = 3, kTrebleAmp = 246;
    static constexpr int kPresence = 199, kPresenceAmp = 247;
    static constexpr int kDrive = 23;
    static constexpr int kGain = 106;
    static constexpr int kOutputLevel = 28, kOutputLevelAmp = 248;
    // The five voicing buttons, modes 0 to 4.
    static constexpr int kModeIds[5] = {180, 181, 182, 183, 198};

    explicit amp_07(Sn_miscNativeAccess* engine);
    ~amp_07() override;
    OVX_MODULE_CREATE_FUNCTION(amp_07)

    const char* moduleName() override { return "amp_07"; }
    wxString getDefaultCabinetFile() override { return "Vintage 4x12.ewav"; }

    // GUI thread: the pages of the model's parts.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock; builds the stages' tables (allocates the first time).
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity (the engine resets a module whose output
    // went bad); every finite memory is kept.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock. The tone, presence, drive and gain ids address the channel of the
    // voicing applied last.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // Sets the path switches from a voicing, redesigns the voicing shelves and sets the presence.
    // Under the engine lock.
    void applyMode(std::int32_t mode);

    // Members in the model's order, public for tests and the tweak pages.
    std::uint32_t m_guardStart = OVX_GUARD_BYTES;
    ovxcSignalIO<tFLOAT, tQUALITYMODE> m_signalIO;
    ovxcTonestack<tFLOAT, tQUALITYMODE> m_tonestackCobalt;
    ovxcTonestack<tFLOAT, tQUALITYMODE> m_tonestackRed;
    ovxcTube35<double, 1> m_stageV1A;
    ovxcTube35<double, 1> m_stageV1AClean;
    Tube m_stageV2A;
    Tube m_stageV2AClean;
    Tube m_stageV2B;
    Tube m_stageV3A;
    Tube m_stageV3AClean;
    Filter m_voicingFilters[16];
    Filter m_presenceFilterRed;
    Split m_gainPotCobalt;
    Split m_gainPotRed;
    Split m_drivePotCobaltA;
    Split m_drivePotCobaltB;
    Split m_drivePotRed;
    Tube m_ltpPositive;
    Tube m_ltpNegative;
    Tube m_outputStage;
    Split m_presencePotCobalt;
    bool m_modeSwitches[17] = {};
    ovxcPowerSupply<tFLOAT, tQUALITYMODE> m_powerSupply;
    tFLOAT m_outputGain = 0;
    tFLOAT m_feedbackSignal[2] = {0, 0};
    tFLOAT m_feedbackGain = 0;
    ovxcTransformer<tFLOAT, tQUALITYMODE> m_transformer;
    tFLOAT m_startRamp = 0;
    std::uint32_t m_guardEnd = OVX_GUARD_BYTES;

    // The phase inverter, output stage and transformer with their records.
    snd3AmpPowerSection<tFLOAT, tQUALITYMODE> powerSection()
    {
        Amp07PresetBlock& b = this->m_preset;
        return {m_ltpPositive, b.tubeLtpPositive, m_ltpNegative, b.tubeLtpNegative,
                m_outputStage, b.tubeOutput,      m_transformer, b.transformer};
    }

protected:
    void writeDefaults() override;

private:
    void setModeSwitches(std::int32_t mode);
    bool cobalt() const { return m_modeSwitches[9]; }
    float* channelField(int id);
    void updateOutputGain();
};

void amp_07_register(ovxModuleCoreList& cores);
