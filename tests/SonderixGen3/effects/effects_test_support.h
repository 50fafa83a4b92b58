// What the effect-module tests of this folder share beyond the module test rig
// (tests/support/ovxModuleTestRig.h): the golden signal through the chain in both engines, blocks
// carried through a program chunk and a bank, the damaged blocks every module meets, and a module
// preset loaded while playing.
//
// The executables link snd3_product and include tests/primitives/ovxAudioPlugin/engine.
#pragma once

#include "ovxDspInstances.h"
#include "ovxGolden.h"
#include "ovxModuleTestRig.h"
#include "ovxTestSignals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace effects_test
{
template <typename T>
using Module = ovxcModuleCore<T, ovxQualityMode<T>>;
template <typename T>
using Rig = ovxModuleRig<T, ovxQualityMode<T>>;

template <typename T>
const char* buildName()
{
    return ovxQualityMode<T> == 1 ? "double" : "float";
}

// Signals, one a channel, through a module directly (ovxRunModuleChannels of build T).
template <typename T>
std::vector<std::vector<T>> runModule(Module<T>& module, const std::vector<std::vector<double>>& in, int block = 256)
{
    return ovxRunModuleChannels(module, in, block);
}

// One channel through a module directly.
template <typename T>
std::vector<T> runMono(Module<T>& module, const std::vector<double>& in, int block = 256)
{
    return ovxRunModule(module, in, block);
}

// The golden signal at 48 kHz, 16000 samples: a plucked low E string (5000), a log sweep from 40 Hz
// to 12 kHz (5000), silence (2000), then a noise burst (4000).
inline std::vector<double> goldenSignal()
{
    constexpr double rate = 48000.0;
    std::vector<double> s = ovxTestSignals::pluck(82.41, 0.5, rate, 5000);
    const std::vector<double> sweep = ovxTestSignals::sweep(40.0, 12000.0, 0.3, rate, 5000);
    s.insert(s.end(), sweep.begin(), sweep.end());
    const std::vector<double> burst = ovxTestSignals::silenceThenBurst(0.4, 2000, 6000);
    s.insert(s.end(), burst.begin(), burst.end());
    return s;
}

// The module alone in the chain of an engine of build T at 48 kHz (the mix-down engine runs it at
// 192 kHz), set up by `setup`, playing the golden signal on the left and the same signal delayed by
// 37 samples and at half level on the right, in host blocks of 256. Both outputs, left then right,
// against tests/golden/effects/<name>[_<variant>]_<build>.f32.
template <typename T>
::testing::AssertionResult matchesGolden(const std::string& name, const std::string& variant,
                                         const std::function<void(Module<T>&)>& setup, double tolerance)
{
    Rig<T> rig(48000.0f);
    Module<T>* module = rig.template insert<Module<T>>(name);
    if (module == nullptr)
        return ::testing::AssertionFailure() << name << " is not in the catalogue";
    if (setup)
        setup(*module);
    const std::vector<double> left = goldenSignal();
    std::vector<double> right(left.size(), 0.0);
    for (std::size_t i = 37; i < left.size(); ++i)
        right[i] = 0.5 * left[i - 37];
    const auto out = rig.play(left, right, 256);
    std::vector<float> both = out[0];
    both.insert(both.end(), out[1].begin(), out[1].end());
    const std::string file = name + (variant.empty() ? "" : "_" + variant) + "_" + buildName<T>();
    return ovxMatchesGolden("effects/" + file, both, tolerance);
}

// A block goes into a module in the chain, through a program chunk into an empty chain and back
// out, then into a bank and back; both times the module's block reads back byte for byte.
template <typename T>
void expectBlockSurvivesChunkAndBank(const std::string& name, const ovxBytes& block)
{
    ovxExpectBlockSurvivesChunkAndBank<T, ovxQualityMode<T>>(name, block, "Effects", 65);
}

// The values a damaged or hand-made preset may hold in a 32-bit field, and 0.
inline std::vector<std::uint32_t> hostileWords()
{
    std::vector<std::uint32_t> words = ovxHostileWords();
    words.push_back(0u);
    return words;
}

// The test input of the damaged-block checks: a pluck and a noise burst, peaks 0.8.
inline std::vector<double> hostileInput()
{
    std::vector<double> in = ovxTestSignals::pluck(82.4, 0.8, 48000.0, 3000);
    const std::vector<double> burst = ovxTestSignals::silenceThenBurst(0.8, 500, 3000);
    in.insert(in.end(), burst.begin(), burst.end());
    return in;
}

// The offsets of every 4-byte field of a block of `size` bytes from `from` on, but those in [skipFrom, skipTo).
inline std::vector<std::size_t> fieldOffsets(std::size_t size, std::size_t skipFrom = 0, std::size_t skipTo = 0)
{
    std::vector<std::size_t> offsets;
    for (std::size_t at = 0; at + 4 <= size; at += 4)
        if (at < skipFrom || at >= skipTo)
            offsets.push_back(at);
    return offsets;
}

// Every hostile word in every field at `offsets` of the default block, one field at a time, then
// every 4-byte field at once in rotations; also a shorter (refused) and an over-long block. The
// module, prepared at the host rate in stereo, plays the hostile input on both channels: the output
// stays finite and within `bound`, every parameter read stays finite.
template <typename T>
void expectHostileBlocksStayFinite(const std::string& name, const std::vector<std::size_t>& offsets, double bound,
                                   float hostRate = 48000.0f)
{
    ovxHostileBlockRun how;
    how.input = hostileInput();
    how.channels = 2;
    how.rotateEveryField = true;
    how.words = hostileWords();
    how.hostRate = hostRate;
    ovxExpectHostileBlocksStayFinite<T, ovxQualityMode<T>>(name, offsets, bound, how);
}
// A module preset loaded over a playing module (tests/support/ovxModuleTestRig.h).
template <typename T>
using PresetLoadWhilePlaying = ovxPresetLoadWhilePlaying<T, ovxQualityMode<T>>;
}  // namespace effects_test
