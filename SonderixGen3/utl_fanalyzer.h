#pragma once
// The analyser's capture (category "Tools"): passes the signal through untouched and keeps the
// latest 4096 samples of each channel in a ring, which its panel fetches (array parameters 135 and
// 136), windows, transforms and draws. The module stores the panel's four display settings.
//
// Threads: every entry point runs under the engine lock; processBlock on the audio thread, the
// fetches and settings on the GUI thread. Neither allocates: the rings are made at prepare and a
// fetch copies straight into the caller's array.

#include "ovxModuleCoreInfo.h"
#include "ovxcDelay.h"
#include "ovxcPresetBlockModule.h"

#include <cstdint>

constexpr int OVX_PARAM_ANALYSER_LINEARITY = 41;  // float, the graph's frequency-axis shape
constexpr int OVX_PARAM_ANALYSER_MEAN = 49;       // switch, averaging
constexpr int OVX_PARAM_ANALYSER_DB_OFFSET = 50;  // float, dB
constexpr int OVX_PARAM_ANALYSER_SLOW = 137;      // switch, slow refresh
constexpr int OVX_PARAM_ANALYSER_RING1 = 135;     // float array, channel 1
constexpr int OVX_PARAM_ANALYSER_RING2 = 136;     // float array, channel 2

// Preset data block, 80 bytes, little-endian; the panel's settings only.
struct UTL_FANALYZER_DATA
{
    float linearity;            //  0: parameter 41
    float dbOffset;             //  4: parameter 50
    std::int32_t mean;          //  8: switch word, parameter 49
    std::int32_t slow;          // 12: switch word, parameter 137
    std::uint8_t reserved[64];  // 16: zero in a new module, carried unchanged
};
static_assert(sizeof(UTL_FANALYZER_DATA) == 80);

template <typename tFLOAT, int tQUALITYMODE>
class utl_fanalyzer : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, UTL_FANALYZER_DATA>
{
public:
    using Base = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, UTL_FANALYZER_DATA>;
    using Buffer = typename Base::Buffer;

    static constexpr int kRingLength = 4096;

    // Construction thread: the default settings, empty rings (a fetch gives zeros until prepared).
    explicit utl_fanalyzer(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(utl_fanalyzer)

    const char* moduleName() override { return "utl_fanalyzer"; }
    int moduleCategory() override { return OVX_CATEGORY_TOOLS; }
    int maxChannels() override { return 2; }

    // Under the engine lock; allocates: both rings anew, 4096 zeros each.
    void OnPrepare() override;
    // Audio thread, under the engine lock; no allocation. The channels pass unchanged.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;

    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    // Ids 135 and 136: count values of the ring in single precision: the oldest sample, then the
    // newest going back in time; zeros beyond the ring. Under the engine lock; no allocation.
    bool getArrayParameter(int id, float* destination, int count) override;

    // Not part of the interface: what the tests read.
    const ovxcDelayline<tFLOAT, tQUALITYMODE>& ring(int channel) const { return m_rings[channel]; }

private:
    void writeDefaults() override;

    ovxcDelayline<tFLOAT, tQUALITYMODE> m_rings[2];  // audio thread writes, fetches read
};

extern template class utl_fanalyzer<float, 0>;
extern template class utl_fanalyzer<double, 1>;

void utl_fanalyzer_register(ovxModuleCoreList& cores);
