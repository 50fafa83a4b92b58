#include "ovxStockParameters.h"

#include "ovxMidiMap.h"

#include "ovxTrace.h"
#include "Sn_miscCoreAccess.h"
#include "ovxStoredRecords.h"
#include "ovxcModuleCore.h"
#include "ovxcTonestack.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <cstring>
#include <memory>

namespace
{
struct BuiltIn
{
    int id;
    const char* name;
    const char* shortName;
    float min;
    float max;
    int type;
};

constexpr int I = OVX_PARAM_INT;
constexpr int F = OVX_PARAM_FLOAT;
constexpr int B = OVX_PARAM_BOOL;

// Every built-in description. Names repeat across ids ("Delay", "Feedback", ...): each id is a
// parameter of its own.
constexpr BuiltIn kBuiltIns[] = {
    // Automatable ones (their automation order is g_ovxAutomatableParameterIds).
    {234, "Distpedal Gain", "Ped Gain", 0, 10, F},
    {235, "Distpedal Gain2", "Ped Gai2", 0, 10, F},
    {236, "Distpedal Output volume", "Ped Out", -32, 32, F},
    {237, "Distpedal Bass", "Ped Bass", 0, 10, F},
    {238, "Distpedal Mid", "Ped Mid", 0, 10, F},
    {239, "Distpedal Treble", "Ped Treb", 0, 10, F},
    {240, "Distpedal Tone", "Ped Tone", 0, 10, F},
    {241, "Distpedal Mix", "Ped Mix", 0, 100, F},
    {0, "Preamp Gain", "Pre Gain", 0, 10, F},
    {106, "Gain type 1", "Pre 1", 0, 10, F},
    {107, "Gain type 2", "Pre 2", 0, 10, F},
    {108, "Gain type 3", "Pre 3", 0, 10, F},
    {244, "Amp Bass (tone control)", "AmpBass", 0, 10, F},
    {245, "Amp Mid (tone control)", "AmpMid", 0, 10, F},
    {246, "Amp Treble (tone control)", "AmpTreb", 0, 10, F},
    {247, "Amp Presence", "AmpPres", 0, 10, F},
    {4, "Clean", "CleanDrt", 0, 1, B},
    {23, "Power amp drive", "Drive", 0, 10, F},
    {28, "Output level", "Out Vol", -32, 32, F},
    {166, "Tremolo depth", "TremDpt", 0, 10, F},
    {167, "Tremolo speed", "TremSpd", 0, 10, F},
    {180, "Type A", "Type A", 0, 1, B},
    {181, "Type B", "Type B", 0, 1, B},
    {182, "Type C", "Type C", 0, 1, B},
    {183, "Type D", "Type D", 0, 1, B},
    {198, "Type E", "Type E", 0, 1, B},
    {162, "Reverb amount", "RevrbMix", 0, 100, F},
    {24, "Reverb length", "RevrbLen", 0, 3000, F},
    {242, "Wow-Wah Amount/Position", "Wah Pos", 0, 10, F},
    {243, "Wow-Wah Mix", "Wah Mix", 0, 100, F},
    {248, "Poweramp Output level", "Amp Out", -32, 32, F},
    {249, "Preamp Output level", "Pre Out", -32, 32, F},
    {250, "Power amp drive 2", "Drive", 0, 10, F},
    {263, "Amp Bass (tone control) 2 Bass", "AmpBass2", 0, 10, F},
    {264, "Amp Mid (tone control) 2 Mid", "AmpMid2", 0, 10, F},
    {265, "Amp Treble (tone control) 2 Treble", "AmpTrb2", 0, 10, F},
    {266, "Amp Presence 2", "AmpRes2", 0, 10, F},

    // The eight equaliser bands: frequency, gain, Q, type (0 off, 1 to 11 the filter designs, the
    // shelves 10 and 11 included), enable, second order.
    {11, "Frequency (1st)", nullptr, 10, 22000, F},
    {12, "Db (1st)", nullptr, -24, 24, F},
    {13, "Q-value, sharpness (1st)", nullptr, 0, 10, F},
    {14, "Type (1st)", nullptr, 0, 11, I},
    {61, "Enable or disable filter (1st)", nullptr, 0, 1, B},
    {73, "Second order filter (1st)", nullptr, 0, 1, B},
    {15, "Frequency (2nd)", nullptr, 10, 22000, F},
    {16, "Db (2nd)", nullptr, -24, 24, F},
    {17, "Q-value, sharpness (2nd)", nullptr, 0, 10, F},
    {18, "Type (2nd)", nullptr, 0, 11, I},
    {62, "Enable or disable filter (2nd)", nullptr, 0, 1, B},
    {74, "Second order filter (2nd)", nullptr, 0, 1, B},
    {64, "Frequency (3rd)", nullptr, 10, 22000, F},
    {65, "Db (3rd)", nullptr, -24, 24, F},
    {66, "Q-value, sharpness (3rd)", nullptr, 0, 10, F},
    {67, "Type (3rd)", nullptr, 0, 11, I},
    {63, "Enable or disable filter (3rd)", nullptr, 0, 1, B},
    {75, "Second order filter (3rd)", nullptr, 0, 1, B},
    {77, "Frequency (4th)", nullptr, 10, 22000, F},
    {78, "Db (4th)", nullptr, -24, 24, F},
    {79, "Q-value, sharpness (4th)", nullptr, 0, 10, F},
    {80, "Type (4th)", nullptr, 0, 11, I},
    {76, "Enable or disable filter (4th)", nullptr, 0, 1, B},
    {81, "Second order filter (4th)", nullptr, 0, 1, B},
    {83, "Frequency (5th)", nullptr, 10, 22000, F},
    {84, "Db (5th)", nullptr, -24, 24, F},
    {85, "Q-value, sharpness (5th)", nullptr, 0, 10, F},
    {86, "Type (5th)", nullptr, 0, 11, I},
    {82, "Enable or disable filter (5th)", nullptr, 0, 1, B},
    {87, "Second order filter (5th)", nullptr, 0, 1, B},
    {89, "Frequency (6th)", nullptr, 10, 22000, F},
    {90, "Db (6th)", nullptr, -24, 24, F},
    {91, "Q-value, sharpness (6th)", nullptr, 0, 10, F},
    {92, "Type (6th)", nullptr, 0, 11, I},
    {88, "Enable or disable filter (6th)", nullptr, 0, 1, B},
    {93, "Second order filter (6th)", nullptr, 0, 1, B},
    {95, "Frequency (7th)", nullptr, 10, 22000, F},
    {96, "Db (7th)", nullptr, -24, 24, F},
    {97, "Q-value, sharpness (7th)", nullptr, 0, 10, F},
    {98, "Type (7th)", nullptr, 0, 11, I},
    {94, "Enable or disable filter (7th)", nullptr, 0, 1, B},
    {99, "Second order filter (7th)", nullptr, 0, 1, B},
    {101, "Frequency (8th)", nullptr, 10, 22000, F},
    {102, "Db (8th)", nullptr, -24, 24, F},
    {103, "Q-value, sharpness (8th)", nullptr, 0, 10, F},
    {104, "Type (8th)", nullptr, 0, 11, I},
    {100, "Enable or disable filter (8th)", nullptr, 0, 1, B},
    {105, "Second order filter (8th)", nullptr, 0, 1, B},

    // Switches.
    {19, "Enable or disable feature 1", nullptr, 0, 1, B},
    {20, "Enable or disable feature 2", nullptr, 0, 1, B},
    {21, "Enable or disable feature 3", nullptr, 0, 1, B},
    {22, "Enable or disable feature 4", nullptr, 0, 1, B},
    {114, "Enable or disable module", nullptr, 0, 1, B},
    {196, "Mono / stereo", nullptr, 0, 1, B},
    {197, "Tap tempo", nullptr, 0, 1, B},
    {200, "Normalize input", nullptr, 0, 1, B},
    {201, "Normalize input", nullptr, 0, 1, B},

    // Knobs from 0 to 10.
    {1, "Bass (tone control)", "Bass", 0, 10, F},
    {2, "Mid (tone control)", "Mid", 0, 10, F},
    {3, "Treble (tone control)", "Treble", 0, 10, F},
    {31, "LFO rate", nullptr, 0, 10, F},
    {110, "Compression", nullptr, 0, 10, F},
    {112, "Attack", nullptr, 0, 10, F},
    {122, "Blend type 1", nullptr, 0, 10, F},
    {123, "Blend type 2", nullptr, 0, 10, F},
    {124, "Blend type 3", nullptr, 0, 10, F},
    {142, "Feedback", nullptr, 0, 10, F},
    {143, "Speed", nullptr, 0, 10, F},
    {144, "Depth", nullptr, 0, 10, F},
    {145, "Stereo width", nullptr, 0, 10, F},
    {146, "Filter coloring", nullptr, 0, 10, F},
    {160, "Sensitivity", nullptr, 0, 10, F},
    {165, "Depth 2", nullptr, 0, 10, F},
    {168, "Threshold 1", nullptr, 0, 10, F},
    {169, "Threshold 2", nullptr, 0, 10, F},
    {170, "Threshold 3", nullptr, 0, 10, F},
    {171, "Threshold 4", nullptr, 0, 10, F},
    {173, "Stress, Type A", nullptr, 0, 10, F},
    {174, "Stress, Type B", nullptr, 0, 10, F},
    {178, "Overtones", nullptr, 0, 10, F},
    {179, "Pedal control", nullptr, 0, 10, F},
    {184, "Phase", nullptr, 0, 10, F},
    {186, "Amount", nullptr, 0, 10, F},
    {187, "Speed up", nullptr, 0, 10, F},
    {188, "Speed down", nullptr, 0, 10, F},
    {189, "Delay", nullptr, 0, 10, F},
    {191, "Direct tap", nullptr, 0, 10, F},
    {192, "Tap 1", nullptr, 0, 10, F},
    {193, "Tap 2", nullptr, 0, 10, F},
    {194, "Tap 3", nullptr, 0, 10, F},
    {195, "Tap 4", nullptr, 0, 10, F},
    {199, "Presence", "Presence", 0, 10, F},
    {205, "Noise Control", nullptr, 0, 10, F},
    {208, "Saturation", nullptr, 0, 10, F},
    {261, "Amp Resonance", "AmpRes", 0, 10, F},

    // Percentages.
    {140, "Delay", nullptr, 0, 100, F},
    {141, "Dry/wet mix", nullptr, 0, 100, F},
    {158, "Blend type", nullptr, 0, 100, F},
    {203, "Dry/wet mix (No 2)", nullptr, 0, 100, F},
    {230, "Pan chain A", nullptr, 0, 100, F},
    {231, "Pan chain B", nullptr, 0, 100, F},
    {232, "Delay 2", nullptr, 0, 100, F},

    // Levels and adjustments in dB.
    {161, "Filter coloring", nullptr, -32, 32, F},
    {202, "Input level", nullptr, -32, 32, F},
    {229, "Output level 2", nullptr, -32, 32, F},
    {113, "Output level", nullptr, -16, 16, F},
    {150, "Bass adjust", nullptr, -16, 16, F},
    {151, "Mid adjust", nullptr, -16, 16, F},
    {152, "Treble adjust", nullptr, -16, 16, F},
    {163, "Filter amount", nullptr, -16, 16, F},
    {164, "Filter 2 amount", nullptr, -16, 16, F},
    {111, "Threshold", nullptr, -48, 0, F},
    {72, "Echo amount", nullptr, -24, 0, F},

    // Times, frequencies and the rest.
    {172, "Custom gate frequency", nullptr, 10, 22000, F},
    {159, "Trigger delay", nullptr, -20, 20, F},
    {233, "Feedback", nullptr, -1, 1, F},
    {128, "Enhancer delay", nullptr, 0, 20, F},
    {206, "Attack", nullptr, 1, 100, F},
    {262, "Attack speed (ms)", "Attack", 1, 500, F},
    {190, "Delay", nullptr, 1, 1000, F},
    {207, "Release", nullptr, 1, 1000, F},
    {29, "From frequency", nullptr, 100, 500, F},
    {30, "To frequency", nullptr, 200, 2000, F},
    {127, "Enhancer frequency", nullptr, 1000, 3000, F},
};

static_assert(sizeof(kBuiltIns) / sizeof(kBuiltIns[0]) == 161);
} // namespace

const int g_ovxAutomatableParameterIds[OVX_AUTOMATABLE_PARAMETER_COUNT] = {
    234, 235, 236, 237, 238, 239, 240, 241, 0,   106, 107, 108, 244,
    245, 246, 247, 4,   23,  28,  166, 167, 180, 181, 182, 183, 198,
    162, 24,  242, 243, 248, 249, 250, 263, 264, 265, 266,
};

void resetStockParameters(ovxStockParameterTable& table)
{
    for (STOCK_PARAMETER& record : table)
        record = STOCK_PARAMETER{nullptr, nullptr, -1.0f, -1.0f, OVX_PARAM_FLOAT, -1, -2000000.0f};
}

void makeAutomatable(ovxStockParameterTable& table, std::vector<int>& automatable, int id)
{
    if (!isStockParameterId(id))
        return;
    STOCK_PARAMETER& record = table[id];
    const int index = static_cast<int>(automatable.size());
    trace("primitives/ovxAudioPlugin/ovxcGenericNative", __LINE__, OVX_LOG_VERBOSE,
          "Making internal parameter %d (%s) automatable. Automatable parameter is %d", id,
          record.pszShortName ? record.pszShortName : "", index);
    record.iAutoParameterIndex = index;
    record.fCachedValue = record.fMin;
    automatable.push_back(id);
}

namespace
{
void writeBuiltIns(ovxStockParameterTable& table)
{
    resetStockParameters(table);
    for (const BuiltIn& b : kBuiltIns)
    {
        STOCK_PARAMETER& record = table[b.id];
        record.pszName = b.name;
        record.pszShortName = b.shortName;
        record.fMin = b.min;
        record.fMax = b.max;
        record.iType = b.type;
        record.iAutoParameterIndex = -1;
    }
}

struct BuiltInTable
{
    BuiltInTable() { writeBuiltIns(records); }
    ovxStockParameterTable records;
};
} // namespace

const STOCK_PARAMETER& ovxBuiltInStockParameter(int id)
{
    static const BuiltInTable table;
    static const STOCK_PARAMETER empty{nullptr, nullptr, -1.0f, -1.0f, OVX_PARAM_FLOAT, -1, -2000000.0f};
    return isStockParameterId(id) ? table.records[id] : empty;
}

void initStockParameters(ovxStockParameterTable& table, std::vector<int>& automatable)
{
    writeBuiltIns(table);
    automatable.clear();
    automatable.reserve(OVX_AUTOMATABLE_PARAMETER_COUNT);
    for (int id : g_ovxAutomatableParameterIds)
        makeAutomatable(table, automatable, id);
}

namespace
{
// A module's own knobs whose ids the table gives no range: the ends their panel's knobs reach;
// and its own selectors of whole numbers that the table gives no range either: the first and last
// of the choices its panel offers.
struct OwnKnob
{
    const char* module;
    int id;
    const char* name;
    float min;
    float max;
    int type = OVX_PARAM_FLOAT;
};
constexpr OwnKnob kOwnKnobs[] = {
    {"stereo_delay", 129, "Left level", -24, 12},
    {"stereo_delay", 130, "Right level", -24, 12},
    {"treblebooster", 149, "Gain", 0, 10},
    {"treblebooster", 154, "Cool", 0, 10},
    {"fx_octapus", 40, "Direct level", -32, 12},
    {"fx_octapus", 38, "Octave level", -32, 12},
    // The wah's four modes (BPM, MIDI, Smart, Auto).
    {"wah", 185, "Mode", 0, 3, OVX_PARAM_INT},
    // The Vostel's three channel selects.
    {"amp_sarnikVostel", 274, "Channel", 0, 2, OVX_PARAM_INT},
};

// The range a parameter the module answers is held to: the table's, or its own knob's.
struct Range
{
    const char* name;
    float min;
    float max;
    int type;
};

bool rangeOf(Sn_miscCoreAccess& module, int id, Range* range)
{
    const STOCK_PARAMETER& record = ovxBuiltInStockParameter(id);
    if (ovxHasMappableRange(record))
    {
        *range = {record.pszName ? record.pszName : "", record.fMin, record.fMax, record.iType};
        return true;
    }
    const char* name = module.moduleName();
    for (const OwnKnob& knob : kOwnKnobs)
        if (knob.id == id && name != nullptr && std::strcmp(knob.module, name) == 0)
        {
            *range = {knob.name, knob.min, knob.max, knob.type};
            return true;
        }
    return false;
}

// A parameter the module answers with a range, and the value it reads now.
struct HeldParameter
{
    int id;
    Range range;
    float value;
    bool inRange;
};

bool readRanged(Sn_miscCoreAccess& module, int id, const Range& range, float* value)
{
    if (range.type == OVX_PARAM_FLOAT)
        return module.getFloat(id, value);
    int i = 0;
    if (range.type != OVX_PARAM_INT || !module.getInt(id, &i))
        return false;
    *value = static_cast<float>(i);
    return true;
}

std::vector<HeldParameter> rangedParameters(Sn_miscCoreAccess& module)
{
    std::vector<HeldParameter> found;
    for (int id = 0; id < OVX_STOCK_PARAMETER_COUNT; ++id)
    {
        // The core's own switch and level are read and made sound by the core itself.
        if (id == OVX_PARAM_MODULE_ENABLE || id == OVX_PARAM_MODULE_OUTPUT_LEVEL)
            continue;
        Range range;
        float value = 0.0f;
        if (!rangeOf(module, id, &range) || !readRanged(module, id, range, &value))
            continue;
        found.push_back({id, range, value, value >= range.min && value <= range.max});
    }
    return found;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void traceHeld(Sn_miscCoreAccess& module, float now, int id, const Range& range, float to)
{
    trace("primitives/ovxAudioPlugin/ovxcGenericNative", __LINE__, OVX_LOG_WARNING,
          "Preset may be screwed. %s holds %g for parameter %d (%s), outside %g .. %g. It is set to %g.",
          module.moduleName(), static_cast<double>(now), id, range.name, static_cast<double>(range.min),
          static_cast<double>(range.max), static_cast<double>(to));
}

// The module's own selectors, before its other controls are read: what those show may follow the
// choice (the wah's amount is its selected mode's).
int holdSelectors(Sn_miscCoreAccess& module)
{
    const char* name = module.moduleName();
    int held = 0;
    for (const OwnKnob& knob : kOwnKnobs)
    {
        int now = 0;
        if (knob.type != OVX_PARAM_INT || name == nullptr || std::strcmp(knob.module, name) != 0 ||
            !module.getInt(knob.id, &now) || (now >= knob.min && now <= knob.max))
            continue;
        const int to = now > knob.max ? static_cast<int>(knob.max) : static_cast<int>(knob.min);
        module.setInt(knob.id, to);
        traceHeld(module, static_cast<float>(now), knob.id, {knob.name, knob.min, knob.max, knob.type},
                  static_cast<float>(to));
        ++held;
    }
    return held;
}

int holdParameters(Sn_miscCoreAccess& module)
{
    int held = holdSelectors(module);
    std::vector<HeldParameter> parameters = rangedParameters(module);
    for (HeldParameter& p : parameters)
    {
        if (p.inRange)
            continue;
        float now = 0.0f;
        const Range& range = p.range;
        // An earlier hold may have brought it in already (two ids of one setting).
        if (readRanged(module, p.id, range, &now) && now >= range.min && now <= range.max)
            continue;
        // Not a number reads as the low end, the quiet side of most controls.
        const float to = now > range.max ? range.max : range.min;
        const int size = module.getModulePresetSize(OVX_PRESET_KIND_MODULE);
        std::unique_ptr<unsigned char[]> before(module.getModulePreset(OVX_PRESET_KIND_MODULE));
        if (range.type == OVX_PARAM_INT)
            module.setInt(p.id, static_cast<int>(to));
        else
            module.setFloat(p.id, to);
        // One setting may answer under two ids of different ranges (a bass in dB and as a knob of
        // 0 .. 10): a value the wider id sets is no damage, so where holding this id moves a value
        // that stood inside its own range, the settings go back as they were.
        bool movedAnother = false;
        for (const HeldParameter& other : parameters)
        {
            float value = 0.0f;
            if (other.id != p.id && other.inRange &&
                (!readRanged(module, other.id, other.range, &value) || !sameBits(value, other.value)))
                movedAnother = true;
        }
        if (movedAnother)
        {
            if (before)
                module.setModulePreset(before.get(), size, OVX_PRESET_KIND_MODULE);
            trace("primitives/ovxAudioPlugin/ovxcGenericNative", __LINE__, OVX_LOG_STATUS,
                  "%s holds %g for parameter %d (%s), outside %g .. %g, which another of its controls sets. It is kept.",
                  module.moduleName(), static_cast<double>(now), p.id, range.name, static_cast<double>(range.min),
                  static_cast<double>(range.max));
            continue;
        }
        traceHeld(module, now, p.id, range, to);
        ++held;
    }
    return held;
}

// A field of a stored record and the ends its editor's control reaches. A choice has no ends: a
// value it does not offer (none, where no control sets it) is set to the module's own; so is a
// float that no control sets (own).
struct RecordField
{
    int offset;
    const char* name;
    float min;
    float max;
    enum Kind { real, own, whole, choice } kind = real;
    bool (*offers)(std::int32_t value) = nullptr;  // a choice's
    // Not a number goes to the low end, the quiet side of most controls; where the low end is the
    // loud one, to the module's own.
    bool notANumberToOwn = false;
};

// The tube editor's sliders and choices, and those of its internal properties (the
// capacitance in farads, the slider's picofarads).
const RecordField kTubeFields[] = {
    {4, "MU", 2, 150},
    {8, "EX", 1, 3},
    {12, "KG1", 500, 3000},
    {16, "KP", 20, 3000},
    {20, "KVB", 10, 2000},
    {24, "Coupling capacitor frequency (Co)", 1, 750},
    {28, "Character", 0, 15, RecordField::whole},
    {32, "Bias Volt", -50, 50},
    {40, "VPP", 50, 500},
    {52, "Bias adjust", -5, 5},
    {56, "Class A", 0, 1},
    {72, "Dynamic bias offset amount", 0, 3},
    {76, "Cathode biased treble boost", 0, 2},
    {80, "Clip limit", 1, 5},
    {84, "Clip softness", 0, 1},
    {88, "Cathode resistor (Rk)", 0, 80},
    {92, "Cathode capacitor (Ck)", 0.001f, 50},
    // Triodes 20 .. 500, pentodes (the transformer impedance) 0.5 .. 10.
    {96, "Plate load (Rp)", 0.5f, 500},
    {108, "Grid-Plate capacitance", 0.1e-12f, 10e-12f},
    {112, "Grid resistor (Rg)", 1, 1000},
    {116, "Attenuation (Att)", -48, 0},
    {128, "Extra input headroom", -16, 16},
    {132, "Plate to Grid feedback", -48, 16},
    {140, "Bias shift time constant", 1, 200},
};

const RecordField kTransformerFields[] = {
    {4, "Primary High Pass", 5, 100},
    {8, "Secondary Low Pass", 3000, 30000},
    {12, "Direct Contribution", 0.001f, 0.25f},
    {16, "Matching", 0.01f, 1},
    {20, "Flux leakage", 0.0001f, 0.1f},
};

// The input and output shaping editor's level and its six bands' frequency, gain and Q.
const RecordField kSignalFields[] = {
    {0, "Nominal input level", 0.01f, 10},
    {4, "Input band 1 frequency", 20, 20000},
    {8, "Input band 1 gain", -32, 32},
    {12, "Input band 1 Q", 0.1f, 10},
    {40, "Input band 2 frequency", 20, 20000},
    {44, "Input band 2 gain", -32, 32},
    {48, "Input band 2 Q", 0.1f, 10},
    {76, "Input band 3 frequency", 20, 20000},
    {80, "Input band 3 gain", -32, 32},
    {84, "Input band 3 Q", 0.1f, 10},
    {112, "Output band 1 frequency", 20, 20000},
    {116, "Output band 1 gain", -32, 32},
    {120, "Output band 1 Q", 0.1f, 10},
    {148, "Output band 2 frequency", 20, 20000},
    {152, "Output band 2 gain", -32, 32},
    {156, "Output band 2 Q", 0.1f, 10},
    {184, "Output band 3 frequency", 20, 20000},
    {188, "Output band 3 gain", -32, 32},
    {192, "Output band 3 Q", 0.1f, 10},
};

const RecordField kTonestackFields[] = {
    {0, "Bass", 0, 10},
    {4, "Middle", 0, 10},
    {8, "Treble", 0, 10},
    {16, "Tone stack type", 0, 0, RecordField::choice, [](std::int32_t type) { return isToneStackType(type); }},
};

// A filter that no editor shows: the frequency the module's knobs write into it lies within the
// filter editor's range; its other fields are the module's own.
const RecordField kFixedFilterFields[] = {
    {0, "Frequency", 1, 20000},
    {4, "Band gain", 0, 0, RecordField::own},
    {8, "Q", 0, 0, RecordField::own},
    {12, "Level", 0, 0, RecordField::own},
    {16, "Filter type", 0, 0, RecordField::choice},
};

// No editor sets a diode stage: its threshold and sharpness go as far as the diode types take
// them, and its normalising switch, which none of them turns on, is the module's own.
const RecordField kDiodeFields[] = {
    {0, "Threshold", 0.07f, 2.8f},
    {4, "Sharpness", 0.02f, 25},
    {8, "Normalise", 0, 0, RecordField::choice},
};

// The feedback loop's editor: the coefficient's slider of 0 .. 10, its sign the inverting box (the
// low end is the loop turned over at full strength).
const RecordField kFeedbackFields[] = {
    {0, "Feedback coefficient", -10, 10, RecordField::real, nullptr, true},
};

struct RecordKind
{
    ovxStoredRecordKind kind;
    const char* name;
    const RecordField* fields;
    std::size_t count;
};
const RecordKind kRecordKinds[] = {
    {ovxStoredRecordKind::tube, "tube", kTubeFields, std::size(kTubeFields)},
    {ovxStoredRecordKind::transformer, "transformer", kTransformerFields, std::size(kTransformerFields)},
    {ovxStoredRecordKind::signal, "signal input / output", kSignalFields, std::size(kSignalFields)},
    {ovxStoredRecordKind::tonestack, "tone stack", kTonestackFields, std::size(kTonestackFields)},
    {ovxStoredRecordKind::feedback, "feedback", kFeedbackFields, std::size(kFeedbackFields)},
    {ovxStoredRecordKind::fixedFilter, "filter", kFixedFilterFields, std::size(kFixedFilterFields)},
    {ovxStoredRecordKind::diode, "diode", kDiodeFields, std::size(kDiodeFields)},
};

// The module's own settings, as a new module of it writes them (every other byte zero).
std::vector<unsigned char> defaultBlock(Sn_miscCoreAccess& module, const std::vector<unsigned char>& stored)
{
    const std::vector<unsigned char> zeros(stored.size(), 0);
    module.setPresetBlock(zeros.data(), static_cast<int>(zeros.size()));
    module.setPresetBlock(nullptr, 0);
    std::unique_ptr<unsigned char[]> defaults(module.OnGetPreset());
    std::vector<unsigned char> block(defaults.get(), defaults.get() + stored.size());
    module.setPresetBlock(stored.data(), static_cast<int>(stored.size()));
    return block;
}

// The fields of the module's records outside what its editors can set (the module's own value
// counts as settable, where it lies beyond): each set to the nearer end, a choice not offered
// to the module's own. Answers how many were set.
int holdRecords(Sn_miscCoreAccess& module)
{
    const char* name = module.moduleName();
    if (name == nullptr)
        return 0;
    std::vector<const ovxStoredRecord*> records;
    for (const ovxStoredRecord& r : ovxStoredRecords())
        if (std::strcmp(r.module, name) == 0)
            records.push_back(&r);
    if (records.empty())
        return 0;
    const int size = module.presetDataSize();
    std::unique_ptr<unsigned char[]> copy(module.OnGetPreset());
    if (!copy || size <= 0)
        return 0;
    std::vector<unsigned char> block(copy.get(), copy.get() + size);
    const std::vector<unsigned char> defaults = defaultBlock(module, block);
    int held = 0;
    for (const ovxStoredRecord* record : records)
        for (const RecordKind& kind : kRecordKinds)
        {
            if (kind.kind != record->kind)
                continue;
            for (std::size_t f = 0; f < kind.count; ++f)
            {
                const RecordField& field = kind.fields[f];
                const std::size_t at = static_cast<std::size_t>(record->offset + field.offset);
                if (record->offset < 0 || at + 4 > block.size())
                    continue;
                if (field.kind == RecordField::real || field.kind == RecordField::own)
                {
                    float now, own;
                    std::memcpy(&now, &block[at], 4);
                    std::memcpy(&own, &defaults[at], 4);
                    const bool mine = std::isfinite(own);
                    const bool only = field.kind == RecordField::own && mine;
                    const float low = only ? own : mine ? std::min(field.min, own) : field.min;
                    const float high = only ? own : mine ? std::max(field.max, own) : field.max;
                    if (now >= low && now <= high)
                        continue;
                    // Not a number reads as the low end, as a parameter's does.
                    const float to = now > high ? high : std::isnan(now) && field.notANumberToOwn && mine ? own : low;
                    std::memcpy(&block[at], &to, 4);
                    trace("primitives/ovxAudioPlugin/ovxcGenericNative", __LINE__, OVX_LOG_WARNING,
                          "Preset may be screwed. %s holds %g for %s of its %s record at byte %d, outside %g .. %g. "
                          "It is set to %g.",
                          name, static_cast<double>(now), field.name, kind.name, record->offset,
                          static_cast<double>(low), static_cast<double>(high), static_cast<double>(to));
                }
                else
                {
                    std::int32_t now, own;
                    std::memcpy(&now, &block[at], 4);
                    std::memcpy(&own, &defaults[at], 4);
                    std::int32_t to = now;
                    std::int32_t low = static_cast<std::int32_t>(field.min);
                    std::int32_t high = static_cast<std::int32_t>(field.max);
                    if (field.kind == RecordField::whole)
                    {
                        low = std::min(low, own);
                        high = std::max(high, own);
                        to = now < low ? low : now > high ? high : now;
                    }
                    else if (!(field.offers && field.offers(now)) && now != own)
                        to = own;
                    if (to == now)
                        continue;
                    std::memcpy(&block[at], &to, 4);
                    if (field.kind == RecordField::whole)
                        trace("primitives/ovxAudioPlugin/ovxcGenericNative", __LINE__, OVX_LOG_WARNING,
                              "Preset may be screwed. %s holds %d for %s of its %s record at byte %d, outside %d .. %d. "
                              "It is set to %d.",
                              name, static_cast<int>(now), field.name, kind.name, record->offset, static_cast<int>(low),
                              static_cast<int>(high), static_cast<int>(to));
                    else
                        trace("primitives/ovxAudioPlugin/ovxcGenericNative", __LINE__, OVX_LOG_WARNING,
                              "Preset may be screwed. %s holds %d for %s of its %s record at byte %d, which is none "
                              "it knows. It is set to its own, %d.",
                              name, static_cast<int>(now), field.name, kind.name, record->offset, static_cast<int>(to));
                }
                ++held;
            }
        }
    if (held > 0)
        module.setPresetBlock(block.data(), size);
    return held;
}

// Filled by the static entries of the module sources before main; only read afterwards.
std::vector<ovxStoredRecord>& storedRecordRegistry()
{
    static std::vector<ovxStoredRecord> records;
    return records;
}
} // namespace

ovxStoredRecordEntry::ovxStoredRecordEntry(const ovxStoredRecord& record)
{
    storedRecordRegistry().push_back(record);
}

ovxStoredRecordEntry::ovxStoredRecordEntry(const ovxStoredRecord& first, int count, int stride)
{
    for (int i = 0; i < count; ++i)
        storedRecordRegistry().push_back({first.module, first.kind, first.offset + i * stride});
}

const std::vector<ovxStoredRecord>& ovxStoredRecords()
{
    return storedRecordRegistry();
}

int ovxHoldToStockRanges(Sn_miscCoreAccess& module)
{
    const int held = holdParameters(module);
    return held + holdRecords(module);
}
