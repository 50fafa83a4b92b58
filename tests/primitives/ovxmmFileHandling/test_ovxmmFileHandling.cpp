/*
 * Writes RIFF and Wave64 chunk files through ovxmmFileHandling and reads them back, along with
 * hand-built and deliberately damaged ones. Samples go out through writeFloatWave, or bytes are
 * laid out with riffFile and w64File and stored by writeFile; a fresh reader object then delivers
 * floats, which readAll takes over and asVector turns into a comparable vector. A writer puts its
 * target in place when it is closed or destroyed, so writers sit in inner scopes that end before
 * the file is looked at. Log messages are part of what is checked, so a TraceRecorder has to exist
 * before the call whose messages a test expects.
 */
#include "chunkTestSupport.h"
#include "ovxmmFileHandling.h"
#include "ovxSafeWrite.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace chunktest;

// Initialising a namespace-scope variable runs the registration before main, early enough for
// RUN_ALL_TESTS to set the environment up. googletest takes ownership of the object, so it must
// not be deleted here.
static auto* const g_wxEnvironment = ::testing::AddGlobalTestEnvironment(new WxBaseEnvironment);

namespace
{

// Neighbouring values differ by scale, so a sample that is shifted, swapped or dropped shows up in
// a comparison. With the default scale, ramp(20) runs from -0.25 to about -0.231.
std::vector<float> ramp(size_t n, float scale = 0.001f)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = float(i) * scale - 0.25f;
    return v;
}

// Owns one read result. The array holds frames times channels values, and the channel count is not
// stored here, so whoever walks the data has to bring it along.
struct Samples
{
    std::unique_ptr<float[]> data;
    int32_t frames = 0;
};

// readFloatSamples hands over an array that the caller must release with delete[], which the
// unique_ptr does. The frame count comes back through the second argument; a refused read leaves a
// null pointer and 0 frames.
Samples readAll(ovxmmFileHandling& file, int32_t maximum = 1000000)
{
    Samples s;
    s.data.reset(file.readFloatSamples(maximum, &s.frames, OVX_CHUNK_DATA));
    return s;
}

// A failed read becomes an empty vector, so comparing it with the expected samples fails the test
// instead of dereferencing null. Both factors are widened before the multiplication, which keeps a
// large product from overflowing 32 bits.
std::vector<float> asVector(const Samples& s, int32_t channels)
{
    return s.data ? std::vector<float>(s.data.get(), s.data.get() + size_t(s.frames) * size_t(channels))
                  : std::vector<float>{};
}

// The fixed element type lets callers pass a braced list such as {32767, -16384} and still get two
// bytes per value.
Bytes int16Payload(const std::vector<int16_t>& v)
{
    return raw(v);
}

}   // namespace

// --- Writing --------------------------------------------------------------------------------

TEST_F(ChunkFileTest, FloatWaveHasTheCanonicalRiffLayout)
{
    // Twenty values are 10 frames of 2 channels, or 80 bytes of float payload.
    const auto samples = ramp(20);
    const std::string name = path("ten.wav");
    {
        // The third argument selects writing. The scope ends before the file is compared, although
        // close has already stored it by then.
        ovxmmFileHandling file(name, OVX_MMFILE_RIFF, true);
        ASSERT_TRUE(file.isOpen());
        ASSERT_TRUE(file.writeFloatWave(samples.data(), 10, 2, 44100));
        EXPECT_FALSE(fileExists(name)) << "the target appears only when the file is complete";
        EXPECT_TRUE(file.close());
    }
    // Format tag 3 with 32 bits means IEEE float. The sizes add up to 12 for the outer header, 8 +
    // 16 for "fmt " and 8 + 80 for "data", which is 124 bytes.
    Bytes expected = riffFile({riffChunk("fmt ", fmtPayload(3, 2, 44100, 32)), riffChunk("data", raw(samples))});
    const Bytes got = readFile(name);
    ASSERT_EQ(got.size(), 124u);
    EXPECT_EQ(got, expected);
    // The outer size leaves out its own 8-byte header, so it is 124 - 8 = 116. The byte rate below
    // is 44100 * 2 channels * 4 bytes = 352800, which needs three bytes, and a frame takes 2 * 4 =
    // 8 bytes.
    EXPECT_EQ(got[4] | got[5] << 8, 116);
    EXPECT_EQ(got[28] | got[29] << 8 | got[30] << 16, 352800);   // byte rate
    EXPECT_EQ(got[32], 8);   // block align
}

TEST_F(ChunkFileTest, FloatWaveHasTheWave64Layout)
{
    const auto samples = ramp(20);
    const std::string name = path("ten.w64");
    {
        ovxmmFileHandling file(name, OVX_MMFILE_WAVE64, true);
        // No close here: the destructor at the end of the scope has to store the file as well.
        ASSERT_TRUE(file.writeFloatWave(samples.data(), 10, 2, 44100));
    }
    const Bytes expected = w64File({w64Chunk("fmt ", fmtPayload(3, 2, 44100, 32)), w64Chunk("data", raw(samples))});
    const Bytes got = readFile(name);
    // Wave64 headers are larger: 40 bytes for the file and 24 for a chunk. That gives 40, then 24
    // + 16 for "fmt " and 24 + 80 for "data".
    ASSERT_EQ(got.size(), 40u + 40u + 104u);
    EXPECT_EQ(got, expected);
}

TEST_F(ChunkFileTest, OddChunksArePaddedToTheKindsAlignment)
{
    // The expected offset is worked out by hand for each kind, because the two layouts differ in
    // header size as well as in padding.
    struct Case
    {
        int32_t kind;
        int64_t ekeyEnd;   // where the chunk behind the 3-byte "ekey" starts
    };
    // RIFF pads to an even length, so the 3 payload bytes take 4 and "fact" starts at 12 + 8 + 4 =
    // 24. Wave64 pads to a multiple of 8: 24 + 3 = 27 grows to 32, which is the 24 + 8 here, and
    // "fact" starts at 72.
    for (const Case c : {Case{OVX_MMFILE_RIFF, 12 + 8 + 4}, Case{OVX_MMFILE_RIFF_ALT, 12 + 8 + 4},
                         Case{OVX_MMFILE_WAVE64, 40 + 24 + 8}})
    {
        const std::string name = path("odd" + std::to_string(c.kind));
        {
            ovxmmFileHandling file(name, c.kind, true);
            // Three bytes is the odd length under test; the chunk written after it shows where the
            // padding ended.
            ASSERT_TRUE(file.writeChunk(OVX_CHUNK_EKEY, "abc", 3));
            ASSERT_TRUE(file.writeChunk(OVX_CHUNK_FACT, "\x01\x00\x00\x00", 4));
        }
        const Bytes got = readFile(name);
        // Stops the test before the iterators below could run past the end of a file that is too
        // short.
        ASSERT_GE(got.size(), size_t(c.ekeyEnd + 4));
        // Below, the Wave64 size sits 16 bytes into the chunk, behind its long id, and counts the
        // 24-byte header. The RIFF size sits 4 bytes in and counts the payload alone.
        EXPECT_EQ(std::string(got.begin() + c.ekeyEnd, got.begin() + c.ekeyEnd + 4), "fact") << c.kind;
        // The size fields hold the payload without the pad.
        if (c.kind == OVX_MMFILE_WAVE64)
            EXPECT_EQ(got[40 + 16], 24 + 3);
        else
            EXPECT_EQ(got[12 + 4], 3);

        // Reading back proves that the pad is skipped too: without that, the second readNextChunk
        // would start inside the padding and not find "fact".
        ovxmmFileHandling reader(name, c.kind, false);
        uint8_t* data = nullptr;
        int32_t length = 0, index = -1;
        ASSERT_TRUE(reader.readNextChunk(data, length, index));
        EXPECT_EQ(index, OVX_CHUNK_EKEY);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size_t(length)), "abc");
        // readNextChunk allocates the buffer and the caller frees it. This has to happen before
        // the next call, which overwrites the pointer.
        delete[] data;
        ASSERT_TRUE(reader.readNextChunk(data, length, index));
        EXPECT_EQ(index, OVX_CHUNK_FACT);
        delete[] data;
    }
}

TEST_F(ChunkFileTest, WhatWeWriteWeReadBack)
{
    // Values beyond full scale and one as small as 3e-8 must come back exactly, so float data may
    // be neither clipped nor passed through integers. Nine values divide evenly by both channel
    // counts, giving 9 mono frames or 3 frames of three channels.
    const std::vector<float> samples = {0.0f, 1.0f, -1.0f, 0.5f, 1.5f, -0.125f, 3e-8f, -2.0f, 0.75f};
    for (int32_t kind : {OVX_MMFILE_RIFF, OVX_MMFILE_WAVE64, OVX_MMFILE_RIFF_ALT})
    {
        for (int32_t channels : {1, 3})
        {
            // The name is reused in each pass, so every later writer also has to replace an
            // existing file.
            const std::string name = path("rt.wav");
            {
                ovxmmFileHandling file(name, kind, true);
                ASSERT_TRUE(file.writeFloatWave(samples.data(), int32_t(samples.size()) / channels, channels, 96000));
            }
            // The reader is given the kind the file was written with, and the format is available
            // from the getters before any samples are read.
            ovxmmFileHandling file(name, kind, false);
            ASSERT_TRUE(file.isOpen());
            EXPECT_EQ(file.getChannels(), channels);
            EXPECT_EQ(file.getSampleRate(), 96000);
            EXPECT_EQ(file.getLengthInFrames(), int64_t(samples.size()) / channels);
            const Samples s = readAll(file);
            EXPECT_EQ(asVector(s, channels), samples) << "kind " << kind << " channels " << channels;
        }
    }
}

TEST_F(ChunkFileTest, ScrambledDataRoundTripsAndIsNotStoredPlain)
{
    // Sixty-four mono floats give 256 payload bytes to compare one by one.
    const auto samples = ramp(64);
    for (int32_t number : {1, 3, 7})
    {
        const std::string name = path("enc.wav");
        {
            ovxmmFileHandling file(name, OVX_MMFILE_RIFF, true);
            // The encoding is set before the wave is written, and the "ovxe" chunk then comes
            // first in the file, at offset 12.
            ASSERT_TRUE(file.setDataEncoding(number, ""));
            ASSERT_TRUE(file.writeFloatWave(samples.data(), 64, 1, 48000));
        }
        // On disk: the 128-byte "ovxe" field, and every data byte XORed with the table's entry.
        const Bytes bytes = readFile(name);
        ASSERT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "ovxe");
        EXPECT_EQ(bytes[16], 128);
        // The number is stored as an ASCII digit, so encoding 3 puts '3' into the first byte of
        // the field.
        EXPECT_EQ(bytes[20], uint8_t('0' + number));
        // Offset of the first sample byte: outer header 12, "ovxe" header 8 and field 128, "fmt "
        // header 8 and body 16, "data" header 8, together 180.
        const size_t data = 12 + 8 + 128 + 8 + 16 + 8;
        const Bytes plain = raw(samples);
        const uint8_t key = ovxmmFileHandling::encodingKey(number);
        // With a key of 0 the comparison below would also pass for data stored plain, so that has
        // to be ruled out first.
        ASSERT_NE(key, 0);
        for (size_t i = 0; i < plain.size(); ++i)
            ASSERT_EQ(bytes[data + i], uint8_t(plain[i] ^ key)) << i;

        // The reader is told nothing about the encoding. It takes the number from the file and
        // undoes the XOR itself, so the original samples come back.
        ovxmmFileHandling file(name, OVX_MMFILE_RIFF, false);
        EXPECT_EQ(file.getEncodingNumber(), number);
        EXPECT_EQ(asVector(readAll(file), 1), samples);
        // Both outputs start with values that cannot be the right answer, so a call that leaves
        // them untouched is noticed.
        int32_t got = -1;
        wxString label = "x";
        EXPECT_TRUE(file.getDataEncoding(got, label));
        EXPECT_EQ(got, number);
        EXPECT_TRUE(label.empty());
    }
    // The table is ours: eight entries, the first leaves payloads alone, all differ.
    std::vector<uint8_t> keys;
    for (int32_t n = 0; n < ovxmmFileHandling::kEncodingCount; ++n)
        keys.push_back(ovxmmFileHandling::encodingKey(n));
    EXPECT_EQ(keys[0], 0);
    // std::unique compares neighbours only, so the keys have to be sorted for equal ones to meet.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::unique(keys.begin(), keys.end()), keys.end());
    // A number outside the table gives 0, the same as the plain entry. The key alone therefore
    // cannot tell whether a number is known; setDataEncoding and the reader refuse 8 on their own.
    EXPECT_EQ(ovxmmFileHandling::encodingKey(8), 0);
}

TEST_F(ChunkFileTest, EncodingChunkVariants)
{
    // Includes both ends of the 16-bit range, where a scaling or sign error is easiest to see.
    const std::vector<int16_t> pcm = {1000, -2000, 32767, -32768};
    const Bytes plain = int16Payload(pcm);
    // XOR is its own inverse, so this produces the stored form that the reader must turn back into
    // pcm.
    auto scrambled = [&](uint8_t key)
    {
        Bytes b = plain;
        for (auto& x : b)
            x ^= key;
        return b;
    };
    // Builds the full 128-byte field. The bytes behind the text stay zero and end it, so s has to
    // be shorter than the field.
    auto field = [](const std::string& s)
    {
        Bytes b(128, 0);
        std::memcpy(b.data(), s.data(), s.size());
        return b;
    };
    // The expected number and label are checked even where the file is refused, since the reader
    // still reports what it found in the chunk.
    struct Case
    {
        const char* name;
        std::vector<Bytes> extra;   // chunks before "fmt "
        Bytes data;
        bool opens;
        bool hasChunk;
        int32_t number;
        std::string label;
    };
    // Leading digits form the number, and text behind them is dropped: "5abc" gives 5 and an empty
    // label. When the number comes out as 0 the whole field is the label, so "0" is reported as
    // the label "0". A field may end without a terminator, the id matches in either case, and a
    // number too large for 32 bits stops at INT32_MAX, which is then refused as unknown.
    const Case cases[] = {
        {"no ovxe chunk", {}, plain, true, false, 0, ""},
        {"number 0", {riffChunk("ovxe", field("0"))}, plain, true, true, 0, "0"},
        {"digit 3", {riffChunk("ovxe", field("3"))}, scrambled(ovxmmFileHandling::encodingKey(3)), true, true, 3, ""},
        {"digits then text",
         {riffChunk("ovxe", field("5abc"))},
         scrambled(ovxmmFileHandling::encodingKey(5)),
         true,
         true,
         5,
         ""},
        {"a text", {riffChunk("ovxe", field("studio take"))}, plain, true, true, 0, "studio take"},
        {"text without a terminator", {riffChunk("ovxe", text("abc", 3))}, plain, true, true, 0, "abc"},
        {"lower-case id",
         {riffChunk("OVXE", field("2"))},
         scrambled(ovxmmFileHandling::encodingKey(2)),
         true,
         true,
         2,
         ""},
        {"number beyond the table", {riffChunk("ovxe", field("8"))}, plain, false, true, 8, ""},
        {"number that overflows",
         {riffChunk("ovxe", field("99999999999999999999"))},
         plain,
         false,
         true,
         INT32_MAX,
         ""},
    };
    for (const Case& c : cases)
    {
        // The encoding chunk goes in front of "fmt " and "data", the same order the writer
        // produces.
        std::vector<Bytes> chunks = c.extra;
        chunks.push_back(riffChunk("fmt ", fmtPayload(1, 1, 22050, 16)));
        chunks.push_back(riffChunk("data", c.data));
        const std::string name = path("variant.wav");
        writeFile(name, riffFile(chunks));

        // Has to be constructed before the file, because the messages checked below include one
        // logged while opening.
        TraceRecorder traces;
        ovxmmFileHandling file(name, OVX_MMFILE_RIFF, false);
        EXPECT_EQ(file.isOpen(), c.opens) << c.name;
        EXPECT_EQ(file.getEncodingNumber(), c.number) << c.name;
        EXPECT_EQ(std::string(file.getEncodingText().utf8_str()), c.label) << c.name;
        // The status message must appear exactly when the chunk is missing. A chunk holding "0"
        // counts as present even though its data is plain.
        EXPECT_EQ(traces.has(OVX_LOG_STATUS, "The file is not using ovx data encoding"), !c.hasChunk) << c.name;
        const Samples s = readAll(file);
        if (c.opens)
        {
            ASSERT_EQ(s.frames, 4) << c.name;
            // The divisor is 32767, so 32767 becomes exactly 1.0 while -32768 becomes about
            // -1.00003: the low end is not clipped.
            for (size_t i = 0; i < pcm.size(); ++i)
                EXPECT_EQ(s.data[i], float(pcm[i]) / 32767.0f) << c.name;
        }
        else
        {
            EXPECT_EQ(s.data, nullptr) << c.name;
            EXPECT_EQ(s.frames, 0) << c.name;
            EXPECT_TRUE(traces.has(OVX_LOG_ERROR, "unknown data encoding")) << c.name;
        }
    }
}

TEST_F(ChunkFileTest, EncodingTextAndRefusedNumbersOnWriting)
{
    // The refused numbers come first on purpose: the object must stay usable afterwards, and the
    // later calls and the write still succeed.
    const std::string name = path("label.wav");
    {
        ovxmmFileHandling file(name, OVX_MMFILE_RIFF, true);
        EXPECT_FALSE(file.setDataEncoding(8, ""));
        EXPECT_FALSE(file.setDataEncoding(-1, ""));
        EXPECT_TRUE(file.setDataEncoding(0, ""));   // nothing to write
        // The label is longer than the 128-byte field. It is cut to 127 characters, which leaves
        // one byte for the terminator.
        EXPECT_TRUE(file.setDataEncoding(0, wxString(std::string(300, 'x'))));
        const float one = 1.0f;
        EXPECT_TRUE(file.writeFloatWave(&one, 1, 1, 8000));
    }
    ovxmmFileHandling file(name, OVX_MMFILE_RIFF, false);
    // A label alone does not scramble anything: the number stays 0 and the sample below is read as
    // plain data.
    EXPECT_EQ(file.getEncodingNumber(), 0);
    EXPECT_EQ(file.getEncodingText(), wxString(std::string(127, 'x')));
    EXPECT_EQ(asVector(readAll(file), 1), std::vector<float>{1.0f});
}

// --- Reading real files ----------------------------------------------------------------------

TEST_F(ChunkFileTest, DecodesEveryFileFormat)
{
    // One row per sample layout, with a payload small enough to work out the floats by hand.
    struct Case
    {
        const char* name;
        int tag;
        int bits;
        Bytes payload;
        std::vector<float> expected;
    };
    // This is 32767 * 65536. Integer samples are compared as if moved to the top of 32 bits, so
    // full scale matches the 16-bit case: the 24-bit bytes 00 FF 7F are 0x7FFF00, shifted by 8
    // bits 0x7FFF0000, which divided by this number is 1.0.
    const double intScale = 2147418112.0;
    const Case cases[] = {
        // Unsigned around 128, as the format has it: sox reads these bytes so too.
        {"8-bit", 1, 8, {127, 255, 0, 128}, {-1.0f / 128, 0.9921875f, -1.0f, 0.0f}},
        {"16-bit", 1, 16, int16Payload({32767, -16384}), {1.0f, -16384.0f / 32767.0f}},
        {"20-bit in three bytes",
         1,
         20,
         {0x00, 0x00, 0x40, 0x00, 0x00, 0x80},
         {float(1073741824.0 / intScale), float(-2147483648.0 / intScale)}},
        {"22-bit in three bytes", 1, 22, {0x00, 0xFF, 0x7F}, {1.0f}},
        {"24-bit", 1, 24, {0x00, 0xFF, 0x7F, 0x00, 0x00, 0xC0}, {1.0f, float(-1073741824.0 / intScale)}},
        {"32-bit", 1, 32, raw(std::vector<int32_t>{2147418112, -1073709056}), {1.0f, -0.5f}},
        {"float", 3, 32, raw(std::vector<float>{0.25f, -7.0f}), {0.25f, -7.0f}},
        {"double", 3, 64, raw(std::vector<double>{0.1, -0.5}), {0.1f, -0.5f}},
    };
    for (const Case& c : cases)
    {
        const std::string name = path("fmt.wav");
        writeFile(name,
                  riffFile({riffChunk("fmt ", fmtPayload(c.tag, 1, 44100, c.bits)), riffChunk("data", c.payload)}));
        ovxmmFileHandling file(name, OVX_MMFILE_RIFF, false);
        // The length follows from the bytes a sample occupies, not from its bit count divided by
        // 8. At 20 bits a sample takes 3 bytes, so 6 bytes are 2 frames; rounding down to 2 bytes
        // would give 3.
        EXPECT_EQ(file.getLengthInFrames(), int64_t(c.expected.size())) << c.name;
        // The floats are compared exactly, so the expected values have to be computed with the
        // same divisor and rounded to float once.
        EXPECT_EQ(asVector(readAll(file), 1), c.expected) << c.name;
    }
}

TEST_F(ChunkFileTest, WideFramesOfStereoDoublesConvertWhole)
{
    // A stereo frame of doubles is 16 bytes in the file and 8 bytes as floats, so the input is
    // twice as large as the result. A mix-up of the two sizes would lose or corrupt the later
    // frames.
    std::vector<double> in(2 * 1000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin(double(i) * 0.01);
    const std::string name = path("double.wav");
    writeFile(name, riffFile({riffChunk("fmt ", fmtPayload(3, 2, 44100, 64)), riffChunk("data", raw(in))}));
    ovxmmFileHandling file(name, OVX_MMFILE_RIFF, false);
    const Samples s = readAll(file);
    // Checked with ASSERT because the loop below indexes the array on the strength of this count.
    ASSERT_EQ(s.frames, 1000);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(s.data[i], float(in[i])) << i;
}

TEST_F(ChunkFileTest, MaximumFramesCutsTheRead)
{
    // The file holds more frames than the limit used below, so the cut happens inside the data.
    std::vector<int16_t> pcm(150000);
    // The cast wraps i * 7 into 16 bits. At index 99999 the product is 699993, which becomes
    // -20903, so the last delivered frame has a value that is easy to tell from silence.
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(i * 7);
    const std::string name = path("long.wav");
    writeFile(name, riffFile({riffChunk("fmt ", fmtPayload(1, 1, 44100, 16)), riffChunk("data", raw(pcm))}));
    ovxmmFileHandling file(name, OVX_MMFILE_RIFF, false);
    // The length describes the file and is not affected by a limit given to a read.
    EXPECT_EQ(file.getLengthInFrames(), 150000);
    const Samples s = readAll(file, 100000);
    ASSERT_EQ(s.frames, 100000);
    EXPECT_EQ(s.data[99999], float(pcm[99999]) / 32767.0f);
    // A limit of zero frames gives a null pointer, not an empty array.
    EXPECT_EQ(readAll(file, 0).data, nullptr);
}

TEST_F(ChunkFileTest, ChunkNavigationAndNames)
{
    // The chunks start at 12 ("fmt "), 36 ("fact"), 48 ("zz9Z") and 62 ("data"). The 5-byte
    // payload of the unknown chunk ends at 61, which makes the reader skip one pad byte.
    const std::string name = path("nav.wav");
    writeFile(name, riffFile({riffChunk("fmt ", fmtPayload(1, 1, 44100, 16)), riffChunk("fact", le(1, 4)),
                              riffChunk("zz9Z", text("hello", 5)), riffChunk("data", int16Payload({5, 6}))}));
    TraceRecorder traces;
    ovxmmFileHandling file(name, OVX_MMFILE_RIFF, false);
    ASSERT_TRUE(file.isOpen());
    // Opening has already read the format, yet no chunk may be current afterwards: navigation
    // starts from the beginning of the file.
    EXPECT_STREQ(file.getChunkName(), "Unknown!");
    EXPECT_EQ(file.getChunkIndex(), -1);   // no current chunk
    // The position is that of the payload, 12 + 8 = 20, not of the chunk header. The call also
    // makes the chunk current, which the next lines rely on.
    EXPECT_EQ(file.findChunkPosition(OVX_CHUNK_FMT), 20);
    EXPECT_EQ(file.getChunkIndex(), OVX_CHUNK_FMT);
    EXPECT_STREQ(file.getChunkName(), "fmt ");
    // The four characters of "fmt " read as a little-endian number: 'f' is 0x66 in the lowest byte
    // and the space is 0x20 in the highest.
    EXPECT_EQ(file.getChunkId(), 0x20746D66u);

    uint8_t* data = nullptr;
    int32_t length = -1, index = -1;
    // Goes on from the chunk found above, so it delivers "fact" and not "fmt " again.
    ASSERT_TRUE(file.readNextChunk(data, length, index));
    EXPECT_EQ(index, OVX_CHUNK_FACT);
    EXPECT_EQ(length, 4);
    delete[] data;
    // A loop over chunks has to stop on the return value and not on a null pointer, since an
    // unknown chunk gives true with index -1, no data and length 0.
    ASSERT_TRUE(file.readNextChunk(data, length, index));   // unknown: no data, but the walk goes on
    EXPECT_EQ(index, -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(traces.has(OVX_LOG_WARNING, "Unknown chunk \"zz9Z\""));
    EXPECT_TRUE(traces.has(OVX_LOG_WARNING, "File pointer is not aligned. Jumping forward 1 bytes"));
    ASSERT_TRUE(file.readNextChunk(data, length, index));
    EXPECT_EQ(index, OVX_CHUNK_DATA);
    EXPECT_EQ(length, 4);
    delete[] data;
    // The "data" payload ends where the outer chunk ends, so there is nothing left to enter. Both
    // status messages below belong to this normal end.
    EXPECT_FALSE(file.readNextChunk(data, length, index));
    EXPECT_TRUE(traces.has(OVX_LOG_STATUS, "Reached end of parent chunk"));
    EXPECT_TRUE(traces.has(OVX_LOG_STATUS, "We have read all data in the file"));
    // The search only goes forward; a fresh search starts from an opened file.
    EXPECT_EQ(file.findChunkPosition(OVX_CHUNK_FMT), -1);
    EXPECT_TRUE(traces.has(OVX_LOG_WARNING, "Chunk not found..."));
}

TEST_F(ChunkFileTest, ReadNextChunkPassesOverAnUnknownChunkWhateverSizeItClaims)
{
    const std::string name = path("walk.wav");
    // The last argument of riffChunk replaces the size field without adding bytes, so the chunk
    // claims 50000 and holds 5.
    writeFile(name, riffFile({riffChunk("fact", le(1, 4)), riffChunk("zz9Z", text("hello", 5), 50000)}));
    TraceRecorder traces;
    ovxmmFileHandling file(name, OVX_MMFILE_RIFF, false);
    ASSERT_TRUE(file.isOpen());
    uint8_t* data = nullptr;
    int32_t length = -1, index = -1;
    ASSERT_TRUE(file.readNextChunk(data, length, index));
    EXPECT_EQ(index, OVX_CHUNK_FACT);
    delete[] data;
    // The payload of an unknown chunk is not read, so its false size does no harm yet. It takes
    // effect in the next call, which has to start behind the claimed end.
    EXPECT_TRUE(file.readNextChunk(data, length, index)) << traces.dump();
    EXPECT_EQ(index, -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(traces.has(OVX_LOG_WARNING, "Unknown chunk \"zz9Z\""));
    EXPECT_FALSE(file.readNextChunk(data, length, index));   // its claimed end lies beyond the file
    // A failed call must not leave an old pointer behind, because the caller could free it a
    // second time.
    EXPECT_EQ(data, nullptr);

    // A chunk of ours that claims more than the file holds is refused, never read past the end.
    writeFile(name, riffFile({riffChunk("fact", le(1, 4), 50000)}));
    ovxmmFileHandling damaged(name, OVX_MMFILE_RIFF, false);
    ASSERT_TRUE(damaged.isOpen());
    // The outputs are reset along with the refusal: the index is -1 although the id itself is a
    // known one.
    EXPECT_FALSE(damaged.readNextChunk(data, length, index));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(index, -1);
}

TEST_F(ChunkFileTest, RewriteChunkOverwritesThePayloadInPlace)
{
    // The two ramps differ from the second sample on, so reading the file afterwards shows which
    // payload it holds.
    const std::string name = path("rewrite.wav");
    const auto first = ramp(8), second = ramp(8, -0.01f);
    {
        ovxmmFileHandling file(name, OVX_MMFILE_RIFF, true);
        // With an encoding set, the rewrite has to scramble the new payload as well; otherwise the
        // reader would XOR plain samples into nonsense.
        ASSERT_TRUE(file.setDataEncoding(4, ""));
        ASSERT_TRUE(file.writeFloatWave(first.data(), 8, 1, 44100));
        TraceRecorder traces;
        // No length is passed: the amount comes from the chunk already written, here 8 floats or
        // 32 bytes, and the buffer must hold at least that much.
        EXPECT_TRUE(file.rewriteChunk(OVX_CHUNK_DATA, second.data()));
        // No such chunk was written, so there is nothing to overwrite and nothing is added.
        EXPECT_FALSE(file.rewriteChunk(OVX_CHUNK_BEXT, second.data()));
        EXPECT_TRUE(traces.has(OVX_LOG_BUG, "Chunk to be re-written was not found in file"));
        // The pointer is checked before anything is written. These refusals do not spoil the file,
        // and close still succeeds, unlike after a refused writeChunk.
        EXPECT_FALSE(file.rewriteChunk(OVX_CHUNK_DATA, nullptr));
        EXPECT_TRUE(traces.has(OVX_LOG_BUG, "Chunk payload to be re-written is not 100% readble"));
        EXPECT_TRUE(file.close());
    }
    ovxmmFileHandling file(name, OVX_MMFILE_RIFF, false);
    EXPECT_EQ(asVector(readAll(file), 1), second);
    // The size is what the first write produced, 12 + 136 + 24 + 8 + 32 = 212 bytes. A rewrite
    // that appended a second chunk would make it larger.
    EXPECT_EQ(readFile(name).size(), size_t(12 + 136 + 24 + 8 + 32));
}

TEST_F(ChunkFileTest, RepairTruncatedChunkShortensItToTheFile)
{
    // The data chunk claims 1000 bytes while three 16-bit samples make 6, so 994 are missing.
    const std::string name = path("trunc.wav");
    writeFile(name, riffFile({riffChunk("fmt ", fmtPayload(1, 1, 44100, 16)),
                              riffChunk("data", int16Payload({1, 2, 3}), 1000)}));
    TraceRecorder traces;
    ovxmmFileHandling file(name, OVX_MMFILE_RIFF, false);
    ASSERT_TRUE(file.findChunk(OVX_CHUNK_DATA));
    // Finding a chunk does not correct it: until the repair, its size is the claimed one.
    EXPECT_EQ(file.getChunkSize(), 1000);
    // The result tells whether the chunk already fitted. The first call shortens it and returns
    // false; the second finds nothing left to do and returns true.
    EXPECT_FALSE(file.repairTruncatedChunk());
    EXPECT_EQ(file.getChunkSize(), 6);
    EXPECT_TRUE(traces.has(OVX_LOG_WARNING, "Chunk \"data\" may be corrupt. (994 bytes are missing)"));
    EXPECT_TRUE(file.repairTruncatedChunk());
}

TEST_F(ChunkFileTest, DeleteFileRemovesIt)
{
    const std::string name = path("gone.wav");
    const float x = 0.5f;
    {
        ovxmmFileHandling file(name, OVX_MMFILE_RIFF, true);
        ASSERT_TRUE(file.writeFloatWave(&x, 1, 1, 44100));
    }
    // Makes sure that there is a file to remove, so the check after deleteFile means something.
    ASSERT_TRUE(fileExists(name));
    ovxmmFileHandling file(name, OVX_MMFILE_RIFF, false);
    // Deleting goes through an open reader and also closes it, so the object cannot be used for
    // reading afterwards.
    EXPECT_TRUE(file.deleteFile());
    EXPECT_FALSE(fileExists(name));
    EXPECT_FALSE(file.isOpen());
}

// --- Failures --------------------------------------------------------------------------------

TEST_F(ChunkFileTest, AFailedWriteIsReportedAndKeepsTheOldFile)
{
    const float x = 0.5f;
    // No folder: refused at once.
    {
        TraceRecorder traces;
        // The constructor cannot report failure by itself, so callers have to ask isOpen. A write
        // on an object that is not open returns false.
        ovxmmFileHandling file(path("missing/x.wav"), OVX_MMFILE_RIFF, true);
        EXPECT_FALSE(file.isOpen());
        EXPECT_FALSE(file.writeFloatWave(&x, 1, 1, 44100));
        EXPECT_TRUE(traces.has(OVX_LOG_ERROR, "Could not create"));
    }
    // A folder stands where the file should go.
    ASSERT_EQ(::mkdir(path("folder.wav").c_str(), 0755), 0);
    {
        // The path exists but is a folder, and this too is noticed when the writer is created, not
        // when it is closed.
        ovxmmFileHandling file(path("folder.wav"), OVX_MMFILE_RIFF, true);
        EXPECT_FALSE(file.isOpen());
    }
    // The disk fills up while the file is stored: close says so, the old file stays whole.
    const std::string name = path("old.wav");
    // This content must survive each of the failures below, and it is compared byte by byte after
    // them.
    writeFile(name, text("old content", 11));
    {
        ovxmmFileHandling file(name, OVX_MMFILE_RIFF, true);
        ASSERT_TRUE(file.writeFloatWave(&x, 1, 1, 44100));
        // Installed after writeFloatWave has succeeded, so the failure strikes while the file is
        // being stored and close is the one to report it.
        ovxSafeWriteTesting::setWriteCall(
            [](int, const void*, size_t) -> ssize_t
            {
                // write reports a failure as -1 with the reason in errno, so the replacement has
                // to set both.
                errno = ENOSPC;
                return -1;
            });
        TraceRecorder traces;
        // EXPECT rather than ASSERT: the test must go on to the next line, because the replaced
        // write call would otherwise stay in force for later tests.
        EXPECT_FALSE(file.close());
        ovxSafeWriteTesting::setWriteCall(nullptr);
        EXPECT_TRUE(traces.has(OVX_LOG_ERROR, "Could not write"));
    }
    EXPECT_EQ(readFile(name), text("old content", 11));
    // A write the file refuses (no rate, no channels, a chunk too large for RIFF) makes no whole
    // file: neither close nor the end of the object replaces the old one with what was written.
    const struct
    {
        // Names the row in the failure output through SCOPED_TRACE.
        const char* what;
        std::function<bool(ovxmmFileHandling&)> write;
        // A refused file can end in two ways, by close or by the destructor, and neither may
        // replace the target. With close, the caller is also told through the result.
        bool closeExplicitly;
    } refusals[] = {
        {"no rate, then the object ends", [&](ovxmmFileHandling& f) { return f.writeFloatWave(&x, 1, 1, 0); }, false},
        {"no channels, then close", [&](ovxmmFileHandling& f) { return f.writeFloatWave(&x, 1, 0, 44100); }, true},
        {"a chunk beyond 4 GiB, then the object ends",
         [](ovxmmFileHandling& f) { return f.beginChunk(OVX_CHUNK_DATA, int64_t(UINT32_MAX) + 1); }, false},
        {"a good chunk, then a refused one, then close",
         [&](ovxmmFileHandling& f) {
             // The first call succeeds and the second is refused for its null pointer with a
             // length of 4, so the expression is false. The refusal condemns the whole file,
             // including the wave that was already accepted.
             return f.writeFloatWave(&x, 1, 1, 44100) && f.writeChunk(OVX_CHUNK_LIST, nullptr, 4);
         },
         true},
    };
    for (const auto& r : refusals)
    {
        SCOPED_TRACE(r.what);
        {
            // The inner scope makes the destructor run before the old content is compared, which
            // is what the rows without close test.
            ovxmmFileHandling file(name, OVX_MMFILE_RIFF, true);
            EXPECT_FALSE(r.write(file));
            if (r.closeExplicitly)
            {
                EXPECT_FALSE(file.close());
            }
        }
        EXPECT_EQ(readFile(name), text("old content", 11));
    }
    Bytes listing;
    // The -A option lists names that begin with a dot as well, so a hidden temporary file would be
    // found too.
    run("ls -A '" + m_dir + "'", &listing);
    EXPECT_EQ(std::string(listing.begin(), listing.end()).find(".tmp"), std::string::npos)
        << "no temporary file is left";
}

TEST_F(ChunkFileTest, AMissingFileIsExplainedToTheUserUnlessTheReaderIsQuiet)
{
    // Quiet: the caller tells the user of the refusal itself.
    for (bool quiet : {false, true})
    {
        SCOPED_TRACE(quiet ? "quiet" : "explained");
        // The boxes are collected by the fixture, so those from the previous pass have to go
        // before this one counts its own.
        m_boxes.clear();
        TraceRecorder traces;
        ovxmmFileHandling file(path("nothing.wav"), OVX_MMFILE_RIFF, false, quiet);
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(file.getChannels(), 0);
        // Starts at 7 so that the check below proves the count is set to 0 even when the file
        // never opened.
        int32_t frames = 7;
        EXPECT_EQ(file.readFloatSamples(100, &frames, OVX_CHUNK_DATA), nullptr);
        EXPECT_EQ(frames, 0);
        // Being quiet suppresses the message box alone; the error is logged in both passes.
        EXPECT_TRUE(traces.has(OVX_LOG_ERROR, "Could not open file"));
        // ASSERT guards the access to the first box below, which would be out of range if none had
        // been shown.
        ASSERT_EQ(m_boxes.count(), quiet ? 0u : 1u);
        if (!quiet)
        {
            EXPECT_NE(m_boxes.boxes()[0].text.find("does not seem to exist"), std::string::npos);
        }
    }
}

TEST_F(ChunkFileTest, AReaderKeepsToTheFileItOpenedWhenItsNameIsRemovedOrTakenOver)
{
    // Format and samples are read in passes of their own; between them another program (a sync
    // tool, a file manager, a copy) may remove the file or put another in its place.
    const std::vector<float> mine = ramp(300);
    // This one differs from the original in channels, rate and length: 2000 values as stereo are
    // 1000 frames at 44100. Reading any of its format would fail the getters.
    const std::vector<float> stereo = ramp(2000, -0.0002f);
    // Here the header matches the original and the samples alone differ. It catches a reader that
    // keeps the format but goes back to the name for the data.
    const std::vector<float> sameShape = ramp(300, 0.0005f);
    const std::string name = path("ir.wav");
    // Writes a complete file and closes it. The frame count is the number of values divided by the
    // channels, so samples must hold whole frames.
    auto write = [&](const std::string& target, const std::vector<float>& samples, int32_t channels, int32_t rate) {
        ovxmmFileHandling out(target, OVX_MMFILE_RIFF, true);
        ASSERT_TRUE(out.writeFloatWave(samples.data(), int32_t(samples.size()) / channels, channels, rate));
        ASSERT_TRUE(out.close());
    };
    // The new file is finished under another name first and then renamed over the old one. On
    // POSIX that changes what the name refers to, while a descriptor that is already open keeps
    // the old file.
    auto takeOver = [&](const std::vector<float>& samples, int32_t channels, int32_t rate) {
        write(path("incoming.wav"), samples, channels, rate);
        ASSERT_EQ(std::rename(path("incoming.wav").c_str(), name.c_str()), 0);
    };
    // The three moments are after opening with the file gone, after opening with another file in
    // its place, and between the format queries and the samples.
    enum When { removedFirst, takenOverFirst, takenOverBeforeTheSamples };
    for (When when : {removedFirst, takenOverFirst, takenOverBeforeTheSamples})
    {
        SCOPED_TRACE(int(when));
        // Each pass puts the original back, since the previous one removed or replaced it.
        write(name, mine, 1, 48000);
        ovxmmFileHandling file(name, OVX_MMFILE_RIFF, false);
        ASSERT_TRUE(file.isOpen());
        if (when == removedFirst)
        {
            ASSERT_EQ(std::remove(name.c_str()), 0);
        }
        if (when == takenOverFirst)
            takeOver(stereo, 2, 44100);
        // Asked after the removal or the first takeover, so the answers must come from the file
        // that was opened.
        EXPECT_EQ(file.getChannels(), 1);
        EXPECT_EQ(file.getSampleRate(), 48000);
        EXPECT_EQ(file.getLengthInFrames(), 300);
        if (when == takenOverBeforeTheSamples)
            takeOver(sameShape, 1, 48000);
        const Samples s = readAll(file);
        EXPECT_EQ(asVector(s, 1), mine);
    }
    // Losing the name is no error for an open reader, so the user must not see a message about it.
    EXPECT_EQ(m_boxes.count(), 0u);
}

TEST_F(ChunkFileTest, DamagedFilesAreRefusedOrReadSafely)
{
    // These two sound chunks are shared by many rows, so what goes wrong there comes from the
    // damage around them: mono, 16 bits, four frames.
    const Bytes fmt16 = riffChunk("fmt ", fmtPayload(1, 1, 44100, 16));
    const Bytes data4 = riffChunk("data", int16Payload({100, -100, 200, -200}));
    struct Case
    {
        const char* name;
        Bytes file;
        // Opening depends mainly on the outer header and a known encoding. Many damaged files open
        // and then deliver no samples, so an open file does not promise readable data.
        bool opens;
        // The raw signed 16-bit value from the format chunk: 0x8001 is reported as -32767. Code
        // that multiplies by it has to check the sign first.
        int32_t channels;
        int32_t frames;   // what readFloatSamples delivers
        unsigned level;   // a trace that must appear (0: none checked)
        const char* message;
    };
    Bytes fmtShort = fmtPayload(1, 1, 44100, 16);
    // Cuts the format body to 14 of its 16 bytes and wraps it as a chunk, so the size field is
    // honest and the content too short.
    fmtShort = riffChunk("fmt ", Bytes(fmtShort.begin(), fmtShort.begin() + 14));
    // An outer size that is too large is clipped with a warning, and all four frames are still
    // read. A data chunk that is too large is refused: 4 of 4000 bytes give no frames at all. A
    // partial last frame is dropped, so 17 bytes of 20-bit mono are 17 / 3 = 5 frames, and 57
    // bytes of stereo doubles are 57 / 16 = 3. NaN and infinity become 0 but still count as
    // samples.
    const Case cases[] = {
        {"empty file",
         {},
         false,
         0,
         0,
         OVX_LOG_ERROR,
         "ovxmmFileHandling::Open iReadBytes != getSizeofMMSUBCHUNKHEADER()"},
        {"not a riff", riffFile({fmt16, data4}, "RIFX"), false, 0, 0, OVX_LOG_WARNING, "is not a riff file..."},
        {"form type cut short", text("RIFF\x04\x00\x00\x00WA", 10), false, 0, 0, OVX_LOG_ERROR,
         "ovxmmFileHandling::Open iReadBytes != getSizeofMMID()"},
        {"lower-case riff and any form", riffFile({fmt16, data4}, "riff", "ABCD"), true, 1, 4, 0, ""},
        {"outer size beyond the file", riffFile({fmt16, data4}, "RIFF", "WAVE", 100000), true, 1, 4, OVX_LOG_WARNING,
         "Riff chunk is 'bigger' than total size of file"},
        {"odd chunk before fmt", riffFile({riffChunk("LIST", text("abc", 3)), fmt16, data4}), true, 1, 4,
         OVX_LOG_WARNING, "Jumping forward 1 bytes"},
        {"data before fmt", riffFile({data4, fmt16}), true, 1, 0, 0, ""},
        {"no data", riffFile({fmt16}), true, 1, 0, 0, ""},
        {"zero channels", riffFile({riffChunk("fmt ", fmtPayload(1, 0, 44100, 16)), data4}), true, 0, 0, 0, ""},
        {"zero bits", riffFile({riffChunk("fmt ", fmtPayload(1, 1, 44100, 0)), data4}), true, 1, 0, 0, ""},
        {"negative channels", riffFile({riffChunk("fmt ", fmtPayload(1, 0x8001, 44100, 16)), data4}), true, -32767, 0,
         0, ""},
        {"fmt shorter than 16", riffFile({fmtShort, data4}), true, 0, 0, OVX_LOG_ERROR, "too short"},
        {"extensible format", riffFile({riffChunk("fmt ", fmtPayload(0xFFFE, 1, 44100, 24)), data4}), true, 1, 0,
         OVX_LOG_ERROR, "Wrong m_iFormatTag, -2, 24 bps"},
        {"12-bit", riffFile({riffChunk("fmt ", fmtPayload(1, 1, 44100, 12)), data4}), true, 1, 0, OVX_LOG_ERROR,
         "Wrong m_iFormatTag, 1, 12 bps"},
        {"data beyond the file", riffFile({fmt16, riffChunk("data", int16Payload({1, 2}), 4000)}), true, 1, 0,
         OVX_LOG_ERROR, "Read 4 of 4000 bytes of data"},
        {"data claims 4 GB", riffFile({fmt16, riffChunk("data", int16Payload({1, 2}), 0xFFFFFFFF)}), true, 1, 0,
         OVX_LOG_ERROR, "bytes of data"},
        {"chunk beyond the file before fmt", riffFile({riffChunk("junk", text("abcd", 4), 50000), fmt16, data4}), true,
         0, 0, OVX_LOG_STATUS, "We have read all data in the file"},
        {"invalid chunk id before fmt", riffFile({riffChunk("ju#k", text("abcd", 4)), fmt16, data4}), true, 0, 0,
         OVX_LOG_ERROR, "Invalid chunk id"},
        {"chunk header cut short", riffFile({fmt16, text("dat", 3)}), true, 1, 0, OVX_LOG_ERROR,
         "Could not enter chunk. May have reached end of file"},
        {"20-bit data with a cut last sample",
         riffFile({riffChunk("fmt ", fmtPayload(1, 1, 44100, 20)), riffChunk("data", Bytes(3 * 5 + 2, 0x11))}), true, 1,
         5, 0, ""},
        {"64-bit data with a cut last frame",
         riffFile({riffChunk("fmt ", fmtPayload(3, 2, 44100, 64)), riffChunk("data", Bytes(16 * 3 + 9, 0))}), true, 2,
         3, 0, ""},
        {"samples that are not numbers",
         riffFile({riffChunk("fmt ", fmtPayload(3, 1, 44100, 32)),
                   riffChunk("data", raw(std::vector<float>{NAN, 0.5f, -INFINITY}))}),
         true, 1, 3, OVX_LOG_WARNING, "2 samples were not finite numbers and became 0"},
        {"too many channels",
         riffFile({riffChunk("fmt ", fmtPayload(3, 300, 44100, 64)), riffChunk("data", Bytes(4800, 0))}), true, 300, 0,
         OVX_LOG_ERROR, "Could not convert"},
    };
    for (const Case& c : cases)
    {
        const std::string name = path("damaged.wav");
        writeFile(name, c.file);
        // Created before the reader, since many of the expected messages are logged by the
        // constructor.
        TraceRecorder traces;
        ovxmmFileHandling file(name, OVX_MMFILE_RIFF, false);
        EXPECT_EQ(file.isOpen(), c.opens) << c.name;
        EXPECT_EQ(file.getChannels(), c.channels) << c.name;
        // Reading is tried even when the file did not open, which must give null and 0 frames
        // rather than a crash.
        const Samples s = readAll(file);
        EXPECT_EQ(s.frames, c.frames) << c.name;
        // Pointer and count have to agree: there is an array exactly when at least one frame was
        // delivered.
        EXPECT_EQ(s.data != nullptr, c.frames > 0) << c.name;
        if (c.level)
        {
            EXPECT_TRUE(traces.has(c.level, c.message)) << c.name << "\n" << traces.dump();
        }
    }
}

TEST_F(ChunkFileTest, DamagedWave64FilesAreRefused)
{
    const Bytes fmt = w64Chunk("fmt ", fmtPayload(1, 1, 44100, 16));
    // Three 16-bit samples, so a row that survives its damage delivers 3 frames.
    const Bytes data = w64Chunk("data", int16Payload({1, 2, 3}));
    // The 64-bit size field of a chunk (or of the whole file) at `at`, replaced by any raw value.
    const auto withSize = [](Bytes b, size_t at, uint64_t size)
    {
        const Bytes field = le(size, 8);
        std::copy(field.begin(), field.end(), b.begin() + long(at));
        return b;
    };
    const Bytes junk = w64Chunk("junk", text("abcd", 4));
    struct Case
    {
        const char* name;
        Bytes file;
        int32_t frames;
        const char* message;
    };
    // A Wave64 size includes the 24-byte header, so 23 would mean a payload of -1 bytes and is
    // invalid. Sizes with the top bit set must not turn negative and slip past a comparison. A bad
    // outer size is clipped and 3 frames are read, while a bad chunk size in front of "fmt " ends
    // the search and gives none.
    const Case cases[] = {
        {"sound", w64File({fmt, data}), 3, ""},
        {"negative chunk size", w64File({w64Chunk("junk", text("abcd", 4), 10), fmt, data}), 0, "Invalid chunk length"},
        {"huge chunk size", w64File({w64Chunk("junk", text("abcd", 4), INT64_MAX), fmt, data}), 0,
         "Invalid chunk length"},
        {"data beyond the file", w64File({fmt, w64Chunk("data", int16Payload({1, 2, 3}), 1 << 30)}), 0,
         "bytes of data"},
        {"riff file read as Wave64", riffFile({riffChunk("fmt ", fmtPayload(1, 1, 44100, 16))}), 0,
         "is not a riff file"},
        // Outer sizes far beyond the file are clipped to it like any other, never wrapped around.
        {"outer size with the top bit set", withSize(w64File({fmt, data}), 16, 0x8000000000000000ull), 3,
         "Riff chunk is 'bigger' than total size of file"},
        {"outer size of all ones", withSize(w64File({fmt, data}), 16, ~0ull), 3,
         "Riff chunk is 'bigger' than total size of file"},
        {"chunk shorter than its header", w64File({withSize(junk, 16, 23), fmt, data}), 0, "Invalid chunk length"},
        {"chunk size with the top bit set", w64File({withSize(junk, 16, 0x8000000000000000ull), fmt, data}), 0,
         "Invalid chunk length"},
        {"chunk size of all ones", w64File({withSize(junk, 16, ~0ull), fmt, data}), 0, "Invalid chunk length"},
    };
    for (const Case& c : cases)
    {
        const std::string name = path("damaged.w64");
        writeFile(name, c.file);
        TraceRecorder traces;
        ovxmmFileHandling file(name, OVX_MMFILE_WAVE64, false);
        // Whether the file opened is not checked here; the frame count covers both a refused file
        // and one without usable data.
        const Samples s = readAll(file);
        EXPECT_EQ(s.frames, c.frames) << c.name;
        // An empty message means that the row expects none in particular.
        if (*c.message)
        {
            // At least once, because the same complaint may be logged again when the samples are
            // read in a pass of their own.
            EXPECT_GE(traces.count(c.message), 1) << c.name << "\n" << traces.dump();
        }
    }
}

TEST_F(ChunkFileTest, EveryTruncationAndByteFlipIsSurvived)
{
    // Every prefix of a valid file, and every header byte replaced by values that tend to break
    // parsers: each read either fails cleanly or delivers consistent samples.
    std::vector<Bytes> variants;
    // Stereo at 24 bits takes 6 bytes per frame, so the data is 9 frames. The encoding chunk is
    // included to put its parser under test as well.
    const Bytes good = riffFile({riffChunk("ovxe", text("3", 1)), riffChunk("fmt ", fmtPayload(1, 2, 44100, 24)),
                                 riffChunk("data", Bytes(6 * 9, 0x5A))});
    // Starts with the empty file and stops one byte short of the whole one, so every variant is
    // really cut.
    for (size_t n = 0; n < good.size(); ++n)
        variants.emplace_back(good.begin(), good.begin() + long(n));
    // The headers end at byte 54, so the first 64 bytes cover all of them and a little of the
    // sample data.
    for (size_t at = 0; at < 64 && at < good.size(); ++at)
    {
        // Values around zero and around the sign bit turn sizes and counts into zero, very large
        // or negative numbers.
        for (uint8_t v : {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF})
        {
            Bytes b = good;
            b[at] = v;
            variants.push_back(b);
        }
    }
    // Five mono doubles in a Wave64 file. A step of 3 keeps the number of variants down while
    // still reaching into each header field of 8 bytes.
    const Bytes goodW64 = w64File({w64Chunk("fmt ", fmtPayload(3, 1, 44100, 64)), w64Chunk("data", Bytes(8 * 5, 0))});
    for (size_t at = 0; at < goodW64.size(); at += 3)
    {
        Bytes b = goodW64;
        // Inverts all eight bits, so the byte is sure to change whatever it was.
        b[at] ^= 0xFF;
        variants.push_back(b);
        variants.emplace_back(goodW64.begin(), goodW64.begin() + long(at));
    }
    int read = 0;
    for (size_t i = 0; i < variants.size(); ++i)
    {
        const std::string name = path("fuzz.bin");
        writeFile(name, variants[i]);
        // Each variant is read as both kinds, which also feeds every file to the parser that was
        // not meant for it.
        for (int32_t kind : {OVX_MMFILE_RIFF, OVX_MMFILE_WAVE64})
        {
            ovxmmFileHandling file(name, kind, false);
            const int32_t channels = file.getChannels();
            const Samples s = readAll(file);
            if (s.data)
            {
                ++read;
                ASSERT_GT(channels, 0) << i;
                // A sample takes at least one byte in the file, so there can never be more values
                // than bytes. A larger count would mean that memory was delivered which did not
                // come from the file.
                ASSERT_LE(int64_t(s.frames) * channels, int64_t(variants[i].size())) << i;
                // The index is 64 bits wide like the product it is compared with. Flipped bytes
                // can form NaN or infinity, and the reader must have replaced them.
                for (int64_t k = 0; k < int64_t(s.frames) * channels; ++k)
                    ASSERT_TRUE(std::isfinite(s.data[k])) << i;
            }
        }
    }
    // Without this, a reader that refused everything would pass the loop above unnoticed.
    EXPECT_GT(read, 10);
    // Damage is reported through the log; a message box for it would appear once per variant.
    EXPECT_EQ(m_boxes.count(), 0u);
}

TEST(ChunkFileMemory, BlockValidity)
{
    uint8_t block[32] = {};
    EXPECT_TRUE(isMemoryBlockValid(block, sizeof block));
    EXPECT_FALSE(isMemoryBlockValid(nullptr, 8));
    // Protection works on whole pages, and their size depends on the system, so it is asked for at
    // run time.
    const long page = ::sysconf(_SC_PAGESIZE);
    // Two adjacent pages, of which the second is then locked. This gives an exact border between
    // readable and unreadable memory.
    void* guarded = ::mmap(nullptr, size_t(page) * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure with MAP_FAILED and not with null, so a null check would miss it.
    ASSERT_NE(guarded, MAP_FAILED);
    ASSERT_EQ(::mprotect(static_cast<uint8_t*>(guarded) + page, size_t(page), PROT_NONE), 0);
    // The last byte of this block is the last one before the border, so a check that looks one
    // byte too far fails here.
    EXPECT_TRUE(isMemoryBlockValid(guarded, page));
    EXPECT_FALSE(isMemoryBlockValid(guarded, page + 1));   // the last byte lies on the locked page
    ::munmap(guarded, size_t(page) * 2);
}
