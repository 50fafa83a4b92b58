#include "speaker_dist.h"

#include "ovxcFilterHistory.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kBypassBelow = 0.03f;      // a stress below this leaves its stage's curve straight
constexpr float kHighPassFactorA = 20.0f;  // stage A corner factor when the record gives none
constexpr float kHighPassFactorB = 30.0f;
constexpr float kLowestCorner = 5.0f;      // Hz, the lowest high-pass corner of either stage
constexpr float kLowPassCorner = 15000.0f; // Hz, the differentiator-integrators' low pass

// A stored corner factor is used when it is a finite number of at least 1.
float cornerFactor(float stored, float fallback) noexcept
{
    return std::isfinite(stored) && stored >= 1.0f ? stored : fallback;
}

} // namespace

template <typename tFLOAT, int tQUALITYMODE>
speaker_dist<tFLOAT, tQUALITYMODE>::speaker_dist()
{
}

template <typename tFLOAT, int tQUALITYMODE>
float speaker_dist<tFLOAT, tQUALITYMODE>::usableStress(float stored) noexcept
{
    return ovxcClampValue(ovxCrackers::fixFloat(stored), 0.0f, kMaxStress);
}

template <typename tFLOAT, int tQUALITYMODE>
tFLOAT speaker_dist<tFLOAT, tQUALITYMODE>::transfer(T x)
{
    if (m_bypass)
        return x;
    if (m_logMode)
        return std::log(T(1) + m_k * x) * m_g;
    return std::atan(m_k * x) * m_g;
}

template <typename tFLOAT, int tQUALITYMODE>
void speaker_dist<tFLOAT, tQUALITYMODE>::prepareStage1(T sampleRate, const speakerDistRecord* settings)
{
    m_logMode = true;
    const float a = usableStress(settings->stressA);
    m_bypass = a < kBypassBelow;
    m_k = T(3) * T(a);
    m_g = T(2.71f) / (T(3) * T(a) + T(1));
    m_tableA.build(T(0), T(2), *this, false, 0);

    const float factor = cornerFactor(settings->highPassFactorA, kHighPassFactorA);
    const float corner = std::max(factor * a * 0.5f, kLowestCorner);
    m_diffA.setup(T(2) * sampleRate, T(corner), T(kLowPassCorner));
    resetShared(sampleRate, settings);
}

template <typename tFLOAT, int tQUALITYMODE>
void speaker_dist<tFLOAT, tQUALITYMODE>::prepareStage2(T sampleRate, const speakerDistRecord* settings)
{
    m_logMode = false;
    const float b = usableStress(settings->stressB);
    m_bypass = b < kBypassBelow;
    m_k = T(b) * T(0.5f) * T(0.01f);
    m_g = T(100) / (T(30) * m_k + T(0.2f));
    m_tableB.build(T(0), T(100), *this, false, 0);

    const float factor = cornerFactor(settings->highPassFactorB, kHighPassFactorB);
    const float corner = std::max(factor * b / 2.5f, kLowestCorner);
    m_diffB.setup(T(2) * sampleRate, T(corner), T(kLowPassCorner));
    resetShared(sampleRate, settings);
}

template <typename tFLOAT, int tQUALITYMODE>
void speaker_dist<tFLOAT, tQUALITYMODE>::resetShared(T sampleRate, const speakerDistRecord* settings)
{
    m_prevInput[0] = m_prevInput[1] = 0;
    // Designed for the owner's rate with the corner at a quarter of it: run on the doubled stream
    // the corner falls at half the owner's rate. The histories start from silence as well, so a
    // preparation also clears whatever a damaged block left in them.
    ovxcClearHistory(m_antiAliasFilter);
    m_antiAliasFilter.initLowPass(sampleRate, T(0.25f) * sampleRate, T(0.7f));
    ovxcClearHistory(m_decimationFilter);
    m_decimationFilter.initLowPass(sampleRate, T(0.25f) * sampleRate, T(0.7f));

    const float a = usableStress(settings->stressA);
    const float b = usableStress(settings->stressB);
    const float levelDb = -(a + 2.0f * b) * 6.0f / 20.0f;
    m_outputGain = T(ovxDbToLinear(levelDb));
}

template <typename tFLOAT, int tQUALITYMODE>
void speaker_dist<tFLOAT, tQUALITYMODE>::bendRateOfChange(T* s, int count, int c) noexcept
{
    const T r = m_diffA.rateRatio;
    const T invStep = m_tableA.m_invStep;
    T input = m_diffA.previousInput[c];
    for (int j = 0; j < count; ++j)
    {
        const T v = s[j];
        const T d = (v - input) * r;
        input = v;
        s[j] = sign(d) * lookupMagnitude(m_tableA, std::fabs(d) * invStep);
    }
    m_diffA.previousInput[c] = input;
}

template <typename tFLOAT, int tQUALITYMODE>
void speaker_dist<tFLOAT, tQUALITYMODE>::bendExcursion(T* s, int count, int c) noexcept
{
    const T r = m_diffA.rateRatio;
    const T invStep = m_tableB.m_invStep;
    T input = m_diffB.previousInput[c];
    for (int j = 0; j < count; ++j)
    {
        const T v = s[j];
        const T z = sign(v) * lookupMagnitude(m_tableB, (std::fabs(v) / r) * invStep);
        s[j] = (z - input) * r;
        input = z;
    }
    m_diffB.previousInput[c] = input;
}

template <typename tFLOAT, int tQUALITYMODE>
void speaker_dist<tFLOAT, tQUALITYMODE>::processBlock(T* x, int n, int channel) noexcept
{
    if (n <= 0)
        return;
    const int c = channel;
    const T r = m_diffA.rateRatio;
    const T leak = m_diffA.leakShort;
    const T gain = m_outputGain;
    // The doubled stream goes through three recursions (the anti-alias filter, the integrators
    // with their high passes, the decimation filter), each a chain of dependent steps. Run t
    // meets the first while run t - 1 meets the second and run t - 2 the third, in one loop, so
    // the processor works on all three chains at once; the bends between them have no recursion
    // and go in passes of their own. Each run keeps its samples in one of three buffers.
    constexpr int kRun = 32;
    T stream[3][2 * kRun];
    const int runs = (n + kRun - 1) / kRun;
    const auto doubledLength = [&](int k) { return 2 * (n - k * kRun < kRun ? n - k * kRun : kRun); };

    auto antiAlias = m_antiAliasFilter.biquadLocal(c);
    auto highPassA = m_diffA.highPass.firstOrderLocal(c);
    auto highPassB = m_diffB.highPass.firstOrderLocal(c);
    auto decimation = m_decimationFilter.biquadLocal(c);
    T integratorA = m_diffA.integratorState[c];
    T integratorB = m_diffB.integratorState[c];
    T previous = m_prevInput[c];
    for (int t = 0; t < runs + 2; ++t)
    {
        T* __restrict a = stream[t % 3];         // run t
        T* __restrict b = stream[(t + 2) % 3];   // run t - 1
        T* __restrict d = stream[(t + 1) % 3];   // run t - 2
        const int na = t < runs ? doubledLength(t) : 0;
        const int nb = t >= 1 && t <= runs ? doubledLength(t - 1) : 0;
        const int nd = t >= 2 ? doubledLength(t - 2) : 0;

        // Run t doubled: each sample preceded by its midpoint with the one before.
        if (na > 0)
        {
            const T* y = x + t * kRun;
            for (int i = 0; i < na / 2; ++i)
            {
                a[2 * i] = (previous + y[i]) / T(2);
                a[2 * i + 1] = y[i];
                previous = y[i];
            }
        }

        const auto integrate = [&](T u) {
            integratorA = (integratorA + u) * leak;
            const T h = highPassA.step(integratorA);
            integratorB = (integratorB + h / r) * leak;
            return highPassB.step(integratorB);
        };
        if (na == nb && nb == nd)
        {
            for (int j = 0; j < na; ++j)
            {
                a[j] = antiAlias.step(a[j]);
                b[j] = integrate(b[j]);
                d[j] = decimation.step(d[j]);
            }
        }
        else
        {
            for (int j = 0; j < na; ++j)
                a[j] = antiAlias.step(a[j]);
            for (int j = 0; j < nb; ++j)
                b[j] = integrate(b[j]);
            for (int j = 0; j < nd; ++j)
                d[j] = decimation.step(d[j]);
        }

        bendRateOfChange(a, na, c);
        bendExcursion(b, nb, c);
        // Run t - 2 back to the rate: pairs averaged.
        if (nd > 0)
        {
            T* out = x + (t - 2) * kRun;
            for (int i = 0; i < nd / 2; ++i)
                out[i] = (d[2 * i] + d[2 * i + 1]) / T(2) * gain;
        }
    }
    m_prevInput[c] = previous;
    m_antiAliasFilter.put(antiAlias, c);
    m_diffA.highPass.put(highPassA, c);
    m_diffB.highPass.put(highPassB, c);
    m_decimationFilter.put(decimation, c);
    m_diffA.integratorState[c] = integratorA;
    m_diffB.integratorState[c] = integratorB;
}

template class speaker_dist<float, 0>;
template class speaker_dist<double, 1>;
