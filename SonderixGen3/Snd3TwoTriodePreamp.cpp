/*
 * Settings live in one stored block, and the live stages follow it: construction fills the block,
 * OnPrepare sets the stages up from it, and setParameter changes the block together with the stage
 * concerned. processBlock then runs each sample through those stages and scales it by outputGain.
 * That gain depends on both the level and the gain knob, so a write to either one works it out
 * again. Differences between the models are read from m_variant at run time.
 */
#include "Snd3TwoTriodePreamp.h"

#include "ovxcGenericNative.h"

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
snd3TwoTriodePreamp<tFLOAT, tQUALITYMODE>::snd3TwoTriodePreamp(Sn_miscNativeAccess* engine,
                                                             const snd3TwoTriodeVariant& variant)
    : Frame(engine, variant.name), m_variant(variant)
{
    // The defaults read m_variant, which is bound only once the base constructor has returned. It
    // is held as a reference, so the variant must outlive the module.
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void snd3TwoTriodePreamp<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    PRE_TWO_TRIODE_DATA& block = this->m_preset;
    block.gain = 5.0f;
    block.levelDb = 0.0f;
    block.featureSwitch = m_variant.switchDefault ? ovxcRecordSwitch::kOn : 0;
    snd3ToneDefaults(block.tonestack, 5.0f, m_variant.toneStackType);
    block.tonestack.knob4 = 0.0f;
    // Values common to both tubes are set here; the cathode, grid and attenuation values that
    // follow are set per tube.
    for (ovxcTubeRecord* tube : {&block.tube1, &block.tube2})
    {
        ovxcTubeRecord& t = snd3TubeDefaults(*tube, 4);
        t.character = 5;
        t.secondSupplyFactor = 0.75f;
        t.supplyVoltage = 375.0f;
        t.clipLimit = 1.0f;
        t.clipSoftness = 1.0f;
        t.plateLoad = 100.0f;
    }
    block.tube1.cathodeResistor = 1.5f;
    block.tube1.cathodeCapacitor = m_variant.inputCathodeCapacitor;
    block.tube1.gridResistor = 68.0f;
    // Negative zero compares equal to tube2's 0.0f, but its sign bit makes the stored bytes
    // differ.
    block.tube1.attenuationDb = -0.0f;
    block.tube2.cathodeResistor = 1.04f;
    block.tube2.cathodeCapacitor = 5.0f;
    block.tube2.gridResistor = 34.0f;
    block.tube2.attenuationDb = 0.0f;
}

template <typename tFLOAT, int tQUALITYMODE>
void snd3TwoTriodePreamp<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    ovxScopeTrace prepareScope(m_variant.source, __LINE__, m_variant.prepareScope[tQUALITYMODE == 1 ? 1 : 0]);
    PRE_TWO_TRIODE_DATA& block = this->m_preset;
    this->setFloat(OVX_PARAM_PREAMP_LEVEL, fixFloat(block.levelDb));
    this->configureTonestack(tonestack, this->rate(), block.tonestack);
    // Only a model whose switch belongs to the tone stack sets it here; a bright switch is read
    // from the block by processBlock.
    if (!m_variant.switchIsBright)
        tonestack.setSwitch(0, ovxcRecordSwitch::isOn(block.featureSwitch) ? 1 : 0);
    tube1.configure(static_cast<float>(this->rate()), &block.tube1);
    tube2.configure(static_cast<float>(this->rate()), &block.tube2);
    // The pot takes its position as 0..1, so the default gain of 5 gives 0.5.
    volume.setup(this->rate(), tFLOAT(1000000), tFLOAT(m_variant.potCapacitance),
                 tFLOAT(snd3PreampKnob(block.gain) * 0.1f), tFLOAT(-1), true, 0);
}

template <typename tFLOAT, int tQUALITYMODE>
void snd3TwoTriodePreamp<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    ovxcClearNonFiniteStages(tonestack, tube1, tube2, volume);
}

template <typename tFLOAT, int tQUALITYMODE>
void snd3TwoTriodePreamp<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const tFLOAT g = this->outputGain;
    // The bright path follows the block's switch from the next sample on, whoever wrote it.
    const bool bright = !m_variant.switchIsBright || ovxcRecordSwitch::isOn(this->m_preset.featureSwitch);
    snd3ForEachSample<tFLOAT>(buffers, frames, channelCount, [this, g, bright](tFLOAT x, int c) {
        const tFLOAT t = tonestack.process(tube1.process(x, 1, c), c) * tFLOAT(0.15f);
        // With the bright path out, the sample is only scaled by m_mix and volume.process is not
        // run. Tiny values are flushed here and after tube2, so that they don't linger in the
        // signal.
        const tFLOAT v = ovxFlushTiny(bright ? volume.process(t, c) : volume.m_mix * t);
        return ovxFlushTiny(tube2.process(v, 1, c)) * g;
    });
}

template <typename tFLOAT, int tQUALITYMODE>
bool snd3TwoTriodePreamp<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool on)
{
    PRE_TWO_TRIODE_DATA& block = this->m_preset;
    if (this->setToneKnob(id, value, block.tonestack, tonestack))
        return true;
    // The switch id comes from the variant and is no compile-time constant, so it can't be a case
    // label below.
    if (id == m_variant.switchId)
    {
        block.featureSwitch = on ? ovxcRecordSwitch::kOn : 0;
        if (!m_variant.switchIsBright)
            tonestack.setSwitch(0, on ? 1 : 0);
        return true;
    }
    switch (id)
    {
    case OVX_PARAM_PREAMP_GAIN_1:
        // The new gain must be in the block before the level is set again, because the level case
        // reads block.gain to form outputGain.
        block.gain = value;
        volume.setPosition10(tFLOAT(snd3PreampKnob(value)));
        this->setFloat(OVX_PARAM_PREAMP_LEVEL, fixFloat(block.levelDb));
        return true;
    case OVX_PARAM_PREAMP_LEVEL:
    case OVX_PARAM_PREAMP_LEVEL_OLD:
    {
        block.levelDb = value;
        // Half a unit comes off per knob step: a level term of 0 with the knob at 5 gives 0 - 36 -
        // 2.5 = -38.5, and at 10 it gives -41.
        const double a = (double(snd3PreampLevelDb(value)) - 36.0) - 0.5 * double(snd3PreampKnob(block.gain));
        this->outputGain = tFLOAT(snd3AttenuationGain(a));
        return true;
    }
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool snd3TwoTriodePreamp<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    const PRE_TWO_TRIODE_DATA& block = this->m_preset;
    if (id == m_variant.switchId)
    {
        // A null b is allowed: the id is still answered as known, and f is left untouched.
        if (b)
            *b = ovxcRecordSwitch::isOn(block.featureSwitch);
        return true;
    }
    switch (id)
    {
    case OVX_PARAM_PREAMP_GAIN_1: return this->readFloat(block.gain, f);
    default: return this->getLevelOrToneKnob(id, block.levelDb, block.tonestack, f);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool snd3TwoTriodePreamp<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    PRE_TWO_TRIODE_DATA& block = this->m_preset;
    dialog->addTube(&block.tube1, "Input stage", &tube1, 0, 0);
    dialog->advanceColumn();
    dialog->addTonestack(&block.tonestack, "Tonestack", 0, -1, -1);
    dialog->advanceColumn();
    dialog->addTube(&block.tube2, "Triode", &tube2, 0, 0);
    dialog->advanceColumn();
    if (m_variant.closingArrow)
    {
        dialog->addPicture("tweak_arrow_right.png", "", -1, -1);
        dialog->advanceColumn();
    }
    return true;
}

// The member bodies are in this source file, so other translation units can link only against
// these two combinations, which match the header's extern declarations.
template class snd3TwoTriodePreamp<float, 0>;
template class snd3TwoTriodePreamp<double, 1>;
