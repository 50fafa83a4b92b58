#pragma once
// The passive bass-middle-treble network of an amplifier. The network is not solved as one
// transfer function: each of the 30 circuit types turns its components and the three knob
// positions into up to eight first-order sections (an RC high pass and an RC low pass with a
// level each), which run side by side and are summed, or, for the three measured types, as a
// chain of band splits with measured band gains.
//
// Threads: one owner. configure, the setters and update run on the owner's parameter path (never
// during process of the same object); process runs on the audio thread. Nothing here allocates:
// the sections are a fixed array of eight.

#include "ovxCrackers.h"
#include "ovxcRecordFields.h"
#include "ovxcGenfilter.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// The stored tone-stack record: 148 bytes, little-endian, kept whole in module preset blocks.
// The tone stack reads the three knobs and the type id; every other byte belongs to the owner and
// is copied unchanged.
struct ovxcTonestackRecord : ovxcStoredRecord<ovxcTonestackRecord, 148>
{
    float bass = 0;                   // knob, 0..10
    float middle = 0;                 // knob, 0..10
    float treble = 0;                 // knob, 0..10
    float knob4 = 0;                  // owner's value (a fourth knob); not read here
    std::int32_t typeId = 0;          // circuit type id, see toneStackNames
    std::int32_t ownerSwitch = 0;     // owner's on/off word; not read here
    std::uint8_t ownerData[124] = {}; // owner's bytes; not read here
};
static_assert(sizeof(ovxcTonestackRecord) == ovxcTonestackRecord::kSize);
static_assert(offsetof(ovxcTonestackRecord, typeId) == 16);
static_assert(offsetof(ovxcTonestackRecord, ownerSwitch) == 20);
static_assert(std::is_trivially_copyable_v<ovxcTonestackRecord>);
static_assert(std::endian::native == std::endian::little, "records are stored little-endian");

// One section as components: a high pass r1 C1 (on when c1 > 0), a low pass r2 C2 (on when
// c2 > 0) and a linear gain. In memory only; single precision in both instances.
struct ovxcTonestackSectionSpec
{
    float r1 = 0;   // ohms
    float c1 = 0;   // farads
    float r2 = 0;   // ohms
    float c2 = 0;   // farads
    float reserved4 = 0, reserved5 = 0;
    float gain = 0; // linear
    float reserved7 = 0, reserved8 = 0, reserved9 = 0, reserved10 = 0;
};
static_assert(sizeof(ovxcTonestackSectionSpec) == 44);

// The circuit types in the order the tone-stack editor lists them (id 21 has no circuit).
struct ovxcTonestackName
{
    std::int32_t id;
    const char* name;
};
inline constexpr int kToneStackCount = 30;
extern const ovxcTonestackName toneStackNames[kToneStackCount];
int toneStackCount() noexcept;
// The display name of a type id, or nullptr for an id without a circuit.
const char* toneStackName(int id) noexcept;
// True when the id names one of the 30 circuits.
bool isToneStackType(int id) noexcept;

// The components of circuit type 30 (three candidate sections); a negative level leaves a
// candidate out. Single precision.
struct ovxcOpaline40Components
{
    float level1, level2, level3;
    float c1s1, r1s1;                    // section 1: high pass
    float c1s2, r1s2, c2s2, r2s2;        // section 2: high pass and low pass
    float c1s3, r1s3;                    // section 3: high pass
};

template <typename tFLOAT, int tQUALITYMODE>
class ovxcTonestack
{
public:
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Section = ovxcTonestackSection<tFLOAT, tQUALITYMODE>;

    // Eight flat sections, record and specs zero, no section built. Any thread; no allocation.
    ovxcTonestack();
    virtual ~ovxcTonestack() = default;

    ovxcTonestack(const ovxcTonestack&) = default;
    ovxcTonestack& operator=(const ovxcTonestack&) = default;

    // Stores the rate, copies the whole record, clears all eight switches and rebuilds. An owner
    // that uses switch 0 sets it again afterwards. Owner's preparation; no allocation.
    void configure(tFLOAT newSampleRate, const ovxcTonestackRecord& newRecord);

    // Knob values 0..10 into the record copy (the double instance narrows them to float), then a
    // rebuild. Owner's parameter path.
    void setBass(tFLOAT value);
    void setMiddle(tFLOAT value);
    void setTreble(tFLOAT value);
    // Switch byte `index` (0..7; only byte 0 is read, by types 7, 12, 27, 28 and 30), then a
    // rebuild. An index outside 0..7 is ignored.
    void setSwitch(int index, std::uint8_t value);

    // Rebuilds the specs and the sections' filters from the record copy, the switches and
    // loadResistance. Filter histories are kept; on the circuit built before, a section level that
    // changes takes its filter's memory along, so a knob turned while playing leaves no step. An
    // id without a circuit builds "No tonestack" (the stored id stays) and is logged once per
    // object.
    void update();

    // Audio thread: one sample of channel 0 or 1.
    tFLOAT process(tFLOAT x, int channel) noexcept
    {
        if (parallelSum)
        {
            tFLOAT y = 0;
            for (int i = 0; i < sectionCount; ++i)
                y += runSection(sections[i], x, channel);
            return y;
        }
        // Band split: each section takes the top of what the earlier ones left.
        tFLOAT rest = x;
        tFLOAT y = 0;
        for (int i = 0; i < sectionCount; ++i)
        {
            const tFLOAT band = runSection(sections[i], rest, channel);
            y += bandGain[i < 4 ? i : 3] * band;
            rest -= band;
        }
        return y + bandGain[4] * rest;
    }

    // The components of type 30 for the fractions b, m, t and switch 0.
    static ovxcOpaline40Components opaline40Components(float b, float m, float t, std::uint8_t switch0) noexcept;

    // A section's corners in Hz (0 when that filter is off), for editors and tests.
    static double highPassCorner(const ovxcTonestackSectionSpec& spec) noexcept;
    static double lowPassCorner(const ovxcTonestackSectionSpec& spec) noexcept;

    // State. The owner may write record fields or loadResistance directly and then call update.
    std::int32_t sectionCount;      // sections built by the last update, 0..8
    Section sections[8];            // `first` runs as the high pass, `second` as the low pass
    ovxcTonestackSectionSpec specs[8];
    tFLOAT bandGain[5];             // band-split types: gains of bands 0..3 and of the remainder
    std::uint8_t switches[8];
    tFLOAT sampleRate;
    ovxcTonestackRecord record;
    bool parallelSum;               // true: sections summed; false: band split
    tFLOAT loadResistance;          // ohms loading type 19's network; 0 or less means 500 kOhm
    bool unknownTypeLogged;         // an id without a circuit was reported
    std::int32_t builtTypeId;       // circuit of the last build (-1 before the first)

private:
    static tFLOAT runSection(Section& s, tFLOAT u, int channel) noexcept
    {
        if (s.lowPassActive)
            u = s.second.processFirstOrder(u, channel);
        if (s.highPassActive)
            u = s.first.processFirstOrder(u, channel);
        return u;
    }

    // sameCircuit: the circuit is the one the sections last held, so a level change on a filter
    // in use keeps its memory in step with it (see designSection).
    void designSection(Section& s, const ovxcTonestackSectionSpec& spec, bool sameCircuit);
    float buildCircuit(int id, tFLOAT b, tFLOAT m, tFLOAT t);
    void append(tFLOAT gain, tFLOAT r1, tFLOAT c1, tFLOAT r2 = 0, tFLOAT c2 = 0) noexcept;
    void setSectionCorners(double highPassHz, double lowPassHz, double gain) noexcept;
    void addTmbSections(tFLOAT rs, tFLOAT rt, tFLOAT rb, tFLOAT rm, tFLOAT ct, tFLOAT cb, tFLOAT cm,
                        tFLOAT rload, tFLOAT rbright, tFLOAT gb, tFLOAT m, tFLOAT t) noexcept;
    void addTmbSectionsHalfMid(tFLOAT rs, tFLOAT rt, tFLOAT rb, tFLOAT rm, tFLOAT ct, tFLOAT cb, tFLOAT cm,
                               tFLOAT gb, tFLOAT m, tFLOAT t) noexcept;
    void addBandSplit(int id, tFLOAT b, tFLOAT m, tFLOAT t) noexcept;
};

extern template class ovxcTonestack<float, 0>;
extern template class ovxcTonestack<double, 1>;
