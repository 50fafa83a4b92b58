#include "ovxJackClient.h"

#include "ovxByteText.h"
#include "ovxLiveAudio.h"
#include "ovxTrace.h"

#include <jack/jack.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

namespace
{
constexpr const char* kSource = "SonderixGen3_Live_All/ovxJackClient";
// How long closing may take before a client whose server stopped answering is left behind.
constexpr int kCloseDeadlineMs = 1000;
// How long sizing the engine for a new block length waits for a block still playing: well inside
// the seconds the server waits for its clients to take the new length.
constexpr int kSizingWaitMs = 1000;

thread_local bool t_quiet = false;

void jackMessage(const char* text)
{
    if (t_quiet)
        return;
    // libjack says its word on whichever thread meets it, its real-time threads among them (a
    // client that may not run in real time hears so on its process thread as that starts): the
    // row waits in the trace queue, as a block's rows do, and the next row of another thread or
    // the engine's fault thread at the end of a block writes it, in its place.
    const ovxAudioThreadRows audioRows;
    trace(kSource, __LINE__, OVX_LOG_WARNING, "JACK: %s", text ? text : "");
}

int64_t nowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

// Shared with JACK's threads (the process and the notification thread); a client left behind
// keeps it alive for as long as its close may still run.
struct ovxJackClient::State
{
    jack_client_t* client = nullptr;
    ovxCallbackGate gate;
    std::atomic<jack_port_t*> inputs[kMaxPorts] = {};
    std::atomic<jack_port_t*> outputs[kMaxPorts] = {};
    std::atomic<int> sampleRate{0};
    std::atomic<int> bufferFrames{0};
    // Serialises sizing the engine for the server's blocks between an attach (GUI thread) and a
    // new block length (JACK's notification thread), so that no length goes unsized. Never taken
    // on the process thread.
    std::mutex sizing;
    // Set while the engine is sized for a new length: a block that begins meanwhile plays silence
    // and leaves the engine alone.
    std::atomic<bool> resizing{false};
    std::atomic<float> load{0.0f};   // the process callback's share of a period, smoothed
    std::atomic<bool> lost{false};
    char lostReason[256] = {};      // written before `lost` is set

    // GUI thread only: where each port was routed last.
    std::string routedCapture[kMaxPorts];
    std::string routedPlayback[kMaxPorts];

    static int process(jack_nframes_t frames, void* arg);
    static int sampleRateChanged(jack_nframes_t rate, void* arg);
    static int bufferSizeChanged(jack_nframes_t frames, void* arg);
    static void shutdown(jack_status_t code, const char* reason, void* arg);
};

int ovxJackClient::State::process(jack_nframes_t frames, void* arg)
{
    auto* self = static_cast<State*>(arg);
    const int64_t started = nowNs();
    float* in[kMaxPorts] = {};
    float* out[kMaxPorts] = {};
    AudioStreamContext* context = self->gate.enter();
    if (self->resizing.load())
        context = nullptr;
    for (int k = 0; k < kMaxPorts; ++k)
    {
        if (jack_port_t* port = self->inputs[k].load())
            in[k] = static_cast<float*>(jack_port_get_buffer(port, frames));
        if (jack_port_t* port = self->outputs[k].load())
            out[k] = static_cast<float*>(jack_port_get_buffer(port, frames));
    }
    if (context)
    {
        ovxProcessAudioBlock(*context, in, out, frames, self->load.load(std::memory_order_relaxed) * 100.0f);
    }
    else
    {
        for (float* buffer : out)
            if (buffer)
                std::memset(buffer, 0, sizeof(float) * frames);
    }
    self->gate.leave();

    // The same measure PortAudio takes: time in the callback over the period, smoothed.
    const int rate = self->sampleRate.load(std::memory_order_relaxed);
    if (rate > 0 && frames > 0)
    {
        const double period = static_cast<double>(frames) * 1e9 / rate;
        const auto measured = static_cast<float>(static_cast<double>(nowNs() - started) / period);
        const float smoothed = 0.9f * self->load.load(std::memory_order_relaxed) + 0.1f * measured;
        self->load.store(smoothed, std::memory_order_relaxed);
    }
    return 0;
}

int ovxJackClient::State::sampleRateChanged(jack_nframes_t rate, void* arg)
{
    static_cast<State*>(arg)->sampleRate.store(static_cast<int>(rate));
    return 0;
}

// On JACK's notification thread, while the server holds its cycle: no new block begins until this
// returns, so the engine sizes its buffers for the new length here rather than in the first block
// of it, on the audio thread. A block that overran its period may still be playing, though: the
// server does not wait for it. The sizing waits until it has ended, since it replaces the buffers
// that block plays on; one still playing after the deadline leaves the engine to its first blocks
// of the new length, which play in pieces of the longest length it was sized for. A detach waits
// for this as for a block.
int ovxJackClient::State::bufferSizeChanged(jack_nframes_t frames, void* arg)
{
    auto* self = static_cast<State*>(arg);
    std::lock_guard<std::mutex> lock(self->sizing);
    self->bufferFrames.store(static_cast<int>(frames));
    self->resizing.store(true);
    const bool blockEnded = self->gate.waitUntilEmpty(kSizingWaitMs);
    self->gate.inside.fetch_add(1);
    AudioStreamContext* context = self->gate.context.load();
    if (context && blockEnded)
        ovxReserveBlockFrames(*context, static_cast<int>(frames));
    self->gate.inside.fetch_sub(1);
    self->resizing.store(false);
    if (context && !blockEnded)
        trace(kSource, __LINE__, OVX_LOG_WARNING,
              "A block was still playing when the JACK server set %u frames; the engine is not sized ahead for them",
              static_cast<unsigned>(frames));
    return 0;
}

void ovxJackClient::State::shutdown(jack_status_t, const char* reason, void* arg)
{
    auto* self = static_cast<State*>(arg);
    const int written =
        std::snprintf(self->lostReason, sizeof self->lostReason, "%s", reason && *reason ? reason : "server closed");
    ovxEndCutTextAtCharacter(self->lostReason, sizeof self->lostReason, written);
    self->lost.store(true);
}

// ---- messages ----

void ovxJackClient::installMessageHandlers()
{
    static std::once_flag once;
    std::call_once(once, []() {
        jack_set_error_function(&jackMessage);
        jack_set_info_function(&jackMessage);
    });
}

ovxJackClient::Quiet::Quiet() : m_bWas(t_quiet)
{
    t_quiet = true;
}

ovxJackClient::Quiet::~Quiet()
{
    t_quiet = m_bWas;
}

// ---- opening ----

ovxJackClient::ovxJackClient(std::shared_ptr<State> state) : m_pState(std::move(state)) {}

ovxJackClient::~ovxJackClient()
{
    close();
}

namespace
{
// How long opening a client may take: a server that is there but does not answer (stopped, or
// hung) would hold the caller for good.
constexpr int kOpenDeadlineMs = 1500;
// Opens still waiting on a server that does not answer; while one waits, no other is tried.
std::atomic<int> g_openingsLeftBehind{0};

struct OpenAttempt
{
    std::mutex mutex;
    jack_client_t* client = nullptr;
    jack_status_t status{};
    bool givenUp = false;
};

// jack_client_open (never starting a server), bounded: null when no server answers in time.
jack_client_t* openBounded(const std::string& name, jack_status_t& status)
{
    if (g_openingsLeftBehind.load() > 0)
    {
        status = JackServerFailed;
        return nullptr;
    }
    auto attempt = std::make_shared<OpenAttempt>();
    const bool returned = ovxRunBounded(
        [attempt, name]() {
            jack_status_t opened{};
            jack_client_t* client = nullptr;
            {
                ovxJackClient::Quiet quiet;   // no server is no error of the program's
                client = jack_client_open(name.c_str(), JackNoStartServer, &opened);
            }
            std::lock_guard<std::mutex> lock(attempt->mutex);
            if (attempt->givenUp)
            {
                // Too late: nobody waits for this client any more.
                if (client)
                    jack_client_close(client);
                g_openingsLeftBehind.fetch_sub(1);
                return;
            }
            attempt->client = client;
            attempt->status = opened;
        },
        kOpenDeadlineMs);
    std::lock_guard<std::mutex> lock(attempt->mutex);
    if (!returned && !attempt->client)
    {
        attempt->givenUp = true;
        g_openingsLeftBehind.fetch_add(1);
        trace(kSource, __LINE__, OVX_LOG_ERROR, "The JACK server does not answer");
        status = JackServerFailed;
        return nullptr;
    }
    status = attempt->status;
    return attempt->client;
}
}  // namespace

std::unique_ptr<ovxJackClient> ovxJackClient::open(const std::string& name, wxString& error)
{
    OVX_SCOPE("ovxJackClient::open");
    installMessageHandlers();
    auto state = std::make_shared<State>();
    jack_status_t status{};
    state->client = openBounded(name, status);
    if (!state->client)
    {
        error = (status & JackServerFailed) || (status & JackServerError) ? "No JACK server answers."
                                                                           : "The JACK server refused the client.";
        return nullptr;
    }
    state->sampleRate.store(static_cast<int>(jack_get_sample_rate(state->client)));
    state->bufferFrames.store(static_cast<int>(jack_get_buffer_size(state->client)));
    jack_set_process_callback(state->client, &State::process, state.get());
    jack_set_sample_rate_callback(state->client, &State::sampleRateChanged, state.get());
    jack_set_buffer_size_callback(state->client, &State::bufferSizeChanged, state.get());
    jack_on_info_shutdown(state->client, &State::shutdown, state.get());
    if (jack_activate(state->client) != 0)
    {
        jack_client_close(state->client);
        error = "The JACK server did not start the client.";
        return nullptr;
    }
    trace(kSource, __LINE__, OVX_LOG_STATUS, "JACK client \"%s\" at %d Hz", jack_get_client_name(state->client),
          state->sampleRate.load());
    return std::unique_ptr<ovxJackClient>(new ovxJackClient(std::move(state)));
}

bool ovxJackClient::serverAnswers(const std::string& probeName)
{
    installMessageHandlers();
    jack_status_t status{};
    jack_client_t* probe = openBounded(probeName, status);
    if (!probe)
        return false;
    jack_client_close(probe);
    return true;
}

// ---- what the client sees ----

std::string ovxJackClient::name() const
{
    const char* name = m_pState->client ? jack_get_client_name(m_pState->client) : nullptr;
    return name ? name : "";
}

int ovxJackClient::sampleRate() const
{
    return m_pState->sampleRate.load();
}

int ovxJackClient::bufferFrames() const
{
    return m_pState->bufferFrames.load();
}

std::vector<ovxJackDevice> ovxJackClient::devices() const
{
    std::vector<ovxJackDevice> devices;
    jack_client_t* client = m_pState->client;
    if (!client || m_pState->lost.load())
        return devices;
    const std::string own = name() + ":";
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, 0);
    for (const char** port = ports; port && *port; ++port)
    {
        const std::string full = *port;
        const std::size_t colon = full.find(':');
        if (colon == std::string::npos || full.compare(0, own.size(), own) == 0)
            continue;
        const jack_port_t* found = jack_port_by_name(client, *port);
        if (!found)
            continue;   // gone since the list was made
        const int flags = jack_port_flags(found);
        const std::string owner = full.substr(0, colon);
        auto device = std::find_if(devices.begin(), devices.end(), [&](const ovxJackDevice& d) { return d.name == owner; });
        if (device == devices.end())
        {
            devices.push_back({owner, false, {}, {}});
            device = devices.end() - 1;
        }
        (flags & JackPortIsOutput ? device->captures : device->playbacks).push_back(full);
        device->physical = device->physical || (flags & JackPortIsPhysical) != 0;
    }
    jack_free(ports);
    // The hardware first, so that its place in the list (a stored device value) does not move as
    // programs come and go.
    std::stable_sort(devices.begin(), devices.end(), [](const ovxJackDevice& a, const ovxJackDevice& b) {
        return a.physical != b.physical ? a.physical : a.name < b.name;
    });
    return devices;
}

// ---- ports and connections ----

int ovxJackClient::portCount() const
{
    int count = 0;
    while (count < kMaxPorts && m_pState->inputs[count].load())
        ++count;
    return count;
}

bool ovxJackClient::setPortCount(int count, wxString& error)
{
    State& state = *m_pState;
    if (!state.client || state.lost.load())
    {
        error = "The JACK server has gone away.";
        return false;
    }
    for (int k = 0; k < kMaxPorts; ++k)
    {
        for (bool input : {true, false})
        {
            std::atomic<jack_port_t*>& slot = input ? state.inputs[k] : state.outputs[k];
            jack_port_t* port = slot.load();
            if (k < count && !port)
            {
                const std::string portName = (input ? "in_" : "out_") + std::to_string(k + 1);
                port = jack_port_register(state.client, portName.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                          input ? JackPortIsInput : JackPortIsOutput, 0);
                if (!port)
                {
                    error = wxString::Format("The JACK server refused the port \"%s\".", portName);
                    return false;
                }
                slot.store(port);
            }
            else if (k >= count && port)
            {
                // The process callback may hold the port for this block: let the block end first.
                slot.store(nullptr);
                state.gate.waitUntilEmpty(1000);
                jack_port_unregister(state.client, port);
                (input ? state.routedCapture[k] : state.routedPlayback[k]).clear();
            }
        }
    }
    return true;
}

std::vector<std::string> ovxJackClient::portNames(bool input) const
{
    std::vector<std::string> names;
    for (const auto& slot : input ? m_pState->inputs : m_pState->outputs)
        if (jack_port_t* port = slot.load())
            names.push_back(jack_port_name(port));
    return names;
}

bool ovxJackClient::route(const std::vector<std::string>& capture, const std::vector<std::string>& playback,
                          wxString& error, bool again)
{
    State& state = *m_pState;
    for (int k = 0; k < kMaxPorts; ++k)
    {
        for (bool input : {true, false})
        {
            jack_port_t* port = (input ? state.inputs[k] : state.outputs[k]).load();
            const std::vector<std::string>& wanted = input ? capture : playback;
            std::string& routed = input ? state.routedCapture[k] : state.routedPlayback[k];
            const std::string target = k < static_cast<int>(wanted.size()) ? wanted[k] : std::string();
            if (!port || (target == routed && (!again || target.empty() || jack_port_connected_to(port, target.c_str()))))
                continue;
            const std::string own = jack_port_name(port);
            if (!routed.empty())
                input ? jack_disconnect(state.client, routed.c_str(), own.c_str())
                      : jack_disconnect(state.client, own.c_str(), routed.c_str());
            routed.clear();
            if (target.empty())
                continue;
            const int result = input ? jack_connect(state.client, target.c_str(), own.c_str())
                                     : jack_connect(state.client, own.c_str(), target.c_str());
            if (result != 0 && result != EEXIST)
            {
                error = wxString::Format("Could not connect \"%s\" with \"%s\".", ovxTextFromBytes(own),
                                         ovxTextFromBytes(target));
                return false;
            }
            routed = target;
        }
    }
    return true;
}

// ---- the stream's side ----

void ovxJackClient::attach(AudioStreamContext* context)
{
    State& state = *m_pState;
    std::lock_guard<std::mutex> lock(state.sizing);
    // No block reaches the context yet: the engine is sized for the server's blocks before the
    // first one, and again whenever the server announces another length.
    if (context && !state.gate.context.load())
        ovxReserveBlockFrames(*context, state.bufferFrames.load());
    state.gate.attach(context);
}

bool ovxJackClient::detach()
{
    return m_pState->gate.detach();
}

float ovxJackClient::cpuLoadPercent() const
{
    return m_pState->load.load() * 100.0f;
}

uint32_t ovxJackClient::blocks() const
{
    return m_pState->gate.blocks.load();
}

wxString ovxJackClient::lostReason() const
{
    return m_pState->lost.load() ? ovxTextFromBytes(m_pState->lostReason) : wxString();
}

bool ovxJackClient::close()
{
    if (!m_pState->client)
        return true;
    OVX_SCOPE("ovxJackClient::close");
    m_pState->gate.detach();
    // The state goes with the call: a close that hangs keeps what JACK's threads may still reach.
    std::shared_ptr<State> state = m_pState;
    jack_client_t* client = state->client;
    state->client = nullptr;
    const bool closed = ovxRunBounded(
        [state, client]() {
            Quiet quiet;   // a server that went away makes every call complain
            jack_deactivate(client);
            jack_client_close(client);
        },
        kCloseDeadlineMs);
    if (!closed)
        trace(kSource, __LINE__, OVX_LOG_ERROR, "The JACK server does not answer; its client is left behind");
    return closed;
}

// ---- the stream ----

bool ovxJackStream::start(wxString& error)
{
    const wxString lost = m_client.lostReason();
    if (!lost.empty())
    {
        error = "The JACK server has gone away: " + lost;
        return false;
    }
    m_client.attach(&m_context);
    return true;
}
