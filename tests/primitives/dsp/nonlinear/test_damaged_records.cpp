// Damaged stored records (NaN, infinities, subnormals, huge, negative and zero values in every
// field, and records of random bytes) must configure a stage that sounds: finite output for every
// input level, never a crash, a hang or a huge allocation.

#include "nonlinear_test_support.h"

#include "ovxcDiode.h"
#include "ovxcDiodeGate.h"
#include "ovxcPowerSupply35.h"
#include "ovxcTransformer.h"
#include "ovxcTube3.h"
#include "ovxcTube35.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using nonlinear_test::allFinite;

// 1e-40f lies below the smallest normal float, about 1.18e-38, so it is subnormal. 3e38f sits just
// under the float maximum of about 3.4e38, so doubling or squaring it in single precision
// overflows to infinity.
constexpr float kDamagedFloats[] = {
    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(), 1e-40f, 3e38f, -3e38f, 1e9f, -1.0f, 0.0f};
// The smallest int32 has no positive counterpart, so negating it overflows. The two extremes and
// 99 also probe any field that is used as an index, a count or a type number.
constexpr std::int32_t kDamagedInts[] = {std::numeric_limits<std::int32_t>::min(), -1, 1, 2, 3, 99,
                                         std::numeric_limits<std::int32_t>::max()};

// A test input that spans quiet to far overdriven, for both channels, with a supply that wanders
// outside its range too.
template <typename T, typename Step>
std::vector<T> drive(Step step)
{
    std::vector<T> out;
    const std::vector<double> x = ovxTestSignals::sweep(40.0, 12000.0, 1.0, 44100.0, 700);
    // The levels run one after another through the same stage without a reset, so state left by a
    // quiet pass enters the loud one.
    for (double level : {0.001, 1.0, 50.0})
        for (std::size_t n = 0; n < x.size(); ++n)
        {
            // The supply holds 1.0 for 150 samples and then jumps to a ramp: n = 150 gives 0.45, n
            // = 299 gives 0.599, n = 300 is back at 1.0 and n = 450 gives 0.75. Both the jumps and
            // the slow drift reach the stage.
            const T supply = T(n % 300 < 150 ? 1.0 : 0.3 + 0.001 * double(n % 700));
            // Even samples go to channel 0 and odd ones to channel 1, so each channel sees every
            // second sample and the two histories are advanced in turn.
            out.push_back(step(T(level * x[n]), supply, int(n & 1)));
        }
    return out;
}

// Byte offsets of the tube record's fields by kind.
bool isIntField(int offset) { return offset == 0 || offset == 28 || offset == 60 || offset == 152; }
// These offsets must stay apart from the integer ones, because the switch test comes first in
// damagedTubeRecords() and such a field gets one value instead of the whole damaged list.
bool isSwitchField(int offset) { return offset == 44 || offset == 48 || offset == 124 || offset == 144; }

// Every damaged variant of a base record: each float field with each damaged float, each int field
// with each damaged int, each switch field on, plus records of random bytes.
std::vector<std::pair<std::string, ovxcTubeRecord>> damagedTubeRecords(const ovxcTubeRecord& base)
{
    // With 39 fields below byte 156, four of them integers and four switches, the result is 4 x 7
    // + 4 + 31 x 9 = 311 single-field variants, and the 40 random records bring it to 351.
    std::vector<std::pair<std::string, ovxcTubeRecord>> out;
    // The field loop stops at byte 156, so bytes 156 to 179 differ from the base only in the
    // random records.
    std::uint8_t bytes[180];
    for (int offset = 0; offset < 156; offset += 4)
    {
        if (isSwitchField(offset))
        {
            // Writing the base again before each change undoes the previous damage, so exactly one
            // field differs and the label names the culprit.
            base.writeTo(bytes);
            const std::int32_t on = 2006;
            // The value goes in through the serialised bytes, so readFrom() meets it as it would
            // in a stored record. memcpy avoids alignment and aliasing trouble in the byte buffer.
            std::memcpy(bytes + offset, &on, 4);
            out.emplace_back("switch at " + std::to_string(offset), ovxcTubeRecord::readFrom(bytes));
            continue;
        }
        if (isIntField(offset))
        {
            for (std::int32_t v : kDamagedInts)
            {
                base.writeTo(bytes);
                std::memcpy(bytes + offset, &v, 4);
                out.emplace_back("int " + std::to_string(v) + " at " + std::to_string(offset),
                                 ovxcTubeRecord::readFrom(bytes));
            }
            continue;
        }
        for (float v : kDamagedFloats)
        {
            base.writeTo(bytes);
            std::memcpy(bytes + offset, &v, 4);
            out.emplace_back("float " + std::to_string(v) + " at " + std::to_string(offset),
                             ovxcTubeRecord::readFrom(bytes));
        }
    }
    ovxTestSignals::Noise noise(99);
    for (int k = 0; k < 40; ++k)
    {
        // A noise value in [-1, 1) maps to 0 to 255: -1 gives 0, 0 gives 128 and 0.5 gives 192.
        // All 180 bytes are overwritten, so these records owe nothing to the base.
        for (std::uint8_t& b : bytes)
            b = static_cast<std::uint8_t>(noise.next() * 128.0 + 128.0);
        out.emplace_back("random bytes " + std::to_string(k), ovxcTubeRecord::readFrom(bytes));
    }
    return out;
}

// Every damaged variant of any stored record: each 4-byte field below `fields` x 4 bytes with each
// damaged float, or (at the offsets in `ints`) with each damaged integer.
template <typename Record>
std::vector<std::pair<std::string, Record>> damagedRecords(const Record& base, int fields, std::vector<int> ints)
{
    std::vector<std::pair<std::string, Record>> out;
    // The caller must keep 4 x fields within Record::kSize, or the memcpy below would write past
    // this buffer. Bytes after the last listed field keep the base's values.
    std::vector<std::uint8_t> bytes(Record::kSize);
    for (int offset = 0; offset < 4 * fields; offset += 4)
    {
        // The entries of ints are byte offsets, not field numbers: 72 means field 18.
        const bool isInt = std::find(ints.begin(), ints.end(), offset) != ints.end();
        const int count = isInt ? int(std::size(kDamagedInts)) : int(std::size(kDamagedFloats));
        for (int k = 0; k < count; ++k)
        {
            base.writeTo(bytes.data());
            if (isInt)
                std::memcpy(bytes.data() + offset, &kDamagedInts[k], 4);
            else
                std::memcpy(bytes.data() + offset, &kDamagedFloats[k], 4);
            // The label gives the position in the damaged list, not the value: "float #3 at 8" is
            // 1e-40f written at byte 8.
            out.emplace_back((isInt ? "int #" : "float #") + std::to_string(k) + " at " + std::to_string(offset),
                             Record::readFrom(bytes.data()));
        }
    }
    return out;
}

// The fixture is empty; it only gives the typed tests a name under which they are instantiated for
// each listed engine variant.
template <typename I>
class DamagedRecords : public ::testing::Test
{
};
using AllInstances = ::testing::Types<nonlinear_test::RealTime, nonlinear_test::MixDown, nonlinear_test::DoubleRealTime>;
TYPED_TEST_SUITE(DamagedRecords, AllInstances);

TYPED_TEST(DamagedRecords, Tube35GivesFiniteOutput)
{
    using T = typename TypeParam::T;
    for (int type : {16, 15})
    {
        ovxcTubeRecord base;
        ovxcTube35<T, TypeParam::M>::setDefaultRecord(type, base);
        for (auto& [name, record] : damagedTubeRecords(base))
        {
            // New stages for each record keep a NaN caught in one record's filter state from being
            // blamed on the next.
            ovxcTube35<T, TypeParam::M> a, b;
            ovxcTubeRecord copy = record;
            a.configure(44100.0f, copy);
            b.configure(44100.0f, copy);
            // Both halves are configured first, so b already carries the damaged settings when a
            // is paired with it.
            a.setupLongTailedPair(&b, T(18000));
            // EXPECT lets the signal runs below go ahead after a bad getter, while the ASSERTs on
            // the output end the whole test for this instance at the first bad record.
            EXPECT_TRUE(std::isfinite(a.getMillerFrequency()) && std::isfinite(a.getBypassCutFrequency()) &&
                        std::isfinite(a.getBypassGainDb()))
                << "type " << type << ", " << name;
            const std::vector<T> single = drive<T>([&](T x, T s, int c) { return b.process(x, s, c); });
            ASSERT_TRUE(allFinite(single)) << "type " << type << ", " << name;
            // A NaN or infinity in one term survives the addition, and opposite infinities give
            // NaN, so checking the sum covers both pair outputs and the supply-free path at once.
            const std::vector<T> pair = drive<T>([&](T x, T s, int c) {
                T plus, minus;
                a.processLongTailedPair(x, T(0.2) * x, &plus, &minus, s, c);
                return plus + minus + a.processWithoutSupply(x, c);
            });
            ASSERT_TRUE(allFinite(pair)) << "type " << type << ", " << name;
            // The input stage is instantiated for double only; for float this branch is discarded
            // at compile time.
            if constexpr (std::is_same_v<T, double>)
            {
                ovxcTube35<T, TypeParam::M> input;
                input.configure(44100.0f, copy);
                const std::vector<T> reduced = drive<T>([&](T x, T, int c) { return input.processInputStage(x, c); });
                ASSERT_TRUE(allFinite(reduced)) << "type " << type << ", " << name;
            }
        }
    }
}

TYPED_TEST(DamagedRecords, Tube3GivesFiniteOutput)
{
    using T = typename TypeParam::T;
    // The else is needed: a plain return would still have the body below compiled for the excluded
    // instance, whereas the discarded branch is never instantiated.
    if constexpr (TypeParam::M == 0 && std::is_same_v<T, double>)
        return;  // the v3 stage has no double real-time instance
    else
    {
        for (int type : {16, 15})
        {
            ovxcTubeRecord base;
            ovxcTube3<T, TypeParam::M>::setDefaultRecord(type, base);
            for (auto& [name, record] : damagedTubeRecords(base))
            {
                ovxcTube3<T, TypeParam::M> a, b, c;
                ovxcTubeRecord copy = record;
                a.configure(44100.0f, copy);
                b.configure(44100.0f, copy);
                // The third stage stays out of the pair and runs at another rate, so the same
                // damaged record also passes through coefficients worked out for 96000 Hz.
                c.configure(96000.0f, copy);
                a.setupLongTailedPair(&b, T(16000));
                EXPECT_TRUE(std::isfinite(double(a.getGain()))) << "type " << type << ", " << name;
                const std::vector<T> out = drive<T>([&](T x, T s, int ch) {
                    T out1, out2;
                    a.processLongTailedPair(x, T(0.1) * x, &out1, &out2, s, ch);
                    // Stage c takes two calls per sample, oversampled and push-pull, on the same
                    // channel, so the two paths are also exercised mixed on one object.
                    return out1 + out2 + c.processOversampled(x, s, ch) + c.processPushPull(x, -x, s, ch);
                });
                ASSERT_TRUE(allFinite(out)) << "type " << type << ", " << name;
            }
        }
    }
}

template <typename I>
class DamagedEngineRecords : public ::testing::Test
{
};
TYPED_TEST_SUITE(DamagedEngineRecords, nonlinear_test::EngineInstances);

TYPED_TEST(DamagedEngineRecords, TransformerGivesFiniteOutput)
{
    using T = typename TypeParam::T;
    using Stage = ovxcTransformer<T, TypeParam::M>;
    for (int n : {3, 0})
    {
        ovxcTransformerRecord base;
        Stage::setDefaultRecord(n, base);
        // Six fields with one integer give 7 + 5 x 9 = 52 records, each tried with the x20 flag
        // off and on.
        for (auto& [name, record] : damagedRecords(base, 6, {0}))
            for (bool x20 : {false, true})
            {
                Stage stage;
                stage.configure(T(44100), record, x20, 1.0f);
                // One variable receives this output for both channels and is checked once after
                // the run, so the check sees its final value.
                T e = 0;
                // The extra factor of 1000 makes the loudest pass 50000 times the sweep. This
                // process() takes the channel before the supply, the reverse of drive()'s order.
                const std::vector<T> out = drive<T>([&](T x, T s, int c) { return stage.process(T(1000) * x, c, s, &e); });
                ASSERT_TRUE(allFinite(out)) << name << (x20 ? " x20" : "");
                ASSERT_TRUE(std::isfinite(double(e))) << name;
            }
    }
}

TYPED_TEST(DamagedEngineRecords, PowerSupplyGivesFiniteLevels)
{
    using T = typename TypeParam::T;
    using Supply = ovxcPowerSupply35<T, TypeParam::M>;
    ovxcPowerSupply35Record base;
    Supply::setDefaultRecord(1, base, 4);
    for (auto& [name, record] : damagedRecords(base, 19, {72}))
    {
        Supply supply;
        supply.configure(T(44100), record);
        // The supply stage is judged by its node levels, read right after each step; the wandering
        // supply argument is not used here.
        const std::vector<T> out = drive<T>([&](T x, T, int c) {
            supply.process(x, c);
            return supply.nodeLevel(0, c) + supply.nodeLevel(7, c) + T(supply.getNodeLevel(3));
        });
        ASSERT_TRUE(allFinite(out)) << name;
    }
}

TYPED_TEST(DamagedEngineRecords, DiodesGiveFiniteOutput)
{
    using T = typename TypeParam::T;
    using Diode = ovxcDiode<T, TypeParam::M>;
    using Gate = ovxcDiodeGate<T, TypeParam::M>;
    ovxcDiodeRecord diodeBase;
    Diode::setDefaultRecord(1, Diode::clearRecord(&diodeBase));
    // This must follow setDefaultRecord(), which switches normalising off. With it on, the damaged
    // thresholds and sharpnesses also reach the scaling by the curve's last entry.
    diodeBase.normalise = true;
    for (auto& [name, record] : damagedRecords(diodeBase, 4, {8, 12}))
    {
        Diode diode;
        diode.configure(T(44100), &record, true);
        const std::vector<T> out = drive<T>([&](T x, T, int) { return diode.process(x); });
        ASSERT_TRUE(allFinite(out)) << name;
    }
    ovxcDiodeGateRecord gateBase;
    Gate::setDefaultRecord(&gateBase, -1);
    // At level 0 all gate table entries have nearly the same pole, so a raised level is needed for
    // the envelope to have a marked effect on the output.
    gateBase.gateLevel = 7.0f;
    for (auto& [name, record] : damagedRecords(gateBase, 8, {}))
    {
        Gate gate;
        gate.configure(44100.0f, &record);
        const std::vector<T> out = drive<T>([&](T x, T, int c) { return gate.process(x, x, c); });
        ASSERT_TRUE(allFinite(out)) << name;
    }
}

} // namespace
