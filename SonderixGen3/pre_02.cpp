/*
 * Splits one input triode's output into a tube path and a diode path, filters and clips each, then
 * sums them into the tone stack and scales the result by one output gain. The settings block
 * m_preset comes first: writeDefaults fills it, OnPrepare builds the live stages and derived
 * factors from it, and setParameter writes to it and updates what depends on the value.
 * processBlock reads the stages and factors but not the block, so OnPrepare has to run before the
 * first audio. Both gains also enter the output level, so a gain change ends by setting the level
 * again.
 */
#include "pre_02.h"

#include "ovxcGenericNative.h"
#include "ovxcFilterHistory.h"

#include <cmath>

namespace
{
constexpr const char* kSource = "SonderixGen3/pre_02";
constexpr float kDiodeBias = 0.4f;  // shifts the first clipper off centre
}

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
pre_02<tFLOAT, tQUALITYMODE>::pre_02(Sn_miscNativeAccess* engine)
    : Frame(engine, "pre_02"), tubePreFilter(1, 44100), tubePostFilter(1, 44100), diodePostFilter2(1, 44100),
      diodePreFilter(1, 44100), diodePostFilter1(1, 44100)
{
    // A virtual call inside a constructor runs this class's version, so the defaults are written
    // here and not from the base constructor, which could not reach this override. The filters'
    // 44100 holds only until OnPrepare designs them for the engine's rate.
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_02<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    PRE_02_DATA& block = this->m_preset;
    block.gain1 = 6.0f;
    block.gain2 = 0.5f;
    block.levelDb = 0.0f;
    snd3ToneDefaults(block.tonestack, 5.0f, 1);

    snd3TubeDefaults(block.inputStage, 1).attenuationDb = -12.0f;
    // snd3TubeDefaults returns the record it filled, so the lines below it change just the values
    // in which this stage departs from the common ones.
    ovxcTubeRecord& g1 = snd3TubeDefaults(block.gainStage1, 5);
    g1.clipLimit = 1.0f;
    g1.clipSoftness = 0.1f;
    g1.gridResistor = 2.0f;
    g1.attenuationDb = -8.0f;
    ovxcTubeRecord& g2 = snd3TubeDefaults(block.gainStage2, 5);
    g2.supplyVoltage = 430.0f;
    g2.clipSoftness = 1.0f;
    g2.gridResistor = 2.0f;
    g2.attenuationDb = -24.0f;

    // A high-pass ahead of the clipping keeps strong lows from overdriving it, and a low-pass
    // behind it trims the harmonics that clipping adds. The diode path loses more lows (445 Hz
    // against 145 Hz) and gets some back from the 8 dB low shelf after its clippers.
    snd3SetFilterRecord(block.tubePreShape, 145.0f, 0.0f, 0.7f, OVX_FILTER_HIGH_PASS);
    snd3SetFilterRecord(block.diodePreShape, 445.0f, 0.0f, 0.5f, OVX_FILTER_HIGH_PASS);
    snd3SetFilterRecord(block.spareShape, 245.0f, 0.0f, 0.7f, OVX_FILTER_HIGH_PASS);
    snd3SetFilterRecord(block.tubePostShape, 5645.0f, 0.0f, 0.7f, OVX_FILTER_LOW_PASS);
    snd3SetFilterRecord(block.diodePostShape2, 5745.0f, 0.0f, 0.7f, OVX_FILTER_LOW_PASS);
    snd3SetFilterRecord(block.diodePostShape1, 245.0f, 8.0f, 0.5f, OVX_FILTER_LOW_SHELF);
}

// The curve is slow at the bottom and steep at the top: knob 5 gives 1 - ln(3.5) / ln(6), about
// 0.30, and knob 9 gives 1 - ln(1.5) / ln(6), about 0.77.
template <typename tFLOAT, int tQUALITYMODE>
tFLOAT pre_02<tFLOAT, tQUALITYMODE>::gainLaw(float knob)
{
    // Held to the knob's range: at 12 the logarithm's argument reaches 0, beyond it turns negative.
    const float x = snd3PreampKnob(knob);
    if constexpr (tQUALITYMODE == 1)
        return 1.0 - std::log(5.0 * (1.0 - double(x / 10.0f)) + 1.0) / std::log(6.0);
    else
        return 1.0f - std::log(5.0f * (1.0f - x / 10.0f) + 1.0f) * (1.0f / std::log(6.0f));
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_02<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "pre_02");
    PRE_02_DATA& block = this->m_preset;
    // The two gain factors start at 0 and are computed in setParameter alone, so the stored gains
    // go through the parameter path here; without that both paths would get no input.
    this->setFloat(OVX_PARAM_PREAMP_GAIN_1, fixFloat(block.gain1));
    this->setFloat(OVX_PARAM_PREAMP_GAIN_2, fixFloat(block.gain2));
    this->setFloat(OVX_PARAM_PREAMP_LEVEL, fixFloat(block.levelDb));
    this->configureTonestack(tonestack, this->rate(), block.tonestack);
    ovxcRedesign(tubePreFilter, [&](auto& f) { snd3DesignFromRecord(f, this->rate(), block.tubePreShape); });
    ovxcRedesign(diodePreFilter, [&](auto& f) { snd3DesignFromRecord(f, this->rate(), block.diodePreShape); });
    ovxcRedesign(tubePostFilter, [&](auto& f) { snd3DesignFromRecord(f, this->rate(), block.tubePostShape); });
    ovxcRedesign(diodePostFilter2, [&](auto& f) { snd3DesignFromRecord(f, this->rate(), block.diodePostShape2); });
    ovxcRedesign(diodePostFilter1, [&](auto& f) { snd3DesignFromRecord(f, this->rate(), block.diodePostShape1); });
    inputStage.configure(static_cast<float>(this->rate()), &block.inputStage);
    gainStage1.configure(static_cast<float>(this->rate()), &block.gainStage1);
    gainStage2.configure(static_cast<float>(this->rate()), &block.gainStage2);
    // The diodes have no record in the block, so their constants are fixed here and a stored
    // program can't change them.
    snd3ConfigureDiode(diode2, this->rate(), 7);
    snd3ConfigureDiode(diode1, this->rate(), 6);
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_02<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    // A recursive filter that has taken in a NaN goes on returning it, so bad memories are dropped
    // between runs. A new stage that keeps memory belongs in this list too.
    ovxcClearNonFiniteStages(tubePreFilter, tubePostFilter, diodePostFilter2, diodePreFilter, diodePostFilter1,
                             inputStage, gainStage1, gainStage2, tonestack);
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_02<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    // Read once per block: parameter changes come under the same engine lock, so they can't land
    // in the middle of one. With both knobs at 10 the tube path gets 0.3 times the input stage's
    // output and the diode path 10 times, about 33 times as much.
    const tFLOAT g = this->outputGain;
    const tFLOAT tubeShare = gain1Factor * tFLOAT(0.3f);
    const tFLOAT diodeShare = gain2Factor * tFLOAT(10);
    const tFLOAT bias = tFLOAT(kDiodeBias);
    snd3ForEachSample<tFLOAT>(buffers, frames, channelCount, [&](tFLOAT x, int c) {
        const tFLOAT r = inputStage.process(ovxFlushTiny(tFLOAT(8) * x), 1, c);

        tFLOAT a = tubePreFilter.processFirstOrder(r * tubeShare, c);
        a = gainStage2.process(gainStage1.process(a, 1, c), 1, c);
        a = tubePostFilter.processBiquad(a, c);

        tFLOAT b = diodePreFilter.processBiquad(r * diodeShare, c);
        // The bias moves the signal along the first clipper's curve: a swing of +0.5 and -0.5 goes
        // in as 0.9 and -0.1, so the halves bend differently. Taking the same 0.4 off again
        // recentres the signal before the second clipper.
        b = diode2.process(diode1.process(b + bias) - bias);
        b = diodePostFilter2.processBiquad(diodePostFilter1.processBiquad(b, c), c);

        return tonestack.process(tFLOAT(0.3f) * a + b, c) * g;
    });
}

// Works from the clamped gains, not the gain factors. At the defaults (level 0, gains 6 and 0.5)
// the sum is 0 - 16 - 6.5 / 6, about -17.1 dB.
template <typename tFLOAT, int tQUALITYMODE>
void pre_02<tFLOAT, tQUALITYMODE>::applyLevel()
{
    const PRE_02_DATA& block = this->m_preset;
    const float a =
        snd3PreampLevelDb(block.levelDb) - 16.0f - (snd3PreampKnob(block.gain1) + snd3PreampKnob(block.gain2)) / 6.0f;
    this->outputGain = tFLOAT(snd3AttenuationGain(a));
}

template <typename tFLOAT, int tQUALITYMODE>
bool pre_02<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool)
{
    PRE_02_DATA& block = this->m_preset;
    // Tone knobs are tried first; an id claimed there never reaches the switch.
    if (this->setToneKnob(id, value, block.tonestack, tonestack))
        return true;
    switch (id)
    {
    case OVX_PARAM_PREAMP_GAIN_1:
        block.gain1 = value;
        gain1Factor = gainLaw(value);
        // outputGain depends on both gains, so the level is set again from its stored value;
        // otherwise the old compensation would stay in force.
        this->setFloat(OVX_PARAM_PREAMP_LEVEL, fixFloat(block.levelDb));
        return true;
    case OVX_PARAM_PREAMP_GAIN_2:
        block.gain2 = value;
        gain2Factor = gainLaw(value);
        this->setFloat(OVX_PARAM_PREAMP_LEVEL, fixFloat(block.levelDb));
        return true;
    case OVX_PARAM_PREAMP_LEVEL:
    case OVX_PARAM_PREAMP_LEVEL_OLD:
        block.levelDb = value;
        applyLevel();
        return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool pre_02<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    const PRE_02_DATA& block = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_PREAMP_GAIN_1: return this->readFloat(block.gain1, f);
    case OVX_PARAM_PREAMP_GAIN_2: return this->readFloat(block.gain2, f);
    default: return this->getLevelOrToneKnob(id, block.levelDb, block.tonestack, f);
    }
}

// The call order lays the pages out along the signal's way. They refer to the block and the live
// stages, so this object must outlive their use.
template <typename tFLOAT, int tQUALITYMODE>
bool pre_02<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    PRE_02_DATA& block = this->m_preset;
    // Columns 3 to 6 stack the tube path's part over the diode path's.
    dialog->addTube(&block.inputStage, "Input stage", &inputStage, 0, 0);
    dialog->advanceColumn();
    dialog->addPicture("tweak_arrow_right.png", "", -1, -1);
    dialog->advanceColumn();
    dialog->addGenfilter(&block.tubePreShape, &tubePreFilter, 1, "Pre shape filter", 0);
    dialog->addGenfilter(&block.diodePreShape, &diodePreFilter, 1, "Pre shape filter", 0);
    dialog->advanceColumn();
    dialog->addTube(&block.gainStage1, "Gain stage", &gainStage1, 0, 0);
    dialog->addPicture("tweak_diode.png", "Diode clipping circuit", -1, -1);
    dialog->advanceColumn();
    dialog->addTube(&block.gainStage2, "Gain stage", &gainStage2, 0, 0);
    dialog->addGenfilter(&block.diodePostShape1, &diodePostFilter1, 1, "Post shape filter", 0);
    dialog->advanceColumn();
    dialog->addGenfilter(&block.tubePostShape, &tubePostFilter, 1, "Post shape filter", 0);
    dialog->addGenfilter(&block.diodePostShape2, &diodePostFilter2, 1, "Post shape filter", 0);
    dialog->advanceColumn();
    dialog->addPicture("tweak_add_2.png", "Signal merge", -1, -1);
    dialog->advanceColumn();
    dialog->addTonestack(&block.tonestack, "Tonestack", 0, -1, -1);
    dialog->advanceColumn();
    dialog->addPicture("tweak_arrow_right.png", "", -1, -1);
    dialog->advanceColumn();
    return true;
}

void pre_02_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("pre_02", pre_02, OVX_CATEGORY_PREAMPS);
}

// The template bodies live in this .cpp, so only the pairs instantiated here can be linked from
// other sources. Quality 1 also selects gainLaw's double branch.
template class pre_02<float, 0>;
template class pre_02<double, 1>;
