#pragma once
// Runs an owner's nonlinear chain at twice its sample rate, sample by sample: each input sample
// becomes two high-rate samples (linear interpolation, then a low pass at the input's Nyquist
// frequency), the owner processes both, and the two results are low-passed again and averaged into
// one output sample. The filter design does not depend on the rate.
//
//   T s = os.push(x, ch);
//   T y;
//   while (os.pull(&y, ch)) { os.store(chain(s), ch); s = os.secondSample(ch); }
//
// One input sample of one channel is completed before the next push (push clears the counters of
// both channels). Threads: designFilters in the owner's preparation; the rest on the audio thread,
// allocation- and lock-free.

#include "ovxcGenfilter.h"

template <typename tFLOAT, int tQUALITYMODE>
class ovxcOversampler
{
public:
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    // Designs the filters at once.
    ovxcOversampler();
    virtual ~ovxcOversampler() = default;

    // Designs both filters, clears every counter, sample and filter state, and returns the factor 2.
    int designFilters();

    // Starts one input sample; returns the first high-rate sample to process.
    tFLOAT push(tFLOAT x, int channel) noexcept
    {
        const int c = channel;
        m_count[0] = m_count[1] = 0;
        if (m_factor == 1)
            return x;
        const tFLOAT mid = (m_prevInput[c] + x) * tFLOAT(0.5);
        m_prevInput[c] = x;
        m_first[c] = m_upFilter.processBiquad(mid, c);
        m_second[c] = m_upFilter.processBiquad(x, c);
        return m_first[c];
    }

    // Hands back one processed high-rate sample.
    void store(tFLOAT y, int channel) noexcept
    {
        (m_count[channel] == 0 ? m_outA : m_outB)[channel] = y;
        ++m_count[channel];
    }

    tFLOAT secondSample(int channel) const noexcept { return m_second[channel]; }

    // True while another high-rate sample is due; once the input sample is complete, writes the
    // output sample and returns false.
    bool pull(tFLOAT* output, int channel) noexcept
    {
        const int c = channel;
        if (m_count[c] < m_factor)
            return true;
        if (m_factor == 1)
        {
            *output = m_outA[c];
            return false;
        }
        const tFLOAT a = m_downFilter.processBiquad(m_outA[c], c);
        const tFLOAT b = m_downFilter.processBiquad(m_outB[c], c);
        *output = (a + b) * tFLOAT(0.5);
        return false;
    }

    int m_count[2];
    tFLOAT m_prevInput[2];
    tFLOAT m_first[2];
    tFLOAT m_second[2];
    tFLOAT m_outA[2];
    tFLOAT m_outB[2];
    Filter m_upFilter;    // anti-imaging low pass
    Filter m_downFilter;  // anti-aliasing low pass
    int m_factor;         // 2 after designFilters; 1 passes samples through
};

extern template class ovxcOversampler<float, 0>;
extern template class ovxcOversampler<double, 1>;
