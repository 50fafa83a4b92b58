#pragma once
// One period of a sine as a table of N entries, read with linear interpolation at a phase that each
// owner keeps and advances itself (frequency x N / sample rate entries per sample). The table holds
// no phase: one table serves every channel and voice of its owner.
//
// Threads: owners fill or rewrite the table during set-up and read it on the audio thread.

#include <cmath>

template <int N, typename tFLOAT, int tQUALITYMODE>
class ovxcZine
{
    static_assert(N > 0 && (N & (N - 1)) == 0, "the table size is a power of two");

public:
    // Fills the table with sin(i x step). Any thread; no allocation.
    ovxcZine();
    virtual ~ovxcZine() = default;

    // table[i] = offset + amplitude x sin(i x step). Set-up only, never while the table is read.
    virtual void fillTable(tFLOAT amplitude, tFLOAT offset);

    // The entries fillTable writes, into any N values (a table built aside). No allocation.
    static void fillInto(tFLOAT* values, tFLOAT amplitude, tFLOAT offset) noexcept;

    // Audio thread. The interpolated value at `phase` (in table entries); brings the owner's phase
    // back into 0..N. A phase that is not finite restarts at 0.
    tFLOAT read(tFLOAT& phase) const noexcept
    {
        tFLOAT p = phase;
        if (!(p >= tFLOAT(-N) && p < tFLOAT(2 * N)))
        {
            // Far outside the period (or not a number): wrap in one step instead of a long loop.
            p = farWrap(p);
            phase = p;
        }
        int i = static_cast<int>(p);
        if (p < 0)
            --i;
        const tFLOAT frac = p - static_cast<tFLOAT>(i);
        if (p >= tFLOAT(N))
            phase = p - tFLOAT(N);
        else if (p < 0)
            phase = p + tFLOAT(N);
        i &= N - 1;
        const int j = (i + 1) & (N - 1);
        // The entries pass through single precision in every instance.
        const float a = static_cast<float>(table[i]);
        const float b = static_cast<float>(table[j]);
        return a * (tFLOAT(1) - frac) + b * frac;
    }

    // The phase step between entries, 2 pi / N as a single-precision value.
    static constexpr float step = static_cast<float>(6.283185307179586 / N);

    // One period; entry i belongs to the phase 2 pi i / N. Owners may rewrite entries during set-up.
    tFLOAT table[N];

private:
    static tFLOAT farWrap(tFLOAT p) noexcept
    {
        if (!std::isfinite(p))
            return 0;
        p = std::fmod(p, tFLOAT(N));
        return p < 0 ? p + tFLOAT(N) : p;
    }
};

extern template class ovxcZine<256, float, 0>;
extern template class ovxcZine<256, double, 1>;
extern template class ovxcZine<512, float, 0>;
extern template class ovxcZine<512, double, 1>;
