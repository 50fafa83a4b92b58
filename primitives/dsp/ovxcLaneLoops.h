#pragma once
// Elementwise sample loops four floats at a time: ovxcInLanes(n, body) calls body(i, L{}) with L
// ovxFloatLanes from i while four samples remain, then with L the sample type itself one by one;
// the body reads and writes through ovxcLoad<L> and ovxcStore. Each lane does what the one-by-one
// step does, so the results are those of the plain loop to the bit. Samples other than float go
// one by one. Any thread; no allocation.

#include "ovxCrackers.h"

#include <cstring>
#include <type_traits>

template <typename L, typename T>
[[gnu::always_inline]] inline L ovxcLoad(const T* p) noexcept
{
    if constexpr (std::is_same_v<L, T>)
        return *p;
    else
    {
        L v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
}

template <typename L, typename T>
[[gnu::always_inline]] inline void ovxcStore(T* p, const L& v) noexcept
{
    if constexpr (std::is_same_v<L, T>)
        *p = v;
    else
        std::memcpy(p, &v, sizeof v);
}

template <typename T, typename F>
[[gnu::always_inline]] inline void ovxcInLanes(int n, F&& body) noexcept
{
    int i = 0;
    if constexpr (std::is_same_v<T, float>)
        for (; i + 4 <= n; i += 4)
            body(i, ovxFloatLanes{});
    for (; i < n; ++i)
        body(i, T{});
}
