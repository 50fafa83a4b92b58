/*
 * Turns each input sample into amplifier output while sending part of that output back to the
 * first triode one sample later. OnPrepare configures the supply, copies its voltage ratio into
 * the tube records, configures the stages from them and derives the feedback gain from the stages'
 * own gains. processBlock then runs on that state, with the supply, the filters and two feedback
 * slots carrying over between samples. setParameter stores the raw value and refreshes what
 * depends on it, so OnPrepare ends by sending the preset's values the same way.
 */
#include "power_velkorGlowcrest.h"

#include "ovxcGenericNative.h"
#include "ovxSuiteExclusions.h"

namespace
{
constexpr const char* kSource = "SonderixGen3/power_velkorGlowcrest";
constexpr float kOutputOffsetDb = 16.0f;
}  // namespace

using ovxCrackers::fixFloat;

// The shelves start at a nominal 44100 and get their real design in OnPrepare, once the host's
// rate is known.
template <typename tFLOAT, int tQUALITYMODE>
power_velkorGlowcrest<tFLOAT, tQUALITYMODE>::power_velkorGlowcrest(Sn_miscNativeAccess* engine)
    : Frame(engine, "power_velkorGlowcrest", OVX_CATEGORY_AMPS), lowCutShelf(1, 44100), trebleShelf(1, 44100)
{
    // No sample passes through the reverb in processBlock, so a failed load leaves the sound as it
    // is and only needs logging.
    springReverb.reportFailuresInTheLogOnly();
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void power_velkorGlowcrest<tFLOAT, tQUALITYMODE>::prepare()
{
    // Frame::prepare is named with its class because a plain prepare() would come back to this
    // override and recurse.
    springReverb.prepareOwner(*this, this->m_preset.springReverb, snd3ReverbFolder(), [this] { Frame::prepare(); });
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_velkorGlowcrest<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    GlowcrestPresetBlock& b = this->m_preset;
    dialog->addTube(&b.tubeV3A, "Triode (V3A)", &stageV3A, 0, 0);
    dialog->advanceColumn();
    dialog->addTube(&b.tubeV3B, "Triode (V3B)", &stageV3B, 0, 0);
    dialog->advanceColumn();
    dialog->addPicture("tweak_gain.png", "Master Volume", -1, -1);
    dialog->advanceColumn();
    dialog->addTube(&b.outputTube, "Output stage", &outputStage, 0, 0);
    dialog->advanceColumn();
    dialog->addPowerSupply(&b.supply, &powerSupply);
    dialog->addTransformer(&b.transformer);
    dialog->addNFB(&b.feedbackCoefficient);
    dialog->addSignalIO(&b.signalIO, &ioStage);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void power_velkorGlowcrest<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "power_velkorGlowcrest");
    GlowcrestPresetBlock& b = this->m_preset;
    const float rate = this->getHostSampleRate();
    const ovxcSignalIORecord signal = snd3HeldSignalIO(b.signalIO);
    ioStage.prepare(tFLOAT(rate), &signal);
    powerSupply.configure(tFLOAT(rate), &b.supply);
    // The ratio comes from the supply configured above and must be in the three records before the
    // stages take them below; otherwise the tubes would be set up with the ratio left there
    // earlier.
    snd3WriteVoltageRatio(snd3VoltageRatio(powerSupply), {&b.tubeV3A, &b.tubeV3B, &b.outputTube});
    stageV3A.configure(rate, &b.tubeV3A);
    stageV3B.configure(rate, &b.tubeV3B);
    outputStage.configure(rate, &b.outputTube);
    outputTransformer.configure(tFLOAT(rate), b.transformer, false, snd3SagDepth(powerSupply));
    springReverb.prepare(rate, b.springReverb, snd3ReverbFolder(), kSource);

    // The loop gain the feedback is taken back by, in single precision: the three stages, the
    // master volume's 6.5 units (e^(6.5 / 8.656)) and the class A-B texture.
    const float texture = fixFloat(b.texture);
    // Reads the gains of the stages, so it has to follow their configure calls. A texture of 0
    // leaves the product unchanged, one of 0.5 raises it by half.
    const float loop = float(outputStage.getGain()) * float(stageV3A.getGain()) * float(stageV3B.getGain()) *
                       2.1189575f * (texture + 1.0f);
    // The factor falls as the loop gain rises: 40 from snd3LoopGain gives 8 / 40 = 0.2 of the
    // feedback amount, 80 gives 0.1.
    feedbackFactor = tFLOAT(8.0f / snd3LoopGain(loop)) * tFLOAT(snd3FeedbackAmount(b.feedbackCoefficient));
    // Feedback kept from an earlier run would otherwise enter V3A with the first new sample.
    feedbackState[0] = feedbackState[1] = 0;

    snd3SetPresenceCircuit(presenceNetwork, rate, kGlowcrestPresenceCircuit);
    // This 6.5 is the master volume's figure, whose gain of 2.1189575 stands in the loop gain
    // above; the two change together.
    lowCutShelf.initHighShelfCentred(tFLOAT(rate), tFLOAT(15), tFLOAT(6.5f), tFLOAT(0.5f));
    trebleShelf.initHighShelfCentred(tFLOAT(rate), tFLOAT(4000), tFLOAT(-0.4f), tFLOAT(0.5f));
    // outputGain starts at 0 and is set in setParameter, so without this call the module would
    // stay silent until the level is next changed.
    this->setFloat(OVX_PARAM_POWER_OUTPUT, fixFloat(b.outputAdjust));
    this->setFloat(OVX_PARAM_POWER_PRESENCE, fixFloat(b.presence));
    this->setFloat(OVX_PARAM_POWER_RESONANCE, fixFloat(b.resonance));
}

template <typename tFLOAT, int tQUALITYMODE>
void power_velkorGlowcrest<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    // feedbackState is in the list because a NaN held there would go round the loop into V3A again
    // and again.
    ovxcClearNonFiniteStages(ioStage.m_inputFilters, ioStage.m_outputFilters, powerSupply, stageV3A, stageV3B,
                             outputStage, lowCutShelf, trebleShelf, outputTransformer, feedbackState,
                             presenceNetwork.presenceFilter, presenceNetwork.resonanceFilter);
}

template <typename tFLOAT, int tQUALITYMODE>
void power_velkorGlowcrest<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const tFLOAT gain = outputGain;
    const tFLOAT factor = feedbackFactor;
    snd3ForEachSample(buffers, frames, channelCount, [&](tFLOAT x, int c) {
        const tFLOAT u = ioStage.processInput(x, c);
        // The supply levels are read before this sample's drain, so the tubes work on the sag left
        // by earlier samples.
        const tFLOAT s0 = powerSupply.getStageSupply(0, c);
        powerSupply.getStageSupply(1, c);
        const tFLOAT s2 = powerSupply.getStageSupply(2, c);
        // feedbackState has two slots, so c must be 0 or 1.
        const tFLOAT f = presenceNetwork.process(feedbackState[c], c);
        feedbackState[c] = f;
        // The input's share and V3A's share of the next stage, formed in double precision.
        const tFLOAT a = stageV3A.process(f + tFLOAT(double(u) * 0.17537), tFLOAT(1), c);
        tFLOAT v = stageV3B.process(tFLOAT(double(a) * 0.98282), s2, c);
        v = lowCutShelf.processFirstOrder(v, c);
        v = trebleShelf.processFirstOrder(v, c);
        // A pair output of 2 becomes y = 0.5, and that same y loads the supply and feeds the
        // transformer.
        const tFLOAT y = tFLOAT(0.25f) * outputStage.processPushPull(v, tFLOAT(0), s0, c);
        powerSupply.processSample(y, c);
        powerSupply.recover(c);
        // The transformer leaves its tap in the slot, and the next line scales it for the coming
        // sample: a tap of 0.5 with a factor of 0.2 hands 0.1 to snd3HeldFeedback.
        const tFLOAT z = outputTransformer.process(y, c, s0, &feedbackState[c]);
        feedbackState[c] = ovxFlushTiny(snd3HeldFeedback(feedbackState[c] * factor));
        return ioStage.processOutput(z, c) * gain;
    });
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_velkorGlowcrest<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool)
{
    GlowcrestPresetBlock& b = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_POWER_OUTPUT:
    case OVX_PARAM_POWER_OUTPUT_OLD:
        b.outputAdjust = value;
        outputGain = tFLOAT(snd3OffsetLevelGain(value, kOutputOffsetDb));
        return true;
    default: return snd3SetPresenceParameter(presenceNetwork, id, value, b.presence, b.resonance);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_velkorGlowcrest<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    // Answers come from the preset, so a caller gets back the level that was set and not the gain
    // derived from it.
    return this->readField({
                               {OVX_PARAM_POWER_OUTPUT, OVX_PARAM_POWER_OUTPUT_OLD, &GlowcrestPresetBlock::outputAdjust},
                               {OVX_PARAM_POWER_PRESENCE, -1, &GlowcrestPresetBlock::presence},
                               {OVX_PARAM_POWER_RESONANCE, -1, &GlowcrestPresetBlock::resonance},
                           },
                           id, f);
}

OVX_SUITE_EXCLUSION("power_velkorGlowcrest", ovxSuiteCheck::hostilePresets, kSnd3PowerAmpDamagedRecords);
OVX_SUITE_EXCLUSION("power_velkorGlowcrest", ovxSuiteCheck::startsAtRest, kOvxcSupplyChargesAtPrepareReason);

void power_velkorGlowcrest_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("power_velkorGlowcrest", power_velkorGlowcrest, OVX_CATEGORY_POWERAMPS);
}

// The member definitions are in this file, so a further pair of template arguments needs its own
// line here or it will not link.
template class power_velkorGlowcrest<float, 0>;
template class power_velkorGlowcrest<double, 1>;
