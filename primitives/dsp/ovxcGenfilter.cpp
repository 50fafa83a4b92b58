#include "ovxcGenfilter.h"

#include "ovxcFilterRecord.h"

#include <cmath>
#include <initializer_list>
#include <type_traits>

namespace {

// Tuning constants are single-precision literals; the double instances use their widened values.
constexpr float kTwoPi = 6.283f;
constexpr float kQFloor = 0.05f;
constexpr float kFrequencyCeiling = 0.49f;  // times the sample rate
constexpr float kFrequencyFloor = 0.001f;   // Hz; a corner at or below 0 would be unstable
constexpr float kShelfQMin = 0.5f;
constexpr float kShelfQMax = 1.9f;
constexpr float kGainLimitDb = 1000.0f;     // beyond it the biquad is designed at 0 dB
constexpr float kLowPassZero = 0.12f;       // first-order low pass: zero at -k

bool isShelfType(int type) noexcept
{
    return type == 2 || type == 3 || (type >= 8 && type <= 11);
}

bool isKnownType(int type) noexcept
{
    return type >= 1 && type <= 11;
}

// True when the new value equals the stored one or either is NaN (an unordered compare).
template <typename T>
bool sameOrNan(T newValue, T stored) noexcept
{
    return !(newValue < stored || newValue > stored);
}

// Shelf Q and slope: within 0.5..1.9, NaN to 0.5.
template <typename T>
T clampShelf(T v) noexcept
{
    if (v > T(kShelfQMax))
        v = T(kShelfQMax);
    if (!(v >= T(kShelfQMin)))
        v = T(kShelfQMin);
    return v;
}

template <typename T>
bool allFinite(std::initializer_list<T> values) noexcept
{
    for (T v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// True when the recursion y + a1 y1 + a2 y2 has both poles strictly inside the unit circle, judged
// in double on the stored numbers (the stability triangle).
template <typename T>
bool polesInside(T a1, T a2) noexcept
{
    const double d1 = double(a1);
    const double d2 = double(a2);
    return d2 < 1.0 && std::fabs(d1) < 1.0 + d2;
}

} // namespace

template <typename tFLOAT, int tQUALITYMODE>
ovxcGenfilter<tFLOAT, tQUALITYMODE>::ovxcGenfilter(int newType, tFLOAT newSampleRate)
    : coefficientsValid(false), designedOnce(false),
      b0(0), b1(0), b2(0), a0(1), a1(0), a2(0),
      sampleRate(newSampleRate), frequency(1000), q(1), slope(1), gainDb(0), level(1), shelfGain(0),
      w0(0), sinW0(0), cosW0(1), alpha(0), amplitude(1), beta(0),
      type(newType), pole(0), gain0(1), gain1(0),
      nb0(1), nb1(0), nb2(0), na1(0), na2(0),
      y2{0, 0}, y1{0, 0}, x2{0, 0}, x1{0, 0}
{
    switch (newType)
    {
    case 1: frequency = 600; break;
    case 2: case 8: frequency = 160; break;
    case 3: case 9: frequency = 12000; break;
    default: frequency = 1000; break;
    }
    design();
}

template <typename tFLOAT, int tQUALITYMODE>
ovxcGenfilter<tFLOAT, tQUALITYMODE>::ovxcGenfilter() : ovxcGenfilter(1, 44100)
{
}

template <typename tFLOAT, int tQUALITYMODE>
const char* ovxcGenfilter<tFLOAT, tQUALITYMODE>::typeName(int filterType) noexcept
{
    switch (filterType)
    {
    case 1: return "Equalizer";
    case 2: case 8: case 10: return "Low shelf";
    case 3: case 9: case 11: return "High shelf";
    case 4: return "Low pass";
    case 5: return "High pass";
    case 6: return "Notch";
    case 7: return "Band pass";
    default: return "Error";
    }
}

// The change test of the single setters: an equal or NaN value designs nothing.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenfilter<tFLOAT, tQUALITYMODE>::storeAndDesign(tFLOAT& field, tFLOAT newValue)
{
    if (sameOrNan(newValue, field))
        return;
    field = newValue;
    design();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenfilter<tFLOAT, tQUALITYMODE>::setType(int newType)
{
    if (newType == type)
        return;
    type = newType;
    design();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenfilter<tFLOAT, tQUALITYMODE>::setQ(tFLOAT newQ)
{
    if (sameOrNan(newQ, q))
        return;
    q = newQ;
    slope = newQ;
    design();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenfilter<tFLOAT, tQUALITYMODE>::setDefaults(bool mute)
{
    type = 2;
    frequency = 1000;
    gainDb = 0;
    q = tFLOAT(0.5f);
    slope = tFLOAT(0.5f);
    sampleRate = 44100;
    level = mute ? 0 : 1;
    design();
}

// The first-order section of the shelf and pass types from gain g (raw dB); types 1, 6 and 7 keep
// the pass-through that design() set.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenfilter<tFLOAT, tQUALITYMODE>::designFirstOrder(float g)
{
    const tFLOAT L = level;
    const tFLOAT f = frequency;
    const tFLOAT fs = sampleRate;
    const tFLOAT twoPi = tFLOAT(kTwoPi);

    switch (type)
    {
    case 4: case 10:
    {
        const tFLOAT p = std::exp(-w0);
        const tFLOAT onePlusK = tFLOAT(1) + tFLOAT(kLowPassZero);
        pole = p;
        gain0 = (tFLOAT(1) - p) * L / onePlusK;
        gain1 = tFLOAT(kLowPassZero) * gain0;
        break;
    }
    case 5: case 11:
    {
        const tFLOAT p = std::exp(-w0);
        pole = p;
        gain0 = (tFLOAT(1) + p) * L / tFLOAT(2);
        gain1 = -gain0;
        break;
    }
    case 2: case 3: case 8: case 9:
    {
        const tFLOAT gt = tFLOAT(g);
        float v;
        switch (type)
        {
        case 2: v = static_cast<float>(-gt); break;
        case 3: v = static_cast<float>(gt); break;
        case 8: v = static_cast<float>(-gt / tFLOAT(2)); break;
        default: v = static_cast<float>(gt / tFLOAT(2)); break;
        }
        const tFLOAT G = tFLOAT(ovxDbToLinear(v));

        tFLOAT fz, fp, K;
        if (type == 2 || type == 3)
        {
            // The edge stays at f: a boost moves the zero away from it, a cut the pole.
            if (gt >= tFLOAT(0))
            {
                fz = f / G;
                fp = f;
            }
            else
            {
                fz = (f / G) * G;
                fp = f * G;
            }
            K = (type == 2) ? L / G : L;
        }
        else
        {
            // Zero and pole symmetric about f on a log scale.
            fz = f / G;
            fp = f * G;
            K = (type == 8) ? L / (G * G) : L;
        }
        const tFLOAT wz = (fz * twoPi) / fs;
        const tFLOAT wp = (fp * twoPi) / fs;
        const tFLOAT z = std::exp(-wz);
        const tFLOAT p = std::exp(-wp);
        pole = p;
        gain0 = (tFLOAT(1) - p) * K / std::fabs(z - tFLOAT(1));
        gain1 = -z * gain0;
        break;
    }
    default:
        break;
    }

    if (type == 10 || type == 11)
        shelfGain = tFLOAT(ovxDbToLinear(g)) * L;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenfilter<tFLOAT, tQUALITYMODE>::design()
{
    coefficientsValid = false;
    if (q <= tFLOAT(kQFloor))
        q = tFLOAT(kQFloor);

    pole = 0;
    gain0 = 1;
    gain1 = 0;

    const tFLOAT ceiling = tFLOAT(kFrequencyCeiling) * sampleRate;
    if (frequency >= ceiling)
        frequency = ceiling;
    // A zero or negative corner (a damaged record) would put the poles outside the unit circle.
    if (frequency < tFLOAT(kFrequencyFloor))
        frequency = tFLOAT(kFrequencyFloor);

    tFLOAT designQ = q;
    if (isShelfType(type))
    {
        designQ = clampShelf(q);
        slope = clampShelf(slope);
    }

    const tFLOAT biquadGainDb = (gainDb >= tFLOAT(-kGainLimitDb) && gainDb <= tFLOAT(kGainLimitDb)) ? gainDb : tFLOAT(0);

    w0 = (frequency * tFLOAT(kTwoPi)) / sampleRate;
    sinW0 = std::sin(w0);
    cosW0 = std::cos(w0);
    alpha = sinW0 / (designQ + designQ);

    // A and beta from a gain in dB; A's pow runs in double in every instance. beta s stands for
    // 2 sqrt(A) alpha, so beta = sqrt(A) / Q of the shelf: with a steep slope and a large gain (1.9
    // at +-24 dB, 1.45 at +-32 dB) v falls to 0 or below, which would put the shelf's poles on the
    // unit circle, a tone ringing on for ever after every note. The shelves hold beta at the Q the
    // design allows them, sqrt(A) / 1.9; every shelf short of that is designed as before.
    auto setAmplitude = [this](tFLOAT gain) {
        const tFLOAT exponent = gain / tFLOAT(20);
        amplitude = tFLOAT(std::sqrt(std::pow(10.0, double(exponent))));
        const tFLOAT A = amplitude;
        tFLOAT v = (A * A + tFLOAT(1)) / slope - (A - tFLOAT(1)) * (A - tFLOAT(1));
        if (isShelfType(type))
        {
            const tFLOAT leastV = A / (tFLOAT(kShelfQMax) * tFLOAT(kShelfQMax));
            if (!(v >= leastV))
                v = leastV;
        }
        beta = (v <= tFLOAT(0)) ? tFLOAT(0) : tFLOAT(std::sqrt(v));
    };
    setAmplitude(biquadGainDb);

    if (!isKnownType(type))
        return;  // keep the previous biquad; the first-order section stays pass-through

    const tFLOAT c = cosW0;
    const tFLOAT s = sinW0;
    const tFLOAT one = 1;
    const tFLOAT two = 2;
    tFLOAT rb0 = 0, rb1 = 0, rb2 = 0, ra0 = 1, ra1 = 0, ra2 = 0;
    tFLOAT nnb0 = 0, nnb1 = 0, nnb2 = 0, nna1 = 0, nna2 = 0;

    auto computeBiquad = [&]() {
        const tFLOAT A = amplitude;
        // The pass, notch and band-pass types share one denominator; the others overwrite it.
        ra0 = one + alpha;
        ra1 = -two * c;
        ra2 = one - alpha;
        switch (type)
        {
        case 1:
            rb0 = one + alpha * A;
            rb1 = -two * c;
            rb2 = one - alpha * A;
            ra0 = one + alpha / A;
            ra1 = -two * c;
            ra2 = one - alpha / A;
            break;
        case 2: case 8:
            rb0 = A * ((A + one) - (A - one) * c + beta * s);
            rb1 = two * A * ((A - one) - (A + one) * c);
            rb2 = A * ((A + one) - (A - one) * c - beta * s);
            ra0 = (A + one) + (A - one) * c + beta * s;
            ra1 = -two * ((A - one) + (A + one) * c);
            ra2 = (A + one) + (A - one) * c - beta * s;
            break;
        case 3: case 9:
            rb0 = A * ((A + one) + (A - one) * c + beta * s);
            rb1 = -two * A * ((A - one) + (A + one) * c);
            rb2 = A * ((A + one) + (A - one) * c - beta * s);
            ra0 = (A + one) - (A - one) * c + beta * s;
            ra1 = two * ((A - one) - (A + one) * c);
            ra2 = (A + one) - (A - one) * c - beta * s;
            break;
        case 4: case 10:
            rb0 = (one - c) / two;
            rb1 = one - c;
            rb2 = (one - c) / two;
            break;
        case 5: case 11:
            rb0 = (one + c) / two;
            rb1 = -one - c;
            rb2 = (one + c) / two;
            break;
        case 6:
            rb0 = one;
            rb1 = -two * c;
            rb2 = one;
            break;
        default:  // 7: band pass, 0 dB at the centre
            rb0 = alpha;
            rb1 = 0;
            rb2 = -alpha;
            break;
        }
        nnb0 = rb0 * level / ra0;
        nnb1 = rb1 * level / ra0;
        nnb2 = rb2 * level / ra0;
        nna1 = ra1 / ra0;
        nna2 = ra2 / ra0;
        return allFinite({nnb0, nnb1, nnb2, nna1, nna2});
    };

    // A gain that overflows the design (a damaged preset) falls back to 0 dB, so no infinity or NaN
    // reaches the sample loop; if even that fails (a non-finite rate, frequency or level) the
    // filter is left as for an unknown type: previous biquad, first-order pass-through.
    bool finite = computeBiquad();
    if (!finite && amplitude != tFLOAT(1))
    {
        setAmplitude(0);
        finite = computeBiquad();
    }

    // A corner a few hertz above 0 (below about 5 Hz at 44.1 kHz, 25 Hz at 192 kHz for the shelves)
    // is beyond single precision: its cosine rounds to 1 or the denominator's sum to the edge, which
    // puts a pole on or outside the unit circle (the filter runs away) or empties a low pass's numerator. Only such a design is
    // taken from the same parameters worked in double, rounded once, and drawn inside the circle by
    // the least steps should the rounding leave it on the edge; every other design is the float one.
    if constexpr (std::is_same_v<tFLOAT, float>)
    {
        if (finite && (!(cosW0 < tFLOAT(1)) || !polesInside(nna1, nna2)))
        {
            ovxcGenfilter<double, 0> exact(type, double(sampleRate));
            exact.frequency = double(frequency);
            exact.q = double(q);
            exact.slope = double(slope);
            exact.gainDb = double(gainDb);
            exact.level = double(level);
            exact.design();
            if (exact.coefficientsValid && polesInside(exact.na1, exact.na2))
            {
                rb0 = float(exact.b0), rb1 = float(exact.b1), rb2 = float(exact.b2);
                ra0 = float(exact.a0), ra1 = float(exact.a1), ra2 = float(exact.a2);
                nnb0 = float(exact.nb0), nnb1 = float(exact.nb1), nnb2 = float(exact.nb2);
                nna1 = float(exact.na1), nna2 = float(exact.na2);
                for (int step = 0; step < 64 && !polesInside(nna1, nna2); ++step)
                {
                    if (!(double(nna2) < 1.0))
                        nna2 = std::nextafter(nna2, 0.0f);
                    else
                        nna1 = std::nextafter(nna1, 0.0f);
                }
            }
        }
    }

    const tFLOAT oldShelfGain = shelfGain;
    designFirstOrder(static_cast<float>(gainDb));
    if (!allFinite({pole, gain0, gain1, shelfGain}))
    {
        shelfGain = oldShelfGain;
        designFirstOrder(0.0f);
        finite = finite && allFinite({pole, gain0, gain1, shelfGain});
    }

    if (!finite)
    {
        pole = 0;
        gain0 = 1;
        gain1 = 0;
        shelfGain = oldShelfGain;
        return;
    }

    b0 = rb0;
    b1 = rb1;
    b2 = rb2;
    a0 = ra0;
    a1 = ra1;
    a2 = ra2;
    nb0 = nnb0;
    nb1 = nnb1;
    nb2 = nnb2;
    na1 = nna1;
    na2 = nna2;
    coefficientsValid = true;
    designedOnce = true;
}

// One-call set-ups, one per design type. Each stores a whole parameter set (level back to 1) and
// designs once, unconditionally; the history is kept so a running filter continues smoothly.

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenfilter<tFLOAT, tQUALITYMODE>::initCommon(int newType, tFLOAT newSampleRate, tFLOAT newFrequency,
                                                     tFLOAT newGainDb, tFLOAT newQ)
{
    type = newType;
    sampleRate = newSampleRate;
    frequency = newFrequency;
    gainDb = newGainDb;
    q = newQ;
    slope = newQ;
    level = 1;
    design();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenfilter<tFLOAT, tQUALITYMODE>::setFromRecord(tFLOAT newSampleRate, const ovxcFilterRecord* record)
{
    sampleRate = newSampleRate;
    if (record == nullptr || record->type == OVX_FILTER_OFF)
    {
        setDefaults(false);
        return;
    }

    // Stored numbers may come from a damaged preset: sanitise each before it is used.
    gainDb = tFLOAT(ovxCrackers::fixFloat(record->gainDb));
    frequency = tFLOAT(ovxCrackers::fixFloat(record->frequency));
    level = tFLOAT(ovxDbToLinear(ovxCrackers::fixFloat(record->levelDb)));
    q = tFLOAT(ovxCrackers::fixFloat(record->q));
    slope = q;
    type = record->type;
    coefficientsValid = false;
    design();
}

template class ovxcGenfilter<float, 0>;
template class ovxcGenfilter<double, 1>;
template class ovxcGenfilter<double, 0>;
template struct ovxcTonestackSection<float, 0>;
template struct ovxcTonestackSection<double, 1>;
