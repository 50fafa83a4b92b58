/*
 * Compresses each channel by a gain taken from a precomputed table at its smoothed level, then
 * applies one output gain. Settings live in the preset block; heldRecord hands out a corrected
 * copy, so the block keeps what was stored. A threshold or compression change through setFloat
 * builds its tables in m_builders and swaps them into m_compressors, while setParameter rebuilds
 * the running compressors directly. In OnPrepare the builders are touched only while m_spare is
 * claimed.
 */
#include "limiter.h"

#include "ovxcGenericNative.h"
#include "ovxcNonFiniteState.h"

#include <cmath>
#include <utility>

namespace
{
constexpr const char* kSource = "SonderixGen3/limiter";
// The compression knob stores the knee factor 100 times its value, at least 1.
constexpr float kKneePerKnob = 100.0f;
constexpr float kLeastKnee = 1.0f;

// A knob at 2 stores 200; one at 0.005 would give 0.5 and stores 1 instead.
float kneeOfKnob(float knob)
{
    const float k = kKneePerKnob * knob;
    return k >= kLeastKnee ? k : kLeastKnee;  // NaN too
}

// The knee as the curve uses it: at least 1, as the knob stores it, whatever a block holds (the
// curve's logarithm has no value for a negative knee).
float heldKnee(float stored)
{
    const float k = ovxCrackers::fixFloat(stored);
    return k >= kLeastKnee ? k : kLeastKnee;
}
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
limiter<tFLOAT, tQUALITYMODE>::limiter(Sn_miscNativeAccess* engine) : Base(engine)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void limiter<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    this->m_preset.compressor.thresholdDb = -16.0f;
    this->m_preset.compressor.knee = 5000.0f;
    this->m_preset.compressor.smoothingMs = 50.0f;
    this->m_preset.outputLevelDb = 0.0f;
}

// Only the knee is corrected, and only in the copy; threshold and smoothing time go out as stored.
template <typename tFLOAT, int tQUALITYMODE>
ovxcSimpleCompressorRecord limiter<tFLOAT, tQUALITYMODE>::heldRecord() const
{
    ovxcSimpleCompressorRecord record = this->m_preset.compressor;
    record.knee = heldKnee(record.knee);
    return record;
}

// OnPrepare passes true to start from a cleared level; the parameter cases pass false, so turning
// a knob carries on from the level already detected.
template <typename tFLOAT, int tQUALITYMODE>
void limiter<tFLOAT, tQUALITYMODE>::setUpCompressors(bool clearLevel)
{
    const ovxcSimpleCompressorRecord record = heldRecord();
    for (Compressor& c : m_compressors)
        c.setup(tFLOAT(this->getHostSampleRate()), record, clearLevel);
    // This id is not one of the two that setFloat builds aside, so the call goes straight to the
    // core and cannot start another curve build.
    this->setFloat(kOutputLevel, ovxCrackers::fixFloat(this->m_preset.outputLevelDb));
}

template <typename tFLOAT, int tQUALITYMODE>
void limiter<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "limiter");
    setUpCompressors(true);
    // The builders get the same curve as the running compressors, but only if the claim succeeds;
    // otherwise they are left to their present holder.
    if (m_spare.claim())
    {
        const ovxcSimpleCompressorRecord record = heldRecord();
        for (Compressor& b : m_builders)
            b.buildCurve(record.thresholdDb, record.knee);
        m_spare.release();
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void limiter<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    ovxcClearNonFinite(m_compressors);
}

template <typename tFLOAT, int tQUALITYMODE>
void limiter<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    // Read once, so one output gain holds for the whole block. The channel index picks the
    // compressor, so there can be at most two channels.
    const tFLOAT gain = m_outputGain;
    snd3ForEachSample<tFLOAT>(buffers, frames, channelCount,
                        [this, gain](tFLOAT x, int c) { return m_compressors[c].processSample(x) * gain; });
}

template <typename tFLOAT, int tQUALITYMODE>
bool limiter<tFLOAT, tQUALITYMODE>::setFloat(int id, float value)
{
    if (id != kCompression && id != kThreshold)
        return Core::setFloat(id, value);
    // The new curve: the block's threshold and knee with the one that changes.
    auto snapshot = [this] {
        return std::make_pair(this->m_preset.compressor.thresholdDb, this->m_preset.compressor.knee);
    };
    // Replaces one half of the pair. A threshold change carries the knee over exactly as stored;
    // heldKnee is applied only where the table is built.
    auto changed = [&](std::pair<float, float> curve) {
        if (id == kThreshold)
            curve.first = value;
        else
            curve.second = kneeOfKnob(value);
        return curve;
    };
    auto build = [&](const std::pair<float, float>& before) {
        const std::pair<float, float> curve = changed(before);
        for (Compressor& b : m_builders)
            b.buildCurve(curve.first, heldKnee(curve.second));
    };
    // Takes a new snapshot, so the half that is not being changed is the block's current value.
    // Each running compressor swaps with the builder of its own index, which is why there are two
    // builders.
    auto install = [&] {
        const std::pair<float, float> curve = changed(snapshot());
        this->m_preset.compressor.thresholdDb = curve.first;
        this->m_preset.compressor.knee = curve.second;
        for (int c = 0; c < 2; ++c)
            m_compressors[c].swapCurve(m_builders[c]);
        this->setFloat(kOutputLevel, ovxCrackers::fixFloat(this->m_preset.outputLevelDb));
        return true;
    };
    // The alternative to building aside: setParameter handles both ids itself and sets up the
    // running compressors.
    auto inPlace = [&] { return setParameter(id, value, 0, false); };
    return snd3ChangeBuiltAside(*this, m_spare, snapshot, build, install, inPlace);
}

template <typename tFLOAT, int tQUALITYMODE>
bool limiter<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool)
{
    ovxcSimpleCompressorRecord& s = this->m_preset.compressor;
    switch (id)
    {
    case kCompression:
        s.knee = kneeOfKnob(f);
        setUpCompressors(false);
        return true;
    case kThreshold:
        s.thresholdDb = f;
        setUpCompressors(false);
        return true;
    case kOutputLevel:
        this->m_preset.outputLevelDb = f;
        m_outputGain = tFLOAT(snd3LevelGain(f));
        return true;
    case kAttack:
        // The block takes the value as given, the compressors take it through fixFloat. The curve
        // does not depend on it, so no setup is needed.
        s.smoothingMs = f;
        for (Compressor& c : m_compressors)
            c.setSmoothingTime(tFLOAT(ovxCrackers::fixFloat(f)));
        return true;
    default:
        return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool limiter<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    using ovxCrackers::fixFloat;
    const ovxcSimpleCompressorRecord& s = this->m_preset.compressor;
    switch (id)
    {
    case kCompression:
        // The knob's range: a block's knee of 5000 (the default) reads as the knob at its end.
        *f = ovxcClampValue(fixFloat(s.knee) / kKneePerKnob, 0.0f, 10.0f);
        return true;
    case kThreshold: *f = fixFloat(s.thresholdDb); return true;
    case kOutputLevel: *f = fixFloat(this->m_preset.outputLevelDb); return true;
    case kAttack: *f = fixFloat(s.smoothingMs); return true;
    case kGainReduction:
    {
        // The meter follows the first channel only, and reads 0 dB until that compressor has a
        // table.
        const Compressor& c = m_compressors[0];
        if (!c.tableReady)
        {
            *f = 0.0f;
            return true;
        }
        // A gain of 1 reads as 0 dB. Zero, negative or NaN has no usable logarithm and reads as
        // silence.
        const tFLOAT g = c.gainAt(c.smoothedLevel);
        *f = g > 0 ? ovxLinearToDb(static_cast<float>(g)) : ovxSilenceDb;
        return true;
    }
    default:
        return false;
    }
}

void limiter_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("limiter", limiter, OVX_CATEGORY_STOMPBOXES);
}

// The member definitions are in this source file, so another type and quality pairing needs a line
// here and a matching extern line in the header.
template class limiter<float, 0>;
template class limiter<double, 1>;
