#include "ovxCrackers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(Crackers, FixFloatSanitisesStoredNumbers)
{
    struct Case { float in; float out; };
    const Case cases[] = {
        {0.0f, 0.0f},
        {1e-40f, 0.0f},   // subnormal
        {-1e-40f, 0.0f},
        {std::numeric_limits<float>::denorm_min(), 0.0f},
        {kInf, 0.5f},
        {-kInf, 0.5f},
        {kNaN, 0.5f},
        {-kNaN, 0.5f},
        {1e-37f, 1e-37f},  // smallest binade of normals is kept
        {std::numeric_limits<float>::min(), std::numeric_limits<float>::min()},
        {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},
        {ovxSilenceDb, ovxSilenceDb},
        {-6.5f, -6.5f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(ovxCrackers::fixFloat(c.in)), std::bit_cast<std::uint32_t>(c.out))
            << "input " << c.in;

    // Negative zero is zero, returned as is.
    EXPECT_TRUE(std::signbit(ovxCrackers::fixFloat(-0.0f)));

    // The stored value is left alone.
    const float stored = kNaN;
    (void)ovxCrackers::fixFloat(stored);
    EXPECT_TRUE(std::isnan(stored));
}

TEST(Crackers, RecordSwitchIsOnOnlyAt2006)
{
    struct Case { std::int32_t word; bool on; };
    const Case cases[] = {{2006, true}, {1, false}, {-1, false}, {2005, false}, {2007, false}, {0, false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(ovxcRecordSwitch::isOn(c.word), c.on) << c.word;
        EXPECT_EQ(ovxcRecordSwitch::isOn(ovxcRecordSwitch{c.word}), c.on) << c.word;
    }

    ovxcRecordSwitch field{12345};
    EXPECT_EQ(field = true, 2006);
    EXPECT_EQ(field.word, 2006);
    EXPECT_EQ(field = false, 0);
    EXPECT_EQ(field.word, 0);
}

TEST(Crackers, ParallelResistance)
{
    struct Case { float a, b, expected; };
    const Case cases[] = {
        {100.0f, 100.0f, 50.0f},
        {0.0f, 100.0f, 1.0f},
        {-5.0f, 10.0f, 1.0f},
        {10.0f, -5.0f, 1.0f},
        {kNaN, 10.0f, 1.0f},
        {10.0f, kNaN, 1.0f},
        {30.0f, 60.0f, 20.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ovxParallelResistance(c.a, c.b), c.expected) << c.a << " || " << c.b;
}

TEST(Crackers, LinearToDbUses8656AndSilence)
{
    EXPECT_EQ(ovxLinearToDb(1.0f), 0.0f);
    EXPECT_EQ(ovxLinearToDb(0.0f), ovxSilenceDb);
    EXPECT_EQ(ovxLinearToDb(-1.0f), ovxSilenceDb);
    EXPECT_EQ(ovxLinearToDb(kNaN), ovxSilenceDb);
    EXPECT_EQ(ovxLinearToDb(ovxSilenceDb), ovxSilenceDb);
    // 8.656 x ln 10, not 20.
    EXPECT_NEAR(ovxLinearToDb(10.0f), 19.931, 5e-4);
    EXPECT_EQ(ovxLinearToDb(10.0f), static_cast<float>(double(std::log(10.0f)) * 4.328 * 2.0));
}

TEST(Crackers, DbToLinearSinglePrecision)
{
    struct Case { float db; float linear; };
    const Case cases[] = {
        {0.0f, 1.0f},
        {6.0f, 2.0000274f},
        {-6.0f, 0.49999318f},
        {0.5f, 1.0594643f},
        {ovxSilenceDb, 0.0f},
        {kNaN, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ovxDbToLinear(c.db), c.linear) << c.db;
    // A round trip through both conventions stays close (the two 8.656 differ by ~1.6e-8).
    for (float x : {0.001f, 0.5f, 3.0f})
        EXPECT_NEAR(ovxDbToLinear(ovxLinearToDb(x)) / x, 1.0f, 1e-6f);
}

TEST(Crackers, FlushTinyByExponent)
{
    // float: biased exponent 0 only.
    EXPECT_EQ(ovxFlushTiny(1e-39f), 0.0f);
    EXPECT_EQ(ovxFlushTiny(-1e-39f), 0.0f);
    EXPECT_EQ(ovxFlushTiny(std::numeric_limits<float>::min()), std::numeric_limits<float>::min());
    EXPECT_EQ(ovxFlushTiny(-0.25f), -0.25f);

    // double: biased exponent 0 or 1, so the lowest normal binade goes too.
    const double lowestNormal = std::numeric_limits<double>::min();  // 2^-1022, exponent 1
    EXPECT_EQ(ovxFlushTiny(lowestNormal), 0.0);
    EXPECT_EQ(ovxFlushTiny(std::nextafter(2.0 * lowestNormal, 0.0)), 0.0);
    EXPECT_EQ(ovxFlushTiny(2.0 * lowestNormal), 2.0 * lowestNormal);  // 2^-1021, exponent 2
    EXPECT_EQ(ovxFlushTiny(-4.9e-324), 0.0);
    EXPECT_EQ(ovxFlushTiny(1e-300), 1e-300);

    // Infinity and NaN are not tiny.
    EXPECT_TRUE(std::isinf(ovxFlushTiny(std::numeric_limits<double>::infinity())));
    EXPECT_TRUE(std::isnan(ovxFlushTiny(kNaN)));
}

// The lane forms (the plain one and the one for a recursion's result) keep every lane's bits
// exactly as the scalar test does, at and around each edge, for signed zeros, subnormals,
// infinities and NaN payloads, each value beside every other few in turn.
template <typename T, typename tLANES, typename tBITS>
void expectLanesFlushLikeScalar(const std::vector<T>& values)
{
    constexpr int kLanes = static_cast<int>(sizeof(tLANES) / sizeof(T));
    for (std::size_t at = 0; at < values.size(); ++at)
    {
        tLANES lanes{};
        for (int k = 0; k < kLanes; ++k)
            lanes[k] = values[(at + k) % values.size()];
        const tLANES flushed[] = {ovxFlushTiny(lanes), ovxFlushTinyInChain(lanes)};
        for (const tLANES& out : flushed)
            for (int k = 0; k < kLanes; ++k)
            {
                const T in = values[(at + k) % values.size()];
                EXPECT_EQ(std::bit_cast<tBITS>(T(out[k])), std::bit_cast<tBITS>(ovxFlushTiny(in)))
                    << "input bits " << std::bit_cast<tBITS>(in) << ", form " << (&out - flushed);
            }
    }
}

template <typename T>
std::vector<T> flushEdges(T edge)
{
    std::vector<T> values;
    const T special[] = {T(0), std::numeric_limits<T>::denorm_min(), std::numeric_limits<T>::min(), edge,
                         std::nextafter(edge, T(0)), std::nextafter(edge, T(1)), T(0.25), T(1e30),
                         std::numeric_limits<T>::max(), std::numeric_limits<T>::infinity(),
                         std::numeric_limits<T>::quiet_NaN(), std::nextafter(std::numeric_limits<T>::min(), T(0))};
    for (T v : special)
    {
        values.push_back(v);
        values.push_back(-v);
    }
    values.push_back(std::bit_cast<T>(std::bit_cast<std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>(
                                          std::numeric_limits<T>::quiet_NaN()) |
                                      1u));   // a NaN with a payload
    return values;
}

TEST(Crackers, FlushTinyOnLanesGivesTheScalarBits)
{
    expectLanesFlushLikeScalar<float, ovxFloatLanes, std::uint32_t>(flushEdges(std::numeric_limits<float>::min()));
    expectLanesFlushLikeScalar<double, ovxDoubleLanes, std::uint64_t>(flushEdges(0x1p-1021));
}

// A run flushed in place or into another array, at every length from none to past a few lanes
// (whole vectors and a rest), gives each sample the scalar flush's bits.
template <typename T, typename tBITS>
void expectRunFlushLikeScalar(const std::vector<T>& values)
{
    for (int n = 0; n <= static_cast<int>(values.size()); ++n)
    {
        std::vector<T> inPlace(values.begin(), values.begin() + n), copy(static_cast<std::size_t>(n), T(7));
        ovxFlushTinyRun(values.data(), copy.data(), n);
        ovxFlushTinyRun(inPlace.data(), inPlace.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const tBITS expected = std::bit_cast<tBITS>(ovxFlushTiny(values[static_cast<std::size_t>(i)]));
            EXPECT_EQ(std::bit_cast<tBITS>(copy[static_cast<std::size_t>(i)]), expected) << "length " << n << ", at " << i;
            EXPECT_EQ(std::bit_cast<tBITS>(inPlace[static_cast<std::size_t>(i)]), expected) << "length " << n << ", at " << i;
        }
    }
}

TEST(Crackers, FlushTinyOverARunGivesTheScalarBits)
{
    expectRunFlushLikeScalar<float, std::uint32_t>(flushEdges(std::numeric_limits<float>::min()));
    expectRunFlushLikeScalar<double, std::uint64_t>(flushEdges(0x1p-1021));
}

} // namespace
