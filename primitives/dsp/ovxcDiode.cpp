#include "ovxcDiode.h"

#include "ovxcLutLanes.h"

#include <algorithm>

namespace {

// Smoothing: a centred moving mean of up to 2 x 10 + 1 entries; the last ten entries continue the
// slope at the end of the smoothed part in a straight line.
constexpr int kHalfWindow = 10;

struct DiodeType
{
    float threshold;
    float sharpness;
};
constexpr DiodeType kDiodeTypes[] = {
    {0.48f, 25.0f}, {0.07f, 25.0f}, {2.8f, 10.0f}, {0.1f, 2.5f}, {0.8f, 0.1f}, {0.4f, 0.02f},
    {0.8f, 0.4f},   {1.6f, 25.0f},  {0.5f, 2.5f},  {0.5f, 10.0f}, {1.6f, 25.0f},
};
constexpr int kDiodeTypeCount = static_cast<int>(sizeof(kDiodeTypes) / sizeof(kDiodeTypes[0]));

} // namespace

template <typename tFLOAT, int tQUALITYMODE>
ovxcDiode<tFLOAT, tQUALITYMODE>::ovxcDiode() : m_sharpness(0), m_invSharpness(1), m_threshold(0), m_tableRange(1)
{
}

template <typename tFLOAT, int tQUALITYMODE>
ovxcDiodeRecord* ovxcDiode<tFLOAT, tQUALITYMODE>::clearRecord(ovxcDiodeRecord* record) noexcept
{
    if (record)
        *record = ovxcDiodeRecord();
    return record;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcDiode<tFLOAT, tQUALITYMODE>::setDefaultRecord(int type, ovxcDiodeRecord* record) noexcept
{
    if (record == nullptr)
        return;
    if (type >= 1 && type <= kDiodeTypeCount)
    {
        record->threshold = kDiodeTypes[type - 1].threshold;
        record->sharpness = kDiodeTypes[type - 1].sharpness;
    }
    record->normalise = false;
    record->diodeType = type;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcDiode<tFLOAT, tQUALITYMODE>::configure(tFLOAT /*sampleRate*/, const ovxcDiodeRecord* record, bool smooth)
{
    if (record == nullptr)
        return;
    m_record = *record;
    // A negative sharpness would take the logarithm of a negative number inside the range.
    const float sharpness = std::max(ovxCrackers::fixFloat(m_record.sharpness), 0.0f);
    m_sharpness = tFLOAT(sharpness);
    m_invSharpness = sharpness != 0.0f ? tFLOAT(1) / m_sharpness : tFLOAT(1);
    m_threshold = tFLOAT(ovxCrackers::fixFloat(m_record.threshold));
    m_tableRange = tFLOAT(kTableRange);

    // The build skips normalising a table whose last entry is not positive (a threshold of 0 or
    // below would divide by 0 or flip the curve).
    m_table.build(tFLOAT(0), m_tableRange, *this, ovxcRecordSwitch::isOn(m_record.normalise), 0);
    m_table.replaceNonFinite(0);
    if (smooth)
        smoothTable();
}

// In place: the entries before j are kept as they were in a small ring, those from j on are still
// unsmoothed in the table.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcDiode<tFLOAT, tQUALITYMODE>::smoothTable() noexcept
{
    tFLOAT* p = m_table.table(0);
    tFLOAT before[kHalfWindow] = {};
    const int lastMean = kTableSize - 1 - kHalfWindow;  // 8181: every later entry is on the line
    for (int j = 0; j <= lastMean; ++j)
    {
        const int n = std::min(j, kHalfWindow);
        tFLOAT sum = 0;
        for (int i = j - n; i < j; ++i)
            sum += before[i % kHalfWindow];
        for (int i = j; i <= j + n; ++i)
            sum += p[i];
        before[j % kHalfWindow] = p[j];
        p[j] = sum / tFLOAT(2 * n + 1);
    }
    const tFLOAT rise = p[lastMean] - p[lastMean - 1];
    for (int j = lastMean + 1; j < kTableSize; ++j)
        p[j] = p[j - 1] + rise;
    m_table.scaleTable(0, tFLOAT(1));
}

namespace {

// ovxcDiode::process lane by lane: the lookup on the magnitude, then the sign bit flipped where
// the sample is not at least 0 (NaN included), as the single step flips it.
template <typename Table, typename T>
OVX_TARGET_AVX2 int diodeRunAvx2(const Table& table, const T* x, T* y, int n) noexcept
{
    using W = ovxcWideLanes<T>;
    using V = typename W::V;
    using Bits = typename W::Bits;
    const T low = table.m_low, invStep = table.m_invStep;
    const Bits sign = reinterpret_cast<Bits>(W::all(T(-0.0)));
    int i = 0;
    for (; i + W::kCount <= n; i += W::kCount)
    {
        const V v = W::load(x + i);
        const V magnitude = ovxcLookupPositionLanes<Table, T>(table, (W::magnitude(v) - low) * invStep);
        const Bits flip = ~reinterpret_cast<Bits>(v >= T(0)) & sign;
        W::store(y + i, reinterpret_cast<V>(reinterpret_cast<Bits>(magnitude) ^ flip));
    }
    // The upper halves of the wide registers cleared before scalar code runs on.
    _mm256_zeroupper();
    return i;
}

} // namespace

template <typename tFLOAT, int tQUALITYMODE>
void ovxcDiode<tFLOAT, tQUALITYMODE>::processRun(const tFLOAT* x, tFLOAT* y, int n) const noexcept
{
    int i = 0;
    if (ovxVectorUnit::useAvx2() && m_table.hasTable(0))
        i = diodeRunAvx2(m_table, x, y, n);
    for (; i < n; ++i)
        y[i] = process(x[i]);
}

template class ovxcDiode<float, 0>;
template class ovxcDiode<double, 1>;
