#pragma once
// A high-gain preamp: three triodes in series with a symmetric diode clipper between the second and
// the third, two volumes ("Gain type 1" after the first triode, "Gain type 2" after the second) and
// an "LRX 310" tone stack. The clipper has its own headroom and feeds its output back, one sample
// late, into the second triode's input; the third triode runs at twice the rate. Mono.

#include "Snd3NumberedPreamp.h"

#include <cstddef>
#include <cstdint>

// The stored settings: 828 bytes, little-endian.
struct PRE_06_DATA
{
    float gain1;                     //   0 parameter 106, 0..10
    float gain2;                     //   4 parameter 107, 0..10
    ovxcTubeRecord stage1;           //   8
    ovxcTubeRecord stage2;           // 188
    ovxcTubeRecord stage3;           // 368 run at twice the rate
    float levelDb;                   // 548 parameters 28, 249
    ovxcTonestackRecord tonestack;   // 552 parameters 1-3, 244-246
    float headroomDb;                // 700 the clipper's headroom (tweak page)
    float feedbackDb;                // 704 the clipper's negative feedback (tweak page)
    std::uint8_t reserved[120];      // 708 carried, never read
};
static_assert(sizeof(PRE_06_DATA) == 828);
static_assert(offsetof(PRE_06_DATA, stage3) == 368 && offsetof(PRE_06_DATA, levelDb) == 548);
static_assert(offsetof(PRE_06_DATA, tonestack) == 552 && offsetof(PRE_06_DATA, headroomDb) == 700);

template <typename tFLOAT, int tQUALITYMODE>
class pre_06 : public snd3NumberedPreamp<tFLOAT, tQUALITYMODE, PRE_06_DATA>
{
public:
    using Frame = snd3NumberedPreamp<tFLOAT, tQUALITYMODE, PRE_06_DATA>;
    using typename Frame::Buffer;
    using typename Frame::Tube;
    using typename Frame::Split;

    explicit pre_06(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(pre_06)

    // Under the engine lock; the tube and diode tables are allocated the first time.
    void OnPrepare() override;
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    // GUI thread. The two dB pages' editors write the block's dB values and the running factors
    // below under the engine lock.
    bool buildTweakPages(tweakModuleDialog* dialog) override;

    // A stored headroom or feedback level as the clipper uses it: sanitised and held to the dB
    // editor's -32..32 dB (the silence value kept), where a damaged block's feedback would otherwise
    // drive the second triode without bound.
    static float heldDb(float stored) { return snd3PreampLevelDb(stored); }

    // Members, public for tests and the tweak pages.
    Tube stage1, stage2, stage3;
    typename Frame::Tonestack tonestack;
    typename Frame::Diode diode;
    Split volume1, volume2;
    tFLOAT headroom = 1;         // K
    tFLOAT inverseHeadroom = 1;  // 1 / K (1 when K is 0)
    tFLOAT feedback = 0;
    tFLOAT feedbackMemory[2] = {0, 0};  // audio thread: the clipper's last output per channel

protected:
    void writeDefaults() override;

private:
    void setVolume(Split& volume, float knob);
};

void pre_06_register(ovxModuleCoreList& cores);
