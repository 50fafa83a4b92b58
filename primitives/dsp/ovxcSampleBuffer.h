#pragma once
// Sample work buffers: 32-byte aligned storage with 32 samples of slack that grows on demand and
// never shrinks, so a steady stream of blocks allocates nothing.

#include <cstdint>
#include <cstring>
#include <utility>

// n samples from `from` to `to` (not overlapping), eight at a time as fixed-size copies, which the
// compiler makes vector moves: a copy of a varying size becomes a string instruction, whose start
// costs more than the short copies of a block's stretches. Audio thread.
template <typename T>
inline void ovxCopySamples(T* to, const T* from, std::int32_t n) noexcept
{
    constexpr std::int32_t kGroup = 8;
    std::int32_t i = 0;
    for (; i + kGroup <= n; i += kGroup)
        std::memcpy(to + i, from + i, sizeof(T) * kGroup);
    for (; i < n; ++i)
        to[i] = from[i];
}

template <typename T>
struct ovxcSampleBuffer
{
    T* allocation = nullptr;  // what array new returned; what is freed
    T* data = nullptr;        // first sample, rounded up to a 32-byte boundary inside allocation
    std::int32_t capacity = 0;
    bool owns = true;

    ovxcSampleBuffer() = default;
    // n zeroed samples (none for n below 1). Allocates.
    explicit ovxcSampleBuffer(std::int32_t n) { grow(n); }
    ~ovxcSampleBuffer() { release(); }
    ovxcSampleBuffer(const ovxcSampleBuffer&) = delete;
    ovxcSampleBuffer& operator=(const ovxcSampleBuffer&) = delete;

    // Any thread that owns the buffer; allocates when n exceeds the capacity. Keeps the old
    // samples at their positions and zeroes the rest. A buffer that wraps foreign memory never grows.
    void grow(std::int32_t n)
    {
        if (!owns || n <= capacity)
            return;
        T* block = new T[static_cast<std::size_t>(n) + 32];
        T* aligned = alignUp(block);
        std::memset(aligned, 0, sizeof(T) * static_cast<std::size_t>(n));
        if (data && capacity > 0)
            std::memcpy(aligned, data, sizeof(T) * static_cast<std::size_t>(capacity));
        delete[] allocation;
        allocation = block;
        data = aligned;
        capacity = n;
        owns = true;
    }

    // Replaces the storage by n zeroed samples (old contents are dropped). Allocates.
    void reallocate(std::int32_t n)
    {
        release();
        grow(n);
    }

    // Frees the allocation when owned and returns to the empty, owning state.
    void release()
    {
        if (owns)
            delete[] allocation;
        allocation = nullptr;
        data = nullptr;
        capacity = 0;
        owns = true;
    }

    // Wraps memory that belongs to someone else (the chain's main path over the engine buffers).
    void attach(T* foreign, std::int32_t n)
    {
        release();
        data = foreign;
        capacity = n;
        owns = false;
    }

    void clear() { if (data && capacity > 0) std::memset(data, 0, sizeof(T) * static_cast<std::size_t>(capacity)); }

    // Exchanges the storage of two buffers: no allocation, no copy.
    void swap(ovxcSampleBuffer& other) noexcept
    {
        std::swap(allocation, other.allocation);
        std::swap(data, other.data);
        std::swap(capacity, other.capacity);
        std::swap(owns, other.owns);
    }

    T& operator[](std::int32_t i) { return data[i]; }
    const T& operator[](std::int32_t i) const { return data[i]; }

    static T* alignUp(T* p)
    {
        const auto address = reinterpret_cast<std::uintptr_t>(p);
        return reinterpret_cast<T*>((address + 31u) & ~std::uintptr_t(31u));
    }
};

// One signal path of the chain: the main path or a splitter branch.
template <typename T>
struct CHAIN_BUFFERS
{
    int frames = 0;                  // block length (main path) or allocated length (branches)
    ovxcSampleBuffer<T> channel[2];
    int channels = 0;                // meaningful channels, 1 or 2
};

template <typename T>
using ovxcChainBuffers = CHAIN_BUFFERS<T>;
