// Test signals shared by the golden-output tests of stages and modules. Every signal is fully
// determined by its arguments (fixed-seed noise), so a golden file made from it stays valid.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace ovxTestSignals
{
// The bit patterns of samples, so that a comparison tells NaNs and signed zeros apart too.
template <typename T>
auto bits(const std::vector<T>& samples)
{
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    std::vector<Bits> out;
    for (const T x : samples)
        out.push_back(std::bit_cast<Bits>(x));
    return out;
}

// A small deterministic generator (xorshift32) giving values in [-1, 1).
class Noise
{
public:
    explicit Noise(std::uint32_t seed = 0x1234567u) : m_uState(seed ? seed : 1u) {}
    double next()
    {
        m_uState ^= m_uState << 13;
        m_uState ^= m_uState >> 17;
        m_uState ^= m_uState << 5;
        return static_cast<double>(m_uState) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t m_uState;
};

inline std::vector<double> sine(double frequency, double amplitude, double rate, std::size_t frames)
{
    std::vector<double> out(frames);
    const double w = 2.0 * M_PI * frequency / rate;
    for (std::size_t i = 0; i < frames; ++i)
        out[i] = amplitude * std::sin(w * static_cast<double>(i));
    return out;
}

// A logarithmic sweep from f0 to f1 over the whole length.
inline std::vector<double> sweep(double f0, double f1, double amplitude, double rate, std::size_t frames)
{
    std::vector<double> out(frames);
    const double seconds = static_cast<double>(frames) / rate;
    const double k = std::log(f1 / f0);
    for (std::size_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        out[i] = amplitude * std::sin(2.0 * M_PI * f0 * seconds / k * (std::exp(t / seconds * k) - 1.0));
    }
    return out;
}

// A guitar-like plucked string (Karplus-Strong: a noise burst circulating through a delay of one
// period with a two-point average), peak-normalised to the amplitude.
inline std::vector<double> pluck(double frequency, double amplitude, double rate, std::size_t frames,
                                 std::uint32_t seed = 7u, double decay = 0.996)
{
    const std::size_t period = static_cast<std::size_t>(std::max(2.0, std::round(rate / frequency)));
    std::vector<double> ring(period);
    Noise noise(seed);
    for (double& v : ring)
        v = noise.next();
    std::vector<double> out(frames);
    double peak = 0.0;
    for (std::size_t i = 0; i < frames; ++i)
    {
        const std::size_t a = i % period;
        const std::size_t b = (i + 1) % period;
        out[i] = ring[a];
        ring[a] = decay * 0.5 * (ring[a] + ring[b]);
        peak = std::max(peak, std::fabs(out[i]));
    }
    for (double& v : out)
        v *= amplitude / peak;
    return out;
}

// Scales x so that its peak is `amplitude`; silence stays silent.
inline void scaleToPeak(std::vector<double>& x, double amplitude)
{
    double peak = 0.0;
    for (double v : x)
        peak = std::max(peak, std::fabs(v));
    if (peak > 0.0)
        for (double& v : x)
            v *= amplitude / peak;
}

// Adds to out[onset..] a partial of a struck string: amplitude a at `phase` (radians) on the first
// sample, advancing w radians and falling by the factor `decay` a sample. A rotating phasor: two
// multiply-adds a sample instead of a sine.
inline void addDecayingPartial(std::vector<double>& out, double a, double phase, double w, double decay,
                               std::size_t onset = 0)
{
    double re = a * std::cos(phase), im = a * std::sin(phase);
    const double stepRe = decay * std::cos(w), stepIm = decay * std::sin(w);
    for (std::size_t i = onset; i < out.size(); ++i)
    {
        out[i] += im;
        const double r = re * stepRe - im * stepIm;
        im = re * stepIm + im * stepRe;
        re = r;
    }
}

// A plucked string of exact pitch, built from its harmonics: harmonic h (up to 40, below 6 kHz and
// below 0.45 of the rate) starts with the amplitude of a string plucked at `position` of its length,
// sin(h pi position) / h^2, at a random phase, and decays with the time constant sustain / (1 + 0.4
// (h - 1)) seconds, so the sound darkens as it rings, as a string's does. Silent for the first
// `onset` samples (a strum plucks the strings one after the other), then peak-normalised to the
// amplitude. Unlike the looped pluck above, its fundamental lies exactly at `frequency`.
inline std::vector<double> pluckedString(double frequency, double amplitude, double rate, std::size_t frames,
                                         std::uint32_t seed = 7u, double position = 0.18, double sustain = 2.5,
                                         std::size_t onset = 0)
{
    std::vector<double> out(frames, 0.0);
    Noise phases(seed);
    for (int h = 1; h <= 40 && h * frequency < std::min(6000.0, 0.45 * rate); ++h)
    {
        const double start = std::sin(h * M_PI * position) / (h * h);
        const double decay = std::exp(-(1.0 + 0.4 * (h - 1)) / (sustain * rate));
        const double w = 2.0 * M_PI * h * frequency / rate;
        addDecayingPartial(out, start, M_PI * phases.next(), w, decay, onset);
    }
    scaleToPeak(out, amplitude);
    return out;
}

// White noise (the sum of two uniform values, so roughly bell-shaped) whose RMS lies `belowDb`
// decibels under that of `signal`, added to it.
inline void addNoiseBelow(std::vector<double>& signal, double belowDb, std::uint32_t seed = 31u)
{
    double sum = 0.0;
    for (double v : signal)
        sum += v * v;
    const double rms = signal.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(signal.size()));
    // The sum of two uniform values in [-1, 1) has the RMS sqrt(2/3).
    const double scale = rms * std::pow(10.0, -belowDb / 20.0) / std::sqrt(2.0 / 3.0);
    Noise noise(seed);
    for (double& v : signal)
        v += scale * (noise.next() + noise.next());
}

// Silence for the first part, then a burst of noise: a gate's or a compressor's attack test.
inline std::vector<double> silenceThenBurst(double amplitude, std::size_t silentFrames, std::size_t frames,
                                            std::uint32_t seed = 11u)
{
    std::vector<double> out(frames, 0.0);
    Noise noise(seed);
    for (std::size_t i = silentFrames; i < frames; ++i)
        out[i] = amplitude * noise.next();
    return out;
}
}  // namespace ovxTestSignals
