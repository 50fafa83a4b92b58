// Whether every module plays the same whatever the host's block lengths: three seconds of a plucked
// guitar phrase through the module alone in an engine, in host blocks of 256 in place (the
// reference) against the same in separate input and output arrays, and against a random sequence
// of lengths from 0 to 4096 (runs of 1-frame blocks, odd lengths 1, 3, 17, 511, empty blocks), in
// place and not, at 44.1 and 96 kHz in both engines. Each line: module, engine, rate, pattern, the
// largest difference from the reference in dB of the reference's peak, where it is (seconds), and
// whether every sample was finite.
// Options: --longest N (random lengths up to N), --fixed N (blocks of N in place of the random ones),
// --settings AT (every parameter at that point of its range), --mono (a null second channel),
// --interleaved (the separate cases through the interleaved entry), --limiter (the output limiter
// on: it goes by blocks), --change AT (one second in, every parameter set to AT, a block ending
// there in every sequence and an empty block right after it in the random ones), --seed S.
//   ovxBlockSplitProbe --data build/bin/data [--rt|--md] [--shard K/N] [--seed S] [--longest N] [--fixed N]
//                      [--settings AT] [--change AT] [--mono] [--interleaved] [--limiter] [module]...

#include "ovxEveryParameter.h"
#include "ovxFactoryPhrase.h"
#include "ovxProbeCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
unsigned g_seed = 1;
double g_settings = -1.0;
bool g_mono = false;
double g_change = -1.0;
std::size_t g_split = 0;
bool g_limiter = false;
bool g_interleaved = false;
int g_longest = 4096;
int g_fixed = 0;


double db(double x) { return x > 1e-30 ? 20.0 * std::log10(x) : -600.0; }

// Host block lengths adding up to `frames`: all `fixed`, or (fixed 0) random.
std::vector<int> lengths(std::size_t frames, int fixed, unsigned seed)
{
    std::vector<int> out;
    if (fixed == 0)
        out.push_back(0);
    std::mt19937 g(seed);
    std::size_t at = 0;
    while (at < frames)
    {
        int n = fixed;
        if (fixed == 0)
        {
            const int kind = static_cast<int>(g() % 20);
            if (kind == 0)
                n = 0;
            else if (kind <= 2)
            {
                const int run = static_cast<int>(std::min<std::size_t>(1 + g() % 64, frames - at));
                for (int k = 0; k < run; ++k)
                    out.push_back(1);
                at += static_cast<std::size_t>(run);
                continue;
            }
            else if (kind <= 6)
            {
                const int odd[] = {1, 3, 17, 511};
                n = odd[g() % 4];
            }
            else
                n = static_cast<int>(g() % static_cast<unsigned>(g_longest + 1));
        }
        n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(n), frames - at));
        // With a change, a block ends where it comes, so that it lands on the same frame.
        if (g_split > at && g_split < at + static_cast<std::size_t>(n))
        {
            out.push_back(static_cast<int>(g_split - at));
            n -= static_cast<int>(g_split - at);
            at = g_split;
        }
        out.push_back(n);
        at += static_cast<std::size_t>(n);
    }
    return out;
}

template <typename tFLOAT, int tQUALITYMODE>
void render(const std::string& name, double rate, const std::vector<int>& blocks, bool inPlace,
            const std::vector<double>& inL, const std::vector<double>& inR, std::vector<float>& outL,
            std::vector<float>& outR)
{
    ovxFormatWrapperLive wrapper;
    ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE> engine(&wrapper);
    engine.unprepareProcessing();
    engine.setExternalSampleRate(static_cast<float>(rate));
    engine.prepareProcessing();
    engine.setChain({});
    engine.setOutputLimiter(g_limiter);
    if (engine.appendModule(name))
    {
        if (g_settings >= 0.0)
            ovxBench::setEveryParameter(*engine.modules().back(), engine.stockParameters(), g_settings);
        ovxFactoryPhrase::runOutFades(*engine.modules().back());
    }
    engine.finishRamps();
    engine.runOnSilence();
    const std::size_t room = static_cast<std::size_t>(std::max(g_longest, 4096));
    std::vector<float> a(room), b(room), c(room), d(room), e(2 * room);
    outL.assign(inL.size(), 0.0f);
    outR.assign(inL.size(), 0.0f);
    std::size_t at = 0;
    bool changed = g_change < 0.0;
    for (int n : blocks)
    {
        if (!changed && static_cast<double>(at) >= rate)
        {
            // One second in, every parameter moved at once, an empty block and a 1-frame block
            // right after it in the random sequences (the reference's next block starts there).
            changed = true;
            ovxBench::setEveryParameter(*engine.modules().back(), engine.stockParameters(), g_change);
            if (blocks.size() > 1 && blocks[0] == 0)
            {
                float* in[2] = {a.data(), g_mono ? nullptr : b.data()};
                engine.processReplacing(in, in, 0);
            }
        }
        for (int i = 0; i < n; ++i)
        {
            a[i] = static_cast<float>(inL[at + i]);
            b[i] = static_cast<float>(inR[at + i]);
            c[i] = d[i] = 12345.0f;
        }
        float* in[2] = {a.data(), g_mono ? nullptr : b.data()};
        float* out[2] = {c.data(), g_mono ? nullptr : d.data()};
        if (g_interleaved && !inPlace)
        {
            // The separate case through the interleaved entry (as the standalone host hands blocks).
            for (int i = 0; i < n; ++i)
            {
                e[2 * static_cast<std::size_t>(i)] = a[i];
                e[2 * static_cast<std::size_t>(i) + 1] = b[i];
            }
            engine.processInterleaved(e.data(), n, 2);
            for (int i = 0; i < n; ++i)
            {
                c[i] = e[2 * static_cast<std::size_t>(i)];
                d[i] = e[2 * static_cast<std::size_t>(i) + 1];
            }
        }
        else
            engine.processReplacing(in, inPlace ? in : out, n);
        float* got[2] = {inPlace ? a.data() : c.data(), inPlace ? b.data() : d.data()};
        for (int i = 0; i < n; ++i)
        {
            outL[at + i] = got[0][i];
            outR[at + i] = g_mono ? 0.0f : got[1][i];
        }
        at += static_cast<std::size_t>(n);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void probe(const std::string& name, const char* build)
{
    const std::vector<double> phrase = ovxFactoryPhrase::phrase();
    for (double rate : {44100.0, 96000.0})
    {
        const std::size_t frames = static_cast<std::size_t>(3 * rate);
        std::vector<double> inL(frames), inR(frames);
        for (std::size_t i = 0; i < frames; ++i)
        {
            inL[i] = phrase[i % phrase.size()];
            inR[i] = 0.8 * phrase[(i + 7919) % phrase.size()];
        }
        g_split = g_change >= 0.0 ? static_cast<std::size_t>(rate) : 0;
        std::vector<float> refL, refR;
        render<tFLOAT, tQUALITYMODE>(name, rate, lengths(frames, 256, 0), true, inL, inR, refL, refR);
        double peak = 0;
        bool refFinite = true;
        for (std::size_t i = 0; i < frames; ++i)
        {
            peak = std::max({peak, std::fabs(double(refL[i])), std::fabs(double(refR[i]))});
            refFinite = refFinite && std::isfinite(refL[i]) && std::isfinite(refR[i]);
        }
        struct Case
        {
            const char* label;
            int fixed;
            bool inPlace;
        };
        const Case cases[] = {{"256-separate", 256, false}, {"random-inplace", g_fixed, true}, {"random-separate", g_fixed, false}};
        for (const Case& c : cases)
        {
            std::vector<float> l, r;
            render<tFLOAT, tQUALITYMODE>(name, rate, lengths(frames, c.fixed, g_seed), c.inPlace, inL, inR, l, r);
            double worst = 0;
            std::size_t where = 0, first = frames;
            bool finite = true;
            for (std::size_t i = 0; i < frames; ++i)
            {
                finite = finite && std::isfinite(l[i]) && std::isfinite(r[i]);
                const double e = std::max(std::fabs(double(l[i]) - refL[i]), std::fabs(double(r[i]) - refR[i]));
                if (e > worst)
                {
                    worst = e;
                    where = i;
                }
                if (first == frames && e > 1e-6 * std::max(peak, 1e-9))
                    first = i;
            }
            std::printf("%-26s %s %6.1f %-16s peak %7.1f dB  diff %7.1f dB at %.4f s  first %.4f s  %s%s\n",
                        name.c_str(), build, rate / 1000, c.label, db(peak), db(worst) - db(peak),
                        double(where) / rate, double(first) / rate, finite ? "finite" : "NOT FINITE",
                        refFinite ? "" : " (reference NOT FINITE)");
            std::fflush(stdout);
        }
    }
}
} // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    if (!command.start(argc, argv, "ovxBlockSplitProbe --data FOLDER [--rt|--md] [--shard K/N] [--seed S] [--longest N] [--fixed N] "
                       "[--settings AT] [--change AT] [--mono] [--interleaved] [--limiter] [module]...",
                       [&](const std::string& arg, int& i) {
                           if (arg == "--seed" && i + 1 < argc)
                           {
                               g_seed = static_cast<unsigned>(std::atoi(argv[++i]));
                               return true;
                           }
                           if (arg == "--settings" && i + 1 < argc)
                           {
                               g_settings = std::atof(argv[++i]);
                               return true;
                           }
                           if (arg == "--longest" && i + 1 < argc)
                           {
                               g_longest = std::atoi(argv[++i]);
                               return true;
                           }
                           if (arg == "--fixed" && i + 1 < argc)
                           {
                               g_fixed = std::atoi(argv[++i]);
                               return true;
                           }
                           if (arg == "--interleaved")
                           {
                               g_interleaved = true;
                               return true;
                           }
                           if (arg == "--limiter")
                           {
                               g_limiter = true;
                               return true;
                           }
                           if (arg == "--change" && i + 1 < argc)
                           {
                               g_change = std::atof(argv[++i]);
                               return true;
                           }
                           if (arg == "--mono")
                           {
                               g_mono = true;
                               return true;
                           }
                           return false;
                       }))
        return 2;
    command.probeEach([]<typename tFLOAT, int tQUALITYMODE>(const std::string& name, const char* build) {
        probe<tFLOAT, tQUALITYMODE>(name, build);
    });
    return 0;
}
