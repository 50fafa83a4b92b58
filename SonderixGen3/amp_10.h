#pragma once
// A one-channel amplifier head with a diode clipping stage in its preamp: an input triode, a gain
// pot, a triode whose grid also takes the clipper's output back, a bright volume pot, a soft
// symmetric diode clipper with its own headroom, a second triode, the tone stack, the master into a
// long-tailed pair with negative feedback through a presence network, a push-pull pair of EL34s on
// a stiff supply and the output transformer. No cabinet inside; mono.

#include "Snd3AmpModels.h"
#include "ovxcDiode.h"
#include "ovxcPowerSupply.h"
#include "ovxcSignalIO.h"
#include "ovxcSignalSplit.h"
#include "ovxcTonestack.h"
#include "ovxcTransformer.h"
#include "ovxcTube3.h"

#include <cstddef>
#include <cstdint>

// The stored settings: 1776 bytes, little-endian.
struct Amp10PresetBlock
{
    float gain1;                          //    0 0..10
    float gain2;                          //    4 0..10
    float drive;                          //    8 master, 0..10
    ovxcTubeRecord tubeInput;             //   12
    ovxcTubeRecord tubeTriode1;           //  192
    ovxcTubeRecord tubeTriode2;           //  372
    ovxcTubeRecord tubeLtpPositive;       //  552
    ovxcTubeRecord tubeLtpNegative;       //  732
    ovxcTubeRecord tubeOutput;            //  912
    float outputLevel;                    // 1092 dB
    ovxcPowerSupplyRecord powerSupply;    // 1096
    ovxcTransformerRecord transformer;    // 1176
    ovxcTonestackRecord tonestack;        // 1252 knob4 is the presence
    float feedback;                       // 1400 factor on the feedback loop's gain
    float diodeHeadroom;                  // 1404 dB
    float diodeFeedback;                  // 1408 dB
    ovxcSignalIORecord signalIO;          // 1412
    std::uint8_t reserved[120];           // 1656 never read
};
static_assert(sizeof(Amp10PresetBlock) == 1776);
static_assert(offsetof(Amp10PresetBlock, powerSupply) == 1096);
static_assert(offsetof(Amp10PresetBlock, tonestack) == 1252);
static_assert(offsetof(Amp10PresetBlock, signalIO) == 1412);

template <typename tFLOAT, int tQUALITYMODE>
class amp_10 : public snd3NumberedAmp<tFLOAT, tQUALITYMODE, Amp10PresetBlock>
{
public:
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;
    using Split = ovxcSignalSplit<tFLOAT, tQUALITYMODE>;

    static constexpr int kGain1 = 106, kGain2 = 107, kDrive = 23;
    static constexpr int kPresence = 199, kPresenceAmp = 247;
    static constexpr int kOutputLevel = 28, kOutputLevelAmp = 248;

    explicit amp_10(Sn_miscNativeAccess* engine);
    ~amp_10() override;
    OVX_MODULE_CREATE_FUNCTION(amp_10)

    const char* moduleName() override { return "amp_10"; }
    wxString getDefaultCabinetFile() override { return "Marrick Collection/Kadrel 4x12/sm57 (off axis).ewav"; }

    // GUI thread: the sixteen pages of the model's parts; the two dB pages act on the running model.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock; builds the stages' and the diode's tables (allocates the first time).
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
    snd3AmpInputTube m_inputStage;
    Tube m_triode1;
    Tube m_triode2;
    Tube m_ltpPositive;
    Tube m_ltpNegative;
    Tube m_outputStage;
    ovxcPowerSupply<tFLOAT, tQUALITYMODE> m_powerSupply;
    ovxcTonestack<tFLOAT, tQUALITYMODE> m_tonestack;
    tFLOAT m_outputGain = 0;
    tFLOAT m_diodeInvHeadroom = 1;
    tFLOAT m_diodeHeadroom = 1;
    ovxcDiode<tFLOAT, tQUALITYMODE> m_diode;
    Split m_gainPot1;
    Split m_gainPot2;
    tFLOAT m_diodeFeedbackState[2] = {0, 0};
    tFLOAT m_diodeFeedbackGain = 0;
    tFLOAT m_nfbState[2] = {0, 0};
    tFLOAT m_nfbFactor = 0;
    Split m_presence;
    tFLOAT m_drive = 0;
    ovxcTransformer<tFLOAT, tQUALITYMODE> m_transformer;
    std::uint32_t m_guardEnd = OVX_GUARD_BYTES;

    snd3AmpPowerSection<tFLOAT, tQUALITYMODE> powerSection()
    {
        Amp10PresetBlock& b = this->m_preset;
        return {m_ltpPositive, b.tubeLtpPositive, m_ltpNegative, b.tubeLtpNegative,
                m_outputStage, b.tubeOutput,      m_transformer, b.transformer};
    }

protected:
    void writeDefaults() override;
};

void amp_10_register(ovxModuleCoreList& cores);
