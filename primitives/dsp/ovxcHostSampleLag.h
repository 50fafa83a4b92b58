#pragma once
// A value of one host sample before, per channel: what a stage put in as many of its own samples
// ago as one host sample lasts (one live, four in the mix-down engine, which runs its chain at four
// times the host's rate). A loop that closes over the previous sample (a feedback fed back at the
// next sample, a slope taken against the sample before) closes over the previous host sample with
// it, and so runs in a render as it played live.
//
// Threads: one owner. setup on its preparation, front and push on the audio thread (inline, no
// allocation).

#include <cmath>

// The samples one host sample lasts at `sampleRate`: 1 to `most` (the mix-down engine's four), 1
// without a host rate.
inline int ovxcSamplesPerHostSample(double sampleRate, double hostRate, int most = 4) noexcept
{
    const double ratio = hostRate > 0.0 ? sampleRate / hostRate : 1.0;
    const int samples = ratio > 1.0 ? static_cast<int>(std::lround(ratio)) : 1;
    return samples < most ? samples : most;
}

// The whole host samples nearest to 1/44100 s at `hostRate` (1 at 44.1 and 48 kHz, 2 at 88.2 and
// 96 kHz, 4 at 192 kHz): the span over which a slope taken per 44.1 kHz sample is taken at a faster
// host, so that a step reads as steep as at 44.1 kHz.
inline double ovxcHostSamplesPer44k1Sample(double hostRate) noexcept
{
    const double samples = std::round(hostRate / 44100.0);
    return samples > 1.0 ? samples : 1.0;
}

template <typename T>
class ovxcHostSampleLag
{
public:
    // A render of a 192 kHz host spans 4; a span of 1/44100 s at 768 kHz 17.
    static constexpr int kMostSteps = 20;

    // The samples one host sample (or another span, given by its rate) lasts at `sampleRate`
    // (ovxcSamplesPerHostSample, up to kMostSteps), every value 0. Owner's preparation; no allocation.
    void setup(double sampleRate, double hostRate) noexcept
    {
        m_steps = ovxcSamplesPerHostSample(sampleRate, hostRate, kMostSteps);
        clear();
    }

    // Every value 0, the steps kept.
    void clear() noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            for (T& value : m_values[c])
                value = T(0);
            m_at[c] = 0;
        }
    }

    int steps() const noexcept { return m_steps; }

    // Audio thread, channel 0 or 1: the value pushed one host sample before this sample.
    T front(int channel) const noexcept { return m_values[channel][m_at[channel]]; }

    // Audio thread: this sample's value, which comes to the front one host sample later.
    void push(T value, int channel) noexcept
    {
        m_values[channel][m_at[channel]] = value;
        if (++m_at[channel] == m_steps)
            m_at[channel] = 0;
    }

    // Audio thread: whether the sample last pushed was the first of a host sample (every sample
    // live; every fourth in the mix-down engine, counted from the setup), so that a step the live
    // engine takes once a host sample is taken once a host sample in a render too.
    bool startsHostSample(int channel) const noexcept { return m_at[channel] == 1 % m_steps; }

    T m_values[2][kMostSteps] = {};
    int m_at[2] = {0, 0};
    int m_steps = 1;
};
