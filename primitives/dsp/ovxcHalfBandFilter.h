#pragma once
// Polyphase IIR half-band low-pass: two cascades of all-pass sections in z^2, the second one
// delayed by a sample, averaged. Gain 1 at 0 Hz, a zero at half the sample rate. Used wherever
// a signal's rate is halved. Holds the state of two channels.

#include "ovxCrackers.h"

#include <initializer_list>
#include <memory>
#include <utility>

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
    // Audio thread; no allocation. process() over n samples of channel 0 or 1 in place, with the
    // same results: each cascade two sections at a time over runs of the samples, the sections'
    // histories in locals, where process() moves them through the sections at every sample.
    inline void processRun(tFLOAT* samples, int n, int channel) noexcept;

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
    template <bool tPAIR>
    static inline void runSections(Section* sections, tFLOAT* v, int n, int channel) noexcept;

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

// One section (or two, tPAIR, the second taking the first's output) over n samples in place, each
// step as runCascade takes it: out = x2 + (x - y2) a after the histories moved by a sample.
template <typename tFLOAT, int tQUALITYMODE>
template <bool tPAIR>
inline void ovxcHalfBandFilter<tFLOAT, tQUALITYMODE>::runSections(Section* sections, tFLOAT* v, int n, int c) noexcept
{
    Section& s = sections[0];
    Section& t = sections[tPAIR ? 1 : 0];
    const tFLOAT sa = s.a, ta = t.a;
    tFLOAT sx0 = s.x0[c], sx1 = s.x1[c], sx2 = s.x2[c], sy0 = s.y0[c], sy1 = s.y1[c], sy2 = s.y2[c];
    tFLOAT tx0 = t.x0[c], tx1 = t.x1[c], tx2 = t.x2[c], ty0 = t.y0[c], ty1 = t.y1[c], ty2 = t.y2[c];
    for (int k = 0; k < n; ++k)
    {
        const tFLOAT x = v[k];
        sx2 = sx1, sx1 = sx0, sx0 = x, sy2 = sy1, sy1 = sy0;
        const tFLOAT y = ovxFlushTiny(sx2 + (x - sy2) * sa);
        sy0 = y;
        if constexpr (tPAIR)
        {
            tx2 = tx1, tx1 = tx0, tx0 = y, ty2 = ty1, ty1 = ty0;
            ty0 = ovxFlushTiny(tx2 + (y - ty2) * ta);
            v[k] = ty0;
        }
        else
            v[k] = y;
    }
    s.x0[c] = sx0, s.x1[c] = sx1, s.x2[c] = sx2, s.y0[c] = sy0, s.y1[c] = sy1, s.y2[c] = sy2;
    if constexpr (tPAIR)
        t.x0[c] = tx0, t.x1[c] = tx1, t.x2[c] = tx2, t.y0[c] = ty0, t.y1[c] = ty1, t.y2[c] = ty2;
}

template <typename tFLOAT, int tQUALITYMODE>
inline void ovxcHalfBandFilter<tFLOAT, tQUALITYMODE>::processRun(tFLOAT* samples, int n, int channel) noexcept
{
    constexpr int kRun = 64;
    tFLOAT a[kRun], b[kRun];
    for (int start = 0; start < n; start += kRun)
    {
        tFLOAT* x = samples + start;
        const int length = n - start < kRun ? n - start : kRun;
        for (int k = 0; k < length; ++k)
            a[k] = b[k] = x[k];
        for (auto [cascade, v] : {std::pair{m_pCascadeA.get(), a}, std::pair{m_pCascadeB.get(), b}})
        {
            int i = 0;
            for (; i + 1 < cascade->count; i += 2)
                runSections<true>(&cascade->sections[i], v, length, channel);
            if (i < cascade->count)
                runSections<false>(&cascade->sections[i], v, length, channel);
        }
        tFLOAT previous = m_previousB[channel];
        for (int k = 0; k < length; ++k)
        {
            x[k] = (a[k] + previous) * tFLOAT(0.5);
            previous = ovxFlushTiny(b[k]);
        }
        m_previousB[channel] = previous;
    }
}
