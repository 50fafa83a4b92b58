#pragma once
// The weighting window laid over a block before a spectrum is taken: the symmetric Hann shape,
// computed once. The shape is kept by number so that further shapes join this class.
//
// Threads: build off the audio thread (allocates); afterwards the window is read-only and may be
// applied from any thread.

#include <cstddef>
#include <cstdint>

// The engine's aligned sample buffer; a plain header with no engine dependencies of its own.
#include "ovxcSampleBuffer.h"

// Window shapes by number.
enum AnalysisWindowType : std::int32_t
{
    ANALYSIS_WINDOW_HANN = 1,  // 0.5 - 0.5 cos(2 pi i / (N - 1)): symmetric, zero at both ends
};

template <typename T>
class AnalysisWindow
{
public:
    // N weights of the Hann shape. Allocates.
    explicit AnalysisWindow(int N);
    ~AnalysisWindow() { release(); }

    AnalysisWindow(const AnalysisWindow&) = delete;
    AnalysisWindow& operator=(const AnalysisWindow&) = delete;

    // Frees the table and leaves an empty window (count 0). Owner's thread.
    void release() noexcept
    {
        table.release();
        count = 0;
    }

    // output[i] = input[offset + i x stride] x w[i], i < count. In place (output == input, stride 1,
    // offset 0) is the usual call. Any thread; no allocation.
    void apply(const T* input, T* output, int stride, int offset) const noexcept
    {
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

    ovxcSampleBuffer<T> table;  // the N weights, 32-byte aligned so that apply vectorises
    std::int32_t count = 0;     // N
    std::int32_t windowType = ANALYSIS_WINDOW_HANN;

private:
    void fillHann();
};

extern template class AnalysisWindow<float>;
extern template class AnalysisWindow<double>;
