/*
 * Builds an amplifier model from one stored preset block: five tube stages, an output stage, tone
 * stack, power supply, transformer and a negative feedback loop. The block holds the settings, and
 * the stages, filters and gains are derived from it. OnPrepare configures the stages for the
 * current rate, closes the loop and then sends the stored controls through the setters; later
 * changes reach setParameter, which stores the value and updates just what depends on it.
 * floatField and switchField map ids to block fields for both writing and reading, so the two
 * directions answer the same ids.
 */
#include "Snd3OstrelAmp.h"

#include "ovxCrackers.h"
#include "ovxTrace.h"
#include "ovxTweakPages.h"
#include "ovxcNonFiniteState.h"
#include "ovxcTubeStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using ovxCrackers::fixFloat;

namespace
{
// Lays a model's own tube values over a record that already holds its type's defaults. NaN in a
// field means "keep the default", so 0 remains a usable value. The capacitor switch can only be
// turned on here; false leaves the record's word alone.
void applyTubeValues(ovxcTubeRecord& r, const snd3OstrelTubeValues& v)
{
    const auto set = [](ovxcRecordFloat& field, float value) {
        if (!std::isnan(value))
            field = value;
    };
    set(r.couplingFrequency, v.coupling);
    set(r.supplyVoltage, v.supplyVoltage);
    set(r.cathodeResistor, v.cathodeResistor);
    set(r.cathodeCapacitor, v.cathodeCapacitor);
    set(r.plateLoad, v.plateLoad);
    set(r.gridResistor, v.gridResistor);
    if (v.noCathodeCapacitor)
        r.noCathodeCapacitor = ovxcRecordSwitch::kOn;
}

// A stored switch is a whole word: on is exactly kOn, and the readers below take any other value
// as off.
std::int32_t switchWord(bool on)
{
    return on ? ovxcRecordSwitch::kOn : 0;
}
}  // namespace

void snd3OstrelWriteDefaults(OstrelPresetBlock& b, const snd3OstrelDefaults& d)
{
    b.channel = ovxcRecordSwitch::kOn;
    b.drive = d.drive;
    b.rythm = d.rythm;
    b.master = d.master;
    b.midPullThick = ovxcRecordSwitch::kOn;
    b.brite = switchWord(d.brite);

    // The type defaults come first because they rewrite the record; the model's values and the
    // output stage's character and circuit would be lost if they were written earlier.
    for (int i = 0; i < 5; ++i)
        ovxcTube35<double, 1>::setDefaultRecord(1, b.tubeRecords[i]);
    ovxcTube3<double, 1>::setDefaultRecord(d.outputTubeType, b.tubeRecords[5]);
    for (int i = 0; i < 6; ++i)
        applyTubeValues(b.tubeRecords[i], d.tubes[i]);
    b.tubeRecords[5].character = 5;
    b.tubeRecords[5].circuit = OVX_TUBE_PUSH_PULL;

    b.outputAdjust = 0.0f;
    ovxcPowerSupply35<double, 1>::setDefaultRecord(1, b.powerSupplyRecord, 4);

    ovxcTransformerRecord& t = b.transformerRecord;
    t.matchingInteger = 3;
    t.primaryHighPass = 10.0f;
    t.secondaryLowPass = 12000.0f;
    t.directContribution = 0.05f;
    t.matchingCoefficient = -1.0f;
    t.fluxLeakage = 0.0003f;

    ovxcTonestackRecord& s = b.tonestackRecord;
    s.bass = d.bass;
    s.middle = d.middle;
    s.treble = d.treble;
    s.knob4 = 10.0f;
    s.typeId = d.tonestackType;
    const std::int32_t zero = 0;
    // Clears the four bytes at offset 32 of the whole record. The index subtracts where ownerData
    // begins, and memcpy avoids any alignment or aliasing trouble in the byte array.
    std::memcpy(s.ownerData + (32 - offsetof(ovxcTonestackRecord, ownerData)), &zero, sizeof zero);

    b.nfb = 1.0f;
    ovxcSignalIO<double, 1>::setDefaultRecord(&b.signalIORecord);
    b.signalIORecord.nominalInputLevel = 0.125f;
}

// Turns the stored output level in dB into a linear factor, with 40 dB as unity: 40 gives e^0 = 1,
// and 0 gives e^(-40 / 8.656), about 0.0098. The silence value gives exactly 0.
float snd3OstrelOutputLevel(float storedDb)
{
    // Sanitised first, because a NaN would fail both comparisons below and reach the exponential.
    const float db = fixFloat(storedDb);
    if (db == ovxSilenceDb)
        return 0.0f;
    // Beyond +72 dB (a damaged block) the factor would overflow; inside it the law holds as it is.
    const double offset = static_cast<double>(db > 72.0f ? 72.0f : db) - 40.0;
    // At the 72 dB cap this is e^(32 / 8.656), about 40.3, the largest factor returned.
    return std::exp(static_cast<float>(offset / 8.656));
}

template <typename tFLOAT, int tQUALITYMODE, int tFILTERS>
snd3OstrelAmp<tFLOAT, tQUALITYMODE, tFILTERS>::snd3OstrelAmp(Sn_miscNativeAccess* engine, const char* name,
                                                             FilterPlaces places)
    : snd3NumberedAmp<tFLOAT, tQUALITYMODE, OstrelPresetBlock>(engine), m_name(name), m_places(places)
{
    // A starting state only; the designs for the real rate are made in OnPrepare and by the
    // control updates.
    for (Filter& f : filters)
        f = Filter(OVX_FILTER_EQUALIZER, tFLOAT(44100));
    // The base keeps the addresses of this object's own guard words, so they hold only while the
    // object stays where it is. The destructor's check runs before these members are gone.
    this->pCheckGuardBytes00 = &m_guardStart;
    this->pCheckGuardBytes03 = &m_guardEnd;
}

template <typename tFLOAT, int tQUALITYMODE, int tFILTERS>
snd3OstrelAmp<tFLOAT, tQUALITYMODE, tFILTERS>::~snd3OstrelAmp()
{
    if (this->traceCorruptGuardBytes())
        trace("SonderixGen3/Snd3OstrelAmp", __LINE__, OVX_LOG_BUG, "Module %s had corrupt guard bytes when it was deleted", m_name);
}

// Finds the block field behind a float control, or null for an id this amp does not answer. Tone
// ids are translated first, so the switch lists only the others.
template <typename tFLOAT, int tQUALITYMODE, int tFILTERS>
float* snd3OstrelAmp<tFLOAT, tQUALITYMODE, tFILTERS>::floatField(int id)
{
    OstrelPresetBlock& b = this->m_preset;
    const int tone = snd3AmpToneKnob(id);
    if (tone >= 0)
        return &snd3AmpToneField(b.tonestackRecord, tone);
    switch (id)
    {
    case kDrive: return &b.drive;
    case kRythm: return &b.rythm;
    case kMaster: return &b.master;
    case OVX_PARAM_AMP_OUTPUT_OLD:
    case OVX_PARAM_AMP_OUTPUT: return &b.outputAdjust;
    default: return nullptr;
    }
}

template <typename tFLOAT, int tQUALITYMODE, int tFILTERS>
std::int32_t* snd3OstrelAmp<tFLOAT, tQUALITYMODE, tFILTERS>::switchField(int id)
{
    OstrelPresetBlock& b = this->m_preset;
    switch (id)
    {
    case kMidPullThick: return &b.midPullThick;
    case kBrite: return &b.brite;
    case kChannel: return &b.channel;
    default: return nullptr;
    }
}

template <typename tFLOAT, int tQUALITYMODE, int tFILTERS>
bool snd3OstrelAmp<tFLOAT, tQUALITYMODE, tFILTERS>::setParameter(int id, float value, int, bool on)
{
    if (std::int32_t* word = switchField(id))
    {
        *word = switchWord(on);
        // The thick switch acts in two places, the tone stack and the master filters, so both must
        // follow it. Brite shares its update with the rythm knob, and the channel shares its
        // update with the master knob.
        if (id == kMidPullThick)
        {
            tonestack.setSwitch(0, on ? 1 : 0);
            updateMasterFilters();
        }
        else if (id == kBrite)
            updateRythmFilters();
        else
        {
            rythmChannel = on;
            updateMasterFilters();
        }
        return true;
    }
    const int tone = snd3AmpToneKnob(id);
    if (tone >= 0)
    {
        snd3AmpSetToneKnob(this->m_preset.tonestackRecord, tonestack, tone, value);
        return true;
    }
    // The block is written before the updates below because they take no argument and must find
    // the new value in stored state. The value is stored as it came; getParameter sanitises it on
    // the way out.
    float* field = floatField(id);
    if (field == nullptr)
        return false;
    *field = value;
    switch (id)
    {
    case kDrive: driveStep(); break;
    case kRythm: updateRythmFilters(); break;
    case kMaster: updateMasterFilters(); break;
    // Only the two output ids get this far: tone ids returned earlier, and unknown ids gave a null
    // field.
    default: outputLevel = tFLOAT(snd3OstrelOutputLevel(value)); break;
    }
    return true;
}

template <typename tFLOAT, int tQUALITYMODE, int tFILTERS>
bool snd3OstrelAmp<tFLOAT, tQUALITYMODE, tFILTERS>::getParameter(int id, float* f, int*, bool* b)
{
    if (const std::int32_t* word = switchField(id))
    {
        // The result pointer may be null; the return value then still tells whether the id is
        // known.
        if (b)
            *b = *word == ovxcRecordSwitch::kOn;
        return true;
    }
    const float* field = floatField(id);
    if (field == nullptr)
        return false;
    if (f)
        *f = fixFloat(*field);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE, int tFILTERS>
void snd3OstrelAmp<tFLOAT, tQUALITYMODE, tFILTERS>::OnPrepare()
{
    // Both strings are named locals declared before the scope object, so the character pointers it
    // receives stay valid until it is destroyed.
    const std::string source = std::string("SonderixGen3/") + m_name;
    const std::string scopeName = m_name + std::string(tQUALITYMODE == 1 ? "<double, 1>" : "<float, 0>") + "::OnPrepare";
    ovxScopeTrace scope(source.c_str(), __LINE__, scopeName.c_str());
    OstrelPresetBlock& b = this->m_preset;
    // The supply charges from empty at every prepare, as a new one does: its configuration runs the
    // nodes from their present state, so without this a prepared-again amp would not sound like
    // a new one given the same block.
    powerSupply.clearHistory();
    powerSupply.configure(tFLOAT(rate()), b.powerSupplyRecord);
    signalIO.prepare(tFLOAT(rate()), &b.signalIORecord);
    v1a.configure(rate(), &b.tubeRecords[0]);
    v1b.configure(rate(), &b.tubeRecords[1]);
    v2a.configure(rate(), &b.tubeRecords[2]);
    ltpPositive.configure(rate(), &b.tubeRecords[3]);
    ltpNegative.configure(rate(), &b.tubeRecords[4]);
    // Must follow the configuration of ltpPositive, since it reads that stage's rate, corner and
    // bypass state and may redesign its filter.
    holdPhaseInverterGridLowPass();
    outputStage.configure(rate(), &b.tubeRecords[5]);
    transformer.configure(tFLOAT(rate()), snd3AmpTransformerForUse(b.transformerRecord),
                          snd3AmpSingleEnded(b.tubeRecords[5]), 0.1f);
    tonestack.configure(tFLOAT(rate()), b.tonestackRecord);

    // A gain that is 0 or not a number (an edited record) counts as 1: the loop stays finite.
    tFLOAT g = outputStage.getGain();
    if (!std::isfinite(static_cast<double>(g)))
        g = tFLOAT(1);
    g = snd3AmpLoopGain(g);
    // The loop feeds back earlier output, so samples left from the last run must not enter the new
    // one.
    feedbackSignal[0] = feedbackSignal[1] = 0;
    // The negative sign makes the feedback oppose the input, and dividing by the output stage's
    // gain keeps the loop from growing with it. With g = 20 and nfb = 1 this is -(1 / 20) * 0.18 /
    // 10 = -0.0009; nfb = 0 opens the loop.
    feedbackGain = -(tFLOAT(1) / g) * tFLOAT(0.18f) / tFLOAT(10) * tFLOAT(fixFloat(b.nfb));
    Filter& feedback = feedbackFilter();
    feedback.initHighPass(tFLOAT(rate()), tFLOAT(200), tFLOAT(0.5f));
    feedback.setLevel(feedbackGain);

    designFixedFilters();

    const auto on = [](std::int32_t word) { return word == ovxcRecordSwitch::kOn; };
    // The controls come last, when the stages they act on already run at the current rate.
    this->setBool(kMidPullThick, on(b.midPullThick));
    this->setBool(kBrite, on(b.brite));
    this->setBool(kChannel, on(b.channel));
    this->setFloat(kDrive, fixFloat(b.drive));
    this->setFloat(kRythm, fixFloat(b.rythm));
    this->setFloat(OVX_PARAM_AMP_BASS, fixFloat(b.tonestackRecord.bass));
    this->setFloat(OVX_PARAM_AMP_MID, fixFloat(b.tonestackRecord.middle));
    this->setFloat(OVX_PARAM_AMP_TREBLE, fixFloat(b.tonestackRecord.treble));
    this->setFloat(kMaster, fixFloat(b.master));
    this->reapplyOutputLevel(b.outputAdjust);
}

// The feedback loop closes over the previous sample, which turns its negative feedback positive
// near half the rate; at rates above twice the phase inverter's grid corner its grid low pass
// rolls the loop's treble off there. A slower rate (a host at 24 kHz and below in the real-time
// engine) has the stage leave that low pass out, and the loop then swung near half the rate at
// full level for good, with nothing played: the low pass is designed there at the filter's
// ceiling, 0.49 of the rate, instead. Every rate fast enough for the corner is left as it was.
template <typename tFLOAT, int tQUALITYMODE, int tFILTERS>
void snd3OstrelAmp<tFLOAT, tQUALITYMODE, tFILTERS>::holdPhaseInverterGridLowPass()
{
    const float corner = std::min(static_cast<float>(ltpPositive.m_millerFrequency), ovxcMillerCeilingHz);
    const float fs = static_cast<float>(ltpPositive.sampleRate());
    // With a corner of 15000 Hz, a rate of 22050 Hz has its half at 11025 and gets the redesign at
    // about 10805 Hz, while 48000 Hz has its half at 24000 and is left alone. A bypassed stage is
    // not touched.
    if (!ltpPositive.m_bypassed && corner > fs / 2.0f)
        ltpPositive.m_millerFilter.initLowPass(tFLOAT(fs), tFLOAT(corner), tFLOAT(0.5f));
}

template <typename tFLOAT, int tQUALITYMODE, int tFILTERS>
void snd3OstrelAmp<tFLOAT, tQUALITYMODE, tFILTERS>::OnUnprepare()
{
    // A stage with history that is added to the amp belongs in this list as well: a NaN left in a
    // recursive state returns with each later sample. The feedback pair is here for the same
    // reason.
    ovxcClearNonFiniteStages(signalIO.m_inputFilters, signalIO.m_outputFilters, filters, v1a, v1b, v2a, ltpPositive,
                             ltpNegative, outputStage, powerSupply, tonestack, feedbackSignal, transformer);
}

template <typename tFLOAT, int tQUALITYMODE, int tFILTERS>
bool snd3OstrelAmp<tFLOAT, tQUALITYMODE, tFILTERS>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    OstrelPresetBlock& b = this->m_preset;
    // Marks the five records whose defaults come from ovxcTube35; the output stage's record, made
    // by ovxcTube3, keeps its version.
    for (int i = 0; i < 5; ++i)
        b.tubeRecords[i].modelVersion = ovxcTubeRecord::kModelVersion35;
    tweakModuleDialog& d = *dialog;
    const auto arrow = [&d] { d.addPicture("tweak_arrow_right.png", wxString(), -1, -1); };
    // The calls follow the signal path, and their order is the layout: advanceColumn starts the
    // next column, so the two LTP tubes share one. The dialog receives pointers into the block and
    // to the running stages, so this module must outlive it.
    d.addTube(&b.tubeRecords[0], "V1a", &v1a, 0, 0);
    d.advanceColumn();
    d.addPicture("tweak_split_2.png", "Channel fork", -1, -1);
    d.advanceColumn();
    d.addTube(&b.tubeRecords[1], "V1b", &v1b, 0, 0);
    arrow();
    d.advanceColumn();
    d.addPicture("tweak_add_2.png", "Channel merge", -1, -1);
    d.advanceColumn();
    d.addTube(&b.tubeRecords[2], "V2a", &v2a, 0, 0);
    d.advanceColumn();
    d.addTonestack(&b.tonestackRecord, "Tonestack", 0, -1, -1);
    d.advanceColumn();
    arrow();
    d.advanceColumn();
    d.addTube(&b.tubeRecords[3], "LTP (Positive input)", &ltpPositive, 0, 0);
    d.addTube(&b.tubeRecords[4], "LTP (Negative input)", &ltpNegative, 0, 0);
    d.advanceColumn();
    arrow();
    d.advanceColumn();
    d.addTube(&b.tubeRecords[5], "Output stage", &outputStage, 0, 0);
    d.advanceColumn();
    d.addPowerSupply35(&b.powerSupplyRecord, &powerSupply);
    d.addTransformer(&b.transformerRecord);
    d.addNFB(&b.nfb);
    d.addSignalIO(&b.signalIORecord, &signalIO);
    return true;
}

// The filter count is part of the type, so each count needs both engine precisions here; a model
// with another count would need its own pair.
template class snd3OstrelAmp<float, 0, 20>;
template class snd3OstrelAmp<double, 1, 20>;
template class snd3OstrelAmp<float, 0, 24>;
template class snd3OstrelAmp<double, 1, 24>;
