// The ten effect modules side by side: their places in the catalogue, their default preset blocks
// byte for byte (written here from the stored layouts, field by field), blocks carried through a
// program chunk and a bank, golden outputs in both engines, damaged blocks, and every sample rate
// the engines run at.

#include "effects_test_support.h"

#include "compressor_tube.h"
#include "fx_02.h"
#include "fx_vcl2.h"
#include "fx_volume.h"
#include "ovxcTube3.h"
#include "ovxcTube35.h"
#include "reverb_2.h"

#include "Snd3Catalogue.h"

#include <map>

using namespace effects_test;

namespace
{
// One row per effect module. The catalogue, default block, reset, chunk and rate tests loop over
// these rows, so a row added here takes part in all of them.
struct Place
{
    const char* name;
    // Position in the list that snd3RegisterModules fills, counted from 0. The numbers are not
    // consecutive (2 and 9 do not occur here), so the index cannot be derived from a row's place
    // in the table.
    int stockIndex;
    // Size of the preset block in bytes. It must agree with the length of the vector that
    // expectedDefaults builds under the same name, as the default block test compares the module
    // with both.
    int blockSize;
};
// The names double as keys: the tests look them up with at() in the maps of expected defaults and
// of changes, and at() throws for a name that has no entry. A new row therefore needs an entry in
// both.
const Place kPlaces[] = {
    {"fx_vcl2", 1, 832},       {"fx_volume", 3, 332}, {"fx_01", 4, 196},        {"fx_gr8", 5, 416},
    {"eq8", 6, 376},           {"fx_02", 7, 200},     {"reverb_2", 8, 160},     {"compressor2", 10, 52},
    {"compressor_tube", 11, 592}, {"stereo_delay", 12, 156},
};

// A filter record's first 20 bytes at an offset.
void putRecord(ovxBytes& b, std::size_t at, float hz, float db, float q, float levelDb, std::int32_t type)
{
    // Five 4-byte fields fill bytes 0 to 19. Consecutive filter records lie 36 bytes apart (720
    // and 756 in fx_vcl2), so the last 16 bytes of each keep whatever the block held before, which
    // is zero in the blocks built below.
    ovxPutFloat(b, at, hz);
    ovxPutFloat(b, at + 4, db);
    ovxPutFloat(b, at + 8, q);
    ovxPutFloat(b, at + 12, levelDb);
    ovxPutInt(b, at + 16, type);
}

// Starts from the engine's own default record for the tube type, ovxcTube35 for a triode and
// ovxcTube3 otherwise. Only the fields that expectedDefaults patches afterwards are pinned by
// numbers written here; the rest of the record follows setDefaultRecord.
ovxBytes tubeRecord(bool triode, int type)
{
    ovxcTubeRecord r;
    if (triode)
        ovxcTube35<float, 0>::setDefaultRecord(type, r);
    else
        ovxcTube3<float, 0>::setDefaultRecord(type, r);
    // The size of one serialized tube record, and the spacing at which the blocks below store
    // them. writeTo gets a bare pointer without a length, so the buffer must already have its full
    // size.
    ovxBytes bytes(180);
    r.writeTo(bytes.data());
    return bytes;
}

// Overwrites bytes in place and never grows the block, so at + part.size() must not exceed
// b.size(). The second record of compressor_tube, for example, covers 196 to 375, and the next
// field starts at 376.
void putBytes(ovxBytes& b, std::size_t at, const ovxBytes& part) { std::copy(part.begin(), part.end(), b.begin() + static_cast<std::ptrdiff_t>(at)); }

// The default block of each module, from its stored layout.
std::map<std::string, ovxBytes> expectedDefaults()
{
    std::map<std::string, ovxBytes> d;
    {
        // Each block starts as zeros and the lines after it write the fields. A field or tail that
        // is not written is thereby expected to be zero in a new module, not ignored.
        ovxBytes b(832, 0);
        // The three triode records are copies of one default record, taken before any patch. The
        // shared values go in through the loop, then each record gets its own.
        ovxBytes v1a = tubeRecord(true, 1), v1b = v1a, v3a = v1a, el84 = tubeRecord(false, 8);
        for (ovxBytes* t : {&v1a, &v1b, &v3a})
        {
            ovxPutFloat(*t, 24, 0.5f);
            ovxPutFloat(*t, 40, 350.0f);
            ovxPutFloat(*t, 112, 1.0f);
        }
        // Must follow the loop: offset 112 was set to 1.0 there for all three triodes, and this
        // record replaces it with 0.27.
        ovxPutFloat(v1a, 88, 1.5f), ovxPutFloat(v1a, 96, 100.0f), ovxPutFloat(v1a, 112, 0.27f), ovxPutInt(v1a, 124, 2006);
        ovxPutFloat(v1b, 88, 1.5f), ovxPutFloat(v1b, 92, 50.0f), ovxPutFloat(v1b, 96, 33.0f);
        ovxPutFloat(v3a, 88, 1.0f), ovxPutFloat(v3a, 92, 2.2f), ovxPutFloat(v3a, 96, 220.0f);
        ovxPutFloat(el84, 40, 350.0f), ovxPutInt(el84, 60, 3), ovxPutFloat(el84, 88, 1.0f), ovxPutFloat(el84, 92, 22.0f),
            ovxPutFloat(el84, 96, 32.0f);
        // Four records of 180 bytes fill 0 to 719 without a gap, which is why the first filter
        // record stands at 720.
        putBytes(b, 0, v1a), putBytes(b, 180, v1b), putBytes(b, 360, v3a), putBytes(b, 540, el84);
        putRecord(b, 720, 1000.0f, 0.0f, 0.5f, 0.0f, 4);
        putRecord(b, 756, 130.0f, 16.0f, 0.5f, 0.0f, 2);
        ovxPutFloat(b, 792, 3.0f), ovxPutFloat(b, 796, 1.0f);
        for (std::size_t at : {800u, 804u, 808u, 812u})
            ovxPutFloat(b, at, 5.0f);
        d["fx_vcl2"] = b;
    }
    {
        ovxBytes b(332, 0);
        ovxPutFloat(b, 0, 0.0f), ovxPutFloat(b, 4, 1.5f);
        putRecord(b, 8, 100.0f, 6.0f, 0.3f, 0.0f, 2);
        putRecord(b, 44, 1234.0f, 6.0f, 0.5f, 0.0f, 3);
        // Four single floats take bytes 80 to 95 between the second and third filter record, so
        // the 36-byte spacing of the records is interrupted here and resumes at 96.
        ovxPutFloat(b, 80, 2270.0f), ovxPutFloat(b, 84, 3.0f), ovxPutFloat(b, 88, 1200.0f), ovxPutFloat(b, 92, 7.0f);
        putRecord(b, 96, 250.0f, 3.0f, 0.5f, 0.0f, 2);
        putRecord(b, 132, 350.0f, -7.0f, 0.7f, 0.0f, 1);
        putRecord(b, 168, 3350.0f, 0.0f, 0.7f, 0.0f, 4);
        d["fx_volume"] = b;
    }
    {
        ovxBytes b(196, 0);
        // Three integers at 12, 16 and 20, then three records at 24, 60 and 96 that end at 132,
        // where the reserved bytes begin. The first band differs from the others in its frequency,
        // 600 instead of 1000.
        for (std::size_t n = 0; n < 3; ++n)
        {
            ovxPutInt(b, 12 + 4 * n, 2006);
            putRecord(b, 24 + 36 * n, n == 0 ? 600.0f : 1000.0f, 0.0f, 0.7f, 0.0f, 1);
        }
        d["fx_01"] = b;
    }
    {
        ovxBytes b(416, 0);
        const float hz[8] = {115, 250, 500, 700, 1000, 1400, 2800, 6200};
        const float q[8] = {0.5f, 0.5f, 0.7f, 1.0f, 0.5f, 1.4f, 0.33f, 0.5f};
        const float boost[8] = {1.0f, 0.5f, 0.5f, 0.5f, 0.3f, 0.3f, 0.5f, 1.0f};
        const float cut[8] = {1.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.5f, 0.5f, 1.0f};
        // Eight records fill 0 to 287, followed by eight boost factors up to 319 and eight cut
        // factors up to 351. The outer bands have record types of their own, 2 for the first and 3
        // for the last; the six between them use 1.
        for (std::size_t n = 0; n < 8; ++n)
        {
            putRecord(b, 36 * n, hz[n], 0.0f, q[n], 0.0f, n == 0 ? 2 : (n == 7 ? 3 : 1));
            ovxPutFloat(b, 288 + 4 * n, boost[n]);
            ovxPutFloat(b, 320 + 4 * n, cut[n]);
        }
        d["fx_gr8"] = b;
    }
    {
        ovxBytes b(376, 0);
        // Eight integers at 32 to 63 precede eight records at 64 to 351. Bytes 0 to 31 are not
        // written, so they are expected to be zero.
        for (std::size_t n = 0; n < 8; ++n)
        {
            ovxPutInt(b, 32 + 4 * n, 2006);
            putRecord(b, 64 + 36 * n, 1000.0f, 0.0f, 0.7f, 0.0f, 1);
        }
        d["eq8"] = b;
    }
    {
        ovxBytes b(200, 0);
        ovxPutFloat(b, 0, 600.0f), ovxPutFloat(b, 4, 5.0f), ovxPutFloat(b, 8, 25.0f);
        putRecord(b, 12, 340.0f, 6.0f, 0.7f, 0.0f, 2);
        putRecord(b, 48, 1300.0f, -6.0f, 0.5f, 0.0f, 1);
        putRecord(b, 84, 3500.0f, 0.0f, 0.5f, 0.0f, 4);
        ovxPutFloat(b, 120, 7.0f), ovxPutFloat(b, 124, -18.0f), ovxPutFloat(b, 128, 370.0f);
        putRecord(b, 132, 2100.0f, 0.0f, 0.7f, 0.0f, 4);
        d["fx_02"] = b;
    }
    {
        ovxBytes b(160, 0);
        ovxPutFloat(b, 0, 600.0f), ovxPutFloat(b, 4, 5.0f), ovxPutFloat(b, 8, 70.0f);
        putRecord(b, 12, 170.0f, 7.0f, 0.7f, 0.0f, 2);
        putRecord(b, 48, 350.0f, 3.0f, 0.5f, 0.0f, 1);
        putRecord(b, 84, 1500.0f, 6.0f, 0.5f, 0.0f, 1);
        ovxPutFloat(b, 120, 2.0f), ovxPutFloat(b, 124, 5.0f);
        d["reverb_2"] = b;
    }
    {
        ovxBytes b(52, 0);
        ovxPutFloat(b, 0, 10.0f), ovxPutFloat(b, 4, 100.0f), ovxPutFloat(b, 8, -24.0f), ovxPutFloat(b, 12, 4.0f);
        d["compressor2"] = b;
    }
    {
        ovxBytes b(592, 0);
        ovxPutFloat(b, 0, 10.0f), ovxPutFloat(b, 4, 100.0f), ovxPutFloat(b, 8, -24.0f), ovxPutFloat(b, 12, 4.0f);
        // out is copied before the loop, so the shared patches have to be applied to both records.
        // What sets the output stage apart is written after the loop.
        ovxBytes in = tubeRecord(false, 1), out = in;
        for (ovxBytes* t : {&in, &out})
        {
            ovxPutFloat(*t, 40, 450.0f);
            ovxPutFloat(*t, 84, 1.0f);
            ovxPutFloat(*t, 92, 0.01f);
            ovxPutFloat(*t, 112, 1.0f);
        }
        ovxPutInt(out, 28, 2), ovxPutInt(out, 124, 2006), ovxPutFloat(out, 128, -16.0f);
        putBytes(b, 16, in), putBytes(b, 196, out);
        // The six fields end at 399. Bytes 400 to 451 are the tail of this record: zero in a new
        // module, and left alone by a reset.
        ovxPutInt(b, 376, 3), ovxPutFloat(b, 380, 10.0f), ovxPutFloat(b, 384, 12000.0f), ovxPutFloat(b, 388, 0.05f),
            ovxPutFloat(b, 392, -1.0f), ovxPutFloat(b, 396, 0.0003f);
        ovxPutFloat(b, 452, 0.0f), ovxPutInt(b, 456, 2006), ovxPutFloat(b, 460, 0.0f);
        d["compressor_tube"] = b;
    }
    {
        ovxBytes b(156, 0);
        ovxPutInt(b, 16, 2006);
        d["stereo_delay"] = b;
    }
    return d;
}

// Holds no state. Each test builds its own Rig, so nothing carries over from one test or sample
// type to the next.
template <typename T>
class EffectModules : public ::testing::Test
{
};
TYPED_TEST_SUITE(EffectModules, ovxSampleTypes);
}  // namespace

TEST(EffectCatalogue, TheTenModulesStandAtTheirStockIndicesInCategoryEffects)
{
    ovxModuleCoreList list;
    snd3RegisterModules(list);
    for (const Place& p : kPlaces)
    {
        SCOPED_TRACE(p.name);
        // An assertion, not an expectation, because the next line indexes the list: with too short
        // a list the test has to stop before it reads past the end.
        ASSERT_LT(static_cast<std::size_t>(p.stockIndex), list.size());
        const MODULE_CORE_INFO& record = list[static_cast<std::size_t>(p.stockIndex)];
        EXPECT_EQ(record.name, wxString(p.name));
        EXPECT_EQ(record.category, OVX_CATEGORY_EFFECTS);
        EXPECT_NE(record.createRealtime, nullptr);
        EXPECT_NE(record.createMixdown, nullptr);
        EXPECT_TRUE(record.offered);
    }
}

TYPED_TEST(EffectModules, NewModulesHoldTheirDefaultBlocksByteForByte)
{
    using T = TypeParam;
    Rig<T> rig;
    const std::map<std::string, ovxBytes> expected = expectedDefaults();
    for (const Place& p : kPlaces)
    {
        SCOPED_TRACE(p.name);
        auto module = rig.create(p.name);
        ASSERT_NE(module, nullptr);
        EXPECT_STREQ(module->moduleName(), p.name);
        EXPECT_EQ(module->moduleCategory(), OVX_CATEGORY_EFFECTS);
        EXPECT_EQ(module->presetDataSize(), p.blockSize);
        // Read straight after creation, without a prepare, so these are the bytes that
        // construction alone leaves.
        const ovxBytes block = ovxPresetBlockOf(*module);
        const ovxBytes& want = expected.at(p.name);
        // The sizes must match before the loop indexes both vectors. Comparing byte by byte names
        // the first wrong offset, which leads directly to the field in expectedDefaults.
        ASSERT_EQ(block.size(), want.size());
        for (std::size_t i = 0; i < block.size(); ++i)
            ASSERT_EQ(block[i], want[i]) << "byte " << i;
        // A module preset carries the block after its two switch words.
        const ovxBytes blob = ovxModuleBlobOf(*module, OVX_PRESET_KIND_MODULE);
        // The remainder is compared as a whole, length included, so extra bytes behind the block
        // fail the test as well as changed ones.
        EXPECT_EQ(ovxBytes(blob.begin() + OVX_PRESET_HEADER_MODULE, blob.end()), want);
    }
}

// setPresetBlock copies at most the block, whatever size it is handed; without data it writes the
// defaults and leaves the bytes that have none (reserved areas, record tails) as they are.
TYPED_TEST(EffectModules, PresetBlocksAreCopiedWithinTheBlockAndDefaultsLeaveUnnamedBytes)
{
    using T = TypeParam;
    Rig<T> rig;
    const std::map<std::string, ovxBytes> expected = expectedDefaults();
    for (const Place& p : kPlaces)
    {
        SCOPED_TRACE(p.name);
        auto module = rig.create(p.name);
        const ovxBytes defaults = expected.at(p.name);
        // A longer block: only the module's own bytes are taken.
        ovxBytes longer(defaults.size() + 500, 0x5a);
        // Both the 500 surplus bytes and the block's own are 0x5a. That value then marks the bytes
        // which the later calls have not touched.
        ASSERT_TRUE(module->setPresetBlock(longer.data(), static_cast<int>(longer.size())));
        EXPECT_EQ(ovxPresetBlockOf(*module), ovxBytes(defaults.size(), 0x5a));
        // A shorter block replaces only its own bytes.
        ASSERT_TRUE(module->setPresetBlock(defaults.data(), 8));
        // Eight bytes are two fields. For compressor2 the floats 10.0 and 100.0 come back while
        // bytes 8 to 51 stay 0x5a.
        ovxBytes mixed(defaults.size(), 0x5a);
        std::copy(defaults.begin(), defaults.begin() + 8, mixed.begin());
        EXPECT_EQ(ovxPresetBlockOf(*module), mixed);
        // The defaults: every byte with a default gets it; the others keep 0x5a.
        ASSERT_TRUE(module->setPresetBlock(nullptr, 0));
        const ovxBytes reset = ovxPresetBlockOf(*module);
        int kept = 0;
        for (std::size_t i = 0; i < reset.size(); ++i)
        {
            // A byte still at 0x5a whose default is something else counts as kept; any other byte
            // must equal its default. The second condition sends a byte whose default happens to
            // be 0x5a to the comparison, so it does not count as kept.
            if (reset[i] == 0x5a && defaults[i] != 0x5a)
                ++kept;
            else
                ASSERT_EQ(reset[i], defaults[i]) << "byte " << i;
        }
        EXPECT_GT(kept, 0) << "a reset wrote every byte";
    }
}

// A block of changed but valid values, its reserved bytes patterned, survives a prepare, a program
// chunk and a bank byte for byte.
TYPED_TEST(EffectModules, BlocksSurviveAProgramChunkAndABank)
{
    using T = TypeParam;
    const std::map<std::string, ovxBytes> expected = expectedDefaults();
    struct Change
    {
        // Byte offset of a float within the block, not a parameter id. In eq8, 64 + 36 * 3 = 172
        // is the frequency of the fourth record and 176 its dB value.
        std::size_t offset;
        float value;
    };
    const std::map<std::string, std::vector<Change>> changes = {
        {"fx_vcl2", {{800, 7.5f}, {812, 2.5f}, {792, 1.5f}}},
        {"fx_volume", {{4, 4.0f}, {88, 800.0f}, {204, 30.0f}}},
        {"fx_01", {{24, 2500.0f}, {28, -6.0f}}},
        {"fx_gr8", {{4, 6.0f}, {220, -12.0f}}},
        {"eq8", {{64 + 36 * 3, 440.0f}, {64 + 36 * 3 + 4, 9.0f}}},
        {"fx_02", {{0, 1500.0f}, {128, 250.0f}}},
        {"reverb_2", {{0, 2000.0f}, {120, 6.0f}}},
        {"compressor2", {{8, -30.0f}, {16, 3.0f}}},
        {"compressor_tube", {{452, 4.0f}, {460, -6.0f}}},
        {"stereo_delay", {{8, 12.0f}, {12, 30.0f}, {4, -3.0f}}},
    };
    for (const Place& p : kPlaces)
    {
        SCOPED_TRACE(p.name);
        ovxBytes block = expected.at(p.name);
        for (const Change& c : changes.at(p.name))
            ovxPutFloat(block, c.offset, c.value);
        // The reserved tail of each block (fx_vcl2 has none).
        const std::map<std::string, std::size_t> reserved = {
            {"fx_volume", 208}, {"fx_01", 132}, {"fx_gr8", 352}, {"eq8", 352}, {"fx_02", 168},
            {"reverb_2", 128},  {"compressor2", 20}, {"compressor_tube", 464}, {"stereo_delay", 20}};
        // The pattern i * 7 + 1 is cut to one byte: 20 gives 141, 36 gives 253 and 37 wraps to 4.
        // As 7 is odd, no value repeats within 256 consecutive bytes, so a tail that was shifted,
        // cleared or cut short does not compare equal.
        if (reserved.count(p.name))
            for (std::size_t i = reserved.at(p.name); i < block.size(); ++i)
                block[i] = static_cast<unsigned char>(i * 7 + 1);
        expectBlockSurvivesChunkAndBank<T>(p.name, block);
    }
}

// Damaged and hand-made blocks give a finite sound: NaN, infinities, denormals, huge and negative
// values and switch words in every field that drives the sound (the tube records' fields are the
// tube stages' own tests), all fields at once, truncated and over-long blocks. The bound is the
// loudest the held values allow.
TYPED_TEST(EffectModules, DamagedBlocksGiveAFiniteSound)
{
    using T = TypeParam;
    struct Case
    {
        const char* name;
        std::vector<std::size_t> offsets;
        double bound;
    };
    // For the two modules with tube stages, the second and third arguments of fieldOffsets match
    // the span of their tube records, 0 to 719 and 16 to 375. For the others the single argument
    // is the offset at which the reserved tail starts.
    const Case cases[] = {
        {"fx_vcl2", fieldOffsets(832, 0, 720), 1e3},
        {"fx_volume", fieldOffsets(208), 1e4},
        {"fx_01", fieldOffsets(132), 1e6},
        {"fx_gr8", fieldOffsets(352), 1e4},
        {"eq8", fieldOffsets(352), 1e9},
        {"fx_02", fieldOffsets(168), 1e6},
        {"reverb_2", fieldOffsets(128), 1e6},
        {"compressor2", fieldOffsets(20), 1e3},
        // Damaged tube records (in the rotations) make the stages loud, not infinite.
        {"compressor_tube", fieldOffsets(592, 16, 376), 1e6},
        {"stereo_delay", fieldOffsets(20), 1e3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        expectHostileBlocksStayFinite<T>(c.name, c.offsets, c.bound);
        // A fatal assertion inside a called function ends that function, not the test, so the loop
        // has to ask for it and stop by itself.
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// Golden outputs, default settings and one more telling setting each. Made by running this test
// with OVX_REGENERATE_GOLDEN=1: the golden signal (pluck, sweep, silence, burst; see
// effects_test_support.h) through the module alone in the chain at a 48 kHz host rate.
TYPED_TEST(EffectModules, GoldenOutputs)
{
    using T = TypeParam;
    using Setup = std::function<void(Module<T>&)>;
    struct Case
    {
        const char* name;
        const char* variant;
        // A nullptr here makes an empty std::function, which throws when called. It stands for the
        // default settings and goes with the empty variant name.
        Setup setup;
    };
    // The stored outputs belong to exactly these settings, so changing a value in a variant calls
    // for new golden data. In the smile variant, id 90 gets -24 and the ids 12, 16 and 102 get 12.
    const Case cases[] = {
        {"fx_vcl2", "", nullptr},
        {"fx_vcl2", "hot", [](Module<T>& m) { m.setFloat(276, 9.0f); m.setFloat(278, 8.0f); m.setBool(255, true); }},
        {"fx_volume", "", nullptr},
        {"fx_volume", "wide", [](Module<T>& m) { m.setFloat(144, 6.0f); m.setFloat(162, 40.0f); m.setFloat(141, 70.0f); }},
        {"fx_01", "", nullptr},
        {"fx_01", "bands",
         [](Module<T>& m) {
             m.setBool(61, true), m.setInt(14, 2), m.setFloat(12, 6.0f), m.setFloat(11, 200.0f);
             m.setBool(62, true), m.setFloat(16, -9.0f), m.setFloat(17, 2.0f);
             m.setBool(63, true), m.setInt(67, 4), m.setBool(75, false), m.setFloat(64, 4000.0f);
         }},
        {"fx_gr8", "", nullptr},
        {"fx_gr8", "smile", [](Module<T>& m) { for (int id : {12, 16, 90, 102}) m.setFloat(id, id == 90 ? -24.0f : 12.0f); }},
        {"eq8", "", nullptr},
        {"eq8", "bands",
         [](Module<T>& m) {
             m.setBool(61, true), m.setInt(14, 10), m.setFloat(12, -8.0f), m.setFloat(11, 300.0f), m.setBool(73, false);
             m.setBool(82, true), m.setFloat(84, 7.0f), m.setFloat(85, 3.0f), m.setFloat(83, 2500.0f);
             m.setBool(100, true), m.setInt(104, 11), m.setFloat(102, 5.0f), m.setFloat(101, 5000.0f);
         }},
        {"fx_02", "", nullptr},
        {"fx_02", "wet", [](Module<T>& m) { m.setFloat(162, 60.0f); m.setFloat(72, -6.0f); m.setFloat(70, 120.0f); }},
        {"reverb_2", "", nullptr},
        {"reverb_2", "wet", [](Module<T>& m) { m.setFloat(162, 60.0f); m.setFloat(144, 10.0f); m.setFloat(168, 2.0f); }},
        {"compressor2", "", nullptr},
        {"compressor2", "hard", [](Module<T>& m) { m.setFloat(110, 10.0f); m.setFloat(111, -40.0f); m.setFloat(206, 1.0f); }},
        {"compressor_tube", "", nullptr},
        {"compressor_tube", "saturated", [](Module<T>& m) { m.setFloat(208, 8.0f); m.setBool(19, false); }},
        {"stereo_delay", "", nullptr},
        {"stereo_delay", "apart", [](Module<T>& m) { m.setFloat(140, 20.0f); m.setFloat(232, 55.0f); m.setFloat(130, -6.0f); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + c.variant);
        // An expectation, so a mismatch in one case does not keep the remaining cases from being
        // compared.
        EXPECT_TRUE(matchesGolden<T>(c.name, c.variant, c.setup, 2e-4));
    }
}

// Every rate the engines run at, up to the mix-down engine's 768 kHz under a 192 kHz host: created,
// prepared, run in blocks of several sizes (nothing allocated), finite and bounded; the reverbs'
// sections then delay by no more than their rings hold.
TYPED_TEST(EffectModules, EveryEngineRateRunsInsideItsBuffers)
{
    using T = TypeParam;
    const float hostRates[] = {44100.0f, 48000.0f, 96000.0f, 192000.0f};
    // The same samples are fed at every host rate although the pluck is generated for 48 kHz. Its
    // pitch then shifts with the rate, which does not matter because only finite and bounded
    // output is checked.
    std::vector<double> in = ovxTestSignals::pluck(110.0, 0.5, 48000.0, 3000);
    const std::vector<double> burst = ovxTestSignals::silenceThenBurst(0.5, 300, 3000);
    in.insert(in.end(), burst.begin(), burst.end());
    for (float hostRate : hostRates)
    {
        Rig<T> rig(hostRate);
        for (const Place& p : kPlaces)
        {
            SCOPED_TRACE(testing::Message() << p.name << " at a host rate of " << hostRate);
            for (int block : {1, 64, 1000})
            {
                // A fresh module for each block size, so the state left by one run cannot
                // influence the next.
                auto module = rig.create(p.name);
                module->setChannelMode(2);
                module->prepare();
                const auto out = runModule<T>(*module, {in, in}, block);
                for (const auto& channel : out)
                    for (T v : channel)
                        ASSERT_TRUE(std::isfinite(static_cast<double>(v)) && std::fabs(static_cast<double>(v)) < 100.0);
            }
        }

        // A generic lambda, because the three modules may hand out different channel types. The
        // ASSERT_NE inside it returns from the lambda alone, which is enough to keep a null
        // section from being dereferenced.
        auto fits = [](auto& channel, const char* what) {
            for (int e = 0; e < 12; ++e)
            {
                auto* section = channel.section(e);
                ASSERT_NE(section, nullptr) << what;
                // Both numbers are in samples, and a fixed time takes more samples as the rate
                // rises, so the highest rate asks most of the rings. A delay equal to the ring's
                // size is accepted.
                EXPECT_LE(channel.sectionDelay(e), section->size) << what << " section " << e;
            }
        };
        // Created by concrete type, unlike the modules in the loop above, because the reverb
        // accessors are called on the class itself. The prepare comes first, so the delays are
        // those in force at this rig's rate.
        auto volume = rig.template create<fx_volume<T, ovxQualityMode<T>>>("fx_volume");
        volume->prepare();
        auto echo = rig.template create<fx_02<T, ovxQualityMode<T>>>("fx_02");
        echo->prepare();
        auto modulated = rig.template create<reverb_2<T, ovxQualityMode<T>>>("reverb_2");
        modulated->prepare();
        for (int c = 0; c < 2; ++c)
        {
            fits(volume->reverbChannel(c), "fx_volume");
            fits(echo->reverb().channel(c), "fx_02");
            fits(modulated->reverb().channel(c), "reverb_2");
        }
    }
}
