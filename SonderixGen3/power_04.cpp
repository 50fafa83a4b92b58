/*
 * Turns the stored settings of power_04 into running state and pushes the samples through it.
 * OnPrepare sends the stored knobs through setFloat, configures the tube stages and then works out
 * the feedback gain, which depends on the gains of the configured stages. setParameter keeps
 * inputGain and outputGain up to date, and processBlock reads both once per block, so a knob
 * change is heard from the next block on.
 */
#include "power_04.h"

#include "ovxcGenericNative.h"
#include "ovxSuiteExclusions.h"

namespace
{
constexpr const char* kSource = "SonderixGen3/power_04";
constexpr float kOutputOffsetDb = 36.0f;
constexpr snd3PushPullShape kShape{};
// Member pointers let the shared knob code find these fields in this block's own layout. The block
// has no presence, so no third pointer is given.
constexpr snd3PowerKnobFields<Power04PresetBlock> kKnobs{&Power04PresetBlock::drive, &Power04PresetBlock::outputAdjust};
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
power_04<tFLOAT, tQUALITYMODE>::power_04(Sn_miscNativeAccess* engine) : Frame(engine, "power_04")
{
    // Called here because a virtual call made in the base constructor would not reach this class's
    // override.
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void power_04<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    Power04PresetBlock& b = this->m_preset;
    b.drive = 5.0f;
    b.outputAdjust = 0.0f;
    b.feedbackAmount = 1.0f;
    for (ovxcTubeRecord* record : {&b.ltpPositiveTube, &b.ltpNegativeTube})
    {
        // The numbered record is loaded first and the lines below replace single fields of it; in
        // the other order the load could overwrite them.
        Frame::Tube::setDefaultRecord(5, *record);
        record->secondSupplyFactor = 0.75f;
        record->supplyVoltage = 430.0f;
        record->clipSoftness = 1.0f;
        record->cathodeResistor = 0.9f;
        record->plateLoad = 47.0f;
        record->gridResistor = 1.0f;
        record->attenuationDb = 0.0f;
        record->noCathodeCapacitor = true;
    }
    Frame::Tube::setDefaultRecord(10, b.outputTube);
    b.outputTube.character = 5;  // "No character"
    b.outputTube.secondSupplyFactor = 0.75f;
    b.outputTube.supplyVoltage = 470.0f;
    b.outputTube.pushPullClass = 0.67f;
    b.outputTube.circuit = OVX_TUBE_PUSH_PULL;
    Frame::Supply::setDefaultRecord(2, &b.supply);
    Frame::Transformer::setDefaultRecord(5, b.transformer);
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_04<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    Power04PresetBlock& b = this->m_preset;
    stage.addTweakPages(*dialog, b.ltpPositiveTube, b.ltpNegativeTube, b.outputTube, b.supply, b.transformer, b.feedbackAmount,
                        false);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void power_04<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "power_04");
    Power04PresetBlock& b = this->m_preset;
    this->setFloat(OVX_PARAM_POWER_OUTPUT, fixFloat(b.outputAdjust));
    this->setFloat(OVX_PARAM_POWER_DRIVE, fixFloat(b.drive));
    stage.configure(this->getHostSampleRate(), b.ltpPositiveTube, b.ltpNegativeTube, b.outputTube, b.supply,
                    b.transformer);
    // The loop gain of the output pair and the driving half, in single precision.
    const float loop = float(stage.outputStage.getGain()) * float(stage.ltpPositive.getGain());
    // The stages must be configured by now, as the loop gain is built from their gains. Dividing
    // by it makes the feedback smaller as the tubes amplify more: with 90 from snd3LoopGain and 1
    // from snd3FeedbackAmount the result is 0.45 / 90 = 0.005.
    stage.feedbackGain = tFLOAT(1.0f / snd3LoopGain(loop)) * tFLOAT(0.45f) * tFLOAT(snd3FeedbackAmount(b.feedbackAmount));
}

template <typename tFLOAT, int tQUALITYMODE>
void power_04<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    stage.clearNonFinite();
}

template <typename tFLOAT, int tQUALITYMODE>
void power_04<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    // A knob at 5 is held as 0.5 in inputGain and becomes a factor of 100 here; the top of the
    // knob gives 200.
    const tFLOAT drive = inputGain * tFLOAT(200);
    const tFLOAT gain = outputGain;
    snd3ForEachSample(buffers, frames, channelCount, [&](tFLOAT x, int c) {
        // The tap feeds the phase inverter as it is.
        const tFLOAT out = stage.step(kShape, x * drive, c, [](tFLOAT f, int) { return f; });
        // Tiny values are flushed before the output gain, so the level knob does not shift what
        // counts as tiny.
        return ovxFlushTiny(out) * gain;
    });
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_04<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool)
{
    // The null pointer takes the place of a presence network. The drive callback stores the new
    // input gain first and then has the output level applied again.
    return this->setDriveLevelPresence(kKnobs, id, value, kOutputOffsetDb, outputGain, nullptr, [this](float drive) {
        inputGain = tFLOAT(0.1f * drive);
        this->reapplyOutputLevel(kKnobs);
    });
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_04<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    return this->readDriveLevelPresence(kKnobs, id, f);
}

OVX_SUITE_EXCLUSION("power_04", ovxSuiteCheck::hostilePresets, kSnd3PowerAmpDamagedRecords);
OVX_SUITE_EXCLUSION("power_04", ovxSuiteCheck::startsAtRest, kOvxcSupplyChargesAtPrepareReason);

void power_04_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("power_04", power_04, OVX_CATEGORY_POWERAMPS);
}

// The member definitions live in this .cpp, so just these two pairs link; using power_04<float, 1>
// elsewhere would leave undefined symbols.
template class power_04<float, 0>;
template class power_04<double, 1>;
