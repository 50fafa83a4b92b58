#pragma once
// Running part of a signal at half the sample rate, block by block: ovxcDecimateByTwo averages
// consecutive pairs of half-band filtered samples; ovxcInterpolateByTwo holds each half-rate sample
// for two full-rate samples and filters the result with a half-band filter again.
//
// Blocks of any length stay in step: a sample left without a partner at the end of a block waits
// (carrySample, carryPending) and pairs with the next block's first sample, and the way back owes
// the second copy of the last half-rate sample to the next block (holdSample, holdPending), so the
// full-rate output keeps the same one-sample phase across odd and even blocks. A caller that
// starts both directions together (carryPending true, holdPending false) keeps holdPending equal
// to !carryPending for as long as it hands each decimated block to the interpolation.
//
// One channel per call; the caller keeps one carry/hold state and one filter channel per signal
// channel. Audio thread: neither operation allocates.

#include "ovxcHalfBandFilter.h"

#include <cstdint>

// Reads count full-rate samples, writes the half-rate samples over the start of the same array
// and answers how many: the pairs of (carried sample, if any) followed by the block. Every sample
// passes the filter exactly once, when its pair is formed.
template <typename tFLOAT, int tQUALITYMODE>
std::int32_t ovxcDecimateByTwo(tFLOAT* samples, std::int32_t count, int channel,
                               ovxcHalfBandFilter<tFLOAT, tQUALITYMODE>& filter, tFLOAT& carrySample,
                               bool& carryPending) noexcept
{
    if (count <= 0)
        return 0;
    const tFLOAT last = samples[count - 1];
    // The samples that pair, in order: the waiting one (if any), then the block's up to a last one
    // left over. They pass the filter a run at a time; each run's pairs go over the start of the
    // array, which never reaches an input still to be read (from the second pair on, the pairs
    // straddle the block's own).
    const std::int32_t carried = carryPending ? 1 : 0;
    const std::int32_t paired = (count + carried) & ~std::int32_t(1);
    constexpr std::int32_t kRun = 64;   // even, so that no pair straddles two runs
    tFLOAT run[kRun];
    std::int32_t pairs = 0;
    for (std::int32_t start = 0; start < paired; start += kRun)
    {
        const std::int32_t length = paired - start < kRun ? paired - start : kRun;
        for (std::int32_t q = 0; q < length; ++q)
        {
            const std::int32_t i = start + q - carried;
            run[q] = i < 0 ? carrySample : samples[i];
        }
        filter.processRun(run, length, channel);
        for (std::int32_t q = 0; q < length; q += 2)
            samples[pairs++] = (run[q] + run[q + 1]) * tFLOAT(0.5);
    }
    carryPending = paired - carried < count;
    if (carryPending)
        carrySample = last;
    return pairs;
}

// Reads halfCount half-rate samples from the start of the array and writes count full-rate samples
// over it, each through the filter: the owed second copy of the previous block's last half-rate
// sample first (when holdPending), then every half-rate sample twice as far as the block reaches.
// count is what went into the matching ovxcDecimateByTwo, halfCount what it answered. A block that
// brought no half-rate sample repeats the held one.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcInterpolateByTwo(tFLOAT* samples, std::int32_t halfCount, std::int32_t count, int channel,
                          ovxcHalfBandFilter<tFLOAT, tQUALITYMODE>& filter, tFLOAT& holdSample,
                          bool& holdPending) noexcept
{
    if (count <= 0)
        return;
    const std::int32_t h = halfCount > 0 ? halfCount : 0;
    const std::int32_t owed = holdPending ? 1 : 0;
    const tFLOAT held = holdSample;
    const tFLOAT lastHalf = h > 0 ? samples[h - 1] : held;
    // Written from the back, so every half-rate sample is read before its slot is overwritten.
    for (std::int32_t p = count - 1; p >= owed; --p)
    {
        std::int32_t j = (p - owed) / 2;
        if (j >= h)
            j = h - 1;
        samples[p] = j >= 0 ? samples[j] : held;
    }
    if (owed)
        samples[0] = held;
    holdPending = ((count - owed) & 1) != 0;
    holdSample = lastHalf;   // unchanged when this block brought no half-rate sample

    filter.processRun(samples, count, channel);
}
