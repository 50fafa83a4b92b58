/*
 * Joins a shared four-triode chain to two voicing shelves and a fixed output factor of its own.
 * OnPrepare configures the chain, designs all seven shelves for the current rate and then
 * reapplies the stored parameters. For each sample, processBlock runs the chain, the two shelves,
 * the signal output filters and the output gain, in that order.
 */
#include "pre_07.h"

#include "ovxcGenericNative.h"

namespace
{
constexpr const char* kSource = "SonderixGen3/pre_07";
constexpr snd3VoicingShelf kVoicing[2] = {
    {false, 5000.0f, -10.0f, -1.75f},  // after the tone stack
    {false, 225.0f, 11.5f, 0.0f},
};
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
pre_07<tFLOAT, tQUALITYMODE>::pre_07(Sn_miscNativeAccess* engine) : Base(engine, "pre_07", "Tonestack (Cobalt)")
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_07<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    PRE_07_DATA& block = this->m_preset;
    snd3FourTriodeSignalDefaults(block.signal);
    block.levelDb = 0.0f;
    block.gain = 5.0f;
    snd3ToneDefaults(block.tonestack, 7.0f, 5);
    block.tonestack.knob4 = 5.0f;
    snd3FourTriodeTubeDefaults(block.input, block.triode2, block.triode3, block.triode4);
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_07<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "pre_07");
    const tFLOAT rate = this->rate();
    outputSplit.setupDefault(rate, tFLOAT(1), true, 0);
    // The split is parked at the top of its scale and no parameter here moves it, so processBlock
    // can read its factor once per block.
    outputSplit.setPosition10(tFLOAT(10));
    this->configureFront(rate);
    for (int i = 0; i < 5; ++i)
        snd3DesignVoicing(this->chain.voicing[i], rate, kSnd3FrontVoicing[i]);
    for (int i = 0; i < 2; ++i)
        snd3DesignVoicing(voicing[i], rate, kVoicing[i]);
    // This comes last, so that the stored settings land on stages and filters already configured
    // for this rate.
    this->reapplyStoredParameters();
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_07<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    this->chain.clearNonFinite();
    // The two shelves live outside the chain, so the chain's own clearing does not reach them.
    ovxcClearNonFiniteStages(voicing);
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_07<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const tFLOAT g = this->outputGain;
    const tFLOAT split = outputSplit.m_mix;
    snd3ForEachSample<tFLOAT>(buffers, frames, channelCount, [&](tFLOAT x, int c) {
        x = this->chain.process(x, c);
        // The inner call runs first: shelf 0 feeds shelf 1, and the split scales the result.
        x = voicing[1].processFirstOrder(voicing[0].processFirstOrder(x, c), c) * split;
        return this->chain.signal.processOutput(x, c) * g;
    });
}

void pre_07_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("pre_07", pre_07, OVX_CATEGORY_PREAMPS);
}

template class pre_07<float, 0>;
template class pre_07<double, 1>;
