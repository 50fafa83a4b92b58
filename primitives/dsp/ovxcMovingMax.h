#pragma once
// The largest of the last `length` values pushed (and of 0), for level detection over a fixed
// window. O(1) per value; the whole window is rescanned only when its maximum leaves it without a
// larger or equal value arriving.
//
// Threads: one owner sizes it in its preparation (allocating) and pushes on the audio thread.

#include <cstdint>
#include <memory>

template <typename tFLOAT, int tQUALITYMODE>
class ovxcMovingMaximum
{
public:
    // No window yet: setLength before the first push. Any thread; no allocation.
    ovxcMovingMaximum() = default;
    virtual ~ovxcMovingMaximum() = default;

    ovxcMovingMaximum(ovxcMovingMaximum&&) noexcept = default;
    ovxcMovingMaximum& operator=(ovxcMovingMaximum&&) noexcept = default;

    // A cleared window of n values (at least 1); also the reset. Owner's set-up; allocates.
    void setLength(int n);

    // Empties the window (all values 0) without reallocating. Owner's configuration.
    void clear() noexcept
    {
        for (std::int32_t k = 0; k < length; ++k)
            buffer[k] = 0;
        position = 0;
        maximum = 0;
        maximumIndex = -1;
    }

    // Audio thread: stores the value and returns the maximum of the window.
    tFLOAT push(tFLOAT value) noexcept
    {
        buffer[position] = value;
        if (value >= maximum)
        {
            maximum = value;
            maximumIndex = position;
        }
        else if (position == maximumIndex)
        {
            // The old maximum was just overwritten: find the new one; equal values take the later slot.
            maximum = 0;
            maximumIndex = 0;
            for (int k = 0; k < length; ++k)
            {
                if (buffer[k] >= maximum)
                {
                    maximum = buffer[k];
                    maximumIndex = k;
                }
            }
        }
        if (++position == length)
            position = 0;
        return maximum;
    }

    std::unique_ptr<tFLOAT[]> buffer;  // the window, used as a ring
    std::int32_t length = 0;
    std::int32_t position = -1;        // written by the next push
    tFLOAT maximum = 0;                // never below 0
    std::int32_t maximumIndex = -1;    // slot of the maximum; -1 when none
};

extern template class ovxcMovingMaximum<float, 0>;
extern template class ovxcMovingMaximum<double, 1>;
