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

constexpr int kIdNormal = 4, kIdNormalGain = 106, kIdPreGain = 107, kIdReverb = 162, kIdBoost = 180;
constexpr int kIdAmpBass = 244, kIdAmpMid = 245, kIdAmpTreble = 246, kIdAmpOutput = 248, kIdPostGain = 250;

// The knob's output level sits this far below the knob: 0 dB on the panel is exp(-44 / 8.656).
constexpr float kOutputOffsetDb = 44.0f;
constexpr float kReverbSend = 0.0425f;

bool on(std::int32_t word) { return ovxcRecordSwitch::isOn(word); }
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
pre_velkorHeron25<tFLOAT, tQUALITYMODE>::pre_velkorHeron25(Sn_miscNativeAccess* engine)
    : Core(engine)
{
    this->m_preset = Heron25PresetBlock();
    writeDefaults();
    this->guardPresetBlock();
}

// ---- parameters ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
bool pre_velkorHeron25<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool b)
{
    Heron25PresetBlock& block = this->m_preset;
    const float v = fixFloat(f);
    switch (id)
    {
    case kIdNormal:
        block.normalChannel = b ? ovxcRecordSwitch::kOn : 0;
        reverbSend = tFLOAT(kReverbSend);
        this->cleanChannelOn = on(block.normalChannel);
        return true;
    case kIdNormalGain:
        block.normalGain = f;
        this->setCleanGain(tFLOAT(this->getHostSampleRate()), v);
        return true;
    case kIdPreGain:
        block.preGain = f;
        this->setPreGain(tFLOAT(this->getHostSampleRate()), v);
        return true;
    case kIdPostGain:
        block.postGain = f;
        this->setPostGain(v);
        return true;
    case kIdReverb:
        reverb.setAmount(f, block.springReverb);
        return true;
    case kIdBoost:
        block.boost = b ? ovxcRecordSwitch::kOn : 0;
        tonestack.setSwitch(0, on(block.boost) ? 1 : 0);
        return true;
    case kIdAmpBass:
        block.tonestack.bass = f;
        tonestack.setBass(tFLOAT(v));
        return true;
    case kIdAmpMid:
        block.tonestack.middle = f;
        tonestack.setMiddle(tFLOAT(v));
        return true;
    case kIdAmpTreble:
        block.tonestack.treble = f;
        tonestack.setTreble(tFLOAT(v));
        return true;
    case kIdAmpOutput:
        block.outputAdjust = f;
        // The knob reaches unity, 44 dB, beyond the stock range of the level parameters.
        outputGain = tFLOAT(snd3OffsetLevelGain(v, kOutputOffsetDb, kOutputOffsetDb));
        return true;
    default:
        return false;
    }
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

    snd3PrepareComboFront(fs, block.signalIO, block.supply, signalIO, powerSupply);
    // All seven records carry the ratio, the power section's two as well.
    const float ratio = powerSupply.getVoltageRatio();
    for (int k = 0; k < Heron25PresetBlock::kTubeCount; ++k)
        block.tube(k)->secondSupplyFactor = ratio;
    auto configure = [fs](Tube& stage, const ovxcTubeRecord& stored) { snd3ConfigureTube(stage, fs, stored); };
    configure(stageV1A, block.tubeV1A);
    configure(stageV1B, block.tubeV1B);
    configure(stageV2A, block.tubeV2A);
    configure(stageV2B, block.tubeV2B);
    configure(stageV3A, block.tubeV3A);
    tonestack.configure(rate, block.tonestack);

    this->designFixedFilters(rate);

    reverb.prepare(fs, block.springReverb, snd3ReverbFolder(), kSource);

    this->setFloat(kIdNormalGain, fixFloat(block.normalGain));
    this->setFloat(kIdPreGain, fixFloat(block.preGain));
    this->setFloat(kIdPostGain, fixFloat(block.postGain));
    this->setBool(kIdNormal, on(block.normalChannel));
    this->setBool(kIdBoost, on(block.boost));
    this->setFloat(kIdAmpOutput, fixFloat(block.outputAdjust));
    this->setFloat(kIdReverb, snd3SpringKnob(block.springReverb));
}

// ---- processing ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorHeron25<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    if (buffers == nullptr || frames <= 0 || channelCount < 1)
        return;
    const int channels = channelCount < 2 ? 1 : 2;
    const bool normal = this->cleanChannelOn;
    const tFLOAT one = tFLOAT(1);
    snd3ForEachSample(buffers, frames, channelCount, [&](tFLOAT x, int c) {
        const tFLOAT a = ovxFlushTiny(signalIO.processInput(x, c) * tFLOAT(0.91f));
        tFLOAT v = stageV1A.process(a, one, c);
        if (normal)
            v = this->cleanChannel(v, c);
        else
        {
            v = stageV2A.process(this->gainChannelInput(v, c), one, c);
            v = stageV2B.process(this->lowShelf850.processFirstOrder(v, c), one, c);
            v = this->gainChannelOutput(v, c);
        }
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
    this->addPreampPages(*dialog, block, &stageV1A, &stageV2A, &stageV2B, &stageV1B, &stageV3A);
    dialog->addSignalIO(&block.signalIO, &signalIO);
    return true;
}

void pre_velkorHeron25_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("pre_velkorHeron25", pre_velkorHeron25, OVX_CATEGORY_PREAMPS);
}

template class pre_velkorHeron25<float, 0>;
template class pre_velkorHeron25<double, 1>;
