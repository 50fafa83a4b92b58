/*
 * Plays audio through an amp with two voicings that share the tubes, supply and transformer but
 * differ in filter, drive factor and level around the output pair. Drive changes compute the
 * factors for both voicings, so the clean switch merely selects one. OnPrepare brings the stages
 * and derived values in line with the preset block, and processBlock then runs without touching
 * the block. The supply closes a loop from the output pair back to the input triode, so gain
 * changes inside that path affect stability as well as loudness.
 */
#include "power_02.h"

#include "ovxcGenericNative.h"
#include "ovxcNonFiniteState.h"
#include "ovxSuiteExclusions.h"
#include "ovxcFilterHistory.h"

#include <algorithm>

namespace
{
constexpr const char* kSource = "SonderixGen3/power_02";
constexpr float kOutputOffsetDb = 34.0f;
// The clean voicing's pair, driven gently and made up 32 times, drains the supply that feeds the
// input triode, whose plate follows the supply into the drive. Past the drive knob's 9.5 that loop
// outgrows its losses: a note rings on at some 14 Hz for many seconds, and from 9.85 on the amp
// motorboats with nothing played, its swing filling the pair. That voicing's drive into the second
// triode stops there; the output level still follows the knob.
constexpr float kCleanDriveLimit = 9.5f;
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
power_02<tFLOAT, tQUALITYMODE>::power_02(Sn_miscNativeAccess* engine)
    : Frame(engine, "power_02"), cleanFilter(1, 44100), normalFilter(1, 44100), shapeFilter(1, 44100)
{
    // The filters are built with a placeholder rate of 44100; OnPrepare designs them again for the
    // actual rate.
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void power_02<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    Power02PresetBlock& b = this->m_preset;
    b.drive = 2.0f;
    b.outputAdjust = 0.0f;

    Frame::Tube::setDefaultRecord(1, b.inputTriode);
    b.inputTriode.dynamicBiasAmount = 3.0f;
    b.inputTriode.clipLimit = 5.0f;
    b.inputTriode.attenuationDb = -6.0f;

    Frame::Tube::setDefaultRecord(2, b.triode);
    b.triode.dynamicBiasAmount = 3.0f;
    b.triode.clipLimit = 4.5f;
    b.triode.attenuationDb = -3.0f;

    Frame::Tube::setDefaultRecord(15, b.outputTubes);
    b.outputTubes.noCathodeCapacitor = true;
    b.outputTubes.cathodeCapacitor = 0.01f;

    b.compressor.thresholdDb = 15.0f;
    b.compressor.knee = 20.0f;
    b.compressor.smoothingMs = 250.0f;

    snd3SetFilterRecord(b.shapeFilter, 80.0f, 5.0f, 0.5f, OVX_FILTER_LOW_SHELF);
    snd3SetFilterRecord(b.cleanFilter, 2350.0f, 0.0f, 0.4f, OVX_FILTER_EQUALIZER);
    snd3SetFilterRecord(b.normalFilter, 375.0f, -6.0f, 0.7f, OVX_FILTER_LOW_SHELF);
    // Set after the call above, so that the record keeps this level. As an amplitude, 16 dB is
    // about 6.3 times.
    b.normalFilter.levelDb = 16.0f;
    // Agrees with cleanActive, which starts as true in the class; OnPrepare later copies this word
    // into it.
    b.clean = ovxcRecordSwitch::kOn;

    Frame::Transformer::setDefaultRecord(3, b.transformer);
    Frame::Supply::setDefaultRecord(4, &b.supply);
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_02<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    Power02PresetBlock& b = this->m_preset;
    // Both voicing filters get a page whichever voicing is active, so the idle one can be edited
    // too.
    dialog->addGenfilter(&b.cleanFilter, &cleanFilter, 1, "\"Clean\" filter", 0);
    dialog->addGenfilter(&b.normalFilter, &normalFilter, 1, "\"Normal\" filter", 0);
    dialog->advanceColumn();
    dialog->addTube(&b.inputTriode, "Input Triode", &inputTriodeStage, 0, 0);
    dialog->advanceColumn();
    for (const char* picture : {"tweak_arrow_right.png", "tweak_gain.png", "tweak_arrow_right.png"})
    {
        dialog->addPicture(picture, "", -1, -1);
        // Advancing inside the loop also closes the last picture's column, so the triode starts in
        // a new one.
        dialog->advanceColumn();
    }
    dialog->addTube(&b.triode, "Triode", &triodeStage, 0, 0);
    dialog->advanceColumn();
    dialog->addTube(&b.outputTubes, "Push-Pull Pentodes", &outputStage, 0, 0);
    dialog->advanceColumn();
    dialog->addGenfilter(&b.shapeFilter, &shapeFilter, 1, "Shape", 0);
    dialog->advanceColumn();
    dialog->addPowerSupply(&b.supply, &powerSupply);
    dialog->addTransformer(&b.transformer);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void power_02<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "power_02");
    Power02PresetBlock& b = this->m_preset;
    // The drive factors and the output gain are derived values outside the block, so these calls
    // are what carries a newly loaded block into them.
    this->setFloat(OVX_PARAM_POWER_DRIVE, fixFloat(b.drive));
    this->setFloat(OVX_PARAM_POWER_OUTPUT, fixFloat(b.outputAdjust));
    // Decodes the stored switch word once, so that the audio loop only has to test a bool.
    cleanActive = ovxcRecordSwitch::isOn(b.clean);
    inputTriodeStage.configure(this->getHostSampleRate(), &b.inputTriode);
    triodeStage.configure(this->getHostSampleRate(), &b.triode);
    outputStage.configure(this->getHostSampleRate(), &b.outputTubes);
    ovxcRedesign(cleanFilter, [&](auto& f) { snd3DesignFromRecord(f, this->sampleRate(), b.cleanFilter); });
    ovxcRedesign(normalFilter, [&](auto& f) { snd3DesignFromRecord(f, this->sampleRate(), b.normalFilter); });
    for (auto& compressor : compressors)
        compressor.setup(this->sampleRate(), b.compressor, true);
    ovxcRedesign(shapeFilter, [&](auto& f) { snd3DesignFromRecord(f, this->sampleRate(), b.shapeFilter); });
    // The supply must be configured before the transformer, which takes the sag depth from it. The
    // tubes above take nothing from it while being configured, so they may come earlier.
    powerSupply.configure(this->sampleRate(), &b.supply);
    outputTransformer.configure(this->sampleRate(), b.transformer, b.outputTubes.circuit == OVX_TUBE_SINGLE_ENDED,
                                snd3SagDepth(powerSupply));
}

template <typename tFLOAT, int tQUALITYMODE>
void power_02<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    // Both voicing filters are listed although only one runs at a time, because the idle one still
    // holds state from its last use.
    ovxcClearNonFiniteStages(inputTriodeStage, triodeStage, outputStage, cleanFilter, normalFilter, shapeFilter,
                             outputTransformer, powerSupply, compressors[0], compressors[1]);
}

template <typename tFLOAT, int tQUALITYMODE>
void power_02<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    // The flag is read once per block, so drive factor and filter branch always belong to the same
    // voicing. Mixing them would send the unlimited drive into the clean path.
    const bool clean = cleanActive;
    const tFLOAT drive = clean ? cleanDriveFactor : driveFactor;
    const tFLOAT gain = outputGain;
    snd3ForEachSample(buffers, frames, channelCount, [&](tFLOAT x, int c) {
        // This level still reflects the previous sample's load. It also feeds the input triode,
        // which is where the loop described at kCleanDriveLimit closes.
        const tFLOAT s = powerSupply.getStageSupply(0, c);
        const tFLOAT d = s * s;
        const tFLOAT y1 = inputTriodeStage.process(x, d, c);
        const tFLOAT y2 = triodeStage.process(y1 * drive, d, c);
        // The compressor follows the second triode, so it levels the signal after the drive has
        // shaped it. With two compressors, c must be 0 or 1.
        const tFLOAT y3 = compressors[c].processSample(y2);
        tFLOAT a;
        if (clean)
        {
            // The clean voicing drives the pair gently and makes the level up afterwards.
            const tFLOAT f = cleanFilter.processBiquad(y3, c) * tFLOAT(0.125f);
            // For a signal small enough to pass the pair linearly, the two factors come to 0.125 *
            // 32 = 4. The factor 32 is part of a, so the supply is loaded with the raised level.
            a = tFLOAT(32) * outputStage.processPushPull(f, -f, d, c);
        }
        else
        {
            const tFLOAT f = normalFilter.processBiquad(y3, c);
            a = outputStage.processPushPull(f, -f, d, c);
        }
        // The supply takes the pair's full output here, and only after the tubes have run, so the
        // load acts from this channel's next sample on.
        powerSupply.processSample(a, c);
        powerSupply.recover(c);
        const tFLOAT t = outputTransformer.process(a, c, d, nullptr);
        // The output gain is applied inside the flush, so a product that becomes tiny through a
        // low gain is flushed as well.
        return ovxFlushTiny(shapeFilter.processBiquad(t, c) * gain);
    });
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_02<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool on)
{
    Power02PresetBlock& b = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_POWER_DRIVE:
    {
        // Kept as given and stored first, because the output level set below reads b.drive.
        b.drive = value;
        const float knob = snd3PowerKnob(value);
        driveFactor = snd3PowerDriveCurve<tFLOAT, tQUALITYMODE>(knob / 10.0f);
        // With the knob at 10 the normal voicing's curve gets 1.0 and this one 0.95; up to 9.5 the
        // two factors are equal.
        cleanDriveFactor = snd3PowerDriveCurve<tFLOAT, tQUALITYMODE>(std::min(knob, kCleanDriveLimit) / 10.0f);
        // The output level falls with the drive.
        this->setFloat(OVX_PARAM_POWER_OUTPUT, fixFloat(b.outputAdjust));
        return true;
    }
    case OVX_PARAM_POWER_OUTPUT:
    case OVX_PARAM_POWER_OUTPUT_OLD:
        b.outputAdjust = value;
        // Half the drive is added to the offset: a drive of 2 gives 34 + 1 = 35, and a drive of 10
        // gives 39.
        outputGain = tFLOAT(snd3OffsetLevelGain(value, kOutputOffsetDb + snd3PowerKnob(b.drive) / 2.0f));
        return true;
    case OVX_PARAM_POWER_CLEAN:
        // The block word and the running flag change together, so the choice is heard from the
        // next block on and is also kept in the preset.
        b.clean = on ? ovxcRecordSwitch::kOn : 0;
        cleanActive = on;
        return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_02<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* on)
{
    // The switch is answered through the bool pointer, which must be valid for this id; the other
    // ids go through the float table below.
    if (id == OVX_PARAM_POWER_CLEAN)
    {
        *on = ovxcRecordSwitch::isOn(this->m_preset.clean);
        return true;
    }
    return this->readField({
                               {OVX_PARAM_POWER_DRIVE, -1, &Power02PresetBlock::drive},
                               {OVX_PARAM_POWER_OUTPUT, OVX_PARAM_POWER_OUTPUT_OLD, &Power02PresetBlock::outputAdjust},
                           },
                           id, f);
}

OVX_SUITE_EXCLUSION("power_02", ovxSuiteCheck::hostilePresets, kSnd3PowerAmpDamagedRecords);
// The supply starts empty after OnPrepare and has to charge, so the at-rest check does not suit
// this amp.
OVX_SUITE_EXCLUSION("power_02", ovxSuiteCheck::startsAtRest, kOvxcSupplyChargesAtPrepareReason);

void power_02_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("power_02", power_02, OVX_CATEGORY_POWERAMPS);
}

// Single precision goes with quality mode 0 and double with mode 1; any other pair would compile
// against the header but fail to link.
template class power_02<float, 0>;
template class power_02<double, 1>;
