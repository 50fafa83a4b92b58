/*
 * Edits one level in decibels and keeps tables of the matching gain and its inverse in step with
 * it. A call to set picks float or double tables and binds the slider to the caller's level; after
 * that, the slider's link calls storeGains, which refills the tables under the module lock. The
 * level and the tables belong to the caller and are used through plain pointers, so they have to
 * stay alive while the slider is linked.
 */
#include "TweakModuleDB.h"

#include "ovxSlider.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include <cmath>

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleDB, ovxTweakEditorDialog);

wxBEGIN_EVENT_TABLE(TweakModuleDB, ovxTweakEditorDialog)
    EVT_CLOSE(TweakModuleDB::OnCloseWindow)
    EVT_BUTTON(TweakModuleDB::kDoneId, TweakModuleDB::OnDoneClick)
wxEND_EVENT_TABLE()

TweakModuleDB::TweakModuleDB() = default;

TweakModuleDB::TweakModuleDB(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                             const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

TweakModuleDB::~TweakModuleDB() = default;

bool TweakModuleDB::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                           const wxSize& size, long style)
{
    m_pSlider = nullptr;
    return ovxTweakEditorDialog::Create(parent, id, caption, position, size, style);
}

void TweakModuleDB::CreateControls()
{
    m_pSlider = ovxLayOutSingleSlider(this, {kSliderId, "Level", -32.0f, 32.0f, "%.2f dB", -1.0f, nullptr, 1, 0.0f},
                                      kDoneId);
    // The table pointers are cleared here, so set has to be called after the controls are made; it
    // also needs the slider.
    m_pGains = m_pInverseGains = nullptr;
    m_pGainsD = m_pInverseGainsD = nullptr;
}

// 0 dB gives 1, +6 dB gives e^0.693, about 2, and -6 dB about 0.5.
float TweakModuleDB::gainOf(float dB)
{
    return std::exp(dB / 8.656f);
}

// The count and the gain function are stored before the slider is linked because storeGains reads
// them. A null level leaves the slider unlinked by this call.
void TweakModuleDB::bindLevel(float* level, int count, Sn_miscCoreAccess* module, float (*levelGain)(float))
{
    m_pLevel = level;
    m_iCount = count;
    m_pLevelGain = levelGain;
    bindModule(module);
    if (!level)
        return;
    linkSlider(m_pSlider, level, [this] { storeGains(); });
    showLinked(m_pSlider);
}

void TweakModuleDB::set(float* level, float* gains, float* inverseGains, int count, Sn_miscCoreAccess* module,
                       float (*levelGain)(float))
{
    m_pGains = gains;
    m_pInverseGains = inverseGains;
    // Clearing the other pair keeps storeGains from writing into double tables left from an
    // earlier call.
    m_pGainsD = m_pInverseGainsD = nullptr;
    bindLevel(level, count, module, levelGain);
}

void TweakModuleDB::set(float* level, double* gains, double* inverseGains, int count, Sn_miscCoreAccess* module,
                       float (*levelGain)(float))
{
    m_pGains = m_pInverseGains = nullptr;
    m_pGainsD = gains;
    m_pInverseGainsD = inverseGains;
    bindLevel(level, count, module, levelGain);
}

// Each entry gets the same value, worked out once in float even for double tables. A null
// levelGain selects gainOf, a null table is skipped, and a count of 0 writes nothing. At +6 dB the
// gains become about 2 and the inverses about 0.5.
void TweakModuleDB::storeGains()
{
    underModuleLock([this] {
        const float gain = m_pLevelGain ? m_pLevelGain(*m_pLevel) : gainOf(*m_pLevel);
        const float inverse = 1.0f / gain;
        for (int i = 0; i < m_iCount; ++i)
        {
            if (m_pGains)
                m_pGains[i] = gain;
            if (m_pGainsD)
                m_pGainsD[i] = gain;
            if (m_pInverseGains)
                m_pInverseGains[i] = inverse;
            if (m_pInverseGainsD)
                m_pInverseGainsD[i] = inverse;
        }
    });
}

void TweakModuleDB::OnDoneClick(wxCommandEvent&)
{
    // Ends with code 1; the level and gains were already written as the slider moved.
    endEditing(1);
}

void TweakModuleDB::OnCloseWindow(wxCloseEvent& event)
{
    // Leaves closing to the default handling; nothing here puts the earlier level back.
    event.Skip();
}
