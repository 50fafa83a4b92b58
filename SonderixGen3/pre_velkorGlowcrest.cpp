/*
 * Models a two-channel preamp in which a clean and a lead path share the input stage, the first
 * triode, the spring reverb and the output filters. The constructor builds the settings block, and
 * OnPrepare configures the stages, reverb and voicing filters from it. Parameter changes go to
 * shared family code, which is handed updateStages as a callback for recomputing the channel
 * controls. processBlock copies the channel switches and then sends each sample down one path
 * before the reverb is mixed in. The tweak pages edit the same block and stages.
 */
#include "pre_velkorGlowcrest.h"

#include "ovxSuiteExclusions.h"
#include "ovxTweakPages.h"
#include "ovxcGenericNative.h"
#include "ovxcRecordFields.h"

namespace
{
const char* const kSource = "SonderixGen3/pre_velkorGlowcrest";

// The knob's output level sits 5 dB above unity: 5 dB on the panel plays at gain 1.
constexpr float kOutputOffsetDb = 5.0f;

}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
pre_velkorGlowcrest<tFLOAT, tQUALITYMODE>::pre_velkorGlowcrest(Sn_miscNativeAccess* engine) : Core(engine)
{
    // The block is replaced before the defaults are written, so a field writeDefaults leaves alone
    // keeps the fresh block's value. Guarding comes last, once the contents are complete.
    this->m_preset = GlowcrestPresetBlock();
    writeDefaults();
    this->guardPresetBlock();
}

// ---- parameters ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
bool pre_velkorGlowcrest<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool b)
{
    // The shared code receives this module's block, output gain and reverb by name, plus the 5 dB
    // offset. The lambda lets it trigger the channel recalculation without knowing this class.
    return this->setFamilyParameter(this->m_preset, id, f, b, kOutputOffsetDb, outputGain, reverb,
                                    [this] { updateStages(); });
}

template <typename tFLOAT, int tQUALITYMODE>
bool pre_velkorGlowcrest<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    return this->readFamilyParameter(this->m_preset, id, f, b);
}

// ---- preparation --------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorGlowcrest<tFLOAT, tQUALITYMODE>::prepare()
{
    // The core's own preparation is passed in as a callback, so the reverb's prepareOwner decides
    // when it runs in relation to the reverb's work.
    reverb.prepareOwner(*this, this->m_preset.springReverb, snd3ReverbFolder(), [this] { Core::prepare(); });
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorGlowcrest<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "pre_velkorGlowcrest");
    GlowcrestPresetBlock& block = this->m_preset;
    const float fs = this->getHostSampleRate();
    const tFLOAT rate = tFLOAT(fs);

    // The first triode is passed on its own and the remaining stages as a list of pointers; both
    // V1B versions are in it, so either is ready when the channel switches.
    this->prepareStages(fs, block, signalStage, supplyStage, gateStage, stageV1A,
                        {&stageV1BNoCap, &stageV1BCap, &stageV2A, &stageV2B, &stageV3A, &stageV3B, &stageOutput});

    reverb.prepare(fs, block.springReverb, snd3ReverbFolder(), kSource);

    this->prepareVoicing(rate, block);

    // Level and spring settings are reapplied once the reverb and voicing are prepared, and the
    // channel controls are derived last, from the finished state.
    this->reapplyLevelAndSprings(*this, block);
    updateStages();
}

// Both preparation and parameter changes come through here, so the channel controls are always
// derived from the stored block and the current host rate in the same way.
template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorGlowcrest<tFLOAT, tQUALITYMODE>::updateStages()
{
    this->updateChannelControls(tFLOAT(this->getHostSampleRate()), this->m_preset);
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorGlowcrest<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    bool cleared = this->clearNonFiniteVoicing();
    // The call stands to the left of the || on purpose of evaluation order: it has to run even
    // when the voicing has already reported a clear. With the operands swapped, short-circuiting
    // would skip these stages. The combined result then tells the reverb whether anything upstream
    // was cleared.
    cleared = ovxcClearNonFiniteStages(signalStage.m_inputFilters, signalStage.m_outputFilters, supplyStage, stageV1A,
                                       stageV1BNoCap, stageV1BCap, stageV2A, stageV2B, stageV3A, stageV3B, stageOutput,
                                       gateStage) ||
              cleared;
    reverb.clearNonFinite(cleared);
}

// ---- processing ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorGlowcrest<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    if (buffers == nullptr || frames <= 0)
        return;
    // Anything below two channels counts as one and anything above as two, so the reverb is told 1
    // or 2.
    const int channels = channelCount < 2 ? 1 : 2;
    // The switches are copied before the loop, so a whole block follows one path.
    const bool cleanPath = this->cleanChannelOn;
    const bool bright = this->cleanBrightOn;
    // The capacitor version of V1B needs the lead channel as well as its switch; the clean channel
    // uses the other version whatever leadCapOn says.
    const bool capStage = !this->cleanChannelOn && this->leadCapOn;
    snd3ForEachSample(buffers, frames, channelCount, [&](tFLOAT in, int c) {
        tFLOAT x = signalStage.processInput(in, c);
        x = stageV1A.process(tFLOAT(0.95f) * x, tFLOAT(1), c);
        if (cleanPath)
        {
            // Filter numbering starts at 1 in the clean, lead and common banks, so the loops below
            // use inclusive bounds.
            x = this->clean[1].processFirstOrder(x, c) * tFLOAT(0.465f);
            x = this->cleanTonestack.process(x, c);
            for (int k = 2; k <= 4; ++k)
                x = this->clean[k].processFirstOrder(x, c);
            // With bright on, the volume pot runs as a filter with state per channel; otherwise a
            // plain factor does the job.
            x = bright ? this->cleanVolume.process(x, c) : this->cleanVolumeGain * x;
            x *= tFLOAT(4);
        }
        else
        {
            for (int k = 1; k <= 5; ++k)
                x = this->lead[k].processFirstOrder(x, c);
            x *= this->leadGain;
        }
        // Filter 6 belongs to the capacitor version only, which is why the lead path resumes at 7
        // further down.
        if (capStage)
            x = this->lead[6].processFirstOrder(stageV1BCap.process(x, tFLOAT(1), c), c);
        else
            x = stageV1BNoCap.process(x, tFLOAT(1), c);
        tFLOAT y;
        // The two constants multiply to about 0.5908, the clean path's fixed level into the mix.
        if (cleanPath)
            y = this->clean[5].processFirstOrder(x, c) * tFLOAT(0.855015f) * tFLOAT(0.69095179032f);
        else
        {
            for (int k = 7; k <= 11; ++k)
                x = this->lead[k].processFirstOrder(x, c);
            x = stageV2A.process(x, tFLOAT(1), c);
            // The gate sits between V2A and V2B inside the lead branch, so the clean channel never
            // passes through it.
            x = gateStage.process(x, x, c);
            x = this->lead[12].processFirstOrder(x, c);
            x = stageV2B.process(x, tFLOAT(1), c);
            x = this->lead[13].processFirstOrder(x, c);
            x = this->lead[14].processFirstOrder(x, c);
            x = this->leadTonestack.process(x, c);
            for (int k = 15; k <= 17; ++k)
                x = this->lead[k].processFirstOrder(x, c);
            y = x * this->leadLevelRatio * tFLOAT(0.66f);
        }
        // The reverb is a parallel send: it gets 0.32 * 0.66, about 0.211 of y, while y itself
        // goes to the sum unscaled. When the reverb returns 0, the dry signal still comes through
        // at about 0.243.
        const tFLOAT w = reverb.process(y * tFLOAT(0.32f) * tFLOAT(0.66f), c, channels);
        tFLOAT z = (w + y) * tFLOAT(0.242875949283f);
        z = this->common[1].processFirstOrder(z, c);
        z = this->common[2].processFirstOrder(z, c);
        z = signalStage.processOutput(z, c);
        return z * outputGain;
    });
}

// ---- tweak pages --------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
bool pre_velkorGlowcrest<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    GlowcrestPresetBlock& block = this->m_preset;
    // These helpers only shorten the layout below, where the order of calls is the order in which
    // items are added to the dialog.
    auto next = [dialog] { dialog->advanceColumn(); };
    auto arrow = [dialog] { dialog->addPicture("tweak_arrow_right.png", "", -1, -1); };
    auto gain = [dialog](const char* caption) { dialog->addPicture("tweak_gain.png", caption, -1, -1); };
    dialog->addTube(&block.tubeV1A, "Triode (V1A)", &stageV1A, 0, 0);
    next();
    gain("Clean Gain");
    arrow();
    next();
    arrow();
    // Both V1B versions share a column because they are alternatives: processBlock runs one of
    // them for a given sample.
    dialog->addTube(&block.tubeV1BNoCap, "Triode (V1B No Cap)", &stageV1BNoCap, 0, 0);
    dialog->addTube(&block.tubeV1BCap, "Triode (V1B Cap)", &stageV1BCap, 0, 0);
    next();
    arrow();
    dialog->addTube(&block.tubeV2A, "Triode (V2A)", &stageV2A, 0, 0);
    next();
    arrow();
    arrow();
    next();
    arrow();
    dialog->addTube(&block.tubeV2B, "Triode (V2B)", &stageV2B, 0, 0);
    next();
    arrow();
    gain("Ultra & Crunch Volume");
    next();
    arrow();
    dialog->addTube(&block.tubeV3A, "Triode (V3A)", &stageV3A, 0, 0);
    next();
    dialog->addPicture("tweak_add_2.png", "Channel merge", -1, -1);
    next();
    dialog->addTube(&block.tubeV3B, "Triode (V3B)", &stageV3B, 0, 0);
    next();
    gain("Master Volume");
    next();
    dialog->addTube(&block.outputTube, "Output stage", &stageOutput, 0, 0);
    next();
    dialog->addPowerSupply(&block.supply, &supplyStage);
    dialog->addTransformer(&block.transformer);
    dialog->addNFB(&block.feedbackCoefficient);
    dialog->addSignalIO(&block.signalIO, &signalStage);
    return true;
}

void pre_velkorGlowcrest_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("pre_velkorGlowcrest", pre_velkorGlowcrest, OVX_CATEGORY_PREAMPS);
}

// The member bodies are in this source file, so the two supported combinations are instantiated
// here; another pair of arguments would need its own line to link.
template class pre_velkorGlowcrest<float, 0>;
template class pre_velkorGlowcrest<double, 1>;
