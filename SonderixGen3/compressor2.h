#pragma once
// The RMS compressor "compressor2": a feed-forward compressor whose RMS detector reads the input
// itself (no side-chain filter, no look-ahead); the gain of threshold, ratio, attack and release
// and an output level are applied to the signal. Mono by default; in stereo one detector, fed by
// both channels, sets the gain of both.

#include "Snd3ModuleSupport.h"
#include "Snd3RmsCompressor.h"
#include "ovxModuleCoreInfo.h"

#include <cstddef>
#include <cstdint>

// The preset block: 52 bytes, little-endian.
struct COMPRESSOR2_BLOCK
{
    SND3_COMPRESSOR_SETTINGS settings;  // attack, release, threshold, ratio
    float outputLevelDb;                // 113
    std::uint8_t reserved[32];          // zero when created, carried unchanged
};
static_assert(sizeof(COMPRESSOR2_BLOCK) == 52);
static_assert(offsetof(COMPRESSOR2_BLOCK, outputLevelDb) == 16);

template <typename tFLOAT, int tQUALITYMODE>
class compressor2 : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, COMPRESSOR2_BLOCK>
{
public:
    using Base = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, COMPRESSOR2_BLOCK>;
    using Buffer = typename Base::Buffer;
    using Compressor = snd3RmsCompressor<tFLOAT, tQUALITYMODE>;

    static constexpr int kOutputLevel = 113;

    // Defaults: attack 10 ms, release 100 ms, threshold -24 dB, ratio 4, output 0 dB.
    explicit compressor2(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(compressor2)

    const char* moduleName() override { return "compressor2"; }
    int moduleCategory() override { return OVX_CATEGORY_EFFECTS; }
    // The detector from the block at the engine's rate, its state cleared; the output level
    // through setFloat.
    void OnPrepare() override;
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Ratio 110, threshold 111, output level 113, attack 206, release 207; reads also the meter 120.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    int maxChannels() override { return 1; }

    const Compressor& compressor() const { return m_compressor; }
    tFLOAT outputGain() const { return m_outputGain; }

protected:
    // Switched on again: the detector starts at rest, not at the level of a note played before
    // the switch-off.
    void OnSwitchedOn() override { m_compressor.rest(); }

private:
    void writeDefaults() override;

    Compressor m_compressor;
    tFLOAT m_outputGain = 1;
};

void compressor2_register(ovxModuleCoreList& cores);

extern template class compressor2<float, 0>;
extern template class compressor2<double, 1>;
