// Octave pedal: the block byte for byte, the crossing estimates of steady notes, the fundamental
// found by the frame analysis (and an empty frame leaving the band-pass alone), the voice an octave
// down with the height of the last peak, levels and the tone filter's limits, two channels apart,
// every rate, the voice falling silent when its crossings stop, a high note leaving no height to the
// next, the engine's noise counting as no note, both engines alike, golden outputs and damaged
// blocks.

#include "fx_octapus.h"
#include "ovxTweakPages.h"
#include "stompbox_test_support.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>

using namespace stompbox_test;

namespace
{
template <typename T>
class FxOctapus : public ::testing::Test
{
protected:
    using Pedal = fx_octapus<T, ovxQualityMode<T>>;

    std::unique_ptr<Pedal> prepared(Rig<T>& rig)
    {
        auto module = rig.template create<Pedal>("fx_octapus");
        module->prepare();
        return module;
    }
    // The processing rate of the build at a host rate: the mix-down engine runs four times faster.
    static double rate(double host) { return ovxQualityMode<T> == 1 ? 4 * host : host; }
};
TYPED_TEST_SUITE(FxOctapus, ovxSampleTypes);

// The distinct values the crossing estimate of channel 0 takes while `in` plays, in order.
template <typename M>
std::vector<double> estimatesWhilePlaying(M& module, const std::vector<double>& in)
{
    std::vector<double> seen;
    for (double x : in)
    {
        ovxRunModule(module, {x}, 1);
        const double e = double(module.estimate(0));
        if (seen.empty() || e != seen.back())
            seen.push_back(e);
    }
    return seen;
}

// A steady tone of five harmonics (levels 0.1, 0.2, 0.1, 0.05, 0.05 of the fundamental's order).
std::vector<double> harmonicTone(double f, double fs, std::size_t frames)
{
    const double levels[5] = {0.1, 0.2, 0.1, 0.05, 0.05};
    std::vector<double> out(frames, 0.0);
    for (std::size_t i = 0; i < frames; ++i)
        for (int h = 0; h < 5; ++h)
            out[i] += levels[h] * std::sin(2.0 * M_PI * f * (h + 1) * double(i) / fs);
    return out;
}
}  // namespace

TYPED_TEST(FxOctapus, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Pedal>("fx_octapus");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->presetDataSize(), 48);
    EXPECT_EQ(module->getModulePresetSize(OVX_PRESET_KIND_MODULE), 56);
    EXPECT_EQ(module->maxChannels(), 1);
    EXPECT_EQ(module->moduleCategory(), 5);
    ovxBytes expected(48, 0);
    ovxPutFloat(expected, 0, -3.0f);
    ovxPutFloat(expected, 4, -3.0f);
    ovxPutFloat(expected, 8, 150.0f);
    ovxPutFloat(expected, 12, 0.7f);
    EXPECT_EQ(ovxPresetBlockOf(*module), expected);
    // Without data the four fields come back and the reserved bytes stay; 48 bytes of data replace
    // them too.
    const ovxBytes pattern(48, 0x5a);
    module->setPresetBlock(pattern.data(), 48);
    EXPECT_EQ(ovxPresetBlockOf(*module), pattern);
    module->setPresetBlock(nullptr, 0);
    ovxBytes reset = pattern;
    std::copy(expected.begin(), expected.begin() + 16, reset.begin());
    EXPECT_EQ(ovxPresetBlockOf(*module), reset);
}

// From the estimate of 80 Hz each taken crossing halves the distance to the note: a steady 300 Hz
// note gives about 190, 245, 272.5 Hz and on (the first periods come out a little short while the
// conditioning filters and the 10 Hz band-pass settle, so the first value lies near 190 and every
// later one is half-way from the one before to the measured note), all taken; a 1000 Hz note gives
// about 540 Hz (taken) and then some 770 Hz at every crossing (refused: the estimate and the
// divider stand still); a 50 Hz note gives 65 Hz and then 57.5 Hz (refused).
TYPED_TEST(FxOctapus, CrossingEstimatesOfSteadyNotes)
{
    Rig<TypeParam> rig(44100.0f);
    const double fs = TestFixture::rate(44100.0);
    auto play = [&](double note) {
        auto module = this->prepared(rig);
        // Less than a frame: the band-pass stays at 10 Hz.
        return estimatesWhilePlaying(*module, ovxTestSignals::sine(note, 0.5, fs, 8191));
    };
    const std::vector<double> rising = play(300.0);
    ASSERT_GE(rising.size(), 8u);
    EXPECT_EQ(rising[0], 80.0);
    EXPECT_NEAR(rising[1], 190.0, 5.0);
    for (std::size_t k = 2; k < rising.size(); ++k)
        EXPECT_NEAR(rising[k], 0.5 * rising[k - 1] + 0.5 * 300.0, 3.0) << "estimate " << k;
    EXPECT_NEAR(rising.back(), 300.0, 1.0);

    const std::vector<double> high = play(1000.0);
    ASSERT_EQ(high.size(), 2u) << "a refused crossing changed the estimate";
    EXPECT_GE(high[1], 500.0);
    EXPECT_LE(high[1], 600.0);

    const std::vector<double> low = play(50.0);
    ASSERT_EQ(low.size(), 2u) << "a refused crossing changed the estimate";
    EXPECT_NEAR(low[1], 65.0, 1.0);
}

// Each 8192 host samples (every sample live, every fourth in a render, so that a frame lasts as long
// in either engine) the spectrum finds the fundamental (within a bin: host / 8192; the second frame
// of a steady tone, as the first holds the conditioning filters' start) and the band-pass moves
// there; nothing is analysed before a frame is full; an all-zero frame finds 0 Hz and leaves the
// band-pass at 10 Hz. A tone with five harmonics, its second the strongest, does not pull the
// search up, and the low E is found as well as the notes above it.
TYPED_TEST(FxOctapus, FrameAnalysisFindsTheFundamental)
{
    Rig<TypeParam> rig(44100.0f);
    const double host = 44100.0, fs = TestFixture::rate(host);
    const double bin = host / 8192.0;
    const std::size_t frame = static_cast<std::size_t>(8192.0 * fs / host);
    {
        auto module = this->prepared(rig);
        ovxRunModule(*module, std::vector<double>(frame, 0.0));
        EXPECT_EQ(double(module->detectedFrequency(0)), 0.0);
        EXPECT_NEAR(double(module->trackFilter(0).frequency), 10.0, 1e-4);
    }
    for (double note : {82.4, 110.0, 196.0, 329.6})
    {
        SCOPED_TRACE(note);
        auto module = this->prepared(rig);
        const std::vector<double> tone = harmonicTone(note, fs, 2 * frame);
        ovxRunModule(*module, std::vector<double>(tone.begin(), tone.begin() + static_cast<std::ptrdiff_t>(frame - 1)));
        EXPECT_EQ(double(module->detectedFrequency(0)), 10.0) << "analysed before the frame was full";
        ovxRunModule(*module, std::vector<double>(tone.begin() + static_cast<std::ptrdiff_t>(frame - 1), tone.end()));
        EXPECT_NEAR(double(module->detectedFrequency(0)), note, bin);
        EXPECT_EQ(double(module->trackFilter(0).frequency), double(module->detectedFrequency(0)));
        EXPECT_EQ(double(module->trackFilter(0).q), 5.0);
    }
}

// The voice is a square wave at half the note: after the band-pass has found a steady 200 Hz
// tone, it changes sign 200 times a second (100 cycles), and its height is the largest conditioned
// input seen over the two periods before each negative half. Without the direct signal the output
// is the tone-filtered voice alone; with the voice muted it is the direct signal at -3 dB.
TYPED_TEST(FxOctapus, TheVoiceIsAnOctaveDown)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(44100.0f);
    const double fs = TestFixture::rate(44100.0);
    auto module = this->prepared(rig);
    EXPECT_TRUE(module->setFloat(Pedal::kDirectLevel, -FLT_MAX));
    const std::size_t second = static_cast<std::size_t>(fs);
    const std::vector<double> tone = ovxTestSignals::sine(200.0, 0.5, fs, 2 * second);
    ovxRunModule(*module, std::vector<double>(tone.begin(), tone.begin() + static_cast<std::ptrdiff_t>(second)));
    int signChanges = 0, risingOutput = 0;
    double previousVoice = double(module->voiceValue(0)), previousOut = 0, height = 0;
    for (std::size_t i = second; i < 2 * second; ++i)
    {
        const double out = double(ovxRunModule(*module, {tone[i]}, 1)[0]);
        const double voice = double(module->voiceValue(0));
        if ((voice > 0) != (previousVoice > 0))
            ++signChanges;
        if (out > 0 && previousOut <= 0)
            ++risingOutput;
        height = std::max(height, std::fabs(voice));
        previousVoice = voice;
        previousOut = out;
    }
    EXPECT_NEAR(signChanges, 200, 2);
    EXPECT_NEAR(risingOutput, 100, 2);
    // The conditioning filters pass 200 Hz at nearly its level.
    EXPECT_GT(height, 0.3);
    EXPECT_LT(height, 0.55);
    EXPECT_NEAR(double(module->estimate(0)), 200.0, 1.0);

    auto direct = this->prepared(rig);
    EXPECT_TRUE(direct->setFloat(Pedal::kOctaveLevel, -FLT_MAX));
    const std::vector<TypeParam> out = ovxRunModule(*direct, tone);
    const double gain = double(direct->directGain());
    EXPECT_NEAR(gain, std::exp(-3.0 / 8.656), 1e-6);
    for (std::size_t i = 0; i < tone.size(); i += 97)
        ASSERT_EQ(out[i], TypeParam(TypeParam(tone[i]) * direct->directGain())) << i;
}

// The tone filter: Q 0 is floored at 0.05, 30 kHz at 44.1 kHz is held at 0.49 fs (21609 Hz); a
// huge stored Q is held to the knob's 10. Values are stored as given and read sanitised; the levels
// follow the system's dB with -3.4028235e38 as silence.
TYPED_TEST(FxOctapus, ParametersAndTheToneFilter)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const double fs = TestFixture::rate(44100.0);
    EXPECT_TRUE(module->setFloat(Pedal::kToneQ, 0.0f));
    EXPECT_NEAR(double(module->toneFilter().q), 0.05, 1e-7);
    EXPECT_TRUE(module->setFloat(Pedal::kToneFrequency, 30000.0f));
    EXPECT_NEAR(double(module->toneFilter().frequency), std::min(30000.0, 0.49 * fs), 0.01);
    EXPECT_TRUE(module->setFloat(Pedal::kToneQ, 1e30f));
    EXPECT_NEAR(double(module->toneFilter().q), 10.0, 1e-6);
    EXPECT_TRUE(module->setFloat(Pedal::kOctaveLevel, NAN));
    EXPECT_NEAR(double(module->octaveGain()), std::exp(0.5 / 8.656), 1e-6);

    const ovxBytes block = ovxPresetBlockOf(*module);
    EXPECT_EQ(ovxFloatAt(block, 8), 30000.0f);
    EXPECT_EQ(ovxFloatAt(block, 12), 1e30f);
    EXPECT_TRUE(std::isnan(ovxFloatAt(block, 4)));
    float f = 0.0f;
    EXPECT_TRUE(module->getFloat(Pedal::kOctaveLevel, &f));
    EXPECT_EQ(f, 0.5f);
    EXPECT_TRUE(module->getFloat(Pedal::kToneQ, &f));
    EXPECT_EQ(f, 1e30f);
    for (int id : {0, 12, 39, 41, 112, 205})
    {
        EXPECT_FALSE(module->setFloat(id, 1.0f)) << id;
        EXPECT_FALSE(module->getFloat(id, &f)) << id;
    }
    tweakModuleDialog dialog;
    module->buildTweakPages(&dialog);
    EXPECT_TRUE(dialog.pages().empty());
}

// Two channels: each has its own frame, band-pass, crossings and divider.
TYPED_TEST(FxOctapus, TwoChannelsTrackApart)
{
    Rig<TypeParam> rig(44100.0f);
    const double fs = TestFixture::rate(44100.0);
    auto module = this->prepared(rig);
    const std::size_t n = (3 * 8192 + static_cast<std::size_t>(0.2 * fs)) / 256 * 256;
    const std::vector<double> low = ovxTestSignals::sine(110.0, 0.5, fs, n);
    const std::vector<double> high = ovxTestSignals::sine(330.0, 0.5, fs, n);
    ovxcSampleBuffer<TypeParam> buffers[2];
    buffers[0].grow(256);
    buffers[1].grow(256);
    for (std::size_t at = 0; at < n; at += 256)
    {
        for (int i = 0; i < 256; ++i)
        {
            buffers[0].data[i] = TypeParam(low[at + static_cast<std::size_t>(i)]);
            buffers[1].data[i] = TypeParam(high[at + static_cast<std::size_t>(i)]);
        }
        module->processBlock(buffers, 256, 2);
    }
    const double bin = 44100.0 / 8192.0;
    EXPECT_NEAR(double(module->detectedFrequency(0)), 110.0, bin);
    EXPECT_NEAR(double(module->detectedFrequency(1)), 330.0, bin);
    EXPECT_NEAR(double(module->estimate(0)), 110.0, 1.0);
    EXPECT_NEAR(double(module->estimate(1)), 330.0, 1.0);
}

// At 44.1, 48, 96 and 192 kHz host rates: the crossing estimate settles on a 196 Hz note, and the
// first frame (8192 host samples in either engine) finds it within a bin of host / 8192 (23.4 Hz at
// most).
TYPED_TEST(FxOctapus, EveryRateFindsTheNote)
{
    for (float host : {44100.0f, 48000.0f, 96000.0f, 192000.0f})
    {
        SCOPED_TRACE(host);
        Rig<TypeParam> rig(host);
        const double fs = TestFixture::rate(host);
        auto module = this->prepared(rig);
        const std::size_t frame = static_cast<std::size_t>(8192.0 * fs / host);
        const std::size_t length = frame + static_cast<std::size_t>(0.2 * fs);
        for (double x : ovxRunModule(*module, ovxTestSignals::sine(196.0, 0.5, fs, length)))
            ASSERT_TRUE(std::isfinite(x));
        EXPECT_NEAR(double(module->detectedFrequency(0)), 196.0, host / 8192.0);
        EXPECT_NEAR(double(module->estimate(0)), 196.0, 1.0);
    }
}

namespace
{
// What channel 0 of a module gives, sample by sample, while `in` plays: the output, the octave
// voice and the crossing estimate after each sample.
struct VoiceTrace
{
    std::vector<double> out, voice, estimate;
};
template <typename M>
VoiceTrace traceVoice(M& module, const std::vector<double>& in)
{
    VoiceTrace trace;
    for (double x : in)
    {
        trace.out.push_back(double(ovxRunModule(module, {x}, 1)[0]));
        trace.voice.push_back(double(module.voiceValue(0)));
        trace.estimate.push_back(double(module.estimate(0)));
    }
    return trace;
}

// Half a second of each note in turn, then a second of silence.
std::vector<double> notesThenSilence(const std::vector<double>& notes, double fs)
{
    std::vector<double> in;
    for (double note : notes)
    {
        const std::vector<double> tone = ovxTestSignals::sine(note, 0.5, fs, static_cast<std::size_t>(0.5 * fs));
        in.insert(in.end(), tone.begin(), tone.end());
    }
    in.resize(in.size() + static_cast<std::size_t>(fs), 0.0);
    return in;
}
}  // namespace

// A low note held through the band-pass's moves to the note (a new analysis every 8192 host
// samples) keeps its octave: the move's jolt can hold off the next accepted crossing for a little
// over two of the note's periods, and the voice must not fall silent there. From a 7-string's low B
// to a low E, at both host rates, the voice rests at 0 nowhere in the note after its first 100 ms.
TYPED_TEST(FxOctapus, ALowNoteKeepsItsOctaveThroughTheBandPassMoves)
{
    for (const float host : {44100.0f, 48000.0f})
        for (const double note : {61.7, 65.4, 73.4, 82.4})
            for (const int rest : {0, 97, 192, 3001})
            {
                SCOPED_TRACE(testing::Message() << note << " Hz at " << host << " Hz after " << rest << " samples");
                Rig<TypeParam> rig(host);
                const double fs = TestFixture::rate(host);
                auto module = this->prepared(rig);
                std::vector<double> in(static_cast<std::size_t>(rest), 0.0);
                const std::vector<double> tone = ovxTestSignals::sine(note, 0.5, fs, static_cast<std::size_t>(1.5 * fs));
                in.insert(in.end(), tone.begin(), tone.end());
                const VoiceTrace trace = traceVoice(*module, in);
                std::size_t silent = 0;
                for (std::size_t i = static_cast<std::size_t>(rest + 0.1 * fs); i < in.size(); ++i)
                    silent += trace.voice[i] == 0.0;
                EXPECT_EQ(silent, 0u) << "samples of the held note without an octave";
            }
}

// When the accepted crossings stop (a note climbs past the 600 Hz the divider follows), the voice
// holds its last height for two periods of the lowest note it follows (2 fs / 60 samples: 33 ms in
// either engine, past many refused crossings of the high note) and then falls to 0; a note that
// simply ends leaves the band-pass ringing, whose crossings the divider follows down with a height
// that dies with them. Either way the silence after it carries no standing offset: over the last
// half second the output's mean and RMS are below 1e-4.
TYPED_TEST(FxOctapus, TheVoiceFallsSilentWhenItsCrossingsStop)
{
    struct Case
    {
        const char* what;
        std::vector<double> notes;
        bool crossingsStop;  // the accepted crossings end long before the last half second
    };
    const Case cases[] = {
        {"a 110 Hz note ends", {110.0}, false},
        {"a 110 Hz note, then one at 800 Hz", {110.0, 800.0}, true},
    };
    Rig<TypeParam> rig(44100.0f);
    const double fs = TestFixture::rate(44100.0);
    const std::size_t release = static_cast<std::size_t>(std::lround(2.0 * fs / 60.0));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto module = this->prepared(rig);
        const std::vector<double> in = notesThenSilence(c.notes, fs);
        const VoiceTrace trace = traceVoice(*module, in);
        const std::size_t from = in.size() - static_cast<std::size_t>(0.5 * fs);

        // The last accepted crossing moved the estimate for the last time.
        std::size_t last = 0;
        for (std::size_t i = 1; i < in.size(); ++i)
            if (trace.estimate[i] != trace.estimate[i - 1])
                last = i;
        if (c.crossingsStop)
        {
            EXPECT_LT(last + release + 1, from);
            EXPECT_GT(std::fabs(trace.voice[last]), 0.1) << "the note left no height to hold";
            std::size_t fellEarly = 0, heldLate = 0;
            for (std::size_t i = last; i + 1 < last + release && i < in.size(); ++i)
                fellEarly += trace.voice[i] != trace.voice[last];
            for (std::size_t i = last + release + 1; i < in.size(); ++i)
                heldLate += trace.voice[i] != 0.0;
            EXPECT_EQ(fellEarly, 0u) << "samples within two periods of 60 Hz after the last crossing";
            EXPECT_EQ(heldLate, 0u) << "samples after two periods of 60 Hz";
        }

        double sum = 0, squares = 0;
        for (std::size_t i = from; i < in.size(); ++i)
        {
            sum += trace.out[i];
            squares += trace.out[i] * trace.out[i];
        }
        const double n = double(in.size() - from);
        EXPECT_LT(std::fabs(sum / n), 1e-4);
        EXPECT_LT(std::sqrt(squares / n), 1e-4);
    }
}

// While a steady note in the divider's range plays, every period brings an accepted crossing, so
// the voice never falls: from its first step on it is never 0 and changes sign once a period.
TYPED_TEST(FxOctapus, ASteadyNoteKeepsItsVoice)
{
    Rig<TypeParam> rig(44100.0f);
    const double fs = TestFixture::rate(44100.0);
    for (double note : {65.0, 110.0, 330.0})
    {
        SCOPED_TRACE(note);
        auto module = this->prepared(rig);
        const VoiceTrace trace = traceVoice(*module, ovxTestSignals::sine(note, 0.5, fs, static_cast<std::size_t>(fs)));
        std::size_t first = 0;
        while (first < trace.voice.size() && trace.voice[first] == 0.0)
            ++first;
        ASSERT_LT(double(first), 0.1 * fs);
        int signChanges = 0;
        for (std::size_t i = first + 1; i < trace.voice.size(); ++i)
        {
            ASSERT_NE(trace.voice[i], 0.0) << "the voice fell at " << double(i) / fs << " s";
            signChanges += (trace.voice[i] > 0) != (trace.voice[i - 1] > 0);
        }
        EXPECT_NEAR(signChanges, note * (double(trace.voice.size() - first) / fs), 3.0);
    }
}

namespace
{
// A run of notes, each a sine of its own frequency, level and length (a frequency of 0 is silence).
struct Note
{
    double frequency, amplitude, seconds;
};
std::vector<double> phrase(const std::vector<Note>& notes, double fs)
{
    std::vector<double> in;
    for (const Note& note : notes)
    {
        const std::size_t n = static_cast<std::size_t>(note.seconds * fs);
        if (note.frequency > 0)
        {
            const std::vector<double> tone = ovxTestSignals::sine(note.frequency, note.amplitude, fs, n);
            in.insert(in.end(), tone.begin(), tone.end());
        }
        else
            in.resize(in.size() + n, 0.0);
    }
    return in;
}
}  // namespace

// A high note the divider does not follow (880 Hz, its crossings refused) leaves nothing of its
// level behind: a soft low note after it, at once or after a pause, gets an octave at its own
// height. Once the high note has been gone for two periods of the lowest note followed, the voice
// is never above the largest input since the high note ended (the conditioning filters do not
// amplify), and by the soft note's end it follows it, at more than a third of its level.
TYPED_TEST(FxOctapus, AHighNoteLeavesNoHeightToTheNextNote)
{
    constexpr double loud = 0.316, soft = 0.00316;  // -10 and -50 dBFS
    struct Case
    {
        const char* what;
        std::vector<Note> notes;  // the last is the soft note
    };
    const Case cases[] = {
        {"an 880 Hz note, then at once a soft 110 Hz one", {{880.0, loud, 0.5}, {110.0, soft, 0.5}}},
        {"an 880 Hz note, a pause, then a soft 110 Hz one", {{880.0, loud, 0.5}, {0.0, 0.0, 0.1}, {110.0, soft, 0.5}}},
        {"a 110 Hz note, an 880 Hz one, then a soft 110 Hz one",
         {{110.0, loud, 0.3}, {880.0, loud, 0.5}, {110.0, soft, 0.5}}},
    };
    Rig<TypeParam> rig(44100.0f);
    const double fs = TestFixture::rate(44100.0);
    const std::size_t twoPeriods = static_cast<std::size_t>(std::lround(2.0 * fs / 60.0));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto module = this->prepared(rig);
        const std::vector<double> in = phrase(c.notes, fs);
        const VoiceTrace trace = traceVoice(*module, in);
        std::size_t highEnd = 0;
        for (const Note& note : c.notes)
        {
            highEnd += static_cast<std::size_t>(note.seconds * fs);
            if (note.frequency > 600.0)
                break;
        }
        double since = 0, worst = 0;
        std::size_t worstAt = 0;
        for (std::size_t i = highEnd; i < in.size(); ++i)
        {
            since = std::max(since, std::fabs(in[i]));
            if (i >= highEnd + twoPeriods && std::fabs(trace.voice[i]) - since > worst)
            {
                worst = std::fabs(trace.voice[i]) - since;
                worstAt = i;
            }
        }
        EXPECT_LE(worst, 0.0) << "the voice stood " << worst << " above the input at " << double(worstAt) / fs << " s";
        double lastHeight = 0;
        for (std::size_t i = in.size() - static_cast<std::size_t>(0.1 * fs); i < in.size(); ++i)
            lastHeight = std::max(lastHeight, std::fabs(trace.voice[i]));
        EXPECT_GT(lastHeight, soft / 3.0) << "the soft note got no octave";
        EXPECT_LE(lastHeight, soft);
    }
}

// The engine's anti-denormal noise is no note: values of up to 5.12e-18 (steps of 1e-20), the same
// table every host block of 256 samples (1024 in the mix-down engine) as the engine adds them,
// give no crossing the divider counts in two seconds: the estimate stays at 80 Hz, the voice at 0.
TYPED_TEST(FxOctapus, TheEnginesNoiseIsNoNote)
{
    Rig<TypeParam> rig(44100.0f);
    const double fs = TestFixture::rate(44100.0);
    const std::size_t block = ovxQualityMode<TypeParam> == 1 ? 1024 : 256;
    std::mt19937 generator(0x2545f491u);
    std::vector<double> table(block);
    for (double& v : table)
        v = double(float(static_cast<int>(generator() % 1024u) - 512) * 1e-20f);
    std::vector<double> in(static_cast<std::size_t>(2.0 * fs));
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = table[i % block];
    auto module = this->prepared(rig);
    const VoiceTrace trace = traceVoice(*module, in);
    std::size_t moved = 0, sounded = 0;
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        moved += trace.estimate[i] != 80.0;
        sounded += trace.voice[i] != 0.0;
    }
    EXPECT_EQ(moved, 0u) << "samples with the estimate off 80 Hz, the last " << trace.estimate.back() << " Hz";
    EXPECT_EQ(sounded, 0u);
}

TYPED_TEST(FxOctapus, BlockSurvivesProgramChunkAndBank)
{
    ovxBytes block(48, 0);
    for (std::size_t at = 16; at < 48; ++at)
        block[at] = static_cast<unsigned char>(at * 13 + 5);
    ovxPutFloat(block, 0, -12.0f);
    ovxPutFloat(block, 4, 2.5f);
    ovxPutFloat(block, 8, 420.0f);
    ovxPutFloat(block, 12, 3.0f);
    expectBlockSurvivesChunkAndBank<TypeParam>("fx_octapus", block);
}

// Golden outputs: the golden signal through the octave pedal in the chain at the defaults, and
// with the direct signal at -20 dB, the voice at +3 dB through a 400 Hz, Q 4 tone filter.
TYPED_TEST(FxOctapus, GoldenOutputs)
{
    using Pedal = typename TestFixture::Pedal;
    EXPECT_TRUE(matchesGolden<TypeParam>("fx_octapus", "", nullptr, 1e-4, "stompboxes_b"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        "fx_octapus", "set",
        [](Module<TypeParam>& m) {
            m.setFloat(Pedal::kDirectLevel, -20.0f);
            m.setFloat(Pedal::kOctaveLevel, 3.0f);
            m.setFloat(Pedal::kToneFrequency, 400.0f);
            m.setFloat(Pedal::kToneQ, 4.0f);
        },
        1e-4, "stompboxes_b"));
}

TYPED_TEST(FxOctapus, DamagedBlocksStayFinite)
{
    expectHostileBlocksStayFinite<TypeParam>("fx_octapus", {0, 4, 8, 12}, 100.0);
}

namespace
{
// The 5 ms levels (dBFS, a sine's peak for the window's power) of y from `from` on.
std::vector<double> levels(const std::vector<float>& y, std::size_t from, double fs)
{
    const std::size_t window = static_cast<std::size_t>(0.005 * fs);
    std::vector<double> out;
    for (std::size_t at = from; at + window <= y.size(); at += window)
    {
        double squares = 0;
        for (std::size_t i = at; i < at + window; ++i)
            squares += double(y[i]) * double(y[i]);
        out.push_back(20.0 * std::log10(std::max(std::sqrt(2.0 * squares / double(window)), 1e-12)));
    }
    return out;
}

// Every 5 ms window of the first `windows` of two runs' levels within 1 dB of each other wherever
// either is above -60 dBFS.
void expectAlike(const std::vector<double>& live, const std::vector<double>& render, std::size_t windows)
{
    ASSERT_GE(live.size(), windows);
    ASSERT_GE(render.size(), windows);
    std::size_t apart = 0, first = windows;
    for (std::size_t k = 0; k < windows; ++k)
        if (std::max(live[k], render[k]) > -60.0 && std::fabs(live[k] - render[k]) > 1.0)
        {
            ++apart;
            first = std::min(first, k);
        }
    EXPECT_EQ(apart, 0u) << "windows apart, the first at " << 5 * first << " ms: live "
                         << (first < windows ? live[first] : 0) << " dBFS, render "
                         << (first < windows ? render[first] : 0) << " dBFS";
}

// The octave alone, through a 400 Hz tone filter.
template <typename M>
void octaveOnly(M& pedal)
{
    pedal.setFloat(M::kDirectLevel, -FLT_MAX);
    pedal.setFloat(M::kOctaveLevel, 0.0f);
    pedal.setFloat(M::kToneFrequency, 400.0f);
}

// The octave alone in an engine of build T at 48 kHz that has been on for a second, then a note
// with 2 ms soft edges, then half a second of silence; the left output.
template <typename T>
std::vector<float> octaveInEngine(double note, double seconds, std::size_t offset)
{
    using Pedal = fx_octapus<T, ovxQualityMode<T>>;
    Rig<T> rig(48000.0f);
    octaveOnly(*rig.template insert<Pedal>("fx_octapus"));
    const double fs = 48000.0;
    const std::size_t lead = static_cast<std::size_t>(fs) + offset, on = static_cast<std::size_t>(seconds * fs);
    const std::size_t ramp = static_cast<std::size_t>(0.002 * fs);
    std::vector<double> in(lead + on + static_cast<std::size_t>(0.5 * fs), 0.0);
    for (std::size_t i = 0; i < on; ++i)
    {
        const std::size_t edge = std::min(i, on - 1 - i);
        const double fade = edge < ramp ? 0.5 - 0.5 * std::cos(M_PI * double(edge) / double(ramp)) : 1.0;
        in[lead + i] = fade * 0.316 * std::sin(2.0 * M_PI * note * double(i) / fs);
    }
    return rig.play(in, 256);
}

// The octave alone of a module of build T at a 48 kHz host, played `notes` straight into
// processBlock at the build's own rate.
template <typename T>
std::vector<float> octaveAlone(const std::vector<Note>& notes)
{
    using Pedal = fx_octapus<T, ovxQualityMode<T>>;
    Rig<T> rig(48000.0f);
    auto pedal = rig.template create<Pedal>("fx_octapus");
    pedal->prepare();
    octaveOnly(*pedal);
    const std::vector<T> out = ovxRunModule(*pedal, phrase(notes, ovxQualityMode<T> == 1 ? 192000.0 : 48000.0));
    return std::vector<float>(out.begin(), out.end());
}
}  // namespace

// Both engines play one octave pedal: a note started anywhere in a host block, above the divider's
// range or in it, opens with the same octave in a render as live, every 5 ms window of its first
// 150 ms (before the live engine's first analysis of it moves the band-pass) within 1 dB wherever
// either is above -60 dBFS; from 100 ms after the note on, both are silent.
TEST(FxOctapusEngines, ARenderOpensANoteAsLive)
{
    for (double note : {880.0, 220.0})
        for (std::size_t offset : {0u, 97u, 192u})
        {
            SCOPED_TRACE(testing::Message() << note << " Hz, " << offset << " samples into a block");
            const std::size_t from = 48000 + offset;
            const std::vector<double> live = levels(octaveInEngine<float>(note, 0.5, offset), from, 48000.0);
            const std::vector<double> render = levels(octaveInEngine<double>(note, 0.5, offset), from, 48000.0);
            ASSERT_EQ(live.size(), render.size());
            expectAlike(live, render, 30);
            for (std::size_t k = 120; k < live.size(); ++k)
            {
                ASSERT_LT(live[k], -100.0) << "live, " << 5 * k << " ms";
                ASSERT_LT(render[k], -100.0) << "render, " << 5 * k << " ms";
            }
        }
}

// A note after a pause opens alike in both builds: the band-pass rings on after a note and dies
// away alike in both, and the divider follows the ringing down to the same level in both, not some
// eight times as long in the mix-down build's double precision. After a G held 0.3 s and a rest of
// half a second, a low C's octave is the same in both, every 5 ms window of its first 150 ms
// within 1 dB wherever either is above -60 dBFS.
TEST(FxOctapusEngines, ANoteAfterAPauseOpensAlikeInBothBuilds)
{
    const std::vector<Note> notes = {{196.0, 0.3, 0.3}, {0.0, 0.0, 0.5}, {65.4, 0.3, 0.3}};
    const std::vector<double> live = levels(octaveAlone<float>(notes), 38400, 48000.0);       // from 0.8 s on
    const std::vector<double> render = levels(octaveAlone<double>(notes), 153600, 192000.0);  // the same at 4 x 48 kHz
    expectAlike(live, render, 30);
}
