#pragma once
// The product engine behind the host's holder, with every block's allocations on the audio thread
// counted: for the streams' tests that the audio thread allocates nothing.

#include "ovxAllocGuard.h"
#include "ovxFormatWrapper.h"

#include <atomic>
#include <cstddef>

class CountingHolder : public ovxFormatWrapperLive
{
public:
    std::atomic<std::size_t> allocations{0};
    std::atomic<int> blocks{0};
    std::atomic<int> lastFrames{0};
    void processReplacing(float** inputs, float** outputs, int frames) override
    {
        {
            ovxAllocGuard guard;
            ovxFormatWrapperLive::processReplacing(inputs, outputs, frames);
            allocations.fetch_add(guard.allocations());
        }
        lastFrames.store(frames);
        blocks.fetch_add(1);
    }
};
