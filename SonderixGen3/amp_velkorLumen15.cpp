/*
 * Models a valve amplifier with spring reverb, from preset block to finished sample. The knobs are
 * stored in the preset block; the gain and volume knobs become shelf filters through measured
 * tables, while the tone and reverb knobs go to their own stages. OnPrepare configures the stages
 * from that block and the sample rate, and has to run before processBlock uses them. Audio then
 * passes the input stage, gain pot, gain stage, tone stack, volume pot, reverb mix, phase
 * inverter, power tubes and transformer. The power stage's output loads a supply whose sag reaches
 * the later stages one sample afterwards.
 */
#include "amp_velkorLumen15.h"

#include "ovxStoredRecords.h"
#include "ovxSuiteExclusions.h"
#include "ovxTrace.h"
#include "ovxTweakPages.h"
#include "ovxcGenericNative.h"
#include "ovxcTapers.h"
#include "ovxcTube3Lanes.h"

#include <cmath>

namespace
{
constexpr const char* kSource = "SonderixGen3/amp_velkorLumen15";

// The pot networks measured at tapers from 1 (knob 10) down to 0.001, as (taper, value) pairs; the
// points at 0.001 only close the tables (the taper never falls below 0.01).
constexpr float kGainFrequency[] = {1, 257.428f, 0.001f, 257.428f};
constexpr float kGainShelfDb[] = {1,     -0.927f, 0.5f,  -0.517f, 0.25f, -0.517f, 0.1f,   -0.517f,
                                  0.05f, -0.517f, 0.02f, -0.592f, 0.01f, -0.592f, 0.001f, -0.592f};
constexpr float kGainLevelDb[] = {1,     -5.709f,  0.5f,  -13.56f,  0.25f, -19.066f, 0.1f,   -26.219f,
                                  0.05f, -31.854f, 0.02f, -39.535f, 0.01f, -45.466f, 0.001f, -65.4f};
constexpr float kGainFrequency1[] = {1,     30.896f, 0.5f,  23.587f, 0.25f, 21.033f, 0.1f,   21.033f,
                                     0.05f, 21.033f, 0.02f, 21.033f, 0.01f, 21.033f, 0.001f, 21.033f};
constexpr float kGainShelfDb1[] = {1,     1.043f, 0.5f,  4.919f, 0.25f, 6.591f, 0.1f,   6.591f,
                                   0.05f, 6.74f,  0.02f, 6.89f,  0.01f, 6.89f,  0.001f, 6.89f};
// Of the volume network only the level follows the knob. The other four tables hold the same value
// at both ends, so its two shelves keep their shape at every setting.
constexpr float kVolumeFrequency[] = {1, 277.254f, 0.001f, 277.254f};
constexpr float kVolumeShelfDb[] = {1, -1.043f, 0.001f, -1.043f};
constexpr float kVolumeLevelDb[] = {1, 0.146f, 0.1f, -19.838f, 0.01f, -39.822f, 0.001f, -59.822f};
constexpr float kVolumeFrequency1[] = {1, 14.678f, 0.001f, 14.678f};
constexpr float kVolumeShelfDb1[] = {1, 4.847f, 0.001f, 4.847f};

// One pot network's tables: (pointer, pair count) of each shelf value.
struct PotTables
{
    // The pointers refer to the constant arrays above and own nothing. Counts are in pairs, not in
    // floats.
    const float *frequency, *gainDb, *levelDb, *frequency1, *gainDb1;
    int nFrequency, nGainDb, nLevelDb, nFrequency1, nGainDb1;
};
// Taking the arrays by reference lets the compiler deduce their lengths, so a table can gain or
// lose points without a count to update. Halving turns floats into pairs: kGainFrequency has 4
// floats and gives 2 pairs, kGainShelfDb has 16 and gives 8.
template <int a, int b, int c, int d, int e>
constexpr PotTables potTables(const float (&f)[a], const float (&g)[b], const float (&l)[c], const float (&f1)[d],
                              const float (&g1)[e])
{
    return {f, g, l, f1, g1, a / 2, b / 2, c / 2, d / 2, e / 2};
}
constexpr PotTables kGainTables = potTables(kGainFrequency, kGainShelfDb, kGainLevelDb, kGainFrequency1, kGainShelfDb1);
constexpr PotTables kVolumeTables =
    potTables(kVolumeFrequency, kVolumeShelfDb, kVolumeLevelDb, kVolumeFrequency1, kVolumeShelfDb1);

// The reverb send: the volume network's output into the tank.
constexpr double kReverbSend = 0.33 * 0.25;
// The phase inverter's negative output against its positive one.
constexpr double kNegativeHalf = 0.917;
// The share of the power stage's output that loads the supply.
constexpr double kSupplyLoad = 4.0 / 25.0;
constexpr double kOutputScale = 0.008828125;

// A knob's taper: 0.01^(1 - knob / 10), the knob sanitised and the tenth formed in double precision.
float potTaper(float storedKnob) noexcept
{
    const float position = static_cast<float>(static_cast<double>(ovxCrackers::fixFloat(storedKnob)) * 0.1);
    // Knob 10 gives position 1 and taper 1, knob 5 gives 0.01^0.5 = 0.1, and knob 0 gives 0.01.
    // The default knob of 7 gives 0.01^0.3, about 0.251.
    return logTaper10(position);
}

// A network's shelves at a stored knob: the taper, then each value looked up at it.
Lumen15PotShelves potShelves(float storedKnob, const PotTables& tables) noexcept
{
    const float t = potTaper(storedKnob);
    // The values are matched to the result's fields by position, so this order has to follow the
    // struct's declaration. At knob 5 the taper is 0.1, a point of the gain table, and the level
    // comes out at -26.219 dB.
    return {t,
            interpolateBreakpoints(tables.frequency, tables.nFrequency, t),
            interpolateBreakpoints(tables.gainDb, tables.nGainDb, t),
            interpolateBreakpoints(tables.levelDb, tables.nLevelDb, t),
            interpolateBreakpoints(tables.frequency1, tables.nFrequency1, t),
            interpolateBreakpoints(tables.gainDb1, tables.nGainDb1, t)};
}

template <typename tFLOAT>
tFLOAT scaled(tFLOAT x, double factor) noexcept
{
    // The product is formed in double precision and rounded once on return, so the float build
    // does not round the factor first.
    return static_cast<tFLOAT>(static_cast<double>(x) * factor);
}
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
amp_velkorLumen15<tFLOAT, tQUALITYMODE>::amp_velkorLumen15(Sn_miscNativeAccess* engine) : Base(engine)
{
    // The block gets its defaults at construction, before a preset is loaded or a stage is
    // prepared.
    writeDefaults();
    // A missing or damaged spring impulse costs one line in the session log; the amp plays dry.
    springReverb.reportFailuresInTheLogOnly();
    // The base receives the addresses of this object's own guard members, so they hold only while
    // the object stays where it was built.
    this->pCheckGuardBytes00 = &m_guardStart;
    this->pCheckGuardBytes03 = &m_guardEnd;
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorLumen15<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    Lumen15PresetBlock& b = this->m_preset;
    ovxcSignalIO<tFLOAT, tQUALITYMODE>::setDefaultRecord(&b.signalIO);
    b.signalIO.nominalInputLevel = 1.0f;

    struct Triode
    {
        ovxcTubeRecord* record;
        float co, rk, rg;
    };
    // The two triodes differ only in coupling frequency, cathode resistor and grid resistor; the
    // loop body gives them the rest in common.
    for (const Triode& t : {Triode{&b.tubeV1, 33.0f, 1.5f, 68.0f}, Triode{&b.tubeV2, 1.0f, 0.82f, 200.0f}})
    {
        // The general defaults go in first, because the assignments below replace some of them for
        // this amp.
        ovxcTube35<double, 1>::setDefaultRecord(1, *t.record);
        t.record->couplingFrequency = t.co;
        t.record->supplyVoltage = 160.0f;
        t.record->cathodeResistor = t.rk;
        t.record->cathodeCapacitor = 1.0f;
        t.record->plateLoad = 100.0f;
        t.record->gridResistor = t.rg;
    }

    b.tonestack.bass = b.tonestack.middle = b.tonestack.treble = 7.0f;
    b.tonestack.typeId = 29;

    Tube::setDefaultRecord(1, b.tubePhaseInverterP);
    b.tubePhaseInverterP.couplingFrequency = 15.0f;
    b.tubePhaseInverterP.supplyVoltage = 223.0f;
    b.tubePhaseInverterP.cathodeResistor = 0.82f;
    b.tubePhaseInverterP.plateLoad = 100.0f;
    b.tubePhaseInverterP.gridResistor = 1.0f;
    b.tubePhaseInverterP.noCathodeCapacitor = ovxcRecordSwitch::kOn;
    // The negative half starts as a copy, so this line must stay below the positive half's
    // settings. Only the plate load then differs, 82 against 100.
    b.tubePhaseInverterN = b.tubePhaseInverterP;
    b.tubePhaseInverterN.plateLoad = 82.0f;

    Tube::setDefaultRecord(8, b.tubePower);
    b.tubePower.supplyVoltage = 305.0f;
    b.tubePower.pushPullClass = 1.0f;
    b.tubePower.circuit = OVX_TUBE_PUSH_PULL;
    b.tubePower.cathodeResistor = 0.1f;
    b.tubePower.cathodeCapacitor = 50.0f;
    b.tubePower.plateLoad = 4.0f;
    b.tubePower.gridResistor = 8.2f;

    ovxcPowerSupply35<tFLOAT, tQUALITYMODE>::setDefaultRecord(1, b.powerSupply, 3);

    b.transformer.matchingInteger = 5;
    b.transformer.primaryHighPass = 10.0f;
    b.transformer.secondaryLowPass = 14000.0f;
    b.transformer.directContribution = 0.05f;
    b.transformer.matchingCoefficient = 0.5f;
    b.transformer.fluxLeakage = 0.0003f;

    // Both pots default to 7, a taper of about 0.251. That lies next to the gain table's 0.25
    // point, so the gain network's level is close to -19 dB.
    b.gain = 7.0f;
    b.volume = 7.0f;

    IRSettings::setDefaults(b.springReverb);
    b.springReverb.halfRate = ovxcRecordSwitch::kOn;
    b.springReverb.writeName(kSpringImpulse);
}

// The result depends on the knob alone, not on the sample rate or the current preset.
// updatePotFilters turns it into filter coefficients.
template <typename tFLOAT, int tQUALITYMODE>
Lumen15PotShelves amp_velkorLumen15<tFLOAT, tQUALITYMODE>::gainShelves(float storedKnob) noexcept
{
    return potShelves(storedKnob, kGainTables);
}

template <typename tFLOAT, int tQUALITYMODE>
Lumen15PotShelves amp_velkorLumen15<tFLOAT, tQUALITYMODE>::volumeShelves(float storedKnob) noexcept
{
    return potShelves(storedKnob, kVolumeTables);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorLumen15<tFLOAT, tQUALITYMODE>::updatePotFilters()
{
    // Each pot is two low shelves in series, and the first also carries the network's level. Both
    // pots are redesigned even when one knob moved, which costs a little work but keeps a single
    // path for knob changes and preparation.
    const tFLOAT q = tFLOAT(0.5f);
    const auto design = [&](Filter& first, Filter& second, const Lumen15PotShelves& s) {
        first.initLowShelfCentred(tFLOAT(this->getHostSampleRate()), tFLOAT(s.frequency), tFLOAT(s.gainDb), q);
        first.setLevelDb(tFLOAT(s.levelDb));
        second.initLowShelfCentred(tFLOAT(this->getHostSampleRate()), tFLOAT(s.frequency1), tFLOAT(s.gainDb1), q);
    };
    // Filters 0 and 1 sit between the input and gain stages, filters 2 and 3 behind the tone
    // stack. processBlock relies on these positions.
    design(filters[0], filters[1], gainShelves(this->m_preset.gain));
    design(filters[2], filters[3], volumeShelves(this->m_preset.volume));
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_velkorLumen15<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool)
{
    Lumen15PresetBlock& b = this->m_preset;
    switch (id)
    {
    case kIdGain:
        // The value is stored as it came. potTaper sanitises it when the filters are designed, and
        // getParameter does so when it is read back.
        b.gain = value;
        updatePotFilters();
        return true;
    case kIdVolume:
        b.volume = value;
        updatePotFilters();
        return true;
    // The tone helper receives both the stored record and the running tone stack, with 0, 1 and 2
    // selecting bass, middle and treble.
    case kIdBass: snd3AmpSetToneKnob(b.tonestack, tonestack, 0, value); return true;
    case kIdMid: snd3AmpSetToneKnob(b.tonestack, tonestack, 1, value); return true;
    case kIdTreble: snd3AmpSetToneKnob(b.tonestack, tonestack, 2, value); return true;
    case kIdReverb: springReverb.setAmount(value, b.springReverb); return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_velkorLumen15<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    const Lumen15PresetBlock& b = this->m_preset;
    float value = 0.0f;
    switch (id)
    {
    case kIdGain: value = fixFloat(b.gain); break;
    case kIdVolume: value = fixFloat(b.volume); break;
    case kIdBass: value = fixFloat(b.tonestack.bass); break;
    case kIdMid: value = fixFloat(b.tonestack.middle); break;
    case kIdTreble: value = fixFloat(b.tonestack.treble); break;
    // The reverb has no plain knob field to sanitise here, so its knob value is derived from the
    // spring record.
    case kIdReverb: value = snd3SpringKnob(b.springReverb); break;
    default: return false;
    }
    // The caller may pass null to ask only whether the id is known. For an unknown id the function
    // has already returned false and left the output untouched.
    if (f)
        *f = value;
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_velkorLumen15<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    Lumen15PresetBlock& b = this->m_preset;
    // The pages receive pointers into the live preset block and to the running stages, not copies.
    // Moving a record or a stage while the dialog is open would leave them dangling.
    snd3AmpAddPreampPages(*dialog, {{&b.tubeV1, "Input stage (V1)", &inputStage}, {&b.tubeV2, "Gain stage (V2)", &gainStage}},
                          &b.tonestack);
    // The two halves of the phase inverter share a column.
    dialog->addTube(&b.tubePhaseInverterP, "Phase inverter (P)", &phaseInverter[0], 0, 0);
    dialog->addTube(&b.tubePhaseInverterN, "Phase inverter (N)", &phaseInverter[1], 0, 0);
    dialog->advanceColumn();
    dialog->addTube(&b.tubePower, "Power tubes", &powerTubes, 0, 0);
    dialog->advanceColumn();
    dialog->addPowerSupply35(&b.powerSupply, &powerSupply);
    dialog->addTransformer(&b.transformer);
    dialog->addSignalIO(&b.signalIO, &signalIO);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorLumen15<tFLOAT, tQUALITYMODE>::prepare()
{
    // The ordinary preparation is passed to the reverb as a callback, which lets prepareOwner
    // place its own work around it. The Base qualifier matters: an unqualified call would come
    // back to this method.
    springReverb.prepareOwner(*this, this->m_preset.springReverb, snd3ReverbFolder(), [this] { Base::prepare(); });
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorLumen15<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "amp_velkorLumen15");
    Lumen15PresetBlock& b = this->m_preset;
    const auto rate = [this] { return this->getHostSampleRate(); };

    // Charged from empty, as a new amp's supply is: a preparation depends on the block and the rate only.
    powerSupply.clearHistory();
    powerSupply.configure(tFLOAT(rate()), b.powerSupply);
    const ovxcSignalIORecord io = snd3HeldSignalIO(b.signalIO);
    signalIO.prepare(tFLOAT(rate()), &io);
    snd3ConfigureTube(inputStage, rate(), b.tubeV1);
    snd3ConfigureTube(gainStage, rate(), b.tubeV2);
    snd3ConfigureTube(phaseInverter[0], rate(), b.tubePhaseInverterP);
    snd3ConfigureTube(phaseInverter[1], rate(), b.tubePhaseInverterN);
    // The pair is joined after both halves have been configured. Half 0 is given its partner here,
    // and processBlock builds its pair from half 0 alone.
    phaseInverter[0].setupLongTailedPair(&phaseInverter[1], tFLOAT(18000));
    snd3ConfigureTube(powerTubes, rate(), b.tubePower);
    tonestack.configure(tFLOAT(rate()), b.tonestack);
    transformer.configure(tFLOAT(rate()), snd3AmpTransformerForUse(b.transformer), false, 1.0f);

    const tFLOAT q = tFLOAT(0.5f);
    // Filters 4 to 7 have fixed settings and depend only on the sample rate. Filters 4 to 6 shape
    // the dry signal, while filter 7 follows the point where dry and reverb are summed.
    filters[7].initHighPass(tFLOAT(rate()), tFLOAT(20), q);
    filters[4].initHighShelfCentred(tFLOAT(rate()), tFLOAT(4721.4f), tFLOAT(-3.311f), q);
    filters[4].setLevelDb(tFLOAT(-4.934f));
    filters[5].initLowShelfCentred(tFLOAT(rate()), tFLOAT(261.3f), tFLOAT(1.246f), q);
    filters[6].initLowShelfCentred(tFLOAT(rate()), tFLOAT(11.7f), tFLOAT(6.525f), q);
    // The pot filters depend on the sample rate too, so they are designed again here and not only
    // when a knob moves.
    updatePotFilters();

    springReverb.prepare(rate(), b.springReverb, snd3ReverbFolder(), kSource);
    // The reverb knob is sent last, once the reverb it acts on has been prepared.
    this->setFloat(kIdReverb, snd3SpringKnob(b.springReverb));
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorLumen15<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    // A NaN or infinity held in a recursive filter or in the supply would feed into each later
    // sample. The stages that carry such memory are therefore passed on to be cleared.
    ovxcClearNonFiniteStages(signalIO.m_inputFilters, signalIO.m_outputFilters, powerSupply, inputStage, gainStage,
                             phaseInverter, powerTubes, tonestack, transformer, filters);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorLumen15<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    if (buffers == nullptr || frames < 1 || channelCount < 1)
        return;
    // The reverb is told one channel or two; a count above 2 is passed as 2.
    const int channels = channelCount < 2 ? 1 : 2;
    Filter* F = filters;
    // The input stage, its two filters and the gain stage's grid side run at full supply, a run ahead.
    const auto head = [&](tFLOAT x, int, int c) {
        // Nothing in this part reads the supply level, which is why it can run ahead of the
        // samples whose output sets the sag.
        x = signalIO.processInput(x, c);
        x = snd3AmpInputStage(inputStage, x, c);
        return gainStage.gridStep(F[1].processFirstOrder(F[0].processFirstOrder(x, c), c), c);
    };
    // Built once per block and used for each of its samples, from the pair that OnPrepare joined.
    ovxcLongTailedPairLanes longTailedPair(phaseInverter[0]);
    snd3ForEachSampleAhead(buffers, frames, channelCount, head, [&](tFLOAT x, int, int c) {
        // Every stage sees the sag the previous sample left.
        const tFLOAT s0 = snd3Tube35SupplyLevel(powerSupply, 0, c);
        const tFLOAT s1 = snd3Tube35SupplyLevel(powerSupply, 1, c);
        const tFLOAT s2 = snd3Tube35SupplyLevel(powerSupply, 2, c);
        // The three levels feed different stages: s2 the gain stage, s1 the phase inverter, s0 the
        // power tubes and the transformer.
        x = snd3AmpHold(gainStage.processFromGrid(x, s2, c));
        x = tonestack.process(x, c);
        x = F[3].processFirstOrder(F[2].processFirstOrder(x, c), c);
        // The send is taken behind the volume pot, so turning the volume down also lowers the
        // reverb. A sample of 1.0 sends 0.33 * 0.25 = 0.0825 into the tank.
        const tFLOAT wet = springReverb.process(scaled(x, kReverbSend), c, channels);
        tFLOAT d = F[4].processFirstOrder(x, c);
        d = F[5].processFirstOrder(d, c);
        d = F[6].processFirstOrder(d, c);
        // The reverb joins behind filters 4 to 6, so they do not colour it, but the 20 Hz
        // high-pass acts on the sum.
        const tFLOAT y = F[7].processFirstOrder(wet + d, c);
        tFLOAT plus, minus;
        longTailedPair.process(y, tFLOAT(0), &plus, &minus, s1, c);
        // The halves are deliberately unequal: a negative output of 1.0 goes on as 0.917.
        minus = scaled(minus, kNegativeHalf);
        const tFLOAT z = snd3AmpHold(powerTubes.processPushPull(snd3AmpHold(plus), snd3AmpHold(minus), s0, c));
        // The supply is loaded only after this sample's levels were read, which closes the sag
        // loop with a delay of one sample. An output of 10 loads it with 10 * 4 / 25 = 1.6.
        powerSupply.process(ovxFlushTiny(scaled(z, kSupplyLoad)), c);
        tFLOAT o = ovxFlushTiny(transformer.process(z, c, s0, nullptr));
        o = signalIO.processOutput(o, c);
        // The last scaling brings the power stage's large swing down to the module's output level:
        // 100 becomes about 0.883.
        return scaled(o, kOutputScale);
    });
}

// Each entry names the kind of a record and its offset in the preset block. offsetof follows the
// layout when fields move, but the kind has to be kept in step with the field's type by hand.
OVX_STORED_RECORD("amp_velkorLumen15", ovxStoredRecordKind::tube, offsetof(Lumen15PresetBlock, tubeV1));
OVX_STORED_RECORD("amp_velkorLumen15", ovxStoredRecordKind::tube, offsetof(Lumen15PresetBlock, tubeV2));
OVX_STORED_RECORD("amp_velkorLumen15", ovxStoredRecordKind::tube, offsetof(Lumen15PresetBlock, tubePhaseInverterP));
OVX_STORED_RECORD("amp_velkorLumen15", ovxStoredRecordKind::tube, offsetof(Lumen15PresetBlock, tubePhaseInverterN));
OVX_STORED_RECORD("amp_velkorLumen15", ovxStoredRecordKind::tube, offsetof(Lumen15PresetBlock, tubePower));
OVX_STORED_RECORD("amp_velkorLumen15", ovxStoredRecordKind::tonestack, offsetof(Lumen15PresetBlock, tonestack));
OVX_STORED_RECORD("amp_velkorLumen15", ovxStoredRecordKind::transformer, offsetof(Lumen15PresetBlock, transformer));
OVX_STORED_RECORD("amp_velkorLumen15", ovxStoredRecordKind::signal, offsetof(Lumen15PresetBlock, signalIO));

void amp_velkorLumen15_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("amp_velkorLumen15", amp_velkorLumen15, OVX_CATEGORY_AMPS);
}

OVX_SUITE_EXCLUSION("amp_velkorLumen15", ovxSuiteCheck::hostilePresets,
                    "every field of the block at its extreme at once drives the input gain, both pots, the reverb and "
                    "five tube stages to their loudest together, above the engine's limit of 100 for a broken block; "
                    "the amp's own table of damaged blocks checks finite output");

// The member functions are defined in this source file, so other files can link only against the
// combinations instantiated here. A further precision or quality mode needs its own line.
template class amp_velkorLumen15<float, 0>;
template class amp_velkorLumen15<double, 1>;
