/*
 * Runs a tube distortion sample by sample and keeps its settings in one preset block.
 * writeDefaults fills the block, OnPrepare designs the stages for the host rate and then sends
 * stored knob values through their parameter ids, and setParameter turns knob values into the
 * factors and filter settings that processBlock reads. The filters must be initialised before the
 * knob values arrive, because several of their first corners and gains are only starting points.
 * The block keeps values as they were given, while the stages get them held to a range or passed
 * through fixFloat.
 */
#include "ped_qtm01.h"

#include "ovxCrackers.h"
#include "ovxTrace.h"
#include "ovxTweakPages.h"
#include "ovxcGenericNative.h"
#include "ovxcNonFiniteState.h"
#include "ovxcRecordFields.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr const char* kSource = "SonderixGen3/ped_qtm01";
constexpr float kSupplyVolts = 50.0f;  // the pedal's triodes run from a low supply
constexpr float kWetScale = 0.3f;
// Both scales are followed by outputScale, which includes kLevelOffsetDb. At level 0 dB
// outputScale is about 0.1, so a clean share of 1 gives 1 * 10 * 0.1 = 1, the input at its own
// level, and a wet share of 1 gives 0.3 * 0.1 = 0.03 of the processed signal.
constexpr float kDryScale = 10.0f;
constexpr float kLevelOffsetDb = 20.0f;

void setFilterDefaults(ovxcFilterRecord& record, float frequency, float gainDb, float q, std::int32_t type)
{
    record.frequency = frequency;
    record.gainDb = gainDb;
    record.q = q;
    record.levelDb = 0.0f;
    record.type = type;
}

void setSpareDefaults(PED_QTM01_SPARE& spare, std::int32_t word0, float value1, std::int32_t value2)
{
    spare.word0 = word0;
    spare.value1 = value1;
    spare.value2 = value2;
}

// Returns the float's bits, not its rounded value: 1.5f gives 0x3FC00000, where a cast would give
// 1. memcpy is used because C++ does not allow reading a float through an integer pointer.
std::int32_t floatWord(float v)
{
    std::int32_t word;
    static_assert(sizeof word == sizeof v);
    std::memcpy(&word, &v, sizeof word);
    return word;
}

// The type's defaults go in first because they fill the whole record; in the other order they
// would overwrite the pedal's own supply, softness and attenuation.
template <typename tFLOAT, int tQUALITYMODE>
void setTubeDefaults(ovxcTubeRecord& record, std::int32_t type, float attenuationDb)
{
    ovxcTube3<tFLOAT, tQUALITYMODE>::setDefaultRecord(type, record);
    record.supplyVoltage = kSupplyVolts;
    record.clipSoftness = 1.0f;
    record.attenuationDb = attenuationDb;
}
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
ped_qtm01<tFLOAT, tQUALITYMODE>::ped_qtm01(Sn_miscNativeAccess* engine)
    : ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, PED_QTM01_DATA>(engine), inputLowPass(1, 44100),
      interStageLowPass(1, 44100), outputLowPass(1, 44100), coolPeak(1, 44100), coolShelf(1, 44100),
      topShelf(1, 44100)
{
    // In a constructor this virtual call runs the class's own version. It writes only the block;
    // the stages get their settings in OnPrepare, once the host rate is known.
    writeDefaults();
}

// The listed defaults: the filter records' five fields, the tone stack's knobs and type, the
// spare records' three values and the three tube records whole; every other byte keeps its value.
template <typename tFLOAT, int tQUALITYMODE>
void ped_qtm01<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    PED_QTM01_DATA& block = this->m_preset;
    setFilterDefaults(block.filter1, 723.0f, 0.0f, 0.5f, OVX_FILTER_HIGH_PASS);
    block.gain = 3.0f;
    setFilterDefaults(block.filter2, 2323.0f, 0.0f, 0.25f, OVX_FILTER_EQUALIZER);
    setFilterDefaults(block.filter3, 5.0f, 0.0f, 0.5f, OVX_FILTER_HIGH_PASS);
    setFilterDefaults(block.filter4, 2340.0f, 4.0f, 0.25f, OVX_FILTER_EQUALIZER);
    block.tonestack.bass = 5.0f;
    block.tonestack.middle = 5.0f;
    block.tonestack.treble = 5.0f;
    block.tonestack.typeId = 3;  // "Driver"; the word at record byte 12 is zero from creation on
    block.levelDb = 0.0f;
    // word0 is an integer field, so the float defaults of records A and B go in as bit patterns,
    // while record C below takes a plain 0.
    setSpareDefaults(block.spareA, floatWord(1.5f), 0.5f, 2);
    setSpareDefaults(block.spareB, floatWord(4.5f), 0.5f, 0);
    block.muffler = 2.0f;
    block.cool = 0.5f;
    setTubeDefaults<tFLOAT, tQUALITYMODE>(block.tube1, 2, -6.0f);
    setTubeDefaults<tFLOAT, tQUALITYMODE>(block.tube2, 2, -3.0f);
    setTubeDefaults<tFLOAT, tQUALITYMODE>(block.tube3, 1, -7.0f);
    setSpareDefaults(block.spareC, 0, 0.5f, 1);
    block.mix = 100.0f;
}

// Lays the stages out in a row, moving on one column after each item, so the order of the calls is
// the order on screen. The dialog gets the addresses of the block's records and of the live tubes,
// not copies. Without a dialog it returns false and adds nothing.
template <typename tFLOAT, int tQUALITYMODE>
bool ped_qtm01<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    PED_QTM01_DATA& block = this->m_preset;
    auto next = [dialog] { dialog->advanceColumn(); };
    auto arrow = [&] {
        dialog->addPicture("tweak_arrow_right.png", "", -1, -1);
        next();
    };
    dialog->addTube(&block.tube1, "Input stage tube", &tubes[0], 0, 0);
    next();
    arrow();
    dialog->addPicture("tweak_gain.png", "", -1, -1);
    next();
    arrow();
    dialog->addTube(&block.tube2, "Distortion stage tube", &tubes[1], 0, 0);
    next();
    dialog->addTube(&block.tube3, "Distortion stage tube", &tubes[2], 0, 0);
    next();
    arrow();
    dialog->addTonestack(&block.tonestack, "Tonestack", 0, -1, -1);
    next();
    arrow();
    // The page edits record 4 and the filter built from it, so what it shows is what it changes.
    dialog->addGenfilter(&block.filter4, &postFilters[3], 1, "Post filter", 0);
    next();
    return true;
}

// Whatever a knob adjusts later is initialised first. With the default gain of 3, inputLowPass
// starts at 1000 Hz and the gain value then moves it to 8500 - 250 * 3 = 7750 Hz;
// interStageLowPass has no knob and stays at 5000 Hz.
template <typename tFLOAT, int tQUALITYMODE>
void ped_qtm01<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    ovxScopeTrace scope(kSource, __LINE__,
                        tQUALITYMODE == 1 ? "ped_qtm01<double, 1>::OnPrepare" : "ped_qtm01<float, 0>::OnPrepare");
    PED_QTM01_DATA& block = this->m_preset;
    const tFLOAT sr = static_cast<tFLOAT>(this->getHostSampleRate());
    inputLowPass.initLowPass(sr, tFLOAT(1000), tFLOAT(0.5f));
    interStageLowPass.initLowPass(sr, tFLOAT(5000), tFLOAT(0.5f));
    outputLowPass.initLowPass(sr, tFLOAT(1000), tFLOAT(0.5f));
    // The stages take copies: a stage may repair its record, the block keeps what it holds.
    ovxcTubeRecord* stored[3] = {&block.tube1, &block.tube2, &block.tube3};
    for (int i = 0; i < 3; ++i)
    {
        ovxcTubeRecord record = *stored[i];
        tubes[i].configure(static_cast<float>(sr), &record);
    }
    // The three voicing filters start flat and keep these corners. Cool changes only their gains
    // and the peak's level, so its value has to be sent after these lines, or they would set the
    // voicing back to 0 dB.
    coolPeak.initEqualizer(sr, tFLOAT(550), tFLOAT(0), tFLOAT(0.35f));
    coolShelf.initHighShelf(sr, tFLOAT(850), tFLOAT(0), tFLOAT(0.5f));
    topShelf.initHighShelf(sr, tFLOAT(2500), tFLOAT(0), tFLOAT(0.5f));

    const float gain = fixFloat(block.gain);
    const float level = fixFloat(block.levelDb);
    const float muffler = fixFloat(block.muffler);
    const float cool = fixFloat(block.cool);
    const float mix = fixFloat(block.mix);
    // Sending stored values through the parameter ids reuses setParameter's ranges and formulas,
    // so a loaded preset and a turned knob give the same factors. Bass, middle and treble are not
    // sent because tonestack.configure takes them with its record.
    this->setFloat(OVX_PARAM_QTM01_GAIN, gain);
    this->setFloat(OVX_PARAM_QTM01_LEVEL, level);
    this->setFloat(OVX_PARAM_QTM01_MUFFLER, muffler);
    this->setFloat(OVX_PARAM_QTM01_COOL, cool);
    this->setFloat(OVX_PARAM_QTM01_MIX, mix);

    tonestack.configure(sr, block.tonestack);
    const ovxcFilterRecord* records[4] = {&block.filter1, &block.filter2, &block.filter3, &block.filter4};
    for (int i = 0; i < 4; ++i)
    {
        const ovxcFilterRecord held = records[i]->heldForUse();
        postFilters[i].setFromRecord(sr, &held);
    }
    // The block holds no transformer settings: a local record takes the defaults of type 1 at each
    // prepare, and the Muffler factors are applied outside the transformer in processBlock.
    ovxcTransformerRecord transformerRecord;
    ovxcTransformer<tFLOAT, tQUALITYMODE>::setDefaultRecord(1, transformerRecord);
    transformer.configure(sr, transformerRecord, false, 1.0f);
}

// A stage with memory that is added to processBlock has to join this list too, or a NaN held in it
// would outlast the reset. The plain factors need no clearing, since OnPrepare computes them again
// from the block.
template <typename tFLOAT, int tQUALITYMODE>
void ped_qtm01<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    ovxcClearNonFiniteStages(tonestack, postFilters, inputLowPass, interStageLowPass, outputLowPass, tubes[0], tubes[1],
                             tubes[2], coolPeak, coolShelf, topShelf, transformer);
}

// A gain of 12 is stored as 12 but used as 10. An unknown id returns false and leaves both block
// and stages unchanged.
template <typename tFLOAT, int tQUALITYMODE>
bool ped_qtm01<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool)
{
    PED_QTM01_DATA& block = this->m_preset;
    const float v = fixFloat(value);
    switch (id)
    {
    case OVX_PARAM_QTM01_GAIN:
    {
        block.gain = value;
        // Held to the knob's 0..10: the second stage is fed the input times the gain.
        const float g = ovxcKnobValue(value, 0.0f, 10.0f);
        // Gain 10 gives a factor of 1 and corners of 6000 Hz. Gain 0 gives corners of 8500 Hz and
        // a factor of 0, so the second tube gets no signal.
        driveScale = static_cast<tFLOAT>(0.1f * g);
        inputLowPass.setFrequency(tFLOAT(8500.0f - 250.0f * g));
        outputLowPass.setFrequency(tFLOAT(8500.0f - 250.0f * g));
        return true;
    }
    case OVX_PARAM_QTM01_LEVEL:
    {
        block.levelDb = value;
        // Silence is tested on the value before the 20 dB offset, because after the subtraction it
        // would no longer equal ovxSilenceDb and would give a small gain instead of 0.
        const float db = ovxcKnobLevelDb(value, -32.0f, 32.0f);
        outputScale = static_cast<tFLOAT>(db == ovxSilenceDb ? 0.0f : ovxDbToLinear(db - kLevelOffsetDb));
        return true;
    }
    case OVX_PARAM_QTM01_BASS:
        block.tonestack.bass = value;
        tonestack.setBass(tFLOAT(v));
        return true;
    case OVX_PARAM_QTM01_MID:
        block.tonestack.middle = value;
        tonestack.setMiddle(tFLOAT(v));
        return true;
    case OVX_PARAM_QTM01_TREBLE:
        block.tonestack.treble = value;
        tonestack.setTreble(tFLOAT(v));
        return true;
    case OVX_PARAM_QTM01_MIX:
        block.mix = value;
        ovxcMixShares(value, wet, dry);
        return true;
    case OVX_PARAM_QTM01_MUFFLER:
    {
        block.muffler = value;
        // Kept to the knob's 0..10, above -1 in any case, where the drive would reach 0 and the
        // make-up gain after the transformer would have no bound.
        const float muffler = ovxcKnobValue(value, 0.0f, 10.0f);
        // Muffler 2 gives a drive of 0.3 and a restore of about 3.33. Their product is 1, so the
        // knob changes how hard the transformer is driven without adding gain of its own; the two
        // must change together.
        transformerDrive = static_cast<tFLOAT>((muffler + 1.0f) * 0.1f);
        transformerRestore = tFLOAT(1) / transformerDrive;
        return true;
    }
    case OVX_PARAM_QTM01_COOL:
    {
        block.cool = value;
        // Held to the knob's 0..10: a negative cool would raise the peak's level without bound.
        const float c = ovxcKnobValue(value, 0.0f, 10.0f);
        // Cool 10 gives the peak +15 dB with its level at -10 dB, coolShelf +5 dB and topShelf
        // -2.5 dB; cool 0 leaves all three flat.
        coolPeak.setGainDb(tFLOAT(1.5f * c));
        coolPeak.setLevelDb(tFLOAT(-c));
        coolShelf.setGainDb(tFLOAT(0.5f * c));
        topShelf.setGainDb(tFLOAT(-0.25f * c));
        return true;
    }
    default: return false;
    }
}

// Reads the block, not the derived factors, so the caller does not see the limits that the stages
// apply. f is written only for a known id and must then point to a float.
template <typename tFLOAT, int tQUALITYMODE>
bool ped_qtm01<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    const PED_QTM01_DATA& block = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_QTM01_GAIN: *f = fixFloat(block.gain); return true;
    case OVX_PARAM_QTM01_LEVEL: *f = fixFloat(block.levelDb); return true;
    case OVX_PARAM_QTM01_BASS: *f = fixFloat(block.tonestack.bass); return true;
    case OVX_PARAM_QTM01_MID: *f = fixFloat(block.tonestack.middle); return true;
    case OVX_PARAM_QTM01_TREBLE: *f = fixFloat(block.tonestack.treble); return true;
    case OVX_PARAM_QTM01_MIX: *f = fixFloat(block.mix); return true;
    case OVX_PARAM_QTM01_MUFFLER: *f = fixFloat(block.muffler); return true;
    case OVX_PARAM_QTM01_COOL: *f = fixFloat(block.cool); return true;
    default: return false;
    }
}

// Works in place, one sample at a time, and passes the channel index to each stage so that every
// channel has its own filter and tube memory. The input is kept in a local because the clean part
// still needs it after the whole chain has run.
template <typename tFLOAT, int tQUALITYMODE>
void ped_qtm01<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const tFLOAT fullSupply = tFLOAT(1);
    const int channels = std::min(channelCount, 2);
    for (int c = 0; c < channels; ++c)
    {
        tFLOAT* samples = buffers[c].data;
        for (int i = 0; i < frames; ++i)
        {
            const tFLOAT in = samples[i];
            const tFLOAT a = inputLowPass.processBiquad(in, c);
            // The inner call runs first, so the signal passes coolShelf and then coolPeak, both
            // ahead of the first tube.
            const tFLOAT d = coolPeak.processBiquad(coolShelf.processFirstOrder(a, c), c);
            const tFLOAT t1 = tubes[0].process(d, fullSupply, c);
            // Gain 5 feeds the second tube 0.5 * 0.3 = 0.15 of the first tube's output.
            const tFLOAT t2 = tubes[1].process(t1 * driveScale * tFLOAT(0.3f), fullSupply, c);
            const tFLOAT t3 = tubes[2].process(interStageLowPass.processBiquad(t2, c), fullSupply, c);
            const tFLOAT f = outputLowPass.processBiquad(t3, c) * transformerDrive;
            const tFLOAT g = transformer.process(f, c, fullSupply, nullptr) * transformerRestore;
            const tFLOAT w = topShelf.processFirstOrder(tonestack.process(g, c), c);
            // The clean part is the unfiltered input, subtracted.
            samples[i] = (w * wet * tFLOAT(kWetScale) - in * dry * tFLOAT(kDryScale)) * outputScale;
        }
    }
}

void ped_qtm01_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("ped_qtm01", ped_qtm01, OVX_CATEGORY_STOMPBOXES);
}

// The method bodies live in this source file, so these two lines create the code that other
// sources link to. Another type and mode pair needs its own line here.
template class ped_qtm01<float, 0>;
template class ped_qtm01<double, 1>;
