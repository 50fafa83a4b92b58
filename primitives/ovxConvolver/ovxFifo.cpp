/*
 * Queues samples in one aligned array whose first fill entries are the valid ones. Writing appends
 * behind them and grows the array when needed. Reading copies from the front and then discards,
 * which shifts the remainder down, so its cost rises with what stays queued.
 */
#include "ovxFifo.h"

#include <cstring>

namespace {

// Long copies between separate ranges go through memcpy; short ones element by element.
template <typename T>
void copySamples(T* dst, const T* src, std::int32_t count) noexcept
{
    if (count > 400)
        std::memcpy(dst, src, sizeof(T) * static_cast<std::size_t>(count));
    else
        for (std::int32_t i = 0; i < count; ++i)
            dst[i] = src[i];
}

} // namespace

template <typename T>
void ovxFifo<T>::reset(std::int32_t capacity, std::int32_t fillCount)
{
    if (capacity < 0)
        capacity = 0;
    if (fillCount < 0)
        fillCount = 0;
    storage.release();
    // A capacity of 0 still takes its 32 samples of slack, so the storage is never null.
    T* block = new T[static_cast<std::size_t>(capacity) + 32];
    storage.allocation = block;
    // The aligned start may lie past the start of the block, which the 32 extra samples leave room
    // for; allocation keeps the pointer new returned.
    storage.data = ovxcSampleBuffer<T>::alignUp(block);
    storage.capacity = capacity;
    storage.owns = true;
    std::memset(storage.data, 0, sizeof(T) * static_cast<std::size_t>(capacity));
    storage.grow(fillCount);
    fill = fillCount;
}

template <typename T>
void ovxFifo<T>::restart(std::int32_t fillCount)
{
    if (fillCount < 0)
        fillCount = 0;
    storage.grow(fillCount);
    storage.clear();
    fill = fillCount;
}

template <typename T>
void ovxFifo<T>::write(const T* src, std::int32_t count)
{
    if (count <= 0)
        return;
    // With capacity 512, fill 500 and count 100, the 600 samples do not fit and 1624 are
    // requested, so small writes that follow need no growth.
    if (storage.capacity < fill + count)
        storage.grow(fill + count + 1024);
    T* end = storage.data + fill;
    if (src)
        copySamples(end, src, count);
    else
        std::memset(end, 0, sizeof(T) * static_cast<std::size_t>(count));
    fill += count;
}

template <typename T>
void ovxFifo<T>::discard(std::int32_t count) noexcept
{
    if (count <= 0)
        return;
    if (count > fill)
        count = fill;
    const std::int32_t rest = fill - count;
    // The ranges overlap when rest exceeds count: dropping 4 of 10 moves 6 samples from index 4 to
    // 0, which memcpy must not do.
    if (rest > 0)
        std::memmove(storage.data, storage.data + count, sizeof(T) * static_cast<std::size_t>(rest));
    fill = rest;
}

template <typename T>
void ovxFifo<T>::read(T* dst, std::int32_t count) noexcept
{
    if (count <= 0 || fill < count)
        return;
    if (dst)
        copySamples(dst, storage.data, count);
    discard(count);
}

template class ovxFifo<float>;
template class ovxFifo<double>;
