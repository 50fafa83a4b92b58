#pragma once
// One channel of an algorithmic reverb: a damping low pass, a modulated delay voice, eight
// parallel feedback combs and four diffusion sections in series. The delays (combs 1116 to 1617,
// diffusion 556 to 225 samples at 44.1 kHz) scale with the sample rate; the second channel of a
// pair offsets every delay with alternating sign by a spread of 20 samples at 44.1 kHz: 20 x
// sqrt(host rate / 44100) of the host's samples, as long in time at the channel's own rate, so
// that the mix-down engine (at four times the host's rate) spreads its channels as far apart as
// the live engine does. Every ring is sized for the delay it holds at the rate it runs at.
//
// Threads: one owner. setup (allocating) and setSize on its preparation or parameter path, the
// per-sample steps on the audio thread. The voice inside is set up by the owner itself.

#include "ovxCrackers.h"
#include "ovxcDelay.h"
#include "ovxcGenfilter.h"
#include "ovxcModDelay.h"
#include "ovxcSampleBuffer.h"
#include "ovxcSectionLanes.h"

#include <cstdint>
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
    // The sections the full step plays (the reduced step plays fewer).
    static constexpr int kPlayedCombs = 6;
    static constexpr int kPlayedDiffusers = 3;

    // No sections until the first setup; the steps return 0 until then.
    ovxcReverbchannel();
    virtual ~ovxcReverbchannel() = default;

    // Rebuilds every section (clearing the tail) for a rate, a size (the owner's size parameter
    // x 0.001), a spread index (the channel index, 0 or 1) and the rate the host plays at (a
    // quarter of the rate in the mix-down engine; 0 or less: the rate itself). Allocates.
    void setup(tFLOAT sampleRate, tFLOAT size, tFLOAT spreadIndex, tFLOAT hostRate = 0);

    // New feedback and tuning of all twelve sections; their contents are kept. No allocation.
    void setSize(tFLOAT size);

    // Every section, the damping and the voice's signal start from silence (the voice's LFO runs
    // on); tuning and feedback stay. No allocation; nothing before the first setup.
    void clearTail() noexcept
    {
        m_damping.clearHistory();
        m_voice.clearSignal();
        for (int e = 0; e < kCombs + kDiffusers; ++e)
            if (Section* s = section(e))
                for (std::int32_t i = 0; i < s->size; ++i)
                    s->inputs[i] = s->outputs[i] = 0;
    }

    // Audio thread: damping, voice (channel 0), six combs, three diffusion sections.
    tFLOAT process(tFLOAT x) noexcept
    {
        if (!m_combs[0])
            return 0;
        const tFLOAT m = m_voice.process(m_damping.processBiquad(x, 0), 0);
        tFLOAT s = 0;
        for (int i = 0; i < kPlayedCombs; ++i)
            s += m_combs[i]->processComb(m);
        for (int i = 0; i < kPlayedDiffusers; ++i)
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
    // `b` through `second`), each sample exactly as processBlock gives it, then through the owner's
    // `after` cascade (afterCount sections over both channels, none by default). The damping and
    // voice of both channels run in the lanes of one vector; channels whose voices are not plain
    // go one after the other. Where the combs read their inputs a whole run back, their outputs and
    // the diffusion come first, so that the owner's cascade runs beside the channels' own filters.
    static void processPairBlock(ovxcReverbchannel& first, ovxcReverbchannel& second, tFLOAT* a, tFLOAT* b, int n,
                                 const ovxcCascadeSection<Filter, 2>* after = nullptr, int afterCount = 0) noexcept
    {
        tFLOAT* const streams[2] = {a, b};
        if (!first.m_combs[0] || !second.m_combs[0] || !first.m_voice.plain() || !second.m_voice.plain())
        {
            first.processBlock(a, n);
            second.processBlock(b, n);
            ovxcSectionLanesRun<tFLOAT>(after, afterCount, streams, n);
            return;
        }
        // The damping and the voices' input low passes as one cascade, both channels on its lanes.
        const ovxcCascadeSection<Filter, 2> sections[2] = {
            {{&first.m_damping, &second.m_damping}, {0, 0}, true},
            {{&first.m_voice.m_inputLowPass, &second.m_voice.m_inputLowPass}, {0, 0}, true}};
        for (int at = 0; at < n; at += kRun)
        {
            const int m = n - at < kRun ? n - at : kRun;
            tFLOAT* const run[2] = {a + at, b + at};
            if (!first.combOutputsFirst(m) || !second.combOutputsFirst(m))
            {
                ovxcSectionLanesRun<tFLOAT>(sections, 2, run, m);
                Voice::processPairAfterInput(first.m_voice, second.m_voice, run[0], run[1], m);
                first.diffuse(run[0], m);
                second.diffuse(run[1], m);
                ovxcSectionLanesRun<tFLOAT>(after, afterCount, run, m);
                continue;
            }
            tFLOAT tailA[kRun], tailB[kRun];
            std::int32_t startsA[kPlayedCombs], startsB[kPlayedCombs];
            first.diffuseAhead(tailA, m, startsA);
            second.diffuseAhead(tailB, m, startsB);
            tFLOAT* const tails[2] = {tailA, tailB};
            ovxcSectionLanesPairRun<tFLOAT>(sections, 2, run, after, afterCount, tails, m);
            Voice::processPairAfterInput(first.m_voice, second.m_voice, run[0], run[1], m);
            first.feedCombs(startsA, run[0], m);
            second.feedCombs(startsB, run[1], m);
            ovxCopySamples(run[0], tailA, m);
            ovxCopySamples(run[1], tailB, m);
        }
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
    tFLOAT m_hostRate;               // the rate the spread is laid out over
    tFLOAT m_spread;                 // 20 x spread index, samples at 44.1 kHz

private:
    // As long as the owners' runs: each comb's and diffuser's run sets up its ring and its
    // stretches once for the whole of it.
    static constexpr int kRun = 256;

    // The voice's output through the six combs and three diffusion sections, in place.
    void diffuse(tFLOAT* x, int n) noexcept
    {
        tFLOAT sum[kRun];
        for (int at = 0; at < n; at += kRun)
        {
            const int m = n - at < kRun ? n - at : kRun;
            tFLOAT* y = x + at;
            for (int i = 0; i < m; ++i)
                sum[i] = 0;
            for (int k = 0; k < kPlayedCombs; ++k)
                m_combs[k]->processCombRun(y, sum, m);
            for (int k = 0; k < kPlayedDiffusers; ++k)
                m_diffusers[k]->processAllpassRun(sum, m);
            for (int i = 0; i < m; ++i)
                y[i] = sum[i];
        }
    }

    // Whether the played combs read their inputs m <= kRun samples back or more, so that a run's
    // outputs need none of its inputs; then diffuseAhead gives what diffuse will give for the run
    // (into out) before the voice has its samples, and feedCombs hands the combs the voice's run
    // at the positions diffuseAhead left for it.
    bool combOutputsFirst(int m) const noexcept
    {
        for (int k = 0; k < kPlayedCombs; ++k)
            if (!m_combs[k]->combOutputsFirst(m))
                return false;
        return true;
    }
    void diffuseAhead(tFLOAT* out, int m, std::int32_t (&starts)[kPlayedCombs]) noexcept
    {
        for (int i = 0; i < m; ++i)
            out[i] = 0;
        for (int k = 0; k < kPlayedCombs; ++k)
            starts[k] = m_combs[k]->processCombOutputRun(out, m);
        for (int k = 0; k < kPlayedDiffusers; ++k)
            m_diffusers[k]->processAllpassRun(out, m);
    }
    void feedCombs(const std::int32_t (&starts)[kPlayedCombs], const tFLOAT* x, int m) noexcept
    {
        for (int k = 0; k < kPlayedCombs; ++k)
            m_combs[k]->processCombInputRun(starts[k], x, m);
    }

    void tune() noexcept;
    static tFLOAT feedbackOf(tFLOAT size) noexcept;
};

extern template class ovxcReverbchannel<float, 0>;
extern template class ovxcReverbchannel<double, 1>;
