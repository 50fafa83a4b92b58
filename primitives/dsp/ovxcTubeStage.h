#pragma once
// Configuration helpers shared by the two tube-stage families: filter history presets and the
// character filter designs. Configuration only; nothing here allocates.

#include "ovxcAutoLut.h"
#include "ovxcFilterHistory.h"
#include "ovxcGenfilter.h"
#include "ovxcTubeRecord.h"

#include <algorithm>
#include <cmath>
#include <limits>

inline constexpr float ovxcTwoPiSingle = 6.283185f;
// Miller low passes are never designed above this corner.
inline constexpr float ovxcMillerCeilingHz = 35000.0f;
// Table range of a stage whose record gives no usable curve (an identity: only the extent matters).
inline constexpr float ovxcFallbackTableRange = 201.0f;

// A divisor with a finite, non-zero result: what every configuration step checks before dividing.
template <typename T>
bool ovxcUsableDivisor(T v) noexcept
{
    return std::isfinite(v) && v != T(0);
}

// ln(1 + e^z), the soft knee of the plate-current equations. Where e^z overflows the sample type
// (z above about 88.7 in single precision, 709.8 in double) the naive form gives an infinite current
// although the knee is plainly z there: the same value is then taken as z + ln(1 + e^-z), which
// stays finite. Everywhere else it is the plain form, bit for bit. Configuration only.
template <typename T>
T ovxcSoftKnee(T z) noexcept
{
    const T rise = std::exp(z);
    if (rise <= std::numeric_limits<T>::max())
        return std::log(T(1) + rise);
    return z + std::log1p(std::exp(-z));  // also an infinite or NaN z, as the plain form gives it
}

// The cut-off search: the first of the grid voltages 0, -1, ... -199 at which the curve stops
// conducting, less one volt; -201 when it conducts all the way. The v3.5 stage also stops at NaN.
// `current` gives the stage's plate current in double precision, in every instance: where a current
// rounds to 0 must not hang on the sample type, or a single-precision stage would cut off volts
// earlier than its double twin, tabulate over another range and soft-clip at another ceiling.
template <typename tFLOAT, typename Current>
tFLOAT ovxcCutOffLow(const Current& current, bool nanStops)
{
    int n = 0;
    for (; n > -200; --n)
    {
        const double i = current(static_cast<double>(n));
        if (nanStops ? !(i > 0.0) : i <= 0.0)
            break;
    }
    return tFLOAT(static_cast<float>(n) - 1.0f);
}

// Table t becomes the identity over [low, high) (entries computed in extended precision), so every
// input maps to itself, also beyond the ends. Configuration only; allocates on a first build.
template <int size, int tables, typename tFLOAT, int tQUALITYMODE>
void ovxcFillIdentity(ovxcAutoLut<size, tables, tFLOAT, tQUALITYMODE>& lut, int t, tFLOAT low, tFLOAT high)
{
    struct Identity final : ovxcLutTransferFunction<tFLOAT, tQUALITYMODE>
    {
        tFLOAT transfer(tFLOAT x) override { return x; }
    } identity;
    lut.build(low, high, identity, false, t);
    tFLOAT* p = lut.table(t);
    const long double lo = low;
    const long double span = static_cast<long double>(high) - lo;
    for (int i = 0; i < size; ++i)
        p[i] = static_cast<tFLOAT>(lo + static_cast<long double>(i) * span / static_cast<long double>(size));
    lut.scaleTable(t, tFLOAT(1));
}

// The Miller corner of a grid: 1 / (2 pi Rg (Cgk + Cgp (A + 1))), resistance and capacitance
// floored at 1e-12, in single precision.
inline float ovxcMillerFrequency(const ovxcTubeValues& v, float analyticGain) noexcept
{
    const float capacitance = v.gridCathodeCapacitance + v.gridPlateCapacitance * (analyticGain + 1.0f);
    const float resistance = v.gridResistor * 1000.0f;
    return 1.0f / (std::max(resistance, 1e-12f) * ovxcTwoPiSingle * std::max(capacitance, 1e-12f));
}

// One character filter: type, frequency, gain and Q through the setters (each redesigning only on a
// change, as a live edit would), then level 0 dB.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcDesignCharacterFilter(ovxcGenfilter<tFLOAT, tQUALITYMODE>& filter, std::int32_t type, float hz, float db,
                               float q)
{
    filter.setType(type);
    filter.setFrequency(tFLOAT(hz));
    filter.setGainDb(tFLOAT(db));
    filter.setQ(tFLOAT(q));
    filter.setLevelDb(tFLOAT(0));
}

// Clears both filters' history, sets their rate and designs them from a character preset. An index
// outside 0..15 keeps the previous designs; the v3.5 family makes preset 5 neutral.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcDesignCharacter(ovxcGenfilter<tFLOAT, tQUALITYMODE>& pre, ovxcGenfilter<tFLOAT, tQUALITYMODE>& de,
                         tFLOAT fs, std::int32_t character, ovxcTubeFamily family)
{
    ovxcClearHistory(pre);
    ovxcClearHistory(de);
    pre.setSampleRate(fs);
    de.setSampleRate(fs);
    if (character < 0 || character >= ovxcTubeCharacterCount)
        return;
    if (family == ovxcTubeFamily::v35 && character == ovxcTubeNeutralCharacter)
    {
        pre.setDefaults(false);
        de.setDefaults(false);
        return;
    }
    const ovxcTubeCharacter& c = ovxcTubeCharacters[character];
    ovxcDesignCharacterFilter(pre, c.preType, c.preHz, c.preDb, c.preQ);
    ovxcDesignCharacterFilter(de, c.deType, c.deHz, c.deDb, c.deQ);
}
