#pragma once
// The Torrentplus amplifier: one input triode feeds either the Lead channel (a bright gain network,
// five triodes at twice the rate between fixed voicing shelves, its own tone stack) or the Rhythm
// channel (a gain pot with its bright capacitor, two triodes, bright and crunch voicing, its own
// tone stack); both then share a driver triode, a long-tailed-pair phase inverter with negative
// feedback through the presence and resonance network, a push-pull 6L6 pair on a sagging supply and
// the output transformer. Each channel keeps its own knobs in the block. No cabinet; mono.

#include "Snd3AmpModels.h"
#include "Snd3FamilyBlocks.h"
#include "Snd3PowerAmp.h"
#include "ovxcGenfilter.h"
#include "ovxcPresence.h"
#include "ovxcSignalIO.h"
#include "ovxcSignalSplit.h"
#include "ovxcTonestack.h"

template <typename tFLOAT, int tQUALITYMODE>
class amp_velkorTorrentplus : public snd3NumberedAmp<tFLOAT, tQUALITYMODE, velkorTorrentplusPreset>
{
public:
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;

    static constexpr const char* kCabinetFile = "Velkor Collection/Torrent 4x12/sm7 (b).ewav";

    explicit amp_velkorTorrentplus(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(amp_velkorTorrentplus)

    const char* moduleName() override { return "amp_velkorTorrentplus"; }
    wxString getDefaultCabinetFile() override { return kCabinetFile; }

    // GUI thread: the stages from left to right, the power section's pages in the dialog's row.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock; builds the stages' tables (allocates the first time).
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity (the engine resets a module whose output
    // went bad); every finite memory is kept.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock. The tone, gain, post, presence and resonance ids address the selected
    // channel's fields; the channel switch re-applies that channel's values.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // The Rhythm channel's gain pot and voicing shelves from its stored gain and the bright and
    // crunch switches, whichever channel is selected. Under the engine lock.
    void updateRhythmVoicing();
    // The Lead gain network for a stored gain knob: the bright high pass's corner (Hz) and the
    // divider's ratio. Any thread.
    static void leadGainNetwork(float storedGain, float& cornerHz, float& dividerRatio) noexcept;

    // Members in the model's order, public for tests and the tweak pages.
    Tube stageV1B, stageV2A, stageV2B, stageV5B, stageV5A, stageTriode, stageV6B;
    Filter brightShelf, voicingShelf, rhythmShelf680;
    Tube stageV3A;
    ovxcSignalSplit<tFLOAT, tQUALITYMODE> rhythmGainPot;
    Filter leadBrightHighPass, leadLowPass2000, leadShelf30, leadShelf220, leadShelf3000, powerHighPass;
    ovxcTonestack<tFLOAT, tQUALITYMODE> tonestackLead, tonestackRythm;
    ovxcSignalIO<tFLOAT, tQUALITYMODE> signalStage;
    Filter rhythmShelf180, rhythmHighPassShelf, crunchHighPass, crunchShelf200, crunchShelf5600, lowPass11500,
        crunchTopShelf, rhythmInputShelf, leadShelf4300, leadShelf300, leadShelf470, leadShelf240, leadShelf2740,
        leadShelf600, leadShelf19300, leadShelf2, leadShelf2700, leadShelf620;
    ovxcPresence<tFLOAT, tQUALITYMODE> presenceStage;
    // The input stage: the double-precision triode in both builds.
    snd3AmpInputTube stageV1A;
    // The phase inverter, the output pair, the supply, the transformer and the feedback taps.
    snd3PushPullStage<tFLOAT, tQUALITYMODE> power;

    // Values the parameters derive (not stored).
    tFLOAT leadPostFactor = 1, rhythmPostFactor = 1;
    bool rhythmSelected = false, crunchSelected = false;
    tFLOAT outputGain = 0;
    tFLOAT leadDividerRatio = 1;

protected:
    void writeDefaults() override { this->m_preset.writeAmpDefaults(); }

private:
    // The selected channel's field of a per-channel float id, null for any other id.
    float* channelField(int id);
};

void amp_velkorTorrentplus_register(ovxModuleCoreList& cores);

extern template class amp_velkorTorrentplus<float, 0>;
extern template class amp_velkorTorrentplus<double, 1>;
