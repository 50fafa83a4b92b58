#include "ovxCompressorRMS.h"

namespace {

constexpr double kResetState = 1e-25;
constexpr double kShortestTimeMs = 0.1;

template <typename T>
T floorTime(T ms)
{
    return ms <= static_cast<T>(kShortestTimeMs) ? static_cast<T>(kShortestTimeMs) : ms;
}

} // namespace

template <typename T, int n>
EnvelopeDetector<T, n>::EnvelopeDetector(T timeConstantMs_, T sampleRate_)
    : sampleRate(sampleRate_), timeConstantMs(timeConstantMs_), coefficient(0)
{
    EnvelopeDetector::updateCoefficient();
}

template <typename T, int n>
void EnvelopeDetector<T, n>::setTimeConstant(T ms)
{
    timeConstantMs = ms;
    updateCoefficient();
}

template <typename T, int n>
void EnvelopeDetector<T, n>::setSampleRate(T fs)
{
    sampleRate = fs;
    updateCoefficient();
}

template <typename T, int n>
T EnvelopeDetector<T, n>::updateCoefficient()
{
    // The product in the instance's precision, the division and exponential in double.
    const T product = timeConstantMs * sampleRate;
    coefficient = static_cast<T>(std::exp(-1000.0 / static_cast<double>(product)));
    return coefficient;
}

template <typename T, int n>
AttRelEnvelope<T, n>::AttRelEnvelope() : attack(T(10), T(44100)), release(T(100), T(44100))
{
}

template <typename T, int n>
void AttRelEnvelope<T, n>::setAttack(T ms)
{
    attack.setTimeConstant(floorTime(ms));
}

template <typename T, int n>
void AttRelEnvelope<T, n>::setRelease(T ms)
{
    release.setTimeConstant(floorTime(ms));
}

template <typename T, int n>
void AttRelEnvelope<T, n>::setSampleRate(T fs)
{
    attack.setSampleRate(fs);
    release.setSampleRate(fs);
}

template <typename T, int n>
SimpleComp<T, n>::SimpleComp() : envelopeDb(static_cast<T>(kResetState))
{
}

template <typename T, int n>
SimpleCompRms<T, n>::SimpleCompRms() : rmsAverager(T(5), T(44100)), meanSquare(static_cast<T>(kResetState))
{
}

template <typename T, int n>
void SimpleCompRms<T, n>::setSampleRate(T fs)
{
    AttRelEnvelope<T, n>::setSampleRate(fs);
    rmsAverager.setSampleRate(fs);
}

template <typename T, int n>
void SimpleCompRms<T, n>::resetState()
{
    this->envelopeDb = static_cast<T>(kResetState);
    meanSquare = static_cast<T>(kResetState);
}

template class EnvelopeDetector<float, 0>;
template class EnvelopeDetector<double, 1>;
template class AttRelEnvelope<float, 0>;
template class AttRelEnvelope<double, 1>;
template class SimpleComp<float, 0>;
template class SimpleComp<double, 1>;
template class SimpleCompRms<float, 0>;
template class SimpleCompRms<double, 1>;
template class ovxCompressorRMS<float, 0>;
template class ovxCompressorRMS<double, 1>;
