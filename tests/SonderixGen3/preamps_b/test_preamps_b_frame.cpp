// What the eight numbered preamps share: their places in the catalogue, their category, channel
// mode and block sizes, and stereo processing (channel mode 2) with a history per channel.

#include "preamp_test_support.h"

#include <cmath>

using namespace preamp_test;

namespace
{
template <typename T>
class NumberedPreamps : public ::testing::Test
{
};
TYPED_TEST_SUITE(NumberedPreamps, ovxSampleTypes);

struct Entry
{
    const char* name;
    int stockIndex;
    int blockSize;
};
constexpr Entry kPreamps[] = {{"pre_01", 17, 832}, {"pre_02", 18, 1404}, {"pre_03", 19, 804}, {"pre_04", 20, 648},
                              {"pre_05", 21, 648}, {"pre_06", 22, 828},  {"pre_07", 23, 1788}, {"pre_08", 24, 1252}};
}  // namespace

TYPED_TEST(NumberedPreamps, CatalogueEntries)
{
    Rig<TypeParam> rig(44100.0f);
    for (const Entry& e : kPreamps)
    {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(rig.engine.getStockIndex(e.name), e.stockIndex);
        auto module = rig.template create<Module<TypeParam>>(e.name);
        ASSERT_NE(module, nullptr);
        EXPECT_STREQ(module->moduleName(), e.name);
        EXPECT_EQ(module->moduleCategory(), OVX_CATEGORY_PREAMPS);
        EXPECT_EQ(module->maxChannels(), 1);
        EXPECT_EQ(module->getChannelMode(), 1);
        EXPECT_EQ(module->presetDataSize(), e.blockSize);
        EXPECT_EQ(module->getModulePresetSize(OVX_PRESET_KIND_MODULE), 8 + e.blockSize);
        std::unique_ptr<unsigned char[]> preset(module->OnGetPreset());
        EXPECT_EQ(std::memcmp(preset.get(), ovxPresetBlockOf(*module).data(), static_cast<std::size_t>(e.blockSize)), 0);
    }
}

// In channel mode 2 each channel runs the whole chain with its own histories: the same signal on
// both gives the same output on both; a silent second channel stays (nearly) still while the
// first one plays.
TYPED_TEST(NumberedPreamps, StereoRunsEachChannelOnItsOwnHistories)
{
    Rig<TypeParam> rig(48000.0f);
    std::vector<double> in(24000, 0.0);
    const auto pluck = ovxTestSignals::pluck(147.0, 0.4, 48000.0, 6000);
    in.insert(in.end(), pluck.begin(), pluck.end());
    for (const Entry& e : kPreamps)
    {
        SCOPED_TRACE(e.name);
        auto module = rig.template create<Module<TypeParam>>(e.name);
        module->setChannelMode(2);
        module->prepare();
        const auto same = ovxRunModuleChannels(*module, {in, in});
        for (std::size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(same[0][i], same[1][i]) << i;
        module->unprepare();
        module->prepare();
        const auto apart = ovxRunModuleChannels(*module, {in, std::vector<double>(in.size(), 0.0)});
        double playing = 0, still = 0;
        for (std::size_t i = 24000; i < in.size(); ++i)
        {
            playing = std::max(playing, std::fabs(double(apart[0][i]) - double(apart[0][23999])));
            still = std::max(still, std::fabs(double(apart[1][i]) - double(apart[1][23999])));
        }
        EXPECT_GT(playing, 100 * still);
    }
}
