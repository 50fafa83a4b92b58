// What every stomp-box test of this folder checks the same way: the preset block carried through a
// program chunk and a bank, the golden output through the chain in both engines, and a table of
// damaged blocks.
#pragma once

#include "Snd3Catalogue.h"
#include "ovxAllocGuard.h"
#include "ovxDspInstances.h"
#include "ovxGolden.h"
#include "ovxModuleTestRig.h"
#include "ovxTestSignals.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace stompbox_test
{
template <typename T>
using Rig = ovxModuleRig<T, ovxQualityMode<T>>;
template <typename T>
using Module = ovxcModuleCore<T, ovxQualityMode<T>>;

template <typename T>
const char* buildName()
{
    return ovxQualityMode<T> == 1 ? "double" : "float";
}

// The golden signal at 48 kHz, 12000 samples: a plucked A string (4000), a log sweep from 50 Hz to
// 10 kHz (4000), silence (1000), then a noise burst (3000).
inline std::vector<double> goldenSignal()
{
    constexpr double rate = 48000.0;
    std::vector<double> s = ovxTestSignals::pluck(110.0, 0.5, rate, 4000);
    const std::vector<double> sweep = ovxTestSignals::sweep(50.0, 10000.0, 0.3, rate, 4000);
    s.insert(s.end(), sweep.begin(), sweep.end());
    const std::vector<double> burst = ovxTestSignals::silenceThenBurst(0.5, 1000, 4000);
    s.insert(s.end(), burst.begin(), burst.end());
    return s;
}

// The module alone in the chain of an engine of build T at 48 kHz (the mix-down engine runs it at
// 192 kHz), set up by `setup`, settled (1 s of silence, not kept), playing the golden
// signal in host blocks of 256; compared with tests/golden/<folder>/<name>[_<variant>]_<build>.f32.
template <typename T>
::testing::AssertionResult matchesGolden(const std::string& name, const std::string& variant,
                                         const std::function<void(Module<T>&)>& setup, double tolerance = 1e-4,
                                         const std::string& folder = "stompboxes_a")
{
    Rig<T> rig(48000.0f);
    Module<T>* module = rig.template insert<Module<T>>(name);
    if (module == nullptr)
        return ::testing::AssertionFailure() << name << " is not in the catalogue";
    if (setup)
        setup(*module);
    rig.play(std::vector<double>(48000, 0.0), 256);
    const std::vector<float> out = rig.play(goldenSignal(), 256);
    const std::string file = name + (variant.empty() ? "" : "_" + variant) + "_" + buildName<T>();
    return ovxMatchesGolden(folder + "/" + file, out, tolerance);
}

// A block with every byte set (values the module keeps as they are) goes into a module in the
// chain, through a program chunk into an empty chain and back out; then into a bank and back.
// Both times the module's block reads back byte for byte.
template <typename T>
void expectBlockSurvivesChunkAndBank(const std::string& name, const ovxBytes& block)
{
    ovxExpectBlockSurvivesChunkAndBank<T, ovxQualityMode<T>>(name, block, "Stomp boxes", 64);
}

// Every hostile word in every field at `offsets` of the default block, one field at a time, then
// all of these fields at once; also a shorter block (refused) and an over-long one. The module
// plays a pluck and a noise burst (peaks 0.8) on one channel: the output stays finite and within
// `bound` (a damaged value is held to its control's range, so the bound is what the loudest
// settings give).
template <typename T>
void expectHostileBlocksStayFinite(const std::string& name, const std::vector<std::size_t>& offsets,
                                   double bound = 100.0, float hostRate = 48000.0f)
{
    ovxHostileBlockRun how;
    how.input = ovxTestSignals::pluck(82.4, 0.8, 48000.0, 2048);
    const std::vector<double> burst = ovxTestSignals::silenceThenBurst(0.8, 256, 2048);
    how.input.insert(how.input.end(), burst.begin(), burst.end());
    how.hostRate = hostRate;
    ovxExpectHostileBlocksStayFinite<T, ovxQualityMode<T>>(name, offsets, bound, how);
}

// ---- the audio thread's allocations ------------------------------------------------------------

// The catalogue's modules of a category, by name.
inline std::vector<std::string> catalogueModules(int category)
{
    ovxModuleCoreList list;
    snd3RegisterModules(list);
    std::vector<std::string> found;
    for (const MODULE_CORE_INFO& entry : list)
        if (!entry.name.empty() && entry.category == category)
            found.push_back(entry.name.ToStdString());
    return found;
}

// One block of a quiet pluck on `channels` channels, straight into processBlock.
template <typename T>
std::size_t allocationsOfOneBlock(Module<T>& module, int frames, int channels)
{
    const std::vector<double> in = ovxTestSignals::pluck(196.0, 0.3, 48000.0, frames);
    ovxcSampleBuffer<T> buffers[2];
    buffers[0].grow(frames);
    buffers[1].grow(frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffers[c].data[i] = static_cast<T>(in[static_cast<std::size_t>(i)]);
    std::size_t allocations = 0;
    {
        ovxAllocGuard armed;
        module.processBlock(buffers, frames, channels);
        allocations = armed.allocations();
    }
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            EXPECT_TRUE(std::isfinite(static_cast<double>(buffers[c].data[i]))) << "channel " << c << ", frame " << i;
    return allocations;
}

// The first block after a prepare allocates nothing, for every module named, in one and two
// channels, at the lowest and the highest host rate.
template <typename T>
void expectFirstBlockAllocatesNothing(const std::vector<std::string>& names)
{
    for (float host : {44100.0f, 192000.0f})
        for (const std::string& name : names)
            for (int channels : {1, 2})
            {
                SCOPED_TRACE(testing::Message() << name << " at " << host << " Hz, " << channels << " channel(s)");
                Rig<T> rig(host);
                auto module = rig.template create<Module<T>>(name);
                ASSERT_NE(module, nullptr);
                module->prepare();
                EXPECT_EQ(allocationsOfOneBlock(*module, 512, channels), 0u);
                EXPECT_EQ(allocationsOfOneBlock(*module, 512, channels), 0u);
                module->unprepare();
            }
}

// Every id a module answers, written through the core's typed setters as automation, MIDI and the
// panel write them (its own value, another value, each switch on and off), allocates nothing once
// the module is prepared: tables and diode curves are rebuilt in the storage the prepare made.
template <typename T>
void expectParameterWritesAllocateNothing(const std::vector<std::string>& names)
{
    for (float host : {44100.0f, 192000.0f})
        for (const std::string& name : names)
        {
            SCOPED_TRACE(testing::Message() << name << " at " << host << " Hz");
            Rig<T> rig(host);
            auto module = rig.template create<Module<T>>(name);
            ASSERT_NE(module, nullptr);
            module->prepare();
            int answered = 0;
            for (int id = 0; id < 512; ++id)
            {
                float f = 0.0f;
                int i = 0;
                bool b = false;
                if (id == 114 || id == 275)
                    continue;  // the core's own switch and level
                const bool isFloat = module->getFloat(id, &f);
                const bool isInt = module->getInt(id, &i);
                const bool isBool = module->getBool(id, &b);
                if (!isFloat && !isInt && !isBool)
                    continue;
                ++answered;
                SCOPED_TRACE(id);
                ovxAllocGuard armed;
                if (isFloat)
                {
                    module->setFloat(id, f);
                    module->setFloat(id, 0.7f * f + 1.0f);
                    module->setFloat(id, f);
                }
                if (isInt)
                {
                    module->setInt(id, 1);
                    module->setInt(id, i);
                }
                if (isBool)
                {
                    module->setBool(id, !b);
                    module->setBool(id, b);
                }
                EXPECT_EQ(armed.allocations(), 0u);
            }
            EXPECT_GT(answered, 0);
            EXPECT_EQ(allocationsOfOneBlock(*module, 256, 1), 0u);
            module->unprepare();
        }
}
}  // namespace stompbox_test
