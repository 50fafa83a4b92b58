#pragma once
// The half-rate path of the FFT convolver: decimate() halves a channel block's rate by averaging
// consecutive pairs of half-band filtered samples; interpolate() brings the convolver's half-rate
// output back by holding each sample for two full-rate samples and filtering again. A sample left
// without a partner at the end of a block waits for the next block, and the way back keeps the
// same one-sample phase, so blocks of any length (odd ones included) stay in step.
//
// Two channels (0 and 1), each with its own filter states and carry-over. Threads: the owning
// convolver's processing thread; neither operation allocates.

#include "ovxcGenfilter.h"
#include "ovxcHalfBandFilter.h"
#include "ovxcHalfRatePair.h"

#include <cstdint>

template <typename tFLOAT, int tQUALITYMODE>
class ovxQuickDoubleHalf
{
public:
    // Any thread; allocates the two half-band filters' sections.
    ovxQuickDoubleHalf();
    virtual ~ovxQuickDoubleHalf() = default;

    ovxQuickDoubleHalf(const ovxQuickDoubleHalf&) = delete;
    ovxQuickDoubleHalf& operator=(const ovxQuickDoubleHalf&) = delete;

    // Reads count (>= 1) full-rate samples, writes the half-rate samples over the start of the
    // same array and returns how many: about count / 2, odd counts balanced across calls.
    std::int32_t decimate(tFLOAT* samples, std::int32_t count, std::int32_t channel) noexcept;

    // Reads halfCount half-rate samples from the start of the array and writes count full-rate
    // samples over it; count is what went into the matching decimate() call, halfCount what it
    // returned.
    void interpolate(tFLOAT* samples, std::int32_t halfCount, std::int32_t count, std::int32_t channel) noexcept;

    // Owner's thread, no allocation: the pairing and every filter history as after construction.
    void reset() noexcept;

    ovxcHalfBandFilter<tFLOAT, tQUALITYMODE> interpolationFilter;   // on the full-rate output
    ovxcHalfBandFilter<tFLOAT, tQUALITYMODE> decimationFilter;      // on the full-rate input
    ovxcGenfilter<tFLOAT, tQUALITYMODE> smoothingLowPass;           // biquad on the half-rate samples
    tFLOAT pendingSample[2] = {0, 0};   // input sample still waiting for its partner
    tFLOAT carrySample[2] = {0, 0};     // last half-rate sample of the previous interpolate()
    bool pendingFlag[2] = {true, true};
    bool owedFlag[2] = {false, false};  // the second copy of carrySample is still to be written
};

extern template class ovxQuickDoubleHalf<float, 0>;
extern template class ovxQuickDoubleHalf<double, 1>;
