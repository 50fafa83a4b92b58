#include "ovxQuickDoubleHalf.h"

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
    if (count <= 0)
        return 0;
    const int c = channel;
    const tFLOAT last = samples[count - 1];
    std::int32_t pairs = 0;
    std::int32_t i = 0;
    if (pendingFlag[c])
    {
        // The waiting sample pairs with this block's first one; from then on the pairs straddle
        // the block's own pairs, so an output never lands on an input still to be read.
        const tFLOAT a = decimationFilter.process(pendingSample[c], c);
        const tFLOAT b = decimationFilter.process(samples[0], c);
        samples[pairs++] = (a + b) * tFLOAT(0.5);
        i = 1;
    }
    for (; i + 1 < count; i += 2)
    {
        const tFLOAT a = decimationFilter.process(samples[i], c);
        const tFLOAT b = decimationFilter.process(samples[i + 1], c);
        samples[pairs++] = (a + b) * tFLOAT(0.5);
    }
    if (i < count)
    {
        pendingSample[c] = last;
        pendingFlag[c] = true;
    }
    else
    {
        pendingFlag[c] = false;
    }
    return pairs;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxQuickDoubleHalf<tFLOAT, tQUALITYMODE>::interpolate(tFLOAT* samples, std::int32_t halfCount,
                                                           std::int32_t count, std::int32_t channel) noexcept
{
    if (count <= 0)
        return;
    const int c = channel;
    const std::int32_t h = halfCount > 0 ? halfCount : 0;
    for (std::int32_t j = 0; j < h; ++j)
        samples[j] = smoothingLowPass.processBiquad(samples[j], c);

    // Each half-rate sample twice, behind the owed second copy of the previous block's last one.
    // Written from the back, so every half-rate sample is read before its slot is overwritten.
    const std::int32_t owed = owedFlag[c] ? 1 : 0;
    const tFLOAT carry = carrySample[c];
    const tFLOAT lastHalf = h > 0 ? samples[h - 1] : carry;
    for (std::int32_t p = count - 1; p >= owed; --p)
    {
        std::int32_t j = (p - owed) / 2;
        if (j >= h)
            j = h - 1;
        samples[p] = j >= 0 ? samples[j] : carry;   // no half-rate sample at all: repeat the carry
    }
    if (owed)
        samples[0] = carry;
    owedFlag[c] = ((count - owed) & 1) != 0;
    carrySample[c] = lastHalf;   // unchanged when this block brought no half-rate sample

    for (std::int32_t p = 0; p < count; ++p)
        samples[p] = interpolationFilter.process(samples[p], c);
}

template class ovxQuickDoubleHalf<float, 0>;
template class ovxQuickDoubleHalf<double, 1>;
