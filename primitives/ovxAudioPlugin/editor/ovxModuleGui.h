#pragma once
// The base of the module GUIs: a module panel described by the table of its controls. Each row names
// a control of the panel's XRC object, what kind of control it is and the module parameter it
// drives; the base loads the XRC object, finds the rows' windows (a window of the wrong class counts
// as missing), binds their events, runs the standard handlers and reflects the module in table order.
// A panel with behaviour of its own adds handlers for it, adapts its face after loading, reacts after
// a row's change, or polls its module with the poll timer.
//
//   class treblebooster_gui : public ovxModuleGui
//   {
//   public:
//       treblebooster_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
//                         const wxPoint& position)
//           : ovxModuleGui(parent, core, engine, position, "treblebooster_background.jpg",
//                          "IDS_TREBLEBOOSTER_GUI", {{"IDS_GAIN", ovxGuiKind::Value, 149}, ...})
//       {
//       }
//   };
//
// Values are read from the module through the getters and believed: a parameter the module does not
// answer leaves its control alone. A row whose parameter the module does not answer at all when the
// panel is made is not live: the control stays disabled whatever the module's state, and the panel
// never writes it.
//
// GUI thread only, as every panel.

#include "ovxModulePanel.h"

#include <wx/event.h>

#include <vector>

class ovxControl;
class ovxPushButton;
class wxTimer;
class wxTimerEvent;

enum class ovxGuiKind
{
    // A value control: its value (mirrored when inverted; whole while integer-locked or Ctrl is held)
    // goes to a float parameter; reflected as a float.
    Value,
    // An on/off push button: its state goes to a bool parameter; reflected as a bool.
    Switch,
    // A push button of a group of exclusive choices: it stays on and an int parameter takes the row's
    // constant; on when the parameter equals it.
    Choice,
    // A push button of a pair of modes on one bool parameter (its constant: 1 for the button that
    // means true, 0 for its partner): it stays on and the parameter takes the row's mode; on when
    // the parameter holds it. A module that does not answer shows the true button on.
    Mode,
    // A value control used as a switch: the bool parameter is on while the control's whole position
    // equals the row's constant; reflected to the middle of that position (or of the other one).
    Position,
    // A display that only the panel's poll timer writes: no handler, no reflection.
    Meter,
    // A value control holding a whole number: its whole position (whatever its integer lock and the
    // Ctrl key say) goes to an int parameter; reflected from the int.
    Whole,
    // A push button of a group of selections, each on a bool parameter of its own of which the
    // module keeps exactly one on (and ignores a write of off): its state goes to its parameter and
    // the whole panel is shown again, so the group behaves as radio buttons; reflected as a bool.
    Select,
    // A push button that triggers: every press sets the bool parameter true, whatever state the
    // press left the button in; reflection switches the button off and reads nothing.
    Trigger,
    // An on/off push button named after the other state of its bool parameter (a high-input switch
    // on a parameter that halves the input): its state's negation goes to the parameter; reflected
    // negated.
    Inverse,
    // A value control choosing one of the module's selections by its whole position (whatever its
    // integer lock and the Ctrl key say): the panel's selectPosition sets it, then the whole panel
    // is shown again; reflected to the middle of selectedPosition. Its parameter is the one the
    // module answers for the selection.
    Selector,
};

struct ovxGuiControl
{
    const char* xrcName;
    ovxGuiKind kind;
    int id;
    bool notify = true;   // the engine tells the host of the change (automation)
    int constant = 0;     // Choice: the parameter's value; Mode: 1 true, 0 false; Position: the position that means on
    // The Switch row (its XRC name) that must be on in the module, besides the module itself, for
    // this row to take input (an equaliser band's controls behind the band's switch); null: none.
    const char* gate = nullptr;
    // Value: the parameter holds the control's value times this (a knob marked in tenths of its
    // parameter's range); reflected divided by it.
    float scale = 1.0f;
};

class ovxModuleGui : public ovxModulePanel
{
public:
    // The poll timer's id (one per panel).
    static constexpr int kPollTimerId = 100;
    static constexpr int kPollIntervalMs = 100;

    ovxModuleGui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position,
                 const char* background, const char* xrcPanel, std::vector<ovxGuiControl> rows);
    ~ovxModuleGui() override;

    wxString getBackgroundName() override { return m_background; }
    // Loads the XRC object, finds and binds the rows, adapts the face, lays the panel out.
    bool OnCreatePanelAndControls() override;
    // Every reflected row in table order.
    void OnReflectPresetOnGUI() override;
    // The base rule (every control follows the module's state), then the rows that are not live
    // are disabled again.
    void doEnableDisableAllControls() override;

    // ---- the table, for the panel's own code and for tests ----

    const std::vector<ovxGuiControl>& rows() const { return m_rows; }
    const wxString& xrcPanelName() const { return m_xrcPanel; }
    // The row's window, null when the skin lacks it (or has it as another kind of control).
    wxWindow* windowOf(const char* xrcName) const;
    ovxControl* control(const char* xrcName) const;
    ovxPushButton* button(const char* xrcName) const;
    // Whether the module answers the row's parameter (rows of missing windows are not live).
    bool isLive(const char* xrcName) const;
    // Enables or disables a live row's control (a row that is not live stays disabled).
    void enableRow(const char* xrcName, bool enable);
    // Whether a live row takes input in the module's present state while the module is on: the
    // base asks the row's gate switch, if any; a panel whose controls serve only some of its
    // module's modes answers more.
    virtual bool isUsable(const ovxGuiControl& row);

    // A Value row's control may print another scale than its parameter's (a dial numbered 1 to 12
    // over a parameter of 0 to 10): what the parameter takes for a read-out, and what the control
    // shows for a parameter value. The base applies the row's scale; a panel may say otherwise.
    virtual float toParameter(const ovxGuiControl& row, float shown);
    virtual float toShown(const ovxGuiControl& row, float parameter);
    // A Selector row: sets the module to the selection at a whole position (false, and nothing set,
    // where there is none), and the position of the module's present selection (-1: none).
    virtual bool selectPosition(const ovxGuiControl& row, int position);
    virtual int selectedPosition(const ovxGuiControl& row);

    // A value control's whole position: its value (mirrored when inverted) rounded down and kept
    // within its bounds rounded inwards, whatever its integer lock and the Ctrl key say.
    static int wholePosition(ovxControl* control);
    // The value that puts a value control in the middle of a whole position.
    static float positionValue(ovxControl* control, int position);

    // ---- the poll timer ----

    bool isPolling() const;
    // Ticks that polled (for tests).
    int pollCount() const { return m_pollCount; }

protected:
    // After loading: the face adapted to the panel (lists filled, tool tips set).
    virtual void adaptFace() {}
    // After a row's standard handler set its parameter.
    virtual void afterChange(const ovxGuiControl&) {}
    // One row into its control (the kinds' rules); false when the module did not answer.
    bool reflectRow(const ovxGuiControl& row);
    // Sets a row's parameter from its control, as the row's handler does.
    void applyRow(const ovxGuiControl& row);
    const ovxGuiControl* rowOf(const char* xrcName) const;

    // Creates the poll timer and starts it one-shot after firstIntervalMs; each tick restarts it
    // after the poll interval (kPollIntervalMs unless setPollInterval says otherwise). A tick polls
    // only once the row named by testedControl exists (with none named: always), never while a tick's work runs, and only
    // while the panel is shown; a hidden panel's timer stops until the panel is shown or painted again.
    void startPolling(int firstIntervalMs, const char* testedControl);
    // The wait before the next tick (an OnPoll may change it for the tick after it).
    void setPollInterval(int milliseconds) { m_pollIntervalMs = milliseconds; }
    int pollInterval() const { return m_pollIntervalMs; }
    // The polling a tick does.
    virtual void OnPoll() {}
    // What the module writes through its getter for a read-only reading (a meter), whether or not it
    // answers the id as a parameter; 0 when it writes nothing.
    float reading(int id);
    // Whether the module is prepared and switched on.
    bool moduleActive();
    // The compressors' gain reduction bar ("IDS_PROGRESS_COMPRESSION"): the module's reading 120 over
    // the divisor (negative for a reading in dB of gain), nothing while the module does not run.
    void showCompression(float divisor);
    // Restarts the engine's output fade-in from silence (after a change that would click), while the
    // panel still shows its module.
    void restartFadeIn();
    // Shows a value on a meter row and repaints an enabled meter at once.
    void showOnMeter(const char* xrcName, float value);

private:
    void bindRows();
    void OnRowEvent(wxEvent& event);
    void OnPollTimer(wxTimerEvent& event);
    void resumePolling();
    std::size_t indexOfId(int windowId) const;

    wxString m_background;
    wxString m_xrcPanel;
    std::vector<ovxGuiControl> m_rows;
    std::vector<wxWindow*> m_windows;   // per row; null when missing
    std::vector<bool> m_live;           // per row
    wxTimer* m_pollTimer = nullptr;     // owned
    const char* m_testedControl = nullptr;
    bool m_busy = false;
    bool m_pollStopped = false;   // stopped while the panel was hidden
    int m_pollCount = 0;
    int m_pollIntervalMs = kPollIntervalMs;
};
