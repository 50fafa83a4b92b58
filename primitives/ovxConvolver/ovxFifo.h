#pragma once
// First-in first-out sample queue with its array exposed: the FFT convolver collects host samples
// in one until a whole partition is there, and overlap-adds partition results into another from
// which the host block is read back. The valid samples always sit at the front (0 .. fill - 1).
//
// Threads: one owner. reset() allocates; write() allocates only when the samples do not fit, so a
// FIFO reserved for the largest block never allocates while processing.

#include "ovxcSampleBuffer.h"

#include <cstdint>

template <typename T>
class ovxFifo
{
public:
    ovxFifo() = default;
    virtual ~ovxFifo() { storage.release(); }

    ovxFifo(const ovxFifo&) = delete;
    ovxFifo& operator=(const ovxFifo&) = delete;

    // Owner's thread, allocates: new zeroed storage of `capacity` samples (32 more allocated),
    // then `fillCount` valid zeros (growing when the capacity is smaller).
    void reset(std::int32_t capacity, std::int32_t fillCount);

    // Owner's thread, allocates only when the capacity is below `fillCount`: zeroes the storage
    // in place and holds `fillCount` valid zeros. The allocation-free form of reset().
    void restart(std::int32_t fillCount);

    // Owner's thread; allocates only when the capacity is below n. Keeps every sample.
    void reserve(std::int32_t n) { storage.grow(n); }

    // Appends count samples of src, or count zeros when src is null. Grows to fill + count + 1024
    // when they do not fit (the only allocation).
    void write(const T* src, std::int32_t count);

    // Drops the first count samples (0 .. fill); the rest move to the front.
    void discard(std::int32_t count) noexcept;

    // Moves the first count samples to dst (dropped when dst is null). Does nothing at all when
    // fewer than count samples are held.
    void read(T* dst, std::int32_t count) noexcept;

    // Zeroes the whole storage and keeps the fill.
    void clear() noexcept { storage.clear(); }

    // The aligned array; valid until the next write() that grows or the next reset().
    T* data() noexcept { return storage.data; }
    const T* data() const noexcept { return storage.data; }
    std::int32_t capacity() const noexcept { return storage.capacity; }

    ovxcSampleBuffer<T> storage;
    std::int32_t fill = 0;
};

extern template class ovxFifo<float>;
extern template class ovxFifo<double>;
