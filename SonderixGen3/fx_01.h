#pragma once
// The three-band filter "fx_01": three generic filters in series, each with its own on/off switch
// and its own order switch (the design's biquad or its first-order section). The low and high
// shelves run as the shelves centred on their frequency. All bands start off, so a new module
// passes the signal unchanged. Stereo; each filter keeps two channels of history.

#include "Snd3FilterBands.h"
#include "ovxModuleCoreInfo.h"

#include <cstddef>
#include <cstdint>

// The preset block: 196 bytes, little-endian.
struct FX_01_BLOCK
{
    snd3FilterBandsBlock<3> bands;  // on/off words (61..63), order words (73..75), three filter records
    std::uint8_t reserved[64];      // zero when created, carried unchanged
};
static_assert(sizeof(FX_01_BLOCK) == 196);
static_assert(offsetof(FX_01_BLOCK, bands.secondOrderSwitch) == 12);
static_assert(offsetof(FX_01_BLOCK, bands.filterRecord) == 24);
static_assert(offsetof(FX_01_BLOCK, reserved) == 132);

template <typename tFLOAT, int tQUALITYMODE>
class fx_01 : public snd3FilterBandsModule<tFLOAT, tQUALITYMODE, FX_01_BLOCK, 3, snd3BandTypes::centredShelves>
{
public:
    using Base = snd3FilterBandsModule<tFLOAT, tQUALITYMODE, FX_01_BLOCK, 3, snd3BandTypes::centredShelves>;

    // Defaults: bands off, second order, equalisers at 600, 1000 and 1000 Hz, 0 dB, Q 0.7.
    explicit fx_01(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(fx_01)

    const char* moduleName() override { return "fx_01"; }

private:
    void writeDefaults() override;
    const char* sourceFile() const override { return "SonderixGen3/fx_01"; }
    const char* prepareScope() const override
    {
        return tQUALITYMODE == 1 ? "fx_01<double, 1>::OnPrepare" : "fx_01<float, 0>::OnPrepare";
    }
};

void fx_01_register(ovxModuleCoreList& cores);

extern template class fx_01<float, 0>;
extern template class fx_01<double, 1>;
