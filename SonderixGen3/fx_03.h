#pragma once
// The phaser pedal "fx_03": first-order all-pass stages whose common coefficient follows an LFO
// between two sweep frequencies, with feedback, an optional pre-delay and a colour filter on the
// wet path, mixed with the dry signal. Sine mode: six stages on a sine sweep. Ramp mode: two voices
// of three stages on a rising ramp, half a period apart, each stage faded in and out over the
// period. Stereo by default, channel 1's LFO behind by the stereo width. The sound is one
// ovxcPhaser; a second one builds new sweep tables aside when a sweep knob moves.

#include "Snd3ModuleSupport.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcPhaser.h"

#include <cstddef>
#include <cstdint>

// The preset block: 120 bytes, little-endian; its first 104 bytes are the phaser's settings.
struct FX_03_BLOCK
{
    ovxcPhaserRecord settings;   // from Hz (29), to Hz (30), rate Hz (31), feedback (142), depth (144),
                                 // width (145), linear switch, mode (185), pre-delay ms, colour filter (163)
    std::uint8_t reserved[16];   // zero when created, carried unchanged
};
static_assert(sizeof(FX_03_BLOCK) == 120);
static_assert(offsetof(FX_03_BLOCK, reserved) == 104);

template <typename tFLOAT, int tQUALITYMODE>
class fx_03 : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, FX_03_BLOCK>
{
public:
    using Base = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, FX_03_BLOCK>;
    using Core = ovxcModuleCore<tFLOAT, tQUALITYMODE>;
    using Buffer = typename Core::Buffer;
    using Phaser = ovxcPhaser<tFLOAT, tQUALITYMODE>;

    // Parameter ids.
    enum : int
    {
        kFrom = 29,
        kTo = 30,
        kRate = 31,
        kFeedback = 142,
        kDepth = 144,
        kWidth = 145,
        kFilterAmount = 163,
        kSineMode = 185,  // true: sine, false: ramp
    };

    // The defaults: 150 to 1500 Hz, 1 Hz, feedback 5, depth 7, width 5, linear sweep, sine mode,
    // no pre-delay, a flat 500 Hz high shelf as colour.
    explicit fx_03(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(fx_03)

    const char* moduleName() override { return "fx_03"; }
    int moduleCategory() override { return OVX_CATEGORY_STOMPBOXES; }
    // The "Color" page (gain and level locked: the panel sets the gain); true when it was added.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // The phaser from the block; the builder's tables made once so that later builds allocate nothing.
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity; every finite memory is kept.
    void OnUnprepare() override;
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // The sweep knobs (29, 30) and the mode (185) build their tables aside.
    bool setFloat(int id, float value) override;
    bool setBool(int id, bool value) override;
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    const Phaser& phaser() const { return m_phaser; }

private:
    void writeDefaults() override;
    void store(int id, float f, bool b);
    template <typename tCHANGE>
    bool changeSweepAside(int id, float f, bool b, tCHANGE change);

    Phaser m_phaser;
    Phaser m_builder;  // builds sweep tables outside the engine lock
    snd3AsideSpare m_spare;
};

void fx_03_register(ovxModuleCoreList& cores);

extern template class fx_03<float, 0>;
extern template class fx_03<double, 1>;
