// What the engine reports in the session log at its turning points.

#include "ovxTestModules.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct TraceFixture : ::testing::Test
{
    ovxTestInstallation installation;
    ovxRecordingResponder boxes;
    ovxFormatWrapperLive wrapper;
};

// The rows with the thread that wrote each; a row another thread writes can be waited for.
class ThreadCapture : public ovxTraceCapture
{
public:
    // Whether a row containing the text was written on the thread.
    bool writtenOn(std::thread::id thread, const std::string& text) const
    {
        std::lock_guard<std::mutex> guard(m_threadsMutex);
        for (const auto& [id, row] : m_threads)
            if (id == thread && row.find(text) != std::string::npos)
                return true;
        return false;
    }
    // Waits up to ten seconds for `count` rows containing the text; whether they came.
    bool waitFor(const std::string& text, int count = 1) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (this->count(text) < count)
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& message) override
    {
        {
            std::lock_guard<std::mutex> guard(m_threadsMutex);
            m_threads.emplace_back(std::this_thread::get_id(), message.ToStdString());
        }
        ovxTraceCapture::DoLogTextAtLevel(level, message);
    }

private:
    mutable std::mutex m_threadsMutex;
    std::vector<std::pair<std::thread::id, std::string>> m_threads;
};

// A post-constructed engine and, from then on, the capture of its rows. The engine's own thread
// writes rows into the capture: the engine, and that thread with it, ends before the capture goes.
template <typename tENGINE>
struct CapturedEngine
{
    explicit CapturedEngine(ovxFormatWrapper* wrapper) : owned(made(wrapper)) {}
    ~CapturedEngine() { owned.reset(); }
    static std::unique_ptr<tENGINE> made(ovxFormatWrapper* wrapper)
    {
        auto engine = std::make_unique<tENGINE>(wrapper);
        engine->postCtor(-1, -1);
        return engine;
    }
    std::unique_ptr<tENGINE> owned;
    tENGINE& engine = *owned;
    ThreadCapture capture;
};
}  // namespace

TEST_F(TraceFixture, BlockLengthAndAudioThreadAreReportedOnChangeOnly)
{
    CapturedEngine<ovxTestEngine<double, 1>> rig(&wrapper);
    auto& engine = rig.engine;
    auto& capture = rig.capture;
    std::vector<float> l(64, 0.1f), r(64, 0.1f);
    float* in[2] = {l.data(), r.data()};
    engine.processReplacing(in, in, 64);
    EXPECT_TRUE(capture.waitFor("Chunk size is now 256 samples"));
    EXPECT_TRUE(capture.waitFor("Our critical thread id is"));
    engine.processReplacing(in, in, 64);
    // A length of its own after it: its row comes after any the second block had asked for.
    engine.processReplacing(in, in, 32);
    EXPECT_TRUE(capture.waitFor("Chunk size is now 128 samples"));
    EXPECT_EQ(capture.count("Chunk size is now 256 samples"), 1);
    EXPECT_EQ(capture.count("Chunk size is now"), 2);
    EXPECT_EQ(capture.count("Our critical thread id is"), 1);
    engine.OnStopStream();
    engine.OnStartStream();
    engine.processReplacing(in, in, 64);
    EXPECT_TRUE(capture.waitFor("Our critical thread id is", 2));
    engine.processReplacing(in, in, 32);
    EXPECT_TRUE(capture.waitFor("Chunk size is now 128 samples", 2));
    EXPECT_EQ(capture.count("Our critical thread id is"), 2);
}

TEST_F(TraceFixture, BlockLengthAndThreadAreNeverLoggedOnTheAudioThread)
{
    // The session log takes its lock and writes its file: the length a host announces is logged
    // where it announces it, one it never announced, and the audio thread itself, from another
    // thread than the audio thread.
    CapturedEngine<ovxTestEngine<double, 1>> rig(&wrapper);
    auto& engine = rig.engine;
    auto& capture = rig.capture;
    engine.reserveHostFrames(1024);
    EXPECT_EQ(capture.count("Chunk size is now 4096 samples"), 1) << "logged as the host announced it";
    EXPECT_TRUE(capture.writtenOn(std::this_thread::get_id(), "Chunk size is now 4096 samples"));
    std::thread::id audio;
    std::thread host([&] {
        audio = std::this_thread::get_id();
        std::vector<float> l(1024, 0.1f), r(1024, 0.1f);
        float* in[2] = {l.data(), r.data()};
        for (int frames : {1024, 1024, 1024, 512, 512})
            engine.processReplacing(in, in, frames);
        EXPECT_TRUE(capture.waitFor("Chunk size is now 2048 samples"));
        engine.processReplacing(in, in, 1024);
    });
    host.join();
    EXPECT_TRUE(capture.waitFor("Chunk size is now 4096 samples", 2));
    EXPECT_TRUE(capture.waitFor("Our critical thread id is"));
    EXPECT_EQ(capture.count("Chunk size is now"), 3);
    EXPECT_FALSE(capture.writtenOn(audio, "Chunk size is now")) << "a row written on the audio thread";
    EXPECT_FALSE(capture.writtenOn(audio, "Our critical thread id")) << "a row written on the audio thread";
}

TEST_F(TraceFixture, SampleRateSwitchIsReportedOnce)
{
    ovxTestEngine<float, 0> engine(&wrapper);  // no channel count given yet
    engine.postCtor(-1, -1);
    ovxTraceCapture capture;
    engine.setExternalSampleRate(48000.0f);
    engine.setExternalSampleRate(48000.0f);
    EXPECT_EQ(capture.count("Switching samplerate from 44100.000000 Hz to 48000.000000 Hz"), 1);
    EXPECT_EQ(capture.count("Switching samplerate"), 1);
}

TEST_F(TraceFixture, SkipSectionsAndModuleLifeCycle)
{
    ovxTestEngine<float, 0> engine(&wrapper);
    engine.postCtor(-1, -1);
    ovxTraceCapture capture;
    engine.doSkipProcessing(false, false);
    engine.dontSkipProcessing();
    EXPECT_TRUE(capture.contains("doSkipProcessing = 1"));
    EXPECT_TRUE(capture.contains("dontSkipProcessing = 0"));

    ovxTestGainModule<float, 0> module(&engine);
    module.prepare();
    module.prepare();
    EXPECT_EQ(capture.count("Already prepared... Returning..."), 1);
    EXPECT_TRUE(capture.contains("::prepare"));

    capture.clear();
    std::vector<unsigned char> shortBlob(104, 0);
    module.setModulePreset(shortBlob.data(), 104, 10);
    EXPECT_TRUE(capture.contains("Module preset size differs from current version, probably an old version. "
                                 "Applying default values first."));
    EXPECT_TRUE(capture.contains("Module does not accept older version presets"));
    capture.clear();
    std::vector<unsigned char> exact(108, 0);
    module.setModulePreset(exact.data(), 108, 10);
    EXPECT_FALSE(capture.contains("Module preset size differs"));
}

TEST_F(TraceFixture, PostConstructionReportsCataloguesAndCosts)
{
    installation.write("performance.ini", "[Processor]\r\ntest_gain mono = 2.0\r\n"
                                          "test_mono mono = 2.0\r\ntest_mono stereo = 0\r\n");
    ovxTestEngine<float, 0> engine(&wrapper);  // its session-log decision switches tracing off
    ovxTraceCapture capture;
    engine.postCtor(-1, -1);
    EXPECT_TRUE(capture.contains("Module test_gain consumes -4.41 % CPU at 44100 samplerate, stereo."));
    EXPECT_TRUE(capture.contains("Module test_mono consumes 17.64 % CPU at 44100 samplerate, stereo."));
    EXPECT_TRUE(capture.contains("Asked to set default preset: -1 -1"));
    EXPECT_TRUE(capture.contains("We are a Live Host"));

    capture.clear();
    engine.postCtor(70, 3);
    EXPECT_TRUE(capture.contains("Forcing bank 70 on startup"));
    EXPECT_TRUE(capture.contains("Forcing program 3 on startup"));
}

TEST_F(TraceFixture, OverloadIsReportedOncePerRun)
{
    ovxTestEngine<float, 0> engine(&wrapper);
    engine.postCtor(-1, -1);
    engine.finishRamps();
    ovxTraceCapture capture;
    std::vector<float> l(64, 200.0f), r(64, 0.1f);
    float* in[2] = {l.data(), r.data()};
    engine.processReplacing(in, in, 64);
    std::fill(l.begin(), l.end(), 200.0f);
    engine.processReplacing(in, in, 64);
    EXPECT_EQ(capture.count("Input overload"), 1);
}

TEST_F(TraceFixture, ABlockLongerThanAnnouncedIsSaidOncePerAnnouncementOffTheAudioThread)
{
    CapturedEngine<ovxTestEngine<float, 0>> rig(&wrapper);
    auto& engine = rig.engine;
    auto& capture = rig.capture;
    const std::string said = "The host handed a block of 4096 frames, longer than the 256 it announced";
    std::thread::id audio;
    auto play = [&](std::initializer_list<int> lengths) {
        std::thread host([&] {
            audio = std::this_thread::get_id();
            std::vector<float> l(8192, 0.1f), r(8192, 0.1f);
            float* in[2] = {l.data(), r.data()};
            for (int frames : lengths)
                engine.processReplacing(in, in, frames);
        });
        host.join();
    };
    engine.reserveHostFrames(256);
    play({256, 4096, 4096, 8192});
    EXPECT_TRUE(capture.waitFor(said));
    EXPECT_TRUE(capture.contains("such blocks play in pieces of 256 frames"));
    EXPECT_FALSE(capture.writtenOn(audio, "longer than")) << "a row written on the audio thread";
    engine.reserveHostFrames(256);
    play({4096, 8192});
    EXPECT_TRUE(capture.waitFor(said, 2)) << "said again after the next announcement";
    // A row for the blocks after the first of each announcement would have come before the second.
    EXPECT_EQ(capture.count("longer than the 256 it announced"), 2);
}

TEST_F(TraceFixture, ALongBlockInPiecesWithAShorterLastOneSaysNoNewLengthEachBlock)
{
    // A host that announced 256 frames and hands 300, or 4196, every block, both ways of handing
    // them: the block length does not change, so after the row for the announcement and the one
    // for the first longer block the session log hears nothing more, however many blocks come.
    // The blocks come as a host's do, a few milliseconds apart, so that every row the audio
    // thread asked for has been written before the next block.
    for (const bool interleaved : {false, true})
        for (const int frames : {300, 4196})
        {
            SCOPED_TRACE(std::to_string(frames) + (interleaved ? " frames interleaved" : " frames"));
            CapturedEngine<ovxTestEngine<double, 1>> rig(&wrapper);
            auto& engine = rig.engine;
            auto& capture = rig.capture;
            engine.reserveHostFrames(256);
            std::thread host([&] {
                std::vector<float> l(static_cast<std::size_t>(frames), 0.1f), r(l), mixed(2 * l.size(), 0.1f);
                float* in[2] = {l.data(), r.data()};
                for (int k = 0; k < 20; ++k)
                {
                    if (interleaved)
                        engine.processInterleaved(mixed.data(), frames, 2);
                    else
                        engine.processReplacing(in, in, frames);
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            });
            host.join();
            EXPECT_TRUE(capture.waitFor("longer than the 256 it announced"));
            EXPECT_TRUE(capture.waitFor("Our critical thread id is"));
            EXPECT_EQ(capture.count("Chunk size is now"), 1) << "only the announced 1024 internal samples";
            EXPECT_EQ(capture.count("Chunk size is now 1024 samples"), 1);
        }
}
