#pragma once
// The Ironvane amp model: a three-channel amplifier (Clean, Crunch, Lead). An input triode feeds
// the Clean voicing, its tone stack and gain pot, or the Crunch/Lead voicing and gain; a second
// triode shared by all channels follows; the Crunch/Lead path then runs two more triodes with a
// built-in noise gate between them, the volume, a third triode and its channel's tone stack. After
// the channel merge a triode with the master volume drives a long-tailed-pair phase inverter, a
// push-pull EL34 pair on a sagging supply and the output transformer, whose tap feeds back to the
// phase inverter. Mono; names the cabinet that follows it into a chain.
//
// Threads: as every module: construction, OnPrepare and the parameter operations under the engine
// lock (OnPrepare re-enters it through the module's own setters), processBlock on the audio thread
// under the same lock. Nothing allocates after the first preparation.

#include "Snd3FamilyBlocks.h"
#include "Snd3HalfRateCut.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcDiodeGate.h"
#include "ovxcGenfilter.h"
#include "ovxcPowerSupply.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcSignalIO.h"
#include "ovxcSignalSplit.h"
#include "ovxcTonestack.h"
#include "ovxcTransformer.h"
#include "ovxcTube3.h"
#include "ovxcTube35.h"

#include <wx/string.h>

template <typename tFLOAT, int tQUALITYMODE>
class amp_velkorIronvane : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, IronvanePresetBlock>
{
public:
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;
    using Tonestack = ovxcTonestack<tFLOAT, tQUALITYMODE>;

    static constexpr const char* kDefaultCabinetFile = "Velkor Collection/Iron Vane 4x12/md441 (a).ewav";

    explicit amp_velkorIronvane(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(amp_velkorIronvane)

    const char* moduleName() override { return "amp_velkorIronvane"; }
    int moduleCategory() override { return OVX_CATEGORY_AMPS; }
    int maxChannels() override { return 1; }
    // Relative to the impulse-response folder.
    wxString getDefaultCabinetFile() override { return kDefaultCabinetFile; }

    // GUI thread: 31 pages in 17 columns.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock; allocates the stages' tables the first time.
    void OnPrepare() override;
    // Under the engine lock (a fault's reset, before OnPrepare): memories that cannot recover by
    // themselves start from 0.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock: ids 1-3, 244-246, 106, 107, 23, 28, 248 (float) and 180-182 (switch).
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // The selected channel's tone stack, gain pot or drive voicing, gain and volume onto the stages.
    // Under the lock.
    void updateChannel();

    // Members, public for tests and the tweak editors.
    ovxcSignalIO<tFLOAT, tQUALITYMODE> signalStage;
    ovxcDiodeGate<tFLOAT, tQUALITYMODE> noiseGateStage;
    ovxcPowerSupply<tFLOAT, tQUALITYMODE> supplyStage;
    Tube stageV1A;
    ovxcTube35<double, 1> stageV1B;
    Tube stageV2A, stageV2B, stageV3A, stageV3B, stageLtpPositive, stageLtpNegative, stageOutput;
    ovxcSignalSplit<tFLOAT, tQUALITYMODE> cleanGainPot;
    Tonestack cleanTonestack, crunchTonestack, leadTonestack;
    ovxcTransformer<tFLOAT, tQUALITYMODE> transformerStage;
    Filter inputLowPass, cleanHighShelf, cleanLowShelf, postV1aShelf1, postV1aShelf2, mergeShelf1, mergeShelf2,
        postMasterShelf1, postMasterShelf2, driveLowPass, driveVoicing1, driveVoicing2, driveVoicing3, preV2bShelf1,
        preV2bShelf2, preV2bHighPass, preV2bShelf3, postGateShelf, postV2aShelf1, postV2aShelf2, postV2aShelf3,
        postTonestackShelf;

    // Set by a channel id (each preparation sends the block's): until one is, none is set and the
    // Crunch path plays, which the channel-dependent knobs then address.
    bool cleanSelected = false, crunchSelected = false, leadSelected = false;
    tFLOAT masterFactor = 0, outputGain = 0, crunchLeadGainFactor = 0, crunchLeadVolumeFactor = 0;
    tFLOAT nfbFactor = 0;
    tFLOAT nfbFeedback[2] = {0, 0};
    // The loop closes over the previous sample; where its gain at half the rate would exceed 1 (at
    // 44.1 to 88.2 kHz, where the phase inverter's grids roll off too little there) the feedback
    // loses enough of its half-rate part to hold it below.
    snd3HalfRateFeedbackCut<tFLOAT> nfbHalfRateCut;

protected:
    void writeDefaults() override { this->m_preset.writeAmpDefaults(); }

private:
    // Frames taken through the chain a run at a time, and the run's samples (audio thread).
    static constexpr int kRunFrames = 64;
    tFLOAT m_run[kRunFrames] = {};
    // The drive path's skewed runs (processBlock): their length, the fewest in a block worth it,
    // the frames of a group of them, a group's samples, and what a lane without a run reads and
    // writes.
    static constexpr int kLaneRunFrames = 8;
    static constexpr int kLaneMinRuns = 3;
    static constexpr int kLaneGroupFrames = 256;
    tFLOAT m_laneGroup[kLaneGroupFrames] = {};
    tFLOAT m_laneZeros[kLaneRunFrames] = {};
    tFLOAT m_laneAside[kLaneRunFrames] = {};

    void select(int channel, bool on);
    // The channel whose fields the channel-dependent ids read: Lead, Crunch or Clean, the last of
    // them whose switch is on, or Crunch, whose path plays, when none is.
    int addressedChannel() const;
};

void amp_velkorIronvane_register(ovxModuleCoreList& cores);
