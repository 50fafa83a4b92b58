#pragma once
// The Heron 25 combo as one module: the signal stage and a double-precision input triode feed the
// clean channel (one volume pot) or the gain channel (a pre gain, two triodes, the second run at
// twice the rate, a post gain); a convolution spring reverb returns into the dry path's fixed
// filters; a recovery triode, the three-knob tone stack (with its boost switch), the feedback
// junction, a triode and a driver feed the push-pull EL84 pair on a sagging supply; the output
// transformer taps the negative feedback, which returns one sample later through a 280 Hz shelf.
// The signal stage's output filters and the output level end the chain. Mono; no cabinet (the
// default cabinet is named for the editor). Its block is the Heron25 family's.
//
// Threads: every entry point runs under the engine lock but prepare, which reads a new spring
// impulse before taking it; processBlock on the audio thread, allocation-free.

#include "Snd3AmpModels.h"
#include "Snd3ComboAmps.h"
#include "Snd3FamilyBlocks.h"
#include "Snd3NamedPreamp.h"
#include "ovxcGenfilter.h"
#include "ovxcPowerSupply.h"
#include "ovxcSignalIO.h"
#include "ovxcTonestack.h"
#include "ovxcTransformer.h"
#include "ovxcTube3.h"

template <typename tFLOAT, int tQUALITYMODE>
class amp_velkorHeron25 : public snd3NumberedAmp<tFLOAT, tQUALITYMODE, Heron25PresetBlock>,
                          public snd3Heron25Voicing<tFLOAT, tQUALITYMODE>
{
public:
    using Base = snd3NumberedAmp<tFLOAT, tQUALITYMODE, Heron25PresetBlock>;
    using Buffer = typename Base::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;

    static constexpr const char* kDefaultCabinet = "Velkor Collection/Heron 2x12/md421.ewav";
    // The output level's offset: 20 dB on the knob plays at unity.
    static constexpr float kOutputOffsetDb = 20.0f;

    explicit amp_velkorHeron25(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(amp_velkorHeron25)

    const char* moduleName() override { return "amp_velkorHeron25"; }
    wxString getDefaultCabinetFile() override { return kDefaultCabinet; }

    // Reads a new spring impulse before the engine lock is taken, then prepares as every module does.
    void prepare() override;
    // GUI thread: the whole amplifier, stage by stage (18 pages).
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock: every stage from the block, the loop gain, the filters, the spring
    // impulse (read by prepare when it changed), then the stored knobs and switches re-applied.
    void OnPrepare() override;
    // Under the engine lock: memories that hold a NaN or an infinity start from 0.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Ids 106, 107, 250, 162, 244-246, 248 (float), 4, 180 (switch).
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // Members, public for tests and the tweak pages (the channels' filters and knob factors are the
    // family's voicing, the second base).
    ovxcSignalIO<tFLOAT, tQUALITYMODE> signalStage;
    snd3SpringReverb<tFLOAT, tQUALITYMODE> springReverb;
    ovxcPowerSupply<tFLOAT, tQUALITYMODE> supply;
    snd3AmpInputTube inputTube;
    Tube tubeV2A, tubeV2B, tubeV1B, tubeV3A, driverTubeV3B, outputTube;
    ovxcTonestack<tFLOAT, tQUALITYMODE> tonestackStage;
    tFLOAT outputGain = 0;
    ovxcTransformer<tFLOAT, tQUALITYMODE> transformer;
    tFLOAT feedbackSample[2] = {0, 0};
    tFLOAT nfbFactor = 0;
    Filter nfbShelf280{1, 44100};

private:
    void writeDefaults() override { this->m_preset.writeAmpDefaults(); }
};

extern template class amp_velkorHeron25<float, 0>;
extern template class amp_velkorHeron25<double, 1>;

void amp_velkorHeron25_register(ovxModuleCoreList& cores);
