/*
 * Scales the audio by a level in dB, meters the result and remembers the loudest input sample,
 * from which ovxLearnedLevelDb derives a new level. setLevel keeps the stored dB value and the
 * linear gain in step, and OnPrepare sends the stored levels through the parameter path so that
 * the gains match them. kLevels selects one level and learned peak shared by both channels or one
 * for each; there are two meters either way.
 */
#include "utl_levels.h"

#include "ovxcGenericNative.h"

#include "ovxCrackers.h"
#include "ovxTrace.h"
#include "utl_stereo_levels.h"

#include <algorithm>
#include <cmath>

namespace
{
// A meter or learned peak as the panel reads it: dB of the single-precision value.
template <typename T>
float readOut(T v)
{
    return ovxLinearToDb(static_cast<float>(v));
}
}  // namespace

float ovxLearnedLevelDb(float learnedPeakDb, float currentLevelDb)
{
    static const float floorDb = ovxLinearToDb(OVX_LEVELS_LEARN_FLOOR);
    if (!std::isfinite(learnedPeakDb) || !(learnedPeakDb > floorDb))
        return currentLevelDb;
    // A learned peak of -12 dB gives +12 dB. One of -50 dB would ask for +50 dB and is held to
    // +32.
    return std::clamp(-learnedPeakDb, OVX_LEVELS_LEARN_MIN_DB, OVX_LEVELS_LEARN_MAX_DB);
}

template <typename tFLOAT, int tQUALITYMODE, typename tDATA, int kLevels>
snd3LevelMeterModule<tFLOAT, tQUALITYMODE, tDATA, kLevels>::snd3LevelMeterModule(Sn_miscNativeAccess* engine)
    : Base(engine)
{
    this->guardPresetBlock();
}

template <typename tFLOAT, int tQUALITYMODE, typename tDATA, int kLevels>
void snd3LevelMeterModule<tFLOAT, tQUALITYMODE, tDATA, kLevels>::writeDefaults()
{
    // Only the stored levels change here; m_gain follows when setLevel next runs.
    for (int k = 0; k < kLevels; ++k)
        level(k) = 0.0f;
}

template <typename tFLOAT, int tQUALITYMODE, typename tDATA, int kLevels>
void snd3LevelMeterModule<tFLOAT, tQUALITYMODE, tDATA, kLevels>::setLevel(int index, float db)
{
    level(index) = db;
    // Held to the level range first: a damaged preset's 1e30 dB would otherwise be an infinite gain.
    m_gain[index] = tFLOAT(ovxStoredLevelGain(db));
}

template <typename tFLOAT, int tQUALITYMODE, typename tDATA, int kLevels>
void snd3LevelMeterModule<tFLOAT, tQUALITYMODE, tDATA, kLevels>::OnPrepare()
{
    ovxScopeTrace scope(sourceName(), __LINE__, prepareScopeName());
    // The block holds dB values but no gains, so a loaded level takes effect on the audio only
    // once it is applied again.
    this->setFloat(OVX_PARAM_LEVELS_LEVEL1, ovxCrackers::fixFloat(level(0)));
    if constexpr (kLevels == 2)
        this->setFloat(OVX_PARAM_LEVELS_LEVEL2, ovxCrackers::fixFloat(level(1)));
    // The value does not matter: setParameter clears the learned peaks for this id whatever it is
    // given.
    this->setBool(OVX_PARAM_LEVELS_RESET, true);
    m_meter[0] = m_meter[1] = 0;
}

template <typename tFLOAT, int tQUALITYMODE, typename tDATA, int kLevels>
void snd3LevelMeterModule<tFLOAT, tQUALITYMODE, tDATA, kLevels>::processBlock(Buffer* buffers, int frames,
                                                                             int channelCount)
{
    if (channelCount <= 0)
        return;
    const int channels = std::min(channelCount, 2);
    // A block without frames still counts as one for the meter, which falls a step.
    const int n = std::max(frames, 0);
    for (int c = 0; c < channels; ++c)
    {
        // With a single level both channels use index 0. The second channel then starts from the
        // peak the first one left, so the result is the louder of the two.
        const int own = kLevels == 2 ? c : 0;
        const tFLOAT g = m_gain[own];
        tFLOAT learned = m_learned[own];
        // The largest output of this block alone. If the meter stands at 1.0 and this ends at 0.5,
        // the new reading is 0.05 + 0.9 = 0.95, so the meter falls towards the current peak, at a
        // speed that depends on the block length.
        tFLOAT peak = 0;
        tFLOAT* x = buffers[c].data;
        for (int i = 0; i < n; ++i)
        {
            // The learned peak is a magnitude: a waveform whose largest excursion is negative is
            // learned by that excursion.
            const tFLOAT magnitude = std::fabs(x[i]);
            // A NaN sample fails this comparison and the one for the output, so it enters neither
            // the learned peak nor the meter.
            if (magnitude > learned)
                learned = magnitude;
            const tFLOAT y = x[i] * g;
            const tFLOAT out = std::fabs(y);
            if (out > peak)
                peak = out;
            x[i] = y;
        }
        m_learned[own] = learned;
        // Instant rise, a fall of 0.9 a block; flushed so a long silence leaves no subnormal.
        if (peak > m_meter[c])
            m_meter[c] = peak;
        else
            m_meter[c] = ovxFlushTiny(tFLOAT(peak * tFLOAT(0.1f) + m_meter[c] * tFLOAT(0.9f)));
    }
    if (channels == 1)
    {
        // Without the copy, meter 2 would stand still at its last stereo reading during a mono
        // run.
        m_meter[1] = m_meter[0];
        // A mono run of the stereo tool: channel 2 carries channel 1's signal, so it learns it too.
        if constexpr (kLevels == 2)
            m_learned[1] = m_learned[0];
    }
}

template <typename tFLOAT, int tQUALITYMODE, typename tDATA, int kLevels>
bool snd3LevelMeterModule<tFLOAT, tQUALITYMODE, tDATA, kLevels>::setParameter(int id, float f, int, bool)
{
    switch (id)
    {
    case OVX_PARAM_LEVELS_LEVEL1: setLevel(0, f); return true;
    case OVX_PARAM_LEVELS_LEVEL2:
        // In the one-level block index 1 would fall on the reserved bytes, so that variant
        // compiles no access to it and refuses the id.
        if constexpr (kLevels == 2)
        {
            setLevel(1, f);
            return true;
        }
        return false;
    case OVX_PARAM_LEVELS_RESET:
        m_learned[0] = m_learned[1] = 0;
        return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE, typename tDATA, int kLevels>
bool snd3LevelMeterModule<tFLOAT, tQUALITYMODE, tDATA, kLevels>::getParameter(int id, float* f, int*, bool*)
{
    // Each case either sets this before its break or returns, so it is never read unset.
    float value;
    switch (id)
    {
    case OVX_PARAM_LEVELS_LEVEL1: value = ovxCrackers::fixFloat(level(0)); break;
    case OVX_PARAM_LEVELS_METER1: value = readOut(m_meter[0]); break;
    case OVX_PARAM_LEVELS_METER2: value = readOut(m_meter[1]); break;
    case OVX_PARAM_LEVELS_LEARNED1: value = readOut(m_learned[0]); break;
    case OVX_PARAM_LEVELS_LEVEL2:
    case OVX_PARAM_LEVELS_LEARNED2:
        if constexpr (kLevels == 2)
        {
            value = id == OVX_PARAM_LEVELS_LEVEL2 ? ovxCrackers::fixFloat(level(1)) : readOut(m_learned[1]);
            break;
        }
        return false;
    default: return false;
    }
    // A null pointer makes the call a mere query for whether the id can be read. The reset id
    // cannot: it ends in the default case.
    if (f)
        *f = value;
    return true;
}

// The stereo tool's variants are instantiated here too, since the definitions are in this .cpp;
// its header is included for the data block they need.
template class snd3LevelMeterModule<float, 0, UTL_LEVELS_DATA, 1>;
template class snd3LevelMeterModule<double, 1, UTL_LEVELS_DATA, 1>;
template class snd3LevelMeterModule<float, 0, UTL_STEREO_LEVELS_DATA, 2>;
template class snd3LevelMeterModule<double, 1, UTL_STEREO_LEVELS_DATA, 2>;

void utl_levels_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("utl_levels", utl_levels, OVX_CATEGORY_TOOLS);
}
