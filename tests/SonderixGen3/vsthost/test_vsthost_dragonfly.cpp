// A real plug-in of another maker whose state goes through its program chunk, in the module:
// Debian's dragonfly room reverb (tools/setup.sh installs dragonfly-reverb-vst). Its chunk holds a
// state no parameter carries (the name of the room it was set to) besides its parameter values:
// both come back through our preset block, a program chunk and a bank; and its tail is measured
// against the decay it is set to.

#include "vsthost_test_support.h"

#include <algorithm>

using namespace vsthost_test;

namespace
{
const char* const kRoom = "/usr/lib/lxvst/DragonflyRoomReverb-vst.so";

// The plug-in's chunk is a list of zero-terminated texts, key then value; `key`'s value replaced.
std::vector<std::uint8_t> withValue(const std::vector<std::uint8_t>& chunk, const std::string& key,
                                    const std::string& value)
{
    std::vector<std::string> texts;
    std::string text;
    for (std::uint8_t byte : chunk)
    {
        if (byte == 0)
        {
            texts.push_back(text);
            text.clear();
        }
        else
            text += static_cast<char>(byte);
    }
    for (std::size_t i = 0; i + 1 < texts.size(); ++i)
        if (texts[i] == key)
            texts[i + 1] = value;
    std::vector<std::uint8_t> out;
    for (const std::string& t : texts)
    {
        out.insert(out.end(), t.begin(), t.end());
        out.push_back(0);
    }
    return out;
}

bool holds(const std::vector<std::uint8_t>& chunk, const std::string& text)
{
    return std::search(chunk.begin(), chunk.end(), text.begin(), text.end()) != chunk.end();
}

template <typename T>
using VstHostDragonfly = BothEngines<T>;
TYPED_TEST_SUITE(VstHostDragonfly, ovxSampleTypes);

TYPED_TEST(VstHostDragonfly, ItsChunkStateRoundTripsThroughAProgramChunkAndABank)
{
    using T = TypeParam;
    Rig<T> rig;
    Module<T>* module = insertWithLibrary(rig, kRoom);
    vsthostAccess& host = access(*module);
    ASSERT_TRUE(host.isPluginLoaded());
    const int decay = parameterIndex(host, "Decay");
    ASSERT_GE(decay, 0);
    const std::vector<std::uint8_t> original = host.host().getChunk();
    ASSERT_TRUE(holds(original, std::string("preset\0", 7))) << "a chunk of keys and values";
    ASSERT_FALSE(holds(original, "Large Bright Room"));
    // A room of another name and a longer decay, as its own editor would set them.
    const std::vector<std::uint8_t> edited = withValue(withValue(original, "preset", "Large Bright Room"), "decay", "2.5");
    host.host().setChunk(edited.data(), edited.size());
    const std::vector<std::uint8_t> state = host.host().getChunk();
    ASSERT_TRUE(holds(state, "Large Bright Room"));
    const std::string decayShown = host.parameterDisplay(decay);
    EXPECT_EQ(std::stod(decayShown), 2.5) << decayShown;

    const ovxBytes saved = ovxPresetBlockOf(*module);
    EXPECT_EQ(ovxIntAt(saved, 72), 0) << "a chunk, not parameter values";
    EXPECT_EQ(ovxIntAt(saved, 10324), 1) << "its text is shorter compressed";
    std::vector<std::uint8_t> inflated;
    ASSERT_TRUE(vsthostAccess::decompressState(saved.data() + 76, static_cast<std::size_t>(ovxIntAt(saved, 68)), inflated,
                                               1 << 20));
    EXPECT_EQ(inflated, state);

    reloadThroughChunkAndBank<T>(rig, [&](Module<T>& back) {
        vsthostAccess& reloaded = access(back);
        ASSERT_TRUE(reloaded.isPluginLoaded());
        EXPECT_EQ(reloaded.host().getChunk(), state) << "the room's name came back with the values";
        EXPECT_EQ(reloaded.parameterDisplay(decay), decayShown);
        EXPECT_EQ(ovxPresetBlockOf(back), saved);
    });
}

// A burst into the room: a long decay time's tail falls at about the rate it gives (60 dB in that
// time), a short one's faster, and the longer decay leaves a louder tail.
TYPED_TEST(VstHostDragonfly, ItsTailFallsAsItsDecayTimeSays)
{
    using T = TypeParam;
    constexpr double rate = 48000.0;
    // The burst comes once the module's fade-in after its prepare (100 ms) is over.
    constexpr std::size_t start = 47 * 256;
    // The tail's level in a window of 0.1 s from `from` seconds after the burst, and its fall over
    // `span` seconds from there (both windows well above the engine's own floor).
    const auto tailOf = [&](const char* decayTime, double from, double span, double* dropDb) {
        Rig<T> rig;
        Module<T>* module = insertWithLibrary(rig, kRoom);
        vsthostAccess& host = access(*module);
        const std::vector<std::uint8_t> chunk = withValue(host.host().getChunk(), "decay", decayTime);
        host.host().setChunk(chunk.data(), chunk.size());
        std::vector<double> burst(start + 400 * 256, 0.0);
        for (std::size_t i = start; i < start + 480; ++i)
            burst[i] = 0.5 * std::sin(0.3 * static_cast<double>(i));
        // The reverb allocates in its own processing: the checker is left out here.
        const auto out = rig.play(burst, burst, 256, false);
        for (const auto& channel : out)
            for (float s : channel)
                EXPECT_TRUE(std::isfinite(s));
        const auto at = [&](double seconds) { return start + static_cast<std::size_t>(seconds * rate); };
        const double early = rms(out[0], at(from), at(from + 0.1));
        const double late = rms(out[0], at(from + span), at(from + span + 0.1));
        *dropDb = 20.0 * std::log10(early / late);
        return early;
    };
    // The short room's fall is read early: half a second on, it has fallen to the engine's floor.
    double longDrop = 0.0, shortDrop = 0.0, shortLateDrop = 0.0;
    const double longTail = tailOf("2.5", 0.3, 0.5, &longDrop);
    const double shortTail = tailOf("0.4", 0.3, 0.5, &shortLateDrop);
    tailOf("0.4", 0.1, 0.25, &shortDrop);
    // The decay time the tail shows: 60 dB over the time it takes, from the fall between the two
    // windows (the room's damping takes some of the set time off).
    const double longRt = 60.0 * 0.5 / longDrop;
    const double shortRt = 60.0 * 0.25 / shortDrop;
    EXPECT_GT(longRt, 1.5);
    EXPECT_LT(longRt, 3.0);
    // The small room's own diffusion holds its shortest tails to about 0.9 s: it falls faster,
    // not as fast as its setting says.
    EXPECT_LT(shortRt, 0.6 * longRt);
    EXPECT_GT(longTail, 1e-4);
    EXPECT_GT(longTail, 4.0 * shortTail);
}
}  // namespace
