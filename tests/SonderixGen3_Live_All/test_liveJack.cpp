// The host's stream on a real JACK server (tools/test.sh starts one on its dummy backend; the tests
// that kill, freeze or restart a server start one of their own): a JACK client of the test feeds
// the stream's input and records its output, so the test sees exactly what a listener would.
// Skipped, with the reason, when no JACK server answers, unless the test command promised one.
#include "CreateDestroy.h"
#include "liveCountingHolder.h"
#include "liveTestSupport.h"
#include "ovxJackClient.h"
#include "ovxLiveAudio.h"
#include "ovxLiveFrame.h"
#include "ovxLiveMidi.h"
#include "ovxMessage.h"
#include "ovxPref.h"
#include "ovxTestModules.h"
#include "ovxTraceCapture.h"

#include <gtest/gtest.h>

#include <jack/jack.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

namespace
{
::testing::Environment* const g_wx = ::testing::AddGlobalTestEnvironment(new LiveWxEnvironment);

// The test's own JACK client: plays a fixed noise sequence on "src" and records "sink".
class Probe
{
public:
    static constexpr std::size_t kLength = 48000;

    bool open()
    {
        m_pClient = jack_client_open("ovxhosttest", JackNoStartServer, nullptr);
        if (!m_pClient)
            return false;
        m_pSource = jack_port_register(m_pClient, "src", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        m_pSink = jack_port_register(m_pClient, "sink", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        m_sent.resize(kLength);
        m_received.assign(kLength, 0.0f);
        uint32_t seed = 12345;
        for (float& s : m_sent)
        {
            seed = seed * 1664525u + 1013904223u;
            s = static_cast<float>(static_cast<int32_t>(seed >> 8) - (1 << 23)) / static_cast<float>(1 << 25);
        }
        jack_set_process_callback(m_pClient, &Probe::process, this);
        jack_set_xrun_callback(m_pClient, &Probe::xrun, this);
        return m_pSource && m_pSink && jack_activate(m_pClient) == 0;
    }
    ~Probe()
    {
        if (m_pClient)
            jack_client_close(m_pClient);
    }
    bool connect(const std::string& streamClient)
    {
        const std::string src = std::string(jack_get_client_name(m_pClient)) + ":src";
        const std::string sink = std::string(jack_get_client_name(m_pClient)) + ":sink";
        if (jack_connect(m_pClient, src.c_str(), (streamClient + ":in_1").c_str()) != 0 ||
            jack_connect(m_pClient, (streamClient + ":out_1").c_str(), sink.c_str()) != 0)
            return false;
        // The server switches to the graph with the new connections at a cycle of its own: a busy
        // machine may show the old one for a while after the connect has returned.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!connectedTo(streamClient + ":in_1", streamClient + ":out_1"))
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Records once more from the start (after an xrun the recording cannot be compared).
    void start()
    {
        m_bRecording.store(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_uXruns.store(0);
        m_uPosition.store(0);
        m_bRecording.store(true);
    }
    bool disturbed() const { return m_uXruns.load() != 0; }
    // Whether the probe's ports are still connected to these ports of the stream's client.
    bool connectedTo(const std::string& input, const std::string& output) const
    {
        return jack_port_connected_to(m_pSource, input.c_str()) && jack_port_connected_to(m_pSink, output.c_str());
    }
    bool done() const { return m_uPosition.load() >= kLength; }

    // The delay at which the output is gain x the input over the whole recording, or -1.
    int matchDelay(float gain) const
    {
        for (int delay = 0; delay < 8192; ++delay)
        {
            bool match = true;
            for (std::size_t n = static_cast<std::size_t>(delay) + 512; n < kLength && match; ++n)
                match = std::fabs(m_received[n] - gain * m_sent[n - delay]) <= 1e-6f;
            if (match)
                return delay;
        }
        return -1;
    }

private:
    static int xrun(void* arg)
    {
        static_cast<Probe*>(arg)->m_uXruns.fetch_add(1);
        return 0;
    }
    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<Probe*>(arg);
        auto* out = static_cast<float*>(jack_port_get_buffer(self->m_pSource, frames));
        const auto* in = static_cast<const float*>(jack_port_get_buffer(self->m_pSink, frames));
        std::size_t at = self->m_uPosition.load(std::memory_order_relaxed);
        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            const bool recording = self->m_bRecording.load(std::memory_order_relaxed) && at < kLength;
            out[i] = recording ? self->m_sent[at] : 0.0f;
            if (recording)
                self->m_received[at++] = in[i];
        }
        self->m_uPosition.store(at, std::memory_order_release);
        return 0;
    }

    jack_client_t* m_pClient = nullptr;
    jack_port_t* m_pSource = nullptr;
    jack_port_t* m_pSink = nullptr;
    std::vector<float> m_sent, m_received;
    std::atomic<std::size_t> m_uPosition{0};
    std::atomic<bool> m_bRecording{false};
    std::atomic<int> m_uXruns{0};
};

class JackStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OVX_NEED(jackServerAnswers(), "jack", "no JACK server answers (tools/test.sh starts one on its dummy backend)");
    }
};
}  // namespace

TEST_F(JackStream, FirstRunChoosesDevicesAndTheOutputIsTheProcessedInput)
{
    ovxTraceCapture log;
    FakeEngine engine;
    ovxPref pref;   // a first run: nothing stored
    ovxLiveAudio audio;
    audio.setEngine(&engine);
    audio.setPreferences(&pref);
    int dialogRuns = 0;
    wxString noticeSeen = "unset";
    audio.setDeviceDialog([&](ovxAudioChoice& choice, const wxString& notice, const ovxAudioCatalog& catalog) {
        ++dialogRuns;
        noticeSeen = notice;
        EXPECT_EQ(choice.technology, OVX_TECH_JACK);   // the default while a JACK server runs
        EXPECT_NE(catalog.find(OVX_TECH_JACK), nullptr);
        EXPECT_EQ(choice.inputDevice, -1);
        EXPECT_EQ(choice.outputDevice, -1);
        choice.inputDevice = 0;
        choice.outputDevice = 0;
        return true;
    });

    ASSERT_TRUE(audio.prepareAudioSubSystem());
    EXPECT_EQ(dialogRuns, 1);
    EXPECT_EQ(noticeSeen, "");   // no notice on a first run
    ASSERT_NE(audio.stream(), nullptr) << "the dialog's restart opened the stream";
    EXPECT_TRUE(audio.startAudio());   // already running: nothing changes
    EXPECT_EQ(engine.prepares, 1);
    EXPECT_EQ(engine.channels, 2);
    EXPECT_EQ(pref.getString("audio configuration md5", "").length(), 24u);
    EXPECT_EQ(pref.getInt("audio tech", 0), OVX_TECH_JACK);
    // The server's rate wins over the stored default.
    EXPECT_EQ(static_cast<int>(engine.rate), audio.context().sampleRate);

    Probe probe;
    ASSERT_TRUE(probe.open());
    ASSERT_NE(audio.jackClient(), nullptr);
    ASSERT_TRUE(probe.connect(audio.jackClient()->name()));
    // A busy machine may make the server miss a cycle, or hold the stream's thread so long that
    // the load guard silences a block; such a recording is taken again.
    bool clean = false;
    for (int attempt = 0; attempt < 10 && !clean; ++attempt)
    {
        const uint32_t overloads = audio.context().overloadedBlocks.load();
        probe.start();
        ASSERT_TRUE(waitFor([&] { return probe.done(); }));
        clean = !probe.disturbed() && audio.context().overloadedBlocks.load() == overloads;
    }

    EXPECT_GT(engine.blocks.load(), 10);
    const int delay = probe.matchDelay(engine.gain);
    EXPECT_GE(delay, 0) << "the stream's output is not gain x its input at any delay";

    EXPECT_TRUE(audio.stopAudio());
    EXPECT_EQ(audio.stream(), nullptr);
    EXPECT_EQ(engine.unprepares, 1);
    EXPECT_TRUE(log.contains("Stream stopped"));
    EXPECT_TRUE(log.contains("Stream closed"));
    const int blocksAfterStop = engine.blocks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(engine.blocks.load(), blocksAfterStop) << "a callback ran after the stream stopped";
    EXPECT_FALSE(audio.stopAudio());
    EXPECT_TRUE(log.contains("No audio stream"));
    EXPECT_EQ(engine.unprepares, 1);
    EXPECT_TRUE(audio.unprepareAudioSubSystem());
    EXPECT_FALSE(audio.isPrepared());
}

TEST_F(JackStream, StoredChoicesOpenWithoutTheDialogAndRefusalsLeaveNoState)
{
    FakeEngine engine;
    ovxPref pref;
    int dialogRuns = 0;
    {
        ovxLiveAudio first;
        first.setPreferences(&pref);
        first.setEngine(&engine);
        first.setDeviceDialog([&](ovxAudioChoice& choice, const wxString&, const ovxAudioCatalog&) {
            choice.inputDevice = choice.outputDevice = 0;
            ++dialogRuns;
            return true;
        });
        ASSERT_TRUE(first.prepareAudioSubSystem());
        ASSERT_NE(first.stream(), nullptr);
    }
    ASSERT_EQ(dialogRuns, 1);

    struct Case
    {
        const char* what;
        int tech, in, out;
        bool dialog, streams;
        const char* log;
    };
    const Case cases[] = {
        {"same devices", OVX_TECH_JACK, 0, 0, false, true, "Starting JACK stream."},
        {"one channel in, a pair out", OVX_TECH_JACK, ovxMakeDeviceValue(0, 2), ovxMakeDeviceValue(0, 3), false, false,
         "Number of input and output channels do not match!"},
        {"second channel alone", OVX_TECH_JACK, ovxMakeDeviceValue(0, 2), ovxMakeDeviceValue(0, 2), false, true,
         "Starting JACK stream."},
        {"a channel the device does not have", OVX_TECH_JACK, ovxMakeDeviceValue(0, 7), ovxMakeDeviceValue(0, 7), false,
         false, "Pa_OpenStream returns"},
        {"device index beyond the list", OVX_TECH_JACK, 40, 40, true, true, "MD5 does not match."},
        {"a technology this machine lacks", OVX_TECH_ASIO, 0, 0, false, true, "Technology \"ASIO\" not available, using \"JACK\"."},
        {"a technology without devices here", OVX_TECH_ALSA, 0, 0, false, true, "Technology \"ALSA\" not available, using \"JACK\"."},
    };
    for (const Case& c : cases)
    {
        if (c.tech == OVX_TECH_ALSA)
        {
            ovxLiveAudio look;
            look.prepareAudioSubSystem();
            if (look.catalog().find(OVX_TECH_ALSA))
                continue;   // this machine has ALSA devices: the case does not arise
        }
        SCOPED_TRACE(c.what);
        ovxTraceCapture log;
        ovxRecordingResponder boxes;
        FakeEngine caseEngine;
        pref.setInt("audio tech", c.tech);
        pref.setInt("audio device in", c.in);
        pref.setInt("audio device out", c.out);
        // The places alone, as an earlier version stored them (a client's name finds it again).
        pref.setString("audio jack device in", wxString());
        pref.setString("audio jack device out", wxString());
        ovxLiveAudio audio;
        audio.setPreferences(&pref);
        audio.setEngine(&caseEngine);
        bool dialog = false;
        audio.setDeviceDialog([&](ovxAudioChoice& choice, const wxString& notice, const ovxAudioCatalog&) {
            dialog = true;
            EXPECT_FALSE(notice.empty()) << "a changed device list is explained";
            choice.inputDevice = choice.outputDevice = 0;
            return true;
        });
        ASSERT_TRUE(audio.prepareAudioSubSystem());
        if (!audio.stream())
            audio.startAudio();
        EXPECT_EQ(dialog, c.dialog);
        EXPECT_EQ(audio.stream() != nullptr, c.streams);
        EXPECT_TRUE(log.contains(c.log));
        // Whatever happened, the engine is prepared exactly while a stream exists.
        EXPECT_EQ(caseEngine.prepares - caseEngine.unprepares, audio.stream() ? 1 : 0);
        if (c.streams)
        {
            EXPECT_TRUE(waitFor([&] { return caseEngine.blocks.load() > 2; }));
            EXPECT_EQ(caseEngine.channels, ovxIsTwoChannelCode(ovxChannelCode(c.in)) ? 2 : 1);
        }
        audio.unprepareAudioSubSystem();
        EXPECT_EQ(caseEngine.prepares, caseEngine.unprepares);
    }
}

// The device dialog used before the start timer fired: audio is prepared first, so the stream it
// opens is the one that the timer's start finds and that shut-down stops before the engine goes.
TEST_F(JackStream, TheDeviceDialogBeforeTheStartTimerPreparesFirst)
{
    const struct
    {
        const char* what;
        bool stored;     // a previous run stored its choice and the fingerprint
        int dialogRuns;  // the first run's dialog comes from the preparation, not twice
    } cases[] = {{"first run", false, 1}, {"choice stored", true, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ovxTraceCapture log;
        FakeEngine engine;
        ovxPref pref;
        auto chooseFirst = [](ovxAudioChoice& choice, const wxString&, const ovxAudioCatalog&) {
            choice.inputDevice = choice.outputDevice = 0;
            return true;
        };
        if (c.stored)
        {
            ovxLiveAudio earlier;
            earlier.setPreferences(&pref);
            earlier.setDeviceDialog(chooseFirst);
            ASSERT_TRUE(earlier.prepareAudioSubSystem());
        }
        ovxLiveAudio audio;
        audio.setEngine(&engine);
        audio.setPreferences(&pref);
        audio.setDeviceDialog(chooseFirst);

        audio.runDeviceDialog();
        EXPECT_TRUE(audio.isPrepared());
        ASSERT_NE(audio.stream(), nullptr);
        EXPECT_EQ(audio.deviceDialogRuns(), c.dialogRuns);
        EXPECT_EQ(pref.getString("audio configuration md5", "").length(), 24u);

        // The start timer fires: nothing is opened a second time.
        const ovxAudioStream* const stream = audio.stream();
        EXPECT_TRUE(audio.prepareAudioSubSystem());
        EXPECT_TRUE(log.contains("Audio already prepared."));
        EXPECT_TRUE(audio.startAudio());
        EXPECT_EQ(audio.stream(), stream);
        EXPECT_EQ(audio.deviceDialogRuns(), c.dialogRuns);
        EXPECT_EQ(engine.prepares, 1);

        // Shut-down stops that stream: no callback reaches the engine afterwards.
        audio.stopAudio();
        audio.unprepareAudioSubSystem();
        EXPECT_EQ(audio.stream(), nullptr);
        EXPECT_EQ(engine.prepares, engine.unprepares);
        const int blocks = engine.blocks.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(engine.blocks.load(), blocks);
    }
}

// The start timer firing while that dialog is still up (the splash clicked away and the menu used at
// once): the dialog's "Done" starts the stream. The timer opens no second dialog over it saying that
// audio could not start, and plays nothing while the user is still choosing.
TEST_F(JackStream, TheStartTimerLeavesADeviceDialogThatIsUpToStartTheStream)
{
    const struct
    {
        const char* what;
        bool stored;   // a previous run stored its choice and the fingerprint
    } cases[] = {{"first run", false}, {"choice stored", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        FakeEngine engine;
        ovxPref pref;
        if (c.stored)
        {
            ovxLiveAudio earlier;
            earlier.setPreferences(&pref);
            earlier.setDeviceDialog([](ovxAudioChoice& choice, const wxString&, const ovxAudioCatalog&) {
                choice.inputDevice = choice.outputDevice = 0;
                return true;
            });
            ASSERT_TRUE(earlier.prepareAudioSubSystem());
        }
        ovxLiveAudio audio;
        audio.setEngine(&engine);
        audio.setPreferences(&pref);
        int runs = 0, depth = 0, deepest = 0;
        bool playedUnderTheDialog = false;
        std::vector<wxString> notices;
        audio.setDeviceDialog([&](ovxAudioChoice& choice, const wxString& notice, const ovxAudioCatalog&) {
            ++runs;
            deepest = std::max(deepest, ++depth);
            notices.push_back(notice);
            if (runs == 1)
            {
                audio.startOrAskForDevices();   // the start timer, from inside the dialog's loop
                playedUnderTheDialog = audio.isRunning();
            }
            choice.inputDevice = choice.outputDevice = 0;
            --depth;
            return true;
        });

        audio.runDeviceDialog();   // File > Audio devices
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(deepest, 1) << "a second dialog on top of the first";
        for (const wxString& notice : notices)
            EXPECT_FALSE(notice.StartsWith("Audio could not start")) << notice;
        EXPECT_FALSE(playedUnderTheDialog);
        ASSERT_NE(audio.stream(), nullptr);
        EXPECT_TRUE(audio.isRunning());
        EXPECT_EQ(engine.prepares, 1);
        audio.stopAudio();
        audio.unprepareAudioSubSystem();
    }
}

TEST_F(JackStream, TheProductEngineRunsLive)
{
    const auto dir = makeScratchDir("ovxlive");
    ASSERT_FALSE(dir.empty());
    ::setenv("SONDERIX_INSTALLATION_DIR", dir.c_str(), 1);
    ovxFormatWrapperLive holder;
    createOurNativePlug(&holder);
    ASSERT_NE(holder.getCurrentEngine(), nullptr);
    {
        ovxPref pref;
        ovxLiveAudio audio;
        audio.setPreferences(&pref);
        audio.setEngine(&holder);
        audio.setDeviceDialog([](ovxAudioChoice& choice, const wxString&, const ovxAudioCatalog&) {
            choice.inputDevice = choice.outputDevice = 0;
            return true;
        });
        ASSERT_TRUE(audio.prepareAudioSubSystem());
        ASSERT_NE(audio.stream(), nullptr);
        EXPECT_TRUE(waitFor([&] { return audio.context().processedBlocks.load() > 50; }));
        EXPECT_EQ(holder.getCurrentEngine()->getSampleRate() > 0.0f, true);
        EXPECT_TRUE(audio.stopAudio());
        audio.unprepareAudioSubSystem();
    }
    destroyOurNativePlug(&holder);
    std::filesystem::remove_all(dir);
}

// ---- servers that go away, on servers of the test's own ----

namespace
{
class OwnServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OVX_NEED(m_server.start(), "jack", "jackd could not be started");
        m_audio.setEngine(&m_engine);
        m_audio.setPreferences(&m_pref);
        m_audio.setClientName("ovxhosttest");
        m_audio.setDeviceDialog([this](ovxAudioChoice& choice, const wxString& notice, const ovxAudioCatalog& catalog) {
            m_notices.push_back(notice);
            if (m_dialog)
                return m_dialog(choice, catalog);
            choice.inputDevice = choice.outputDevice = 0;
            return true;
        });
    }
    // Runs the watchdog as the window's timer does until it reports `wanted`.
    bool watchUntil(ovxAudioHealth wanted, int seconds = 20)
    {
        return waitFor([&] { return m_audio.checkHealth() == wanted; }, seconds);
    }
    bool blocksFlow()
    {
        const int before = m_engine.blocks.load();
        return waitFor([&] { return m_engine.blocks.load() > before + 5; });
    }
    // How long a call took, in seconds.
    template <typename Call>
    static double secondsOf(Call call)
    {
        const auto started = std::chrono::steady_clock::now();
        call();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }

    OwnJackServer m_server;
    FakeEngine m_engine;
    ovxPref m_pref;
    ovxLiveAudio m_audio;
    std::vector<wxString> m_notices;
    std::function<bool(ovxAudioChoice&, const ovxAudioCatalog&)> m_dialog;
};
}  // namespace

namespace
{
// The module measurement as the engine runs it: the audio's blocks wait on the engine lock for the
// whole run, while the window's timers, the watchdog among them, run between the editor's rebuilds.
class MeasuringEngine : public FakeEngine
{
public:
    std::function<void()> meanwhile;   // what the window's timers do during the run
    std::atomic<bool> measuring{false};
    void processReplacing(float** inputs, float** outputs, int frames) override
    {
        while (measuring.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        FakeEngine::processReplacing(inputs, outputs, frames);
    }
    void measureModulePerformance() override
    {
        measuring = true;
        if (meanwhile)
            meanwhile();
        measuring = false;
    }
};
}  // namespace

// "Save snapshots" stops the sound for the measurement's run, longer than the watchdog waits for a
// block; the server is there all the while. Taking it for gone told the user so in a box that came
// up inside the run and held it (the engine lock with it) until answered, and let the stream go and
// opened it again every few seconds meanwhile. The same stream plays on after the run.
TEST_F(OwnServer, SaveSnapshotsStopsTheSoundWithoutTakingTheServerForGone)
{
    MeasuringEngine engine;
    m_audio.setEngine(&engine);
    ASSERT_TRUE(m_audio.prepareAudioSubSystem());
    ASSERT_NE(m_audio.stream(), nullptr);
    ASSERT_TRUE(waitFor([&] { return engine.blocks.load() > 5; }));
    const ovxAudioStream* const stream = m_audio.stream();

    std::vector<ovxAudioHealth> seen;
    int blocksDuringRun = 0;
    engine.meanwhile = [&] {
        const int before = engine.blocks.load();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(4500);
        while (std::chrono::steady_clock::now() < until)
        {
            seen.push_back(m_audio.checkHealth());   // the window's timer, four times a second
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        blocksDuringRun = engine.blocks.load() - before;
    };
    ovxLiveMidi midi;
    ovxSaveSnapshots(engine, m_audio, midi, "/nonexistent/ovx/data");   // no docs folder: no credits
    EXPECT_LE(blocksDuringRun, 1) << "the run holds the blocks";
    ASSERT_FALSE(seen.empty());
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], ovxAudioHealth::Fine) << "at " << i * 250 << " ms";
    EXPECT_EQ(m_audio.stream(), stream);
    EXPECT_EQ(m_audio.lostReason(), "");
    EXPECT_EQ(m_audio.statusText(), "");

    const int after = engine.blocks.load();
    ASSERT_TRUE(waitFor([&] { return engine.blocks.load() > after + 5; })) << "plays on";
    EXPECT_EQ(m_audio.checkHealth(), ovxAudioHealth::Fine);
    EXPECT_EQ(m_audio.stream(), stream);
    m_audio.unprepareAudioSubSystem();
}

TEST_F(OwnServer, AKilledServerIsNoticedLetGoAndReconnectedWhenItIsBack)
{
    ovxTraceCapture log;
    ASSERT_TRUE(m_audio.prepareAudioSubSystem());
    ASSERT_NE(m_audio.stream(), nullptr);
    ASSERT_TRUE(blocksFlow());
    EXPECT_EQ(m_audio.checkHealth(), ovxAudioHealth::Fine);

    m_server.kill();
    ASSERT_TRUE(watchUntil(ovxAudioHealth::Lost)) << "the loss went unnoticed";
    EXPECT_EQ(m_audio.stream(), nullptr);
    EXPECT_EQ(m_engine.prepares, m_engine.unprepares) << "the engine is unprepared once nothing calls it";
    EXPECT_TRUE(m_audio.statusText().StartsWith("No audio: ")) << m_audio.statusText();
    EXPECT_NE(m_audio.lostMessage().find("JACK server is back"), wxString::npos);
    EXPECT_EQ(m_audio.checkHealth(), ovxAudioHealth::Fine) << "told once";
    const int blocksAfterLoss = m_engine.blocks.load();

    // Nothing waits on the dead server: stopping, the device dialog and shut-down all return.
    EXPECT_LT(secondsOf([&] { m_audio.stopAudio(); }), 3.0);
    m_dialog = [&](ovxAudioChoice&, const ovxAudioCatalog& catalog) {
        EXPECT_EQ(catalog.find(OVX_TECH_JACK), nullptr) << "no server, no JACK to offer";
        return false;
    };
    EXPECT_LT(secondsOf([&] { m_audio.runDeviceDialog(); }), 3.0);
    EXPECT_EQ(m_audio.stream(), nullptr);
    m_dialog = nullptr;

    // The server comes back under its name: the stream starts again by itself, with its ports.
    ASSERT_TRUE(m_server.start());
    ASSERT_TRUE(watchUntil(ovxAudioHealth::Reconnected)) << m_audio.lastError();
    ASSERT_NE(m_audio.stream(), nullptr);
    EXPECT_TRUE(blocksFlow());
    EXPECT_GT(m_engine.blocks.load(), blocksAfterLoss);
    ASSERT_NE(m_audio.jackClient(), nullptr);
    EXPECT_EQ(m_audio.jackClient()->name(), "ovxhosttest");
    EXPECT_EQ(m_audio.statusText(), "");
    EXPECT_TRUE(log.contains("Audio stopped: "));

    EXPECT_LT(secondsOf([&] { m_audio.unprepareAudioSubSystem(); }), 3.0);
    EXPECT_EQ(m_engine.prepares, m_engine.unprepares);
}

// The server goes away while the device dialog is up (the watchdog rests then), and the dialog
// ends with nothing changed, then with its close box: the stream is lost as the watchdog would
// have found it, and starts again by itself once the server is back.
TEST_F(OwnServer, AServerLostWhileTheDeviceDialogIsUpIsReconnectedWhenItIsBack)
{
    ASSERT_TRUE(m_audio.prepareAudioSubSystem());
    ASSERT_NE(m_audio.stream(), nullptr);
    ASSERT_TRUE(blocksFlow());
    int calls = 0;
    m_dialog = [&](ovxAudioChoice&, const ovxAudioCatalog&) {
        if (++calls > 1)
            return false;   // the close box on the dialog that says why the start failed
        m_server.kill();
        // The stream hears of the loss on its own thread.
        for (int i = 0; i < 100 && m_audio.stream()->endedReason().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return true;        // Done, nothing changed
    };
    m_audio.runDeviceDialog();
    m_dialog = nullptr;
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(m_audio.stream(), nullptr);
    EXPECT_TRUE(m_audio.statusText().StartsWith("No audio: ")) << m_audio.statusText();

    ASSERT_TRUE(m_server.start());
    ASSERT_TRUE(watchUntil(ovxAudioHealth::Reconnected)) << m_audio.statusText();
    ASSERT_NE(m_audio.stream(), nullptr);
    EXPECT_TRUE(blocksFlow());
    EXPECT_LT(secondsOf([&] { m_audio.unprepareAudioSubSystem(); }), 3.0);
    EXPECT_EQ(m_engine.prepares, m_engine.unprepares);
}

TEST_F(OwnServer, AServerThatHangsIsLeftBehindWithoutWaitingOnIt)
{
    ASSERT_TRUE(m_audio.prepareAudioSubSystem());
    ASSERT_NE(m_audio.stream(), nullptr);
    ASSERT_TRUE(blocksFlow());

    m_server.freeze();
    ASSERT_TRUE(watchUntil(ovxAudioHealth::Lost)) << "a stalled stream went unnoticed";
    EXPECT_EQ(m_audio.stream(), nullptr);
    EXPECT_NE(m_audio.lostReason().find("stopped answering"), wxString::npos) << m_audio.lostReason();
    EXPECT_TRUE(ovxAudioWorkLeftBehind()) << "the client's close is left to hang on its own";
    const int blocks = m_engine.blocks.load();
    EXPECT_LT(secondsOf([&] { m_audio.unprepareAudioSubSystem(); }), 3.0);
    EXPECT_EQ(m_engine.prepares, m_engine.unprepares);

    // The server wakes up: its late blocks find the gate closed and never reach the engine.
    m_server.thaw();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(m_engine.blocks.load(), blocks);
}

TEST_F(OwnServer, APatchbaysConnectionsSurviveADialogThatChangesNothing)
{
    ASSERT_TRUE(m_audio.prepareAudioSubSystem());
    ASSERT_NE(m_audio.jackClient(), nullptr);
    const std::string client = m_audio.jackClient()->name();
    EXPECT_EQ(client, "ovxhosttest") << "the client is named after the program";
    const std::vector<std::string> inputs = m_audio.jackClient()->portNames(true);
    const std::vector<std::string> outputs = m_audio.jackClient()->portNames(false);
    EXPECT_EQ(inputs, (std::vector<std::string>{client + ":in_1", client + ":in_2"}));
    EXPECT_EQ(outputs, (std::vector<std::string>{client + ":out_1", client + ":out_2"}));

    // The user patches the stream to another program.
    Probe patchbay;
    ASSERT_TRUE(patchbay.open());
    ASSERT_TRUE(patchbay.connect(client));
    const ovxAudioStream* const stream = m_audio.stream();

    for (int close = 0; close < 3; ++close)
    {
        SCOPED_TRACE(close);
        m_dialog = [](ovxAudioChoice&, const ovxAudioCatalog&) { return true; };   // "Done", nothing changed
        m_audio.runDeviceDialog();
        EXPECT_EQ(m_audio.stream(), stream) << "nothing changed: the same stream goes on";
        EXPECT_EQ(m_audio.jackClient()->name(), client);
        EXPECT_EQ(m_audio.jackClient()->portNames(true), inputs);
        EXPECT_EQ(m_audio.jackClient()->portNames(false), outputs);
        EXPECT_TRUE(patchbay.connectedTo(client + ":in_1", client + ":out_1"));
        EXPECT_TRUE(blocksFlow());
    }
    EXPECT_EQ(m_engine.prepares, 1);

    // A real change (the first channel alone each way) opens a new stream on the same client: the
    // first ports keep their names and the patchbay's connections, the second ports go.
    m_dialog = [](ovxAudioChoice& choice, const ovxAudioCatalog&) {
        choice.inputDevice = ovxMakeDeviceValue(0, 1);
        choice.outputDevice = ovxMakeDeviceValue(0, 1);
        return true;
    };
    m_audio.runDeviceDialog();
    ASSERT_NE(m_audio.stream(), nullptr);
    EXPECT_EQ(m_engine.channels, 1);
    EXPECT_EQ(m_audio.jackClient()->portNames(true), (std::vector<std::string>{client + ":in_1"}));
    EXPECT_EQ(m_audio.jackClient()->portNames(false), (std::vector<std::string>{client + ":out_1"}));
    EXPECT_TRUE(patchbay.connectedTo(client + ":in_1", client + ":out_1"));
    EXPECT_TRUE(blocksFlow());
    m_audio.unprepareAudioSubSystem();
}

TEST_F(OwnServer, AStartThatFailsSaysWhyAndTheDialogComesBack)
{
    ovxRecordingResponder boxes;
    // The stored choice names a channel the server's device does not have.
    m_pref.setInt("audio tech", OVX_TECH_JACK);
    m_pref.setInt("audio device in", ovxMakeDeviceValue(0, 7));
    m_pref.setInt("audio device out", ovxMakeDeviceValue(0, 7));
    {
        ovxLiveAudio earlier;   // stores the fingerprint of this machine, as an earlier run did
        earlier.setPreferences(&m_pref);
        earlier.setClientName("ovxhosttest");
        earlier.prepareAudioSubSystem();
        m_pref.setInt("audio device in", ovxMakeDeviceValue(0, 7));
        m_pref.setInt("audio device out", ovxMakeDeviceValue(0, 7));
    }
    int runs = 0;
    m_dialog = [&](ovxAudioChoice& choice, const ovxAudioCatalog&) {
        ++runs;
        if (runs == 2)
        {
            // "Done" on the same failing choice brings the dialog back once more; then a good one.
            return true;
        }
        choice.inputDevice = choice.outputDevice = runs == 1 ? ovxMakeDeviceValue(0, 7) : 0;
        return true;
    };
    m_notices.clear();
    m_audio.startOrAskForDevices();   // what the start timer does
    ASSERT_EQ(runs, 3);
    ASSERT_EQ(m_notices.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(m_notices[i].StartsWith("Audio could not start: Invalid number of channels")) << m_notices[i];
    }
    EXPECT_NE(m_audio.stream(), nullptr);
    EXPECT_EQ(m_audio.statusText(), "");
    EXPECT_GE(boxes.count(), 1u) << "the refused start is also shown";

    // Closing the dialog without "Done" ends the questions: no sound, and the title says why.
    m_dialog = [&](ovxAudioChoice& choice, const ovxAudioCatalog&) {
        choice.inputDevice = choice.outputDevice = ovxMakeDeviceValue(0, 7);
        return false;
    };
    runs = 0;
    m_audio.runDeviceDialog();
    EXPECT_EQ(m_audio.stream(), nullptr);
    EXPECT_EQ(m_audio.statusText(), "No audio: Invalid number of channels");
    m_audio.unprepareAudioSubSystem();
}

namespace
{
// Another program with two ports each way, as the device list offers it. It runs every cycle, as
// a program does (it plays silence): a client without a process callback holds up, on this JACK,
// the clients it is connected to both ways.
struct Program
{
    explicit Program(const char* name)
    {
        client = jack_client_open(name, JackNoStartServer, nullptr);
        for (int k = 0; client && k < 2; ++k)
        {
            const std::string n = std::to_string(k + 1);
            ins[k] = jack_port_register(client, ("in_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            outs[k] = jack_port_register(client, ("out_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        }
        if (client)
        {
            jack_set_process_callback(client, &Program::process, this);
            jack_activate(client);
        }
    }
    static int process(jack_nframes_t frames, void* arg)
    {
        for (jack_port_t* port : static_cast<Program*>(arg)->outs)
            if (port)
                std::fill_n(static_cast<float*>(jack_port_get_buffer(port, frames)), frames, 0.0f);
        return 0;
    }
    ~Program()
    {
        if (client)
            jack_client_close(client);
    }
    bool ready() const { return client && ins[0] && ins[1] && outs[0] && outs[1]; }
    bool connected() const { return jack_port_connected(ins[0]) > 0 && jack_port_connected(outs[0]) > 0; }
    jack_client_t* client = nullptr;
    jack_port_t* ins[2] = {};
    jack_port_t* outs[2] = {};
};

// The place of a client in the JACK devices of a catalogue; -1 when it is not there.
int placeOf(const ovxAudioCatalog& catalog, const char* name)
{
    const ovxTechnologyDevices* jack = catalog.find(OVX_TECH_JACK);
    for (std::size_t i = 0; jack && i < jack->devices.size(); ++i)
        if (jack->devices[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// The first start's device dialog (the fixture's `dialog`) chooses the program's client and the
// stream plays into it; true once it does.
bool startPlayingInto(ovxLiveAudio& audio, std::function<bool(ovxAudioChoice&, const ovxAudioCatalog&)>& dialog,
                      const Program& program, const char* name)
{
    dialog = [name](ovxAudioChoice& choice, const ovxAudioCatalog& catalog) {
        choice.technology = OVX_TECH_JACK;
        choice.inputDevice = choice.outputDevice = placeOf(catalog, name);
        return choice.inputDevice >= 0;
    };
    EXPECT_TRUE(audio.prepareAudioSubSystem());
    EXPECT_NE(audio.stream(), nullptr) << audio.lastError();
    return audio.stream() && waitFor([&] { return program.connected(); }, 5);
}

// The program started again on the stored preferences, its stream started as the start timer
// starts it; `asked` counts the device dialogs it opened (none of them answered, unless `dialog`
// answers them).
struct NextStart
{
    explicit NextStart(ovxPref& pref, ovxLiveAudio::DeviceDialog dialog = {})
    {
        audio.setEngine(&engine);
        audio.setPreferences(&pref);
        audio.setClientName("ovxhosttest");
        audio.setDeviceDialog([this, dialog](ovxAudioChoice& choice, const wxString& notice, const ovxAudioCatalog& catalog) {
            ++asked;
            return dialog ? dialog(choice, notice, catalog) : false;
        });
        audio.startOrAskForDevices();
    }
    ~NextStart() { audio.unprepareAudioSubSystem(); }
    FakeEngine engine;
    ovxLiveAudio audio;
    int asked = 0;
};
}  // namespace

// Another program's client chosen as the device: a program that starts later and sorts before it
// in the list must not take its place at the next start, and a chosen client that is gone is asked
// for again rather than replaced by whichever client now stands at its place.
TEST_F(OwnServer, AChosenProgramsClientIsFoundAgainByItsName)
{
    auto chosen = std::make_unique<Program>("ovxprog_b");
    ASSERT_TRUE(chosen->ready());
    int runs = 0;
    auto chooseProgram = [&](ovxAudioChoice& choice, const wxString&, const ovxAudioCatalog& catalog) {
        ++runs;
        choice.technology = OVX_TECH_JACK;
        choice.inputDevice = choice.outputDevice = placeOf(catalog, "ovxprog_b");
        return choice.inputDevice >= 0;
    };
    auto startOnce = [&](bool expectStream) {
        FakeEngine engine;
        ovxLiveAudio audio;
        audio.setPreferences(&m_pref);
        audio.setEngine(&engine);
        audio.setClientName("ovxhosttest");
        audio.setDeviceDialog(chooseProgram);
        audio.prepareAudioSubSystem();
        if (!audio.stream())
            audio.startAudio();
        EXPECT_EQ(audio.stream() != nullptr, expectStream);
        const bool playsIntoChosen = chosen && chosen->connected();
        audio.unprepareAudioSubSystem();
        return playsIntoChosen;
    };

    EXPECT_TRUE(startOnce(true));
    EXPECT_EQ(runs, 1) << "the first start asks";

    // A program whose client sorts before the chosen one starts: the list moves under the stored place.
    Program earlier("ovxprog_a");
    ASSERT_TRUE(earlier.ready());
    EXPECT_TRUE(startOnce(true)) << "the stream plays into the program that was chosen";
    EXPECT_FALSE(earlier.connected()) << "not into the one now standing at its old place";
    EXPECT_EQ(runs, 1) << "nothing to ask: the chosen client is there";

    // The chosen program ends: its old place holds another program's client, which is no choice.
    chosen.reset();
    EXPECT_FALSE(startOnce(false));
    EXPECT_EQ(runs, 2) << "the device dialog asks again";
    EXPECT_FALSE(earlier.connected());
}

// The chosen program's client keeps its name while its place in the list moves: another program
// starts while the device dialog is up, its client sorting before the chosen one, and after the
// server restarted the programs come back in another order. The stream plays into the client that
// was chosen, wherever it now stands, never into the one that took its place.
TEST_F(OwnServer, TheChosenProgramsClientIsPlayedIntoWhereverItNowStands)
{
    auto chosen = std::make_unique<Program>("ovxprog_b");
    ASSERT_TRUE(chosen->ready());
    std::unique_ptr<Program> earlier;
    m_dialog = [&](ovxAudioChoice& choice, const ovxAudioCatalog& catalog) {
        choice.technology = OVX_TECH_JACK;
        choice.inputDevice = choice.outputDevice = placeOf(catalog, "ovxprog_b");
        if (!earlier)
            earlier = std::make_unique<Program>("ovxprog_a");   // started before "Done"
        return choice.inputDevice >= 0;
    };
    ASSERT_TRUE(m_audio.prepareAudioSubSystem());   // the first start asks
    ASSERT_NE(m_audio.stream(), nullptr) << m_audio.lastError();
    ASSERT_TRUE(earlier && earlier->ready());
    EXPECT_TRUE(waitFor([&] { return chosen->connected(); }, 5)) << "plays into the program chosen in the dialog";
    EXPECT_FALSE(earlier->connected()) << "not into the one that started meanwhile";
    m_dialog = nullptr;

    // The server restarts (a patchbay applying new settings): the programs come back, one more of
    // them sorting before the chosen one, and the stream reconnects by itself.
    m_server.kill();
    ASSERT_TRUE(watchUntil(ovxAudioHealth::Lost));
    chosen.reset();
    earlier.reset();
    ASSERT_TRUE(m_server.start());
    Program first("ovxprog_0");
    Program second("ovxprog_a");
    Program again("ovxprog_b");
    ASSERT_TRUE(first.ready() && second.ready() && again.ready());
    ASSERT_TRUE(watchUntil(ovxAudioHealth::Reconnected)) << m_audio.lastError();
    EXPECT_TRUE(waitFor([&] { return again.connected(); }, 5)) << "plays into the program chosen before";
    EXPECT_FALSE(first.connected());
    EXPECT_FALSE(second.connected());
    EXPECT_EQ(m_audio.statusText(), "");
    m_audio.unprepareAudioSubSystem();
}

// Another program's client chosen and played into; then a program whose client sorts before it
// starts while ours plays, so the chosen client stands one place further down the list. The audio
// devices dialog opened then shows the chosen client chosen, and its "Done" with nothing changed
// keeps it: the stream plays on into it, its name stays stored, and the next start plays into it,
// never into the program that took its old place.
TEST_F(OwnServer, ADialogOpenedAfterTheListMovedShowsAndKeepsTheChosenProgram)
{
    auto chosen = std::make_unique<Program>("ovxprog_b");
    ASSERT_TRUE(chosen->ready());
    ASSERT_TRUE(startPlayingInto(m_audio, m_dialog, *chosen, "ovxprog_b"));

    Program earlier("ovxprog_a");
    ASSERT_TRUE(earlier.ready());
    std::string shownIn, shownOut;
    m_dialog = [&](ovxAudioChoice& choice, const ovxAudioCatalog& catalog) {
        const ovxTechnologyDevices* jack = catalog.find(OVX_TECH_JACK);
        const auto nameAt = [&](int value) {
            const int index = ovxDeviceIndex(value);
            return jack && value != -1 && index < static_cast<int>(jack->devices.size())
                       ? std::string(jack->devices[static_cast<std::size_t>(index)].name.utf8_str())
                       : std::string();
        };
        shownIn = nameAt(choice.inputDevice);
        shownOut = nameAt(choice.outputDevice);
        return true;   // "Done", nothing changed
    };
    m_audio.runDeviceDialog();
    EXPECT_EQ(shownIn, "ovxprog_b");
    EXPECT_EQ(shownOut, "ovxprog_b");
    EXPECT_EQ(std::string(m_pref.getString("audio jack device in", "").utf8_str()), "ovxprog_b");
    EXPECT_EQ(std::string(m_pref.getString("audio jack device out", "").utf8_str()), "ovxprog_b");
    ASSERT_NE(m_audio.stream(), nullptr) << m_audio.lastError();
    EXPECT_TRUE(waitFor([&] { return chosen->connected(); }, 5));
    EXPECT_FALSE(earlier.connected()) << "not into the program at the chosen one's old place";
    m_audio.unprepareAudioSubSystem();

    NextStart next(m_pref);
    EXPECT_EQ(next.asked, 0);
    ASSERT_NE(next.audio.stream(), nullptr) << next.audio.lastError();
    EXPECT_TRUE(waitFor([&] { return chosen->connected(); }, 5)) << "the next start plays into the program chosen";
    EXPECT_FALSE(earlier.connected());
}

// The box that says audio stopped promises that the program plays again by itself once the JACK
// server is back. After a restart of the server the programs come back after it, the one whose
// client was chosen among them: the stream waits for that client, looking for it as it looked for
// the server, plays into nothing else meanwhile, says why there is no sound, and plays into the
// chosen program as soon as its client is there.
TEST_F(OwnServer, AfterTheServerCameBackTheStreamWaitsForTheChosenProgram)
{
    auto chosen = std::make_unique<Program>("ovxprog_b");
    ASSERT_TRUE(chosen->ready());
    ASSERT_TRUE(startPlayingInto(m_audio, m_dialog, *chosen, "ovxprog_b"));
    m_dialog = nullptr;
    EXPECT_NE(m_audio.lostMessage().find("plays again by itself"), wxString::npos);

    m_server.kill();
    ASSERT_TRUE(watchUntil(ovxAudioHealth::Lost));
    chosen.reset();
    ASSERT_TRUE(m_server.start());
    Program other("ovxprog_a");   // back before the chosen one
    ASSERT_TRUE(other.ready());
    // Four of the watchdog's looks (one a second) while the chosen program is not back.
    ovxTraceCapture log;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(4200);
    while (std::chrono::steady_clock::now() < until)
    {
        EXPECT_EQ(m_audio.checkHealth(), ovxAudioHealth::Fine);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_EQ(m_audio.stream(), nullptr);
    EXPECT_FALSE(other.connected());
    EXPECT_NE(m_audio.statusText().find("\"ovxprog_b\" is not running"), wxString::npos) << m_audio.statusText();
    EXPECT_EQ(log.count("waiting for the chosen client"), 1) << "said once";
    EXPECT_LE(log.count("Starting JACK stream."), 1) << "no start tried every second while the client is away";

    Program again("ovxprog_b");
    ASSERT_TRUE(again.ready());
    ASSERT_TRUE(watchUntil(ovxAudioHealth::Reconnected, 10)) << m_audio.lastError();
    EXPECT_TRUE(waitFor([&] { return again.connected(); }, 5)) << "plays into the program chosen";
    EXPECT_FALSE(other.connected());
    EXPECT_EQ(m_audio.statusText(), "");
    m_audio.unprepareAudioSubSystem();
}

namespace
{
// What the audio devices dialog shows in its input (or output) list for the choice, as it opens:
// the entry it selects, whose value it writes back into the choice.
wxString shownBy(const ovxAudioCatalog& catalog, ovxAudioChoice& choice, bool input)
{
    const ovxTechnologyDevices* jack = catalog.find(OVX_TECH_JACK);
    if (!jack)
        return "(no JACK list)";
    const std::vector<ovxListEntry> entries =
        ovxAudioDeviceEntries(jack->devices, OVX_TECH_JACK, jack->hostApi, input, choice.inputDevice);
    int& value = input ? choice.inputDevice : choice.outputDevice;
    const int selected = ovxSelectEntry(entries, value);
    if (selected < 0)
        return "(empty list)";
    value = entries[static_cast<std::size_t>(selected)].value;
    return entries[static_cast<std::size_t>(selected)].label;
}

// Picks the entry of that label in both lists, as the player does; false when it is not offered.
bool pick(const ovxAudioCatalog& catalog, ovxAudioChoice& choice, const wxString& label)
{
    const ovxTechnologyDevices* jack = catalog.find(OVX_TECH_JACK);
    for (const bool input : {true, false})
    {
        const std::vector<ovxListEntry> entries =
            ovxAudioDeviceEntries(jack->devices, OVX_TECH_JACK, jack->hostApi, input, choice.inputDevice);
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const ovxListEntry& e) { return e.label == label; });
        if (entry == entries.end())
            return false;
        (input ? choice.inputDevice : choice.outputDevice) = entry->value;
    }
    return true;
}

std::string storedName(ovxPref& pref, const char* key)
{
    return std::string(pref.getString(key, "?").utf8_str());
}
}  // namespace

// Another program's client chosen (a DAW to record into), and that program not running at the
// next start: the device dialog that opens says so and shows the client chosen, marked as not
// running; "Done", the close box and the client picked again keep it, and the stream waits for it
// and plays into it once the program runs, never into the client that stands first in the list.
// Picking another client stores that one, as always. Each way, the start after plays where the
// player left it.
TEST_F(OwnServer, AChosenProgramNotRunningAtTheStartIsKeptUntilAnotherIsChosen)
{
    const struct
    {
        const char* what;
        const char* picked;   // the entry the player picks; nullptr: nothing changed
        bool done;            // "Done"; else the close box
        const char* kept;     // the client stored and played into afterwards
    } cases[] = {
        {"Done, nothing changed", nullptr, true, "ovxprog_b"},
        {"the close box", nullptr, false, "ovxprog_b"},
        {"the client picked again", "ovxprog_b (not running)", true, "ovxprog_b"},
        {"the hardware picked", "system", true, "system"},
        {"another program picked", "ovxprog_a", true, "ovxprog_a"},
    };
    Program other("ovxprog_a");   // running all along; its client sorts before the chosen one
    ASSERT_TRUE(other.ready());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ovxPref pref;
        auto chosen = std::make_unique<Program>("ovxprog_b");
        ASSERT_TRUE(chosen->ready());
        {
            NextStart first(pref, [](ovxAudioChoice& choice, const wxString&, const ovxAudioCatalog& catalog) {
                choice.technology = OVX_TECH_JACK;
                choice.inputDevice = choice.outputDevice = placeOf(catalog, "ovxprog_b");
                return true;
            });
            ASSERT_NE(first.audio.stream(), nullptr) << first.audio.lastError();
            ASSERT_TRUE(waitFor([&] { return chosen->connected(); }, 5));
        }
        chosen.reset();   // the program is closed; ours is started again before it

        ovxRecordingResponder boxes;
        wxString notice, shownIn, shownOut;
        {
            NextStart next(pref, [&](ovxAudioChoice& choice, const wxString& said, const ovxAudioCatalog& catalog) {
                notice = said;
                shownIn = shownBy(catalog, choice, true);
                shownOut = shownBy(catalog, choice, false);
                if (c.picked)
                {
                    EXPECT_TRUE(pick(catalog, choice, c.picked)) << c.picked << " is not offered";
                }
                return c.done;
            });
            EXPECT_EQ(next.asked, 1);
            EXPECT_NE(notice.find("\"ovxprog_b\""), wxString::npos) << notice;
            EXPECT_EQ(shownIn, "ovxprog_b (not running)");
            EXPECT_EQ(shownOut, "ovxprog_b (not running)");
            EXPECT_EQ(storedName(pref, "audio jack device in"), c.kept);
            EXPECT_EQ(storedName(pref, "audio jack device out"), c.kept);
            EXPECT_EQ(next.asked, 1) << "the dialog came back";
            if (std::string(c.kept) == "ovxprog_b")
            {
                EXPECT_EQ(next.audio.stream(), nullptr);
                EXPECT_FALSE(other.connected()) << "played into the client standing where the chosen one stood";
                EXPECT_NE(next.audio.statusText().find("\"ovxprog_b\" is not running"), wxString::npos)
                    << next.audio.statusText();
                EXPECT_EQ(boxes.count(), 0u) << "the dialog said it already";
                // File > Audio devices while the program is still away: shown and kept the same way.
                next.audio.setDeviceDialog([&](ovxAudioChoice& choice, const wxString&, const ovxAudioCatalog& catalog) {
                    ++next.asked;
                    shownIn = shownBy(catalog, choice, true);
                    return true;
                });
                next.audio.runDeviceDialog();
                EXPECT_EQ(next.asked, 2);
                EXPECT_EQ(shownIn, "ovxprog_b (not running)");
                EXPECT_EQ(storedName(pref, "audio jack device in"), "ovxprog_b");
                EXPECT_EQ(next.audio.stream(), nullptr);
                // The program is started: the stream finds its client within the watchdog's looks.
                chosen = std::make_unique<Program>("ovxprog_b");
                ASSERT_TRUE(chosen->ready());
                EXPECT_TRUE(waitFor([&] { return next.audio.checkHealth() == ovxAudioHealth::Reconnected; }, 10))
                    << next.audio.lastError();
                EXPECT_TRUE(waitFor([&] { return chosen->connected(); }, 5)) << "plays into the program chosen";
                EXPECT_FALSE(other.connected());
                EXPECT_EQ(next.audio.statusText(), "");
            }
            else
            {
                ASSERT_NE(next.audio.stream(), nullptr) << next.audio.lastError();
                const bool intoOther = std::string(c.kept) == "ovxprog_a";
                EXPECT_TRUE(waitFor([&] { return other.connected() == intoOther; }, 5));
            }
        }
        EXPECT_TRUE(waitFor([&] { return !other.connected(); }, 5));

        // The start after, with the chosen program running: no question, and the sound where it was left.
        if (!chosen)
            chosen = std::make_unique<Program>("ovxprog_b");
        ASSERT_TRUE(chosen->ready());
        NextStart after(pref);
        EXPECT_EQ(after.asked, 0);
        ASSERT_NE(after.audio.stream(), nullptr) << after.audio.lastError();
        EXPECT_TRUE(waitFor([&] { return after.engine.blocks.load() > 5; }));
        const bool intoChosen = std::string(c.kept) == "ovxprog_b";
        const bool intoOther = std::string(c.kept) == "ovxprog_a";
        EXPECT_TRUE(waitFor([&] { return chosen->connected() == intoChosen && other.connected() == intoOther; }, 5))
            << "into ovxprog_b: " << chosen->connected() << ", into ovxprog_a: " << other.connected();
        EXPECT_EQ(storedName(pref, "audio jack device in"), c.kept);
    }
}

// The program whose client is played into (a DAW recording the guitar) is closed while ours plays
// and started again: our stream plays on, into nothing else meanwhile, and once the program's
// client is back, wherever it now stands in the list, its ports are connected again, as the chosen
// client was before; the dialog shows it chosen all along.
TEST_F(OwnServer, AChosenProgramClosedWhileWePlayIsPlayedIntoAgainOnceItIsBack)
{
    auto chosen = std::make_unique<Program>("ovxprog_b");
    ASSERT_TRUE(chosen->ready());
    ASSERT_TRUE(startPlayingInto(m_audio, m_dialog, *chosen, "ovxprog_b"));
    m_dialog = nullptr;

    ovxTraceCapture log;
    chosen.reset();
    Program other("ovxprog_a");   // started meanwhile, its client sorting before the chosen one
    ASSERT_TRUE(other.ready());
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2200);
    while (std::chrono::steady_clock::now() < until)
    {
        EXPECT_EQ(m_audio.checkHealth(), ovxAudioHealth::Fine);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_NE(m_audio.stream(), nullptr) << "the stream plays on";
    EXPECT_TRUE(blocksFlow());
    EXPECT_FALSE(other.connected());
    EXPECT_EQ(log.count("went away; waiting for it"), 1) << "said once";

    Program again("ovxprog_b");
    ASSERT_TRUE(again.ready());
    EXPECT_TRUE(waitFor([&] { m_audio.checkHealth(); return again.connected(); }, 10))
        << "the program started again is not played into";
    EXPECT_FALSE(other.connected());
    EXPECT_TRUE(blocksFlow());
    EXPECT_EQ(log.count("is back; audio plays into it again"), 1);
    m_audio.unprepareAudioSubSystem();
}

// The program started before the JACK server (the server is started later, or was forgotten): no
// device of the machine changed, so the devices chosen before are kept, stored as they were, and
// the user is told that no server answers. Started again with the server running, it plays on them
// without asking.
TEST_F(OwnServer, AStartWithoutTheServerKeepsTheChosenDevicesForWhenItRuns)
{
    ovxRecordingResponder boxes;
    ASSERT_TRUE(m_audio.prepareAudioSubSystem());
    ASSERT_NE(m_audio.stream(), nullptr) << m_audio.lastError();
    m_audio.unprepareAudioSubSystem();
    struct Stored
    {
        int technology, input, output;
        wxString inputName, outputName, fingerprint;
        bool operator==(const Stored&) const = default;
    };
    auto stored = [&] {
        return Stored{m_pref.getInt("audio tech", -2),
                      m_pref.getInt("audio device in", -2),
                      m_pref.getInt("audio device out", -2),
                      m_pref.getString("audio jack device in", "?"),
                      m_pref.getString("audio jack device out", "?"),
                      m_pref.getString("audio configuration md5", "?")};
    };
    const Stored chosen = stored();
    ASSERT_EQ(chosen.technology, OVX_TECH_JACK);
    ASSERT_EQ(chosen.input, 0);
    ASSERT_EQ(chosen.inputName, "system");
    m_server.stop();

    // The start timer without a server; the device dialog that follows is closed with its close box.
    std::vector<wxString> notices;
    {
        FakeEngine engine;
        ovxLiveAudio audio;
        audio.setEngine(&engine);
        audio.setPreferences(&m_pref);
        audio.setClientName("ovxhosttest");
        audio.setDeviceDialog([&](ovxAudioChoice&, const wxString& notice, const ovxAudioCatalog& catalog) {
            notices.push_back(notice);
            EXPECT_EQ(catalog.find(OVX_TECH_JACK), nullptr);
            return false;
        });
        boxes.clear();
        audio.startOrAskForDevices();
        EXPECT_EQ(audio.stream(), nullptr);
        EXPECT_NE(audio.statusText().find("JACK server"), wxString::npos) << audio.statusText();
        EXPECT_GE(boxes.count(), 1u) << "the failed start is shown";
        // In words, naming the technology: no catalogue translates the message's key here.
        for (const auto& box : boxes.boxes())
        {
            EXPECT_EQ(box.text.find("*msg->"), std::string::npos) << box.text;
            EXPECT_NE(box.text.find("JACK"), std::string::npos) << box.text;
        }
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find("JACK server"), wxString::npos) << notices[0];
        audio.unprepareAudioSubSystem();
    }
    const Stored afterwards = stored();
    EXPECT_TRUE(afterwards == chosen) << "devices " << afterwards.input << ", " << afterwards.output << " ("
                                      << afterwards.inputName << ", " << afterwards.outputName << "), fingerprint "
                                      << afterwards.fingerprint << " for " << chosen.fingerprint;

    // The next start with the server running: the same devices, no question.
    ASSERT_TRUE(m_server.start());
    NextStart next(m_pref);
    EXPECT_EQ(next.asked, 0);
    ASSERT_NE(next.audio.stream(), nullptr) << next.audio.lastError();
    const int before = next.engine.blocks.load();
    EXPECT_TRUE(waitFor([&] { return next.engine.blocks.load() > before + 5; }));
    EXPECT_EQ(next.audio.context().inputDevice, chosen.input);
}

// ---- the server's block length changed while playing ----

namespace
{
// A server of the test's own that must start: without it the test fails.
class OwnServerMustStart : public OwnServer
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start()) << "jackd could not be started on its dummy backend";
        OwnServer::SetUp();
    }
    // What jack_bufsize does: the server's blocks have this many frames from its next cycle on.
    static bool setServerFrames(int frames)
    {
        jack_client_t* client = jack_client_open("ovxbufsize", JackNoStartServer, nullptr);
        if (!client)
            return false;
        const bool set = jack_set_buffer_size(client, static_cast<jack_nframes_t>(frames)) == 0;
        jack_client_close(client);
        return set;
    }
};
}  // namespace

// The user changes the server's block length while playing, longer and shorter: the server holds
// its cycle and tells its clients before the first block of the new length, and that is where the
// engine's buffers are sized. Before, the first block of each longer length grew them on the audio
// thread (six or seven allocations each, and the stream's very first block as well).
TEST_F(OwnServerMustStart, BlockLengthsChangedWhilePlayingAllocateNothingOnTheAudioThread)
{
    struct Case
    {
        const char* engine;
        bool mixdown;
    };
    for (const Case& c : {Case{"real-time engine", false}, Case{"mix-down engine", true}})
    {
        SCOPED_TRACE(c.engine);
        ASSERT_TRUE(setServerFrames(256));
        const auto dir = makeScratchDir("ovxlive");
        ASSERT_FALSE(dir.empty());
        ::setenv("SONDERIX_INSTALLATION_DIR", dir.c_str(), 1);
        std::ofstream(dir / "options.ini") << "qualitymode = " << (c.mixdown ? "true" : "false") << "\n";
        CountingHolder holder;
        createOurNativePlug(&holder);
        ASSERT_NE(holder.getCurrentEngine(), nullptr);
        EXPECT_EQ(holder.getCurrentEngine()->isOversampling(), c.mixdown);
        // After the start-up program's chain, splitter branches, which are sized with the blocks too.
        const int startChain = holder.getModuleCount();
        for (const char* name : {"noisegate2", "utl_splitter_a", "delay", "utl_splitter_merge"})
            holder.insertModuleLast(holder.getCurrentEngine()->getStockIndex(name));
        EXPECT_GE(holder.getModuleCount(), startChain + 4);

        m_audio.setEngine(&holder);
        ASSERT_TRUE(m_audio.prepareAudioSubSystem());
        ASSERT_TRUE(m_audio.startAudio()) << m_audio.lastError();   // the first run's dialog started it already
        // Each length set while playing, or while the device dialog is up (the dialog then changes
        // nothing, and the same stream goes on).
        struct Step
        {
            int frames;
            bool duringDialog;
        };
        for (const Step& step : {Step{256, false}, Step{1024, false}, Step{64, false}, Step{2048, true},
                                 Step{512, false}, Step{4096, false}, Step{128, true}})
        {
            SCOPED_TRACE(testing::Message() << step.frames << " frames" << (step.duringDialog ? ", set during the dialog" : ""));
            if (step.duringDialog)
            {
                const ovxAudioStream* const stream = m_audio.stream();
                bool set = false;
                m_dialog = [&](ovxAudioChoice&, const ovxAudioCatalog&) {
                    set = setServerFrames(step.frames);
                    return true;
                };
                m_audio.runDeviceDialog();
                m_dialog = nullptr;
                ASSERT_TRUE(set);
                EXPECT_EQ(m_audio.stream(), stream) << "nothing changed: the same stream goes on";
            }
            else
                ASSERT_TRUE(setServerFrames(step.frames));
            ASSERT_TRUE(waitFor([&] { return holder.lastFrames.load() == step.frames; })) << "no block of the new length";
            const int before = holder.blocks.load();
            ASSERT_TRUE(waitFor([&] { return holder.blocks.load() > before + 8; })) << "the stream stalled";
            EXPECT_EQ(holder.allocations.load(), 0u);
        }
        EXPECT_EQ(m_audio.checkHealth(), ovxAudioHealth::Fine);
        m_audio.unprepareAudioSubSystem();
        m_audio.setEngine(&m_engine);
        destroyOurNativePlug(&holder);
        ::unsetenv("SONDERIX_INSTALLATION_DIR");
        std::filesystem::remove_all(dir);
    }
}

namespace
{
// An engine that, while overloaded, takes one and a half periods for each block, as a chain too
// heavy for a short block length does on a busy machine. It notes every sizing for a new length
// that came while a block was playing, and every block longer than the engine had been sized for
// when it began.
class OverloadedEngine : public FakeEngine
{
public:
    std::atomic<bool> overloaded{false};
    std::atomic<int> sizedDuringABlock{0};
    std::atomic<int> sizings{0};
    std::atomic<int> sizedFrames{0};
    std::atomic<int> blocksLongerThanSized{0};
    void processReplacing(float** inputs, float** outputs, int frames) override
    {
        m_bInside.store(true);
        if (frames > sizedFrames.load())
            blocksLongerThanSized.fetch_add(1);
        FakeEngine::processReplacing(inputs, outputs, frames);
        if (overloaded.load())
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(frames * 1500000LL / 48000);
            while (std::chrono::steady_clock::now() < until)
            {
            }
        }
        m_bInside.store(false);
    }
    void reserveHostFrames(int frames) override
    {
        if (m_bInside.load())
            sizedDuringABlock.fetch_add(1);
        sizedFrames.store(std::max(sizedFrames.load(), frames));
        // A sizing takes a while (up to 0.4 ms for the product engine): a block that began
        // meanwhile would play on buffers being replaced.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (m_bInside.load())
            sizedDuringABlock.fetch_add(1);
        sizings.fetch_add(1);
    }

private:
    std::atomic<bool> m_bInside{false};
};
}  // namespace

// A guitarist whose stream crackles at a short block length, the chain too heavy for it, sets a
// longer one while playing. The server tells the program's client of the new length while a block
// that overran its period is still playing; the engine's buffers were then resized under that
// block (the old buffers freed while it wrote into them). The sizing now waits until the block
// has ended, and every block still finds the engine sized for its length.
TEST_F(OwnServerMustStart, ANewBlockLengthIsSizedAfterTheOverloadedBlockStillPlayingHasEnded)
{
    ASSERT_TRUE(setServerFrames(256));
    OverloadedEngine engine;
    m_audio.setEngine(&engine);
    ASSERT_TRUE(m_audio.prepareAudioSubSystem());
    ASSERT_TRUE(m_audio.startAudio()) << m_audio.lastError();
    ASSERT_TRUE(waitFor([&] { return engine.blocks.load() > 8; })) << "the stream stalled";
    const int sizedAtTheStart = engine.sizings.load();
    EXPECT_GE(sizedAtTheStart, 1);
    const std::vector<int> lengths = {1024, 256, 4096, 512, 2048, 128};
    for (const int frames : lengths)
    {
        SCOPED_TRACE(testing::Message() << frames << " frames");
        engine.overloaded.store(true);
        int before = engine.blocks.load();
        ASSERT_TRUE(waitFor([&] { return engine.blocks.load() > before + 2; })) << "the stream stalled";
        ASSERT_TRUE(setServerFrames(frames));
        ASSERT_TRUE(waitFor([&] { return engine.lastFrames.load() == frames; })) << "no block of the new length";
        before = engine.blocks.load();
        ASSERT_TRUE(waitFor([&] { return engine.blocks.load() > before + 2; })) << "the stream stalled";
        engine.overloaded.store(false);
    }
    EXPECT_EQ(engine.sizedDuringABlock.load(), 0) << "sized while a block played";
    EXPECT_EQ(engine.blocksLongerThanSized.load(), 0);
    EXPECT_EQ(engine.sizings.load(), sizedAtTheStart + static_cast<int>(lengths.size()))
        << "every new length is sized";
    EXPECT_EQ(m_audio.checkHealth(), ovxAudioHealth::Fine);
    m_audio.unprepareAudioSubSystem();
    m_audio.setEngine(&m_engine);
}

// ---- libjack's own messages ----

namespace
{
// A trace capture that also notes the thread each row is written on.
class WriterCapture : public ovxTraceCapture
{
public:
    // For each row that contains the text: the thread it was traced on (as its row gives it) and
    // the thread that wrote it.
    std::vector<std::pair<std::string, std::string>> threadsOf(const std::string& text) const
    {
        flushDeferredTraceRows();
        std::lock_guard<std::mutex> guard(m_writersMutex);
        std::vector<std::pair<std::string, std::string>> found;
        for (const auto& [row, writer] : m_writers)
        {
            const std::size_t at = row.find("Thrd: 0x");
            if (row.find(text) == std::string::npos || at == std::string::npos)
                continue;
            char written[16];
            std::snprintf(written, sizeof written, "%08x", static_cast<unsigned>(writer));
            found.emplace_back(row.substr(at + 8, 8), written);
        }
        return found;
    }

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& message) override
    {
        {
            std::lock_guard<std::mutex> guard(m_writersMutex);
            m_writers.emplace_back(message.ToStdString(), ovxGetCurrentThreadId());
        }
        ovxTraceCapture::DoLogTextAtLevel(level, message);
    }

private:
    mutable std::mutex m_writersMutex;
    std::vector<std::pair<std::string, uint32_t>> m_writers;
};

// Takes from the calling thread, and the threads it starts from now on, the right to raise a
// thread to real-time scheduling, as a user's session without it has them (the rtprio limit 0).
bool withoutRealTimeRights()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    __user_cap_data_struct& word = data[CAP_SYS_NICE / 32];
    const unsigned bit = 1u << (CAP_SYS_NICE % 32);
    word.effective &= ~bit;
    word.permitted &= ~bit;
    word.inheritable &= ~bit;
    return ::syscall(SYS_capset, &header, data) == 0;
}
}  // namespace

// A JACK server in real time and a user whose program may not run in real time: libjack tells so
// on the client's process thread as that starts ("Cannot use real-time scheduling" and
// "JackClient::AcquireSelfRealTime error"), through the program's message handler. With the
// session log on, those rows are written from another thread, as the rows of the stream's blocks
// are: the process thread formats no row for the log and opens no file.
TEST(JackMessages, ThoseOnJacksProcessThreadAreWrittenOffIt)
{
    OwnJackServer server;
    server.runInRealTime();
    ASSERT_TRUE(server.start()) << "jackd could not be started on its dummy backend";
    rlimit rtprio{};
    ASSERT_EQ(::getrlimit(RLIMIT_RTPRIO, &rtprio), 0);
    const rlimit none{0, rtprio.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_RTPRIO, &none), 0);
    WriterCapture capture;
    std::thread user([&] {
        ASSERT_TRUE(withoutRealTimeRights());
        wxString error;
        std::unique_ptr<ovxJackClient> client = ovxJackClient::open("ovxjackwords", error);
        ASSERT_NE(client, nullptr) << error;
        EXPECT_TRUE(waitFor([&] { return capture.contains("JackClient::AcquireSelfRealTime error"); }, 10))
            << "libjack said nothing of real time";
        client->close();
    });
    user.join();
    ::setrlimit(RLIMIT_RTPRIO, &rtprio);
    for (const char* word : {"JACK: Cannot use real-time scheduling", "JACK: JackClient::AcquireSelfRealTime error"})
    {
        const auto threads = capture.threadsOf(word);
        ASSERT_EQ(threads.size(), 1u) << word;
        EXPECT_NE(threads[0].first, threads[0].second) << word << ": written on the thread that traced it";
    }
}
