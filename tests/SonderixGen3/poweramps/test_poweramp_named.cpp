// The three named power amps on their families' blocks: the power amp's defaults in the shared
// layout, the family fields they carry without answering for them, the supply's voltage ratio in
// the tube records after a preparation, the spring impulse they load but never play (a missing file
// costs a log line, no box, and changes nothing heard), and their tweak pages.

#include "power_velkorGlowcrest.h"
#include "power_velkorHeron25.h"
#include "power_velkorTorrent.h"
#include "poweramp_test_support.h"

#include <algorithm>
#include <cstring>

using namespace poweramp_test;

namespace
{
// Carries no state of its own: the tests take just the sample type from it, and each test builds
// its own Rig, so an edited block or a prepared module does not carry over into the next test or
// the other build.
template <typename T>
class NamedPowerAmps : public ::testing::Test
{
};
TYPED_TEST_SUITE(NamedPowerAmps, ovxSampleTypes);

// Covers the range from `from` up to but not including `to`, so neighbouring ranges can share an
// offset. The offsets are not checked here, which is why callers assert the block's size first. It
// looks at bytes, so a float of -0.0 would fail although it compares equal to 0.
bool allZero(const ovxBytes& block, std::size_t from, std::size_t to)
{
    return std::all_of(block.begin() + static_cast<std::ptrdiff_t>(from), block.begin() + static_cast<std::ptrdiff_t>(to),
                       [](unsigned char b) { return b == 0; });
}
}  // namespace

TYPED_TEST(NamedPowerAmps, TorrentDefaultsInTheFamilyBlock)
{
    // The module is created but not prepared, because a preparation writes into the tube records
    // and the block would no longer show the plain defaults.
    Rig<TypeParam> rig(48000.0f);
    const ovxBytes b = ovxPresetBlockOf(*rig.create("power_velkorTorrent"));
    // This has to be an ASSERT: the fixed byte offsets below reach up to 2704 and would run past
    // the end of a shorter block.
    ASSERT_EQ(b.size(), 2704u);
    EXPECT_EQ(ovxIntAt(b, 0), 2006);
    EXPECT_EQ(ovxFloatAt(b, 544), 5.0f);
    EXPECT_EQ(ovxFloatAt(b, 548), 5.0f);
    EXPECT_TRUE(allZero(b, 4, 544)) << "the preamp's tube records stay as found";
    EXPECT_TRUE(allZero(b, 552, 1452));
    struct Tube
    {
        std::size_t at;
        std::int32_t type;
        float co, vpp, rk, rp;
    };
    // The records lie 180 bytes apart, so one set of relative offsets serves both: the second
    // record's co is read at 1632 + 24 = 1656 and its rp at 1632 + 96 = 1728. The two differ in co
    // and rp alone.
    for (const Tube& t : {Tube{1452, 1, 19.5f, 480.0f, 1.0f, 82.0f}, Tube{1632, 1, 10.5f, 480.0f, 1.0f, 100.0f}})
    {
        SCOPED_TRACE(t.at);
        EXPECT_EQ(ovxIntAt(b, t.at), t.type);
        EXPECT_EQ(ovxFloatAt(b, t.at + 24), t.co);
        EXPECT_EQ(ovxFloatAt(b, t.at + 40), t.vpp);
        EXPECT_EQ(ovxFloatAt(b, t.at + 72), 2.0f);
        EXPECT_EQ(ovxFloatAt(b, t.at + 84), 1.0f);
        EXPECT_EQ(ovxFloatAt(b, t.at + 88), t.rk);
        EXPECT_EQ(ovxFloatAt(b, t.at + 96), t.rp);
        EXPECT_EQ(ovxFloatAt(b, t.at + 112), 27.0f);
        EXPECT_EQ(ovxFloatAt(b, t.at + 116), -12.0f);
        EXPECT_EQ(ovxIntAt(b, t.at + 124), 2006);
    }
    // Another 180 bytes on, but this record has type 10 and values of its own, so it stays out of
    // the loop.
    EXPECT_EQ(ovxIntAt(b, 1812), 10);
    EXPECT_EQ(ovxFloatAt(b, 1812 + 56), 0.99f);
    EXPECT_EQ(ovxIntAt(b, 1812 + 60), 2);
    EXPECT_EQ(ovxFloatAt(b, 1812 + 88), 0.0f);
    EXPECT_EQ(ovxFloatAt(b, 1812 + 92), 0.01f);
    EXPECT_EQ(ovxFloatAt(b, 1812 + 96), 4.0f);
    EXPECT_EQ(ovxIntAt(b, 1992 + 16), 11);
    EXPECT_EQ(ovxFloatAt(b, 2140), 7.0f);
    EXPECT_EQ(ovxFloatAt(b, 2144), 10.0f);
    EXPECT_EQ(ovxFloatAt(b, 2148), 5.0f);
    EXPECT_EQ(ovxFloatAt(b, 2152), 10.0f);
    EXPECT_EQ(ovxIntAt(b, 2156), 4);
    EXPECT_EQ(ovxFloatAt(b, 2156 + 16), 5.0f);
    EXPECT_EQ(ovxFloatAt(b, 2236), 1.0f);
    EXPECT_EQ(ovxFloatAt(b, 2240), 0.0f);
    EXPECT_EQ(ovxIntAt(b, 2244), 5);
    EXPECT_EQ(ovxFloatAt(b, 2244 + 8), 14000.0f);
    EXPECT_EQ(ovxFloatAt(b, 2244 + 16), 0.5f);
    EXPECT_EQ(ovxFloatAt(b, 2332), 10.0f);
    EXPECT_EQ(ovxFloatAt(b, 2332 + 112), 200.0f);
    EXPECT_EQ(ovxFloatAt(b, 2332 + 116), 4.0f);
    EXPECT_EQ(ovxIntAt(b, 2332 + 128), 2);
    // These are the 24 bytes from 2552 to 2576; with the next check, which takes the last 128,
    // nothing from 2552 to the end of the block may be set.
    EXPECT_TRUE(allZero(b, 2332 + 220, 2332 + 244)) << "every signal filter off";
    EXPECT_TRUE(allZero(b, 2576, 2704));
}

TYPED_TEST(NamedPowerAmps, GlowcrestAndHeron25DefaultsInTheFamilyBlocks)
{
    Rig<TypeParam> rig(48000.0f);
    const ovxBytes g = ovxPresetBlockOf(*rig.create("power_velkorGlowcrest"));
    ASSERT_EQ(g.size(), 2696u);
    // 900 bytes are five records of 180, so the power amp's own records start at 900, 1080 and
    // 1260.
    EXPECT_TRUE(allZero(g, 0, 900)) << "a new power amp leaves the preamp's triodes zero";
    EXPECT_EQ(ovxFloatAt(g, 900 + 96), 400.0f);
    EXPECT_EQ(ovxIntAt(g, 1080 + 144), 2006);
    EXPECT_EQ(ovxIntAt(g, 1260), 10);
    EXPECT_EQ(ovxFloatAt(g, 1260 + 56), 0.25f);
    EXPECT_EQ(ovxFloatAt(g, 1764), 5.0f);
    EXPECT_EQ(ovxFloatAt(g, 1768), 5.0f);
    EXPECT_EQ(ovxFloatAt(g, 1852), 1.0f);
    EXPECT_EQ(ovxFloatAt(g, 1856), 1.0f);
    EXPECT_EQ(ovxFloatAt(g, 1864 + 16), 0.31f);
    EXPECT_EQ(ovxFloatAt(g, 1988), 10.0f);
    // The text is read up to its first zero byte, so the name must be terminated inside the block.
    // Its field is 256 bytes long and ends at 2488, where the first of the two integers checked
    // next stands.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g.data() + 2232)), "Amps/Glowcrest.ewav");
    EXPECT_EQ(ovxIntAt(g, 2232 + 256), 2006);
    EXPECT_EQ(ovxIntAt(g, 2232 + 260), 2006);
    EXPECT_TRUE(allZero(g, 1972, 1988));
    EXPECT_TRUE(allZero(g, 2568, 2696));

    const ovxBytes h = ovxPresetBlockOf(*rig.create("power_velkorHeron25"));
    ASSERT_EQ(h.size(), 2300u);
    EXPECT_EQ(ovxFloatAt(h, 1928), 10.0f);
    EXPECT_EQ(ovxIntAt(h, 1100), 8);
    // This 0.75 at 1100 + 36 = 1136 holds only until the first preparation:
    // PreparationWritesTheVoltageRatio expects 0.95 at the same offset.
    EXPECT_EQ(ovxFloatAt(h, 1100 + 36), 0.75f);
    EXPECT_EQ(ovxIntAt(h, 920 + 144), 2006);
    EXPECT_EQ(ovxFloatAt(h, 1516 + 16), -1.0f);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data() + 1592)), "Amps/Heron 25 spring.ewav");
    EXPECT_TRUE(allZero(h, 2172, 2300));
}

// The family's other fields are the preamp's and the amp model's: the power amps do not answer
// their ids.
TYPED_TEST(NamedPowerAmps, FamilyIdsAreNotTheirs)
{
    Rig<TypeParam> rig(48000.0f);
    for (const char* name : {"power_velkorTorrent", "power_velkorGlowcrest", "power_velkorHeron25"})
    {
        SCOPED_TRACE(name);
        auto module = prepared<Module<TypeParam>>(rig, name);
        // Copied after the preparation, so that a later difference can come only from the calls
        // below.
        const ovxBytes before = ovxPresetBlockOf(*module);
        for (int id : {4, 19, 20, 21, 23, 106, 107, 162, 180, 181, 182, 244, 245, 246, 250})
        {
            float f = 0.0f;
            int i = 0;
            bool b = false;
            EXPECT_FALSE(module->getParameter(id, &f, &i, &b)) << id;
            // The value is offered as float, integer and bool at once, so a refusal cannot be due
            // to the wrong kind of value.
            EXPECT_FALSE(module->setParameter(id, 1.0f, 1, true)) << id;
        }
        // A setter could return false and still have written, so the whole block is compared too.
        // This happens once after all ids, so a failure here names the module but not the id.
        EXPECT_EQ(ovxPresetBlockOf(*module), before);
    }
}

// Every preparation writes the supply's voltage ratio into the section's tube records (all seven of
// the Heron25's), so a block saved afterwards carries it.
TYPED_TEST(NamedPowerAmps, PreparationWritesTheVoltageRatio)
{
    Rig<TypeParam> rig(48000.0f);
    auto heron = prepared<Module<TypeParam>>(rig, "power_velkorHeron25");
    const ovxBytes h = ovxPresetBlockOf(*heron);
    // Each offset is a record's start plus 36, the starts being 16, 196, 380, 560, 740, 920 and
    // 1100. The step from the second to the third is 184 instead of 180, so the list cannot be
    // replaced by a single stride.
    for (std::size_t at : {52u, 232u, 416u, 596u, 776u, 956u, 1136u})
        EXPECT_EQ(ovxFloatAt(h, at), 0.95f) << at;
    auto glowcrest = prepared<Module<TypeParam>>(rig, "power_velkorGlowcrest");
    const ovxBytes g = ovxPresetBlockOf(*glowcrest);
    for (std::size_t at : {900u + 36, 1080u + 36, 1260u + 36})
        EXPECT_EQ(ovxFloatAt(g, at), 0.95f) << at;
    EXPECT_EQ(ovxFloatAt(g, 36), 0.0f) << "the preamp's records are not the power amp's";
}

// An ideal supply does not sag: after every frame the level is back at 1.
TYPED_TEST(NamedPowerAmps, AnIdealSupplyNeverSags)
{
    using T = TypeParam;
    Rig<T> rig(48000.0f);
    auto heron = rig.template create<power_velkorHeron25<T, ovxQualityMode<T>>>("power_velkorHeron25");
    // The supply type is changed between creation and prepare(), so that the preparation already
    // works with it.
    const_cast<Heron25PresetBlock&>(heron->presetBlock()).supply.supplyType = 0;
    heron->prepare();
    const auto in = ovxTestSignals::sine(110.0, 1.0, heron->getHostSampleRate(), 64);
    ovxcSampleBuffer<T> buffer[1];
    buffer[0].grow(1);
    // One frame per call, because the level can be read only between calls and a longer block
    // would hide a dip that recovers before its end. Starting at index 1 gives 63 frames.
    for (std::size_t i = 1; i < in.size(); ++i)
    {
        buffer[0].data[0] = T(in[i]);
        heron->processBlock(buffer, 1, 1);
        ASSERT_EQ(heron->powerSupply.m_stageLevel[0][0], T(1)) << i;
    }
}

// The spring impulse: loaded from the factory content when it is there; without it one log line and
// no box, and the sound is the same either way.
TYPED_TEST(NamedPowerAmps, TheSpringImpulseIsLoadedButNeverHeard)
{
    using T = TypeParam;
    for (const char* name : {"power_velkorGlowcrest", "power_velkorHeron25"})
    {
        SCOPED_TRACE(name);
        std::vector<float> outputs[2];
        for (int withFile = 0; withFile < 2; ++withFile)
        {
            // A fresh rig for each pass keeps the linked content of one pass out of the other and
            // lets the box count start anew. The content has to be linked before the module is
            // prepared, since that is when the impulse is loaded.
            Rig<T> rig(48000.0f);
            if (withFile)
                rig.installation.linkFactoryContent();
            auto module = prepared<Module<T>>(rig, name);
            // The reverb is reached through the concrete class, so the name must select the
            // matching cast; a wrong pairing would throw std::bad_cast.
            const bool loaded = std::string(name) == "power_velkorGlowcrest"
                                    ? dynamic_cast<power_velkorGlowcrest<T, ovxQualityMode<T>>&>(*module).springReverb.loaded()
                                    : dynamic_cast<power_velkorHeron25<T, ovxQualityMode<T>>&>(*module).springReverb.loaded();
            EXPECT_EQ(loaded, withFile == 1);
            EXPECT_EQ(rig.boxes.count(), 0u) << "a missing spring impulse shows no box";
            const auto out = ovxRunModule(*module, ovxTestSignals::pluck(110.0, 0.5, 48000.0, 4096));
            outputs[withFile].assign(out.begin(), out.end());
            // Prepared again: the impulse is kept, nothing read, still no box.
            module->unprepare();
            module->prepare();
            EXPECT_EQ(rig.boxes.count(), 0u);
        }
        // Compared sample by sample without a tolerance, so even the smallest trace of the impulse
        // in the output would fail.
        EXPECT_EQ(outputs[0], outputs[1]);
    }
}

TYPED_TEST(NamedPowerAmps, TweakPages)
{
    // Pages are listed in the order they are expected. The number at the end of an entry may
    // repeat or skip: Heron25 goes from 0 to 2 and then 3.
    const std::vector<std::pair<const char*, std::vector<Page>>> table = {
        {"power_velkorTorrent",
         {{OVX_TWEAK_TUBE, "LTP (Positive input)", 0}, {OVX_TWEAK_TUBE, "LTP (Negative input)", 0},
          {OVX_TWEAK_TUBE, "Output stage", 1}, {OVX_TWEAK_POWER_SUPPLY, "Power supply", 2},
          {OVX_TWEAK_TRANSFORMER, "Output transformer", 2}, {OVX_TWEAK_NFB, "Feedback loop (NFB)", 2},
          {OVX_TWEAK_SIGNAL_IO, "Signal input / output", 2}}},
        {"power_velkorGlowcrest",
         {{OVX_TWEAK_TUBE, "Triode (V3A)", 0}, {OVX_TWEAK_TUBE, "Triode (V3B)", 1}, {OVX_TWEAK_PICTURE, "Master Volume", 2},
          {OVX_TWEAK_TUBE, "Output stage", 3}, {OVX_TWEAK_POWER_SUPPLY, "Power supply", 4},
          {OVX_TWEAK_TRANSFORMER, "Output transformer", 4}, {OVX_TWEAK_NFB, "Feedback loop (NFB)", 4},
          {OVX_TWEAK_SIGNAL_IO, "Signal input / output", 4}}},
        {"power_velkorHeron25",
         {{OVX_TWEAK_TUBE, "Driver stage V3B", 0}, {OVX_TWEAK_TUBE, "Output stage", 2},
          {OVX_TWEAK_POWER_SUPPLY, "Power supply", 3}, {OVX_TWEAK_TRANSFORMER, "Output transformer", 3},
          {OVX_TWEAK_NFB, "Feedback loop (NFB)", 3}, {OVX_TWEAK_SIGNAL_IO, "Signal input / output", 3}}},
    };
    Rig<TypeParam> rig(48000.0f);
    for (const auto& [name, expected] : table)
    {
        SCOPED_TRACE(name);
        // The module is a temporary that lives until the end of this statement, so the three are
        // prepared and released one after another on the same rig.
        expectTweakPages(*prepared<Module<TypeParam>>(rig, name), expected);
    }
}
