#pragma once
// A four-triode preamp: the signal input stage, an input triode, the volume pot with its bright
// capacitor, three triodes with fixed voicing shelves between them, a "Cobalt" tone stack, two more
// shelves, a fixed output split and the signal output filters. The output level is compensated by a
// fixed 50 dB. Mono.

#include "Snd3FourTriodeChain.h"

#include <cstddef>
#include <cstdint>

// The stored settings: 1788 bytes, little-endian.
struct PRE_07_DATA
{
    float gain;                      //    0 parameter 106, 0..10
    ovxcTubeRecord input;            //    4
    std::uint8_t spareTube1[180];    //  184 a tube record's place, never read
    ovxcTubeRecord triode2;          //  364
    std::uint8_t spareTube2[180];    //  544 never read
    ovxcTubeRecord triode3;          //  724
    ovxcTubeRecord triode4;          //  904
    std::uint8_t spareTube3[180];    // 1084 never read
    ovxcTonestackRecord tonestack;   // 1264 parameters 1-3, 244-246
    ovxcSignalIORecord signal;       // 1412
    float levelDb;                   // 1656 parameters 28, 249
    std::uint8_t reserved[128];      // 1660 carried, never read
};
static_assert(sizeof(PRE_07_DATA) == 1788);
static_assert(offsetof(PRE_07_DATA, triode2) == 364 && offsetof(PRE_07_DATA, triode4) == 904);
static_assert(offsetof(PRE_07_DATA, tonestack) == 1264 && offsetof(PRE_07_DATA, signal) == 1412);
static_assert(offsetof(PRE_07_DATA, levelDb) == 1656);

template <typename tFLOAT, int tQUALITYMODE>
class pre_07 : public snd3FourTriodePreamp<tFLOAT, tQUALITYMODE, PRE_07_DATA>
{
public:
    using Base = snd3FourTriodePreamp<tFLOAT, tQUALITYMODE, PRE_07_DATA>;
    using typename Base::Buffer;
    using typename Base::Filter;

    explicit pre_07(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(pre_07)

    // Under the engine lock; the tube tables are allocated the first time.
    void OnPrepare() override;
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;

    // Members, public for tests.
    typename Base::Split outputSplit;  // at full scale: its wiper factor alone is used
    Filter voicing[2];                 // after the tone stack; their first-order sections run

protected:
    void writeDefaults() override;
};

void pre_07_register(ovxModuleCoreList& cores);
