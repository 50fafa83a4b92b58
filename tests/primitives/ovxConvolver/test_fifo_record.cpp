// The sample FIFO and the impulse-response settings record.

#include "IRSettings.h"
#include "ovxFifo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// Pins down the behaviour of a sample queue, run for both float and double, and of a fixed-size
// settings record stored as raw bytes. In the queue, write appends behind the valid samples, while
// read and discard take from the front and move the rest down, so data() starts at the oldest
// sample. The record tests track which bytes setDefaults leaves alone, then send the record
// through its byte image and back.
template <typename T>
class FifoTest : public ::testing::Test
{
};
using FifoTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FifoTest, FifoTypes);

TYPED_TEST(FifoTest, ResetPrimesZerosAndKeepsSlackEvenForCapacityZero)
{
    ovxFifo<TypeParam> fifo;
    EXPECT_EQ(fifo.fill, 0);
    EXPECT_EQ(fifo.capacity(), 0);
    fifo.reset(768, 768);
    EXPECT_EQ(fifo.fill, 768);
    EXPECT_EQ(fifo.capacity(), 768);
    // Aligned 256-bit vector loads and stores need a 32-byte boundary.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(fifo.data()) % 32, 0u);
    for (int i = 0; i < 768; ++i)
        ASSERT_EQ(fifo.data()[i], TypeParam(0));
    fifo.reset(0, 0);
    EXPECT_NE(fifo.data(), nullptr);   // 32 samples allocated, capacity 0
    EXPECT_EQ(fifo.capacity(), 0);
    const TypeParam one = 1;
    fifo.write(&one, 1);   // the first non-empty write grows
    EXPECT_EQ(fifo.capacity(), 1 + 1024);
    fifo.reset(10, 20);    // a fill above the capacity grows to it
    EXPECT_EQ(fifo.fill, 20);
    // Only a lower bound: the preceding write had already grown the storage to 1025, and reset may
    // keep the larger block.
    EXPECT_GE(fifo.capacity(), 20);
}

TYPED_TEST(FifoTest, WriteGrowsByTheSlackAndKeepsEverySample)
{
    ovxFifo<TypeParam> fifo;
    fifo.reset(8, 0);
    std::vector<TypeParam> values = {1, 2, 3, 4, 5, 6, 7, 8};
    fifo.write(values.data(), 6);
    fifo.discard(2);   // 3 4 5 6 valid, stale values behind them
    const TypeParam stale = fifo.data()[5];
    fifo.write(values.data(), 5);   // 4 + 5 = 9 > 8: grows to 9 + 1024
    EXPECT_EQ(fifo.capacity(), 9 + 1024);
    EXPECT_EQ(fifo.fill, 9);
    const TypeParam expected[] = {3, 4, 5, 6, 1, 2, 3, 4, 5};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(fifo.data()[i], expected[i]) << i;
    (void)stale;
    // Samples 9 to 1032 are the new slack, which growth must zero rather than leave uninitialised.
    for (int i = 9; i < fifo.capacity(); ++i)
        ASSERT_EQ(fifo.data()[i], TypeParam(0)) << i;
    fifo.write(nullptr, 3);   // a null source appends zeros
    EXPECT_EQ(fifo.fill, 12);
    EXPECT_EQ(fifo.data()[11], TypeParam(0));
}

TYPED_TEST(FifoTest, ReadTakesTheFrontAndShortReadsChangeNothing)
{
    ovxFifo<TypeParam> fifo;
    fifo.reset(16, 0);
    const TypeParam values[] = {1, 2, 3, 4, 5};
    fifo.write(values, 5);
    // The nines are a marker: a refused read must leave them in place, with no partial copy of the
    // five held samples.
    TypeParam out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    fifo.read(out, 6);   // only 5 held
    EXPECT_EQ(fifo.fill, 5);
    EXPECT_EQ(out[0], TypeParam(9));
    fifo.read(out, 2);
    EXPECT_EQ(out[0], TypeParam(1));
    EXPECT_EQ(out[1], TypeParam(2));
    EXPECT_EQ(fifo.fill, 3);
    // After 1 and 2 are taken, 3 has moved to index 0.
    EXPECT_EQ(fifo.data()[0], TypeParam(3));
    fifo.read(nullptr, 1);   // dropped
    EXPECT_EQ(fifo.data()[0], TypeParam(4));
    fifo.discard(fifo.fill);
    EXPECT_EQ(fifo.fill, 0);
}

TYPED_TEST(FifoTest, RestartPrimesInPlaceWithoutAllocating)
{
    ovxFifo<TypeParam> fifo;
    // Capacity 2000 exceeds the 768 primed below, so restart has no cause to allocate and the
    // pointer must stay the same.
    fifo.reset(2000, 0);
    const TypeParam* before = fifo.data();
    const TypeParam one = 1;
    fifo.write(&one, 1);
    fifo.restart(768);
    EXPECT_EQ(fifo.data(), before);
    EXPECT_EQ(fifo.fill, 768);
    // The 1 written earlier stood at this index, so restart has to clear old samples as well as
    // set the fill.
    EXPECT_EQ(fifo.data()[0], TypeParam(0));
}

// ---- the settings record ------------------------------------------------------------------------------

TEST(IRSettingsRecord, DefaultsLeaveTheOldNameTailAndTheReservedBytes)
{
    IRSettings record;
    // A recognisable pattern in every byte shows afterwards which ones setDefaults did not write.
    std::memset(&record, 0x5A, sizeof(record));
    std::memcpy(record.name, "A much longer old impulse name.ewav", 36);
    IRSettings::setDefaults(record);
    EXPECT_STREQ(record.name, "Default.ewav");
    // "Default.ewav" takes 12 characters and a terminator, bytes 0 to 12, so the old text survives
    // from byte 13.
    EXPECT_EQ(std::string(record.name + 13), " old impulse name.ewav");   // behind the new terminator
    EXPECT_EQ(record.pathMode, 2006);
    EXPECT_EQ(record.halfRate, 2006);
    EXPECT_EQ(record.mix, 0.0f);
    EXPECT_EQ(record.reserved, 0);
    EXPECT_EQ(record.lowGainDb, 0.0f);
    EXPECT_EQ(record.lowFrequency, 750.0f);
    EXPECT_EQ(record.midFrequency, 330.0f);
    EXPECT_EQ(record.highFrequency, 730.0f);
    for (std::uint8_t byte : record.tail)
        ASSERT_EQ(byte, 0x5A);

    // The stored image, byte for byte.
    std::uint8_t bytes[IRSettings::kSize];
    record.writeTo(bytes);
    std::int32_t word;
    std::memcpy(&word, bytes + 260, 4);
    EXPECT_EQ(word, 2006);
    float f;
    std::memcpy(&f, bytes + 284, 4);
    EXPECT_EQ(f, 330.0f);
    const IRSettings back = IRSettings::readFrom(bytes);
    // Comparing all the bytes also covers the old name tail and the 0x5A bytes, which must survive
    // the round trip.
    EXPECT_EQ(std::memcmp(&back, &record, IRSettings::kSize), 0);
}

TEST(IRSettingsRecord, NamesAreReadAndWrittenWithinTheField)
{
    IRSettings record{};
    std::string name;
    EXPECT_TRUE(record.writeName("Amps/Glowcrest.ewav"));
    EXPECT_TRUE(record.readName(name));
    EXPECT_EQ(name, "Amps/Glowcrest.ewav");
    // 255 characters is the longest name accepted, as the terminator needs a byte too.
    EXPECT_TRUE(record.writeName(std::string(255, 'x')));
    EXPECT_TRUE(record.readName(name));
    EXPECT_EQ(name.size(), 255u);
    EXPECT_FALSE(record.writeName(std::string(256, 'y')));   // refused, field unchanged
    EXPECT_TRUE(record.readName(name));
    EXPECT_EQ(name, std::string(255, 'x'));
    std::memset(record.name, 'z', sizeof(record.name));       // a stored name without a terminator
    EXPECT_FALSE(record.readName(name));
    // A failed read empties the output string, so the 255 x's from the previous read cannot pass
    // for a result.
    EXPECT_TRUE(name.empty());
}
