#pragma once
// Three-stage distortion pedal inside a sagging supply: three diode clipping stages in series, each
// with its own band limiting, between a gain-dependent input high pass with a mid equaliser that
// Turbo turns from boost to cut, and an output high pass, low shelf and tone shelf. The result
// drains a supply model whose level scales the later stages (Sag sets how hard). Mono.

#include "ovxModuleCoreInfo.h"
#include "ovxcDiode.h"
#include "ovxcGenfilter.h"
#include "ovxcPowerSupply.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcSignalSplit.h"

#include <cstdint>

// The stored settings: 152 bytes, little-endian.
struct PED_QTM03_DATA
{
    float gain;                  // parameters 106, 234; 0..10
    float turbo;                 // parameters 107, 235; 0..10
    float sag;                   // parameter 154; 0..10
    float tone;                  // parameters 3, 240; 0..10
    float mix;                   // parameters 141, 241; percent of the distorted signal
    float levelDb;               // parameters 28, 236; dB -32..32
    std::uint8_t reserved[128];  // carried through presets, never read
};
static_assert(sizeof(PED_QTM03_DATA) == 152);

constexpr int OVX_PARAM_QTM03_GAIN = 234;
constexpr int OVX_PARAM_QTM03_GAIN_OLD = 106;
constexpr int OVX_PARAM_QTM03_TURBO = 235;
constexpr int OVX_PARAM_QTM03_TURBO_OLD = 107;
constexpr int OVX_PARAM_QTM03_SAG = 154;
constexpr int OVX_PARAM_QTM03_TONE = 240;
constexpr int OVX_PARAM_QTM03_TONE_OLD = 3;
constexpr int OVX_PARAM_QTM03_MIX = 241;
constexpr int OVX_PARAM_QTM03_MIX_OLD = 141;
constexpr int OVX_PARAM_QTM03_LEVEL = 236;
constexpr int OVX_PARAM_QTM03_LEVEL_OLD = 28;

template <typename tFLOAT, int tQUALITYMODE>
class ped_qtm03 : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, PED_QTM03_DATA>
{
public:
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Diode = ovxcDiode<tFLOAT, tQUALITYMODE>;

    explicit ped_qtm03(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(ped_qtm03)

    const char* moduleName() override { return "ped_qtm03"; }
    int moduleCategory() override { return OVX_CATEGORY_STOMPBOXES; }
    int maxChannels() override { return 1; }

    // Under the engine lock; allocates the three diode tables the first time. The supply starts
    // discharged, so the distorted path swells in.
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity (the engine resets a module whose output
    // went bad); every finite memory is kept.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock: every field but Sag answers two ids (float).
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // Members, public for tests.
    tFLOAT outputGain = 0;
    Diode clipDiode1;
    Diode clipDiode2;
    Diode clipDiode3;
    ovxcSignalSplit<tFLOAT, tQUALITYMODE> gainPot1;
    ovxcSignalSplit<tFLOAT, tQUALITYMODE> gainPot2;
    Filter lowPass1;
    Filter lowPass2;
    Filter lowPass3;
    Filter coupling1;
    Filter coupling2;
    Filter outputHighPass;
    Filter inputHighPass;
    Filter lowShelf;
    tFLOAT turboBoost = 1;
    ovxcPowerSupply<tFLOAT, tQUALITYMODE> supply;
    tFLOAT sagDrive = 1;
    tFLOAT sagMakeUp = 1;
    Filter toneShelf;
    Filter midEqualizer;
    tFLOAT wet = 1;
    tFLOAT dry = 0;

protected:
    void writeDefaults() override;

private:
    // A knob as the stages use it: sanitised and held to the knob's 0..10.
    static float knob(float stored);
};

void ped_qtm03_register(ovxModuleCoreList& cores);
