/*
 * Shapes a guitar preamp from three triodes in a row, with a volume control after the first and a
 * tonestack after the last. A peak filter lifts a band before the tubes and a matching one lowers
 * it behind them. The preset block is the source for everything: writeDefaults fills it, OnPrepare
 * builds the stages from it, and setParameter updates the block and the running stage together.
 * The gain knob also acts on the output level, so the two parameters are tied and their order of
 * update matters.
 */
#include "pre_01.h"

#include "ovxcGenericNative.h"
#include "ovxcFilterHistory.h"

namespace
{
constexpr const char* kSource = "SonderixGen3/pre_01";
}

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
pre_01<tFLOAT, tQUALITYMODE>::pre_01(Sn_miscNativeAccess* engine)
    : Frame(engine, "pre_01"), preFilter(1, 44100), postFilter(1, 44100)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_01<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    PRE_01_DATA& block = this->m_preset;
    block.gain = 3.0f;
    block.levelDb = 0.0f;
    // The two filters mirror each other, 6 against -6 at the same frequency and Q. The tubes are
    // driven harder around 1445, while the cut behind them takes the lift back out of the
    // undistorted signal.
    snd3SetFilterRecord(block.preShape, 1445.0f, 6.0f, 0.7f, OVX_FILTER_EQUALIZER);
    snd3SetFilterRecord(block.postShape, 1445.0f, -6.0f, 0.7f, OVX_FILTER_EQUALIZER);
    snd3ToneDefaults(block.tonestack, 5.0f, 0);

    // snd3TubeDefaults returns a reference into the block, so the lines below change the stored
    // record. Fields not named here, such as gridResistor for this tube, keep what that call left
    // in them.
    ovxcTubeRecord& t1 = snd3TubeDefaults(block.tube1, 1);
    t1.supplyVoltage = 175.0f;
    t1.clipLimit = 1.0f;
    t1.clipSoftness = 1.0f;
    t1.cathodeResistor = 4.0f;
    t1.cathodeCapacitor = 25.0f;
    t1.plateLoad = 47.0f;
    t1.attenuationDb = -9.0f;

    ovxcTubeRecord& t2 = snd3TubeDefaults(block.tube2, 1);
    t2.supplyVoltage = 375.0f;
    t2.clipLimit = 5.0f;
    t2.clipSoftness = 1.0f;
    t2.cathodeCapacitor = 10.0f;
    t2.plateLoad = 67.0f;
    t2.gridResistor = 2.0f;
    t2.attenuationDb = -8.0f;

    ovxcTubeRecord& t3 = snd3TubeDefaults(block.tube3, 1);
    t3.supplyVoltage = 375.0f;
    t3.clipLimit = 1.0f;
    t3.clipSoftness = 1.0f;
    t3.plateLoad = 68.0f;
    t3.gridResistor = 2.0f;
    t3.noCathodeCapacitor = true;
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_01<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "pre_01");
    PRE_01_DATA& block = this->m_preset;
    // setup takes the knob as a fraction, so a knob value of 3 becomes 0.3, while setPosition10 in
    // setParameter takes the 3 itself. This call comes before the gain is applied below, because
    // that moves the volume control.
    volume.setup(this->rate(), tFLOAT(1000000), tFLOAT(1e-10f), tFLOAT(snd3PreampKnob(block.gain) * 0.1f),
                 tFLOAT(-1), true, 0);
    this->setFloat(OVX_PARAM_PREAMP_GAIN, fixFloat(block.gain));
    this->setFloat(OVX_PARAM_PREAMP_LEVEL, fixFloat(block.levelDb));
    this->configureTonestack(tonestack, this->rate(), block.tonestack);
    tube1.configure(static_cast<float>(this->rate()), &block.tube1);
    tube2.configure(static_cast<float>(this->rate()), &block.tube2);
    tube3.configure(static_cast<float>(this->rate()), &block.tube3);
    ovxcRedesign(preFilter, [&](auto& f) { snd3DesignFromRecord(f, this->rate(), block.preShape); });
    ovxcRedesign(postFilter, [&](auto& f) { snd3DesignFromRecord(f, this->rate(), block.postShape); });
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_01<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    // Lists the parts that carry state from sample to sample; a stage added to processBlock should
    // be added here as well.
    ovxcClearNonFiniteStages(preFilter, postFilter, tonestack, tube1, tube2, tube3, volume);
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_01<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const tFLOAT g = this->outputGain;
    snd3ForEachSample<tFLOAT>(buffers, frames, channelCount, [this, g](tFLOAT x, int c) {
        // The input is cut to a quarter first, so a full-scale 1 reaches the filter as 0.25.
        tFLOAT y = preFilter.processBiquad(tFLOAT(0.25f) * x, c);
        // The constant 1 stands where the power sections pass a supply level: the preamp has no
        // supply that sags.
        y = tube1.process(y, 1, c);
        y = volume.process(y, c);
        y = tube2.process(y, 1, c);
        y = tube3.process(y, 1, c);
        y = tonestack.process(y, c);
        return postFilter.processBiquad(y, c) * g;
    });
}

template <typename tFLOAT, int tQUALITYMODE>
bool pre_01<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool)
{
    PRE_01_DATA& block = this->m_preset;
    // Tone knobs are tried first; once one has taken the id, the switch is not reached.
    if (this->setToneKnob(id, value, block.tonestack, tonestack))
        return true;
    switch (id)
    {
    case OVX_PARAM_PREAMP_GAIN:
        // The new gain must be stored before the level is applied again, because the level case
        // reads block.gain.
        block.gain = value;
        volume.setPosition10(tFLOAT(snd3PreampKnob(value)));
        // The output level falls as the gain rises.
        this->setFloat(OVX_PARAM_PREAMP_LEVEL, fixFloat(block.levelDb));
        return true;
    case OVX_PARAM_PREAMP_LEVEL:
    case OVX_PARAM_PREAMP_LEVEL_OLD:
        block.levelDb = value;
        // Each step of gain takes one off the sum. With the helpers passing their values through,
        // level 0 gives 0 - 32 - 3 = -35 at gain 3 and -40 at gain 8.
        this->outputGain =
            tFLOAT(snd3AttenuationGain(snd3PreampLevelDb(value) - 32.0f - snd3PreampKnob(block.gain)));
        return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool pre_01<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    const PRE_01_DATA& block = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_PREAMP_GAIN: return this->readFloat(block.gain, f);
    // Gain is the one value particular to this preamp; the shared helper looks up the level and
    // the tone knobs.
    default: return this->getLevelOrToneKnob(id, block.levelDb, block.tonestack, f);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool pre_01<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    PRE_01_DATA& block = this->m_preset;
    // The two helpers keep picture and column step together, so the pages come out from left to
    // right in the order processBlock runs the stages.
    auto next = [dialog] { dialog->advanceColumn(); };
    auto arrow = [&] {
        dialog->addPicture("tweak_arrow_right.png", "", -1, -1);
        next();
    };
    // Frequency and level of the pre-shape peak are editable; its gain, Q and type are the circuit's.
    dialog->addGenfilter(&block.preShape, &preFilter, 1, "Pre-shape filter", 22);
    next();
    arrow();
    dialog->addTube(&block.tube1, "Triode", &tube1, 0, 0);
    next();
    arrow();
    dialog->addPicture("tweak_gain.png", "", -1, -1);
    next();
    arrow();
    dialog->addTube(&block.tube2, "Triode", &tube2, 0, 0);
    next();
    dialog->addTube(&block.tube3, "Triode", &tube3, 0, 0);
    next();
    arrow();
    dialog->addTonestack(&block.tonestack, "Tonestack", 0, -1, -1);
    next();
    dialog->addGenfilter(&block.postShape, &postFilter, 1, "Post filter", 0);
    next();
    arrow();
    return true;
}

void pre_01_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("pre_01", pre_01, OVX_CATEGORY_PREAMPS);
}

// Code for other template arguments is not generated here, so using them would fail at link time.
template class pre_01<float, 0>;
template class pre_01<double, 1>;
