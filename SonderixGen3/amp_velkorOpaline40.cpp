/*
 * Turns each input sample into a power amp's output in two passes: a head pass up to V2's grid,
 * then a pass per sample through the supply-dependent stages and the feedback loop. The stored
 * block is the source of every setting; the update functions turn its knobs into filter
 * coefficients, and both setParameter and OnPrepare call them, so a turned knob and a freshly
 * prepared amp end up alike. OnPrepare must run before processBlock, because the constructor
 * leaves the stages without a design for the host's rate. The clean switch steers both the filter
 * designs and the path taken in processBlock, and the two must agree.
 */
#include "amp_velkorOpaline40.h"

#include "Snd3AmpModels.h"
#include "ovxSuiteExclusions.h"
#include "ovxTweakPages.h"
#include "ovxcGenericNative.h"
#include "ovxcRecordFields.h"
#include "ovxcTube35Lanes.h"

namespace
{
const char* const kSource = "SonderixGen3/amp_velkorOpaline40";

// The one Q of the shelves and first-order high passes here; the equalizers and the phase
// inverter's low passes carry their own.
constexpr float kShelfQ = 0.5f;
constexpr float kMasterScale = 0.7937f;
constexpr double kV1Scale = 1.01162;
constexpr double kReverbSend = 0.33 * 0.25;
// Converts the output pair's signal into what the supply is fed: an output of 25 counts as 4.
constexpr double kSupplyDrive = 4.0 / 25.0;
constexpr double kOutputScale = 0.01103515625;   // 113 / 10240
constexpr float kPairFrequency = 19000.0f;

bool on(std::int32_t word) { return ovxcRecordSwitch::isOn(word); }
// Stores kOn for true, the same word writeDefaults uses, so a switch set by hand and a default one
// are equal in the block.
std::int32_t switchWord(bool b) { return b ? ovxcRecordSwitch::kOn : 0; }

// The Volume pot with its bright capacitor, over the pot's taper (x falling from 1 to 0.001).
constexpr float kBrightFrequency[] = {1.0f, 1379.922f, 0.1f, 1379.922f, 0.03f, 1242.169f, 0.001f, 1074.242f};
// Each table holds pairs of taper position and value, with the position falling. The level follows
// the pot's loss, 20 * log10(0.1) = -20 dB against -20.136 here, while the two shelves give the
// treble back: at 0.1 they add 10.213 + 9.312 dB, which leaves the very top only about 0.6 dB
// down.
constexpr float kBrightGain[] = {1.0f, 0.0f, 0.1f, 10.213f, 0.03f, 9.915f, 0.001f, 9.915f};
constexpr float kBrightLevel[] = {1.0f, 0.0f, 0.1f, -20.136f, 0.03f, -30.574f, 0.001f, -60.474f};
// The frequency is the same at all four breakpoints, so this shelf stays in place and only its
// gain moves with the knob.
constexpr float kBrightTopFrequency[] = {1.0f, 10707.214f, 0.1f, 10707.214f, 0.03f, 10707.214f, 0.001f, 10707.214f};
constexpr float kBrightTopGain[] = {1.0f, 0.0f, 0.1f, 9.312f, 0.03f, 15.514f, 0.001f, 17.794f};
// With the bright switch off no shelf is left, only this level, which loses close to 20 dB for
// each tenfold fall of the position.
constexpr float kPlainLevel[] = {1.0f, 0.0f, 0.1f, -20.116f, 0.03f, -30.515f, 0.001f, -60.115f};

// The Gain trim pot between V2 and V3.
constexpr float kTrimShelfFrequency[] = {1.0f, 540.437f, 0.1f, 540.437f, 0.01f, 540.437f, 0.001f, 540.437f};
constexpr float kTrimShelfGain[] = {1.0f, -1.002f, 0.1f, -1.449f, 0.01f, -1.449f, 0.001f, -1.449f};
// Even fully open the network loses 14.203 dB; below that the level falls by about 20 dB per
// decade of the position.
constexpr float kTrimShelfLevel[] = {1.0f, -14.203f, 0.1f, -33.95f, 0.01f, -53.963f, 0.001f, -73.963f};
constexpr float kTrimEqFrequency[] = {1.0f, 45.618f, 0.1f, 34.838f, 0.01f, 32.842f, 0.001f, 32.842f};
constexpr float kTrimEqGain[] = {1.0f, 5.348f, 0.1f, 6.573f, 0.01f, 6.349f, 0.001f, 6.349f};
constexpr float kTrimEqQ[] = {1.0f, 0.7f, 0.1f, 0.589f, 0.01f, 0.589f, 0.001f, 0.589f};
constexpr float kTrimHighPass[] = {1.0f, 11.735f, 0.1f, 9.624f, 0.01f, 6.931f, 0.001f, 6.931f};

// The Gain pot between V3 and V4.
constexpr float kGainShelfFrequency[] = {1.0f, 9917.65f, 0.1f, 9917.65f, 0.01f, 9917.65f, 0.001f, 9917.65f};
// Frequency and gain of this shelf are constant over the track, so the pot acts on it through the
// level alone.
constexpr float kGainShelfGain[] = {1.0f, -8.72f, 0.1f, -8.72f, 0.01f, -8.72f, 0.001f, -8.72f};
constexpr float kGainShelfLevel[] = {1.0f, -11.344f, 0.1f, -31.249f, 0.01f, -51.18f, 0.001f, -71.48f};
constexpr float kGainLowFrequency1[] = {1.0f, 34.838f, 0.1f, 30.896f, 0.01f, 30.896f, 0.001f, 30.896f};
constexpr float kGainLowGain1[] = {1.0f, 4.595f, 0.1f, 6.98f, 0.01f, 6.98f, 0.001f, 6.98f};
constexpr float kGainLowFrequency2[] = {1.0f, 636.86f, 0.1f, 490.62f, 0.01f, 381.138f, 0.001f, 381.138f};
constexpr float kGainLowGain2[] = {1.0f, -0.591f, 0.1f, -1.262f, 0.01f, -1.485f, 0.001f, -1.485f};

// The lead presence network after V4 (its third breakpoint at 0.05).
constexpr float kLeadFrequency[] = {1.0f, 547.922f, 0.1f, 1912.862f, 0.05f, 3251.873f, 0.001f, 11858.161f};
// As the position falls the shelf moves up from 547.922 to 11858.161 Hz and its cut deepens from
// 1.262 to 27.12 dB, while the level barely changes.
constexpr float kLeadGain[] = {1.0f, -1.262f, 0.1f, -6.852f, 0.05f, -10.54f, 0.001f, -27.12f};
constexpr float kLeadLevel[] = {1.0f, -9.459f, 0.1f, -9.459f, 0.05f, -9.658f, 0.001f, -9.658f};
}  // namespace

using ovxCrackers::fixFloat;

// The filters are built with a stand-by rate of 44100; OnPrepare designs or resets each of them
// for the real rate before any sound is made.
template <typename tFLOAT, int tQUALITYMODE>
amp_velkorOpaline40<tFLOAT, tQUALITYMODE>::amp_velkorOpaline40(Sn_miscNativeAccess* engine)
    : Core(engine), boostFilter1(1, 44100), boostFilter2(1, 44100), channelFilter1(1, 44100),
      channelFilter2(1, 44100), channelFilter3(1, 44100), gainTrimShelfFilter(1, 44100), gainTrimEqFilter(1, 44100),
      gainTrimHighPass(1, 44100), gainShelfFilter(1, 44100), gainLowShelfFilter1(1, 44100),
      gainLowShelfFilter2(1, 44100), leadShelfFilter(1, 44100), leadLowEqFilter(1, 44100),
      leadMidEqFilter(1, 44100), leadPresenceFilter(1, 44100), piLowPassA(1, 44100), piLowPassB(1, 44100),
      piHighPassB(1, 44100), volumeFilter1(1, 44100), volumeFilter2(1, 44100)
{
    // A missing impulse leaves the amp dry with one line in the session log.
    springReverb.reportFailuresInTheLogOnly();
    // Fills the block only. No stage is configured from it until OnPrepare.
    writeDefaults();
}

// Each record is first filled by its type's own default function and then overwritten field by
// field; in the reverse order the amp's values would be lost.
template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorOpaline40<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    Opaline40PresetBlock& b = this->m_preset;
    ovxcSignalIO<tFLOAT, tQUALITYMODE>::setDefaultRecord(&b.signalIO);
    b.signalIO.nominalInputLevel = 1.0f;

    b.transformer.matchingInteger = 5;
    b.transformer.primaryHighPass = 10.0f;
    b.transformer.secondaryLowPass = 18000.0f;
    b.transformer.directContribution = 0.05f;
    b.transformer.matchingCoefficient = 0.5f;
    b.transformer.fluxLeakage = 0.0003f;

    ovxcPowerSupply35<tFLOAT, tQUALITYMODE>::setDefaultRecord(4, b.powerSupply, 4);
    b.powerSupply.consumption = 0.35f;
    b.feedbackAmount = 1.0f;

    b.tonestack.bass = 7.0f;
    b.tonestack.middle = 7.0f;
    b.tonestack.treble = 7.0f;
    // The tone stack's fourth knob is where the presence setting is stored, although it acts in
    // the feedback loop.
    b.tonestack.knob4 = 5.0f;
    b.tonestack.typeId = 30;
    b.boost = ovxcRecordSwitch::kOn;

    // The preamp triodes: supply, plate load, cathode resistor and capacitor, grid resistor and
    // coupling corner.
    auto triode = [](ovxcTubeRecord& r, float vpp, float rp, float rk, float ck, float rg, float co) {
        ovxcTube35<tFLOAT, tQUALITYMODE>::setDefaultRecord(1, r);
        r.supplyVoltage = vpp;
        r.plateLoad = rp;
        r.cathodeResistor = rk;
        r.cathodeCapacitor = ck;
        r.gridResistor = rg;
        r.couplingFrequency = co;
    };
    triode(b.tubeV1, 390.0f, 220.0f, 1.5f, 4.7f, 78.0f, 1.0f);
    triode(b.tubeV2, 390.0f, 150.0f, 2.2f, 4.7f, 1.0f, 1.0f);
    // V3 and V4, which only the lead channel uses, have coupling corners of 50 and 128 against 1
    // for V1 and V2, so that channel sheds more bass between its stages.
    triode(b.tubeV3, 390.0f, 180.0f, 2.7f, 4.7f, 68.0f, 50.0f);
    triode(b.tubeV4, 390.0f, 150.0f, 2.2f, 4.7f, 180.0f, 128.0f);
    b.bright = ovxcRecordSwitch::kOn;
    b.clean = ovxcRecordSwitch::kOn;
    b.volume = 7.0f;
    b.gainTrim = 5.0f;
    b.gain = 8.0f;
    b.gainLevel = 9.0f;
    b.masterVolume = 7.0f;
    b.leadPresence = 10.0f;

    // The phase inverter's halves differ in their plate loads and grid resistors only.
    ovxcTube35<tFLOAT, tQUALITYMODE>::setDefaultRecord(1, b.tubePiP);
    b.tubePiP.supplyVoltage = 450.0f;
    b.tubePiP.plateLoad = 82.0f;
    b.tubePiP.cathodeResistor = 0.94f;
    b.tubePiP.gridResistor = 115.0f;
    b.tubePiP.couplingFrequency = 7.0f;
    b.tubePiP.attenuationDb = -1.57f;
    b.tubePiP.noCathodeCapacitor = true;
    // The copy is taken once the common values are in place, and each half then gets its own: P
    // ends with plate load 82 and grid resistor 1, N with plate load 100 and grid resistor 115. A
    // common value set after this line would reach one half only.
    b.tubePiN = b.tubePiP;
    b.tubePiP.gridResistor = 1.0f;
    b.tubePiN.plateLoad = 100.0f;

    ovxcTube3<tFLOAT, tQUALITYMODE>::setDefaultRecord(10, b.tubePentodePair);
    b.tubePentodePair.supplyVoltage = 380.0f;
    b.tubePentodePair.plateLoad = 4.0f;
    b.tubePentodePair.cathodeResistor = 0.0f;
    b.tubePentodePair.circuit = OVX_TUBE_PUSH_PULL;
    b.tubePentodePair.pushPullClass = 0.99f;

    IRSettings::setDefaults(b.springReverb);
    b.springReverb.halfRate = ovxcRecordSwitch::kOn;
    b.springReverb.writeName(Opaline40PresetBlock::kSpringImpulse);
}

// ---- parameters ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
float* amp_velkorOpaline40<tFLOAT, tQUALITYMODE>::knobField(int id) noexcept
{
    // Gives the block's field for a knob id, so setting and reading share one map. The reverb is
    // left out because the block keeps it as knob / 10, which both callers must convert
    // themselves. For an id that is no knob the result is null, and the callers then try
    // switchField.
    Opaline40PresetBlock& b = this->m_preset;
    switch (id)
    {
    case kVolume: return &b.volume;
    case kMaster: return &b.masterVolume;
    case kGainTrim: return &b.gainTrim;
    case kGain: return &b.gain;
    case kGainLevel: return &b.gainLevel;
    case kBass: return &b.tonestack.bass;
    case kMiddle: return &b.tonestack.middle;
    case kTreble: return &b.tonestack.treble;
    case kPresence: return &b.tonestack.knob4;
    case kLeadPresence: return &b.leadPresence;
    default: return nullptr;
    }
}

// The counterpart of knobField for the three switches; null for any other id.
template <typename tFLOAT, int tQUALITYMODE>
std::int32_t* amp_velkorOpaline40<tFLOAT, tQUALITYMODE>::switchField(int id) noexcept
{
    Opaline40PresetBlock& b = this->m_preset;
    return id == kClean ? &b.clean : id == kBoost ? &b.boost : id == kBright ? &b.bright : nullptr;
}

// Works in two steps: the raw value goes into the block, then the switch below refreshes whatever
// was derived from it. The refresh reads the block, so storing has to come first. An unknown id
// stores nothing and returns false.
template <typename tFLOAT, int tQUALITYMODE>
bool amp_velkorOpaline40<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool b)
{
    Opaline40PresetBlock& block = this->m_preset;
    // Stored as it came; every use below reads it back sanitised.
    if (float* knob = knobField(id))
        *knob = f;
    else if (std::int32_t* word = switchField(id))
        *word = switchWord(b);
    switch (id)
    {
    // The two share one refresh because the bright switch chooses which tables the volume knob is
    // looked up in.
    case kVolume:
    case kBright:
        updateVolumeFilters();
        return true;
    case kClean:
        updateChannelFilters();
        return true;
    // Boost acts in two places, a switch inside the tone stack and the pair of filters after it,
    // and both have to change together.
    case kBoost:
        tonestack.setSwitch(0, on(block.boost) ? 1 : 0);
        updateBoostFilters();
        return true;
    case kMaster:
        // OnPrepare computes the same product; if only one of them is changed, the loudness will
        // jump between a knob move and the next preparation.
        masterGain = tFLOAT(double(snd3Tube35Taper10(block.masterVolume)) * double(kMasterScale));
        return true;
    case kGainTrim:
        updateGainTrimFilters();
        return true;
    case kGain:
        updateGainFilters();
        return true;
    case kGainLevel:
        gainLevelGain = tFLOAT(snd3Tube35Taper10(block.gainLevel));
        return true;
    case kReverb:
    {
        block.springReverb.mix = f / 10.0f;
        const float level = snd3Tube35Taper10(block.springReverb.mix);
        springReverb.setMix(10.0f * level);
        // The spring runs only when the stored mix is above 0.02: knob 0.1 stores 0.01 and
        // switches it off, knob 5 stores 0.5 and switches it on.
        springReverb.setEnabled(double(fixFloat(block.springReverb.mix)) > 0.02);
        return true;
    }
    // Presence lives in the same record but has a case of its own, since it moves the feedback
    // wiper and not the stack.
    case kBass:
    case kMiddle:
    case kTreble:
        snd3AmpSetToneKnob(block.tonestack, tonestack, snd3AmpToneKnob(id), f);
        return true;
    case kPresence:
        // Held to the knob's range: a wiper beyond the track would feed back more than the whole
        // signal and could make the loop unstable.
        presenceSplit.setPosition10(tFLOAT(ovxcKnobValue(f, 0.0f, 10.0f)));
        return true;
    case kLeadPresence:
        updateLeadPresenceFilters();
        return true;
    default:
        return false;
    }
}

// Reads from the block, not from the stages. A null output pointer is skipped and the call still
// returns true; a knob writes only f and a switch only b.
template <typename tFLOAT, int tQUALITYMODE>
bool amp_velkorOpaline40<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    if (const float* knob = knobField(id))
    {
        if (f)
            *f = fixFloat(*knob);
        return true;
    }
    if (const std::int32_t* word = switchField(id))
    {
        if (b)
            *b = on(*word);
        return true;
    }
    if (id != kReverb)
        return false;
    // Undoes the division by 10 made in setParameter, so a stored mix of 0.5 reads as knob 5.
    if (f)
        *f = snd3SpringKnob(this->m_preset.springReverb);
    return true;
}

// ---- filter designs -----------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorOpaline40<tFLOAT, tQUALITYMODE>::updateBoostFilters()
{
    // Both settings of the switch use the same two filters with other numbers, so the signal path
    // stays the same and only coefficients change. Both designs are first-order shelves, as
    // processBlock runs them.
    const tFLOAT q = tFLOAT(kShelfQ);
    if (on(this->m_preset.boost))
    {
        boostFilter1.initHighShelfCentred(tFLOAT(this->getHostSampleRate()), tFLOAT(17833.1f), tFLOAT(3.652f), q);
        boostFilter2.initHighShelfCentred(tFLOAT(this->getHostSampleRate()), tFLOAT(257.4f), tFLOAT(-1.863f), q);
        boostFilter2.setLevelDb(tFLOAT(-0.708f));
    }
    else
    {
        boostFilter1.initHighShelfCentred(tFLOAT(this->getHostSampleRate()), tFLOAT(51.5f), tFLOAT(-2.236f), q);
        boostFilter2.initHighShelfCentred(tFLOAT(this->getHostSampleRate()), tFLOAT(834.2f), tFLOAT(3.429f), q);
    }
}

// The three filters are shared by the channels and change type with the clean switch. The second
// is the delicate one: a shelf run as first order when clean, an equalizer run as a biquad on the
// lead channel. processBlock picks the matching call from the same switch, so a change of type
// here needs the same change there.
template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorOpaline40<tFLOAT, tQUALITYMODE>::updateChannelFilters()
{
    const tFLOAT q = tFLOAT(kShelfQ);
    if (on(this->m_preset.clean))
    {
        channelFilter1.initLowShelfCentred(tFLOAT(this->getHostSampleRate()), tFLOAT(44.5f), tFLOAT(0.894f), q);
        channelFilter1.setLevelDb(tFLOAT(-5.282f));
        channelFilter2.initHighShelfCentred(tFLOAT(this->getHostSampleRate()), tFLOAT(403.3f), tFLOAT(0.969f), q);
        channelFilter3.initHighShelfCentred(tFLOAT(this->getHostSampleRate()), tFLOAT(4099.4f), tFLOAT(-2.758f), q);
    }
    else
    {
        channelFilter1.initHighShelfCentred(tFLOAT(this->getHostSampleRate()), tFLOAT(2235.5f), tFLOAT(-2.381f), q);
        channelFilter1.setLevelDb(tFLOAT(-4.677f));
        channelFilter2.initEqualizer(tFLOAT(this->getHostSampleRate()), tFLOAT(33.8f), tFLOAT(-6.147f),
                                     tFLOAT(0.612f));
        channelFilter3.initHighPass(tFLOAT(this->getHostSampleRate()), tFLOAT(6.9f), q);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorOpaline40<tFLOAT, tQUALITYMODE>::updateVolumeFilters()
{
    const float t = snd3Tube35Taper10(this->m_preset.volume);
    if (on(this->m_preset.bright))
    {
        volumeFilter1.initHighShelfCentred(tFLOAT(this->getHostSampleRate()),
                                           tFLOAT(interpolateBreakpoints(kBrightFrequency, t)),
                                           tFLOAT(interpolateBreakpoints(kBrightGain, t)), tFLOAT(kShelfQ));
        volumeFilter1.setLevelDb(tFLOAT(interpolateBreakpoints(kBrightLevel, t)));
        volumeFilter2.initHighShelfCentred(tFLOAT(this->getHostSampleRate()),
                                           tFLOAT(interpolateBreakpoints(kBrightTopFrequency, t)),
                                           tFLOAT(interpolateBreakpoints(kBrightTopGain, t)), tFLOAT(kShelfQ));
    }
    else
    {
        // Without the bright capacitor both filters go back to their defaults, and the pot's loss
        // is then set as a level on the first. The level comes after the reset so that it is what
        // remains. processBlock still runs both filters.
        volumeFilter1.setDefaults(false);
        volumeFilter1.setLevelDb(tFLOAT(interpolateBreakpoints(kPlainLevel, t)));
        volumeFilter2.setDefaults(false);
    }
}

// Only the shelf carries the pot's level, since the three filters run in series and a second level
// would count the loss twice. At position 0.1 they get a shelf at 540.437 Hz with -1.449 dB and a
// level of -33.95 dB, an equalizer at 34.838 Hz with 6.573 dB and Q 0.589, and a high pass at
// 9.624 Hz.
template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorOpaline40<tFLOAT, tQUALITYMODE>::updateGainTrimFilters()
{
    const float t = snd3Tube35Taper30(this->m_preset.gainTrim);
    gainTrimShelfFilter.initLowShelfCentred(tFLOAT(this->getHostSampleRate()),
                                            tFLOAT(interpolateBreakpoints(kTrimShelfFrequency, t)),
                                            tFLOAT(interpolateBreakpoints(kTrimShelfGain, t)), tFLOAT(kShelfQ));
    gainTrimShelfFilter.setLevelDb(tFLOAT(interpolateBreakpoints(kTrimShelfLevel, t)));
    gainTrimEqFilter.initEqualizer(tFLOAT(this->getHostSampleRate()), tFLOAT(interpolateBreakpoints(kTrimEqFrequency, t)),
                                   tFLOAT(interpolateBreakpoints(kTrimEqGain, t)),
                                   tFLOAT(interpolateBreakpoints(kTrimEqQ, t)));
    gainTrimHighPass.initHighPass(tFLOAT(this->getHostSampleRate()), tFLOAT(interpolateBreakpoints(kTrimHighPass, t)),
                                  tFLOAT(kShelfQ));
}

// Uses the same taper function as the trim pot. At position 0.1 the high shelf has -8.72 dB and a
// level of -31.249 dB, and the low shelves have 6.98 dB at 30.896 Hz and -1.262 dB at 490.62 Hz.
template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorOpaline40<tFLOAT, tQUALITYMODE>::updateGainFilters()
{
    const float t = snd3Tube35Taper30(this->m_preset.gain);
    gainShelfFilter.initHighShelfCentred(tFLOAT(this->getHostSampleRate()),
                                         tFLOAT(interpolateBreakpoints(kGainShelfFrequency, t)),
                                         tFLOAT(interpolateBreakpoints(kGainShelfGain, t)), tFLOAT(kShelfQ));
    gainShelfFilter.setLevelDb(tFLOAT(interpolateBreakpoints(kGainShelfLevel, t)));
    gainLowShelfFilter1.initLowShelfCentred(tFLOAT(this->getHostSampleRate()),
                                            tFLOAT(interpolateBreakpoints(kGainLowFrequency1, t)),
                                            tFLOAT(interpolateBreakpoints(kGainLowGain1, t)), tFLOAT(kShelfQ));
    gainLowShelfFilter2.initLowShelfCentred(tFLOAT(this->getHostSampleRate()),
                                            tFLOAT(interpolateBreakpoints(kGainLowFrequency2, t)),
                                            tFLOAT(interpolateBreakpoints(kGainLowGain2, t)), tFLOAT(kShelfQ));
}

// At the breakpoint 0.05 the shelf sits at 3251.873 Hz with -10.54 dB and a level of -9.658 dB.
template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorOpaline40<tFLOAT, tQUALITYMODE>::updateLeadPresenceFilters()
{
    const float t = snd3Tube35Taper10(this->m_preset.leadPresence);
    leadPresenceFilter.initHighShelfCentred(tFLOAT(this->getHostSampleRate()),
                                            tFLOAT(interpolateBreakpoints(kLeadFrequency, t)),
                                            tFLOAT(interpolateBreakpoints(kLeadGain, t)), tFLOAT(kShelfQ));
    leadPresenceFilter.setLevelDb(tFLOAT(interpolateBreakpoints(kLeadLevel, t)));
}

// ---- preparation --------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorOpaline40<tFLOAT, tQUALITYMODE>::prepare()
{
    // The base's preparation is passed in as a callback for the spring reverb to run at its own
    // point, so it must not be called here as well.
    springReverb.prepareOwner(*this, this->m_preset.springReverb, snd3ReverbFolder(), [this] { Core::prepare(); });
}

// Rebuilds every stage from the block and the host's rate. The order matters near the end: the
// feedback gain needs configured tubes, and the reverb and presence knobs need a prepared spring
// and split.
template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorOpaline40<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "amp_velkorOpaline40");
    Opaline40PresetBlock& block = this->m_preset;
    const float fs = this->getHostSampleRate();
    const tFLOAT rate = tFLOAT(fs);

    // The stages take held copies: the block keeps what it holds.
    const ovxcSignalIORecord io = snd3HeldSignalIO(block.signalIO);
    signalIO.prepare(rate, &io);
    transformer.configure(rate, snd3HeldTransformer(block.transformer), false, 1.0f);
    // Charged from empty, as a new amp's supply is: a preparation depends on the block and the rate only.
    powerSupply.clearHistory();
    powerSupply.configure(rate, block.powerSupply);
    snd3ConfigureTube(tubeV1, fs, block.tubeV1);
    snd3ConfigureTube(tubeV2, fs, block.tubeV2);
    snd3ConfigureTube(tubeV3, fs, block.tubeV3);
    snd3ConfigureTube(tubeV4, fs, block.tubeV4);
    snd3ConfigureTube(tubePiP, fs, block.tubePiP);
    snd3ConfigureTube(tubePiN, fs, block.tubePiN);
    // Links the two halves, so it follows the configuration of both. processBlock then builds its
    // pair from tubePiP alone.
    tubePiP.setupLongTailedPair(&tubePiN, tFLOAT(kPairFrequency));
    snd3ConfigureTube(tubePentodePair, fs, block.tubePentodePair);
    tonestack.configure(rate, block.tonestack);
    // The switch is not part of what the record's knobs give the stack, so it is set again after
    // configure, from the same stored word as the boost filters.
    tonestack.setSwitch(0, on(block.boost) ? 1 : 0);
    updateBoostFilters();

    // These six have no knob, so this is the only place where they are designed, and a new rate
    // reaches them here.
    leadShelfFilter.initHighShelfCentred(rate, tFLOAT(2577.7f), tFLOAT(-4.317f), tFLOAT(kShelfQ));
    leadLowEqFilter.initEqualizer(rate, tFLOAT(47.9f), tFLOAT(-5.217f), tFLOAT(0.869f));
    leadMidEqFilter.initEqualizer(rate, tFLOAT(672.4f), tFLOAT(-0.969f), tFLOAT(0.7f));
    piLowPassA.initLowPass(rate, tFLOAT(10437.3f), tFLOAT(0.744f));
    piLowPassB.initLowPass(rate, tFLOAT(11707.8f), tFLOAT(0.697f));
    piHighPassB.initHighPass(rate, tFLOAT(29.0f), tFLOAT(kShelfQ));

    // The knob-driven filters go through the same functions as setParameter, so a loaded preset
    // and a turned knob give the same coefficients.
    updateVolumeFilters();
    updateChannelFilters();
    updateGainTrimFilters();
    updateGainFilters();
    updateLeadPresenceFilters();
    gainLevelGain = tFLOAT(snd3Tube35Taper10(block.gainLevel));
    masterGain = tFLOAT(double(snd3Tube35Taper10(block.masterVolume)) * double(kMasterScale));

    springReverb.prepare(fs, block.springReverb, snd3ReverbFolder(), kSource);

    presenceSplit.setup(rate, tFLOAT(326), tFLOAT(0.000001f), tFLOAT(0.5f), tFLOAT(-1), false, 5);

    // The loop's forward gain is the output pair's gain times the sum of both inverter halves:
    // gains of 20, 30 and 40 would give 20 * (30 + 40) = 1400. It is taken from the tubes as
    // configured above, so moving it earlier would use gains of the previous settings.
    const float loop = float(tubePentodePair.getGain()) * (float(tubePiP.getGain()) + float(tubePiN.getGain()));
    feedbackGain = snd3Tube35FeedbackGain<tFLOAT>(loop, block.feedbackAmount);
    // One value per channel. Cleared so that the first sample does not take in feedback left by an
    // earlier run.
    feedbackSignal[0] = feedbackSignal[1] = 0;

    // These two have no update function; their stage settings are worked out in setParameter, so
    // the stored values are sent through it once more.
    this->setFloat(kReverb, snd3SpringKnob(block.springReverb));
    this->setFloat(kPresence, fixFloat(block.tonestack.knob4));
}

// ---- processing ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorOpaline40<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    if (buffers == nullptr || frames <= 0 || channelCount < 1)
        return;
    // The spring is told one or two channels, so a count of 3 is passed to it as 2.
    const int channels = channelCount < 2 ? 1 : 2;
    // Read once, so both passes take the same channel for the whole block.
    const bool clean = on(this->m_preset.clean);
    // A spring file that could not be read leaves the amp dry (not playing an impulse loaded before).
    const bool springs = springReverb.loaded();
    // The input stage, the tone stack, the filters before V2 and its grid side run at full supply, a
    // run ahead.
    const auto head = [&](tFLOAT x, int, int c) {
        tFLOAT v = signalIO.processInput(x, c);
        // V1 is fed a double whatever tFLOAT is, hence the conversions on either side.
        v = tFLOAT(tubeV1.processInputStage(double(v), c));
        v = tFLOAT(double(v) * kV1Scale);
        v = tonestack.process(v, c);
        v = boostFilter1.processFirstOrder(v, c);
        v = boostFilter2.processFirstOrder(v, c);
        v = volumeFilter1.processFirstOrder(v, c);
        v = volumeFilter2.processFirstOrder(v, c);
        v = channelFilter1.processFirstOrder(v, c);
        v = channelFilter3.processFirstOrder(v, c);
        // The second channel filter runs last, after the third, and its call must fit the design
        // made in updateChannelFilters. The head stops at V2's grid because nothing up to there
        // depends on the supply or the feedback.
        return tubeV2.gridStep(clean ? channelFilter2.processFirstOrder(v, c) : channelFilter2.processBiquad(v, c), c);
    };
    ovxcLongTailedPairLanes longTailedPair(tubePiP);
    snd3ForEachSampleAhead(buffers, frames, channelCount, head, [&](tFLOAT v, int, int c) {
        // The levels are read before this sample loads the supply further down, so its own draw
        // shows up only in later samples. Node 3 feeds V2, node 2 feeds V3 and V4, node 1 the
        // phase inverter and node 0 the output pair and the transformer.
        const tFLOAT s0 = snd3Tube35SupplyLevel(powerSupply, 0, c);
        const tFLOAT s1 = snd3Tube35SupplyLevel(powerSupply, 1, c);
        const tFLOAT s2 = snd3Tube35SupplyLevel(powerSupply, 2, c);
        const tFLOAT s3 = snd3Tube35SupplyLevel(powerSupply, 3, c);

        // Finishes the work that gridStep began in the head, so the two calls belong together for
        // each sample.
        v = tubeV2.processFromGrid(v, s3, c);
        // On the clean channel this whole chain is skipped, so V3, V4 and their filters keep the
        // state they had when the lead channel last ran.
        if (!clean)
        {
            v = gainTrimShelfFilter.processFirstOrder(v, c);
            v = gainTrimEqFilter.processBiquad(v, c);
            v = gainTrimHighPass.processFirstOrder(v, c);
            v = tubeV3.process(v, s2, c);
            v = gainShelfFilter.processFirstOrder(v, c);
            v = gainLowShelfFilter1.processFirstOrder(v, c);
            v = gainLowShelfFilter2.processFirstOrder(v, c);
            v = tubeV4.process(v, s2, c);
            v = leadShelfFilter.processFirstOrder(v, c);
            v = leadLowEqFilter.processBiquad(v, c);
            v = leadMidEqFilter.processBiquad(v, c);
            v = leadPresenceFilter.processFirstOrder(v, c);
            v = v * gainLevelGain;
        }

        const tFLOAT m = v * masterGain;
        // The spring is fed after the master volume, so turning the master down lowers the reverb
        // with the dry signal. A master output of 1 sends 0.0825 to the spring.
        const tFLOAT r = springs ? springReverb.process(tFLOAT(double(m) * kReverbSend), c, channels) : tFLOAT(0);
        tFLOAT a = 0, b = 0;
        // The feedback is the value left by the same channel's previous sample; this delay of one
        // sample is what lets the loop be computed without solving it.
        longTailedPair.process(r + m, feedbackSignal[c], &a, &b, s1, c);
        a = piLowPassA.processBiquad(a, c);
        b = piLowPassB.processBiquad(b, c);
        // Only the second half passes this high pass, and the low passes differ too, so the two
        // drives of the output pair are deliberately kept unequal filters apart.
        b = piHighPassB.processFirstOrder(b, c);
        const tFLOAT y = tubePentodePair.processPushPull(a, b, s0, c);
        powerSupply.process(tFLOAT(double(y) * kSupplyDrive), c);

        // The transformer overwrites the feedback value that the inverter has just used. The
        // presence split then shapes it and the loop gain scales it for the next sample, so these
        // lines cannot move above the inverter.
        tFLOAT z = transformer.process(y, c, s0, &feedbackSignal[c]);
        const tFLOAT f = presenceSplit.processBlend(feedbackSignal[c], c);
        // Held: a loop that a damaged record made unstable stays finite.
        feedbackSignal[c] = snd3HeldFeedback(f * feedbackGain);
        // Comes after the feedback is taken, so the output settings do not change the loop.
        z = signalIO.processOutput(z, c);
        return tFLOAT(double(z) * kOutputScale);
    });
}

// ---- tweak pages --------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
bool amp_velkorOpaline40<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    // Without a dialog nothing is built and the caller gets false.
    if (dialog == nullptr)
        return false;
    Opaline40PresetBlock& block = this->m_preset;
    // The columns follow the signal from left to right, and this lambda starts the next one. The
    // dialog receives pointers into the block and to the running stages, so the order of the calls
    // affects the layout only.
    auto next = [dialog] { dialog->advanceColumn(); };
    auto arrow = [dialog] { dialog->addPicture("tweak_arrow_right.png", "", -1, -1); };
    dialog->addTube(&block.tubeV1, "V1", &tubeV1, 0, 0);
    next();
    dialog->addTonestack(&block.tonestack, "Tonestack", 0, -1, -1);
    next();
    dialog->addTube(&block.tubeV2, "V2", &tubeV2, 0, 0);
    next();
    dialog->addPicture("tweak_split_2.png", "Channel fork", -1, -1);
    next();
    arrow();
    dialog->addTube(&block.tubeV3, "V3 (Lead channel)", &tubeV3, 0, 0);
    next();
    arrow();
    dialog->addTube(&block.tubeV4, "V4 (Lead channel)", &tubeV4, 0, 0);
    next();
    dialog->addPicture("tweak_add_2.png", "Channel merge", -1, -1);
    next();
    // Both halves go into one column because they work side by side on the same signal.
    dialog->addTube(&block.tubePiP, "PI (p)", &tubePiP, 0, 0);
    dialog->addTube(&block.tubePiN, "PI (n)", &tubePiN, 0, 0);
    next();
    dialog->addTube(&block.tubePentodePair, "Pentode pair", &tubePentodePair, 0, 0);
    next();
    // The last column gathers what belongs to no single point in the chain: supply, transformer,
    // feedback amount and signal stage.
    dialog->addPowerSupply35(&block.powerSupply, &powerSupply);
    dialog->addTransformer(&block.transformer);
    dialog->addNFB(&block.feedbackAmount);
    dialog->addSignalIO(&block.signalIO, &signalIO);
    return true;
}

// The amp's own table of damaged blocks checks finite output (HostileBlocksGiveFiniteBoundedSound).
OVX_SUITE_EXCLUSION("amp_velkorOpaline40", ovxSuiteCheck::hostilePresets, kSnd3AmpHostileBlocksReason);

void amp_velkorOpaline40_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("amp_velkorOpaline40", amp_velkorOpaline40, OVX_CATEGORY_AMPS);
}

// The member functions are defined in this source file, so other sources can link only against
// these two combinations; a further one needs its own line here.
template class amp_velkorOpaline40<float, 0>;
template class amp_velkorOpaline40<double, 1>;
