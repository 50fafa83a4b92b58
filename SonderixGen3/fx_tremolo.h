#pragma once
// The tremolo pedal "fx_tremolo": an LFO moves the level of the signal, either as the bias of a
// triode stage (tube mode, a second stage fed with the bias alone takes the bias's own share out
// again) or as a plain gain whose rising and falling halves can be made steeper (digital mode).
// All of the sound is one ovxcTremolo; the module keeps its preset block and drives it. Mono by
// default; given two channels it runs both in phase.

#include "Snd3ModuleSupport.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcTremolo.h"

#include <cstddef>
#include <cstdint>

// The preset block: 104 bytes, little-endian; its first 40 bytes are the tremolo's settings.
struct FX_TREMOLO_BLOCK
{
    ovxcTremoloRecord settings;   // speed Hz (167), depth (166), speed up (187), speed down (188), tube switch (185)
    std::uint8_t reserved[64];    // zero when created, carried unchanged
};
static_assert(sizeof(FX_TREMOLO_BLOCK) == 104);
static_assert(offsetof(FX_TREMOLO_BLOCK, reserved) == 40);

template <typename tFLOAT, int tQUALITYMODE>
class fx_tremolo : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, FX_TREMOLO_BLOCK>
{
public:
    using Base = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, FX_TREMOLO_BLOCK>;
    using Core = ovxcModuleCore<tFLOAT, tQUALITYMODE>;
    using Buffer = typename Core::Buffer;

    // Parameter ids.
    enum : int
    {
        kDepth = 166,
        kSpeed = 167,
        kTubeMode = 185,
        kSpeedUp = 187,
        kSpeedDown = 188,
    };

    // The defaults: 6 Hz, depth 7, both steepnesses 0, tube mode.
    explicit fx_tremolo(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(fx_tremolo)

    const char* moduleName() override { return "fx_tremolo"; }
    int moduleCategory() override { return OVX_CATEGORY_STOMPBOXES; }
    // The tremolo from the block: phases restart, table, stages and high pass for the rate.
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity; every finite memory is kept.
    void OnUnprepare() override;
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // A depth change builds the new gain table outside the engine lock.
    bool setFloat(int id, float value) override;
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    int maxChannels() override { return 1; }

    const ovxcTremolo<tFLOAT, tQUALITYMODE>& tremolo() const { return m_tremolo; }

private:
    void writeDefaults() override;
    static float heldDepth(float stored);

    ovxcTremolo<tFLOAT, tQUALITYMODE> m_tremolo;
};

void fx_tremolo_register(ovxModuleCoreList& cores);

extern template class fx_tremolo<float, 0>;
extern template class fx_tremolo<double, 1>;
