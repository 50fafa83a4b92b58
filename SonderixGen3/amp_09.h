#pragma once
// A three-channel amplifier. The Normal channel (one triode) and the Brilliant channel (a bright
// triode, a second triode and a bass-treble tone stack) drive the phase inverter's one input; the
// Tremolo channel (two triodes, two filtered triode paths and a tremolo that moves a triode pair's
// bias) drives the other. A tone cut on both inverter outputs, a push-pull pair of EL84s on a stiff
// supply, the output transformer; no feedback loop. The output level is corrected for the loudest
// channel volume. No cabinet inside; mono.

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

// The stored settings: 2492 bytes, little-endian.
struct Amp09PresetBlock
{
    float normalVolume;                   //    0 0..10
    float tremoloVolume;                  //    4 0..10
    float brilliantVolume;                //    8 0..10
    ovxcTubeRecord tubeNormal;            //   12
    ovxcTubeRecord tubeBrilliant1;        //  192
    ovxcTubeRecord tubeBrilliant2;        //  372
    ovxcTubeRecord tubeTremolo1;          //  552
    ovxcTubeRecord tubeTremolo2;          //  732
    ovxcTubeRecord tubeTremolo3;          //  912
    ovxcTubeRecord tubeTremolo4;          // 1092
    ovxcTubeRecord tubeLtpPositive;       // 1272
    ovxcTubeRecord tubeLtpNegative;       // 1452
    ovxcTubeRecord tubeOutput;            // 1632
    ovxcPowerSupplyRecord powerSupply;    // 1812
    float outputLevel;                    // 1892 dB
    ovxcTransformerRecord transformer;    // 1896
    ovxcTonestackRecord tonestack;        // 1972 bass and treble are controls
    float toneCut;                        // 2120 0..10
    float tremoloSpeed;                   // 2124 0..10 (2 to 7 Hz)
    float tremoloDepth;                   // 2128 0..10
    ovxcSignalIORecord signalIO;          // 2132
    std::uint8_t reserved[116];           // 2376 never read
};
static_assert(sizeof(Amp09PresetBlock) == 2492);
static_assert(offsetof(Amp09PresetBlock, powerSupply) == 1812);
static_assert(offsetof(Amp09PresetBlock, tonestack) == 1972);
static_assert(offsetof(Amp09PresetBlock, signalIO) == 2132);

template <typename tFLOAT, int tQUALITYMODE>
class amp_09 : public snd3NumberedAmp<tFLOAT, tQUALITYMODE, Amp09PresetBlock>
{
public:
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;
    using Split = ovxcSignalSplit<tFLOAT, tQUALITYMODE>;

    static constexpr int kNormalVolume = 106, kTremoloVolume = 107, kBrilliantVolume = 108;
    static constexpr int kBass = 1, kBassAmp = 244;
    static constexpr int kTreble = 3, kTrebleAmp = 246;
    static constexpr int kToneCut = 199, kToneCutAmp = 247;
    static constexpr int kOutputLevel = 28, kOutputLevelAmp = 248;
    static constexpr int kTremoloDepth = 166, kTremoloSpeed = 167;

    explicit amp_09(Sn_miscNativeAccess* engine);
    ~amp_09() override;
    OVX_MODULE_CREATE_FUNCTION(amp_09)

    const char* moduleName() override { return "amp_09"; }
    wxString getDefaultCabinetFile() override { return "Misc/Wren 2x12 AlNiCo.ewav"; }

    // GUI thread: the pages of the model's parts.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock; builds the stages' tables (allocates the first time).
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity (the engine resets a module whose output
    // went bad); every finite memory is kept.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation. A channel whose volume is off costs nothing.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock. Stores the raw value, applies the sanitised one at once.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // Members in the model's order, public for tests and the tweak pages.
    std::uint32_t m_guardStart = OVX_GUARD_BYTES;
    ovxcSignalIO<tFLOAT, tQUALITYMODE> m_signalIO;
    ovxcTube35<double, 1> m_normalStage;
    ovxcTube35<double, 1> m_brilliantStage1;
    Tube m_brilliantStage2;
    ovxcTube35<double, 1> m_tremoloStage1;
    Tube m_tremoloStage2;
    Tube m_tremoloStage3;
    Tube m_tremoloStage4;
    Tube m_ltpPositive;
    Tube m_ltpNegative;
    Tube m_outputStage;
    ovxcPowerSupply<tFLOAT, tQUALITYMODE> m_powerSupply;
    Split m_normalVolume;
    Split m_tremoloVolume;
    Split m_brilliantVolume;
    ovxcTonestack<tFLOAT, tQUALITYMODE> m_tonestack;
    tFLOAT m_outputGain = 0;
    ovxcTransformer<tFLOAT, tQUALITYMODE> m_transformer;
    Filter m_filterBankA[5];
    Filter m_filterBankB[3];
    Filter m_filterBankC[3];
    Filter m_toneCutA;
    Filter m_toneCutB;
    ovxcTremolo<tFLOAT, tQUALITYMODE> m_tremolo;
    std::uint32_t m_guardEnd = OVX_GUARD_BYTES;

    snd3AmpPowerSection<tFLOAT, tQUALITYMODE> powerSection()
    {
        Amp09PresetBlock& b = this->m_preset;
        return {m_ltpPositive, b.tubeLtpPositive, m_ltpNegative, b.tubeLtpNegative,
                m_outputStage, b.tubeOutput,      m_transformer, b.transformer};
    }

protected:
    void writeDefaults() override;

private:
    void updateOutputGain();
};

void amp_09_register(ovxModuleCoreList& cores);
