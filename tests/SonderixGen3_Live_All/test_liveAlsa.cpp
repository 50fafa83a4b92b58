// The host's stream straight on ALSA, without a JACK server or beside one. No sound card is
// needed: alsa-lib's own plugins stand in for one (a capture pcm that reads a file of the test's,
// a playback pcm that writes one), from a configuration file of the test's own, so the machine's
// configuration is left as it is. The null pcm under them keeps no time:
// a stream on them runs as fast as the engine takes its blocks.
#include "CreateDestroy.h"
#include "liveCountingHolder.h"
#include "liveTestSupport.h"
#include "ovxLiveAudio.h"
#include "ovxMessage.h"
#include "ovxPref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
::testing::Environment* const g_wx = ::testing::AddGlobalTestEnvironment(new LiveWxEnvironment);

constexpr const char* kDuplex = "ovxtest_duplex";
constexpr const char* kDuplexInteger = "ovxtest_duplex16";

std::vector<float> readFloats(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// An ALSA configuration of the test's own: "ovxtest_duplex" records the file in.raw and plays
// into out.raw (32-bit float, two channels interleaved, at whatever rate the stream asks).
class AlsaDevices
{
public:
    static constexpr std::size_t kInputFrames = 1 << 21;

    AlsaDevices()
    {
        m_dir = makeScratchDir("ovxalsa");
        const char* old = std::getenv("ALSA_CONFIG_PATH");
        m_bHadPath = old != nullptr;
        m_oldPath = old ? old : "";
        // A stereo sequence that never repeats within the file: a gap or a block played twice
        // shows as a mismatch.
        std::vector<float> input(2 * kInputFrames);
        uint32_t seed = 2027;
        for (float& s : input)
        {
            seed = seed * 1664525u + 1013904223u;
            s = static_cast<float>(static_cast<int32_t>(seed >> 8) - (1 << 23)) / static_cast<float>(1 << 24);
        }
        std::ofstream(m_dir / "in.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size() * sizeof(float)));
        m_input = std::move(input);
        use(true);
    }
    ~AlsaDevices()
    {
        if (m_bHadPath)
            ::setenv("ALSA_CONFIG_PATH", m_oldPath.c_str(), 1);
        else
            ::unsetenv("ALSA_CONFIG_PATH");
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    AlsaDevices(const AlsaDevices&) = delete;
    AlsaDevices& operator=(const AlsaDevices&) = delete;

    // The configuration the next start of PortAudio reads: with the duplex device, or without it
    // (taken out between two runs). Each is a file of its own: alsa-lib reads a file again only
    // when it is another one.
    void use(bool withDuplex, const fs::path& playback = {})
    {
        const fs::path file = m_dir / ("asound-" + std::to_string(++m_iConfigs) + ".conf");
        std::ofstream conf(file);
        conf << "pcm.ovxtest_in { type file slave.pcm { type null } file \"/dev/null\" infile \""
             << (m_dir / "in.raw").string() << "\" format \"raw\" }\n"
             << "pcm.ovxtest_out { type file slave.pcm { type null } file \""
             << (playback.empty() ? m_dir / "out.raw" : playback).string()
             << "\" format \"raw\" }\n";
        if (withDuplex)
        {
            conf << "pcm." << kDuplex
                 << " { type plug slave { pcm { type asym playback.pcm \"ovxtest_out\" capture.pcm \"ovxtest_in\" }"
                    " format FLOAT_LE channels 2 } }\n";
            // A card that plays integer samples only, as most do: the stream has to convert what
            // the engine makes, and out16.raw holds the 16-bit samples the card was given.
            conf << "pcm.ovxtest_out16 { type file slave.pcm { type null } file \"" << (m_dir / "out16.raw").string()
                 << "\" format \"raw\" }\n"
                 << "pcm." << kDuplexInteger
                 << " { type asym playback.pcm { type linear slave { pcm \"ovxtest_out16\" format S16_LE } }"
                    " capture.pcm { type plug slave { pcm \"ovxtest_in\" format FLOAT_LE channels 2 } } }\n";
        }
        conf.close();
        // After alsa-lib's own (PortAudio's device scan relies on what it defines).
        const std::string path = "/usr/share/alsa/alsa.conf:" + file.string();
        ::setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    }
    std::vector<float> played() const { return readFloats(m_dir / "out.raw"); }
    std::vector<int16_t> playedInteger() const
    {
        std::ifstream in(m_dir / "out16.raw", std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<int16_t> samples(bytes.size() / sizeof(int16_t));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(int16_t));
        return samples;
    }
    void forgetPlayed() const
    {
        std::error_code ignored;
        fs::remove(m_dir / "out.raw", ignored);
    }
    const std::vector<float>& input() const { return m_input; }
    const fs::path& dir() const { return m_dir; }

private:
    fs::path m_dir;
    std::vector<float> m_input;
    std::string m_oldPath;
    bool m_bHadPath = false;
    int m_iConfigs = 0;
};

// The index of the ALSA device of that name in the catalog's table, or -1.
int alsaDevice(const ovxAudioCatalog& catalog, const char* name)
{
    const ovxTechnologyDevices* alsa = catalog.find(OVX_TECH_ALSA);
    if (!alsa)
        return -1;
    for (std::size_t i = 0; i < alsa->devices.size(); ++i)
        if (alsa->devices[i].hostApi == alsa->hostApi && alsa->devices[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// Starts the engine's stream on the named ALSA device, in both directions at `rate`, as the device
// dialog chooses it; true when a stream plays.
bool startOn(ovxLiveAudio& audio, ovxPref& pref, Sn_miscNativeAccess* engine, const char* name, int rate)
{
    audio.setEngine(engine);
    audio.setPreferences(&pref);
    audio.setDeviceDialog([name, rate](ovxAudioChoice& choice, const wxString&, const ovxAudioCatalog& catalog) {
        choice.inputDevice = choice.outputDevice = alsaDevice(catalog, name);
        choice.sampleRate = rate;
        return choice.inputDevice >= 0;
    });
    return audio.prepareAudioSubSystem() && audio.stream() != nullptr;
}
}  // namespace

// What the engine makes reaches the device as it made it, at every rate the dialog offers: each
// block once, in order, at the engine's level, after the silence the stream starts with.
TEST(AlsaStream, WhatTheEngineMakesIsPlayedWithoutGapsOrRepeats)
{
    ovxRecordingResponder boxes;
    AlsaDevices devices;
    OwnJackServer noServer;   // never started: no JACK server answers
    for (const int rate : {32000, 44100, 48000, 88200, 96000})
    {
        SCOPED_TRACE(rate);
        devices.forgetPlayed();
        FakeEngine engine;
        ovxPref pref;
        ovxLiveAudio audio;
        audio.setEngine(&engine);
        audio.setPreferences(&pref);
        audio.setDeviceDialog([&](ovxAudioChoice& choice, const wxString&, const ovxAudioCatalog& catalog) {
            EXPECT_EQ(choice.technology, OVX_TECH_ALSA) << "the default without a JACK server";
            choice.inputDevice = choice.outputDevice = alsaDevice(catalog, kDuplex);
            choice.sampleRate = rate;
            return true;
        });
        ASSERT_TRUE(audio.prepareAudioSubSystem());
        ASSERT_NE(audio.stream(), nullptr) << audio.lastError();
        EXPECT_EQ(engine.rate, static_cast<float>(rate));
        EXPECT_EQ(engine.channels, 2);
        ASSERT_TRUE(waitFor([&] { return engine.blocks.load() >= 200; }));
        audio.stopAudio();
        const int blocks = engine.blocks.load();
        const uint32_t overloaded = audio.context().overloadedBlocks.load();
        audio.unprepareAudioSubSystem();
        EXPECT_EQ(overloaded, 0u);

        const std::vector<float> played = devices.played();
        const std::vector<float>& sent = devices.input();
        const std::size_t frames = std::min<std::size_t>(static_cast<std::size_t>(blocks) * engine.lastFrames.load(),
                                                         AlsaDevices::kInputFrames);
        ASSERT_GT(frames, 0u);
        // The stream's opening silence, then the first block.
        std::size_t lead = 0;
        while (2 * lead + 1 < played.size() && played[2 * lead] == 0.0f && played[2 * lead + 1] == 0.0f)
            ++lead;
        ASSERT_LT(lead, 16384u) << "nothing but silence was played";
        ASSERT_GE(played.size() / 2, lead + frames) << "fewer frames were played than the engine made";
        std::size_t wrong = 0;
        std::size_t firstWrong = 0;
        for (std::size_t n = 0; n < 2 * frames; ++n)
            if (std::fabs(played[2 * lead + n] - engine.gain * sent[n]) > 1e-7f && wrong++ == 0)
                firstWrong = n / 2;
        EXPECT_EQ(wrong, 0u) << "of " << frames << " frames; the first at frame " << firstWrong;
    }
    EXPECT_EQ(boxes.count(), 0u);
}

// A card that takes integer samples gets what the engine makes above full scale (the first
// samples of a loud attack, which the output limiter lets through) held at full scale, as any
// player's card does: a sample beyond it that wrapped round to the other end of the range would
// click at every attack. A card that takes floats gets such samples as they are.
TEST(AlsaStream, AnIntegerCardGetsWhatLiesBeyondFullScaleHeldAtFullScale)
{
    struct Card
    {
        const char* device;
        bool integer;    // plays 16-bit integers, else 32-bit floats
        float within;    // how far a played sample may lie from what is expected
    };
    // The integer card within two steps of 16 bits: it may round or truncate.
    const Card cards[] = {{kDuplexInteger, true, 2.0f / 32768.0f}, {kDuplex, false, 1e-7f}};
    ovxRecordingResponder boxes;
    AlsaDevices devices;
    OwnJackServer noServer;
    for (const Card& card : cards)
    {
        SCOPED_TRACE(card.device);
        devices.forgetPlayed();
        FakeEngine engine;
        engine.gain = 4.0f;   // the input's +-0.5 becomes +-2
        ovxPref pref;
        ovxLiveAudio audio;
        ASSERT_TRUE(startOn(audio, pref, &engine, card.device, 48000)) << audio.lastError();
        ASSERT_TRUE(waitFor([&] { return engine.blocks.load() >= 100; }));
        audio.stopAudio();
        const int blocks = engine.blocks.load();
        audio.unprepareAudioSubSystem();

        std::vector<float> played = devices.played();
        if (card.integer)
        {
            const std::vector<int16_t> samples = devices.playedInteger();
            played.assign(samples.size(), 0.0f);
            for (std::size_t i = 0; i < samples.size(); ++i)
                played[i] = static_cast<float>(samples[i]) / 32768.0f;
        }
        const std::vector<float>& sent = devices.input();
        const std::size_t frames = std::min<std::size_t>(static_cast<std::size_t>(blocks) * engine.lastFrames.load(),
                                                         AlsaDevices::kInputFrames);
        std::size_t lead = 0;
        while (2 * lead + 1 < played.size() && played[2 * lead] == 0.0f && played[2 * lead + 1] == 0.0f)
            ++lead;
        ASSERT_LT(lead, 16384u) << "nothing but silence was played";
        ASSERT_GE(played.size() / 2, lead + frames);
        std::size_t beyond = 0, wrong = 0, firstWrong = 0;
        for (std::size_t n = 0; n < 2 * frames; ++n)
        {
            const float made = engine.gain * sent[n];
            const float want = card.integer ? std::clamp(made, -1.0f, 1.0f) : made;
            if (std::fabs(made) > 1.0f)
                ++beyond;
            if (std::fabs(played[2 * lead + n] - want) > card.within && wrong++ == 0)
                firstWrong = n;
        }
        EXPECT_GT(beyond, frames / 4) << "the test's signal must go beyond full scale";
        EXPECT_EQ(wrong, 0u) << "of " << 2 * frames << " samples; the first, " << firstWrong << ", made "
                             << engine.gain * sent[firstWrong] << ", played " << played[2 * lead + firstWrong];
    }
    EXPECT_EQ(boxes.count(), 0u);
}

// ALSA's block length is fixed when the stream opens, so the engine is sized for it before the
// first block reaches it: neither engine allocates on the audio thread, the stream's first block
// included (before, its channel buffers, splitter branches and noise table grew there).
TEST(AlsaStream, TheStreamsBlocksAllocateNothingOnTheAudioThread)
{
    ovxRecordingResponder boxes;
    AlsaDevices devices;
    OwnJackServer noServer;   // never started: no JACK server answers
    for (const bool mixdown : {false, true})
    {
        SCOPED_TRACE(mixdown ? "mix-down engine" : "real-time engine");
        const auto dir = makeScratchDir("ovxlive");
        ASSERT_FALSE(dir.empty());
        ::setenv("SONDERIX_INSTALLATION_DIR", dir.c_str(), 1);
        std::ofstream(dir / "options.ini") << "qualitymode = " << (mixdown ? "true" : "false") << "\n";
        CountingHolder holder;
        createOurNativePlug(&holder);
        ASSERT_NE(holder.getCurrentEngine(), nullptr);
        EXPECT_EQ(holder.getCurrentEngine()->isOversampling(), mixdown);
        // After the start-up program's chain, splitter branches, which are sized with the blocks too.
        for (const char* name : {"noisegate2", "utl_splitter_a", "delay", "utl_splitter_merge"})
            holder.insertModuleLast(holder.getCurrentEngine()->getStockIndex(name));
        {
            ovxPref pref;
            ovxLiveAudio audio;
            ASSERT_TRUE(startOn(audio, pref, &holder, kDuplex, 48000)) << audio.lastError();
            ASSERT_TRUE(waitFor([&] { return holder.blocks.load() >= 50; })) << "the stream stalled";
            audio.stopAudio();
            audio.unprepareAudioSubSystem();
        }
        EXPECT_GT(holder.lastFrames.load(), 0);
        EXPECT_EQ(holder.allocations.load(), 0u) << "in " << holder.blocks.load() << " blocks of " << holder.lastFrames.load();
        destroyOurNativePlug(&holder);
        ::unsetenv("SONDERIX_INSTALLATION_DIR");
        std::filesystem::remove_all(dir);
    }
    EXPECT_EQ(boxes.count(), 0u);
}

// A player on ALSA who also runs a JACK server now and then (for another program, or the
// session's sound server): the server starting or stopping changes none of ALSA's devices, so the
// stored choice comes back without the device dialog, and so does a choice moved between ALSA and
// JACK in the dialog. A device taken out of the configuration is still noticed.
TEST(AlsaStream, TheStoredChoiceComesBackWhetherOrNotAJackServerRuns)
{
    ovxRecordingResponder boxes;
    AlsaDevices devices;
    OwnJackServer server;
    ovxPref pref;
    struct Run
    {
        const char* what;
        bool serverRuns;
        bool duplexThere;
        int menuTechnology;   // 0: no device dialog from the menu
        bool asked;           // the start asks for devices
        int technology;       // what plays afterwards
    };
    const Run runs[] = {
        {"first run, no JACK server: ALSA chosen", false, true, 0, true, OVX_TECH_ALSA},
        {"a JACK server runs now", true, true, 0, false, OVX_TECH_ALSA},
        {"JACK chosen in the dialog", true, true, OVX_TECH_JACK, false, OVX_TECH_JACK},
        {"JACK again", true, true, 0, false, OVX_TECH_JACK},
        {"back to ALSA in the dialog", true, true, OVX_TECH_ALSA, false, OVX_TECH_ALSA},
        {"the JACK server stopped", false, true, 0, false, OVX_TECH_ALSA},
        {"the device was taken out", false, false, 0, true, OVX_TECH_ALSA},
    };
    for (const Run& run : runs)
    {
        SCOPED_TRACE(run.what);
        if (run.serverRuns)
            ASSERT_TRUE(server.start());
        else
            server.stop();
        devices.use(run.duplexThere);
        FakeEngine engine;
        ovxLiveAudio audio;
        audio.setEngine(&engine);
        audio.setPreferences(&pref);
        audio.setClientName("ovxalsatest");
        int technology = OVX_TECH_ALSA;
        int asked = 0;
        wxString notice;
        audio.setDeviceDialog([&](ovxAudioChoice& choice, const wxString& shown, const ovxAudioCatalog& catalog) {
            ++asked;
            notice = shown;
            choice.technology = technology;
            const int device = technology == OVX_TECH_JACK ? 0 : alsaDevice(catalog, run.duplexThere ? kDuplex : "ovxtest_out");
            choice.inputDevice = choice.outputDevice = device;
            return true;
        });
        devices.forgetPlayed();
        audio.startOrAskForDevices();
        EXPECT_EQ(asked > 0, run.asked) << "notice: " << notice;
        if (run.asked && run.what != runs[0].what)
        {
            EXPECT_NE(notice.find("has changed"), wxString::npos) << notice;
        }
        if (run.menuTechnology != 0)
        {
            technology = run.menuTechnology;
            audio.runDeviceDialog();
        }
        ASSERT_NE(audio.stream(), nullptr) << audio.lastError();
        EXPECT_EQ(audio.technology(), run.technology);
        if (run.technology == OVX_TECH_ALSA)
        {
            EXPECT_EQ(audio.context().inputDevice, alsaDevice(audio.catalog(), run.duplexThere ? kDuplex : "ovxtest_out"));
        }
        const int before = engine.blocks.load();
        EXPECT_TRUE(waitFor([&] { return engine.blocks.load() > before + 5; }));
        audio.unprepareAudioSubSystem();
    }
    devices.forgetPlayed();
    EXPECT_EQ(boxes.count(), 0u);
}

// A sound card whose driver stops taking what is played (here a pipe nobody reads any more): the
// stream is let go without waiting on it, and PortAudio with it, for the rest of the program's
// life. What the player is told then says so: the card comes back after a restart, not by
// choosing it again. Last in this program: PortAudio stays left behind until the process ends.
TEST(AlsaStreamLast, ACardThatStopsAnsweringIsLetGoAndThePlayerIsToldARestartBringsItBack)
{
    ovxRecordingResponder boxes;
    AlsaDevices devices;
    OwnJackServer noServer;
    const fs::path pipe = devices.dir() / "play.fifo";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The pipe's reader, for the life of the process: the stream left behind writes into it.
    static std::atomic<bool> reading{true};
    const int fd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::thread([fd] {
        char buffer[65536];
        for (;;)
        {
            if (!reading.load() || ::read(fd, buffer, sizeof buffer) <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }).detach();
    devices.use(true, pipe);

    FakeEngine engine;
    ovxPref pref;
    ovxLiveAudio audio;
    audio.setEngine(&engine);
    audio.setPreferences(&pref);
    std::vector<ovxAudioCatalog> offered;
    audio.setDeviceDialog([&](ovxAudioChoice& choice, const wxString&, const ovxAudioCatalog& catalog) {
        offered.push_back(catalog);
        if (catalog.find(OVX_TECH_ALSA))
            choice.inputDevice = choice.outputDevice = alsaDevice(catalog, kDuplex);
        return false;
    });
    ASSERT_TRUE(audio.prepareAudioSubSystem());
    ASSERT_NE(audio.stream(), nullptr) << audio.lastError();
    ASSERT_TRUE(waitFor([&] { return engine.blocks.load() > 50; }));
    ASSERT_FALSE(offered.empty());
    EXPECT_FALSE(offered.back().soundCardsLeftBehind);

    reading.store(false);
    EXPECT_TRUE(waitFor([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        return audio.checkHealth() == ovxAudioHealth::Lost;
    }));
    EXPECT_EQ(audio.stream(), nullptr);
    EXPECT_NE(audio.lostMessage().find("restarted"), wxString::npos) << audio.lostMessage();
    EXPECT_EQ(audio.lostMessage().find("chooses a device"), wxString::npos) << audio.lostMessage();
    audio.runDeviceDialog();
    ASSERT_GE(offered.size(), 2u);
    EXPECT_TRUE(offered.back().soundCardsLeftBehind);
    EXPECT_EQ(offered.back().find(OVX_TECH_ALSA), nullptr);
    EXPECT_EQ(audio.stream(), nullptr);
    reading.store(true);
    audio.unprepareAudioSubSystem();
}
