// The algorithmic reverbs fx_02 (with echo) and reverb_2 (modulated): room sizes of a length, the
// wet/dry mix, echo gains, pre-delay and echo lines (held where they size a line), the modulation
// voices (set up again when the rate changes), damping, and one channel.

#include "effects_test_support.h"

#include "fx_02.h"
#include "ovxAllocGuard.h"
#include "reverb_2.h"

#include <array>
#include <cstddef>
#include <cmath>
#include <utility>

using namespace effects_test;

namespace
{
template <typename T>
using Echo = fx_02<T, ovxQualityMode<T>>;
template <typename T>
using Modulated = reverb_2<T, ovxQualityMode<T>>;

template <typename T>
class Reverbs : public ::testing::Test
{
protected:
    Rig<T> rig{44100.0f};
    template <typename M>
    std::unique_ptr<M> make(const char* name)
    {
        auto m = rig.template create<M>(name);
        m->setChannelMode(2);
        m->prepare();
        return m;
    }
};
TYPED_TEST_SUITE(Reverbs, ovxSampleTypes);

// The reverb section of fx_02 or reverb_2.
template <typename T>
snd3ReverbSection<T, ovxQualityMode<T>>& reverbOf(Module<T>& m)
{
    if (auto* echo = dynamic_cast<Echo<T>*>(&m))
        return echo->reverb();
    return dynamic_cast<Modulated<T>&>(m).reverb();
}

std::vector<double> burst() { return ovxTestSignals::silenceThenBurst(0.5, 100, 4000); }

template <typename C>
void expectRoom(C& channel, double feedback)
{
    EXPECT_NEAR(double(channel.m_feedback), feedback, 5e-5);
    for (int e = 0; e < 12; ++e)
    {
        EXPECT_NEAR(double(channel.section(e)->feedback), feedback, 5e-5) << e;
        EXPECT_EQ(channel.section(e)->feedbackSquared, channel.section(e)->feedback * channel.section(e)->feedback);
    }
}
}  // namespace

// Room coefficient of a length: 0.3 x 3.33 ln(1 + L / 3) / ln(1001), held to 0.05..0.95, on all
// twelve sections of both channels; the right channel's sections spread with alternating sign by
// 20 x sqrt(host / 44.1k) of the host's samples (four times as many in the mix-down engine).
TYPED_TEST(Reverbs, LengthSetsTheRoomOnEverySection)
{
    using T = TypeParam;
    for (const char* name : {"fx_02", "reverb_2"})
    {
        SCOPED_TRACE(name);
        auto m = this->template make<Module<T>>(name);
        auto& reverb = reverbOf<T>(*m);
        const std::pair<float, double> rows[] = {{600.0f, 0.7669}, {0.0f, 0.05}, {3000.0f, 0.95}, {2200.0f, 0.95},
                                                 {-500.0f, 0.05}, {std::numeric_limits<float>::quiet_NaN(), 0.05}};
        for (auto [length, feedback] : rows)
        {
            SCOPED_TRACE(length);
            ASSERT_TRUE(m->setFloat(24, length));
            for (int c = 0; c < 2; ++c)
                expectRoom(reverb.channel(c), feedback);
        }
        const double rate = m->getHostSampleRate(), host = ovxHostRateOf<ovxQualityMode<T>>(rate);
        const double z = std::sqrt(host / 44100.0) * (rate / host);
        for (int e = 0; e < 12; ++e)
        {
            const int left = reverb.channel(0).sectionDelay(e), right = reverb.channel(1).sectionDelay(e);
            EXPECT_NEAR(right - left, (e % 2 == 0 ? 20.0 : -20.0) * z, 1.0) << e;
        }
    }
}

// Amount 0: every output sample is its input; amount 100: the coloured reverb alone (the input
// does not pass); a NaN amount is stored, read as 0.5 and gives a wet share of 0.005.
TYPED_TEST(Reverbs, AmountMixesWetAndDry)
{
    using T = TypeParam;
    for (const char* name : {"fx_02", "reverb_2"})
    {
        SCOPED_TRACE(name);
        auto m = this->template make<Module<T>>(name);
        m->setFloat(162, 0.0f);
        const std::vector<double> in = burst();
        const auto dry = runModule<T>(*m, {in, in});
        for (std::size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(dry[0][i], T(in[i])) << i;
        auto fresh = this->template make<Module<T>>(name);
        fresh->setFloat(162, 100.0f);
        const auto wet = runModule<T>(*fresh, {in, in});
        EXPECT_EQ(wet[0][150], T(0)) << "the pre-delay holds the reverb back; no dry share";
        m->setFloat(162, std::numeric_limits<float>::quiet_NaN());
        float back = 0;
        m->getFloat(162, &back);
        EXPECT_EQ(back, 0.5f);
        EXPECT_TRUE(std::isnan(ovxFloatAt(ovxPresetBlockOf(*m), 4)));
        auto& reverb = reverbOf<T>(*m);
        EXPECT_NEAR(double(reverb.wet()), 0.005, 1e-7);
        m->setFloat(162, 250.0f);
        EXPECT_EQ(reverb.wet(), T(1)) << "a share beyond 100 percent is held";
    }
}

// Pre-delay lines: trunc(rate x ms / 1000) samples, the magnitude of a negative time, held to 100 ms
// where they are sized; a write before the first prepare or after an unprepare only stores the
// field, and the next prepare builds the lines from it.
TYPED_TEST(Reverbs, PreDelayLines)
{
    using T = TypeParam;
    Rig<T>& rig = this->rig;
    auto m = rig.template create<Echo<T>>("fx_02");
    ASSERT_TRUE(m->setFloat(140, 40.0f));
    EXPECT_FALSE(m->reverb().linesExist());
    EXPECT_EQ(ovxFloatAt(ovxPresetBlockOf(*m), 8), 40.0f);
    m->prepare();
    const double rate = m->getHostSampleRate();
    EXPECT_EQ(m->reverb().preDelayLine(0).length, static_cast<int>(float(rate) * 40.0f * 0.001f));
    const std::pair<float, double> rows[] = {{-30.0f, 30.0}, {1e30f, 100.0}, {-1e30f, 100.0}, {0.0f, 0.0}};
    for (auto [ms, heldMs] : rows)
    {
        m->setFloat(140, ms);
        EXPECT_EQ(m->reverb().preDelayLine(1).length, static_cast<int>(float(rate) * float(heldMs) * 0.001f)) << ms;
    }
    m->unprepare();
    EXPECT_FALSE(m->reverb().linesExist());
    EXPECT_EQ(m->reverb().preDelayLine(0).length, 0);
    m->setFloat(140, 10.0f);
    EXPECT_EQ(m->reverb().preDelayLine(0).length, 0);
    m->prepare();
    EXPECT_EQ(m->reverb().preDelayLine(0).length, static_cast<int>(float(rate) * 10.0f * 0.001f));
}

namespace
{
// One second through a module in blocks of 256, both channels alike: a 220 Hz tone at 0.3 (or
// noise at 0.2 peak) for 0.6 s, then silence; `beforeEachBlock` runs ahead of every block. The
// left output.
template <typename T, typename F>
std::vector<T> toneInBlocks(Module<T>& m, F&& beforeEachBlock, bool noise = false)
{
    const double fs = m.getHostSampleRate();
    const std::size_t n = static_cast<std::size_t>(fs);
    ovxcSampleBuffer<T> buffers[2];
    buffers[0].grow(256);
    buffers[1].grow(256);
    std::vector<T> out(n);
    ovxTestSignals::Noise source(21);
    for (std::size_t at = 0; at < n; at += 256)
    {
        const int count = static_cast<int>(std::min<std::size_t>(256, n - at));
        for (int i = 0; i < count; ++i)
        {
            const double t = static_cast<double>(at + static_cast<std::size_t>(i)) / fs;
            const double x = noise ? 0.2 * source.next() : 0.3 * std::sin(2.0 * M_PI * 220.0 * t);
            buffers[0].data[i] = buffers[1].data[i] = t < 0.6 ? T(x) : T(0);
        }
        beforeEachBlock();
        m.processBlock(buffers, count, 2);
        std::copy(buffers[0].data, buffers[0].data + count, out.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return out;
}

// fx_02 or reverb_2 prepared at the rig's rate in stereo, playing its reverb alone, at a pre-delay.
template <typename T>
std::unique_ptr<Module<T>> wetReverb(Rig<T>& rig, const char* name, float preDelayMs)
{
    auto m = rig.template create<Module<T>>(name);
    m->setChannelMode(2);
    m->prepare();
    m->setFloat(162, 100.0f);
    m->setFloat(140, preDelayMs);
    return m;
}

// The level in dB (mean square) of x from one fraction of its length to another.
template <typename T>
double levelOfPart(const std::vector<T>& x, double from, double to)
{
    double sum = 0;
    const std::size_t a = static_cast<std::size_t>(from * double(x.size()));
    const std::size_t b = static_cast<std::size_t>(to * double(x.size()));
    for (std::size_t i = a; i < b; ++i)
        sum += double(x[i]) * double(x[i]);
    return 10.0 * std::log10(sum / double(b - a) + 1e-30);
}
}  // namespace

namespace
{
// The times whose lines a knob or a host's automation moves while the reverb plays: the
// pre-delay of both reverbs, and fx_02's echo time, its echo turned up to 0 dB so that the
// reverb's wet sound is mostly the echo's.
struct TimeKnob
{
    const char* module;
    int id;
};
constexpr TimeKnob kTimeKnobs[] = {{"fx_02", 140}, {"reverb_2", 140}, {"fx_02", 70}};

// fx_02 or reverb_2 as wetReverb makes it, with the time of `knob` at `ms`.
template <typename T>
std::unique_ptr<Module<T>> wetReverbAt(Rig<T>& rig, const TimeKnob& knob, float ms)
{
    auto m = wetReverb<T>(rig, knob.module, knob.id == 140 ? ms : 70.0f);
    if (knob.id != 140)
    {
        m->setFloat(72, 0.0f);
        m->setFloat(knob.id, ms);
    }
    return m;
}
}  // namespace

// A host playing back automation sends the time it holds again before every block: the lines
// keep what they hold, so the reverb plays exactly as without the writes (the same bits), at the
// lowest and highest rate, live and in a render, also at the ends of the pre-delay's knob.
TYPED_TEST(Reverbs, ATimeWrittenAgainKeepsTheReverb)
{
    using T = TypeParam;
    for (float host : {44100.0f, 192000.0f})
        for (const TimeKnob& knob : kTimeKnobs)
            for (float ms : {0.0f, 1.0f, 70.0f, 100.0f})
            {
                SCOPED_TRACE(testing::Message() << knob.module << " id " << knob.id << " at " << host << " Hz, "
                                                << ms << " ms");
                Rig<T> rig(host);
                const auto play = [&](bool resend) {
                    auto m = wetReverbAt<T>(rig, knob, ms);
                    return toneInBlocks<T>(*m, [&] {
                        if (resend)
                            m->setFloat(knob.id, ms);
                    });
                };
                const std::vector<T> alone = play(false), resent = play(true);
                // One second of output: from 0.3 s to the tone's end the reverb rings at well
                // above -30 dB of full scale.
                EXPECT_GT(levelOfPart(alone, 0.3, 0.6), -30.0) << "the reverb is heard";
                std::size_t differing = 0;
                for (std::size_t i = 0; i < alone.size(); ++i)
                    differing += alone[i] != resent[i] ? 1 : 0;
                EXPECT_EQ(differing, 0u) << "samples that the writes changed";
            }
}

// The pre-delay turned while the guitar plays (noise here; a step of 0.3 ms before every block,
// from 70 down to 40 ms or from 40 up to 70 ms, as a knob dragged or a host's automation ramp gives
// it): the lines go on from what they hold, so the reverb plays on within a dB of the reverb left
// alone while the playing lasts.
TYPED_TEST(Reverbs, TurningThePreDelayKeepsTheReverb)
{
    using T = TypeParam;
    for (float host : {48000.0f, 192000.0f})
        for (const char* name : {"fx_02", "reverb_2"})
            for (float step : {-0.3f, 0.3f})
            {
                SCOPED_TRACE(testing::Message() << name << " at " << host << " Hz, steps of " << step << " ms");
                Rig<T> rig(host);
                const float start = step < 0 ? 70.0f : 40.0f;
                const auto play = [&](bool turn) {
                    auto m = wetReverb<T>(rig, name, start);
                    float ms = start;
                    int block = 0;
                    const std::vector<T> out = toneInBlocks<T>(
                        *m,
                        [&] {
                            // From the 20th block of 48 kHz (0.1 s) on, 100 steps.
                            if (turn && ++block > 20 * host / 48000.0f && std::fabs(ms - start) < 29.9f)
                                m->setFloat(140, ms += step);
                        },
                        true);
                    EXPECT_TRUE(!turn || std::fabs(ms - start) > 29.0f) << "the knob went the whole way";
                    return out;
                };
                const std::vector<T> alone = play(false), turned = play(true);
                for (double from : {0.2, 0.3, 0.4, 0.5})
                    EXPECT_NEAR(levelOfPart(turned, from, from + 0.1), levelOfPart(alone, from, from + 0.1), 1.0)
                        << "from " << from << " s";
            }
}

// fx_02's echo: amount 0 dB is a gain of 1, the silent level none; the echo time sizes the lines
// (held to 2 s); the feedback knob is held to 0..9.5 (a loop gain of at most 0.95).
TYPED_TEST(Reverbs, EchoGainsAndLines)
{
    using T = TypeParam;
    auto m = this->template make<Echo<T>>("fx_02");
    float f = 0;
    m->getFloat(70, &f);
    EXPECT_EQ(f, 370.0f);
    EXPECT_NEAR(double(m->echoGain()), std::exp(-18.0 / 8.656), 1e-6);
    m->setFloat(72, 0.0f);
    EXPECT_EQ(m->echoGain(), T(1));
    m->setFloat(72, -3.4028235e38f);
    EXPECT_EQ(m->echoGain(), T(0));
    m->setFloat(72, 40.0f);
    EXPECT_EQ(m->echoGain(), T(1)) << "the echo never rises above the input";
    EXPECT_NEAR(double(m->echoFeedback()), 0.7, 1e-6);
    m->setFloat(142, 25.0f);
    EXPECT_EQ(m->echoFeedback(), T(9.5f * 0.1f));
    m->setFloat(142, -4.0f);
    EXPECT_EQ(m->echoFeedback(), T(0));
    const double rate = m->getHostSampleRate();
    EXPECT_EQ(m->echoLine(0).length, static_cast<int>(float(rate) * 370.0f * 0.001f));
    m->setFloat(70, 1e30f);
    EXPECT_EQ(m->echoLine(0).length, static_cast<int>(float(rate) * 2000.0f * 0.001f));
    m->setFloat(70, 0.0f);
    EXPECT_EQ(m->echoLine(1).length, 0) << "an echo time of 0: the loop is a one-frame recursion";
    const std::vector<double> in = burst();
    for (const auto& channel : runModule<T>(*m, {in, in}))
        for (T v : channel)
            ASSERT_TRUE(std::isfinite(double(v)));
}

// The echo feedback knob at its top, behind an amp whose clipping leaves an offset of 1 %: a
// plucked note played for two seconds grows no louder as it goes on, and two seconds after it the
// echo and the room have died away (60 dB below the note), at short echo times too, where the
// repeats follow one another fastest.
TYPED_TEST(Reverbs, TheEchoAtTheTopOfItsFeedbackDiesAway)
{
    using T = TypeParam;
    const double fs = this->template make<Echo<T>>("fx_02")->getHostSampleRate();
    const std::size_t second = static_cast<std::size_t>(fs);
    std::vector<double> in = ovxTestSignals::pluck(110.0, 0.5, fs, 2 * second);
    for (double& v : in)
        v += 0.01;
    in.resize(4 * second, 0.0);
    auto peak = [&](const std::vector<T>& out, double from, double to) {
        double p = 0;
        for (std::size_t i = static_cast<std::size_t>(from * fs); i < static_cast<std::size_t>(to * fs); ++i)
            p = std::max(p, std::fabs(double(out[i])));
        return p;
    };
    for (float echoMs : {0.0f, 1.0f, 5.0f})
    {
        SCOPED_TRACE(testing::Message() << "echo " << echoMs << " ms");
        auto m = this->template make<Echo<T>>("fx_02");
        m->setFloat(70, echoMs);
        m->setFloat(142, 10.0f);
        m->setFloat(72, 0.0f);
        for (const auto& out : runModule<T>(*m, {in, in}))
        {
            const double early = peak(out, 0.5, 1.0), late = peak(out, 1.5, 2.0), after = peak(out, 3.5, 4.0);
            EXPECT_LT(late, 1.5 * early) << "the note grew from " << early << " to " << late;
            EXPECT_LT(after, 1e-3 * late) << "two seconds after the note";
        }
    }
}

// A panel sets the echo time under the engine lock the audio thread waits on: from the stored
// 370 ms to any time up to the held 2 s (a negative one by its magnitude) the lines are rebuilt in
// the storage of the preparation, without an allocation or a free, and still a line of that time.
TYPED_TEST(Reverbs, EchoTimesUpToTheLongestAllocateNothing)
{
    using T = TypeParam;
    auto m = this->template make<Echo<T>>("fx_02");
    const float rate = m->getHostSampleRate();
    const std::pair<float, float> rows[] = {{373.7f, 373.7f}, {1200.0f, 1200.0f}, {2000.0f, 2000.0f},
                                            {5000.0f, 2000.0f}, {-1500.0f, 1500.0f}, {10.0f, 10.0f}};
    for (auto [set, heard] : rows)
    {
        SCOPED_TRACE(set);
        std::size_t allocations = 0, frees = 0;
        {
            ovxAllocGuard guard;
            ASSERT_TRUE(m->setFloat(70, set));
            allocations = guard.allocations();
            frees = guard.frees();
        }
        EXPECT_EQ(allocations, 0u);
        EXPECT_EQ(frees, 0u);
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(m->echoLine(c).length, static_cast<int>(rate * heard * 0.001f));
    }
}

// One channel uses reverb channel 0 (no spread) and echo state 0 only.
TYPED_TEST(Reverbs, OneChannelRunsTheLeftOnly)
{
    using T = TypeParam;
    for (const char* name : {"fx_02", "reverb_2"})
    {
        SCOPED_TRACE(name);
        auto m = this->template make<Module<T>>(name);
        auto& reverb = reverbOf<T>(*m);
        const int right = reverb.channel(1).section(0)->inputWriteIndex;
        const int left = reverb.channel(0).section(0)->inputWriteIndex;
        runMono<T>(*m, burst());
        EXPECT_EQ(reverb.channel(1).section(0)->inputWriteIndex, right);
        EXPECT_NE(reverb.channel(0).section(0)->inputWriteIndex, left);
    }
}

// reverb_2's voices after the first prepare at 44.1 kHz: rings of 1102 samples, depth factor
// 0.01875 x depth; the damping low pass at 10000 - 950 x damping Hz (5250 by default, 500 at 10,
// held within the knob's range).
TYPED_TEST(Reverbs, ModulationAndDamping)
{
    using T = TypeParam;
    auto m = this->template make<Modulated<T>>("reverb_2");
    const double rate = m->getHostSampleRate();
    for (int c = 0; c < 2; ++c)
    {
        const auto& voice = m->reverb().channel(c).m_voice;
        EXPECT_TRUE(voice.m_ready);
        EXPECT_EQ(voice.m_length, static_cast<int>(rate / 40.0));
        EXPECT_NEAR(double(voice.m_amount), 0.0375, 1e-6);
        EXPECT_NEAR(double(voice.m_increment), 256.0 * 1.2 / rate, 1e-9);
    }
    if (rate == 44100.0)
    {
        EXPECT_EQ(m->reverb().channel(0).m_voice.m_length, 1102);
    }
    EXPECT_NEAR(double(m->dampingFilter().frequency), 5250.0, 1e-3);
    m->setFloat(168, 10.0f);
    EXPECT_NEAR(double(m->dampingFilter().frequency), 500.0, 1e-3);
    m->setFloat(168, 0.0f);
    EXPECT_NEAR(double(m->dampingFilter().frequency), std::min(10000.0, 0.49 * rate), 1e-2);
    m->setFloat(168, 40.0f);
    EXPECT_NEAR(double(m->dampingFilter().frequency), 500.0, 1e-3);
    m->setFloat(144, 10.0f);
    EXPECT_NEAR(double(m->reverb().channel(1).m_voice.m_amount), 0.1875, 1e-6);
    m->setFloat(144, 0.0f);
    EXPECT_EQ(m->reverb().channel(1).m_voice.m_amount, T(0)) << "depth 0: the voice delays by nothing";
    // After an unprepare the voices keep their set-up and take a new depth.
    m->unprepare();
    m->setFloat(144, 4.0f);
    EXPECT_TRUE(m->reverb().channel(0).m_voice.m_ready);
    EXPECT_NEAR(double(m->reverb().channel(0).m_voice.m_amount), 0.075, 1e-6);
}

// The voices are set up again whenever the engine's rate changes: ring, LFO increment and low
// passes follow the rate, not only on the first depth write.
TYPED_TEST(Reverbs, VoicesFollowARateChange)
{
    using T = TypeParam;
    auto m = this->template make<Modulated<T>>("reverb_2");
    const int before = m->reverb().channel(0).m_voice.m_length;
    m->unprepare();
    this->rig.engine.setExternalSampleRate(96000.0f);
    m->prepare();
    const double rate = m->getHostSampleRate();
    for (int c = 0; c < 2; ++c)
    {
        const auto& voice = m->reverb().channel(c).m_voice;
        EXPECT_EQ(voice.m_length, static_cast<int>(rate / 40.0)) << c;
        EXPECT_NE(voice.m_length, before);
        EXPECT_EQ(double(voice.m_sampleRate), rate);
        EXPECT_NEAR(double(voice.m_increment), 256.0 * 1.2 / rate, 1e-9);
        EXPECT_NEAR(double(voice.m_amount), 0.0375, 1e-6) << "the depth is kept";
    }
    const std::vector<double> in = burst();
    for (const auto& channel : runModule<T>(*m, {in, in}))
        for (T v : channel)
            ASSERT_TRUE(std::isfinite(double(v)));
}

// The character filters come from the block's records (gains and Q held where they design) and
// reach both channels.
TYPED_TEST(Reverbs, CharacterFiltersFromTheRecords)
{
    using T = TypeParam;
    auto m = this->template make<Echo<T>>("fx_02");
    auto& reverb = m->reverb();
    EXPECT_EQ(reverb.character(0).type, OVX_FILTER_LOW_SHELF);
    EXPECT_EQ(reverb.character(0).gainDb, T(6));
    EXPECT_EQ(reverb.character(1).frequency, T(1300));
    EXPECT_EQ(reverb.character(2).type, OVX_FILTER_LOW_PASS);
    ovxBytes block = ovxPresetBlockOf(*m);
    ovxPutFloat(block, 12 + 4, 900.0f);
    ovxPutFloat(block, 48 + 8, 1e9f);
    m->unprepare();
    m->setPresetBlock(block.data(), static_cast<int>(block.size()));
    m->prepare();
    EXPECT_EQ(reverb.character(0).gainDb, T(32));
    EXPECT_EQ(reverb.character(1).q, T(40));
}

// reverb_2's two channels side by side (both runs finite) against each channel's own run (forced
// by a sample that is not a number at the start of the other channel's run, which passes as it
// came and settles nowhere): every sample of the finite channel the same to the bit, in runs of
// every length up to the module's, at the defaults and with every knob moved.
TYPED_TEST(Reverbs, StereoRunsGiveEachChannelItsOwnRunsBits)
{
    using T = TypeParam;
    const std::vector<double> noise = ovxTestSignals::silenceThenBurst(0.7, 10, 6000);
    for (const bool moved : {false, true})
        for (int finite = 0; finite < 2; ++finite)
        {
            SCOPED_TRACE(testing::Message() << (moved ? "knobs moved" : "defaults") << ", channel " << finite);
            auto paired = this->template make<Modulated<T>>("reverb_2");
            auto alone = this->template make<Modulated<T>>("reverb_2");
            for (auto* m : {paired.get(), alone.get()})
                if (moved)
                {
                    m->setFloat(24, 1500.0f);
                    m->setFloat(140, 12.0f);
                    m->setFloat(162, 40.0f);
                    m->setFloat(Modulated<T>::kDepth, 7.0f);
                    m->setFloat(Modulated<T>::kDamping, 2.0f);
                }
            ovxcSampleBuffer<T> both[2], forced[2];
            for (auto* buffers : {both, forced})
                for (int c = 0; c < 2; ++c)
                    buffers[c].grow(64);
            std::size_t at = 0;
            for (int frames = 1; at + 64 <= noise.size(); frames = frames % 64 + 1)
            {
                for (int i = 0; i < frames; ++i, ++at)
                    for (int c = 0; c < 2; ++c)
                        both[c].data[i] = forced[c].data[i] = T(noise[(at * (c + 2)) % noise.size()] * (c ? -1 : 1));
                forced[1 - finite].data[0] = std::numeric_limits<T>::quiet_NaN();
                paired->processBlock(both, frames, 2);
                alone->processBlock(forced, frames, 2);
                for (int i = 0; i < frames; ++i)
                    ASSERT_EQ(std::memcmp(&both[finite].data[i], &forced[finite].data[i], sizeof(T)), 0)
                        << "sample " << at - frames + i << ": " << both[finite].data[i] << " for "
                        << forced[finite].data[i];
            }
        }
}

namespace
{
// The level in dB of x[from, from + n): its mean square.
double levelDb(const std::vector<float>& x, std::size_t from, std::size_t n)
{
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += double(x[from + i]) * double(x[from + i]);
    return 10.0 * std::log10(sum / double(n) + 1e-30);
}

constexpr int kToneWindows = 10;

// reverb_2 wet and long (amount 50, length 2500 ms, depth 8, damping 8, pre-delay 20 ms) alone in
// the chain of an engine of build T at a 48 kHz host, a steady 110 Hz tone at -30 dBFS on both
// channels: the level in dB of each output over half a second (55 whole periods of the tone), in
// windows a quarter of a second apart from 0.25 s on. The voices' slow sweep moves the level by
// a few dB from window to window, the same in both engines.
template <typename T>
std::array<std::array<double, kToneWindows>, 2> steadyToneLevels()
{
    constexpr double host = 48000.0;
    constexpr std::size_t quarter = 12000, window = 24000;
    Rig<T> rig{float(host)};
    Module<T>* m = rig.template insert<Module<T>>("reverb_2");
    EXPECT_NE(m, nullptr);
    if (m == nullptr)
        return {};
    for (auto [id, value] : {std::pair<int, float>{162, 50.0f}, {24, 2500.0f}, {144, 8.0f}, {168, 8.0f}, {140, 20.0f}})
        EXPECT_TRUE(m->setFloat(id, value)) << id;
    rig.engine.finishRamps();
    const std::vector<double> tone =
        ovxTestSignals::sine(110.0, std::pow(10.0, -30.0 / 20.0), host, quarter * (kToneWindows + 2));
    const auto out = rig.play(tone, tone, 256);
    std::array<std::array<double, kToneWindows>, 2> levels{};
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < kToneWindows; ++k)
            levels[c][k] = levelDb(out[c], quarter * (k + 1), window);
    return levels;
}
}  // namespace

// A render (the mix-down engine, at four times the host's rate) plays reverb_2 on both channels as
// it played live: the right channel's spread is as long in time, so its combs reinforce and cancel
// a steady tone as they did live, and the tone's level agrees within 1 dB in every window on
// either side.
TEST(ReverbEngines, ARenderPlaysBothChannelsAsLive)
{
    const auto live = steadyToneLevels<float>(), render = steadyToneLevels<double>();
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < kToneWindows; ++k)
        {
            EXPECT_NEAR(render[c][k], live[c][k], 1.0) << (c ? "right" : "left") << " channel from " << 0.25 * (k + 1)
                                                       << " s";
            EXPECT_GT(live[c][k], -40.0) << "the tone plays through";
        }
}

// A module preset loaded over a playing reverb, as the panel loads a file or resets the module, with
// another type on a character filter (all wet), at 44.1, 48 and 96 kHz, plays within 3 dB of the
// louder of the two designs held: the filter's new design ran on the last samples of the old one,
// and a resonant low one's rang out up to 55 dB over both live and 43 dB in a render, fades and all.
TYPED_TEST(Reverbs, APresetLoadedWhilePlayingStaysWithinItsCharacterDesigns)
{
    using T = TypeParam;
    struct Band
    {
        float hz, gainDb, q;
    };
    const Band bands[] = {{40.0f, 9.0f, 4.0f}, {20.0f, 24.0f, 10.0f}};
    // The first character record in the block, and the wet share's id.
    constexpr std::size_t kCharacter = offsetof(SND3_REVERB_SETTINGS, character);
    constexpr int kWet = 162;
    for (const float host : {44100.0f, 48000.0f, 96000.0f})
    {
        Rig<T> rig{host};
        for (const char* name : {"reverb_2", "fx_02"})
            for (const Band& b : bands)
            {
                // The first character filter of the type on the band, every other as it comes.
                PresetLoadWhilePlaying<T> load(host, [&](int type) {
                    auto m = rig.create(name);
                    m->setChannelMode(2);
                    ovxBytes block = ovxPresetBlockOf(*m);
                    ovxPutFloat(block, kCharacter + offsetof(ovxcFilterRecord, frequency), b.hz);
                    ovxPutFloat(block, kCharacter + offsetof(ovxcFilterRecord, gainDb), b.gainDb);
                    ovxPutFloat(block, kCharacter + offsetof(ovxcFilterRecord, q), b.q);
                    ovxPutFloat(block, kCharacter + offsetof(ovxcFilterRecord, levelDb), 0.0f);
                    ovxPutInt(block, kCharacter + offsetof(ovxcFilterRecord, type), type);
                    m->setPresetBlock(block.data(), int(block.size()));
                    m->setFloat(kWet, 100.0f);
                    return m;
                });
                for (int from = 1; from <= 11; ++from)
                    for (int to = 1; to <= 11; ++to)
                        if (from != to)
                        {
                            SCOPED_TRACE(testing::Message() << name << " at " << host << " Hz, a character filter at "
                                                            << b.hz << " Hz " << b.gainDb << " dB Q " << b.q
                                                            << ", type " << from << " to " << to);
                            EXPECT_LT(load.overHeldDb(from, to), 3.0);
                        }
            }
    }
}
