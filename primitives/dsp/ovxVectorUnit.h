#pragma once
// Run-time choice of the vector unit a hot kernel runs on. A kernel is compiled more than once
// from one body: for the x86-64 baseline (SSE2), for AVX2 with OVX_TARGET_AVX2, and where a
// kernel gains from 64-byte registers, for AVX-512 with OVX_TARGET_AVX512. Neither target enables
// fused multiply-add, so every lane rounds exactly as the baseline rounds (the build's
// -ffp-contract=off keeps the compiler from fusing either). The caller picks a body per call:
//
//     OVX_TARGET_AVX2 void mixAvx2(...) { mixBody(...); }
//     void mixBaseline(...) { mixBody(...); }
//     (ovxVectorUnit::useAvx2() ? mixAvx2 : mixBaseline)(...);
//
// Every body must give the same bits; a test takes each unit in turn to prove it. The environment
// variable "OVX_VECTOR_UNIT" caps the units for a whole run: "baseline" or "avx2" (output digests
// of every path, side by side).

#include <atomic>

#define OVX_TARGET_AVX2 __attribute__((target("avx2,no-fma")))
#if defined(__clang__)
// clang counts fused multiply-add as part of AVX-512F and turns the whole unit off with "no-fma";
// -ffp-contract=off alone keeps it from fusing there.
#define OVX_TARGET_AVX512 __attribute__((target("avx2,avx512f,avx512vl,avx512dq,avx512bw")))
#else
#define OVX_TARGET_AVX512 __attribute__((target("avx2,avx512f,avx512vl,avx512dq,avx512bw,no-fma")))
#endif

namespace ovxVectorUnit {

// Narrowest first: a unit offers every one before it.
enum class Unit : int
{
    baseline,
    avx2,
    avx512,
};

namespace detail {
// Set while the program starts (the baseline before: it serves any kernel run earlier).
extern std::atomic<Unit> g_active;
} // namespace detail

// The widest unit kernels may take now. Any thread, no allocation, no lock: one relaxed read.
inline Unit active() noexcept
{
    return detail::g_active.load(std::memory_order_relaxed);
}

// True when the processor and the system offer the unit and no narrower one is forced.
inline bool useAvx2() noexcept
{
    return active() >= Unit::avx2;
}
inline bool useAvx512() noexcept
{
    return active() >= Unit::avx512;
}

// Caps every kernel at `widest`, or at the processor's widest unit where that is narrower. For
// tests and benchmarks, between blocks: a kernel already running finishes on the body it started
// with. Any thread, no allocation.
void limitTo(Unit widest) noexcept;

// Forces every kernel to its baseline body (true) or gives the choice back to the processor's
// features (false). Any thread, no allocation.
void forceBaseline(bool force) noexcept;

// The processor's own answers, whatever is forced. Any thread.
Unit processorUnit() noexcept;
bool processorHasAvx2() noexcept;
bool processorHasAvx512() noexcept;

// The widest unit a value of OVX_VECTOR_UNIT allows: "baseline" or "avx2" cap the units there,
// no value or any other leaves them to the processor.
Unit allowedBy(const char* value) noexcept;

// "avx512", "avx2" or "baseline" (for benchmark and test logs).
const char* name(Unit unit) noexcept;
// The name of the unit kernels now run on.
const char* activeName() noexcept;

} // namespace ovxVectorUnit
