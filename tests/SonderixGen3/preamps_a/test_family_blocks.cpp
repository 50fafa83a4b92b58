// The family preset blocks: each default a module of the family writes, read at its byte offset in
// the stored image (so a misplaced field fails as well as a wrong value), the bytes no default names
// kept, and the differences between the preamp's, the power amp's and the amp model's defaults.

#include "Snd3FamilyBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

template <typename Block>
Bytes imageOf(const Block& block)
{
    Bytes bytes(sizeof(Block));
    std::memcpy(bytes.data(), &block, sizeof(Block));
    return bytes;
}

float floatAt(const Bytes& b, std::size_t at)
{
    float v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

std::int32_t intAt(const Bytes& b, std::size_t at)
{
    std::int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// One expected field: a block offset and its float or int32 value.
struct Field
{
    std::size_t at;
    bool isInt;
    double value;
};
Field f(std::size_t at, double v) { return {at, false, v}; }
Field i(std::size_t at, std::int32_t v) { return {at, true, double(v)}; }

void expectFields(const Bytes& b, const std::vector<Field>& fields, const char* what)
{
    for (const Field& field : fields)
    {
        if (field.isInt)
            EXPECT_EQ(intAt(b, field.at), std::int32_t(field.value)) << what << " at byte " << field.at;
        else
            EXPECT_FLOAT_EQ(floatAt(b, field.at), float(field.value)) << what << " at byte " << field.at;
    }
}

// The offsets where two images differ.
std::vector<std::size_t> differences(const Bytes& a, const Bytes& b)
{
    std::vector<std::size_t> at;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k] != b[k])
            at.push_back(k);
    return at;
}

bool allWithin(const std::vector<std::size_t>& offsets, std::size_t from, std::size_t to)
{
    for (std::size_t k : offsets)
        if (k < from || k >= to)
            return false;
    return true;
}

// A tube record's fields at a record offset r: type, Co, VPP, Rk, Ck, Rp, Rg.
std::vector<Field> tube(std::size_t r, std::int32_t type, double co, double vpp, double rk, double ck, double rp, double rg)
{
    return {i(r, type), f(r + 24, co), f(r + 40, vpp), f(r + 88, rk), f(r + 92, ck), f(r + 96, rp), f(r + 112, rg)};
}

std::vector<Field> operator+(std::vector<Field> a, const std::vector<Field>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Writing the defaults over a block full of 0xA5 bytes: the defaults again give the same image, and
// `untouched` ranges keep 0xA5.
template <typename Block, typename Write>
void expectDefaultsKeepUnnamedBytes(Write write, const std::vector<std::pair<std::size_t, std::size_t>>& untouched)
{
    Block block;
    std::memset(static_cast<void*>(&block), 0xA5, sizeof block);
    write(block);
    const Bytes once = imageOf(block);
    write(block);
    EXPECT_EQ(imageOf(block), once) << "the defaults written twice differ from once";
    for (auto [from, to] : untouched)
        for (std::size_t k = from; k < to; ++k)
            ASSERT_EQ(once[k], 0xA5) << "byte " << k << " has no default and was written";
}
}  // namespace

TEST(FamilyBlocks, ConstructionZeroesEveryByte)
{
    for (const Bytes& b : {imageOf(velkorTorrentPreset()), imageOf(GlowcrestPresetBlock()), imageOf(Heron25PresetBlock()),
                           imageOf(velkorKRQPreset())})
        for (std::uint8_t byte : b)
            ASSERT_EQ(byte, 0);
}

TEST(FamilyBlocks, TorrentPreampDefaults)
{
    velkorTorrentPreset block;
    block.writePreampDefaults();
    const Bytes b = imageOf(block);
    const double keep = 1.0;  // the type default of Ck for a triode
    expectFields(b,
                 std::vector<Field>{i(0, 2006), f(544, 5), f(548, 5), f(2140, 7), f(2144, 10), f(2148, 5), f(2152, 10),
                                    f(2236, 1), f(2240, 0), i(2320, 0), i(2324, 0), i(2328, 0)}
                     // tone stack: knobs, type 11, switch 2006, the copied post knob 5
                     + std::vector<Field>{f(1992, 5), f(1996, 5), f(2000, 5), i(2008, 11), i(2012, 2006), f(2016, 5)}
                     // power supply type 4, capacitor 5; transformer 5 / 10 / 14000 / 0.05 / 0.5 / 0.0003
                     + std::vector<Field>{i(2156, 4), f(2164, 0.02), f(2168, 0.0008), f(2172, 5), i(2176, 2006),
                                          f(2180, 0.1), i(2244, 5), f(2248, 10), f(2252, 14000), f(2256, 0.05),
                                          f(2260, 0.5), f(2264, 0.0003)}
                     // signal stage: input gain 1, first output filter 200 Hz +4 dB Q 0.5 low shelf
                     + std::vector<Field>{f(2332, 1), f(2332 + 112, 200), f(2332 + 116, 4), f(2332 + 120, 0.5),
                                          f(2332 + 124, 0), i(2332 + 128, 2), i(2332 + 232, 0)}
                     + tube(4, 1, 13, 340, 1.82, 1.0, 220, 68) + tube(184, 1, 7, 340, 1.82, 1.5, 100, 470)
                     + tube(364, 1, 7, 340, 1.82, 23, 100, 470) + tube(552, 1, 10, 340, 39, keep, 100, 3)
                     + std::vector<Field>{i(552 + 124, 2006), f(552 + 72, 3)}
                     + tube(732, 1, 6, 380, 1.82, 1.0, 220, 220) + std::vector<Field>{f(732 + 116, -21)}
                     + tube(912, 1, 3, 380, 2.2, keep, 220, 80) + std::vector<Field>{i(912 + 124, 2006), f(912 + 116, -6), f(912 + 72, 2)}
                     + tube(1092, 1, 20, 380, 2.2, keep, 100, 300) + std::vector<Field>{i(1092 + 124, 2006), f(1092 + 72, 3)}
                     + tube(1272, 1, 4, 380, 3.3, 0.0047, 68, 80) + std::vector<Field>{f(1272 + 116, -4.7)}
                     + tube(1452, 1, 19.5, 480, 1.0, keep, 82, 27)
                     + std::vector<Field>{f(1452 + 116, -12), i(1452 + 124, 2006), f(1452 + 72, 2), f(1452 + 84, 1)}
                     + tube(1632, 1, 10.5, 480, 1.0, keep, 100, 27)
                     + std::vector<Field>{f(1632 + 116, -12), i(1632 + 124, 2006), f(1632 + 72, 2), f(1632 + 84, 1)}
                     + std::vector<Field>{i(1812, 10), f(1812 + 40, 480), f(1812 + 96, 4), f(1812 + 88, 0),
                                          f(1812 + 92, 0.01), i(1812 + 60, 2), f(1812 + 56, 0.25)},
                 "Torrent preamp");
    // The large-cap stage is the small-cap stage with another cathode capacitor.
    EXPECT_TRUE(allWithin(differences(Bytes(b.begin() + 184, b.begin() + 364), Bytes(b.begin() + 364, b.begin() + 544)),
                          92, 96));
    expectDefaultsKeepUnnamedBytes<velkorTorrentPreset>([](velkorTorrentPreset& x) { x.writePreampDefaults(); },
                                                        {{2576, 2704}, {1992 + 28, 2140}, {2244 + 24, 2320}, {2156 + 28, 2236}});
}

TEST(FamilyBlocks, TubeRecordsInBlockOrder)
{
    // The Torrent's records are not contiguous (the gain knobs lie after the third); the others are.
    velkorTorrentPreset torrent;
    const std::size_t torrentAt[] = {4, 184, 364, 552, 732, 912, 1092, 1272, 1452, 1632, 1812};
    for (int k = 0; k < velkorTorrentPreset::kTubeCount; ++k)
        EXPECT_EQ(reinterpret_cast<const char*>(torrent.tube(k)) - reinterpret_cast<const char*>(&torrent),
                  std::ptrdiff_t(torrentAt[k]));
    EXPECT_EQ(torrent.tube(-1), nullptr);
    EXPECT_EQ(torrent.tube(velkorTorrentPreset::kTubeCount), nullptr);
    velkorKRQPreset krq;
    EXPECT_EQ(&krq.tubes()[velkorKRQPreset::kTubeCount - 1], &krq.tubeOutput);
    GlowcrestPresetBlock glowcrest;
    EXPECT_EQ(&glowcrest.tubes()[GlowcrestPresetBlock::kTubeCount - 1], &glowcrest.outputTube);
}

TEST(FamilyBlocks, TorrentPowerAmpAndAmpDiffer)
{
    velkorTorrentPreset pre, power, amp;
    pre.writePreampDefaults();
    power.writePowerAmpDefaults();
    amp.writeAmpDefaults();
    const Bytes p = imageOf(power);
    // The power amp leaves the preamp's tube records zero, drives its output class to 0.99 and its
    // input gain to 10.
    for (std::size_t k = 4; k < 544; ++k)
        ASSERT_EQ(p[k], 0) << k;
    for (std::size_t k = 552; k < 1452; ++k)
        ASSERT_EQ(p[k], 0) << k;
    expectFields(p, {f(1812 + 56, 0.99), f(2332, 10), f(2332 + 112, 200), f(544, 5), f(2140, 7), i(0, 2006)}, "power");
    // The amp model: the input stage of the other tube family, and the output class 0.99.
    const std::vector<std::size_t> ampDiff = differences(imageOf(pre), imageOf(amp));
    for (std::size_t k : ampDiff)
        EXPECT_TRUE((k >= 4 && k < 184) || (k >= 1812 + 56 && k < 1812 + 60)) << k;
    EXPECT_EQ(intAt(imageOf(amp), 4 + 152), ovxcTubeRecord::kModelVersion35);
}

TEST(FamilyBlocks, GlowcrestColumns)
{
    GlowcrestPresetBlock pre;
    pre.writePreampDefaults();
    const Bytes b = imageOf(pre);
    expectFields(b,
                 std::vector<Field>{i(1440, 2006), f(1444, 6), f(1448, 4), f(1452, 10), i(1460, 18), i(1592, 2006),
                                    f(1596, 10), f(1600, 6), f(1604, 4), f(1608, 7), i(1616, 19), f(1748, 5),
                                    f(1752, 5), i(1756, 0), i(1760, 0), f(1764, 5), f(1768, 5), i(1772, 4),
                                    f(1788, 5), f(1852, 1), f(1856, 1), f(1860, 0)}
                     + std::vector<Field>{i(1864, 5), f(1868, 10), f(1872, 10000), f(1876, 0.05), f(1880, 0.31),
                                          f(1884, 0.0003)}
                     + std::vector<Field>{f(1940, 1680000), f(1944, 1000000), f(1948, 5), f(1952, 1e-9),
                                          f(1956, 0), f(1960, 1000), f(1964, 10), f(1968, -3.5), f(1988, 0.02)}
                     + std::vector<Field>{i(2232 + 256, 2006), i(2232 + 260, 2006), f(2232 + 264, 0),
                                          f(2232 + 276, 750), f(2232 + 284, 330), f(2232 + 292, 730)}
                     + tube(0, 1, 17, 340, 1.5, 22, 150, 50) + tube(180, 1, 12, 340, 2.2, 1.0, 150, 1)
                     + std::vector<Field>{i(180 + 124, 2006), f(360 + 92, 0.47), i(360 + 124, 0)}
                     + tube(540, 1, 5, 340, 1.5, 1.0, 150, 1) + std::vector<Field>{i(540 + 124, 2006)}
                     + tube(720, 1, 25, 380, 1.5, 22, 100, 260) + tube(900, 1, 2, 380, 1.5, 22, 400, 1)
                     + tube(1080, 1, 2, 380, 1.5, 1.0, 100, 1) + std::vector<Field>{i(1080 + 124, 2006), i(1080 + 144, 2006)}
                     + std::vector<Field>{i(1260, 10), f(1260 + 40, 480), f(1260 + 56, 0.25), i(1260 + 60, 2),
                                          f(1260 + 88, 0), f(1260 + 92, 0.01), f(1260 + 96, 4)},
                 "Glowcrest preamp");
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 2232), "Amps/Glowcrest.ewav");
    EXPECT_EQ(differences(Bytes(b.begin() + 180, b.begin() + 360), Bytes(b.begin() + 360, b.begin() + 540)),
              (std::vector<std::size_t>{92, 93, 94, 95, 124, 125}));
    expectDefaultsKeepUnnamedBytes<GlowcrestPresetBlock>([](GlowcrestPresetBlock& x) { x.writePreampDefaults(); },
                                                         {{2568, 2696}, {1972, 1988}, {1864 + 24, 1940}, {1772 + 28, 1852},
                                                          {1444 + 24, 1592}, {2232 + 296, 2568}});

    GlowcrestPresetBlock power;
    power.writePowerAmpDefaults();
    const Bytes p = imageOf(power);
    for (std::size_t k = 0; k < 900; ++k)
        ASSERT_EQ(p[k], 0) << k;
    expectFields(p, {f(1988, 10), f(900 + 96, 400), f(1260 + 56, 0.25)}, "Glowcrest power amp");

    GlowcrestPresetBlock amp;
    amp.writeAmpDefaults();
    expectFields(imageOf(amp),
                 {f(1444, 8), f(1448, 4), f(1452, 6), f(1596, 2), f(1764, 10), f(1768, 10), f(1988, 0.08),
                  f(1772 + 8, 0.005), f(1772 + 12, 0.0008), f(1772 + 16, 15), f(1772 + 24, 0), f(2232 + 264, 5),
                  f(0 + 40, 380), f(720 + 40, 420), f(900 + 40, 420), f(900 + 96, 220), f(1080 + 88, 40),
                  f(1260 + 56, 0.99), i(0 + 152, ovxcTubeRecord::kModelVersion35)},
                 "Glowcrest amp");
}

TEST(FamilyBlocks, Heron25Columns)
{
    Heron25PresetBlock pre, power, amp;
    pre.writePreampDefaults();
    power.writePowerAmpDefaults();
    amp.writeAmpDefaults();
    const Bytes b = imageOf(pre);
    expectFields(b,
                 std::vector<Field>{i(0, 2006), f(4, 5), f(8, 5), f(12, 5), i(376, 0), f(1280, 7), f(1284, 5),
                                    f(1288, 7), i(1296, 12), i(1428, 4), f(1444, 5), f(1508, 1), f(1512, 0),
                                    i(1516, 5), f(1520, 10), f(1524, 12000), f(1528, 0.05), f(1532, -1),
                                    f(1536, 0.0003), i(1592 + 260, 2006), f(1592 + 264, 0), f(1928, 0.17)}
                     + tube(16, 16, 4, 260, 1.5, 22, 150, 68) + tube(196, 16, 10, 275, 1.5, 22, 150, 190)
                     + tube(380, 16, 150, 260, 1.5, 0.47, 150, 0) + tube(560, 16, 10, 275, 1.0, 22, 100, 0)
                     + tube(740, 16, 10, 275, 1.5, 22, 100, 0) + std::vector<Field>{i(740 + 124, 2006)}
                     + tube(920, 16, 30, 275, 1.5, 1.0, 68, 0) + std::vector<Field>{i(920 + 124, 2006), i(920 + 144, 2006)}
                     + std::vector<Field>{i(1100, 8), f(1100 + 36, 0.75), f(1100 + 40, 332), f(1100 + 56, 0.99),
                                          i(1100 + 60, 2), f(1100 + 88, 0), f(1100 + 92, 0.01), f(1100 + 96, 1.0)},
                 "Heron25 preamp");
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 1592), "Amps/Heron 25 spring.ewav");
    // The three columns differ in the input gain, and the amp model in its input stage's family.
    EXPECT_TRUE(allWithin(differences(b, imageOf(power)), 1928, 1932));
    EXPECT_FLOAT_EQ(power.signalIO.nominalInputLevel, 10.0f);
    EXPECT_TRUE(allWithin(differences(b, imageOf(amp)), 16, 196));
    expectDefaultsKeepUnnamedBytes<Heron25PresetBlock>([](Heron25PresetBlock& x) { x.writePreampDefaults(); },
                                                       {{2172, 2300}, {1280 + 20, 1428}, {1516 + 24, 1592}, {1592 + 296, 1928}});
    for (int k = 0; k < Heron25PresetBlock::kTubeCount; ++k)
        EXPECT_NE(pre.tube(k), nullptr);
    EXPECT_EQ(pre.tube(7), nullptr);
    EXPECT_EQ(pre.tube(6), &pre.outputTube);
}

TEST(FamilyBlocks, KRQColumns)
{
    velkorKRQPreset pre, amp;
    pre.writePreampDefaults();
    amp.writeAmpDefaults();
    const Bytes b = imageOf(pre);
    expectFields(b,
                 std::vector<Field>{i(0, 2006), f(2068, 10), f(2072, 5), f(2076, 5), f(2080, 5), f(2084, 5),
                                    f(2088, 10), f(2092, 5), f(2096, 10), i(2100, 4), f(2116, 5), f(2180, 1),
                                    f(2184, 0), i(2264, 2006), i(2268, 0), i(2272, 0), i(2276, 2006), i(2280, 2006)}
                     + std::vector<Field>{f(1624, 10), f(1628, 7), f(1632, 10), i(1640, 17), f(1772, 10), f(1776, 6),
                                          f(1780, 10), i(1788, 16), f(1920, 10), f(1924, 6), f(1928, 10), i(1936, 15)}
                     + std::vector<Field>{i(2188, -1), f(2192, 10), f(2196, 12000), f(2200, 0.05), f(2204, 0.5),
                                          f(2208, 0.0003), f(2284, 6500), f(2288, 0.7), f(2292, -5), f(2296, 1),
                                          f(2300 + 8, 3), f(2348, 0.2)}
                     + tube(4, 1, 15, 340, 1.5, 22, 150, 50) + tube(184, 1, 140, 340, 1.5, 0.47, 100, 50)
                     + tube(364, 1, 20, 340, 1.5, 22, 150, 1) + tube(544, 1, 80, 340, 1.5, 22, 100, 260)
                     + std::vector<Field>{f(544 + 116, -4)} + tube(724, 1, 5, 340, 1.5, 22, 100, 1)
                     + tube(904, 1, 30, 340, 1.5, 0.01, 100, 1) + tube(1084, 1, 19.5, 480, 1, 1.0, 82, 27)
                     + std::vector<Field>{f(1084 + 116, -12), i(1084 + 124, 2006), f(1084 + 84, 1)}
                     + tube(1264, 1, 10.5, 480, 1, 1.0, 100, 27)
                     + std::vector<Field>{f(1264 + 116, -12), i(1264 + 124, 2006), f(1264 + 84, 1)}
                     + std::vector<Field>{i(1444, 15), f(1444 + 40, 480), f(1444 + 88, 0), f(1444 + 92, 0.01),
                                          f(1444 + 96, 4), i(1444 + 60, 2), f(1444 + 56, 0.25)},
                 "KRQ preamp");
    const std::vector<std::size_t> ampDiff = differences(b, imageOf(amp));
    for (std::size_t k : ampDiff)
        EXPECT_TRUE((k >= 4 && k < 184) || (k >= 1444 + 56 && k < 1444 + 60)) << k;
    EXPECT_FLOAT_EQ(amp.tubeOutput.pushPullClass, 0.99f);
    expectDefaultsKeepUnnamedBytes<velkorKRQPreset>([](velkorKRQPreset& x) { x.writePreampDefaults(); },
                                                    {{2592, 2720}, {2300 + 32, 2348}, {2100 + 28, 2180}, {2188 + 24, 2264},
                                                     {1624 + 20, 1772}});
}
