#pragma once
// The Glowcrest preamp: the two-channel preamp section of the Glowcrest combo with its spring
// reverb. A signal stage and the first triode feed either the clean channel (its tone stack, a
// volume pot with a bright capacitor, the second triode) or the lead channel (a gain control, the
// second triode with or without its cathode capacitor, two more triodes with a noise gate between
// them, its own tone stack and a volume network with a volume boost); the channel's output and the
// convolution spring reverb then pass two output filters and the output level. Mono.

#include "Snd3ComboAmps.h"
#include "Snd3FamilyBlocks.h"
#include "Snd3NamedPreamp.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcDiodeGate.h"
#include "ovxcGenfilter.h"
#include "ovxcPowerSupply.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcSignalIO.h"
#include "ovxcSignalSplit.h"
#include "ovxcTonestack.h"
#include "ovxcTube3.h"

template <typename tFLOAT, int tQUALITYMODE>
class pre_velkorGlowcrest : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, GlowcrestPresetBlock>,
                            public snd3GlowcrestVoicing<tFLOAT, tQUALITYMODE>
{
public:
    using Core = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, GlowcrestPresetBlock>;
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;

    explicit pre_velkorGlowcrest(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(pre_velkorGlowcrest)

    const char* moduleName() override { return "pre_velkorGlowcrest"; }
    int moduleCategory() override { return OVX_CATEGORY_PREAMPS; }
    int maxChannels() override { return 1; }

    // Reads a new spring impulse before the engine lock is taken, then prepares as every module does.
    void prepare() override;
    // GUI thread: the family's whole amplifier, one stage after another.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock; allocates the stages' tables the first time. Reads no file: the spring
    // impulse is kept while its request stays, and a new one was read by prepare.
    void OnPrepare() override;
    // Under the engine lock (a fault's reset, before OnPrepare): memories that cannot recover by
    // themselves start from 0.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock: ids 1-3, 244-246, 106, 107, 28, 248, 162 (float), 4, 19, 20, 21 (switch).
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // The selected channel's knobs, gains and boosts onto the stages. Under the lock.
    void updateStages();

    // Members, public for tests and the tweak editors (the filters, tone stacks, pots and channel
    // flags are the family's voicing, the second base).
    ovxcSignalIO<tFLOAT, tQUALITYMODE> signalStage;
    snd3SpringReverb<tFLOAT, tQUALITYMODE> reverb;
    ovxcPowerSupply<tFLOAT, tQUALITYMODE> supplyStage;
    Tube stageV1A, stageV1BNoCap, stageV1BCap, stageV2A, stageV2B, stageV3A, stageV3B, stageOutput;
    tFLOAT outputGain = 0;
    ovxcDiodeGate<tFLOAT, tQUALITYMODE> gateStage;

protected:
    void writeDefaults() override { this->m_preset.writePreampDefaults(); }
};

void pre_velkorGlowcrest_register(ovxModuleCoreList& cores);
