#pragma once
// The cascade kernels behind ovxcSectionLanes.h and the entry points that pick them, for the files that
// build them, one file for each kind of sample and filter and each count of streams:
// ovxcSectionLanesFloat1.cpp and ovxcSectionLanesFloat2.cpp (float samples through float filters),
// ovxcSectionLanesMixed1.cpp and ovxcSectionLanesMixed2.cpp (float samples through double filters),
// ovxcSectionLanesDouble1.cpp and ovxcSectionLanesDouble2.cpp (double through double). The kernels
// of one kind are many and slow to compile (in the sanitizer builds above all), so they are built
// apart, side by side. Include it from those files only: each builds its own copies of the kernels
// and of the entry points it names.

#include "ovxcSectionLanes.h"

#include "ovxVectorUnit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace {

constexpr int kMaxVectors = 4;           // more would spill the histories out of the registers
constexpr int kMaxRun = 256;             // samples one kernel call takes
constexpr int kMaxLanes = kMaxVectors * 8;
constexpr int kPairVectors = 2;          // the most registers two cascades side by side take

// A chunk of sections on lanes, lane k x streams + s for section k of stream s, as the kernels
// load and leave it. A first-order lane holds g0, g1, 0, -p, 0 and keeps no second history.
template <typename T>
struct Packed
{
    using Bits = std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t>;
    alignas(32) T c0[kMaxLanes], c1[kMaxLanes], c2[kMaxLanes], c3[kMaxLanes], c4[kMaxLanes];
    alignas(32) Bits keep[kMaxLanes];   // all ones on a biquad lane, zero on a first-order lane
    alignas(32) T lag[kMaxLanes];       // steps the lane's section runs behind the first: 2k
    alignas(32) T h1[kMaxLanes], h2[kMaxLanes], o1[kMaxLanes], o2[kMaxLanes];
    // Side by side: the group that starts the second cascade (0 in a single cascade).
    int split = 0;
};

template <typename T, int tBYTES>
struct Unit
{
    static constexpr int kLanes = tBYTES / static_cast<int>(sizeof(T));
    typedef T W __attribute__((vector_size(tBYTES)));
    typedef typename Packed<T>::Bits I __attribute__((vector_size(tBYTES)));
    typedef float Narrow __attribute__((vector_size(tBYTES * 4 / static_cast<int>(sizeof(T)))));
};

// f(j) for j = 0 .. tN - 1 as constants, so that arrays of registers indexed by j stay registers.
template <int tN, typename F>
[[gnu::always_inline]] inline void forEach(F&& f)
{
    [&]<std::size_t... tJ>(std::index_sequence<tJ...>) __attribute__((always_inline)) {
        (f(std::integral_constant<int, static_cast<int>(tJ)>{}), ...);
    }(std::make_index_sequence<tN>{});
}

// Lanes kLanes - tSHIFT .. of `below` then lanes 0 .. kLanes - tSHIFT - 1 of `v`: every lane one
// section on.
template <typename W, int tLANES, int tSHIFT, std::size_t... tI>
[[gnu::always_inline]] inline void shiftIn(W& out, const W& below, const W& v, std::index_sequence<tI...>) noexcept
{
    out = __builtin_shufflevector(below, v, (static_cast<int>(tI) + tLANES - tSHIFT)...);
}

// A register of elements of type S.
template <typename S, int tBYTES>
struct SplatLanes
{
    typedef S V __attribute__((vector_size(tBYTES)));
};

// Whether register r holds lanes of group g (lanes g x streams .. (g + 1) x streams - 1).
template <int tLANES, int tSTREAMS, int tREGISTER, int tGROUP>
constexpr bool kHoldsGroup = tREGISTER * tLANES < (tGROUP + 1) * tSTREAMS && (tREGISTER + 1) * tLANES > tGROUP * tSTREAMS;

// The cascade over n <= kMaxRun samples in lanes of `groups` groups of tSTREAMS lanes, a section's
// streams a group: step t moves a group lagging by L on by sample t - L. Without tMERGE the
// groups are the sections, fed from y, group k lagging by 2k; with it groups 0 and 1 are the
// head's two halves, fed from a and y and lagging by 0, and group k >= 2 lags by 2k - 1, taking
// (half 0 x g1) x g2 + half 1 in V's precision (three steps back, so that the mix stays off the
// recursion's pace). Steps where some group has no sample (the first `steps` and the last as
// many) keep the histories of those lanes; the steps in between run without that test. A group's
// input is the group before it two steps back: o2 while every lane moves, a copy of it
// otherwise. The results (of the last group) go to y. With tSPLIT two cascades run side by side:
// groups 0 .. split - 1 over the streams a, in place, and the groups from p.split over the streams
// y, its first group taking y's samples in place of the group before it.
template <int tBYTES, int tVECTORS, int tSTREAMS, bool tMIXED, bool tMERGE, bool tSPLIT, typename V, typename T>
[[gnu::always_inline]] inline void runKernel(Packed<T>& p, int groups, V* const (&a)[tSTREAMS],
                                             V* const (&y)[tSTREAMS], int n, V g1, V g2) noexcept
{
    static_assert(!(tMERGE && tSPLIT), "a merge runs one cascade");
    using U = Unit<T, tBYTES>;
    using W = typename U::W;
    using I = typename U::I;
    constexpr int kL = U::kLanes;
    constexpr int C = tSTREAMS;
    constexpr int NV = tVECTORS;
    // Registers one section's lanes take when the streams fill whole registers, else 1.
    constexpr int kSpan = C >= kL ? C / kL : 1;
    static_assert(C >= kL ? C % kL == 0 : kL % C == 0, "a section's lanes never straddle registers");

    W c0[NV], c1[NV], c2[NV], c3[NV], c4[NV], lag[NV], h1[NV], h2[NV], o1[NV], o2[NV];
    I keep[NV];
    forEach<NV>([&](auto j) __attribute__((always_inline)) {
        const int at = j * kL;
        std::memcpy(&c0[j], p.c0 + at, sizeof(W));
        std::memcpy(&c1[j], p.c1 + at, sizeof(W));
        std::memcpy(&c2[j], p.c2 + at, sizeof(W));
        std::memcpy(&c3[j], p.c3 + at, sizeof(W));
        std::memcpy(&c4[j], p.c4 + at, sizeof(W));
        std::memcpy(&keep[j], p.keep + at, sizeof(W));
        std::memcpy(&lag[j], p.lag + at, sizeof(W));
        std::memcpy(&h1[j], p.h1 + at, sizeof(W));
        std::memcpy(&h2[j], p.h2 + at, sizeof(W));
        std::memcpy(&o1[j], p.o1 + at, sizeof(W));
        std::memcpy(&o2[j], p.o2 + at, sizeof(W));
    });

    const int steps = 2 * (groups - 1) - (tMERGE ? 1 : 0);
    // Where the last group's lanes sit in the last kSpan registers.
    const int outLane = (groups - 1) * C - (NV - kSpan) * kL;
    // Results of the last two steps (three for the halves of a merge) while some lanes wait, and
    // the halves' results three steps back while all move.
    W p1[NV] = {}, p2[NV] = {}, p3[NV] = {}, o3[NV] = {};
    const T end = T(n);
    using Bits = typename Packed<T>::Bits;
    constexpr Bits kMagnitude = std::numeric_limits<Bits>::max();
    constexpr T kSmallest = sizeof(T) == 4 ? T(std::numeric_limits<float>::min()) : T(0x1p-1021);

    // One stream, or two streams of floats: the inputs of a step fit one lane-sized or 8-byte
    // element, which a register takes whole over every lane (two streams as pairs made before).
    constexpr bool kSplat = C < kL && (C == 1 || (C == 2 && std::is_same_v<T, float> && std::is_same_v<V, float>));
    using Splat = std::conditional_t<C == 1, T, std::uint64_t>;
    Splat splatA[kSplat ? kMaxRun : 1], splatB[kSplat && (tMERGE || tSPLIT) ? kMaxRun : 1];
    if constexpr (kSplat)
    {
        auto make = [&](Splat* out, V* const (&in)[C]) __attribute__((always_inline)) {
            if constexpr (C == 1)
                for (int i = 0; i < n; ++i)
                    out[i] = static_cast<T>(in[0][i]);
            else
            {
                // Four pairs at a time from two runs of four, by lanes, then one by one.
                int i = 0;
                for (; i + 4 <= n; i += 4)
                {
                    ovxFloatLanes first, second;
                    std::memcpy(&first, in[0] + i, sizeof first);
                    std::memcpy(&second, in[1] + i, sizeof second);
                    const ovxFloatLanes low = __builtin_shufflevector(first, second, 0, 4, 1, 5);
                    const ovxFloatLanes high = __builtin_shufflevector(first, second, 2, 6, 3, 7);
                    std::memcpy(out + i, &low, sizeof low);
                    std::memcpy(out + i + 2, &high, sizeof high);
                }
                for (; i < n; ++i)
                {
                    const float pair[2] = {in[0][i], in[1][i]};
                    std::memcpy(out + i, pair, sizeof pair);
                }
            }
        };
        make(splatA, a);
        if constexpr (tMERGE || tSPLIT)
            make(splatB, y);
    }

    // Side by side: the second cascade's first group (its lanes as a mask on each register), the
    // samples it takes (lagging as its place in the lanes does), and the first cascade's last
    // group: the registers that hold it (as masks, kSpan from the first) are kept step by step,
    // and its lanes taken out of them after the loop.
    const int split = tSPLIT ? p.split : 0;
    [[maybe_unused]] const int splitLag = 2 * split, firstLag = 2 * (split - 1);
    [[maybe_unused]] const int firstOut = (split - 1) * C;
    [[maybe_unused]] I splitLanes[NV] = {}, firstRegister[NV] = {};
    constexpr int kKept = tSPLIT ? kMaxRun + 2 * kMaxLanes : 1;
    [[maybe_unused]] W kept[kKept][kSpan];
    if constexpr (tSPLIT)
        forEach<NV>([&](auto j) __attribute__((always_inline)) {
            forEach<kL>([&](auto i) __attribute__((always_inline)) {
                splitLanes[j][static_cast<int>(i)] = (j * kL + i) / C == split ? -1 : 0;
                firstRegister[j][static_cast<int>(i)] = j == firstOut / kL ? -1 : 0;
            });
        });

    auto step = [&](auto masked, int t) __attribute__((always_inline)) {
        constexpr bool kMasked = decltype(masked)::value;
        // Group 0's inputs in the top lanes of x (shifted in), the other half's of a merge in its
        // own lanes of xb.
        W x[kSpan] = {}, xb[NV] = {};
        if (t < n)
        {
            if constexpr (kSplat)
            {
                // One input (or a pair of floats) over every lane, so over the lanes it feeds.
                const auto splat = [&](W& lanes, const Splat& v) __attribute__((always_inline)) {
                    lanes = reinterpret_cast<W>(typename SplatLanes<Splat, tBYTES>::V{} + v);
                };
                splat(x[0], splatA[t]);
                if constexpr (tMERGE)
                    forEach<NV>([&](auto j) __attribute__((always_inline)) {
                        if constexpr (kHoldsGroup<kL, C, j, 1>)
                            splat(xb[j], splatB[t]);
                    });
            }
            else
                forEach<C>([&](auto c) __attribute__((always_inline)) {
                    constexpr int lane = C >= kL ? c : kL - C + c;
                    x[lane / kL][lane % kL] = static_cast<T>(a[c][t]);
                    if constexpr (tMERGE)
                        xb[(C + c) / kL][(C + c) % kL] = static_cast<T>(y[c][t]);
                });
        }
        W(&from)[NV] = kMasked ? p2 : o2;
        W in[NV];
        forEach<NV>([&](auto j) __attribute__((always_inline)) {
            if constexpr (C >= kL)
            {
                if constexpr (j >= kSpan)
                    in[j] = from[j - kSpan];
                else
                    in[j] = x[j];
            }
            else
            {
                if constexpr (j == 0)
                    shiftIn<W, kL, C>(in[j], x[0], from[j], std::make_index_sequence<kL>{});
                else
                    shiftIn<W, kL, C>(in[j], from[j - 1], from[j], std::make_index_sequence<kL>{});
            }
        });
        if constexpr (tSPLIT)
        {
            // The second cascade's first group takes its stream's samples, over every register's
            // lanes in stream order (as the groups lie), kept where the mask says.
            const int at = t - splitLag;
            if (at >= 0 && at < n)
            {
                W fed;
                if constexpr (kSplat)
                    fed = reinterpret_cast<W>(typename SplatLanes<Splat, tBYTES>::V{} + splatB[at]);
                else
                    forEach<kL>([&](auto i) __attribute__((always_inline)) {
                        fed[static_cast<int>(i)] = static_cast<T>(y[static_cast<int>(i) % C][at]);
                    });
                forEach<NV>([&](auto j) __attribute__((always_inline)) { in[j] = splitLanes[j] ? fed : in[j]; });
            }
        }
        if constexpr (tMERGE)
        {
            // The merged group takes half 1 from one group down and half 0 from two, three steps
            // back, and mixes them as V; half 1 takes its own inputs.
            W(&back)[NV] = kMasked ? p3 : o3;
            forEach<NV>([&](auto j) __attribute__((always_inline)) {
                // The register's lanes of group g, as a mask.
                auto group = [&](auto g, I& mask) __attribute__((always_inline)) {
                    forEach<kL>([&](auto i) __attribute__((always_inline)) {
                        mask[static_cast<int>(i)] = (j * kL + i) / C == g ? -1 : 0;
                    });
                };
                if constexpr (kHoldsGroup<kL, C, j, 2>)
                {
                    W once, twice;
                    if constexpr (C >= kL)
                    {
                        once = back[j - kSpan];
                        twice = back[j - 2 * kSpan];
                    }
                    else
                    {
                        // Lanes shifted in from below register 0 are never group 2's.
                        const W& below = back[j > 0 ? j - 1 : 0];
                        shiftIn<W, kL, C>(once, below, back[j], std::make_index_sequence<kL>{});
                        if constexpr (2 * C < kL)
                            shiftIn<W, kL, 2 * C>(twice, below, back[j], std::make_index_sequence<kL>{});
                        else
                            twice = back[j - 2 * C / kL];
                    }
                    typedef V N __attribute__((vector_size(sizeof(V) * kL)));
                    const W mixed = __builtin_convertvector(
                        __builtin_convertvector(twice, N) * g1 * g2 + __builtin_convertvector(once, N), W);
                    I mask;
                    group(std::integral_constant<int, 2>{}, mask);
                    in[j] = mask ? mixed : in[j];
                }
                if constexpr (kHoldsGroup<kL, C, j, 1>)
                {
                    I mask;
                    group(std::integral_constant<int, 1>{}, mask);
                    in[j] = mask ? xb[j] : in[j];
                }
            });
        }
        if constexpr (!std::is_same_v<T, V>)
            forEach<NV>([&](auto j) __attribute__((always_inline)) {
                in[j] = __builtin_convertvector(__builtin_convertvector(in[j], typename U::Narrow), W);
            });
        forEach<NV>([&](auto j) __attribute__((always_inline)) {
            W older = h2[j], oldest = o2[j];
            if constexpr (tMIXED)
            {
                older = keep[j] ? older : W{};
                oldest = keep[j] ? oldest : W{};
            }
            // The biquad step's sum, left to right, and its flush (a zero or a value below the
            // smallest kept magnitude becomes +0).
            W v = c0[j] * in[j] + c1[j] * h1[j] + c2[j] * older - c3[j] * o1[j] - c4[j] * oldest;
            // (Selects rather than integer masks: the processor keeps them in its floating-point
            // domain, with no crossing on the recursion.)
            v = reinterpret_cast<W>(reinterpret_cast<I>(v) & kMagnitude) < kSmallest ? W{} : v;
            if constexpr (kMasked)
            {
                const W behind = T(t) - lag[j];
                const I moving = behind >= T(0) && behind < end;
                h2[j] = moving ? h1[j] : h2[j];
                h1[j] = moving ? in[j] : h1[j];
                o2[j] = moving ? o1[j] : o2[j];
                o1[j] = moving ? v : o1[j];
                if constexpr (tMERGE)
                    p3[j] = p2[j];
                p2[j] = p1[j];
                p1[j] = v;
            }
            else
            {
                h2[j] = h1[j];
                h1[j] = in[j];
                if constexpr (tMERGE && (kHoldsGroup<kL, C, j, 0> || kHoldsGroup<kL, C, j, 1>))
                    o3[j] = o2[j];
                o2[j] = o1[j];
                o1[j] = v;
            }
        });
        // Side by side, the registers of the first cascade's last group kept.
        if constexpr (tSPLIT)
            forEach<kSpan>([&](auto r) __attribute__((always_inline)) {
                W held = (kMasked ? p1 : o1)[r];
                forEach<NV>([&](auto j) __attribute__((always_inline)) {
                    if constexpr (j > 0 && j + r < NV)
                        held = firstRegister[j] ? (kMasked ? p1 : o1)[j + r] : held;
                });
                kept[t][r] = held;
            });
        // The last group's results straight out (after this step's inputs were read, and ahead
        // of every sample a later step reads).
        if (t >= steps)
        {
            // The last group's lanes: in the last register where it holds several groups (each
            // place the group may take tried as a constant, so that no lane goes through memory),
            // else from lane 0 of its own registers.
            if constexpr (C < kL)
            {
                const W& last = (kMasked ? p1 : o1)[NV - 1];
                forEach<kL / C>([&](auto g) __attribute__((always_inline)) {
                    if (outLane == g * C)
                        forEach<C>([&](auto c) __attribute__((always_inline)) {
                            y[c][t - steps] = static_cast<V>(last[g * C + c]);
                        });
                });
            }
            else
                forEach<C>([&](auto c) __attribute__((always_inline)) {
                    y[c][t - steps] = static_cast<V>((kMasked ? p1 : o1)[NV - kSpan + c / kL][c % kL]);
                });
        }
    };

    const int total = n + steps;
    int t = 0;
    for (; t < steps; ++t)
        step(std::true_type{}, t);
    if (t < n)
    {
        forEach<NV>([&](auto j) __attribute__((always_inline)) { o3[j] = p3[j]; });
        for (; t < n; ++t)
            step(std::false_type{}, t);
        forEach<NV>([&](auto j) __attribute__((always_inline)) {
            p1[j] = o1[j];
            p2[j] = o2[j];
            p3[j] = o3[j];
        });
    }
    for (; t < total; ++t)
        step(std::true_type{}, t);
    if constexpr (tSPLIT)
    {
        const int lane = firstOut % kL;
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < C; ++c)
                a[c][i] = static_cast<V>(kept[i + firstLag][(lane + c) / kL][(lane + c) % kL]);
    }

    forEach<NV>([&](auto j) __attribute__((always_inline)) {
        const int at = j * kL;
        std::memcpy(p.h1 + at, &h1[j], sizeof(W));
        std::memcpy(p.h2 + at, &h2[j], sizeof(W));
        std::memcpy(p.o1 + at, &o1[j], sizeof(W));
        std::memcpy(p.o2 + at, &o2[j], sizeof(W));
    });
}

// Whole sections fill whole registers: streams wider than a register take a multiple of them
// (the other counts are never picked).
template <typename T, int tBYTES, int tVECTORS, int tSTREAMS>
constexpr bool kFits = tSTREAMS * static_cast<int>(sizeof(T)) <= tBYTES || tVECTORS * tBYTES % (tSTREAMS * sizeof(T)) == 0;

// A merge's registers hold at least the head's two groups (a merge runs three groups at the least,
// so fewer registers are never picked): the kernel is built only for counts that do.
template <typename T, int tBYTES, int tVECTORS, int tSTREAMS, bool tMERGE>
constexpr bool kHoldsHead = !tMERGE || tVECTORS * tBYTES >= 2 * tSTREAMS * static_cast<int>(sizeof(T));

template <int tVECTORS, int tSTREAMS, bool tMIXED, bool tMERGE, bool tSPLIT, typename V, typename T>
void runBaseline(Packed<T>& p, int groups, V* const (&a)[tSTREAMS], V* const (&y)[tSTREAMS], int n, V g1,
                 V g2) noexcept
{
    if constexpr (kFits<T, 16, tVECTORS, tSTREAMS> && kHoldsHead<T, 16, tVECTORS, tSTREAMS, tMERGE>)
        runKernel<16, tVECTORS, tSTREAMS, tMIXED, tMERGE, tSPLIT>(p, groups, a, y, n, g1, g2);
}

template <int tVECTORS, int tSTREAMS, bool tMIXED, bool tMERGE, bool tSPLIT, typename V, typename T>
OVX_TARGET_AVX2 void runAvx2(Packed<T>& p, int groups, V* const (&a)[tSTREAMS], V* const (&y)[tSTREAMS], int n,
                             V g1, V g2) noexcept
{
    if constexpr (kFits<T, 32, tVECTORS, tSTREAMS> && kHoldsHead<T, 32, tVECTORS, tSTREAMS, tMERGE>)
        runKernel<32, tVECTORS, tSTREAMS, tMIXED, tMERGE, tSPLIT>(p, groups, a, y, n, g1, g2);
}

template <int tSTREAMS, typename V, typename T>
using Kernel = void (*)(Packed<T>&, int, V* const (&)[tSTREAMS], V* const (&)[tSTREAMS], int, V, V) noexcept;

template <int tSTREAMS, bool tMIXED, bool tMERGE, bool tSPLIT, typename V, typename T>
Kernel<tSTREAMS, V, T> pickKernel(bool wide, int vectors) noexcept
{
    constexpr bool M = tMIXED, H = tMERGE, S = tSPLIT;
    switch (vectors)
    {
    case 1: return wide ? runAvx2<1, tSTREAMS, M, H, S, V, T> : runBaseline<1, tSTREAMS, M, H, S, V, T>;
    case 2: return wide ? runAvx2<2, tSTREAMS, M, H, S, V, T> : runBaseline<2, tSTREAMS, M, H, S, V, T>;
    case 3: return wide ? runAvx2<3, tSTREAMS, M, H, S, V, T> : runBaseline<3, tSTREAMS, M, H, S, V, T>;
    default: return wide ? runAvx2<4, tSTREAMS, M, H, S, V, T> : runBaseline<4, tSTREAMS, M, H, S, V, T>;
    }
}

// One section's streams into lanes at..: coefficients, kind and histories.
template <typename T, typename tFILTER>
void packSection(Packed<T>& p, int at, const tFILTER* const* filter, const int* slot, bool biquad, int streams) noexcept
{
    using Bits = typename Packed<T>::Bits;
    for (int c = 0; c < streams; ++c)
    {
        const int lane = at + c;
        const tFILTER& f = *filter[c];
        p.h1[lane] = f.x1[slot[c]];
        p.o1[lane] = f.y1[slot[c]];
        if (biquad)
        {
            p.c0[lane] = f.nb0, p.c1[lane] = f.nb1, p.c2[lane] = f.nb2, p.c3[lane] = f.na1, p.c4[lane] = f.na2;
            p.keep[lane] = Bits(-1);
            p.h2[lane] = f.x2[slot[c]];
            p.o2[lane] = f.y2[slot[c]];
        }
        else
        {
            p.c0[lane] = f.gain0, p.c1[lane] = f.gain1, p.c2[lane] = T(0), p.c3[lane] = -f.pole, p.c4[lane] = T(0);
            p.keep[lane] = 0;
            p.h2[lane] = p.o2[lane] = T(0);
        }
    }
}

template <typename T, typename tFILTER>
void putSection(const Packed<T>& p, int at, tFILTER* const* filter, const int* slot, bool biquad, int streams) noexcept
{
    for (int c = 0; c < streams; ++c)
    {
        const int lane = at + c;
        tFILTER& f = *filter[c];
        f.x1[slot[c]] = p.h1[lane];
        f.y1[slot[c]] = p.o1[lane];
        if (biquad)
        {
            f.x2[slot[c]] = p.h2[lane];
            f.y2[slot[c]] = p.o2[lane];
        }
    }
}

// A chunk of sections (after a merging head when there is one) that fits the registers, over
// runs of kMaxRun samples. A split above 0 runs sections split .. count - 1 as a second cascade
// over y beside the first over a.
template <bool tMERGE, typename V, typename tFILTER, int tSTREAMS>
void runChunk(const ovxcCascadeSection<tFILTER, 2 * tSTREAMS>* head, V g1, V g2,
              const ovxcCascadeSection<tFILTER, tSTREAMS>* s, int count, V* const (&a)[tSTREAMS],
              V* const (&y)[tSTREAMS], int n, bool wide, int lanes, int split = 0) noexcept
{
    using T = std::remove_cvref_t<decltype(tFILTER::pole)>;
    constexpr int C = tSTREAMS;
    const int headGroups = tMERGE ? 2 : 0;
    const int groups = headGroups + count;
    const int vectors = (groups * C + lanes - 1) / lanes;
    Packed<T> p;
    p.split = split;
    // Lanes past the last group, up to the end of its register: silent, never read. Their mask
    // too is set: the mixed kernel selects on it in every lane.
    for (int lane = groups * C; lane < vectors * lanes; ++lane)
    {
        p.c0[lane] = p.c1[lane] = p.c2[lane] = p.c3[lane] = p.c4[lane] = p.h1[lane] = p.h2[lane] = p.o1[lane] =
            p.o2[lane] = T(0);
        p.keep[lane] = 0;
    }
    for (int lane = 0; lane < vectors * lanes; ++lane)
    {
        const int group = lane / C;
        p.lag[lane] = T(tMERGE ? (group < 2 ? 0 : 2 * group - 1) : 2 * group);
    }
    bool mixed = false;
    if constexpr (tMERGE)
    {
        packSection(p, 0, head->filter, head->slot, head->biquad, 2 * C);
        mixed = !head->biquad;
    }
    for (int j = 0; j < count; ++j)
    {
        packSection(p, (headGroups + j) * C, s[j].filter, s[j].slot, s[j].biquad, C);
        mixed = mixed || !s[j].biquad;
    }
    // (A merge takes the kernel for mixed kinds whatever its kinds, which serves biquads as well.)
    Kernel<C, V, T> kernel;
    if constexpr (tMERGE)
        kernel = pickKernel<C, true, true, false, V, T>(wide, vectors);
    else if (split > 0)
        kernel = mixed ? pickKernel<C, true, false, true, V, T>(wide, vectors)
                       : pickKernel<C, false, false, true, V, T>(wide, vectors);
    else
        kernel = mixed ? pickKernel<C, true, false, false, V, T>(wide, vectors)
                       : pickKernel<C, false, false, false, V, T>(wide, vectors);
    for (int at = 0; at < n; at += kMaxRun)
    {
        V* runA[C];
        V* runY[C];
        for (int c = 0; c < C; ++c)
        {
            runA[c] = a[c] + at;
            runY[c] = y[c] + at;
        }
        kernel(p, groups, runA, runY, n - at < kMaxRun ? n - at : kMaxRun, g1, g2);
    }
    if constexpr (tMERGE)
        putSection(p, 0, head->filter, head->slot, head->biquad, 2 * C);
    for (int j = 0; j < count; ++j)
        putSection(p, (headGroups + j) * C, s[j].filter, s[j].slot, s[j].biquad, C);
}

// The unit a call runs on, its register's lanes of T, and the sections a chunk takes after
// `groups` head groups: as many as kMaxVectors registers hold (streams never straddle one).
struct Chunking
{
    bool wide;
    int lanes;
    int sections;
};

template <typename T>
Chunking chunking(int streams, int groups) noexcept
{
    const bool wide = ovxVectorUnit::useAvx2();
    const int lanes = (wide ? 32 : 16) / static_cast<int>(sizeof(T));
    return {wide, lanes, kMaxVectors * lanes / streams - groups};
}

} // namespace

template <typename V, typename tFILTER, int tSTREAMS>
void ovxcSectionLanesRun(const ovxcCascadeSection<tFILTER, tSTREAMS>* sections, int count, V* const (&y)[tSTREAMS],
                         int n) noexcept
{
    if (count <= 0 || n <= 0)
        return;
    const Chunking chunks = chunking<std::remove_cvref_t<decltype(tFILTER::pole)>>(tSTREAMS, 0);
    for (int first = 0; first < count; first += chunks.sections)
        runChunk<false, V, tFILTER, tSTREAMS>(nullptr, V(0), V(0), sections + first, std::min(count - first, chunks.sections),
                                       y, y, n, chunks.wide, chunks.lanes);
}

template <typename V, typename tFILTER, int tSTREAMS>
void ovxcSectionLanesMergeRun(const ovxcCascadeSection<tFILTER, 2 * tSTREAMS>& head, V first, V second,
                              const ovxcCascadeSection<tFILTER, tSTREAMS>* sections, int count,
                              V* const (&a)[tSTREAMS], V* const (&y)[tSTREAMS], int n) noexcept
{
    if (count <= 0 || n <= 0)
        return;
    const Chunking chunks = chunking<std::remove_cvref_t<decltype(tFILTER::pole)>>(tSTREAMS, 2);
    const int together = std::min(count, chunks.sections);
    runChunk<true, V, tFILTER, tSTREAMS>(&head, first, second, sections, together, a, y, n, chunks.wide, chunks.lanes);
    ovxcSectionLanesRun<V, tFILTER, tSTREAMS>(sections + together, count - together, y, n);
}

template <typename V, typename tFILTER, int tSTREAMS>
void ovxcSectionLanesPairRun(const ovxcCascadeSection<tFILTER, tSTREAMS>* first, int firstCount,
                             V* const (&y)[tSTREAMS], const ovxcCascadeSection<tFILTER, tSTREAMS>* second,
                             int secondCount, V* const (&z)[tSTREAMS], int n) noexcept
{
    if (n <= 0)
        return;
    const Chunking chunks = chunking<std::remove_cvref_t<decltype(tFILTER::pole)>>(tSTREAMS, 0);
    // Side by side only within two registers: beyond them the kernel's histories and coefficients
    // no longer stay in registers, and one call takes longer than two.
    const int vectors = ((firstCount + secondCount) * tSTREAMS + chunks.lanes - 1) / chunks.lanes;
    if (firstCount <= 0 || secondCount <= 0 || vectors > kPairVectors)
    {
        ovxcSectionLanesRun<V, tFILTER, tSTREAMS>(first, firstCount, y, n);
        ovxcSectionLanesRun<V, tFILTER, tSTREAMS>(second, secondCount, z, n);
        return;
    }
    ovxcCascadeSection<tFILTER, tSTREAMS> both[kMaxLanes];
    std::copy(first, first + firstCount, both);
    std::copy(second, second + secondCount, both + firstCount);
    runChunk<false, V, tFILTER, tSTREAMS>(nullptr, V(0), V(0), both, firstCount + secondCount, y, z, n, chunks.wide,
                                          chunks.lanes, firstCount);
}

// The entry points of one kind of sample and filter and one count of streams C, for the files above
// to build.
using FloatFilter = ovxcGenfilter<float, 0>;
using DoubleFilter = ovxcGenfilter<double, 1>;
#define OVX_SECTION_LANES(V, F, C)                                                                             \
    template void ovxcSectionLanesRun<V, F, C>(const ovxcCascadeSection<F, C>*, int, V* const (&)[C], int) noexcept;
#define OVX_SECTION_LANES_PAIR(V, F, C)                                                                          \
    template void ovxcSectionLanesPairRun<V, F, C>(const ovxcCascadeSection<F, C>*, int, V* const (&)[C],      \
                                                   const ovxcCascadeSection<F, C>*, int, V* const (&)[C],      \
                                                   int) noexcept;
#define OVX_SECTION_LANES_MERGE(V, F, C)                                                                       \
    template void ovxcSectionLanesMergeRun<V, F, C>(const ovxcCascadeSection<F, 2 * C>&, V, V,                  \
                                                    const ovxcCascadeSection<F, C>*, int, V* const (&)[C],   \
                                                    V* const (&)[C], int) noexcept;
