// SonderixVst.so on a first start after installing: its data folder is empty but for the skin, the
// plug-in fills it from the factory content beside it, and the host's program list is the first
// factory bank's. Every program of that bank is chosen the way a host chooses it and plays a guitar
// note through, in both engine builds; a peak above full scale reaches the host as it is, since
// the plug-in has no output limiter.

#include "ovxAllocGuard.h"
#include "ovxGuideSource.h"
#include "ovxVstTestHost.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>
#include <regex>
#include <string>
#include <thread>
#include <vector>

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

TEST_P(VstFactory, TheNamesAHostShowsAreAskedOnItsAudioThreadWithoutAllocating)
{
    // A host that shows the program playing, its list and the plug-in's names asks for them on its
    // audio thread, some every block: with the factory bank's programs, each answer is the one the
    // host shows, and nothing is allocated for it, after the program was chosen and after it was
    // renamed, the name set either way.
    const Bank bank = firstFactoryBank();
    ASSERT_GE(bank.id, 0) << "no bank description in " << OVX_BANK_DESCRIPTIONS;
    ASSERT_GE(bank.programs.size(), 2u);
    Instance plugin(library);
    ASSERT_NE(plugin.effect, nullptr);
    plugin.start();
    Block block(256);
    for (int i = 0; i < 50; ++i)
        block.run(plugin.effect, 0.25f);

    struct Query
    {
        std::string name;
        VstInt32 opcode;
        VstInt32 index;
        std::string answer;  // the text the host is given; unchecked when empty
    };
    const auto queriesFor = [&](const std::string& playing) {
        std::vector<Query> queries = {
            {"effGetProgramName", effGetProgramName, 0, playing.substr(0, 24)},
            {"effGetProductString", effGetProductString, 0, "Velkor Electronics Sonderix Gen 3.N"},
            {"effGetEffectName", effGetEffectName, 0, "Sonderix Gen 3.N"},
            {"effGetVendorString", effGetVendorString, 0, "Velkor Electronics"},
            {"effGetProgram", effGetProgram, 0, ""},
            {"effGetParamName", effGetParamName, 0, ""},
            {"effGetParamDisplay", effGetParamDisplay, 0, ""},
            {"effGetParamLabel", effGetParamLabel, 0, ""},
            {"effCanDo", effCanDo, 0, ""},
            {"effGetVstVersion", effGetVstVersion, 0, ""},
            {"getParameter", -1, 0, ""},
        };
        for (std::size_t k = 0; k < bank.programs.size(); ++k)
            queries.push_back({"effGetProgramNameIndexed " + std::to_string(k), effGetProgramNameIndexed,
                               static_cast<VstInt32>(k), bank.programs[k].substr(0, 24)});
        queries.push_back({"effGetProgramNameIndexed of a free slot", effGetProgramNameIndexed, 127, "<EMPTY>"});
        return queries;
    };
    const auto ask = [&](const Query& query, char* answer) {
        if (query.opcode < 0)
            (void)plugin.effect->getParameter(plugin.effect, query.index);
        else if (query.opcode == effCanDo)
            plugin.dispatch(effCanDo, 0, 0, const_cast<char*>("receiveVstEvents"));
        else
            plugin.dispatch(query.opcode, query.index, 0, answer);
    };

    const std::string renamed = "Renamed on the host's list";
    const struct
    {
        const char* how;
        std::function<void()> name;
        std::string playing;
    } namings[] = {
        {"chosen", [&] { plugin.dispatch(effSetProgram, 0, 1); }, bank.programs[1]},
        {"renamed", [&] { plugin.dispatch(effSetProgramName, 0, 0, const_cast<char*>(renamed.c_str())); }, renamed},
    };
    for (const auto& naming : namings)
    {
        SCOPED_TRACE(naming.how);
        naming.name();
        const std::vector<Query> queries = queriesFor(naming.playing);
        std::vector<std::size_t> allocations(queries.size());
        std::vector<std::string> answers(queries.size());
        std::thread audio([&] {
            // The thread's first calls, as a host's first block, before the watch.
            char first[256] = {};
            for (const Query& query : queries)
                ask(query, first);
            block.run(plugin.effect, 0.25f);
            for (int round = 0; round < 3; ++round)
                for (std::size_t i = 0; i < queries.size(); ++i)
                {
                    char answer[256] = {};
                    {
                        ovxAllocGuard guard;
                        ask(queries[i], answer);
                        allocations[i] += guard.allocations();
                    }
                    answers[i] = answer;
                    block.run(plugin.effect, 0.25f);
                }
        });
        audio.join();
        for (std::size_t i = 0; i < queries.size(); ++i)
        {
            EXPECT_EQ(allocations[i], 0u) << queries[i].name << ": the audio thread allocated";
            if (!queries[i].answer.empty())
            {
                EXPECT_EQ(answers[i], queries[i].answer) << queries[i].name;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, VstFactory, ::testing::Values(false, true), buildName);

// The user guide tells a player in a host that the plug-in runs without the output limiter, which
// the standalone program always has on: a chain that plays its input as it is (the empty program of
// a free slot) gives the host a peak above full scale, where the limiter would hold it at 0.75.
TEST_P(VstFactory, APeakAboveFullScaleReachesTheHostAsTheGuideSays)
{
    const std::string chapter = ovxGuideSection("# The plug-in in a host");
    ASSERT_FALSE(chapter.empty());
    EXPECT_NE(chapter.find("the plug-in runs without the output limiter"), std::string::npos)
        << "the guide's chapter on the plug-in does not say it has no limiter";

    Instance plugin(library);
    ASSERT_NE(plugin.effect, nullptr);
    plugin.start();
    plugin.dispatch(effSetProgram, 0, 127);
    ASSERT_EQ(plugin.text(effGetProgramNameIndexed, 127), "<EMPTY>");
    Block block(256);
    for (int i = 0; i < 100; ++i)
        block.run(plugin.effect, 1.2f);
    for (const auto& channel : block.out)
        EXPECT_NEAR(channel.back(), 1.2f, 1e-3f) << "the output is not the chain's as it is";
}
