/*
 * Runs sound through a three-path amplifier and keeps its settings in one preset block.
 * setParameter stores a knob's raw value in the block and derives the runtime gain from it;
 * OnPrepare replays the stored knobs through setParameter, then configures the stages from the
 * same block. processBlock works in two steps: a head that needs no supply voltage, then the rest,
 * which reads the supply levels and loads the supply with its own output. OnPrepare has to come
 * first, since the gains start at 0.
 */
#include "amp_01.h"

#include "ovxcGenericNative.h"

#include "ovxCrackers.h"
#include "ovxStoredRecords.h"
#include "ovxSuiteExclusions.h"
#include "ovxTweakPages.h"
#include "ovxcNonFiniteState.h"
#include "ovxcFilterHistory.h"

namespace
{
constexpr const char* kSource = "SonderixGen3/amp_01";

constexpr float kCleanLowCut = 75.0f;   // Hz, the clean path's high pass
constexpr float kDiodeLowCut = 175.0f;  // Hz, the diode path's first high pass

// The gain-following corners of the diode and tube paths' low passes, in Hz, for a knob held to
// its range: each path's low pass follows that path's own gain.
float diodeGainCorner(float knob) { return (10.0f - knob) * 400.0f + 2200.0f; }
// Both corners fall as the gain rises, so a hotter path is also darker: the diode path goes from
// 6200 Hz at knob 0 to 2200 Hz at 10, the tube path from 5500 Hz to 2500 Hz.
float tubeGainCorner(float knob) { return (10.0f - knob) * 300.0f + 2500.0f; }

void writeFilter(ovxcFilterRecord& r, float hz, float gainDb, float q, float levelDb, std::int32_t type)
{
    snd3SetFilterRecord(r, hz, gainDb, q, type);
    r.levelDb = levelDb;
}
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
amp_01<tFLOAT, tQUALITYMODE>::amp_01(Sn_miscNativeAccess* engine) : Base(engine)
{
    // A virtual call made in a constructor lands in this class's own version, and the base is
    // already built, so m_preset can be written.
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_01<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    Amp01PresetBlock& b = this->m_preset;
    b.cleanGain = 10.0f;
    b.diodeGain = 5.0f;
    b.tubeGain = 10.0f;
    b.outputLevel = 0.0f;
    b.powerAmpDrive = 5.0f;
    b.cleanBlend = b.diodeBlend = b.tubeBlend = 3.0f;
    writeFilter(b.inputFilter, 1820.0f, 18.0f, 0.4f, -12.0f, OVX_FILTER_EQUALIZER);
    writeFilter(b.diodeHighPass, 150.0f, 0.0f, 0.5f, 0.0f, OVX_FILTER_HIGH_PASS);
    writeFilter(b.diodeLowPass, 1800.0f, 0.0f, 0.5f, 0.0f, OVX_FILTER_LOW_PASS);
    writeFilter(b.diodePostFilter, 5500.0f, 0.0f, 0.7f, 0.0f, OVX_FILTER_LOW_PASS);
    writeFilter(b.outputMidFilter, 450.0f, -16.0f, 10.0f, 0.0f, OVX_FILTER_EQUALIZER);
    b.tonestack.bass = b.tonestack.middle = b.tonestack.treble = 5.0f;
    b.tonestack.knob4 = 0.0f;
    b.tonestack.typeId = 0;  // "British"
    writeFilter(b.character, 120.0f, 6.0f, 0.3f, -8.0f, OVX_FILTER_LOW_SHELF);
    // These two corners do not last: OnPrepare sends the stored gains through setParameter, which
    // overwrites them before the filters are designed. With the defaults above, diode gain 5 gives
    // 5 * 400 + 2200 = 4200 Hz and tube gain 10 gives 2500 Hz.
    writeFilter(b.diodeGainFilter, 1000.0f, 0.0f, 0.5f, 0.0f, OVX_FILTER_LOW_PASS);
    writeFilter(b.tubeGainFilter, 1000.0f, 0.0f, 0.5f, 0.0f, OVX_FILTER_LOW_PASS);
    ovxcDiode<tFLOAT, tQUALITYMODE>::setDefaultRecord(4, &b.diode);
    snd3AmpInputTube::setDefaultRecord(1, b.preampStage1);  // "12AX7 / ECC83 Triode (Syl)"
    Tube::setDefaultRecord(1, b.preampStage2);
    // Single fields are changed after setDefaultRecord, so that its defaults do not replace them.
    b.preampStage2.clipSoftness = 1.0f;
    b.preampStage2.attenuationDb = -16.0f;
    Tube::setDefaultRecord(8, b.powerAmpPentode);  // "EL84 Pentode", push-pull
    ovxcPowerSupply<tFLOAT, tQUALITYMODE>::setDefaultRecord(4, &b.powerSupply);  // "Diode stiff"
    ovxcTransformer<tFLOAT, tQUALITYMODE>::setDefaultRecord(5, b.transformer);
    ovxcSignalIO<tFLOAT, tQUALITYMODE>::setDefaultRecord(&b.signalIO);
    b.signalIO.nominalInputLevel = 1.0f;
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_01<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "amp_01");
    Amp01PresetBlock& b = this->m_preset;
    const float fs = this->getHostSampleRate();
    const tFLOAT rate = tFLOAT(fs);
    ioStage.prepare(rate, &b.signalIO);

    // The gains write the corners of their paths' low passes into the block before the filters
    // are designed from it.
    using ovxCrackers::fixFloat;
    this->setFloat(OVX_PARAM_AMP_GAIN1, fixFloat(b.cleanGain));
    this->setFloat(OVX_PARAM_AMP_GAIN2, fixFloat(b.diodeGain));
    this->setFloat(OVX_PARAM_AMP_GAIN3, fixFloat(b.tubeGain));
    this->setFloat(OVX_PARAM_AMP_OUTPUT, fixFloat(b.outputLevel));
    this->setFloat(OVX_PARAM_AMP_BLEND1, fixFloat(b.cleanBlend));
    this->setFloat(OVX_PARAM_AMP_BLEND2, fixFloat(b.diodeBlend));
    this->setFloat(OVX_PARAM_AMP_BLEND3, fixFloat(b.tubeBlend));
    this->setFloat(OVX_PARAM_AMP_DRIVE, fixFloat(b.powerAmpDrive));

    // The preamp tubes' second tables follow the supply's voltage ratio (written into the block).
    supply.configure(rate, &b.powerSupply);
    // A factor that came with a preset is replaced at each prepare. The tubes are configured
    // afterwards so that they see the new one.
    b.preampStage1.secondSupplyFactor = supply.getVoltageRatio();
    b.preampStage2.secondSupplyFactor = supply.getVoltageRatio();
    preampTube1.configure(fs, &b.preampStage1);
    preampTube2.configure(fs, &b.preampStage2);
    powerTube.configure(fs, &b.powerAmpPentode);

    ovxcRedesign(inputBiquad, [&](auto& f) { snd3DesignFromRecord(f, rate, b.inputFilter); });
    ovxcRedesign(diodeHighPassBiquad, [&](auto& f) { snd3DesignFromRecord(f, rate, b.diodeHighPass); });
    ovxcRedesign(diodeLowPassBiquad, [&](auto& f) { snd3DesignFromRecord(f, rate, b.diodeLowPass); });
    ovxcRedesign(diodePostBiquad, [&](auto& f) { snd3DesignFromRecord(f, rate, b.diodePostFilter); });
    ovxcRedesign(outputMidBiquad, [&](auto& f) { snd3DesignFromRecord(f, rate, b.outputMidFilter); });
    ovxcRedesign(diodeGainBiquad, [&](auto& f) { snd3DesignFromRecord(f, rate, b.diodeGainFilter); });
    ovxcRedesign(tubeGainBiquad, [&](auto& f) { snd3DesignFromRecord(f, rate, b.tubeGainFilter); });
    // These two corners are constants without a record in the preset, so the filters are set up by
    // hand. They were constructed as equalizers, hence the explicit type.
    for (auto [filter, corner] : {std::pair{&cleanHighPass, kCleanLowCut}, std::pair{&diodeInputHighPass, kDiodeLowCut}})
    {
        filter->setSampleRate(rate);
        filter->setFrequency(tFLOAT(corner));
        filter->setType(OVX_FILTER_HIGH_PASS);
        filter->setGainDb(tFLOAT(0));
        filter->setQ(tFLOAT(0.5f));
    }
    ovxcRedesign(characterBiquad, [&](auto& f) { snd3DesignFromRecord(f, rate, b.character); });
    // The transformer takes the supply's sag depth, so supply.configure must already have run.
    outTransformer.configure(rate, b.transformer, snd3AmpSingleEnded(b.powerAmpPentode), snd3AmpSagDepth(supply));
    toneCircuit.configure(rate, b.tonestack);
    clipper.configure(rate, &b.diode, true);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_01<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    // A NaN or an infinity in a recursive filter's memory keeps feeding itself, so a new stage
    // that has a memory belongs in this list too.
    ovxcClearNonFiniteStages(ioStage.m_inputFilters, ioStage.m_outputFilters, inputBiquad, diodeHighPassBiquad,
                             diodeLowPassBiquad, diodePostBiquad, outputMidBiquad, cleanHighPass, diodeInputHighPass,
                             toneCircuit, characterBiquad, diodeGainBiquad, tubeGainBiquad, preampTube1, preampTube2,
                             powerTube, supply, outTransformer);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_01<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const tFLOAT clean = cleanPathGain, diode = diodePathGain, tube = tubePathGain;
    const tFLOAT cleanShare = cleanMix, diodeShare = diodeMix, tubeShare = tubeMix;
    const tFLOAT drive = driveGain;
    const tFLOAT level = outputGain;
    // The clean and diode paths, merged as far as they go, and the tube path's input stage run at
    // full supply, a run ahead of the rest.
    struct Head
    {
        // The two values cannot be added yet: the tube path still has to pass its second stage,
        // which needs a supply level read in the later step.
        tFLOAT merged, tube;
    };
    // Three branches start from the same filtered value a. The diode gain acts before the clipper
    // and so sets how hard it is driven; the tube path gets no gain here, as its knob acts between
    // the two tubes.
    const auto head = [&](tFLOAT x, int, int c) {
        const tFLOAT a = inputBiquad.processBiquad(ioStage.processInput(x, c), c);
        const tFLOAT k = cleanHighPass.processFirstOrder(a * clean, c);

        tFLOAT d = diodeInputHighPass.processFirstOrder(a * diode, c);
        d = diodeGainBiquad.processBiquad(d, c);
        d = diodeHighPassBiquad.processBiquad(d, c);
        d = clipper.process(diodeLowPassBiquad.processBiquad(d, c));
        d = diodePostBiquad.processBiquad(d, c);

        const tFLOAT t = snd3AmpHold(snd3AmpInputStage(preampTube1, tubeGainBiquad.processBiquad(a, c), c));
        // The diode path enters the merge with six times its share.
        return Head{k * cleanShare + tFLOAT(2) * d * diodeShare * tFLOAT(3), t};
    };
    snd3ForEachSampleAhead(buffers, frames, channelCount, head, [&](const Head& h, int, int c) {
        tFLOAT s0, s1, s2;
        // The levels are read before the supply is touched, so this sample's load first shows in
        // the next sample's levels. s2 feeds the second preamp tube, s1 the power tube and s0 the
        // transformer.
        snd3AmpSupplyLevels(supply, c, s0, s1, s2);
        const tFLOAT t = snd3AmpHold(preampTube2.process(h.tube * tube, s2, c));
        // The tube path joins here, weighted by its blend alone. With both blends at 3 the shares
        // are 0.09, so the diode signal counts 6 * 0.09 = 0.54 and the tube signal 0.09.
        const tFLOAT m = snd3AmpHold(toneCircuit.process(h.merged + t * tubeShare, c));
        const tFLOAT v = m * drive * tFLOAT(0.1f);
        tFLOAT y = snd3AmpHold(powerTube.processPushPull(v, -v, s1, c));
        // This model's supply recharges first, then the output's load drains it.
        supply.recover(c);
        // The load is the power tube's output before the filters that follow, so the Character and
        // mid filters do not change how far the supply sags.
        supply.processSample(y, c);
        y = outputMidBiquad.processBiquad(characterBiquad.processBiquad(y, c), c);
        y = snd3AmpHold(outTransformer.process(y, c, s0, nullptr));
        y = ioStage.processOutput(y, c);
        // y * level is formed in the sample type and just the last factor in double; regrouping
        // them can change the float version's last bits.
        return static_cast<tFLOAT>(static_cast<double>(y * level) * 0.79);
    });
    for (Filter* f : {&diodeInputHighPass, &diodeGainBiquad, &diodeHighPassBiquad, &diodeLowPassBiquad, &diodePostBiquad})
        snd3AmpFlushHistory(*f);
}

template <typename tFLOAT, int tQUALITYMODE>
tFLOAT amp_01<tFLOAT, tQUALITYMODE>::blendMix(float stored) noexcept
{
    // Squaring makes the blend finer at the low end: a stored 3 gives 0.3 * 0.3 = 0.09, 5 gives
    // 0.25 and 10 gives 1.
    const tFLOAT share = tFLOAT(0.1f * snd3AmpKnob(stored));
    return share * share;
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_01<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool)
{
    Amp01PresetBlock& block = this->m_preset;
    // A negative result means that the id is no tone knob. Tone knobs change the record and the
    // running circuit together and leave the output level alone.
    const int knob = snd3AmpToneKnob(id);
    if (knob >= 0)
    {
        snd3AmpSetToneKnob(block.tonestack, toneCircuit, knob, f);
        return true;
    }
    // v is the knob held to its range and sets the sound, while the block keeps the raw f, so
    // getParameter reads back what was set.
    const float v = snd3AmpKnob(f);
    switch (id)
    {
    case OVX_PARAM_AMP_OUTPUT_OLD:
    case OVX_PARAM_AMP_OUTPUT:
        block.outputLevel = f;
        outputGain = tFLOAT(snd3AmpOutputGain(f, kOutputOffsetDb));
        return true;
    case OVX_PARAM_AMP_DRIVE:
        block.powerAmpDrive = f;
        driveGain = tFLOAT(snd3AmpKnobGain(f, kDriveOffsetDb));
        break;
    case OVX_PARAM_AMP_GAIN1:
        block.cleanGain = f;
        cleanPathGain = tFLOAT(10.0f * v);
        break;
    case OVX_PARAM_AMP_GAIN2:
        block.diodeGain = f;
        diodePathGain = tFLOAT(10.0f * v);
        // The corner goes to both the record and the running filter, so the sound follows at once
        // and a later OnPrepare designs the same corner.
        block.diodeGainFilter.frequency = diodeGainCorner(v);
        diodeGainBiquad.setFrequency(tFLOAT(block.diodeGainFilter.frequency));
        break;
    case OVX_PARAM_AMP_GAIN3:
        block.tubeGain = f;
        // Between the tubes the knob can only attenuate: 10 passes the full signal, 0 gives the
        // second tube none.
        tubePathGain = tFLOAT(0.1f * v);
        block.tubeGainFilter.frequency = tubeGainCorner(v);
        tubeGainBiquad.setFrequency(tFLOAT(block.tubeGainFilter.frequency));
        break;
    case OVX_PARAM_AMP_BLEND1:
        block.cleanBlend = f;
        cleanMix = blendMix(f);
        break;
    case OVX_PARAM_AMP_BLEND2:
        block.diodeBlend = f;
        diodeMix = blendMix(f);
        break;
    case OVX_PARAM_AMP_BLEND3:
        block.tubeBlend = f;
        tubeMix = blendMix(f);
        break;
    default: return false;
    }
    this->reapplyOutputLevel(block.outputLevel);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_01<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    Amp01PresetBlock& block = this->m_preset;
    const int knob = snd3AmpToneKnob(id);
    float value;
    if (knob >= 0)
        value = snd3AmpToneField(block.tonestack, knob);
    else
        switch (id)
        {
        case OVX_PARAM_AMP_OUTPUT_OLD:
        case OVX_PARAM_AMP_OUTPUT: value = block.outputLevel; break;
        case OVX_PARAM_AMP_DRIVE: value = block.powerAmpDrive; break;
        case OVX_PARAM_AMP_GAIN1: value = block.cleanGain; break;
        case OVX_PARAM_AMP_GAIN2: value = block.diodeGain; break;
        case OVX_PARAM_AMP_GAIN3: value = block.tubeGain; break;
        case OVX_PARAM_AMP_BLEND1: value = block.cleanBlend; break;
        case OVX_PARAM_AMP_BLEND2: value = block.diodeBlend; break;
        case OVX_PARAM_AMP_BLEND3: value = block.tubeBlend; break;
        default: return false;
        }
    // A null f is allowed: the caller then learns just whether the id is known.
    if (f)
        *f = ovxCrackers::fixFloat(value);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_01<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    Amp01PresetBlock& b = this->m_preset;
    tweakModuleDialog& d = *dialog;
    // Two pictures fill the first places of the column, which makes stage 1 the third entry, as
    // stage 2 is in the next column.
    d.addPicture("tweak_nothing.png", "", -1, -1);
    d.addPicture("tweak_nothing.png", "", -1, -1);
    d.addTube(&b.preampStage1, "Preamp stage 1", &preampTube1, 0, 0);
    d.advanceColumn();
    d.addPicture("tweak_arrow_right.png", "Clean", -1, -1);
    d.addPicture("tweak_diode.png", "Diode clipping circuit", -1, -1);
    d.addTube(&b.preampStage2, "Preamp stage 2", &preampTube2, 0, 0);
    d.advanceColumn();
    d.addPicture("tweak_add_3b.png", "Signal merge", -1, -1);
    d.advanceColumn();
    d.addPicture("tweak_arrow_right.png", "", -1, -1);
    d.advanceColumn();
    d.addTonestack(&b.tonestack, "Tonestack", 0, -1, -1);
    d.advanceColumn();
    d.addTube(&b.powerAmpPentode, "Poweramp pentode", &powerTube, 0, 0);
    d.advanceColumn();
    d.addPicture("tweak_arrow_right.png", "", -1, -1);
    d.advanceColumn();
    d.addGenfilter(&b.character, &characterBiquad, 1, "Character", 0);
    d.advanceColumn();
    // This amplifier has no feedback loop, so nullptr stands where amp_03's list has its feedback
    // amount.
    snd3AmpAddWholeAmpPages(d, {&b.powerSupply, &supply, &b.transformer, nullptr, &b.signalIO, &ioStage});
    return true;
}

// The member bodies live in this file and the header declares these two instantiations extern, so
// another sample type or quality mode needs its own line here to link.
template class amp_01<float, 0>;
template class amp_01<double, 1>;

// The "Character" filter (its page's sliders reach +32 dB of band gain and of level) is left to
// the filter's own hold for use.
OVX_STORED_RECORD("amp_01", ovxStoredRecordKind::fixedFilter, offsetof(Amp01PresetBlock, inputFilter));
// An entry ties a byte offset in the block to the kind of record there. The offset follows the
// struct by itself; the kind has to be kept in step by hand.
OVX_STORED_RECORD("amp_01", ovxStoredRecordKind::fixedFilter, offsetof(Amp01PresetBlock, diodeHighPass));
OVX_STORED_RECORD("amp_01", ovxStoredRecordKind::fixedFilter, offsetof(Amp01PresetBlock, diodeLowPass));
OVX_STORED_RECORD("amp_01", ovxStoredRecordKind::fixedFilter, offsetof(Amp01PresetBlock, diodePostFilter));
OVX_STORED_RECORD("amp_01", ovxStoredRecordKind::fixedFilter, offsetof(Amp01PresetBlock, outputMidFilter));
OVX_STORED_RECORD("amp_01", ovxStoredRecordKind::tonestack, offsetof(Amp01PresetBlock, tonestack));
OVX_STORED_RECORD("amp_01", ovxStoredRecordKind::fixedFilter, offsetof(Amp01PresetBlock, diodeGainFilter));
OVX_STORED_RECORD("amp_01", ovxStoredRecordKind::fixedFilter, offsetof(Amp01PresetBlock, tubeGainFilter));
OVX_STORED_RECORD("amp_01", ovxStoredRecordKind::diode, offsetof(Amp01PresetBlock, diode));
OVX_STORED_RECORD("amp_01", ovxStoredRecordKind::tube, offsetof(Amp01PresetBlock, preampStage1));
OVX_STORED_RECORD("amp_01", ovxStoredRecordKind::tube, offsetof(Amp01PresetBlock, preampStage2));
OVX_STORED_RECORD("amp_01", ovxStoredRecordKind::tube, offsetof(Amp01PresetBlock, powerAmpPentode));
OVX_STORED_RECORD("amp_01", ovxStoredRecordKind::transformer, offsetof(Amp01PresetBlock, transformer));
OVX_STORED_RECORD("amp_01", ovxStoredRecordKind::signal, offsetof(Amp01PresetBlock, signalIO));

void amp_01_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("amp_01", amp_01, OVX_CATEGORY_AMPS);
}

OVX_SUITE_EXCLUSION("amp_01", ovxSuiteCheck::hostilePresets, kSnd3AmpHostileBlocksReason);
