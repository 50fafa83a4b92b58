#pragma once
// The cabinet module's convolver: direct-form (time-domain) FIR convolution, sample by sample,
// with a cabinet impulse read from a file. The constructor is the loader: it reads the file
// (RIFF or Wave64, with or without the data encoding, one or two channels, at most 100000 frames),
// conditions the impulse (shelf pass, trim of the quiet head and tail, resampling to the rate the
// module runs at, normalisation) and stores it time-reversed beside a zeroed input history per
// channel: the sum for each output then reads the impulse and the inputs forward, and a block's
// outputs are formed side by side in vector lanes.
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

// out[i] = sum over j < taps of reversed[j] x line[i + j], for i < count: the FIR outputs of a
// chunk of input, `reversed` being the impulse back to front and `line` the taps - 1 inputs before
// the chunk followed by the chunk. Each output has an accumulator lane of its own and adds the
// taps oldest first, so the result is the same whatever the vector width the processor offers
// (the widest one is taken where it is there) and however a signal is cut into blocks. `line` must
// be readable kGroup samples beyond taps - 1 + count. Audio thread; no allocation.
struct ovxcFirChunk
{
    static constexpr int kGroup = 64;   // reach of the outputs formed together (floats; 32 doubles)
    static void run(const float* reversed, const float* line, std::int32_t taps, std::int32_t count, float* out) noexcept;
    static void run(const double* reversed, const double* line, std::int32_t taps, std::int32_t count, double* out) noexcept;
    // The same with `shifted`, the line moved on by one 32-byte register (shifted[m] = line[m +
    // kShift<T>], for m < taps - 1 + count - kShift<T>): where both start on a cache line, the
    // 32-byte body reads each register from whichever of the two holds it within one cache line.
    template <typename T>
    static constexpr std::int32_t kShift = 32 / static_cast<std::int32_t>(sizeof(T));
    static void run(const float* reversed, const float* line, const float* shifted, std::int32_t taps,
                    std::int32_t count, float* out) noexcept;
    static void run(const double* reversed, const double* line, const double* shifted, std::int32_t taps,
                    std::int32_t count, double* out) noexcept;
    // Whether the run with `shifted` reads it now, on the vector unit kernels take: only the
    // 32-byte body does, and only with the line and its copy on cache lines. A null `shifted` is
    // never read (the caller kept no copy). Any thread.
    static bool readsShifted(const void* line, const void* shifted) noexcept;
};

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
        notFinite,    // the conditioned impulse holds a value that is not a number or infinite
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

    // Audio thread, no allocation; only while loaded. Replaces `count` samples of channel 0 or 1
    // by the convolution of the channel's input with its impulse, each through the output
    // filter's biquad: output sample m meets the input m samples ago through impulse sample m.
    void processBlock(T* x, std::int32_t count, int channel) noexcept
    {
        convolveBlock(x, count, channel);
        m_outputFilter.processBiquadRun(x, count, channel);
    }

    // The same without the output filter, for an owner that runs its biquad (m_outputFilter's
    // channel slot) in a loop of its own.
    void convolveBlock(T* x, std::int32_t count, int channel) noexcept
    {
        constexpr std::int32_t kShift = ovxcFirChunk::kShift<T>;
        const std::int32_t taps = m_iLength;
        T* line = m_pLine[channel];
        T* shifted = m_pShifted[channel];
        const T* reversed = m_pImpulse[channel].get();
        const std::size_t kept = sizeof(T) * static_cast<std::size_t>(taps - 1);
        // The shifted copy is made whole from the line for each chunk whose sum reads it, and
        // never kept between chunks: a body that does not read it costs nothing for it, and a
        // change of vector unit between blocks finds no stale copy.
        const bool copy = ovxcFirChunk::readsShifted(line, shifted);
        while (count > 0)
        {
            const std::int32_t n = count < kChunk ? count : kChunk;
            ovxFlushTinyRun(x, line + taps - 1, n);
            if (copy && taps - 1 + n > kShift)
                std::memcpy(shifted, line + kShift, sizeof(T) * static_cast<std::size_t>(taps - 1 + n - kShift));
            ovxcFirChunk::run(reversed, line, copy ? shifted : nullptr, taps, n, x);
            std::memmove(line, line + n, kept);
            x += n;
            count -= n;
        }
    }

    // The same for one sample.
    T process(T x, int channel) noexcept
    {
        processBlock(&x, 1, channel);
        return x;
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
    // Inputs are taken in chunks of this many samples: each chunk's outputs are formed together.
    static constexpr std::int32_t kChunk = 256;
    // The history holds the m_iLength - 1 inputs before a chunk, room for the chunk and the reach
    // of the last output group.
    static std::int32_t historySize(std::int32_t length) noexcept { return length - 1 + kChunk + ovxcFirChunk::kGroup; }

    std::unique_ptr<T[]> m_pImpulse[2];   // m_iLength samples each, time-reversed
    // Each channel's history storage holds two zeroed rows of historySize(m_iLength) samples on
    // cache lines of their own: the line (the newest last) and its shifted copy (see ovxcFirChunk).
    std::unique_ptr<T[]> m_pHistory[2];
    T* m_pLine[2] = {nullptr, nullptr};
    T* m_pShifted[2] = {nullptr, nullptr};
    static constexpr std::size_t kLineSamples = 64 / sizeof(T);
    static std::size_t rowSize(std::int32_t length) noexcept
    {
        const std::size_t n = static_cast<std::size_t>(historySize(length));
        return (n + kLineSamples - 1) / kLineSamples * kLineSamples;
    }
    static std::size_t storageSize(std::int32_t length) noexcept { return 2 * rowSize(length) + kLineSamples; }
    std::int32_t m_iLength = 0;           // 0: no impulse, and no array exists
    ovxcGenfilter<T, tQUALITYMODE> m_outputFilter;   // a 0 dB low shelf at 450 Hz, redesigned at each load

private:
    // Logs why it is empty and tells the user in one box (trimDb: the level it was trimmed at).
    void report(const wxString& path, float trimDb) const;
    // What the box says below its first line when the impulse itself was unusable.
    std::string explainOutcome(float trimDb) const;

    Outcome m_outcome = Outcome::notRead;
    ovxImpulseStatus m_fileStatus = ovxImpulseStatus::noName;
};

extern template class ovxcConvolver<float, 0>;
extern template class ovxcConvolver<double, 1>;
