// One module's processBlock, run warm on the benches' noise as bench_modules runs it, and then
// once more between two marker calls, for an instruction trace taken under gdb
// (bench/chain_bound.py walks from traceBegin to traceEnd).
//   module_trace module <name> <frames>     the module, then a block of <frames> traced
//   module_trace clock                      the core's clock now, from a chain of dependent
//                                           integer additions (one cycle each on every x86-64
//                                           core; a float addition takes three on Zen 3, two on
//                                           Zen 5)
//   module_trace crossings                  the latencies, in cycles, of the moves between the
//                                           vector and the general registers that the floor tool
//                                           counts, and of a value stored and loaded again at
//                                           once, each from a chain of its own against the
//                                           integer additions' one cycle
//   module_trace window                     the window of instructions in flight this thread has
//                                           now, in no-ops that two chains overlap across (a core
//                                           shared with another thread halves it)
// Prints the address and length of the first output channel, so the trace can tell when each
// output sample is ready.

#include "Snd3Native_Nova.h"
#include "ovxBenchCoreState.h"
#include "ovxBenchInstallation.h"
#include "ovxBenchSignals.h"
#include "ovxFormatWrapper.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern "C" __attribute__((noinline)) void traceBegin()
{
    asm volatile("" ::: "memory");
}
extern "C" __attribute__((noinline)) void traceEnd()
{
    asm volatile("" ::: "memory");
}

namespace
{
constexpr int kWarmFrames = 256;
constexpr int kWarmBlocks = 2000;  // past every start-up ramp
constexpr float kRate = 48000.0f;

using RealtimeEngine = Snd3Native_Nova<float, 0>;

// Seconds a round of a dependent chain takes, over kRounds rounds of `round`.
template <typename tROUND>
double secondsPerRound(tROUND round)
{
    constexpr long kRounds = 20'000'000;
    const double start = ovxBenchThreadSeconds();
    for (long i = 0; i < kRounds; ++i)
        round();
    return (ovxBenchThreadSeconds() - start) / kRounds;
}

// Seconds a cycle of this core takes, from a chain of dependent integer additions.
double secondsPerCycle()
{
    long x = 1;
    return secondsPerRound([&] {
               asm volatile("add %0, %0\n\tadd %0, %0\n\tadd %0, %0\n\tadd %0, %0\n\t"
                            "add %0, %0\n\tadd %0, %0\n\tadd %0, %0\n\tadd %0, %0"
                            : "+r"(x));
           }) /
           8.0;
}

// The window this thread has now, as the no-ops two chains overlap across: 416 on a Zen 5 core of
// 448 entries that the thread has whole, 192 when another thread shares it.
int printWindow()
{
    ovxBenchCoreState core;
    core.probe();
    std::printf("window %d no-ops\n", core.window());
    return 0;
}

int printClock()
{
    std::printf("clock %.3f GHz\n", 1e-9 / secondsPerCycle());
    return 0;
}

// Each chain carries one value from its last instruction back to its first: a float through a
// table read by an index made from it (the table's entries are zeros, so every read is of entry
// 0), or a float's bits through a general register and back.
int printCrossings()
{
    alignas(64) static float table[16] = {};
    const float* entries = table;
    float x = 0.0f;
    long r = 0;
    const double cycle = secondsPerCycle();
    const auto cycles = [&](auto round) { return secondsPerRound(round) / cycle; };
    const double moves = cycles([&] { asm volatile("movd %1, %k0\n\tmovd %k0, %1" : "+r"(r), "+x"(x)); });
    const double moveAndLoad =
        cycles([&] { asm volatile("movd %1, %k0\n\tmovss (%2,%0,4), %1" : "+r"(r), "+x"(x) : "r"(entries)); });
    const double convertAndLoad =
        cycles([&] { asm volatile("cvttss2si %1, %k0\n\tmovss (%2,%0,4), %1" : "+r"(r), "+x"(x) : "r"(entries)); });
    const double move = moves / 2.0;
    const double load = moveAndLoad - move;
    std::printf("move between the vector and a general register (movd)    %5.2f\n", move);
    std::printf("load of a float by an index in a general register         %5.2f\n", load);
    std::printf("conversion to a general register (cvttss2si)              %5.2f\n", convertAndLoad - load);
    if (__builtin_cpu_supports("sse4.1"))
    {
        const double extractAndLoad = cycles(
            [&] { asm volatile("pextrd $1, %1, %k0\n\tmovss (%2,%0,4), %1" : "+r"(r), "+x"(x) : "r"(entries)); });
        std::printf("lane 1 to a general register (pextrd)                     %5.2f\n", extractAndLoad - load);
    }
    // A value kept in memory from one step to the next, as a filter's history in its object is:
    // stored and loaded again at once, a float and an integer.
    alignas(64) static float kept[16] = {};
    alignas(64) static long keptWhole[16] = {};
    const double floatKept = cycles([&] { asm volatile("movss %%xmm0, %0\n\tmovss %0, %%xmm0" : "+m"(kept[3]) :: "xmm0"); });
    const double wholeKept = cycles([&] { asm volatile("mov %%rax, %0\n\tmov %0, %%rax" : "+m"(keptWhole[3]) :: "rax"); });
    std::printf("a float stored and loaded again (movss)                   %5.2f\n", floatKept);
    std::printf("an integer stored and loaded again (mov)                  %5.2f\n", wholeKept);
    return x == 0.0f ? 0 : 1;
}

int usage()
{
    std::fprintf(stderr, "usage: module_trace module <name> <frames> | module_trace clock | module_trace crossings | "
                         "module_trace window\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "clock")
        return printClock();
    if (argc == 2 && std::string(argv[1]) == "window")
        return printWindow();
    if (argc == 2 && std::string(argv[1]) == "crossings")
        return printCrossings();
    if (argc != 4 || std::string(argv[1]) != "module")
        return usage();
    const std::string name = argv[2];
    const int frames = std::atoi(argv[3]);
    if (frames < 1 || frames > kWarmFrames)
        return usage();
    ovxBenchInstallation::withFactoryContent(OVX_BENCH_DATA_DIR);
    ovxFormatWrapperLive wrapper;
    auto engine = std::make_unique<RealtimeEngine>(&wrapper);
    engine->postCtor(-1, -1);
    engine->setChannels(2);
    engine->setExternalSampleRate(kRate);
    engine->prepareProcessing();
    std::unique_ptr<ovxcModuleCore<float, 0>> module(engine->createNewModule(wxString(name)));
    if (!module)
    {
        std::fprintf(stderr, "no module %s\n", name.c_str());
        return 1;
    }
    module->prepare();
    const int channels = module->getChannelMode() == 1 ? 1 : 2;

    const std::vector<float> input = ovxBenchNoise(static_cast<std::size_t>(kWarmFrames) * 64);
    std::size_t at = 0;
    ovxcSampleBuffer<float> buffers[2];
    buffers[0].grow(kWarmFrames);
    buffers[1].grow(kWarmFrames);
    auto fill = [&](int count) {
        for (int c = 0; c < 2; ++c)
            std::copy(input.data() + at, input.data() + at + count, buffers[c].data);
        at = (at + kWarmFrames) % (input.size() - kWarmFrames);
    };
    for (int warm = 0; warm < kWarmBlocks; ++warm)
    {
        fill(kWarmFrames);
        module->processBlock(buffers, kWarmFrames, channels);
    }
    std::printf("output %p %d\n", static_cast<void*>(buffers[0].data), frames);
    std::fflush(stdout);
    fill(frames);
    traceBegin();
    module->processBlock(buffers, frames, channels);
    traceEnd();
    return 0;
}
