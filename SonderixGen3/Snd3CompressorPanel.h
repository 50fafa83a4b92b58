#pragma once
// The base of the compressors' and the limiter's panels: their table, and the gain reduction bar
// ("IDS_PROGRESS_COMPRESSION") that the poll timer keeps up to date while the panel is shown, first
// 50 ms after the panel is made. The divisor turns the module's reading into the bar's 0 to 1: the
// reading that fills the bar, negative for a module that reports its gain in dB.

#include "ovxModuleGui.h"

#include <utility>

class snd3CompressorPanel : public ovxModuleGui
{
public:
    snd3CompressorPanel(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                        const wxPoint& position, const char* background, const char* xrcPanel,
                        std::vector<ovxGuiControl> rows, float divisor)
        : ovxModuleGui(parent, core, engine, position, background, xrcPanel, std::move(rows)), m_divisor(divisor)
    {
        startPolling(50, "IDS_PROGRESS_COMPRESSION");
    }

protected:
    void OnPoll() override { showCompression(m_divisor); }

private:
    float m_divisor;
};
