/*
 * Connects the controls of the splitter and merge panels to the engine's parameters. The splitter
 * panel only picks its background and label from m_bBranchB. In the merge panel,
 * OnCreatePanelAndControls looks up the controls, OnReflectPresetOnGUI copies parameters to them,
 * and the event handlers copy a changed control back to its parameter. The blend text has no
 * parameter of its own and is derived from the mix each time.
 */
#include "ovxSplitterPanels.h"

#include "ovxControl.h"
#include "ovxPushButton.h"
#include "ovxSplitter.h"
#include "ovxStaticText.h"

#include <cmath>

namespace
{
// Parameter ids of the merge module; reading and writing share them, so a knob shows the same
// parameter that it sets.
constexpr int kPanA = 230;
constexpr int kPanB = 231;
constexpr int kMix = 141;
constexpr int kInvertB = 19;
}  // namespace

// ---- utl_splitter_a_gui ----------------------------------------------------------------------------

utl_splitter_a_gui::utl_splitter_a_gui(wxWindow* parentEditor, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                       const wxPoint& position)
    : ovxModulePanel(parentEditor, core, engine, position)
{
}

wxString utl_splitter_a_gui::getBackgroundName()
{
    return m_bBranchB ? "utl_splitter_b_background.jpg" : "utl_splitter_a_background.jpg";
}

bool utl_splitter_a_gui::OnCreatePanelAndControls()
{
    // Both splitters load the same layout; just the label and the background tell them apart.
    const bool loaded = loadXrcPanel("IDS_UTL_SPLITTER_GUI");
    if (auto* say = findControl<ovxStaticText>("IDS_SAY_CHAIN"))
    {
        say->leftAligned = true;
        say->setLabel(wxString("Signal chain ") + (m_bBranchB ? "B" : "A"));
    }
    Layout();
    return loaded;
}

// ---- utl_splitter_merge_gui -------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(utl_splitter_merge_gui, ovxModulePanel)
    EVT_COMMAND_SCROLL(XRCID("IDS_PAN_A"), utl_splitter_merge_gui::OnPanA)
    EVT_COMMAND_SCROLL(XRCID("IDS_PAN_B"), utl_splitter_merge_gui::OnPanB)
    EVT_COMMAND_SCROLL(XRCID("IDS_MIX"), utl_splitter_merge_gui::OnMix)
    EVT_BUTTON(XRCID("IDS_INVERT"), utl_splitter_merge_gui::OnInvert)
    EVT_BUTTON(XRCID("IDS_RESET_BLEND"), utl_splitter_merge_gui::OnResetBlend)
wxEND_EVENT_TABLE()

bool utl_splitter_merge_gui::OnCreatePanelAndControls()
{
    const bool loaded = loadXrcPanel("IDS_UTL_SPLITTER_MERGE_GUI");
    // A control that the layout lacks leaves its pointer null, which is why the methods below test
    // each pointer before use.
    m_pPanA = findControl<ovxControl>("IDS_PAN_A");
    m_pPanB = findControl<ovxControl>("IDS_PAN_B");
    m_pMix = findControl<ovxControl>("IDS_MIX");
    m_pInvert = findControl<ovxPushButton>("IDS_INVERT");
    m_pBlend = findControl<ovxStaticText>("IDS_SAY_BLEND");
    Layout();
    return loaded;
}

wxString utl_splitter_merge_gui::blendText(float mix)
{
    // The share the merge plays: a stored mix beyond the knob's range is held to it there.
    const int m = static_cast<int>(ovxMergePercent(mix));
    // A's share is computed from B's whole number, so the two add up to 100: m = 30 gives "70/30".
    return wxString::Format("%d/%d", 100 - m, m);
}

void utl_splitter_merge_gui::showBlend(float mix)
{
    if (!m_pBlend)
        return;
    m_pBlend->setLabel(blendText(mix));
    m_pBlend->refresh(false);
}

void utl_splitter_merge_gui::OnReflectPresetOnGUI()
{
    float value = 0.0f;
    if (m_pPanA && getParamFloat(kPanA, &value))
        m_pPanA->setValue(value);
    if (m_pPanB && getParamFloat(kPanB, &value))
        m_pPanB->setValue(value);
    // The blend text falls back to "50/50" when the mix can't be read; the knob is then left where
    // it was.
    float mix = 50.0f;
    // The parameter is read before the knob is tested, so the text follows the stored mix even
    // without a knob.
    if (getParamFloat(kMix, &mix) && m_pMix)
        m_pMix->setValue(mix);
    showBlend(mix);
    bool invert = true;
    getParamBool(kInvertB, &invert);
    if (m_pInvert)
        m_pInvert->setValue(invert, false);
}

void utl_splitter_merge_gui::OnPanA(wxScrollEvent&)
{
    if (m_pPanA)
        setParamFloat(kPanA, controlValue(m_pPanA), true);
}

void utl_splitter_merge_gui::OnPanB(wxScrollEvent&)
{
    if (m_pPanB)
        setParamFloat(kPanB, controlValue(m_pPanB), true);
}

void utl_splitter_merge_gui::OnMix(wxScrollEvent&)
{
    if (!m_pMix)
        return;
    const float v = controlValue(m_pMix);
    setParamFloat(kMix, v, true);
    // The text follows the knob's own value here, without reading the parameter back.
    showBlend(v);
}

void utl_splitter_merge_gui::OnInvert(wxCommandEvent&)
{
    if (m_pInvert)
        setParamBool(kInvertB, m_pInvert->isOn(), false);
}

void utl_splitter_merge_gui::OnResetBlend(wxCommandEvent&)
{
    // The parameter is stored first, because the refresh after it reads the parameters again to
    // move the knob and rewrite the text.
    setParamFloat(kMix, 50.0f, false);
    OnReflectPresetOnGUI();
}
