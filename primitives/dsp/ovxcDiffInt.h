#pragma once
// What a circuit model needs to step between a signal and its time derivative or integral at any
// sample rate: per-channel memories, factors that rescale to a 44.1 kHz reference, leak factors
// with the same decay per second at every rate, and a high pass and a low pass for the owner.
//
// Threads: one owner; setup runs in its preparation, the per-sample forms in its sample loop
// (inline, allocation-free). Owners may also run the forms on the public members themselves.

#include "ovxcGenfilter.h"

template <typename tFLOAT, int tQUALITYMODE>
class ovxcDiffint
{
public:
    // Both filters as ovxcGenfilter(1, 44100); memories and factors zero until setup.
    ovxcDiffint();
    virtual ~ovxcDiffint() = default;

    // Clears every memory (filter histories included), designs the high pass (Q 0.5) and the low
    // pass (Q 0.7), and computes the rate factors. Owner's preparation; no allocation.
    void setup(tFLOAT sampleRate, tFLOAT highPassHz, tFLOAT lowPassHz);

    // Audio thread; channel is 0 or 1. A slope reads the same at every sample rate.
    tFLOAT differentiate(tFLOAT x, int channel) noexcept
    {
        const tFLOAT y = (x - previousInput[channel]) * rateRatio;
        previousInput[channel] = x;
        return y;
    }

    // Leaky sum with leak factor `leak` (leakLong or leakShort), scaled to the reference rate.
    tFLOAT integrate(tFLOAT x, tFLOAT leak, int channel) noexcept
    {
        integratorState[channel] = (integratorState[channel] + x) * leak;
        return integratorState[channel] * inverseRateRatio;
    }

    // As integrate, with the sum flushed as a recursive history is: fed exact zeros, a leaky sum
    // decays into a subnormal that the leak's rounding then holds there for good.
    tFLOAT integrateFlushed(tFLOAT x, tFLOAT leak, int channel) noexcept
    {
        integratorState[channel] = ovxFlushTiny((integratorState[channel] + x) * leak);
        return integratorState[channel] * inverseRateRatio;
    }

    // As integrate, with the sum passed through the high pass's first-order section against drift.
    tFLOAT integrateWithoutDrift(tFLOAT x, tFLOAT leak, int channel) noexcept
    {
        integratorState[channel] = (integratorState[channel] + x) * leak;
        return highPass.processFirstOrder(integratorState[channel], channel) * inverseRateRatio;
    }

    tFLOAT previousInput[2];
    tFLOAT integratorState[2];
    tFLOAT rateRatio;         // sampleRate / 44100: multiplies a first difference
    tFLOAT inverseRateRatio;  // 44100 / sampleRate: multiplies an integral
    tFLOAT leakLong;          // 0.9997 per 44.1 kHz sample (about 75.6 ms)
    tFLOAT leakShort;         // 0.999 per 44.1 kHz sample (about 22.7 ms)
    tFLOAT leakLongCopy;
    ovxcGenfilter<tFLOAT, tQUALITYMODE> highPass;
    ovxcGenfilter<tFLOAT, tQUALITYMODE> lowPass;
};

extern template class ovxcDiffint<float, 0>;
extern template class ovxcDiffint<double, 1>;
