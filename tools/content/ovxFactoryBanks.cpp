// The factory banks: programs described as chains of catalogue modules with their settings
// (tools/content/banks/*.programs), built in the program's own engine and written as the bank
// files "banks/<id>.bank" below the first bank id users may write. Every program's level is set
// by the generator: a synthesised guitar phrase through the mix-down engine comes out at one
// loudness, so that switching programs does not jump in level, with its peaks below -1 dBFS.
//
//   ovxFactoryBanks --data <data folder> --out <banks folder> --guide <file> <description>...
//
// The description language (one bank a file; % starts a comment):
//   bank <id> <name>          the bank's id (below the write-permission id) and name
//   program <name>            a new program; the modules that follow make its chain
//   module <name>             a catalogue module put last into the chain
//   set <id> <value>          a parameter of that module: on/off for a switch, else a number
//                             within the parameter's range
//   setint <id> <value>       a selector the module reads as a whole number (a channel)
//   impulse <file>            the module's impulse (a cabinet), relative to the impulse folder
//   about <text>              one line on the program for the user guide
//
// The guide lists each program with its line and its chain, every module named as the module
// chooser and its panel name it (its skin ini file in the data folder).

#include "convolver.h"
#include "ovxBankFile.h"
#include "ovxBenchInstallation.h"
#include "ovxFactoryPhrase.h"
#include "ovxModuleSkinInfo.h"
#include "ovxPaths.h"
#include "ovxSafeWrite.h"
#include "ovxStockParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr double kHighestPeak = 0.89;   // -1 dBFS before the output limiter

struct Setting
{
    enum class Kind { number, whole, onOff, text } kind;
    int id;
    float value;
    std::string text;
};

struct ModuleStep
{
    std::string name;
    std::vector<Setting> settings;
};

struct Program
{
    std::string name, about;
    std::vector<ModuleStep> chain;
};

struct Bank
{
    int id = -1;
    std::string name;
    std::vector<Program> programs;
};

std::string rest(std::istringstream& in)
{
    std::string text;
    std::getline(in, text);
    const std::size_t b = text.find_first_not_of(" \t");
    const std::size_t e = text.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
}

Bank parse(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error(path + ": cannot be read");
    Bank bank;
    std::string line;
    int number = 0;
    while (std::getline(file, line))
    {
        ++number;
        line = line.substr(0, line.find('%'));
        std::istringstream in(line);
        std::string keyword;
        if (!(in >> keyword))
            continue;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (keyword == "bank")
        {
            in >> bank.id;
            bank.name = rest(in);
        }
        else if (keyword == "program")
            bank.programs.push_back({rest(in), {}, {}});
        else if (bank.programs.empty())
            throw std::runtime_error(where + "\"" + keyword + "\" before the first program");
        else if (keyword == "about")
            bank.programs.back().about = rest(in);
        else if (keyword == "module")
            bank.programs.back().chain.push_back({rest(in), {}});
        else if (bank.programs.back().chain.empty())
            throw std::runtime_error(where + "\"" + keyword + "\" before the program's first module");
        else if (keyword == "set" || keyword == "setint")
        {
            Setting s{keyword == "set" ? Setting::Kind::number : Setting::Kind::whole, 0, 0.0f, {}};
            std::string value;
            if (!(in >> s.id >> value))
                throw std::runtime_error(where + keyword + " needs an id and a value");
            if (keyword == "set" && (value == "on" || value == "off"))
            {
                s.kind = Setting::Kind::onOff;
                s.value = value == "on" ? 1.0f : 0.0f;
            }
            else
                s.value = std::stof(value);
            bank.programs.back().chain.back().settings.push_back(s);
        }
        else if (keyword == "impulse")
            bank.programs.back().chain.back().settings.push_back(
                {Setting::Kind::text, OVX_PARAM_IMPULSE_NAME, 0.0f, rest(in)});
        else
            throw std::runtime_error(where + "unknown keyword \"" + keyword + "\"");
    }
    if (bank.id < 0 || bank.name.empty() || bank.programs.empty())
        throw std::runtime_error(path + ": a bank needs an id, a name and programs");
    if (static_cast<int>(bank.programs.size()) > OVX_MAX_PRESETS_IN_BANK)
        throw std::runtime_error(path + ": more programs than a bank holds");
    return bank;
}

// The chunk a player's engine writes back after loading these bytes.
std::vector<unsigned char> loadedAndWritten(const std::vector<unsigned char>& bytes, const Program& program)
{
    ovxFormatWrapperLive wrapper;
    ovxFactoryPhrase::Engine<float, 0> engine(&wrapper);
    if (!engine.setPreset(bytes.data(), static_cast<int>(bytes.size()), true))
        throw std::runtime_error(program.name + ": the engine does not load the program's chunk");
    unsigned char* chunk = nullptr;
    int size = 0;
    if (!engine.getPreset(&chunk, &size))
        throw std::runtime_error(program.name + ": the loaded chain gives no program chunk");
    std::vector<unsigned char> written(chunk, chunk + size);
    delete[] chunk;
    return written;
}

// The program as a chain in the real-time engine, its last module's output level at levelDb, as
// the engine holds it once loaded. A setting made in a module that already plays may leave bytes
// in its block that the module's preparation, which every load runs, writes otherwise: stored as
// set, the program would not write back the bank's bytes once a player or a host loaded it and
// saved it again. The bank holds what a load gives, and a program that still changes at a second
// load is refused.
std::vector<unsigned char> buildChunk(const Program& program, float levelDb)
{
    ovxFormatWrapperLive wrapper;
    ovxFactoryPhrase::Engine<float, 0> engine(&wrapper);
    for (const ModuleStep& step : program.chain)
    {
        const int index = engine.getStockIndex(step.name.c_str());
        if (index < 0)
            throw std::runtime_error(program.name + ": no module \"" + step.name + "\" in the catalogue");
        engine.insertModuleLast(index);
        Sn_miscCoreAccess* module = engine.modules().back();
        for (const Setting& s : step.settings)
        {
            // A number beyond its knob's range is a mistake of the description (a percentage
            // written for a knob of 0 to 10): the module would hold it at the range's end, a
            // setting the program's author never chose.
            if (s.kind == Setting::Kind::number && s.id >= 0 && s.id < OVX_STOCK_PARAMETER_COUNT)
            {
                const STOCK_PARAMETER& range = engine.stockParameters()[s.id];
                if (range.iType == OVX_PARAM_FLOAT && ovxHasMappableRange(range) &&
                    !(s.value >= range.fMin && s.value <= range.fMax))
                {
                    char text[160];
                    std::snprintf(text, sizeof text, " parameter %d set to %g, outside its range of %g to %g", s.id,
                                  static_cast<double>(s.value), static_cast<double>(range.fMin),
                                  static_cast<double>(range.fMax));
                    throw std::runtime_error(program.name + ": " + step.name + text);
                }
            }
            const bool taken = s.kind == Setting::Kind::text    ? module->setString(s.id, wxString::FromUTF8(s.text))
                               : s.kind == Setting::Kind::onOff ? module->setBool(s.id, s.value != 0.0f)
                               : s.kind == Setting::Kind::whole ? module->setInt(s.id, static_cast<int>(s.value))
                                                                : module->setFloat(s.id, s.value);
            if (!taken)
                throw std::runtime_error(program.name + ": " + step.name + " does not take parameter " +
                                         std::to_string(s.id));
        }
    }
    if (!engine.modules().empty())
        engine.modules().back()->setFloat(OVX_PARAM_MODULE_OUTPUT_LEVEL, levelDb);
    unsigned char* chunk = nullptr;
    int size = 0;
    if (!engine.getPreset(&chunk, &size))
        throw std::runtime_error(program.name + ": the chain gives no program chunk");
    const std::vector<unsigned char> set(chunk, chunk + size);
    delete[] chunk;
    const std::vector<unsigned char> loaded = loadedAndWritten(set, program);
    if (loadedAndWritten(loaded, program) != loaded)
        throw std::runtime_error(program.name + ": the program's chunk changes at every load");
    return loaded;
}
// The modules of a chain by the names the chooser shows, in chain order: "Compressor Pedal, Chorus".
std::string chainNames(const Program& program, const std::string& data)
{
    const wxString engineFolder = g_installationPath;
    g_installationPath = wxString::FromUTF8(data);
    std::string names;
    for (const ModuleStep& step : program.chain)
    {
        const ovxModuleSkinText shown = ovxReadModuleSkinText(wxString::FromUTF8(step.name), wxString(), wxString());
        if (!shown.opened)
        {
            g_installationPath = engineFolder;
            throw std::runtime_error(program.name + ": " + step.name + " has no skin ini file in " + data + "/skins");
        }
        names += (names.empty() ? "" : ", ") + std::string(ovxWithTrademarkSigns(shown.name).utf8_str());
    }
    g_installationPath = engineFolder;
    return names;
}
}  // namespace

int main(int argc, char** argv)
{
    std::string data, out, guide;
    std::vector<std::string> descriptions;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--data" && i + 1 < argc)
            data = argv[++i];
        else if (arg == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (arg == "--guide" && i + 1 < argc)
            guide = argv[++i];
        else
            descriptions.push_back(arg);
    }
    if (data.empty() || out.empty() || guide.empty())
    {
        std::fprintf(stderr, "usage: ovxFactoryBanks --data <data folder> --out <banks folder> --guide <file> <description>...\n");
        return 2;
    }
    ovxBenchInstallation::get().linkFactoryContent(data);
    std::sort(descriptions.begin(), descriptions.end());
    std::ostringstream text;
    text << "% Written by ovxFactoryBanks from the bank descriptions; not edited by hand.\n\n";
    try
    {
        for (const std::string& path : descriptions)
        {
            const Bank bank = parse(path);
            ovxBankRecords records;
            text << "## Bank " << bank.id << ": " << bank.name << "\n\n!columns 22 48 30\n| Program | What it is | Its chain |\n";
            for (std::size_t slot = 0; slot < bank.programs.size(); ++slot)
            {
                const Program& program = bank.programs[slot];
                // Two passes: measure at unity, then set the level that brings the phrase to the
                // target (the chain's gain barely depends on a level change after its last stage).
                // A clean program whose peaks would then pass kHighestPeak is held below it, a
                // little quieter than the rest, rather than clip before the output limiter.
                float level = 0.0f;
                std::vector<unsigned char> chunk = buildChunk(program, level);
                for (int pass = 0; pass < 3; ++pass)
                {
                    const ovxFactoryPhrase::Measure m = ovxFactoryPhrase::measure(chunk);
                    if (!m.finite)
                        throw std::runtime_error(program.name + ": the phrase does not come out finite");
                    float step = static_cast<float>(ovxFactoryPhrase::kTargetLoudnessDb - m.loudnessDb);
                    step = std::min(step, static_cast<float>(20.0 * std::log10(kHighestPeak / std::max(m.peak, 1e-9))));
                    if (std::fabs(step) < 0.05f)
                        break;
                    level = std::clamp(level + step, -60.0f, 32.0f);
                    chunk = buildChunk(program, level);
                }
                BANK_RECORD record{};
                record.header.iPresetID = static_cast<int32_t>(slot);
                ovxSetNameField(record.header.name, wxString::FromUTF8(program.name));
                record.header.iDataLength = static_cast<int32_t>(chunk.size());
                record.data = chunk;
                records.push_back(std::move(record));
                text << "| *" << program.name << "* | " << program.about << " | " << chainNames(program, data) << " |\n";
                std::printf("bank %d slot %zu %-28s level %+.1f dB\n", bank.id, slot, program.name.c_str(), level);
            }
            text << "\n";
            const std::vector<uint8_t> image =
                ovxBankImage(ovxMakeBankHeader(bank.id, wxString::FromUTF8(bank.name)), &records);
            const std::string file = out + "/" + std::to_string(bank.id) + ".bank";
            if (!ovxWriteFileSafely(wxString::FromUTF8(file), image.data(), image.size()))
                throw std::runtime_error(file + ": cannot be written");
        }
        std::ofstream(guide) << text.str();
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "ovxFactoryBanks: %s\n", e.what());
        return 1;
    }
    return 0;
}
