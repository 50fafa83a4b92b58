#include "ovxLiveAudio.h"

#include "Sn_miscNativeAccess.h"
#include "ovxByteText.h"
#include "ovxHostFramesReservation.h"
#include "ovxMessage.h"
#include "ovxPref.h"
#include "ovxPlatformThreads.h"
#include "ovxTrace.h"

#include <md5.h>
#include <wx/base64.h>
#include <wx/intl.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr const char* kSource = "SonderixGen3_Live_All/main";
constexpr float kOverloadPercent = 95.0f;
constexpr int kMaxProcessChannels = 2;
// The JACK clients chosen, by name: their places in the list move as other programs come and go.
constexpr const char* kJackInputName = "audio jack device in";
constexpr const char* kJackOutputName = "audio jack device out";

const char* const kTechnologyNames[] = {"Unknown", "DirectSound", "MME",  "ASIO",  "SoundManager", "CoreAudio", "Unknown",
                                        "OSS",     "ALSA",        "AL",   "BeOS",  "WDMKS",        "JACK",      ""};

const char* errorText(PaError error)
{
    const char* text = Pa_GetErrorText(error);
    return text ? text : "";
}

// The boxes' texts are keys a catalogue translates; where none does, the user reads these rather
// than the key (the key alone would hide the technology or the error it is given).
wxString messageFormat(const char* key)
{
    static const struct
    {
        const char* key;
        const char* english;
    } kEnglish[] = {
        {"*msg->driver type not available", "The audio technology %s is not available."},
        {"*msg->audio error", "The audio system reports an error: %s"},
    };
    const wxString translated = wxGetTranslation(key);
    if (translated != key)
        return translated;
    for (const auto& entry : kEnglish)
        if (std::strcmp(entry.key, key) == 0)
            return entry.english;
    return translated;
}

const char* deviceName(int index)
{
    const PaDeviceInfo* info = index >= 0 && index < Pa_GetDeviceCount() ? Pa_GetDeviceInfo(index) : nullptr;
    return info && info->name ? info->name : "";
}
}  // namespace

const char* ovxTechnologyName(int technology)
{
    if (technology < 0 || technology >= static_cast<int>(std::size(kTechnologyNames)))
        return "";
    return kTechnologyNames[technology];
}

bool ovxIsMultiChannelTechnology(int technology)
{
    switch (technology)
    {
    case OVX_TECH_ASIO:
    case OVX_TECH_COREAUDIO:
    case OVX_TECH_OSS:
    case OVX_TECH_ALSA:
    case OVX_TECH_JACK:
        return true;
    default:
        return false;
    }
}

int ovxPaChannelSelectors(int code, int* channels)
{
    if (!channels || code < 0)
        return 0;
    int first = 0;
    int count = 2;
    if (code != 0 && code != 0xFFFF)
    {
        const int group = static_cast<int>(std::floor(static_cast<float>(code - 1) / 3.0f));
        const int rest = code - 3 * group;
        first = 2 * group + (rest == 2 ? 1 : 0);
        count = rest == 3 ? 2 : 1;
    }
    for (int i = 0; i < count; ++i)
        channels[i] = first + i;
    return count;
}

std::string ovxFingerprintText(const std::string& versionText, const std::vector<std::string>& deviceNames)
{
    std::string text = versionText;
    for (const std::string& name : deviceNames)
        text += name;
    return text;
}

wxString ovxAudioFingerprint(const std::string& text)
{
    MD5_CTX md5;
    MD5Init(&md5);
    MD5Update(&md5, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    uint8_t digest[MD5_DIGEST_LENGTH];
    MD5Final(digest, &md5);
    return wxBase64Encode(digest, sizeof digest);
}

// ---- the audio thread ----

void ovxProcessAudioBlock(AudioStreamContext& context, const float* const* inputs, float* const* outputs,
                          unsigned long frames, float cpuLoadPercent)
{
    // Rows traced on the stream's thread are written off it.
    const ovxAudioThreadRows audioRows;
    const int process = context.processChannels < kMaxProcessChannels ? context.processChannels : kMaxProcessChannels;
    const int inputOffset = context.inputChannels - process > 0 ? context.inputChannels - process : 0;
    const int outputOffset = context.outputChannels - process > 0 ? context.outputChannels - process : 0;

    // A later channel or pair is reached by opening the device's channels up to it: the channels
    // before it carry silence, not whatever their buffers held.
    if (outputs)
        for (int i = 0; i < outputOffset; ++i)
            if (outputs[i])
                std::memset(outputs[i], 0, frames * sizeof(float));

    if (cpuLoadPercent > kOverloadPercent)
    {
        if (outputs)
            for (int i = 0; i < process; ++i)
                if (outputs[outputOffset + i])
                    std::memset(outputs[outputOffset + i], 0, frames * sizeof(float));
        context.lastOverloadLoad.store(cpuLoadPercent, std::memory_order_relaxed);
        context.lastOverloadFrames.store(static_cast<uint32_t>(frames), std::memory_order_relaxed);
        context.overloadedBlocks.fetch_add(1, std::memory_order_release);
        return;
    }
    if (!context.engine || !inputs || !outputs || process <= 0)
        return;
    float* in[3] = {};
    float* out[3] = {};
    for (int i = 0; i < process; ++i)
    {
        // The engine reads its inputs only; its interface is older than const.
        in[i] = const_cast<float*>(inputs[inputOffset + i]);
        out[i] = outputs[outputOffset + i];
    }
    context.engine->processReplacing(in, out, static_cast<int>(frames));
    context.processedBlocks.fetch_add(1, std::memory_order_relaxed);
}

void ovxReserveBlockFrames(AudioStreamContext& context, int frames)
{
    if (auto* reservation = dynamic_cast<ovxHostFramesReservation*>(context.engine))
        reservation->reserveHostFrames(frames);
}

int ovxPaCallback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                  PaStreamCallbackFlags, void* userData)
{
    auto* gate = static_cast<ovxCallbackGate*>(userData);
    if (!gate)
        return paContinue;
    auto* const* outputs = static_cast<float* const*>(output);
    if (AudioStreamContext* context = gate->enter())
    {
        const float load =
            context->callbackStream ? static_cast<float>(Pa_GetStreamCpuLoad(context->callbackStream) * 100.0) : 0.0f;
        ovxProcessAudioBlock(*context, static_cast<const float* const*>(input), outputs, frames, load);
    }
    else if (outputs)
    {
        for (int i = 0; i < gate->silenceChannels; ++i)
            if (outputs[i])
                std::memset(outputs[i], 0, frames * sizeof(float));
    }
    gate->leave();
    return paContinue;
}

bool ovxPaStopStream(PaStream* stream)
{
    OVX_SCOPE("ovxPaStopStream");
    const PaError error = Pa_StopStream(stream);
    if (error == paNoError || error == paStreamIsStopped)
    {
        trace(kSource, __LINE__, OVX_LOG_STATUS, "Stream stopped");
        return true;
    }
    trace(kSource, __LINE__, OVX_LOG_ERROR, "Pa_StopStream fails to stop audio.");
    trace(kSource, __LINE__, OVX_LOG_ERROR, "Pa_StopStream returns %s", errorText(error));
    return false;
}

bool ovxPaCloseStream(PaStream** stream)
{
    OVX_SCOPE("ovxPaCloseStream");
    if (!stream)
        return false;
    const PaError error = *stream ? Pa_CloseStream(*stream) : paBadStreamPtr;
    *stream = nullptr;
    if (error == paNoError)
    {
        trace(kSource, __LINE__, OVX_LOG_STATUS, "Stream closed");
        return true;
    }
    trace(kSource, __LINE__, OVX_LOG_ERROR, "Pa_CloseStream fails to close device.");
    trace(kSource, __LINE__, OVX_LOG_ERROR, "Pa_CloseStream returns %s", errorText(error));
    return false;
}

// ---- the GUI thread ----

namespace
{
// A stream whose block count stands still this long has lost its server or device.
constexpr uint64_t kStallMs = 3000;
// How often a JACK server that went away is looked for again.
constexpr uint64_t kProbeMs = 1000;

// An environment variable set for the life of the object, then restored. GUI thread.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const char* value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_bHad = old != nullptr;
        if (old)
            m_old = old;
        ::setenv(name, value, 1);
    }
    ~ScopedEnvironment()
    {
        if (m_bHad)
            ::setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_bHad = false;
};

// The names of the JACK devices as the device dialog lists them.
std::vector<wxString> jackDeviceNames(const std::vector<ovxJackDevice>& devices)
{
    std::vector<wxString> names;
    for (const ovxJackDevice& device : devices)
        names.push_back(ovxTextFromBytes(device.name));
    return names;
}

// The chosen channels of the devices at `input` and `output` (device values) as the ports they
// are, `process` of them each way; paNoError, or why they cannot be had.
PaError chosenPorts(const std::vector<ovxJackDevice>& devices, int input, int output, int process,
                    std::vector<std::string>& captures, std::vector<std::string>& playbacks)
{
    const int inputIndex = ovxDeviceIndex(input);
    const int outputIndex = ovxDeviceIndex(output);
    const ovxJackDevice* from = inputIndex < static_cast<int>(devices.size()) ? &devices[inputIndex] : nullptr;
    const ovxJackDevice* to = outputIndex < static_cast<int>(devices.size()) ? &devices[outputIndex] : nullptr;
    int inputChannels[2] = {};
    int outputChannels[2] = {};
    ovxPaChannelSelectors(ovxChannelCode(input), inputChannels);
    ovxPaChannelSelectors(ovxChannelCode(output), outputChannels);
    captures.clear();
    playbacks.clear();
    PaError refusal = paNoError;
    for (int k = 0; k < process; ++k)
    {
        if (!from || !to)
            refusal = paInvalidDevice;
        else if (inputChannels[k] >= static_cast<int>(from->captures.size()) ||
                 outputChannels[k] >= static_cast<int>(to->playbacks.size()))
            refusal = paInvalidChannelCount;
        else
        {
            captures.push_back(from->captures[static_cast<std::size_t>(inputChannels[k])]);
            playbacks.push_back(to->playbacks[static_cast<std::size_t>(outputChannels[k])]);
        }
    }
    return refusal;
}

ovxAudioDeviceInfo jackDeviceInfo(const ovxJackDevice& device, int rate)
{
    ovxAudioDeviceInfo info;
    info.hostApi = OVX_JACK_DEVICES;
    info.name = ovxTextFromBytes(device.name);
    info.maxInputChannels = static_cast<int>(device.captures.size());
    info.maxOutputChannels = static_cast<int>(device.playbacks.size());
    info.defaultSampleRate = rate;
    return info;
}
}  // namespace

ovxLiveAudio::~ovxLiveAudio()
{
    unprepareAudioSubSystem();
    closeJackClient();
}

bool ovxLiveAudio::ensurePortAudio()
{
    if (m_bPaInitialised)
        return true;
    ovxJackClient::installMessageHandlers();
    PaError error = paNoError;
    {
        // PortAudio's JACK host API would open a client of its own, one that PortAudio cannot let
        // go once the server died (a stop then waits for minutes, shutting PortAudio down aborts
        // the program). JACK is the program's own client's; PortAudio is kept from finding it.
        ScopedEnvironment noJack("JACK_DEFAULT_SERVER", "sonderix-portaudio-uses-no-jack");
        ovxJackClient::Quiet quiet;
        error = Pa_Initialize();
    }
    if (error != paNoError)
    {
        ovxMessage(wxOK | wxICON_ERROR, "%s", (const char*)_("Could not init audio!").utf8_str());
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Audio could not initialize! %s", errorText(error));
        return false;
    }
    m_bPaInitialised = true;
    return true;
}

bool ovxLiveAudio::ensureJackClient(wxString& error)
{
    if (m_pJack && m_pJack->lostReason().empty())
        return true;
    closeJackClient();
    m_pJack = ovxJackClient::open(m_strClientName, error);
    return m_pJack != nullptr;
}

void ovxLiveAudio::closeJackClient()
{
    if (!m_pJack)
        return;
    // A JACK stream is the engine attached to this client: it goes first.
    if (m_pStream && m_iStreamTechnology == OVX_TECH_JACK)
        releaseStream();
    m_pJack->close();
    m_pJack.reset();
}

ovxAudioCatalog ovxLiveAudio::catalog()
{
    ovxAudioCatalog found;
    if (m_bPaInitialised && ovxPortAudioStream::isPortAudioUsable())
    {
        const std::vector<ovxAudioDeviceInfo> devices = ovxPortAudioDevices();
        for (PaHostApiIndex api = 0; api < Pa_GetHostApiCount(); ++api)
        {
            const PaHostApiInfo* info = Pa_GetHostApiInfo(api);
            if (info && info->type != paJACK)
                found.add({static_cast<int>(info->type), api, devices, 0});
        }
    }
    found.soundCardsLeftBehind = m_bPaInitialised && !ovxPortAudioStream::isPortAudioUsable();
    wxString error;
    if (ensureJackClient(error))
    {
        ovxTechnologyDevices jack{OVX_TECH_JACK, OVX_JACK_DEVICES, {}, m_pJack->sampleRate()};
        for (const ovxJackDevice& device : m_pJack->devices())
            jack.devices.push_back(jackDeviceInfo(device, m_pJack->sampleRate()));
        found.add(std::move(jack));
    }
    return found;
}

std::string ovxLiveAudio::deviceListText(bool withJack) const
{
    std::vector<std::string> names;
    if (m_bPaInitialised && ovxPortAudioStream::isPortAudioUsable())
        for (const ovxAudioDeviceInfo& device : ovxPortAudioDevices())
            names.push_back(std::string(device.name.utf8_str()));
    // Under JACK every running program is a client; only the hardware's clients stand for devices.
    if (m_pJack && withJack)
        for (const ovxJackDevice& device : m_pJack->devices())
            if (device.physical)
                names.push_back(device.name);
    const char* version = m_bPaInitialised ? Pa_GetVersionText() : nullptr;
    return ovxFingerprintText(version ? version : "", names);
}

wxString ovxLiveAudio::fingerprintFor(int technology) const
{
    return ovxAudioFingerprint(deviceListText(technology == OVX_TECH_JACK));
}

wxString ovxLiveAudio::followJackName(int& value, const char* key, const std::vector<wxString>& names) const
{
    const wxString name = m_pPref ? m_pPref->getString(key, wxString()) : wxString();
    if (value == -1 || name.empty())
        return wxString();
    const auto place = std::find(names.begin(), names.end(), name);
    if (place == names.end())
        return name;
    value = ovxMakeDeviceValue(static_cast<int>(place - names.begin()), ovxChannelCode(value));
    return wxString();
}

wxString ovxLiveAudio::followJackNames(ovxTechnologyDevices& table)
{
    std::vector<wxString> names;
    for (const ovxAudioDeviceInfo& device : table.devices)
        names.push_back(device.name);
    wxString gone;
    auto follow = [&](int& value, const char* key, bool input) {
        const wxString missing = followJackName(value, key, names);
        if (missing.empty())
            return;
        if (gone.empty())
            gone = missing;
        // Kept after the running clients, with the entry it was chosen with, and chosen there.
        auto kept = std::find_if(table.devices.begin() + static_cast<std::ptrdiff_t>(names.size()), table.devices.end(),
                                 [&](const ovxAudioDeviceInfo& device) { return device.name == missing; });
        if (kept == table.devices.end())
        {
            ovxAudioDeviceInfo device;
            device.hostApi = table.hostApi;
            device.name = missing;
            device.notRunning = true;
            table.devices.push_back(device);
            kept = table.devices.end() - 1;
        }
        const int code = ovxChannelCode(value);
        int channels[2] = {};
        const int count = ovxPaChannelSelectors(code, channels);
        (input ? kept->chosenInputCode : kept->chosenOutputCode) = code;
        (input ? kept->maxInputChannels : kept->maxOutputChannels) = count > 0 ? channels[count - 1] + 1 : 0;
        value = ovxMakeDeviceValue(static_cast<int>(kept - table.devices.begin()), code);
    };
    follow(m_context.inputDevice, kJackInputName, true);
    follow(m_context.outputDevice, kJackOutputName, false);
    return gone;
}

bool ovxLiveAudio::prepareAudioSubSystem()
{
    OVX_SCOPE("mainFrame::prepareAudioSubSystem");
    if (m_bPrepared)
    {
        trace(kSource, __LINE__, OVX_LOG_WARNING, "Audio already prepared.");
        return true;
    }
    m_bPrepared = true;
    if (m_progress.addText)
        m_progress.addText(_("Finding audio devices..."));
    m_context.callbackStream = nullptr;
    // Without PortAudio a JACK server can still be used: the preparation goes on.
    const bool portAudio = ensurePortAudio();
    if (portAudio)
    {
        trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "%s (Build %d)", Pa_GetVersionText(), Pa_GetVersion());
        trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "PA Api's: %d", Pa_GetHostApiCount());
        trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "Device counts: %d", Pa_GetDeviceCount());
    }
    const ovxAudioCatalog found = catalog();

    int count = 0;
    const bool showProgress = static_cast<bool>(m_progress.setLastText);
    if (!found.technologies.empty() && m_progress.addText)
        m_progress.addText(" ");
    for (const ovxTechnologyDevices& table : found.technologies)
        for (const ovxAudioDeviceInfo& device : table.devices)
        {
            if (device.hostApi != table.hostApi)
                continue;
            ++count;
            if (showProgress)
            {
                m_progress.setLastText(device.name);
                wxMilliSleep(15);
            }
            trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "%s, input channels %d, output channels %d",
                  (const char*)device.name.utf8_str(), device.maxInputChannels, device.maxOutputChannels);
        }
    if (showProgress)
    {
        wxMilliSleep(100);
        m_progress.setLastText(wxString::Format(_("%d input and output devices found"), count));
    }

    // A stored technology that has no devices here falls back: to JACK when a server answers.
    const int stored = m_pPref ? m_pPref->getInt("audio tech", found.defaultTechnology(OVX_TECH_JACK))
                               : found.defaultTechnology(OVX_TECH_JACK);
    m_iTechnology = stored;
    m_context.inputDevice = m_pPref ? m_pPref->getInt("audio device in", -1) : -1;
    m_context.outputDevice = m_pPref ? m_pPref->getInt("audio device out", -1) : -1;
    // JACK chosen before, and no server answers now: the server is not running yet, which changes
    // none of the machine's devices. The choice and the fingerprint stay as stored (a start later,
    // or the device dialog once the server runs, plays on them as before); the start says why
    // there is no sound.
    const bool jackServerAway = stored == OVX_TECH_JACK && !found.find(OVX_TECH_JACK) &&
                                (m_context.inputDevice != -1 || m_context.outputDevice != -1);
    if (jackServerAway)
        trace(kSource, __LINE__, OVX_LOG_WARNING, "No JACK server answers; the stored devices are kept.");
    else if (!found.find(stored))
    {
        const int fallback = found.defaultTechnology(stored);
        if (fallback != stored)
        {
            trace(kSource, __LINE__, OVX_LOG_WARNING, "Technology \"%s\" not available, using \"%s\".",
                  ovxTechnologyName(stored), ovxTechnologyName(fallback));
            m_iTechnology = fallback;
        }
    }
    m_strFingerprint = fingerprintFor(m_iTechnology);
    const wxString storedPrint = m_pPref ? m_pPref->getString("audio configuration md5", wxString()) : wxString();
    // Stored with or without the JACK server's hardware clients: either way the same devices
    // (a choice on JACK finds its clients again by name below).
    const bool sameDevices = storedPrint == ovxAudioFingerprint(deviceListText(true)) ||
                             storedPrint == ovxAudioFingerprint(deviceListText(false));
    trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "MD5 of current config: %s, stored: %s",
          (const char*)m_strFingerprint.utf8_str(), (const char*)storedPrint.utf8_str());

    m_context.processingChunk = m_pPref ? m_pPref->getInt("audio processing chunk", 1024) : 1024;
    m_context.sampleRate = m_pPref ? m_pPref->getInt("audio samplerate", 44100) : 44100;
    m_context.bufferMultiplier = m_pPref ? m_pPref->getInt("audio buffer multiplier", 4) : 4;

    // A chosen device must still exist, belong to the technology in use and have channels.
    const ovxTechnologyDevices* table = found.find(m_iTechnology);
    // Under JACK a device is a client, and other programs' clients come and go before the one
    // chosen: it is found again by its name. A chosen client that is not running (the program it
    // belongs to is started later) stays the choice: the dialog shows it so, and the stream waits
    // for it.
    ovxTechnologyDevices jackTable;
    wxString jackClientAway;
    if (m_iTechnology == OVX_TECH_JACK && table)
    {
        jackTable = *table;
        jackClientAway = followJackNames(jackTable);
        table = &jackTable;
    }
    auto unusable = [&](int value, bool input) {
        if (value == -1)
            return false;
        const int index = ovxDeviceIndex(value);
        if (!table || index >= static_cast<int>(table->devices.size()))
            return true;
        const ovxAudioDeviceInfo& device = table->devices[static_cast<std::size_t>(index)];
        return device.hostApi != table->hostApi || (input ? device.maxInputChannels : device.maxOutputChannels) <= 0;
    };
    const bool mismatch =
        !sameDevices || unusable(m_context.inputDevice, true) || unusable(m_context.outputDevice, false);
    if (!jackServerAway && (mismatch || !jackClientAway.empty()))
    {
        if (mismatch)
        {
            trace(kSource, __LINE__, OVX_LOG_WARNING,
                  "MD5 does not match. New configuration, or PortAudio version. Reseting user data...");
            m_context.inputDevice = -1;
            m_context.outputDevice = -1;
            if (!storedPrint.empty())
                m_strNotice = "Please select a device for audio input and output.\nThe number of available devices has changed.\n ";
        }
        else
        {
            trace(kSource, __LINE__, OVX_LOG_WARNING, "The chosen JACK client \"%s\" is not running; the choice is kept.",
                  (const char*)jackClientAway.utf8_str());
            m_strNotice = wxString::Format("The JACK client \"%s\" chosen before is not running.\nAudio plays into it "
                                           "once it runs; other devices chosen here play at once.\n ",
                                           jackClientAway);
        }
        m_bDialogDuringPrepare = true;
        runDeviceDialog();
        m_strFingerprint = fingerprintFor(m_iTechnology);
        if (m_pPref)
            m_pPref->setString("audio configuration md5", m_strFingerprint);
    }
    trace(kSource, __LINE__, OVX_LOG_STATUS, "Audio subsystem prepared.");
    return portAudio;
}

ovxAudioChoice ovxLiveAudio::currentChoice() const
{
    return {m_iTechnology, m_context.inputDevice, m_context.outputDevice, m_context.sampleRate,
            m_context.bufferMultiplier};
}

void ovxLiveAudio::startOrAskForDevices()
{
    // The user opened the device dialog before the start timer fired, and it is still up: its
    // "Done" starts the stream. Starting here would play under the dialog, or, with no devices
    // chosen yet, ask for them in a second dialog on top of the first.
    if (m_bInDialog)
    {
        trace(kSource, __LINE__, OVX_LOG_STATUS, "The device dialog is open: the stream starts when it closes");
        return;
    }
    m_bDialogDuringPrepare = false;
    prepareAudioSubSystem();
    if (startAudio() || m_bDialogDuringPrepare)
        return;
    // A start that fails says why, and offers other devices.
    m_strNotice = "Audio could not start: " + m_strLastError + "\nPlease choose your devices.\n ";
    runDeviceDialog();
}

void ovxLiveAudio::runDeviceDialog()
{
    OVX_SCOPE("mainFrame::OnAudioDevices");
    // Asked for before the start timer fired: prepare first, so that the stream opened after the
    // dialog is one that stop and shut-down know about, and the dialog starts from the stored
    // choice. A changed device list runs the dialog from inside the preparation already.
    if (!m_bPrepared)
    {
        const int runs = m_iDialogRuns;
        prepareAudioSubSystem();
        if (m_iDialogRuns != runs)
            return;
    }
    ensurePortAudio();
    // Other programs' clients came and went while ours played: the dialog shows the chosen
    // clients where they stand now, so that "Done" keeps them rather than the clients that took
    // their old places.
    if (m_iTechnology == OVX_TECH_JACK)
    {
        ovxAudioCatalog now = catalog();
        if (ovxTechnologyDevices* table = now.find(OVX_TECH_JACK))
            followJackNames(*table);
    }
    // The stream waits, open, while the dialog is up: a dialog that changes nothing restarts it
    // as it was (no new JACK ports, no lost connections).
    const ovxAudioChoice before = currentChoice();
    if (m_pStream)
        m_pStream->stop();
    m_bRunning = false;
    m_bInDialog = true;
    wxString notice = m_strNotice;
    for (;;)
    {
        ++m_iDialogRuns;
        trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Before Audiodevices dialog. in: %d, out: %d, api: %d",
              m_context.inputDevice, m_context.outputDevice, m_iTechnology);
        ovxAudioCatalog offered = catalog();
        // A chosen client that is not running is offered as such, chosen, so that "Done" and the
        // close box keep it rather than the first client of the list.
        if (m_iTechnology == OVX_TECH_JACK)
            if (ovxTechnologyDevices* table = offered.find(OVX_TECH_JACK))
                followJackNames(*table);
        ovxAudioChoice choice = currentChoice();
        const bool confirmed = m_deviceDialog ? m_deviceDialog(choice, notice, offered) : false;
        m_iTechnology = choice.technology;
        m_context.inputDevice = choice.inputDevice;
        m_context.outputDevice = choice.outputDevice;
        m_context.sampleRate = choice.sampleRate;
        m_context.bufferMultiplier = choice.bufferMultiplier;
        trace(kSource, __LINE__, OVX_LOG_VERBOSE, "After Audiodevices dialog. in: %d, out: %d, api: %d",
              m_context.inputDevice, m_context.outputDevice, m_iTechnology);
        if (m_pPref)
        {
            m_pPref->setInt("audio tech", m_iTechnology);
            m_pPref->setInt("audio device in", m_context.inputDevice);
            m_pPref->setInt("audio device out", m_context.outputDevice);
            const ovxTechnologyDevices* table = offered.find(m_iTechnology);
            auto jackName = [&](int value) {
                const int index = ovxDeviceIndex(value);
                return m_iTechnology == OVX_TECH_JACK && value != -1 && table &&
                               index < static_cast<int>(table->devices.size())
                           ? table->devices[static_cast<std::size_t>(index)].name
                           : wxString();
            };
            // Without a server the dialog offers no JACK devices, and the values it leaves are the
            // stored ones: so are their names.
            if (m_iTechnology != OVX_TECH_JACK || table)
            {
                m_pPref->setString(kJackInputName, jackName(m_context.inputDevice));
                m_pPref->setString(kJackOutputName, jackName(m_context.outputDevice));
                // The devices were chosen from the list as it is now: the next start checks the
                // list against this one, as it fits the technology chosen. (PortAudio left
                // behind lists no devices: that list is not the machine's.)
                if (m_bPaInitialised && ovxPortAudioStream::isPortAudioUsable())
                {
                    m_strFingerprint = fingerprintFor(m_iTechnology);
                    m_pPref->setString("audio configuration md5", m_strFingerprint);
                }
            }
            m_pPref->setInt("audio samplerate", m_context.sampleRate);
            m_pPref->setInt("audio buffer multiplier", m_context.bufferMultiplier);
        }
        m_strNotice.clear();
        if (m_pStream && choice == before && m_pStream->endedReason().empty())
        {
            wxString error;
            if (m_pStream->start(error))
            {
                trace(kSource, __LINE__, OVX_LOG_STATUS, "Nothing changed: the stream goes on");
                m_bRunning = true;
                restartWatchdog();
                break;
            }
        }
        // A stream whose device or server went away while the dialog was up is lost, as the
        // watchdog would have found it: a JACK server is then looked for again until it is back.
        if (m_pStream && !m_pStream->endedReason().empty())
            loseStream(m_pStream->endedReason());
        if (m_pStream)
            releaseStream();
        // A chosen client that is not running is waited for, as after the server's return.
        if (startAudio() || !confirmed || m_bChosenClientMissing)
            break;
        // "Done" on a choice that cannot start: the reason, and the dialog again.
        notice = "Audio could not start: " + m_strLastError + "\nPlease choose other devices.\n ";
    }
    m_bInDialog = false;
}

bool ovxLiveAudio::layoutChannels(int& inputOpened, int& outputOpened, int& processChannels)
{
    int inputSelectors[2] = {};
    int outputSelectors[2] = {};
    int inputCount = 0;
    int outputCount = 0;
    switch (m_iTechnology)
    {
    case OVX_TECH_ASIO:
        trace(kSource, __LINE__, OVX_LOG_STATUS, "Configuring ASIO stream.");
        inputCount = ovxPaChannelSelectors(ovxChannelCode(m_context.inputDevice), inputSelectors);
        outputCount = ovxPaChannelSelectors(ovxChannelCode(m_context.outputDevice), outputSelectors);
        inputOpened = inputCount;
        outputOpened = outputCount;
        break;
    case OVX_TECH_WDMKS:
    case OVX_TECH_MME:
    case OVX_TECH_DIRECTSOUND:
        trace(kSource, __LINE__, OVX_LOG_STATUS, "Starting %s stream.",
              m_iTechnology == OVX_TECH_WDMKS ? "WDM" : ovxTechnologyName(m_iTechnology));
        inputCount = outputCount = inputOpened = outputOpened = 2;
        break;
    case OVX_TECH_JACK:
        // The client's ports connect to the chosen ports themselves: nothing before them is opened.
        trace(kSource, __LINE__, OVX_LOG_STATUS, "Starting %s stream.", ovxTechnologyName(m_iTechnology));
        inputCount = inputOpened = ovxPaChannelSelectors(ovxChannelCode(m_context.inputDevice), inputSelectors);
        outputCount = outputOpened = ovxPaChannelSelectors(ovxChannelCode(m_context.outputDevice), outputSelectors);
        break;
    case OVX_TECH_ALSA:
    case OVX_TECH_OSS:
    case OVX_TECH_COREAUDIO:
        // These open the device's first channels in order; a later channel or pair is reached by
        // opening up to it and processing the last buffers (the callback's channel offset).
        trace(kSource, __LINE__, OVX_LOG_STATUS, "Starting %s stream.", ovxTechnologyName(m_iTechnology));
        inputCount = ovxPaChannelSelectors(ovxChannelCode(m_context.inputDevice), inputSelectors);
        outputCount = ovxPaChannelSelectors(ovxChannelCode(m_context.outputDevice), outputSelectors);
        inputOpened = inputCount > 0 ? inputSelectors[0] + inputCount : 0;
        outputOpened = outputCount > 0 ? outputSelectors[0] + outputCount : 0;
        break;
    default:
        inputOpened = outputOpened = 0;
        break;
    }
    m_context.inputChannels = inputOpened;
    m_context.outputChannels = outputOpened;
    if (inputCount != outputCount)
    {
        trace(kSource, __LINE__, OVX_LOG_BUG, "Number of input and output channels do not match!");
        m_strLastError = "The input and the output do not have the same number of channels.";
        return false;
    }
    if (inputCount <= 0)
    {
        trace(kSource, __LINE__, OVX_LOG_BUG, "No channels selected!");
        m_strLastError = wxString::Format("The technology \"%s\" opens no channels.", ovxTechnologyName(m_iTechnology));
        return false;
    }
    processChannels = inputCount;
    return true;
}

void ovxLiveAudio::tell(const char* format, const wxString& text)
{
    if (!m_bQuiet)
        ovxMessage(wxOK | wxICON_ERROR, format, (const char*)text.utf8_str());
}

bool ovxLiveAudio::failStart(const wxString& reason)
{
    m_strLastError = reason;
    return false;
}

void ovxLiveAudio::reportOpenFailure(const wxString& error, int inputIndex, const wxString& inputName,
                                     int outputIndex, const wxString& outputName, int inputOpened, int outputOpened,
                                     int process)
{
    const char* techName = ovxTechnologyName(m_iTechnology);
    trace(kSource, __LINE__, OVX_LOG_ERROR, "Pa_OpenStream returns %s", (const char*)error.utf8_str());
    trace(kSource, __LINE__, OVX_LOG_ERROR, "Device was in: %d, out: %d, apiType: %d", inputIndex, outputIndex,
          m_iTechnology);
    trace(kSource, __LINE__, OVX_LOG_ERROR, "Device was in: %s, out: %s, apiType: %s",
          (const char*)inputName.utf8_str(), (const char*)outputName.utf8_str(), techName);
    const wxString report = wxString::Format(
        "%s\nInput device = %s (%d)\nOutput device = %s (%d)\nDriver mode = %s\nPortAudioChannels = %d->%d\nProcessChannels = %d",
        error, inputName, inputIndex, outputName, outputIndex, techName, inputOpened, outputOpened, process);
    tell("%s", report);
    m_strLastError = error;
}

void ovxLiveAudio::prepareEngine(int process)
{
    m_context.processChannels = process;
    if (Sn_miscNativeAccess* engine = m_context.engine)
    {
        engine->setExternalSampleRate(static_cast<float>(m_context.sampleRate));
        engine->setChannels(process);
        engine->prepareProcessing();
    }
}

bool ovxLiveAudio::startAudio()
{
    OVX_SCOPE("mainFrame::startAudio");
    if (m_pStream)
        return true;
    m_strLastError.clear();
    m_bChosenClientMissing = false;
    if (!m_bPrepared)
    {
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Audio is not initialized.");
        return failStart("Audio is not prepared yet.");
    }
    if (m_context.inputDevice == -1 || m_context.outputDevice == -1)
    {
        trace(kSource, __LINE__, OVX_LOG_BUG, "No devices selected!");
        return failStart("No input or output device is chosen.");
    }
    int inputOpened = 0;
    int outputOpened = 0;
    int process = 0;
    if (!layoutChannels(inputOpened, outputOpened, process))
        return false;
    const bool started = m_iTechnology == OVX_TECH_JACK ? startJack(process)
                                                       : startPortAudio(inputOpened, outputOpened, process);
    if (!started)
        return false;
    m_iStreamTechnology = m_iTechnology;
    m_bRunning = true;
    m_bLost = false;
    m_bAwaitingClient = false;
    m_strLostReason.clear();
    m_strClientAway.clear();
    restartWatchdog();
    if (m_pPref)
        m_pPref->save();
    return true;
}

bool ovxLiveAudio::startJack(int process)
{
    const char* techName = ovxTechnologyName(OVX_TECH_JACK);
    wxString error;
    if (!ensureJackClient(error))
    {
        tell(messageFormat("*msg->driver type not available").utf8_str(), techName);
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Technology \"%s\" not available.", techName);
        return failStart(error);
    }
    const std::vector<ovxJackDevice> devices = m_pJack->devices();
    // The clients chosen, at their places in the list of now: a program started while the device
    // dialog was up, or the programs coming back in another order after the server restarted,
    // moved them since the choice was made.
    const std::vector<wxString> names = jackDeviceNames(devices);
    wxString missing = followJackName(m_context.inputDevice, kJackInputName, names);
    const wxString missingOutput = followJackName(m_context.outputDevice, kJackOutputName, names);
    if (missing.empty())
        missing = missingOutput;
    const int inputIndex = ovxDeviceIndex(m_context.inputDevice);
    const int outputIndex = ovxDeviceIndex(m_context.outputDevice);
    const ovxJackDevice* input = inputIndex < static_cast<int>(devices.size()) ? &devices[inputIndex] : nullptr;
    const ovxJackDevice* output = outputIndex < static_cast<int>(devices.size()) ? &devices[outputIndex] : nullptr;
    auto nameOf = [](const ovxJackDevice* device) { return device ? ovxTextFromBytes(device->name) : wxString(); };

    std::vector<std::string> captures;
    std::vector<std::string> playbacks;
    const PaError refusal =
        chosenPorts(devices, m_context.inputDevice, m_context.outputDevice, process, captures, playbacks);
    m_bChosenClientMissing = !missing.empty();
    if (m_bChosenClientMissing)
    {
        // Another program's client now stands at the chosen one's place: never played into. The
        // chosen client is looked for every second until it runs (its program is started later,
        // or after the server's return). Its absence is reported once, and not after the device
        // dialog that showed it not running.
        const wxString why = wxString::Format("The JACK client \"%s\" is not running.", missing);
        const bool told = m_bAwaitingClient || m_bInDialog;
        if (!m_bAwaitingClient)
            trace(kSource, __LINE__, OVX_LOG_STATUS, "%s; waiting for the chosen client: %s",
                  m_bLost ? "The JACK server is back" : "No audio yet", (const char*)why.utf8_str());
        m_bAwaitingClient = true;
        if (told)
            return failStart(why);
        reportOpenFailure(why, inputIndex, m_pPref->getString(kJackInputName, wxString()), outputIndex,
                          m_pPref->getString(kJackOutputName, wxString()), process, process, process);
        return false;
    }
    m_bAwaitingClient = false;
    if (refusal != paNoError)
    {
        reportOpenFailure(errorText(refusal), inputIndex, nameOf(input), outputIndex, nameOf(output), process, process,
                          process);
        return false;
    }

    // A JACK server runs at its own rate; a stream at any other rate cannot run.
    const int rate = m_pJack->sampleRate();
    if (rate > 0 && rate != m_context.sampleRate)
    {
        trace(kSource, __LINE__, OVX_LOG_STATUS, "The JACK server runs at %d Hz; using it in place of %d Hz.", rate,
              m_context.sampleRate);
        m_context.sampleRate = rate;
    }
    if (!m_pJack->setPortCount(process, error) || !m_pJack->route(captures, playbacks, error))
    {
        reportOpenFailure(error, inputIndex, nameOf(input), outputIndex, nameOf(output), process, process, process);
        return false;
    }
    m_context.inputChannels = m_context.outputChannels = process;
    m_context.callbackStream = nullptr;
    prepareEngine(process);
    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Starting stream with devices %d, %d, %s", inputIndex, outputIndex, techName);
    trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "Actual soundcard samplerate: %f", static_cast<double>(rate));
    trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "Client \"%s\", device in: %s, out: %s", m_pJack->name().c_str(),
          input->name.c_str(), output->name.c_str());
    return startStream(std::make_unique<ovxJackStream>(*m_pJack, m_context));
}

bool ovxLiveAudio::startStream(std::unique_ptr<ovxAudioStream> stream)
{
    m_context.overloadedBlocks.store(0);
    m_uReportedOverloads = 0;
    m_pStream = std::move(stream);
    wxString error;
    if (!m_pStream->start(error))
    {
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Pa_StartStream returns %s", (const char*)error.utf8_str());
        tell("%s", error);
        releaseStream();
        return failStart(error);
    }
    return true;
}

bool ovxLiveAudio::startPortAudio(int inputOpened, int outputOpened, int process)
{
    const int technology = m_iTechnology;
    const char* techName = ovxTechnologyName(technology);
    if (!m_bPaInitialised || !ovxPortAudioStream::isPortAudioUsable())
    {
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Audio is not initialized.");
        return failStart("PortAudio is not available.");
    }
    const PaHostApiIndex api = Pa_HostApiTypeIdToHostApiIndex(static_cast<PaHostApiTypeId>(technology));
    if (api == paHostApiNotFound)
    {
        tell(messageFormat("*msg->driver type not available").utf8_str(), techName);
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Technology \"%s\" not available.", techName);
        return failStart(wxString::Format("The technology \"%s\" is not available.", techName));
    }
    if (api < 0)
    {
        tell(messageFormat("*msg->audio error").utf8_str(), errorText(api));
        trace(kSource, __LINE__, OVX_LOG_ERROR, "PA: \"%s\"", errorText(api));
        return failStart(errorText(api));
    }
    const PaHostApiInfo* apiInfo = Pa_GetHostApiInfo(api);
    const int inputIndex = ovxDeviceIndex(m_context.inputDevice);
    const int outputIndex = ovxDeviceIndex(m_context.outputDevice);
    const PaDeviceInfo* inputInfo = inputIndex < Pa_GetDeviceCount() ? Pa_GetDeviceInfo(inputIndex) : nullptr;
    const PaDeviceInfo* outputInfo = outputIndex < Pa_GetDeviceCount() ? Pa_GetDeviceInfo(outputIndex) : nullptr;

    PaStreamParameters inputParameters{};
    inputParameters.device = inputIndex;
    inputParameters.channelCount = inputOpened;
    inputParameters.sampleFormat = paFloat32 | paNonInterleaved;
    PaStreamParameters outputParameters = inputParameters;
    outputParameters.device = outputIndex;
    outputParameters.channelCount = outputOpened;
    unsigned long framesPerBuffer = 0;
    if (technology == OVX_TECH_ALSA || technology == OVX_TECH_OSS)
    {
        // ALSA and OSS fall apart at the smallest latency; their devices' low latency is safe.
        framesPerBuffer = 256;
        inputParameters.suggestedLatency = inputInfo ? inputInfo->defaultLowInputLatency : 0.0;
        outputParameters.suggestedLatency = outputInfo ? outputInfo->defaultLowOutputLatency : 0.0;
    }
    else if (technology == OVX_TECH_COREAUDIO)
    {
        framesPerBuffer = 64 * static_cast<unsigned long>(m_context.bufferMultiplier > 0 ? m_context.bufferMultiplier : 1);
    }
    // The engine is prepared only once the technology is known to be there, so a refused
    // start leaves it as it was.
    prepareEngine(process);
    m_context.callbackStream = nullptr;
    PaError openError = paNoError;
    std::unique_ptr<ovxPortAudioStream> stream =
        ovxPortAudioStream::open(inputParameters, outputParameters, static_cast<double>(m_context.sampleRate),
                                 framesPerBuffer, m_context, openError);
    if (!stream)
    {
        reportOpenFailure(errorText(openError), inputIndex, ovxTextFromBytes(deviceName(inputIndex)), outputIndex,
                          ovxTextFromBytes(deviceName(outputIndex)), inputOpened, outputOpened, process);
        // No stream: the engine does not stay prepared for one.
        if (m_context.engine)
            m_context.engine->unprepareProcessing();
        return false;
    }
    m_context.callbackStream = stream->handle();

    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Starting stream with devices %d, %d, %s", inputIndex, outputIndex, techName);
    if (const PaStreamInfo* info = Pa_GetStreamInfo(stream->handle()))
    {
        trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "Actual soundcard samplerate: %f", info->sampleRate);
        trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "Built in soundcard latency: in: %f / out: %f sec", info->inputLatency,
              info->outputLatency);
        trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "Built in soundcard latency: %f, %f samples",
              static_cast<double>(static_cast<float>(info->inputLatency * info->sampleRate)),
              static_cast<double>(static_cast<float>(info->outputLatency * info->sampleRate)));
    }
    if (inputInfo)
    {
        trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "Device: %s", inputInfo->name ? inputInfo->name : "");
        trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "HostApi: %d", inputInfo->hostApi);
    }
    if (apiInfo)
        trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "Api type: %d, %s, %s", apiInfo->type,
              ovxTechnologyName(apiInfo->type), apiInfo->name ? apiInfo->name : "");
    if (inputInfo)
    {
        trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "defaultLowInputLatency: %f", inputInfo->defaultLowInputLatency);
        trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "defaultLowOutputLatency: %f", inputInfo->defaultLowOutputLatency);
        trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "defaultHighInputLatency: %f", inputInfo->defaultHighInputLatency);
        trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "defaultHighOutputLatency: %f", inputInfo->defaultHighOutputLatency);
    }

    // A fixed block length is known before the first block: the engine is sized for it here rather
    // than on the audio thread.
    if (framesPerBuffer > 0)
        ovxReserveBlockFrames(m_context, static_cast<int>(framesPerBuffer));
    return startStream(std::move(stream));
}

void ovxLiveAudio::releaseStream()
{
    if (!m_pStream)
        return;
    m_bRunning = false;
    if (m_iStreamTechnology == OVX_TECH_JACK)
        trace(kSource, __LINE__, OVX_LOG_STATUS, "Stream stopped");
    m_pStream->close();
    m_pStream.reset();
    m_context.callbackStream = nullptr;
    if (m_iStreamTechnology == OVX_TECH_JACK)
        trace(kSource, __LINE__, OVX_LOG_STATUS, "Stream closed");
    reportOverloads();
    if (m_context.engine)
        m_context.engine->unprepareProcessing();
}

bool ovxLiveAudio::stopAudio()
{
    OVX_SCOPE("mainFrame::stopAudio");
    if (!m_bPrepared)
    {
        trace(kSource, __LINE__, OVX_LOG_WARNING, "Audio not prepared");
        return false;
    }
    if (!m_pStream)
    {
        trace(kSource, __LINE__, OVX_LOG_WARNING, "No audio stream");
        return false;
    }
    releaseStream();
    return true;
}

bool ovxLiveAudio::unprepareAudioSubSystem()
{
    OVX_SCOPE("mainFrame::unprepareAudioSubSystem");
    if (!m_bPrepared)
    {
        trace(kSource, __LINE__, OVX_LOG_WARNING, "Audio not prepared.");
        return true;
    }
    releaseStream();
    closeJackClient();
    // PortAudio is shut down only when no call into it was left hanging.
    if (m_bPaInitialised && ovxPortAudioStream::isPortAudioUsable())
        Pa_Terminate();
    m_bPaInitialised = false;
    m_bPrepared = false;
    trace(kSource, __LINE__, OVX_LOG_STATUS, "Audio subsystem unprepared");
    return true;
}

// ---- the watchdog ----

void ovxLiveAudio::restartWatchdog()
{
    m_uLastBlocks = m_pStream ? m_pStream->blocks() : 0;
    m_uLastBlockMs = ovxGetTickCount64();
}

void ovxLiveAudio::holdWatchdog(bool held)
{
    m_bWatchdogHeld = held;
    if (!held)
        restartWatchdog();
}

ovxAudioHealth ovxLiveAudio::checkHealth()
{
    if (m_bInDialog || m_bWatchdogHeld)
        return ovxAudioHealth::Fine;
    const uint64_t now = ovxGetTickCount64();
    if (m_pStream && m_bRunning)
    {
        wxString reason = m_pStream->endedReason();
        const uint32_t blocks = m_pStream->blocks();
        if (blocks != m_uLastBlocks)
        {
            m_uLastBlocks = blocks;
            m_uLastBlockMs = now;
        }
        else if (reason.empty() && now - m_uLastBlockMs > kStallMs)
        {
            reason = m_iStreamTechnology == OVX_TECH_JACK ? "the JACK server stopped answering"
                                                          : "the audio device stopped answering";
        }
        if (reason.empty())
        {
            followChosenClients(now);
            return ovxAudioHealth::Fine;
        }
        loseStream(reason);
        return ovxAudioHealth::Lost;
    }
    if ((!m_bLost && !m_bAwaitingClient) || m_iTechnology != OVX_TECH_JACK || now - m_uLastProbeMs < kProbeMs)
        return ovxAudioHealth::Fine;
    m_uLastProbeMs = now;
    // While the chosen client is awaited the program's own client is open on the server: that it
    // is still alive says the server answers.
    const bool ownClientAlive = m_bAwaitingClient && m_pJack && m_pJack->lostReason().empty();
    if (!ownClientAlive && !ovxJackClient::serverAnswers(m_strClientName))
        return ovxAudioHealth::Fine;
    if (ownClientAlive)
    {
        // The stream is started again only once the chosen clients are there.
        const std::vector<wxString> names = jackDeviceNames(m_pJack->devices());
        int input = m_context.inputDevice;
        int output = m_context.outputDevice;
        if (!followJackName(input, kJackInputName, names).empty() || !followJackName(output, kJackOutputName, names).empty())
            return ovxAudioHealth::Fine;
    }
    // The server is back (or the chosen client is): the stream starts as it was, without asking
    // anybody.
    const bool lost = m_bLost;
    m_bQuiet = true;
    const bool started = startAudio();
    m_bQuiet = false;
    if (started)
    {
        trace(kSource, __LINE__, OVX_LOG_STATUS, "%s; audio runs again",
              lost ? "The JACK server is back" : "The chosen JACK client runs");
        return ovxAudioHealth::Reconnected;
    }
    // The server came back before the program whose client was chosen (its user starts it again,
    // or it reconnects by itself), or the program was not running at the start: looked for every
    // second, as the server was.
    if (m_bChosenClientMissing)
        return ovxAudioHealth::Fine;
    trace(kSource, __LINE__, OVX_LOG_ERROR, "The JACK server is back, but audio could not start: %s",
          (const char*)m_strLastError.utf8_str());
    m_bLost = false;   // no more tries: the device dialog is the user's way from here
    m_bAwaitingClient = false;
    return ovxAudioHealth::Fine;
}

void ovxLiveAudio::followChosenClients(uint64_t now)
{
    if (m_iStreamTechnology != OVX_TECH_JACK || !m_pJack || now - m_uLastClientLookMs < kProbeMs)
        return;
    m_uLastClientLookMs = now;
    const std::vector<ovxJackDevice> devices = m_pJack->devices();
    const std::vector<wxString> names = jackDeviceNames(devices);
    int input = m_context.inputDevice;
    int output = m_context.outputDevice;
    wxString missing = followJackName(input, kJackInputName, names);
    const wxString missingOutput = followJackName(output, kJackOutputName, names);
    if (missing.empty())
        missing = missingOutput;
    if (!missing.empty())
    {
        if (m_strClientAway.empty())
            trace(kSource, __LINE__, OVX_LOG_STATUS, "The JACK client \"%s\" went away; waiting for it",
                  (const char*)missing.utf8_str());
        m_strClientAway = missing;
        return;
    }
    if (m_strClientAway.empty())
        return;
    // The chosen program is back (restarted by its user): its ports are connected again, wherever
    // its client now stands.
    std::vector<std::string> captures;
    std::vector<std::string> playbacks;
    wxString error;
    if (chosenPorts(devices, input, output, m_context.processChannels, captures, playbacks) == paNoError &&
        m_pJack->route(captures, playbacks, error, true))
        trace(kSource, __LINE__, OVX_LOG_STATUS, "The JACK client \"%s\" is back; audio plays into it again",
              (const char*)m_strClientAway.utf8_str());
    else
        trace(kSource, __LINE__, OVX_LOG_ERROR, "The JACK client \"%s\" is back, but could not be connected again: %s",
              (const char*)m_strClientAway.utf8_str(), (const char*)error.utf8_str());
    m_strClientAway.clear();
}

void ovxLiveAudio::loseStream(const wxString& reason)
{
    OVX_SCOPE("mainFrame::loseStream");
    trace(kSource, __LINE__, OVX_LOG_ERROR, "Audio stopped: %s", (const char*)reason.utf8_str());
    m_strLostReason = reason;
    m_bLost = true;
    m_uLastProbeMs = ovxGetTickCount64();
    // Neither the stream nor the client waits on a server or device that went away.
    const bool jack = m_iStreamTechnology == OVX_TECH_JACK;
    releaseStream();
    if (jack)
        closeJackClient();
}

wxString ovxLiveAudio::lostMessage() const
{
    wxString text = "Audio has stopped: " + m_strLostReason + ".\n\n";
    if (m_iTechnology == OVX_TECH_JACK)
        text += "The program goes on without sound and plays again by itself once the JACK server is back. "
                "File > Audio devices chooses other devices.";
    else if (!ovxPortAudioStream::isPortAudioUsable())
        text += "The program goes on without sound. The sound card can be used again once the program has been "
                "restarted.";
    else
        text += "The program goes on without sound. File > Audio devices chooses a device.";
    return text;
}

wxString ovxLiveAudio::statusText() const
{
    if (m_pStream)
        return wxString();
    if (m_bLost && !m_bAwaitingClient)
        return "No audio: " + m_strLostReason;
    if (!m_strLastError.empty())
        return "No audio: " + m_strLastError;
    return wxString();
}

float ovxLiveAudio::cpuLoadPercent() const
{
    return m_pStream ? m_pStream->cpuLoadPercent() : -1.0f;
}

void ovxLiveAudio::reportOverloads()
{
    const uint32_t total = m_context.overloadedBlocks.load(std::memory_order_acquire);
    if (total == m_uReportedOverloads)
        return;
    const uint32_t fresh = total - m_uReportedOverloads;
    m_uReportedOverloads = total;
    trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "CPU usage: %f %%. Zeroing %d samples",
          static_cast<double>(m_context.lastOverloadLoad.load(std::memory_order_relaxed)),
          static_cast<int>(m_context.lastOverloadFrames.load(std::memory_order_relaxed)));
    if (fresh > 1)
        trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "%u blocks were zeroed since the last report", fresh);
}
