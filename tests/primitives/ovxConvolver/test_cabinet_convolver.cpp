// The cabinet convolver: its direct-form sum against a reference FIR on fixed-seed noise, the
// conditioning of a loaded impulse (trim, resampling, normalisation, one-channel files) with the
// worked numbers of its loader, and the refusal of damaged or hostile files with one message.

#include "chunkTestSupport.h"
#include "convolverTestSupport.h"
#include "ovxAllocGuard.h"
#include "ovxMessage.h"
#include "ovxResample.h"
#include "ovxVectorUnit.h"
#include "ovxcConvolver.h"
#include "ovxmmFileHandling.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>

using namespace convtest;
using namespace chunktest;

namespace {

constexpr float kNoTrim = std::numeric_limits<float>::lowest();
// Widest first; a unit the processor lacks runs the widest one it has.
constexpr ovxVectorUnit::Unit kEveryUnit[] = {ovxVectorUnit::Unit::avx512, ovxVectorUnit::Unit::avx2,
                                              ovxVectorUnit::Unit::baseline};

// The direct-form sum in its plain order: each output adds its taps' products oldest first.
template <typename T>
std::vector<T> oldestFirstSums(const T* reversed, const T* line, int taps, int count)
{
    std::vector<T> sums(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        T sum = 0;
        for (int j = 0; j < taps; ++j)
            sum += reversed[j] * line[i + j];
        sums[std::size_t(i)] = sum;
    }
    return sums;
}

template <typename Build>
class CabinetConvolverTest : public ::testing::Test
{
protected:
    using T = typename Build::Sample;
    using Conv = ovxcConvolver<T, Build::kMode>;

    void SetUp() override
    {
        char pattern[] = "/tmp/ovx_cabinet_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    // A file written by the project's own chunk-file writer (RIFF, 32-bit float).
    void write(const std::string& name, const std::vector<float>& interleaved, int channels, int rate,
               int encoding = 0)
    {
        ovxmmFileHandling file(wxString::FromUTF8(path(name)), OVX_MMFILE_RIFF, true);
        if (encoding != 0)
        {
            ASSERT_TRUE(file.setDataEncoding(encoding, wxString()));
        }
        ASSERT_TRUE(file.writeFloatWave(interleaved.data(), static_cast<int32_t>(interleaved.size() / channels),
                                        channels, rate));
        ASSERT_TRUE(file.close());
    }

    // The impulse as handed in, through setImpulse with equal rates and no trim.
    void hand(Conv& conv, const std::vector<double>& h0, const std::vector<double>& h1)
    {
        std::vector<T> interleaved;
        for (std::size_t i = 0; i < h0.size(); ++i)
        {
            interleaved.push_back(T(h0[i]));
            interleaved.push_back(T(h1[i]));
        }
        conv.setImpulse(interleaved.data(), static_cast<int32_t>(h0.size()), 2, 48000.0f, 48000.0f, kNoTrim);
    }

    // Hands x[at, at + length) to `blocks` as one block of channel c on blockUnit and to
    // `samples` a sample at a time on sampleUnit, and holds every output to the same bits.
    void expectBlockGivesItsSamples(Conv& blocks, Conv& samples, const std::vector<double>& x, std::size_t at,
                                    int length, int c, ovxVectorUnit::Unit blockUnit,
                                    ovxVectorUnit::Unit sampleUnit)
    {
        std::vector<T> block(x.begin() + static_cast<std::ptrdiff_t>(at),
                             x.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(length)));
        ovxVectorUnit::limitTo(blockUnit);
        if (length > 0)
            blocks.processBlock(block.data(), length, c);
        ovxVectorUnit::limitTo(sampleUnit);
        for (int i = 0; i < length; ++i)
        {
            const T y = samples.process(T(x[at + static_cast<std::size_t>(i)]), c);
            ASSERT_EQ(0, std::memcmp(&y, &block[static_cast<std::size_t>(i)], sizeof(T)))
                << "channel " << c << ", sample " << at + static_cast<std::size_t>(i) << ", block on "
                << ovxVectorUnit::name(blockUnit);
        }
    }

    std::string m_dir;
};
TYPED_TEST_SUITE(CabinetConvolverTest, Builds);

// (sum of positives + sum of negatives) / 2 as the loader divides by it.
std::vector<double> normalised(std::vector<double> h)
{
    double sum = 0, magnitude = 0;
    for (double v : h)
    {
        sum += v;
        magnitude += std::fabs(v);
    }
    const double n = (magnitude + std::fabs(sum)) / 2;
    for (double& v : h)
        v /= n;
    return h;
}

TYPED_TEST(CabinetConvolverTest, SumMatchesADirectFirOnNoise)
{
    // Impulse lengths around the vector width (8 floats, 4 doubles) and both runs of the sum,
    // two channels with their own impulses, fixed-seed noise in. (A single tap is no impulse: a
    // load keeps at least two positions.)
    using T = typename TestFixture::T;
    for (int taps : {2, 3, 7, 8, 9, 16, 17, 33, 500})
    {
        SCOPED_TRACE(testing::Message() << taps << " taps");
        const std::vector<double> h0 = noise(static_cast<std::size_t>(taps), 3u + unsigned(taps));
        const std::vector<double> h1 = noise(static_cast<std::size_t>(taps), 9u + unsigned(taps));
        typename TestFixture::Conv conv;
        this->hand(conv, h0, h1);
        ASSERT_TRUE(conv.isLoaded());
        ASSERT_EQ(conv.m_iLength, taps);
        const std::vector<double> x = noise(1200, 5);
        for (int c = 0; c < 2; ++c)
        {
            const std::vector<double> reference = directConvolution(x, normalised(c == 0 ? h0 : h1), 0, x.size());
            std::vector<double> y(x.size());
            for (std::size_t i = 0; i < x.size(); ++i)
                y[i] = static_cast<double>(conv.process(T(x[i]), c));
            EXPECT_LT(relativeError(y, reference, 0, x.size()), TypeParam::kTolerance) << "channel " << c;
        }
    }
}

TYPED_TEST(CabinetConvolverTest, BlocksGiveTheBitsOfSingleSamples)
{
    // Blocks of any length, within a chunk and across chunks, give each channel the very bits of
    // its samples handed over one at a time: the input line and its shifted copy move on alike
    // for impulses shorter and longer than a wide register.
    const ovxVectorUnit::Unit unit = ovxVectorUnit::active();
    for (int taps : {2, 3, 8, 9, 10, 16, 17, 185})
    {
        SCOPED_TRACE(testing::Message() << taps << " taps");
        const std::vector<double> h0 = noise(static_cast<std::size_t>(taps), 13u + unsigned(taps));
        const std::vector<double> h1 = noise(static_cast<std::size_t>(taps), 17u + unsigned(taps));
        typename TestFixture::Conv blocks, samples;
        this->hand(blocks, h0, h1);
        this->hand(samples, h0, h1);
        const std::vector<double> x = noise(1500, 6);
        for (int c = 0; c < 2; ++c)
        {
            std::size_t at = 0;
            for (int length : {1, 7, 256, 300, 0, 700, 236})
            {
                this->expectBlockGivesItsSamples(blocks, samples, x, at, length, c, unit, unit);
                if (this->HasFatalFailure())
                    return;
                at += static_cast<std::size_t>(length);
            }
        }
    }
}

TYPED_TEST(CabinetConvolverTest, BlocksGiveTheBitsOfSingleSamplesWhicheverUnitEachBlockTakes)
{
    // The vector unit may change between blocks (a test or a benchmark caps it): a block on the
    // 32-byte body after blocks on bodies that do not read the shifted copy must find the copy
    // as the line stands, for impulses shorter and longer than a wide register, and blocks
    // longer than a chunk.
    struct Restore
    {
        ~Restore() { ovxVectorUnit::forceBaseline(false); }
    } restore;
    const ovxVectorUnit::Unit order[] = {ovxVectorUnit::Unit::avx2, ovxVectorUnit::Unit::baseline,
                                         ovxVectorUnit::Unit::avx512, ovxVectorUnit::Unit::avx2,
                                         ovxVectorUnit::Unit::avx2, ovxVectorUnit::Unit::avx512,
                                         ovxVectorUnit::Unit::baseline, ovxVectorUnit::Unit::avx2};
    for (int taps : {2, 9, 17, 185})
    {
        SCOPED_TRACE(testing::Message() << taps << " taps");
        const std::vector<double> h0 = noise(static_cast<std::size_t>(taps), 31u + unsigned(taps));
        const std::vector<double> h1 = noise(static_cast<std::size_t>(taps), 37u + unsigned(taps));
        typename TestFixture::Conv blocks, samples;
        this->hand(blocks, h0, h1);
        this->hand(samples, h0, h1);
        const std::vector<double> x = noise(2400, 7);
        for (int c = 0; c < 2; ++c)
        {
            std::size_t at = 0;
            int turn = 0;
            for (int length : {100, 37, 256, 300, 5, 600, 64, 1})
            {
                this->expectBlockGivesItsSamples(blocks, samples, x, at, length, c, order[turn++],
                                                 ovxVectorUnit::Unit::baseline);
                if (this->HasFatalFailure())
                    return;
                at += static_cast<std::size_t>(length);
            }
        }
    }
}

TYPED_TEST(CabinetConvolverTest, ChunkSumIsTheOrderedScalarSumOnEveryVectorUnit)
{
    // Each output adds its taps oldest first, one rounding after each product and each sum: the
    // body of every vector unit must give exactly the bits of that plain loop, for counts that
    // end inside a vector, inside a group, on a group and inside a pair of groups.
    using T = typename TestFixture::T;
    struct BaselineOff
    {
        ~BaselineOff() { ovxVectorUnit::forceBaseline(false); }
    } restore;
    for (int taps : {1, 2, 7, 9, 17, 185, 378})
        for (int count : {1, 5, 31, 33, 64, 65, 129, 200, 256})
        {
            SCOPED_TRACE(testing::Message() << taps << " taps, " << count << " outputs");
            const std::vector<double> h = noise(static_cast<std::size_t>(taps), 21u + unsigned(taps));
            const std::vector<double> x = noise(static_cast<std::size_t>(taps - 1 + count + ovxcFirChunk::kGroup), 8u);
            std::vector<T> reversed(h.begin(), h.end()), line(x.begin(), x.end());
            const std::vector<T> expected = oldestFirstSums(reversed.data(), &line[0], taps, count);
            // The line and its copy moved on by a wide register, both on cache lines as the
            // convolver keeps them, and once off them.
            constexpr std::int32_t kShift = ovxcFirChunk::kShift<T>;
            std::vector<T> rows(2 * line.size() + 64);
            T* aligned = rows.data();
            while (reinterpret_cast<std::uintptr_t>(aligned) % 64 != 0)
                ++aligned;
            for (std::int32_t misalign : {0, 1})
            {
                T* onLine = aligned + misalign;
                T* shifted = onLine + line.size() + 16;
                std::copy(line.begin(), line.end(), onLine);
                for (std::size_t m = 0; m + kShift < line.size(); ++m)
                    shifted[m] = line[m + kShift];
                for (ovxVectorUnit::Unit unit : kEveryUnit)
                {
                    ovxVectorUnit::limitTo(unit);
                    std::vector<T> out(static_cast<std::size_t>(count), T(-7)), outShifted = out;
                    ovxcFirChunk::run(reversed.data(), line.data(), taps, count, out.data());
                    ovxcFirChunk::run(reversed.data(), onLine, shifted, taps, count, outShifted.data());
                    EXPECT_EQ(0, std::memcmp(out.data(), expected.data(), sizeof(T) * expected.size()))
                        << ovxVectorUnit::activeName();
                    EXPECT_EQ(0, std::memcmp(outShifted.data(), expected.data(), sizeof(T) * expected.size()))
                        << ovxVectorUnit::activeName() << " with the shifted copy, " << misalign << " off the line";
                }
            }
        }
}

TYPED_TEST(CabinetConvolverTest, ShiftedCopyBodyGivesTheBaselineBitsForOddTapsAndCounts)
{
    // The line and its copy on cache lines, as the convolver keeps them, so that the wide unit
    // takes the body that reads the copy: for tap counts around its whole lines of taps (and
    // below the fewest it pairs), and counts that end inside a vector, a group and a chunk, each
    // output must have the bits of the baseline body and of the plain ordered loop. What lies
    // past the chunk in the line, and past what the convolver copies in the copy, is NaN: no
    // output that is kept may read it.
    using T = typename TestFixture::T;
    struct BaselineOff
    {
        ~BaselineOff() { ovxVectorUnit::forceBaseline(false); }
    } restore;
    constexpr std::int32_t kShift = ovxcFirChunk::kShift<T>;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    for (int taps : {1, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 35, 47, 49, 63, 65, 127, 379, 1037, 1039})
        for (int count : {1, 3, 7, 31, 33, 63, 65, 127, 129, 191, 193, 255, 256})
        {
            SCOPED_TRACE(testing::Message() << taps << " taps, " << count << " outputs");
            const std::vector<double> h = noise(static_cast<std::size_t>(taps), 40u + unsigned(taps));
            const std::vector<double> x = noise(static_cast<std::size_t>(taps - 1 + count), 9u + unsigned(count));
            const std::vector<T> reversed(h.begin(), h.end());
            const std::size_t size = static_cast<std::size_t>(taps - 1 + count + ovxcFirChunk::kGroup);
            const std::size_t row = (size + 63) / 64 * 64;
            std::vector<T> rows(2 * row + 64, nan);
            T* line = rows.data();
            while (reinterpret_cast<std::uintptr_t>(line) % 64 != 0)
                ++line;
            T* shifted = line + row;
            std::copy(x.begin(), x.end(), line);
            for (std::size_t m = 0; m + kShift < x.size(); ++m)
                shifted[m] = line[m + kShift];

            const std::vector<T> expected = oldestFirstSums(reversed.data(), &line[0], taps, count);
            ovxVectorUnit::limitTo(ovxVectorUnit::Unit::baseline);
            std::vector<T> baseline(static_cast<std::size_t>(count), T(-7));
            ovxcFirChunk::run(reversed.data(), line, taps, count, baseline.data());
            ASSERT_EQ(0, std::memcmp(baseline.data(), expected.data(), sizeof(T) * expected.size()));
            for (ovxVectorUnit::Unit unit : kEveryUnit)
            {
                ovxVectorUnit::limitTo(unit);
                if (ovxVectorUnit::active() == ovxVectorUnit::Unit::avx2)
                {
                    EXPECT_TRUE(ovxcFirChunk::readsShifted(line, shifted));
                }
                std::vector<T> out(static_cast<std::size_t>(count), T(-7));
                ovxcFirChunk::run(reversed.data(), line, shifted, taps, count, out.data());
                EXPECT_EQ(0, std::memcmp(out.data(), baseline.data(), sizeof(T) * baseline.size()))
                    << ovxVectorUnit::activeName();
            }
        }
}

TYPED_TEST(CabinetConvolverTest, ProcessingAllocatesNothing)
{
    using T = typename TestFixture::T;
    typename TestFixture::Conv conv;
    this->hand(conv, noise(300, 1), noise(300, 2));
    ovxAllocGuard guard;
    T sum = 0;
    for (int i = 0; i < 4096; ++i)
        sum += conv.process(T(0.25), i & 1);
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(static_cast<double>(sum)));
}

TYPED_TEST(CabinetConvolverTest, ClearedHistoryPlaysLikeANewImpulse)
{
    using T = typename TestFixture::T;
    typename TestFixture::Conv a, b;
    this->hand(a, noise(64, 4), noise(64, 4));
    this->hand(b, noise(64, 4), noise(64, 4));
    for (int i = 0; i < 100; ++i)
        a.process(T(0.5), 0);
    a.clearHistory();
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(a.process(T(i % 7) / T(7), 0), b.process(T(i % 7) / T(7), 0));
}

TYPED_TEST(CabinetConvolverTest, ResamplingMakesTheWorkedLengthsAndStartsOnTheFirstSample)
{
    // 1000 trimmed frames at 44.1 kHz become 1088 at 48 kHz (1000 x 1.0884354 truncated); the
    // first output is the first trimmed sample (f = 0); the rest is the impulse resampler's.
    using T = typename TestFixture::T;
    std::vector<double> h = noise(1000, 21);
    for (double& v : h)
        v = 0.2 + 0.5 * std::fabs(v);   // all positive: normalised, they sum to 1
    std::vector<T> samples(h.begin(), h.end());
    typename TestFixture::Conv conv;
    conv.setImpulse(samples.data(), 1000, 1, 44100.0f, 48000.0f, ovxcConvolver<T, TypeParam::kMode>::kTrimDb);
    ASSERT_EQ(conv.m_iLength, 1088);

    T* copy = new T[1000];
    std::copy(samples.begin(), samples.end(), copy);
    int32_t length = 0;
    std::unique_ptr<T[]> resampled(ovxResample<T, TypeParam::kMode>(44100.0f, 48000.0f).resampleArray(copy, 1000, &length));
    ASSERT_EQ(length, 1088);
    EXPECT_EQ(resampled[0], samples[0]);
    double sum = 0;
    for (int i = 0; i < length; ++i)
        sum += static_cast<double>(resampled[i]);
    const std::unique_ptr<T[]> held = conv.impulseCopy(0);
    double heldSum = 0;
    for (int i = 0; i < length; ++i)
    {
        heldSum += static_cast<double>(held[i]);
        EXPECT_NEAR(static_cast<double>(held[i]), static_cast<double>(resampled[i]) / sum, TypeParam::kTolerance);
    }
    EXPECT_NEAR(heldSum, 1.0, TypeParam::kTolerance * 10);
}

TYPED_TEST(CabinetConvolverTest, TrimKeepsFromTheFirstToTheLastLoudPositionOfEitherChannel)
{
    // g = e^(dB / 8.656): -32 dB gives 0.02480, -48 dB 0.003928.
    using T = typename TestFixture::T;
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, double>> left, right;   // (index, value) in 100 zero frames
        float trimDb;
        int length;   // 0: nothing kept
    };
    const Case cases[] = {
        {"both ends loud: nothing cut", {{0, 0.5}, {99, -0.5}}, {}, -32.0f, 100},
        {"loud in the middle only", {{20, 0.5}, {60, 0.5}}, {}, -32.0f, 41},
        {"the right channel rises first", {{50, 0.5}, {80, 0.5}}, {{10, -0.5}}, -32.0f, 71},
        {"a quiet head is cut at -32 dB", {{5, 0.01}, {40, 0.5}, {70, 0.5}}, {}, -32.0f, 31},
        {"and kept at -48 dB", {{5, 0.01}, {40, 0.5}, {70, 0.5}}, {}, -48.0f, 66},
        {"exactly one loud sample: empty", {{30, 0.9}}, {}, -32.0f, 0},
        {"nothing loud: empty", {{30, 0.02}}, {}, -32.0f, 0},
        {"silence: empty", {}, {}, -32.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<T> interleaved(200, T(0));
        for (const auto& [i, v] : c.left)
            interleaved[static_cast<std::size_t>(2 * i)] = T(v);
        for (const auto& [i, v] : c.right)
            interleaved[static_cast<std::size_t>(2 * i + 1)] = T(v);
        TraceRecorder traces;
        typename TestFixture::Conv conv;
        conv.setImpulse(interleaved.data(), 100, 2, 48000.0f, 48000.0f, c.trimDb);
        EXPECT_EQ(conv.m_iLength, c.length);
        EXPECT_EQ(conv.isLoaded(), c.length > 0);
        if (c.length > 0)
        {
            EXPECT_TRUE(traces.has(OVX_LOG_VERBOSE, "Triming impulse file to " + std::to_string(c.length) + " samples"));
            EXPECT_NE(conv.m_pImpulse[1], nullptr);
        }
        else
        {
            EXPECT_EQ(conv.outcome(), TestFixture::Conv::Outcome::quiet);
            for (int ch = 0; ch < 2; ++ch)
            {
                EXPECT_EQ(conv.m_pImpulse[ch], nullptr);
                EXPECT_EQ(conv.m_pHistory[ch], nullptr);
            }
        }
    }
}

TYPED_TEST(CabinetConvolverTest, NormalisationGivesPositiveSumOneAndNegativeSumMinusOne)
{
    using T = typename TestFixture::T;
    for (double sign : {1.0, -1.0})
    {
        std::vector<T> h(50);
        for (std::size_t i = 0; i < h.size(); ++i)
            h[i] = T(sign * (0.9 - 0.01 * double(i)));
        typename TestFixture::Conv conv;
        conv.setImpulse(h.data(), 50, 1, 48000.0f, 48000.0f, kNoTrim);
        ASSERT_EQ(conv.m_iLength, 50);
        for (int c = 0; c < 2; ++c)
        {
            double sum = 0;
            for (int k = 0; k < 50; ++k)
                sum += static_cast<double>(conv.m_pImpulse[c][k]);
            EXPECT_NEAR(sum, sign, TypeParam::kTolerance * 10);
        }
    }
}

TYPED_TEST(CabinetConvolverTest, FilesLoadAndOneChannelServesBoth)
{
    // Stored time-reversed: element 0 is the last impulse sample.
    std::vector<float> mono(400);
    const std::vector<double> n = noise(400, 12);
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = float(0.8 * n[i]);
    this->write("mono.wav", mono, 1, 48000);
    this->write("encoded.ewav", mono, 1, 48000, 3);
    for (const char* name : {"mono.wav", "encoded.ewav"})
    {
        SCOPED_TRACE(name);
        TraceRecorder traces;
        typename TestFixture::Conv conv(wxString::FromUTF8(this->path(name)), 48000.0f, -48.0f);
        ASSERT_TRUE(conv.isLoaded());
        EXPECT_TRUE(traces.has(OVX_LOG_VERBOSE, "Loading impulse file with 400 impulses."));
        for (int k = 0; k < conv.m_iLength; ++k)
            ASSERT_EQ(conv.m_pImpulse[0][k], conv.m_pImpulse[1][k]);
        ASSERT_EQ(conv.m_iLength, 400);
        // The same scale on every sample: element 0 over element 399 is sample 399 over sample 0.
        EXPECT_NEAR(static_cast<double>(conv.m_pImpulse[0][0]) / static_cast<double>(conv.m_pImpulse[0][399]),
                    static_cast<double>(mono[399]) / static_cast<double>(mono[0]), 1e-4);
    }
}

TYPED_TEST(CabinetConvolverTest, AnEightBitFileLoadsAsSoxsOwnFloatCopyOfIt)
{
    // Unsigned 8-bit WAVE samples centre on byte 128: read around 127, every tap stood 1/128 high
    // before the levelling. sox's 32-bit float copy holds its reading of each byte,
    // (b - 128) / 128, exactly, and must give the same taps.
    OVX_NEED(haveSox(), "sox", "sox is not installed; the real-tool check cannot run");
    const std::string bytes = this->path("u8.wav"), floats = this->path("f32.wav");
    ASSERT_EQ(run("sox -R -D -n -r 44100 -c 1 -b 8 -e unsigned-integer -t wavpcm '" + bytes +
                  "' synth 0.02 whitenoise fade q 0 0.02 0.02 vol 0.9 pad 0.002 0.05 2>/dev/null"),
              0);
    ASSERT_EQ(run("sox '" + bytes + "' -b 32 -e floating-point -t wavpcm '" + floats + "' 2>/dev/null"), 0);
    typename TestFixture::Conv eight(wxString::FromUTF8(bytes), 48000.0f, -48.0f);
    typename TestFixture::Conv copy(wxString::FromUTF8(floats), 48000.0f, -48.0f);
    ASSERT_TRUE(copy.isLoaded());
    ASSERT_EQ(eight.m_iLength, copy.m_iLength);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < copy.m_iLength; ++k)
            ASSERT_EQ(eight.m_pImpulse[c][k], copy.m_pImpulse[c][k]) << "channel " << c << ", tap " << k;
}

TYPED_TEST(CabinetConvolverTest, ALongFileIsReadToItsFirstHundredThousandFrames)
{
    std::vector<float> longer(150000, 0.0f);
    longer[0] = 0.5f;
    longer[99999] = 0.5f;
    longer[120000] = 0.5f;   // beyond what is read: never trimmed to
    this->write("long.wav", longer, 1, 48000);
    TraceRecorder traces;
    typename TestFixture::Conv conv(wxString::FromUTF8(this->path("long.wav")), 48000.0f, -32.0f);
    EXPECT_TRUE(traces.has(OVX_LOG_VERBOSE, "Loading impulse file with 100000 impulses."));
    EXPECT_TRUE(traces.has(OVX_LOG_WARNING, "Impulse of 150000 frames at 48000 Hz cut to its first 100000 frames"));
    EXPECT_EQ(conv.m_iLength, 100000);
}

TYPED_TEST(CabinetConvolverTest, ALowRateFileAtAHighRateIsCutToTheLongestImpulse)
{
    // 20000 frames at 1 kHz played at 768 kHz would be 15.36 million taps.
    std::vector<float> slow(20000, 0.3f);
    this->write("slow.wav", slow, 1, 1000);
    typename TestFixture::Conv conv(wxString::FromUTF8(this->path("slow.wav")), 768000.0f, -32.0f);
    ASSERT_TRUE(conv.isLoaded());
    EXPECT_LE(conv.m_iLength, TestFixture::Conv::kMaxTaps);
    EXPECT_GT(conv.m_iLength, TestFixture::Conv::kMaxTaps - 1000);
}

TYPED_TEST(CabinetConvolverTest, ARefusedFileIsRefusedWithItsReason)
{
    // sox's extensible header (its default for 24 bits), a file whose "data" chunk runs past its
    // end, and files read but too quiet or too short for a cabinet: refused as before, and the box
    // says why below "Could not load file <path>".
    OVX_NEED(haveSox(), "sox", "sox is not installed; the real-tool check cannot run");
    const std::string synth = " synth 0.02 whitenoise fade q 0 0.02 0.02 2>/dev/null";
    ASSERT_EQ(run("sox -R -n -r 48000 -c 1 -b 24 '" + this->path("extensible.wav") + "'" + synth), 0);
    ASSERT_EQ(run("sox -R -n -r 48000 -c 1 -b 16 -t wavpcm '" + this->path("whole.wav") + "'" + synth), 0);
    ASSERT_EQ(run("head -c 1000 '" + this->path("whole.wav") + "' > '" + this->path("cut.wav") + "'"), 0);
    // Read, but unusable as a cabinet: a file peaking at -40 dB, and a click of one sample.
    std::vector<float> quiet(500, 0.0f), click(500, 0.0f);
    quiet[100] = 0.01f;
    quiet[200] = -0.01f;
    click[10] = 0.9f;
    this->write("quiet.wav", quiet, 1, 48000);
    this->write("click.wav", click, 1, 48000);
    struct Case
    {
        const char* file;
        const char* reason;
    };
    const char* const tooQuiet =
        "Fewer than two of its samples rise above the trim level of -32 dB:\nit is too quiet or too short for a cabinet.";
    const Case cases[] = {
        {"quiet.wav", tooQuiet},
        {"click.wav", tooQuiet},
        {"extensible.wav",
         "Its sample format cannot be read. An impulse file holds PCM samples of 8, 16, 20, 22, 24 or 32 bits\n"
         "or floating-point samples of 32 or 64 bits, under the plain WAV format header\n"
         "(not the extensible one, which some programs write for 24 and 32 bits)."},
        {"cut.wav", "The file ends before its samples do: it may have been cut short."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        ovxRecordingResponder boxes;
        typename TestFixture::Conv conv(wxString::FromUTF8(this->path(c.file)), 48000.0f, -32.0f);
        EXPECT_FALSE(conv.isLoaded());
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, "Could not load file " + this->path(c.file) + "\n\n" + c.reason);
    }
}

TYPED_TEST(CabinetConvolverTest, DamagedAndHostileFilesAreRefusedWithOneMessage)
{
    // Each leaves an empty convolver (no arrays) and one box for the user, never a box of the
    // reader's own; the session log says why.
    const std::string dir = this->m_dir;
    writeFile(dir + "/empty.wav", {});
    writeFile(dir + "/text.wav", text("not a wave file at all, just words", 34));
    const Bytes samples = raw(std::vector<float>(30, 0.5f));
    writeFile(dir + "/three.wav", riffFile({riffChunk("fmt ", fmtPayload(3, 3, 48000, 32)), riffChunk("data", samples)}));
    writeFile(dir + "/rate0.wav", riffFile({riffChunk("fmt ", fmtPayload(3, 1, 0, 32)), riffChunk("data", samples)}));
    writeFile(dir + "/nodata.wav", riffFile({riffChunk("fmt ", fmtPayload(3, 1, 48000, 32))}));
    writeFile(dir + "/huge.wav",
              riffFile({riffChunk("fmt ", fmtPayload(3, 1, 48000, 32)), riffChunk("data", samples, 0x7ffffff0)}));
    std::filesystem::create_directory(dir + "/folder.wav");
    struct Case
    {
        const char* file;
        const char* box;   // the start of the box's text
    };
    const Case cases[] = {
        {"missing.wav", "The file "},  {"folder.wav", "Tried to open file "}, {"empty.wav", "Could not load file "},
        {"text.wav", "Could not load file "}, {"three.wav", "Could not load file "},
        {"rate0.wav", "Could not load file "}, {"nodata.wav", "Could not load file "},
        {"huge.wav", "Could not load file "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        ovxRecordingResponder boxes;
        TraceRecorder traces;
        typename TestFixture::Conv conv(wxString::FromUTF8(dir + "/" + c.file), 48000.0f, -32.0f);
        EXPECT_FALSE(conv.isLoaded());
        EXPECT_EQ(conv.m_iLength, 0);
        EXPECT_EQ(conv.m_pImpulse[0], nullptr);
        EXPECT_EQ(conv.m_pHistory[1], nullptr);
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text.rfind(c.box, 0), 0u) << boxes.boxes()[0].text;
        EXPECT_NE(boxes.boxes()[0].text.find(c.file), std::string::npos);
        EXPECT_TRUE(traces.has(OVX_LOG_ERROR, "Could not open file"));
    }
}

TYPED_TEST(CabinetConvolverTest, AQuietFileIsReportedAsNotLoaded)
{
    std::vector<float> quiet(500, 0.0f);
    quiet[100] = 0.01f;
    quiet[200] = -0.01f;
    this->write("quiet.wav", quiet, 1, 48000);
    ovxRecordingResponder boxes;
    TraceRecorder traces;
    typename TestFixture::Conv conv(wxString::FromUTF8(this->path("quiet.wav")), 48000.0f, -32.0f);
    EXPECT_FALSE(conv.isLoaded());
    EXPECT_EQ(conv.outcome(), TestFixture::Conv::Outcome::quiet);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text.rfind("Could not load file ", 0), 0u);
    EXPECT_TRUE(traces.has(OVX_LOG_ERROR, "nothing rises above the trim threshold"));
}

// A float file may hold samples near the largest float: the loaded impulse is finite, shaped like
// the same file at ordinary scale, and plays finite samples; ordinary files load bit for bit as
// before the full-scale step existed (the goldens of the cabinet modules hold that).
TYPED_TEST(CabinetConvolverTest, SamplesNearTheLargestFloatLoadFiniteAndPlayFinite)
{
    const float huge = std::numeric_limits<float>::max() * 0.999f;
    struct Case
    {
        const char* name;
        std::vector<float> left, right;
    };
    const Case cases[] = {
        {"first left sample", {huge, 0.5f, -0.25f, 0.1f, 0.05f, -0.02f, 0.01f, 0.0f}, {0.9f, 0.3f, -0.2f, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {"both channels", {huge, -huge, huge, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {-huge, 1.0f, 0.0f, 0.0f, huge, 0.0f, 0.0f, 0.0f}},
        {"a huge sample amid quiet ones", {0.0f, 0.01f, 0.0f, huge, -0.01f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.02f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<float> interleaved;
        for (std::size_t i = 0; i < c.left.size(); ++i)
        {
            interleaved.push_back(c.left[i]);
            interleaved.push_back(c.right[i]);
        }
        this->write("huge.wav", interleaved, 2, 48000);
        ovxRecordingResponder boxes;
        typename TestFixture::Conv conv(wxString::FromUTF8(this->path("huge.wav")), 48000.0f, kNoTrim);
        ASSERT_TRUE(conv.isLoaded()) << conv.describeOutcome();
        EXPECT_EQ(boxes.count(), 0u);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto taps = conv.impulseCopy(ch);
            for (std::int32_t k = 0; k < conv.m_iLength; ++k)
                ASSERT_TRUE(std::isfinite(static_cast<double>(taps[k]))) << "channel " << ch << " tap " << k;
        }
        std::vector<typename TestFixture::T> x(512);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = typename TestFixture::T(std::sin(0.05 * static_cast<double>(i)));
        for (int ch = 0; ch < 2; ++ch)
        {
            std::vector<typename TestFixture::T> y = x;
            conv.processBlock(y.data(), static_cast<std::int32_t>(y.size()), ch);
            for (auto v : y)
                ASSERT_TRUE(std::isfinite(static_cast<double>(v)));
        }
    }
}

// The first left sample near the largest float conditions like the same file with that sample at
// full scale: the channel is brought to full scale before anything else touches it.
TYPED_TEST(CabinetConvolverTest, AHugeChannelIsConditionedAsTheSameChannelAtFullScale)
{
    const float huge = std::numeric_limits<float>::max() * 0.5f;
    std::vector<float> big = {huge, huge * 0.5f, -huge * 0.25f, huge * 0.125f, 0, 0, 0, 0};
    std::vector<float> unit = {1.0f, 0.5f, -0.25f, 0.125f, 0, 0, 0, 0};
    typename TestFixture::Conv a, b;
    std::vector<typename TestFixture::T> bigT(big.begin(), big.end()), unitT(unit.begin(), unit.end());
    a.setImpulse(bigT.data(), 8, 1, 48000.0f, 48000.0f, kNoTrim);
    b.setImpulse(unitT.data(), 8, 1, 48000.0f, 48000.0f, kNoTrim);
    ASSERT_TRUE(a.isLoaded());
    ASSERT_EQ(a.m_iLength, b.m_iLength);
    const auto ta = a.impulseCopy(0), tb = b.impulseCopy(0);
    for (std::int32_t k = 0; k < a.m_iLength; ++k)
        EXPECT_NEAR(static_cast<double>(ta[k]), static_cast<double>(tb[k]), 1e-6) << k;
}

} // namespace
