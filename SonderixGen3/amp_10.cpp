/*
 * Runs an amplifier head sample by sample from a block of stored settings. The constructor fills
 * that block, setParameter and the tweak pages edit it, and OnPrepare turns it into configured
 * stages and gains, so it has to run before processBlock. Two loops carry signal from one sample
 * to the next in per-channel memories: the diode clipper's output returns to the first triode, and
 * the transformer's tap returns through the presence network to the long-tailed pair. OnUnprepare
 * clears those memories, among others, once they are no longer finite.
 */
#include "amp_10.h"

#include "ovxSuiteExclusions.h"
#include "ovxTrace.h"
#include "ovxTweakPages.h"
#include "ovxcGenericNative.h"
#include "ovxcTube3Lanes.h"

#include <algorithm>

namespace
{
constexpr const char* kSource = "SonderixGen3/amp_10";
constexpr float kOutputOffsetDb = -40.0f;
// As amp_06: the NFB page has no bound; a negative amount would make the loop positive feedback,
// which from -2 on goes on oscillating by itself after a note (at -10 from silence), at about 65 Hz.
constexpr float kFeedbackHeld = 10.0f;
// By the formula below, 20 dB is a gain of about 10.1; with the fixed 0.02 in processBlock, at
// most about a fifth of the clipper's output returns.
constexpr float kDiodeFeedbackCeilingDb = 20.0f;

// A level of the diode pages as a gain: e^(dB / 8.656), the level held to +-120 dB (the lowest
// float stays silence), so no stored level overflows the gain or its reciprocal.
float diodeGain(float storedDb)
{
    return ovxDbToLinear(ovxcClampDb(ovxCrackers::fixFloat(storedDb)));
}

// The diode feedback's gain, its level held to at most +20 dB: beyond it the clipper's output, fed
// back to the first triode, would grow through the clipper's logarithmic top without end. The page
// writes it while its slider moves and the preparation after, so the two never differ.
float diodeFeedbackGain(float storedDb)
{
    // fixFloat comes before the minimum because std::min hands back a NaN given as its first
    // argument.
    return diodeGain(std::min(ovxCrackers::fixFloat(storedDb), kDiodeFeedbackCeilingDb));
}
}  // namespace

using ovxCrackers::fixFloat;

// writeDefaults is virtual, but called from this body it runs amp_10's version. No stage is
// configured here; that waits for OnPrepare.
template <typename tFLOAT, int tQUALITYMODE>
amp_10<tFLOAT, tQUALITYMODE>::amp_10(Sn_miscNativeAccess* engine)
    : snd3NumberedAmp<tFLOAT, tQUALITYMODE, Amp10PresetBlock>(engine)
{
    writeDefaults();
    // The two guards are the first and last data members, so a write that strays past either end
    // of the model's parts shows up in the destructor's check.
    this->pCheckGuardBytes00 = &m_guardStart;
    this->pCheckGuardBytes03 = &m_guardEnd;
}

template <typename tFLOAT, int tQUALITYMODE>
amp_10<tFLOAT, tQUALITYMODE>::~amp_10()
{
    // The body runs before any member is destroyed, so the guards can still be read, and
    // moduleName() still resolves to this class.
    if (this->traceCorruptGuardBytes())
        trace(kSource, __LINE__, OVX_LOG_BUG, "Module %s had corrupt guard bytes when it was deleted", moduleName());
}

// Each record first gets its part's defaults and then this amplifier's own values. The order
// matters: a later setDefaultRecord would undo the changes.
template <typename tFLOAT, int tQUALITYMODE>
void amp_10<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    Amp10PresetBlock& b = this->m_preset;
    b.gain1 = 5.0f;
    b.gain2 = 10.0f;
    b.drive = 5.0f;
    b.outputLevel = 0.0f;
    b.feedback = 1.0f;
    b.diodeHeadroom = -9.0f;
    b.diodeFeedback = -6.0f;

    snd3AmpInputTube::setDefaultRecord(1, b.tubeInput);
    b.tubeInput.couplingFrequency = 50.0f;
    b.tubeInput.supplyVoltage = 320.0f;
    b.tubeInput.cathodeTrebleBoost = 0.5f;
    b.tubeInput.clipSoftness = 1.0f;
    b.tubeInput.cathodeResistor = 2.7f;
    b.tubeInput.cathodeCapacitor = 0.68f;
    b.tubeInput.plateLoad = 100.0f;
    // Adds 22 pF to the capacitance already in the record, so it relies on the setDefaultRecord
    // call above; the 47 pF on the second triode works the same way.
    b.tubeInput.gridPlateCapacitance = b.tubeInput.gridPlateCapacitance + 22e-12f;
    b.tubeInput.gridResistor = 10.0f;

    Tube::setDefaultRecord(1, b.tubeTriode1);
    b.tubeTriode1.supplyVoltage = 320.0f;
    b.tubeTriode1.clipSoftness = 0.0f;
    b.tubeTriode1.cathodeResistor = 1.7f;
    b.tubeTriode1.plateLoad = 220.0f;
    b.tubeTriode1.gridResistor = 100.0f;
    b.tubeTriode1.attenuationDb = 0.0f;
    b.tubeTriode1.noCathodeCapacitor = ovxcRecordSwitch::kOn;

    Tube::setDefaultRecord(1, b.tubeTriode2);
    b.tubeTriode2.supplyVoltage = 320.0f;
    b.tubeTriode2.clipSoftness = 1.0f;
    b.tubeTriode2.cathodeResistor = 1.5f;
    b.tubeTriode2.plateLoad = 150.0f;
    b.tubeTriode2.gridCathodeCapacitance = b.tubeTriode2.gridCathodeCapacitance + 47e-12f;
    b.tubeTriode2.gridResistor = 27.0f;
    b.tubeTriode2.noCathodeCapacitor = ovxcRecordSwitch::kOn;

    // Both halves of the long-tailed pair start from identical values but keep separate records.
    for (ovxcTubeRecord* r : {&b.tubeLtpPositive, &b.tubeLtpNegative})
    {
        Tube::setDefaultRecord(1, *r);
        r->supplyVoltage = 340.0f;
        r->clipSoftness = 1.0f;
        r->cathodeResistor = 2.0f;
        r->plateLoad = 100.0f;
        r->gridResistor = 2.0f;
        r->attenuationDb = -3.0f;
        r->noCathodeCapacitor = ovxcRecordSwitch::kOn;
    }
    Tube::setDefaultRecord(15, b.tubeOutput);
    b.tubeOutput.character = 5;
    b.tubeOutput.supplyVoltage = 350.0f;
    b.tubeOutput.circuit = OVX_TUBE_PUSH_PULL;
    b.tubeOutput.cathodeResistor = 0.0f;
    b.tubeOutput.gridResistor = 2.0f;
    b.tubeOutput.noCathodeCapacitor = ovxcRecordSwitch::kOn;

    ovxcPowerSupply<tFLOAT, tQUALITYMODE>::setDefaultRecord(5, &b.powerSupply);
    b.powerSupply.tapCapacitance = 25.0f;
    ovxcTransformer<tFLOAT, tQUALITYMODE>::setDefaultRecord(3, b.transformer);
    // knob4 holds the presence, which setParameter and OnPrepare pass on to m_presence.
    b.tonestack.bass = b.tonestack.middle = b.tonestack.treble = b.tonestack.knob4 = 5.0f;
    b.tonestack.typeId = 10;
    ovxcSignalIO<tFLOAT, tQUALITYMODE>::setDefaultRecord(&b.signalIO);
    b.signalIO.nominalInputLevel = 0.125f;
}

// Tone knobs are tried first; snd3AmpToneKnob gives a negative index for any other id, which then
// goes to the switch. An unknown id returns false and stores nothing.
template <typename tFLOAT, int tQUALITYMODE>
bool amp_10<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool)
{
    Amp10PresetBlock& b = this->m_preset;
    const float v = fixFloat(value);
    if (const int knob = snd3AmpToneKnob(id); knob >= 0)
    {
        snd3AmpSetToneKnob(b.tonestack, m_tonestack, knob, value);
        return true;
    }
    switch (id)
    {
    case kGain1:
    case kGain2:
        (id == kGain1 ? b.gain1 : b.gain2) = value;
        // The knob's 0..10 reaches the pot as 0.1..10.
        (id == kGain1 ? m_gainPot1 : m_gainPot2).setPosition10(tFLOAT(0.99f * v + 0.1f));
        this->reapplyOutputLevel(b.outputLevel);
        return true;
    case kDrive:
        b.drive = value;
        // m_drive stays on the knob's 0..10 scale; processBlock applies the remaining 0.1, so 5
        // halves the signal entering the long-tailed pair and 0 removes it.
        m_drive = tFLOAT(snd3AmpKnob(v));
        this->reapplyOutputLevel(b.outputLevel);
        return true;
    case kPresence:
    case kPresenceAmp:
        b.tonestack.knob4 = value;
        // Held to the knob's range: the linear pot takes any position as it comes.
        m_presence.setPosition10(tFLOAT(snd3AmpKnob(v)));
        return true;
    case kOutputLevel:
    case kOutputLevelAmp:
        b.outputLevel = value;
        m_outputGain = tFLOAT(snd3AmpOutputGain(value, kOutputOffsetDb));
        return true;
    default: return false;
    }
}

// Returns the stored setting sanitised, so it can differ from the raw value that setParameter
// kept.
template <typename tFLOAT, int tQUALITYMODE>
bool amp_10<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    Amp10PresetBlock& b = this->m_preset;
    float stored;
    if (const int knob = snd3AmpToneKnob(id); knob >= 0)
        stored = snd3AmpToneField(b.tonestack, knob);
    else
        switch (id)
        {
        case kGain1: stored = b.gain1; break;
        case kGain2: stored = b.gain2; break;
        case kDrive: stored = b.drive; break;
        case kPresence:
        case kPresenceAmp: stored = b.tonestack.knob4; break;
        case kOutputLevel:
        case kOutputLevelAmp: stored = b.outputLevel; break;
        default: return false;
        }
    // With a null f the call only tells whether the id exists.
    if (f)
        *f = fixFloat(stored);
    return true;
}

// Pages follow the signal path. They receive pointers into both the preset and the running parts,
// so this model must outlive the dialog's use of them.
template <typename tFLOAT, int tQUALITYMODE>
bool amp_10<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    Amp10PresetBlock& b = this->m_preset;
    dialog->addTube(&b.tubeInput, "Triode", &m_inputStage, 0, 0);
    dialog->advanceColumn();
    dialog->addTube(&b.tubeTriode1, "Triode", &m_triode1, 0, 0);
    dialog->advanceColumn();
    // The page gets the gain and its reciprocal together, because processBlock divides by the
    // headroom before the clipper and multiplies by it after; changing one alone would change the
    // level.
    dialog->addDB(&b.diodeHeadroom, &m_diodeHeadroom, &m_diodeInvHeadroom, 1,
                  "Clipping diode headroom. Greater value = less clipping.");
    dialog->advanceColumn();
    dialog->addPicture("tweak_qvr410diodes.png", "Diode clipping circuit", -1, -1);
    dialog->advanceColumn();
    // This gain has no reciprocal, hence the null. Passing diodeFeedbackGain gives the slider the
    // same ceiling as OnPrepare.
    dialog->addDB(&b.diodeFeedback, &m_diodeFeedbackGain, static_cast<tFLOAT*>(nullptr), 1,
                  "Diode negative feedback.", diodeFeedbackGain);
    dialog->advanceColumn();
    dialog->addTube(&b.tubeTriode2, "Triode", &m_triode2, 0, 0);
    dialog->advanceColumn();
    dialog->addTonestack(&b.tonestack, "Tonestack", 0, -1, -1);
    dialog->advanceColumn();
    powerSection().addPages(*dialog, b.powerSupply, m_powerSupply, b.transformer, &b.feedback, b.signalIO, m_signalIO,
                            true);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_10<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "amp_10");
    Amp10PresetBlock& b = this->m_preset;
    const auto rate = [this] { return this->getHostSampleRate(); };

    m_signalIO.prepare(tFLOAT(rate()), &b.signalIO);
    m_powerSupply.configure(tFLOAT(rate()), &b.powerSupply);
    // The supply is configured first, and its voltage ratio goes to the six tube records before
    // the stages are configured from them. Keep this order, or the stages would use an old ratio.
    snd3AmpWriteVoltageRatio(m_powerSupply, {&b.tubeInput, &b.tubeTriode1, &b.tubeTriode2, &b.tubeLtpPositive,
                                             &b.tubeLtpNegative, &b.tubeOutput});
    m_inputStage.configure(rate(), &b.tubeInput);
    m_triode1.configure(rate(), &b.tubeTriode1);
    m_triode2.configure(rate(), &b.tubeTriode2);
    powerSection().prepare(*this, m_powerSupply);
    m_tonestack.configure(tFLOAT(rate()), b.tonestack);

    // The clipper's own record is not part of the preset: it is rebuilt here as a local on every
    // preparation, and only the headroom and feedback levels are stored.
    ovxcDiodeRecord diode;
    ovxcDiode<tFLOAT, tQUALITYMODE>::clearRecord(&diode);
    ovxcDiode<tFLOAT, tQUALITYMODE>::setDefaultRecord(11, &diode);
    m_diode.configure(tFLOAT(rate()), &diode, true);
    const float headroom = diodeGain(b.diodeHeadroom);
    m_diodeHeadroom = tFLOAT(headroom);
    // The default -9 dB gives a headroom of about 0.354 and a reciprocal of about 2.83. A silent
    // headroom of 0 takes 1 instead of dividing by zero, and the clipper's output is then
    // multiplied by 0.
    m_diodeInvHeadroom = headroom == 0.0f ? tFLOAT(1) : tFLOAT(1) / m_diodeHeadroom;

    // The position given here is provisional: the setFloat calls below set each pot from its own
    // knob, so they must come after setup.
    for (Split* pot : {&m_gainPot1, &m_gainPot2})
        pot->setup(tFLOAT(rate()), tFLOAT(1000000), tFLOAT(2.2e-10), tFLOAT(fixFloat(b.gain1) * 0.1f), tFLOAT(-1),
                   true, 0);
    this->setFloat(kGain1, fixFloat(b.gain1));
    this->setFloat(kGain2, fixFloat(b.gain2));
    this->setFloat(kDrive, fixFloat(b.drive));

    m_diodeFeedbackState[0] = m_diodeFeedbackState[1] = 0;
    m_diodeFeedbackGain = tFLOAT(diodeFeedbackGain(b.diodeFeedback));
    m_nfbState[0] = m_nfbState[1] = 0;
    // This loop is normalised by the output stage and the positive half alone.
    const tFLOAT loop = snd3AmpLoopGain(m_outputStage.getGain() * m_ltpPositive.getGain());
    // Dividing by the loop gain keeps the feedback in proportion when the tubes change, and needs
    // the power section prepared first. A stored 1 gives 1.386 / loop; 25 is held to 10 and gives
    // 13.86 / loop.
    m_nfbFactor = tFLOAT(0.9f) / loop * tFLOAT(2) * tFLOAT(0.77f) *
                  tFLOAT(ovxcKnobValue(b.feedback, 0.0f, kFeedbackHeld));
    // setup takes a position of 0..1, so a knob at 5 becomes 0.5, whereas setPosition10 in
    // setParameter takes the knob's own scale.
    m_presence.setup(tFLOAT(rate()), tFLOAT(25000), tFLOAT(1e-7), tFLOAT(snd3AmpKnob(b.tonestack.knob4) * 0.1f),
                     tFLOAT(4700), false, 1);
}

// A new part that remembers samples has to be added to this list. The two feedback memories matter
// most, since a NaN there would re-enter the signal on the next sample.
template <typename tFLOAT, int tQUALITYMODE>
void amp_10<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    ovxcClearNonFiniteStages(m_signalIO.m_inputFilters, m_signalIO.m_outputFilters, m_inputStage, m_triode1, m_triode2, m_ltpPositive,
                             m_ltpNegative, m_outputStage, m_powerSupply, m_tonestack, m_gainPot1, m_gainPot2,
                             m_diodeFeedbackState, m_nfbState, m_presence, m_transformer);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_10<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    ovxcLongTailedPairLanes longTailedPair(m_ltpPositive);
    snd3ForEachSample(buffers, frames, channelCount, [&](tFLOAT x, int c) {
        const tFLOAT x1 = m_signalIO.processInput(x, c);
        // Both voltages are read before this sample loads the supply, so the stages work from the
        // state the previous sample left.
        const tFLOAT s0 = m_powerSupply.getStageSupply(0, c);
        const tFLOAT s1 = m_powerSupply.getStageSupply(1, c);
        const tFLOAT x2 = snd3AmpInputStage(m_inputStage, x1, c);
        // The clipper's last output comes back to the first triode's grid.
        const tFLOAT x3 = m_diodeFeedbackState[c] * tFLOAT(0.02f) * m_diodeFeedbackGain + x2 * m_gainPot1.m_mix;
        const tFLOAT x5 = m_gainPot2.process(snd3AmpHold(m_triode1.process(x3, s1, c)), c);
        // Dividing first and multiplying back moves the point where clipping starts without
        // scaling the signal twice: at -9 dB, 0.2 reaches the diode as about 0.56.
        const tFLOAT x6 = m_diode.process(x5 * m_diodeInvHeadroom) * m_diodeHeadroom;
        m_diodeFeedbackState[c] = snd3AmpHold(x6);
        const tFLOAT x8 = m_tonestack.process(snd3AmpHold(m_triode2.processOversampled(ovxFlushTiny(x6), s1, c)), c);

        // On entry the memory holds the previous sample's tap signal. It is filtered in place,
        // used by the pair just below, and overwritten once the transformer has run, so these
        // steps cannot be reordered.
        m_nfbState[c] = m_presence.processWeighted(m_nfbState[c], c);
        tFLOAT plus, minus;
        longTailedPair.process(x8 * tFLOAT(0.1f) * m_drive, m_nfbState[c], &plus, &minus, s1, c);
        tFLOAT y = snd3AmpHold(m_outputStage.processPushPull(snd3AmpHold(plus), snd3AmpHold(minus), s1, c));
        // The supply sees the output stage's signal before the transformer's 0.25 scaling.
        m_powerSupply.processSample(y, c);
        m_powerSupply.recover(c);
        // A plain transformer (no core) gives no tap: the loop then carries no feedback.
        tFLOAT tap = 0;
        y = m_transformer.process(y * tFLOAT(0.25f), c, s0, &tap);
        m_nfbState[c] = snd3AmpHold(tap * m_nfbFactor);
        return m_signalIO.processOutput(ovxFlushTiny(y), c) * m_outputGain * tFLOAT(4.5f);
    });
}

void amp_10_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("amp_10", amp_10, OVX_CATEGORY_AMPS);
}

OVX_SUITE_EXCLUSION("amp_10", ovxSuiteCheck::startsAtRest, kOvxcSupplyChargesAtPrepareReason);

// The member definitions live in this .cpp, so only these two combinations can be linked from
// elsewhere; another one needs its own line here.
template class amp_10<float, 0>;
template class amp_10<double, 1>;
