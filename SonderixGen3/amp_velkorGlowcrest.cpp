/*
 * Runs a two-channel guitar amplifier sample by sample, with a feedback loop around its power
 * section. OnPrepare configures the stages and derives the loop's scale from their gains;
 * setParameter and updateChannelControls keep the knob-dependent values current; processBlock
 * turns all of this into sound. Each sample passes through two lambdas: the first does the work
 * that needs no supply level, the second reads the supply, finishes the chain and loads the supply
 * with the result. The feedback tap carries a value from one sample to the next, so the order of
 * the steps inside the second lambda matters.
 */
#include "amp_velkorGlowcrest.h"

#include "Snd3PowerAmp.h"
#include "power_velkorGlowcrest.h"

#include "ovxCrackers.h"
#include "ovxTweakPages.h"
#include "ovxcGenericNative.h"
#include "ovxcNonFiniteState.h"
#include "ovxcRecordFields.h"

#include <cmath>

namespace
{
constexpr const char* kSource = "SonderixGen3/amp_velkorGlowcrest";

// The feedback normalisation's fixed parts: the 6.5 units of the master volume (e^(6.5 / 8.656))
// and the loop's 8 x 0.36.
constexpr float kMasterVolumeGain = 2.11896f;
constexpr double kFeedbackConstant = 8.0 * 0.36;


// x times a constant formed in double precision and narrowed to the instance's type.
template <typename T>
T times(T x, double k) noexcept
{
    // In the float instance x is widened, multiplied and rounded once, so a constant such as 0.465
    // isn't rounded to float beforehand. In the double instance the casts change nothing.
    return T(double(x) * k);
}
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
amp_velkorGlowcrest<tFLOAT, tQUALITYMODE>::amp_velkorGlowcrest(Sn_miscNativeAccess* engine) : Base(engine)
{
    // Called here and not left to the base constructor, because a virtual call made while the base
    // is being built would not reach this class's override.
    writeDefaults();
}

// ---- parameters ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
bool amp_velkorGlowcrest<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool b)
{
    GlowcrestPresetBlock& block = this->m_preset;
    // Presence and resonance get the first try, since they act on this class's own filter network;
    // an id not taken there goes on to the family's handler.
    if (snd3SetPresenceParameter(presence, id, f, block.presence, block.resonance))
        return true;
    // The callback names this class's updateChannelControls, which refreshes textureMix before the
    // voicing. Handing over the voicing's own version would leave the texture stale.
    return this->setFamilyParameter(block, id, f, b, kOutputOffsetDb, masterGain, springReverb,
                                    [this] { updateChannelControls(); });
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_velkorGlowcrest<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    GlowcrestPresetBlock& block = this->m_preset;
    if (id == OVX_PARAM_POWER_PRESENCE || id == OVX_PARAM_POWER_RESONANCE)
    {
        // A null f is allowed: the id still counts as known and true is returned.
        if (f)
            *f = fixFloat(id == OVX_PARAM_POWER_PRESENCE ? block.presence : block.resonance);
        return true;
    }
    return this->readFamilyParameter(block, id, f, b);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorGlowcrest<tFLOAT, tQUALITYMODE>::updateChannelControls()
{
    // The texture coefficient's editor runs from class A (0) to class B (1).
    textureMix = tFLOAT(0.082f + 0.918f * ovxcKnobValue(this->m_preset.texture, 0.0f, 1.0f));
    // The qualified name is needed because this class's method of the same name hides the
    // voicing's. Before it, the texture became a mix with a floor: knob values 0, 0.5 and 1 give
    // 0.082, 0.541 and 1.
    snd3GlowcrestVoicing<tFLOAT, tQUALITYMODE>::updateChannelControls(tFLOAT(this->getHostSampleRate()),
                                                                      this->m_preset);
}

// ---- preparation --------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorGlowcrest<tFLOAT, tQUALITYMODE>::prepare()
{
    // Base::prepare is qualified in the callback because a plain prepare() would dispatch back to
    // this override and recurse.
    springReverb.prepareOwner(*this, this->m_preset.springReverb, snd3ReverbFolder(), [this] { Base::prepare(); });
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorGlowcrest<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "amp_velkorGlowcrest");
    GlowcrestPresetBlock& block = this->m_preset;
    const float fs = this->getHostSampleRate();
    const tFLOAT rate = tFLOAT(fs);

    // Must come first: the transformer below reads the sag depth from the supply, and the loop
    // gain reads getGain from tubes configured here.
    this->prepareStages(fs, block, ioStage, supply, noiseGate, tubeV1A,
                        {&tubeV1BNoCap, &tubeV1BCap, &tubeV2A, &tubeV2B, &tubeV3A, &tubeV3B, &outputStage});
    outTransformer.configure(rate, snd3HeldTransformer(block.transformer), false, snd3AmpSagDepth(supply));

    springReverb.prepare(fs, block.springReverb, snd3ReverbFolder(), kSource);
    this->prepareVoicing(rate, block);

    // The loop's voltage gain in single precision: the output pair, V3A, V3B, the master volume and
    // the texture (both halves of the pair driven at texture 1).
    const float texture = ovxcKnobValue(block.texture, 0.0f, 1.0f);
    // This uses the knob value itself, not textureMix with its floor: the last factor is 1 at
    // texture 0, 1.5 at 0.5 and 2 at 1.
    const float loop = float(outputStage.getGain()) * float(tubeV3A.getGain()) * float(tubeV3B.getGain()) *
                       kMasterVolumeGain * (1.0f + texture);
    // The reciprocal is taken in single precision, then widened for the product with 2.88 and the
    // feedback amount, and narrowed last. A higher loop gain thus gives a smaller factor on the
    // tap.
    feedbackGain = tFLOAT(double(1.0f / snd3LoopGain(loop)) * kFeedbackConstant *
                          double(snd3FeedbackAmount(block.feedbackCoefficient)));
    // Without this the first sample after preparing would receive feedback left from the earlier
    // run.
    feedbackTap[0] = feedbackTap[1] = 0;

    snd3SetPresenceCircuit(presence, fs, kGlowcrestPresenceCircuit);
    const tFLOAT q = tFLOAT(0.5f);
    driverEq1.initHighShelfCentred(rate, tFLOAT(15), tFLOAT(6.5), q);
    driverEq2.initHighShelfCentred(rate, tFLOAT(4000), tFLOAT(-0.4f), q);

    // The stored values are applied once the stages and the presence circuit are set for the
    // current rate, so the settings survive a change of sample rate.
    this->reapplyLevelAndSprings(*this, block);
    this->setFloat(OVX_PARAM_POWER_PRESENCE, fixFloat(block.presence));
    this->setFloat(OVX_PARAM_POWER_RESONANCE, fixFloat(block.resonance));
    updateChannelControls();
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorGlowcrest<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    this->clearNonFiniteVoicing();
    // The feedback tap belongs in this list: a NaN left there would go through the presence
    // network into V3A on the next sample and keep circulating.
    ovxcClearNonFiniteStages(ioStage.m_inputFilters, ioStage.m_outputFilters, supply, tubeV1A, tubeV1BNoCap,
                             tubeV1BCap, tubeV2A, tubeV2B, tubeV3A, tubeV3B, outputStage, driverEq1, driverEq2,
                             outTransformer, feedbackTap, presence.presenceFilter, presence.resonanceFilter);
}

// ---- processing ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorGlowcrest<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    if (buffers == nullptr || frames <= 0 || channelCount < 1)
        return;
    // The spring reverb is told one or two channels, also when channelCount is larger.
    const int channels = channelCount < 2 ? 1 : 2;
    const bool cleanPath = this->cleanChannelOn;
    const bool bright = this->cleanBrightOn;
    // The clean channel uses the tube without the capacitor whatever leadCapOn says. Both lambdas
    // read this one flag, because the grid step and the step that completes it must run on the
    // same tube object.
    const bool capStage = !this->cleanChannelOn && this->leadCapOn;
    const tFLOAT level = masterGain;
    const tFLOAT texture = textureMix;
    const tFLOAT factor = feedbackGain;
    // The input filters, V1A, the channel's filters and gain and V1B's grid filters and input at
    // twice the rate read nothing of the supply: they run a run ahead.
    using V1BInput = typename Tube::OversampledGrid;
    // Returns V1B's oversampled grid input, not a finished sample; the second lambda completes
    // that stage once it has the supply level.
    const auto head = [&](tFLOAT x, int, int c) {
        x = ioStage.processInput(x, c);
        tFLOAT v = snd3AmpHold(snd3AmpInputStage(tubeV1A, tFLOAT(0.95f) * x, c));
        if (cleanPath)
        {
            v = this->clean[1].processFirstOrder(v, c);
            v = this->cleanTonestack.process(times(v, 0.465), c);
            for (int k = 2; k <= 4; ++k)
                v = this->clean[k].processFirstOrder(v, c);
            // With bright on, the volume is a filter with its own state; with it off, a plain
            // factor does the job.
            v = bright ? this->cleanVolume.process(v, c) : v * this->cleanVolumeGain;
            v = tFLOAT(4) * v;
        }
        else
        {
            for (int k = 1; k <= 5; ++k)
                v = this->lead[k].processFirstOrder(v, c);
            v = v * this->leadGain;
        }
        return (capStage ? tubeV1BCap : tubeV1BNoCap).oversampledGridStep(ovxFlushTiny(v), c);
    };
    // The supply-coupled chain inlined whole, as amp_07 has it.
    snd3ForEachSampleAhead(buffers, frames, channelCount, head, [&](const V1BInput& in, int, int c) __attribute__((flatten)) {
        // s0 feeds the output pair and the transformer, s3 the triodes V1B, V2A, V2B and V3A. Both
        // are read before this sample loads the supply, so its sag shows only in later reads.
        const tFLOAT s0 = supply.getStageSupply(0, c);
        supply.getStageSupply(1, c);
        supply.getStageSupply(2, c);   // V3B reads this level again at its step (stageLevel)
        const tFLOAT s3 = supply.getStageSupply(3, c);
        tFLOAT v;
        // Only the capacitor version of the stage is followed by lead[6]; the other goes straight
        // on.
        if (capStage)
            v = this->lead[6].processFirstOrder(snd3AmpHold(tubeV1BCap.processOversampledFromGrid(in, s3, c)), c);
        else
            v = snd3AmpHold(tubeV1BNoCap.processOversampledFromGrid(in, s3, c));
        tFLOAT d;
        if (cleanPath)
            d = times(times(this->clean[5].processFirstOrder(v, c), 0.855015), 0.69095179032);
        else
        {
            for (int k = 7; k <= 11; ++k)
                v = this->lead[k].processFirstOrder(v, c);
            v = snd3AmpHold(tubeV2A.processOversampledFlushed(v, s3, c));
            v = noiseGate.process(v, v, c);
            v = this->lead[12].processFirstOrder(v, c);
            v = snd3AmpHold(tubeV2B.processOversampledFlushed(v, s3, c));
            v = this->lead[13].processFirstOrder(v, c);
            v = this->lead[14].processFirstOrder(v, c);
            v = snd3AmpHold(this->leadTonestack.process(v, c));
            for (int k = 15; k <= 17; ++k)
                v = this->lead[k].processFirstOrder(v, c);
            // The cast keeps the single-precision value of 0.66, which differs from the double
            // 0.66 used for the reverb send at about the eighth decimal.
            d = times(v * this->leadLevelRatio, double(0.66f));
        }
        // The springs receive 0.32 x 0.66, about 0.21 of the channel's output, and their return is
        // added to the full dry signal.
        const tFLOAT w = springReverb.process(times(times(d, 0.32), 0.66), c, channels);
        tFLOAT m = times(w + d, 0.242875949283);
        m = this->common[1].processFirstOrder(m, c);
        m = this->common[2].processFirstOrder(m, c);

        // The tap still holds the previous sample's scaled transformer output here. This read has
        // to come before the transformer call, which is given the same slot.
        const tFLOAT f = presence.process(feedbackTap[c], c);
        feedbackTap[c] = f;
        v = snd3AmpHold(tubeV3A.process(m + f, s3, c));
        v = snd3AmpHold(tubeV3B.process(times(v, 0.98282), supply.stageLevel(2, c), c));
        v = driverEq1.processFirstOrder(v, c);
        v = driverEq2.processFirstOrder(v, c);
        // With v at 1 and the mix at 0.082 the two halves get 1 and -0.082; with the mix at 1 they
        // get 1 and -1, a balanced drive.
        const tFLOAT y = snd3AmpHold(tFLOAT(0.25f) * outputStage.processPushPull(v, -v * texture, s0, c));
        supply.processSample(y, c);
        supply.recover(c);
        tFLOAT o = snd3AmpHold(outTransformer.process(y, c, s0, &feedbackTap[c]));
        // The factor is applied once, before the value is stored for the next sample. The output
        // level comes later, outside the loop, so turning it doesn't alter the feedback.
        feedbackTap[c] = ovxFlushTiny(snd3HeldFeedback(feedbackTap[c] * factor));
        o = ioStage.processOutput(ovxFlushTiny(o), c);
        return times(o * level, 0.79);
    });
}

// ---- tweak pages --------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
bool amp_velkorGlowcrest<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    // Without a dialog there is nothing to fill, and false is returned. Otherwise the calls below
    // run in layout order, with next() starting a new column.
    if (dialog == nullptr)
        return false;
    GlowcrestPresetBlock& block = this->m_preset;
    auto next = [dialog] { dialog->advanceColumn(); };
    auto arrow = [dialog] { dialog->addPicture("tweak_arrow_right.png", "", -1, -1); };
    auto gain = [dialog](const char* caption) { dialog->addPicture("tweak_gain.png", caption, -1, -1); };
    dialog->addTube(&block.tubeV1A, "Triode (V1A)", &tubeV1A, 0, 0);
    next();
    dialog->addTonestack(&block.cleanTonestack, "Clean tonestack", 0, -1, -1);
    arrow();
    next();
    gain("Clean Gain");
    gain("Lead Gain");
    next();
    // Both versions of V1B have their own block entry and editor, though a given block of audio
    // plays just one of them.
    dialog->addTube(&block.tubeV1BNoCap, "Triode (V1B No Cap)", &tubeV1BNoCap, 0, 0);
    dialog->addTube(&block.tubeV1BCap, "Triode (V1B Cap)", &tubeV1BCap, 0, 0);
    next();
    arrow();
    dialog->addTube(&block.tubeV2A, "Triode (V2A)", &tubeV2A, 0, 0);
    next();
    arrow();
    dialog->addTube(&block.tubeV2B, "Triode (V2B)", &tubeV2B, 0, 0);
    next();
    arrow();
    dialog->addTonestack(&block.leadTonestack, "Tonestack Lead", 0, -1, -1);
    next();
    arrow();
    gain("Lead gain");
    next();
    dialog->addTube(&block.tubeV3A, "Triode (V3A)", &tubeV3A, 0, 0);
    next();
    dialog->addTube(&block.tubeV3B, "Triode (V3B)", &tubeV3B, 0, 0);
    // Two values depend on this coefficient: textureMix, renewed by updateChannelControls, and
    // feedbackGain, which this class computes only in OnPrepare.
    dialog->addCoefficient(&block.texture, nullptr, "Texture (Class A <-> B)", 0.0f, 1.0f, -1.0f);
    next();
    dialog->addTube(&block.outputTube, "Output stage", &outputStage, 0, 0);
    next();
    dialog->addPowerSupply(&block.supply, &supply);
    dialog->addTransformer(&block.transformer);
    dialog->addNFB(&block.feedbackCoefficient);
    dialog->addSignalIO(&block.signalIO, &ioStage);
    return true;
}

// The template bodies live in this source file, so other units link to these two instances, which
// the header declares extern. Another combination needs a line in both places.
template class amp_velkorGlowcrest<float, 0>;
template class amp_velkorGlowcrest<double, 1>;

void amp_velkorGlowcrest_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("amp_velkorGlowcrest", amp_velkorGlowcrest, OVX_CATEGORY_AMPS);
}
