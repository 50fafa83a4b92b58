#pragma once
// Two-stage distortion pedal with tone stack: an input gain, a first stage that adds a bias of 4.5
// and clips hard to 0..9, a second stage of fixed gain 68 that clips the same way, an inverting
// diode clipper, a passive three-knob tone stack and a post filter; filters between the stages
// shape the band and remove the bias. A dry/wet mix and an output level follow. Mono.

#include "ovxModuleCoreInfo.h"
#include "ovxcDiode.h"
#include "ovxcFilterRecord.h"
#include "ovxcGenfilter.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcTonestack.h"

#include <cstdint>

// The stored settings: 404 bytes, little-endian.
struct PED_TOLBEK_DATA
{
    ovxcFilterRecord preShape;      //   0 the pre-shape filter (tweak page "Stage 1 pre-shape filter")
    float gain;                     //  36 parameters 234, 149; 0..10
    ovxcFilterRecord interStage;    //  40 the inter-stage low pass (its frequency follows the gain)
    ovxcFilterRecord coupling;      //  76 the coupling high pass (its frequency follows the gain)
    ovxcFilterRecord post;          // 112 the post filter (tweak page "Post filter")
    ovxcFilterRecord spare;         // 148 carried in the block; no stage uses it
    ovxcTonestackRecord tonestack;  // 184 bass 237/1, middle 238/2, treble 239/3 (tweak page "Tonestack")
    float outputDb;                 // 332 parameters 236, 28; dB, -32..32
    float mix;                      // 336 parameters 241, 141; percent 0..100
    std::uint8_t reserved[64];      // 340 carried through presets, never read
};
static_assert(sizeof(PED_TOLBEK_DATA) == 404);
static_assert(offsetof(PED_TOLBEK_DATA, gain) == 36 && offsetof(PED_TOLBEK_DATA, tonestack) == 184);
static_assert(offsetof(PED_TOLBEK_DATA, outputDb) == 332 && offsetof(PED_TOLBEK_DATA, reserved) == 340);

constexpr int OVX_PARAM_TOLBEK_GAIN = 234;
constexpr int OVX_PARAM_TOLBEK_GAIN_OLD = 149;
constexpr int OVX_PARAM_TOLBEK_OUTPUT = 236;
constexpr int OVX_PARAM_TOLBEK_OUTPUT_OLD = 28;
constexpr int OVX_PARAM_TOLBEK_BASS = 237;
constexpr int OVX_PARAM_TOLBEK_BASS_OLD = 1;
constexpr int OVX_PARAM_TOLBEK_MID = 238;
constexpr int OVX_PARAM_TOLBEK_MID_OLD = 2;
constexpr int OVX_PARAM_TOLBEK_TREBLE = 239;
constexpr int OVX_PARAM_TOLBEK_TREBLE_OLD = 3;
constexpr int OVX_PARAM_TOLBEK_MIX = 241;
constexpr int OVX_PARAM_TOLBEK_MIX_OLD = 141;

template <typename tFLOAT, int tQUALITYMODE>
class ped_tolbek : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, PED_TOLBEK_DATA>
{
public:
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    explicit ped_tolbek(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(ped_tolbek)

    const char* moduleName() override { return "ped_tolbek"; }
    int moduleCategory() override { return OVX_CATEGORY_STOMPBOXES; }
    int maxChannels() override { return 1; }

    // GUI thread: the pre-shape filter, the tone stack and the post filter, each in a column of its
    // own with arrows between them.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock; allocates the diode table the first time.
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity (the engine resets a module whose output
    // went bad); every finite memory is kept.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock: every quantity answers two ids (float).
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // The corners (Hz) that the gain knob gives the coupling high pass and the inter-stage low pass.
    static float couplingCorner(float gain);
    static float interStageCorner(float gain);

    // Members, public for tests and the tweak editors.
    tFLOAT inputFactor = 0;
    tFLOAT outputFactor = 0;
    ovxcTonestack<tFLOAT, tQUALITYMODE> tonestack;
    Filter preShapeFilter;
    Filter interStageFilter;
    Filter couplingFilter;
    Filter postFilter;
    ovxcDiode<tFLOAT, tQUALITYMODE> diode;
    Filter dcBlock;
    Filter bandLimitA;
    Filter bandLimitB;
    Filter bandLimitC;
    tFLOAT wet = 1;
    tFLOAT dry = 0;
    // What the coupling filter's design passes of the first stage's bias at rest, taken off behind
    // it as a coupling capacitor takes it: nothing for the high pass its record holds by default.
    tFLOAT couplingRest = 0;

protected:
    void writeDefaults() override;

private:
    void applyGain(float gain);
};

void ped_tolbek_register(ovxModuleCoreList& cores);
