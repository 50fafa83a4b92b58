#pragma once
// A two-path preamp behind one input triode: a tube path through two 12AT7 gain stages ("Gain type
// 1") and a diode path through two diode clippers, the first biased so it bends the two half-waves
// apart ("Gain type 2"). The paths are summed into a "Tweed guitar" tone stack. The output level
// falls one dB for every six units of either gain. Mono.

#include "Snd3NumberedPreamp.h"
#include "ovxcFilterRecord.h"

#include <cstddef>
#include <cstdint>

// The stored settings: 1404 bytes, little-endian.
struct PRE_02_DATA
{
    float gain1;                       //    0 parameter 106, 0..10: the tube path
    float gain2;                       //    4 parameter 107, 0..10: the diode path
    float levelDb;                     //    8 parameters 28, 249
    ovxcTonestackRecord tonestack;     //   12 parameters 1-3, 244-246
    ovxcTubeRecord inputStage;         //  160
    ovxcTubeRecord gainStage1;         //  340
    ovxcTubeRecord gainStage2;         //  520
    std::uint8_t spareTubes[360];      //  700 two tube records' places, never read
    ovxcFilterRecord tubePreShape;     // 1060 (its first-order section runs)
    ovxcFilterRecord diodePreShape;    // 1096
    ovxcFilterRecord spareShape;       // 1132 never read
    ovxcFilterRecord tubePostShape;    // 1168
    ovxcFilterRecord diodePostShape2;  // 1204
    ovxcFilterRecord diodePostShape1;  // 1240
    std::uint8_t reserved[128];        // 1276 carried, never read
};
static_assert(sizeof(PRE_02_DATA) == 1404);
static_assert(offsetof(PRE_02_DATA, inputStage) == 160 && offsetof(PRE_02_DATA, tubePreShape) == 1060);
static_assert(offsetof(PRE_02_DATA, diodePostShape1) == 1240);

template <typename tFLOAT, int tQUALITYMODE>
class pre_02 : public snd3NumberedPreamp<tFLOAT, tQUALITYMODE, PRE_02_DATA>
{
public:
    using Frame = snd3NumberedPreamp<tFLOAT, tQUALITYMODE, PRE_02_DATA>;
    using typename Frame::Buffer;
    using typename Frame::Filter;
    using typename Frame::Tube;
    using typename Frame::Diode;

    explicit pre_02(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(pre_02)

    // Under the engine lock; the tube and diode tables are allocated the first time.
    void OnPrepare() override;
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    // GUI thread.
    bool buildTweakPages(tweakModuleDialog* dialog) override;

    // The share of the input stage's output a gain knob sends into its path: 1 - ln(6 - x / 2) / ln 6
    // for the knob held to 0..10 (0 at 0, 1 at 10).
    static tFLOAT gainLaw(float knob);

    // Members, public for tests and the tweak pages.
    Filter tubePreFilter;
    Filter tubePostFilter;
    Filter diodePostFilter2;
    Filter diodePreFilter;
    Filter diodePostFilter1;
    Tube inputStage, gainStage1, gainStage2;
    Diode diode2, diode1;
    typename Frame::Tonestack tonestack;
    tFLOAT gain1Factor = 0;
    tFLOAT gain2Factor = 0;

protected:
    void writeDefaults() override;

private:
    void applyLevel();
};

void pre_02_register(ovxModuleCoreList& cores);
