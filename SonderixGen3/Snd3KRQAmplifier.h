#pragma once
// The three-channel KRQ amplifier that the KRQ preamp and the KRQ amp model both are (neither holds
// a cabinet). A signal stage and the input triode feed the Clean channel (its tone stack and gain pot) or the shared Crunch/Ultra
// channel (a fat switch, a gain pot with its low pass, three more triodes with a built-in noise gate,
// one tone stack per channel and a volume); the channels merge into a last triode, the master
// volume and a long-tailed-pair phase inverter driving a push-pull EL34 pair on a sagging supply and
// the output transformer, whose feedback returns through the presence and resonance networks.
// Mono.
//
// The two builds differ where the amp model is the more detailed circuit: its input triode is the
// double-precision stage of the amp models (no supply input), its three middle triodes of the
// Crunch/Ultra path run at twice the rate inside the stage, its feedback is half the preamp's and its
// output four times the preamp's.

#include "Snd3FamilyBlocks.h"
#include "Snd3HalfRateCut.h"
#include "Snd3NamedPreamp.h"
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

#include <type_traits>

// tAMP: the amp model's circuit (true) or the preamp's (false).
template <typename tFLOAT, int tQUALITYMODE, bool tAMP>
class snd3KRQAmplifier : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, velkorKRQPreset>
{
public:
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;
    using Tonestack = ovxcTonestack<tFLOAT, tQUALITYMODE>;

    // The channel that the channel-dependent knobs address.
    enum class Channel
    {
        clean,
        crunch,
        ultra,
    };

    // The input triode: the amp model's double-precision stage, else a stage of the build's type.
    using InputTube = std::conditional_t<tAMP, ovxcTube35<double, 1>, Tube>;

    explicit snd3KRQAmplifier(Sn_miscNativeAccess* engine);

    const char* moduleName() override { return tAMP ? "amp_velkorKRQ" : "pre_velkorKRQ"; }
    // The module's own statement of its kind (the catalogue lists the preamp under "Preamps").
    int moduleCategory() override { return OVX_CATEGORY_AMPS; }
    int maxChannels() override { return 1; }

    // GUI thread: 30 pages in 17 columns.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock; allocates the stages' tables the first time.
    void OnPrepare() override;
    // Under the engine lock (a fault's reset, before OnPrepare): memories that cannot recover by
    // themselves start from 0.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock: ids 1-3, 244-246, 106, 107, 23, 28, 248, 247, 261, 205 (float) and
    // 180-183 (switch).
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // The selected channel's tone stack, gain pot, volume and fat switch onto the stages. Under the lock.
    void applyChannelSettings();
    // The channel the knobs address: the selected one (the last of Clean, Crunch, Ultra that is on),
    // or Crunch, whose path plays, when none is.
    Channel addressedChannel() const;

    // Members, public for tests and the tweak editors.
    ovxcSignalIO<tFLOAT, tQUALITYMODE> signalIO;
    ovxcDiodeGate<tFLOAT, tQUALITYMODE> noiseGate;
    ovxcPowerSupply<tFLOAT, tQUALITYMODE> powerSupply;
    InputTube stageV1A;
    Tube stageV1B, stageV2A, stageV2B, stageV3A, stageV3B;
    // Set by a selection (the first preparation sends the block's): until one is made, none is set and
    // the Crunch path plays, which the channel-dependent knobs then address.
    bool cleanActive = false, crunchActive = false, ultraActive = false;
    tFLOAT volumeFactor = 0;
    Tube stageLtpPositive, stageLtpNegative, stageOutput;
    Tonestack cleanTonestack, crunchTonestack, ultraTonestack;
    Filter cleanFilters[4];
    ovxcSignalSplit<tFLOAT, tQUALITYMODE> cleanGainPot;
    Filter crunchUltraInputFilters[2];
    Filter crunchUltraCouplingFilters[3];
    Filter v2aFilter;
    Filter tonestackFilters[2];
    Filter fatHighPass, gainLowPass;
    Filter crunchUltraV1bFilters[3];
    Filter v2bFilters[4];
    Filter cleanV1bFilter;
    tFLOAT driveFactor = 0, outputFactor = 0;
    ovxcTransformer<tFLOAT, tQUALITYMODE> transformer;
    ovxcSignalSplit<tFLOAT, tQUALITYMODE> presencePot;
    Filter resonanceFilter;
    tFLOAT feedbackState[2] = {0, 0};
    tFLOAT feedbackScale = 0;
    // The loop closes over the previous sample, which turns its negative feedback positive at half
    // the sample rate. Where the presence pot passes the feedback's top end (the knob towards 0, and
    // at 44.1 and 48 kHz, where the phase inverter's grids roll nothing off there, up to about 4) the
    // loop's gain at half the rate would exceed 1 and the power section would swing there for good.
    // There the feedback loses a share of its half-rate part, enough to hold that gain below 1
    // (unless the feedback is turned up so far that no share settles the loop); everywhere else the
    // share is 0 and the loop runs as it always did.
    snd3HalfRateFeedbackCut<tFLOAT> feedbackHalfRateCut;
    // The loop's gain at half the rate before the presence and resonance networks: the feedback
    // factor times the power section's own gain there, from preparation.
    float loopHalfRateGain = 0;
    // The same without the phase inverter's grid filter, at any rate.
    float loopGainBeforeGrids = 0;
    // The loop's gain at half the sample rate as the presence and resonance networks now leave it.
    float halfRateLoopGain() const;

protected:
    void writeDefaults() override
    {
        if constexpr (tAMP)
            this->m_preset.writeAmpDefaults();
        else
            this->m_preset.writePreampDefaults();
    }

private:
    void select(Channel channel, bool on);
    void updateFeedbackHalfRateCut();
    ovxcTonestackRecord& tonestackRecord(Channel channel);
};

extern template class snd3KRQAmplifier<float, 0, false>;
extern template class snd3KRQAmplifier<double, 1, false>;
extern template class snd3KRQAmplifier<float, 0, true>;
extern template class snd3KRQAmplifier<double, 1, true>;
