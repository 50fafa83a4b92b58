// Checks of a plug-in of many channels through the host object, shared by the normal test and the
// one built with AddressSanitizer: every input and output it declares has a buffer of its own, at
// the rates and block sizes a chain gives, on one channel and two, without allocating.
#pragma once

#include "ovxAllocGuard.h"
#include "ovxVSThost.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <string>
#include <vector>

namespace ovxtest
{
inline constexpr float kWideRates[] = {44100.0f, 96000.0f};
inline constexpr int kWideBlocks[] = {64, 256, 1000, 4096};

// Runs blocks of every size at every rate through a loaded plug-in of `lanes` inputs and outputs;
// `blockCheck` sees each block's input and output of channel 0 (after the plug-in's first block at
// that rate and size). `ownPlugIn`: the plug-in is ours, and allocates nothing itself, so the
// steady block must allocate nothing at all.
template <typename tCHECK>
void runEveryLane(ovxVSThost& host, int lanes, bool ownPlugIn, tCHECK&& blockCheck)
{
    ASSERT_TRUE(host.isLoaded());
    EXPECT_EQ(host.getNumInputs(), lanes);
    EXPECT_EQ(host.getNumOutputs(), lanes);
    for (float rate : kWideRates)
        for (int channels : {2, 1})
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels << " channels");
            host.prepareProcessing(rate, 4096, channels);
            EXPECT_GE(host.preparedLanes(), lanes);
            std::vector<std::vector<float>> buffers(2, std::vector<float>(4096));
            float* io[2] = {buffers[0].data(), buffers[1].data()};
            for (int frames : kWideBlocks)
            {
                SCOPED_TRACE(testing::Message() << frames << " frames");
                std::vector<float> in(static_cast<size_t>(frames));
                for (int i = 0; i < frames; ++i)
                    in[static_cast<size_t>(i)] = 0.25f * std::sin(0.01f * static_cast<float>(i));
                for (int pass = 0; pass < 2; ++pass)
                {
                    for (auto& channel : buffers)
                        std::copy(in.begin(), in.end(), channel.begin());
                    // The first block of a new size may tell the plug-in; the second is steady.
                    ovxAllocGuard guard;
                    host.processReplacing(io, frames, channels, rate);
                    if (pass == 1 && ownPlugIn)
                    {
                        EXPECT_EQ(guard.allocations(), 0u);
                    }
                }
                EXPECT_FALSE(host.needsPreparation());
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < frames; ++i)
                        ASSERT_TRUE(std::isfinite(buffers[static_cast<size_t>(c)][static_cast<size_t>(i)]));
                blockCheck(in, buffers[0], frames);
            }
        }
}

// Our wide plug-in (ovxTestPlugin.cpp, kind wide) loaded in `host` from `library`: it reads and
// writes all of its 64 inputs and outputs, each a buffer of its own, and gives half its input.
inline void runOurWidePlugIn(ovxVSThost& host, void* library)
{
    const auto lanesSeen = reinterpret_cast<void (*)(int*, int*)>(dlsym(library, "ovxTestPluginLanesSeen"));
    ASSERT_NE(lanesSeen, nullptr);
    runEveryLane(host, 64, true, [&](const std::vector<float>& in, const std::vector<float>& out, int frames) {
        int inputs = 0, outputs = 0;
        lanesSeen(&inputs, &outputs);
        EXPECT_EQ(inputs, 64);
        EXPECT_EQ(outputs, 64);
        for (int i = 0; i < frames; ++i)
            ASSERT_FLOAT_EQ(out[static_cast<size_t>(i)], 0.5f * in[static_cast<size_t>(i)]) << i;
    });
}

// Our wide plug-in, prepared for as many lanes as it declares, takes more channels as a block's new
// rate switches it off and on (inside that block's own requests, before the block reaches it): the
// block passes dry and asks for a new preparation, after which it runs with a buffer for each.
inline void widenOurWidePlugInWhileItIsSwitchedOn(ovxVSThost& host, void* library)
{
    const auto lanesSeen = reinterpret_cast<void (*)(int*, int*)>(dlsym(library, "ovxTestPluginLanesSeen"));
    const auto widenWhenOn = reinterpret_cast<void (*)(int, int)>(dlsym(library, "ovxTestPluginSetCountsWhenSwitchedOn"));
    ASSERT_NE(lanesSeen, nullptr);
    ASSERT_NE(widenWhenOn, nullptr);
    host.prepareProcessing(48000.0f, 256, 2);
    const int more = host.preparedLanes() + 16;
    widenWhenOn(more, more);
    std::vector<float> left(256, 1.0f), right(256, 1.0f);
    float* io[2] = {left.data(), right.data()};
    host.processReplacing(io, 256, 2, 44100.0f);
    EXPECT_EQ(host.getSampleRate(), 44100.0f) << "the new rate was told";
    EXPECT_TRUE(host.needsPreparation());
    EXPECT_FLOAT_EQ(left[10], 1.0f) << "a block it has too few lanes for passes dry";
    EXPECT_FLOAT_EQ(right[10], 1.0f);
    host.prepareProcessing(44100.0f, 256, 2);
    EXPECT_EQ(host.preparedLanes(), more);
    host.processReplacing(io, 256, 2, 44100.0f);
    EXPECT_FALSE(host.needsPreparation());
    EXPECT_FLOAT_EQ(left[10], 0.5f);
    int inputs = 0, outputs = 0;
    lanesSeen(&inputs, &outputs);
    EXPECT_EQ(inputs, more);
    EXPECT_EQ(outputs, more);
}
}  // namespace ovxtest
