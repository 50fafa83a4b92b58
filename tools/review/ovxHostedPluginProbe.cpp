// Every VST 2 library of other makers below the folders named, as a user's scan and chain meet it:
// what its test in the helper answers, the counts it declares once loaded, whether it makes finite
// sound at 44.1 and 96 kHz for blocks of 32 to 2048 frames, and whether its chunk comes back byte
// for byte through a fresh instance. Each library runs in a child process of its own, so that one
// that crashes or hangs is named and the others go on.
//
// ovxHostedPluginProbe --helper PATH/ovxVstProbe [--quick] FOLDER...
// With PROBE_DUMP=PREFIX in the environment, a chunk that does not come back is written to
// PREFIX.a (as given) and PREFIX.b (as it came back).

#include "ovxVSTPluginList.h"
#include "ovxVSThost.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
// What one run of play() gave: the RMS over every output sample of all channels, whether each of
// them was finite, and the host's own count, read after the last block.
struct Play
{
    double rms = 0.0;
    bool finite = true;
    uint64_t replaced = 0;
};

// Prepares the host anew on each call and feeds a 440 Hz sine of peak 0.25, the same on every
// channel, in `blocks` blocks. The sine starts from phase zero each time, so runs with the same
// arguments get the same input.
Play play(ovxVSThost& host, float rate, int block, int channels, int blocks)
{
    host.prepareProcessing(rate, block, channels);
    std::vector<std::vector<float>> lanes(channels, std::vector<float>(block));
    std::vector<float*> pointers(channels);
    Play p;
    double sum = 0.0;
    long n = 0;
    long frame = 0;
    for (int b = 0; b < blocks; ++b)
    {
        // The host writes its output over the input in `lanes`, so the sine has to be filled in
        // again before each block.
        for (int c = 0; c < channels; ++c)
        {
            for (int i = 0; i < block; ++i)
                lanes[c][i] = 0.25f * std::sin(2.0 * M_PI * 440.0 * double(frame + i) / rate);
            pointers[c] = lanes[c].data();
        }
        // Carries the sine's phase over the block edge: with blocks of 32 the second block starts
        // at frame 32, not at 0, so the input has no clicks.
        frame += block;
        host.processReplacing(pointers.data(), block, channels, rate);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < block; ++i)
            {
                if (!std::isfinite(lanes[c][i]))
                    p.finite = false;
                sum += double(lanes[c][i]) * lanes[c][i];
                ++n;
            }
    }
    p.rms = n ? std::sqrt(sum / n) : 0.0;
    p.replaced = host.takeNonFiniteCount();
    return p;
}

// Says where two unequal chunks part: the first differing byte within the length they share, or
// both sizes where one is merely the beginning of the other.
std::string hex(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return "first difference at byte " + std::to_string(i);
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

// Runs in the child process, and its result becomes the exit status that main() reports: 2 if the
// library does not load, 3 if a second instance does not, else 0. Differences in sound, chunk or
// parameters are only printed and leave the result at 0.
int probe(const std::string& path, bool quick)
{
    ovxVSThost host;
    if (!host.loadPlugin(path))
    {
        std::printf("  load: refused: %s\n", host.getLoadError().c_str());
        return 2;
    }
    std::printf("  loaded '%s' id %d in %d out %d params %d programs %d midi %s editor %s\n", host.getName().c_str(),
                host.getUniqueID(), host.getNumInputs(), host.getNumOutputs(), host.getNumParams(),
                host.getNumPrograms(), host.acceptsMidi() ? "yes" : "no", host.hasEditor() ? "yes" : "no");
    // Flushed before any audio runs, since text still in the buffer is lost if the library kills
    // the process.
    std::fflush(stdout);
    const std::vector<int> blocks = quick ? std::vector<int>{32, 2048} : std::vector<int>{32, 64, 128, 256, 512, 1024, 2048};
    for (float rate : {44100.0f, 96000.0f})
        for (int block : blocks)
            for (int channels : {1, 2})
            {
                // Each size plays the same 16384 frames: 512 blocks of 32, or 8 blocks of 2048.
                // The minimum of 4 would only matter for blocks above 4096.
                const Play p = play(host, rate, block, channels, std::max(4, 16384 / block));
                if (!p.finite || p.replaced || std::isnan(p.rms))
                    std::printf("  play %g Hz %d frames %d ch: rms %.4f finite %d replaced %llu\n", rate, block, channels,
                                p.rms, p.finite, (unsigned long long)p.replaced);
            }
    // The level to compare with is the input's own RMS, 0.25 / sqrt(2) = 0.1768.
    const Play ref = play(host, 48000.0f, 256, 2, 64);
    std::printf("  play 48k/256/2: rms %.4f (in 0.1768)\n", ref.rms);
    // Move the first parameters, then the chunk or values through a fresh instance.
    const int moved = std::min(host.getNumParams(), 8);
    // Up to eight parameters get distinct values, 0.30, 0.35 and so on to 0.65, so that the
    // comparison below does not rest on the state the library loaded with.
    for (int i = 0; i < moved; ++i)
        host.setParameter(i, 0.3f + 0.05f * i);
    const std::vector<uint8_t> chunk = host.getChunk();
    const std::vector<float> values = host.getParams();
    // Asked twice with nothing played or set in between: a chunk that already differs here cannot
    // be expected to come back byte for byte below.
    const std::vector<uint8_t> again = host.getChunk();
    std::printf("  chunk %zu bytes%s\n", chunk.size(), chunk == again ? "" : " (differs when asked twice)");
    ovxVSThost other;
    if (!other.loadPlugin(path))
    {
        std::printf("  second instance refused: %s\n", other.getLoadError().c_str());
        return 3;
    }
    other.prepareProcessing(48000.0f, 256, 2);
    if (!chunk.empty())
    {
        other.setChunk(chunk.data(), chunk.size());
        const std::vector<uint8_t> back = other.getChunk();
        if (back != chunk)
        {
            std::printf("  chunk not back byte for byte: %s\n", hex(chunk, back).c_str());
            if (std::getenv("PROBE_DUMP"))
            {
                FILE* f = std::fopen((std::string(std::getenv("PROBE_DUMP")) + ".a").c_str(), "wb");
                std::fwrite(chunk.data(), 1, chunk.size(), f);
                std::fclose(f);
                f = std::fopen((std::string(std::getenv("PROBE_DUMP")) + ".b").c_str(), "wb");
                std::fwrite(back.data(), 1, back.size(), f);
                std::fclose(f);
            }
        }
    }
    else if (!values.empty())
        other.setParams(values.data(), int(values.size()));
    // Compared exactly, without tolerance, whichever way the state went in; after a chunk this
    // shows whether the parameters came along with it.
    std::vector<float> backValues = other.getParams();
    int differ = 0;
    for (size_t i = 0; i < std::min(values.size(), backValues.size()); ++i)
        if (values[i] != backValues[i])
        {
            ++differ;
            if (differ <= 8)
                std::printf("    parameter %zu '%s': %.7g, back %.7g\n", i, host.getParamText(effGetParamName, int(i)).c_str(),
                            values[i], backValues[i]);
        }
    if (differ)
    {
        // Sixteen blocks of sound give a plug-in that takes up its state only while processing the
        // chance to do so. `differ` keeps the count from before them, `still` has the one after.
        play(other, 48000.0f, 256, 2, 16);
        backValues = other.getParams();
        int still = 0;
        for (size_t i = 0; i < std::min(values.size(), backValues.size()); ++i)
            still += values[i] != backValues[i];
        std::printf("    after 16 blocks %d still differ; chunk now %s\n", still,
                    other.getChunk() == chunk ? "the same" : "different");
    }
    if (differ || values.size() != backValues.size())
        std::printf("  parameters differ after reload: %d of %zu (sizes %zu/%zu)\n", differ, values.size(),
                    values.size(), backValues.size());
    // Programs while playing.
    if (host.getNumPrograms() > 1)
    {
        host.loadPreset(1);
        const Play p = play(host, 48000.0f, 256, 2, 8);
        host.loadPreset(0);
        std::printf("  program 1 '%s': rms %.4f\n", host.getProgramName(1).c_str(), p.rms);
    }
    host.unloadPlugin();
    other.unloadPlugin();
    std::printf("  unloaded\n");
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> folders;
    bool quick = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--helper" && i + 1 < argc)
            ovxVSThost::setQueryHelper(argv[++i]);
        else if (arg == "--quick")
            quick = true;
        else
            folders.push_back(arg);
    }
    ovxVSThost::setQueryTimeoutMs(20000);
    for (const std::string& path : ovxVSTPluginList::findLibraries(folders))
    {
        int32_t id = 0;
        std::string name;
        const ovxVstQueryOutcome outcome = ovxVSThost::queryFileIsolated(path, id, name);
        std::printf("%s: test %d id %d name '%s'\n", path.c_str(), int(outcome), id, name.c_str());
        // Must come before fork(): the child inherits a copy of unflushed output and would print
        // it a second time.
        std::fflush(stdout);
        if (outcome != ovxVstQueryOutcome::plugin)
            continue;
        const pid_t child = fork();
        if (child == 0)
        {
            // A library that hangs is ended by SIGALRM after 120 seconds, which the parent then
            // reports as a death by signal.
            alarm(120);
            const int rc = probe(path, quick);
            std::fflush(stdout);
            // Leaves without running the exit handlers and static destructors copied from the
            // parent. It does not flush stdio either, hence the flush before it.
            _exit(rc);
        }
        int status = 0;
        // Waiting here keeps to one child at a time, so each library's lines stay together under
        // its name.
        waitpid(child, &status, 0);
        if (WIFSIGNALED(status))
            std::printf("  DIED by signal %d\n", WTERMSIG(status));
        else if (WEXITSTATUS(status) != 0)
            std::printf("  ended %d\n", WEXITSTATUS(status));
        std::fflush(stdout);
    }
    return 0;
}
