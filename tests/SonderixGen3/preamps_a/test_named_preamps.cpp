// What the four named preamps share: their place in the catalogue, the module shape (names,
// categories, channel count, block sizes), a new module's block equal to its family's preamp
// defaults, the block through a program chunk and a bank, golden outputs in both engines, damaged
// blocks, distortion that rises with the gain knob and the input level, and their tweak trees.

#include "Snd3Catalogue.h"
#include "Snd3FamilyBlocks.h"
#include "ovxTweakPages.h"
#include "preamp_test_support.h"

#include <cstring>

using namespace preamp_test;

namespace
{
template <typename Block>
ovxBytes defaultsOf()
{
    Block block;
    block.writePreampDefaults();
    ovxBytes bytes(sizeof block);
    std::memcpy(bytes.data(), &block, sizeof block);
    return bytes;
}

struct Shape
{
    const char* name;
    int stockIndex;
    int category;  // the module's own statement
    int size;
    ovxBytes defaults;
    int tweakPages;
    int tweakColumns;
};

const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> table = {
        {"pre_velkorTorrent", 13, OVX_CATEGORY_AMPS, 2704, defaultsOf<velkorTorrentPreset>(), 18, 13},
        {"pre_velkorGlowcrest", 14, OVX_CATEGORY_PREAMPS, 2696, defaultsOf<GlowcrestPresetBlock>(), 24, 13},
        {"pre_velkorHeron25", 15, OVX_CATEGORY_AMPS, 2300, defaultsOf<Heron25PresetBlock>(), 13, 9},
        {"pre_velkorKRQ", 16, OVX_CATEGORY_AMPS, 2720, defaultsOf<velkorKRQPreset>(), 30, 17},
    };
    return table;
}

template <typename T>
class NamedPreamps : public ::testing::Test
{
};
TYPED_TEST_SUITE(NamedPreamps, ovxSampleTypes);
}  // namespace

TEST(NamedPreampsCatalogue, TheFourStandAtTheirStockIndicesUnderPreamps)
{
    ovxModuleCoreList list;
    snd3RegisterModules(list);
    for (const Shape& s : shapes())
    {
        ASSERT_GT(list.size(), std::size_t(s.stockIndex));
        const MODULE_CORE_INFO& record = list[std::size_t(s.stockIndex)];
        EXPECT_EQ(record.name, s.name);
        EXPECT_EQ(record.category, OVX_CATEGORY_PREAMPS) << s.name;
        EXPECT_TRUE(record.offered) << s.name;
        EXPECT_NE(record.createRealtime, nullptr);
        EXPECT_NE(record.createMixdown, nullptr);
    }
}

TYPED_TEST(NamedPreamps, ShapeAndDefaultBlock)
{
    Rig<TypeParam> rig(48000.0f);
    for (const Shape& s : shapes())
    {
        SCOPED_TRACE(s.name);
        auto module = rig.create(s.name);
        ASSERT_NE(module, nullptr);
        EXPECT_STREQ(module->moduleName(), s.name);
        EXPECT_EQ(module->moduleCategory(), s.category);
        EXPECT_EQ(module->maxChannels(), 1);
        EXPECT_EQ(module->presetDataSize(), s.size);
        EXPECT_TRUE(module->isPresetSizeAcceptable(0));
        EXPECT_TRUE(module->isPresetSizeAcceptable(s.size));
        EXPECT_FALSE(module->isPresetSizeAcceptable(s.size + 1));
        // A new module holds its family's preamp defaults, zero wherever no default is written.
        EXPECT_EQ(ovxPresetBlockOf(*module), s.defaults);
        // The defaults over a block full of other bytes, twice, give what they give once.
        ovxBytes other(std::size_t(s.size), 0x5A);
        module->setPresetBlock(other.data(), s.size);
        module->setPresetBlock(nullptr, 0);
        const ovxBytes once = ovxPresetBlockOf(*module);
        module->setPresetBlock(nullptr, 0);
        EXPECT_EQ(ovxPresetBlockOf(*module), once);
        // A longer block is copied only as far as the block goes.
        ovxBytes longer(std::size_t(s.size) + 64, 0x11);
        module->setPresetBlock(longer.data(), int(longer.size()));
        EXPECT_EQ(ovxPresetBlockOf(*module), ovxBytes(std::size_t(s.size), 0x11));
    }
}

TYPED_TEST(NamedPreamps, BlockSurvivesChunkAndBank)
{
    Rig<TypeParam> rig(48000.0f);
    for (const Shape& s : shapes())
    {
        SCOPED_TRACE(s.name);
        // A prepared module's block (preparation writes the supply ratio into the tube records) with
        // its last 128 reserved bytes set: they travel as they are.
        auto module = rig.create(s.name);
        module->prepare();
        ovxBytes block = ovxPresetBlockOf(*module);
        for (std::size_t k = block.size() - 128; k < block.size(); ++k)
            block[k] = std::uint8_t(k);
        ovxExpectBlockSurvivesChunkAndBank<TypeParam, ovxQualityMode<TypeParam>>(s.name, block, "Preamps", 65);
    }
}

TYPED_TEST(NamedPreamps, GoldenOutputs)
{
    // tests/golden/preamps_a/<module>[_<variant>]_<build>.f32: the golden signal of the stomp-box
    // tests (a pluck, a sweep, silence and a noise burst at 48 kHz) through the module alone in the
    // chain, written with OVX_REGENERATE_GOLDEN=1. The defaults, and a second setting each: the other channel (with the reverb for the combos).
    using M = Module<TypeParam>;
    struct Case
    {
        const char* name;
        const char* variant;
        std::function<void(M&)> setup;
    };
    const std::vector<Case> cases = {
        {"pre_velkorTorrent", "", nullptr},
        {"pre_velkorTorrent", "rhythm", [](M& m) { m.setBool(180, true); m.setBool(181, true); }},
        {"pre_velkorGlowcrest", "", [](M& m) { m.setFloat(162, 40.0f); }},
        {"pre_velkorGlowcrest", "lead", [](M& m) { m.setBool(4, false); m.setBool(21, true); }},
        {"pre_velkorHeron25", "", [](M& m) { m.setFloat(162, 40.0f); m.setFloat(248, 20.0f); }},
        {"pre_velkorHeron25", "gain", [](M& m) { m.setBool(4, false); m.setFloat(248, 20.0f); }},
        {"pre_velkorKRQ", "", nullptr},
        {"pre_velkorKRQ", "clean", [](M& m) { m.setBool(182, true); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + c.variant);
        EXPECT_TRUE(stompbox_test::matchesGolden<TypeParam>(c.name, c.variant, c.setup, 1e-4, "preamps_a", true));
    }
}

TYPED_TEST(NamedPreamps, DamagedBlocksPlayFinite)
{
    // Every scalar field and the first words of each record, each damaged in turn and then all of
    // them at once: the output stays finite (the loudest a damaged tube record allows is loud).
    const std::vector<std::vector<std::size_t>> offsets = {
        {0, 4 + 116, 544, 548, 1812 + 56, 1992, 2140, 2144, 2156 + 24, 2236, 2240, 2244 + 12, 2320, 2332, 2332 + 112},
        {1440, 1444, 1592, 1596, 1748, 1752, 1756, 1760, 1852, 1860, 1864 + 12, 1940 + 8, 1988, 2232 + 264},
        {0, 4, 8, 12, 16 + 116, 376, 1280, 1428 + 24, 1512, 1592 + 264, 1928},
        {2068, 2072, 2076, 2080, 2084, 2088, 2092, 2096, 2180, 2184, 2264, 2268, 2272, 2276, 2300 + 8, 2348},
    };
    for (std::size_t k = 0; k < shapes().size(); ++k)
    {
        SCOPED_TRACE(shapes()[k].name);
        stompbox_test::expectHostileBlocksStayFinite<TypeParam>(shapes()[k].name, offsets[k], 1000.0);
    }
}

TYPED_TEST(NamedPreamps, DistortionRisesWithGainAndInputLevel)
{
    using M = Module<TypeParam>;
    struct Case
    {
        const char* name;
        const char* what;
        std::function<void(M&)> channel;
        int gainId;
    };
    const std::vector<Case> cases = {
        {"pre_velkorTorrent", "rhythm", [](M& m) { m.setBool(180, true); }, 107},
        {"pre_velkorGlowcrest", "lead", [](M& m) { m.setBool(4, false); }, 106},
        {"pre_velkorHeron25", "gain channel", [](M& m) { m.setBool(4, false); }, 107},
        {"pre_velkorKRQ", "crunch", [](M& m) { m.setBool(181, true); }, 106},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + c.what);
        auto at = [&](float gain, double peak) {
            return harmonicsOf<TypeParam>(c.name, peak, [&](M& m) {
                       c.channel(m);
                       m.setFloat(c.gainId, gain);
                   }).thd();
        };
        // The knob at -20 dBFS in, and the input 14 dB hotter at both ends of the knob (between them
        // the stages' even harmonics can cancel for a while; at the top a saturated amplifier stays
        // saturated, within 2 %).
        const double low = at(0.0f, 0.1), middle = at(5.0f, 0.1), high = at(10.0f, 0.1);
        EXPECT_LT(low, middle);
        EXPECT_LT(middle, high);
        EXPECT_LT(low, at(0.0f, 0.5));
        EXPECT_LT(high, 1.02 * at(10.0f, 0.5));
        EXPECT_GT(high, 0.05) << "a drive that does not distort";
    }
}

TYPED_TEST(NamedPreamps, TweakTrees)
{
    Rig<TypeParam> rig(48000.0f);
    for (const Shape& s : shapes())
    {
        SCOPED_TRACE(s.name);
        auto module = rig.create(s.name);
        tweakModuleDialog dialog;
        ASSERT_TRUE(module->buildTweakPages(&dialog));
        EXPECT_EQ(int(dialog.pages().size()), s.tweakPages);
        EXPECT_EQ(dialog.pages().back().column + 1, s.tweakColumns);
        // The power-section pages (or, for the Heron25, the signal stage alone) close the tree in one
        // column, each editing the module's own block.
        const ovxTweakPage& last = dialog.pages().back();
        EXPECT_EQ(last.kind, OVX_TWEAK_SIGNAL_IO);
        EXPECT_NE(last.signalRecord, nullptr);
        for (const ovxTweakPage& page : dialog.pages())
            if (page.kind == OVX_TWEAK_TUBE)
            {
                EXPECT_NE(page.tube, nullptr);
                EXPECT_EQ(page.picture == "tweak_pentode.png", page.caption == "Output stage") << page.caption;
            }
    }
}
