/*
 * Models a two-channel amplifier sample by sample: a shared input triode, then a rhythm or a lead
 * chain of triodes and filters with its own tone stack, then a shared power stage with feedback.
 * The preset block holds the settings; setParameter stores a value there and derives the factors
 * and filter corners that processBlock reads. Several ids stand for a field of the selected
 * channel, so the channel switch sends that channel's knobs again. OnPrepare has to come before
 * processing: it builds the supply, the tubes and the fixed filters, then replays the stored
 * settings through the parameter path.
 */
#include "amp_velkorTorrentplus.h"

#include "ovxSuiteExclusions.h"
#include "ovxTweakPages.h"
#include "ovxcGenericNative.h"
#include "ovxcNonFiniteState.h"
#include "ovxcTapers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
const char* const kSource = "SonderixGen3/amp_velkorTorrentplus";

// The channel switches "Type A" (rhythm), "Type B" (bright) and "Type C" (crunch).
constexpr int kIdRhythm = 180, kIdBright = 181, kIdCrunch = 182;
constexpr int kIdPost = OVX_PARAM_AMP_DRIVE, kIdGain = OVX_PARAM_AMP_GAIN1, kIdPresence = OVX_PARAM_AMP_PRESENCE;
constexpr int kIdResonance = OVX_PARAM_POWER_RESONANCE;

// The knob's output level sits this far below the knob: 0 dB on the panel is exp(-40 / 8.656).
constexpr float kOutputOffsetDb = 40.0f;
// Make-up gain after the output level.
constexpr double kOutputScale = 3.17;
// The input triode's drive and the Rhythm channel's level between its two triodes.
constexpr float kInputDrive = 0.98f;
constexpr double kRhythmInterstage = 0.954841;
// The Lead channel's bright gain network: 1 MOhm pot, 1 MOhm load, 470 pF (2 pi C).
constexpr float kLeadPot = 1000000.0f;
constexpr float kLeadBrightTwoPiC = 2.9530969e-9f;
// The bright corner at full gain, where each preparation starts it.
constexpr float kLeadBrightFullGainHz = 677.255126953125f;
// The feedback loop's scale over the inverse of the power section's gain.
constexpr float kLoopScale = 0.9f;
constexpr double kLoopShare = 6.0 * 0.45;
constexpr snd3PushPullShape kPowerShape{false, 0.25f, 0.25f, false};
constexpr snd3PresenceCircuit kPresenceCircuit{4700.0f, 39000.0f, 10000.0f, 1.33e-7f, 1000000.0f, 1e-8f};

// Switch words are tested through isOn and written as kOn or 0, so no code here compares a stored
// word with a number of its own.
bool on(std::int32_t word) { return ovxcRecordSwitch::isOn(word); }
}  // namespace

using ovxCrackers::fixFloat;

// The 44100 Hz is only a rate to construct the filters with. Their working designs come from
// OnPrepare and updateRhythmVoicing at the module's rate, so a filter added here also needs a
// design there and an entry in OnUnprepare.
template <typename tFLOAT, int tQUALITYMODE>
amp_velkorTorrentplus<tFLOAT, tQUALITYMODE>::amp_velkorTorrentplus(Sn_miscNativeAccess* engine)
    : snd3NumberedAmp<tFLOAT, tQUALITYMODE, velkorTorrentplusPreset>(engine), brightShelf(1, 44100),
      voicingShelf(1, 44100), rhythmShelf680(1, 44100), leadBrightHighPass(1, 44100), leadLowPass2000(1, 44100),
      leadShelf30(1, 44100), leadShelf220(1, 44100), leadShelf3000(1, 44100), powerHighPass(1, 44100),
      rhythmShelf180(1, 44100), rhythmHighPassShelf(1, 44100), crunchHighPass(1, 44100), crunchShelf200(1, 44100),
      crunchShelf5600(1, 44100), lowPass11500(1, 44100), crunchTopShelf(1, 44100), rhythmInputShelf(1, 44100),
      leadShelf4300(1, 44100), leadShelf300(1, 44100), leadShelf470(1, 44100), leadShelf240(1, 44100),
      leadShelf2740(1, 44100), leadShelf600(1, 44100), leadShelf19300(1, 44100), leadShelf2(1, 44100),
      leadShelf2700(1, 44100), leadShelf620(1, 44100)
{
    this->m_preset = velkorTorrentplusPreset();
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorTorrentplus<tFLOAT, tQUALITYMODE>::leadGainNetwork(float storedGain, float& cornerHz,
                                                                  float& dividerRatio) noexcept
{
    // The pot is solved as two resistors: upper is the tapered fraction l of the track, lower the
    // rest, in parallel with the load. With l = 0.5 these are 500 k and 333 k, so r is 833 k, the
    // divider 0.6 and the corner about 745 Hz. With l = 1 the ratio is 1 and the corner 677 Hz;
    // with l = 0 the ratio is 0 and the corner about 1016 Hz.
    const float l = snd3PotTaper(storedGain, 0.05f);
    const float upper = kLeadPot * l;
    const float lower = (1.0f - l) * kLeadPot;
    const float r = snd3Parallel(lower, kLeadPot) + upper;
    const float t = snd3Parallel(r, kLeadPot);
    cornerHz = 1.0f / (std::max(t, 1e-12f) * kLeadBrightTwoPiC);
    // For l from 0 to 1, r runs from 500 k to 1 M, so this division does not meet a zero.
    dividerRatio = upper / r;
}

// ---- parameters ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
float* amp_velkorTorrentplus<tFLOAT, tQUALITYMODE>::channelField(int id)
{
    // Ids are resolved against the channel stored in the block, so the same id gives another
    // address once rhythmChannel changes, and a pointer from here must not be kept across a
    // switch. The output level is one field for both channels, reached by either of two ids. The
    // three switches give null here, so callers deal with them first.
    velkorTorrentplusPreset& b = this->m_preset;
    const bool rhythm = on(b.rhythmChannel);
    const int tone = snd3AmpToneKnob(id);
    if (tone >= 0)
        return &snd3AmpToneField(rhythm ? b.tonestackRythm : b.tonestackLead, tone);
    switch (id)
    {
    case kIdPost: return rhythm ? &b.rhythmPostGain : &b.leadPostGain;
    case kIdGain: return rhythm ? &b.rhythmPreGain : &b.leadPreGain;
    case kIdPresence: return rhythm ? &b.rhythmPresence : &b.leadPresence;
    case kIdResonance: return rhythm ? &b.rhythmResonance : &b.leadResonance;
    case OVX_PARAM_AMP_OUTPUT_OLD:
    case OVX_PARAM_AMP_OUTPUT: return &b.outputLevelDb;
    default: return nullptr;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_velkorTorrentplus<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool b)
{
    velkorTorrentplusPreset& block = this->m_preset;
    const std::int32_t word = b ? ovxcRecordSwitch::kOn : 0;
    switch (id)
    {
    case kIdRhythm:
    {
        // The block's word has to change before the loop below, because channelField looks at it;
        // the other way round, the loop would fetch and resend the old channel's knobs.
        block.rhythmChannel = word;
        // processBlock reads this flag and crunchSelected, not the block's words, so flag and word
        // have to be set together.
        rhythmSelected = b;
        // The newly selected channel's values, read and sent back through the module's own path.
        for (int each : {kIdPost, kIdGain, OVX_PARAM_AMP_BASS, OVX_PARAM_AMP_MID, OVX_PARAM_AMP_TREBLE, kIdPresence,
                         kIdResonance})
        {
            float value = 0.0f;
            this->getFloat(each, &value);
            // Both channels share presenceStage, so its two settings must be replaced at each
            // switch; the selected channel's own factors are derived again on the same pass.
            this->setFloat(each, value);
        }
        return true;
    }
    case kIdBright:
        block.bright = word;
        updateRhythmVoicing();
        return true;
    case kIdCrunch:
        block.crunch = word;
        crunchSelected = b;
        updateRhythmVoicing();
        return true;
    default: break;
    }

    float* field = channelField(id);
    if (field == nullptr)
        return false;
    *field = f;
    // The block keeps f as it came, while the factors below are computed from the repaired v. The
    // store comes first because updateRhythmVoicing reads the gain back from the block.
    const float v = fixFloat(f);
    const bool rhythm = on(block.rhythmChannel);
    const int tone = snd3AmpToneKnob(id);
    if (tone >= 0)
    {
        snd3AmpSetToneKnob(rhythm ? block.tonestackRythm : block.tonestackLead, rhythm ? tonestackRythm : tonestackLead,
                           tone, f);
        return true;
    }
    switch (id)
    {
    case kIdPost:
        if (rhythm)
            rhythmPostFactor = tFLOAT(snd3PotTaper(v, 0.1f));
        else
            leadPostFactor = tFLOAT(snd3PotTaper(v, 0.3f));
        break;
    case kIdGain:
        if (rhythm)
        {
            // The pot takes a position from 0 to 10, hence the factor 10 on the tapered fraction.
            // The taper 0.3 appears again in updateRhythmVoicing, which sets up the same pot from
            // the block, and the two have to agree.
            rhythmGainPot.setPosition10(tFLOAT(10.0f * snd3PotTaper(v, 0.3f)));
            updateRhythmVoicing();
        }
        else
        {
            float corner = 0.0f, ratio = 0.0f;
            leadGainNetwork(v, corner, ratio);
            // A gain change moves only the corner of the high-pass that OnPrepare designed; the
            // level drop is left to the divider ratio, which processBlock applies after the
            // filters.
            leadBrightHighPass.setFrequency(tFLOAT(corner));
            leadDividerRatio = tFLOAT(ratio);
        }
        break;
    case kIdPresence: presenceStage.setPresence(v); break;
    case kIdResonance: presenceStage.setResonance(v); break;
    default:  // output level, ids 28 and 248
        outputGain = tFLOAT(snd3OffsetLevelGain(v, kOutputOffsetDb));
        break;
    }
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_velkorTorrentplus<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    const velkorTorrentplusPreset& block = this->m_preset;
    if (id == kIdRhythm || id == kIdBright || id == kIdCrunch)
    {
        const std::int32_t word = id == kIdRhythm ? block.rhythmChannel : id == kIdBright ? block.bright : block.crunch;
        if (b)
            *b = on(word);
        return true;
    }
    const float* field = channelField(id);
    if (field == nullptr)
        return false;
    // A null f is allowed and still reports the id as known. Only the answer is repaired; the
    // stored value stays as it is.
    if (f)
        *f = fixFloat(*field);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorTorrentplus<tFLOAT, tQUALITYMODE>::updateRhythmVoicing()
{
    // Works from the block alone, so it gives the same result whichever channel is selected and
    // whichever of bright, crunch or gain changed. Both crunch branches set up the pot, the
    // voicing shelf and the top shelf, since the rhythm path runs all three whatever the switch
    // says.
    const velkorTorrentplusPreset& block = this->m_preset;
    const tFLOAT fs = tFLOAT(this->getHostSampleRate());
    const tFLOAT q = tFLOAT(0.5f);
    const float f = snd3PotTaper(block.rhythmPreGain, 0.3f);
    if (on(block.crunch))
    {
        rhythmGainPot.setup(fs, tFLOAT(1000000), tFLOAT(6.8e-11), tFLOAT(f), tFLOAT(-1), false, 0);
        voicingShelf.initHighShelfCentred(fs, 930, tFLOAT(2.2f), q);
        // 8.656 * ln(0.06125696) is about -24.2, so the level comes to about -28.8 dB, against -26
        // in the other branch.
        voicingShelf.setLevelDb(tFLOAT(8.656f * std::log(0.06125696f) - 4.6f));
        crunchTopShelf.initHighShelfCentred(fs, 5750, -1, q);
    }
    else
    {
        rhythmGainPot.setup(fs, tFLOAT(22000), tFLOAT(6.8e-11), tFLOAT(f), tFLOAT(-1), false, 0);
        // The shelf lifts the treble as the pot turns down, by up to 10 dB.
        const float h = f > 0.0f ? 8.656f * std::log(f) : -FLT_MAX;
        // With f = 1, h is 0 and g is 1.5 dB; with f = 0.5, h is about -6 and g about 7.5 dB.
        // Below about f = 0.315 the max stays at 0 and g at 11.5 dB, which also covers a pot at
        // zero, where -FLT_MAX takes the place of the logarithm.
        const float g = 10.0f - std::max(h + 10.0f, 0.0f) + 1.5f;
        voicingShelf.initHighShelfCentred(fs, 430, tFLOAT(g), q);
        voicingShelf.setLevelDb(-26);
        // The rhythm path runs this shelf with crunch off too, so the crunch design has to be
        // replaced or its 1 dB cut would remain.
        crunchTopShelf.setDefaults(false);
    }
    // With bright off the shelf cuts the treble by about 5 dB, as 8.656 * ln(0.56) is about -5.02;
    // with bright on, the filter's defaults replace that design.
    if (on(block.bright))
        brightShelf.setDefaults(false);
    else
        brightShelf.initHighShelfCentred(fs, 1500, tFLOAT(8.656f * std::log(0.56f)), q);
}

// ---- preparation --------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorTorrentplus<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "amp_velkorTorrentplus");
    velkorTorrentplusPreset& b = this->m_preset;
    const float rate = this->getHostSampleRate();
    const tFLOAT fs = tFLOAT(rate);

    // The stages take copies: a stage may repair its record, the block keeps what it holds.
    ovxcPowerSupplyRecord supply = snd3HeldSupply(b.powerSupply);
    // The supply is configured ahead of the tubes because the voltage ratio read from it below
    // goes into their tables.
    power.powerSupply.configure(fs, &supply);
    const ovxcSignalIORecord io = snd3HeldSignalIO(b.signalIO);
    signalStage.prepare(fs, &io);
    snd3SetPresenceCircuit(presenceStage, rate, kPresenceCircuit);

    // Every tube's tables are built for the supply's ratio, which the block carries from here on.
    const float ratio = snd3VoltageRatio(power.powerSupply);
    // The factor goes into the block's own records, so this loop has to run before the configure
    // calls and before the held copies of the power tubes are taken; a copy made earlier would
    // carry the old ratio.
    for (int k = 0; k < velkorTorrentplusPreset::kTubeCount; ++k)
        b.tube(k)->secondSupplyFactor = ratio;
    snd3ConfigureTube(stageV1A, rate, b.inputStageV1A);
    snd3ConfigureTube(stageV1B, rate, b.triodeV1B);
    snd3ConfigureTube(stageV2B, rate, b.triodeV2B);
    snd3ConfigureTube(stageV3A, rate, b.triodeV3A);
    snd3ConfigureTube(stageTriode, rate, b.triode);
    snd3ConfigureTube(stageV6B, rate, b.triodeV6B);
    snd3ConfigureTube(stageV5B, rate, b.triodeV5B);
    snd3ConfigureTube(stageV5A, rate, b.triodeV5A);
    snd3ConfigureTube(stageV2A, rate, b.triodeV2A);
    ovxcTubeRecord positive = snd3HeldTube(b.ltpPositiveInput);
    ovxcTubeRecord negative = snd3HeldTube(b.ltpNegativeInput);
    ovxcTubeRecord output = snd3HeldTube(b.outputStage);
    power.configure(rate, positive, negative, output, supply, snd3HeldTransformer(b.outputTransformer));

    const tFLOAT q = tFLOAT(0.5f);
    // The shelves designed through this helper share a Q of 0.5. A levelDb of 0 skips setLevelDb
    // and leaves the level the design gives.
    auto shelf = [fs, q](Filter& filter, bool high, float hz, float db, float levelDb) {
        if (high)
            filter.initHighShelfCentred(fs, tFLOAT(hz), tFLOAT(db), q);
        else
            filter.initLowShelfCentred(fs, tFLOAT(hz), tFLOAT(db), q);
        if (levelDb != 0.0f)
            filter.setLevelDb(tFLOAT(levelDb));
    };
    constexpr bool kHigh = true, kLow = false;
    // brightShelf, voicingShelf, crunchTopShelf and the rhythm gain pot are missing from these
    // designs because they depend on knobs and switches. updateRhythmVoicing sets them up, and the
    // bright and crunch calls at the end of this method reach it whichever channel is selected.
    shelf(rhythmInputShelf, kHigh, 3800, -4, 0);
    crunchHighPass.initHighPass(fs, 170, q);
    shelf(crunchShelf200, kHigh, 200, -1.5f, 0.2f);
    shelf(crunchShelf5600, kHigh, 5600, -1.3f, 0);
    lowPass11500.initLowPass(fs, 11500, q);
    shelf(rhythmShelf180, kHigh, 180, -10.2f, -14.5f);
    rhythmHighPassShelf.initHighShelfFromHighPass(fs, 4600, -15, q);
    shelf(rhythmShelf680, kLow, 680, -3.2f, -2.8f);
    // Designed before the stored gain is re-applied, so that the corner follows it from the start.
    leadBrightHighPass.initHighPass(fs, tFLOAT(kLeadBrightFullGainHz), q);
    shelf(leadShelf4300, kHigh, 4300, -1.7f, 0);
    shelf(leadShelf300, kLow, 300, -0.7f, 0.2f);
    shelf(leadShelf470, kHigh, 470, -3.8f, 0);
    shelf(leadShelf240, kHigh, 240, 1.2f, 0);
    shelf(leadShelf2740, kHigh, 2740, -1, 0);
    leadLowPass2000.initLowPass(fs, 2000, q);
    leadLowPass2000.setLevelDb(tFLOAT(-2.5f));
    shelf(leadShelf600, kLow, 600, 1.2f, 0);
    shelf(leadShelf19300, kLow, 19300, -15.3f, 0);
    shelf(leadShelf2, kLow, 2, 23.3f, 0);
    shelf(leadShelf2700, kHigh, 2700, -1.5f, -1.05f);
    shelf(leadShelf620, kHigh, 620, 0.9f, 0);
    shelf(leadShelf30, kLow, 30, 7, 0);
    shelf(leadShelf220, kLow, 220, 5.2f, 0);
    shelf(leadShelf3000, kHigh, 3000, 4, -30.7f);
    powerHighPass.initHighPass(fs, 20, q);

    tonestackLead.configure(fs, b.tonestackLead);
    tonestackRythm.configure(fs, b.tonestackRythm);

    // The loop gain: the feedback is scaled by the inverse of the power section's own gain.
    const float g = snd3LoopGain(float(power.outputStage.getGain()) *
                                 (float(power.ltpPositive.getGain()) + float(power.ltpNegative.getGain())));
    // The constants multiply to 0.9 * 2.7 = 2.43, so g times the feedback gain is 2.43 times the
    // amount whatever tubes are fitted. A g of 10 with an amount of 0.5 gives 0.1215.
    power.feedbackGain = tFLOAT(double((1.0f / g) * kLoopScale) * kLoopShare * snd3FeedbackAmount(b.nfbCoefficient));

    // The stored settings through the module's own parameter path, as a panel would send them; the
    // channel switch sends the selected channel's knobs.
    this->reapplyOutputLevel(b.outputLevelDb);
    this->setBool(kIdBright, on(b.bright));
    this->setBool(kIdCrunch, on(b.crunch));
    // The channel that is not selected gets its gain and post factors from the block when the
    // switch next selects it.
    this->setBool(kIdRhythm, on(b.rhythmChannel));
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorTorrentplus<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    power.clearNonFinite();
    // This list is kept by hand: a tube or filter added to the class has to be added here too, or
    // a non-finite value in its state would outlast the clearing. Both channels' stages are in it,
    // whichever is selected.
    ovxcClearNonFiniteStages(signalStage.m_inputFilters, signalStage.m_outputFilters, stageV1A, stageV1B, stageV2A,
                             stageV2B, stageV5B, stageV5A, stageTriode, stageV6B, stageV3A, brightShelf, voicingShelf,
                             rhythmShelf680, rhythmGainPot, leadBrightHighPass, leadLowPass2000, leadShelf30,
                             leadShelf220, leadShelf3000, powerHighPass, tonestackLead, tonestackRythm, rhythmShelf180,
                             rhythmHighPassShelf, crunchHighPass, crunchShelf200, crunchShelf5600, lowPass11500,
                             crunchTopShelf, rhythmInputShelf, leadShelf4300, leadShelf300, leadShelf470, leadShelf240,
                             leadShelf2740, leadShelf600, leadShelf19300, leadShelf2, leadShelf2700, leadShelf620,
                             presenceStage.presenceFilter, presenceStage.resonanceFilter);
}

// ---- processing ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorTorrentplus<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    if (buffers == nullptr || frames <= 0)
        return;
    // The switches are copied once per block, so head and body agree on the channel throughout.
    // They must, because a grid pair made by stageTriode means nothing to stageV1B, and head has
    // already run for several samples when body reads its results.
    const bool rhythm = rhythmSelected;
    const bool crunch = crunchSelected;
    const tFLOAT divider = leadDividerRatio;
    const tFLOAT post = rhythm ? rhythmPostFactor : leadPostFactor;
    const double gain = double(outputGain) * kOutputScale;
    using Grid = typename Tube::OversampledGrid;
    // The input stage (it takes no supply level) and the channel's filters up to its first triode,
    // with that triode's grid side, run a run ahead of the stages that read the supply.
    const auto head = [&](tFLOAT x, int, int c) {
        x = snd3AmpInputStage(stageV1A, signalStage.processInput(x, c) * tFLOAT(kInputDrive), c);
        if (rhythm)
        {
            x = rhythmInputShelf.processFirstOrder(x, c);
            if (crunch)
            {
                x = snd3FirstOrders(x, c, crunchHighPass, crunchShelf200, crunchShelf5600, lowPass11500);
            }
            else
            {
                x = rhythmShelf180.processFirstOrder(x, c);
                x = rhythmHighPassShelf.processFirstOrderShelf(x, c);
            }
            x = rhythmGainPot.process(x, c);
            x = rhythmShelf680.processFirstOrder(x, c);
            // stageTriode is not oversampled, so only the first half of the pair carries a value
            // and the second is filled with 0; the rhythm path in body reads half[0] alone.
            return Grid{{stageTriode.gridStep(x, c), 0}};
        }
        // lowPass11500 is one filter used on two routes, the lead channel and the rhythm channel
        // with crunch, so a change to its design is heard in both.
        x = snd3FirstOrders(x, c, lowPass11500, leadBrightHighPass, leadShelf4300, leadShelf300, leadShelf470);
        // The divider comes after the bright high-pass and the shelves, just ahead of the triode;
        // at l = 0 its ratio is 0 and the grid gets no signal.
        return stageV1B.oversampledGridStep(ovxFlushTiny(x * divider), c);
    };
    // Grid and plate sides follow each other directly here because the supply level is at hand in
    // body. Only the input stage and each channel's first triode have their grid side run in head.
    auto tube = [](Tube& stage, tFLOAT x, tFLOAT s, int c) __attribute__((always_inline)) {
        return snd3TubePlate(stage, stage.gridStep(x, c), s, c);
    };
    auto tubeTwice = [](Tube& stage, tFLOAT x, tFLOAT s, int c) __attribute__((always_inline)) {
        return snd3TubeOversampledPlate(stage, stage.oversampledGridStep(ovxFlushTiny(x), c), s, c);
    };
    const auto body = [&](const Grid& g, int, int c) {
        // The four levels are read once at the top, so the stages of this sample work from the
        // same readings, even if stepAt moves the supply. The preamp triodes use nodes 3 and 2;
        // nodes 0 and 1 go to the power stage.
        const tFLOAT s0 = power.powerSupply.getStageSupply(0, c);
        const tFLOAT s1 = power.powerSupply.getStageSupply(1, c);
        const tFLOAT s2 = power.powerSupply.getStageSupply(2, c);
        const tFLOAT s3 = power.powerSupply.getStageSupply(3, c);
        tFLOAT x;
        if (rhythm)
        {
            x = tFLOAT(double(snd3TubePlate(stageTriode, g.half[0], s3, c)) * kRhythmInterstage);
            x = tube(stageV6B, x, s3, c);
            x = snd3FirstOrders(x, c, brightShelf, voicingShelf, crunchTopShelf);
            x = tonestackRythm.process(x, c);
        }
        else
        {
            // The five lead triodes take oversampled steps, while the filters between them run
            // once per sample. From stageV2B on, the stages draw on supply node 2 in place of node
            // 3.
            x = snd3TubeOversampledPlate(stageV1B, g, s3, c);
            x = leadShelf240.processFirstOrder(x, c);
            x = leadShelf2740.processFirstOrder(x, c);
            x = tubeTwice(stageV2A, x, s3, c);
            x = leadLowPass2000.processFirstOrder(x, c);
            x = tubeTwice(stageV2B, x, s2, c);
            x = leadShelf600.processFirstOrder(x, c);
            x = tubeTwice(stageV5B, x, s2, c);
            x = snd3FirstOrders(x, c, leadShelf19300, leadShelf2, leadShelf2700, leadShelf620);
            x = tubeTwice(stageV5A, x, s2, c);
            x = snd3FirstOrders(x, c, leadShelf30, leadShelf220, leadShelf3000);
            x = tonestackLead.process(x, c);
        }
        // The post factor sits after the tone stack and ahead of the shared triode, so it sets how
        // hard the power stage is driven; the output level in gain only scales the finished
        // sample.
        x *= post;

        // The power stage, shared by both channels.
        x = powerHighPass.processFirstOrder(x, c);
        x = tube(stageV3A, x, s2, c);
        // The presence stage is handed in as a callback, so it filters the signal stepAt gives it
        // and not the forward path. It must stay inside this call to take part in the feedback
        // loop.
        tFLOAT o = power.stepAt(kPowerShape, x, c, s0, s1,
                                [this](tFLOAT f, int channel) { return presenceStage.process(f, channel); });
        o = signalStage.processOutput(o, c);
        // The product is taken in double and narrowed last, in the float build too.
        return tFLOAT(gain * double(o));
    };
    // The run loop with head and body inlined whole into one function of its own; the tube stages'
    // plate sides stay the out-of-line, flattened snd3TubePlate copies. This file is past what the
    // compiler inlines unasked, so without it the filter steps went out of line.
    [&]() __attribute__((noinline, flatten)) { snd3ForEachSampleAhead(buffers, frames, channelCount, head, body); }();
}

// ---- tweak pages --------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
bool amp_velkorTorrentplus<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    velkorTorrentplusPreset& b = this->m_preset;
    auto next = [dialog] { dialog->advanceColumn(); };
    auto arrow = [dialog] { dialog->addPicture("tweak_arrow_right.png", "", -1, -1); };
    // The pages get the records in the block itself and not held copies, so an edit made through
    // them lands in the stored settings; the pointer after the title is the running stage that
    // belongs to the record.
    dialog->addTube(&b.inputStageV1A, "Input stage (V1A)", &stageV1A, 0, 0);
    next();
    dialog->addTube(&b.triodeV1B, "Triode (V1B)", &stageV1B, 0, 0);
    dialog->addTube(&b.triode, "Triode", &stageTriode, 0, 0);
    next();
    dialog->addTube(&b.triodeV2A, "Triode (V2A)", &stageV2A, 0, 0);
    dialog->addTube(&b.triodeV6B, "Triode (V6B)", &stageV6B, 0, 0);
    next();
    dialog->addTube(&b.triodeV2B, "Triode (V2B)", &stageV2B, 0, 0);
    arrow();
    dialog->addTube(&b.triodeV5B, "Triode (V5B)", &stageV5B, 0, 0);
    arrow();
    dialog->addTube(&b.triodeV5A, "Triode (V5A)", &stageV5A, 0, 0);
    arrow();
    arrow();
    dialog->addTonestack(&b.tonestackLead, "Tonestack (Lead)", 0, -1, -1);
    dialog->addTonestack(&b.tonestackRythm, "Tonestack (Rythm)", 0, -1, -1);
    next();
    arrow();
    dialog->addTube(&b.triodeV3A, "Triode (V3A)", &stageV3A, 0, 0);
    next();
    // From here on the running stages are members of power, while their records still lie in the
    // block with those of the preamp.
    dialog->addTube(&b.ltpPositiveInput, "LTP (Positive input)", &power.ltpPositive, 0, 0);
    dialog->addTube(&b.ltpNegativeInput, "LTP (Negative input)", &power.ltpNegative, 0, 0);
    next();
    dialog->addTube(&b.outputStage, "Output stage", &power.outputStage, 0, 0);
    next();
    dialog->addPowerSupply(&b.powerSupply, &power.powerSupply);
    dialog->addTransformer(&b.outputTransformer);
    dialog->addNFB(&b.nfbCoefficient);
    dialog->addSignalIO(&b.signalIO, &signalStage);
    return true;
}

void amp_velkorTorrentplus_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("amp_velkorTorrentplus", amp_velkorTorrentplus, OVX_CATEGORY_AMPS);
}

// Preparation charges the power supply, so the suite's check that a module starts at rest is not
// applied to this one.
OVX_SUITE_EXCLUSION("amp_velkorTorrentplus", ovxSuiteCheck::startsAtRest, kOvxcSupplyChargesAtPrepareReason);

// The template bodies are in this file, so a build for another sample type or quality mode has to
// be added here to link.
template class amp_velkorTorrentplus<float, 0>;
template class amp_velkorTorrentplus<double, 1>;
