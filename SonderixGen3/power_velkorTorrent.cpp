/*
 * Wraps a shared push-pull stage, which holds the tubes, supply, transformer and feedback, with a
 * signal stage before and after it. This class adds the presence network, which it lends to the
 * stage as a callback for each sample, and the output gain. OnPrepare has to fill the tube records
 * before the stage is configured and can set the feedback gain only afterwards, from the gains the
 * tubes then report. Parameter changes are kept in the preset and applied at once to the network
 * or the gain.
 */
#include "power_velkorTorrent.h"

#include "ovxcGenericNative.h"
#include "ovxStoredRecords.h"
#include "ovxSuiteExclusions.h"

namespace
{
constexpr snd3PresenceCircuit kPresenceCircuit = {4700.0f, 39000.0f, 10000.0f, 1.33e-7f, 1000000.0f, 1e-8f};
constexpr const char* kSource = "SonderixGen3/power_velkorTorrent";
constexpr float kOutputOffsetDb = 30.0f;
// A quarter of the output pair's signal drains the supply and drives the transformer.
constexpr snd3PushPullShape kShape{false, 0.25f, 0.25f};
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
power_velkorTorrent<tFLOAT, tQUALITYMODE>::power_velkorTorrent(Sn_miscNativeAccess* engine)
    : Frame(engine, "power_velkorTorrent", OVX_CATEGORY_AMPS)
{
    // Called from a constructor, this virtual method resolves to this class's own version, even if
    // another class derives from it.
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_velkorTorrent<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    velkorTorrentPreset& b = this->m_preset;
    // The shared stage lays out the pages for the parts it owns; ioStage is not one of them, so
    // its page is added separately.
    stage.addTweakPages(*dialog, b.tubeLtpPositive, b.tubeLtpNegative, b.tubeOutput, b.powerSupply, b.transformer,
                        b.nfbCoefficient, false);
    dialog->addSignalIO(&b.signalIO, &ioStage);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void power_velkorTorrent<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "power_velkorTorrent");
    velkorTorrentPreset& b = this->m_preset;
    const float rate = this->getHostSampleRate();
    // The supply is configured ahead of the rest of the stage because the voltage ratio is read
    // from it, and the tube records need that ratio before stage.configure takes them.
    stage.powerSupply.configure(tFLOAT(rate), &b.powerSupply);
    const ovxcSignalIORecord signal = snd3HeldSignalIO(b.signalIO);
    ioStage.prepare(tFLOAT(rate), &signal);
    snd3WriteVoltageRatio(snd3VoltageRatio(stage.powerSupply), {&b.tubeLtpPositive, &b.tubeLtpNegative, &b.tubeOutput});
    stage.configure(rate, b.tubeLtpPositive, b.tubeLtpNegative, b.tubeOutput, b.powerSupply, b.transformer);
    // The gains of the two inverter halves are added: halves of 20 each and an output gain of 2
    // give a loop of 80.
    const float loop = float(stage.outputStage.getGain()) * float(stage.ltpPositive.getGain() + stage.ltpNegative.getGain());
    // The constants come to 0.9 * 4.02 = 3.618, so 36.18 from snd3LoopGain leaves a tenth of the
    // feedback amount. More tube gain thus means a smaller share fed back.
    stage.feedbackGain = tFLOAT(1.0f / snd3LoopGain(loop) * 0.9f * 4.02f * snd3FeedbackAmount(b.nfbCoefficient));

    snd3SetPresenceCircuit(presenceNetwork, rate, kPresenceCircuit);
    // The network has its circuit by now, so the stored knob values can be applied to it.
    this->setFloat(OVX_PARAM_POWER_PRESENCE, fixFloat(b.presence));
    this->setFloat(OVX_PARAM_POWER_RESONANCE, fixFloat(b.resonance));
    // Without this, outputGain would keep its initial 0 and the module would be silent.
    this->setFloat(OVX_PARAM_POWER_OUTPUT, fixFloat(b.outputLevelDb));
}

template <typename tFLOAT, int tQUALITYMODE>
void power_velkorTorrent<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    // The stage clears its own parts; the call after it covers the filters this class holds beside
    // the stage.
    stage.clearNonFinite();
    ovxcClearNonFiniteStages(ioStage.m_inputFilters, ioStage.m_outputFilters, presenceNetwork.presenceFilter,
                             presenceNetwork.resonanceFilter);
}

template <typename tFLOAT, int tQUALITYMODE>
void power_velkorTorrent<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const tFLOAT gain = outputGain;
    snd3ForEachSample(buffers, frames, channelCount, [&](tFLOAT x, int c) {
        const tFLOAT u = ioStage.processInput(x, c);
        // The input enters at three times its level, so u = 0.1 becomes 0.3. The callback runs the
        // feedback through the presence network, and it passes the channel on because the network
        // keeps separate state for each.
        const tFLOAT z = stage.step(kShape, tFLOAT(3) * u, c,
                                    [this](tFLOAT f, int channel) { return presenceNetwork.process(f, channel); });
        return ioStage.processOutput(z, c) * gain;
    });
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_velkorTorrent<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool)
{
    velkorTorrentPreset& b = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_POWER_OUTPUT:
    case OVX_PARAM_POWER_OUTPUT_OLD:
        // The raw value goes into the preset and only the derived gain into the audio path, so a
        // later OnPrepare can work the gain out again from the preset.
        b.outputLevelDb = value;
        outputGain = tFLOAT(snd3OffsetLevelGain(value, kOutputOffsetDb));
        return true;
    default: return snd3SetPresenceParameter(presenceNetwork, id, value, b.presence, b.resonance);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool power_velkorTorrent<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    // The second column holds an older id for the same field, and -1 fills it where there is none.
    return this->readField({
                               {OVX_PARAM_POWER_OUTPUT, OVX_PARAM_POWER_OUTPUT_OLD, &velkorTorrentPreset::outputLevelDb},
                               {OVX_PARAM_POWER_PRESENCE, -1, &velkorTorrentPreset::presence},
                               {OVX_PARAM_POWER_RESONANCE, -1, &velkorTorrentPreset::resonance},
                           },
                           id, f);
}

OVX_SUITE_EXCLUSION("power_velkorTorrent", ovxSuiteCheck::hostilePresets, kSnd3PowerAmpDamagedRecords);
// The supply charges when the module is prepared, so a check that expects it to start at rest does
// not apply.
OVX_SUITE_EXCLUSION("power_velkorTorrent", ovxSuiteCheck::startsAtRest, kOvxcSupplyChargesAtPrepareReason);

// The power section's own records; the rest of the family's block is the preamp's.
OVX_STORED_RECORD("power_velkorTorrent", ovxStoredRecordKind::tube, offsetof(velkorTorrentPreset, tubeLtpPositive));
// Each half of the inverter has a record of its own, so both are listed.
OVX_STORED_RECORD("power_velkorTorrent", ovxStoredRecordKind::tube, offsetof(velkorTorrentPreset, tubeLtpNegative));
OVX_STORED_RECORD("power_velkorTorrent", ovxStoredRecordKind::tube, offsetof(velkorTorrentPreset, tubeOutput));
OVX_STORED_RECORD("power_velkorTorrent", ovxStoredRecordKind::transformer, offsetof(velkorTorrentPreset, transformer));
OVX_STORED_RECORD("power_velkorTorrent", ovxStoredRecordKind::signal, offsetof(velkorTorrentPreset, signalIO));

void power_velkorTorrent_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("power_velkorTorrent", power_velkorTorrent, OVX_CATEGORY_POWERAMPS);
}

// The header declares these two instances extern; this is where their code is made.
template class power_velkorTorrent<float, 0>;
template class power_velkorTorrent<double, 1>;
