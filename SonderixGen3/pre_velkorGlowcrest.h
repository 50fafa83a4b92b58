#pragma once
// The Glowcrest preamp: the two-channel preamp section of the Glowcrest combo with its spring
// reverb. A signal stage and the first triode feed either the clean channel (its tone stack, a
// volume pot with a bright capacitor, the second triode) or the lead channel (a gain control, the
// second triode with or without its cathode capacitor, two more triodes with a noise gate between
// them, its own tone stack and a volume network with a volume boost); the channel's output and the
// convolution spring reverb then pass two output filters and the output level. Mono.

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
class pre_velkorGlowcrest : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, GlowcrestPresetBlock>
{
public:
    using Core = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, GlowcrestPresetBlock>;
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;

    // The voicing filters: C1..C5 of the clean path, L1..L17 of the lead path, M1 and M2 after the
    // reverb sum (index 0 of each group unused, so that the names read as their numbers).
    enum
    {
        kCleanFilters = 6,
        kLeadFilters = 18,
    };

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
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock: ids 1-3, 244-246, 106, 107, 28, 248, 162 (float), 4, 19, 20, 21 (switch).
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // The selected channel's knobs, gains and boosts onto the stages. Under the lock.
    void updateStages();
    // The lead volume network for a knob and the volume boost: the divider ratio and the resistance
    // that drives the lead tone stack (ohms).
    static void leadVolume(float knob, bool boost, float& ratio, float& sourceOhms) noexcept;
    // The fixed voicing filters of both channels and the reverb sum at a rate (the arrays indexed as
    // the members below; the lead voicing 15..17 is left to designLeadVoicing). Preparation.
    static void designVoicing(tFLOAT rate, Filter* clean, Filter* lead, Filter* common);
    // The lead channel's voicing filters 15..17 for the volume boost. Under the lock.
    static void designLeadVoicing(tFLOAT rate, Filter* lead, bool boost);

    // Members, public for tests and the tweak editors.
    ovxcSignalIO<tFLOAT, tQUALITYMODE> signalStage;
    bool cleanActive = true, brightActive = true, gainBoostActive = false;
    snd3SpringReverb<tFLOAT, tQUALITYMODE> reverb;
    ovxcPowerSupply<tFLOAT, tQUALITYMODE> supplyStage;
    Tube stageV1A, stageV1BNoCap, stageV1BCap, stageV2A, stageV2B, stageV3A, stageV3B, stageOutput;
    Filter clean[kCleanFilters];
    Filter lead[kLeadFilters];
    Filter common[3];
    tFLOAT outputGain = 0;
    ovxcTonestack<tFLOAT, tQUALITYMODE> cleanToneStage;
    ovxcSignalSplit<tFLOAT, tQUALITYMODE> cleanVolumePot;
    tFLOAT cleanGainFactor = 0;
    ovxcTonestack<tFLOAT, tQUALITYMODE> leadToneStage;
    tFLOAT leadGainFactor = 0, leadVolumeRatio = 0;
    ovxcDiodeGate<tFLOAT, tQUALITYMODE> gateStage;

protected:
    void writeDefaults() override { this->m_preset.writePreampDefaults(); }

private:
    ovxcTonestackRecord& selectedTonestack();
};

void pre_velkorGlowcrest_register(ovxModuleCoreList& cores);
