// What the factory content gives in the locale this process runs in, bit for bit, for comparing
// one locale with another: a host may put its whole process, the plug-in with it, in its user's
// locale (a decimal comma, another collation, a text encoding other than UTF-8). Run it once a
// locale, each time the process's whole locale set as such a host sets it, and compare the lines:
//   for l in C de_DE.UTF-8 fr_FR.UTF-8 ru_RU.UTF-8 de_DE; do
//     LC_ALL=$l build/bin/ovxLocaleProbe --data build/bin/data > /tmp/$l.txt; done
//   diff /tmp/C.txt /tmp/de_DE.txt
// One line a factory program and engine: bank/slot, the name's bytes in hex, a 64-bit FNV-1a
// digest of what the program plays (noise, a loud sweep, then silence, both channels, host blocks
// of 256 at 48 kHz, limiter off), and one of the chunk the engine gives back after loading it.

#include "ovxBenchInstallation.h"
#include "ovxFactoryPrograms.h"
#include "ovxFactoryPhrase.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
struct Digest
{
    std::uint64_t value = 1469598103934665603ull;
    void add(const void* x, std::size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(x);
        for (std::size_t i = 0; i < size; ++i)
            value = (value ^ bytes[i]) * 1099511628211ull;
    }
};

using ovxReview::FactoryProgram;
using ovxReview::factoryPrograms;

std::vector<double> signal(int frames)
{
    std::vector<double> x(static_cast<std::size_t>(frames), 0.0);
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    const int noise = frames / 4, sweep = frames / 4;
    for (int i = 0; i < noise; ++i)
        x[static_cast<std::size_t>(i)] = uniform(generator);
    double phase = 0.0;
    for (int i = 0; i < sweep; ++i)
    {
        phase += 2.0 * M_PI * 40.0 * std::pow(400.0, static_cast<double>(i) / sweep) / 48000.0;
        x[static_cast<std::size_t>(noise + i)] = 0.8 * std::sin(phase);
    }
    return x;
}

std::string hex(const std::string& bytes)
{
    std::string out;
    char two[3];
    for (unsigned char c : bytes)
    {
        std::snprintf(two, sizeof(two), "%02x", c);
        out += two;
    }
    return out;
}

template <typename tFLOAT, int tQUALITYMODE>
void play(const FactoryProgram& p, const std::vector<double>& in)
{
    ovxFormatWrapperLive wrapper;
    ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE> engine(&wrapper);
    Digest sound, chunk;
    const bool loaded = engine.setPreset(p.chunk.data(), static_cast<int>(p.chunk.size()), true);
    if (loaded)
    {
        unsigned char* back = nullptr;
        int size = 0;
        if (engine.getPreset(&back, &size) && back)
            chunk.add(back, static_cast<std::size_t>(size));
        engine.finishRamps();
        std::vector<double> right;
        const std::vector<double> left = engine.play(in, &right);
        sound.add(left.data(), left.size() * sizeof(double));
        sound.add(right.data(), right.size() * sizeof(double));
    }
    std::printf("%d/%d %s %s %s sound %016llx chunk %016llx\n", p.bank, p.slot, tQUALITYMODE ? "MD" : "RT",
                hex(p.name).c_str(), loaded ? "loaded" : "REFUSED", static_cast<unsigned long long>(sound.value),
                static_cast<unsigned long long>(chunk.value));
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    // As a host that takes its user's locale does, before it loads the plug-in.
    const char* taken = std::setlocale(LC_ALL, "");
    std::fprintf(stderr, "locale %s, decimal point '%s'\n", taken ? taken : "(refused)", std::localeconv()->decimal_point);
    std::string data;
    for (int a = 1; a + 1 < argc; ++a)
        if (std::string(argv[a]) == "--data")
            data = argv[a + 1];
    if (data.empty())
    {
        std::fprintf(stderr, "usage: ovxLocaleProbe --data DATA_FOLDER\n");
        return 2;
    }
    ovxBenchInstallation::withFactoryContent(data);
    const std::vector<double> in = signal(16384);
    for (const FactoryProgram& p : factoryPrograms(data))
    {
        play<float, 0>(p, in);
        play<double, 1>(p, in);
    }
    return 0;
}
