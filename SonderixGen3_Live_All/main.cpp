#include "main.h"

#include "Audiodevices.h"
#include "CreateDestroy.h"
#include "Mididevices.h"
#include "Snd3Editor.h"
#include "ovxGenericGUI.h"
#include "ovxLiveMenus.h"
#include "ovxLivePreferences.h"
#include "ovxModalDialogs.h"
#include "Sn_miscNativeAccess.h"
#include "ovxByteText.h"
#include "ovxMessage.h"
#include "ovxPaths.h"
#include "ovxSplash.h"
#include "ovxTrace.h"

#include <wx/dir.h>
#include <wx/intl.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <xmmintrin.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

MyApp* g_pMyApp = nullptr;

namespace
{
constexpr const char* kSource = "SonderixGen3_Live_All/main";
// The editor's size when the engine reports none (no editor built into this program yet).
constexpr int kFallbackEditorWidth = 766;
constexpr int kFallbackEditorHeight = 512;
// How soon a close that found dialogs open tries again, once their loops had the time to return.
constexpr int kCloseRetryMs = 50;

// Start-up lines: into the session log, and onto the splash window while it is open.
void splashLine(const wxString& line)
{
    trace(kSource, __LINE__, OVX_LOG_STATUS, "%s", (const char*)line.utf8_str());
    if (g_pOvxSplash)
        g_pOvxSplash->addText(line);
}

// Device scanning writes its progress the same way; a found device's line is overwritten by the next.
ovxProgressLines splashProgress()
{
    return {splashLine, [](const wxString& line) {
                trace(kSource, __LINE__, OVX_LOG_STATUS, "%s", (const char*)line.utf8_str());
                if (g_pOvxSplash)
                    g_pOvxSplash->replaceLastText(line);
            }};
}

wxString installationFolder()
{
    return g_installationDir.EndsWith("/") || g_installationDir.EndsWith("\\") ? g_installationDir.Left(g_installationDir.length() - 1)
                                                                             : g_installationDir;
}
}  // namespace

wxIMPLEMENT_APP_NO_MAIN(MyApp);

// ---- the application ----

bool MyApp::OnInit()
{
    g_pMyApp = this;
    ovxModalDialogs::install();
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxICOHandler);

    // Ctrl-C in the terminal that started the program, that terminal closed, or the end of the
    // session, closes it as its close box does: the snapshot and the preferences are written.
    // (The toolkit calls these from its event loop, not from the signal.)
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        SetSignalHandler(signal, [](int) {
            if (wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr)
                top->Close(true);
        });

    m_bNonInteractive = wxGetenv(OVX_NONINTERACTIVE_ENV) != nullptr;
    if (m_bNonInteractive)
    {
        // Nobody is there to press a button: every box is answered with its default and shown on stderr.
        ovxMessage::setResponder([](int flags, const char* text, const char* caption) {
            std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
            return ovxMessage::defaultAnswer(flags);
        });
        // The editor's own boxes likewise.
        ovxGenericGUI::setMessageResponder([](int flags, const wxString& text) {
            std::fprintf(stderr, "[editor] %s\n", static_cast<const char*>(text.utf8_str()));
            return ovxMessage::defaultAnswer(flags);
        });
    }
    // The editor: built into the frame by the engine's createGUI below.
    snd3EditorHost editorHost;
    editorHost.standalone = true;
    snd3RegisterEditor(editorHost);

    // The engine offers the session log when Shift is held at its construction; it reads the key
    // state cached here, since only the GUI thread may ask the toolkit.
    ovxPollShiftKeyState();
    createOurNativePlug(&m_engineHolder);
    // Taken now: g_installationPath follows every later join over the installation folder.
    const wxString folder = g_installationPath;
    m_engineHolder.setOutputLimiter(true);
    m_engineHolder.setMidiLearnEnabled(true);

    ovxOpenLivePreferences(m_preferences, folder);

    Sn_miscNativeAccess* current = engine();
    current->setChannels(m_preferences.getInt("audio device channels", 2));
    current->setExternalSampleRate(static_cast<float>(m_preferences.getInt("audio samplerate", 44100)));

    m_snapshot.setPath(ovxJoinPath(folder, "live_preset.dat"));
    m_snapshot.setPreferences(&m_preferences);
    m_snapshot.restore(current);

    ovxEditorSize size = current->getEditorSize();
    if (size.width <= 0 || size.height <= 0)
        size = {kFallbackEditorWidth, kFallbackEditorHeight};

    auto* frame = new mainFrame(current->getWindowTitle());
    frame->SetClientSize(size.width, size.height);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    frame->SetSizer(sizer);
    auto* panel = new wxPanelDiscrete(frame, wxID_ANY, wxPoint(0, 0), wxSize(size.width, size.height),
                                      wxNO_BORDER | wxCLIP_CHILDREN);
    panel->setEditorSize(size.width, size.height);
    sizer->Add(panel, 0, wxEXPAND, 0);
    current->createGUI(panel);
    frame->refreshMenuStates();   // the about box needs the editor built just now
    frame->Fit();
    frame->Layout();
    ovxPlaceMainFrame(*frame);
    // The splash window shows the frame after 2 s, or as soon as it goes (at once without a picture).
    return true;
}

int MyApp::OnExit()
{
    if (Sn_miscNativeAccess* current = engine())
        m_snapshot.save(current);
    destroyOurNativePlug(&m_engineHolder);
    return 0;
}

MyApp::~MyApp()
{
    // The preferences store writes its file as it goes: the last file written.
}

// ---- the editor's panel ----

wxBEGIN_EVENT_TABLE(wxPanelDiscrete, wxPanel)
    EVT_ERASE_BACKGROUND(wxPanelDiscrete::OnEraseBackground)
wxEND_EVENT_TABLE()

// ---- the main frame ----

wxBEGIN_EVENT_TABLE(mainFrame, wxFrame)
    EVT_MENU(wxID_EXIT, mainFrame::OnQuit)
    EVT_MENU(wxID_ABOUT, mainFrame::OnAbout)
    EVT_MENU(XRCID("IDS_AUDIO_DEVICES"), mainFrame::OnAudioDevices)
    EVT_BUTTON(XRCID("IDS_AUDIO_DEVICES"), mainFrame::OnAudioDevices)
    EVT_MENU(XRCID("IDS_MIDI_DEVICES"), mainFrame::OnMidiDevices)
    EVT_BUTTON(XRCID("IDS_MIDI_DEVICES"), mainFrame::OnMidiDevices)
    EVT_MENU(XRCID("IDS_MIDI_MAP"), mainFrame::OnMidiMap)
    EVT_MENU(XRCID("IDS_SAVE_SNAPSHOTS"), mainFrame::OnSaveSnapshots)
    EVT_TIMER(ID_TIMER_MIDI, mainFrame::OnTimerMidi)
    EVT_TIMER(ID_TIMER_START_AUDIO, mainFrame::OnTimerStartAudio)
    EVT_TIMER(ID_TIMER_CPU, mainFrame::OnTimerCpuLoad)
    EVT_MENU(XRCID("IDS_USERGUIDE"), mainFrame::OnUserguide)
    EVT_BUTTON(XRCID("IDS_USERGUIDE"), mainFrame::OnUserguide)
    EVT_MENU(XRCID("IDS_WEBSITE"), mainFrame::OnWebsite)
    EVT_BUTTON(XRCID("IDS_WEBSITE"), mainFrame::OnWebsite)
    EVT_MENU_OPEN(mainFrame::OnMenuOpen)
    EVT_CLOSE(mainFrame::OnCloseWindow)
    EVT_TIMER(ID_TIMER_CLOSE, mainFrame::OnTimerClose)
wxEND_EVENT_TABLE()

mainFrame::mainFrame(const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxCLIP_CHILDREN),
      m_titleBase(title)
{
    OVX_SCOPE("mainFrame::mainFrame");
    const wxString icon = installationFolder() + "/skins/live.ico";
    if (wxFileExists(icon))
        SetIcon(wxIcon(icon, wxBITMAP_TYPE_ICO));

    auto* fileMenu = new wxMenu;
    fileMenu->Append(XRCID("IDS_AUDIO_DEVICES"), "Audio devices", "Audio devices");
    fileMenu->Append(XRCID("IDS_MIDI_DEVICES"), "MIDI devices", "MIDI devices");
    fileMenu->Append(XRCID("IDS_MIDI_MAP"), "MIDI mapping", "MIDI mapping");
    if (isTraceActive())
        fileMenu->Append(XRCID("IDS_SAVE_SNAPSHOTS"), "Save snapshots", "Save snapshots");
    fileMenu->Append(wxID_EXIT, "E&xit\tAlt-X", "Quit this program");
    auto* helpMenu = new wxMenu;
    helpMenu->Append(wxID_ABOUT, "&About...", "");
    helpMenu->Append(XRCID("IDS_USERGUIDE"), "Userguide", "Userguide");
    helpMenu->Append(XRCID("IDS_WEBSITE"), "Go to web site", "Go to web site");
    auto* menuBar = new wxMenuBar;
    menuBar->Append(fileMenu, "&File");
    menuBar->Append(helpMenu, "&Help");
    SetMenuBar(menuBar);

    new ovxSplash(this, installationFolder() + "/skins/splash.jpg", 2000, 6000);

    for (const wxString& line : ovxHostSplashLines(g_pMyApp->engine(), isTraceActive()))
        splashLine(line);

    systemsCheck();

    m_pStartTimer = new wxTimer(this, ID_TIMER_START_AUDIO);
    if (!m_pStartTimer->Start(2500, wxTIMER_ONE_SHOT))
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Could not start timer");

    ovxFormatWrapperLive& holder = g_pMyApp->engineHolder();
    m_audio.setEngine(&holder);
    m_audio.setPreferences(&g_pMyApp->preferences());
    m_audio.setDeviceDialog([this](ovxAudioChoice& choice, const wxString& notice, const ovxAudioCatalog& catalog) {
        return showAudioDevices(choice, notice, catalog);
    });
    m_audio.setClientName("SonderixHost");
    m_audio.setProgress(splashProgress());
    m_midi.setEngine(&holder);
    m_midi.setPreferences(&g_pMyApp->preferences());
    holder.setExternalSampleRate(44100.0f);
    holder.setChannels(2);

    m_cpuTimer.SetOwner(this, ID_TIMER_CPU);
    m_cpuTimer.Start(250, wxTIMER_CONTINUOUS);
    m_closeTimer.SetOwner(this, ID_TIMER_CLOSE);
    refreshMenuStates();
}

mainFrame::~mainFrame()
{
    m_closeTimer.Stop();
    m_cpuTimer.Stop();
    delete m_pStartTimer;
    m_pStartTimer = nullptr;
    stopAudio();
    unprepareAudioSubSystem();
    stopMidi();
    unprepareMidiSubSystem();
}

void mainFrame::systemsCheck()
{
    OVX_SCOPE("mainFrame::systemsCheck");
    const ovxSystemsCheckResult result = ovxRunSystemsCheck();
    splashLine(wxString::Format("Systems check %ld ms.", result.elapsedMs));
}

bool mainFrame::showAudioDevices(ovxAudioChoice& choice, const wxString& notice, const ovxAudioCatalog& catalog)
{
    Audiodevices dialog(this, ID_AUDIODEVICES_DIALOG, "Audio devices", wxDefaultPosition, wxSize(300, 16),
                        wxDEFAULT_DIALOG_STYLE);
    dialog.setup(choice.technology, choice.inputDevice, choice.outputDevice, choice.sampleRate,
                 choice.bufferMultiplier, notice, catalog);
    // Unattended, the dialog's own choice (the first entries) stands without a modal loop.
    if (!g_pMyApp->isNonInteractive())
        return dialog.ShowModal() == 0;
    std::fprintf(stderr, "[Audio devices] unattended: technology %d, in %d, out %d, rate %d%s%s\n", choice.technology,
                 choice.inputDevice, choice.outputDevice, choice.sampleRate, notice.empty() ? "" : "; notice: ",
                 (const char*)notice.utf8_str());
    return false;
}

void mainFrame::OnTimerStartAudio(wxTimerEvent&)
{
    OVX_SCOPE("mainFrame::OnTimerStartAudio");
    delete m_pStartTimer;
    m_pStartTimer = nullptr;
    m_audio.startOrAskForDevices();
    prepareMidiSubSystem();
    startMidi();
}

void mainFrame::OnTimerCpuLoad(wxTimerEvent&)
{
    if (m_audio.checkHealth() == ovxAudioHealth::Lost)
        tellAudioLost();
    wxString title = m_titleBase;
    Sn_miscNativeAccess* current = g_pMyApp->engine();
    if (m_audio.isRunning())
    {
        const float cpu = m_audio.cpuLoadPercent();
        if (current)
            current->setCpuLoad(cpu);
        title += wxString::Format(" - CPU: %.1f %%", static_cast<double>(cpu));
    }
    else
    {
        if (current)
            current->setCpuLoad(-1.0f);
        const wxString status = m_audio.statusText();
        if (!status.empty())
            title += " - " + status;
    }
    m_audio.reportOverloads();
    SetTitle(title);
}

void mainFrame::tellAudioLost()
{
    if (m_bTellingLoss)
        return;
    m_bTellingLoss = true;
    // Outside the timer's handler: the box's own event loop runs the timers meanwhile.
    CallAfter([this]() {
        const wxString text = m_audio.lostMessage();
        if (g_pMyApp->isNonInteractive())
        {
            ovxMessage(wxOK | wxICON_WARNING, "%s", (const char*)text.utf8_str());
        }
        else
        {
            // Nobody asked for this box, and it often stands when the program is closed: a session
            // that ends stops its sound server first, then the program. The toolkit's own dialog
            // loop can be ended by the close (a native box could not, and would hold the close,
            // and the files it writes, until answered).
            wxGenericMessageDialog box(this, text, ovxTextFromBytes(g_pMessageTitle), wxOK | wxICON_WARNING);
            box.ShowModal();
        }
        m_bTellingLoss = false;
    });
}

void mainFrame::OnAudioDevices(wxCommandEvent&)
{
    m_audio.runDeviceDialog();
}

bool mainFrame::prepareMidiSubSystem()
{
    const ovxProgressLines progress = splashProgress();
    return m_midi.prepareMidiSubSystem(&progress);
}

bool mainFrame::startMidi()
{
    if (m_midi.isOpen())
        return true;
    if (!m_midi.startMidi())
        return false;
    startPollTimer();
    return true;
}

void mainFrame::startPollTimer()
{
    delete m_pMidiTimer;
    m_pMidiTimer = new wxTimer(this, ID_TIMER_MIDI);
    if (!m_pMidiTimer->Start(20, wxTIMER_ONE_SHOT))
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Could not start timer");
}

bool mainFrame::stopMidi()
{
    delete m_pMidiTimer;
    m_pMidiTimer = nullptr;
    return m_midi.stopMidi();
}

bool mainFrame::unprepareMidiSubSystem()
{
    return m_midi.unprepareMidiSubSystem();
}

void mainFrame::OnTimerMidi(wxTimerEvent&)
{
    if (!m_midi.isOpen() || !m_pMidiTimer)
        return;
    // Fifty polls a second: only a poll that finds events opens a scope in the session log.
    std::optional<ovxScopeTrace> scope;
    if (m_midi.hasPendingEvents())
        scope.emplace(__FILE__, __LINE__, "mainFrame::OnTimerMidi");
    m_pMidiTimer->Stop();
    m_midi.poll();
    // The next poll comes 20 ms after this one ended.
    m_pMidiTimer->Start(20, wxTIMER_CONTINUOUS);
}

void mainFrame::OnMidiDevices(wxCommandEvent&)
{
    OVX_SCOPE("mainFrame::OnMidiDevices");
    // Before the start timer fired the stored device is not read yet: read it now, so the dialog
    // shows it and "Done" does not store "no device" over it.
    prepareMidiSubSystem();
    // The input closes while PortMidi reads the devices of now, and is read during the dialog.
    stopMidi();
    m_midi.runDeviceDialog([this](int& deviceId) {
        if (m_midi.isOpen())
            startPollTimer();
        Mididevices dialog(this, ID_AUDIODEVICES_DIALOG, "MIDI devices", wxDefaultPosition, wxSize(300, -1),
                           wxDEFAULT_DIALOG_STYLE);
        dialog.setup(deviceId);
        if (!g_pMyApp->isNonInteractive())
            dialog.ShowModal();
    });
    stopMidi();   // the poll timer
    startMidi();
}

void mainFrame::OnQuit(wxCommandEvent&)
{
    Close(true);
}

void mainFrame::OnCloseWindow(wxCloseEvent& event)
{
    if (ovxModalDialogs::openCount() > 0)
    {
        // The close came from inside a dialog's loop (Ctrl-C, the session's end): the frame's
        // panels own dialogs whose loops run below us. End them and close once they have returned.
        OVX_SCOPE("mainFrame::OnCloseWindow");
        const int ended = ovxModalDialogs::endAll();
        trace(kSource, __LINE__, OVX_LOG_STATUS, "Closing: %d dialog(s) still open are ended first", ended);
        if (!m_closeTimer.IsRunning())
            m_closeTimer.StartOnce(kCloseRetryMs);
        if (event.CanVeto())
            event.Veto();
        return;
    }
    event.Skip();   // the default: the frame is destroyed and the program ends
}

void mainFrame::OnTimerClose(wxTimerEvent&)
{
    Close(true);
}

void mainFrame::OnAbout(wxCommandEvent&)
{
    OVX_SCOPE("mainFrame::OnAbout");
    if (Sn_miscNativeAccess* current = g_pMyApp->engine())
        current->OnOpenAbout(this);
}

void mainFrame::OnMidiMap(wxCommandEvent&)
{
    OVX_SCOPE("mainFrame::OnMidiMap");
    if (ovxLiveMenuAvailability(g_pMyApp->engine(), installationFolder(), {}).midiMap)
        g_pMyApp->engineHolder().openMidiMapDialog(this, -1, -1);
}

void mainFrame::OnUserguide(wxCommandEvent&)
{
    OVX_SCOPE("mainFrame::OnUserguide");
    openUserGuide();
}

void mainFrame::OnWebsite(wxCommandEvent&)
{
    OVX_SCOPE("mainFrame::OnWebsite");
    // The program never reaches outside the machine: what the product's page would say, the user
    // guide that ships with it says.
    openUserGuide();
}

void mainFrame::openUserGuide()
{
    const wxString command = ovxUserGuideCommand(installationFolder(), &ovxPdfOpenCommand);
    if (command.empty())
    {
        // Reached from a skin button (the menu items are off then).
        const wxString path = ovxUserGuidePath(installationFolder());
        trace(kSource, __LINE__, OVX_LOG_WARNING, "User guide %s cannot be shown", (const char*)path.utf8_str());
        ovxMessage(wxOK | wxICON_INFORMATION, "%s",
                   (const char*)(wxFileExists(path) ? wxString::Format("No program that opens PDF files is installed.\n"
                                                                       "The user guide is \"%s\".", path)
                                                    : wxString("The user guide is not installed."))
                       .utf8_str());
        return;
    }
    wxExecute(command, wxEXEC_ASYNC);
}

void mainFrame::OnMenuOpen(wxMenuEvent& event)
{
    refreshMenuStates();
    event.Skip();
}

void mainFrame::refreshMenuStates()
{
    wxMenuBar* bar = GetMenuBar();
    if (!bar)
        return;
    const ovxMenuAvailability available =
        ovxLiveMenuAvailability(g_pMyApp->engine(), installationFolder(), &ovxPdfOpenCommand);
    bar->Enable(XRCID("IDS_MIDI_MAP"), available.midiMap);
    bar->Enable(wxID_ABOUT, available.about);
    bar->Enable(XRCID("IDS_USERGUIDE"), available.userGuide);
    bar->Enable(XRCID("IDS_WEBSITE"), available.userGuide);
}

void mainFrame::OnSaveSnapshots(wxCommandEvent&)
{
    OVX_SCOPE("mainFrame::OnSaveSnapshots");
    ovxSaveSnapshots(g_pMyApp->engineHolder(), m_audio, m_midi, g_installationDir);
}

// ---- the program entry ----

int main(int argc, char** argv)
{
    // The whole GUI thread flushes denormal results to zero and reads denormal operands as zero.
    _mm_setcsr(_mm_getcsr() | 0x8000u | 0x0040u);
    // Hosted plug-ins draw their editors into X11 windows, so ours are X11 windows as well (under
    // Wayland through its X11 server), unless the user has chosen a backend.
    ::setenv("GDK_BACKEND", "x11", 0);
    const int result = wxEntry(argc, argv);
    // A call into a sound server that stopped answering may still hang on a helper thread: the
    // files are written by now, and the libraries it is inside must not be torn down under it.
    if (ovxAudioWorkLeftBehind())
    {
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
