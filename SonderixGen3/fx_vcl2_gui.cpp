#include "fx_vcl2_gui.h"

#include <cmath>

fx_vcl2_gui::fx_vcl2_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                         const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "fx_vcl2_background.jpg", "IDS_FX_VCL2_GUI",
                   {
                       {"IDS_THRESHOLD_1", ovxGuiKind::Value, 276, false},
                       {"IDS_THRESHOLD_2", ovxGuiKind::Value, 277, false},
                       {"IDS_GAIN_1", ovxGuiKind::Value, 278, false},
                       {"IDS_GAIN_2", ovxGuiKind::Value, 279, false},
                       {"IDS_VU_SWITCH_1", ovxGuiKind::Position, 253, false, 0},
                       {"IDS_VU_SWITCH_2", ovxGuiKind::Position, 254, false, 0},
                       {"IDS_MODE_1", ovxGuiKind::Position, 255, false, 0},
                       {"IDS_MODE_2", ovxGuiKind::Position, 256, false, 0},
                       {"IDS_NEEDLE_1", ovxGuiKind::Meter, 251},
                       {"IDS_NEEDLE_2", ovxGuiKind::Meter, 252},
                   })
{
    startPolling(kPollIntervalMs, "IDS_NEEDLE_1");
}

void fx_vcl2_gui::moveNeedle(Needle& needle, float reading)
{
    const float pull = reading - needle.position;
    const float v = static_cast<float>(static_cast<double>(needle.velocity) + 0.5 * static_cast<double>(pull));
    needle.position += v;
    needle.velocity = 0.25f * v;
    // Past either end of the scale the needle bounces back at half strength.
    if (!(needle.position >= 0.0f))
        needle.velocity *= -0.5f;
    if (needle.position > 1.0f)
        needle.velocity *= -0.5f;
    // A reading that is no number (or one so far out that the spring overflows) would hold the
    // needle for as long as the panel lives: it drops to rest at the bottom of the scale instead.
    if (!std::isfinite(needle.position) || !std::isfinite(needle.velocity))
        needle = Needle{};
}

void fx_vcl2_gui::OnPoll()
{
    // The module writes each needle's position on its meter scale (answered or not).
    const char* const names[2] = {"IDS_NEEDLE_1", "IDS_NEEDLE_2"};
    for (int k = 0; k < 2; ++k)
    {
        moveNeedle(m_needles[k], reading(251 + k));
        showOnMeter(names[k], m_needles[k].position);
    }
}
