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
void speaker_dist<tFLOAT, tQUALITYMODE>::processBlock(T* x, int n, int channel) noexcept
{
    const int c = channel;
    constexpr int kRun = 64;
    T twice[2 * kRun];
    const T r = m_diffA.rateRatio;
    const T leak = m_diffA.leakShort;
    const T invStepA = m_tableA.m_invStep;
    const T invStepB = m_tableB.m_invStep;
    const T gain = m_outputGain;
    for (int at = 0; at < n; at += kRun)
    {
        const int m = n - at < kRun ? n - at : kRun;
        const int doubled = 2 * m;
        T* y = x + at;

        // The doubled stream: each sample preceded by its midpoint with the one before.
        T previous = m_prevInput[c];
        for (int i = 0; i < m; ++i)
        {
            twice[2 * i] = (previous + y[i]) / T(2);
            twice[2 * i + 1] = y[i];
            previous = y[i];
        }
        m_prevInput[c] = previous;
        m_antiAliasFilter.processBiquadRun(twice, doubled, c);

        // The stage chain, both stages in one loop with every history in locals, so that the
        // processor overlaps their recursions: stage A bends the rate of change, integrates and
        // high-passes it; stage B integrates again, high-passes, bends and differentiates.
        auto highPassA = m_diffA.highPass.firstOrderLocal(c);
        auto highPassB = m_diffB.highPass.firstOrderLocal(c);
        T inputA = m_diffA.previousInput[c];
        T integratorA = m_diffA.integratorState[c];
        T integratorB = m_diffB.integratorState[c];
        T inputB = m_diffB.previousInput[c];
        for (int j = 0; j < doubled; ++j)
        {
            const T d = (twice[j] - inputA) * r;
            inputA = twice[j];
            const T u = sign(d) * lookupMagnitude(m_tableA, std::fabs(d) * invStepA);
            integratorA = (integratorA + u) * leak;
            const T h = highPassA.step(integratorA);
            integratorB = (integratorB + h / r) * leak;
            const T v = highPassB.step(integratorB);
            const T z = sign(v) * lookupMagnitude(m_tableB, (std::fabs(v) / r) * invStepB);
            twice[j] = (z - inputB) * r;
            inputB = z;
        }
        m_diffA.previousInput[c] = inputA;
        m_diffA.integratorState[c] = integratorA;
        m_diffB.integratorState[c] = integratorB;
        m_diffB.previousInput[c] = inputB;
        m_diffA.highPass.put(highPassA, c);
        m_diffB.highPass.put(highPassB, c);

        // Back to the rate: the decimation filter over the doubled stream, pairs averaged.
        m_decimationFilter.processBiquadRun(twice, doubled, c);
        for (int i = 0; i < m; ++i)
            y[i] = (twice[2 * i] + twice[2 * i + 1]) / T(2) * gain;
    }
}

template class speaker_dist<float, 0>;
template class speaker_dist<double, 1>;
