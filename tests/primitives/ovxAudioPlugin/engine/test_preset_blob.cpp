// Module preset blobs of kinds 10 and 11: layout, sizes and the reading rules for old, new and
// damaged blobs.

#include "ovxTestModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// Compares the bytes a module writes with fixed offsets, and feeds edited copies back to see which
// parts are taken. Both kinds start with two 4-byte words, the on switch and the channel mode;
// kind 11 then has a float level and 32 zero bytes before the 100-byte record. Tests take a blob
// from the live module, change the module or the bytes, and read the blob in again, so a restored
// value can't be mistaken for one that was left over.
struct BlobFixture : ::testing::Test, ovxTestEngineHarness<ovxTestEngine<float, 0>>
{
    ovxTestGainModule<float, 0> module{&engine};

    std::vector<unsigned char> blob(int kind)
    {
        // The caller owns the returned array, so it is released with delete[] once the bytes are
        // copied.
        std::unique_ptr<unsigned char[]> data(module.getModulePreset(kind));
        const int size = module.getModulePresetSize(kind);
        return std::vector<unsigned char>(data.get(), data.get() + size);
    }
    static std::int32_t word(const std::vector<unsigned char>& b, int offset)
    {
        std::int32_t v;
        // Copying avoids an unaligned or aliased read; the word is taken in the machine's own byte
        // order.
        std::memcpy(&v, b.data() + offset, 4);
        return v;
    }
    static void setWord(std::vector<unsigned char>& b, int offset, std::int32_t v) { std::memcpy(b.data() + offset, &v, 4); }
    static void setFloat(std::vector<unsigned char>& b, int offset, float v) { std::memcpy(b.data() + offset, &v, 4); }
};
}  // namespace

TEST_F(BlobFixture, SizesFollowTheKind)
{
    // 8 header bytes and the 100-byte record make 108; the level and its 32 zero bytes add 36 for
    // 144.
    EXPECT_EQ(module.getModulePresetSize(10), 108);
    EXPECT_EQ(module.getModulePresetSize(11), 144);
    EXPECT_EQ(module.getModulePresetSize(12), 0);
    EXPECT_EQ(module.getModulePreset(9), nullptr);
}

TEST_F(BlobFixture, WrittenLayout)
{
    module.setBool(114, false);
    module.setChannelMode(1);
    module.setFloat(275, -4.5f);
    module.m_record.gain = 0.75f;
    module.m_record.type = 3;

    const auto k10 = blob(10);
    // A switched-off module stores 0, and channel mode 1 stores 2006; the second half of the test
    // shows the reverse, with mode 2 stored as 0.
    EXPECT_EQ(word(k10, 0), 0);
    EXPECT_EQ(word(k10, 4), 2006);
    EXPECT_EQ(std::memcmp(k10.data() + 8, &module.m_record, 100), 0);

    const auto k11 = blob(11);
    EXPECT_EQ(word(k11, 0), 0);
    EXPECT_EQ(word(k11, 4), 2006);
    float level;
    std::memcpy(&level, k11.data() + 8, 4);
    EXPECT_EQ(level, -4.5f);
    for (int i = 12; i < 44; ++i)
        EXPECT_EQ(k11[static_cast<std::size_t>(i)], 0) << i;
    EXPECT_EQ(std::memcmp(k11.data() + 44, &module.m_record, 100), 0);

    module.setBool(114, true);
    module.setChannelMode(2);
    const auto on = blob(10);
    EXPECT_EQ(word(on, 0), 2006);
    EXPECT_EQ(word(on, 4), 0);
}

TEST_F(BlobFixture, ReadingTakesTheHeaderAndTheRecord)
{
    module.m_record.gain = 0.5f;
    auto data = blob(11);
    setWord(data, 0, 1);  // only 2006 means on
    setWord(data, 4, 2006);
    setFloat(data, 8, 3.0f);
    // Differs from the 0.5 in the blob, so the later check proves that the record was read.
    module.m_record.gain = 1.0f;

    const int callsBefore = module.presetBlockCalls;
    EXPECT_TRUE(module.setModulePreset(data.data(), static_cast<int>(data.size()), 11));
    EXPECT_FALSE(module.isEnabled());
    EXPECT_EQ(module.getChannelMode(), 1);
    // A level becomes a gain by exp(level / 8.656): 3.0 gives about 1.414.
    EXPECT_FLOAT_EQ(module.getOutputGain(), expf(3.0f / 8.656f));
    EXPECT_EQ(module.m_record.gain, 0.5f);
    EXPECT_EQ(module.presetBlockCalls, callsBefore + 1);  // no defaults step for the right size
}

TEST_F(BlobFixture, StoredLevelsAreSanitised)
{
    struct Case
    {
        float stored;
        float level;
        float gain;
        bool active;
    };
    // Infinity and NaN both become 0.5, a denormal becomes 0 and leaves the level inactive, while
    // the lowest float is kept as it is and its exponential underflows to gain 0.
    const Case cases[] = {
        {std::numeric_limits<float>::infinity(), 0.5f, expf(0.5f / 8.656f), true},
        {std::numeric_limits<float>::quiet_NaN(), 0.5f, expf(0.5f / 8.656f), true},
        {1e-40f, 0.0f, 1.0f, false},
        {-3.4028235e38f, -3.4028235e38f, 0.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        auto data = blob(11);
        setFloat(data, 8, c.stored);
        ASSERT_TRUE(module.setModulePreset(data.data(), static_cast<int>(data.size()), 11));
        EXPECT_EQ(static_cast<float>(module.getOutputLevel()), c.level);
        EXPECT_FLOAT_EQ(module.getOutputGain(), c.gain);
        EXPECT_EQ(module.isOutputLevelActive(), c.active);
    }
}

TEST_F(BlobFixture, ShorterBlobLeavesTheDefaultsButTakesTheHeader)
{
    module.m_record.gain = 0.25f;
    auto data = blob(10);
    setWord(data, 0, 0);
    setWord(data, 4, 2006);
    // 104 bytes remain, 96 of them for a 100-byte record. The header is still complete, so it is
    // applied even though the call answers false.
    data.resize(data.size() - 4);
    // The blob holds 0.25, the module 0.75 and the defaults 1.0, so the result tells which source
    // won.
    module.m_record.gain = 0.75f;
    // The stored settings are lost, so the answer is no.
    EXPECT_FALSE(module.setModulePreset(data.data(), static_cast<int>(data.size()), 10));
    EXPECT_EQ(module.m_record.gain, 1.0f);  // the defaults
    EXPECT_EQ(module.lastPresetBlockSize, 0);
    EXPECT_FALSE(module.isEnabled());
    EXPECT_EQ(module.getChannelMode(), 1);
}

TEST_F(BlobFixture, LongerBlobGetsDefaultsFirstThenItsWholeData)
{
    module.m_record.gain = 0.25f;
    auto data = blob(10);
    // The 112 bytes less the 8-byte header leave 104 for the module, all of which it is handed
    // after the defaults call.
    data.resize(data.size() + 4, 0xAB);
    const int callsBefore = module.presetBlockCalls;
    EXPECT_TRUE(module.setModulePreset(data.data(), static_cast<int>(data.size()), 10));
    EXPECT_EQ(module.presetBlockCalls, callsBefore + 2);
    EXPECT_EQ(module.lastPresetBlockSize, 104);
    EXPECT_EQ(module.m_record.gain, 0.25f);
}

TEST_F(BlobFixture, DamagedOrForeignBlobsAreRefusedUntouched)
{
    module.setChannelMode(1);
    module.setBool(114, false);
    // The first word is a complete 2006 (0xd6, 0x07), which would switch the module on if it were
    // applied before the length check; the second is cut after two bytes.
    const unsigned char tiny[6] = {0xd6, 0x07, 0, 0, 0xd6, 0x07};
    // One byte short of the 44 that precede the record in kind 11.
    std::vector<unsigned char> chainBlob(43, 0);
    EXPECT_FALSE(module.setModulePreset(tiny, 6, 10));
    EXPECT_FALSE(module.setModulePreset(chainBlob.data(), 43, 11));
    EXPECT_FALSE(module.setModulePreset(nullptr, 108, 10));
    auto data = blob(10);
    EXPECT_FALSE(module.setModulePreset(data.data(), static_cast<int>(data.size()), 12));
    EXPECT_FALSE(module.isEnabled());
    EXPECT_EQ(module.getChannelMode(), 1);
}

TEST_F(BlobFixture, ResetKeepsTheChannelModeAndPreparedState)
{
    module.setChannelMode(1);
    module.setFloat(275, 4.0f);
    module.setBool(114, false);
    module.m_record.gain = 0.1f;
    // Prepared before the reset, so the check below shows that the reset does not undo it.
    module.prepare();
    EXPECT_TRUE(module.resetModulePreset());
    EXPECT_EQ(module.getChannelMode(), 1);
    EXPECT_TRUE(module.isPrepared());
    EXPECT_TRUE(module.isEnabled());
    EXPECT_EQ(module.getOutputGain(), 1.0f);
    EXPECT_FALSE(module.isOutputLevelActive());
    EXPECT_EQ(module.m_record.gain, 1.0f);
}
