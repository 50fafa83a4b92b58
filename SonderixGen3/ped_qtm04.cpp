#include "ped_qtm04.h"

#include "ovxCrackers.h"
#include "ovxTrace.h"
#include "ovxcNonFiniteState.h"
#include "ovxcGenericNative.h"
#include "ovxcRecordFields.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kSource = "SonderixGen3/ped_qtm04";
// The corner of the high pass that keeps the distorted path's offset out of the output, Hz.
constexpr float kOutputDcBlockHz = 15.0f;
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
ped_qtm04<tFLOAT, tQUALITYMODE>::ped_qtm04(Sn_miscNativeAccess* engine)
    : ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, PED_QTM04_DATA>(engine), inputHighPass(1, 44100),
      outputLowPass(1, 44100), outputDcBlock(1, 44100)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void ped_qtm04<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    PED_QTM04_DATA& block = this->m_preset;
    block.preGain = 3.0f;
    block.postGain = 3.0f;
    block.mix = 100.0f;
    block.levelDb = 0.0f;
    block.feedback = -0.5f;
}

// A gain knob as the stages use it: held to the knob's 0..10, where a larger stored gain would
// carry the unclipped falling half of the first stage beyond any bound.
template <typename tFLOAT, int tQUALITYMODE>
float ped_qtm04<tFLOAT, tQUALITYMODE>::gainInUse(float stored) const
{
    return ovxcKnobValue(stored, 0.0f, 10.0f);
}

template <typename tFLOAT, int tQUALITYMODE>
void ped_qtm04<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    ovxScopeTrace scope(kSource, __LINE__,
                        tQUALITYMODE == 1 ? "ped_qtm04<double, 1>::OnPrepare" : "ped_qtm04<float, 0>::OnPrepare");
    const tFLOAT fs = static_cast<tFLOAT>(this->getHostSampleRate());
    bandLimiter.setup(fs, tFLOAT(420), tFLOAT(16000));
    ovxcDiodeRecord record;
    Diode::clearRecord(&record);
    Diode::setDefaultRecord(9, &record);
    clipDiodeA.configure(fs, &record, true);
    clipDiodeB.configure(fs, &record, true);
    Diode::setDefaultRecord(1, &record);
    slopeDiode.configure(fs, &record, true);
    inputHighPass.initHighPass(fs, tFLOAT(72), tFLOAT(0.5f));
    outputLowPass.initLowPass(fs, tFLOAT(2300), tFLOAT(0.5f));
    outputDcBlock.initHighPass(fs, tFLOAT(kOutputDcBlockHz), tFLOAT(0.5f));
    feedbackMemory.setup(static_cast<double>(fs), ovxHostRateOf<tQUALITYMODE>(static_cast<double>(fs)));

    const PED_QTM04_DATA& block = this->m_preset;
    const float pre = fixFloat(block.preGain);
    const float post = fixFloat(block.postGain);
    const float level = fixFloat(block.levelDb);
    const float mix = fixFloat(block.mix);
    const float feedback = fixFloat(block.feedback);
    this->setFloat(OVX_PARAM_QTM04_PRE, pre);
    this->setFloat(OVX_PARAM_QTM04_POST, post);
    this->setFloat(OVX_PARAM_QTM04_LEVEL, level);
    this->setFloat(OVX_PARAM_QTM04_MIX, mix);
    this->setFloat(OVX_PARAM_QTM04_FEEDBACK, feedback);
}

template <typename tFLOAT, int tQUALITYMODE>
void ped_qtm04<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    ovxcClearNonFiniteStages(bandLimiter, inputHighPass, outputLowPass, outputDcBlock, feedbackMemory);
}

template <typename tFLOAT, int tQUALITYMODE>
bool ped_qtm04<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool)
{
    PED_QTM04_DATA& block = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_QTM04_PRE:
        block.preGain = value;
        preFactor = static_cast<tFLOAT>(0.1f * gainInUse(value));
        this->setFloat(OVX_PARAM_QTM04_LEVEL, fixFloat(block.levelDb));
        return true;
    case OVX_PARAM_QTM04_POST:
        block.postGain = value;
        postFactor = static_cast<tFLOAT>(0.1f * gainInUse(value));
        this->setFloat(OVX_PARAM_QTM04_LEVEL, fixFloat(block.levelDb));
        return true;
    case OVX_PARAM_QTM04_MIX:
        block.mix = value;
        ovxcMixShares(value, wet, dry);
        return true;
    case OVX_PARAM_QTM04_LEVEL:
    {
        block.levelDb = value;
        // Each unit of either gain takes 0.5 dB off the level.
        const float f = ovxcKnobLevelDb(value, -32.0f, 32.0f);
        const float x = f + (4.0f - (0.5f * gainInUse(block.postGain) + 0.5f * gainInUse(block.preGain)));
        outputGain = static_cast<tFLOAT>(f == ovxSilenceDb ? 0.0f : ovxDbToLinear(x));
        return true;
    }
    case OVX_PARAM_QTM04_FEEDBACK:
        block.feedback = value;
        // Held to -1..1: a larger loop gain would let the first stage run away.
        feedbackFactor = static_cast<tFLOAT>(ovxcKnobValue(value, -1.0f, 1.0f));
        return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool ped_qtm04<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    const PED_QTM04_DATA& block = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_QTM04_PRE: *f = fixFloat(block.preGain); return true;
    case OVX_PARAM_QTM04_POST: *f = fixFloat(block.postGain); return true;
    case OVX_PARAM_QTM04_MIX: *f = fixFloat(block.mix); return true;
    case OVX_PARAM_QTM04_LEVEL: *f = fixFloat(block.levelDb); return true;
    case OVX_PARAM_QTM04_FEEDBACK: *f = fixFloat(block.feedback); return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void ped_qtm04<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const tFLOAT zero = tFLOAT(0);
    const tFLOAT leak = bandLimiter.leakShort;
    const int channels = std::min(channelCount, 2);
    for (int j = 0; j < channels; ++j)
    {
        tFLOAT* samples = buffers[j].data;
        for (int i = 0; i < frames; ++i)
        {
            const tFLOAT x = samples[i];
            // First stage: the rise of the signal is limited, its fall is not.
            const tFLOAT c = inputHighPass.processFirstOrder((preFactor * tFLOAT(200)) * x, j);
            // The feedback of one host sample before: the mix-down engine runs four samples a host
            // sample, and a loop closing at each would go round four times as often and build up (a
            // positive feedback above all) far beyond what the live pedal plays.
            const tFLOAT e = bandLimiter.lowPass.processFirstOrder(c + feedbackMemory.front(j), j);
            tFLOAT s = bandLimiter.differentiate(e, j);
            if (s >= zero)
                s = slopeDiode.m_table.lookup(s, 0);
            const tFLOAT o = bandLimiter.integrateWithoutDrift(s, leak, j);
            feedbackMemory.push(feedbackFactor * o, j);
            // Second stage: the negative half drives its diode four times less and is raised four
            // times more, so both halves have the slope 0.5 where the diodes are linear.
            tFLOAT t = o * postFactor * tFLOAT(0.25f);
            if (t >= zero)
                t = clipDiodeA.m_table.lookup(t, 0);
            tFLOAT u = tFLOAT(-0.25f) * t;
            if (u >= zero)
                u = clipDiodeB.m_table.lookup(u, 0);
            const tFLOAT y = outputDcBlock.processFirstOrder(outputLowPass.processFirstOrder(tFLOAT(-2) * u, j), j);
            samples[i] = (x * dry * tFLOAT(2) + y * wet) * outputGain;
        }
    }
}

void ped_qtm04_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("ped_qtm04", ped_qtm04, OVX_CATEGORY_STOMPBOXES);
}

template class ped_qtm04<float, 0>;
template class ped_qtm04<double, 1>;
