// The plug-in host module in both engines: its block layout and levels, a plug-in loaded by the
// id its preset names and measured in the chain, one that takes more channels while it plays,
// blocks of every size without switching it off and on, its state through a program chunk and a
// bank, a plug-in that is missing or refused (one that runs only once among them), a state that
// waits for its own plug-in, a prepare off the GUI thread that plays dry until the load is done,
// commands that wait for the GUI thread, MIDI, the panel's ids, damaged blocks, and the time the
// plug-in is told across a change of the session's rate.

#include "vsthost_test_support.h"

#include "ovxAllocGuard.h"
#include "ovxLockProbe.h"
#include "ovxPostedWork.h"
#include "ovxTestPluginCalls.h"
#include "ovxTraceCapture.h"

#include <wx/app.h>

#include <dlfcn.h>

#include <chrono>
#include <thread>

#include <zlib.h>

using namespace vsthost_test;

namespace
{
template <typename T>
class VstHostModule : public ::testing::Test
{
};
TYPED_TEST_SUITE(VstHostModule, ovxSampleTypes);

// Runs the GUI thread's posted work until `done` holds: work another thread does arrives when it
// will. False when it did not hold within five seconds.
bool pumpUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;)
    {
        wxAppConsole::GetInstance()->ProcessPendingEvents();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Our wide plug-in's export that gives its record new channel counts, telling the host or not.
using SetCounts = void (*)(int inputs, int outputs, bool tell);
SetCounts setCountsOf(const ovxtest::HeldLibrary& library)
{
    return reinterpret_cast<SetCounts>(dlsym(library.handle(), "ovxTestPluginSetCounts"));
}

// A tone of 1 kHz long enough to measure a gain on, and the gain the chain gave it: the root mean
// square of the output's second half over the input's.
std::vector<double> measuringTone(float rate)
{
    return ovxTestSignals::sine(1000.0, 0.5, rate, 8 * 4096);
}
double gainOf(const std::vector<double>& tone, const std::vector<float>& out)
{
    const std::size_t half = tone.size() / 2;
    return rms(out, half, tone.size()) / rms(tone, half, tone.size());
}

// The module in the rig's chain with our wide plug-in (64 inputs and outputs) loaded by its id.
template <typename T>
Module<T>* insertWidePlugIn(Rig<T>& rig)
{
    const std::int32_t wideId = testPluginId(19);
    writePluginList({{"Test Wide", testPlugin("wide"), wideId, true}});
    Module<T>* module = rig.insert("vsthost");
    loadBlock(*module, blockFor(wideId, "Test Wide"));
    rig.engine.finishRamps();
    EXPECT_TRUE(access(*module).isPluginLoaded()) << access(*module).loadError();
    return module;
}

constexpr const char* kPreparedAgain = "(vsthost) was prepared again at its own request";
constexpr const char* kTooWide = "a plug-in can have: it plays dry";

TEST(VstHostBlock, LayoutSizesAndANewModuleIsAllZero)
{
    Rig<float> rig;
    auto module = rig.create("vsthost");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->presetDataSize(), 10452);
    const struct
    {
        int size;
        bool accepted;
    } sizes[] = {{10452, true}, {10722, true}, {10451, false}, {10453, false}, {10721, false}, {0, false}, {-1, false}};
    for (const auto& s : sizes)
        EXPECT_EQ(module->isPresetSizeAcceptable(s.size), s.accepted) << s.size;
    EXPECT_EQ(module->getModulePresetSize(11), 44 + 10452);
    const ovxBytes block = ovxPresetBlockOf(*module);
    EXPECT_EQ(block, ovxBytes(10452, 0));
    EXPECT_EQ(std::string(module->moduleName()), "vsthost");
    EXPECT_EQ(module->moduleCategory(), 1);
    EXPECT_EQ(rig.engine.getStockIndex("vsthost"), 2);
}

TEST(VstHostBlock, NamesAreCutOnACharacterBoundaryAndReadWithinTheirField)
{
    const struct
    {
        std::string name;
        std::string stored;
    } cases[] = {
        {"ZamVerb", "ZamVerb"},
        {std::string(63, 'a'), std::string(63, 'a')},
        {std::string(80, 'b'), std::string(63, 'b')},
        // A two-byte character across byte 63 is left out whole.
        {std::string(62, 'c') + "\xC3\xA9" + "x", std::string(62, 'c')},
    };
    for (const auto& c : cases)
    {
        char field[64];
        std::memset(field, 'z', sizeof field);
        vsthostAccess::storeName(field, c.name);
        VSTHOST_PRESET b{};
        std::memcpy(b.pluginName, field, sizeof field);
        EXPECT_EQ(vsthostAccess::storedName(b), c.stored);
        EXPECT_EQ(field[63], 0);
    }
    // A damaged block's name without a terminator is read no further than its field.
    VSTHOST_PRESET b{};
    std::memset(b.pluginName, 'q', sizeof b.pluginName);
    b.dataSize = 0x41414141;
    EXPECT_EQ(vsthostAccess::storedName(b), std::string(64, 'q'));
}

TEST(VstHostBlock, StatesCompressOnlyWhenShorterAndDamagedStreamsGiveNothing)
{
    const std::vector<std::uint8_t> shortChunk = bytesOf("GAINCHUNK", 10);
    EXPECT_TRUE(vsthostAccess::compressState(shortChunk).empty()) << "10 bytes do not get shorter";
    std::vector<std::uint8_t> repetitive(5000);
    for (std::size_t i = 0; i < repetitive.size(); ++i)
        repetitive[i] = static_cast<std::uint8_t>(i % 7);
    const std::vector<std::uint8_t> packed = vsthostAccess::compressState(repetitive);
    ASSERT_FALSE(packed.empty());
    EXPECT_LT(packed.size(), repetitive.size());
    EXPECT_EQ(packed[0], 0x78) << "a zlib stream (RFC 1950 header)";
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(vsthostAccess::decompressState(packed.data(), packed.size(), out, 1 << 20));
    EXPECT_EQ(out, repetitive);
    // Cut short, damaged in the middle, or growing beyond the limit: no state at all.
    EXPECT_FALSE(vsthostAccess::decompressState(packed.data(), packed.size() - 5, out, 1 << 20));
    EXPECT_TRUE(out.empty());
    std::vector<std::uint8_t> damaged = packed;
    damaged[damaged.size() / 2] ^= 0xFF;
    damaged[damaged.size() / 2 + 1] ^= 0x55;
    EXPECT_FALSE(vsthostAccess::decompressState(damaged.data(), damaged.size(), out, 1 << 20));
    EXPECT_FALSE(vsthostAccess::decompressState(packed.data(), packed.size(), out, 1000));
    EXPECT_FALSE(vsthostAccess::decompressState(nullptr, 0, out, 1000));

    // The stream is zlib's own (what earlier versions stored), and one longer than the block's
    // room is no stream at all: half noise, half silence packs to about half its 40,000 bytes.
    uLongf size = compressBound(static_cast<uLong>(repetitive.size()));
    std::vector<std::uint8_t> reference(size);
    ASSERT_EQ(compress2(reference.data(), &size, repetitive.data(), static_cast<uLong>(repetitive.size()),
                        Z_DEFAULT_COMPRESSION),
              Z_OK);
    reference.resize(size);
    EXPECT_EQ(packed, reference);
    std::vector<std::uint8_t> halfNoise(40000, 0);
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < halfNoise.size() / 2; ++i)
        halfNoise[i] = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    EXPECT_TRUE(vsthostAccess::compressState(halfNoise).empty()) << "beyond the block's 10,240 bytes";
    const std::vector<std::uint8_t> roomy = vsthostAccess::compressState(halfNoise, 1 << 20);
    ASSERT_GT(roomy.size(), static_cast<std::size_t>(OVX_VSTHOST_DATA_SIZE));
    EXPECT_LT(roomy.size(), halfNoise.size());
    ASSERT_TRUE(vsthostAccess::decompressState(roomy.data(), roomy.size(), out, 1 << 20));
    EXPECT_EQ(out, halfNoise);
    EXPECT_TRUE(vsthostAccess::compressState(halfNoise, roomy.size() - 1).empty());
    EXPECT_EQ(vsthostAccess::compressState(halfNoise, roomy.size()), roomy);
}

TEST(VstHostBlock, ReadingHoldsStoredSizesToTheirFields)
{
    Rig<float> rig;
    auto module = rig.create("vsthost");
    vsthostAccess& host = access(*module);
    std::vector<std::uint8_t> repetitive(3000, 0x5A);
    const std::vector<std::uint8_t> packed = vsthostAccess::compressState(repetitive);
    const struct
    {
        const char* what;
        std::int32_t dataSize;
        std::int32_t paramCount;
        std::int32_t compressed;
        std::vector<std::uint8_t> data;
        std::size_t pending;
        std::int32_t heldSize;
        std::int32_t heldCount;
    } cases[] = {
        {"a chunk", 10, 0, 0, bytesOf("GAINCHUNK", 10), 10, 10, 0},
        {"a compressed chunk", static_cast<std::int32_t>(packed.size()), 0, 1, packed, 3000,
         static_cast<std::int32_t>(packed.size()), 0},
        {"compressed but empty", 0, 0, 1, {}, 0, 0, 0},
        {"a damaged stream", 40, 0, 1, std::vector<std::uint8_t>(40, 0x78), 0, 40, 0},
        {"three values", 12, 3, 0, std::vector<std::uint8_t>(12, 0), 12, 12, 3},
        {"more values than bytes", 12, 1000, 0, std::vector<std::uint8_t>(12, 0), 12, 12, 3},
        {"values in fewer than 4 bytes", 3, 5, 0, std::vector<std::uint8_t>(3, 0), 0, 0, 0},
        {"a negative size", -1, 0, 0, {}, 0, 0, 0},
        {"a size beyond the field", 10241, 0, 0, {}, 0, 0, 0},
        {"a huge size", 0x7FFFFFFF, 7, 1, {}, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ovxBytes block = blockFor(kGainId, "Test Gain", c.data, c.paramCount, c.compressed);
        ovxPutInt(block, 68, c.dataSize);
        ASSERT_TRUE(module->setPresetBlock(block.data(), static_cast<int>(block.size())));
        EXPECT_EQ(host.pendingState().size(), c.pending);
        EXPECT_EQ(host.hasPendingState(), c.pending > 0);
        EXPECT_EQ(host.presetBlock().dataSize, c.heldSize);
        EXPECT_EQ(host.presetBlock().paramCount, c.heldCount);
    }
    // The older, longer block is read for its first 10452 bytes.
    ovxBytes older = blockFor(kGainId, "Test Gain", bytesOf("GAINCHUNK", 10));
    older.resize(10722, 0xEE);
    ASSERT_TRUE(module->setPresetBlock(older.data(), static_cast<int>(older.size())));
    EXPECT_EQ(host.pendingState(), bytesOf("GAINCHUNK", 10));
    EXPECT_EQ(ovxPresetBlockOf(*module), ovxBytes(older.begin(), older.begin() + 10452));
    // A reset forgets the block's state too: it must not reach the next plug-in.
    ASSERT_TRUE(module->setPresetBlock(nullptr, 0));
    EXPECT_FALSE(host.hasPendingState());
    EXPECT_EQ(host.presetBlock().pluginID, 0);
}

// The block's room for a plug-in's state: exactly 10240 bytes are kept (2560 parameter values, or
// a chunk zlib cannot shorten), one byte more is not, and the user is told which plug-in's program
// was not saved; its identity and the levels are saved all the same.
TEST(VstHostBlock, AStateFillsTheBlockExactlyAndOneByteMoreIsNotSaved)
{
    Rig<float> rig;
    const struct
    {
        const char* kind;
        int number;
        std::int32_t dataSize;
        std::int32_t paramCount;
        bool told;
    } cases[] = {
        {"params2560", 12, 10240, 2560, false},
        {"params2561", 13, 0, 0, true},
        {"chunk10240", 14, 10240, 0, false},
        {"chunk10241", 15, 0, 0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        const std::int32_t id = testPluginId(c.number);
        writePluginList({{"Test Gain", testPlugin(c.kind), id, true}});
        auto module = rig.create("vsthost");
        loadBlock(*module, blockFor(id, "Test Gain", {}, 0, 0, -1.0f, 2.0f));
        ASSERT_TRUE(access(*module).isPluginLoaded());
        rig.boxes.clear();
        const ovxBytes saved = ovxPresetBlockOf(*module);
        EXPECT_EQ(ovxIntAt(saved, 0), id);
        EXPECT_EQ(ovxIntAt(saved, 68), c.dataSize);
        EXPECT_EQ(ovxIntAt(saved, 72), c.paramCount);
        EXPECT_EQ(ovxIntAt(saved, 10324), 0);
        EXPECT_EQ(ovxFloatAt(saved, 10316), -1.0f);
        EXPECT_EQ(ovxFloatAt(saved, 10320), 2.0f);
        ASSERT_EQ(rig.boxes.count(), c.told ? 1u : 0u);
        if (c.told)
        {
            EXPECT_EQ(rig.boxes.boxes()[0].text.rfind("The VST plug-in Test Gain\nrequires a program storage larger than "
                                                      "Sonderix\ncan supply.", 0),
                      0u);
        }
        // Told once for the plug-in loaded, not again at every save.
        EXPECT_EQ(ovxIntAt(ovxPresetBlockOf(*module), 68), c.dataSize);
        EXPECT_EQ(rig.boxes.count(), c.told ? 1u : 0u);
    }
}

// Levels through the module's ids, without a plug-in: the gain each gives, seen on a steady signal.
TYPED_TEST(VstHostModule, LevelsGiveTheirGainsAndAreStoredAsGiven)
{
    using T = TypeParam;
    Rig<T> rig;
    auto module = rig.create("vsthost");
    module->prepare();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float db;
        float readBack;
        double gain;
    } cases[] = {
        {0.0f, 0.0f, 1.0},
        {-6.0f, -6.0f, std::exp(-6.0 / 8.656)},
        {-3.4028235e38f, -3.4028235e38f, 0.0},
        {nan, 0.5f, std::exp(0.5 / 8.656)},
        {1e30f, 1e30f, std::exp(32.0 / 8.656)},   // held to the level range where it scales
        {-500.0f, -500.0f, std::exp(-120.0 / 8.656)},
    };
    const std::vector<double> steady(4096, 0.25);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.db);
        module->setFloat(OVX_PARAM_VSTHOST_INPUT_LEVEL, c.db);
        float read = 1.0f;
        EXPECT_TRUE(module->getFloat(OVX_PARAM_VSTHOST_INPUT_LEVEL, &read));
        EXPECT_EQ(read, c.readBack);
        const auto out = ovxRunModuleChannels(*module, {steady, steady}, 512);
        // The mix-down build's converter settles within the first block.
        EXPECT_NEAR(static_cast<double>(out[0].back()), 0.25 * c.gain, 1e-5 * std::max(1.0, c.gain));
        EXPECT_TRUE(std::isnan(access(*module).presetBlock().inputLevel) ? std::isnan(c.db)
                                                                          : access(*module).presetBlock().inputLevel == c.db);
    }
    module->setFloat(OVX_PARAM_VSTHOST_INPUT_LEVEL, 0.0f);
    module->setFloat(OVX_PARAM_VSTHOST_OUTPUT_LEVEL, -3.4028235e38f);
    const auto silent = ovxRunModuleChannels(*module, {steady}, 512);
    EXPECT_EQ(silent[0].back(), T(0));
}

TYPED_TEST(VstHostModule, WithoutAPlugInTheSignalPassesAtUnityAndNothingIsLoaded)
{
    using T = TypeParam;
    Rig<T> rig;
    auto module = rig.create("vsthost");
    module->prepare();
    EXPECT_FALSE(access(*module).isPluginLoaded());
    EXPECT_FALSE(access(*module).isPluginMissing());
    bool loaded = true;
    module->getBool(OVX_PARAM_VSTHOST_LOADED, &loaded);
    EXPECT_FALSE(loaded);
    wxString name = "stale";
    module->getString(OVX_PARAM_VSTHOST_NAME, &name);
    EXPECT_TRUE(name.empty());
    const std::vector<double> in = ovxTestSignals::sine(440.0, 0.5, 48000.0 * (ovxQualityMode<T> ? 4 : 1), 8192);
    const auto out = ovxRunModuleChannels(*module, {in, in}, 512);
    if constexpr (ovxQualityMode<T> == 0)
        for (std::size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(out[0][i], static_cast<T>(in[i]));
    else
        EXPECT_NEAR(rms(out[0], 4096, 8192), rms(in, 4096, 8192), 2e-3);
    EXPECT_EQ(ovxPresetBlockOf(*module), ovxBytes(10452, 0));
}

// Our gain plug-in (it halves its input) loaded by the id the preset names, in the chain of each
// engine: a 1 kHz tone comes out at half its level, with the levels around it.
TYPED_TEST(VstHostModule, APlugInNamedByItsIdIsLoadedAndItsGainMeasuredInTheChain)
{
    using T = TypeParam;
    Rig<T> rig;
    listGainPlugin();
    Module<T>* module = rig.insert("vsthost");
    loadBlock(*module, blockFor(kGainId, "Test Gain", {}, 0, 0, -6.0f, 6.0f));
    rig.engine.finishRamps();
    vsthostAccess& host = access(*module);
    ASSERT_TRUE(host.isPluginLoaded());
    EXPECT_EQ(host.pluginID(), kGainId);
    EXPECT_EQ(host.pluginName(), "Test Gain");
    EXPECT_FALSE(host.isPluginMissing());
    // The plug-in runs at the host's rate in both engines, told the longest block the module hands
    // it in one call; the shorter blocks it gets (256 host frames in both engines) change nothing.
    EXPECT_EQ(host.host().getSampleRate(), 48000.0f);
    EXPECT_EQ(host.host().getBlockSize(), OVX_VSTHOST_MAX_FRAMES);

    const std::vector<double> tone = ovxTestSignals::sine(1000.0, 0.5, 48000.0, 96 * 256);
    const auto out = rig.play(tone, tone, 256);
    EXPECT_EQ(host.host().getBlockSize(), OVX_VSTHOST_MAX_FRAMES);
    module->unprepare();
    module->prepare();
    EXPECT_EQ(host.host().getBlockSize(), OVX_VSTHOST_MAX_FRAMES);
    // -6 dB in and +6 dB out on the program's scale cancel; the plug-in's 0.5 remains.
    EXPECT_NEAR(rms(out[0], 12000, 24000) / rms(tone, 12000, 24000), 0.5, 0.005);
    EXPECT_NEAR(rms(out[1], 12000, 24000) / rms(tone, 12000, 24000), 0.5, 0.005);
    EXPECT_EQ(host.host().takeNonFiniteCount(), 0u);
}

// A plug-in of 64 inputs and 64 outputs, all of which it reads and writes, plays in the chain at
// 44.1 and 96 kHz in blocks up to 4096 (the mix-down engine hands it four times fewer frames of
// the host's rate): the two channels of the chain among its lanes, its gain measured, nothing
// allocated. One that declares more channels than the host serves is not loaded, and says why.
TYPED_TEST(VstHostModule, APlugInOfSixtyFourChannelsPlaysInTheChain)
{
    using T = TypeParam;
    for (const float rate : {44100.0f, 96000.0f})
        for (const int block : {64, 1024, 4096})
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << block);
            Rig<T> rig(rate);
            vsthostAccess& host = access(*insertWidePlugIn(rig));
            ASSERT_TRUE(host.isPluginLoaded());
            EXPECT_EQ(host.host().getNumInputs(), 64);
            EXPECT_EQ(host.host().getNumOutputs(), 64);
            EXPECT_GE(host.host().preparedLanes(), 64);
            const std::vector<double> tone = ovxTestSignals::sine(1000.0, 0.5, rate, 16 * 4096);
            const auto out = rig.play(tone, tone, block);
            for (int c = 0; c < 2; ++c)
                EXPECT_NEAR(rms(out[c], 8 * 4096, 16 * 4096) / rms(tone, 8 * 4096, 16 * 4096), 0.5, 0.005) << c;
            EXPECT_FALSE(host.host().needsPreparation());
            EXPECT_EQ(host.host().takeNonFiniteCount(), 0u);
        }

    Rig<T> rig;
    writePluginList({{"Test Gain", testPlugin("too_wide"), testPluginId(20), true}});
    Module<T>* module = rig.insert("vsthost");
    loadBlock(*module, blockFor(testPluginId(20), "Test Gain"));
    EXPECT_FALSE(access(*module).isPluginLoaded());
    EXPECT_EQ(access(*module).loadError(), "The plug-in declares 2 inputs and 257 outputs; at most 256 of each can be served.");
}

// A plug-in that takes more channels than it has lanes while it plays, telling the host or not,
// passes its blocks dry. They only ask for a preparation: the engine's worker has the module
// prepared again, once however many blocks asked, and it plays through the plug-in at its new width.
TYPED_TEST(VstHostModule, APlugInThatWidensWhileItPlaysIsPreparedAgainOffTheAudioThread)
{
    using T = TypeParam;
    using namespace ovxtest;
    const HeldLibrary held(testPlugin("wide"));
    const SetCounts setCounts = setCountsOf(held);
    const auto lanesSeen = reinterpret_cast<void (*)(int*, int*)>(dlsym(held.handle(), "ovxTestPluginLanesSeen"));
    ASSERT_NE(setCounts, nullptr);
    ASSERT_NE(lanesSeen, nullptr);
    const float rate = 44100.0f;
    const std::vector<double> tone = measuringTone(rate);
    for (const bool tell : {true, false})
    {
        SCOPED_TRACE(tell ? "told to the host" : "without a word");
        Rig<T> rig(rate);
        vsthostAccess& host = access(*insertWidePlugIn(rig));
        ASSERT_TRUE(host.isPluginLoaded());
        EXPECT_NEAR(gainOf(tone, rig.play(tone, 256)), 0.5, 0.005);
        const int lanes = host.host().preparedLanes();
        const int more = lanes + 16;
        setCounts(more, more, tell);

        ovxTraceCapture log;
        const std::size_t start = pluginCalls(testPlugin("wide")).size();
        // The first block after the change passes dry and asks; the ones after it, until the
        // preparation, ask no more.
        const std::vector<double> block(256, 0.25);
        const std::vector<float> dry = rig.play(block, 256);
        EXPECT_NEAR(dry.back(), 0.25f, 1e-6f) << "dry while its lanes are too few";
        rig.play(block, 256);
        ASSERT_TRUE(pumpUntil([&] { return !host.host().needsPreparation() && log.contains(kPreparedAgain); }))
            << "never prepared again";
        EXPECT_EQ(host.host().preparedLanes(), more);
        const std::vector<PluginCall> calls = dispatcherCalls(pluginCalls(testPlugin("wide")), start);
        EXPECT_EQ(countOf(calls, effMainsChanged), 2) << "switched off and on once";
        EXPECT_EQ(log.count(kPreparedAgain), 1);

        rig.engine.finishRamps();
        EXPECT_NEAR(gainOf(tone, rig.play(tone, 256)), 0.5, 0.005);
        int inputs = 0, outputs = 0;
        lanesSeen(&inputs, &outputs);
        EXPECT_EQ(inputs, more);
        EXPECT_EQ(outputs, more);
        EXPECT_FALSE(host.host().needsPreparation());
        EXPECT_EQ(log.count(kPreparedAgain), 1);
        EXPECT_EQ(rig.engine.getFaultResetCount(), 0) << "no fault";
    }
}

// One that takes more channels than a plug-in can have gets no lanes for them: it plays dry, is
// prepared once for it (which cannot serve it, and says so), and its blocks ask no more.
TEST(VstHostRealtime, APlugInThatWidensPastTheBoundPlaysDryAndAsksOnce)
{
    using namespace ovxtest;
    const HeldLibrary held(testPlugin("wide"));
    const SetCounts setCounts = setCountsOf(held);
    ASSERT_NE(setCounts, nullptr);
    Rig<float> rig;
    Module<float>* module = insertWidePlugIn(rig);
    vsthostAccess& host = access(*module);
    ASSERT_TRUE(host.isPluginLoaded());
    const std::vector<double> tone = measuringTone(48000.0f);
    rig.engine.finishRamps();
    EXPECT_NEAR(gainOf(tone, rig.play(tone, 256)), 0.5, 0.005) << "within the bound it plays the plug-in";
    const int lanes = host.host().preparedLanes();
    setCounts(OVX_VST_MAX_CHANNELS + 1, 2, true);

    ovxTraceCapture log;
    // The first block after the change passes dry and asks. The preparation it asks for comes in
    // its own time and fades the module in again, so the tone is measured once it has come.
    const std::vector<double> block(256, 0.25);
    const std::vector<float> dry = rig.play(block, 256);
    EXPECT_NEAR(dry.back(), 0.25f, 1e-6f) << "dry while it is too wide";
    ASSERT_TRUE(pumpUntil([&] { return log.contains(kPreparedAgain); }));
    rig.engine.finishRamps();
    rig.play(tone, 256);
    for (int round = 0; round < 5; ++round)
    {
        EXPECT_NEAR(gainOf(tone, rig.play(tone, 256)), 1.0, 0.005) << round;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(log.count(kPreparedAgain), 1);
    EXPECT_EQ(log.count(kTooWide), 1);
    EXPECT_EQ(host.host().preparedLanes(), std::max(lanes, OVX_VST_MAX_CHANNELS));
}

// Blocks of every size, also longer than one call hands the plug-in, reach it as they come: it is
// never switched off and on, nor told another block size, for a block.
TYPED_TEST(VstHostModule, BlocksOfVaryingSizeNeverSwitchThePlugInOffAndOn)
{
    using T = TypeParam;
    using namespace ovxtest;
    Rig<T> rig;
    HeldLibrary held(testPlugin("gain"));
    auto module = moduleWithGain(rig);
    ASSERT_TRUE(access(*module).isPluginLoaded());
    const std::size_t start = pluginCalls(testPlugin("gain")).size();
    const std::vector<double> steady(24000, 0.5);
    for (int block : {256, 100, 16, 2048, 68, 8192, 20000, 4})
        ovxRunModuleChannels(*module, {steady, steady}, block);
    const std::vector<PluginCall> calls = pluginCalls(testPlugin("gain"));
    EXPECT_EQ(dispatcherCalls(calls, start), std::vector<PluginCall>{});
    EXPECT_GT(countOf(calls, kProcessCall), 8);
    EXPECT_EQ(access(*module).host().getBlockSize(), OVX_VSTHOST_MAX_FRAMES);
}

// A block longer than the plug-in's set-up goes through it in slices, sample for sample as one.
TEST(VstHostRealtime, LongBlocksGoThroughThePlugInInSlices)
{
    Rig<float> rig;
    auto module = moduleWithGain(rig);
    ASSERT_TRUE(access(*module).isPluginLoaded());
    const std::vector<double> in = ovxTestSignals::pluck(110.0, 0.8, 48000.0, 3 * OVX_VSTHOST_MAX_FRAMES + 100);
    for (int block : {1, 37, OVX_VSTHOST_MAX_FRAMES, 2 * OVX_VSTHOST_MAX_FRAMES + 7})
    {
        SCOPED_TRACE(block);
        const auto out = ovxRunModuleChannels(*module, {in, in}, block);
        for (std::size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(out[1][i], static_cast<float>(in[i]) * 0.5f) << i;
    }
}

// The mix-down engine hands the plug-in a quarter of its frames at a quarter of its rate.
TEST(VstHostMixdown, ThePlugInGetsAQuarterOfTheFramesAtTheHostRate)
{
    Rig<double> rig(44100.0f);
    auto module = moduleWithGain(rig);
    vsthostAccess& host = access(*module);
    ASSERT_TRUE(host.isPluginLoaded());
    EXPECT_EQ(module->getHostSampleRate(), 4 * 44100.0f);
    EXPECT_EQ(host.host().getSampleRate(), 44100.0f);
    // Its time line counts host frames: 512 engine frames are 128 of them.
    const std::vector<double> steady(512 * 10, 0.5);
    const auto out = ovxRunModuleChannels(*module, {steady, steady}, 512);
    EXPECT_EQ(host.host().timeInfo()->samplePos, 128.0 * 9);
    EXPECT_NEAR(static_cast<double>(out[0].back()), 0.25, 1e-6);
}

// The state goes out as the plug-in's chunk, through a program chunk and a bank of our own, and
// comes back to a freshly loaded plug-in, which receives it.
TYPED_TEST(VstHostModule, TheStateRoundTripsThroughAProgramChunkAndABank)
{
    using T = TypeParam;
    Rig<T> rig;
    listGainPlugin();
    Module<T>* module = rig.insert("vsthost");
    loadBlock(*module, blockFor(kGainId, "Test Gain", {}, 0, 0, -2.5f, 1.5f));
    ASSERT_TRUE(access(*module).isPluginLoaded());
    const ovxBytes saved = ovxPresetBlockOf(*module);
    // The chunk our plug-in gives: stored as it came, since zlib does not make 10 bytes shorter.
    EXPECT_EQ(saved, blockFor(kGainId, "Test Gain", bytesOf("GAINCHUNK", 10), 0, 0, -2.5f, 1.5f));

    const ovxBytes chunk = rig.programChunk();
    ASSERT_TRUE(rig.engine.loadEmptyPreset());
    ASSERT_TRUE(rig.engine.setPreset(chunk.data(), static_cast<int>(chunk.size()), false));
    ASSERT_EQ(rig.engine.getModuleCount(), 1);
    Module<T>* reloaded = rig.engine.modules().back();
    ASSERT_TRUE(access(*reloaded).isPluginLoaded());
    // Parameter 5 of our plug-in tells whether its chunk came back to it.
    EXPECT_EQ(access(*reloaded).parameterValue(5), 1.0f);
    EXPECT_FALSE(access(*reloaded).hasPendingState());
    EXPECT_EQ(ovxPresetBlockOf(*reloaded), saved) << "through the program chunk";
    EXPECT_EQ(rig.programChunk(), chunk);

    const int program = rig.engine.saveProgramToBank("Effects", 65, "Plug-in", -1);
    ASSERT_GE(program, 0);
    ASSERT_TRUE(rig.engine.loadEmptyPreset());
    ASSERT_TRUE(rig.engine.selectBank(65));
    ASSERT_TRUE(rig.engine.loadProgram(program));
    ASSERT_EQ(rig.engine.getModuleCount(), 1);
    EXPECT_TRUE(access(*rig.engine.modules().back()).isPluginLoaded());
    EXPECT_EQ(ovxPresetBlockOf(*rig.engine.modules().back()), saved) << "through the bank";
}

// A plug-in that is not on this machine: the module plays as if it had none, the panel can name
// what is missing, and every save keeps the block exactly as it came, state and levels included.
TYPED_TEST(VstHostModule, AMissingPlugInKeepsItsBlockThroughEverySave)
{
    using T = TypeParam;
    std::vector<std::uint8_t> repetitive(4000);
    for (std::size_t i = 0; i < repetitive.size(); ++i)
        repetitive[i] = static_cast<std::uint8_t>(i % 13);
    const std::vector<std::uint8_t> packed = vsthostAccess::compressState(repetitive);
    ovxBytes block = blockFor(0x4D495353, "Far Away Reverb", packed, 0, 1, -12.0f, 3.0f);
    block[10400] = 0x42;   // in the reserved bytes: carried as they came
    {
        Rig<T> rig;
        listGainPlugin();
        Module<T>* module = rig.insert("vsthost");
        loadBlock(*module, block);
        vsthostAccess& host = access(*module);
        EXPECT_FALSE(host.isPluginLoaded());
        EXPECT_TRUE(host.isPluginMissing());
        EXPECT_EQ(host.missingPluginID(), 0x4D495353);
        EXPECT_EQ(host.missingPluginName(), "Far Away Reverb");
        EXPECT_EQ(host.pendingState(), repetitive);
        bool seen = false;
        for (const auto& box : rig.boxes.boxes())
            seen = seen || box.text.find("Could not find VST plug-in Far Away Reverb") != std::string::npos;
        EXPECT_TRUE(seen) << "the user hears which plug-in is missing";
        // Unity gain, not the stored levels: nothing of the plug-in's sound is there.
        const std::vector<double> steady(4096, 0.25);
        EXPECT_NEAR(static_cast<double>(ovxRunModuleChannels(*module, {steady}, 512)[0].back()), 0.25, 1e-5);
        EXPECT_EQ(ovxPresetBlockOf(*module), block);
        // Prepared again (another rate, say) and saved: still the same block.
        module->unprepare();
        module->prepare();
        EXPECT_EQ(ovxPresetBlockOf(*module), block);
    }
    ovxExpectBlockSurvivesChunkAndBank<T, ovxQualityMode<T>>("vsthost", block, "Effects", 65);
}

// A program saved with a plug-in that has since moved: the list still names its old place, so
// the module opens with the plug-in missing, and the user points it at the library's new place
// through the manager. The plug-in the program names gets the state the program kept for it,
// under the program's levels; another plug-in chosen instead starts from its own state.
TYPED_TEST(VstHostModule, AMissingPlugInChosenAtItsNewPlaceGetsTheStateItsProgramKept)
{
    using T = TypeParam;
    struct Case
    {
        const char* kind;   // the library the user chooses
        std::int32_t id;
        bool getsState;
    };
    const Case cases[] = {{"gain", kGainId, true}, {"deaf", testPluginId(16), false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        Rig<T> rig;
        const std::string moved = std::string(rig.installation.file("old/Gain.so").utf8_str());
        writePluginList({{"Test Gain", moved, kGainId, true}});
        // A copy of its own, so that the calls it records are this case's alone.
        const std::string chosen = std::string(rig.installation.file(wxString("new/") + c.kind + ".so").utf8_str());
        std::filesystem::create_directories(std::filesystem::path(chosen).parent_path());
        std::filesystem::copy_file(testPlugin(c.kind), chosen);
        const std::vector<std::uint8_t> state = bytesOf("GOLDSTATE", 10);
        Module<T>* module = rig.insert("vsthost");
        loadBlock(*module, blockFor(kGainId, "Test Gain", state, 0, 0, -6.0f, 2.0f));
        vsthostAccess& host = access(*module);
        ASSERT_TRUE(host.isPluginMissing());
        ASSERT_EQ(host.pendingState(), state);

        ASSERT_TRUE(host.loadPluginFromPath(chosen));
        EXPECT_EQ(host.pluginID(), c.id);
        EXPECT_FALSE(host.isPluginMissing());
        EXPECT_FALSE(host.hasPendingState());
        const std::vector<ovxtest::PluginCall> calls = ovxtest::dispatcherCalls(ovxtest::pluginCalls(chosen));
        EXPECT_EQ(ovxtest::countOf(calls, effSetChunk), c.getsState ? 1 : 0);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), ovxtest::PluginCall{effSetChunk, 10}), c.getsState ? 1 : 0)
            << "the program's 10 bytes";
        // The program's levels stay, and play: e^(-6 / 8.656) in, the plug-in's half, e^(2 / 8.656) out.
        const ovxBytes block = ovxPresetBlockOf(*module);
        EXPECT_EQ(ovxFloatAt(block, 10316), -6.0f);
        EXPECT_EQ(ovxFloatAt(block, 10320), 2.0f);
        const double expected = 0.25 * std::exp(-6.0 / 8.656) * 0.5 * std::exp(2.0 / 8.656);
        const std::vector<double> steady(8192, 0.25);
        EXPECT_NEAR(static_cast<double>(ovxRunModuleChannels(*module, {steady}, 512)[0].back()), expected, 1e-4);
    }
}

// The list's marks for a library that crashed (-1) or is none (-2) are never loaded, whatever a
// preset says; their blocks are kept.
TEST(VstHostLoading, AStoredIdThatIsAListMarkIsRefused)
{
    Rig<float> rig;
    // Even a list that pairs a mark with a loadable file does not make it load.
    writePluginList({{"Crashed", testPlugin("gain"), OVX_VST_ID_CRASHED, true},
                     {"No library", testPlugin("gain"), OVX_VST_ID_NOT_LOADABLE, true}});
    for (std::int32_t mark : {OVX_VST_ID_CRASHED, OVX_VST_ID_NOT_LOADABLE})
    {
        SCOPED_TRACE(mark);
        auto module = rig.create("vsthost");
        const ovxBytes block = blockFor(mark, "Crashed", bytesOf("GAINCHUNK", 10));
        loadBlock(*module, block);
        EXPECT_FALSE(access(*module).isPluginLoaded());
        EXPECT_TRUE(access(*module).isPluginMissing());
        EXPECT_EQ(ovxPresetBlockOf(*module), block);
        access(*module).completePendingLoad();
        EXPECT_FALSE(access(*module).isPluginLoaded());
    }
}

// A state goes only to the plug-in it came from: a block naming another plug-in leaves it waiting
// (and the module dry) when that plug-in cannot be loaded; a block naming one that can replaces
// the loaded plug-in and gives the state to it.
TEST(VstHostLoading, APendingStateGoesOnlyToAPlugInOfItsId)
{
    Rig<float> rig;
    const std::int32_t nanId = testPluginId(6);
    writePluginList({{"Test Gain", testPlugin("gain"), kGainId, true}, {"Test NaN", testPlugin("nan"), nanId, true}});
    auto module = rig.create("vsthost");
    vsthostAccess& host = access(*module);
    module->prepare();
    ASSERT_TRUE(host.loadPluginFromPath(testPlugin("gain")));
    EXPECT_EQ(host.presetBlock().pluginID, kGainId) << "the user's choice is the preset's plug-in now";
    EXPECT_EQ(host.parameterValue(5), 0.0f);

    // Another plug-in's state, for a plug-in that is not on this machine.
    loadBlock(*module, blockFor(0x0BADF00D, "Elsewhere", bytesOf("GOTHERS", 8)));
    EXPECT_EQ(host.pluginID(), kGainId) << "a failed load keeps what was loaded";
    EXPECT_EQ(host.parameterValue(5), 0.0f) << "the gain plug-in must not get another's chunk";
    EXPECT_TRUE(host.hasPendingState());
    EXPECT_TRUE(host.isPluginMissing());
    const std::vector<double> steady(1024, 0.5);
    EXPECT_EQ(ovxRunModuleChannels(*module, {steady}, 512)[0].back(), 0.5f) << "dry while its plug-in is missing";
    EXPECT_EQ(ovxPresetBlockOf(*module), blockFor(0x0BADF00D, "Elsewhere", bytesOf("GOTHERS", 8)));

    // A block naming a plug-in of the list replaces the loaded one and its state goes there.
    loadBlock(*module, blockFor(nanId, "Test NaN", bytesOf("GNANSTATE", 10)));
    EXPECT_EQ(host.pluginID(), nanId);
    EXPECT_FALSE(host.hasPendingState());
    EXPECT_EQ(host.parameterValue(5), 1.0f);
}

// Our gain plug-in answers every call of its entry with the same record, so it can run only once:
// chosen again in the manager, or named by a second module's preset, it is refused (the manager's
// choice with a box saying why) and the module that plays it goes on, unswitched and heard by its
// host, also once the second module is deleted.
TEST(VstHostLoading, APlugInThatRunsOnlyOnceStaysWithTheModuleThatPlaysIt)
{
    using ovxtest::PluginCall;
    Rig<float> rig;
    const ovxtest::HeldLibrary held(testPlugin("gain"));
    const auto ask = reinterpret_cast<VstIntPtr (*)(VstInt32)>(dlsym(held.handle(), "ovxTestPluginAskHost"));
    ASSERT_NE(ask, nullptr);
    auto first = moduleWithGain(rig);
    const VstIntPtr rate = ask(audioMasterGetSampleRate);
    ASSERT_GT(rate, 0);
    const std::vector<double> steady(1024, 0.5);
    const auto plays = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_TRUE(access(*first).isPluginLoaded());
        EXPECT_EQ(access(*first).pluginID(), kGainId);
        EXPECT_EQ(ask(audioMasterGetSampleRate), rate) << "its host answers it";
        EXPECT_NEAR(static_cast<double>(ovxRunModuleChannels(*first, {steady}, 512)[0].back()), 0.25, 1e-5);
        // Only the entry that handed the record over again, and its blocks since.
        const std::vector<PluginCall> entered = {{ovxtest::kEntryCall, 0}};
        EXPECT_EQ(ovxtest::dispatcherCalls(ovxtest::pluginCalls(testPlugin("gain"))), entered);
    };
    // Its blocks' format set up once before.
    ovxRunModuleChannels(*first, {steady}, 512);

    vsthostGuiHooks hooks;
    hooks.managePlugins = [](wxWindow*) { return testPlugin("gain"); };
    vsthostSetGuiHooks(hooks);
    first->setBool(OVX_PARAM_VSTHOST_MANAGE, true);
    vsthostSetGuiHooks({});
    ASSERT_EQ(rig.boxes.boxes().size(), 1u);
    EXPECT_NE(rig.boxes.boxes()[0].text.find("could not be loaded.\nThe plug-in can run only once at a time"),
              std::string::npos)
        << rig.boxes.boxes()[0].text;
    plays("chosen again");

    auto second = rig.create("vsthost");
    loadBlock(*second, blockFor(kGainId, "Test Gain"));
    EXPECT_FALSE(access(*second).isPluginLoaded());
    EXPECT_TRUE(access(*second).isPluginMissing());
    EXPECT_EQ(access(*second).loadError(), "The plug-in can run only once at a time, and it is running already.");
    plays("named by a second module");
    second.reset();
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    plays("the second module deleted");
}

// A prepare on a thread other than the GUI thread (a host's chunk thread, the audio thread after a
// MIDI program change) loads nothing there: it posts the load, and the module plays dry until the
// GUI thread has done it.
TYPED_TEST(VstHostModule, APrepareOffTheGuiThreadPostsTheLoadAndPlaysDryMeanwhile)
{
    using T = TypeParam;
    Rig<T> rig;
    listGainPlugin();
    auto module = rig.create("vsthost");
    vsthostAccess& host = access(*module);
    ASSERT_TRUE(module->setPresetBlock(blockFor(kGainId, "Test Gain", bytesOf("GAINCHUNK", 10)).data(), 10452));
    std::thread chunkThread([&] { module->prepare(); });
    chunkThread.join();
    EXPECT_FALSE(host.isPluginLoaded());
    EXPECT_TRUE(host.isLoadPending());
    EXPECT_TRUE(host.isPluginMissing());
    const std::vector<double> steady(2048, 0.5);
    EXPECT_NEAR(static_cast<double>(ovxRunModuleChannels(*module, {steady}, 512)[0].back()), 0.5, 1e-5);

    // The GUI thread's event loop runs the posted load.
    ASSERT_NE(wxAppConsole::GetInstance(), nullptr);
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    EXPECT_TRUE(host.isPluginLoaded());
    EXPECT_FALSE(host.isLoadPending());
    EXPECT_EQ(host.parameterValue(5), 1.0f) << "its state came with it";
    EXPECT_NEAR(static_cast<double>(ovxRunModuleChannels(*module, {steady}, 512)[0].back()), 0.25, 1e-5);
}

// Work posted for a module that is gone by the time the GUI thread comes to it finds it gone.
TEST(VstHostThreads, ALoadPostedForAModuleThatIsGoneDoesNothing)
{
    Rig<float> rig;
    listGainPlugin();
    // Held, so that what the library received stays readable whether or not anything loads it.
    const ovxtest::HeldLibrary held(testPlugin("gain"));
    const std::vector<ovxtest::PluginCall> before = ovxtest::pluginCalls(testPlugin("gain"));
    {
        auto module = rig.create("vsthost");
        ASSERT_TRUE(module->setPresetBlock(blockFor(kGainId, "Test Gain").data(), 10452));
        std::thread([&] { module->prepare(); }).join();
        EXPECT_TRUE(access(*module).isLoadPending());
    }
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    // The posted load found its module gone: the plug-in was never entered nor opened.
    EXPECT_EQ(ovxtest::pluginCalls(testPlugin("gain")), before);
}

// A block naming another plug-in while a posted load runs (a loop of the plug-in's own in its
// opening lets the panel's Reset or a module preset through) finds that load pending: once it is
// over, the plug-in the new block names is loaded in its turn, and no load stays pending.
TEST(VstHostThreads, ABlockThatArrivesWhileALoadRunsHasItsOwnPlugInLoadedNext)
{
    using namespace ovxtest;
    Rig<float> rig;
    const std::int32_t deafId = testPluginId(16);
    writePluginList({{"Test Gain", testPlugin("gain"), kGainId, true}, {"Test Deaf", testPlugin("deaf"), deafId, true}});
    const HeldLibrary held(testPlugin("gain"));
    using SetProbe = void (*)(void (*)(void*), void*);
    const auto setProbe = reinterpret_cast<SetProbe>(dlsym(held.handle(), "ovxTestPluginSetOpenProbe"));
    ASSERT_NE(setProbe, nullptr);
    auto module = rig.create("vsthost");
    vsthostAccess& host = access(*module);
    ASSERT_TRUE(module->setPresetBlock(blockFor(kGainId, "Test Gain").data(), 10452));
    struct Retarget
    {
        Module<float>* module;
        std::int32_t id;
        int fired = 0;
    } retarget{module.get(), deafId};
    setProbe(
        [](void* data) {
            auto& r = *static_cast<Retarget*>(data);
            if (r.fired++)
                return;
            std::thread([&r] {
                r.module->unprepare();
                r.module->setPresetBlock(blockFor(r.id, "Test Deaf").data(), 10452);
                r.module->prepare();
            }).join();
        },
        &retarget);
    std::thread([&] { module->prepare(); }).join();
    ASSERT_TRUE(host.isLoadPending());
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    setProbe(nullptr, nullptr);
    EXPECT_EQ(retarget.fired, 1);
    EXPECT_TRUE(host.isPluginLoaded());
    EXPECT_EQ(host.pluginID(), deafId) << "the plug-in the block names";
    EXPECT_FALSE(host.isLoadPending());
}

// A module deleted by a chain change off the GUI thread hands its plug-in (and the plug-in's
// editor window) to the GUI thread to be closed there.
TEST(VstHostThreads, AModuleDeletedOffTheGuiThreadLeavesItsPlugInToTheGuiThread)
{
    Rig<float> rig;
    auto module = moduleWithGain(rig);
    ASSERT_TRUE(access(*module).isPluginLoaded());
    int closes = 0;
    std::thread::id closedOn;
    vsthostGuiHooks hooks;
    hooks.closeEditor = [&](ovxVSThost& plugin) {
        EXPECT_TRUE(plugin.isLoaded());
        ++closes;
        closedOn = std::this_thread::get_id();
    };
    vsthostSetGuiHooks(hooks);
    std::thread([&] { module.reset(); }).join();
    EXPECT_EQ(closes, 0);
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(closedOn, std::this_thread::get_id());
    vsthostSetGuiHooks({});
}

// A preset naming a plug-in that is not here, handed to a module that plays another: the module
// plays dry, and what it tells its panel (loaded, name, programs, editor) is of what plays.
TEST(VstHostParameters, APresetOfAMissingPlugInShowsNothingOfTheOneStillLoaded)
{
    Rig<float> rig;
    auto module = moduleWithGain(rig);
    vsthostAccess& host = access(*module);
    ASSERT_TRUE(host.isPluginLoaded());
    int toggled = 0;
    vsthostGuiHooks hooks;
    hooks.toggleEditor = [&](ovxVSThost&, wxWindow*) { ++toggled; };
    vsthostSetGuiHooks(hooks);

    loadBlock(*module, blockFor(0x4D495353, "Far Away Reverb"));
    EXPECT_TRUE(host.isPluginLoaded()) << "kept while the preset names another";
    EXPECT_TRUE(host.isPluginMissing());
    bool loaded = true;
    module->getBool(OVX_PARAM_VSTHOST_LOADED, &loaded);
    EXPECT_FALSE(loaded);
    wxString text = "stale";
    module->getString(OVX_PARAM_VSTHOST_NAME, &text);
    EXPECT_EQ(text, "");
    module->setInt(OVX_PARAM_VSTHOST_PROGRAM_INDEX, 0);
    text = "stale";
    module->getString(OVX_PARAM_VSTHOST_PROGRAM_NAME, &text);
    EXPECT_EQ(text, "");
    module->setBool(OVX_PARAM_VSTHOST_EDITOR, true);
    EXPECT_EQ(toggled, 0) << "no editor of a plug-in that does not play";

    // A preset of the loaded plug-in again: all of it shows again.
    loadBlock(*module, blockFor(kGainId, "Test Gain"));
    module->getBool(OVX_PARAM_VSTHOST_LOADED, &loaded);
    EXPECT_TRUE(loaded);
    module->getString(OVX_PARAM_VSTHOST_NAME, &text);
    EXPECT_EQ(text, "Test Gain");
    module->setInt(OVX_PARAM_VSTHOST_PROGRAM_INDEX, 0);
    module->getString(OVX_PARAM_VSTHOST_PROGRAM_NAME, &text);
    EXPECT_EQ(text, "Warm");
    module->setBool(OVX_PARAM_VSTHOST_EDITOR, true);
    EXPECT_EQ(toggled, 1);
    vsthostSetGuiHooks({});
}

// The manager and the editor are the GUI thread's: the commands that arrive on another thread
// while no event loop runs wait for it (the plug-in build runs them from its host's calls there).
TEST(VstHostParameters, CommandsFromAnotherThreadWaitForTheGuiThread)
{
    Rig<float> rig;
    auto module = moduleWithGain(rig);
    ASSERT_TRUE(access(*module).isPluginLoaded());
    std::vector<std::thread::id> ranOn;
    vsthostGuiHooks hooks;
    hooks.managePlugins = [&](wxWindow*) {
        ranOn.push_back(std::this_thread::get_id());
        return std::string();
    };
    hooks.toggleEditor = [&](ovxVSThost&, wxWindow*) { ranOn.push_back(std::this_thread::get_id()); };
    vsthostSetGuiHooks(hooks);
    std::thread([&] {
        module->setBool(OVX_PARAM_VSTHOST_MANAGE, true);
        module->setBool(OVX_PARAM_VSTHOST_EDITOR, true);
    }).join();
    EXPECT_TRUE(ranOn.empty()) << "not on the thread they came on";
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    ASSERT_EQ(ranOn.size(), 2u);
    EXPECT_EQ(ranOn[0], std::this_thread::get_id());
    EXPECT_EQ(ranOn[1], std::this_thread::get_id());
    vsthostSetGuiHooks({});
}

// Where posted work runs without an event loop (the plug-in build's pump at its host's calls), the
// GUI thread posts too: the panel's commands arrive under the engine lock, and neither the manager
// dialog nor the editor may run under it; a prepare there leaves the load to the pump as well.
TEST(VstHostParameters, OnTheGuiThreadWorkWaitsForThePumpWhereOneRuns)
{
    Rig<float> rig;
    auto module = moduleWithGain(rig);
    ovxCriticalSection& engineLock = *rig.engine.getEngineLock();
    const auto lockFree = [&engineLock] { return ovxLockIsFreeForOthers(engineLock); };
    int ran = 0;
    bool freeWhenRun = false;
    const auto run = [&] {
        ++ran;
        freeWhenRun = lockFree();
    };
    vsthostGuiHooks hooks;
    hooks.managePlugins = [&](wxWindow*) {
        run();
        return std::string();
    };
    hooks.toggleEditor = [&](ovxVSThost&, wxWindow*) { run(); };
    vsthostSetGuiHooks(hooks);
    struct Pumped
    {
        Pumped() { ovxSetPostedWorkPumped(true); }
        ~Pumped() { ovxSetPostedWorkPumped(false); }
    } pumped;

    const struct
    {
        const char* what;
        int id;
    } commands[] = {{"the editor", OVX_PARAM_VSTHOST_EDITOR}, {"the manager", OVX_PARAM_VSTHOST_MANAGE}};
    for (const auto& c : commands)
    {
        SCOPED_TRACE(c.what);
        ran = 0;
        freeWhenRun = false;
        {
            // As the panel's setting reaches the module through the engine.
            ovxCriticalSectionLocker lock(engineLock);
            module->setBool(c.id, true);
        }
        EXPECT_EQ(ran, 0) << "carried out inside the setting";
        wxAppConsole::GetInstance()->ProcessPendingEvents();
        EXPECT_EQ(ran, 1) << "not carried out by the pump";
        EXPECT_TRUE(freeWhenRun) << "carried out under the engine lock";
    }
    vsthostSetGuiHooks({});

    // A block naming a plug-in, prepared on the GUI thread under the engine lock: the load waits.
    // Another one than the first module's, which runs only once.
    const std::int32_t deafId = testPluginId(16);
    writePluginList({{"Test Gain", testPlugin("gain"), kGainId, true}, {"Test Deaf", testPlugin("deaf"), deafId, true}});
    auto other = rig.create("vsthost");
    {
        ovxCriticalSectionLocker lock(engineLock);
        loadBlock(*other, blockFor(deafId, "Test Deaf"));
    }
    EXPECT_FALSE(access(*other).isPluginLoaded()) << "loaded in place under the engine lock";
    EXPECT_TRUE(access(*other).isLoadPending());
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    EXPECT_TRUE(access(*other).isPluginLoaded());
}

TEST(VstHostParameters, ThePanelsIdsAnswerAsTheyShould)
{
    Rig<float> rig;
    auto module = moduleWithGain(rig);
    vsthostAccess& host = access(*module);
    ASSERT_TRUE(host.isPluginLoaded());
    bool loaded = false;
    module->getBool(OVX_PARAM_VSTHOST_LOADED, &loaded);
    EXPECT_TRUE(loaded);
    wxString text;
    module->getString(OVX_PARAM_VSTHOST_NAME, &text);
    EXPECT_EQ(text, "Test Gain");
    // 253 picks the program whose name the next 254 gives; the one after that has none.
    module->setInt(OVX_PARAM_VSTHOST_PROGRAM_INDEX, 0);
    module->getString(OVX_PARAM_VSTHOST_PROGRAM_NAME, &text);
    EXPECT_EQ(text, "Warm");
    text = "kept";
    module->getString(OVX_PARAM_VSTHOST_PROGRAM_NAME, &text);
    EXPECT_EQ(text, "");
    // 139 selects a program, held to the plug-in's (parameter 10 of our plug-in shows it).
    module->setInt(OVX_PARAM_VSTHOST_PROGRAM, 1);
    EXPECT_EQ(host.parameterValue(10), 1.0f);
    module->setInt(OVX_PARAM_VSTHOST_PROGRAM, 99);
    EXPECT_EQ(host.parameterValue(10), 1.0f);
    EXPECT_EQ(host.parameterCount(), 12);
    EXPECT_EQ(host.parameterName(0), "Gain");
    EXPECT_EQ(host.programCount(), 2);
    // Unknown ids change nothing and answer 0.
    EXPECT_FALSE(module->setFloat(12345, 1.0f));
    float f = 7.0f;
    EXPECT_FALSE(module->getFloat(12345, &f));
    EXPECT_EQ(f, 7.0f);
}

// The commands of the panel run the editor layer's manager and editor window: with the manager's
// choice loaded in place of the plug-in, and the editor toggled for the loaded one.
TEST(VstHostParameters, TheManagerAndEditorCommandsUseTheEditorLayersHooks)
{
    Rig<float> rig;
    listGainPlugin();
    auto module = rig.create("vsthost");
    module->prepare();
    int managed = 0;
    int toggled = 0;
    vsthostGuiHooks hooks;
    hooks.managePlugins = [&](wxWindow* parent) {
        EXPECT_EQ(parent, nullptr) << "no panel";
        ++managed;
        return testPlugin("gain");
    };
    hooks.toggleEditor = [&](ovxVSThost& plugin, wxWindow*) {
        EXPECT_TRUE(plugin.isLoaded());
        ++toggled;
    };
    vsthostSetGuiHooks(hooks);
    module->setBool(OVX_PARAM_VSTHOST_EDITOR, true);
    EXPECT_EQ(toggled, 0) << "no plug-in, no editor";
    module->setBool(OVX_PARAM_VSTHOST_MANAGE, true);
    EXPECT_EQ(managed, 1);
    EXPECT_TRUE(access(*module).isPluginLoaded());
    EXPECT_EQ(access(*module).presetBlock().pluginID, kGainId);
    module->setBool(OVX_PARAM_VSTHOST_EDITOR, true);
    EXPECT_EQ(toggled, 1);
    // A choice that does not load keeps the plug-in and says why.
    hooks.managePlugins = [](wxWindow*) { return testPlugin("no_entry"); };
    vsthostSetGuiHooks(hooks);
    module->setBool(OVX_PARAM_VSTHOST_MANAGE, true);
    EXPECT_TRUE(access(*module).isPluginLoaded());
    EXPECT_EQ(access(*module).pluginID(), kGainId);
    EXPECT_FALSE(rig.boxes.boxes().empty());
    vsthostSetGuiHooks({});
}

TEST(VstHostMidi, MessagesReachThePlugInOnceABlock)
{
    Rig<float> rig;
    auto module = moduleWithGain(rig);
    vsthostAccess& host = access(*module);
    ASSERT_TRUE(host.host().acceptsMidi());
    module->OnMidiMessage(0x90, 60, 100);
    module->OnMidiMessage(0x80, 60, 0);
    module->OnMidiMessage(0xB0, 7, 90);
    const std::vector<double> steady(256, 0.1);
    ovxRunModuleChannels(*module, {steady, steady}, 256);
    EXPECT_EQ(host.parameterValue(1), 3.0f) << "three events in one list";
    EXPECT_EQ(host.parameterValue(4), static_cast<float>(0xB0));
}

// Our badly made plug-ins: each one is survived. A library that crashes or hangs is marked by the
// scan and then refused, as is one without any processing function; one that lies about its
// channels, hands back garbage or outputs NaN is held to what is safe, and one with only the old
// accumulating process call plays what it makes.
TEST(VstHostBadPlugIns, TheProgramSurvivesEachOfThem)
{
    Rig<float> rig;
    ovxVSThost::setQueryHelper(OVX_VST_PROBE);
    ovxVSThost::setQueryTimeoutMs(2000);
    ovxVSTPluginList list;
    list.scanForPlugins({OVX_TEST_PLUGIN_DIR}, ovxVSTPluginList::pluginListFile());
    ASSERT_NE(list.findEntryByPath(testPlugin("crash_entry")), nullptr);
    EXPECT_EQ(list.findEntryByPath(testPlugin("crash_entry"))->id, OVX_VST_ID_CRASHED);
    EXPECT_EQ(list.findEntryByPath(testPlugin("hang"))->id, OVX_VST_ID_CRASHED);
    EXPECT_EQ(list.findEntryByPath(testPlugin("no_entry"))->id, OVX_VST_ID_NOT_LOADABLE);

    const std::vector<double> in = ovxTestSignals::pluck(110.0, 0.8, 48000.0, 4096);
    const struct
    {
        std::int32_t id;
        const char* reason;   // null: refused on the list's word, before any load
    } refused[] = {
        {OVX_VST_ID_CRASHED, nullptr},
        {OVX_VST_ID_NOT_LOADABLE, nullptr},
        {testPluginId(18), "The plug-in has no processing function."},
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE(r.id);
        auto module = rig.create("vsthost");
        loadBlock(*module, blockFor(r.id, "hang"));
        EXPECT_FALSE(access(*module).isPluginLoaded());
        if (r.reason)
        {
            EXPECT_EQ(access(*module).loadError(), r.reason);
        }
        const auto out = ovxRunModuleChannels(*module, {in}, 300);
        for (std::size_t i = 0; i < in.size(); i += 97)
            ASSERT_NEAR(out[0][i], in[i], 1e-6) << "dry, at " << i;
    }
    for (int kind : {4, 5, 6, 17})
    {
        SCOPED_TRACE(kind);
        auto module = rig.create("vsthost");
        loadBlock(*module, blockFor(testPluginId(kind), "bad", bytesOf("GARBAGE", 8)));
        vsthostAccess& host = access(*module);
        ASSERT_TRUE(host.isPluginLoaded());
        for (int channels : {1, 2})
        {
            const auto out = ovxRunModuleChannels(*module, std::vector<std::vector<double>>(channels, in), 300);
            for (const auto& channel : out)
                for (float s : channel)
                    ASSERT_TRUE(std::isfinite(s));
            if (kind == 17)
            {
                // Outputs cleared before its call adds into them: its gain of one half, no more.
                for (const auto& channel : out)
                    for (std::size_t i = 0; i < in.size(); i += 97)
                        ASSERT_NEAR(channel[i], 0.5 * in[i], 1e-6) << "at " << i;
            }
        }
        rig.boxes.clear();
        const ovxBytes saved = ovxPresetBlockOf(*module);
        EXPECT_EQ(ovxIntAt(saved, 0), testPluginId(kind));
        EXPECT_GE(ovxIntAt(saved, 68), 0);
        EXPECT_LE(ovxIntAt(saved, 68), 10240);
        if (kind == 6)
        {
            EXPECT_GT(host.host().takeNonFiniteCount(), 0u);
        }
        if (kind == 5)
        {
            // Its chunk claims a terabyte (not believed), and its 65536 parameters need more room
            // than the block has: saved without a state, and the user is told.
            EXPECT_EQ(ovxIntAt(saved, 68), 0);
            ASSERT_EQ(rig.boxes.count(), 1u);
            EXPECT_NE(rig.boxes.boxes()[0].text.find("requires a program storage larger than Sonderix"),
                      std::string::npos);
            EXPECT_EQ(vsthostAccess::storedName(access(*module).presetBlock()).size(), 63u);
        }
    }
}

// Damaged blocks through the core's preset operation: whatever the fields hold, the module plays
// finite sound and reads back finite levels.
TYPED_TEST(VstHostModule, DamagedBlocksStayFinite)
{
    using T = TypeParam;
    ovxHostileBlockRun how;
    how.input = ovxTestSignals::pluck(82.4, 0.8, 48000.0, 3000);
    how.channels = 2;
    how.rotateEveryField = false;
    how.words = ovxHostileWords();
    how.words.push_back(static_cast<std::uint32_t>(kGainId));
    how.hostRate = 48000.0f;
    ovxExpectHostileBlocksStayFinite<T, ovxQualityMode<T>>("vsthost", {0, 68, 72, 76, 10316, 10320, 10324}, 1e12,
                                                           how);
}
}  // namespace

// A player who changes the session's rate while a plug-in plays: every block the plug-in gets in
// either engine is told the host's rate and a position that goes on from the time played since the
// load (its quarter notes twice the seconds at 120 beats per minute), never back by the ratio.
TYPED_TEST(VstHostModule, ThePlugInsTimeGoesOnAcrossARateChange)
{
    using T = TypeParam;
    using namespace ovxtest;
    Rig<T> rig(44100.0f);
    HeldLibrary held(testPlugin("gain"));
    listGainPlugin();
    Module<T>* module = rig.insert("vsthost");
    loadBlock(*module, blockFor(kGainId, "Test Gain"));
    rig.engine.finishRamps();
    ASSERT_TRUE(access(*module).isPluginLoaded()) << access(*module).loadError();
    const std::size_t start = blockTimes(testPlugin("gain")).size();
    for (float rate : {44100.0f, 96000.0f, 48000.0f})
    {
        rig.engine.setExternalSampleRate(rate);
        rig.play(ovxTestSignals::sine(440.0, 0.5, rate, static_cast<int>(rate / 2)), 512, false);
    }
    const std::vector<BlockTime> times = blockTimes(testPlugin("gain"));
    ASSERT_GT(times.size(), start + 100);
    double seconds = 0.0;
    int rates = 0;
    for (std::size_t i = start; i < times.size(); ++i)
    {
        const BlockTime& t = times[i];
        if (i == start || t.sampleRate != times[i - 1].sampleRate)
            ++rates;
        ASSERT_TRUE(t.sampleRate == 44100.0 || t.sampleRate == 96000.0 || t.sampleRate == 48000.0) << t.sampleRate;
        ASSERT_NEAR(t.ppqPos, 2.0 * seconds, 1e-9) << "block " << i << " at " << t.sampleRate << " Hz";
        ASSERT_NEAR(t.nanoSeconds, 1e9 * seconds, 1e-3) << "block " << i;
        ASSERT_NEAR(t.samplePos, seconds * t.sampleRate, 1e-6) << "block " << i;
        seconds += t.frames / t.sampleRate;
    }
    EXPECT_EQ(rates, 3);
    EXPECT_NEAR(seconds, 1.5, 512.0 / 44100.0);
}
