#pragma once
// A two-channel amplifier of which one channel is heard at a time: the Bass Channel and the Guitar
// Channel, each with its own 7025 input triode, tone stack, bright volume pot and second triode; a
// deep switch reshapes the bass tone stack, a bright switch turns the guitar volume's bright
// capacitor on or off. One power section: a 12AT7 long-tailed pair with negative feedback from the
// output transformer, a push-pull pair of 6L6GCs on a sagging tube-rectified supply. No cabinet
// inside; mono.

#include "Snd3AmpModels.h"
#include "Snd3HalfRateCut.h"
#include "ovxcPowerSupply.h"
#include "ovxcSignalIO.h"
#include "ovxcSignalSplit.h"
#include "ovxcTonestack.h"
#include "ovxcTransformer.h"
#include "ovxcTube3.h"

#include <cstddef>
#include <cstdint>

// The stored settings: 2116 bytes, little-endian.
struct Amp08PresetBlock
{
    std::int32_t channelSwitch;           //    0 switch word: 2006 Guitar Channel, 0 Bass Channel
    float volumeBass;                     //    4 0..10
    float volumeGuitar;                   //    8 0..10
    ovxcTubeRecord tubeInputBass;         //   12
    ovxcTubeRecord tubeTriodeBass;        //  192
    ovxcTubeRecord tubeInputGuitar;       //  372
    ovxcTubeRecord tubeTriodeGuitar;      //  552
    float drive;                          //  732 0..10
    ovxcTonestackRecord tonestackGuitar;  //  736
    ovxcTonestackRecord tonestackBass;    //  884
    ovxcTubeRecord tubeLtpPositive;       // 1032
    ovxcTubeRecord tubeLtpNegative;       // 1212
    ovxcTubeRecord tubeOutput;            // 1392
    float outputLevel;                    // 1572 dB
    ovxcTransformerRecord transformer;    // 1576
    ovxcPowerSupplyRecord powerSupply;    // 1652
    std::int32_t deepSwitch;              // 1732 switch word
    std::int32_t brightSwitch;            // 1736 switch word
    float feedback;                       // 1740 factor on the feedback loop's gain
    ovxcSignalIORecord signalIO;          // 1744
    std::uint8_t reserved[128];           // 1988 never read
};
static_assert(sizeof(Amp08PresetBlock) == 2116);
static_assert(offsetof(Amp08PresetBlock, tonestackGuitar) == 736);
static_assert(offsetof(Amp08PresetBlock, powerSupply) == 1652);
static_assert(offsetof(Amp08PresetBlock, signalIO) == 1744);

template <typename tFLOAT, int tQUALITYMODE>
class amp_08 : public snd3NumberedAmp<tFLOAT, tQUALITYMODE, Amp08PresetBlock>
{
public:
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;
    using Split = ovxcSignalSplit<tFLOAT, tQUALITYMODE>;

    static constexpr int kChannel = 4, kDeep = 19, kBright = 20;
    static constexpr int kDrive = 23, kVolume = 106;
    static constexpr int kOutputLevel = 28, kOutputLevelAmp = 248;

    explicit amp_08(Sn_miscNativeAccess* engine);
    ~amp_08() override;
    OVX_MODULE_CREATE_FUNCTION(amp_08)

    const char* moduleName() override { return "amp_08"; }
    wxString getDefaultCabinetFile() override { return "Vintage 4x12.ewav"; }

    // GUI thread: the fourteen pages of the model's parts.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock; builds the stages' tables (allocates the first time).
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity (the engine resets a module whose output
    // went bad); every finite memory is kept.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock. The tone and volume ids address the selected channel.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // Members in the model's order, public for tests and the tweak pages.
    std::uint32_t m_guardStart = OVX_GUARD_BYTES;
    ovxcSignalIO<tFLOAT, tQUALITYMODE> m_signalIO;
    ovxcTonestack<tFLOAT, tQUALITYMODE> m_tonestackBass;
    ovxcTonestack<tFLOAT, tQUALITYMODE> m_tonestackGuitar;
    snd3AmpInputTube m_inputStageBass;
    snd3AmpInputTube m_inputStageGuitar;
    Tube m_triodeBass;
    Tube m_triodeGuitar;
    Tube m_ltpPositive;
    Tube m_ltpNegative;
    Tube m_outputStage;
    Split m_volumeBass;
    Split m_volumeGuitar;
    tFLOAT m_outputGain = 0;
    tFLOAT m_drive = 0;
    tFLOAT m_feedbackState[2] = {0, 0};
    tFLOAT m_feedbackFactor = 0;
    // The loop closes over the previous sample; where its gain at half the rate would exceed 1 (at
    // 44.1 and 48 kHz, where the phase inverter's grids roll nothing off there) the feedback loses
    // enough of its half-rate part to hold it below.
    snd3HalfRateFeedbackCut<tFLOAT> m_feedbackHalfRateCut;
    ovxcTransformer<tFLOAT, tQUALITYMODE> m_transformer;
    ovxcPowerSupply<tFLOAT, tQUALITYMODE> m_powerSupply;
    bool m_guitarChannel = true;
    bool m_bright = true;
    std::uint32_t m_guardEnd = OVX_GUARD_BYTES;

    snd3AmpPowerSection<tFLOAT, tQUALITYMODE> powerSection()
    {
        Amp08PresetBlock& b = this->m_preset;
        return {m_ltpPositive, b.tubeLtpPositive, m_ltpNegative, b.tubeLtpNegative,
                m_outputStage, b.tubeOutput,      m_transformer, b.transformer};
    }

protected:
    void writeDefaults() override;

private:
    void updateOutputGain();
    ovxcTonestackRecord& selectedTonestack();
    float& selectedVolume();
};

void amp_08_register(ovxModuleCoreList& cores);
