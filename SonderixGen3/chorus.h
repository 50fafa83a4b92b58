#pragma once
// The chorus pedal "chorus": each channel runs one chorus voice (a short delay line read at a delay
// a slow sine sweeps around a base delay, three colouring filters blended with the plain delayed
// signal, negative feedback), mixed with the dry input. Mono by default: only voice 0 sounds unless
// a preset gives the module two channels. The tweak pages edit the three colouring filters.

#include "Snd3ModuleSupport.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcChorus.h"

#include <cstddef>
#include <cstdint>

// The preset block: 384 bytes, little-endian; bytes 0 to 351 are the voices' settings record.
struct CHORUS_BLOCK
{
    ovxcChorusRecord settings;    // speed, depth, feedback, delay ms, buffer ms, width, mix %, colouring, filters, tone stack
    std::uint8_t reserved[32];    // the module's own; zero when created, carried unchanged
};
static_assert(sizeof(CHORUS_BLOCK) == 384);
static_assert(offsetof(CHORUS_BLOCK, reserved) == 352);

template <typename tFLOAT, int tQUALITYMODE>
class chorus : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, CHORUS_BLOCK>
{
public:
    using Base = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, CHORUS_BLOCK>;
    using Core = ovxcModuleCore<tFLOAT, tQUALITYMODE>;
    using Buffer = typename Core::Buffer;
    using Voice = ovxcChorus<tFLOAT, tQUALITYMODE>;

    // Parameter ids.
    enum : int
    {
        kDelay = 140,
        kMix = 141,
        kFeedback = 142,
        kSpeed = 143,
        kDepth = 144,
        kWidth = 145,
        kColoring = 146,
    };

    explicit chorus(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(chorus)

    const char* moduleName() override { return "chorus"; }
    int moduleCategory() override { return OVX_CATEGORY_STOMPBOXES; }
    // The three colouring-filter pages; true when they were added.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Both voices from the block: new lines, LFO restarted (voice 1 ahead by the width), filters.
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity; every finite memory is kept.
    void OnUnprepare() override;
    // Switched on again: the voices' lines and filters forget what was played before the switch-off.
    void OnSwitchedOn() override;
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // A depth change builds both LFO tables outside the engine lock.
    bool setFloat(int id, float value) override;
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    int maxChannels() override { return 1; }

    const Voice& voice(int k) const { return m_voices[k]; }

private:
    void writeDefaults() override;
    float* field(int id);
    void applyToVoice(Voice& voice, int id, float value);

    Voice m_voices[2];
};

void chorus_register(ovxModuleCoreList& cores);

extern template class chorus<float, 0>;
extern template class chorus<double, 1>;
