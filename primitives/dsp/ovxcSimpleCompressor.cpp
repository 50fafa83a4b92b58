#include "ovxcSimpleCompressor.h"

#include <cmath>
#include <utility>

template <typename tFLOAT, int tQUALITYMODE>
ovxcSimpleCompressor<tFLOAT, tQUALITYMODE>::ovxcSimpleCompressor()
    : smoothedLevel(0), knee(0), inverseKnee(1), threshold(0), sampleRate(44100), tableReady(false)
{
}

template <typename tFLOAT, int tQUALITYMODE>
tFLOAT ovxcSimpleCompressor<tFLOAT, tQUALITYMODE>::transfer(tFLOAT x)
{
    if (x > threshold)
        return std::log((x - threshold) * knee + tFLOAT(1)) * inverseKnee + threshold;
    return x;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcSimpleCompressor<tFLOAT, tQUALITYMODE>::setup(tFLOAT newSampleRate, const ovxcSimpleCompressorRecord& record,
                                                      bool resetLevel)
{
    using ovxCrackers::fixFloat;
    sampleRate = newSampleRate > 0 ? newSampleRate : tFLOAT(44100);
    if (resetLevel)
        smoothedLevel = 0;
    levelSmoother.initLowPass(sampleRate, 1, tFLOAT(0.5f));
    setSmoothingTime(tFLOAT(fixFloat(record.smoothingMs)));

    buildCurve(record.thresholdDb, record.knee);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcSimpleCompressor<tFLOAT, tQUALITYMODE>::buildCurve(float thresholdDb, float kneeFactor)
{
    using ovxCrackers::fixFloat;
    // The logarithm of the curve has no value for a negative knee: such a record plays as a limiter.
    const float k = fixFloat(kneeFactor);
    knee = k > 0.0f ? tFLOAT(k) : tFLOAT(0);
    inverseKnee = knee != 0 ? tFLOAT(1) / knee : tFLOAT(1);

    const float db = fixFloat(thresholdDb);
    threshold = db == ovxSilenceDb ? tFLOAT(0) : tFLOAT(std::exp(db / 8.656f));

    gainTable.build(0, kLevelLimit, *this, false, 0);
    // The table now holds the curve; turn it into gains: entry i = curve / level (1 at level 0).
    tFLOAT* entries = gainTable.table(0);
    for (int i = 0; i < 2048; ++i)
    {
        const tFLOAT level = tFLOAT(i) / gainTable.m_invStep + gainTable.m_low;
        entries[i] = level == 0 ? tFLOAT(1) : entries[i] / level;
    }
    gainTable.m_highSlope = entries[2047] - entries[2046];
    gainTable.m_lowSlope = entries[1] - entries[0];
    tableReady = true;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcSimpleCompressor<tFLOAT, tQUALITYMODE>::setSmoothingTime(tFLOAT ms)
{
    const tFLOAT corner = ms > 0 ? tFLOAT(1000) / ms : tFLOAT(100);
    levelSmoother.setFrequency(corner);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcSimpleCompressor<tFLOAT, tQUALITYMODE>::swapCurve(ovxcSimpleCompressor& other) noexcept
{
    gainTable.swap(other.gainTable);
    std::swap(knee, other.knee);
    std::swap(inverseKnee, other.inverseKnee);
    std::swap(threshold, other.threshold);
    std::swap(tableReady, other.tableReady);
}

template class ovxcSimpleCompressor<float, 0>;
template class ovxcSimpleCompressor<double, 1>;
