#pragma once
// The limiter pedal "limiter": the rectified input through a first-order smoother (its corner set by
// the attack time) gives the detected level; a static curve passes levels below the threshold and
// compresses those above it logarithmically (the knee factor sets how hard); the gain that maps the
// level onto the curve comes from a precomputed table. Then the output level. No look-ahead, one
// time constant for rising and falling levels. Mono by default; two channels are limited apart.
// The current gain reduction is read out for the panel's meter (parameter 120).

#include "Snd3ModuleSupport.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcSimpleCompressor.h"

#include <cstddef>
#include <cstdint>

// The preset block: 80 bytes, little-endian; its first 44 bytes are the compressors' settings.
struct LIMITER_BLOCK
{
    ovxcSimpleCompressorRecord compressor;  // threshold dB (111), knee factor (110 x 100), attack ms (262), 32 reserved
    float outputLevelDb;                    // parameter 229
    std::uint8_t reserved[32];              // zero when created, carried unchanged
};
static_assert(sizeof(LIMITER_BLOCK) == 80);
static_assert(offsetof(LIMITER_BLOCK, outputLevelDb) == 44);

template <typename tFLOAT, int tQUALITYMODE>
class limiter : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, LIMITER_BLOCK>
{
public:
    using Base = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, LIMITER_BLOCK>;
    using Core = ovxcModuleCore<tFLOAT, tQUALITYMODE>;
    using Buffer = typename Core::Buffer;
    using Compressor = ovxcSimpleCompressor<tFLOAT, tQUALITYMODE>;

    // Parameter ids.
    enum : int
    {
        kCompression = 110,
        kThreshold = 111,
        kGainReduction = 120,  // read only
        kOutputLevel = 229,
        kAttack = 262,
    };

    // The defaults: threshold -16 dB, knee factor 5000, attack 50 ms, output 0 dB.
    explicit limiter(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(limiter)

    const char* moduleName() override { return "limiter"; }
    int moduleCategory() override { return OVX_CATEGORY_STOMPBOXES; }
    // Both compressors from the block, detected levels cleared, tables built; the output level.
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity; every finite memory is kept.
    void OnUnprepare() override;
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Threshold and compression build their gain tables aside.
    bool setFloat(int id, float value) override;
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    int maxChannels() override { return 1; }

    const Compressor& compressor(int channel) const { return m_compressors[channel]; }
    tFLOAT outputGain() const { return m_outputGain; }

private:
    void writeDefaults() override;
    ovxcSimpleCompressorRecord heldRecord() const;
    void setUpCompressors(bool clearLevel);

    tFLOAT m_outputGain = 1;
    Compressor m_compressors[2];
    Compressor m_builders[2];  // build gain tables outside the engine lock
    snd3AsideSpare m_spare;
};

void limiter_register(ovxModuleCoreList& cores);

extern template class limiter<float, 0>;
extern template class limiter<double, 1>;
