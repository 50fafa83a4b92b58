#include "ovxKnob.h"

#include "ovxFontBunch.h"
#include "ovxMemoryDC.h"
#include "ovxMessage.h"
#include "ovxPaths.h"
#include "ovxTrace.h"

#include <wx/filename.h>

#include <algorithm>
#include <cmath>

wxIMPLEMENT_DYNAMIC_CLASS(ovxKnob, ovxControl);
wxIMPLEMENT_DYNAMIC_CLASS(ovxKnobXmlHandler, wxXmlResourceHandler);

wxBEGIN_EVENT_TABLE(ovxKnob, ovxControl) EVT_TIMER(OVX_KNOB_TIMER_ID, ovxKnob::OnTimer) wxEND_EVENT_TABLE()

    namespace
{
    // A skin image of the knob, or empty when its file is missing or does not decode.
    ovxBitmapPtr loadKnobImage(const wxString& folder, const char* kind, int type)
    {
        const wxString path = wxString::Format("%s/%s/%s_%d.png", g_installationPath, folder, kind, type);
        if (!wxFileName::FileExists(path))
            return {};
        auto image = std::make_shared<ovxBitmap>(path, wxBITMAP_TYPE_ANY);
        return image->IsOk() ? image : ovxBitmapPtr();
    }
}   // namespace

ovxKnob::ovxKnob()
{
    init();
}

ovxKnob::ovxKnob(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                 const wxValidator& validator, const wxString& name)
    : ovxControl(parent, id, pos, size, style | wxNO_BORDER, validator, name)
{
    init();
}

void ovxKnob::init()
{
    valueFormat = "%.02f %s";
    motionTimer.SetOwner(this, OVX_KNOB_TIMER_ID);
}

ovxKnob::~ovxKnob()
{
    motionTimer.Stop();
    handleMaxImage.reset();
    handleMinImage.reset();
    rotateShadowImage.reset();
    overlayImage.reset();
    rotateImage.reset();
    backImage.reset();
}

float ovxKnob::movementWeightFromSkin(float x)
{
    // Below 0 or above about 1.1 the inertia would grow each tick instead of dying away.
    const float weight = 1.2f * x;
    if (!(weight >= 0.0f))
        return 0.0f;
    return weight < 1.05f ? weight : 1.05f;
}

bool ovxKnob::OnLoadBitmaps()
{
    if (backImage || rotateImage || overlayImage || rotateShadowImage)
        return false;
    handleMinImage = loadKnobImage(imageFolder, "knob_handle_min", type);
    handleMaxImage = loadKnobImage(imageFolder, "knob_handle_max", type);
    backImage = loadKnobImage(imageFolder, "knob_back", type);
    rotateImage = loadKnobImage(imageFolder, "knob_rotate", type);
    overlayImage = loadKnobImage(imageFolder, "knob_overlay", type);
    rotateShadowImage = loadKnobImage(imageFolder, "knob_rotateshadow", type);
    // The handle crossfade needs both looks at one size.
    if (handleMinImage && handleMaxImage &&
        (handleMinImage->GetWidth() != handleMaxImage->GetWidth() ||
         handleMinImage->GetHeight() != handleMaxImage->GetHeight()))
    {
        handleMinImage.reset();
        handleMaxImage.reset();
    }

    if ((!backImage || !rotateImage || !overlayImage) && !m_bMissingReported)
    {
        // Reported once, and never from inside a paint: the box waits for the event loop.
        m_bMissingReported = true;
        const int missingType = type;
        CallAfter([missingType]() { ovxMessage(wxOK | wxICON_ERROR, "Missing knob bitmaps for id %d", missingType); });
    }
    // The drawing size comes from the body; without it the knob has no size and stays undrawn.
    if (!rotateImage)
    {
        handleMinImage.reset();
        handleMaxImage.reset();
        backImage.reset();
        overlayImage.reset();
        rotateShadowImage.reset();
        return false;
    }
    cachedWidth = rotateImage->GetWidth() / 2;
    cachedHeight = rotateImage->GetHeight() / 2;
    return true;
}

void ovxKnob::OnApplyHslModifiers()
{
    if (!rotateImage || !overlayImage)
        return;
    rotateImage->modifyHsl(hue, saturation, 0.0f, 1.0f + lightness);
    overlayImage->modifyHsl(hue, saturation, 0.0f, 1.0f);
}

namespace
{
// The value model seen once per compose: asking whether Ctrl is held is a round trip to the
// display, so it is asked once and everything else is derived from the answer.
struct ValueView
{
    bool integer;
    float upper;
    float min;
    float max;
    float normalize(float x) const { return upper - min != 0.0f ? (x - min) / (upper - min) : 0.0f; }
    // The step the control reports for a stored value: the logical value rounded down, within the bounds.
    float step(float stored, bool inverted) const
    {
        const float logical = inverted ? min + (1.0f - normalize(stored)) * (upper - min) : stored;
        return std::max(std::min(std::floor(logical), std::floor(max)), std::ceil(min));
    }
};

ValueView viewOf(ovxKnob& k)
{
    const bool integer = k.isInteger();
    return {integer, integer ? k.maxValue + 1.0f : k.maxValue, k.minValue, k.maxValue};
}
}   // namespace

float ovxKnob::drawnPosition()
{
    const ValueView v = viewOf(*this);
    if (!v.integer)
        return v.normalize(value);
    // The step that is reported (the value rounded down), so that face and engine agree during a
    // drag; at rest, after the release snapped the value into its step, this is the step itself.
    const float n = v.normalize(v.step(value, inverted));
    return inverted ? 1.0f - n : n;
}

bool ovxKnob::OnDoComposeBitmap()
{
    if (!backBuffer || !rotateImage)
        return true;
    const float opacity = drawOpacity;
    if (backImage && opacity == 1.0f)
        backBuffer->alphaBlit(backImage.get(), 0, 0, 1.0f);

    const float a = drawnPosition();
    const float theta = valueToAngle(a);
    const float swept = 3.926875f - theta;
    backBuffer->drawRotated(rotateImage.get(), overlayImage.get(), rotateShadowImage.get(), swept, opacity);

    if (handleMinImage && handleMaxImage)
    {
        const float W = static_cast<float>(cachedWidth);
        const float r = 0.65f * W * 0.5f;
        const float cx = W * 0.5f + r * std::cos(theta);
        const float cy = W * 0.5f - r * std::sin(theta);
        const int hw = handleMinImage->GetWidth(), hh = handleMinImage->GetHeight();
        const int x = static_cast<int>(cx - static_cast<float>(hw / 2));
        const int y = static_cast<int>(cy - static_cast<float>(hh / 2));
        // A handle reaching outside the knob (a skin that does not fit it) is not drawn.
        if (x >= 0 && y >= 0 && x + hw <= backBuffer->GetWidth() && y + hh <= backBuffer->GetHeight())
            drawCrossfade(backBuffer.get(), handleMaxImage.get(), handleMinImage.get(), x, y, hw, hh, warpValue(a),
                          opacity);
    }
    return true;
}

// ---- drag, inertia and glide ----

void ovxKnob::startMotionTimer()
{
    if (!motionTimer.IsRunning())
        motionTimer.Start(10, wxTIMER_CONTINUOUS);
}

void ovxKnob::OnLeftDownHook(wxMouseEvent& event)
{
    const wxPoint screen = ClientToScreen(event.GetPosition());
    m_iCursorX = screen.x;
    m_iCursorY = screen.y;
    lastCursorX = screen.x;
    lastCursorY = screen.y;
    // A release before the first tick snaps to the step the knob is on, not to the top.
    lastSentInteger = getIntValue();
    m_bStepReported = false;
    startMotionTimer();
}

void ovxKnob::OnMouseMoveHook(wxMouseEvent& event)
{
    // The knob moves on its timer; the events only tell it where the cursor went.
    const wxPoint screen = ClientToScreen(event.GetPosition());
    m_iCursorX = screen.x;
    m_iCursorY = screen.y;
}

void ovxKnob::OnLeftUpHook(wxMouseEvent&)
{
    if (!isInteger())
        return;
    const float before = value;
    if (integerLocked)
        setValue(static_cast<float>(lastSentInteger) + 0.5f);
    else
        setValue(static_cast<float>(lastSentInteger) + 0.00001f);
    dirty = true;
    Refresh(false);
    // A snap that moved the knob off a value no whole step was reported for since the press (a Ctrl
    // click on 375.6, which the module still plays) is reported, so the module follows the knob.
    if (value != before && !m_bStepReported)
        postScrollEvent(getValue());
}

void ovxKnob::OnDoubleClickHook(wxMouseEvent&)
{
    if (!(static_cast<double>(defaultValue) < 1e18))
        return;
    gliding = true;
    glideTarget = defaultValue;
    m_bStepReported = false;
    startMotionTimer();
}

void ovxKnob::OnTimer(wxTimerEvent&)
{
    motionStep(m_iCursorX, m_iCursorY, isKeyDown(WXK_SHIFT));
    if (!dragging && !gliding && std::fabs(velocity) < 0.001f)
    {
        velocity = 0.0f;
        motionTimer.Stop();
    }
}

void ovxKnob::motionStep(int x, int y, bool shift)
{
    const bool integer = isInteger();
    const int dy = lastCursorY - y;
    lastCursorX = x;
    lastCursorY = y;

    float d = static_cast<float>(0.01 * dy);
    if (integer)
        d = d * (1.0f / std::max(1.0f, std::fabs(upperBound() - minValue))) * 5.0f;
    if (shift)
        d = d * 0.1f;
    if (!dragging)
        d = 0.0f;

    const double M = movementWeight;
    float h = static_cast<float>(velocity * (0.9 * M));
    if (!dragging && !gliding)
        h = static_cast<float>(h * (0.9 * M));
    velocity = integer ? d : static_cast<float>(h + (1.1 - M) * d);

    float o = warpValue(getValueNormalized());
    float t;
    if (gliding)
    {
        float q = normalize(glideTarget);
        if (inverted)
            q = 1.0f - q;
        t = warpValue(q) - o;
        if (integer)
        {
            gliding = false;
            velocity = t;
        }
        else if (std::fabs(static_cast<double>(t)) >= 0.005)
        {
            t = 0.4f * t;
            velocity = t;
        }
        else
        {
            velocity = t;
            gliding = false;
        }
    }
    else
        t = velocity;
    if (integer)
        velocity = 0.0f;

    o = unwarpPosition(o + t);
    const float u = inverted ? denormalize(1.0f - o) : denormalize(o);
    setValue(u);
    dirty = true;
    Refresh(false);

    if (integer)
    {
        const std::int32_t n = getIntValue();
        if (n == lastSentInteger)
            return;
        lastSentInteger = n;
        m_bStepReported = true;
    }
    else
    {
        // The panel is told a value between steps: its step is the one the panel now lies on.
        lastSentInteger = getIntValue();
        m_bStepReported = false;
    }
    postScrollEvent(u);
}

void ovxKnob::postScrollEvent(float v)
{
    wxWindow* parent = GetParent();
    if (!parent)
        return;
    // Positions beyond the integer range (a huge bound) are clamped rather than converted blindly.
    const double p = std::isfinite(v) ? std::clamp(static_cast<double>(v), -2147483647.0, 2147483647.0) : 0.0;
    wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, GetId(), static_cast<int>(p), 0);
    event.SetEventObject(this);
    parent->GetEventHandler()->AddPendingEvent(event);
}

void ovxKnob::sendChangeEvent()
{
    wxWindow* parent = GetParent();
    if (!parent)
        return;
    const double p = std::clamp(static_cast<double>(value), -2147483647.0, 2147483647.0);
    wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, GetId(), static_cast<int>(p), 0);
    event.SetEventObject(this);
    parent->GetEventHandler()->ProcessEvent(event);
}

// ---- XRC ----

bool ovxKnobXmlHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "ovxKnob");
}

void ovxKnobXmlHandler::applyMovementWeight(ovxKnob* knob)
{
    float weight = 0.0f;
    if (readNumber("MOVEMENT_WEIGHT", &weight))
        knob->movementWeight = ovxKnob::movementWeightFromSkin(weight);
}

wxObject* ovxKnobXmlHandler::DoCreateResource()
{
    ovxKnob* knob = createControl<ovxKnob>();
    applyLog(knob);
    applyMin(knob);
    applyMax(knob);
    applyValue(knob, true);
    applyBitmapPath(knob);
    applyType(knob);
    applyValuePrintf(knob);
    applyUnit(knob);
    applyIntegerLocked(knob);
    applyHslModifiers(knob);
    applyToolTip(knob);
    applyMidiAware(knob);
    applyMovementWeight(knob);
    return finishControl(knob);
}

// ---- film-strip helpers ----

ovxBitmap* ovxKnob::loadStrip(int stripType)
{
    for (const char* extension : {"png", "vzg"})
    {
        const wxString path =
            wxString::Format("%s/%s/filmstrip_%d.%s", g_installationPath, imageFolder, stripType, extension);
        if (wxFileName::FileExists(path))
            if (ovxBitmap* strip = ovxBitmap::loadShared(path))
                return strip;
    }
    return nullptr;
}

ovxBitmapPtr ovxKnob::loadStripDecoration(int stripType, int alternativeType)
{
    wxString family = wxString::Format("%d", alternativeType >= 0 ? alternativeType : stripType);
    family.RemoveLast();
    family += "x";
    const wxString candidates[] = {
        wxString::Format("%s/%s/filmstrip_%d_b.png", g_installationPath, imageFolder, stripType),
        wxString::Format("%s/%s/filmstrip_%d_b.vzg", g_installationPath, imageFolder, stripType),
        wxString::Format("%s/%s/filmstrip_%s_b.png", g_installationPath, imageFolder, family),
        wxString::Format("%s/%s/filmstrip_%s_b.vzg", g_installationPath, imageFolder, family),
    };
    for (const wxString& path : candidates)
    {
        if (!wxFileName::FileExists(path))
            continue;
        auto image = std::make_shared<ovxBitmap>(path, wxBITMAP_TYPE_ANY);
        if (image->IsOk())
            return image;
    }
    return {};
}

float ovxKnob::depthFactor(float effect) const
{
    return 1.0f - std::fabs(horizontalCentre - 50.0f) * effect / 50.0f;
}

float ovxKnob::stripPosition()
{
    const ValueView v = viewOf(*this);
    float p = v.normalize(value);
    if (v.integer)
    {
        // Two thirds from the step, one third from the continuous value, so the face rests near
        // the step's frame and moves a little within it. The step is the reported one.
        const float range = maxValue - minValue;
        const float s = range != 0.0f ? (v.step(value, inverted) - minValue) / range : 0.0f;
        p = (p + 2.0f * s) / 3.0f;
    }
    return warpValue(p);
}

void ovxKnob::drawStripFrame(const ovxBitmap* strip, int frames, int frameWidth, int frameHeight, int y, float p)
{
    if (!strip || !backBuffer || frames < 1 || !std::isfinite(p))
        return;
    const float x = static_cast<float>(frames - 1) * p;
    const float g = std::floor(x);
    const float weight = g + 1.0f - x;
    const int lo = static_cast<int>(std::clamp(g, 0.0f, static_cast<float>(frames - 1)));
    const int hi = std::min(lo + 1, frames - 1);
    backBuffer->crossfadeBlit(strip, strip, weight, 0, y, frameWidth, frameHeight, 0, lo * frameHeight, 0,
                              hi * frameHeight, drawOpacity);
}

ovxBitmapPtr ovxKnob::renderStripLabel(const wxString& text, int height, int y, float depth)
{
    const int W = cachedWidth;
    if (text.empty() || !backBuffer || W <= 0 || height <= 0)
        return {};
    auto label = std::make_shared<ovxBitmap>(W, height);
    label->alphaBlitRect(backBuffer.get(), 0, 0, W, height, 0, y, 1.0f);
    ovxBitmap doubled(2 * W, 2 * height);
    doubled.doubleFrom(label.get());
    {
        ovxMemoryDC dc(doubled);
        int tw = 0, th = 0;
        for (int s = 2 * height; s >= 2 * height - 8; --s)
        {
            dc.SetFont(*fontBunch->getFont(s, false));
            dc.GetTextExtent(text, &tw, &th);
            if (th <= 2 * height && tw <= 2 * W)
                break;
        }
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        const wxColour fg = GetForegroundColour();
        dc.SetTextForeground(wxColour(static_cast<unsigned char>(fg.Red() * depth),
                                      static_cast<unsigned char>(fg.Green() * depth),
                                      static_cast<unsigned char>(fg.Blue() * depth)));
        dc.DrawText(text, W - tw / 2, 1);
    }
    label->halveFrom(&doubled);
    label->setAlpha(1.0f);
    return label;
}

std::int32_t ovxStripLabelSize(long skinValue)
{
    return static_cast<std::int32_t>(std::clamp(skinValue, 1L, 63L));
}

std::int32_t ovxStripOffset(long skinValue)
{
    return static_cast<std::int32_t>(std::clamp(skinValue, -1024L, 1024L));
}
