/*
 * Models an amplifier with a bass and a guitar channel that share the phase inverter, output pair,
 * transformer and supply. The preset block holds the settings of both channels, and a mirrored
 * channel flag decides which of them the tone and volume controls address and which path is heard.
 * OnPrepare replays the stored switches and levels through the parameter setters, builds the
 * stages, then derives the feedback factor from their gains. In processBlock the selected channel
 * runs ahead up to its volume pot. The rest follows sample by sample, with the supply's sag and
 * the feedback carried from one sample to the next.
 */
#include "amp_08.h"

#include "ovxSuiteExclusions.h"
#include "ovxTrace.h"
#include "ovxTweakPages.h"
#include "ovxcGenericNative.h"

namespace
{
constexpr const char* kSource = "SonderixGen3/amp_08";
constexpr float kOutputOffsetDb = -31.0f;
// The NFB page has no bound of its own; a negative amount turns the feedback's phase, as the
// circuit would, and the stored amount is held to +-10 where it is used.
constexpr float kFeedbackHeld = 10.0f;
// The power section's small-signal gain at half the sample rate (phase inverter, output pair and
// transformer, at rest on a full supply) against the gain the feedback is normalised by, as the
// model's records give it; the phase inverter's grid low pass, which only the faster rates design,
// is left out here and taken at the module's rate.
constexpr float kHalfRateGain = 3.13f;
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
amp_08<tFLOAT, tQUALITYMODE>::amp_08(Sn_miscNativeAccess* engine)
    : snd3NumberedAmp<tFLOAT, tQUALITYMODE, Amp08PresetBlock>(engine)
{
    writeDefaults();
    // The selected channel and the bright flag mirror the block from the start, so a panel that reads
    // the controls before the first prepare reads the right channel.
    m_guitarChannel = ovxcRecordSwitch::isOn(this->m_preset.channelSwitch);
    m_bright = ovxcRecordSwitch::isOn(this->m_preset.brightSwitch);
    updateOutputGain();
    this->pCheckGuardBytes00 = &m_guardStart;
    this->pCheckGuardBytes03 = &m_guardEnd;
}

template <typename tFLOAT, int tQUALITYMODE>
amp_08<tFLOAT, tQUALITYMODE>::~amp_08()
{
    if (this->traceCorruptGuardBytes())
        trace(kSource, __LINE__, OVX_LOG_BUG, "Module %s had corrupt guard bytes when it was deleted", moduleName());
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_08<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    Amp08PresetBlock& b = this->m_preset;
    ovxcSignalIO<tFLOAT, tQUALITYMODE>::setDefaultRecord(&b.signalIO);
    b.signalIO.nominalInputLevel = 1.0f;
    // On selects the guitar channel, so a fresh module starts there.
    b.channelSwitch = ovxcRecordSwitch::kOn;
    b.volumeBass = b.volumeGuitar = 5.0f;
    b.drive = 10.0f;
    b.outputLevel = 0.0f;
    b.deepSwitch = 0;
    b.brightSwitch = ovxcRecordSwitch::kOn;
    b.feedback = 1.0f;
    // A shared helper makes sure that both tone stacks get each field set; knob4 is zero for both.
    const auto tones = [](ovxcTonestackRecord& t, float bass, float middle, float treble, std::int32_t type) {
        t.bass = bass;
        t.middle = middle;
        t.treble = treble;
        t.knob4 = 0.0f;
        t.typeId = type;
    };
    tones(b.tonestackGuitar, 5.0f, 4.0f, 7.0f, 1);
    tones(b.tonestackBass, 5.0f, 5.0f, 5.0f, 7);

    snd3AmpInputTube::setDefaultRecord(4, b.tubeInputBass);
    b.tubeInputBass.supplyVoltage = 375.0f;
    b.tubeInputBass.attenuationDb = -0.0f;
    b.tubeInputBass.clipSoftness = 1.0f;
    b.tubeInputBass.character = 5;
    b.tubeInputBass.clipLimit = 1.0f;
    b.tubeInputBass.plateLoad = 100.0f;
    b.tubeInputBass.cathodeResistor = 1.5f;
    b.tubeInputBass.cathodeCapacitor = 5.0f;
    b.tubeInputBass.gridResistor = 68.0f;
    // The guitar input stage is the bass one with a cathode capacitor of 25 in place of 5. The
    // copy must follow the assignments above, or it would miss them.
    b.tubeInputGuitar = b.tubeInputBass;
    b.tubeInputGuitar.cathodeCapacitor = 25.0f;

    Tube::setDefaultRecord(4, b.tubeTriodeBass);
    b.tubeTriodeBass.supplyVoltage = 375.0f;
    b.tubeTriodeBass.attenuationDb = 0.0f;
    b.tubeTriodeBass.character = 5;
    b.tubeTriodeBass.clipLimit = 1.0f;
    b.tubeTriodeBass.plateLoad = 100.0f;
    b.tubeTriodeBass.clipSoftness = 1.0f;
    b.tubeTriodeBass.cathodeResistor = 1.04f;
    b.tubeTriodeBass.cathodeCapacitor = 5.0f;
    b.tubeTriodeBass.gridResistor = 34.0f;
    // Both triodes start out equal but keep separate records, so each channel can be adjusted
    // without touching the other.
    b.tubeTriodeGuitar = b.tubeTriodeBass;

    for (ovxcTubeRecord* r : {&b.tubeLtpPositive, &b.tubeLtpNegative})
    {
        Tube::setDefaultRecord(5, *r);
        r->supplyVoltage = 430.0f;
        r->plateLoad = 47.0f;
        r->attenuationDb = 0.0f;
        r->cathodeResistor = 0.9f;
        r->noCathodeCapacitor = ovxcRecordSwitch::kOn;
        r->clipSoftness = 1.0f;
        r->gridResistor = 1.0f;
    }
    Tube::setDefaultRecord(10, b.tubeOutput);
    b.tubeOutput.circuit = OVX_TUBE_PUSH_PULL;
    b.tubeOutput.character = 5;
    b.tubeOutput.supplyVoltage = 470.0f;
    b.tubeOutput.pushPullClass = 0.67f;

    ovxcTransformer<tFLOAT, tQUALITYMODE>::setDefaultRecord(5, b.transformer);
    ovxcPowerSupply<tFLOAT, tQUALITYMODE>::setDefaultRecord(1, &b.powerSupply);
}

template <typename tFLOAT, int tQUALITYMODE>
ovxcTonestackRecord& amp_08<tFLOAT, tQUALITYMODE>::selectedTonestack()
{
    // The choice follows the mirrored flag and not the word in the block. The channel case of
    // setParameter sets both together, and OnPrepare replays the word, so the flag catches up with
    // a changed block there.
    return m_guitarChannel ? this->m_preset.tonestackGuitar : this->m_preset.tonestackBass;
}

template <typename tFLOAT, int tQUALITYMODE>
float& amp_08<tFLOAT, tQUALITYMODE>::selectedVolume()
{
    return m_guitarChannel ? this->m_preset.volumeGuitar : this->m_preset.volumeBass;
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_08<tFLOAT, tQUALITYMODE>::updateOutputGain()
{
    // The gain depends on the volume of the selected channel as well as on the output level.
    // Whatever changes the channel or its volume must therefore have it computed again, which
    // setParameter does through reapplyOutputLevel.
    m_outputGain = tFLOAT(snd3AmpOutputGain(this->m_preset.outputLevel, kOutputOffsetDb, selectedVolume(), 0.5f));
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_08<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool on)
{
    Amp08PresetBlock& b = this->m_preset;
    const float v = fixFloat(value);
    const std::int32_t word = on ? ovxcRecordSwitch::kOn : 0;
    // A negative result means that the id is not a tone knob, and the switch below then deals with
    // it. A tone knob changes the record and the running tone stack of the selected channel only,
    // so the other channel keeps its settings.
    if (const int knob = snd3AmpToneKnob(id); knob >= 0)
    {
        snd3AmpSetToneKnob(selectedTonestack(), m_guitarChannel ? m_tonestackGuitar : m_tonestackBass, knob, value);
        return true;
    }
    switch (id)
    {
    case kChannel:
        b.channelSwitch = word;
        m_guitarChannel = on;
        // The level follows the volume of the channel now heard.
        this->reapplyOutputLevel(b.outputLevel);
        return true;
    case kDeep:
        b.deepSwitch = word;
        // The deep switch acts on the bass channel's tone stack whichever channel is selected. Set
        // while the guitar channel plays, it is heard once the bass channel is chosen.
        m_tonestackBass.setSwitch(0, on ? 1 : 0);
        return true;
    case kBright:
        b.brightSwitch = word;
        // Only the guitar path in processBlock looks at this flag.
        m_bright = on;
        return true;
    case kDrive:
        b.drive = value;
        // The raw value stays in the block, while the audio loop gets the knob scaled to 0 to 1:
        // the default of 10 gives 1, full drive into the phase inverter.
        m_drive = tFLOAT(snd3AmpKnob(v) * 0.1f);
        this->reapplyOutputLevel(b.outputLevel);
        return true;
    case kOutputLevel:
    case kOutputLevelAmp:
        b.outputLevel = value;
        updateOutputGain();
        return true;
    case kVolume:
        // The reference leads straight into the block, so this stores the volume of the selected
        // channel. The matching pot and then the output gain, which uses the volume too, have to
        // follow.
        selectedVolume() = value;
        (m_guitarChannel ? m_volumeGuitar : m_volumeBass).setPosition10(tFLOAT(v));
        this->reapplyOutputLevel(b.outputLevel);
        return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_08<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    const Amp08PresetBlock& block = this->m_preset;
    // Both helpers accept a null pointer and still return true, so a caller can ask merely whether
    // an id is known.
    const auto answer = [f](float stored) {
        if (f)
            *f = fixFloat(stored);
        return true;
    };
    const auto answerSwitch = [b](std::int32_t word) {
        if (b)
            *b = ovxcRecordSwitch::isOn(word);
        return true;
    };
    if (const int knob = snd3AmpToneKnob(id); knob >= 0)
        return answer(snd3AmpToneField(selectedTonestack(), knob));
    switch (id)
    {
    case kChannel: return answerSwitch(block.channelSwitch);
    case kDeep: return answerSwitch(block.deepSwitch);
    case kBright: return answerSwitch(block.brightSwitch);
    case kDrive: return answer(block.drive);
    case kOutputLevel:
    case kOutputLevelAmp: return answer(block.outputLevel);
    case kVolume: return answer(selectedVolume());
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_08<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    Amp08PresetBlock& b = this->m_preset;
    dialog->addTube(&b.tubeInputBass, "Input stage (Bass Channel)", &m_inputStageBass, 0, 0);
    dialog->addTube(&b.tubeInputGuitar, "Input stage (Guitar Channel)", &m_inputStageGuitar, 0, 0);
    dialog->advanceColumn();
    dialog->addTonestack(&b.tonestackBass, "Tonestack (Bass Channel)", 0, -1, -1);
    dialog->addTonestack(&b.tonestackGuitar, "Tonestack (Guitar Channel)", 0, -1, -1);
    dialog->advanceColumn();
    dialog->addTube(&b.tubeTriodeBass, "Triode", &m_triodeBass, 0, 0);
    dialog->addTube(&b.tubeTriodeGuitar, "Triode", &m_triodeGuitar, 0, 0);
    dialog->advanceColumn();
    // The pages above show both channels at once, whichever is selected, because they work on the
    // records directly and not through the selected-channel accessors.
    powerSection().addPages(*dialog, b.powerSupply, m_powerSupply, b.transformer, &b.feedback, b.signalIO, m_signalIO);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_08<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "amp_08");
    Amp08PresetBlock& b = this->m_preset;
    const auto rate = [this] { return this->getHostSampleRate(); };

    m_signalIO.prepare(tFLOAT(rate()), &b.signalIO);
    // The supply is configured early because the voltage ratios and the power section below are
    // both worked out from it.
    m_powerSupply.configure(tFLOAT(rate()), &b.powerSupply);
    m_tonestackGuitar.configure(tFLOAT(rate()), b.tonestackGuitar);
    m_tonestackBass.configure(tFLOAT(rate()), b.tonestackBass);
    // The switches first: the level's volume term reads the channel they select.
    this->setBool(kChannel, ovxcRecordSwitch::isOn(b.channelSwitch));
    this->setBool(kBright, ovxcRecordSwitch::isOn(b.brightSwitch));
    // Replayed after the bass tone stack has been configured, since the switch is set inside that
    // stage.
    this->setBool(kDeep, ovxcRecordSwitch::isOn(b.deepSwitch));
    this->setFloat(kOutputLevelAmp, fixFloat(b.outputLevel));
    this->setFloat(kDrive, fixFloat(b.drive));

    // Must come before the input stages and triodes are configured, as they read the same records.
    snd3AmpWriteVoltageRatio(m_powerSupply, {&b.tubeInputBass, &b.tubeInputGuitar, &b.tubeTriodeBass,
                                             &b.tubeTriodeGuitar, &b.tubeLtpPositive, &b.tubeLtpNegative});
    m_inputStageBass.configure(rate(), &b.tubeInputBass);
    m_inputStageGuitar.configure(rate(), &b.tubeInputGuitar);
    m_triodeBass.configure(rate(), &b.tubeTriodeBass);
    m_triodeGuitar.configure(rate(), &b.tubeTriodeGuitar);
    powerSection().prepare(*this, m_powerSupply);

    // The volumes are stored as 0 to 10 and set up as 0 to 1, so 5 becomes 0.5. The two pots
    // differ only in their capacitance, 100 pF for the bass channel and 120 pF for the guitar
    // channel.
    m_volumeBass.setup(tFLOAT(rate()), tFLOAT(1000000), tFLOAT(1e-10), tFLOAT(fixFloat(b.volumeBass) * 0.1f),
                       tFLOAT(-1), true, 0);
    m_volumeGuitar.setup(tFLOAT(rate()), tFLOAT(1000000), tFLOAT(1.2e-10), tFLOAT(fixFloat(b.volumeGuitar) * 0.1f),
                         tFLOAT(-1), true, 0);
    // Stages and pots are fresh at this point, so the loop also starts without a sample from the
    // previous run.
    m_feedbackState[0] = m_feedbackState[1] = 0;
    // This loop is normalised by the output stage and the positive half alone.
    const tFLOAT loop = snd3AmpLoopGain(m_outputStage.getGain() * m_ltpPositive.getGain());
    // The constants multiply to 0.3465, so the factor times the loop gain is 0.3465 per unit of
    // stored feedback. Both signs are allowed up to 10, which bounds that product to 3.465 either
    // way.
    m_feedbackFactor = tFLOAT(0.45f) / loop * tFLOAT(0.77f) *
                       tFLOAT(ovxcKnobValue(b.feedback, -kFeedbackHeld, kFeedbackHeld));
    m_feedbackHalfRateCut.clear();
    // The size of the loop's gain at half the sample rate, before the grid low pass. The sign of
    // the feedback is dropped because only the magnitude counts here. A stored feedback of 1 gives
    // 0.3465 * 3.13, about 1.08, and a feedback of 10 gives about 10.8.
    const float gain = std::fabs(float(m_feedbackFactor * loop)) * kHalfRateGain;
    // The cut gets the magnitude at half the rate and a function that gives it at other
    // frequencies, both including the grid's low pass. That filter must already be designed for
    // the current rate, so this has to stay after the power section's prepare.
    m_feedbackHalfRateCut.hold(gain * std::fabs(snd3HalfRateGain(m_ltpPositive.m_millerFilter[1])), [&](double w) {
        return std::abs(snd3FirstOrderResponse(m_ltpPositive.m_millerFilter[1], w)) * double(gain);
    });
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_08<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    // Both channels are listed, the silent one too, and so is the memory of the feedback cut.
    // Together with the feedback samples this covers the whole loop, where one bad value left
    // behind would keep going round.
    ovxcClearNonFiniteStages(m_signalIO.m_inputFilters, m_signalIO.m_outputFilters, m_tonestackBass, m_tonestackGuitar, m_inputStageBass,
                             m_inputStageGuitar, m_triodeBass, m_triodeGuitar, m_ltpPositive, m_ltpNegative,
                             m_outputStage, m_volumeBass, m_volumeGuitar, m_feedbackState, m_feedbackHalfRateCut.previous,
                             m_transformer, m_powerSupply);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_08<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const bool guitar = m_guitarChannel;
    // The channel's input stage, tone stack and volume run at full supply, a run ahead of the rest.
    const auto head = [&](tFLOAT x, int, int c) {
        x = m_signalIO.processInput(x, c);
        if (guitar)
        {
            const tFLOAT y = m_tonestackGuitar.process(snd3AmpInputStage(m_inputStageGuitar, x, c), c) * tFLOAT(0.15f);
            // With bright on, the signal passes through the pot's filter. With it off, only the
            // pot's plain ratio is applied and the filter does not run. The bass channel below has
            // no such choice.
            return m_bright ? m_volumeGuitar.process(y, c) : m_volumeGuitar.m_mix * y;
        }
        const tFLOAT y = m_tonestackBass.process(snd3AmpInputStage(m_inputStageBass, x, c), c) * tFLOAT(0.15f);
        return m_volumeBass.process(y, c);
    };
    snd3ForEachSampleAhead(buffers, frames, channelCount, head, [&](tFLOAT v, int, int c) {
        tFLOAT s0, s1, s2;
        // Taken before this sample loads the supply further down, so a loud sample lowers the
        // voltages only for those that follow.
        snd3AmpSupplyLevels(m_powerSupply, c, s0, s1, s2);
        const tFLOAT t = snd3AmpHold((guitar ? m_triodeGuitar : m_triodeBass).process(v, s2, c));
        tFLOAT plus, minus;
        // Drive scales the signal just before the phase inverter. The feedback joins there as
        // well, as the sample left by the previous pass, after going through the half-rate cut.
        m_ltpPositive.processLongTailedPair(t * m_drive, m_feedbackHalfRateCut.apply(m_feedbackState[c], c), &plus,
                                            &minus, s1, c);
        const tFLOAT o = snd3AmpHold(m_outputStage.processPushPull(snd3AmpHold(plus), snd3AmpHold(minus), s0, c));
        // Here the output signal loads the supply at full size, and recover follows within the
        // same sample.
        m_powerSupply.processSample(o, c);
        m_powerSupply.recover(c);
        // A plain transformer (no core) gives no tap: the loop then carries no feedback.
        tFLOAT tap = 0;
        const tFLOAT d = m_transformer.process(o, c, s0, &tap);
        // Stored for the next sample of this channel. It is taken from the transformer's tap,
        // ahead of the output filters and the output gain, so turning the output level does not
        // change the strength of the feedback.
        m_feedbackState[c] = snd3AmpHold(tap * m_feedbackFactor);
        return m_signalIO.processOutput(ovxFlushTiny(d), c) * m_outputGain;
    });
}

OVX_SUITE_EXCLUSION("amp_08", ovxSuiteCheck::hostilePresets, kSnd3AmpHostileBlocksReason);
OVX_SUITE_EXCLUSION("amp_08", ovxSuiteCheck::startsAtRest, kOvxcSupplyChargesAtPrepareReason);

void amp_08_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("amp_08", amp_08, OVX_CATEGORY_AMPS);
}

// The templates are compiled for these two combinations only; a further one would fail to link
// until it is added here.
template class amp_08<float, 0>;
template class amp_08<double, 1>;
