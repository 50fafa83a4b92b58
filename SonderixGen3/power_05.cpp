/*
 * Runs power_05 from its stored block: OnPrepare configures the stages, applies the stored drive,
 * derives the feedback gain and sets up the presence network. In processBlock each sample passes
 * through the stage, which calls back into presenceSplit to filter the feedback. That network
 * keeps its own state beside the stage's, so it is prepared and cleaned separately. Knob changes
 * arrive through setParameter, which updates drive, outputGain and the presence network.
 */
#include "power_05.h"

#include "ovxcGenericNative.h"
#include "ovxSuiteExclusions.h"

namespace
{
constexpr const char* kSource = "SonderixGen3/power_05";
constexpr float kOutputOffsetDb = 39.0f;
// Both pairs on the supply's first tap; a quarter of the output pair's signal into the transformer.
constexpr snd3PushPullShape kShape{true, 1.0f, 0.25f};
// The third pointer adds the presence, so the shared code can store and read it like the other two
// knobs.
constexpr snd3PowerKnobFields<Power05PresetBlock> kKnobs{&Power05PresetBlock::drive, &Power05PresetBlock::outputLevel,
                                                         &Power05PresetBlock::presence};
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
power_05<tFLOAT, tQUALITYMODE>::power_05(Sn_miscNativeAccess* engine) : Frame(engine, "power_05")
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void power_05<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    Power05PresetBlock& b = this->m_preset;
    b.drive = 5.0f;
    b.outputLevel = 0.0f;
    // A reset brings the presence back too, so no earlier preset's presence outlives it.
    b.presence = 0.0f;
    b.nfbAmount = 1.0f;
    for (ovxcTubeRecord* record : {&b.ltpPositiveTube, &b.ltpNegativeTube})
    {
        // Both halves get the same values. The numbered record has to be loaded before the single
        // fields are changed, or the load could undo them.
        Frame::Tube::setDefaultRecord(1, *record);
        record->secondSupplyFactor = 0.25f;
        record->supplyVoltage = 340.0f;
        record->clipSoftness = 1.0f;
        record->cathodeResistor = 2.0f;
        record->plateLoad = 100.0f;
        record->gridResistor = 2.0f;
        record->attenuationDb = -3.0f;
        record->noCathodeCapacitor = true;
    }
    Frame::Tube::setDefaultRecord(15, b.outputTube);
    b.outputTube.character = 5;  // "No character"
    b.outputTube.supplyVoltage = 350.0f;
    b.outputTube.circuit = OVX_TUBE_PUSH_PULL;
    b.outputTube.cathodeResistor = 0.0f;
    b.outputTube.gridResistor = 2.0f;
    b.outputTube.noCathodeCapacitor = true;
    Frame::Supply::setDefaultRecord(5, &b.supply);  // "Transparent"
    // Set after the supply record is loaded, so that this value replaces the one that came with
    // it.
    b.supply.tapCapacitance = 25.0f;
    Frame::Transformer::setDefaultRecord(3, b.transformer);
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_05<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    Power05PresetBlock& b = this->m_preset;
    // The last argument is true here, which goes with the arrow drawn between the phase inverter
    // and the output pair.
    stage.addTweakPages(*dialog, b.ltpPositiveTube, b.ltpNegativeTube, b.outputTube, b.supply, b.transformer, b.nfbAmount,
                        true);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void power_05<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "power_05");
    Power05PresetBlock& b = this->m_preset;
    const float rate = this->getHostSampleRate();
    stage.configure(rate, b.ltpPositiveTube, b.ltpNegativeTube, b.outputTube, b.supply, b.transformer);
    // Only the drive is sent, since its callback in setParameter applies the output level as well.
    this->setFloat(OVX_PARAM_POWER_DRIVE, fixFloat(b.drive));
    const float loop = float(stage.outputStage.getGain()) * float(stage.ltpPositive.getGain());
    // The fixed factors make 1.8; with 90 from snd3LoopGain and 1 from snd3FeedbackAmount the gain
    // is 0.02. The tap is driven by a quarter of the pair's signal, and 1.8 times 0.25 is 0.45. A
    // negative amount turns the phase of the feedback.
    stage.feedbackGain = tFLOAT(1.0f / snd3LoopGain(loop)) * tFLOAT(0.9f) * tFLOAT(2) *
                         tFLOAT(snd3FeedbackAmount(b.nfbAmount));
    // The network takes the pot position as 0..1, hence the 0.1: a stored presence of 5 becomes
    // 0.5.
    presenceSplit.setup(tFLOAT(rate), tFLOAT(25000), tFLOAT(1e-7f), tFLOAT(snd3PowerKnob(b.presence) * 0.1f),
                        tFLOAT(4700), false, 1);
}

template <typename tFLOAT, int tQUALITYMODE>
void power_05<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    stage.clearNonFinite();
    // The stage does not own this network, so a NaN or infinity held in it has to be cleared here.
    ovxcClearNonFinite(presenceSplit);
}

template <typename tFLOAT, int tQUALITYMODE>
void power_05<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    // The member drive holds the knob's own 0..10, not a 0..1 share, so a knob at 5 gives a factor
    // of 20 and the top gives 40.
    const tFLOAT inputGain = drive * tFLOAT(4);
    const tFLOAT gain = outputGain;
    snd3ForEachSample(buffers, frames, channelCount, [&](tFLOAT x, int c) {
        const tFLOAT out = stage.step(kShape, inputGain * x, c,
                                      [this](tFLOAT f, int channel) { return presenceSplit.processWeighted(f, channel); });
        return ovxFlushTiny(out) * gain;
    });
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_05<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool)
{
    return this->setDriveLevelPresence(kKnobs, id, value, kOutputOffsetDb, outputGain, &presenceSplit,
                                       [this](float knob) {
                                           // The drive is stored before the level is applied
                                           // again, so anything that follows the drive sees the
                                           // new value.
                                           drive = tFLOAT(knob);
                                           this->reapplyOutputLevel(kKnobs);
                                       });
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_05<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    return this->readDriveLevelPresence(kKnobs, id, f);
}

OVX_SUITE_EXCLUSION("power_05", ovxSuiteCheck::hostilePresets, kSnd3PowerAmpDamagedRecords);
OVX_SUITE_EXCLUSION("power_05", ovxSuiteCheck::startsAtRest, kOvxcSupplyChargesAtPrepareReason);

void power_05_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("power_05", power_05, OVX_CATEGORY_POWERAMPS);
}

// The header declares these two instantiations extern; this is where their code is produced, and a
// further pair needs a line in both places.
template class power_05<float, 0>;
template class power_05<double, 1>;
