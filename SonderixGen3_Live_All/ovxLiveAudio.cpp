#include "ovxLiveAudio.h"

#include "Sn_miscNativeAccess.h"
#include "ovxMessage.h"
#include "ovxPref.h"
#include "ovxTrace.h"

#include <md5.h>
#include <wx/base64.h>
#include <wx/intl.h>
#include <wx/utils.h>

#include <cmath>
#include <cstring>

namespace
{
constexpr const char* kSource = "SonderixGen3_Live_All/main";
constexpr float kOverloadPercent = 95.0f;
constexpr int kMaxProcessChannels = 2;

const char* const kTechnologyNames[] = {"Unknown", "DirectSound", "MME",  "ASIO",  "SoundManager", "CoreAudio", "Unknown",
                                        "OSS",     "ALSA",        "AL",   "BeOS",  "WDMKS",        "JACK",      ""};

const char* errorText(PaError error)
{
    const char* text = Pa_GetErrorText(error);
    return text ? text : "";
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

int ovxPaCallback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                  PaStreamCallbackFlags, void* userData)
{
    auto* context = static_cast<AudioStreamContext*>(userData);
    if (!context)
        return paContinue;
    const float load = context->callbackStream ? static_cast<float>(Pa_GetStreamCpuLoad(context->callbackStream) * 100.0) : 0.0f;
    ovxProcessAudioBlock(*context, static_cast<const float* const*>(input), static_cast<float* const*>(output), frames,
                         load);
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

ovxLiveAudio::~ovxLiveAudio()
{
    unprepareAudioSubSystem();
}

bool ovxLiveAudio::isTechnologyOffered(int technology)
{
    return *ovxTechnologyName(technology) != '\0' &&
           Pa_HostApiTypeIdToHostApiIndex(static_cast<PaHostApiTypeId>(technology)) >= 0;
}

int ovxLiveAudio::defaultTechnology()
{
    // PortAudio lists JACK only when a server answered its client at initialisation.
    return isTechnologyOffered(OVX_TECH_JACK) ? OVX_TECH_JACK : OVX_TECH_ALSA;
}

std::string ovxLiveAudio::deviceListText()
{
    std::vector<std::string> names;
    for (int i = 0; i < Pa_GetDeviceCount(); ++i)
    {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info)
            continue;
        const std::string name = info->name ? info->name : "";
        // Under JACK every running program shows up as a device; only the server's own
        // "system" client stands for hardware, so programs coming and going change nothing.
        const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
        if (api && api->type == paJACK && name != "system")
            continue;
        names.push_back(name);
    }
    return ovxFingerprintText(Pa_GetVersionText() ? Pa_GetVersionText() : "", names);
}

bool ovxLiveAudio::ensurePortAudio()
{
    if (m_bPaInitialised)
        return true;
    const PaError error = Pa_Initialize();
    if (error != paNoError)
    {
        ovxMessage(wxOK | wxICON_ERROR, "%s", (const char*)_("Could not init audio!").utf8_str());
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Audio could not initialize! %s", errorText(error));
        return false;
    }
    m_bPaInitialised = true;
    return true;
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
    m_pStream = nullptr;
    m_context.callbackStream = nullptr;
    if (!ensurePortAudio())
        return false;

    trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "%s (Build %d)", Pa_GetVersionText(), Pa_GetVersion());
    trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "PA Api's: %d", Pa_GetHostApiCount());
    trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "Device counts: %d", Pa_GetDeviceCount());
    const bool showProgress = static_cast<bool>(m_progress.setLastText);
    if (Pa_GetDeviceCount() > 0 && m_progress.addText)
        m_progress.addText(" ");
    for (int i = 0; i < Pa_GetDeviceCount(); ++i)
    {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info)
            continue;
        const char* name = info->name ? info->name : "";
        if (showProgress)
        {
            m_progress.setLastText(wxString::FromUTF8(name));
            wxMilliSleep(15);
        }
        trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "%s, input channels %d, output channels %d", name,
              info->maxInputChannels, info->maxOutputChannels);
    }
    if (showProgress)
    {
        wxMilliSleep(100);
        m_progress.setLastText(wxString::Format(_("%d input and output devices found"), Pa_GetDeviceCount()));
    }

    // A stored technology that this machine does not offer falls back to the default one.
    const int fallback = defaultTechnology();
    m_iTechnology = m_pPref ? m_pPref->getInt("audio tech", fallback) : fallback;
    if (!isTechnologyOffered(m_iTechnology))
    {
        trace(kSource, __LINE__, OVX_LOG_WARNING, "Technology \"%s\" not available, using \"%s\".",
              ovxTechnologyName(m_iTechnology), ovxTechnologyName(fallback));
        m_iTechnology = fallback;
    }
    m_strFingerprint = ovxAudioFingerprint(deviceListText());
    const wxString stored = m_pPref ? m_pPref->getString("audio configuration md5", wxString()) : wxString();
    trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "MD5 of current config: %s, stored: %s",
          (const char*)m_strFingerprint.utf8_str(), (const char*)stored.utf8_str());

    m_context.inputDevice = m_pPref ? m_pPref->getInt("audio device in", -1) : -1;
    m_context.outputDevice = m_pPref ? m_pPref->getInt("audio device out", -1) : -1;
    m_context.processingChunk = m_pPref ? m_pPref->getInt("audio processing chunk", 1024) : 1024;
    m_context.sampleRate = m_pPref ? m_pPref->getInt("audio samplerate", 44100) : 44100;
    m_context.bufferMultiplier = m_pPref ? m_pPref->getInt("audio buffer multiplier", 4) : 4;

    // A chosen device must still exist and belong to the technology in use.
    const PaHostApiIndex api = Pa_HostApiTypeIdToHostApiIndex(static_cast<PaHostApiTypeId>(m_iTechnology));
    auto unusable = [&](int value) {
        if (value == -1)
            return false;
        const int index = ovxDeviceIndex(value);
        const PaDeviceInfo* info = index < Pa_GetDeviceCount() ? Pa_GetDeviceInfo(index) : nullptr;
        return !info || info->hostApi != api;
    };
    if (m_strFingerprint != stored || unusable(m_context.inputDevice) || unusable(m_context.outputDevice))
    {
        trace(kSource, __LINE__, OVX_LOG_WARNING,
              "MD5 does not match. New configuration, or PortAudio version. Reseting user data...");
        m_context.inputDevice = -1;
        m_context.outputDevice = -1;
        if (!stored.empty())
            m_strNotice = "Please select a device for audio input and output.\nThe number of available devices has changed.\n ";
        runDeviceDialog();
        if (m_pPref)
            m_pPref->setString("audio configuration md5", m_strFingerprint);
    }
    trace(kSource, __LINE__, OVX_LOG_STATUS, "Audio subsystem prepared.");
    return true;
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
        if (!prepareAudioSubSystem() || m_iDialogRuns != runs)
            return;
    }
    stopAudio();
    // The dialog lists PortAudio's devices: without a working PortAudio there is nothing to offer.
    if (!ensurePortAudio())
        return;
    ++m_iDialogRuns;
    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Before Audiodevices dialog. in: %d, out: %d, api: %d",
          m_context.inputDevice, m_context.outputDevice, m_iTechnology);
    ovxAudioChoice choice{m_iTechnology, m_context.inputDevice, m_context.outputDevice, m_context.sampleRate,
                          m_context.bufferMultiplier};
    if (m_deviceDialog)
        m_deviceDialog(choice, m_strNotice);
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
        m_pPref->setInt("audio samplerate", m_context.sampleRate);
        m_pPref->setInt("audio buffer multiplier", m_context.bufferMultiplier);
    }
    m_strNotice.clear();
    startAudio();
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
        return false;
    }
    if (inputCount <= 0)
    {
        trace(kSource, __LINE__, OVX_LOG_BUG, "No channels selected!");
        return false;
    }
    processChannels = inputCount;
    return true;
}

bool ovxLiveAudio::startAudio()
{
    OVX_SCOPE("mainFrame::startAudio");
    if (m_pStream)
        return true;
    if (!m_bPaInitialised)
    {
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Audio is not initialized.");
        return false;
    }
    if (m_context.inputDevice == -1 || m_context.outputDevice == -1)
    {
        trace(kSource, __LINE__, OVX_LOG_BUG, "No devices selected!");
        return false;
    }
    int inputOpened = 0;
    int outputOpened = 0;
    int process = 0;
    if (!layoutChannels(inputOpened, outputOpened, process))
        return false;

    const int technology = m_iTechnology;
    const char* techName = ovxTechnologyName(technology);
    const PaHostApiIndex api = Pa_HostApiTypeIdToHostApiIndex(static_cast<PaHostApiTypeId>(technology));
    if (api == paHostApiNotFound)
    {
        ovxMessage(wxOK | wxICON_ERROR, (const char*)_("*msg->driver type not available").utf8_str(), techName);
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Technology \"%s\" not available.", techName);
        return false;
    }
    if (api < 0)
    {
        ovxMessage(wxOK | wxICON_ERROR, (const char*)_("*msg->audio error").utf8_str(), errorText(api));
        trace(kSource, __LINE__, OVX_LOG_ERROR, "PA: \"%s\"", errorText(api));
        return false;
    }
    const PaHostApiInfo* apiInfo = Pa_GetHostApiInfo(api);
    const int inputIndex = ovxDeviceIndex(m_context.inputDevice);
    const int outputIndex = ovxDeviceIndex(m_context.outputDevice);
    const PaDeviceInfo* inputInfo = inputIndex < Pa_GetDeviceCount() ? Pa_GetDeviceInfo(inputIndex) : nullptr;
    const PaDeviceInfo* outputInfo = outputIndex < Pa_GetDeviceCount() ? Pa_GetDeviceInfo(outputIndex) : nullptr;

    // A JACK server runs at its own rate; a stream at any other rate cannot open.
    if (technology == OVX_TECH_JACK && inputInfo && inputInfo->defaultSampleRate > 0 &&
        static_cast<int>(inputInfo->defaultSampleRate) != m_context.sampleRate)
    {
        trace(kSource, __LINE__, OVX_LOG_STATUS, "The JACK server runs at %d Hz; using it in place of %d Hz.",
              static_cast<int>(inputInfo->defaultSampleRate), m_context.sampleRate);
        m_context.sampleRate = static_cast<int>(inputInfo->defaultSampleRate);
    }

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
    m_context.processChannels = process;
    Sn_miscNativeAccess* engine = m_context.engine;
    if (engine)
    {
        engine->setExternalSampleRate(static_cast<float>(m_context.sampleRate));
        engine->setChannels(process);
        engine->prepareProcessing();
    }
    m_pStream = nullptr;
    m_context.callbackStream = nullptr;
    m_context.overloadedBlocks.store(0);
    m_uReportedOverloads = 0;
    const PaError openError =
        Pa_OpenStream(&m_pStream, &inputParameters, &outputParameters, static_cast<double>(m_context.sampleRate),
                      framesPerBuffer, paClipOff | paDitherOff, ovxPaCallback, &m_context);
    if (openError != paNoError)
    {
        m_pStream = nullptr;
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Pa_OpenStream returns %s", errorText(openError));
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Device was in: %d, out: %d, apiType: %d", inputIndex, outputIndex,
              technology);
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Device was in: %s, out: %s, apiType: %s", deviceName(inputIndex),
              deviceName(outputIndex), techName);
        const wxString report = wxString::Format(
            "%s\nInput device = %s (%d)\nOutput device = %s (%d)\nDriver mode = %s\nPortAudioChannels = %d->%d\nProcessChannels = %d",
            errorText(openError), wxString::FromUTF8(deviceName(inputIndex)), inputIndex,
            wxString::FromUTF8(deviceName(outputIndex)), outputIndex, techName, inputOpened, outputOpened, process);
        ovxMessage(wxOK | wxICON_ERROR, "%s", (const char*)report.utf8_str());
        // No stream: the engine does not stay prepared for one.
        if (engine)
            engine->unprepareProcessing();
        return false;
    }
    m_context.callbackStream = m_pStream;

    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Starting stream with devices %d, %d, %s", inputIndex, outputIndex, techName);
    if (const PaStreamInfo* info = Pa_GetStreamInfo(m_pStream))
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

    const PaError startError = Pa_StartStream(m_pStream);
    if (startError != paNoError)
    {
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Pa_StartStream returns %s", errorText(startError));
        ovxMessage(wxOK | wxICON_ERROR, "%s", errorText(startError));
        ovxPaCloseStream(&m_pStream);
        m_context.callbackStream = nullptr;
        if (engine)
            engine->unprepareProcessing();
        return false;
    }
    if (m_pPref)
        m_pPref->save();
    return true;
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
    ovxPaStopStream(m_pStream);
    ovxPaCloseStream(&m_pStream);
    m_context.callbackStream = nullptr;
    reportOverloads();
    if (m_context.engine)
        m_context.engine->unprepareProcessing();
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
    stopAudio();
    if (m_bPaInitialised)
        Pa_Terminate();
    m_bPaInitialised = false;
    m_bPrepared = false;
    trace(kSource, __LINE__, OVX_LOG_STATUS, "Audio subsystem unprepared");
    return true;
}

float ovxLiveAudio::cpuLoadPercent() const
{
    if (!m_pStream)
        return -1.0f;
    return static_cast<float>(Pa_GetStreamCpuLoad(m_pStream) * 100.0);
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
