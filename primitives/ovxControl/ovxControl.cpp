#include "ovxControl.h"

#include "ovxBitmapPixels.h"
#include "ovxFontBunch.h"
#include "ovxMemoryDC.h"
#include "ovxPlatformThreads.h"
#include "ovxPopupMenu.h"
#include "ovxTipWindow.h"
#include "ovxTrace.h"
#include "ovxSkinText.h"

#include <wx/dcclient.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

wxIMPLEMENT_DYNAMIC_CLASS(ovxControl, wxControl);

wxBEGIN_EVENT_TABLE(ovxControl, wxControl)
    EVT_PAINT(ovxControl::OnPaint)
    EVT_ERASE_BACKGROUND(ovxControl::OnEraseBackground)
    EVT_ENTER_WINDOW(ovxControl::OnMouseEnter)
    EVT_MOTION(ovxControl::OnMouseMotion)
    EVT_LEAVE_WINDOW(ovxControl::OnMouseLeave)
    EVT_LEFT_DOWN(ovxControl::OnLDown)
    EVT_LEFT_UP(ovxControl::OnLUp)
    EVT_LEFT_DCLICK(ovxControl::OnDoubleClick)
    EVT_KILL_FOCUS(ovxControl::OnLostFocus)
    EVT_TIMER(OVX_CONTROL_TIMER_ID, ovxControl::OnTimerLButUp)
    EVT_RIGHT_DOWN(ovxControl::OnRightDown)
    EVT_MOUSEWHEEL(ovxControl::OnMouseWheel)
    EVT_SIZE(ovxControl::OnSize)
    EVT_MOVE(ovxControl::OnMove)
    EVT_MOUSE_CAPTURE_LOST(ovxControl::OnCaptureLost)
wxEND_EVENT_TABLE()

namespace
{
// The one value tip of the process and the control whose MIDI learn menu opened last.
struct SharedState
{
    ovxCriticalSection tipLock;   // recursive: showValueTip with an empty format takes it again
    ovxTipWindow* tip = nullptr;
    ovxControl* menuControl = nullptr;
    ovxControl::KeyQuery keyQuery;
};

SharedState& shared()
{
    static SharedState* state = new SharedState;
    return *state;
}

// The value rule's float check: denormals become 0, non-finite values 0.5.
float checkedFloat(float x)
{
    if (x == 0.0f)
        return x;
    if (std::fpclassify(x) == FP_SUBNORMAL)
    {
        OVX_TRACE(OVX_LOG_BUG, "Number was denormal");
        return 0.0f;
    }
    if (!std::isfinite(x))
    {
        OVX_TRACE(OVX_LOG_BUG, "Number was not finite");
        return 0.5f;
    }
    return x;
}

// Whole numbers of floats without undefined conversions (bounds may be any number).
std::int32_t wholeOf(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<std::int32_t>(v);
}

// The platform's answer to "is this key held": the pointer's modifier state for Ctrl and Shift
// (reported by every GTK backend), the keyboard state for other keys.
bool defaultKeyQuery(int keyCode)
{
    const wxMouseState state = wxGetMouseState();
    if (keyCode == WXK_CONTROL)
        return state.ControlDown();
    if (keyCode == WXK_SHIFT)
        return state.ShiftDown();
    if (keyCode == WXK_ALT)
        return state.AltDown();
    return wxGetKeyState(static_cast<wxKeyCode>(keyCode));
}
} // namespace

// ---- construction ----

ovxControl::ovxControl()
{
    reset();
}

ovxControl::ovxControl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                       const wxValidator& validator, const wxString& name)
    : wxControl(parent, id, pos, size, style | wxNO_BORDER, validator, name)
{
    reset();
}

ovxControl::~ovxControl()
{
    // A press no release ended still holds the mouse (the panel went during a drag): the toolkit
    // keeps no capture for a window that is gone.
    if (HasCapture())
        ReleaseMouse();
    // Its edit ends with it: the host would keep the parameter touched.
    if (dragging && callback)
        callback->endEdit();
    dragging = false;
    delete timer;
    timer = nullptr;
    // Whoever owns it: the tip may be this control's child window.
    hideValueTip();
    {
        SharedState& s = shared();
        ovxCriticalSectionLocker hold(s.tipLock);
        if (s.menuControl == this)
            s.menuControl = nullptr;
    }
    delete fontBunch;
    fontBunch = nullptr;
    backBuffer.reset();
    reliefBitmap.reset();
}

void ovxControl::reset()
{
    imageFolder.clear();
    delete fontBunch;
    fontBunch = new ovxFontBunch(wxString());
    callback = nullptr;
    cachedWidth = 0;
    cachedHeight = 0;
    drawOpacity = 1.0f;
    dirty = true;
    backBuffer.reset();
    reliefBitmap.reset();
    parentBackground = nullptr;
    unit.clear();
    valueFormat = "%.02f %s";
    boundFloat = nullptr;
    boundInt = nullptr;
    boundFloat2 = nullptr;
    horizontalCentre = 50.0f;
    reliefBackground = false;
    reliefContrast = 0.5f;
    defaultValue = 1e20f;
    minValue = 0.0f;
    maxValue = 1.0f;
    value = 0.0f;
    type = -1;
    fLog = -1.0f;
    inputLocked = false;
    inverted = false;
    maxSet = false;
    minSet = false;
    integerLocked = false;
    delete timer;
    timer = nullptr;
    lastDragX = 0;
    lastDragY = 0;
    mouseX = 0;
    mouseY = 0;
    dragging = false;
    positionChanged = true;
    releaseDelay = 500;
    captureMouse = true;
    hue = 0.0f;
    saturation = 0.0f;
    lightness = 0.0f;
    hslPending = false;
    imagesLoaded = false;
    toolTipFormat.clear();
    midiLearnEnabled = false;
    midiAware = false;
    movementWeight = 0.0f;
}

// ---- value model ----

bool ovxControl::isKeyDown(int keyCode)
{
    SharedState& s = shared();
    return s.keyQuery ? s.keyQuery(keyCode) : defaultKeyQuery(keyCode);
}

ovxControl::KeyQuery ovxControl::setKeyQuery(KeyQuery query)
{
    KeyQuery previous = std::move(shared().keyQuery);
    shared().keyQuery = std::move(query);
    return previous;
}

bool ovxControl::isInteger()
{
    return integerLocked || isKeyDown(WXK_CONTROL);
}

float ovxControl::upperBound()
{
    return isInteger() ? maxValue + 1.0f : maxValue;
}

float ovxControl::normalize(float x)
{
    const float upper = upperBound();
    const float range = upper - minValue;
    // Equal bounds have no position inside them: the bottom.
    if (range == 0.0f)
        return 0.0f;
    // Bounds further apart than the largest float (a skin's -3e38 and 3e38) are measured in double:
    // in float the range is infinite and a position inside it 0 or NaN.
    if (!std::isfinite(range))
        return static_cast<float>((static_cast<double>(x) - minValue) / (static_cast<double>(upper) - minValue));
    return (x - minValue) / range;
}

float ovxControl::denormalize(float y)
{
    const float upper = upperBound();
    const float range = upper - minValue;
    if (!std::isfinite(range))
    {
        // As in normalize; the value of a position within 0..1 lies within the bounds, one beyond
        // them is held to the floats.
        const double v = minValue + static_cast<double>(y) * (static_cast<double>(upper) - minValue);
        const double largest = std::numeric_limits<float>::max();
        return static_cast<float>(v == v ? std::clamp(v, -largest, largest) : v);
    }
    return minValue + y * range;
}

float ovxControl::getValueNormalized()
{
    const float n = normalize(value);
    if (!minSet || !maxSet)
        return n;
    // A value set in integer mode lies up to 1 above maxValue once Ctrl is let go: its position is
    // the top, not beyond it (over a skin's tiny range, infinitely beyond).
    return std::clamp(n, 0.0f, 1.0f);
}

float ovxControl::getValue()
{
    if (inverted)
        return denormalize(1.0f - getValueNormalized());
    if (!minSet || !maxSet)
        return value;
    // As the position: within the bounds of the moment.
    return std::clamp(value, minValue, upperBound());
}

std::int32_t ovxControl::getIntValue()
{
    std::int32_t v = wholeOf(std::floor(static_cast<double>(getValue())));
    v = std::min(v, wholeOf(std::floor(static_cast<double>(maxValue))));
    v = std::max(v, wholeOf(std::ceil(static_cast<double>(minValue))));
    return v;
}

void ovxControl::setValue(float x)
{
    x = checkedFloat(x);
    const bool changed = value != x && IsEnabled();
    value = x;
    if (!maxSet || !minSet)
        return;
    const float upper = upperBound();
    if (value > upper)
        value = upper;
    if (!(value >= minValue))
        value = minValue;
    // The mirror's rounding may land beyond the far bound (a bottom of -10 mirrored to 0.10000038
    // over a top of 0.1): it is held to the bounds as the value was.
    if (inverted)
        value = std::clamp(denormalize(1.0f - getValueNormalized()), minValue, upper);
    if (boundFloat)
        *boundFloat = value;
    if (boundInt)
        *boundInt = wholeOf(value);
    if (boundFloat2)
        *boundFloat2 = value;
    if (changed)
    {
        dirty = true;
        requestRepaint();
        SharedState& s = shared();
        ovxCriticalSectionLocker hold(s.tipLock);
        if (s.tip && s.tip->owner == this)
            showValueTip();
    }
}

void ovxControl::setValueAndDefault(float x)
{
    setValue(x);
    defaultValue = x;
}

void ovxControl::setValueWithDefault(float x, float d)
{
    setValue(x);
    defaultValue = d;
}

bool ovxControl::resetToDefault()
{
    if (static_cast<double>(defaultValue) > 1e18)
        return false;
    setValue(defaultValue);
    return true;
}

void ovxControl::setRange(float low, float high, bool unbind)
{
    if (unbind)
    {
        boundFloat = nullptr;
        boundInt = nullptr;
        boundFloat2 = nullptr;
    }
    minSet = true;
    maxSet = true;
    if (low > high)
    {
        minValue = high;
        maxValue = low;
        inverted = true;
    }
    else
    {
        minValue = low;
        maxValue = high;
    }
    setValue(value);
}

void ovxControl::setMin(float x)
{
    minSet = true;
    if (!maxSet)
        minValue = x;
    else if (x > maxValue)
    {
        minValue = maxValue;
        maxValue = x;
        inverted = true;
    }
    else
        minValue = x;
}

void ovxControl::setMax(float x)
{
    maxSet = true;
    if (!minSet)
        maxValue = x;
    else if (x < minValue)
    {
        maxValue = minValue;
        minValue = x;
        inverted = true;
    }
    else
        maxValue = x;
}

namespace
{
// A warp whose growth e^fLog - 1 is no float (a strength beyond about 88.7): the same law in double
// precision, where e^fLog reaches to about 709, and beyond that its limit 1 + ln(x) / fLog (e^-fLog
// is then far below any float x).
float strongWarp(float x, float strength)
{
    if (!(x > 0.0f))
        return 0.0f;
    const double L = strength;
    const double growth = std::expm1(L);
    const double w = std::isinf(growth) ? 1.0 + std::log(double(x)) / L : std::log1p(double(x) * growth) / L;
    return static_cast<float>(std::max(0.0, w));
}

// Its inverse, (e^(pL) - 1) / (e^L - 1) written as e^((p - 1) L) (1 - e^(-pL)) / (1 - e^-L).
float strongUnwarp(float p, float strength)
{
    if (p >= 1.0f)
        return 1.0f;
    const double L = strength;
    return static_cast<float>(std::exp((double(p) - 1.0) * L) * -std::expm1(-double(p) * L) / -std::expm1(-L));
}
} // namespace

// Where the growth e^fLog - 1 is no float or rounds to nothing (a strength below about 6e-8), the
// law is followed in a form that holds there: a strong warp as above, a faint one as the straight
// line it tends to; the quotients as written would give an infinite or undefined position (a
// knob's pointer at no angle) or one stuck at an end.
float ovxControl::warpValue(float x) const
{
    // A strength of 0 is the limit of the warp: linear.
    if (!(fLog > 0.0f))
        return x;
    const float growth = std::exp(fLog) - 1.0f;
    if (growth == 0.0f)
        return x;
    if (std::isinf(growth))
        return strongWarp(x, fLog);
    const float argument = x * growth + 1.0f;
    if (!(argument > 0.0f))
        return 0.0f;
    return std::log(argument) / fLog;
}

float ovxControl::unwarpPosition(float p) const
{
    if (!(fLog > 0.0f))
        return fLog == 0.0f ? std::clamp(p, 0.0f, 1.0f) : p;
    const float growth = std::exp(fLog) - 1.0f;
    const float x = growth == 0.0f      ? p
                    : std::isinf(growth) ? strongUnwarp(p, fLog)
                                         : (std::exp(p * fLog) - 1.0f) / growth;
    if (!(x > 0.0f))
        return 0.0f;
    return x > 1.0f ? 1.0f : x;
}

float ovxControl::valueToAngle(float x)
{
    return 3.926875f - warpValue(x) * 4.7122498f;
}

// ---- setters ----

void ovxControl::setBitmapPath(const wxString& folder)
{
    imageFolder = folder;
    if (imageFolder.EndsWith("/"))
        imageFolder.RemoveLast();
    else if (imageFolder.EndsWith("\\"))
        imageFolder.RemoveLast();
    loadImages();
}

void ovxControl::setType(std::int32_t t)
{
    type = t;
    OnTypeChanged(t);
    loadImages();
}

void ovxControl::loadImages()
{
    if (type < 0 || imageFolder.empty())
        return;
    const bool ok = OnLoadBitmaps();
    if (hslPending)
    {
        OnApplyHslModifiers();
        hslPending = false;
    }
    if (ok)
        imagesLoaded = true;
}

void ovxControl::setHslModifiers(const wxString& text)
{
    // Up to three numbers as "%f %f %f" scans them; the first that is missing ends the scan.
    float values[3] = {0.0f, 0.0f, 0.0f};
    wxString rest = text;
    for (float& v : values)
    {
        double parsed = 0.0;
        std::size_t end = 0;
        if (!ovxReadNumber(rest, &parsed, &end))
            break;
        v = static_cast<float>(parsed);
        rest = rest.Mid(end);
    }
    hue = values[0];
    saturation = values[1];
    lightness = values[2];
    hslPending = true;
    OnApplyHslModifiers();
    hslPending = false;
}

void ovxControl::setToolTip(const wxString& format, bool showNow)
{
    toolTipFormat = format;
    if (showNow)
        showValueTip();
}

void ovxControl::refresh(bool immediate)
{
    dirty = true;
    requestRepaint();
    if (immediate && GetHandle())
        Update();
}

void ovxControl::requestRepaint()
{
    if (GetHandle())
        Refresh();
}

// ---- hooks with a base behaviour ----

void ovxControl::OnDrawOverlay(wxDC&)
{
}

void ovxControl::OnFocusLostHook(wxFocusEvent&)
{
}

void ovxControl::OnLeftDownHook(wxMouseEvent&)
{
}

void ovxControl::OnRightClickHook(wxMouseEvent&)
{
}

void ovxControl::OnLeftUpHook(wxMouseEvent&)
{
}

void ovxControl::OnMouseMoveHook(wxMouseEvent&)
{
}

void ovxControl::OnDoubleClickHook(wxMouseEvent&)
{
}

void ovxControl::OnLeaveHook(wxMouseEvent&)
{
}

bool ovxControl::OnMouseWheelHook(wxMouseEvent&)
{
    return false;
}

bool ovxControl::OnTypeChanged(std::int32_t)
{
    return true;
}

bool ovxControl::OnDrawBackground()
{
    if (!backBuffer)
        return false;
    const ovxBitmapPtr panel = parentBackground ? *parentBackground : ovxBitmapPtr();
    if (panel && panel->IsOk())
    {
        const wxPoint at = GetPosition();
        backBuffer->copyRectRows(panel.get(), 0, 0, backBuffer->GetWidth(), backBuffer->GetHeight(), at.x, at.y);
    }
    else
        backBuffer->fill(GetBackgroundColour(), true);
    return true;
}

bool ovxControl::Enable(bool enable)
{
    dirty = true;
    requestRepaint();
    return wxControl::Enable(enable);
}

wxSize ovxControl::DoGetBestSize() const
{
    if (cachedWidth != 0 && cachedHeight != 0)
        return wxSize(cachedWidth, cachedHeight);
    return GetSize();
}

// ---- painting ----

void ovxControl::composeBackBuffer()
{
    const ovxBitmapPtr panel = parentBackground ? *parentBackground : ovxBitmapPtr();
    if (reliefBackground && !reliefBitmap && panel && panel->IsOk())
        makeRelief();
    if (backBuffer && !dirty)
        return;
    if (cachedWidth == 0 || cachedHeight == 0)
    {
        OVX_SCOPE("ovxControl::OnPaint");
        GetSize(&cachedWidth, &cachedHeight);
    }
    if (cachedWidth <= 0 || cachedHeight <= 0 || !imagesLoaded)
        return;   // dirty stays set, so a later paint composes
    drawOpacity = IsEnabled() ? 1.0f : 0.33f;
    loadImages();
    if (!backBuffer)
    {
        OVX_SCOPE("ovxControl::OnPaint");
        backBuffer = std::make_shared<ovxBitmap>(cachedWidth, cachedHeight);
    }
    if (imagesLoaded)
    {
        OnDrawBackground();
        OnDoComposeBitmap();
        applyRelief();
        dirty = false;
        positionChanged = false;
    }
}

void ovxControl::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    composeBackBuffer();
    if (backBuffer && backBuffer->IsOk())
    {
        dc.DrawBitmap(backBuffer->asWxBitmap(), 0, 0, false);
        OnDrawOverlay(dc);
    }
}

void ovxControl::OnEraseBackground(wxEraseEvent&)
{
    // Nothing is erased: the back buffer covers the control.
}

void ovxControl::makeRelief()
{
    const ovxBitmapPtr panel = parentBackground ? *parentBackground : ovxBitmapPtr();
    if (!panel || !panel->IsOk())
        return;
    if (cachedWidth == 0 || cachedHeight == 0)
        GetSize(&cachedWidth, &cachedHeight);
    reliefBitmap = std::make_shared<ovxBitmap>(cachedWidth, cachedHeight);
    const wxPoint at = GetPosition();
    reliefBitmap->copyRectRows(panel.get(), 0, 0, reliefBitmap->GetWidth(), reliefBitmap->GetHeight(), at.x, at.y);
    reliefBitmap->toRelief(reliefContrast);
}

void ovxControl::applyRelief()
{
    if (reliefBitmap && backBuffer)
        backBuffer->reliefBlit(reliefBitmap.get());
}

void ovxControl::drawCrossfade(ovxBitmap* background, const ovxBitmap* a, const ovxBitmap* b, int x, int y, int w,
                               int h, float fade, float opacity)
{
    using namespace ovxPixels;
    if (background == nullptr || !background->isReady())
    {
        OVX_TRACE(OVX_LOG_ERROR, "Could not access raw data of bitmap pBackground");
        return;
    }
    if (a == nullptr || !a->isReady())
    {
        OVX_TRACE(OVX_LOG_ERROR, "Could not access raw data of bitmap pA");
        return;
    }
    if (b == nullptr || !b->isReady())
    {
        OVX_TRACE(OVX_LOG_ERROR, "Could not access raw data of bitmap pB");
        return;
    }
    // The caller promises a rectangle inside every bitmap; one that is not is cut to fit rather
    // than read or written past a store.
    if (x < 0 || y < 0)
        return;
    w = std::min({w, background->GetWidth() - x, a->GetWidth(), b->GetWidth()});
    h = std::min({h, background->GetHeight() - y, a->GetHeight(), b->GetHeight()});
    const float rest = 1.0f - fade;
    for (int i = 0; i < h; ++i)
    {
        unsigned char* g = background->rowPixels(y + i) + 4 * x;
        const unsigned char* pa = a->rowPixels(i);
        const unsigned char* pb = b->rowPixels(i);
        for (int j = 0; j < w; ++j, g += 4, pa += 4, pb += 4)
        {
            const float weight = (pa[A] * fade + pb[A] * rest) / 255.0f;
            for (int c = 0; c < 3; ++c)
            {
                float mixed = (pa[c] * fade + pb[c] * rest) * weight + (1.0f - weight) * g[c];
                if (opacity != 1.0f)
                    mixed = mixed * opacity + g[c] * (1.0f - opacity);
                g[c] = clampByte(mixed);
            }
        }
    }
}

void ovxControl::drawCrossfade(ovxBitmapPtr background, ovxBitmapPtr a, ovxBitmapPtr b, int x, int y, int w, int h,
                               float fade, float opacity)
{
    drawCrossfade(background.get(), a.get(), b.get(), x, y, w, h, fade, opacity);
}

void ovxControl::drawMultilineText(wxDC& dc, const wxString& text, int x, int y, int lineHeight)
{
    wxString rest = text;
    for (;;)
    {
        const int end = rest.Find('\n');
        dc.DrawText(end == wxNOT_FOUND ? rest : rest.Left(end), x, y);
        if (end == wxNOT_FOUND)
            break;
        rest = rest.Mid(end + 1);
        y += lineHeight;
    }
}

// ---- timer ----

void ovxControl::startTimer(std::int32_t milliseconds)
{
    delete timer;
    timer = nullptr;
    if (milliseconds < 0)
        return;
    timer = new wxTimer(this, OVX_CONTROL_TIMER_ID);
    if (!timer->Start(milliseconds, wxTIMER_ONE_SHOT))
        OVX_TRACE(OVX_LOG_ERROR, "Could not start timer");
}

void ovxControl::OnTimerLButUp(wxTimerEvent&)
{
    OVX_SCOPE("ovxControl::OnTimerLButUp");
    // A one-shot timer is no longer touched by the toolkit once its event is delivered.
    delete timer;
    timer = nullptr;
    wxMouseEvent up(wxEVT_LEFT_UP);
    OnLUp(up);
}

// ---- value tip ----

wxString ovxControl::valueTipText()
{
    const double v = isInteger() ? static_cast<double>(getIntValue()) : static_cast<double>(getValue());
    return ovxFormatValueTip(toolTipFormat, v);
}

void ovxControl::showValueTip()
{
    SharedState& s = shared();
    ovxCriticalSectionLocker hold(s.tipLock);
    if (toolTipFormat.empty())
    {
        hideValueTip();
        return;
    }
    if (!GetHandle())
        return;
    const wxString text = valueTipText();
    wxCoord textWidth = 0;
    wxCoord textHeight = 0;
    {
        ovxBitmap probe(1, 1);
        ovxMemoryDC dc(probe);
        dc.SetFont(*fontBunch->getFont(12, false));
        dc.GetMultiLineTextExtent(text, &textWidth, &textHeight);
    }
    const wxPoint position = ClientToScreen(wxPoint(mouseX, mouseY)) + wxPoint(25, 0);
    auto* picture = new ovxBitmap(textWidth + 8, textHeight + 8);
    picture->tintRect(*wxWHITE, 0, 0, 10000, 10000, 1.0f);
    picture->drawBorder(*wxBLACK);
    {
        ovxMemoryDC dc(*picture);
        dc.SetFont(*fontBunch->getFont(12, false));
        dc.SetTextForeground(*wxBLACK);
        dc.SetBackgroundMode(wxTRANSPARENT);
        drawMultilineText(dc, text, 4, 4, 12);
    }
    if (s.tip)
        s.tip->setTip(picture, position, true, this);
    else
        s.tip = new ovxTipWindow(this, picture, position, this);
}

void ovxControl::hideValueTip()
{
    SharedState& s = shared();
    ovxCriticalSectionLocker hold(s.tipLock);
    if (s.tip)
    {
        ovxTipWindow* tip = s.tip;
        s.tip = nullptr;
        tip->Hide();
        tip->Destroy();
    }
}

ovxControl* ovxControl::valueTipOwner()
{
    SharedState& s = shared();
    ovxCriticalSectionLocker hold(s.tipLock);
    return s.tip ? s.tip->owner : nullptr;
}

ovxTipWindow* ovxControl::valueTipWindow()
{
    SharedState& s = shared();
    ovxCriticalSectionLocker hold(s.tipLock);
    return s.tip;
}

ovxControl* ovxControl::takeMenuControl()
{
    SharedState& s = shared();
    ovxCriticalSectionLocker hold(s.tipLock);
    ovxControl* control = s.menuControl;
    s.menuControl = nullptr;
    return control;
}

void ovxControl::adoptNotebookBackground()
{
    for (wxWindow* ancestor = GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
    {
        // The language's checked cast: the toolkit's macro casts down before it checks the class.
        auto* notebook = dynamic_cast<wxNotebook*>(ancestor);
        if (notebook == nullptr)
            continue;
        OVX_TRACE(OVX_LOG_VERBOSE, "Slider (...)parent is a notebook.");
        const wxColour colour = notebook->GetThemeBackgroundColour();
        if (colour.IsOk())
        {
            OVX_TRACE(OVX_LOG_VERBOSE, "Adjusting background color");
            SetBackgroundColour(colour);
        }
        break;
    }
}

// ---- mouse, focus, size and position ----

void ovxControl::OnLDown(wxMouseEvent& event)
{
    OVX_SCOPE("ovxControl::OnLDown");
    if (dragging)
    {
        wxFocusEvent lost(wxEVT_KILL_FOCUS);
        OnLostFocus(lost);
    }
    if (inputLocked)
        return;
    if (GetHandle())
        SetFocus();
    dragging = true;
    if (callback)
        callback->beginEdit();
    OnLeftDownHook(event);
    if (captureMouse && GetHandle() && !HasCapture())
        CaptureMouse();
}

void ovxControl::OnLUp(wxMouseEvent& event)
{
    OVX_SCOPE("ovxControl::OnLUp");
    if (!dragging)
    {
        OVX_TRACE(OVX_LOG_VERBOSE, "Mouse was not clicked");
        return;
    }
    OnLeftUpHook(event);
    if (callback)
        callback->endEdit();
    // Only the capture this control took: releasing another window's would break its drag.
    if (captureMouse && HasCapture())
        ReleaseMouse();
    dragging = false;
    if (mouseX < 0 || mouseX > cachedWidth || mouseY < 0 || mouseY > cachedHeight)
        hideValueTip();
}

void ovxControl::OnMouseMotion(wxMouseEvent& event)
{
    if (dragging)
    {
        if (inputLocked)
        {
            wxMouseEvent up(wxEVT_LEFT_UP);
            OnLUp(up);
            return;
        }
        if (!event.LeftIsDown())
        {
            OVX_TRACE(OVX_LOG_BUG, "Missing a mouse up event. Forcing...");
            wxMouseEvent up(wxEVT_LEFT_UP);
            OnLUp(up);
        }
    }
    mouseX = event.GetX();
    mouseY = event.GetY();
    if (callback)
        callback->whileEditing();
    OnMouseMoveHook(event);
    lastDragX = mouseX;
    lastDragY = mouseY;
    showValueTip();
}

void ovxControl::OnMouseEnter(wxMouseEvent& event)
{
    mouseX = event.GetX();
    mouseY = event.GetY();
}

void ovxControl::OnMouseLeave(wxMouseEvent& event)
{
    mouseX = event.GetX();
    mouseY = event.GetY();
    if (!dragging)
        hideValueTip();
    OnLeaveHook(event);
}

void ovxControl::OnDoubleClick(wxMouseEvent& event)
{
    OVX_SCOPE("ovxControl::OnDoubleClick");
    OnDoubleClickHook(event);
}

void ovxControl::OnLostFocus(wxFocusEvent& event)
{
    OVX_SCOPE("ovxControl::OnLostFocus");
    OnFocusLostHook(event);
    wxMouseEvent up(wxEVT_LEFT_UP);
    OnLUp(up);
    hideValueTip();
    event.Skip();
}

void ovxControl::OnRightDown(wxMouseEvent& event)
{
    hideValueTip();
    if (!handlesRightClick())
    {
        if (midiLearnEnabled && midiAware)
        {
            auto* menu = new wxMenu;
            menu->Append(XRCID("IDS_OVX_CONTROL_MIDI_LEARN"), wxGetTranslation("Midi learn..."), wxString());
            menu->Append(XRCID("IDS_OVX_CONTROL_MIDI_CLEAR"), wxGetTranslation("Midi clear"), wxString());
            {
                SharedState& s = shared();
                ovxCriticalSectionLocker hold(s.tipLock);
                s.menuControl = this;
            }
            ovxPopupMenu::show(this, menu);
        }
        else
            passRightClickToParent(event);
    }
    OnRightClickHook(event);
}

void ovxControl::passRightClickToParent(wxMouseEvent& event)
{
    wxWindow* parent = GetParent();
    if (parent == nullptr)
        return;
    const wxPoint inParent = parent->ScreenToClient(ClientToScreen(event.GetPosition()));
    event.SetPosition(inParent);
    parent->GetEventHandler()->ProcessEvent(event);
}

void ovxControl::OnMouseWheel(wxMouseEvent& event)
{
    if (!OnMouseWheelHook(event) && GetParent())
        GetParent()->GetEventHandler()->ProcessEvent(event);
}

void ovxControl::OnSize(wxSizeEvent& event)
{
    dirty = true;
    event.Skip();
}

void ovxControl::OnMove(wxMoveEvent& event)
{
    dirty = true;
    positionChanged = true;
    const wxWindow* parent = GetParent();
    const int parentWidth = parent ? parent->GetSize().GetWidth() : 0;
    if (parentWidth > 0)
    {
        const float centre = (event.GetPosition().x + GetSize().GetWidth() / 2) * 100.0f / parentWidth;
        horizontalCentre = std::clamp(centre, 0.0f, 100.0f);
    }
    else
        horizontalCentre = 0.0f;   // no parent width, no position across it
    event.Skip();
}

void ovxControl::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The drag ends at the next motion, which finds the button up.
}
