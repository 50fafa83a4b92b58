#pragma once
// Wah: a resonant filter (low, band or high pass) whose corner and Q move between a low and a high
// setting with a pedal position 0..1 that one of four sources drives: an automatic triangle sweep
// (mode 0), a position set from outside (1), the input level pushing the position up and down (2),
// or the position following the input level (3). The filter's coefficients are designed in advance
// for 1000 positions; an overtones path adds a saturated band pass at twice the frequency. Mono.

#include "ovxModuleCoreInfo.h"
#include "ovxcGenfilter.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcSweepPhase.h"

#include <cstdint>

// The stored settings: 112 bytes, little-endian.
struct WAH_DATA
{
    float lowFrequency;          // parameter 11, Hz
    float lowQ;                  // parameter 13, knob 0..10
    float highFrequency;         // parameter 15, Hz
    float highQ;                 // parameter 17, knob 0..10
    std::int32_t mode;           // parameter 185 (int): 0 sweep, 1 set position, 2 smart, 3 follower
    std::int32_t filterType;     // parameter 14 (int): 0 low pass, 1 band pass, 2 high pass
    float amount[4];             // parameters 186, 242: each mode's amount, 0..10
    float overtones;             // parameter 178, 0..10
    float mix;                   // parameters 141, 243; percent
    std::uint8_t reserved[64];   // carried through presets, never read
};
static_assert(sizeof(WAH_DATA) == 112);

constexpr int OVX_PARAM_WAH_LOW_FREQUENCY = 11;
constexpr int OVX_PARAM_WAH_LOW_Q = 13;
constexpr int OVX_PARAM_WAH_TYPE = 14;
constexpr int OVX_PARAM_WAH_HIGH_FREQUENCY = 15;
constexpr int OVX_PARAM_WAH_HIGH_Q = 17;
constexpr int OVX_PARAM_WAH_MIX_OLD = 141;
constexpr int OVX_PARAM_WAH_OVERTONES = 178;
constexpr int OVX_PARAM_WAH_MODE = 185;
constexpr int OVX_PARAM_WAH_AMOUNT_OLD = 186;
constexpr int OVX_PARAM_WAH_AMOUNT = 242;
constexpr int OVX_PARAM_WAH_MIX = 243;

template <typename tFLOAT, int tQUALITYMODE>
class wah : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, WAH_DATA>
{
public:
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    static constexpr int kPositions = 1000;
    // Per-sample steps of the position in the set-position and follower modes, and the fall-back
    // of the smart mode, per sample at 44.1 kHz; the module scales them to its rate.
    static constexpr float kFollowStep = 0.0005f;
    static constexpr double kSmartDecay = 0.99999;

    explicit wah(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(wah)

    const char* moduleName() override { return "wah"; }
    int moduleCategory() override { return OVX_CATEGORY_STOMPBOXES; }
    int maxChannels() override { return 1; }

    // Under the engine lock: overtones, mode (with its amount) and mix again, the envelope filter
    // and both tables for the current rate.
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity; every finite memory is kept.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation, no filter design.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock. Ids 14 and 185 take the int value; the frequency, Q and type ids
    // rebuild both tables (2000 designs).
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // Designs the wah and overtones coefficients for the 1000 positions from the block.
    void buildSweepTables();

    // Members, public for tests.
    tFLOAT overtonesAmount = 0;
    Filter mainFilter;
    Filter overtonesFilter;
    tFLOAT tableA[kPositions][5] = {};
    tFLOAT tableB[kPositions][5] = {};
    tFLOAT position[2] = {};
    tFLOAT sweepStep = 0;
    // The sweep's steps of each channel's position (double precision at a fast rate).
    ovxcSweepPhase<tFLOAT> sweepSteps[2];
    tFLOAT direction[2] = {1, 1};
    tFLOAT sweepSensitivity = 0;
    tFLOAT followerSensitivity = 0;
    Filter envelopeFilter;
    tFLOAT targetPosition = 0;
    tFLOAT dry = 0;
    tFLOAT wet = 1;
    tFLOAT followStep = tFLOAT(kFollowStep);  // kFollowStep at the module's rate
    tFLOAT smartDecay = tFLOAT(kSmartDecay);  // kSmartDecay at the module's rate

protected:
    void writeDefaults() override;

private:
    void changeMode(int mode);
    void setAmount(float value);
};

void wah_register(ovxModuleCoreList& cores);
