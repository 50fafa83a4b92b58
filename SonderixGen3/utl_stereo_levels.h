#pragma once
// The stereo level tool (category "Tools"): the level tool with a level, a meter and a learned
// peak of each channel's own; no balance or link between the channels. Run on one channel, the
// second meter and learned peak follow the first.

#include "utl_levels.h"

#include <cstdint>

// Preset data block, 72 bytes, little-endian.
struct UTL_STEREO_LEVELS_DATA
{
    float level1;               // 0: dB of channel 1 (parameter 28), as last set
    float level2;               // 4: dB of channel 2 (parameter 229), as last set
    std::uint8_t reserved[64];  // 8: zero in a new module, carried unchanged
};
static_assert(sizeof(UTL_STEREO_LEVELS_DATA) == 72);

template <typename tFLOAT, int tQUALITYMODE>
class utl_stereo_levels : public snd3LevelMeterModule<tFLOAT, tQUALITYMODE, UTL_STEREO_LEVELS_DATA, 2>
{
public:
    using snd3LevelMeterModule<tFLOAT, tQUALITYMODE, UTL_STEREO_LEVELS_DATA, 2>::snd3LevelMeterModule;
    OVX_MODULE_CREATE_FUNCTION(utl_stereo_levels)
    const char* moduleName() override { return "utl_stereo_levels"; }

protected:
    const char* prepareScopeName() const override
    {
        return tQUALITYMODE == 1 ? "utl_stereo_levels<double, 1>::OnPrepare" : "utl_stereo_levels<float, 0>::OnPrepare";
    }
    const char* sourceName() const override { return "SonderixGen3/utl_stereo_levels"; }
};

extern template class snd3LevelMeterModule<float, 0, UTL_STEREO_LEVELS_DATA, 2>;
extern template class snd3LevelMeterModule<double, 1, UTL_STEREO_LEVELS_DATA, 2>;

void utl_stereo_levels_register(ovxModuleCoreList& cores);
