#include "ovxContentModels.h"

#include "FFTReal.h"
#include "ovxContentSpectrum.h"
#include "ovxcConvolver.h"
#include "ovxcGenfilter.h"
#include "speaker_dist.h"
#include "speaker_model.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>

namespace ovxContent
{
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSoundInRoom = 343.0;     // m/s at 20 degrees C
constexpr double kSoundInModel = 330.0;    // m/s, the speaker model's value
constexpr double kPistonCorner = 1.6;      // k a sin(phi) where a rigid piston is 3 dB down
constexpr double kDustCapRadius = 0.04;    // m: where a 12-inch cone's highs come from
constexpr double kConeRadius = 0.12;       // m: a 12-inch cone's radiating radius
constexpr double kProximityCap = 1.6;      // the capsule's roll-off holds the boost to +4 dB
constexpr double kRibbonTop = 8000.0;      // Hz
constexpr double kFloorReflection = 0.5;
constexpr double kSourceHeight = 0.4;      // m: speaker and distant microphone above the floor
constexpr double kLiningDb = -4.5;         // what a lined closed box takes off each of its modes
constexpr double kOpenLiningDb = -6.0;     // the same for an open back, whose modes leak out
constexpr double kLiningQ = 0.5;
constexpr double kConeTop = 8000.0;        // Hz: where a 12-inch paper cone breaks up

// A small deterministic generator (xorshift32) for noise in [-1, 1).
class Noise
{
public:
    explicit Noise(std::uint32_t seed) : m_state(seed ? seed : 1u) {}
    double next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return static_cast<double>(m_state) / 2147483648.0 - 1.0;
    }
    // Roughly Gaussian: the sum of four uniform values.
    double gauss() { return (next() + next() + next() + next()) * 0.8660254; }

private:
    std::uint32_t m_state;
};

using Filter = ovxcGenfilter<double, 1>;

// One section from an analog prototype (b2 s^2 + b1 s + b0) / (a2 s^2 + a1 s + a0) by the bilinear
// transform, prewarped at fWarp; b2 = a2 = 0 gives a first-order section.
struct Section
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    static Section analog(double B2, double B1, double B0, double A2, double A1, double A0, double fWarp)
    {
        const double K = 2.0 * kPi * fWarp / std::tan(kPi * fWarp / kRate);
        const double K2 = K * K;
        const double a0 = A2 * K2 + A1 * K + A0;
        Section s;
        s.b0 = (B2 * K2 + B1 * K + B0) / a0;
        s.b1 = (2.0 * B0 - 2.0 * B2 * K2) / a0;
        s.b2 = (B2 * K2 - B1 * K + B0) / a0;
        s.a1 = (2.0 * A0 - 2.0 * A2 * K2) / a0;
        s.a2 = (A2 * K2 - A1 * K + A0) / a0;
        return s;
    }
    double process(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    void run(std::vector<double>& signal)
    {
        for (double& v : signal)
            v = process(v);
    }
};

// First-order low pass at f (unity at 0 Hz).
Section lowPass1(double f)
{
    const double w = 2.0 * kPi * f;
    return Section::analog(0, 0, w, 0, 1, w, f);
}

// A signal plus `gain` times itself `delay` samples later (fractional, linear interpolation).
void addEcho(std::vector<double>& signal, double delay, double gain)
{
    const std::vector<double> source = signal;
    const int whole = static_cast<int>(delay);
    const double fraction = delay - whole;
    for (std::size_t i = 0; i < signal.size(); ++i)
    {
        const long j = static_cast<long>(i) - whole;
        double v = 0;
        if (j >= 0 && j < static_cast<long>(source.size()))
            v += (1.0 - fraction) * source[static_cast<std::size_t>(j)];
        if (j - 1 >= 0 && j - 1 < static_cast<long>(source.size()))
            v += fraction * source[static_cast<std::size_t>(j - 1)];
        signal[i] += gain * v;
    }
}

// Adds an impulse of `gain` at a fractional sample position.
void addImpulse(std::vector<double>& signal, double position, double gain)
{
    if (position < 0)
        return;
    const std::size_t whole = static_cast<std::size_t>(position);
    const double fraction = position - static_cast<double>(whole);
    if (whole < signal.size())
        signal[whole] += gain * (1.0 - fraction);
    if (whole + 1 < signal.size())
        signal[whole + 1] += gain * fraction;
}

template <typename V>
void scalePeak(V& signal, double peak)
{
    double largest = 0;
    for (double v : signal)
        largest = std::max(largest, std::fabs(static_cast<double>(v)));
    if (largest > 0)
        for (auto& v : signal)
            v = static_cast<typename V::value_type>(v * (peak / largest));
}

ovxcFilterRecord band(int type, float frequency, float gainDb, float q)
{
    ovxcFilterRecord record;
    record.type = type;
    record.frequency = frequency;
    record.gainDb = gainDb;
    record.q = q;
    record.levelDb = 0.0f;
    return record;
}

} // namespace

// ---- speakers -------------------------------------------------------------------------------------------
//
// Each speaker type is the response of a guitar driver on an infinite baffle, as eight bands: the
// free-air resonance (a second-order high pass at the resonance with the driver's Q, and the
// bump the resonance leaves above it), a broad dip between the resonance and the mids, the two
// cone break-up peaks where the paper cone stops moving as one piece, the cancellation dip above
// them, and the high roll-off of the cone's mass (second order, then a steeper top). The speaker
// model adds a fixed low shelf and low pass behind the bands. Type 0 is "None": no bands at all.

const std::vector<SpeakerType>& speakerTypes()
{
    static const std::vector<SpeakerType> types = {
        {0, "None: no speaker response", true, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {1, "12-inch ceramic, 25 W: early break-up, warm mids", false, 75, 0.8f, 2.0f, 175, -5.0f, 1600, 7.0f,
         1.2f, 2800, 8.0f, 2.0f, 4200, -8.0f, 4600, 0.8f, 7500},
        {2, "12-inch ceramic, 30 W: forward upper mids", false, 80, 0.9f, 2.0f, 180, -5.0f, 2200, 7.0f, 1.5f, 3600,
         8.0f, 3.0f, 5200, -8.0f, 5500, 0.9f, 8000},
        {3, "12-inch AlNiCo, 15 W: chime, soft low end", false, 85, 0.7f, 1.5f, 250, -4.0f, 2600, 7.0f, 1.5f, 4200,
         6.0f, 2.0f, 5800, -6.0f, 6000, 0.8f, 9000},
        {4, "12-inch ceramic, 75 W: smooth, tight low end", false, 85, 0.8f, 0.5f, 190, -4.0f, 2000, 5.0f, 0.8f,
         3800, 7.0f, 1.5f, 5000, -4.0f, 5600, 0.7f, 8500},
        {5, "12-inch heavy magnet, 100 W: scooped mids, extended top", false, 75, 0.75f, 2.5f, 400, -6.0f, 2500,
         6.0f, 1.2f, 4500, 7.0f, 2.0f, 6200, -6.0f, 6000, 0.85f, 8500},
        {6, "12-inch stiff cone, 60 W: clean and bright", false, 90, 0.9f, 2.0f, 300, -4.5f, 3000, 6.0f, 1.2f, 5000,
         6.0f, 2.0f, 6500, -5.0f, 6800, 0.8f, 10000},
        {7, "10-inch, 20 W: tight and nasal", false, 110, 0.9f, 1.5f, 250, -3.5f, 1500, 7.0f, 1.2f, 3000, 6.0f, 2.0f,
         5500, -6.0f, 5800, 0.8f, 9000},
        {8, "15-inch, 100 W: deep and dark", false, 55, 0.7f, 2.5f, 300, -4.0f, 1200, 4.0f, 1.0f, 2400, 4.0f, 2.0f,
         3500, -7.0f, 3800, 0.8f, 6000},
    };
    return types;
}

eq8Block speakerBlock(const SpeakerType& t)
{
    eq8Block block{};
    if (t.flat)
        return block;
    block.band[0] = band(OVX_FILTER_HIGH_PASS, t.resonance, 0.0f, t.resonanceQ);
    block.band[1] = band(OVX_FILTER_EQUALIZER, t.resonance * 1.15f, t.bumpDb, 2.0f);
    block.band[2] = band(OVX_FILTER_EQUALIZER, t.lowMidHz, t.lowMidDb, 0.7f);
    block.band[3] = band(OVX_FILTER_EQUALIZER, t.breakupHz, t.breakupDb, t.breakupQ);
    block.band[4] = band(OVX_FILTER_EQUALIZER, t.upperHz, t.upperDb, t.upperQ);
    block.band[5] = band(OVX_FILTER_EQUALIZER, t.notchHz, t.notchDb, 3.0f);
    block.band[6] = band(OVX_FILTER_LOW_PASS, t.rollOffHz, 0.0f, t.rollOffQ);
    block.band[7] = band(OVX_FILTER_LOW_PASS, t.topHz, 0.0f, 0.7f);
    for (int i = 0; i < 8; ++i)
    {
        block.bandOn[i] = ovxcRecordSwitch::kOn;
        block.bandBiquad[i] = ovxcRecordSwitch::kOn;
    }
    return block;
}

// ---- cabinets -------------------------------------------------------------------------------------------
//
// Sizes are inner dimensions; the cone positions (a) to (d) of the file names lie 0, 2.5, 5 and
// 7.5 cm from the centre of the nearest cone towards its edge; "7in" and "2ft" are the distances.

namespace {
constexpr Microphone kSx57{"sm57", 0, MicKind::dynamic, 0.5f, 0.018f};   // capsule and grille
constexpr Microphone kMd421{"md421", 1, MicKind::dynamic, 0.5f, 0.012f};
// Close up, engineers set the bass-cut switches of these microphones: the MD441's at its 6 or 9 dB
// step, the BM3's at its low cut; the U87 is set to omni.
constexpr Microphone kMd441Cut6{"md441", 3, MicKind::dynamic, 0.6f, 0.012f};
constexpr Microphone kMd441Cut9{"md441", 4, MicKind::dynamic, 0.6f, 0.012f};
constexpr Microphone kSm7{"sm7", 13, MicKind::dynamic, 0.5f, 0.015f};   // flat, its switches off
constexpr Microphone kU87Omni{"u87", 7, MicKind::condenser, 0.0f, 0.0127f};
constexpr Microphone kRibbon{"R121", 9, MicKind::ribbon, 1.0f, 0.02f};
constexpr Microphone kBm3{"bm3", 17, MicKind::condenser, 0.5f, 0.0127f};
constexpr float kOffAxis = 0.7853982f;   // 45 degrees
// An angled SM57 turns its grille and housing too: off its axis it loses the highs of a wider piston.
constexpr Microphone kSx57Angled{"sm57", 0, MicKind::dynamic, 0.5f, 0.026f};
} // namespace

const std::vector<CabinetImpulse>& cabinetImpulses()
{
    static const std::vector<CabinetImpulse> cabinets = {
        {"Default 4x12.ewav", "4x12 closed back, 25 W ceramic speakers, dynamic microphone close on the cone", 1, 4,
         0.72f, 0.72f, 0.34f, Back::closed, 88, 1.8f, kSx57, 0.025f, 0.02f, 0},
        {"Vintage 4x12.ewav",
         "4x12 closed back, 30 W ceramic speakers, broadcast dynamic microphone close, half way to the cone's edge", 2, 4,
         0.74f, 0.74f, 0.36f, Back::closed, 105, 1.2f, kSm7, 0.025f, 0.05f, 0},
        {"Misc/Wren 2x12 AlNiCo.ewav",
         "2x12 open back, 15 W AlNiCo speakers, dynamic microphone at 5 cm, half way to the cone's edge", 3, 2, 0.66f,
         0.46f, 0.26f, Back::open, 0, 0, kSx57, 0.05f, 0.05f, 0},
        {"Marrick Collection/1972/u87.ewav", "4x12 closed back of 1972, 25 W speakers, large condenser at 30 cm before its middle", 1, 4,
         0.72f, 0.72f, 0.34f, Back::closed, 95, 1.35f, kU87Omni, 0.30f, 0.0f, 0, true},
        {"Marrick Collection/Kadrel 4x12/sm57 (off axis).ewav",
         "4x12 closed back, 25 W speakers, dynamic microphone angled 45 degrees", 1, 4, 0.74f, 0.74f, 0.35f,
         Back::closed, 88, 1.8f, kSx57Angled, 0.025f, 0.03f, kOffAxis},
        {"Marrick Collection/Pellmore 1x12/md421 7in/Cone (a).ewav",
         "1x12 open back, stiff-cone speaker, dynamic microphone at 7 inches on the cone centre", 6, 1, 0.50f, 0.44f,
         0.26f, Back::open, 0, 0, kMd421, 0.178f, 0.0f, 0},
        {"Velkor Collection/Torrent 4x12/md441 (a).ewav",
         "4x12 closed back, 30 W speakers, dynamic microphone on the cone centre", 2, 4, 0.76f, 0.76f, 0.36f,
         Back::closed, 85, 1.2f, kMd441Cut6, 0.03f, 0.0f, 0},
        {"Velkor Collection/Torrent 4x12/sm7 (b).ewav",
         "4x12 closed back, 30 W speakers, broadcast dynamic microphone off the cone centre", 2, 4, 0.76f, 0.76f,
         0.36f, Back::closed, 85, 1.2f, kSm7, 0.03f, 0.025f, 0},
        {"Velkor Collection/Iron Vane 4x12/md441 (a).ewav",
         "4x12 closed back, 100 W heavy-magnet speakers, dynamic microphone on the cone centre", 5, 4, 0.76f, 0.76f,
         0.36f, Back::closed, 80, 1.49f, kMd441Cut9, 0.03f, 0.0f, 0},
        {"Velkor Collection/Glowcrest 4x12/sm57 (b).ewav",
         "4x12 closed back, 75 W speakers, dynamic microphone off the cone centre", 4, 4, 0.72f, 0.72f, 0.34f,
         Back::closed, 92, 1.8f, kSx57, 0.025f, 0.025f, 0},
        {"Velkor Collection/Heron 2x12/md421.ewav",
         "2x12 open back, 15 W AlNiCo speakers, dynamic microphone at 5 cm towards the cone's edge", 3, 2, 0.70f, 0.48f,
         0.27f, Back::open, 0, 0, kMd421, 0.05f, 0.07f, 0},
        {"Velkor Collection/Lumen 15 1x12 combo/R121 2ft/Cone (b).ewav",
         "1x12 open-back combo, stiff-cone speaker, ribbon microphone at 2 feet", 6, 1, 0.54f, 0.44f, 0.24f,
         Back::open, 0, 0, kRibbon, 0.61f, 0.025f, 0},
        {"Velkor Collection/Larkmoor 4x12/U87 7in/Cone (d).ewav",
         "4x12 closed back, 75 W speakers, large condenser (omni) at 7 inches towards the cone edge", 4, 4, 0.72f, 0.72f,
         0.34f, Back::closed, 88, 1.0f, kU87Omni, 0.178f, 0.075f, 0},
        {"Velkor Collection/KRQ 4x12/bo bm3 (b).ewav",
         "4x12 closed back, 75 W speakers, condenser at 5 cm off the cone centre", 4, 4, 0.76f, 0.76f, 0.36f,
         Back::closed, 95, 1.3f, kBm3, 0.05f, 0.025f, 0},
    };
    return cabinets;
}

std::vector<float> designCabinet(const CabinetImpulse& cab, int frames)
{
    const SpeakerType& type = speakerTypes().at(static_cast<std::size_t>(cab.speakerType));
    const float fs = static_cast<float>(kRate);

    // The program's own model: speaker bands, cabinet box, microphone before the speakers, with
    // the distortion at zero stress (a linear path).
    speaker_model<double, 1> model;
    model.applyModel(fs, speakerBlock(type));
    model.designFixedFilters(fs);
    cabinetBoxRecord box{};
    box.width = cab.width;
    box.height = cab.height;
    box.depth = cab.depth;
    box.speakerCount = cab.speakers;
    model.m_cabinet.prepare(fs, box);

    // The nearest speaker's centre (the model's tap 0), the microphone point beside it, and the
    // placement record that puts the model's first virtual microphone (0.11 m to the left of the
    // point it is given) there.
    double speakerX = 0, speakerY = 0;
    if (cab.centred)
        ;   // every cone at the same distance: the microphone hears them in phase
    else if (cab.speakers == 2)
        speakerX = cab.width / 4.0;
    else if (cab.speakers == 4)
    {
        speakerX = cab.width / 4.0;
        speakerY = cab.height / 4.0;
    }
    const double micX = speakerX + cab.coneOffset + ovxSpeakerGeometry::kStereoOffset;
    const double micY = speakerY;
    mikingRecord mic{};
    mic.distance = cab.distance;
    mic.position = static_cast<float>(std::hypot(micX, micY));
    mic.angle = static_cast<float>(std::atan2(micY, micX));
    mic.on = 1;
    mic.model = cab.microphone.model;
    model.m_miking.prepare(fs, mic, box);
    speakerDistRecord dist{};
    model.prepareDistStage1(fs, dist);
    model.prepareDistStage2(fs, dist);

    std::vector<double> y(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        y[static_cast<std::size_t>(i)] = model.process(i == 0 ? 1.0f : 0.0f, 0);

    // The lining: a real cabinet is lined or stuffed, which damps the standing waves between its
    // walls that the model's box raises, an open back more than a closed one.
    for (float size : {cab.width, cab.height, cab.depth})
    {
        Filter lining;
        lining.initEqualizer(double(kRate), kSoundInModel / (2.0 * size), cab.back == Back::closed ? kLiningDb : kOpenLiningDb,
                             kLiningQ);
        for (double& v : y)
            v = lining.processBiquad(v, 0);
    }

    // The back. Closed: the air in the box stiffens the suspension and moves the driver's
    // resonance from (Fs, Q) to the box's (fc, Qtc): the ratio of the two second-order high passes.
    if (cab.back == Back::closed)
    {
        const double ws = 2.0 * kPi * type.resonance;
        const double wc = 2.0 * kPi * cab.backCorner;
        Section box2 = Section::analog(1, ws / type.resonanceQ, ws * ws, 1, wc / cab.backQ, wc * wc, cab.backCorner);
        box2.run(y);
    }
    else
    {
        // Open: the rear wave leaves through the back and reaches the microphone inverted, around
        // the cabinet (depth, distance and half the width further) and weaker by the path ratio.
        const double front = std::hypot(cab.distance, cab.coneOffset);
        const double rear = cab.depth + cab.distance + cab.width / 2.0;
        addEcho(y, (rear - front) / kSoundInModel * kRate, -front / rear);
        // Below the dipole corner the two waves cancel in the whole space the cone drives, which
        // the cone's own near field feels too: a further 6 dB per octave.
        const double w = kSoundInModel / (cab.depth + cab.width / 2.0);
        Section dipole = Section::analog(0, 1, 0, 0, 1, w, w / (2.0 * kPi));
        dipole.run(y);
    }

    // The cone's top: the speaker types' bands follow a driver up to its top roll-off; above about
    // 8 kHz the paper of a guitar speaker's cone breaks up into many small areas moving against one
    // another, and what reaches a microphone falls by a further 36 dB per octave (a sixth-order
    // Butterworth low pass).
    for (double q : {0.5176, 0.7071, 1.9319})
    {
        Filter cone;
        cone.initLowPass(double(kRate), kConeTop, q);
        for (double& v : y)
            v = cone.processBiquad(v, 0);
    }

    // The speaker's directivity: the highs come from the dust cap and the inner cone, a small
    // piston; a microphone off its axis hears them fall from k a sin(phi) = 1.6. A microphone
    // still in front of the inner half of the dust cap hears it on its axis.
    const double offAxis = std::max(0.0, static_cast<double>(cab.coneOffset) - 0.5 * kDustCapRadius);
    const double phi = std::atan2(offAxis, static_cast<double>(cab.distance));
    if (phi > 0)
    {
        const double corner = kPistonCorner * kSoundInModel / (2.0 * kPi * kDustCapRadius * std::sin(phi));
        if (corner < 0.45 * kRate)
        {
            Section beaming = lowPass1(corner);
            beaming.run(y);
        }
    }

    // Proximity effect of the pressure-gradient share g: 1 + g c / (j w r), held by the capsule's
    // own roll-off to kProximityCap; an angled capsule turns part of its gradient away. The cone is
    // no point source: close to it the wavefront is as curved as that of a point the cone's radius
    // behind the baffle, so r = sqrt(d^2 + a^2).
    const double share = cab.microphone.directivity * std::cos(static_cast<double>(cab.micAngle));
    if (share > 0)
    {
        const double curvature = std::hypot(static_cast<double>(cab.distance), kConeRadius);
        const double wp = share * kSoundInModel / curvature;
        const double wc = wp / kProximityCap;
        Section proximity = Section::analog(0, 1, wp, 0, 1, wc, wp / (2.0 * kPi));
        proximity.run(y);
    }

    // The microphone's own off-axis loss when it is angled to the cone: its pattern's broadband
    // loss (1 - g) + g cos(theta) and its capsule's piston roll-off.
    if (cab.micAngle > 0)
    {
        const double g = cab.microphone.directivity;
        const double level = (1.0 - g) + g * std::cos(static_cast<double>(cab.micAngle));
        const double corner =
            kPistonCorner * kSoundInModel / (2.0 * kPi * cab.microphone.capsuleRadius * std::sin(cab.micAngle));
        Section capsule = lowPass1(std::min(corner, 0.45 * kRate));
        capsule.run(y);
        for (double& v : y)
            v *= level;
    }
    if (cab.microphone.kind == MicKind::ribbon)
    {
        Section top = lowPass1(kRibbonTop);
        top.run(y);
    }

    // A distant microphone also hears the floor: the path over it is longer by the difference.
    if (cab.distance >= 0.3f)
    {
        const double direct = cab.distance;
        const double floorPath = std::hypot(static_cast<double>(cab.distance), 2.0 * kSourceHeight);
        addEcho(y, (floorPath - direct) / kSoundInModel * kRate, kFloorReflection * direct / floorPath);
    }

    std::vector<float> out(y.begin(), y.end());
    scalePeak(out, 1.0);
    return out;
}

// What the cabinet module plays of a file. Its loader keeps an impulse from the first to the last
// sample whose magnitude exceeds its trim threshold, e^(-32 / 8.656) of full scale at its default,
// and normalises what it kept, so a file's scale decides where its tail is cut and nothing else;
// the module then runs the kept impulse (one multiply-add per tap and sample, and four times the
// taps at four times the rate in the mix-down engine) into its speaker stage, which at its default
// stresses and a player's level is a filter: a high pass near 29 Hz.
//
// A cut through a ringing tail ends the impulse on a step, which plays as a floor across the band.
// So a file is its design cut short where the cabinet's sound allows, the last millisecond faded
// out by a half cosine (a longer fade takes more of the lows' ring and so asks a longer impulse),
// and scaled so that the threshold lies kCutDepthDb below the cabinet's level at 1 kHz: the
// loader's cut lands inside the fade, where the impulse has already faded.
// The length is the least (found in steps of 64 samples, then of 8) at which the cabinet still
// plays as designed at the real-time engine's 48 kHz and the mix-down engine's 192 kHz: through
// the speaker stage within kPlayedWithinDb of the design from 60 Hz to 6 kHz, where a shorter
// impulse first loses the low resonance's ring, and below 60 Hz, where a shorter impulse no
// longer falls as steeply as the cabinet, no more than that above it (no boom); the kept impulse
// alone (as a host, or the module with its stresses at 0, plays it) within kKeptWithinDb from
// 60 Hz to 6 kHz; and from 6 to 12 kHz at least kFallDb down with nothing above 12 kHz over
// kHighestDb relative to 1 kHz. The peak of a file lies above full scale; the files hold floats.
namespace {
constexpr float kDefaultTrimDb = -32.0f;
constexpr double kCutDepthDb = 100.0;
constexpr double kPlayedWithinDb = 1.75, kKeptWithinDb = 2.75;
constexpr double kFallDb = 35.0, kHighestDb = -60.0;
constexpr int kFadeFrames = kRate / 1000;
constexpr int kCoarseStep = 64, kFineStep = 8;
constexpr float kPlayedRates[] = {float(kRate), 4.0f * float(kRate)};

using ovxContentSpectrum::Curve;

// The speaker stage's response at `rate` to a click far below where its curves bend, as the
// 1/6-octave curve relative to 1 kHz; a filter that smooth adds its curve to a cabinet's.
Curve speakerStageCurve(float rate)
{
    speaker_dist<double, 1> stage;
    speakerDistRecord record{};
    record.stressA = kCabinetStressA;
    record.stressB = kCabinetStressB;
    stage.prepareStage1(rate, &record);
    stage.prepareStage2(rate, &record);
    constexpr double kClick = 1e-3;
    std::vector<float> response(static_cast<std::size_t>(rate / 8.0f));   // its high passes long settled
    for (std::size_t i = 0; i < response.size(); ++i)
        response[i] = static_cast<float>(stage.process(i == 0 ? kClick : 0.0, 0) / kClick);
    return ovxContentSpectrum::sixthOctaves(response.data(), response.size(), rate);
}

// The cabinet's design `length` samples long, its last kFadeFrames faded out, times `scale`.
std::vector<float> cutShort(const std::vector<float>& design, int length, double scale)
{
    std::vector<float> file(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
    {
        const int into = i - (length - kFadeFrames);
        const double fade = into < 0 ? 1.0 : 0.5 + 0.5 * std::cos(kPi * (into + 1.0) / (kFadeFrames + 1.0));
        file[static_cast<std::size_t>(i)] = static_cast<float>(design[static_cast<std::size_t>(i)] * scale * fade);
    }
    return file;
}

// Whether the cabinet module, its engine running at `rate`, plays `file` as `wanted`.
bool playsAsDesigned(const std::vector<float>& file, float rate, const Curve& wanted, const Curve& stage)
{
    ovxcConvolver<float, 0> loader;
    loader.setImpulse(file.data(), static_cast<int>(file.size()), 1, float(kRate), rate, kDefaultTrimDb);
    if (!loader.isLoaded())
        return false;
    const std::unique_ptr<float[]> kept = loader.impulseCopy(0);
    Curve played = ovxContentSpectrum::sixthOctaves(kept.get(), static_cast<std::size_t>(loader.m_iLength), rate);
    if (played.largestDifference(wanted, 60.0, 6000.0) > kKeptWithinDb ||
        played.at(6000.0) - played.at(12000.0) < kFallDb || played.highest(12000.0, 20000.0) > kHighestDb)
        return false;
    for (std::size_t k = 0; k < played.db.size(); ++k)
    {
        played.db[k] += stage.db[k];
        if (played.f[k] < 60.0 && played.db[k] - wanted.db[k] > kPlayedWithinDb)
            return false;
    }
    return played.largestDifference(wanted, 60.0, 6000.0) <= kPlayedWithinDb;
}
} // namespace

std::vector<float> renderCabinet(const CabinetImpulse& cab, int frames)
{
    static const Curve stages[2] = {speakerStageCurve(kPlayedRates[0]), speakerStageCurve(kPlayedRates[1])};
    const std::vector<float> design = designCabinet(cab, frames);
    const Curve wanted = ovxContentSpectrum::sixthOctaves(design.data(), design.size(), kRate);
    const double sixth = std::pow(2.0, 1.0 / 12.0);
    const double mids = std::pow(10.0, ovxContentSpectrum::bandDb(design.data(), design.size(), 1, 1000.0 / sixth,
                                                                  1000.0 * sixth, kRate, 8) / 20.0);
    const double scale = std::exp(static_cast<double>(kDefaultTrimDb) / 8.656) * std::pow(10.0, kCutDepthDb / 20.0) / mids;
    const auto plays = [&](int length, int rates) {
        const std::vector<float> file = cutShort(design, length, scale);
        for (int r = 0; r < rates; ++r)
            if (!playsAsDesigned(file, kPlayedRates[r], wanted, stages[r]))
                return false;
        return true;
    };
    // The search runs at 48 kHz; the least length found must also play at 192 kHz.
    int length = kCoarseStep;
    while (length < frames && !plays(length, 1))
        length = std::min(length + kCoarseStep, frames);
    for (int shorter = std::max(2 * kFadeFrames, length - kCoarseStep + kFineStep); shorter < length; shorter += kFineStep)
        if (plays(shorter, 1))
        {
            length = shorter;
            break;
        }
    while (length < frames && !plays(length, 2))
        length = std::min(length + kFineStep, frames);
    return cutShort(design, length, scale);
}

// ---- reverbs --------------------------------------------------------------------------------------------

const std::vector<ReverbImpulse>& reverbImpulses()
{
    static const std::vector<ReverbImpulse> reverbs = {
        {"Default.ewav", "a medium room of 9 x 7 x 3.5 m, about 1 s", ReverbKind::room, 2, 1.6f, 9.0f, 7.0f, 3.5f,
         0.15f, 0, 0, 0, {0, 0, 0}, 0, 0, 0, 101},
        {"Rooms/Small Room.ewav", "a small room of 4.5 x 3.5 x 2.6 m", ReverbKind::room, 2, 0.8f, 4.5f, 3.5f, 2.6f,
         0.3f, 0, 0, 0, {0, 0, 0}, 0, 0, 0, 102},
        {"Rooms/Studio.ewav", "a live studio room of 8 x 6 x 3.2 m", ReverbKind::room, 2, 1.2f, 8.0f, 6.0f, 3.2f,
         0.25f, 0, 0, 0, {0, 0, 0}, 0, 0, 0, 103},
        {"Rooms/Hall.ewav", "a hall of 30 x 20 x 12 m", ReverbKind::room, 2, 3.5f, 30.0f, 20.0f, 12.0f, 0.22f, 0, 0,
         0, {0, 0, 0}, 0, 0, 0, 104},
        {"Plates/Plate.ewav", "a steel plate of 2 x 1 m, 0.5 mm", ReverbKind::plate, 2, 3.5f, 2.0f, 1.0f, 0.0005f, 0,
         2.6f, 0.9f, 0, {0, 0, 0}, 0, 0, 0, 105},
        {"Amps/Glowcrest.ewav", "the combo's two-spring tank", ReverbKind::spring, 1, 2.5f, 0, 0, 0, 0, 0, 0, 2,
         {0.033f, 0.041f, 0}, 0.78f, 4500.0f, 0.003f, 106},
        {"Amps/Heron 25 spring.ewav", "a short two-spring tank", ReverbKind::spring, 1, 2.0f, 0, 0, 0, 0, 0, 0, 2,
         {0.029f, 0.037f, 0}, 0.72f, 4200.0f, 0.0028f, 107},
        {"Amps/Lumen 15 spring.ewav", "a long three-spring tank", ReverbKind::spring, 1, 3.0f, 0, 0, 0, 0, 0, 0, 3,
         {0.031f, 0.036f, 0.043f}, 0.82f, 4500.0f, 0.0034f, 108},
        {"Amps/Opaline 40 spring.ewav", "a bright three-spring tank", ReverbKind::spring, 1, 2.5f, 0, 0, 0, 0, 0, 0,
         3, {0.027f, 0.033f, 0.039f}, 0.78f, 4800.0f, 0.0028f, 109},
    };
    return reverbs;
}

double sabineDecay(double x, double y, double z, double absorption)
{
    const double volume = x * y * z;
    const double surface = 2.0 * (x * y + x * z + y * z);
    return 0.161 * volume / (surface * absorption);
}

namespace {

// Decaying noise in three bands (below 500 Hz, 500 Hz to 4 kHz, above 4 kHz) whose amplitudes fall
// by 60 dB in their decay times, starting at `onset` s with a raised-cosine fade over `fade` s.
void addDiffuseTail(std::vector<double>& out, Noise& noise, double amplitude, const double decay[3],
                    const double onsetDelay[3], double fade)
{
    const double crossover[2] = {500.0, 4000.0};
    for (int b = 0; b < 3; ++b)
    {
        Filter low, high;
        if (b < 2)
            low.initLowPass(double(kRate), crossover[b], 0.7071);
        if (b > 0)
            high.initHighPass(double(kRate), crossover[b - 1], 0.7071);
        const double rate = 6.907755 / decay[b];   // ln(1000): 60 dB
        for (std::size_t i = 0; i < out.size(); ++i)
        {
            const double t = static_cast<double>(i) / kRate - onsetDelay[b];
            double v = noise.gauss();
            if (b < 2)
                v = low.processBiquad(v, 0);
            if (b > 0)
                v = high.processBiquad(v, 0);
            if (t < 0)
                continue;
            const double window = t < fade ? 0.5 - 0.5 * std::cos(kPi * t / fade) : 1.0;
            out[i] += amplitude * window * std::exp(-rate * t) * v;
        }
    }
}

std::vector<double> roomChannel(const ReverbImpulse& r, int channel, std::size_t frames)
{
    std::vector<double> out(frames, 0.0);
    const double rt = sabineDecay(r.sizeX, r.sizeY, r.sizeZ, r.absorption);
    const double beta = std::sqrt(1.0 - r.absorption);
    // Source and a microphone pair 20 cm apart, away from the walls.
    const double src[3] = {0.3 * r.sizeX, 0.55 * r.sizeY, std::min(1.2, 0.5 * r.sizeZ)};
    const double mic[3] = {0.65 * r.sizeX + (channel == 0 ? -0.1 : 0.1), 0.4 * r.sizeY, std::min(1.5, 0.6 * r.sizeZ)};
    const double size[3] = {r.sizeX, r.sizeY, r.sizeZ};

    // Early reflections: image sources up to the third reflection.
    const double direct = std::sqrt(std::pow(src[0] - mic[0], 2) + std::pow(src[1] - mic[1], 2) + std::pow(src[2] - mic[2], 2));
    for (int px = 0; px < 2; ++px)
        for (int rx = -2; rx <= 2; ++rx)
            for (int py = 0; py < 2; ++py)
                for (int ry = -2; ry <= 2; ++ry)
                    for (int pz = 0; pz < 2; ++pz)
                        for (int rz = -2; rz <= 2; ++rz)
                        {
                            const int n = std::abs(2 * rx - px) + std::abs(2 * ry - py) + std::abs(2 * rz - pz);
                            if (n > 3)
                                continue;
                            const int p[3] = {px, py, pz};
                            const int q[3] = {rx, ry, rz};
                            double d2 = 0;
                            for (int k = 0; k < 3; ++k)
                            {
                                const double image = (p[k] ? -src[k] : src[k]) + 2.0 * q[k] * size[k];
                                d2 += (image - mic[k]) * (image - mic[k]);
                            }
                            const double d = std::sqrt(d2);
                            addImpulse(out, d / kSoundInRoom * kRate, std::pow(beta, n) / d);
                        }

    // The diffuse tail: its energy is the direct sound's times (r / r_c)^2, with the critical
    // distance r_c = 0.057 sqrt(V / RT); air damps the highs (half the decay time above 4 kHz).
    const double volume = r.sizeX * r.sizeY * r.sizeZ;
    const double critical = 0.057 * std::sqrt(volume / rt);
    const double amplitude = (1.0 / critical) * std::sqrt(13.8155 / (rt * kRate));
    const double mixing = std::sqrt(volume) * 0.001;   // the mixing time, about sqrt(V) ms
    const double decay[3] = {1.2 * rt, rt, 0.5 * rt};
    const double onset[3] = {direct / kSoundInRoom, direct / kSoundInRoom, direct / kSoundInRoom};
    Noise noise(r.seed * 2654435761u + static_cast<unsigned>(channel) * 97u + 1u);
    addDiffuseTail(out, noise, amplitude, decay, onset, 2.0 * mixing);
    return out;
}

std::vector<double> plateChannel(const ReverbImpulse& r, int channel, std::size_t frames)
{
    // Bending waves on the plate are dispersive (group velocity 2 sqrt(w) (D / rho h)^(1/4)), so
    // the highs reach the pickup first; the plate's damping shortens the decay towards the top.
    const double E = 2.0e11, nu = 0.3, rho = 7850.0, h = r.sizeZ;
    const double D = E * h * h * h / (12.0 * (1.0 - nu * nu));
    const double root = std::pow(D / (rho * h), 0.25);
    const double pickup = channel == 0 ? 0.7 : 0.9;   // m from the driver
    std::vector<double> out(frames, 0.0);
    const double bands[3] = {250.0, 1500.0, 8000.0};   // the three tail bands' centres
    double decay[3], onset[3];
    for (int b = 0; b < 3; ++b)
    {
        const double position = std::log(bands[b] / 250.0) / std::log(8000.0 / 250.0);
        decay[b] = r.decayLow * std::pow(r.decayHigh / r.decayLow, position);
        onset[b] = pickup / (2.0 * std::sqrt(2.0 * kPi * bands[b]) * root);
    }
    Noise noise(r.seed * 2654435761u + static_cast<unsigned>(channel) * 97u + 1u);
    addDiffuseTail(out, noise, 1.0, decay, onset, 0.004);
    return out;
}

// A helical spring below its transition frequency carries the lows faster than the highs: the
// delay of one run from end to end rises with frequency. Here it is the transit time T for the
// lowest frequencies and rises by `dispersion` seconds per octave above the corner f0 (smoothly
// from 0: tau(f) = T + D log2(1 + f / f0)), so each octave of an arrival, where a spring's drip is
// heard, comes a set time after the one below: every arrival is a rising chirp, and each further
// pass spreads it more. The run is that group delay as an all-pass: its phase is 2 pi times the
// integral of tau, phi(f) = 2 pi (T f + D f0 / ln 2 ((1 + u) ln(1 + u) - u)) with u = f / f0.
constexpr double kDispersionCorner = 60.0;    // Hz: f0
constexpr double kSpringLeadDepthDb = 50.0;

std::complex<double> springRun(double f, double transit, double dispersion)
{
    const double u = f / kDispersionCorner;
    const double phase = 2.0 * kPi * (transit * f + dispersion * kDispersionCorner / std::log(2.0) *
                                                      ((1.0 + u) * std::log1p(u) - u));
    return std::polar(1.0, -phase);
}

// The spectrum of a filter's impulse response (`run` takes one sample), as complex bins 0..N/2.
template <typename tRUN>
std::vector<std::complex<double>> spectrumOf(FFTReal<double>& fft, tRUN&& run)
{
    const int n = fft.getLength();
    std::vector<double> impulse(static_cast<std::size_t>(n)), spectrum(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        impulse[static_cast<std::size_t>(i)] = run(i == 0 ? 1.0 : 0.0);
    fft.forwardTransform(spectrum.data(), impulse.data());
    std::vector<std::complex<double>> bins(static_cast<std::size_t>(n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k)
        bins[static_cast<std::size_t>(k)] = {spectrum[static_cast<std::size_t>(k)],
                                             k == 0 || k == n / 2 ? 0.0 : -spectrum[static_cast<std::size_t>(n / 2 + k)]};
    return bins;
}

// One tank: per spring, the wave runs from the drive end to the pickup (heard there), back to
// the drive end and again, losing `loopGain` on each round trip; a low pass keeps the loop below
// the spring's top frequency. The first arrival comes one transit time after the drive. Linear and
// time-invariant, the tank is computed per frequency: the pickup hears the run H times the sum of
// the round trips, H / (1 - g L H^2), L the loop's low pass; the output filters follow. The
// transform is long enough for the tank to have died away by far more than 100 dB before it wraps.
std::vector<double> springChannel(const ReverbImpulse& r, std::size_t frames)
{
    constexpr int kTransform = 1 << 18;   // 5.5 s
    FFTReal<double> fft(kTransform);
    const double top = r.springTop;
    Filter loopTop, outTop, outTop2, outLow;
    loopTop.initLowPass(double(kRate), top, 0.7071);
    outTop.initLowPass(double(kRate), top, 0.5412);   // with outTop2 a fourth-order Butterworth
    outTop2.initLowPass(double(kRate), top, 1.3066);
    outLow.initHighPass(double(kRate), 80.0, 0.7071);
    const auto loop = spectrumOf(fft, [&](double v) { return loopTop.processBiquad(v, 0); });
    const auto output = spectrumOf(fft, [&](double v) {
        return outLow.processBiquad(outTop2.processBiquad(outTop.processBiquad(v, 0), 0), 0);
    });
    std::vector<std::complex<double>> sum(static_cast<std::size_t>(kTransform / 2 + 1));
    for (int s = 0; s < r.springs; ++s)
    {
        const double sign = (s % 2 == 0) ? 1.0 : -1.0;
        for (int k = 0; k <= kTransform / 2; ++k)
        {
            const std::size_t at = static_cast<std::size_t>(k);
            const double f = double(k) * kRate / kTransform;
            const std::complex<double> h = springRun(f, r.transit[s], r.dispersion);
            sum[at] += sign * h / (1.0 - double(r.loopGain) * loop[at] * h * h);
        }
    }
    std::vector<double> spectrum(static_cast<std::size_t>(kTransform)), signal(static_cast<std::size_t>(kTransform));
    for (int k = 0; k <= kTransform / 2; ++k)
    {
        const std::complex<double> v = sum[static_cast<std::size_t>(k)] * output[static_cast<std::size_t>(k)];
        spectrum[static_cast<std::size_t>(k)] = v.real();
        if (k != 0 && k != kTransform / 2)
            spectrum[static_cast<std::size_t>(kTransform / 2 + k)] = -v.imag();
    }
    fft.inverseTransform(spectrum.data(), signal.data());
    std::vector<double> out(frames, 0.0);
    for (std::size_t i = 0; i < frames && i < signal.size(); ++i)
        out[i] = signal[i] / kTransform;
    return out;
}

} // namespace

double springDelay(const ReverbImpulse& r, int spring, double f)
{
    return r.transit[spring] + r.dispersion * std::log2(1.0 + f / kDispersionCorner);
}

std::vector<float> renderReverb(const ReverbImpulse& r)
{
    const std::size_t frames = static_cast<std::size_t>(r.seconds * kRate);
    std::vector<std::vector<double>> channels;
    for (int c = 0; c < r.channels; ++c)
    {
        switch (r.kind)
        {
        case ReverbKind::room: channels.push_back(roomChannel(r, c, frames)); break;
        case ReverbKind::plate: channels.push_back(plateChannel(r, c, frames)); break;
        case ReverbKind::spring: channels.push_back(springChannel(r, frames)); break;
        }
    }
    // A short fade at the end, so a cut tail never clicks.
    const std::size_t fade = std::min<std::size_t>(frames, kRate / 20);
    for (auto& channel : channels)
        for (std::size_t i = 0; i < fade; ++i)
            channel[frames - 1 - i] *= static_cast<double>(i) / static_cast<double>(fade);
    std::vector<float> interleaved(frames * static_cast<std::size_t>(r.channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < r.channels; ++c)
            interleaved[i * static_cast<std::size_t>(r.channels) + static_cast<std::size_t>(c)] =
                static_cast<float>(channels[static_cast<std::size_t>(c)][i]);
    // The reverb loader starts an impulse where it first rises above e^(-32 / 8.656) of full scale.
    // A room's or a plate's first sound is its loudest, so at peak 0.5 little of it is cut; a
    // spring's first arrival is a chirp whose lows come first and quietly, so a spring is scaled
    // to put that threshold kSpringLeadDepthDb below its peak: the loader then keeps the chirp
    // whole (and, as ever, drops the silence of the transit before it). Its peak lies above full
    // scale; the files hold floats.
    if (r.kind == ReverbKind::spring)
        scalePeak(interleaved, std::exp(-32.0 / 8.656) * std::pow(10.0, kSpringLeadDepthDb / 20.0));
    else
        scalePeak(interleaved, 0.5);
    return interleaved;
}

} // namespace ovxContent
