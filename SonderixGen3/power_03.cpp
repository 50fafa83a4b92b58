/*
 * Plays audio through a push-pull stage with feedback. The signal path itself is inside
 * stage.step; the code here scales the input, lends the step a feedback network and applies the
 * output gain. OnPrepare configures the tubes first and then derives the feedback gain from their
 * measured gains, so the feedback follows the tube records. Setting and reading the knobs is left
 * to shared helpers, which find the block's fields through one table.
 */
#include "power_03.h"

#include "ovxcGenericNative.h"
#include "ovxSuiteExclusions.h"

namespace
{
constexpr const char* kSource = "SonderixGen3/power_03";
constexpr float kOutputOffsetDb = 40.0f;
constexpr snd3PushPullShape kShape{};
// Setter, getter and level update all use this table. The order is drive, output, presence;
// swapped pointers of the same type would still compile and cross the knobs.
constexpr snd3PowerKnobFields<Power03PresetBlock> kKnobs{&Power03PresetBlock::drive, &Power03PresetBlock::outputAdjust,
                                                         &Power03PresetBlock::presence};
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
power_03<tFLOAT, tQUALITYMODE>::power_03(Sn_miscNativeAccess* engine) : Frame(engine, "power_03")
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void power_03<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    Power03PresetBlock& b = this->m_preset;
    b.drive = 10.0f;
    b.presence = 5.0f;
    b.outputAdjust = 0.0f;
    b.feedbackAmount = 1.0f;
    // Both tubes get the same values except for the plate load, 82 against 100. The pairs are
    // copied, but they hold pointers, so the writes reach the block.
    for (auto [record, plateLoad] : {std::pair{&b.ltpPositiveTube, 82.0f}, std::pair{&b.ltpNegativeTube, 100.0f}})
    {
        Frame::Tube::setDefaultRecord(1, *record);
        record->secondSupplyFactor = 0.75f;
        record->supplyVoltage = 380.0f;
        record->clipSoftness = 1.0f;
        record->cathodeResistor = 1.0f;
        record->cathodeCapacitor = 0.0f;
        record->plateLoad = plateLoad;
        record->gridResistor = 27.0f;
        record->attenuationDb = 0.0f;
        record->noCathodeCapacitor = true;
    }
    Frame::Tube::setDefaultRecord(13, b.outputTube);
    // This and the next three lines adjust the stock record just loaded, so they have to stay
    // below it.
    b.outputTube.character = 5;  // "No character"
    b.outputTube.secondSupplyFactor = 0.75f;
    b.outputTube.supplyVoltage = 440.0f;
    b.outputTube.circuit = OVX_TUBE_PUSH_PULL;
    Frame::Supply::setDefaultRecord(2, &b.supply);
    Frame::Transformer::setDefaultRecord(5, b.transformer);
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_03<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    Power03PresetBlock& b = this->m_preset;
    // The stage builds its own pages. It gets the records and the feedback amount but not drive,
    // output or presence, which are set as parameters.
    stage.addTweakPages(*dialog, b.ltpPositiveTube, b.ltpNegativeTube, b.outputTube, b.supply, b.transformer, b.feedbackAmount,
                        false);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void power_03<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "power_03");
    Power03PresetBlock& b = this->m_preset;
    this->setFloat(OVX_PARAM_POWER_DRIVE, fixFloat(b.drive));
    this->setFloat(OVX_PARAM_POWER_OUTPUT, fixFloat(b.outputAdjust));
    const float rate = this->getHostSampleRate();
    // Has to run before the gains are read below; otherwise the feedback would be worked out from
    // the previous tube settings.
    stage.configure(rate, b.ltpPositiveTube, b.ltpNegativeTube, b.outputTube, b.supply, b.transformer);
    // Presence enters here directly instead of through setFloat; a knob value of 5 becomes 0.5.
    feedbackNetwork.setup(tFLOAT(rate), tFLOAT(4700), tFLOAT(1e-7f), tFLOAT(0.1f * snd3PowerKnob(b.presence)),
                          tFLOAT(4700), true, 1);
    // The loop gain the feedback is taken back by, in single precision.
    const float loop = float(stage.outputStage.getGain()) *
                       float(stage.ltpPositive.getGain() + stage.ltpNegative.getGain());
    // Dividing by the summed gains and multiplying by 2 equals dividing by their mean. With an
    // output gain of 2 and ltp gains of 10 and 20, loop is 60 and the result 1.8 / 60 = 0.03 at an
    // amount of 1. Output gain times mean gain is 30, and 30 * 0.03 gives back the 0.9.
    stage.feedbackGain = tFLOAT(1.0f / snd3LoopGain(loop) * 0.9f * 2.0f * snd3FeedbackAmount(b.feedbackAmount));
}

template <typename tFLOAT, int tQUALITYMODE>
void power_03<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    stage.clearNonFinite();
    // The feedback network is separate from the stage, so clearing the stage does not reach it.
    ovxcClearNonFinite(feedbackNetwork);
}

template <typename tFLOAT, int tQUALITYMODE>
void power_03<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    // Together with the 0.1 in setParameter this multiplies the drive by 10: a drive of 10 scales
    // the input by 100, a drive of 5 by 50. The relation is linear, with no drive curve.
    const tFLOAT drive = inputGain * tFLOAT(100);
    const tFLOAT gain = outputGain;
    snd3ForEachSample(buffers, frames, channelCount, [&](tFLOAT x, int c) {
        // The step calls the network back in the middle of its work, passing the channel so that
        // each one keeps its own filter state.
        const tFLOAT out = stage.step(kShape, x * drive, c,
                                      [this](tFLOAT f, int channel) { return feedbackNetwork.processWeighted(f, channel); });
        return ovxFlushTiny(out) * gain;
    });
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_03<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool)
{
    // The helper receives outputGain and the network because it updates them itself; only the
    // drive needs code of its own, given as the callback.
    return this->setDriveLevelPresence(kKnobs, id, value, kOutputOffsetDb, outputGain, &feedbackNetwork,
                                       [this](float drive) {
                                           inputGain = tFLOAT(drive * 0.1f);
                                           // The output level depends on the drive, so it is
                                           // worked out again after every drive change.
                                           this->reapplyOutputLevel(kKnobs);
                                       });
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_03<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    return this->readDriveLevelPresence(kKnobs, id, f);
}

OVX_SUITE_EXCLUSION("power_03", ovxSuiteCheck::hostilePresets, kSnd3PowerAmpDamagedRecords);
// The supply is still charging after OnPrepare, so the amp cannot count as being at rest from the
// first sample.
OVX_SUITE_EXCLUSION("power_03", ovxSuiteCheck::startsAtRest, kOvxcSupplyChargesAtPrepareReason);

void power_03_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("power_03", power_03, OVX_CATEGORY_POWERAMPS);
}

// These two lines generate the code for the template bodies above, which other source files cannot
// see.
template class power_03<float, 0>;
template class power_03<double, 1>;
