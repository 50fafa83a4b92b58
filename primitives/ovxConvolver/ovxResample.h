#pragma once
// Brings one channel of impulse samples from the file's rate to the run rate by 6-point,
// 5th-order polynomial interpolation. Runs while an impulse is loaded, never per block: no
// anti-alias or image filter goes with it (an impulse response is band-limited by its recording).
//
// Set the two rates, call one operation per channel with the same count, then take *outCount as
// the impulse's new length. Threads: the loading thread; both operations allocate.

#include "ovxcSampleBuffer.h"

#include <cstdint>

template <typename T, int n>
class ovxResample
{
public:
    ovxResample() = default;
    ovxResample(float source, float target) : sourceRate(source), targetRate(target) {}
    virtual ~ovxResample() = default;

    // The new length for count samples: count x target / source in single precision, truncated.
    // Equal rates, a rate that is not a positive finite number, or a result beyond the int range
    // keep count (the loaders refuse such rates before they get here).
    std::int32_t resampledLength(std::int32_t count) const noexcept;

    // Replaces elements 0 .. *outCount - 1 of samples by the resampled signal of its first count
    // samples, growing the buffer when needed (elements beyond *outCount keep what they held).
    void resample(ovxcSampleBuffer<T>& samples, std::int32_t count, std::int32_t* outCount) const;

    // Takes over a new[] array of count samples and hands back a new[] array of *outCount
    // resampled samples, which the caller owns; the array handed in is freed in every case.
    T* resampleArray(T* samples, std::int32_t count, std::int32_t* outCount) const;

    float sourceRate = 0;   // Hz, the rate of the samples handed in
    float targetRate = 0;   // Hz, the rate the result must have

private:
    bool keepsRate() const noexcept;
};

extern template class ovxResample<float, 0>;
extern template class ovxResample<double, 1>;
