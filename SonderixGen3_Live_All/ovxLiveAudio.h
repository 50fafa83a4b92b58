#pragma once
// The standalone host's audio side without its window: device values and channel codes, the
// device-list fingerprint, the stream context and callback, and the stream's life cycle (prepare,
// start, stop, unprepare, and a watchdog for servers and devices that go away) that the main frame
// drives. JACK is served by the program's own client, every other technology by PortAudio.

#include "ovxAudioStream.h"
#include "ovxDeviceLists.h"
#include "ovxJackClient.h"

#include <portaudio.h>
#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Sn_miscNativeAccess;
class ovxPref;

// PortAudio host API type ids that name a technology ("audio tech").
enum
{
    OVX_TECH_DIRECTSOUND = 1,
    OVX_TECH_MME = 2,
    OVX_TECH_ASIO = 3,
    OVX_TECH_COREAUDIO = 5,
    OVX_TECH_OSS = 7,
    OVX_TECH_ALSA = 8,
    OVX_TECH_WDMKS = 11,
    OVX_TECH_JACK = 12,
};

// The technology's display name; "" at 13 (the end of the table) and for ids outside it.
const char* ovxTechnologyName(int technology);

// ---- device preference values: bits 0-15 device index, bits 16-31 channel selection code ----
inline int ovxDeviceIndex(int value) { return static_cast<int>(static_cast<uint32_t>(value) & 0xFFFFu); }
inline int ovxChannelCode(int value) { return static_cast<int>(static_cast<uint32_t>(value) >> 16); }
inline int ovxMakeDeviceValue(int index, int code)
{
    return static_cast<int>((static_cast<uint32_t>(code) << 16) | (static_cast<uint32_t>(index) & 0xFFFFu));
}
// Codes that are multiples of 3 (0, 3, 6, ... and 0xFFFF) choose two channels.
inline bool ovxIsTwoChannelCode(int code) { return code % 3 == 0; }

// Technologies whose device lists offer single channels and pairs besides whole devices.
bool ovxIsMultiChannelTechnology(int technology);

// Decodes a channel selection code into device channel indexes (0-based); returns the count
// 0, 1 or 2. A null array or a negative code gives 0 and writes nothing.
int ovxPaChannelSelectors(int code, int* channels);

// The fingerprint's text: the PortAudio version text and every device name, nothing between.
std::string ovxFingerprintText(const std::string& versionText, const std::vector<std::string>& deviceNames);
// MD5 of the text's bytes in standard Base64: 24 characters.
wxString ovxAudioFingerprint(const std::string& text);

// The record the stream callback reads. The GUI thread changes it only while no stream runs.
struct AudioStreamContext
{
    Sn_miscNativeAccess* engine = nullptr;
    int processChannels = 0;
    int inputChannels = 0;
    int outputChannels = 0;
    int sampleRate = 44100;
    int processingChunk = 1024;
    int inputDevice = -1;
    int outputDevice = -1;
    int bufferMultiplier = 4;
    PaStream* callbackStream = nullptr;   // PortAudio's stream, for its CPU load; null under JACK

    // Written by the audio thread only, read by the GUI thread: overloaded blocks are reported
    // from there, so the callback never takes the trace writer's lock.
    std::atomic<uint32_t> overloadedBlocks{0};
    std::atomic<uint32_t> processedBlocks{0};
    std::atomic<float> lastOverloadLoad{0.0f};
    std::atomic<uint32_t> lastOverloadFrames{0};
};

// One block: above 95 percent CPU load (strictly) the process channels of the output are
// silenced and the engine is skipped; otherwise the last processChannels buffers of each
// direction go to the engine. Audio thread; no allocation, no lock of its own.
void ovxProcessAudioBlock(AudioStreamContext& context, const float* const* inputs, float* const* outputs,
                          unsigned long frames, float cpuLoadPercent);

// Has the engine size its block buffers for blocks of up to `frames` frames, so that the first
// block of that length allocates nothing on the audio thread. Only while no block reaches the
// engine: before the stream's gate opens, or while the server holds its cycle for a new length.
void ovxReserveBlockFrames(AudioStreamContext& context, int frames);

// The PortAudio stream callback; user data is the stream's ovxCallbackGate. Always paContinue.
int ovxPaCallback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                  PaStreamCallbackFlags status, void* userData);

// Stops a stream; "already stopped" counts as success.
bool ovxPaStopStream(PaStream* stream);
// Closes a stream; the handle is null afterwards whatever happened.
bool ovxPaCloseStream(PaStream** stream);

// Where start-up progress lines go (the splash window when there is one).
struct ovxProgressLines
{
    std::function<void(const wxString&)> addText;
    std::function<void(const wxString&)> setLastText;
};

// The devices, rate and technology that the device dialog edits.
struct ovxAudioChoice
{
    int technology = OVX_TECH_JACK;
    int inputDevice = -1;
    int outputDevice = -1;
    int sampleRate = 44100;
    int bufferMultiplier = 4;

    bool operator==(const ovxAudioChoice& other) const = default;
};

// What the watchdog (ovxLiveAudio::checkHealth) found.
enum class ovxAudioHealth
{
    Fine,          // nothing changed
    Lost,          // the stream's server or device went away: audio stopped (lostReason says why)
    Reconnected,   // the server is back and the stream runs again
};

// The audio life cycle of the main frame. GUI thread only; blocks run on the stream's audio thread.
class ovxLiveAudio
{
public:
    // Runs the device dialog: edits the choice in place; the notice is shown on top, the catalog
    // says what can be chosen. True when the user confirmed ("Done"), false when the dialog was
    // closed otherwise or nobody was there to answer.
    using DeviceDialog =
        std::function<bool(ovxAudioChoice& choice, const wxString& notice, const ovxAudioCatalog& catalog)>;

    ovxLiveAudio() = default;
    ~ovxLiveAudio();
    ovxLiveAudio(const ovxLiveAudio&) = delete;
    ovxLiveAudio& operator=(const ovxLiveAudio&) = delete;

    void setEngine(Sn_miscNativeAccess* engine) { m_context.engine = engine; }
    void setPreferences(ovxPref* pref) { m_pPref = pref; }
    void setDeviceDialog(DeviceDialog dialog) { m_deviceDialog = std::move(dialog); }
    void setProgress(ovxProgressLines progress) { m_progress = std::move(progress); }
    // The name of the program's JACK client (before it is opened).
    void setClientName(const std::string& name) { m_strClientName = name; }

    // Initialises PortAudio, fingerprints the device list and runs the device dialog when the
    // list changed or a stored device is no longer usable. A stored technology that has no
    // devices now falls back to JACK when a JACK server answers.
    bool prepareAudioSubSystem();
    // Opens and starts the stream of the current choice; on failure lastError says why.
    bool startAudio();
    // Stops and closes the stream and unprepares the engine (JACK: the client and its ports stay).
    bool stopAudio();
    bool unprepareAudioSubSystem();
    // The start of the start timer: prepares, starts, and when the start fails says why in the
    // device dialog (once: the dialog then repeats only while the user confirms a failing choice).
    // While the device dialog is up it does nothing: the dialog's end starts the stream.
    void startOrAskForDevices();
    // Stops the stream for the dialog, runs it, stores the choice and restarts: the same stream
    // again when nothing changed, a new one otherwise. A start that fails after "Done" reopens the
    // dialog with the reason. Before the first preparation it prepares first (which may run the
    // dialog itself).
    void runDeviceDialog();
    // How often the device dialog ran.
    int deviceDialogRuns() const { return m_iDialogRuns; }

    // The watchdog, four times a second from the GUI: notices a stream whose server or device went
    // away (its notice, or no block for three seconds), lets it go without waiting on it, and once
    // a lost JACK server answers again starts the stream anew.
    ovxAudioHealth checkHealth();
    // While held, a stream that delivers no block is not taken for lost: the engine keeps its
    // blocks on purpose (the module measurement holds the engine lock for its whole run). The
    // release starts the three seconds afresh.
    void holdWatchdog(bool held);
    // Why audio stopped by itself; empty while audio runs or was never lost.
    const wxString& lostReason() const { return m_strLostReason; }
    // Why the last start failed; empty after a successful one.
    const wxString& lastError() const { return m_strLastError; }
    // What the window title shows beside the program's name when no stream runs; empty otherwise.
    wxString statusText() const;
    // What the user is told, once, when audio stopped by itself.
    wxString lostMessage() const;

    bool isPrepared() const { return m_bPrepared; }
    bool isPortAudioReady() const { return m_bPaInitialised; }
    const ovxAudioStream* stream() const { return m_pStream.get(); }
    // Whether blocks reach the engine now (an open stream waits while the device dialog is up).
    bool isRunning() const { return m_pStream && m_bRunning; }
    const AudioStreamContext& context() const { return m_context; }
    AudioStreamContext& context() { return m_context; }
    int technology() const { return m_iTechnology; }
    const wxString& fingerprint() const { return m_strFingerprint; }
    const wxString& notice() const { return m_strNotice; }
    // The program's JACK client, while one is open.
    const ovxJackClient* jackClient() const { return m_pJack.get(); }

    // The stream's CPU load in percent; negative when no stream runs.
    float cpuLoadPercent() const;
    // Logs overloaded blocks that the callback counted since the last call. GUI thread.
    void reportOverloads();

    // What can be chosen now: PortAudio's technologies (once it is initialised) and JACK's clients.
    ovxAudioCatalog catalog();
    // The fingerprint's text: the PortAudio version, every PortAudio device name, and (withJack)
    // the JACK server's hardware clients (programs coming and going change nothing).
    std::string deviceListText(bool withJack = true) const;
    // The fingerprint that a choice on this technology is stored with: JACK's hardware clients
    // belong to it only for a JACK choice. A JACK server that starts or stops changes none of the
    // devices another technology plays on.
    wxString fingerprintFor(int technology) const;

private:
    bool ensurePortAudio();
    bool ensureJackClient(wxString& error);
    void closeJackClient();
    ovxAudioChoice currentChoice() const;
    // The stream's channel layout for the technology; false (with the log line and lastError)
    // when refused.
    bool layoutChannels(int& inputOpened, int& outputOpened, int& processChannels);
    bool startPortAudio(int inputOpened, int outputOpened, int process);
    bool startJack(int process);
    // Makes the opened stream the stream and starts it; on failure it is closed again.
    bool startStream(std::unique_ptr<ovxAudioStream> stream);
    // Hands the rate and channels to the engine and prepares it.
    void prepareEngine(int process);
    bool failStart(const wxString& reason);
    // The box and the log lines of a stream that would not open; sets lastError.
    void reportOpenFailure(const wxString& error, int inputIndex, const wxString& inputName, int outputIndex,
                           const wxString& outputName, int inputOpened, int outputOpened, int process);
    // A message box with one text argument, unless the start runs unattended (a reconnection).
    void tell(const char* format, const wxString& text);
    // Closes the stream (bounded) and unprepares the engine.
    void releaseStream();
    void restartWatchdog();
    // A JACK device is a client, chosen with its name (stored under `key`): its place in the list
    // moves as other programs' clients come and go. Moves the value to the named client's place
    // in `names`; answers the stored name when no client of that name is there (the value is then
    // left as it was), else empty. A value without a stored name keeps its place.
    wxString followJackName(int& value, const char* key, const std::vector<wxString>& names) const;
    // Both chosen devices followed to their clients' places in `table`'s list (JACK's). A chosen
    // client of a stored name that is not in it is added after the others, marked as not running
    // with the entry it was chosen with, and the choice moved to it. Answers the first such name,
    // else empty.
    wxString followJackNames(ovxTechnologyDevices& table);
    // While a JACK stream plays: a chosen client that went away (its program closed) is looked
    // for every second, and its ports are connected again once it is back.
    void followChosenClients(uint64_t now);
    // Lets a stream whose server or device went away go, without waiting on it.
    void loseStream(const wxString& reason);

    bool m_bPrepared = false;
    bool m_bPaInitialised = false;
    bool m_bRunning = false;   // the stream delivers blocks to the engine
    std::unique_ptr<ovxJackClient> m_pJack;
    std::unique_ptr<ovxAudioStream> m_pStream;   // after the client: a JACK stream goes first
    std::string m_strClientName = "SonderixHost";
    int m_iTechnology = OVX_TECH_JACK;
    AudioStreamContext m_context;
    wxString m_strNotice;
    wxString m_strFingerprint;
    wxString m_strLastError;
    wxString m_strLostReason;
    int m_iStreamTechnology = OVX_TECH_JACK;   // the technology the open stream runs on
    bool m_bLost = false;              // audio stopped by itself; JACK reconnects when it answers
    bool m_bChosenClientMissing = false;   // the last JACK start found a chosen client not running
    bool m_bAwaitingClient = false;    // a chosen JACK client is not running yet: looked for
    bool m_bDialogDuringPrepare = false;
    bool m_bInDialog = false;
    bool m_bWatchdogHeld = false;
    bool m_bQuiet = false;             // no message boxes: a reconnection nobody asked for
    uint32_t m_uLastBlocks = 0;
    uint64_t m_uLastBlockMs = 0;
    uint64_t m_uLastProbeMs = 0;
    uint64_t m_uLastClientLookMs = 0;
    wxString m_strClientAway;          // a chosen client gone while the stream plays: looked for
    uint32_t m_uReportedOverloads = 0;
    int m_iDialogRuns = 0;
    ovxPref* m_pPref = nullptr;
    DeviceDialog m_deviceDialog;
    ovxProgressLines m_progress;
};
