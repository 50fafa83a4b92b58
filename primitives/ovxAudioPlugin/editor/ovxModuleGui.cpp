/*
 * Drives a module's panel from a table of rows, each tying a named control to a parameter id and
 * to a kind that decides how the two are translated. Creation finds the windows, asks the module
 * which rows it answers, binds the events and then lets the panel adapt its face. A user's change
 * runs through OnRowEvent and applyRow to the module, while OnReflectPresetOnGUI carries the
 * module's values back to the controls. m_windows and m_live run parallel to m_rows, so one index
 * serves all three. A one-shot timer, armed again after each OnPoll, provides periodic updates and
 * rests while the panel is not on screen.
 */
#include "ovxModuleGui.h"

#include "Sn_miscCoreAccess.h"
#include "Sn_miscNativeAccess.h"
#include "ovxControl.h"
#include "ovxPushButton.h"
#include "ovxTrace.h"

#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include <cmath>
#include <limits>

namespace
{
// The nine scroll event types a value control's handler takes.
const wxEventType* scrollTypes()
{
    // The toolkit assigns event type numbers at run time, so the array is filled on the first call
    // and not during static initialisation.
    static const wxEventType types[] = {wxEVT_SCROLL_TOP,        wxEVT_SCROLL_BOTTOM,     wxEVT_SCROLL_LINEUP,
                                        wxEVT_SCROLL_LINEDOWN,   wxEVT_SCROLL_PAGEUP,     wxEVT_SCROLL_PAGEDOWN,
                                        wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED};
    return types;
}
// Must equal the number of entries in scrollTypes, since bindRows loops by it.
constexpr int kScrollTypeCount = 9;

// Kinds shown by an ovxControl; the others need an ovxPushButton. The static casts in applyRow and
// reflectRow rely on this split, so a new value kind has to be added here as well.
bool isValueKind(ovxGuiKind kind)
{
    return kind == ovxGuiKind::Value || kind == ovxGuiKind::Position || kind == ovxGuiKind::Meter ||
           kind == ovxGuiKind::Whole || kind == ovxGuiKind::Selector;
}
}   // namespace

// m_windows and m_live take their size from m_rows, which therefore has to be declared before them
// in the class. The size is read after the move, from the member and not from the emptied
// argument.
ovxModuleGui::ovxModuleGui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                           const wxPoint& position, const char* background, const char* xrcPanel,
                           std::vector<ovxGuiControl> rows)
    : ovxModulePanel(parent, core, engine, position),
      m_background(background),
      m_xrcPanel(xrcPanel),
      m_rows(std::move(rows)),
      m_windows(m_rows.size(), nullptr),
      m_live(m_rows.size(), false)
{
}

ovxModuleGui::~ovxModuleGui()
{
    // No tick may reach a panel that is going.
    delete m_pollTimer;
    // isPolling, resumePolling and OnPollTimer test this pointer and do nothing once it is null.
    m_pollTimer = nullptr;
}

bool ovxModuleGui::OnCreatePanelAndControls()
{
    // A failed load does not stop the set-up: rows whose window is not found stay null and are
    // passed over, and the caller learns of the failure from the result.
    const bool loaded = loadXrcPanel(m_xrcPanel);
    for (std::size_t i = 0; i < m_rows.size(); ++i)
    {
        wxWindow* w = FindWindow(wxXmlResource::GetXRCID(m_rows[i].xrcName));
        // A window of another kind than the row needs is treated as missing.
        const bool fits = isValueKind(m_rows[i].kind) ? dynamic_cast<ovxControl*>(w) != nullptr
                                                      : dynamic_cast<ovxPushButton*>(w) != nullptr;
        m_windows[i] = fits ? w : nullptr;
    }
    // Which rows the module answers: a row it does not is shown, but not as live.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
    {
        const ovxGuiControl& row = m_rows[i];
        bool answered = false;
        if (m_windows[i])
        {
            // A meter shows what the module writes for its reading, answered as a parameter or not.
            if (row.kind == ovxGuiKind::Meter)
                answered = true;
            else if (row.kind == ovxGuiKind::Value)
            {
                float f = 0.0f;
                answered = getParamFloat(row.id, &f);
            }
            else if (row.kind == ovxGuiKind::Choice || row.kind == ovxGuiKind::Whole)
            {
                int n = 0;
                answered = getParamInt(row.id, &n);
            }
            else
            {
                // The remaining kinds are probed as a bool. That includes Selector, which is live
                // only if its id answers as one, although its position goes through
                // selectPosition.
                bool b = false;
                answered = getParamBool(row.id, &b);
            }
        }
        m_live[i] = answered;
        if (m_windows[i] && !answered)
            m_windows[i]->Enable(false);
    }
    // adaptFace comes after windows, liveness and bindings, so an override can use control, button
    // and isLive. The toolkit calls the handler bound last first, so one bound there for a row's
    // window runs before OnRowEvent and decides with Skip whether that still follows.
    bindRows();
    adaptFace();
    Layout();
    return loaded;
}

// Binds on the panel by window id, which works because scroll and button events propagate from the
// child to its parent. Meters get no handler, as they only display.
void ovxModuleGui::bindRows()
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
    {
        if (!m_windows[i])
            continue;
        const int id = m_windows[i]->GetId();
        switch (m_rows[i].kind)
        {
        case ovxGuiKind::Value:
        case ovxGuiKind::Position:
        case ovxGuiKind::Whole:
        case ovxGuiKind::Selector:
            for (int t = 0; t < kScrollTypeCount; ++t)
                Bind(wxEventTypeTag<wxScrollEvent>(scrollTypes()[t]), &ovxModuleGui::OnRowEvent, this, id);
            break;
        case ovxGuiKind::Switch:
        case ovxGuiKind::Select:
        case ovxGuiKind::Choice:
        case ovxGuiKind::Mode:
        case ovxGuiKind::Trigger:
        case ovxGuiKind::Inverse:
            Bind(wxEVT_BUTTON, &ovxModuleGui::OnRowEvent, this, id);
            break;
        case ovxGuiKind::Meter:
            break;
        }
    }
}

std::size_t ovxModuleGui::indexOfId(int windowId) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_windows[i] && m_windows[i]->GetId() == windowId)
            return i;
    // The row count stands for "not found"; callers must compare before indexing.
    return m_rows.size();
}

void ovxModuleGui::OnRowEvent(wxEvent& event)
{
    const std::size_t i = indexOfId(event.GetId());
    // Events of unknown windows and of rows the module does not answer are skipped, so other
    // handlers can still take them.
    if (i < m_rows.size() && m_live[i])
    {
        applyRow(m_rows[i]);
        // Runs after the write, whether or not the module accepted it, since applyRow reports
        // nothing.
        afterChange(m_rows[i]);
    }
    else
        event.Skip();
}

void ovxModuleGui::restartFadeIn()
{
    // Only for a module still on the panel: once it has left, the engine plays another chain.
    withModule([this](Sn_miscCoreAccess&) {
        engine()->doSkipProcessing(false, true);
        engine()->dontSkipProcessing();
    });
}

void ovxModuleGui::applyRow(const ovxGuiControl& row)
{
    wxWindow* w = windowOf(row.xrcName);
    if (!w)
        return;
    switch (row.kind)
    {
    case ovxGuiKind::Value:
        // With a scale of 0.01, a control showing 50 writes 0.5.
        setParamFloat(row.id, toParameter(row, controlValue(static_cast<ovxControl*>(w))), row.notify);
        break;
    case ovxGuiKind::Selector:
        // A position without a selection sets nothing; the panel shows the module's selection again
        // in every case.
        selectPosition(row, wholePosition(static_cast<ovxControl*>(w)));
        OnReflectPresetOnGUI();
        break;
    case ovxGuiKind::Inverse:
        // A lit button writes false; reflectRow inverts in the same way.
        setParamBool(row.id, !static_cast<ovxPushButton*>(w)->isOn(), row.notify);
        break;
    case ovxGuiKind::Position:
        // One position of the control means true and every other one false: with constant 1,
        // position 1 writes true and position 0 writes false.
        setParamBool(row.id, wholePosition(static_cast<ovxControl*>(w)) == row.constant, row.notify);
        break;
    case ovxGuiKind::Whole:
        setParamInt(row.id, wholePosition(static_cast<ovxControl*>(w)), row.notify);
        break;
    case ovxGuiKind::Switch:
        setParamBool(row.id, static_cast<ovxPushButton*>(w)->isOn(), row.notify);
        break;
    case ovxGuiKind::Select:
        // The module keeps one selection: showing the panel again lights the one it holds (also
        // after a click that turned the lit one off) and puts out the others.
        setParamBool(row.id, static_cast<ovxPushButton*>(w)->isOn(), row.notify);
        OnReflectPresetOnGUI();
        break;
    case ovxGuiKind::Choice:
        // A click on the choice that was on toggled it off: it stays the choice. Its group turns the
        // others off.
        static_cast<ovxPushButton*>(w)->setValue(true, false);
        setParamInt(row.id, row.constant, row.notify);
        break;
    case ovxGuiKind::Mode:
        // As a choice: a click on the mode that was on keeps it (and writes it again).
        static_cast<ovxPushButton*>(w)->setValue(true, false);
        setParamBool(row.id, row.constant != 0, row.notify);
        break;
    case ovxGuiKind::Trigger:
        // Writes true whatever the button's state; reflectRow later shows the button as off.
        setParamBool(row.id, true, row.notify);
        break;
    case ovxGuiKind::Meter:
        break;
    }
}

void ovxModuleGui::OnReflectPresetOnGUI()
{
    for (const ovxGuiControl& row : m_rows)
        reflectRow(row);
}

// Shows one row's parameter on its control. False means the module gave no value, and the control
// then keeps what it showed, except for a Mode row, which is set either way.
bool ovxModuleGui::reflectRow(const ovxGuiControl& row)
{
    wxWindow* w = windowOf(row.xrcName);
    if (!w)
        return false;
    switch (row.kind)
    {
    case ovxGuiKind::Value:
    {
        float f = 0.0f;
        if (!getParamFloat(row.id, &f))
            return false;
        // The reverse of applyRow: 0.5 with a scale of 0.01 shows 50.
        static_cast<ovxControl*>(w)->setValue(toShown(row, f));
        return true;
    }
    case ovxGuiKind::Selector:
    {
        // A negative position means no selection to show, so the control is left alone.
        const int position = selectedPosition(row);
        if (position < 0)
            return false;
        auto* c = static_cast<ovxControl*>(w);
        c->setValue(positionValue(c, position));
        return true;
    }
    case ovxGuiKind::Inverse:
    {
        bool on = false;
        if (!getParamBool(row.id, &on))
            return false;
        static_cast<ovxPushButton*>(w)->setValue(!on, false);
        return true;
    }
    case ovxGuiKind::Position:
    {
        bool on = false;
        if (!getParamBool(row.id, &on))
            return false;
        auto* c = static_cast<ovxControl*>(w);
        // False needs a position other than the constant: 1 when the constant is 0, otherwise 0.
        // The offset added below is the one positionValue uses.
        const int off = row.constant == 0 ? 1 : 0;
        c->setValue(static_cast<float>(on ? row.constant : off) + (c->integerLocked ? 0.5f : 0.00001f));
        return true;
    }
    case ovxGuiKind::Switch:
    case ovxGuiKind::Select:
    {
        bool on = false;
        if (!getParamBool(row.id, &on))
            return false;
        static_cast<ovxPushButton*>(w)->setValue(on, false);
        return true;
    }
    case ovxGuiKind::Choice:
    {
        int n = 0;
        if (!getParamInt(row.id, &n))
            return false;
        static_cast<ovxPushButton*>(w)->setValue(n == row.constant, false);
        return true;
    }
    case ovxGuiKind::Whole:
    {
        int n = 0;
        if (!getParamInt(row.id, &n))
            return false;
        static_cast<ovxControl*>(w)->setValue(static_cast<float>(n));
        return true;
    }
    case ovxGuiKind::Mode:
    {
        // A module that does not answer shows the pair's true mode.
        bool mode = true;
        bool answer = false;
        const bool answered = getParamBool(row.id, &answer);
        if (answered)
            mode = answer;
        // Of the pair, the button with a non-zero constant lights for true and the one with
        // constant 0 for false.
        static_cast<ovxPushButton*>(w)->setValue(mode == (row.constant != 0), false);
        return answered;
    }
    case ovxGuiKind::Trigger:
        static_cast<ovxPushButton*>(w)->setValue(false, false);
        return true;
    case ovxGuiKind::Meter:
        // Meters are fed through showOnMeter, not by reflection.
        return false;
    }
    return false;
}

void ovxModuleGui::doEnableDisableAllControls()
{
    // The base class may enable controls the module does not answer, so those are disabled again
    // afterwards.
    ovxModulePanel::doEnableDisableAllControls();
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_windows[i] && !m_live[i] && m_windows[i]->IsEnabled())
            m_windows[i]->Enable(false);
}

// Names are compared by content, so the caller's string need not be the row's own pointer. The
// first match wins.
const ovxGuiControl* ovxModuleGui::rowOf(const char* xrcName) const
{
    for (const ovxGuiControl& row : m_rows)
        if (wxStrcmp(row.xrcName, xrcName) == 0)
            return &row;
    return nullptr;
}

// Null both for an unknown name and for a row whose window is missing or of the wrong kind.
wxWindow* ovxModuleGui::windowOf(const char* xrcName) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (wxStrcmp(m_rows[i].xrcName, xrcName) == 0)
            return m_windows[i];
    return nullptr;
}

// Also null when the row exists but holds a push button; button is the counterpart.
ovxControl* ovxModuleGui::control(const char* xrcName) const
{
    return dynamic_cast<ovxControl*>(windowOf(xrcName));
}

ovxPushButton* ovxModuleGui::button(const char* xrcName) const
{
    return dynamic_cast<ovxPushButton*>(windowOf(xrcName));
}

bool ovxModuleGui::isLive(const char* xrcName) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (wxStrcmp(m_rows[i].xrcName, xrcName) == 0)
            return m_live[i];
    return false;
}

// A row the module does not answer stays disabled even when enable is true. Enable is called only
// on a change of state.
void ovxModuleGui::enableRow(const char* xrcName, bool enable)
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (wxStrcmp(m_rows[i].xrcName, xrcName) == 0 && m_windows[i] &&
            m_windows[i]->IsEnabled() != (enable && m_live[i]))
            m_windows[i]->Enable(enable && m_live[i]);
}

// A row without a gate is usable at once. Otherwise the gate must name another row of the table,
// and the module must answer that row's parameter with true; a missing gate row or an unanswered
// parameter makes the row unusable.
bool ovxModuleGui::isUsable(const ovxGuiControl& row)
{
    if (!row.gate)
        return true;
    const ovxGuiControl* gate = rowOf(row.gate);
    bool on = false;
    return gate && getParamBool(gate->id, &on) && on;
}

float ovxModuleGui::toParameter(const ovxGuiControl& row, float shown)
{
    return shown * row.scale;
}

float ovxModuleGui::toShown(const ovxGuiControl& row, float parameter)
{
    // The scale must not be zero here.
    return parameter / row.scale;
}

bool ovxModuleGui::selectPosition(const ovxGuiControl&, int)
{
    return false;
}

int ovxModuleGui::selectedPosition(const ovxGuiControl&)
{
    // Stands for "no selection", which makes reflectRow leave a Selector's control unchanged.
    return -1;
}

int ovxModuleGui::wholePosition(ovxControl* control)
{
    return control ? control->getIntValue() : 0;
}

float ovxModuleGui::positionValue(ovxControl* control, int position)
{
    // Position 3 becomes 3.5 on an integerLocked control and 3.00001 on others. Both lie inside
    // the step from 3 to 4, so rounding cannot push the value below 3.
    return static_cast<float>(position) + (control && control->integerLocked ? 0.5f : 0.00001f);
}

// ---- the poll timer ----

void ovxModuleGui::startPolling(int firstIntervalMs, const char* testedControl)
{
    // Meant for one call per panel, since each call creates a timer and binds the handlers anew.
    // The name is kept for later ticks, so its string has to live as long as the panel; a literal
    // does.
    m_testedControl = testedControl;
    m_pollTimer = new wxTimer(this, kPollTimerId);
    Bind(wxEVT_TIMER, &ovxModuleGui::OnPollTimer, this, kPollTimerId);
    // A hidden panel's timer waits for the panel to be shown again.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        if (event.IsShown())
            resumePolling();
        event.Skip();
    });
    // Showing a hidden parent sends the panel itself no show event, but it does get painted, so
    // painting resumes the timer too. Skip lets the real paint handling follow.
    Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
        resumePolling();
        event.Skip();
    });
    // Only the first tick uses this interval; later ones use m_pollIntervalMs.
    if (!m_pollTimer->StartOnce(firstIntervalMs))
        OVX_TRACE(OVX_LOG_ERROR, "Could not start timer");
}

bool ovxModuleGui::isPolling() const
{
    return m_pollTimer && m_pollTimer->IsRunning();
}

void ovxModuleGui::resumePolling()
{
    // Acts only after a tick has found the panel hidden. Frequent paints therefore cannot restart
    // a timer that is already counting and keep pushing its tick back.
    if (m_pollTimer && m_pollStopped && !m_pollTimer->IsRunning())
    {
        m_pollStopped = false;
        m_pollTimer->StartOnce(m_pollIntervalMs);
    }
}

void ovxModuleGui::OnPollTimer(wxTimerEvent&)
{
    if (!m_pollTimer)
        return;
    m_pollTimer->Stop();
    // A tick during a running OnPoll, or while the tested control has no window, does no work and
    // only arms the next one.
    if (m_busy || (m_testedControl && !windowOf(m_testedControl)))
    {
        m_pollTimer->StartOnce(m_pollIntervalMs);
        return;
    }
    if (!IsShownOnScreen())
    {
        // The timer is not armed again here; the flag tells resumePolling that it has to do so.
        m_pollStopped = true;
        return;
    }
    m_busy = true;
    ++m_pollCount;
    OnPoll();
    // Armed after the work, so ticks cannot pile up: with an interval of 50 ms and an OnPoll
    // taking 20 ms, they come about 70 ms apart.
    m_pollTimer->StartOnce(m_pollIntervalMs);
    m_busy = false;
}

float ovxModuleGui::reading(int id)
{
    // The result of getParamFloat is not looked at, so the start value gives an unanswered reading
    // a defined 0.
    float value = 0.0f;
    getParamFloat(id, &value);
    return value;
}

bool ovxModuleGui::moduleActive()
{
    // The lock is held until the answer has been computed, and its core may be null, which counts
    // as not active.
    CoreLock lock(*this);
    return lock.core && lock.core->isActive();
}

void ovxModuleGui::showOnMeter(const char* xrcName, float value)
{
    ovxControl* meter = control(xrcName);
    if (!meter)
        return;
    meter->setValue(value);
    // Paints at once instead of waiting for the next queued paint, so the meter keeps up with the
    // poll.
    if (meter->IsEnabled())
        meter->Update();
}

void ovxModuleGui::showCompression(float divisor)
{
    const float r = reading(120);
    // A reading of 6 with a divisor of 24 gives g = 0.75 and a meter value of 0.25. An inactive
    // module forces g to 1, which shows 0 whatever was read. The divisor must not be zero.
    float g = 1.0f - r / divisor;
    if (!moduleActive())
        g = 1.0f;
    showOnMeter("IDS_PROGRESS_COMPRESSION", 1.0f - g);
}
