// The partitioned convolver against a direct-form convolution, for every size and both builds,
// through both processing paths; its latency, mix, fade-in, history and channel-count rules.

#include "convolverTestSupport.h"
#include "ovxAllocGuard.h"
#include "ovxVectorUnit.h"

#include <array>
#include <cstring>

using namespace convtest;

template <typename Build>
class FFTConvolverTest : public ::testing::Test
{
};
TYPED_TEST_SUITE(FFTConvolverTest, Builds);

// ---- the factory and a new object ----------------------------------------------------------------

TYPED_TEST(FFTConvolverTest, FactoryGivesTheSizeAskedForAndOrderSevenOtherwise)
{
    using T = typename TypeParam::Sample;
    struct Case
    {
        int argument;
        int order;
    };
    const Case cases[] = {{14, 14}, {13, 13}, {12, 12}, {11, 11}, {10, 10}, {9, 9}, {8, 8},
                          {7, 7},   {0, 7},   {-1, 7},  {15, 7},  {6, 7}};
    for (const Case& c : cases)
    {
        std::unique_ptr<Sn_fftconv<T, TypeParam::kMode>> conv(createFFTConvolver<T, TypeParam::kMode>(c.argument));
        ASSERT_NE(conv, nullptr);
        EXPECT_EQ(conv->m_iOrder, c.order) << c.argument;
    }
    std::unique_ptr<Sn_fftconv<T, TypeParam::kMode>> spring(createFFTConvolver<T, TypeParam::kMode>(springReverbOrder()));
    auto* concrete = dynamic_cast<Convolver<TypeParam, 9>*>(spring.get());
    ASSERT_NE(concrete, nullptr);
    EXPECT_EQ(concrete->N, 512);
    EXPECT_EQ(concrete->B, 256);
    EXPECT_EQ(springReverbOrder(), 9);
}

TYPED_TEST(FFTConvolverTest, NewConvolverHoldsNoImpulseAndNoSampleBuffer)
{
    Convolver<TypeParam, 9> conv;
    EXPECT_EQ(conv.m_iPartitions, 0);
    EXPECT_EQ(conv.m_iChannels, 0);
    EXPECT_EQ(conv.m_fadeIn[0], 0);
    EXPECT_EQ(conv.m_fadeIn[1], 0);
    EXPECT_TRUE(conv.m_irSpectra[0].empty());
    EXPECT_TRUE(conv.m_history[1].empty());
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ(conv.m_blockIn[c].capacity, 0);
        EXPECT_EQ(conv.m_irStore[c].capacity, 0);
        EXPECT_EQ(conv.m_inputFifo[c].capacity(), 0);
    }
    EXPECT_EQ(conv.m_partitionWindow.capacity, 0);
    EXPECT_EQ(conv.m_lowFilter.type, OVX_FILTER_EQUALIZER);
    EXPECT_EQ(conv.m_midFilter.frequency, 600);
    EXPECT_EQ(conv.m_highFilter.sampleRate, 44100);
    // Defined where construction leaves them open: enabled, dry only.
    EXPECT_TRUE(conv.m_bEnabled);
    EXPECT_EQ(conv.m_fWet, 0.0f);
    EXPECT_EQ(conv.m_fDry, 1.0f);
}

// ---- without an impulse ----------------------------------------------------------------------------

TYPED_TEST(FFTConvolverTest, WithoutAnImpulseTheWetPathIsSilentAndTheDryPassesByTheMix)
{
    using T = typename TypeParam::Sample;
    Convolver<TypeParam, 9> conv;
    conv.setMix(4.0f);   // wet 0.4, dry 0.6
    const std::vector<double> x = noise(1500, 3);
    std::vector<T> left(x.begin(), x.end()), right(x.begin(), x.end());
    T* buffers[2] = {left.data(), right.data()};
    conv.processBuffers(buffers, 700, 2);
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(left[static_cast<std::size_t>(i)], static_cast<T>(static_cast<float>(T(x[i])) * conv.m_fDry)) << i;
    T* tail[1] = {right.data() + 700};
    conv.processBuffers(tail, 1, 1);
    EXPECT_EQ(right[700], static_cast<T>(static_cast<float>(T(x[700])) * conv.m_fDry));
    for (int i = 0; i < 1500; ++i)
        ASSERT_EQ(conv.processSample(T(x[i]), i % 2, 2), T(0));
    EXPECT_EQ(conv.m_iBlockPos[0], 0);
    EXPECT_EQ(conv.m_iPartitions, 0);

    // A later good load brings it to life: the first wet sample arrives N samples on.
    conv.setMix(10.0f);
    std::vector<double> unit(1, 1.0);
    loadKnownImpulse(conv, unit, unit);
    std::vector<T> pulse(2048, T(0));
    pulse[0] = 1;
    T* one[1] = {pulse.data()};
    conv.processBuffers(one, 2048, 1);
    for (int i = 0; i < 2048; ++i)
        EXPECT_NEAR(double(pulse[static_cast<std::size_t>(i)]), i == 512 ? 1.0 : 0.0, 1e-6) << i;
}

// ---- against the direct form ---------------------------------------------------------------------

namespace {

// Block lengths that are not multiples of any partition, repeated.
constexpr std::array<int, 9> kBlockPattern = {1, 7, 300, 1, 513, 64, 2048, 5, 129};

template <typename Build, int tORDER>
void checkAgainstDirectForm()
{
    using T = typename Build::Sample;
    using Conv = Convolver<Build, tORDER>;
    constexpr int N = Conv::N, B = Conv::B;
    // Shorter than one partition, exactly one (P = 2, the last all zero) and several.
    const std::size_t lengths[] = {static_cast<std::size_t>(B / 3), static_cast<std::size_t>(B),
                                   static_cast<std::size_t>(3 * B + B / 2)};
    for (const std::size_t length : lengths)
    {
        const std::vector<double> h0 = noise(length, 11u + tORDER), h1 = noise(length, 23u + tORDER);
        // The per-sample path fades its input in over 1000 samples, and again from its first block
        // on when that block's channel count differs from the two a load sets up: start with silence.
        const std::size_t lead = static_cast<std::size_t>(B) + 1024;
        const std::size_t total = lead + static_cast<std::size_t>(N + B) + length + 2 * static_cast<std::size_t>(B);
        std::vector<double> x = noise(total, 5u + tORDER), x1 = noise(total, 7u + tORDER);
        for (std::size_t i = 0; i < lead; ++i)
            x[i] = x1[i] = 0;
        const std::vector<double> block0 = directConvolution(x, h0, N, total);
        const std::vector<double> block1 = directConvolution(x1, h1, N, total);
        // The per-sample path is the same stream, B samples later.
        auto later = [&](const std::vector<double>& y) {
            std::vector<double> shifted(total, 0.0);
            std::copy(y.begin(), y.end() - B, shifted.begin() + B);
            return shifted;
        };
        const std::vector<double> sample0 = later(block0), sample1 = later(block1);

        for (const int channels : {1, 2})
        {
            SCOPED_TRACE(testing::Message() << "order " << tORDER << ", impulse " << length << ", channels "
                                            << channels);
            {
                Conv conv;
                loadKnownImpulse(conv, h0, h1);
                std::vector<T> a(x.begin(), x.end()), b(x1.begin(), x1.end());
                std::size_t done = 0;
                for (std::size_t k = 0; done < total; ++k)
                {
                    const int frames = static_cast<int>(std::min<std::size_t>(kBlockPattern[k % kBlockPattern.size()],
                                                                              total - done));
                    T* buffers[2] = {a.data() + done, b.data() + done};
                    conv.processBuffers(buffers, frames, channels);
                    done += static_cast<std::size_t>(frames);
                }
                // The first N wet samples after priming are silence.
                for (int i = 0; i < N; ++i)
                    ASSERT_EQ(a[static_cast<std::size_t>(i)], T(0)) << i;
                // processBuffers forms its mix in single precision in both builds.
                const double tolerance = std::max(Build::kTolerance, 1e-6);
                EXPECT_LT(relativeError(a, block0, 0, total), tolerance);
                if (channels == 2)
                {
                    EXPECT_LT(relativeError(b, block1, 0, total), tolerance);
                }
            }
            {
                Conv conv;
                loadKnownImpulse(conv, h0, h1);
                std::vector<T> a(total), b(total);
                for (std::size_t i = 0; i < total; ++i)
                {
                    a[i] = conv.processSample(T(x[i]), 0, channels);
                    if (channels == 2)
                        b[i] = conv.processSample(T(x1[i]), 1, channels);
                }
                EXPECT_LT(relativeError(a, sample0, 0, total), Build::kTolerance);
                if (channels == 2)
                {
                    EXPECT_LT(relativeError(b, sample1, 0, total), Build::kTolerance);
                }
            }
        }
    }
}

} // namespace

TYPED_TEST(FFTConvolverTest, EveryOrderMatchesTheDirectFormBehindItsLatency)
{
    forEveryOrder([]<int tORDER>() { checkAgainstDirectForm<TypeParam, tORDER>(); });
}

namespace {

// The same stream through a convolver on each vector unit: the transforms, the partitions' sums
// and the overlap-add take the unit's widest registers, and every unit must give the baseline's
// bits, with one partition and with several, in blocks that cut the partitions anywhere.
template <typename Build, int tORDER>
void checkEveryUnitGivesTheBaselineBits()
{
    using T = typename Build::Sample;
    using Conv = Convolver<Build, tORDER>;
    constexpr int B = Conv::B;
    for (const std::size_t length : {static_cast<std::size_t>(B / 3), static_cast<std::size_t>(3 * B + B / 2)})
    {
        SCOPED_TRACE(testing::Message() << "order " << tORDER << ", impulse " << length);
        const std::vector<double> h0 = noise(length, 31u + tORDER), h1 = noise(length, 37u + tORDER);
        const std::size_t total = 8 * static_cast<std::size_t>(B) + 777;
        const std::vector<double> x = noise(total, 41u + tORDER), x1 = noise(total, 43u + tORDER);
        const auto run = [&](ovxVectorUnit::Unit unit) {
            ovxVectorUnit::limitTo(unit);
            Conv conv;
            loadKnownImpulse(conv, h0, h1);
            std::vector<T> a(x.begin(), x.end()), b(x1.begin(), x1.end());
            std::size_t done = 0;
            for (std::size_t k = 0; done < total; ++k)
            {
                const int frames =
                    static_cast<int>(std::min<std::size_t>(kBlockPattern[k % kBlockPattern.size()], total - done));
                T* buffers[2] = {a.data() + done, b.data() + done};
                conv.processBuffers(buffers, frames, 2);
                done += static_cast<std::size_t>(frames);
            }
            a.insert(a.end(), b.begin(), b.end());
            return a;
        };
        const std::vector<T> baseline = run(ovxVectorUnit::Unit::baseline);
        for (ovxVectorUnit::Unit unit : {ovxVectorUnit::Unit::avx2, ovxVectorUnit::Unit::avx512})
        {
            const std::vector<T> wide = run(unit);
            EXPECT_EQ(0, std::memcmp(wide.data(), baseline.data(), sizeof(T) * baseline.size()))
                << ovxVectorUnit::activeName();
        }
    }
}

} // namespace

TYPED_TEST(FFTConvolverTest, EveryVectorUnitGivesTheBaselineBits)
{
    struct Restore
    {
        ~Restore() { ovxVectorUnit::forceBaseline(false); }
    } restore;
    forEveryOrder([]<int tORDER>() { checkEveryUnitGivesTheBaselineBits<TypeParam, tORDER>(); });
}

TYPED_TEST(FFTConvolverTest, PartitionCountFollowsTheLengthAndTheScaleFollowsTheRate)
{
    using T = typename TypeParam::Sample;
    using Conv = Convolver<TypeParam, 9>;
    struct Case
    {
        int length;
        int partitions;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {255, 1}, {256, 2}, {512, 3}, {513, 3}, {1000, 4}};
    for (const Case& c : cases)
    {
        Conv conv;
        ovxcPreparedImpulse<T> prepared;
        FFTReal<T> fft(Conv::N);
        std::vector<T> h(static_cast<std::size_t>(std::max(c.length, 1)), T(0.5));
        conv.partitionImpulse(h.data(), h.data(), c.length, 44100.0f, prepared, fft);
        EXPECT_EQ(prepared.partitions, c.partitions) << c.length;
        EXPECT_EQ(prepared.irStore[0].capacity, c.partitions * Conv::N);
        EXPECT_EQ(prepared.irSpectra[1].size(), static_cast<std::size_t>(c.partitions));
        for (int i = 0; i < prepared.historyStore[1].capacity; ++i)
            ASSERT_EQ(prepared.historyStore[1][i], T(0));
    }
    // A single value a at position 0: slice 0 holds a x 22050 / rate / N in bins 0..N/2 (real
    // parts) and 0 in the imaginary parts.
    for (const float rate : {44100.0f, 22050.0f, 88200.0f})
    {
        Conv conv;
        ovxcPreparedImpulse<T> prepared;
        FFTReal<T> fft(Conv::N);
        const T a = T(0.75);
        conv.partitionImpulse(&a, &a, 1, rate, prepared, fft);
        const double expected = 0.75 * 22050.0 / rate / Conv::N;
        const T* slice = prepared.irSpectra[0][0];
        for (int i = 0; i <= Conv::B; ++i)
            ASSERT_NEAR(double(slice[i]), expected, expected * 1e-6) << rate << " bin " << i;
        for (int i = Conv::B + 1; i < Conv::N; ++i)
            ASSERT_EQ(slice[i], T(0));
    }
}

// ---- latency, fade, mix, history --------------------------------------------------------------------

TYPED_TEST(FFTConvolverTest, PerSampleFadeInWeightsTheFirstSampleAndSettlesAtExactlyOne)
{
    using T = typename TypeParam::Sample;
    Convolver<TypeParam, 9> conv;
    loadKnownImpulse(conv, std::vector<double>(1, 1.0), std::vector<double>(1, 1.0));
    // The first N + B results are silence; the first input sample comes out weighted 0.001.
    for (int i = 0; i < 512 + 256; ++i)
        ASSERT_EQ(conv.processSample(i == 0 ? T(1) : T(0), 0, 2), T(0)) << i;
    EXPECT_NEAR(double(conv.processSample(T(0), 0, 2)), 0.001, 1e-9);
    // The fade reaches exactly 1 one call after it has passed 1: the 1001st call in double, the
    // 1002nd in float (whose sum of 0.001 steps lands a little below 1 after 1000 of them).
    Convolver<TypeParam, 9> fade;
    loadKnownImpulse(fade, std::vector<double>(1, 1.0), std::vector<double>(1, 1.0));
    int exactFrom = -1;
    for (int call = 1; call <= 1100 && exactFrom < 0; ++call)
    {
        fade.processSample(T(0), 1, 2);
        if (fade.m_fadeIn[1] == T(1))
            exactFrom = call;
    }
    EXPECT_EQ(exactFrom, sizeof(T) == 8 ? 1001 : 1002);
}

TYPED_TEST(FFTConvolverTest, MixZeroIsDryAloneAndTenIsWetAlone)
{
    using T = typename TypeParam::Sample;
    const std::vector<double> h = noise(300, 4), x = noise(3000, 9);
    for (const float mix : {0.0f, 10.0f})
    {
        Convolver<TypeParam, 8> conv;
        loadKnownImpulse(conv, h, h, 22050.0f, mix);
        std::vector<T> a(x.begin(), x.end());
        T* buffers[1] = {a.data()};
        conv.processBuffers(buffers, 3000, 1);
        const std::vector<double> wet = directConvolution(x, h, 256, 3000);
        if (mix == 0.0f)
            for (std::size_t i = 0; i < a.size(); ++i)
                ASSERT_EQ(a[i], static_cast<T>(static_cast<float>(T(x[i]))));   // the mix is formed in float
        else
        {
            EXPECT_LT(relativeError(a, wet, 0, 3000), std::max(TypeParam::kTolerance, 1e-6));
        }
    }
}

TYPED_TEST(FFTConvolverTest, ClearHistorySilencesTheTailWithoutMovingTheLatency)
{
    using T = typename TypeParam::Sample;
    const std::vector<double> h = noise(1000, 2);
    Convolver<TypeParam, 9> conv;
    loadKnownImpulse(conv, h, h);
    std::vector<T> a(1500, T(0));
    a[0] = 1;
    T* buffers[1] = {a.data()};
    conv.processBuffers(buffers, 900, 1);   // the tail rings from 512 on
    const int fill = conv.m_outputFifo[0].fill;
    conv.clearHistory();
    EXPECT_EQ(conv.m_outputFifo[0].fill, fill);
    EXPECT_EQ(conv.m_iPartitions, 4);
    // Silent until new input has passed the latency (up to the transforms' rounding noise over
    // the block that carries it): a pulse now comes out N samples later.
    std::vector<T> b(2000, T(0));
    b[100] = 1;
    T* next[1] = {b.data()};
    conv.processBuffers(next, 2000, 1);
    for (int i = 0; i < 612; ++i)
        ASSERT_NEAR(double(b[static_cast<std::size_t>(i)]), 0.0, 1e-6) << i;
    EXPECT_NEAR(double(b[612]), h[0], 1e-5);
}

TYPED_TEST(FFTConvolverTest, DisabledConvolverReturnsZeroAndKeepsItsPlace)
{
    using T = typename TypeParam::Sample;
    Convolver<TypeParam, 9> conv;
    loadKnownImpulse(conv, noise(100, 1), noise(100, 2));
    for (int i = 0; i < 10; ++i)
        conv.processSample(T(0.5), 0, 2);
    conv.setEnabled(false);
    EXPECT_EQ(conv.m_fadeIn[0], T(0));   // disabling clears the history
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(conv.processSample(T(0.5), 0, 2), T(0));
    EXPECT_EQ(conv.m_iBlockPos[0], 10);
    conv.m_fadeIn[0] = T(0.5);
    conv.setEnabled(true);   // enabling clears nothing
    EXPECT_EQ(conv.m_fadeIn[0], T(0.5));
}

TYPED_TEST(FFTConvolverTest, ChannelCountChangesEmptyTheDelayLinesAndReprimeOnGrowth)
{
    using T = typename TypeParam::Sample;
    Convolver<TypeParam, 9> conv;
    const std::vector<double> h = noise(700, 8);
    loadKnownImpulse(conv, h, h);
    std::vector<T> a(3000, T(0.25)), b(3000, T(0.25));
    T* buffers[2] = {a.data(), b.data()};
    conv.processBuffers(buffers, 1000, 2);
    conv.m_fadeIn[0] = conv.m_fadeIn[1] = T(1);

    // Two to one: delay lines and fades emptied, FIFOs kept (1000 = 3 x 256 + 232 samples in).
    EXPECT_EQ(conv.m_inputFifo[0].fill, 232);
    conv.processBuffers(buffers, 1, 1);
    EXPECT_EQ(conv.m_iChannels, 1);
    EXPECT_EQ(conv.m_fadeIn[1], T(0));
    EXPECT_EQ(conv.m_inputFifo[0].fill, 233);
    EXPECT_EQ(conv.m_outputFifo[0].fill + conv.m_inputFifo[0].fill, 768);
    for (int i = 0; i < conv.m_historyStore[1].capacity; ++i)
        ASSERT_EQ(conv.m_historyStore[1][i], T(0));

    // One to two: both FIFO pairs primed again, so both channels start with N samples of silence
    // (the shaping filters keep their state, so their last ringing decays into it).
    std::vector<T> c(600, T(1)), d(600, T(1));
    T* more[2] = {c.data(), d.data()};
    conv.processBuffers(more, 600, 2);
    EXPECT_EQ(conv.m_iChannels, 2);
    for (int i = 0; i < 512; ++i)
    {
        ASSERT_NEAR(double(c[static_cast<std::size_t>(i)]), 0.0, 1e-5) << i;
        ASSERT_NEAR(double(d[static_cast<std::size_t>(i)]), 0.0, 1e-5) << i;
    }
    EXPECT_GT(std::fabs(double(c[560])), 0.01);   // and then the wet signal
    EXPECT_EQ(conv.m_outputFifo[1].fill + conv.m_inputFifo[1].fill, 768);
}

// ---- no allocation while processing ------------------------------------------------------------------

TYPED_TEST(FFTConvolverTest, ProcessingAllocatesNothingOnceLoadedAndReserved)
{
    using T = typename TypeParam::Sample;
    for (const bool halfRate : {false, true})
    {
        Convolver<TypeParam, 9> conv;
        loadKnownImpulse(conv, noise(5000, 1), noise(5000, 2));
        conv.m_irSettings.halfRate = halfRate ? ovxcRecordSwitch::kOn : 0;
        conv.reserveBlock(4096);
        conv.setLowGain(3.0f);
        std::vector<T> a(4096), b(4096);
        const std::vector<double> x = noise(4096, 3);
        std::copy(x.begin(), x.end(), a.begin());
        std::copy(x.begin(), x.end(), b.begin());
        T* buffers[2] = {a.data(), b.data()};
        ovxAllocGuard guard;
        for (const int frames : {4096, 1, 7, 300, 2048, 4096, 13})
            conv.processBuffers(buffers, frames, 2);
        conv.processBuffers(buffers, 256, 1);   // two to one
        conv.processBuffers(buffers, 999, 2);   // one to two: the FIFOs are primed in place
        for (int i = 0; i < 3000; ++i)
            conv.processSample(T(x[static_cast<std::size_t>(i)]), i & 1, 2);
        conv.setMix(3.0f);
        conv.setHighGain(-6.0f);
        conv.clearHistory();
        conv.processBuffers(buffers, 4096, 2);
        EXPECT_EQ(guard.allocations(), 0u) << (halfRate ? "half rate" : "full rate");
        EXPECT_EQ(guard.frees(), 0u);
    }
}
