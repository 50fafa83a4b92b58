// What a player meets who changes the engine build: the option "qualitymode" picks it when an
// engine is created (the next start of the standalone host, the next plug-in instance), and the
// state comes across in the program chunk, as the host's snapshot and a plug-in host's project
// carry it. Through the engine factory, as both hosts obtain their engine:
//   --state:   every factory program (as a program change loads it), chains of 1, 10 and 40
//              catalogue modules with every ranged knob set at random within its range, the module
//              level at -3.5 dB and a MIDI map entry a module, and a split chain, written by one
//              build, read by the other and written again (and back): whether the chunks are the
//              same bytes, and every module's parameters as it answers them (floats, integers,
//              switches, texts), the MIDI map, the engine's levels and the program's number, bank
//              and name, side by side (--rate R: the engines at that host rate, 48 kHz else);
//   --level:   every factory bank's first program, the factory phrase through it in each engine
//              alone and in the mix-down engine after the real-time one's chunk: their loudness, at
//              44.1 and 96 kHz;
//   --latency: an impulse through the empty chain, both engines, 44.1 and 96 kHz, blocks of 16 to
//              4096: where its peak comes out (what a host would have to make up for), and the
//              start ramp's length and shape on a steady level;
//   --start:   a fresh engine of either build with each factory bank's first program and a note
//              held from its first sample: how long it stays silent, when it reaches half its
//              steady level, and the loudest moment of its first second against the steady peak;
//   --leak N:  engines created, given the program, played and given back N times in alternating
//              builds, as a host reloads a project after each change: resident memory, threads, and
//              the allocations of the audio thread in the first four blocks and after;
//   --beside N: an engine playing on its own audio thread (paced as a 256-frame stream) while N
//              engines of the other build and its own are made beside it, one every 10 ms: its
//              output against the same alone, bit for bit, and its longest block.
//
//   ovxEngineSwitchProbe --data build/bin/data [--state] [--rate R] [--level] [--latency] [--start]
//                        [--leak N] [--beside N]

#include "CreateDestroy.h"
#include "Snd3Catalogue.h"
#include "ovxAllocGuard.h"
#include "ovxFactoryPhrase.h"
#include "ovxFormatWrapper.h"
#include "ovxProbeCommand.h"
#include "ovxStockParameters.h"
#include "ovxcGenericNative.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// One host's engine as the factory gives it: two channels at the rate, limiter off, prepared.
struct Host : ovxReview::ProbeHost
{
    Host(bool mixdown, float rate) : ProbeHost(mixdown, rate) {}
    Sn_miscNativeAccess* engine() { return e(); }
    bool setChunk(const std::vector<unsigned char>& c)
    {
        return engine()->setPreset(c.data(), static_cast<int>(c.size()), false);
    }
    const ovxStockParameterTable& stock() { return ovxReview::stockOf(engine()); }
    int bankId() { return engine()->getCurrentBankID(); }
    // `in` on both channels in host blocks; both outputs.
    void play(const std::vector<double>& in, int block, std::vector<double>& left, std::vector<double>& right)
    {
        std::vector<float> l(static_cast<std::size_t>(block)), r(static_cast<std::size_t>(block));
        left.clear();
        right.clear();
        for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(block))
        {
            const std::size_t n = std::min(static_cast<std::size_t>(block), in.size() - at);
            for (std::size_t i = 0; i < n; ++i)
                l[i] = r[i] = static_cast<float>(in[at + i]);
            float* ins[2] = {l.data(), r.data()};
            float* outs[2] = {l.data(), r.data()};
            wrapper.processReplacing(ins, outs, static_cast<int>(n));
            left.insert(left.end(), l.begin(), l.begin() + static_cast<std::ptrdiff_t>(n));
            right.insert(right.end(), r.begin(), r.begin() + static_cast<std::ptrdiff_t>(n));
        }
    }
};

// Each factory bank's first program, as a program change in the real-time engine loads it: the
// bank and the chunk.
std::vector<std::pair<int, std::vector<unsigned char>>> firstPrograms()
{
    std::vector<std::pair<int, std::vector<unsigned char>>> firsts;
    Host h(false, 48000.0f);
    ovxPresetManager* pm = h.engine()->getPresetManager();
    for (int bank = 0; bank < pm->getWritePermissionBankID(); ++bank)
        if (pm->checkBankID(bank) && pm->getPresetsInBank(bank) > 0)
        {
            h.engine()->selectBank(bank);
            h.engine()->loadProgram(0);
            firsts.push_back({bank, h.chunk()});
        }
    return firsts;
}

// Every parameter a module answers, one line each: what a player set is what is here.
std::vector<std::string> answers(Sn_miscCoreAccess* m)
{
    std::vector<std::string> out;
    char line[256];
    for (int id = 0; id < OVX_STOCK_PARAMETER_COUNT; ++id)
    {
        float f = 0;
        int i = 0;
        bool b = false;
        wxString s;
        if (m->getFloat(id, &f))
        {
            std::snprintf(line, sizeof line, "%s f%d=%.9g", m->moduleName(), id, f);
            out.push_back(line);
        }
        if (m->getInt(id, &i))
        {
            std::snprintf(line, sizeof line, "%s i%d=%d", m->moduleName(), id, i);
            out.push_back(line);
        }
        if (m->getBool(id, &b))
        {
            std::snprintf(line, sizeof line, "%s b%d=%d", m->moduleName(), id, b ? 1 : 0);
            out.push_back(line);
        }
        if (m->getString(id, &s))
            out.push_back(std::string(m->moduleName()) + " s" + std::to_string(id) + "=" + std::string(s.utf8_str()));
    }
    return out;
}

std::vector<std::string> answers(Host& h)
{
    std::vector<std::string> out;
    for (Sn_miscCoreAccess* m : h.modules())
    {
        const auto a = answers(m);
        out.insert(out.end(), a.begin(), a.end());
    }
    ovxParamMap* map = h.engine()->getParamMap();
    for (const PARAM_MAP_ENTRY& e : *map)
        out.push_back("map " + std::to_string(e.iModuleIndex) + " " + std::to_string(e.iParameterId) + " " +
                      std::to_string(e.iStatus) + " " + std::to_string(e.iData1));
    out.push_back("program " + std::to_string(h.engine()->getCurrentProgram()) + " bank " + std::to_string(h.bankId()) +
                  " name " + std::string(h.engine()->getProgramNameString().utf8_str()));
    float in = 0, outLevel = 0;
    h.wrapper.getFloat(202, &in);
    h.wrapper.getFloat(28, &outLevel);
    out.push_back("engine in " + std::to_string(in) + " out " + std::to_string(outLevel));
    return out;
}

// The lines of `a` not in `b` and of `b` not in `a`, at most a few of each.
std::string differences(const std::vector<std::string>& a, const std::vector<std::string>& b, int& count)
{
    std::string text;
    count = 0;
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
    {
        const std::string x = i < a.size() ? a[i] : "-", y = i < b.size() ? b[i] : "-";
        if (x != y)
        {
            if (++count <= 4)
                text += " [" + x + " | " + y + "]";
        }
    }
    return text;
}

std::size_t firstDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return i;
    return a.size() == b.size() ? std::string::npos : n;
}

// Writes `c` from the build `from`, reads it into the other build and writes it again, then back.
void carry(const std::string& what, const std::vector<unsigned char>& c, bool fromMixdown, float rate)
{
    std::vector<std::string> before, across, back;
    std::vector<unsigned char> first, second, third;
    {
        Host a(fromMixdown, rate);
        a.setChunk(c);
        first = a.chunk();
        before = answers(a);
    }
    {
        Host b(!fromMixdown, rate);
        const bool read = b.setChunk(first);
        second = b.chunk();
        across = answers(b);
        if (!read)
            std::printf("%s: the other build refused the chunk\n", what.c_str());
    }
    {
        Host a(fromMixdown, rate);
        a.setChunk(second);
        third = a.chunk();
        back = answers(a);
    }
    int n1 = 0, n2 = 0;
    const std::string d1 = differences(before, across, n1), d2 = differences(before, back, n2);
    const std::size_t at1 = firstDifference(first, second), at2 = firstDifference(first, third);
    std::printf("STATE %s from %s: chunk %zu bytes, across %s (%zu), back %s (%zu); parameters %zu, across %d differ%s, back %d differ%s%s\n",
                what.c_str(), fromMixdown ? "MD" : "RT", first.size(), at1 == std::string::npos ? "same" : "DIFFERS",
                at1 == std::string::npos ? 0 : at1, at2 == std::string::npos ? "same" : "DIFFERS",
                at2 == std::string::npos ? 0 : at2, before.size(), n1, d1.c_str(), n2, d2.c_str(),
                (n1 || n2 || at1 != std::string::npos || at2 != std::string::npos) ? "  FLAG" : "");
}

// A chain of the catalogue's modules with every ranged knob set between its default and its top,
// its switches flipped where that keeps it playing, and a MIDI map entry a module.
std::vector<unsigned char> madeChain(const std::vector<std::string>& names, bool mixdown, unsigned seed)
{
    Host h(mixdown, 48000.0f);
    while (!h.modules().empty())
        h.engine()->deleteModule(h.modules().front());
    for (const std::string& n : names)
        h.engine()->insertModuleLast(h.engine()->getStockIndex(n.c_str()));
    std::mt19937 random(seed);
    const auto& stock = h.stock();
    int position = 0;
    for (Sn_miscCoreAccess* m : h.modules())
    {
        for (int id : ovxReview::rangedFloatParameters(*m, stock))
        {
            std::uniform_real_distribution<float> at(stock[id].fMin, stock[id].fMax);
            m->setFloat(id, at(random));
        }
        m->setFloat(OVX_PARAM_MODULE_OUTPUT_LEVEL, -3.5f);
        const auto ids = ovxReview::rangedFloatParameters(*m, stock);
        if (!ids.empty())
            h.engine()->setParamMapEntry(position, ids.front(), 0xB0, 20 + position % 90);
        ++position;
    }
    return h.chunk();
}

void probeState(float rate)
{
    // Every factory program, as a program change loads it.
    {
        Host h(false, rate);
        ovxPresetManager* pm = h.engine()->getPresetManager();
        for (int bank = 0; bank < pm->getWritePermissionBankID(); ++bank)
        {
            if (!pm->checkBankID(bank))
                continue;
            for (int p = 0; p < pm->getPresetsInBank(bank); ++p)
            {
                h.engine()->selectBank(bank);
                h.engine()->loadProgram(p);
                const std::string what = std::to_string(bank) + "/" + std::to_string(p) + "/" +
                                         ovxReview::lineName(std::string(pm->getPresetName(bank, p).utf8_str()));
                const std::vector<unsigned char> c = h.chunk();
                carry(what, c, false, rate);
                carry(what, c, true, rate);
            }
        }
    }
    std::vector<std::string> catalogue;
    for (const std::string& m : snd3ModuleNames())
        if (m != "vsthost" && m.rfind("utl_splitter", 0) != 0)
            catalogue.push_back(m);
    for (std::size_t size : {std::size_t{1}, std::size_t{10}, std::size_t{40}})
        for (std::size_t from = 0; from < catalogue.size(); from += size)
        {
            std::vector<std::string> names(catalogue.begin() + static_cast<std::ptrdiff_t>(from),
                                           catalogue.begin() + static_cast<std::ptrdiff_t>(std::min(catalogue.size(), from + size)));
            const std::string what = "chain" + std::to_string(size) + "@" + names.front();
            for (bool md : {false, true})
                carry(what, madeChain(names, md, static_cast<unsigned>(from + 7)), md, rate);
            if (size == 1 && from > 200)
                break;
        }
    const std::vector<std::string> split = {"pre_01", "utl_splitter_a", "delay", "utl_splitter_b", "chorus", "utl_splitter_merge", "fx_volume"};
    for (bool md : {false, true})
        carry("split", madeChain(split, md, 3), md, rate);
}

double loudness(const std::vector<double>& l, const std::vector<double>& r, std::size_t from, double rate)
{
    ovxcGenfilter<double, 1> shelf[2], highPass[2];
    for (int c = 0; c < 2; ++c)
    {
        shelf[c].initHighShelf(rate, 1681.0, 4.0, 0.7071);
        highPass[c].initHighPass(rate, 38.0, 0.5);
    }
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < l.size(); ++i)
        for (int c = 0; c < 2; ++c)
        {
            const double k = highPass[c].processBiquad(shelf[c].processBiquad((c ? r : l)[i], 0), 0);
            if (i >= from)
            {
                sum += k * k;
                ++n;
            }
        }
    return 10.0 * std::log10(std::max(sum / std::max<std::size_t>(n, 1), 1e-30));
}

void probeLevel(float rate)
{
    std::vector<double> in(static_cast<std::size_t>(rate), 0.0);   // a second before the phrase
    const std::vector<double> phrase = ovxFactoryPhrase::phrase();
    in.insert(in.end(), phrase.begin(), phrase.end());
    const std::size_t from = static_cast<std::size_t>(rate);
    const auto firsts = firstPrograms();
    for (const auto& [bank, c] : firsts)
    {
        double level[3] = {};
        for (int way = 0; way < 3; ++way)
        {
            Host h(way != 0, rate);
            if (way == 1)
            {
                h.engine()->selectBank(bank);
                h.engine()->loadProgram(0);
            }
            else
                h.setChunk(c);
            std::vector<double> l, r;
            h.play(in, 256, l, r);
            level[way] = loudness(l, r, from, rate);
        }
        std::printf("LEVEL bank %d program 0 at %.0f Hz: RT alone %.2f dB, MD alone %.2f dB, MD after RT's chunk %.2f dB; MD-RT %+.2f dB, carried-alone %+.3f dB%s\n",
                    bank, rate, level[0], level[1], level[2], level[1] - level[0], level[2] - level[1],
                    std::fabs(level[2] - level[1]) > 0.05 ? "  FLAG" : "");
    }
}

void probeLatency()
{
    for (float rate : {44100.0f, 96000.0f})
        for (bool md : {false, true})
            for (int block : {16, 64, 256, 1024, 4096})
            {
                Host h(md, rate);
                while (!h.modules().empty())
                    h.engine()->deleteModule(h.modules().front());
                // A steady level first shows the start ramp; the impulse lands after it.
                const std::size_t total = static_cast<std::size_t>(rate);
                std::vector<double> in(total, 0.0);
                const std::size_t rampSpan = static_cast<std::size_t>(rate * 0.2);
                for (std::size_t i = 0; i < rampSpan; ++i)
                    in[i] = 0.25;
                const std::size_t impulse = static_cast<std::size_t>(rate * 0.6) + 3;
                in[impulse] = 0.5;
                std::vector<double> l, r;
                h.play(in, block, l, r);
                std::size_t peakAt = impulse;
                for (std::size_t i = impulse - 100; i < std::min(total, impulse + 2000); ++i)
                    if (std::fabs(l[i]) > std::fabs(l[peakAt]))
                        peakAt = i;
                // The ramp: where the steady level reaches 10, 50, 90 and 99.9 % of its end.
                const double end = l[rampSpan - 1];
                auto reach = [&](double part) {
                    for (std::size_t i = 0; i < rampSpan; ++i)
                        if (std::fabs(l[i]) >= part * std::fabs(end))
                            return 1000.0 * static_cast<double>(i) / rate;
                    return -1.0;
                };
                std::printf("LATENCY %s %.0f Hz block %d: impulse peak %+d samples (%.3f of it), ramp to 10/50/90/99.9 %% at %.2f/%.2f/%.2f/%.2f ms, steady %.4f\n",
                            md ? "MD" : "RT", rate, block, static_cast<int>(peakAt) - static_cast<int>(impulse),
                            l[peakAt] / 0.5, reach(0.1), reach(0.5), reach(0.9), reach(0.999), end);
            }
}

long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

int threads()
{
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/task"))
    {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        ::closedir(d);
    }
    return n;
}

void probeLeak(int cycles)
{
    std::vector<unsigned char> program = firstPrograms().front().second;
    std::vector<double> in(48000);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.2 * std::sin(2 * 3.14159265358979 * 110.0 * static_cast<double>(i) / 48000.0);
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        const bool md = cycle % 2 == 1;
        Host h(md, 48000.0f);
        h.setChunk(program);
        std::vector<float> l(256), r(256);
        float* io[2] = {l.data(), r.data()};
        std::size_t firstAllocations = 0, laterAllocations = 0;
        for (int block = 0; block < 190; ++block)
        {
            for (int i = 0; i < 256; ++i)
                l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] =
                    static_cast<float>(in[static_cast<std::size_t>(block * 256 + i) % in.size()]);
            ovxAllocGuard guard;
            h.wrapper.processReplacing(io, io, 256);
            (block < 4 ? firstAllocations : laterAllocations) += guard.allocations();
        }
        program = h.chunk();
        std::printf("LEAK cycle %d %s: resident %ld kB, threads %d, audio-thread allocations first 4 blocks %zu, later %zu\n",
                    cycle, md ? "MD" : "RT", residentKb(), threads(), firstAllocations, laterAllocations);
    }
}

// A fresh engine of either build with a factory bank's first program, a note held from its first
// sample on, as the first blocks after a change of build play it: how long it stays silent, when it
// reaches half the steady level, and whether anything in the fade-in rises above the steady peak.
void probeStart()
{
    const auto firsts = firstPrograms();
    for (float rate : {44100.0f, 96000.0f})
        for (int block : {16, 256, 4096})
            for (const auto& [bank, c] : firsts)
                for (bool md : {false, true})
                {
                    Host h(md, rate);
                    h.setChunk(c);
                    const std::size_t total = static_cast<std::size_t>(2.5 * rate);
                    std::vector<double> in(total);
                    for (std::size_t i = 0; i < total; ++i)
                        in[i] = 0.1 * std::sin(2 * 3.14159265358979 * 220.0 * static_cast<double>(i) / rate);
                    std::vector<double> l, r;
                    h.play(in, block, l, r);
                    double steady = 0, early = 0;
                    for (std::size_t i = static_cast<std::size_t>(2.0 * rate); i < total; ++i)
                        steady = std::max(steady, std::max(std::fabs(l[i]), std::fabs(r[i])));
                    std::size_t firstSound = total, half = total, earlyAt = 0;
                    for (std::size_t i = 0; i < static_cast<std::size_t>(1.0 * rate); ++i)
                    {
                        const double v = std::max(std::fabs(l[i]), std::fabs(r[i]));
                        if (v > 1e-4 * steady && firstSound == total)
                            firstSound = i;
                        if (v >= 0.5 * steady && half == total)
                            half = i;
                        if (v > early)
                        {
                            early = v;
                            earlyAt = i;
                        }
                    }
                    std::printf("START bank %d %s %.0f Hz block %d: silent %.1f ms, half level at %.1f ms, first second's peak %.2f dB over steady at %.1f ms%s\n",
                                bank, md ? "MD" : "RT", rate, block, 1000.0 * static_cast<double>(firstSound) / rate,
                                1000.0 * static_cast<double>(half) / rate, 20 * std::log10(std::max(early, 1e-30) / std::max(steady, 1e-30)),
                                1000.0 * static_cast<double>(earlyAt) / rate, early > 1.41 * steady ? "  FLAG" : "");
                }
}

// One instance plays a program on its own audio thread while beside it instances of the other
// build (then of its own) are created with the same program, played a little and given back, one
// every 10 ms, as a host does when a project is reopened or a track duplicated after the option
// changed: the playing one's output against the same input alone, and its longest block.
void probeBeside(int cycles)
{
    const std::vector<unsigned char> program = firstPrograms().front().second;
    constexpr int kBlock = 256;
    const std::size_t blocks = static_cast<std::size_t>(cycles) * 8 + 400;
    std::vector<double> in(blocks * kBlock);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.1 * std::sin(2 * 3.14159265358979 * 220.0 * static_cast<double>(i) / 48000.0);
    for (bool md : {false, true})
    {
        std::vector<double> alone, beside;
        double longestMs[2] = {0, 0};
        for (int way = 0; way < 2; ++way)
        {
            Host h(md, 48000.0f);
            h.setChunk(program);
            std::vector<double>& out = way == 0 ? alone : beside;
            out.assign(in.size(), 0.0);
            std::atomic<bool> done{false};
            std::thread audio([&] {
                std::vector<float> l(kBlock), r(kBlock);
                float* io[2] = {l.data(), r.data()};
                for (std::size_t b = 0; b < blocks; ++b)
                {
                    for (int i = 0; i < kBlock; ++i)
                        l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] = static_cast<float>(in[b * kBlock + static_cast<std::size_t>(i)]);
                    const auto t0 = std::chrono::steady_clock::now();
                    h.wrapper.processReplacing(io, io, kBlock);
                    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                    if (b > 10)
                        longestMs[way] = std::max(longestMs[way], ms);
                    for (int i = 0; i < kBlock; ++i)
                        out[b * kBlock + static_cast<std::size_t>(i)] = l[static_cast<std::size_t>(i)];
                    std::this_thread::sleep_for(std::chrono::microseconds(5000));  // about a 256-frame period
                }
                done = true;
            });
            if (way == 1)
                for (int c = 0; c < cycles && !done; ++c)
                {
                    Host other(c % 2 == 0 ? !md : md, 48000.0f);
                    other.setChunk(program);
                    std::vector<double> l, r;
                    other.play(std::vector<double>(2048, 0.05), 256, l, r);
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            audio.join();
        }
        double peak = 0, diff = 0;
        for (std::size_t i = 0; i < in.size(); ++i)
        {
            peak = std::max(peak, std::fabs(alone[i]));
            diff = std::max(diff, std::fabs(alone[i] - beside[i]));
        }
        std::printf("BESIDE %s playing, %d instances beside: peak %.4f, largest difference from alone %.3g (%.1f dB), longest block %.2f ms (alone %.2f)%s\n",
                    md ? "MD" : "RT", cycles, peak, diff, 20 * std::log10(std::max(diff, 1e-30) / std::max(peak, 1e-30)), longestMs[1], longestMs[0],
                    diff > 1e-6 ? "  FLAG" : "");
    }
}
}  // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    bool state = false, level = false, latency = false, start = false;
    int leak = 0, beside = 0;
    float rate = 48000.0f;
    if (!command.start(argc, argv, "ovxEngineSwitchProbe --data FOLDER [--state] [--rate R] [--level] [--latency] [--start] [--leak N] [--beside N]",
                       [&](const std::string& arg, int& i) {
                           if (arg == "--state")
                               state = true;
                           else if (arg == "--level")
                               level = true;
                           else if (arg == "--start")
                               start = true;
                           else if (arg == "--latency")
                               latency = true;
                           else if (arg == "--rate" && i + 1 < argc)
                               rate = std::strtof(argv[++i], nullptr);
                           else if (arg == "--beside" && i + 1 < argc)
                               beside = std::atoi(argv[++i]);
                           else if (arg == "--leak" && i + 1 < argc)
                               leak = std::atoi(argv[++i]);
                           else
                               return false;
                           return true;
                       }))
        return 2;
    command.copyFactoryBanks();
    if (state)
        probeState(rate);
    if (level)
    {
        probeLevel(44100.0f);
        probeLevel(96000.0f);
    }
    if (latency)
        probeLatency();
    if (start)
        probeStart();
    if (leak > 0)
        probeLeak(leak);
    if (beside > 0)
        probeBeside(beside);
    return 0;
}
