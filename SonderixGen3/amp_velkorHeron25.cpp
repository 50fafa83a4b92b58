/*
 * Plays a two-channel amplifier whose channels share the springs, the tone stack and a power
 * section with feedback. The channel flag decides where a sample is handled: the clean channel is
 * finished before the supply is read, while the gain channel needs two supply-fed triodes first.
 * Both then meet at V1B and run through the phase split, the output pair and the transformer.
 * OnPrepare sets the stages and the feedback factor, and the transformer's tap returns through a
 * shelf one sample later.
 */
#include "amp_velkorHeron25.h"

#include "ovxSuiteExclusions.h"
#include "Snd3PowerAmp.h"

#include "ovxCrackers.h"
#include "ovxTweakPages.h"
#include "ovxcGenericNative.h"
#include "ovxcNonFiniteState.h"
#include "ovxcRecordFields.h"

#include <cmath>

namespace
{
constexpr const char* kSource = "SonderixGen3/amp_velkorHeron25";

// The one id this class handles itself in setParameter; the rest go to the shared control code.
constexpr int kIdOutput = 248;

// The feedback's fixed part: the junction's share 0.9 (a single-precision constant), the phase
// split's 0.75 and the loop's 3.5.
constexpr double kFeedbackConstant = double(0.9f) * 0.75 * 3.5;
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
amp_velkorHeron25<tFLOAT, tQUALITYMODE>::amp_velkorHeron25(Sn_miscNativeAccess* engine)
    : Base(engine)
{
    writeDefaults();
}

// ---- parameters ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
bool amp_velkorHeron25<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool b)
{
    Heron25PresetBlock& block = this->m_preset;
    if (id == kIdOutput)
    {
        // The block keeps the value as it arrived, while the gain used by processBlock is worked
        // out from it after fixFloat.
        block.outputAdjust = f;
        outputGain = tFLOAT(snd3OffsetLevelGain(fixFloat(f), kOutputOffsetDb));
        return true;
    }
    // The rate, tone stack and springs are passed along because the shared code doesn't own these
    // two stages but has controls that act on them.
    return this->setControl(block, tFLOAT(this->getHostSampleRate()), tonestackStage, springReverb, id, f, b);
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_velkorHeron25<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    // There is no branch for the output id as in setParameter: every id is read from the block by
    // the shared code.
    return this->readParameter(this->m_preset, id, f, b);
}

// ---- preparation --------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorHeron25<tFLOAT, tQUALITYMODE>::prepare()
{
    // The callback calls the base version by its qualified name, since a plain prepare() would
    // come back to this override.
    springReverb.prepareOwner(*this, this->m_preset.springReverb, snd3ReverbFolder(), [this] { Base::prepare(); });
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorHeron25<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "amp_velkorHeron25");
    Heron25PresetBlock& block = this->m_preset;
    const float fs = this->getHostSampleRate();
    const tFLOAT rate = tFLOAT(fs);

    // Goes before the loop gain and the transformer, which read V3A's gain and the supply's sag
    // depth. The driver and the output pair aren't among its arguments, so they are configured
    // separately below.
    this->preparePreampStages(fs, block, signalStage, supply, inputTube, tubeV1B, tubeV2A, tubeV2B, tubeV3A);
    snd3ConfigureTube(driverTubeV3B, fs, block.tubeV3B);
    snd3ConfigureTube(outputTube, fs, block.outputTube);

    // The loop's voltage gain in single precision: the output pair, the driver and twice V3A.
    const float loop = float(outputTube.getGain()) * float(driverTubeV3B.getGain()) * 2.0f * float(tubeV3A.getGain());
    // The fixed part comes to about 2.3625 (0.9 x 0.75 x 3.5). Dividing by the loop gain makes the
    // factor shrink as the tubes' gains grow; the feedback amount then scales it.
    nfbFactor = tFLOAT((1.0 / double(snd3LoopGain(loop))) * kFeedbackConstant *
                       double(snd3FeedbackAmount(block.feedbackAmount)));
    // Starts both channels without feedback from audio played before this preparation.
    feedbackSample[0] = feedbackSample[1] = 0;

    const tFLOAT q = tFLOAT(0.5f);
    // The shelf's gain is written as a ratio: the natural logarithm of 0.3125 is about -1.163, and
    // the scale turns it into the filter's level units. It shapes the feedback path only, not the
    // direct signal.
    nfbShelf280.initLowShelfCentred(rate, tFLOAT(280), tFLOAT(OVX_DB_SCALE * std::log(0.3125)), q);
    tonestackStage.configure(rate, block.tonestack);
    transformer.configure(rate, snd3HeldTransformer(block.transformer), false, snd3AmpSagDepth(supply));

    this->finishPreparation(*this, fs, block, springReverb, kSource);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorHeron25<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    this->clearNonFiniteFilters();
    // The feedback samples are cleared along with the stages, since a NaN kept there would
    // re-enter V3A through the shelf.
    ovxcClearNonFiniteStages(signalStage.m_inputFilters, signalStage.m_outputFilters, supply, inputTube, tubeV2A,
                             tubeV2B, tubeV1B, tubeV3A, driverTubeV3B, outputTube, tonestackStage, transformer,
                             feedbackSample, nfbShelf280);
}

// ---- processing ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorHeron25<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    // Nothing is touched for a null buffer, an empty block or no channels, so the stages keep
    // their state.
    if (buffers == nullptr || frames <= 0 || channelCount < 1)
        return;
    const int channels = channelCount < 2 ? 1 : 2;
    const bool clean = this->cleanChannelOn;
    const tFLOAT level = outputGain;
    const tFLOAT factor = nfbFactor;
    // The springs and the dry path behind the channel.
    const auto springs = [&](tFLOAT y, int c) {
        // Called from the first lambda in the clean channel and from the second in the gain
        // channel. As the flag is fixed for the block, each sample passes the springs exactly
        // once.
        const tFLOAT r = springReverb.process(tFLOAT(0.0425f) * y, c, channels);
        return this->dryPath(y, r, c);
    };
    // The input stage and what follows it up to the first supply-fed triode (in the clean channel
    // the springs and the dry path too) run at full supply, a run ahead of the rest.
    const auto head = [&](tFLOAT x, int, int c) {
        x = signalStage.processInput(x, c);
        const tFLOAT y = snd3AmpHold(snd3AmpInputStage(inputTube, tFLOAT(0.91f) * x, c));
        // The gain channel stops here because its next stage, V2A, needs a supply level that is
        // read only in the second lambda.
        return clean ? springs(this->cleanChannel(y, c), c) : this->gainChannelInput(y, c);
    };
    snd3ForEachSampleAhead(buffers, frames, channelCount, head, [&](tFLOAT z, int, int c) {
        // S goes to the output pair and the transformer, s2 to V2B, V1B, V3A and the driver, s3 to
        // V2A. These copies stay fixed for the sample even after the supply is loaded below.
        const tFLOAT S = supply.getStageSupply(0, c);
        supply.getStageSupply(1, c);
        const tFLOAT s2 = supply.getStageSupply(2, c);
        const tFLOAT s3 = supply.getStageSupply(3, c);
        if (!clean)
        {
            tFLOAT y = snd3AmpHold(tubeV2A.process(z, s3, c));
            y = ovxFlushTiny(this->lowShelf850.processFirstOrder(y, c));
            y = snd3AmpHold(tubeV2B.processOversampled(y, s2, c));
            z = springs(this->gainChannelOutput(y, c), c);
        }
        z = snd3AmpHold(tubeV1B.process(tFLOAT(1.85f) * z, s2, c));
        z = this->lowShelf300.processFirstOrder(z, c);
        const tFLOAT t = snd3AmpHold(tonestackStage.process(z, c));
        // Takes the value stored at the end of the previous sample; the transformer call further
        // down replaces it.
        const tFLOAT f = nfbShelf280.processFirstOrder(feedbackSample[c], c);
        const tFLOAT a = snd3AmpHold(tubeV3A.process(t + f, s2, c));
        // With a = 0.1 and d = -1 the pair is driven by -1 and 0.0068 + 0.932 = 0.9388, so the
        // halves are opposite but not quite equal.
        const tFLOAT d = snd3AmpHold(driverTubeV3B.process(a, s2, c));
        // The phase split: the driver's output, and mostly its inverse with a little of its input.
        tFLOAT o = outputTube.processPushPull(d, tFLOAT(0.068f) * a - tFLOAT(0.932f) * d, S, c);
        o = ovxFlushTiny(snd3AmpHold(tFLOAT(0.25f) * o));
        // The supply is loaded with the scaled output and then recovers, so this sample's demand
        // affects the levels read for later ones.
        supply.processSample(o, c);
        supply.recover(c);
        const tFLOAT y = ovxFlushTiny(snd3AmpHold(transformer.process(o, c, S, &feedbackSample[c])));
        feedbackSample[c] = ovxFlushTiny(snd3HeldFeedback(feedbackSample[c] * factor));
        // The level is applied after the tap was taken, so the output knob changes loudness
        // without changing the feedback.
        return signalStage.processOutput(y, c) * level;
    });
}

// ---- tweak pages --------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
bool amp_velkorHeron25<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    Heron25PresetBlock& block = this->m_preset;
    // The shared preamp pages come first, so the power section's editors follow them in signal
    // order.
    this->addPreampPages(*dialog, block, &inputTube, &tubeV2A, &tubeV2B, &tubeV1B, &tubeV3A);
    dialog->addTube(&block.tubeV3B, "Driver stage V3B", &driverTubeV3B, 0, 0);
    dialog->advanceColumn();
    dialog->advanceColumn();
    dialog->addTube(&block.outputTube, "Output stage", &outputTube, 0, 0);
    dialog->advanceColumn();
    dialog->addPowerSupply(&block.supply, &supply);
    dialog->addTransformer(&block.transformer);
    // This amount enters nfbFactor, which the class computes in OnPrepare and not for each block.
    dialog->addNFB(&block.feedbackAmount);
    dialog->addSignalIO(&block.signalIO, &signalStage);
    return true;
}

// These match the two precisions the module is built for; the member definitions above are visible
// only in this source file.
template class amp_velkorHeron25<float, 0>;
template class amp_velkorHeron25<double, 1>;

void amp_velkorHeron25_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("amp_velkorHeron25", amp_velkorHeron25, OVX_CATEGORY_AMPS);
}

// The name has to equal the one registered above for the exclusion to refer to this module. It
// concerns the startsAtRest check alone.
OVX_SUITE_EXCLUSION("amp_velkorHeron25", ovxSuiteCheck::startsAtRest, kOvxcSupplyChargesAtPrepareReason);
