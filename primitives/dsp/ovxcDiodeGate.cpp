/*
 * Turns a stored record into the coefficient sets that the per-sample step picks from. For each
 * millivolt step, configure works out the diode network, designs a low pass in m_gateFilter and
 * copies its first-order coefficients into the table; m_envelopeFilter serves the release and
 * attack sets the same way. The step reads only these copies, while the two filters also hold its
 * running histories.
 */
#include "ovxcDiodeGate.h"

#include "ovxcTapers.h"

#include <algorithm>

namespace {

// The diode: resistance (ohms) against the voltage across it (volts), read between breakpoints.
constexpr float kDiodeCurve[] = {0.04f, 12000000.0f, 0.06f, 8000000.0f, 0.1f, 4500000.0f,
                                 0.2f,  1000000.0f,  0.3f,  150000.0f,  0.45f, 10000.0f};
constexpr int kDiodePoints = 6;
constexpr float kTwoPi = 6.283185f;
constexpr float kGatePotRatio = 0.05f;  // the gate pot's log taper

template <typename Set, typename tFLOAT, int tQUALITYMODE>
Set firstOrderOf(const ovxcGenfilter<tFLOAT, tQUALITYMODE>& filter) noexcept
{
    // Filled by position, so the order must match the declaration of Coefficients: p, g0, g1.
    return Set{filter.pole, filter.gain0, filter.gain1};
}

} // namespace

// With zeroed coefficient sets, process returns 0 for finite input until configure fills them.
template <typename tFLOAT, int tQUALITYMODE>
ovxcDiodeGate<tFLOAT, tQUALITYMODE>::ovxcDiodeGate()
    : m_gateTable{}, m_attack{}, m_release{}, m_sampleRate(44100.0f), m_sidechainScale(0)
{
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcDiodeGate<tFLOAT, tQUALITYMODE>::setDefaultRecord(ovxcDiodeGateRecord* record, int /*type*/) noexcept
{
    if (record == nullptr)
        return;
    record->resistance = 1680000.0f;
    record->potResistance = 1000000.0f;
    record->gateLevel = 0.0f;
    record->capacitance = 1e-9f;
    record->sidechainGainDb = 0.0f;
    record->attackFrequency = 1000.0f;
    record->releaseFrequency = 10.0f;
    record->loadGainDb = 0.0f;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcDiodeGate<tFLOAT, tQUALITYMODE>::configure(float sampleRate, const ovxcDiodeGateRecord* record)
{
    using ovxCrackers::fixFloat;
    if (record == nullptr)
        return;
    // setGateLevel passes the gate's own record, which needs no copy.
    if (record != &m_record)
        m_record = *record;
    m_sampleRate = sampleRate;
    const tFLOAT fs = tFLOAT(sampleRate);

    // Resistances, voltages and corners in single precision in every instance.
    const float resistance = fixFloat(m_record.resistance);
    const float taper = logTaper(fixFloat(m_record.gateLevel) * 0.1f, kGatePotRatio);
    const float parallel = ovxParallelResistance(resistance, fixFloat(m_record.potResistance) * taper);
    // A negative load (a damaged record) would divide by zero where it cancels the network.
    const tFLOAT load = std::max(tFLOAT(resistance) * tFLOAT(ovxDbToLinear(ovxcClampDb(fixFloat(m_record.loadGainDb)))),
                                 tFLOAT(0));
    // Together with the floor on the network below, this keeps the corner's divisor above zero.
    const float capacitance = std::max(fixFloat(m_record.capacitance), 1e-12f);

    // The index is the envelope in millivolts: an envelope of 100 picks entry 100, built for 0.1
    // V, where the diode is about 4.5 megohms.
    for (int k = 0; k < kSteps; ++k)
    {
        const float volts = 0.001f * static_cast<float>(k);
        const float diode = interpolateBreakpoints(kDiodeCurve, kDiodePoints, volts);
        const float network = ovxParallelResistance(diode, parallel);
        const float corner = 1.0f / (std::max(network, 1e-12f) * kTwoPi * capacitance);
        // With a load of 1.68 megohms, a network of 1.68 megohms gives 0.5 and one of 0.42 megohms
        // gives 0.8, so the gain rises as the diode's resistance falls.
        const tFLOAT divider = load / (tFLOAT(network) + load);
        m_gateFilter.initLowPass(fs, tFLOAT(corner), tFLOAT(0.5f));
        m_gateFilter.setLevel(divider);
        m_gateTable[k] = firstOrderOf<Coefficients>(m_gateFilter);
    }

    // One filter designs both sets, so the release coefficients must be copied before the attack
    // design overwrites them.
    m_envelopeFilter.initLowPass(fs, tFLOAT(fixFloat(m_record.releaseFrequency)), tFLOAT(0.5f));
    m_release = firstOrderOf<Coefficients>(m_envelopeFilter);
    m_envelopeFilter.initLowPass(fs, tFLOAT(fixFloat(m_record.attackFrequency)), tFLOAT(0.5f));
    m_attack = firstOrderOf<Coefficients>(m_envelopeFilter);
    m_sidechainScale = 1000.0f * ovxDbToLinear(ovxcClampDb(fixFloat(m_record.sidechainGainDb)));
}

// Rebuilds all 500 entries, at 44100 Hz if no configure has stored another rate.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcDiodeGate<tFLOAT, tQUALITYMODE>::setGateLevel(float level)
{
    m_record.gateLevel = level;
    configure(m_sampleRate, &m_record);
}

template class ovxcDiodeGate<float, 0>;
template class ovxcDiodeGate<double, 1>;
