/*
 * Fills, repairs and inverts the tables that the header's lookups read. A build samples a curve
 * into storage owned by the holder, and each later edit of the entries ends in refreshSlopes, so
 * the straight lines beyond both ends follow the stored points. Range, step and end slopes exist
 * once per holder, not per table: with two tables, the last one built or edited sets them for
 * both.
 */
#include "ovxcAutoLut.h"

#include <cmath>
#include <cstring>
#include <type_traits>

template <int size, int tables, typename tFLOAT, int tQUALITYMODE>
ovxcAutoLut<size, tables, tFLOAT, tQUALITYMODE>::ovxcAutoLut()
    : m_highSlope(0), m_lowSlope(0), m_step(0), m_invStep(0), m_low(0), m_high(0)
{
    for (int t = 0; t < tables; ++t)
        m_data[t] = nullptr;
}

template <int size, int tables, typename tFLOAT, int tQUALITYMODE>
void ovxcAutoLut<size, tables, tFLOAT, tQUALITYMODE>::build(tFLOAT lo, tFLOAT hi,
                                                            ovxcLutTransferFunction<tFLOAT, tQUALITYMODE>& source,
                                                            bool normalise, int t)
{
    // Storage: a rebuild overwrites the table in place, so only the first build of a table (or one
    // after release) reaches the allocator.
    ovxcSampleBuffer<tFLOAT>& storage = m_buffers[t];
    if (!(storage.owns && storage.data != nullptr && storage.capacity == size))
        storage.reallocate(size);
    else
        storage.clear();
    tFLOAT* p = storage.data;
    m_data[t] = p;

    m_low = lo;
    m_high = hi;
    m_highSlope = 0;
    m_lowSlope = 0;
    // Dividing by size, not size - 1, leaves hi itself outside the table: over 0 to 128 with 128
    // entries the step is 1 and the last entry lies at 127.
    m_step = (hi - lo) * (tFLOAT(1) / tFLOAT(size));
    m_invStep = tFLOAT(1) / m_step;

    // The input grows by repeated addition, as the stored curves were always sampled.
    tFLOAT x = lo;
    bool saturated = false;
    for (int i = 0; i < size; ++i, x += m_step)
    {
        // Once a value passes kSaturation the curve is not evaluated again, and m_highSlope holds
        // the last accepted rise. Values 100, 150000, 200000 store 100, 150000, then 299900,
        // 449800 and so on, rising by 149900 each.
        if (!saturated)
        {
            const tFLOAT v = source.transfer(x);
            if (v > tFLOAT(kSaturation))
                saturated = true;
            else
            {
                p[i] = v;
                if (i > 0)
                    m_highSlope = v - p[i - 1];
                continue;
            }
        }
        if (i > 0)
            p[i] = p[i - 1] + m_highSlope;
    }

    if (normalise)
    {
        // A table that never rises above 0 cannot be normalised to 10: leave it as it is.
        const tFLOAT last = p[size - 1];
        const tFLOAT factor = tFLOAT(10) / last;
        if (last > tFLOAT(0) && factor != tFLOAT(1))
            for (int i = 0; i < size; ++i)
                p[i] *= factor;
    }
    // Needed even without normalising: m_highSlope served as the running rise above, and
    // m_lowSlope is still 0.
    refreshSlopes(t);
}

template <int size, int tables, typename tFLOAT, int tQUALITYMODE>
void ovxcAutoLut<size, tables, tFLOAT, tQUALITYMODE>::copyFrom(const ovxcAutoLut& other)
{
    for (int t = 0; t < tables; ++t)
    {
        // A table the other holder lacks is only unhooked here; its storage stays for a later
        // build to reuse.
        if (other.m_data[t] == nullptr)
        {
            m_data[t] = nullptr;
            continue;
        }
        ovxcSampleBuffer<tFLOAT>& storage = m_buffers[t];
        if (!(storage.owns && storage.data != nullptr && storage.capacity == size))
            storage.reallocate(size);
        std::memcpy(storage.data, other.m_data[t], sizeof(tFLOAT) * size);
        m_data[t] = storage.data;
    }
    // Copied, not recomputed, since in a holder with several tables they may belong to any one of
    // them.
    m_highSlope = other.m_highSlope;
    m_lowSlope = other.m_lowSlope;
    m_step = other.m_step;
    m_invStep = other.m_invStep;
    m_low = other.m_low;
    m_high = other.m_high;
}

// A forward difference through the ordinary lookup rule, so it also works beyond the ends, where
// it gives the end slope per unit of input, up to rounding. Without a table both reads are 0 and
// so is the result.
template <int size, int tables, typename tFLOAT, int tQUALITYMODE>
tFLOAT ovxcAutoLut<size, tables, tFLOAT, tQUALITYMODE>::slope(tFLOAT x, int t) const noexcept
{
    // x + 0.01 is formed in double in every instance, then taken to the sample type.
    const tFLOAT x2 = static_cast<tFLOAT>(static_cast<double>(x) + 0.01);
    const tFLOAT upper = lookupPosition((x2 - m_low) * m_invStep, t);
    const tFLOAT lower = lookup(x, t);
    return static_cast<tFLOAT>((static_cast<double>(upper) - static_cast<double>(lower)) / 0.01);
}

template <int size, int tables, typename tFLOAT, int tQUALITYMODE>
tFLOAT ovxcAutoLut<size, tables, tFLOAT, tQUALITYMODE>::inverseLookup(tFLOAT y, int t, bool* found) const noexcept
{
    if (found)
        *found = false;
    const tFLOAT* p = m_data[t];
    // Written as a negation so that a NaN at either end is refused along with a flat or falling
    // table.
    if (p == nullptr || !(p[0] < p[size - 1]))
        return tFLOAT(0);
    // The scan stops at the first entry that reaches y, so where the table dips and rises again
    // the lowest crossing wins. A NaN y matches no entry and ends at 0 with found still false.
    for (int i = 1; i < size; ++i)
    {
        if (y <= p[i])
        {
            // The difference serves as the weight directly, in table units: this is the inverse
            // every stored operating point was computed with.
            using Wide = std::conditional_t<std::is_same_v<tFLOAT, float>, float, long double>;
            const Wide d = Wide(p[i]) - Wide(y);
            // Reduces to (i - d) steps from m_low: with i = 5, p[5] = 3.5, y = 3.25 and a step of
            // 0.1, d is 0.25, the position 4.75 and the result m_low + 0.475.
            const Wide w = (Wide(i - 1) * d + Wide(i) * (Wide(1) - d)) / Wide(m_invStep);
            if (found)
                *found = true;
            return static_cast<tFLOAT>(Wide(m_low) + w);
        }
    }
    return tFLOAT(0);
}

template <int size, int tables, typename tFLOAT, int tQUALITYMODE>
void ovxcAutoLut<size, tables, tFLOAT, tQUALITYMODE>::scaleTable(int t, tFLOAT factor) noexcept
{
    tFLOAT* p = m_data[t];
    if (p == nullptr)
        return;
    if (factor != tFLOAT(1))
        for (int i = 0; i < size; ++i)
            p[i] *= factor;
    // Runs for a factor of 1 too, which makes table t the one the shared end slopes describe.
    refreshSlopes(t);
}

template <int size, int tables, typename tFLOAT, int tQUALITYMODE>
int ovxcAutoLut<size, tables, tFLOAT, tQUALITYMODE>::replaceNonFinite(int t) noexcept
{
    tFLOAT* p = m_data[t];
    if (p == nullptr)
        return 0;
    // Finds the end of a leading run of bad entries, which have no finite predecessor to copy. If
    // nothing is finite, first equals size and the whole table becomes 0.
    int first = 0;
    while (first < size && !std::isfinite(p[first]))
        ++first;
    const tFLOAT lead = first < size ? p[first] : tFLOAT(0);
    int replaced = 0;
    for (int i = 0; i < size; ++i)
    {
        if (std::isfinite(p[i]))
            continue;
        // Going upwards, p[i - 1] is already repaired, so one good value fills a whole run: NaN,
        // inf, 2, NaN, 5 becomes 2, 2, 2, 2, 5 and the count is 3.
        p[i] = i < first ? lead : p[i - 1];
        ++replaced;
    }
    refreshSlopes(t);
    return replaced;
}

template <int size, int tables, typename tFLOAT, int tQUALITYMODE>
void ovxcAutoLut<size, tables, tFLOAT, tQUALITYMODE>::release()
{
    for (int t = 0; t < tables; ++t)
    {
        m_buffers[t].release();
        // Lookups test this pointer, so clearing it makes them return 0 instead of reading freed
        // storage. Range and slopes keep their old values until the next build.
        m_data[t] = nullptr;
    }
}

// Table t must exist, as nothing here checks for null; callers return early or have just built it.
// The class's size >= 2 assertion keeps both differences inside the table.
template <int size, int tables, typename tFLOAT, int tQUALITYMODE>
void ovxcAutoLut<size, tables, tFLOAT, tQUALITYMODE>::refreshSlopes(int t) noexcept
{
    const tFLOAT* p = m_data[t];
    m_highSlope = p[size - 1] - p[size - 2];
    m_lowSlope = p[1] - p[0];
}

// The member bodies live in this file, so a shape links only if it is instantiated here. Keep the
// list in step with the extern declarations in the header.
#define OVX_AUTOLUT_INSTANCE(S, N)                             \
    template class ovxcAutoLut<S, N, float, 0>;                \
    template class ovxcAutoLut<S, N, double, 1>;
OVX_AUTOLUT_INSTANCE(128, 1)
OVX_AUTOLUT_INSTANCE(1024, 1)
OVX_AUTOLUT_INSTANCE(2048, 1)
OVX_AUTOLUT_INSTANCE(4096, 1)
OVX_AUTOLUT_INSTANCE(4096, 2)
OVX_AUTOLUT_INSTANCE(8192, 1)
#undef OVX_AUTOLUT_INSTANCE
template class ovxcAutoLut<4096, 1, double, 0>;
