#pragma once
// The weighting window laid over a block before a spectrum is taken. One class for every shape:
// the shape is chosen by number at construction and the table is computed once.
//
// Threads: build off the audio thread (allocates); afterwards the window is read-only and may be
// applied from any thread.

#include <cstddef>
#include <cstdint>
#include <new>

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
    ~AnalysisWindow() = default;

    AnalysisWindow(const AnalysisWindow&) = delete;
    AnalysisWindow& operator=(const AnalysisWindow&) = delete;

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

    // 32-byte aligned, zero-filled storage, so that apply vectorises.
    struct AlignedTable
    {
        T* data = nullptr;
        std::int32_t capacity = 0;

        AlignedTable() = default;
        ~AlignedTable() { release(); }
        AlignedTable(const AlignedTable&) = delete;
        AlignedTable& operator=(const AlignedTable&) = delete;
        void allocate(std::int32_t n);
        void release() noexcept;
        T& operator[](std::int32_t i) noexcept { return data[i]; }
        const T& operator[](std::int32_t i) const noexcept { return data[i]; }
    };

    AlignedTable table;             // the N weights
    std::int32_t count = 0;         // N
    std::int32_t windowType = ANALYSIS_WINDOW_HANN;

private:
    void fillHann();
};

extern template class AnalysisWindow<float>;
extern template class AnalysisWindow<double>;
