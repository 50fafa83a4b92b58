#pragma once
// A three-triode preamp: a pre-shape peak, a first triode, the volume pot (the gain knob, with its
// bright capacitor), two triodes in series, a "British" tone stack and a post filter that undoes the
// pre-shape peak. The output level falls one dB per unit of gain, so the knob changes the drive
// more than the loudness. Mono.

#include "Snd3NumberedPreamp.h"
#include "ovxcFilterRecord.h"

#include <cstddef>
#include <cstdint>

// The stored settings: 832 bytes, little-endian.
struct PRE_01_DATA
{
    float gain;                      //   0 parameter 0, 0..10
    float levelDb;                   //   4 parameters 28, 249
    ovxcFilterRecord preShape;       //   8
    ovxcFilterRecord postShape;      //  44
    ovxcTonestackRecord tonestack;   //  80 parameters 1-3, 244-246
    ovxcTubeRecord tube1;            // 228
    ovxcTubeRecord tube2;            // 408
    ovxcTubeRecord tube3;            // 588
    std::uint8_t reserved[64];       // 768 carried, never read
};
static_assert(sizeof(PRE_01_DATA) == 832);
static_assert(offsetof(PRE_01_DATA, preShape) == 8 && offsetof(PRE_01_DATA, tonestack) == 80);
static_assert(offsetof(PRE_01_DATA, tube1) == 228 && offsetof(PRE_01_DATA, tube3) == 588);

template <typename tFLOAT, int tQUALITYMODE>
class pre_01 : public snd3NumberedPreamp<tFLOAT, tQUALITYMODE, PRE_01_DATA>
{
public:
    using Frame = snd3NumberedPreamp<tFLOAT, tQUALITYMODE, PRE_01_DATA>;
    using typename Frame::Buffer;
    using typename Frame::Filter;
    using typename Frame::Tube;

    explicit pre_01(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(pre_01)

    // Under the engine lock; the tube tables are allocated the first time.
    void OnPrepare() override;
    // Clears memories that hold a NaN or an infinity.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    // GUI thread: the pages point into the block and at the live stages.
    bool buildTweakPages(tweakModuleDialog* dialog) override;

    // Members, public for tests and the tweak pages.
    Filter preFilter;
    Filter postFilter;
    typename Frame::Tonestack tonestack;
    Tube tube1, tube2, tube3;
    typename Frame::Split volume;

protected:
    void writeDefaults() override;
};

void pre_01_register(ovxModuleCoreList& cores);
