#pragma once
// The interface through which modules hold an FFT convolver, whatever its size, and the factory
// that creates one of a size chosen at run time.
//
//   Sn_fftconv<float, 0>* reverb = createFFTConvolver<float, 0>(springReverbOrder());
//   reverb->reserveBlock(maxFrames);                       // prepare: processing never allocates
//   reverb->loadImpulse(rate, &record, folder);            // prepare, under the engine lock
//   reverb->processBuffers(channels, frames, 2);           // audio thread
//   delete reverb;
//
// Threads: the owner calls one operation at a time (the engine lock keeps its prepare, its
// parameter changes and its processing apart). The processing operations, setMix, the gain
// setters and clearHistory never allocate once reserveBlock has covered the block length.

#include "IRSettings.h"
#include "ovxImpulseFile.h"
#include "ovxcSampleBuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class wxString;

// An impulse read, conditioned and transformed for one FFT size, built away from the convolver so
// that it can be handed over whole (see Sn_fftconv::prepareLoad). Owns its stores; the pointer
// lists point into them.
template <typename T>
struct ovxcPreparedImpulse
{
    bool loaded = false;          // false: the file was refused; `path` says which, `status` why
    ovxImpulseStatus status = ovxImpulseStatus::ok;
    bool silent = false;          // loaded, but every sample of the impulse is 0
    std::string path;             // the resolved file path, UTF-8, for messages
    IRSettings settings{};        // the record the load was asked for
    float engineRate = 0;         // the rate the convolver runs at
    float runRate = 0;            // the rate the convolution runs at (halved on the half-rate path)
    std::int32_t fftSize = 0;
    std::int32_t frames = 0;      // conditioned impulse length at runRate
    std::int32_t partitions = 0;
    ovxcSampleBuffer<T> partitionWindow;
    ovxcSampleBuffer<T> irStore[2];
    ovxcSampleBuffer<T> historyStore[2];
    std::vector<T*> irSpectra[2];
    std::vector<T*> history[2];
};

template <typename tFLOAT, int tQUALITYMODE>
class Sn_fftconv
{
public:
    virtual ~Sn_fftconv() = default;

    // Gain in dB of the low shelf, the mid peak and the high shelf that colour the wet signal,
    // clamped to -24..24 dB; an equal value or a NaN changes nothing. Owner's thread, no allocation.
    virtual void setLowGain(float gainDb) = 0;
    virtual void setMidGain(float gainDb) = 0;
    virtual void setHighGain(float gainDb) = 0;

    // Audio thread: buffers[c][0 .. frames-1] for c < channels (1 or 2) in place, dry x dry gain
    // plus the wet signal (N samples late, twice that plus the resampling filters on the
    // half-rate path) x wet gain. Without a loaded impulse the wet part is silence.
    virtual void processBuffers(tFLOAT** buffers, std::int32_t frames, std::int32_t channels) = 0;

    // Audio thread: one sample of one channel in, the wet sample alone out (N + N/2 samples late).
    // 0 while disabled or without a loaded impulse. Inline, so that a caller's sample loop keeps its
    // values in registers: a sample is a few loads and stores, and only a filled block goes to the
    // convolver itself.
    tFLOAT processSample(tFLOAT x, std::int32_t c, std::int32_t channels)
    {
        // Without an impulse there is nothing to play and the blocks may not exist yet.
        if (!m_bEnabled || m_iPartitions == 0 || c < 0 || c > 1)
            return 0;
        if (m_fadeIn[c] < tFLOAT(1))
            m_fadeIn[c] = static_cast<tFLOAT>(static_cast<double>(m_fadeIn[c]) + 0.001);
        else
            m_fadeIn[c] = 1;
        std::int32_t& position = m_iBlockPos[c];
        m_blockIn[c][position] = x * m_fadeIn[c];
        const tFLOAT result = static_cast<tFLOAT>(m_fWet) * m_blockOut[c][position];
        if (++position >= m_iBlockLength) [[unlikely]]
        {
            processSampleBlock(c, channels);
            position = 0;
        }
        return result;
    }

    // Prepare step, under the engine lock; allocates, reads a file. Loads the impulse file the
    // record names (folder + name with its path mode on, else the name as a full path) for a
    // convolver running at sampleRate: prepareLoad followed by commitLoad. True when the impulse
    // is in use; on false the previous impulse plays on and one message box has been posted.
    virtual bool loadImpulse(float sampleRate, IRSettings* settings, const wxString& folder) = 0;

    // Owner's thread, no allocation: wet gain 0.1 x value, dry gain 1 - wet, both float, no clamp.
    virtual void setMix(float value) = 0;

    // Owner's thread, no allocation: pending output, input history, blocks and the shaping
    // filters' states become silence; timing, impulse and settings stay.
    virtual void clearHistory() = 0;

    // Prepare step; allocates: sizes every work buffer and FIFO for blocks of up to `frames`
    // samples, so that processing such blocks allocates nothing. A longer block goes through
    // processBuffers in pieces of that length: it plays the same and allocates nothing either.
    virtual void reserveBlock(std::int32_t frames) = 0;

    // Any thread, no lock needed: reads, conditions and transforms the impulse the record names
    // without touching this convolver. Never null; `loaded` says whether the file was usable.
    virtual std::unique_ptr<ovxcPreparedImpulse<tFLOAT>> prepareLoad(float sampleRate, const IRSettings& settings,
                                                                     const wxString& folder) const = 0;

    // Under the engine lock, no file access: applies the record's mix and, when the prepared
    // impulse is usable, its settings, shaping filters and partitions (constant time: stores are
    // swapped, not copied). Frequencies the record cannot use are replaced in *settings. On
    // return `prepared` holds what was replaced: destroy it after releasing the lock. False (the
    // previous impulse kept, one message posted) when the file was refused.
    virtual bool commitLoad(IRSettings* settings, std::unique_ptr<ovxcPreparedImpulse<tFLOAT>>& prepared) = 0;

    // Stores the flag; disabling also clears the history. processSample plays only while enabled.
    void setEnabled(bool enabled)
    {
        m_bEnabled = enabled;
        if (!enabled)
            clearHistory();
    }

    std::int32_t m_iOrder = 0;   // FFT order 7..14 of the concrete convolver
    bool m_bEnabled = true;      // on from construction: an owner that never touches it still plays

    // ---- state of the mix and of processSample; public for the tests, written by the convolver ----
    std::int32_t m_iPartitions = 0;           // 0 until an impulse has loaded
    std::int32_t m_iBlockLength = 0;          // N/2 of the concrete convolver: processSample's block
    float m_fWet = 0.0f;
    float m_fDry = 1.0f;
    tFLOAT m_fadeIn[2] = {0, 0};              // processSample's input fade, 0 -> 1 by 0.001
    std::int32_t m_iBlockPos[2] = {0, 0};     // processSample's position in its block
    ovxcSampleBuffer<tFLOAT> m_blockIn[2];    // processSample's input block
    ovxcSampleBuffer<tFLOAT> m_blockOut[2];   // processSample's last processed block

protected:
    // processSample's input block of channel c is full: it becomes the next output block.
    virtual void processSampleBlock(std::int32_t c, std::int32_t channels) = 0;
};

// A new convolver of FFT order 8..14, or of order 7 for any other value; the caller deletes it
// through the interface. Null when memory runs out. Any thread but the audio thread.
template <typename tFLOAT, int tQUALITYMODE>
Sn_fftconv<tFLOAT, tQUALITYMODE>* createFFTConvolver(std::int32_t order);

// The order the combo amplifiers' spring reverbs ask the factory for.
inline constexpr std::int32_t springReverbOrder() noexcept
{
    return 9;
}
