#include "ovxcSignalIO.h"

#include "ovxcFilterHistory.h"
#include "ovxcFilterLimits.h"

#include <cmath>
#include <cstring>

ovxcSignalIORecord::ovxcSignalIORecord()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

namespace {

constexpr float kMaxInputLevel = 100.0f;

void setFilter(ovxcFilterRecord& f, float frequency, float q, std::int32_t type)
{
    f.frequency = frequency;
    f.gainDb = 0;
    f.q = q;
    f.levelDb = 0;
    f.type = type;
}

} // namespace

template <typename tFLOAT, int tQUALITYMODE>
ovxcSignalIO<tFLOAT, tQUALITYMODE>::ovxcSignalIO()
    : record(), m_inputGain(1), m_inputOn{false, false, false}, m_outputOn{false, false, false}, m_sampleRate(44100)
{
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcSignalIO<tFLOAT, tQUALITYMODE>::setDefaultRecord(ovxcSignalIORecord* out)
{
    if (out == nullptr)
        return;
    out->nominalInputLevel = std::exp(-20.0f / 8.656f);
    setFilter(out->inputShaping[0], 160, 0.5f, OVX_FILTER_LOW_SHELF);
    setFilter(out->inputShaping[1], 550, 0.4f, OVX_FILTER_EQUALIZER);
    setFilter(out->inputShaping[2], 4250, 0.5f, OVX_FILTER_HIGH_SHELF);
    setFilter(out->outputShaping[0], 50, 0.5f, OVX_FILTER_LOW_SHELF);
    setFilter(out->outputShaping[1], 750, 0.4f, OVX_FILTER_EQUALIZER);
    setFilter(out->outputShaping[2], 4250, 0.5f, OVX_FILTER_HIGH_SHELF);
    for (int i = 0; i < 3; ++i)
    {
        out->inputShapingEnable[i] = 0;
        out->outputShapingEnable[i] = 0;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcSignalIO<tFLOAT, tQUALITYMODE>::prepare(tFLOAT sampleRate, const ovxcSignalIORecord* newRecord)
{
    // The rate first: setRecord designs for the stored rate.
    m_sampleRate = static_cast<float>(sampleRate);
    setRecord(newRecord);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcSignalIO<tFLOAT, tQUALITYMODE>::setRecord(const ovxcSignalIORecord* r)
{
    if (r == nullptr)
        return;
    // The nominal level is a few tenths of a volt; a damaged one is held within +-100 V.
    float gain = ovxCrackers::fixFloat(r->nominalInputLevel);
    gain = gain > kMaxInputLevel ? kMaxInputLevel : (gain < -kMaxInputLevel ? -kMaxInputLevel : gain);
    m_inputGain = tFLOAT(gain);
    const tFLOAT fs = tFLOAT(m_sampleRate);
    for (int i = 0; i < 3; ++i)
    {
        const ovxcFilterRecord input = ovxLimitFilterRecord(r->inputShaping[i]);
        const ovxcFilterRecord output = ovxLimitFilterRecord(r->outputShaping[i]);
        // A filter given another type (its page's type list, a module preset loaded while playing)
        // starts from silence; the same type keeps its history.
        ovxcRedesign(m_inputFilters[i], [&](Filter& f) { f.setFromRecord(fs, &input); });
        ovxcRedesign(m_outputFilters[i], [&](Filter& f) { f.setFromRecord(fs, &output); });
        m_inputOn[i] = ovxcRecordSwitch::isOn(r->inputShapingEnable[i]);
        m_outputOn[i] = ovxcRecordSwitch::isOn(r->outputShapingEnable[i]);
    }
}

template class ovxcSignalIO<float, 0>;
template class ovxcSignalIO<double, 1>;
