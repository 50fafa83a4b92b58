/*
 * Runs each sample through two triodes, a diode clipper, a third triode and a tone stack, all set
 * from one stored settings block. The constructor fills that block with defaults, and OnPrepare
 * turns it into configured stages and linear factors. After that setParameter keeps the block and
 * the running state in step, while getParameter reads the block alone. The audio loop copies the
 * factors before its first sample; feedbackMemory carries the clipper's output from one sample to
 * the next.
 */
#include "pre_06.h"

#include "ovxcGenericNative.h"

namespace
{
constexpr const char* kSource = "SonderixGen3/pre_06";
}

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
pre_06<tFLOAT, tQUALITYMODE>::pre_06(Sn_miscNativeAccess* engine) : Frame(engine, "pre_06")
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_06<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    PRE_06_DATA& block = this->m_preset;
    block.gain1 = 5.0f;
    block.gain2 = 10.0f;
    block.levelDb = 0.0f;
    snd3ToneDefaults(block.tonestack, 5.0f, 10);
    block.tonestack.knob4 = 5.0f;

    // The returned reference points into the block, so the assignments below overwrite the stored
    // record itself; the call has to come first, or it would undo them.
    ovxcTubeRecord& s1 = snd3TubeDefaults(block.stage1, 1);
    s1.couplingFrequency = 50.0f;
    s1.secondSupplyFactor = 0.25f;
    s1.supplyVoltage = 320.0f;
    s1.cathodeTrebleBoost = 0.5f;
    s1.clipSoftness = 1.0f;
    s1.cathodeResistor = 2.7f;
    s1.cathodeCapacitor = 0.68f;
    s1.plateLoad = 100.0f;
    // This adds to the capacitance the tube defaults left instead of replacing it, so the result
    // follows any change to those defaults. The third stage's grid-cathode value works the same
    // way.
    s1.gridPlateCapacitance = s1.gridPlateCapacitance + 2.2e-11f;
    s1.gridResistor = 10.0f;

    ovxcTubeRecord& s2 = snd3TubeDefaults(block.stage2, 1);
    s2.secondSupplyFactor = 0.25f;
    s2.supplyVoltage = 320.0f;
    s2.clipSoftness = 0.0f;
    s2.cathodeResistor = 1.7f;
    s2.plateLoad = 220.0f;
    s2.gridResistor = 100.0f;
    s2.attenuationDb = 0.0f;
    s2.noCathodeCapacitor = true;

    ovxcTubeRecord& s3 = snd3TubeDefaults(block.stage3, 1);
    s3.secondSupplyFactor = 0.25f;
    s3.supplyVoltage = 320.0f;
    s3.clipSoftness = 1.0f;
    s3.cathodeResistor = 1.5f;
    s3.plateLoad = 150.0f;
    s3.gridCathodeCapacitance = s3.gridCathodeCapacitance + 4.7e-11f;
    s3.gridResistor = 27.0f;
    s3.noCathodeCapacitor = true;

    block.headroomDb = -9.0f;
    block.feedbackDb = -6.0f;
}

// Maps the knob linearly onto the pot's 0 to 10 scale: 0 gives 0.1, 5 gives 5.05 and 10 gives
// exactly 10.0, so the offset never pushes the top of the range past full scale.
template <typename tFLOAT, int tQUALITYMODE>
void pre_06<tFLOAT, tQUALITYMODE>::setVolume(Split& volume, float knob)
{
    // Gain 0 leaves the pot at 0.1 on its scale: the path is never silent.
    volume.setPosition10(tFLOAT(0.99f * snd3PreampKnob(knob) + 0.1f));
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_06<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "pre_06");
    PRE_06_DATA& block = this->m_preset;
    stage1.configure(static_cast<float>(this->rate()), &block.stage1);
    stage2.configure(static_cast<float>(this->rate()), &block.stage2);
    stage3.configure(static_cast<float>(this->rate()), &block.stage3);
    this->configureTonestack(tonestack, this->rate(), block.tonestack);
    snd3ConfigureDiode(diode, this->rate(), 11);

    const float k = ovxDbToLinear(heldDb(block.headroomDb));
    headroom = tFLOAT(k);
    // The clipper divides by the headroom before the diode and multiplies by it afterwards. At the
    // default -9 dB, k is about 0.355 and its inverse about 2.82, so less headroom drives the
    // diode harder. A k of 0 gets the inverse 1, which avoids an infinite factor; the later
    // product with k is then silent.
    inverseHeadroom = k == 0.0f ? tFLOAT(1) : tFLOAT(1) / tFLOAT(k);

    // The starting position is a fraction of full scale, so a stored gain of 5 becomes 0.5.
    // Comparing addresses picks the gain that belongs to each pot.
    for (Split* volume : {&volume1, &volume2})
        volume->setup(this->rate(), tFLOAT(1000000), tFLOAT(2.2e-10f),
                      tFLOAT(snd3PreampKnob(volume == &volume1 ? block.gain1 : block.gain2) * 0.1f), tFLOAT(-1),
                      true, 0);
    this->setFloat(OVX_PARAM_PREAMP_GAIN_1, fixFloat(block.gain1));
    this->setFloat(OVX_PARAM_PREAMP_GAIN_2, fixFloat(block.gain2));
    // Output kept from an earlier run must not enter the second triode with the first new sample.
    feedbackMemory[0] = feedbackMemory[1] = 0;
    feedback = tFLOAT(ovxDbToLinear(heldDb(block.feedbackDb)));
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_06<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    // feedbackMemory belongs in this list because it closes a loop: a NaN left there would pass
    // through the second triode and the diode and be stored again.
    ovxcClearNonFiniteStages(stage1, stage2, stage3, tonestack, volume1, volume2, feedbackMemory);
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_06<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const tFLOAT g = this->outputGain;
    const tFLOAT k = headroom;
    const tFLOAT invK = inverseHeadroom;
    // At the default -6 dB the feedback factor is about 0.501, so roughly 0.01 of the clipper's
    // output returns.
    const tFLOAT loop = tFLOAT(0.02f) * feedback;
    // The first pot acts as a plain factor here, whereas the second one runs its own filter for
    // each sample.
    const tFLOAT m1 = volume1.m_mix;
    snd3ForEachSample<tFLOAT>(buffers, frames, channelCount, [&](tFLOAT x, int c) {
        const tFLOAT y1 = stage1.process(x * tFLOAT(0.125f), 1, c);
        // The memory is read here and written only after the diode, which gives the loop its delay
        // of one sample. It has two elements, so the channel index must be 0 or 1.
        const tFLOAT y2 = stage2.process(y1 * m1 + loop * feedbackMemory[c], 1, c);
        const tFLOAT v = volume2.process(y2, c) * invK;
        const tFLOAT d = diode.process(v) * k;
        feedbackMemory[c] = d;
        // Only the third triode's input is flushed; the feedback path keeps the diode result as it
        // came.
        const tFLOAT y4 = stage3.processOversampled(ovxFlushTiny(d), 1, c);
        return ovxFlushTiny(tonestack.process(y4, c)) * g;
    });
}

template <typename tFLOAT, int tQUALITYMODE>
bool pre_06<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool)
{
    PRE_06_DATA& block = this->m_preset;
    // Tone knobs are tried first, and an id they claim never reaches the switch.
    if (this->setToneKnob(id, value, block.tonestack, tonestack))
        return true;
    switch (id)
    {
    case OVX_PARAM_PREAMP_GAIN_1:
        // The block keeps the value as given; the limit to the knob's range is applied in
        // setVolume, so getParameter reads back the number that was set.
        block.gain1 = value;
        setVolume(volume1, value);
        this->setFloat(OVX_PARAM_PREAMP_LEVEL, fixFloat(block.levelDb));
        return true;
    case OVX_PARAM_PREAMP_GAIN_2:
        block.gain2 = value;
        setVolume(volume2, value);
        this->setFloat(OVX_PARAM_PREAMP_LEVEL, fixFloat(block.levelDb));
        return true;
    case OVX_PARAM_PREAMP_LEVEL:
    case OVX_PARAM_PREAMP_LEVEL_OLD:
        block.levelDb = value;
        // A fixed 40 dB comes off the level before conversion, so a panel level of 0 dB is
        // converted as -40 dB.
        this->outputGain = tFLOAT(snd3AttenuationGain(snd3PreampLevelDb(value) - 40.0f));
        return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool pre_06<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    const PRE_06_DATA& block = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_PREAMP_GAIN_1: return this->readFloat(block.gain1, f);
    case OVX_PARAM_PREAMP_GAIN_2: return this->readFloat(block.gain2, f);
    default: return this->getLevelOrToneKnob(id, block.levelDb, block.tonestack, f);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool pre_06<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    // The dialog receives addresses of block fields and running stages, so this module must
    // outlive the dialog's use of them.
    PRE_06_DATA& block = this->m_preset;
    dialog->addTube(&block.stage1, "Triode", &stage1, 0, 0);
    dialog->advanceColumn();
    dialog->addTube(&block.stage2, "Triode", &stage2, 0, 0);
    dialog->advanceColumn();
    dialog->addDB(&block.headroomDb, &headroom, &inverseHeadroom, 1,
                  "Clipping diode headroom. Greater value = less clipping.");
    dialog->advanceColumn();
    dialog->addPicture("tweak_qvr410diodes.png", "Diode clipping circuit", -1, -1);
    dialog->advanceColumn();
    // Feedback has no reciprocal to maintain, so a typed null stands where the headroom editor
    // gets inverseHeadroom.
    dialog->addDB(&block.feedbackDb, &feedback, static_cast<tFLOAT*>(nullptr), 1, "Diode negative feedback.");
    dialog->advanceColumn();
    dialog->addTube(&block.stage3, "Triode", &stage3, 0, 0);
    dialog->advanceColumn();
    dialog->addTonestack(&block.tonestack, "Tonestack", 0, -1, -1);
    dialog->advanceColumn();
    return true;
}

void pre_06_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("pre_06", pre_06, OVX_CATEGORY_PREAMPS);
}

template class pre_06<float, 0>;
template class pre_06<double, 1>;
