#pragma once
// Two channel slots of generic filters (the two channels of a stereo effect, one filter or two) as
// one section on the lanes of a vector, lane 0 the first slot and lane 1 the second, the other
// lanes zero: copied in, stepped with the section's own step (each lane the scalar step's bits),
// and put back. Two sections held in locals (biquad or first-order ones, see ovxcGenfilter) go
// onto the lanes and back the same way. Audio thread; no allocation.

#include "ovxcGenfilter.h"

template <typename tFLOAT, int tQUALITYMODE>
using ovxcBiquadLanePair =
    typename ovxcGenfilter<tFLOAT, tQUALITYMODE>::template BiquadLocalOf<typename ovxcLanes<tFLOAT>::type>;

// Two local sections of one kind (BiquadLocal or FirstOrderLocal) as one on the lanes, and back.
template <typename tLOCAL>
auto ovxcTakeSectionPair(const tLOCAL& a, const tLOCAL& b) noexcept
{
    using T = decltype(a.o1);
    using V = typename ovxcLanes<T>::type;
    typename tLOCAL::template Rebind<V> pair{};
    tLOCAL::withFields(pair, [](V& lane, T x, T y) { lane = V{x, y}; }, a, b);
    return pair;
}

template <typename tPAIR, typename tLOCAL>
void ovxcPutSectionPair(const tPAIR& pair, tLOCAL& a, tLOCAL& b) noexcept
{
    using T = decltype(a.o1);
    using V = typename ovxcLanes<T>::type;
    tLOCAL::withFields(pair, [](const V& lane, T& x, T& y) { x = lane[0], y = lane[1]; }, a, b);
}

template <typename tFLOAT, int tQUALITYMODE>
ovxcBiquadLanePair<tFLOAT, tQUALITYMODE> ovxcTakeBiquadPair(const ovxcGenfilter<tFLOAT, tQUALITYMODE>& first,
                                                            int firstChannel,
                                                            const ovxcGenfilter<tFLOAT, tQUALITYMODE>& second,
                                                            int secondChannel) noexcept
{
    return ovxcTakeSectionPair(first.biquadLocal(firstChannel), second.biquadLocal(secondChannel));
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcPutBiquadPair(const ovxcBiquadLanePair<tFLOAT, tQUALITYMODE>& pair,
                       ovxcGenfilter<tFLOAT, tQUALITYMODE>& first, int firstChannel,
                       ovxcGenfilter<tFLOAT, tQUALITYMODE>& second, int secondChannel) noexcept
{
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    typename Filter::BiquadLocal a{}, b{};
    ovxcPutSectionPair(pair, a, b);
    first.put(a, firstChannel);
    second.put(b, secondChannel);
}

// Biquad sections in series over streams of single-precision samples, in place, every section of
// every stream a lane of a four-lane vector: lane l of group g holds section l / S of stream
// g * S + l % S (S = 4 / tSECTIONS streams a group), and each section steps its sample two steps
// after the section before it gave it, so that the recursions of all lanes and groups overlap
// instead of waiting for each other. Every lane is its section's single step; at a run's edges a
// lane without a sample keeps its history. locals[s][k] is section k of stream s, loaded by the
// caller and put back afterwards. Audio thread; no allocation.
template <int tSECTIONS, int tGROUPS, typename tLOCAL>
inline void ovxcLaneChainRun(float* const* x, int n, tLOCAL (*locals)[tSECTIONS]) noexcept
{
    static_assert(tSECTIONS == 2 || tSECTIONS == 4, "two or four sections fill the four lanes");
    constexpr int S = 4 / tSECTIONS;
    constexpr int kLag = 2 * (tSECTIONS - 1);
    using V = ovxFloatLanes;
    typedef std::int32_t Mask __attribute__((vector_size(16)));
    using Lanes = typename tLOCAL::template Rebind<V>;
    auto at = [locals](int g, int l) -> tLOCAL& { return locals[g * S + l % S][l / S]; };
    Lanes lanes[tGROUPS];
    V older[tGROUPS]{}, last[tGROUPS]{};
    for (int g = 0; g < tGROUPS; ++g)
        tLOCAL::withFields(lanes[g], [](V& lane, float a, float b, float c, float d) { lane = V{a, b, c, d}; },
                           at(g, 0), at(g, 1), at(g, 2), at(g, 3));
    // Lane l works on sample t minus its offset.
    const Mask offset = Mask{0, 2 * (1 / S), 2 * (2 / S), 2 * (3 / S)};
    auto step = [&](int g, int t, bool whole) {
        V u;
        if constexpr (S == 1)
            u = __builtin_shufflevector(older[g], V{t < n ? x[g][t] : 0.0f}, 4, 0, 1, 2);
        else
            u = __builtin_shufflevector(V{t < n ? x[2 * g][t] : 0.0f, t < n ? x[2 * g + 1][t] : 0.0f}, older[g], 0, 1,
                                        4, 5);
        Lanes& q = lanes[g];
        V y;
        if (whole)
            y = q.step(u);
        else
        {
            const Mask sample = Mask{t, t, t, t} - offset;
            const Mask live = (sample >= 0) & (sample < n);
            const V h1 = q.h1, h2 = q.h2, o1 = q.o1, o2 = q.o2;
            y = q.step(u);
            auto keep = [&live](V now, V before) {
                const Mask bits = (reinterpret_cast<Mask>(now) & live) | (reinterpret_cast<Mask>(before) & ~live);
                return reinterpret_cast<V>(bits);
            };
            q.h1 = keep(q.h1, h1);
            q.h2 = keep(q.h2, h2);
            q.o1 = keep(q.o1, o1);
            q.o2 = keep(q.o2, o2);
        }
        older[g] = last[g];
        last[g] = y;
        if (t >= kLag)
        {
            if constexpr (S == 1)
                x[g][t - kLag] = y[3];
            else
            {
                x[2 * g][t - kLag] = y[2];
                x[2 * g + 1][t - kLag] = y[3];
            }
        }
    };
    auto groups = [&]<std::size_t... tG>(int t, bool whole, std::index_sequence<tG...>) {
        (step(static_cast<int>(tG), t, whole), ...);
    };
    int t = 0;
    for (; t < kLag; ++t)
        groups(t, false, std::make_index_sequence<tGROUPS>{});
    for (; t < n; ++t)
        groups(t, true, std::make_index_sequence<tGROUPS>{});
    for (; t < n + kLag; ++t)
        groups(t, false, std::make_index_sequence<tGROUPS>{});
    for (int g = 0; g < tGROUPS; ++g)
        tLOCAL::withFields(lanes[g], [](const V& lane, float& a, float& b, float& c, float& d) {
            a = lane[0], b = lane[1], c = lane[2], d = lane[3];
        }, at(g, 0), at(g, 1), at(g, 2), at(g, 3));
}
