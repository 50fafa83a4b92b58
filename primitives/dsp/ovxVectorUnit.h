#pragma once
// Run-time choice of the vector unit a hot kernel runs on. A kernel is compiled twice from one
// body: for the x86-64 baseline (SSE2), and for AVX2 with OVX_TARGET_AVX2, which enables AVX2 but
// never its fused multiply-add, so every lane rounds exactly as the baseline rounds (the build's
// -ffp-contract=off keeps the compiler from fusing either). The caller picks a body per call:
//
//     OVX_TARGET_AVX2 void mixAvx2(...) { mixBody(...); }
//     void mixBaseline(...) { mixBody(...); }
//     (ovxVectorUnit::useAvx2() ? mixAvx2 : mixBaseline)(...);
//
// Both bodies must give the same bits; a test forces the baseline to prove it. The environment
// variable "OVX_VECTOR_UNIT" set to "baseline" forces it for a whole run (output digests of both
// paths, side by side).

#include <atomic>

#define OVX_TARGET_AVX2 __attribute__((target("avx2,no-fma")))

namespace ovxVectorUnit {

namespace detail {
// Set while the program starts (false before: the baseline serves any kernel run earlier).
extern std::atomic<bool> g_useAvx2;
} // namespace detail

// True when the processor and the system offer AVX2 and the baseline is not forced. Any thread,
// no allocation, no lock: one relaxed atomic read.
inline bool useAvx2() noexcept
{
    return detail::g_useAvx2.load(std::memory_order_relaxed);
}

// Forces every kernel to its baseline body (true) or gives the choice back to the processor's
// features (false). For tests and benchmarks, between blocks: a kernel already running finishes
// on the body it started with. Any thread, no allocation.
void forceBaseline(bool force) noexcept;

// The processor's own answer, whatever is forced. Any thread.
bool processorHasAvx2() noexcept;

// The unit kernels now run on: "avx2" or "baseline" (for benchmark and test logs).
const char* activeName() noexcept;

} // namespace ovxVectorUnit
