#pragma once
// The Torrent preamp: the whole two-channel amplifier of the Torrent family without a cabinet. A
// signal stage and an input triode feed either the rhythm channel (crunch and bright voicing, a gain
// pot with its bright capacitor, a large-cap second stage) or the lead channel (a gain filter, a
// small-cap second stage); four more triodes, the tone stack with a post level per channel and one
// triode more drive a long-tailed-pair phase inverter, a push-pull 6L6 pair on a sagging supply and
// the output transformer, whose negative feedback returns to the phase inverter one sample later.
// Mono.

#include "Snd3FamilyBlocks.h"
#include "Snd3NamedPreamp.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcGenfilter.h"
#include "ovxcPowerSupply.h"
#include "ovxcPresence.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcSignalIO.h"
#include "ovxcSignalSplit.h"
#include "ovxcTonestack.h"
#include "ovxcTransformer.h"
#include "ovxcTube3.h"
#include "ovxcTube35.h"

template <typename tFLOAT, int tQUALITYMODE>
class pre_velkorTorrent : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, velkorTorrentPreset>
{
public:
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;

    explicit pre_velkorTorrent(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(pre_velkorTorrent)

    const char* moduleName() override { return "pre_velkorTorrent"; }
    // The module's own statement of its kind (the catalogue lists it under "Preamps").
    int moduleCategory() override { return OVX_CATEGORY_AMPS; }
    int maxChannels() override { return 1; }

    // GUI thread: the stages from left to right, the power section's pages in the last column.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock; allocates the stages' tables the first time.
    void OnPrepare() override;
    // Under the engine lock (a fault's reset, before OnPrepare): memories that cannot recover by
    // themselves start from 0.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock: ids 1-3, 244-246, 23, 250, 28, 248, 106, 107 (float), 4, 180-182 (switch).
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // The rhythm channel's or the lead channel's voicing, from the block's switches. Under the lock.
    void updateChannelStages();
    // Copies the selected channel's post knob, as stored, into the tone-stack record (its byte 24).
    void copySelectedPost();
    // The post level of a knob: a 1 MOhm pot at the 0.15 taper loaded by 2.2 MOhm.
    static float postLevel(float knob) noexcept;

    // Members, public for tests and the tweak editors.
    ovxcSignalIO<tFLOAT, tQUALITYMODE> signalIO;
    ovxcPowerSupply<tFLOAT, tQUALITYMODE> powerSupply;
    tFLOAT inputAttenuation = 1;
    Tube inputTube, smallcapTube, largecapTube;
    bool leadChannel = true;
    tFLOAT secondStageLevel = 1;
    Tube triode1Tube, triode2Tube, triode3Tube, triode4Tube;
    Tube triode5Tube, ltpPositiveTube, ltpNegativeTube, outputTube;
    Filter inputShelf, inputTubeShelf, inputTubeHighPass, triode3ShelfA, triode3ShelfB, triode4Shelf, toneHighPass,
        crunchShelfC, leadShelf, triode3ShelfC, triode3ShelfD, smallcapShelfA, smallcapShelfB, crunchShelfA,
        brightShelfA, brightShelfB, brightShelfC, crunchShelfB;
    ovxcSignalSplit<tFLOAT, tQUALITYMODE> rhythmGainPot;
    Filter leadGainFilter, triode1LowPass;
    ovxcTonestack<tFLOAT, tQUALITYMODE> tonestack;
    tFLOAT leadPostLevel = 1, rhythmPostLevel = 1;
    bool rhythmChannel = false;
    tFLOAT outputLevel = 1;
    ovxcTransformer<tFLOAT, tQUALITYMODE> transformer;
    tFLOAT feedback[2] = {0, 0};
    tFLOAT feedbackGain = 0;
    // The feedback path's presence and resonance network, tuned at preparation from the block.
    ovxcPresence<tFLOAT, tQUALITYMODE> presenceStage;

protected:
    void writeDefaults() override { this->m_preset.writePreampDefaults(); }

    // Everything OnPrepare does inside its scope: the stages from the block, then the stored settings
    // through the module's own parameter path. Under the engine lock.
    void prepareStages();

    // The input triode configured from its record (the amp model runs another kind of stage there).
    // Under the engine lock.
    virtual void configureInputStage(float sampleRate);

    // What the amp model of the family runs differently on the same path.
    struct PathShape
    {
        // The lead second stage and the three triodes after it at twice the rate, their inputs flushed.
        bool oversampled = false;
        // Make-up gain after the output level (applied in double precision; 1 leaves it out).
        double outputScale = 1.0;
    };
    // The whole per-sample path, its input triode `inputStage35` when given (the amp model's
    // double-precision input stage, which takes no supply level), else inputTube. Audio thread, no
    // allocation.
    void processPath(Buffer* buffers, int frames, int channelCount, const PathShape& shape,
                     ovxcTube35<double, 1>* inputStage35);

    // The tweak pages with the model's titles of its eight preamp and driver triodes (input stage,
    // small cap, large cap, then the four triodes in path order, then the driver) and its input stage.
    // GUI thread.
    bool addTweakPages(tweakModuleDialog* dialog, const char* const (&titles)[8], Sn_ovxcTube* inputStage);
};

void pre_velkorTorrent_register(ovxModuleCoreList& cores);

extern template class pre_velkorTorrent<float, 0>;
extern template class pre_velkorTorrent<double, 1>;
