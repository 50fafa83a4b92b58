// Cascades with every section of every stream on a lane of its own give every sample the bits of
// the single steps in order and leave the histories where the single steps leave them: any mix of
// section kinds, one to twelve sections, one and two streams, runs shorter than the
// cascade's lag and longer than a kernel call, tiny, huge, infinite and NaN samples among the
// noise, on the baseline unit and the wide one; and so does a head over twice the streams whose
// halves merge into the sections, with more sections than one call's registers hold, and two
// cascades side by side in one call's lanes, each as it runs alone. Runs of
// every length from none to past the lag, one after the other, carry the histories across calls
// whether both streams share each section's filter (its two slots) or have filters of their own.

#include "ovxcSectionLanes.h"

#include "genfilter_test_support.h"
#include "ovxVectorUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

template <typename T>
bool sameBits(T a, T b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

struct SectionLanesTest : testing::Test
{
    void TearDown() override { ovxVectorUnit::forceBaseline(false); }
};

// The runs' lengths, pass by pass: shorter than the cascades' lags and longer than a kernel call.
constexpr int kPassLengths[] = {1, 3, 17, 300, 64, 600, 5};

// A cascade under test beside its reference: sections j = 0 .. count - 1, stream c on its own
// filter and slot (c + j) % 2, kinds from `shape` (bit j set: first order), filters with random
// coefficients and histories. Each pass feeds noise with a subnormal in the middle (and, in pass 3,
// a NaN, an infinity, a huge and a tiny value) and steps the reference one sample at a time.
template <typename V, typename F, int tSTREAMS>
struct CascadeCase
{
    using T = decltype(F::nb0);

    CascadeCase(int count, unsigned shape, std::mt19937& generator) : sections(static_cast<std::size_t>(count))
    {
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int j = 0; j < count * tSTREAMS; ++j)
        {
            F f = genfilter_test::randomFilter<F>(generator);
            for (int slot = 0; slot < 2; ++slot)
                for (int i = 0; i < 7; ++i)
                    (shape >> j / tSTREAMS) & 1u ? f.processFirstOrder(T(unit(generator)), slot)
                                                 : f.processBiquad(T(unit(generator)), slot);
            run.push_back(f);
            reference.push_back(f);
        }
        for (int j = 0; j < count; ++j)
        {
            for (int c = 0; c < tSTREAMS; ++c)
            {
                sections[std::size_t(j)].filter[c] = &run[std::size_t(j * tSTREAMS + c)];
                sections[std::size_t(j)].slot[c] = (c + j) % 2;
            }
            sections[std::size_t(j)].biquad = ((shape >> j) & 1u) == 0;
        }
    }

    // The pass's samples into y and what the single steps make of them into expected; streams
    // points at y.
    void feed(int pass, std::mt19937& generator)
    {
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const int n = kPassLengths[pass];
        for (int c = 0; c < tSTREAMS; ++c)
        {
            y[c].resize(std::size_t(n));
            for (V& v : y[c])
                v = V(2.0 * unit(generator) - 1.0);
            y[c][std::size_t(n) / 2] = V(1e-42f);
            if (pass == 3)
            {
                y[c][7] = c == 0 ? std::numeric_limits<V>::quiet_NaN() : V(1e30f);
                y[c][9] = c == 1 ? std::numeric_limits<V>::infinity() : V(-1e-39f);
            }
            expected[c] = y[c];
            streams[c] = y[c].data();
        }
        for (int c = 0; c < tSTREAMS; ++c)
            for (V& v : expected[c])
                for (int j = 0; j < int(sections.size()); ++j)
                {
                    F& f = reference[std::size_t(j * tSTREAMS + c)];
                    const int slot = (c + j) % 2;
                    v = V(sections[std::size_t(j)].biquad ? f.processBiquad(T(v), slot) : f.processFirstOrder(T(v), slot));
                }
    }

    // The run's samples and the filters' histories against the single steps'.
    void check(int pass) const
    {
        const int n = kPassLengths[pass];
        for (int c = 0; c < tSTREAMS; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(sameBits(y[c][std::size_t(i)], expected[c][std::size_t(i)]))
                    << "pass " << pass << " stream " << c << " sample " << i << ": " << y[c][std::size_t(i)]
                    << " for " << expected[c][std::size_t(i)];
        for (std::size_t j = 0; j < run.size(); ++j)
            for (int slot = 0; slot < 2; ++slot)
                ASSERT_TRUE(sameBits(run[j].x1[slot], reference[j].x1[slot])
                            && sameBits(run[j].x2[slot], reference[j].x2[slot])
                            && sameBits(run[j].y1[slot], reference[j].y1[slot])
                            && sameBits(run[j].y2[slot], reference[j].y2[slot]))
                    << "pass " << pass << " history of filter " << j << " slot " << slot;
    }

    std::vector<F> run, reference;
    std::vector<ovxcCascadeSection<F, tSTREAMS>> sections;
    std::vector<V> y[tSTREAMS], expected[tSTREAMS];
    V* streams[tSTREAMS] = {};
};

template <typename V, typename F, int tSTREAMS>
void expectLikeSingleSteps(int count, unsigned shape, bool baseline)
{
    SCOPED_TRACE(testing::Message() << tSTREAMS << " streams, " << count << " sections, shape " << shape
                                    << (baseline ? ", baseline" : ", wide unit") << ", " << sizeof(decltype(F::nb0))
                                    << "-byte filters, " << sizeof(V) << "-byte samples");
    ovxVectorUnit::forceBaseline(baseline);
    std::mt19937 generator(static_cast<unsigned>(count * 97 + tSTREAMS * 7) + shape);
    CascadeCase<V, F, tSTREAMS> cascade(count, shape, generator);
    for (int pass = 0; pass < 7; ++pass)
    {
        cascade.feed(pass, generator);
        ovxcSectionLanesRun<V, F, tSTREAMS>(cascade.sections.data(), count, cascade.streams, kPassLengths[pass]);
        cascade.check(pass);
    }
}

// Two cascades side by side, each against its own single steps: from one section each (side by
// side in one register) through two registers (either cascade ending in either register) up to
// more than that (which run one after the other).
template <typename V, typename F>
void expectPairsLikeSingleSteps(bool baseline)
{
    constexpr int C = 2;
    struct Counts
    {
        int first, second;
        unsigned firstShape, secondShape;
    };
    for (const Counts k : {Counts{1, 1, 0u, 0u}, Counts{2, 2, 0u, 2u}, Counts{1, 3, 0u, 0u}, Counts{3, 1, 4u, 0u},
                           Counts{2, 4, 0u, 0u}, Counts{4, 2, 0u, 1u}, Counts{1, 7, 1u, 0x25u}, Counts{3, 5, 5u, 0u},
                           Counts{6, 7, 0x21u, 0x40u}, Counts{9, 9, 0u, 0u}})
    {
        SCOPED_TRACE(testing::Message() << k.first << " and " << k.second << " sections, shapes " << k.firstShape
                                        << " and " << k.secondShape << (baseline ? ", baseline" : ", wide unit") << ", "
                                        << sizeof(V) << "-byte samples");
        ovxVectorUnit::forceBaseline(baseline);
        std::mt19937 generator(static_cast<unsigned>(k.first * 31 + k.second));
        CascadeCase<V, F, C> first(k.first, k.firstShape, generator), second(k.second, k.secondShape, generator);
        for (int pass = 0; pass < 7; ++pass)
        {
            first.feed(pass, generator);
            second.feed(pass, generator);
            ovxcSectionLanesPairRun<V, F, C>(first.sections.data(), k.first, first.streams, second.sections.data(),
                                             k.second, second.streams, kPassLengths[pass]);
            first.check(pass);
            second.check(pass);
        }
    }
}

// Biquad sections over two streams in runs of every length 0 .. 70 one after the other, against
// every section stepped one sample at a time: a signal that decays into tiny values, a NaN in
// stream 1 followed by silence, and stream 1's histories cleared between two calls. With `shared`
// both streams run on one filter a section (slots 0 and 1), else each on a filter of its own (slot 0).
template <typename T>
void expectRunsOfEveryLength(int count, bool shared, bool baseline)
{
    using F = typename genfilter_test::Instance<T>::Filter;
    SCOPED_TRACE(testing::Message() << count << " sections, " << (shared ? "shared filters" : "own filters")
                                    << (baseline ? ", baseline" : ", wide unit") << ", " << sizeof(T) << "-byte samples");
    ovxVectorUnit::forceBaseline(baseline);
    constexpr int C = 2;
    // Section k of stream s: filter k (shared) or s x count + k.
    std::vector<F> filters(std::size_t(shared ? count : C * count));
    for (int j = 0; j < int(filters.size()); ++j)
    {
        if (j % 2 == 0)
            filters[std::size_t(j)].initLowPass(T(48000), T(1000 + 700 * j), T(0.8f));
        else
            filters[std::size_t(j)].initEqualizer(T(48000), T(300 * (j + 1)), T(4 - j % 3), T(0.6f));
    }
    std::vector<F> twins = filters;
    auto filterOf = [&](std::vector<F>& of, int s, int k) -> F& { return of[std::size_t(shared ? k : s * count + k)]; };
    const auto slotOf = [shared](int s) { return shared ? s : 0; };
    std::vector<ovxcCascadeSection<F, C>> sections(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
    {
        for (int s = 0; s < C; ++s)
        {
            sections[std::size_t(k)].filter[s] = &filterOf(filters, s, k);
            sections[std::size_t(k)].slot[s] = slotOf(s);
        }
        sections[std::size_t(k)].biquad = true;
    }
    std::vector<T> x[C], expected[C];
    int n = 0;
    for (int length = 0, run = 0; run < 300; ++run, length = (length + 7) % 71)
    {
        for (int s = 0; s < C; ++s)
        {
            x[s].resize(std::size_t(length));
            expected[s].resize(std::size_t(length));
            for (int i = 0; i < length; ++i)
            {
                const int t = n + i;
                T v = t < 900 ? T(std::sin(0.05 * t * (s + 1))) : T(0);
                if (s == 1 && t == 333)
                    v = std::numeric_limits<T>::quiet_NaN();
                if (s == 1 && t > 333 && t < 2000)
                    v = T(0);  // the NaN's stream starts again from clean filters below
                x[s][std::size_t(i)] = v;
                for (int k = 0; k < count; ++k)
                    v = filterOf(twins, s, k).processBiquad(v, slotOf(s));
                expected[s][std::size_t(i)] = v;
            }
        }
        T* streams[C] = {x[0].data(), x[1].data()};
        ovxcSectionLanesRun<T, F, C>(sections.data(), count, streams, length);
        for (int s = 0; s < C; ++s)
            for (int i = 0; i < length; ++i)
                ASSERT_TRUE(sameBits(x[s][std::size_t(i)], expected[s][std::size_t(i)]))
                    << "stream " << s << ", sample " << n + i << ": " << x[s][std::size_t(i)] << " for "
                    << expected[s][std::size_t(i)];
        n += length;
        if (n > 1000 && n < 1100)
            for (int k = 0; k < count; ++k)
                for (std::vector<F>* of : {&filters, &twins})
                {
                    F& f = filterOf(*of, 1, k);
                    f.x1[slotOf(1)] = f.x2[slotOf(1)] = f.y1[slotOf(1)] = f.y2[slotOf(1)] = T(0);
                }
    }
    for (std::size_t j = 0; j < filters.size(); ++j)
        for (int slot = 0; slot < 2; ++slot)
            EXPECT_TRUE(sameBits(filters[j].x1[slot], twins[j].x1[slot]) && sameBits(filters[j].x2[slot], twins[j].x2[slot])
                        && sameBits(filters[j].y1[slot], twins[j].y1[slot]) && sameBits(filters[j].y2[slot], twins[j].y2[slot]))
                << "history of filter " << j << " slot " << slot;
    EXPECT_EQ(filterOf(filters, 0, 0).y1[0], T(0));  // decayed through the flush
}

// A head over twice the streams merged into the sections after it, against the head's single
// steps, the mix written out and the sections' single steps.
template <typename V, typename F, int tSTREAMS>
void expectMergeLikeSingleSteps(int count, unsigned shape, bool headBiquad, bool baseline)
{
    using T = decltype(F::nb0);
    constexpr int C = tSTREAMS;
    SCOPED_TRACE(testing::Message() << "merge: " << C << " streams, " << count << " sections, shape " << shape
                                    << (headBiquad ? ", biquad head" : ", first-order head")
                                    << (baseline ? ", baseline" : ", wide unit") << ", " << sizeof(T)
                                    << "-byte filters");
    ovxVectorUnit::forceBaseline(baseline);
    std::mt19937 generator(static_cast<unsigned>(count * 31 + C) + shape * 3u + (headBiquad ? 1u : 0u));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Filters 0 .. 2C - 1 the head's, then C a section; every stream on slot 1.
    std::vector<F> run, reference;
    for (int j = 0; j < (count + 2) * C; ++j)
    {
        const F f = genfilter_test::randomFilter<F>(generator);
        run.push_back(f);
        reference.push_back(f);
    }
    ovxcCascadeSection<F, 2 * C> head;
    for (int c = 0; c < 2 * C; ++c)
    {
        head.filter[c] = &run[std::size_t(c)];
        head.slot[c] = 1;
    }
    head.biquad = headBiquad;
    std::vector<ovxcCascadeSection<F, C>> sections(static_cast<std::size_t>(count));
    for (int j = 0; j < count; ++j)
    {
        for (int c = 0; c < C; ++c)
        {
            sections[std::size_t(j)].filter[c] = &run[std::size_t((j + 2) * C + c)];
            sections[std::size_t(j)].slot[c] = 1;
        }
        sections[std::size_t(j)].biquad = ((shape >> j) & 1u) == 0;
    }
    auto step = [](F& f, bool biquad, V v) { return V(biquad ? f.processBiquad(T(v), 1) : f.processFirstOrder(T(v), 1)); };

    const V first = V(0.3f), second = V(0.7f);
    std::vector<V> a[C], y[C], expected[C];
    for (const int n : {2, 300, 9, 64, 600, 1})
    {
        for (int c = 0; c < C; ++c)
        {
            a[c].resize(std::size_t(n));
            y[c].resize(std::size_t(n));
            for (std::size_t i = 0; i < std::size_t(n); ++i)
            {
                a[c][i] = V(2.0 * unit(generator) - 1.0);
                y[c][i] = V(2.0 * unit(generator) - 1.0);
            }
            a[c][std::size_t(n) / 2] = V(-1e-41f);
            expected[c] = y[c];
        }
        for (int c = 0; c < C; ++c)
            for (int i = 0; i < n; ++i)
            {
                const V ra = step(reference[std::size_t(c)], headBiquad, a[c][std::size_t(i)]);
                const V rb = step(reference[std::size_t(C + c)], headBiquad, y[c][std::size_t(i)]);
                V v = ra * first * second + rb;
                for (int j = 0; j < count; ++j)
                    v = step(reference[std::size_t((j + 2) * C + c)], sections[std::size_t(j)].biquad, v);
                expected[c][std::size_t(i)] = v;
            }
        V* as[C];
        V* ys[C];
        for (int c = 0; c < C; ++c)
        {
            as[c] = a[c].data();
            ys[c] = y[c].data();
        }
        ovxcSectionLanesMergeRun<V, F, C>(head, first, second, sections.data(), count, as, ys, n);
        for (int c = 0; c < C; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(sameBits(y[c][std::size_t(i)], expected[c][std::size_t(i)]))
                    << "block " << n << " stream " << c << " sample " << i << ": " << y[c][std::size_t(i)] << " for "
                    << expected[c][std::size_t(i)];
        for (std::size_t j = 0; j < run.size(); ++j)
            ASSERT_TRUE(sameBits(run[j].x1[1], reference[j].x1[1]) && sameBits(run[j].x2[1], reference[j].x2[1])
                        && sameBits(run[j].y1[1], reference[j].y1[1]) && sameBits(run[j].y2[1], reference[j].y2[1]))
                << "block " << n << " history of filter " << j;
    }
}

template <typename V, typename F, int tSTREAMS>
void expectEveryMerge()
{
    for (const bool baseline : {false, true})
        for (const bool headBiquad : {false, true})
            for (int count = 1; count <= 16; ++count)
                for (const unsigned shape : {0u, 0x2au, 1u << (count - 1)})
                    expectMergeLikeSingleSteps<V, F, tSTREAMS>(count, shape, headBiquad, baseline);
}

template <typename V, typename F, int tSTREAMS>
void expectEveryShape()
{
    for (const bool baseline : {false, true})
        for (int count = 1; count <= 12; ++count)
        {
            const unsigned all = (1u << count) - 1u;
            for (const unsigned shape : {0u, all, 0x5a5u & all, 1u << (count - 1), 1u})
                expectLikeSingleSteps<V, F, tSTREAMS>(count, shape, baseline);
        }
}

TEST_F(SectionLanesTest, SingleFloatFiltersGiveTheSingleStepsBits)
{
    expectEveryShape<float, ovxcGenfilter<float, 0>, 1>();
    expectEveryShape<float, ovxcGenfilter<float, 0>, 2>();
}

TEST_F(SectionLanesTest, DoubleFiltersOnFloatSamplesGiveTheSingleStepsBits)
{
    expectEveryShape<float, ovxcGenfilter<double, 1>, 1>();
    expectEveryShape<float, ovxcGenfilter<double, 1>, 2>();
}

TEST_F(SectionLanesTest, DoubleFiltersOnDoubleSamplesGiveTheSingleStepsBits)
{
    expectEveryShape<double, ovxcGenfilter<double, 1>, 1>();
    expectEveryShape<double, ovxcGenfilter<double, 1>, 2>();
}

} // namespace

TEST_F(SectionLanesTest, RunsOfEveryLengthCarryTheHistories)
{
    for (const bool baseline : {false, true})
        for (const bool shared : {false, true})
            for (const int count : {2, 4})
            {
                expectRunsOfEveryLength<float>(count, shared, baseline);
                expectRunsOfEveryLength<double>(count, shared, baseline);
            }
}

TEST_F(SectionLanesTest, CascadesSideBySideGiveEachItsSingleStepsBits)
{
    for (const bool baseline : {false, true})
    {
        expectPairsLikeSingleSteps<float, ovxcGenfilter<float, 0>>(baseline);
        expectPairsLikeSingleSteps<double, ovxcGenfilter<double, 1>>(baseline);
    }
}

TEST_F(SectionLanesTest, AMergedHeadGivesTheSingleStepsAndTheMixesBits)
{
    expectEveryMerge<float, ovxcGenfilter<float, 0>, 1>();
    expectEveryMerge<float, ovxcGenfilter<float, 0>, 2>();
    expectEveryMerge<float, ovxcGenfilter<double, 1>, 1>();
    expectEveryMerge<float, ovxcGenfilter<double, 1>, 2>();
}
