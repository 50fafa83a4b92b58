/*
 * Prepares the node chain from a stored record and fills such records from templates. configure
 * works in two stages: it first runs process on silence through fast filters until the chain is
 * charged, then designs the same filters again with the record's corners, keeping their charge.
 * Playback therefore starts near a full rail. The warm-up borrows the node count and coefficients,
 * so the record's own values may go in only after it.
 */
#include "ovxcPowerSupply35.h"

#include <algorithm>

namespace {

// Warm-up: fast nodes (a pole of about 0.081) charged with silence until the last one is full.
constexpr float kWarmUpCorner = 0.4f;
constexpr int kWarmUpPasses = 100;
constexpr float kChargedLevel = 0.99f;
// Stored loads and coefficients beyond these give levels far outside any rail, however large the
// signal: a damaged record must still give finite supply levels.
constexpr float kConsumptionCeiling = 10.0f;
constexpr float kCoefficientCeiling = 4.0f;

// A stored 0 gives 1 and 12 gives 8, so node 0 is there for every record.
int heldNodeCount(std::int32_t stored) noexcept
{
    return std::clamp<std::int32_t>(stored, 1, ovxcPowerSupply35Record::kNodes);
}

} // namespace

template <typename tFLOAT, int tQUALITYMODE>
ovxcPowerSupply35<tFLOAT, tQUALITYMODE>::ovxcPowerSupply35() : m_nodeCount(0), m_nodeCoeff{}
{
}

template <typename tFLOAT, int tQUALITYMODE>
float ovxcPowerSupply35<tFLOAT, tQUALITYMODE>::getNodeLevel(int node)
{
    const int k = clampNode(node);
    // A node output of 0.8 with coefficient 0.25 reads 1 - 0.2 x 0.25 = 0.95.
    return static_cast<float>(1.0 + (static_cast<double>(m_nodeFilters[k].y1[0]) - 1.0) *
                                        static_cast<double>(m_nodeCoeff[k]));
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcPowerSupply35<tFLOAT, tQUALITYMODE>::configure(tFLOAT sampleRate, const ovxcPowerSupply35Record& record)
{
    using ovxCrackers::fixFloat;
    const float consumption = ovxcClampValue(fixFloat(record.consumption), 0.0f, kConsumptionCeiling);

    for (int k = 0; k < kNodes; ++k)
    {
        m_nodeFilters[k].initLowPass(tFLOAT(1), tFLOAT(kWarmUpCorner), tFLOAT(0.5f));
        // With coefficient 1 getNodeLevel returns the node's raw output, which the warm-up test
        // below needs. A coefficient of 0 would read as 1 and end the loop after one pass, with
        // the chain still uncharged.
        m_nodeCoeff[k] = 1;
    }
    m_consumptionFilter.initLowPass(tFLOAT(1), tFLOAT(kWarmUpCorner), tFLOAT(0.5f));
    m_consumptionFilter.setLevel(tFLOAT(consumption));
    // process stops at m_nodeCount, so a smaller count would leave the last node, the one tested,
    // without charge.
    m_nodeCount = kNodes;
    for (int pass = 0; pass < kWarmUpPasses; ++pass)
    {
        process(tFLOAT(0), 0);
        process(tFLOAT(0), 1);
        // Tests channel 0 only; channel 1 gets the same number of passes.
        if (getNodeLevel(kNodes - 1) >= kChargedLevel)
            break;
    }

    for (int k = 0; k < kNodes; ++k)
    {
        // At a 0.5 Hz corner one node has a time constant of about 0.32 s, so charging at these
        // speeds would be heard as a slow rise.
        m_nodeFilters[k].initLowPass(sampleRate, tFLOAT(fixFloat(record.nodeSpeed[k])), tFLOAT(0.5f));
        m_nodeCoeff[k] = tFLOAT(ovxcClampValue(fixFloat(record.nodeCoeff[k]), 0.0f, kCoefficientCeiling));
    }
    m_consumptionFilter.initLowPass(sampleRate, tFLOAT(fixFloat(record.consumptionSpeed)), tFLOAT(0.5f));
    m_consumptionFilter.setLevel(tFLOAT(0.1 * static_cast<double>(consumption)));
    m_nodeCount = heldNodeCount(record.nodeCount);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcPowerSupply35<tFLOAT, tQUALITYMODE>::setDefaultRecord(int type, ovxcPowerSupply35Record& r,
                                                              int nodeCount) noexcept
{
    if (nodeCount > 0)
        r.nodeCount = nodeCount;
    const int last = heldNodeCount(r.nodeCount) - 1;

    struct Template
    {
        float consumptionSpeed, consumption, firstSpeed, otherSpeed, coefficient, lastCoefficient;
    };
    static constexpr Template kTemplates[] = {
        {1.0f, 0.0f, 80.0f, 0.5f, 0.0f, 0.0f},       // 0 ideal power supply
        {1.0f, 0.25f, 80.0f, 0.5f, 0.95f, 0.25f},    // 1 tube sagging (also every other type)
        {1.0f, 0.25f, 80.0f, 0.5f, 0.75f, 0.25f},    // 2 tube stiff
        {0.5f, 0.25f, 80.0f, 0.5f, 0.25f, 0.125f},   // 3 diode sagging
        {0.5f, 0.125f, 80.0f, 0.25f, 0.25f, 0.125f}, // 4 diode stiff
    };
    const Template& t = kTemplates[(type >= 0 && type <= 4) ? type : 1];
    r.consumptionSpeed = t.consumptionSpeed;
    r.consumption = t.consumption;
    r.nodeSpeed[0] = t.firstSpeed;
    for (int k = 1; k < kNodes; ++k)
        r.nodeSpeed[k] = t.otherSpeed;
    for (int k = 0; k < kNodes; ++k)
        r.nodeCoeff[k] = t.coefficient;
    // Must follow the loop, which writes all eight nodes. With type 1 and a count of 4, node 3
    // gets 0.25 and the others keep 0.95.
    r.nodeCoeff[last] = t.lastCoefficient;
}

template class ovxcPowerSupply35<float, 0>;
template class ovxcPowerSupply35<double, 1>;
