// Whether the same take renders the same every time: every catalogue module alone at its defaults
// (or, with --programs, every factory program) in an engine of either build at 48 kHz, three
// seconds of the factory phrase on the left and another part of it at 0.8 on the right, in host
// blocks of 256 in a fresh engine (the reference), against the same take
//   fresh2      in a second fresh engine alive beside the first;
//   chunk       in a fresh engine given the reference's program as a host's chunk;
//   bank        in a fresh engine after the program was saved into a user bank (of the run's own
//               folder) and is loaded from it by a program change;
//   b1 b64 b4096 brandom   in fresh engines in host blocks of 1, 64, 4096 and of random lengths
//               (0 to 4096, runs of 1-frame blocks; the engine reserved for 4096 first);
//   threads     in four fresh engines at once on four threads (the worst of them);
//   threadsmix  in a fresh engine while three others play other targets on threads of their
//               own at 44.1 and 96 kHz, every parameter at 0.7 of its range, reloaded meanwhile;
//   nudge       in a fresh engine with one sample of both inputs half a second in moved by 1e-6
//               (-120 dB of full scale): how much of so small a change the take keeps;
//   silence     in an engine that played the take and then ten seconds of exact zeros
//               (--quiet S), against a fresh engine after the same zeros (--hold: the chain held
//               running through them, where the engine would stop calling it after five);
//   resume      in an engine that played the take, after a plug-in's suspend and resume;
//   reprepare   in the reference's engine prepared again after it;
//   edited.3 edited.7   every parameter turned to 0.3 (0.7) of its range on an engine that plays,
//               its program then loaded into a fresh engine, against a fresh engine turned alike;
//   awayback    in an engine that played the take, after a program change away (an empty chain,
//               or the next program) and half a second of the take there, and back by its chunk
//               (the engine's fades around the change left out, as everywhere here).
// A line a target, engine and case: the reference's peak, "same" (bit for bit) or the largest
// difference in dB below that peak, where it lies (s), the first sample that differs and the
// largest difference from one second on. The reference's digest (FNV-1a of its samples) ends the
// fresh2 line: two processes' runs compare by it.
//   ovxRerenderProbe --data build/bin/data [--programs] [--rt|--md] [--shard K/N] [--cases a,b,..]
//                    [--quiet S] [--hold] [name...]

#include "ovxEveryParameter.h"
#include "ovxFactoryPhrase.h"
#include "ovxFactoryPrograms.h"
#include "ovxProbeCommand.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Target = ovxReview::ProbeTarget;
constexpr double kRate = 48000.0;
std::vector<std::string> g_cases;
const std::vector<unsigned char>* g_next = nullptr;  // the program a program change goes away to
std::vector<Target> g_others;  // what the other instances play beside it (threadsmix)
double g_quietSeconds = 10.0;
bool g_hold = false;  // the chain held running through the silence

bool wanted(const char* c)
{
    return g_cases.empty() || std::find(g_cases.begin(), g_cases.end(), c) != g_cases.end();
}

double db(double x) { return x > 1e-300 ? 20.0 * std::log10(x) : -6000.0; }

struct Take
{
    std::vector<float> l, r;
};

template <typename tFLOAT, int tQUALITYMODE>
using Engine = ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE>;

// The chain as a player's is after a load: the engine's ramps finished, each module's fades run
// out, the chain running.
template <typename tFLOAT, int tQUALITYMODE>
void settle(Engine<tFLOAT, tQUALITYMODE>& engine)
{
    engine.finishRamps();
    for (auto* m : engine.modules())
        ovxFactoryPhrase::runOutFades(*m);
    engine.runOnSilence();
}

template <typename tFLOAT, int tQUALITYMODE>
bool setUp(Engine<tFLOAT, tQUALITYMODE>& engine, const Target& t)
{
    if (t.chunk != nullptr)
    {
        if (!engine.setPreset(t.chunk->data(), static_cast<int>(t.chunk->size()), true))
            return false;
    }
    else if (!engine.setChain({t.name}))
        return false;
    settle(engine);
    return true;
}

std::vector<int> randomLengths(std::size_t frames)
{
    std::vector<int> out{0};
    std::mt19937 g(7);
    std::size_t at = 0;
    while (at < frames)
    {
        const int kind = static_cast<int>(g() % 20);
        int n;
        if (kind == 0)
            n = 0;
        else if (kind <= 2)
            n = -static_cast<int>(1 + g() % 64);  // a run of 1-frame blocks
        else if (kind <= 6)
        {
            const int odd[] = {1, 3, 17, 511};
            n = odd[g() % 4];
        }
        else
            n = static_cast<int>(g() % 4097u);
        if (n < 0)
        {
            const int run = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(-n), frames - at));
            for (int k = 0; k < run; ++k)
                out.push_back(1);
            at += static_cast<std::size_t>(run);
            continue;
        }
        n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(n), frames - at));
        out.push_back(n);
        at += static_cast<std::size_t>(n);
    }
    return out;
}

std::vector<int> fixedLengths(std::size_t frames, int n)
{
    std::vector<int> out;
    for (std::size_t at = 0; at < frames; at += static_cast<std::size_t>(n))
        out.push_back(static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(n), frames - at)));
    return out;
}

template <typename tFLOAT, int tQUALITYMODE>
Take play(Engine<tFLOAT, tQUALITYMODE>& engine, const std::vector<double>& inL, const std::vector<double>& inR,
          const std::vector<int>& blocks, bool hold = false)
{
    Take out;
    out.l.resize(inL.size());
    out.r.resize(inL.size());
    std::vector<float> a(4096), b(4096);
    std::size_t at = 0;
    for (int n : blocks)
    {
        for (int i = 0; i < n; ++i)
        {
            a[static_cast<std::size_t>(i)] = static_cast<float>(inL[at + static_cast<std::size_t>(i)]);
            b[static_cast<std::size_t>(i)] = static_cast<float>(inR[at + static_cast<std::size_t>(i)]);
        }
        float* io[2] = {a.data(), b.data()};
        if (hold)
            engine.runOnSilence();
        engine.processReplacing(io, io, n);
        for (int i = 0; i < n; ++i)
        {
            out.l[at + static_cast<std::size_t>(i)] = a[static_cast<std::size_t>(i)];
            out.r[at + static_cast<std::size_t>(i)] = b[static_cast<std::size_t>(i)];
        }
        at += static_cast<std::size_t>(n);
    }
    return out;
}

std::uint64_t digest(const Take& t)
{
    std::uint64_t h = 1469598103934665603ull;
    for (const std::vector<float>* side : {&t.l, &t.r})
        for (float v : *side)
        {
            unsigned char bytes[sizeof v];
            std::memcpy(bytes, &v, sizeof v);
            for (unsigned char c : bytes)
                h = (h ^ c) * 1099511628211ull;
        }
    return h;
}

void report(const std::string& name, const char* build, const char* label, const Take& ref, const Take& got,
            const std::string& extra = "")
{
    double peak = 0, worst = 0, late = 0;
    std::size_t where = 0, first = ref.l.size();
    bool finite = true;
    for (std::size_t i = 0; i < ref.l.size(); ++i)
    {
        peak = std::max({peak, std::fabs(double(ref.l[i])), std::fabs(double(ref.r[i]))});
        finite = finite && std::isfinite(got.l[i]) && std::isfinite(got.r[i]);
        const bool differs = std::memcmp(&ref.l[i], &got.l[i], sizeof(float)) != 0 ||
                             std::memcmp(&ref.r[i], &got.r[i], sizeof(float)) != 0;
        if (differs && first == ref.l.size())
            first = i;
        const double e = std::max(std::fabs(double(got.l[i]) - ref.l[i]), std::fabs(double(got.r[i]) - ref.r[i]));
        if (e > worst)
            worst = e, where = i;
        if (i >= static_cast<std::size_t>(kRate) && e > late)
            late = e;
    }
    if (first == ref.l.size())
        std::printf("%-34s %s %-10s peak %7.1f dB  same%s%s\n", ovxReview::lineName(name).c_str(), build, label,
                    db(peak), finite ? "" : "  NOT FINITE", extra.c_str());
    else
        std::printf("%-34s %s %-10s peak %7.1f dB  diff %8.1f dB at %.4f s  first %.4f s  from 1 s %8.1f dB%s%s\n",
                    ovxReview::lineName(name).c_str(), build, label, db(peak), db(worst) - db(peak),
                    double(where) / kRate, double(first) / kRate, db(late) - db(peak), finite ? "" : "  NOT FINITE",
                    extra.c_str());
    std::fflush(stdout);
}

template <typename tFLOAT, int tQUALITYMODE>
void probe(const Target& t, const char* build)
{
    const std::vector<double> phrase = ovxFactoryPhrase::phrase();
    const std::size_t frames = 3 * static_cast<std::size_t>(kRate);
    std::vector<double> inL(frames), inR(frames);
    for (std::size_t i = 0; i < frames; ++i)
    {
        inL[i] = phrase[i % phrase.size()];
        inR[i] = 0.8 * phrase[(i + 7919) % phrase.size()];
    }
    const std::vector<int> b256 = fixedLengths(frames, 256);
    ovxFormatWrapperLive wrapper;
    Engine<tFLOAT, tQUALITYMODE> engine(&wrapper);
    if (!setUp(engine, t))
    {
        std::printf("%-34s %s not loaded\n", ovxReview::lineName(t.name).c_str(), build);
        return;
    }
    const Take ref = play(engine, inL, inR, b256);
    const std::vector<unsigned char> chunk = ovxReview::programOf(&engine);
    char hex[40];
    std::snprintf(hex, sizeof hex, "  digest %016llx", static_cast<unsigned long long>(digest(ref)));
    auto fresh = [&](const std::vector<int>& blocks, int reserve) {
        ovxFormatWrapperLive w;
        Engine<tFLOAT, tQUALITYMODE> e(&w);
        if (reserve > 0)
            e.reserveHostFrames(reserve);
        setUp(e, t);
        return play(e, inL, inR, blocks);
    };
    if (wanted("fresh2"))
    {
        ovxFormatWrapperLive w;
        Engine<tFLOAT, tQUALITYMODE> e(&w);
        setUp(e, t);
        report(t.name, build, "fresh2", ref, play(e, inL, inR, b256), hex);
    }
    if (wanted("chunk"))
    {
        ovxFormatWrapperLive w;
        Engine<tFLOAT, tQUALITYMODE> e(&w);
        e.setPreset(chunk.data(), static_cast<int>(chunk.size()), false);
        settle(e);
        report(t.name, build, "chunk", ref, play(e, inL, inR, b256));
    }
    if (wanted("bank"))
    {
        // The program saved into a user bank of the run's own folder and loaded from there by a
        // program change in a fresh engine, as a reopened session picks it.
        ovxFormatWrapperLive w;
        Engine<tFLOAT, tQUALITYMODE> saver(&w);
        setUp(saver, t);
        const int bank = saver.newBank();
        const int slot = bank < 0 ? -1 : saver.saveProgramToBank(wxString(), bank, "rerender", 0);
        ovxFormatWrapperLive w2;
        Engine<tFLOAT, tQUALITYMODE> e(&w2);
        if (slot >= 0 && e.selectBank(bank) && e.loadProgram(slot))
        {
            settle(e);
            report(t.name, build, "bank", ref, play(e, inL, inR, b256));
        }
        else
            std::printf("%-34s %s bank       not saved or not loaded (bank %d slot %d)\n",
                        ovxReview::lineName(t.name).c_str(), build, bank, slot);
        if (bank >= 0)
            saver.getPresetManager()->deleteBank(bank);
    }
    for (int n : {1, 64, 4096})
    {
        const std::string label = "b" + std::to_string(n);
        if (wanted(label.c_str()))
            report(t.name, build, label.c_str(), ref, fresh(fixedLengths(frames, n), n));
    }
    if (wanted("brandom"))
        report(t.name, build, "brandom", ref, fresh(randomLengths(frames), 4096));
    if (wanted("threads"))
    {
        std::vector<Take> takes(4);
        std::vector<std::thread> threads;
        for (Take& take : takes)
            threads.emplace_back([&] { take = fresh(b256, 0); });
        for (std::thread& th : threads)
            th.join();
        std::size_t worst = 0;
        int differing = 0;
        for (std::size_t k = 0; k < takes.size(); ++k)
            if (digest(takes[k]) != digest(ref))
                ++differing, worst = k;
        report(t.name, build, "threads", ref, takes[worst], "  (" + std::to_string(differing) + " of 4 differ)");
    }
    if (wanted("threadsmix"))
    {
        // The take on one thread while three other instances on threads of their own play other
        // targets at 44.1 and 96 kHz with every parameter at 0.7 of its range, a program loaded
        // and changed between blocks.
        Take take;
        std::vector<std::thread> threads;
        std::atomic<bool> done{false};
        for (int k = 0; k < 3; ++k)
            threads.emplace_back([&, k] {
                const Target& other = g_others[static_cast<std::size_t>(k) % g_others.size()];
                ovxFormatWrapperLive w;
                Engine<tFLOAT, tQUALITYMODE> e(&w);
                e.setExternalSampleRate(k == 1 ? 44100.0f : 96000.0f);
                while (!done.load())
                {
                    setUp(e, other);
                    for (auto* m : e.modules())
                        ovxBench::setEveryParameter(*m, e.stockParameters(), 0.7);
                    play(e, inL, inR, fixedLengths(frames / 12, 64 << k));
                }
            });
        take = fresh(b256, 0);
        done = true;
        for (std::thread& th : threads)
            th.join();
        report(t.name, build, "threadsmix", ref, take);
    }
    if (wanted("nudge"))
    {
        // One sample of both inputs half a second in moved by 1e-6 (-120 dB of full scale): how
        // much of so small a change the rest of the take keeps.
        std::vector<double> nudgedL = inL, nudgedR = inR;
        nudgedL[24010] += 1e-6;
        nudgedR[24010] += 1e-6;
        ovxFormatWrapperLive w;
        Engine<tFLOAT, tQUALITYMODE> e(&w);
        setUp(e, t);
        report(t.name, build, "nudge", ref, play(e, nudgedL, nudgedR, b256));
    }
    if (wanted("silence"))
    {
        // The take and then the zeros in one engine, the zeros alone in a fresh one, then the take
        // in both.
        const std::size_t quiet = static_cast<std::size_t>(g_quietSeconds * kRate) / 256 * 256;
        const std::vector<double> zeros(quiet, 0.0);
        ovxFormatWrapperLive w;
        Engine<tFLOAT, tQUALITYMODE> after(&w);
        setUp(after, t);
        play(after, inL, inR, b256);
        play(after, zeros, zeros, fixedLengths(quiet, 256), g_hold);
        ovxFormatWrapperLive w2;
        Engine<tFLOAT, tQUALITYMODE> e(&w2);
        setUp(e, t);
        play(e, zeros, zeros, fixedLengths(quiet, 256), g_hold);
        const Take freshAfter = play(e, inL, inR, b256);
        report(t.name, build, "silence", freshAfter, play(after, inL, inR, b256));
    }
    if (wanted("resume"))
    {
        ovxFormatWrapperLive w;
        Engine<tFLOAT, tQUALITYMODE> e(&w);
        setUp(e, t);
        play(e, inL, inR, b256);
        e.OnStopStream();
        e.reserveHostFrames(256);
        e.OnStartStream();
        report(t.name, build, "resume", ref, play(e, inL, inR, b256));
    }
    if (wanted("reprepare"))
    {
        engine.unprepareProcessing();
        engine.prepareProcessing();
        settle(engine);
        report(t.name, build, "reprepare", ref, play(engine, inL, inR, b256));
    }
    if (wanted("edited"))
    {
        // Every parameter turned to 0.3 of its range on the playing chain, the take played, then
        // the program as a host keeps it loaded into a fresh engine and the take played there.
        for (double at : {0.3, 0.7})
        {
            ovxFormatWrapperLive w;
            Engine<tFLOAT, tQUALITYMODE> e(&w);
            setUp(e, t);
            play(e, inL, inR, fixedLengths(frames / 6, 256));
            for (auto* m : e.modules())
                ovxBench::setEveryParameter(*m, e.stockParameters(), at);
            settle(e);
            play(e, inL, inR, fixedLengths(frames / 6, 256));
            const std::vector<unsigned char> edited = ovxReview::programOf(&e);
            ovxFormatWrapperLive w2;
            Engine<tFLOAT, tQUALITYMODE> loaded(&w2);
            loaded.setPreset(edited.data(), static_cast<int>(edited.size()), false);
            settle(loaded);
            ovxFormatWrapperLive w3;
            Engine<tFLOAT, tQUALITYMODE> turned(&w3);
            setUp(turned, t);
            for (auto* m : turned.modules())
                ovxBench::setEveryParameter(*m, turned.stockParameters(), at);
            settle(turned);
            const std::string label = at < 0.5 ? "edited.3" : "edited.7";
            report(t.name, build, label.c_str(), play(turned, inL, inR, b256), play(loaded, inL, inR, b256));
        }
    }
    if (wanted("awayback"))
    {
        ovxFormatWrapperLive w;
        Engine<tFLOAT, tQUALITYMODE> e(&w);
        setUp(e, t);
        play(e, inL, inR, b256);
        if (g_next != nullptr && t.chunk != nullptr)
            e.setPreset(g_next->data(), static_cast<int>(g_next->size()), true);
        else
            e.setChain({});
        settle(e);
        play(e, inL, inR, fixedLengths(frames / 6, 256));
        e.setPreset(chunk.data(), static_cast<int>(chunk.size()), true);
        settle(e);
        report(t.name, build, "awayback", ref, play(e, inL, inR, b256));
    }
}
} // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    bool programs = false;
    if (!command.start(argc, argv,
                       "ovxRerenderProbe --data FOLDER [--programs] [--rt|--md] [--shard K/N] [--cases a,b,..] [--quiet S] [--hold] "
                       "[name...]",
                       [&](const std::string& arg, int& i) {
                           if (arg == "--programs")
                               programs = true;
                           else if (arg == "--cases" && i + 1 < argc)
                           {
                               for (std::string rest = argv[++i]; !rest.empty();)
                               {
                                   const std::size_t comma = rest.find(',');
                                   g_cases.push_back(rest.substr(0, comma));
                                   rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
                               }
                           }
                           else if (arg == "--hold")
                               g_hold = true;
                           else if (arg == "--quiet" && i + 1 < argc)
                               g_quietSeconds = std::atof(argv[++i]);
                           else
                               return false;
                           return true;
                       }))
        return 2;
    // The banks in the run's own folder: the bank case writes a user bank there.
    command.copyFactoryBanks();
    std::vector<ovxReview::FactoryProgram> all;
    if (programs)
        all = ovxReview::factoryPrograms(command.data);
    std::vector<std::string> names = command.modules;
    if (!programs && names.empty())
        names = command.namedOrPlayable();
    const std::vector<Target> targets = ovxReview::probeTargets(programs, all, names);
    for (std::size_t k = 0; k < targets.size(); ++k)
    {
        if (!command.mine(k))
            continue;
        g_others.clear();
        for (std::size_t o = 1; o <= 3; ++o)
            g_others.push_back(targets[(k + 7 * o) % targets.size()]);
        g_next = programs ? &all[(k + 1) % all.size()].chunk : nullptr;
        if (programs)
            for (std::size_t p = 0; p < all.size(); ++p)
                if (targets[k].chunk == &all[p].chunk)
                    g_next = &all[(p + 1) % all.size()].chunk;
        if (command.realtime)
            probe<float, 0>(targets[k], "RT");
        if (command.mixdown)
            probe<double, 1>(targets[k], "MD");
    }
    return 0;
}
