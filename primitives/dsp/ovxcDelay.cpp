#include "ovxcDelay.h"

#include <climits>
#include <cmath>

namespace {

// |n| without the overflow of the most negative int.
int magnitude(int n)
{
    if (n == INT_MIN)
        return INT_MAX;
    return n < 0 ? -n : n;
}

} // namespace

template <typename tFLOAT, int tQUALITYMODE>
ovxcDelayline<tFLOAT, tQUALITYMODE>::ovxcDelayline(int n)
{
    setLength(n);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcDelayline<tFLOAT, tQUALITYMODE>::setLength(int n)
{
    length = magnitude(n);
    // At least four elements, so a line of 0 to 3 samples still has valid storage.
    const std::int32_t elements = length < 4 ? 4 : length;
    if (buffer && capacity >= elements)
        clear();
    else
    {
        buffer.reset();
        capacity = 0;
        buffer.reset(new tFLOAT[static_cast<std::size_t>(elements)]());
        capacity = elements;
    }
    writeIndex = 0;
    readIndex = 0;  // writeIndex - length wrapped into the ring: the delay equals the length
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcDelayline<tFLOAT, tQUALITYMODE>::reserve(int n)
{
    const std::int32_t wanted = magnitude(n);
    if (buffer && capacity >= wanted)
        return;
    const std::int32_t current = length;
    buffer.reset();
    capacity = 0;
    const std::int32_t elements = wanted < 4 ? 4 : wanted;
    buffer.reset(new tFLOAT[static_cast<std::size_t>(elements)]());
    capacity = elements;
    length = current <= capacity ? current : capacity;
    writeIndex = 0;
    readIndex = 0;
}

template <typename tFLOAT, int tQUALITYMODE>
ovxcAllpass<tFLOAT, tQUALITYMODE>::ovxcAllpass(tFLOAT baseLength)
{
    // The delay is baseLength + 30, truncated. A base length that would leave no delay (or is not
    // a number) gets the shortest ring instead of read indices outside it.
    const double wanted = static_cast<double>(baseLength + tFLOAT(30));
    constexpr int kLongest = INT_MAX - 10;
    int delay = 1;
    if (wanted >= kLongest)
        delay = kLongest;
    else if (wanted >= 1.0)
        delay = static_cast<int>(wanted);
    size = delay + 10;
    inputs.reset(new tFLOAT[static_cast<std::size_t>(size)]());
    outputs.reset(new tFLOAT[static_cast<std::size_t>(size)]());
    inputWriteIndex = outputWriteIndex = 0;
    inputReadIndex = outputReadIndex = size - delay;
}

template class ovxcDelayline<float, 0>;
template class ovxcDelayline<double, 1>;
template class ovxcAllpass<float, 0>;
template class ovxcAllpass<double, 1>;
