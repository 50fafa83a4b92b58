/*
 * Computes one gain per frame from the squared input and multiplies the same samples by it and by
 * the output level. The output level is handled here, stored in dB and applied as the factor
 * m_outputGain; other parameter ids are passed on to m_compressor together with the block's
 * settings, and its answer is returned.
 */
#include "compressor2.h"

#include "ovxcGenericNative.h"

namespace
{
constexpr const char* kSource = "SonderixGen3/compressor2";
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
compressor2<tFLOAT, tQUALITYMODE>::compressor2(Sn_miscNativeAccess* engine) : Base(engine)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void compressor2<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    Compressor::writeDefaults(this->m_preset.settings);
    this->m_preset.outputLevelDb = 0.0f;
}

template <typename tFLOAT, int tQUALITYMODE>
void compressor2<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "compressor2");
    m_compressor.prepare(this->m_preset.settings, tFLOAT(this->getHostSampleRate()));
    // Brings m_outputGain in line with the stored level, since writeDefaults fills the block and
    // leaves the factor alone.
    this->setFloat(kOutputLevel, ovxCrackers::fixFloat(this->m_preset.outputLevelDb));
}

template <typename tFLOAT, int tQUALITYMODE>
void compressor2<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const tFLOAT level = m_outputGain;
    tFLOAT* left = buffers[0].data;
    if (channelCount < 2)
    {
        for (int i = 0; i < frames; ++i)
        {
            const tFLOAT x = left[i];
            if (!snd3IsFinite(x))
                continue;  // passes as it came and settles in no detector
            // A mono frame counts as two equal channels: x = 0.5 gives 2 * 0.25 = 0.5, the same as
            // 0.25 + 0.25 in the stereo loop, so a threshold acts alike in both.
            left[i] = x * m_compressor.frameGain(tFLOAT(2) * x * x) * level;
        }
        return;
    }
    tFLOAT* right = buffers[1].data;
    for (int i = 0; i < frames; ++i)
    {
        // One non-finite channel lets the whole frame through unscaled, because the detector takes
        // the sum of both squares.
        if (!snd3IsFinite(left[i]) || !snd3IsFinite(right[i]))
            continue;
        const tFLOAT g = m_compressor.frameGain(left[i] * left[i] + right[i] * right[i]);
        left[i] = left[i] * g * level;
        right[i] = right[i] * g * level;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool compressor2<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool)
{
    if (id == kOutputLevel)
    {
        this->m_preset.outputLevelDb = f;
        m_outputGain = tFLOAT(snd3LevelGain(f));
        return true;
    }
    return m_compressor.setParameter(this->m_preset.settings, id, f);
}

template <typename tFLOAT, int tQUALITYMODE>
bool compressor2<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    if (id == kOutputLevel)
    {
        *f = ovxCrackers::fixFloat(this->m_preset.outputLevelDb);
        return true;
    }
    return m_compressor.getParameter(this->m_preset.settings, id, f);
}

void compressor2_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("compressor2", compressor2, OVX_CATEGORY_EFFECTS);
}

template class compressor2<float, 0>;
template class compressor2<double, 1>;
