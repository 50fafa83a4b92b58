// The stored tube record: its byte layout, the reader and writer, the tube type list, and the
// default records of both stage families, byte for byte.

#include "ovxcTube3.h"
#include "ovxcTube35.h"
#include "ovxcTubeRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <cstring>
#include <vector>

namespace {

// A little-endian record image written field by field, the way a preset file holds it.
struct Image
{
    // Starts all zero, so an offset that no test writes, such as 32, 44 or 156 to 179, is expected
    // to hold zero bytes in a default record.
    std::uint8_t bytes[180] = {};
    // Copies the float's bit pattern into an integer and hands it to i(), so both kinds of field
    // share one byte order. 10.0f is 0x41200000 and lands as 00 00 20 41.
    void f(int offset, float v)
    {
        std::uint32_t b;
        std::memcpy(&b, &v, 4);
        i(offset, static_cast<std::int32_t>(b));
    }
    void i(int offset, std::int32_t v)
    {
        const auto u = static_cast<std::uint32_t>(v);
        // Shifting picks bytes by value, lowest first, so the image comes out the same whatever
        // the byte order of the host.
        for (int k = 0; k < 4; ++k)
            bytes[offset + k] = static_cast<std::uint8_t>(u >> (8 * k));
    }
};

// The buffer is zeroed first, so a byte that writeTo left out would read as 0 here.
std::vector<std::uint8_t> written(const ovxcTubeRecord& r)
{
    std::vector<std::uint8_t> out(180);
    r.writeTo(out.data());
    return out;
}

// Everything but the model constants, as both families write it for a triode or a pentode.
Image commonDefaults(std::int32_t type, bool triode, std::int32_t modelVersion)
{
    Image e;
    e.i(0, type);
    e.f(24, 10.0f);
    e.i(28, 5);
    e.f(36, 0.85f);
    e.f(40, 250.0f);
    e.f(56, 0.5f);
    e.i(60, triode ? 0 : 2);
    e.f(64, 0.99f);
    e.f(68, 0.02f);
    e.f(72, 1.0f);
    e.f(76, 1.0f);
    e.f(80, 1.0f);
    // The first of five fields that depend on the kind of tube; the others are at 84, 88, 96 and
    // 112. Whatever is not a triode takes the second set.
    e.f(84, triode ? 0.0f : 1.0f);
    e.f(88, triode ? 1.0f : 0.0f);
    e.f(92, 1.0f);
    e.f(96, triode ? 100.0f : 1.0f);
    e.f(112, triode ? 68.0f : 2.0f);
    e.f(132, -6.0f);
    e.f(136, 22.0f);
    e.f(140, 25.0f);
    e.i(152, modelVersion);
    return e;
}

TEST(TubeRecord, WriterAndReaderAreByteExact)
{
    ovxcTubeRecord zero;
    for (std::uint8_t b : written(zero))
        ASSERT_EQ(b, 0);

    // A record at an odd offset inside a preset block, with every byte distinct.
    std::vector<std::uint8_t> block(181 + 7);
    // 37 is odd, so the products repeat modulo 256 only after 256 steps, and the 188 bytes here
    // all differ. A swapped or skipped field cannot go unnoticed.
    for (std::size_t k = 0; k < block.size(); ++k)
        block[k] = static_cast<std::uint8_t>(k * 37 + 11);
    const ovxcTubeRecord r = ovxcTubeRecord::readFrom(block.data() + 7);
    std::vector<std::uint8_t> copy(180);
    r.writeTo(copy.data());
    // The float fields receive arbitrary bit patterns, and these must come back unchanged. Reading
    // and writing therefore may not clean up values; ovxcTubeValues::from does that separately.
    EXPECT_EQ(0, std::memcmp(copy.data(), block.data() + 7, 180));
    // The top byte is widened to unsigned before the shift by 24, which keeps it out of the sign
    // bit of an int. Bytes 7 to 10 are 14, 51, 88 and 125, giving 0x7D58330E.
    EXPECT_EQ(static_cast<std::int32_t>(r.tubeType),
              static_cast<std::int32_t>(block[7] | block[8] << 8 | block[9] << 16 | std::uint32_t(block[10]) << 24));
}

TEST(TubeRecord, DefaultRecordsByteForByte)
{
    struct Case
    {
        std::int32_t type;
        bool v35;
        float mu, ex, kg1, kp, kvb, rp, cgk, cgp;
    };
    const Case cases[] = {
        {16, true, 100.0f, 1.4f, 1060.0f, 600.0f, 300.0f, 62.5f, 2.3e-12f, 2.4e-12f},  // 12AX7, v3.5
        {3, false, 7.9f, 1.35f, 890.0f, 60.0f, 24.0f, 1.5f, 1.5e-11f, 1.5e-12f},        // 6550, v3
    };
    for (const Case& c : cases)
    {
        const bool triode = ovxcTubeRecord::isTriode(c.type);
        Image e = commonDefaults(c.type, triode, c.v35 ? 35 : 0);
        const float constants[] = {c.mu, c.ex, c.kg1, c.kp, c.kvb};
        // The five constants fill offsets 4, 8, 12, 16 and 20, the gap commonDefaults leaves
        // between the type and offset 24.
        for (int k = 0; k < 5; ++k)
            e.f(4 + 4 * k, constants[k]);
        e.f(100, c.rp);
        e.f(104, c.cgk);
        e.f(108, c.cgp);
        ovxcTubeRecord r;
        if (c.v35)
            ovxcTube35<double, 1>::setDefaultRecord(c.type, r);
        else
            ovxcTube3<float, 0>::setDefaultRecord(c.type, r);
        const std::vector<std::uint8_t> got = written(r);
        // Comparing byte by byte lets a failure name its offset: byte 97, for example, lies in the
        // four-byte field that starts at 96.
        for (int k = 0; k < 180; ++k)
            EXPECT_EQ(got[k], e.bytes[k]) << "type " << c.type << ", byte " << k;
    }
}

TEST(TubeRecord, DefaultsOfEveryTypeAndFamily)
{
    struct Case
    {
        std::int32_t type;
        bool v35;
        std::int32_t circuit;
        float plateLoad, gridResistor, cathodeResistor, clipSoftness, mu, plateResistance;
    };
    // A type the family does not know still gets the non-triode circuit values, with mu and plate
    // resistance 0. Type 18 in v3.5 has a plate load of 5 where the other non-triodes have 1.
    const Case cases[] = {
        {16, true, 0, 100, 68, 1, 0, 100, 62.5f},
        {3, true, 2, 1, 2, 0, 1, 7.9f, 1.5f},
        {13, true, 2, 1, 2, 0, 1, 14.9f, 2.2f},      // "KT66 Pentode mode" is a pentode
        {12, false, 0, 100, 68, 1, 0, 8.49f, 2},      // "KT66 Triode mode" is a triode
        {18, true, 2, 5, 2, 0, 1, 9.53f, 50},         // the v3.5 family knows type 18
        {18, false, 2, 1, 2, 0, 1, 0, 0},             // the v3 family does not
        {1, true, 0, 100, 68, 1, 0, 103.44f, 65},
        {1, false, 0, 100, 68, 1, 0, 100, 62.5f},     // v3: mu 100 and rp 62.5 for type 1
        {-1, true, 2, 1, 2, 0, 1, 0, 0},
        {19, false, 2, 1, 2, 0, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        ovxcTubeRecord r;
        r.reserved120 = 99.0f;  // every default fill starts from zero
        r.reserved[3] = 7;
        // The template arguments are swapped against the byte-for-byte test, so between them each
        // family fills records from both a float and a double instance.
        if (c.v35)
            ovxcTube35<float, 0>::setDefaultRecord(c.type, r);
        else
            ovxcTube3<double, 1>::setDefaultRecord(c.type, r);
        SCOPED_TRACE(::testing::Message() << "type " << c.type << (c.v35 ? " v3.5" : " v3"));
        EXPECT_EQ(r.tubeType, c.type);
        EXPECT_EQ(r.circuit, c.circuit);
        EXPECT_EQ(float(r.plateLoad), c.plateLoad);
        EXPECT_EQ(float(r.gridResistor), c.gridResistor);
        EXPECT_EQ(float(r.cathodeResistor), c.cathodeResistor);
        EXPECT_EQ(float(r.clipSoftness), c.clipSoftness);
        EXPECT_EQ(float(r.mu), c.mu);
        EXPECT_EQ(float(r.plateResistance), c.plateResistance);
        EXPECT_EQ(r.modelVersion, c.v35 ? 35 : 0);
        EXPECT_EQ(float(r.reserved120), 0.0f);
        for (std::uint8_t b : r.reserved)
            EXPECT_EQ(b, 0);
        // An expected mu of 0 marks a type unknown to the family, whose other model constants must
        // be zero too.
        if (c.mu == 0)
        {
            EXPECT_EQ(float(r.ex), 0.0f);
            EXPECT_EQ(float(r.kg1), 0.0f);
            EXPECT_EQ(float(r.gridCathodeCapacitance), 0.0f);
        }
    }
}

TEST(TubeRecord, InterfaceSlotForwardsToTheFamilyDefaults)
{
    ovxcTube35<float, 0> v35;
    ovxcTube3<float, 0> v3;
    ovxcTubeRecord a, b;
    // The call goes through the base interface, which takes a pointer where the family function
    // takes a reference. Type 1 suits this because its mu differs, 103.44 against 100, so
    // forwarding to the wrong family would show.
    static_cast<Sn_ovxcTube&>(v35).setDefaultRecord(1, &a);
    static_cast<Sn_ovxcTube&>(v3).setDefaultRecord(1, &b);
    EXPECT_EQ(a.modelVersion, 35);
    EXPECT_EQ(float(a.mu), 103.44f);
    EXPECT_EQ(b.modelVersion, 0);
    EXPECT_EQ(float(b.mu), 100.0f);
    EXPECT_EQ(v35.getSpare1() + v35.getSpare5() + v3.getSpare3(), 0);
}

TEST(TubeRecord, TypeList)
{
    const int triodes[] = {0, 1, 2, 4, 5, 6, 11, 12, 16, 17};
    // The range runs past both ends of the list, so negative and too large types must answer false
    // rather than index anything.
    for (int type = -3; type < 24; ++type)
    {
        const bool expected = std::find(std::begin(triodes), std::end(triodes), type) != std::end(triodes);
        EXPECT_EQ(ovxcTubeRecord::isTriode(type), expected) << type;
        // The extra parentheses keep the comma between the template arguments from splitting the
        // macro's argument.
        EXPECT_EQ((ovxcTube35<double, 0>::isTriode(type)), expected) << type;
    }
    EXPECT_STREQ(ovxcTubeTypeName(0), "6DJ8 Triode");
    EXPECT_STREQ(ovxcTubeTypeName(16), "12AX7 / ECC83 Triode (Sov)");
    EXPECT_STREQ(ovxcTubeTypeName(17), "12AX7 / ECC83 Triode (Custom)");
    // Names end at 17 although v3.5 has defaults for type 18, so a caller must be ready for a null
    // name.
    EXPECT_EQ(ovxcTubeTypeName(18), nullptr);
    EXPECT_EQ(ovxcTubeTypeName(-1), nullptr);
    EXPECT_STREQ(ovxcTubeCharacters[5].name, "No character");
    EXPECT_STREQ(ovxcTubeCharacters[15].name, "Emphasize Treble 3");
}

TEST(TubeRecord, SanitisedValuesKeepValidRecordsAndHoldDamagedOnes)
{
    ovxcTubeRecord r;
    ovxcTube35<float, 0>::setDefaultRecord(16, r);
    const ovxcTubeValues valid = ovxcTubeValues::from(r);
    EXPECT_TRUE(valid.usable);
    EXPECT_EQ(valid.mu, 100.0f);
    EXPECT_EQ(valid.supplyVoltage, 250.0f);
    EXPECT_EQ(valid.couplingFrequency, 10.0f);
    EXPECT_EQ(valid.feedbackDb, -6.0f);

    // All the damage goes into one record: usable speaks for the record as a whole, while each
    // value is held on its own.
    r.mu = -3.0f;
    r.supplyVoltage = 1e30f;
    r.couplingFrequency = -50.0f;
    r.attenuationDb = ovxSilenceDb;
    r.extraHeadroomDb = 1e9f;
    r.clipSoftness = std::numeric_limits<float>::quiet_NaN();
    const ovxcTubeValues damaged = ovxcTubeValues::from(r);
    EXPECT_FALSE(damaged.usable);
    // Only the sign is pinned here, not the replacement value; the limits below are exact, 1e30
    // coming down to 10000 and 1e9 to 120.
    EXPECT_GT(damaged.mu, 0.0f);
    EXPECT_EQ(damaged.supplyVoltage, 10000.0f);
    EXPECT_EQ(damaged.attenuationDb, ovxSilenceDb);  // silence stays silence
    EXPECT_EQ(damaged.extraHeadroomDb, 120.0f);
    EXPECT_EQ(damaged.clipSoftness, 0.5f);          // NaN reads as 0.5
}

} // namespace
