// SonderixVst.so on a first start after installing: its data folder is empty but for the skin, the
// plug-in fills it from the factory content beside it, and the host's program list is the first
// factory bank's. Every program of that bank is chosen the way a host chooses it and plays a guitar
// note through, in both engine builds.

#include "ovxVstTestHost.h"

#include <cmath>
#include <fstream>
#include <numbers>
#include <regex>

using namespace ovxvst;

namespace
{
Installation& installation()
{
    static Installation instance(true);
    return instance;
}

struct Bank
{
    int id = -1;
    std::vector<std::string> programs;
};

// The first factory bank as its description names it (the lowest bank id among the descriptions).
Bank firstFactoryBank()
{
    Bank first;
    for (const auto& entry : std::filesystem::directory_iterator(OVX_BANK_DESCRIPTIONS))
    {
        if (entry.path().extension() != ".programs")
            continue;
        std::ifstream in(entry.path());
        Bank bank;
        static const std::regex bankLine(R"(^bank (\d+) .*)"), programLine(R"(^program (.+?)\s*$)");
        std::smatch m;
        for (std::string line; std::getline(in, line);)
            if (std::regex_match(line, m, bankLine))
                bank.id = std::stoi(m[1]);
            else if (std::regex_match(line, m, programLine))
                bank.programs.push_back(m[1]);
        if (bank.id >= 0 && (first.id < 0 || bank.id < first.id))
            first = bank;
    }
    return first;
}

struct VstFactory : ::testing::TestWithParam<bool>
{
    VstFactory()
    {
        installation().setQualityMode(GetParam());
        installation().mark();
    }
    PluginLibrary library;
};

// A plucked note's worth of a decaying 110 Hz tone through the plug-in; the output's peak, or NaN
// when a sample was not finite.
double playNote(AEffect* effect)
{
    constexpr int kFrames = 256;
    std::vector<float> in(kFrames), out[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {out[0].data(), out[1].data()};
    double peak = 0.0;
    for (int block = 0, n = 0; block < 150; ++block)
    {
        for (float& v : in)
        {
            const double t = n++ / 48000.0;
            v = static_cast<float>(0.3 * std::exp(-2.0 * t) * std::sin(2.0 * std::numbers::pi * 110.0 * t));
        }
        effect->processReplacing(effect, inputs, outputs, kFrames);
        for (const auto& channel : out)
            for (float v : channel)
            {
                if (!std::isfinite(v))
                    return std::nan("");
                peak = std::max(peak, static_cast<double>(std::fabs(v)));
            }
    }
    return peak;
}

std::string buildName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "MixDown" : "RealTime";
}
}  // namespace

TEST_P(VstFactory, TheHostsProgramListIsTheFirstFactoryBankAndEveryProgramPlays)
{
    const Bank bank = firstFactoryBank();
    ASSERT_GE(bank.id, 0) << "no bank description in " << OVX_BANK_DESCRIPTIONS;
    ASSERT_FALSE(bank.programs.empty());

    Instance plugin(library);
    ASSERT_NE(plugin.effect, nullptr);
    plugin.start();
    EXPECT_TRUE(std::filesystem::exists(installation().dir() + "/banks/" + std::to_string(bank.id) + ".bank"))
        << "the factory banks were not given to the fresh data folder";

    for (std::size_t k = 0; k < bank.programs.size(); ++k)
    {
        const std::string& name = bank.programs[k];
        SCOPED_TRACE(name);
        // Hosts show at most 24 characters of a program name.
        EXPECT_EQ(plugin.text(effGetProgramNameIndexed, static_cast<VstInt32>(k)), name.substr(0, 24));
        if (k > 0)
            plugin.dispatch(effSetProgram, 0, static_cast<VstIntPtr>(k));
        EXPECT_EQ(plugin.dispatch(effGetProgram), static_cast<VstIntPtr>(k));
        EXPECT_EQ(plugin.text(effGetProgramName), name.substr(0, 24));
        const double peak = playNote(plugin.effect);
        EXPECT_TRUE(std::isfinite(peak));
        EXPECT_GT(peak, 0.01) << "the program plays nothing";
        EXPECT_LE(peak, 1.0);
    }
    // Past the bank's programs the list shows free slots.
    EXPECT_EQ(plugin.text(effGetProgramNameIndexed, static_cast<VstInt32>(bank.programs.size())), "<EMPTY>");
}

INSTANTIATE_TEST_SUITE_P(Builds, VstFactory, ::testing::Values(false, true), buildName);
