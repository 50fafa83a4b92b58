#include "ovxcReverbchannel.h"

#include <cmath>

namespace {

constexpr float kCombBases[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr float kDiffusionBases[4] = {556, 441, 341, 225};

} // namespace

template <typename tFLOAT, int tQUALITYMODE>
ovxcReverbchannel<tFLOAT, tQUALITYMODE>::ovxcReverbchannel()
    : m_feedback(tFLOAT(0.05f)), m_combLengths{}, m_diffusionLengths{}, m_sampleRate(44100), m_hostRate(44100),
      m_spread(0)
{
}

template <typename tFLOAT, int tQUALITYMODE>
tFLOAT ovxcReverbchannel<tFLOAT, tQUALITYMODE>::feedbackOf(tFLOAT size) noexcept
{
    // Sanitised first, so a NaN size cannot slip past both limits.
    tFLOAT g = tFLOAT(0.3f) * tFLOAT(ovxCrackers::fixFloat(static_cast<float>(size)));
    if (g >= tFLOAT(0.95f))
        g = tFLOAT(0.95f);
    if (g <= tFLOAT(0.05f))
        g = tFLOAT(0.05f);
    return g;
}

template <typename tFLOAT, int tQUALITYMODE>
int ovxcReverbchannel<tFLOAT, tQUALITYMODE>::sectionDelay(int e) const noexcept
{
    const tFLOAT length = e < kCombs ? m_combLengths[e] : m_diffusionLengths[e - kCombs];
    const tFLOAT sign = (e % 2 == 0) ? tFLOAT(1) : tFLOAT(-1);
    // The spread counts the host's samples and plays as long in time at the channel's rate (the
    // factor is exactly 1 at the host's own rate).
    const tFLOAT scale = std::sqrt(m_hostRate / tFLOAT(44100)) * (m_sampleRate / m_hostRate);
    const tFLOAT d = m_spread * sign * scale + length;
    return d >= tFLOAT(1) ? static_cast<int>(d) : 1;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcReverbchannel<tFLOAT, tQUALITYMODE>::setup(tFLOAT sampleRate, tFLOAT size, tFLOAT spreadIndex,
                                                    tFLOAT hostRate)
{
    const tFLOAT fs = sampleRate > 0 ? sampleRate : tFLOAT(44100);
    m_sampleRate = fs;
    m_hostRate = hostRate > 0 ? hostRate : fs;
    for (auto& comb : m_combs)
        comb.reset();
    for (auto& diffuser : m_diffusers)
        diffuser.reset();
    m_damping.initLowPass(fs, 15000, tFLOAT(0.7f));
    // In double: base x rate must not round below the product (1557 x 44100 is not a float).
    for (int i = 0; i < kCombs; ++i)
        m_combLengths[i] = tFLOAT(double(kCombBases[i]) * double(fs) / 44100.0);
    for (int i = 0; i < kDiffusers; ++i)
        m_diffusionLengths[i] = tFLOAT(double(kDiffusionBases[i]) * double(fs) / 44100.0);
    // The spread index is a channel index; anything beyond one spread is taken as one.
    tFLOAT index = tFLOAT(ovxCrackers::fixFloat(static_cast<float>(spreadIndex)));
    if (index > 1)
        index = 1;
    if (index < -1)
        index = -1;
    m_spread = tFLOAT(20) * index;

    // Each ring holds 30 samples more than its nominal length and 10 beyond that; where the spread
    // asks for a longer delay (in the mix-down engine, or above 176.4 kHz) the ring grows with it,
    // so no read leaves it.
    for (int e = 0; e < kCombs + kDiffusers; ++e)
    {
        const tFLOAT length = e < kCombs ? m_combLengths[e] : m_diffusionLengths[e - kCombs];
        const int delay = sectionDelay(e);
        const tFLOAT base = tFLOAT(delay - 30) > length ? tFLOAT(delay - 30) : length;
        auto built = std::make_unique<Section>(base);
        if (e < kCombs)
            m_combs[e] = std::move(built);
        else
            m_diffusers[e - kCombs] = std::move(built);
    }
    m_feedback = feedbackOf(size);
    tune();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcReverbchannel<tFLOAT, tQUALITYMODE>::setSize(tFLOAT size)
{
    m_feedback = feedbackOf(size);
    tune();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcReverbchannel<tFLOAT, tQUALITYMODE>::tune() noexcept
{
    for (int e = 0; e < kCombs + kDiffusers; ++e)
    {
        Section* s = section(e);
        if (s == nullptr)
            continue;
        s->setDelay(sectionDelay(e));
        s->setFeedback(m_feedback);
    }
}

template class ovxcReverbchannel<float, 0>;
template class ovxcReverbchannel<double, 1>;
