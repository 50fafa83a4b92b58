/*
 * Derives everything the audio loop reads (path switches, shelves, pots, stage tables, gains) from
 * one stored preset block. setParameter writes a field of the block and updates the part that
 * depends on it, while OnPrepare rebuilds all parts for the current sample rate and ends with
 * applyMode, which turns the stored mode into switches and shelf designs. processBlock reads those
 * switches to pick the stages. It runs the input part ahead in short runs, then takes each sample
 * through the stages that share the sagging supply. The feedback taken at the transformer is kept
 * per channel and enters the phase inverter one sample later.
 */
#include "amp_07.h"

#include "ovxSuiteExclusions.h"
#include "ovxTrace.h"
#include "ovxTweakPages.h"
#include "ovxcGenericNative.h"
#include "ovxcTube3Lanes.h"

#include <cmath>

namespace
{
constexpr const char* kSource = "SonderixGen3/amp_07";
constexpr float kOutputOffsetDb = -55.0f;
// The feedback amount, held where it is used as amp_06 holds it: a negative amount makes the loop
// positive feedback, which in the voicings that feed back goes on oscillating by itself after a
// note, at 70 to 100 Hz, from about -1 on (the clean voicing's doubled loop from -0.5; at -10 it
// starts from silence).
constexpr float kFeedbackHeld = 10.0f;

// The voicings in which each of the seventeen path switches is on (bit n: mode n).
constexpr unsigned kSwitchModes[17] = {
    0b11000,  //  0 Red: presence shelf in the forward path
    0b00111,  //  1 Cobalt
    0b11101,  //  2 normal V2A
    0b11101,  //  3 normal V1A
    0b11101,  //  4 normal voicing shelves 0..2
    0b11000,  //  5 Red
    0b00111,  //  6 Cobalt gain pot
    0b10011,  //  7 feedback voicing
    0b11000,  //  8 Red
    0b00111,  //  9 Cobalt tone stack, shelves, drive and presence
    0b11101,  // 10 normal V3A
    0b11000,  // 11 Red
    0b00111,  // 12 Cobalt
    0b00010,  // 13 clean: filtering drive pot
    0b10011,  // 14 feedback on
    0b00010,  // 15 clean: feedback doubled
    0b00111,  // 16 Cobalt: presence network in the feedback path
};
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
amp_07<tFLOAT, tQUALITYMODE>::amp_07(Sn_miscNativeAccess* engine)
    : snd3NumberedAmp<tFLOAT, tQUALITYMODE, Amp07PresetBlock>(engine)
{
    // Has to come first: the mode and the output level used by the next steps are read from the
    // block that this fills.
    writeDefaults();
    // The channel the controls address and the output gain agree with the stored block from the
    // start, before the first prepare applies the voicing.
    setModeSwitches(this->m_preset.mode);
    updateOutputGain();
    // The two guard words are the first and the last data member of the class, so a write that
    // runs over either end of the members changes one of them. The destructor asks the base class
    // to compare them.
    this->pCheckGuardBytes00 = &m_guardStart;
    this->pCheckGuardBytes03 = &m_guardEnd;
}

template <typename tFLOAT, int tQUALITYMODE>
amp_07<tFLOAT, tQUALITYMODE>::~amp_07()
{
    if (this->traceCorruptGuardBytes())
        trace(kSource, __LINE__, OVX_LOG_BUG, "Module %s had corrupt guard bytes when it was deleted", moduleName());
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_07<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    // These values make a complete playable preset. Only the stored block is written here, so
    // nothing is heard of a change until the stages are configured from it in OnPrepare.
    Amp07PresetBlock& b = this->m_preset;
    ovxcSignalIO<tFLOAT, tQUALITYMODE>::setDefaultRecord(&b.signalIO);
    b.signalIO.nominalInputLevel = 0.2f;
    b.outputLevel = 0.0f;
    b.gainRed = b.gainCobalt = 5.0f;
    b.driveRed = b.driveCobalt = 7.0f;
    b.mode = 2;
    b.feedback = 1.0f;
    // Both channels start with the same knob positions; the circuits differ through the typeId set
    // after the loop.
    for (ovxcTonestackRecord* t : {&b.tonestackCobalt, &b.tonestackRed})
    {
        t->bass = t->middle = t->treble = 7.0f;
        t->knob4 = 5.0f;
    }
    b.tonestackCobalt.typeId = 5;
    b.tonestackRed.typeId = 6;
    b.presenceCobalt = b.presenceRed = 5.0f;

    // The input triode is a double-precision stage in both instantiations of this class, so its
    // defaults come from that type and not from Tube.
    ovxcTube35<double, 1>::setDefaultRecord(1, b.tubeV1A);
    b.tubeV1A.couplingFrequency = 6.0f;
    b.tubeV1A.supplyVoltage = 402.0f;
    b.tubeV1A.cathodeResistor = 1.8f;
    b.tubeV1A.cathodeCapacitor = 1.0f;
    b.tubeV1A.plateLoad = 220.0f;
    b.tubeV1A.gridResistor = 1.0f;
    b.tubeV1A.cathodeTrebleBoost = 1.1f;
    // The clean twin is copied once the fields above are set, so it inherits them and only its
    // differences are written afterwards. From then on the two records are independent: a later
    // edit of one does not reach the other.
    b.tubeV1AClean = b.tubeV1A;
    b.tubeV1AClean.couplingFrequency = 6.0f;
    b.tubeV1AClean.clipSoftness = 0.0f;
    b.tubeV1AClean.noCathodeCapacitor = ovxcRecordSwitch::kOn;

    Tube::setDefaultRecord(1, b.tubeV2A);
    b.tubeV2A.couplingFrequency = 45.0f;
    b.tubeV2A.supplyVoltage = 406.0f;
    b.tubeV2A.cathodeResistor = 1.8f;
    b.tubeV2A.cathodeCapacitor = 1.65f;
    b.tubeV2A.plateLoad = 100.0f;
    b.tubeV2A.gridResistor = 555.0f;
    b.tubeV2A.cathodeTrebleBoost = 1.2f;
    b.tubeV2AClean = b.tubeV2A;
    b.tubeV2AClean.couplingFrequency = 5.0f;
    b.tubeV2AClean.gridResistor = 470.0f;
    b.tubeV2AClean.noCathodeCapacitor = ovxcRecordSwitch::kOn;

    Tube::setDefaultRecord(1, b.tubeV2B);
    b.tubeV2B.couplingFrequency = 25.0f;
    b.tubeV2B.supplyVoltage = 406.0f;
    b.tubeV2B.cathodeResistor = 39.0f;
    b.tubeV2B.plateLoad = 100.0f;
    b.tubeV2B.gridResistor = 320.0f;
    b.tubeV2B.dynamicBiasAmount = 3.0f;
    b.tubeV2B.noCathodeCapacitor = ovxcRecordSwitch::kOn;

    Tube::setDefaultRecord(1, b.tubeV3A);
    b.tubeV3A.couplingFrequency = 10.0f;
    b.tubeV3A.supplyVoltage = 422.0f;
    b.tubeV3A.cathodeResistor = 1.8f;
    b.tubeV3A.cathodeCapacitor = 1.0f;
    b.tubeV3A.plateLoad = 220.0f;
    b.tubeV3A.gridResistor = 220.0f;
    b.tubeV3AClean = b.tubeV3A;
    b.tubeV3AClean.couplingFrequency = 1.0f;
    b.tubeV3AClean.noCathodeCapacitor = ovxcRecordSwitch::kOn;

    // The two halves of the phase inverter get equal records apart from the plate load, 82 against
    // 90, so a field added here applies to both.
    for (auto [record, plateLoad] : {std::pair{&b.tubeLtpPositive, 82.0f}, std::pair{&b.tubeLtpNegative, 90.0f}})
    {
        Tube::setDefaultRecord(1, *record);
        record->couplingFrequency = 30.0f;
        record->supplyVoltage = 422.0f;
        record->cathodeResistor = 2.35f;
        record->plateLoad = plateLoad;
        record->gridResistor = 2.0f;
        record->dynamicBiasAmount = 2.0f;
        record->noCathodeCapacitor = ovxcRecordSwitch::kOn;
    }

    Tube::setDefaultRecord(15, b.tubeOutput);
    b.tubeOutput.supplyVoltage = 454.0f;
    b.tubeOutput.cathodeResistor = 0.0f;
    b.tubeOutput.plateLoad = 4.0f;
    b.tubeOutput.pushPullClass = 1.0f;
    b.tubeOutput.circuit = OVX_TUBE_PUSH_PULL;
    b.tubeOutput.noCathodeCapacitor = ovxcRecordSwitch::kOn;

    ovxcPowerSupply<tFLOAT, tQUALITYMODE>::setDefaultRecord(3, &b.powerSupply);
    b.powerSupply.tapCapacitance = 5.0f;
    ovxcTransformer<tFLOAT, tQUALITYMODE>::setDefaultRecord(5, b.transformer);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_07<tFLOAT, tQUALITYMODE>::setModeSwitches(std::int32_t mode)
{
    // A mode outside 0 to 4 turns all switches off, and the range test stands before the shift
    // because shifting by a negative count is undefined. For mode 2, the mask 0b11101 shifted
    // right by two gives 0b111, whose lowest bit is 1: on. The mask 0b10011 gives 0b100, lowest
    // bit 0: off.
    for (int i = 0; i < 17; ++i)
        m_modeSwitches[i] = mode >= 0 && mode <= 4 && ((kSwitchModes[i] >> mode) & 1u) != 0;
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_07<tFLOAT, tQUALITYMODE>::applyMode(std::int32_t mode)
{
    // The branches below test the switches, so these must already belong to the new mode.
    setModeSwitches(mode);
    const tFLOAT fs = tFLOAT(this->getHostSampleRate());
    const auto low = [fs](Filter& f, float hz, float db) { f.initLowShelfCentred(fs, tFLOAT(hz), tFLOAT(db), tFLOAT(0.5f)); };
    const auto high = [fs](Filter& f, float hz, float db) { f.initHighShelfCentred(fs, tFLOAT(hz), tFLOAT(db), tFLOAT(0.5f)); };
    Filter* v = m_voicingFilters;

    // Switch 4 is off in the clean voicing, mode 1, and on in the other four, so the second branch
    // is the clean design of the shelves ahead of the gain pot.
    if (m_modeSwitches[4])
    {
        v[0].setDefaults(false);
        v[1].setDefaults(false);
        low(v[2], 90, -2.2f);
        v[2].setLevelDb(tFLOAT(-0.75f));
    }
    else
    {
        low(v[0], 25, 0.6f);
        low(v[1], 900, -2.3f);
        low(v[2], 4660, -5.0f);
        v[2].setLevelDb(tFLOAT(-3.03f));
    }
    // Shelves 3 to 6 and 12 to 15 have the same design in all voicings. They are set here all the
    // same because OnPrepare relies on this method to design them for a new sample rate.
    low(v[3], 25, 0.6f);
    v[3].setLevelDb(tFLOAT(-3.15f));
    high(v[4], 6000, -20.5f);
    v[4].setLevelDb(tFLOAT(-4.4f));
    high(v[5], 18000, -4.0f);
    low(v[6], 60, 0.5f);
    v[6].setLevelDb(tFLOAT(0.6f));

    // Switch 9 covers modes 0 to 2 and switch 7 covers modes 0, 1 and 4. Both are on for Cobalt
    // normal and clean, only 9 for Cobalt modern, and the last branch serves the Red voicings.
    if (m_modeSwitches[9] && m_modeSwitches[7])
    {
        low(v[8], 8700, -17.0f);
        v[8].setLevelDb(tFLOAT(-2.26f));
        low(v[9], 600, 12.0f);
        low(v[10], 170, 8.0f);
        // processBlock runs shelves 8 to 11 in each voicing, so one that a voicing does not need
        // is reset here. Left alone, it would go on playing the design of the voicing before.
        v[11].setDefaults(false);
    }
    else if (m_modeSwitches[9])
    {
        low(v[8], 5000, -10.0f);
        v[8].setLevelDb(tFLOAT(-1.75f));
        low(v[9], 225, 11.5f);
        v[10].setDefaults(false);
        v[11].setDefaults(false);
    }
    else
    {
        high(v[8], 4000, 14.0f);
        v[8].setLevelDb(tFLOAT(8.8f));
        low(v[9], 2000, -2.8f);
        low(v[10], 320, 11.0f);
        low(v[11], 60, 3.0f);
    }
    // The positive half of the phase inverter uses shelves 12 and 13, the negative half 14 and 15.
    // Their corners and gains match, but the levels are 0.4 dB and -0.9 dB, which sets the halves
    // 1.3 dB apart.
    high(v[12], 420, -2.8f);
    v[12].setLevelDb(tFLOAT(0.4f));
    high(v[13], 10000, 3.0f);
    high(v[14], 420, -2.8f);
    v[14].setLevelDb(tFLOAT(-0.9f));
    high(v[15], 10000, 3.0f);

    const Amp07PresetBlock& b = this->m_preset;
    if (m_modeSwitches[9])
    {
        // The knob is bent so that most of the travel lies in its lower half: the position is 10 *
        // (1 - 0.3^(2t)). Knob 0 gives 0, knob 5 gives 10 * (1 - 0.3) = 7, and knob 10 gives 10 *
        // (1 - 0.09) = 9.1. The clamp keeps a stored value beyond the knob's range from leaving
        // this curve.
        const float t = ovxcClampValue(fixFloat(b.presenceCobalt) / 10.0f, 0.0f, 1.0f);
        m_presencePotCobalt.setPosition10(tFLOAT(10.0f * (1.0f - std::exp(t * 2.0f * std::log(0.3f)))));
    }
    else
    {
        // Held to the knob's range: the shelf's gain and corner come from it.
        const float g = snd3AmpKnob(b.presenceRed) * 0.1f;
        // An RC corner with 3 nF and a resistance that grows with the knob. At knob 5, g is 0.5, r
        // is 34500 ohms, the corner lies near 1538 Hz and the shelf is at -7 dB. Knob 0 gives
        // about 2411 Hz and -10 dB, knob 10 about 1129 Hz and -4 dB.
        const double r = std::max(25000.0 * g + 22000.0, 1e-12);
        const double f = 1.0 / (r * 6.283185 * 2.9999998e-9);
        high(m_presenceFilterRed, static_cast<float>(f), 6.0f * g - 10.0f);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_07<tFLOAT, tQUALITYMODE>::updateOutputGain()
{
    // The level is converted here once, when it changes, so the audio loop has only a
    // multiplication left.
    m_outputGain = tFLOAT(snd3AmpOutputGain(this->m_preset.outputLevel, kOutputOffsetDb));
}

template <typename tFLOAT, int tQUALITYMODE>
float* amp_07<tFLOAT, tQUALITYMODE>::channelField(int id)
{
    // One mapping from id to stored field serves both setParameter and getParameter, so the two
    // cannot disagree. Several knobs answer to two ids, such as 1 and 244 for the bass. The output
    // level is a single field shared by both channels, and an unknown id gives null, which the
    // callers report as false.
    Amp07PresetBlock& b = this->m_preset;
    ovxcTonestackRecord& t = cobalt() ? b.tonestackCobalt : b.tonestackRed;
    switch (id)
    {
    case kBass:
    case kBassAmp: return &t.bass;
    case kMiddle:
    case kMiddleAmp: return &t.middle;
    case kTreble:
    case kTrebleAmp: return &t.treble;
    case kPresence:
    case kPresenceAmp: return cobalt() ? &b.presenceCobalt : &b.presenceRed;
    case kDrive: return cobalt() ? &b.driveCobalt : &b.driveRed;
    case kGain: return cobalt() ? &b.gainCobalt : &b.gainRed;
    case kOutputLevel:
    case kOutputLevelAmp: return &b.outputLevel;
    default: return nullptr;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_07<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool on)
{
    for (std::int32_t mode = 0; mode < 5; ++mode)
        if (id == kModeIds[mode])
        {
            // Switching a voicing button off is accepted but changes nothing: a voicing ends only
            // when another one is switched on, so one of them stays selected.
            if (on)
            {
                this->m_preset.mode = mode;
                applyMode(mode);
            }
            return true;
        }
    float* field = channelField(id);
    if (field == nullptr)
        return false;
    *field = value;
    // The block keeps the value as it arrived, while the stages get the copy that went through
    // fixFloat. getParameter applies the same function when it reads the field back.
    const float v = fixFloat(value);
    ovxcTonestack<tFLOAT, tQUALITYMODE>& tonestack = cobalt() ? m_tonestackCobalt : m_tonestackRed;
    switch (id)
    {
    case kBass:
    case kBassAmp: tonestack.setBass(tFLOAT(v)); break;
    case kMiddle:
    case kMiddleAmp: tonestack.setMiddle(tFLOAT(v)); break;
    case kTreble:
    case kTrebleAmp: tonestack.setTreble(tFLOAT(v)); break;
    case kPresence:
    // Both presence calculations live in applyMode, so the current mode is applied again. This
    // redesigns the shelves too, with unchanged values.
    case kPresenceAmp: applyMode(this->m_preset.mode); break;
    case kDrive:
        if (cobalt())
        {
            // Both Cobalt drive pots move together. The clean voicing plays pot B and the other
            // Cobalt voicings read the ratio of pot A, so a change of voicing finds the knob where
            // it was left.
            m_drivePotCobaltB.setPosition10(tFLOAT(v));
            m_drivePotCobaltA.setPosition10(tFLOAT(v));
        }
        else
            m_drivePotRed.setPosition10(tFLOAT(v));
        break;
    // Unlike setPosition10, setPosition is given 0 to 1 here, hence the factor: knob 5 becomes
    // 0.5.
    case kGain: (cobalt() ? m_gainPotCobalt : m_gainPotRed).setPosition(tFLOAT(0.1f * v)); break;
    // Reached by the two output level ids alone, because channelField has already turned unknown
    // ids away.
    default: updateOutputGain(); break;
    }
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_07<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    for (std::int32_t mode = 0; mode < 5; ++mode)
        if (id == kModeIds[mode])
        {
            // While the stored mode lies in 0 to 4, one of the five buttons answers true and the
            // others false. The output pointers may be null; the return value then only tells that
            // the id is known.
            if (b)
                *b = this->m_preset.mode == mode;
            return true;
        }
    const float* field = channelField(id);
    if (field == nullptr)
        return false;
    if (f)
        *f = fixFloat(*field);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_07<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    Amp07PresetBlock& b = this->m_preset;
    dialog->addTube(&b.tubeV1A, "Input stage (V1A)", &m_stageV1A, 0, 0);
    dialog->addTube(&b.tubeV1AClean, "Input stage (V1A, Clean)", &m_stageV1AClean, 0, 0);
    dialog->advanceColumn();
    dialog->addTube(&b.tubeV2A, "Triode (V2A)", &m_stageV2A, 0, 0);
    dialog->addTube(&b.tubeV2AClean, "Triode (V2A, Clean)", &m_stageV2AClean, 0, 0);
    dialog->advanceColumn();
    dialog->addTube(&b.tubeV2B, "Triode (V2B)", &m_stageV2B, 0, 0);
    dialog->advanceColumn();
    dialog->addTube(&b.tubeV3A, "Triode (V3A)", &m_stageV3A, 0, 0);
    dialog->addTube(&b.tubeV3AClean, "Triode (V3A, Clean)", &m_stageV3AClean, 0, 0);
    dialog->advanceColumn();
    dialog->addPicture("tweak_arrow_right.png", wxString(), -1, -1);
    dialog->advanceColumn();
    dialog->addTonestack(&b.tonestackCobalt, "Tonestack (Cobalt)", 0, -1, -1);
    dialog->addTonestack(&b.tonestackRed, "Tonestack (Red)", 0, -1, -1);
    dialog->advanceColumn();
    // The power section's pages come last, after the arrow and the tone stacks, and share the
    // feedback factor stored in the block. OnPrepare is where that factor becomes a gain.
    powerSection().addPages(*dialog, b.powerSupply, m_powerSupply, b.transformer, &b.feedback, b.signalIO, m_signalIO);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_07<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "amp_07");
    Amp07PresetBlock& b = this->m_preset;
    const auto rate = [this] { return this->getHostSampleRate(); };
    // Starts the fade-in again, so that each prepare begins in silence.
    m_startRamp = 0;
    m_signalIO.prepare(tFLOAT(rate()), &b.signalIO);
    m_powerSupply.configure(tFLOAT(rate()), &b.powerSupply);
    // Has its place between the supply, which must be configured first, and the tube stages
    // further down, which are configured from the records passed here.
    snd3AmpWriteVoltageRatio(m_powerSupply, {&b.tubeV1A, &b.tubeV1AClean, &b.tubeV2A, &b.tubeV2AClean, &b.tubeV2B,
                                             &b.tubeV3A, &b.tubeV3AClean, &b.tubeLtpPositive, &b.tubeLtpNegative,
                                             &b.tubeOutput});

    // Stored knobs run from 0 to 10 and the pots are set up with 0 to 1, so the default drive of 7
    // becomes 0.7.
    const auto position = [](float stored) { return tFLOAT(fixFloat(stored) * 0.1f); };
    m_drivePotCobaltB.setup(tFLOAT(rate()), tFLOAT(1000000), tFLOAT(82e-12), position(b.driveCobalt), tFLOAT(82000),
                            true, 0);
    m_drivePotCobaltA.setupDefault(tFLOAT(rate()), position(b.driveCobalt), true, 0);
    m_drivePotRed.setupDefault(tFLOAT(rate()), position(b.driveRed), true, 0);
    m_gainPotCobalt.setup(tFLOAT(rate()), tFLOAT(1000000), tFLOAT(1e-9), position(b.gainCobalt), tFLOAT(-1), true, 0);
    m_gainPotRed.setup(tFLOAT(rate()), tFLOAT(1000000), tFLOAT(1e-9), position(b.gainRed), tFLOAT(-1), true, 0);
    // The channel switches may still belong to an earlier mode at this point. The output level
    // does not depend on them, since both channels share it.
    this->setFloat(kOutputLevelAmp, fixFloat(b.outputLevel));

    m_tonestackCobalt.configure(tFLOAT(rate()), b.tonestackCobalt);
    m_tonestackRed.configure(tFLOAT(rate()), b.tonestackRed);
    m_stageV1A.configure(rate(), &b.tubeV1A);
    m_stageV1AClean.configure(rate(), &b.tubeV1AClean);
    m_stageV2A.configure(rate(), &b.tubeV2A);
    m_stageV2AClean.configure(rate(), &b.tubeV2AClean);
    m_stageV2B.configure(rate(), &b.tubeV2B);
    m_stageV3A.configure(rate(), &b.tubeV3A);
    m_stageV3AClean.configure(rate(), &b.tubeV3AClean);
    // The loop's gain in single precision in both engines.
    const float loop = static_cast<float>(powerSection().prepare(*this, m_powerSupply));
    m_feedbackSignal[0] = m_feedbackSignal[1] = 0;
    // This position is linear and provisional: a stored 5 gives 0.5 here. The curved position, 7
    // of 10 for the same knob, comes from applyMode, which therefore has to run after this setup.
    m_presencePotCobalt.setup(tFLOAT(rate()), tFLOAT(25000), tFLOAT(1e-7), position(b.presenceCobalt), tFLOAT(4700),
                              false, 1);

    // The constants multiply to 6.75, so the factor is 6.75 / loop times the stored amount. With
    // the default amount of 1 and a loop gain of 2 it would be 3.375. Dividing by the loop's gain
    // keeps the strength of the feedback comparable when the tube records change.
    m_feedbackGain = tFLOAT(1.0f / loop) * tFLOAT(0.9f) * tFLOAT(7.5f) *
                     tFLOAT(ovxcKnobValue(b.feedback, 0.0f, kFeedbackHeld));
    applyMode(b.mode);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_07<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    // The list names the stages of both channels and the clean twins, not just those now playing,
    // because a bad value left in an idle stage would be heard at the next change of voicing. A
    // new stage with memory has to be added here as well.
    ovxcClearNonFiniteStages(m_signalIO.m_inputFilters, m_signalIO.m_outputFilters, m_tonestackCobalt, m_tonestackRed, m_stageV1A,
                             m_stageV1AClean, m_stageV2A, m_stageV2AClean, m_stageV2B, m_stageV3A, m_stageV3AClean,
                             m_voicingFilters, m_presenceFilterRed, m_gainPotCobalt, m_gainPotRed, m_drivePotCobaltA,
                             m_drivePotCobaltB, m_drivePotRed, m_ltpPositive, m_ltpNegative, m_outputStage,
                             m_presencePotCobalt, m_powerSupply, m_feedbackSignal, m_transformer);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_07<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const bool* sw = m_modeSwitches;
    Filter* v = m_voicingFilters;
    // These choices are made once per block. They hold for the whole of it because parameter
    // changes and this method both run under the engine lock.
    ovxcTube35<double, 1>& v1a = sw[3] ? m_stageV1A : m_stageV1AClean;
    Split& gainPot = sw[6] ? m_gainPotCobalt : m_gainPotRed;
    Tube& v3a = sw[10] ? m_stageV3A : m_stageV3AClean;
    const tFLOAT driveRatio = sw[9] ? m_drivePotCobaltA.m_mix : m_drivePotRed.m_mix;
    // The input stage and what follows it up to the gain pot run at full supply, a run ahead.
    tFLOAT ramp[kSnd3AheadRun];
    const auto head = [&](tFLOAT x, int i, int c) {
        // The ramp grows by 0.001 per call and so reaches full level after about 1000 calls. It is
        // stored by index because the head runs ahead of the tail, which must use the value of its
        // own sample. Input and output are both scaled: with the ramp at 0.5 each of them is
        // halved.
        if (m_startRamp < tFLOAT(1))
            m_startRamp += tFLOAT(0.001f);
        ramp[i] = m_startRamp;
        x = m_signalIO.processInput(x * m_startRamp, c);
        x = snd3AmpInputStage(v1a, x, c);
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k)
            x = v[k].processFirstOrder(x, c);
        return gainPot.process(x, c);
    };
    const auto tail = [&](tFLOAT z, int i, int c) {
        return m_signalIO.processOutput(ovxFlushTiny(z), c) * m_outputGain * tFLOAT(4) * ramp[i];
    };
    ovxcLongTailedPairLanes longTailedPair(m_ltpPositive);
    // The supply-coupled chain with every step inlined into it, so what other models make of the
    // shared stage code out of line does not change it.
    snd3ForEachSampleAround(buffers, frames, channelCount, head, [&](tFLOAT x, int, int c) __attribute__((flatten)) {
        // The supply is read before this sample loads it, so the stages feel the sag caused by the
        // samples before. Tap 0 feeds the output pair and the transformer, tap 1 the phase
        // inverter and V3A, tap 2 the two V2 stages.
        const tFLOAT s0 = m_powerSupply.getStageSupply(0, c);
        const tFLOAT s1 = m_powerSupply.getStageSupply(1, c);
        const tFLOAT s2 = m_powerSupply.getStageSupply(2, c);
        // The two factors make about 1.155, or 1.25 dB, and apply to the normal stage only; the
        // clean twin is taken as it comes.
        if (sw[2])
            x = snd3AmpHold(m_stageV2A.process(x, s2, c)) * tFLOAT(1.122465f) * tFLOAT(1.029303f);
        else
            x = snd3AmpHold(m_stageV2AClean.process(x, s2, c));
        x = v[3].processFirstOrder(x, c);
        x = snd3AmpHold(m_stageV2B.processOversampledFlushed(x, s2, c));
        x = v[5].processFirstOrder(v[4].processFirstOrder(x, c), c);
        x = snd3AmpHold(v3a.processOversampledFlushed(x, s1, c));
        x = v[6].processFirstOrder(x, c);
        // The factor 0.15 belongs to the Red branch alone, since the multiplication binds tighter
        // than the conditional.
        x = sw[9] ? m_tonestackCobalt.process(x, c) : m_tonestackRed.process(x, c) * tFLOAT(0.15f);
#pragma GCC unroll 4
        for (int i = 8; i < 12; ++i)
            x = v[i].processFirstOrder(x, c);
        if (sw[0])
            x = m_presenceFilterRed.processFirstOrder(x, c);
        // Only the clean voicing filters in the drive pot. The others scale by a ratio read once
        // before the loop.
        x = sw[13] ? m_drivePotCobaltB.process(x, c) : x * driveRatio;

        // This is the value written at the end of the previous sample; the one-sample delay is
        // what lets the loop be computed without solving it. Cobalt modern also runs the presence
        // network, but switch 14 keeps its feedback at zero, so there is nothing to shape. Red
        // vintage feeds back without the network.
        tFLOAT f = m_feedbackSignal[c];
        if (sw[16])
            f = m_feedbackSignal[c] = m_presencePotCobalt.processWeighted(f, c);
        tFLOAT plus, minus;
        longTailedPair.process(x, f, &plus, &minus, s1, c);
        plus = v[13].processFirstOrder(v[12].processFirstOrder(plus, c), c) * tFLOAT(0.125f);
        minus = v[15].processFirstOrder(v[14].processFirstOrder(minus, c), c) * tFLOAT(0.125f);
        const tFLOAT y = snd3AmpHold(m_outputStage.processPushPull(snd3AmpHold(plus), snd3AmpHold(minus), s0, c));
        // A fifth of the output signal is what loads the supply. This comes after the output stage
        // has played, so the new sag reaches the stages with the next sample.
        m_powerSupply.processSample(tFLOAT(0.2f) * y, c);
        m_powerSupply.recover(c);

        // A plain transformer (no core) gives no tap: the loop then carries no feedback.
        tFLOAT tap = 0;
        tFLOAT z = m_transformer.process(y, c, s0, &tap);
        // Without feedback the stored sample is set to zero and not merely ignored, so that a
        // later change to a voicing with feedback does not start from an old value.
        if (sw[14])
            m_feedbackSignal[c] = snd3AmpHold(tap * m_feedbackGain * (sw[15] ? tFLOAT(2) : tFLOAT(1)));
        else
            m_feedbackSignal[c] = 0;
        return z;
    }, tail);
}

// The Cobalt clean and Red vintage voicings feed back around stages whose grids' Miller corners lie
// above half the real-time engine's 48 kHz, where their low passes are unity: the loop plays apart
// from the mix-down engine's, which keeps them. At a host rate of 96 kHz both engines agree.
constexpr const char* kAmp07LoopReason =
    "the voicing's feedback loop passes grids whose Miller corners lie above half of 48 kHz, where their low "
    "passes are unity: the real-time engine plays it up to 2.2 dB quieter, with THD up to 13 dB and the floor of "
    "quiet notes up to 19 dB higher (at 96 kHz both engines agree)";
OVX_ENGINES_EXCLUSION("amp_07", "Cobalt clean", ovxSuiteCheck::enginesLevel, kAmp07LoopReason);
OVX_ENGINES_EXCLUSION("amp_07", "Cobalt clean", ovxSuiteCheck::enginesDistortion, kAmp07LoopReason);
OVX_ENGINES_EXCLUSION("amp_07", "Cobalt clean", ovxSuiteCheck::enginesQuietFloor, kAmp07LoopReason);
OVX_ENGINES_EXCLUSION("amp_07", "Red vintage", ovxSuiteCheck::enginesLevel, kAmp07LoopReason);

void amp_07_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("amp_07", amp_07, OVX_CATEGORY_AMPS);
}

OVX_SUITE_EXCLUSION("amp_07", ovxSuiteCheck::startsAtRest, kOvxcSupplyChargesAtPrepareReason);

// The member functions are defined in this source and not in the header, so other sources can link
// only against the two combinations instantiated here.
template class amp_07<float, 0>;
template class amp_07<double, 1>;
