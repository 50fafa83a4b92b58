#pragma once
// A short modulated delay voice: each of two channels writes its low-passed input into a 25 ms
// ring and reads it back at a delay of up to 90 % of the ring, swept by a 256-entry LFO table.
// The shape switch selects an asymmetric LFO, a triode colouring stage and a dip of the level
// while the delay moves fast. In the tracked step, every onset that the level detector finds
// nearly stops the LFO, which then speeds up again over a time set by the decay value.
//
// Threads: one owner. setup, setLfoShape and setDepth (and reset, which the owner runs at the
// start of a block) on its preparation or parameter path or between blocks; process and
// processTracked on the audio thread. Only setup allocates (the rings, the detector windows and,
// the first time, the colouring stage's tables).

#include "ovxCrackers.h"
#include "ovxcRecordFields.h"
#include "ovxcDiffInt.h"
#include "ovxcGenfilter.h"
#include "ovxcHostSampleLag.h"
#include "ovxcLanePairs.h"
#include "ovxcMovingMax.h"
#include "ovxcSampleBuffer.h"
#include "ovxcSweepPhase.h"
#include "ovxcTube3.h"
#include "ovxcZine.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// 32 bytes, little-endian: kept in the vibrato's preset block, built in memory by the other users.
struct ovxcModDelayRecord : ovxcStoredRecord<ovxcModDelayRecord, 32>
{
    float rate = 0;                  // LFO frequency, Hz
    float depth = 0;                 // modulation depth; the voice keeps depth x 0.03
    float decay = 0;                 // speed recovery of the tracked step; below 0.01: no tracking
    std::int32_t shape = 0;          // switch word: 2006 = shaped LFO, colouring stage, level dip
    std::uint8_t reserved[16] = {};  // not read; copied with the record
};
static_assert(sizeof(ovxcModDelayRecord) == ovxcModDelayRecord::kSize);
static_assert(std::is_trivially_copyable_v<ovxcModDelayRecord>);

// Onsets of a level: the peak over a 100 ms window, its rise over the host samples nearest to
// 1/44100 s in the units of a 44.1 kHz sample, high-passed at 50 Hz. The peak climbs in steps (at
// each peak of a note that grows); a rise taken over one of the mix-down engine's four samples a
// host sample, or over one sample of a 192 kHz host, would read four times as steep as at 48 kHz
// and find onsets a 48 kHz host's live engine did not.
template <typename tFLOAT, int tQUALITYMODE>
class ovxcLevelDetector
{
public:
    ovxcLevelDetector() = default;

    // Sizes and clears the two windows, designs the filter, lays the rise out over the samples of
    // `hostRate` nearest to 1/44100 s (without it, over the sample rate's). Allocates.
    void setup(tFLOAT sampleRate, tFLOAT hostRate = 0);

    // Audio thread: the onset value for one non-negative level sample of channel 0 or 1.
    tFLOAT process(tFLOAT level, int channel) noexcept
    {
        const tFLOAT peak = m_windows[channel].push(level);
        const tFLOAT rise = (peak - m_previousPeak.front(channel)) * m_rateRatio;
        m_previousPeak.push(peak, channel);
        return m_highPass.processBiquad(rise, channel);
    }

    // Audio thread: whether the level last processed was the first of the rise's span, where an
    // onset is taken (once in that span, as at 48 kHz live).
    bool startsHostSample(int channel) const noexcept { return m_previousPeak.startsHostSample(channel); }

    tFLOAT m_rateRatio = 1;                    // 1/44100 s over the rise's span
    ovxcHostSampleLag<tFLOAT> m_previousPeak;  // per channel, the peak one span before
    ovxcGenfilter<tFLOAT, tQUALITYMODE> m_highPass;
    ovxcMovingMaximum<tFLOAT, tQUALITYMODE> m_windows[2];
};

// What the delayed-sample loop of a plain voice pair steps, for its wide-unit body: each voice's
// ring, length, LFO table, increment and amount, and the positions, phases and last delays it
// advances.
struct ovxcVoicePairState
{
    float* ring[2];
    const float* table[2];
    int length[2];
    float increment[2];
    float amount[2];
    int write[2];
    float phase[2];
    float delay[2];
};

// The loop over m <= 256 samples on the processor's wide registers, every sample's LFO read, delay
// and ring position eight at a time (each lane the scalar operations in their order), then the
// rings: written first where no read of the run reaches a later write, and read eight samples at
// a time where the reads lie in a row; else written and read sample by sample. Answers false,
// touching nothing, when the wide unit is not in use or a phase or increment lies outside the
// range where the LFO's own read needs no far wrap; the caller then runs its scalar loop. Audio
// thread.
bool ovxcVoicePairDelayedWide(ovxcVoicePairState& state, const float* a, const float* b, ovxFloatLanes* delayed,
                              int m) noexcept;

template <typename tFLOAT, int tQUALITYMODE>
class ovxcModDelay
{
public:
    // Empty rings: until setup the voice passes its input through. No allocation.
    ovxcModDelay();
    virtual ~ovxcModDelay() = default;

    ovxcModDelay(const ovxcModDelay&) = delete;
    ovxcModDelay& operator=(const ovxcModDelay&) = delete;

    // (Re)builds the voice: rings of trunc(rate / 40) samples, LFO, filters, detector, colouring
    // stage. Allocates. The stored record's rate is held within 0 .. half the sample rate.
    // The tracked step's onsets are laid out over `hostRate` (without it, over the sample rate).
    // `before`, a voice set up earlier (and not since) at the same rate, lends its colouring stage's
    // tables, which this voice's would tabulate again entry for entry.
    void setup(tFLOAT sampleRate, const ovxcModDelayRecord& record, tFLOAT hostRate = 0,
               const ovxcModDelay* before = nullptr);

    // Stores the shape switch, rebuilds the LFO table and the modulation amount.
    void setLfoShape(bool shaped);
    // New depth for a voice that is ready (depth x 0.03 and the amount); nothing else changes.
    void setDepth(tFLOAT depth);

    // New LFO rate in Hz (increment and amount), held within 0 .. half the sample rate.
    void setRate(tFLOAT rate);

    // New speed recovery of the tracked step (the factor per sample and the tracking switch: a
    // decay below 0.01 lets the LFO run at full speed).
    void setDecay(tFLOAT decay);


    // When the owner's channel count changes: LFO phases restarted (channel 1 half a period x
    // spread ahead), rings cleared, the LFO table rebuilt. No allocation.
    void reset(int channels, tFLOAT spread);
    // reset with the channel count it holds, its filters and the last delay at rest as well (the
    // colouring stage keeps its state): for an owner that forgets what it played. No allocation.
    void restartAtRest(tFLOAT spread);
    // The rings and the filters after them start from silence; the LFO, the last delay and the
    // colouring stage stay: for an owner whose voice runs on but forgets what it held. No
    // allocation.
    void clearSignal() noexcept
    {
        for (auto& ring : m_rings)
            ring.clear();
        for (auto* filter : {&m_inputLowPass, &m_outputLowPass, &m_blendLowPass})
            filter->clearHistory();
    }

    // Audio thread, channel 0 or 1: one sample, LFO at constant speed.
    tFLOAT process(tFLOAT x, int channel) noexcept { return step<false>(x, channel); }
    // Audio thread: one sample, LFO speed following the onsets of the output.
    tFLOAT processTracked(tFLOAT x, int channel) noexcept { return step<true>(x, channel); }

    // Whether process() is the plain step that processPairAfterInput runs: set up, no shaping.
    bool plain() const noexcept { return m_ready && !m_shaped; }

    // Two plain voices side by side on their channel 0 (the voices of a stereo pair of reverb
    // channels), `a` through `first` and `b` through `second`, in place: each sample exactly as
    // process(x, 0) gives it, except that the input low pass has already run (the owner runs it
    // together with its own filters). Audio thread; no allocation.
    static void processPairAfterInput(ovxcModDelay& first, ovxcModDelay& second, tFLOAT* a, tFLOAT* b,
                                      int n) noexcept
    {
        using V = typename ovxcLanes<tFLOAT>::type;
        // Everything the loops step in locals: the rings' stores could otherwise touch it.
        auto blend = ovxcTakeBiquadPair(first.m_blendLowPass, 0, second.m_blendLowPass, 0);
        auto output = ovxcTakeBiquadPair(first.m_outputLowPass, 0, second.m_outputLowPass, 0);
        // With four lanes the two voices' blends (lanes 0 and 1) and output low passes (2 and 3)
        // step as one section.
        ovxcBiquadLanePair<tFLOAT, tQUALITYMODE> both{};
        if constexpr (std::is_same_v<tFLOAT, float>)
        {
            ovxcSectionIntoLane(both, 0, first.m_blendLowPass.biquadLocal(0));
            ovxcSectionIntoLane(both, 1, second.m_blendLowPass.biquadLocal(0));
            ovxcSectionIntoLane(both, 2, first.m_outputLowPass.biquadLocal(0));
            ovxcSectionIntoLane(both, 3, second.m_outputLowPass.biquadLocal(0));
        }
        tFLOAT* const ring0 = first.m_rings[0].data;
        tFLOAT* const ring1 = second.m_rings[0].data;
        const int length0 = first.m_length, length1 = second.m_length;
        const tFLOAT increment0 = first.m_increment, increment1 = second.m_increment;
        const tFLOAT amount0 = first.m_amount, amount1 = second.m_amount;
        int w0 = first.m_writeIndex[0], w1 = second.m_writeIndex[0];
        tFLOAT phase0 = first.m_phase[0], phase1 = second.m_phase[0];
        tFLOAT delay0 = first.m_delayDifferentiator.previousInput[0];
        tFLOAT delay1 = second.m_delayDifferentiator.previousInput[0];
        // A run at a time: first the rings, the LFOs and the delayed samples, which no filter of
        // the voice feeds back into, then the blend and output low passes over the run, the
        // output behind the blend so that their recursions overlap (in floats on one register's
        // four lanes, in doubles as two pairs).
        // Runs as long as the owner's (a host block of 256), so that the wide loop's set-up and the
        // recursions' edges come once a block.
        constexpr int kRun = 256;
        V delayed[kRun];
        // Phases in double precision (a fast rate) step in the loop below.
        const bool fine = first.m_sweep[0].fine() || second.m_sweep[0].fine();
        for (int at = 0; at < n; at += kRun)
        {
            const int m = n - at < kRun ? n - at : kRun;
            bool wide = false;
            if constexpr (std::is_same_v<tFLOAT, float>)
            {
                ovxcVoicePairState state{{ring0, ring1}, {first.m_lfo.table, second.m_lfo.table}, {length0, length1},
                                         {increment0, increment1}, {amount0, amount1}, {w0, w1}, {phase0, phase1},
                                         {delay0, delay1}};
                wide = !fine && ovxcVoicePairDelayedWide(state, a + at, b + at, delayed, m);
                if (wide)
                {
                    w0 = state.write[0], w1 = state.write[1];
                    phase0 = state.phase[0], phase1 = state.phase[1];
                    delay0 = state.delay[0], delay1 = state.delay[1];
                }
            }
            for (int t = 0; t < m && !wide; ++t)
            {
                ring0[w0] = a[at + t];
                ring1[w1] = b[at + t];
                phase0 = first.m_sweep[0].advance(phase0, increment0, 256);
                phase1 = second.m_sweep[0].advance(phase1, increment1, 256);
                delay0 = (first.m_lfo.read(phase0) + tFLOAT(1)) * tFLOAT(length0) * tFLOAT(0.45f) * amount0;
                delay1 = (second.m_lfo.read(phase1) + tFLOAT(1)) * tFLOAT(length1) * tFLOAT(0.45f) * amount1;
                delayed[t] = V{first.readRing(ring0, w0, delay0), second.readRing(ring1, w1, delay1)};
                if (++w0 >= length0)
                    w0 = 0;
                if (++w1 >= length1)
                    w1 = 0;
            }
            // Unshaped, the blend keeps all of the delayed sample: r x 1 + z x 0.
            if constexpr (std::is_same_v<tFLOAT, float>)
                blendAndOutputOnLanes(both, delayed, a + at, b + at, m);
            else
            {
                // The output two samples behind the blend.
                V blended[kRun];
                auto out = [&](int t) {
                    const V y = output.step(delayed[t] + blended[t] * tFLOAT(0));
                    a[at + t] = y[0];
                    b[at + t] = y[1];
                };
                for (int t = 0; t < m; ++t)
                {
                    blended[t] = blend.step(delayed[t]);
                    if (t >= 2)
                        out(t - 2);
                }
                for (int t = m < 2 ? 0 : m - 2; t < m; ++t)
                    out(t);
            }
        }
        if constexpr (std::is_same_v<tFLOAT, float>)
        {
            ovxcSectionOutOfLane(both, 0, first.m_blendLowPass, 0);
            ovxcSectionOutOfLane(both, 1, second.m_blendLowPass, 0);
            ovxcSectionOutOfLane(both, 2, first.m_outputLowPass, 0);
            ovxcSectionOutOfLane(both, 3, second.m_outputLowPass, 0);
        }
        else
        {
            ovxcPutBiquadPair(blend, first.m_blendLowPass, 0, second.m_blendLowPass, 0);
            ovxcPutBiquadPair(output, first.m_outputLowPass, 0, second.m_outputLowPass, 0);
        }
        first.m_writeIndex[0] = w0;
        second.m_writeIndex[0] = w1;
        first.m_phase[0] = phase0;
        second.m_phase[0] = phase1;
        first.m_delayDifferentiator.previousInput[0] = delay0;
        second.m_delayDifferentiator.previousInput[0] = delay1;
    }

    // The LFO's value range lies within -1..1; the amount within 0..1, so the delay stays within
    // 0..0.9 of the ring.
    ovxcSampleBuffer<tFLOAT> m_rings[2];
    std::int32_t m_length;           // ring length L, samples
    std::int32_t m_writeIndex[2];
    tFLOAT m_phase[2];               // LFO phase, table entries, 0..256
    ovxcSweepPhase<tFLOAT> m_sweep[2];  // the phases' steps (double precision at a fast rate)
    tFLOAT m_speed[2];               // 0.001..1, multiplies the increment in the tracked step
    tFLOAT m_speedFactor[2];         // per-sample multiplier of the speed
    tFLOAT m_decayFactor;
    tFLOAT m_attackFactor;
    ovxcLevelDetector<tFLOAT, tQUALITYMODE> m_levelDetector;
    bool m_trackingOff;
    bool m_shaped;
    tFLOAT m_increment;              // table entries per sample
    tFLOAT m_depth;                  // record depth x 0.03
    tFLOAT m_rate;                   // Hz
    tFLOAT m_amount;                 // 0..1
    ovxcTube3<tFLOAT, tQUALITYMODE> m_colourStage;  // a 12AX7 at unity gain, clip limit 10
    ovxcGenfilter<tFLOAT, tQUALITYMODE> m_inputLowPass;
    ovxcGenfilter<tFLOAT, tQUALITYMODE> m_outputLowPass;
    ovxcZine<256, tFLOAT, tQUALITYMODE> m_lfo;
    ovxcDiffint<tFLOAT, tQUALITYMODE> m_delayDifferentiator;  // previous delay per channel, ratio 1
    ovxcGenfilter<tFLOAT, tQUALITYMODE> m_blendLowPass;
    tFLOAT m_spread;
    std::int32_t m_channels;         // channel count of the last reset; 0 after setup
    tFLOAT m_sampleRate;
    ovxcModDelayRecord m_record;
    bool m_ready;

    // The shaped LFO table: one period, starting at 0, reaching exactly -1 at entry 121.
    tFLOAT m_shapedTable[256];

private:
    void updateAmount() noexcept;

    void fillLfoTable() noexcept;

    // The blend and output low passes of processPairAfterInput over a run of m delayed samples
    // (lanes 0 and 1 the two voices'), both voices' blends on lanes 0 and 1 of `both` and their
    // output low passes on lanes 2 and 3, kLag samples behind, each lane its own section's steps
    // (the output low pass takes the delayed sample plus the unshaped blend times 0). The lag
    // keeps the way from a blend's result to the output step that takes it (a product, two sums
    // and the step's first three terms, 22 cycles) within the kLag recursions of the blend that
    // pass meanwhile. Where one half has no sample (the run's first kLag steps and the kLag after
    // it) its lanes step on zeros and take their histories back.
    template <typename tSECTION>
    static void blendAndOutputOnLanes(tSECTION& both, const ovxFloatLanes* delayed, float* a, float* b,
                                      int m) noexcept
    {
        using V = ovxFloatLanes;
        typedef std::int32_t Mask __attribute__((vector_size(16)));
        constexpr int kLag = 3;
        V blended[kLag] = {};  // the blend's results kLag steps back, then kLag - 1, ...
        const auto input = [&](int t) {
            return _mm_movelh_ps(t < m ? delayed[t] : V{}, t >= kLag ? delayed[t - kLag] + blended[0] * 0.0f : V{});
        };
        const auto next = [&](int t, const V& y) {
            if (t >= kLag)
            {
                a[t - kLag] = y[2];
                b[t - kLag] = y[3];
            }
            for (int k = 0; k + 1 < kLag; ++k)
                blended[k] = blended[k + 1];
            blended[kLag - 1] = y;
        };
        const auto edge = [&](int t) {
            const tSECTION before = both;
            const V y = both.step(input(t));
            const Mask keep = t < m ? Mask{-1, -1, 0, 0} : Mask{0, 0, -1, -1};
            both.h1 = keep ? both.h1 : before.h1;
            both.h2 = keep ? both.h2 : before.h2;
            both.o1 = keep ? both.o1 : before.o1;
            both.o2 = keep ? both.o2 : before.o2;
            next(t, y);
        };
        int t = 0;
        for (; t < kLag && t < m; ++t)
            edge(t);
        // The steps with both halves, the shift written out (as a loop it made them 9 % slower).
        static_assert(kLag == 3);
        for (; t < m; ++t)
        {
            const V y = both.step(_mm_movelh_ps(delayed[t], delayed[t - kLag] + blended[0] * 0.0f));
            a[t - kLag] = y[2];
            b[t - kLag] = y[3];
            blended[0] = blended[1];
            blended[1] = blended[2];
            blended[2] = y;
        }
        for (; t < kLag; ++t)  // a run shorter than the lag: steps with neither half
            next(t, V{});
        for (; t < m + kLag; ++t)
            edge(t);
    }

    // The ring read `delay` samples behind the write position w, between two entries.
    tFLOAT readRing(const tFLOAT* ring, int w, tFLOAT delay) const noexcept
    {
        const int L = m_length;
        tFLOAT pos = tFLOAT(w) - delay;
        if (pos < 0)
            pos += tFLOAT(L);
        if (pos >= tFLOAT(L))
            pos -= tFLOAT(L);
        if (!(pos >= 0 && pos < tFLOAT(L)))
            pos = tFLOAT(w);  // cannot happen with the LFO and amount in range; never leave the ring
        int i = static_cast<int>(pos);
        if (i >= L)
            i = L - 1;
        const tFLOAT g = pos - tFLOAT(i);
        const int j = i + 1 < L ? i + 1 : 0;
        return ring[i] * (tFLOAT(1) - g) + ring[j] * g;
    }

    template <bool tracked>
    tFLOAT step(tFLOAT x, int c) noexcept
    {
        if (!m_ready)
            return x;
        const tFLOAT y = m_inputLowPass.processBiquad(x, c);
        tFLOAT* ring = m_rings[c].data;
        const int L = m_length;
        int w = m_writeIndex[c];
        ring[w] = y;

        const tFLOAT speed = tracked ? (m_trackingOff ? tFLOAT(1) : m_speed[c]) : tFLOAT(1);
        m_phase[c] = m_sweep[c].advance(m_phase[c], m_increment * speed, 256);
        const tFLOAT lfo = m_lfo.read(m_phase[c]);

        const tFLOAT delay = (lfo + tFLOAT(1)) * tFLOAT(L) * tFLOAT(0.45f) * m_amount;
        tFLOAT r = readRing(ring, w, delay);

        const tFLOAT change = m_delayDifferentiator.differentiate(delay, c);
        tFLOAT a = tFLOAT(1);
        if (m_shaped)
        {
            const tFLOAT fast = tFLOAT(5) * change;
            a = tFLOAT(1) - (fast < 0 ? -fast : fast);
            if (a <= 0)
                a = 0;
        }
        r *= a;
        const tFLOAT z = m_blendLowPass.processBiquad(r, c);
        const tFLOAT b = a < tFLOAT(1) ? a : tFLOAT(1);
        tFLOAT out = r * b + z * (tFLOAT(1) - b);

        if (++w >= L)
            w = 0;
        m_writeIndex[c] = w;

        if constexpr (tracked)
            trackSpeed(out, c);

        if (m_shaped)
            out = colour(out, c);
        return m_outputLowPass.processBiquad(out, c);
    }

    void trackSpeed(tFLOAT out, int c) noexcept
    {
        if (m_trackingOff)
        {
            m_speed[c] = 1;
            return;
        }
        const tFLOAT loud = tFLOAT(5) * out;
        const tFLOAT h = m_levelDetector.process(loud < 0 ? -loud : loud, c);
        if (m_levelDetector.startsHostSample(c) && h > tFLOAT(0.005f))
            m_speedFactor[c] = m_attackFactor;
        tFLOAT s = m_speed[c] * m_speedFactor[c];
        if (m_speedFactor[c] >= tFLOAT(1))
        {
            if (m_speedFactor[c] > tFLOAT(1) && s > tFLOAT(1))
                m_speedFactor[c] = 1;
        }
        else if (s < tFLOAT(0.001f))
            m_speedFactor[c] = m_decayFactor;
        if (!(s >= tFLOAT(0.001f)))
            s = tFLOAT(0.001f);
        if (s > tFLOAT(1))
            s = 1;
        m_speed[c] = s;
    }

    // The shaped voice's triode colouring, at full supply.
    tFLOAT colour(tFLOAT x, int c) noexcept { return m_colourStage.process(x, tFLOAT(1), c); }
};

extern template class ovxcLevelDetector<float, 0>;
extern template class ovxcLevelDetector<double, 1>;
extern template class ovxcModDelay<float, 0>;
extern template class ovxcModDelay<double, 1>;
