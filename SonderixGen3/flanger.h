#pragma once
// The flanger pedal "flanger": each channel runs through two modulated short-delay voices in series
// (voice A follows the knobs; voice B follows a second record derived from A's: faster, shallower,
// shorter, feedback of the opposite sign, its own mix), then a 5.5 kHz low pass and an output level.
// Each voice feeds its delayed signal back into its line, passes ten times the delayed signal
// through a passive tone stack and mixes the result with its input. Mono by default; with two
// channels each has its own pair of voices, channel 1's LFOs ahead by the stereo spread.

#include "Snd3ModuleSupport.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcChorus.h"
#include "ovxcGenfilter.h"

#include <cstddef>
#include <cstdint>

// The preset block: 724 bytes, little-endian.
struct FLANGER_BLOCK
{
    ovxcChorusRecord voiceA;     // the knobs' voice of both channels
    ovxcChorusRecord voiceB;     // the derived voice of both channels
    float outputLevelDb;         // parameter 113
    std::uint8_t reserved[16];   // zero when created, carried unchanged
};
static_assert(sizeof(FLANGER_BLOCK) == 724);
static_assert(offsetof(FLANGER_BLOCK, voiceB) == 352);
static_assert(offsetof(FLANGER_BLOCK, outputLevelDb) == 704);

template <typename tFLOAT, int tQUALITYMODE>
class flanger : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, FLANGER_BLOCK>
{
public:
    using Base = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, FLANGER_BLOCK>;
    using Core = ovxcModuleCore<tFLOAT, tQUALITYMODE>;
    using Buffer = typename Core::Buffer;
    using Voice = ovxcChorus<tFLOAT, tQUALITYMODE>;

    // Parameter ids.
    enum : int
    {
        kOutputLevel = 113,
        kDelay = 140,
        kMix = 141,
        kFeedback = 142,
        kSpeed = 143,
        kDepth = 144,
        kWidth = 145,
        kColoring = 146,
        kMix2 = 203,
    };

    explicit flanger(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(flanger)

    const char* moduleName() override { return "flanger"; }
    int moduleCategory() override { return OVX_CATEGORY_STOMPBOXES; }
    // Output level, the four voices (new lines, LFOs restarted) and the output low pass.
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity; every finite memory is kept.
    void OnUnprepare() override;
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // A depth change builds the four LFO tables outside the engine lock.
    bool setFloat(int id, float value) override;
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    int maxChannels() override { return 1; }

    const Voice& voiceA(int channel) const { return m_voicesA[channel]; }
    const Voice& voiceB(int channel) const { return m_voicesB[channel]; }
    tFLOAT outputGain() const { return m_outputGain; }

private:
    void writeDefaults() override;
    void setOutputLevel(float db);

    Voice m_voicesA[2];
    Voice m_voicesB[2];
    ovxcGenfilter<tFLOAT, tQUALITYMODE> m_outputFilter{1, tFLOAT(44100)};
    tFLOAT m_outputGain = 0;
};

void flanger_register(ovxModuleCoreList& cores);

extern template class flanger<float, 0>;
extern template class flanger<double, 1>;
