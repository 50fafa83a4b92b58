#include "fx_noisegate_gui.h"

#include "fx_noisegate.h"
#include "ovxPushButton.h"

namespace
{
constexpr int kFrequency = 172;
constexpr int kBusy = 255;
constexpr int kFirstLevel = 251;
const char* const kLevels[] = {"IDS_LEVEL1", "IDS_LEVEL2", "IDS_LEVEL3", "IDS_LEVEL4"};
// Held still while the module is busy, in this order ("IDS_FREQ" stays usable).
const char* const kHeldWhileBusy[] = {"IDS_RANGE",      "IDS_LEARN",      "IDS_LEVEL1",     "IDS_LEVEL2",
                                      "IDS_LEVEL3",     "IDS_LEVEL4",     "IDS_THRESHOLD1", "IDS_THRESHOLD2",
                                      "IDS_THRESHOLD3", "IDS_THRESHOLD4", "IDS_DB2",        "IDS_DB3",
                                      "IDS_DB4"};

template <typename tMODULE> bool audition(Sn_miscCoreAccess* core)
{
    auto* gate = dynamic_cast<tMODULE*>(core);
    if (gate)
        gate->auditionCustomFrequency();
    return gate != nullptr;
}
}   // namespace

fx_noisegate_gui::fx_noisegate_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                   const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "fx_noisegate_background.jpg", "IDS_FX_NOISEGATE_GUI",
                   {
                       {"IDS_RANGE", ovxGuiKind::Value, 45},
                       {"IDS_LEARN", ovxGuiKind::Switch, 48, false},
                       {"IDS_THRESHOLD1", ovxGuiKind::Value, 168},
                       {"IDS_THRESHOLD2", ovxGuiKind::Value, 169},
                       {"IDS_THRESHOLD3", ovxGuiKind::Value, 170},
                       {"IDS_THRESHOLD4", ovxGuiKind::Value, 171},
                       {"IDS_FREQ", ovxGuiKind::Value, kFrequency, false},
                       {"IDS_DB2", ovxGuiKind::Value, 16},
                       {"IDS_DB3", ovxGuiKind::Value, 65},
                       {"IDS_DB4", ovxGuiKind::Value, 78},
                       {"IDS_LEVEL1", ovxGuiKind::Meter, kFirstLevel},
                       {"IDS_LEVEL2", ovxGuiKind::Meter, kFirstLevel + 1},
                       {"IDS_LEVEL3", ovxGuiKind::Meter, kFirstLevel + 2},
                       {"IDS_LEVEL4", ovxGuiKind::Meter, kFirstLevel + 3},
                   })
{
    startPolling(kPollIntervalMs, "IDS_LEVEL1");
}

void fx_noisegate_gui::afterChange(const ovxGuiControl& row)
{
    // The user turned the custom frequency: the module lets the user hear its band for a while
    // (automation, MIDI and presets only retune).
    if (row.id != kFrequency)
        return;
    // Under the engine lock while the panel shows the gate: a program change on another thread may
    // take it out at any moment (the audition takes the lock again, as it may).
    withModule([](Sn_miscCoreAccess& core) {
        audition<fx_noisegate<float, 0>>(&core) || audition<fx_noisegate<double, 1>>(&core);
    });
}

void fx_noisegate_gui::OnPoll()
{
    const bool active = moduleActive();
    for (int k = 0; k < 4; ++k)
    {
        const float v = active ? reading(kFirstLevel + k) : 1.0f;
        showOnMeter(kLevels[k], 1.0f - v);
    }
    // A learn shows its thresholds and range, and its button goes off once the module took it.
    if (ovxPushButton* learn = button("IDS_LEARN"); learn && learn->isOn())
        OnReflectPresetOnGUI();
    if (active)
    {
        bool busy = false;
        getParamBool(kBusy, &busy);
        for (const char* name : kHeldWhileBusy)
            enableRow(name, !busy);
    }
}
