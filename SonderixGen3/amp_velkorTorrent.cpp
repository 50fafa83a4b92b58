/*
 * Turns the Torrent preamp module into the full amplifier by overriding a few hooks, and leaves
 * the other stages, the block and the signal path to pre_velkorTorrent. The one stage added is an
 * input triode: configureInputStage sets it up, processBlock lends it to the base's processPath
 * and OnUnprepare clears it. Presence and resonance are answered here and the remaining ids go on
 * to the base.
 */
#include "amp_velkorTorrent.h"

#include "Snd3AmpModels.h"
#include "Snd3PowerAmp.h"
#include "ovxSuiteExclusions.h"
#include "ovxTweakPages.h"
#include "ovxcGenericNative.h"
#include "ovxcNonFiniteState.h"

namespace
{
const char* const kSource = "SonderixGen3/amp_velkorTorrent";

constexpr int kIdPresence = 247, kIdResonance = 261;
// The amplifier's feedback loop returns 0.65 of the preamp's.
constexpr double kLoopShare = 0.65;
// Make-up gain after the output level.
constexpr double kOutputScale = 3.17;
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
amp_velkorTorrent<tFLOAT, tQUALITYMODE>::amp_velkorTorrent(Sn_miscNativeAccess* engine) : Preamp(engine)
{
    // The preamp's constructor wrote its own defaults; the amplifier's start from a zero block again.
    this->m_preset = velkorTorrentPreset();
    // Virtual calls do not reach a derived class while a base constructor runs, so the preamp's
    // constructor could not get to this override. That is why the defaults are written a second
    // time here.
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorTorrent<tFLOAT, tQUALITYMODE>::configureInputStage(float sampleRate)
{
    snd3ConfigureTube(stageV1A, sampleRate, this->m_preset.tubeInputStage);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorTorrent<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "amp_velkorTorrent");
    this->prepareStages();
    // The product goes back into the same field, so prepareStages has to set feedbackGain afresh
    // each time; scaling an old value again would give 0.65 * 0.65 = 0.4225 of it.
    this->feedbackGain = tFLOAT(double(this->feedbackGain) * kLoopShare);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorTorrent<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    Preamp::OnUnprepare();
    ovxcClearNonFinite(stageV1A);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_velkorTorrent<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    typename Preamp::PathShape shape;
    shape.oversampled = true;
    shape.outputScale = kOutputScale;
    this->processPath(buffers, frames, channelCount, shape, &stageV1A);
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_velkorTorrent<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int i, bool b)
{
    velkorTorrentPreset& block = this->m_preset;
    // The helper gets the running stage and the block's two fields together; its false result
    // passes the id on to the preamp.
    if (snd3SetPresenceParameter(this->presenceStage, id, f, block.presence, block.resonance))
        return true;
    return Preamp::setParameter(id, f, i, b);
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_velkorTorrent<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int* i, bool* b)
{
    if (id == kIdPresence || id == kIdResonance)
    {
        if (f)
            *f = ovxCrackers::fixFloat(id == kIdPresence ? this->m_preset.presence : this->m_preset.resonance);
        return true;
    }
    return Preamp::getParameter(id, f, i, b);
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_velkorTorrent<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    static const char* const titles[8] = {
        "Input stage (V1A)", "Triode (V1B, small cap)", "Triode (V1B, large cap)", "Triode (V2A)",
        "Triode (V2B)",      "Triode (V5B)",            "Triode (V5A)",            "Triode (V3A)"};
    return this->addTweakPages(dialog, titles, &stageV1A);
}

OVX_SUITE_EXCLUSION("amp_velkorTorrent", ovxSuiteCheck::startsAtRest, kOvxcSupplyChargesAtPrepareReason);

void amp_velkorTorrent_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("amp_velkorTorrent", amp_velkorTorrent, OVX_CATEGORY_AMPS);
}

// The header declares these two builds extern and the template bodies are here, so another
// combination would not link.
template class amp_velkorTorrent<float, 0>;
template class amp_velkorTorrent<double, 1>;
