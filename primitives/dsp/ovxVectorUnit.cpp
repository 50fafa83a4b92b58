#include "ovxVectorUnit.h"

#include <cstdlib>
#include <cstring>

namespace {

bool detectAvx2() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    // The library's test also asks whether the system saves the wide registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool baselineAsked() noexcept
{
    const char* value = std::getenv("OVX_VECTOR_UNIT");
    return value != nullptr && std::strcmp(value, "baseline") == 0;
}

const bool g_hasAvx2 = detectAvx2();

} // namespace

namespace ovxVectorUnit {

std::atomic<bool> detail::g_useAvx2{g_hasAvx2 && !baselineAsked()};

void forceBaseline(bool force) noexcept
{
    detail::g_useAvx2.store(g_hasAvx2 && !force, std::memory_order_relaxed);
}

bool processorHasAvx2() noexcept
{
    return g_hasAvx2;
}

const char* activeName() noexcept
{
    return useAvx2() ? "avx2" : "baseline";
}

} // namespace ovxVectorUnit
