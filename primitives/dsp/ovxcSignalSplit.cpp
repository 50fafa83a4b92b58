#include "ovxcSignalSplit.h"

#include "ovxcTapers.h"

namespace {

constexpr float kTwoPi = 6.283f;     // as in the filter designs
constexpr float kMutedBelow = 0.001f;
constexpr float kLevelLimit = 0.9f;  // times half the sample rate

} // namespace

template <typename tFLOAT, int tQUALITYMODE>
ovxcSignalSplit<tFLOAT, tQUALITYMODE>::ovxcSignalSplit()
    : m_sampleRate(0), m_potResistance(0), m_extraResistance(0), m_capacitance(0), m_mix(0), m_taper(0),
      m_splitType(0), m_lowerRatio(0), m_upperRatio(0), m_atZero(false), m_shuntResistance(0)
{
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcSignalSplit<tFLOAT, tQUALITYMODE>::setup(tFLOAT sampleRate, tFLOAT R, tFLOAT C, tFLOAT position, tFLOAT X,
                                                  bool logTaper, int type)
{
    m_sampleRate = sampleRate;
    m_potResistance = R;
    m_capacitance = C;
    m_extraResistance = X;
    m_mix = position;
    m_taper = logTaper ? tFLOAT(0.1f) : tFLOAT(-1);
    m_splitType = type;
    switch (type)
    {
    case 0: case 3: case 4:
        m_filter.initHighPass(sampleRate, 1000, tFLOAT(0.5f));
        break;
    case 1: case 5:
        m_filter.initLowPass(sampleRate, 1000, tFLOAT(0.5f));
        break;
    default:
        break;
    }
    setPosition(position);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcSignalSplit<tFLOAT, tQUALITYMODE>::setupDefault(tFLOAT sampleRate, tFLOAT position, bool logTaper, int type)
{
    setup(sampleRate, tFLOAT(1000000), tFLOAT(1e-9f), position, tFLOAT(-1), logTaper, type);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcSignalSplit<tFLOAT, tQUALITYMODE>::setPosition(tFLOAT position)
{
    using T = tFLOAT;
    T p = position;
    m_atZero = !(p > T(kMutedBelow));
    if (m_taper > 0)
        p = T(logTaper(static_cast<float>(p), static_cast<float>(m_taper)));

    const T R = m_potResistance;
    const T X = m_extraResistance;
    const T C = m_capacitance;
    const T lower = p * R;  // wiper to ground
    T upper = R - lower;    // input to wiper
    const auto par = [](T a, T b) { return T(ovxParallelResistance(static_cast<float>(a), static_cast<float>(b))); };

    switch (m_splitType)
    {
    case 0:
    {
        if (X > 0)
            upper = par(upper, X);
        const T rt = par(lower, upper);
        const T fc = T(1) / ((rt > T(1) ? rt : T(1)) * T(kTwoPi) * C);
        m_filter.setFrequency(fc);
        const T halfRate = m_sampleRate * T(0.5f);
        // Near either end of the track the corner leaves the band: the capacitor's part fades.
        if (fc > T(kLevelLimit) * halfRate)
            m_filter.setLevel(T(kLevelLimit) / (fc / halfRate));
        else
            m_filter.setLevel(1);
        T mix = lower / (upper + lower);
        if (mix >= T(1))
            mix = 1;
        if (!(mix > T(0)))
            mix = 0;  // also a NaN from a pot of 0 ohms
        m_mix = mix;
        break;
    }
    case 1:
    {
        const T s = upper + X;
        m_filter.setFrequency(T(1) / (par(lower, s) * T(kTwoPi) * C));
        // Guarded divisions: a network without resistance passes nothing on that path.
        m_upperRatio = s != T(0) ? upper / s : T(0);
        const T total = lower + upper + X;
        m_lowerRatio = total != T(0) ? lower / total : T(0);
        break;
    }
    case 4:
        m_shuntResistance = par(lower, X);
        break;
    case 5:
        m_filter.setFrequency(T(1) / (R * T(kTwoPi) * C));
        m_upperRatio = T(1) - p;
        break;
    default:
        break;
    }
}

template class ovxcSignalSplit<float, 0>;
template class ovxcSignalSplit<double, 1>;
