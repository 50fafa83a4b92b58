/*
 * Runs power_06, where the drive is a pot of its own rather than a plain gain. OnPrepare places
 * both pots from the stored block, configures the stages and then derives the feedback gain from
 * them. processBlock takes the input gain from driveSplit and lets the stage call presenceSplit
 * for the feedback. setParameter moves the same two pots while the module runs, so neither path
 * needs a separate copy of the drive.
 */
#include "power_06.h"

#include "ovxcGenericNative.h"
#include "ovxStoredRecords.h"
#include "ovxSuiteExclusions.h"

namespace
{
constexpr const char* kSource = "SonderixGen3/power_06";
constexpr float kOutputOffsetDb = 30.0f;
constexpr snd3PushPullShape kShape{};
constexpr snd3PowerKnobFields<Power06PresetBlock> kKnobs{&Power06PresetBlock::drive, &Power06PresetBlock::outputLevel,
                                                         &Power06PresetBlock::presence};
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
power_06<tFLOAT, tQUALITYMODE>::power_06(Sn_miscNativeAccess* engine) : Frame(engine, "power_06")
{
    // The override is called from this constructor because during the base constructor the object
    // is not yet a power_06.
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void power_06<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    Power06PresetBlock& b = this->m_preset;
    b.drive = 7.0f;
    b.outputLevel = 0.0f;
    b.nfbAmount = 1.0f;
    b.presence = 0.0f;
    // The two halves differ only in their plate load.
    for (auto [record, plateLoad] : {std::pair{&b.ltpPositiveTube, 82.0f}, std::pair{&b.ltpNegativeTube, 90.0f}})
    {
        // The pair is copied by the loop, but its first member is a pointer, so these writes land
        // in the block. The plate load travels with it and is set after the record is loaded.
        Frame::Tube::setDefaultRecord(1, *record);
        record->secondSupplyFactor = 0.75f;
        record->supplyVoltage = 422.0f;
        record->cathodeResistor = 2.5f;
        record->plateLoad = plateLoad;
        record->gridResistor = 2.0f;
        record->attenuationDb = -6.0f;
        record->noCathodeCapacitor = true;
    }
    Frame::Tube::setDefaultRecord(15, b.outputTube);
    b.outputTube.character = 4;  // "Clean"
    b.outputTube.secondSupplyFactor = 0.75f;
    b.outputTube.supplyVoltage = 454.0f;
    b.outputTube.circuit = OVX_TUBE_PUSH_PULL;
    b.outputTube.cathodeResistor = 0.0f;
    b.outputTube.attenuationDb = -8.0f;
    b.outputTube.noCathodeCapacitor = true;
    b.outputTube.extraHeadroomDb = 8.0f;
    Frame::Supply::setDefaultRecord(3, &b.supply);  // "Diode sagging"
    // Replaces the value loaded with the supply record, so it has to come after the load.
    b.supply.tapCapacitance = 5.0f;
    Frame::Transformer::setDefaultRecord(5, b.transformer);
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_06<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    Power06PresetBlock& b = this->m_preset;
    stage.addTweakPages(*dialog, b.ltpPositiveTube, b.ltpNegativeTube, b.outputTube, b.supply, b.transformer, b.nfbAmount,
                        false);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void power_06<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "power_06");
    Power06PresetBlock& b = this->m_preset;
    const float rate = this->getHostSampleRate();
    // setupDefault takes the position as 0..1, so the default drive of 7 becomes 0.7;
    // setPosition10 in setParameter takes the knob's 0..10 unscaled. Setting the pot here is why
    // the drive is not sent through setFloat below.
    driveSplit.setupDefault(tFLOAT(rate), tFLOAT(snd3PowerKnob(b.drive) * 0.1f), true, 0);
    this->setFloat(OVX_PARAM_POWER_OUTPUT, fixFloat(b.outputLevel));
    stage.configure(rate, b.ltpPositiveTube, b.ltpNegativeTube, b.outputTube, b.supply, b.transformer);
    presenceSplit.setup(tFLOAT(rate), tFLOAT(25000), tFLOAT(1e-7f), tFLOAT(snd3PowerKnob(b.presence) * 0.1f),
                        tFLOAT(4700), false, 1);
    // Both halves count towards the loop here: an output gain of 10 with halves of 30 and 32 gives
    // 620. The stages must already be configured, or the gains would not match the block.
    const float loop = float(stage.outputStage.getGain()) *
                       float(stage.ltpPositive.getGain() + stage.ltpNegative.getGain());
    // The fixed factors make 1.35, so 270 from snd3LoopGain and 1 from snd3FeedbackAmount give
    // 0.005. The sign of the amount carries through to the feedback.
    stage.feedbackGain = tFLOAT(1.0f / snd3LoopGain(loop)) * tFLOAT(0.9f) * tFLOAT(1.5f) *
                         tFLOAT(snd3FeedbackAmount(b.nfbAmount));
}

template <typename tFLOAT, int tQUALITYMODE>
void power_06<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    stage.clearNonFinite();
    // Both pots sit outside the stage and keep their own state, so they are cleaned separately
    // from it.
    ovxcClearNonFiniteStages(driveSplit, presenceSplit);
}

template <typename tFLOAT, int tQUALITYMODE>
void power_06<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    // The mix runs from 0.01 to 1 over the knob, which makes the factor 1 to 100; a drive of 0
    // therefore still passes the signal. It is read once per block, so a turn takes effect at the
    // next one.
    const tFLOAT inputGain = driveSplit.m_mix * tFLOAT(100);
    const tFLOAT gain = outputGain;
    snd3ForEachSample(buffers, frames, channelCount, [&](tFLOAT x, int c) {
        // The channel goes along with the tap so that the presence network filters each channel
        // with that channel's state.
        const tFLOAT out = stage.step(kShape, x * inputGain, c,
                                      [this](tFLOAT f, int channel) { return presenceSplit.processWeighted(f, channel); });
        return ovxFlushTiny(out) * gain;
    });
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_06<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool)
{
    // The drive is a pot before the phase inverter; the level does not follow it.
    return this->setDriveLevelPresence(kKnobs, id, value, kOutputOffsetDb, outputGain, &presenceSplit,
                                       [this](float drive) { driveSplit.setPosition10(tFLOAT(drive)); });
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_06<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    return this->readDriveLevelPresence(kKnobs, id, f);
}

OVX_SUITE_EXCLUSION("power_06", ovxSuiteCheck::hostilePresets, kSnd3PowerAmpDamagedRecords);
OVX_SUITE_EXCLUSION("power_06", ovxSuiteCheck::startsAtRest, kOvxcSupplyChargesAtPrepareReason);

// These lines tell where the tube and transformer records lie in the stored block. offsetof ties
// them to the struct, here 8, 188, 368 and 632, so they follow if a field moves.
OVX_STORED_RECORD("power_06", ovxStoredRecordKind::tube, offsetof(Power06PresetBlock, ltpPositiveTube));
OVX_STORED_RECORD("power_06", ovxStoredRecordKind::tube, offsetof(Power06PresetBlock, ltpNegativeTube));
OVX_STORED_RECORD("power_06", ovxStoredRecordKind::tube, offsetof(Power06PresetBlock, outputTube));
OVX_STORED_RECORD("power_06", ovxStoredRecordKind::transformer, offsetof(Power06PresetBlock, transformer));

void power_06_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("power_06", power_06, OVX_CATEGORY_POWERAMPS);
}

// Code for just these two pairs is produced here, matching the extern declarations in the header.
template class power_06<float, 0>;
template class power_06<double, 1>;
