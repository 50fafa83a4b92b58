/*
 * Runs interleaved sample data through a converter between numbered sample formats and host
 * floats, and compares the results with known values. Single samples go through decodeOne and
 * encodeOne against tables, while longer buffers check block handling, wide frames, plain copying,
 * byte swapping and half-wave limiting. The encoder's rounding remainder is kept per channel
 * outside the converter objects, so it passes from one conversion to the next, even between tests.
 * A test that expects exact values from the 8-bit or 16-bit encoders therefore has to call
 * resetErrorFeedback first.
 */
#include "ovxDitherSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

float decodeOne(int32_t code, const Bytes& bytes)
{
    ovxDitherSamples converter(code, OVX_SAMPLES_FLOAT);
    float out = -12345.0f;
    EXPECT_TRUE(converter.convert(bytes.data(), &out, 1, 1)) << "code " << code;
    return out;
}

// The reset keeps a remainder from an earlier encode out of the result: after 0.5 as 16-bit, a
// further 0.5 would give 16384 instead of 16383. The buffer has exactly the width of the format
// and is prefilled so that an unwritten byte is noticed.
Bytes encodeOne(int32_t code, float x)
{
    ovxDitherSamples::resetErrorFeedback();
    ovxDitherSamples converter(OVX_SAMPLES_FLOAT, code);
    Bytes out(size_t(ovxDitherSamples::bytesPerSample(code)), 0xEE);
    EXPECT_TRUE(converter.convert(&x, out.data(), 1, 1)) << "code " << code;
    return out;
}

// Bytes come in host order and are reversed for the big-endian formats, so the tables assume a
// little-endian host.
template <typename T>
Bytes bytesOf(T v, bool bigEndian = false)
{
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    if (bigEndian) std::reverse(b.begin(), b.end());
    return b;
}

// Leaves the error feedback as it finds it, so callers choose whether a run starts fresh or
// continues the previous one. The input must hold whole frames, as its size is divided by
// channels.
std::vector<int16_t> encode16(const std::vector<float>& in, int32_t channels)
{
    ovxDitherSamples converter(OVX_SAMPLES_FLOAT, OVX_SAMPLES_S16);
    std::vector<int16_t> out(in.size());
    EXPECT_TRUE(converter.convert(in.data(), out.data(), int32_t(in.size()) / channels, channels));
    return out;
}

} // namespace

TEST(DitherSamples, DecodesEveryFormatToFloat)
{
    // 32767 * 65536, or 0x7FFF0000: 16-bit full scale in the upper half of a 32-bit value decodes
    // to 1.0.
    const double intScale = 2147418112.0;
    struct Case
    {
        int32_t code;
        Bytes bytes;
        double expected;
        double tolerance;
    };
    // Unsigned bytes decode as (b - 127) / 128, so 255 is exactly 1.0 but 0 is only -127/128.
    // Three-byte samples fill the upper bytes of a 32-bit value: 00 FF 7F becomes 0x7FFF0000, or
    // 1.0. Codes 15 and 16 are floats scaled by 8388608, codes 17 and 18 by 32767.
    const Case cases[] = {
        {1, {127}, 0.0, 0},
        {1, {255}, 1.0, 0},
        {1, {0}, -0.9921875, 0},
        {1, {128}, 1.0 / 128, 0},
        {2, {0x80}, -1.0, 0},
        {2, {0x7F}, 127.0 / 128, 0},
        {3, bytesOf<int16_t>(32767), 1.0, 0},
        {3, bytesOf<int16_t>(-32768), -1.0000305, 1e-7},
        {3, bytesOf<int16_t>(0), 0.0, 0},
        {4, bytesOf<int16_t>(32767, true), 1.0, 0},
        {4, bytesOf<int16_t>(-16384, true), -16384.0 / 32767, 1e-7},
        {9, {0x00, 0x00, 0x80}, -2147483648.0 / intScale, 1e-7},
        {9, {0x00, 0x00, 0x40}, 1073741824.0 / intScale, 1e-7},
        {5, {0x00, 0x00, 0x80}, -2147483648.0 / intScale, 1e-7},
        {7, {0x00, 0xFF, 0x7F}, 2147418112.0 / intScale, 0},
        {10, {0x80, 0x00, 0x00}, -2147483648.0 / intScale, 1e-7},
        {11, bytesOf<int32_t>(2147418112), 1.0, 0},
        {11, bytesOf<int32_t>(-1073709056), -0.5, 0},
        {12, bytesOf<int32_t>(2147418112, true), 1.0, 0},
        {13, bytesOf<float>(-0.25f), -0.25, 0},
        {14, bytesOf<float>(0.75f, true), 0.75, 0},
        {15, bytesOf<float>(4194304.0f), 0.5, 0},
        {16, bytesOf<float>(-8388608.0f, true), -1.0, 0},
        {17, bytesOf<float>(32767.0f), 1.0, 0},
        {18, bytesOf<float>(-16383.5f, true), -0.5, 0},
        {19, bytesOf<double>(0.1), double(0.1f), 0},
        {20, bytesOf<double>(-3.0, true), -3.0, 0},   // beyond full scale: not clipped
    };
    for (const Case& c : cases) {
        const float got = decodeOne(c.code, c.bytes);
        if (c.tolerance == 0)
            EXPECT_EQ(got, float(c.expected)) << "code " << c.code;
        else
            EXPECT_NEAR(got, c.expected, c.tolerance) << "code " << c.code;
    }
}

TEST(DitherSamples, EncodesEveryFormatFromFloat)
{
    struct Case
    {
        int32_t code;
        float x;
        Bytes expected;
    };
    // As 16-bit, 1.0 would be 32767 but is held at 32766, and 0.5 is 16383.5, cut to 16383. The
    // 24-bit and 32-bit targets stop at 0.99 of full scale, so 1.0 and -5.0 both end at that
    // limit. Scaled floats are not clipped: -2.0 with code 18 becomes -65534.
    const Case cases[] = {
        {1, 0.0f, {127}},
        {1, 1.0f, {255}},
        {1, -1.0f, {0}},
        {2, 1.0f, {127}},
        {2, -1.0f, {0x81}},   // -127
        {2, 0.5f, {64}},
        {3, 1.0f, bytesOf<int16_t>(32766)},
        {3, -1.0f, bytesOf<int16_t>(-32766)},
        {3, 0.5f, bytesOf<int16_t>(16383)},
        {4, 1.0f, bytesOf<int16_t>(32766, true)},
        {9, 1.0f, {0x54, 0xB7, 0x7E}},   // 0.99 * 2147418112 = 0x7EB75480, upper three bytes
        {9, -1.0f, {0xAB, 0x48, 0x81}},
        {5, 1.0f, {0x54, 0xB7, 0x7E}},
        {10, 1.0f, {0x7E, 0xB7, 0x54}},
        {11, 1.0f, bytesOf<int32_t>(2125943936)},
        {11, 0.0f, bytesOf<int32_t>(0)},
        {11, -5.0f, bytesOf<int32_t>(-2125943936)},
        {12, 1.0f, bytesOf<int32_t>(2125943936, true)},
        {15, 0.5f, bytesOf<float>(4194304.0f)},
        {16, 0.5f, bytesOf<float>(4194304.0f, true)},
        {17, 1.0f, bytesOf<float>(32767.0f)},
        {18, -2.0f, bytesOf<float>(-65534.0f, true)},
        {19, 0.1f, bytesOf<double>(double(0.1f))},
        {20, 0.1f, bytesOf<double>(double(0.1f), true)},
    };
    for (const Case& c : cases) EXPECT_EQ(encodeOne(c.code, c.x), c.expected) << "code " << c.code << " x " << c.x;
}

TEST(DitherSamples, RefusesFloatTargetsAndUnknownCodes)
{
    float in[2] = {0.5f, -0.5f};
    uint8_t out[16] = {};
    // Code 14 decodes as a source but is refused as a target, unless both codes are equal and the
    // bytes are just copied. The other pairs hold a code outside 1 to 20.
    const std::pair<int32_t, int32_t> refused[] = {{13, 14}, {13, 0}, {13, 21}, {0, 13}, {-3, 3}, {3, 99}};
    for (auto [from, to] : refused) {
        ovxDitherSamples converter(from, to);
        EXPECT_FALSE(converter.convert(in, out, 1, 2)) << from << " -> " << to;
    }
    ovxDitherSamples converter(OVX_SAMPLES_FLOAT, OVX_SAMPLES_FLOAT);
    for (int32_t code : {13, 14, 0, 21}) {
        converter.setTargetCode(code);
        EXPECT_FALSE(converter.fromFloat(in, out, 1, 2)) << code;
    }
    for (int32_t code : {0, 21, -1}) {
        converter.setSourceCode(code);
        EXPECT_FALSE(converter.toFloat(out, in, 1, 2)) << code;
    }
    // Nonsense counts are refused, zero frames is an empty success.
    ovxDitherSamples s16(OVX_SAMPLES_S16, OVX_SAMPLES_FLOAT);
    EXPECT_FALSE(s16.convert(out, in, -1, 1));
    EXPECT_FALSE(s16.convert(out, in, 1, 0));
    EXPECT_TRUE(s16.convert(out, in, 0, 2));
}

TEST(DitherSamples, ErrorFeedbackCarriesTheRemainderIntoTheNextSampleOfTheSameChannel)
{
    ovxDitherSamples::resetErrorFeedback();
    // Worked case: 0.5 stores 16383 and keeps 0.5, so the next 0.5 stores 16384.
    EXPECT_EQ(encode16({0.5f, 0.5f}, 1), (std::vector<int16_t>{16383, 16384}));

    // The remainder survives calls and converter objects, per channel.
    ovxDitherSamples::resetErrorFeedback();
    EXPECT_EQ(encode16({0.5f, -0.5f}, 2), (std::vector<int16_t>{16383, -16383}));
    // Left stored 16383 with 0.5 left over and right -16383 with -0.5, since truncation goes
    // towards zero. The new converter adds these to 16383.5 and -16383.5 and reaches the next
    // whole step.
    EXPECT_EQ(encode16({0.5f, -0.5f}, 2), (std::vector<int16_t>{16384, -16384}));

    // A level a third of a step keeps its mean: plain truncation would give silence.
    ovxDitherSamples::resetErrorFeedback();
    const float third = float(1.0 / 3.0 / 32767.0);
    const auto out = encode16(std::vector<float>(3000, third), 1);
    const long sum = std::accumulate(out.begin(), out.end(), 0L);
    // About every third sample the sum reaches a whole step, so 3000 samples hold about 1000 ones;
    // the margin of 1 allows for float rounding.
    EXPECT_NEAR(double(sum), 1000.0, 1.0);
    for (int16_t v : out) EXPECT_TRUE(v == 0 || v == 1);
}

TEST(DitherSamples, AddsNoNoise)
{
    // Silence stays exact silence in every reduced format, and exact steps stay exact.
    for (int32_t code : {1, 2, 3, 4}) {
        ovxDitherSamples::resetErrorFeedback();
        ovxDitherSamples converter(OVX_SAMPLES_FLOAT, code);
        std::vector<float> in(1000, 0.0f);
        std::vector<uint8_t> out(in.size() * 2, 0xEE);
        ASSERT_TRUE(converter.convert(in.data(), out.data(), 500, 2));
        const uint8_t silence = code == 1 ? 127 : 0;
        for (size_t i = 0; i < in.size() * size_t(ovxDitherSamples::bytesPerSample(code)); ++i)
            ASSERT_EQ(out[i], silence) << "code " << code << " byte " << i;
    }
    ovxDitherSamples::resetErrorFeedback();
    std::vector<float> steps;
    // These 256 levels are exact in float and land on whole byte values, -127/128 on 0 and 1.0 on
    // 255, so no remainder arises and each byte equals its index.
    for (int k = -127; k <= 128; ++k) steps.push_back(float(k) / 128.0f);
    std::vector<uint8_t> bytes(steps.size());
    ovxDitherSamples u8(OVX_SAMPLES_FLOAT, OVX_SAMPLES_U8);
    ASSERT_TRUE(u8.convert(steps.data(), bytes.data(), int32_t(steps.size()), 1));
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(int(bytes[i]), int(i)) << i;
}

TEST(DitherSamples, OvershootDoesNotWindUpTheErrorFeedback)
{
    // After a long stretch beyond full scale, silence must come out as silence at once.
    ovxDitherSamples::resetErrorFeedback();
    std::vector<float> in(2000, 2.0f);
    in.insert(in.end(), 10, 0.0f);
    const auto out = encode16(in, 1);
    EXPECT_EQ(out[1999], 32766);
    // Had the clipped part been carried over, each 2.0 would have added 32768 steps and the output
    // would stay at the limit long after the input went silent.
    for (size_t i = 2000; i < out.size(); ++i) EXPECT_LE(std::abs(out[i]), 1) << i;

    // Not-a-number encodes as silence and leaves the feedback usable; an infinity clips and
    // carries at most one step into the next sample.
    ovxDitherSamples::resetErrorFeedback();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The not-a-number stores 0 and no remainder, 0.5 twice gives 16383 and 16384, the infinities
    // hit both limits, and the final -1 is the step left over by -inf.
    EXPECT_EQ(encode16({nan, 0.5f, 0.5f, inf, -inf, 0.0f}, 1),
              (std::vector<int16_t>{0, 16383, 16384, 32766, -32766, -1}));
    EXPECT_EQ(encodeOne(OVX_SAMPLES_S24, nan), (Bytes{0, 0, 0}));
    EXPECT_EQ(encodeOne(OVX_SAMPLES_S32, inf), bytesOf<int32_t>(2125943936));
}

TEST(DitherSamples, BlockSplittingNeverChangesTheResult)
{
    // 300 stereo frames cross the 128-frame blocks; converting in pieces must give the same bytes,
    // error feedback included.
    std::vector<float> in(600);
    // The small second term shifts samples by fractions of a 16-bit step, so the remainders vary;
    // the sum stays below the 0.99 limit, so nothing is clipped.
    for (size_t i = 0; i < in.size(); ++i) in[i] = float(std::sin(0.05 * double(i)) * 0.8 + 1e-5 * double(i % 7));

    for (int32_t code : {1, 2, 3, 4, 9, 12, 16, 20}) {
        const size_t width = size_t(ovxDitherSamples::bytesPerSample(code));
        ovxDitherSamples converter(OVX_SAMPLES_FLOAT, code);
        ovxDitherSamples::resetErrorFeedback();
        std::vector<uint8_t> whole(in.size() * width);
        ASSERT_TRUE(converter.convert(in.data(), whole.data(), 300, 2));

        ovxDitherSamples::resetErrorFeedback();
        std::vector<uint8_t> pieces(whole.size());
        size_t frame = 0;
        for (int32_t n : {128, 128, 44}) {
            ASSERT_TRUE(converter.convert(in.data() + 2 * frame, pieces.data() + 2 * frame * width, n, 2));
            frame += size_t(n);
        }
        EXPECT_EQ(whole, pieces) << "code " << code;

        // And back: the decoded samples follow the source within the format's resolution.
        ovxDitherSamples back(code, OVX_SAMPLES_FLOAT);
        std::vector<float> decoded(in.size());
        ASSERT_TRUE(back.convert(whole.data(), decoded.data(), 300, 2));
        // A stored value is off by the remainder taken in minus the one passed on, each below one
        // step, hence two steps for the 8-bit and 16-bit formats.
        const double step = width == 1 ? 2.0 / 128 : width == 2 ? 2.0 / 32767 : 1e-6;
        for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(decoded[i], in[i], step) << "code " << code << " @" << i;
    }
}

TEST(DitherSamples, WideFramesFitTheBlockBuffers)
{
    // 64-bit samples of many channels: every sample arrives, none is written beyond the output.
    for (int32_t channels : {1, 2, 8, 64, 128}) {
        const int32_t frames = 300;
        std::vector<double> in(size_t(frames * channels));
        for (size_t i = 0; i < in.size(); ++i) in[i] = double(i % 1000) / 1000.0 - 0.5;
        // The 16 extra floats are guards; a write past the end would change their 99.
        std::vector<float> out(in.size() + 16, 99.0f);
        ovxDitherSamples converter(OVX_SAMPLES_DOUBLE, OVX_SAMPLES_FLOAT);
        ASSERT_TRUE(converter.convert(in.data(), out.data(), frames, channels)) << channels;
        for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], float(in[i])) << channels << " @" << i;
        for (size_t i = in.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 99.0f);
    }
    // One frame wider than a block buffer is refused rather than overrun.
    std::vector<double> in(129 * 2, 0.25);
    std::vector<float> out(in.size());
    ovxDitherSamples converter(OVX_SAMPLES_DOUBLE, OVX_SAMPLES_FLOAT);
    // Together with the loop above this pins the limit for doubles: 128 channels pass, 129 do not.
    EXPECT_FALSE(converter.convert(in.data(), out.data(), 2, 129));
}

TEST(DitherSamples, EqualCodesCopyTheBytesUnchanged)
{
    for (int32_t code : {3, 10, 14, 20}) {
        const size_t bytes = size_t(ovxDitherSamples::bytesPerSample(code)) * 2 * 37;
        std::vector<uint8_t> in(bytes), out(bytes, 0);
        // The pattern wraps after 255 and forms arbitrary bit patterns for the float and double
        // codes, which must survive because equal codes involve no arithmetic.
        std::iota(in.begin(), in.end(), uint8_t(1));
        ovxDitherSamples converter(code, code);
        ASSERT_TRUE(converter.convert(in.data(), out.data(), 37, 2));
        EXPECT_EQ(in, out) << code;
        ASSERT_TRUE(converter.convert(in.data(), in.data(), 37, 2));   // same memory: nothing moves
        EXPECT_EQ(in, out) << code;
    }
}

TEST(DitherSamples, BytesPerSampleAndSwapping)
{
    const int32_t widths[] = {1, 1, 1, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 8, 8, 1};
    for (int32_t code = 0; code <= 21; ++code) EXPECT_EQ(ovxDitherSamples::bytesPerSample(code), widths[code]) << code;

    for (int32_t code : {2, 4, 6, 12, 20}) {
        const int32_t w = ovxDitherSamples::bytesPerSample(code);
        std::vector<uint8_t> buf(size_t(w) * 3);
        std::iota(buf.begin(), buf.end(), uint8_t(0));
        auto expected = buf;
        // Reverses within each sample and not across the buffer: with 3 bytes, 0 1 2 3 4 5 becomes
        // 2 1 0 5 4 3.
        if (w > 1)
            for (size_t s = 0; s < 3; ++s) std::reverse(expected.begin() + long(s) * w, expected.begin() + long(s + 1) * w);
        ovxDitherSamples::swapIfBigEndian(buf.data(), code, 3, 1);
        EXPECT_EQ(buf, expected) << code;
        ovxDitherSamples::swapIfBigEndian(buf.data(), code - 1, 3, 1);   // little-endian twin: untouched
        EXPECT_EQ(buf, expected) << code - 1;
    }
}

TEST(DitherSamples, LimitHalfWaves)
{
    struct Case
    {
        const char* name;
        std::vector<float> in;
        bool result;
        std::vector<float> out;
    };
    // The result tells whether a magnitude above one was found, not whether anything was changed.
    // Scaling needs a half-wave bounded on both sides by a sign change or zero: 0.5, 2.0, 1.0
    // between negative values is divided by its peak 2 and becomes 0.25, 1.0, 0.5.
    const Case cases[] = {
        {"overshoot before the first sign change stays", {0.5f, 2.0f, -0.5f, -0.5f, 0.5f}, true,
         {0.5f, 2.0f, -0.5f, -0.5f, 0.5f}},
        {"nothing above one", {0.5f, -1.0f, 0.9f, -0.2f}, false, {0.5f, -1.0f, 0.9f, -0.2f}},
        {"a closed half-wave is scaled to peak one", {-0.1f, 0.5f, 2.0f, 1.0f, -0.2f, 0.3f}, true,
         {-0.1f, 0.25f, 1.0f, 0.5f, -0.2f, 0.3f}},
        {"negative half-wave", {0.1f, -1.0f, -4.0f, 0.2f, 0.1f}, true, {0.1f, -0.25f, -1.0f, 0.2f, 0.1f}},
        {"no sign change at all", {2.0f, 3.0f, 0.5f}, true, {2.0f, 3.0f, 0.5f}},
        {"the last half-wave never closes", {-0.1f, 3.0f, 2.0f}, true, {-0.1f, 3.0f, 2.0f}},
        {"starting on zero", {0.0f, 2.0f, 0.5f, -0.5f}, true, {0.0f, 1.0f, 0.25f, -0.5f}},
        {"a zero right behind closes the run", {-0.5f, 3.0f, 0.0f, 0.5f}, true, {-0.5f, 1.0f, 0.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        auto values = c.in;
        EXPECT_EQ(ovxDitherSamples::limitHalfWaves(values.data(), int32_t(values.size()), 1), c.result) << c.name;
        EXPECT_EQ(values, c.out) << c.name;
    }

    // Interleaved: only the stride's channel is touched.
    std::vector<float> stereo = {-0.1f, 9.0f, 0.5f, 9.0f, 2.0f, 9.0f, -0.2f, 9.0f};
    // The count is 4 samples of one channel, not the 8 floats; the 9.0 values belong to the other
    // channel and stay despite being above one.
    EXPECT_TRUE(ovxDitherSamples::limitHalfWaves(stereo.data(), 4, 2));
    EXPECT_EQ(stereo, (std::vector<float>{-0.1f, 9.0f, 0.25f, 9.0f, 1.0f, 9.0f, -0.2f, 9.0f}));
    EXPECT_FALSE(ovxDitherSamples::limitHalfWaves(nullptr, 4, 1));
    EXPECT_FALSE(ovxDitherSamples::limitHalfWaves(stereo.data(), 0, 1));
}

TEST(DitherSamples, ShortTable)
{
    const float* table = ovxDitherSamples::shortTable();
    const float reciprocal = 1.0f / 32767.0f;
    // The expectation multiplies by the reciprocal, as dividing by 32767 can differ in the last
    // bit and this comparison is exact. The table pointer accepts negative indices, down to
    // -32768.
    for (int v : {-32768, -1, 0, 1, 12345, 32767}) EXPECT_EQ(table[v], float(v) * reciprocal) << v;
    EXPECT_NEAR(table[32767], 1.0f, 1e-6f);
    ovxDitherSamples::buildShortTable();   // a second build changes nothing
    EXPECT_EQ(ovxDitherSamples::shortTable(), table);
    EXPECT_EQ(table[-32768], -32768.0f * reciprocal);
}
