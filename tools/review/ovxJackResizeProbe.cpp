// What the standalone host's JACK stream does while the server's block length changes under it:
// a JACK server of the probe's own on its dummy backend, the host's audio side (the program's own
// client, as SonderixHost opens it) playing a factory program, a source client feeding it plucks
// and a listener client recording what it plays, and the server's length set to each of a list
// of lengths in turn while it plays. For each program, on the thread that plays the blocks: the
// allocations (every malloc-family call) and mutex locks per block, each length's blocks and the
// longest of them; how often the engine was sized for a new length while a block played; whether
// what the engine made equals, sample for sample, what a fresh engine makes of the same input in
// the same blocks, and how far it is from the same input in blocks of 256 from the start; whether
// the listener heard what the engine made; and the process's resident memory after each round of
// lengths. One line per program; --all adds each length's blocks.
//   ovxJackResizeProbe --data build/bin/data [--rt|--md] [--sizes 256,32,...] [--hold MS]
//                      [--rounds N] [--overload F] [--all] [program index]...
// --overload F: every block spins until F periods have passed since it began (F above 1: a chain
// too heavy for the length). Without program indexes, every factory program. The server's xruns
// are counted: on a busy machine short lengths run late, and the listener then misses blocks.

#include "CreateDestroy.h"
#include "ovxFactoryPrograms.h"
#include "ovxFormatWrapper.h"
#include "ovxLiveAudio.h"
#include "ovxPref.h"

#include <jack/jack.h>
#include <wx/init.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);
extern "C" void __libc_free(void*);

namespace
{
// Set on the thread that plays the blocks from its first block on: everything it does counts.
thread_local bool t_audio = false;
std::atomic<long> g_allocations{0};
std::atomic<long> g_locks{0};
}  // namespace

// The C library's allocator and mutexes, counted on the audio thread (operator new comes here too).
extern "C" void* malloc(size_t n)
{
    if (t_audio)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t count, size_t n)
{
    if (t_audio)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, n);
}
extern "C" void* realloc(void* p, size_t n)
{
    if (t_audio)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
extern "C" int posix_memalign(void** out, size_t alignment, size_t n)
{
    if (t_audio)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    *out = __libc_memalign(alignment, n);
    return *out ? 0 : ENOMEM;
}
extern "C" void free(void* p)
{
    __libc_free(p);
}
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    static auto next = reinterpret_cast<int (*)(pthread_mutex_t*)>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    if (t_audio)
        g_locks.fetch_add(1, std::memory_order_relaxed);
    return next(mutex);
}
extern "C" int pthread_mutex_trylock(pthread_mutex_t* mutex)
{
    static auto next = reinterpret_cast<int (*)(pthread_mutex_t*)>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
    if (t_audio)
        g_locks.fetch_add(1, std::memory_order_relaxed);
    return next(mutex);
}

namespace
{
constexpr int kRate = 48000;
constexpr std::size_t kMaxFrames = std::size_t(kRate) * 120;
constexpr std::size_t kMaxBlocks = 400000;

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Block
{
    int frames;
    long allocations, locks;
    double ms;
};

// The product engine behind the host's holder, with the first channel's input and output and
// every block recorded on the audio thread (into storage made beforehand).
class RecordingHolder : public ovxFormatWrapperLive
{
public:
    std::vector<float> in = std::vector<float>(kMaxFrames), out = std::vector<float>(kMaxFrames);
    std::vector<Block> blocks = std::vector<Block>(kMaxBlocks);
    std::vector<std::pair<std::size_t, int>> sizedAt;   // (blocks played before, length): GUI and JACK threads
    std::atomic<std::size_t> frames{0}, count{0};
    std::atomic<int> sizedDuringABlock{0};
    double overload = 0.0;

    void processReplacing(float** inputs, float** outputs, int n) override
    {
        t_audio = true;
        m_bInside.store(true);
        const double start = nowMs();
        const long allocations = g_allocations.load(), locks = g_locks.load();
        const std::size_t at = frames.load();
        const bool room = at + n <= kMaxFrames && count.load() < kMaxBlocks;
        if (room)
            std::memcpy(&in[at], inputs[0], sizeof(float) * n);
        ovxFormatWrapperLive::processReplacing(inputs, outputs, n);
        if (room)
        {
            std::memcpy(&out[at], outputs[0], sizeof(float) * n);
            frames.store(at + n);
        }
        if (overload > 0)
            while (nowMs() < start + overload * n * 1000.0 / kRate)
            {
            }
        if (room)
        {
            blocks[count.load()] = {n, g_allocations.load() - allocations, g_locks.load() - locks, nowMs() - start};
            count.fetch_add(1);
        }
        m_bInside.store(false);
    }
    void reserveHostFrames(int n) override
    {
        if (m_bInside.load())
            sizedDuringABlock.fetch_add(1);
        {
            std::lock_guard<std::mutex> lock(m_sized);
            sizedAt.emplace_back(count.load(), n);
        }
        ovxFormatWrapperLive::reserveHostFrames(n);
        if (m_bInside.load())
            sizedDuringABlock.fetch_add(1);
    }

private:
    std::atomic<bool> m_bInside{false};
    std::mutex m_sized;
};

// Plucks on "ovxresize_src:out" into the stream, "ovxresize_sink:in" records what it plays.
class Listener
{
public:
    std::vector<float> heard = std::vector<float>(kMaxFrames);
    std::atomic<std::size_t> recorded{0};
    std::atomic<int> xruns{0};
    std::atomic<bool> on{false};

    bool open(const std::string& stream)
    {
        m_pSource = jack_client_open("ovxresize_src", JackNoStartServer, nullptr);
        m_pSink = jack_client_open("ovxresize_sink", JackNoStartServer, nullptr);
        if (!m_pSource || !m_pSink)
            return false;
        m_pOut = jack_port_register(m_pSource, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        m_pIn = jack_port_register(m_pSink, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(m_pSource, &Listener::play, this);
        jack_set_process_callback(m_pSink, &Listener::record, this);
        jack_set_xrun_callback(m_pSink, &Listener::xrun, this);
        if (!m_pOut || !m_pIn || jack_activate(m_pSource) != 0 || jack_activate(m_pSink) != 0)
            return false;
        return jack_connect(m_pSource, jack_port_name(m_pOut), (stream + ":in_1").c_str()) == 0 &&
               jack_connect(m_pSink, (stream + ":out_1").c_str(), jack_port_name(m_pIn)) == 0;
    }
    ~Listener()
    {
        for (jack_client_t* client : {m_pSource, m_pSink})
            if (client)
                jack_client_close(client);
    }

private:
    // A pluck every half second: three partials dying away.
    static float pluck(std::size_t n)
    {
        const double t = static_cast<double>(n % (kRate / 2)) / kRate;
        const double pi2 = 2.0 * M_PI;
        return static_cast<float>(0.4 * std::exp(-6.0 * t) *
                                  (std::sin(pi2 * 110.0 * t) + 0.5 * std::sin(pi2 * 220.5 * t) + 0.25 * std::sin(pi2 * 331.0 * t)));
    }
    static int play(jack_nframes_t n, void* arg)
    {
        auto* self = static_cast<Listener*>(arg);
        auto* out = static_cast<float*>(jack_port_get_buffer(self->m_pOut, n));
        for (jack_nframes_t i = 0; i < n; ++i)
            out[i] = self->on.load(std::memory_order_relaxed) ? pluck(self->m_uPlayed++) : 0.0f;
        return 0;
    }
    static int record(jack_nframes_t n, void* arg)
    {
        auto* self = static_cast<Listener*>(arg);
        const auto* in = static_cast<const float*>(jack_port_get_buffer(self->m_pIn, n));
        std::size_t at = self->recorded.load();
        for (jack_nframes_t i = 0; i < n && self->on.load(std::memory_order_relaxed) && at < kMaxFrames; ++i)
            self->heard[at++] = in[i];
        self->recorded.store(at);
        return 0;
    }
    static int xrun(void* arg)
    {
        static_cast<Listener*>(arg)->xruns.fetch_add(1);
        return 0;
    }

    jack_client_t* m_pSource = nullptr;
    jack_client_t* m_pSink = nullptr;
    jack_port_t* m_pOut = nullptr;
    jack_port_t* m_pIn = nullptr;
    std::size_t m_uPlayed = 0;
};

// jackd on its dummy backend under a name of the probe's own, stopped at the end.
class Server
{
public:
    explicit Server(const std::string& name) : m_name(name) { ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1); }
    ~Server()
    {
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool start()
    {
        m_pid = ::fork();
        if (m_pid == 0)
        {
            ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("jackd", "jackd", "--no-realtime", "-n", m_name.c_str(), "-d", "dummy", "-r", "48000", "-p", "256",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 200 && m_pid > 0; ++i)
        {
            if (jack_client_t* probe = jack_client_open("ovxresize_probe", JackNoStartServer, nullptr))
            {
                jack_client_close(probe);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

private:
    std::string m_name;
    pid_t m_pid = -1;
};

// What jack_bufsize does.
bool setServerFrames(int n)
{
    jack_client_t* client = jack_client_open("ovxresize_bufsize", JackNoStartServer, nullptr);
    if (!client)
        return false;
    const bool set = jack_set_buffer_size(client, static_cast<jack_nframes_t>(n)) == 0;
    jack_client_close(client);
    return set;
}

long residentKb()
{
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// A fresh engine of the build, prepared as the host prepares it for `channels`.
void freshEngine(ovxFormatWrapperLive& holder, const ovxReview::FactoryProgram& program, int channels)
{
    createOurNativePlug(&holder);
    holder.setExternalSampleRate(static_cast<float>(kRate));
    holder.setChannels(channels);
    holder.prepareProcessing();
    holder.getCurrentEngine()->setPreset(program.chunk.data(), static_cast<int>(program.chunk.size()), true);
    holder.unprepareProcessing();
    holder.setExternalSampleRate(static_cast<float>(kRate));
    holder.setChannels(channels);
    holder.prepareProcessing();
}

struct Options
{
    std::string data;
    bool mixdown = false;
    std::vector<int> sizes = {256, 32, 64, 256, 1024, 4096, 1024, 256, 64, 32, 4096, 32, 256};
    int holdMs = 250, rounds = 1;
    double overload = 0.0;
    bool all = false;
    std::vector<int> programs;
};

void probe(const Options& options, const ovxReview::FactoryProgram& program, int index)
{
    RecordingHolder holder;
    holder.overload = options.overload;
    freshEngine(holder, program, 2);
    holder.unprepareProcessing();
    ovxPref pref;
    ovxLiveAudio audio;
    audio.setEngine(&holder);
    audio.setPreferences(&pref);
    audio.setClientName("ovxresize");
    audio.setDeviceDialog([](ovxAudioChoice& choice, const wxString&, const ovxAudioCatalog&) {
        choice.inputDevice = choice.outputDevice = 0;
        return true;
    });
    Listener listener;
    if (!setServerFrames(options.sizes.front()) || !audio.prepareAudioSubSystem() || (!audio.stream() && !audio.startAudio()) ||
        !listener.open(audio.jackClient()->name()))
    {
        std::printf("%2d %-28s no stream: %s\n", index, program.name.c_str(), audio.lastError().utf8_str().data());
        destroyOurNativePlug(&holder);
        return;
    }
    const int channels = audio.context().processChannels;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    listener.on = true;
    std::vector<long> resident;
    bool setAll = true;
    for (int round = 0; round < options.rounds; ++round)
    {
        for (const int n : options.sizes)
        {
            setAll = setServerFrames(n) && setAll;
            std::this_thread::sleep_for(std::chrono::milliseconds(options.holdMs));
            audio.checkHealth();
        }
        resident.push_back(residentKb());
    }
    listener.on = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    audio.stopAudio();
    audio.unprepareAudioSubSystem();

    const std::size_t blocks = holder.count.load(), total = holder.frames.load();
    long allocations = 0, locks = 0;
    for (std::size_t b = 0; b < blocks; ++b)
    {
        allocations += holder.blocks[b].allocations;
        locks += holder.blocks[b].locks;
    }
    // The same input through a fresh engine: in the live blocks, sized where the live one was,
    // and in blocks of 256.
    std::size_t sameBlocksDiffer = 0;
    double from256 = 0.0;
    for (const bool same : {true, false})
    {
        ovxFormatWrapperLive fresh;
        freshEngine(fresh, program, channels);
        if (!same)
            fresh.reserveHostFrames(*std::max_element(options.sizes.begin(), options.sizes.end()));
        std::vector<float> left(total), silence(8192), right(8192);
        std::size_t at = 0, b = 0, sized = 0;
        while (at < total)
        {
            while (same && sized < holder.sizedAt.size() && holder.sizedAt[sized].first <= b)
                fresh.reserveHostFrames(holder.sizedAt[sized++].second);
            const int n = static_cast<int>(std::min<std::size_t>(same ? holder.blocks[b++].frames : 256, total - at));
            float* in[3] = {&holder.in[at], channels > 1 ? silence.data() : nullptr, nullptr};
            float* out[3] = {&left[at], channels > 1 ? right.data() : nullptr, nullptr};
            fresh.processReplacing(in, out, n);
            at += n;
        }
        for (std::size_t i = 0; i < total; ++i)
        {
            const double d = std::fabs(static_cast<double>(left[i]) - holder.out[i]);
            if (same && d > 0)
                ++sameBlocksDiffer;
            if (!same)
                from256 = std::max(from256, d);
        }
        destroyOurNativePlug(&fresh);
    }
    // Where the listener's recording starts in the engine's output, then what differs after it.
    const std::size_t heard = listener.recorded.load();
    long offset = -1;
    for (std::size_t o = 0; o + 2048 < total && offset < 0; ++o)
        if (std::equal(listener.heard.begin(), listener.heard.begin() + 2048, holder.out.begin() + static_cast<long>(o)))
            offset = static_cast<long>(o);
    std::size_t notHeard = heard;
    if (offset >= 0)
    {
        notHeard = 0;
        for (std::size_t i = 0; i < heard && offset + i < total; ++i)
            notHeard += listener.heard[i] != holder.out[offset + i];
    }
    std::printf("%2d %-28s %s: %zu blocks, %ld allocations, %.2f locks a block, sized in a block %d, "
                "same blocks: %zu samples differ, blocks of 256: max %.3g, heard %zu (%zu differ), xruns %d, rss",
                index, program.name.c_str(), options.mixdown ? "MD" : "RT", blocks, allocations,
                blocks ? static_cast<double>(locks) / blocks : 0.0, holder.sizedDuringABlock.load(), sameBlocksDiffer,
                from256, heard, notHeard, listener.xruns.load());
    for (const long kb : resident)
        std::printf(" %ld", kb);
    std::printf(" kB%s\n", setAll ? "" : " (a length was refused)");
    if (options.all)
    {
        std::size_t first = 0;
        for (std::size_t b = 1; b <= blocks; ++b)
        {
            if (b < blocks && holder.blocks[b].frames == holder.blocks[first].frames)
                continue;
            long a = 0;
            double longest = 0;
            for (std::size_t k = first; k < b; ++k)
            {
                a += holder.blocks[k].allocations;
                longest = std::max(longest, holder.blocks[k].ms);
            }
            std::printf("     %5d frames: blocks %zu to %zu, %ld allocations, longest %.2f ms\n",
                        holder.blocks[first].frames, first, b - 1, a, longest);
            first = b;
        }
    }
    destroyOurNativePlug(&holder);
}
}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--data" && i + 1 < argc)
            options.data = argv[++i];
        else if (arg == "--md")
            options.mixdown = true;
        else if (arg == "--rt")
            options.mixdown = false;
        else if (arg == "--all")
            options.all = true;
        else if (arg == "--hold" && i + 1 < argc)
            options.holdMs = std::atoi(argv[++i]);
        else if (arg == "--rounds" && i + 1 < argc)
            options.rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--overload" && i + 1 < argc)
            options.overload = std::atof(argv[++i]);
        else if (arg == "--sizes" && i + 1 < argc)
        {
            options.sizes.clear();
            for (const char* p = argv[++i]; *p;)
            {
                char* end = nullptr;
                options.sizes.push_back(static_cast<int>(std::strtol(p, &end, 10)));
                p = *end == ',' ? end + 1 : end;
                if (end == p && *p)
                    break;
            }
        }
        else
            options.programs.push_back(std::atoi(arg.c_str()));
    }
    if (options.data.empty() || options.sizes.empty())
    {
        std::fprintf(stderr, "usage: ovxJackResizeProbe --data build/bin/data [--rt|--md] [--sizes 256,32,...] "
                             "[--hold MS] [--rounds N] [--overload F] [--all] [program index]...\n");
        return 2;
    }
    wxInitializer wx;
    namespace fs = std::filesystem;
    const fs::path data = fs::absolute(options.data);
    char pattern[] = "/tmp/ovxresizeXXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    for (const char* content : {"banks", "impulses", "reverbs", "speakers"})
        fs::create_directory_symlink(data / content, dir / content);
    std::ofstream(dir / "options.ini") << "qualitymode = " << (options.mixdown ? "true" : "false") << "\n";
    ::setenv("SONDERIX_INSTALLATION_DIR", dir.c_str(), 1);
    const std::vector<ovxReview::FactoryProgram> programs = ovxReview::factoryPrograms(data.string());
    if (options.programs.empty())
        for (int p = 0; p < static_cast<int>(programs.size()); ++p)
            options.programs.push_back(p);
    int status = 0;
    {
        Server server("ovx-resize-probe-" + std::to_string(::getpid()));
        if (!server.start())
        {
            std::fprintf(stderr, "jackd did not start on its dummy backend\n");
            status = 1;
        }
        for (const int p : options.programs)
            if (status == 0 && p >= 0 && p < static_cast<int>(programs.size()))
                probe(options, programs[static_cast<std::size_t>(p)], p);
    }
    fs::remove_all(dir);
    return status;
}
