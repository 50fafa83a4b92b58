#pragma once
// The standalone host's audio side without its window: device values and channel codes, the
// device-list fingerprint, the stream context and callback, and the PortAudio life cycle
// (prepare, start, stop, unprepare) that the main frame drives.

#include <portaudio.h>
#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <functional>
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
    PaStream* callbackStream = nullptr;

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

// The PortAudio stream callback; user data is the AudioStreamContext. Always paContinue.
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
};

// The audio life cycle of the main frame. GUI thread only; the callback runs on PortAudio's thread.
class ovxLiveAudio
{
public:
    // Runs the device dialog: edits the choice in place; the notice is shown on top.
    using DeviceDialog = std::function<void(ovxAudioChoice& choice, const wxString& notice)>;

    ovxLiveAudio() = default;
    ~ovxLiveAudio();
    ovxLiveAudio(const ovxLiveAudio&) = delete;
    ovxLiveAudio& operator=(const ovxLiveAudio&) = delete;

    void setEngine(Sn_miscNativeAccess* engine) { m_context.engine = engine; }
    void setPreferences(ovxPref* pref) { m_pPref = pref; }
    void setDeviceDialog(DeviceDialog dialog) { m_deviceDialog = std::move(dialog); }
    void setProgress(ovxProgressLines progress) { m_progress = std::move(progress); }

    // Initialises PortAudio, fingerprints the device list and runs the device dialog when the
    // list changed or a stored device is no longer usable.
    bool prepareAudioSubSystem();
    bool startAudio();
    bool stopAudio();
    bool unprepareAudioSubSystem();
    // Stops the stream, runs the dialog, stores the choice and starts again. Before the first
    // preparation it prepares first (which may run the dialog itself).
    void runDeviceDialog();
    // How often the device dialog ran.
    int deviceDialogRuns() const { return m_iDialogRuns; }

    bool isPrepared() const { return m_bPrepared; }
    bool isPortAudioReady() const { return m_bPaInitialised; }
    PaStream* stream() const { return m_pStream; }
    const AudioStreamContext& context() const { return m_context; }
    AudioStreamContext& context() { return m_context; }
    int technology() const { return m_iTechnology; }
    const wxString& fingerprint() const { return m_strFingerprint; }
    const wxString& notice() const { return m_strNotice; }

    // The stream's CPU load in percent; negative when no stream runs.
    float cpuLoadPercent() const;
    // Logs overloaded blocks that the callback counted since the last call. GUI thread.
    void reportOverloads();

    // The technology used when none is stored or the stored one is not offered:
    // JACK when a JACK server answers, else ALSA. PortAudio must be initialised.
    static int defaultTechnology();
    static bool isTechnologyOffered(int technology);
    // The fingerprint text of the current PortAudio device list (JACK clients other than the
    // server's "system" left out: they are programs, not hardware).
    static std::string deviceListText();

private:
    bool ensurePortAudio();
    // The stream's channel layout for the technology; false with the log line when refused.
    bool layoutChannels(int& inputOpened, int& outputOpened, int& processChannels);

    bool m_bPrepared = false;
    bool m_bPaInitialised = false;
    PaStream* m_pStream = nullptr;
    int m_iTechnology = OVX_TECH_JACK;
    AudioStreamContext m_context;
    wxString m_strNotice;
    wxString m_strFingerprint;
    uint32_t m_uReportedOverloads = 0;
    int m_iDialogRuns = 0;
    ovxPref* m_pPref = nullptr;
    DeviceDialog m_deviceDialog;
    ovxProgressLines m_progress;
};
