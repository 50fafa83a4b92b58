// The reverb channel: delays and ring sizes at every engine rate, feedback, the section steps.

#include "ovxcReverbchannel.h"

#include "ovxDspInstances.h"
#include "ovxVectorUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

template <typename T>
class Reverbchannel : public ::testing::Test
{
public:
    using Channel = ovxcReverbchannel<T, ovxQualityMode<T>>;
};
TYPED_TEST_SUITE(Reverbchannel, ovxSampleTypes);

TYPED_TEST(Reverbchannel, DelaysAndCapacitiesAt44k)
{
    using Channel = typename TestFixture::Channel;
    const int delays[2][12] = {{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617, 556, 441, 341, 225},
                               {1136, 1168, 1297, 1336, 1442, 1471, 1577, 1597, 576, 421, 361, 205}};
    const int capacities[12] = {1156, 1228, 1317, 1396, 1462, 1531, 1597, 1657, 596, 481, 381, 265};
    for (int channel = 0; channel < 2; ++channel)
    {
        Channel r;
        r.setup(44100, 1, channel);
        for (int e = 0; e < 12; ++e)
        {
            EXPECT_EQ(r.sectionDelay(e), delays[channel][e]) << channel << " " << e;
            EXPECT_EQ(r.section(e)->size, capacities[e]) << channel << " " << e;
            const int behind = r.section(e)->inputWriteIndex - r.section(e)->inputReadIndex;
            EXPECT_EQ((behind + r.section(e)->size) % r.section(e)->size, delays[channel][e]);
        }
    }
}

// Every ring holds its delay at every rate the engines run at, the mix-down engine's four times
// the host rate included (with its spread over the host's rate, or over its own): no read index
// leaves its ring.
TYPED_TEST(Reverbchannel, RingsHoldTheirDelaysAtEveryRate)
{
    using T = TypeParam;
    using Channel = typename TestFixture::Channel;
    for (double rate : {44100.0, 48000.0, 96000.0, 176400.0, 192000.0, 384000.0, 768000.0})
        for (double over : {1.0, 4.0})
            for (int channel = 0; channel < 2; ++channel)
            {
                Channel r;
                r.setup(T(rate), T(2), T(channel), T(rate / over));
                for (int e = 0; e < 12; ++e)
                {
                    const auto* s = r.section(e);
                    EXPECT_LE(r.sectionDelay(e), s->size - 10) << rate << " " << over << " " << channel << " " << e;
                    EXPECT_GE(s->inputReadIndex, 0);
                    EXPECT_LT(s->inputReadIndex, s->size);
                    EXPECT_GE(s->outputReadIndex, 0);
                    EXPECT_LT(s->outputReadIndex, s->size);
                }
                for (int n = 0; n < 20000; ++n)
                {
                    const T y = n % 2 ? r.process(T(n == 1 ? 1 : 0)) : r.processReduced(T(0));
                    ASSERT_TRUE(std::isfinite(double(y))) << rate;
                }
            }
    // The case that overran before: channel 1's first comb at 176.4 kHz delays 4504 samples.
    Channel r;
    r.setup(176400, 1, 1);
    EXPECT_EQ(r.sectionDelay(0), 4504);
    EXPECT_GE(r.section(0)->size, 4504 + 10);
}

// The right channel's delays in both engine forms at a host rate: the live engine (single
// precision at the host's rate) and the mix-down engine (double precision at four times it). The
// spread is 20 x sqrt(host / 44100) samples of the host's rate with alternating sign, so each
// section's delay is as long in time in both: each truncates the time to its own samples, and the
// two agree within a host sample. A channel set up without a host rate plays the live form.
TEST(ReverbchannelEngines, TheRightChannelDelaysAsLongInBothEngines)
{
    const double bases[12] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617, 556, 441, 341, 225};
    for (double host : {44100.0, 48000.0})
    {
        ovxcReverbchannel<float, 0> live, plain;
        live.setup(float(host), 1.0f, 1.0f, float(host));
        plain.setup(float(host), 1.0f, 1.0f);
        ovxcReverbchannel<double, 1> render;
        render.setup(4.0 * host, 1.0, 1.0, host);
        for (int e = 0; e < 12; ++e)
        {
            SCOPED_TRACE(testing::Message() << "host " << host << " Hz, section " << e);
            // The section's delay in samples at `rate`.
            const auto samples = [&](double rate) {
                const double spread = (e % 2 == 0 ? 20.0 : -20.0) * std::sqrt(host / 44100.0) * (rate / host);
                return bases[e] * rate / 44100.0 + spread;
            };
            const int d = live.sectionDelay(e), m = render.sectionDelay(e);
            EXPECT_EQ(plain.sectionDelay(e), d);
            EXPECT_EQ(d, static_cast<int>(samples(host)));
            EXPECT_EQ(m, static_cast<int>(samples(4.0 * host)));
            EXPECT_NEAR(m / (4.0 * host), d / host, 1.0 / host);
            EXPECT_LE(m, render.section(e)->size - 10);
        }
    }
}

TYPED_TEST(Reverbchannel, FeedbackFromSize)
{
    using T = TypeParam;
    using Channel = typename TestFixture::Channel;
    const struct { double size; double feedback; } rows[] = {
        {0, 0.05}, {1, 0.3}, {3.1667, 0.95}, {100, 0.95}, {-4, 0.05}, {NAN, 0.15}, {INFINITY, 0.15},
    };
    Channel r;
    r.setup(44100, 1, 0);
    for (const auto& row : rows)
    {
        r.setSize(T(row.size));
        EXPECT_NEAR(double(r.m_feedback), row.feedback, 1e-6) << row.size;
        EXPECT_NEAR(double(r.section(3)->feedbackSquared), row.feedback * row.feedback, 1e-6);
    }
}

TYPED_TEST(Reverbchannel, SectionSteps)
{
    using T = TypeParam;
    ovxcAllpass<T, ovxQualityMode<T>> comb(T(70)), diffusion(T(70));
    comb.setDelay(100);
    diffusion.setDelay(100);
    std::vector<double> c, d;
    for (int n = 0; n < 301; ++n)
    {
        c.push_back(double(comb.processComb(T(n == 0))));
        d.push_back(double(diffusion.processAllpass(T(n == 0))));
    }
    EXPECT_EQ(c[0], 0.0);
    EXPECT_EQ(c[100], 1.0);
    EXPECT_EQ(c[200], 0.5);
    EXPECT_EQ(c[300], 0.25);
    EXPECT_EQ(d[0], -0.5);
    EXPECT_EQ(d[100], 0.5625);
}

TYPED_TEST(Reverbchannel, SetupClearsTheTailSetSizeKeepsIt)
{
    using T = TypeParam;
    using Channel = typename TestFixture::Channel;
    Channel a;
    EXPECT_EQ(a.process(T(1)), T(0));  // nothing built yet
    EXPECT_EQ(a.processReduced(T(1)), T(0));
    a.setup(48000, 1.5, 0);
    for (int n = 0; n < 3000; ++n)
        a.processReduced(T(n < 10 ? 1 : 0));
    Channel b;
    b.setup(48000, 1.5, 0);
    for (int n = 0; n < 3000; ++n)
        b.processReduced(T(n < 10 ? 1 : 0));
    b.setSize(1.5);  // same size: the tail goes on exactly as in a
    double energy = 0;
    for (int n = 0; n < 2000; ++n)
    {
        const T ya = a.processReduced(0);
        ASSERT_EQ(ya, b.processReduced(0));
        energy += double(ya) * double(ya);
    }
    EXPECT_GT(energy, 1e-4);
    a.setup(48000, 1.5, 0);
    for (int n = 0; n < 2000; ++n)
        ASSERT_EQ(a.processReduced(0), T(0));
}

// Two channels side by side give what each gives alone, bit for bit, on the processor's widest
// unit and on the forced baseline: rates from 8 kHz (combs and diffusers shorter than a vector)
// up, runs of every length from 1 on, a loud burst that decays into the tiny values the flushes
// catch, and a shaped voice (which goes channel by channel). The voice's depth reaches past the
// point where a run's later writes would meet its reads, and a fast LFO moves on by more than an
// entry in eight samples. Every case runs with and without an owner's cascade after the channels
// (a shelf and a low pass, each filter taking both channels on its two slots).
TYPED_TEST(Reverbchannel, APairGivesEachChannelBitForBit)
{
    using T = TypeParam;
    using Channel = typename TestFixture::Channel;
    struct BaselineOff
    {
        ~BaselineOff() { ovxVectorUnit::forceBaseline(false); }
    } restore;
    for (const bool baseline : {false, true})
    {
        SCOPED_TRACE(baseline ? "baseline" : "widest unit");
        ovxVectorUnit::forceBaseline(baseline);
        struct Case
        {
            double rate;
            float depth;
            bool shaped;
            float lfoHz = 1.2f;
        };
        using Filter = typename Channel::Filter;
        for (const Case c : {Case{8000, 2, false}, Case{44100, 1, false}, Case{48000, 10, false},
                             Case{96000, 4, false}, Case{48000, 2, true}, Case{48000, 60, false},
                             Case{44100, 2, false, 40.0f}})
            for (const bool owned : {false, true})
            {
                SCOPED_TRACE(owned ? "with the owner's cascade" : "alone");
                Filter after[2], twins[2];
                after[0].initLowShelf(T(c.rate), T(170), T(7), T(0.7f));
                after[1].initLowPass(T(c.rate), T(3000), T(0.5f));
                twins[0] = after[0];
                twins[1] = after[1];
                ovxcCascadeSection<Filter, 2> sections[2];
                for (int k = 0; k < 2; ++k)
                    sections[k] = {{&after[k], &after[k]}, {0, 1}, true};
                Channel alone[2], paired[2];
                for (int k = 0; k < 2; ++k)
                    for (Channel* channel : {&alone[k], &paired[k]})
                    {
                        channel->setup(T(c.rate), T(0.5), T(k));
                        ovxcModDelayRecord record;
                        record.rate = c.lfoHz;
                        record.depth = c.depth;
                        record.shape = c.shaped ? 2006 : 0;
                        channel->m_voice.setup(T(c.rate), record);
                    }
                const int samples = static_cast<int>(c.rate * 2.0);
                std::vector<T> input[2];
                for (int k = 0; k < 2; ++k)
                    for (int i = 0; i < samples; ++i)
                        input[k].push_back(i < samples / 8 ? T(std::sin(0.011 * i * (k + 1)) * 0.8) : T(0));
                std::vector<T> expected[2], got[2] = {input[0], input[1]};
                for (int k = 0; k < 2; ++k)
                    for (int i = 0; i < samples; ++i)
                    {
                        T y = alone[k].process(input[k][std::size_t(i)]);
                        for (int s = 0; s < 2 && owned; ++s)
                            y = twins[s].processBiquad(y, k);
                        expected[k].push_back(y);
                    }
                // Lengths 1 to 70 in turn, each followed by one about a host block long (either side of
                // the runs the channel cuts a block into).
                for (int at = 0, k = 0, n = 1; at < samples; at += n, ++k)
                {
                    n = std::min(k % 2 != 0 ? 250 + k % 13 : k / 2 % 70 + 1, samples - at);
                    Channel::processPairBlock(paired[0], paired[1], got[0].data() + at, got[1].data() + at, n, sections,
                                              owned ? 2 : 0);
                }
                for (int k = 0; k < 2; ++k)
                    for (int i = 0; i < samples; ++i)
                        ASSERT_EQ(std::memcmp(&got[k][std::size_t(i)], &expected[k][std::size_t(i)], sizeof(T)), 0)
                            << c.rate << " Hz, channel " << k << ", sample " << i << ": " << got[k][std::size_t(i)]
                            << " for " << expected[k][std::size_t(i)];
                // In single precision the plain tail decays through the flushed range into exact zeros.
                if (std::is_same_v<T, float> && !c.shaped)
                {
                    EXPECT_EQ(expected[0].back(), T(0)) << c.rate;
                }
            }
    }
}

} // namespace
