#pragma once
// The factory programs of a data folder as the probes play them: each program of every bank file,
// in bank order, with its bank, slot, name (UTF-8) and chunk. Not for the audio thread.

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
} // namespace ovxReview
