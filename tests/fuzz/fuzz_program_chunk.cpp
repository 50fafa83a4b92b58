// The program chunk as a host hands it over (the plug-in's set-chunk call, the standalone host's
// snapshot "live_preset.dat"), into both engine builds through setPreset.
//
// Promises checked: a chunk that is refused leaves the program as it was; the program of a chunk
// that is taken, written, read and written again gives the same bytes; the chain it builds plays a
// block of finite samples.

#include "ovxFuzzEngine.h"
#include "ovxFuzzSupport.h"

#include <climits>
#include <cmath>

namespace
{
ovxFuzzBytes chunkOf(Sn_miscNativeAccess& engine)
{
    unsigned char* chunk = nullptr;
    int size = 0;
    OVX_FUZZ_CHECK(engine.getPreset(&chunk, &size));
    ovxFuzzBytes bytes(chunk, chunk + size);
    delete[] chunk;
    return bytes;
}

void play(Sn_miscNativeAccess& engine)
{
    float left[64], right[64];
    for (int i = 0; i < 64; ++i)
    {
        left[i] = 0.25f * std::sin(0.05f * static_cast<float>(i));
        right[i] = -left[i];
    }
    float* io[2] = {left, right};
    engine.processReplacing(io, io, 64);
    for (int i = 0; i < 64; ++i)
        OVX_FUZZ_CHECK(std::isfinite(left[i]) && std::isfinite(right[i]));
}

void feed(Sn_miscNativeAccess& engine, const std::uint8_t* data, std::size_t size)
{
    const ovxFuzzBytes before = chunkOf(engine);
    if (!engine.setPreset(data, static_cast<int>(size), false))
    {
        OVX_FUZZ_CHECK(chunkOf(engine) == before);
        return;
    }
    const ovxFuzzBytes written = chunkOf(engine);
    OVX_FUZZ_CHECK(engine.setPreset(written.data(), static_cast<int>(written.size()), false));
    OVX_FUZZ_CHECK(chunkOf(engine) == written);
    play(engine);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ovxFuzzPlace::get();
    static ovxFuzzEngine<float, 0> realtime;
    static ovxFuzzEngine<double, 1> mixdown;
    if (size > INT_MAX)
        return 0;
    feed(realtime.engine, data, size);
    feed(mixdown.engine, data, size);
    return 0;
}
