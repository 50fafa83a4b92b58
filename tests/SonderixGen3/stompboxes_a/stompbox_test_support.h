// What every stomp-box test of this folder checks the same way: the preset block carried through a
// program chunk and a bank, the golden output through the chain in both engines, and a table of
// damaged blocks.
#pragma once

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
    Rig<T> rig(48000.0f);
    Module<T>* module = rig.template insert<Module<T>>(name);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(static_cast<int>(block.size()), module->presetDataSize());
    module->unprepare();
    ASSERT_TRUE(module->setPresetBlock(block.data(), static_cast<int>(block.size())));
    module->prepare();
    ASSERT_EQ(ovxPresetBlockOf(*module), block) << "the block is not stable through a prepare";

    const ovxBytes chunk = rig.programChunk();
    ASSERT_TRUE(rig.engine.loadEmptyPreset());
    ASSERT_EQ(rig.engine.getModuleCount(), 0);
    ASSERT_TRUE(rig.engine.setPreset(chunk.data(), static_cast<int>(chunk.size()), false));
    ASSERT_EQ(rig.engine.getModuleCount(), 1);
    EXPECT_EQ(ovxPresetBlockOf(*rig.engine.modules().back()), block) << "through the program chunk";
    EXPECT_EQ(rig.programChunk(), chunk);

    const int program = rig.engine.saveProgramToBank("Stomp boxes", 64, "Block", -1);
    ASSERT_GE(program, 0);
    ASSERT_TRUE(rig.engine.loadEmptyPreset());
    ASSERT_TRUE(rig.engine.selectBank(64));
    ASSERT_TRUE(rig.engine.loadProgram(program));
    ASSERT_EQ(rig.engine.getModuleCount(), 1);
    EXPECT_EQ(ovxPresetBlockOf(*rig.engine.modules().back()), block) << "through the bank";
}

// The values a damaged or hand-made preset may hold in a 32-bit field.
inline const std::vector<std::uint32_t>& hostileWords()
{
    static const std::vector<std::uint32_t> words = [] {
        auto bits = [](float f) {
            std::uint32_t u;
            std::memcpy(&u, &f, 4);
            return u;
        };
        return std::vector<std::uint32_t>{
            bits(std::numeric_limits<float>::quiet_NaN()), bits(std::numeric_limits<float>::infinity()),
            bits(-std::numeric_limits<float>::infinity()), bits(1e-40f), bits(1e30f), bits(-1e30f),
            bits(-FLT_MAX), bits(FLT_MAX), bits(-1.0f), bits(-1000.0f), bits(1000.0f), 0x7fffffffu, 0x80000001u,
            0xffffffffu, 2006u,
        };
    }();
    return words;
}

// Every hostile word in every field at `offsets` of the default block, one field at a time, then
// all fields at once; also a truncated and an over-long block. Each block goes into a module of
// build T through the core's preset operation, the module is prepared at the host rate and plays a
// pluck and a noise burst (peaks 0.8): the output stays finite and within `bound` (a damaged value
// is held to its control's range, so the bound is what the loudest settings give).
template <typename T>
void expectHostileBlocksStayFinite(const std::string& name, const std::vector<std::size_t>& offsets,
                                   double bound = 100.0, float hostRate = 48000.0f)
{
    Rig<T> rig(hostRate);
    const ovxBytes intact = ovxModuleBlobOf(*rig.template create<Module<T>>(name), OVX_PRESET_KIND_MODULE);
    std::vector<double> in = ovxTestSignals::pluck(82.4, 0.8, 48000.0, 2048);
    const std::vector<double> burst = ovxTestSignals::silenceThenBurst(0.8, 256, 2048);
    in.insert(in.end(), burst.begin(), burst.end());

    auto run = [&](const ovxBytes& blob, const std::string& label) {
        SCOPED_TRACE(label);
        auto module = rig.template create<Module<T>>(name);
        ASSERT_NE(module, nullptr);
        module->setModulePreset(blob.data(), static_cast<int>(blob.size()), OVX_PRESET_KIND_MODULE);
        module->prepare();
        const std::vector<T> out = ovxRunModule(*module, in);
        for (std::size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(static_cast<double>(out[i]))) << "sample " << i;
            ASSERT_LE(std::fabs(static_cast<double>(out[i])), bound) << "sample " << i;
        }
        // Every parameter read stays finite too.
        for (int id = 0; id < 512; ++id)
        {
            float f = 0.0f;
            if (module->getFloat(id, &f))
            {
                ASSERT_TRUE(std::isfinite(f)) << "parameter " << id;
            }
        }
        module->unprepare();
    };

    const std::vector<std::uint32_t>& words = hostileWords();
    for (std::size_t offset : offsets)
        for (std::size_t k = 0; k < words.size(); ++k)
        {
            ovxBytes blob = intact;
            std::memcpy(blob.data() + OVX_PRESET_HEADER_MODULE + offset, &words[k], 4);
            run(blob, "field at " + std::to_string(offset) + ", word " + std::to_string(k));
        }
    for (std::size_t k = 0; k < words.size(); ++k)
    {
        ovxBytes blob = intact;
        for (std::size_t offset : offsets)
            std::memcpy(blob.data() + OVX_PRESET_HEADER_MODULE + offset, &words[(k + offset / 4) % words.size()], 4);
        run(blob, "all fields hostile, rotation " + std::to_string(k));
    }
    run(ovxBytes(intact.begin(), intact.end() - 4), "four bytes short");

    // A shorter stored block is refused and says so: the module is left at its defaults (the bytes
    // without a default keep what they held), never at a mix of old and new settings.
    {
        SCOPED_TRACE("a shorter block is refused");
        const ovxBytes filled(intact.size() - OVX_PRESET_HEADER_MODULE, 0x11);
        auto module = rig.template create<Module<T>>(name);
        auto reference = rig.template create<Module<T>>(name);
        module->setPresetBlock(filled.data(), static_cast<int>(filled.size()));
        reference->setPresetBlock(filled.data(), static_cast<int>(filled.size()));
        reference->setPresetBlock(nullptr, 0);
        ovxBytes shorter = intact;
        shorter.resize(shorter.size() - 4);
        EXPECT_FALSE(module->setModulePreset(shorter.data(), static_cast<int>(shorter.size()), OVX_PRESET_KIND_MODULE));
        EXPECT_EQ(ovxPresetBlockOf(*module), ovxPresetBlockOf(*reference));
    }

    ovxBytes longer = intact;
    longer.insert(longer.end(), 256, 0xff);
    run(longer, "256 bytes too long");
}
}  // namespace stompbox_test
