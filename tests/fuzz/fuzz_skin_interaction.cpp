// A player's hands on controls made from a damaged skin. The input is the property texts as the
// xrc_properties target reads them (zero-separated, in the order of ovxFuzzProperties), ended early
// by a byte 0x01 or after the last one; the bytes after them are a sequence of interactions, played
// into one control of every class through its event handler chain as the toolkit delivers them:
// presses, drags, releases, hovers, double and right clicks, the wheel, keys, Ctrl, Shift and Alt
// held or let go, the motion and release timers' ticks, focus and capture lost, entering and
// leaving, moves and resizes (to nothing and to sizes no store holds), a value, a normalised value,
// a default and a range set from the host's side, enabling and disabling, and real paints. The
// controls are drawn with the test skin (the build's testskin, copied into the scratch folder's
// "skins"), so that they have faces to compose and drag.
//
// Promises checked after every interaction (and every timer tick): the value, its bounds and the
// normalised value are numbers; once a control has both bounds, the value it reports lies within
// them as they are at the moment and the normalised value within 0..1; once the host has also set
// a value, the value it stores and what a bound variable receives lie within them too, up to
// integer mode's upper bound, maxValue + 1, once Ctrl has been held (the class holds a value to the
// bound of the moment it is set, and letting go of the key moves the bound). The face composes. A
// crash, a sanitizer report or a failed toolkit check is a finding of its own.
//
// Left out: nothing here waits on a dialog or on a popup's own loop. The drop-down's file picker
// and the in-place editor of its labels are modal dialogs; both are replaced by ones that answer
// "none" at once. The right-click menus (MIDI learn, the graph's zoom) are handed to a presenter
// that drops them. The drop-down's popup list has no loop of its own and opens as it would.
// Needs a display (tools/fuzz.sh starts a private one when there is none).

#include "ovxFuzzSkin.h"

#include "ovxPopupMenu.h"

#include <wx/menu.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

namespace
{
// The properties end at this byte (or after the last property).
constexpr int kPropertiesEnd = 0x01;
// Interactions played into each control, at most; ticks of a timer at once, at most.
constexpr int kMaxInteractions = 48;
constexpr int kMaxTicks = 24;

// The interactions' bytes, read on past their end as zeros.
class Reader
{
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool done() const { return m_at >= m_size; }
    std::uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::uint16_t word()
    {
        const std::uint16_t low = byte();
        return static_cast<std::uint16_t>(low | (byte() << 8));
    }
    // A coordinate: one byte for -16..223 (over the control and just outside it), or after 0xf0 and
    // up two bytes for any 16-bit position.
    int coordinate()
    {
        const int b = byte();
        return b < 0xf0 ? b - 16 : static_cast<std::int16_t>(word());
    }
    // A size: one byte for 0..239, or after 0xf0 and up two bytes for 0..65535.
    int extent()
    {
        const int b = byte();
        return b < 0xf0 ? b : word();
    }
    // Any float, its bits as given (NaN, infinities, denormals and huge values included).
    float anyFloat()
    {
        std::uint32_t bits = word();
        bits |= static_cast<std::uint32_t>(word()) << 16;
        float x;
        std::memcpy(&x, &bits, sizeof x);
        return x;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// The keys the fuzzer holds down, answered in place of the platform's key query.
std::set<int>& heldKeys()
{
    static std::set<int> held;
    return held;
}

// Keys a player presses over a control, by the first byte's value; others stand for themselves.
const int kKeys[] = {WXK_UP,     WXK_DOWN,   WXK_LEFT,  WXK_RIGHT,  WXK_PAGEUP, WXK_PAGEDOWN, WXK_HOME,
                     WXK_END,    WXK_RETURN, WXK_ESCAPE, WXK_TAB,   WXK_SPACE,  WXK_DELETE,   WXK_BACK,
                     WXK_NUMPAD_ADD, WXK_NUMPAD_SUBTRACT, WXK_F1, WXK_CONTROL, WXK_SHIFT, WXK_ALT, WXK_MENU};
const int kModifiers[] = {WXK_CONTROL, WXK_SHIFT, WXK_ALT};

bool deliver(wxWindow* window, wxEvent& event)
{
    event.SetEventObject(window);
    event.SetId(window->GetId());
    return window->GetEventHandler()->ProcessEvent(event);
}

bool deliver(wxWindow* window, wxEvent&& event)
{
    return deliver(window, event);
}

// A timer's event carries the timer's id, which picks its handler: delivered as it is.
void tick(wxWindow* window, wxTimer& timer)
{
    wxTimerEvent event(timer);
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

void mouse(wxWindow* window, wxEventType type, int x, int y, bool leftDown)
{
    wxMouseEvent event(type);
    event.SetPosition(wxPoint(x, y));
    event.m_leftDown = leftDown;
    event.SetControlDown(heldKeys().count(WXK_CONTROL) > 0);
    event.SetShiftDown(heldKeys().count(WXK_SHIFT) > 0);
    event.SetAltDown(heldKeys().count(WXK_ALT) > 0);
    deliver(window, event);
}

// The player's and the host's state that lasts over one control's interactions.
struct Play
{
    bool leftDown = false;
    bool ctrlHeld = false;   // Ctrl was held at some time: integer mode came and went
    bool valueHeld = false;   // the host set a value (or a range) since the control was made
    float boundFloat = 0.0f;
    std::int32_t boundInt = 0;
};

// The class being played, named with a broken promise.
const char* g_playing = "";
#define OVX_PROMISE(condition)                                                                       \
    do                                                                                               \
    {                                                                                                \
        if (!(condition))                                                                            \
            std::fprintf(stderr, "%s (value %g, bounds %g..%g): ", g_playing, control.value,       \
                         control.minValue, control.maxValue);                                       \
        OVX_FUZZ_CHECK(condition);                                                                   \
    } while (0)

void checkPromises(ovxControl& control, const Play& play)
{
    OVX_PROMISE(std::isfinite(control.getValue()));
    OVX_PROMISE(std::isfinite(control.upperBound()));
    OVX_PROMISE(std::isfinite(control.getValueNormalized()));
    control.getIntValue();
    if (!control.minSet || !control.maxSet)
        return;
    // What a control with both bounds reports lies within them as they are at the call. The
    // logical value of an inverted control is mirrored back through the normalised value; a
    // rounding of the mirror may leave the bounds by an ulp of the range.
    const float low = control.minValue;
    const float upper = control.upperBound();
    const float slack = 4.0f * std::numeric_limits<float>::epsilon() * std::max(std::fabs(low), std::fabs(upper));
    const float reported = control.getValue();
    OVX_PROMISE(reported >= low - slack && reported <= upper + slack);
    const float normalised = control.getValueNormalized();
    OVX_PROMISE(normalised >= 0.0f && normalised <= 1.0f);
    // The stored value is held to the bounds by a value set once both are set (a skin may give a
    // value before its bounds: the meter's handler reads it first, and bounds set later leave it
    // be), to the bound of the moment it is set: while Ctrl has been held, up to integer mode's
    // maxValue + 1.
    if (!play.valueHeld)
        return;
    const bool integerMayChange = play.ctrlHeld && !control.integerLocked;
    const float high = integerMayChange ? control.maxValue + 1.0f : upper;
    OVX_PROMISE(control.value >= low && control.value <= high);
    if (control.boundFloat)
        OVX_PROMISE(std::isfinite(play.boundFloat) && play.boundFloat >= low && play.boundFloat <= high);
}

// Plays one interaction from the reader into the control.
void interact(ovxControl& control, Reader& in, Play& play)
{
    wxWindow* window = &control;
    const std::uint8_t what = in.byte();
    switch (what % 24)
    {
    case 0:   // a press
    case 1:   // a drag, twice as often: the knob family moves by them
    case 2:
    case 3:   // a release
    case 4:   // a double click's second press
    case 5:   // a right click
    {
        static const wxEventType types[] = {wxEVT_LEFT_DOWN, wxEVT_MOTION,      wxEVT_MOTION,
                                            wxEVT_LEFT_UP,   wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN};
        const wxEventType type = types[what % 24];
        const int x = in.coordinate(), y = in.coordinate();
        if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_UP)
            play.leftDown = type == wxEVT_LEFT_DOWN;
        mouse(window, type, x, y, play.leftDown || type == wxEVT_LEFT_DCLICK);
        if (type == wxEVT_RIGHT_DOWN)
            mouse(window, wxEVT_RIGHT_UP, x, y, play.leftDown);
        break;
    }
    case 6:
    {
        wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
        wheel.SetPosition(wxPoint(in.coordinate(), in.coordinate()));
        wheel.m_wheelRotation = static_cast<std::int16_t>(in.word());
        wheel.m_wheelDelta = in.byte();
        wheel.m_wheelAxis = (in.byte() & 1) ? wxMOUSE_WHEEL_HORIZONTAL : wxMOUSE_WHEEL_VERTICAL;
        wheel.m_leftDown = play.leftDown;
        deliver(window, wheel);
        break;
    }
    case 7:
    {
        const std::uint8_t b = in.byte();
        const int code = b < std::size(kKeys) ? kKeys[b] : b;
        for (wxEventType type : {wxEVT_KEY_DOWN, wxEVT_CHAR, wxEVT_KEY_UP})
        {
            wxKeyEvent key(type);
            key.m_keyCode = code;
            key.m_uniChar = code < WXK_START ? code : 0;
            key.SetControlDown(heldKeys().count(WXK_CONTROL) > 0);
            key.SetShiftDown(heldKeys().count(WXK_SHIFT) > 0);
            deliver(window, key);
        }
        break;
    }
    case 8:
    {
        const int key = kModifiers[in.byte() % std::size(kModifiers)];
        if (!heldKeys().erase(key))
            heldKeys().insert(key);
        if (key == WXK_CONTROL)
            play.ctrlHeld = true;
        break;
    }
    case 9:
    case 10:
    {
        // The motion timer's ticks (the knob family's drag, inertia and glide), then the release
        // timer's and the drop-down's selection timer's, as far as they run.
        const int ticks = 1 + in.byte() % kMaxTicks;
        for (int i = 0; i < ticks; ++i)
        {
            if (auto* knob = dynamic_cast<ovxKnob*>(&control))
                tick(window, knob->motionTimer);
            checkPromises(control, play);
        }
        if (control.timer)
            tick(window, *control.timer);
        if (auto* dropDown = dynamic_cast<ovxDropDown*>(&control); dropDown && dropDown->selectionTimer.IsRunning())
            tick(window, dropDown->selectionTimer);
        break;
    }
    case 11:
    {
        wxFocusEvent lost(wxEVT_KILL_FOCUS);
        deliver(window, lost);
        break;
    }
    case 12:
    {
        wxMouseCaptureLostEvent lost;
        deliver(window, lost);
        break;
    }
    case 13:
    {
        const int x = in.coordinate(), y = in.coordinate();
        mouse(window, (in.byte() & 1) ? wxEVT_LEAVE_WINDOW : wxEVT_ENTER_WINDOW, x, y, play.leftDown);
        break;
    }
    case 14:
    {
        // A resize as the panel's layout makes it, and its event at once (no loop runs here).
        const wxSize size(in.extent(), in.extent());
        control.SetSize(size);
        deliver(window, wxSizeEvent(size));
        break;
    }
    case 15:
    {
        const wxPoint at(in.coordinate(), in.coordinate());
        control.Move(at);
        deliver(window, wxMoveEvent(at));
        break;
    }
    case 16:
        control.setValue(in.anyFloat());
        play.valueHeld = true;
        break;
    case 17:
    {
        // A normalised value from the host, a little beyond both ends too.
        const float p = static_cast<float>(in.word()) / 65535.0f * 1.5f - 0.25f;
        control.setValue(control.denormalize(p));
        play.valueHeld = true;
        break;
    }
    case 18:
    {
        const float x = in.anyFloat(), d = in.anyFloat();
        control.setValueWithDefault(x, d);
        control.resetToDefault();
        play.valueHeld = true;
        break;
    }
    case 19:
    {
        // The module panels' range: finite bounds (a parameter's own), in either order.
        const float low = in.anyFloat(), high = in.anyFloat();
        if (std::isfinite(low) && std::isfinite(high))
        {
            control.setRange(low, high, (in.byte() & 1) != 0);
            play.valueHeld = true;
        }
        break;
    }
    case 20:
        control.Enable((in.byte() & 1) != 0);
        break;
    case 21:
    {
        // A real paint: the toolkit draws what was asked for at once.
        control.Refresh();
        control.Update();
        break;
    }
    case 22:
    {
        // The host's switches: a button's state (with or without the click it would be), a
        // drop-down's items and selection, MIDI learn.
        const std::uint8_t b = in.byte();
        if (auto* button = dynamic_cast<ovxPushButton*>(&control))
            button->setValue((b & 1) != 0, (b & 2) != 0);
        else if (auto* dropDown = dynamic_cast<ovxDropDown*>(&control))
        {
            if (b & 1)
                dropDown->addItem(wxString::Format("item %d", b), b, (b & 2) != 0);
            else
                dropDown->selectByNumber(b >> 1);
        }
        control.midiLearnEnabled = (b & 4) != 0;
        break;
    }
    default:
        control.setValueAndDefault(in.anyFloat());
        play.valueHeld = true;
        break;
    }
}

// Every control class made from the properties and played the interactions.
void playInput(wxPanel* panel, const std::uint8_t* data, std::size_t size)
{
    std::size_t used = 0;
    const std::string properties = ovxFuzzPropertiesOf(data, size, kPropertiesEnd, &used);
    for (const ovxFuzzControlClass& control : ovxFuzzControls)
    {
        heldKeys().clear();
        g_playing = control.name;
        wxObject* made = ovxFuzzLoadControl(panel, control.name, properties);
        OVX_FUZZ_CHECK(made != nullptr);
        if (auto* skinned = dynamic_cast<ovxControl*>(made))
        {
            Play play;
            skinned->bindFloat(&play.boundFloat);
            skinned->bindInt(&play.boundInt);
            skinned->composeBackBuffer();
            checkPromises(*skinned, play);
            Reader in(data + used, size - used);
            for (int i = 0; i < kMaxInteractions && !in.done(); ++i)
            {
                interact(*skinned, in, play);
                skinned->composeBackBuffer();
                checkPromises(*skinned, play);
            }
            // What the controls posted to the panel.
            wxTheApp->ProcessPendingEvents();
        }
        if (auto* window = dynamic_cast<wxWindow*>(made))
            window->Destroy();
        ovxControl::hideValueTip();
        // The display's events of the windows made, shown, painted and closed, and the windows the
        // controls closed: a turn of the loop, once the control and its timers are gone (while it
        // lives, only the interactions move it). Left queued, the events would pile up without end.
        wxYield();
    }
    heldKeys().clear();
}

// The toolkit, started once with everything the interactions need. Its start and its caches of
// the first paints, popups, fonts and grabs (GTK's, fontconfig's, D-Bus's; some hold their blocks
// where the leak checker does not see them) are made before the first input, by a few controls
// played with the leak checker looking away.
ovxFuzzToolkit& toolkit()
{
    const ovxFuzzLeaksUnwatched unwatched;
    // The toolkit first: at exit the scratch folder goes while the toolkit's conversions still live.
    static ovxFuzzToolkit started("fuzz_skin_interaction", true);
    ovxFuzzPlace::get();
    if (started.panel)
    {
        ovxFuzzCopyTestSkin();
        ovxControl::setKeyQuery([](int key) { return heldKeys().count(key) > 0; });
        ovxPopupMenu::setPresenter([](wxWindow*, wxMenu* menu) { delete menu; });
        ovxDropDown::setFilePicker([](wxWindow*, const wxString&, wxString&) { return wxString(); });
        ovxDropDownEditable::setRunner([](ovxDropDownEditable&) { return static_cast<int>(wxID_CANCEL); });
        const char properties[] = "5\0" "0\0" "10\0" "-1\0" "1\0" "1\0" "1\0" "skins\0\0" "Gain\0" "%.1f\0\0"
                                  "0\0\0" "%.1f\1";
        const std::uint8_t script[] = {0, 26, 26, 1, 26, 16, 9, 5, 3, 26, 6, 4, 26, 26, 9, 20, 5, 26, 26, 21, 20, 0,
                                       21, 20, 1, 7, 0, 6, 26, 26, 120, 0, 120, 0, 14, 200, 100, 21, 0, 26, 26};
        std::vector<std::uint8_t> input(properties, properties + sizeof properties - 1);
        input.insert(input.end(), std::begin(script), std::end(script));
        playInput(started.panel, input.data(), input.size());
    }
    return started;
}
}  // namespace

extern "C" bool ovxFuzzDisplayReady()
{
    return toolkit().panel != nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ovxFuzzToolkit& started = toolkit();
    if (started.panel)
        playInput(started.panel, data, size);
    return 0;
}
