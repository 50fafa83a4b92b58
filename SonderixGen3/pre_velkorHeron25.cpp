/*
 * Runs the Heron 25 preamp one sample at a time and ties its stored settings to the live stages.
 * Parameter changes go to the preset block and to the running values together, and OnPrepare sets
 * the stages up again from that block. processBlock then works from the stages and ready-made
 * factors without touching the block itself. The channel logic and the remaining controls come
 * from the family's voicing, the second base class.
 */
#include "pre_velkorHeron25.h"

#include "ovxTweakPages.h"
#include "ovxcGenericNative.h"
#include "ovxcRecordFields.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
const char* const kSource = "SonderixGen3/pre_velkorHeron25";

constexpr int kIdAmpOutput = 248;

// The knob's output level sits this far below the knob: 0 dB on the panel is exp(-44 / 8.656).
constexpr float kOutputOffsetDb = 44.0f;
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
pre_velkorHeron25<tFLOAT, tQUALITYMODE>::pre_velkorHeron25(Sn_miscNativeAccess* engine)
    : Core(engine)
{
    // The block is reset and filled before it is guarded. A virtual call made inside a constructor
    // reaches this class's writeDefaults, not an override in a class derived from it.
    this->m_preset = Heron25PresetBlock();
    writeDefaults();
    this->guardPresetBlock();
}

// ---- parameters ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
bool pre_velkorHeron25<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool b)
{
    Heron25PresetBlock& block = this->m_preset;
    if (id == kIdAmpOutput)
    {
        // The block keeps the value as received, while the gain is computed from what fixFloat
        // returns. Both must be written: the block is what gets stored, and outputGain, which
        // starts at 0, is what processBlock multiplies by.
        block.outputAdjust = f;
        // The knob reaches unity, 44 dB, beyond the stock range of the level parameters.
        outputGain = tFLOAT(snd3OffsetLevelGain(fixFloat(f), kOutputOffsetDb, kOutputOffsetDb));
        return true;
    }
    return this->setControl(block, tFLOAT(this->getHostSampleRate()), tonestack, reverb, id, f, b);
}

template <typename tFLOAT, int tQUALITYMODE>
bool pre_velkorHeron25<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    return this->readParameter(this->m_preset, id, f, b);
}

// ---- preparation --------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorHeron25<tFLOAT, tQUALITYMODE>::prepare()
{
    reverb.prepareOwner(*this, this->m_preset.springReverb, snd3ReverbFolder(), [this] { Core::prepare(); });
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorHeron25<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "pre_velkorHeron25");
    Heron25PresetBlock& block = this->m_preset;
    const float fs = this->getHostSampleRate();
    const tFLOAT rate = tFLOAT(fs);

    // The five triodes share one type, so swapping two of them here still compiles but pairs a
    // stage with another stage's settings. This order is not the signal order: V1B plays after the
    // gain channel's V2A and V2B.
    this->preparePreampStages(fs, block, signalIO, powerSupply, stageV1A, stageV1B, stageV2A, stageV2B, stageV3A);
    tonestack.configure(rate, block.tonestack);
    this->finishPreparation(*this, fs, block, reverb, kSource);
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorHeron25<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    bool cleared = this->clearNonFiniteFilters();
    // The call stands left of the || so that it runs even when cleared is already true; the other
    // way round, short-circuiting would skip these stages. The reverb comes last because it is
    // told whether anything before it was cleared.
    cleared = ovxcClearNonFiniteStages(signalIO.m_inputFilters, signalIO.m_outputFilters, powerSupply, stageV1A,
                                       stageV2A, stageV2B, stageV1B, stageV3A, tonestack) ||
              cleared;
    reverb.clearNonFinite(cleared);
}

// ---- processing ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorHeron25<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    if (buffers == nullptr || frames <= 0 || channelCount < 1)
        return;
    const int channels = channelCount < 2 ? 1 : 2;
    // Read once, so a whole block plays through one channel.
    const bool normal = this->cleanChannelOn;
    const tFLOAT one = tFLOAT(1);
    snd3ForEachSample(buffers, frames, channelCount, [&](tFLOAT x, int c) {
        const tFLOAT a = ovxFlushTiny(signalIO.processInput(x, c) * tFLOAT(0.91f));
        tFLOAT v = stageV1A.process(a, one, c);
        // Only the chosen channel is stepped. V2A and V2B keep their memories untouched while the
        // normal channel plays.
        if (normal)
            v = this->cleanChannel(v, c);
        else
        {
            v = stageV2A.process(this->gainChannelInput(v, c), one, c);
            v = stageV2B.process(this->lowShelf850.processFirstOrder(v, c), one, c);
            v = this->gainChannelOutput(v, c);
        }
        // The springs are fed after the channel's own gain, and their return joins ahead of V1B,
        // so the reverb passes through the tone stack and the last triode as well.
        const tFLOAT w = reverb.process(v * reverbSend, c, channels);
        tFLOAT m = this->dryPath(v, w, c);
        m = stageV1B.process(m * tFLOAT(1.85f), one, c);
        m = this->lowShelf300.processFirstOrder(m, c);
        m = tonestack.process(m, c);
        tFLOAT o = ovxFlushTiny(stageV3A.process(m, one, c));
        o = signalIO.processOutput(o, c);
        return o * outputGain;
    });
}

// ---- tweak pages --------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
bool pre_velkorHeron25<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    Heron25PresetBlock& block = this->m_preset;
    // Listed in the gain channel's signal order, unlike the call in OnPrepare; keep the two
    // argument orders apart.
    this->addPreampPages(*dialog, block, &stageV1A, &stageV2A, &stageV2B, &stageV1B, &stageV3A);
    dialog->addSignalIO(&block.signalIO, &signalIO);
    return true;
}

void pre_velkorHeron25_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("pre_velkorHeron25", pre_velkorHeron25, OVX_CATEGORY_PREAMPS);
}

// The member definitions live in this source file, so another pairing of sample type and quality
// mode would not link without its own line here.
template class pre_velkorHeron25<float, 0>;
template class pre_velkorHeron25<double, 1>;
