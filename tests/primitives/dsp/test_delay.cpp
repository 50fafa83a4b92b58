// Delay line and feedback section: impulse responses, index arithmetic, flushing of tiny values.

#include "ovxcDelay.h"

#include "ovxAllocGuard.h"
#include "ovxVectorUnit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

template <typename T>
struct Instance;
template <>
struct Instance<float>
{
    using Line = ovxcDelayline<float, 0>;
    using Section = ovxcAllpass<float, 0>;
};
template <>
struct Instance<double>
{
    using Line = ovxcDelayline<double, 1>;
    using Section = ovxcAllpass<double, 1>;
};

template <typename T>
class DelayTest : public ::testing::Test
{
protected:
    using Line = typename Instance<T>::Line;
    using Section = typename Instance<T>::Section;

    // Feeds 1, 2, 3, ... and returns what comes out.
    static std::vector<T> feedRamp(Line& line, int samples)
    {
        std::vector<T> out;
        for (int i = 1; i <= samples; ++i)
            out.push_back(line.process(T(i)));
        return out;
    }

    // The comb's and the all-pass's runs against their single steps.
    static void expectRunsLikeSingleSteps();

    // Unit impulse then zeros, through the comb or the all-pass step.
    static std::vector<T> impulse(Section& section, bool comb, int samples)
    {
        std::vector<T> out;
        for (int i = 0; i < samples; ++i)
        {
            const T x = i == 0 ? T(1) : T(0);
            out.push_back(comb ? section.processComb(x) : section.processAllpass(x));
        }
        return out;
    }
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(DelayTest, SampleTypes);

TYPED_TEST(DelayTest, LineDelaysByItsLength)
{
    using T = TypeParam;
    struct Case
    {
        int constructed;
        int expectedLength;
    };
    for (const Case c : {Case{-5, 5}, Case{5, 5}, Case{3, 3}, Case{1, 1}, Case{64, 64}})
    {
        typename TestFixture::Line line(c.constructed);
        EXPECT_EQ(line.length, c.expectedLength);
        EXPECT_EQ(line.readIndex, 0);
        EXPECT_EQ(line.writeIndex, 0);
        const std::vector<T> out = TestFixture::feedRamp(line, c.expectedLength * 3);
        for (int n = 0; n < static_cast<int>(out.size()); ++n)
        {
            const T expected = n < c.expectedLength ? T(0) : T(n + 1 - c.expectedLength);
            ASSERT_EQ(out[n], expected) << "length " << c.expectedLength << " sample " << n;
        }
    }
}

TYPED_TEST(DelayTest, ShortLinesHaveFourElementsAndZeroPassesThrough)
{
    using T = TypeParam;
    typename TestFixture::Line empty(0);
    ASSERT_NE(empty.buffer, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(empty.buffer[i], T(0));
    for (T x : {T(1.5), T(-2), T(0), T(7)})
        EXPECT_EQ(empty.process(x), x);

    typename TestFixture::Line defaulted;
    EXPECT_EQ(defaulted.length, 0);
    EXPECT_EQ(defaulted.buffer, nullptr);
    EXPECT_EQ(defaulted.process(T(3)), T(3));
    defaulted.setDelay(2);  // nothing to move on a line without length; must return at once
    EXPECT_EQ(defaulted.readIndex, 0);
}

TYPED_TEST(DelayTest, SetDelayLimitsAndKeepsContents)
{
    using T = TypeParam;
    struct Case
    {
        int requested;
        int effective;
    };
    for (const Case c : {Case{1, 1}, Case{0, 1}, Case{-4, 1}, Case{3, 3}, Case{8, 8}, Case{100, 8}})
    {
        typename TestFixture::Line line(8);
        TestFixture::feedRamp(line, 11);  // 1..11 written, the ring holds 4..11
        line.setDelay(c.requested);
        ASSERT_GE(line.readIndex, 0);
        ASSERT_LT(line.readIndex, line.length);
        // The next output is the sample written `effective` calls ago.
        EXPECT_EQ(line.process(T(12)), T(12 - c.effective)) << "requested " << c.requested;
        EXPECT_EQ(line.process(T(13)), T(13 - c.effective));
    }
}

TYPED_TEST(DelayTest, SetLengthDiscardsContents)
{
    using T = TypeParam;
    typename TestFixture::Line line(4);
    TestFixture::feedRamp(line, 6);
    line.setLength(-3);
    EXPECT_EQ(line.length, 3);
    const std::vector<T> out = TestFixture::feedRamp(line, 5);
    EXPECT_EQ(out, (std::vector<T>{0, 0, 0, 1, 2}));
}

// A new length that keeps the newest samples: a line of 8 fed 1..11 (holding 4..11) and then
// 12 onwards gives, from the first sample after the change, the sample written the new length
// before it where the old line still held it and silence where it did not; within its storage
// nothing is allocated, beyond it the line starts afresh as with setLength.
TYPED_TEST(DelayTest, ANewLengthKeepingTheNewestReadsFurtherBackOrNearer)
{
    using T = TypeParam;
    struct Case
    {
        int length;
        std::vector<T> next;   // outputs for the inputs 12, 13, ...
    };
    const Case cases[] = {
        {8, {4, 5, 6, 7}},
        {3, {9, 10, 11, 12, 13}},
        {-5, {7, 8, 9, 10, 11, 12}},
        {1, {11, 12, 13}},
        {11, {0, 0, 0, 4, 5, 6}},
        {0, {12, 13, 14}},
    };
    for (const Case& c : cases)
    {
        typename TestFixture::Line line(8);
        line.reserve(16);
        TestFixture::feedRamp(line, 11);
        {
            ovxAllocGuard armed;
            line.setLengthKeepingNewest(c.length);
            EXPECT_EQ(armed.allocations(), 0u) << c.length;
        }
        EXPECT_EQ(line.length, std::abs(c.length));
        std::vector<T> out;
        for (std::size_t i = 0; i < c.next.size(); ++i)
            out.push_back(line.process(T(12 + static_cast<int>(i))));
        EXPECT_EQ(out, c.next) << c.length;
    }
    typename TestFixture::Line small(4);
    TestFixture::feedRamp(small, 6);
    small.setLengthKeepingNewest(6);   // beyond its storage of 4
    EXPECT_EQ(small.length, 6);
    EXPECT_EQ(TestFixture::feedRamp(small, 7), (std::vector<T>{0, 0, 0, 0, 0, 0, 1}));
}

TYPED_TEST(DelayTest, SectionSizeAndDelayFromBaseLength)
{
    using T = TypeParam;
    struct Case
    {
        T baseLength;
        int size;
        int delay;
    };
    for (const Case c : {Case{T(100), 140, 130}, Case{T(99.9), 139, 129}, Case{T(0), 40, 30}})
    {
        typename TestFixture::Section section(c.baseLength);
        EXPECT_EQ(section.size, c.size);
        EXPECT_EQ(section.inputReadIndex, 10);
        EXPECT_EQ(section.outputReadIndex, 10);
        EXPECT_EQ(section.feedback, T(0.5));
        EXPECT_EQ(section.feedbackSquared, T(0.25));
        // g = 0: the comb is a pure delay.
        section.setFeedback(T(0));
        const std::vector<T> out = TestFixture::impulse(section, true, c.delay + 2);
        for (int n = 0; n < c.delay + 2; ++n)
            ASSERT_EQ(out[n], n == c.delay ? T(1) : T(0)) << "sample " << n;
    }
}

TYPED_TEST(DelayTest, SectionNeverIndexesOutsideItsRing)
{
    using T = TypeParam;
    // Lengths that would leave no delay, or are not numbers, still give a usable section.
    for (T base : {T(-29.5), T(-1000), std::numeric_limits<T>::quiet_NaN()})
    {
        typename TestFixture::Section section(base);
        EXPECT_GE(section.size, 11);
        EXPECT_GE(section.inputReadIndex, 0);
        EXPECT_LT(section.inputReadIndex, section.size);
        EXPECT_EQ(section.processComb(T(1)), T(0));
    }
    typename TestFixture::Section section(T(10));
    for (int d : {-3, 0, 20, 40, 41, 1000})
    {
        section.setDelay(d);
        EXPECT_GE(section.inputReadIndex, 0) << d;
        EXPECT_LT(section.inputReadIndex, section.size) << d;
        EXPECT_GE(section.outputReadIndex, 0) << d;
        EXPECT_LT(section.outputReadIndex, section.size) << d;
    }
}

TYPED_TEST(DelayTest, CombAndAllpassImpulseResponses)
{
    using T = TypeParam;
    const int delay = 7;
    struct Case
    {
        bool comb;
        std::vector<double> atMultiples;  // outputs at 0, D, 2D, ...; all others are 0
    };
    const double third = 0.2109375;
    const Case cases[] = {
        {true, {0, 1, 0.5, 0.25, 0.125}},
        {false, {-0.5, 0.5625, third, third * 0.375, third * 0.375 * 0.375}},
    };
    for (const Case& c : cases)
    {
        typename TestFixture::Section section(T(50));
        section.setDelay(delay);
        const int samples = delay * static_cast<int>(c.atMultiples.size());
        const std::vector<T> out = TestFixture::impulse(section, c.comb, samples);
        for (int n = 0; n < samples; ++n)
        {
            const double expected = n % delay == 0 ? c.atMultiples[n / delay] : 0.0;
            ASSERT_NEAR(double(out[n]), expected, 1e-7) << (c.comb ? "comb" : "all-pass") << " sample " << n;
        }
    }
}

TYPED_TEST(DelayTest, SetDelayZeroOrSizeGivesTheWholeRing)
{
    using T = TypeParam;
    for (int d : {0, 40})
    {
        typename TestFixture::Section section(T(0));
        section.setFeedback(T(0));
        section.setDelay(d);
        const std::vector<T> out = TestFixture::impulse(section, true, 41);
        EXPECT_EQ(out[40], T(1)) << d;
        EXPECT_EQ(out[39], T(0)) << d;
    }
}

TYPED_TEST(DelayTest, TinyValuesFlushToZeroInTheHistory)
{
    using T = TypeParam;
    // Below the threshold of the instance: exponent 0 for float, 0 or 1 for double.
    const T tiny = std::is_same_v<T, float> ? T(1e-39f) : T(3e-308);
    const T keep = std::is_same_v<T, float> ? T(2e-38f) : T(5e-308);
    for (const bool comb : {true, false})
    {
        typename TestFixture::Section section(T(0));
        section.setDelay(1);
        section.setFeedback(T(0));
        // With g = 0 the all-pass step is x[n - D]: both pass the delayed input unchanged.
        (comb ? section.processComb(tiny) : section.processAllpass(tiny));
        const T flushed = comb ? section.processComb(keep) : section.processAllpass(keep);
        EXPECT_EQ(flushed, T(0));
        const T kept = comb ? section.processComb(T(0)) : section.processAllpass(T(0));
        EXPECT_EQ(kept, keep);
    }
    // A decaying comb ends in exact zeros, never in subnormals.
    typename TestFixture::Section section(T(0));
    section.setDelay(1);
    section.setFeedback(T(0.5));
    section.processComb(T(1));
    T last = 1;
    for (int i = 0; i < 1200; ++i)
    {
        last = section.processComb(T(0));
        ASSERT_TRUE(last == T(0) || std::fpclassify(last) == FP_NORMAL) << i;
    }
    EXPECT_EQ(last, T(0));
}

// The runs give the single steps' samples bit for bit, whether consecutive samples go side by side
// (delays of a wide register or of a narrow one and more) or one by one (shorter delays), on the
// wide unit and on the baseline: runs of odd lengths across the ring's wrap, every delay from 1 to
// the ring, a signal that carries a NaN, and one whose tail a small feedback takes down into tiny
// values.
TYPED_TEST(DelayTest, RunsGiveTheSingleStepsBitForBit)
{
    for (const bool baseline : {false, true})
    {
        SCOPED_TRACE(baseline ? "baseline" : "wide unit");
        ovxVectorUnit::forceBaseline(baseline);
        this->expectRunsLikeSingleSteps();
    }
    ovxVectorUnit::forceBaseline(false);
}

template <typename T>
void DelayTest<T>::expectRunsLikeSingleSteps()
{
    std::vector<T> signal(700);
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = i < 200 ? T(std::sin(0.37 * double(i)) * 0.9) : T(0);
    const auto same = [](T a, T b) { return std::memcmp(&a, &b, sizeof(T)) == 0; };
    for (const bool tiny : {false, true})
        for (const bool comb : {true, false})
            for (int delay : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 16, 23, 40})
            {
                SCOPED_TRACE(tiny ? "tiny tail" : "NaN");
                signal[150] = tiny ? T(0.5) : std::numeric_limits<T>::quiet_NaN();
                // Down by the feedback every delay: under the smallest normal value within the tail.
                const T feedback = tiny ? T(sizeof(T) == 4 ? 1e-6 : 1e-30) : (comb ? T(0.97) : T(0.6));
                // The comb bank's running sum starts where a tiny output still shows.
                const T base = tiny ? T(0) : T(0.25);
                Section stepped(T(0)), run(T(0));
                for (auto* s : {&stepped, &run})
                {
                    s->setDelay(delay);
                    s->setFeedback(feedback);
                }
                std::vector<T> expected(signal.size()), got(signal), sum(signal.size(), base);
                for (std::size_t i = 0; i < signal.size(); ++i)
                    expected[i] = comb ? base + stepped.processComb(signal[i]) : stepped.processAllpass(signal[i]);
                for (std::size_t at = 0, length = 1; at < signal.size(); at += length, length = length % 13 + 5)
                {
                    const int n = int(std::min(length, signal.size() - at));
                    if (comb)
                        run.processCombRun(signal.data() + at, sum.data() + at, n);
                    else
                        run.processAllpassRun(got.data() + at, n);
                }
                const std::vector<T>& out = comb ? sum : got;
                for (std::size_t i = 0; i < signal.size(); ++i)
                    ASSERT_TRUE(same(out[i], expected[i]))
                        << (comb ? "comb" : "all-pass") << ", delay " << delay << ", sample " << i << ": " << out[i]
                        << " for " << expected[i];
                EXPECT_EQ(run.inputWriteIndex, stepped.inputWriteIndex);
                EXPECT_EQ(run.outputReadIndex, stepped.outputReadIndex);
            }
}

// A line's run gives its single steps, in place or not: lengths from 0 up, a delay moved below the
// length, runs of odd lengths across the ring's wrap.
TYPED_TEST(DelayTest, LineRunsGiveTheSingleSteps)
{
    using T = TypeParam;
    for (const int length : {0, 1, 3, 64, 150})
        for (const int delay : {0, 1, 2, 70})
            for (const bool inPlace : {false, true})
            {
                typename TestFixture::Line stepped(length), run(length);
                if (delay > 0)
                {
                    stepped.setDelay(delay);
                    run.setDelay(delay);
                }
                std::vector<T> x(900), expected(900), y(900, T(-1));
                for (std::size_t i = 0; i < x.size(); ++i)
                    x[i] = T(i + 1);
                for (std::size_t i = 0; i < x.size(); ++i)
                    expected[i] = stepped.process(x[i]);
                if (inPlace)
                    y = x;
                for (std::size_t at = 0, n = 1; at < x.size(); at += n, n = n % 97 + 3)
                {
                    n = std::min(n, x.size() - at);
                    run.processRun(inPlace ? y.data() + at : x.data() + at, y.data() + at, int(n));
                }
                EXPECT_EQ(y, expected) << "length " << length << ", delay " << delay << (inPlace ? ", in place" : "");
            }
}

// A line with storage reserved for its longest length takes every shorter length without
// allocating: each is a fresh, cleared line that delays by exactly that length.
TYPED_TEST(DelayTest, ReservedStorageTakesShorterLengthsWithoutAllocating)
{
    using T = TypeParam;
    typename TestFixture::Line line;
    line.reserve(1000);
    EXPECT_EQ(line.capacity, 1000);
    EXPECT_EQ(line.length, 0);
    for (int n : {1000, 7, 300, 1, 0, 999})
    {
        {
            ovxAllocGuard armed;
            line.setLength(n);
            EXPECT_EQ(armed.allocations(), 0u) << n;
        }
        const std::vector<T> out = TestFixture::feedRamp(line, n + 3);
        EXPECT_EQ(line.length, n);
        for (int i = 0; i < n + 3; ++i)
            ASSERT_EQ(out[std::size_t(i)], n == 0 ? T(i + 1) : (i < n ? T(0) : T(i + 1 - n))) << "length " << n << ", " << i;
    }
    // A longer length allocates anew; a reserve within the storage keeps length and contents.
    line.setLength(2000);
    EXPECT_GE(line.capacity, 2000);
    line.process(T(5));
    line.reserve(100);
    EXPECT_EQ(line.length, 2000);
    EXPECT_EQ(line.buffer[0], T(5));
}

} // namespace
