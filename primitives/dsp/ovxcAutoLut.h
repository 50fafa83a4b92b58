#pragma once
// Transfer-function tables: every table-driven nonlinearity derives from ovxcLutTransferFunction and
// exposes its curve as transfer(x); an ovxcAutoLut evaluates that curve once, at configuration time,
// into tables of equally spaced points, and the sample loop reads them with linear interpolation
// inside the range and straight-line continuation beyond both ends. Tables are never stored.
//
// Threads: a holder belongs to its owner. build, scaleTable, replaceNonFinite and release run in the
// owner's configuration (build allocates only the first time, later builds reuse the storage); the
// lookups are allocation-free, lock-free and safe on the audio thread.

#include "ovxcSampleBuffer.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

template <typename tFLOAT, int tQUALITYMODE>
class ovxcLutTransferFunction
{
public:
    virtual ~ovxcLutTransferFunction() = default;
    // The curve: pure, evaluated by the table build (and by owners' searches) only.
    virtual tFLOAT transfer(tFLOAT x) = 0;
};

// A polymorphic probe without data; the tube editor's plotting logger derives from it.
class ovxFlogger
{
public:
    virtual ~ovxFlogger() = default;
};

template <int size, int tables, typename tFLOAT, int tQUALITYMODE>
class ovxcAutoLut
{
    static_assert(size >= 2 && tables >= 1);

public:
    static constexpr int kSize = size;
    static constexpr int kTables = tables;
    // A curve value above this saturates the build: the rest continues on the last rise.
    static constexpr float kSaturation = 190000.0f;

    // No storage until the first build. Any thread.
    ovxcAutoLut();
    virtual ~ovxcAutoLut() { release(); }
    ovxcAutoLut(const ovxcAutoLut&) = delete;
    ovxcAutoLut& operator=(const ovxcAutoLut&) = delete;

    // Fills table t from source over [lo, hi) and sets the holder's range, step and end slopes.
    // Configuration only; allocates size + 32 samples the first time table t is built.
    void build(tFLOAT lo, tFLOAT hi, ovxcLutTransferFunction<tFLOAT, tQUALITYMODE>& source, bool normalise, int t);

    // Table position (in steps from entry 0) of an input.
    tFLOAT position(tFLOAT x) const noexcept { return (x - m_low) * m_invStep; }

    // Value of table t at input x. Audio thread. A NaN input yields NaN; no table yields 0.
    tFLOAT lookup(tFLOAT x, int t) const noexcept { return lookupPosition(position(x), t); }

    // Value of table t at table position c (interpolated; continued on the end slopes outside).
    // The branch is chosen in floating point, so a huge or infinite position never reaches an
    // integer conversion.
    tFLOAT lookupPosition(tFLOAT c, int t) const noexcept
    {
        const tFLOAT* p = m_data[t];
        if (p == nullptr)
            return tFLOAT(0);
        if (c >= tFLOAT(0) && c < tFLOAT(size - 1))
        {
            const int i = static_cast<int>(c);
            const tFLOAT f = c - tFLOAT(i);
            return (tFLOAT(1) - f) * p[i] + f * p[i + 1];
        }
        if (c < tFLOAT(0))
            return p[0] + c * m_lowSlope;
        if (c >= tFLOAT(size - 1))
            return p[size - 1] + (c - tFLOAT(size - 1)) * m_highSlope;
        return c;  // NaN
    }

    // A table position held as an entry index and an offset from it. The owners of a stage read
    // their tables around its operating point: in a position formed as one number the point's
    // hundreds of steps would take all but a few bits of a small signal's offset (a grid signal of
    // a tenth of a millivolt beside a bias of 28 V, in single precision), so a quiet note would
    // come out on a grid of rounding steps.
    struct Anchor
    {
        int index = 0;
        tFLOAT offset = 0;  // in steps, 0 <= offset < 1 for an input inside the table
    };

    // The position of input x as an anchor, computed in double precision. An input whose position
    // is not finite or lies far outside the table keeps the whole position as its offset. Any
    // thread outside a build; no allocation.
    Anchor anchorAt(tFLOAT x) const noexcept
    {
        const double c = (static_cast<double>(x) - static_cast<double>(m_low)) * static_cast<double>(m_invStep);
        Anchor a;
        if (c >= -double(size) && c <= 2.0 * double(size))
        {
            a.index = static_cast<int>(std::floor(c));
            a.offset = static_cast<tFLOAT>(c - a.index);
        }
        else
            a.offset = static_cast<tFLOAT>(c);
        return a;
    }

    // Value of table t at position index + offset (the lookupPosition rule, with the entry and the
    // weight taken from the index and the offset, so that the offset keeps its bits). Audio thread.
    tFLOAT lookupNear(int index, tFLOAT offset, int t) const noexcept
    {
        const tFLOAT* p = m_data[t];
        if (p == nullptr)
            return tFLOAT(0);
        int i = index;
        tFLOAT f = offset;
        if (!(f >= tFLOAT(0) && f < tFLOAT(1)))
        {
            // Whole steps away from the anchor's entry; a huge or NaN offset is never converted.
            if (!(f > -tFLOAT(size) && f < tFLOAT(size)))
                return lookupPosition(tFLOAT(index) + f, t);
            const tFLOAT whole = std::floor(f);
            i += static_cast<int>(whole);
            f -= whole;
        }
        if (i >= 0 && i < size - 1)
            return (tFLOAT(1) - f) * p[i] + f * p[i + 1];
        return lookupPosition(tFLOAT(i) + f, t);  // beyond the ends: the end slopes
    }

    // lookupNear less the value at the anchor's entry (offset 0), formed from differences of
    // entries: near the anchor the result keeps the bits a small offset carries, where the value
    // itself (a plate at hundreds of volts, say) would round them away. Audio thread.
    tFLOAT lookupNearRelative(int index, tFLOAT offset, int t) const noexcept
    {
        const tFLOAT* p = m_data[t];
        if (p == nullptr)
            return tFLOAT(0);
        // |offset| < size is false for a NaN; the floor of an offset inside [0, 1) is 0, which
        // leaves index and offset as they are.
        if (index >= 0 && index < size - 1 && std::fabs(offset) < tFLOAT(size))
        {
            const WholeSteps whole = wholeSteps(offset);
            const int i = index + whole.steps;
            const tFLOAT f = offset - whole.value;
            if (static_cast<unsigned>(i) < static_cast<unsigned>(size - 1))
                return (p[i] - p[index]) + f * (p[i + 1] - p[i]);
        }
        return lookupNear(index, offset, t) - lookupPosition(tFLOAT(index), t);
    }

    // std::floor of x (|x| < 2^22) as a number and as an int, without a branch on x: x plus
    // 1.5 x 2^(mantissa bits) lands on one of the two integers next to x, whatever the rounding
    // mode, and holds it in its low bits; one step down where that lies above x. Audio thread.
    struct WholeSteps
    {
        tFLOAT value;
        int steps;
    };
    static WholeSteps wholeSteps(tFLOAT x) noexcept
    {
        constexpr bool kSingle = sizeof(tFLOAT) == 4;
        constexpr tFLOAT kShift = kSingle ? tFLOAT(12582912.0) : tFLOAT(6755399441055744.0);
#ifdef __SSE2__
        // The select made with a mask: a branch on the comparison would be taken at random.
        if constexpr (kSingle)
        {
            const __m128 v = _mm_set1_ps(x);  // a lane copy: set_ss would clear the others on a detour
            const __m128 shifted = _mm_add_ss(v, _mm_set_ss(kShift));
            const __m128 nearest = _mm_sub_ss(shifted, _mm_set_ss(kShift));
            const __m128 above = _mm_cmplt_ss(v, nearest);
            const __m128 value = _mm_sub_ss(nearest, _mm_and_ps(above, _mm_set_ss(1.0f)));
            const int steps = _mm_cvtsi128_si32(_mm_castps_si128(shifted)) - std::bit_cast<std::int32_t>(float(kShift)) +
                              _mm_cvtsi128_si32(_mm_castps_si128(above));
            return {_mm_cvtss_f32(value), steps};
        }
        else
        {
            const __m128d v = _mm_set1_pd(x);
            const __m128d shifted = _mm_add_sd(v, _mm_set_sd(kShift));
            const __m128d nearest = _mm_sub_sd(shifted, _mm_set_sd(kShift));
            const __m128d above = _mm_cmplt_sd(v, nearest);
            const __m128d value = _mm_sub_sd(nearest, _mm_and_pd(above, _mm_set_sd(1.0)));
            const long long steps = _mm_cvtsi128_si64(_mm_castpd_si128(shifted)) -
                                    std::bit_cast<std::int64_t>(double(kShift)) +
                                    _mm_cvtsi128_si64(_mm_castpd_si128(above));
            return {_mm_cvtsd_f64(value), static_cast<int>(steps)};
        }
#else
        using Bits = std::conditional_t<kSingle, std::int32_t, std::int64_t>;
        const tFLOAT shifted = x + kShift;
        const tFLOAT nearest = shifted - kShift;
        const bool above = nearest > x;
        const int steps = static_cast<int>(std::bit_cast<Bits>(shifted) - std::bit_cast<Bits>(kShift)) - int(above);
        return {nearest - (above ? tFLOAT(1) : tFLOAT(0)), steps};
#endif
    }

    // (lookup(x + 0.01) - lookup(x)) / 0.01. Configuration and per-sample use.
    tFLOAT slope(tFLOAT x, int t) const noexcept;

    // The input at which rising table t reaches y; 0 (found cleared) when the table does not rise
    // from its first to its last entry or never reaches y. Configuration only.
    tFLOAT inverseLookup(tFLOAT y, int t, bool* found = nullptr) const noexcept;

    // Multiplies table t by factor (when not 1) and recomputes the end slopes from table t.
    void scaleTable(int t, tFLOAT factor) noexcept;

    // Replaces every infinite or NaN entry of table t by its nearest finite predecessor (the first
    // finite entry for a leading run; 0 when none is finite) and recomputes the end slopes.
    // Returns how many entries it replaced. Configuration only.
    int replaceNonFinite(int t) noexcept;

    // Frees every table's storage; no table exists until the next build. Configuration only.
    void release();

    // Exchanges every table, range and slope with another holder of the same shape: a table built
    // aside takes the place of the one in use. No allocation, no copy of entries.
    void swap(ovxcAutoLut& other) noexcept
    {
        for (int t = 0; t < tables; ++t)
        {
            m_buffers[t].swap(other.m_buffers[t]);
            std::swap(m_data[t], other.m_data[t]);
        }
        std::swap(m_highSlope, other.m_highSlope);
        std::swap(m_lowSlope, other.m_lowSlope);
        std::swap(m_step, other.m_step);
        std::swap(m_invStep, other.m_invStep);
        std::swap(m_low, other.m_low);
        std::swap(m_high, other.m_high);
    }

    // Every table, range and slope of another holder of the same shape, entry for entry: a holder
    // that would build what the other has built takes it instead. Allocates only where this one has
    // no storage yet (as a first build does). Configuration only.
    void copyFrom(const ovxcAutoLut& other);

    bool hasTable(int t) const noexcept { return m_data[t] != nullptr; }
    tFLOAT* table(int t) noexcept { return m_data[t]; }
    const tFLOAT* table(int t) const noexcept { return m_data[t]; }

    // Public like the filters' coefficients: owners inline the lookup rule in their sample loops.
    ovxcSampleBuffer<tFLOAT> m_buffers[tables];
    tFLOAT* m_data[tables];
    tFLOAT m_highSlope;  // entry size-1 minus entry size-2 (rise per step)
    tFLOAT m_lowSlope;   // entry 1 minus entry 0
    tFLOAT m_step;       // input distance between neighbouring entries
    tFLOAT m_invStep;
    tFLOAT m_low;        // input of entry 0
    tFLOAT m_high;       // end of the range; entry size-1 lies at m_high - m_step

private:
    void refreshSlopes(int t) noexcept;
};

#define OVX_AUTOLUT_EXTERN(S, N)                                      \
    extern template class ovxcAutoLut<S, N, float, 0>;                \
    extern template class ovxcAutoLut<S, N, double, 1>;
OVX_AUTOLUT_EXTERN(128, 1)
OVX_AUTOLUT_EXTERN(1024, 1)
OVX_AUTOLUT_EXTERN(2048, 1)
OVX_AUTOLUT_EXTERN(4096, 1)
OVX_AUTOLUT_EXTERN(4096, 2)
OVX_AUTOLUT_EXTERN(8192, 1)
#undef OVX_AUTOLUT_EXTERN
extern template class ovxcAutoLut<4096, 1, double, 0>;
