// A factory program whose chunk has a module record with a damaged length, as a disk, a copy or a
// host's project file can leave it: the program loads with every stored module and its settings,
// the damaged module read up to where its settings end (or, where they are cut or the length runs
// past the chunk's end, at its defaults), a box and a trace row say so, and the chain plays what
// the undamaged program plays (with that module at its defaults), in both engines. An undamaged
// chunk loads as before, without a word.

#include "ovxBankFile.h"
#include "ovxDspInstances.h"
#include "ovxModuleTestRig.h"
#include "ovxPresetManager.h"
#include "ovxTestSignals.h"
#include "ovxTraceCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
template <typename T>
class DamagedProgramRecords : public ::testing::Test
{
};
TYPED_TEST_SUITE(DamagedProgramRecords, ovxSampleTypes);

template <typename T>
constexpr int kQuality = std::is_same_v<T, double> ? 1 : 0;

// The chunk of a factory program, as its bank holds it.
ovxBytes factoryProgram(int bank, int slot)
{
    ovxBankReader reader(wxString(OVX_TEST_BINARY_DIR) + "/bin/data/banks/" + wxString::Format("%d.bank", bank));
    BANK_HEADER header;
    EXPECT_EQ(reader.open(header), ovxBankReader::Open::ok) << "the factory banks are missing";
    PRESET_HEADER record;
    for (int at = 0; reader.next(record); ++at)
    {
        std::vector<uint8_t> bytes;
        if (!reader.readData(bytes))
            break;
        if (at == slot)
            return ovxBytes(bytes.begin(), bytes.end());
    }
    ADD_FAILURE() << "no program " << slot << " in bank " << bank;
    return {};
}

// The offsets of a chunk's records, as stored.
std::vector<std::size_t> recordOffsets(const ovxBytes& b)
{
    std::vector<std::size_t> at;
    std::size_t offset = 76 + 16 * static_cast<std::size_t>(std::max(ovxIntAt(b, 72), 0));
    while (offset + 40 <= b.size())
    {
        at.push_back(offset);
        offset += 40 + static_cast<std::size_t>(ovxIntAt(b, offset + 36));
    }
    return at;
}

// The chunk's records in another order (indexes into its records), with no MIDI map, whose
// entries name chain positions.
ovxBytes reordered(const ovxBytes& chunk, const std::vector<std::size_t>& order)
{
    const std::vector<std::size_t> at = recordOffsets(chunk);
    ovxBytes b(chunk.begin(), chunk.begin() + 76);
    ovxPutInt(b, 72, 0);
    for (std::size_t i : order)
    {
        const std::size_t end = i + 1 < at.size() ? at[i + 1] : chunk.size();
        b.insert(b.end(), chunk.begin() + static_cast<std::ptrdiff_t>(at[i]),
                 chunk.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return b;
}

std::size_t recordSize(const ovxBytes& b, std::size_t at) { return 40 + static_cast<std::size_t>(ovxIntAt(b, at + 36)); }

double peakDb(const std::vector<float>& x)
{
    float peak = 0;
    for (float v : x)
        peak = std::max(peak, std::fabs(v));
    return peak > 0 ? 20.0 * std::log10(peak) : -300.0;
}

// What a fresh engine holds and plays after the chunk: a plucked note at 110 Hz, one second in
// blocks of 256 at 48 kHz. `reset` names chain positions set to their defaults after the load, as
// the loader sets a module whose settings are lost.
struct Loaded
{
    bool accepted = false;
    std::vector<std::string> names;
    ovxBytes chunk;  // as the engine writes it back
    std::vector<std::vector<float>> out;
    std::vector<std::string> boxes;
    int realignedRows = 0;
    int screwedRows = 0;
};

template <typename T>
Loaded loadAndPlay(const ovxBytes& chunk, const std::vector<std::size_t>& reset = {})
{
    ovxModuleRig<T, kQuality<T>> rig(48000.0f);
    rig.installation.linkFactoryContent();
    rig.boxes.clear();
    Loaded loaded;
    {
        ovxTraceCapture traces;
        loaded.accepted = rig.engine.setPreset(chunk.data(), static_cast<int>(chunk.size()), false);
        loaded.realignedRows = traces.count("where the next record starts.");
        loaded.screwedRows = traces.count("Preset may be screwed.");
    }
    for (const auto& box : rig.boxes.boxes())
        loaded.boxes.push_back(box.text);
    for (std::size_t position : reset)
    {
        auto* module = rig.engine.modules().at(position);
        module->unprepare();
        module->resetModulePreset();
        module->prepare();
    }
    for (auto* module : rig.engine.modules())
        loaded.names.emplace_back(module->moduleName());
    loaded.chunk = rig.programChunk();
    rig.engine.finishRamps();
    const std::vector<double> note = ovxTestSignals::pluckedString(110.0, 0.25, 48000, 48000);
    loaded.out = rig.play(note, note, 256, false);
    return loaded;
}

// The first sample at which two outputs part, -1 where they are the same bits.
long firstDifference(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    for (std::size_t c = 0; c < a.size(); ++c)
        for (std::size_t i = 0; i < a[c].size(); ++i)
            if (std::memcmp(&a[c][i], &b[c][i], sizeof(float)) != 0)
                return static_cast<long>(i);
    return -1;
}

std::string realignedBox(int number)
{
    return "Preset information may be corrupt.\nThe stored size of module number " + std::to_string(number) +
           " is wrong.\nIts settings and the modules after it have been read where they stand.";
}
std::string resetBox(int number)
{
    return "Preset information may be corrupt.\nThe settings for module number " + std::to_string(number) +
           "\nhave been reset to default values.";
}

struct Damage
{
    const char* what;
    ovxBytes undamaged;                       // the chunk before the damage
    std::function<void(ovxBytes&)> damage;
    std::vector<std::size_t> reset;          // positions the loader sets to their defaults
    std::vector<std::string> boxes;
    int realignedRows;
};
}  // namespace

TYPED_TEST(DamagedProgramRecords, LoadEveryStoredModuleAndPlayWithinTheirSettings)
{
    using T = TypeParam;
    // "Clean Chorus Room": compressor_simple, chorus, amp_06, convolver, reverb_2.
    const ovxBytes program = factoryProgram(0, 0);
    const std::vector<std::size_t> at = recordOffsets(program);
    ASSERT_EQ(at.size(), 5u);
    const std::size_t first = at[0], reverb = at[4];
    const int firstLength = ovxIntAt(program, first + 36);
    const int reverbLength = ovxIntAt(program, reverb + 36);
    const int chorusRecord = static_cast<int>(recordSize(program, at[1]));
    const int ampRecord = static_cast<int>(recordSize(program, at[2]));
    const int toTheEnd = static_cast<int>(program.size() - first - 40);

    // The reverb between the compressor and the chorus, and a split of two empty branches after
    // the compressor (its splitters and merge from a chain the merge was put into).
    const ovxBytes reverbSecond = reordered(program, {0, 4, 1, 2, 3});
    ovxBytes split;
    {
        ovxModuleRig<T, kQuality<T>> rig(48000.0f);
        rig.installation.linkFactoryContent();
        ASSERT_TRUE(rig.engine.setPreset(program.data(), static_cast<int>(program.size()), false));
        rig.insert("utl_splitter_merge");
        split = reordered(rig.programChunk(), {0, 5, 6, 7, 1, 2, 3, 4});
    }
    const std::vector<std::size_t> splitAt = recordOffsets(split);
    ASSERT_EQ(splitAt.size(), 8u);
    const int group = static_cast<int>(recordSize(split, splitAt[1]) + recordSize(split, splitAt[2]) +
                                       recordSize(split, splitAt[3]));
    const std::size_t secondOfReverbSecond = recordOffsets(reverbSecond)[1];

    auto length = [](std::size_t record, int value) {
        return [record, value](ovxBytes& b) { ovxPutInt(b, record + 36, value); };
    };
    const std::vector<Damage> cases = {
        {"the first record 1 byte too long", program, length(first, firstLength + 1), {}, {realignedBox(1)}, 1},
        {"the first record too long by the record after it", program, length(first, firstLength + chorusRecord), {},
         {realignedBox(1)}, 1},
        {"the first record too long by two records", program, length(first, firstLength + chorusRecord + ampRecord),
         {}, {realignedBox(1)}, 1},
        {"the first record to the chunk's end", program, length(first, toTheEnd), {}, {realignedBox(1)}, 1},
        {"the first record past the chunk's end", program, length(first, toTheEnd + 1000), {0}, {resetBox(1)}, 1},
        {"the first record 1 byte short", program, length(first, firstLength - 1), {}, {realignedBox(1)}, 1},
        {"the first record half its length", program, length(first, firstLength / 2), {}, {realignedBox(1)}, 1},
        {"the first record of length 0", program, length(first, 0), {}, {realignedBox(1)}, 1},
        {"the first record of the largest length", program, length(first, 0x7FFFFFFF), {0}, {resetBox(1)}, 1},
        {"the first record of length 0 and the reverb 1 byte short", program,
         [&](ovxBytes& b) {
             ovxPutInt(b, first + 36, 0);
             ovxPutInt(b, reverb + 36, reverbLength - 1);
         },
         {}, {realignedBox(1), realignedBox(5)}, 2},
        // The last record: past the end it is set to its defaults, as before; short, it is read whole.
        {"the last record 1 byte too long", program, length(reverb, reverbLength + 1), {4}, {resetBox(5)}, 0},
        {"the last record 1 byte short", program, length(reverb, reverbLength - 1), {}, {realignedBox(5)}, 1},
        {"the last record of length 0", program, length(reverb, 0), {}, {realignedBox(5)}, 1},
        // The reverb's blob cut after its switch words, its lengths still the whole blob's: what
        // follows is the chorus's record, which it swallowed and played 32 dB over.
        {"the reverb cut to its switch words before the chorus", reverbSecond,
         [&](ovxBytes& b) {
             b.erase(b.begin() + static_cast<std::ptrdiff_t>(secondOfReverbSecond + 48),
                     b.begin() + static_cast<std::ptrdiff_t>(secondOfReverbSecond + 40 + reverbLength));
         },
         {1}, {resetBox(2)}, 1},
        {"the compressor swallowing a splitter group", split,
         length(splitAt[0], ovxIntAt(split, splitAt[0] + 36) + group), {}, {realignedBox(1)}, 1},
        {"the compressor swallowing a splitter group and the chorus", split,
         length(splitAt[0], ovxIntAt(split, splitAt[0] + 36) + group + static_cast<int>(recordSize(split, splitAt[4]))),
         {}, {realignedBox(1)}, 1},
    };

    // The undamaged chunks load as written, without a word.
    for (const ovxBytes* undamaged : std::vector<const ovxBytes*>{&program, &reverbSecond, &split})
    {
        const Loaded as = loadAndPlay<T>(*undamaged);
        EXPECT_TRUE(as.accepted);
        EXPECT_EQ(recordOffsets(as.chunk).size(), recordOffsets(*undamaged).size());
        EXPECT_TRUE(as.boxes.empty());
        EXPECT_EQ(as.screwedRows, 0);
        EXPECT_GT(peakDb(as.out[0]), -40.0) << "the program plays nothing";
    }

    for (const Damage& c : cases)
    {
        SCOPED_TRACE(c.what);
        ovxBytes damaged = c.undamaged;
        c.damage(damaged);
        const Loaded expected = loadAndPlay<T>(c.undamaged, c.reset);
        const Loaded got = loadAndPlay<T>(damaged);
        EXPECT_TRUE(got.accepted);
        EXPECT_EQ(got.names, expected.names);
        // Every module with its stored settings (the reset ones at their defaults), the levels
        // and the MIDI map as stored.
        EXPECT_TRUE(got.chunk == expected.chunk) << "the chain holds other settings than stored";
        EXPECT_EQ(got.boxes, c.boxes);
        EXPECT_EQ(got.realignedRows, c.realignedRows);
        EXPECT_EQ(got.screwedRows, c.realignedRows + static_cast<int>(c.reset.size()));
        const long apart = firstDifference(got.out, expected.out);
        EXPECT_EQ(apart, -1) << "peak " << peakDb(got.out[0]) << " dBFS against " << peakDb(expected.out[0]);
    }
}

// The same damage through the bank: a program imported or copied into the player's bank with the
// damaged record, loaded as a program change loads it, is the program whole and becomes current.
TYPED_TEST(DamagedProgramRecords, AProgramOfTheBankLoadsWhole)
{
    using T = TypeParam;
    const ovxBytes program = factoryProgram(0, 0);
    const std::vector<std::size_t> at = recordOffsets(program);
    ASSERT_EQ(at.size(), 5u);
    ovxBytes damaged = program;
    ovxPutInt(damaged, at[0] + 36, ovxIntAt(program, at[0] + 36) + static_cast<int>(recordSize(program, at[1])));
    const Loaded expected = loadAndPlay<T>(program);

    ovxModuleRig<T, kQuality<T>> rig(48000.0f);
    rig.installation.linkFactoryContent();
    rig.engine.saveProgramToBank("Mine", rig.engine.getCurrentBankID(), "Empty", -1);
    const int bank = rig.engine.getCurrentBankID();
    ASSERT_GE(bank, 0);
    ASSERT_GE(rig.engine.getPresetManager()->savePresetToBank("", bank, "Damaged", 3, damaged.data(),
                                                              static_cast<int32_t>(damaged.size())),
              0);
    rig.boxes.clear();
    ASSERT_TRUE(rig.engine.loadProgram(3));
    EXPECT_EQ(rig.engine.getCurrentProgramIndex(), 3);
    std::vector<std::string> names;
    for (auto* module : rig.engine.modules())
        names.emplace_back(module->moduleName());
    EXPECT_EQ(names, expected.names);
    EXPECT_TRUE(rig.programChunk() == expected.chunk);
    ASSERT_EQ(rig.boxes.count(), 1u);
    EXPECT_EQ(rig.boxes.boxes()[0].text, realignedBox(1));
}
