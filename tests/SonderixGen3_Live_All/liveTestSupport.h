#pragma once
// A stand-in engine for the host's tests: the whole engine interface through the standalone
// wrapper, with the operations the host calls recorded or answered here.

#include "ovxFormatWrapper.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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
};

inline std::filesystem::path makeScratchDir(const char* tag)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(tag) + "XXXXXX")).string();
    const char* made = ::mkdtemp(pattern.data());
    return made ? std::filesystem::path(made) : std::filesystem::path();
}
