#pragma once
// Diode drive pedal in two stages: the first limits how fast the signal may rise (the amplified
// input is high-passed at 72 Hz, band-limited at 16 kHz, differentiated, bent by a diode on the
// rising part only, integrated again with a slight leak and high-passed at 420 Hz, with a share of
// its output fed back to its input); the second clips the two half-waves in two diodes driven
// differently and low-passes at 2300 Hz. A dry/wet mix and a level that compensates both gains
// follow. Mono.

#include "ovxModuleCoreInfo.h"
#include "ovxcDiffInt.h"
#include "ovxcDiode.h"
#include "ovxcGenfilter.h"
#include "ovxcHostSampleLag.h"
#include "ovxcPresetBlockModule.h"

#include <cstdint>

// The stored settings: 148 bytes, little-endian.
struct PED_QTM04_DATA
{
    float preGain;               // parameter 234, 0..10
    float postGain;              // parameter 235, 0..10
    float mix;                   // parameter 241, percent of the distorted signal
    float levelDb;               // parameter 236, dB -32..32
    float feedback;              // parameter 233, -1..1 (negative: negative feedback)
    std::uint8_t reserved[128];  // carried through presets, never read
};
static_assert(sizeof(PED_QTM04_DATA) == 148);

constexpr int OVX_PARAM_QTM04_FEEDBACK = 233;
constexpr int OVX_PARAM_QTM04_PRE = 234;
constexpr int OVX_PARAM_QTM04_POST = 235;
constexpr int OVX_PARAM_QTM04_LEVEL = 236;
constexpr int OVX_PARAM_QTM04_MIX = 241;

template <typename tFLOAT, int tQUALITYMODE>
class ped_qtm04 : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, PED_QTM04_DATA>
{
public:
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Diode = ovxcDiode<tFLOAT, tQUALITYMODE>;

    explicit ped_qtm04(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(ped_qtm04)

    const char* moduleName() override { return "ped_qtm04"; }
    int moduleCategory() override { return OVX_CATEGORY_STOMPBOXES; }
    int maxChannels() override { return 1; }

    // Under the engine lock; allocates the three diode tables the first time. Clears the band
    // limiter's memories and the feedback.
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity (the engine resets a module whose output
    // went bad); every finite memory is kept.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock: ids 234, 235, 241, 236 and 233 (float).
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // Members, public for tests.
    tFLOAT outputGain = 0;
    Diode clipDiodeA;
    Diode clipDiodeB;
    Diode slopeDiode;
    ovxcDiffint<tFLOAT, tQUALITYMODE> bandLimiter;
    tFLOAT preFactor = 0;
    tFLOAT postFactor = 0;
    tFLOAT wet = 1;
    tFLOAT dry = 0;
    Filter inputHighPass;
    Filter outputLowPass;
    // After the output low pass: the second stage clips its halves at different heights, and what
    // that leaves below the audio band stays out of the output.
    Filter outputDcBlock;
    tFLOAT feedbackFactor = 0;
    // Per channel, the scaled stage output that returns to the stage's input one host sample later.
    ovxcHostSampleLag<tFLOAT> feedbackMemory;

protected:
    void writeDefaults() override;

private:
    float gainInUse(float stored) const;
};

void ped_qtm04_register(ovxModuleCoreList& cores);
