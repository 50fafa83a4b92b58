/*
 * Drives a push-pull output pair from one triode, with no feedback from output to input. OnPrepare
 * works from the supply to the tube records to the stages, because each step reads what the one
 * before has written. In processBlock the driver's input and output are mixed into the pair's
 * second phase, and the pair's output then loads the supply that the next sample will read. The
 * one parameter, the output level, ends up as a plain gain on the finished sample.
 */
#include "power_velkorHeron25.h"

#include "ovxcGenericNative.h"
#include "ovxStoredRecords.h"
#include "ovxSuiteExclusions.h"

namespace
{
constexpr const char* kSource = "SonderixGen3/power_velkorHeron25";
constexpr float kOutputOffsetDb = 20.0f;
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
power_velkorHeron25<tFLOAT, tQUALITYMODE>::power_velkorHeron25(Sn_miscNativeAccess* engine)
    : Frame(engine, "power_velkorHeron25", OVX_CATEGORY_AMPS)
{
    springReverb.reportFailuresInTheLogOnly();
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void power_velkorHeron25<tFLOAT, tQUALITYMODE>::prepare()
{
    springReverb.prepareOwner(*this, this->m_preset.springReverb, snd3ReverbFolder(), [this] { Frame::prepare(); });
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_velkorHeron25<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    Heron25PresetBlock& b = this->m_preset;
    dialog->addTube(&b.tubeV3B, "Driver stage V3B", &driverStage, 0, 0);
    dialog->advanceColumn();
    // The second step leaves a column free, which puts the output pair in the third column.
    dialog->advanceColumn();
    dialog->addTube(&b.outputTube, "Output stage", &outputStage, 0, 0);
    dialog->advanceColumn();
    dialog->addPowerSupply(&b.supply, &powerSupply);
    dialog->addTransformer(&b.transformer);
    dialog->addNFB(&b.feedbackAmount);
    dialog->addSignalIO(&b.signalIO, &ioStage);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void power_velkorHeron25<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "power_velkorHeron25");
    Heron25PresetBlock& b = this->m_preset;
    const float rate = this->getHostSampleRate();
    // A local record, so the address given to ioStage holds only until OnPrepare returns.
    const ovxcSignalIORecord signal = snd3HeldSignalIO(b.signalIO);
    ioStage.prepare(tFLOAT(rate), &signal);
    powerSupply.configure(tFLOAT(rate), &b.supply);
    // Taken once from the configured supply and written before any stage is configured. The loop
    // reaches the whole family's tube records, although only tubeV3B and outputTube feed stages
    // here.
    const float ratio = snd3VoltageRatio(powerSupply);
    for (int k = 0; k < Heron25PresetBlock::kTubeCount; ++k)
        snd3WriteVoltageRatio(ratio, {b.tube(k)});
    driverStage.configure(rate, &b.tubeV3B);
    outputStage.configure(rate, &b.outputTube);
    // The sag depth is read from the supply, so the supply has to be configured first.
    outputTransformer.configure(tFLOAT(rate), b.transformer, false, snd3SagDepth(powerSupply));
    springReverb.prepare(rate, b.springReverb, snd3ReverbFolder(), kSource);
    // Sets outputGain by way of setParameter; the member starts at 0, which would mute the output.
    this->setFloat(OVX_PARAM_POWER_OUTPUT, fixFloat(b.outputAdjust));
}

template <typename tFLOAT, int tQUALITYMODE>
void power_velkorHeron25<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    // These parts keep state between samples, where a NaN could survive into the next run. A new
    // stage with memory belongs in this list too.
    ovxcClearNonFiniteStages(ioStage.m_inputFilters, ioStage.m_outputFilters, powerSupply, driverStage, outputStage,
                             outputTransformer);
}

template <typename tFLOAT, int tQUALITYMODE>
void power_velkorHeron25<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const tFLOAT gain = outputGain;
    snd3ForEachSample(buffers, frames, channelCount, [&](tFLOAT x, int c) {
        const tFLOAT u = ioStage.processInput(x, c);
        // Tap 0 serves the output pair and the transformer, tap 3 the driver. Both are read before
        // processSample, so the drain of this sample shows from the next one on.
        const tFLOAT s = powerSupply.getStageSupply(0, c);
        powerSupply.getStageSupply(1, c);
        powerSupply.getStageSupply(2, c);
        const tFLOAT t3 = powerSupply.getStageSupply(3, c);
        // For u = 0.1 the driver gets d = 1. If it answers g = -5, the second phase is n = 0.068 *
        // 1 + 0.932 * 5 = 4.728, nearly the mirror image of g.
        const tFLOAT d = tFLOAT(10) * u;
        const tFLOAT g = driverStage.process(d, t3, c);
        // The split's second phase: mostly the inverted driver output, a little of its input.
        const tFLOAT n = tFLOAT(0.068f) * d - tFLOAT(0.932f) * g;
        const tFLOAT y = tFLOAT(0.25f) * outputStage.processPushPull(g, n, s, c);
        powerSupply.processSample(y, c);
        powerSupply.recover(c);
        // The null pointer stands where a section with feedback passes the slot for the
        // transformer's tap.
        const tFLOAT z = outputTransformer.process(y, c, s, nullptr);
        return ioStage.processOutput(z, c) * gain;
    });
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_velkorHeron25<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool)
{
    // The older output id, which the Glowcrest and Torrent sections accept, is refused here like
    // any other.
    if (id != OVX_PARAM_POWER_OUTPUT)
        return false;
    this->m_preset.outputAdjust = value;
    outputGain = tFLOAT(snd3OffsetLevelGain(value, kOutputOffsetDb));
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_velkorHeron25<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    return this->readField({{OVX_PARAM_POWER_OUTPUT, -1, &Heron25PresetBlock::outputAdjust}}, id, f);
}

OVX_SUITE_EXCLUSION("power_velkorHeron25", ovxSuiteCheck::hostilePresets, kSnd3PowerAmpDamagedRecords);
OVX_SUITE_EXCLUSION("power_velkorHeron25", ovxSuiteCheck::startsAtRest, kOvxcSupplyChargesAtPrepareReason);

// The power section's own records; the rest of the family's block is the preamp's.
OVX_STORED_RECORD("power_velkorHeron25", ovxStoredRecordKind::tube, offsetof(Heron25PresetBlock, tubeV3B));
// offsetof follows a field that moves within the block, and a renamed field stops the build
// instead of pointing at the wrong record.
OVX_STORED_RECORD("power_velkorHeron25", ovxStoredRecordKind::tube, offsetof(Heron25PresetBlock, outputTube));
OVX_STORED_RECORD("power_velkorHeron25", ovxStoredRecordKind::transformer, offsetof(Heron25PresetBlock, transformer));
OVX_STORED_RECORD("power_velkorHeron25", ovxStoredRecordKind::signal, offsetof(Heron25PresetBlock, signalIO));

void power_velkorHeron25_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("power_velkorHeron25", power_velkorHeron25, OVX_CATEGORY_POWERAMPS);
}

template class power_velkorHeron25<float, 0>;
template class power_velkorHeron25<double, 1>;
