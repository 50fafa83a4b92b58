/*
 * Checks how a stored filter record becomes a designed filter. Byte images go through readFrom and
 * writeTo, and records built by makeRecord go into setFromRecord, after which the tests read the
 * filter's public fields. Cleaning and limiting of odd numbers must show up in the filter while
 * the record keeps its own bytes. Loading a record replaces parameters and coefficients but leaves
 * the sample history alone, so several tests run samples first and compare the history afterwards.
 */
#include "genfilter_test_support.h"
#include "ovxcFilterRecord.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using F = ovxcGenfilter<double, 1>;

// The arguments start with type, whereas the stored image ends its parameters with it. The
// reserved bytes keep their constructed value of zero.
ovxcFilterRecord makeRecord(int type, float frequency, float gainDb, float q, float levelDb)
{
    ovxcFilterRecord r;
    r.type = type;
    r.frequency = frequency;
    r.gainDb = gainDb;
    r.q = q;
    r.levelDb = levelDb;
    return r;
}

TEST(FilterRecord, StoredImageIsLittleEndianAndPacked)
{
    ovxcFilterRecord zero;
    unsigned char bytes[ovxcFilterRecord::kSize];
    // The 0xAB fill makes a byte that writeTo skipped show up as non-zero.
    std::memset(bytes, 0xAB, sizeof bytes);
    zero.writeTo(bytes);
    for (unsigned char b : bytes)
        EXPECT_EQ(b, 0);

    // A record read from an odd offset of a preset block, field by field.
    unsigned char block[1 + ovxcFilterRecord::kSize + 3] = {};
    // Each value is stored low byte first: 00 00 7A 44 is 0x447A0000, which is 1.953125 x 2^9 =
    // 1000. Four floats, the type and sixteen reserved bytes make 36 bytes with no padding.
    const unsigned char image[ovxcFilterRecord::kSize] = {
        0x00, 0x00, 0x7A, 0x44,  // 1000.0f
        0x00, 0x00, 0xC0, 0xC0,  // -6.0f
        0x00, 0x00, 0x00, 0x3F,  // 0.5f
        0xFF, 0xFF, 0x7F, 0xFF,  // lowest float: silence
        0x0B, 0x00, 0x00, 0x00,  // type 11
        1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::memcpy(block + 1, image, sizeof image);
    const ovxcFilterRecord r = ovxcFilterRecord::readFrom(block + 1);
    EXPECT_EQ(r.frequency, 1000.0f);
    EXPECT_EQ(r.gainDb, -6.0f);
    EXPECT_EQ(r.q, 0.5f);
    EXPECT_EQ(r.levelDb, ovxSilenceDb);
    EXPECT_EQ(r.type, 11);
    EXPECT_EQ(r.reserved[15], 16);

    // Written back byte for byte, reserved bytes included.
    unsigned char out[ovxcFilterRecord::kSize];
    r.writeTo(out);
    EXPECT_EQ(std::memcmp(out, image, sizeof image), 0);
}

TEST(FilterRecord, OffRecordGivesTransparentDefault)
{
    const ovxcFilterRecord off;
    F f(4, 96000);
    // Leaves a non-zero output in the history, so the later y1 comparison can tell keeping it from
    // clearing it.
    f.processBiquad(1.0, 0);
    const double y1 = f.y1[0];
    f.setFromRecord(96000, &off);
    EXPECT_EQ(f.type, 2);
    EXPECT_EQ(f.sampleRate, 44100);  // the rate passed in is replaced by the default's
    EXPECT_EQ(f.frequency, 1000);
    EXPECT_EQ(f.level, 1);
    EXPECT_EQ(f.q, 0.5);
    EXPECT_EQ(f.y1[0], y1);
    F fresh(2, 44100);
    // Transparency is measured on a filter with empty history; f still holds the impulse, whose
    // tail would be added to its output.
    fresh.setDefaults(false);
    EXPECT_DOUBLE_EQ(f.nb0, fresh.nb0);
    for (double x : {0.25, -1.0, 0.5})
        EXPECT_NEAR(fresh.processBiquad(x, 0), x, 1e-12);

    // A missing record is treated as off rather than read through.
    F g(4, 48000);
    g.setFromRecord(48000, nullptr);
    EXPECT_EQ(g.type, 2);
    EXPECT_EQ(g.level, 1);
}

TEST(FilterRecord, LevelsFromDb)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float levelDb; double level; };
    // The levels follow exp(dB / 8.656), not 10^(dB / 20): 6 dB gives 2.0000274 instead of
    // 1.9952623. The lowest float means silence, yet minus infinity is cleaned to 0.5 dB like NaN.
    const Case cases[] = {
        {0.0f, 1.0},
        {6.0f, 2.0000274},
        {-6.0f, 0.49999318},
        {ovxSilenceDb, 0.0},
        {nan, 1.0594643},        // sanitised to 0.5 dB
        {1e-40f, 1.0},           // subnormal: 0 dB
        {-std::numeric_limits<float>::infinity(), 1.0594643},
    };
    for (const Case& c : cases)
    {
        const ovxcFilterRecord r = makeRecord(1, 1000, 3, 1, c.levelDb);
        F f;
        f.setFromRecord(44100, &r);
        EXPECT_NEAR(f.level, c.level, 1e-6) << c.levelDb;
        ovxcGenfilter<float, 0> g;
        g.setFromRecord(44100, &r);
        EXPECT_NEAR(g.level, c.level, 1e-6) << c.levelDb;
    }
}

TEST(FilterRecord, NumbersAreSanitisedAndLimitedInTheFilterOnly)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { int type; float frequency, gainDb, q; double wantFrequency, wantGain, wantQ, wantSlope; };
    // The frequency ceiling is 0.49f x 44100 = 21609.0004. NaN and infinity become 0.5 in
    // whichever field holds them. A Q of 0 is raised to 0.05, but slope follows the unraised
    // value: 0 for type 4, and 0.5 for the shelf, where it is clamped.
    const Case cases[] = {
        {4, 30000, 0, 1, 21609.000420570374, 0, 1, 1},
        {4, 1000, 1e-40f, 0, 1000, 0, 0.05000000074505806, 0},
        {2, 1000, 3, 0, 1000, 3, 0.05000000074505806, 0.5},
        {4, inf, 0, 1, 0.5, 0, 1, 1},
        {1, 500, -inf, 2, 500, 0.5, 2, 2},
        {3, 500, 2, std::numeric_limits<float>::quiet_NaN(), 500, 2, 0.5, 0.5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " f " << c.frequency << " g " << c.gainDb);
        const ovxcFilterRecord r = makeRecord(c.type, c.frequency, c.gainDb, c.q, 0);
        // Compared as bytes later, because a NaN field would never equal itself.
        const ovxcFilterRecord copy = r;
        F f;
        f.setFromRecord(44100, &r);
        EXPECT_EQ(f.frequency, c.wantFrequency);
        EXPECT_EQ(f.gainDb, c.wantGain);
        EXPECT_EQ(f.q, c.wantQ);
        EXPECT_EQ(f.slope, c.wantSlope);
        EXPECT_EQ(f.sampleRate, 44100);
        EXPECT_TRUE(f.coefficientsValid);
        EXPECT_EQ(std::memcmp(&r, &copy, sizeof r), 0);  // the record is only read
    }
}

TEST(FilterRecord, MatchesTheSetterRouteAndIgnoresReserved)
{
    ovxcFilterRecord a = makeRecord(2, 160, 6, 0.7f, 0);
    ovxcFilterRecord b = a;
    for (int i = 0; i < 16; ++i)
        b.reserved[i] = static_cast<std::uint8_t>(0xF0 + i);

    F fa, fb;
    fa.setFromRecord(44100, &a);
    fb.setFromRecord(44100, &b);
    for (auto field : {&F::nb0, &F::nb1, &F::nb2, &F::na1, &F::na2, &F::pole, &F::gain0, &F::gain1})
        EXPECT_EQ(fa.*field, fb.*field);

    // The worked low shelf from the design table.
    EXPECT_NEAR(fa.nb0, 1.00672857, 1e-9);
    EXPECT_NEAR(fa.pole, 0.9774623888, 1e-9);
    EXPECT_NEAR(fa.gain1, -0.9663217135, 1e-9);
}

TEST(FilterRecord, RepeatedCallsAreIdenticalAndKeepHistory)
{
    const ovxcFilterRecord r = makeRecord(5, 120, 0, 0.7f, -3);
    F f;
    f.setFromRecord(48000, &r);
    f.processBiquad(0.8, 0);
    f.processBiquad(-0.3, 1);
    const F snapshot = f;
    // Clearing the flag by hand reveals whether the second, identical call runs the design.
    f.coefficientsValid = false;
    f.setFromRecord(48000, &r);
    EXPECT_TRUE(f.coefficientsValid);  // no change test: designed again
    EXPECT_EQ(f.nb0, snapshot.nb0);
    EXPECT_EQ(f.na1, snapshot.na1);
    EXPECT_EQ(f.x1[0], snapshot.x1[0]);
    EXPECT_EQ(f.y1[1], snapshot.y1[1]);
}

TEST(FilterRecord, UnknownTypeKeepsPreviousBiquad)
{
    // The two values lie just above and well below the known range of 1 to 11. The record's 500 Hz
    // differs from the constructor's 1000 Hz, so a design that ran by mistake would move nb0.
    for (int badType : {12, -1})
    {
        F f(4, 44100);
        const double nb0 = f.nb0, na1 = f.na1;
        const ovxcFilterRecord r = makeRecord(badType, 500, 3, 1, 0);
        f.setFromRecord(44100, &r);
        EXPECT_EQ(f.type, badType);
        EXPECT_FALSE(f.coefficientsValid);
        EXPECT_EQ(f.nb0, nb0);
        EXPECT_EQ(f.na1, na1);
        EXPECT_EQ(f.gain0, 1.0);
    }
}

} // namespace
