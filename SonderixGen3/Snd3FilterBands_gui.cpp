/*
 * Turns a band count into the table of rows the base panel works from, and keeps the controls in
 * step with the module. The overrides walk or inspect that same table: a reflection sets each
 * row's value, type tip and enabled state, while a change by the user either renews one type tip
 * or, for a band's on/off switch, runs the whole reflection again.
 */
#include "Snd3FilterBands_gui.h"

#include "Snd3FilterBands.h"
#include "ovxControl.h"
#include "ovxcGenfilter.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>

namespace
{
// The id arrays in snd3BandIds hold eight entries each, so a larger value here would index past
// their ends.
constexpr int kMaxBands = 8;
// A band's controls, in the order of its rows.
const char* const kParts[] = {"FREQ", "DB", "Q", "TYPE", "ENABLE", "ORDER"};
constexpr int kPartCount = 6;

// "IDS_EQ<band + 1>_<part>", kept for the program's life (the rows point at them).
const char* bandName(int band, int part)
{
    // Built once, on the first call, and not altered afterwards, so the c_str pointers stay valid;
    // a string made per call would leave its row with a dangling pointer. Band 0, part 3 gives
    // "IDS_EQ1_TYPE".
    static const auto names = [] {
        std::array<std::array<std::string, kPartCount>, kMaxBands> n;
        for (int b = 0; b < kMaxBands; ++b)
            for (int p = 0; p < kPartCount; ++p)
                n[b][p] = "IDS_EQ" + std::to_string(b + 1) + "_" + kParts[p];
        return n;
    }();
    return names[band][part].c_str();
}

// The order switch is of kind Switch too, so the id decides: 61 is the first band's on/off switch,
// 73 its order switch.
bool isBandSwitch(const ovxGuiControl& row)
{
    return row.kind == ovxGuiKind::Switch &&
           std::find(std::begin(snd3BandIds::enable), std::end(snd3BandIds::enable), row.id) !=
               std::end(snd3BandIds::enable);
}
}   // namespace

snd3FilterBands_gui::snd3FilterBands_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                         const wxPoint& position, const char* background, const char* xrcPanel,
                                         int bands)
    : ovxModuleGui(parent, core, engine, position, background, xrcPanel, bandRows(bands))
{
}

std::vector<ovxGuiControl> snd3FilterBands_gui::bandRows(int bands)
{
    std::vector<ovxGuiControl> rows;
    // The count is held to the tables: 3 gives 18 rows, 12 gives 48, and a negative count none.
    for (int b = 0; b < std::clamp(bands, 0, kMaxBands); ++b)
    {
        const char* bandSwitch = bandName(b, 4);
        rows.push_back({bandName(b, 0), ovxGuiKind::Value, snd3BandIds::frequency[b], true, 0, bandSwitch});
        rows.push_back({bandName(b, 1), ovxGuiKind::Value, snd3BandIds::gain[b], true, 0, bandSwitch});
        rows.push_back({bandName(b, 2), ovxGuiKind::Value, snd3BandIds::q[b], true, 0, bandSwitch});
        rows.push_back({bandName(b, 3), ovxGuiKind::Whole, snd3BandIds::type[b], true, 0, bandSwitch});
        rows.push_back({bandSwitch, ovxGuiKind::Switch, snd3BandIds::enable[b]});
        rows.push_back({bandName(b, 5), ovxGuiKind::Switch, snd3BandIds::secondOrder[b], true, 0, bandSwitch});
    }
    return rows;
}

const char* snd3FilterBands_gui::typeName(int type)
{
    return ovxcGenfilter<float, 0>::typeName(type);
}

void snd3FilterBands_gui::OnReflectPresetOnGUI()
{
    const bool active = moduleActive();
    for (const ovxGuiControl& row : rows())
    {
        reflectRow(row);
        int type = 0;
        // Only the type rows are of kind Whole. A missing control or a failed read leaves the tip
        // as it was.
        if (row.kind == ovxGuiKind::Whole && control(row.xrcName) && getParamInt(row.id, &type))
            control(row.xrcName)->setToolTip(typeName(type), false);
        enableRow(row.xrcName, active && isUsable(row));
    }
}

void snd3FilterBands_gui::doEnableDisableAllControls()
{
    OnReflectPresetOnGUI();
}

void snd3FilterBands_gui::afterChange(const ovxGuiControl& row)
{
    // The type is taken from the knob's own position, not read back from the module.
    if (row.kind == ovxGuiKind::Whole)
    {
        // The name of the type just sent, beside the knob at once.
        if (ovxControl* knob = control(row.xrcName))
            knob->setToolTip(typeName(wholePosition(knob)), true);
    }
    else if (isBandSwitch(row))
        OnReflectPresetOnGUI();
}
