// Impulse loading: files made by sox at several rates, depths and channel counts, conditioning
// (trim, resample, normalise), the settings record's repairs, the shaping filters, and the
// refusal of damaged or hostile files with the previous impulse kept and one message shown.

#include "chunkTestSupport.h"
#include "convolverTestSupport.h"
#include "ovxImpulseFile.h"
#include "ovxLatin1FileNames.h"
#include "ovxMessage.h"
#include "ovxResample.h"
#include "ovxmmFileHandling.h"

#include <atomic>
#include <chrono>
#include <complex>
#include <filesystem>
#include <functional>
#include <thread>

#include <wx/filename.h>

using namespace convtest;
using namespace chunktest;

static auto* const g_wxEnvironment = ::testing::AddGlobalTestEnvironment(new WxBaseEnvironment);

namespace {

const float kLead = std::exp(-3.6968577f);
const float kTrail = std::exp(-11.090573f);
const double kRmsTarget = std::exp(-6.353974f);

// A RIFF or Wave64 file of float samples written by the project's own writer.
void writeWave(const std::string& path, const std::vector<float>& interleaved, int channels, int rate,
               int kind = OVX_MMFILE_RIFF, int encoding = 0)
{
    ovxmmFileHandling file(wxString::FromUTF8(path), kind, true);
    if (encoding != 0)
    {
        ASSERT_TRUE(file.setDataEncoding(encoding, wxString()));
    }
    ASSERT_TRUE(file.writeFloatWave(interleaved.data(), static_cast<int32_t>(interleaved.size() / channels), channels,
                                    rate));
    ASSERT_TRUE(file.close());
}

// The samples the project's reader takes from a file (checked against sox by the reader's own
// tests), as interleaved floats.
std::vector<float> readerSamples(const std::string& path, int& channels)
{
    ovxmmFileHandling file(wxString::FromUTF8(path), OVX_MMFILE_RIFF, false);
    channels = file.getChannels();
    int32_t frames = 0;
    std::unique_ptr<float[]> samples(file.readFloatSamples(1000000, &frames, OVX_CHUNK_DATA));
    EXPECT_NE(samples, nullptr);
    return std::vector<float>(samples.get(), samples.get() + std::size_t(frames) * std::size_t(channels));
}

// What loading should make of interleaved file samples, worked out here step by step in double.
struct Conditioned
{
    std::vector<double> channel[2];
    int trimmedLength = 0;
};

Conditioned condition(const std::vector<float>& interleaved, int channels, float fileRate, float runRate)
{
    const std::size_t n = interleaved.size() / static_cast<std::size_t>(channels);
    Conditioned out;
    for (int c = 0; c < 2; ++c)
    {
        out.channel[c].resize(n);
        for (std::size_t i = 0; i < n; ++i)
            out.channel[c][i] = interleaved[i * static_cast<std::size_t>(channels) + (channels == 2 ? c : 0)];
    }
    std::size_t first = n, end = n;
    for (std::size_t i = 0; i < n && first == n; ++i)
        if (std::fabs(out.channel[0][i]) > kLead || std::fabs(out.channel[1][i]) > kLead)
            first = i;
    end = first;
    for (std::size_t i = n; i-- > first;)
        if (std::fabs(out.channel[0][i]) > kTrail || std::fabs(out.channel[1][i]) > kTrail)
        {
            end = i + 1;
            break;
        }
    std::size_t length = n;
    if (end > first)
        length = end - first;
    out.trimmedLength = static_cast<int>(length);
    for (std::vector<double>& ch : out.channel)
    {
        if (end > first)
            ch = std::vector<double>(ch.begin() + static_cast<std::ptrdiff_t>(first),
                                     ch.begin() + static_cast<std::ptrdiff_t>(end));
        ovxcSampleBuffer<double> buffer;
        buffer.grow(static_cast<int>(ch.size()));
        std::copy(ch.begin(), ch.end(), buffer.data);
        int resampled = static_cast<int>(ch.size());
        if (ch.size() > 3)
            ovxResample<double, 1>(fileRate, runRate).resample(buffer, static_cast<int>(ch.size()), &resampled);
        ch.assign(buffer.data, buffer.data + resampled);
        double sum = 0;
        for (double v : ch)
            sum += v * v;
        const double rms = std::sqrt(sum / static_cast<double>(ch.size()));
        if (rms > 0)
            for (double& v : ch)
                v *= kRmsTarget / rms;
    }
    return out;
}

// The impulse a convolver holds, brought back to the level before partitioning.
template <typename Conv>
std::vector<double> heldImpulse(Conv& conv, int channel, float runRate)
{
    std::vector<double> h = storedImpulse(conv, channel);
    for (double& v : h)
        v *= static_cast<double>(runRate) * Conv::N / 22050.0;
    return h;
}

double rmsOf(const std::vector<double>& v, std::size_t n)
{
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += v[i] * v[i];
    return std::sqrt(sum / static_cast<double>(n));
}

template <typename Build>
class ImpulseLoadingTest : public ::testing::Test
{
protected:
    using T = typename Build::Sample;
    using Conv = Convolver<Build, 9>;

    void SetUp() override
    {
        char pattern[] = "/tmp/ovx_impulse_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_folder = wxString::FromUTF8(m_dir + "/");
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    IRSettings record(const std::string& name, bool halfRate = false, float mix = 10.0f) const
    {
        IRSettings r{};
        IRSettings::setDefaults(r);
        EXPECT_TRUE(r.writeName(name));
        r.halfRate = halfRate ? ovxcRecordSwitch::kOn : 0;
        r.mix = mix;
        return r;
    }

    bool load(Conv& conv, IRSettings& r, float rate = 48000.0f) { return conv.loadImpulse(rate, &r, m_folder); }

    std::string m_dir;
    wxString m_folder;
    ovxRecordingResponder m_boxes{0x4};
};
TYPED_TEST_SUITE(ImpulseLoadingTest, Builds);

} // namespace

// ---- files made by sox ------------------------------------------------------------------------------

TYPED_TEST(ImpulseLoadingTest, SoxFilesLoadAtEveryRateDepthAndChannelCount)
{
    OVX_NEED(haveSox(), "sox", "sox is not installed; the real-tool check cannot run");
    struct Case
    {
        int rate;
        const char* format;   // sox output options for the sample format
        int channels;
        bool halfRate;
    };
    const Case cases[] = {
        {44100, "-b 16", 1, false},           {48000, "-b 24", 2, false}, {96000, "-b 32 -e floating-point", 2, true},
        {22050, "-b 16", 2, true},            {32000, "-b 8 -e unsigned", 1, false},
        {192000, "-b 32 -e signed", 1, true}, {11025, "-b 24", 2, false},
    };
    const float engineRate = 48000.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.format << ", " << c.channels << " ch");
        const std::string file = this->path("sox.wav");
        // A repeatable decaying noise burst behind 10 ms of silence, with a quiet tail.
        // (wavpcm: the plain format chunk; the reader takes no extensible one)
        ASSERT_EQ(run("sox -R -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " " + c.format +
                      " -t wavpcm '" + file + "' synth 0.12 whitenoise fade q 0 0.12 0.1 vol 0.7 pad 0.01 0.02 2>/dev/null"),
                  0);
        int channels = 0;
        const std::vector<float> reference = readerSamples(file, channels);
        ASSERT_EQ(channels, c.channels);
        typename TestFixture::Conv conv;
        IRSettings r = this->record("sox.wav", c.halfRate);
        ASSERT_TRUE(this->load(conv, r, engineRate));
        EXPECT_EQ(this->m_boxes.count(), 0u);
        const float runRate = c.halfRate ? engineRate * 0.5f : engineRate;
        const Conditioned expected = condition(reference, c.channels, float(c.rate), runRate);
        const std::size_t length = expected.channel[0].size();
        EXPECT_EQ(conv.m_iPartitions, static_cast<int>(length / 256) + 1);
        for (int ch = 0; ch < 2; ++ch)
        {
            const std::vector<double> held = heldImpulse(conv, ch, runRate);
            ASSERT_GE(held.size(), length);
            EXPECT_NEAR(rmsOf(held, length), kRmsTarget, kRmsTarget * 1e-4);
            EXPECT_LT(relativeError(held, expected.channel[ch], 0, length), 2e-3);
            for (std::size_t i = length; i < held.size(); ++i)
                ASSERT_NEAR(held[i], 0.0, 1e-6) << i;
        }
        if (c.channels == 1)
        {
            for (int i = 0; i < conv.m_irStore[0].capacity; ++i)
                ASSERT_EQ(conv.m_irStore[0][i], conv.m_irStore[1][i]);   // a mono file feeds both
        }
        EXPECT_EQ(conv.m_irSettings.halfRate, r.halfRate);
    }
}

TYPED_TEST(ImpulseLoadingTest, WaveSixtyFourAndEncodedFilesLoadLikePlainOnes)
{
    std::vector<float> samples(3000);
    const std::vector<double> n = noise(3000, 4);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(n[i] * std::exp(-double(i) / 500.0));
    writeWave(this->path("plain.wav"), samples, 1, 48000);
    writeWave(this->path("w64.w64"), samples, 1, 48000, OVX_MMFILE_WAVE64);
    writeWave(this->path("encoded.ewav"), samples, 1, 48000, OVX_MMFILE_RIFF, 3);
    typename TestFixture::Conv plain, wave64, encoded;
    IRSettings a = this->record("plain.wav"), b = this->record("w64.w64"), c = this->record("encoded.ewav");
    ASSERT_TRUE(this->load(plain, a));
    ASSERT_TRUE(this->load(wave64, b));
    ASSERT_TRUE(this->load(encoded, c));
    ASSERT_EQ(plain.m_iPartitions, wave64.m_iPartitions);
    ASSERT_EQ(plain.m_iPartitions, encoded.m_iPartitions);
    for (int i = 0; i < plain.m_irStore[0].capacity; ++i)
    {
        ASSERT_EQ(plain.m_irStore[0][i], wave64.m_irStore[0][i]) << i;
        ASSERT_EQ(plain.m_irStore[0][i], encoded.m_irStore[0][i]) << i;
    }
}

TYPED_TEST(ImpulseLoadingTest, EightBitFilesPlayAsSoxsOwnFloatCopyOfThem)
{
    // Unsigned 8-bit WAVE samples centre on byte 128. Read one step high (around 127), the silence
    // behind a burst stood 1/128 (-42 dB) above zero: the tail trim kept it, and the reverb's tail
    // held that offset. The same file converted by sox to 32-bit float holds its own reading of
    // every byte, (b - 128) / 128, exactly; both must give the convolver the same impulse.
    OVX_NEED(haveSox(), "sox", "sox is not installed; the real-tool check cannot run");
    struct Case
    {
        int rate;
        int channels;
        bool halfRate;
    };
    for (const Case& c : {Case{48000, 1, false}, Case{22050, 2, true}})
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch");
        const std::string bytes = this->path("u8.wav"), floats = this->path("f32.wav");
        // A decaying noise burst behind 5 ms of silence, then 0.3 s of silence (undithered: byte 128).
        ASSERT_EQ(run("sox -R -D -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) +
                      " -b 8 -e unsigned-integer -t wavpcm '" + bytes +
                      "' synth 0.05 whitenoise fade q 0 0.05 0.05 vol 0.9 pad 0.005 0.3 2>/dev/null"),
                  0);
        ASSERT_EQ(run("sox '" + bytes + "' -b 32 -e floating-point -t wavpcm '" + floats + "' 2>/dev/null"), 0);
        typename TestFixture::Conv eight, copy;
        IRSettings a = this->record("u8.wav", c.halfRate), b = this->record("f32.wav", c.halfRate);
        ASSERT_TRUE(this->load(eight, a));
        ASSERT_TRUE(this->load(copy, b));
        // 55 ms of sound at most: the silence behind it is trimmed away.
        const float runRate = c.halfRate ? 24000.0f : 48000.0f;
        EXPECT_LE(eight.m_iPartitions, static_cast<int>(0.055 * runRate) / 256 + 1);
        ASSERT_EQ(eight.m_iPartitions, copy.m_iPartitions);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < copy.m_irStore[ch].capacity; ++i)
                ASSERT_EQ(eight.m_irStore[ch][i], copy.m_irStore[ch][i]) << "channel " << ch << ", value " << i;
    }
}

// ---- conditioning ------------------------------------------------------------------------------------

TYPED_TEST(ImpulseLoadingTest, TrimStartsAtTheFirstLoudChannelAndEndsBelowTheTailThreshold)
{
    // Channel 0 first exceeds -32 dB at frame 120, channel 1 at frame 100; both fall below
    // -96 dB for good after frame 900.
    std::vector<float> stereo(2 * 1200, 0.0f);
    for (int i = 0; i < 1200; ++i)
    {
        stereo[2 * i] = i < 120 ? 0.02f : (i < 900 ? 0.3f * std::sin(0.1f * i) + 0.2f : 1e-6f);
        stereo[2 * i + 1] = i < 100 ? kLead : (i < 900 ? -0.25f : 0.0f);   // exactly the threshold is quiet
    }
    writeWave(this->path("trim.wav"), stereo, 2, 48000);
    TraceRecorder traces;
    typename TestFixture::Conv conv;
    IRSettings r = this->record("trim.wav");
    ASSERT_TRUE(this->load(conv, r));
    EXPECT_TRUE(traces.has(OVX_LOG_VERBOSE, "Triming impulse file to 800 samples")) << traces.dump();
    EXPECT_TRUE(traces.has(OVX_LOG_VERBOSE, "Loading impulse file with 1200 impulses."));
    const std::vector<double> right = heldImpulse(conv, 1, 48000.0f);
    EXPECT_NEAR(right[0], -kRmsTarget, 1e-6);    // frame 100 first
    EXPECT_NEAR(right[799], -kRmsTarget, 1e-6);  // frame 899 last
    EXPECT_NEAR(right[800], 0.0, 1e-9);
    EXPECT_EQ(conv.m_iPartitions, 800 / 256 + 1);
}

TYPED_TEST(ImpulseLoadingTest, QuietAndSilentImpulsesStillComeAtTheRunRate)
{
    // Never above -32 dB: kept whole, but still resampled and brought to the common level.
    std::vector<float> quiet(1000);
    const std::vector<double> n = noise(1000, 6);
    for (std::size_t i = 0; i < quiet.size(); ++i)
        quiet[i] = float(0.01 * n[i]);
    writeWave(this->path("quiet.wav"), quiet, 1, 44100);
    writeWave(this->path("silent.wav"), std::vector<float>(1000, 0.0f), 1, 44100);
    TraceRecorder traces;
    typename TestFixture::Conv q, s;
    IRSettings a = this->record("quiet.wav"), b = this->record("silent.wav");
    ASSERT_TRUE(this->load(q, a));
    ASSERT_TRUE(this->load(s, b));
    EXPECT_EQ(traces.count("Triming impulse file"), 0);
    EXPECT_EQ(q.m_iPartitions, 1088 / 256 + 1);   // 1000 frames at 44.1 kHz are 1088 at 48 kHz
    EXPECT_NEAR(rmsOf(heldImpulse(q, 0, 48000.0f), 1088), kRmsTarget, kRmsTarget * 1e-4);
    const std::vector<double> silent = heldImpulse(s, 0, 48000.0f);
    for (double v : silent)
        ASSERT_EQ(v, 0.0);
}

TYPED_TEST(ImpulseLoadingTest, ASilentImpulseLoadsAndTheUserIsToldItIsSilent)
{
    // A file of nothing but zeros (or of damaged samples, each of which reads as 0) loads as the
    // file has it, and the reverb then adds nothing: the user is told so in one box. A quiet file,
    // or a stereo one with one silent channel, is levelled and plays: no box.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<double> n = noise(1000, 6);
    std::vector<float> quiet(1000), halfSilent(2000, 0.0f);
    for (std::size_t i = 0; i < quiet.size(); ++i)
    {
        quiet[i] = float(0.01 * n[i]);
        halfSilent[2 * i + 1] = float(0.5 * n[i]);
    }
    struct Case
    {
        const char* name;
        std::vector<float> samples;
        int channels;
        bool silent;
    };
    const Case cases[] = {
        {"zeros.wav", std::vector<float>(1000, 0.0f), 1, true},
        {"stereo zeros.wav", std::vector<float>(2000, 0.0f), 2, true},
        {"damaged.wav", std::vector<float>(1000, nan), 1, true},
        {"quiet.wav", quiet, 1, false},
        {"one silent channel.wav", halfSilent, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeWave(this->path(c.name), c.samples, c.channels, 44100);
        this->m_boxes.clear();
        typename TestFixture::Conv conv;
        IRSettings r = this->record(c.name);
        ASSERT_TRUE(this->load(conv, r));
        if (!c.silent)
        {
            EXPECT_EQ(this->m_boxes.count(), 0u);
            continue;
        }
        ASSERT_EQ(this->m_boxes.count(), 1u);
        EXPECT_EQ(this->m_boxes.boxes()[0].text, "The impulse file " + this->path(c.name) +
                                                     "\nis silent: every sample is 0, so it adds no sound.");
    }
}

TYPED_TEST(ImpulseLoadingTest, NonFiniteSamplesNeverReachTheSpectra)
{
    std::vector<float> bad(600, 0.5f);
    bad[10] = std::numeric_limits<float>::quiet_NaN();
    bad[20] = std::numeric_limits<float>::infinity();
    writeWave(this->path("nan.wav"), bad, 1, 48000);
    typename TestFixture::Conv conv;
    IRSettings r = this->record("nan.wav");
    ASSERT_TRUE(this->load(conv, r));
    for (int i = 0; i < conv.m_irStore[0].capacity; ++i)
        ASSERT_TRUE(std::isfinite(double(conv.m_irStore[0][i]))) << i;
}

TYPED_TEST(ImpulseLoadingTest, SamplesNearTheLargestFloatConditionLikeTheSameShapeAtFullScale)
{
    // A float file of samples up to 3.3e38: their squares overflowed the level measurement in
    // single precision, the channel kept its level and every block through it came out infinite.
    // Stereo at 44.1 kHz (resampled) and mono at 48 kHz; the level is set afresh, so the held
    // impulse is the one of the same shape at full scale.
    struct Case
    {
        int channels;
        int rate;
    };
    for (const Case c : {Case{2, 44100}, Case{1, 48000}})
    {
        SCOPED_TRACE(c.channels);
        const std::vector<double> n = noise(static_cast<std::size_t>(1200 * c.channels), 9);
        std::vector<float> fullScale(n.size()), huge(n.size());
        for (std::size_t i = 0; i < n.size(); ++i)
        {
            fullScale[i] = float(n[i] * std::exp(-double(i) / 900.0));
            huge[i] = fullScale[i] * 3.3e38f;
        }
        writeWave(this->path("full.wav"), fullScale, c.channels, c.rate);
        writeWave(this->path("huge.wav"), huge, c.channels, c.rate);
        typename TestFixture::Conv full, loud;
        IRSettings a = this->record("full.wav"), b = this->record("huge.wav");
        ASSERT_TRUE(this->load(full, a));
        ASSERT_TRUE(this->load(loud, b));
        ASSERT_EQ(loud.m_iPartitions, full.m_iPartitions);
        const std::size_t length = static_cast<std::size_t>(full.m_iPartitions) * 256;
        for (int ch = 0; ch < 2; ++ch)
        {
            const std::vector<double> expected = heldImpulse(full, ch, 48000.0f);
            const std::vector<double> held = heldImpulse(loud, ch, 48000.0f);
            for (double v : held)
                ASSERT_TRUE(std::isfinite(v));
            EXPECT_LT(relativeError(held, expected, 0, std::min(length, expected.size())), 1e-5);
        }
    }
}

TEST(ImpulseLoadingLimits, LongFilesAreCutToAMillionFrames)
{
    wxInitializer toolkit;
    char pattern[] = "/tmp/ovx_long_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    std::vector<float> samples(2 * 1500000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i % 7 == 0) ? 0.5f : -0.1f;
    writeWave(dir + "/long.wav", samples, 2, 48000);
    TraceRecorder traces;
    ovxRecordingResponder boxes;
    Convolver<Build<float, 0>, 12> conv;
    IRSettings r{};
    IRSettings::setDefaults(r);
    r.writeName("long.wav");
    r.halfRate = 0;
    EXPECT_TRUE(conv.loadImpulse(48000.0f, &r, wxString::FromUTF8(dir + "/")));
    EXPECT_TRUE(traces.has(OVX_LOG_VERBOSE, "Loading impulse file with 1000000 impulses."));
    // No box (the cut is the loader's limit, not a failure), but the session log says what was left out.
    EXPECT_TRUE(traces.has(OVX_LOG_WARNING, "Impulse of 1500000 frames at 48000 Hz cut to its first 1000000 frames"))
        << traces.dump();
    EXPECT_EQ(conv.m_iPartitions, 1000000 / 2048 + 1);
    EXPECT_EQ(boxes.count(), 0u);
    std::filesystem::remove_all(dir);
}

// A reverb longer than the convolver holds at its run rate: 1,000,000 frames at 44.1 kHz are 4.35
// million at the 192 kHz of the mix-down engine's half-rate path at a 96 kHz host, above the 2^22
// it holds. The loader takes such a file (it cuts only at a million frames): its start is read,
// as much of it as fits once resampled, and only the tail is left out.
TEST(ImpulseLoadingLimits, FilesLongerThanTheRunRateHoldsPlayTheirStart)
{
    wxInitializer toolkit;
    char pattern[] = "/tmp/ovx_long_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    struct Case
    {
        int fileRate;
        int frames;
        float runRate;
    };
    const std::int64_t holds = std::int64_t(1) << 22;
    for (const Case& c : {Case{44100, 1000000, 192000.0f}, Case{22050, 400000, 384000.0f}, Case{1000, 200000, 24000.0f}})
    {
        SCOPED_TRACE(testing::Message() << c.frames << " frames at " << c.fileRate << " Hz run at " << c.runRate);
        std::vector<float> samples(static_cast<std::size_t>(c.frames));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(i % 1000) / 1000.0f - 0.5f;   // each frame tells where it stood
        writeWave(dir + "/long.wav", samples, 1, c.fileRate);
        // The most frames whose resampled length, the single-precision product truncated, fits.
        const float ratio = c.runRate / float(c.fileRate);
        std::int32_t fits = c.frames;
        while (static_cast<std::int64_t>(float(fits) * ratio) > holds)
            --fits;
        ASSERT_LT(fits, c.frames);

        TraceRecorder traces;
        ovxImpulseLimits limits;
        limits.maxFrames = ovxImpulseLoading::kMaxFileFrames;
        limits.targetRate = c.runRate;
        limits.maxResampledFrames = ovxImpulseLoading::kMaxImpulseFrames;
        ovxImpulseData data;
        ASSERT_EQ(ovxImpulseFile::read(wxString::FromUTF8(dir + "/long.wav"), limits, data), ovxImpulseStatus::ok);
        EXPECT_EQ(data.frames, fits);
        EXPECT_EQ(data.channels, 1);
        EXPECT_EQ(data.sampleRate, c.fileRate);
        for (std::int32_t i = 0; i < data.frames; i += 997)
            ASSERT_EQ(data.samples[static_cast<std::size_t>(i)], samples[static_cast<std::size_t>(i)]) << i;
        EXPECT_TRUE(traces.has(OVX_LOG_WARNING, "cut to")) << traces.dump();
    }
    std::filesystem::remove_all(dir);
}

// ---- the record ----------------------------------------------------------------------------------------

TYPED_TEST(ImpulseLoadingTest, UnusableFrequenciesAreRepairedInTheCallersRecordOnly)
{
    writeWave(this->path("ir.wav"), std::vector<float>(300, 0.5f), 1, 48000);
    struct Case
    {
        float stored;
        float repaired;
    };
    const Case cases[] = {{9.99f, 750.0f},
                          {10.0f, 10.0f},
                          {-200.0f, 750.0f},
                          {0.0f, 750.0f},
                          {1e-40f, 750.0f},
                          {std::numeric_limits<float>::quiet_NaN(), 750.0f},
                          {std::numeric_limits<float>::infinity(), 750.0f},
                          {500.0f, 500.0f}};
    for (const Case& c : cases)
    {
        typename TestFixture::Conv conv;
        IRSettings r = this->record("ir.wav");
        r.lowFrequency = c.stored;
        r.midFrequency = 0.0f;
        r.highFrequency = 0.0f;
        ASSERT_TRUE(this->load(conv, r));
        EXPECT_EQ(r.lowFrequency, c.repaired) << c.stored;
        EXPECT_EQ(r.midFrequency, 330.0f);
        EXPECT_EQ(r.highFrequency, 730.0f);
        EXPECT_EQ(std::memcmp(&conv.m_irSettings.lowFrequency, &c.stored, 4), 0) << c.stored;
        EXPECT_EQ(double(conv.m_lowFilter.frequency), double(c.repaired));
    }
}

TYPED_TEST(ImpulseLoadingTest, MixAndGainsPassTheFloatCheck)
{
    writeWave(this->path("ir.wav"), std::vector<float>(300, 0.5f), 1, 48000);
    struct Case
    {
        float mix;
        float wet;
    };
    const Case cases[] = {{0.0f, 0.0f},
                          {1e-40f, 0.0f},
                          {std::numeric_limits<float>::quiet_NaN(), 0.05f},
                          {std::numeric_limits<float>::infinity(), 0.05f},
                          {7.0f, 0.7f}};
    for (const Case& c : cases)
    {
        typename TestFixture::Conv conv;
        IRSettings r = this->record("ir.wav", false, c.mix);
        r.lowGainDb = std::numeric_limits<float>::quiet_NaN();
        r.highGainDb = 1e-40f;
        ASSERT_TRUE(this->load(conv, r));
        EXPECT_FLOAT_EQ(conv.m_fWet, c.wet);
        EXPECT_FLOAT_EQ(conv.m_fDry, 1.0f - c.wet);
        EXPECT_EQ(double(conv.m_lowFilter.gainDb), 0.5);   // NaN designs as 0.5 dB
        EXPECT_EQ(double(conv.m_highFilter.gainDb), 0.0);
        EXPECT_TRUE(std::isnan(r.lowGainDb));              // the record keeps what it held
    }
}

TYPED_TEST(ImpulseLoadingTest, HalfRateHalvesTheRunRateButNotTheFiltersRate)
{
    writeWave(this->path("ir.wav"), std::vector<float>(2000, 0.5f), 1, 44100);
    typename TestFixture::Conv conv;
    IRSettings r = this->record("ir.wav", true);
    auto prepared = conv.prepareLoad(176400.0f, r, this->m_folder);
    ASSERT_TRUE(prepared && prepared->loaded);
    EXPECT_EQ(prepared->runRate, 88200.0f);
    EXPECT_EQ(prepared->frames, 4000);   // 2000 frames at 44.1 kHz, run at 88.2 kHz
    ASSERT_TRUE(conv.commitLoad(&r, prepared));
    // The filters run at the full rate after the half-rate path, so they are designed for it.
    EXPECT_EQ(double(conv.m_lowFilter.sampleRate), 176400.0);
    EXPECT_EQ(double(conv.m_midFilter.sampleRate), 176400.0);
    EXPECT_EQ(double(conv.m_highFilter.sampleRate), 176400.0);
    IRSettings full = this->record("ir.wav", false);
    auto fullRate = conv.prepareLoad(176400.0f, full, this->m_folder);
    EXPECT_EQ(fullRate->runRate, 176400.0f);
}

// ---- shaping filters -------------------------------------------------------------------------------------

namespace {

// The gain at f of the low first-order, the mid biquad and the high first-order section in a row.
template <typename Conv>
double shapingGainAt(const Conv& conv, double f)
{
    const double w = 2 * M_PI * f / double(conv.m_lowFilter.sampleRate);
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    auto first = [&](const auto& filter) {
        return (double(filter.gain0) + double(filter.gain1) * z1) / (1.0 - double(filter.pole) * z1);
    };
    const auto& m = conv.m_midFilter;
    const std::complex<double> mid = (double(m.nb0) + double(m.nb1) * z1 + double(m.nb2) * z2)
                                     / (1.0 + double(m.na1) * z1 + double(m.na2) * z2);
    return std::abs(first(conv.m_lowFilter) * mid * first(conv.m_highFilter));
}

} // namespace

TYPED_TEST(ImpulseLoadingTest, ShapingGainsActWhereTheRecordSays)
{
    writeWave(this->path("ir.wav"), std::vector<float>(300, 0.5f), 1, 48000);
    const double sixDb = std::exp(6.0 / 8.656);
    {
        typename TestFixture::Conv conv;
        IRSettings r = this->record("ir.wav", true);   // half rate on: the corners still land as set
        ASSERT_TRUE(this->load(conv, r, 48000.0f));
        EXPECT_NEAR(shapingGainAt(conv, 1000.0), 1.0, 1e-4);   // all three at 0 dB: flat
        conv.setLowGain(6.0f);
        EXPECT_NEAR(shapingGainAt(conv, 0.0), sixDb, 1e-3);
        EXPECT_NEAR(shapingGainAt(conv, 20000.0), 1.0, 0.05);
        // The centred shelf is halfway (in dB) at its frequency: 750 Hz, not an octave higher.
        EXPECT_NEAR(20 * std::log10(shapingGainAt(conv, 750.0)), 20 * std::log10(sixDb) / 2, 0.3);
        conv.setLowGain(0.0f);
        conv.setHighGain(6.0f);
        EXPECT_NEAR(shapingGainAt(conv, 0.0), 1.0, 1e-6);
        EXPECT_NEAR(shapingGainAt(conv, 20000.0), sixDb, 0.1);
        EXPECT_NEAR(20 * std::log10(shapingGainAt(conv, 730.0)), 20 * std::log10(sixDb) / 2, 0.3);
        conv.setHighGain(0.0f);
        conv.setMidGain(6.0f);
        EXPECT_NEAR(shapingGainAt(conv, 330.0), std::pow(10.0, 6.0 / 20), 1e-3);
    }
    {
        // An equal value or a NaN recomputes nothing; beyond the stock range the gain is held at 24 dB.
        typename TestFixture::Conv conv;
        IRSettings r = this->record("ir.wav");
        r.midGainDb = 3.0f;
        ASSERT_TRUE(this->load(conv, r));
        const auto before = conv.m_midFilter;
        conv.setMidGain(3.0f);
        conv.setMidGain(std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ(std::memcmp(&before.nb0, &conv.m_midFilter.nb0, 5 * sizeof(before.nb0)), 0);
        conv.setLowGain(500.0f);
        EXPECT_EQ(double(conv.m_lowFilter.gainDb), 24.0);
        EXPECT_TRUE(std::isfinite(double(conv.m_lowFilter.pole)));
        conv.setLowGain(0.0f);
        conv.setMidGain(-2000.0f);
        EXPECT_EQ(double(conv.m_midFilter.gainDb), -24.0);
        EXPECT_LT(shapingGainAt(conv, 330.0), 0.1);
    }
    {
        // Before any load a low or high gain leaves the first-order sections at pass-through.
        typename TestFixture::Conv conv;
        conv.setLowGain(6.0f);
        conv.setHighGain(6.0f);
        EXPECT_EQ(double(conv.m_lowFilter.gain0), 1.0);
        EXPECT_EQ(double(conv.m_highFilter.pole), 0.0);
    }
}

// ---- refusals ---------------------------------------------------------------------------------------------

namespace {

struct Hostile
{
    const char* label;
    std::string name;       // as stored in the record
    bool relative;
    std::function<void(const std::string& dir)> make;   // builds whatever lies at the path
};

Bytes pcm16(int frames, int channels)
{
    std::vector<int16_t> v(static_cast<std::size_t>(frames * channels), 12000);
    return raw(v);
}

} // namespace

TYPED_TEST(ImpulseLoadingTest, HostileFilesAreRefusedWithOneMessageAndThePreviousImpulseStays)
{
    using T = typename TestFixture::T;
    const std::vector<double> shape = noise(900, 12);
    std::vector<float> good(900);
    for (std::size_t i = 0; i < good.size(); ++i)
        good[i] = float(shape[i] * std::exp(-double(i) / 200.0));
    writeWave(this->path("good.wav"), good, 1, 48000);

    auto fileOf = [](const std::string& dir, const std::string& name, const Bytes& bytes) {
        writeFile(dir + "/" + name, bytes);
    };
    const std::vector<Hostile> cases = {
        {"missing", "nothing.wav", true, [](const std::string&) {}},
        {"directory", "folder.wav", true, [](const std::string& d) { std::filesystem::create_directory(d + "/folder.wav"); }},
        {"empty", "empty.wav", true, [&](const std::string& d) { fileOf(d, "empty.wav", {}); }},
        {"text", "text.wav", true, [&](const std::string& d) { fileOf(d, "text.wav", text("hello world, not RIFF", 21)); }},
        {"three channels", "three.wav", true,
         [&](const std::string& d) {
             fileOf(d, "three.wav", riffFile({riffChunk("fmt ", fmtPayload(1, 3, 48000, 16)), riffChunk("data", pcm16(100, 3))}));
         }},
        {"zero channels", "zero.wav", true,
         [&](const std::string& d) {
             fileOf(d, "zero.wav", riffFile({riffChunk("fmt ", fmtPayload(1, 0, 48000, 16)), riffChunk("data", pcm16(100, 1))}));
         }},
        {"rate 0", "rate0.wav", true,
         [&](const std::string& d) {
             fileOf(d, "rate0.wav", riffFile({riffChunk("fmt ", fmtPayload(1, 1, 0, 16)), riffChunk("data", pcm16(100, 1))}));
         }},
        {"rate 999", "rate999.wav", true,
         [&](const std::string& d) {
             fileOf(d, "rate999.wav", riffFile({riffChunk("fmt ", fmtPayload(1, 1, 999, 16)), riffChunk("data", pcm16(100, 1))}));
         }},
        {"rate 768001", "rateHigh.wav", true,
         [&](const std::string& d) {
             fileOf(d, "rateHigh.wav",
                    riffFile({riffChunk("fmt ", fmtPayload(1, 1, 768001, 16)), riffChunk("data", pcm16(100, 1))}));
         }},
        {"data shorter than it claims", "short.wav", true,
         [&](const std::string& d) {
             Bytes data = riffChunk("data", pcm16(100, 1), 4000000);
             fileOf(d, "short.wav", riffFile({riffChunk("fmt ", fmtPayload(1, 1, 48000, 16)), data}));
         }},
        {"unknown sample format", "adpcm.wav", true,
         [&](const std::string& d) {
             fileOf(d, "adpcm.wav", riffFile({riffChunk("fmt ", fmtPayload(2, 1, 48000, 4)), riffChunk("data", pcm16(100, 1))}));
         }},
        {"no data chunk", "nodata.wav", true,
         [&](const std::string& d) { fileOf(d, "nodata.wav", riffFile({riffChunk("fmt ", fmtPayload(1, 1, 48000, 16))})); }},
        {"no frames", "noframes.wav", true,
         [&](const std::string& d) {
             fileOf(d, "noframes.wav", riffFile({riffChunk("fmt ", fmtPayload(1, 1, 48000, 16)), riffChunk("data", {})}));
         }},
        {"climbs out of the folder", "../good.wav", true, [](const std::string&) {}},
        {"absolute in relative mode", "/etc/hostname", true, [](const std::string&) {}},
        {"backslash climb", "sub\\..\\..\\good.wav", true, [](const std::string&) {}},
        {"a device as full path", "/dev/zero", false, [](const std::string&) {}},
        {"empty name", "", true, [](const std::string&) {}},
    };

    for (const Hostile& c : cases)
    {
        SCOPED_TRACE(c.label);
        c.make(this->m_dir);
        typename TestFixture::Conv conv, twin;
        IRSettings first = this->record("good.wav"), twinRecord = this->record("good.wav");
        ASSERT_TRUE(this->load(conv, first));
        ASSERT_TRUE(this->load(twin, twinRecord));
        const T* store = conv.m_irStore[0].data;
        const int partitions = conv.m_iPartitions;
        IRSettings kept = conv.m_irSettings;
        this->m_boxes.clear();

        IRSettings bad = this->record(c.name, true);   // asks for the half-rate path too
        bad.pathMode = c.relative ? ovxcRecordSwitch::kOn : 0;
        EXPECT_FALSE(this->load(conv, bad));
        ASSERT_EQ(this->m_boxes.count(), 1u);
        const std::string shown = this->m_boxes.boxes()[0].text;
        EXPECT_EQ(shown.rfind("Could not load file ", 0), 0u) << shown;
        if (!c.name.empty() && c.name.find("..") == std::string::npos)
        {
            EXPECT_NE(shown.find(c.relative ? this->m_dir + "/" + c.name : c.name), std::string::npos) << shown;
        }

        EXPECT_EQ(conv.m_irStore[0].data, store);
        EXPECT_EQ(conv.m_iPartitions, partitions);
        EXPECT_EQ(std::memcmp(&conv.m_irSettings, &kept, sizeof(kept)), 0);   // half rate still off

        // It plays on exactly as before.
        const std::vector<double> x = noise(3000, 33);
        std::vector<T> a(x.begin(), x.end()), b(x.begin(), x.end());
        T* pa[1] = {a.data()};
        T* pb[1] = {b.data()};
        conv.processBuffers(pa, 3000, 1);
        twin.processBuffers(pb, 3000, 1);
        EXPECT_EQ(a, b);
    }
}

TYPED_TEST(ImpulseLoadingTest, ARefusedFileIsRefusedWithItsReason)
{
    // Files sox writes and reads: the extensible header it gives 24 bits and more than two
    // channels, and a file whose "data" chunk runs past its end. Refused as before, the box now
    // says why below "Could not load file <path>".
    OVX_NEED(haveSox(), "sox", "sox is not installed; the real-tool check cannot run");
    const std::string synth = " synth 0.05 whitenoise fade q 0 0.05 0.05 2>/dev/null";
    ASSERT_EQ(run("sox -R -n -r 48000 -c 1 -b 24 '" + this->path("extensible.wav") + "'" + synth), 0);
    ASSERT_EQ(run("sox -R -n -r 48000 -c 3 -b 16 '" + this->path("three.wav") + "'" + synth), 0);
    ASSERT_EQ(run("sox -R -n -r 48000 -c 1 -b 16 -t wavpcm '" + this->path("whole.wav") + "'" + synth), 0);
    // The first half of it: the header still claims all 2400 frames.
    ASSERT_EQ(run("head -c 2444 '" + this->path("whole.wav") + "' > '" + this->path("cut.wav") + "'"), 0);
    writeFile(this->path("adpcm.wav"),
              riffFile({riffChunk("fmt ", fmtPayload(2, 1, 48000, 4)), riffChunk("data", pcm16(100, 1))}));
    writeFile(this->path("rate.wav"),
              riffFile({riffChunk("fmt ", fmtPayload(1, 1, 999, 16)), riffChunk("data", pcm16(100, 1))}));
    struct Case
    {
        const char* name;
        bool relative;
        const char* reason;
    };
    const Case cases[] = {
        {"extensible.wav", true,
         "Its sample format cannot be read. An impulse file holds PCM samples of 8, 16, 20, 22, 24 or 32 bits\n"
         "or floating-point samples of 32 or 64 bits, under the plain WAV format header\n"
         "(not the extensible one, which some programs write for 24 and 32 bits)."},
        {"adpcm.wav", true,
         "Its sample format cannot be read. An impulse file holds PCM samples of 8, 16, 20, 22, 24 or 32 bits\n"
         "or floating-point samples of 32 or 64 bits, under the plain WAV format header\n"
         "(not the extensible one, which some programs write for 24 and 32 bits)."},
        {"cut.wav", true, "The file ends before its samples do: it may have been cut short."},
        {"three.wav", true, "An impulse file holds one or two channels."},
        {"rate.wav", true, "Its sample rate lies outside 1 kHz to 768 kHz."},
        {"missing.wav", true, "The file does not exist."},
        {"../whole.wav", true, "The name leads out of the folder of impulse files."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        this->m_boxes.clear();
        typename TestFixture::Conv conv;
        IRSettings r = this->record(c.name);
        EXPECT_FALSE(this->load(conv, r));
        ASSERT_EQ(this->m_boxes.count(), 1u);
        EXPECT_EQ(this->m_boxes.boxes()[0].text, "Could not load file " + this->path(c.name) + "\n\n" + c.reason);
    }
    // sox itself reads the cut file, as far as it goes: the reader takes none of it, as before.
    Bytes sox;
    ASSERT_EQ(run("sox '" + this->path("cut.wav") + "' -t f32 - 2>/dev/null", &sox), 0);
    EXPECT_EQ(sox.size(), 1200u * 4);
}

TEST(ImpulseLoadingRefusals, AFileThatComesAndGoesWhileItIsReadLoadsWholeOrIsRefusedInTheLoadersOneBox)
{
    wxInitializer toolkit;
    char pattern[] = "/tmp/ovx_vanish_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    std::vector<float> decay(4000);
    for (std::size_t i = 0; i < decay.size(); ++i)
        decay[i] = 0.5f * std::pow(0.999f, float(i)) * (i % 2 ? -1.0f : 1.0f);
    writeWave(dir + "/keep.wav", decay, 1, 48000);
    const std::string name = dir + "/ir.wav";
    ovxRecordingResponder boxes;

    // Another program (a sync tool, a file manager) puts the file in place and takes it away
    // again, over and over, while the cabinet reloads it.
    std::atomic<bool> stop{false};
    std::thread other([&] {
        while (!stop.load())
        {
            std::error_code e;
            std::filesystem::copy_file(dir + "/keep.wav", name + ".new",
                                       std::filesystem::copy_options::overwrite_existing, e);
            std::filesystem::rename(name + ".new", name, e);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            std::filesystem::remove(name, e);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    int loaded = 0, refused = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until)
    {
        Convolver<Build<float, 0>, 9> conv;
        IRSettings r{};
        IRSettings::setDefaults(r);
        r.writeName("ir.wav");
        r.halfRate = 0;
        if (conv.loadImpulse(48000.0f, &r, wxString::FromUTF8(dir + "/")))
            ++loaded;
        else
            ++refused;
    }
    stop = true;
    other.join();

    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
    // One box per refusal, the loader's; the reader raises none of its own on the loading thread.
    std::size_t foreign = 0;
    std::string first;
    for (const ovxRecordingResponder::Box& box : boxes.boxes())
        if (box.text.rfind("Could not load file " + name, 0) != 0 && foreign++ == 0)
            first = box.text;
    EXPECT_EQ(foreign, 0u) << first;
    EXPECT_EQ(boxes.count(), std::size_t(refused));
    std::filesystem::remove_all(dir);
}

TYPED_TEST(ImpulseLoadingTest, AFailedFirstLoadPlaysDryAndAGoodOneBringsItToLife)
{
    using T = typename TestFixture::T;
    typename TestFixture::Conv conv;
    IRSettings missing = this->record("missing.wav", false, 3.0f);
    EXPECT_FALSE(this->load(conv, missing));
    EXPECT_EQ(this->m_boxes.count(), 1u);
    EXPECT_FLOAT_EQ(conv.m_fWet, 0.3f);   // the mix follows the record all the same
    std::vector<T> a(1000, T(0.5));
    T* pa[1] = {a.data()};
    conv.processBuffers(pa, 1000, 1);
    for (const T v : a)
        ASSERT_EQ(v, static_cast<T>(0.5f * conv.m_fDry));
    EXPECT_EQ(conv.processSample(T(1), 0, 1), T(0));

    std::vector<float> good(300, 0.0f);
    good[0] = 1.0f;
    writeWave(this->path("pulse.wav"), good, 1, 48000);
    IRSettings r = this->record("pulse.wav", false, 10.0f);
    ASSERT_TRUE(this->load(conv, r));
    std::vector<T> b(2000, T(0));
    b[0] = 1;
    T* pb[1] = {b.data()};
    conv.processBuffers(pb, 2000, 1);
    EXPECT_NE(b[512], T(0));
}

TYPED_TEST(ImpulseLoadingTest, NamesResolveAgainstTheFolderAsTheyStand)
{
    std::filesystem::create_directories(this->path("reverbs/Amps"));
    const std::vector<float> pulse(400, 0.25f);
    writeWave(this->path("reverbs/Amps/Glowcrest.ewav"), pulse, 1, 48000);
    writeWave(this->path("reverbsx.wav"), pulse, 1, 48000);
    typename TestFixture::Conv conv;
    const wxString withSlash = wxString::FromUTF8(this->path("reverbs/"));
    const wxString withoutSlash = wxString::FromUTF8(this->path("reverbs"));
    IRSettings r = this->record("Amps/Glowcrest.ewav");
    EXPECT_TRUE(conv.loadImpulse(48000.0f, &r, withSlash));
    IRSettings windows = this->record("Amps\\Glowcrest.ewav");
    EXPECT_TRUE(conv.loadImpulse(48000.0f, &windows, withSlash));
    IRSettings joined = this->record("x.wav");   // no separator added: "reverbs" + "x.wav"
    EXPECT_TRUE(conv.loadImpulse(48000.0f, &joined, withoutSlash));
    IRSettings full = this->record(this->path("reverbs/Amps/Glowcrest.ewav"));
    full.pathMode = 0;
    EXPECT_TRUE(conv.loadImpulse(48000.0f, &full, wxString("/nowhere/")));
    IRSettings unterminated = this->record("x");
    std::memset(unterminated.name, 'a', sizeof(unterminated.name));
    EXPECT_FALSE(conv.loadImpulse(48000.0f, &unterminated, withSlash));
    EXPECT_EQ(this->m_boxes.count(), 1u);

    // A stored name that is not UTF-8 is read as Latin-1 and names the file of that text, even
    // where its bytes would read as a form beyond Unicode (which no path can hold).
    writeWave(this->path("Caf\xC3\xA9.wav"), pulse, 1, 48000);
    writeWave(this->path("\xC3\xB4\xC2\x90\xC2\x80\xC2\x80.wav"), pulse, 1, 48000);
    for (const char* stored : {"Caf\xE9.wav", "\xF4\x90\x80\x80.wav"})
    {
        SCOPED_TRACE(stored);
        IRSettings latin1 = this->record(stored);
        EXPECT_TRUE(this->load(conv, latin1));
    }
    EXPECT_EQ(this->m_boxes.count(), 1u);
}

// A program made where file names ignore letter case names its impulse as the user typed it there:
// the loader takes the file the folder holds under that name in whatever case, the file of the exact
// name first, and the first in byte order among several.
TYPED_TEST(ImpulseLoadingTest, NamesInOtherLetterCasesLoadTheFileTheFolderHolds)
{
    std::filesystem::create_directories(this->path("Amps"));
    std::filesystem::create_directories(this->path("Twins"));
    // Each file a length of its own, told apart by the partitions it makes (256 frames each).
    writeWave(this->path("Amps/Glowcrest.ewav"), std::vector<float>(400, 0.25f), 1, 48000);
    writeWave(this->path("Cab.WAV"), std::vector<float>(700, 0.25f), 1, 48000);
    writeWave(this->path("Twins/A.wav"), std::vector<float>(1000, 0.25f), 1, 48000);
    writeWave(this->path("Twins/a.wav"), std::vector<float>(1300, 0.25f), 1, 48000);
    struct Case
    {
        const char* stored;
        int partitions;   // 0: refused
    };
    const Case cases[] = {
        {"cab.wav", 3},
        {"CAB.WAV", 3},
        {"amps/glowcrest.EWAV", 2},
        {"AMPS\\Glowcrest.ewav", 2},
        {"twins/a.wav", 6},   // the folder in other letters, the file as written
        {"Twins/A.wav", 4},
        {"TWINS/A.WAV", 4},   // two kin: "A.wav" comes before "a.wav"
        {"twins/b.wav", 0},
        {"cab.wav/x.wav", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        typename TestFixture::Conv conv;
        IRSettings r = this->record(c.stored);
        this->m_boxes.clear();
        EXPECT_EQ(this->load(conv, r), c.partitions != 0);
        EXPECT_EQ(conv.m_iPartitions, c.partitions);
        EXPECT_EQ(this->m_boxes.count(), c.partitions != 0 ? 0u : 1u);
    }
}

// Where the user's locale keeps file names in an 8-bit encoding, a folder and an impulse named with
// letters beyond ASCII are the bytes of that encoding on disk: the loader finds and reads them there,
// and a name the encoding cannot hold is a file that is not there, told in the loader's one box.
TYPED_TEST(ImpulseLoadingTest, NamesBeyondAsciiLoadWhereTheLocaleKeepsFileNamesInLatin1)
{
    ovxLatin1FileNames latin1;
    const wxString folder = this->m_folder + wxString::FromUTF8("Gr\xC3\xB6\xC3\x9F" "e/");
    ASSERT_TRUE(wxFileName::Mkdir(folder, wxS_DIR_DEFAULT));
    const std::vector<float> pulse(400, 0.25f);
    writeWave(std::string((folder + wxString::FromUTF8("Caf\xC3\xA9.wav")).utf8_str()), pulse, 1, 48000);
    ASSERT_TRUE(std::filesystem::is_regular_file(this->path("Gr\xF6\xDF" "e/Caf\xE9.wav")))
        << "the file is named in Latin-1 on disk";
    typename TestFixture::Conv conv;
    for (const char* stored : {"Caf\xC3\xA9.wav", "Caf\xE9.wav"})   // the record's name in UTF-8, and in Latin-1
    {
        SCOPED_TRACE(stored);
        IRSettings r = this->record(stored);
        EXPECT_TRUE(conv.loadImpulse(48000.0f, &r, folder));
        EXPECT_EQ(conv.m_iPartitions, 400 / 256 + 1);
    }
    IRSettings absolute = this->record(std::string((folder + wxString::FromUTF8("Caf\xC3\xA9.wav")).utf8_str()));
    absolute.pathMode = 0;
    EXPECT_TRUE(conv.loadImpulse(48000.0f, &absolute, wxString("/nowhere/")));
    EXPECT_EQ(this->m_boxes.count(), 0u);

    IRSettings cyrillic = this->record("\xD0\x97\xD0\xB2\xD1\x83\xD0\xBA.wav");
    EXPECT_FALSE(conv.loadImpulse(48000.0f, &cyrillic, folder));
    EXPECT_EQ(this->m_boxes.count(), 1u);
}

TYPED_TEST(ImpulseLoadingTest, ReloadsReplaceTheImpulseWholeAndKeepATwoChannelSetUp)
{
    using T = typename TestFixture::T;
    writeWave(this->path("long.wav"), std::vector<float>(5000, 0.5f), 1, 48000);
    writeWave(this->path("short.wav"), std::vector<float>(300, 0.5f), 1, 48000);
    typename TestFixture::Conv conv;
    IRSettings a = this->record("long.wav"), b = this->record("short.wav");
    ASSERT_TRUE(this->load(conv, a));
    EXPECT_EQ(conv.m_iPartitions, 5000 / 256 + 1);

    // Processing two channels, then a second load: FIFOs and fades stay as they were.
    std::vector<T> left(700, T(0.1)), right(700, T(0.1));
    T* buffers[2] = {left.data(), right.data()};
    conv.processBuffers(buffers, 700, 2);
    for (int i = 0; i < 50; ++i)
        conv.processSample(T(0.1), 0, 2);
    const T fade = conv.m_fadeIn[0];
    const int fill = conv.m_inputFifo[0].fill;
    ASSERT_TRUE(this->load(conv, b));
    EXPECT_EQ(conv.m_fadeIn[0], fade);
    EXPECT_EQ(conv.m_inputFifo[0].fill, fill);
    // ... while the impulse, its delay line and processSample's block start afresh.
    EXPECT_EQ(conv.m_iPartitions, 2);
    EXPECT_EQ(conv.m_irStore[1].capacity, 2 * 512);
    EXPECT_EQ(conv.m_history[0].size(), 2u);
    EXPECT_EQ(conv.m_iBlockPos[0], 0);
    for (int i = 0; i < conv.m_historyStore[0].capacity; ++i)
        ASSERT_EQ(conv.m_historyStore[0][i], T(0));

    // After mono processing a load sets two channels up again: FIFOs primed, fades restarted.
    conv.processBuffers(buffers, 100, 1);
    ASSERT_EQ(conv.m_iChannels, 1);
    conv.m_fadeIn[0] = T(0.5);
    ASSERT_TRUE(this->load(conv, a));
    EXPECT_EQ(conv.m_iChannels, 2);
    EXPECT_EQ(conv.m_fadeIn[0], T(0));
    EXPECT_EQ(conv.m_inputFifo[1].fill, 0);
    EXPECT_EQ(conv.m_outputFifo[1].fill, 768);
}
