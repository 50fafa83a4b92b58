#pragma once
// Sample-format conversion between the twenty interleaved sample formats of impulse and audio
// files. Decoding to 32-bit float is stateless; encoding to the 8- and 16-bit formats shortens
// the word length with error feedback (the quantisation error of a sample goes into the next
// sample of the same channel) and adds no noise.

#include <cstdint>

// Format codes: odd codes little-endian, even codes the same format big-endian.
enum ovxSampleFormat : int32_t {
    OVX_SAMPLES_U8 = 1,          // 8-bit unsigned, offset 127
    OVX_SAMPLES_S8 = 2,          // 8-bit signed
    OVX_SAMPLES_S16 = 3,         // and 4
    OVX_SAMPLES_S20 = 5,         // and 6: 20 bits in three bytes
    OVX_SAMPLES_S22 = 7,         // and 8: 22 bits in three bytes
    OVX_SAMPLES_S24 = 9,         // and 10
    OVX_SAMPLES_S32 = 11,        // and 12
    OVX_SAMPLES_FLOAT = 13,      // and 14: 32-bit IEEE float, full scale 1.0
    OVX_SAMPLES_FLOAT24 = 15,    // and 16: 32-bit float, full scale 2^23
    OVX_SAMPLES_FLOAT16 = 17,    // and 18: 32-bit float, full scale 32767
    OVX_SAMPLES_DOUBLE = 19,     // and 20: 64-bit IEEE float
};

class ovxDitherSamples
{
public:
    // Bytes in one block buffer; a block holds as many whole frames as fit, at most 128.
    static constexpr int kBlockBytes = 1024;
    static constexpr int kMaxBlockFrames = 128;
    // A frame of the widest format (8 bytes) must fit one block buffer; this also sizes the
    // error-feedback state.
    static constexpr int kMaxChannels = kBlockBytes / 8;

    ovxDitherSamples(int32_t sourceCode = OVX_SAMPLES_FLOAT, int32_t targetCode = OVX_SAMPLES_FLOAT)
        : m_iSourceCode(sourceCode), m_iTargetCode(targetCode) {}
    virtual ~ovxDitherSamples() = default;

    void setSourceCode(int32_t code) { m_iSourceCode = code; }
    void setTargetCode(int32_t code) { m_iTargetCode = code; }
    int32_t getSourceCode() const { return m_iSourceCode; }
    int32_t getTargetCode() const { return m_iTargetCode; }

    // Converts frames x channels interleaved samples from the source to the target code, block by
    // block through two fixed stack buffers. Any thread; allocates nothing. Source and target
    // must not overlap unless the codes are equal.
    bool convert(const void* source, void* target, int32_t frames, int32_t channels);

    // Decodes one block of the source code into floats. False for a code outside 1 to 20.
    bool toFloat(const void* sourceBlock, float* floatBlock, int32_t frames, int32_t channels) const;
    // Encodes one block to the target code. False for codes 13, 14 and codes outside 1 to 20,
    // and for more than kMaxChannels channels with codes 1 to 4 (their error-feedback state).
    bool fromFloat(const float* floatBlock, void* targetBlock, int32_t frames, int32_t channels);

    static int32_t bytesPerSample(int32_t code);
    static void swapSampleBytes(void* buffer, int32_t code, int32_t frames, int32_t channels);
    static void swapIfBigEndian(void* buffer, int32_t code, int32_t frames, int32_t channels);

    // Scales each half-wave (the run between two sign changes) whose peak reaches 1 down to a
    // peak of 1. Values before the first and after the last sign change stay as they are.
    // False when no value exceeds 1 in magnitude.
    static bool limitHalfWaves(float* values, int32_t count, int32_t stride);

    // The process-wide table of signed 16-bit values as floats, built once (thread-safe).
    static void buildShortTable();
    // Entry for a signed 16-bit value v is shortTable()[v]; builds the table when needed.
    static const float* shortTable();

    // Clears the process-wide error-feedback state (it starts cleared).
    static void resetErrorFeedback();

private:
    int32_t m_iSourceCode;
    int32_t m_iTargetCode;
};
