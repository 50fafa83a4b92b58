#include "ovxAudioStream.h"

#include "ovxLiveAudio.h"
#include "ovxTrace.h"

#include <chrono>
#include <future>
#include <thread>

namespace
{
constexpr const char* kSource = "SonderixGen3_Live_All/main";
// How long a stop or a close may take before the stream is left behind.
constexpr int kStreamCallDeadlineMs = 2000;

std::atomic<bool> g_workLeftBehind{false};
std::atomic<bool> g_portAudioLeftBehind{false};
}  // namespace

bool ovxCallbackGate::detach(int deadlineMs)
{
    context.store(nullptr);
    return waitUntilEmpty(deadlineMs);
}

bool ovxCallbackGate::waitUntilEmpty(int deadlineMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    while (inside.load() != 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

bool ovxRunBounded(std::function<void()> call, int deadlineMs)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread helper([call = std::move(call), done]() {
        call();
        done->set_value();
    });
    if (finished.wait_for(std::chrono::milliseconds(deadlineMs)) == std::future_status::ready)
    {
        helper.join();
        return true;
    }
    helper.detach();
    g_workLeftBehind.store(true);
    return false;
}

bool ovxAudioWorkLeftBehind()
{
    return g_workLeftBehind.load();
}

// ---- PortAudio ----

ovxPortAudioStream::ovxPortAudioStream(PaStream* stream, std::shared_ptr<ovxCallbackGate> gate,
                                       AudioStreamContext& context)
    : m_pStream(stream), m_pGate(std::move(gate)), m_context(context)
{
}

ovxPortAudioStream::~ovxPortAudioStream()
{
    close();
}

std::unique_ptr<ovxPortAudioStream> ovxPortAudioStream::open(const PaStreamParameters& input,
                                                             const PaStreamParameters& output, double sampleRate,
                                                             unsigned long framesPerBuffer,
                                                             AudioStreamContext& context, PaError& error)
{
    auto gate = std::make_shared<ovxCallbackGate>();
    gate->silenceChannels = output.channelCount;
    PaStream* stream = nullptr;
    // No dither, but clipping left on: where the card takes integer samples, PortAudio holds what
    // lies beyond full scale at full scale (without it a sample above 1.0 wraps round to the most
    // negative value); a card that takes floats gets the engine's samples as they are.
    error = Pa_OpenStream(&stream, &input, &output, sampleRate, framesPerBuffer, paDitherOff, ovxPaCallback,
                          gate.get());
    if (error != paNoError || !stream)
        return nullptr;
    return std::unique_ptr<ovxPortAudioStream>(new ovxPortAudioStream(stream, std::move(gate), context));
}

bool ovxPortAudioStream::start(wxString& error)
{
    if (!m_pStream)
        return false;
    m_context.callbackStream = m_pStream;
    m_pGate->attach(&m_context);
    const PaError result = Pa_StartStream(m_pStream);
    if (result != paNoError)
    {
        m_pGate->detach();
        error = wxString::FromUTF8(Pa_GetErrorText(result));
        return false;
    }
    m_bStarted = true;
    return true;
}

void ovxPortAudioStream::stop()
{
    m_pGate->detach();
    if (!m_pStream || !m_bStarted)
        return;
    m_bStarted = false;
    PaStream* const stream = m_pStream;
    // The gate goes with the call: if the stop hangs, a late block still finds it, closed.
    std::shared_ptr<ovxCallbackGate> gate = m_pGate;
    if (!ovxRunBounded([stream, gate]() { ovxPaStopStream(stream); }, kStreamCallDeadlineMs))
    {
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Pa_StopStream did not return; the stream is left behind");
        g_portAudioLeftBehind.store(true);
        m_pStream = nullptr;
    }
}

bool ovxPortAudioStream::close()
{
    stop();
    if (!m_pStream)
        return !g_portAudioLeftBehind.load();
    PaStream* stream = m_pStream;
    m_pStream = nullptr;
    m_context.callbackStream = nullptr;
    std::shared_ptr<ovxCallbackGate> gate = m_pGate;
    if (ovxRunBounded([stream, gate]() mutable { ovxPaCloseStream(&stream); }, kStreamCallDeadlineMs))
        return true;
    trace(kSource, __LINE__, OVX_LOG_ERROR, "Pa_CloseStream did not return; the stream is left behind");
    g_portAudioLeftBehind.store(true);
    return false;
}

float ovxPortAudioStream::cpuLoadPercent() const
{
    return m_pStream ? static_cast<float>(Pa_GetStreamCpuLoad(m_pStream) * 100.0) : -1.0f;
}

wxString ovxPortAudioStream::endedReason() const
{
    // A started stream that PortAudio no longer calls active has lost its device.
    if (m_pStream && m_bStarted && Pa_IsStreamActive(m_pStream) == 0)
        return "the audio device stopped";
    return wxString();
}

bool ovxPortAudioStream::isPortAudioUsable()
{
    return !g_portAudioLeftBehind.load();
}
