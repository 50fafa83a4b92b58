#pragma once
// What the host's tests share: a stand-in engine (the whole engine interface through the
// standalone wrapper, with the operations the host calls recorded or answered here), the toolkit
// without windows, scratch folders, waiting on other threads and processes, the JACK server probe.

#include "ovxFormatWrapper.h"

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
            chain = lastPreset;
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
