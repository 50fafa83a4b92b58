// What every power amp shares, checked for each in both builds: its place in the catalogue, one
// channel, its blobs, ids it does not handle, a raw value kept and read back sanitised (the drive,
// level and presence of the models with a long-tailed pair among them), a block through a program
// chunk and a bank, damaged blocks, the supply's sag under a loud burst and its recovery, odd
// harmonics that grow as the amp is driven harder, and the golden output.

#include "Snd3Catalogue.h"
#include "power_01.h"
#include "power_02.h"
#include "power_03.h"
#include "power_04.h"
#include "power_05.h"
#include "power_06.h"
#include "power_velkorGlowcrest.h"
#include "power_velkorHeron25.h"
#include "power_velkorTorrent.h"
#include "poweramp_test_support.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace poweramp_test;

namespace
{
template <typename T>
class PowerAmpFrame : public ::testing::Test
{
};
TYPED_TEST_SUITE(PowerAmpFrame, ovxSampleTypes);

// The supply level of channel 0, whichever model holds the supply.
template <typename T, int q>
double supplyLevel(ovxcModuleCore<T, q>& module)
{
    if (auto* m = dynamic_cast<power_01<T, q>*>(&module))
        return double(m->powerSupply.m_stageLevel[0][0]);
    if (auto* m = dynamic_cast<power_02<T, q>*>(&module))
        return double(m->powerSupply.m_stageLevel[0][0]);
    if (auto* m = dynamic_cast<power_03<T, q>*>(&module))
        return double(m->stage.powerSupply.m_stageLevel[0][0]);
    if (auto* m = dynamic_cast<power_04<T, q>*>(&module))
        return double(m->stage.powerSupply.m_stageLevel[0][0]);
    if (auto* m = dynamic_cast<power_05<T, q>*>(&module))
        return double(m->stage.powerSupply.m_stageLevel[0][0]);
    if (auto* m = dynamic_cast<power_06<T, q>*>(&module))
        return double(m->stage.powerSupply.m_stageLevel[0][0]);
    if (auto* m = dynamic_cast<power_velkorTorrent<T, q>*>(&module))
        return double(m->stage.powerSupply.m_stageLevel[0][0]);
    if (auto* m = dynamic_cast<power_velkorGlowcrest<T, q>*>(&module))
        return double(m->powerSupply.m_stageLevel[0][0]);
    if (auto* m = dynamic_cast<power_velkorHeron25<T, q>*>(&module))
        return double(m->powerSupply.m_stageLevel[0][0]);
    ADD_FAILURE() << module.moduleName() << " has no supply known to the test";
    return 0.0;
}
}  // namespace

TYPED_TEST(PowerAmpFrame, StandInTheCatalogueAsMonoPowerAmps)
{
    Rig<TypeParam> rig(48000.0f);
    ovxModuleCoreList cores;
    snd3RegisterModules(cores);
    for (const Entry& e : poweramps())
    {
        SCOPED_TRACE(e.name);
        ASSERT_LT(static_cast<std::size_t>(e.stockIndex), cores.size());
        EXPECT_EQ(cores[static_cast<std::size_t>(e.stockIndex)].name, e.name);
        EXPECT_EQ(cores[static_cast<std::size_t>(e.stockIndex)].category, OVX_CATEGORY_POWERAMPS);
        EXPECT_TRUE(cores[static_cast<std::size_t>(e.stockIndex)].offered);
        EXPECT_EQ(rig.engine.getStockIndex(e.name), e.stockIndex);
        EXPECT_EQ(rig.engine.getStockModuleCategory(e.name), OVX_CATEGORY_POWERAMPS);

        auto module = rig.create(e.name);
        ASSERT_NE(module, nullptr);
        EXPECT_STREQ(module->moduleName(), e.name);
        EXPECT_EQ(module->moduleCategory(), e.documentedCategory);
        EXPECT_EQ(module->maxChannels(), 1);
        EXPECT_EQ(module->getChannelMode(), 1);
        const int size = module->presetDataSize();
        EXPECT_EQ(module->getModulePresetSize(OVX_PRESET_KIND_MODULE), size + 8);
        EXPECT_EQ(module->getModulePresetSize(OVX_PRESET_KIND_CHAIN), size + 44);
        // Its own blobs carry the mono word, so reading them back keeps one channel.
        const ovxBytes blob = ovxModuleBlobOf(*module, OVX_PRESET_KIND_MODULE);
        EXPECT_EQ(ovxIntAt(blob, 4), 2006);
        auto other = rig.create(e.name);
        other->setChannelMode(2);
        ASSERT_TRUE(other->setModulePreset(blob.data(), static_cast<int>(blob.size()), OVX_PRESET_KIND_MODULE));
        EXPECT_EQ(other->getChannelMode(), 1);
        EXPECT_EQ(ovxPresetBlockOf(*other), ovxPresetBlockOf(*module));
    }
}

TYPED_TEST(PowerAmpFrame, IdsTheyDoNotHandleAnswerZeroAndChangeNothing)
{
    Rig<TypeParam> rig(48000.0f);
    for (const Entry& e : poweramps())
    {
        SCOPED_TRACE(e.name);
        auto module = prepared<Module<TypeParam>>(rig, e.name);
        const ovxBytes before = ovxPresetBlockOf(*module);
        for (int id : {0, 1, 4, 19, 20, 21, 106, 107, 114, 162, 180, 244, 245, 246, 250, 275, 511})
        {
            float f = 7.0f;
            int i = 7;
            bool b = true;
            EXPECT_FALSE(module->getParameter(id, &f, &i, &b)) << id;
            EXPECT_EQ(f, 7.0f);
            EXPECT_FALSE(module->setParameter(id, 3.0f, 3, true)) << id;
        }
        EXPECT_EQ(ovxPresetBlockOf(*module), before);
    }
}

// The output level keeps what it is given and reads back, and is used, sanitised.
TYPED_TEST(PowerAmpFrame, OutputLevelKeepsTheRawValueAndReadsItSanitised)
{
    Rig<TypeParam> rig(48000.0f);
    for (const Entry& e : poweramps())
    {
        SCOPED_TRACE(e.name);
        auto module = prepared<Module<TypeParam>>(rig, e.name);
        for (auto [given, read] : {std::pair{std::numeric_limits<float>::quiet_NaN(), 0.5f},
                                   std::pair{std::numeric_limits<float>::infinity(), 0.5f}, std::pair{1e-40f, 0.0f},
                                   std::pair{-7.0f, -7.0f}})
        {
            ASSERT_TRUE(module->setFloat(OVX_PARAM_POWER_OUTPUT, given));
            float value = 0.0f;
            ASSERT_TRUE(module->getFloat(OVX_PARAM_POWER_OUTPUT, &value));
            EXPECT_EQ(value, read);
            // Every model but the Heron25 answers 28 for the same field.
            const bool second = module->getFloat(OVX_PARAM_POWER_OUTPUT_OLD, &value);
            EXPECT_EQ(second, std::string(e.name) != "power_velkorHeron25");
            if (second)
            {
                EXPECT_EQ(value, read);
            }
        }
        if (std::string(e.name) == "power_velkorHeron25")
            continue;
        ASSERT_TRUE(module->setFloat(OVX_PARAM_POWER_OUTPUT_OLD, 3.0f));
        float value = 0.0f;
        ASSERT_TRUE(module->getFloat(OVX_PARAM_POWER_OUTPUT, &value));
        EXPECT_EQ(value, 3.0f);
    }
}

// The drive, output level and presence of the models with a long-tailed pair: each knob keeps what
// it is given and reads back sanitised; 199 and 247 are one presence (power_04 has none); a drive
// set re-applies the stored level (which writes it back sanitised) where the model's level follows
// its drive, and power_06's drive pot leaves the level alone.
TYPED_TEST(PowerAmpFrame, DriveLevelAndPresenceKeepTheRawValueAndReadItSanitised)
{
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        std::size_t drive, level;
        int presence;  // offset, -1: none
        bool driveReappliesLevel;
    } cases[] = {
        {"power_03", 0, 628, 624, true},
        {"power_04", 0, 544, -1, true},
        {"power_05", 0, 544, 716, true},
        {"power_06", 4, 628, 0, false},
    };
    Rig<TypeParam> rig(48000.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto module = prepared<Module<TypeParam>>(rig, c.name);
        float value = 0.0f;
        ASSERT_TRUE(module->setFloat(OVX_PARAM_POWER_DRIVE, kNan));
        EXPECT_TRUE(std::isnan(ovxFloatAt(ovxPresetBlockOf(*module), c.drive)));
        ASSERT_TRUE(module->getFloat(OVX_PARAM_POWER_DRIVE, &value));
        EXPECT_EQ(value, 0.5f);

        ASSERT_TRUE(module->setFloat(OVX_PARAM_POWER_OUTPUT, kNan));
        ASSERT_TRUE(module->setFloat(OVX_PARAM_POWER_DRIVE, 6.0f));
        const float level = ovxFloatAt(ovxPresetBlockOf(*module), c.level);
        if (c.driveReappliesLevel)
        {
            EXPECT_EQ(level, 0.5f);
        }
        else
        {
            EXPECT_TRUE(std::isnan(level));
        }

        for (int id : {OVX_PARAM_POWER_PRESENCE, OVX_PARAM_POWER_PRESENCE_OLD})
        {
            SCOPED_TRACE(id);
            const ovxBytes before = ovxPresetBlockOf(*module);
            const bool handled = module->setFloat(id, std::numeric_limits<float>::infinity());
            EXPECT_EQ(handled, c.presence >= 0);
            if (c.presence < 0)
            {
                EXPECT_EQ(ovxPresetBlockOf(*module), before);
                EXPECT_FALSE(module->getFloat(id, &value));
                continue;
            }
            EXPECT_TRUE(std::isinf(ovxFloatAt(ovxPresetBlockOf(*module), static_cast<std::size_t>(c.presence))));
            const int other = id == OVX_PARAM_POWER_PRESENCE ? OVX_PARAM_POWER_PRESENCE_OLD : OVX_PARAM_POWER_PRESENCE;
            ASSERT_TRUE(module->setFloat(id, 7.0f));
            ASSERT_TRUE(module->getFloat(other, &value));
            EXPECT_EQ(value, 7.0f);
        }
    }
}

TYPED_TEST(PowerAmpFrame, BlocksSurviveProgramChunkAndBank)
{
    for (const Entry& e : poweramps())
    {
        SCOPED_TRACE(e.name);
        Rig<TypeParam> rig(48000.0f);
        // A prepared module's block: preparing it again writes nothing new.
        ovxBytes block = ovxPresetBlockOf(*prepared<Module<TypeParam>>(rig, e.name));
        // The last 64 bytes of every block are reserved: carried whatever they hold.
        for (std::size_t i = block.size() - 64; i < block.size(); ++i)
            block[i] = static_cast<unsigned char>(i * 7);
        ovxPutFloat(block, 0, 4.5f);
        ovxExpectBlockSurvivesChunkAndBank<TypeParam, ovxQualityMode<TypeParam>>(e.name, block, "Poweramps", 65);
    }
}

TYPED_TEST(PowerAmpFrame, HostileBlocksGiveFiniteSound)
{
    for (const Entry& e : poweramps())
    {
        SCOPED_TRACE(e.name);
        Rig<TypeParam> rig(48000.0f);
        const int size = rig.create(e.name)->presetDataSize();
        ovxHostileBlockRun how;
        how.input = ovxTestSignals::pluck(82.4, 0.8, 48000.0, 2048);
        const std::vector<double> burst = ovxTestSignals::silenceThenBurst(0.8, 256, 2048);
        how.input.insert(how.input.end(), burst.begin(), burst.end());
        how.rotateEveryField = true;
        // Every field of the block, a few words each (all words in the rotations).
        how.words = {ovxHostileWords()[0], ovxHostileWords()[4], ovxHostileWords()[5], ovxHostileWords()[3]};
        std::vector<std::size_t> offsets;
        for (std::size_t at = 0; at + 4 <= static_cast<std::size_t>(size); at += 4)
            offsets.push_back(at);
        // A damaged tube record (a 10 kV supply, +120 dB of headroom) is held by the stage to values
        // that stay finite, not quiet.
        ovxExpectHostileBlocksStayFinite<TypeParam, ovxQualityMode<TypeParam>>(e.name, offsets, 1e9, how);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// A loud burst pulls the supply down from where it idles; in silence it charges back.
TYPED_TEST(PowerAmpFrame, TheSupplySagsUnderALoudBurstAndRecovers)
{
    Rig<TypeParam> rig(48000.0f);
    for (const Entry& e : poweramps())
    {
        SCOPED_TRACE(e.name);
        auto module = prepared<Module<TypeParam>>(rig, e.name);
        const double rate = module->getHostSampleRate();
        const auto frames = [&](double seconds) { return static_cast<std::size_t>(seconds * rate); };
        EXPECT_EQ(supplyLevel(*module), 0.0) << "the supply starts empty";
        ovxRunModule(*module, std::vector<double>(frames(1.5), 0.0));
        // Idle, the supply charges to its full rail (a feedback loop ringing at half the sample rate
        // would hold it down).
        const double charged = supplyLevel(*module);
        EXPECT_GT(charged, 0.95);
        ovxRunModule(*module, ovxTestSignals::sine(110.0, 1.0, rate, frames(0.5)));
        const double sagged = supplyLevel(*module);
        EXPECT_LT(sagged, charged - 1e-3);
        ovxRunModule(*module, std::vector<double>(frames(2.0), 0.0));
        EXPECT_GT(supplyLevel(*module), sagged + 0.5 * (charged - sagged));
    }
}

// Idle at every presence setting, the feedback loop settles: its feedback does not swing from one
// sample to the next (a loop ringing at half the sample rate, heard only as a sagging supply).
TYPED_TEST(PowerAmpFrame, FeedbackLoopsSettleInSilence)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
    for (const Entry& e : poweramps())
        for (float presence : {0.0f, 5.0f, 10.0f})
        {
            SCOPED_TRACE(testing::Message() << e.name << ", presence " << presence << ", host rate " << rate);
            Rig<TypeParam> rig(rate);
            auto module = prepared<Module<TypeParam>>(rig, e.name);
            module->setFloat(OVX_PARAM_POWER_PRESENCE, presence);
            ovxRunModule(*module, std::vector<double>(static_cast<std::size_t>(module->getHostSampleRate()), 0.0));
            EXPECT_GT(supplyLevel(*module), 0.95);
        }
}

// The same sine, ten times louder, leaves more of its odd harmonics (3rd to 9th) against the
// fundamental: the push-pull pair clips symmetrically.
TYPED_TEST(PowerAmpFrame, DrivenHarderTheyGiveMoreOddHarmonics)
{
    Rig<TypeParam> rig(48000.0f);
    for (const Entry& e : poweramps())
    {
        SCOPED_TRACE(e.name);
        auto soft = prepared<Module<TypeParam>>(rig, e.name);
        auto hard = prepared<Module<TypeParam>>(rig, e.name);
        const double low = oddDistortion(harmonicsOf(*soft, 220.0, 0.05, 9));
        const double high = oddDistortion(harmonicsOf(*hard, 220.0, 0.5, 9));
        EXPECT_GT(high, 2.0 * low) << "odd distortion " << low << " at 0.05, " << high << " at 0.5";
    }
}

// Golden outputs: the defaults, and a second setting per model (drive, presence, output level).
TYPED_TEST(PowerAmpFrame, GoldenOutputs)
{
    using T = TypeParam;
    for (const Entry& e : poweramps())
    {
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(matchesGolden<T>(e.name, "", nullptr));
        EXPECT_TRUE(matchesGolden<T>(e.name, "set", [](Module<T>& m) {
            m.setFloat(OVX_PARAM_POWER_DRIVE, 8.0f);
            m.setFloat(OVX_PARAM_POWER_PRESENCE, 7.0f);
            m.setFloat(OVX_PARAM_POWER_OUTPUT, 6.0f);
            m.setBool(OVX_PARAM_POWER_CLEAN, false);
        }));
    }
}
