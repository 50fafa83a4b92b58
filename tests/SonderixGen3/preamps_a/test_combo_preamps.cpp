// The Glowcrest and Heron25 preamps: a new module's answers, the worked numbers of their knob laws
// (gains, volume networks, output levels, the reverb amount with its float-against-double edge, the
// Heron's volume shelf and pre-gain corner), the channels and switches where they act, and the
// spring reverb: loaded from the data folder, kept across preparations that do not change it, and a
// missing impulse leaving the preamp dry.

#include "ovxcFFTConvolver.h"
#include "pre_velkorGlowcrest.h"
#include "pre_velkorHeron25.h"
#include "preamp_test_support.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

using namespace preamp_test;

namespace
{
template <typename T>
class ComboPreamps : public ::testing::Test
{
protected:
    using Glowcrest = pre_velkorGlowcrest<T, ovxQualityMode<T>>;
    using Heron = pre_velkorHeron25<T, ovxQualityMode<T>>;
    Rig<T> rig{48000.0f};
    ComboPreamps() { rig.installation.linkFactoryContent(); }
    std::unique_ptr<Glowcrest> glowcrest() { return rig.template create<Glowcrest>("pre_velkorGlowcrest"); }
    std::unique_ptr<Heron> heron() { return rig.template create<Heron>("pre_velkorHeron25"); }

    // The wet level the spring convolver plays at, and whether it plays.
    static float wetOf(const snd3SpringReverb<T, ovxQualityMode<T>>& reverb)
    {
        auto* concrete = dynamic_cast<ovxcFFTConvolver<T, ovxQualityMode<T>, 9, 512>*>(reverb.convolver());
        return concrete ? concrete->m_fWet : -1.0f;
    }
};
TYPED_TEST_SUITE(ComboPreamps, ovxSampleTypes);


// The reverb knob: stored mix, wet level and whether the springs play. 0.2 stores the float 0.02,
// which lies below the double 0.02: off.
struct Amount
{
    float knob, mix, wet;
    bool plays;
};
const Amount kAmounts[] = {{50, 5, 0.3f, true},       {0.2f, 0.02f, 0.0907f * 0.9922f, false},
                           {0.3f, 0.03f, 0.0907f, true}, {100, 10, 1, true},
                           {0, 0, 0.09f, false},
                           // Beyond the knob a tenth is stored all the same, and plays held to
                           // 0..10; the largest knobs read back finite.
                           {150, 15, 1, true},           {-20, -2, 0.09f, false},
                           {3.4e38f, 3.4e37f, 1, true},  {-3.4e38f, -3.4e37f, 0.09f, false}};
}  // namespace

TYPED_TEST(ComboPreamps, GlowcrestAnswersAndChannels)
{
    auto m = this->glowcrest();
    EXPECT_TRUE(boolOf(*m, 4));
    EXPECT_TRUE(boolOf(*m, 19));
    EXPECT_FALSE(boolOf(*m, 20));
    EXPECT_FALSE(boolOf(*m, 21));
    const float answers[][2] = {{1, 6}, {2, 4}, {3, 10}, {106, 10}, {107, 5}, {28, 0}, {248, 0}, {162, 0}};
    for (const auto& answer : answers)
        EXPECT_FLOAT_EQ(floatOf(*m, int(answer[0])), answer[1]) << answer[0];
    // The lead channel has its own tone stack and first gain.
    m->setBool(4, false);
    EXPECT_FLOAT_EQ(floatOf(*m, 1), 6.0f);
    EXPECT_FLOAT_EQ(floatOf(*m, 3), 7.0f);
    EXPECT_FLOAT_EQ(floatOf(*m, 106), 5.0f);
    m->setFloat(106, 3.0f);
    m->setBool(4, true);
    EXPECT_FLOAT_EQ(m->presetBlock().cleanGain, 10.0f);
    EXPECT_FLOAT_EQ(m->presetBlock().leadFirstGain, 3.0f);
    m->setFloat(107, 8.0f);
    EXPECT_FLOAT_EQ(m->presetBlock().leadSecondGain, 8.0f);
    m->setFloat(1, 12.0f);
    EXPECT_FLOAT_EQ(floatOf(*m, 1), 12.0f);
    float v;
    EXPECT_FALSE(m->setFloat(247, 1.0f));
    EXPECT_FALSE(m->getFloat(205, &v));
}

TYPED_TEST(ComboPreamps, GlowcrestWorkedNumbers)
{
    using G = typename TestFixture::Glowcrest;
    auto m = this->glowcrest();
    m->prepare();
    for (auto [knob, factor] : {std::pair{10.0f, 1.0}, std::pair{5.0f, 0.15}, std::pair{0.0f, 0.0225},
                                std::pair{12.0f, 1.0}, std::pair{-3.0f, 0.0225}})
    {
        m->setFloat(106, knob);
        EXPECT_NEAR(double(m->cleanVolumeGain), factor, 1e-6) << knob;
    }
    m->setBool(4, false);
    for (auto [knob, factor] : {std::pair{0.0f, 0.09}, std::pair{5.0f, 0.3}, std::pair{10.0f, 1.0}})
    {
        m->setFloat(106, knob);
        EXPECT_NEAR(double(m->leadGain), factor, 1e-6) << knob;
    }
    struct Volume
    {
        float knob;
        bool boost;
        double ratio;
    };
    for (const Volume& v : {Volume{0, false, 0.0244}, Volume{5, false, 0.0970}, Volume{10, false, 0.99999},
                            Volume{0, true, 0.0280}, Volume{5, true, 0.1767}, Volume{10, true, 0.999999}})
    {
        float ratio = 0, source = 0;
        G::leadVolume(v.knob, v.boost, ratio, source);
        EXPECT_NEAR(ratio, v.ratio, v.ratio * 2e-3) << v.knob << " " << v.boost;
        m->setBool(20, v.boost);
        m->setFloat(107, v.knob);
        EXPECT_NEAR(double(m->leadLevelRatio), double(ratio), 1e-7);
        EXPECT_NEAR(double(m->leadTonestack.loadResistance), double(source), double(source) * 1e-6);
    }
    for (auto [db, gain] : {std::pair{5.0f, 1.0}, std::pair{0.0f, 0.5612}, std::pair{-3.40282347e38f, 0.0}})
    {
        m->setFloat(248, db);
        EXPECT_NEAR(double(m->outputGain), gain, 1e-4) << db;
    }
    // A channel word other than 2006 plays the lead channel.
    GlowcrestPresetBlock block = m->presetBlock();
    block.channel = 1;
    auto other = this->glowcrest();
    other->setPresetBlock(reinterpret_cast<const unsigned char*>(&block), GlowcrestPresetBlock::kSize);
    other->prepare();
    EXPECT_FALSE(other->cleanChannelOn);
}

TYPED_TEST(ComboPreamps, ReverbAmountInBothCombos)
{
    auto g = this->glowcrest();
    auto h = this->heron();
    g->prepare();
    h->prepare();
    ASSERT_TRUE(g->reverb.loaded()) << "Amps/Glowcrest.ewav in the data folder";
    ASSERT_TRUE(h->reverb.loaded()) << "Amps/Heron 25 spring.ewav in the data folder";
    for (const Amount& a : kAmounts)
    {
        SCOPED_TRACE(a.knob);
        for (Sn_miscCoreAccess* m : {static_cast<Sn_miscCoreAccess*>(g.get()), static_cast<Sn_miscCoreAccess*>(h.get())})
            m->setFloat(162, a.knob);
        EXPECT_FLOAT_EQ(g->presetBlock().springReverb.mix, a.mix);
        EXPECT_FLOAT_EQ(h->presetBlock().springReverb.mix, a.mix);
        EXPECT_FLOAT_EQ(floatOf(*g, 162), 10.0f * a.mix);
        for (auto* reverb : {&g->reverb, &h->reverb})
        {
            EXPECT_EQ(reverb->convolver()->m_bEnabled, a.plays);
            if (a.knob != 0.2f)
            {
                EXPECT_NEAR(TestFixture::wetOf(*reverb), a.wet, 1e-3);
            }
        }
    }
}

// A block whose springs' mix no knob gives reads back as a number: ten times the sanitised mix
// (a NaN mix reads as 0.5, so 5), held at the largest finite value where that product overflows.
TYPED_TEST(ComboPreamps, ADamagedSpringsMixReadsBackFinite)
{
    auto g = this->glowcrest();
    auto h = this->heron();
    for (auto [mix, read] : {std::pair{FLT_MAX, FLT_MAX}, std::pair{std::numeric_limits<float>::quiet_NaN(), 5.0f},
                             std::pair{0.3f, 3.0f}})
    {
        SCOPED_TRACE(mix);
        GlowcrestPresetBlock glowcrest = g->presetBlock();
        glowcrest.springReverb.mix = mix;
        g->setPresetBlock(reinterpret_cast<const unsigned char*>(&glowcrest), GlowcrestPresetBlock::kSize);
        Heron25PresetBlock heron = h->presetBlock();
        heron.springReverb.mix = mix;
        h->setPresetBlock(reinterpret_cast<const unsigned char*>(&heron), Heron25PresetBlock::kSize);
        EXPECT_FLOAT_EQ(floatOf(*g, 162), read);
        EXPECT_FLOAT_EQ(floatOf(*h, 162), read);
    }
}

// A damaged program's mix that is finite but ten times which is not: a preparation sets the knob
// from it, which would have stored an infinity (read back as 0.5 the next time); the knob is held
// at the largest finite value instead, and the mix it stores reads back the same from then on.
TYPED_TEST(ComboPreamps, ADamagedReverbMixDoesNotOverflowOnItsWayBack)
{
    const float largest = std::numeric_limits<float>::max();
    const struct
    {
        float stored, knob, mix;
        bool plays;
    } cases[] = {
        {-1.7e38f, -largest, -largest / 10.0f, false},
        {1.7e38f, largest, largest / 10.0f, true},
        {-largest / 10.0f, -largest, -largest / 10.0f, false},
        {std::numeric_limits<float>::infinity(), 5.0f, 0.5f, true},   // sanitised: 0.5
        {std::numeric_limits<float>::quiet_NaN(), 5.0f, 0.5f, true},
        {4.25f, 42.5f, 4.25f, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        IRSettings settings{};
        settings.mix = c.stored;
        EXPECT_EQ(snd3SpringKnob(settings), c.knob);
        GlowcrestPresetBlock g = this->glowcrest()->presetBlock();
        Heron25PresetBlock h = this->heron()->presetBlock();
        g.springReverb.mix = c.stored;
        h.springReverb.mix = c.stored;
        auto glow = this->glowcrest();
        auto heron = this->heron();
        glow->setPresetBlock(reinterpret_cast<const unsigned char*>(&g), GlowcrestPresetBlock::kSize);
        heron->setPresetBlock(reinterpret_cast<const unsigned char*>(&h), Heron25PresetBlock::kSize);
        for (int pass = 0; pass < 2; ++pass)
        {
            glow->unprepare();
            heron->unprepare();
            glow->prepare();
            heron->prepare();
            EXPECT_EQ(glow->presetBlock().springReverb.mix, c.mix) << "pass " << pass;
            EXPECT_EQ(heron->presetBlock().springReverb.mix, c.mix) << "pass " << pass;
        }
        EXPECT_EQ(floatOf(*glow, 162), c.knob);
        EXPECT_TRUE(std::isfinite(floatOf(*heron, 162)));
        EXPECT_EQ(glow->reverb.convolver()->m_bEnabled, c.plays);
        EXPECT_EQ(heron->reverb.convolver()->m_bEnabled, c.plays);
    }
}

TYPED_TEST(ComboPreamps, SpringImpulseIsReadOnceAndKept)
{
    auto m = this->glowcrest();
    m->prepare();
    ASSERT_TRUE(m->reverb.loaded());
    const auto* convolver = m->reverb.convolver();
    const int reads = m->reverb.readCount();
    EXPECT_EQ(reads, 1);
    m->unprepare();
    m->prepare();
    EXPECT_EQ(m->reverb.convolver(), convolver);
    EXPECT_EQ(m->reverb.readCount(), reads) << "a preparation that keeps the impulse reads no file";
    EXPECT_FLOAT_EQ(m->presetBlock().tubeV3B.secondSupplyFactor, 0.95f);

    // A new name is read again (before the engine lock is taken), the same convolver kept.
    GlowcrestPresetBlock block = m->presetBlock();
    block.springReverb.writeName("Amps/Heron 25 spring.ewav");
    m->unprepare();
    m->setPresetBlock(reinterpret_cast<const unsigned char*>(&block), GlowcrestPresetBlock::kSize);
    m->prepare();
    EXPECT_TRUE(m->reverb.loaded());
    EXPECT_EQ(m->reverb.readCount(), reads + 1);
    EXPECT_EQ(m->reverb.convolver(), convolver);
}

// Every module with built-in springs, whose preparation reads the springs' file.
const char* const kSpringOwners[] = {"pre_velkorGlowcrest",   "pre_velkorHeron25",  "power_velkorGlowcrest",
                                     "power_velkorHeron25",   "amp_velkorLumen15",  "amp_velkorOpaline40",
                                     "amp_velkorHeron25",     "amp_velkorGlowcrest"};

// The product engine noting, each time a module reaches for its lock while watched, whether a skip
// section was open then: outside one, the audio thread takes the same lock for its next block.
template <typename T>
class SectionWatchingEngine : public ovxModuleTestEngine<T, ovxQualityMode<T>>
{
    using Base = ovxModuleTestEngine<T, ovxQualityMode<T>>;

public:
    using Base::Base;
    ovxCriticalSection* getEngineLock() override
    {
        if (watching)
            ++(this->getSkipCounter() > 0 ? inSection : outside);
        return Base::getEngineLock();
    }
    bool watching = false;
    int inSection = 0, outside = 0;
};

// The chain edits, program loads, module presets and rate changes prepare a module under the engine
// lock. The springs' file is read then too, and an audio thread that found no skip section open
// would wait at the lock until it was read: the whole preparation lies inside one, as every
// module's does, so the stream plays the section's silence and never waits for the file.
TYPED_TEST(ComboPreamps, ASpringFileIsReadInsideASkipSection)
{
    ovxFormatWrapperLive wrapper;
    SectionWatchingEngine<TypeParam> engine(&wrapper);
    engine.postCtor(-1, -1);
    engine.setChannels(2);
    engine.setExternalSampleRate(48000.0f);
    engine.prepareProcessing();
    for (const char* name : kSpringOwners)
    {
        SCOPED_TRACE(name);
        std::unique_ptr<ovxcModuleCore<TypeParam, ovxQualityMode<TypeParam>>> module(
            engine.createNewModule(wxString(name)));
        ASSERT_TRUE(module);
        engine.inSection = engine.outside = 0;
        {
            ovxCriticalSectionLocker lock(*engine.getEngineLock());
            engine.watching = true;
            module->prepare();
            engine.watching = false;
        }
        EXPECT_TRUE(module->isPrepared());
        EXPECT_GT(engine.inSection, 0);
        EXPECT_EQ(engine.outside, 0) << "the preparation reached for the engine lock with no skip section open";
        EXPECT_EQ(engine.getSkipCounter(), 0) << "every section it opened is closed";
        module->unprepare();
    }
}

TYPED_TEST(ComboPreamps, AMissingImpulseLeavesThePreampDry)
{
    // The same preamp with its springs at 0.2 (off) and with a name no file has at 40: both dry.
    auto run = [&](const char* name, float amount) {
        auto m = this->heron();
        if (name)
        {
            Heron25PresetBlock block = m->presetBlock();
            block.springReverb.writeName(name);
            m->setPresetBlock(reinterpret_cast<const unsigned char*>(&block), Heron25PresetBlock::kSize);
        }
        m->setFloat(162, amount);
        m->prepare();
        EXPECT_EQ(m->reverb.loaded(), name == nullptr);
        const auto out = ovxRunModule(*m, ovxTestSignals::pluck(110.0, 0.3, 48000.0, 8192), 256);
        m->unprepare();
        m->prepare();
        return out;
    };
    const auto dry = run(nullptr, 0.2f);
    this->rig.boxes.clear();
    const auto missing = run("Amps/No such spring.ewav", 40.0f);
    EXPECT_EQ(missing, dry);
    // One box tells the user; preparing again with the same name reads nothing and says nothing.
    auto loadBoxes = [&] {
        int n = 0;
        for (const auto& box : this->rig.boxes.boxes())
            n += box.text.find("Could not load file") != std::string::npos;
        return n;
    };
    EXPECT_EQ(loadBoxes(), 1);
    EXPECT_NE(run(nullptr, 40.0f), dry) << "the springs play";
}

TYPED_TEST(ComboPreamps, HeronAnswersAndWorkedNumbers)
{
    using H = typename TestFixture::Heron;
    auto m = this->heron();
    EXPECT_TRUE(boolOf(*m, 4));
    EXPECT_FALSE(boolOf(*m, 180));
    const float answers[][2] = {{106, 5}, {107, 5}, {250, 5}, {244, 7}, {245, 5}, {246, 7}, {248, 0}, {162, 0}};
    for (const auto& answer : answers)
        EXPECT_FLOAT_EQ(floatOf(*m, int(answer[0])), answer[1]) << answer[0];
    float v;
    EXPECT_FALSE(m->setFloat(999, 1.0f));
    EXPECT_FALSE(m->getFloat(999, &v));

    // The normal channel's volume shelf; the pre gain's divider and corner.
    float factor, db, hz;
    H::normalVolume(10.0f, factor, db, hz);
    EXPECT_FLOAT_EQ(factor, 1.0f);
    EXPECT_NEAR(hz, 970.0, 1e-3);
    EXPECT_NEAR(db, -14.85, 0.01);
    H::normalVolume(0.0f, factor, db, hz);
    EXPECT_NEAR(factor, 0.09, 1e-6);
    EXPECT_NEAR(hz, 496.8, 1e-3);
    float ratio, corner;
    H::preGainNetwork(10.0f, ratio, corner);
    EXPECT_FLOAT_EQ(ratio, 1.0f);
    m->prepare();
    m->setFloat(107, 10.0f);
    EXPECT_NEAR(double(m->preGainLowPass.frequency), 0.49 * double(m->getHostSampleRate()), 1.0);
    EXPECT_NEAR(double(m->preGainHighPass.frequency), 190.0, 1e-3);

    for (auto [knob, gain] : {std::pair{44.0f, 1.0}, std::pair{0.0f, std::exp(-44.0 / 8.656)}})
    {
        m->setFloat(248, knob);
        EXPECT_NEAR(double(m->outputGain), gain, gain * 1e-5) << knob;
    }
    m->setBool(4, false);
    EXPECT_FALSE(m->cleanChannelOn);
    EXPECT_NEAR(double(m->reverbSend), 0.0425, 1e-8);

    // A NaN knob: stored as it came, read and used as 0.5.
    m->setFloat(106, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(m->presetBlock().normalGain));
    EXPECT_FLOAT_EQ(floatOf(*m, 106), 0.5f);
    EXPECT_NEAR(double(m->cleanGainTaper), std::pow(0.3, 1.9), 1e-6);
    // Preparation sends it again and it comes back stored as 0.5; all seven tube records carry the
    // supply's ratio, the power section's two as well.
    m->unprepare();
    m->prepare();
    EXPECT_FLOAT_EQ(m->presetBlock().normalGain, 0.5f);
    EXPECT_FLOAT_EQ(m->presetBlock().tubeV3B.secondSupplyFactor, 0.95f);
    EXPECT_FLOAT_EQ(m->presetBlock().outputTube.secondSupplyFactor, 0.95f);
}

TYPED_TEST(ComboPreamps, SwitchesActWhereTheyBelong)
{
    using M = Module<TypeParam>;
    auto glow = [](double hz, std::function<void(M&)> setup) { return responseDb<TypeParam>("pre_velkorGlowcrest", hz, setup); };
    // Bright lifts the clean channel's treble below full volume; the lead channel has no bright.
    EXPECT_GT(glow(5000, [](M& m) { m.setFloat(106, 5.0f); }),
              glow(5000, [](M& m) { m.setFloat(106, 5.0f); m.setBool(19, false); }) + 6.0);
    auto identical = [](const char* name, std::function<void(M&)> a, std::function<void(M&)> b) {
        Rig<TypeParam> rig(48000.0f);
        rig.installation.linkFactoryContent();
        auto x = rig.create(name), y = rig.create(name);
        a(*x);
        b(*y);
        x->prepare();
        y->prepare();
        const std::vector<double> pluck = ovxTestSignals::pluck(110.0, 0.3, 48000.0, 4096);
        return ovxRunModule(*x, pluck, 256) == ovxRunModule(*y, pluck, 256);
    };
    EXPECT_TRUE(identical("pre_velkorGlowcrest", [](M& m) { m.setBool(4, false); }, [](M& m) {
        m.setBool(4, false);
        m.setBool(19, false);
    })) << "bright in the lead channel";
    EXPECT_TRUE(identical("pre_velkorGlowcrest", [](M&) {}, [](M& m) {
        m.setBool(21, true);
        m.setBool(20, true);
    })) << "the lead channel's boosts in the clean channel";
    EXPECT_FALSE(identical("pre_velkorGlowcrest", [](M& m) { m.setBool(4, false); }, [](M& m) {
        m.setBool(4, false);
        m.setBool(21, true);
    })) << "the gain boost in the lead channel";
    // The Heron's boost changes its tone stack; its channels sound apart.
    EXPECT_FALSE(identical("pre_velkorHeron25", [](M&) {}, [](M& m) { m.setBool(180, true); }));
    EXPECT_FALSE(identical("pre_velkorHeron25", [](M&) {}, [](M& m) { m.setBool(4, false); }));
}
