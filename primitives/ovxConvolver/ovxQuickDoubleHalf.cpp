/*
 * Halves and doubles the sample rate of one channel's block within the caller's buffer. The
 * pending pair serves decimation and the carry and owed pair interpolation, both indexed by
 * channel and kept between calls, so a channel's blocks must arrive in order. A reset puts both
 * directions back to their starting state for channels 0 and 1.
 */
#include "ovxQuickDoubleHalf.h"

#include "ovxcFilterHistory.h"

template <typename tFLOAT, int tQUALITYMODE>
ovxQuickDoubleHalf<tFLOAT, tQUALITYMODE>::ovxQuickDoubleHalf()
    : interpolationFilter(4, false), decimationFilter(4, false)
{
    // Designed once for 44100 Hz whatever the engine's rate (the ceiling puts it at 21609 Hz).
    smoothingLowPass.initLowPass(tFLOAT(44100), tFLOAT(22050), tFLOAT(0.7f));
}

template <typename tFLOAT, int tQUALITYMODE>
std::int32_t ovxQuickDoubleHalf<tFLOAT, tQUALITYMODE>::decimate(tFLOAT* samples, std::int32_t count,
                                                                std::int32_t channel) noexcept
{
    const int c = channel;
    return ovxcDecimateByTwo(samples, count, c, decimationFilter, pendingSample[c], pendingFlag[c]);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxQuickDoubleHalf<tFLOAT, tQUALITYMODE>::interpolate(tFLOAT* samples, std::int32_t halfCount,
                                                           std::int32_t count, std::int32_t channel) noexcept
{
    // Returns ahead of the low pass, so an empty request leaves its history untouched.
    if (count <= 0)
        return;
    const int c = channel;
    // Smooths the halfCount input samples at the lower rate, before they are spread to count.
    smoothingLowPass.processBiquadRun(samples, halfCount, c);
    ovxcInterpolateByTwo(samples, halfCount, count, c, interpolationFilter, carrySample[c], owedFlag[c]);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxQuickDoubleHalf<tFLOAT, tQUALITYMODE>::reset() noexcept
{
    interpolationFilter.clearState();
    decimationFilter.clearState();
    ovxcClearHistory(smoothingLowPass);
    for (int c = 0; c < 2; ++c)
    {
        pendingSample[c] = carrySample[c] = 0;
        // The two flags rest at opposite values, so a plain zero fill would not do.
        pendingFlag[c] = true;
        owedFlag[c] = false;
    }
}

template class ovxQuickDoubleHalf<float, 0>;
template class ovxQuickDoubleHalf<double, 1>;
