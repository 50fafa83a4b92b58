/*
 * adaptFace looks up the strips, cents texts and step buttons once and keeps their pointers and
 * ids; after that a timer and the step buttons drive the panel. OnPoll reads each string's cents
 * and ratio from the module, moves its strobe phase and redraws strip and text, while OnStep
 * writes a new note and has OnReflectPresetOnGUI fetch the note names again. The static mappings
 * between values and picture keep no state.
 */
#include "utl_multi_tuner_gui.h"

#include "ovxBitmap.h"
#include "ovxPushButton.h"
#include "ovxStaticBitmap.h"
#include "ovxStaticText.h"
#include "ovxTrace.h"
#include "utl_multi_tuner.h"
#include "utl_tuner_gui.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kIdlePollMs = 1000;
constexpr int kStripPitch = 30;

wxString nameOf(const char* pattern, int n)
{
    return wxString::Format(pattern, n);
}
}   // namespace

utl_multi_tuner_gui::utl_multi_tuner_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                         const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "utl_multi_tuner_background.jpg", "IDS_UTL_MULTI_TUNER_GUI",
                   {
                       // The reference is whole hertz: the skin integer-locks its knob.
                       {"IDS_A", ovxGuiKind::Value, OVX_PARAM_TUNER_REFERENCE, false},
                       {"IDS_SILENCE", ovxGuiKind::Switch, OVX_PARAM_TUNER_SILENCE, false},
                   })
{
    startPolling(kPollIntervalMs, nullptr);
}

// Defined here, where ovxBitmap.h is included: the header only forward-declares ovxBitmap, and
// destroying the unique_ptr members needs the complete type.
utl_multi_tuner_gui::~utl_multi_tuner_gui() = default;

float utl_multi_tuner_gui::brightness(float strength)
{
    // Strength 10 gives 0.3. From about 33.3 the result stays at 1, so the module's 1000 for a
    // missing denominator shows as full brightness.
    const float c = 0.03f * strength;
    return c < 1.0f ? c : 1.0f;
}

wxColour utl_multi_tuner_gui::barColour(float c)
{
    // Each channel is held to 0..255 before the narrowing cast; c = 0.5 gives 127, 33 and 33.
    auto channel = [c](float full) {
        const float v = full * c;
        return static_cast<unsigned char>(v >= 255.0f ? 255 : (v > 0.0f ? static_cast<int>(v) : 0));
    };
    return wxColour(channel(255.0f), channel(66.0f), channel(66.0f));
}

wxString utl_multi_tuner_gui::centsText(float cents, float c)
{
    // A brightness of 0.25 corresponds to a strength of about 8.3. The negated test also sends a
    // NaN brightness to the empty text.
    if (!(c >= 0.25f) || !std::isfinite(cents))
        return wxString();
    // A deviation of -12.7 reads (-12). The clamp keeps the value within the range of int for the
    // cast.
    const float whole = std::clamp(std::trunc(cents), -100000.0f, 100000.0f);
    return wxString::Format("(%d)", static_cast<int>(whole));
}

int utl_multi_tuner_gui::steppedNote(int note, int step)
{
    return std::clamp(note + step, 0, OVX_NO_NOTE);
}

void utl_multi_tuner_gui::adaptFace()
{
    ovxScopeTrace scope("SonderixGen3/utl_multi_tuner_gui", __LINE__,
                        "utl_multi_tuner_gui::OnCreatePanelAndControls");
    for (int i = 0; i < kStrings; ++i)
    {
        const int n = i + 1;
        m_pStrips[i] = findControl<ovxStaticBitmap>(nameOf("IDS_STROBE_BITMAP_%d", n).c_str());
        // OnPoll blends this copy of the strip's image over the back buffer to fade the old bars.
        if (m_pStrips[i] && m_pStrips[i]->image && m_pStrips[i]->image->IsOk())
            m_stripBackgrounds[i].reset(m_pStrips[i]->image->clone());
        m_pCents[i] = findControl<ovxStaticText>(nameOf("IDS_SAY_CENTS_%d", n).c_str());
        m_iUpIds[i] = wxXmlResource::GetXRCID(nameOf("IDS_UP_%d", n));
        m_iDownIds[i] = wxXmlResource::GetXRCID(nameOf("IDS_DOWN_%d", n));
        // GetXRCID hands out an id even for a name the skin lacks, so the button is looked up
        // before binding.
        for (const int id : {m_iUpIds[i], m_iDownIds[i]})
            if (dynamic_cast<ovxPushButton*>(FindWindow(id)))
                Bind(wxEVT_BUTTON, &utl_multi_tuner_gui::OnStep, this, id);
    }
}

void utl_multi_tuner_gui::OnStep(wxCommandEvent& event)
{
    for (int i = 0; i < kStrings; ++i)
    {
        const int step = event.GetId() == m_iUpIds[i] ? 1 : (event.GetId() == m_iDownIds[i] ? -1 : 0);
        if (step == 0)
            continue;
        const int id = ovxStringNoteId(i);
        int note = 0;
        getParamInt(id, &note);
        setParamInt(id, steppedNote(note, step), false);
        // The names are read back from the module, so the label follows the note it holds, also at
        // the ends of the table where a step changes nothing.
        OnReflectPresetOnGUI();
        return;
    }
}

void utl_multi_tuner_gui::OnReflectPresetOnGUI()
{
    ovxModuleGui::OnReflectPresetOnGUI();
    for (int i = 0; i < kStrings; ++i)
    {
        auto* say = findControl<ovxStaticText>(nameOf("IDS_SAY_%d", i + 1).c_str());
        wxString name;
        if (say && getParamString(ovxStringNoteId(i), &name))
        {
            say->setLabel(name);
            say->refresh(false);
        }
    }
}

void utl_multi_tuner_gui::OnPoll()
{
    if (!moduleActive())
    {
        // No strip is redrawn while the module is off. After it is switched on again, up to about
        // a second may pass before the next tick restores the faster rate.
        setPollInterval(kIdlePollMs);
        return;
    }
    setPollInterval(kPollIntervalMs);
    for (int i = 0; i < kStrings; ++i)
    {
        const float cents = reading(ovxStringCentsId(i));
        const float strength = reading(ovxStringRatioId(i));
        ovxStaticBitmap* strip = m_pStrips[i];
        if (!strip || !strip->backBuffer || !strip->backBuffer->IsOk())
            continue;
        ovxBitmap& bb = *strip->backBuffer;
        // Earlier bars fade to a quarter and leave a trail.
        bb.alphaBlit(m_stripBackgrounds[i].get(), 0, 0, 0.75f);
        // The bars move by the whole deviation in pixels a tick, right when sharp.
        m_fPhases[i] = utl_tuner_gui::wrapStrobePhase(m_fPhases[i] + cents, static_cast<float>(kStripPitch));
        const float c = brightness(strength);
        utl_tuner_gui::drawStrobeBars(bb, barColour(c), m_fPhases[i], kStripPitch, 6, 20);
        if (ovxStaticText* say = m_pCents[i])
        {
            say->setLabel(centsText(cents, c));
            say->refresh(false);
        }
        // Refresh only marks the strip as dirty; Update paints it at once instead of waiting for
        // the next paint event.
        strip->Refresh(false);
        strip->Update();
    }
}
