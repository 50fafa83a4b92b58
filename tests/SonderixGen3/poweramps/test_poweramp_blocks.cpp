// Each power amp's preset block as a new module holds it (fields at their stored offsets, every
// byte that no default names zero), what a reset writes and what it keeps, and its tweak pages.

#include "poweramp_test_support.h"

#include <algorithm>
#include <cmath>
#include <variant>

using namespace poweramp_test;

namespace
{
// Compares the stored bytes of power_01 to power_06 with a hand-written table of offsets and
// values. The first three tests walk that table: one reads the block of a new module, one
// overwrites the block and resets it, and one copies in blocks that are too short or too long,
// using just the name and size of each entry. The last test has its own table of expected pages
// and passes each model to expectTweakPages. Each test makes its own modules, so the constant
// table is the only thing they share.
template <typename T>
class PowerAmpBlocks : public ::testing::Test
{
};
// The tests run once for each type in ovxSampleTypes against the same table, so a stored block
// must not depend on the sample type.
TYPED_TEST_SUITE(PowerAmpBlocks, ovxSampleTypes);

// One stored field: a float or an int at an offset of the block.
struct Field
{
    std::size_t at;
    // The literal in the table picks the alternative, so its spelling matters: {88, 1} is checked
    // as an int and {708, 1.0f} as a float. The two are stored as different bits, 0x00000001 and
    // 0x3F800000.
    std::variant<float, std::int32_t> value;
};

// A change of layout has to be made in size, fields and zero together: the last zero range of each
// entry ends exactly at its size. Bytes in neither list, such as 92 to 115 of power_01, are not
// compared.
struct BlockDefaults
{
    const char* name;
    std::size_t size;
    std::vector<Field> fields;
    // Ranges are half open. In power_01 the float at 16 ends at byte 20 and the next field starts
    // at 88, so {20, 88} covers bytes 20 to 87.
    std::vector<std::pair<std::size_t, std::size_t>> zero;  // ranges no default writes
};

const std::vector<BlockDefaults>& blockDefaults()
{
    // Sums such as 88 + 72 are the start of a record plus an offset inside it, here byte 160.
    // Records of this kind lie 180 bytes apart: 88, 268 and 448 in power_01, with the next plain
    // field at 628.
    static const std::vector<BlockDefaults> table = {
        {"power_01", 992,
         {{0, 3.0f}, {4, 0.0f}, {8, 0.0f}, {12, 10.0f}, {16, 0.0f},
          {88, 1}, {88 + 28, 5}, {88 + 72, 3.0f}, {88 + 112, 220.0f}, {88 + 116, -15.0f},
          {268, 1}, {268 + 28, 4}, {268 + 80, 3.5f}, {268 + 84, 1.0f}, {268 + 116, -5.0f},
          {448, 8}, {448 + 60, 2},
          {628, -48.0f}, {632, 15.0f}, {636, 250.0f},
          {672, 1}, {676, 0}, {680, 0.025f}, {684, 0.0002f}, {688, 15.0f}, {692, 2006}, {696, 0.1f},
          {752, 5}, {756, 10.0f}, {760, 12000.0f}, {764, 0.05f}, {768, -1.0f}, {772, 0.0003f},
          {828, 330.0f}, {832, 3.0f}, {836, 0.5f}, {840, 0.0f}, {844, 2},
          {864, 180.0f}, {868, 3.0f}, {872, 0.5f}, {876, 0.0f}, {880, 2}},
         {{20, 88}, {640, 672}, {700, 752}, {776, 828}, {848, 864}, {884, 992}}},
        {"power_02", 988,
         {{0, 2.0f}, {4, 0.0f},
          {8, 1}, {8 + 72, 3.0f}, {8 + 80, 5.0f}, {8 + 116, -6.0f},
          {188, 2}, {188 + 72, 3.0f}, {188 + 80, 4.5f}, {188 + 116, -3.0f},
          {368, 15}, {368 + 124, 2006}, {368 + 92, 0.01f}, {368 + 60, 2},
          {548, 15.0f}, {552, 20.0f}, {556, 250.0f},
          {592, 80.0f}, {596, 5.0f}, {600, 0.5f}, {604, 0.0f}, {608, 2},
          {628, 2350.0f}, {632, 0.0f}, {636, 0.4f}, {640, 0.0f}, {644, 1},
          {664, 375.0f}, {668, -6.0f}, {672, 0.7f}, {676, 16.0f}, {680, 2},
          {700, 2006},
          {704, 3}, {708, 10.0f}, {712, 12000.0f}, {716, 0.05f}, {720, -1.0f}, {724, 0.0003f},
          {780, 4}, {784, 0}, {788, 0.02f}, {792, 0.0008f}, {796, 15.0f}, {800, 2006}, {804, 0.1f}},
         {{560, 592}, {612, 628}, {648, 664}, {684, 700}, {728, 780}, {808, 988}}},
        {"power_03", 776,
         {{0, 10.0f}, {624, 5.0f}, {628, 0.0f}, {708, 1.0f},
          {4, 1}, {4 + 36, 0.75f}, {4 + 40, 380.0f}, {4 + 84, 1.0f}, {4 + 88, 1.0f}, {4 + 92, 0.0f}, {4 + 96, 82.0f},
          {4 + 112, 27.0f}, {4 + 116, 0.0f}, {4 + 124, 2006},
          {184, 1}, {184 + 96, 100.0f}, {184 + 124, 2006},
          {364, 13}, {364 + 28, 5}, {364 + 36, 0.75f}, {364 + 40, 440.0f}, {364 + 60, 2},
          {544, 2}, {552, 0.01f}, {556, 0.0002f}, {560, 15.0f}, {564, 2006}, {568, 0.1f},
          {632, 5}, {636, 10.0f}, {640, 12000.0f}, {644, 0.05f}, {648, -1.0f}, {652, 0.0003f}},
         {{572, 624}, {656, 708}, {712, 776}}},
        {"power_04", 836,
         {{0, 5.0f}, {544, 0.0f}, {704, 1.0f},
          {4, 5}, {4 + 36, 0.75f}, {4 + 40, 430.0f}, {4 + 84, 1.0f}, {4 + 88, 0.9f}, {4 + 96, 47.0f},
          {4 + 112, 1.0f}, {4 + 116, 0.0f}, {4 + 124, 2006},
          {184, 5}, {184 + 96, 47.0f},
          {364, 10}, {364 + 28, 5}, {364 + 36, 0.75f}, {364 + 40, 470.0f}, {364 + 56, 0.67f}, {364 + 60, 2},
          {548, 5}, {552, 10.0f}, {556, 12000.0f}, {560, 0.05f}, {564, -1.0f}, {568, 0.0003f},
          {624, 2}, {628, 0}, {632, 0.01f}, {636, 0.0002f}, {640, 15.0f}, {644, 2006}, {648, 0.1f}},
         {{572, 624}, {652, 704}, {708, 836}}},
        {"power_05", 980,
         {{0, 5.0f}, {544, 0.0f}, {716, 0.0f}, {852, 1.0f},
          {4, 1}, {4 + 36, 0.25f}, {4 + 40, 340.0f}, {4 + 84, 1.0f}, {4 + 88, 2.0f}, {4 + 96, 100.0f},
          {4 + 112, 2.0f}, {4 + 116, -3.0f}, {4 + 124, 2006},
          {184, 1}, {184 + 36, 0.25f},
          {364, 15}, {364 + 28, 5}, {364 + 40, 350.0f}, {364 + 60, 2}, {364 + 88, 0.0f}, {364 + 112, 2.0f},
          {364 + 124, 2006},
          {548, 5}, {552, 0}, {556, 0.001f}, {560, 0.0008f}, {564, 25.0f}, {568, 2006}, {572, 0.1f},
          {628, 3}, {632, 10.0f}, {636, 12000.0f}, {640, 0.05f}, {644, -1.0f}, {648, 0.0003f}},
         {{576, 628}, {652, 716}, {720, 852}, {856, 980}}},
        {"power_06", 840,
         {{0, 0.0f}, {4, 7.0f}, {628, 0.0f}, {708, 1.0f},
          {8, 1}, {8 + 36, 0.75f}, {8 + 40, 422.0f}, {8 + 88, 2.5f}, {8 + 96, 82.0f}, {8 + 112, 2.0f},
          {8 + 116, -6.0f}, {8 + 124, 2006},
          {188, 1}, {188 + 96, 90.0f},
          {368, 15}, {368 + 28, 4}, {368 + 36, 0.75f}, {368 + 40, 454.0f}, {368 + 60, 2}, {368 + 88, 0.0f},
          {368 + 116, -8.0f}, {368 + 124, 2006}, {368 + 128, 8.0f},
          {548, 3}, {552, 0}, {556, 0.04f}, {560, 0.0008f}, {564, 5.0f}, {568, 2006}, {572, 0.1f},
          {632, 5}, {636, 10.0f}, {640, 12000.0f}, {644, 0.05f}, {648, -1.0f}, {652, 0.0003f}},
         {{576, 628}, {656, 708}, {712, 840}}},
    };
    return table;
}

void expectField(const ovxBytes& block, const Field& field)
{
    // The alternative held decides how the four bytes are read. The float comparison is exact,
    // with no tolerance, because a default should come back as the very literal in the table.
    if (std::holds_alternative<float>(field.value))
        EXPECT_EQ(ovxFloatAt(block, field.at), std::get<float>(field.value)) << "float at " << field.at;
    else
        EXPECT_EQ(ovxIntAt(block, field.at), std::get<std::int32_t>(field.value)) << "int at " << field.at;
}
}  // namespace

TYPED_TEST(PowerAmpBlocks, ANewModuleHoldsItsDefaults)
{
    Rig<TypeParam> rig(48000.0f);
    for (const BlockDefaults& d : blockDefaults())
    {
        SCOPED_TRACE(d.name);
        // The module is read as created, without prepare(), so the values are those it starts
        // with.
        auto module = rig.create(d.name);
        const ovxBytes block = ovxPresetBlockOf(*module);
        // This has to stop the test rather than just record a failure: the zero ranges below run
        // up to d.size, and on a shorter block their iterators would pass its end.
        ASSERT_EQ(block.size(), d.size);
        ASSERT_EQ(module->presetDataSize(), static_cast<int>(d.size));
        for (const Field& field : d.fields)
            expectField(block, field);
        for (auto [from, to] : d.zero)
            EXPECT_TRUE(std::all_of(block.begin() + static_cast<std::ptrdiff_t>(from),
                                    block.begin() + static_cast<std::ptrdiff_t>(to), [](unsigned char b) { return b == 0; }))
                << "bytes " << from << " to " << to;
    }
}

// A reset over a block full of other bytes rewrites the listed fields (tube records whole) and
// keeps the bytes without a default: reserved areas and the unread tails of the records.
TYPED_TEST(PowerAmpBlocks, AResetWritesOnlyTheListedDefaults)
{
    Rig<TypeParam> rig(48000.0f);
    for (const BlockDefaults& d : blockDefaults())
    {
        SCOPED_TRACE(d.name);
        auto module = rig.create(d.name);
        // As a float 0x6b6b6b6b is about 2.8e26 and as an int 1802201963, neither of which is a
        // listed default. A field the reset skips therefore shows up, and so does a reserved byte
        // it clears to zero.
        const ovxBytes filled(d.size, 0x6b);
        module->setPresetBlock(filled.data(), static_cast<int>(filled.size()));
        // A null block of length 0 is the reset request. It must come after the fill, or there
        // would be no foreign bytes for it to replace or keep.
        module->setPresetBlock(nullptr, 0);
        const ovxBytes reset = ovxPresetBlockOf(*module);
        for (const Field& field : d.fields)
            expectField(reset, field);
        // The same ranges that are zero in a new module must still hold the fill here, so a reset
        // is not the same as making a new module.
        for (auto [from, to] : d.zero)
            EXPECT_TRUE(std::all_of(reset.begin() + static_cast<std::ptrdiff_t>(from),
                                    reset.begin() + static_cast<std::ptrdiff_t>(to), [](unsigned char b) { return b == 0x6b; }))
                << "bytes " << from << " to " << to;
    }
}

// A block handed over directly with fewer bytes changes only those; more bytes than the block are
// never written past it.
TYPED_TEST(PowerAmpBlocks, DirectCopiesStayInsideTheBlock)
{
    Rig<TypeParam> rig(48000.0f);
    for (const BlockDefaults& d : blockDefaults())
    {
        SCOPED_TRACE(d.name);
        auto module = rig.create(d.name);
        const ovxBytes defaults = ovxPresetBlockOf(*module);
        // The extra 512 bytes give an unbounded copy something to write past the end: for power_01
        // the source is 1504 bytes against a block of 992.
        const ovxBytes longer(d.size + 512, 0x5a);
        // Only the length passed counts, not the size of the buffer behind it: bytes 0 to 11
        // change, which are the first three four-byte values.
        module->setPresetBlock(longer.data(), 12);
        ovxBytes expected = defaults;
        std::fill(expected.begin(), expected.begin() + 12, 0x5a);
        // Comparing the whole block also proves that bytes from 12 on keep their defaults, so a
        // short copy neither resets nor clears the rest.
        EXPECT_EQ(ovxPresetBlockOf(*module), expected);
        module->setPresetBlock(longer.data(), static_cast<int>(longer.size()));
        EXPECT_EQ(ovxPresetBlockOf(*module), ovxBytes(d.size, 0x5a));
        // The comparison above sees just the bytes of the block; a write beyond them would show
        // only in the guard bytes.
        EXPECT_FALSE(module->traceCorruptGuardBytes());
    }
}

TYPED_TEST(PowerAmpBlocks, TweakPages)
{
    // The kind of a filter page depends on the sample type, so the expected pages are built inside
    // the test rather than in a shared constant.
    const int filterKind = ovxQualityMode<TypeParam> ? OVX_TWEAK_GENFILTER_DOUBLE : OVX_TWEAK_GENFILTER_FLOAT;
    // Used for power_03, power_04 and power_06. power_05 has the same pages plus a picture in
    // column 1, which moves the output stage from column 1 to 2 and the last three pages from 2 to
    // 3.
    const std::vector<Page> ltp = {
        {OVX_TWEAK_TUBE, "LTP (Positive input)", 0}, {OVX_TWEAK_TUBE, "LTP (Negative input)", 0},
        {OVX_TWEAK_TUBE, "Output stage", 1},         {OVX_TWEAK_POWER_SUPPLY, "Power supply", 2},
        {OVX_TWEAK_TRANSFORMER, "Output transformer", 2}, {OVX_TWEAK_NFB, "Feedback loop (NFB)", 2},
    };
    // Order matters, since pages are compared index by index, and pictures count as pages with an
    // empty caption.
    const std::vector<std::pair<const char*, std::vector<Page>>> table = {
        {"power_01",
         {{OVX_TWEAK_TUBE, "Input stage", 0}, {OVX_TWEAK_PICTURE, "", 1}, {OVX_TWEAK_TUBE, "Triode", 2},
          {OVX_TWEAK_TUBE, "Output stage", 3}, {filterKind, "Character", 4}, {filterKind, "Character", 5},
          {OVX_TWEAK_POWER_SUPPLY, "Power supply", 6}, {OVX_TWEAK_TRANSFORMER, "Output transformer", 6}}},
        {"power_02",
         {{filterKind, "\"Clean\" filter", 0}, {filterKind, "\"Normal\" filter", 0}, {OVX_TWEAK_TUBE, "Input Triode", 1},
          {OVX_TWEAK_PICTURE, "", 2}, {OVX_TWEAK_PICTURE, "", 3}, {OVX_TWEAK_PICTURE, "", 4},
          {OVX_TWEAK_TUBE, "Triode", 5}, {OVX_TWEAK_TUBE, "Push-Pull Pentodes", 6}, {filterKind, "Shape", 7},
          {OVX_TWEAK_POWER_SUPPLY, "Power supply", 8}, {OVX_TWEAK_TRANSFORMER, "Output transformer", 8}}},
        {"power_03", ltp},
        {"power_04", ltp},
        {"power_05",
         {{OVX_TWEAK_TUBE, "LTP (Positive input)", 0}, {OVX_TWEAK_TUBE, "LTP (Negative input)", 0},
          {OVX_TWEAK_PICTURE, "", 1}, {OVX_TWEAK_TUBE, "Output stage", 2}, {OVX_TWEAK_POWER_SUPPLY, "Power supply", 3},
          {OVX_TWEAK_TRANSFORMER, "Output transformer", 3}, {OVX_TWEAK_NFB, "Feedback loop (NFB)", 3}}},
        {"power_06", ltp},
    };
    Rig<TypeParam> rig(48000.0f);
    for (const auto& [name, expected] : table)
    {
        SCOPED_TRACE(name);
        // A wrong page count ends only the helper, not this test, so the remaining models are
        // still checked. The temporary module lives until the call returns, which covers the
        // helper's use of its records.
        expectTweakPages(*prepared<Module<TypeParam>>(rig, name), expected);
    }
    // The two "Character" pages of power_01: the first edits the 180 Hz shelf, the second the 330 Hz one.
    auto p1 = prepared<Module<TypeParam>>(rig, "power_01");
    // A separate dialog is needed because the helper keeps its own. p1 is declared first and so
    // outlives it, while the pages point at records of that module.
    tweakModuleDialog dialog;
    p1->buildTweakPages(&dialog);
    // Both pages have the same kind and caption, so the table would not notice their records being
    // swapped; the frequencies do. Page order is the reverse of storage order here: 180 Hz is
    // stored at 864 and 330 Hz at 828.
    EXPECT_EQ(dialog.pages()[4].filterRecord->frequency, 180.0f);
    EXPECT_EQ(dialog.pages()[5].filterRecord->frequency, 330.0f);
}
