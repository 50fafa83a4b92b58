/*
 * Keeps an amplifier's settings in one preset block and turns them into running filter, valve and
 * supply stages. The constructor fills the block with defaults, setParameter changes one field and
 * its stage together, and OnPrepare rebuilds the stages from the block at the host rate, so it has
 * to run before processBlock. Audio passes through two lambdas: the first makes the mix of both
 * channels, the second takes that mix through the stages coupled by the supply and the feedback.
 * That coupling lives in m_powerSupply and m_feedbackSignal, which carry one sample's result into
 * the next.
 */
#include "amp_06.h"

#include "ovxSuiteExclusions.h"
#include "ovxTrace.h"
#include "ovxTweakPages.h"
#include "ovxcGenericNative.h"
#include "ovxcTube3Lanes.h"

#include <algorithm>

namespace
{
constexpr const char* kSource = "SonderixGen3/amp_06";
constexpr float kOutputOffsetDb = -40.0f;
// The NFB page has no bound of its own. A negative amount turns the loop into positive feedback,
// which from -2 on goes on oscillating by itself after a note (at -10 it starts from silence), at
// about 90 Hz near full scale: the stages' holds keep it finite, nothing stops it. The stored amount
// is held to 0..10 where it is used.
constexpr float kFeedbackHeld = 10.0f;
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
amp_06<tFLOAT, tQUALITYMODE>::amp_06(Sn_miscNativeAccess* engine)
    : snd3NumberedAmp<tFLOAT, tQUALITYMODE, Amp06PresetBlock>(engine),
      m_channel1Shelf(1, 44100),
      m_inputShelf(1, 44100)
{
    // Called here because a virtual call from the base constructor would not reach this class's
    // version.
    writeDefaults();
    // The two guard words are the first and last data members, so they bracket the stages. The
    // base keeps their addresses, which ties these pointers to this one object.
    this->pCheckGuardBytes00 = &m_guardStart;
    this->pCheckGuardBytes03 = &m_guardEnd;
}

// The check runs in the destructor body, while the guard words it reads through the base's
// pointers still exist.
template <typename tFLOAT, int tQUALITYMODE>
amp_06<tFLOAT, tQUALITYMODE>::~amp_06()
{
    if (this->traceCorruptGuardBytes())
        trace(kSource, __LINE__, OVX_LOG_BUG, "Module %s had corrupt guard bytes when it was deleted", moduleName());
}

// Run from writeDefaults and again from OnPrepare, because the coefficients depend on the host
// rate.
template <typename tFLOAT, int tQUALITYMODE>
void amp_06<tFLOAT, tQUALITYMODE>::designChannel1Shelf()
{
    m_channel1Shelf.initLowShelf(tFLOAT(this->getHostSampleRate()), tFLOAT(1540), tFLOAT(-6), tFLOAT(0.5f));
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_06<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    Amp06PresetBlock& b = this->m_preset;
    ovxcSignalIO<tFLOAT, tQUALITYMODE>::setDefaultRecord(&b.signalIO);
    b.signalIO.nominalInputLevel = 1.0f;

    b.gain1 = 5.0f;
    b.gain2 = 5.0f;
    b.drive = 10.0f;
    b.tonestack.bass = 5.0f;
    b.tonestack.middle = 5.0f;
    b.tonestack.treble = 5.0f;
    b.outputLevel = 0.0f;
    b.tonestack.knob4 = 0.0f;
    b.feedback = 1.0f;
    b.tonestack.typeId = 4;

    ovxcTube35<double, 1>::setDefaultRecord(1, b.tubeChannel2);
    b.tubeChannel2.supplyVoltage = 360.0f;
    b.tubeChannel2.cathodeResistor = 1.6f;
    b.tubeChannel2.cathodeCapacitor = 10.0f;
    b.tubeChannel2.plateLoad = 150.0f;
    b.tubeChannel2.gridResistor = 68.0f;
    b.tubeChannel1 = b.tubeChannel2;
    b.tubeChannel1.plateLoad = 100.0f;
    b.tubeChannel1.attenuationDb = -2.0f;
    b.tubeChannel1.gridResistor = 68.0f;

    designChannel1Shelf();

    Tube::setDefaultRecord(1, b.tubeTriode);
    b.tubeTriode.supplyVoltage = 380.0f;
    b.tubeTriode.cathodeCapacitor = 0.0f;
    b.tubeTriode.gridResistor = 170.0f;
    b.tubeTriode.cathodeResistor = 1.0f;
    // The switch goes with the zero capacitor value: this triode and both phase inverter halves
    // set the two together, while the input stages keep a capacitor of 10.
    b.tubeTriode.noCathodeCapacitor = ovxcRecordSwitch::kOn;

    Tube::setDefaultRecord(1, b.tubeLtpPositive);
    b.tubeLtpPositive.supplyVoltage = 380.0f;
    b.tubeLtpPositive.cathodeResistor = 1.0f;
    b.tubeLtpPositive.plateLoad = 82.0f;
    b.tubeLtpPositive.cathodeCapacitor = 0.0f;
    b.tubeLtpPositive.gridResistor = 27.0f;
    b.tubeLtpPositive.noCathodeCapacitor = ovxcRecordSwitch::kOn;

    Tube::setDefaultRecord(1, b.tubeLtpNegative);
    b.tubeLtpNegative.supplyVoltage = 380.0f;
    // The two halves are deliberately unequal in the block: 100 here against 82 for the positive
    // half.
    b.tubeLtpNegative.plateLoad = 100.0f;
    b.tubeLtpNegative.attenuationDb = 0.0f;
    b.tubeLtpNegative.gridResistor = 27.0f;
    b.tubeLtpNegative.cathodeResistor = 1.0f;
    b.tubeLtpNegative.noCathodeCapacitor = ovxcRecordSwitch::kOn;
    b.tubeLtpNegative.cathodeCapacitor = 0.0f;

    Tube::setDefaultRecord(13, b.tubeOutput);
    // Matches processBlock, which runs this stage through processPushPull with two opposite
    // drives.
    b.tubeOutput.circuit = OVX_TUBE_PUSH_PULL;
    b.tubeOutput.supplyVoltage = 440.0f;

    b.powerSupply.supplyType = 2;
    b.powerSupply.reserved4 = 0;
    b.powerSupply.drainTimeConstant = 0.01f;
    b.powerSupply.chargeSpeed = 0.0002f;
    b.powerSupply.tapCapacitance = 15.0f;
    b.powerSupply.influenceSet = ovxcRecordSwitch::kOn;
    b.powerSupply.influence = 0.1f;
    b.tremolo.depth = 0.0f;
    ovxcTransformer<tFLOAT, tQUALITYMODE>::setDefaultRecord(5, b.transformer);
    b.tremolo.speed = 6.0f;
    b.tremolo.mode = ovxcRecordSwitch::kOn;
}

// Uses the larger of the two volumes, not their sum. With gain1 at 3 and gain2 at 8 the correction
// follows 8, and moving gain1 up to 7 leaves the gain as it was.
template <typename tFLOAT, int tQUALITYMODE>
void amp_06<tFLOAT, tQUALITYMODE>::updateOutputGain()
{
    const Amp06PresetBlock& b = this->m_preset;
    const float louder = std::max(snd3AmpKnob(b.gain1), snd3AmpKnob(b.gain2));
    m_outputGain = tFLOAT(snd3AmpOutputGain(b.outputLevel, kOutputOffsetDb, louder, 0.5f));
}

// Returns false for an id this model does not have, leaving the block untouched. The int and bool
// arguments are ignored, as all controls here are floats.
template <typename tFLOAT, int tQUALITYMODE>
bool amp_06<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool)
{
    Amp06PresetBlock& b = this->m_preset;
    const float v = fixFloat(value);
    switch (id)
    {
    case kBass:
    case kBassAmp:
        b.tonestack.bass = value;
        m_tonestack.setBass(tFLOAT(v));
        return true;
    case kMiddle:
    case kMiddleAmp:
        b.tonestack.middle = value;
        m_tonestack.setMiddle(tFLOAT(v));
        return true;
    case kTreble:
    case kTrebleAmp:
        b.tonestack.treble = value;
        m_tonestack.setTreble(tFLOAT(v));
        return true;
    case kPresence:
    case kPresenceAmp:
        // Stored in the tone stack's record but applied to m_presence, which filters the feedback
        // signal; m_tonestack is not told.
        b.tonestack.knob4 = value;
        m_presence.setPosition10(tFLOAT(v));
        return true;
    case kGain1:
        b.gain1 = value;
        m_volume1.setPosition10(tFLOAT(v));
        // The output gain depends on both volumes, so it is stale once either moves. The new gain
        // has to be in the block before this call, because updateOutputGain reads it from there.
        this->reapplyOutputLevel(this->m_preset.outputLevel);
        return true;
    case kGain2:
        b.gain2 = value;
        m_volume2.setPosition10(tFLOAT(v));
        this->reapplyOutputLevel(this->m_preset.outputLevel);
        return true;
    case kDrive:
        b.drive = value;
        // Maps 0..10 to 0..1: the default 10 gives 1, and 0 silences the feed to the phase
        // inverter.
        m_drive = tFLOAT(snd3AmpKnob(v) * 0.1f);
        this->reapplyOutputLevel(this->m_preset.outputLevel);
        return true;
    case kOutputLevel:
    case kOutputLevelAmp:
        b.outputLevel = value;
        updateOutputGain();
        return true;
    case kTremoloSpeed:
        b.tremolo.speed = value;
        m_tremolo.setSpeed(v);
        return true;
    case kTremoloDepth:
    {
        b.tremolo.depth = value;
        // 0.075 per step: a depth of 10 leaves a quarter of Channel II at the LFO's trough.
        const float scaled = snd3AmpKnob(v) * 0.75f;
        // At quality 1 the factor 0.1 is taken in tFLOAT precision, otherwise as a float. Merging
        // the branches could change the low bits of the result. A depth of 10 gives 7.5 and then
        // 0.75.
        if constexpr (tQUALITYMODE == 1)
            m_tremolo.setDepthScale(tFLOAT(scaled) * tFLOAT(0.1));
        else
            m_tremolo.setDepthScale(scaled * 0.1f);
        return true;
    }
    default: return false;
    }
}

// Answers from the block, not from the stages, and cleans the value on the way out because
// setParameter stores it raw.
template <typename tFLOAT, int tQUALITYMODE>
bool amp_06<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    const Amp06PresetBlock& b = this->m_preset;
    float stored;
    switch (id)
    {
    case kBass:
    case kBassAmp: stored = b.tonestack.bass; break;
    case kMiddle:
    case kMiddleAmp: stored = b.tonestack.middle; break;
    case kTreble:
    case kTrebleAmp: stored = b.tonestack.treble; break;
    case kPresence:
    case kPresenceAmp: stored = b.tonestack.knob4; break;
    case kGain1: stored = b.gain1; break;
    case kGain2: stored = b.gain2; break;
    case kDrive: stored = b.drive; break;
    case kOutputLevel:
    case kOutputLevelAmp: stored = b.outputLevel; break;
    case kTremoloSpeed: stored = b.tremolo.speed; break;
    case kTremoloDepth: stored = b.tremolo.depth; break;
    default: return false;
    }
    // A null f is allowed: a known id still returns true, so a caller can ask whether the id
    // exists.
    if (f)
        *f = fixFloat(stored);
    return true;
}

// The pages get pointers into this module's block and stages, not copies, so the module must
// outlive their use. The feedback amount has no stage of its own: it takes effect when OnPrepare
// next computes m_feedbackGain.
template <typename tFLOAT, int tQUALITYMODE>
bool amp_06<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    Amp06PresetBlock& b = this->m_preset;
    dialog->addTube(&b.tubeChannel1, "Input stage (Channel I)", &m_inputStage1, 0, 0);
    dialog->addTube(&b.tubeChannel2, "Input stage (Channel II)", &m_inputStage2, 0, 0);
    dialog->advanceColumn();
    dialog->addTube(&b.tubeTriode, "Triode", &m_triode, 0, 0);
    dialog->advanceColumn();
    dialog->addPicture("tweak_arrow_right.png", wxString(), -1, -1);
    dialog->advanceColumn();
    dialog->addTonestack(&b.tonestack, "Tonestack", 0, -1, -1);
    dialog->advanceColumn();
    powerSection().addPages(*dialog, b.powerSupply, m_powerSupply, b.transformer, &b.feedback, b.signalIO, m_signalIO);
    return true;
}

// The order matters: the supply is configured before its ratio goes into the tube records, the
// records are complete before the tubes are configured from them, and the power section is
// prepared before the feedback gain, which needs the loop value it returns.
template <typename tFLOAT, int tQUALITYMODE>
void amp_06<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "amp_06");
    Amp06PresetBlock& b = this->m_preset;
    const auto rate = [this] { return this->getHostSampleRate(); };

    m_signalIO.prepare(tFLOAT(rate()), &b.signalIO);
    m_powerSupply.configure(tFLOAT(rate()), &b.powerSupply);
    this->setFloat(kDrive, fixFloat(b.drive));
    this->reapplyOutputLevel(this->m_preset.outputLevel);
    m_tonestack.configure(tFLOAT(rate()), b.tonestack);

    snd3AmpWriteVoltageRatio(m_powerSupply, {&b.tubeChannel2, &b.tubeChannel1, &b.tubeTriode, &b.tubeLtpPositive,
                                             &b.tubeLtpNegative, &b.tubeOutput});
    m_inputStage2.configure(rate(), &b.tubeChannel2);
    m_inputStage1.configure(rate(), &b.tubeChannel1);
    m_triode.configure(rate(), &b.tubeTriode);
    const tFLOAT loop = powerSection().prepare(*this, m_powerSupply);

    // Setup comes before the depth call below, which has to have the last word on the depth.
    m_tremolo.setup(tFLOAT(rate()), b.tremolo);
    // The depth knob's own law (0.075 per step), so a prepared preset sounds as it did when its
    // knob was turned.
    this->setFloat(kTremoloDepth, fixFloat(b.tremolo.depth));
    // Drops the last sample of an earlier run, so that it does not enter the first new one through
    // the loop.
    m_feedbackSignal[0] = m_feedbackSignal[1] = 0;

    // Setup takes the position as 0..1, whereas setPosition10 in setParameter takes the knob's
    // 0..10: a gain of 5 is passed here as 0.5.
    m_volume1.setup(tFLOAT(rate()), tFLOAT(1000000), tFLOAT(1e-10), tFLOAT(fixFloat(b.gain1) * 0.1f), tFLOAT(-1),
                    true, 0);
    m_volume2.setup(tFLOAT(rate()), tFLOAT(1000000), tFLOAT(1e-10), tFLOAT(fixFloat(b.gain2) * 0.1f), tFLOAT(-1),
                    true, 0);
    m_presence.setup(tFLOAT(rate()), tFLOAT(4700), tFLOAT(1e-7), tFLOAT(fixFloat(b.tonestack.knob4) * 0.1f),
                     tFLOAT(4700), true, 1);

    // Dividing by the loop value from the power section scales the feedback to the stages as
    // configured. The constants multiply to 1.386, so the default amount of 1 gives 1.386 / loop,
    // 10 gives ten times that, and 0 or a negative amount opens the loop.
    m_feedbackGain = tFLOAT(0.9) / loop * tFLOAT(2) * tFLOAT(0.77) *
                     tFLOAT(ovxcKnobValue(b.feedback, 0.0f, kFeedbackHeld));
    m_inputShelf.initHighShelf(tFLOAT(rate()), tFLOAT(500), tFLOAT(6), tFLOAT(0.5f));
    // The Channel I shelf follows the rate as every other filter does.
    designChannel1Shelf();
}

// A new member with memory belongs in this list too: a NaN left in one filter would come back with
// each sample, and the feedback path would spread it to the phase inverter and beyond.
template <typename tFLOAT, int tQUALITYMODE>
void amp_06<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    ovxcClearNonFiniteStages(m_signalIO.m_inputFilters, m_signalIO.m_outputFilters, m_tonestack, m_inputStage2, m_inputStage1, m_triode,
                             m_ltpPositive, m_ltpNegative, m_outputStage, m_powerSupply, m_volume1, m_volume2,
                             m_tremolo, m_feedbackSignal, m_transformer, m_presence, m_channel1Shelf, m_inputShelf);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_06<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    m_tremolo.setChannelCount(channelCount);
    // Both channels' input stages, their volumes and the tremolo run at full supply, a run ahead.
    const auto head = [this](tFLOAT x, int, int c) {
        const tFLOAT a = m_signalIO.processInput(x, c);
        const tFLOAT g = m_inputShelf.processBiquad(a, c);

        const tFLOAT volume2 = m_volume2.process(snd3AmpInputStage(m_inputStage2, g, c), c);
        // The tremolo sees an eighth of the signal and the 8 restores the level, so the two
        // factors have to change together.
        const tFLOAT channel2 = m_tremolo.nextLfo(volume2 * tFLOAT(0.125f), c) * tFLOAT(8);
        const tFLOAT shelved = m_channel1Shelf.processFirstOrder(snd3AmpInputStage(m_inputStage1, g, c), c);
        const tFLOAT channel1 = m_volume1.process(shelved, c);
        return ovxFlushTiny(channel1 + channel2);
    };
    ovxcLongTailedPairLanes longTailedPair(m_ltpPositive);
    snd3ForEachSampleAhead(buffers, frames, channelCount, head, [&](tFLOAT m, int, int c) {
        // Both voltages are read before this sample loads the supply, so the sag it causes is
        // first felt by the next one. The triode and phase inverter run on s1, the output stage
        // and transformer on s0.
        const tFLOAT s0 = m_powerSupply.getStageSupply(0, c);
        const tFLOAT s1 = m_powerSupply.getStageSupply(1, c);

        const tFLOAT t = m_tonestack.process(snd3AmpHold(m_triode.processOversampled(m, s1, c)), c);
        const tFLOAT u = t * tFLOAT(0.15f) * m_drive;
        // At this point the member still holds the previous sample's tap. That delay of one sample
        // lets the loop be computed without solving for its own output; the presence filter runs
        // on it once per sample.
        m_feedbackSignal[c] = m_presence.processWeighted(m_feedbackSignal[c], c);
        tFLOAT plus, minus;
        longTailedPair.process(u, m_feedbackSignal[c], &plus, &minus, s1, c);
        const tFLOAT p = snd3AmpHold(m_outputStage.processPushPull(snd3AmpHold(plus), snd3AmpHold(minus), s0, c));
        // The output stage's result loads the supply first and the recovery follows, once per
        // sample and channel.
        m_powerSupply.processSample(p, c);
        m_powerSupply.recover(c);

        // A plain transformer (no core) gives no tap: the loop then carries no feedback.
        tFLOAT tap = 0;
        const tFLOAT out = m_transformer.process(p, c, s0, &tap);
        // Overwrites the filtered value with this sample's tap for the next pass. The hold keeps a
        // runaway value from circulating.
        m_feedbackSignal[c] = snd3AmpHold(tap * m_feedbackGain);
        const tFLOAT o = m_signalIO.processOutput(ovxFlushTiny(out), c);
        // The level is applied after the tap and the supply load, so the output control changes
        // neither distortion, sag nor feedback.
        return o * m_outputGain * tFLOAT(1.4f);
    });
}

void amp_06_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("amp_06", amp_06, OVX_CATEGORY_AMPS);
}

// The name has to match the one registered above for the exclusion to apply to this model.
OVX_SUITE_EXCLUSION("amp_06", ovxSuiteCheck::startsAtRest, kOvxcSupplyChargesAtPrepareReason);

// The template bodies live in this source file, so other code can link to these two combinations
// alone; another one needs its own line here.
template class amp_06<float, 0>;
template class amp_06<double, 1>;
