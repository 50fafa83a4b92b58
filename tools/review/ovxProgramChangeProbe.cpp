// What a player hears when programs change while the guitar plays: the factory banks' programs, in
// both engines, at host rates of 44.1 and 96 kHz (`--rate R`) and host blocks of 32 and 2048 frames
// (`--block N`), a plucked string every second (E2, A2, D3, G3 in turn) at -12 dBFS peak, the
// changes made between blocks as a foot controller's program change (MIDI) or a host's
// (loadProgram) makes them (`--kind K`, every kind but the threaded ones and the levels by default):
//   next    to the next program of the bank at 2.3 s, mid note, by MIDI; host: the same by the host;
//   same    to the program that is current, by MIDI, at 2.3 s;
//   twice   to the next and the one after it before one block;
//   burst   20 changes in 50 ms from 2.3 s, alternating between the next program and the current
//           one, ending on the next;
//   tail    to the next program 0.4 s after the guitar has stopped (mid reverb or echo tail).
// One line a program, kind, engine, rate and block:
//   jump    the largest sample-to-sample step within 10 ms of the first change over the largest
//           step of the same input through the program before, unchanged (dB; the step itself is
//           the sum with `own`), where the change falls inside those 10 ms;
//   gap     the longest stretch after the first change whose samples lie below -80 dBFS, ms;
//   dc      the mean of 100 ms before the change and of 100 ms from 0.3 s after it (dBFS);
//   level   the RMS of a second from 0.5 s (`--settle S`) after the last change against the same
//           second through the new program loaded fresh before the first note (dB; echoes and
//           reverb of the notes before the change are in the fresh one alone);
//   slow    the longest block of the second after the change (from its third block) over the
//           median block before it;
//   ms      the wall time of the change calls;
//   prog    the current program afterwards against the one expected, and the skip counter;
//   nan     samples not finite;
//   tailbefore  (tail) the level of 100 ms from the change through the program left unchanged.
// `FLAG` where the program afterwards is not the one asked for, the skip counter is not back at 0,
// a sample is not finite, the level differs by more than 1 dB (not for a tail) or a block after
// the change takes 20 times the median (pin the probe to a core for that figure). `--chains` lists
// each program's modules.
//   thread       an audio thread plays blocks without pause while the standalone host's MIDI poll
//                sends bursts of 20 program changes in 50 ms, five times;
//   thread+host  the same, a host's program change coming on a third thread meanwhile and the audio
//                thread handing a program change to the engine before some of its blocks (the
//                plug-in's MIDI events);
// one line an engine, bank, rate and block: the blocks played, the longest, the program and
// whether the chain is that program's, the skip counter, samples not finite, the level of a second
// played afterwards.
//   levels       each program's level at the same pick in both engines (RMS from 0.5 s, dBFS).
//   ovxProgramChangeProbe --data build/bin/data [--rt|--md] [--kind K] [--rate R] [--block N]
//                         [--bank B] [--settle S] [--chains] [--shard K/N]

#include "ovxBenchInstallation.h"
#include "ovxFactoryPhrase.h"
#include "ovxProbeCommand.h"
#include "ovxTestSignals.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
template <typename tFLOAT, int tQUALITYMODE>
class Engine : public ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE>
{
public:
    Engine(ovxFormatWrapper* host, float rate) : ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE>(host)
    {
        this->setExternalSampleRate(rate);
    }
};

double g_settle = 0.5;   // `--settle S`: the level is taken from S to S + 1 s after the last change
bool g_chains = false;   // `--chains`: each program's modules are listed once

double db(double x) { return x > 1e-30 ? 20.0 * std::log10(x) : -300.0; }

std::vector<double> guitar(double rate, std::size_t frames, double stopAt)
{
    std::vector<double> out(frames, 0.0);
    const double notes[] = {82.41, 110.0, 146.83, 196.0};
    for (int k = 0; k * rate < stopAt * rate; ++k)
    {
        const std::size_t start = static_cast<std::size_t>(k * rate);
        if (start >= frames)
            break;
        const std::size_t end = std::min(frames, static_cast<std::size_t>(std::min((k + 1.0), stopAt) * rate));
        const std::vector<double> note =
            ovxTestSignals::pluckedString(notes[k % 4], 0.25, rate, end - start, 17u + static_cast<unsigned>(k));
        for (std::size_t i = 0; i < note.size(); ++i)
        {
            // The string damped over the last 5 ms before the next pick, as a player's hand does.
            const double left = double(end - start - i) / rate;
            const double damp = left < 0.005 ? left / 0.005 : 1.0;
            out[start + i] += note[i] * damp;
        }
    }
    return out;
}

struct Run
{
    std::vector<double> y;
    std::vector<double> blockMs;
    double changeMs = 0;
    int program = -99, skip = -99;
    std::string chain;
    std::size_t nonFinite = 0;
    bool ok = true;
};

struct Change
{
    double at;
    int to;
};

template <typename tFLOAT, int tQUALITYMODE>
Run play(int bank, int from, const std::vector<Change>& changes, bool midi, float rate, int block,
         const std::vector<double>& x)
{
    Run r;
    ovxFormatWrapperLive wrapper;
    Engine<tFLOAT, tQUALITYMODE> e(&wrapper, rate);
    if (!e.selectBank(bank) || !e.loadProgram(from))
    {
        r.ok = false;
        return r;
    }
    e.finishRamps();
    for (auto* m : e.modules())
        ovxFactoryPhrase::runOutFades(*m);
    const std::size_t b = static_cast<std::size_t>(block);
    const std::size_t n = x.size() / b * b;
    r.y.assign(n, 0.0);
    std::vector<float> l(b), rr(b);
    std::size_t next = 0;
    for (std::size_t at = 0; at + b <= n; at += b)
    {
        const auto c0 = std::chrono::steady_clock::now();
        while (next < changes.size() && double(at) >= changes[next].at * rate)
        {
            if (midi)
                e.processMidiMessage(0xC0, changes[next].to, 0);
            else
                e.loadProgram(changes[next].to);
            ++next;
        }
        const auto c1 = std::chrono::steady_clock::now();
        r.changeMs += std::chrono::duration<double, std::milli>(c1 - c0).count();
        for (std::size_t i = 0; i < b; ++i)
            l[i] = rr[i] = static_cast<float>(x[at + i]);
        float* io[2] = {l.data(), rr.data()};
        e.processReplacing(io, io, block);
        const auto c2 = std::chrono::steady_clock::now();
        r.blockMs.push_back(std::chrono::duration<double, std::milli>(c2 - c1).count());
        for (std::size_t i = 0; i < b; ++i)
        {
            double v = 0.5 * (double(l[i]) + double(rr[i]));
            if (!std::isfinite(v))
            {
                ++r.nonFinite;
                v = 0;
            }
            r.y[at + i] = v;
        }
    }
    r.program = e.getCurrentProgramIndex();
    for (auto* m : e.modules())
        r.chain += std::string(m->moduleName()) + (m->isActive() ? "," : "(off),");
    r.skip = e.getSkipCounter();
    return r;
}

double largestStep(const std::vector<double>& y, std::size_t from, std::size_t to)
{
    double s = 0;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < std::min(to, y.size()); ++i)
        s = std::max(s, std::fabs(y[i] - y[i - 1]));
    return s;
}

double meanOf(const std::vector<double>& y, std::size_t from, std::size_t to)
{
    double s = 0;
    to = std::min(to, y.size());
    for (std::size_t i = from; i < to; ++i)
        s += y[i];
    return to > from ? s / double(to - from) : 0;
}

double rmsOf(const std::vector<double>& y, std::size_t from, std::size_t to)
{
    double s = 0;
    to = std::min(to, y.size());
    for (std::size_t i = from; i < to; ++i)
        s += y[i] * y[i];
    return to > from ? std::sqrt(s / double(to - from)) : 0;
}

double gapMs(const std::vector<double>& y, std::size_t from, double rate)
{
    std::size_t longest = 0, cur = 0;
    const std::size_t to = std::min(y.size(), from + static_cast<std::size_t>(0.5 * rate));
    for (std::size_t i = from; i < to; ++i)
    {
        cur = std::fabs(y[i]) < 1e-4 ? cur + 1 : 0;
        longest = std::max(longest, cur);
    }
    return 1000.0 * double(longest) / rate;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename tFLOAT, int tQUALITYMODE>
void probe(const char* engineName, const std::string& kind, const ovxFactoryPhrase::ProgramSlot& a, int count,
           float rate, int block)
{
    const int from = a.program, next = (a.program + 1) % count, after = (a.program + 2) % count;
    const double t = kind == "tail" ? 2.4 : 2.3;
    const double stop = kind == "tail" ? 2.0 : 10.0;
    const std::size_t frames = static_cast<std::size_t>(4.5 * rate);
    const std::vector<double> x = guitar(rate, frames, stop);
    std::vector<Change> changes;
    bool midi = true;
    int expected = next;
    if (kind == "next")
        changes = {{t, next}};
    else if (kind == "host")
    {
        changes = {{t, next}};
        midi = false;
    }
    else if (kind == "same")
    {
        changes = {{t, from}};
        expected = from;
    }
    else if (kind == "twice")
    {
        changes = {{t, next}, {t, after}};
        expected = after;
    }
    else if (kind == "burst")
    {
        for (int k = 0; k < 20; ++k)
            changes.push_back({t + 0.0025 * k, k % 2 == 0 ? from : next});
        changes.back().to = next;
    }
    else if (kind == "tail")
        changes = {{t, next}};
    const Run before = play<tFLOAT, tQUALITYMODE>(a.bank, from, {}, midi, rate, block, x);
    const Run ref = play<tFLOAT, tQUALITYMODE>(a.bank, expected, {}, midi, rate, block, x);
    const Run run = play<tFLOAT, tQUALITYMODE>(a.bank, from, changes, midi, rate, block, x);
    if (!before.ok || !run.ok || !ref.ok)
    {
        std::printf("%s %s %d:%d rate %.0f block %d not loaded\n", engineName, kind.c_str(), a.bank, a.program,
                    double(rate), block);
        return;
    }
    const std::size_t c = static_cast<std::size_t>(t * rate);
    const std::size_t w = static_cast<std::size_t>(0.010 * rate);
    const double own = largestStep(before.y, c - w, c + w);
    const double jump = largestStep(run.y, c - w, c + w);
    const double last = changes.back().at;
    const std::size_t s0 = static_cast<std::size_t>((last + g_settle) * rate),
                      s1 = static_cast<std::size_t>((last + g_settle + 1.0) * rate);
    const double level = db(rmsOf(run.y, s0, s1)) - db(rmsOf(ref.y, s0, s1));
    const double dcBefore = meanOf(run.y, c - static_cast<std::size_t>(0.1 * rate), c);
    const std::size_t d0 = c + static_cast<std::size_t>(0.3 * rate);
    const double dcAfter = meanOf(run.y, d0, d0 + static_cast<std::size_t>(0.1 * rate));
    const std::size_t cb = c / static_cast<std::size_t>(block);
    std::vector<double> steady(run.blockMs.begin() + static_cast<std::ptrdiff_t>(cb / 2),
                               run.blockMs.begin() + static_cast<std::ptrdiff_t>(cb));
    const double med = median(steady);
    double slow = 0;
    const std::size_t perSecond = static_cast<std::size_t>(rate) / static_cast<std::size_t>(block);
    for (std::size_t k = cb + 2; k < std::min(run.blockMs.size(), cb + 2 + perSecond); ++k)
        slow = std::max(slow, run.blockMs[k]);
    const double tailBefore = kind == "tail" ? db(rmsOf(before.y, c, c + w * 10)) : 0;
    const bool flag = run.program != expected || run.skip != 0 || run.nonFinite > 0 ||
                      (kind != "tail" && std::fabs(level) > 1.0) || (med > 0 && slow / med > 20);
    std::printf("%s %s %d:%d>%d rate %.0f block %d jump %.1f dB (own %.1f dBFS) gap %.1f ms dc %.1f/%.1f dBFS "
                "level %.2f dB slow %.1fx ms %.1f prog %d/%d skip %d nan %zu%s%s %s\n",
                engineName, kind.c_str(), a.bank, from, expected, double(rate), block, db(jump) - db(own), db(own),
                gapMs(run.y, c, rate), db(std::fabs(dcBefore)), db(std::fabs(dcAfter)), level,
                med > 0 ? slow / med : 0, run.changeMs, run.program, expected, run.skip, run.nonFinite,
                kind == "tail" ? (" tailbefore " + std::to_string(tailBefore)).c_str() : "", flag ? " FLAG" : "",
                a.name.c_str());
    if (g_chains)
        std::printf("chain %d:%d %s\nchain %d:%d %s\n", a.bank, from, before.chain.c_str(), a.bank, expected,
                    ref.chain.c_str());
    std::fflush(stdout);
}
// The chain's module names, in order.
template <typename tFLOAT, int tQUALITYMODE>
std::string chainNames(Engine<tFLOAT, tQUALITYMODE>& e)
{
    std::string out;
    for (auto* m : e.modules())
        out += std::string(m->moduleName()) + ",";
    return out;
}

// An audio thread plays blocks without pause while a player's foot controller sends bursts of 20
// program changes in 50 ms (the standalone host's MIDI poll, on a thread of its own) and, where
// `hostToo`, a host's program change (loadProgram) comes on a third thread meanwhile, the audio
// thread itself handing a MIDI program change to the engine before some of its blocks (the
// plug-in's events). Afterwards the chain must be the one of the program the engine reports.
template <typename tFLOAT, int tQUALITYMODE>
void threaded(const char* engineName, int bank, int count, float rate, int block, bool hostToo, int rounds)
{
    ovxFormatWrapperLive wrapper;
    Engine<tFLOAT, tQUALITYMODE> e(&wrapper, rate);
    if (!e.selectBank(bank) || !e.loadProgram(0))
        return;
    std::vector<std::string> chains(static_cast<std::size_t>(count));
    for (int p = 0; p < count; ++p)
    {
        e.loadProgram(p);
        chains[static_cast<std::size_t>(p)] = chainNames(e);
    }
    std::atomic<bool> stop{false};
    std::atomic<long> nonFinite{0}, blocks{0};
    std::atomic<double> longest{0};
    const std::vector<double> x = guitar(rate, static_cast<std::size_t>(rate * 4), 10.0);
    std::thread audio([&] {
        std::vector<float> l(static_cast<std::size_t>(block)), r(static_cast<std::size_t>(block));
        std::size_t at = 0;
        std::mt19937 random(7);
        while (!stop)
        {
            if (hostToo && random() % 50 == 0)
                e.processMidiMessage(0xC0, static_cast<int>(random() % static_cast<unsigned>(count)), 0);
            for (int i = 0; i < block; ++i, at = (at + 1) % x.size())
                l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] = static_cast<float>(x[at]);
            float* io[2] = {l.data(), r.data()};
            const auto t0 = std::chrono::steady_clock::now();
            e.processReplacing(io, io, block);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (ms > longest)
                longest = ms;
            for (int i = 0; i < block; ++i)
                if (!std::isfinite(l[static_cast<std::size_t>(i)]))
                    ++nonFinite;
            ++blocks;
            std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(200000.0 * block / rate)));
        }
    });
    std::thread host;
    if (hostToo)
        host = std::thread([&] {
            std::mt19937 random(11);
            while (!stop)
            {
                e.loadProgram(static_cast<int>(random() % static_cast<unsigned>(count)));
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            }
        });
    std::mt19937 random(3);
    int mismatches = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round)
    {
        for (int k = 0; k < 20; ++k)
        {
            e.processMidiMessage(0xC0, static_cast<int>(random() % static_cast<unsigned>(count)), 0);
            std::this_thread::sleep_for(std::chrono::microseconds(2500));
        }
        if (!hostToo)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ovxCriticalSectionLocker lock(*e.getEngineLock());
            const int p = e.getCurrentProgramIndex();
            if (p < 0 || p >= count || chainNames(e) != chains[static_cast<std::size_t>(p)])
                ++mismatches;
        }
    }
    stop = true;
    audio.join();
    if (host.joinable())
        host.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const int p = e.getCurrentProgramIndex();
    const bool matches = p >= 0 && p < count && chainNames(e) == chains[static_cast<std::size_t>(p)];
    if (!matches)
        ++mismatches;
    // A few more blocks after the changes: the skip sections are closed, the sound comes back.
    std::vector<float> l(static_cast<std::size_t>(block), 0.1f), r(l);
    double peak = 0;
    for (int k = 0; k < static_cast<int>(rate) / block; ++k)
    {
        for (int i = 0; i < block; ++i)
            l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] =
                static_cast<float>(x[static_cast<std::size_t>(i + k * block) % x.size()]);
        float* io[2] = {l.data(), r.data()};
        e.processReplacing(io, io, block);
        for (float v : l)
            peak = std::max(peak, std::fabs(double(v)));
    }
    std::printf("%s thread%s bank %d rate %.0f block %d rounds %d took %.2f s blocks %ld longest block %.1f ms "
                "prog %d chain %s skip %d nan %ld peak after %.1f dBFS mismatches %d%s\n",
                engineName, hostToo ? "+host" : "", bank, double(rate), block, rounds, seconds, blocks.load(),
                longest.load(), p, matches ? "matches" : "DIFFERS", e.getSkipCounter(), nonFinite.load(), db(peak),
                mismatches, (!matches || mismatches || e.getSkipCounter() != 0 || nonFinite > 0) ? " FLAG" : "");
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    std::vector<std::string> kinds;
    std::vector<float> rates;
    std::vector<int> blocks;
    int onlyBank = -1;
    auto own = [&](const std::string& arg, int& i) {
        if (arg == "--kind" && i + 1 < argc)
            kinds.push_back(argv[++i]);
        else if (arg == "--rate" && i + 1 < argc)
            rates.push_back(std::stof(argv[++i]));
        else if (arg == "--block" && i + 1 < argc)
            blocks.push_back(std::stoi(argv[++i]));
        else if (arg == "--settle" && i + 1 < argc)
            g_settle = std::stod(argv[++i]);
        else if (arg == "--chains")
            g_chains = true;
        else if (arg == "--bank" && i + 1 < argc)
            onlyBank = std::stoi(argv[++i]);
        else
            return false;
        return true;
    };
    if (!command.start(argc, argv,
                       "ovxProgramChangeProbe --data <data folder> [--rt|--md] [--kind K] [--rate R] [--block N] "
                       "[--bank B] [--settle S] [--chains] [--shard K/N]",
                       own))
        return 2;
    command.copyFactoryBanks();
    if (kinds.empty())
        kinds = {"next", "host", "same", "twice", "burst", "tail"};
    if (rates.empty())
        rates = {44100.0f, 96000.0f};
    if (blocks.empty())
        blocks = {32, 2048};
    const std::vector<ovxFactoryPhrase::ProgramSlot> slots = ovxFactoryPhrase::factoryPrograms();
    if (kinds.size() == 1 && kinds[0] == "levels")
    {
        // Each program's level at the same pick (the RMS of the plucked strings' 4 s, both
        // engines), so that a jump between two programs of a bank can be read off.
        for (float rate : rates)
            for (const auto& a : slots)
            {
                if (onlyBank >= 0 && a.bank != onlyBank)
                    continue;
                const std::vector<double> x = guitar(rate, static_cast<std::size_t>(4.5 * rate), 10.0);
                const Run rt = play<float, 0>(a.bank, a.program, {}, true, rate, 256, x);
                const Run md = play<double, 1>(a.bank, a.program, {}, true, rate, 256, x);
                const std::size_t from = static_cast<std::size_t>(0.5 * rate);
                std::printf("level %d:%d rate %.0f RT %.2f MD %.2f dBFS %s\n", a.bank, a.program, double(rate),
                            db(rmsOf(rt.y, from, rt.y.size())), db(rmsOf(md.y, from, md.y.size())), a.name.c_str());
            }
        return 0;
    }
    if (kinds.size() == 1 && (kinds[0] == "thread" || kinds[0] == "thread+host"))
    {
        for (int bank = 0; bank < 5; ++bank)
        {
            if (onlyBank >= 0 && bank != onlyBank)
                continue;
            int count = 0;
            for (const auto& s : slots)
                count += s.bank == bank ? 1 : 0;
            if (count < 2)
                continue;
            for (float rate : rates)
                for (int block : blocks)
                {
                    if (command.realtime)
                        threaded<float, 0>("RT", bank, count, rate, block, kinds[0] == "thread+host", 5);
                    if (command.mixdown)
                        threaded<double, 1>("MD", bank, count, rate, block, kinds[0] == "thread+host", 5);
                }
        }
        return 0;
    }
    std::size_t item = 0;
    for (const auto& a : slots)
    {
        if (onlyBank >= 0 && a.bank != onlyBank)
            continue;
        int count = 0;
        for (const auto& s : slots)
            count += s.bank == a.bank ? 1 : 0;
        if (count < 3 || !command.mine(item++))
            continue;
        for (const std::string& kind : kinds)
            for (float rate : rates)
                for (int block : blocks)
                {
                    if (command.realtime)
                        probe<float, 0>("RT", kind, a, count, rate, block);
                    if (command.mixdown)
                        probe<double, 1>("MD", kind, a, count, rate, block);
                }
    }
    return 0;
}
