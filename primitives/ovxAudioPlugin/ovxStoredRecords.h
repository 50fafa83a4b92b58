#pragma once
// The records a module keeps in its preset block whose fields no parameter covers (a tube stage,
// an output transformer, a signal stage, a tone stack, a feedback loop's coefficient, a filter or
// a diode stage that no editor shows), told where they lie, so that settings read from a stored
// program or module preset can be held to what the module's editors can set
// (ovxHoldToStockRanges). A module writes them down in its own source file, beside its
// <module>_register function, an array of records of one kind in one line:
//
//   OVX_STORED_RECORD("power_06", ovxStoredRecordKind::tube, offsetof(Power06PresetBlock, outputTube));
//   OVX_STORED_RECORDS("amp_ostrelW15", ovxStoredRecordKind::tube, OstrelPresetBlock, tubeRecords);

#include <cstddef>
#include <type_traits>
#include <vector>

enum class ovxStoredRecordKind
{
    tube,         // ovxcTubeRecord: the tube editor's and its internal properties' sliders
    transformer,  // ovxcTransformerRecord: the output transformer editor's sliders
    signal,       // ovxcSignalIORecord: the input and output shaping editor's sliders
    tonestack,    // ovxcTonestackRecord: the three knobs and a circuit type the tone stack knows
    feedback,     // one float, a feedback loop's coefficient: the feedback editor's slider and its sign
    fixedFilter,  // ovxcFilterRecord no editor shows: a frequency within the filter editor's, the rest the module's own
    diode,        // ovxcDiodeRecord (no editor): threshold and sharpness within the diode types'
};

struct ovxStoredRecord
{
    const char* module;  // catalogue name
    ovxStoredRecordKind kind;
    int offset;          // of the record in the module's preset block
};

// Every record declared so far (they register while the program starts).
const std::vector<ovxStoredRecord>& ovxStoredRecords();

struct ovxStoredRecordEntry
{
    explicit ovxStoredRecordEntry(const ovxStoredRecord& record);
    // count records, one every stride bytes from the first.
    ovxStoredRecordEntry(const ovxStoredRecord& first, int count, int stride);
};

#define OVX_STORED_RECORD_CONCAT2(a, b) a##b
#define OVX_STORED_RECORD_CONCAT(a, b) OVX_STORED_RECORD_CONCAT2(a, b)
#define OVX_STORED_RECORD(module, kind, offset)                                                      \
    static const ovxStoredRecordEntry OVX_STORED_RECORD_CONCAT(ovxStoredRecord_, __LINE__)(          \
        ovxStoredRecord{(module), (kind), static_cast<int>(offset)})
#define OVX_STORED_RECORDS(module, kind, block, array)                                                  \
    static const ovxStoredRecordEntry OVX_STORED_RECORD_CONCAT(ovxStoredRecord_, __LINE__)(             \
        ovxStoredRecord{(module), (kind), static_cast<int>(offsetof(block, array))},                    \
        static_cast<int>(std::extent_v<decltype(block::array)>), static_cast<int>(sizeof(block::array[0])))
