// Delay pedals (delay and delay2): the block byte for byte, the lines' worked numbers, delay times
// held to the line, the mix ends and the feedback, tap tempo on a clock of the test's (its panel
// refresh posted, never run in place), the voices' channel restart, the tap filter pages, a preset
// loaded while playing, golden outputs and damaged blocks.

#include "delay.h"
#include "ovxTweakPages.h"
#include "stompbox_test_support.h"

#include <cmath>

using namespace stompbox_test;

namespace
{
// A panel that counts how it is asked to refresh.
class RecordingPanel : public ovxModulePanelAccess
{
public:
    void reflectGUI(bool immediately) override { ++(immediately ? inPlace : posted); }
    wxWindow* getWindow() override { return nullptr; }
    void destroyPanel() override {}
    void doEnableDisableAllControls(bool) override {}
    void forgetModule() override {}
    int posted = 0;
    int inPlace = 0;
};

// The delay with the tap tempo's clock in the test's hand.
template <typename T>
class ClockedDelay : public delay<T, ovxQualityMode<T>>
{
public:
    using delay<T, ovxQualityMode<T>>::delay;
    std::int64_t now = 0;

protected:
    std::int64_t tapClockMs() const override { return now; }
};

template <typename T>
class Delay : public ::testing::Test
{
protected:
    using Pedal = delay<T, ovxQualityMode<T>>;
    using Pedal2 = delay2<T, ovxQualityMode<T>>;

    std::unique_ptr<Pedal> prepared(Rig<T>& rig, const char* name = "delay")
    {
        auto module = rig.template create<Pedal>(name);
        module->prepare();
        return module;
    }
    static double rate(double host) { return ovxQualityMode<T> == 1 ? 4 * host : host; }
};
TYPED_TEST_SUITE(Delay, ovxSampleTypes);

ovxBytes defaultBlock(ovxBytes b = ovxBytes(460, 0), int taps = 4)
{
    float level = 1.0f, lowPass = 16000.0f, highPass = 40.0f;
    for (int i = 0; i <= taps; ++i)
    {
        const std::size_t at = static_cast<std::size_t>(i);
        ovxPutFloat(b, 4 * at, level);
        for (std::size_t r : {28 + 36 * at, 208 + 36 * at})
        {
            ovxPutFloat(b, r, r < 208 ? lowPass : highPass);
            ovxPutFloat(b, r + 4, 0.0f);
            ovxPutFloat(b, r + 8, 0.7f);
            ovxPutFloat(b, r + 12, 0.0f);
            ovxPutInt(b, r + 16, r < 208 ? 4 : 5);
        }
        level *= 0.25f;
        lowPass *= 0.5f;
        highPass *= 1.5f;
    }
    ovxPutFloat(b, 20, 3.0f);
    ovxPutFloat(b, 24, 300.0f);
    ovxPutFloat(b, 388, 1.5f);
    ovxPutFloat(b, 392, 25.0f);
    return b;
}

int lag(const ovxcDelayline<float, 0>& line) { return (line.writeIndex - line.readIndex + line.length) % line.length; }
int lag(const ovxcDelayline<double, 1>& line) { return (line.writeIndex - line.readIndex + line.length) % line.length; }
}  // namespace

TYPED_TEST(Delay, BothPedalsHoldTheSameDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    for (const char* name : {"delay", "delay2"})
    {
        SCOPED_TRACE(name);
        auto module = rig.template create<typename TestFixture::Pedal>(name);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->presetDataSize(), 460);
        EXPECT_EQ(module->maxChannels(), 1);
        EXPECT_EQ(ovxPresetBlockOf(*module), defaultBlock());
        EXPECT_EQ(module->delayVariant(), std::string(name) == "delay" ? 4 : 2);
    }
    // Without data delay2 resets taps 0 to 2 only; the entries of taps 3 and 4 keep theirs.
    auto two = rig.template create<typename TestFixture::Pedal>("delay2");
    const ovxBytes pattern(460, 0x66);
    two->setPresetBlock(pattern.data(), 460);
    two->setPresetBlock(nullptr, 0);
    EXPECT_EQ(ovxPresetBlockOf(*two), defaultBlock(pattern, 2));
}

// Prepared at 44.1 kHz: one-second lines, 300 ms of 13230 samples, tap k lagging by k delay times;
// delay 0 (or anything under a sample) delays by 1 sample, 1000 ms and more by the whole line,
// 1e30 ms too (no overflow into the int), a NaN delay plays 0.5 ms.
TYPED_TEST(Delay, LinesOfTheWorkedExampleAndTheirLimits)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const int fs = static_cast<int>(TestFixture::rate(44100.0));
    EXPECT_EQ(module->preparedTaps(), 4);
    for (int c = 0; c < 2; ++c)
        for (int k = 1; k <= 4; ++k)
        {
            EXPECT_EQ(module->line(c, k).length, fs);
            EXPECT_EQ(lag(module->line(c, k)), static_cast<int>(0.3f * float(fs)));
        }
    const struct
    {
        float ms;
        int samples;
    } rows[] = {{0.0f, 1}, {0.001f, 1}, {-50.0f, 1}, {1000.0f, fs}, {5000.0f, fs}, {1e30f, fs},
                {NAN, static_cast<int>(0.5f * float(fs) / 1000.0f)}, {10.0f, static_cast<int>(10.0f * float(fs) / 1000.0f)}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.ms);
        EXPECT_TRUE(module->setFloat(Pedal::kDelay, row.ms));
        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ(lag(module->line(1, k)), row.samples == fs ? 0 : row.samples);
    }
    // The voices: 1.484 Hz for four taps, 1.342 Hz for two.
    EXPECT_NEAR(double(module->voice(1).m_rate), double(1.2f + 0.071f * 4.0f), 1e-6);
    auto two = this->prepared(rig, "delay2");
    EXPECT_EQ(two->preparedTaps(), 2);
    EXPECT_NEAR(double(two->voice(1).m_rate), double(1.2f + 0.071f * 2.0f), 1e-6);
}

// An impulse through the defaults at mix 100: the direct tap at once, then the repeats at 300 ms
// intervals, each a quarter of the one before (filters and voices aside).
TYPED_TEST(Delay, RepeatsComeAtTheDelayTime)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(8000.0f);
    auto module = rig.template create<Pedal>("delay");
    module->setFloat(Pedal::kMix, 100.0f);
    module->setFloat(Pedal::kDepth, 0.0f);
    module->setFloat(Pedal::kDelay, 100.0f);
    module->prepare();
    const std::size_t d = static_cast<std::size_t>(0.1 * TestFixture::rate(8000.0));
    std::vector<double> impulse(5 * d, 0.0);
    impulse[0] = 1.0;
    const std::vector<TypeParam> out = ovxRunModule(*module, impulse);
    double energy[4] = {};
    for (int k = 0; k < 4; ++k)
        for (std::size_t i = k * d; i < (k + 1) * d - d / 2; ++i)
            energy[k] += double(out[i]) * double(out[i]);
    EXPECT_GT(energy[0], 0.0);
    for (int k = 1; k < 3; ++k)
        EXPECT_LT(energy[k], energy[k - 1] * 0.25 * 0.25) << k;
    // Mix 0 passes the input unchanged while the lines keep running.
    module->setFloat(Pedal::kMix, 0.0f);
    const std::vector<double> in = ovxTestSignals::pluck(110.0, 0.5, TestFixture::rate(8000.0), 2048);
    const std::vector<TypeParam> dry = ovxRunModule(*module, in);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(double(dry[i]), double(TypeParam(in[i])));
}

// In the engine's chain, a soft note's repeats come as a loud note's do, the level apart: the
// engine calls the chain on through the silence between the note and its repeats, in which
// nothing comes in or out. A 20 ms tone at -20 and at -45 dBFS, then a second of silence, at mix
// 100 without modulation: each repeat (300 ms apart) as far below its note for both.
TYPED_TEST(Delay, ASoftNotesRepeatsComeThroughTheEngineAsALoudNotesDo)
{
    using Pedal = typename TestFixture::Pedal;
    constexpr double kHost = 48000.0;
    constexpr double kRepeat = 0.3;
    auto repeatsBelowTheNote = [&](double levelDb) {
        Rig<TypeParam> rig(static_cast<float>(kHost));
        auto* module = rig.template insert<Pedal>("delay");
        EXPECT_NE(module, nullptr);
        if (!module)
            return std::vector<double>{};
        module->setFloat(Pedal::kMix, 100.0f);
        module->setFloat(Pedal::kDepth, 0.0f);
        std::vector<double> in = ovxTestSignals::sine(1000.0, std::pow(10.0, levelDb / 20.0), kHost, 960);
        in.resize(static_cast<std::size_t>(1.2 * kHost), 0.0);
        const std::vector<float> out = rig.play(in, 256);
        auto peak = [&](double from, double to) {
            float p = 0;
            for (auto i = static_cast<std::size_t>(from * kHost); i < static_cast<std::size_t>(to * kHost); ++i)
                p = std::max(p, std::fabs(out[i]));
            return 20.0 * std::log10(std::max(double(p), 1e-12));
        };
        const double note = peak(0.0, 0.03);
        std::vector<double> below;
        for (int k = 1; k <= 2; ++k)
            below.push_back(peak(k * kRepeat - 0.01, k * kRepeat + 0.04) - note);
        return below;
    };
    const std::vector<double> loud = repeatsBelowTheNote(-20.0);
    const std::vector<double> soft = repeatsBelowTheNote(-45.0);
    ASSERT_EQ(loud.size(), 2u);
    ASSERT_EQ(soft.size(), 2u);
    for (std::size_t k = 0; k < loud.size(); ++k)
    {
        EXPECT_GT(loud[k], -40.0) << "repeat " << k + 1 << " of the loud note";
        EXPECT_NEAR(soft[k], loud[k], 1.0) << "repeat " << k + 1 << " of the soft note";
    }
}

// A pedal switched off right after a note and on again later, nothing played meanwhile, plays
// nothing of that note: the chain passed it over while it was off, its lines still holding the
// note's repeats. A note played after the switch repeats at the delay time as before. Through the
// switch parameter (automation, a MIDI switch) and as the panel's button sets it, in both pedals.
TYPED_TEST(Delay, SwitchedOnAgainItRepeatsNothingPlayedBeforeTheSwitchOff)
{
    using Pedal = typename TestFixture::Pedal;
    constexpr double kHost = 48000.0;
    auto seconds = [](double s) { return static_cast<std::size_t>(s * kHost); };
    std::vector<double> note = ovxTestSignals::sine(220.0, 0.5, kHost, seconds(0.1));
    note.resize(seconds(0.15), 0.0);
    for (const char* name : {"delay", "delay2"})
        for (const bool button : {false, true})
        {
            SCOPED_TRACE(testing::Message() << name << (button ? ", the panel's button" : ", the switch parameter"));
            Rig<TypeParam> rig(static_cast<float>(kHost));
            auto* module = rig.template insert<Pedal>(name);
            ASSERT_NE(module, nullptr);
            module->setFloat(Pedal::kMix, 100.0f);
            auto switchTo = [&](bool on) {
                if (button)
                    module->setEnabledRaw(on);
                else
                    EXPECT_TRUE(module->setBool(OVX_PARAM_MODULE_ENABLE, on));
            };
            rig.play(note, 256);
            switchTo(false);
            rig.play(std::vector<double>(seconds(2.0), 0.0), 256);
            switchTo(true);
            const std::vector<float> after = rig.play(std::vector<double>(seconds(2.5), 0.0), 256);
            float stale = 0.0f;
            for (float v : after)
                stale = std::max(stale, std::fabs(v));
            EXPECT_LT(stale, 1e-6f) << "the repeats of a note played before the switch-off";

            std::vector<double> again = note;
            again.resize(seconds(0.5), 0.0);
            const std::vector<float> out = rig.play(again, 256);
            float repeat = 0.0f;
            for (std::size_t i = seconds(0.29); i < seconds(0.36); ++i)
                repeat = std::max(repeat, std::fabs(out[i]));
            EXPECT_GT(repeat, 0.5f * 0.25f * 0.5f) << "the first repeat of a note played after the switch-on";
        }
}

// The gains: mix and feedback held to their knobs (at most unity around the loop), tap levels to
// unity; 195 and 196 are not the pedal's, 193 and 194 not delay2's.
TYPED_TEST(Delay, GainsAndAnsweredIds)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const struct
    {
        float mix, feedback, tap;
        double wet, loop, level;
    } rows[] = {{25.0f, 3.0f, 5.0f, 0.25, 0.3, 0.5},  {100.0f, 10.0f, 10.0f, 1.0, 1.0, 1.0},
                {1e30f, 1e30f, 1e30f, 1.0, 1.0, 1.0}, {-5.0f, -1e30f, -1e30f, 0.0, -1.0, -1.0},
                {NAN, NAN, NAN, 0.005, 0.05, 0.5}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.mix << " " << row.feedback << " " << row.tap);
        module->setFloat(Pedal::kMix, row.mix);
        module->setFloat(Pedal::kFeedback, row.feedback);
        module->setFloat(Pedal::kDirectTap + 1, row.tap);
        EXPECT_NEAR(double(module->wetGain()), row.wet, 1e-7);
        EXPECT_NEAR(double(module->dryGain()), 1.0 - row.wet, 1e-7);
        EXPECT_NEAR(double(module->feedbackGain()), row.loop, 1e-7);
        EXPECT_NEAR(double(module->tapGain(1)), row.level, 1e-7);
    }
    float f = 0.0f;
    module->setFloat(Pedal::kDirectTap + 2, 4.0f);
    EXPECT_EQ(ovxFloatAt(ovxPresetBlockOf(*module), 8), 0.4f);
    EXPECT_TRUE(module->getFloat(Pedal::kDirectTap + 2, &f));
    EXPECT_EQ(f, 4.0f);
    for (int id : {195, 196})
    {
        EXPECT_FALSE(module->setFloat(id, 1.0f)) << id;
        EXPECT_FALSE(module->getFloat(id, &f)) << id;
    }
    bool tapped = false;
    EXPECT_TRUE(module->getBool(Pedal::kTapTempo, &tapped));
    EXPECT_TRUE(tapped);

    auto two = this->prepared(rig, "delay2");
    const ovxBytes before = ovxPresetBlockOf(*two);
    for (int id : {193, 194, 195, 196})
    {
        EXPECT_FALSE(two->setFloat(id, 2.0f)) << id;
        EXPECT_FALSE(two->getFloat(id, &f)) << id;
    }
    EXPECT_EQ(ovxPresetBlockOf(*two), before);
    EXPECT_TRUE(two->setFloat(192, 2.0f));
}

// Before the first preparation a delay or depth change only stores its value; the preparation
// then applies it.
TYPED_TEST(Delay, ChangesBeforeThePreparationOnlyStore)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<Pedal>("delay");
    EXPECT_TRUE(module->setFloat(Pedal::kDelay, 100.0f));
    EXPECT_TRUE(module->setFloat(Pedal::kDepth, 4.0f));
    EXPECT_EQ(module->preparedTaps(), 0);
    EXPECT_EQ(module->line(0, 1).length, 0);
    module->prepare();
    EXPECT_EQ(lag(module->line(0, 2)), static_cast<int>(0.1f * float(TestFixture::rate(44100.0))));
    EXPECT_NEAR(double(module->voice(2).m_depth), 2.0 * double(0.03f), 1e-8);
}

// Tap tempo on the test's clock: presses at 0 and 500 ms take 300 ms halfway to 400; a third 400
// ms later keeps 400; one 1500 ms after that only starts a new measurement. Every accepted press
// posts the panel's refresh (a press may come from automation on any thread).
TYPED_TEST(Delay, TapTempo)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(44100.0f);
    ClockedDelay<TypeParam> module(&rig.engine);
    module.prepare();
    RecordingPanel panel;
    module.setPanel(&panel);
    float ms = 0.0f;
    const struct
    {
        std::int64_t at;
        float delay;
    } presses[] = {{10000, 300.0f}, {10500, 400.0f}, {10900, 400.0f}, {12400, 400.0f}, {12600, 300.0f}};
    for (const auto& press : presses)
    {
        SCOPED_TRACE(press.at);
        module.now = press.at;
        EXPECT_TRUE(module.setBool(Pedal::kTapTempo, true));
        EXPECT_TRUE(module.getFloat(Pedal::kDelay, &ms));
        EXPECT_FLOAT_EQ(ms, press.delay);
    }
    EXPECT_EQ(panel.inPlace, 0);
    EXPECT_EQ(panel.posted, 3);
    EXPECT_EQ(lag(module.line(0, 1)), static_cast<int>(0.3f * float(TestFixture::rate(44100.0))));
    module.setPanel(nullptr);
}

// Depth 0: the voices do not modulate and both channels run in phase; depth 2 and more: channel
// 1's LFO half a period from channel 0's. Two channels after one restart the voices and keep the
// echoes already in the lines.
TYPED_TEST(Delay, TwoChannelsRestartTheVoicesAndKeepTheEchoes)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(8000.0f);
    auto module = rig.template create<Pedal>("delay");
    module->setFloat(Pedal::kDepth, 4.0f);
    module->setFloat(Pedal::kDelay, 50.0f);
    module->prepare();
    std::vector<double> impulse(256, 0.0);
    impulse[0] = 1.0;
    ovxRunModule(*module, impulse, 256, 1);
    EXPECT_EQ(module->voice(1).m_channels, 1);
    ovxcSampleBuffer<TypeParam> buffers[2];
    buffers[0].grow(512);
    buffers[1].grow(512);
    module->processBlock(buffers, 512, 2);
    EXPECT_EQ(module->voice(1).m_channels, 2);
    EXPECT_NEAR(double(module->voice(1).m_phase[1] - module->voice(1).m_phase[0]), 128.0, 1e-2);
    double echo = 0;
    for (int i = 0; i < 512; ++i)
        echo += std::fabs(double(buffers[0].data[i]));
    EXPECT_GT(echo, 0.01) << "the echoes of channel 0 were dropped";
}

// Two filter pages per tap with a level knob, a column each: eight for delay, four for delay2.
TYPED_TEST(Delay, TapFilterPages)
{
    Rig<TypeParam> rig(44100.0f);
    for (const char* name : {"delay", "delay2"})
    {
        SCOPED_TRACE(name);
        auto module = this->prepared(rig, name);
        tweakModuleDialog dialog;
        EXPECT_TRUE(module->buildTweakPages(&dialog));
        const std::size_t taps = std::string(name) == "delay" ? 4 : 2;
        ASSERT_EQ(dialog.pages().size(), 2 * taps);
        const char* captions[8] = {"Direct tap filter (1st)", "Direct tap filter (2nd)", "Tap 1 filter (1st)",
                                   "Tap 1 filter (2nd)",      "Tap 2 filter (1st)",      "Tap 2 filter (2nd)",
                                   "Tap 3 filter (1st)",      "Tap 3 filter (2nd)"};
        for (std::size_t p = 0; p < dialog.pages().size(); ++p)
        {
            const ovxTweakPage& page = dialog.pages()[p];
            EXPECT_EQ(page.caption, captions[p]);
            EXPECT_EQ(page.column, static_cast<int>(p / 2));
            const std::size_t tap = p / 2;
            EXPECT_EQ(page.filterRecord, p % 2 == 0 ? &module->presetBlock().firstFilter[tap]
                                                   : &module->presetBlock().secondFilter[tap]);
        }
        EXPECT_EQ(dialog.column(), static_cast<int>(taps));
    }
}

// A module preset loaded over a playing delay, as the panel loads a file or resets the pedal, with
// another type on a tap's filter (the first tap's low or high pass made a 20 Hz band at +24 dB,
// Q 10), from any type to the equaliser, a shelf or the low pass, at 44.1, 48 and 96 kHz, plays
// within 3 dB of the louder of the two designs held: the filter's new design ran on the last samples
// of the old one, and rang out up to 47 dB over both live and 50 dB in a render, fades and all.
TYPED_TEST(Delay, APresetLoadedWhilePlayingStaysWithinItsTapFilterDesigns)
{
    using T = TypeParam;
    for (const float host : {44100.0f, 48000.0f, 96000.0f})
    {
        Rig<T> rig{host};
        for (const std::size_t record : {std::size_t{28}, std::size_t{208}})
        {
            ovxPresetLoadWhilePlaying<T, ovxQualityMode<T>> load(host, [&](int type) {
                auto m = rig.create("delay");
                m->setChannelMode(2);
                ovxBytes block = defaultBlock();
                ovxPutFloat(block, record, 20.0f);
                ovxPutFloat(block, record + 4, 24.0f);
                ovxPutFloat(block, record + 8, 10.0f);
                ovxPutInt(block, record + 16, type);
                m->setPresetBlock(block.data(), int(block.size()));
                return m;
            });
            for (int from = 1; from <= 11; ++from)
                for (int to : {1, 2, 3, 4})
                    if (from != to)
                    {
                        SCOPED_TRACE(testing::Message() << host << " Hz, the first tap's "
                                                        << (record < 208 ? "first" : "second") << " filter, type "
                                                        << from << " to " << to);
                        EXPECT_LT(load.overHeldDb(from, to), 3.0);
                    }
        }
    }
}

TYPED_TEST(Delay, BlockSurvivesProgramChunkAndBank)
{
    for (const char* name : {"delay", "delay2"})
    {
        SCOPED_TRACE(name);
        ovxBytes block = defaultBlock();
        for (std::size_t at = 396; at < 460; ++at)
            block[at] = static_cast<unsigned char>(at);
        ovxPutFloat(block, 4, 0.5f);
        ovxPutFloat(block, 20, 6.0f);
        ovxPutFloat(block, 24, 420.0f);
        ovxPutFloat(block, 28 + 36, 5000.0f);
        ovxPutFloat(block, 388, 3.0f);
        ovxPutFloat(block, 392, 60.0f);
        expectBlockSurvivesChunkAndBank<TypeParam>(name, block);
    }
    // A preset stored by delay loads into delay2 as it is (same size).
    Rig<TypeParam> rig(44100.0f);
    auto one = this->prepared(rig);
    one->setFloat(192, 7.0f);
    const ovxBytes blob = ovxModuleBlobOf(*one, OVX_PRESET_KIND_CHAIN);
    auto two = rig.template create<typename TestFixture::Pedal>("delay2");
    EXPECT_TRUE(two->setModulePreset(blob.data(), static_cast<int>(blob.size()), OVX_PRESET_KIND_CHAIN));
    EXPECT_EQ(ovxPresetBlockOf(*two), ovxPresetBlockOf(*one));
}

// Golden outputs: the golden signal through each pedal in the chain at the defaults, and delay at
// 120 ms, feedback 6, depth 4, mix 50, direct tap 8, tap 1 6.
TYPED_TEST(Delay, GoldenOutputs)
{
    using Pedal = typename TestFixture::Pedal;
    EXPECT_TRUE(matchesGolden<TypeParam>("delay", "", nullptr, 1e-4, "stompboxes_b"));
    EXPECT_TRUE(matchesGolden<TypeParam>("delay2", "", nullptr, 1e-4, "stompboxes_b"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        "delay", "set",
        [](Module<TypeParam>& m) {
            m.setFloat(Pedal::kDelay, 120.0f);
            m.setFloat(Pedal::kFeedback, 6.0f);
            m.setFloat(Pedal::kDepth, 4.0f);
            m.setFloat(Pedal::kMix, 50.0f);
            m.setFloat(Pedal::kDirectTap, 8.0f);
            m.setFloat(Pedal::kDirectTap + 1, 6.0f);
        },
        1e-4, "stompboxes_b"));
}

TYPED_TEST(Delay, DamagedBlocksStayFinite)
{
    std::vector<std::size_t> offsets = {0, 4, 8, 12, 16, 20, 24, 388, 392};
    for (std::size_t record : {28u, 64u, 208u, 244u})
        for (std::size_t field = 0; field < 20; field += 4)
            offsets.push_back(record + field);
    expectHostileBlocksStayFinite<TypeParam>("delay", offsets, 1000.0, 8000.0f);
}
