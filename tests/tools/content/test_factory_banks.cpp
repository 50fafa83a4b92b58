// The factory banks the build writes: every bank lies below the first bank users may write, reads
// whole, and every program loads in both engines; a synthesised guitar phrase through each program
// in the mix-down engine comes out finite, below full scale before the output limiter, and within
// 3 dB of its bank's median loudness, so that switching programs does not jump in level. Every
// amp model of the catalogue plays in factory programs, and every program of the Pedalboard bank
// plays its pedals into an amp. A program whose name says clean plays clean: a held low E and a
// high lead note keep their harmonics below 3 % of the fundamental at a normal pick and 1 % at a
// soft one, where distortion starts to be heard on a single note. Every program falls silent
// after the player stops.

#include "Snd3Catalogue.h"
#include "ovxBankFile.h"
#include "ovxFactoryPhrase.h"
#include "ovxReview.h"
#include "ovxTestModules.h"
#include "ovxVstInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace
{
const std::string kData = std::string(OVX_TEST_BINARY_DIR) + "/bin/data";
constexpr int kWritePermissionBankId = 64;

struct FactoryProgram
{
    std::string name;
    std::vector<unsigned char> chunk;
};

std::vector<FactoryProgram> programsOf(const std::string& path)
{
    ovxBankReader reader(wxString::FromUTF8(path));
    BANK_HEADER header;
    EXPECT_EQ(reader.open(header), ovxBankReader::Open::ok) << path;
    std::vector<FactoryProgram> programs;
    PRESET_HEADER record;
    while (reader.next(record))
    {
        FactoryProgram p{ovxGetNameField(record.name).ToStdString(), {}};
        std::vector<uint8_t> data;
        EXPECT_TRUE(reader.readData(data));
        p.chunk.assign(data.begin(), data.end());
        programs.push_back(p);
    }
    EXPECT_FALSE(reader.damaged()) << path;
    return programs;
}

// Every program of every factory bank, with its bank's file name; how many there were.
template <typename tVISIT>
int forEveryProgram(tVISIT&& visit)
{
    int programs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kData + "/banks"))
    {
        if (entry.path().extension() != ".bank")
            continue;
        for (const FactoryProgram& program : programsOf(entry.path().string()))
        {
            ++programs;
            visit(entry.path().filename().string(), program);
        }
    }
    return programs;
}

class FactoryBanks : public ::testing::Test
{
protected:
    ovxTestInstallation installation;
    void SetUp() override { installation.linkFactoryContent(); }
};

TEST_F(FactoryBanks, EveryProgramLoadsPlaysFiniteUnclippedAndAtTheBanksLoudness)
{
    int banks = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kData + "/banks"))
    {
        const std::string stem = entry.path().stem().string();
        if (entry.path().extension() != ".bank")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++banks;
        EXPECT_LT(std::stoi(stem), kWritePermissionBankId) << "a factory bank where users save";
        const std::vector<FactoryProgram> programs = programsOf(entry.path().string());
        ASSERT_FALSE(programs.empty());
        std::vector<double> loudness;
        for (const FactoryProgram& program : programs)
        {
            SCOPED_TRACE(program.name);
            ovxFormatWrapperLive wrapper;
            ovxFactoryPhrase::Engine<float, 0> realTime(&wrapper);
            EXPECT_TRUE(realTime.setPreset(program.chunk.data(), static_cast<int>(program.chunk.size()), true));
            EXPECT_FALSE(realTime.modules().empty());
            const ovxFactoryPhrase::Measure m = ovxFactoryPhrase::measure(program.chunk);
            ASSERT_TRUE(m.loaded);
            EXPECT_TRUE(m.finite);
            EXPECT_LT(m.peak, 1.0) << "clips before the limiter";
            std::printf("%-14s %-28s loudness %6.1f dB, peak %5.2f\n", entry.path().filename().c_str(),
                        program.name.c_str(), m.loudnessDb, m.peak);
            loudness.push_back(m.loudnessDb);
        }
        std::vector<double> sorted = loudness;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
        const double median = sorted[sorted.size() / 2];
        for (std::size_t i = 0; i < loudness.size(); ++i)
            EXPECT_NEAR(loudness[i], median, 3.0) << programs[i].name;
    }
    EXPECT_GT(banks, 0) << "the build wrote no factory bank";
}
// A plug-in host shows a program's name in a field of 24 bytes: a longer name reaches the host's
// program list cut (a 25-character name lost its last letter).
TEST_F(FactoryBanks, EveryProgramsNameFitsTheFieldAHostShowsItIn)
{
    int programs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kData + "/banks"))
    {
        if (entry.path().extension() != ".bank")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        for (const FactoryProgram& program : programsOf(entry.path().string()))
        {
            ++programs;
            EXPECT_FALSE(program.name.empty());
            EXPECT_LE(program.name.size(), static_cast<std::size_t>(kVstMaxProgNameLen)) << program.name;
        }
    }
    EXPECT_GT(programs, 0) << "the build wrote no factory program";
}

// The chunk an engine writes after loading `chunk`.
template <typename Engine>
std::vector<unsigned char> writtenBack(Engine& engine, const std::vector<unsigned char>& chunk)
{
    EXPECT_TRUE(engine.setPreset(chunk.data(), static_cast<int>(chunk.size()), true));
    unsigned char* bytes = nullptr;
    int size = 0;
    EXPECT_TRUE(engine.getPreset(&bytes, &size));
    std::vector<unsigned char> written(bytes, bytes + size);
    delete[] bytes;
    return written;
}

// A program loaded and saved again unedited, into the player's own bank or as the chunk of a
// host's session, is the program the bank holds, byte for byte: in either engine, and through the
// chunk one engine writes loaded into the other. "Three-Path Clean" was stored with amp_01's tube
// path low pass where the clean gain had moved it (4700 Hz), which every load sets back to where
// the tube gain puts it (2500 Hz): its chunk written back was not the bank's.
TEST_F(FactoryBanks, EveryProgramWritesBackTheBytesItWasLoadedFrom)
{
    const int programs = forEveryProgram([](const std::string& bank, const FactoryProgram& program) {
        ovxFormatWrapperLive wrapper;
        ovxFactoryPhrase::Engine<float, 0> realTime(&wrapper);
        ovxFactoryPhrase::Engine<double, 1> mixDown(&wrapper);
        const std::vector<unsigned char> fromRealTime = writtenBack(realTime, program.chunk);
        const std::vector<unsigned char> fromMixDown = writtenBack(mixDown, program.chunk);
        const struct
        {
            const char* path;
            std::vector<unsigned char> bytes;
        } cases[] = {
            {"the real-time engine", fromRealTime},
            {"the mix-down engine", fromMixDown},
            {"the real-time engine, from the mix-down engine's chunk", writtenBack(realTime, fromMixDown)},
            {"the mix-down engine, from the real-time engine's chunk", writtenBack(mixDown, fromRealTime)},
        };
        for (const auto& c : cases)
        {
            const auto apart = std::mismatch(c.bytes.begin(), c.bytes.end(), program.chunk.begin(), program.chunk.end());
            EXPECT_TRUE(c.bytes == program.chunk)
                << bank << " " << program.name << ": written back by " << c.path << " in " << c.bytes.size()
                << " bytes against the bank's " << program.chunk.size() << ", apart from byte "
                << (apart.first - c.bytes.begin());
        }
    });
    EXPECT_GT(programs, 0) << "the build wrote no factory program";
}

// The THD of a sine of `frequency` at `levelDb` dBFS peak held through the program's chain without
// its time effects, in the mix-down engine the banks are levelled in: the harmonics up to the 12th
// (below 20 kHz) from half a second on, against the fundamental.
double heldNoteThd(const FactoryProgram& program, double frequency, double levelDb)
{
    ovxFormatWrapperLive wrapper;
    ovxFactoryPhrase::Engine<double, 1> engine(&wrapper);
    EXPECT_TRUE(engine.setPreset(program.chunk.data(), static_cast<int>(program.chunk.size()), true));
    engine.removeTimeEffects();
    engine.finishRamps();
    constexpr std::size_t kFrom = 24000, kAnalysed = 16384;
    const std::vector<double> in =
        ovxTestSignals::sine(frequency, std::pow(10.0, levelDb / 20.0), ovxFactoryPhrase::kRate, kFrom + kAnalysed);
    const std::vector<double> out = engine.play(in);
    const double fundamental = ovxReview::componentAmplitude(out, kFrom, kAnalysed, frequency);
    double harmonics = 0;
    for (int k = 2; k <= 12 && k * frequency < 20000.0; ++k)
        harmonics += std::pow(ovxReview::componentAmplitude(out, kFrom, kAnalysed, k * frequency), 2);
    return std::sqrt(harmonics) / std::max(fundamental, 1e-12);
}

TEST_F(FactoryBanks, CleanProgramsPlayCleanAtANormalAndASoftPick)
{
    struct Pick
    {
        const char* name;
        double levelDb, highestThd;
    };
    const Pick picks[] = {{"normal", -18.0, 0.03}, {"soft", -30.0, 0.01}};
    const struct
    {
        const char* name;
        double frequency;
    } notes[] = {{"open low E", 82.41}, {"high lead note", 659.26}};
    const std::regex clean("clean|jazz|glass", std::regex::icase);
    int cleanPrograms = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kData + "/banks"))
    {
        if (entry.path().extension() != ".bank")
            continue;
        for (const FactoryProgram& program : programsOf(entry.path().string()))
        {
            if (!std::regex_search(program.name, clean))
                continue;
            ++cleanPrograms;
            for (const auto& note : notes)
                for (const Pick& pick : picks)
                {
                    const double thd = heldNoteThd(program, note.frequency, pick.levelDb);
                    EXPECT_LT(thd, pick.highestThd) << entry.path().filename().string() << " " << program.name << ": the "
                                                    << note.name << " at a " << pick.name << " pick plays with "
                                                    << 100.0 * thd << " % THD";
                }
        }
    }
    EXPECT_GT(cleanPrograms, 10) << "the banks hold fewer clean programs than they did";
}
// A player who stops playing hears the program's echoes and reverb die away: 20 s after the
// factory phrase every program, in either engine, has fallen more than 60 dB below the loudest
// the phrase played through it. An echo whose repeats came back at full level (its feedback at
// the top of its range) rang on 7 to 12 dB below it, half a minute and longer.
TEST_F(FactoryBanks, EveryProgramFallsSilentAfterThePlayerStops)
{
    constexpr double kFallenDb = -60.0;
    constexpr int kSilenceSeconds = 20;
    std::vector<double> in = ovxFactoryPhrase::phrase();
    const std::size_t phraseEnd = in.size();
    in.resize(in.size() + kSilenceSeconds * ovxFactoryPhrase::kRate, 0.0);
    const std::size_t lastSecond = in.size() - ovxFactoryPhrase::kRate;
    // The last second's peak over the phrase's, in dB.
    auto fallenDb = [&](auto& engine, const FactoryProgram& program) {
        EXPECT_TRUE(engine.setPreset(program.chunk.data(), static_cast<int>(program.chunk.size()), true));
        engine.finishRamps();
        std::vector<double> right;
        const std::vector<double> left = engine.play(in, &right);
        double loudest = 0, last = 0;
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            double& peak = i < phraseEnd ? loudest : last;
            if (i < phraseEnd || i >= lastSecond)
                peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        }
        return 20.0 * std::log10(std::max(last, 1e-30) / std::max(loudest, 1e-30));
    };
    const int programs = forEveryProgram([&](const std::string& bank, const FactoryProgram& program) {
        ovxFormatWrapperLive wrapper;
        ovxFactoryPhrase::Engine<float, 0> realTime(&wrapper);
        ovxFactoryPhrase::Engine<double, 1> mixDown(&wrapper);
        const double realTimeDb = fallenDb(realTime, program), mixDownDb = fallenDb(mixDown, program);
        EXPECT_LT(realTimeDb, kFallenDb) << bank << " " << program.name << ": " << kSilenceSeconds
                                         << " s after the player stopped it still sounds " << realTimeDb
                                         << " dB from its loudest (real-time engine)";
        EXPECT_LT(mixDownDb, kFallenDb) << bank << " " << program.name << ": " << kSilenceSeconds
                                        << " s after the player stopped it still sounds " << mixDownDb
                                        << " dB from its loudest (mix-down engine)";
    });
    EXPECT_GT(programs, 0) << "the build wrote no factory program";
}
TEST_F(FactoryBanks, EveryAmpModelHasFactoryProgramsAndEveryPedalboardProgramAnAmp)
{
    ovxModuleCoreList catalogue;
    snd3RegisterModules(catalogue);
    std::map<std::string, int> programsOfAmp;
    for (const MODULE_CORE_INFO& record : catalogue)
        if (record.category == OVX_CATEGORY_AMPS && record.createRealtime != nullptr)
            programsOfAmp[record.name.ToStdString()] = 0;
    ASSERT_GE(programsOfAmp.size(), 21u);
    int pedalboards = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kData + "/banks"))
    {
        if (entry.path().extension() != ".bank")
            continue;
        const bool pedalboard = entry.path().stem() == "0";
        for (const FactoryProgram& program : programsOf(entry.path().string()))
        {
            SCOPED_TRACE(entry.path().filename().string() + " " + program.name);
            ovxFormatWrapperLive wrapper;
            ovxFactoryPhrase::Engine<float, 0> engine(&wrapper);
            ASSERT_TRUE(engine.setPreset(program.chunk.data(), static_cast<int>(program.chunk.size()), true));
            int amps = 0;
            for (Sn_miscCoreAccess* module : engine.modules())
            {
                const auto amp = programsOfAmp.find(module->moduleName());
                if (amp != programsOfAmp.end())
                {
                    ++amp->second;
                    ++amps;
                }
            }
            if (pedalboard)
            {
                ++pedalboards;
                EXPECT_GE(amps, 1) << "a pedalboard program with no amp";
            }
        }
    }
    EXPECT_GT(pedalboards, 0) << "no Pedalboard bank";
    for (const auto& [amp, programs] : programsOfAmp)
    {
        std::printf("%-24s %d factory programs\n", amp.c_str(), programs);
        EXPECT_GE(programs, 2) << amp << " has no clean and driven factory programs";
    }
}
}  // namespace
