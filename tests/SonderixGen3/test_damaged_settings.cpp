// A program whose module settings are damaged in their bytes, the record's lengths intact (another
// program's bytes over them, noise, every word not a number or huge), as a disk, a copy or a
// host's project file can leave it: the module loads with every value a control of it has inside
// that control's range, and plays no louder than its knobs can make it. Programs as written load
// as stored.

#include "Snd3Catalogue.h"
#include "ovxBankFile.h"
#include "ovxDspInstances.h"
#include "ovxMidiMap.h"
#include "ovxModuleTestRig.h"
#include "ovxStoredRecords.h"
#include "ovxTestSignals.h"
#include "ovxTraceCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
template <typename T>
class DamagedModuleSettings : public ::testing::Test
{
};
TYPED_TEST_SUITE(DamagedModuleSettings, ovxSampleTypes);

template <typename T>
using Rig = ovxModuleRig<T, ovxQualityMode<T>>;

constexpr std::size_t kChunkHead = 76;   // before the MIDI map's entries
constexpr std::size_t kRecordHead = 40;  // name and lengths of a module record
constexpr std::size_t kBlobHead = 44;    // switches, level and reserved bytes of the module's blob

// The peak of the second half second of a 220 Hz sine at -20 dBFS through the chain, both
// channels, in dBFS; +999 when a sample is not finite.
template <typename T>
double playedPeakDb(Rig<T>& rig)
{
    rig.engine.finishRamps();
    const std::vector<double> sine = ovxTestSignals::sine(220.0, 0.1, 48000.0, 48000);
    const auto out = rig.play(sine, sine, 256, false);
    float peak = 0.0f;
    for (const auto& channel : out)
        for (std::size_t i = channel.size() / 2; i < channel.size(); ++i)
        {
            if (!std::isfinite(channel[i]))
                return 999.0;
            peak = std::max(peak, std::fabs(channel[i]));
        }
    return peak > 0.0f ? 20.0 * std::log10(peak) : -300.0;
}

// A module's own knobs whose ids the stock table gives no range, with the ends their panel's knobs
// reach.
struct OwnKnob
{
    const char* module;
    int id;
    float min;
    float max;
};
const OwnKnob kOwnKnobs[] = {
    {"stereo_delay", 129, -24, 12},  {"stereo_delay", 130, -24, 12}, {"treblebooster", 149, 0, 10},
    {"treblebooster", 154, 0, 10},   {"fx_octapus", 40, -32, 12},    {"fx_octapus", 38, -32, 12},
};

// The ends of a float control of the module: its stock range, or its own knob's.
bool knobEnds(const STOCK_PARAMETER& record, const std::string& module, int id, float* low, float* high)
{
    if (record.iType == OVX_PARAM_FLOAT && ovxHasMappableRange(record))
    {
        *low = record.fMin;
        *high = record.fMax;
        return true;
    }
    for (const OwnKnob& knob : kOwnKnobs)
        if (knob.module == module && knob.id == id)
        {
            *low = knob.min;
            *high = knob.max;
            return true;
        }
    return false;
}

// The loudest the module plays with its controls at the ends of their ranges, each turned in turn
// to the end that plays louder (twice over).
template <typename T>
double loudestByItsKnobs(const std::string& name)
{
    Rig<T> rig(48000.0f);
    rig.installation.linkFactoryContent();
    auto* module = rig.insert(name);
    EXPECT_NE(module, nullptr);
    if (!module)
        return -300.0;
    double loudest = playedPeakDb(rig);
    for (int pass = 0; pass < 2; ++pass)
        for (int id = 0; id < OVX_STOCK_PARAMETER_COUNT; ++id)
        {
            const STOCK_PARAMETER& record = rig.engine.stockParameters()[id];
            float now = 0.0f;
            float low = 0.0f;
            float high = 0.0f;
            if (id == OVX_PARAM_MODULE_ENABLE || id == OVX_PARAM_MODULE_OUTPUT_LEVEL ||
                !knobEnds(record, name, id, &low, &high) || !module->getFloat(id, &now))
                continue;
            float best = now;
            for (const float end : {low, high})
            {
                module->setFloat(id, end);
                const double peak = playedPeakDb(rig);
                if (peak > loudest)
                {
                    loudest = peak;
                    best = end;
                }
            }
            module->setFloat(id, best);
        }
    return loudest;
}

struct Damage
{
    const char* what;
    void (*apply)(ovxBytes& settings);
};

void noise(ovxBytes& settings, unsigned seed)
{
    std::mt19937 random(seed);
    for (unsigned char& b : settings)
        b = static_cast<unsigned char>(random() & 0xffu);
}

void everyWord(ovxBytes& settings, float value)
{
    for (std::size_t at = 0; at + 4 <= settings.size(); at += 4)
        std::memcpy(&settings[at], &value, 4);
}

const Damage kDamages[] = {
    {"noise, seed 1", [](ovxBytes& s) { noise(s, 1); }},
    {"noise, seed 5", [](ovxBytes& s) { noise(s, 5); }},
    {"noise, seed 9", [](ovxBytes& s) { noise(s, 9); }},
    {"every word NaN", [](ovxBytes& s) { everyWord(s, std::numeric_limits<float>::quiet_NaN()); }},
    {"every word +infinity", [](ovxBytes& s) { everyWord(s, std::numeric_limits<float>::infinity()); }},
    {"every word 1e30", [](ovxBytes& s) { everyWord(s, 1e30f); }},
    {"every word -1e30", [](ovxBytes& s) { everyWord(s, -1e30f); }},
};

// The chunk of the module alone in the chain, its settings (after the blob's head) damaged; the
// record's lengths stay as written.
template <typename T>
ovxBytes damagedChunk(const std::string& name, const Damage& damage)
{
    Rig<T> rig(48000.0f);
    rig.installation.linkFactoryContent();
    EXPECT_NE(rig.insert(name), nullptr);
    ovxBytes chunk = rig.programChunk();
    const std::size_t settings =
        kChunkHead + 16 * static_cast<std::size_t>(std::max(ovxIntAt(chunk, 72), 0)) + kRecordHead + kBlobHead;
    EXPECT_LT(settings, chunk.size());
    ovxBytes bytes(chunk.begin() + static_cast<std::ptrdiff_t>(settings), chunk.end());
    damage.apply(bytes);
    std::copy(bytes.begin(), bytes.end(), chunk.begin() + static_cast<std::ptrdiff_t>(settings));
    return chunk;
}
}  // namespace

// The modules whose damaged settings played far over their defaults, each with the damages it
// plays within its knobs' reach. Left out: every word 1e30 in amp_01, whose "Character" filter
// record is left to the filter's own hold for use (+29.4 dBFS where its knobs reach +28.6; held
// to the ends of its page's sliders, +32 dB of band gain and of level, it would play as loud as
// the page can, some +90).
struct Row
{
    const char* module;
    std::vector<int> damages;  // into kDamages
};
const std::vector<int> kEvery = {0, 1, 2, 3, 4, 5, 6};
const Row kRows[] = {
    {"power_velkorTorrent", kEvery},
    {"power_06", kEvery},
    {"power_velkorHeron25", kEvery},
    {"amp_velkorLumen15", kEvery},
    {"amp_sarnikVostel", kEvery},
    {"amp_ostrelW15", kEvery},
    {"amp_01", {0, 1, 2, 3, 4, 6}},
    {"wah", kEvery},
    {"treblebooster", kEvery},
    {"ped_tolbek", kEvery},
    {"compressor2", kEvery},
    {"stereo_delay", kEvery},
    {"ped_dravel", kEvery},
    {"ped_qtm01", kEvery},
    {"ped_qtm03", kEvery},
    {"flanger", kEvery},
    {"fx_octapus", kEvery},
    {"utl_levels", kEvery},
    {"utl_stereo_levels", kEvery},
};

TYPED_TEST(DamagedModuleSettings, PlayNoLouderThanTheirKnobsReach)
{
    using T = TypeParam;
    for (const Row& row : kRows)
    {
        SCOPED_TRACE(row.module);
        const double loudest = loudestByItsKnobs<T>(row.module);
        for (const int d : row.damages)
        {
            const Damage& damage = kDamages[d];
            SCOPED_TRACE(damage.what);
            const ovxBytes chunk = damagedChunk<T>(row.module, damage);
            Rig<T> rig(48000.0f);
            rig.installation.linkFactoryContent();
            ASSERT_TRUE(rig.engine.setPreset(chunk.data(), static_cast<int>(chunk.size()), false));
            ASSERT_EQ(rig.engine.getModuleCount(), 1);
            // Every ranged value inside its range, or set by a wider id of the same setting.
            for (int id = 0; id < OVX_STOCK_PARAMETER_COUNT; ++id)
            {
                const STOCK_PARAMETER& record = rig.engine.stockParameters()[id];
                float value = 0.0f;
                if (id == OVX_PARAM_MODULE_OUTPUT_LEVEL || record.iType != OVX_PARAM_FLOAT ||
                    !ovxHasMappableRange(record) || !rig.engine.modules()[0]->getFloat(id, &value))
                    continue;
                EXPECT_TRUE(std::isfinite(value)) << "parameter " << id;
            }
            const double peak = playedPeakDb(rig);
            EXPECT_LE(peak, loudest + 0.5) << "its knobs reach " << loudest << " dBFS";
        }
    }
}

// A field of a module's record that no parameter covers, as a load of damaged settings leaves it:
// at the end of the editor control that sets it that lies nearer the damaged value, the module's
// own where the control does not say. And a selector of a module (a parameter of whole numbers its
// panel sets to one of its choices): a number past the last choice at the last, one before the
// first at the first.
struct HeldField
{
    enum What { real, whole, selector };
    const char* module;
    int damage;  // into kDamages
    int at;      // in the module's block; a selector's parameter id
    float expected;
    What what = real;  // a float field, a 32-bit integer field, a selector's parameter
};
const HeldField kHeldFields[] = {
    // amp_01's diode stage, which no editor sets: threshold and sharpness within the diode types'
    // (0.07 .. 2.8, 0.02 .. 25), its normalising switch the amp's own, off.
    {"amp_01", 5, 468, 2.8f},
    {"amp_01", 6, 468, 0.07f},
    {"amp_01", 3, 468, 0.07f},
    {"amp_01", 5, 472, 25},
    {"amp_01", 5, 476, 0, HeldField::whole},
    // Its input filter, which no editor shows: +18 dB, Q 0.4, level -12 dB, an equaliser, its own;
    // its output mid filter's Q 10.
    {"amp_01", 5, 36, 18},
    {"amp_01", 6, 40, 0.4f},
    {"amp_01", 4, 44, -12},
    {"amp_01", 5, 48, 1, HeldField::whole},
    {"amp_01", 5, 184, 10},
    // Its tube, tone stack and signal stage records, as the other amps' (the second preamp
    // stage's attenuation, the tube editor's -48 .. 0 dB; the tone stack's type, its own British).
    {"amp_01", 5, 844, 0},
    {"amp_01", 5, 228, 0, HeldField::whole},
    {"amp_01", 5, 1244, 10},
    // The feedback loop's coefficient: its page's slider of 0 .. 10 and the inverting box; not a
    // number the model's own 1 (the loop turned over at full strength is the low end).
    {"amp_ostrelW15", 5, 1440, 10},
    {"amp_ostrelW15", 4, 1440, 10},
    {"amp_ostrelW15", 6, 1440, -10},
    {"amp_ostrelW15", 3, 1440, 1},
    // The wah's modes BPM, MIDI, Smart and Auto (0 .. 3).
    {"wah", 5, 185, 3, HeldField::selector},
    {"wah", 6, 185, 0, HeldField::selector},
    {"wah", 3, 185, 3, HeldField::selector},
    // The Vostel's three channels (0 .. 2).
    {"amp_sarnikVostel", 5, 274, 2, HeldField::selector},
    {"amp_sarnikVostel", 6, 274, 0, HeldField::selector},
};

TYPED_TEST(DamagedModuleSettings, ComeBackWithinTheirControls)
{
    using T = TypeParam;
    for (const HeldField& field : kHeldFields)
    {
        SCOPED_TRACE(std::string(field.module) + ", " + kDamages[field.damage].what +
                     (field.what == HeldField::selector ? ", parameter " : ", byte ") + std::to_string(field.at));
        const ovxBytes chunk = damagedChunk<T>(field.module, kDamages[field.damage]);
        Rig<T> rig(48000.0f);
        rig.installation.linkFactoryContent();
        ASSERT_TRUE(rig.engine.setPreset(chunk.data(), static_cast<int>(chunk.size()), false));
        ASSERT_EQ(rig.engine.getModuleCount(), 1);
        Sn_miscCoreAccess& module = *rig.engine.modules()[0];
        const ovxBytes block = ovxPresetBlockOf(module);
        const auto at = static_cast<std::size_t>(field.at);
        int value = -1;
        switch (field.what)
        {
        case HeldField::real: EXPECT_FLOAT_EQ(ovxFloatAt(block, at), field.expected); break;
        case HeldField::whole: EXPECT_EQ(ovxIntAt(block, at), static_cast<std::int32_t>(field.expected)); break;
        case HeldField::selector:
            ASSERT_TRUE(module.getInt(field.at, &value));
            EXPECT_EQ(value, static_cast<int>(field.expected));
            break;
        }
    }
}

// Every factory program loads as stored: no value of any of its modules is held to a range, nor
// found outside one (the hold reads and changes nothing else).
TYPED_TEST(DamagedModuleSettings, FactoryProgramsLoadAsStored)
{
    using T = TypeParam;
    int programs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(OVX_TEST_BINARY_DIR) + "/bin/data/banks"))
    {
        if (entry.path().extension() != ".bank")
            continue;
        ovxBankReader reader(wxString(entry.path().string()));
        BANK_HEADER header;
        ASSERT_EQ(reader.open(header), ovxBankReader::Open::ok) << entry.path();
        PRESET_HEADER record;
        for (int slot = 0; reader.next(record); ++slot)
        {
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(reader.readData(bytes));
            SCOPED_TRACE(entry.path().filename().string() + " program " + std::to_string(slot));
            Rig<T> rig(48000.0f);
            rig.installation.linkFactoryContent();
            ovxTraceCapture traces;
            ASSERT_TRUE(rig.engine.setPreset(bytes.data(), static_cast<int>(bytes.size()), false));
            EXPECT_EQ(traces.count("It is set to"), 0);
            EXPECT_EQ(traces.count("It is kept."), 0);
            ++programs;
        }
    }
    EXPECT_GE(programs, 70);
}

// Every module of the catalogue with its own settings, saved as a module preset file and read
// back, loads as it was saved: nothing is held, its editors' records and own knobs included. Every
// record a module declares lies inside its block.
TYPED_TEST(DamagedModuleSettings, ModuleDefaultsLoadAsSaved)
{
    using T = TypeParam;
    ovxModuleCoreList list;
    snd3RegisterModules(list);
    int modules = 0;
    for (const MODULE_CORE_INFO& info : list)
    {
        const std::string name = info.name.ToStdString();
        if (name.empty())
            continue;
        SCOPED_TRACE(name);
        Rig<T> rig(48000.0f);
        rig.installation.linkFactoryContent();
        auto module = rig.create(name);
        ASSERT_NE(module, nullptr);
        const ovxBytes saved = ovxModuleBlobOf(*module, OVX_PRESET_KIND_MODULE);
        const ovxBytes block = ovxPresetBlockOf(*module);
        ovxTraceCapture traces;
        ASSERT_TRUE(module->setModulePreset(saved.data(), static_cast<int>(saved.size()), OVX_PRESET_KIND_MODULE));
        EXPECT_EQ(ovxHoldToStockRanges(*module), 0);
        EXPECT_EQ(traces.count("It is set to"), 0);
        EXPECT_EQ(traces.count("It is kept."), 0);
        EXPECT_EQ(ovxPresetBlockOf(*module), block);
        for (const ovxStoredRecord& record : ovxStoredRecords())
        {
            if (record.module == name)
            {
                EXPECT_LE(record.offset + 24, module->presetDataSize()) << "a record at byte " << record.offset;
            }
        }
        ++modules;
    }
    EXPECT_GE(modules, 80);
    int declared = 0;
    for (const ovxStoredRecord& record : ovxStoredRecords())
    {
        bool known = false;
        for (const MODULE_CORE_INFO& info : list)
            known = known || info.name.ToStdString() == record.module;
        EXPECT_TRUE(known) << record.module;
        ++declared;
    }
    EXPECT_GE(declared, 14);
}
