#pragma once
// Compressor pedal: it follows the smoothed level of the signal and applies the gain of a
// logarithmic compression curve above a threshold, read from a precomputed table, then an output
// gain normalised so that a steady level of 0.125 (about -18 dB of full scale) leaves at exactly the
// chosen output level. A meter shows the present gain reduction. Mono.

#include "ovxModuleCoreInfo.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcSimpleCompressor.h"

#include <cstddef>
#include <cstdint>

// The stored settings: 80 bytes, little-endian. The first 44 are the compressor's own record
// (threshold, knee factor, smoothing time and 32 reserved bytes).
struct COMPRESSOR_SIMPLE_DATA
{
    ovxcSimpleCompressorRecord compressor;  //  0 threshold dB (111), knee 100 x compression (110),
                                            //    smoothing ms (262)
    float outputDb;                         // 44 parameter 113, dB -16..16
    std::uint8_t reserved[32];              // 48 carried through presets, never read
};
static_assert(sizeof(COMPRESSOR_SIMPLE_DATA) == 80);
static_assert(offsetof(COMPRESSOR_SIMPLE_DATA, outputDb) == 44);

constexpr int OVX_PARAM_COMPRESSOR_COMPRESSION = 110;
constexpr int OVX_PARAM_COMPRESSOR_THRESHOLD = 111;
constexpr int OVX_PARAM_COMPRESSOR_VOLUME = 113;
constexpr int OVX_PARAM_COMPRESSOR_METER = 120;
constexpr int OVX_PARAM_COMPRESSOR_ATTACK = 262;

template <typename tFLOAT, int tQUALITYMODE>
class compressor_simple : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, COMPRESSOR_SIMPLE_DATA>
{
public:
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    // The level at which the output gain is normalised.
    static constexpr float kNormalLevel = 0.125f;

    explicit compressor_simple(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(compressor_simple)

    const char* moduleName() override { return "compressor_simple"; }
    int moduleCategory() override { return OVX_CATEGORY_STOMPBOXES; }
    int maxChannels() override { return 1; }

    // Under the engine lock: both gain tables rebuilt (allocated the first time), the meter's level
    // back to 0, the output gain.
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity; every finite memory is kept.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock: ids 110, 111, 262 and 113 (float). Threshold and compression rebuild the
    // tables without touching the levels.
    bool setParameter(int id, float f, int i, bool b) override;
    // Also the meter (id 120): the gain reduction in dB, written but not answered as a parameter.
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // Members, public for tests.
    tFLOAT outputGain = 0;
    ovxcSimpleCompressor<tFLOAT, tQUALITYMODE> channelCompressor[2];

protected:
    void writeDefaults() override;

private:
    void setUpCompressors(bool resetLevel);
    void updateOutputGain();
};

void compressor_simple_register(ovxModuleCoreList& cores);
