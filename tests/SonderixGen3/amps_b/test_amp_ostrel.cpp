// The two Ostrel amplifiers amp_ostrelPK12 and amp_ostrelW15: the frame both share, their one block
// layout and each model's defaults, the parameters and their networks at the worked numbers, what a
// prepare computes, the tweak pages, the channels and switches heard, gain raising the harmonics,
// the block through programs and banks, golden outputs and damaged blocks.

#include "amp_ostrelPK12.h"
#include "amp_ostrelW15.h"
#include "amp_test_support.h"
#include "ovxTweakPages.h"

#include <wx/filefn.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace amp_test;

namespace
{
// Takes the quality mode from the sample type, so a test names only TypeParam and gets the
// matching build. The tests that look at masterGain, the filters or the stages create the amp
// through this alias, while those that need no more than the module interface use Module.
template <typename T>
using PK12 = amp_ostrelPK12<T, ovxQualityMode<T>>;
template <typename T>
using W15 = amp_ostrelW15<T, ovxQualityMode<T>>;

// Holds no shared state: the tests build a Rig of their own because the host rate matters, 44100
// for the block and page tests and 48000 where filter designs or bits are compared.
template <typename T>
class Ostrel : public ::testing::Test
{
};
TYPED_TEST_SUITE(Ostrel, ovxSampleTypes);

// The order is relied on below: the catalogue test maps index 70 to entry 0 and 71 to entry 1, and
// the default-block test pairs entry 0 with the PK12 fields and entry 1 with the W15 fields.
const char* const kModels[] = {"amp_ostrelPK12", "amp_ostrelW15"};

// A filter's design as the tests read it: corner, gain and output level in dB.
template <typename F>
void expectDesign(const F& f, double hz, double db, double levelDb, const char* what)
{
    SCOPED_TRACE(what);
    // The corner may be off by one part in ten thousand, but never held tighter than 0.001 Hz. At
    // 3698.73 Hz that allows 0.37 Hz; below 10 Hz the fixed floor takes over.
    EXPECT_NEAR(f.frequency, hz, std::max(1e-4 * hz, 1e-3));
    EXPECT_NEAR(f.gainDb, db, 1e-4);
    // The filter keeps its level as a linear gain, and 8.656 times the natural logarithm undoes
    // exp(dB / 8.656). A level of 0.5197 reads as -5.665 dB. The cast keeps the logarithm in
    // double in the float build too.
    EXPECT_NEAR(8.656 * std::log(static_cast<double>(f.level)), levelDb, 2e-3);
}

// A flat filter: the 0 dB low shelf at level 1 that a reset leaves.
template <typename F>
void expectFlat(const F& f, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(f.type, OVX_FILTER_LOW_SHELF);
    // Compared exactly, since 0 and 1 are stored constants with no rounding. A shelf left over
    // from an earlier switch position fails here even if its gain is small.
    EXPECT_EQ(f.gainDb, 0);
    EXPECT_EQ(f.level, 1);
}
}  // namespace

TYPED_TEST(Ostrel, FrameOfBothModels)
{
    Rig<TypeParam> rig(44100.0f);
    // The cabinet check below looks for a real file under this installation's impulses folder, so
    // the factory content has to be linked before it.
    rig.installation.linkFactoryContent();
    for (const char* name : kModels)
    {
        SCOPED_TRACE(name);
        auto amp = rig.template create<Module<TypeParam>>(name);
        ASSERT_NE(amp, nullptr);
        EXPECT_STREQ(amp->moduleName(), name);
        EXPECT_EQ(amp->moduleCategory(), 4);
        EXPECT_EQ(amp->maxChannels(), 1);
        EXPECT_EQ(amp->presetDataSize(), 1808);
        EXPECT_EQ(amp->getDefaultCabinetFile(), "Marrick Collection/Kadrel 4x12/sm57 (off axis).ewav");
        EXPECT_TRUE(wxFileExists(rig.installation.file("impulses/" + amp->getDefaultCabinetFile())));
        EXPECT_EQ(amp->hasDefaultCabinet(), 0);
        EXPECT_EQ(amp->acceptsOlderPresets(), 0);
        // The copy is the block, and a copy of its own each time.
        std::unique_ptr<unsigned char[]> one(amp->OnGetPreset()), two(amp->OnGetPreset());
        ASSERT_NE(one.get(), two.get());
        const ovxBytes block = ovxPresetBlockOf(*amp);
        EXPECT_EQ(std::memcmp(one.get(), block.data(), 1808), 0);
        // Writes into the first copy, inside the field at offset 4, and then reads the amp's block
        // again: a pointer into the live block would show 0x55 there. The caller owns both copies
        // and frees them as arrays.
        one[4] = 0x55;
        EXPECT_EQ(ovxPresetBlockOf(*amp), block);
    }
    // The input stage runs in double precision in both builds.
    static_assert(std::is_same_v<decltype(PK12<TypeParam>::v1a), ovxcTube35<double, 1>>);
    static_assert(std::is_same_v<decltype(W15<TypeParam>::v1a), ovxcTube35<double, 1>>);
    // Just v1a is pinned to double. The next stage follows the sample type and quality mode of the
    // build, and a change to either arrangement stops the compilation instead of failing at run
    // time.
    static_assert(std::is_same_v<decltype(W15<TypeParam>::v1b), ovxcTube35<TypeParam, ovxQualityMode<TypeParam>>>);
}

TYPED_TEST(Ostrel, CatalogueHoldsTheModelsAtTheirStockIndices)
{
    ovxModuleCoreList list;
    snd3RegisterModules(list);
    // Guards the two reads below: index 71 exists only in a list of at least 72 entries, and the
    // assertion ends the test before an access past the end.
    ASSERT_GT(list.size(), 71u);
    for (std::size_t at : {70u, 71u})
    {
        const MODULE_CORE_INFO& r = list[at];
        EXPECT_EQ(r.name, kModels[at - 70]);
        EXPECT_EQ(r.category, 4);
        // An entry carries two factories, one for the realtime build and one for the mix-down
        // build, and both have to be filled in.
        EXPECT_NE(r.createRealtime, nullptr);
        EXPECT_NE(r.createMixdown, nullptr);
    }
}

// Each model's defaults: the header, every tube record field the defaults name, the supply,
// transformer, tone stack, feedback and signal stage; the reserved tail zero.
TYPED_TEST(Ostrel, DefaultBlocksOfEachModel)
{
    // The offsets are written as record start plus field. Six tube records of 180 bytes begin at
    // 24, 204, 384, 564, 744 and 924 and end at 1104; the supply starts at 1108 and its node count
    // sits at 1108 + 72 = 1180.
    const std::vector<Field> common = {
        i32(0, 2006),     i32(16, 2006),    f32(1104, 0),     f32(1440, 1.0),       f32(1444, 0.125),
        // Supply type 1 with 4 nodes: node 0 at 80 Hz, the last node's coupling 0.25.
        f32(1108, 1.0),   f32(1108 + 8, 80), f32(1108 + 12, 0.5), f32(1108 + 40, 0.95), f32(1108 + 52, 0.25),
        i32(1108 + 72, 4),
        i32(1216, 3),     f32(1220, 10),    f32(1224, 12000), f32(1228, 0.05),      f32(1232, -1),
        f32(1236, 0.0003), f32(1304, 10),   i32(1324, 0),
        // Records 0-4 are tube35 type 1, record 5 a push-pull stage of character 5.
        i32(24, 1),       i32(204, 1),      i32(384, 1),      i32(564, 1),          i32(744, 1),
        i32(24 + 152, 35), i32(744 + 152, 35), i32(924 + 28, 5), i32(924 + 60, 2),   i32(924 + 152, 0),
        i32(564 + 124, 2006), i32(744 + 124, 2006), i32(384 + 124, 0),
    };
    // The first four entries are what the knobs show on a new amp: Drive 7, Rythm 5, Master 4 and
    // brite on. The network test for this model relies on brite being on at the start.
    const std::vector<Field> pk12 = {
        f32(4, 7),   f32(8, 5),   f32(12, 4),   i32(20, 2006), f32(1292, 5), f32(1296, 5), f32(1300, 5),
        i32(1308, 28), i32(924, 8),
        f32(24 + 24, 1), f32(24 + 40, 320), f32(24 + 88, 4.7), f32(24 + 92, 0.68), f32(24 + 96, 220), f32(24 + 112, 10),
        i32(24 + 124, 0), f32(204 + 24, 46), f32(204 + 88, 1.5), f32(384 + 88, 0.82), f32(384 + 96, 100),
        f32(384 + 112, 333), f32(564 + 24, 155), f32(564 + 40, 400), f32(564 + 96, 100), f32(564 + 112, 115),
        f32(744 + 24, 160), f32(744 + 96, 82), f32(744 + 112, 2.5), f32(924 + 40, 450), f32(924 + 88, 0.1),
        f32(924 + 92, 25), f32(924 + 112, 1.5),
    };
    // Here the start is Drive 6, Rythm 2, Master 7 with brite off. The input record's field at 24
    // + 92 is left out on purpose, because its expected value comes from the tube type and is
    // checked at the end of the test.
    const std::vector<Field> w15 = {
        f32(4, 6),   f32(8, 2),   f32(12, 7),   i32(20, 0), f32(1292, 5), f32(1296, 4), f32(1300, 6),
        i32(1308, 27), i32(924, 14),
        f32(24 + 24, 1), f32(24 + 40, 390), f32(24 + 88, 2.7), f32(24 + 96, 220), f32(24 + 112, 10),
        i32(24 + 124, 2006), f32(204 + 24, 11), f32(204 + 40, 390), f32(204 + 88, 4.7), f32(204 + 92, 0.68),
        f32(384 + 40, 420), f32(564 + 24, 31), f32(564 + 40, 450), f32(744 + 24, 27), f32(744 + 96, 27),
        f32(744 + 112, 10), f32(924 + 40, 490), f32(924 + 88, 0.5), f32(924 + 92, 100), f32(924 + 112, 1.5),
    };
    Rig<TypeParam> rig(44100.0f);
    for (const auto& [name, own] : {std::pair{kModels[0], &pk12}, std::pair{kModels[1], &w15}})
    {
        SCOPED_TRACE(name);
        auto amp = rig.template create<Module<TypeParam>>(name);
        const ovxBytes b = ovxPresetBlockOf(*amp);
        // An assertion and not an expectation, because what follows reads the bytes at fixed
        // offsets up to 1807 and would run past a shorter block.
        ASSERT_EQ(b.size(), 1808u);
        expectFields(b, common);
        expectFields(b, *own);
        for (std::size_t at = 1688; at < 1808; ++at)
            ASSERT_EQ(b[at], 0) << at;
        // The gap after the supply: its node count fills 1180 to 1183 and the transformer's fields
        // begin at 1216, which leaves these 32 bytes unnamed and zero.
        for (std::size_t at = 1184; at < 1216; ++at)
            ASSERT_EQ(b[at], 0) << at;
    }
    // W15's input stage keeps its type's cathode capacitor under the no-capacitor switch; PK12's
    // output stage keeps the EL84's plate load.
    auto w = rig.template create<Module<TypeParam>>(kModels[1]);
    // The expected value is read from the tube's own default record and not typed in, so the check
    // follows a change to that record. It is compared with the block's float at 24 + 92 = 116.
    ovxcTubeRecord triode;
    ovxcTube35<double, 1>::setDefaultRecord(1, triode);
    EXPECT_EQ(ovxFloatAt(ovxPresetBlockOf(*w), 24 + 92), float(triode.cathodeCapacitor));
}

// Loaded blocks: a short one replaces only its bytes, a long one only the block; a reset rewrites
// the defaults and leaves the bytes they do not name as loaded.
TYPED_TEST(Ostrel, LoadingAndResettingTheBlock)
{
    Rig<TypeParam> rig(44100.0f);
    for (const char* name : kModels)
    {
        SCOPED_TRACE(name);
        auto amp = rig.template create<Module<TypeParam>>(name);
        const ovxBytes defaults = ovxPresetBlockOf(*amp);
        // 2000 bytes is 192 more than the block holds, so the second load has something to cut
        // off. The one repeated value 0x11 makes it plain which bytes came from the load.
        ovxBytes loaded(2000, 0x11);
        // 100 bytes end in the middle of the first tube record, which covers 24 to 203, so the
        // copy has to stop at a byte count and not at a field or record border.
        amp->setPresetBlock(loaded.data(), 100);
        ovxBytes now = ovxPresetBlockOf(*amp);
        EXPECT_TRUE(std::equal(now.begin(), now.begin() + 100, loaded.begin()));
        EXPECT_TRUE(std::equal(now.begin() + 100, now.end(), defaults.begin() + 100));
        amp->setPresetBlock(loaded.data(), 2000);
        EXPECT_EQ(ovxPresetBlockOf(*amp), ovxBytes(loaded.begin(), loaded.begin() + 1808));
        float f = 0;
        // Id 23 reads offset 12, yet the expected value may be taken from offset 0, as all loaded
        // bytes are alike. Four bytes of 0x11 make a tiny but normal float, about 1.1e-28, so
        // sanitising leaves it unchanged.
        EXPECT_TRUE(amp->getFloat(23, &f));
        float expected;
        std::memcpy(&expected, loaded.data(), 4);
        EXPECT_EQ(f, expected);
        // A null block of size 0 asks for a reset. Offset 1700 lies in the reserved tail from 1688
        // on, which the defaults do not write, so the loaded byte is still there afterwards.
        amp->setPresetBlock(nullptr, 0);
        now = ovxPresetBlockOf(*amp);
        EXPECT_EQ(now[1700], 0x11);
        EXPECT_EQ(ovxFloatAt(now, 4), ovxFloatAt(defaults, 4));
        EXPECT_EQ(ovxIntAt(now, 1308), ovxIntAt(defaults, 1308));
    }
}

// Every id the models take round-trips; the aliases share their field; a bad float is stored as it
// came and read back sanitised; switches store 2006 or 0.
TYPED_TEST(Ostrel, ParametersAndTheirAliases)
{
    Rig<TypeParam> rig(44100.0f);
    const std::vector<int> handled = {1, 2, 3, 19, 20, 21, 23, 28, 106, 107, 244, 245, 246, 248};
    for (const char* name : kModels)
    {
        SCOPED_TRACE(name);
        auto amp = rig.template create<Module<TypeParam>>(name);
        amp->prepare();
        expectIdConventions(*amp, handled);
        // 247 sits between two ids that are answered, 246 and 248, and must still be refused. A
        // range check in place of single ids would let it through.
        EXPECT_FALSE(amp->setParameter(247, 1.0f, 0, false));
        EXPECT_FALSE(amp->setParameter(4, 1.0f, 0, true));
        // An entry holds the id written, the id read back and the block offset. Where the two ids
        // differ, the read proves that both reach one field; 106, 107 and 23 have no second id and
        // are read through themselves.
        const std::tuple<int, int, std::size_t> pairs[] = {{1, 244, 1292}, {2, 245, 1296}, {3, 246, 1300},
                                                           {28, 248, 1104}, {106, 106, 4}, {107, 107, 8},
                                                           {23, 23, 12}};
        float v = 1.25f;
        for (const auto& [id, alias, at] : pairs)
        {
            SCOPED_TRACE(id);
            // Raised before each write, giving 2.25, 3.25 and so on up to 8.25. No value repeats,
            // so a write that lands in another parameter's field cannot pass by chance, and all of
            // them are exact floats.
            v += 1.0f;
            EXPECT_TRUE(amp->setFloat(id, v));
            float back = 0;
            EXPECT_TRUE(amp->getFloat(alias, &back));
            EXPECT_EQ(back, v);
            EXPECT_EQ(ovxFloatAt(ovxPresetBlockOf(*amp), at), v);
        }
        // The switches' ids and the offsets of their integers. Running off, on, off covers both
        // directions whatever the default was.
        const std::pair<int, std::size_t> switches[] = {{19, 16}, {20, 20}, {21, 0}};
        for (const auto& [id, at] : switches)
            for (bool on : {false, true, false})
            {
                EXPECT_TRUE(amp->setBool(id, on));
                EXPECT_EQ(ovxIntAt(ovxPresetBlockOf(*amp), at), on ? 2006 : 0) << id;
                // Starts as the opposite of the expected answer, so a getter that reports success
                // without writing anything fails.
                bool back = !on;
                EXPECT_TRUE(amp->getBool(id, &back));
                EXPECT_EQ(back, on) << id;
            }
        const std::pair<float, float> bad[] = {{std::numeric_limits<float>::quiet_NaN(), 0.5f},
                                               {std::numeric_limits<float>::infinity(), 0.5f},
                                               {std::numeric_limits<float>::denorm_min(), 0.0f}};
        for (const auto& [stored, read] : bad)
        {
            amp->setFloat(23, stored);
            const float kept = ovxFloatAt(ovxPresetBlockOf(*amp), 12);
            // Compares the bits, because a NaN is unequal even to itself. The block must keep the
            // value exactly as it came; the replacement by 0.5, or by 0 for a denormal, happens on
            // reading.
            EXPECT_EQ(std::memcmp(&kept, &stored, 4), 0);
            float back = -1;
            amp->getFloat(23, &back);
            EXPECT_EQ(back, read);
        }
    }
}

TYPED_TEST(Ostrel, PK12NetworksAtTheirWorkedNumbers)
{
    Rig<TypeParam> rig(48000.0f);
    auto amp = rig.template create<PK12<TypeParam>>("amp_ostrelPK12");
    amp->prepare();
    // The Master volume.
    const std::pair<float, double> master[] = {{10.0f, 0.99999994}, {0.0f, std::exp(-170.57 / 8.656)},
                                               {2.5f, std::exp((57.95 - 70.57) / 8.656)},
                                               {std::nanf(""), std::exp((47.84 - 70.57) / 8.656)}};
    // The gain is exp((table dB - 70.57) / 8.656). Knob 2.5 gives 57.95 - 70.57 = -12.62 dB, a
    // gain of about 0.233, and a NaN acts as knob 0.5. The tolerance is relative because the gain
    // at knob 0 is near 2.8e-9, where a fixed one would accept 0 as well.
    for (const auto& [knob, gain] : master)
    {
        amp->setFloat(23, knob);
        EXPECT_NEAR(amp->masterGain, gain, gain * 2e-6) << knob;
    }
    amp->setFloat(23, 10.0f);
    // Full Master is the largest float below 1, not 1 itself, so the comparison is exact after
    // narrowing to float in both builds.
    EXPECT_EQ(static_cast<float>(amp->masterGain), 0.99999994f);
    // Checks the arithmetic of the NaN row and not the amp: 47.84 - 70.57 = -22.73 dB is a gain of
    // 0.0724.
    EXPECT_NEAR(std::exp((47.84 - 70.57) / 8.656), 0.0724, 1e-4);

    // The output adjustment.
    const std::pair<float, double> output[] = {{0.0f, 0.00984}, {40.0f, 1.0}, {-32.0f, 0.000244}, {32.0f, 0.397}};
    // The levels fit exp((dB - 40) / 8.656): 40 gives 1, 0 gives 0.00984 and 32 gives exp(-8 /
    // 8.656) = 0.397. They are listed to three digits, hence the relative tolerance of 0.2
    // percent.
    for (const auto& [db, level] : output)
    {
        amp->setFloat(248, db);
        EXPECT_NEAR(amp->outputLevel, level, level * 2e-3) << db;
    }
    // The silence setting has to give an exact zero, where the curve above would leave a very
    // small level for a finite dB value.
    amp->setFloat(248, ovxSilenceDb);
    EXPECT_EQ(amp->outputLevel, TypeParam(0));

    // The Drive network at the table's points.
    const std::tuple<float, double, double, double, double, double> drive[] = {
        {10.0f, 4970.0, -6.31, 31.99, 3513.14, -3.78}, {0.0f, 8084.18, -19.63, 31.86, 5796.38, -63.68},
        {0.5f, 0.0, 0.0, 31.84 + 0.02 * 0.2 / 0.24, 5099.13, -29.11}};
    for (const auto& [knob, lowPass, level1, highPass, shelf, level4] : drive)
    {
        SCOPED_TRACE(knob);
        amp->setFloat(106, knob);
        // The row for knob 0.5 lists no low-pass corner or level, its zeros only fill the places,
        // so these two checks run at the knob's ends.
        if (knob != 0.5f)
        {
            EXPECT_NEAR(amp->driveFilter(1).frequency, lowPass, 0.01);
            EXPECT_NEAR(8.656 * std::log(double(amp->driveFilter(1).level)), level1, 2e-3);
        }
        EXPECT_EQ(amp->driveFilter(1).type, OVX_FILTER_LOW_PASS);
        expectDesign(amp->driveFilter(2), 381.14, knob == 10.0f ? -5.97 : -5.75, 0, "drive 2");
        EXPECT_EQ(amp->driveFilter(3).type, OVX_FILTER_HIGH_PASS);
        // At knob 0.5 the corner lies between two table points: 31.84 + 0.02 * 0.2 / 0.24 =
        // 31.8567 Hz. The tolerance of 0.001 is tight enough to reject both 31.84 and 31.86, so
        // taking the nearest point without interpolating fails.
        EXPECT_NEAR(amp->driveFilter(3).frequency, highPass, 1e-3);
        expectDesign(amp->driveFilter(4), shelf, -5.14, level4, "drive 4");
    }

    // The Rythm network: brite on at Rythm 0 takes R6 and R7's last points; brite off its own set.
    amp->setFloat(107, 0.0f);
    // No switch is set first, because this model's default block has brite on. Changing that
    // default would break these four checks before the brite-off ones run.
    expectDesign(amp->rythmFilter(1), 3698.73, -1.67, -56.20, "brite on, 1");
    expectDesign(amp->rythmFilter(2), 189.61, -1.49, 0, "brite on, 2");
    expectDesign(amp->rythmFilter(3), 3169.12, 18.70, 0, "brite on, 3");
    EXPECT_EQ(amp->rythmFilter(4).type, OVX_FILTER_HIGH_PASS);
    EXPECT_NEAR(amp->rythmFilter(4).frequency, 5.0, 1e-6);
    amp->setBool(20, false);
    amp->setFloat(107, 10.0f);
    expectDesign(amp->rythmFilter(1), 3698.73, -1.67, -1.19, "brite off, 1");
    expectDesign(amp->rythmFilter(2), 148.93, -0.86, 0, "brite off, 2");
    expectDesign(amp->rythmFilter(3), 6934.13, 0.0, 0.0, "brite off, 3");

    // The Master voicing of each switch combination.
    struct Row
    {
        bool thick, rhythm;
        double hz1, db1, level1, hz2, db2, hz3, db3;
        int type2;
    };
    // The two rows with a third filter come first. The third row then expects that filter flat
    // right after it was 32.8 Hz at -6.047 dB, which fails if switching channel leaves the old
    // design in place.
    const Row rows[] = {
        {true, true, 3844.2, 11.771, -10.432, 302.8, 0.737, 17.8, -3.61, OVX_FILTER_LOW_SHELF_CENTRED},
        {false, true, 4485.1, 5.186, -5.665, 11559.4, 1.898, 32.8, -6.047, OVX_FILTER_HIGH_SHELF_CENTRED},
        {false, false, 6673.0, 14.886, -16.962, 192.6, 1.581, 0, 0, OVX_FILTER_LOW_SHELF_CENTRED},
        {true, false, 1937.9, 0.559, -20.355, 161.6, 2.11, 0, 0, OVX_FILTER_LOW_SHELF_CENTRED},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(testing::Message() << "thick " << r.thick << " rhythm " << r.rhythm);
        amp->setBool(19, r.thick);
        amp->setBool(21, r.rhythm);
        EXPECT_EQ(amp->rythmChannel, r.rhythm);
        expectDesign(amp->masterFilter(1), r.hz1, r.db1, r.level1, "master 1");
        EXPECT_EQ(amp->masterFilter(1).type, OVX_FILTER_HIGH_SHELF_CENTRED);
        expectDesign(amp->masterFilter(2), r.hz2, r.db2, 0, "master 2");
        EXPECT_EQ(amp->masterFilter(2).type, r.type2);
        // A corner of 0 in the table means that the combination does not use the third filter,
        // which must then be back in its reset state.
        if (r.hz3 > 0)
            expectDesign(amp->masterFilter(3), r.hz3, r.db3, 0, "master 3");
        else
            expectFlat(amp->masterFilter(3), "master 3");
    }
}

TYPED_TEST(Ostrel, W15NetworksAtTheirWorkedNumbers)
{
    Rig<TypeParam> rig(48000.0f);
    auto amp = rig.template create<W15<TypeParam>>("amp_ostrelW15");
    amp->prepare();
    // The defaults after a prepare: Master 7, thick rhythm voicing, Rythm 2 with brite off.
    EXPECT_NEAR(amp->masterGain, 0.1625, 1e-4);
    expectDesign(amp->masterFilter(1), 5099.1, 9.458, 0.651, "default master 1");
    expectDesign(amp->masterFilter(2), 235.2, 1.369, 0, "default master 2");
    expectDesign(amp->masterFilter(3), 20.2, -5.379, 0, "default master 3");
    expectFlat(amp->rythmFilter(3), "default rythm 3");
    EXPECT_NEAR(8.656 * std::log(double(amp->rythmFilter(1).level)), -17.18, 0.01);
    // The switch alone has to redesign the network, with no knob written after it: at Rythm 2 the
    // level moves from -17.18 to -17.39 dB at once.
    amp->setBool(20, true);
    EXPECT_NEAR(8.656 * std::log(double(amp->rythmFilter(1).level)), -17.39, 0.01);

    const std::pair<float, double> master[] = {{10.0f, 0.4714}, {7.0f, 0.1625}, {0.0f, 0.0154}, {-3.0f, 0.0154},
                                               {25.0f, 0.4714}};
    // Knobs outside 0 to 10 act as the nearest end: -3 gives the gain of 0, which is 0.0154, and
    // 25 gives that of 10, which is 0.4714.
    for (const auto& [knob, gain] : master)
    {
        amp->setFloat(23, knob);
        EXPECT_NEAR(amp->masterGain, gain, 1e-4) << knob;
    }
    const std::pair<float, double> output[] = {{0.0f, 0.00984}, {-32.0f, 0.000244}, {32.0f, 0.397}};
    // Written through id 28, where the PK12 test uses 248; both store at offset 1104. The expected
    // levels are the same as there, so the two models share one output curve.
    for (const auto& [db, level] : output)
    {
        amp->setFloat(28, db);
        EXPECT_NEAR(amp->outputLevel, level, level * 2e-3) << db;
    }

    // Rythm volume at both ends with brite on and off; brite off resets the third shelf.
    const std::tuple<bool, float, double> volume[] = {
        {true, 0.0f, -58.8}, {false, 0.0f, -98.54}, {true, 10.0f, -1.09}, {false, 10.0f, -0.75}};
    // Rows with brite on and off alternate, so a flat third shelf is expected straight after one
    // that was designed. At Rythm 10 with brite on that shelf has 0 dB gain but keeps its corner
    // of 8617.62 Hz, which is not the same as reset.
    for (const auto& [brite, knob, db] : volume)
    {
        amp->setBool(20, brite);
        amp->setFloat(107, knob);
        EXPECT_NEAR(8.656 * std::log(double(amp->rythmFilter(1).level)), db, 2e-3) << brite << " " << knob;
        if (brite)
            expectDesign(amp->rythmFilter(3), knob == 0.0f ? 5436.68 : 8617.62, knob == 0.0f ? 15.6 : 0.0, 0, "brite");
        else
            expectFlat(amp->rythmFilter(3), "brite off");
    }

    // Drive at 0 and beyond 10 reads the tables' ends.
    amp->setFloat(106, 0.0f);
    expectDesign(amp->driveFilter(1), 13300.9, -9.68, -25.178, "drive 0, 1");
    expectDesign(amp->driveFilter(3), 563.18, -1.45, -48.55, "drive 0, 3");
    expectDesign(amp->driveFilter(5), 45.62, -3.23, 0, "drive 0, 5");
    // 12 is past the end of the knob and reads the tables at 10.
    amp->setFloat(106, 12.0f);
    expectDesign(amp->driveFilter(2), 134.7, -3.559, 0, "drive 12, 2");
    expectDesign(amp->driveFilter(4), 2447.64, -4.27, 0, "drive 12, 4");

    // The four voicings; a filter without a listed level is at 0 dB after one that had one.
    struct Row
    {
        bool rhythm, thick;
        double hz[3], db[3], level[3];
    };
    const Row rows[] = {
        {false, false, {103.6, 46.8, 769.6}, {1.093, 1.716, 0.627}, {-10.385, -0.745, 0}},
        {false, true, {103.6, 4152.5, 17.8}, {1.093, -3.451, 3.0}, {-10.385, 0, 0}},
        {true, false, {3995.4, 132.4, 20.2}, {18.0, -0.559, -0.782}, {-4.367, 0, 0}},
        {true, true, {5099.1, 235.2, 20.2}, {9.458, 1.369, -5.379}, {0.651, 0, 0}},
    };
    // The last row equals the design checked right after the prepare, so going through the other
    // voicings and back must restore it. From the second row to the third both switches change,
    // passing through the thick rhythm voicing on the way.
    for (const Row& r : rows)
    {
        SCOPED_TRACE(testing::Message() << "rhythm " << r.rhythm << " thick " << r.thick);
        amp->setBool(21, r.rhythm);
        amp->setBool(19, r.thick);
        for (int n = 0; n < 3; ++n)
            expectDesign(amp->masterFilter(n + 1), r.hz[n], r.db[n], r.level[n], "master");
    }
}

TYPED_TEST(Ostrel, PrepareSetsTheFeedbackAndTheFixedFilters)
{
    Rig<TypeParam> rig(48000.0f);
    // The amount is put in the block before the prepare, which works out the gain from it. 0
    // switches the feedback off, -2 turns its sign round and the NaN is used as 0.5.
    for (float nfb : {1.0f, 0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        SCOPED_TRACE(nfb);
        auto pk = preparedAmp<PK12<TypeParam>>(rig, "amp_ostrelPK12", [&](ovxBytes& b) { ovxPutFloat(b, 1440, nfb); });
        auto w = preparedAmp<W15<TypeParam>>(rig, "amp_ostrelW15", [&](ovxBytes& b) { ovxPutFloat(b, 1440, nfb); });
        const double n = std::isnan(nfb) ? 0.5 : nfb;
        for (auto* amp : std::initializer_list<snd3OstrelAmp<TypeParam, ovxQualityMode<TypeParam>, 24>*>{pk.get()})
        {
            // The expected gain is -0.018 * n / g, with g the output stage's gain as it stands
            // after the prepare. An amount of 1 gives -0.018 / g and -2 gives +0.036 / g. The
            // tolerance grows with 1 / g like the value itself.
            const double g = amp->outputStage.getGain();
            EXPECT_NEAR(amp->feedbackGain, -(1.0 / g) * 0.018 * n, 1e-6 / g + 1e-9);
            // The gain is held twice, as a member and as the feedback filter's level, and the two
            // must be identical. Updating one without the other would leave the loop playing at an
            // old amount.
            EXPECT_EQ(amp->filters[PK12<TypeParam>::kFeedbackFilter].level, amp->feedbackGain);
            EXPECT_EQ(amp->filters[PK12<TypeParam>::kFeedbackFilter].type, OVX_FILTER_HIGH_PASS);
            // A prepare clears the stored feedback sample, so the first frame starts without
            // anything left from earlier playing.
            EXPECT_EQ(amp->feedbackSignal[0], TypeParam(0));
        }
        const double gw = w->outputStage.getGain();
        EXPECT_NEAR(w->feedbackGain, -(1.0 / gw) * 0.018 * n, 1e-6 / gw + 1e-9);
        EXPECT_EQ(w->filters[W15<TypeParam>::kFeedbackFilter].level, w->feedbackGain);
    }
    // Prepared again from unedited defaults, apart from the loop above. These filters have fixed
    // designs, so their numbers hold wherever the knobs stand.
    auto pk = preparedAmp<PK12<TypeParam>>(rig, "amp_ostrelPK12");
    expectDesign(pk->filters[PK12<TypeParam>::kPostV2aFilter], 1746.2, -5.581, 0.452, "post V2a");
    expectDesign(pk->filters[PK12<TypeParam>::kPreLtpFilter1], 7780, -2.644, 4.161, "pre LTP 1");
    expectDesign(pk->filters[PK12<TypeParam>::kPreLtpFilter2], 205, -0.856, 0, "pre LTP 2");
    expectDesign(pk->filters[PK12<TypeParam>::kLtpCouplingFilter], 76.3, 5.631, 2.118, "LTP coupling");
    auto w = preparedAmp<W15<TypeParam>>(rig, "amp_ostrelW15");
    expectDesign(w->filters[W15<TypeParam>::kDriveInputShelf], 15, -1.1, 0, "drive input shelf");
    expectDesign(w->filters[W15<TypeParam>::kPostV2aFilter1], 2178.2, -3.006, 1.475, "post V2a 1");
    expectDesign(w->filters[W15<TypeParam>::kPostV2aFilter2], 167, -1.227, 0, "post V2a 2");
    expectDesign(w->filters[W15<TypeParam>::kPreLtpFilter1], 90.9, 18, 6, "pre LTP 1");
    expectDesign(w->filters[W15<TypeParam>::kPreLtpFilter2], 3844.2, -21.915, 0, "pre LTP 2");
    EXPECT_NEAR(w->filters[W15<TypeParam>::kRythmHighPass].frequency, 12, 1e-6);
    EXPECT_NEAR(w->filters[W15<TypeParam>::kDriveHighPass].frequency, 93, 1e-6);
    // The mix-down engine designs for four times the host rate.
    EXPECT_EQ(w->filters[W15<TypeParam>::kDriveHighPass].sampleRate, TypeParam(processingRate<TypeParam>()));
}

TYPED_TEST(Ostrel, SixteenTweakPagesAndTheTriodeVersions)
{
    Rig<TypeParam> rig(44100.0f);
    for (const char* name : kModels)
    {
        SCOPED_TRACE(name);
        auto amp = rig.template create<Module<TypeParam>>(name);
        ovxBytes block = ovxPresetBlockOf(*amp);
        // Clears the integer at 152 in all six records, so that the 35 found after building the
        // pages was put there by the build and not by the defaults. The sixth record, at 924, has
        // to stay 0.
        for (std::size_t record = 24; record < 1104; record += 180)
            ovxPutInt(block, record + 152, 0);
        amp->setPresetBlock(block.data(), 1808);
        tweakModuleDialog dialog;
        // Moves on one column before the pages are built, so the first page is expected in column
        // 1. A builder that starts again at column 0 instead of going on from the dialog's
        // position fails.
        dialog.advanceColumn();
        ASSERT_TRUE(amp->buildTweakPages(&dialog));
        const auto& pages = dialog.pages();
        ASSERT_EQ(pages.size(), 16u);
        // Caption, picture and column, where -1 leaves the column unchecked. Pages that share a
        // number stand in one column, such as the two LTP halves in 8.
        const std::tuple<const char*, const char*, int> expected[] = {
            {"V1a", "tweak_tube_v2.png", 1},
            {"Channel fork", "tweak_split_2.png", 2},
            {"V1b", "tweak_tube_v2.png", 3},
            {"", "tweak_arrow_right.png", 3},
            {"Channel merge", "tweak_add_2.png", 4},
            {"V2a", "tweak_tube_v2.png", 5},
            {"Tonestack", "tweak_tonestack.png", 6},
            {"", "tweak_arrow_right.png", 7},
            {"LTP (Positive input)", "tweak_tube_v2.png", 8},
            {"LTP (Negative input)", "tweak_tube_v2.png", 8},
            {"", "tweak_arrow_right.png", 9},
            {"Output stage", "tweak_pentode.png", 10},
            {"Power supply", "tweak_powersupply35.png", -1},
            {"Output transformer", "tweak_transformer.png", -1},
            {"Feedback loop (NFB)", "tweak_nfb.png", -1},
            {"Signal input / output", "tweak_signalio.png", -1},
        };
        for (std::size_t i = 0; i < 16; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(pages[i].caption, std::get<0>(expected[i]));
            EXPECT_EQ(pages[i].picture, std::get<1>(expected[i]));
            if (std::get<2>(expected[i]) >= 0)
            {
                EXPECT_EQ(pages[i].column, std::get<2>(expected[i]));
            }
        }
        // The output stage stands in column 10 and the build moves on once more after it, so
        // whatever is added next gets a column of its own.
        EXPECT_EQ(dialog.column(), 11);
        const ovxBytes after = ovxPresetBlockOf(*amp);
        for (std::size_t record = 24; record < 924; record += 180)
            EXPECT_EQ(ovxIntAt(after, record + 152), 35) << record;
        EXPECT_EQ(ovxIntAt(after, 924 + 152), 0);
        EXPECT_NE(pages[6].tonestackRecord, nullptr);
        EXPECT_NE(pages[14].feedback, nullptr);
    }
}

// Each channel and switch changes the sound; in the rhythm channel the Rythm knob is the volume,
// in the drive channel the Drive knob raises the harmonics.
TYPED_TEST(Ostrel, ChannelsAndSwitchesHeardAndGainRaisesTheHarmonics)
{
    for (const char* name : kModels)
    {
        SCOPED_TRACE(name);
        const auto play = [&](bool rhythm, int knobId, float knob, std::function<void(Module<TypeParam>&)> more = {}) {
            return playSine<TypeParam>(
                name,
                [&](Module<TypeParam>& m) {
                    m.setBool(21, rhythm);
                    m.setFloat(knobId, knob);
                    if (more)
                        more(m);
                },
                110.0, 0.1, 0.5);
        };
        const auto thd = [](const std::vector<float>& y) { return harmonicRatio(y, 110.0, 48000.0); };
        // Measures the second half of the signal, leaving out the onset while filters and supply
        // settle. It needs at least two samples, or the division is by zero.
        const auto rms = [](const std::vector<float>& y) {
            double s = 0;
            for (std::size_t i = y.size() / 2; i < y.size(); ++i)
                s += double(y[i]) * y[i];
            return std::sqrt(s / double(y.size() / 2));
        };
        const double low = thd(play(false, 106, 1.0f));
        const double mid = thd(play(false, 106, 5.0f));
        const double high = thd(play(false, 106, 10.0f));
        EXPECT_LT(low, mid);
        EXPECT_LT(mid, high);
        // The rising order alone would also hold for three nearly clean sounds, so full Drive must
        // reach a ratio of 0.1 as well.
        EXPECT_GT(high, 0.1);
        EXPECT_LT(thd(play(true, 107, 2.0f)), high);
        // Quiet sines, below the power amp's breakup: the Rythm knob is the rhythm channel's
        // volume; brite lifts the treble, mid-pull/thick changes the voicing.
        const auto level = [&](float rythm, bool brite, bool thick, double f0) {
            return rms(playSine<TypeParam>(
                name,
                [&](Module<TypeParam>& m) {
                    m.setBool(21, true);
                    m.setFloat(107, rythm);
                    m.setBool(20, brite);
                    m.setBool(19, thick);
                },
                f0, 0.003, 0.5));
        };
        EXPECT_GT(level(8.0f, false, true, 440.0), 3.0 * level(2.0f, false, true, 440.0));
        // Asks for a change of more than 1 dB, a ratio of about 1.12, in either direction. The
        // comparison differs in one switch alone, so the change can come from nothing else.
        EXPECT_GT(std::fabs(20 * std::log10(level(5.0f, true, true, 3000.0) / level(5.0f, false, true, 3000.0))), 1.0);
        EXPECT_GT(std::fabs(20 * std::log10(level(5.0f, false, true, 3000.0) / level(5.0f, false, false, 3000.0))), 1.0);
    }
}

// The stages of the channel not selected keep their state; two channels never mix.
TYPED_TEST(Ostrel, ChannelStagesKeepTheirStateAndChannelsStayApart)
{
    Rig<TypeParam> rig(48000.0f);
    auto amp = preparedAmp<PK12<TypeParam>>(rig, "amp_ostrelPK12");
    const std::vector<std::vector<double>> in(1, ovxTestSignals::sine(110.0, 0.2, 48000.0, 2000));
    ovxRunModuleChannels<TypeParam, ovxQualityMode<TypeParam>>(*amp, in, 100);
    // The default block selects the rhythm channel, so the drive filter's memory is still at its
    // starting zero. The nonzero check on the rhythm filter shows that the sine got through, which
    // keeps the later comparison from being zero against zero.
    EXPECT_EQ(amp->driveFilter(1).y1[0], TypeParam(0));
    EXPECT_NE(amp->rythmFilter(1).y1[0], TypeParam(0));
    const TypeParam rythmState = amp->rythmFilter(1).y1[0];
    amp->setBool(21, false);
    ovxRunModuleChannels<TypeParam, ovxQualityMode<TypeParam>>(*amp, in, 100);
    // Exact equality: a single frame run through the idle channel, or a reset on switching, would
    // change the stored value.
    EXPECT_EQ(amp->rythmFilter(1).y1[0], rythmState);
    EXPECT_NE(amp->driveFilter(1).y1[0], TypeParam(0));

    // Channel 0 alone and with a loud channel 1 beside it: the same channel 0.
    auto one = preparedAmp<W15<TypeParam>>(rig, "amp_ostrelW15");
    auto two = preparedAmp<W15<TypeParam>>(rig, "amp_ostrelW15");
    // Two separate amps are used so that both start from the same prepared state; playing one amp
    // twice would carry state from the first run into the second.
    const auto a = ovxRunModuleChannels<TypeParam, ovxQualityMode<TypeParam>>(*one, in, 128);
    std::vector<std::vector<double>> both = in;
    both.push_back(ovxTestSignals::sine(440.0, 0.9, 48000.0, 2000));
    const auto b = ovxRunModuleChannels<TypeParam, ovxQualityMode<TypeParam>>(*two, both, 128);
    // Compared bit for bit. Any state shared between the channels would let the 440 Hz tone at 0.9
    // leak into channel 0.
    EXPECT_EQ(a[0], b[0]);
}

TYPED_TEST(Ostrel, BlockSurvivesProgramChunkAndBank)
{
    for (const auto& [name, index] : {std::pair{kModels[0], 70}, std::pair{kModels[1], 71}})
    {
        Rig<TypeParam> rig(44100.0f);
        auto amp = rig.template create<Module<TypeParam>>(name);
        ovxBytes block = ovxPresetBlockOf(*amp);
        // Three marks that differ from the defaults: a knob, the channel switch turned off and a
        // byte in the reserved tail. The last one shows that all 1808 bytes are carried, not just
        // the fields with a meaning.
        ovxPutFloat(block, 4, 3.25f);
        ovxPutInt(block, 0, 0);
        block[1750] = 9;
        ovxExpectBlockSurvivesChunkAndBank<TypeParam, ovxQualityMode<TypeParam>>(name, block, "Amps", index);
    }
}

TYPED_TEST(Ostrel, BlocksAndParameterWritesAllocateNothing)
{
    // Memory allocation can take any length of time, which an audio thread cannot afford, so
    // buffers have to be ready by the end of the prepare and a knob write has to work in place.
    stompbox_test::expectFirstBlockAllocatesNothing<TypeParam>({kModels[0], kModels[1]});
    stompbox_test::expectParameterWritesAllocateNothing<TypeParam>({kModels[0], kModels[1]});
}

// The stored outputs were made once by this test with OVX_REGENERATE_GOLDEN=1: the folder's golden
// signal (a synthesised pluck, a sweep, silence and a burst) through each model in the chain at
// 48 kHz, at its defaults (rhythm channel) and in its drive channel at Drive 8.
// Mono blocks of any size give the bits of blocks of 256 frames in both channels of both models,
// whose input stages and filters before V2A run ahead of it.
TYPED_TEST(Ostrel, BothChannelsKeepTheBitsOfEveryBlockSize)
{
    Rig<TypeParam> rig(48000.0f);
    for (const char* name : kModels)
        for (bool rhythm : {true, false})
        {
            SCOPED_TRACE(testing::Message() << name << (rhythm ? ", rhythm" : ", drive"));
            // The function builds a new module for the comparison, since state left from one block
            // size would change the bits of the next. The sizes lie on both sides of 64 and 128,
            // and 700 is longer than the 256-frame reference.
            ovxExpectBlockSizesKeepTheBits(
                [&] {
                    auto module = rig.template create<Module<TypeParam>>(name);
                    module->setBool(21, rhythm);
                    module->setFloat(106, 8.0f);
                    module->prepare();
                    return module;
                },
                {1, 2, 63, 64, 65, 127, 129, 700}, 1);
        }
}

TYPED_TEST(Ostrel, GoldenOutput)
{
    for (const char* name : kModels)
    {
        // The empty variant name stands for the defaults and "drive" for the second setting, which
        // keeps the stored outputs apart. Changing a default, a table or the order of stages by
        // more than the tolerance means storing them again.
        EXPECT_TRUE(matchesGolden<TypeParam>(name, "", {}, 1e-4, "amps_b"));
        EXPECT_TRUE(matchesGolden<TypeParam>(
            name, "drive",
            [](Module<TypeParam>& m) {
                m.setBool(21, false);
                m.setFloat(106, 8.0f);
            },
            1e-4, "amps_b"));
    }
}

TYPED_TEST(Ostrel, HostileBlocksGiveFiniteBoundedSound)
{
    // One list serves both models, as they share the block layout. It starts with the knobs,
    // switches, tone stack and feedback fields, then adds fields inside the tube records, the
    // supply and the transformer.
    std::vector<std::size_t> offsets = {0, 4, 8, 12, 16, 20, 1104, 1292, 1296, 1300, 1308, 1440, 1444};
    for (std::size_t record : {24u, 384u, 564u, 924u})
        for (std::size_t field : {0u, 24u, 40u, 60u, 88u, 96u, 112u, 144u})
            offsets.push_back(record + field);
    // The last of these, 1108 + 72, is the supply's node count. A damaged count is the hard case
    // here, because it is a number of items and not a level that merely sounds wrong.
    for (std::size_t field : {0u, 4u, 8u, 40u, 72u})
        offsets.push_back(1108 + field);
    for (std::size_t field : {0u, 4u, 8u, 12u, 16u, 20u})
        offsets.push_back(1216 + field);
    for (const char* name : kModels)
        expectHostileBlocksStayFinite<TypeParam>(name, offsets, kHostileBound);
}
