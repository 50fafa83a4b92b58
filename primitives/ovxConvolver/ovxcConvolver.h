#pragma once
// The cabinet module's convolver: direct-form (time-domain) FIR convolution, sample by sample,
// with a cabinet impulse read from a file. The constructor is the loader: it reads the file
// (RIFF or Wave64, with or without the data encoding, one or two channels, at most 100000 frames),
// conditions the impulse (shelf pass, trim of the quiet head and tail, resampling to the rate the
// module runs at, normalisation) and stores it time-reversed beside a zeroed circular history per
// channel, so that both runs of the per-sample sum read memory forward.
//
// A load that fails leaves an empty convolver (m_iLength 0): the module then plays without
// convolution. The user hears about it once through a box handed to the GUI thread (never shown
// from the loading thread, never waited for), and the session log names the file and the reason.
// A file is only ever opened for reading, and only as an impulse file (see ovxImpulseFile.h).
//
// Threads: construction on any thread but the audio thread (file I/O, allocation); process on the
// audio thread, no allocation. The owner never runs both at once.

#include "ovxImpulseFile.h"
#include "ovxcGenfilter.h"

#include <wx/string.h>

#include <cstdint>
#include <cstring>
#include <memory>

// Sum of a[i] x b[i] for i < count. The order of the additions is fixed for a given count (so two
// runs give the same bits), four independent partial sums per lane let the processor overlap them.
template <typename T>
inline T ovxcDotProduct(const T* a, const T* b, std::int32_t count) noexcept
{
    constexpr int kLanes = 32 / static_cast<int>(sizeof(T));
    typedef T Vector __attribute__((vector_size(32)));
    Vector s0 = {}, s1 = {};
    std::int32_t i = 0;
    for (; i + 2 * kLanes <= count; i += 2 * kLanes)
    {
        Vector a0, b0, a1, b1;
        std::memcpy(&a0, a + i, sizeof(Vector));
        std::memcpy(&b0, b + i, sizeof(Vector));
        std::memcpy(&a1, a + i + kLanes, sizeof(Vector));
        std::memcpy(&b1, b + i + kLanes, sizeof(Vector));
        s0 += a0 * b0;
        s1 += a1 * b1;
    }
    if (i + kLanes <= count)
    {
        Vector a0, b0;
        std::memcpy(&a0, a + i, sizeof(Vector));
        std::memcpy(&b0, b + i, sizeof(Vector));
        s0 += a0 * b0;
        i += kLanes;
    }
    const Vector s = s0 + s1;
    T sum = 0;
    for (int k = 0; k < kLanes; ++k)
        sum += s[k];
    for (; i < count; ++i)
        sum += a[i] * b[i];
    return sum;
}

template <typename tFLOAT, int tQUALITYMODE>
class ovxcConvolver
{
public:
    using T = tFLOAT;

    static constexpr std::int32_t kMaxFileFrames = 100000;   // frames read at most; the rest is ignored
    // The longest impulse after resampling (2^20 taps): a file at a low rate played at a high one
    // is cut to this many taps, so a header can never ask for a huge allocation.
    static constexpr std::int32_t kMaxTaps = 1 << 20;
    static constexpr float kTrimDb = -32.0f;        // where the quiet head and tail are cut
    static constexpr float kHiResTrimDb = -48.0f;   // the same with the high-resolution switch on

    // Why a convolver is empty.
    enum class Outcome
    {
        loaded,
        notRead,      // the file was refused (see fileStatus)
        quiet,        // fewer than two samples rise above the trim threshold
        badRate,      // a rate handed to setImpulse is not a positive finite number
        outOfMemory,
    };

    // An empty convolver. Any thread; no allocation.
    ovxcConvolver();
    // Loads the file at `path` (a full path) for a module running at targetRate, trimming at
    // trimDb. Never throws; a failure is logged, posted to the user once, and leaves it empty.
    // Any thread but the audio thread; reads the file and allocates.
    ovxcConvolver(const wxString& path, float targetRate, float trimDb);
    virtual ~ovxcConvolver() = default;

    ovxcConvolver(const ovxcConvolver&) = delete;
    ovxcConvolver& operator=(const ovxcConvolver&) = delete;

    // Replaces the impulse by `frames` interleaved frames of 1 or 2 channels at fileRate,
    // conditioned for targetRate. Allocates; the new arrays are built before the old ones go, and
    // nothing is kept when the result is empty. Any thread but the audio thread.
    void setImpulse(const T* samples, std::int32_t frames, std::int32_t channels, float fileRate, float targetRate,
                    float trimDb);

    // Audio thread, no allocation; only while loaded. One input sample of channel 0 or 1 in, the
    // convolution through the output filter's biquad out.
    T process(T x, int channel) noexcept
    {
        const std::int32_t length = m_iLength;
        T* history = m_pHistory[channel].get();
        const T* reversed = m_pImpulse[channel].get();
        std::int32_t p = m_iHistoryPos[channel];
        history[p] = ovxFlushTiny(x);
        // Impulse sample m meets the input m samples ago: first the history from its start up to
        // the newest sample, then the older samples behind it.
        T y = ovxcDotProduct(reversed + (length - 1 - p), history, p + 1);
        y += ovxcDotProduct(reversed, history + p + 1, length - 1 - p);
        if (++p == length)
            p = 0;
        m_iHistoryPos[channel] = p;
        return m_outputFilter.processBiquad(y, channel);
    }

    bool isLoaded() const noexcept { return m_iLength > 0; }
    Outcome outcome() const noexcept { return m_outcome; }
    ovxImpulseStatus fileStatus() const noexcept { return m_fileStatus; }
    // Words for the session log.
    const char* describeOutcome() const noexcept;

    // Owner's thread, no allocation: histories, write positions and the output filter's state
    // back to silence; the impulse stays.
    void clearHistory() noexcept;

    // The conditioned impulse of channel c in time order (for tests and plots). Allocates.
    std::unique_ptr<T[]> impulseCopy(int channel) const;

    // ---- state; public for the cabinet module's sample loop and the tests ----
    std::unique_ptr<T[]> m_pImpulse[2];   // m_iLength samples each, time-reversed
    std::unique_ptr<T[]> m_pHistory[2];   // m_iLength samples each, circular input history
    std::int32_t m_iLength = 0;           // 0: no impulse, and no array exists
    std::int32_t m_iHistoryPos[2] = {0, 0};
    ovxcGenfilter<T, tQUALITYMODE> m_outputFilter;   // a 0 dB low shelf at 450 Hz, redesigned at each load

private:
    void report(const wxString& path) const;

    Outcome m_outcome = Outcome::notRead;
    ovxImpulseStatus m_fileStatus = ovxImpulseStatus::noName;
};

extern template class ovxcConvolver<float, 0>;
extern template class ovxcConvolver<double, 1>;
