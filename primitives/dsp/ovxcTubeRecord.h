#pragma once
// The stored description of one tube stage: the tube's Koren model constants, the circuit around
// it and the controls that shape its distortion. 180 bytes, little-endian, packed; module preset
// blocks hold one per stage and the tube editor edits it field by field, so the layout is a file
// format. Also the tube types (numbering, triode or pentode, default constants) and the sanitised
// view of a record that both tube-stage families configure from.

#include "ovxcRecordFields.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The stored tube record: 180 bytes, little-endian.
struct ovxcTubeRecord : ovxcStoredRecord<ovxcTubeRecord, 180>
{
    ovxcRecordInt tubeType{};                  //   0 tube type id (ovxcTubeTypes)
    ovxcRecordFloat mu{};                      //   4 Koren amplification factor
    ovxcRecordFloat ex{};                      //   8 Koren exponent
    ovxcRecordFloat kg1{};                     //  12
    ovxcRecordFloat kp{};                      //  16
    ovxcRecordFloat kvb{};                     //  20
    ovxcRecordFloat couplingFrequency{};       //  24 Hz, coupling capacitor high pass
    ovxcRecordInt character{};                 //  28 character preset 0..15
    ovxcRecordFloat fixedBias{};               //  32 V, forced grid bias of a pentode
    ovxcRecordFloat secondSupplyFactor{};      //  36 supply factor of the v3 stage's second table
    ovxcRecordFloat supplyVoltage{};           //  40 V
    ovxcRecordSwitch fixedBiasOn{};            //  44
    ovxcRecordSwitch disabled{};               //  48 stage bypassed
    ovxcRecordFloat biasAdjust{};              //  52 V, added grid bias of a triode
    ovxcRecordFloat pushPullClass{};           //  56 0 (class A) .. 1 (class B)
    ovxcRecordInt circuit{};                   //  60 0 plate follower, 2 push-pull, 3 single ended
    ovxcRecordFloat biasLeak{};                //  64 per 44.1 kHz sample (v3 stage)
    ovxcRecordFloat gridCurrentFactor{};       //  68 (v3 stage, divided by mu)
    ovxcRecordFloat dynamicBiasAmount{};       //  72
    ovxcRecordFloat cathodeTrebleBoost{};      //  76
    ovxcRecordFloat clipLimit{};               //  80
    ovxcRecordFloat clipSoftness{};            //  84
    ovxcRecordFloat cathodeResistor{};         //  88 kOhm
    ovxcRecordFloat cathodeCapacitor{};        //  92 uF
    ovxcRecordFloat plateLoad{};               //  96 kOhm (pentodes: transformer impedance)
    ovxcRecordFloat plateResistance{};         // 100 kOhm
    ovxcRecordFloat gridCathodeCapacitance{};  // 104 F
    ovxcRecordFloat gridPlateCapacitance{};    // 108 F
    ovxcRecordFloat gridResistor{};            // 112 kOhm
    ovxcRecordFloat attenuationDb{};           // 116
    ovxcRecordFloat reserved120{};             // 120 not read
    ovxcRecordSwitch noCathodeCapacitor{};     // 124 on: cathode resistor not bypassed
    ovxcRecordFloat extraHeadroomDb{};         // 128
    ovxcRecordFloat feedbackDb{};              // 132 plate-to-grid feedback (v3 stage)
    ovxcRecordFloat spareValue{};              // 136 not interpreted
    ovxcRecordFloat biasShiftFrequency{};      // 140 Hz; repaired by configure
    ovxcRecordSwitch unityGain{};              // 144 scale the stage to unity small-signal gain
    ovxcRecordFloat biasHighPassFrequency{};   // 148 Hz (v3 stage; 125 when not positive)
    ovxcRecordInt modelVersion{};              // 152 35 for v3.5 records, below for v3
    std::uint8_t reserved[24]{};               // 156 zero in records we create, copied as is

    static constexpr std::int32_t kModelVersion35 = 35;

    // All 180 bytes zero.
    ovxcTubeRecord() = default;

    // True for the triode types 0, 1, 2, 4, 5, 6, 11, 12, 16 and 17; every other value is a pentode.
    static bool isTriode(std::int32_t type) noexcept;
};

static_assert(sizeof(ovxcTubeRecord) == ovxcTubeRecord::kSize);
static_assert(offsetof(ovxcTubeRecord, mu) == 4);
static_assert(offsetof(ovxcTubeRecord, character) == 28);
static_assert(offsetof(ovxcTubeRecord, fixedBiasOn) == 44);
static_assert(offsetof(ovxcTubeRecord, circuit) == 60);
static_assert(offsetof(ovxcTubeRecord, clipLimit) == 80);
static_assert(offsetof(ovxcTubeRecord, plateLoad) == 96);
static_assert(offsetof(ovxcTubeRecord, gridResistor) == 112);
static_assert(offsetof(ovxcTubeRecord, noCathodeCapacitor) == 124);
static_assert(offsetof(ovxcTubeRecord, biasShiftFrequency) == 140);
static_assert(offsetof(ovxcTubeRecord, unityGain) == 144);
static_assert(offsetof(ovxcTubeRecord, modelVersion) == 152);
static_assert(offsetof(ovxcTubeRecord, reserved) == 156);
static_assert(std::is_trivially_copyable_v<ovxcTubeRecord>);

// Character presets (record field `character`): the filter before the tube (pre) and the one after
// it (de), each a type of ovxcGenfilter (1 peaking, 3 high shelf, 4 low pass) with frequency, gain
// and Q, at level 0 dB. The names are the tube editor's choices at the same index. Entry 5 holds the
// v3 stage's flat designs; the v3.5 stage makes both filters neutral there instead.
struct ovxcTubeCharacter
{
    const char* name;
    std::int32_t preType;
    float preHz, preDb, preQ;
    std::int32_t deType;
    float deHz, deDb, deQ;
};

inline constexpr int ovxcTubeCharacterCount = 16;
inline constexpr int ovxcTubeNeutralCharacter = 5;
extern const ovxcTubeCharacter ovxcTubeCharacters[ovxcTubeCharacterCount];

// Circuit kinds (record field `circuit`).
enum ovxcTubeCircuit : std::int32_t
{
    OVX_TUBE_PLATE_FOLLOWER = 0,
    OVX_TUBE_CIRCUIT_1 = 1,  // no editor choice
    OVX_TUBE_PUSH_PULL = 2,
    OVX_TUBE_SINGLE_ENDED = 3,
};

// One entry of the tube type list: the editor's name (null for type 18, which it does not offer),
// the family, and the default model constants (the v3.5 values).
struct ovxcTubeType
{
    const char* name;
    bool triode;
    float mu, ex, kg1, kp, kvb;
    float plateResistance;          // kOhm
    float gridCathodeCapacitance;   // F
    float gridPlateCapacitance;     // F
};

inline constexpr int ovxcTubeTypeCount = 19;
extern const ovxcTubeType ovxcTubeTypes[ovxcTubeTypeCount];

// The editor's name of a tube type, or null for type 18 and ids outside the list.
const char* ovxcTubeTypeName(std::int32_t type) noexcept;

// The two stage families fill records alike except where noted: the v3.5 family writes the model
// version 35 and knows type 18; the v3 family gives type 1 mu 100 and rp 62.5 kOhm.
enum class ovxcTubeFamily
{
    v3,
    v35,
};

// Clears the record and writes every field's default for the type and family. Any thread.
void ovxcFillTubeDefaults(ovxcTubeFamily family, std::int32_t type, ovxcTubeRecord& record) noexcept;

// What a stage reads of its record, each float sanitised (ovxCrackers::fixFloat) and then held to a
// range in which every table, division and exponent of the configuration stays finite. Valid records
// pass unchanged. `usable` is false when a Koren constant, the plate load or the supply voltage is not
// positive: no curve exists, and the stage configures as a bypassed (disabled) stage.
struct ovxcTubeValues
{
    bool usable;
    float mu, ex, kg1, kp, kvb;
    float supplyVoltage;            // V, 1 .. 10000
    float plateLoad;                // kOhm, up to 1e5
    float plateResistance;          // kOhm, 0 .. 1e5
    float cathodeResistor;          // kOhm, 0 .. 1e4
    float cathodeCapacitor;         // uF (floored by the corner formula)
    float gridResistor;             // kOhm, 0 .. 1e5
    float gridCathodeCapacitance;   // F, 0 .. 1e-3
    float gridPlateCapacitance;     // F, 0 .. 1e-3
    float clipLimit;                // 0.05 .. 100
    float clipSoftness;             // 0 .. 1000
    float pushPullClass;            // 0 .. 1
    float fixedBias;                // V, -1000 .. 1000
    float biasAdjust;               // V, -1000 .. 1000
    float secondSupplyFactor;       // 0.01 .. 10
    float couplingFrequency;        // Hz (the filter design floors corners above 0)
    float attenuationDb;            // -120 .. 120, silence kept
    float extraHeadroomDb;          // -120 .. 120
    float feedbackDb;               // -120 .. 120, silence kept
    float dynamicBiasAmount;        // -10 .. 10
    float cathodeTrebleBoost;       // -10 .. 10

    static ovxcTubeValues from(const ovxcTubeRecord& record) noexcept;
};

// What the tube editor shows of the cathode bypass: no corner (-1) and no gain (0) when the record
// leaves the cathode resistor unbypassed.
inline float ovxcShownBypassCut(const ovxcTubeRecord& record, double cornerHz) noexcept
{
    return ovxcRecordSwitch::isOn(record.noCathodeCapacitor) ? -1.0f : static_cast<float>(cornerHz);
}
inline float ovxcShownBypassGainDb(const ovxcTubeRecord& record, double gainDb) noexcept
{
    return ovxcRecordSwitch::isOn(record.noCathodeCapacitor) ? 0.0f : static_cast<float>(gainDb);
}

// The repair both stage families apply to the caller's record: a bias-shift corner that is 0, a
// subnormal or a finite value of at most 0.02 becomes 25 Hz (NaN too when nanRepaired). Returns the
// value the stage designs with (an infinite value stays in the record and designs as 0.5 Hz).
float ovxcRepairBiasShiftFrequency(ovxcTubeRecord& record, bool nanRepaired) noexcept;

// The per-stage pseudo-random draw of the treble roll-off corner: the classic runtime generator
// (0..32767), one per stage with a fixed seed that each configure starts again, so a stage's
// corners never depend on other threads or on how often it was configured.
class ovxcTubeRandom
{
public:
    int next() noexcept
    {
        m_uState = m_uState * 214013u + 2531011u;
        return static_cast<int>((m_uState >> 16) & 0x7FFFu);
    }

private:
    std::uint32_t m_uState = 1u;
};

// The treble roll-off corner of a configuration at sample rate fs: 15500..17499 Hz, or
// 20000..24999 Hz above 80 kHz (a second draw).
float ovxcAirCorner(ovxcTubeRandom& random, float fs) noexcept;

// Soft clipping of a table above a limit: the first entry over the limit keeps its rise, each
// following entry over it rises by that rise times `decay` once more. With restartOnFall, a start
// whose rise is negative does not hold and the next entry over the limit starts again. An entry 0
// over the limit takes the table's first rise. Configuration only.
template <typename T>
void ovxcSoftClipTable(T* p, int size, T limit, T decay, bool restartOnFall) noexcept;

// The decay of ovxcSoftClipTable for a softness: sqrt(clamp(ln(1 + 199 softness^(1/4)) x 0.99 /
// ln 200, 0, 0.99)), the fourth root as two single-precision square roots.
float ovxcSoftClipDecay(float softness) noexcept;
