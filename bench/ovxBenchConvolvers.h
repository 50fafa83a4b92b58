#pragma once
// An order-9 FFT convolver (256-sample partitions) holding exactly the taps it is given: no
// trimming, resampling or normalising, full rate, wet only, blocks up to `block` reserved.

#include "ovxcFFTConvolver.h"

#include <memory>

template <typename T>
using ovxBenchFFTConvolver = ovxcFFTConvolver<T, sizeof(T) == 8, 9, 512>;

template <typename T>
std::unique_ptr<ovxBenchFFTConvolver<T>> ovxBenchLoadedFFTConvolver(const T* taps, int count, float rate, int block)
{
    using Conv = ovxBenchFFTConvolver<T>;
    auto conv = std::make_unique<Conv>();
    auto prepared = std::make_unique<ovxcPreparedImpulse<T>>();
    FFTReal<T> fft(Conv::N);
    conv->partitionImpulse(taps, taps, count, rate, *prepared, fft);
    IRSettings record{};
    IRSettings::setDefaults(record);
    record.halfRate = 0;
    record.mix = 10;
    prepared->settings = record;
    prepared->fftSize = Conv::N;
    prepared->engineRate = rate;
    prepared->runRate = rate;
    prepared->loaded = true;
    conv->commitLoad(&record, prepared);
    conv->reserveBlock(block);
    return conv;
}
