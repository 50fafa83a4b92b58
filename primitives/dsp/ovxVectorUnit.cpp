#include "ovxVectorUnit.h"

#include <atomic>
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

struct Choice
{
    const bool hasAvx2 = detectAvx2();
    std::atomic<bool> forced{baselineAsked()};
};

Choice& choice() noexcept
{
    static Choice c;
    return c;
}

} // namespace

namespace ovxVectorUnit {

bool useAvx2() noexcept
{
    Choice& c = choice();
    return c.hasAvx2 && !c.forced.load(std::memory_order_relaxed);
}

void forceBaseline(bool force) noexcept
{
    choice().forced.store(force, std::memory_order_relaxed);
}

bool processorHasAvx2() noexcept
{
    return choice().hasAvx2;
}

const char* activeName() noexcept
{
    return useAvx2() ? "avx2" : "baseline";
}

} // namespace ovxVectorUnit
