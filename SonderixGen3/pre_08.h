#pragma once
// A four-triode preamp: the front of pre_07 with a "Red" tone stack, then a fixed 0.15, four voicing
// shelves, a presence shelf (the presence knob) and the signal output filters. The output level is
// compensated by a fixed 50 dB. Mono.

#include "Snd3FourTriodeChain.h"

#include <cstddef>
#include <cstdint>

// The stored settings: 1252 bytes, little-endian.
struct PRE_08_DATA
{
    float gain;                      //    0 parameter 106, 0..10
    ovxcTubeRecord input;            //    4
    ovxcTubeRecord triode2;          //  184
    ovxcTubeRecord triode3;          //  364
    ovxcTubeRecord triode4;          //  544
    ovxcTonestackRecord tonestack;   //  724 parameters 1-3, 244-246
    float presence;                  //  872 parameters 199, 247, 0..10
    ovxcSignalIORecord signal;       //  876
    float levelDb;                   // 1120 parameters 28, 249
    std::uint8_t reserved[128];      // 1124 carried, never read
};
static_assert(sizeof(PRE_08_DATA) == 1252);
static_assert(offsetof(PRE_08_DATA, tonestack) == 724 && offsetof(PRE_08_DATA, presence) == 872);
static_assert(offsetof(PRE_08_DATA, signal) == 876 && offsetof(PRE_08_DATA, levelDb) == 1120);

// The presence shelf of a presence knob (held to 0..10): a 3 nF capacitor against 22 kOhm plus 25 kOhm
// of the pot, from about 2411 Hz at -10 dB (0) to 1129 Hz at -4 dB (10). Single precision.
struct snd3PresenceShelf
{
    float hz;
    float gainDb;
};
snd3PresenceShelf snd3PresenceOf(float knob) noexcept;

template <typename tFLOAT, int tQUALITYMODE>
class pre_08 : public snd3FourTriodePreamp<tFLOAT, tQUALITYMODE, PRE_08_DATA>
{
public:
    using Base = snd3FourTriodePreamp<tFLOAT, tQUALITYMODE, PRE_08_DATA>;
    using Core = typename Base::Core;
    using typename Base::Buffer;
    using typename Base::Filter;

    // The filters a presence change designs anew: the nine voicing shelves and the presence shelf.
    static constexpr int kFilterCount = 10;

    explicit pre_08(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(pre_08)

    // Under the engine lock; the tube tables are allocated the first time.
    void OnPrepare() override;
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Any thread but the audio thread's processing. A presence change designs its filters outside
    // the engine lock and swaps them in between two blocks; every other id is the core's.
    bool setFloat(int id, float value) override;
    // The live filter of index 0..9 (voicing 1 to 9, then presence), for tests.
    Filter& filter(int index) { return *m_filters[index]; }

    // Members, public for tests.
    Filter voicing[4];  // after the tone stack; their first-order sections run
    Filter presence;    // its first-order section runs

protected:
    void writeDefaults() override;
    // The presence (199, 247): stores it and designs the ten filters in place. Under the engine lock.
    bool setOwnParameter(int id, float value) override;
    bool getOwnParameter(int id, float* f) override;

private:

    // Designs the ten filters for the rate and a presence knob into `bank`.
    static void setupFilters(Filter* const (&bank)[kFilterCount], tFLOAT rate, float presenceKnob);
    // The live filters take the designs of `designed`; their histories stay.
    void installFilters(const Filter (&designed)[kFilterCount]);

    Filter* const m_filters[kFilterCount];
    Filter m_spareFilters[kFilterCount];  // built aside by a presence change
    snd3AsideSpare m_spare;
};

void pre_08_register(ovxModuleCoreList& cores);
