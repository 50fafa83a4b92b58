// Checks against a real tool: we read what sox writes, and sox reads what we write.

#include "chunkTestSupport.h"
#include "ovxmmFileHandling.h"

#include <cmath>
#include <functional>
#include <memory>

using namespace chunktest;

namespace
{

// The do/while wrapper makes the macro a single statement that takes a closing semicolon. It has
// to stand ahead of the first sox call in a test.
#define REQUIRE_SOX()                                                                                                  \
    do                                                                                                                 \
    {                                                                                                                  \
        OVX_NEED(haveSox(), "sox", "sox is not installed; the real-tool check cannot run");                           \
    } while (0)

// Copies instead of casting the pointer, because a byte buffer need not be aligned for T. Values
// are taken in host byte order and an incomplete tail is dropped: 10 bytes read as int32_t give 2
// values.
template <typename T> std::vector<T> fromBytes(const Bytes& b)
{
    std::vector<T> v(b.size() / sizeof(T));
    std::memcpy(v.data(), b.data(), v.size() * sizeof(T));
    return v;
}

std::string soxInfo(const std::string& option, const std::string& file)
{
    Bytes out;
    run("sox --i " + option + " '" + file + "' 2>/dev/null", &out);
    std::string s(out.begin(), out.end());
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

}   // namespace

TEST_F(ChunkFileTest, ReadsFilesWrittenBySox)
{
    REQUIRE_SOX();
    // 32767 * 65536. sox widens a 16-bit sample k to k * 65536 in s32, so dividing by this gives k
    // / 32767, and 32767 becomes exactly 1.0.
    const double intScale = 2147418112.0;
    struct Case
    {
        const char* name;
        std::string options;   // sox output options
        const char* extension;
        int32_t kind;
        int32_t channels;
        int32_t rate;
        const char* rawType;   // what sox gives us as reference samples
        std::function<float(const Bytes&, size_t)> expected;
    };
    auto fromS32 = [intScale](const Bytes& b, size_t i) { return float(double(fromBytes<int32_t>(b)[i]) / intScale); };
    // Serves the 8-bit case too: s32 over intScale would come out larger by a factor of about
    // 1.00003 than a division by 128, which is more than the float comparison below tolerates.
    auto fromF32 = [](const Bytes& b, size_t i) { return fromBytes<float>(b)[i]; };
    auto fromF64 = [](const Bytes& b, size_t i) { return float(fromBytes<double>(b)[i]); };
    // The 24-bit case asks for wavpcm because sox otherwise writes the extensible header that the
    // next test shows being refused. It has 441 frames of 3 bytes, 1323 in all, so its data ends
    // on an odd byte.
    const Case cases[] = {
        {"16-bit mono", "-r 44100 -c 1 -b 16", "wav", OVX_MMFILE_RIFF, 1, 44100, "s32", fromS32},
        {"16-bit stereo", "-r 48000 -c 2 -b 16", "wav", OVX_MMFILE_RIFF, 2, 48000, "s32", fromS32},
        {"24-bit (odd data size)", "-r 44100 -c 1 -b 24 -t wavpcm", "wav", OVX_MMFILE_RIFF, 1, 44100, "s32", fromS32},
        {"32-bit integer", "-r 44100 -c 1 -b 32 -t wavpcm", "wav", OVX_MMFILE_RIFF, 1, 44100, "s32", fromS32},
        // sox's own float reading of the unsigned bytes, (b - 128) / 128
        {"8-bit", "-r 22050 -c 1 -b 8", "wav", OVX_MMFILE_RIFF, 1, 22050, "f32", fromF32},
        {"32-bit float stereo", "-r 44100 -c 2 -e floating-point -b 32", "wav", OVX_MMFILE_RIFF, 2, 44100, "f32",
         fromF32},
        {"64-bit float", "-r 96000 -c 1 -e floating-point -b 64 -t wavpcm", "wav", OVX_MMFILE_RIFF, 1, 96000, "f64",
         fromF64},
        {"Wave64 16-bit", "-r 48000 -c 1 -b 16", "w64", OVX_MMFILE_WAVE64, 1, 48000, "s32", fromS32},
        // (sox rescales Wave64 float input to full scale, so it cannot give reference values for it.)
    };
    for (const Case& c : cases)
    {
        const std::string file = path(std::string("sox.") + c.extension);
        ASSERT_EQ(run("sox -n " + c.options + " '" + file + "' synth 0.01 sine 1000 vol 0.9 2>/dev/null"), 0) << c.name;
        Bytes reference;
        // The reference is decoded from the finished file and not synthesised again, so whatever
        // rounding or dither sox applied while writing is in both sides of the comparison.
        ASSERT_EQ(run("sox '" + file + "' -t " + c.rawType + " - 2>/dev/null", &reference), 0) << c.name;

        ovxmmFileHandling reader(file, c.kind, false);
        ASSERT_TRUE(reader.isOpen()) << c.name;
        EXPECT_EQ(reader.getChannels(), c.channels) << c.name;
        EXPECT_EQ(reader.getSampleRate(), c.rate) << c.name;
        const int64_t frames = c.rate / 100;
        EXPECT_EQ(reader.getLengthInFrames(), frames) << c.name;
        int32_t got = 0;
        // The request is far above the 960 frames of the longest case, so got must report the
        // frames really present. The caller owns the returned array and releases it with delete[].
        std::unique_ptr<float[]> samples(reader.readFloatSamples(1000000, &got, OVX_CHUNK_DATA));
        ASSERT_NE(samples, nullptr) << c.name;
        ASSERT_EQ(got, frames) << c.name;
        double peak = 0;
        for (size_t i = 0; i < size_t(frames * c.channels); ++i)
        {
            ASSERT_FLOAT_EQ(samples[i], c.expected(reference, i)) << c.name << " sample " << i;
            peak = std::max(peak, std::fabs(double(samples[i])));
        }
        // The sampled peak can lie slightly below 0.9: at 22050 Hz a period has about 22 samples,
        // so the nearest one may reach only 0.9 * cos(pi / 22), about 0.891.
        EXPECT_NEAR(peak, 0.9, 0.02) << c.name;   // the sine really is in there
    }
}

TEST_F(ChunkFileTest, RefusesTheExtensibleFormatThatSoxWritesForWideSamples)
{
    REQUIRE_SOX();
    const std::string file = path("ext.wav");
    ASSERT_EQ(run("sox -n -r 44100 -c 1 -b 24 '" + file + "' synth 0.01 sine 1000 2>/dev/null"), 0);
    // Has to exist before the reader, so that messages from opening as well as from reading are
    // recorded. The extensible format's tag 0xFFFE appears as -2 when taken as a signed 16-bit
    // number.
    TraceRecorder traces;
    ovxmmFileHandling reader(file, OVX_MMFILE_RIFF, false);
    EXPECT_EQ(reader.getChannels(), 1);
    // Preset to -1 so that the 0 below proves the refused read stored a count.
    int32_t frames = -1;
    EXPECT_EQ(reader.readFloatSamples(1000000, &frames, OVX_CHUNK_DATA), nullptr);
    EXPECT_EQ(frames, 0);
    EXPECT_TRUE(traces.has(OVX_LOG_ERROR, "Wrong m_iFormatTag, -2, 24 bps"));
}

TEST_F(ChunkFileTest, SoxReadsWhatWeWrite)
{
    REQUIRE_SOX();
    struct Case
    {
        int32_t kind;
        const char* extension;
        int32_t channels;
        int32_t rate;
        int32_t frames;
    };
    // sox counts the padding behind a Wave64 "data" chunk as samples, so the Wave64 payloads here
    // fill whole 8-byte units; the RIFF ones are odd on purpose.
    const Case cases[] = {{OVX_MMFILE_RIFF, "wav", 1, 44100, 1001},
                          {OVX_MMFILE_RIFF, "wav", 2, 48000, 1001},
                          {OVX_MMFILE_WAVE64, "w64", 2, 96000, 1001},
                          {OVX_MMFILE_WAVE64, "w64", 1, 22050, 1002}};
    for (const Case& c : cases)
    {
        std::vector<float> samples(size_t(c.frames * c.channels));
        // Magnitudes stay within 0.8, so sox's integer pipeline has no reason to clip. In stereo
        // the even indices are the left channel, offset by -0.1, and the right gets +0.1, so
        // swapped channels would show.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(0.7 * std::sin(double(i) * 0.031) + (i % 2 ? 0.1 : -0.1));
        const std::string file = path(std::string("ours.") + c.extension);
        {
            ovxmmFileHandling writer(file, c.kind, true);
            ASSERT_TRUE(writer.writeFloatWave(samples.data(), c.frames, c.channels, c.rate));
            ASSERT_TRUE(writer.close());
        }
        EXPECT_EQ(soxInfo("-r", file), std::to_string(c.rate)) << file;
        EXPECT_EQ(soxInfo("-c", file), std::to_string(c.channels)) << file;
        EXPECT_EQ(soxInfo("-s", file), std::to_string(c.frames)) << file;
        EXPECT_EQ(soxInfo("-e", file), "Floating Point PCM") << file;

        Bytes out;
        ASSERT_EQ(run("sox '" + file + "' -t f32 - 2>/dev/null", &out), 0);
        const std::vector<float> decoded = fromBytes<float>(out);
        ASSERT_EQ(decoded.size(), samples.size()) << file;
        // sox passes float samples through its 32-bit integer pipeline; Wave64 float it rescales
        // to full scale, so there only the shape can be compared.
        double gain = 1.0;
        if (c.kind == OVX_MMFILE_WAVE64)
        {
            double peakIn = 0, peakOut = 0;
            for (size_t i = 0; i < samples.size(); ++i)
            {
                peakIn = std::max(peakIn, std::fabs(double(samples[i])));
                peakOut = std::max(peakOut, std::fabs(double(decoded[i])));
            }
            // One gain serves all channels: if our peak is 0.8 and sox returns 1.0, decoded
            // samples are multiplied by 0.8. A wrong balance between the channels still fails.
            gain = peakIn / peakOut;
        }
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_NEAR(double(decoded[i]) * gain, double(samples[i]), 1e-6) << file << " sample " << i;

        Bytes stat;
        // The stat effect reports on stderr, hence 2>&1 instead of discarding it. Its sample count
        // covers all channels, so 1001 stereo frames appear as 2002.
        run("sox '" + file + "' -n stat 2>&1", &stat);
        const std::string text(stat.begin(), stat.end());
        EXPECT_NE(text.find("Samples read:"), std::string::npos) << text;
        EXPECT_NE(text.find(std::to_string(c.frames * c.channels)), std::string::npos) << text;
    }
}
