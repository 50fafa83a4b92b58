/*
 * Turns a tube type into a filled stage record, and a record into the bounded numbers a stage is
 * configured from. ovxcFillTubeDefaults starts a record from the constant type table, and
 * ovxcTubeValues::from later reads it without changing it. The bias-shift corner is absent from
 * those values and comes from ovxcRepairBiasShiftFrequency, which may write to the record. The
 * remaining helpers draw a treble corner and bend a transfer table, with ovxcSoftClipDecay
 * supplying the decay that ovxcSoftClipTable takes. Nothing mutable is kept here: record,
 * generator and table all belong to the caller.
 */
#include "ovxcTubeRecord.h"

#include <cmath>

// Koren constants after the published fits; rp and the capacitances of the data sheets.
const ovxcTubeType ovxcTubeTypes[ovxcTubeTypeCount] = {
    {"6DJ8 Triode", true, 28.0f, 1.3f, 330.0f, 320.0f, 300.0f, 5.0f, 2.3e-12f, 2.4e-12f},
    {"12AX7 / ECC83 Triode (Syl)", true, 103.44f, 1.325f, 1613.1f, 774.41f, 322.5f, 65.0f, 2.3e-12f, 2.4e-12f},
    {"12AU7 Triode", true, 19.82f, 1.191f, 1044.6f, 89.34f, 514.8f, 7.0f, 2.1e-12f, 2.1e-12f},
    {"6550 Pentode", false, 7.9f, 1.35f, 890.0f, 60.0f, 24.0f, 1.5f, 1.5e-11f, 1.5e-12f},
    {"7025 Triode", true, 103.44f, 1.1245f, 1515.0f, 903.0f, 99.2f, 62.5f, 2.3e-12f, 2.4e-12f},
    {"12AT7 Triode", true, 67.49f, 1.234f, 419.1f, 213.96f, 300.0f, 12.0f, 2.3e-12f, 2.9e-12f},
    {"12AU7A Triode", true, 19.3f, 1.247f, 1263.8f, 112.98f, 300.0f, 7.0f, 2.3e-12f, 2.3e-12f},
    {"KT88 Pentode", false, 9.11f, 1.067f, 290.9f, 41.51f, 33.5f, 1.2f, 1.65e-11f, 1.9e-12f},
    {"EL84 Pentode", false, 19.21f, 1.35f, 570.0f, 50.17f, 46.6f, 3.0f, 6.5e-12f, 1.4e-12f},
    {"6L6GB Pentode", false, 8.77f, 1.265f, 1210.3f, 47.5f, 11.6f, 2.0f, 1.25e-11f, 1.6e-12f},
    {"6L6GC / 5881 Pentode", false, 9.32f, 1.019f, 518.0f, 48.57f, 24.2f, 2.0f, 1.15e-11f, 1.6e-12f},
    {"6J5 / 6C5 Triode", true, 20.9f, 1.108f, 1044.6f, 192.86f, 300.0f, 7.0f, 4.1e-12f, 4.1e-12f},
    {"KT66 Triode mode", true, 8.49f, 1.463f, 1585.3f, 69.37f, 540.4f, 2.0f, 8e-12f, 9e-12f},
    {"KT66 Pentode mode", false, 14.9f, 1.35f, 754.4f, 27.32f, 33.5f, 2.2f, 1.6e-11f, 2e-12f},
    {"6V6GT Pentode", false, 19.53f, 1.336f, 773.6f, 97.11f, 15.4f, 3.0f, 1.15e-11f, 1.6e-12f},
    {"EL34 Pentode", false, 11.0f, 1.336f, 773.6f, 97.11f, 15.4f, 1.7f, 1.15e-11f, 1.6e-12f},
    {"12AX7 / ECC83 Triode (Sov)", true, 100.0f, 1.4f, 1060.0f, 600.0f, 300.0f, 62.5f, 2.3e-12f, 2.4e-12f},
    {"12AX7 / ECC83 Triode (Custom)", true, 90.0f, 1.325f, 1613.1f, 774.41f, 322.5f, 62.5f, 2.3e-12f, 2.4e-12f},
    {nullptr, false, 9.53f, 1.336f, 773.6f, 97.11f, 15.4f, 50.0f, 7e-12f, 1e-12f},
};

// Records store the index into this list, so reordering entries would change the sound of stored
// records, and index 5 must stay at ovxcTubeNeutralCharacter. Many rows shape the signal one way
// before the tube and the other way after it: "Bright" cuts 8 dB at 4400 Hz, then lifts 12 dB
// there, a net 4 dB for a signal the tube passes linearly.
const ovxcTubeCharacter ovxcTubeCharacters[ovxcTubeCharacterCount] = {
    {"Neutral", 1, 2300.0f, -4.0f, 0.3f, 1, 2300.0f, 4.0f, 0.3f},
    {"Mellow", 3, 2500.0f, 3.0f, 0.2f, 3, 2500.0f, -8.0f, 0.2f},
    {"Bright", 1, 4400.0f, -8.0f, 0.35f, 1, 4400.0f, 12.0f, 0.35f},
    {"Round", 1, 620.0f, -6.0f, 0.3f, 1, 620.0f, 6.0f, 0.3f},
    {"Clean", 1, 1430.0f, 0.0f, 0.3f, 1, 1430.0f, -3.0f, 0.5f},
    {"No character", 1, 100.0f, 0.0f, 0.7f, 1, 1000.0f, 0.0f, 0.7f},
    {"Lively", 1, 3400.0f, -8.0f, 0.35f, 1, 3400.0f, 8.0f, 0.35f},
    {"Emphasize Bass 1", 1, 200.0f, 8.0f, 0.5f, 1, 200.0f, -8.0f, 0.5f},
    {"Emphasize Bass 2", 1, 300.0f, 8.0f, 0.5f, 1, 300.0f, -4.0f, 0.25f},
    {"Emphasize Bass 3", 1, 400.0f, 8.0f, 0.5f, 1, 600.0f, -4.0f, 0.35f},
    {"Emphasize Mid 1", 1, 500.0f, 8.0f, 0.5f, 1, 500.0f, -8.0f, 0.5f},
    {"Emphasize Mid 2", 1, 600.0f, 8.0f, 0.5f, 1, 600.0f, -4.0f, 0.25f},
    {"Emphasize Mid 3", 1, 700.0f, 8.0f, 0.5f, 1, 1400.0f, -8.0f, 0.75f},
    {"Emphasize Treble 1", 3, 4000.0f, 18.0f, 0.5f, 4, 4000.0f, 0.0f, 0.7f},
    {"Emphasize Treble 2", 3, 2000.0f, 18.0f, 0.5f, 4, 2000.0f, 0.0f, 0.7f},
    {"Emphasize Treble 3", 3, 1400.0f, 12.0f, 0.5f, 4, 2900.0f, 0.0f, 1.0f},
};

bool ovxcTubeRecord::isTriode(std::int32_t type) noexcept
{
    // The range tests come first so that a bad id never indexes the table. Such an id counts as a
    // pentode, and ovxcFillTubeDefaults then gives it the push-pull defaults.
    return type >= 0 && type < ovxcTubeTypeCount && ovxcTubeTypes[type].triode;
}

const char* ovxcTubeTypeName(std::int32_t type) noexcept
{
    return (type >= 0 && type < ovxcTubeTypeCount) ? ovxcTubeTypes[type].name : nullptr;
}

void ovxcFillTubeDefaults(ovxcTubeFamily family, std::int32_t type, ovxcTubeRecord& r) noexcept
{
    // Must come before the other writes. Fields not set below, such as fixedBias, disabled and
    // biasHighPassFrequency, stay zero, and a v3 record keeps modelVersion 0, which is below 35.
    r = ovxcTubeRecord();
    if (family == ovxcTubeFamily::v35)
        r.modelVersion = ovxcTubeRecord::kModelVersion35;

    r.character = 5;
    r.secondSupplyFactor = 0.85f;
    r.supplyVoltage = 250.0f;
    r.tubeType = type;
    r.biasAdjust = 0.0f;
    r.couplingFrequency = 10.0f;

    const bool triode = ovxcTubeRecord::isTriode(type);
    r.circuit = triode ? OVX_TUBE_PLATE_FOLLOWER : OVX_TUBE_PUSH_PULL;
    const std::int32_t circuit = r.circuit;

    r.clipLimit = 1.0f;
    r.pushPullClass = 0.5f;
    // Through ovxcSoftClipDecay, 1 gives a decay of about 0.995, a very gradual bend, while 0
    // gives a decay of 0, a flat top.
    r.clipSoftness = circuit == OVX_TUBE_PUSH_PULL ? 1.0f : 0.0f;
    r.biasLeak = 0.99f;
    r.gridCurrentFactor = 0.02f;
    r.unityGain = false;
    r.feedbackDb = -6.0f;
    r.extraHeadroomDb = 0.0f;
    r.dynamicBiasAmount = 1.0f;
    r.cathodeTrebleBoost = 1.0f;

    r.cathodeResistor = circuit == OVX_TUBE_PUSH_PULL ? 0.0f : (circuit == OVX_TUBE_SINGLE_ENDED ? 0.13f : 1.0f);
    r.cathodeCapacitor = 1.0f;
    r.noCathodeCapacitor = false;

    r.gridResistor = triode ? 68.0f : 2.0f;
    r.attenuationDb = 0.0f;
    r.spareValue = 22.0f;
    r.biasShiftFrequency = 25.0f;

    // A push-pull pentode ends up with a quarter of the 4 kOhm, so 1 kOhm is stored.
    r.plateLoad = triode ? 100.0f : 4.0f;
    if (circuit == OVX_TUBE_PUSH_PULL)
        r.plateLoad = ovxCrackers::fixFloat(r.plateLoad) * 0.25f;

    // Type 18 is the last entry, so leaving out one entry hides just that type from the v3 family.
    // Its Koren constants then stay zero, and ovxcTubeValues::from reports the record as not
    // usable.
    const int known = family == ovxcTubeFamily::v35 ? ovxcTubeTypeCount : ovxcTubeTypeCount - 1;
    if (type < 0 || type >= known)
        return;  // no model constants: the caller's to fill
    const ovxcTubeType& t = ovxcTubeTypes[type];
    r.mu = t.mu;
    r.ex = t.ex;
    r.kg1 = t.kg1;
    r.kp = t.kp;
    r.kvb = t.kvb;
    r.plateResistance = t.plateResistance;
    r.gridCathodeCapacitance = t.gridCathodeCapacitance;
    r.gridPlateCapacitance = t.gridPlateCapacitance;
    if (family == ovxcTubeFamily::v35 && type == 18)
        r.plateLoad = 5.0f;
    // Runs after the table copy because it replaces two of the copied values, 103.44 and 65.
    if (family == ovxcTubeFamily::v3 && type == 1)
    {
        r.mu = 100.0f;
        r.plateResistance = 62.5f;
    }
}

ovxcTubeValues ovxcTubeValues::from(const ovxcTubeRecord& r) noexcept
{
    using ovxCrackers::fixFloat;
    ovxcTubeValues v{};
    v.mu = fixFloat(r.mu);
    v.ex = fixFloat(r.ex);
    v.kg1 = fixFloat(r.kg1);
    v.kp = fixFloat(r.kp);
    // A kvb of 0 is accepted: it is bounded here and takes no part in the usable test.
    v.kvb = ovxcClampValue(fixFloat(r.kvb), 0.0f, 1e7f);
    v.supplyVoltage = fixFloat(r.supplyVoltage);
    v.plateLoad = fixFloat(r.plateLoad);
    // Has to be decided before the clamps below, which lift zero and negative values to a positive
    // floor. A mu of 0 gives usable false here and then becomes 0.001; tested afterwards, it would
    // pass as a real tube.
    v.usable = v.mu > 0.0f && v.ex > 0.0f && v.kg1 > 0.0f && v.kp > 0.0f && v.plateLoad > 0.0f && v.supplyVoltage > 0.0f;

    // Model constants far outside any tube still give a finite curve; a stage without a curve
    // (usable false) designs its filters from the clamped values too.
    v.mu = ovxcClampValue(v.mu, 1e-3f, 1000.0f);
    v.ex = ovxcClampValue(v.ex, 1e-2f, 10.0f);
    v.kg1 = ovxcClampValue(v.kg1, 1e-3f, 1e6f);
    v.kp = ovxcClampValue(v.kp, 1e-3f, 1e5f);
    v.supplyVoltage = ovxcClampValue(v.supplyVoltage, 1.0f, 10000.0f);
    v.plateLoad = ovxcClampValue(v.plateLoad, 1e-3f, 1e5f);
    v.plateResistance = ovxcClampValue(fixFloat(r.plateResistance), 0.0f, 1e5f);
    v.cathodeResistor = ovxcClampValue(fixFloat(r.cathodeResistor), 0.0f, 1e4f);
    v.cathodeCapacitor = fixFloat(r.cathodeCapacitor);
    v.gridResistor = ovxcClampValue(fixFloat(r.gridResistor), 0.0f, 1e5f);
    v.gridCathodeCapacitance = ovxcClampValue(fixFloat(r.gridCathodeCapacitance), 0.0f, 1e-3f);
    v.gridPlateCapacitance = ovxcClampValue(fixFloat(r.gridPlateCapacitance), 0.0f, 1e-3f);
    v.clipLimit = ovxcClampValue(fixFloat(r.clipLimit), 0.05f, 100.0f);
    v.clipSoftness = ovxcClampValue(fixFloat(r.clipSoftness), 0.0f, 1000.0f);
    v.pushPullClass = ovxcClampValue(fixFloat(r.pushPullClass), 0.0f, 1.0f);
    v.fixedBias = ovxcClampValue(fixFloat(r.fixedBias), -1000.0f, 1000.0f);
    v.biasAdjust = ovxcClampValue(fixFloat(r.biasAdjust), -1000.0f, 1000.0f);
    v.secondSupplyFactor = ovxcClampValue(fixFloat(r.secondSupplyFactor), 0.01f, 10.0f);
    v.couplingFrequency = fixFloat(r.couplingFrequency);
    v.attenuationDb = ovxcClampDb(fixFloat(r.attenuationDb));
    v.extraHeadroomDb = ovxcClampValue(fixFloat(r.extraHeadroomDb), -120.0f, 120.0f);
    v.feedbackDb = ovxcClampDb(fixFloat(r.feedbackDb));
    v.dynamicBiasAmount = ovxcClampValue(fixFloat(r.dynamicBiasAmount), -10.0f, 10.0f);
    v.cathodeTrebleBoost = ovxcClampValue(fixFloat(r.cathodeTrebleBoost), -10.0f, 10.0f);
    return v;
}

float ovxcRepairBiasShiftFrequency(ovxcTubeRecord& record, bool nanRepaired) noexcept
{
    const float stored = record.biasShiftFrequency;
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(stored);
    // Reads the exponent bits directly, so the result does not depend on how the processor treats
    // subnormals in float comparisons.
    const bool subnormal = (bits & 0x7F800000u) == 0;  // zeros included
    // Negative corners fall under this too: -5 Hz is replaced by 25. Infinities are left in the
    // record, and so is NaN unless nanRepaired is set.
    const bool tooLow = std::isfinite(stored) && stored <= 0.02f;
    if (subnormal || tooLow || (nanRepaired && std::isnan(stored)))
    {
        record.biasShiftFrequency = 25.0f;
        return 25.0f;
    }
    return ovxCrackers::fixFloat(stored);
}

float ovxcAirCorner(ovxcTubeRandom& random, float fs) noexcept
{
    // This draw is made at every rate, so above 80 kHz the generator advances twice. A fresh
    // generator yields 41 and then 18467: the corner is 15541 Hz at 48 kHz, and 18467 % 5000 +
    // 20000 = 23467 Hz at 96 kHz.
    float corner = static_cast<float>(random.next() % 2000 + 15500);
    if (fs > 80000.0f)
        corner = static_cast<float>(random.next() % 5000 + 20000);
    return corner;
}

// Expects a softness of 0 or more, as ovxcTubeValues delivers, since the square root of a negative
// number is NaN. Softness 0 gives ln 1 = 0 and so decay 0; softness 1 gives a ratio of 0.99 and a
// decay of about 0.995. Larger values are held there by the clamp, so the rises always shrink.
float ovxcSoftClipDecay(float softness) noexcept
{
    const float q = std::sqrt(std::sqrt(softness));
    const float ratio = std::log(1.0f + 199.0f * q) * 0.99f / std::log(200.0f);
    return std::sqrt(ovxcClampValue(ratio, 0.0f, 0.99f));
}

// Rewrites the table in place from left to right, each new entry building on the one before it.
// With 0, 1, 2, 3, 4, limit 1.5 and decay 0.5, entry 2 starts the walk with rise 1, and the last
// two become 2.5 and 2.75.
template <typename T>
void ovxcSoftClipTable(T* p, int size, T limit, T decay, bool restartOnFall) noexcept
{
    bool walking = false;
    T rise = 0;
    for (int i = 0; i < size; ++i)
    {
        // Tests the entry's original value, as it has not been rewritten yet. The negated form
        // also leaves NaN entries alone.
        if (!(p[i] > limit))
            continue;
        if (!walking)
        {
            // Entry 0 has no predecessor, so the table needs at least two entries if its first one
            // can exceed the limit.
            rise = i > 0 ? p[i] - p[i - 1] : p[1] - p[0];
            // Without this, a table that begins above the limit and falls would be walked
            // downwards from its first entry.
            if (restartOnFall && rise < T(0))
                continue;
            walking = true;
            rise *= decay;  // the starting entry keeps its value
            continue;
        }
        p[i] = p[i - 1] + rise;
        rise *= decay;
    }
}

// The template body is visible only in this source file, so a further sample type needs its own
// line here to link.
template void ovxcSoftClipTable<float>(float*, int, float, float, bool) noexcept;
template void ovxcSoftClipTable<double>(double*, int, double, double, bool) noexcept;
