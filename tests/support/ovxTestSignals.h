// Test signals shared by the golden-output tests of stages and modules. Every signal is fully
// determined by its arguments (fixed-seed noise), so a golden file made from it stays valid.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovxTestSignals
{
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
