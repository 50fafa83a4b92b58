#pragma once
// The passive diode gate of the classic-family amps: a diode (its resistance falling steeply with
// the voltage across it) parallel to a resistor and the gate pot, into a capacitor and a load. An
// envelope follower on the sidechain picks, per sample, one of 500 first-order low passes computed
// at configuration (one per millivolt of envelope): quiet signals see a low corner and less gain,
// loud ones open the gate to full bandwidth and nearly unity gain.
//
// Threads: configure and setGateLevel in the owner's configuration; process on the audio thread.
// No allocation, no lock; the gate owns no memory.

#include "ovxcGenfilter.h"
#include "ovxcRecordFields.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The stored gate record: 48 bytes, little-endian.
struct ovxcDiodeGateRecord : ovxcStoredRecord<ovxcDiodeGateRecord, 48>
{
    ovxcRecordFloat resistance{};        //  0 ohms, parallel to the pot; scaled, also the load
    ovxcRecordFloat potResistance{};     //  4 ohms
    ovxcRecordFloat gateLevel{};         //  8 0 (open) .. 10
    ovxcRecordFloat capacitance{};       // 12 farads
    ovxcRecordFloat sidechainGainDb{};   // 16
    ovxcRecordFloat attackFrequency{};   // 20 Hz, envelope corner while rising
    ovxcRecordFloat releaseFrequency{};  // 24 Hz, envelope corner while falling
    ovxcRecordFloat loadGainDb{};        // 28 gain on `resistance` that forms the load
    std::uint8_t reserved[16]{};         // 32 not read, not written by setDefaultRecord
};
static_assert(sizeof(ovxcDiodeGateRecord) == ovxcDiodeGateRecord::kSize);
static_assert(offsetof(ovxcDiodeGateRecord, loadGainDb) == 28);
static_assert(std::is_trivially_copyable_v<ovxcDiodeGateRecord>);

template <typename tFLOAT, int tQUALITYMODE>
class ovxcDiodeGate
{
public:
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    static constexpr int kSteps = 500;

    // A first-order section y = g0 x + g1 x1 + p y1.
    struct Coefficients
    {
        tFLOAT p, g0, g1;
    };

    // Cleared state at 44100 Hz; usable after the first configure.
    ovxcDiodeGate();
    virtual ~ovxcDiodeGate() = default;

    // Writes the eight defaults; the type has no effect and the reserved bytes stay. Any thread.
    static void setDefaultRecord(ovxcDiodeGateRecord* record, int type) noexcept;

    // Copies the record (it may be the gate's own), stores the rate and rebuilds the gate table,
    // the attack and release sets and the sidechain scale; the envelope and filter states stay.
    // Configuration only; no allocation.
    void configure(float sampleRate, const ovxcDiodeGateRecord* record);

    // Stores the gate level (0..10 where used) and reconfigures with the stored rate and record.
    void setGateLevel(float level);

    // One envelope step on the sidechain and one gate step on x, for channel 0 or 1. A sidechain
    // that is not finite leaves the envelope at 0 (the most closed step) instead of stuck.
    tFLOAT process(tFLOAT x, tFLOAT sidechain, int channel) noexcept
    {
        const int c = channel;
        return step(x, sidechain, m_envelopeFilter.y1[c], m_envelopeFilter.x1[c], m_gateFilter.y1[c],
                    m_gateFilter.x1[c]);
    }

    // process(x[i], x[i], channel) over a run of n samples in place (the signal its own
    // sidechain), the four histories in locals for the run: kept in the filters, each would be
    // stored and loaded again at every sample, on the envelope's and the gate's recursions.
    void processRun(tFLOAT* x, int n, int channel) noexcept
    {
        const int c = channel;
        tFLOAT envelope = m_envelopeFilter.y1[c], envelopeInput = m_envelopeFilter.x1[c];
        tFLOAT gate = m_gateFilter.y1[c], gateInput = m_gateFilter.x1[c];
        for (int i = 0; i < n; ++i)
            x[i] = step(x[i], x[i], envelope, envelopeInput, gate, gateInput);
        m_envelopeFilter.y1[c] = envelope;
        m_envelopeFilter.x1[c] = envelopeInput;
        m_gateFilter.y1[c] = gate;
        m_gateFilter.x1[c] = gateInput;
    }

    Coefficients m_gateTable[kSteps];
    Filter m_envelopeFilter;  // designs the envelope sets; its first-order state is the envelope
    Coefficients m_attack;
    Coefficients m_release;
    ovxcDiodeGateRecord m_record;
    float m_sampleRate;
    float m_sidechainScale;   // 1000 x sidechain gain: the envelope in millivolts
    Filter m_gateFilter;      // designs each table entry; its first-order state is the gate's

private:
    // The envelope's and the gate's steps on the given histories (each an output y1 and an input x1).
    tFLOAT step(tFLOAT x, tFLOAT sidechain, tFLOAT& envelopeY1, tFLOAT& envelopeX1, tFLOAT& gateY1,
                tFLOAT& gateX1) const noexcept
    {
        const tFLOAT r = std::fabs(sidechain * tFLOAT(m_sidechainScale));
        const tFLOAT envelope = envelopeY1;
        const Coefficients& k = r > envelope ? m_attack : m_release;
        tFLOAT e = ovxFlushTiny(k.g0 * r + k.g1 * envelopeX1 + k.p * envelope);
        const bool finite = std::isfinite(e);
        envelopeY1 = finite ? e : tFLOAT(0);
        envelopeX1 = finite ? r : tFLOAT(0);
        int step = 0;
        if (e >= tFLOAT(kSteps - 1))
            step = kSteps - 1;
        else if (e > tFLOAT(0))
            step = static_cast<int>(e);

        const Coefficients& g = m_gateTable[finite ? step : 0];
        const tFLOAT y = ovxFlushTiny(g.g0 * x + g.g1 * gateX1 + g.p * gateY1);
        gateX1 = x;
        gateY1 = y;
        return y;
    }

};

extern template class ovxcDiodeGate<float, 0>;
extern template class ovxcDiodeGate<double, 1>;
