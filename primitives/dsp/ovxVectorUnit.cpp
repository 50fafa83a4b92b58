/*
 * Asks the processor once, at start-up, which vector unit it offers and keeps that answer fixed.
 * The unit that kernels read is a separate atomic, always the narrower of the processor's answer
 * and a cap. The environment supplies the first cap and limitTo replaces it later, so a request
 * can narrow the choice but never pass the hardware.
 */
#include "ovxVectorUnit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

using ovxVectorUnit::Unit;

Unit detectUnit() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    // The library's tests also ask whether the system saves the wide registers (and, for the
    // 64-byte ones, the mask registers).
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2"))
        return Unit::baseline;
    // All four subsets are needed because OVX_TARGET_AVX512 lets a body use any of them; with one
    // absent the answer drops to avx2.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw"))
        return Unit::avx512;
    return Unit::avx2;
#else
    return Unit::baseline;
#endif
}

const Unit g_processorUnit = detectUnit();

} // namespace

namespace ovxVectorUnit {

// The match is exact and case-sensitive: "AVX2" caps nothing.
Unit allowedBy(const char* value) noexcept
{
    if (value != nullptr && std::strcmp(value, "baseline") == 0)
        return Unit::baseline;
    if (value != nullptr && std::strcmp(value, "avx2") == 0)
        return Unit::avx2;
    return Unit::avx512;
}

// Reads g_processorUnit, so it must stay defined below it: initialisation within a file follows
// definition order.
std::atomic<Unit> detail::g_active{std::min(g_processorUnit, allowedBy(std::getenv("OVX_VECTOR_UNIT")))};

void limitTo(Unit widest) noexcept
{
    detail::g_active.store(std::min(g_processorUnit, widest), std::memory_order_relaxed);
}

// Passing false also lifts a cap set earlier by the environment or limitTo.
void forceBaseline(bool force) noexcept
{
    limitTo(force ? Unit::baseline : Unit::avx512);
}

Unit processorUnit() noexcept
{
    return g_processorUnit;
}

bool processorHasAvx2() noexcept
{
    return g_processorUnit >= Unit::avx2;
}

bool processorHasAvx512() noexcept
{
    return g_processorUnit >= Unit::avx512;
}

const char* name(Unit unit) noexcept
{
    switch (unit)
    {
    case Unit::avx512: return "avx512";
    case Unit::avx2: return "avx2";
    case Unit::baseline: break;
    }
    return "baseline";
}

const char* activeName() noexcept
{
    return name(active());
}

} // namespace ovxVectorUnit
