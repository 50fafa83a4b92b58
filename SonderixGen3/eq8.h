#pragma once
// The eight-band parametric equaliser "eq8": eight generic filters in series, each with its own
// on/off switch and order switch (the design's biquad or its first-order section). The shelves
// built on a low or high pass (types 10 and 11) mix the pass with its input by their gain, in
// either order, so their gain is heard. All bands start off, so a new module passes the signal
// unchanged. Stereo. Its block has the layout of a speaker model file's equaliser.

#include "Snd3FilterBands.h"
#include "ovxModuleCoreInfo.h"

#include <cstddef>
#include <cstdint>

// The preset block: 376 bytes, little-endian.
struct EQ8_BLOCK
{
    snd3FilterBandsBlock<8> bands;  // on/off words, order words, eight filter records
    std::uint8_t reserved[24];      // never read or written; zero when created
};
static_assert(sizeof(EQ8_BLOCK) == 376);
static_assert(offsetof(EQ8_BLOCK, bands.secondOrderSwitch) == 32);
static_assert(offsetof(EQ8_BLOCK, bands.filterRecord) == 64);
static_assert(offsetof(EQ8_BLOCK, reserved) == 352);

template <typename tFLOAT, int tQUALITYMODE>
class eq8 : public snd3FilterBandsModule<tFLOAT, tQUALITYMODE, EQ8_BLOCK, 8, snd3BandTypes::passShelves>
{
public:
    using Base = snd3FilterBandsModule<tFLOAT, tQUALITYMODE, EQ8_BLOCK, 8, snd3BandTypes::passShelves>;

    // Defaults: bands off, second order, equalisers at 1000 Hz, 0 dB, Q 0.7.
    explicit eq8(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(eq8)

    const char* moduleName() override { return "eq8"; }

private:
    void writeDefaults() override;
    const char* sourceFile() const override { return "SonderixGen3/eq8"; }
    const char* prepareScope() const override
    {
        return tQUALITYMODE == 1 ? "eq8<double, 1>::OnPrepare" : "eq8<float, 0>::OnPrepare";
    }
};

void eq8_register(ovxModuleCoreList& cores);

extern template class eq8<float, 0>;
extern template class eq8<double, 1>;
