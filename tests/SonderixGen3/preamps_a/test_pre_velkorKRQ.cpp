// The KRQ preamp: a new module's answers, channel selection and what the channel-dependent knobs
// address, the worked numbers of its gain pot, volume, master, output, presence and resonance
// laws, the fat switch, the channel a stored block prepares into, and the power section (the KRQ
// amp model's as well) at rest in silence.

#include "amp_velkorKRQ.h"
#include "pre_velkorKRQ.h"
#include "ovxSilenceFloor.h"
#include "preamp_test_support.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

using namespace preamp_test;

namespace
{
template <typename T>
class PreKRQ : public ::testing::Test
{
protected:
    using Amp = pre_velkorKRQ<T, ovxQualityMode<T>>;
    Rig<T> rig{48000.0f};
    std::unique_ptr<Amp> create() { return rig.template create<Amp>("pre_velkorKRQ"); }
    std::unique_ptr<Amp> withBlock(const velkorKRQPreset& block)
    {
        auto m = create();
        m->setPresetBlock(reinterpret_cast<const unsigned char*>(&block), velkorKRQPreset::kSize);
        m->prepare();
        return m;
    }
};
TYPED_TEST_SUITE(PreKRQ, ovxSampleTypes);
}  // namespace

TYPED_TEST(PreKRQ, ANewModuleIsUltraWithBothFatSwitchesOn)
{
    auto m = this->create();
    EXPECT_TRUE(boolOf(*m, 180));
    EXPECT_FALSE(boolOf(*m, 181));
    EXPECT_FALSE(boolOf(*m, 182));
    EXPECT_TRUE(boolOf(*m, 183));
    EXPECT_FLOAT_EQ(floatOf(*m, 23), 10.0f);
    EXPECT_FLOAT_EQ(floatOf(*m, 248), 0.0f);
    EXPECT_FLOAT_EQ(floatOf(*m, 205), 3.0f);
    float v = 0;
    EXPECT_FALSE(m->setBool(4, true)) << "the panel's high input is not this module's";
    EXPECT_FALSE(m->getFloat(4, &v));
    m->prepare();
    EXPECT_TRUE(m->ultraActive);
    EXPECT_FALSE(m->cleanActive);
}

TYPED_TEST(PreKRQ, SelectionAndTheKnobsItAddresses)
{
    auto m = this->create();
    m->setBool(181, true);
    EXPECT_FALSE(boolOf(*m, 180));
    EXPECT_TRUE(boolOf(*m, 181));
    m->setFloat(1, 3.0f);
    m->setFloat(106, 7.0f);
    EXPECT_FLOAT_EQ(m->presetBlock().tonestackCrunch.bass, 3.0f);
    EXPECT_FLOAT_EQ(m->presetBlock().tonestackUltra.bass, 10.0f);
    EXPECT_FLOAT_EQ(m->presetBlock().crunchGain, 7.0f);

    // Clean: no volume to address, and the fat switch is not Clean's.
    m->setBool(182, true);
    EXPECT_FLOAT_EQ(floatOf(*m, 1), 10.0f);
    const velkorKRQPreset before = m->presetBlock();
    m->setFloat(107, 2.0f);
    m->setBool(183, false);
    EXPECT_EQ(std::memcmp(&before, &m->presetBlock(), sizeof before), 0);
    EXPECT_FLOAT_EQ(floatOf(*m, 107), 0.0f);
    EXPECT_EQ(boolOf(*m, 183), true) << "Crunch's fat switch";

    // No channel selected: the Crunch path plays, so the knobs read and write Crunch's fields.
    m->setBool(182, false);
    EXPECT_FALSE(boolOf(*m, 180) || boolOf(*m, 181) || boolOf(*m, 182));
    EXPECT_FLOAT_EQ(floatOf(*m, 1), 3.0f);
    EXPECT_FLOAT_EQ(floatOf(*m, 106), 7.0f);
    m->setFloat(3, 4.0f);
    EXPECT_FLOAT_EQ(m->presetBlock().tonestackCrunch.treble, 4.0f);
}

TYPED_TEST(PreKRQ, WorkedNumbers)
{
    auto m = this->create();
    m->prepare();
    // Output level: 55 dB below the knob.
    for (auto [db, gain] : {std::pair{0.0f, 0.00174}, std::pair{-32.0f, 4.31e-5}, std::pair{32.0f, 0.0702}})
    {
        m->setFloat(248, db);
        EXPECT_NEAR(double(m->outputFactor), gain, gain * 2e-3) << db;
    }
    // Master: the 0.3 taper.
    for (auto [knob, drive] : {std::pair{0.0f, 0.09}, std::pair{5.0f, 0.3}, std::pair{10.0f, 1.0}})
    {
        m->setFloat(23, knob);
        EXPECT_NEAR(double(m->driveFactor), drive, 1e-6) << knob;
    }
    m->setFloat(23, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isinf(m->presetBlock().master));
    EXPECT_FLOAT_EQ(floatOf(*m, 23), 0.5f);
    EXPECT_NEAR(double(m->driveFactor), std::pow(0.3, 1.9), 1e-6);
    // Resonance: corner and cut of the feedback's low shelf.
    struct Resonance
    {
        float knob;
        double hz, db;
    };
    for (const Resonance& r : {Resonance{10, 43.6, -17.0}, Resonance{5, 74.8, -1.3}, Resonance{0, 697.0, -0.065},
                               Resonance{12, 43.6, -17.0}, Resonance{-1, 697.0, -0.065}})
    {
        m->setFloat(261, r.knob);
        EXPECT_NEAR(double(m->resonanceFilter.frequency), r.hz, r.hz * 2e-3) << r.knob;
        EXPECT_NEAR(double(m->resonanceFilter.gainDb), r.db, 0.01) << r.knob;
    }
    // Presence: the pot's position 10 (1 - 0.01^(1 - x)), so 0, 9.0 and 9.9.
    for (auto [knob, position] : {std::pair{0.0f, 0.0f}, std::pair{5.0f, 9.0f}, std::pair{10.0f, 9.9f}})
    {
        m->setFloat(247, knob);
        ovxcSignalSplit<TypeParam, ovxQualityMode<TypeParam>> reference;
        reference.setup(TypeParam(m->getHostSampleRate()), TypeParam(39000), TypeParam(1.33e-7), TypeParam(0.5f), TypeParam(4700), false, 1);
        reference.setPosition10(TypeParam(position));
        EXPECT_NEAR(double(m->presencePot.m_upperRatio), double(reference.m_upperRatio), 1e-5) << knob;
        EXPECT_NEAR(double(m->presencePot.m_lowerRatio), double(reference.m_lowerRatio), 1e-5) << knob;
    }
}

TYPED_TEST(PreKRQ, GainPotAndVolume)
{
    auto m = this->create();
    m->prepare();
    struct Pot
    {
        int channel;
        float gain;
        double hz, level;  // hz 0: held at 0.49 of the rate
    };
    for (const Pot& p : {Pot{180, 10, 3268.8, 0.8197}, Pot{180, 5, 14468.6, 0.18519}, Pot{180, 0, 0, 0.011236},
                         Pot{181, 10, 14468.6, 0.18519}, Pot{181, 0, 0, 0.009009}})
    {
        m->setBool(p.channel, true);
        m->setFloat(106, p.gain);
        const double hz = p.hz > 0 ? p.hz : 0.49 * double(m->getHostSampleRate());
        EXPECT_NEAR(double(m->gainLowPass.frequency), hz, hz * 1e-3) << p.channel << " " << p.gain;
        EXPECT_NEAR(double(m->gainLowPass.level), p.level, p.level * 1e-3) << p.channel << " " << p.gain;
    }
    for (auto [volume, factor] : {std::pair{10.0f, 1.0}, std::pair{5.0f, 0.2}, std::pair{0.0f, 0.04}})
    {
        m->setFloat(107, volume);
        EXPECT_NEAR(double(m->volumeFactor), factor, 1e-6) << volume;
    }
    // The fat switch moves the Crunch/Ultra high pass; Clean leaves it where it was.
    m->setBool(183, true);
    EXPECT_NEAR(double(m->fatHighPass.frequency), 714.0, 1e-3);
    m->setBool(183, false);
    EXPECT_NEAR(double(m->fatHighPass.frequency), 1480.0, 1e-3);
    m->setBool(182, true);
    EXPECT_NEAR(double(m->fatHighPass.frequency), 1480.0, 1e-3);
    // Clean's gain pot follows the same 0.2 taper as the volumes.
    m->setFloat(106, 5.0f);
    ovxcSignalSplit<TypeParam, ovxQualityMode<TypeParam>> reference;
    reference.setup(TypeParam(48000), TypeParam(1000000), TypeParam(1e-10), TypeParam(1), TypeParam(-1), false, 0);
    reference.setPosition(TypeParam(0.2f));
    EXPECT_NEAR(double(m->cleanGainPot.m_mix), double(reference.m_mix), 1e-6);
}

TYPED_TEST(PreKRQ, AStoredBlockPreparesIntoItsChannelCleanOverCrunchOverUltra)
{
    velkorKRQPreset block;
    block.writePreampDefaults();
    struct Case
    {
        bool ultra, crunch, clean;
        const char* prepared;
    };
    for (const Case& c : {Case{true, false, true, "clean"}, Case{true, true, false, "crunch"},
                          Case{true, true, true, "clean"}, Case{false, false, false, "none"}})
    {
        block.ultraSelected = c.ultra ? 2006 : 0;
        block.crunchSelected = c.crunch ? 2006 : 0;
        block.cleanSelected = c.clean ? 2006 : 0;
        auto m = this->withBlock(block);
        const velkorKRQPreset& after = m->presetBlock();
        const std::string prepared = c.prepared;
        EXPECT_EQ(after.cleanSelected == 2006, prepared == "clean") << c.prepared;
        EXPECT_EQ(after.crunchSelected == 2006, prepared == "crunch") << c.prepared;
        EXPECT_EQ(after.ultraSelected, 0) << c.prepared;
        EXPECT_EQ(m->cleanActive, prepared == "clean");
        EXPECT_EQ(m->crunchActive, prepared == "crunch");
        EXPECT_FALSE(m->ultraActive);
        // It plays, whatever was stored.
        for (TypeParam y : ovxRunModule(*m, ovxTestSignals::pluck(110.0, 0.3, 48000.0, 2048), 256))
            ASSERT_TRUE(std::isfinite(double(y)));
    }
}

// A module preset file loaded onto the module that plays: unprepared, given its block and prepared
// again. Whichever channel played before, a block with no channel word on plays the Crunch path,
// as the module then reports: the bits of the same block with Crunch on after the same history.
TYPED_TEST(PreKRQ, ABlockWithNoChannelOnPlaysCrunchWhateverPlayedBefore)
{
    velkorKRQPreset none;
    none.writePreampDefaults();
    none.ultraSelected = none.crunchSelected = none.cleanSelected = 0;
    velkorKRQPreset crunch = none;
    crunch.crunchSelected = 2006;
    const std::vector<double> signal = ovxTestSignals::pluck(110.0, 0.3, 48000.0, 2048);
    for (const int id : {180, 181, 182})
    {
        SCOPED_TRACE(id);
        const auto afterPlaying = [&](const velkorKRQPreset& block) {
            auto m = this->create();
            m->prepare();
            m->setBool(id, true);
            ovxRunModule(*m, signal, 256);
            m->unprepare();
            m->setPresetBlock(reinterpret_cast<const unsigned char*>(&block), velkorKRQPreset::kSize);
            m->prepare();
            EXPECT_FALSE(m->cleanActive);
            EXPECT_FALSE(m->ultraActive);
            return ovxRunModule(*m, signal, 256);
        };
        EXPECT_EQ(afterPlaying(none), afterPlaying(crunch));
    }
}

TYPED_TEST(PreKRQ, FeedbackFollowsItsCoefficient)
{
    velkorKRQPreset block;
    block.writePreampDefaults();
    block.nfbCoefficient = 0.0f;
    EXPECT_EQ(this->withBlock(block)->feedbackScale, TypeParam(0));
    block.nfbCoefficient = -1.0f;
    auto inverted = this->withBlock(block);
    block.nfbCoefficient = 1.0f;
    auto normal = this->withBlock(block);
    EXPECT_EQ(inverted->feedbackScale, -normal->feedbackScale);
    EXPECT_GT(normal->feedbackScale, TypeParam(0));
}

// The input filters run a run of frames ahead of the rest: in each channel (Clean, Crunch with the
// fat switch off, Ultra) blocks shorter than a run, either side of it and longer ones give the bits
// of blocks of 256. Mono.
TYPED_TEST(PreKRQ, EveryChannelKeepsTheBitsOfEveryBlockSize)
{
    for (int channel : {182, 181, 180})
    {
        SCOPED_TRACE(channel);
        ovxExpectBlockSizesKeepTheBits(
            [&] {
                auto m = this->create();
                m->prepare();
                m->setBool(channel, true);
                if (channel == 181)
                    m->setBool(183, false);
                return m;
            },
            {1, 2, 63, 64, 65, 127, 129, 700}, 1);
    }
}

// With nothing played, and after a note, the power section comes to rest at every rate and every
// presence: the feedback loop, which closes over the previous sample, does not sing at half the
// sample rate (where the presence pot passes the feedback's top end that loop had a gain above 1:
// a hum of some -74 dBFS under 100 Hz where it just did, at 96 kHz with the presence at 0 and at
// 44.1 kHz at 4, and a loop swinging at full scale under a floor of -112 dBFS below those), in the
// preamp and the amp model, in both engines (the mix-down engine at 22.05 and 24 kHz runs at 88.2
// and 96 kHz).
TYPED_TEST(PreKRQ, ThePowerSectionRestsInSilenceAtEveryRateAndPresence)
{
    using T = TypeParam;
    constexpr int Q = ovxQualityMode<T>;
    const std::vector<float> hosts = ovxSilenceFloorHosts<Q>();
    struct Setting
    {
        int channel;
        float presence;
    };
    const Setting settings[] = {{180, 0.0f}, {180, 0.1f}, {180, 2.0f}, {180, 4.0f}, {180, 10.0f}, {181, 0.0f}, {182, 0.0f}};
    const auto restsIn = [&](auto module, float host, const Setting& setting, bool note) {
        module->prepare();
        module->setBool(setting.channel, true);
        module->setFloat(247, setting.presence);
        const double db = ovxSilenceFloorDb(*module, note);
        SCOPED_TRACE(::testing::Message() << module->moduleName() << " host " << host << " channel " << setting.channel
                                          << " presence " << setting.presence << (note ? " after a note" : " silence"));
        ovxExpectLoopAtRest(db, double(module->feedbackState[0]));
    };
    for (float host : hosts)
    {
        Rig<T> rig(host);
        for (const Setting& setting : settings)
            for (bool note : {false, true})
            {
                restsIn(rig.template create<pre_velkorKRQ<T, Q>>("pre_velkorKRQ"), host, setting, note);
                restsIn(rig.template create<amp_velkorKRQ<T, Q>>("amp_velkorKRQ"), host, setting, note);
            }
    }
}

// With the feedback turned up on the tweak page (twice its stored amount and more) the loop's gain
// just below half the rate outgrows what holding it at half the rate can settle: the power section
// must then never whistle there. What it leaves after a note, in the preamp and the amp model, at
// every presence and rate, stays a faint floor (holding such a loop at half the rate anyway made
// it swing at 12 to 39 kHz instead, -14 to -71 dBFS, where it had swung under -96 dBFS).
TYPED_TEST(PreKRQ, TurnedUpFeedbackNeverWhistlesAfterANote)
{
    using T = TypeParam;
    constexpr int Q = ovxQualityMode<T>;
    const std::vector<float> hosts = ovxSilenceFloorHosts<Q>();
    const auto floorOf = [&](auto module, float host, float feedback, float presence) {
        ovxBytes block = ovxPresetBlockOf(*module);
        ovxPutFloat(block, offsetof(velkorKRQPreset, nfbCoefficient), feedback);
        module->setPresetBlock(block.data(), static_cast<int>(block.size()));
        module->prepare();
        module->setFloat(247, presence);
        SCOPED_TRACE(::testing::Message() << module->moduleName() << " host " << host << " feedback " << feedback
                                          << " presence " << presence);
        EXPECT_LT(ovxSilenceFloorDb(*module, true), -90.0);
    };
    for (float host : hosts)
    {
        Rig<T> rig(host);
        for (float feedback : {2.0f, 2.5f, 3.0f, 5.0f, 10.0f})
            for (float presence : {0.0f, 2.0f, 5.0f})
            {
                floorOf(rig.template create<pre_velkorKRQ<T, Q>>("pre_velkorKRQ"), host, feedback, presence);
                floorOf(rig.template create<amp_velkorKRQ<T, Q>>("amp_velkorKRQ"), host, feedback, presence);
            }
    }
}
