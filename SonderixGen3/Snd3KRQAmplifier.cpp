/*
 * Simulates a three-channel tube amplifier sample by sample, as a preamp or a full amp model
 * depending on tAMP. setParameter stores each knob in the preset block and derives the factors and
 * filter settings that processBlock reads. OnPrepare builds the stages from that block at the
 * host's rate, then sends the stored channel and several knobs through the same setters, so a
 * loaded preset and a turned knob end in the same state. processBlock carries the signal from the
 * input triode to the transformer and closes a negative-feedback loop through feedbackState, one
 * sample late. Preparation has to come before processing.
 */
#include "Snd3KRQAmplifier.h"

#include "Snd3AmpModels.h"

#include "ovxSuiteExclusions.h"
#include "ovxTweakPages.h"
#include "ovxcGenericNative.h"
#include "ovxcNonFiniteState.h"
#include "ovxcRecordFields.h"
#include "ovxcTube3Lanes.h"

#include <algorithm>
#include <cmath>

namespace
{
// Labels for the trace scope opened in OnPrepare; they don't affect the sound.
constexpr const char* sourceFile(bool amp)
{
    return amp ? "SonderixGen3/amp_velkorKRQ" : "SonderixGen3/pre_velkorKRQ";
}
// Any mode other than 1 is labelled as the float build, which fits the four instantiations at the
// end: float with mode 0, double with mode 1.
template <bool tAMP, int tQUALITYMODE>
constexpr const char* prepareScopeName()
{
    if constexpr (tAMP)
        return tQUALITYMODE == 1 ? "amp_velkorKRQ<double, 1>::OnPrepare" : "amp_velkorKRQ<float, 0>::OnPrepare";
    else
        return tQUALITYMODE == 1 ? "pre_velkorKRQ<double, 1>::OnPrepare" : "pre_velkorKRQ<float, 0>::OnPrepare";
}

// Parameter ids as callers pass them. The tone knobs and the output level have two ids each, for
// instance 1 and 244 for Bass, and both models answer to both, so the paired cases in setParameter
// and getParameter have to stay together.
constexpr int kIdBass = 1, kIdMid = 2, kIdTreble = 3, kIdMaster = 23, kIdOutput = 28, kIdGain = 106, kIdVolume = 107;
constexpr int kIdUltra = 180, kIdCrunch = 181, kIdClean = 182, kIdFat = 183, kIdGate = 205;
constexpr int kIdAmpBass = 244, kIdAmpMid = 245, kIdAmpTreble = 246, kIdPresence = 247, kIdAmpOutput = 248;
constexpr int kIdResonance = 261;

// The knob's output level sits this far below the knob: 0 dB on the panel is exp(-55 / 8.656).
constexpr float kOutputOffsetDb = 55.0f;
// Resonance: the feedback's low shelf cut against the pot's taper (falling), 0 dB with the pot shorted.
constexpr float kResonanceDb[] = {1.0f, -17.0f, 0.5f, -12.0f, 0.25f, -6.5f, 0.0f, 0.0f};
// Bound on the stored feedback coefficient, either sign, applied where OnPrepare computes
// feedbackScale.
constexpr float kFeedbackHeld = 10.0f;

bool on(std::int32_t word) { return ovxcRecordSwitch::isOn(word); }

// The power section's small-signal gain at half the sample rate (phase inverter, output pair and
// transformer, at rest on a full supply) against its nominal gain, as the family's records give it;
// the phase inverter's grid low pass, which only the faster rates design, is left out here and
// taken at the module's rate. The amp model's output pair runs in a deeper class and gives more.
constexpr float kPreampHalfRateGain = 1.31f;
constexpr float kAmpHalfRateGain = 1.51f;
}  // namespace

using ovxCrackers::fixFloat;

// The 44100 given to the filters is only a starting rate. OnPrepare sets them up again at the
// host's rate, except gainLowPass, which applyChannelSettings designs whenever Crunch or Ultra is
// the channel in force.
template <typename tFLOAT, int tQUALITYMODE, bool tAMP>
snd3KRQAmplifier<tFLOAT, tQUALITYMODE, tAMP>::snd3KRQAmplifier(Sn_miscNativeAccess* engine)
    : ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, velkorKRQPreset>(engine), v2aFilter(1, 44100), fatHighPass(1, 44100),
      gainLowPass(1, 44100), cleanV1bFilter(1, 44100), resonanceFilter(1, 44100)
{
    this->m_preset = velkorKRQPreset();
    writeDefaults();
    this->guardPresetBlock();
}

// The one channel that readouts and the Volume knob refer to. Ultra is tested first here, while
// OnPrepare settles a block holding several channels in favour of Clean; once prepared, at most
// one word is on and the two agree. With none on the answer is Crunch, the path processBlock then
// plays.
template <typename tFLOAT, int tQUALITYMODE, bool tAMP>
typename snd3KRQAmplifier<tFLOAT, tQUALITYMODE, tAMP>::Channel snd3KRQAmplifier<tFLOAT, tQUALITYMODE, tAMP>::addressedChannel() const
{
    const velkorKRQPreset& block = this->m_preset;
    if (on(block.ultraSelected))
        return Channel::ultra;
    if (on(block.crunchSelected))
        return Channel::crunch;
    if (on(block.cleanSelected))
        return Channel::clean;
    return Channel::crunch;
}

// Returns a reference into the preset block, so a write through it changes the stored preset at
// once; the running tone stack follows only when applyChannelSettings is called.
template <typename tFLOAT, int tQUALITYMODE, bool tAMP>
ovxcTonestackRecord& snd3KRQAmplifier<tFLOAT, tQUALITYMODE, tAMP>::tonestackRecord(Channel channel)
{
    velkorKRQPreset& block = this->m_preset;
    return channel == Channel::clean ? block.tonestackClean
                                     : (channel == Channel::ultra ? block.tonestackUltra : block.tonestackCrunch);
}

// ---- parameters ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE, bool tAMP>
void snd3KRQAmplifier<tFLOAT, tQUALITYMODE, tAMP>::select(Channel channel, bool selected)
{
    // The words in the block are what gets saved, and the flags are what processBlock reads, so
    // both are written together here. The arrays are indexed by the Channel value, and their order
    // has to follow that enum.
    velkorKRQPreset& block = this->m_preset;
    std::int32_t* words[3] = {&block.cleanSelected, &block.crunchSelected, &block.ultraSelected};
    bool* flags[3] = {&cleanActive, &crunchActive, &ultraActive};
    const int chosen = static_cast<int>(channel);
    // All three words are rewritten on each call, which is what makes the channels exclusive. With
    // selected false every word becomes 0, whichever channel was named, and the Crunch path plays.
    for (int k = 0; k < 3; ++k)
    {
        *words[k] = k == chosen && selected ? ovxcRecordSwitch::kOn : 0;
        *flags[k] = on(*words[k]);
    }
    // Crunch and Ultra share gainLowPass, fatHighPass and volumeFactor. Without this call a switch
    // between them would go on playing with the other channel's gain, volume and Fat corner.
    applyChannelSettings();
}

template <typename tFLOAT, int tQUALITYMODE, bool tAMP>
bool snd3KRQAmplifier<tFLOAT, tQUALITYMODE, tAMP>::setParameter(int id, float f, int, bool b)
{
    velkorKRQPreset& block = this->m_preset;
    // The block stores f as it came, while v goes into the arithmetic below. getParameter applies
    // fixFloat again when it reads a stored value back.
    const float v = fixFloat(f);
    // A tone knob (or, without one, the gain) of the selected channels: every selected one takes the value (several are selected only
    // in a stored block not yet prepared); with none selected, Crunch, whose path plays.
    auto storeSelected = [&](float ovxcTonestackRecord::*knob) {
        // A null knob pointer stands for the channel's gain, which lives outside the tone stack
        // record; this lets one lambda serve Bass, Mid, Treble and Gain.
        bool stored = false;
        const std::int32_t words[3] = {block.cleanSelected, block.crunchSelected, block.ultraSelected};
        const Channel channels[3] = {Channel::clean, Channel::crunch, Channel::ultra};
        float* gains[3] = {&block.cleanGain, &block.crunchGain, &block.ultraGain};
        for (int k = 0; k < 3; ++k)
            if (on(words[k]))
            {
                if (knob)
                    tonestackRecord(channels[k]).*knob = f;
                else
                    *gains[k] = f;
                stored = true;
            }
        if (!stored)
        {
            if (knob)
                block.tonestackCrunch.*knob = f;
            else
                block.crunchGain = f;
        }
        applyChannelSettings();
    };
    switch (id)
    {
    case kIdBass:
    case kIdAmpBass: storeSelected(&ovxcTonestackRecord::bass); return true;
    case kIdMid:
    case kIdAmpMid: storeSelected(&ovxcTonestackRecord::middle); return true;
    case kIdTreble:
    case kIdAmpTreble: storeSelected(&ovxcTonestackRecord::treble); return true;
    case kIdGain: storeSelected(nullptr); return true;
    // Clean has no volume of its own: the value is dropped, yet the id still counts as handled,
    // and getParameter reports 0 for it.
    case kIdVolume:
        if (addressedChannel() != Channel::clean)
        {
            (addressedChannel() == Channel::ultra ? block.ultraVolume : block.crunchVolume) = f;
            applyChannelSettings();
        }
        return true;
    case kIdMaster:
        block.master = f;
        // Knobs run from 0 to 10 and the taper takes 0 to 1, hence the factor 0.1.
        driveFactor = tFLOAT(logTaper30(0.1f * v));
        return true;
    case kIdOutput:
    case kIdAmpOutput:
        block.outputLevelDb = f;
        outputFactor = tFLOAT(snd3OffsetLevelGain(v, kOutputOffsetDb));
        return true;
    case kIdPresence:
        block.presence = f;
        // The taper is applied mirrored: a knob at 8 feeds 0.2 into it and the result is
        // subtracted from 1 again, so the fine end of the travel lies at the other side. The pot
        // shapes the feedback's treble, so the half-rate cut is worked out afresh after each move.
        presencePot.setPosition10(tFLOAT(10.0f * (1.0f - logTaper10(1.0f - 0.1f * v))));
        updateFeedbackHalfRateCut();
        return true;
    case kIdResonance:
    {
        block.resonance = f;
        // The pot, 1 MOhm times g, lies in parallel with 39 kOhm and works against 6.8 nF; the
        // corner is then scaled by 0.07. With g = 1 the pair is about 37.5 kOhm, which gives 624
        // Hz and after scaling 43.7 Hz, at a gain of -17 dB. With g = 0 the resistance is set to 1
        // Ohm to avoid dividing by zero, and the shelf's gain is 0 dB there.
        const float g = logTaper(0.1f * v, 0.05f);
        const float r = 1000000.0f * g;
        const float rp = r > 0.0f ? 1.0f / (1.0f / r + 2.5641026e-5f) : 1.0f;
        const float hz = 1.0f / (std::max(rp, 1e-12f) * 6.283185f * 6.8e-9f) * 0.1f * 0.7f;
        resonanceFilter.setFrequency(tFLOAT(hz));
        resonanceFilter.setGainDb(tFLOAT(interpolateBreakpoints(kResonanceDb, g)));
        updateFeedbackHalfRateCut();
        return true;
    }
    case kIdGate:
        block.noiseGate.gateLevel = f;
        // Only the running gate gets the value limited to 0 to 10; the block keeps what was sent.
        noiseGate.setGateLevel(ovxcClampValue(v, 0.0f, 10.0f));
        return true;
    case kIdUltra: select(Channel::ultra, b); return true;
    case kIdCrunch: select(Channel::crunch, b); return true;
    case kIdClean: select(Channel::clean, b); return true;
    // Fat is stored per channel, and only for Ultra or Crunch while selected. Under Clean nothing
    // is written, so neither channel's switch changes behind the player's back.
    case kIdFat:
        if (on(block.ultraSelected))
            block.ultraFat = b ? ovxcRecordSwitch::kOn : 0;
        if (on(block.crunchSelected))
            block.crunchFat = b ? ovxcRecordSwitch::kOn : 0;
        applyChannelSettings();
        return true;
    default:
        return false;
    }
}

// Answers from the preset block, never from the running stages, so it works before preparation
// too. Either output pointer may be null: knob ids write only f, switch ids only b. False means
// the id doesn't belong to this module and nothing was written.
template <typename tFLOAT, int tQUALITYMODE, bool tAMP>
bool snd3KRQAmplifier<tFLOAT, tQUALITYMODE, tAMP>::getParameter(int id, float* f, int*, bool* b)
{
    velkorKRQPreset& block = this->m_preset;
    const Channel channel = addressedChannel();
    float value = 0.0f;
    switch (id)
    {
    case kIdBass:
    case kIdAmpBass: value = tonestackRecord(channel).bass; break;
    case kIdMid:
    case kIdAmpMid: value = tonestackRecord(channel).middle; break;
    case kIdTreble:
    case kIdAmpTreble: value = tonestackRecord(channel).treble; break;
    case kIdGain:
        value = channel == Channel::clean ? block.cleanGain
                                          : (channel == Channel::ultra ? block.ultraGain : block.crunchGain);
        break;
    case kIdVolume:
        value = channel == Channel::clean ? 0.0f : (channel == Channel::ultra ? block.ultraVolume : block.crunchVolume);
        break;
    case kIdMaster: value = block.master; break;
    case kIdOutput:
    case kIdAmpOutput: value = block.outputLevelDb; break;
    case kIdPresence: value = block.presence; break;
    case kIdResonance: value = block.resonance; break;
    case kIdGate: value = block.noiseGate.gateLevel; break;
    case kIdUltra:
    case kIdCrunch:
    case kIdClean:
    case kIdFat:
    {
        // Fat reads Ultra's switch while Ultra is selected and Crunch's in the other cases, Clean
        // included.
        const std::int32_t word = id == kIdUltra    ? block.ultraSelected
                                  : id == kIdCrunch ? block.crunchSelected
                                  : id == kIdClean  ? block.cleanSelected
                                  : on(block.ultraSelected) ? block.ultraFat
                                                            : block.crunchFat;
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

template <typename tFLOAT, int tQUALITYMODE, bool tAMP>
void snd3KRQAmplifier<tFLOAT, tQUALITYMODE, tAMP>::OnPrepare()
{
    ovxScopeTrace prepareScope(sourceFile(tAMP), __LINE__, prepareScopeName<tAMP, tQUALITYMODE>());
    velkorKRQPreset& block = this->m_preset;
    const float fs = this->getHostSampleRate();
    const tFLOAT rate = tFLOAT(fs);

    // The stages take copies: a stage may repair its record, the block keeps what it holds.
    const ovxcSignalIORecord io = snd3HeldSignalIO(block.signalIO);
    signalIO.prepare(rate, &io);
    const ovxcDiodeGateRecord gate = snd3HeldGate(block.noiseGate);
    noiseGate.configure(fs, &gate);
    ovxcPowerSupplyRecord supply = snd3HeldSupply(block.powerSupply);
    powerSupply.configure(rate, &supply);

    // The ratio comes from the supply just configured and must be in every tube record before the
    // stages are configured from them below. It overwrites what the block held, so a stored
    // secondSupplyFactor has no effect of its own.
    const float ratio = powerSupply.getVoltageRatio();
    for (int k = 0; k < velkorKRQPreset::kTubeCount; ++k)
        block.tubes()[k].secondSupplyFactor = ratio;
    auto configure = [fs](auto& stage, const ovxcTubeRecord& stored) { snd3ConfigureTube(stage, fs, stored); };
    configure(stageV1A, block.tubeV1A);
    configure(stageV1B, block.tubeV1B);
    configure(stageV2A, block.tubeV2A);
    configure(stageV2B, block.tubeV2B);
    configure(stageV3A, block.tubeV3A);
    configure(stageV3B, block.tubeV3B);
    configure(stageLtpPositive, block.tubeLtpPositive);
    configure(stageLtpNegative, block.tubeLtpNegative);
    // Both halves of the phase inverter must be configured before they are linked, and linked
    // before their gains are read for the feedback scale further down.
    stageLtpPositive.setupLongTailedPair(&stageLtpNegative, tFLOAT(16000));
    configure(stageOutput, block.tubeOutput);

    cleanTonestack.configure(rate, block.tonestackClean);
    crunchTonestack.configure(rate, block.tonestackCrunch);
    ultraTonestack.configure(rate, block.tonestackUltra);

    // A level of 0 dB skips setLevelDb in the two helpers below; the other values give a section
    // both its shelf and a broadband trim, as with -4.4 dB and -1.3 dB for the first Clean filter.
    const tFLOAT q = tFLOAT(0.5f);
    auto highShelf = [&](Filter& f, float hz, float db, float levelDb) {
        f.initHighShelfCentred(rate, tFLOAT(hz), tFLOAT(db), q);
        if (levelDb != 0.0f)
            f.setLevelDb(tFLOAT(levelDb));
    };
    auto lowShelf = [&](Filter& f, float hz, float db, float levelDb) {
        f.initLowShelfCentred(rate, tFLOAT(hz), tFLOAT(db), q);
        if (levelDb != 0.0f)
            f.setLevelDb(tFLOAT(levelDb));
    };
    highShelf(cleanFilters[0], 580, -4.4f, -1.3f);
    highShelf(cleanFilters[1], 18000, -1.5f, 0);
    lowShelf(cleanFilters[2], 50, 1, 0);
    highShelf(cleanFilters[3], 10000, -0.3f, 0);
    lowShelf(crunchUltraInputFilters[0], 30, -1.8f, 0);
    lowShelf(crunchUltraInputFilters[1], 450, -0.4f, -1.8f);
    // The 1000 Hz is provisional: applyChannelSettings moves the corner to 714 Hz with Fat on or
    // 1480 Hz with it off.
    fatHighPass.initHighPass(rate, tFLOAT(1000), q);
    highShelf(crunchUltraCouplingFilters[0], 70, -1.2f, -1.6f);
    highShelf(crunchUltraCouplingFilters[1], 550, -2.5f, 0);
    highShelf(crunchUltraCouplingFilters[2], 2000, -1.6f, 0);
    highShelf(cleanV1bFilter, 90, -0.3f, -1.1f);
    lowShelf(crunchUltraV1bFilters[0], 13000, -3, -1.4f);
    lowShelf(crunchUltraV1bFilters[1], 1200, -2.2f, 0);
    lowShelf(crunchUltraV1bFilters[2], 270, -2, 0);
    highShelf(v2aFilter, 40, -3.9f, 0);
    highShelf(v2bFilters[0], 200, -7.4f, 0);
    highShelf(v2bFilters[1], 4000, -0.9f, 0);
    highShelf(v2bFilters[2], 25, -3, 0);
    lowShelf(v2bFilters[3], 25, 6, -0.5f);
    highShelf(tonestackFilters[0], 160, 5.4f, -1.8f);
    highShelf(tonestackFilters[1], 9700, 2.7f, 0);

    transformer.configure(rate, snd3HeldTransformer(block.transformer), false, powerSupply.getSagDepth());

    // The loop gain: the feedback is scaled by the inverse of the power section's own gain.
    const float g = float(stageOutput.getGain()) * (float(stageLtpPositive.getGain()) + float(stageLtpNegative.getGain()));
    // A gain of 0 or NaN would make the division below produce an infinite or NaN scale that then
    // circulates in the loop, so 1 takes its place.
    const float d = (g == 0.0f || std::isnan(g)) ? 1.0f : g;
    // The amp model's phase inverter takes half the preamp's feedback.
    const float loop = tAMP ? 0.9f * 1.5f * 0.5f : 0.9f * 1.5f;
    // Dividing by d makes the loop's strength independent of the tubes chosen: a hotter output
    // tube raises d and lowers the scale by the same factor.
    feedbackScale = tFLOAT(loop / d * ovxcKnobValue(block.nfbCoefficient, -kFeedbackHeld, kFeedbackHeld));
    feedbackState[0] = feedbackState[1] = 0;
    feedbackHalfRateCut.clear();
    // The tube gain cancels here, leaving loop times coefficient times the half-rate figure. With
    // a coefficient of 1 the preamp has 1.35 * 1.31 = 1.77 and the amp model 0.675 * 1.51 = 1.02,
    // both above the 0.92 the cut holds. If the filters pass everything at half the rate, the
    // preamp's share is 1 - 0.92 / 1.77 = 0.48.
    loopGainBeforeGrids = std::fabs(float(feedbackScale) * d) * (tAMP ? kAmpHalfRateGain : kPreampHalfRateGain);
    // Needs the phase inverter configured at the current rate. Presence and Resonance moves reuse
    // this product and the one above, so both must be ready before the first
    // updateFeedbackHalfRateCut.
    loopHalfRateGain = loopGainBeforeGrids * std::fabs(snd3HalfRateGain(stageLtpPositive.m_millerFilter[1]));

    presencePot.setup(rate, tFLOAT(39000), tFLOAT(1.33e-7), tFLOAT(0.5f), tFLOAT(4700), false, 1);
    cleanGainPot.setup(rate, tFLOAT(1000000), tFLOAT(1e-10), tFLOAT(1), tFLOAT(-1), false, 0);
    resonanceFilter.initLowShelf(rate, tFLOAT(1000), tFLOAT(0), q);
    // Gives the cut a valid share for the neutral 0 dB shelf just set up; the stored Presence and
    // Resonance below replace it.
    updateFeedbackHalfRateCut();

    // The stored channel, Clean over Crunch over Ultra when a block holds several: each selection
    // clears the others, so the switch is read again after each. A block with none on plays the
    // Crunch path, as the module reports, whichever channel played before.
    cleanActive = crunchActive = ultraActive = false;
    if (on(block.cleanSelected))
        this->setBool(kIdClean, true);
    if (on(block.crunchSelected))
        this->setBool(kIdCrunch, true);
    if (on(block.ultraSelected))
        this->setBool(kIdUltra, true);
    // These four go through the setters because their derived values (outputFactor, driveFactor,
    // the pot position, the shelf) exist nowhere in the block. Gain, volume, tone and Fat need no
    // such call, since applyChannelSettings reads them straight from it.
    this->setFloat(kIdAmpOutput, fixFloat(block.outputLevelDb));
    this->setFloat(kIdMaster, fixFloat(block.master));
    this->setFloat(kIdPresence, fixFloat(block.presence));
    this->setFloat(kIdResonance, fixFloat(block.resonance));
    // Covers a block with no channel on: no selection ran above, so the Crunch filters and volume
    // would otherwise not be set for this rate.
    applyChannelSettings();
}

template <typename tFLOAT, int tQUALITYMODE, bool tAMP>
void snd3KRQAmplifier<tFLOAT, tQUALITYMODE, tAMP>::applyChannelSettings()
{
    const velkorKRQPreset& block = this->m_preset;
    auto knobs = [](Tonestack& stage, const ovxcTonestackRecord& record) { snd3ApplyToneKnobs(stage, record); };
    // Clean uses neither the shared gain low pass nor the volume, so it returns early. Those keep
    // their older settings while Clean plays and are renewed when another channel is selected.
    if (cleanActive)
    {
        knobs(cleanTonestack, block.tonestackClean);
        cleanGainPot.setPosition(tFLOAT(snd3PotTaper(block.cleanGain, 0.2f)));
        return;
    }
    const bool ultra = on(block.ultraSelected);
    // Any channel other than Ultra counts as Crunch here, so a block with nothing selected gets
    // Crunch's Fat, gain, volume and tone.
    fatHighPass.setFrequency(tFLOAT(on(ultra ? block.ultraFat : block.crunchFat) ? 714 : 1480));
    float r;
    if (ultra)
    {
        r = 1000000.0f * snd3PotTaper(block.ultraGain, 0.05f);
        volumeFactor = tFLOAT(snd3PotTaper(block.ultraVolume, 0.2f));
        knobs(ultraTonestack, block.tonestackUltra);
    }
    else
    {
        r = 50000.0f * snd3PotTaper(block.crunchGain, 0.2f);
        volumeFactor = tFLOAT(snd3PotTaper(block.crunchVolume, 0.2f));
        knobs(crunchTonestack, block.tonestackCrunch);
    }
    // The gain pot loaded by 220 kOhm, with 270 pF across the wiper.
    const float rp = r > 0.0f ? 1.0f / (1.0f / r + 4.5454544e-6f) : 1.0f;
    const float corner = 1.0f / (std::max(rp, 1e-12f) * 1.69646e-9f);
    gainLowPass.initLowPass(tFLOAT(this->getHostSampleRate()), tFLOAT(corner), tFLOAT(0.5f));
    gainLowPass.setLevel(tFLOAT(r / (220000.0f + r)));
}

// Multiplies the responses the feedback meets in processBlock: the presence pot as a direct part
// plus a filtered part, the resonance shelf, and the phase inverter's grid filter already inside
// loopHalfRateGain. A filter added to that path has to be added here and in the function below, or
// the cut's share no longer fits the loop.
template <typename tFLOAT, int tQUALITYMODE, bool tAMP>
float snd3KRQAmplifier<tFLOAT, tQUALITYMODE, tAMP>::halfRateLoopGain() const
{
    const float presence =
        float(presencePot.m_upperRatio) + float(presencePot.m_lowerRatio) * snd3HalfRateGain(presencePot.m_filter);
    return std::fabs(presence * snd3HalfRateGain(resonanceFilter)) * loopHalfRateGain;
}

template <typename tFLOAT, int tQUALITYMODE, bool tAMP>
void snd3KRQAmplifier<tFLOAT, tQUALITYMODE, tAMP>::updateFeedbackHalfRateCut()
{
    // The same product at any angle, for the test of whether the cut may be used at all. It starts
    // from loopGainBeforeGrids because the grid filter has to be evaluated at w rather than at
    // half the rate. Magnitudes are taken after the complex product, so phase shifts inside the
    // presence pot's sum count.
    feedbackHalfRateCut.hold(halfRateLoopGain(), [this](double w) {
        const std::complex<double> presence = double(presencePot.m_upperRatio) +
                                              double(presencePot.m_lowerRatio) * snd3FirstOrderResponse(presencePot.m_filter, w);
        return std::abs(presence * snd3FirstOrderResponse(resonanceFilter, w) *
                        snd3FirstOrderResponse(stageLtpPositive.m_millerFilter[1], w)) *
               double(loopGainBeforeGrids);
    });
}

template <typename tFLOAT, int tQUALITYMODE, bool tAMP>
void snd3KRQAmplifier<tFLOAT, tQUALITYMODE, tAMP>::OnUnprepare()
{
    // The list names the stages processBlock runs that keep history between samples, down to the
    // feedback words and the cut's previous sample. A new stage with memory belongs in it as well.
    ovxcClearNonFiniteStages(signalIO.m_inputFilters, signalIO.m_outputFilters, noiseGate, powerSupply, stageV1A,
                             stageV1B, stageV2A, stageV2B, stageV3A, stageV3B, stageLtpPositive, stageLtpNegative,
                             stageOutput, cleanTonestack, crunchTonestack, ultraTonestack, cleanFilters, cleanGainPot,
                             crunchUltraInputFilters, crunchUltraCouplingFilters, v2aFilter, tonestackFilters,
                             fatHighPass, gainLowPass, crunchUltraV1bFilters, v2bFilters, cleanV1bFilter, transformer,
                             presencePot, resonanceFilter, feedbackState, feedbackHalfRateCut.previous);
}

// ---- processing ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE, bool tAMP>
void snd3KRQAmplifier<tFLOAT, tQUALITYMODE, tAMP>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    // An empty call returns before any filter or supply moves, so it leaves no gap in their
    // histories.
    if (buffers == nullptr || frames <= 0)
        return;
    // Channel and lead tone stack are picked once per block, so every sample of a block takes the
    // same path. With no flag set this is the Crunch tone stack.
    const bool clean = cleanActive;
    Tonestack& leadTonestack = ultraActive ? ultraTonestack : crunchTonestack;
    // The filters from the input triode to the second one, and the Clean channel's tone stack and gain pot.
    const auto firstFilters = [&](tFLOAT v, int c) {
        if (clean)
        {
            v = cleanFilters[0].processFirstOrder(v, c);
            // The 18 kHz shelf is the only section run as a biquad, so these calls can't be folded
            // into a first-order chain like the one the other channels use.
            v = cleanFilters[1].processBiquad(v, c);
            v = cleanFilters[2].processFirstOrder(v, c);
            v = cleanFilters[3].processFirstOrder(v, c);
            v = cleanTonestack.process(v, c) * tFLOAT(0.8f);
            return cleanGainPot.process(v, c);
        }
        return snd3FirstOrders(v, c, crunchUltraInputFilters[0], crunchUltraInputFilters[1], fatHighPass, gainLowPass,
                               crunchUltraCouplingFilters[0], crunchUltraCouplingFilters[1],
                               crunchUltraCouplingFilters[2]);
    };
    // The input and, in the amp model, its input triode (no supply input) and the filters up to the
    // second triode run a run ahead of the supply-coupled stages.
    const auto head = [&](tFLOAT x, int, int c) {
        // Work may run ahead only if it doesn't depend on the supply, which moves with every
        // output sample. The amp's input triode takes no supply value, so it and its filters can
        // go here. The preamp's V1A needs s3 and waits for the body.
        tFLOAT a = signalIO.processInput(x, c) * tFLOAT(0.95f);
        if (clean)
            a *= tFLOAT(1.9f);
        if constexpr (tAMP)
            return firstFilters(snd3AmpInputStage(stageV1A, a, c), c);
        else
            return a;
    };
    ovxcLongTailedPairLanes longTailedPair(stageLtpPositive);
    // The body with every step inlined into it: the chain runs without calls.
    const auto body = [&](tFLOAT v, int, int c) __attribute__((flatten)) {
        // Supply 0 feeds the output pair and the transformer, 1 the phase inverter, 3 the triodes.
        // They are read before this sample's output is known, so the sag it causes reaches the
        // stages from the next sample on.
        const tFLOAT s0 = powerSupply.getStageSupply(0, c);
        const tFLOAT s1 = powerSupply.getStageSupply(1, c);
        powerSupply.getStageSupply(2, c);
        const tFLOAT s3 = powerSupply.getStageSupply(3, c);

        // The amp model runs the three middle triodes at twice the rate inside the stage.
        auto middleTriode = [&](Tube& stage, tFLOAT x) {
            if constexpr (tAMP)
                return stage.processOversampledFlushed(x, s3, c);
            else
                return stage.process(x, s3, c);
        };
        if constexpr (!tAMP)
            v = firstFilters(stageV1A.process(v, s3, c), c);
        v = stageV1B.process(v, s3, c);
        // Clean goes straight from V1B to V3B. It skips V2A, V2B, V3A and the noise gate between
        // them, so the Gate knob does nothing on that channel.
        if (clean)
            v = cleanV1bFilter.processFirstOrder(v, c);
        else
        {
#pragma GCC unroll 3
            for (Filter& f : crunchUltraV1bFilters)
                v = f.processFirstOrder(v, c);
            v = middleTriode(stageV2A, v);
            v = v2aFilter.processFirstOrder(v, c);
            v = noiseGate.process(v, v, c);
            v = middleTriode(stageV2B, v);
#pragma GCC unroll 4
            for (Filter& f : v2bFilters)
                v = f.processFirstOrder(v, c);
            v = middleTriode(stageV3A, v * volumeFactor * tFLOAT(0.08f));
            v = leadTonestack.process(v, c) * tFLOAT(0.31f);
            v = tonestackFilters[0].processFirstOrder(v, c);
            v = tonestackFilters[1].processFirstOrder(v, c);
        }
        v = stageV3B.process(v * tFLOAT(0.0374f), s3, c);
        const tFLOAT d = v * tFLOAT(0.8f) * driveFactor;

        // The feedback of the previous sample (less a share of its half-rate part, where the loop
        // would sing there) through the presence pot and the resonance shelf.
        const tFLOAT h = presencePot.processWeighted(feedbackHalfRateCut.apply(feedbackState[c], c), c);
        const tFLOAT fb = resonanceFilter.processFirstOrder(h, c);
        // feedbackState is used three times per sample: the filtered feedback is put back here,
        // the transformer gets its address, and the scaled, bounded result is left for the next
        // sample. Reordering these steps would change the loop's delay or its gain.
        feedbackState[c] = fb;
        tFLOAT plus = 0, minus = 0;
        longTailedPair.process(d, fb, &plus, &minus, s1, c);
        const tFLOAT o = stageOutput.processPushPull(plus, minus, s0, c);
        // The supply learns of the output pair's signal here, after all stages of this sample have
        // used its voltages.
        powerSupply.processSample(o, c);
        powerSupply.recover(c);
        tFLOAT t = transformer.process(o, c, s0, &feedbackState[c]);
        feedbackState[c] = snd3HeldFeedback(feedbackState[c] * feedbackScale);
        t = signalIO.processOutput(t, c);
        return tAMP ? t * outputFactor * tFLOAT(4) : t * outputFactor;
    };
    snd3ForEachSampleAhead(buffers, frames, channelCount, head, body);
}

// ---- tweak pages --------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE, bool tAMP>
bool snd3KRQAmplifier<tFLOAT, tQUALITYMODE, tAMP>::buildTweakPages(tweakModuleDialog* dialog)
{
    // The dialog receives addresses of the preset's records and, for tubes, supply and
    // input/output, of the running stages as well. Calls between two next() share a column, and
    // their order is the layout: mostly Clean above, Crunch and Ultra below, until the merge.
    if (dialog == nullptr)
        return false;
    velkorKRQPreset& block = this->m_preset;
    auto next = [dialog] { dialog->advanceColumn(); };
    auto arrow = [dialog] { dialog->addPicture("tweak_arrow_right.png", "", -1, -1); };
    auto gain = [dialog](const char* caption) { dialog->addPicture("tweak_gain.png", caption, -1, -1); };
    dialog->addTube(&block.tubeV1A, "Triode (V1A)", &stageV1A, 0, 0);
    next();
    dialog->addTonestack(&block.tonestackClean, "Tonestack Clean", 0, -1, -1);
    gain("Crunch & Ultra Gain");
    next();
    gain("Clean Gain");
    arrow();
    next();
    dialog->addTube(&block.tubeV1B, "Triode (V1B)", &stageV1B, 0, 0);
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
    dialog->addTonestack(&block.tonestackUltra, "Tonestack Ultra", 0, -1, -1);
    next();
    arrow();
    dialog->addTonestack(&block.tonestackCrunch, "Tonestack Crunch", 0, -1, -1);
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
    dialog->addTube(&block.tubeLtpPositive, "LTP (Positive input)", &stageLtpPositive, 0, 0);
    dialog->addTube(&block.tubeLtpNegative, "LTP (Negative input)", &stageLtpNegative, 0, 0);
    next();
    dialog->addTube(&block.tubeOutput, "Output stage", &stageOutput, 0, 0);
    next();
    dialog->addPowerSupply(&block.powerSupply, &powerSupply);
    dialog->addTransformer(&block.transformer);
    // Only the stored coefficient is handed over. feedbackScale is computed from it in OnPrepare,
    // so an edit reaches the sound with the next preparation.
    dialog->addNFB(&block.nfbCoefficient);
    dialog->addSignalIO(&block.signalIO, &signalIO);
    return true;
}

// The members are defined in this source file, so another combination of type, mode and model
// would fail to link unless it is added here.
template class snd3KRQAmplifier<float, 0, false>;
template class snd3KRQAmplifier<double, 1, false>;
template class snd3KRQAmplifier<float, 0, true>;
template class snd3KRQAmplifier<double, 1, true>;
