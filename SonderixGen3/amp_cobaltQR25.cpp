/*
 * Runs a two-channel amplifier whose settings live in the stored block and whose sound comes from
 * live values and stages derived from it. setParameter writes a control to both sides, OnPrepare
 * rebuilds the stages from the block, and processBlock reads the live side alone. The selected
 * channel goes through its own preamp and phase inverter into power tubes, supply, transformer and
 * output filters that both channels share. Because the supply depends on the power tubes' output,
 * everything from the inverter on runs sample by sample, while the preamp can run ahead. A new
 * control therefore needs a block field, a case in setParameter and its place in OnPrepare.
 */
#include "amp_cobaltQR25.h"

#include "ovxSuiteExclusions.h"
#include "Snd3NamedPreamp.h"
#include "ovxTrace.h"
#include "ovxTweakPages.h"
#include "ovxcGenericNative.h"
#include "ovxcTapers.h"
#include "ovxcTube3Lanes.h"

namespace
{
constexpr const char* kSource = "SonderixGen3/amp_cobaltQR25";
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
amp_cobaltQR25<tFLOAT, tQUALITYMODE>::amp_cobaltQR25(Sn_miscNativeAccess* engine)
    : Base(engine), cleanShelf1(1, 44100), cleanShelf2(1, 44100), dirtyShelf1(1, 44100), dirtyShelf2(1, 44100),
      dirtyShelf3(1, 44100), pairShelf(1, 44100), cleanShelf3(1, 44100)
{
    // The block has to be filled first, since the live values below are computed from it. During
    // construction the virtual call reaches this class's version, so the defaults written are this
    // amplifier's own.
    writeDefaults();
    // The channel and the gains agree with the stored block before the first prepare.
    cleanSelected = ovxcRecordSwitch::isOn(this->m_preset.cleanChannel);
    masterClean = tFLOAT(masterGain(this->m_preset.masterClean));
    masterDirty = tFLOAT(masterGain(this->m_preset.masterDirty));
    updateOutputGain();
    // The base holds the addresses of two words inside this object, the first and the last of its
    // members, so the object has to stay where it was constructed.
    this->pCheckGuardBytes00 = &m_guardStart;
    this->pCheckGuardBytes03 = &m_guardEnd;
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_cobaltQR25<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    CobaltQR25PresetBlock& b = this->m_preset;
    ovxcSignalIO<tFLOAT, tQUALITYMODE>::setDefaultRecord(&b.signalIO);
    b.signalIO.nominalInputLevel = 0.5f;
    b.outputLevel = 0.0f;
    b.cleanChannel = ovxcRecordSwitch::kOn;
    b.gainClean = 5.0f;
    b.gainDirty = 8.0f;
    b.masterClean = 8.0f;
    b.masterDirty = 4.5f;
    b.tonestackClean.bass = 6.0f;
    b.tonestackClean.treble = 6.0f;
    b.tonestackClean.middle = 4.0f;
    b.tonestackClean.typeId = 23;
    b.tonestackDirty.bass = b.tonestackDirty.middle = b.tonestackDirty.treble = 5.0f;
    b.tonestackDirty.typeId = 24;

    // The four preamp triodes: Co, Rk, Ck (0 keeps the type's), Rg, attenuation (NaN keeps the type's).
    struct Triode
    {
        ovxcTubeRecord* record;
        float co, ck, rg, att;
        bool noCathodeCapacitor;
    };
    // NaN marks "keep" here because 0 is a real setting: the dirty pair below asks for an
    // attenuation of 0 dB, and its negative half for a softness of 0. NaN compares unequal to
    // everything, itself included, so the marker has to be tested with isnan.
    const float keep = std::nanf("");
    // In this function the name Triode means the table row above and hides the class's alias for a
    // tube stage. V1A and V1B serve the clean channel, V2A and V2B the dirty one.
    for (const Triode& t : {Triode{&b.tubeV1A, 140.0f, 0.0f, 55.0f, -3.3f, true},
                            Triode{&b.tubeV1B, 18.0f, 22.0f, 0.0f, keep, false},
                            Triode{&b.tubeV2A, 340.0f, 22.0f, 61.0f, -2.0f, false},
                            Triode{&b.tubeV2B, 2.0f, 47.0f, 0.0f, -4.71f, false}})
    {
        // The type's defaults go in first, because they fill the record and would wipe out the
        // row's values if written later. What the row leaves alone, such as the attenuation of
        // V1B, keeps the value set here.
        ovxcTube35<double, 1>::setDefaultRecord(1, *t.record);
        t.record->supplyVoltage = 182.0f;
        t.record->couplingFrequency = t.co;
        t.record->cathodeResistor = 1.5f;
        if (t.ck != 0.0f)
            t.record->cathodeCapacitor = t.ck;
        t.record->plateLoad = 100.0f;
        t.record->gridResistor = t.rg;
        if (!std::isnan(t.att))
            t.record->attenuationDb = t.att;
        if (t.noCathodeCapacitor)
            t.record->noCathodeCapacitor = ovxcRecordSwitch::kOn;
    }

    // The halves of both long-tailed pairs and the reserved slot 9: Co, Rk, Rp, Rg, attenuation,
    // clip softness (NaN keeps the type's).
    struct Half
    {
        ovxcTubeRecord* record;
        float co, rk, rp, rg, att, softness;
    };
    // Within each pair the halves differ in plate load, 94 on the positive side and 100 on the
    // negative. The clean pair also has a higher coupling frequency than the dirty one, 25 against
    // 2, and 3 dB of attenuation where the dirty pair has none.
    for (const Half& h : {Half{&b.tubeCleanPairPositive, 25.0f, 1.6f, 94.0f, 2.0f, -3.0f, keep},
                          Half{&b.tubeCleanPairNegative, 25.0f, 1.6f, 100.0f, 2.0f, -3.0f, 1.0f},
                          Half{&b.tubeDirtyPairPositive, 2.0f, 1.6f, 94.0f, 2.0f, 0.0f, keep},
                          Half{&b.tubeDirtyPairNegative, 2.0f, 1.6f, 100.0f, 2.0f, 0.0f, 0.0f},
                          Half{&b.reservedSlot9, 2.0f, 1.62f, 94.0f, 0.0f, 0.0f, keep}})
    {
        Tube::setDefaultRecord(1, *h.record);
        h.record->supplyVoltage = 220.0f;
        h.record->couplingFrequency = h.co;
        h.record->cathodeResistor = h.rk;
        h.record->plateLoad = h.rp;
        h.record->gridResistor = h.rg;
        h.record->attenuationDb = h.att;
        h.record->noCathodeCapacitor = ovxcRecordSwitch::kOn;
        if (!std::isnan(h.softness))
            h.record->clipSoftness = h.softness;
    }

    // The output pair takes its bias from the fixed value of -11, which is why the cathode
    // resistor is 0 and the cathode capacitor is switched off: no bias voltage builds up across a
    // cathode resistor.
    Tube::setDefaultRecord(8, b.tubeOutput);
    b.tubeOutput.circuit = OVX_TUBE_PUSH_PULL;
    b.tubeOutput.character = 5;
    b.tubeOutput.supplyVoltage = 290.0f;
    b.tubeOutput.cathodeResistor = 0.0f;
    b.tubeOutput.plateLoad = 3.9f;
    b.tubeOutput.gridResistor = 1.5f;
    b.tubeOutput.noCathodeCapacitor = ovxcRecordSwitch::kOn;
    b.tubeOutput.fixedBias = -11.0f;
    b.tubeOutput.fixedBiasOn = ovxcRecordSwitch::kOn;
    b.tubeOutput.pushPullClass = 1.0f;

    ovxcPowerSupply<tFLOAT, tQUALITYMODE>::setDefaultRecord(2, &b.powerSupply);
    b.powerSupply.tapCapacitance = 22.0f;
    ovxcTransformer<tFLOAT, tQUALITYMODE>::setDefaultRecord(3, b.transformer);
}

template <typename tFLOAT, int tQUALITYMODE>
float amp_cobaltQR25<tFLOAT, tQUALITYMODE>::masterGain(float storedKnob) noexcept
{
    // The second argument is the gain at half turn: with the law in the header, knob 5 gives
    // 0.09^0.5 = 0.3. The constructor and setParameter both come through here, so a stored master
    // and a moved one give the same gain.
    return snd3PotTaper(storedKnob, 0.3f);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_cobaltQR25<tFLOAT, tQUALITYMODE>::updateOutputGain()
{
    // The result is cached so that processBlock needs no dB conversion. It has to be called again
    // whenever the stored level changes.
    outputGain = tFLOAT(snd3AmpOutputGain(this->m_preset.outputLevel, kOutputOffsetDb));
}

// Maps an id to its field in the block, or to null for an id that is not a float of this
// amplifier. Setter and getter share it, so they agree on which ids exist. The two output level
// ids lead to one field, and the channel switch is left out because it is stored as an integer
// word.
template <typename tFLOAT, int tQUALITYMODE>
float* amp_cobaltQR25<tFLOAT, tQUALITYMODE>::floatField(int id)
{
    CobaltQR25PresetBlock& b = this->m_preset;
    switch (id)
    {
    case kIdMasterClean: return &b.masterClean;
    case kIdMasterDirty: return &b.masterDirty;
    case kIdOutputLevelOld:
    case kIdOutputLevel: return &b.outputLevel;
    case kIdGainClean: return &b.gainClean;
    case kIdGainDirty: return &b.gainDirty;
    case kIdBassClean: return &b.tonestackClean.bass;
    case kIdMidClean: return &b.tonestackClean.middle;
    case kIdTrebleClean: return &b.tonestackClean.treble;
    case kIdBassDirty: return &b.tonestackDirty.bass;
    case kIdMidDirty: return &b.tonestackDirty.middle;
    case kIdTrebleDirty: return &b.tonestackDirty.treble;
    default: return nullptr;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_cobaltQR25<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool on)
{
    CobaltQR25PresetBlock& b = this->m_preset;
    // The switch changes the channel flag and nothing else: no stage is cleared, and the channel
    // that falls silent keeps its filter memories until it plays again.
    if (id == kIdClean)
    {
        b.cleanChannel = on ? ovxcRecordSwitch::kOn : 0;
        cleanSelected = on;
        return true;
    }
    float* field = floatField(id);
    if (field == nullptr)
        return false;
    *field = value;
    // The block keeps the value as it was sent, while the live gains are computed from the
    // sanitised copy.
    const float v = fixFloat(value);
    switch (id)
    {
    case kIdMasterClean: masterClean = tFLOAT(masterGain(v)); break;
    case kIdMasterDirty: masterDirty = tFLOAT(masterGain(v)); break;
    // The pot turns from 0.1 to 10.0 of its scale: never quite shut.
    case kIdGainClean: gainClean.setPosition10(tFLOAT(v * 0.99f + 0.1f)); break;
    // The dirty pot follows the same line as the clean one: knob 5 becomes 5 x 0.99 + 0.1 = 5.05.
    case kIdGainDirty: gainDirty.setPosition10(tFLOAT(v * 0.99f + 0.1f)); break;
    // The tone cases hand over the record, the live stack and the knob's index (0 bass, 1 middle,
    // 2 treble). They return at once and so skip the resending of the output level below.
    case kIdBassClean: snd3AmpSetToneKnob(b.tonestackClean, tonestackClean, 0, value); return true;
    case kIdMidClean: snd3AmpSetToneKnob(b.tonestackClean, tonestackClean, 1, value); return true;
    case kIdTrebleClean: snd3AmpSetToneKnob(b.tonestackClean, tonestackClean, 2, value); return true;
    case kIdBassDirty: snd3AmpSetToneKnob(b.tonestackDirty, tonestackDirty, 0, value); return true;
    case kIdMidDirty: snd3AmpSetToneKnob(b.tonestackDirty, tonestackDirty, 1, value); return true;
    case kIdTrebleDirty: snd3AmpSetToneKnob(b.tonestackDirty, tonestackDirty, 2, value); return true;
    // Only the two output level ids arrive here, since floatField has turned away unknown ids and
    // the other known ones have their own cases. A float id added to floatField without a case
    // would land here and be stored with no effect on the sound.
    default: updateOutputGain(); return true;
    }
    // Masters and gains send the stored level again, as the level control would.
    this->reapplyOutputLevel(b.outputLevel);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_cobaltQR25<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    if (id == kIdClean)
    {
        if (b)
            *b = ovxcRecordSwitch::isOn(this->m_preset.cleanChannel);
        return true;
    }
    const float* field = floatField(id);
    if (field == nullptr)
        return false;
    // The reader gets a sanitised copy, and the block's own value stays as it is. A null pointer
    // is accepted, and the answer then only says whether the id exists.
    if (f)
        *f = fixFloat(*field);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_cobaltQR25<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    CobaltQR25PresetBlock& b = this->m_preset;
    const auto arrow = [dialog] {
        dialog->addPicture("tweak_arrow_right.png", wxString(), -1, -1);
        dialog->advanceColumn();
    };
    // Each column puts the clean channel's part above the dirty one's, in the order the signal
    // meets them. The dialog gets the address of the block's record, and for tubes, supply and
    // signal stage that of the live stage too.
    dialog->addTube(&b.tubeV1A, "V1 A", &stageV1A, 0, 0);
    dialog->addTube(&b.tubeV2A, "V2 A", &stageV2A, 0, 0);
    dialog->advanceColumn();
    dialog->addTube(&b.tubeV1B, "V1 B", &stageV1B, 0, 0);
    dialog->addTube(&b.tubeV2B, "V2 B", &stageV2B, 0, 0);
    dialog->advanceColumn();
    arrow();
    dialog->addTonestack(&b.tonestackClean, "Tonestack", 0, -1, -1);
    dialog->addTonestack(&b.tonestackDirty, "Tonestack", 0, -1, -1);
    dialog->advanceColumn();
    arrow();
    dialog->addTube(&b.tubeCleanPairPositive, "LTP (Positive input)", &phaseInverterClean[0], 0, 0);
    dialog->addTube(&b.tubeCleanPairNegative, "LTP (Negative input)", &phaseInverterClean[1], 0, 0);
    dialog->addTube(&b.tubeDirtyPairPositive, "LTP (Positive input)", &phaseInverterDirty[0], 0, 0);
    dialog->addTube(&b.tubeDirtyPairNegative, "LTP (Negative input)", &phaseInverterDirty[1], 0, 0);
    dialog->advanceColumn();
    arrow();
    dialog->addTube(&b.tubeOutput, "Output stage", &powerTubes, 0, 0);
    dialog->advanceColumn();
    dialog->addPowerSupply(&b.powerSupply, &powerSupply);
    dialog->addTransformer(&b.transformer);
    dialog->addSignalIO(&b.signalIO, &signalIO);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_cobaltQR25<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "amp_cobaltQR25");
    CobaltQR25PresetBlock& b = this->m_preset;
    const auto rate = [this] { return this->getHostSampleRate(); };

    // The stages take held copies of their records: the block keeps what it holds.
    const ovxcSignalIORecord io = snd3HeldSignalIO(b.signalIO);
    signalIO.prepare(tFLOAT(rate()), &io);
    powerSupply.configure(tFLOAT(rate()), &b.powerSupply);
    // The call stands between the supply and the tubes because it takes the configured supply and
    // the addresses of the tube records, from which the tubes are configured next.
    snd3AmpWriteVoltageRatio(powerSupply, {&b.tubeV1A, &b.tubeV1B, &b.tubeV2A, &b.tubeV2B, &b.tubeCleanPairPositive,
                                           &b.tubeCleanPairNegative, &b.tubeDirtyPairPositive,
                                           &b.tubeDirtyPairNegative, &b.tubeOutput});
    snd3ConfigureTube(stageV1A, rate(), b.tubeV1A);
    snd3ConfigureTube(stageV1B, rate(), b.tubeV1B);
    snd3ConfigureTube(stageV2A, rate(), b.tubeV2A);
    snd3ConfigureTube(stageV2B, rate(), b.tubeV2B);
    snd3ConfigureTube(phaseInverterClean[0], rate(), b.tubeCleanPairPositive);
    snd3ConfigureTube(phaseInverterClean[1], rate(), b.tubeCleanPairNegative);
    // Both halves have to be configured before they are joined. From then on the pair is driven
    // through element 0, which is the one processBlock picks.
    phaseInverterClean[0].setupLongTailedPair(&phaseInverterClean[1], tFLOAT(16000));
    snd3ConfigureTube(phaseInverterDirty[0], rate(), b.tubeDirtyPairPositive);
    snd3ConfigureTube(phaseInverterDirty[1], rate(), b.tubeDirtyPairNegative);
    phaseInverterDirty[0].setupLongTailedPair(&phaseInverterDirty[1], tFLOAT(16000));
    snd3ConfigureTube(powerTubes, rate(), b.tubeOutput);
    // The sag depth is taken from the supply, so the supply has to be configured before the
    // transformer.
    transformer.configure(tFLOAT(rate()), snd3AmpTransformerForUse(b.transformer), snd3AmpSingleEnded(b.tubeOutput),
                          snd3AmpSagDepth(powerSupply));
    tonestackClean.configure(tFLOAT(rate()), b.tonestackClean);
    tonestackDirty.configure(tFLOAT(rate()), b.tonestackDirty);

    const tFLOAT q = tFLOAT(0.5f);
    const auto low = [&](Filter& f, float hz, float db) { f.initLowShelfCentred(tFLOAT(rate()), tFLOAT(hz), tFLOAT(db), q); };
    const auto high = [&](Filter& f, float hz, float db) { f.initHighShelfCentred(tFLOAT(rate()), tFLOAT(hz), tFLOAT(db), q); };
    // These shelves are fixed voicing that no knob moves, so they are designed only here, where
    // the sample rate is known. The constructor's 44100 just stands in until then.
    low(cleanShelf1, 1400, 0.62f);
    low(cleanShelf2, 200, -2);
    high(cleanShelf3, 16000, -3);
    low(dirtyShelf1, 20, 6);
    low(dirtyShelf2, 900, 0.5f);
    low(dirtyShelf3, 320, -0.7f);
    dirtyShelf3.setLevelDb(tFLOAT(-0.65f));
    high(pairShelf, 2500, -3);
    pairShelf.setLevelDb(tFLOAT(0.7f));

    // A 250 kOhm pot with a 100 pF bright capacitor into 470 kOhm, log taper.
    for (Split* pot : {&gainClean, &gainDirty})
        pot->setup(tFLOAT(rate()), tFLOAT(250000), tFLOAT(1e-10), tFLOAT(0.5f), tFLOAT(470000), true, 0);

    // The knobs come after the pots' setup, because a position can only be applied to a pot that
    // knows its rate and parts. Tone knobs are not sent, as the stacks were configured from their
    // records above. The output level needs no line of its own, since every gain and master sends
    // it again.
    this->setFloat(kIdGainClean, fixFloat(b.gainClean));
    this->setFloat(kIdGainDirty, fixFloat(b.gainDirty));
    this->setFloat(kIdMasterClean, fixFloat(b.masterClean));
    this->setFloat(kIdMasterDirty, fixFloat(b.masterDirty));
    this->setBool(kIdClean, ovxcRecordSwitch::isOn(b.cleanChannel));
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_cobaltQR25<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    // The list names every stage that carries memory from sample to sample. A stage added to the
    // class has to be added here too, or a NaN caught in it would survive into the next run.
    ovxcClearNonFiniteStages(signalIO.m_inputFilters, signalIO.m_outputFilters, stageV1A, gainClean, stageV1B,
                             tonestackClean, cleanShelf1, cleanShelf2, phaseInverterClean, dirtyShelf1, dirtyShelf2,
                             dirtyShelf3, pairShelf, stageV2A, gainDirty, stageV2B, tonestackDirty, cleanShelf3,
                             phaseInverterDirty, powerTubes, powerSupply, transformer);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_cobaltQR25<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    // Channel, master and output scale are read once, so they hold for the whole block.
    const bool clean = cleanSelected;
    const tFLOAT master = clean ? masterClean : masterDirty;
    // The dirty channel multiplies by the pot's m_mix alone, where the clean channel runs the
    // pot's full process with its bright capacitor.
    const tFLOAT dirtyWiper = gainDirty.m_mix;
    // Formed in double precision in both builds, as the mix-down build does.
    const tFLOAT outScale = tFLOAT(double(outputGain) * kOutputScale);
    const tFLOAT one = tFLOAT(1);
    Tube& inverter = clean ? phaseInverterClean[0] : phaseInverterDirty[0];
    // Everything before the phase inverters runs at full supply, a run ahead of the supply-coupled stages.
    const auto head = [&](tFLOAT x, int, int c) {
        // Nothing in this part may read the power supply: it runs for several samples before the
        // body has brought the supply up to date for them.
        x = signalIO.processInput(x, c);
        tFLOAT y;
        if (clean)
        {
            y = snd3AmpInputStage(stageV1A, x, c);
            y = gainClean.process(y, c);
            y = snd3AmpHold(stageV1B.process(y, one, c));
            y = tonestackClean.process(y, c);
            y = cleanShelf1.processFirstOrder(y, c);
            y = cleanShelf2.processFirstOrder(y, c);
            return cleanShelf3.processFirstOrder(y, c);
        }
        y = snd3AmpInputStage(stageV2A, x, c);
        y = y * dirtyWiper;
        y = snd3AmpHold(stageV2B.process(y, one, c));
        y = tonestackDirty.process(y, c);
        y = dirtyShelf1.processFirstOrder(y, c);
        y = dirtyShelf2.processFirstOrder(y, c);
        return dirtyShelf3.processFirstOrder(y, c);
    };
    ovxcLongTailedPairLanes longTailedPair(inverter);
    const auto body = [&](tFLOAT y, int, int c) {
        // Both supply levels are read before processSample below, so a sample is amplified with
        // the supply as the samples before it left it. That one-sample delay is what lets the sag
        // loop be computed without solving for its own output.
        const tFLOAT gOut = powerSupply.getStageSupply(0, c);
        const tFLOAT gPi = powerSupply.getStageSupply(1, c);
        tFLOAT p, n;
        longTailedPair.process(y, tFLOAT(0), &p, &n, gPi, c);
        // Only the positive half passes this shelf, so the two halves reach the power tubes
        // slightly unequal.
        p = pairShelf.processFirstOrder(p, c);
        // The master acts after the inverter and scales both halves, so it sets how hard the power
        // tubes are driven. The output scale comes after everything else and changes loudness
        // only.
        const tFLOAT t = snd3AmpHold(powerTubes.processPushPull(snd3AmpHold(p * master), snd3AmpHold(n * master), gOut, c));
        // The supply is loaded with the full tube output, while the transformer gets a quarter of
        // it.
        powerSupply.processSample(t, c);
        powerSupply.recover(c);
        tFLOAT z = transformer.process(tFLOAT(0.25f) * t, c, gOut, nullptr);
        z = signalIO.processOutput(ovxFlushTiny(z), c);
        return z * outScale;
    };
    snd3ForEachSampleAhead(buffers, frames, channelCount, head, body);
}

void amp_cobaltQR25_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("amp_cobaltQR25", amp_cobaltQR25, OVX_CATEGORY_AMPS);
}

OVX_SUITE_EXCLUSION("amp_cobaltQR25", ovxSuiteCheck::startsAtRest, kOvxcSupplyChargesAtPrepareReason);

// The member bodies are in this source file, so other files can link only the variants
// instantiated here: single precision with quality 0 and double precision with quality 1.
template class amp_cobaltQR25<float, 0>;
template class amp_cobaltQR25<double, 1>;
