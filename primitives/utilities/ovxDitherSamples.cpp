/*
 * Converts interleaved samples between the layouts named by a source and a target code, with float
 * as the common middle form. convert works block by block: copy in, swap big-endian input, decode
 * with toFloat, encode with fromFloat, swap the output. toFloat and fromFloat know only the base
 * byte order, so a direct caller must do the swaps. The 8- and 16-bit encoders carry their
 * rounding remainder in an array shared by all converters; the other encoders keep no state.
 * limitHalfWaves and the table of 16-bit values stand apart from that path.
 */
#include "ovxDitherSamples.h"

#include "ovxTrace.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// Full scale of the 24- and 32-bit integer formats: 32767 * 65536, so that they line up with the
// 16-bit scale. A full-scale integer therefore decodes slightly above 1.0.
constexpr double kIntScale = 2147418112.0;
constexpr float kIntScaleF = 2147418112.0f;
constexpr float kIntLimit = 0.99f;

// Error feedback per channel index, shared by every converter of the process and kept across
// blocks and calls. Relaxed atomics: concurrent encoders disturb each other's feedback, as they
// would anyway, but never race in the language's sense.
std::array<std::atomic<float>, ovxDitherSamples::kMaxChannels> g_errorFeedback{};

std::array<float, 65536> g_shortTable;
std::once_flag g_shortTableOnce;

inline bool isValidCode(int32_t code) { return code >= 1 && code <= 20; }

// The little-endian twin of a code. Codes 1 and 2 are two different 8-bit formats, not a pair.
inline int32_t baseCode(int32_t code) { return code <= 2 ? code : ((code - 1) | 1); }

// Only NaN becomes 0; an infinity passes through and is caught later by a clamp or by the
// quantiser's limits.
inline float finiteOrZero(float x) { return std::isnan(x) ? 0.0f : x; }

inline float limitForInt(float x)
{
    // NaN has to go before the clamp, which would hand it on unchanged; converting it to an
    // integer is undefined.
    x = finiteOrZero(x);
    return std::clamp(x, -kIntLimit, kIntLimit);
}

// The remainder fed into the next sample is held to one quantisation step: a clipped sample
// must not leave a debt that keeps later samples clipped after the overshoot has passed.
inline float boundedError(float e) { return std::clamp(e, -1.0f, 1.0f); }

template <typename T>
inline T loadAs(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
inline void storeAs(unsigned char* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

inline int32_t threeBytesToInt(const unsigned char* p)
{
    // The three bytes fill the top of the word, which puts their sign bit at bit 31 and leaves the
    // low byte 0: FF FF 7F becomes 0x7FFFFF00 and decodes to about 1.00003.
    return static_cast<int32_t>((uint32_t(p[0]) << 8) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 24));
}

// Encodes one channel of an error-feedback format; quantise(v) returns the stored integer.
template <typename Store, typename Quantise>
void encodeWithFeedback(const float* in, int32_t frames, int32_t channels, int32_t channel, float offset,
                        float scale, Quantise quantise, Store store)
{
    // Read once here and stored once at the end, so a reset made in between is overwritten. The
    // caller must have checked channel against kMaxChannels.
    float e = g_errorFeedback[size_t(channel)].load(std::memory_order_relaxed);
    for (int32_t f = 0; f < frames; ++f) {
        const size_t i = size_t(f) * size_t(channels) + size_t(channel);
        // Quantising truncates, and the lost part joins the next sample: 0.5 at scale 32767 gives
        // 16383.5, stored as 16383 with 0.5 carried, and the next 0.5 then gives exactly 16384.
        const float v = e + offset + scale * finiteOrZero(in[i]);
        const int32_t stored = quantise(v);
        store(i, stored);
        e = boundedError(v - float(stored));
    }
    g_errorFeedback[size_t(channel)].store(e, std::memory_order_relaxed);
}

} // namespace

int32_t ovxDitherSamples::bytesPerSample(int32_t code)
{
    if (code >= 1 && code <= 2) return 1;
    if (code >= 3 && code <= 4) return 2;
    if (code >= 5 && code <= 10) return 3;
    if (code >= 11 && code <= 18) return 4;
    if (code >= 19 && code <= 20) return 8;
    return 1;
}

void ovxDitherSamples::swapSampleBytes(void* buffer, int32_t code, int32_t frames, int32_t channels)
{
    const int32_t width = bytesPerSample(code);
    if (width < 2 || frames <= 0 || channels <= 0 || !buffer) return;
    auto* p = static_cast<unsigned char*>(buffer);
    const size_t samples = size_t(frames) * size_t(channels);
    for (size_t s = 0; s < samples; ++s, p += width)
        std::reverse(p, p + width);
}

void ovxDitherSamples::swapIfBigEndian(void* buffer, int32_t code, int32_t frames, int32_t channels)
{
    // Even codes are the big-endian ones. Code 2 is even too, but one byte wide, and
    // swapSampleBytes leaves it untouched.
    if (code % 2 == 0) swapSampleBytes(buffer, code, frames, channels);
}

bool ovxDitherSamples::toFloat(const void* sourceBlock, float* out, int32_t frames, int32_t channels) const
{
    if (!isValidCode(m_iSourceCode)) return false;
    if (frames <= 0 || channels <= 0) return true;
    const auto* in = static_cast<const unsigned char*>(sourceBlock);
    const size_t n = size_t(frames) * size_t(channels);

    switch (baseCode(m_iSourceCode)) {
    case OVX_SAMPLES_U8:
        // 127 is the zero point, matching the offset the encoder adds, so silence survives a round
        // trip. The range is -127/128 to 1.0.
        for (size_t i = 0; i < n; ++i) out[i] = float(int(in[i]) - 127) / 128.0f;
        break;
    case OVX_SAMPLES_S8:
        for (size_t i = 0; i < n; ++i) out[i] = float(static_cast<int8_t>(in[i])) / 128.0f;
        break;
    case OVX_SAMPLES_S16:
        for (size_t i = 0; i < n; ++i) out[i] = float(loadAs<int16_t>(in + 2 * i)) / 32767.0f;
        break;
    case OVX_SAMPLES_S20:
    case OVX_SAMPLES_S22:
    case OVX_SAMPLES_S24:
        for (size_t i = 0; i < n; ++i) out[i] = float(double(threeBytesToInt(in + 3 * i)) / kIntScale);
        break;
    case OVX_SAMPLES_S32:
        // Dividing in double rounds only at the end; a 32-bit integer can need more digits than a
        // float's 24-bit significand holds.
        for (size_t i = 0; i < n; ++i) out[i] = float(double(loadAs<int32_t>(in + 4 * i)) / kIntScale);
        break;
    case OVX_SAMPLES_FLOAT:
        std::memcpy(out, in, n * sizeof(float));
        break;
    case OVX_SAMPLES_FLOAT24:
        for (size_t i = 0; i < n; ++i) out[i] = loadAs<float>(in + 4 * i) * (1.0f / 8388608.0f);
        break;
    case OVX_SAMPLES_FLOAT16:
        for (size_t i = 0; i < n; ++i) out[i] = loadAs<float>(in + 4 * i) / 32767.0f;
        break;
    case OVX_SAMPLES_DOUBLE:
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<float>(loadAs<double>(in + 8 * i));
        break;
    default:
        return false;
    }
    return true;
}

bool ovxDitherSamples::fromFloat(const float* in, void* targetBlock, int32_t frames, int32_t channels)
{
    const int32_t code = m_iTargetCode;
    // Plain float and its byte-swapped twin are refused here; convert copies plain float itself. A
    // bad code fails even when there are no frames.
    if (!isValidCode(code) || code == OVX_SAMPLES_FLOAT || code == OVX_SAMPLES_FLOAT + 1) return false;
    if (frames <= 0 || channels <= 0) return true;
    auto* out = static_cast<unsigned char*>(targetBlock);
    const size_t n = size_t(frames) * size_t(channels);

    switch (baseCode(code)) {
    case OVX_SAMPLES_U8:
    case OVX_SAMPLES_S8:
    case OVX_SAMPLES_S16: {
        if (channels > kMaxChannels) {
            trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Too many channels for error feedback: %d", channels);
            return false;
        }
        for (int32_t c = 0; c < channels; ++c) {
            if (code == OVX_SAMPLES_U8) {
                // An input of 1.0 reaches 255, the top of the byte; -1.0 gives -1, which is
                // clipped to 0 and leaves a remainder of -1.
                encodeWithFeedback(in, frames, channels, c, 127.0f, 128.0f,
                    [](float v) { return v > 255.0f ? 255 : v < 0.0f ? 0 : int32_t(v); },
                    [out](size_t i, int32_t s) { out[i] = static_cast<unsigned char>(s); });
            } else if (code == OVX_SAMPLES_S8) {
                encodeWithFeedback(in, frames, channels, c, 0.0f, 128.0f,
                    [](float v) { return v > 127.0f ? 127 : v < -127.0f ? -127 : int32_t(v); },
                    [out](size_t i, int32_t s) { out[i] = static_cast<unsigned char>(static_cast<int8_t>(s)); });
            } else {
                // Both 16-bit codes land here and are stored in the same order; convert swaps
                // afterwards. The limit makes an input of 1.0 come out as 32766.
                encodeWithFeedback(in, frames, channels, c, 0.0f, 32767.0f,
                    [](float v) { return v > 32766.0f ? 32766 : v < -32766.0f ? -32766 : int32_t(v); },
                    [out](size_t i, int32_t s) { storeAs<int16_t>(out + 2 * i, static_cast<int16_t>(s)); });
            }
        }
        break;
    }
    case OVX_SAMPLES_S20:
    case OVX_SAMPLES_S22:
    case OVX_SAMPLES_S24:
        for (size_t i = 0; i < n; ++i) {
            // The low byte is dropped and the upper three are stored lowest first: 0.5 gives
            // 0x3FFF8000, stored as 80 FF 3F. Shifting the unsigned value keeps the sign bits as
            // plain bits.
            const auto v = static_cast<uint32_t>(static_cast<int32_t>(limitForInt(in[i]) * kIntScaleF));
            out[3 * i] = static_cast<unsigned char>(v >> 8);
            out[3 * i + 1] = static_cast<unsigned char>(v >> 16);
            out[3 * i + 2] = static_cast<unsigned char>(v >> 24);
        }
        break;
    case OVX_SAMPLES_S32:
        for (size_t i = 0; i < n; ++i)
            storeAs<int32_t>(out + 4 * i, static_cast<int32_t>(limitForInt(in[i]) * kIntScaleF));
        break;
    case OVX_SAMPLES_FLOAT24:
        // The float targets are scaled without limiting, so values beyond full scale keep their
        // overshoot.
        for (size_t i = 0; i < n; ++i) storeAs<float>(out + 4 * i, in[i] * 8388608.0f);
        break;
    case OVX_SAMPLES_FLOAT16:
        for (size_t i = 0; i < n; ++i) storeAs<float>(out + 4 * i, in[i] * 32767.0f);
        break;
    case OVX_SAMPLES_DOUBLE:
        for (size_t i = 0; i < n; ++i) storeAs<double>(out + 8 * i, double(in[i]));
        break;
    default:
        return false;
    }
    return true;
}

bool ovxDitherSamples::convert(const void* source, void* target, int32_t frames, int32_t channels)
{
    if (frames < 0 || channels <= 0 || !source || !target) return false;
    if (frames == 0) return true;
    const size_t samples = size_t(frames) * size_t(channels);

    // Equal codes are copied unconverted, the only way a big-endian float target is accepted.
    // memmove lets the two buffers overlap.
    if (m_iSourceCode == m_iTargetCode) {
        if (source != target) std::memmove(target, source, samples * size_t(bytesPerSample(m_iSourceCode)));
        return true;
    }
    if (!isValidCode(m_iSourceCode) || !isValidCode(m_iTargetCode) || m_iTargetCode == OVX_SAMPLES_FLOAT + 1) {
        trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Cannot convert sample format %d to %d", m_iSourceCode,
              m_iTargetCode);
        return false;
    }

    const int32_t srcWidth = bytesPerSample(m_iSourceCode);
    const int32_t dstWidth = bytesPerSample(m_iTargetCode);
    const int32_t widest = std::max({srcWidth, dstWidth, int32_t(sizeof(float))});
    const int32_t blockFrames = std::min<int32_t>(kMaxBlockFrames, kBlockBytes / (channels * widest));
    // A frame too wide for the buffers makes blockFrames 0, and the loop below would then never
    // advance. The channel limit applies to each conversion, not only to those with error
    // feedback.
    if (channels > kMaxChannels || blockFrames < 1) {
        trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Cannot convert %d channels of %d bytes per sample", channels,
              widest);
        return false;
    }

    alignas(16) unsigned char sourceBlock[kBlockBytes];
    alignas(16) float floatBlock[kBlockBytes / sizeof(float)];
    const auto* src = static_cast<const unsigned char*>(source);
    auto* dst = static_cast<unsigned char*>(target);

    for (int32_t done = 0; done < frames;) {
        const int32_t n = std::min(blockFrames, frames - done);
        const size_t blockSamples = size_t(n) * size_t(channels);
        const unsigned char* srcAt = src + size_t(done) * size_t(channels) * size_t(srcWidth);
        unsigned char* dstAt = dst + size_t(done) * size_t(channels) * size_t(dstWidth);

        if (m_iSourceCode == OVX_SAMPLES_FLOAT) {
            std::memcpy(floatBlock, srcAt, blockSamples * sizeof(float));
        } else {
            // The swap works on this copy, not on the caller's data. Source and target may be the
            // same buffer only if target samples are no wider; wider ones would overwrite frames
            // not yet read.
            std::memcpy(sourceBlock, srcAt, blockSamples * size_t(srcWidth));
            swapIfBigEndian(sourceBlock, m_iSourceCode, n, channels);
            toFloat(sourceBlock, floatBlock, n, channels);
        }

        if (m_iTargetCode == OVX_SAMPLES_FLOAT) {
            std::memcpy(dstAt, floatBlock, blockSamples * sizeof(float));
        } else {
            if (!fromFloat(floatBlock, dstAt, n, channels)) return false;
            swapIfBigEndian(dstAt, m_iTargetCode, n, channels);
        }
        done += n;
    }
    return true;
}

// Scales each complete half wave that passes 1.0 down to a peak of 1.0, keeping its shape. It
// visits count values that lie stride floats apart, such as one channel of an interleaved block.
// The values -0.5, 1, 2, -0.5 become -0.5, 0.5, 1, -0.5.
bool ovxDitherSamples::limitHalfWaves(float* values, int32_t count, int32_t stride)
{
    if (!values || count <= 0 || stride <= 0) return false;
    auto at = [values, stride](int32_t i) -> float& { return values[size_t(i) * size_t(stride)]; };

    bool overshoot = false;
    for (int32_t i = 0; i < count && !overshoot; ++i) overshoot = std::fabs(at(i)) > 1.0f;
    if (!overshoot) return false;

    // First sign change: the first value on the other side of (or on) zero.
    int32_t a = 0;
    if (at(0) != 0.0f) {
        const bool positive = at(0) > 0.0f;
        a = 1;
        while (a < count && (positive ? at(a) > 0.0f : at(a) < 0.0f)) ++a;
        // No crossing was found: true still reports the overshoot, though nothing was scaled.
        if (a == count) return true;
    }

    while (a < count) {
        if (a > count - 2) break;
        int32_t b;
        if (at(a + 1) == 0.0f) {
            b = a + 1;
        } else {
            const float start = at(a);
            b = a + 1;
            while (b < count) {
                const float v = at(b);
                if (start > 0.0f ? v < 0.0f : start < 0.0f ? v > 0.0f : v != 0.0f) break;
                ++b;
            }
            // The last half wave has no end within the data and stays as it is, like the values
            // before the first crossing.
            if (b == count) break;
        }
        float peak = 0.0f;
        for (int32_t i = a; i < b; ++i) peak = std::max(peak, std::fabs(at(i)));
        if (peak >= 1.0f) {
            const float gain = 1.0f / peak;
            for (int32_t i = a; i < b; ++i) at(i) *= gain;
        }
        a = b;
    }
    return true;
}

void ovxDitherSamples::buildShortTable()
{
    std::call_once(g_shortTableOnce, [] {
        const float reciprocal = 1.0f / 32767.0f;
        for (int32_t k = 0; k < 65536; ++k) g_shortTable[size_t(k)] = float(k - 32768) * reciprocal;
    });
}

const float* ovxDitherSamples::shortTable()
{
    buildShortTable();
    // Points at the entry for 0, so a signed 16-bit sample indexes it directly, from -32768 (about
    // -1.00003) to 32767 (about 1.0).
    return g_shortTable.data() + 32768;
}

void ovxDitherSamples::resetErrorFeedback()
{
    // Clears the feedback of the whole process, other converters included. An encoder in the
    // middle of a channel writes its own remainder back when it ends.
    for (auto& e : g_errorFeedback) e.store(0.0f, std::memory_order_relaxed);
}
