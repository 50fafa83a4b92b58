// What a module's tail costs the audio thread: every catalogue module (or those named) alone in a
// fresh engine's chain at 48 kHz, both engines, blocks of 256 frames, a loud note (a 110 Hz sawtooth
// at -6 dBFS for a second) and then 30 s of exact zeros from the host. Each block's time is taken on
// the steady clock, and the processor's sticky floating-point flags are cleared before it and read
// after it: a block that took a subnormal operand (DE) or rounded a result into the subnormal range
// (UE) anywhere on this thread is counted (the flags are only read and cleared, never the modes:
// the program keeps out of subnormals by its own flushes and the engine's anti-denormal noise).
// Two ways to play the tail:
//   held    the chain is kept running all 30 s (as when something else keeps the engine from
//           stopping it: a noisy input, a reverb's tail further on);
//   as-is   the engine as shipped: once its input and output have been below -80 dBFS for five
//           seconds it no longer calls the modules.
// One line a module, engine and way: the median block time while the note plays (us), the median
// of every second of the tail as a ratio of it, the largest block in the tail, the blocks of each
// second that met subnormals, and a flag where a tail second's median is above twice the note's
// or the last five seconds' median is half as much again as the first second's.
// Run it pinned to one core: taskset -c 9 build/bin/ovxTailProbe --data build/bin/data [module...]
// (no module: the whole catalogue; --shard K/N: every N-th module from the K-th; --note S: a note
// of S seconds). To find the
// stage that meets them, --trap S unmasks the denormal-operand exception S seconds into a held
// tail, so that under a debugger the first instruction to take a subnormal stops the run:
//   gdb -batch -ex run -ex bt --args build/bin/ovxTailProbe --data build/bin/data --rt --trap 12 fx_vcl2
// The mix-down engine's upsampler, fed exact zeros, runs in subnormals of its own in every tail
// block; --clear-upsampler sets its history to zero before each tail block (outside the timing),
// so that what is left is the modules'.

#include "Snd3Catalogue.h"
#include "ovxFactoryPhrase.h"
#include "ovxFormatWrapper.h"
#include "ovxProbeCommand.h"

#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr int kRate = 48000;
constexpr int kBlock = 256;
double noteSeconds = 1.0;   // --note
constexpr int kTailSeconds = 30;
constexpr double kNoteHz = 110.0;
constexpr double kNotePeak = 0.5;   // -6 dBFS
constexpr unsigned kDenormalFlag = 0x02, kUnderflowFlag = 0x10;
constexpr unsigned kFlagBits = 0x3f;
constexpr unsigned kDenormalMask = 0x100;
int trapSecond = -1;   // --trap
bool clearUpsampler = false;   // --clear-upsampler

// The product engine of the review tools, with the mix-down engine's upsampler at hand: fed exact
// zeros, its history runs in subnormals of its own, which would hide a module's.
template <typename tFLOAT, int tQUALITYMODE>
struct ProbeEngine : ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE>
{
    using ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE>::Engine;
    void clearUpsampler()
    {
        for (auto& channel : this->m_upsampler)
            for (auto& section : channel)
                section = ovxcResamplerSection{};
    }
};

struct Block
{
    double us;
    unsigned flags;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

template <typename tFLOAT, int tQUALITYMODE>
bool play(const std::string& name, bool held, std::vector<Block>& blocks)
{
    ovxFormatWrapperLive wrapper;
    // As the all-modules suite builds it: 48 kHz, two channels, the limiter off as an engine starts.
    ProbeEngine<tFLOAT, tQUALITYMODE> engine(&wrapper);
    if (!engine.appendModule(name))
        return false;
    engine.finishRamps();
    for (auto* module : engine.modules())
        ovxFactoryPhrase::runOutFades(*module);
    engine.runOnSilence();
    const int noteBlocks = static_cast<int>(noteSeconds * kRate) / kBlock;
    const int total = noteBlocks + kTailSeconds * kRate / kBlock;
    std::vector<float> l(kBlock), r(kBlock);
    double phase = 0;
    // Two blocks of silence first: buffers sized, nothing else timed.
    for (int k = 0; k < 2; ++k)
    {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        float* io[2] = {l.data(), r.data()};
        engine.processReplacing(io, io, kBlock);
    }
    blocks.clear();
    blocks.reserve(static_cast<std::size_t>(total));
    for (int k = 0; k < total; ++k)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            float v = 0.0f;
            if (k < noteBlocks)
            {
                v = static_cast<float>(kNotePeak * (2.0 * phase - 1.0));
                phase += kNoteHz / kRate;
                if (phase >= 1.0)
                    phase -= 1.0;
            }
            l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] = v;
        }
        if (held)
            engine.runOnSilence();
        if (clearUpsampler && k >= noteBlocks)
            engine.clearUpsampler();
        if (held && trapSecond >= 0 && k == noteBlocks + trapSecond * (kRate / kBlock))
            _mm_setcsr(_mm_getcsr() & ~kDenormalMask);
        float* io[2] = {l.data(), r.data()};
        _mm_setcsr(_mm_getcsr() & ~kFlagBits);
        const auto start = std::chrono::steady_clock::now();
        engine.processReplacing(io, io, kBlock);
        const auto end = std::chrono::steady_clock::now();
        const unsigned flags = _mm_getcsr() & kFlagBits;
        blocks.push_back({std::chrono::duration<double, std::micro>(end - start).count(), flags});
    }
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void probe(const std::string& name, const char* engineName)
{
    for (bool held : {true, false})
    {
        std::vector<Block> blocks;
        if (!play<tFLOAT, tQUALITYMODE>(name, held, blocks))
        {
            std::printf("%s %s missing\n", name.c_str(), engineName);
            return;
        }
        const int noteBlocks = static_cast<int>(noteSeconds * kRate) / kBlock;
        const int perSecond = kRate / kBlock;
        std::vector<double> note;
        int noteSubnormal = 0;
        for (int k = 0; k < noteBlocks; ++k)
        {
            note.push_back(blocks[static_cast<std::size_t>(k)].us);
            noteSubnormal += (blocks[static_cast<std::size_t>(k)].flags & (kDenormalFlag | kUnderflowFlag)) != 0;
        }
        const double noteMedian = median(note);
        std::vector<double> ratios;
        std::vector<int> subnormal;
        double largest = 0;
        int largestAt = 0;
        for (int s = 0; s < kTailSeconds; ++s)
        {
            std::vector<double> times;
            int count = 0;
            for (int k = 0; k < perSecond; ++k)
            {
                const Block& b = blocks[static_cast<std::size_t>(noteBlocks + s * perSecond + k)];
                times.push_back(b.us);
                count += (b.flags & (kDenormalFlag | kUnderflowFlag)) != 0;
                if (b.us > largest)
                {
                    largest = b.us;
                    largestAt = s;
                }
            }
            ratios.push_back(noteMedian > 0 ? median(times) / noteMedian : 0);
            subnormal.push_back(count);
        }
        const double worst = *std::max_element(ratios.begin(), ratios.end());
        std::vector<double> lastFive(ratios.end() - 5, ratios.end());
        const bool grows = median(lastFive) > 1.5 * ratios[0] && median(lastFive) > 1.2;
        int subnormalBlocks = 0;
        for (int c : subnormal)
            subnormalBlocks += c;
        std::printf("%s %s %s | note %.1f us (%d subnormal) | tail x", name.c_str(), engineName, held ? "held" : "as-is",
                    noteMedian, noteSubnormal);
        for (double x : ratios)
            std::printf(" %.2f", x);
        std::printf(" | largest %.1f us in s%d | subnormal blocks %d:", largest, largestAt, subnormalBlocks);
        for (int c : subnormal)
            std::printf(" %d", c);
        std::printf(" | %s%s%s\n", worst > 2.0 ? "SLOW " : "", grows ? "GROWS " : "",
                    worst > 2.0 || grows ? "FLAG" : "ok");
        std::fflush(stdout);
    }
}
} // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    const auto own = [&](const std::string& arg, int& i) {
        if (arg == "--trap" && i + 1 < argc)
            trapSecond = std::atoi(argv[++i]);
        else if (arg == "--note" && i + 1 < argc)
            noteSeconds = std::atof(argv[++i]);
        else if (arg == "--clear-upsampler")
            clearUpsampler = true;
        else
            return false;
        return true;
    };
    if (!command.start(argc, argv, "ovxTailProbe --data <data folder> [--shard K/N] [--rt|--md] [module...]", own))
        return 2;
    command.probeEach([]<typename tFLOAT, int tQUALITYMODE>(const std::string& name, const char* engineName) {
        probe<tFLOAT, tQUALITYMODE>(name, engineName);
    });
    return 0;
}
