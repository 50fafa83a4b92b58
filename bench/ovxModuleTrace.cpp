// One module's processBlock, or an amp with its default cabinet in the real-time engine, run
// warm on the benches' noise and then once more between two marker calls, for an instruction
// trace taken under gdb (bench/chain_bound.py walks from traceBegin to traceEnd).
//   module_trace module <name> <frames>     the module alone, as bench_modules runs it
//   module_trace chain <amp> <frames>       the amp and a convolver with its default cabinet,
//                                           through processReplacing, as bench_peers runs it
//   module_trace clock                      the core's clock now, from a chain of dependent
//                                           double additions (three cycles each on Zen 3)
// Prints the address and length of the first output channel, so the trace can tell when each
// output sample is ready.

#include "Snd3Native_Nova.h"
#include "convolver.h"
#include "ovxBenchInstallation.h"
#include "ovxFormatWrapper.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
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
constexpr int kWarmBlocks = 2000;  // past the engine's start-up fade
constexpr float kRate = 48000.0f;

using RealtimeEngine = Snd3Native_Nova<float, 0>;

std::vector<float> noise(std::size_t count)
{
    std::mt19937 generator(11);
    std::uniform_real_distribution<float> uniform(-0.3f, 0.3f);
    std::vector<float> samples(count);
    for (float& v : samples)
        v = uniform(generator);
    return samples;
}

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

int printClock()
{
    constexpr long kRounds = 50'000'000;
    constexpr int kAddsPerRound = 8;
    constexpr double kCyclesPerAdd = 3.0;
    double x = 1.0;
    const double y = 1e-300;
    const double start = threadSeconds();
    for (long i = 0; i < kRounds; ++i)
        asm volatile("addsd %1, %0\n\taddsd %1, %0\n\taddsd %1, %0\n\taddsd %1, %0\n\t"
                     "addsd %1, %0\n\taddsd %1, %0\n\taddsd %1, %0\n\taddsd %1, %0"
                     : "+x"(x)
                     : "x"(y));
    const double seconds = threadSeconds() - start;
    std::printf("clock %.3f GHz\n", kRounds * kAddsPerRound * kCyclesPerAdd / seconds * 1e-9);
    return x > 0.0 ? 0 : 1;
}

int usage()
{
    std::fprintf(stderr, "usage: module_trace module|chain <name> <frames>\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "clock")
        return printClock();
    if (argc != 4)
        return usage();
    const std::string kind = argv[1], name = argv[2];
    const int frames = std::atoi(argv[3]);
    if ((kind != "module" && kind != "chain") || frames < 1 || frames > kWarmFrames)
        return usage();
    ovxBenchInstallation::withFactoryContent(OVX_BENCH_DATA_DIR);
    ovxFormatWrapperLive wrapper;
    auto engine = std::make_unique<RealtimeEngine>(&wrapper);
    engine->postCtor(-1, -1);
    engine->setChannels(2);
    engine->setExternalSampleRate(kRate);
    engine->prepareProcessing();
    const std::vector<float> input = noise(static_cast<std::size_t>(kWarmFrames) * 64);
    std::size_t at = 0;
    auto nextInput = [&](int count) {
        const float* block = input.data() + at;
        at = (at + kWarmFrames) % (input.size() - kWarmFrames);
        (void)count;
        return block;
    };

    if (kind == "module")
    {
        std::unique_ptr<ovxcModuleCore<float, 0>> module(engine->createNewModule(wxString(name)));
        if (!module)
        {
            std::fprintf(stderr, "no module %s\n", name.c_str());
            return 1;
        }
        module->prepare();
        const int channels = module->getChannelMode() == 1 ? 1 : 2;
        ovxcSampleBuffer<float> buffers[2];
        buffers[0].grow(kWarmFrames);
        buffers[1].grow(kWarmFrames);
        auto block = [&](int count) {
            const float* in = nextInput(count);
            for (int c = 0; c < 2; ++c)
                std::copy(in, in + count, buffers[c].data);
            module->processBlock(buffers, count, channels);
        };
        for (int warm = 0; warm < kWarmBlocks; ++warm)
            block(kWarmFrames);
        std::printf("output %p %d\n", static_cast<void*>(buffers[0].data), frames);
        std::fflush(stdout);
        const float* in = nextInput(frames);
        for (int c = 0; c < 2; ++c)
            std::copy(in, in + frames, buffers[c].data);
        traceBegin();
        module->processBlock(buffers, frames, channels);
        traceEnd();
        return 0;
    }

    const int index = engine->getStockIndex(name.c_str());
    if (index < 0)
    {
        std::fprintf(stderr, "no module %s\n", name.c_str());
        return 1;
    }
    engine->insertModuleLast(index);
    Sn_miscCoreAccess* amp = engine->findModuleByName(name.c_str());
    if (amp == nullptr || amp->getDefaultCabinetFile().empty()
        || !convolverInsertDefaultCabinet(engine.get(), amp, amp->getDefaultCabinetFile()))
    {
        std::fprintf(stderr, "%s has no default cabinet\n", name.c_str());
        return 1;
    }
    std::vector<float> left(kWarmFrames), right(kWarmFrames);
    float* io[2] = {left.data(), right.data()};
    auto block = [&](int count) {
        const float* in = nextInput(count);
        std::copy(in, in + count, left.begin());
        std::copy(in, in + count, right.begin());
        engine->processReplacing(io, io, count);
    };
    for (int warm = 0; warm < kWarmBlocks; ++warm)
        block(kWarmFrames);
    std::printf("output %p %d\n", static_cast<void*>(left.data()), frames);
    std::fflush(stdout);
    const float* in = nextInput(frames);
    std::copy(in, in + frames, left.begin());
    std::copy(in, in + frames, right.begin());
    traceBegin();
    engine->processReplacing(io, io, frames);
    traceEnd();
    return 0;
}
