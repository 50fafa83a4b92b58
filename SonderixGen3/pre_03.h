#pragma once
// A two-channel preamp whose channels run side by side from one input and are summed: after a
// +6 dB high shelf at 500 Hz, Channel I is a triode, a low shelf that lowers the lows by 6 dB and a
// volume ("Gain type 1"); Channel II a bright triode, a volume ("Gain type 2") and a tremolo that
// swings its gain. The sum drives a third triode and a "Dustwalker '62" tone stack. The output level
// falls half a dB per unit of the louder channel's volume. Mono.

#include "Snd3NumberedPreamp.h"
#include "ovxcTremolo.h"

#include <cstddef>
#include <cstdint>

// The stored settings: 804 bytes, little-endian.
struct PRE_03_DATA
{
    float volume1;                   //   0 parameter 106, 0..10: Channel I
    float volume2;                   //   4 parameter 107, 0..10: Channel II
    ovxcTubeRecord channel2Stage;    //   8
    ovxcTubeRecord channel1Stage;    // 188
    ovxcTubeRecord triode;           // 368 after the channel sum
    ovxcTonestackRecord tonestack;   // 548 parameters 1-3, 244-246
    float levelDb;                   // 696 parameters 28, 249
    ovxcTremoloRecord tremolo;       // 700 speed (167), depth (166); the LFO alone is used
    std::uint8_t reserved[64];       // 740 carried, never read
};
static_assert(sizeof(PRE_03_DATA) == 804);
static_assert(offsetof(PRE_03_DATA, channel1Stage) == 188 && offsetof(PRE_03_DATA, tonestack) == 548);
static_assert(offsetof(PRE_03_DATA, levelDb) == 696 && offsetof(PRE_03_DATA, tremolo) == 700);

template <typename tFLOAT, int tQUALITYMODE>
class pre_03 : public snd3NumberedPreamp<tFLOAT, tQUALITYMODE, PRE_03_DATA>
{
public:
    using Frame = snd3NumberedPreamp<tFLOAT, tQUALITYMODE, PRE_03_DATA>;
    using typename Frame::Buffer;
    using typename Frame::Filter;
    using typename Frame::Tube;
    using typename Frame::Split;

    explicit pre_03(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(pre_03)

    // Under the engine lock; the tube tables are allocated the first time.
    void OnPrepare() override;
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    // GUI thread.
    bool buildTweakPages(tweakModuleDialog* dialog) override;

    // Members, public for tests and the tweak pages.
    typename Frame::Tonestack tonestack;
    Tube channel2Stage, channel1Stage, triode;
    Split volume1, volume2;
    ovxcTremolo<tFLOAT, tQUALITYMODE> tremolo;
    Filter channel1Shelf;  // its first-order section runs
    Filter inputShelf;     // its biquad runs

protected:
    void writeDefaults() override;
};

void pre_03_register(ovxModuleCoreList& cores);
