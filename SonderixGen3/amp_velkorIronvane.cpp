#include "amp_velkorIronvane.h"

#include "Snd3AmpModels.h"
#include "Snd3NamedPreamp.h"
#include "Snd3PowerAmp.h"
#include "ovxSuiteExclusions.h"
#include "ovxTweakPages.h"
#include "ovxcGenericNative.h"
#include "ovxcNonFiniteState.h"
#include "ovxcRecordFields.h"
#include "ovxcTube3Lanes.h"

#include <cmath>
#include <initializer_list>


namespace
{
const char* const kSource = "SonderixGen3/amp_velkorIronvane";

constexpr int kIdBass = 1, kIdMid = 2, kIdTreble = 3, kIdMaster = 23, kIdOutput = 28, kIdGain = 106, kIdVolume = 107;
constexpr int kIdLead = 180, kIdCrunch = 181, kIdClean = 182;
constexpr int kIdAmpBass = 244, kIdAmpMid = 245, kIdAmpTreble = 246, kIdAmpOutput = 248;

// The output knob's 0 dB sits this far below unity: +32 dB on the knob plays at gain 1.
constexpr float kOutputOffsetDb = 32.0f;
// The merge of the two paths and the last scale of the power section.
constexpr float kMergeScale = 0.035075f;
constexpr float kOutputScale = 1.41f;

enum Channel
{
    kClean,
    kCrunch,
    kLead,
};

bool on(std::int32_t word) { return ovxcRecordSwitch::isOn(word); }
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
amp_velkorIronvane<tFLOAT, tQUALITYMODE>::amp_velkorIronvane(Sn_miscNativeAccess* engine)
    : ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, IronvanePresetBlock>(engine), inputLowPass(1, 44100),
      cleanHighShelf(1, 44100), cleanLowShelf(1, 44100), postV1aShelf1(1, 44100), postV1aShelf2(1, 44100),
      mergeShelf1(1, 44100), mergeShelf2(1, 44100), postMasterShelf1(1, 44100), postMasterShelf2(1, 44100),
      driveLowPass(1, 44100), driveVoicing1(1, 44100), driveVoicing2(1, 44100), driveVoicing3(1, 44100),
      preV2bShelf1(1, 44100), preV2bShelf2(1, 44100), preV2bHighPass(1, 44100), preV2bShelf3(1, 44100),
      postGateShelf(1, 44100), postV2aShelf1(1, 44100), postV2aShelf2(1, 44100), postV2aShelf3(1, 44100),
      postTonestackShelf(1, 44100)
{
    this->m_preset = IronvanePresetBlock();
    writeDefaults();
    this->guardPresetBlock();
}

// ---- parameters ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
int amp_velkorIronvane<tFLOAT, tQUALITYMODE>::addressedChannel() const
{
    const IronvanePresetBlock& block = this->m_preset;
    if (on(block.leadChannel))
        return kLead;
    if (!on(block.crunchChannel) && on(block.cleanChannel))
        return kClean;
    return kCrunch;
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorIronvane<tFLOAT, tQUALITYMODE>::select(int channel, bool selected)
{
    IronvanePresetBlock& block = this->m_preset;
    std::int32_t* words[3] = {&block.cleanChannel, &block.crunchChannel, &block.leadChannel};
    bool* flags[3] = {&cleanSelected, &crunchSelected, &leadSelected};
    for (int k = 0; k < 3; ++k)
    {
        *words[k] = k == channel && selected ? ovxcRecordSwitch::kOn : 0;
        *flags[k] = on(*words[k]);
    }
    updateChannel();
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_velkorIronvane<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool b)
{
    IronvanePresetBlock& block = this->m_preset;
    // A knob of every channel whose switch is on (several only in a stored block not yet prepared);
    // with none on, Crunch's, whose path plays.
    auto store = [&](float IronvanePresetBlock::*clean, float IronvanePresetBlock::*crunch,
                     float IronvanePresetBlock::*lead) {
        const std::int32_t words[3] = {block.cleanChannel, block.crunchChannel, block.leadChannel};
        float IronvanePresetBlock::*fields[3] = {clean, crunch, lead};
        bool stored = false;
        for (int k = 0; k < 3; ++k)
            if (on(words[k]))
            {
                if (fields[k])
                    block.*fields[k] = f;
                stored = true;
            }
        if (!stored)
            block.*crunch = f;
        updateChannel();
    };
    auto storeTone = [&](float ovxcTonestackRecord::*knob) {
        const std::int32_t words[3] = {block.cleanChannel, block.crunchChannel, block.leadChannel};
        ovxcTonestackRecord* records[3] = {&block.tonestackClean, &block.tonestackCrunch, &block.tonestackLead};
        bool stored = false;
        for (int k = 0; k < 3; ++k)
            if (on(words[k]))
            {
                records[k]->*knob = f;
                stored = true;
            }
        if (!stored)
            block.tonestackCrunch.*knob = f;
        updateChannel();
    };
    switch (id)
    {
    case kIdBass:
    case kIdAmpBass: storeTone(&ovxcTonestackRecord::bass); return true;
    case kIdMid:
    case kIdAmpMid: storeTone(&ovxcTonestackRecord::middle); return true;
    case kIdTreble:
    case kIdAmpTreble: storeTone(&ovxcTonestackRecord::treble); return true;
    case kIdGain:
        store(&IronvanePresetBlock::cleanGain, &IronvanePresetBlock::crunchGain, &IronvanePresetBlock::leadGain);
        return true;
    case kIdVolume:
        store(nullptr, &IronvanePresetBlock::crunchVolume, &IronvanePresetBlock::leadVolume);
        return true;
    case kIdMaster:
        // The knob's share of 0..10, held there at use: the stored value stays as it came.
        block.masterVolume = f;
        masterFactor = tFLOAT(ovxcKnobValue(f, 0.0f, 10.0f) / 10.0f);
        return true;
    case kIdOutput:
    case kIdAmpOutput:
        block.outputLevelDb = f;
        outputGain = tFLOAT(snd3OffsetLevelGain(f, kOutputOffsetDb));
        return true;
    case kIdLead: select(kLead, b); return true;
    case kIdCrunch: select(kCrunch, b); return true;
    case kIdClean: select(kClean, b); return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_velkorIronvane<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    IronvanePresetBlock& block = this->m_preset;
    const int channel = addressedChannel();
    const ovxcTonestackRecord* const tonestacks[3] = {&block.tonestackClean, &block.tonestackCrunch, &block.tonestackLead};
    const float gains[3] = {block.cleanGain, block.crunchGain, block.leadGain};
    const float volumes[3] = {0.0f, block.crunchVolume, block.leadVolume};
    float value = 0.0f;
    switch (id)
    {
    case kIdBass:
    case kIdAmpBass: value = tonestacks[channel]->bass; break;
    case kIdMid:
    case kIdAmpMid: value = tonestacks[channel]->middle; break;
    case kIdTreble:
    case kIdAmpTreble: value = tonestacks[channel]->treble; break;
    case kIdGain: value = gains[channel]; break;
    // The Clean channel has no volume: it reads 0.
    case kIdVolume: value = channel == kClean ? 0.0f : volumes[channel]; break;
    case kIdMaster: value = block.masterVolume; break;
    case kIdOutput:
    case kIdAmpOutput: value = block.outputLevelDb; break;
    case kIdLead:
    case kIdCrunch:
    case kIdClean:
    {
        const std::int32_t word = id == kIdLead ? block.leadChannel : id == kIdCrunch ? block.crunchChannel
                                                                                     : block.cleanChannel;
        if (b)
            *b = on(word);
        return true;
    }
    default: return false;
    }
    if (f)
        *f = fixFloat(value);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorIronvane<tFLOAT, tQUALITYMODE>::updateChannel()
{
    const IronvanePresetBlock& block = this->m_preset;
    auto knobs = [](Tonestack& stage, const ovxcTonestackRecord& record) { snd3ApplyToneKnobs(stage, record); };
    if (cleanSelected)
    {
        knobs(cleanTonestack, block.tonestackClean);
        cleanGainPot.setPosition(tFLOAT(snd3PotTaper(block.cleanGain, 0.2f)));
        return;
    }
    const tFLOAT fs = tFLOAT(this->getHostSampleRate());
    const tFLOAT q = tFLOAT(0.5f);
    if (on(block.leadChannel))
    {
        crunchLeadGainFactor = tFLOAT(snd3PotTaper(block.leadGain, 0.3f));
        driveVoicing1.initLowShelf(fs, tFLOAT(500), tFLOAT(-3), q);
        driveVoicing1.setLevelDb(tFLOAT(-2.7f));
        driveVoicing2.initLowShelf(fs, tFLOAT(150), tFLOAT(-2), q);
        driveVoicing3.initHighPass(fs, tFLOAT(25), q);
        knobs(leadTonestack, block.tonestackLead);
        crunchLeadVolumeFactor = tFLOAT(snd3PotTaper(block.leadVolume, 0.3f));
    }
    else
    {
        crunchLeadGainFactor = tFLOAT(snd3PotTaper(block.crunchGain, 0.15f));
        driveVoicing1.initHighPass(fs, tFLOAT(380), q);
        driveVoicing1.setLevelDb(tFLOAT(-0.75f));
        driveVoicing2.initHighShelf(fs, tFLOAT(1000), tFLOAT(-1.4f), q);
        driveVoicing3.initHighShelf(fs, tFLOAT(370), tFLOAT(-0.7f), q);
        knobs(crunchTonestack, block.tonestackCrunch);
        crunchLeadVolumeFactor = tFLOAT(snd3PotTaper(block.crunchVolume, 0.15f));
    }
}

// ---- preparation --------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorIronvane<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "amp_velkorIronvane");
    IronvanePresetBlock& block = this->m_preset;
    const float fs = this->getHostSampleRate();
    const tFLOAT rate = tFLOAT(fs);

    // The stages take held copies: a stage may repair its record, the block keeps what it holds.
    const ovxcSignalIORecord io = snd3HeldSignalIO(block.signalIO);
    signalStage.prepare(rate, &io);
    const ovxcDiodeGateRecord gate = snd3HeldGate(block.noiseGate);
    noiseGateStage.configure(fs, &gate);
    ovxcPowerSupplyRecord supply = snd3HeldSupply(block.powerSupply);
    supplyStage.configure(rate, &supply);

    const float ratio = supplyStage.getVoltageRatio();
    for (int k = 0; k < IronvanePresetBlock::kTubeCount; ++k)
        block.tubes()[k].secondSupplyFactor = ratio;
    auto configure = [fs](auto& stage, const ovxcTubeRecord& stored) { snd3ConfigureTube(stage, fs, stored); };
    configure(stageV1A, block.triodeV1A);
    configure(stageV1B, block.triodeV1B);
    configure(stageV2A, block.triodeV2A);
    configure(stageV2B, block.triodeV2B);
    configure(stageV3A, block.triodeV3A);
    configure(stageV3B, block.triodeV3B);
    configure(stageLtpPositive, block.ltpPositiveInput);
    configure(stageLtpNegative, block.ltpNegativeInput);
    stageLtpPositive.setupLongTailedPair(&stageLtpNegative, tFLOAT(16000));
    configure(stageOutput, block.outputStage);

    cleanTonestack.configure(rate, block.tonestackClean);
    crunchTonestack.configure(rate, block.tonestackCrunch);
    leadTonestack.configure(rate, block.tonestackLead);

    transformerStage.configure(rate, snd3HeldTransformer(block.outputTransformer), false, snd3SagDepth(supplyStage));

    const tFLOAT q = tFLOAT(0.5f);
    auto design = [&](Filter& f, int type, float hz, float db, float levelDb) {
        if (type == OVX_FILTER_LOW_PASS)
            f.initLowPass(rate, tFLOAT(hz), q);
        else if (type == OVX_FILTER_HIGH_PASS)
            f.initHighPass(rate, tFLOAT(hz), q);
        else if (type == OVX_FILTER_LOW_SHELF)
            f.initLowShelf(rate, tFLOAT(hz), tFLOAT(db), q);
        else
            f.initHighShelf(rate, tFLOAT(hz), tFLOAT(db), q);
        if (levelDb != 0.0f)
            f.setLevelDb(tFLOAT(levelDb));
    };
    design(inputLowPass, OVX_FILTER_LOW_PASS, 70000, 0, -0.4f);
    design(cleanHighShelf, OVX_FILTER_HIGH_SHELF, 8000, -1, -6.5f);
    design(cleanLowShelf, OVX_FILTER_LOW_SHELF, 80, -2, 0);
    design(driveLowPass, OVX_FILTER_LOW_PASS, 1700, 0, -7);
    design(postV1aShelf1, OVX_FILTER_LOW_SHELF, 350, -4, 0.5f);
    design(postV1aShelf2, OVX_FILTER_LOW_SHELF, 60, 6, 0);
    design(preV2bShelf1, OVX_FILTER_LOW_SHELF, 1150, -2.2f, -2.8f);
    design(preV2bShelf2, OVX_FILTER_LOW_SHELF, 250, 0.6f, 0);
    design(preV2bHighPass, OVX_FILTER_HIGH_PASS, 18, 0, 0);
    design(preV2bShelf3, OVX_FILTER_HIGH_SHELF, 14000, 4, 0);
    design(postGateShelf, OVX_FILTER_HIGH_SHELF, 6000, -4, 0.8f);
    design(postV2aShelf1, OVX_FILTER_LOW_SHELF, 2500, -4.4f, -4.3f);
    design(postV2aShelf2, OVX_FILTER_HIGH_SHELF, 11000, -7, 0);
    design(postV2aShelf3, OVX_FILTER_HIGH_SHELF, 220, -5.4f, 0);
    design(postTonestackShelf, OVX_FILTER_HIGH_SHELF, 2500, 2, -7);
    design(mergeShelf1, OVX_FILTER_LOW_SHELF, 560, 1, 0);
    design(mergeShelf2, OVX_FILTER_LOW_SHELF, 80, -1.5f, 0);
    design(postMasterShelf1, OVX_FILTER_LOW_SHELF, 2500, -2.5f, 0);
    design(postMasterShelf2, OVX_FILTER_LOW_SHELF, 530, 1.5f, 0);

    // The loop gain: the feedback is scaled by the inverse of the power section's own gain.
    const float g = float(stageOutput.getGain()) * (float(stageLtpPositive.getGain()) + float(stageLtpNegative.getGain()));
    nfbFactor = tFLOAT(1.0f / snd3LoopGain(g) * 0.9f * 4.5f * snd3FeedbackAmount(block.nfbCoefficient));
    nfbFeedback[0] = nfbFeedback[1] = 0;
    // The power section's small-signal gain at half the sample rate (phase inverter, output pair and
    // transformer, at rest on a full supply) against the gain the feedback is normalised by, as the
    // model's records give it: 0.3765, times the phase inverter's grid low pass there, which only
    // the faster rates design.
    nfbHalfRateCut.clear();
    const float loop = std::fabs(float(nfbFactor) * snd3LoopGain(g)) * 0.3765f;
    nfbHalfRateCut.hold(loop * std::fabs(snd3HalfRateGain(stageLtpPositive.m_millerFilter[1])), [&](double w) {
        return std::abs(snd3FirstOrderResponse(stageLtpPositive.m_millerFilter[1], w)) * double(loop);
    });

    cleanGainPot.setup(rate, tFLOAT(1470000), tFLOAT(1.8e-10), tFLOAT(1), tFLOAT(-1), false, 0);

    // The stored channel, Clean over Crunch over Lead when a block holds several: each selection
    // clears the others, so the switch is read again after each. A block with none on plays the
    // Crunch path, as the module reports, whichever channel played before.
    cleanSelected = crunchSelected = leadSelected = false;
    if (on(block.cleanChannel))
        this->setBool(kIdClean, true);
    if (on(block.crunchChannel))
        this->setBool(kIdCrunch, true);
    if (on(block.leadChannel))
        this->setBool(kIdLead, true);
    this->setFloat(kIdAmpOutput, fixFloat(block.outputLevelDb));
    this->setFloat(kIdMaster, fixFloat(block.masterVolume));
    updateChannel();
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorIronvane<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    ovxcClearNonFiniteStages(signalStage.m_inputFilters, signalStage.m_outputFilters, noiseGateStage, supplyStage,
                             stageV1A, stageV1B, stageV2A, stageV2B, stageV3A, stageV3B, stageLtpPositive,
                             stageLtpNegative, stageOutput, cleanGainPot, cleanTonestack, crunchTonestack,
                             leadTonestack, transformerStage, inputLowPass, cleanHighShelf, cleanLowShelf,
                             postV1aShelf1, postV1aShelf2, mergeShelf1, mergeShelf2, postMasterShelf1,
                             postMasterShelf2, driveLowPass, driveVoicing1, driveVoicing2, driveVoicing3,
                             preV2bShelf1, preV2bShelf2, preV2bHighPass, preV2bShelf3, postGateShelf, postV2aShelf1,
                             postV2aShelf2, postV2aShelf3, postTonestackShelf, nfbFeedback, nfbHalfRateCut.previous);
}

// ---- processing ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorIronvane<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    if (buffers == nullptr || frames <= 0)
        return;
    const bool clean = cleanSelected;
    // With no channel selected the Crunch path plays whole, its tone stack included.
    Tonestack& driveTonestack = leadSelected ? leadTonestack : crunchTonestack;
    const tFLOAT one = tFLOAT(1);
    // The preamp runs at full supply and reads nothing of the power section: each of its steps
    // takes a whole run before the next (every memory sees its samples in the same order, and the
    // processor overlaps a step's successive samples); the power section, whose supply and
    // feedback close a loop, then takes the run a sample at a time. The steps between the tube
    // stages, each over a run x of n samples of channel c:
    const auto each = [](tFLOAT* x, int n, auto&& step) __attribute__((always_inline)) {
        for (int i = 0; i < n; ++i)
            x[i] = step(x[i]);
    };
    const auto shelves = [&](tFLOAT* x, int n, int c, auto&... filters) __attribute__((always_inline)) {
        snd3FirstOrdersRun(x, n, c, filters...);
    };
    // Input, first triode and the channel's voicing and gain, up to V1A.
    const auto front = [&](tFLOAT* x, int n, int c) {
        each(x, n, [&, c](tFLOAT v) { return signalStage.processInput(v, c); });
        shelves(x, n, c, inputLowPass);
        each(x, n, [&, c](tFLOAT v) { return snd3AmpInputStage(stageV1B, v, c); });
        if (clean)
        {
            shelves(x, n, c, cleanHighShelf, cleanLowShelf);
            each(x, n, [&, c](tFLOAT v) { return cleanTonestack.process(v, c); });
            each(x, n, [&, c](tFLOAT v) { return cleanGainPot.process(v, c); });
        }
        else
        {
            shelves(x, n, c, driveLowPass, driveVoicing1, driveVoicing2, driveVoicing3);
            each(x, n, [&](tFLOAT v) { return v * crunchLeadGainFactor; });
        }
    };
    // After V1A, up to V2B (or the merge, on the Clean path).
    const auto afterV1A = [&](tFLOAT* x, int n, int c) {
        shelves(x, n, c, postV1aShelf1, postV1aShelf2);
        if (!clean)
            shelves(x, n, c, preV2bShelf1, preV2bShelf2, preV2bHighPass, preV2bShelf3);
    };
    const auto afterV2B = [&](tFLOAT* x, int n, int c) {
        noiseGateStage.processRun(x, n, c);
        shelves(x, n, c, postGateShelf);
    };
    const auto afterV2A = [&](tFLOAT* x, int n, int c) {
        shelves(x, n, c, postV2aShelf1, postV2aShelf2, postV2aShelf3);
        each(x, n, [&](tFLOAT v) { return v * crunchLeadVolumeFactor * tFLOAT(0.08f); });
    };
    // After V3B, the tone stack, and the merge of the paths, up to V3A.
    const auto afterV3B = [&](tFLOAT* x, int n, int c) {
        each(x, n, [&, c](tFLOAT v) { return driveTonestack.process(v, c); });
        shelves(x, n, c, postTonestackShelf);
    };
    const auto merge = [&](tFLOAT* x, int n, int c) {
        each(x, n, [](tFLOAT v) { return v * tFLOAT(kMergeScale); });
        shelves(x, n, c, mergeShelf1, mergeShelf2);
    };
    const auto master = [&](tFLOAT* x, int n) { each(x, n, [&](tFLOAT v) { return v * masterFactor; }); };
    // The phase inverter's halves of sample i (input v, feedback b) into plus and minus.
    const auto inverter = [&](int, tFLOAT v, tFLOAT b, tFLOAT& plus, tFLOAT& minus, int c) __attribute__((always_inline)) {
        stageLtpPositive.processLongTailedPair(v, b, &plus, &minus, one, c);
    };
    // The power section on sample i of x after the last shelves, its phase inverter stepped by ltp
    // (as `inverter`), the feedback carried from each sample to the next in `feedback`; and over a
    // run, the feedback in a local for the run.
    const auto powerStep = [&](tFLOAT* x, int i, int c, tFLOAT& feedback, auto&& ltp) __attribute__((always_inline)) {
        const tFLOAT s0 = supplyStage.getStageSupply(0, c);
        tFLOAT plus = 0, minus = 0;
        ltp(i, x[i], nfbHalfRateCut.apply(feedback, c), plus, minus, c);
        tFLOAT y = stageOutput.processPushPull(plus, minus, s0, c) * tFLOAT(0.25f);
        supplyStage.processSample(y, c);
        supplyStage.recover(c);
        y = transformerStage.process(y, c, s0, &feedback);
        feedback = snd3HeldFeedback(feedback * nfbFactor);
        y = signalStage.processOutput(y, c);
        x[i] = y * outputGain * tFLOAT(kOutputScale);
    };
    const auto power = [&](tFLOAT* x, int n, int c, auto&& ltp) __attribute__((flatten)) {
        tFLOAT feedback = nfbFeedback[c];
        for (int i = 0; i < n; ++i)
            powerStep(x, i, c, feedback, ltp);
        nfbFeedback[c] = feedback;
    };
    const auto lastShelves = [&](tFLOAT v, int c) __attribute__((always_inline)) {
        return postMasterShelf2.processFirstOrder(postMasterShelf1.processFirstOrder(v, c), c);
    };
    // After V3A and the master volume: the last shelves and the power section.
    const auto back = [&](tFLOAT* x, int n, int c) {
        shelves(x, n, c, postMasterShelf1, postMasterShelf2);
        power(x, n, c, inverter);
    };
    const auto plain = [&](Tube& stage, tFLOAT* x, int n, int c) {
        each(x, n, [&, c](tFLOAT v) { return stage.process(v, one, c); });
    };
    const auto twice = [&](Tube& stage, tFLOAT* x, int n, int c) {
        each(x, n, [&, c](tFLOAT v) { return stage.processOversampledFlushed(v, one, c); });
    };
    // The whole chain over one run, each tube stage on its own.
    const auto chain = [&](tFLOAT* x, int n, int c) {
        front(x, n, c);
        plain(stageV1A, x, n, c);
        afterV1A(x, n, c);
        if (!clean)
        {
            twice(stageV2B, x, n, c);
            afterV2B(x, n, c);
            twice(stageV2A, x, n, c);
            afterV2A(x, n, c);
            twice(stageV3B, x, n, c);
            afterV3B(x, n, c);
        }
        merge(x, n, c);
        plain(stageV3A, x, n, c);
        master(x, n);
        back(x, n, c);
    };

    // The drive path's oversampled tube stages step side by side on the lanes of a vector, each a
    // run behind the one before it, so that their per-sample loops overlap; a block too short for
    // that, the Clean path, or one with a stage still to take its first sample after a configure
    // (whichever channel takes it), runs the chain a run at a time, each stage on its own.
    bool skewed = !clean && frames >= kLaneMinRuns * kLaneRunFrames;
    for (Tube* stage : {&stageV2B, &stageV2A, &stageV3B})
        skewed = skewed && stage->m_restOutputSet;
    if (!skewed)
    {
        snd3ForEachRun(buffers, frames, channelCount, m_run, kRunFrames, chain);
        return;
    }

    using TubeLanes = ovxcTube3Lanes<tFLOAT, tQUALITYMODE>;
    using Lanes = typename TubeLanes::Lanes;
    constexpr int kSteps = 3;                                                // V2B, V2A, V3B, a run apart
    constexpr int kLanes = TubeLanes::kLanes < kSteps ? TubeLanes::kLanes : kSteps;  // those on lanes
    constexpr int kRun = kLaneRunFrames;
    // One pass over a run of kRun frames: lane l steps in[l] into out[l] (a lane without a run
    // reads zeros and writes aside), after(i) after the lanes' step of sample i.
    const auto pass = [](TubeLanes& lanes, const tFLOAT* const (&in)[kLanes], tFLOAT* const (&out)[kLanes],
                         auto&& after) __attribute__((always_inline)) {
        const Lanes level = ovxcLaneMath<tFLOAT>::all(tFLOAT(1));
        for (int i = 0; i < kRun; ++i)
        {
            tFLOAT v[4] = {};
            for (int l = 0; l < kLanes; ++l)
                v[l] = in[l][i];
            Lanes x;
            if constexpr (TubeLanes::kLanes == 4)
                x = Lanes{v[0], v[1], v[2], v[3]};
            else
                x = Lanes{v[0], v[1]};
            const Lanes y = lanes.stepOversampledFlushed(x, level);
            for (int l = 0; l < kLanes; ++l)
                out[l][i] = y[l];
            after(i);
        }
    };
    Tube* const stages[kSteps] = {&stageV2B, &stageV2A, &stageV3B};
    // Pass p over the runs of group x of channel c (a run r its frames from r x kRun, or none):
    // V2B over run p, V2A over run p - 1 and V3B over run p - 2, a stage's lane taken at its
    // first run and put back after its last, then the steps after each stage over its run.
    const auto passOf = [&](TubeLanes& lanes, int p, auto&& run, int runs, int c, auto&& after)
        __attribute__((always_inline)) {
        const tFLOAT* in[kLanes];
        tFLOAT* out[kLanes];
        for (int l = 0; l < kLanes; ++l)
        {
            if (p == l)
                lanes.takeLane(l, *stages[l], c);
            tFLOAT* at = run(p - l);
            in[l] = at ? at : m_laneZeros;
            out[l] = at ? at : m_laneAside;
        }
        if (p < runs + kLanes - 1)
            pass(lanes, in, out, after);
        for (int l = 0; l < kLanes; ++l)
            if (p == runs - 1 + l)
                lanes.putLane(l);
        if (tFLOAT* at = run(p))
            afterV2B(at, kRun, c);
        if (tFLOAT* at = run(p - 1))
            afterV2A(at, kRun, c);
        if (tFLOAT* at = run(p - 2))
        {
            if constexpr (kLanes < kSteps)
                twice(stageV3B, at, kRun, c);
            afterV3B(at, kRun, c);
        }
    };
    const bool pairOnLanes = stageLtpPositive.m_partner == &stageLtpNegative && stageLtpPositive.m_restOutputSet &&
                             stageLtpNegative.m_restOutputSet && stageV3A.m_restOutputSet;
    const int channels = channelCount < 2 ? channelCount : 2;
    const int whole = frames - frames % kRun;
    for (int c = 0; c < channels; ++c)
    {
        tFLOAT* const io = buffers[c].data;
        // A group of whole runs at a time: the front, V1A and what follows it over the group;
        // then pass p steps V2B over run p, V2A over run p - 1 and V3B over run p - 2, each run
        // taking the steps after its stage between the passes; then the merge, V3A and the power
        // section over the group (or within the passes, below). A stage's lane is taken at its
        // first run and put back after its last.
        for (int start = 0; start < whole; start += kLaneGroupFrames)
        {
            const int n = whole - start < kLaneGroupFrames ? whole - start : kLaneGroupFrames;
            const int runs = n / kRun;
            tFLOAT* const x = m_laneGroup;
            snd3RunIn(io + start, n, x);
            front(x, n, c);
            plain(stageV1A, x, n, c);
            afterV1A(x, n, c);
            const auto run = [&](int r) -> tFLOAT* { return r >= 0 && r < runs ? x + r * kRun : nullptr; };
            if constexpr (TubeLanes::kLanes >= 3)
                if (pairOnLanes)
                {
                    // In single precision with the phase inverter on lanes, the merge, V3A and
                    // the power section join the passes: pass p also merges run p - 3 (whose steps
                    // after V3B the pass before took) and steps the power section over run p - 4,
                    // a sample beside each of the lanes' samples, so that the power section's
                    // recursions and the lanes' sections fill each other's waits. The phase
                    // inverter's two halves step side by side, a lane each, and V3A a sample ahead
                    // of them on a third (the first sample's V3A, master volume and last shelves
                    // on their own, then sample i + 1's with the inverter's i), so the run after
                    // the powered one is merged first.
                    [&](int runs) __attribute__((flatten)) {
                        TubeLanes lanes;
                        lanes.clear(true);
                        TubeLanes pair;
                        pair.clear(false);
                        pair.takeLane(0, stageLtpPositive, c);
                        pair.takeLane(1, stageLtpNegative, c);
                        tFLOAT feedback = nfbFeedback[c];
                        const auto ltp = [&](int i, tFLOAT v, tFLOAT b, tFLOAT& plus, tFLOAT& minus, int)
                            __attribute__((always_inline)) {
                            const Lanes level = ovxcLaneMath<tFLOAT>::all(tFLOAT(1));
                            const Lanes in{(v - b - b) * tFLOAT(0.157f), b - v, i + 1 < n ? x[i + 1] : tFLOAT(0),
                                           tFLOAT(0)};
                            const Lanes y = pair.step(in, level);
                            plus = tFLOAT(6.35f) * y[0];
                            minus = y[1];
                            if (i + 1 < n)
                            {
                                x[i + 1] = lastShelves(y[2] * masterFactor, c);
                                if (i + 2 == n)
                                    pair.putLane(2);
                            }
                        };
                        constexpr int kMergeLag = kSteps, kPowerLag = kSteps + 1;
                        for (int p = 0; p < runs + kPowerLag; ++p)
                        {
                            if (tFLOAT* at = run(p - kMergeLag))
                            {
                                merge(at, kRun, c);
                                if (at == x)
                                {
                                    x[0] = lastShelves(stageV3A.process(x[0], one, c) * masterFactor, c);
                                    pair.takeLane(2, stageV3A, c);
                                }
                            }
                            tFLOAT* const powered = run(p - kPowerLag);
                            const auto powerAt = [&](int i) __attribute__((always_inline)) {
                                if (powered)
                                    powerStep(x, static_cast<int>(powered - x) + i, c, feedback, ltp);
                            };
                            passOf(lanes, p, run, runs, c, powerAt);
                            if (p >= runs + kLanes - 1)   // no lanes' step to go beside
                                for (int i = 0; i < kRun; ++i)
                                    powerAt(i);
                        }
                        pair.put();
                        nfbFeedback[c] = feedback;
                    }(runs);
                    snd3RunOut(io + start, n, x);
                    continue;
                }
            // The passes, every step of the lanes and between them inlined (the lanes' state
            // held by this one function).
            [&](int runs) __attribute__((flatten)) {
                TubeLanes lanes;
                lanes.clear(true);
                for (int p = 0; p < runs + kSteps - 1; ++p)
                    passOf(lanes, p, run, runs, c, [](int) {});
            }(runs);
            merge(x, n, c);
            if (!pairOnLanes)
            {
                plain(stageV3A, x, n, c);
                master(x, n);
                back(x, n, c);
            }
            else
            {
                // In double precision (two lanes) the phase inverter's two halves step side by
                // side, a lane each, after V3A, the master volume and the last shelves over the
                // group.
                TubeLanes pair;
                pair.clear(false);
                pair.takeLane(0, stageLtpPositive, c);
                pair.takeLane(1, stageLtpNegative, c);
                plain(stageV3A, x, n, c);
                master(x, n);
                each(x, n, [&, c](tFLOAT v) { return lastShelves(v, c); });
                power(x, n, c, [&](int, tFLOAT v, tFLOAT b, tFLOAT& plus, tFLOAT& minus, int) __attribute__((always_inline)) {
                    const Lanes level = ovxcLaneMath<tFLOAT>::all(tFLOAT(1));
                    const Lanes y = pair.step(Lanes{(v - b - b) * tFLOAT(0.157f), b - v}, level);
                    plus = tFLOAT(6.35f) * y[0];
                    minus = y[1];
                });
                pair.put();
            }
            snd3RunOut(io + start, n, x);
        }
        // The frames after the last whole run, with every stage on its own.
        if (const int rest = frames - whole; rest > 0)
        {
            snd3RunIn(io + whole, rest, m_run);
            chain(m_run, rest, c);
            snd3RunOut(io + whole, rest, m_run);
        }
    }
}

// ---- tweak pages --------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
bool amp_velkorIronvane<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    IronvanePresetBlock& block = this->m_preset;
    auto next = [dialog] { dialog->advanceColumn(); };
    auto arrow = [dialog] { dialog->addPicture("tweak_arrow_right.png", "", -1, -1); };
    auto gain = [dialog](const char* caption) { dialog->addPicture("tweak_gain.png", caption, -1, -1); };
    dialog->addTube(&block.triodeV1B, "Triode (V1B)", &stageV1B, 0, 0);
    next();
    dialog->addTonestack(&block.tonestackClean, "Tonestack Clean", 0, -1, -1);
    arrow();
    next();
    gain("Clean Gain");
    gain("Crunch & Lead Gain");
    next();
    dialog->addTube(&block.triodeV1A, "Triode (V1A)", &stageV1A, 0, 0);
    next();
    arrow();
    dialog->addTube(&block.triodeV2B, "Triode (V2B)", &stageV2B, 0, 0);
    next();
    arrow();
    arrow();
    next();
    arrow();
    dialog->addTube(&block.triodeV2A, "Triode (V2A)", &stageV2A, 0, 0);
    next();
    arrow();
    dialog->addTonestack(&block.tonestackLead, "Tonestack Lead", 0, -1, -1);
    next();
    arrow();
    dialog->addTonestack(&block.tonestackCrunch, "Tonestack Crunch", 0, -1, -1);
    next();
    arrow();
    gain("Lead & Crunch Volume");
    next();
    arrow();
    dialog->addTube(&block.triodeV3B, "Triode (V3B)", &stageV3B, 0, 0);
    next();
    dialog->addPicture("tweak_add_2.png", "Channel merge", -1, -1);
    next();
    arrow();
    dialog->addTube(&block.triodeV3A, "Triode (V3A)", &stageV3A, 0, 0);
    next();
    gain("Master Volume");
    next();
    dialog->addTube(&block.ltpPositiveInput, "LTP (Positive input)", &stageLtpPositive, 0, 0);
    dialog->addTube(&block.ltpNegativeInput, "LTP (Negative input)", &stageLtpNegative, 0, 0);
    next();
    dialog->addTube(&block.outputStage, "Output stage", &stageOutput, 0, 0);
    next();
    dialog->addPowerSupply(&block.powerSupply, &supplyStage);
    dialog->addTransformer(&block.outputTransformer);
    dialog->addNFB(&block.nfbCoefficient);
    dialog->addSignalIO(&block.signalIO, &signalStage);
    return true;
}

OVX_SUITE_EXCLUSION("amp_velkorIronvane", ovxSuiteCheck::hostilePresets, kSnd3AmpHostileBlocksReason);

void amp_velkorIronvane_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("amp_velkorIronvane", amp_velkorIronvane, OVX_CATEGORY_AMPS);
}

template class amp_velkorIronvane<float, 0>;
template class amp_velkorIronvane<double, 1>;
