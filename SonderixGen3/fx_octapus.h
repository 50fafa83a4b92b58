#pragma once
// The octave pedal "fx_octapus": a voice one octave below the played note, mixed with the unchanged
// signal. A flip-flop steps at every accepted rising zero crossing of a band-passed copy of the
// input, giving a square wave at half the played frequency whose height follows the input's recent
// peak; once no crossing has been accepted for two periods of the lowest note it follows (60 Hz),
// the square falls to 0, and a crossing refused after that makes it forget that note's height. A
// low pass with adjustable corner and Q (the tone filter) smooths it. The band-pass sits on the
// fundamental that an 8192-point spectrum of the conditioned input finds, analysed anew every
// 8192 host samples. No latency: the direct signal passes sample for sample.

#include "AnalysisWindow.h"
#include "FFTReal.h"
#include "Snd3ModuleSupport.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcGenfilter.h"
#include "ovxcSampleBuffer.h"

#include <cstddef>
#include <cstdint>

// The preset block: 48 bytes, little-endian.
struct FX_OCTAPUS_BLOCK
{
    float dbOriginal;           // level of the direct signal, dB (40)
    float db1;                  // level of the octave voice, dB (38)
    float toneFreq;             // the tone filter's corner, Hz (11)
    float toneQ;                // its Q (13)
    std::uint8_t reserved[32];  // zero when created, carried unchanged
};
static_assert(sizeof(FX_OCTAPUS_BLOCK) == 48);

template <typename tFLOAT, int tQUALITYMODE>
class fx_octapus : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, FX_OCTAPUS_BLOCK>
{
public:
    using Base = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, FX_OCTAPUS_BLOCK>;
    using Core = ovxcModuleCore<tFLOAT, tQUALITYMODE>;
    using Buffer = typename Core::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    static constexpr int kFrame = 8192;        // host samples per analysis
    static constexpr int kBufferLength = 8292;

    // Parameter ids.
    enum : int
    {
        kToneFrequency = 11,
        kToneQ = 13,
        kOctaveLevel = 38,
        kDirectLevel = 40,
    };

    // The defaults: both levels -3 dB, tone filter at 150 Hz, Q 0.7. Builds the transform, the
    // window and the buffers (allocates).
    explicit fx_octapus(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(fx_octapus)

    const char* moduleName() override { return "fx_octapus"; }
    int moduleCategory() override { return OVX_CATEGORY_STOMPBOXES; }
    // Tracking restarts (band-passes at 10 Hz, estimates at 80 Hz, frames empty); gains and tone
    // filter from the block.
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity; every finite memory is kept.
    void OnUnprepare() override;
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    int maxChannels() override { return 1; }

    // Tracking state of a channel.
    tFLOAT detectedFrequency(int channel) const { return m_detectedFrequency[channel]; }
    tFLOAT estimate(int channel) const { return m_estimate[channel]; }
    tFLOAT voiceValue(int channel) const { return m_voice[channel]; }
    const Filter& trackFilter(int channel) const { return m_trackFilter[channel]; }
    const Filter& toneFilter() const { return m_toneFilter; }
    tFLOAT octaveGain() const { return m_octaveGain; }
    tFLOAT directGain() const { return m_directGain; }

protected:
    // Switched on again: tracking restarts as after a preparation and the filters forget the note
    // played before the switch-off (the chain passes a switched-off module over). No allocation.
    void OnSwitchedOn() override;

private:
    void writeDefaults() override;
    void restartTracking();
    // Both band-passes at the frequency tracking holds (10 Hz after a restart). No allocation.
    void tuneTrackFilters();
    // The fundamental of channel c's full frame; retunes its band-pass. Audio thread.
    void analyseFrame(int c) noexcept;
    tFLOAT step(tFLOAT x, int c) noexcept;

    FFTReal<tFLOAT> m_fft{kFrame};
    AnalysisWindow<tFLOAT> m_window{kFrame};
    ovxcSampleBuffer<tFLOAT> m_ring[2];
    ovxcSampleBuffer<tFLOAT> m_spectrum;
    int m_fill[2] = {0, 0};
    // The frames hold host samples: a render takes every fourth of its samples into them (the
    // conditioned input holds nothing near the host's band edge), so that its frames last as long
    // and its bins are as narrow as the live engine's (5.9 Hz at a 48 kHz host, where the low E
    // is found), and it retunes as often.
    int m_analysisStep = 1;            // the engine's samples a host sample
    int m_sinceAnalysed[2] = {0, 0};   // samples since the last one the frame took
    float m_analysisRate = 44100;      // the host's rate
    tFLOAT m_detectedFrequency[2] = {10, 10};
    Filter m_trackFilter[2];
    Filter m_preFilter;
    Filter m_lowCut;
    Filter m_toneFilter;
    double m_clock[2] = {0, 0};
    double m_lastCrossing[2] = {-1, -1};
    tFLOAT m_previous[2] = {1, 1};
    tFLOAT m_estimate[2] = {80, 80};
    tFLOAT m_peak[2] = {0, 0};
    tFLOAT m_held[2] = {0, 0};
    tFLOAT m_voice[2] = {0, 0};
    bool m_flip[2] = {false, false};
    bool m_swungBelow[2] = {false, false};  // the band-pass went below the crossing floor since the last crossing
    int m_sinceAccepted[2] = {0, 0};  // samples since the last accepted crossing, up to m_releaseSamples
    int m_releaseSamples = 0;          // 2 fs / 60: the voice falls to 0 after this many
    tFLOAT m_octaveGain = 0;
    tFLOAT m_directGain = 0;
};

void fx_octapus_register(ovxModuleCoreList& cores);

extern template class fx_octapus<float, 0>;
extern template class fx_octapus<double, 1>;
