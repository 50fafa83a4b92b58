#include "utl_tuner_gui.h"

#include "ovxBitmap.h"
#include "ovxMemoryDC.h"
#include "ovxStaticBitmap.h"
#include "ovxTrace.h"
#include "utl_tuner.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kIdlePollMs = 1000;
constexpr float kClearTone = 1.5f;
constexpr float kNameJump = 90.0f;     // cents: the dial names a note that moved less
constexpr float kStrobeJump = 50.0f;   // cents: the strobe calls a tone that moved less steady
constexpr int kStrobePitch = 60;
const wxColour kSteadyBars(255, 66, 66);
const wxColour kDriftBars(150, 70, 70);
}   // namespace

utl_tuner_gui::utl_tuner_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                             const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "utl_tuner_background.jpg", "IDS_UTL_TUNER_GUI",
                   {
                       // The reference is whole hertz: the skin integer-locks its knob.
                       {"IDS_A", ovxGuiKind::Value, OVX_PARAM_TUNER_REFERENCE, false},
                       {"IDS_SILENCE", ovxGuiKind::Switch, OVX_PARAM_TUNER_SILENCE, false},
                   })
{
    startPolling(kPollIntervalMs, nullptr);
}

utl_tuner_gui::~utl_tuner_gui() = default;

utl_tuner_gui::Point utl_tuner_gui::dialPoint(int w, int h, float cents, float radius)
{
    const float a = (cents * 1.45f - 90.0f) * 3.1415f * 2.0f / 360.0f;
    const float px = static_cast<float>(w / 2), py = static_cast<float>(h - 5);
    return {px + radius * std::cos(a), py + radius * std::sin(a)};
}

float utl_tuner_gui::needleOpacity(float jump)
{
    const float o = 0.5f - 0.03f * jump;
    return o > 0.0f ? o : 0.0f;
}

bool utl_tuner_gui::isSteady(float confidence, float lastConfidence, float jump, float limit)
{
    return confidence > kClearTone && lastConfidence > kClearTone && jump < limit;
}

float utl_tuner_gui::wrapStrobePhase(float phase, float pitch)
{
    if (!std::isfinite(phase))
        return 0.0f;
    if (!(phase >= -2.0f * pitch))
        phase += pitch;
    if (phase > 0.0f)
        phase -= pitch;
    // A step longer than a pitch (a strip reading more cents than its pitch, a drift after a very
    // clear tone) would leave the phase out by the difference every tick, and the bars would walk
    // off the strip for as long as the reading stays; it comes back onto the same place of the
    // pattern instead.
    if (!(phase >= -2.0f * pitch && phase <= 0.0f))
    {
        phase = std::fmod(phase, pitch);
        if (phase > 0.0f)
            phase -= pitch;
    }
    return phase;
}

void utl_tuner_gui::drawStrobeBars(ovxBitmap& bitmap, const wxColour& colour, float phase, int pitch, int top,
                                   int bottom)
{
    const int w = bitmap.GetWidth(), h = bitmap.GetHeight();
    for (int k = 0; k < 10; ++k)
    {
        const float x = std::clamp(static_cast<float>(k * pitch) + phase, -65536.0f, 65536.0f);
        const int x0 = static_cast<int>(x);
        bitmap.fillRect(colour, x0, top, x0 + 15, bottom, 3, 3, w - 3, h - 3);
    }
}

void utl_tuner_gui::adaptFace()
{
    ovxScopeTrace scope("SonderixGen3/utl_tuner_gui", __LINE__, "utl_tuner_gui::OnCreatePanelAndControls");
    m_pGraph = findControl<ovxStaticBitmap>("IDS_GRAPH_BITMAP");
    if (m_pGraph && m_pGraph->image && m_pGraph->image->IsOk())
    {
        m_graphBackground.reset(m_pGraph->image->clone());
        // The ticks every 10 cents; none at 0, where the needle stands when in tune.
        const int w = m_graphBackground->GetWidth(), h = m_graphBackground->GetHeight();
        for (int c = -50; c <= 50; c += 10)
        {
            if (c == 0)
                continue;
            const Point a = dialPoint(w, h, static_cast<float>(c), 84.0f);
            const Point b = dialPoint(w, h, static_cast<float>(c), 91.0f);
            m_graphBackground->drawLine(a.x, a.y, b.x, b.y, wxColour(64, 64, 64), 0.5f);
        }
    }
    m_pStrobe = findControl<ovxStaticBitmap>("IDS_STROBE_BITMAP");
    if (m_pStrobe && m_pStrobe->image && m_pStrobe->image->IsOk())
        m_strobeBackground.reset(m_pStrobe->image->clone());
}

wxString utl_tuner_gui::noteName(int note)
{
    // The module names the note it was asked for once.
    wxString name;
    setParamInt(OVX_PARAM_TUNER_NAME_SELECT, note, false);
    getParamString(OVX_PARAM_TUNER_NAME, &name);
    return name;
}

void utl_tuner_gui::OnPoll()
{
    if (!moduleActive())
    {
        setPollInterval(kIdlePollMs);
        return;
    }
    setPollInterval(kPollIntervalMs);
    int note = 0;
    getParamInt(OVX_PARAM_TUNER_NOTE, &note);
    const float cents = reading(OVX_PARAM_TUNER_CENTS);
    const float confidence = reading(OVX_PARAM_TUNER_CLARITY);
    const float jump = std::fabs(static_cast<float>(note * 100) + cents - static_cast<float>(m_iLastNote * 100) -
                                 m_fLastCents);

    if (m_pGraph && m_pGraph->backBuffer && m_pGraph->backBuffer->IsOk())
    {
        ovxBitmap& bb = *m_pGraph->backBuffer;
        const int w = bb.GetWidth(), h = bb.GetHeight();
        // What earlier ticks drew fades to a quarter: the needle leaves a short trail.
        bb.alphaBlit(m_graphBackground.get(), 0, 0, 0.75f);
        m_fNeedleCents = cents * 0.25f + m_fNeedleCents * 0.75f;
        if (!std::isfinite(m_fNeedleCents))
            m_fNeedleCents = 0.0f;
        const Point a = dialPoint(w, h, m_fNeedleCents, 16.0f);
        const Point b = dialPoint(w, h, m_fNeedleCents, 90.0f);
        bb.drawLine(a.x, a.y, b.x, b.y, wxColour(0, 0, 0), needleOpacity(jump));
        m_shownName.clear();
        if (isSteady(confidence, m_fLastConfidence, jump, kNameJump))
        {
            m_shownName = noteName(note);
            ovxMemoryDC dc(bb);
            dc.SetFont(*m_fonts.getFont(14, false));
            dc.DrawText(m_shownName, w / 2 - 7, h - 16);
        }
        m_pGraph->Refresh(false);
        m_pGraph->Update();
    }

    if (m_pStrobe && m_pStrobe->backBuffer && m_pStrobe->backBuffer->IsOk())
    {
        ovxBitmap& bb = *m_pStrobe->backBuffer;
        bb.alphaBlit(m_strobeBackground.get(), 0, 0, 0.75f);
        wxColour colour = kDriftBars;
        if (isSteady(confidence, m_fLastConfidence, jump, kStrobeJump))
        {
            colour = kSteadyBars;
            {
                ovxMemoryDC dc(bb);
                dc.SetTextForeground(colour);
                dc.SetBackgroundMode(wxTRANSPARENT);
                dc.SetFont(*m_fonts.getFont(30, true));
                dc.DrawText(noteName(note), 10, 10);
            }
            m_fStrobePhase += cents * 0.5f;
            m_fStrobeCents = cents;
            m_fStrobeConfidence = confidence;
        }
        else
        {
            // The bars keep drifting at a speed set by the last steady tone.
            m_fStrobePhase += 0.125f * m_fStrobeCents * 0.5f * m_fStrobeConfidence / kClearTone;
        }
        m_fStrobePhase = wrapStrobePhase(m_fStrobePhase, static_cast<float>(kStrobePitch));
        drawStrobeBars(bb, colour, m_fStrobePhase, kStrobePitch, 50, 60);
        m_pStrobe->Refresh(false);
        m_pStrobe->Update();
    }

    m_fLastCents = cents;
    m_iLastNote = note;
    m_fLastConfidence = confidence;
}
