#pragma once
// The input and output stage of the amp-type modules. In: a full-scale sample becomes the
// circuit's input voltage (one linear factor) and passes up to three shaping filters. Out: up to
// three further filters at the end of the module's chain. Everything comes from one stored record.
//
// Threads: one owner; prepare and setRecord run on its preparation or parameter path (never
// during processing of the same stage); processInput and processOutput on the audio thread.
// Nothing here allocates.

#include "ovxCrackers.h"
#include "ovxcRecordFields.h"
#include "ovxcFilterRecord.h"
#include "ovxcGenfilter.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// 244 bytes, little-endian, kept whole in module preset blocks.
struct ovxcSignalIORecord : ovxcStoredRecord<ovxcSignalIORecord, 244>
{
    float nominalInputLevel;               // volts for a full-scale sample: a factor on every input
    ovxcFilterRecord inputShaping[3];      // input filters 0..2
    ovxcFilterRecord outputShaping[3];     // output filters 0..2
    std::int32_t inputShapingEnable[3];    // switch words: 2006 runs the filter
    std::int32_t outputShapingEnable[3];

    // All 244 bytes zero: every switch off, every filter record of type 0.
    ovxcSignalIORecord();
};
static_assert(sizeof(ovxcSignalIORecord) == ovxcSignalIORecord::kSize);
static_assert(offsetof(ovxcSignalIORecord, inputShaping) == 4);
static_assert(offsetof(ovxcSignalIORecord, outputShaping) == 112);
static_assert(offsetof(ovxcSignalIORecord, inputShapingEnable) == 220);
static_assert(offsetof(ovxcSignalIORecord, outputShapingEnable) == 232);
static_assert(std::is_trivially_copyable_v<ovxcSignalIORecord>);

// What the tweak page holds of the stage: it hands over an edited record.
class Sn_ovxcSignalIO
{
public:
    virtual void setRecord(const ovxcSignalIORecord* record) = 0;

protected:
    ~Sn_ovxcSignalIO() = default;
};

template <typename tFLOAT, int tQUALITYMODE>
class ovxcSignalIO : public Sn_ovxcSignalIO
{
public:
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    // Six flat filters, unity gain, every filter off, 44100 Hz: a neutral stage until prepared.
    ovxcSignalIO();
    virtual ~ovxcSignalIO() = default;

    // Writes the factory defaults: input level exp(-20 / 8.656), six flat filters switched off.
    static void setDefaultRecord(ovxcSignalIORecord* record);

    // Stores the rate (as a float in both instances), then applies the record. Owner's preparation.
    void prepare(tFLOAT sampleRate, const ovxcSignalIORecord* record);

    // Rebuilds the gain, the six filters (for the stored rate) and the six flags; filter histories
    // are kept, but for a filter whose type changes, which starts from silence. The record is read,
    // never changed or kept; nullptr leaves the stage as it is.
    void setRecord(const ovxcSignalIORecord* record) override;

    // Audio thread; channel is 0 or 1.
    tFLOAT processInput(tFLOAT x, int channel) noexcept
    {
        tFLOAT y = x * m_inputGain;
        // Written out: a loop kept at every sample would cost more than its three tests.
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i)
            if (m_inputOn[i])
                y = m_inputFilters[i].processBiquad(y, channel);
        return y;
    }

    // No gain on this side: the module applies its own output level.
    tFLOAT processOutput(tFLOAT x, int channel) noexcept
    {
        tFLOAT y = ovxFlushTiny(x);
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i)
            if (m_outputOn[i])
                y = m_outputFilters[i].processBiquad(y, channel);
        return y;
    }

    ovxcSignalIORecord record;      // zero; the stage works from the caller's record
    tFLOAT m_inputGain;
    Filter m_inputFilters[3];
    Filter m_outputFilters[3];
    bool m_inputOn[3];
    bool m_outputOn[3];
    float m_sampleRate;
};

extern template class ovxcSignalIO<float, 0>;
extern template class ovxcSignalIO<double, 1>;
