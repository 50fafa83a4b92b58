// The engine's programs: the program chunk as written and read, its recovery paths and refusals,
// the current bank and program, host bank chunks, and import and export.
#include "ovxPresetTestSupport.h"
#include "ovxPresetTestEngine.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include <wx/defs.h>
#include <wx/dir.h>

#include "ovxLockProbe.h"
#include "ovxMessage.h"
#include "ovxPathChooser.h"
#include "ovxPlatformThreads.h"
#include "ovxPresetManager.h"
#include "ovxSafeWrite.h"

namespace
{
// A gain module that takes its block and four bytes more, as the tuners do.
template <typename tFLOAT, int tQUALITYMODE>
class RoomyModule : public ovxTestGainModule<tFLOAT, tQUALITYMODE>
{
public:
    using ovxTestGainModule<tFLOAT, tQUALITYMODE>::ovxTestGainModule;
    OVX_MODULE_CREATE_FUNCTION(RoomyModule)
    const char* moduleName() override { return "test_roomy"; }
    bool isPresetSizeAcceptable(int size) override { return size <= this->presetDataSize() + 4; }
};

// The preset test engine with the roomy module after the shared test catalogue.
class Engine : public PresetTestEngine<float, 0>
{
public:
    void LoadModuleCoreList() override
    {
        PresetTestEngine<float, 0>::LoadModuleCoreList();
        this->m_moduleCoreList.push_back(
            MODULE_CORE_INFO("test_roomy", OVX_CATEGORY_TOOLS, THE_MODULE_ALLOCATORS(RoomyModule)));
    }
    // Runs as the engine starts playing the silence of a change.
    std::function<void()> whenSkipping;
    void doSkipProcessing(bool quickFadeIn, bool fadeInFromZero) override
    {
        if (whenSkipping)
            whenSkipping();
        PresetTestEngine<float, 0>::doSkipProcessing(quickFadeIn, fadeInFromZero);
    }
    // Runs once the chain's chunk is written, before the caller has it.
    std::function<void()> whenChunkWritten;
    bool getPreset(unsigned char** chunk, int* size) override
    {
        const bool written = PresetTestEngine<float, 0>::getPreset(chunk, size);
        if (whenChunkWritten)
            whenChunkWritten();
        return written;
    }
    // Runs as the engine leaves a silence of a change (an inner one first).
    std::function<void()> whenResuming;
    void dontSkipProcessing() override
    {
        if (whenResuming)
            whenResuming();
        PresetTestEngine<float, 0>::dontSkipProcessing();
    }
};

Bytes chunkOf(Sn_miscNativeAccess& engine)
{
    unsigned char* chunk = nullptr;
    int size = 0;
    EXPECT_TRUE(engine.getPreset(&chunk, &size));
    Bytes b(chunk, chunk + size);
    delete[] chunk;
    return b;
}

bool load(Sn_miscNativeAccess& engine, const Bytes& b, bool fromInternalBank = false)
{
    return engine.setPreset(b.empty() ? nullptr : b.data(), static_cast<int>(b.size()), fromInternalBank);
}

std::vector<std::string> names(Engine& engine)
{
    std::vector<std::string> n;
    for (auto* module : engine.chain())
        n.emplace_back(module->moduleName());
    return n;
}

// Offsets of the module records of a chunk.
std::vector<size_t> recordOffsets(const Bytes& b)
{
    std::vector<size_t> at;
    size_t offset = 76 + 16 * static_cast<size_t>(std::max(getLE32(b, 72), 0));
    while (offset + 40 <= b.size())
    {
        at.push_back(offset);
        offset += 40 + static_cast<size_t>(getLE32(b, offset + 36));
    }
    return at;
}

// Grows the first record's blob by 8 bytes, as a newer version would write it.
void makeFirstRecordNewer(Bytes& b)
{
    const size_t first = recordOffsets(b).at(0);
    const int32_t size = getLE32(b, first + 32);
    b.insert(b.begin() + static_cast<long>(first + 40 + size), 8, 0x55);
    setLE32(b, first + 32, size + 8);
    setLE32(b, first + 36, size + 8);
}

// Has the last record claim 1000 bytes more than the chunk holds.
void makeLastRecordOverrun(Bytes& b)
{
    const size_t last = recordOffsets(b).back();
    setLE32(b, last + 36, getLE32(b, last + 36) + 1000);
}

float gainOf(Engine& engine, size_t position)
{
    float gain = -1;
    engine.chain().at(position)->getFloat(kGainParameter, &gain);
    return gain;
}

class TestChooser : public ovxPathChooser
{
public:
    wxString answer;
    std::vector<ovxPathRequest> requests;
    wxString choosePath(const ovxPathRequest& request) override
    {
        requests.push_back(request);
        return answer;
    }
};

class EngineProgramsTest : public ::testing::Test
{
protected:
    ScratchInstallation install;
    ovxRecordingResponder boxes{wxOK};
    TestChooser chooser;
    std::unique_ptr<Engine> engine;

    void SetUp() override { ovxSetPathChooser(&chooser); }
    void TearDown() override
    {
        engine.reset();
        ovxSetPathChooser(nullptr);
        ovxSetShiftKeyDown(false);
    }

    // Builds the engine once the bank files of the test are in place.
    Engine& start(bool forgetStartUpBoxes = true)
    {
        engine = std::make_unique<Engine>();
        engine->postCtor(-1, -1);
        if (forgetStartUpBoxes)
            boxes.clear();
        return *engine;
    }

    void append(const char* name, float gain = -1)
    {
        engine->insertModuleLast(engine->stockIndex(name));
        if (gain >= 0)
            engine->chain().back()->setFloat(kGainParameter, gain);
    }

    // A chunk of two modules, gains 0.5 and 0.75, levels -3 and 2 dB, one MIDI assignment.
    Bytes twoModuleChunk()
    {
        append("test_gain", 0.5f);
        append("test_mono", 0.75f);
        engine->setFloat(202, -3.0f);
        engine->setFloat(28, 2.0f);
        engine->setParamMapEntry(0, kGainParameter, 176, 7);
        return chunkOf(*engine);
    }

    // An engine started on bank 64 ("Mine"), which holds the two-module chunk as program 2 ("Two")
    // and program 3 ("Three"); returns the chunk.
    Bytes startOnProgramsTwoAndThree()
    {
        start();
        const Bytes program = twoModuleChunk();
        engine.reset();
        install.putBank(64, bankImage("Mine", {{2, "Two", program}, {3, "Three", program}}));
        start();
        return program;
    }

    // The two-module chunk, and a chain of one gain module at 0.25; the engine is gone.
    std::pair<Bytes, Bytes> chainsOfTwoAndOneModules()
    {
        start();
        const Bytes two = twoModuleChunk();
        engine->clearProgram(true);
        append("test_gain", 0.25f);
        const Bytes one = chunkOf(*engine);
        engine.reset();
        return {two, one};
    }

    std::vector<std::string> boxTexts()
    {
        std::vector<std::string> t;
        for (const auto& box : boxes.boxes())
            t.push_back(box.text);
        return t;
    }
};

bool hasAssignment(const ovxParamMap& map, int module, int id, int status, int data1)
{
    for (const PARAM_MAP_ENTRY& e : map)
        if (e.iModuleIndex == module && e.iParameterId == id && e.iStatus == status && e.iData1 == data1)
            return true;
    return false;
}

std::vector<std::array<int32_t, 4>> mapRows(const ovxParamMap& map)
{
    std::vector<std::array<int32_t, 4>> rows;
    for (const PARAM_MAP_ENTRY& e : map)
        rows.push_back({e.iModuleIndex, e.iParameterId, e.iStatus, e.iData1});
    return rows;
}

bool anyAssignment(const ovxParamMap& map)
{
    for (const PARAM_MAP_ENTRY& e : map)
        if (e.iStatus != -1)
            return true;
    return false;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// The chunk

TEST_F(EngineProgramsTest, EmptyProgramChunkIs76Bytes)
{
    start();
    engine->setFloat(202, -6.5f);
    engine->setFloat(28, 3.25f);
    engine->paramMap().clear();
    const Bytes b = chunkOf(*engine);
    ASSERT_EQ(b.size(), 76u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{'S', 'X', '2', 'a'}));
    EXPECT_EQ(getLE32(b, 4), 11);
    EXPECT_EQ(getLE32(b, 8), 1);
    EXPECT_EQ(getFloat(b, 12), -6.5f);
    EXPECT_EQ(getFloat(b, 16), 3.25f);
    EXPECT_EQ(getLE32(b, 20), 0);
    for (size_t i = 24; i < 56; ++i)
        EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(getLE32(b, 56), 1);
    for (size_t i = 60; i < 76; ++i)
        EXPECT_EQ(b[i], 0) << i;

    // Read back: an empty chain with the chunk's levels.
    engine->setFloat(202, 0);
    ASSERT_TRUE(load(*engine, b));
    EXPECT_EQ(engine->getInputLevelDb(), -6.5f);
    EXPECT_TRUE(names(*engine).empty());
}

TEST_F(EngineProgramsTest, MergeModuleChunkHoldsBothSplitters)
{
    start();
    append("utl_splitter_merge");
    ASSERT_EQ(names(*engine), (std::vector<std::string>{"utl_splitter_a", "utl_splitter_b", "utl_splitter_merge"}));
    const Bytes b = chunkOf(*engine);
    const size_t entries = static_cast<size_t>(getLE32(b, 72));
    EXPECT_EQ(b.size(), 76 + 16 * entries + 3 * (40 + 44 + 80));
    const std::vector<size_t> at = recordOffsets(b);
    ASSERT_EQ(at.size(), 3u);
    const char* expected[] = {"utl_splitter_a", "utl_splitter_b", "utl_splitter_merge"};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(reinterpret_cast<const char*>(&b[at[i]]), expected[i]);
        for (size_t z = at[i] + std::strlen(expected[i]); z < at[i] + 32; ++z)
            ASSERT_EQ(b[z], 0);
        EXPECT_EQ(getLE32(b, at[i] + 32), 124);
        EXPECT_EQ(getLE32(b, at[i] + 36), 124);
        EXPECT_EQ(getLE32(b, at[i] + 40), 2006);  // enabled
    }
    // Read back into an empty engine: the same three, and the same bytes again.
    engine->clearProgram(true);
    ASSERT_TRUE(load(*engine, b));
    EXPECT_EQ(names(*engine).size(), 3u);
    EXPECT_EQ(chunkOf(*engine), b);
}

TEST_F(EngineProgramsTest, WriteThenReadRestoresTheProgram)
{
    start();
    const Bytes b = twoModuleChunk();
    EXPECT_TRUE(hasAssignment(engine->paramMap(), 0, kGainParameter, 176, 7));

    for (const char* tag : {"SX2a", "SX3a"})
    {
        SCOPED_TRACE(tag);
        Bytes chunk = b;
        std::memcpy(chunk.data(), tag, 4);
        engine->clearProgram(true);
        engine->setFloat(202, 0);
        ASSERT_TRUE(names(*engine).empty());
        ASSERT_TRUE(load(*engine, chunk));
        EXPECT_EQ(names(*engine), (std::vector<std::string>{"test_gain", "test_mono"}));
        EXPECT_EQ(gainOf(*engine, 0), 0.5f);
        EXPECT_EQ(gainOf(*engine, 1), 0.75f);
        EXPECT_FLOAT_EQ(engine->getInputLevelDb(), -3.0f);
        EXPECT_FLOAT_EQ(engine->getOutputLevelDb(), 2.0f);
        EXPECT_FLOAT_EQ(engine->getInputGain(), std::exp(-3.0f / 8.656f));
        EXPECT_TRUE(hasAssignment(engine->paramMap(), 0, kGainParameter, 176, 7));
        for (auto* module : engine->chain())
            EXPECT_TRUE(module->isPrepared());
        EXPECT_EQ(chunkOf(*engine), b);
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(EngineProgramsTest, StoredMapEntriesOutsideTheChainAreDropped)
{
    start();
    Bytes b = twoModuleChunk();
    // Point the stored assignment at chain position 7 and a second entry at parameter 9999.
    const int32_t entries = getLE32(b, 72);
    for (int32_t i = 0; i < entries; ++i)
        if (getLE32(b, 76 + 16 * i + 8) == 176)
            setLE32(b, 76 + 16 * i, 7);
    setLE32(b, 76 + 4, 9999);
    ASSERT_TRUE(load(*engine, b));
    EXPECT_EQ(names(*engine).size(), 2u);
    for (const PARAM_MAP_ENTRY& e : engine->paramMap())
    {
        EXPECT_LT(e.iModuleIndex, 2);
        EXPECT_LT(e.iParameterId, 512);
    }
    EXPECT_FALSE(anyAssignment(engine->paramMap()));
}

TEST_F(EngineProgramsTest, EmptyProgramResetsLevels)
{
    start();
    twoModuleChunk();
    ASSERT_TRUE(engine->setPreset(nullptr, 0, true));
    EXPECT_TRUE(names(*engine).empty());
    EXPECT_EQ(engine->getInputLevelDb(), 0.0f);
    EXPECT_EQ(engine->getOutputGain(), 1.0f);
    EXPECT_FALSE(anyAssignment(engine->paramMap()));
}

TEST_F(EngineProgramsTest, StoredLevelsAreSanitised)
{
    start();
    const Bytes b = twoModuleChunk();
    struct Case { float stored; float db; float gain; };
    const float denormal = std::numeric_limits<float>::denorm_min();
    const std::vector<Case> cases = {
        {-FLT_MAX, -FLT_MAX, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.5f, std::exp(0.5f / 8.656f)},
        {std::numeric_limits<float>::infinity(), 0.5f, std::exp(0.5f / 8.656f)},
        {denormal, 0.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        Bytes chunk = b;
        int32_t bits;
        std::memcpy(&bits, &c.stored, 4);
        setLE32(chunk, 12, bits);
        ASSERT_TRUE(load(*engine, chunk));
        EXPECT_EQ(engine->getInputLevelDb(), c.db) << c.stored;
        EXPECT_FLOAT_EQ(engine->getInputGain(), c.gain) << c.stored;
    }
}

TEST_F(EngineProgramsTest, OddHeaderWordsReadTheSame)
{
    start();
    Bytes b = twoModuleChunk();
    setLE32(b, 8, 77);
    setLE32(b, 20, 2006);
    setLE32(b, 56, -4);
    ASSERT_TRUE(load(*engine, b));
    EXPECT_EQ(names(*engine).size(), 2u);
    setLE32(b, 20, 0);
    setLE32(b, 8, 1);
    setLE32(b, 56, 1);
    EXPECT_EQ(chunkOf(*engine), b);  // the mono-chain word is written back as 0
}

TEST_F(EngineProgramsTest, UnknownModuleIsSkippedAndTheMapRebuilt)
{
    start();
    Bytes b = twoModuleChunk();
    const size_t first = recordOffsets(b).at(0);
    std::memset(&b[first], 0, 32);
    std::memcpy(&b[first], "no_such_module", 14);
    // Make the second module's blob too large, so the "newer" message shows its number.
    ASSERT_TRUE(load(*engine, b));
    EXPECT_EQ(names(*engine), (std::vector<std::string>{"test_mono"}));
    EXPECT_EQ(gainOf(*engine, 0), 0.75f);
    // The stored assignments are gone: the map is the one a fresh chain of the loaded modules has.
    Engine fresh;
    fresh.postCtor(-1, -1);
    fresh.insertModuleLast(fresh.stockIndex("test_mono"));
    EXPECT_EQ(mapRows(engine->paramMap()), mapRows(fresh.paramMap()));
    EXPECT_FALSE(engine->paramMap().empty());
    EXPECT_TRUE(boxes.boxes().empty());
}

// A chunk whose merge module stands in an order no chain edit makes: with no splitter before it,
// before its splitters or after only one of them. Such a merge played silence, or half of one
// branch with what the other still held, in place of all before it; it is left out with a word,
// and the rest plays. Splitters without a merge after them play the chain as it stood at the first
// of them, and whole groups load as stored, whatever their order between themselves.
TEST_F(EngineProgramsTest, AMergeWithoutItsSplittersIsLeftOut)
{
    start();
    append("test_gain", 0.5f);
    append("utl_splitter_merge");
    const Bytes written = chunkOf(*engine);
    ASSERT_EQ(names(*engine), (std::vector<std::string>{"test_gain", "utl_splitter_a", "utl_splitter_b",
                                                        "utl_splitter_merge"}));
    // Each module's record, by the letter of its name: g, A, B, M.
    std::map<char, Bytes> recordOf;
    const std::vector<size_t> at = recordOffsets(written);
    const char letters[] = {'g', 'A', 'B', 'M'};
    for (size_t i = 0; i < at.size(); ++i)
        recordOf[letters[i]] = Bytes(written.begin() + static_cast<long>(at[i]),
                                     written.begin() + static_cast<long>(i + 1 < at.size() ? at[i + 1] : written.size()));
    auto chunkOfOrder = [&](const std::string& order)
    {
        Bytes b(written.begin(), written.begin() + 76);
        setLE32(b, 72, 0);
        for (char letter : order)
            b.insert(b.end(), recordOf.at(letter).begin(), recordOf.at(letter).end());
        return b;
    };
    const std::map<char, std::string> nameOf = {
        {'g', "test_gain"}, {'A', "utl_splitter_a"}, {'B', "utl_splitter_b"}, {'M', "utl_splitter_merge"}};

    struct Case
    {
        const char* order;
        const char* loaded;  // the chain after the load
        float output;        // the settled output of an input of 0.25
    };
    // With mix 50: a merge of the input and the gain's half of it gives 0.1875; the gain alone 0.125.
    const Case cases[] = {
        {"gM", "g", 0.125f},          {"Mg", "g", 0.125f},          {"gMAB", "gAB", 0.125f},
        {"AgM", "Ag", 0.25f},         {"BgM", "Bg", 0.25f},         {"AMgB", "AgB", 0.25f},
        {"AgB", "AgB", 0.25f},        {"ABMgA", "ABMgA", 0.125f},   {"AgBM", "AgBM", 0.1875f},
        {"BgAM", "BgAM", 0.1875f},    {"AgBMABM", "AgBMABM", 0.1875f},
        {"AAgBBMM", "AAgBBMM", 0.1875f},
    };
    const std::string box = "Preset information may be corrupt.\nA merge module without its splitters\n"
                            "has been left out of the chain.";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.order);
        // A fresh engine each time, so no branch holds what an earlier chain left there.
        start();
        engine->setChannels(2);
        engine->setExternalSampleRate(44100.0f);
        boxes.clear();
        ovxTraceCapture traces;
        ASSERT_TRUE(load(*engine, chunkOfOrder(c.order)));
        std::vector<std::string> expected;
        for (const char* letter = c.loaded; *letter; ++letter)
            expected.push_back(nameOf.at(*letter));
        EXPECT_EQ(names(*engine), expected);
        const bool leftOut = std::string(c.order) != c.loaded;
        EXPECT_EQ(boxTexts(), leftOut ? std::vector<std::string>{box} : std::vector<std::string>{});
        EXPECT_EQ(traces.count("without its splitters in the chain. The module is left out."),
                  static_cast<int>(std::string(c.order).size() - std::string(c.loaded).size()));
        // The loaded gain keeps its stored setting.
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(gainOf(*engine, i), expected[i] == "test_gain" ? 0.5f : -1.0f) << i;

        engine->prepareProcessing();
        constexpr int kFrames = 1024;
        std::vector<float> inL(kFrames, 0.25f), inR(kFrames, 0.25f), outL(kFrames), outR(kFrames);
        float* in[2] = {inL.data(), inR.data()};
        float* out[2] = {outL.data(), outR.data()};
        for (int block = 0; block < 48; ++block)  // past the engine's start ramp and every fade
            engine->processReplacing(in, out, kFrames);
        EXPECT_NEAR(outL[kFrames - 1], c.output, 1e-4);
        EXPECT_NEAR(outR[kFrames - 1], c.output, 1e-4);
    }
}

TEST_F(EngineProgramsTest, OverrunningLastRecordGetsDefaults)
{
    start();
    Bytes b = twoModuleChunk();
    makeLastRecordOverrun(b);
    ASSERT_TRUE(load(*engine, b));
    EXPECT_EQ(names(*engine).size(), 2u);
    EXPECT_EQ(gainOf(*engine, 0), 0.5f);
    EXPECT_EQ(gainOf(*engine, 1), kDefaultGain);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{
                              "Preset information may be corrupt.\nThe settings for module number 2\n"
                              "have been reset to default values."}));
}

TEST_F(EngineProgramsTest, NewerBlobGetsDefaultsAndTheRestLoads)
{
    start();
    Bytes b = twoModuleChunk();
    makeFirstRecordNewer(b);
    ASSERT_TRUE(load(*engine, b));
    EXPECT_EQ(gainOf(*engine, 0), kDefaultGain);
    EXPECT_EQ(gainOf(*engine, 1), 0.75f);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{
                              "Preset information may belong to a newer version of this program.\n"
                              "The settings for module number 1 have been reset to default values."}));
}

TEST_F(EngineProgramsTest, ModuleNeverReceivesMoreThanItsBlob)
{
    start();
    Bytes b = twoModuleChunk();
    // The recorded blob size says "fits", the payload length says more.
    const size_t first = recordOffsets(b).at(0);
    const int32_t size = getLE32(b, first + 36);
    b.insert(b.begin() + static_cast<long>(first + 40 + size), 100, 0x77);
    setLE32(b, first + 36, size + 100);
    ASSERT_TRUE(load(*engine, b));
    auto* gain = static_cast<Engine::Gain*>(engine->chain().at(0));
    EXPECT_EQ(gain->lastPresetBlockSize, static_cast<int>(sizeof(OVX_TEST_GAIN_RECORD)));
    EXPECT_EQ(gainOf(*engine, 1), 0.75f);
}

TEST_F(EngineProgramsTest, ModuleReceivesAsMuchAsItAccepts)
{
    // A record of test_roomy whose stored blob and payload are longer than the module's block by
    // the given counts; what setPresetBlock is handed and whether the stored gain arrives.
    struct Case
    {
        const char* label;
        int extraBlob;     // bytes beyond the block in the recorded blob size
        int extraPayload;  // bytes beyond the block in the record's payload
        int handed;        // bytes of data setPresetBlock receives last (0: the defaults)
        bool loaded;       // the stored gain arrives
        bool newerBox;     // the "newer version" message
    };
    const int block = static_cast<int>(sizeof(OVX_TEST_GAIN_RECORD));
    const Case cases[] = {
        {"its block", 0, 0, block, true, false},
        {"four bytes more, all taken", 4, 4, block + 4, true, false},
        {"two bytes more, all taken", 2, 2, block + 2, true, false},
        {"blob says four more, payload holds two", 4, 2, block + 2, true, false},
        {"payload holds more than the blob says", 4, 40, block + 4, true, false},
        {"five bytes more: newer than the module", 5, 5, 0, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        start();
        append("test_roomy", 0.25f);
        append("test_gain", 0.5f);
        Bytes b = chunkOf(*engine);
        const size_t first = recordOffsets(b).at(0);
        const int32_t size = getLE32(b, first + 32);
        b.insert(b.begin() + static_cast<long>(first + 40 + size), static_cast<size_t>(c.extraPayload), 0x33);
        setLE32(b, first + 32, size + c.extraBlob);
        setLE32(b, first + 36, size + c.extraPayload);
        ASSERT_TRUE(load(*engine, b));
        ASSERT_EQ(names(*engine), (std::vector<std::string>{"test_roomy", "test_gain"}));
        auto* roomy = static_cast<Engine::Gain*>(engine->chain().at(0));
        EXPECT_EQ(roomy->lastPresetBlockSize, c.handed);
        EXPECT_EQ(gainOf(*engine, 0), c.loaded ? 0.25f : kDefaultGain);
        EXPECT_EQ(gainOf(*engine, 1), 0.5f);
        EXPECT_EQ(!boxes.boxes().empty(), c.newerBox);
        boxes.clear();
        engine.reset();
    }
}

TEST_F(EngineProgramsTest, Kind10ChunksCarryKind10Blobs)
{
    start();
    Bytes b = {'S', 'X', '2', 'a'};
    putLE32(b, 10);
    b.resize(76, 0);
    const float gain = 0.125f;
    Bytes blob;
    putLE32(blob, 2006);
    putLE32(blob, 2006);  // mono
    putFloat(blob, gain);
    blob.resize(8 + sizeof(OVX_TEST_GAIN_RECORD), 0);
    const size_t at = b.size();
    b.resize(at + 32, 0);
    std::memcpy(&b[at], "test_gain", 10);
    putLE32(b, static_cast<int32_t>(blob.size()));
    putLE32(b, static_cast<int32_t>(blob.size()));
    b.insert(b.end(), blob.begin(), blob.end());
    ASSERT_TRUE(load(*engine, b));
    EXPECT_EQ(gainOf(*engine, 0), gain);
    EXPECT_EQ(engine->chain().at(0)->getChannelMode(), 1);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(EngineProgramsTest, RefusedChunksLeaveTheChainAlone)
{
    start();
    const Bytes good = twoModuleChunk();
    const Bytes before = chunkOf(*engine);
    const size_t first = recordOffsets(good).at(0);
    auto with = [&](auto change) { Bytes b = good; change(b); return b; };
    Bytes bankImageBytes = bankImage("A bank", {});
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"a bank file", bankImageBytes},
        {"wrong tag", with([](Bytes& b) { b[0] = 'Q'; })},
        {"tag in another case", with([](Bytes& b) { b[1] = 'x'; })},
        {"kind 12", with([](Bytes& b) { setLE32(b, 4, 12); })},
        {"3 bytes", Bytes(good.begin(), good.begin() + 3)},
        {"header cut short", Bytes(good.begin(), good.begin() + 60)},
        {"huge map count", with([](Bytes& b) { setLE32(b, 72, 0x7FFFFFFF); })},
        {"map count past the end", with([&](Bytes& b) { setLE32(b, 72, static_cast<int32_t>(b.size() / 16)); })},
        {"negative payload", with([&](Bytes& b) { setLE32(b, first + 36, -1); })},
        {"huge negative payload", with([&](Bytes& b) { setLE32(b, first + 36, INT32_MIN); })},
        {"negative blob size", with([&](Bytes& b) { setLE32(b, first + 32, -100); })},
        {"record head cut short", Bytes(good.begin(), good.begin() + static_cast<long>(first + 20))},
        {"trailing bytes", with([](Bytes& b) { b.resize(b.size() + 7, 0); })},
    };
    for (const auto& [what, chunk] : cases)
    {
        SCOPED_TRACE(what);
        engine->programBank().iCurrentProgram = 9;
        EXPECT_FALSE(load(*engine, chunk));
        EXPECT_EQ(chunkOf(*engine), before);
        EXPECT_EQ(engine->programBank().iCurrentProgram, 9);
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(EngineProgramsTest, MapQueriesNameTheirModules)
{
    start();
    twoModuleChunk();
    engine->paramMap().insert(engine->paramMap().begin(), PARAM_MAP_ENTRY{-1, 28, -1, -1});
    EXPECT_EQ(engine->getParamMapModuleName(0), "Chain header");
    EXPECT_EQ(engine->getParamMapModuleIndex(0), -1);
    for (int i = 1; i < static_cast<int>(engine->paramMap().size()); ++i)
    {
        const int index = engine->getParamMapModuleIndex(i);
        if (index >= 0)
        {
            EXPECT_EQ(engine->getParamMapModuleName(i),
                      wxString(engine->chain().at(static_cast<size_t>(index))->moduleName()));
        }
    }
    EXPECT_EQ(engine->getParamMapModuleName(10000), "");
    EXPECT_EQ(engine->getParamMapModuleIndex(-5), -1);
}

// ---------------------------------------------------------------------------------------------
// Current bank and program

TEST_F(EngineProgramsTest, NoBanksAtAllStartsEmptyAndTheFirstSaveMakesABank)
{
    wxRmdir(install.banks());
    start(false);
    EXPECT_EQ(engine->getCurrentBankID(), -1);
    EXPECT_TRUE(names(*engine).empty());
    append("test_gain", 0.5f);
    EXPECT_EQ(engine->saveProgramToBank("", engine->getCurrentBankID(), "New program", -1), 0);
    EXPECT_EQ(engine->getCurrentBankID(), 64);
    EXPECT_EQ(engine->getCurrentProgramIndex(), 0);
    EXPECT_EQ(engine->getPresetManager()->getPresetName(64, 0), "New program");
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(EngineProgramsTest, StartUpLoadsProgram0OfTheLowestBank)
{
    start();
    const Bytes program = twoModuleChunk();
    engine.reset();
    install.putBank(70, bankImage("Mine", {{0, "Crunch", program}}));
    install.putBank(80, bankImage("Other", {}));
    start();
    EXPECT_EQ(engine->getCurrentBankID(), 70);
    EXPECT_EQ(engine->getCurrentProgramIndex(), 0);
    EXPECT_EQ(engine->getProgramNameString(), "Crunch");
    EXPECT_EQ(names(*engine).size(), 2u);
    EXPECT_EQ(engine->getNumPrograms(), 1);
    EXPECT_STREQ(engine->getProgramNameIndexed(0), "Crunch");
    EXPECT_STREQ(engine->getProgramNameIndexed(3), "<EMPTY>");
}

// A bank's program names reach a host as UTF-8, listed and once loaded alike, at most 127 bytes and
// never with a character split by the cut.
TEST_F(EngineProgramsTest, ABanksProgramNamesComeAsUtf8CutBeforeASplitCharacter)
{
    start();
    const Bytes program = twoModuleChunk();
    engine.reset();
    const struct
    {
        std::string stored;  // one character a byte
        std::string given;
    } cases[] = {
        {"Cr\xE8me br\xFBl\xE9" "e", "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e"},
        {std::string(126, 'n') + "\xE9", std::string(126, 'n')},
        {std::string(125, 'n') + "\xE9", std::string(125, 'n') + "\xC3\xA9"},
    };
    std::vector<TestRecord> records;
    for (int i = 0; i < 3; ++i)
        records.push_back({i, cases[i].stored, program});
    install.putBank(70, bankImage("Mine", records));
    start();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(std::string(engine->getProgramNameIndexed(i)), cases[i].given) << i;
        engine->loadProgram(i);
        char buffer[128];
        EXPECT_EQ(std::string(engine->getProgramName(buffer)), cases[i].given) << i;
    }
}

// Plug-in instances of one process each hand their host a program name of their own: the text one
// engine gave stays its answer while another engine (an instance on another thread) answers.
TEST_F(EngineProgramsTest, EachEnginesProgramNameOutlivesAnotherEnginesAnswer)
{
    start();
    const Bytes program = twoModuleChunk();
    engine.reset();
    install.putBank(70, bankImage("Mine", {{0, "Crunch", program}, {1, "Lead", program}}));
    start();
    Engine other;
    other.postCtor(-1, -1);
    const char* first = engine->getProgramNameIndexed(0);
    const char* second = other.getProgramNameIndexed(1);
    EXPECT_STREQ(first, "Crunch");
    EXPECT_STREQ(second, "Lead");
}

TEST_F(EngineProgramsTest, SelectingBanks)
{
    install.putBank(64, bankImage("A", {}));
    install.putBank(65, bankImage("B", {}));
    start();
    engine->programBank().iCurrentProgram = 4;
    EXPECT_TRUE(engine->selectBank(64));  // the current bank again keeps the program
    EXPECT_EQ(engine->getCurrentProgramIndex(), 4);
    EXPECT_FALSE(engine->selectBank(300));
    EXPECT_FALSE(engine->selectBank(-1));
    EXPECT_EQ(engine->getCurrentBankID(), 64);
    EXPECT_EQ(engine->getCurrentProgramIndex(), 4);
    EXPECT_TRUE(engine->selectBank(65));
    EXPECT_EQ(engine->getCurrentProgramIndex(), -1);
}

TEST_F(EngineProgramsTest, LoadingPrograms)
{
    const Bytes program = startOnProgramsTwoAndThree();
    ASSERT_TRUE(engine->loadProgram(2));
    EXPECT_EQ(engine->getCurrentProgram(), 2);
    EXPECT_EQ(names(*engine).size(), 2u);

    EXPECT_TRUE(engine->loadProgram(-1));  // nothing changes
    EXPECT_EQ(engine->getCurrentProgram(), 2);
    EXPECT_EQ(names(*engine).size(), 2u);

    // An empty slot loads the empty program and becomes current, so a save cannot overwrite 2.
    EXPECT_TRUE(engine->loadProgram(5));
    EXPECT_TRUE(names(*engine).empty());
    EXPECT_EQ(engine->getCurrentProgram(), 5);
    EXPECT_EQ(engine->getProgramNameString(), "<EMPTY>");
    EXPECT_EQ(engine->saveProgramToBank("", 64, "Five", engine->getCurrentProgram()), 5);
    std::vector<uint8_t> kept;
    ASSERT_TRUE(engine->getPresetManager()->getPresetContent(64, 2, kept));
    EXPECT_EQ(kept, program);

    // A program change whose data byte is past seven bits (a host's damaged event) names none of
    // the bank's 128 slots: the chain plays on and the host goes on reading the program it had.
    ASSERT_TRUE(engine->loadProgram(2));
    const Bytes playing = chunkOf(*engine);
    for (int number : {128, 200, 255})
    {
        SCOPED_TRACE(number);
        engine->processMidiMessage(0xC0, number, 0);
        EXPECT_FALSE(engine->loadProgram(number));
        EXPECT_EQ(engine->getCurrentProgram(), 2);
        EXPECT_EQ(engine->getProgramNameString(), "Two");
        EXPECT_EQ(chunkOf(*engine), playing);
    }

    // A bank that can no longer be read keeps the chain the user has.
    ASSERT_TRUE(engine->loadProgram(3));
    engine->setProgramName("Three");
    Bytes damaged = readBytes(install.bank(64));
    damaged.resize(1040);
    install.putBank(64, damaged);
    EXPECT_FALSE(engine->loadProgram(2));
    EXPECT_EQ(names(*engine).size(), 2u);
    EXPECT_EQ(engine->getCurrentProgram(), 3);
    EXPECT_EQ(engine->getProgramNameString(), "Three");
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(EngineProgramsTest, DamagedBanksAndRecordsKeepTheChain)
{
    start();
    const Bytes program = twoModuleChunk();
    const size_t firstRecord = recordOffsets(program).at(0);
    auto withChunk = [&](auto change) { Bytes b = program; change(b); return b; };
    auto bankWith = [&](const Bytes& record2) {
        return bankImage("Mine", {{1, "One", program}, {2, "Two", record2}});
    };
    const Bytes good = bankWith(program);
    const size_t record2Length = 1032 + 520 + program.size() + 516;
    auto damagedBank = [&](auto change) { Bytes b = good; change(b); return b; };
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"bank cut inside its header", Bytes(good.begin(), good.begin() + 1031)},
        {"bank of version 1", damagedBank([](Bytes& b) { setLE32(b, 0, 1); })},
        {"record length past the file", damagedBank([&](Bytes& b) { setLE32(b, record2Length, 0x7FFFFFFF); })},
        {"negative record length", damagedBank([&](Bytes& b) { setLE32(b, record2Length, -1); })},
        {"record data cut short", Bytes(good.begin(), good.end() - 5)},
        {"record holding a bank", bankWith(bankImage("B", {}))},
        {"record with a wrong tag", bankWith(withChunk([](Bytes& b) { b[0] = 'Q'; }))},
        {"record with a negative payload", bankWith(withChunk([&](Bytes& b) { setLE32(b, firstRecord + 36, -9); }))},
        {"record with a huge map count", bankWith(withChunk([](Bytes& b) { setLE32(b, 72, 0x7FFFFFFF); }))},
    };
    for (const auto& [what, image] : cases)
    {
        SCOPED_TRACE(what);
        install.putBank(64, good);
        engine->getPresetManager()->buildCache();
        ASSERT_TRUE(engine->selectBank(64));
        ASSERT_TRUE(engine->loadProgram(1));
        const Bytes before = chunkOf(*engine);

        install.putBank(64, image);
        EXPECT_FALSE(engine->loadProgram(2));
        EXPECT_EQ(chunkOf(*engine), before);
        EXPECT_EQ(engine->getCurrentProgram(), 1);
        EXPECT_EQ(engine->getProgramNameString(), "One");
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(EngineProgramsTest, SavingPrograms)
{
    start();
    const Bytes program = twoModuleChunk();
    engine.reset();
    install.putBank(64, bankImage("Mine", {{0, "a", program}, {1, "b", program}, {3, "c", program}}));
    std::vector<TestRecord> full;
    for (int id = 0; id < 128; ++id)
        full.push_back({id, "x", {1}});
    install.putBank(65, bankImage("Full", full));
    start();

    EXPECT_EQ(engine->saveProgramToBank("", 64, "New program", -1), 2);
    EXPECT_EQ(engine->getCurrentProgramIndex(), 2);
    const Bytes fullBefore = readBytes(install.bank(65));
    EXPECT_EQ(engine->saveProgramToBank("", 65, "New program", -1), -1);  // full: the manager's message
    EXPECT_EQ(engine->getCurrentProgramIndex(), 2);
    EXPECT_EQ(readBytes(install.bank(65)), fullBefore);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text.rfind("The bank \"Full\" is full", 0), 0u);
    EXPECT_EQ(engine->saveProgramToBank("", 3, "Factory", -1), -1);  // factory: the manager's message
    EXPECT_EQ(boxes.count(), 2u);
    EXPECT_EQ(engine->getCurrentBankID(), 64);
}

TEST_F(EngineProgramsTest, ClearingPrograms)
{
    start();
    const Bytes program = twoModuleChunk();
    engine.reset();
    install.putBank(3, bankImage("Factory", {{0, "f", program}}));
    install.putBank(64, bankImage("Mine", {{0, "a", program}, {1, "b", program}}));
    start();
    ASSERT_EQ(engine->getCurrentBankID(), 3);
    const Bytes factoryBefore = readBytes(install.bank(3));

    // Refused on a factory bank: nothing changes, the chain included.
    EXPECT_FALSE(engine->clearProgram(false));
    EXPECT_EQ(names(*engine).size(), 2u);
    EXPECT_EQ(engine->getCurrentProgramIndex(), 0);
    EXPECT_EQ(readBytes(install.bank(3)), factoryBefore);
    EXPECT_EQ(boxes.count(), 1u);

    ASSERT_TRUE(engine->selectBank(64));
    ASSERT_TRUE(engine->loadProgram(1));
    EXPECT_TRUE(engine->clearProgram(true));  // the chain only
    EXPECT_TRUE(names(*engine).empty());
    EXPECT_EQ(engine->getCurrentProgramIndex(), 1);
    EXPECT_EQ(engine->getNumPrograms(), 2);

    ASSERT_TRUE(engine->loadProgram(1));
    EXPECT_TRUE(engine->clearProgram(false));  // erases record 1
    EXPECT_TRUE(names(*engine).empty());
    EXPECT_EQ(engine->getCurrentProgramIndex(), -1);
    EXPECT_EQ(engine->getNumPrograms(), 1);

    ASSERT_TRUE(engine->loadProgram(0));
    engine->programBank().iCurrentProgram = -1;
    const Bytes mineBefore = readBytes(install.bank(64));
    EXPECT_FALSE(engine->clearProgram(false));  // no current program: the chain only
    EXPECT_TRUE(names(*engine).empty());
    EXPECT_EQ(readBytes(install.bank(64)), mineBefore);
}

// A box of a bank operation waits for the user: the audio thread, which takes the engine lock at
// every block, never waits with it. The factory bank's refusals, asked on the GUI thread.
TEST_F(EngineProgramsTest, ABankOperationsBoxNeverHoldsTheEngineLock)
{
    start();
    const Bytes program = twoModuleChunk();
    engine.reset();
    install.putBank(0, bankImage("Factory", {{0, "f", program}}));
    start();
    ASSERT_EQ(engine->getCurrentBankID(), 0);
    ASSERT_TRUE(engine->loadProgram(0));
    ovxCriticalSection& lock = *engine->getEngineLock();
    std::vector<bool> freeAtBox;
    const ovxMessage::Responder previous = ovxMessage::setResponder([&](int, const char*, const char*) {
        freeAtBox.push_back(ovxLockIsFreeForOthers(lock));
        return wxOK;
    });
    EXPECT_FALSE(engine->clearProgram(false));
    engine->deleteCurrentBank();
    ovxMessage::setResponder(previous);
    EXPECT_EQ(freeAtBox, (std::vector<bool>{true, true}));
    EXPECT_EQ(engine->getCurrentBankID(), 0);
    EXPECT_EQ(engine->getCurrentProgramIndex(), 0);
}

// A program's damaged records are reported as before, each in its box, but only once the chain
// is built whole and the engine lock is left, outer holders' included: the audio thread plays the
// loaded chain while the user reads. A host's chunk, a program picked in the list, and a program
// change from a controller.
TEST_F(EngineProgramsTest, ADamagedProgramsBoxesComeUpOnceTheChainIsBuiltAndTheLockLeft)
{
    start();
    Bytes damaged = twoModuleChunk();
    makeFirstRecordNewer(damaged);
    makeLastRecordOverrun(damaged);
    const Bytes good = chunkOf(*engine);
    engine.reset();
    install.putBank(64, bankImage("Mine", {{0, "Good", good}, {1, "Damaged", damaged}}));
    start();
    ASSERT_EQ(engine->getCurrentProgramIndex(), 0);

    struct Shown
    {
        int flags;
        std::string text;
        bool lockFree;
        size_t modules;
        int skipping;
        int program;
    };
    std::vector<Shown> shown;
    ovxCriticalSection& lock = *engine->getEngineLock();
    const ovxMessage::Responder previous = ovxMessage::setResponder([&](int flags, const char* text, const char*) {
        shown.push_back({flags, text, ovxLockIsFreeForOthers(lock), engine->chain().size(),
                         engine->getSkipCounter(), engine->getCurrentProgramIndex()});
        return wxOK;
    });
    const std::string newer = "Preset information may belong to a newer version of this program.\n"
                              "The settings for module number 1 have been reset to default values.";
    const std::string corrupt = "Preset information may be corrupt.\nThe settings for module number 2\n"
                                "have been reset to default values.";
    const auto expectBoxes = [&](int program) {
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].text, newer);
        EXPECT_EQ(shown[1].text, corrupt);
        for (const Shown& box : shown)
        {
            EXPECT_EQ(box.flags, wxOK | wxICON_INFORMATION);
            EXPECT_TRUE(box.lockFree);
            EXPECT_EQ(box.modules, 2u);
            EXPECT_EQ(box.skipping, 0);
            EXPECT_EQ(box.program, program);
        }
        EXPECT_EQ(gainOf(*engine, 0), kDefaultGain);
        EXPECT_EQ(gainOf(*engine, 1), kDefaultGain);
        shown.clear();
    };
    {
        SCOPED_TRACE("host chunk");
        ASSERT_TRUE(load(*engine, damaged));
        expectBoxes(-1);
    }
    {
        SCOPED_TRACE("program list");
        ASSERT_TRUE(engine->loadProgram(0));
        shown.clear();
        ASSERT_TRUE(engine->loadProgram(1));
        expectBoxes(1);
    }
    {
        SCOPED_TRACE("program change");
        ASSERT_TRUE(engine->loadProgram(0));
        shown.clear();
        EXPECT_TRUE(engine->processMidiMessage(0xC0, 1, 0));
        expectBoxes(1);
    }
    ovxMessage::setResponder(previous);
}

// A program change from a foot controller, which the standalone host reads on its GUI thread, reads
// the program's file and then has the audio thread play the change's silence, as a program picked
// in the list does: the engine lock stays free until then. Held from the message on, a block that
// came during the read waited for the whole load (at 256 frames and 48 kHz one factory program
// change in some seventy made a block 5.7 ms late, past its 5.3 ms period).
TEST_F(EngineProgramsTest, AControllersProgramChangeKeepsTheLockFreeUntilTheChangesSilenceBegins)
{
    start();
    const Bytes program = twoModuleChunk();
    engine.reset();
    install.putBank(64, bankImage("Mine", {{0, "Zero", program}, {1, "One", program}}));
    start();
    ASSERT_EQ(engine->getCurrentBankID(), 64);
    ovxCriticalSection& lock = *engine->getEngineLock();
    const struct
    {
        const char* way;
        std::function<bool(int)> change;
    } ways[] = {
        {"program list", [&](int p) { return engine->loadProgram(p); }},
        {"controller, channel 1", [&](int p) { return engine->processMidiMessage(0xC0, p, 0); }},
        {"controller, channel 6", [&](int p) { return engine->processMidiMessage(0xC5, p, 0); }},
    };
    for (const auto& way : ways)
        for (const int p : {1, 0})
        {
            SCOPED_TRACE(std::string(way.way) + ", program " + std::to_string(p));
            std::vector<bool> freeAtSilence;
            engine->whenSkipping = [&] { freeAtSilence.push_back(ovxLockIsFreeForOthers(lock)); };
            EXPECT_TRUE(way.change(p));
            engine->whenSkipping = nullptr;
            ASSERT_FALSE(freeAtSilence.empty());
            EXPECT_TRUE(freeAtSilence.front());
            EXPECT_EQ(engine->getCurrentProgramIndex(), p);
            EXPECT_EQ(names(*engine).size(), 2u);
            EXPECT_EQ(engine->getSkipCounter(), 0);
        }
}

// A host's bank chunk whose bank file cannot be written: the box comes up without the engine lock.
TEST_F(EngineProgramsTest, AHostBanksWriteFailureBoxNeverHoldsTheEngineLock)
{
    install.putBank(64, bankImage("Mine", {}));
    start();
    // A folder where the imported bank's file would go.
    ASSERT_TRUE(wxMkdir(install.bank(65)));
    const Bytes image = bankImage("Host bank", {{0, "a", pattern(10, 1)}});
    ovxCriticalSection& lock = *engine->getEngineLock();
    std::vector<bool> freeAtBox;
    const ovxMessage::Responder previous = ovxMessage::setResponder([&](int, const char*, const char*) {
        freeAtBox.push_back(ovxLockIsFreeForOthers(lock));
        return wxOK;
    });
    EXPECT_FALSE(engine->setBank(image.data(), static_cast<int>(image.size())));
    ovxMessage::setResponder(previous);
    EXPECT_EQ(freeAtBox, (std::vector<bool>{true}));
    EXPECT_EQ(engine->getCurrentBankID(), 64);
}

TEST_F(EngineProgramsTest, BanksAreCreatedAndDeleted)
{
    install.putBank(0, bankImage("Factory", {}));
    install.putBank(64, bankImage("Mine", {}));
    start();
    ASSERT_EQ(engine->getCurrentBankID(), 0);
    engine->deleteCurrentBank();  // refused: the bank stays current
    EXPECT_EQ(engine->getCurrentBankID(), 0);
    EXPECT_TRUE(wxFileExists(install.bank(0)));
    EXPECT_EQ(boxes.count(), 1u);

    EXPECT_EQ(engine->newBank(), 65);
    EXPECT_EQ(engine->getCurrentBankID(), 65);
    EXPECT_EQ(engine->getCurrentProgramIndex(), -1);
    engine->deleteCurrentBank();
    EXPECT_FALSE(wxFileExists(install.bank(65)));
    EXPECT_EQ(engine->getCurrentBankID(), 0);
}

// A bank that the disk keeps at Delete bank is still there with its programs, as the box says:
// the program the user had stays current.
TEST_F(EngineProgramsTest, ABankTheDiskKeepsAtDeleteKeepsItsCurrentProgram)
{
    startOnProgramsTwoAndThree();
    ASSERT_TRUE(engine->loadProgram(2));
    boxes.clear();
    const Bytes before = readBytes(install.bank(64));
    // The only bank is emptied in place: a rename that fails keeps the old file.
    ovxSafeWriteTesting::setRenameCall([](const char*, const char*) {
        errno = EIO;
        return -1;
    });
    engine->deleteCurrentBank();
    ovxSafeWriteTesting::setRenameCall(nullptr);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find("could not be written"), std::string::npos);
    EXPECT_EQ(readBytes(install.bank(64)), before);
    EXPECT_EQ(engine->getCurrentBankID(), 64);
    EXPECT_EQ(engine->getCurrentProgramIndex(), 2);

    // Once the disk takes it, the bank is emptied and no program is current.
    boxes.clear();
    engine->deleteCurrentBank();
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(engine->getCurrentBankID(), 64);
    EXPECT_EQ(engine->getCurrentProgramIndex(), -1);
    EXPECT_EQ(engine->getPresetManager()->getPresetsInBank(64), 0);
}

TEST_F(EngineProgramsTest, ProgramNamesAndTheTimer)
{
    start();
    engine->setProgramName("Lead");
    char buffer[128];
    EXPECT_STREQ(engine->getProgramName(buffer), "Lead");
    engine->setProgramName(nullptr);
    EXPECT_EQ(engine->getProgramNameString(), "");
    engine->setProgramNameString(wxString(300, 'n'));
    EXPECT_EQ(std::strlen(engine->getProgramName(buffer)), 127u);  // never past the name buffer
    EXPECT_EQ(engine->getNumPrograms(), 0);
    EXPECT_EQ(engine->getWindowTitle(), "Velkor Electronics Sample plug-in");

    ovxTraceCapture traces;
    EXPECT_FALSE(engine->testPresetTimerTooClose(1000));  // never started: no trace
    EXPECT_EQ(traces.count("testPresetTimerTooClose"), 0);
    engine->startPresetTimer();
    EXPECT_TRUE(engine->testPresetTimerTooClose(3600 * 1000));
    EXPECT_FALSE(engine->testPresetTimerTooClose(-3600 * 1000));
    // Both lines show the start minus now: zero or below, never the elapsed time.
    EXPECT_EQ(traces.count("testPresetTimerTooClose too close ("), 1);
    EXPECT_EQ(traces.count("testPresetTimerTooClose says ("), 1);
    EXPECT_EQ(traces.count("too close (-") + traces.count("too close (0 ms.)"), 1);
    EXPECT_EQ(traces.count("says (-") + traces.count("says (0 ms.)"), 1);
}

// A host renames the program on one of its threads while another of its threads, inside an edit
// under the engine lock, reads the name twice (a program change from MIDI, the host's own program
// call): each rename, from bytes or from text, waits for that edit, so the edit reads one name
// throughout and the new name is there once the edit is done.
TEST_F(EngineProgramsTest, ARenameWaitsForAnEditThatHoldsTheEngine)
{
    start();
    struct Rename
    {
        const char* what;
        void (*rename)(Engine&);
    };
    const Rename renames[] = {
        {"from bytes", [](Engine& e) { e.setProgramName("Renamed"); }},
        {"from text", [](Engine& e) { e.setProgramNameString("Renamed"); }},
    };
    for (const Rename& r : renames)
    {
        engine->setProgramName("Before");
        std::atomic<bool> held{false};
        wxString atStart;
        std::string atEnd;
        std::thread hostThread([&] {
            ovxCriticalSectionLocker lock(*engine->getEngineLock());
            atStart = engine->getProgramNameString();
            held = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            char buffer[128];
            atEnd = engine->getProgramName(buffer);
        });
        while (!held)
            std::this_thread::yield();
        r.rename(*engine);
        hostThread.join();
        EXPECT_EQ(atStart, "Before") << r.what;
        EXPECT_EQ(atEnd, "Before") << r.what << ": the name changed under an edit that held the engine";
        EXPECT_EQ(engine->getProgramNameString(), "Renamed") << r.what;
    }
}

// A host's names are bytes: UTF-8 where they are well-formed, Latin-1 otherwise, and the engine gives
// its names back as UTF-8, whatever the locale of the process it runs in (this one's is "C").
TEST_F(EngineProgramsTest, ProgramNamesAreUtf8WhateverTheLocale)
{
    start();
    const struct
    {
        std::string set;
        std::string got;
    } cases[] = {
        {"Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e", "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e"},
        {"Cr\xE8me", "Cr\xC3\xA8me"},
        // 127 bytes fit the name buffer: a character across the 127th is left out whole.
        {std::string(126, 'n') + "\xC3\xA9", std::string(126, 'n')},
    };
    for (const auto& c : cases)
    {
        engine->setProgramName(c.set.c_str());
        char buffer[128];
        EXPECT_EQ(std::string(engine->getProgramName(buffer)), c.got) << c.set;
    }
    engine->setProgramName("Cr\xE8me");
    EXPECT_EQ(engine->getProgramNameString(), wxString::FromUTF8("Cr\xC3\xA8me"));
}

TEST_F(EngineProgramsTest, ChunksFromOutsideClearTheCurrentProgram)
{
    start();
    const Bytes program = twoModuleChunk();
    engine->programBank().iCurrentProgram = 4;
    EXPECT_TRUE(load(*engine, program, true));
    EXPECT_EQ(engine->getCurrentProgramIndex(), 4);
    EXPECT_TRUE(load(*engine, program, false));
    EXPECT_EQ(engine->getCurrentProgramIndex(), -1);
}

// A host stores chunks from outside on one of its threads while another of its threads reads the
// current program inside its edits under the engine lock: the chunk forgets the current program
// under that lock too, so no edit reads it while it changes (a ThreadSanitizer build reports the
// read and the write that meet otherwise), and the last chunk leaves no program current.
TEST_F(EngineProgramsTest, AChunkFromOutsideForgetsTheCurrentProgramBetweenEdits)
{
    start();
    const Bytes program = twoModuleChunk();
    engine->programBank().iCurrentProgram = 4;
    std::atomic<bool> done{false};
    int odd = 0;
    std::thread hostThread([&] {
        while (!done)
        {
            ovxCriticalSectionLocker lock(*engine->getEngineLock());
            const int current = engine->getCurrentProgramIndex();
            if (current != 4 && current != -1)
                ++odd;
        }
    });
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(load(*engine, program, false));
    done = true;
    hostThread.join();
    EXPECT_EQ(odd, 0);
    EXPECT_EQ(engine->getCurrentProgramIndex(), -1);
}

// A foot controller's program changes reach the engine on the audio thread while the editor's
// lists and the host read the current program and bank on theirs without the engine lock: every
// read is the bank and one of the two programs loaded, whole (a ThreadSanitizer build reports the
// write and the read that meet otherwise), and the last change is the program that stays current.
TEST_F(EngineProgramsTest, ProgramChangesOnTheAudioThreadReadWholeBesideTheEditorAndTheHost)
{
    startOnProgramsTwoAndThree();
    ASSERT_TRUE(engine->loadProgram(2));
    std::atomic<bool> done{false};
    std::thread audioThread([&] {
        for (int i = 0; i < 200; ++i)
            engine->processMidiMessage(0xC0, 2 + i % 2, 0);
        done = true;
    });
    int odd = 0;
    int reads = 0;
    while (!done || reads == 0)
    {
        const int shown = engine->getCurrentProgramIndex();
        const int asked = engine->getCurrentProgram();
        const int bank = engine->getCurrentBankID();
        for (const int current : {shown, asked})
            if (current != 2 && current != 3)
                ++odd;
        if (bank != 64)
            ++odd;
        ++reads;
    }
    audioThread.join();
    EXPECT_EQ(odd, 0) << "of " << reads << " reads";
    EXPECT_EQ(engine->getCurrentProgramIndex(), 3);
    EXPECT_EQ(engine->getProgramNameString(), "Three");
}

// A host restores its state on its GUI thread while a foot controller's program change comes on
// the audio thread: whichever of the two comes last, the program the host then reads is the one
// that plays. The controller's change is let in just as the chain of the host's state is built,
// and is given a quarter of a second to load then.
TEST_F(EngineProgramsTest, AProgramChangeBesideAHostsStateLeavesTheNumberOfTheChainThatPlays)
{
    startOnProgramsTwoAndThree();  // programs of two modules
    ASSERT_TRUE(engine->loadProgram(2));
    engine->clearProgram(true);
    append("test_gain", 0.25f);
    const Bytes state = chunkOf(*engine);  // one module
    ASSERT_TRUE(engine->loadProgram(2));

    const std::thread::id hostThread = std::this_thread::get_id();
    std::atomic<bool> letIn{false};
    std::atomic<bool> loaded{false};
    std::thread audioThread([&] {
        while (!letIn)
            std::this_thread::yield();
        engine->processMidiMessage(0xC0, 3, 0);
        loaded = true;
    });
    engine->whenResuming = [&] {
        // The end of the build's own silence, inside the state's (a module's switch makes one
        // more of its own).
        if (std::this_thread::get_id() != hostThread || letIn || engine->getSkipCounter() != 2)
            return;
        letIn = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        while (!loaded && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    EXPECT_TRUE(load(*engine, state, false));
    const bool letInAtTheBuild = letIn;
    letIn = true;  // a controller still waiting goes now
    // The controller's load runs the hook as well: it is let go before the hook is.
    audioThread.join();
    engine->whenResuming = nullptr;
    ASSERT_TRUE(letInAtTheBuild);

    const int current = engine->getCurrentProgram();
    const std::vector<std::string> chain = names(*engine);
    if (current == 3)
        EXPECT_EQ(chain, (std::vector<std::string>{"test_gain", "test_mono"}));
    else
    {
        EXPECT_EQ(current, -1);
        EXPECT_EQ(chain, std::vector<std::string>{"test_gain"}) << "a program's chain plays with none current";
    }
}

// The user picks another bank in the editor just as a foot controller's program change has read
// its program from the bank that was current: the program the engine then reports, and its name,
// are those of the chain that plays, never a slot of the newly picked bank that holds another.
TEST_F(EngineProgramsTest, AProgramChangeBesideAChoiceOfBankNeverNumbersAnotherBanksChain)
{
    const auto [two, one] = chainsOfTwoAndOneModules();
    install.putBank(64, bankImage("Mine", {{2, "Two", two}, {3, "Three", two}}));
    install.putBank(65, bankImage("Other", {{3, "Other three", one}}));
    start();
    ASSERT_EQ(engine->getCurrentBankID(), 64);
    ASSERT_TRUE(engine->loadProgram(2));

    bool picked = false;
    engine->whenSkipping = [&] {
        if (picked)
            return;
        picked = true;
        EXPECT_TRUE(engine->selectBank(65));
    };
    EXPECT_TRUE(engine->processMidiMessage(0xC0, 3, 0));
    engine->whenSkipping = nullptr;
    ASSERT_TRUE(picked);

    EXPECT_EQ(engine->getCurrentBankID(), 65);
    const int current = engine->getCurrentProgram();
    const std::string name = engine->getProgramNameString().utf8_string();
    if (current == 3)
    {
        EXPECT_EQ(chunkOf(*engine), one) << "bank 64's program 3 plays as bank 65's";
        EXPECT_EQ(name, "Other three");
    }
    else
    {
        EXPECT_EQ(current, -1);
        EXPECT_EQ(chunkOf(*engine), two);
        EXPECT_EQ(name, "Three");
    }
}

// The user saves the chain into its slot just as a foot controller's program change comes: the
// slot holds the chain as it was saved, and the program the engine then reports is the one whose
// chain plays, so that the next save does not go over the saved slot with another program's chain.
TEST_F(EngineProgramsTest, AProgramChangeWhileTheChainIsSavedLeavesTheNumberOfTheChainThatPlays)
{
    const auto [two, one] = chainsOfTwoAndOneModules();
    install.putBank(64, bankImage("Mine", {{2, "Two", one}, {3, "Three", two}}));
    start();
    ASSERT_TRUE(engine->loadProgram(2));
    engine->chain().front()->setFloat(kGainParameter, 0.5f);
    const Bytes edited = chunkOf(*engine);

    bool changed = false;
    engine->whenChunkWritten = [&] {
        if (changed)
            return;
        changed = true;
        EXPECT_TRUE(engine->processMidiMessage(0xC0, 3, 0));
    };
    EXPECT_EQ(engine->saveProgramToBank("Mine", 64, "Two", 2), 2);
    engine->whenChunkWritten = nullptr;
    ASSERT_TRUE(changed);

    std::vector<uint8_t> saved;
    ASSERT_TRUE(engine->getPresetManager()->getPresetContent(64, 2, saved));
    EXPECT_EQ(saved, edited);
    EXPECT_EQ(chunkOf(*engine), two);
    EXPECT_EQ(engine->getCurrentProgram(), 3) << "program 3's chain plays";
    EXPECT_EQ(engine->getProgramNameString(), "Three");
}

// ---------------------------------------------------------------------------------------------
// Host bank chunks

TEST_F(EngineProgramsTest, HostBankChunks)
{
    install.putBank(64, bankImage("Mine", {{0, "a", pattern(10, 1)}, {1, "b", pattern(20, 2)}}));
    start();
    unsigned char* image = nullptr;
    int size = -1;
    ASSERT_TRUE(engine->getBank(&image, &size));
    ASSERT_EQ(size, 2102);
    EXPECT_EQ(Bytes(image, image + size), readBytes(install.bank(64)));
    delete[] image;

    Bytes empty = bankImage("Host bank", {});
    Bytes old = empty;
    setLE32(old, 0, 1);
    {
        ovxTraceCapture traces;
        EXPECT_FALSE(engine->setBank(empty.data(), 1031));
        EXPECT_FALSE(engine->setBank(empty.data(), -5));
        EXPECT_EQ(traces.count("setBank data is less than header of bank"), 2);
        EXPECT_FALSE(engine->setBank(old.data(), static_cast<int>(old.size())));
        EXPECT_EQ(traces.count("setBank data version (1) is not current version (2)"), 1);
    }
    // Images whose records do not lie whole inside them are refused, not half imported.
    Bytes cut = bankImage("Cut", {{0, "a", pattern(10, 1)}, {1, "b", pattern(20, 2)}});
    cut.resize(cut.size() - 1);
    Bytes negative = bankImage("Negative", {{0, "a", pattern(10, 1)}, {1, "b", {}, -3}});
    Bytes trailing = bankImage("Trailing", {{0, "a", pattern(10, 1)}});
    trailing.resize(trailing.size() + 100, 0);
    for (const Bytes* image : {&cut, &negative, &trailing})
        EXPECT_FALSE(engine->setBank(image->data(), static_cast<int>(image->size())));
    EXPECT_EQ(engine->getPresetManager()->getCachedBankNames().size(), 1u);
    EXPECT_EQ(engine->getCurrentBankID(), 64);

    // An image that passes is imported as a bank of its own and becomes current.
    ASSERT_TRUE(engine->setBank(empty.data(), static_cast<int>(empty.size())));
    EXPECT_EQ(engine->getCurrentBankID(), 65);
    EXPECT_EQ(engine->getPresetManager()->getCachedBankNames().at(1).name, "Host bank");
    wxArrayString left;
    EXPECT_EQ(wxDir::GetAllFiles(install.banks(), &left, "temp.*"), 0u);

    engine->programBank().iCurrentBank = -1;
    ASSERT_TRUE(engine->getBank(&image, &size));
    EXPECT_EQ(size, 0);
    delete[] image;
}

// ---------------------------------------------------------------------------------------------
// Import and export

namespace
{
Bytes programFile(int32_t version, const std::string& name, const Bytes& data, int32_t storedLength = -12345)
{
    Bytes b;
    putLE32(b, version);
    putName(b, name);
    putLE32(b, storedLength == -12345 ? static_cast<int32_t>(data.size()) : storedLength);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}
}  // namespace

TEST_F(EngineProgramsTest, ExportingAProgram)
{
    start();
    const Bytes program = twoModuleChunk();
    engine.reset();
    install.putBank(64, bankImage("Mine", {{4, "Lead", program}}));
    start();
    engine->programBank().iCurrentProgram = -1;
    EXPECT_FALSE(engine->exportProgram("Snd3program"));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text.rfind("The export function saves the preset currently selected", 0), 0u);
    EXPECT_TRUE(chooser.requests.empty());

    ASSERT_TRUE(engine->loadProgram(4));
    for (const char* chosen : {"Lead", "Lead.old"})
    {
        chooser.answer = install.dir() + "/" + chosen;
        EXPECT_TRUE(engine->exportProgram("Snd3program"));
        const Bytes file = readBytes(install.dir() + "/Lead.Snd3program");
        ASSERT_EQ(file.size(), 520 + program.size());
        EXPECT_EQ(getLE32(file, 0), 1);
        EXPECT_EQ(getName(file, 4), "Lead");
        wxRemoveFile(install.dir() + "/Lead.Snd3program");
    }
    EXPECT_FALSE(wxFileExists(install.dir() + "/Lead.old"));
    ASSERT_FALSE(chooser.requests.empty());
    EXPECT_EQ(chooser.requests[0].title, "Exporting program ID 4...");
    EXPECT_TRUE(chooser.requests[0].forSaving);
    EXPECT_EQ(chooser.requests[0].extension, "Snd3program");

    chooser.answer.clear();  // cancelled
    EXPECT_FALSE(engine->exportProgram("Snd3program"));

    // A destination that cannot be written is reported and answered as a failure, never as success.
    boxes.clear();
    chooser.answer = install.dir() + "/no/such/folder/Lead";
    EXPECT_FALSE(engine->exportProgram("Snd3program"));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find("could not be written"), std::string::npos);
    EXPECT_NE(boxes.boxes()[0].text.find("folder/Lead.Snd3program"), std::string::npos);

    // A current slot without a program has nothing to export: the notice, no dialog.
    ASSERT_TRUE(engine->loadProgram(9));
    ASSERT_EQ(engine->getCurrentProgramIndex(), 9);
    boxes.clear();
    const size_t asked = chooser.requests.size();
    EXPECT_FALSE(engine->exportProgram("Snd3program"));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text.rfind("The export function saves the preset currently selected", 0), 0u);
    EXPECT_EQ(chooser.requests.size(), asked);
}

TEST_F(EngineProgramsTest, ImportingAProgram)
{
    const Bytes data = pattern(1000, 5);
    install.putBank(3, bankImage("Factory", {}));
    install.putBank(64, bankImage("Mine", {{0, "a", {1}}, {4, "four", {4}}}));
    start();
    const wxString file = install.dir() + "/In.Snd3program";
    writeBytes(file, programFile(1, "Imported", data));
    ASSERT_EQ(readBytes(file).size(), 1520u);
    chooser.answer = file;

    // A factory bank refuses before any dialog.
    ASSERT_EQ(engine->getCurrentBankID(), 3);
    EXPECT_EQ(engine->importProgram("Snd3program"), -1);
    EXPECT_TRUE(chooser.requests.empty());
    ASSERT_EQ(boxes.count(), 1u);
    ASSERT_TRUE(engine->selectBank(64));

    engine->programBank().iCurrentProgram = 4;
    boxes.clear();
    boxes.setAnswer(wxYES);
    EXPECT_EQ(engine->importProgram("Snd3program"), 4);
    EXPECT_EQ(boxes.boxes().at(0).text.rfind("Replace current preset?", 0), 0u);
    EXPECT_EQ(chooser.requests.back().title, "Importing program as new ID 4...");
    EXPECT_FALSE(chooser.requests.back().forSaving);
    std::vector<uint8_t> stored;
    ASSERT_TRUE(engine->getPresetManager()->getPresetContent(64, 4, stored));
    EXPECT_EQ(stored, data);
    EXPECT_EQ(engine->getPresetManager()->getPresetName(64, 4), "Imported");
    EXPECT_EQ(engine->getCurrentProgramIndex(), 4);

    boxes.setAnswer(wxNO);
    EXPECT_EQ(engine->importProgram("Snd3program"), 1);  // the lowest free slot
    EXPECT_EQ(chooser.requests.back().title, "Importing program as new ID -1...");

    // Bytes after the data are ignored.
    Bytes longer = programFile(1, "Longer", data);
    longer.resize(longer.size() + 33, 9);
    writeBytes(file, longer);
    engine->programBank().iCurrentProgram = -1;
    EXPECT_EQ(engine->importProgram("Snd3program"), 2);
    ASSERT_TRUE(engine->getPresetManager()->getPresetContent(64, 2, stored));
    EXPECT_EQ(stored, data);

    const Bytes bankBefore = readBytes(install.bank(64));
    Bytes cut = programFile(1, "Cut", data);
    cut.resize(cut.size() - 10);
    struct Case { const char* what; Bytes file; const char* box; };
    const std::vector<Case> cases = {
        {"a bank file", bankImage("B", {}), "Wrong file format version."},
        {"cut short by 10 bytes", cut, "File is corrupt."},
        {"no data", programFile(1, "None", {}), "File is corrupt."},
        {"negative length", programFile(1, "Neg", data, -20), "File is corrupt."},
        {"huge length", programFile(1, "Huge", data, 0x7FFFFFFF), "File is corrupt."},
        {"shorter than its header", Bytes(100, 1), nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        boxes.clear();
        writeBytes(file, c.file);
        EXPECT_EQ(engine->importProgram("Snd3program"), -1);
        if (c.box)
        {
            ASSERT_EQ(boxes.count(), 1u);
            EXPECT_EQ(boxes.boxes()[0].text, c.box);
            EXPECT_TRUE(boxes.boxes()[0].flags & wxICON_ERROR);
        }
        else
        {
            EXPECT_EQ(boxes.count(), 0u);
        }
    }
    chooser.answer = install.dir() + "/missing.Snd3program";
    EXPECT_EQ(engine->importProgram("Snd3program"), -1);
    EXPECT_EQ(readBytes(install.bank(64)), bankBefore);
}

// Programs imported one after another into a bank with two free slots: the first two land in
// them, the third is told that the bank is full and the bank keeps the two it took.
TEST_F(EngineProgramsTest, ImportsBeyondTheFreeSlotsAreToldAndLeaveTheBankAsItWas)
{
    std::vector<TestRecord> held;
    for (int id = 0; id < 128; ++id)
        if (id != 5 && id != 90)
            held.push_back({id, "x", {1}});
    install.putBank(64, bankImage("Nearly full", held));
    start();
    ASSERT_EQ(engine->getCurrentBankID(), 64);
    engine->programBank().iCurrentProgram = -1;   // no program current: an empty position is asked for
    const wxString file = install.dir() + "/In.Snd3program";
    chooser.answer = file;

    struct Case
    {
        const char* name;
        int landsIn;
    };
    const Case cases[] = {{"First", 5}, {"Second", 90}, {"Third", -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        boxes.clear();
        writeBytes(file, programFile(1, c.name, pattern(40, 7)));
        const Bytes before = readBytes(install.bank(64));
        EXPECT_EQ(engine->importProgram("Snd3program"), c.landsIn);
        if (c.landsIn >= 0)
        {
            EXPECT_EQ(engine->getPresetManager()->getPresetName(64, c.landsIn), c.name);
            EXPECT_EQ(boxes.count(), 0u);
        }
        else
        {
            EXPECT_EQ(readBytes(install.bank(64)), before);
            ASSERT_EQ(boxes.count(), 1u);
            EXPECT_EQ(boxes.boxes()[0].text,
                      "The bank \"Nearly full\" is full: all of its 128 program slots are in use.\n"
                      "Nothing has been added to it.\n"
                      "Please delete a program you no longer need, or use another bank.");
            EXPECT_TRUE(boxes.boxes()[0].flags & wxICON_ERROR);
        }
    }
    EXPECT_EQ(engine->getPresetManager()->getPresetsInBank(64), 128);
    EXPECT_EQ(engine->getCurrentProgramIndex(), -1);
}

TEST_F(EngineProgramsTest, ExportingAndImportingBanks)
{
    install.putBank(64, bankImage("Mine", {{3, "Lead", pattern(30, 3)}, {12, "Clean", pattern(40, 12)}}));
    start();
    wxMkdir(install.dir() + "/Backup");

    ovxSetShiftKeyDown(true);
    chooser.answer = install.dir() + "/Backup/MyBank.bank";
    EXPECT_TRUE(engine->exportBank());
    EXPECT_TRUE(wxFileExists(install.dir() + "/Backup/MyBank_03_Lead.Snd3program"));
    EXPECT_TRUE(wxFileExists(install.dir() + "/Backup/MyBank_12_Clean.Snd3program"));
    EXPECT_FALSE(wxFileExists(install.dir() + "/Backup/MyBank.bank"));
    EXPECT_EQ(chooser.requests.back().title, "Exporting bank ID 64...");
    EXPECT_EQ(chooser.requests.back().extension, "bank");

    ovxSetShiftKeyDown(false);
    chooser.answer = install.dir() + "/Backup/Copy.txt";
    EXPECT_TRUE(engine->exportBank());
    EXPECT_EQ(readBytes(install.dir() + "/Backup/Copy.bank"), readBytes(install.bank(64)));
    EXPECT_EQ(boxes.count(), 0u);

    // Exports that cannot be written are reported once each way and answered as failures.
    for (bool shift : {true, false})
    {
        SCOPED_TRACE(shift);
        boxes.clear();
        ovxSetShiftKeyDown(shift);
        chooser.answer = install.dir() + "/Missing/MyBank.bank";
        EXPECT_FALSE(engine->exportBank());
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_NE(boxes.boxes()[0].text.find("could not be written"), std::string::npos);
    }
    ovxSetShiftKeyDown(false);
    boxes.clear();

    chooser.answer = install.dir() + "/Backup/Copy.bank";
    EXPECT_TRUE(engine->importBank());
    EXPECT_EQ(engine->getCurrentBankID(), 65);
    EXPECT_EQ(engine->getPresetManager()->getPresetName(65, 12), "Clean");
    EXPECT_EQ(chooser.requests.back().title, "Importing bank");

    for (int id = 66; id <= 255; ++id)
        install.putBank(id, bankImage("x", {}));
    boxes.clear();
    EXPECT_TRUE(engine->importBank());  // no free id: the user is told, the current bank stays
    EXPECT_EQ(engine->getCurrentBankID(), 65);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text,
              "There is no room for another bank: every bank number from 64 to 255 is in use\nin the folder "
                  + std::string(install.dir().utf8_str()) + "/banks.\nNo bank has been added.\n"
                  "Please delete a bank you no longer need.");
    EXPECT_TRUE(boxes.boxes()[0].flags & wxICON_ERROR);
    boxes.clear();

    chooser.answer.clear();
    EXPECT_TRUE(engine->importBank());
    EXPECT_TRUE(engine->exportBank());

    engine->programBank().iCurrentBank = -1;
    boxes.clear();
    EXPECT_FALSE(engine->exportBank());
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text,
              "The export function saves the bank currently selected\nin the drop down list, and currently there is none.");
}

// Both engine builds read what the other writes.
TEST_F(EngineProgramsTest, MixDownEngineReadsTheSameChunk)
{
    start();
    const Bytes b = twoModuleChunk();
    PresetTestEngine<double, 1> mixDown;
    mixDown.postCtor(-1, -1);
    ASSERT_TRUE(load(mixDown, b));
    EXPECT_EQ(mixDown.chain().size(), 2u);
    EXPECT_DOUBLE_EQ(mixDown.getInputLevelDb(), -3.0);
    EXPECT_EQ(chunkOf(mixDown), b);
}

// Two instances of one process saving into the same bank at once: every program is kept, each in
// a slot of its own, and each instance sees the other's at once.
TEST_F(EngineProgramsTest, TwoEnginesSavingIntoOneBankAtOnceKeepEveryProgram)
{
    install.putBank(64, bankImage("Mine", {}));
    start();
    append("test_gain", 0.5f);
    Engine other;
    other.postCtor(-1, -1);
    other.insertModuleLast(other.stockIndex("test_mono"));
    std::vector<int> slots[2];
    std::thread a([&] {
        for (int i = 0; i < 30; ++i)
            slots[0].push_back(engine->saveProgramToBank("", 64, "first " + std::to_string(i), -1));
    });
    std::thread b([&] {
        for (int i = 0; i < 30; ++i)
            slots[1].push_back(other.saveProgramToBank("", 64, "second " + std::to_string(i), -1));
    });
    a.join();
    b.join();
    std::set<int> all;
    for (const auto& s : slots)
        all.insert(s.begin(), s.end());
    EXPECT_EQ(all.size(), 60u);
    EXPECT_EQ(all.count(-1), 0u);
    int kept = 0;
    for (int id = 0; id < 128; ++id)
        if (engine->getPresetManager()->getPresetName(64, id) != "<EMPTY>")
            ++kept;
    EXPECT_EQ(kept, 60);
    // One manager for the process: each engine lists the other's programs at once.
    ASSERT_EQ(other.getCurrentBankID(), 64);
    EXPECT_STREQ(other.getProgramNameIndexed(slots[0].front()), "first 0");
    EXPECT_STREQ(engine->getProgramNameIndexed(slots[1].back()), "second 29");
}
