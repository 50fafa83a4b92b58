#include "ovxcSectionLanes.h"

#include "ovxVectorUnit.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace {

constexpr int kMaxVectors = 4;           // more would spill the histories out of the registers
constexpr int kMaxRun = 256;             // samples one kernel call takes
constexpr int kMaxLanes = kMaxVectors * 8;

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

// The cascade over n <= kMaxRun samples: step t moves lane k (section k) on by sample t - 2k.
// Steps where some section has no sample (the first 2 (count - 1) and the last as many) keep the
// histories of those lanes; the steps in between run without that test. The next section's input
// is this section's result two steps back: o2 while every lane moves, a copy of it otherwise.
template <int tBYTES, int tVECTORS, int tSTREAMS, bool tMIXED, typename V, typename T>
[[gnu::always_inline]] inline void runKernel(Packed<T>& p, int count, V* const (&y)[tSTREAMS], int n) noexcept
{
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

    const int steps = 2 * (count - 1);
    // Where the last section's lanes sit in the last kSpan registers.
    const int outLane = (count - 1) * C - (NV - kSpan) * kL;
    W out[kMaxRun][kSpan];
    W p1[NV] = {}, p2[NV] = {};   // results of the last two steps, while some lanes wait
    const T end = T(n);
    using Bits = typename Packed<T>::Bits;
    constexpr Bits kMagnitude = std::numeric_limits<Bits>::max();
    constexpr T kSmallest = sizeof(T) == 4 ? T(std::numeric_limits<float>::min()) : T(0x1p-1021);

    auto step = [&](auto masked, int t) __attribute__((always_inline)) {
        constexpr bool kMasked = decltype(masked)::value;
        W x[kSpan] = {};
        if (t < n)
            forEach<C>([&](auto c) __attribute__((always_inline)) {
                constexpr int lane = C >= kL ? c : kL - C + c;
                x[lane / kL][lane % kL] = static_cast<T>(y[c][t]);
            });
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
            if constexpr (!std::is_same_v<T, V>)
                in[j] = __builtin_convertvector(__builtin_convertvector(in[j], typename U::Narrow), W);
        });
        forEach<NV>([&](auto j) __attribute__((always_inline)) {
            W older = h2[j], oldest = o2[j];
            if constexpr (tMIXED)
            {
                older = reinterpret_cast<W>(reinterpret_cast<I>(older) & keep[j]);
                oldest = reinterpret_cast<W>(reinterpret_cast<I>(oldest) & keep[j]);
            }
            // The biquad step's sum, left to right, and its flush (a zero or a value below the
            // smallest kept magnitude becomes +0).
            W v = c0[j] * in[j] + c1[j] * h1[j] + c2[j] * older - c3[j] * o1[j] - c4[j] * oldest;
            const I bits = reinterpret_cast<I>(v);
            const I tiny = reinterpret_cast<W>(bits & kMagnitude) < kSmallest;
            v = reinterpret_cast<W>(bits & ~tiny);
            if constexpr (kMasked)
            {
                const W behind = T(t) - lag[j];
                const I moving = behind >= T(0) && behind < end;
                h2[j] = moving ? h1[j] : h2[j];
                h1[j] = moving ? in[j] : h1[j];
                o2[j] = moving ? o1[j] : o2[j];
                o1[j] = moving ? v : o1[j];
                p2[j] = p1[j];
                p1[j] = v;
            }
            else
            {
                h2[j] = h1[j];
                h1[j] = in[j];
                o2[j] = o1[j];
                o1[j] = v;
            }
        });
        if (t >= steps)
            forEach<kSpan>([&](auto k) __attribute__((always_inline)) {
                out[t - steps][k] = kMasked ? p1[NV - kSpan + k] : o1[NV - kSpan + k];
            });
    };

    const int total = n + steps;
    int t = 0;
    for (; t < steps; ++t)
        step(std::true_type{}, t);
    if (t < n)
    {
        for (; t < n; ++t)
            step(std::false_type{}, t);
        forEach<NV>([&](auto j) __attribute__((always_inline)) {
            p1[j] = o1[j];
            p2[j] = o2[j];
        });
    }
    for (; t < total; ++t)
        step(std::true_type{}, t);

    const unsigned char* const results = reinterpret_cast<const unsigned char*>(out) + sizeof(T) * outLane;
    for (int c = 0; c < C; ++c)
        for (int i = 0; i < n; ++i)
        {
            T v;
            std::memcpy(&v, results + sizeof(T) * (i * kSpan * kL + c), sizeof(T));
            y[c][i] = static_cast<V>(v);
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

template <int tVECTORS, int tSTREAMS, bool tMIXED, typename V, typename T>
void runBaseline(Packed<T>& p, int count, V* const (&y)[tSTREAMS], int n) noexcept
{
    if constexpr (kFits<T, 16, tVECTORS, tSTREAMS>)
        runKernel<16, tVECTORS, tSTREAMS, tMIXED>(p, count, y, n);
}

template <int tVECTORS, int tSTREAMS, bool tMIXED, typename V, typename T>
OVX_TARGET_AVX2 void runAvx2(Packed<T>& p, int count, V* const (&y)[tSTREAMS], int n) noexcept
{
    if constexpr (kFits<T, 32, tVECTORS, tSTREAMS>)
        runKernel<32, tVECTORS, tSTREAMS, tMIXED>(p, count, y, n);
}

template <int tSTREAMS, typename V, typename T>
using Kernel = void (*)(Packed<T>&, int, V* const (&)[tSTREAMS], int) noexcept;

template <int tSTREAMS, bool tMIXED, typename V, typename T>
Kernel<tSTREAMS, V, T> pickKernel(bool wide, int vectors) noexcept
{
    switch (vectors)
    {
    case 1: return wide ? runAvx2<1, tSTREAMS, tMIXED, V, T> : runBaseline<1, tSTREAMS, tMIXED, V, T>;
    case 2: return wide ? runAvx2<2, tSTREAMS, tMIXED, V, T> : runBaseline<2, tSTREAMS, tMIXED, V, T>;
    case 3: return wide ? runAvx2<3, tSTREAMS, tMIXED, V, T> : runBaseline<3, tSTREAMS, tMIXED, V, T>;
    default: return wide ? runAvx2<4, tSTREAMS, tMIXED, V, T> : runBaseline<4, tSTREAMS, tMIXED, V, T>;
    }
}

} // namespace

template <typename V, typename tFILTER, int tSTREAMS>
void ovxcSectionLanesRun(const ovxcCascadeSection<tFILTER, tSTREAMS>* sections, int count, V* const (&y)[tSTREAMS],
                         int n) noexcept
{
    using T = std::remove_cvref_t<decltype(tFILTER::pole)>;
    using Bits = typename Packed<T>::Bits;
    constexpr int C = tSTREAMS;
    if (count <= 0 || n <= 0)
        return;
    const bool wide = ovxVectorUnit::useAvx2();
    const int lanes = (wide ? 32 : 16) / static_cast<int>(sizeof(T));
    // Sections a chunk takes: as many as kMaxVectors registers hold (streams never straddle one).
    const int perChunk = kMaxVectors * lanes / C;
    for (int first = 0; first < count; first += perChunk)
    {
        const int k = count - first < perChunk ? count - first : perChunk;
        const ovxcCascadeSection<tFILTER, C>* s = sections + first;
        Packed<T> p{};
        bool mixed = false;
        for (int lane = 0; lane < kMaxLanes; ++lane)
            p.lag[lane] = T(2 * (lane / C));
        for (int j = 0; j < k; ++j)
            for (int c = 0; c < C; ++c)
            {
                const int lane = j * C + c;
                const tFILTER& f = *s[j].filter[c];
                const int slot = s[j].slot[c];
                p.h1[lane] = f.x1[slot];
                p.o1[lane] = f.y1[slot];
                if (s[j].biquad)
                {
                    p.c0[lane] = f.nb0, p.c1[lane] = f.nb1, p.c2[lane] = f.nb2, p.c3[lane] = f.na1, p.c4[lane] = f.na2;
                    p.keep[lane] = Bits(-1);
                    p.h2[lane] = f.x2[slot];
                    p.o2[lane] = f.y2[slot];
                }
                else
                {
                    p.c0[lane] = f.gain0, p.c1[lane] = f.gain1, p.c2[lane] = T(0), p.c3[lane] = -f.pole;
                    p.c4[lane] = T(0);
                    mixed = true;
                }
            }
        const int vectors = (k * C + lanes - 1) / lanes;
        const auto kernel = mixed ? pickKernel<C, true, V, T>(wide, vectors) : pickKernel<C, false, V, T>(wide, vectors);
        for (int at = 0; at < n; at += kMaxRun)
        {
            V* run[C];
            for (int c = 0; c < C; ++c)
                run[c] = y[c] + at;
            kernel(p, k, run, n - at < kMaxRun ? n - at : kMaxRun);
        }
        for (int j = 0; j < k; ++j)
            for (int c = 0; c < C; ++c)
            {
                const int lane = j * C + c;
                tFILTER& f = *s[j].filter[c];
                const int slot = s[j].slot[c];
                f.x1[slot] = p.h1[lane];
                f.y1[slot] = p.o1[lane];
                if (s[j].biquad)
                {
                    f.x2[slot] = p.h2[lane];
                    f.y2[slot] = p.o2[lane];
                }
            }
    }
}

using FloatFilter = ovxcGenfilter<float, 0>;
using DoubleFilter = ovxcGenfilter<double, 1>;
#define OVX_SECTION_LANES(V, F)                                                                                      \
    template void ovxcSectionLanesRun<V, F, 1>(const ovxcCascadeSection<F, 1>*, int, V* const (&)[1], int) noexcept; \
    template void ovxcSectionLanesRun<V, F, 2>(const ovxcCascadeSection<F, 2>*, int, V* const (&)[2], int) noexcept; \
    template void ovxcSectionLanesRun<V, F, 4>(const ovxcCascadeSection<F, 4>*, int, V* const (&)[4], int) noexcept;
OVX_SECTION_LANES(float, FloatFilter)
OVX_SECTION_LANES(float, DoubleFilter)
OVX_SECTION_LANES(double, DoubleFilter)
#undef OVX_SECTION_LANES
