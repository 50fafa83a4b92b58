/*
 * Multiplies each sample by a gain looked up for its channel's smoothed level, then by one output
 * gain shared by the channels. The block holds the settings, and the tables are built from a copy
 * held to the controls' ranges. The output gain is derived from channel 0's table, so a change of
 * threshold or knee has to run setUpCompressors first and updateOutputGain after it. A change of
 * output level needs the second step alone, and a change of smoothing time needs neither.
 */
#include "compressor_simple.h"

#include "ovxCrackers.h"
#include "ovxTrace.h"
#include "ovxcGenericNative.h"
#include "ovxcNonFiniteState.h"
#include "ovxcRecordFields.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kSource = "SonderixGen3/compressor_simple";
// The controls' ranges: threshold -48..0 dB, knee 100 x compression 0.01..10.
constexpr float kThresholdMinDb = -48.0f;
constexpr float kKneeMin = 1.0f;
constexpr float kKneeMax = 1000.0f;
constexpr float kOutputDb = 16.0f;
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
compressor_simple<tFLOAT, tQUALITYMODE>::compressor_simple(Sn_miscNativeAccess* engine)
    : ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, COMPRESSOR_SIMPLE_DATA>(engine)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void compressor_simple<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    COMPRESSOR_SIMPLE_DATA& block = this->m_preset;
    block.compressor.thresholdDb = -48.0f;
    // Reads back as compression 5, since getParameter divides the knee by 100.
    block.compressor.knee = 500.0f;
    block.compressor.smoothingMs = 100.0f;
    block.outputDb = 0.0f;
}

// Both compressors from the block. Threshold and knee are held to their controls' ranges where
// the curve is built: a stored knee of 1e30 would flatten the curve to a gain near 0 and make the
// normalised output gain unbounded. The block keeps what it holds.
template <typename tFLOAT, int tQUALITYMODE>
void compressor_simple<tFLOAT, tQUALITYMODE>::setUpCompressors(bool resetLevel)
{
    ovxcSimpleCompressorRecord record = this->m_preset.compressor;
    record.thresholdDb = ovxcKnobLevelDb(record.thresholdDb, kThresholdMinDb, 0.0f);
    record.knee = ovxcKnobValue(record.knee, kKneeMin, kKneeMax);
    const tFLOAT rate = static_cast<tFLOAT>(this->getHostSampleRate());
    // Both channels get the same record, so channel 0's curve can stand for both in
    // updateOutputGain.
    for (auto& compressor : channelCompressor)
        compressor.setup(rate, record, resetLevel);
}

// The output level divided by the curve's gain at the normal level, so a steady 0.125 leaves at
// the output level. Before the first table exists the block only keeps the value; the next
// prepare computes the gain.
template <typename tFLOAT, int tQUALITYMODE>
void compressor_simple<tFLOAT, tQUALITYMODE>::updateOutputGain()
{
    const ovxcSimpleCompressor<tFLOAT, tQUALITYMODE>& first = channelCompressor[0];
    // Until then outputGain keeps its initial 0, so processBlock would give silence.
    if (!first.tableReady)
        return;
    const float db = ovxcKnobLevelDb(this->m_preset.outputDb, -kOutputDb, kOutputDb);
    const tFLOAT g = static_cast<tFLOAT>(ovxDbToLinear(db));
    const tFLOAT normal = first.gainAt(tFLOAT(kNormalLevel));
    // With 0 dB, g is 1; if the curve's gain at 0.125 is 0.25, outputGain becomes 4, and 0.125 *
    // 0.25 * 4 is 0.125 again. A table gain of 0 or NaN fails the comparison and gives 0 instead
    // of an unbounded factor.
    outputGain = normal > tFLOAT(0) ? g / normal : tFLOAT(0);
}

template <typename tFLOAT, int tQUALITYMODE>
void compressor_simple<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    ovxScopeTrace scope(kSource, __LINE__,
                        tQUALITYMODE == 1 ? "compressor_simple<double, 1>::OnPrepare"
                                          : "compressor_simple<float, 0>::OnPrepare");
    // True starts the followed levels from 0. The parameter changes pass false, so a knob turned
    // while playing does not make the compressor lose the level it has reached.
    setUpCompressors(true);
    updateOutputGain();
}

template <typename tFLOAT, int tQUALITYMODE>
void compressor_simple<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    // Covers the smoother's stages and also smoothedLevel, which the meter reads directly in
    // getParameter.
    for (auto& compressor : channelCompressor)
        ovxcClearNonFiniteStages(compressor.levelSmoother, compressor.smoothedLevel);
}

template <typename tFLOAT, int tQUALITYMODE>
bool compressor_simple<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool)
{
    COMPRESSOR_SIMPLE_DATA& block = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_COMPRESSOR_COMPRESSION:
        // Holds the lower end alone: 0.005 gives 0.5 and is stored as 1, while 20 is stored as
        // 2000 and held to 1000 later, in the copy the curve is built from.
        block.compressor.knee = std::max(100.0f * value, 1.0f);
        setUpCompressors(false);
        updateOutputGain();
        return true;
    case OVX_PARAM_COMPRESSOR_THRESHOLD:
        block.compressor.thresholdDb = value;
        setUpCompressors(false);
        updateOutputGain();
        return true;
    case OVX_PARAM_COMPRESSOR_ATTACK:
        block.compressor.smoothingMs = value;
        // The curve does not depend on the smoothing time, so the tables and the output gain stay
        // as they are. The block keeps the value as given; the compressors get it through
        // fixFloat.
        for (auto& compressor : channelCompressor)
            compressor.setSmoothingTime(tFLOAT(fixFloat(value)));
        return true;
    case OVX_PARAM_COMPRESSOR_VOLUME:
        block.outputDb = value;
        updateOutputGain();
        return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool compressor_simple<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    const COMPRESSOR_SIMPLE_DATA& block = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_COMPRESSOR_COMPRESSION: *f = fixFloat(block.compressor.knee) / 100.0f; return true;
    case OVX_PARAM_COMPRESSOR_THRESHOLD: *f = fixFloat(block.compressor.thresholdDb); return true;
    case OVX_PARAM_COMPRESSOR_ATTACK: *f = fixFloat(block.compressor.smoothingMs); return true;
    case OVX_PARAM_COMPRESSOR_VOLUME: *f = fixFloat(block.outputDb); return true;
    case OVX_PARAM_COMPRESSOR_METER:
    {
        // The gain reduction in dB at the present level: 0 on silence, negative while compressing.
        const ovxcSimpleCompressor<tFLOAT, tQUALITYMODE>& first = channelCompressor[0];
        // Stays 0 while there is no table, which reads as no reduction.
        float value = 0.0f;
        if (first.tableReady)
        {
            const float g = static_cast<float>(first.gainAt(first.smoothedLevel));
            // The factor 8.656 times the natural logarithm is close to 20 * log10, whose exact
            // factor is about 8.686: a gain of 0.5 gives about -6.0 dB and a gain of 1 gives 0. A
            // gain of 0 has no finite logarithm, so it reads as ovxSilenceDb.
            value = g > 0.0f ? 4.328f * 2.0f * std::log(g) : ovxSilenceDb;
        }
        *f = value;
        return false;
    }
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void compressor_simple<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    // channelCompressor has two entries; channels beyond the second are left as they came.
    const int channels = std::min(channelCount, 2);
    for (int c = 0; c < channels; ++c)
    {
        tFLOAT* samples = buffers[c].data;
        ovxcSimpleCompressor<tFLOAT, tQUALITYMODE>& compressor = channelCompressor[c];
        // The compressor sees the sample before the output gain, so turning the volume moves
        // neither the level it follows nor the meter.
        for (int i = 0; i < frames; ++i)
            samples[i] = compressor.processSample(samples[i]) * outputGain;
    }
}

void compressor_simple_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("compressor_simple", compressor_simple, OVX_CATEGORY_STOMPBOXES);
}

// The member definitions are in this .cpp, so other units can link to these two instantiations
// alone; another type or quality mode has to be added here.
template class compressor_simple<float, 0>;
template class compressor_simple<double, 1>;
