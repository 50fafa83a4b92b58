#pragma once
// The two-triode preamps pre_04 and pre_05: an input triode, a passive tone stack, a fixed 0.15, the
// volume pot (the gain knob, with a bright capacitor across its upper leg) and a second triode. One
// block layout serves both; they differ in the tone-stack circuit, the input stage's cathode
// capacitor, the pot's capacitor and what their switch does (the variant below). The output level
// falls half a dB per unit of gain.

#include "Snd3NumberedPreamp.h"

#include <cstddef>
#include <cstdint>

// The stored settings of both: 648 bytes, little-endian.
struct PRE_TWO_TRIODE_DATA
{
    float gain;                      //   0 parameter 106, 0..10
    ovxcTubeRecord tube1;            //   4 input stage
    ovxcTubeRecord tube2;            // 184 second triode
    ovxcTonestackRecord tonestack;   // 364 parameters 1-3, 244-246
    float levelDb;                   // 512 parameters 28, 249
    std::int32_t featureSwitch;      // 516 switch word: pre_04 deep (19), pre_05 bright (20)
    std::uint8_t reserved[128];      // 520 carried, never read
};
static_assert(sizeof(PRE_TWO_TRIODE_DATA) == 648);
static_assert(offsetof(PRE_TWO_TRIODE_DATA, tube2) == 184 && offsetof(PRE_TWO_TRIODE_DATA, tonestack) == 364);
static_assert(offsetof(PRE_TWO_TRIODE_DATA, levelDb) == 512 && offsetof(PRE_TWO_TRIODE_DATA, featureSwitch) == 516);

// What sets the two models apart.
struct snd3TwoTriodeVariant
{
    const char* name;
    const char* source;           // the trace's source name
    const char* prepareScope[2];  // OnPrepare's trace scope in the real-time and the mix-down build
    std::int32_t toneStackType;
    float inputCathodeCapacitor;  // uF
    float potCapacitance;         // F
    int switchId;
    bool switchDefault;
    bool switchIsBright;          // true: the switch takes the pot's bright path in and out;
                                  // false: it is the tone stack's switch 0
    bool closingArrow;            // the tweak pages end with an arrow to the output
};

template <typename tFLOAT, int tQUALITYMODE>
class snd3TwoTriodePreamp : public snd3NumberedPreamp<tFLOAT, tQUALITYMODE, PRE_TWO_TRIODE_DATA>
{
public:
    using Frame = snd3NumberedPreamp<tFLOAT, tQUALITYMODE, PRE_TWO_TRIODE_DATA>;
    using typename Frame::Buffer;
    using typename Frame::Tube;

    snd3TwoTriodePreamp(Sn_miscNativeAccess* engine, const snd3TwoTriodeVariant& variant);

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
    Tube tube1, tube2;
    typename Frame::Split volume;

protected:
    void writeDefaults() override;

private:
    const snd3TwoTriodeVariant& m_variant;
};

extern template class snd3TwoTriodePreamp<float, 0>;
extern template class snd3TwoTriodePreamp<double, 1>;
