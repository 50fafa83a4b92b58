#pragma once
// The Glowcrest combo as one module: the signal stage and a double-precision input triode feed the
// clean channel (its tone stack, a volume pot with a bright capacitor, the second triode) or the
// lead channel (a gain pot, the second triode with or without its cathode capacitor, two more
// triodes with a noise gate between them, its tone stack and a loaded volume divider with its
// voicing); the four preamp triodes run at twice the rate. The channel's output and the convolution
// spring reverb meet, then V3A takes the sum with the feedback (through the presence and resonance
// network), V3B and two shelves drive the push-pull 6L6GC pair (its second phase scaled by the
// class A-B texture) on a sagging supply; the output transformer taps the feedback for the next
// sample. The signal stage's output filters and the output level end the chain. Mono; no cabinet
// (the default cabinet is named for the editor). Its block is the Glowcrest family's.
//
// Threads: every entry point runs under the engine lock but prepare, which reads a new spring
// impulse before taking it; processBlock on the audio thread, allocation-free.

#include "Snd3AmpModels.h"
#include "Snd3ComboAmps.h"
#include "Snd3FamilyBlocks.h"
#include "Snd3NamedPreamp.h"
#include "ovxcDiodeGate.h"
#include "ovxcGenfilter.h"
#include "ovxcPowerSupply.h"
#include "ovxcPresence.h"
#include "ovxcSignalIO.h"
#include "ovxcSignalSplit.h"
#include "ovxcTonestack.h"
#include "ovxcTransformer.h"
#include "ovxcTube3.h"

template <typename tFLOAT, int tQUALITYMODE>
class amp_velkorGlowcrest : public snd3NumberedAmp<tFLOAT, tQUALITYMODE, GlowcrestPresetBlock>,
                            public snd3GlowcrestVoicing<tFLOAT, tQUALITYMODE>
{
public:
    using Base = snd3NumberedAmp<tFLOAT, tQUALITYMODE, GlowcrestPresetBlock>;
    using Buffer = typename Base::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;

    static constexpr const char* kDefaultCabinet = "Velkor Collection/Glowcrest 4x12/sm57 (b).ewav";
    // The output level's offset: 26 dB on the knob plays at unity.
    static constexpr float kOutputOffsetDb = 26.0f;

    explicit amp_velkorGlowcrest(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(amp_velkorGlowcrest)

    const char* moduleName() override { return "amp_velkorGlowcrest"; }
    wxString getDefaultCabinetFile() override { return kDefaultCabinet; }

    // Reads a new spring impulse before the engine lock is taken, then prepares as every module does.
    void prepare() override;
    // GUI thread: the whole amplifier, stage by stage (23 pages).
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock: every stage from the block, the feedback normalisation, the filters,
    // the spring impulse (read by prepare when it changed), the level, reverb, presence and
    // resonance re-applied, and the selected channel's controls.
    void OnPrepare() override;
    // Under the engine lock: memories that hold a NaN or an infinity start from 0.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Ids 1-3, 244-246, 106, 107, 28, 248, 162, 247, 261 (float), 4, 19, 20, 21 (switch).
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // The channel flags, the texture mix and the selected channel's tone stack, gains and voicing
    // from the block. Under the engine lock.
    void updateChannelControls();

    // Members, public for tests and the tweak pages (the voicing filters, tone stacks, pots and
    // channel flags are the family's voicing, the second base).
    ovxcSignalIO<tFLOAT, tQUALITYMODE> ioStage;
    snd3SpringReverb<tFLOAT, tQUALITYMODE> springReverb;
    ovxcPowerSupply<tFLOAT, tQUALITYMODE> supply;
    snd3AmpInputTube tubeV1A;
    Tube tubeV1BNoCap, tubeV1BCap, tubeV2A, tubeV2B, tubeV3A, tubeV3B, outputStage;
    // The voicing's filters are numbered: clean[1..5] cleanEq1..5; lead[1..5] leadEq1..5, lead[6]
    // capEq, lead[7..11] leadEq6..10, lead[12] leadEq11, lead[13..14] leadEq12..13, lead[15..17]
    // voicingEq1..3; common[1..2] mixEq1..2.
    Filter driverEq1{1, 44100}, driverEq2{1, 44100};
    tFLOAT masterGain = 0;
    tFLOAT textureMix = 1;
    ovxcTransformer<tFLOAT, tQUALITYMODE> outTransformer;
    tFLOAT feedbackTap[2] = {0, 0};
    tFLOAT feedbackGain = 0;
    ovxcDiodeGate<tFLOAT, tQUALITYMODE> noiseGate;
    ovxcPresence<tFLOAT, tQUALITYMODE> presence;

private:
    void writeDefaults() override { this->m_preset.writeAmpDefaults(); }
};

extern template class amp_velkorGlowcrest<float, 0>;
extern template class amp_velkorGlowcrest<double, 1>;

void amp_velkorGlowcrest_register(ovxModuleCoreList& cores);
