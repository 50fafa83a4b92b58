// The Torrent preamp: a new module's answers, the worked numbers of its knob laws (post levels,
// output level, lead gain filter, second-stage levels), the switches where they act, and preparation.

#include "pre_velkorTorrent.h"
#include "preamp_test_support.h"

#include <cmath>
#include <limits>

using namespace preamp_test;

namespace
{
template <typename T>
class PreTorrent : public ::testing::Test
{
protected:
    using Amp = pre_velkorTorrent<T, ovxQualityMode<T>>;
    Rig<T> rig{48000.0f};
    std::unique_ptr<Amp> create() { return rig.template create<Amp>("pre_velkorTorrent"); }
};
TYPED_TEST_SUITE(PreTorrent, ovxSampleTypes);
}  // namespace

TYPED_TEST(PreTorrent, ANewModuleAnswersItsDefaults)
{
    auto m = this->create();
    for (int id : {1, 2, 3, 106, 107, 244, 245, 246})
        EXPECT_FLOAT_EQ(floatOf(*m, id), 5.0f) << id;
    EXPECT_FLOAT_EQ(floatOf(*m, 23), 7.0f);
    EXPECT_FLOAT_EQ(floatOf(*m, 250), 10.0f);
    EXPECT_FLOAT_EQ(floatOf(*m, 28), 0.0f);
    EXPECT_FLOAT_EQ(floatOf(*m, 248), 0.0f);
    EXPECT_TRUE(boolOf(*m, 4));
    for (int id : {180, 181, 182})
        EXPECT_FALSE(boolOf(*m, id)) << id;
    // The family's presence and resonance are not this module's.
    float v = 0;
    EXPECT_FALSE(m->setFloat(247, 2.0f));
    EXPECT_FALSE(m->setFloat(261, 2.0f));
    EXPECT_FALSE(m->getFloat(247, &v));
    EXPECT_FLOAT_EQ(m->presetBlock().presence, 5.0f);
    EXPECT_FLOAT_EQ(m->presetBlock().resonance, 10.0f);
}

TYPED_TEST(PreTorrent, WorkedNumbers)
{
    using Amp = typename TestFixture::Amp;
    // Post level: a 1 MOhm pot at the 0.15 taper loaded by 2.2 MOhm.
    EXPECT_EQ(Amp::postLevel(10.0f), 1.0f);
    EXPECT_NEAR(Amp::postLevel(5.0f), 0.1418, 5e-4);
    EXPECT_NEAR(Amp::postLevel(0.0f), 0.0223, 2e-4);
    EXPECT_EQ(Amp::postLevel(12.0f), 1.0f);

    auto m = this->create();
    m->prepare();
    struct Output
    {
        float db;
        double gain;
    };
    for (const Output& o : {Output{0.0f, 0.0124}, Output{32.0f, 0.5}, Output{-3.4028235e38f, 0.0}})
    {
        m->setFloat(248, o.db);
        EXPECT_NEAR(double(m->outputLevel), o.gain, 5e-4) << o.db;
    }
    EXPECT_NEAR(double(m->outputLevel), 0.0, 0.0);

    // The lead gain filter: a 200 Hz low shelf whose cut and level follow the pot's wiper.
    struct Lead
    {
        float knob;
        double db, level;
    };
    for (const Lead& l : {Lead{10.0f, -6.0, 1.0}, Lead{5.0f, -23.0, 0.5}, Lead{0.0f, -23.95, 0.025}})
    {
        m->setFloat(106, l.knob);
        EXPECT_EQ(m->leadGainFilter.type, OVX_FILTER_LOW_SHELF);
        EXPECT_NEAR(double(m->leadGainFilter.frequency), 200.0, 1e-3);
        EXPECT_NEAR(double(m->leadGainFilter.gainDb), l.db, 1e-3) << l.knob;
        EXPECT_NEAR(double(m->leadGainFilter.level), l.level, 1e-4) << l.knob;
    }

    // The second stage's level per channel, and the channel flags.
    m->setBool(180, true);
    EXPECT_NEAR(double(m->secondStageLevel), std::exp(-1.2939001), 1e-6);
    EXPECT_TRUE(m->rhythmChannel);
    EXPECT_FALSE(m->leadChannel);
    m->setBool(180, false);
    EXPECT_NEAR(double(m->secondStageLevel), std::exp(-0.34658042), 1e-6);
    EXPECT_FALSE(m->rhythmChannel);

    // The input switch halves the signal.
    m->setBool(4, true);
    EXPECT_EQ(m->inputAttenuation, TypeParam(0.5));
    m->setBool(4, false);
    EXPECT_EQ(m->inputAttenuation, TypeParam(1));
}

TYPED_TEST(PreTorrent, ChannelSwitchCopiesThePostKnobIntoTheToneStackRecord)
{
    auto m = this->create();
    auto byte24 = [&] {
        float v;
        std::memcpy(&v, m->presetBlock().tonestack.ownerData, 4);
        return v;
    };
    EXPECT_FLOAT_EQ(byte24(), 5.0f);
    m->setBool(180, true);
    EXPECT_FLOAT_EQ(byte24(), 10.0f);
    m->setBool(180, false);
    EXPECT_FLOAT_EQ(byte24(), 7.0f);
    // The selected channel's post knob turned later goes there too, the other channel's does not:
    // the record holds what the channel switch of the next load puts there.
    const struct
    {
        bool rhythm;
        int knob;
        float value, byte24;
    } turns[] = {{false, 23, 3.0f, 3.0f}, {false, 250, 8.0f, 3.0f}, {true, 250, 4.0f, 4.0f}, {true, 23, 9.0f, 4.0f}};
    for (const auto& t : turns)
    {
        m->setBool(180, t.rhythm);
        m->setFloat(t.knob, t.value);
        EXPECT_FLOAT_EQ(byte24(), t.byte24) << "knob " << t.knob << " on the " << (t.rhythm ? "rhythm" : "lead")
                                            << " channel";
    }
}

TYPED_TEST(PreTorrent, DamagedValuesAreStoredAndReadSanitised)
{
    auto m = this->create();
    m->setFloat(2, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(m->presetBlock().tonestack.middle));
    EXPECT_FLOAT_EQ(floatOf(*m, 2), 0.5f);
    EXPECT_FLOAT_EQ(float(m->tonestack.record.middle), 0.5f);
    m->setFloat(23, std::numeric_limits<float>::infinity());
    EXPECT_NEAR(double(m->leadPostLevel), double(TestFixture::Amp::postLevel(0.5f)), 1e-7);
    m->setFloat(248, 1e30f);
    EXPECT_TRUE(std::isfinite(double(m->outputLevel)));
    EXPECT_NEAR(double(m->outputLevel), 0.5, 1e-3) << "held where the knob's top plays";
}

TYPED_TEST(PreTorrent, PreparationWritesTheSupplyRatioAndStartsTheFeedbackAtZero)
{
    auto m = this->create();
    m->prepare();
    // Byte 36 of each of the eleven records holds the ratio, and no other byte moved: the block
    // differs from a new one's only there.
    const ovxBytes after = ovxPresetBlockOf(*m);
    const ovxBytes fresh = ovxPresetBlockOf(*this->create());
    const std::size_t records[] = {4, 184, 364, 552, 732, 912, 1092, 1272, 1452, 1632, 1812};
    for (std::size_t at : records)
        EXPECT_FLOAT_EQ(ovxFloatAt(after, at + 36), 0.95f) << at;
    for (std::size_t k = 0; k < after.size(); ++k)
    {
        bool ratio = false;
        for (std::size_t at : records)
            ratio = ratio || (k >= at + 36 && k < at + 40);
        if (!ratio && k != 1992 + 24 && k != 1992 + 25 && k != 1992 + 26 && k != 1992 + 27)
        {
            ASSERT_EQ(after[k], fresh[k]) << "byte " << k;
        }
    }
    EXPECT_NE(m->feedbackGain, TypeParam(0));
    EXPECT_EQ(m->feedback[0], TypeParam(0));

    // Without feedback the loop never carries anything.
    velkorTorrentPreset noFeedback = m->presetBlock();
    noFeedback.nfbCoefficient = 0.0f;
    auto n = this->create();
    n->setPresetBlock(reinterpret_cast<const unsigned char*>(&noFeedback), velkorTorrentPreset::kSize);
    n->prepare();
    EXPECT_EQ(n->feedbackGain, TypeParam(0));
    ovxRunModule(*n, ovxTestSignals::pluck(110.0, 0.5, 48000.0, 2048), 256);
    EXPECT_EQ(n->feedback[0], TypeParam(0));
}

TYPED_TEST(PreTorrent, SwitchesActWhereTheyBelong)
{
    using M = Module<TypeParam>;
    auto at = [](double hz, std::function<void(M&)> setup) { return responseDb<TypeParam>("pre_velkorTorrent", hz, setup); };
    // Bright and crunch voice the rhythm channel; in the lead channel they change nothing.
    const double rhythm = at(5000, [](M& m) { m.setBool(180, true); m.setFloat(107, 2.0f); });
    const double bright = at(5000, [](M& m) { m.setBool(180, true); m.setFloat(107, 2.0f); m.setBool(181, true); });
    EXPECT_GT(bright, rhythm + 3.0);
    const double crunch = at(5000, [](M& m) { m.setBool(180, true); m.setFloat(107, 2.0f); m.setBool(182, true); });
    EXPECT_GT(std::fabs(crunch - rhythm), 1.0);
    const std::vector<double> lead = ovxTestSignals::pluck(110.0, 0.3, 48000.0, 4096);
    Rig<TypeParam> rig(48000.0f);
    auto plain = rig.create("pre_velkorTorrent");
    auto voiced = rig.create("pre_velkorTorrent");
    voiced->setBool(181, true);
    voiced->setBool(182, true);
    plain->prepare();
    voiced->prepare();
    EXPECT_EQ(ovxRunModule(*plain, lead, 256), ovxRunModule(*voiced, lead, 256));
    // The channels sound different.
    EXPECT_GT(std::fabs(at(1000, nullptr) - at(1000, [](M& m) { m.setBool(180, true); })), 1.0);
}

TEST(PreTorrentEngines, TheFeedbackLoopStaysStableAtTheRealTimeRate)
{
    // The loop closes one sample late; with the presence network in it the real-time engine plays
    // the amplifier as the mix-down engine does, within 2 dB and with the same distortion.
    auto rhythm = [](auto& m) {
        m.setBool(180, true);
        m.setFloat(107, 0.0f);
    };
    const Harmonics fast = harmonicsOf<float>("pre_velkorTorrent", 0.1, rhythm);
    const Harmonics slow = harmonicsOf<double>("pre_velkorTorrent", 0.1, rhythm);
    EXPECT_NEAR(20.0 * std::log10(fast.amplitude[1] / slow.amplitude[1]), 0.0, 2.0);
    EXPECT_LT(fast.thd(), 0.05);
    EXPECT_LT(slow.thd(), 0.05);
}
