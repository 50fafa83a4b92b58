// The chromatic tuner: its note table, preset block and parameters, the detector on steady tones
// and on plucked guitar strings, the silence switch with and without a panel, damaged blocks.
#include "ovxGolden.h"
#include "toolsTestSupport.h"
#include "utl_tuner.h"

#include <cmath>
#include <limits>

namespace
{
template <typename B>
class TunerTest : public ::testing::Test
{
protected:
    using T = typename B::Sample;
    using Tuner = utl_tuner<T, B::QualityMode>;

    ToolRig<B> rig{44100.0f};
    StubPanel panel;

    // A prepared tuner with a panel, as the editor shows it.
    std::unique_ptr<Tuner> tunerWithPanel()
    {
        auto tuner = rig.template create<utl_tuner>("utl_tuner");
        tuner->setPanel(&panel);
        tuner->prepare();
        return tuner;
    }
    std::vector<T> run(Tuner& tuner, const std::vector<double>& in, int block = 256)
    {
        return runModule(tuner, {in}, block)[0];
    }
    double rate() { return rig.moduleRate(); }
};
TYPED_TEST_SUITE(TunerTest, BothBuilds);

}  // namespace

// The tuner reads every open string of a guitar in standard tuning, plucked in tune and 5 and 20
// cents off either way, clean and with white noise 30 dB below the string's RMS.
//
// Resolution: the detector places each upward zero crossing of the band-passed string between two
// samples by linear interpolation and smooths the frequency by 0.9 per crossing. After a pluck the
// reading first follows the band pass as the spectrum retunes it (every 16384 samples: at 0.37 s at
// 44.1 kHz, with a jump of up to 40 cents) and then settles within about 40 crossings, which the low
// E needs half a second for. From 1.2 s after the pluck every reading lies within 1 cent of the
// true deviation, clean and with noise (the worst measured is 0.5 cents, the low E string at 1.2 s
// still settling; from 1.4 s on all lie within 0.2 cents), and shows the string's note.
TYPED_TEST(TunerTest, PluckedStringsReadTheirNoteAndCents)
{
    auto tuner = this->tunerWithPanel();
    const double fs = this->rate();
    const std::size_t step = static_cast<std::size_t>(0.2 * fs);
    for (const PluckCase& c : everyPluckCase())
    {
        SCOPED_TRACE(c.label());
        playInSteps(*tuner, c.signal(fs, 8 * step), step, 6 * step, fs, [&](double seconds) {
            EXPECT_EQ(tuner->noteIndex(), kStandardTuning[c.string].note) << "at " << seconds << " s";
            EXPECT_NEAR(static_cast<double>(tuner->cents()), c.offset, 1.0) << "at " << seconds << " s";
        });
    }
}

// Names as a player reads them: the octave number changes at C, so that A 4 is the 440 Hz
// reference, middle C (261.63 Hz) is C 4, the guitar's low E string (82.41 Hz) is E 2 and the
// table's first entries A 0, A# 0 and B 0 lie below C 1 (32.70 Hz).
TEST(TunerNoteTable, WorkedNotes)
{
    struct Row
    {
        int index;
        const char* name;
        double at440;
        double at432;
    };
    const Row rows[] = {
        {0, "A 0", 27.5, 27.0},           {2, "B 0", 30.8677, 30.3064},    {3, "C 1", 32.7032, 32.1086},
        {19, "E 2", 82.4069, 80.9086},    {24, "A 2", 110.0, 108.0},       {29, "D 3", 146.8324, 144.1631},
        {39, "C 4", 261.6256, 256.8687}, {43, "E 4", 329.6276, 323.6343}, {47, "G# 4", 415.3047, 407.7537},
        {48, "A 4", 440.0, 432.0},        {50, "B 4", 493.8833, 484.9036}, {51, "C 5", 523.2511, 513.7374},
        {58, "G 5", 783.9909, 769.7365},  {95, "G# 8", 6644.8752, 6524.0592},
    };
    ovxNote at440[OVX_NOTE_COUNT], at432[OVX_NOTE_COUNT];
    buildNoteTable(at440, 440.0);
    buildNoteTable(at432, 432.0);
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(at440[r.index].name, r.name);
        EXPECT_STREQ(at432[r.index].name, r.name);
        EXPECT_NEAR(at440[r.index].frequency, r.at440, 5e-5 * r.at440);
        EXPECT_NEAR(at432[r.index].frequency, r.at432, 5e-5 * r.at432);
    }
    EXPECT_NEAR(at440[48].frequency, 440.0, 1e-12);  // the reference itself
    for (int i = 1; i < OVX_NOTE_COUNT; ++i)
        EXPECT_NEAR(at440[i].frequency / at440[i - 1].frequency, std::pow(2.0, 1.0 / 12.0), 1e-12);
}

TEST(TunerNoteTable, NearestNoteAndCents)
{
    ovxNote table[OVX_NOTE_COUNT];
    buildNoteTable(table, 440.0);
    const double midwayHz = (table[48].frequency + table[49].frequency) / 2;  // 453.0819 Hz
    const double border = std::sqrt(table[48].frequency * table[49].frequency);  // 452.8930 Hz, a quarter tone up
    struct Row
    {
        const char* label;
        double f;
        int note;
        double cents;
    };
    const Row rows[] = {
        {"exactly A 4", 440.0, 48, 0.0},
        {"10 cents above A 4", 440.0 * std::pow(2.0, 10.0 / 1200), 48, 10.0},
        {"30 cents below A# 4", table[49].frequency * std::pow(2.0, -30.0 / 1200), 49, -30.0},
        // The nearest note in pitch: never more than a quarter tone (50 cents) away.
        {"a quarter tone above A 4 (less a hair): A 4", border - 0.01, 48, 1200 * std::log2((border - 0.01) / 440.0)},
        {"a hair above the quarter tone: A# 4", border + 0.01, 49, 1200 * std::log2((border + 0.01) / table[49].frequency)},
        {"midway in Hz is past the quarter tone: A# 4", midwayHz, 49, 1200 * std::log2(midwayHz / table[49].frequency)},
        {"240 Hz: B 3, 49.4 cents flat (not A# 3 +50.6)", 240.0, 38, 1200 * std::log2(240.0 / table[38].frequency)},
        {"below the first note", 20.0, 0, 1200 * std::log2(20.0 / 27.5)},
        {"above the last note", 8000.0, 95, 1200 * std::log2(8000.0 / table[95].frequency)},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.label);
        const int n = ovxNearestNote(table, r.f);
        EXPECT_EQ(n, r.note);
        EXPECT_EQ(ovxNearestNote(table, static_cast<float>(r.f)), r.note);
        EXPECT_NEAR(ovxCentsFrom(r.f, table[n].frequency), r.cents, 1e-9);
        EXPECT_NEAR(ovxCentsFrom(static_cast<float>(r.f), static_cast<float>(table[n].frequency)), r.cents, 2e-3);
    }
}

TYPED_TEST(TunerTest, PresetBlockByteForByte)
{
    auto tuner = this->rig.template create<utl_tuner>("utl_tuner");
    Bytes block = presetBlockOf(*tuner);
    ASSERT_EQ(block.size(), 44u);
    EXPECT_EQ(valueAt<double>(block, 0), 440.0);
    EXPECT_EQ(valueAt<std::int32_t>(block, 8), 0);
    for (std::size_t i = 12; i < 44; ++i)
        EXPECT_EQ(block[i], 0) << i;

    // A full block is taken as it is; without data only the reference and the switch return.
    Bytes stored(44);
    for (std::size_t i = 0; i < stored.size(); ++i)
        stored[i] = static_cast<unsigned char>(0x40 + i);
    putValue<double>(stored, 0, 415.3);
    putValue<std::int32_t>(stored, 8, 2006);
    ASSERT_TRUE(tuner->setPresetBlock(stored.data(), 44));
    EXPECT_EQ(presetBlockOf(*tuner), stored);
    bool silence = false;
    EXPECT_TRUE(tuner->getBool(OVX_PARAM_TUNER_SILENCE, &silence));
    EXPECT_TRUE(silence) << "the switch reads from the block at once";
    ASSERT_TRUE(tuner->setPresetBlock(nullptr, 0));
    Bytes reset = stored;
    putValue<double>(reset, 0, 440.0);
    putValue<std::int32_t>(reset, 8, 0);
    EXPECT_EQ(presetBlockOf(*tuner), reset);

    // Four bytes more are acceptable and only the block is taken; a shorter block writes its length.
    EXPECT_TRUE(tuner->isPresetSizeAcceptable(44));
    EXPECT_TRUE(tuner->isPresetSizeAcceptable(48));
    EXPECT_FALSE(tuner->isPresetSizeAcceptable(49));
    Bytes longer(48, 0x11);
    ASSERT_TRUE(tuner->setPresetBlock(longer.data(), 48));
    EXPECT_EQ(presetBlockOf(*tuner), Bytes(longer.begin(), longer.begin() + 44));
    ASSERT_TRUE(tuner->setPresetBlock(stored.data(), 10));
    Bytes partly(longer.begin(), longer.begin() + 44);
    std::copy(stored.begin(), stored.begin() + 10, partly.begin());
    EXPECT_EQ(presetBlockOf(*tuner), partly);
}

// The tuner's settings, with its block grown by the four bytes it accepts, come back from a program
// chunk and from a bank whole.
TYPED_TEST(TunerTest, SettingsSurviveProgramsAndBanks)
{
    Bytes block(44);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(3 * i + 1);
    putValue<double>(block, 0, 432.0);
    putValue<std::int32_t>(block, 8, 2006);
    expectBlockSurvivesChunkAndBank(this->rig, "utl_tuner", block, 4);
    float reference = 0;
    EXPECT_TRUE(this->rig.engine.modules().back()->getFloat(OVX_PARAM_TUNER_REFERENCE, &reference));
    EXPECT_EQ(reference, 432.0f);
}

TYPED_TEST(TunerTest, ParametersAnswerWhatTheyHandle)
{
    auto tuner = this->tunerWithPanel();
    // Sets: the switches, the reference and the name selector are taken; read-outs are not settable.
    EXPECT_TRUE(tuner->setBool(OVX_PARAM_TUNER_SILENCE, false));
    EXPECT_TRUE(tuner->setBool(OVX_PARAM_TUNER_FEATURE2, true));
    EXPECT_TRUE(tuner->setFloat(OVX_PARAM_TUNER_REFERENCE, 440.0f));
    EXPECT_TRUE(tuner->setInt(OVX_PARAM_TUNER_NAME_SELECT, 48));
    for (int id : {OVX_PARAM_TUNER_CENTS, OVX_PARAM_TUNER_NOTE, OVX_PARAM_TUNER_CLARITY, 0, 28, 212, 999})
        EXPECT_FALSE(tuner->setFloat(id, 1.0f)) << id;

    // Gets: every read-out and setting answers 1 and writes its own type.
    bool b = true;
    int i = -7;
    float f = -7.0f;
    EXPECT_TRUE(tuner->getBool(OVX_PARAM_TUNER_SILENCE, &b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(tuner->getBool(OVX_PARAM_TUNER_FEATURE2, &b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(tuner->getInt(OVX_PARAM_TUNER_NOTE, &i));
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(tuner->getFloat(OVX_PARAM_TUNER_CENTS, &f));
    EXPECT_EQ(f, 0.0f);
    EXPECT_TRUE(tuner->getFloat(OVX_PARAM_TUNER_CLARITY, &f));
    EXPECT_EQ(f, 0.0f);
    EXPECT_TRUE(tuner->getFloat(OVX_PARAM_TUNER_REFERENCE, &f));
    EXPECT_EQ(f, 440.0f);
    for (int id : {OVX_PARAM_TUNER_NAME_SELECT, 0, 28, 212, 999})
    {
        f = -7.0f;
        EXPECT_FALSE(tuner->getFloat(id, &f)) << id;
        EXPECT_EQ(f, -7.0f) << id;
    }
}

TYPED_TEST(TunerTest, NoteNamesAreGivenOncePerChoice)
{
    auto tuner = this->tunerWithPanel();
    struct Row
    {
        int selector;
        const char* name;
    };
    // Out-of-range choices are held to the table.
    const Row rows[] = {{48, "A 4"}, {19, "E 2"}, {0, "A 0"}, {95, "G# 8"}, {-3, "A 0"}, {96, "G# 8"}, {100000, "G# 8"}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.selector);
        ASSERT_TRUE(tuner->setInt(OVX_PARAM_TUNER_NAME_SELECT, r.selector));
        wxString name = "x";
        EXPECT_TRUE(tuner->getString(OVX_PARAM_TUNER_NAME, &name));
        EXPECT_EQ(name, r.name);
        EXPECT_TRUE(tuner->getString(OVX_PARAM_TUNER_NAME, &name));
        EXPECT_EQ(name, "") << "a second query without a new choice names nothing";
    }
    wxString other = "x";
    EXPECT_FALSE(tuner->getString(OVX_PARAM_TUNER_CENTS, &other));
    EXPECT_EQ(other, "x");
}

TYPED_TEST(TunerTest, ReferenceRebuildsTheTableAtOnceWithinItsRange)
{
    auto tuner = this->tunerWithPanel();
    struct Row
    {
        float set;
        double used;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Row rows[] = {{432.0f, 432.0}, {466.16f, 466.16f}, {220.0f, 220.0}, {880.0f, 880.0}, {10.0f, 220.0},
                        {-440.0f, 220.0}, {1e30f, 880.0}, {nan, 220.0}, {std::numeric_limits<float>::infinity(), 220.0}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.set);
        ASSERT_TRUE(tuner->setFloat(OVX_PARAM_TUNER_REFERENCE, r.set));
        EXPECT_NEAR(tuner->note(48).frequency, r.used, 1e-12);
        EXPECT_STREQ(tuner->note(48).name, "A 4");
        float reading = 0;
        EXPECT_TRUE(tuner->getFloat(OVX_PARAM_TUNER_REFERENCE, &reading));
        EXPECT_EQ(reading, static_cast<float>(r.used));
        const double stored = tuner->presetBlock().reference;
        if (std::isnan(r.set))
        {
            EXPECT_TRUE(std::isnan(stored));
        }
        else
        {
            EXPECT_EQ(stored, static_cast<double>(r.set)) << "the block holds what was set";
        }
    }
}

// Steady tones at 0.5 through a tuner with a panel (the worked cases): 440 Hz settles on A 4 with a
// clear spectrum. 1000 Hz lies above the 800 Hz the smoothed pitch may reach: each step takes a
// tenth of the tone, and the first step that would pass 800 Hz is dropped, so the pitch stops
// between 777.8 Hz (where 0.1 x 1000 + 0.9 x p reaches 800) and 800 Hz, read as G 4 (783.99 Hz);
// from 80 Hz with ideal crossings that is 1000 - 920 x 0.9^14 = 789.5 Hz, here the band pass's
// settling moves it within that span.
TYPED_TEST(TunerTest, SteadyTones)
{
    auto tuner = this->tunerWithPanel();
    const double fs = this->rate();
    // Silence from the start: no crossings, nothing in the spectrum.
    this->run(*tuner, std::vector<double>(static_cast<std::size_t>(fs / 2), 0.0));
    EXPECT_EQ(tuner->noteIndex(), 0);
    EXPECT_EQ(tuner->cents(), 0);
    EXPECT_EQ(tuner->clarity(), 0);
    EXPECT_EQ(tuner->bandPassCentre(), 10);
    EXPECT_EQ(tuner->smoothedFrequency(), 80);

    this->run(*tuner, ovxTestSignals::sine(440.0, 0.5, fs, static_cast<std::size_t>(fs)));
    EXPECT_EQ(tuner->noteIndex(), 48);
    EXPECT_NEAR(static_cast<double>(tuner->cents()), 0.0, 0.01);
    EXPECT_NEAR(static_cast<double>(tuner->coarseFrequency()), 440.0, fs / 16384);
    EXPECT_GT(static_cast<double>(tuner->clarity()), 1.5);

    // 240 Hz lies 6.92 Hz above A# 3 and 6.94 Hz below B 3, but a quarter tone is a ratio: it
    // reads B 3, 49.4 cents flat.
    this->run(*tuner, ovxTestSignals::sine(240.0, 0.5, fs, static_cast<std::size_t>(2 * fs)));
    EXPECT_EQ(tuner->noteIndex(), 38);
    EXPECT_NEAR(static_cast<double>(tuner->cents()), 1200 * std::log2(240.0 / 246.9417), 0.1);

    this->run(*tuner, ovxTestSignals::sine(440.0, 0.5, fs, static_cast<std::size_t>(fs)));
    tuner->unprepare();
    tuner->prepare();
    EXPECT_EQ(tuner->noteIndex(), 48) << "a prepare keeps the last reading";
    for (int second = 0; second < 2; ++second)
    {
        this->run(*tuner, ovxTestSignals::sine(1000.0, 0.5, fs, static_cast<std::size_t>(fs)));
        EXPECT_EQ(tuner->noteIndex(), 58);
        EXPECT_GT(static_cast<double>(tuner->smoothedFrequency()), 777.7);
        EXPECT_LE(static_cast<double>(tuner->smoothedFrequency()), 800.0);
    }
}

// A steady tone reads steadily at every host rate in both builds. The spectrum's frame spans 16384
// host samples (0.37 s at 44.1 kHz, 0.17 s at 96 kHz) with its bins the host rate / 16384 apart, so
// the coarse fundamental lies within a bin of the tone and the band pass stays on it; A2 10 cents
// flat (109.37 Hz) at 96 kHz lies between two bins of a frame taken at four times the host rate
// (93.8 and 117.2 Hz, 23.4 Hz apart), whose band pass went from one to the other from frame to
// frame and swung the reading between -41 and +17 cents for as long as the tone lasted.
TYPED_TEST(TunerTest, SteadyToneReadsSteadilyAtEveryHostRate)
{
    struct Case
    {
        float host;
        double frequency;  // A2 and the cents off it
        double cents;
    };
    const Case cases[] = {{44100.0f, 110.0, -10.0}, {48000.0f, 110.0, 10.0}, {96000.0f, 110.0, -10.0},
                          {96000.0f, 110.0, 40.0},  {96000.0f, 110.0, -40.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.host << " Hz, " << c.cents << " cents");
        ToolRig<TypeParam> at(c.host);
        auto tuner = at.template create<utl_tuner>("utl_tuner");
        tuner->setPanel(&this->panel);
        tuner->prepare();
        const double fs = at.moduleRate();
        const double f = c.frequency * std::pow(2.0, c.cents / 1200.0);
        const std::size_t step = static_cast<std::size_t>(0.1 * fs);
        playInSteps(*tuner, ovxTestSignals::sine(f, 0.25, fs, 30 * step), step, 15 * step, fs, [&](double seconds) {
            EXPECT_EQ(tuner->noteIndex(), 24) << "at " << seconds << " s";
            EXPECT_NEAR(static_cast<double>(tuner->cents()), c.cents, 1.0) << "at " << seconds << " s";
            EXPECT_NEAR(static_cast<double>(tuner->coarseFrequency()), f, c.host / 16384.0) << "at " << seconds << " s";
        });
    }
}

// What a chain carries while nothing is played is the engine's anti-denormal noise (at most 5e-18,
// the same values in every host block, so that with blocks of 256 frames it repeats 172 times a
// second at 44.1 kHz), and that is silence: no note is named on it. The low E rings 10 cents sharp
// for 1.5 s and a gate mutes it over 20 ms into digital silence: the first spectrum frame that
// holds silence alone (ending at 2.23 s) finds no peak, so the clarity is 0 and the panel names
// nothing, and the note stays the string's; from then on the readings stand still, past the 5 s the engine runs the chain on after
// the input fell silent, as for any silence, at what the string read. The noise's block period read
// as a pitch gave F 3, 34 cents flat, with a clarity of 4.7, and was left showing when the engine
// stopped; and the band pass rings on at its own centre for a while after its input stops, whose
// periods are no string's (they left the reading 2.9 cents from the string's here, and 11 cents
// from the A string's +10 cut off at 44.1 kHz).
TYPED_TEST(TunerTest, SilenceAfterAStringNamesNoNote)
{
    auto* tuner = appendWithPanel<typename TestFixture::Tuner>(this->rig, "utl_tuner", this->panel);
    ASSERT_NE(tuner, nullptr);
    const double host = 44100.0;
    const std::vector<double> in = stringThenSilence(82.4069 * std::pow(2.0, 10.0 / 1200), host, 1.5, 8.0, 1u);
    float held = std::numeric_limits<float>::quiet_NaN();
    playThroughEngine(this->rig.engine, in, 256, 4410, static_cast<std::size_t>(1.4 * host), host, [&](double seconds) {
        EXPECT_EQ(tuner->noteIndex(), 19) << "at " << seconds << " s";
        if (seconds < 2.3)
            return;
        if (std::isnan(held))
        {
            held = static_cast<float>(tuner->cents());
            EXPECT_NEAR(held, 10.0, 1.0) << "the string's reading";
        }
        EXPECT_EQ(tuner->clarity(), 0) << "at " << seconds << " s";
        EXPECT_EQ(static_cast<float>(tuner->cents()), held) << "at " << seconds << " s";
    });
}

// The detector works while the tuner has a panel and rests without one; the silence switch mutes
// whenever it is on, panel or not, and the signal otherwise passes bit for bit.
TYPED_TEST(TunerTest, SilenceSwitchAndPanel)
{
    using T = typename TestFixture::T;
    auto tuner = this->rig.template create<utl_tuner>("utl_tuner");
    tuner->prepare();
    const double fs = this->rate();
    const std::vector<double> tone = ovxTestSignals::sine(440.0, 0.5, fs, static_cast<std::size_t>(fs / 2));
    std::vector<T> expected(tone.begin(), tone.end());

    EXPECT_EQ(this->run(*tuner, tone), expected);
    EXPECT_EQ(tuner->smoothedFrequency(), T(80)) << "no panel: the detector rests";
    tuner->setPanel(&this->panel);
    EXPECT_EQ(this->run(*tuner, tone), expected);
    EXPECT_EQ(tuner->noteIndex(), 48);

    for (bool withPanel : {true, false})
    {
        SCOPED_TRACE(withPanel ? "with a panel" : "without a panel");
        tuner->setPanel(withPanel ? &this->panel : nullptr);
        ASSERT_TRUE(tuner->setBool(OVX_PARAM_TUNER_SILENCE, true));
        for (T v : this->run(*tuner, tone))
            ASSERT_EQ(v, T(0));
        ASSERT_TRUE(tuner->setBool(OVX_PARAM_TUNER_SILENCE, false));
        EXPECT_EQ(this->run(*tuner, tone), expected);
    }

    // A stored switch takes effect at the next prepare, with two channels too.
    Bytes block = presetBlockOf(*tuner);
    putValue<std::int32_t>(block, 8, 2006);
    tuner->setPresetBlock(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(this->run(*tuner, tone), expected);
    tuner->unprepare();
    tuner->prepare();
    const auto both = runModule(*tuner, {tone, tone});
    for (const auto& channel : both)
        for (T v : channel)
            ASSERT_EQ(v, T(0));
}

// Damaged blocks and hostile input: the tuner's table stays sound, its readings finite, and its
// detector recovers from samples that are not finite numbers or far beyond full scale.
TYPED_TEST(TunerTest, DamagedBlocksAndInput)
{
    const double fs = this->rate();
    const std::vector<double> tone = ovxTestSignals::sine(440.0, 0.5, fs, static_cast<std::size_t>(fs));
    const double words[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), 1e-310, 1e300, -1e300, -440.0, 0.0, 52.0};
    for (double reference : words)
        for (std::int32_t silence : {0, 2006, -1, 0x7fffffff})
        {
            SCOPED_TRACE(testing::Message() << "reference " << reference << ", switch " << silence);
            auto tuner = this->rig.template create<utl_tuner>("utl_tuner");
            Bytes block = presetBlockOf(*tuner);
            putValue<double>(block, 0, reference);
            putValue<std::int32_t>(block, 8, silence);
            tuner->setPresetBlock(block.data(), static_cast<int>(block.size()));
            tuner->setPanel(&this->panel);
            tuner->prepare();
            for (int k = 0; k < OVX_NOTE_COUNT; ++k)
                ASSERT_TRUE(tuner->note(k).frequency >= 220.0 / 16 && tuner->note(k).frequency <= 880.0 * 16);
            const auto out = this->run(*tuner, tone);
            EXPECT_EQ(out.back() == 0, silence == 2006);
            float f = 0;
            for (int id : {OVX_PARAM_TUNER_CENTS, OVX_PARAM_TUNER_CLARITY, OVX_PARAM_TUNER_REFERENCE})
            {
                ASSERT_TRUE(tuner->getFloat(id, &f));
                ASSERT_TRUE(std::isfinite(f)) << id;
            }
            int note = -1;
            ASSERT_TRUE(tuner->getInt(OVX_PARAM_TUNER_NOTE, &note));
            EXPECT_TRUE(note >= 0 && note < OVX_NOTE_COUNT);
        }

    auto tuner = this->tunerWithPanel();
    std::vector<double> hostile = tone;
    for (std::size_t i = 1000; i < 1100; ++i)
        hostile[i] = i % 3 == 0 ? std::numeric_limits<double>::quiet_NaN()
                     : i % 3 == 1 ? std::numeric_limits<double>::infinity()
                                  : 1e30;
    this->run(*tuner, hostile);
    this->run(*tuner, tone);
    EXPECT_EQ(tuner->noteIndex(), 48);
    EXPECT_NEAR(static_cast<double>(tuner->cents()), 0.0, 0.5);
    EXPECT_TRUE(std::isfinite(static_cast<double>(tuner->clarity())));
}

// What the panel shows over three plucks (E 2 in tune, G 3 12 cents sharp, B 3 7 cents flat, 1.5 s
// each, ovxTestSignals::pluckedString at 0.5 with seeds 1, 2 and 3, played at 44.1 kHz into the
// engine's chain with the tuner and its panel): note, cents and clarity every 10 ms, and the audio,
// which passes unchanged.
TYPED_TEST(TunerTest, GoldenReadings)
{
    using T = typename TestFixture::T;
    auto& engine = this->rig.engine;
    engine.insertModuleLast(engine.getStockIndex("utl_tuner"));
    auto* tuner = dynamic_cast<typename TestFixture::Tuner*>(engine.modules().back());
    ASSERT_NE(tuner, nullptr);
    tuner->setPanel(&this->panel);
    std::vector<double> in;
    const double host = 44100.0;
    const struct
    {
        double f;
        std::uint32_t seed;
    } plucks[] = {{82.4069, 1u}, {195.9977 * std::pow(2.0, 12.0 / 1200), 2u}, {246.9417 * std::pow(2.0, -7.0 / 1200), 3u}};
    for (const auto& p : plucks)
    {
        const std::vector<double> one = ovxTestSignals::pluckedString(p.f, 0.5, host, static_cast<std::size_t>(1.5 * host), p.seed);
        in.insert(in.end(), one.begin(), one.end());
    }
    ToolRig<TypeParam> empty(44100.0f);  // the same engine without the tuner
    std::vector<float> readings;
    std::vector<float> l(441), r(441), l0(441), r0(441);
    double worst = 0;
    for (std::size_t at = 0; at + 441 <= in.size(); at += 441)
    {
        for (std::size_t i = 0; i < 441; ++i)
            l[i] = r[i] = l0[i] = r0[i] = static_cast<float>(in[at + i]);
        float* io[2] = {l.data(), r.data()};
        engine.processReplacing(io, io, 441);
        float* io0[2] = {l0.data(), r0.data()};
        empty.engine.processReplacing(io0, io0, 441);
        if (at > static_cast<std::size_t>(host))  // past the engine's and the module's fades
            for (std::size_t i = 0; i < 441; ++i)
                worst = std::max(worst, std::fabs(static_cast<double>(l[i]) - l0[i]));
        readings.push_back(static_cast<float>(tuner->noteIndex()));
        readings.push_back(static_cast<float>(tuner->cents()));
        readings.push_back(static_cast<float>(tuner->clarity()));
    }
    EXPECT_EQ(worst, 0.0) << "the tuner changed the sound";
    EXPECT_TRUE(ovxMatchesGolden(std::string("tools/utl_tuner_readings_") + (sizeof(T) == 4 ? "float" : "double"),
                                 readings, 1e-3));
}
