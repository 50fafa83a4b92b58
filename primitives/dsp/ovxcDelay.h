#pragma once
// Ring-buffer primitives of the time-based effects: a whole-sample delay line and a delay section
// with feedback that runs as a feedback comb or as an all-pass-type section.
//
// Threads: each object belongs to one owner, which keeps set-up (allocating) and the per-sample
// steps (allocation-free, inline) apart. Rings wrap by comparison with their length, not a modulo.

#include "ovxCrackers.h"
#include "ovxcGenfilter.h"
#include "ovxcSampleBuffer.h"

#include <cstdint>
#include <cstring>
#include <memory>

template <typename tFLOAT, int tQUALITYMODE>
class ovxcDelayline
{
public:
    // No buffer, length 0: a pass-through until setLength. Any thread; no allocation.
    ovxcDelayline() = default;
    // A line of |n| samples delaying by |n|. Allocates.
    explicit ovxcDelayline(int n);
    virtual ~ovxcDelayline() = default;

    ovxcDelayline(ovxcDelayline&&) noexcept = default;
    ovxcDelayline& operator=(ovxcDelayline&&) noexcept = default;

    // Drops the contents and restarts as a fresh line of |n| samples. Owner's set-up; allocates
    // only when the line has less storage than that.
    void setLength(int n);

    // A line of |n| samples delaying by |n| that goes on from what this one holds: the newest
    // min(|n|, length) samples it was given stay, in order, as the newest of the new line (older
    // places are silent), so its output continues from |n| samples back instead of from silence.
    // Owner's set-up, between samples; no allocation within the storage, else as setLength.
    void setLengthKeepingNewest(int n);

    // Storage for lines of up to n samples, so that later setLength calls within it allocate
    // nothing. Keeps length and contents when the storage suffices; else a fresh empty line of the
    // current length. Owner's set-up.
    void reserve(int n);

    // Zeroes the line's samples; length and indices stay. No allocation.
    void clear() noexcept
    {
        if (!buffer)
            return;
        for (std::int32_t i = 0; i < capacity; ++i)
            buffer[i] = 0;
    }

    // Moves the read position to delay by d (limited to 1..length) without clearing the line.
    // Owner's thread between samples; no allocation. Does nothing on a line of length 0.
    void setDelay(int d) noexcept
    {
        if (length < 1)
            return;
        const int delay = d < 1 ? 1 : (d > length ? length : d);
        int index = writeIndex - delay;
        while (index < 0)
            index += length;
        readIndex = index;
    }

    // Audio thread: the sample written `delay` calls ago; x itself on a line of length 0.
    tFLOAT process(tFLOAT x) noexcept
    {
        if (length <= 0)
            return x;
        const tFLOAT y = buffer[readIndex];
        buffer[writeIndex] = x;  // after the read: equal indices give a delay of length
        if (++readIndex == length)
            readIndex = 0;
        if (++writeIndex == length)
            writeIndex = 0;
        return y;
    }

    // Audio thread: y[i] = process(x[i]) for n samples (x and y may be the same array), copied
    // in stretches that neither wrap nor reach a sample written within them.
    void processRun(const tFLOAT* x, tFLOAT* y, int n) noexcept
    {
        if (length <= 0)
        {
            if (y != x)
                std::memmove(y, x, sizeof(tFLOAT) * static_cast<std::size_t>(n > 0 ? n : 0));
            return;
        }
        forEachStretch(n, [&](int at, std::int32_t read, std::int32_t write, std::int32_t count) {
            // Read before write: the stretch reads nothing it writes.
            tFLOAT* const line = buffer.get();
            if (y != x)
            {
                ovxCopySamples(y + at, line + read, count);
                ovxCopySamples(line + write, x + at, count);
                return;
            }
            // In place, what is read waits in `held` while x's samples go into the line.
            constexpr std::int32_t kChunk = 64;
            tFLOAT held[kChunk];
            for (std::int32_t done = 0; done < count; done += kChunk)
            {
                const std::int32_t k = count - done < kChunk ? count - done : kChunk;
                ovxCopySamples(held, line + read + done, k);
                ovxCopySamples(line + write + done, x + at + done, k);
                ovxCopySamples(y + at + done, held, k);
            }
        });
    }

    // Audio thread, a line of length 1 or more: the next n steps of process in stretches that
    // neither wrap nor reach a sample written within them. stretch(at, read, write, count) takes
    // steps at .. at + count - 1, step at + i reading buffer[read + i] and then writing
    // buffer[write + i]; no write reaches a later step's read, so a stretch may also be read
    // whole before it is written. The indices move on after each call.
    template <typename tSTRETCH>
    void forEachStretch(int n, tSTRETCH&& stretch) noexcept
    {
        for (int at = 0; at < n;)
        {
            const std::int32_t count = nextStretch(n - at);
            stretch(at, readIndex, writeIndex, count);
            advance(count);
            at += count;
        }
    }

    // The steps of the next such stretch, at most n (a line of length 1 or more), and the indices
    // moved on by a stretch's steps, for owners that run several lines' stretches together.
    std::int32_t nextStretch(std::int32_t n) const noexcept
    {
        std::int32_t count = n;
        for (const std::int32_t limit : {length - readIndex, length - writeIndex, delay()})
            if (limit < count)
                count = limit;
        return count;
    }
    // Steps from a write to the read of that sample: 1 .. length (a line of length 1 or more).
    std::int32_t delay() const noexcept
    {
        return writeIndex - readIndex > 0 ? writeIndex - readIndex : writeIndex - readIndex + length;
    }
    void advance(std::int32_t count) noexcept
    {
        if ((readIndex += count) == length)
            readIndex = 0;
        if ((writeIndex += count) == length)
            writeIndex = 0;
    }

    // Public so that owners can inline the step into their own sample loops.
    std::int32_t length = 0;      // ring length; the longest delay
    std::int32_t readIndex = 0;   // read by the next process
    std::int32_t writeIndex = 0;  // written by the next process
    std::unique_ptr<tFLOAT[]> buffer;  // capacity samples
    std::int32_t capacity = 0;         // samples of storage, at least max(length, 4) once set
};

// The comb's and the all-pass's steps over `count` samples of one stretch of their rings (each
// sample's delayed output and input read, its input and output written; the comb adds its output
// to sum, the all-pass replaces x by it), every sample as the single step gives it. Samples go
// side by side in a vector's lanes where both rings reach back `reach` >= its samples, on the
// wide unit where the processor has it (ovxcDelay.cpp). Audio thread.
template <typename T>
void ovxcCombSpan(const T* delayedOutput, const T* delayedInput, const T* x, T* sum, T* input, T* output, int count,
                  T g, int reach) noexcept;
template <typename T>
void ovxcAllpassSpan(const T* delayedOutput, const T* delayedInput, T* x, T* input, T* output, int count, T g,
                     T rest, int reach) noexcept;

template <typename tFLOAT, int tQUALITYMODE>
class ovxcAllpass
{
public:
    // Delays by baseLength + 30 (truncated) on a ring 10 samples longer, so owners can lengthen the
    // delay later; feedback 0.5. Allocates.
    explicit ovxcAllpass(tFLOAT baseLength);
    virtual ~ovxcAllpass() = default;

    ovxcAllpass(const ovxcAllpass&) = delete;
    ovxcAllpass& operator=(const ovxcAllpass&) = delete;

    // Delay of d samples (0 or size mean size); d is limited to 0..size. Histories are kept.
    // Owner's thread between samples; no allocation.
    void setDelay(int d) noexcept
    {
        const int delay = d < 0 ? 0 : (d > size ? size : d);
        inputReadIndex = inputWriteIndex - delay;
        if (inputReadIndex < 0)
            inputReadIndex += size;
        outputReadIndex = outputWriteIndex - delay;
        if (outputReadIndex < 0)
            outputReadIndex += size;
    }

    void setFeedback(tFLOAT g) noexcept
    {
        feedback = g;
        feedbackSquared = g * g;
    }

    // Audio thread. Feedback comb: y[n] = x[n - D] + g y[n - D].
    tFLOAT processComb(tFLOAT x) noexcept
    {
        const tFLOAT v = ovxFlushTiny(tFLOAT(feedback * outputs[outputReadIndex] + inputs[inputReadIndex]));
        store(x, v);
        return v;
    }

    // Audio thread. y[n] = -g x[n] + (1 - g^2)(x[n - D] + g y[n - D]): the delayed output, not an
    // internal state, sits in the feedback path.
    tFLOAT processAllpass(tFLOAT x) noexcept
    {
        const tFLOAT delayed = feedback * outputs[outputReadIndex] + inputs[inputReadIndex];
        const tFLOAT v = ovxFlushTiny(tFLOAT(-feedback * x + (tFLOAT(1) - feedbackSquared) * delayed));
        store(x, v);
        return v;
    }

    // The comb over `n` samples: each output added to sum[i] (the comb bank's running sum), the
    // same steps as n calls of processComb. Where the delay spans a whole vector, consecutive
    // samples go side by side in its lanes: none of them reads what another of them writes.
    void processCombRun(const tFLOAT* x, tFLOAT* sum, int n) noexcept
    {
        const tFLOAT g = feedback;
        walk(n, [x, sum, g](int at, int count, const tFLOAT* delayedOutput, const tFLOAT* delayedInput,
                            tFLOAT* input, tFLOAT* output, int reach) noexcept {
            ovxcCombSpan(delayedOutput, delayedInput, x + at, sum + at, input, output, count, g, reach);
        });
    }

    // The comb's run in two halves, for an owner that needs the run's outputs before it has its
    // inputs: where the comb reads its inputs `n` or more samples back (combOutputsFirst), the
    // outputs read none of the run's inputs. processCombOutputRun adds them to sum and answers
    // where the run's inputs go; processCombInputRun then writes them there. Together they leave
    // the rings and positions as processCombRun does.
    bool combOutputsFirst(int n) const noexcept { return reach(inputWriteIndex, inputReadIndex) >= n; }
    std::int32_t processCombOutputRun(tFLOAT* sum, int n) noexcept
    {
        const std::int32_t start = inputWriteIndex;
        const tFLOAT g = feedback;
        // Each input slot takes back what it holds until processCombInputRun fills it.
        walk(n, [sum, g](int at, int count, const tFLOAT* delayedOutput, const tFLOAT* delayedInput, tFLOAT* input,
                         tFLOAT* output, int reach) noexcept {
            ovxcCombSpan(delayedOutput, delayedInput, input, sum + at, input, output, count, g, reach);
        });
        return start;
    }
    void processCombInputRun(std::int32_t start, const tFLOAT* x, int n) noexcept
    {
        const std::int32_t first = size - start < n ? size - start : n;
        ovxCopySamples(inputs.get() + start, x, first);
        ovxCopySamples(inputs.get(), x + first, n - first);
    }

    // The all-pass over `n` samples in place, the same steps as n calls of processAllpass, side by
    // side in the lanes as the comb's run.
    void processAllpassRun(tFLOAT* x, int n) noexcept
    {
        const tFLOAT g = feedback, rest = tFLOAT(tFLOAT(1) - feedbackSquared);
        walk(n, [x, g, rest](int at, int count, const tFLOAT* delayedOutput, const tFLOAT* delayedInput,
                             tFLOAT* input, tFLOAT* output, int reach) noexcept {
            ovxcAllpassSpan(delayedOutput, delayedInput, x + at, input, output, count, g, rest, reach);
        });
    }

    std::unique_ptr<tFLOAT[]> inputs;   // ring of past inputs
    std::int32_t size = 0;              // ring size of both histories
    std::unique_ptr<tFLOAT[]> outputs;  // ring of past outputs
    std::int32_t inputWriteIndex = 0, inputReadIndex = 0;
    std::int32_t outputWriteIndex = 0, outputReadIndex = 0;
    tFLOAT feedback = tFLOAT(0.5);
    tFLOAT feedbackSquared = tFLOAT(0.25);  // always feedback squared

private:
    // Writes x and v at the write positions and advances all four positions around the ring.
    void store(tFLOAT x, tFLOAT v) noexcept
    {
        inputs[inputWriteIndex] = x;
        outputs[outputWriteIndex] = v;
        if (++inputWriteIndex == size)
            inputWriteIndex = 0;
        if (++inputReadIndex == size)
            inputReadIndex = 0;
        if (++outputWriteIndex == size)
            outputWriteIndex = 0;
        if (++outputReadIndex == size)
            outputReadIndex = 0;
    }

    // How far back a ring reads: 1..size samples (equal positions read the oldest sample, which
    // the same step then overwrites).
    std::int32_t reach(std::int32_t write, std::int32_t read) const noexcept
    {
        const std::int32_t d = write - read;
        return d > 0 ? d : d + size;
    }

    // A run cut where a ring position wraps: span(at, count, delayed output, delayed input, input
    // slot, output slot, reach) steps `count` samples from sample `at` on the stretches of the rings
    // that lie end to end; `reach` is how far back both rings read at the least. The positions
    // advance past the run.
    template <typename tSPAN>
    void walk(int n, tSPAN&& span) noexcept
    {
        std::int32_t inputWrite = inputWriteIndex, inputRead = inputReadIndex;
        std::int32_t outputWrite = outputWriteIndex, outputRead = outputReadIndex;
        tFLOAT* in = inputs.get();
        tFLOAT* out = outputs.get();
        const std::int32_t inputReach = reach(inputWrite, inputRead), outputReach = reach(outputWrite, outputRead);
        const int back = inputReach < outputReach ? inputReach : outputReach;
        // The positions one by one in named locals: through a list of them (or of their
        // addresses) the compiler would keep them in memory.
        const std::int32_t ring = size;
        for (int at = 0; at < n;)
        {
            std::int32_t count = n - at;
            const auto limit = [&count, ring](std::int32_t position) {
                if (ring - position < count)
                    count = ring - position;
            };
            limit(inputWrite), limit(inputRead), limit(outputWrite), limit(outputRead);
            span(at, count, out + outputRead, in + inputRead, in + inputWrite, out + outputWrite, back);
            const auto advance = [count, ring](std::int32_t& position) {
                if ((position += count) == ring)
                    position = 0;
            };
            advance(inputWrite), advance(inputRead), advance(outputWrite), advance(outputRead);
            at += count;
        }
        inputWriteIndex = inputWrite;
        inputReadIndex = inputRead;
        outputWriteIndex = outputWrite;
        outputReadIndex = outputRead;
    }
};

extern template class ovxcDelayline<float, 0>;
extern template class ovxcDelayline<double, 1>;
extern template class ovxcAllpass<float, 0>;
extern template class ovxcAllpass<double, 1>;
