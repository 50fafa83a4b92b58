#pragma once
// Polyphase IIR half-band low-pass: two cascades of all-pass sections in z^2, the second one
// delayed by a sample, averaged. Gain 1 at 0 Hz, a zero at half the sample rate. Used wherever
// a signal's rate is halved. Holds the state of two channels.

#include "ovxCrackers.h"

#include <initializer_list>
#include <memory>

template <typename tFLOAT, int tQUALITYMODE>
struct ovxcAllpassSection
{
    // (a + z^-2) / (1 + a z^-2); histories per channel, index 0 the newest.
    tFLOAT a = 0;
    tFLOAT x0[2] = {0, 0}, x1[2] = {0, 0}, x2[2] = {0, 0};
    tFLOAT y0[2] = {0, 0}, y1[2] = {0, 0}, y2[2] = {0, 0};
};

template <typename tFLOAT, int tQUALITYMODE>
struct ovxcAllpassCascade
{
    std::unique_ptr<ovxcAllpassSection<tFLOAT, tQUALITYMODE>[]> sections;
    int count = 0;
};

template <typename tFLOAT, int tQUALITYMODE>
class ovxcHalfBandFilter
{
public:
    using Section = ovxcAllpassSection<tFLOAT, tQUALITYMODE>;
    using Cascade = ovxcAllpassCascade<tFLOAT, tQUALITYMODE>;

    // Any thread; allocates. Orders 4, 6, 8, 10 and 12 have their own coefficient sets; every
    // other order takes the one-section-per-cascade set.
    ovxcHalfBandFilter(int order, bool steep);
    ~ovxcHalfBandFilter();

    ovxcHalfBandFilter(const ovxcHalfBandFilter&) = delete;
    ovxcHalfBandFilter& operator=(const ovxcHalfBandFilter&) = delete;

    // Fills a cascade with one zeroed section per coefficient. Allocates.
    static void buildAllpassCascade(Cascade& cascade, const tFLOAT* coefficients, int count);

    // Audio thread; no allocation. One input sample of channel 0 or 1 in, one filtered sample out.
    inline tFLOAT process(tFLOAT x, int channel) noexcept;

    // Owner's thread, no allocation: every section's history and the delayed value of both
    // channels back to silence (a NaN that reached the filter is gone afterwards).
    void clearState() noexcept
    {
        for (Cascade* cascade : {m_pCascadeA.get(), m_pCascadeB.get()})
            for (int i = 0; i < cascade->count; ++i)
            {
                Section& s = cascade->sections[i];
                for (int c = 0; c < 2; ++c)
                    s.x0[c] = s.x1[c] = s.x2[c] = s.y0[c] = s.y1[c] = s.y2[c] = 0;
            }
        m_previousB[0] = m_previousB[1] = 0;
    }

    const Cascade& cascadeA() const { return *m_pCascadeA; }
    const Cascade& cascadeB() const { return *m_pCascadeB; }

private:
    static inline tFLOAT runCascade(Cascade& cascade, tFLOAT x, int channel) noexcept;

    std::unique_ptr<Cascade> m_pCascadeA;   // direct branch
    std::unique_ptr<Cascade> m_pCascadeB;   // delayed branch
    tFLOAT m_previousB[2] = {0, 0};         // last output of cascade B per channel
};

// ---- per-sample path ------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
inline tFLOAT ovxcHalfBandFilter<tFLOAT, tQUALITYMODE>::runCascade(Cascade& cascade, tFLOAT x,
                                                                   int c) noexcept
{
    for (int i = 0; i < cascade.count; ++i)
    {
        Section& s = cascade.sections[i];
        s.x2[c] = s.x1[c];
        s.x1[c] = s.x0[c];
        s.x0[c] = x;
        s.y2[c] = s.y1[c];
        s.y1[c] = s.y0[c];
        // Flushing keeps the recursive state out of the slow denormal range.
        const tFLOAT out = ovxFlushTiny(s.x2[c] + (x - s.y2[c]) * s.a);
        s.y0[c] = out;
        x = out;
    }
    return x;
}

template <typename tFLOAT, int tQUALITYMODE>
inline tFLOAT ovxcHalfBandFilter<tFLOAT, tQUALITYMODE>::process(tFLOAT x, int channel) noexcept
{
    const tFLOAT a = runCascade(*m_pCascadeA, x, channel);
    const tFLOAT b = m_previousB[channel];
    m_previousB[channel] = ovxFlushTiny(runCascade(*m_pCascadeB, x, channel));
    return (a + b) * tFLOAT(0.5);
}
