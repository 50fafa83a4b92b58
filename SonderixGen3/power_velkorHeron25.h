#pragma once
// The power section of the Heron25 combo: the signal stage scales the input, a driver triode on the
// supply's third tap and a phase split (mostly the inverted driver output, with a little of its
// input) drive a push-pull EL84 pair on the supply level; a quarter of the pair's signal drains the
// supply and passes the output transformer, then the signal stage's output filters and the output
// level. The block's spring impulse is loaded with each preparation but never played, and the
// feedback coefficient of its page is kept for the amp model: this section has no feedback loop.
// Its block is the Heron25 family's.

#include "Snd3FamilyBlocks.h"
#include "Snd3PowerAmp.h"
#include "ovxcSignalIO.h"

template <typename tFLOAT, int tQUALITYMODE>
class power_velkorHeron25 : public snd3PowerAmp<tFLOAT, tQUALITYMODE, Heron25PresetBlock>
{
public:
    using Frame = snd3PowerAmp<tFLOAT, tQUALITYMODE, Heron25PresetBlock>;
    using Buffer = typename Frame::Buffer;

    explicit power_velkorHeron25(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(power_velkorHeron25)

    // Reads the spring impulse before the engine lock is taken, then prepares under it.
    void prepare() override;
    // The driver, two columns on the output pair; the supply, the transformer, the feedback
    // coefficient and the signal stage.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock: the signal stage, the supply (empty), its voltage ratio into the seven
    // tube records, the driver and output stages, the transformer, the spring impulse, then the
    // output level re-applied.
    void OnPrepare() override;
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Output level 248.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // Members, public for tests and the tweak pages.
    ovxcSignalIO<tFLOAT, tQUALITYMODE> ioStage;
    snd3SpringReverb<tFLOAT, tQUALITYMODE> springReverb;
    typename Frame::Supply powerSupply;
    typename Frame::Tube driverStage;
    typename Frame::Tube outputStage;
    tFLOAT outputGain = 0;
    typename Frame::Transformer outputTransformer;

protected:
    void writeDefaults() override { this->m_preset.writePowerAmpDefaults(); }
};

void power_velkorHeron25_register(ovxModuleCoreList& cores);

extern template class power_velkorHeron25<float, 0>;
extern template class power_velkorHeron25<double, 1>;
