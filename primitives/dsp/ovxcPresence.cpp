/*
 * Computes the two feedback shelves from the component values and pot positions. Each setter
 * stores its position and runs the whole redesign, because the resonance shelf also depends on the
 * presence pot: the presence leg in parallel with R1 is part of the resistance d that sets the
 * resonance gain and corner.
 */
#include "ovxcPresence.h"

#include "ovxcTapers.h"

namespace {

constexpr float kTwoPi = 6.283185f;

// Returns the floor for a NaN as well, since the comparison is then false. Keeps the corner
// divisions below away from zero.
float atLeast(float v, float floor) noexcept
{
    return v > floor ? v : floor;
}

} // namespace

template <typename tFLOAT, int tQUALITYMODE>
ovxcPresence<tFLOAT, tQUALITYMODE>::ovxcPresence()
    : presenceFilter(1, 44100), resonanceFilter(1, 44100), sampleRate(44100), presenceResistance(0),
      seriesResistance(0), presencePotResistance(0), presenceCapacitance(0), resonancePotResistance(0),
      resonanceCapacitance(0), presence(0), resonance(0)
{
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcPresence<tFLOAT, tQUALITYMODE>::setPresence(float position)
{
    presence = tFLOAT(position);
    redesign();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcPresence<tFLOAT, tQUALITYMODE>::setResonance(float position)
{
    resonance = tFLOAT(position);
    redesign();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcPresence<tFLOAT, tQUALITYMODE>::redesign()
{
    const float r1 = static_cast<float>(presenceResistance);
    const float rp = static_cast<float>(presencePotResistance);
    const float rr = static_cast<float>(resonancePotResistance);

    // Presence pot: a 0.15 log taper run backwards, 1 at presence 0 and 0.0225 at 10.
    const float presenceTaper = logTaper(1.0f - static_cast<float>(presence) / 10.0f, 0.15f);
    const float leg = presenceTaper * rp;
    const float r1Leg = ovxParallelResistance(r1, leg);
    // Relative to the pot at 0, where the ratio is 1 and the shelf flat. With rp five times r1,
    // position 10 gives about 0.12. The corner uses r1 alone, so the pot does not move it.
    const float ratio1 = r1Leg / ovxParallelResistance(r1, rp);
    const float corner1 = 1.0f / (atLeast(static_cast<float>(presenceCapacitance), 1e-12f) * kTwoPi * atLeast(r1, 1e-12f));
    presenceFilter.initLowShelfFromLowPass(sampleRate, tFLOAT(corner1), tFLOAT(ovxLinearToDb(ratio1)), tFLOAT(0.5f));

    // Resonance pot: 0.0025 at 0, 1 at 10.
    const float resonanceTaper = logTaper(static_cast<float>(resonance) / 10.0f, 0.05f);
    const tFLOAT d = tFLOAT(r1Leg) + seriesResistance;
    const float rrLeg = resonanceTaper * rr;
    const float fr = ovxParallelResistance(rrLeg, static_cast<float>(d));
    // For d = 50 kOhm and a 1 MOhm pot: about 0.95 at position 0 and 0.048 at 10.
    const tFLOAT ratio2 = d / (tFLOAT(rrLeg) + d);
    const float corner2 = 1.0f / (atLeast(static_cast<float>(resonanceCapacitance), 1e-12f) * kTwoPi * atLeast(fr, 1e-12f));
    resonanceFilter.initHighShelfFromHighPass(sampleRate, tFLOAT(corner2), tFLOAT(ovxLinearToDb(static_cast<float>(ratio2))),
                                              tFLOAT(0.5f));
}

template class ovxcPresence<float, 0>;
template class ovxcPresence<double, 1>;
