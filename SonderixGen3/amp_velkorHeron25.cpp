#include "amp_velkorHeron25.h"

#include "Snd3PowerAmp.h"
#include "pre_velkorHeron25.h"

#include "ovxCrackers.h"
#include "ovxTweakPages.h"
#include "ovxcGenericNative.h"
#include "ovxcNonFiniteState.h"
#include "ovxcRecordFields.h"

#include <cmath>

namespace
{
constexpr const char* kSource = "SonderixGen3/amp_velkorHeron25";

constexpr int kIdClean = 4, kIdCleanGain = 106, kIdPreGain = 107, kIdReverb = 162, kIdBoost = 180;
constexpr int kIdOutput = 248, kIdPostGain = 250;

// The feedback's fixed part: the junction's share 0.9 (a single-precision constant), the phase
// split's 0.75 and the loop's 3.5.
constexpr double kFeedbackConstant = double(0.9f) * 0.75 * 3.5;

bool on(std::int32_t word) { return ovxcRecordSwitch::isOn(word); }
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
amp_velkorHeron25<tFLOAT, tQUALITYMODE>::amp_velkorHeron25(Sn_miscNativeAccess* engine)
    : Base(engine), lowShelf150(1, 44100), highShelf1850(1, 44100), highShelf1000(1, 44100), highShelf6500(1, 44100),
      lowShelf5000(1, 44100), lowShelf550(1, 44100), lowShelf15(1, 44100), lowShelf300(1, 44100),
      highShelf800(1, 44100), highShelf200(1, 44100), highShelf7000(1, 44100), cleanGainShelf(1, 44100),
      preGainLowPass(1, 44100), preGainHighPass(1, 44100), lowShelf850(1, 44100), highShelf580(1, 44100),
      highShelf2200(1, 44100), nfbShelf280(1, 44100)
{
    writeDefaults();
}

// ---- parameters ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
bool amp_velkorHeron25<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool b)
{
    Heron25PresetBlock& block = this->m_preset;
    const float v = fixFloat(f);
    const tFLOAT rate = tFLOAT(this->getHostSampleRate());
    const tFLOAT q = tFLOAT(0.5f);
    if (id >= OVX_PARAM_AMP_BASS && id <= OVX_PARAM_AMP_TREBLE)
    {
        snd3AmpSetToneKnob(block.tonestack, tonestackStage, snd3AmpToneKnob(id), f);
        return true;
    }
    switch (id)
    {
    case kIdClean:
        block.normalChannel = b ? ovxcRecordSwitch::kOn : 0;
        cleanChannelOn = b;
        return true;
    case kIdCleanGain:
    {
        block.normalGain = f;
        float taper, db, hz;
        pre_velkorHeron25<tFLOAT, tQUALITYMODE>::normalVolume(v, taper, db, hz);
        cleanGainTaper = tFLOAT(taper);
        cleanGainShelf.initLowShelfCentred(rate, tFLOAT(hz), tFLOAT(db), q);
        cleanGainShelf.setLevelDb(tFLOAT(1.2f));
        return true;
    }
    case kIdPreGain:
    {
        block.preGain = f;
        float divider, hz;
        pre_velkorHeron25<tFLOAT, tQUALITYMODE>::preGainNetwork(v, divider, hz);
        preGainDivider = tFLOAT(divider);
        preGainLowPass.initLowPass(rate, tFLOAT(hz), q);
        preGainHighPass.initHighPass(rate, tFLOAT(190), q);
        preGainHighPass.setLevelDb(tFLOAT(-7.6f));
        return true;
    }
    case kIdPostGain:
        block.postGain = f;
        postGainTaper = tFLOAT(snd3PotTaper(v, 0.3f));
        return true;
    case kIdReverb:
        springReverb.setAmount(f, block.springReverb);
        return true;
    case kIdBoost:
        block.boost = b ? ovxcRecordSwitch::kOn : 0;
        tonestackStage.setSwitch(0, b ? 1 : 0);
        return true;
    case kIdOutput:
        block.outputAdjust = f;
        outputGain = tFLOAT(snd3OffsetLevelGain(v, kOutputOffsetDb));
        return true;
    default:
        return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_velkorHeron25<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    Heron25PresetBlock& block = this->m_preset;
    float value = 0.0f;
    if (id >= OVX_PARAM_AMP_BASS && id <= OVX_PARAM_AMP_TREBLE)
        value = snd3AmpToneField(block.tonestack, snd3AmpToneKnob(id));
    else
        switch (id)
        {
        case kIdClean:
        case kIdBoost:
            if (b)
                *b = on(id == kIdClean ? block.normalChannel : block.boost);
            return true;
        case kIdCleanGain: value = block.normalGain; break;
        case kIdPreGain: value = block.preGain; break;
        case kIdPostGain: value = block.postGain; break;
        case kIdOutput: value = block.outputAdjust; break;
        case kIdReverb:
            if (f)
                *f = fixFloat(block.springReverb.mix) * 10.0f;
            return true;
        default: return false;
        }
    if (f)
        *f = fixFloat(value);
    return true;
}

// ---- preparation --------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorHeron25<tFLOAT, tQUALITYMODE>::prepare()
{
    if (!this->isPrepared())
        springReverb.prefetch(*this, this->m_preset.springReverb, snd3ReverbFolder());
    Base::prepare();
    springReverb.releaseRetired();
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorHeron25<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "amp_velkorHeron25");
    Heron25PresetBlock& block = this->m_preset;
    const float fs = this->getHostSampleRate();
    const tFLOAT rate = tFLOAT(fs);

    // The stages take held copies: a stage may repair its record, the block keeps what it holds.
    const ovxcSignalIORecord io = snd3HeldSignalIO(block.signalIO);
    signalStage.prepare(rate, &io);
    ovxcPowerSupplyRecord supplyRecord = snd3HeldSupply(block.supply);
    supply.configure(rate, &supplyRecord);
    snd3AmpWriteVoltageRatio(supply, {block.tube(0), block.tube(1), block.tube(2), block.tube(3), block.tube(4),
                                      block.tube(5), block.tube(6)});
    snd3ConfigureTube(inputTube, fs, block.tubeV1A);
    snd3ConfigureTube(tubeV1B, fs, block.tubeV1B);
    snd3ConfigureTube(tubeV2A, fs, block.tubeV2A);
    snd3ConfigureTube(tubeV2B, fs, block.tubeV2B);
    snd3ConfigureTube(tubeV3A, fs, block.tubeV3A);
    snd3ConfigureTube(driverTubeV3B, fs, block.tubeV3B);
    snd3ConfigureTube(outputTube, fs, block.outputTube);

    // The loop's voltage gain in single precision: the output pair, the driver and twice V3A.
    const float loop = float(outputTube.getGain()) * float(driverTubeV3B.getGain()) * 2.0f * float(tubeV3A.getGain());
    nfbFactor = tFLOAT((1.0 / double(snd3LoopGain(loop))) * kFeedbackConstant *
                       double(snd3FeedbackAmount(block.feedbackAmount)));
    feedbackSample[0] = feedbackSample[1] = 0;

    const tFLOAT q = tFLOAT(0.5f);
    nfbShelf280.initLowShelfCentred(rate, tFLOAT(280), tFLOAT(OVX_DB_SCALE * std::log(0.3125)), q);
    tonestackStage.configure(rate, block.tonestack);
    transformer.configure(rate, snd3HeldTransformer(block.transformer), false, snd3AmpSagDepth(supply));

    highShelf2200.initHighShelf(rate, 2200, tFLOAT(-1.75f), q);
    highShelf2200.setLevelDb(-9);
    lowShelf850.initLowShelfCentred(rate, 850, tFLOAT(-2.5f), q);
    lowShelf850.setLevelDb(tFLOAT(-2.7f));
    highShelf580.initHighShelfCentred(rate, 580, tFLOAT(-4.4f), q);
    highShelf580.setLevelDb(tFLOAT(-39.5f));
    lowShelf150.initLowShelfCentred(rate, 150, -1, q);
    highShelf1850.initHighShelfCentred(rate, 1850, -5, q);
    highShelf1000.initHighShelfCentred(rate, 1000, -1, q);
    highShelf1000.setLevelDb(tFLOAT(0.3f));
    highShelf6500.initHighShelfCentred(rate, 6500, tFLOAT(-1.6f), q);
    lowShelf5000.initLowShelfCentred(rate, 5000, -10, q);
    lowShelf550.initLowShelfCentred(rate, 550, tFLOAT(-1.4f), q);
    lowShelf15.initLowShelfCentred(rate, 15, 5, q);
    lowShelf15.setLevelDb(tFLOAT(-0.1f));
    lowShelf300.initLowShelfCentred(rate, 300, tFLOAT(-0.7f), q);
    lowShelf300.setLevelDb(tFLOAT(0.4f));
    highShelf800.initHighShelfCentred(rate, 800, tFLOAT(-1.6f), q);
    highShelf800.setLevelDb(tFLOAT(-0.5f));
    highShelf200.initHighShelfCentred(rate, 200, tFLOAT(0.8f), q);
    highShelf7000.initHighShelfCentred(rate, 7000, tFLOAT(-3.3f), q);

    springReverb.prepare(fs, block.springReverb, snd3ReverbFolder(), kSource);

    this->setFloat(kIdCleanGain, fixFloat(block.normalGain));
    this->setFloat(kIdPreGain, fixFloat(block.preGain));
    this->setFloat(kIdPostGain, fixFloat(block.postGain));
    this->setBool(kIdClean, on(block.normalChannel));
    this->setBool(kIdBoost, on(block.boost));
    this->setFloat(kIdOutput, fixFloat(block.outputAdjust));
    this->setFloat(kIdReverb, 10.0f * fixFloat(block.springReverb.mix));
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorHeron25<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    ovxcClearNonFiniteStages(signalStage.m_inputFilters, signalStage.m_outputFilters, lowShelf150, highShelf1850,
                             highShelf1000, highShelf6500, lowShelf5000, lowShelf550, lowShelf15, lowShelf300,
                             highShelf800, highShelf200, highShelf7000, cleanGainShelf, preGainLowPass,
                             preGainHighPass, lowShelf850, highShelf580, highShelf2200, supply, inputTube, tubeV2A,
                             tubeV2B, tubeV1B, tubeV3A, driverTubeV3B, outputTube, tonestackStage, transformer,
                             feedbackSample, nfbShelf280);
}

// ---- processing ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorHeron25<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    if (buffers == nullptr || frames <= 0 || channelCount < 1)
        return;
    const int channels = channelCount < 2 ? 1 : 2;
    const bool clean = cleanChannelOn;
    const tFLOAT level = outputGain;
    const tFLOAT factor = nfbFactor;
    snd3ForEachSample(buffers, frames, channelCount, [&](tFLOAT x, int c) {
        x = signalStage.processInput(x, c);
        const tFLOAT S = supply.getStageSupply(0, c);
        supply.getStageSupply(1, c);
        const tFLOAT s2 = supply.getStageSupply(2, c);
        const tFLOAT s3 = supply.getStageSupply(3, c);
        tFLOAT y = snd3AmpHold(snd3AmpInputStage(inputTube, tFLOAT(0.91f) * x, c));
        if (clean)
        {
            y = highShelf1850.processFirstOrder(y, c);
            y = lowShelf150.processFirstOrder(y, c);
            y = cleanGainShelf.processFirstOrder(y, c) * cleanGainTaper;
        }
        else
        {
            y = highShelf800.processFirstOrder(y, c);
            y = highShelf200.processFirstOrder(y, c) * preGainDivider;
            y = preGainHighPass.processFirstOrder(y, c);
            y = preGainLowPass.processFirstOrder(y, c);
            y = snd3AmpHold(tubeV2A.process(y, s3, c));
            y = ovxFlushTiny(lowShelf850.processFirstOrder(y, c));
            y = snd3AmpHold(tubeV2B.processOversampled(y, s2, c));
            y = highShelf580.processFirstOrder(y, c);
            y = highShelf7000.processFirstOrder(y, c) * postGainTaper;
        }
        const tFLOAT r = springReverb.process(tFLOAT(0.0425f) * y, c, channels);
        tFLOAT z = highShelf1000.processFirstOrder(tFLOAT(0.58f) * y, c);
        z = highShelf6500.processFirstOrder(z, c);
        z = highShelf2200.processFirstOrder(z, c) + r;
        z = lowShelf5000.processFirstOrder(z, c);
        z = lowShelf550.processFirstOrder(z, c);
        z = lowShelf15.processFirstOrder(z, c);
        z = snd3AmpHold(tubeV1B.process(tFLOAT(1.85f) * z, s2, c));
        z = lowShelf300.processFirstOrder(z, c);
        const tFLOAT t = snd3AmpHold(tonestackStage.process(z, c));
        const tFLOAT f = nfbShelf280.processFirstOrder(feedbackSample[c], c);
        const tFLOAT a = snd3AmpHold(tubeV3A.process(t + f, s2, c));
        const tFLOAT d = snd3AmpHold(driverTubeV3B.process(a, s2, c));
        // The phase split: the driver's output, and mostly its inverse with a little of its input.
        tFLOAT o = outputTube.processPushPull(d, tFLOAT(0.068f) * a - tFLOAT(0.932f) * d, S, c);
        o = ovxFlushTiny(snd3AmpHold(tFLOAT(0.25f) * o));
        supply.processSample(o, c);
        supply.recover(c);
        y = ovxFlushTiny(snd3AmpHold(transformer.process(o, c, S, &feedbackSample[c])));
        feedbackSample[c] = ovxFlushTiny(snd3HeldFeedback(feedbackSample[c] * factor));
        return signalStage.processOutput(y, c) * level;
    });
}

// ---- tweak pages --------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
bool amp_velkorHeron25<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    Heron25PresetBlock& block = this->m_preset;
    auto next = [dialog] { dialog->advanceColumn(); };
    auto arrow = [dialog] { dialog->addPicture("tweak_arrow_right.png", "", -1, -1); };
    auto gain = [dialog](const char* caption) { dialog->addPicture("tweak_gain.png", caption, -1, -1); };
    dialog->addTube(&block.tubeV1A, "Input stage V1A", &inputTube, 0, 0);
    next();
    gain("Clean gain");
    gain("Pre gain");
    next();
    arrow();
    dialog->addTube(&block.tubeV2A, "Stage V2A", &tubeV2A, 0, 0);
    next();
    arrow();
    dialog->addTube(&block.tubeV2B, "Stage V2B", &tubeV2B, 0, 0);
    next();
    arrow();
    gain("Post gain");
    next();
    dialog->addTube(&block.tubeV1B, "Stage V1B", &tubeV1B, 0, 0);
    next();
    dialog->addTonestack(&block.tonestack, "Tonestack", 0, -1, -1);
    next();
    dialog->addTube(&block.tubeV3A, "Stage V3A", &tubeV3A, 0, 0);
    next();
    dialog->addTube(&block.tubeV3B, "Driver stage V3B", &driverTubeV3B, 0, 0);
    next();
    next();
    dialog->addTube(&block.outputTube, "Output stage", &outputTube, 0, 0);
    next();
    dialog->addPowerSupply(&block.supply, &supply);
    dialog->addTransformer(&block.transformer);
    dialog->addNFB(&block.feedbackAmount);
    dialog->addSignalIO(&block.signalIO, &signalStage);
    return true;
}

template class amp_velkorHeron25<float, 0>;
template class amp_velkorHeron25<double, 1>;

void amp_velkorHeron25_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("amp_velkorHeron25", amp_velkorHeron25, OVX_CATEGORY_AMPS);
}
