/*
 * Builds the equaliser's panel: a gain control, a reset button and an editor button for each of
 * eight bands. The module holds the values, and the panel asks it for them again after a preset
 * load, a reset or a closed filter editor, all through OnReflectPresetOnGUI. A turned knob takes
 * the shorter way through afterChange, which renews only its own band's tip.
 */
#include "fx_gr8_gui.h"

#include "Snd3FilterBands.h"
#include "TweakModuleGenfilter.h"
#include "ovxControl.h"
#include "ovxSkinText.h"

#include <wx/xrc/xmlres.h>

namespace
{
constexpr int kBands = 8;
// The index is the band number here, in kResets and in snd3BandIds, so the three must keep the
// same order.
const char* const kGains[kBands] = {"IDS_DB1", "IDS_DB2", "IDS_DB3", "IDS_DB4",
                                    "IDS_DB5", "IDS_DB6", "IDS_DB7", "IDS_DB8"};
const char* const kResets[kBands] = {"IDS_RESET1", "IDS_RESET2", "IDS_RESET3", "IDS_RESET4",
                                     "IDS_RESET5", "IDS_RESET6", "IDS_RESET7", "IDS_RESET8"};

std::vector<ovxGuiControl> gainRows()
{
    std::vector<ovxGuiControl> rows;
    for (int n = 0; n < kBands; ++n)
        rows.push_back({kGains[n], ovxGuiKind::Value, snd3BandIds::gain[n]});
    return rows;
}
}   // namespace

fx_gr8_gui::fx_gr8_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "fx_gr8_background.jpg", "IDS_FX_GR8_GUI", gainRows())
{
}

wxString fx_gr8_gui::bandTip(float gainDb, float frequencyHz)
{
    // A gain of 3 at 1000 Hz reads "3.0 dB (1000 Hz)"; the gain is the knob's, before the band's
    // boost or cut scale.
    return wxString::Format("%.1f dB (%.0f Hz)", gainDb, frequencyHz);
}

void fx_gr8_gui::adaptFace()
{
    // One handler serves all eight buttons and tells them apart by their XRC id.
    for (const char* reset : kResets)
        Bind(wxEVT_BUTTON, &fx_gr8_gui::OnButtonReset, this, wxXmlResource::GetXRCID(reset));
    // After the editor closed, a frequency changed there shows in its band's tip.
    TweakModuleGenfilter::bindPanelButtons(
        this,
        {"IDS_TWEAK1", "IDS_TWEAK2", "IDS_TWEAK3", "IDS_TWEAK4", "IDS_TWEAK5", "IDS_TWEAK6", "IDS_TWEAK7", "IDS_TWEAK8"},
        [](int) { return wxString("Tweak"); }, [this] { OnReflectPresetOnGUI(); });
}

int fx_gr8_gui::bandOfGainId(int id) const
{
    for (int n = 0; n < kBands; ++n)
        if (snd3BandIds::gain[n] == id)
            return n;
    // The -1 keeps afterChange from indexing the band tables with a foreign id.
    return -1;
}

void fx_gr8_gui::showBandTip(int band, float gainDb, float frequencyHz, bool showNow)
{
    if (ovxControl* c = control(kGains[band]))
        c->setToolTip(ovxLiteralFormat(bandTip(gainDb, frequencyHz)), showNow);
}

void fx_gr8_gui::afterChange(const ovxGuiControl& row)
{
    const int band = bandOfGainId(row.id);
    if (band < 0)
        return;
    // A band whose frequency is not answered shows 0 Hz.
    float frequency = 0.0f;
    getParamFloat(snd3BandIds::frequency[band], &frequency);
    showBandTip(band, controlValue(control(row.xrcName)), frequency, true);
}

void fx_gr8_gui::OnReflectPresetOnGUI()
{
    float gain = 0.0f, frequency = 0.0f;
    for (int n = 0; n < kBands; ++n)
    {
        const bool answered = getParamFloat(snd3BandIds::gain[n], &gain);
        getParamFloat(snd3BandIds::frequency[n], &frequency);
        ovxControl* c = control(kGains[n]);
        // A gain the module does not answer leaves the control where it stands.
        if (c && answered)
            c->setValue(gain);
        // A preset load or automation does not pop the value tip: it shows when the user points.
        showBandTip(n, gain, frequency, false);
    }
}

void fx_gr8_gui::OnButtonReset(wxCommandEvent& event)
{
    for (int n = 0; n < kBands; ++n)
        if (event.GetId() == wxXmlResource::GetXRCID(kResets[n]))
        {
            // No automation is recorded for a reset.
            setParamFloat(snd3BandIds::gain[n], 0.0f, false);
            // The reset went to the module only, so the knob and its tip are brought up to date
            // from there. Zero needs no scaling: either scale leaves it at 0 dB.
            OnReflectPresetOnGUI();
            return;
        }
}
