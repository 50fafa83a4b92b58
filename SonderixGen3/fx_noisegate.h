#pragma once
// Four-stage noise gate: the signal passes four filter stages in series, and each closes, sample by
// sample, as the signal its detector watches falls below the stage's threshold: a low pass sliding
// down to a closing frequency set by Range, a 750 Hz peak cut, a 200 Hz shelf cut and a peak cut at
// a custom frequency. The filter settings of 1000 steps between closed and open are designed in
// advance, so the audio path only looks coefficients up. Learn sets the thresholds from the level
// present; the panel can let the user hear the band stage 4 is tuned to (the audition). Mono.

#include "ovxModuleCoreInfo.h"
#include "ovxcGenfilter.h"
#include "ovxcPresetBlockModule.h"

#include <cstdint>

// The stored settings: 176 bytes, little-endian.
struct FX_NOISEGATE_DATA
{
    float range;                  //   0 parameter 45: how far stage 1 closes, 10 (least) .. 0 (never)
    float reserved4;              //   4 1.0, never read
    float reserved8;              //   8 1.0, never read
    float customFrequency;        //  12 parameter 172: stage 4's frequency, Hz
    float threshold[4];           //  16 parameters 168..171: knob values 0..10
    float reserved32;             //  32 -16.0, never read
    float cutDb[3];               //  36 parameters 16, 65, 78: the cuts of stages 2, 3 and 4
    std::uint8_t reserved[128];   //  48 carried through presets, never read
};
static_assert(sizeof(FX_NOISEGATE_DATA) == 176);

constexpr int OVX_PARAM_GATE_CUT2 = 16;
constexpr int OVX_PARAM_GATE_RANGE = 45;
constexpr int OVX_PARAM_GATE_SPARE = 47;
constexpr int OVX_PARAM_GATE_LEARN = 48;
constexpr int OVX_PARAM_GATE_CUT3 = 65;
constexpr int OVX_PARAM_GATE_CUT4 = 78;
constexpr int OVX_PARAM_GATE_THRESHOLD1 = 168;  // .. 171
constexpr int OVX_PARAM_GATE_FREQUENCY = 172;
constexpr int OVX_PARAM_GATE_LEVEL1 = 251;      // .. 254, the stage gains of channel 0
constexpr int OVX_PARAM_GATE_AUDITION = 255;

template <typename tFLOAT, int tQUALITYMODE>
class fx_noisegate : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, FX_NOISEGATE_DATA>
{
public:
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    static constexpr int kStages = 4;
    static constexpr int kSteps = 1000;

    explicit fx_noisegate(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(fx_noisegate)

    const char* moduleName() override { return "fx_noisegate"; }
    int moduleCategory() override { return OVX_CATEGORY_STOMPBOXES; }
    int maxChannels() override { return 1; }

    // Under the engine lock: every filter for the rate, thresholds and all four tables from the block.
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity (the engine resets a module whose output
    // went bad); every finite memory is kept.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation, no filter design.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock. Learn runs through setBool(48, true). A write of the custom frequency
    // (172) retunes stage 4 and never starts the audition: that is the panel's action below.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // GUI thread, takes the engine lock: for two seconds the output is the band stage 4 listens to,
    // so the user hears where the custom frequency sits. The panel calls it when the user turns the
    // frequency knob; automation, MIDI and preset loads only retune.
    void auditionCustomFrequency();

    // Rebuilds the coefficient table of one stage (0..3) or, with -1, of all four.
    void rebuildStageTables(int which);

    // State, public for tests and meters.
    tFLOAT decay[kStages] = {};
    Filter stageFilters[2][kStages];
    Filter sideFilters[2][kStages];
    tFLOAT stageGain[2][kStages];
    tFLOAT envelope[2][kStages];
    tFLOAT threshold[kStages] = {};
    tFLOAT reciprocal[kStages] = {};
    tFLOAT table[kStages][kSteps][5] = {};  // b0, b1, b2, a1, a2; entry 0 closed, 999 open
    std::int32_t auditionCountdown = -1;
    float sideFrequency[kStages] = {};
    float qValue[kStages] = {};
    float stageType[kStages] = {};
    float sideType[kStages] = {};
    float thresholdFloor[kStages] = {};

protected:
    void writeDefaults() override;
    // Switched on again: every stage's detector and gain start as after a preparation, not at the
    // note played before the switch-off (the chain passes a switched-off module over), and its
    // filters forget that note. No allocation.
    void OnSwitchedOn() override;

private:
    void setThreshold(int stage, float knob);
    void learn();
};

void fx_noisegate_register(ovxModuleCoreList& cores);
