// The analyser's capture: the ring's order as the panel fetches it, the settings it stores, the
// spectrum of one and of two sines drawn from a fetch against their known levels, and a golden
// capture of a pluck.
#include "AnalysisWindow.h"
#include "FFTReal.h"
#include "ovxGolden.h"
#include "toolsTestSupport.h"
#include "utl_fanalyzer.h"

#include <cmath>
#include <limits>

namespace
{
template <typename B>
class AnalyserTest : public ::testing::Test
{
protected:
    using T = typename B::Sample;
    using Analyser = utl_fanalyzer<T, B::QualityMode>;

    ToolRig<B> rig{44100.0f};

    std::unique_ptr<Analyser> prepared()
    {
        auto analyser = rig.template create<utl_fanalyzer>("utl_fanalyzer");
        analyser->prepare();
        return analyser;
    }
    static std::vector<float> fetch(Sn_miscCoreAccess& module, int id, int count)
    {
        std::vector<float> values(static_cast<std::size_t>(count), -99.0f);
        EXPECT_TRUE(module.getArray(id, values.data(), count));
        return values;
    }
};
TYPED_TEST_SUITE(AnalyserTest, BothBuilds);

// A fetch of the whole ring in time order: the oldest sample first, then the rest oldest to newest.
std::vector<double> inTimeOrder(const std::vector<float>& fetched)
{
    std::vector<double> ordered;
    ordered.push_back(fetched[0]);
    for (std::size_t k = fetched.size() - 1; k >= 1; --k)
        ordered.push_back(fetched[k]);
    return ordered;
}

// The level in dB full scale of the strongest bin near f, from a Hann-windowed transform of the
// 4096 samples as the panel makes it: the window's coherent gain (the sum of its weights over two)
// taken out.
double levelAt(const std::vector<double>& signal, double f, double rate)
{
    const int n = static_cast<int>(signal.size());
    FFTReal<double> fft(n);
    AnalysisWindow<double> window(n);
    std::vector<double> x(signal.size()), spectrum(signal.size());
    window.apply(signal.data(), x.data(), 1, 0);
    double weights = 0;
    for (int i = 0; i < n; ++i)
        weights += window.table.data[i];
    fft.forwardTransform(spectrum.data(), x.data());
    const int centre = static_cast<int>(std::lround(f * n / rate));
    double best = 0;
    for (int k = centre - 2; k <= centre + 2; ++k)
    {
        const double re = spectrum[static_cast<std::size_t>(k)];
        const double im = spectrum[static_cast<std::size_t>(n / 2 + k)];
        best = std::max(best, std::sqrt(re * re + im * im));
    }
    return 20.0 * std::log10(2.0 * best / weights);
}

// The frequency of the transform's bin nearest to f.
double onBin(double f, double rate)
{
    return std::round(f * 4096 / rate) * rate / 4096;
}
}  // namespace

TYPED_TEST(AnalyserTest, RingOrderAsFetched)
{
    using T = typename TestFixture::T;
    auto analyser = this->rig.template create<utl_fanalyzer>("utl_fanalyzer");
    // Before the first prepare the rings are empty: a fetch answers zeros.
    EXPECT_EQ(this->fetch(*analyser, OVX_PARAM_ANALYSER_RING1, 100), std::vector<float>(100, 0.0f));
    analyser->prepare();
    EXPECT_EQ(this->fetch(*analyser, OVX_PARAM_ANALYSER_RING1, 4096), std::vector<float>(4096, 0.0f));

    // One block of s1..s10 on channel 1: element 0 the oldest slot, then s10 back to s1, then zeros.
    std::vector<double> s(10);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = 0.1 * static_cast<double>(i + 1) - 0.33;
    const auto out = runModule(*analyser, {s});
    for (std::size_t i = 0; i < s.size(); ++i)
        EXPECT_EQ(out[0][i], T(s[i])) << "the signal passes unchanged";
    auto ring = this->fetch(*analyser, OVX_PARAM_ANALYSER_RING1, 4096);
    EXPECT_EQ(ring[0], 0.0f);
    for (std::size_t k = 1; k <= 10; ++k)
        EXPECT_EQ(ring[k], static_cast<float>(T(s[10 - k]))) << k;
    EXPECT_EQ(std::vector<float>(ring.begin() + 11, ring.end()), std::vector<float>(4085, 0.0f));
    // One channel: ring 2 keeps what it held.
    EXPECT_EQ(this->fetch(*analyser, OVX_PARAM_ANALYSER_RING2, 4096), std::vector<float>(4096, 0.0f));

    // A full ring of a ramp: 5000 values give the ring and 904 zeros; 1024 the oldest and 1023 newest.
    std::vector<double> ramp(6000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<double>(i) / 8192.0;
    runModule(*analyser, {ramp, ramp}, 1000);
    ring = this->fetch(*analyser, OVX_PARAM_ANALYSER_RING2, 5000);
    EXPECT_EQ(ring[0], static_cast<float>(T(ramp[6000 - 4096])));
    for (std::size_t k = 1; k < 4096; ++k)
        ASSERT_EQ(ring[k], static_cast<float>(T(ramp[6000 - k]))) << k;
    EXPECT_EQ(std::vector<float>(ring.begin() + 4096, ring.end()), std::vector<float>(904, 0.0f));
    const auto shorter = this->fetch(*analyser, OVX_PARAM_ANALYSER_RING1, 1024);
    EXPECT_EQ(shorter, std::vector<float>(ring.begin(), ring.begin() + 1024));

    // A count of 0 or less writes nothing; other ids are not answered; a prepare empties the rings.
    std::vector<float> untouched(4, -5.0f);
    EXPECT_TRUE(analyser->getArray(OVX_PARAM_ANALYSER_RING1, untouched.data(), 0));
    EXPECT_TRUE(analyser->getArray(OVX_PARAM_ANALYSER_RING1, untouched.data(), -3));
    EXPECT_FALSE(analyser->getArray(134, untouched.data(), 4));
    EXPECT_EQ(untouched, std::vector<float>(4, -5.0f));
    analyser->unprepare();
    analyser->prepare();
    EXPECT_EQ(this->fetch(*analyser, OVX_PARAM_ANALYSER_RING2, 4096), std::vector<float>(4096, 0.0f));
}

// The mix-down build captures in double precision and hands single-precision values out; a fetch
// allocates nothing however large it is; processing leaves the buffers bit for bit as they were.
TYPED_TEST(AnalyserTest, CaptureLeavesTheSignalAndFetchesAllocateNothing)
{
    using T = typename TestFixture::T;
    auto analyser = this->prepared();
    std::vector<double> in(777);
    ovxTestSignals::Noise noise(4);
    for (double& v : in)
        v = noise.next() * (1.0 + 1e-12);
    const auto out = runModule(*analyser, {in, in}, 100);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[1][i], T(in[i]));
    EXPECT_EQ(analyser->ring(0).buffer[776], T(in[776]));
    std::vector<float> values(50000);
    {
        ovxAllocGuard armed;
        EXPECT_TRUE(analyser->getArray(OVX_PARAM_ANALYSER_RING1, values.data(), 50000));
        EXPECT_EQ(armed.allocations(), 0u);
    }
    EXPECT_EQ(values[1], static_cast<float>(T(in[776])));
}

TYPED_TEST(AnalyserTest, SettingsAndPresetBlock)
{
    auto analyser = this->rig.template create<utl_fanalyzer>("utl_fanalyzer");
    Bytes defaults(80, 0);
    putValue<float>(defaults, 0, 6.0f);
    putValue<std::int32_t>(defaults, 12, 2006);
    EXPECT_EQ(presetBlockOf(*analyser), defaults);

    float f = 0;
    bool b = false;
    EXPECT_TRUE(analyser->getFloat(OVX_PARAM_ANALYSER_LINEARITY, &f));
    EXPECT_EQ(f, 6.0f);
    EXPECT_TRUE(analyser->getBool(OVX_PARAM_ANALYSER_SLOW, &b));
    EXPECT_TRUE(b);
    // Each id takes only the argument of its type.
    EXPECT_TRUE(analyser->setBool(OVX_PARAM_ANALYSER_LINEARITY, true));
    EXPECT_EQ(analyser->presetBlock().linearity, 0.0f);
    EXPECT_TRUE(analyser->setFloat(OVX_PARAM_ANALYSER_MEAN, 1.0f));
    EXPECT_EQ(analyser->presetBlock().mean, 0);
    EXPECT_TRUE(analyser->setBool(OVX_PARAM_ANALYSER_MEAN, true));
    EXPECT_EQ(analyser->presetBlock().mean, 2006);
    EXPECT_TRUE(analyser->setBool(OVX_PARAM_ANALYSER_SLOW, false));
    EXPECT_EQ(analyser->presetBlock().slow, 0);
    // A float that is not a number is stored as set and read sanitised.
    EXPECT_TRUE(analyser->setFloat(OVX_PARAM_ANALYSER_DB_OFFSET, std::numeric_limits<float>::infinity()));
    EXPECT_TRUE(std::isinf(analyser->presetBlock().dbOffset));
    EXPECT_TRUE(analyser->getFloat(OVX_PARAM_ANALYSER_DB_OFFSET, &f));
    EXPECT_EQ(f, 0.5f);
    EXPECT_TRUE(analyser->setFloat(OVX_PARAM_ANALYSER_LINEARITY, 1e-40f));
    EXPECT_TRUE(analyser->getFloat(OVX_PARAM_ANALYSER_LINEARITY, &f));
    EXPECT_EQ(f, 0.0f);
    for (int id : {0, 28, 135, 136, 999})
        EXPECT_FALSE(analyser->setFloat(id, 1.0f)) << id;
    for (int id : {0, 28, 999})
        EXPECT_FALSE(analyser->getFloat(id, &f)) << id;

    // Without data the four settings return and the reserved bytes stay.
    Bytes stored(80);
    for (std::size_t i = 0; i < stored.size(); ++i)
        stored[i] = static_cast<unsigned char>(0x91 + 3 * i);
    ASSERT_TRUE(analyser->setPresetBlock(stored.data(), 80));
    EXPECT_EQ(presetBlockOf(*analyser), stored);
    ASSERT_TRUE(analyser->setPresetBlock(nullptr, 0));
    Bytes reset = stored;
    std::copy(defaults.begin(), defaults.begin() + 16, reset.begin());
    EXPECT_EQ(presetBlockOf(*analyser), reset);
    Bytes longer(100, 0x44);
    ASSERT_TRUE(analyser->setPresetBlock(longer.data(), 100));
    EXPECT_EQ(presetBlockOf(*analyser), Bytes(80, 0x44));
    EXPECT_FALSE(analyser->isPresetSizeAcceptable(81));

    Bytes block = stored;
    putValue<float>(block, 0, 2.5f);
    putValue<float>(block, 4, -12.0f);
    putValue<std::int32_t>(block, 8, 2006);
    putValue<std::int32_t>(block, 12, 0);
    expectBlockSurvivesChunkAndBank(this->rig, "utl_fanalyzer", block);
}

// The spectrum the panel draws from a fetch, in the engine's chain at 44.1 kHz past the fades: a sine
// of -6.02 dB (0.5) near 1 kHz, then that sine with a second of -26.02 dB (0.05) near 3.5 kHz, each
// on a bin of the 4096-point transform at the module's rate (four times the host rate in the
// mix-down engine). With a Hann window each reads its level within 0.05 dB, in both channels, and
// a bin far from both lies more than 90 dB below. In the mix-down engine the capture sees the
// engine's four-times upsampling, whose pass band falls by 0.014 dB at 1 kHz and 0.17 dB at
// 3.5 kHz: there the second sine is allowed 0.25 dB.
TYPED_TEST(AnalyserTest, SpectrumOfOneAndTwoSines)
{
    auto& engine = this->rig.engine;
    Sn_miscCoreAccess* analyser = this->rig.insert("utl_fanalyzer");
    const double fs = 44100.0;
    const double moduleRate = this->rig.moduleRate();
    const double f1 = onBin(1000.0, moduleRate), f2 = onBin(3500.0, moduleRate);
    const std::size_t frames = 3 * 44100;
    for (bool two : {false, true})
    {
        SCOPED_TRACE(two ? "two sines" : "one sine");
        std::vector<double> in = ovxTestSignals::sine(f1, 0.5, fs, frames);
        if (two)
        {
            const auto second = ovxTestSignals::sine(f2, 0.05, fs, frames);
            for (std::size_t i = 0; i < frames; ++i)
                in[i] += second[i];
        }
        std::vector<float> l(512), r(512);
        for (std::size_t at = 0; at + 512 <= frames; at += 512)
        {
            for (std::size_t i = 0; i < 512; ++i)
                l[i] = r[i] = static_cast<float>(in[at + i]);
            float* io[2] = {l.data(), r.data()};
            engine.processReplacing(io, io, 512);
        }
        for (int id : {OVX_PARAM_ANALYSER_RING1, OVX_PARAM_ANALYSER_RING2})
        {
            const std::vector<double> captured = inTimeOrder(this->fetch(*analyser, id, 4096));
            EXPECT_NEAR(levelAt(captured, f1, moduleRate), 20 * std::log10(0.5), 0.05) << id;
            if (two)
            {
                EXPECT_NEAR(levelAt(captured, f2, moduleRate), 20 * std::log10(0.05), moduleRate > fs ? 0.25 : 0.05) << id;
            }
            EXPECT_LT(levelAt(captured, 6000.0, moduleRate), -90.0) << id;
        }
    }
}

// What the panel fetches after a pluck: ovxTestSignals::pluckedString of 196 Hz at 0.7, seed 9, for
// 0.5 s at 44.1 kHz through the engine's chain with the analyser in host blocks of 256, the engine's
// ramps finished; the fetch of 4096 values of channel 1 afterwards.
TYPED_TEST(AnalyserTest, GoldenCapture)
{
    using T = typename TestFixture::T;
    auto& engine = this->rig.engine;
    Sn_miscCoreAccess* analyser = this->rig.insert("utl_fanalyzer");
    const std::vector<double> in = ovxTestSignals::pluckedString(196.0, 0.7, 44100.0, 22050, 9u);
    std::vector<float> l(256), r(256);
    for (std::size_t at = 0; at + 256 <= in.size(); at += 256)
    {
        for (std::size_t i = 0; i < 256; ++i)
            l[i] = r[i] = static_cast<float>(in[at + i]);
        float* io[2] = {l.data(), r.data()};
        engine.processReplacing(io, io, 256);
    }
    const std::vector<float> ring = this->fetch(*analyser, OVX_PARAM_ANALYSER_RING1, 4096);
    EXPECT_TRUE(ovxMatchesGolden(std::string("tools/utl_fanalyzer_capture_") + (sizeof(T) == 4 ? "float" : "double"),
                                 ring, 1e-6));
}
