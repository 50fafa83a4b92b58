#pragma once
// The eight-band graphic equaliser "fx_gr8": eight biquads in series (a low shelf, six peaking
// bands, a high shelf). The user sets one gain a band; before it reaches the filter it is scaled by
// the band's boost scale (gains of 0 dB and up) or cut scale (below 0 dB), so equal knobs give
// band-specific amounts. Frequency, Q, level and type of a band come from the preset and the
// band's filter editor. Stereo; every band always runs (flat at 0 dB).

#include "Snd3ModuleSupport.h"
#include "ovxFilterEditorAccess.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcFilterRecord.h"
#include "ovxcGenfilter.h"

#include <cstddef>
#include <cstdint>

// The preset block: 416 bytes, little-endian.
struct FX_GR8_BLOCK
{
    ovxcFilterRecord band[8];   // band records; the gain field holds the knob's (unscaled) gain
    float boostScale[8];        // multiplies a gain of 0 dB or more
    float cutScale[8];          // multiplies a gain below 0 dB
    std::uint8_t reserved[64];  // zero when created, carried unchanged
};
static_assert(sizeof(FX_GR8_BLOCK) == 416);
static_assert(offsetof(FX_GR8_BLOCK, boostScale) == 288);
static_assert(offsetof(FX_GR8_BLOCK, cutScale) == 320);
static_assert(offsetof(FX_GR8_BLOCK, reserved) == 352);

template <typename tFLOAT, int tQUALITYMODE>
class fx_gr8 : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, FX_GR8_BLOCK>
{
public:
    using Base = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, FX_GR8_BLOCK>;
    using Buffer = typename Base::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    static constexpr int kBands = 8;
    // The knob's range: the panel's gain knobs go from -24 to 24 dB.
    static constexpr float kKnobDb = 24.0f;
    // The scales a damaged block may hold are taken within 0..2 (the factory's go up to 1.5).
    static constexpr float kMaxScale = 2.0f;

    explicit fx_gr8(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(fx_gr8)

    const char* moduleName() override { return "fx_gr8"; }
    int moduleCategory() override { return OVX_CATEGORY_EFFECTS; }
    // Designs from the records at the engine's rate (a band whose type changed, as a module preset
    // is loaded while playing, from silence), then each stored gain (sanitised) through setFloat,
    // which stores it back and gives the filter the scaled gain.
    void OnPrepare() override;
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Writes: the eight gains. Reads: the eight gains and the eight frequencies.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    // Bands 0..7: the band's record and live filter to the filter editor, its gain shown but left to
    // the panel's knob (locked, marked as set through a controller). Other bands: nothing.
    wxWindow* attachFilterEditor(wxWindow* page, int band) override;
    static constexpr int kBandEditFlags = ovxFilterEditorAccess::kLockBandGain | ovxFilterEditorAccess::kMarkBandGain;

    // The gain a band's filter gets for a knob gain g (NaN: none).
    float filterGainDb(int band, float g) const;
    const Filter& filter(int band) const { return m_filters[band]; }

private:
    void writeDefaults() override;

    Filter m_filters[kBands];
};

void fx_gr8_register(ovxModuleCoreList& cores);

extern template class fx_gr8<float, 0>;
extern template class fx_gr8<double, 1>;
