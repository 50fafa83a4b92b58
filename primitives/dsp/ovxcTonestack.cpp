/*
 * Turns a selected tone circuit, three knobs and its switches into a short list of filter
 * sections. Configuration and each setter store their value and run update, which lets
 * buildCircuit append the section specs (a gain, a high-pass R and C, a low-pass R and C) and then
 * designs the filters from them. While the circuit stays the same, a filter whose level changes
 * has its output memory rescaled, so a knob can turn during playback. The band-split circuits work
 * differently: they clear parallelSum and put their levels in bandGain.
 */
#include "ovxcTonestack.h"

#include "ovxTrace.h"
#include "ovxcTapers.h"

#include <cmath>
#include <cstring>
#include <limits>

// The editor's list: display names are the system's own texts.
const ovxcTonestackName toneStackNames[kToneStackCount] = {
    {9, "No tonestack"},
    {0, "British"},
    {1, "Tweed guitar"},
    {7, "Tweed bass"},
    {8, "Wren"},
    {5, "Durnvale \"Cobalt\""},
    {6, "Durnvale \"Red\""},
    {4, "Dustwalker '62"},
    {2, "Kest'rl"},
    {3, "Driver"},
    {10, "LRX 310"},
    {11, "Velkor Torrent"},
    {12, "Velkor Heron 25"},
    {13, "Velkor Torrent+ (Lead)"},
    {14, "Velkor Torrent+ (Rythm)"},
    {15, "Velkor KRQ (Ultra)"},
    {16, "Velkor KRQ (Crunch)"},
    {17, "Velkor KRQ (Clean)"},
    {18, "Velkor Glowcrest (Clean)"},
    {19, "Velkor Glowcrest (Lead)"},
    {20, "Velkor Iron Vane (Crunch & Lead)"},
    {22, "Velkor Iron Vane (Clean)"},
    {23, "Pellmore QR25DX (Clean)"},
    {24, "Pellmore QR25DX (Dirty)"},
    {25, "Tarrow Channel 1"},
    {26, "Tarrow Channel 2 and 3"},
    {27, "Ostrel W15"},
    {28, "Ostrel PK12"},
    {29, "Velkor Lumen 15"},
    {30, "Velkor Opaline 40"},
};

int toneStackCount() noexcept
{
    return kToneStackCount;
}

// A linear search, because the ids are neither in order nor without gaps: 21 has no row and gives
// nullptr.
const char* toneStackName(int id) noexcept
{
    for (const ovxcTonestackName& row : toneStackNames)
        if (row.id == id)
            return row.name;
    return nullptr;
}

// The name list decides which circuits can be selected. A new case in buildCircuit needs a row
// there as well, or update replaces its id with 9.
bool isToneStackType(int id) noexcept
{
    return toneStackName(id) != nullptr;
}

namespace {

constexpr float kTwoPi = 6.283185f;   // corners of the sections
constexpr float kSilence = std::numeric_limits<float>::lowest();
constexpr int kNoTonestack = 9;

// Products such as 470 * pF are worked out in float and only then widened, so the double instance
// gets the same component values as the float one.
constexpr float k = 1000.0f;
constexpr float M = 1000000.0f;
constexpr float pF = 1e-12f;

// Capacitors as the circuits give them: the nearest float, except two values one unit below it.
constexpr float c22n = 22e-9f;
constexpr float c20n = 20e-9f;
constexpr float c33n = 33e-9f;
constexpr float c47n = 47e-9f;
constexpr float c94n = 94e-9f;
constexpr float c44n = 44e-9f;
constexpr float c100n = 9.9999994e-8f;
constexpr float c47nSwitched = 4.6999997e-8f;
constexpr float c15n = 1.5e-8f;

// dB on the system's scale in single precision; silence is 0.
float dB(float v) noexcept
{
    return ovxDbToLinear(v);
}

// Breakpoint tables of the measured circuits, as (x, y) pairs.
struct Curve
{
    // Not owned. The tables used here are namespace constants or, through the pointer, must at
    // least outlive the Curve.
    const float* pairs;
    int count;
    float operator()(float x) const noexcept { return interpolateBreakpoints(pairs, count, x); }
};

// Kest'rl: levels and corners over the ln5-tapered knobs.
constexpr float kK1[] = {1, -11.5f, 0.7f, -14, 0.5f, -17.4f, 0.2f, -22.4f, 0.1f, -26.2f, 0, -31.2f};
constexpr float kK2[] = {0, 380, 0.1f, 340, 0.2f, 330, 0.3f, 320, 0.4f, 300, 0.7f, 270, 1, 260};
constexpr float kK3[] = {0, 1600, 0.1f, 1500, 0.2f, 1400, 0.3f, 1300, 0.4f, 1200, 0.7f, 1100, 1, 980};
constexpr float kK4[] = {0, -50, 0.1f, -35.7f, 0.2f, -25.2f, 0.3f, -23.6f, 0.4f, -21.6f, 0.7f, -19.3f, 1, -13.8f};
constexpr float kK5[] = {0, -50, 1, -20};

// Band splits: corners Fa..Fd and gains Ga..Ge over positions on a 250 scale.
struct BandSplitTables
{
    // fa, fb, ga and gb are read at the treble position, fc, fd, gc and gd at the middle position
    // and ge at the bass position. There is no fifth corner, because the lowest band is what the
    // four high passes leave over.
    Curve fa, fb, fc, fd;
    Curve ga, gb, gc, gd, ge;
};

constexpr float kCrunchFa[] = {250, 20000, 200, 11000, 150, 8300, 100, 7350, 50, 7000};
constexpr float kCrunchGa[] = {250, 10, 200, -0.5f, 150, -6.1f, 100, -10.6f, 50, -16, 25, -20.5f, 5, -28};
constexpr float kCrunchFb[] = {250, 17500, 200, 7000, 150, 5000, 100, 4300, 50, 3886, 25, 3750, 5, 3600};
constexpr float kCrunchGb[] = {250, 12.5f, 200, 1.36f, 150, -4.3f, 100, -9, 50, -14.7f, 25, -19.4f, 5, -27};
constexpr float kCrunchFc[] = {250, 655, 200, 480, 150, 420, 100, 390, 50, 370};
constexpr float kCrunchGc[] = {250, 1.1f, 200, -7.2f, 150, -12, 100, -16, 50, -21, 25, -25, 5, -35};
constexpr float kCrunchFd[] = {250, 610, 200, 425, 150, 375, 100, 355, 50, 350};
constexpr float kCrunchGd[] = {250, -0.2f, 200, -9, 150, -14, 100, -18, 50, -22, 25, -26, 5, -35};
constexpr float kCrunchGe[] = {250, 16, 200, 7, 150, 0.5f, 100, -5.5f, 50, -13, 25, -20, 5, -35};

constexpr float kUltraFa[] = {250, 22000, 200, 11200, 150, 8200, 100, 7000, 50, 6500};
constexpr float kUltraGa[] = {250, 11.9f, 200, 2, 150, -3.6f, 100, -8.5f, 50, -15, 25, -20, 5, -28};
constexpr float kUltraFb[] = {250, 19000, 200, 8000, 150, 5300, 100, 4300, 50, 3750, 25, 3600, 5, 3425};
constexpr float kUltraGb[] = {250, 14, 200, 4.4f, 150, -1.5f, 100, -6.9f, 50, -13.5f, 25, -18.8f, 5, -27};
constexpr float kUltraFc[] = {250, 660, 200, 490, 150, 425, 100, 390, 50, 370, 25, 350};
constexpr float kUltraGc[] = {250, 2, 200, -5, 150, -9.6f, 100, -14, 50, -19.5f, 25, -25, 5, -35};
// This table ends at position 100, so by the lookup's clamping each lower position holds 337 Hz.
constexpr float kUltraFd[] = {250, 610, 200, 420, 150, 360, 100, 337};
constexpr float kUltraGd[] = {250, 0.5f, 200, -7.2f, 150, -12, 100, -16, 50, -21, 25, -25, 5, -33};
constexpr float kUltraGe[] = {250, 16, 200, 7, 150, 0.6f, 100, -5.5f, 50, -13.4f, 25, -19, 5, -24};

// N counts floats, two to a point, so an array of 10 numbers makes 5 pairs. Only the address is
// kept.
template <std::size_t N>
constexpr Curve curve(const float (&pairs)[N])
{
    return Curve{pairs, static_cast<int>(N / 2)};
}

constexpr BandSplitTables kCrunch{curve(kCrunchFa), curve(kCrunchFb), curve(kCrunchFc), curve(kCrunchFd),
                                  curve(kCrunchGa), curve(kCrunchGb), curve(kCrunchGc), curve(kCrunchGd),
                                  curve(kCrunchGe)};
constexpr BandSplitTables kUltra{curve(kUltraFa), curve(kUltraFb), curve(kUltraFc), curve(kUltraFd),
                                 curve(kUltraGa), curve(kUltraGb), curve(kUltraGc), curve(kUltraGd),
                                 curve(kUltraGe)};

// Parallel resistance in single precision (1 when either side is not positive).
template <typename T>
T par(T a, T b) noexcept
{
    // A pot leg turned down to 0 ohm comes back as 1 ohm, so a divider built on it gets very small
    // without reaching exactly 0.
    return T(ovxParallelResistance(static_cast<float>(a), static_cast<float>(b)));
}

// Ratio taper in single precision, whatever the instance.
template <typename T>
T lt(float ratio, T x) noexcept
{
    // This taper does not reach 0: at x = 0 it gives the ratio squared, 0.09 for 0.3. A bass
    // resistor scaled by it keeps a usable size. The natural-log tapers below do give exactly 0
    // there.
    return T(logTaper(static_cast<float>(x), ratio));
}

// Natural-log tapers in the instance's precision.
template <typename T>
T ln1000(T x) noexcept
{
    return lnTaper(x, T(1000));
}

template <typename T>
T ln5(T x) noexcept
{
    return lnTaper(x, T(5));
}

// A knob value as a fraction 0..1: sanitised, over 10 in single precision, then held in range so
// a stored 10.02 cannot take an unclamped taper outside its domain.
float knobFraction(float stored) noexcept
{
    const float f = ovxCrackers::fixFloat(stored) / 10.0f;
    // Without the upper limit a stored 10.02 becomes 1.002, and ln1000 would take the logarithm of
    // 1 + 1000 x (1 - 1.002) = -1. The comparisons are ordered so that a NaN ends as 0.
    return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;
}

} // namespace

// builtTypeId starts at -1, which no listed circuit has, so the first update cannot take the
// filters for ones already running the same circuit.
template <typename tFLOAT, int tQUALITYMODE>
ovxcTonestack<tFLOAT, tQUALITYMODE>::ovxcTonestack()
    : sectionCount(0), sections{}, specs{}, bandGain{1, 1, 1, 1, 1}, switches{}, sampleRate(44100), record{},
      parallelSum(true), loadResistance(0), unknownTypeLogged(false), builtTypeId(-1)
{
    for (Section& s : sections)
    {
        s.highPassActive = false;
        s.lowPassActive = false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTonestack<tFLOAT, tQUALITYMODE>::configure(tFLOAT newSampleRate, const ovxcTonestackRecord& newRecord)
{
    sampleRate = newSampleRate;
    std::memcpy(&record, &newRecord, sizeof(record));
    // Switch positions do not survive a new record: the owner has to call setSwitch again after
    // configure. The update below already builds the circuit with all switches off.
    std::memset(switches, 0, sizeof(switches));
    update();
}

// The knob is stored as given, on its 0..10 scale, and is limited only when update reads it. Each
// knob setter rebuilds all sections, since one knob can move several: in the three-knob stacks
// treble also lowers the bass section.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcTonestack<tFLOAT, tQUALITYMODE>::setBass(tFLOAT value)
{
    record.bass = static_cast<float>(value);
    update();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTonestack<tFLOAT, tQUALITYMODE>::setMiddle(tFLOAT value)
{
    record.middle = static_cast<float>(value);
    update();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTonestack<tFLOAT, tQUALITYMODE>::setTreble(tFLOAT value)
{
    record.treble = static_cast<float>(value);
    update();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTonestack<tFLOAT, tQUALITYMODE>::setSwitch(int index, std::uint8_t value)
{
    // Other indices are ignored without a rebuild. The circuits here read only switch 0; the rest
    // are just stored.
    if (index < 0 || index > 7)
        return;
    switches[index] = value;
    update();
}

// Rebuilds everything from the stored record and switches, so the result does not depend on the
// order in which knobs were turned. The steps are: clear the specs, build the circuit, scale by
// its output gain, design the filters.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcTonestack<tFLOAT, tQUALITYMODE>::update()
{
    for (ovxcTonestackSectionSpec& spec : specs)
        spec = ovxcTonestackSectionSpec{};
    // append writes at sectionCount, so without this reset the new sections would land behind
    // those of the last build.
    sectionCount = 0;
    parallelSum = true;

    const tFLOAT b = knobFraction(record.bass);
    const tFLOAT m = knobFraction(record.middle);
    const tFLOAT t = knobFraction(record.treble);

    int id = record.typeId;
    if (!isToneStackType(id))
    {
        // A preset from elsewhere (or a damaged one) must not mute the amp: play it flat.
        if (!unknownTypeLogged)
        {
            OVX_TRACE(OVX_LOG_WARNING, "Unknown tonestack type %d: using \"No tonestack\"", id);
            unknownTypeLogged = true;
        }
        // Only the local id changes; the record keeps the type it was given. The flag above limits
        // the warning to one per object, because update runs on each knob move.
        id = kNoTonestack;
    }
    const float outputDb = buildCircuit(id, b, m, t);

    // Each listed circuit appends at least one section. An id with a name but no case would stop
    // here, with the filters and builtTypeId left as they were.
    if (sectionCount < 1)
        return;
    // Compared before builtTypeId is overwritten. After a change of circuit, section i belongs to
    // a different network and its old level says nothing about the new one.
    const bool sameCircuit = id == builtTypeId;
    builtTypeId = id;

    // An output of -5 dB gives exp(-5 / 8.656), about 0.561. The silence value is caught first and
    // gives exactly 0.
    const tFLOAT g = outputDb == kSilence
                         ? tFLOAT(0)
                         : tFLOAT(std::exp(static_cast<float>(tFLOAT(outputDb) / tFLOAT(8.656f))));
    for (int i = 0; i < sectionCount; ++i)
    {
        // The output gain goes into every section. It cannot build up over repeated updates,
        // because the specs are made afresh each time.
        specs[i].gain = static_cast<float>(tFLOAT(ovxCrackers::fixFloat(specs[i].gain)) * g);
        designSection(sections[i], specs[i], sameCircuit);
    }
}

namespace {

// One RC corner on a section filter: only what changed is redesigned, the history is kept.
template <typename F, typename T>
void setCorner(F& filter, T sampleRate, int type, float r, float c, T level)
{
    // The corner is 1 / (2 pi R C): 1 MOhm with 22 nF gives about 7.2 Hz. The lower limits keep
    // the quotient finite when a resistor is 0, as the bass pot of the tweed circuits is at the
    // bottom of its travel.
    const float f = 1.0f / ((r > 1e-12f ? r : 1e-12f) * kTwoPi * (c > 1e-12f ? c : 1e-12f));
    filter.setSampleRate(sampleRate);
    filter.setType(type);
    filter.setFrequency(T(f));
    filter.setQ(T(0.707f));
    filter.setLevel(level);
}

// The filter that carries a section's level scales its input, so its output memory holds the
// old level. A level that changes on a running filter takes that memory along, as a gain after
// the filter would, instead of leaving a step that the pole lets die away slowly (a thump when a
// knob is turned while playing). The memory is only rescaled; a design at rest is unchanged.
template <typename F, typename T>
void carryLevelInto(F& filter, T newLevel) noexcept
{
    // This must run before setCorner, which replaces the level read here.
    const T oldLevel = filter.level;
    // A level that was 0 leaves nothing to scale from, and the finite test also turns away a NaN
    // or an overflowing ratio. In these cases the memory stays as it is.
    if (oldLevel == newLevel || !(oldLevel != T(0)) || !std::isfinite(double(newLevel / oldLevel)))
        return;
    // Going from level 0.5 to 0.25 halves the stored output; going to 0 clears it.
    const T ratio = newLevel / oldLevel;
    filter.y1[0] *= ratio;
    filter.y1[1] *= ratio;
}

} // namespace

// The level sits on the first filter in use, so a section is level x high pass x low pass.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcTonestack<tFLOAT, tQUALITYMODE>::designSection(Section& s, const ovxcTonestackSectionSpec& spec,
                                                        bool sameCircuit)
{
    using ovxCrackers::fixFloat;
    const tFLOAT gain = tFLOAT(fixFloat(spec.gain));
    // Taken before the two flags are overwritten below. A filter that was not in use, or that
    // served another circuit, holds memory that does not match the old level, so it is not
    // rescaled.
    const bool hadHighPass = sameCircuit && s.highPassActive;
    const bool hadLowPass = sameCircuit && s.lowPassActive;
    s.highPassActive = fixFloat(spec.c1) > 0.0f;
    s.lowPassActive = fixFloat(spec.c2) > 0.0f;
    if (s.highPassActive)
    {
        if (hadHighPass)
            carryLevelInto(s.first, gain);
        setCorner(s.first, sampleRate, OVX_FILTER_HIGH_PASS, fixFloat(spec.r1), fixFloat(spec.c1), gain);
    }
    if (s.lowPassActive)
    {
        // With a high pass in front, the gain is already applied there, and a second one here
        // would square it.
        const tFLOAT lowPassLevel = s.highPassActive ? tFLOAT(1) : gain;
        // When the high pass appears or drops out, the gain moves from one filter to the other.
        // The low pass level then changes without its output following by the same ratio, so its
        // memory is left alone.
        if (hadLowPass && hadHighPass == s.highPassActive)
            carryLevelInto(s.second, lowPassLevel);
        setCorner(s.second, sampleRate, OVX_FILTER_LOW_PASS, fixFloat(spec.r2), fixFloat(spec.c2), lowPassLevel);
    }
    if (!s.highPassActive && !s.lowPassActive)
    {
        s.second.setDefaults(true);
        s.first.setDefaults(true);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTonestack<tFLOAT, tQUALITYMODE>::append(tFLOAT gain, tFLOAT r1, tFLOAT c1, tFLOAT r2, tFLOAT c2) noexcept
{
    // Further sections are dropped without notice. The circuits here append no more than four.
    if (sectionCount >= 8)
        return;
    ovxcTonestackSectionSpec& spec = specs[sectionCount++];
    spec = ovxcTonestackSectionSpec{};
    spec.gain = static_cast<float>(gain);
    spec.r1 = static_cast<float>(r1);
    spec.c1 = static_cast<float>(c1);
    spec.r2 = static_cast<float>(r2);
    spec.c2 = static_cast<float>(c2);
}

// A section given by its corners: resistors of 1 ohm and the capacitors that put the corners
// there. A corner below 1 Hz leaves that filter out.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcTonestack<tFLOAT, tQUALITYMODE>::setSectionCorners(double highPassHz, double lowPassHz, double gain) noexcept
{
    constexpr double twoPi = static_cast<double>(kTwoPi);
    // The same 2 pi as in setCorner is used, so the corner comes back when the section is
    // designed: 350 Hz becomes about 455 uF across 1 ohm. Passing 0 or -1 gives a capacitor of 0,
    // which designSection reads as no filter.
    const double c1 = highPassHz >= 1.0 ? 1.0 / (highPassHz * twoPi) : 0.0;
    const double c2 = lowPassHz >= 1.0 ? 1.0 / (lowPassHz * twoPi) : 0.0;
    if (sectionCount >= 8)
        return;
    ovxcTonestackSectionSpec& spec = specs[sectionCount++];
    spec = ovxcTonestackSectionSpec{};
    spec.gain = static_cast<float>(gain);
    spec.r1 = 1;
    spec.c1 = static_cast<float>(c1);
    spec.r2 = 1;
    spec.c2 = static_cast<float>(c2);
}

// The classic three-knob stack: treble cap to the treble pot, bass and middle legs below the
// slope resistor, with a loss when the next stage loads it with less than 500 kOhm.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcTonestack<tFLOAT, tQUALITYMODE>::addTmbSections(tFLOAT rs, tFLOAT rt, tFLOAT rb, tFLOAT rm, tFLOAT ct,
                                                         tFLOAT cb, tFLOAT cm, tFLOAT rload, tFLOAT rbright,
                                                         tFLOAT gb, tFLOAT m, tFLOAT t) noexcept
{
    // The loss falls in a straight line below 500 kOhm: a load of 152777.781 ohm gives -347222 x 4
    // / 350000, about -3.97 dB. At 500 kOhm and above it is 0.
    const tFLOAT loadDb = rload <= tFLOAT(500000) ? (rload - tFLOAT(500000)) * tFLOAT(4) / tFLOAT(350000) : tFLOAT(0);
    // A bright resistor lies across the lower part of the track only. With rt = 500 kOhm, t = 0.5
    // and 220 kOhm, that is 250 k + 117 k = 367 kOhm. A value of 0 or less means there is none.
    const tFLOAT treblePot = rbright > 0 ? rt * (tFLOAT(1) - t) + par(rt * t, rbright) : rt;
    const tFLOAT loadGain = tFLOAT(dB(static_cast<float>(loadDb)));

    append(t, par(treblePot, rload), ct);
    // The treble knob also takes up to 3 dB from the bass section. gb acts twice, as the level and
    // as the share of the bass pot that sets the high-pass corner.
    append(tFLOAT(dB(static_cast<float>(tFLOAT(-3) * t))) * gb * loadGain, rb * gb, cb, rs, cm);
    // The middle pot is the lower leg of a divider under rs: 22 kOhm at full below 56 kOhm gives
    // 0.28. At m = 0 the gain is 0 and the section is silent.
    append(loadGain * rm * m / (rm * m + rs), rs, cm);
}

// The Iron Vane clean stack: halved middle capacitor and a 15 nF low pass on the middle leg.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcTonestack<tFLOAT, tQUALITYMODE>::addTmbSectionsHalfMid(tFLOAT rs, tFLOAT rt, tFLOAT rb, tFLOAT rm,
                                                                tFLOAT ct, tFLOAT cb, tFLOAT cm, tFLOAT gb,
                                                                tFLOAT m, tFLOAT t) noexcept
{
    append(t, rt, ct);
    append(tFLOAT(dB(static_cast<float>(tFLOAT(-3) * t))) * gb, rb * gb, cb, rs, tFLOAT(0.5f) * cm);
    // rh is both the lower leg of the divider and the resistor of the low pass. With rm = 50 kOhm
    // and m = 1 it is 25 kOhm, which gives a gain of 0.27 under 68 kOhm and a corner near 424 Hz.
    // At m = 0 the gain is 0, so the corner no longer matters.
    const tFLOAT rh = tFLOAT(0.5f) * rm * m;
    append(rh / (rs + rh), rs, tFLOAT(0.5f) * cm, rh, tFLOAT(c15n));
}

// Measured stacks: four high passes peeled off the top, the remainder is the bass band; every band
// level is taken relative to its table's value at 250.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcTonestack<tFLOAT, tQUALITYMODE>::addBandSplit(int id, tFLOAT b, tFLOAT m, tFLOAT t) noexcept
{
    // Ids 15 and 20 share the second set of tables.
    const BandSplitTables& tables = id == 16 ? kCrunch : kUltra;
    parallelSum = false;
    // The taper runs from 0 to 0.91, so the positions reach 227.5 and stay below the table end at
    // 250. Mid travel gives 0.7 x 250 = 175.
    const float xt = 250.0f * antiLogTaper30(static_cast<float>(t));
    const float xm = 250.0f * antiLogTaper30(static_cast<float>(m));
    const float xb = 250.0f * antiLogTaper30(static_cast<float>(b));
    // For id 16 with treble at mid travel, the table gives -3.3 at 175 and 10 at 250, so the band
    // level is -13.3 dB.
    bandGain[0] = tFLOAT(dB(tables.ga(xt) - tables.ga(250)));
    bandGain[1] = tFLOAT(dB(tables.gb(xt) - tables.gb(250)));
    bandGain[2] = tFLOAT(dB(tables.gc(xm) - tables.gc(250)));
    bandGain[3] = tFLOAT(dB(tables.gd(xm) - tables.gd(250)));
    bandGain[4] = tFLOAT(dB(tables.ge(xb) - tables.ge(250)));
    // The sections keep gain 1, since the levels are in bandGain; a knob turn here moves only
    // corners and band gains. The bass knob has no section at all and changes just bandGain[4].
    setSectionCorners(tables.fa(xt), -1, 1);
    setSectionCorners(tables.fb(xt), -1, 1);
    setSectionCorners(tables.fc(xm), -1, 1);
    setSectionCorners(tables.fd(xm), -1, 1);
}

template <typename tFLOAT, int tQUALITYMODE>
ovxcOpaline40Components ovxcTonestack<tFLOAT, tQUALITYMODE>::opaline40Components(float b, float m, float t,
                                                                                  std::uint8_t switch0) noexcept
{
    ovxcOpaline40Components c{};
    if (switch0)
    {
        // The ratio taper leaves 5 kOhm of the bass pot at b = 0 and all 500 kOhm at b = 1.
        const float rb = 500000.0f * logTaper(b, 0.1f);
        const float rm = 250000.0f * logTaper(m, 0.3f);
        const float g = ovxParallelResistance(10000.0f + rb, 150000.0f);
        c.level1 = logTaper(t, 0.1f);
        c.c1s1 = 2.5e-10f;
        c.r1s1 = 200000.0f;
        // The divisor is g at full bass, 510 kOhm parallel to 150 kOhm, so the level there is
        // exactly the 0.55 in front, up to rounding.
        c.level2 = g * 0.55f / 115909.0859375f;
        c.c1s2 = c100n;
        c.r1s2 = rb + 160000.0f;
        c.c2s2 = 10e-9f;
        c.r2s2 = g;
        c.level3 = rm * 0.8908966f / (rm + 150000.0f);
        c.c1s3 = 10e-9f;
        c.r1s3 = 150000.0f;
    }
    else
    {
        // In this position none of the three knobs is read: one section remains, with gain 0.5 and
        // a high-pass corner near 637 Hz.
        c.level1 = 0.5f;
        c.c1s1 = 2.5e-10f;
        c.r1s1 = 1000000.0f;
        // A negative level marks a section as absent; buildCircuit tests for it. A level of 0
        // would still append a section, a silent one.
        c.level2 = -1.0f;
        c.level3 = -1.0f;
    }
    return c;
}

// Builds the circuit `id` for the fractions b, m, t; returns its output gain in dB.
template <typename tFLOAT, int tQUALITYMODE>
float ovxcTonestack<tFLOAT, tQUALITYMODE>::buildCircuit(int id, tFLOAT b, tFLOAT m, tFLOAT t)
{
    using T = tFLOAT;
    const bool sw = switches[0] != 0;
    const T one = 1;

    switch (id)
    {
    case 9:  // no tone stack: only the coupling capacitor into 1 MOhm
        append(1, M, c22n);
        return 0;

    case 0:  // series network: bass pot in series with the middle pot
    case 10:
    case 6:
    {
        const T ct = id == 0 ? 470 * pF : (id == 10 ? 250 * pF : 680 * pF);
        const T cb = id == 6 ? c20n : c22n;
        const T rs = id == 6 ? 47 * k : 33 * k;
        const T rm = 25 * k;
        append(t, 220 * k, ct);
        // Both pots add up to one resistor, so turning the middle down also lowers the bass
        // corner. At b = 0 the middle part alone remains: 25 kOhm at m = 0 and nothing at m = 1.
        append(1, rm * (one - m) + T(M) * ln1000(b), cb, rs, cb);
        // The divider holds the whole middle pot whatever its position, unlike the three-knob
        // stacks where only rm * m counts. For id 0 full middle gives 25 / 58 = 0.43.
        append(rm * m / (rs + rm), rs, cb);
        return -5;
    }

    case 1:  // tweed-style: bass pot alone, middle as a fixed or variable divider
    case 3:
    case 7:
    case 23:
    case 24:
    {
        // These are the values of id 1; the inner switch replaces only what differs in the others.
        // Treble runs through the ln5 taper unless a case sets tt back to the plain knob.
        T tt = ln5(t), ct = 250 * pF, cb = c100n, rs = 100 * k, cm = c47n, rx = 10 * k * m;
        float outputDb = -1;
        switch (id)
        {
        case 3:
            ct = 150 * pF;
            rs = 75 * k;
            rx = 30 * k * m;
            outputDb = -2;
            break;
        case 7:
            ct = 500 * pF;
            cm = sw ? c94n : c47n;
            // The middle leg is fixed here, so id 7 does not read the middle knob. The switch
            // lowers the divider from 8.2 / 108.2 = 0.076 to 2 / 102 = 0.020.
            rx = sw ? 2 * k : 8.2f * k;
            break;
        case 23:
            tt = t;
            ct = 150 * pF;
            cb = c22n;
            rs = 91 * k;
            cm = c22n;
            rx = 25 * k * m;
            break;
        case 24:
            tt = t;
            ct = 250 * pF;
            cb = c22n;
            rs = 68 * k;
            cm = c22n;
            rx = 25 * k * m;
            break;
        default:
            break;
        }
        append(tt, 250 * k, ct);
        // At mid travel ln1000 gives 0.10018, so the pot counts as about 25 kOhm and the corner
        // with 100 nF is near 64 Hz.
        append(1, 250 * k * ln1000(b), cb, rs, cm);
        append(rx / (rs + rx), rs, cm);
        return outputDb;
    }

    case 25:  // Tarrow: log bass pot of 390 kOhm
    case 26:
    {
        const T ct = id == 25 ? 330 * pF : 560 * pF;
        // The two ids differ in the bass taper as well as in parts: mid travel leaves 0.15 of the
        // pot for 25 and 0.1 for 26.
        const T gb = id == 25 ? lt(0.15f, b) : lt(0.1f, b);
        const T rs = id == 25 ? 100 * k : 39 * k;
        append(t, 230 * k, ct);
        append(1, 390 * k * gb, c22n, rs, c22n);
        append(21 * k * m / (rs + 21 * k * m), rs, c22n);
        return -1;
    }

    case 4:
        addTmbSections(56 * k, 220 * k, M, 22 * k, 220 * pF, c22n, c22n, M, -1, lt(0.3f, b), m, t);
        return -3;
    case 5:
        addTmbSections(47 * k, 220 * k, M, 25 * k, 500 * pF, c20n, c20n, M, -1, lt(0.3f, b), m, t);
        return 0;
    case 11:
        addTmbSections(47 * k, 250 * k, M, 25 * k, 570 * pF, c22n, c22n, 500 * k, -1, lt(0.3f, b), m, t);
        return -2.6f;
    case 12:
        // The switch changes the treble capacitor and the load together. The treble corner moves
        // from about 3.5 kHz to about 36 Hz, and the lighter load resistance costs the other two
        // sections nearly 4 dB.
        addTmbSections(68 * k, 250 * k, M, 25 * k, sw ? c47nSwitched : 270 * pF, c22n, c22n,
                       sw ? 152777.781f : 500 * k, -1, lt(0.3f, b), m, t);
        return -2.6f;
    case 13:
        addTmbSections(47 * k, 250 * k, M, 25 * k, 470 * pF, c22n, c22n, M, -1, lt(0.3f, b), m, t);
        return -5;
    case 14:
        addTmbSections(33 * k, 250 * k, M, 25 * k, 570 * pF, c22n, c22n, M, -1, lt(0.3f, b), m, t);
        return -5;
    case 17:
        // Middle and treble arrive tapered too, so neither section goes silent at the bottom of
        // its knob: the factors stop at 0.09 and 0.04.
        addTmbSections(100 * k, 250 * k, 250 * k, 10 * k, 270 * pF, c100n, c22n, 1.5f * M, -1, lt(0.3f, b),
                       lt(0.3f, m), lt(0.2f, t));
        return -3.7f;
    case 18:
        addTmbSections(100 * k, 250 * k, M, 20 * k, 270 * pF, c100n, c33n, 750 * k, -1, lt(0.05f, b),
                       lt(0.3f, m), lt(0.3f, t));
        return 0;
    case 19:
        // This is the one circuit that reads loadResistance; 0 or less stands for 500 kOhm. A new
        // value takes effect at the next update.
        addTmbSections(56 * k, 250 * k, M, 25 * k, 270 * pF, c22n, c22n, loadResistance > 0 ? loadResistance : T(500 * k),
                       -1, lt(0.3f, b), lt(0.3f, m), lt(0.3f, t));
        return 0;
    case 27:
        // The switch puts 220 kOhm across the lower part of the treble pot; -1 leaves it out.
        addTmbSections(56 * k, 500 * k, 500 * k, 50 * k, 220 * pF, c22n, c22n, 1.5f * M, sw ? T(220 * k) : T(-1),
                       lt(0.3f, b), m, t);
        return -3;
    case 29:
        addTmbSections(100 * k, 250 * k, 250 * k, 20 * k, 270 * pF, c22n, c22n, M, -1, lt(0.15f, b), m,
                       lt(0.15f, t));
        return -3;

    case 22:
        addTmbSectionsHalfMid(68 * k, 250 * k, 250 * k, 50 * k, 270 * pF, c100n, c47n, lt(0.1f, b), m, t);
        return -2.9f;

    case 8:  // Wren: ln5 pots with a fixed mid network; the middle knob is not read
    {
        const T b5 = ln5(b), t5 = ln5(t);
        const T rb = T(M) * b5, rtr = T(M) * t5;
        // At full bass the upper part of the pot is 0 and par gives 1 ohm, so rbl stays above 0.
        const T rbl = par(T(M) - rb, T(10 * k));
        append(t5 * T(0.6410256410256411), (T(M) - rtr) + par(rtr, T(600 * k)), 47 * pF);
        // The treble pot loads the lower sections: the factor 600 k / (rtr + 600 k) falls from 1
        // at t = 0 to 0.375 at full treble. The next section has the same loss with rbl added, and
        // is silent at b = 0.
        append(T(600 * k) / (rtr + T(600 * k)) * T(0.060240963855421686), 156 * k, c44n);
        append(T(600 * k) / (rtr + T(600 * k) + rbl) * rb / (rb + T(156 * k)), rbl + T(156 * k), c22n,
               par(T(M) - rbl, T(123809.52f)), c22n);
        return 0;
    }

    case 28:  // PK12: the treble path through a switched resistor
    {
        const T gb = lt(0.3f, b);
        const T rsw = sw ? T(M) : T(220 * k);
        // At m = 0 par gives 1 ohm, so the third section's gain is about 1 / 56001 and not exactly
        // 0. Full middle gives about 26.4 kOhm and a gain of 0.32.
        const T rmp = par(T(50 * k) * m, T(56 * k));
        const T e = T(500 * k) * t;
        const T x = (T(500 * k) - e) + par(e, rsw);
        append(t, par(x, T(1.5f * M)), 220 * pF);
        append(gb * T(dB(static_cast<float>(T(-3) * t))), T(500 * k) * gb, c22n, 56 * k, c22n);
        append(rmp / (rmp + T(56 * k)), 56 * k, c22n);
        return -3;
    }

    case 2:  // Kest'rl: measured corners and levels
    {
        const float b5 = static_cast<float>(ln5(b));
        const float m5 = static_cast<float>(ln5(m));
        const float tf = static_cast<float>(t);
        // A high pass of 0 Hz is left out, which makes this a low pass at 350 Hz whose level
        // follows the bass knob.
        setSectionCorners(0, 350, dB(curve(kK1)(b5)));
        // The middle knob moves both corners and the level. At m = 0 the high pass is at 380 Hz,
        // the low pass at 0.2 x 1600 = 320 Hz and the level at -50 + 12 = -38 dB.
        setSectionCorners(curve(kK2)(m5), 0.2f * curve(kK3)(m5), dB(curve(kK4)(m5) + 12.0f));
        setSectionCorners(5000, 0, dB(curve(kK5)(tf)));
        // No knob acts on this section; its gain stays at about 0.031 before the output gain.
        setSectionCorners(2300, 2300, std::exp(-3.4658041f));
        return 6;
    }

    case 15:
    case 16:
    case 20:
        addBandSplit(id, b, m, t);
        return 0;

    case 30:
    {
        const ovxcOpaline40Components c = opaline40Components(static_cast<float>(b), static_cast<float>(m),
                                                              static_cast<float>(t), switches[0]);
        // Absent sections are skipped, so the ones that follow move up and sectionCount is 1 or 3.
        if (c.level1 >= 0)
            append(c.level1, c.r1s1, c.c1s1);
        if (c.level2 >= 0)
            append(c.level2, c.r1s2, c.c1s2, c.r2s2, c.c2s2);
        if (c.level3 >= 0)
            append(c.level3, c.r1s3, c.c1s3);
        return -1;
    }

    default:
        return 0;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
double ovxcTonestack<tFLOAT, tQUALITYMODE>::highPassCorner(const ovxcTonestackSectionSpec& spec) noexcept
{
    // Gives 0 for a section without a high pass. Otherwise it applies the formula and resistor
    // limit of setCorner in double precision, so it reports the corner the filter was asked for.
    if (!(spec.c1 > 0.0f))
        return 0;
    return 1.0 / (double(spec.r1 > 1e-12f ? spec.r1 : 1e-12f) * double(kTwoPi) * double(spec.c1));
}

template <typename tFLOAT, int tQUALITYMODE>
double ovxcTonestack<tFLOAT, tQUALITYMODE>::lowPassCorner(const ovxcTonestackSectionSpec& spec) noexcept
{
    if (!(spec.c2 > 0.0f))
        return 0;
    return 1.0 / (double(spec.r2 > 1e-12f ? spec.r2 : 1e-12f) * double(kTwoPi) * double(spec.c2));
}

// The member functions are defined in this source file, so another sample type or quality mode
// needs its own line here to link.
template class ovxcTonestack<float, 0>;
template class ovxcTonestack<double, 1>;
