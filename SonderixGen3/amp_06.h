#pragma once
// A two-channel valve amplifier. Channel I (its input triode, a low shelf and a bright volume pot)
// and Channel II (its input triode, a bright volume pot and a tremolo) are summed into a shared
// triode and a tone stack; a drive control feeds a long-tailed-pair phase inverter, a push-pull
// pair of KT66 pentodes sags a stiff tube-rectified supply, and the output transformer's tap comes
// back through a presence network as negative feedback. The output level is corrected for the
// louder channel volume. No cabinet inside; mono.

#include "Snd3AmpModels.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcGenfilter.h"
#include "ovxcPowerSupply.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcSignalIO.h"
#include "ovxcSignalSplit.h"
#include "ovxcTonestack.h"
#include "ovxcTransformer.h"
#include "ovxcTremolo.h"
#include "ovxcTube3.h"
#include "ovxcTube35.h"

#include <cstddef>
#include <cstdint>

// The stored settings: 1752 bytes, little-endian.
struct Amp06PresetBlock
{
    float gain1;                          //    0 Channel I volume, 0..10
    float gain2;                          //    4 Channel II volume, 0..10
    ovxcTubeRecord tubeChannel2;          //    8
    ovxcTubeRecord tubeChannel1;          //  188
    ovxcTubeRecord tubeTriode;            //  368
    float drive;                          //  548 0..10
    ovxcTonestackRecord tonestack;        //  552 bass, middle, treble; knob4 is the presence
    ovxcTubeRecord tubeLtpPositive;       //  700
    ovxcTubeRecord tubeLtpNegative;       //  880
    ovxcTubeRecord tubeOutput;            // 1060
    ovxcPowerSupplyRecord powerSupply;    // 1240
    float outputLevel;                    // 1320 dB
    ovxcTremoloRecord tremolo;            // 1324 speed, depth; the switch word at its byte 20
    ovxcTransformerRecord transformer;    // 1364
    float feedback;                       // 1440 factor on the feedback loop's gain
    ovxcSignalIORecord signalIO;          // 1444
    std::uint8_t reserved[64];            // 1688 never read
};
static_assert(sizeof(Amp06PresetBlock) == 1752);
static_assert(offsetof(Amp06PresetBlock, tubeTriode) == 368);
static_assert(offsetof(Amp06PresetBlock, tonestack) == 552);
static_assert(offsetof(Amp06PresetBlock, powerSupply) == 1240);
static_assert(offsetof(Amp06PresetBlock, tremolo) == 1324);
static_assert(offsetof(Amp06PresetBlock, feedback) == 1440);
static_assert(offsetof(Amp06PresetBlock, signalIO) == 1444);

template <typename tFLOAT, int tQUALITYMODE>
class amp_06 : public snd3NumberedAmp<tFLOAT, tQUALITYMODE, Amp06PresetBlock>
{
public:
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;
    using Split = ovxcSignalSplit<tFLOAT, tQUALITYMODE>;

    // Parameter ids; each pair names one control.
    static constexpr int kBass = 1, kBassAmp = 244;
    static constexpr int kMiddle = 2, kMiddleAmp = 245;
    static constexpr int kTreble = 3, kTrebleAmp = 246;
    static constexpr int kPresence = 199, kPresenceAmp = 247;
    static constexpr int kGain1 = 106, kGain2 = 107;
    static constexpr int kDrive = 23;
    static constexpr int kOutputLevel = 28, kOutputLevelAmp = 248;
    static constexpr int kTremoloDepth = 166, kTremoloSpeed = 167;

    explicit amp_06(Sn_miscNativeAccess* engine);
    ~amp_06() override;
    OVX_MODULE_CREATE_FUNCTION(amp_06)

    const char* moduleName() override { return "amp_06"; }
    wxString getDefaultCabinetFile() override { return "Marrick Collection/1972/u87.ewav"; }

    // GUI thread: the thirteen pages of the model's parts.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock; builds the stages' tables (allocates the first time).
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity (the engine resets a module whose output
    // went bad); every finite memory is kept.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock. Stores the raw value, applies the sanitised one at once.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // Members in the model's order, public for tests and the tweak pages.
    std::uint32_t m_guardStart = OVX_GUARD_BYTES;
    ovxcSignalIO<tFLOAT, tQUALITYMODE> m_signalIO;
    ovxcTonestack<tFLOAT, tQUALITYMODE> m_tonestack;
    ovxcTube35<double, 1> m_inputStage2;
    ovxcTube35<double, 1> m_inputStage1;
    Tube m_triode;
    Tube m_ltpPositive;
    Tube m_ltpNegative;
    Tube m_outputStage;
    ovxcPowerSupply<tFLOAT, tQUALITYMODE> m_powerSupply;
    Split m_volume1;
    Split m_volume2;
    tFLOAT m_outputGain = 0;
    tFLOAT m_drive = 0;
    ovxcTremolo<tFLOAT, tQUALITYMODE> m_tremolo;
    tFLOAT m_feedbackSignal[2] = {0, 0};
    tFLOAT m_feedbackGain = 0;
    ovxcTransformer<tFLOAT, tQUALITYMODE> m_transformer;
    Split m_presence;
    Filter m_channel1Shelf;
    Filter m_inputShelf;
    std::uint32_t m_guardEnd = OVX_GUARD_BYTES;

    // The phase inverter, output stage and transformer with their records.
    snd3AmpPowerSection<tFLOAT, tQUALITYMODE> powerSection()
    {
        Amp06PresetBlock& b = this->m_preset;
        return {m_ltpPositive, b.tubeLtpPositive, m_ltpNegative, b.tubeLtpNegative,
                m_outputStage, b.tubeOutput,      m_transformer, b.transformer};
    }

protected:
    void writeDefaults() override;

private:
    void designChannel1Shelf();
    void updateOutputGain();
};

void amp_06_register(ovxModuleCoreList& cores);
