#pragma once
// An output (or interstage) transformer whose core saturates: the primary winding's high pass, a
// leaky flux integrator, a saturation curve between flux and magnetising signal (tabulated at
// configuration), the derivative back to a voltage, a direct share of the signal that bypasses the
// core, and the secondary winding's low pass. Large low-frequency signals drive the core into
// saturation and lose their low end; small ones pass with the windings' band limits. A record whose
// matching integer is 0 makes the transformer a plain 20 Hz high pass.
//
// Threads: configure in the owner's configuration (allocates the table the first time only);
// process on the audio thread, allocation- and lock-free. Members are public: several owners run
// the per-sample step inline.

#include "ovxcAutoLut.h"
#include "ovxcDiffInt.h"
#include "ovxcGenfilter.h"
#include "ovxcRecordFields.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The stored transformer record: 76 bytes in every owner's preset block, of which the first 24
// hold the six fields; the rest is copied as stored.
struct ovxcTransformerRecord : ovxcStoredRecord<ovxcTransformerRecord, 76>
{
    ovxcRecordInt matchingInteger{};      //  0 n: scale 3000 n without a coefficient; 0 = plain mode
    ovxcRecordFloat primaryHighPass{};    //  4 Hz
    ovxcRecordFloat secondaryLowPass{};   //  8 Hz
    ovxcRecordFloat directContribution{}; // 12 share of the signal that bypasses the core
    ovxcRecordFloat matchingCoefficient{}; // 16 0..1; at or below 0 the integer sets the scale
    ovxcRecordFloat fluxLeakage{};        // 20 loss of the flux integrator per 44.1 kHz sample
    std::uint8_t reserved[52]{};          // 24 not read; zero in records we create

    static constexpr std::size_t kUsedSize = 24;
};
static_assert(sizeof(ovxcTransformerRecord) == ovxcTransformerRecord::kSize);
static_assert(offsetof(ovxcTransformerRecord, fluxLeakage) == 20);
static_assert(offsetof(ovxcTransformerRecord, reserved) == ovxcTransformerRecord::kUsedSize);
static_assert(std::is_trivially_copyable_v<ovxcTransformerRecord>);

template <typename tFLOAT, int tQUALITYMODE>
class ovxcTransformer : public ovxcLutTransferFunction<tFLOAT, tQUALITYMODE>
{
public:
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Table = ovxcAutoLut<2048, 1, tFLOAT, tQUALITYMODE>;

    // No table until configured. Any thread.
    ovxcTransformer();
    ~ovxcTransformer() override = default;
    ovxcTransformer(const ovxcTransformer&) = delete;
    ovxcTransformer& operator=(const ovxcTransformer&) = delete;

    // Rebuilds the saturation table and the filters and clears the flux memories; x20 multiplies
    // the saturation scale by 20; sagDepth is how strongly a sagging supply lowers the drive.
    // Writes one verbose trace line. Configuration only; allocates the table the first time only.
    void configure(tFLOAT sampleRate, const ovxcTransformerRecord& record, bool x20, float sagDepth);

    // Settles channel c's primary winding on a constant input at full supply, as a long run of it
    // leaves the winding: the core then sees no step when the owner's output stage rests at a
    // voltage of its own (a single-ended stage's plate). Owner's configuration, after configure;
    // no allocation.
    void settleOn(tFLOAT input, int c) noexcept;

    // One sample of channel 0 or 1 at supply level `supply` (1 = full rail). Writes the secondary's
    // input (the source of an owner's negative feedback) to *e unless e is null or the transformer
    // is in plain mode. Audio thread.
    tFLOAT process(tFLOAT x, int channel, tFLOAT supply, tFLOAT* e) noexcept
    {
        const int c = channel;
        if (m_plainMode)
            return m_plainHighPass.processFirstOrder(x, c);
        const tFLOAT u = x * (tFLOAT(1) - (tFLOAT(1) - supply) * m_sagDepth);
        const tFLOAT h = m_primaryFilter.processFirstOrder(u, c);
        // The flux accumulator is flushed as the windings' results are: fed exact zeros (a stage
        // before it rests below the normal range and flushes its output), its decay by the leak
        // would end in a subnormal that the leak's rounding holds there for good.
        const tFLOAT flux = m_fluxIntegrator.integrateFlushed(h, m_fluxIntegrator.leakLong, c);
        const tFLOAT magnetising = m_table.lookup(std::fabs(flux), 0);
        const tFLOAT m = flux > tFLOAT(0) ? magnetising : -magnetising;
        const tFLOAT v = m_directContribution * h + m_fluxIntegrator.differentiate(m, c);
        if (e)
            *e = v;
        return m_secondaryFilter.processBiquad(v, c);
    }

    // The saturation curve S atan(u / S). Configuration only.
    tFLOAT transfer(tFLOAT u) override { return m_scale * std::atan(u * m_invScale); }

    // Default records: an old-style matching integer n, or a matching coefficient c. Any thread.
    static void setDefaultRecord(int n, ovxcTransformerRecord& record) noexcept;
    static void setDefaultRecordCoefficient(float c, ovxcTransformerRecord& record) noexcept;

    Table m_table;
    // Flux accumulator and previous magnetising value per channel, the rate ratios, and (in its
    // long leak) the integrator's leak factor.
    ovxcDiffint<tFLOAT, tQUALITYMODE> m_fluxIntegrator;
    Filter m_plainHighPass;
    Filter m_primaryFilter;
    Filter m_secondaryFilter;
    tFLOAT m_directContribution;
    tFLOAT m_sagDepth;
    bool m_plainMode;
    tFLOAT m_scale;
    tFLOAT m_invScale;
};

extern template class ovxcTransformer<float, 0>;
extern template class ovxcTransformer<double, 1>;
