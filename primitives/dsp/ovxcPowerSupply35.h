#pragma once
// The sagging high-voltage supply of the tube35 amp family: a chain of filter nodes like a real
// supply's capacitors. Every sample the owner feeds it the signal that loads the supply; each node
// answers a level, 1 for a full rail and lower while the rail sags, and each node only follows the
// one before it, so a sag reaches the early preamp stages later and weaker.
//
// Threads: configure in the owner's configuration; process and the level getters on the audio
// thread. No allocation, no lock; the object owns no memory.

#include "ovxcGenfilter.h"
#include "ovxcRecordFields.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The stored supply record: 76 bytes, little-endian.
struct ovxcPowerSupply35Record : ovxcStoredRecord<ovxcPowerSupply35Record, 76>
{
    static constexpr int kNodes = 8;

    ovxcRecordFloat consumptionSpeed{};   //  0 Hz, corner of the consumption filter
    ovxcRecordFloat consumption{};        //  4 load sensitivity 0..1
    ovxcRecordFloat nodeSpeed[kNodes]{};  //  8 Hz, recharge corner of each node
    ovxcRecordFloat nodeCoeff[kNodes]{};  // 40 how much of each node's sag shows in its level
    ovxcRecordInt nodeCount{};            // 72 active nodes, 1..8
};
static_assert(sizeof(ovxcPowerSupply35Record) == ovxcPowerSupply35Record::kSize);
static_assert(offsetof(ovxcPowerSupply35Record, nodeCoeff) == 40);
static_assert(offsetof(ovxcPowerSupply35Record, nodeCount) == 72);
static_assert(std::is_trivially_copyable_v<ovxcPowerSupply35Record>);

// The supply as the power-supply editor and the owners' level readers see it.
class Sn_ovxcPowerSupply35
{
public:
    // Raw output of node 0 on channel 0.
    virtual float getSupplyState() = 0;
    // 1 + (node output - 1) x node coefficient on channel 0; a node outside 0..7 reads the nearest.
    virtual float getNodeLevel(int node) = 0;
    virtual ~Sn_ovxcPowerSupply35() = default;
};

template <typename tFLOAT, int tQUALITYMODE>
class ovxcPowerSupply35 : public Sn_ovxcPowerSupply35
{
public:
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    static constexpr int kNodes = ovxcPowerSupply35Record::kNodes;

    // Unconfigured: no active node beyond node 0, every coefficient 0 (every level reads 1).
    ovxcPowerSupply35();

    // Charges every node and applies the record; the node count is held to 1..8. Configuration
    // only; no allocation.
    void configure(tFLOAT sampleRate, const ovxcPowerSupply35Record& record);
    // Forgets the charge of the consumption filter and every node, so that the next configure
    // charges from empty as a new supply's does (configure alone continues from the present state).
    // Configuration only.
    void clearHistory() noexcept
    {
        m_consumptionFilter.clearHistory();
        for (Filter& node : m_nodeFilters)
            node.clearHistory();
    }

    // One sample of load on channel 0 or 1: advances the consumption filter and the active nodes.
    void process(tFLOAT x, int channel) noexcept
    {
        const int c = channel;
        const tFLOAT a = m_consumptionFilter.processFirstOrder(std::fabs(ovxFlushTiny(x)), c);
        tFLOAT y = m_nodeFilters[0].processFirstOrder(tFLOAT(1) - a, c);
        for (int k = 1; k < m_nodeCount; ++k)
            y = m_nodeFilters[k].processFirstOrder(y, c);
    }

    // Level of a node on a channel, as getNodeLevel computes it for channel 0. Audio thread.
    tFLOAT nodeLevel(int node, int channel) const noexcept
    {
        const int k = clampNode(node);
        return tFLOAT(1) + (m_nodeFilters[k].y1[channel] - tFLOAT(1)) * m_nodeCoeff[k];
    }

    float getSupplyState() override { return static_cast<float>(m_nodeFilters[0].y1[0]); }
    float getNodeLevel(int node) override;

    // Fills a record from a template type (0 "Ideal power supply", 1 "Tube sagging", 2 "Tube
    // stiff", 3 "Diode sagging", 4 "Diode stiff"; others as 1). A node count above 0 is stored
    // first; otherwise the stored count is used (held to 1..8, the stored word left as it is).
    // Any thread.
    static void setDefaultRecord(int type, ovxcPowerSupply35Record& record, int nodeCount) noexcept;

    static int clampNode(int node) noexcept { return node < 0 ? 0 : (node >= kNodes ? kNodes - 1 : node); }

    int m_nodeCount;
    Filter m_consumptionFilter;
    Filter m_nodeFilters[kNodes];
    tFLOAT m_nodeCoeff[kNodes];
};

extern template class ovxcPowerSupply35<float, 0>;
extern template class ovxcPowerSupply35<double, 1>;
