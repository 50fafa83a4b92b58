#include "pre_velkorGlowcrest.h"

#include "ovxSuiteExclusions.h"
#include "ovxTweakPages.h"
#include "ovxcGenericNative.h"
#include "ovxcRecordFields.h"

namespace
{
const char* const kSource = "SonderixGen3/pre_velkorGlowcrest";

constexpr int kIdBass = 1, kIdMid = 2, kIdTreble = 3, kIdClean = 4, kIdBright = 19, kIdVolumeBoost = 20;
constexpr int kIdGainBoost = 21, kIdOutput = 28, kIdFirstGain = 106, kIdSecondGain = 107, kIdReverb = 162;
constexpr int kIdAmpBass = 244, kIdAmpMid = 245, kIdAmpTreble = 246, kIdAmpOutput = 248;

// The knob's output level sits 5 dB above unity: 5 dB on the panel plays at gain 1.
constexpr float kOutputOffsetDb = 5.0f;

bool on(std::int32_t word) { return ovxcRecordSwitch::isOn(word); }
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
pre_velkorGlowcrest<tFLOAT, tQUALITYMODE>::pre_velkorGlowcrest(Sn_miscNativeAccess* engine) : Core(engine)
{
    this->m_preset = GlowcrestPresetBlock();
    writeDefaults();
    this->guardPresetBlock();
}

template <typename tFLOAT, int tQUALITYMODE>
ovxcTonestackRecord& pre_velkorGlowcrest<tFLOAT, tQUALITYMODE>::selectedTonestack()
{
    GlowcrestPresetBlock& block = this->m_preset;
    return on(block.channel) ? block.cleanTonestack : block.leadTonestack;
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorGlowcrest<tFLOAT, tQUALITYMODE>::leadVolume(float knob, bool boost, float& ratio, float& sourceOhms) noexcept
{
    // A 1 MOhm pot at the 0.15 taper; its lower leg shunted by 150 kOhm (100 MOhm with the boost),
    // its upper leg by 3.9 MOhm.
    const float shunt = boost ? 100000000.0f : 150000.0f;
    const float t = snd3PotTaper(knob, 0.15f);
    const float lower = t * 1000000.0f;
    const float upper = (1.0f - t) * 1000000.0f;
    const float k = snd3Parallel(lower, shunt);
    const float u = upper > 0.0f ? 1.0f / (1.0f / upper + 2.5641026e-7f) : 1.0f;
    sourceOhms = u + k;
    ratio = k / sourceOhms;
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorGlowcrest<tFLOAT, tQUALITYMODE>::designVoicing(tFLOAT rate, Filter* clean, Filter* lead, Filter* common)
{
    const tFLOAT q = tFLOAT(0.5f);
    struct Shelf
    {
        Filter* filter;
        int kind;  // 8 low shelf, 9 high shelf (centred), 4 low pass, 5 high pass
        float hz, db, levelDb;
    };
    const Shelf fixed[] = {
        {&clean[1], 9, 270, -0.8f, -0.2f},  {&clean[2], 8, 150, 0.4f, 0},    {&clean[3], 8, 575, -1.0f, 0},
        {&clean[4], 8, 180, 1.0f, 0},       {&clean[5], 9, 2800, -1.0f, 0},  {&lead[1], 9, 400, -2.2f, -2.395f},
        {&lead[2], 9, 750, -0.9f, 0},       {&lead[3], 9, 9000, 1.8f, 0},    {&lead[4], 5, 480, 0, 0},
        {&lead[5], 4, 2000, 0, -3.25f},     {&lead[6], 9, 130, 2.8f, -0.9f}, {&lead[7], 5, 150, 0, 0},
        {&lead[8], 9, 10, -3.0f, 0},        {&lead[9], 9, 3600, -0.65f, 0},  {&lead[10], 9, 950, 4.4f, -6.15f},
        {&lead[11], 8, 120, 0.65f, 0},      {&lead[12], 9, 6000, -6.0f, 0},  {&lead[13], 9, 2700, -5.9f, -6.73f},
        {&lead[14], 8, 65, 3.3f, 0},        {&common[1], 5, 35, 0, 0},       {&common[2], 4, 7300, 0, 0},
    };
    for (const Shelf& s : fixed)
    {
        if (s.kind == 9)
            s.filter->initHighShelfCentred(rate, tFLOAT(s.hz), tFLOAT(s.db), q);
        else if (s.kind == 8)
            s.filter->initLowShelfCentred(rate, tFLOAT(s.hz), tFLOAT(s.db), q);
        else if (s.kind == 5)
            s.filter->initHighPass(rate, tFLOAT(s.hz), q);
        else
            s.filter->initLowPass(rate, tFLOAT(s.hz), q);
        if (s.levelDb != 0.0f)
            s.filter->setLevelDb(tFLOAT(s.levelDb));
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorGlowcrest<tFLOAT, tQUALITYMODE>::designLeadVoicing(tFLOAT fs, Filter* lead, bool boost)
{
    const tFLOAT q = tFLOAT(0.5f);
    if (boost)
    {
        lead[15].initHighShelfCentred(fs, 220, tFLOAT(-3.4f), q);
        lead[16].initLowShelfCentred(fs, 50, -2, q);
        lead[17].initHighShelfCentred(fs, 2200, 5, q);
        lead[17].setLevelDb(-7);
    }
    else
    {
        lead[15].initHighShelfCentred(fs, 900, tFLOAT(6.5f), q);
        lead[16].setDefaults(false);
        lead[17].initLowShelfCentred(fs, 250, tFLOAT(2.3f), q);
        lead[17].setLevelDb(tFLOAT(-12.2f));
    }
}

// ---- parameters ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
bool pre_velkorGlowcrest<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool b)
{
    GlowcrestPresetBlock& block = this->m_preset;
    const std::int32_t word = b ? ovxcRecordSwitch::kOn : 0;
    switch (id)
    {
    case kIdBass:
    case kIdAmpBass: selectedTonestack().bass = f; break;
    case kIdMid:
    case kIdAmpMid: selectedTonestack().middle = f; break;
    case kIdTreble:
    case kIdAmpTreble: selectedTonestack().treble = f; break;
    case kIdClean: block.channel = word; break;
    case kIdBright: block.bright = word; break;
    case kIdVolumeBoost: block.volumeBoost = word; break;
    case kIdGainBoost: block.gainBoost = word; break;
    case kIdFirstGain: (on(block.channel) ? block.cleanGain : block.leadFirstGain) = f; break;
    case kIdSecondGain: block.leadSecondGain = f; break;
    case kIdOutput:
    case kIdAmpOutput:
        block.outputAdjust = f;
        outputGain = tFLOAT(snd3OffsetLevelGain(fixFloat(f), kOutputOffsetDb));
        return true;
    case kIdReverb:
        reverb.setAmount(f, block.springReverb);
        return true;
    default:
        return false;
    }
    updateStages();
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool pre_velkorGlowcrest<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    GlowcrestPresetBlock& block = this->m_preset;
    float value = 0.0f;
    std::int32_t word = 0;
    switch (id)
    {
    case kIdBass:
    case kIdAmpBass: value = selectedTonestack().bass; break;
    case kIdMid:
    case kIdAmpMid: value = selectedTonestack().middle; break;
    case kIdTreble:
    case kIdAmpTreble: value = selectedTonestack().treble; break;
    case kIdFirstGain: value = on(block.channel) ? block.cleanGain : block.leadFirstGain; break;
    case kIdSecondGain: value = block.leadSecondGain; break;
    case kIdOutput:
    case kIdAmpOutput: value = block.outputAdjust; break;
    case kIdReverb:
        if (f)
            *f = 10.0f * fixFloat(block.springReverb.mix);
        return true;
    case kIdClean: word = block.channel; [[fallthrough]];
    case kIdBright: word = id == kIdBright ? block.bright : word; [[fallthrough]];
    case kIdVolumeBoost: word = id == kIdVolumeBoost ? block.volumeBoost : word; [[fallthrough]];
    case kIdGainBoost:
        word = id == kIdGainBoost ? block.gainBoost : word;
        if (b)
            *b = on(word);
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
void pre_velkorGlowcrest<tFLOAT, tQUALITYMODE>::prepare()
{
    if (!this->isPrepared())
        reverb.prefetch(*this, this->m_preset.springReverb, snd3ReverbFolder());
    Core::prepare();
    reverb.releaseRetired();
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorGlowcrest<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "pre_velkorGlowcrest");
    GlowcrestPresetBlock& block = this->m_preset;
    const float fs = this->getHostSampleRate();
    const tFLOAT rate = tFLOAT(fs);

    // The stages take copies: a stage may repair its record, the block keeps what it holds.
    const ovxcSignalIORecord io = snd3HeldSignalIO(block.signalIO);
    signalStage.prepare(rate, &io);
    ovxcPowerSupplyRecord supply = snd3HeldSupply(block.supply);
    supplyStage.configure(rate, &supply);
    const ovxcDiodeGateRecord gate = snd3HeldGate(block.noiseGate);
    gateStage.configure(fs, &gate);

    const float ratio = supplyStage.getVoltageRatio();
    Tube* stages[GlowcrestPresetBlock::kTubeCount] = {&stageV1A, &stageV1BNoCap, &stageV1BCap, &stageV2A,
                                                      &stageV2B, &stageV3A,      &stageV3B,    &stageOutput};
    for (int k = 0; k < GlowcrestPresetBlock::kTubeCount; ++k)
    {
        block.tubes()[k].secondSupplyFactor = ratio;
        snd3ConfigureTube(*stages[k], fs, block.tubes()[k]);
    }

    reverb.prepare(fs, block.springReverb, snd3ReverbFolder(), kSource);

    cleanToneStage.configure(rate, block.cleanTonestack);
    leadToneStage.configure(rate, block.leadTonestack);
    cleanVolumePot.setup(rate, tFLOAT(1000000), tFLOAT(2.7e-10), tFLOAT(1), tFLOAT(-1), false, 0);

    designVoicing(rate, clean, lead, common);

    this->setFloat(kIdAmpOutput, fixFloat(block.outputAdjust));
    this->setFloat(kIdReverb, 10.0f * fixFloat(block.springReverb.mix));
    updateStages();
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorGlowcrest<tFLOAT, tQUALITYMODE>::updateStages()
{
    const GlowcrestPresetBlock& block = this->m_preset;
    cleanActive = on(block.channel);
    brightActive = on(block.bright);
    gainBoostActive = on(block.gainBoost);
    auto knobs = [](ovxcTonestack<tFLOAT, tQUALITYMODE>& stage, const ovxcTonestackRecord& record) {
        stage.record.bass = fixFloat(record.bass);
        stage.record.middle = fixFloat(record.middle);
        stage.record.treble = fixFloat(record.treble);
    };
    if (cleanActive)
    {
        knobs(cleanToneStage, block.cleanTonestack);
        cleanToneStage.update();
        cleanGainFactor = tFLOAT(snd3PotTaper(block.cleanGain, 0.15f));
        cleanVolumePot.setPosition(cleanGainFactor);
        return;
    }
    knobs(leadToneStage, block.leadTonestack);
    leadGainFactor = tFLOAT(snd3PotTaper(block.leadFirstGain, 0.3f));
    const bool boost = on(block.volumeBoost);
    float ratio = 0, source = 0;
    leadVolume(block.leadSecondGain, boost, ratio, source);
    leadToneStage.loadResistance = tFLOAT(source);
    leadToneStage.update();
    leadVolumeRatio = tFLOAT(ratio);

    designLeadVoicing(tFLOAT(this->getHostSampleRate()), lead, boost);
}

// ---- processing ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorGlowcrest<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    if (buffers == nullptr || frames <= 0)
        return;
    const int channels = channelCount < 2 ? 1 : 2;
    const bool cleanPath = cleanActive;
    const bool bright = brightActive;
    const bool capStage = !cleanActive && gainBoostActive;
    snd3ForEachSample(buffers, frames, channelCount, [&](tFLOAT in, int c) {
        tFLOAT x = signalStage.processInput(in, c);
        x = stageV1A.process(tFLOAT(0.95f) * x, tFLOAT(1), c);
        if (cleanPath)
        {
            x = clean[1].processFirstOrder(x, c) * tFLOAT(0.465f);
            x = cleanToneStage.process(x, c);
            for (int k = 2; k <= 4; ++k)
                x = clean[k].processFirstOrder(x, c);
            x = bright ? cleanVolumePot.process(x, c) : cleanGainFactor * x;
            x *= tFLOAT(4);
        }
        else
        {
            for (int k = 1; k <= 5; ++k)
                x = lead[k].processFirstOrder(x, c);
            x *= leadGainFactor;
        }
        if (capStage)
            x = lead[6].processFirstOrder(stageV1BCap.process(x, tFLOAT(1), c), c);
        else
            x = stageV1BNoCap.process(x, tFLOAT(1), c);
        tFLOAT y;
        if (cleanPath)
            y = clean[5].processFirstOrder(x, c) * tFLOAT(0.855015f) * tFLOAT(0.69095179032f);
        else
        {
            for (int k = 7; k <= 11; ++k)
                x = lead[k].processFirstOrder(x, c);
            x = stageV2A.process(x, tFLOAT(1), c);
            x = gateStage.process(x, x, c);
            x = lead[12].processFirstOrder(x, c);
            x = stageV2B.process(x, tFLOAT(1), c);
            x = lead[13].processFirstOrder(x, c);
            x = lead[14].processFirstOrder(x, c);
            x = leadToneStage.process(x, c);
            for (int k = 15; k <= 17; ++k)
                x = lead[k].processFirstOrder(x, c);
            y = x * leadVolumeRatio * tFLOAT(0.66f);
        }
        const tFLOAT w = reverb.process(y * tFLOAT(0.32f) * tFLOAT(0.66f), c, channels);
        tFLOAT z = (w + y) * tFLOAT(0.242875949283f);
        z = common[1].processFirstOrder(z, c);
        z = common[2].processFirstOrder(z, c);
        z = signalStage.processOutput(z, c);
        return z * outputGain;
    });
}

// ---- tweak pages --------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
bool pre_velkorGlowcrest<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    GlowcrestPresetBlock& block = this->m_preset;
    auto next = [dialog] { dialog->advanceColumn(); };
    auto arrow = [dialog] { dialog->addPicture("tweak_arrow_right.png", "", -1, -1); };
    auto gain = [dialog](const char* caption) { dialog->addPicture("tweak_gain.png", caption, -1, -1); };
    dialog->addTube(&block.tubeV1A, "Triode (V1A)", &stageV1A, 0, 0);
    next();
    gain("Clean Gain");
    arrow();
    next();
    arrow();
    dialog->addTube(&block.tubeV1BNoCap, "Triode (V1B No Cap)", &stageV1BNoCap, 0, 0);
    dialog->addTube(&block.tubeV1BCap, "Triode (V1B Cap)", &stageV1BCap, 0, 0);
    next();
    arrow();
    dialog->addTube(&block.tubeV2A, "Triode (V2A)", &stageV2A, 0, 0);
    next();
    arrow();
    arrow();
    next();
    arrow();
    dialog->addTube(&block.tubeV2B, "Triode (V2B)", &stageV2B, 0, 0);
    next();
    arrow();
    gain("Ultra & Crunch Volume");
    next();
    arrow();
    dialog->addTube(&block.tubeV3A, "Triode (V3A)", &stageV3A, 0, 0);
    next();
    dialog->addPicture("tweak_add_2.png", "Channel merge", -1, -1);
    next();
    dialog->addTube(&block.tubeV3B, "Triode (V3B)", &stageV3B, 0, 0);
    next();
    gain("Master Volume");
    next();
    dialog->addTube(&block.outputTube, "Output stage", &stageOutput, 0, 0);
    next();
    dialog->addPowerSupply(&block.supply, &supplyStage);
    dialog->addTransformer(&block.transformer);
    dialog->addNFB(&block.feedbackCoefficient);
    dialog->addSignalIO(&block.signalIO, &signalStage);
    return true;
}

void pre_velkorGlowcrest_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("pre_velkorGlowcrest", pre_velkorGlowcrest, OVX_CATEGORY_PREAMPS);
}

template class pre_velkorGlowcrest<float, 0>;
template class pre_velkorGlowcrest<double, 1>;
