// The convolution reverb module: its block and defaults, its parameters, the shaping frequencies a
// first preparation writes back, the impulse chosen by name (names refused with the reverb kept),
// what a reset writes, and one or two channels.

#include "cabinetTestSupport.h"
#include "ovxcFFTConvolver.h"
#include "reverb_3.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace cabtest;

namespace {

template <typename T>
class ReverbModuleTest : public ::testing::Test
{
protected:
    using Module = reverb_3<T, ovxQualityMode<T>>;
    // The convolver each engine's reverb holds: of order 9 live, and in the mix-down engine, whose
    // chain runs at four times the host's rate, of order 11, four times as long.
    static constexpr int kOrder = ovxQualityMode<T> == 1 ? 11 : 9;
    using Conv = ovxcFFTConvolver<T, ovxQualityMode<T>, kOrder, (1 << kOrder)>;
    static Module* cast(ovxcModuleCore<T, ovxQualityMode<T>>* core) { return static_cast<Module*>(core); }
    static Conv* conv(Module* m) { return static_cast<Conv*>(m->impulse()); }
};
TYPED_TEST_SUITE(ReverbModuleTest, ovxSampleTypes);

std::vector<unsigned char> defaultBlock()
{
    std::vector<unsigned char> b(256, 0);
    std::memcpy(b.data(), "Default.ewav", 12);
    appendLe(b, std::int32_t(2006));
    appendLe(b, std::int32_t(2006));
    appendLe(b, 1.0f);
    b.resize(400, 0);
    return b;
}

TYPED_TEST(ReverbModuleTest, ANewModuleHoldsItsDefaults)
{
    Rig<TypeParam> rig;
    auto core = rig.create("reverb_3");
    ASSERT_NE(core, nullptr);
    auto* m = TestFixture::cast(core.get());
    EXPECT_EQ(blockOf(*m), defaultBlock());
    EXPECT_EQ(m->impulse(), nullptr);
    EXPECT_EQ(m->convolverOrder(), 0);
    wxString name;
    EXPECT_TRUE(m->getString(116, &name));
    EXPECT_EQ(name, "Default.ewav");
    bool relative = false;
    EXPECT_TRUE(m->getBool(118, &relative));
    EXPECT_TRUE(relative);
    for (const auto& [id, value] : {std::pair{162, 10.0f}, std::pair{12, 0.0f}, std::pair{16, 0.0f}, std::pair{65, 0.0f}})
    {
        float f = -1;
        EXPECT_TRUE(m->getFloat(id, &f)) << id;
        EXPECT_EQ(f, value) << id;
    }
    EXPECT_EQ(m->moduleCategory(), 1);   // filed under "Effects", and it says so
    EXPECT_EQ(m->maxChannels(), 2);
}

TYPED_TEST(ReverbModuleTest, TheFirstPreparationWritesTheShapingFrequencies)
{
    Rig<TypeParam> rig;
    auto core = rig.create("reverb_3");
    auto* m = TestFixture::cast(core.get());
    EXPECT_TRUE(m->setFloat(12, 6.0f));   // before any preparation: stored only
    EXPECT_EQ(m->block().settings.lowGainDb, 6.0f);
    m->prepare();
    EXPECT_EQ(m->convolverOrder(), TestFixture::kOrder);
    ASSERT_NE(m->impulse(), nullptr);
    EXPECT_GT(TestFixture::conv(m)->m_iPartitions, 0);
    EXPECT_EQ(m->block().settings.lowFrequency, 750.0f);
    EXPECT_EQ(m->block().settings.midFrequency, 330.0f);
    EXPECT_EQ(m->block().settings.highFrequency, 730.0f);
    EXPECT_NEAR(double(TestFixture::conv(m)->m_lowFilter.gainDb), 6.0, 1e-6);
    EXPECT_EQ(rig.boxes.count(), 0u);
}

TYPED_TEST(ReverbModuleTest, TheAmountSetsWetAndDry)
{
    Rig<TypeParam> rig;
    auto core = rig.create("reverb_3");
    auto* m = TestFixture::cast(core.get());
    m->prepare();
    EXPECT_TRUE(m->setFloat(162, 50.0f));
    EXPECT_EQ(m->block().settings.mix, 5.0f);
    EXPECT_NEAR(double(TestFixture::conv(m)->m_fWet), 0.5, 1e-6);
    EXPECT_NEAR(double(TestFixture::conv(m)->m_fDry), 0.5, 1e-6);
    float f = 0;
    EXPECT_TRUE(m->getFloat(162, &f));
    EXPECT_EQ(f, 50.0f);
    // A damaged amount is stored as it came and held to full wet where it is used.
    EXPECT_TRUE(m->setFloat(162, 1e30f));
    EXPECT_NEAR(double(TestFixture::conv(m)->m_fWet), 1.0, 1e-6);
    EXPECT_NEAR(double(TestFixture::conv(m)->m_fDry), 0.0, 1e-6);
    // Unknown ids: false, outputs untouched.
    float untouched = 7;
    EXPECT_FALSE(m->getFloat(13, &untouched));
    EXPECT_EQ(untouched, 7.0f);
}

TYPED_TEST(ReverbModuleTest, NamesLoadAtOnceAndFailuresKeepTheReverb)
{
    Rig<TypeParam> rig;
    auto core = rig.create("reverb_3");
    auto* m = TestFixture::cast(core.get());
    // Never prepared: the name creates the convolver and loads the file at once.
    EXPECT_TRUE(m->setString(116, "Plates/Plate.ewav"));
    ASSERT_NE(m->impulse(), nullptr);
    const std::int32_t plate = TestFixture::conv(m)->m_iPartitions;
    EXPECT_GT(plate, 100);
    EXPECT_EQ(rig.boxes.count(), 0u);

    // A missing file, a name that climbs out and one too long for the field: refused, one box
    // each, the plate and its name stay.
    for (const std::string& name : {std::string("Rooms/Nowhere.ewav"), std::string("../Plates/Plate.ewav"),
                                    std::string(300, 'r')})
    {
        SCOPED_TRACE(name.substr(0, 30));
        rig.boxes.clear();
        m->setString(116, wxString::FromUTF8(name));
        EXPECT_EQ(rig.boxes.count(), 1u);
        wxString held;
        m->getString(116, &held);
        EXPECT_EQ(held, "Plates/Plate.ewav");
        EXPECT_EQ(TestFixture::conv(m)->m_iPartitions, plate);
    }

    // 118 only takes effect at the next load: the name is then a full path.
    EXPECT_TRUE(m->setBool(118, false));
    EXPECT_EQ(TestFixture::conv(m)->m_iPartitions, plate);
    rig.boxes.clear();
    m->setString(116, wxString::FromUTF8(rig.folder() + "/reverbs/Rooms/Small Room.ewav"));
    EXPECT_EQ(rig.boxes.count(), 0u);
    EXPECT_LT(TestFixture::conv(m)->m_iPartitions, plate);
}

TYPED_TEST(ReverbModuleTest, ASilentFileLoadsAndTheUserIsToldSo)
{
    // A file of nothing but zeros takes the plate's place as any file does, and the reverb then
    // adds nothing: one box says so. A file with sound in it says nothing.
    Rig<TypeParam> rig;
    auto core = rig.create("reverb_3");
    auto* m = TestFixture::cast(core.get());
    EXPECT_TRUE(m->setString(116, "Plates/Plate.ewav"));
    EXPECT_TRUE(m->setBool(118, false));
    const std::string silent = rig.folder() + "/Silent.wav", pulse = rig.folder() + "/Pulse.wav";
    std::vector<float> samples(4800, 0.0f);
    for (const std::string& path : {silent, pulse})
    {
        ovxmmFileHandling file(wxString::FromUTF8(path), OVX_MMFILE_RIFF, true);
        ASSERT_TRUE(file.writeFloatWave(samples.data(), 4800, 1, 48000));
        ASSERT_TRUE(file.close());
        samples[0] = 0.5f;
    }
    rig.boxes.clear();
    m->setString(116, wxString::FromUTF8(silent));
    wxString held;
    m->getString(116, &held);
    EXPECT_EQ(held, wxString::FromUTF8(silent));
    ASSERT_EQ(rig.boxes.count(), 1u);
    EXPECT_EQ(rig.boxes.boxes()[0].text,
              "The impulse file " + silent + "\nis silent: every sample is 0, so it adds no sound.");
    rig.boxes.clear();
    m->setString(116, wxString::FromUTF8(pulse));
    EXPECT_EQ(rig.boxes.count(), 0u);
}

TYPED_TEST(ReverbModuleTest, AResetGivesWhatANewModuleHas)
{
    Rig<TypeParam> rig;
    auto core = rig.create("reverb_3");
    auto* m = TestFixture::cast(core.get());
    m->setFloat(12, 9.0f);
    m->setFloat(65, -4.0f);
    m->setString(116, "Rooms/Hall.ewav");
    m->prepare();
    m->setPresetBlock(nullptr, 0);
    EXPECT_EQ(blockOf(*m), defaultBlock());
}

TYPED_TEST(ReverbModuleTest, OneChannelLeavesTheSecondBufferAlone)
{
    using T = TypeParam;
    Rig<T> rig;
    auto core = rig.create("reverb_3");
    auto* m = TestFixture::cast(core.get());
    m->prepare();
    ovxcSampleBuffer<T> buffers[2];
    buffers[0].grow(256);
    buffers[1].grow(256);
    for (int i = 0; i < 256; ++i)
    {
        buffers[0].data[i] = T(0.1);
        buffers[1].data[i] = T(0.25);
    }
    ovxAllocGuard guard;
    for (int k = 0; k < 20; ++k)
        m->processBlock(buffers, 256, 1);
    EXPECT_EQ(guard.allocations(), 0u);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(buffers[1].data[i], T(0.25));
}

} // namespace

namespace {

TYPED_TEST(ReverbModuleTest, ABrokenBlockComesBackBrokenAtOnceAndLeavesNothingBehind)
{
    // The reverb gives its input back a partition and more later: a NaN would surface where the
    // engine no longer looks for it. It is given back at once instead, and the next block plays
    // as from a cleared reverb.
    using T = TypeParam;
    Rig<T> rig;
    auto a = rig.create("reverb_3"), b = rig.create("reverb_3");
    auto* broken = TestFixture::cast(a.get());
    auto* clean = TestFixture::cast(b.get());
    broken->prepare();
    clean->prepare();
    std::vector<double> in = ovxTestSignals::sine(300.0, 0.5, rig.engine.getSampleRate(), 512);
    run<T>(*broken, in, 256, 2);
    std::vector<double> bad(in);
    bad[100] = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> out = run<T>(*broken, bad, 512, 2);
    for (double v : out)
        ASSERT_TRUE(std::isnan(v));
    clean->impulse()->clearHistory();
    const std::vector<double> after = run<T>(*broken, in, 256, 2), reference = run<T>(*clean, in, 256, 2);
    for (std::size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ(after[i], reference[i]) << i;
}

} // namespace

namespace {

// ---- the wet sound's arrival in the two engines ------------------------------------------------

// Live, the reverb convolves with 512-point transforms at the host's rate, and its wet sound comes
// one transform length after the dry: 512 host samples, 1024 on the half-rate path (whose pairing
// and filters add a sample). A render must bring it as many host samples after the dry sound,
// whatever rate its chain runs at.
constexpr int kLiveTransformLength = 512;

struct OnsetCase
{
    float hostRate;
    bool halfRate;
};

// What an engine that holds only the reverb at `amount` (100: all wet, 0: all dry) puts out on
// the left for `in`, in host blocks of 256 with the engine's ramps finished.
template <typename T>
std::vector<float> reverbOutput(const OnsetCase& c, float amount, const std::vector<float>& in)
{
    Rig<T> rig(c.hostRate);
    rig.engine.insertModuleLast(rig.engine.getStockIndex("reverb_3"));
    EXPECT_EQ(rig.engine.getModuleCount(), 1);
    auto* reverb = static_cast<reverb_3<T, ovxQualityMode<T>>*>(rig.engine.modules().back());
    std::vector<unsigned char> block = blockOf(*reverb);
    const std::int32_t halfRate = c.halfRate ? 2006 : 0;   // the record's half-rate word
    std::memcpy(block.data() + 260, &halfRate, sizeof halfRate);
    reverb->setPresetBlock(block.data(), static_cast<int>(block.size()));
    reverb->setFloat(162, amount);
    reverb->unprepare();   // the half-rate word takes effect at the next load
    reverb->prepare();
    rig.engine.finishRamps();
    EXPECT_EQ(rig.boxes.count(), 0u);
    constexpr std::size_t kBlock = 256;
    std::vector<float> out;
    float left[kBlock], right[kBlock];
    for (std::size_t from = 0; from + kBlock <= in.size(); from += kBlock)
    {
        std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(from), kBlock, left);
        std::copy_n(left, kBlock, right);
        float* io[2] = {left, right};
        rig.engine.processReplacing(io, io, static_cast<int>(kBlock));
        out.insert(out.end(), left, left + kBlock);
    }
    return out;
}

// The host samples from an impulse to the first sample of its response above -60 dB of the
// response's peak. Quiet noise runs under it, or the engine would stop its chain in the silence
// after the impulse; the response is what the impulse adds to the noise's output.
template <typename T>
int arrival(const OnsetCase& c, float amount)
{
    const std::size_t at = 64 * 256;   // the module's fade-in after its preparation has passed
    std::vector<float> in(at + 96 * 256);
    ovxTestSignals::Noise noise(14);
    for (float& v : in)
        v = static_cast<float>(0.001 * noise.next());
    const std::vector<float> base = reverbOutput<T>(c, amount, in);
    in[at] += 0.5f;
    const std::vector<float> out = reverbOutput<T>(c, amount, in);
    std::vector<double> response(out.size() - at);
    double peak = 0;
    for (std::size_t i = 0; i < response.size(); ++i)
    {
        response[i] = double(out[at + i]) - double(base[at + i]);
        peak = std::max(peak, std::fabs(response[i]));
    }
    EXPECT_GT(peak, 1e-3);
    for (std::size_t i = 0; i < response.size(); ++i)
        if (std::fabs(response[i]) > 1e-3 * peak)
            return static_cast<int>(i);
    return -1;
}

// How many host samples the wet sound comes after the dry one in the same engine (the mix-down
// engine's own resampling delays both alike).
template <typename T>
int wetDelay(const OnsetCase& c)
{
    return arrival<T>(c, 100.0f) - arrival<T>(c, 0.0f);
}

TEST(ReverbEngines, TheWetSoundComesAsLateInARenderAsLive)
{
    for (const OnsetCase& c : {OnsetCase{44100.0f, true}, OnsetCase{44100.0f, false}, OnsetCase{48000.0f, true},
                               OnsetCase{48000.0f, false}})
    {
        SCOPED_TRACE(testing::Message() << c.hostRate << " Hz, half rate " << (c.halfRate ? "on" : "off"));
        const int expected = kLiveTransformLength * (c.halfRate ? 2 : 1);
        const int live = wetDelay<float>(c);
        const int render = wetDelay<double>(c);
        EXPECT_NEAR(live, expected, 2);
        EXPECT_NEAR(render, expected, 2);
        EXPECT_NEAR(render, live, 2);
    }
}

} // namespace
