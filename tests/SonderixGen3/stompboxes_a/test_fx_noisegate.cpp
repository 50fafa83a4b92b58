// Four-stage noise gate: thresholds, the coefficient tables at their ends and the closing frequency
// of Range, the envelopes' time constants, closing and opening, Learn, the audition (a panel action
// only), the meters, the block, golden outputs and damaged blocks.

#include "fx_noisegate.h"
#include "stompbox_test_support.h"

#include <cmath>
#include <complex>

using namespace stompbox_test;

namespace
{
template <typename T>
class FxNoisegate : public ::testing::Test
{
protected:
    using Gate = fx_noisegate<T, ovxQualityMode<T>>;
    using Filter = ovxcGenfilter<T, ovxQualityMode<T>>;

    std::unique_ptr<Gate> prepared(Rig<T>& rig)
    {
        auto module = rig.template create<Gate>("fx_noisegate");
        module->prepare();
        return module;
    }
    // The gate's rate in this build at the host rate.
    static double rate(double host) { return ovxQualityMode<T> ? 4.0 * host : host; }

    // The coefficients a filter of this build designs for the settings.
    static std::vector<double> design(double fs, int type, double frequency, double gainDb)
    {
        Filter f(1, 44100);
        f.setSampleRate(T(fs));
        f.setType(type);
        f.setQ(T(0.5f));
        f.setFrequency(T(frequency));
        f.setGainDb(T(gainDb));
        T c[5];
        f.copyBiquad(c);
        return {double(c[0]), double(c[1]), double(c[2]), double(c[3]), double(c[4])};
    }
    static std::vector<double> entry(const Gate& g, int stage, int k)
    {
        const T* c = g.table[stage][k];
        return {double(c[0]), double(c[1]), double(c[2]), double(c[3]), double(c[4])};
    }
};
TYPED_TEST_SUITE(FxNoisegate, ovxSampleTypes);

void expectCoefficients(const std::vector<double>& got, const std::vector<double>& expected, double tolerance)
{
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(got[i], expected[i], tolerance) << "coefficient " << i;
}
}  // namespace

TYPED_TEST(FxNoisegate, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Gate>("fx_noisegate");
    ovxBytes expected(176, 0);
    const float fields[12] = {10.0f, 1.0f, 1.0f, 3500.0f, 2.0f, 2.0f, 2.0f, 2.0f, -16.0f, -16.0f, -16.0f, 0.0f};
    for (std::size_t i = 0; i < 12; ++i)
        ovxPutFloat(expected, 4 * i, fields[i]);
    EXPECT_EQ(ovxPresetBlockOf(*module), expected);
    // The meters read an open gate and no audition before the first prepare.
    float level = 0.0f;
    EXPECT_FALSE(module->getFloat(OVX_PARAM_GATE_LEVEL1, &level));
    EXPECT_EQ(level, 1.0f);
    bool auditioning = true;
    EXPECT_FALSE(module->getBool(OVX_PARAM_GATE_AUDITION, &auditioning));
    EXPECT_FALSE(auditioning);
}

// Thresholds: floor x 1000^(knob / 10), 60 dB over the knob's travel.
TYPED_TEST(FxNoisegate, ThresholdsAtTheirWorkedValues)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    EXPECT_NEAR(module->threshold[0], 0.000398, 1e-6);
    EXPECT_NEAR(module->threshold[1], 0.00119, 1e-5);
    struct Case
    {
        float knob;
        double stage1, others;
    };
    for (const Case& c : {Case{0.0f, 0.0001, 0.0003}, Case{10.0f, 0.1, 0.3}, Case{5.0f, 0.0031623, 0.0094868}})
    {
        SCOPED_TRACE(c.knob);
        for (int i = 0; i < 4; ++i)
            module->setFloat(OVX_PARAM_GATE_THRESHOLD1 + i, c.knob);
        EXPECT_NEAR(module->threshold[0], c.stage1, c.stage1 * 1e-5);
        for (int i = 1; i < 4; ++i)
            EXPECT_NEAR(module->threshold[i], c.others, c.others * 1e-5);
        EXPECT_NEAR(module->reciprocal[0], 1.0 / c.stage1, 1e-4 / c.stage1);
    }
}

// The closing frequency of stage 1 at a Range and a host rate, as the gate computes it (single
// precision); both engines close at it.
float closingFrequency(float range, float sr)
{
    float d = (std::exp(((10.0f - range) * 0.1f) * 4.5f) - 1.0f) / (std::exp(4.5f) - 1.0f);
    d = d > 0.0f ? (d < 1.0f ? d : 1.0f) : 0.0f;
    return std::max(d * sr * 0.5f, 1000.0f);
}

TEST(FxNoisegateRange, ClosingFrequencyAtItsWorkedValues)
{
    struct Case
    {
        float range;
        double f0;
    };
    for (const Case& c : {Case{10.0f, 1000.0}, Case{8.0f, 1000.0}, Case{6.0f, 1251.0}, Case{5.0f, 2103.0},
                          Case{4.0f, 3438.0}, Case{2.0f, 8818.0}, Case{0.0f, 22050.0}, Case{14.0f, 1000.0},
                          Case{-3.0f, 22050.0}})
    {
        EXPECT_NEAR(closingFrequency(c.range, 44100.0f), c.f0, 1.0) << c.range;
    }
}

// ---- stage 1 in both engines -------------------------------------------------------------------

namespace
{
// The corner of stage-1 entry k as the table lays it out over the host's band, held where the
// filter holds it (0.49 of the host's rate).
double hostCorner(float range, double host, int k)
{
    const double f0 = closingFrequency(range, static_cast<float>(host));
    return std::min(f0 + k * (host * 0.5 - f0) / 1000.0, 0.49 * host);
}

// The corner at `rate` of the low pass that plays as the one at corner fc at the host's rate: the
// same analog low pass, warped onto each rate.
double cornerAt(double rate, double host, double fc)
{
    return rate == host ? fc : std::atan(std::tan(M_PI * fc / host) * host / rate) * rate / M_PI;
}

// The low pass of Q 0.5 at corner fc designed at the host's rate, at f: a double real pole taken
// through the bilinear transform, |H| = 1 / (1 + (tan(pi f / fs) / tan(pi fc / fs))^2), in dB.
double hostLowPassDb(double host, double fc, double f)
{
    const double r = std::tan(M_PI * f / host) / std::tan(M_PI * fc / host);
    return -20.0 * std::log10(1.0 + r * r);
}

// |H| in dB at f of a stage-1 table entry of a gate of build T at host rate `host` and Range `range`.
template <typename T>
class Stage1Table
{
public:
    Stage1Table(double host, float range) : m_rate(ovxQualityMode<T> ? 4.0 * host : host), m_rig(float(host))
    {
        m_gate = m_rig.template create<fx_noisegate<T, ovxQualityMode<T>>>("fx_noisegate");
        m_gate->prepare();
        m_gate->setFloat(OVX_PARAM_GATE_RANGE, range);
    }
    ~Stage1Table() { m_gate->unprepare(); }
    double db(int k, double f) const
    {
        const T* c = m_gate->table[0][k];
        const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / m_rate);
        const std::complex<double> num = double(c[0]) + double(c[1]) * z1 + double(c[2]) * z1 * z1;
        const std::complex<double> den = 1.0 + double(c[3]) * z1 + double(c[4]) * z1 * z1;
        return 20.0 * std::log10(std::abs(num / den));
    }

private:
    double m_rate;
    Rig<T> m_rig;
    std::unique_ptr<fx_noisegate<T, ovxQualityMode<T>>> m_gate;
};
}  // namespace

// A gate position filters a render (the mix-down engine, four times the host's rate) as it filtered
// the part live: every entry of stage 1 plays the low pass the table names at the host's rate.
// Live that is the filter itself. The render's low pass is designed at its own rate and follows it
// within a fraction of a dB up to 5 kHz; in the stop band of a closing gate the live filter's zero
// at the host's Nyquist frequency cuts up to 3 dB deeper at 10 kHz than any low pass at four times
// the rate can, so there the render keeps within 3.5 dB of it. An open gate plays flat in both.
TEST(FxNoisegateEngines, Stage1PlaysTheHostBandInARender)
{
    struct Case
    {
        float range;
        int entry;
        double frequency;
        double renderDb;  // how far the render may play from the host's low pass
    };
    const Case cases[] = {
        // Range 10 closes to 1000 Hz; entry 99 is a stage at a tenth of its threshold.
        {10.0f, 0, 2000.0, 0.25},   {10.0f, 0, 5000.0, 0.75},   {10.0f, 0, 10000.0, 3.5},
        {10.0f, 99, 2000.0, 0.25},  {10.0f, 99, 5000.0, 0.75},  {10.0f, 99, 10000.0, 3.5},
        {10.0f, 499, 2000.0, 0.25}, {10.0f, 499, 5000.0, 0.25}, {10.0f, 499, 10000.0, 1.25},
        {10.0f, 999, 5000.0, 0.1},  {10.0f, 999, 10000.0, 0.1}, {10.0f, 999, 15000.0, 0.1},
        // Range 4 closes to about 3.4 kHz at 44.1 kHz; Range 0 never closes.
        {4.0f, 0, 2000.0, 0.25},    {4.0f, 0, 5000.0, 0.75},    {4.0f, 0, 10000.0, 3.5},
        {4.0f, 999, 10000.0, 0.1},  {0.0f, 0, 10000.0, 0.1},    {0.0f, 0, 15000.0, 0.1},
    };
    for (double host : {44100.0, 48000.0})
        for (float range : {10.0f, 4.0f, 0.0f})
        {
            const Stage1Table<float> live(host, range);
            const Stage1Table<double> render(host, range);
            for (const Case& c : cases)
            {
                if (c.range != range)
                    continue;
                SCOPED_TRACE(testing::Message() << "host " << host << " Hz, Range " << range << ", entry " << c.entry
                                                << " at " << c.frequency << " Hz");
                const double expected = hostLowPassDb(host, hostCorner(range, host, c.entry), c.frequency);
                EXPECT_NEAR(live.db(c.entry, c.frequency), expected, 0.02);
                EXPECT_NEAR(render.db(c.entry, c.frequency), expected, c.renderDb);
            }
        }
}

// Range sets the closing frequency of stage 1: entry 0 is the low pass at f0, entry 999 at the top
// of the host's band (in the mix-down engine the low passes at its rate that play as these); the
// cut stages go from 0.999 of their cut (entry 0) to flat (entry 999).
TYPED_TEST(FxNoisegate, TablesAtTheirEnds)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const double sr = TestFixture::rate(44100.0);
    for (float range : {10.0f, 6.0f, 4.0f, 2.0f})
    {
        SCOPED_TRACE(range);
        module->setFloat(OVX_PARAM_GATE_RANGE, range);
        const double f0 = cornerAt(sr, 44100.0, hostCorner(range, 44100.0, 0));
        const double top = cornerAt(sr, 44100.0, hostCorner(range, 44100.0, 999));
        expectCoefficients(TestFixture::entry(*module, 0, 0), TestFixture::design(sr, 4, f0, 0), 1e-6);
        expectCoefficients(TestFixture::entry(*module, 0, 999), TestFixture::design(sr, 4, top, 0), 1e-6);
    }
    // Range 0 never closes: every entry sits on the top of the band.
    module->setFloat(OVX_PARAM_GATE_RANGE, 0.0f);
    expectCoefficients(TestFixture::entry(*module, 0, 0), TestFixture::entry(*module, 0, 999), 0.0);

    expectCoefficients(TestFixture::entry(*module, 1, 0), TestFixture::design(sr, 1, 750, -15.984), 1e-6);
    expectCoefficients(TestFixture::entry(*module, 1, 999), TestFixture::design(sr, 1, 750, 0), 1e-12);
    expectCoefficients(TestFixture::entry(*module, 2, 0), TestFixture::design(sr, 2, 200, -15.984), 1e-6);
    // Stage 4's cut is 0 dB by default: flat at both ends while its meter still moves.
    expectCoefficients(TestFixture::entry(*module, 3, 0), TestFixture::design(sr, 1, 3500, 0), 1e-12);
    module->setFloat(OVX_PARAM_GATE_CUT4, -12.0f);
    expectCoefficients(TestFixture::entry(*module, 3, 0), TestFixture::design(sr, 1, 3500, -11.988), 1e-6);
    // A cut beyond the knobs' +-24 dB is held there.
    module->setFloat(OVX_PARAM_GATE_CUT2, -900.0f);
    expectCoefficients(TestFixture::entry(*module, 1, 0), TestFixture::design(sr, 1, 750, -23.976), 1e-6);
}

// The envelopes' time constants are the same in seconds at every rate.
TYPED_TEST(FxNoisegate, DecayFactorsKeepTheirTimeAtEveryRate)
{
    for (float host : {44100.0f, 96000.0f})
    {
        Rig<TypeParam> rig(host);
        auto module = this->prepared(rig);
        const double perReference = 44100.0 / TestFixture::rate(host);
        EXPECT_NEAR(module->decay[0], std::pow(0.999, perReference), 1e-7);
        EXPECT_NEAR(module->decay[1], std::pow(0.999, perReference), 1e-7);
        EXPECT_NEAR(module->decay[3], std::pow(0.999, perReference), 1e-7);
        EXPECT_NEAR(module->decay[2], std::pow(0.9998, perReference), 1e-7);
        EXPECT_EQ(module->sideFilters[0][0].type, OVX_FILTER_LOW_PASS);
        EXPECT_EQ(module->sideFilters[1][1].type, OVX_FILTER_BAND_PASS);
        EXPECT_NEAR(module->sideFilters[0][2].frequency, 200.0, 1e-4);
        EXPECT_NEAR(module->sideFilters[0][3].frequency, 3500.0, 1e-3);  // tuned to the custom frequency
    }
}

// A loud signal opens every stage (entry 999); silence after it closes them (entry 0).
TYPED_TEST(FxNoisegate, LoudSignalOpensAndSilenceCloses)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    ovxRunModule(*module, ovxTestSignals::silenceThenBurst(0.5, 0, 24000));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(module->stageGain[0][i], TypeParam(1)) << i;
    ovxRunModule(*module, std::vector<double>(static_cast<std::size_t>(2.0 * TestFixture::rate(48000.0)), 0.0));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_LT(module->stageGain[0][i], TypeParam(1e-3)) << i;
        float meter = 1.0f;
        EXPECT_FALSE(module->getFloat(OVX_PARAM_GATE_LEVEL1 + i, &meter));
        EXPECT_EQ(meter, float(module->stageGain[0][i]));
    }
    // A quiet tone far below the thresholds comes out of the closed stages low-passed at 1000 Hz.
    const auto closed = ovxRunModule(*module, ovxTestSignals::sine(5000.0, 1e-5, 48000.0, 9600));
    double peak = 0;
    for (std::size_t i = 4800; i < closed.size(); ++i)
        peak = std::max(peak, std::fabs(double(closed[i])));
    EXPECT_LT(peak, 0.3e-5);
}

TYPED_TEST(FxNoisegate, LearnSetsTheThresholdsFromThePresentLevel)
{
    Rig<TypeParam> rig(48000.0f);
    {
        // In silence every envelope is 0: Thresholds 1 to 3 read 0.25, Threshold 4 reads 0.5.
        auto module = this->prepared(rig);
        module->setFloat(OVX_PARAM_GATE_RANGE, 3.0f);
        EXPECT_TRUE(module->setBool(OVX_PARAM_GATE_LEARN, true));
        float read = 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            module->getFloat(OVX_PARAM_GATE_THRESHOLD1 + i, &read);
            EXPECT_EQ(read, 0.25f) << i;
        }
        module->getFloat(OVX_PARAM_GATE_THRESHOLD1 + 3, &read);
        EXPECT_EQ(read, 0.5f);
        module->getFloat(OVX_PARAM_GATE_RANGE, &read);
        EXPECT_EQ(read, 10.0f);
        bool learning = true;
        EXPECT_TRUE(module->getBool(OVX_PARAM_GATE_LEARN, &learning));
        EXPECT_FALSE(learning) << "a momentary button";
    }
    {
        // With a signal: stages 1 to 3 settle at the geometric mean of floor and 25 x the envelope,
        // stage 4 at 25 x the envelope.
        auto module = this->prepared(rig);
        ovxRunModule(*module, ovxTestSignals::silenceThenBurst(0.01, 0, 9600));
        TypeParam found[4];
        for (int i = 0; i < 4; ++i)
            found[i] = TypeParam(25) * std::max(module->envelope[0][i], module->envelope[1][i]);
        module->setBool(OVX_PARAM_GATE_LEARN, true);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(module->threshold[i], std::sqrt(module->thresholdFloor[i] * double(found[i])),
                        1e-4 * double(module->threshold[i]))
                << i;
        EXPECT_NEAR(module->threshold[3], double(found[3]), 1e-4 * double(found[3]));
        // Writes of 48 that are not a press change nothing.
        const ovxBytes before = ovxPresetBlockOf(*module);
        EXPECT_TRUE(module->setBool(OVX_PARAM_GATE_LEARN, false));
        EXPECT_TRUE(module->setFloat(OVX_PARAM_GATE_LEARN, 1.0f));
        EXPECT_EQ(ovxPresetBlockOf(*module), before);
    }
}

// The audition is the panel's action: a write of the custom frequency from automation, MIDI or a
// prepare only retunes stage 4. The panel's call plays the band stage 4 listens to for two seconds,
// to the end of the block in which they run out.
TYPED_TEST(FxNoisegate, OnlyThePanelStartsTheAudition)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    const double sr = TestFixture::rate(48000.0);
    EXPECT_TRUE(module->setFloat(OVX_PARAM_GATE_FREQUENCY, 2000.0f));
    bool auditioning = true;
    module->getBool(OVX_PARAM_GATE_AUDITION, &auditioning);
    EXPECT_FALSE(auditioning);
    EXPECT_EQ(module->auditionCountdown, -1);
    EXPECT_NEAR(module->sideFilters[0][3].frequency, 2000.0, 1e-3);

    module->auditionCustomFrequency();
    EXPECT_EQ(module->auditionCountdown, static_cast<std::int32_t>(2.0 * sr));
    module->getBool(OVX_PARAM_GATE_AUDITION, &auditioning);
    EXPECT_TRUE(auditioning);
    // The output is the band pass of stage 4's detector; stages and meters hold.
    const TypeParam meter = module->stageGain[0][2];
    typename TestFixture::Filter bandPass(1, 44100);
    bandPass.setSampleRate(TypeParam(sr));
    bandPass.setFrequency(TypeParam(2000));
    bandPass.setType(OVX_FILTER_BAND_PASS);
    bandPass.setQ(TypeParam(0.5f));
    const auto in = ovxTestSignals::sine(2000.0, 0.5, sr, 1024);
    const auto out = ovxRunModule(*module, in);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(double(out[i]), double(bandPass.processBiquad(TypeParam(in[i]), 0)), 1e-6) << i;
    EXPECT_EQ(module->stageGain[0][2], meter);

    // It lasts two seconds of samples at the module's rate, to the end of the block in which they
    // run out: one sample short it still runs, a block past the end it is over.
    const int remaining = module->auditionCountdown;
    ovxRunModule(*module, std::vector<double>(static_cast<std::size_t>(remaining - 1), 0.0), 4096);
    module->getBool(OVX_PARAM_GATE_AUDITION, &auditioning);
    EXPECT_TRUE(auditioning);
    ovxRunModule(*module, std::vector<double>(300, 0.0), 300);
    module->getBool(OVX_PARAM_GATE_AUDITION, &auditioning);
    EXPECT_FALSE(auditioning);
    EXPECT_EQ(module->auditionCountdown, -1);

    // A prepare ends one that runs.
    module->auditionCustomFrequency();
    module->unprepare();
    module->prepare();
    EXPECT_EQ(module->auditionCountdown, -1);
}

TYPED_TEST(FxNoisegate, AnswersAndSilentIds)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    float f = 42.0f;
    EXPECT_TRUE(module->getFloat(OVX_PARAM_GATE_SPARE, &f));
    EXPECT_EQ(f, 42.0f) << "47 writes nothing";
    EXPECT_TRUE(module->setFloat(OVX_PARAM_GATE_SPARE, 3.0f));
    for (int id : {44, 46, 49, 64, 79, 167, 173, 250, 256})
    {
        f = 42.0f;
        EXPECT_FALSE(module->getFloat(id, &f)) << id;
        EXPECT_EQ(f, 42.0f) << id;
        EXPECT_FALSE(module->setFloat(id, 1.0f)) << id;
    }
    module->setFloat(OVX_PARAM_GATE_CUT3, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(module->getFloat(OVX_PARAM_GATE_CUT3, &f));
    EXPECT_EQ(f, 0.5f);
}

TYPED_TEST(FxNoisegate, ResetWritesTheTwelveDefaultsOnly)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Gate>("fx_noisegate");
    const ovxBytes defaults = ovxPresetBlockOf(*module);
    module->setPresetBlock(ovxBytes(176, 0x77).data(), 176);
    module->setPresetBlock(nullptr, 0);
    const ovxBytes reset = ovxPresetBlockOf(*module);
    EXPECT_TRUE(std::equal(defaults.begin(), defaults.begin() + 48, reset.begin()));
    EXPECT_TRUE(std::all_of(reset.begin() + 48, reset.end(), [](unsigned char b) { return b == 0x77; }));
}

TYPED_TEST(FxNoisegate, BlockSurvivesProgramChunkAndBank)
{
    ovxBytes block(176);
    for (std::size_t i = 48; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i * 11);
    const float fields[12] = {7.0f, 1.0f, 1.0f, 900.0f, 3.0f, 1.5f, 4.0f, 6.5f, -16.0f, -10.0f, -20.0f, -6.0f};
    for (std::size_t i = 0; i < 12; ++i)
        ovxPutFloat(block, 4 * i, fields[i]);
    expectBlockSurvivesChunkAndBank<TypeParam>("fx_noisegate", block);
}

// Golden: the default gate, then Range 4, thresholds 8, 7, 7, 9, cuts -24, -8 and -10 dB at 1200 Hz.
TYPED_TEST(FxNoisegate, GoldenOutput)
{
    EXPECT_TRUE(matchesGolden<TypeParam>("fx_noisegate", "", nullptr));
    EXPECT_TRUE(matchesGolden<TypeParam>("fx_noisegate", "set", [](Module<TypeParam>& m) {
        m.setFloat(OVX_PARAM_GATE_RANGE, 4.0f);
        const float thresholds[4] = {8.0f, 7.0f, 7.0f, 9.0f};
        for (int i = 0; i < 4; ++i)
            m.setFloat(OVX_PARAM_GATE_THRESHOLD1 + i, thresholds[i]);
        m.setFloat(OVX_PARAM_GATE_CUT2, -24.0f);
        m.setFloat(OVX_PARAM_GATE_CUT3, -8.0f);
        m.setFloat(OVX_PARAM_GATE_CUT4, -10.0f);
        m.setFloat(OVX_PARAM_GATE_FREQUENCY, 1200.0f);
    }));
}

TYPED_TEST(FxNoisegate, HostileBlocksGiveFiniteBoundedSound)
{
    expectHostileBlocksStayFinite<TypeParam>("fx_noisegate", {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48});
}
