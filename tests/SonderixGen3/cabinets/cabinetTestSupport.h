// Shared helpers of the cabinet module tests: a product engine over an installation folder that
// holds the factory content, the two builds as typed-test parameters, block runs and files.
#pragma once

#include "Snd3Native_Nova.h"
#include "ovxAllocGuard.h"
#include "ovxDspInstances.h"
#include "ovxTestModules.h"
#include "ovxTestSignals.h"
#include "ovxmmFileHandling.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace cabtest {

template <typename tFLOAT, int tQUALITYMODE>
class Engine : public Snd3Native_Nova<tFLOAT, tQUALITYMODE>
{
public:
    using Snd3Native_Nova<tFLOAT, tQUALITYMODE>::Snd3Native_Nova;
    void finishRamps()
    {
        this->m_startRamp = 1;
        this->m_endRamp = 1;
    }
};

template <typename T>
struct Build
{
    using Sample = T;
    static constexpr int kMode = ovxQualityMode<T>;
    using Module = ovxcModuleCore<T, kMode>;
    using Buffer = ovxcSampleBuffer<T>;
    static constexpr const char* kName = sizeof(T) == 4 ? "float" : "double";
};

// A product engine at one host rate, two channels, prepared; its installation folder holds the
// factory impulses, reverbs and speaker models (unless asked not to).
template <typename T>
struct Rig
{
    ovxTestInstallation installation;
    ovxRecordingResponder boxes;
    ovxFormatWrapperLive wrapper;
    Engine<T, ovxQualityMode<T>> engine{&wrapper};

    explicit Rig(float rate = 48000.0f, bool factory = true)
    {
        if (factory)
            installation.linkFactoryContent();
        engine.postCtor(-1, -1);
        engine.setChannels(2);
        engine.setExternalSampleRate(rate);
        engine.prepareProcessing();
    }
    // A module of the catalogue, owned by the caller, not in the chain.
    std::unique_ptr<ovxcModuleCore<T, ovxQualityMode<T>>> create(const char* name)
    {
        return std::unique_ptr<ovxcModuleCore<T, ovxQualityMode<T>>>(engine.createNewModule(wxString(name)));
    }
    std::string folder() const { return std::string(installation.path().utf8_str()); }
};

// Runs a module on its own: `in` through processBlock in blocks of `block`, `channels` channels
// (the same signal on both), returning channel 0.
template <typename T, typename M>
std::vector<double> run(M& module, const std::vector<double>& in, int block, int channels = 1)
{
    ovxcSampleBuffer<T> buffers[2];
    buffers[0].grow(block);
    buffers[1].grow(block);
    std::vector<double> out;
    for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(block))
    {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in.size() - at));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffers[c].data[i] = static_cast<T>(in[at + static_cast<std::size_t>(i)]);
        module.processBlock(buffers, n, channels);
        for (int i = 0; i < n; ++i)
            out.push_back(static_cast<double>(buffers[0].data[i]));
    }
    return out;
}

inline double rms(const std::vector<double>& x, std::size_t from = 0)
{
    double sum = 0;
    for (std::size_t i = from; i < x.size(); ++i)
        sum += x[i] * x[i];
    return std::sqrt(sum / static_cast<double>(x.size() - from));
}

// A module's preset block as it hands it out.
template <typename M>
std::vector<unsigned char> blockOf(M& module)
{
    std::unique_ptr<unsigned char[]> data(module.OnGetPreset());
    return std::vector<unsigned char>(data.get(), data.get() + module.presetDataSize());
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A mono impulse file of 32-bit floats, written by the project's writer (folders made).
inline void writeImpulse(const std::string& path, const std::vector<float>& samples, int rate = 48000, int channels = 1)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ovxmmFileHandling file(wxString::FromUTF8(path), OVX_MMFILE_RIFF, true);
    ASSERT_TRUE(file.writeFloatWave(samples.data(), static_cast<int32_t>(samples.size()) / channels, channels, rate));
    ASSERT_TRUE(file.close());
}

// A short decaying impulse whose first sample says which file it came from.
inline std::vector<float> taggedImpulse(float tag, int frames = 64)
{
    std::vector<float> h(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        h[static_cast<std::size_t>(i)] = 0.5f * std::pow(0.9f, float(i)) * (i % 2 ? -1.0f : 1.0f);
    h[0] = tag;
    return h;
}

// The big-endian UTF-32 image of a name in a field of `size` bytes.
inline std::vector<unsigned char> utf32Field(const std::string& text, std::size_t size)
{
    std::vector<unsigned char> field(size, 0);
    for (std::size_t i = 0; i < text.size() && 4 * i + 4 <= size - 4; ++i)
        field[4 * i + 3] = static_cast<unsigned char>(text[i]);
    return field;
}

template <typename V>
void appendLe(std::vector<unsigned char>& to, V value)
{
    unsigned char bytes[sizeof(V)];
    std::memcpy(bytes, &value, sizeof(V));
    to.insert(to.end(), bytes, bytes + sizeof(V));
}

} // namespace cabtest
