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

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
pre_07<tFLOAT, tQUALITYMODE>::pre_07(Sn_miscNativeAccess* engine) : Frame(engine, "pre_07")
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
    PRE_07_DATA& block = this->m_preset;
    const tFLOAT rate = this->rate();
    outputSplit.setupDefault(rate, tFLOAT(1), true, 0);
    outputSplit.setPosition10(tFLOAT(10));
    chain.configure(rate, records(), block.gain);
    this->configureTonestack(chain.tonestack, rate, block.tonestack);
    for (int i = 0; i < 5; ++i)
        snd3DesignVoicing(chain.voicing[i], rate, kSnd3FrontVoicing[i]);
    for (int i = 0; i < 2; ++i)
        snd3DesignVoicing(voicing[i], rate, kVoicing[i]);
    this->setFloat(OVX_PARAM_PREAMP_LEVEL, fixFloat(block.levelDb));
    this->setFloat(OVX_PARAM_PREAMP_BASS, fixFloat(block.tonestack.bass));
    this->setFloat(OVX_PARAM_PREAMP_MIDDLE, fixFloat(block.tonestack.middle));
    this->setFloat(OVX_PARAM_PREAMP_TREBLE, fixFloat(block.tonestack.treble));
    this->setFloat(OVX_PARAM_PREAMP_GAIN_1, fixFloat(block.gain));
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_07<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    chain.clearNonFinite();
    ovxcClearNonFiniteStages(voicing);
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_07<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const tFLOAT g = this->outputGain;
    const tFLOAT split = outputSplit.m_mix;
    snd3ForEachSample<tFLOAT>(buffers, frames, channelCount, [&](tFLOAT x, int c) {
        x = chain.process(x, c);
        x = voicing[1].processFirstOrder(voicing[0].processFirstOrder(x, c), c) * split;
        return chain.signal.processOutput(x, c) * g;
    });
}

template <typename tFLOAT, int tQUALITYMODE>
bool pre_07<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool)
{
    PRE_07_DATA& block = this->m_preset;
    if (this->setToneKnob(id, value, block.tonestack, chain.tonestack))
        return true;
    switch (id)
    {
    case OVX_PARAM_PREAMP_GAIN_1:
        block.gain = value;
        chain.setGain(value);
        return true;
    case OVX_PARAM_PREAMP_LEVEL:
    case OVX_PARAM_PREAMP_LEVEL_OLD:
        block.levelDb = value;
        this->outputGain = tFLOAT(snd3AttenuationGain(snd3PreampLevelDb(value) - 50.0f));
        return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool pre_07<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    const PRE_07_DATA& block = this->m_preset;
    if (id == OVX_PARAM_PREAMP_GAIN_1)
        return this->readFloat(block.gain, f);
    return this->getLevelOrToneKnob(id, block.levelDb, block.tonestack, f);
}

template <typename tFLOAT, int tQUALITYMODE>
bool pre_07<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    PRE_07_DATA& block = this->m_preset;
    chain.addPages(*dialog, records(), &block.tonestack, "Tonestack (Cobalt)");
    return true;
}

void pre_07_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("pre_07", pre_07, OVX_CATEGORY_PREAMPS);
}

template class pre_07<float, 0>;
template class pre_07<double, 1>;
