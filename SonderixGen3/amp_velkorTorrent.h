#pragma once
// The Torrent amplifier: the Torrent preamp's two channels and power section as one amplifier
// model, with the double-precision input triode, the lead second stage and the three triodes after
// it at twice the rate, presence and resonance on the feedback network, and the make-up gain of the
// amplifier's output. Its block is the Torrent family's; it names a default cabinet. Mono.

#include "pre_velkorTorrent.h"

#include <wx/string.h>

template <typename tFLOAT, int tQUALITYMODE>
class amp_velkorTorrent : public pre_velkorTorrent<tFLOAT, tQUALITYMODE>
{
public:
    using Preamp = pre_velkorTorrent<tFLOAT, tQUALITYMODE>;
    using Buffer = typename Preamp::Buffer;

    static constexpr const char* kCabinetFile = "Velkor Collection/Torrent 4x12/md441 (a).ewav";

    explicit amp_velkorTorrent(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(amp_velkorTorrent)

    const char* moduleName() override { return "amp_velkorTorrent"; }
    wxString getDefaultCabinetFile() override { return kCabinetFile; }

    // GUI thread: the stages from left to right, the power section's pages in the last column.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock: the preamp's preparation, the feedback scaled to the amplifier's loop.
    void OnPrepare() override;
    // The preamp's clearing, and the amplifier's own input stage.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock: the preamp's ids, and presence 247 and resonance 261.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // The input stage: the double-precision triode in both builds.
    ovxcTube35<double, 1> stageV1A;

protected:
    void writeDefaults() override { this->m_preset.writeAmpDefaults(); }
    void configureInputStage(float sampleRate) override;
};

void amp_velkorTorrent_register(ovxModuleCoreList& cores);

extern template class amp_velkorTorrent<float, 0>;
extern template class amp_velkorTorrent<double, 1>;
