#include "ovxcOversampler.h"

#include "ovxcFilterHistory.h"

namespace {

// A quarter of the doubled rate is the input rate's Nyquist frequency; the design runs at rate 1.
constexpr float kCorner = 0.25f;
constexpr float kQ = 0.7f;

} // namespace

template <typename tFLOAT, int tQUALITYMODE>
ovxcOversampler<tFLOAT, tQUALITYMODE>::ovxcOversampler() : m_factor(2)
{
    designFilters();
}

template <typename tFLOAT, int tQUALITYMODE>
int ovxcOversampler<tFLOAT, tQUALITYMODE>::designFilters()
{
    for (int c = 0; c < 2; ++c)
    {
        m_count[c] = 0;
        m_prevInput[c] = m_first[c] = m_second[c] = m_outA[c] = m_outB[c] = 0;
    }
    m_upFilter.initLowPass(tFLOAT(1), tFLOAT(kCorner), tFLOAT(kQ));
    m_downFilter.initLowPass(tFLOAT(1), tFLOAT(kCorner), tFLOAT(kQ));
    ovxcClearHistory(m_upFilter);
    ovxcClearHistory(m_downFilter);
    m_factor = 2;
    return m_factor;
}

template class ovxcOversampler<float, 0>;
template class ovxcOversampler<double, 1>;
