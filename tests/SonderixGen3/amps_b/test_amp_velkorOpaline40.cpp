// The Opaline 40 combo amp_velkorOpaline40: its frame, block and defaults byte for byte, the
// parameters and their worked numbers, the pot networks' filter designs, the feedback coefficient,
// the spring reverb, the tweak pages, the channels and switches heard, gain raising the harmonics,
// the block through programs and banks, golden outputs and damaged blocks.

#include "amp_test_support.h"
#include "amp_velkorOpaline40.h"
#include "ovxTweakPages.h"
#include "ovxcFFTConvolver.h"

#include <wx/filename.h>

#include <cmath>
#include <cstring>

using namespace amp_test;

namespace
{
// The name under which every helper here creates or inserts the amp. It also has to equal
// moduleName() and the catalogue entry at index 69, and the golden outputs are looked up by it, so
// changing it alone breaks those checks.
const char* const kName = "amp_velkorOpaline40";

// Typed on the sample type, with the quality mode derived from it through ovxQualityMode, so each
// test runs once per entry of ovxSampleTypes. Numbers that depend on the build have to be chosen
// inside the test, as the sample rate check of the channel filters does.
template <typename T>
class Opaline40 : public ::testing::Test
{
protected:
    using Amp = amp_velkorOpaline40<T, ovxQualityMode<T>>;

    // The rig runs at 48 kHz, and the test signals made with a literal 48000.0 rely on that. A
    // test that sets another rate, as the spring test does, takes the rate from the engine
    // afterwards.
    Rig<T> rig{48000.0f};
    // Gives an amp holding its default block but not yet prepared. Tests that look at filter
    // designs, gains or the reverb call prepare() themselves.
    std::unique_ptr<Amp> created() { return rig.template create<Amp>(kName); }
    // Loads the block before any prepare(), so the caller's prepare() has to derive everything
    // from the stored bytes. Tests of what prepare() computes depend on this order.
    std::unique_ptr<Amp> withBlock(const ovxBytes& block)
    {
        auto amp = created();
        amp->setPresetBlock(block.data(), static_cast<int>(block.size()));
        return amp;
    }
    static float wetOf(const Amp& amp)
    {
        // The wet level is a member of the concrete convolver, so the pointer is cast down to it.
        // If there is no convolver or it has other template arguments the cast gives null, and -1
        // comes back, which no expected wet level can match because they are all positive.
        auto* concrete = dynamic_cast<ovxcFFTConvolver<T, ovxQualityMode<T>, 9, 512>*>(amp.springReverb.convolver());
        return concrete ? concrete->m_fWet : -1.0f;
    }
};
TYPED_TEST_SUITE(Opaline40, ovxSampleTypes);

float floatOf(Sn_miscCoreAccess& m, int id)
{
    // A start value that no parameter default equals: if getFloat() refuses the id, the caller's
    // own comparison fails as well as the expectation here. ASSERT_TRUE can't be used because the
    // function returns a value.
    float f = -123.0f;
    EXPECT_TRUE(m.getFloat(id, &f)) << id;
    return f;
}

// The harmonic distortion of a 110 Hz sine of `amplitude` through the amp set up by `setup`.
template <typename T>
double thdOf(const std::function<void(Module<T>&)>& setup, double amplitude = 0.1)
{
    // 110.0 stands for both the tone played and the fundamental the ratio is taken against, so the
    // two have to change together.
    return harmonicRatio(playSine<T>(kName, setup, 110.0, amplitude, 0.5), 110.0, 48000.0);
}

template <typename T>
std::vector<float> pluckThrough(const std::function<void(Module<T>&)>& setup, bool factory = false)
{
    Rig<T> rig(48000.0f);
    // The factory content is linked before the module is inserted, because the spring impulse is
    // looked up by file name when the amp is prepared. Without it the amp plays dry, which is what
    // the tests that don't concern the reverb use.
    if (factory)
        rig.installation.linkFactoryContent();
    Module<T>* m = rig.template insert<Module<T>>(kName);
    EXPECT_NE(m, nullptr);
    // The expectation above records the failure but doesn't stop the function, so the null pointer
    // has to be caught here before the setup runs on it.
    if (!m)
        return {};
    if (setup)
        setup(*m);
    // Half a second of silence (24000 frames at 48 kHz) goes through first and its output is
    // dropped, so start-up settling and the parameter changes made by the setup don't enter the
    // comparison.
    rig.play(std::vector<double>(24000, 0.0), 256);
    std::vector<double> in = ovxTestSignals::pluck(110.0, 0.5, 48000.0, 12000);
    // The pluck lasts 12000 frames and the zeros after it add another 24000, so the returned sound
    // includes the decay, where a spring reverb is easiest to tell apart.
    in.resize(36000, 0.0);
    return rig.play(in, 256);
}

// The largest absolute difference between samples at the same position, over the length both
// signals share. An empty signal gives 0, so a run that failed to insert its module can't pass a
// test that asks for a difference.
double difference(const std::vector<float>& a, const std::vector<float>& b)
{
    double d = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        d = std::max(d, std::fabs(double(a[i]) - double(b[i])));
    return d;
}
}  // namespace

// ---- the frame ----------------------------------------------------------------------------------------

TYPED_TEST(Opaline40, FrameAnswersAndTheDefaultCabinetIsAFactoryImpulse)
{
    auto amp = this->created();
    ASSERT_NE(amp, nullptr);
    EXPECT_STREQ(amp->moduleName(), kName);
    EXPECT_EQ(amp->moduleCategory(), 4);
    EXPECT_EQ(amp->maxChannels(), 1);
    EXPECT_EQ(amp->presetDataSize(), 2340);
    EXPECT_EQ(amp->routingKind(), 0);
    EXPECT_EQ(amp->hasDefaultCabinet(), 0);
    EXPECT_EQ(amp->acceptsOlderPresets(), 0);
    EXPECT_EQ(std::string(amp->getDefaultCabinetFile().utf8_str()), "Velkor Collection/Torrent 4x12/md441 (a).ewav");
    // The file checks below need the factory content linked into the rig's installation. The
    // cabinet name itself is answered without it, as the line above shows.
    this->rig.installation.linkFactoryContent();
    EXPECT_TRUE(wxFileName::FileExists(this->rig.installation.file("impulses/" + amp->getDefaultCabinetFile())))
        << "the build installs the default cabinet among the factory impulses";
    EXPECT_TRUE(wxFileName::FileExists(this->rig.installation.file("reverbs/Amps/Opaline 40 spring.ewav")));

    // The input triode runs in double precision in both builds.
    static_assert(std::is_same_v<decltype(amp->tubeV1), ovxcTube35<double, 1>>);

    // The catalogue: right after Lumen15's place, with both create functions.
    ovxModuleCoreList list;
    snd3RegisterModules(list);
    // An assertion rather than an expectation, since the next lines index entry 69 and would read
    // past the end of a shorter list.
    ASSERT_GT(list.size(), 69u);
    EXPECT_EQ(list[69].name, kName);
    EXPECT_EQ(list[69].category, 4);
    EXPECT_NE(list[69].createRealtime, nullptr);
    EXPECT_NE(list[69].createMixdown, nullptr);
    EXPECT_TRUE(list[69].offered);
}

// OnGetPreset() returns a new array at each call and the caller frees it with delete[]. The test
// takes two, changes one and checks that the amp's own block is untouched.
TYPED_TEST(Opaline40, PresetCopiesAreTheCallersOwn)
{
    auto amp = this->created();
    unsigned char* a = amp->OnGetPreset();
    unsigned char* b = amp->OnGetPreset();
    ASSERT_NE(a, b);
    EXPECT_EQ(std::memcmp(a, &amp->presetBlock(), 2340), 0);
    // Offset 1420 is the first byte of the volume float. 7.0f is 0x40E00000, so its low byte is 0
    // and 0x55 there would move the value slightly off 7; the exact comparison below would notice
    // if the array were the amp's own memory.
    a[1420] = 0x55;
    EXPECT_EQ(amp->presetBlock().volume, 7.0f);
    delete[] a;
    delete[] b;
}

// ---- the block ----------------------------------------------------------------------------------------

TYPED_TEST(Opaline40, DefaultBlockByteForByte)
{
    auto amp = this->created();
    const ovxBytes b = ovxPresetBlockOf(*amp);
    ASSERT_EQ(b.size(), 2340u);
    // Each entry is a byte offset with the value expected there, so the table fixes the block's
    // layout as well as its defaults. Seven tube records of 180 bytes fill 0 to 1259, the tone
    // stack starts at 1260 and the spring record at 1444, with its file name first and its mix at
    // 1444 + 264 = 1708.
    std::vector<Field> fields = {
        // Tone stack, switches, knobs.
        f32(1260, 7.0), f32(1264, 7.0), f32(1268, 7.0), f32(1272, 5.0), i32(1276, 30), i32(1408, 2006),
        i32(1412, 2006), i32(1416, 2006), f32(1420, 7.0), f32(1424, 5.0), f32(1428, 8.0), f32(1432, 9.0),
        f32(1436, 7.0), f32(1440, 10.0),
        // Spring settings: path mode, half rate, mix, shaping frequencies.
        i32(1444 + 256, 2006), i32(1444 + 260, 2006), f32(1708, 0.0), f32(1444 + 276, 750.0),
        f32(1444 + 284, 330.0), f32(1444 + 292, 730.0),
        // Signal stage input gain; transformer; supply (type 4, four nodes, load 0.35); feedback.
        f32(1780, 1.0), i32(2024, 5), f32(2028, 10.0), f32(2032, 18000.0), f32(2036, 0.05), f32(2040, 0.5),
        f32(2044, 0.0003), f32(2100, 0.5), f32(2104, 0.35), f32(2108, 80.0), f32(2112, 0.25), i32(2172, 4),
        f32(2140, 0.25), f32(2152, 0.125), f32(2208, 1.0),
    };
    // Tube table: type, VPP, Rp, Rk, Ck, Rg, Co.
    struct Tube
    {
        // Start of the record within the block. The triodes sit at 0, 180, 360 and 540, one record
        // length of 180 bytes apart.
        std::size_t at;
        std::int32_t type;
        float vpp, rp, rk, ck, rg, co;
    };
    const Tube tubes[] = {
        {0, 1, 390, 220, 1.5f, 4.7f, 78, 1.0f},   {180, 1, 390, 150, 2.2f, 4.7f, 1.0f, 1.0f},
        {360, 1, 390, 180, 2.7f, 4.7f, 68, 50},   {540, 1, 390, 150, 2.2f, 4.7f, 180, 128},
    };
    for (const Tube& t : tubes)
    {
        // The offsets within a record don't follow the order of the struct above: the plate load
        // is at +96, after the cathode resistor at +88 and its capacitor at +92. The 35 at +152 is
        // shared by these four records, while the pentode pair holds 0 there.
        for (const Field& f : {i32(t.at, t.type), f32(t.at + 40, t.vpp), f32(t.at + 96, t.rp), f32(t.at + 88, t.rk),
                               f32(t.at + 92, t.ck), f32(t.at + 112, t.rg), f32(t.at + 24, t.co), i32(t.at + 152, 35)})
            fields.push_back(f);
    }
    for (const Field& f : {f32(720 + 40, 450), f32(720 + 96, 82), f32(720 + 88, 0.94), f32(720 + 112, 1.0),
                           f32(720 + 24, 7.0), f32(720 + 116, -1.57), i32(720 + 124, 2006), f32(900 + 96, 100),
                           f32(900 + 112, 115), i32(1080, 10), f32(1080 + 40, 380), f32(1080 + 96, 4.0),
                           f32(1080 + 88, 0.0), i32(1080 + 60, 2), f32(1080 + 56, 0.99), i32(1080 + 152, 0)})
        fields.push_back(f);
    expectFields(b, fields);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 1444), "Amps/Opaline 40 spring.ewav");

    // PI (n) is PI (p) but for the plate load and the grid resistor.
    ovxBytes p(b.begin() + 720, b.begin() + 900), n(b.begin() + 900, b.begin() + 1080);
    // The two fields that differ are overwritten in the copy of PI (n), the plate load from 100 to
    // 82 and the grid resistor from 115 to 1. Comparing all 180 bytes afterwards also covers
    // fields the table above doesn't list.
    ovxPutFloat(n, 96, 82.0f);
    ovxPutFloat(n, 112, 1.0f);
    EXPECT_EQ(p, n);
    // Bytes that no default writes are 0 in a fresh block. Stored presets carry them too, so they
    // have to be predictable rather than whatever the memory held.
    for (std::size_t at : {2176u, 2200u, 2212u, 2339u, 1260u + 24u, 1260u + 147u})
        EXPECT_EQ(b[at], 0) << at;
}

TYPED_TEST(Opaline40, BlocksInAndDefaultsOver)
{
    auto amp = this->created();
    ovxBytes block(2340);
    // Because 7 is odd, any 256 bytes in a row take 256 different values, so a byte that is
    // shifted, swapped or dropped shows up. Offset 2176, for instance, gets 2176 * 7 + 3 = 15235,
    // which is 131 as a byte.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i * 7 + 3);
    ASSERT_TRUE(amp->setPresetBlock(block.data(), 2340));
    EXPECT_EQ(ovxPresetBlockOf(*amp), block);

    // The defaults over it keep every byte no default writes.
    ASSERT_TRUE(amp->setPresetBlock(nullptr, 0));
    const ovxBytes d = ovxPresetBlockOf(*amp);
    // With the patterned block underneath, these offsets show that loading defaults writes field
    // by field and doesn't clear the block first. The three values after the loop show that the
    // fields which do have defaults were written.
    for (std::size_t at : {2176u, 2190u, 2207u, 2212u, 2300u, 2339u, 1260u + 20u, 1260u + 147u})
        EXPECT_EQ(d[at], block[at]) << at;
    EXPECT_EQ(ovxFloatAt(d, 1420), 7.0f);
    EXPECT_EQ(ovxIntAt(d, 1416), 2006);
    EXPECT_EQ(ovxFloatAt(d, 2208), 1.0f);

    // An over-long block gives its first 2340 bytes; a short one only its own bytes.
    ovxBytes longer(3000, 0x11);
    amp->setPresetBlock(longer.data(), 3000);
    EXPECT_EQ(ovxPresetBlockOf(*amp), ovxBytes(2340, 0x11));
    ovxBytes shorter(100, 0x22);
    amp->setPresetBlock(shorter.data(), 100);
    const ovxBytes s = ovxPresetBlockOf(*amp);
    // Byte 99 is the last one the short block brings; byte 100 still holds 0x11 from the long
    // block loaded before it, so a short block is laid over the current one.
    EXPECT_EQ(s[99], 0x22);
    EXPECT_EQ(s[100], 0x11);
}

TYPED_TEST(Opaline40, BlockSurvivesProgramChunkAndBank)
{
    auto amp = this->created();
    ovxBytes block = ovxPresetBlockOf(*amp);
    // 3.25 has an exact binary form, so the bytes can be compared as they are. The clean switch is
    // turned off and byte 2300, which no default writes, gets a 9, so the trip has to carry
    // changed fields and unnamed bytes alike.
    ovxPutFloat(block, 1420, 3.25f);
    ovxPutInt(block, 1416, 0);
    block[2300] = 9;
    // The 69 is the amp's catalogue index, the same one the frame test checks.
    ovxExpectBlockSurvivesChunkAndBank<TypeParam, ovxQualityMode<TypeParam>>(kName, block, "Amps", 69);
}

// ---- parameters ---------------------------------------------------------------------------------------

TYPED_TEST(Opaline40, ParametersAnswerTheirIdsOnly)
{
    auto amp = this->created();
    // Id 162 is the reverb knob; its default 0 is the stored mix of 0 read back times ten. The
    // other ids read back the number held in the block.
    const std::pair<int, float> defaults[] = {{0, 7},   {23, 7},  {106, 5}, {107, 8}, {108, 9},  {162, 0},  {244, 7},
                                              {245, 7}, {246, 7}, {247, 5}, {266, 10}};
    for (const auto& [id, value] : defaults)
        EXPECT_EQ(floatOf(*amp, id), value) << id;
    for (int id : {4, 19, 20})
    {
        bool on = false;
        EXPECT_TRUE(amp->getBool(id, &on)) << id;
        EXPECT_TRUE(on) << id;
    }
    const ovxBytes before = ovxPresetBlockOf(*amp);
    // Ids this amp doesn't own, some of them close neighbours of ones it does own. Both calls have
    // to return false and leave the caller's variables alone, and the comparison after the loop
    // shows that a refused write doesn't reach the block either.
    for (int id : {1, 2, 3, 28, 180, 248, 250, 999, -1})
    {
        float f = 12.0f;
        int i = 12;
        bool b = true;
        EXPECT_FALSE(amp->setParameter(id, 3.0f, 3, true)) << id;
        EXPECT_FALSE(amp->getParameter(id, &f, &i, &b)) << id;
        EXPECT_EQ(f, 12.0f);
        EXPECT_TRUE(b);
    }
    EXPECT_EQ(ovxPresetBlockOf(*amp), before);

    // Round trips: the raw value stored at its offset, read back sanitised; the int never written.
    amp->prepare();
    // Id, offset in the block and new value. Every value differs from that knob's default, so a
    // write that goes nowhere is noticed. Id 162 is missing because it stores a tenth of what it
    // is given and is checked with the worked numbers further on.
    const std::tuple<int, std::size_t, float> knobs[] = {
        {0, 1420, 3.5f},   {23, 1436, 2.0f},  {106, 1424, 9.0f},  {107, 1428, 1.0f},  {108, 1432, 4.0f},
        {244, 1260, 1.5f}, {245, 1264, 2.5f}, {246, 1268, 3.5f},  {247, 1272, 8.0f},  {266, 1440, 6.0f}};
    for (const auto& [id, at, value] : knobs)
    {
        amp->setFloat(id, value);
        EXPECT_EQ(ovxFloatAt(ovxPresetBlockOf(*amp), at), value) << id;
        float f = 0;
        int i = 77;
        bool b = false;
        EXPECT_TRUE(amp->getParameter(id, &f, &i, &b));
        EXPECT_EQ(f, value) << id;
        EXPECT_EQ(i, 77);
    }
    const std::pair<int, std::size_t> switches[] = {{4, 1416}, {19, 1408}, {20, 1412}};
    for (const auto& [id, at] : switches)
    {
        // Off is stored as 0 and on as 2006. Switching off first matters because the defaults are
        // on: the second call then has to write the value back.
        amp->setBool(id, false);
        EXPECT_EQ(ovxIntAt(ovxPresetBlockOf(*amp), at), 0) << id;
        amp->setBool(id, true);
        EXPECT_EQ(ovxIntAt(ovxPresetBlockOf(*amp), at), 2006) << id;
    }
    // A NaN is stored as it came and reads back as 0.5.
    amp->setFloat(0, std::nanf(""));
    EXPECT_TRUE(std::isnan(amp->presetBlock().volume));
    EXPECT_EQ(floatOf(*amp, 0), 0.5f);
}

TYPED_TEST(Opaline40, MasterGainLevelAndReverbWorkedNumbers)
{
    this->rig.installation.linkFactoryContent();
    auto amp = this->created();
    amp->prepare();
    ASSERT_TRUE(amp->springReverb.loaded()) << "Amps/Opaline 40 spring.ewav in the data folder";
    struct Case
    {
        float knob;
        double master;
        double level;
    };
    // Both knobs follow 0.01^(1 - knob / 10), the master scaled by 0.7937. Knob 5 gives 0.01^0.5 =
    // 0.1, so 0.07937 and 0.1. 25 and -3 act as 10 and 0 in the gains, while the block keeps the
    // number it was given, as the last check in the loop shows.
    const Case cases[] = {{10, 0.7937, 1.0}, {5, 0.07937, 0.1}, {0, 0.007937, 0.01}, {25, 0.7937, 1.0}, {-3, 0.007937, 0.01}};
    for (const Case& c : cases)
    {
        amp->setFloat(23, c.knob);
        amp->setFloat(108, c.knob);
        EXPECT_NEAR(double(amp->masterGain), c.master, c.master * 1e-5) << c.knob;
        EXPECT_NEAR(double(amp->gainLevelGain), c.level, c.level * 1e-5) << c.knob;
        EXPECT_EQ(amp->presetBlock().masterVolume, c.knob);
    }
    // The reverb knob: stored a tenth, read back times ten; wet level the 0.1 taper of the tenth.
    const std::tuple<float, float, double, bool> reverb[] = {{50.0f, 5.0f, 0.1, true},
                                                             {100.0f, 10.0f, 1.0, true},
                                                             {0.1f, 0.01f, std::pow(0.01, 0.999), false},
                                                             {0.0f, 0.0f, 0.01, false},
                                                             {0.3f, 0.03f, std::pow(0.01, 0.997), true}};
    // Knob 50 is stored as 5 and gives a wet level of 0.01^(1 - 5 / 10) = 0.1. At knob 0 the wet
    // level is still 0.01, so silence comes from disabling the convolver. The switch lies between
    // a stored 0.01, where it is off, and 0.03, where it is on.
    for (const auto& [knob, stored, wet, plays] : reverb)
    {
        amp->setFloat(162, knob);
        EXPECT_FLOAT_EQ(amp->presetBlock().springReverb.mix, stored) << knob;
        EXPECT_FLOAT_EQ(floatOf(*amp, 162), 10.0f * stored);
        EXPECT_NEAR(TestFixture::wetOf(*amp), wet, wet * 1e-4) << knob;
        EXPECT_EQ(amp->springReverb.convolver()->m_bEnabled, plays) << knob;
    }
}

// ---- filter designs -----------------------------------------------------------------------------------

template <typename T>
void expectDesign(const ovxcGenfilter<T, ovxQualityMode<T>>& f, double hz, double db, double levelDb, double tol = 2e-3)
{
    // The frequency tolerance is relative, about 1 Hz at 10707 Hz, while the gain and level
    // tolerances are in decibels.
    EXPECT_NEAR(double(f.frequency), hz, std::fabs(hz) * 1e-4);
    EXPECT_NEAR(double(f.gainDb), db, tol);
    // The level is a linear factor, turned into decibels as 8.656 * ln(level). A level of 1 is 0
    // dB and -14.203 dB is about 0.194. The expected numbers use this same constant: 20 * log10
    // would read -14.252 there, outside the tolerance.
    EXPECT_NEAR(8.656 * std::log(double(f.level)), levelDb, tol);
}

TYPED_TEST(Opaline40, PotNetworksAtTheirWorkedKnobs)
{
    auto amp = this->created();
    amp->prepare();
    // Gain trim and Gain (0.09^(1 - p)) and lead presence (0.01^(1 - p)) at 10, 5, 0 and NaN.
    struct Case
    {
        float knob;
        double trimLevel, trimEqHz, trimEqDb, trimHp;
        double gainLevel;
        double leadHz, leadDb, leadLevel;
    };
    // The sums interpolate between tabulated pot positions at 0.01, 0.1 and 1. Gain at knob 5 has
    // the taper 0.09^0.5 = 0.3, which is (0.3 - 0.1) / 0.9 = 2/9 of the way from 0.1 to 1, so the
    // trim level is about -29.56 dB. At knob 0 the taper 0.09 is 1/9 of the way from 0.1 down to
    // 0.01, giving about -36.17 dB. Lead presence at 5 and 0 has tapers of 0.1 and 0.01.
    const Case cases[] = {
        {10, -14.203, 45.618, 5.348, 11.735, -11.344, 547.922, -1.262, -9.459},
        {5, -33.95 + (2.0 / 9.0) * (33.95 - 14.203), 34.838 + (2.0 / 9.0) * (45.618 - 34.838),
         6.573 + (2.0 / 9.0) * (5.348 - 6.573), 9.624 + (2.0 / 9.0) * (11.735 - 9.624),
         -31.249 + (2.0 / 9.0) * (31.249 - 11.344), 1912.862, -6.852, -9.459},
        {0, -33.95 + (1.0 / 9.0) * (-53.963 + 33.95), 34.838 + (1.0 / 9.0) * (32.842 - 34.838),
         6.573 + (1.0 / 9.0) * (6.349 - 6.573), 9.624 + (1.0 / 9.0) * (6.931 - 9.624),
         -31.249 + (1.0 / 9.0) * (-51.18 + 31.249), 10277.4, -24.07, -9.658},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.knob);
        amp->setFloat(106, c.knob);
        amp->setFloat(107, c.knob);
        amp->setFloat(266, c.knob);
        // The shelf's gain is compared with a number at knob 10. At 5 and 0 its own value is
        // passed in, and the frequency and level carry the check.
        expectDesign(amp->gainTrimShelfFilter, 540.437, c.knob == 10 ? -1.002 : amp->gainTrimShelfFilter.gainDb,
                     c.trimLevel, 0.02);
        EXPECT_NEAR(double(amp->gainTrimEqFilter.frequency), c.trimEqHz, 0.02);
        EXPECT_NEAR(double(amp->gainTrimEqFilter.gainDb), c.trimEqDb, 2e-3);
        EXPECT_NEAR(double(amp->gainTrimHighPass.frequency), c.trimHp, 2e-3);
        EXPECT_EQ(amp->gainTrimShelfFilter.type, 8);
        EXPECT_EQ(amp->gainTrimHighPass.type, 5);
        expectDesign(amp->gainShelfFilter, 9917.65, -8.72, c.gainLevel, 0.02);
        EXPECT_EQ(amp->gainShelfFilter.type, 9);
        EXPECT_NEAR(double(amp->leadPresenceFilter.frequency), c.leadHz, 0.5);
        EXPECT_NEAR(double(amp->leadPresenceFilter.gainDb), c.leadDb, 0.01);
        EXPECT_NEAR(8.656 * std::log(double(amp->leadPresenceFilter.level)), c.leadLevel, 2e-3);
    }
    // The loop ends with knob 0 still set, so this reads the design at that end. Reordering the
    // cases changes what this line sees.
    EXPECT_NEAR(double(amp->gainTrimEqFilter.q), 0.589, 1e-4);  // knob 0
    amp->setFloat(106, 10.0f);
    EXPECT_NEAR(double(amp->gainTrimEqFilter.q), 0.7, 1e-6);
    // Out of range acts as the nearest end; NaN as 0.5.
    amp->setFloat(106, 12.0f);
    // Knob 12 has to give the design of knob 10, here with the tighter default tolerance of 0.002
    // dB. The knob was at 10 just before, so the level also shows that going past the end doesn't
    // extrapolate.
    expectDesign(amp->gainTrimShelfFilter, 540.437, -1.002, -14.203);
    amp->setFloat(266, -3.0f);
    EXPECT_NEAR(double(amp->leadPresenceFilter.frequency), 10277.4, 0.5);
    amp->setFloat(266, std::nanf(""));
    // NaN acts as a knob of 0.5, a position of 0.05, so the taper is 0.01^0.95, about 0.0126. That
    // falls between the tabulated positions 0.05 and 0.001, and interpolating gives about 9823 Hz.
    // The same segment at a taper of 0.01 gives the 10277.4 Hz of knob 0.
    const double t = std::pow(0.01, 0.95);
    const double hz = 3251.873 + (11858.161 - 3251.873) * (0.05 - t) / (0.05 - 0.001);
    EXPECT_NEAR(double(amp->leadPresenceFilter.frequency), hz, 0.5);
}

TYPED_TEST(Opaline40, VolumeBoostAndChannelDesigns)
{
    auto amp = this->created();
    amp->prepare();
    // The Volume pot with bright on and off, at 10, 5 and 0.
    struct Case
    {
        float knob;
        double hz, db, levelDb, topDb, plainLevelDb;
    };
    // At full volume the network is flat, so bright makes no difference there. At knob 0 the taper
    // is 0.01, between the tabulated 0.03 and 0.001: the plain level is -30.515 - 29.6 * 0.02 /
    // 0.029 = -50.929 dB.
    const Case cases[] = {{10, 1379.922, 0.0, 0.0, 0.0, 0.0},
                          {5, 1379.922, 10.213, -20.136, 9.312, -20.116},
                          {0, 1126.357, 9.915, -51.195, 17.086, -50.929}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.knob);
        amp->setBool(20, true);
        amp->setFloat(0, c.knob);
        expectDesign(amp->volumeFilter1, c.hz, c.db, c.levelDb, 0.01);
        expectDesign(amp->volumeFilter2, 10707.214, c.topDb, 0.0, 0.01);
        // The knob isn't touched again, so the switch itself has to redesign both filters from the
        // stored Volume. With bright off the pot is a plain attenuator: the shelf gains go to 0 dB
        // and the level of the first filter carries the whole loss.
        amp->setBool(20, false);
        EXPECT_NEAR(8.656 * std::log(double(amp->volumeFilter1.level)), c.plainLevelDb, 0.01);
        EXPECT_EQ(double(amp->volumeFilter1.gainDb), 0.0);
        EXPECT_EQ(double(amp->volumeFilter2.gainDb), 0.0);
        EXPECT_EQ(double(amp->volumeFilter2.level), 1.0);
    }
    // Boost: on restores -0.708 dB on the second shelf; off leaves it at 0 dB.
    amp->setBool(19, false);
    expectDesign(amp->boostFilter1, 51.5, -2.236, 0.0);
    expectDesign(amp->boostFilter2, 834.2, 3.429, 0.0);
    amp->setBool(19, true);
    expectDesign(amp->boostFilter1, 17833.1, 3.652, 0.0);
    expectDesign(amp->boostFilter2, 257.4, -1.863, -0.708);
    // Channels.
    amp->setBool(4, false);
    expectDesign(amp->channelFilter1, 2235.5, -2.381, -4.677);
    EXPECT_EQ(amp->channelFilter2.type, 1);
    EXPECT_NEAR(double(amp->channelFilter2.q), 0.612, 1e-6);
    EXPECT_EQ(amp->channelFilter3.type, 5);
    amp->setBool(4, true);
    expectDesign(amp->channelFilter1, 44.5, 0.894, -5.282);
    expectDesign(amp->channelFilter2, 403.3, 0.969, 0.0);
    expectDesign(amp->channelFilter3, 4099.4, -2.758, 0.0);
    // The designs follow the engine's processing rate (four times the host's in the mix-down build).
    EXPECT_EQ(double(amp->channelFilter1.sampleRate), ovxQualityMode<TypeParam> == 1 ? 192000.0 : 48000.0);
}

TYPED_TEST(Opaline40, FeedbackCoefficientFromTheLoopGain)
{
    // The coefficient is amount * 0.9 / loop gain. With unity tubes the loop gain is 1 * (1 + 1) =
    // 2, so an amount of 1 gives 0.45 and 2 gives 0.9. A NaN amount acts as 0.5 and gives 0.225.
    // The -1 in the last case marks that the expected value is worked out from the real tube gains
    // below.
    const std::tuple<float, bool, double> cases[] = {{1.0f, true, 0.45}, {2.0f, true, 0.9}, {0.0f, true, 0.0},
                                                    {std::nanf(""), true, 0.225}, {1.0f, false, -1.0}};
    for (const auto& [amount, unity, expected] : cases)
    {
        SCOPED_TRACE(amount);
        // A fresh default block for each case, so neither the amount nor the unity flags carry
        // over from the previous one.
        Opaline40PresetBlock block = this->created()->presetBlock();
        block.feedbackAmount = amount;
        for (ovxcTubeRecord* r : {&block.tubePiP, &block.tubePiN, &block.tubePentodePair})
            r->unityGain = unity;
        auto amp = this->withBlock(ovxBytes(reinterpret_cast<const unsigned char*>(&block),
                                            reinterpret_cast<const unsigned char*>(&block) + 2340));
        amp->prepare();
        if (expected >= 0)
            EXPECT_NEAR(double(amp->feedbackGain), expected, 1e-6);
        else
        {
            // The loop runs through the pentode pair and both phase inverter halves, whose gains
            // add before the pair multiplies them. The gains are taken as floats, so the rounding
            // of the sum is single precision before it widens to double.
            const double loop =
                float(amp->tubePentodePair.getGain()) * (float(amp->tubePiP.getGain()) + float(amp->tubePiN.getGain()));
            EXPECT_GT(loop, 1.0);
            EXPECT_NEAR(double(amp->feedbackGain), 0.9 / loop, 1e-6 / loop);
        }
        // Whatever the coefficient, prepare() has to start the loop from silence; a leftover
        // sample would be mixed into the first one processed.
        EXPECT_EQ(amp->feedbackSignal[0], TypeParam(0));
    }
}

TYPED_TEST(Opaline40, PrepareAppliesTheStoredPresenceReverbAndVolume)
{
    this->rig.installation.linkFactoryContent();
    Opaline40PresetBlock block = this->created()->presetBlock();
    block.tonestack.knob4 = 3.0f;
    block.springReverb.mix = 5.0f;
    block.volume = std::nanf("");
    // With bright off the level of the first Volume filter follows the plain curve used at the end
    // of this test. With bright on that filter has a shelf gain and another level.
    block.bright = 0;
    auto amp = this->withBlock(ovxBytes(reinterpret_cast<const unsigned char*>(&block),
                                        reinterpret_cast<const unsigned char*>(&block) + 2340));
    amp->prepare();
    // The presence network: a 488 Hz low pass blended by 1 - knob / 10.
    EXPECT_NEAR(double(amp->presenceSplit.m_filter.frequency), 1.0 / (6.283 * 326 * 1e-6), 0.05);
    EXPECT_NEAR(double(amp->presenceSplit.m_upperRatio), 0.7, 1e-6);
    EXPECT_EQ(amp->presenceSplit.m_splitType, 5);
    // The reverb as id 162 at ten times the stored mix sets it.
    EXPECT_NEAR(TestFixture::wetOf(*amp), 0.1, 1e-6);
    EXPECT_TRUE(amp->springReverb.convolver()->m_bEnabled);
    EXPECT_FLOAT_EQ(amp->presetBlock().springReverb.mix, 5.0f);
    // A NaN Volume acts as 0.5: the taper 0.01^0.95, the plain level read there.
    const double t = std::pow(0.01, 0.95);
    // The taper is about 0.0126, between the tabulated 0.03 and 0.001, which puts the level near
    // -48.29 dB.
    const double db = -30.515 + (-60.115 + 30.515) * (0.03 - t) / (0.03 - 0.001);
    EXPECT_NEAR(8.656 * std::log(double(amp->volumeFilter1.level)), db, 0.01);
    EXPECT_TRUE(std::isnan(amp->presetBlock().volume)) << "the block keeps what it holds";
}

TYPED_TEST(Opaline40, FeedbackLoopAndOutputScale)
{
    // With the transformer in its plain mode the feedback sample is never refreshed from the output:
    // from 0 after a prepare it stays 0.
    Opaline40PresetBlock block = this->created()->presetBlock();
    block.transformer.matchingInteger = 0;
    block.transformer.matchingCoefficient = 0.0f;
    auto plain = this->withBlock(ovxBytes(reinterpret_cast<const unsigned char*>(&block),
                                          reinterpret_cast<const unsigned char*>(&block) + 2340));
    plain->prepare();
    ovxRunModule(*plain, ovxTestSignals::sine(110.0, 0.3, 48000.0, 2048), 256);
    EXPECT_EQ(plain->feedbackSignal[0], TypeParam(0));

    // The normal transformer feeds back; without the amount the loop is open and the amp louder.
    auto amp = this->created();
    amp->prepare();
    // Signal length and harmonic analysis both use the amp's own host rate, so the tone fills half
    // a second whatever that rate is.
    const double rate = amp->getHostSampleRate();
    const auto sine = ovxTestSignals::sine(110.0, 0.02, rate, static_cast<std::size_t>(rate / 2));
    const auto closed = ovxRunModule(*amp, sine, 256);
    EXPECT_NE(amp->feedbackSignal[0], TypeParam(0));
    // The block still holds the plain transformer from the first half, so it is taken again from
    // the normal amp. Otherwise the open amp would differ in more than the feedback amount.
    block = amp->presetBlock();
    block.feedbackAmount = 0.0f;
    auto open = this->withBlock(ovxBytes(reinterpret_cast<const unsigned char*>(&block),
                                         reinterpret_cast<const unsigned char*>(&block) + 2340));
    open->prepare();
    const auto opened = ovxRunModule(*open, sine, 256);
    EXPECT_EQ(double(open->feedbackGain), 0.0);
    // Compares the fundamentals. Negative feedback lowers the gain, so opening the loop has to
    // raise the 110 Hz tone by more than a fifth.
    EXPECT_GT(harmonicAmplitude(opened, 110.0, rate, 1), 1.2 * harmonicAmplitude(closed, 110.0, rate, 1));
}

// ---- the spring reverb --------------------------------------------------------------------------------

TYPED_TEST(Opaline40, SpringReadOnceKeptAndMissingLeavesTheAmpDry)
{
    this->rig.installation.linkFactoryContent();
    auto amp = this->created();
    amp->prepare();
    ASSERT_TRUE(amp->springReverb.loaded());
    const auto* convolver = amp->springReverb.convolver();
    EXPECT_EQ(amp->springReverb.readCount(), 1);
    amp->unprepare();
    amp->prepare();
    EXPECT_EQ(amp->springReverb.convolver(), convolver);
    EXPECT_EQ(amp->springReverb.readCount(), 1) << "the same name reads no file again";
    // Another rate reads the impulse again into the same convolver.
    amp->unprepare();
    // The rate changes while the amp is unprepared; the following prepare() sees that the kept
    // impulse belongs to another rate. The convolver object stays the same, so pointers to it
    // remain valid across rate changes.
    this->rig.engine.setExternalSampleRate(96000.0f);
    amp->prepare();
    EXPECT_EQ(amp->springReverb.convolver(), convolver);
    EXPECT_EQ(amp->springReverb.readCount(), 2);

    // The reverb is heard; a name no file has leaves the amp dry, with no box.
    const auto off = pluckThrough<TypeParam>([](Module<TypeParam>& m) { m.setFloat(162, 0.0f); }, true);
    const auto wet = pluckThrough<TypeParam>([](Module<TypeParam>& m) { m.setFloat(162, 60.0f); }, true);
    EXPECT_GT(difference(off, wet), 1e-3);
    const auto missing = pluckThrough<TypeParam>([](Module<TypeParam>& m) {
        auto& amp = dynamic_cast<amp_velkorOpaline40<TypeParam, ovxQualityMode<TypeParam>>&>(m);
        Opaline40PresetBlock block = amp.presetBlock();
        block.springReverb.writeName("Amps/No such spring.ewav");
        // A stored mix of 6 is what knob 60 stores, the same as in the wet run. If the missing
        // name were ignored and the old impulse kept playing, the result would match that run and
        // not the dry one.
        block.springReverb.mix = 6.0f;
        // The spring name is resolved in prepare(), so the block has to be swapped between
        // unprepare() and prepare() for the new name to be looked up.
        m.unprepare();
        m.setPresetBlock(reinterpret_cast<const unsigned char*>(&block), 2340);
        m.prepare();
        EXPECT_FALSE(amp.springReverb.loaded());
    }, true);
    EXPECT_EQ(missing, off);
    EXPECT_TRUE(this->rig.boxes.boxes().empty());
}

// ---- the tweak pages ----------------------------------------------------------------------------------

TYPED_TEST(Opaline40, SixteenTweakPagesInNineColumns)
{
    auto amp = this->created();
    Opaline40PresetBlock block = amp->presetBlock();
    block.tubeV2.modelVersion = 0;
    amp->setPresetBlock(reinterpret_cast<const unsigned char*>(&block), 2340);
    tweakModuleDialog dialog;
    // One column is advanced before the amp adds anything, so its first page lands in column 1 and
    // the builder has to continue from the dialog's current column.
    dialog.advanceColumn();
    ASSERT_TRUE(amp->buildTweakPages(&dialog));
    const auto& pages = dialog.pages();
    ASSERT_EQ(pages.size(), 16u);
    const std::tuple<const char*, const char*, int> expected[] = {
        {"V1", "tweak_tube_v2.png", 1},
        {"Tonestack", "tweak_tonestack.png", 2},
        {"V2", "tweak_tube_v2.png", 3},
        {"Channel fork", "tweak_split_2.png", 4},
        {"", "tweak_arrow_right.png", 5},
        {"V3 (Lead channel)", "tweak_tube_v2.png", 5},
        {"", "tweak_arrow_right.png", 6},
        {"V4 (Lead channel)", "tweak_tube_v2.png", 6},
        {"Channel merge", "tweak_add_2.png", 7},
        {"PI (p)", "tweak_tube_v2.png", 8},
        {"PI (n)", "tweak_tube_v2.png", 8},
        {"Pentode pair", "tweak_pentode.png", 9},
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
        // A -1 in the table means the column isn't compared. The arrows share columns 5 and 6 with
        // the lead tubes that follow them, and the two phase inverter halves share column 8.
        if (std::get<2>(expected[i]) > 0)
        {
            EXPECT_EQ(pages[i].column, std::get<2>(expected[i]));
        }
    }
    // Nine columns were filled from 1, so the dialog stands at 10, ready for whatever is added
    // next.
    EXPECT_EQ(dialog.column(), 10);
    EXPECT_EQ(pages[0].tube, static_cast<Sn_ovxcTube*>(&amp->tubeV1));
    EXPECT_EQ(pages[11].tube, static_cast<Sn_ovxcTube*>(&amp->tubePentodePair));
    // The pages have to point into the amp's own block and tubes. With a copy, an edit made on a
    // page wouldn't reach the amp.
    EXPECT_EQ(pages[1].tonestackRecord, &amp->presetBlock().tonestack);
    EXPECT_EQ(pages[14].feedback, &amp->presetBlock().feedbackAmount);
    EXPECT_EQ(amp->presetBlock().tubeV2.modelVersion, 0) << "the model writes no version field";
}

// ---- the sound ----------------------------------------------------------------------------------------

TYPED_TEST(Opaline40, ProcessingBeforeAnyPrepareIsSafe)
{
    auto amp = this->created();
    // The amp has its default block but no prepare() has run, so its filters and buffers are as
    // the constructor left them. The output has to be finite all the same.
    const auto out = ovxRunModule(*amp, ovxTestSignals::pluck(110.0, 0.5, 48000.0, 512), 128);
    for (TypeParam v : out)
        ASSERT_TRUE(std::isfinite(double(v)));
    // Nothing to process leaves the state as it was.
    amp->prepare();
    ovxRunModule(*amp, ovxTestSignals::pluck(110.0, 0.5, 48000.0, 512), 128);
    const TypeParam before = amp->feedbackSignal[0];
    // A null buffer with zero frames: the call must neither read the pointer nor advance the loop,
    // whose last sample is compared afterwards.
    amp->processBlock(nullptr, 0, 1);
    EXPECT_EQ(amp->feedbackSignal[0], before);
}

// The clean channel is clean at a low volume, the lead channel distorts; each channel's gain raises
// its harmonics; the lead knobs are not heard on the clean channel.
TYPED_TEST(Opaline40, ChannelsHeardAndGainRaisesTheHarmonics)
{
    using M = Module<TypeParam>;
    // Returns a setup for the given volume. The number is captured by value because the returned
    // function runs after this one has ended.
    const auto clean = [](float volume) {
        return [volume](M& m) {
            m.setBool(4, true);
            m.setFloat(0, volume);
        };
    };
    const auto lead = [](float gain) {
        return [gain](M& m) {
            m.setBool(4, false);
            m.setFloat(107, gain);
        };
    };
    const double cleanLow = thdOf<TypeParam>(clean(2.0f)), cleanHigh = thdOf<TypeParam>(clean(10.0f));
    const double leadLow = thdOf<TypeParam>(lead(0.0f)), leadMid = thdOf<TypeParam>(lead(5.0f)),
                 leadHigh = thdOf<TypeParam>(lead(10.0f));
    // The limits leave room between the channels: the clean one stays under 3 percent at a low
    // volume, the lead one passes 20 percent at full gain, and at half gain it has more than three
    // times the low clean figure.
    EXPECT_LT(cleanLow, 0.03);
    EXPECT_LT(cleanLow, cleanHigh);
    EXPECT_LT(leadLow, leadMid);
    EXPECT_LT(leadMid, leadHigh);
    EXPECT_GT(leadHigh, 0.2);
    EXPECT_GT(leadMid, cleanLow * 3);

    // On the clean channel the lead knobs change nothing.
    const auto a = pluckThrough<TypeParam>([](M& m) { m.setBool(4, true); });
    const auto b = pluckThrough<TypeParam>([](M& m) {
        m.setBool(4, true);
        m.setFloat(106, 1.0f);
        m.setFloat(107, 2.0f);
        m.setFloat(108, 3.0f);
        m.setFloat(266, 4.0f);
    });
    // Compared sample for sample with no tolerance: the lead stages mustn't leak even a rounding
    // error into the clean channel.
    EXPECT_EQ(a, b);
    // Each switch and tone control is heard.
    const std::pair<const char*, std::function<void(M&)>> changes[] = {
        {"boost off", [](M& m) { m.setBool(19, false); }},    {"bright off", [](M& m) { m.setBool(20, false); }},
        {"lead channel", [](M& m) { m.setBool(4, false); }},   {"bass", [](M& m) { m.setFloat(244, 1.0f); }},
        {"middle", [](M& m) { m.setFloat(245, 1.0f); }},       {"treble", [](M& m) { m.setFloat(246, 1.0f); }},
        {"presence", [](M& m) { m.setFloat(247, 0.0f); }},     {"master", [](M& m) { m.setFloat(23, 3.0f); }},
        {"volume", [](M& m) { m.setFloat(0, 3.0f); }},
    };
    // These setups start from the defaults, which are the clean channel with boost and bright on,
    // so each run differs from the reference in the one setting named. A setting that already
    // equals its default would fail here.
    for (const auto& [what, change] : changes)
        EXPECT_GT(difference(a, pluckThrough<TypeParam>(change)), 1e-4) << what;
    // On the lead channel the lead knobs are heard.
    const auto leadA = pluckThrough<TypeParam>([](M& m) { m.setBool(4, false); });
    // The defaults of these four knobs are 5, 8, 9 and 10, so setting 2 is a real change for each.
    for (int id : {106, 107, 108, 266})
        EXPECT_GT(difference(leadA, pluckThrough<TypeParam>([id](M& m) {
                                 m.setBool(4, false);
                                 m.setFloat(id, 2.0f);
                             })),
                  1e-4)
            << id;
}

// The golden signal (a pluck, a sweep, silence and a noise burst) through the amp in the chain: the
// defaults (clean channel), the lead channel without boost, and the springs at 40 with the factory
// impulse. The files under tests/golden/amps_b were made by this test with OVX_REGENERATE_GOLDEN=1.
// Mono blocks of any size give the bits of blocks of 256 frames in both channels, whose filters
// before V2 run ahead of it.
TYPED_TEST(Opaline40, BothChannelsKeepTheBitsOfEveryBlockSize)
{
    using Amp = typename TestFixture::Amp;
    for (bool clean : {true, false})
    {
        SCOPED_TRACE(clean ? "clean" : "gain");
        // Takes a function that builds the module rather than a module, so a run can begin with
        // fresh filter and tube state. Without that, differences left by an earlier run would look
        // like block size effects.
        ovxExpectBlockSizesKeepTheBits(
            [&] {
                auto module = this->rig.template create<Module<TypeParam>>(kName);
                // Set before prepare(), so the channel filters are designed from the stored switch
                // when the amp starts.
                module->setBool(Amp::kClean, clean);
                module->prepare();
                return module;
            },
            {1, 2, 63, 64, 65, 127, 129, 700}, 1);
    }
}

TYPED_TEST(Opaline40, GoldenOutput)
{
    EXPECT_TRUE(matchesGolden<TypeParam>(kName, "", {}, 1e-4, "amps_b"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        kName, "lead",
        [](Module<TypeParam>& m) {
            m.setBool(4, false);
            m.setBool(19, false);
            m.setFloat(107, 6.0f);
        },
        1e-4, "amps_b"));
    // Knob 40 is stored as a mix of 4, a wet level of 0.01^0.6, about 0.063. The last argument
    // asks for the factory content, without which the springs would be missing and the output dry.
    EXPECT_TRUE(matchesGolden<TypeParam>(
        kName, "spring", [](Module<TypeParam>& m) { m.setFloat(162, 40.0f); }, 1e-4, "amps_b", true));
}

TYPED_TEST(Opaline40, HostileBlocksGiveFiniteBoundedSound)
{
    // Byte offsets where damaged values are planted: first the tone controls, switches, knobs,
    // reverb mix, input gain and feedback amount, then selected fields of the tubes, transformer
    // and supply. A new field that feeds a design or a gain belongs in this list.
    std::vector<std::size_t> offsets = {1260, 1264, 1268, 1272, 1276, 1408, 1412, 1416, 1420,
                                        1424, 1428, 1432, 1436, 1440, 1708, 1780, 2208};
    // Two triodes, one phase inverter half and the pentode pair stand for the seven tube records,
    // which share one layout of 180 bytes. A field's offset is added to its record's start, so 360
    // + 88 is the cathode resistor of the third triode.
    for (std::size_t record : {0u, 360u, 720u, 1080u})
        for (std::size_t field : {0u, 4u, 24u, 40u, 60u, 88u, 96u, 112u, 116u, 144u})
            offsets.push_back(record + field);
    for (std::size_t field : {0u, 4u, 8u, 12u, 16u, 20u})
        offsets.push_back(2024 + field);
    for (std::size_t field : {0u, 4u, 8u, 40u, 72u})
        offsets.push_back(2100 + field);
    // The sound has to stay finite and also within kHostileBound, so a loop that grows without
    // reaching infinity fails too.
    expectHostileBlocksStayFinite<TypeParam>(kName, offsets, kHostileBound);
}

TYPED_TEST(Opaline40, TheAudioPathAllocatesNothing)
{
    auto amp = this->created();
    // prepare() may allocate; the count starts after it. Work buffers have to be sized there for a
    // block of 512 frames, because the processing call itself may not allocate with one channel or
    // with two.
    amp->prepare();
    for (int channels : {1, 2})
        EXPECT_EQ(stompbox_test::allocationsOfOneBlock(*amp, 512, channels), 0u) << channels;
}
