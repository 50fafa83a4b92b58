#pragma once
// Shared helpers of the convolver tests: the two builds as typed-test parameters, a run over every
// FFT order, loading a known impulse without a file, and a direct-form reference convolution.

#include "ovxTestSignals.h"
#include "ovxcFFTConvolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace convtest {

// The two builds of every class: sample type, quality mode and a tolerance for sample results.
template <typename T, int n>
struct Build
{
    using Sample = T;
    static constexpr int kMode = n;
    static constexpr double kTolerance = sizeof(T) == 4 ? 2e-4 : 1e-10;   // relative to the signal
};
using Builds = ::testing::Types<Build<float, 0>, Build<double, 1>>;

template <typename Build, int tORDER>
using Convolver = ovxcFFTConvolver<typename Build::Sample, Build::kMode, tORDER, (1 << tORDER)>;

// Calls f.template operator()<order>() for every order 7..14.
template <typename F>
void forEveryOrder(F&& f)
{
    [&]<int... k>(std::integer_sequence<int, k...>) { (f.template operator()<7 + k>(), ...); }(
        std::make_integer_sequence<int, 8>{});
}

// n values of the shared fixed-seed noise in [-1, 1).
inline std::vector<double> noise(std::size_t n, unsigned seed)
{
    ovxTestSignals::Noise generator(seed * 2654435761u + 1u);
    std::vector<double> v(n);
    for (double& x : v)
        x = generator.next();
    return v;
}

// y[i] = sum_k h[k] x[i - delay - k], for i in [0, length).
inline std::vector<double> directConvolution(const std::vector<double>& x, const std::vector<double>& h,
                                             std::size_t delay, std::size_t length)
{
    std::vector<double> y(length, 0.0);
    for (std::size_t i = delay; i < length; ++i)
    {
        const std::size_t t = i - delay;   // input time reaching output i through tap 0
        const std::size_t taps = std::min(h.size(), t + 1);
        double sum = 0;
        for (std::size_t k = 0; k < taps; ++k)
            sum += h[k] * x[t - k];
        y[i] = sum;
    }
    return y;
}

// Hands a convolver the impulse pair (h0, h1) exactly as given (no trimming, resampling or
// scaling): partitioned for runRate 22050, so the convolution carries no extra factor, with
// flat shaping filters and the half-rate path off.
template <typename Conv>
void loadKnownImpulse(Conv& conv, const std::vector<double>& h0, const std::vector<double>& h1,
                      float engineRate = 22050.0f, float mix = 10.0f)
{
    using T = typename Conv::T;
    std::vector<T> a(h0.begin(), h0.end()), b(h1.begin(), h1.end());
    auto prepared = std::make_unique<ovxcPreparedImpulse<T>>();
    FFTReal<T> fft(Conv::N);
    conv.partitionImpulse(a.data(), b.data(), static_cast<std::int32_t>(a.size()), 22050.0f, *prepared, fft);
    IRSettings record{};
    IRSettings::setDefaults(record);
    record.halfRate = 0;
    record.mix = mix;
    prepared->settings = record;
    prepared->fftSize = Conv::N;
    prepared->engineRate = engineRate;
    prepared->runRate = engineRate;
    prepared->loaded = true;
    ASSERT_TRUE(conv.commitLoad(&record, prepared));
}

// Largest difference between a and b over [from, to), relative to the RMS of b there.
template <typename A>
double relativeError(const A& a, const std::vector<double>& b, std::size_t from, std::size_t to)
{
    double worst = 0, energy = 0;
    for (std::size_t i = from; i < to; ++i)
    {
        worst = std::max(worst, std::fabs(static_cast<double>(a[i]) - b[i]));
        energy += b[i] * b[i];
    }
    const double rms = std::sqrt(energy / static_cast<double>(std::max<std::size_t>(1, to - from)));
    return rms > 0 ? worst / rms : worst;
}

// The impulse a convolver holds, taken back out of its partition spectra (at the scale the
// partitioning gave it).
template <typename Conv>
std::vector<double> storedImpulse(Conv& conv, int channel)
{
    using T = typename Conv::T;
    std::vector<double> h;
    FFTReal<T> fft(Conv::N);
    std::vector<T> time(Conv::N);
    for (T* slice : conv.m_irSpectra[channel])
    {
        fft.inverseTransform(slice, time.data());
        for (int i = 0; i < Conv::B; ++i)
            h.push_back(static_cast<double>(time[static_cast<std::size_t>(i)]) / Conv::N);
    }
    return h;
}

} // namespace convtest
