/*
 * Models an amplifier whose normal, brilliant and tremolo channels play at the same time and meet
 * at a phase inverter, which drives a push-pull output stage. The settings live in the preset
 * record: writeDefaults fills it, setParameter changes a field together with the stage it belongs
 * to, and OnPrepare sets the stages up from it, which must happen before processBlock runs. Each
 * sample passes through three steps: the input stages, the chain that depends on the power supply,
 * and last the transformer and output filters. A channel whose volume stands at zero is skipped in
 * all of them.
 */
#include "amp_09.h"

#include "ovxSuiteExclusions.h"
#include "ovxTrace.h"
#include "ovxTweakPages.h"
#include "ovxcStageLaneSet.h"
#include "ovxcTube35Lanes.h"
#include "ovxcTube3Lanes.h"
#include "ovxcGenericNative.h"

#include <algorithm>

namespace
{
constexpr const char* kSource = "SonderixGen3/amp_09";
constexpr float kOutputOffsetDb = -42.0f;

// One row of triode settings, filled by position in writeDefaults, so reordering these fields
// would silently change every row there.
struct TubeDefaults
{
    float supply, rk, ck, rp, rg, attenuationDb;
};
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
amp_09<tFLOAT, tQUALITYMODE>::amp_09(Sn_miscNativeAccess* engine)
    : snd3NumberedAmp<tFLOAT, tQUALITYMODE, Amp09PresetBlock>(engine)
{
    // A virtual call made in a constructor resolves to this class's own version, so the record
    // holds this amplifier's defaults before anything reads it.
    writeDefaults();
    // The destructor's corruption check depends on these two addresses, so they must point at the
    // guards of this very object.
    this->pCheckGuardBytes00 = &m_guardStart;
    this->pCheckGuardBytes03 = &m_guardEnd;
}

template <typename tFLOAT, int tQUALITYMODE>
amp_09<tFLOAT, tQUALITYMODE>::~amp_09()
{
    if (this->traceCorruptGuardBytes())
        trace(kSource, __LINE__, OVX_LOG_BUG, "Module %s had corrupt guard bytes when it was deleted", moduleName());
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_09<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    Amp09PresetBlock& b = this->m_preset;
    ovxcSignalIO<tFLOAT, tQUALITYMODE>::setDefaultRecord(&b.signalIO);
    b.signalIO.nominalInputLevel = 0.125f;
    b.normalVolume = 3.0f;
    b.tremoloVolume = 7.0f;
    b.brilliantVolume = 10.0f;
    b.outputLevel = 0.0f;
    b.tonestack.bass = b.tonestack.middle = b.tonestack.treble = b.tonestack.knob4 = 5.0f;
    b.tonestack.typeId = 8;
    b.toneCut = b.tremoloSpeed = b.tremoloDepth = 0.0f;

    // Starts from the tube type's own defaults and then overwrites the fields of the row. Anything
    // special to one tube, such as a coupling frequency or character, therefore has to be set
    // after this call. The v35 flag must agree with the stage's type: the three channels' input
    // stages use the 35 model, the later triodes the other one.
    const auto triode = [](ovxcTubeRecord& r, bool v35, const TubeDefaults& d) {
        if (v35)
            ovxcTube35<double, 1>::setDefaultRecord(1, r);
        else
            Tube::setDefaultRecord(1, r);
        r.supplyVoltage = d.supply;
        r.cathodeResistor = d.rk;
        if (d.ck >= 0.0f)
            r.cathodeCapacitor = d.ck;
        r.plateLoad = d.rp;
        r.gridResistor = d.rg;
        r.attenuationDb = d.attenuationDb;
        r.clipSoftness = 1.0f;
    };
    constexpr float kTypeCk = -1.0f;  // the tube type's own cathode capacitor
    triode(b.tubeNormal, true, {320, 3.0f, 22, 220, 68, 0});
    triode(b.tubeBrilliant1, true, {320, 3.0f, 22, 220, 68, 0});
    b.tubeBrilliant1.couplingFrequency = 720.0f;
    triode(b.tubeBrilliant2, false, {320, 1.5f, 22, 100, 1.0f, 0});
    b.tubeBrilliant2.character = 3;
    triode(b.tubeTremolo1, true, {320, 2.2f, 25, 150, 68, 0});
    triode(b.tubeTremolo2, false, {320, 1.5f, 0.01f, 22, 20, -20});
    b.tubeTremolo2.dynamicBiasAmount = 3.0f;
    // Both branch triodes get identical settings, so the two branches differ by default only in
    // the filters ahead of them, banks B and C.
    for (ovxcTubeRecord* r : {&b.tubeTremolo3, &b.tubeTremolo4})
    {
        triode(*r, false, {320, 3.6f, kTypeCk, 70, 20, -12});
        r->dynamicBiasAmount = 3.0f;
        r->noCathodeCapacitor = ovxcRecordSwitch::kOn;
    }
    for (ovxcTubeRecord* r : {&b.tubeLtpPositive, &b.tubeLtpNegative})
    {
        triode(*r, false, {340, 1.0f, kTypeCk, 100, 2.0f, -3});
        r->noCathodeCapacitor = ovxcRecordSwitch::kOn;
    }
    Tube::setDefaultRecord(8, b.tubeOutput);
    b.tubeOutput.supplyVoltage = 350.0f;
    b.tubeOutput.cathodeResistor = 0.26f;
    b.tubeOutput.cathodeCapacitor = 25.0f;
    b.tubeOutput.gridResistor = 2.0f;
    b.tubeOutput.character = 5;
    b.tubeOutput.pushPullClass = 0.75f;
    b.tubeOutput.circuit = OVX_TUBE_PUSH_PULL;

    ovxcPowerSupply<tFLOAT, tQUALITYMODE>::setDefaultRecord(5, &b.powerSupply);
    ovxcTransformer<tFLOAT, tQUALITYMODE>::setDefaultRecord(5, b.transformer);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_09<tFLOAT, tQUALITYMODE>::updateOutputGain()
{
    const Amp09PresetBlock& b = this->m_preset;
    // The gain follows the loudest of the three volumes, not their sum. With the defaults 3, 7 and
    // 10 it is worked out for 10; moving the normal volume from 3 to 5 changes nothing, while
    // turning the brilliant volume to 0 makes it 7.
    const float loudest =
        std::max({snd3AmpKnob(b.normalVolume), snd3AmpKnob(b.tremoloVolume), snd3AmpKnob(b.brilliantVolume)});
    m_outputGain = tFLOAT(snd3AmpOutputGain(b.outputLevel, kOutputOffsetDb, loudest, 0.5f));
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_09<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool)
{
    Amp09PresetBlock& b = this->m_preset;
    // The record keeps the value as it was given, while the stages mostly get this repaired copy;
    // getParameter repairs the stored value again on its way out.
    const float v = fixFloat(value);
    // Shared by the three volumes. The pot takes a tenth of the knob, so 7 becomes position 0.7,
    // and the output level is applied again because updateOutputGain depends on the loudest
    // volume.
    const auto volume = [&](float& field, Split& pot) {
        field = value;
        pot.setPosition(tFLOAT(0.1f * v));
        this->reapplyOutputLevel(this->m_preset.outputLevel);
    };
    // Bass, treble, tone cut and output level each answer to two ids that reach the same field, so
    // either id may be used. An unknown id returns false and changes nothing.
    switch (id)
    {
    case kNormalVolume: volume(b.normalVolume, m_normalVolume); return true;
    case kTremoloVolume: volume(b.tremoloVolume, m_tremoloVolume); return true;
    case kBrilliantVolume: volume(b.brilliantVolume, m_brilliantVolume); return true;
    case kBass:
    case kBassAmp:
        b.tonestack.bass = value;
        m_tonestack.setBass(tFLOAT(v));
        return true;
    case kTreble:
    case kTrebleAmp:
        b.tonestack.treble = value;
        m_tonestack.setTreble(tFLOAT(v));
        return true;
    case kToneCut:
    case kToneCutAmp:
    {
        b.toneCut = value;
        // Held to the knob's range: a stored -1000 would make the cut a 600 dB boost.
        const tFLOAT db = tFLOAT(-0.6f * snd3AmpKnob(v));
        // Both halves of the push-pull drive get the same cut, which keeps them matched: knob 5
        // gives -3 dB on each, knob 10 gives -6 dB.
        m_toneCutA.setGainDb(db);
        m_toneCutB.setGainDb(db);
        return true;
    }
    case kOutputLevel:
    case kOutputLevelAmp:
        b.outputLevel = value;
        updateOutputGain();
        return true;
    case kTremoloDepth:
        b.tremoloDepth = value;
        // Held to the knob's range: the table's trough would otherwise push the tremolo triodes' bias
        // without bound.
        m_tremolo.setDepth(snd3AmpKnob(v));
        return true;
    case kTremoloSpeed:
        b.tremoloSpeed = value;
        // The knob maps linearly onto the tremolo's speed: 0 gives 2, 5 gives 4.5 and 10 gives 7.
        m_tremolo.setSpeed(2.0f + 0.5f * v);
        return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_09<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    const Amp09PresetBlock& b = this->m_preset;
    float stored;
    switch (id)
    {
    case kNormalVolume: stored = b.normalVolume; break;
    case kTremoloVolume: stored = b.tremoloVolume; break;
    case kBrilliantVolume: stored = b.brilliantVolume; break;
    case kBass:
    case kBassAmp: stored = b.tonestack.bass; break;
    case kTreble:
    case kTrebleAmp: stored = b.tonestack.treble; break;
    case kToneCut:
    case kToneCutAmp: stored = b.toneCut; break;
    case kOutputLevel:
    case kOutputLevelAmp: stored = b.outputLevel; break;
    case kTremoloDepth: stored = b.tremoloDepth; break;
    case kTremoloSpeed: stored = b.tremoloSpeed; break;
    default: return false;
    }
    // With a null f the call still reports whether the id is known.
    if (f)
        *f = fixFloat(stored);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_09<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    Amp09PresetBlock& b = this->m_preset;
    // Fills an empty place, so that each of the first four columns has three entries and the rows
    // keep to one channel: brilliant on top, tremolo in the middle, normal at the bottom.
    const auto nothing = [dialog] { dialog->addPicture("tweak_nothing.png", wxString(), -1, -1); };
    dialog->addTube(&b.tubeBrilliant1, "Brilliant channel", &m_brilliantStage1, 0, 0);
    dialog->addTube(&b.tubeTremolo1, "Tremolo channel", &m_tremoloStage1, 0, 0);
    dialog->addTube(&b.tubeNormal, "Normal channel", &m_normalStage, 0, 0);
    dialog->advanceColumn();
    dialog->addTube(&b.tubeBrilliant2, "Brilliant channel", &m_brilliantStage2, 0, 0);
    dialog->addTube(&b.tubeTremolo2, "Tremolo channel", &m_tremoloStage2, 0, 0);
    nothing();
    dialog->advanceColumn();
    dialog->addTonestack(&b.tonestack, "Tonestack", 0, -1, -1);
    dialog->addTube(&b.tubeTremolo3, "Tremolo channel", &m_tremoloStage3, 0, 0);
    nothing();
    dialog->advanceColumn();
    nothing();
    dialog->addTube(&b.tubeTremolo4, "Tremolo channel", &m_tremoloStage4, 0, 0);
    nothing();
    dialog->advanceColumn();
    powerSection().addPages(*dialog, b.powerSupply, m_powerSupply, b.transformer, nullptr, b.signalIO, m_signalIO,
                            true);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_09<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "amp_09");
    Amp09PresetBlock& b = this->m_preset;
    const auto rate = [this] { return this->getHostSampleRate(); };

    m_signalIO.prepare(tFLOAT(rate()), &b.signalIO);
    m_powerSupply.configure(tFLOAT(rate()), &b.powerSupply);
    // Has to stand between the supply's configure and the tubes': it uses the configured supply to
    // write into the tube records, which the configure calls below then read.
    snd3AmpWriteVoltageRatio(m_powerSupply, {&b.tubeNormal, &b.tubeBrilliant1, &b.tubeBrilliant2, &b.tubeTremolo1,
                                             &b.tubeTremolo2, &b.tubeTremolo3, &b.tubeTremolo4, &b.tubeLtpPositive,
                                             &b.tubeLtpNegative, &b.tubeOutput});
    m_normalStage.configure(rate(), &b.tubeNormal);
    m_brilliantStage1.configure(rate(), &b.tubeBrilliant1);
    m_brilliantStage2.configure(rate(), &b.tubeBrilliant2);

    ovxcTremoloRecord tremolo;
    tremolo.speed = b.tremoloSpeed;
    tremolo.depth = b.tremoloDepth;
    tremolo.mode = ovxcRecordSwitch::kOn;
    m_tremolo.setup(tFLOAT(rate()), tremolo);
    // The record above carries the raw knob values. Sending both through their ids applies the
    // mapping of setParameter, so a stored speed of 0 runs at 2 and the depth is held to its
    // range.
    this->setFloat(kTremoloSpeed, fixFloat(b.tremoloSpeed));
    this->setFloat(kTremoloDepth, fixFloat(b.tremoloDepth));

    m_tremoloStage1.configure(rate(), &b.tubeTremolo1);
    m_tremoloStage2.configure(rate(), &b.tubeTremolo2);
    m_tremoloStage3.configure(rate(), &b.tubeTremolo3);
    m_tremoloStage4.configure(rate(), &b.tubeTremolo4);
    powerSection().prepare(*this, m_powerSupply);
    m_tonestack.configure(tFLOAT(rate()), b.tonestack);
    // The shelf starts flat at 0 dB and is copied for the other half; the stored tone cut is
    // applied further down through kToneCutAmp, which needs both filters initialised first.
    m_toneCutA.initHighShelf(tFLOAT(rate()), tFLOAT(400), tFLOAT(0), tFLOAT(0.5f));
    m_toneCutB = m_toneCutA;

    // The same tenth-of-the-knob scale as in setParameter, so a stored 3 starts the pot at 0.3.
    const auto position = [](float stored) { return tFLOAT(fixFloat(stored) * 0.1f); };
    m_normalVolume.setup(tFLOAT(rate()), tFLOAT(1000000), tFLOAT(1e-10), position(b.normalVolume), tFLOAT(-1), true, 0);
    m_brilliantVolume.setup(tFLOAT(rate()), tFLOAT(470000), tFLOAT(1.2e-10), position(b.brilliantVolume), tFLOAT(-1),
                            true, 0);
    m_tremoloVolume.setup(tFLOAT(rate()), tFLOAT(1000000), tFLOAT(1e-10), position(b.tremoloVolume), tFLOAT(-1), true,
                          0);
    // The pots already stand at their positions; going through the volume ids also has the output
    // level applied again, so the output gain matches the stored volumes before the first block.
    this->setFloat(kNormalVolume, fixFloat(b.normalVolume));
    this->setFloat(kTremoloVolume, fixFloat(b.tremoloVolume));
    this->setFloat(kToneCutAmp, fixFloat(b.toneCut));

    const tFLOAT fs = tFLOAT(rate());
    const tFLOAT q = tFLOAT(0.5f);
    m_filterBankA[0].initHighPass(fs, tFLOAT(340), q);
    // At 0 dB a shelf is flat, so the tremolo channel's tone after the tremolo comes from the two
    // high passes, at 340 and 100 Hz. Giving one of the three shelves a gain would bring it into
    // play.
    m_filterBankA[1].initLowShelf(fs, tFLOAT(300), tFLOAT(0), q);
    m_filterBankA[2].initLowShelf(fs, tFLOAT(270), tFLOAT(0), q);
    m_filterBankA[3].initLowShelf(fs, tFLOAT(190), tFLOAT(0), q);
    m_filterBankA[4].initHighPass(fs, tFLOAT(100), q);
    m_filterBankB[0].initLowPass(fs, tFLOAT(3700), q);
    m_filterBankB[1].initEqualizer(fs, tFLOAT(8500), tFLOAT(3), tFLOAT(0.7f));
    m_filterBankC[0].initEqualizer(fs, tFLOAT(800), tFLOAT(-3), q);
    m_filterBankC[1].initEqualizer(fs, tFLOAT(9000), tFLOAT(3), q);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_09<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    // A NaN in a recursive filter or a stage's memory feeds itself for ever, so whatever carries
    // signal from one sample to the next belongs in this list. A newly added stage with memory has
    // to be added here too.
    ovxcClearNonFiniteStages(m_signalIO.m_inputFilters, m_signalIO.m_outputFilters, m_normalStage, m_brilliantStage1, m_brilliantStage2,
                             m_tremoloStage1, m_tremoloStage2, m_tremoloStage3, m_tremoloStage4, m_ltpPositive,
                             m_ltpNegative, m_outputStage, m_powerSupply, m_normalVolume, m_tremoloVolume,
                             m_brilliantVolume, m_tonestack, m_transformer, m_filterBankA, m_filterBankB,
                             m_filterBankC, m_toneCutA, m_toneCutB, m_tremolo);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_09<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    m_tremolo.setChannelCount(channelCount);
    // Read once per block, so the input step and the chain agree on which channels run. A skipped
    // channel's stages are not stepped and keep their memory as it was.
    const bool tremoloOn = !m_tremoloVolume.m_atZero;
    const bool normalOn = !m_normalVolume.m_atZero;
    const bool brilliantOn = !m_brilliantVolume.m_atZero;
    // The input filters and the three channels' input stages run at full supply, a run ahead.
    struct Inputs
    {
        tFLOAT tremolo, normal, brilliant;
    };
    // The output stage's signal and the supply it ran at, for the transformer and the output filters
    // behind it (nothing of theirs feeds back).
    struct Stage
    {
        tFLOAT o, s0;
    };
    // Stages that run side by side step together on the lanes of a vector: the tremolo and
    // brilliant channels' input stages, their second stages, the tremolo channel's two branches,
    // the tremolo's own two stages and the phase inverter's two halves.
    using InputSet = ovxcStageLaneSet<ovxcTube35Lanes<double, 1>>;
    using InputLanes = InputSet::Lanes;
    using StageSet = ovxcStageLaneSet<ovxcTube3Lanes<tFLOAT, tQUALITYMODE>>;
    using Lanes = typename StageSet::Lanes;
    // Each set pairs two stages that have no need of each other's output within the same sample;
    // only such stages can share one vector step.
    InputSet firsts(m_tremoloStage1, m_brilliantStage1);
    StageSet seconds(m_tremoloStage2, m_brilliantStage2);
    StageSet branches(m_tremoloStage3, m_tremoloStage4);
    auto tremoloStages = m_tremolo.tubeSet();
    ovxcLongTailedPairLanes longTailedPair(m_ltpPositive);
    const auto head = [&](tFLOAT x, int, int c) {
        const tFLOAT s = m_signalIO.processInput(x, c);
        Inputs in{0, 0, 0};
        tFLOAT brilliant = 0;
        if (tremoloOn && brilliantOn)
        {
            // Input stages are always taken: their step has no first sample of its own.
            const double d = static_cast<double>(s);
            const InputLanes y = firsts.lanes(c)->stepInputStage(InputLanes{d, d});
            in.tremolo = static_cast<tFLOAT>(y[0]);
            brilliant = static_cast<tFLOAT>(y[1]);
        }
        else if (tremoloOn)
            in.tremolo = snd3AmpInputStage(m_tremoloStage1, s, c);
        // The normal channel has no second triode: it goes straight from its pot to the phase
        // inverter, with its sign turned against the brilliant signal it is added to.
        if (normalOn)
            in.normal = -m_normalVolume.m_mix * snd3AmpInputStage(m_normalStage, s, c);
        if (brilliantOn)
        {
            if (!tremoloOn)
                brilliant = snd3AmpInputStage(m_brilliantStage1, s, c);
            // The brilliant volume sits ahead of the second triode, so turning it up also drives
            // that triode harder. The tremolo volume comes after all of its channel's triodes and
            // only scales the result.
            in.brilliant = brilliant * m_brilliantVolume.m_mix;
        }
        return in;
    };
    // The supply-coupled chain inlined whole, as amp_07 has it.
    snd3ForEachSampleAround(buffers, frames, channelCount, head, [&](const Inputs& in, int, int c) __attribute__((flatten)) {
        // The three supplies are read before any stage runs and stay fixed for the whole sample:
        // s2 feeds the second stages and tremolo branches, s1 the phase inverter and output stage,
        // and s0 travels on to the transformer.
        const tFLOAT s0 = m_powerSupply.getStageSupply(0, c);
        const tFLOAT s1 = m_powerSupply.getStageSupply(1, c);
        const tFLOAT s2 = m_powerSupply.getStageSupply(2, c);

        // The second stages' held outputs.
        tFLOAT v = 0, w = 0;
        // Null when either channel is off or the set has no lanes for this channel index; each
        // active stage is then stepped singly with the same input and supply.
        auto* pair = tremoloOn && brilliantOn ? seconds.lanes(c) : nullptr;
        if (pair)
        {
            const Lanes y = pair->step(Lanes{in.tremolo, in.brilliant}, Lanes{s2, s2});
            v = snd3AmpHold(y[0]);
            w = snd3AmpHold(y[1]);
        }
        else
        {
            if (tremoloOn)
                v = snd3AmpHold(m_tremoloStage2.process(in.tremolo, s2, c));
            if (brilliantOn)
                w = snd3AmpHold(m_brilliantStage2.process(in.brilliant, s2, c));
        }

        tFLOAT tremolo = 0;
        if (tremoloOn)
        {
            // The two branches step by step side by side, so the processor has both in hand at once.
            const tFLOAT b0 = m_filterBankB[0].processFirstOrder(v, c);
            const tFLOAT c0 = m_filterBankC[0].processBiquad(v, c);
            const tFLOAT b1 = m_filterBankB[1].processBiquad(b0, c);
            const tFLOAT c1 = m_filterBankC[1].processBiquad(c0, c);
            tFLOAT a, b;
            if (auto* lanes = branches.lanes(c))
            {
                const Lanes y = lanes->step(Lanes{b1, c1}, Lanes{s2, s2});
                a = y[0];
                b = y[1];
            }
            else
            {
                a = m_tremoloStage3.process(b1, s2, c);
                b = m_tremoloStage4.process(c1, s2, c);
            }
            // The 0.05 here and the 20 on the next line multiply to 1, so the level is kept while
            // the tremolo's own stages work on a signal a twentieth the size.
            const tFLOAT branchSum = tFLOAT(0.05f) * (snd3AmpHold(a) + snd3AmpHold(b));
            tFLOAT t = tFLOAT(20) * m_tremolo.process(branchSum, c, tremoloStages);
            for (Filter& f : m_filterBankA)
                t = f.processFirstOrder(t, c);
            tremolo = t * m_tremoloVolume.m_mix;
        }
        const tFLOAT normal = in.normal;
        tFLOAT brilliant = 0;
        if (brilliantOn)
            brilliant = m_tonestack.process(w, c);

        tFLOAT plus, minus;
        // Normal and brilliant share one input of the phase inverter and the tremolo channel has
        // the other; a channel that is off contributes zero.
        longTailedPair.process(normal + brilliant, tremolo, &plus, &minus, s1, c);
        const tFLOAT o = snd3AmpHold(m_outputStage.processPushPull(m_toneCutA.processBiquad(snd3AmpHold(plus), c),
                                                                   m_toneCutB.processBiquad(snd3AmpHold(minus), c), s1, c));
        // The supply is charged with this sample's output only after the stages have used it, so
        // the load can act on them from the next sample on. That one-sample delay is what lets the
        // loop be computed without solving for both at once.
        m_powerSupply.processSample(o, c);
        m_powerSupply.recover(c);
        return Stage{o, s0};
    }, [&](const Stage& out, int, int c) {
        // Uses the s0 kept from this very sample, since the supply has already moved on by the
        // time this step runs.
        const tFLOAT y = m_signalIO.processOutput(ovxFlushTiny(m_transformer.process(out.o, c, out.s0, nullptr)), c);
        return y * m_outputGain * tFLOAT(4.5f);
    });
}

void amp_09_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("amp_09", amp_09, OVX_CATEGORY_AMPS);
}

OVX_SUITE_EXCLUSION("amp_09", ovxSuiteCheck::startsAtRest, kOvxcSupplyChargesAtPrepareReason);

// The member functions are defined in this source file, so only the combinations instantiated here
// can be linked from elsewhere; another precision or quality mode needs its own line.
template class amp_09<float, 0>;
template class amp_09<double, 1>;
