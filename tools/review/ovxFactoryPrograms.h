#pragma once
// The factory programs of a data folder as the probes play them: each program of every bank file,
// in bank order, with its bank, slot, name (UTF-8) and chunk. Not for the audio thread.

#include "Snd3Catalogue.h"
#include "ovxBankFile.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ovxReview
{
struct FactoryProgram
{
    int bank, slot;
    std::string name;
    std::vector<unsigned char> chunk;
};

inline std::vector<FactoryProgram> factoryPrograms(const std::string& data)
{
    std::map<int, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(data) / "banks"))
        if (entry.path().extension() == ".bank")
            files[std::stoi(entry.path().stem().string())] = entry.path().string();
    std::vector<FactoryProgram> out;
    for (const auto& [bank, path] : files)
    {
        ovxBankReader reader(wxString::FromUTF8(path));
        BANK_HEADER header;
        if (reader.open(header) != ovxBankReader::Open::ok)
            continue;
        PRESET_HEADER record;
        for (int slot = 0; reader.next(record); ++slot)
        {
            std::vector<uint8_t> bytes;
            if (!reader.readData(bytes))
                break;
            out.push_back({bank, slot, std::string(ovxGetNameField(record.name).utf8_str()), {bytes.begin(), bytes.end()}});
        }
    }
    return out;
}

// What a probe plays, as its command line names it: a module of the catalogue, or a factory
// program with its chunk.
struct ProbeTarget
{
    std::string name;  // a module's, or a program's label "bank/slot:name"
    const std::vector<unsigned char>* chunk = nullptr;   // a program's
};

// With `programs`, the programs of `all` whose label holds one of `names` (every one where none is
// given), in bank order; else the modules `names` (the whole catalogue where none is given).
inline std::vector<ProbeTarget> probeTargets(bool programs, const std::vector<FactoryProgram>& all,
                                             const std::vector<std::string>& names)
{
    std::vector<ProbeTarget> targets;
    if (!programs)
    {
        for (const std::string& m : names.empty() ? snd3ModuleNames() : names)
            targets.push_back({m, nullptr});
        return targets;
    }
    for (const auto& p : all)
    {
        const std::string name = std::to_string(p.bank) + "/" + std::to_string(p.slot) + ":" + p.name;
        bool wanted = names.empty();
        for (const std::string& m : names)
            wanted = wanted || name.find(m) != std::string::npos;
        if (wanted)
            targets.push_back({name, &p.chunk});
    }
    return targets;
}
} // namespace ovxReview
