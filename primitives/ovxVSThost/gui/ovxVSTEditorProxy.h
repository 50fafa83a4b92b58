#pragma once
// The window in which a hosted plug-in shows its editor. A plug-in that declares an editor draws it
// into the window's X11 window (the toolkit runs on GTK 3's X11 backend) and gets its idle calls
// from a timer; one without an editor, or one whose editor cannot be embedded here, gets the
// simplified editor: one skinned slider per parameter. The host object keeps a pointer to the open
// window; the window clears it when it closes, by whatever road. GUI thread only.

#include "ovxVSThost.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <string>
#include <vector>

class ovxSlider;
class wxScrollEvent;
class wxCloseEvent;

// One slider of the simplified editor.
struct ovxVSTParamEntry
{
    int controlId = 0;
    int paramIndex = 0;
    ovxSlider* control = nullptr;   // owned by the dialog
    float value = 0.0f;             // last read from or sent to the plug-in
    std::string label;              // the plug-in's unit text
    std::string display;            // the plug-in's text of the current value
    std::string name;               // the plug-in's parameter name (logged)
};

class ovxVSTEditorProxy : public wxDialog, public ovxVSTEditorWindow
{
public:
    static constexpr int kTimerId = 100;
    // Idle calls to the plug-in's editor: X11 editors handle their window events there.
    static constexpr int kIdleMs = 40;
    // The simplified editor shows at most this many sliders, in a scrolled area above this height.
    static constexpr int kMaxSliders = 512;
    static constexpr int kMaxScrollHeight = 640;
    // ...and lower on a screen lower than that, down to this.
    static constexpr int kLeastScrollHeight = 26;

    // Builds and shows the window for the host's plug-in and enters it in `editorSlot`.
    ovxVSTEditorProxy(wxWindow* parent, ovxVSTEditorWindow** editorSlot, ovxVSThost* host);
    ~ovxVSTEditorProxy() override;

    // Closes the plug-in's editor and disconnects the window from host and plug-in; idempotent.
    void unprepareGUI();
    // unprepareGUI, then deletion at the toolkit's idle time.
    bool Destroy() override;
    void closeEditorWindow() override { Destroy(); }
    // Only a plug-in's own editor sets the size; the slider editor keeps its fitted one.
    bool resizeEditor(int width, int height) override;

    bool hasPluginEditor() const { return m_bHasEditor; }
    bool isConnected() const { return m_pHost != nullptr; }
    const std::vector<ovxVSTParamEntry>& paramEntries() const { return m_paramEntries; }
    // The X11 window the plug-in's editor was given; 0 for the simplified editor.
    unsigned long embeddedWindow() const { return m_uEmbeddedWindow; }
    wxTimer* idleTimer() const { return m_pTimer; }

    void OnClose(wxCloseEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnParamSlider(wxScrollEvent& event);

    // A plug-in's text as a slider's value text: shown as it is, never read as a format.
    static wxString literalValueText(const std::string& text);

private:
    void buildSimplifiedEditor();
    // Gives the window's client area the size of a plug-in's editor, which counts the X11 pixels
    // of the window it was given: under a scaled toolkit (GDK_SCALE=2) each pixel of our window
    // takes two of them each way.
    void setEditorClientSize(int width, int height);

    ovxVSTEditorWindow** m_ppEditorSlot = nullptr;
    ovxVSThost* m_pHost = nullptr;   // null once disconnected
    wxTimer* m_pTimer = nullptr;
    bool m_bHasEditor = false;
    unsigned long m_uEmbeddedWindow = 0;
    std::vector<ovxVSTParamEntry> m_paramEntries;

    wxDECLARE_EVENT_TABLE();
};

// The X11 window id of a window of ours (realised if need be); 0 when the toolkit does not run on
// X11 or the window has none.
unsigned long ovxNativeX11Window(wxWindow* window);
