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
    : Core(engine), cleanLowShelf150(1, 44100), cleanHighShelf1850(1, 44100), dryHighShelf1000(1, 44100),
      dryHighShelf6500(1, 44100), mixLowShelf5000(1, 44100), mixLowShelf550(1, 44100), mixLowShelf15(1, 44100),
      mixLowShelf300(1, 44100), gainHighShelf800(1, 44100), gainHighShelf200(1, 44100), gainHighShelf7000(1, 44100),
      cleanVolumeShelf(1, 44100), preGainLowPass(1, 44100), preGainHighPass(1, 44100), gainLowShelf850(1, 44100),
      gainHighShelf580(1, 44100), dryHighShelf2200(1, 44100)
{
    this->m_preset = Heron25PresetBlock();
    writeDefaults();
    this->guardPresetBlock();
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorHeron25<tFLOAT, tQUALITYMODE>::normalVolume(float knob, float& factor, float& shelfDb, float& shelfHz) noexcept
{
    const float t = snd3PotTaper(knob, 0.3f);
    const float lower = 250000.0f * t;
    const float shunted = lower > 0.0f ? 1.0f / (1.0f / lower + 1.0f / 370000.0f) : 1.0f;
    const float upper = 250000.0f * (1.0f - t);
    const float ratio = shunted / (680000.0f + shunted + upper);
    factor = t;
    shelfDb = ratio > 0.0f ? OVX_DB_SCALE * std::log(ratio) : -FLT_MAX;
    shelfHz = 450.0f + 520.0f * t;
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorHeron25<tFLOAT, tQUALITYMODE>::preGainNetwork(float knob, float& ratio, float& lowPassHz) noexcept
{
    const float t = snd3PotTaper(knob, 0.05f);
    const float upper = (1.0f - t) * 1000000.0f;
    const float lower = 1000000.0f - upper;
    const float shunted = lower > 0.0f ? 1.0f / (1.0f / lower + 1.0f / 2200000.0f) : 1.0f;
    ratio = shunted / (upper + shunted);
    const float source = upper > 0.0f && shunted > 0.0f ? 1.0f / (1.0f / upper + 1.0f / shunted) : 1.0f;
    lowPassHz = 1.0f / (std::max(source, 1e-12f) * 6.283185f * 4.7e-10f);
}

// ---- parameters ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
bool pre_velkorHeron25<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool b)
{
    Heron25PresetBlock& block = this->m_preset;
    const float v = fixFloat(f);
    const tFLOAT q = tFLOAT(0.5f);
    switch (id)
    {
    case kIdNormal:
        block.normalChannel = b ? ovxcRecordSwitch::kOn : 0;
        reverbSend = tFLOAT(kReverbSend);
        cleanActive = on(block.normalChannel);
        return true;
    case kIdNormalGain:
    {
        block.normalGain = f;
        float factor, db, hz;
        normalVolume(v, factor, db, hz);
        cleanVolume = tFLOAT(factor);
        cleanVolumeShelf.initLowShelfCentred(tFLOAT(this->getHostSampleRate()), tFLOAT(hz), tFLOAT(db), q);
        cleanVolumeShelf.setLevelDb(tFLOAT(1.2f));
        return true;
    }
    case kIdPreGain:
    {
        block.preGain = f;
        float ratio, hz;
        preGainNetwork(v, ratio, hz);
        preGainRatio = tFLOAT(ratio);
        preGainLowPass.initLowPass(tFLOAT(this->getHostSampleRate()), tFLOAT(hz), q);
        preGainHighPass.initHighPass(tFLOAT(this->getHostSampleRate()), tFLOAT(190), q);
        preGainHighPass.setLevelDb(tFLOAT(-7.6f));
        return true;
    }
    case kIdPostGain:
        block.postGain = f;
        postGainTaper = tFLOAT(snd3PotTaper(v, 0.3f));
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
    const Heron25PresetBlock& block = this->m_preset;
    float value = 0.0f;
    switch (id)
    {
    case kIdNormal:
    case kIdBoost:
        if (b)
            *b = on(id == kIdNormal ? block.normalChannel : block.boost);
        return true;
    case kIdNormalGain: value = block.normalGain; break;
    case kIdPreGain: value = block.preGain; break;
    case kIdPostGain: value = block.postGain; break;
    case kIdAmpBass: value = block.tonestack.bass; break;
    case kIdAmpMid: value = block.tonestack.middle; break;
    case kIdAmpTreble: value = block.tonestack.treble; break;
    case kIdAmpOutput: value = block.outputAdjust; break;
    case kIdReverb:
        if (f)
            *f = fixFloat(block.springReverb.mix) * 10.0f;
        return true;
    default:
        return false;
    }
    if (f)
        *f = fixFloat(value);
    return true;
}

// ---- preparation --------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorHeron25<tFLOAT, tQUALITYMODE>::prepare()
{
    if (!this->isPrepared())
        reverb.prefetch(*this, this->m_preset.springReverb, snd3ReverbFolder());
    Core::prepare();
    reverb.releaseRetired();
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorHeron25<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "pre_velkorHeron25");
    Heron25PresetBlock& block = this->m_preset;
    const float fs = this->getHostSampleRate();
    const tFLOAT rate = tFLOAT(fs);

    // The stages take copies: a stage may repair its record, the block keeps what it holds.
    const ovxcSignalIORecord io = snd3HeldSignalIO(block.signalIO);
    signalIO.prepare(rate, &io);
    ovxcPowerSupplyRecord supply = snd3HeldSupply(block.supply);
    powerSupply.configure(rate, &supply);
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

    const tFLOAT q = tFLOAT(0.5f);
    dryHighShelf2200.initHighShelf(rate, 2200, tFLOAT(-1.75f), q);
    dryHighShelf2200.setLevelDb(-9);
    gainLowShelf850.initLowShelfCentred(rate, 850, tFLOAT(-2.5f), q);
    gainLowShelf850.setLevelDb(tFLOAT(-2.7f));
    gainHighShelf580.initHighShelfCentred(rate, 580, tFLOAT(-4.4f), q);
    gainHighShelf580.setLevelDb(tFLOAT(-39.5f));
    cleanLowShelf150.initLowShelfCentred(rate, 150, -1, q);
    cleanHighShelf1850.initHighShelfCentred(rate, 1850, -5, q);
    dryHighShelf1000.initHighShelfCentred(rate, 1000, -1, q);
    dryHighShelf1000.setLevelDb(tFLOAT(0.3f));
    dryHighShelf6500.initHighShelfCentred(rate, 6500, tFLOAT(-1.6f), q);
    mixLowShelf5000.initLowShelfCentred(rate, 5000, -10, q);
    mixLowShelf550.initLowShelfCentred(rate, 550, tFLOAT(-1.4f), q);
    mixLowShelf15.initLowShelfCentred(rate, 15, 5, q);
    mixLowShelf15.setLevelDb(tFLOAT(-0.1f));
    mixLowShelf300.initLowShelfCentred(rate, 300, tFLOAT(-0.7f), q);
    mixLowShelf300.setLevelDb(tFLOAT(0.4f));
    gainHighShelf800.initHighShelfCentred(rate, 800, tFLOAT(-1.6f), q);
    gainHighShelf800.setLevelDb(tFLOAT(-0.5f));
    gainHighShelf200.initHighShelfCentred(rate, 200, tFLOAT(0.8f), q);
    gainHighShelf7000.initHighShelfCentred(rate, 7000, tFLOAT(-3.3f), q);

    reverb.prepare(fs, block.springReverb, snd3ReverbFolder(), kSource);

    this->setFloat(kIdNormalGain, fixFloat(block.normalGain));
    this->setFloat(kIdPreGain, fixFloat(block.preGain));
    this->setFloat(kIdPostGain, fixFloat(block.postGain));
    this->setBool(kIdNormal, on(block.normalChannel));
    this->setBool(kIdBoost, on(block.boost));
    this->setFloat(kIdAmpOutput, fixFloat(block.outputAdjust));
    this->setFloat(kIdReverb, 10.0f * fixFloat(block.springReverb.mix));
}

// ---- processing ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorHeron25<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    if (buffers == nullptr || frames <= 0 || channelCount < 1)
        return;
    const int channels = channelCount < 2 ? 1 : 2;
    const bool normal = cleanActive;
    const tFLOAT one = tFLOAT(1);
    snd3ForEachSample(buffers, frames, channelCount, [&](tFLOAT x, int c) {
        const tFLOAT a = ovxFlushTiny(signalIO.processInput(x, c) * tFLOAT(0.91f));
        tFLOAT v = stageV1A.process(a, one, c);
        if (normal)
        {
            v = cleanHighShelf1850.processFirstOrder(v, c);
            v = cleanLowShelf150.processFirstOrder(v, c);
            v = cleanVolumeShelf.processFirstOrder(v, c) * cleanVolume;
        }
        else
        {
            v = gainHighShelf800.processFirstOrder(v, c);
            v = gainHighShelf200.processFirstOrder(v, c) * preGainRatio;
            v = preGainHighPass.processFirstOrder(v, c);
            v = preGainLowPass.processFirstOrder(v, c);
            v = stageV2A.process(v, one, c);
            v = gainLowShelf850.processFirstOrder(v, c);
            v = stageV2B.process(v, one, c);
            v = gainHighShelf580.processFirstOrder(v, c);
            v = gainHighShelf7000.processFirstOrder(v, c) * postGainTaper;
        }
        const tFLOAT w = reverb.process(v * reverbSend, c, channels);
        tFLOAT d = dryHighShelf1000.processFirstOrder(v * tFLOAT(0.58f), c);
        d = dryHighShelf6500.processFirstOrder(d, c);
        d = dryHighShelf2200.processFirstOrder(d, c);
        tFLOAT m = mixLowShelf5000.processFirstOrder(d + w, c);
        m = mixLowShelf550.processFirstOrder(m, c);
        m = mixLowShelf15.processFirstOrder(m, c);
        m = stageV1B.process(m * tFLOAT(1.85f), one, c);
        m = mixLowShelf300.processFirstOrder(m, c);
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
    auto next = [dialog] { dialog->advanceColumn(); };
    auto arrow = [dialog] { dialog->addPicture("tweak_arrow_right.png", "", -1, -1); };
    auto gain = [dialog](const char* caption) { dialog->addPicture("tweak_gain.png", caption, -1, -1); };
    dialog->addTube(&block.tubeV1A, "Input stage V1A", &stageV1A, 0, 0);
    next();
    gain("Clean gain");
    gain("Pre gain");
    next();
    arrow();
    dialog->addTube(&block.tubeV2A, "Stage V2A", &stageV2A, 0, 0);
    next();
    arrow();
    dialog->addTube(&block.tubeV2B, "Stage V2B", &stageV2B, 0, 0);
    next();
    arrow();
    gain("Post gain");
    next();
    dialog->addTube(&block.tubeV1B, "Stage V1B", &stageV1B, 0, 0);
    next();
    dialog->addTonestack(&block.tonestack, "Tonestack", 0, -1, -1);
    next();
    dialog->addTube(&block.tubeV3A, "Stage V3A", &stageV3A, 0, 0);
    next();
    dialog->addSignalIO(&block.signalIO, &signalIO);
    return true;
}

void pre_velkorHeron25_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("pre_velkorHeron25", pre_velkorHeron25, OVX_CATEGORY_PREAMPS);
}

template class pre_velkorHeron25<float, 0>;
template class pre_velkorHeron25<double, 1>;
