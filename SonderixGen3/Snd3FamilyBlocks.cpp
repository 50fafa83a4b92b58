/*
 * Writes the factory settings of six amplifier families into their preset blocks. A block's
 * constructor clears it to zero, and its write...Defaults methods then call the family's fill
 * function, with arguments that tell the preamp, power amp and full amp variants apart. The fill
 * functions share one pattern: load the library's defaults into a sub-record, then overwrite the
 * values that differ, so the order within each sub-record matters. Where a block has a tube
 * method, it gives access to the tube records by index. The helpers keep no state; all results go
 * into the block passed in.
 */
#include "Snd3FamilyBlocks.h"

#include "Snd3ModuleSupport.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using Supply = ovxcPowerSupply<float, 0>;
using SignalIO = ovxcSignalIO<float, 0>;
using Transformer = ovxcTransformer<float, 0>;
using Gate = ovxcDiodeGate<float, 0>;
using Converger = ovxcHarmonicConverger<float, 0>;

// Switch fields in the blocks are integers: on is written as this constant and off as a plain 0.
constexpr std::int32_t kOn = ovxcRecordSwitch::kOn;
// A cell of a tube table that keeps the type's default.
constexpr float kKeep = std::numeric_limits<float>::quiet_NaN();

// These ids go unchanged to ovxcFillTubeDefaults, so they must follow its numbering and cannot be
// renumbered here. The two 12AX7 entries are different types: Heron25 uses 16 throughout, the
// other families use 1.
constexpr std::int32_t kTriode12AX7Syl = 1;
constexpr std::int32_t kPentodeEL84 = 8;
constexpr std::int32_t kPentode6L6GC = 10;
constexpr std::int32_t kPentodeEL34 = 15;
constexpr std::int32_t kTriode12AX7Sov = 16;

// NaN serves as the marker because 0 is a real value in the tables, for example a grid resistor of
// 0. NaN is unequal even to itself, so the test must be isnan and not a comparison with kKeep.
// Compiler options that assume finite math may drop the test, and NaN would then be stored in the
// records.
void set(ovxcRecordFloat& field, float value)
{
    if (!std::isnan(value))
        field = value;
}

// One row of a tube table: the type's defaults of the given stage family, then the circuit values
// that the row gives (kKeep leaves the type's value).
void fillTube(ovxcTubeRecord& r, ovxcTubeFamily family, std::int32_t type, float couplingHz, float supplyVolts,
              float cathodeKohm, float cathodeUf, float plateKohm, float gridKohm)
{
    // Has to come first: loaded after the row, the type's defaults would replace the row's values.
    ovxcFillTubeDefaults(family, type, r);
    set(r.couplingFrequency, couplingHz);
    set(r.supplyVoltage, supplyVolts);
    set(r.cathodeResistor, cathodeKohm);
    set(r.cathodeCapacitor, cathodeUf);
    set(r.plateLoad, plateKohm);
    set(r.gridResistor, gridKohm);
}

// The row helper for the v3 stage family. The one stage in each family that can be v35 goes
// through fillTube instead. All the numbers are plain floats, so swapped columns compile without
// notice; the order is Hz, volts, kOhm, uF, kOhm, kOhm.
void fillTriode(ovxcTubeRecord& r, std::int32_t type, float couplingHz, float supplyVolts, float cathodeKohm,
                float cathodeUf, float plateKohm, float gridKohm)
{
    fillTube(r, ovxcTubeFamily::v3, type, couplingHz, supplyVolts, cathodeKohm, cathodeUf, plateKohm, gridKohm);
}

// A push-pull output pair: the type's defaults, then the supply, the bias class, the circuit and the
// transformer impedance, with the cathode unbypassed resistor at 0.
void fillPushPull(ovxcTubeRecord& r, std::int32_t type, float supplyVolts, float biasClass, float impedanceKohm)
{
    // The values below are assigned directly and not through set, so kKeep must not be passed to
    // this function: it would be stored as NaN.
    ovxcFillTubeDefaults(ovxcTubeFamily::v3, type, r);
    r.supplyVoltage = supplyVolts;
    // The callers use two values: 0.25 in the preamp blocks and Glowcrest's power amp, and 0.99
    // elsewhere.
    r.pushPullClass = biasClass;
    r.circuit = OVX_TUBE_PUSH_PULL;
    r.cathodeResistor = 0.0f;
    r.cathodeCapacitor = 0.01f;
    // The field that holds a triode's plate resistor in the rows above carries the transformer
    // impedance for an output pair.
    r.plateLoad = impedanceKohm;
}

// The long-tailed pair of the Torrent and KRQ power sections: two 12AX7 halves on 480 V with their
// cathode resistors unbypassed, each with its own coupling corner and plate load, and the dynamic
// bias offset each family gives them (kKeep: the type's).
void fillPhaseInverter(ovxcTubeRecord& pos, ovxcTubeRecord& neg, float positiveBias, float negativeBias)
{
    fillTriode(pos, kTriode12AX7Syl, 19.5f, 480.0f, 1.0f, kKeep, 82.0f, 27.0f);
    fillTriode(neg, kTriode12AX7Syl, 10.5f, 480.0f, 1.0f, kKeep, 100.0f, 27.0f);
    // The list holds pointers so that the loop changes the caller's records; a list of the records
    // themselves would be a list of copies.
    for (ovxcTubeRecord* half : {&pos, &neg})
    {
        // -12 dB is about a quarter of the amplitude: 10^(-12/20) = 0.251.
        half->attenuationDb = -12.0f;
        // Goes together with the kKeep in the capacitor column: the row gives no capacitance, and
        // this flag marks the stage as having none.
        half->noCathodeCapacitor = true;
        half->clipSoftness = 1.0f;
    }
    set(pos.dynamicBiasAmount, positiveBias);
    set(neg.dynamicBiasAmount, negativeBias);
}

// Writes these four fields and nothing else in the tone stack record. Other fields, such as the
// owner data, keep what the block held before.
void setKnobs(ovxcTonestackRecord& r, float bass, float middle, float treble, std::int32_t type)
{
    r.bass = bass;
    r.middle = middle;
    r.treble = treble;
    r.typeId = type;
}

void fillSignalIO(ovxcSignalIORecord& r, float inputGain)
{
    // Resets the record, so changes to any of its fields have to follow this call.
    SignalIO::setDefaultRecord(&r);
    // The power amp variants pass 10 here; the preamps and full amps pass values from 0.02 to 1.
    r.nominalInputLevel = inputGain;
}

void fillSupplyType4(ovxcPowerSupplyRecord& r)
{
    Supply::setDefaultRecord(4, &r);
    // Replaces the tap capacitance that type 4 brings. Glowcrest's full amp raises it again, to
    // 15, after calling this helper.
    r.tapCapacitance = 5.0f;
}

// The matching number selects the default record, and the corner and coefficient then replace two
// of its fields. A coefficient of -1 means unset. Callers that want the stock corners call
// setDefaultRecord themselves.
void fillTransformer(ovxcTransformerRecord& r, std::int32_t matching, float highCorner, float coefficient)
{
    Transformer::setDefaultRecord(matching, r);
    r.secondaryLowPass = highCorner;
    r.matchingCoefficient = coefficient;
}

// The name is written after the defaults, so they cannot replace it. The mix stays at its default
// unless the caller changes it.
void fillSpring(IRSettings& r, const char* name)
{
    IRSettings::setDefaults(r);
    r.halfRate = kOn;
    r.writeName(name);
}

// ---- Torrent ----

void fillTorrentPowerSection(velkorTorrentPreset& b, float outputClass)
{
    // Both halves get a dynamic bias of 2, where KRQ passes different values for the two.
    fillPhaseInverter(b.tubeLtpPositive, b.tubeLtpNegative, 2.0f, 2.0f);
    fillPushPull(b.tubeOutput, kPentode6L6GC, 480.0f, outputClass, 4.0f);
}

// What all three modules of the family write besides their tube records and the input gain.
void fillTorrentShared(velkorTorrentPreset& b, float inputGain)
{
    fillSignalIO(b.signalIO, inputGain);
    // The shaping slot lies inside the record that fillSignalIO has just reset, so this line has
    // to come after it.
    snd3SetFilterRecord(b.signalIO.outputShaping[0], 200.0f, 4.0f, 0.5f, OVX_FILTER_LOW_SHELF);
    b.outputLevelDb = 0.0f;
    b.inputSwitch = kOn;
    b.leadGain = 5.0f;
    b.leadPost = 7.0f;
    b.rhythmGain = 5.0f;
    b.rhythmPost = 10.0f;
    setKnobs(b.tonestack, 5.0f, 5.0f, 5.0f, SND3_TONESTACK_TORRENT);
    b.tonestack.ownerSwitch = kOn;
    const float post = 5.0f;
    // Copies the float's bytes into the owner data without converting the number: 5.0f is stored
    // as the bits 0x40A00000. A reader has to copy the bytes back into a float; read as an integer
    // they give 1084227584.
    std::memcpy(b.tonestack.ownerData, &post, sizeof post);
    fillSupplyType4(b.powerSupply);
    fillTransformer(b.transformer, 5, 14000.0f, 0.5f);
    b.rhythmSelected = 0;
    b.crunch = 0;
    b.bright = 0;
    b.presence = 5.0f;
    b.resonance = 10.0f;
    b.nfbCoefficient = 1.0f;
}

// Only the input stage depends on inputFamily; the other seven stages are v3. The output section
// is filled elsewhere, which lets the power amp variant leave these records alone.
void fillTorrentPreampTubes(velkorTorrentPreset& b, ovxcTubeFamily inputFamily)
{
    // By R and C alone, the cathode's 1.82 kOhm and 1 uF put the bypass corner at 1/(2 pi RC),
    // about 87 Hz.
    fillTube(b.tubeInputStage, inputFamily, kTriode12AX7Syl, 13.0f, 340.0f, 1.82f, 1.0f, 220.0f, 68.0f);

    fillTriode(b.tubeSmallcap, kTriode12AX7Syl, 7.0f, 340.0f, 1.82f, 1.5f, 100.0f, 470.0f);
    b.tubeSmallcap.dynamicBiasAmount = 0.0f;
    // Copies the whole record, so the small-capacitor stage must be finished first, including its
    // bias. The two then differ only in the cathode capacitor: with 1.82 kOhm, 1.5 uF gives a
    // corner near 58 Hz and 23 uF one near 4 Hz.
    b.tubeLargecap = b.tubeSmallcap;
    b.tubeLargecap.cathodeCapacitor = 23.0f;

    ovxcTubeRecord& t1 = b.tubeTriode1;
    fillTriode(t1, kTriode12AX7Syl, 10.0f, 340.0f, 39.0f, kKeep, 100.0f, 3.0f);
    // The flag, not the kKeep in the row, is what removes the capacitor; kKeep alone would leave
    // the type's own value in effect.
    t1.noCathodeCapacitor = true;
    t1.dynamicBiasAmount = 3.0f;
    t1.extraHeadroomDb = 0.0f;

    ovxcTubeRecord& t2 = b.tubeTriode2;
    fillTriode(t2, kTriode12AX7Syl, 6.0f, 380.0f, 1.82f, 1.0f, 220.0f, 220.0f);
    t2.attenuationDb = -21.0f;
    t2.dynamicBiasAmount = 0.0f;

    ovxcTubeRecord& t3 = b.tubeTriode3;
    fillTriode(t3, kTriode12AX7Syl, 3.0f, 380.0f, 2.2f, kKeep, 220.0f, 80.0f);
    t3.noCathodeCapacitor = true;
    t3.attenuationDb = -6.0f;
    t3.dynamicBiasAmount = 2.0f;

    ovxcTubeRecord& t4 = b.tubeTriode4;
    fillTriode(t4, kTriode12AX7Syl, 20.0f, 380.0f, 2.2f, kKeep, 100.0f, 300.0f);
    t4.noCathodeCapacitor = true;
    // A written 0 dB replaces whatever attenuation the type has, which is not the same as leaving
    // the field out, as the first triode does.
    t4.attenuationDb = 0.0f;
    t4.dynamicBiasAmount = 3.0f;

    ovxcTubeRecord& t5 = b.tubeTriode5;
    // The small bypass capacitor acts only on the treble: 3.3 kOhm with 0.0047 uF gives a corner
    // near 10 kHz.
    fillTriode(t5, kTriode12AX7Syl, 4.0f, 380.0f, 3.3f, 0.0047f, 68.0f, 80.0f);
    t5.attenuationDb = -4.7f;
}

// ---- Torrentplus ----

// An attenuation of the ratio r in dB: the logarithm in single precision, the product in double.
float ratioDb(float r)
{
    // std::log is the natural logarithm, so the factor is 8.656, close to 20/ln 10. A ratio of 1
    // gives 0 dB and 0.6666667 gives about -3.51 dB. The ratio must be above zero: 0 gives minus
    // infinity and a negative value gives NaN. Changing the factor or the precision changes the
    // stored presets.
    return static_cast<float>(static_cast<double>(std::log(r)) * (4.328 * 2.0));
}

// Fills the whole block in one pass, both channels included, whichever channel is selected at the
// end.
void fillTorrentplus(velkorTorrentplusPreset& b)
{
    fillTube(b.inputStageV1A, ovxcTubeFamily::v35, kTriode12AX7Syl, 18.0f, 340.0f, 1.82f, 1.0f, 210.0f, 34.0f);
    b.inputStageV1A.cathodeTrebleBoost = 0.83f;

    // The lead channel's five triodes.
    fillTriode(b.triodeV1B, kTriode12AX7Syl, 100.0f, 340.0f, 1.82f, 2.0f, 100.0f, 470.0f);
    b.triodeV1B.attenuationDb = ratioDb(0.6666667f);
    b.triodeV1B.dynamicBiasAmount = 0.0f;
    b.triodeV1B.cathodeTrebleBoost = 1.17f;
    // The grid resistor of 0 is a value and is written; only kKeep leaves a field at the type's
    // default.
    fillTriode(b.triodeV2A, kTriode12AX7Syl, 30.0f, 340.0f, 39.0f, kKeep, 100.0f, 0.0f);
    b.triodeV2A.dynamicBiasAmount = 2.0f;
    b.triodeV2A.noCathodeCapacitor = true;
    fillTriode(b.triodeV2B, kTriode12AX7Syl, 20.0f, 380.0f, 1.82f, 1.0f, 220.0f, 220.0f);
    b.triodeV2B.attenuationDb = -21.0f;
    b.triodeV2B.dynamicBiasAmount = 0.0f;
    fillTriode(b.triodeV5B, kTriode12AX7Syl, 6.0f, 380.0f, 2.2f, kKeep, 220.0f, 0.0f);
    b.triodeV5B.attenuationDb = -8.0f;
    b.triodeV5B.dynamicBiasAmount = 2.0f;
    b.triodeV5B.noCathodeCapacitor = true;
    fillTriode(b.triodeV5A, kTriode12AX7Syl, 5.5f, 380.0f, 2.2f, kKeep, 100.0f, 300.0f);
    b.triodeV5A.attenuationDb = -6.0f;
    b.triodeV5A.dynamicBiasAmount = 2.0f;
    b.triodeV5A.noCathodeCapacitor = true;

    // The rhythm channel's two.
    fillTriode(b.triode, kTriode12AX7Syl, 12.0f, 340.0f, 2.2f, 0.5f, 220.0f, 1.0f);
    // About -9.89 dB by ratioDb.
    b.triode.attenuationDb = ratioDb(0.3188406f);
    fillTriode(b.triodeV6B, kTriode12AX7Syl, 12.0f, 340.0f, 2.2f, 2.2f, 220.0f, 100.0f);
    b.triodeV6B.attenuationDb = 0.0f;
    b.triodeV6B.dynamicBiasAmount = 0.0f;
    b.triodeV6B.cathodeTrebleBoost = 0.55f;
    b.triodeV6B.clipSoftness = 0.4f;

    fillTriode(b.triodeV3A, kTriode12AX7Syl, 4.5f, 380.0f, 3.3f, 0.01f, 68.0f, 0.0f);
    b.triodeV3A.attenuationDb = -8.3f;
    b.triodeV3A.cathodeTrebleBoost = 0.25f;
    fillPhaseInverter(b.ltpPositiveInput, b.ltpNegativeInput, 2.0f, 2.0f);
    fillPushPull(b.outputStage, kPentode6L6GC, 480.0f, 0.99f, 6.0f);

    // Each channel has a tone stack of its own type, so the knobs are set twice although their
    // positions are the same.
    setKnobs(b.tonestackLead, 5.0f, 5.0f, 5.0f, SND3_TONESTACK_TORRENTPLUS_LEAD);
    setKnobs(b.tonestackRythm, 5.0f, 5.0f, 5.0f, SND3_TONESTACK_TORRENTPLUS_RHYTHM);
    b.leadPreGain = 5.0f;
    b.rhythmPreGain = 5.0f;
    b.leadPostGain = 10.0f;
    b.rhythmPostGain = 10.0f;
    b.leadPresence = 5.0f;
    b.leadResonance = 10.0f;
    b.rhythmPresence = 5.0f;
    b.rhythmResonance = 10.0f;
    fillSupplyType4(b.powerSupply);
    b.nfbCoefficient = 1.0f;
    b.outputLevelDb = 0.0f;
    // Called directly and not through fillTransformer, so the corners and the coefficient stay as
    // the default record has them.
    Transformer::setDefaultRecord(5, b.outputTransformer);
    b.rhythmChannel = 0;
    fillSignalIO(b.signalIO, 0.25f);
}

// ---- Glowcrest ----

enum class GlowcrestColumn
{
    // The three variants of the block; fillGlowcrest picks its numbers by them.
    preamp,
    powerAmp,
    amp,
};

void fillGlowcrest(GlowcrestPresetBlock& b, GlowcrestColumn column)
{
    // Most choices below only ask whether this is the full amp, so preamp and power amp share the
    // other value. They differ from each other in the input level and in whether the preamp
    // triodes are written.
    const bool amp = column == GlowcrestColumn::amp;
    fillSignalIO(b.signalIO, column == GlowcrestColumn::preamp ? 0.02f : (amp ? 0.08f : 10.0f));

    b.channel = kOn;
    if (amp)
        setKnobs(b.cleanTonestack, 8.0f, 4.0f, 6.0f, SND3_TONESTACK_GLOWCREST_CLEAN);
    else
        setKnobs(b.cleanTonestack, 6.0f, 4.0f, 10.0f, SND3_TONESTACK_GLOWCREST_CLEAN);
    b.bright = kOn;
    b.cleanGain = amp ? 2.0f : 10.0f;
    setKnobs(b.leadTonestack, 6.0f, 4.0f, 7.0f, SND3_TONESTACK_GLOWCREST_LEAD);
    b.leadFirstGain = 5.0f;
    b.leadSecondGain = 5.0f;
    b.gainBoost = 0;
    b.volumeBoost = 0;
    b.outputAdjust = 0.0f;

    // The preamp triodes: the power amp leaves them as they are.
    if (column != GlowcrestColumn::powerAmp)
    {
        // The full amp runs these stages 40 V higher than the preamp does. The last of them, V2B,
        // gets another 40 V on top: 420 against 380 in the amp, 380 against 340 in the preamp.
        const float vpp = amp ? 380.0f : 340.0f;
        fillTube(b.tubeV1A, amp ? ovxcTubeFamily::v35 : ovxcTubeFamily::v3, kTriode12AX7Syl, 17.0f, vpp, 1.5f, 22.0f,
                 150.0f, 50.0f);
        fillTriode(b.tubeV1BNoCap, kTriode12AX7Syl, 12.0f, vpp, 2.2f, kKeep, 150.0f, 1.0f);
        b.tubeV1BNoCap.noCathodeCapacitor = true;
        // Starts as a copy of the stage without a capacitor, so both the capacitance and the flag
        // have to be changed. With the flag still set, the copy would remain marked as having no
        // capacitor.
        b.tubeV1BCap = b.tubeV1BNoCap;
        b.tubeV1BCap.cathodeCapacitor = 0.47f;
        b.tubeV1BCap.noCathodeCapacitor = false;
        fillTriode(b.tubeV2A, kTriode12AX7Syl, 5.0f, vpp, 1.5f, kKeep, 150.0f, 1.0f);
        b.tubeV2A.noCathodeCapacitor = true;
        fillTriode(b.tubeV2B, kTriode12AX7Syl, 25.0f, amp ? 420.0f : 380.0f, 1.5f, 22.0f, 100.0f, 260.0f);
    }
    // The same voltages as V2B, but needed outside the block above because the power amp writes
    // these stages too.
    const float powerVpp = amp ? 420.0f : 380.0f;
    fillTriode(b.tubeV3A, kTriode12AX7Syl, 2.0f, powerVpp, 1.5f, 22.0f, amp ? 220.0f : 400.0f, 1.0f);
    fillTriode(b.tubeV3B, kTriode12AX7Syl, 2.0f, powerVpp, amp ? 40.0f : 1.5f, kKeep, 100.0f, 1.0f);
    b.tubeV3B.noCathodeCapacitor = true;
    // Set after the row, since fillTriode loads the type's defaults into the whole record.
    b.tubeV3B.unityGain = true;
    fillPushPull(b.outputTube, kPentode6L6GC, 480.0f, amp ? 0.99f : 0.25f, 4.0f);

    Gate::setDefaultRecord(&b.noiseGate, 0);
    b.noiseGate.gateLevel = 5.0f;
    b.noiseGate.sidechainGainDb = 0.0f;
    b.noiseGate.loadGainDb = -3.5f;

    fillSupplyType4(b.supply);
    // The full amp adjusts the supply after the common fill; done earlier, these four values would
    // be lost to the type 4 defaults.
    if (amp)
    {
        b.supply.drainTimeConstant = 0.005f;
        b.supply.chargeSpeed = 0.0008f;
        b.supply.tapCapacitance = 15.0f;
        b.supply.influence = 0.0f;
    }

    // The matching coefficient 0.31 over the integer 5; the corners 10 Hz and 10 kHz.
    fillTransformer(b.transformer, 5, 10000.0f, 0.31f);
    b.feedbackCoefficient = 1.0f;
    b.texture = 1.0f;
    b.presence = amp ? 10.0f : 5.0f;
    b.resonance = amp ? 10.0f : 5.0f;

    fillSpring(b.springReverb, GlowcrestPresetBlock::kSpringImpulse);
    // Preamp and power amp keep the mix that the spring defaults give.
    if (amp)
        b.springReverb.mix = 5.0f;
}

// ---- Heron25 ----

void fillHeron25(Heron25PresetBlock& b, float inputGain, ovxcTubeFamily inputFamily)
{
    // The three Heron25 variants differ only in the input level and the family of the first stage.
    // All tube records are written each time, in the power amp too.
    b.normalChannel = kOn;
    b.normalGain = 5.0f;
    b.preGain = 5.0f;
    b.postGain = 5.0f;
    b.boost = 0;

    fillTube(b.tubeV1A, inputFamily, kTriode12AX7Sov, 4.0f, 260.0f, 1.5f, 22.0f, 150.0f, 68.0f);
    // The first column is kKeep, so the coupling frequency stays the tube type's own.
    fillTriode(b.tubeV1B, kTriode12AX7Sov, kKeep, 275.0f, 1.5f, 22.0f, 150.0f, 190.0f);
    fillTriode(b.tubeV2A, kTriode12AX7Sov, 150.0f, 260.0f, 1.5f, 0.47f, 150.0f, 0.0f);
    fillTriode(b.tubeV2B, kTriode12AX7Sov, kKeep, 275.0f, 1.0f, 22.0f, 100.0f, 0.0f);
    fillTriode(b.tubeV3A, kTriode12AX7Sov, kKeep, 275.0f, 1.5f, 22.0f, 100.0f, 0.0f);
    b.tubeV3A.noCathodeCapacitor = true;
    fillTriode(b.tubeV3B, kTriode12AX7Sov, 30.0f, 275.0f, 1.5f, kKeep, 68.0f, 0.0f);
    b.tubeV3B.noCathodeCapacitor = true;
    b.tubeV3B.unityGain = true;
    fillPushPull(b.outputTube, kPentodeEL84, 332.0f, 0.99f, 1.0f);
    // Must follow fillPushPull, which loads the type's defaults into this record.
    b.outputTube.secondSupplyFactor = 0.75f;

    setKnobs(b.tonestack, 7.0f, 5.0f, 7.0f, SND3_TONESTACK_HERON25);
    fillSupplyType4(b.supply);
    b.feedbackAmount = 1.0f;
    b.outputAdjust = 0.0f;
    // The matching integer 5 with the stock corners; the coefficient stays unset (-1).
    Transformer::setDefaultRecord(5, b.transformer);
    fillSpring(b.springReverb, Heron25PresetBlock::kSpringImpulse);
    fillSignalIO(b.signalIO, inputGain);
}

// ---- KRQ ----

void fillKRQ(velkorKRQPreset& b, ovxcTubeFamily inputFamily, float outputClass)
{
    fillSignalIO(b.signalIO, 0.2f);
    b.outputLevelDb = 0.0f;
    b.inputSwitch = kOn;
    // One of the three channel switches is on: the ultra channel. A change of the default channel
    // has to move the on value and not add a second one.
    b.cleanSelected = 0;
    b.ultraSelected = kOn;
    b.crunchSelected = 0;
    b.master = 10.0f;
    b.cleanGain = 10.0f;
    b.crunchGain = 5.0f;
    b.ultraGain = 5.0f;
    b.crunchVolume = 5.0f;
    b.ultraVolume = 5.0f;
    b.ultraFat = kOn;
    b.crunchFat = kOn;

    // The preamp and the full amp differ here, in the family of this stage, and in the output
    // pair's class. Everything else in the block is the same for both.
    fillTube(b.tubeV1A, inputFamily, kTriode12AX7Syl, 15.0f, 340.0f, 1.5f, 22.0f, 150.0f, 50.0f);
    fillTriode(b.tubeV1B, kTriode12AX7Syl, 140.0f, 340.0f, 1.5f, 0.47f, 100.0f, 50.0f);
    fillTriode(b.tubeV2A, kTriode12AX7Syl, 20.0f, 340.0f, 1.5f, 22.0f, 150.0f, 1.0f);
    fillTriode(b.tubeV2B, kTriode12AX7Syl, 80.0f, 340.0f, 1.5f, 22.0f, 100.0f, 260.0f);
    b.tubeV2B.attenuationDb = -4.0f;
    fillTriode(b.tubeV3A, kTriode12AX7Syl, 5.0f, 340.0f, 1.5f, 22.0f, 100.0f, 1.0f);
    fillTriode(b.tubeV3B, kTriode12AX7Syl, 30.0f, 340.0f, 1.5f, 0.01f, 100.0f, 1.0f);
    b.tubeV3B.attenuationDb = 0.0f;
    // The positive half's bias is set to 0, while kKeep leaves the negative half at the type's
    // value.
    fillPhaseInverter(b.tubeLtpPositive, b.tubeLtpNegative, 0.0f, kKeep);
    fillPushPull(b.tubeOutput, kPentodeEL34, 480.0f, outputClass, 4.0f);

    setKnobs(b.tonestackClean, 10.0f, 7.0f, 10.0f, SND3_TONESTACK_KRQ_CLEAN);
    setKnobs(b.tonestackCrunch, 10.0f, 6.0f, 10.0f, SND3_TONESTACK_KRQ_CRUNCH);
    setKnobs(b.tonestackUltra, 10.0f, 6.0f, 10.0f, SND3_TONESTACK_KRQ_ULTRA);

    fillSupplyType4(b.powerSupply);
    // Picks the default record by coefficient, where the other families pick theirs by the
    // matching integer 5.
    Transformer::setDefaultRecordCoefficient(0.5f, b.transformer);
    b.presence = 5.0f;
    b.resonance = 10.0f;
    b.nfbCoefficient = 1.0f;
    Gate::setDefaultRecord(&b.noiseGate, 0);
    // Overrides the gate's default level, so it has to stay below the setDefaultRecord call.
    b.noiseGate.gateLevel = 3.0f;
    Converger::setDefaultRecord(b.harmonicConverger);
}

// ---- Ironvane ----

void fillIronvane(IronvanePresetBlock& b)
{
    b.presetMark = kOn;
    fillTriode(b.triodeV1A, kTriode12AX7Syl, 17.0f, 340.0f, 1.5f, 1.25f, 100.0f, 1.0f);
    b.triodeV1A.cathodeTrebleBoost = 1.4f;
    // Here the second triode is the v35 stage; the first one is v3.
    fillTube(b.triodeV1B, ovxcTubeFamily::v35, kTriode12AX7Syl, 15.0f, 340.0f, 1.5f, 22.0f, 150.0f, 1.0f);
    fillTriode(b.triodeV2A, kTriode12AX7Syl, 78.0f, 340.0f, 1.5f, 22.0f, 100.0f, 500.0f);
    fillTriode(b.triodeV2B, kTriode12AX7Syl, 10.0f, 340.0f, 1.5f, 22.0f, 150.0f, 1.0f);
    fillTriode(b.triodeV3A, kTriode12AX7Syl, 30.0f, 340.0f, 1.5f, 0.022f, 100.0f, 1.0f);
    fillTriode(b.triodeV3B, kTriode12AX7Syl, 5.0f, 340.0f, 1.5f, 22.0f, 100.0f, 1.0f);
    // Written out because fillPhaseInverter would give 480 V, -12 dB and a clip softness of 1.
    // This pair runs on 380 V at -6 dB, about half the amplitude, and keeps the type's softness.
    // Coupling, plate and grid values are the same as in the helper.
    fillTriode(b.ltpPositiveInput, kTriode12AX7Syl, 19.5f, 380.0f, 1.0f, kKeep, 82.0f, 27.0f);
    fillTriode(b.ltpNegativeInput, kTriode12AX7Syl, 10.5f, 380.0f, 1.0f, kKeep, 100.0f, 27.0f);
    // Only the positive half's bias is overwritten; the negative half keeps the type's.
    b.ltpPositiveInput.dynamicBiasAmount = 0.0f;
    for (ovxcTubeRecord* half : {&b.ltpPositiveInput, &b.ltpNegativeInput})
    {
        half->attenuationDb = -6.0f;
        half->noCathodeCapacitor = true;
    }
    fillPushPull(b.outputStage, kPentodeEL34, 480.0f, 0.99f, 1.0f);

    setKnobs(b.tonestackClean, 5.0f, 5.0f, 5.0f, SND3_TONESTACK_IRONVANE_CLEAN);
    setKnobs(b.tonestackCrunch, 5.0f, 5.0f, 5.0f, SND3_TONESTACK_IRONVANE_DRIVE);
    // Crunch and lead share one tone stack type and differ in their knob positions.
    setKnobs(b.tonestackLead, 5.5f, 4.0f, 7.0f, SND3_TONESTACK_IRONVANE_DRIVE);
    b.cleanGain = 10.0f;
    b.crunchGain = 5.0f;
    b.leadGain = 10.0f;
    b.leadVolume = 7.0f;
    b.crunchVolume = 9.0f;
    b.masterVolume = 5.0f;
    b.spareFloatA = 5.0f;
    b.spareFloatB = 5.0f;

    fillSupplyType4(b.powerSupply);
    b.nfbCoefficient = 1.0f;
    b.outputLevelDb = 0.0f;
    // The -1 keeps the coefficient unset, so only the upper corner changes, to 12 kHz.
    fillTransformer(b.outputTransformer, 5, 12000.0f, -1.0f);
    b.leadChannel = 0;
    // Crunch is the one channel switched on, between two that are off.
    b.crunchChannel = kOn;
    b.cleanChannel = 0;
    Gate::setDefaultRecord(&b.noiseGate, 0);
    b.noiseGate.gateLevel = 3.0f;
    fillSignalIO(b.signalIO, 0.3f);
}

} // namespace

// ---- Torrent ------------------------------------------------------------------------------------------

velkorTorrentPreset::velkorTorrentPreset() noexcept
{
    // Clears every byte, padding included. It runs after the members are constructed, so default
    // member initializers would be wiped as well. The block must stay plain data: a virtual
    // function or a member that owns memory would be destroyed by this.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

// The position in the table is the index callers use: 0 is the input stage and 10 the output pair.
// Reordering the entries gives existing indexes another meaning. The pointer refers into this
// block and is valid only as long as the block lives.
ovxcTubeRecord* velkorTorrentPreset::tube(int index) noexcept
{
    ovxcTubeRecord* const records[kTubeCount] = {&tubeInputStage, &tubeSmallcap, &tubeLargecap, &tubeTriode1,
                                                 &tubeTriode2,    &tubeTriode3,  &tubeTriode4,  &tubeTriode5,
                                                 &tubeLtpPositive, &tubeLtpNegative, &tubeOutput};
    // An index of -1 or of kTubeCount gives a null pointer, so callers that do not know the range
    // have to test the result.
    return index >= 0 && index < kTubeCount ? records[index] : nullptr;
}

void velkorTorrentPreset::writePreampDefaults() noexcept
{
    // The three calls write separate parts of the block, so their order does not matter.
    fillTorrentShared(*this, 1.0f);
    fillTorrentPreampTubes(*this, ovxcTubeFamily::v3);
    fillTorrentPowerSection(*this, 0.25f);
}

void velkorTorrentPreset::writePowerAmpDefaults() noexcept
{
    // The power amp carries the preamp's tube records as it finds them.
    fillTorrentShared(*this, 10.0f);
    // On a newly constructed block the preamp tube records remain all zero after this method.
    fillTorrentPowerSection(*this, 0.99f);
}

// Takes the preamp's input level of 1 and the power amp's output class of 0.99, and is the only
// one of the three with a v35 input stage.
void velkorTorrentPreset::writeAmpDefaults() noexcept
{
    fillTorrentShared(*this, 1.0f);
    fillTorrentPreampTubes(*this, ovxcTubeFamily::v35);
    fillTorrentPowerSection(*this, 0.99f);
}

// ---- Torrentplus --------------------------------------------------------------------------------------

velkorTorrentplusPreset::velkorTorrentplusPreset() noexcept
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

void velkorTorrentplusPreset::writeAmpDefaults() noexcept
{
    fillTorrentplus(*this);
}

ovxcTubeRecord* velkorTorrentplusPreset::tube(int index) noexcept
{
    // V5B stands before V5A, the order in which fillTorrentplus writes them. The inverter halves
    // are 9 and 10 and the output pair is 11.
    ovxcTubeRecord* const records[kTubeCount] = {&inputStageV1A, &triodeV1B,      &triodeV2A,       &triodeV2B,
                                                 &triodeV5B,     &triodeV5A,      &triode,          &triodeV6B,
                                                 &triodeV3A,     &ltpPositiveInput, &ltpNegativeInput, &outputStage};
    return index >= 0 && index < kTubeCount ? records[index] : nullptr;
}

// ---- Glowcrest ----------------------------------------------------------------------------------------

GlowcrestPresetBlock::GlowcrestPresetBlock() noexcept
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

void GlowcrestPresetBlock::writePreampDefaults() noexcept
{
    fillGlowcrest(*this, GlowcrestColumn::preamp);
}

// Leaves the records of V1A to V2B untouched, so values from an earlier preamp or amp fill survive
// this call.
void GlowcrestPresetBlock::writePowerAmpDefaults() noexcept
{
    fillGlowcrest(*this, GlowcrestColumn::powerAmp);
}

void GlowcrestPresetBlock::writeAmpDefaults() noexcept
{
    fillGlowcrest(*this, GlowcrestColumn::amp);
}

// ---- Heron25 ------------------------------------------------------------------------------------------

Heron25PresetBlock::Heron25PresetBlock() noexcept
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

void Heron25PresetBlock::writePreampDefaults() noexcept
{
    fillHeron25(*this, 0.17f, ovxcTubeFamily::v3);
}

void Heron25PresetBlock::writePowerAmpDefaults() noexcept
{
    // Overwrites the preamp tube records as well, unlike the power amp defaults of Torrent and
    // Glowcrest.
    fillHeron25(*this, 10.0f, ovxcTubeFamily::v3);
}

void Heron25PresetBlock::writeAmpDefaults() noexcept
{
    fillHeron25(*this, 0.17f, ovxcTubeFamily::v35);
}

ovxcTubeRecord* Heron25PresetBlock::tube(int index) noexcept
{
    // More entries than kTubeCount would not compile, but fewer would leave null pointers at the
    // end, so the count and the list have to change together.
    ovxcTubeRecord* const records[kTubeCount] = {&tubeV1A, &tubeV1B, &tubeV2A, &tubeV2B, &tubeV3A, &tubeV3B, &outputTube};
    return index >= 0 && index < kTubeCount ? records[index] : nullptr;
}

// ---- KRQ ----------------------------------------------------------------------------------------------

velkorKRQPreset::velkorKRQPreset() noexcept
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

void velkorKRQPreset::writePreampDefaults() noexcept
{
    fillKRQ(*this, ovxcTubeFamily::v3, 0.25f);
}

void velkorKRQPreset::writeAmpDefaults() noexcept
{
    // Differs from the preamp defaults in two arguments, yet rewrites the whole set, so calling it
    // after writePreampDefaults leaves nothing of the preamp's choices.
    fillKRQ(*this, ovxcTubeFamily::v35, 0.99f);
}

// ---- Ironvane -----------------------------------------------------------------------------------------

IronvanePresetBlock::IronvanePresetBlock() noexcept
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

void IronvanePresetBlock::writeAmpDefaults() noexcept
{
    // Ironvane has this single set of defaults, so its fill function takes no variant arguments.
    fillIronvane(*this);
}
