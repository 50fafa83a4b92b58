#pragma once
// Wah pedal with saturation: a fixed input band limit, a resonant peak that the pedal moves from
// 458 Hz to 2.2 kHz framed by three first-order shelves (all following the pedal through
// breakpoint tables), then a saturation stage that integrates the signal, bends it through an
// arctangent and differentiates it again. Mono; bypass is the core's switch.

#include "ovxModuleCoreInfo.h"
#include "ovxcDiffInt.h"
#include "ovxcGenfilter.h"
#include "ovxcPresetBlockModule.h"

#include <cstdint>

// The stored settings: 76 bytes, little-endian.
struct PED_KELWAH_DATA
{
    float saturation;            // parameter 208, 0..10
    float position;              // parameter 242, 0 (lowest resonance) .. 10
    float curve;                 // parameter 179, steepness of the pedal's travel, 0..10
    std::uint8_t reserved[64];   // carried through presets, never read
};
static_assert(sizeof(PED_KELWAH_DATA) == 76);

constexpr int OVX_PARAM_KELWAH_SATURATION = 208;
constexpr int OVX_PARAM_KELWAH_POSITION = 242;
constexpr int OVX_PARAM_KELWAH_CURVE = 179;

template <typename tFLOAT, int tQUALITYMODE>
class ped_kelwah : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, PED_KELWAH_DATA>
{
public:
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    // The drive's glide in double precision in both builds: a 10 Hz biquad rounded to single
    // precision settles off its input by a factor that depends on the rate (up to 1.7 at 192 kHz),
    // and drive and inverse drive, off by the same factor, no longer cancel.
    using Smoother = ovxcGenfilter<double, tQUALITYMODE>;

    explicit ped_kelwah(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(ped_kelwah)

    const char* moduleName() override { return "ped_kelwah"; }
    int moduleCategory() override { return OVX_CATEGORY_STOMPBOXES; }
    int maxChannels() override { return 1; }

    // Under the engine lock: the fixed filters and the saturator for the current rate (the
    // saturator's state cleared), then the block through the parameters.
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity (the engine resets a module whose output
    // went bad); every finite memory is kept.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock: ids 242, 179 and 208 (float) store the value and redesign the pedal.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // The pedal value 0..1 of a position and curve (both 0..10, sanitised by the caller).
    static float pedalValue(float position, float curve);

    // Members in their processing order, public for tests.
    Filter inputLowPass;
    Filter inputHighPass;
    Filter highShelf;
    Filter resonance;
    Filter lowShelf;
    Filter bassShelf;
    tFLOAT drive = 1;
    tFLOAT inverseDrive = 1;
    ovxcDiffint<tFLOAT, tQUALITYMODE> saturator;
    Smoother driveSmoother;
    Smoother inverseDriveSmoother;

protected:
    void writeDefaults() override;

private:
    // Redesigns the four pedal filters and recomputes the drive from the block.
    void updateFilters();
};

void ped_kelwah_register(ovxModuleCoreList& cores);
