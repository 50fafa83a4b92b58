#pragma once
// The power section of the Glowcrest amplifier: the signal stage scales the input, the feedback of
// the sample before (through the presence and resonance network) joins it at the first triode V3A,
// a second triode V3B on the supply's second tap and two first-order shelves follow, then a
// push-pull 6L6GC pair of which a quarter drains the supply and enters the output transformer,
// whose tap is the next feedback; the signal stage's output filters and the output level follow.
// The block's spring impulse is loaded with each preparation but never played: the reverb belongs
// to the family's preamp and amp model. Its block is the Glowcrest family's.

#include "Snd3FamilyBlocks.h"
#include "Snd3PowerAmp.h"
#include "ovxcPresence.h"
#include "ovxcSignalIO.h"

// The presence and resonance network in the feedback path of the family's power section (the
// power amp and the amp model).
inline constexpr snd3PresenceCircuit kGlowcrestPresenceCircuit = {1350.0f,     33000.0f,   10000.0f,
                                                                   2.2e-7f, 1000000.0f, 1e-8f};

template <typename tFLOAT, int tQUALITYMODE>
class power_velkorGlowcrest : public snd3PowerAmp<tFLOAT, tQUALITYMODE, GlowcrestPresetBlock>
{
public:
    using Frame = snd3PowerAmp<tFLOAT, tQUALITYMODE, GlowcrestPresetBlock>;
    using Buffer = typename Frame::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    explicit power_velkorGlowcrest(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(power_velkorGlowcrest)

    // Reads the spring impulse before the engine lock is taken, then prepares under it.
    void prepare() override;
    // The two triodes, the "Master Volume" picture and the output pair, a column each; the supply,
    // the transformer, the feedback and the signal stage.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock: the signal stage, the supply (empty), its voltage ratio into the three
    // tube records, the stages, the transformer, the spring impulse, the feedback gain, the presence
    // network and the shelves, then output level, presence and resonance re-applied.
    void OnPrepare() override;
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Output level 248 and 28, presence 247, resonance 261.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // Members, public for tests and the tweak pages.
    ovxcSignalIO<tFLOAT, tQUALITYMODE> ioStage;
    snd3SpringReverb<tFLOAT, tQUALITYMODE> springReverb;
    typename Frame::Supply powerSupply;
    typename Frame::Tube stageV3A;
    typename Frame::Tube stageV3B;
    typename Frame::Tube outputStage;
    Filter lowCutShelf;
    Filter trebleShelf;
    tFLOAT outputGain = 0;
    typename Frame::Transformer outputTransformer;
    tFLOAT feedbackState[2] = {0, 0};
    tFLOAT feedbackFactor = 0;
    ovxcPresence<tFLOAT, tQUALITYMODE> presenceNetwork;

protected:
    void writeDefaults() override { this->m_preset.writePowerAmpDefaults(); }
};

void power_velkorGlowcrest_register(ovxModuleCoreList& cores);

extern template class power_velkorGlowcrest<float, 0>;
extern template class power_velkorGlowcrest<double, 1>;
