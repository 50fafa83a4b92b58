#pragma once
// The shared parameter numbering: one description per parameter id, the fixed list of parameters
// a host may automate, and the entry type of the engine's MIDI parameter map.

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

// Value types of a stock parameter.
enum
{
    OVX_PARAM_INT = 1,
    OVX_PARAM_FLOAT = 2,
    OVX_PARAM_BOOL = 4,
};

constexpr int OVX_STOCK_PARAMETER_COUNT = 512;
constexpr int OVX_AUTOMATABLE_PARAMETER_COUNT = 37;

// Parameter ids the engine and its core give a fixed meaning.
constexpr int OVX_PARAM_ENGINE_OUTPUT_LEVEL = 28;
constexpr int OVX_PARAM_MODULE_ENABLE = 114;
constexpr int OVX_PARAM_ENGINE_INPUT_LEVEL = 202;
constexpr int OVX_PARAM_MODULE_OUTPUT_LEVEL = 275;

struct STOCK_PARAMETER
{
    const char* pszName;       // display name, may be null
    const char* pszShortName;  // at most 8 characters, given to a plug-in host; may be null
    float fMin;
    float fMax;
    int iType;                 // OVX_PARAM_INT, OVX_PARAM_FLOAT or OVX_PARAM_BOOL
    int iAutoParameterIndex;   // position in the automation list, -1 when not automatable
    float fCachedValue;        // the last value a host sent
};

// A parameter without a range (an unfilled record, such as the module output level) has nothing a
// MIDI value could be scaled into: mapping it would pin it to one fixed value, so it is never mapped.
inline bool ovxHasMappableRange(const STOCK_PARAMETER& record) { return record.fMin != record.fMax; }

// One entry of the MIDI parameter map; stored as four int32 in this order in program chunks.
struct PARAM_MAP_ENTRY
{
    std::int32_t iModuleIndex;  // chain position; negative for a parameter of the engine itself
    std::int32_t iParameterId;  // stock parameter id
    std::int32_t iStatus;       // MIDI status type of the assigned event, -1 when none
    std::int32_t iData1;        // first data byte of the assigned event, -1 for any
};

using ovxStockParameterTable = STOCK_PARAMETER[OVX_STOCK_PARAMETER_COUNT];

// The automatable parameter ids in automation-index order; hosts address parameters by this index.
extern const int g_ovxAutomatableParameterIds[OVX_AUTOMATABLE_PARAMETER_COUNT];

// Construction thread. Gives every record the empty description: no names, range -1 .. -1,
// float, not automatable, cached value -2000000.
void resetStockParameters(ovxStockParameterTable& table);

// Construction thread; allocates (the list). Appends id to the automation list, gives its record
// that index and starts its cached value at its minimum. Traces the step.
void makeAutomatable(ovxStockParameterTable& table, std::vector<int>& automatable, int id);

// Construction thread. Resets the table, writes the built-in descriptions and makes the 37
// automatable ids automatable in their fixed order (the list is emptied first).
void initStockParameters(ovxStockParameterTable& table, std::vector<int>& automatable);

// True for an id inside the table.
inline bool isStockParameterId(int id)
{
    return id >= 0 && id < OVX_STOCK_PARAMETER_COUNT;
}

// An automation value for an integer parameter: the value plus 0.01, rounded down, in double
// precision (2.995 gives 3, 2.985 gives 2, -0.5 gives -1), kept within the int range.
inline int ovxAutomationToInt(float value)
{
    const double v = std::floor(static_cast<double>(value) + 0.01);
    if (!(v > INT_MIN))
        return INT_MIN;
    return v >= INT_MAX ? INT_MAX : static_cast<int>(v);
}
