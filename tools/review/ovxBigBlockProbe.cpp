// What the audio thread does in long host blocks: every module alone in a fresh engine, both
// engines, at 44.1 and 96 kHz, played in host blocks of 64 to 65,536 frames that the engine was
// reserved for ahead (as the standalone host and the plug-in reserve it), a change of block length
// between two preparations (small to large, large to small), a reservation changed while the
// chain stays prepared (an audio server's new period), blocks of 131,072 frames after 65,536 were
// reserved (the plug-in's resume for a longer length) and blocks longer than what was reserved
// (a host that lies about its block length). For each, on the thread that plays the blocks: the
// allocations, the files opened, the mutex locks beyond those of a block of an empty chain
// reserved alike, and the trace rows written, in the first block and in the steady blocks after
// it; and whether every output sample is finite. A line per case that is not quiet, and a summary line per module.
//   ovxBigBlockProbe --data build/bin/data [--rt|--md] [--shard K/N] [--all] [--log] [--lying] [module]...
// --all: a line for every case, quiet or not. --log: tracing on, as with the session log, and the
// rows counted with the last one's text (a row's text allocates: its allocations count too).
// Without it tracing is off, as for a player without a session log. --lying: only the blocks
// longer than reserved, at 44.1 kHz (short enough to run under a memory checker).

#include "ovxAllocGuard.h"
#include "ovxFactoryPhrase.h"
#include "ovxOpenCounter.h"
#include "ovxProbeCommand.h"
#include "ovxTrace.h"

#include <wx/log.h>

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <vector>

namespace
{
thread_local bool t_watching = false;
thread_local long t_locks = 0;
std::atomic<long> g_rows{0};
bool g_all = false;
bool g_log = false;
bool g_lying = false;
std::string g_lastRow;

template <typename tFN>
tFN next(const char* name)
{
    return reinterpret_cast<tFN>(dlsym(RTLD_NEXT, name));
}

// Every trace row, counted on the thread that writes it.
class RowCounter : public wxLog
{
public:
    RowCounter()
    {
        m_previous = wxLog::SetActiveTarget(this);
        wxLog::SetLogLevel(static_cast<wxLogLevel>(~0ul));
        setTraceActive(true);
    }
    ~RowCounter() override { wxLog::SetActiveTarget(m_previous); }

protected:
    void DoLogRecord(wxLogLevel, const wxString& text, const wxLogRecordInfo&) override { count(text); }
    void DoLogTextAtLevel(wxLogLevel, const wxString& text) override { count(text); }

private:
    void count(const wxString& text)
    {
        if (!t_watching)
            return;
        g_rows.fetch_add(1);
        g_lastRow = text.ToStdString();
    }

private:
    wxLog* m_previous = nullptr;
};
} // namespace

extern "C" {
int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    static auto real = next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
    if (t_watching)
        ++t_locks;
    return real(mutex);
}
}

namespace
{
struct Count
{
    long allocations = 0, opens = 0, locks = 0, rows = 0;
    bool finite = true;
    void add(const Count& o)
    {
        allocations += o.allocations;
        opens += o.opens;
        locks += o.locks;
        rows += o.rows;
        finite = finite && o.finite;
    }
};

template <typename tFLOAT, int tQUALITYMODE>
struct Rig
{
    ovxFormatWrapperLive wrapper;
    ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE> engine{&wrapper};
    std::vector<float> l, r;
    double rate;
    long phase = 0;

    Rig(const std::string& name, double hostRate) : rate(hostRate)
    {
        engine.unprepareProcessing();
        engine.setExternalSampleRate(static_cast<float>(rate));
        engine.prepareProcessing();
        engine.setChain({});
        if (!name.empty() && engine.appendModule(name))
            ovxFactoryPhrase::runOutFades(*engine.modules().back());
        engine.finishRamps();
        // An engine without a session log switches tracing off as it is made; with --log the rows
        // are counted (and their texts allocate on the thread that writes them).
        setTraceActive(g_log);
    }
    // The plug-in's suspend and resume around a new block length: the engine stopped, reserved
    // for the length and started again.
    void resume(int frames)
    {
        engine.OnStopStream();
        engine.reserveHostFrames(frames);
        engine.OnStartStream();
        engine.finishRamps();
    }
    // A preparation again (a rate set anew), then the reservation.
    void prepareAgain(int frames)
    {
        engine.unprepareProcessing();
        engine.prepareProcessing();
        engine.reserveHostFrames(frames);
        engine.finishRamps();
    }
    // One block of a 220 Hz note at -12 dBFS, counted.
    Count block(int frames)
    {
        if (static_cast<int>(l.size()) < frames)
        {
            l.resize(static_cast<std::size_t>(frames));
            r.resize(static_cast<std::size_t>(frames));
        }
        for (int i = 0; i < frames; ++i, ++phase)
        {
            l[i] = static_cast<float>(0.25 * std::sin(2.0 * M_PI * 220.0 * static_cast<double>(phase) / rate));
            r[i] = 0.8f * l[i];
        }
        engine.runOnSilence();
        float* io[2] = {l.data(), r.data()};
        Count c;
        const long rows = g_rows.load();
        t_locks = 0;
        {
            ovxOpenCounter opens;
            ovxAllocGuard guard;
            t_watching = true;
            engine.processReplacing(io, io, frames);
            t_watching = false;
            c.allocations = static_cast<long>(guard.allocations());
            c.opens = opens.opens();
        }
        c.locks = t_locks;
        c.rows = g_rows.load() - rows;
        for (int i = 0; i < frames; ++i)
            c.finite = c.finite && std::isfinite(l[i]) && std::isfinite(r[i]);
        return c;
    }
    // The first block of a length and `steady` more of it.
    void run(int frames, int steady, Count& first, Count& rest)
    {
        first = block(frames);
        rest = Count{};
        for (int k = 0; k < steady; ++k)
            rest.add(block(frames));
    }
};

// The locks a block takes in an empty chain of the same engine at the same length, reserved for
// `reserved` frames (0: for the block's own length).
template <typename tFLOAT, int tQUALITYMODE>
long baseLocks(double rate, int frames, int reserved = 0)
{
    Rig<tFLOAT, tQUALITYMODE> rig("", rate);
    rig.engine.reserveHostFrames(reserved > 0 ? reserved : frames);
    rig.block(frames);
    return rig.block(frames).locks;
}

bool quiet(const Count& c, long base)
{
    return c.allocations == 0 && c.opens == 0 && c.locks <= base && c.rows == 0 && c.finite;
}

void line(const std::string& name, const char* build, double rate, const std::string& label, const Count& first,
          const Count& rest, long base, int steady, int& noisy)
{
    const bool ok = quiet(first, base) && quiet(rest, base * steady);
    if (!ok)
        ++noisy;
    if (ok && !g_all)
        return;
    std::printf("%-24s %s %5.1f %-26s first: alloc %3ld open %ld locks %3ld (base %ld) rows %ld%s | steady: alloc %3ld "
                "open %ld locks %3ld rows %ld%s\n",
                name.c_str(), build, rate / 1000, label.c_str(), first.allocations, first.opens, first.locks, base,
                first.rows, first.finite ? "" : " NOT FINITE", rest.allocations, rest.opens, rest.locks, rest.rows,
                rest.finite ? "" : " NOT FINITE");
    if (first.rows + rest.rows > 0)
        std::printf("    last row: %s\n", g_lastRow.c_str());
    std::fflush(stdout);
}

template <typename tFLOAT, int tQUALITYMODE>
void probe(const std::string& name, const char* build)
{
    constexpr int kSteady = 3;
    int noisy = 0, cases = 0;
    using Setup = void (*)(Rig<tFLOAT, tQUALITYMODE>&, int, int);
    // A fresh rig reserved for `from` frames and played a while in such blocks (none: from 0),
    // `setup` then given the two lengths, and the first block of `to` frames and those after it
    // measured against an empty chain reserved for `reserved` (0: for `to`).
    const auto measure = [&](double rate, const std::string& label, int from, int to, Setup setup, int reserved) {
        Rig<tFLOAT, tQUALITYMODE> rig(name, rate);
        Count first, rest;
        if (from > 0)
        {
            rig.engine.reserveHostFrames(from);
            rig.run(from, kSteady, first, rest);
        }
        setup(rig, from, to);
        rig.run(to, kSteady, first, rest);
        line(name, build, rate, label, first, rest, baseLocks<tFLOAT, tQUALITYMODE>(rate, to, reserved), kSteady,
             noisy);
        ++cases;
    };
    const Setup reserve = [](Rig<tFLOAT, tQUALITYMODE>& rig, int, int to) { rig.engine.reserveHostFrames(to); };
    const Setup resume = [](Rig<tFLOAT, tQUALITYMODE>& rig, int, int to) { rig.resume(to); };
    const Setup prepare = [](Rig<tFLOAT, tQUALITYMODE>& rig, int, int to) { rig.prepareAgain(to); };
    const Setup nothing = [](Rig<tFLOAT, tQUALITYMODE>&, int, int) {};
    for (double rate : {44100.0, 96000.0})
    {
        if (g_lying && rate != 44100.0)
            continue;
        if (!g_lying)
        {
            for (int frames : {64, 1024, 2048, 4096, 8192, 16384, 65536})
                measure(rate, "reserved " + std::to_string(frames), 0, frames, reserve, 0);
            // A new length between preparations, as a plug-in host's suspend and resume gives it,
            // and with the module prepared again in between.
            for (const auto& [from, to] : {std::pair{64, 8192}, std::pair{8192, 64}, std::pair{256, 65536}})
            {
                const std::string change = std::to_string(from) + "->" + std::to_string(to);
                measure(rate, "resumed " + change, from, to, resume, 0);
                measure(rate, "prepared " + change, from, to, prepare, 0);
            }
            // An audio server's new period: reserved again while the chain stays prepared.
            measure(rate, "period 256->16384", 256, 16384, reserve, 0);
            // A plug-in host's length past the longest the plug-in reserves: 65,536 reserved, the
            // blocks twice as long.
            const Setup longest = [](Rig<tFLOAT, tQUALITYMODE>& rig, int, int) { rig.engine.reserveHostFrames(65536); };
            measure(rate, "past 65536->131072", 0, 131072, longest, 65536);
        }
        // A host that lies: reserved for 256, blocks far longer.
        for (int frames : {4096, 65536})
            measure(rate, "unreserved 256->" + std::to_string(frames), 256, frames, nothing, 256);
    }
    std::printf("%-24s %s summary: %d of %d cases not quiet\n", name.c_str(), build, noisy, cases);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    if (!command.start(argc, argv, "ovxBigBlockProbe --data FOLDER [--rt|--md] [--shard K/N] [--all] [--log] [--lying] [module]...",
                       [&](const std::string& arg, int&) {
                           if (arg == "--all")
                           {
                               g_all = true;
                               return true;
                           }
                           if (arg == "--lying")
                           {
                               g_lying = true;
                               return true;
                           }
                           if (arg == "--log")
                           {
                               g_log = true;
                               return true;
                           }
                           return false;
                       }))
        return 2;
    // The counters must see what they count: a file opened and a lock taken on a watched thread.
    long opened = 0;
    {
        ovxOpenCounter opens;
        t_watching = true;
        if (FILE* f = std::fopen("/dev/null", "r"))
            std::fclose(f);
        pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
        pthread_mutex_lock(&mutex);
        pthread_mutex_unlock(&mutex);
        t_watching = false;
        opened = opens.opens();
    }
    if (opened != 1 || t_locks != 1)
    {
        std::fprintf(stderr, "the file and lock counters do not see the calls (%ld opens, %ld locks)\n", opened, t_locks);
        return 1;
    }
    RowCounter rows;
    command.probeEach([]<typename tFLOAT, int tQUALITYMODE>(const std::string& name, const char* build) {
        probe<tFLOAT, tQUALITYMODE>(name, build);
    });
    return 0;
}
