// The pages the effect modules hand to the tweak dialog: in order, with their kinds, captions,
// pictures and columns, each bound to the record at its place in the preset block and to the live
// filter, stage or coefficient that the page's editor changes with it.

#include "effects_test_support.h"

#include "compressor_tube.h"
#include "fx_02.h"
#include "fx_vcl2.h"
#include "fx_volume.h"
#include "ovxTweakPages.h"
#include "reverb_2.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace effects_test;

namespace
{
template <typename T>
class TweakPages : public ::testing::Test
{
protected:
    Rig<T> rig{48000.0f};

    template <template <typename, int> class tMODULE>
    std::unique_ptr<tMODULE<T, ovxQualityMode<T>>> make(const char* name)
    {
        auto m = rig.template create<tMODULE<T, ovxQualityMode<T>>>(name);
        m->prepare();
        return m;
    }
};
TYPED_TEST_SUITE(TweakPages, ovxSampleTypes);

// One expected page: kind, caption, picture, column, and the offset in the preset block of the
// record or coefficient it edits (-1: a picture, which edits nothing).
struct Page
{
    int kind;
    const char* caption;
    const char* picture;
    int column;
    std::ptrdiff_t offset;
};

template <typename T>
constexpr int kFilterPage = ovxQualityMode<T> == 1 ? OVX_TWEAK_GENFILTER_DOUBLE : OVX_TWEAK_GENFILTER_FLOAT;

// Where a page's record or coefficient lies in the block, -1 for none.
std::ptrdiff_t offsetIn(const ovxTweakPage& page, const void* block)
{
    const void* edited = page.filterRecord        ? static_cast<const void*>(page.filterRecord)
                         : page.tubeRecord        ? static_cast<const void*>(page.tubeRecord)
                         : page.transformerRecord ? static_cast<const void*>(page.transformerRecord)
                         : page.coefficient       ? static_cast<const void*>(page.coefficient)
                                                  : nullptr;
    return edited ? static_cast<const unsigned char*>(edited) - static_cast<const unsigned char*>(block) : -1;
}

// The module's pages against the table; every filter page edits one live filter, every tube page a
// live stage.
template <typename T>
std::vector<ovxTweakPage> expectPages(Module<T>& module, const void* block, const std::vector<Page>& expected)
{
    tweakModuleDialog dialog;
    EXPECT_TRUE(module.buildTweakPages(&dialog));
    const std::vector<ovxTweakPage>& pages = dialog.pages();
    EXPECT_EQ(pages.size(), expected.size());
    for (std::size_t i = 0; i < std::min(pages.size(), expected.size()); ++i)
    {
        SCOPED_TRACE(i);
        const ovxTweakPage& page = pages[i];
        EXPECT_EQ(page.kind, expected[i].kind);
        EXPECT_EQ(page.caption, expected[i].caption);
        EXPECT_EQ(page.picture, expected[i].picture);
        EXPECT_EQ(page.column, expected[i].column);
        EXPECT_EQ(offsetIn(page, block), expected[i].offset);
        if (page.kind == OVX_TWEAK_PICTURE)
        {
            EXPECT_EQ(page.x, -1);
            EXPECT_EQ(page.y, -1);
        }
        if (page.kind == kFilterPage<T>)
        {
            EXPECT_EQ(page.filterCount, 1) << "the editor changes the one filter beside the record";
            EXPECT_NE(ovxQualityMode<T> == 1 ? static_cast<const void*>(page.doubleFilter)
                                             : static_cast<const void*>(page.floatFilter),
                      nullptr);
        }
        if (page.kind == OVX_TWEAK_TUBE)
        {
            EXPECT_NE(page.tube, nullptr);
        }
    }
    return pages;
}
}  // namespace

// fx_vcl2: the fork, the four tubes in two columns, then panel, sensitivity, rise and fall, each
// behind an arrow. The coefficient pages write the stored and the running coefficient.
TYPED_TEST(TweakPages, LevelingAmplifier)
{
    using T = TypeParam;
    auto m = this->template make<fx_vcl2>("fx_vcl2");
    const int filter = kFilterPage<T>;
    const std::vector<ovxTweakPage> pages =
        expectPages<T>(*m, &m->presetBlock(),
                       {
                           {OVX_TWEAK_PICTURE, "Audio / Sidechain fork", "tweak_split_2.png", 0, -1},
                           {OVX_TWEAK_TUBE, "Audio chain (V1A)", "tweak_tube_v2.png", 1, 0},
                           {OVX_TWEAK_TUBE, "Control (V3A)", "tweak_tube_v2.png", 1, 360},
                           {OVX_TWEAK_TUBE, "Audio chain (V1B)", "tweak_tube_v2.png", 2, 180},
                           {OVX_TWEAK_TUBE, "Control (EL84)", "tweak_pentode.png", 2, 540},
                           {OVX_TWEAK_PICTURE, "", "tweak_arrow_right.png", 3, -1},
                           {filter, "EL panel", "tweak_genfilter.png", 3, 720},
                           {OVX_TWEAK_PICTURE, "", "tweak_arrow_right.png", 4, -1},
                           {filter, "LDR sensitivity", "tweak_genfilter.png", 4, 756},
                           {OVX_TWEAK_PICTURE, "", "tweak_arrow_right.png", 5, -1},
                           {OVX_TWEAK_COEFFICIENT, "Rise time coefficient", "tweak_coeff.png", 5, 796},
                           {OVX_TWEAK_PICTURE, "", "tweak_arrow_right.png", 6, -1},
                           {OVX_TWEAK_COEFFICIENT, "Fall time coefficient", "tweak_coeff.png", 6, 792},
                       });
    ASSERT_EQ(pages.size(), 13u);
    for (std::size_t i : {10u, 12u})
    {
        EXPECT_EQ(pages[i].low, 0.01f);
        EXPECT_EQ(pages[i].high, 100.0f);
        EXPECT_EQ(pages[i].taper, 7.0f);
        ASSERT_NE(pages[i].liveCoefficient, nullptr);
    }
    *pages[10].liveCoefficient = 2.5f;
    *pages[12].liveCoefficient = 0.25f;
    EXPECT_EQ(m->riseCoefficient(), 2.5f);
    EXPECT_EQ(m->fallCoefficient(), 0.25f);
}

// fx_volume: the two colouring stages' filters, an arrow in a column of its own, then the three
// ambience filters.
TYPED_TEST(TweakPages, Ambience)
{
    using T = TypeParam;
    auto m = this->template make<fx_volume>("fx_volume");
    const int filter = kFilterPage<T>;
    const std::vector<ovxTweakPage> pages =
        expectPages<T>(*m, &m->presetBlock(),
                       {
                           {filter, "Stereo, Lows, coloring", "tweak_genfilter.png", 0, 8},
                           {filter, "Stereo, Highs, coloring", "tweak_genfilter.png", 0, 44},
                           {OVX_TWEAK_PICTURE, "", "tweak_arrow_right.png", 1, -1},
                           {filter, "Ambience coloring A", "tweak_genfilter.png", 2, 96},
                           {filter, "Ambience coloring B", "tweak_genfilter.png", 2, 132},
                           {filter, "Ambience coloring C", "tweak_genfilter.png", 2, 168},
                       });
    ASSERT_EQ(pages.size(), 6u);
    EXPECT_EQ(pages[0].lockFlags, 131082);
    EXPECT_EQ(pages[1].lockFlags, 131082);
    for (std::size_t i : {3u, 4u, 5u})
        EXPECT_EQ(pages[i].lockFlags, 0);
    // The colouring pages edit the phasers' own colour filters.
    const void* lows = ovxQualityMode<T> == 1 ? static_cast<const void*>(pages[0].doubleFilter)
                                              : static_cast<const void*>(pages[0].floatFilter);
    const void* highs = ovxQualityMode<T> == 1 ? static_cast<const void*>(pages[1].doubleFilter)
                                               : static_cast<const void*>(pages[1].floatFilter);
    EXPECT_EQ(lows, &m->lowsPhaser().m_colourFilter);
    EXPECT_EQ(highs, &m->highsPhaser().m_colourFilter);
}

// fx_02 and reverb_2: the two tap pictures stacked in a column, an arrow, then the three character
// filters, each bound to its record and the live filter.
TYPED_TEST(TweakPages, Reverbs)
{
    using T = TypeParam;
    const int filter = kFilterPage<T>;
    const std::vector<Page> expected = {
        {OVX_TWEAK_PICTURE, "Allpass taps", "tweak_taps.png", 1, -1},
        {OVX_TWEAK_PICTURE, "Comb taps", "tweak_taps.png", 1, -1},
        {OVX_TWEAK_PICTURE, "", "tweak_arrow_right.png", 2, -1},
        {filter, "Character 1 control", "tweak_genfilter.png", 3, 12},
        {filter, "Character 2 control", "tweak_genfilter.png", 3, 48},
        {filter, "Character 3 control", "tweak_genfilter.png", 3, 84},
    };
    auto echo = this->template make<fx_02>("fx_02");
    const std::vector<ovxTweakPage> pages = expectPages<T>(*echo, &echo->presetBlock(), expected);
    ASSERT_EQ(pages.size(), 6u);
    for (int k = 0; k < 3; ++k)
    {
        const void* live = ovxQualityMode<T> == 1 ? static_cast<const void*>(pages[3 + k].doubleFilter)
                                                  : static_cast<const void*>(pages[3 + k].floatFilter);
        EXPECT_EQ(live, &echo->reverb().character(k));
    }
    auto modulated = this->template make<reverb_2>("reverb_2");
    expectPages<T>(*modulated, &modulated->presetBlock(), expected);
}

// compressor_tube: the two stages in their own columns, then the transformer.
TYPED_TEST(TweakPages, TubeCompressor)
{
    using T = TypeParam;
    auto m = this->template make<compressor_tube>("compressor_tube");
    const std::vector<ovxTweakPage> pages =
        expectPages<T>(*m, &m->presetBlock(),
                       {
                           {OVX_TWEAK_TUBE, "Input stage", "tweak_tube_v2.png", 0, 16},
                           {OVX_TWEAK_TUBE, "Output stage", "tweak_tube_v2.png", 1, 196},
                           {OVX_TWEAK_TRANSFORMER, "Output transformer", "tweak_transformer.png", 2, 376},
                       });
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].tube, static_cast<Sn_ovxcTube*>(&m->inputStage()));
    EXPECT_EQ(pages[1].tube, static_cast<Sn_ovxcTube*>(&m->outputStage()));
}

// The modules without inner parts to edit add no page.
TYPED_TEST(TweakPages, ModulesWithoutPages)
{
    using T = TypeParam;
    for (const char* name : {"fx_01", "fx_gr8", "eq8", "compressor2", "stereo_delay"})
    {
        SCOPED_TRACE(name);
        auto m = this->rig.template create<Module<T>>(name);
        ASSERT_NE(m, nullptr);
        tweakModuleDialog dialog;
        EXPECT_FALSE(m->buildTweakPages(&dialog));
        EXPECT_TRUE(dialog.pages().empty());
    }
}

// A page's editor changes its record and live filter under the module's engine lock, the lock the
// chain's processing holds: an edit while audio runs on another thread lands between two blocks,
// never inside one. Here every character filter of fx_02 is redesigned a few hundred times while the
// engine plays; the sound stays finite and the last design is the one the filter runs.
TYPED_TEST(TweakPages, EditsUnderTheEngineLockWhileAudioRuns)
{
    using T = TypeParam;
    auto* module = this->rig.template insert<fx_02<T, ovxQualityMode<T>>>("fx_02");
    ASSERT_NE(module, nullptr);
    tweakModuleDialog dialog;
    ASSERT_TRUE(module->buildTweakPages(&dialog));
    std::vector<ovxTweakPage> filters;
    for (const ovxTweakPage& page : dialog.pages())
        if (page.filterRecord != nullptr)
            filters.push_back(page);
    ASSERT_EQ(filters.size(), 3u);

    std::atomic<bool> done{false};
    std::atomic<bool> finite{true};
    std::atomic<int> plays{0};
    std::thread audio([&] {
        const std::vector<double> in = ovxTestSignals::pluck(110.0, 0.5, 48000.0, 256);
        while (!done.load())
        {
            const std::vector<float> out = this->rig.play(in, 64, false);
            for (float v : out)
                if (!std::isfinite(v))
                    finite = false;
            ++plays;
        }
    });
    const T rate = T(module->getHostSampleRate());
    for (int edit = 0; edit < 300; ++edit)
    {
        // The edits are spread over the playing: every ten edits wait for one more played signal.
        while (plays.load() < edit / 10 + 1)
            std::this_thread::yield();
        const ovxTweakPage& page = filters[static_cast<std::size_t>(edit) % filters.size()];
        module->lockEngine();
        page.filterRecord->frequency = 200.0f + 10.0f * float(edit);
        page.filterRecord->gainDb = (edit % 2) ? 12.0f : -12.0f;
        auto* filter = ovxQualityMode<T> == 1 ? static_cast<void*>(page.doubleFilter) : static_cast<void*>(page.floatFilter);
        static_cast<ovxcGenfilter<T, ovxQualityMode<T>>*>(filter)->setFromRecord(rate, page.filterRecord);
        module->unlockEngine();
    }
    done = true;
    audio.join();
    EXPECT_TRUE(finite.load());
    EXPECT_EQ(module->reverb().character(2).frequency, T(200.0f + 10.0f * 299.0f));
}
