#pragma once
// The standalone program: the application object, the main frame and the panel that holds the
// engine's editor. Everything here runs on the GUI thread; audio runs in ovxLiveAudio's callback.

#include "ovxFormatWrapper.h"
#include "ovxLiveAudio.h"
#include "ovxLiveFrame.h"
#include "ovxLiveMidi.h"
#include "ovxLiveSnapshot.h"
#include "ovxPref.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/timer.h>

// The environment switch for unattended runs (tests): message boxes are answered at once with
// their default and the device dialogs take their first entries without waiting for a user.
#define OVX_NONINTERACTIVE_ENV "SONDERIX_NONINTERACTIVE"

enum
{
    ID_TIMER_MIDI = 100,
    ID_TIMER_START_AUDIO = 101,
    ID_TIMER_CPU = 103,
    ID_TIMER_CLOSE = 104,
};

class MyApp : public wxApp
{
public:
    bool OnInit() override;
    int OnExit() override;
    ~MyApp() override;

    Sn_miscNativeAccess* engine() { return m_engineHolder.getCurrentEngine(); }
    ovxFormatWrapperLive& engineHolder() { return m_engineHolder; }
    ovxPref& preferences() { return m_preferences; }
    bool isNonInteractive() const { return m_bNonInteractive; }

private:
    ovxFormatWrapperLive m_engineHolder;
    ovxPref m_preferences;
    ovxLiveSnapshot m_snapshot;
    bool m_bNonInteractive = false;
};

wxDECLARE_APP(MyApp);
extern MyApp* g_pMyApp;

// Parents the editor and reports the editor's size as its best size; never erases its background.
class wxPanelDiscrete : public wxPanel
{
public:
    wxPanelDiscrete(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
        : wxPanel(parent, id, pos, size, style)
    {
    }
    void setEditorSize(int width, int height)
    {
        m_iWidth = width;
        m_iHeight = height;
    }

protected:
    wxSize DoGetBestSize() const override { return wxSize(m_iWidth, m_iHeight); }

private:
    void OnEraseBackground(wxEraseEvent&) {}

    int m_iWidth = 0;
    int m_iHeight = 0;
    wxDECLARE_EVENT_TABLE();
};

class mainFrame : public wxFrame
{
public:
    explicit mainFrame(const wxString& title);
    ~mainFrame() override;

    void systemsCheck();

    bool prepareAudioSubSystem() { return m_audio.prepareAudioSubSystem(); }
    bool startAudio() { return m_audio.startAudio(); }
    bool stopAudio() { return m_audio.stopAudio(); }
    bool unprepareAudioSubSystem() { return m_audio.unprepareAudioSubSystem(); }
    bool prepareMidiSubSystem();
    bool startMidi();
    bool stopMidi();
    bool unprepareMidiSubSystem();
    // Polls the open MIDI input 20 ms from now, and on every 20 ms after each poll.
    void startPollTimer();

    void OnTimerStartAudio(wxTimerEvent& event);
    void OnTimerCpuLoad(wxTimerEvent& event);
    void OnTimerMidi(wxTimerEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnAudioDevices(wxCommandEvent& event);
    void OnMidiDevices(wxCommandEvent& event);
    void OnMidiMap(wxCommandEvent& event);
    void OnSaveSnapshots(wxCommandEvent& event);
    void OnUserguide(wxCommandEvent& event);
    void OnWebsite(wxCommandEvent& event);
    void OnMenuOpen(wxMenuEvent& event);
    // Closing while a dialog's modal loop runs: the dialogs are ended first, and the frame goes once
    // their loops have returned (a dialog of a panel must not be destroyed under its own loop).
    void OnCloseWindow(wxCloseEvent& event);
    void OnTimerClose(wxTimerEvent& event);
    // Offers only the commands that can work now (see ovxLiveMenus.h).
    void refreshMenuStates();

    ovxLiveAudio& audio() { return m_audio; }
    ovxLiveMidi& midi() { return m_midi; }

private:
    // Shows the user guide, or says why it cannot.
    void openUserGuide();
    // Runs the audio devices dialog on the choice (modal unless unattended); true for "Done".
    bool showAudioDevices(ovxAudioChoice& choice, const wxString& notice, const ovxAudioCatalog& catalog);
    // Tells the user, once, that audio stopped by itself.
    void tellAudioLost();

    ovxLiveMidi m_midi;
    ovxLiveAudio m_audio;
    wxTimer* m_pMidiTimer = nullptr;
    wxTimer* m_pStartTimer = nullptr;
    wxTimer m_cpuTimer;
    wxTimer m_closeTimer;   // tries the close again while modal loops unwind
    wxString m_titleBase;
    bool m_bTellingLoss = false;
    wxDECLARE_EVENT_TABLE();
};
