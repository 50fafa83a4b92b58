// What the probes' command line sets up for a run: the factory banks the program changes read sit in
// the run's own folder, so that the banks a probe makes and the programs it saves (a player's
// set-up saved into a bank and loaded again) leave the build's data folder as the build laid it out.

#include "ovxProbeCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace
{
namespace fs = std::filesystem;

std::string contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}
}  // namespace

TEST(ProbeCommand, BanksARunMakesOrSavesIntoStayInTheRunsFolder)
{
    const fs::path data = fs::temp_directory_path() / ("ovx_probe_data_" + std::to_string(::getpid()));
    fs::create_directories(data / "banks");
    write(data / "banks" / "0.bank", "factory bank 0");
    write(data / "banks" / "1.bank", "factory bank 1");

    ovxReview::ProbeCommand command;
    command.data = data.string();
    command.copyFactoryBanks();
    const fs::path run = fs::path(ovxBenchInstallation::get().folder) / "banks";
    // The program changes find the factory banks.
    EXPECT_EQ(contents(run / "0.bank"), "factory bank 0");
    EXPECT_EQ(contents(run / "1.bank"), "factory bank 1");

    // A new bank, and a program saved over a factory bank, as the engine writes them.
    write(run / "64.bank", "the probe's bank");
    write(run / "1.bank", "a program saved into bank 1");

    EXPECT_EQ(namesIn(data / "banks"), (std::set<std::string>{"0.bank", "1.bank"}));
    EXPECT_EQ(contents(data / "banks" / "0.bank"), "factory bank 0");
    EXPECT_EQ(contents(data / "banks" / "1.bank"), "factory bank 1");
    fs::remove_all(data);
}
