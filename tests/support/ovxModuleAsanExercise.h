// The AddressSanitizer exercise of a folder's modules, in one build at one host rate (the mix-down
// build at four times it): each module prepared, played in blocks of 1 to 4096 samples on one and
// two channels, every parameter it answers swept through its range and through values no control
// gives, damaged and over-long blocks loaded and prepared again, and destroyed. A test compiled
// with -fsanitize=address (the modules' sources with it) stops at a read or write outside a buffer;
// the output must stay finite.
#pragma once

#include "ovxTestModules.h"
#include "ovxTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

inline constexpr int kOvxAsanBlocks[] = {1, 37, 256, 4096};

// A module of the exercise: its catalogue name and its create function for the build.
template <typename T, int q>
struct ovxAsanEntry
{
    const char* name;
    ovxcModuleCore<T, q>* (*create)(ovxcGenericNative<T, q>*);
};

template <typename T, int q>
void ovxAsanPlay(ovxcModuleCore<T, q>& module, const std::vector<double>& in, int block, int channels)
{
    ovxcSampleBuffer<T> buffers[2];
    buffers[0].grow(block);
    buffers[1].grow(block);
    for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(block))
    {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in.size() - at));
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffers[c].data[i] = static_cast<T>(in[at + static_cast<std::size_t>(i)]);
        module.processBlock(buffers, n, channels);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(std::isfinite(static_cast<double>(buffers[c].data[i])))
                    << module.moduleName() << " block " << block << " sample " << at + static_cast<std::size_t>(i);
    }
}

inline std::vector<double> ovxAsanSignal(std::size_t frames)
{
    std::vector<double> s = ovxTestSignals::pluck(82.4, 0.8, 48000.0, frames / 2);
    const std::vector<double> burst = ovxTestSignals::silenceThenBurst(0.8, frames / 8, frames - frames / 2);
    s.insert(s.end(), burst.begin(), burst.end());
    return s;
}

inline const std::vector<double>& ovxAsanSweepValues()
{
    static const std::vector<double> values = {-1e30, -1000, -48, -1, 0, 0.5, 1, 5, 10, 24, 100, 1000, 22000, 1e30,
                                               std::numeric_limits<double>::quiet_NaN(),
                                               std::numeric_limits<double>::infinity(),
                                               -std::numeric_limits<double>::infinity(), 1e-40};
    return values;
}

template <typename T, int q>
void ovxAsanExercise(float hostRate, const std::vector<ovxAsanEntry<T, q>>& entries)
{
    ovxTestInstallation installation;
    ovxRecordingResponder boxes;
    ovxFormatWrapperLive wrapper;
    ovxTestEngine<T, q> engine(&wrapper);
    engine.postCtor(-1, -1);
    engine.setChannels(2);
    engine.setExternalSampleRate(hostRate);
    engine.prepareProcessing();

    for (const ovxAsanEntry<T, q>& entry : entries)
    {
        SCOPED_TRACE(entry.name);
        std::unique_ptr<ovxcModuleCore<T, q>> module(entry.create(&engine));
        ASSERT_NE(module, nullptr);
        module->prepare();
        for (int block : kOvxAsanBlocks)
            for (int channels : {1, 2})
                ovxAsanPlay(*module, ovxAsanSignal(8192), block, channels);

        // Every parameter id the module answers, with every kind of value.
        for (int id = 0; id < 512; ++id)
        {
            float f = 0.0f;
            int i = 0;
            bool b = false;
            if (!module->getParameter(id, &f, &i, &b))
                continue;
            for (double v : ovxAsanSweepValues())
            {
                module->setParameter(id, static_cast<float>(v), std::isfinite(v) && std::fabs(v) < 1e9 ? static_cast<int>(v) : -7,
                                     v > 0);
                ovxAsanPlay(*module, ovxAsanSignal(512), 256, 1);
            }
        }
        // Meters and answers that are written but not answered.
        for (int id : {120, 251, 252, 253, 254, 255})
        {
            float f = 0.0f;
            int i = 0;
            bool b = false;
            module->getParameter(id, &f, &i, &b);
        }

        // Damaged blocks: random bytes, every word hostile, and blocks longer than the module's.
        const int size = module->presetDataSize();
        ovxTestSignals::Noise noise(0xa5a5u);
        for (int k = 0; k < 4; ++k)
        {
            std::vector<unsigned char> bytes(static_cast<std::size_t>(size) + 4096);
            for (unsigned char& byte : bytes)
                byte = static_cast<unsigned char>(static_cast<int>((noise.next() + 1.0) * 128.0) & 0xff);
            if (k == 1)
                for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4)
                {
                    const float huge = at % 8 ? 1e30f : -1e30f;
                    std::memcpy(bytes.data() + at, &huge, 4);
                }
            module->unprepare();
            module->setPresetBlock(bytes.data(), static_cast<int>(bytes.size()));
            module->setPresetBlock(bytes.data(), k);
            module->prepare();
            ovxAsanPlay(*module, ovxAsanSignal(2048), 64, 1);
        }
        module->setPresetBlock(nullptr, 0);
        module->unprepare();
        module->prepare();
        ovxAsanPlay(*module, ovxAsanSignal(1024), 1000, 1);
        std::unique_ptr<unsigned char[]> preset(module->OnGetPreset());
        ASSERT_NE(preset, nullptr);
        module->unprepare();
    }
}

