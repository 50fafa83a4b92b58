#pragma once
// The Heron25 preamp: the preamp section of the small Heron 25 combo with its spring reverb. After
// the signal stage and the input triode the normal channel (a volume) or the gain channel (a pre
// gain, two triodes, a post gain) feeds the convolution spring reverb, whose return joins the dry
// signal; a triode, the three-knob tone stack (with its boost switch) and a last triode follow,
// then the signal stage's output filters and the output level. Mono.

#include "Snd3ComboAmps.h"
#include "Snd3FamilyBlocks.h"
#include "Snd3NamedPreamp.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcGenfilter.h"
#include "ovxcPowerSupply.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcSignalIO.h"
#include "ovxcTonestack.h"
#include "ovxcTube3.h"

template <typename tFLOAT, int tQUALITYMODE>
class pre_velkorHeron25 : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, Heron25PresetBlock>,
                          public snd3Heron25Voicing<tFLOAT, tQUALITYMODE>
{
public:
    using Core = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, Heron25PresetBlock>;
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;

    explicit pre_velkorHeron25(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(pre_velkorHeron25)

    const char* moduleName() override { return "pre_velkorHeron25"; }
    // The module's own statement of its kind (the catalogue lists it under "Preamps").
    int moduleCategory() override { return OVX_CATEGORY_AMPS; }
    int maxChannels() override { return 1; }

    // Reads a new spring impulse before the engine lock is taken, then prepares as every module does.
    void prepare() override;
    // GUI thread: nine columns from the input stage to the signal stage.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock; allocates the stages' tables the first time; reads no file (see prepare).
    void OnPrepare() override;
    // Under the engine lock (a fault's reset, before OnPrepare): memories that cannot recover by
    // themselves start from 0.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock: ids 106, 107, 250, 162, 244-246, 248 (float), 4, 180 (switch).
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;


    // Members, public for tests and the tweak editors (the channels' filters and knob factors are
    // the family's voicing, its second base).
    ovxcSignalIO<tFLOAT, tQUALITYMODE> signalIO;
    snd3SpringReverb<tFLOAT, tQUALITYMODE> reverb;
    ovxcPowerSupply<tFLOAT, tQUALITYMODE> powerSupply;
    Tube stageV1A, stageV2A, stageV2B, stageV1B, stageV3A;
    ovxcTonestack<tFLOAT, tQUALITYMODE> tonestack;
    tFLOAT reverbSend = tFLOAT(0.0425f);  // the springs' send
    tFLOAT outputGain = 0;

protected:
    void writeDefaults() override { this->m_preset.writePreampDefaults(); }
};

void pre_velkorHeron25_register(ovxModuleCoreList& cores);
