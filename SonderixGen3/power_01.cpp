/*
 * Turns one preset block into a running amp and plays audio through it. The constructor fills the
 * block, setParameter stores knob values and derives the two gains from them, and OnPrepare
 * rebuilds the stages from the block. processBlock then works from the stages and the derived
 * gains without reading the block. The supply ties the samples together: what the output pair
 * delivers on one sample alters the level the tubes see on that channel's next one.
 */
#include "power_01.h"

#include "ovxSuiteExclusions.h"
#include "ovxcGenericNative.h"
#include "ovxcNonFiniteState.h"
#include "ovxcFilterHistory.h"

namespace
{
constexpr const char* kSource = "SonderixGen3/power_01";
// Units of output level taken off before the drive's own share.
constexpr float kOutputOffsetDb = 32.0f;
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
power_01<tFLOAT, tQUALITYMODE>::power_01(Sn_miscNativeAccess* engine)
    : Frame(engine, "power_01"), postCharacterFilter(1, 44100), preCharacterFilter(1, 44100)
{
    // Fills the block only; driveGain and outputGain stay 0, which means silence, until a drive
    // value is applied, as OnPrepare does.
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void power_01<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    Power01PresetBlock& b = this->m_preset;
    b.drive = 3.0f;
    b.outputAdjust = 0.0f;
    b.reserved8 = 0.0f;
    b.reserved12 = 10.0f;
    b.reserved16 = 0.0f;

    // The stock record is loaded first so that the single fields set after it win.
    Frame::Tube::setDefaultRecord(1, b.inputTube);
    b.inputTube.character = 5;  // "No character"
    b.inputTube.dynamicBiasAmount = 3.0f;
    b.inputTube.gridResistor = 220.0f;
    b.inputTube.attenuationDb = -15.0f;

    Frame::Tube::setDefaultRecord(1, b.triodeTube);
    b.triodeTube.character = 4;  // "Clean"
    b.triodeTube.dynamicBiasAmount = 3.0f;
    b.triodeTube.clipLimit = 3.5f;
    b.triodeTube.clipSoftness = 1.0f;
    b.triodeTube.attenuationDb = -5.0f;

    Frame::Tube::setDefaultRecord(8, b.outputTube);

    b.compressor.thresholdDb = -48.0f;
    b.compressor.knee = 15.0f;
    b.compressor.smoothingMs = 250.0f;

    Frame::Supply::setDefaultRecord(1, &b.supply);
    Frame::Transformer::setDefaultRecord(5, b.transformer);
    snd3SetFilterRecord(b.postCharacter, 330.0f, 3.0f, 0.5f, OVX_FILTER_LOW_SHELF);
    snd3SetFilterRecord(b.preCharacter, 180.0f, 3.0f, 0.5f, OVX_FILTER_LOW_SHELF);
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_01<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    Power01PresetBlock& b = this->m_preset;
    // The pages receive addresses inside m_preset and of the live stages, not copies, so both must
    // stay in place for as long as the dialog uses them.
    dialog->addTube(&b.inputTube, "Input stage", &inputStage, 0, 0);
    dialog->advanceColumn();
    dialog->addPicture("tweak_gain.png", "", -1, -1);
    dialog->advanceColumn();
    dialog->addTube(&b.triodeTube, "Triode", &triodeStage, 0, 0);
    dialog->advanceColumn();
    dialog->addTube(&b.outputTube, "Output stage", &outputStage, 0, 0);
    dialog->advanceColumn();
    // Both filter pages carry the title "Character", so their order alone tells them apart: the
    // filter ahead of the transformer comes first, although the block stores it second.
    dialog->addGenfilter(&b.preCharacter, &preCharacterFilter, 1, "Character", 0);
    dialog->advanceColumn();
    dialog->addGenfilter(&b.postCharacter, &postCharacterFilter, 1, "Character", 0);
    dialog->advanceColumn();
    dialog->addPowerSupply(&b.supply, &powerSupply);
    dialog->addTransformer(&b.transformer);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void power_01<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "power_01");
    Power01PresetBlock& b = this->m_preset;
    // The supply has to be configured first: its voltage ratio is written into the three tube
    // records before the tubes read them, and the transformer takes its sag depth. Configured
    // later, the tubes would start from the previous ratio.
    powerSupply.configure(this->sampleRate(), &b.supply);
    snd3WriteVoltageRatio(snd3VoltageRatio(powerSupply), {&b.inputTube, &b.triodeTube, &b.outputTube});
    for (auto& compressor : compressors)
        compressor.setup(this->sampleRate(), b.compressor, true);
    ovxcRedesign(postCharacterFilter, [&](auto& f) { snd3DesignFromRecord(f, this->sampleRate(), b.postCharacter); });
    ovxcRedesign(preCharacterFilter, [&](auto& f) { snd3DesignFromRecord(f, this->sampleRate(), b.preCharacter); });
    // The tubes are given the host rate, while the supply, compressors, filters and transformer
    // take sampleRate().
    inputStage.configure(this->getHostSampleRate(), &b.inputTube);
    triodeStage.configure(this->getHostSampleRate(), &b.triodeTube);
    outputStage.configure(this->getHostSampleRate(), &b.outputTube);
    outputTransformer.configure(this->sampleRate(), b.transformer, b.outputTube.circuit == OVX_TUBE_SINGLE_ENDED,
                                snd3SagDepth(powerSupply));
    // One call restores both gains, since setting the drive also sets the output level. The gains
    // are not stored in the block, so a newly loaded block needs this step.
    this->setFloat(OVX_PARAM_POWER_DRIVE, fixFloat(b.drive));
}

template <typename tFLOAT, int tQUALITYMODE>
void power_01<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    // A NaN or infinity held in a recursive stage would feed itself for good. The list is kept by
    // hand, so a new stage with memory has to be added here.
    ovxcClearNonFiniteStages(inputStage, triodeStage, outputStage, postCharacterFilter, preCharacterFilter,
                             outputTransformer, powerSupply, compressors[0], compressors[1]);
}

template <typename tFLOAT, int tQUALITYMODE>
void power_01<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    // Both gains are copied before the loop, so a whole block plays with one drive and one level.
    const tFLOAT drive = driveGain * tFLOAT(0.33f);
    const tFLOAT gain = outputGain;
    snd3ForEachSample(buffers, frames, channelCount, [&](tFLOAT x, int c) {
        // The level is read before this sample loads the supply, and the tubes and the transformer
        // share its square: a level of 0.9 gives them 0.81.
        const tFLOAT s = powerSupply.getStageSupply(0, c);
        const tFLOAT e = s * s;
        // There are two compressors, so the channel index must be 0 or 1.
        const tFLOAT a = compressors[c].processSample(x);
        const tFLOAT v = inputStage.process(a, e, c);
        const tFLOAT g = triodeStage.process(v * drive, e, c);
        // An ideal phase split: the pair gets the signal and its exact inverse.
        const tFLOAT d = outputStage.processPushPull(g, -g, e, c);
        // A quarter of the pair's output goes to the supply, so 2.0 counts as 0.5. Its effect
        // first shows when the next sample on this channel reads the level.
        powerSupply.processSample(d * tFLOAT(0.25f), c);
        powerSupply.recover(c);
        const tFLOAT p = preCharacterFilter.processBiquad(d, c);
        const tFLOAT t = outputTransformer.process(p, c, e, nullptr);
        return ovxFlushTiny(postCharacterFilter.processBiquad(t, c) * gain);
    });
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_01<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool)
{
    Power01PresetBlock& b = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_POWER_DRIVE:
        // Stored before the output level is re-applied, because that case reads b.drive; the other
        // order would use the old drive.
        b.drive = value;
        // The factor 0.1 brings the 0..10 knob to 0..1 for the curve, so the default of 3 enters
        // as 0.3.
        driveGain = snd3PowerDriveCurve<tFLOAT, tQUALITYMODE>(0.1f * snd3PowerKnob(value));
        // The output level falls with the drive.
        this->setFloat(OVX_PARAM_POWER_OUTPUT, fixFloat(b.outputAdjust));
        return true;
    case OVX_PARAM_POWER_OUTPUT:
    case OVX_PARAM_POWER_OUTPUT_OLD:
        b.outputAdjust = value;
        // A drive of 3 gives an offset of 32 + 3 = 35, and a drive of 10 gives 42.
        outputGain = tFLOAT(snd3OffsetLevelGain(value, kOutputOffsetDb + snd3PowerKnob(b.drive)));
        return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_01<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    // The second column holds an alternative id for the same field, or -1 where there is none;
    // both output ids read outputAdjust.
    return this->readField({
                            {OVX_PARAM_POWER_DRIVE, -1, &Power01PresetBlock::drive},
                            {OVX_PARAM_POWER_OUTPUT, OVX_PARAM_POWER_OUTPUT_OLD, &Power01PresetBlock::outputAdjust},
                           },
                           id, f);
}

void power_01_register(ovxModuleCoreList& cores)
{
    // The same name string is passed to Frame and to the suite exclusion, so a rename has to
    // change all three.
    REGISTER_CORE("power_01", power_01, OVX_CATEGORY_POWERAMPS);
}

OVX_SUITE_EXCLUSION("power_01", ovxSuiteCheck::startsAtRest, kOvxcSupplyChargesAtPrepareReason);

// The template bodies live in this file, so only the pairs instantiated here can be linked; the
// header's extern lines must name the same ones.
template class power_01<float, 0>;
template class power_01<double, 1>;
