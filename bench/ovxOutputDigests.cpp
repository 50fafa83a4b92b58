// Digests of what every module and the engine put out, bit for bit, for proving that a change
// made for speed changed no sample: run it before and after, and compare the two listings
//   build/bin/output_digests > before.txt   ...   build/bin/output_digests | diff before.txt -
// Each line: module, build, scenario, a 64-bit FNV-1a digest of the output samples' bytes.
// Scenarios per module and build: on its own at defaults, at two other settings of every
// parameter, and in an engine's chain through processReplacing (48 kHz in blocks of 256, and
// 44.1 kHz in blocks of 100); then the empty engine and a drive + cabinet + reverb chain. The
// signal: noise, a loud sweep, then silence long enough for the recursive tails to die into the
// tiny values the flushes catch.

#include "Snd3Catalogue.h"
#include "Snd3Native_Nova.h"
#include "ovxBenchInstallation.h"
#include "ovxEveryParameter.h"
#include "ovxFormatWrapper.h"
#include "ovxStockParameters.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
struct Digest
{
    std::uint64_t value = 1469598103934665603ull;
    template <typename T>
    void add(const T* x, int n)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(x);
        for (std::size_t i = 0; i < sizeof(T) * static_cast<std::size_t>(n); ++i)
            value = (value ^ bytes[i]) * 1099511628211ull;
    }
};

// Host samples for `frames` frames of one channel (channel 1 hears another noise).
std::vector<float> signal(int frames, int channel)
{
    std::vector<float> x(static_cast<std::size_t>(frames), 0.0f);
    std::mt19937 generator(static_cast<std::uint32_t>(7 + channel));
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    const int noise = frames / 4, sweep = frames / 4;
    for (int i = 0; i < noise; ++i)
        x[static_cast<std::size_t>(i)] = uniform(generator);
    double phase = 0.0;
    for (int i = 0; i < sweep; ++i)
    {
        const double f = 40.0 * std::pow(400.0, static_cast<double>(i) / sweep) / 48000.0;
        phase += 2.0 * M_PI * f;
        x[static_cast<std::size_t>(noise + i)] = static_cast<float>(0.8 * std::sin(phase));
    }
    return x;  // the rest stays silent
}

constexpr int kFrames = 32768;

template <typename tFLOAT, int tQUALITYMODE>
struct Engine
{
    ovxFormatWrapperLive wrapper;
    std::unique_ptr<Snd3Native_Nova<tFLOAT, tQUALITYMODE>> native;
    explicit Engine(float rate) : native(std::make_unique<Snd3Native_Nova<tFLOAT, tQUALITYMODE>>(&wrapper))
    {
        native->postCtor(-1, -1);
        native->setChannels(2);
        native->setExternalSampleRate(rate);
        native->prepareProcessing();
    }
};


template <typename tFLOAT, int tQUALITYMODE>
std::uint64_t alone(const std::string& name, double parameterAt)
{
    Engine<tFLOAT, tQUALITYMODE> engine(48000.0f);
    std::unique_ptr<ovxcModuleCore<tFLOAT, tQUALITYMODE>> module(engine.native->createNewModule(wxString(name)));
    if (!module)
        return 0;
    if (parameterAt >= 0.0)
        ovxBench::setEveryParameter(*module, engine.native->stockParameters(), parameterAt);
    module->prepare();
    const int channels = module->getChannelMode() == 1 ? 1 : 2;
    const int block = tQUALITYMODE == 1 ? 1024 : 256;
    ovxcSampleBuffer<tFLOAT> buffers[2];
    buffers[0].grow(block);
    buffers[1].grow(block);
    const std::vector<float> in[2] = {signal(kFrames, 0), signal(kFrames, 1)};
    Digest digest;
    for (int at = 0; at + block <= kFrames; at += block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffers[c].data[i] = static_cast<tFLOAT>(in[c][static_cast<std::size_t>(at + i)]);
        module->processBlock(buffers, block, channels);
        for (int c = 0; c < channels; ++c)
            digest.add(buffers[c].data, block);
    }
    module->unprepare();
    return digest.value;
}

template <typename tFLOAT, int tQUALITYMODE>
std::uint64_t inChain(const std::vector<std::string>& names, float rate, int block)
{
    Engine<tFLOAT, tQUALITYMODE> engine(rate);
    for (const std::string& name : names)
    {
        const int index = engine.native->getStockIndex(name.c_str());
        if (index < 0)
            return 0;
        engine.native->insertModuleLast(index);
    }
    const std::vector<float> in[2] = {signal(kFrames, 0), signal(kFrames, 1)};
    std::vector<float> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));
    float* io[2] = {left.data(), right.data()};
    Digest digest;
    for (int at = 0; at + block <= kFrames; at += block)
    {
        std::copy_n(in[0].begin() + at, block, left.begin());
        std::copy_n(in[1].begin() + at, block, right.begin());
        engine.native->processReplacing(io, io, block);
        digest.add(left.data(), block);
        digest.add(right.data(), block);
    }
    return digest.value;
}

void line(const std::string& what, const char* build, const char* scenario, std::uint64_t digest)
{
    std::printf("%-24s %-9s %-22s %016llx\n", what.c_str(), build, scenario, static_cast<unsigned long long>(digest));
    std::fflush(stdout);
}

template <typename tFLOAT, int tQUALITYMODE>
void everything(const std::vector<std::string>& modules)
{
    const char* build = tQUALITYMODE == 1 ? "mix-down" : "real-time";
    for (const std::string& name : modules)
    {
        line(name, build, "alone, defaults", alone<tFLOAT, tQUALITYMODE>(name, -1.0));
        line(name, build, "alone, settings at 0.3", alone<tFLOAT, tQUALITYMODE>(name, 0.3));
        line(name, build, "alone, settings at 0.8", alone<tFLOAT, tQUALITYMODE>(name, 0.8));
        line(name, build, "chain, 48k, 256", inChain<tFLOAT, tQUALITYMODE>({name}, 48000.0f, 256));
        line(name, build, "chain, 44.1k, 100", inChain<tFLOAT, tQUALITYMODE>({name}, 44100.0f, 100));
    }
    line("(empty engine)", build, "chain, 48k, 256", inChain<tFLOAT, tQUALITYMODE>({}, 48000.0f, 256));
    line("(drive, cabinet, reverb)", build, "chain, 48k, 256",
         inChain<tFLOAT, tQUALITYMODE>({"ped_dravel", "convolver", "reverb_2"}, 48000.0f, 256));
}

} // namespace

int main(int argc, char** argv)
{
    ovxBenchInstallation::withFactoryContent(OVX_BENCH_DATA_DIR);
    // Optional arguments name the modules to digest; none means the whole catalogue.
    std::vector<std::string> modules;
    for (int a = 1; a < argc; ++a)
        modules.emplace_back(argv[a]);
    if (modules.empty())
        modules = snd3ModuleNames();
    everything<float, 0>(modules);
    everything<double, 1>(modules);
    return 0;
}
