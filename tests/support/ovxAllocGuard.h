// An allocation checker for tests: the test binary's global operator new and delete count every
// allocation made on a thread while that thread has armed the guard. Link the target
// ovx_test_allocguard into the test executable.
//
//   { ovxAllocGuard guard; engine.processReplacing(in, out, 256); EXPECT_EQ(guard.allocations(), 0u); }
#pragma once

#include <cstddef>

class ovxAllocGuard
{
public:
    ovxAllocGuard();   // arms the calling thread
    ~ovxAllocGuard();  // disarms it
    ovxAllocGuard(const ovxAllocGuard&) = delete;
    ovxAllocGuard& operator=(const ovxAllocGuard&) = delete;

    // Allocations and frees on the arming thread since construction.
    std::size_t allocations() const;
    std::size_t frees() const;
};
