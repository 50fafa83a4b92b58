#pragma once
// The phaser: first-order allpass stages whose common coefficient follows an LFO, with an optional
// pre-delay, feedback, a colour filter on the wet signal and a wet/dry mix. Two sweeps:
//  - shape 0: a sine sweep through one cascade of six stages;
//  - shape 1: an endless ramp through two branches of three stages half a period apart, each
//    stage faded by a half-sine window that is 0 where its ramp jumps back.
// The LFO phase (radians, one period 0..6.283185) is mapped to the allpass coefficient by the
// phaser's own transfer function, tabulated in 1024 points; the window in 128 points. The sample
// loop reads only the tables.
//
// Threads: one owner. setup and the setters run on its preparation or parameter path (they build
// tables, and setup may create the pre-delay lines), beginBlock and process on the audio thread;
// never at the same time. Table builds after the first allocate nothing.

#include "ovxCrackers.h"
#include "ovxcRecordFields.h"
#include "ovxcAutoLut.h"
#include "ovxcDelay.h"
#include "ovxcFilterRecord.h"
#include "ovxcGenfilter.h"
#include "ovxcHostSampleLag.h"
#include "ovxcSweepPhase.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

// 104 bytes, little-endian: the first 104 bytes of the phaser pedal's preset block. A new record
// holds the phaser's defaults.
struct ovxcPhaserRecord : ovxcStoredRecord<ovxcPhaserRecord, 104>
{
    float lowFrequency;              // lower end of the sweep, Hz
    float highFrequency;             // upper end, Hz
    float rate;                      // LFO, Hz
    float feedback;                  // knob; feedback factor min(value, 9.5) x 0.1
    float mix;                       // knob; wet value x 0.1, dry 1 - that
    float stereoOffset;              // knob; channel 1 runs value x 0.1 x pi / 2 behind
    std::int32_t linearSweep;        // switch word: 2006 = linear in frequency, else squared
    std::int32_t shape;              // 0 sine, 1 ramp, anything else passes the signal
    float preDelayMs;                // 0 or less: none; at most 1000
    ovxcFilterRecord colourFilter;   // filter on the wet signal
    std::uint8_t reserved[32];       // not read

    // The defaults: 100 to 1000 Hz, 1 Hz, feedback 1, mix 1, offset 0.5, linear, sine, no
    // pre-delay, a flat high shelf at 500 Hz (Q 0.35) as colour.
    ovxcPhaserRecord();
};
static_assert(sizeof(ovxcPhaserRecord) == ovxcPhaserRecord::kSize);
static_assert(offsetof(ovxcPhaserRecord, preDelayMs) == 32);
static_assert(offsetof(ovxcPhaserRecord, colourFilter) == 36);
static_assert(offsetof(ovxcPhaserRecord, reserved) == 72);
static_assert(std::is_trivially_copyable_v<ovxcPhaserRecord>);

template <typename tFLOAT, int tQUALITYMODE>
class ovxcPhaser : public ovxcLutTransferFunction<tFLOAT, tQUALITYMODE>
{
public:
    static constexpr tFLOAT kPeriod = tFLOAT(6.283185f);   // one LFO period, radians
    static constexpr float kMaxPreDelayMs = 1000.0f;

    // Defaults in the record copy, no tables, no delay lines, sample rate -1: set up before use.
    ovxcPhaser();
    ~ovxcPhaser() override = default;

    // Everything from a record: phases and feedback memories restart, tables rebuilt. The stage
    // memories, the delay lines' contents and the colour filter's history are kept. The feedback
    // returns the samples of `hostRate` nearest to 1/44100 s later (without it, of the sample
    // rate's).
    void setup(tFLOAT sampleRate, const ovxcPhaserRecord& record, tFLOAT hostRate = 0);

    // Pre-delay in ms (limited to 1000 and to at least one sample); 0 or less (or NaN) removes it.
    // Lines are one second long at the current rate, re-created when the rate has changed.
    void setDelayMs(float ms);
    void setLowFrequency(float hz, bool rebuild);
    void setHighFrequency(float hz, bool rebuild);
    void setLinearSweep(bool linear, bool rebuild);
    void setShape(int shape, bool rebuild);
    // Colour filter gain (the record copy keeps its value).
    void setFilterGainDb(float db);
    // Live settings of the pedal's knobs (sanitised here).
    void setRate(float hz);          // held within 0 .. half the sample rate
    void setFeedback(float knob);    // factor within -0.95 .. 0.95
    void setMix(float knob);         // wet share knob x 0.1, held within 0..1
    void setStereoOffset(float knob);  // channel 1 re-derived from channel 0's phase

    // What the coefficient and window tables are built from.
    struct Sweep
    {
        tFLOAT sampleRate;
        tFLOAT low, high;
        std::int32_t shape;
        bool linear;
        bool operator==(const Sweep&) const = default;
    };
    Sweep sweep() const noexcept { return {m_sampleRate, m_low, m_high, m_shape, m_linearSweep}; }
    // Takes another sweep without building the tables (a builder's start). No allocation.
    void setSweep(const Sweep& s) noexcept;
    // Exchanges tables and sweep with another phaser: tables built aside by a second phaser take
    // the place of the running ones between two blocks. No allocation, no copy of entries.
    void swapTables(ovxcPhaser& other) noexcept;


    // Phase -> allpass coefficient while the coefficient table is built, else the window sin(x/2).
    tFLOAT transfer(tFLOAT x) override;
    void rebuildTables();

    // Audio thread, at the start of each block: a change of the channel count re-derives
    // channel 1's phase from channel 0's.
    void beginBlock(int channels) noexcept
    {
        if (channels == m_lastChannelCount)
            return;
        m_record.stereoOffset = ovxCrackers::fixFloat(m_record.stereoOffset);
        m_phase[1] = wrap(m_phase[0] - stereoOffsetRadians());
        m_lastChannelCount = channels;
    }

    // Audio thread: one sample of channel 0 or 1.
    tFLOAT process(tFLOAT x, int channel) noexcept
    {
        if (m_shape == 0)
            return processSine(x, channel);
        if (m_shape == 1)
            return processRamp(x, channel);
        return x;
    }

    tFLOAT m_sampleRate;
    std::unique_ptr<ovxcDelayline<tFLOAT, tQUALITYMODE>> m_delayLines[2];
    tFLOAT m_delayLineRate;          // the rate the lines were made for
    ovxcPhaserRecord m_record;
    ovxcAutoLut<1024, 1, tFLOAT, tQUALITYMODE> m_coefficients;
    ovxcAutoLut<128, 1, tFLOAT, tQUALITYMODE> m_window;
    tFLOAT m_increment;              // radians per sample
    tFLOAT m_phase[2];               // radians, 0..2 pi
    ovxcSweepPhase<tFLOAT> m_sweep[2];  // the phases' steps (double precision at a fast rate)
    tFLOAT m_stages[6][2];           // allpass memories [stage][channel]
    tFLOAT m_low, m_high;            // sweep bounds as fractions of half the sample rate, in (0, 1)
    tFLOAT m_feedback;
    // Per channel, the cascade's output on its way back to the input: it returns the host samples
    // nearest to 1/44100 s later (one at 44.1 and 48 kHz), as a 48 kHz host's loop goes round; a
    // loop closing at each sample of a faster host, or at each of the mix-down engine's four samples
    // a host sample, would shift and sharpen the resonances the feedback gives.
    ovxcHostSampleLag<tFLOAT> m_feedbackMemory;
    tFLOAT m_wet, m_dry;
    bool m_buildingCurve;
    std::int32_t m_shape;
    bool m_linearSweep;
    ovxcGenfilter<tFLOAT, tQUALITYMODE> m_colourFilter;
    std::int32_t m_lastChannelCount;

private:
    // Into 0..2 pi: one correction for ordinary phases, a remainder for far ones.
    static tFLOAT wrap(tFLOAT p) noexcept
    {
        if (p < 0)
            p += kPeriod;
        if (p >= kPeriod)
            p -= kPeriod;
        if (p >= 0 && p < kPeriod)
            return p;
        if (!std::isfinite(p))
            return 0;
        p = std::fmod(p, kPeriod);
        if (p < 0)
            p += kPeriod;
        return p < kPeriod ? p : tFLOAT(0);
    }

    tFLOAT stereoOffsetRadians() const noexcept
    {
        return tFLOAT(m_record.stereoOffset * 0.1f) * tFLOAT(0.5f) * kPeriod * tFLOAT(0.5f);
    }

    tFLOAT bound(float hz) const noexcept;

    tFLOAT preDelay(tFLOAT u, int c) noexcept
    {
        auto& line = m_delayLines[c];
        if (line && line->length > 0)
            return line->process(u);
        return u;
    }

    tFLOAT processSine(tFLOAT x, int c) noexcept
    {
        const tFLOAT phi = wrap(m_phase[c]);
        const tFLOAT a = m_coefficients.lookup(phi, 0);
        m_phase[c] = m_sweep[c].advance(phi, m_increment, double(kPeriod));
        tFLOAT u = preDelay(x - m_feedbackMemory.front(c) * m_feedback, c);
        for (int k = 0; k < 6; ++k)
        {
            tFLOAT& s = m_stages[k][c];
            const tFLOAT y = s - a * u;
            s = ovxFlushTiny(tFLOAT(u + a * y));
            u = y;
        }
        m_feedbackMemory.push(u, c);
        const tFLOAT w = m_colourFilter.processBiquad(u, c);
        return x * m_dry + w * m_wet;
    }

    tFLOAT processRamp(tFLOAT x, int c) noexcept
    {
        const tFLOAT h = preDelay(x - m_feedbackMemory.front(c) * m_feedback, c);
        tFLOAT sum = 0;
        tFLOAT m = 0;
        for (int branch = 0; branch < 2; ++branch)
        {
            const tFLOAT t = wrap(m_phase[c] - tFLOAT(branch) * tFLOAT(3.1415f));
            const tFLOAT a = m_coefficients.lookup(t, 0);
            const tFLOAT g = m_window.lookup(t, 0);
            m = h;
            for (int k = 3 * branch; k < 3 * branch + 3; ++k)
            {
                tFLOAT& s = m_stages[k][c];
                const tFLOAT y = s - a * m;
                s = ovxFlushTiny(tFLOAT(m + a * y));
                m = m * (tFLOAT(1) - g) + y * g;
            }
            sum += m * tFLOAT(0.5f);
        }
        m_phase[c] = wrap(m_sweep[c].advance(m_phase[c], m_increment, double(kPeriod)));
        m_feedbackMemory.push(m, c);  // the second branch alone
        const tFLOAT w = m_colourFilter.processBiquad(sum, c);
        return x * m_dry + w * m_wet;
    }
};

extern template class ovxcPhaser<float, 0>;
extern template class ovxcPhaser<double, 1>;
