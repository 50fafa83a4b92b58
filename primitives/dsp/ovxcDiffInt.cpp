/*
 * Prepares the state and rate factors that the per-sample forms read. Until setup runs, the zero
 * factors make the differentiator and the integrators return 0 for finite input.
 */
#include "ovxcDiffInt.h"

#include "ovxcFilterHistory.h"

#include <cmath>

namespace {

constexpr double kReferenceRate = 44100.0;

} // namespace

template <typename tFLOAT, int tQUALITYMODE>
ovxcDiffint<tFLOAT, tQUALITYMODE>::ovxcDiffint()
    : previousInput{0, 0}, integratorState{0, 0}, rateRatio(0), inverseRateRatio(0),
      leakLong(0), leakShort(0), leakLongCopy(0), highPass(1, tFLOAT(44100)), lowPass(1, tFLOAT(44100))
{
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcDiffint<tFLOAT, tQUALITYMODE>::setup(tFLOAT sampleRate, tFLOAT highPassHz, tFLOAT lowPassHz)
{
    for (int channel = 0; channel < 2; ++channel)
        previousInput[channel] = integratorState[channel] = 0;

    ovxcClearHistory(highPass);
    highPass.initHighPass(sampleRate, highPassHz, tFLOAT(0.5f));
    ovxcClearHistory(lowPass);
    lowPass.initLowPass(sampleRate, lowPassHz, tFLOAT(0.7f));

    // Raising the per-44.1 kHz factors to 44100 / rate keeps the decay per second the same.
    const double exponent = kReferenceRate / static_cast<double>(sampleRate);
    // At 88200 Hz the exponent is 0.5, so leakShort is about 0.9995, and two samples decay by
    // 0.999, as one does at 44100 Hz.
    leakShort = static_cast<tFLOAT>(std::pow(0.999, exponent));
    leakLong = static_cast<tFLOAT>(std::pow(0.9997, exponent));
    leakLongCopy = leakLong;
    // At 88200 Hz a slope's step per sample halves and a sum gathers twice the terms, hence
    // factors 2 and 0.5.
    rateRatio = sampleRate / tFLOAT(44100);
    inverseRateRatio = tFLOAT(44100) / sampleRate;
}

template class ovxcDiffint<float, 0>;
template class ovxcDiffint<double, 1>;
