/*
 * Tests the modules that split the signal into two branches and mix them again. The typed tests
 * run for float and double on a merge module held outside the chain: they set mix, pans and
 * inversion, then compare its gains or mixed samples with values worked out by hand, and check how
 * its preset block is stored and applied. The remaining tests look at the module catalogue and
 * send constant signals through a whole engine chain, reading the last sample once the ramps and
 * fades have settled.
 */
#include "ovxChainTestSupport.h"

#include "ovxAllocGuard.h"

#include <cmath>
#include <limits>
#include <cstring>
#include <memory>

namespace
{
// Gives the engine's second template argument for a sample type: 0 for float, 1 for double. The
// general template has no body, so another sample type fails to compile.
template <typename T>
struct Build;
template <>
struct Build<float>
{
    static constexpr int Q = 0;
};
template <>
struct Build<double>
{
    static constexpr int Q = 1;
};

template <typename T>
class MergeTest : public ::testing::Test
{
protected:
    static constexpr int Q = Build<T>::Q;
    using Merge = utl_splitter_merge<T, Q>;
    using Buffer = ovxcSampleBuffer<T>;

    MergeTest() : engine(&host), merge(static_cast<Merge*>(Merge::createModuleInstance(&engine))) {}

    // Sets all four values, so a case in a table inherits nothing from the case before it.
    void set(float mix, float panA, float panB, bool invert)
    {
        merge->setFloat(OVX_PARAM_MERGE_MIX, mix);
        merge->setFloat(OVX_PARAM_MERGE_PAN_A, panA);
        merge->setFloat(OVX_PARAM_MERGE_PAN_B, panB);
        merge->setBool(OVX_PARAM_MERGE_INVERT, invert);
    }
    // Mixes fixed branch signals; out[c][n].
    std::vector<std::vector<T>> run(int channels)
    {
        // Both sides are filled and returned whatever the channel count is; after a run with one
        // channel the mono test looks at row 0 only.
        Buffer a[2], b[2], out[2];
        for (int c = 0; c < 2; ++c)
        {
            a[c].grow(kFrames);
            b[c].grow(kFrames);
            out[c].grow(kFrames);
            for (int n = 0; n < kFrames; ++n)
            {
                a[c][n] = branchA(c, n);
                b[c][n] = branchB(c, n);
            }
        }
        merge->mergeBranches(a, b, out, kFrames, channels);
        std::vector<std::vector<T>> result(2, std::vector<T>(kFrames));
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < kFrames; ++n)
                result[c][n] = out[c][n];
        return result;
    }
    // The branches differ in slope and between sides, so swapped sides or branches would change
    // the result. For n from 0 to 7, A runs from 0.25 to 2 on the left and is negated on the
    // right; B falls from 0.375 to -0.5 on the left and lies 1 higher on the right.
    static T branchA(int c, int n) { return T(0.25) * T(n + 1) * (c ? T(-1) : T(1)); }
    static T branchB(int c, int n) { return T(0.125) * T(3 - n) + T(c); }

    static constexpr int kFrames = 8;
    // The order of these members matters: the engine is built with the host's address and the
    // merge with the engine's, and destruction runs in reverse, so the merge goes first.
    ovxTestInstallation folder;
    RecordingHost host;
    TestEngine<T, Q> engine;
    std::unique_ptr<Merge> merge;
};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(MergeTest, SampleTypes);
} // namespace

TYPED_TEST(MergeTest, MixPanAndInversion)
{
    using T = TypeParam;
    struct Case
    {
        float mix, panA, panB;
        bool invert;
        float gA[2], gB[2]; // expected gains per side
    };
    // The expected gains follow from mix / 100 as B's weight, the rest as A's, and a pan factor of
    // 2 x (1 - pan / 100) on the left and 2 x pan / 100 on the right. The centre pan of 50 thus
    // gives 1 on both sides, and the last row gives B 1 x 2 x 0.75 = 1.5 left and 0.5 right.
    const Case cases[] = {
        {0, 50, 50, false, {1, 1}, {0, 0}},   // only A
        {100, 50, 50, false, {0, 0}, {1, 1}}, // only B
        {50, 50, 50, false, {0.5f, 0.5f}, {0.5f, 0.5f}},
        {50, 50, 50, true, {0.5f, 0.5f}, {-0.5f, -0.5f}},
        {0, 0, 50, false, {2, 0}, {0, 0}},   // A hard left at twice its weight
        {0, 100, 50, false, {0, 2}, {0, 0}}, // A hard right
        {100, 50, 25, false, {0, 0}, {1.5f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        // In a typed test the fixture is a base class that depends on the type parameter, so its
        // members are reached through this->.
        this->set(c.mix, c.panA, c.panB, c.invert);
        const auto out = this->run(2);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < this->kFrames; ++n)
            {
                const T expected = T(c.gA[ch]) * this->branchA(ch, n) + T(c.gB[ch]) * this->branchB(ch, n);
                EXPECT_NEAR(out[ch][n], expected, 1e-6) << "mix " << c.mix << " pans " << c.panA << "/" << c.panB;
            }
    }
    // Inverted equal halves of identical branches cancel exactly.
    this->set(50, 50, 50, true);
    typename TestFixture::Buffer same[2], out[2];
    for (auto* set : {same, out})
        for (int ch = 0; ch < 2; ++ch)
            set[ch].grow(4);
    for (int n = 0; n < 4; ++n)
        same[0][n] = same[1][n] = T(0.3) * T(n + 1);
    // The same buffers serve as both branches. Gains of 0.5 and -0.5 are exact in binary, so the
    // sum is compared with zero without a tolerance.
    this->merge->mergeBranches(same, same, out, 4, 2);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(out[0][n], T(0));
}

TYPED_TEST(MergeTest, StoredValuesBeyondTheKnobsAreHeldToTheirRangeWhenMixing)
{
    // A stored pan of 1e30 once gave peaks of 6e27; the gains now come from values held to 0..100,
    // while the stored values themselves travel on unchanged.
    struct Case
    {
        float mix, panA, panB;
        float gA[2], gB[2];
    };
    const float inf = std::numeric_limits<float>::infinity();
    // In the last row mix and pan B both become 0.5, not the ends of the range. B's weight is then
    // 0.005 and A's 0.995, and B's pan factors are 2 x 0.995 = 1.99 on the left and 2 x 0.005 =
    // 0.01 on the right.
    const Case cases[] = {
        {0, 1e30f, 50, {0, 2}, {0, 0}},
        {0, -1e30f, 50, {2, 0}, {0, 0}},
        {1e30f, 50, 250, {0, 0}, {0, 2}},
        {-40, 50, 50, {1, 1}, {0, 0}},
        {inf, 50, -inf, {0.995f, 0.995f}, {0.005f * 1.99f, 0.005f * 0.01f}},  // infinities are sanitised to 0.5
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mix << " " << c.panA << " " << c.panB);
        this->set(c.mix, c.panA, c.panB, false);
        // The gains are read straight after the setters, without prepare(), so they must already
        // be up to date. Entries 0 and 1 are A's left and right, entries 3 and 4 are B's.
        const float* g = this->merge->gains();
        for (int side = 0; side < 2; ++side)
        {
            EXPECT_NEAR(g[side], c.gA[side], 1e-6f);
            EXPECT_NEAR(g[3 + side], c.gB[side], 1e-6f);
        }
        EXPECT_EQ(this->merge->data().fPanA, c.panA);
        const auto out = this->run(2);
        for (const auto& channel : out)
            for (TypeParam v : channel)
                EXPECT_LE(std::fabs(v), TypeParam(10));
    }
}

TYPED_TEST(MergeTest, OneChannelUsesTheMonoGainsAndIgnoresPans)
{
    using T = TypeParam;
    // The pans are set hard to opposite sides to show that they have no effect here. On a stereo
    // left side they would double A's 0.75 to 1.5 and silence B.
    this->set(25, 0, 100, false);
    const auto out = this->run(1);
    for (int n = 0; n < this->kFrames; ++n)
        EXPECT_NEAR(out[0][n], T(0.75) * this->branchA(0, n) + T(0.25) * this->branchB(0, n), 1e-6);
}

TYPED_TEST(MergeTest, ParametersAndThePresetBlock)
{
    auto* merge = this->merge.get();
    float f = -1;
    bool b = false;
    EXPECT_TRUE(merge->getFloat(OVX_PARAM_MERGE_MIX, &f));
    EXPECT_EQ(f, 50.0f);
    EXPECT_TRUE(merge->getBool(OVX_PARAM_MERGE_INVERT, &b));
    EXPECT_FALSE(b);
    // An id that is not one of the merge's parameters is refused with false.
    EXPECT_FALSE(merge->setFloat(24, 1.0f));
    EXPECT_EQ(merge->getModulePresetSize(10), 88);
    EXPECT_EQ(merge->getModulePresetSize(11), 124);

    // Reserved bytes travel through presets; NaN stored through a preset reads back as 0.5.
    unsigned char block[100];
    std::memset(block, 0xAB, sizeof block);
    const float nan = std::nanf("");
    // Offset 4 is where pan A lies in the block, as the read below shows.
    std::memcpy(block + 4, &nan, 4);
    EXPECT_TRUE(merge->setPresetBlock(block, sizeof block)); // only the 80-byte block is taken
    EXPECT_TRUE(merge->getFloat(OVX_PARAM_MERGE_PAN_A, &f));
    EXPECT_EQ(f, 0.5f);
    // A null block is accepted and brings back the defaults for mix, pans and inversion, but
    // leaves the reserved bytes as the previous block set them.
    EXPECT_TRUE(merge->setPresetBlock(nullptr, 0));
    const SPLITTER_DATA& d = merge->data();
    EXPECT_EQ(d.fMix, 50.0f);
    EXPECT_EQ(d.fPanA, 50.0f);
    EXPECT_EQ(d.iInvertB, 0);
    for (std::uint8_t r : d.reserved)
        EXPECT_EQ(r, 0xAB);
    // The caller owns the returned array, so it is held in a unique_ptr that frees it with
    // delete[].
    std::unique_ptr<unsigned char[]> copy(merge->OnGetPreset());
    EXPECT_EQ(std::memcmp(copy.get(), &d, 80), 0);

    // The splitters store the block but answer no parameter.
    std::unique_ptr<Sn_miscCoreAccess> splitter(
        utl_splitter_a<TypeParam, TestFixture::Q>::createModuleInstance(&this->engine));
    EXPECT_FALSE(splitter->setFloat(OVX_PARAM_MERGE_MIX, 10.0f));
    EXPECT_FALSE(splitter->getFloat(OVX_PARAM_MERGE_MIX, &f));
    EXPECT_EQ(splitter->routingKind(), 1);
    EXPECT_EQ(splitter->moduleCategory(), OVX_CATEGORY_TOOLS);
}

TYPED_TEST(MergeTest, PrepareAppliesTheStoredBlock)
{
    SPLITTER_DATA block{};
    block.fMix = 100;
    block.fPanA = 50;
    block.fPanB = 0;
    // Inversion is stored as an integer, and this value shows that it need not be 1 to count as
    // on.
    block.iInvertB = 2006;
    this->merge->setPresetBlock(reinterpret_cast<const unsigned char*>(&block), sizeof block);
    this->merge->prepare();
    const float* g = this->merge->gains();
    EXPECT_EQ(g[0], 0.0f);
    // Mix 100 gives B the full weight, pan 0 doubles it on the left, and inversion turns 2 into
    // -2. Entry 5 is the mono gain, which leaves the pan out and so is -1. The -0.0f for the right
    // side compares equal to plain zero.
    EXPECT_EQ(g[3], -2.0f);
    EXPECT_EQ(g[4], -0.0f);
    EXPECT_EQ(g[5], -1.0f);
    this->merge->unprepare();
}

TEST(SplitterCatalogue, ThreeRecordsOnlyTheMergeOffered)
{
    ovxModuleCoreList list;
    utl_splitter_register(list);
    ASSERT_EQ(list.size(), 3u);
    const char* names[] = {"utl_splitter_a", "utl_splitter_b", "utl_splitter_merge"};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(list[i].name, names[i]);
        EXPECT_EQ(list[i].category, OVX_CATEGORY_TOOLS);
        // Only the merge is offered; inserting it into a chain brings both splitters along, as the
        // routing tests show.
        EXPECT_EQ(list[i].offered, i == 2);
        EXPECT_TRUE(list[i].createRealtime && list[i].createMixdown);
    }
}

// ---- through the engine's chain runner ------------------------------------------------------------

TEST(SplitterRouting, BranchesMeetAtTheMergeOrNotAtAll)
{
    ovxTestInstallation folder;
    RecordingHost host;
    TestEngine<float, 0> engine(&host);
    // This one call yields splitter A, splitter B and the merge. The first gain goes behind index
    // 0; that moves splitter B to index 2, which is why the second insertion uses that index.
    engine.insertModuleLast(engine.getStockIndex("utl_splitter_merge"));
    engine.insertModuleAfter(engine.modules()[0], engine.getStockIndex("gain")); // branch A: x2
    engine.insertModuleAfter(engine.modules()[2], engine.getStockIndex("gain")); // branch B: x3
    engine.append("gain");                                                       // after the merge: x1
    ASSERT_EQ(engine.names(), (std::vector<std::string>{"utl_splitter_a", "gain", "utl_splitter_b", "gain",
                                                        "utl_splitter_merge", "gain"}));
    engine.modules()[1]->setFloat(0, 2.0f);
    engine.modules()[3]->setFloat(0, 3.0f);
    engine.modules()[4]->setFloat(OVX_PARAM_MERGE_MIX, 25.0f);
    engine.setChannels(2);
    engine.setExternalSampleRate(44100.0f);
    engine.prepareProcessing();

    constexpr int kFrames = 1024;
    std::vector<float> inL(kFrames, 0.25f), inR(kFrames, -0.5f), outL(kFrames), outR(kFrames);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    auto settle = [&]
    {
        // 48 blocks of 1024 frames are a little over one second at 44100 Hz. The input is
        // constant, so the last sample then shows the settled gain.
        for (int block = 0; block < 48; ++block) // past the engine's start ramp and every fade
            engine.processReplacing(in, out, kFrames);
    };
    settle();
    {
        // The guard has its own scope and starts after settling, so it counts one block of steady
        // running.
        ovxAllocGuard guard; // routing through both branches allocates nothing once running
        engine.processReplacing(in, out, kFrames);
        EXPECT_EQ(guard.allocations(), 0u);
    }
    // 0.75 x (2 x) + 0.25 x (3 x) = 2.25 x
    EXPECT_NEAR(outL[kFrames - 1], 0.25f * 2.25f, 1e-4);
    EXPECT_NEAR(outR[kFrames - 1], -0.5f * 2.25f, 1e-4);

    // With the merge off, the branches never reach the output: the main path as it stood.
    engine.modules()[4]->setBool(OVX_PARAM_MODULE_ENABLE, false);
    settle();
    EXPECT_NEAR(outL[kFrames - 1], 0.25f, 1e-4);
    EXPECT_NEAR(outR[kFrames - 1], -0.5f, 1e-4);

    // A splitter's output level scales its whole branch.
    engine.modules()[4]->setBool(OVX_PARAM_MODULE_ENABLE, true);
    // The level works out at about -6 dB, a factor of one half on branch A alone. The left side
    // becomes 0.25 x (0.75 + 0.75) = 0.375.
    engine.modules()[0]->setFloat(OVX_PARAM_MODULE_OUTPUT_LEVEL, 8.656f * std::log(0.5f));
    settle();
    EXPECT_NEAR(outL[kFrames - 1], 0.25f * (0.75f * 2 * 0.5f + 0.25f * 3), 1e-4);
    engine.unprepareProcessing();
}

TEST(SplitterRouting, AMonoBranchMeetsAStereoMergeOnBothSides)
{
    ovxTestInstallation folder;
    RecordingHost host;
    TestEngine<float, 0> engine(&host);
    engine.insertModuleLast(engine.getStockIndex("utl_splitter_merge"));
    // Index 1 is splitter B, so the mono module sits in branch B while branch A stays empty and
    // passes the input on.
    engine.insertModuleAfter(engine.modules()[1], engine.getStockIndex("mono")); // branch B folds
    ASSERT_EQ(engine.names(),
              (std::vector<std::string>{"utl_splitter_a", "utl_splitter_b", "mono", "utl_splitter_merge"}));
    engine.setChannels(2);
    engine.setExternalSampleRate(44100.0f);
    engine.prepareProcessing();

    constexpr int kFrames = 1024;
    struct Case
    {
        float mix, left, right;
    };
    // Branch A keeps both sides; branch B is (left + right) x 0.5 on each side.
    const Case cases[] = {{0, 0.25f, -0.5f}, {100, -0.125f, -0.125f}, {50, 0.0625f, -0.3125f}};
    for (const Case& c : cases)
    {
        // The mix changes while the engine stays prepared, so the blocks below also have to
        // outlast the move from the previous case's value.
        engine.modules()[3]->setFloat(OVX_PARAM_MERGE_MIX, c.mix);
        std::vector<float> inL(kFrames, 0.25f), inR(kFrames, -0.5f), outL(kFrames), outR(kFrames);
        float* in[2] = {inL.data(), inR.data()};
        float* out[2] = {outL.data(), outR.data()};
        for (int block = 0; block < 48; ++block) // past the engine's start ramp and every fade
            engine.processReplacing(in, out, kFrames);
        EXPECT_NEAR(outL[kFrames - 1], c.left, 1e-4) << "mix " << c.mix;
        EXPECT_NEAR(outR[kFrames - 1], c.right, 1e-4) << "mix " << c.mix;
    }
    engine.unprepareProcessing();
}
