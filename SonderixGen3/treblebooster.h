#pragma once
// Treble booster pedal: four biquads in series, no nonlinear stage. A high pass whose output level
// carries the whole boost (16 dB + 2 dB per unit of gain + 1 dB per unit of cool), two high-shelf
// cuts at 10 kHz that cool deepens, and a low pass that the noise control pulls down from 8 kHz to
// 400 Hz. Mono.

#include "ovxModuleCoreInfo.h"
#include "ovxcGenfilter.h"
#include "ovxcPresetBlockModule.h"

#include <cstdint>

// The stored settings: 76 bytes, little-endian.
struct TREBLEBOOSTER_DATA
{
    float gain;                   // parameter 149, knob 0..10
    float cool;                   // parameter 154, knob 0..10
    float noiseControl;           // parameter 205, knob 0..10
    std::uint8_t reserved[64];    // carried through presets, never read
};
static_assert(sizeof(TREBLEBOOSTER_DATA) == 76);

constexpr int OVX_PARAM_TREBLEBOOSTER_GAIN = 149;
constexpr int OVX_PARAM_TREBLEBOOSTER_COOL = 154;
constexpr int OVX_PARAM_TREBLEBOOSTER_NOISE = 205;

template <typename tFLOAT, int tQUALITYMODE>
class treblebooster : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, TREBLEBOOSTER_DATA>
{
public:
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    // The loudest boost the knobs give (gain and cool at 10); a larger stored gain is held to it.
    static constexpr float kMaxBoostDb = 46.0f;

    explicit treblebooster(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(treblebooster)

    const char* moduleName() override { return "treblebooster"; }
    int moduleCategory() override { return OVX_CATEGORY_STOMPBOXES; }
    int maxChannels() override { return 1; }

    // Under the engine lock: the four stages for the current rate, then the three knobs again.
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity (the engine resets a module whose output
    // went bad); every finite memory is kept.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation. The four stages per channel, in place.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock: ids 149, 154 and 205 (float); any other id answers false.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // Stages 1 to 4, for tests and the tweak editors.
    Filter m_highPass;
    Filter m_highShelfA;
    Filter m_highShelfB;
    Filter m_lowPass;

protected:
    void writeDefaults() override;

private:
    float coolInUse() const;
};

void treblebooster_register(ovxModuleCoreList& cores);
