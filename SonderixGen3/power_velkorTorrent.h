#pragma once
// The power section of the Torrent amplifier: the signal stage scales the input (and may shape it),
// a long-tailed-pair phase inverter of two 12AX7 halves drives a push-pull 6L6GC pair on a sagging
// supply, a quarter of the pair's signal drains the supply and enters the output transformer, whose
// tap returns through the presence and resonance network to the phase inverter at the next sample;
// the signal stage's output filters and the output level follow. Its block is the Torrent family's.

#include "Snd3FamilyBlocks.h"
#include "Snd3PowerAmp.h"
#include "ovxcPresence.h"
#include "ovxcSignalIO.h"

template <typename tFLOAT, int tQUALITYMODE>
class power_velkorTorrent : public snd3PowerAmp<tFLOAT, tQUALITYMODE, velkorTorrentPreset>
{
public:
    using Frame = snd3PowerAmp<tFLOAT, tQUALITYMODE, velkorTorrentPreset>;
    using Buffer = typename Frame::Buffer;

    explicit power_velkorTorrent(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(power_velkorTorrent)

    // Both halves of the phase inverter in one column, the output pair in the next; the supply, the
    // transformer and the feedback pages; the signal stage in the column after the output pair.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock: the signal stage, the supply (empty), its voltage ratio into the three
    // tube records, the stages, the feedback gain, the presence network, then presence, resonance
    // and output level re-applied.
    void OnPrepare() override;
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Output level 248 and 28, presence 247, resonance 261.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // Members, public for tests and the tweak pages.
    ovxcSignalIO<tFLOAT, tQUALITYMODE> ioStage;
    snd3PushPullStage<tFLOAT, tQUALITYMODE> stage;
    ovxcPresence<tFLOAT, tQUALITYMODE> presenceNetwork;
    tFLOAT outputGain = 0;

protected:
    void writeDefaults() override { this->m_preset.writePowerAmpDefaults(); }
};

void power_velkorTorrent_register(ovxModuleCoreList& cores);

extern template class power_velkorTorrent<float, 0>;
extern template class power_velkorTorrent<double, 1>;
