#include "ovxcTransformer.h"

#include "ovxTrace.h"
#include "ovxcFilterHistory.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDefaultLeak = 0.0003f;
constexpr float kLeakCeiling = 0.9999f;

// The flux integrator's loss per 44.1 kHz sample: 0 and subnormals read as the default (a lossless
// integrator would drift), NaN and infinities as 0.5, the rest held below 1 (a loss of 1 or more
// would flip or grow the flux).
float sanitisedLeak(float stored) noexcept
{
    const std::uint32_t exponent = std::bit_cast<std::uint32_t>(stored) & 0x7F800000u;
    if (exponent == 0)
        return kDefaultLeak;
    if (exponent == 0x7F800000u)
        return 0.5f;
    const float leak = ovxcClampValue(stored, 0.0f, kLeakCeiling);
    return leak > 0.0f ? leak : kDefaultLeak;
}

} // namespace

template <typename tFLOAT, int tQUALITYMODE>
ovxcTransformer<tFLOAT, tQUALITYMODE>::ovxcTransformer()
    : m_directContribution(0), m_sagDepth(0), m_plainMode(false), m_scale(0), m_invScale(1)
{
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTransformer<tFLOAT, tQUALITYMODE>::configure(tFLOAT sampleRate, const ovxcTransformerRecord& record, bool x20,
                                                     float sagDepth)
{
    using ovxCrackers::fixFloat;
    m_sagDepth = tFLOAT(fixFloat(sagDepth));

    const float leak = sanitisedLeak(record.fluxLeakage);
    m_fluxIntegrator.setup(sampleRate, tFLOAT(10), tFLOAT(20000));
    m_fluxIntegrator.leakLong =
        tFLOAT(std::pow(static_cast<double>(1.0f - leak), 44100.0 / static_cast<double>(sampleRate)));

    m_primaryFilter.initHighPass(sampleRate, tFLOAT(fixFloat(record.primaryHighPass)), tFLOAT(0.5f));
    m_secondaryFilter.initLowPass(sampleRate, tFLOAT(fixFloat(record.secondaryLowPass)), tFLOAT(1.5f));
    m_plainMode = record.matchingInteger == 0;

    // The saturation scale, from the coefficient (limited to 4, about 1.2e13) or the old integer
    // (taken as at least 1: a negative scale would turn the curve inside out).
    const float coefficient = fixFloat(record.matchingCoefficient);
    float scale;
    if (coefficient > 0.0f)
    {
        OVX_TRACE(OVX_LOG_VERBOSE, "Using new matching coefficient");
        scale = 9000.0f * std::exp(6.0f * (std::min(coefficient, 4.0f) - 0.5f));
    }
    else
    {
        OVX_TRACE(OVX_LOG_VERBOSE, "Using old matching integer");
        const std::int32_t n = record.matchingInteger;
        scale = n == 0 ? 0.0f : 3000.0f * static_cast<float>(std::clamp<std::int32_t>(n, 1, 1000000));
    }
    if (x20)
        scale *= 20.0f;
    m_scale = tFLOAT(scale);
    m_invScale = scale == 0.0f ? tFLOAT(1) : tFLOAT(1) / m_scale;

    m_table.build(tFLOAT(0), tFLOAT(8) * m_scale, *this, false, 0);
    m_plainHighPass.initHighPass(sampleRate, tFLOAT(20), tFLOAT(0.5f));
    m_directContribution = tFLOAT(ovxcClampValue(fixFloat(record.directContribution), -1000.0f, 1000.0f));
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTransformer<tFLOAT, tQUALITYMODE>::settleOn(tFLOAT input, int c) noexcept
{
    // Both windings' first sections pass no DC: settled, they give 0, and the core after them rests.
    ovxcSettleFirstOrder(m_plainHighPass, c, static_cast<double>(input));
    ovxcSettleFirstOrder(m_primaryFilter, c, static_cast<double>(input));
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTransformer<tFLOAT, tQUALITYMODE>::setDefaultRecord(int n, ovxcTransformerRecord& r) noexcept
{
    r.matchingInteger = n;
    r.primaryHighPass = 10.0f;
    r.secondaryLowPass = 12000.0f;
    r.directContribution = 0.05f;
    r.matchingCoefficient = -1.0f;
    r.fluxLeakage = kDefaultLeak;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTransformer<tFLOAT, tQUALITYMODE>::setDefaultRecordCoefficient(float c, ovxcTransformerRecord& r) noexcept
{
    setDefaultRecord(-1, r);
    r.matchingCoefficient = c;
}

template class ovxcTransformer<float, 0>;
template class ovxcTransformer<double, 1>;
