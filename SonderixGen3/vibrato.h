#pragma once
// The vibrato pedal "vibrato": every sample is delayed by a few milliseconds and an LFO sweeps the
// delay, so the pitch rises and falls; only the delayed signal is heard. The digital voicing sweeps
// with a plain sine; the tube voicing with an asymmetric shape at twice the depth, dims the signal
// while the delay moves fast and passes it through a triode. Delay holds the LFO back after each
// attack, so the vibrato sets in after the note. The sound is one ovxcModDelay voice.

#include "Snd3ModuleSupport.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcModDelay.h"

#include <cstddef>
#include <cstdint>

// The preset block: 64 bytes, little-endian; its first 32 bytes are the voice's settings.
struct VIBRATO_BLOCK
{
    ovxcModDelayRecord settings;  // speed Hz (143), depth (144), delay (189), tube switch (185), 16 reserved
    std::uint8_t reserved[32];    // zero when created, carried unchanged
};
static_assert(sizeof(VIBRATO_BLOCK) == 64);
static_assert(offsetof(VIBRATO_BLOCK, reserved) == 32);

template <typename tFLOAT, int tQUALITYMODE>
class vibrato : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, VIBRATO_BLOCK>
{
public:
    using Base = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, VIBRATO_BLOCK>;
    using Core = ovxcModuleCore<tFLOAT, tQUALITYMODE>;
    using Buffer = typename Core::Buffer;

    // Parameter ids.
    enum : int
    {
        kSpeed = 143,
        kDepth = 144,
        kVoicing = 185,  // true: tube
        kDelay = 189,
    };

    // The defaults: 3 Hz, depth 3, delay 0 (off), tube voicing.
    explicit vibrato(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(vibrato)

    const char* moduleName() override { return "vibrato"; }
    int moduleCategory() override { return OVX_CATEGORY_STOMPBOXES; }
    // The voice from the block for the rate; the first block restarts it for its channel count.
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity; every finite memory is kept.
    void OnUnprepare() override;
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    int maxChannels() override { return 1; }

    const ovxcModDelay<tFLOAT, tQUALITYMODE>& voice() const { return m_voice; }

private:
    void writeDefaults() override;

    ovxcModDelay<tFLOAT, tQUALITYMODE> m_voice;
};

void vibrato_register(ovxModuleCoreList& cores);

extern template class vibrato<float, 0>;
extern template class vibrato<double, 1>;
