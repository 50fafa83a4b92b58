#pragma once
// The half-rate cut of a power section's negative-feedback loop that closes over the previous
// sample: what it takes out of the feedback each sample carries into the next, and the gains of
// the first-order sections in such a loop that decide it.
//
// Threads: hold and clear under the owner's preparation or parameter set (the engine lock),
// apply on the audio thread under the same lock. Nothing here allocates.

#include <algorithm>
#include <complex>

// A negative-feedback loop that closes over the previous sample turns its feedback positive at
// half the sample rate. Where the power section passes that much treble (its grids' low passes
// left out at the slower rates, a presence pot passing the feedback's top end) the loop's gain
// there exceeds 1 and the section swings at half the rate for good, with nothing played. The cut
// takes enough of the half-rate part out of the feedback carried into each sample to hold that
// gain at kHeldGain; where the loop's gain stays below it, the share is 0 and every sample is as
// it would be without the cut. The cut delays the feedback by up to half a sample, which moves the
// loop's swing from half the rate down into the treble its transformer passes: a loop stronger
// than kLargestHeldGain anywhere from a third of the rate up would whistle there instead, far
// louder, and is left as it is. (For a loop whose gain g is flat up to half the rate, the share
// leaves two poles of radius sqrt((g - kHeldGain) / 2): no share holds it beyond 3, and up to
// kLargestHeldGain they keep within kHeldGain.)
template <typename tFLOAT>
struct snd3HalfRateFeedbackCut
{
    // A margin below 1 that the settings which never swung keep already.
    static constexpr float kHeldGain = 0.92f;
    static constexpr float kLargestHeldGain = kHeldGain + 2.0f * kHeldGain * kHeldGain;
    tFLOAT share = 0;
    tFLOAT previous[2] = {0, 0};  // the feedback carried into the sample before, per channel

    // The share for a loop whose gain at half the rate is `halfRateGain`, and at an angle w (in
    // radians a sample) is gainAt(w). Under the owner's preparation or parameter set.
    template <typename tGAIN>
    void hold(float halfRateGain, tGAIN&& gainAt) noexcept
    {
        constexpr double kPi = 3.14159265358979323846;
        float treble = halfRateGain;
        for (double w : {kPi * 2.0 / 3.0, kPi * 3.0 / 4.0, kPi * 5.0 / 6.0, kPi * 11.0 / 12.0})
            treble = std::max(treble, float(gainAt(w)));
        share = halfRateGain > kHeldGain && treble <= kLargestHeldGain ? tFLOAT(1.0f - kHeldGain / halfRateGain)
                                                                        : tFLOAT(0);
    }
    // Forgets the feedback carried before (with the loop's own, at a preparation).
    void clear() noexcept { previous[0] = previous[1] = 0; }
    // The feedback x carried into this sample of channel c, less its share of the half-rate part.
    // Audio thread.
    tFLOAT apply(tFLOAT x, int c) noexcept
    {
        const tFLOAT before = previous[c];
        previous[c] = x;
        if (share != tFLOAT(0))
            x -= share * tFLOAT(0.5f) * (x - before);
        return x;
    }
};

// A filter's first-order section at half the sample rate, where x and y alternate in sign.
template <typename F>
float snd3HalfRateGain(const F& f) noexcept
{
    return float((f.gain0 - f.gain1) / (decltype(f.pole)(1) + f.pole));
}

// A filter's first-order section at the angle w (radians a sample; pi is half the sample rate).
template <typename F>
std::complex<double> snd3FirstOrderResponse(const F& f, double w) noexcept
{
    const std::complex<double> delay = std::polar(1.0, -w);
    return (double(f.gain0) + double(f.gain1) * delay) / (1.0 - double(f.pole) * delay);
}
