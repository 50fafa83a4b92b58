#pragma once
// One channel of an algorithmic reverb: a damping low pass, a modulated delay voice, eight
// parallel feedback combs and four diffusion sections in series. The delays (combs 1116 to 1617,
// diffusion 556 to 225 samples at 44.1 kHz) scale with the sample rate; the second channel of a
// pair offsets every delay by a spread of 20 samples (times the square root of the rate ratio)
// with alternating sign. Every ring is sized for the delay it holds at the rate it runs at.
//
// Threads: one owner. setup (allocating) and setSize on its preparation or parameter path, the
// per-sample steps on the audio thread. The voice inside is set up by the owner itself.

#include "ovxCrackers.h"
#include "ovxcDelay.h"
#include "ovxcGenfilter.h"
#include "ovxcModDelay.h"
#include "ovxcSectionLanes.h"

#include <memory>

template <typename tFLOAT, int tQUALITYMODE>
class ovxcReverbchannel
{
public:
    using Section = ovxcAllpass<tFLOAT, tQUALITYMODE>;
    using Voice = ovxcModDelay<tFLOAT, tQUALITYMODE>;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    static constexpr int kCombs = 8;
    static constexpr int kDiffusers = 4;

    // No sections until the first setup; the steps return 0 until then.
    ovxcReverbchannel();
    virtual ~ovxcReverbchannel() = default;

    // Rebuilds every section (clearing the tail) for a rate, a size (the owner's size parameter
    // x 0.001) and a spread index (the channel index, 0 or 1). Allocates.
    void setup(tFLOAT sampleRate, tFLOAT size, tFLOAT spreadIndex);

    // New feedback and tuning of all twelve sections; their contents are kept. No allocation.
    void setSize(tFLOAT size);

    // Audio thread: damping, voice (channel 0), six combs, three diffusion sections.
    tFLOAT process(tFLOAT x) noexcept
    {
        if (!m_combs[0])
            return 0;
        const tFLOAT m = m_voice.process(m_damping.processBiquad(x, 0), 0);
        tFLOAT s = 0;
        for (int i = 0; i < 6; ++i)
            s += m_combs[i]->processComb(m);
        for (int i = 0; i < 3; ++i)
            s = m_diffusers[i]->processAllpass(s);
        return s;
    }

    // Audio thread: process over `n` samples in place (each exactly as process gives it), stage by
    // stage: the combs and diffusers read their rings a whole delay back, so a run through one of
    // them carries no short recursion.
    void processBlock(tFLOAT* x, int n) noexcept
    {
        if (!m_combs[0])
        {
            for (int i = 0; i < n; ++i)
                x[i] = 0;
            return;
        }
        m_damping.processBiquadRun(x, n, 0);
        for (int i = 0; i < n; ++i)
            x[i] = m_voice.process(x[i], 0);
        diffuse(x, n);
    }

    // Audio thread: processBlock of two channels side by side (a stereo pair: `a` through `first`,
    // `b` through `second`), each sample exactly as processBlock gives it. The damping and voice
    // of both channels run in the lanes of one vector; channels whose voices are not plain go one
    // after the other.
    static void processPairBlock(ovxcReverbchannel& first, ovxcReverbchannel& second, tFLOAT* a, tFLOAT* b,
                                 int n) noexcept
    {
        if (!first.m_combs[0] || !second.m_combs[0] || !first.m_voice.plain() || !second.m_voice.plain())
        {
            first.processBlock(a, n);
            second.processBlock(b, n);
            return;
        }
        Voice& firstVoice = first.m_voice;
        Voice& secondVoice = second.m_voice;
        // The damping and the voices' input low passes as one cascade, both channels on its lanes,
        // then the rest of the voices.
        const ovxcCascadeSection<Filter, 2> sections[2] = {
            {{&first.m_damping, &second.m_damping}, {0, 0}, true},
            {{&firstVoice.m_inputLowPass, &secondVoice.m_inputLowPass}, {0, 0}, true}};
        tFLOAT* const streams[2] = {a, b};
        ovxcSectionLanesRun<tFLOAT>(sections, 2, streams, n);
        Voice::processPairAfterInput(firstVoice, secondVoice, a, b, n);
        first.diffuse(a, n);
        second.diffuse(b, n);
    }

    // Audio thread: damping, four combs, two diffusion sections; no modulation.
    tFLOAT processReduced(tFLOAT x) noexcept
    {
        if (!m_combs[0])
            return 0;
        const tFLOAT y = m_damping.processBiquad(x, 0);
        tFLOAT s = 0;
        for (int i = 0; i < 4; ++i)
            s += m_combs[i]->processComb(y);
        for (int i = 0; i < 2; ++i)
            s = m_diffusers[i]->processAllpass(s);
        return s;
    }

    // The delay of section e (combs 0..7, then diffusion 0..3) at the current rate and spread.
    int sectionDelay(int e) const noexcept;
    Section* section(int e) noexcept { return e < kCombs ? m_combs[e].get() : m_diffusers[e - kCombs].get(); }

    Voice m_voice;
    tFLOAT m_feedback;               // 0.05..0.95
    Filter m_damping;
    tFLOAT m_combLengths[kCombs];    // samples, not rounded
    std::unique_ptr<Section> m_combs[kCombs];
    tFLOAT m_diffusionLengths[kDiffusers];
    std::unique_ptr<Section> m_diffusers[kDiffusers];
    tFLOAT m_sampleRate;
    tFLOAT m_spread;                 // 20 x spread index, samples at 44.1 kHz

private:
    // The voice's output through the six combs and three diffusion sections, in place.
    void diffuse(tFLOAT* x, int n) noexcept
    {
        // As long as the owners' runs: each comb's and diffuser's run sets up its ring and its
        // stretches once for the whole of it.
        constexpr int kRun = 256;
        tFLOAT sum[kRun];
        for (int at = 0; at < n; at += kRun)
        {
            const int m = n - at < kRun ? n - at : kRun;
            tFLOAT* y = x + at;
            for (int i = 0; i < m; ++i)
                sum[i] = 0;
            for (int k = 0; k < 6; ++k)
                m_combs[k]->processCombRun(y, sum, m);
            for (int k = 0; k < 3; ++k)
                m_diffusers[k]->processAllpassRun(sum, m);
            for (int i = 0; i < m; ++i)
                y[i] = sum[i];
        }
    }

    void tune() noexcept;
    static tFLOAT feedbackOf(tFLOAT size) noexcept;
};

extern template class ovxcReverbchannel<float, 0>;
extern template class ovxcReverbchannel<double, 1>;
