#pragma once
// The weighting window laid over a block before a spectrum is taken: a table of weights of one
// shape, its reciprocals and the gain that undoes the shape's loss, computed once.
//
// Threads: build off the audio thread (allocates); afterwards the window is read-only and may be
// applied from any thread.

#include <cstddef>
#include <cstdint>

// The engine's aligned sample buffer; a plain header with no engine dependencies of its own.
#include "ovxcSampleBuffer.h"

// Window shapes by number (2 and 3 are reserved: asking for them is a programming error).
enum AnalysisWindowType : std::int32_t
{
    ANALYSIS_WINDOW_HAMMING = 0,       // 0.54 - 0.46 cos(2 pi i / (N - 1)): 0.08 at both ends
    ANALYSIS_WINDOW_HANN = 1,          // 0.5 - 0.5 cos(2 pi i / (N - 1)): symmetric, zero at both ends
    ANALYSIS_WINDOW_SKEWED = 4,        // rises slowly to about 1 near two thirds, then falls fast to 0 at the end
    ANALYSIS_WINDOW_LINE_REMOVAL = 5,  // flat weights; applying removes the line through the first and last sample
    ANALYSIS_WINDOW_TRIANGLE = 6,      // 0 at the start, peak at N / 2, falling again
    ANALYSIS_WINDOW_RECTANGULAR = 7,   // flat (as is every number not named here)
};

template <typename T>
class AnalysisWindow
{
public:
    // N weights of the Hann shape. Allocates.
    explicit AnalysisWindow(int N) : AnalysisWindow(N, ANALYSIS_WINDOW_HANN, T(1)) {}
    // N weights of the shape `type`, scaled by `fill`. Allocates. Throws std::invalid_argument for
    // the reserved shapes 2 and 3.
    AnalysisWindow(int N, int type, T fill);
    ~AnalysisWindow() { release(); }

    AnalysisWindow(const AnalysisWindow&) = delete;
    AnalysisWindow& operator=(const AnalysisWindow&) = delete;

    // Frees the table and leaves an empty window (count 0). Owner's thread.
    void release() noexcept
    {
        inverseTable.release();
        table.release();
        count = 0;
    }

    // output[i] = input[offset + i x stride] x w[i], i < count. In place (output == input, stride 1,
    // offset 0) is the usual call. Any thread; no allocation.
    void apply(const T* input, T* output, int stride, int offset) const noexcept
    {
        if (windowType == ANALYSIS_WINDOW_LINE_REMOVAL)
        {
            removeLine(input, output, stride, offset);
            return;
        }
        const T* weights = table.data;
        if (stride == 1)
        {
            const T* source = input + offset;
            for (std::int32_t i = 0; i < count; ++i)
                output[i] = source[i] * weights[i];
            return;
        }
        for (std::int32_t i = 0; i < count; ++i)
            output[i] = input[offset + static_cast<std::ptrdiff_t>(i) * stride] * weights[i];
    }

    ovxcSampleBuffer<T> table;         // the N weights, 32-byte aligned so that apply vectorises
    ovxcSampleBuffer<T> inverseTable;  // 1 / w[i], or 1 where w[i] is 0 (or not a number)
    T gain = T(1);                     // N x fill / (sum of the weights): undoes the shape's loss
    std::int32_t count = 0;            // N
    std::int32_t windowType = ANALYSIS_WINDOW_HANN;

private:
    void fillHann();
    void shape(int type);
    void removeLine(const T* input, T* output, int stride, int offset) const noexcept
    {
        if (count < 1)
            return;
        const T first = input[offset];
        const T last = input[offset + static_cast<std::ptrdiff_t>(count - 1) * stride];
        const T slope = count > 1 ? (last - first) / static_cast<T>(count - 1) : T(0);
        for (std::int32_t i = 0; i < count; ++i)
            output[i] = input[offset + static_cast<std::ptrdiff_t>(i) * stride] - (first + slope * static_cast<T>(i));
    }
};

extern template class AnalysisWindow<float>;
extern template class AnalysisWindow<double>;
