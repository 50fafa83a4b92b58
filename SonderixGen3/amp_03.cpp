/*
 * Simulates an amplifier with a clean and a drive channel, whose phase inverter, push-pull stage
 * and transformer sit in a feedback loop. In processBlock the input stage and the chosen channel's
 * volume run ahead; two triodes, the tone stack and the loop follow, with feedbackTap carrying the
 * previous sample's output back while the supply sags under the load. OnPrepare configures the
 * stages from the preset block and derives the feedback gain, so it has to run first. setParameter
 * updates the block and the running values together.
 */
#include "amp_03.h"

#include "ovxcGenericNative.h"

#include "ovxCrackers.h"
#include "ovxSuiteExclusions.h"
#include "ovxTweakPages.h"
#include "ovxcNonFiniteState.h"
#include "ovxcTube3Lanes.h"

namespace
{
constexpr const char* kSource = "SonderixGen3/amp_03";

// Fixed parts: the two gain pots (1 MOhm with 100 pF or 300 pF across the upper leg), the presence
// control in the feedback path (25 kOhm, 100 nF, 4.7 kOhm in series) and the voicing filters.
constexpr float kPotResistance = 1000000.0f;
// Against the whole 1 MOhm, 100 pF makes a time constant of 0.1 ms, a corner near 1.6 kHz, and 300
// pF one of 0.3 ms, near 530 Hz, so the drive channel's brightening reaches lower.
constexpr float kCleanBrightCapacitor = 1e-10f;
constexpr float kDriveBrightCapacitor = 3e-10f;
constexpr float kPresencePot = 25000.0f;
constexpr float kPresenceCapacitor = 1e-7f;
constexpr float kPresenceSeries = 4700.0f;
constexpr float kCleanLowCut = 321.0f;   // Hz, high pass

// The circuit values that differ from a tube type's defaults, one stage a row; a negative value
// leaves the default (no stage here sets a negative value but the attenuation, kept apart).
struct TubeValues
{
    float vpp, trebleBoost, clipSoftness, cathodeResistor, cathodeCapacitor, plateLoad, gridResistor;
};
// The test is for exactly this value, so a 0 is written like any other number: the output stage's
// cathode resistor does become 0.
constexpr float kKeep = -1.0f;

// Call it after setDefaultRecord, whose values stay wherever the row has kKeep. The supply voltage
// has no such way out: v.vpp is written as it stands.
void writeTube(ovxcTubeRecord& r, const TubeValues& v)
{
    r.secondSupplyFactor = 0.75f;
    r.supplyVoltage = v.vpp;
    const auto set = [](ovxcRecordFloat& field, float value) {
        if (value != kKeep)
            field = value;
    };
    set(r.cathodeTrebleBoost, v.trebleBoost);
    set(r.clipSoftness, v.clipSoftness);
    set(r.cathodeResistor, v.cathodeResistor);
    set(r.cathodeCapacitor, v.cathodeCapacitor);
    set(r.plateLoad, v.plateLoad);
    set(r.gridResistor, v.gridResistor);
}
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
amp_03<tFLOAT, tQUALITYMODE>::amp_03(Sn_miscNativeAccess* engine) : Base(engine)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_03<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    Amp03PresetBlock& b = this->m_preset;
    b.gain = 5.0f;
    snd3AmpInputTube::setDefaultRecord(1, b.inputStageRecord);  // "12AX7 / ECC83 Triode (Syl)"
    writeTube(b.inputStageRecord, {350.0f, 0.1f, kKeep, 1.0f, 0.3f, kKeep, kKeep});
    b.inputStageRecord.attenuationDb = -3.0f;
    Tube::setDefaultRecord(1, b.triode1Record);
    writeTube(b.triode1Record, {380.0f, kKeep, kKeep, 1.0f, 10.0f, kKeep, 2.0f});
    b.triode1Record.attenuationDb = -20.0f;
    Tube::setDefaultRecord(1, b.triode2Record);
    writeTube(b.triode2Record, {410.0f, 0.2f, 1.0f, 2.0f, 0.5f, 50.0f, 120.0f});
    b.triode2Record.attenuationDb = -0.0f;
    Tube::setDefaultRecord(1, b.ltpPositiveRecord);
    // The two halves of the pair get the same values except for the plate load, 82 here against
    // 100 in the other.
    writeTube(b.ltpPositiveRecord, {380.0f, kKeep, 1.0f, 1.0f, kKeep, 82.0f, 27.0f});
    b.ltpPositiveRecord.noCathodeCapacitor = true;
    Tube::setDefaultRecord(1, b.ltpNegativeRecord);
    writeTube(b.ltpNegativeRecord, {380.0f, kKeep, 1.0f, 1.0f, kKeep, 100.0f, 27.0f});
    b.ltpNegativeRecord.noCathodeCapacitor = true;
    Tube::setDefaultRecord(14, b.outputStageRecord);  // "6V6GT Pentode"
    writeTube(b.outputStageRecord, {380.0f, kKeep, kKeep, 0.0f, 0.01f, 1.0f, kKeep});
    b.outputStageRecord.pushPullClass = 0.25f;
    b.outputStageRecord.circuit = OVX_TUBE_PUSH_PULL;

    b.tonestackRecord.bass = 5.0f;
    b.tonestackRecord.middle = 5.0f;
    b.tonestackRecord.treble = 5.0f;
    b.tonestackRecord.knob4 = 5.0f;  // the presence knob
    b.tonestackRecord.typeId = 0;    // "British"
    b.drive = 4.0f;
    ovxcPowerSupply<tFLOAT, tQUALITYMODE>::setDefaultRecord(2, &b.powerSupplyRecord);  // "Tube stiff"
    ovxcTransformer<tFLOAT, tQUALITYMODE>::setDefaultRecord(3, b.transformerRecord);
    b.clean = ovxcRecordSwitch::kOn;
    b.outputLevel = 0.0f;
    b.feedbackAmount = 1.0f;
    ovxcSignalIO<tFLOAT, tQUALITYMODE>::setDefaultRecord(&b.signalIORecord);
    b.signalIORecord.nominalInputLevel = 1.0f;
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_03<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "amp_03");
    Amp03PresetBlock& b = this->m_preset;
    const float fs = this->getHostSampleRate();
    const tFLOAT rate = tFLOAT(fs);
    signalIO.prepare(rate, &b.signalIORecord);
    const tFLOAT position = tFLOAT(snd3AmpKnob(b.gain) * 0.1f);
    // Both channels' volumes are set up though one plays at a time, so OVX_PARAM_AMP_CLEAN can
    // switch without a new prepare. They come before the setFloat calls because the gain case
    // moves their positions.
    cleanVolume.setup(rate, tFLOAT(kPotResistance), tFLOAT(kCleanBrightCapacitor), position, tFLOAT(-1), true, 0);
    driveVolume.setup(rate, tFLOAT(kPotResistance), tFLOAT(kDriveBrightCapacitor), position, tFLOAT(-1), true, 0);

    this->setBool(OVX_PARAM_AMP_CLEAN, ovxcRecordSwitch::isOn(b.clean));
    this->setFloat(OVX_PARAM_AMP_GAIN1, ovxCrackers::fixFloat(b.gain));
    // Comes after the gain, because the output gain is worked out from block.gain as well.
    this->setFloat(OVX_PARAM_AMP_OUTPUT, ovxCrackers::fixFloat(b.outputLevel));
    this->setFloat(OVX_PARAM_AMP_DRIVE, ovxCrackers::fixFloat(b.drive));

    tonestack.configure(rate, b.tonestackRecord);
    inputStage.configure(fs, &b.inputStageRecord);
    triode1.configure(fs, &b.triode1Record);
    triode2.configure(fs, &b.triode2Record);
    powerSupply.configure(rate, &b.powerSupplyRecord);
    // The loop gain of the three stages inside the feedback loop, in single precision; the feedback
    // brings it down to 1.8 nominal.
    const float loop = powerSection().template prepare<float>(*this, powerSupply);

    cleanHighPass.setSampleRate(rate);
    cleanHighPass.setType(OVX_FILTER_HIGH_PASS);
    cleanHighPass.setQ(tFLOAT(0.5f));
    cleanHighPass.setFrequency(tFLOAT(kCleanLowCut));
    // The drive channel's shelves cut 6 dB towards the lows and the highs, which leaves the middle
    // forward. The low shelf acts before the triodes, the high shelf after the tone stack.
    driveLowShelf.initLowShelf(rate, tFLOAT(350), tFLOAT(-6), tFLOAT(0.5f));
    driveHighShelf.initHighShelf(rate, tFLOAT(2500), tFLOAT(-6), tFLOAT(0.5f));
    // The presence position is passed in directly, as it is not among the knobs replayed above; a
    // stored 5 gives 0.5.
    presenceControl.setup(rate, tFLOAT(kPresencePot), tFLOAT(kPresenceCapacitor),
                          tFLOAT(snd3AmpKnob(b.tonestackRecord.knob4) * 0.1f), tFLOAT(kPresenceSeries), false, 1);

    // One tap for each channel, cleared so that the first sample gets no feedback left from an
    // earlier run.
    feedbackTap[0] = feedbackTap[1] = 0;
    // Loop gain times feedback gain comes to 1.8 at a feedback amount of 1: a loop gain of 90
    // gives 1.8 / 90 = 0.02. An amount of 0 opens the loop.
    const float nominal = (1.0f / loop) * 0.9f * 2.0f;
    feedbackGain = tFLOAT(nominal * ovxcKnobValue(b.feedbackAmount, 0.0f, kMaxFeedbackAmount));
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_03<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    // feedbackTap belongs here as much as the filters do: a NaN left in it would go round the loop
    // and reach the output again.
    ovxcClearNonFiniteStages(signalIO.m_inputFilters, signalIO.m_outputFilters, tonestack, inputStage, triode1,
                             triode2, ltpPositive, ltpNegative, outputStage, powerSupply, outputTransformer,
                             cleanHighPass, driveLowShelf, driveHighShelf, presenceControl, cleanVolume, driveVolume,
                             feedbackTap);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_03<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const bool clean = cleanMode;
    const tFLOAT drive = driveFactor;
    const tFLOAT feedback = feedbackGain;
    const tFLOAT level = outputGain;
    // The input stage and the channel's volume run at full supply, a run ahead of the rest.
    const auto head = [&](tFLOAT x, int, int c) {
        x = signalIO.processInput(x, c);
        x = snd3AmpHold(snd3AmpInputStage(inputStage, x, c));
        if (clean)
            return cleanHighPass.processFirstOrder(cleanVolume.process(x, c) * tFLOAT(0.125), c);
        // The factor 0.5 against the clean channel's 0.125 is four times the level, so the drive
        // channel pushes the triodes about 12 dB harder for the same volume output.
        return driveLowShelf.processFirstOrder(driveVolume.process(x, c) * tFLOAT(0.5), c);
    };
    ovxcLongTailedPairLanes longTailedPair(ltpPositive);
    snd3ForEachSampleAhead(buffers, frames, channelCount, head, [&](tFLOAT x, int, int c) {
        tFLOAT s0, s1, s2;
        // Read once, before this sample loads the supply. s2 goes to the first triode, s1 to the
        // second triode and the phase inverter, s0 to the output stage and the transformer.
        snd3AmpSupplyLevels(powerSupply, c, s0, s1, s2);
        x = snd3AmpHold(triode1.process(x, s2, c));
        x = snd3AmpHold(triode2.processOversampledFlushed(x, s1, c));
        x = snd3AmpHold(tonestack.process(x, c));
        if (!clean)
            x = driveHighShelf.processFirstOrder(x, c);
        // Last sample's feedback, shaped by the presence control, into the phase inverter.
        const tFLOAT f = presenceControl.processWeighted(feedbackTap[c], c);
        // The tap now holds the shaped value, and the transformer takes its address further down.
        // Using the previous sample's output lets the loop be computed in order, without solving
        // for a value that depends on itself.
        feedbackTap[c] = f;
        tFLOAT plus, minus;
        // At the default drive of 4 the signal is scaled by 0.4 * 0.33 = 0.132; the feedback
        // enters beside it, untouched by the drive.
        longTailedPair.process(x * drive * tFLOAT(0.33f), f, &plus, &minus, s1, c);
        tFLOAT y = snd3AmpHold(outputStage.processPushPull(snd3AmpHold(plus), snd3AmpHold(minus), s0, c)) * tFLOAT(0.25);
        // The output stage's load drains the supply first, then it recharges.
        powerSupply.processSample(ovxFlushTiny(y), c);
        // amp_01 makes these two calls the other way round. Swapping them can change the levels
        // the next sample reads.
        powerSupply.recover(c);
        y = snd3AmpHold(outputTransformer.process(y, c, s0, &feedbackTap[c]));
        // Scaled here, the tap is ready for the next sample. Tiny values are flushed because a
        // decaying loop could otherwise linger in denormal numbers, which many processors handle
        // slowly.
        feedbackTap[c] = snd3AmpHold(ovxFlushTiny(feedbackTap[c] * feedback));
        y = signalIO.processOutput(y, c);
        return ovxFlushTiny(y) * level * tFLOAT(5);
    });
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_03<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool b)
{
    Amp03PresetBlock& block = this->m_preset;
    const int knob = snd3AmpToneKnob(id);
    if (knob >= 0)
    {
        snd3AmpSetToneKnob(block.tonestackRecord, tonestack, knob, f);
        return true;
    }
    switch (id)
    {
    case OVX_PARAM_AMP_GAIN1:
        block.gain = f;
        cleanVolume.setPosition10(tFLOAT(snd3AmpKnob(f)));
        driveVolume.setPosition10(tFLOAT(snd3AmpKnob(block.gain)));
        // The output gain depends on the gain knob, so the stored level is applied again once
        // block.gain holds the new value.
        this->reapplyOutputLevel(block.outputLevel);
        return true;
    case OVX_PARAM_AMP_PRESENCE_OLD:
    case OVX_PARAM_AMP_PRESENCE:
        // Presence is stored in the tone stack record's knob4, but it acts on the feedback path.
        block.tonestackRecord.knob4 = f;
        presenceControl.setPosition10(tFLOAT(snd3AmpKnob(f)));
        return true;
    case OVX_PARAM_AMP_DRIVE:
        block.drive = f;
        driveFactor = tFLOAT(0.1f * snd3AmpKnob(f));
        this->reapplyOutputLevel(block.outputLevel);
        return true;
    case OVX_PARAM_AMP_OUTPUT_OLD:
    case OVX_PARAM_AMP_OUTPUT:
        block.outputLevel = f;
        outputGain = tFLOAT(snd3AmpOutputGain(f, kOutputOffsetDb, block.gain, kDbPerGainStep));
        return true;
    case OVX_PARAM_AMP_CLEAN:
        // Stored as kOn or 0 and read back through isOn, the same test that OnPrepare uses.
        block.clean = b ? ovxcRecordSwitch::kOn : 0;
        cleanMode = ovxcRecordSwitch::isOn(block.clean);
        this->reapplyOutputLevel(block.outputLevel);
        return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_03<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    Amp03PresetBlock& block = this->m_preset;
    const int knob = snd3AmpToneKnob(id);
    float value;
    if (knob >= 0)
        value = snd3AmpToneField(block.tonestackRecord, knob);
    else
        switch (id)
        {
        case OVX_PARAM_AMP_GAIN1: value = block.gain; break;
        case OVX_PARAM_AMP_PRESENCE_OLD:
        case OVX_PARAM_AMP_PRESENCE: value = block.tonestackRecord.knob4; break;
        case OVX_PARAM_AMP_DRIVE: value = block.drive; break;
        case OVX_PARAM_AMP_OUTPUT_OLD:
        case OVX_PARAM_AMP_OUTPUT: value = block.outputLevel; break;
        case OVX_PARAM_AMP_CLEAN:
            // The channel switch is a bool, so it goes out through b and leaves f untouched;
            // either pointer may be null.
            if (b)
                *b = ovxcRecordSwitch::isOn(block.clean);
            return true;
        default: return false;
        }
    if (f)
        *f = ovxCrackers::fixFloat(value);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
float amp_03<tFLOAT, tQUALITYMODE>::getModulationLevel()
{
    // Squaring makes small sags show about twice as strongly: a state of 0.9 reads as 0.81.
    const float s = powerSupply.getSupplyState();
    return s * s;
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_03<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    Amp03PresetBlock& b = this->m_preset;
    snd3AmpAddPreampPages(*dialog,
                          {{&b.inputStageRecord, "Input stage", &inputStage},
                           {&b.triode1Record, "Triode", &triode1},
                           {&b.triode2Record, "Triode", &triode2}},
                          &b.tonestackRecord);
    powerSection().addSectionPages(*dialog, {&b.powerSupplyRecord, &powerSupply, &b.transformerRecord,
                                             &b.feedbackAmount, &b.signalIORecord, &signalIO});
    return true;
}

// Both instantiations are made here because the member bodies are in this file.
template class amp_03<float, 0>;
template class amp_03<double, 1>;

void amp_03_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("amp_03", amp_03, OVX_CATEGORY_AMPS);
}

OVX_SUITE_EXCLUSION("amp_03", ovxSuiteCheck::hostilePresets, kSnd3AmpHostileBlocksReason);
// This supply is charged during prepare, so the module does not begin at rest.
OVX_SUITE_EXCLUSION("amp_03", ovxSuiteCheck::startsAtRest, kOvxcSupplyChargesAtPrepareReason);
