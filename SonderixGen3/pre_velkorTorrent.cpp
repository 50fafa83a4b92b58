#include "pre_velkorTorrent.h"

#include "Snd3AmpModels.h"
#include "ovxTweakPages.h"
#include "ovxcGenericNative.h"
#include "ovxcNonFiniteState.h"
#include "ovxSuiteExclusions.h"
#include "ovxcRecordFields.h"
#include "ovxcTube3Lanes.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace
{
const char* const kSource = "SonderixGen3/pre_velkorTorrent";

constexpr int kIdBass = 1, kIdMid = 2, kIdTreble = 3, kIdLowInput = 4, kIdLeadPost = 23, kIdOutput = 28;
constexpr int kIdLeadGain = 106, kIdRhythmGain = 107, kIdRhythm = 180, kIdBright = 181, kIdCrunch = 182;
constexpr int kIdAmpBass = 244, kIdAmpMid = 245, kIdAmpTreble = 246, kIdPresence = 247, kIdAmpOutput = 248;
constexpr int kIdRhythmPost = 250, kIdResonance = 261;

// The knob's output level sits this far below the knob: 0 dB on the panel is exp(-38 / 8.656).
constexpr float kOutputOffsetDb = 38.0f;
// The lead gain filter: a 200 Hz low shelf whose cut and level follow the pot's wiper (0..10).
constexpr float kLeadGainHz[] = {0, 200, 5, 200, 7.5f, 200, 10, 200};
constexpr float kLeadGainDb[] = {0, -24, 1, -22, 2.5f, -15.5f, 5, -11, 7.5f, -8.2f, 10, -6};
constexpr float kLeadGainLevel[] = {0, 0, 1, 1, 10, 1};
// Stage scalings of the chain: single-precision factors and double ones (those the real-time build
// multiplies in double precision too).
constexpr float kInputTubeGain = 1.1f;
constexpr float kPushPullScale = 0.25f;
constexpr double kStageUp = 1.059464;
constexpr double kStageDown = 0.943873;
// Feedback held where the loop stays finite whatever a block holds (the editor offers far less).
constexpr float kFeedbackHeld = 10.0f;

bool on(std::int32_t word) { return ovxcRecordSwitch::isOn(word); }
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
pre_velkorTorrent<tFLOAT, tQUALITYMODE>::pre_velkorTorrent(Sn_miscNativeAccess* engine)
    : ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, velkorTorrentPreset>(engine), inputShelf(1, 44100),
      inputTubeShelf(1, 44100), inputTubeHighPass(1, 44100), triode3ShelfA(1, 44100), triode3ShelfB(1, 44100),
      triode4Shelf(1, 44100), toneHighPass(1, 44100), crunchShelfC(1, 44100), leadShelf(1, 44100),
      triode3ShelfC(1, 44100), triode3ShelfD(1, 44100), smallcapShelfA(1, 44100), smallcapShelfB(1, 44100),
      crunchShelfA(1, 44100), brightShelfA(1, 44100), brightShelfB(1, 44100), brightShelfC(1, 44100),
      crunchShelfB(1, 44100), leadGainFilter(1, 44100), triode1LowPass(1, 44100)
{
    this->m_preset = velkorTorrentPreset();
    writeDefaults();
    this->guardPresetBlock();
}

template <typename tFLOAT, int tQUALITYMODE>
float pre_velkorTorrent<tFLOAT, tQUALITYMODE>::postLevel(float knob) noexcept
{
    const float t = snd3PotTaper(knob, 0.15f);
    const float lower = 1.0f / (1.0f / (1000000.0f * t) + 4.5454544e-7f);
    return lower / ((1.0f - t) * 1000000.0f + lower);
}

// ---- parameters ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
bool pre_velkorTorrent<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool b)
{
    velkorTorrentPreset& block = this->m_preset;
    const float v = fixFloat(f);
    switch (id)
    {
    case kIdBass:
    case kIdAmpBass:
        block.tonestack.bass = f;
        tonestack.setBass(tFLOAT(v));
        return true;
    case kIdMid:
    case kIdAmpMid:
        block.tonestack.middle = f;
        tonestack.setMiddle(tFLOAT(v));
        return true;
    case kIdTreble:
    case kIdAmpTreble:
        block.tonestack.treble = f;
        tonestack.setTreble(tFLOAT(v));
        return true;
    case kIdLowInput:
        block.inputSwitch = b ? ovxcRecordSwitch::kOn : 0;
        inputAttenuation = b ? tFLOAT(0.5f) : tFLOAT(1.0f);
        return true;
    case kIdLeadPost:
        block.leadPost = f;
        leadPostLevel = tFLOAT(postLevel(v));
        copySelectedPost();
        return true;
    case kIdRhythmPost:
        block.rhythmPost = f;
        rhythmPostLevel = tFLOAT(postLevel(v));
        copySelectedPost();
        return true;
    case kIdOutput:
    case kIdAmpOutput:
        block.outputLevelDb = f;
        outputLevel = tFLOAT(snd3OffsetLevelGain(v, kOutputOffsetDb));
        return true;
    case kIdLeadGain:
    {
        block.leadGain = f;
        const float p = 10.0f * snd3PotTaper(v, 0.05f);
        leadGainFilter.setType(OVX_FILTER_LOW_SHELF);
        leadGainFilter.setSampleRate(tFLOAT(this->getHostSampleRate()));
        leadGainFilter.setFrequency(tFLOAT(interpolateBreakpoints(kLeadGainHz, p)));
        leadGainFilter.setGainDb(tFLOAT(interpolateBreakpoints(kLeadGainDb, p)));
        leadGainFilter.setLevel(tFLOAT(interpolateBreakpoints(kLeadGainLevel, p)));
        return true;
    }
    case kIdRhythmGain:
        block.rhythmGain = f;
        rhythmGainPot.setPosition10(tFLOAT(10.0f * snd3PotTaper(v, 0.05f)));
        return true;
    case kIdRhythm:
    {
        block.rhythmSelected = b ? ovxcRecordSwitch::kOn : 0;
        rhythmChannel = on(block.rhythmSelected);
        leadChannel = !rhythmChannel;
        copySelectedPost();
        updateChannelStages();
        return true;
    }
    case kIdBright:
        block.bright = b ? ovxcRecordSwitch::kOn : 0;
        updateChannelStages();
        return true;
    case kIdCrunch:
        block.crunch = b ? ovxcRecordSwitch::kOn : 0;
        updateChannelStages();
        return true;
    default:
        return false;
    }
}

// The tone-stack record carries the selected channel's post knob as stored (the tone stack does not
// read it). The channel switch puts it there, and so does a turn of that channel's post knob: else a
// program saved after the knob was turned held the knob's earlier value there, which the next load's
// channel switch replaced, and the program loaded and saved again unedited (a host's chunk of it, the
// copy in the player's bank) was not the program stored.
template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorTorrent<tFLOAT, tQUALITYMODE>::copySelectedPost()
{
    velkorTorrentPreset& block = this->m_preset;
    const float post = on(block.rhythmSelected) ? block.rhythmPost : block.leadPost;
    std::memcpy(block.tonestack.ownerData, &post, sizeof post);
}

template <typename tFLOAT, int tQUALITYMODE>
bool pre_velkorTorrent<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    const velkorTorrentPreset& block = this->m_preset;
    float value = 0.0f;
    switch (id)
    {
    case kIdBass:
    case kIdAmpBass: value = block.tonestack.bass; break;
    case kIdMid:
    case kIdAmpMid: value = block.tonestack.middle; break;
    case kIdTreble:
    case kIdAmpTreble: value = block.tonestack.treble; break;
    case kIdLeadPost: value = block.leadPost; break;
    case kIdRhythmPost: value = block.rhythmPost; break;
    case kIdOutput:
    case kIdAmpOutput: value = block.outputLevelDb; break;
    case kIdLeadGain: value = block.leadGain; break;
    case kIdRhythmGain: value = block.rhythmGain; break;
    case kIdLowInput:
    case kIdRhythm:
    case kIdBright:
    case kIdCrunch:
    {
        const std::int32_t word = id == kIdLowInput ? block.inputSwitch
                                  : id == kIdRhythm ? block.rhythmSelected
                                  : id == kIdBright ? block.bright
                                                    : block.crunch;
        if (b)
            *b = on(word);
        return true;
    }
    default:
        return false;
    }
    if (f)
        *f = fixFloat(value);
    return true;
}

// ---- preparation --------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorTorrent<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "pre_velkorTorrent");
    prepareStages();
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorTorrent<tFLOAT, tQUALITYMODE>::prepareStages()
{
    velkorTorrentPreset& block = this->m_preset;
    const float fs = this->getHostSampleRate();
    const tFLOAT rate = tFLOAT(fs);

    // The stages take copies: a stage may repair its record, the block keeps what it holds.
    ovxcPowerSupplyRecord supply = snd3HeldSupply(block.powerSupply);
    powerSupply.configure(rate, &supply);
    const ovxcSignalIORecord io = snd3HeldSignalIO(block.signalIO);
    signalIO.prepare(rate, &io);

    // Every tube's tables are built for the supply's ratio, which the block carries from here on.
    const float ratio = powerSupply.getVoltageRatio();
    for (int k = 0; k < velkorTorrentPreset::kTubeCount; ++k)
        block.tube(k)->secondSupplyFactor = ratio;
    auto configure = [fs](Tube& stage, const ovxcTubeRecord& stored) { snd3ConfigureTube(stage, fs, stored); };
    configureInputStage(fs);
    configure(smallcapTube, block.tubeSmallcap);
    configure(largecapTube, block.tubeLargecap);
    configure(triode2Tube, block.tubeTriode2);
    configure(triode5Tube, block.tubeTriode5);
    configure(triode3Tube, block.tubeTriode3);
    configure(triode4Tube, block.tubeTriode4);
    configure(triode1Tube, block.tubeTriode1);
    configure(ltpPositiveTube, block.tubeLtpPositive);
    configure(ltpNegativeTube, block.tubeLtpNegative);
    ltpPositiveTube.setupLongTailedPair(&ltpNegativeTube, tFLOAT(16000));
    configure(outputTube, block.tubeOutput);

    tonestack.configure(rate, block.tonestack);
    transformer.configure(rate, snd3HeldTransformer(block.transformer), false, powerSupply.getSagDepth());

    // The loop gain: the feedback is scaled by the inverse of the power section's own gain.
    const float g = float(outputTube.getGain()) * (float(ltpPositiveTube.getGain()) + float(ltpNegativeTube.getGain()));
    const float d = (g == 0.0f || std::isnan(g)) ? 1.0f : g;
    const float nfb = ovxcKnobValue(block.nfbCoefficient, -kFeedbackHeld, kFeedbackHeld);
    feedbackGain = tFLOAT((1.0f / d) * 0.9f * 4.02f * nfb);
    feedback[0] = feedback[1] = 0;

    // The feedback network, tuned from the family's stored presence and resonance (the module has
    // no control for either): untuned, the loop's full treble returns one sample late, which at the
    // real-time engine's rate makes it ring and swamp the phase inverter.
    presenceStage.sampleRate = rate;
    presenceStage.presenceResistance = tFLOAT(4700);
    presenceStage.seriesResistance = tFLOAT(39000);
    presenceStage.presencePotResistance = tFLOAT(10000);
    presenceStage.presenceCapacitance = tFLOAT(1.33e-7);
    presenceStage.resonancePotResistance = tFLOAT(1000000);
    presenceStage.resonanceCapacitance = tFLOAT(1e-8);
    presenceStage.setPresence(fixFloat(block.presence));
    presenceStage.setResonance(fixFloat(block.resonance));

    rhythmGainPot.setup(rate, tFLOAT(1000000), tFLOAT(1.8e-10),
                        tFLOAT(ovxcClampValue(0.1f * fixFloat(block.rhythmGain), 0.0f, 1.0f)), tFLOAT(-1), false, 0);

    const tFLOAT q = tFLOAT(0.5f);
    inputShelf.initHighShelfCentred(rate, 10000, -3, q);
    inputShelf.setLevelDb(tFLOAT(-0.25f));
    triode3ShelfA.initLowShelfCentred(rate, 19300, tFLOAT(-23.3f), q);
    triode3ShelfB.initLowShelfCentred(rate, 2, tFLOAT(23.3f), q);
    triode3ShelfC.initHighShelfCentred(rate, 2700, tFLOAT(-1.5f), q);
    triode3ShelfC.setLevelDb(tFLOAT(-1.05f));
    triode3ShelfD.initHighShelfCentred(rate, 620, tFLOAT(0.9f), q);
    triode4Shelf.initHighShelfCentred(rate, 100, -8, q);
    triode4Shelf.setLevel(tFLOAT(0.33f / 4.7f));
    toneHighPass.initHighPass(rate, 20, q);
    toneHighPass.setLevelDb(tFLOAT(-0.6f));
    triode1LowPass.initLowPass(rate, 2000, q);
    triode1LowPass.setLevelDb(tFLOAT(-2.4f));

    // The stored settings through the module's own parameter path, as a panel would send them. The
    // presence and resonance of the family are sent as well; this module takes neither.
    this->setFloat(kIdPresence, fixFloat(block.presence));
    this->setFloat(kIdResonance, fixFloat(block.resonance));
    this->setFloat(kIdAmpOutput, fixFloat(block.outputLevelDb));
    this->setBool(kIdLowInput, on(block.inputSwitch));
    this->setFloat(kIdLeadGain, fixFloat(block.leadGain));
    this->setFloat(kIdRhythmGain, fixFloat(block.rhythmGain));
    this->setFloat(kIdLeadPost, fixFloat(block.leadPost));
    this->setFloat(kIdRhythmPost, fixFloat(block.rhythmPost));
    this->setBool(kIdRhythm, on(block.rhythmSelected));
    updateChannelStages();
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorTorrent<tFLOAT, tQUALITYMODE>::configureInputStage(float sampleRate)
{
    snd3ConfigureTube(inputTube, sampleRate, this->m_preset.tubeInputStage);
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorTorrent<tFLOAT, tQUALITYMODE>::updateChannelStages()
{
    const velkorTorrentPreset& block = this->m_preset;
    const tFLOAT fs = tFLOAT(this->getHostSampleRate());
    const tFLOAT q = tFLOAT(0.5f);
    if (on(block.rhythmSelected))
    {
        secondStageLevel = tFLOAT(std::exp(-1.2939001));
        inputTubeHighPass.initHighPass(fs, 7, q);
        inputTubeShelf.initLowShelfCentred(fs, 8200, tFLOAT(-0.9f), q);
        if (on(block.crunch))
        {
            crunchShelfA.initLowShelfCentred(fs, 210, tFLOAT(-5.5f), q);
            crunchShelfB.initHighShelfCentred(fs, 2070, tFLOAT(-3.8f), q);
            crunchShelfB.setLevelDb(tFLOAT(-7.15f));
            crunchShelfC.initHighShelfCentred(fs, 280, tFLOAT(0.4f), q);
        }
        else
        {
            crunchShelfA.initLowShelfCentred(fs, 1700, tFLOAT(-3.4f), q);
            crunchShelfB.initLowShelfCentred(fs, 211, -2, q);
            crunchShelfB.setLevelDb(tFLOAT(-22.7f));
            crunchShelfC.initHighShelfCentred(fs, 20, tFLOAT(-12.2f), q);
            crunchShelfC.setLevelDb(8);
        }
        if (on(block.bright))
        {
            brightShelfA.initHighShelfCentred(fs, 750, 7, q);
            brightShelfA.setLevelDb(-1);
            brightShelfB.initHighShelfCentred(fs, 10500, tFLOAT(19.5f), q);
            brightShelfC.initLowShelfCentred(fs, 70, 1, q);
        }
        else
        {
            brightShelfA.setDefaults(false);
            brightShelfB.setDefaults(false);
            brightShelfC.setDefaults(false);
        }
    }
    else
    {
        secondStageLevel = tFLOAT(std::exp(-0.34658042));
        inputTubeShelf.initLowShelfCentred(fs, 10500, -1, q);
        inputTubeHighPass.initHighPass(fs, 7, q);
        leadShelf.initHighShelfCentred(fs, 800, tFLOAT(-1.2f), q);
        leadShelf.setLevelDb(tFLOAT(0.2f));
        smallcapShelfA.initLowShelfCentred(fs, 1500, tFLOAT(0.7f), q);
        smallcapShelfA.setLevelDb(tFLOAT(-0.45f));
        smallcapShelfB.initLowShelfCentred(fs, 40, tFLOAT(-3.5f), q);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorTorrent<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    ovxcClearNonFiniteStages(signalIO.m_inputFilters, signalIO.m_outputFilters, powerSupply, inputTube, smallcapTube,
                             largecapTube, triode1Tube, triode2Tube, triode3Tube, triode4Tube, triode5Tube,
                             ltpPositiveTube, ltpNegativeTube, outputTube, inputShelf, inputTubeShelf,
                             inputTubeHighPass, triode3ShelfA, triode3ShelfB, triode4Shelf, toneHighPass, crunchShelfC,
                             leadShelf, triode3ShelfC, triode3ShelfD, smallcapShelfA, smallcapShelfB, crunchShelfA,
                             brightShelfA, brightShelfB, brightShelfC, crunchShelfB, rhythmGainPot, leadGainFilter,
                             triode1LowPass, tonestack, transformer, feedback, presenceStage.presenceFilter,
                             presenceStage.resonanceFilter);
}

// ---- processing ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorTorrent<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    processPath(buffers, frames, channelCount, PathShape{}, nullptr);
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_velkorTorrent<tFLOAT, tQUALITYMODE>::processPath(Buffer* buffers, int frames, int channelCount,
                                                          const PathShape& shape, ovxcTube35<double, 1>* inputStage35)
{
    if (buffers == nullptr || frames <= 0)
        return;
    const bool rhythm = rhythmChannel;
    const bool smallcap = leadChannel || !rhythmChannel;
    const bool oversampled = shape.oversampled;
    const double outputScale = shape.outputScale;
    const tFLOAT postLevelNow = rhythm ? rhythmPostLevel : leadPostLevel;
    // One frame of the path on its first N channels, v[c] channel c's sample in and out. The
    // channels share no state, so each stage takes one channel after the other within the frame:
    // every channel sees the operations it sees on its own. `tube(slot, stage, v, s, twice)` runs a
    // tube stage on every channel (twice: at twice the rate on a flushed input where the amp model
    // does); `slot` names the stage's place in the path.
    enum Slot
    {
        kInputSlot,
        kSecondSlot,
        kTriode1Slot,
        kTriode2Slot,
        kTriode3Slot,
        kTriode4Slot,
        kTriode5Slot,
        kPairPlusSlot,
        kPairMinusSlot,
        kSlots
    };
    // The steps before the first stage that reads the supply: the input filters and shelf, and
    // after the input triode (the amp model's takes no supply level) the channel's voicing.
    auto inputSide = [&](tFLOAT x, int c) __attribute__((always_inline)) {
        return inputShelf.processFirstOrder(signalIO.processInput(x, c) * inputAttenuation, c);
    };
    auto channelSide = [&](tFLOAT x, int c) __attribute__((always_inline)) {
        x = inputTubeHighPass.processFirstOrder(x * tFLOAT(kInputTubeGain), c);
        x = inputTubeShelf.processFirstOrder(x, c);
        if (rhythm)
        {
            x = snd3FirstOrders(x, c, crunchShelfA, crunchShelfB, crunchShelfC, brightShelfA, brightShelfB,
                                brightShelfC);
            return rhythmGainPot.process(x, c);
        }
        x = leadShelf.processFirstOrder(x, c);
        return leadGainFilter.processFirstOrder(x, c);
    };
    Tube& secondTube = smallcap ? smallcapTube : largecapTube;
    const bool secondTwice = smallcap && oversampled;
    auto each = [](auto& v, auto&& step) __attribute__((always_inline)) {
        for (int c = 0; c < int(std::extent_v<std::remove_reference_t<decltype(v)>>); ++c)
            step(c);
    };
    auto supplyLevels = [&](auto& s) __attribute__((always_inline)) {
        each(s[0], [&](int c) {
            for (int k = 0; k < 4; ++k)
                s[k][c] = powerSupply.getStageSupply(k, c);
        });
    };
    // The path from the second stage's output on, the supply levels s read for the frame.
    auto back = [&](auto& v, const auto& s, auto&& tube) __attribute__((always_inline)) {
        constexpr int N = int(std::extent_v<std::remove_reference_t<decltype(v)>>);
        each(v, [&](int c) {
            tFLOAT x = tFLOAT(double(v[c] * secondStageLevel) * kStageUp);
            if (!rhythm)
            {
                x = smallcapShelfA.processFirstOrder(x, c);
                x = smallcapShelfB.processFirstOrder(x, c);
            }
            v[c] = x;
        });
        tube(kTriode1Slot, triode1Tube, v, s[3], oversampled);
        each(v, [&](int c) { v[c] = tFLOAT(double(triode1LowPass.processFirstOrder(v[c], c)) * kStageDown); });
        tube(kTriode2Slot, triode2Tube, v, s[2], oversampled);
        each(v, [&](int c) { v[c] = tFLOAT(double(v[c]) * kStageUp); });
        tube(kTriode3Slot, triode3Tube, v, s[2], oversampled);
        each(v, [&](int c) {
            v[c] = snd3FirstOrders(v[c], c, triode3ShelfA, triode3ShelfB, triode3ShelfC, triode3ShelfD);
        });
        tube(kTriode4Slot, triode4Tube, v, s[2], false);
        each(v, [&](int c) {
            tFLOAT x = triode4Shelf.processFirstOrder(v[c], c);
            x = tonestack.process(x, c) * postLevelNow;
            v[c] = toneHighPass.processFirstOrder(x, c);
        });
        tube(kTriode5Slot, triode5Tube, v, s[2], false);

        // The power section; the feedback comes from the transformer's previous sample.
        tFLOAT a[N], b[N];
        each(v, [&](int c) {
            const tFLOAT d = tFLOAT(double(v[c]) * kStageUp);
            feedback[c] = presenceStage.process(feedback[c], c);
            a[c] = (d - feedback[c] - feedback[c]) * tFLOAT(0.157f);
            b[c] = feedback[c] - d;
        });
        // The long-tailed pair (ltpPositiveTube.processLongTailedPair, its halves run apart).
        tube(kPairPlusSlot, ltpPositiveTube, a, s[1], false);
        if (Tube* partner = ltpPositiveTube.m_partner)
            tube(kPairMinusSlot, *partner, b, s[1], false);
        else
            each(v, [&](int c) { b[c] = 0; });
        each(v, [&](int c) {
            const tFLOAT plus = tFLOAT(6.35f) * a[c];
            const tFLOAT o = outputTube.processPushPull(plus, b[c], s[0][c], c) * tFLOAT(kPushPullScale);
            powerSupply.processSample(o, c);
            powerSupply.recover(c);
            tFLOAT t = transformer.process(o, c, s[0][c], &feedback[c]);
            feedback[c] = snd3HeldFeedback(feedback[c] * feedbackGain);
            t = signalIO.processOutput(t, c);
            v[c] = outputScale == 1.0 ? t * outputLevel : tFLOAT(double(t * outputLevel) * outputScale);
        });
    };
    // One frame of the path on its first N channels, v[c] channel c's sample in and out.
    auto path = [&](auto& v, auto&& tube) __attribute__((always_inline)) {
        constexpr int N = int(std::extent_v<std::remove_reference_t<decltype(v)>>);
        tFLOAT s[4][N];
        supplyLevels(s);
        each(v, [&](int c) { v[c] = inputSide(v[c], c); });
        if (inputStage35)
            each(v, [&](int c) { v[c] = snd3AmpInputStage(*inputStage35, v[c], c); });
        else
            tube(kInputSlot, inputTube, v, s[3], false);
        each(v, [&](int c) { v[c] = channelSide(v[c], c); });
        tube(kSecondSlot, secondTube, v, s[3], secondTwice);
        back(v, s, tube);
    };
    // The block frame by frame on one channel or two; samples that are not finite numbers reach
    // the path as silence and are passed on as they came (as snd3ForEachSample passes them).
    auto run = [&](auto&& tube, auto channels) {
        constexpr int N = decltype(channels)::value;
        for (int i = 0; i < frames; ++i)
        {
            tFLOAT in[N], safe[N], v[N];
            for (int c = 0; c < N; ++c)
            {
                in[c] = buffers[c].data[i];
                safe[c] = v[c] = snd3FiniteOrSilence(in[c]);
            }
            path(v, tube);
            for (int c = 0; c < N; ++c)
                buffers[c].data[i] = safe[c] == in[c] ? v[c] : in[c];
        }
    };
    auto scalarTube = [](int, Tube& stage, auto& v, const auto& s, bool twice) __attribute__((always_inline)) {
        constexpr int N = int(std::extent_v<std::remove_reference_t<decltype(v)>>);
        for (int c = 0; c < N; ++c)
            v[c] = twice ? stage.processOversampledFlushed(v[c], s[c], c) : stage.process(v[c], s[c], c);
    };
    if (channelCount == 1)
    {
        // Mono: the steps up to the first stage that reads the supply, and that stage's grid side,
        // run a run ahead.
        using Grid = typename Tube::OversampledGrid;
        auto gridSide = [](Tube& stage, tFLOAT x, bool twice) __attribute__((always_inline)) {
            return twice ? stage.oversampledGridStep(ovxFlushTiny(x), 0) : Grid{{stage.gridStep(x, 0), 0}};
        };
        auto plateSide = [](Tube& stage, const Grid& g, tFLOAT s, bool twice) __attribute__((always_inline)) {
            return twice ? snd3TubeOversampledPlate(stage, g, s, 0) : snd3TubePlate(stage, g.half[0], s, 0);
        };
        auto monoTube = [&](int, Tube& stage, tFLOAT(&v)[1], const tFLOAT(&s)[1], bool twice)
                            __attribute__((always_inline)) {
            v[0] = plateSide(stage, gridSide(stage, v[0], twice), s[0], twice);
        };
        const auto head = [&](tFLOAT x, int, int) {
            x = inputSide(x, 0);
            if (!inputStage35)
                return gridSide(inputTube, x, false);
            x = channelSide(snd3AmpInputStage(*inputStage35, x, 0), 0);
            return gridSide(secondTube, x, secondTwice);
        };
        auto body = [&](const Grid& g, int, int) {
            tFLOAT s[4][1], v[1];
            supplyLevels(s);
            if (inputStage35)
                v[0] = plateSide(secondTube, g, s[3][0], secondTwice);
            else
            {
                v[0] = channelSide(plateSide(inputTube, g, s[3][0], false), 0);
                monoTube(kSecondSlot, secondTube, v, s[3], secondTwice);
            }
            back(v, s, monoTube);
            return v[0];
        };
        // The run loop with head and body inlined whole into one function of its own; the tube stages'
        // plate sides stay the out-of-line, flattened snd3TubePlate copies. This file is past what the
        // compiler inlines unasked, so without it the filter steps went out of line.
        [&]() __attribute__((noinline, flatten)) { snd3ForEachSampleAhead(buffers, frames, 1, head, body); }();
        return;
    }
    if (channelCount < 2)
        return;
    // Two channels: each tube stage steps both on the lanes of a vector, taken at its first use in
    // the block and put back at its end. A stage still to take its rest output (the first sample
    // after a configure, channel 0's) runs channel after channel for the block.
    using TubeLanes = ovxcTube3Lanes<tFLOAT, tQUALITYMODE>;
    using Lanes = typename TubeLanes::Lanes;
    TubeLanes lanes[kSlots];
    bool tried[kSlots] = {}, taken[kSlots] = {};
    auto laneTube = [&](int slot, Tube& stage, tFLOAT(&v)[2], const tFLOAT(&s)[2],
                        bool twice) __attribute__((always_inline)) {
        if (!tried[slot])
        {
            tried[slot] = true;
            taken[slot] = lanes[slot].take(stage, twice);
        }
        if (!taken[slot])
            return scalarTube(slot, stage, v, s, twice);
        const Lanes x{v[0], v[1]}, level{s[0], s[1]};
        const Lanes y = twice ? lanes[slot].stepOversampledFlushed(x, level) : lanes[slot].step(x, level);
        v[0] = y[0];
        v[1] = y[1];
    };
    run(laneTube, std::integral_constant<int, 2>{});
    for (int k = 0; k < kSlots; ++k)
        if (taken[k])
            lanes[k].put();
}

// ---- tweak pages --------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
bool pre_velkorTorrent<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    static const char* const titles[8] = {"Input stage", "Triode smallcap", "Triode largecap", "Triode",
                                          "Triode",      "Triode",          "Triode",          "Triode"};
    return addTweakPages(dialog, titles, &inputTube);
}

template <typename tFLOAT, int tQUALITYMODE>
bool pre_velkorTorrent<tFLOAT, tQUALITYMODE>::addTweakPages(tweakModuleDialog* dialog,
                                                            const char* const (&titles)[8], Sn_ovxcTube* inputStage)
{
    if (dialog == nullptr)
        return false;
    velkorTorrentPreset& block = this->m_preset;
    auto next = [dialog] { dialog->advanceColumn(); };
    auto arrow = [dialog] { dialog->addPicture("tweak_arrow_right.png", "", -1, -1); };
    dialog->addTube(&block.tubeInputStage, titles[0], inputStage, 0, 0);
    next();
    dialog->addTube(&block.tubeSmallcap, titles[1], &smallcapTube, 0, 0);
    dialog->addTube(&block.tubeLargecap, titles[2], &largecapTube, 0, 0);
    next();
    dialog->addTube(&block.tubeTriode1, titles[3], &triode1Tube, 0, 0);
    next();
    dialog->addTube(&block.tubeTriode2, titles[4], &triode2Tube, 0, 0);
    next();
    dialog->addTube(&block.tubeTriode3, titles[5], &triode3Tube, 0, 0);
    next();
    dialog->addTube(&block.tubeTriode4, titles[6], &triode4Tube, 0, 0);
    next();
    arrow();
    next();
    dialog->addTonestack(&block.tonestack, "Tonestack", 0, -1, -1);
    next();
    arrow();
    next();
    dialog->addTube(&block.tubeTriode5, titles[7], &triode5Tube, 0, 0);
    next();
    dialog->addTube(&block.tubeLtpPositive, "LTP (Positive input)", &ltpPositiveTube, 0, 0);
    dialog->addTube(&block.tubeLtpNegative, "LTP (Negative input)", &ltpNegativeTube, 0, 0);
    next();
    dialog->addTube(&block.tubeOutput, "Output stage", &outputTube, 0, 0);
    next();
    dialog->addPowerSupply(&block.powerSupply, &powerSupply);
    dialog->addTransformer(&block.transformer);
    dialog->addNFB(&block.nfbCoefficient);
    dialog->addSignalIO(&block.signalIO, &signalIO);
    return true;
}

OVX_SUITE_EXCLUSION("pre_velkorTorrent", ovxSuiteCheck::startsAtRest, kOvxcSupplyChargesAtPrepareReason);

// Every field is held where it acts, the tube records by the stages; eleven tube stages each at the
// loudest their records allow still swing far beyond the suite's bound for a broken block.
OVX_SUITE_EXCLUSION("pre_velkorTorrent", ovxSuiteCheck::hostilePresets,
                    "a block whose every tube record is damaged at once (each stage at its held maximum of gain and "
                    "supply) swings beyond the suite's bound of 100; finite, checked in test_preamps_a");

void pre_velkorTorrent_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("pre_velkorTorrent", pre_velkorTorrent, OVX_CATEGORY_PREAMPS);
}

template class pre_velkorTorrent<float, 0>;
template class pre_velkorTorrent<double, 1>;
