/*
 * Keeps the preset block as the source of every setting and derives the runtime values from it. A
 * setter writes the block first and the live stage or factor second; OnPrepare replays the block
 * through the same setters and configures each stage from its record. In processBlock the input
 * tube and gain pot run ahead, then the supply-fed triodes, tone stack, output stage and
 * transformer follow sample by sample. The output stage's load goes back into the supply at the
 * end of a sample, so sag reaches the tubes one sample later.
 */
#include "amp_04.h"

#include "ovxcGenericNative.h"

#include "ovxCrackers.h"
#include "ovxSuiteExclusions.h"
#include "ovxTweakPages.h"
#include "ovxcNonFiniteState.h"

namespace
{
constexpr const char* kSource = "SonderixGen3/amp_04";
// Used both in the sample step and where OnPrepare settles the transformer; the two must agree, or
// the transformer would start away from its resting point.
constexpr float kOutputStageScale = 0.25f;  // the output stage's plate into the transformer

// The triodes' record values after their type defaults: VPP 410 V, the supply ratio 0.85 (the
// type default, written all the same), the attenuation and, for the two later stages, the clip
// softness.
void writeTriode(ovxcTubeRecord& record, float attenuationDb, bool softClip)
{
    record.secondSupplyFactor = 0.85f;
    record.supplyVoltage = 410.0f;
    record.attenuationDb = attenuationDb;
    // The input stage passes false and so keeps the softness of its type default.
    if (softClip)
        record.clipSoftness = 1.0f;
}
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
amp_04<tFLOAT, tQUALITYMODE>::amp_04(Sn_miscNativeAccess* engine) : Base(engine)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_04<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    Amp04PresetBlock& b = this->m_preset;
    ovxcSignalIO<tFLOAT, tQUALITYMODE>::setDefaultRecord(&b.signalIO);
    b.signalIO.nominalInputLevel = 1.0f;

    b.gain = 5.0f;
    b.drive = 4.0f;
    b.clean = ovxcRecordSwitch::kOn;
    b.outputLevel = 0.0f;
    b.tonestack.bass = 5.0f;
    b.tonestack.knob4 = 0.0f;
    b.tonestack.middle = 5.0f;
    b.tonestack.treble = 5.0f;
    b.tonestack.typeId = 1;  // "Tweed guitar"

    snd3AmpInputTube::setDefaultRecord(4, b.inputStageTube);  // "7025 Triode"
    writeTriode(b.inputStageTube, -10.0f, false);
    Tube::setDefaultRecord(4, b.triode1Tube);
    writeTriode(b.triode1Tube, -14.0f, true);
    Tube::setDefaultRecord(4, b.triode2Tube);
    writeTriode(b.triode2Tube, -11.0f, true);
    Tube::setDefaultRecord(8, b.outputStageTube);  // "EL84 Pentode", a push-pull default
    b.outputStageTube.secondSupplyFactor = 0.85f;
    // Has to follow setDefaultRecord, which would put the push-pull circuit back. OnPrepare also
    // passes this record through snd3AmpSingleEnded to the transformer.
    b.outputStageTube.circuit = OVX_TUBE_SINGLE_ENDED;
    b.outputStageTube.plateLoad = 4.0f;

    ovxcPowerSupply<tFLOAT, tQUALITYMODE>::setDefaultRecord(1, &b.powerSupply);  // "Tube sagging"
    ovxcTransformer<tFLOAT, tQUALITYMODE>::setDefaultRecord(3, b.transformer);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_04<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "amp_04");
    Amp04PresetBlock& b = this->m_preset;
    const float fs = this->getHostSampleRate();
    signalIO.prepare(tFLOAT(fs), &b.signalIO);
    // Set up before the parameters are replayed, because the gain setter moves this pot through
    // setPosition10. The 0..10 knob becomes a 0..1 position: gain 5 gives 0.5.
    volume.setup(tFLOAT(fs), tFLOAT(kPotResistance), tFLOAT(kBrightCapacitor),
                 tFLOAT(snd3AmpKnob(b.gain) * 0.1f), tFLOAT(-1), true, 0);

    // Replaying the block through the setters refreshes cleanMode, driveGain and outputGain. It
    // also writes the switch word back as kOn or 0.
    this->setBool(OVX_PARAM_AMP_CLEAN, ovxcRecordSwitch::isOn(b.clean));
    this->setFloat(OVX_PARAM_AMP_GAIN1, ovxCrackers::fixFloat(b.gain));
    this->setFloat(OVX_PARAM_AMP_OUTPUT, ovxCrackers::fixFloat(b.outputLevel));
    this->setFloat(OVX_PARAM_AMP_DRIVE, ovxCrackers::fixFloat(b.drive));

    tonestack.configure(tFLOAT(fs), b.tonestack);
    inputStage.configure(fs, &b.inputStageTube);
    triode1.configure(fs, &b.triode1Tube);
    triode2.configure(fs, &b.triode2Tube);
    outputStage.configure(fs, &b.outputStageTube);
    powerSupply.configure(tFLOAT(fs), &b.powerSupply);
    // Comes after the supply, whose sag depth it takes, and after the output stage, whose resting
    // output is read just below.
    transformer.configure(tFLOAT(fs), b.transformer, snd3AmpSingleEnded(b.outputStageTube),
                          snd3AmpSagDepth(powerSupply));
    // The single-ended output stage rests at a voltage of its own: the transformer starts settled
    // on it, as the sample step scales it.
    for (int c = 0; c < 2; ++c)
        transformer.settleOn(outputStage.restingOutput(c) * tFLOAT(kOutputStageScale), c);

    driveHighPass.setSampleRate(tFLOAT(fs));
    driveHighPass.setType(OVX_FILTER_HIGH_PASS);
    driveHighPass.setQ(tFLOAT(0.5f));
    driveHighPass.setFrequency(tFLOAT(kDriveLowCut));
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_04<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    // Lists the stages that carry memory from sample to sample; a stage added to the model has to
    // be added here too.
    ovxcClearNonFiniteStages(signalIO.m_inputFilters, signalIO.m_outputFilters, tonestack, inputStage, triode1,
                             triode2, outputStage, powerSupply, transformer, driveHighPass, volume);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_04<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const bool clean = cleanMode;
    const tFLOAT drive = driveGain;
    const tFLOAT level = outputGain;
    // The input stage and the volume run at full supply, a run ahead of the rest.
    const auto head = [&](tFLOAT x, int, int c) {
        // Nothing in this part reads the supply, which is what lets it run ahead; a stage that
        // sags belongs in the second lambda.
        x = signalIO.processInput(x, c);
        x = snd3AmpHold(snd3AmpInputStage(inputStage, x, c));
        if (clean)
            return volume.process(x, c) * tFLOAT(0.125);
        // The drive voicing uses the pot's position as a plain factor, so volume.process and its
        // bright capacitor are bypassed.
        return driveHighPass.processFirstOrder(x * volume.m_mix, c);
    };
    snd3ForEachSampleAhead(buffers, frames, channelCount, head, [&](tFLOAT x, int, int c) {
        tFLOAT s0, s1, s2;
        // Read once, before any tube runs: s2 feeds the first triode, s1 the second, s0 the output
        // stage and the transformer.
        snd3AmpSupplyLevels(powerSupply, c, s0, s1, s2);
        x = snd3AmpHold(triode1.process(x, s2, c));
        x = snd3AmpHold(triode2.process(x, s1, c));
        x = snd3AmpHold(tonestack.process(x, c));
        const tFLOAT v = x * drive;
        // With no phase inverter in this model, the second input is simply the first one negated.
        tFLOAT y = snd3AmpHold(outputStage.processPushPull(v, -v, s0, c)) * tFLOAT(kOutputStageScale);
        // The output stage's load drains the supply first, then it recharges.
        powerSupply.processSample(y, c);
        powerSupply.recover(c);
        y = snd3AmpHold(transformer.process(y, c, s0, nullptr));
        // The fixed factors come to 8 x 0.3 = 2.4 on top of the output gain.
        y = ovxFlushTiny(static_cast<tFLOAT>(static_cast<double>(y * level * tFLOAT(8)) * 0.3));
        return signalIO.processOutput(y, c);
    });
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_04<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool b)
{
    Amp04PresetBlock& block = this->m_preset;
    const int knob = snd3AmpToneKnob(id);
    if (knob >= 0)
    {
        snd3AmpSetToneKnob(block.tonestack, tonestack, knob, f);
        return true;
    }
    switch (id)
    {
    case OVX_PARAM_AMP_CLEAN:
        block.clean = b ? ovxcRecordSwitch::kOn : 0;
        // Must be updated before the output level is reapplied, since it picks the offset: leaving
        // clean for drive lowers the model's own level by 12 dB.
        cleanMode = ovxcRecordSwitch::isOn(block.clean);
        this->reapplyOutputLevel(block.outputLevel);
        return true;
    case OVX_PARAM_AMP_DRIVE:
        block.drive = f;
        // Scales the signal ahead of the output stage, so the default drive of 4 gives 0.4.
        driveGain = tFLOAT(snd3AmpKnob(f) * 0.1f);
        this->reapplyOutputLevel(block.outputLevel);
        return true;
    case OVX_PARAM_AMP_OUTPUT_OLD:
    case OVX_PARAM_AMP_OUTPUT:
        block.outputLevel = f;
        // Depends on the switch and the gain as well as the level, hence the reapplyOutputLevel
        // calls in those setters. At level 0 and gain 5 the result is -20 - 2.5 = -22.5 dB in
        // clean, -34.5 dB in drive.
        outputGain = tFLOAT(snd3AmpOutputGain(f, cleanMode ? kCleanOffsetDb : kDriveOffsetDb, block.gain,
                                              kDbPerGainStep));
        return true;
    case OVX_PARAM_AMP_GAIN1:
        block.gain = f;
        volume.setPosition10(tFLOAT(snd3AmpKnob(f)));
        this->reapplyOutputLevel(block.outputLevel);
        return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_04<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    // Answers come from the block, not from the runtime values, so a knob reads back as stored
    // rather than as the scaled factor. Null outputs are skipped, and true still reports a known
    // id.
    Amp04PresetBlock& block = this->m_preset;
    const int knob = snd3AmpToneKnob(id);
    float value;
    if (knob >= 0)
        value = snd3AmpToneField(block.tonestack, knob);
    else
        switch (id)
        {
        case OVX_PARAM_AMP_CLEAN:
            if (b)
                *b = ovxcRecordSwitch::isOn(block.clean);
            // Returns here because the switch leaves value unset, which the code after the switch
            // would read.
            return true;
        case OVX_PARAM_AMP_DRIVE: value = block.drive; break;
        case OVX_PARAM_AMP_OUTPUT_OLD:
        case OVX_PARAM_AMP_OUTPUT: value = block.outputLevel; break;
        case OVX_PARAM_AMP_GAIN1: value = block.gain; break;
        default: return false;
        }
    if (f)
        *f = ovxCrackers::fixFloat(value);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_04<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    Amp04PresetBlock& b = this->m_preset;
    // Each entry pairs a block record with the live stage configured from it; the pairs must match
    // those in OnPrepare.
    snd3AmpAddPreampPages(*dialog,
                          {{&b.inputStageTube, "Input stage", &inputStage},
                           {&b.triode1Tube, "Triode", &triode1},
                           {&b.triode2Tube, "Triode", &triode2}},
                          &b.tonestack);
    snd3AmpAddPowerAmpPages(*dialog, {}, {&b.outputStageTube, "Output stage", &outputStage},
                            {&b.powerSupply, &powerSupply, &b.transformer, nullptr, &b.signalIO, &signalIO});
    return true;
}

// The header declares these two instantiations extern, so their code has to be generated here.
template class amp_04<float, 0>;
template class amp_04<double, 1>;

void amp_04_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("amp_04", amp_04, OVX_CATEGORY_AMPS);
}

OVX_SUITE_EXCLUSION("amp_04", ovxSuiteCheck::hostilePresets, kSnd3AmpHostileBlocksReason);
OVX_SUITE_EXCLUSION("amp_04", ovxSuiteCheck::startsAtRest, kOvxcSupplyChargesAtPrepareReason);
