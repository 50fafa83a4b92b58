#pragma once
// What the host's tests share: a stand-in engine (the whole engine interface through the
// standalone wrapper, with the operations the host calls recorded or answered here), the toolkit
// without windows, scratch folders, waiting on other threads and processes, the JACK server probe.

#include "ovxFormatWrapper.h"
#include "ovxTestPromises.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if __has_include(<jack/jack.h>)
#include <jack/jack.h>
#endif

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// wxWidgets without windows (strings, files, logging) for a whole test program:
//   ::testing::Environment* const g_wx = ::testing::AddGlobalTestEnvironment(new LiveWxEnvironment);
class LiveWxEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { m_pInit = new wxInitializer; }
    void TearDown() override { delete m_pInit; }

private:
    wxInitializer* m_pInit = nullptr;
};

class FakeEngine : public ovxFormatWrapperLive
{
public:
    // Output = gain x input on every processed channel.
    float gain = -0.5f;
    std::atomic<int> blocks{0};
    std::atomic<int> lastFrames{0};
    std::atomic<int> lastChannels{0};
    int prepares = 0;
    int unprepares = 0;
    float rate = 0.0f;
    int channels = 0;

    std::vector<unsigned char> chain = std::vector<unsigned char>(3, 7);   // what getPreset hands out
    bool acceptPresets = true;
    std::vector<unsigned char> takesOnly;   // when set, what an accepted chunk leaves in the chain
    int setPresetCalls = 0;
    std::vector<unsigned char> lastPreset;
    std::vector<std::vector<int>> midi;

    void processReplacing(float** inputs, float** outputs, int frames) override
    {
        int n = 0;
        while (n < 3 && inputs[n] && outputs[n])
        {
            for (int i = 0; i < frames; ++i)
                outputs[n][i] = gain * inputs[n][i];
            ++n;
        }
        lastChannels = n;
        lastFrames = frames;
        ++blocks;
    }
    bool prepareProcessing() override { ++prepares; return true; }
    bool unprepareProcessing() override { ++unprepares; return true; }
    void setExternalSampleRate(float r) override { rate = r; }
    void setChannels(int c) override { channels = c; }
    bool setPreset(const unsigned char* data, int size, bool) override
    {
        ++setPresetCalls;
        lastPreset.assign(data, data + size);
        if (acceptPresets)
            chain = takesOnly.empty() ? lastPreset : takesOnly;
        return acceptPresets;
    }
    bool getPreset(unsigned char** data, int* size) override
    {
        *data = new unsigned char[chain.size() + 1];
        std::memcpy(*data, chain.data(), chain.size());
        *size = static_cast<int>(chain.size());
        return true;
    }
    bool processMidiMessage(int status, int data1, int data2) override
    {
        midi.push_back({status, data1, data2});
        return true;
    }
    ovxEditorAccess* editor = nullptr;   // what getEditor answers
    ovxEditorAccess* getEditor() override { return editor; }
};

inline std::filesystem::path makeScratchDir(const char* tag)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(tag) + "XXXXXX")).string();
    const char* made = ::mkdtemp(pattern.data());
    return made ? std::filesystem::path(made) : std::filesystem::path();
}

// Waits for a condition that another thread or process brings about; false after the deadline
// (a hung server or program, not a slow one).
template <typename Condition>
bool waitFor(Condition condition, int seconds = 20)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

#if __has_include(<jack/jack.h>)
// Whether a JACK server answers (tools/test.sh starts one on its dummy backend when none runs).
inline bool jackServerAnswers()
{
    jack_client_t* client = jack_client_open("ovxhostprobe", JackNoStartServer, nullptr);
    if (!client)
        return false;
    jack_client_close(client);
    return true;
}
#endif

#if __has_include(<jack/jack.h>)
// A JACK server of the test's own on the dummy backend, under a name nobody else uses: it may be
// killed, frozen and started again, which the shared server of tools/test.sh must never be. While
// the object lives, JACK_DEFAULT_SERVER names it, so the code under test (and any program the test
// starts) finds it; only the process this object started is ever signalled.
class OwnJackServer
{
public:
    OwnJackServer()
    {
        static int s_count = 0;
        m_name = "ovx-test-own-" + std::to_string(::getpid()) + "-" + std::to_string(++s_count);
        const char* old = std::getenv("JACK_DEFAULT_SERVER");
        m_bHadDefault = old != nullptr;
        m_oldDefault = old ? old : "";
        ::setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
    }
    ~OwnJackServer()
    {
        // JACK keeps a machine-wide table of eight server names; a killed server leaves its row,
        // and a name is taken back only by a new server of the same name. Start and end ours once
        // more, orderly, so that killing servers in tests never fills the table.
        if (m_bKilled && start())
            stop();
        stop();
        removeLeftovers();
        if (m_bHadDefault)
            ::setenv("JACK_DEFAULT_SERVER", m_oldDefault.c_str(), 1);
        else
            ::unsetenv("JACK_DEFAULT_SERVER");
    }
    OwnJackServer(const OwnJackServer&) = delete;
    OwnJackServer& operator=(const OwnJackServer&) = delete;

    const std::string& name() const { return m_name; }
    // The next start runs the server in real time, as a studio's does: its clients' process
    // threads then ask for real-time scheduling as they start.
    void runInRealTime() { m_bRealTime = true; }

    // Starts jackd and waits until it answers; false when it does not (jackd missing, or hung).
    bool start()
    {
        if (m_pid > 0)
            return true;
        m_pid = ::fork();
        if (m_pid == 0)
        {
            ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0)
            {
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            if (m_bRealTime)
                ::execlp("jackd", "jackd", "-n", m_name.c_str(), "-d", "dummy", "-r", "48000", "-p", "256",
                         static_cast<char*>(nullptr));
            else
                ::execlp("jackd", "jackd", "--no-realtime", "-n", m_name.c_str(), "-d", "dummy", "-r", "48000",
                         "-p", "256", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (m_pid < 0)
            return false;
        // A machine busy with other test runs may take a while to start one.
        return waitFor([&] { return answers(); }, 60);
    }
    bool answers() const
    {
        jack_status_t status{};
        jack_client_t* client = jack_client_open("ovxownprobe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                                 &status, m_name.c_str());
        if (!client)
            return false;
        jack_client_close(client);
        return true;
    }
    // A crash: the server is gone at once, without a word to its clients.
    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGCONT);
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        m_bKilled = true;
    }
    // A server that hangs: it stays, and answers nothing.
    void freeze() { signal(SIGSTOP); }
    void thaw() { signal(SIGCONT); }
    // An orderly end (the server removes its files).
    void stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGCONT);
        ::kill(m_pid, SIGTERM);
        if (!waitFor([&] { return ::waitpid(m_pid, nullptr, WNOHANG) == m_pid; }, 10))
        {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
            m_bKilled = true;
            return;
        }
        m_pid = -1;
        m_bKilled = false;
    }

private:
    void signal(int number)
    {
        if (m_pid > 0)
            ::kill(m_pid, number);
    }
    // A server that was killed leaves its socket and semaphores in /dev/shm; the name is ours alone.
    void removeLeftovers() const
    {
        std::error_code ignored;
        const std::string mark = "_" + m_name + "_";
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ignored))
            if (entry.path().filename().string().find(mark) != std::string::npos)
                std::filesystem::remove(entry.path(), ignored);
    }

    std::string m_name;
    std::string m_oldDefault;
    bool m_bHadDefault = false;
    pid_t m_pid = -1;
    bool m_bKilled = false;  // the last end left the server's row in JACK's table
    bool m_bRealTime = false;
};
#endif
