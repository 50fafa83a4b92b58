// The level, coefficient and feedback loop editors: the level's gains kept at its factor, or at the
// module's own factor of it that the page brings (one store for every variable, both precisions,
// unrounded while Ctrl is held), the coefficient between the page's bounds with its copy, the
// loop's sign on "Inverted", what opening reads and writes, and each editor opened from a module's
// board with the module's own values following.

#include "tweakEditorTestSupport.h"

#include "TweakModuleDB.h"
#include "TweakModuleFloat32.h"
#include "TweakModuleNFB.h"
#include "ovxTraceCapture.h"

#include <wx/checkbox.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using LevelEditorsTest = TweakEditorTest;

TEST_F(LevelEditorsTest, TheLevelsGainsFollowItInBothPrecisions)
{
    EXPECT_NEAR(TweakModuleDB::gainOf(6.0f), 2.00003f, 1e-5);
    float level = 40.0f;
    float gains[2] = {7, 7}, inverse[2] = {7, 7};
    double gainsD[2] = {7, 7};
    auto dialog = make<TweakModuleDB>("Level");
    dialog->set(&level, gains, inverse, 2);
    // Opening shows the level held to the range and changes nothing.
    EXPECT_EQ(dialog->m_pSlider->getValue(), 32.0f);
    EXPECT_EQ(level, 40.0f);
    EXPECT_EQ(gains[0], 7.0f);
    moveSlider(dialog->m_pSlider, 6.0f);
    EXPECT_EQ(level, 6.0f);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(gains[i], TweakModuleDB::gainOf(6.0f));
        EXPECT_EQ(inverse[i], 1.0f / TweakModuleDB::gainOf(6.0f));
    }
    // With Ctrl held the gains stand at the level the user set, not at its whole number.
    holdCtrl(true);
    moveSlider(dialog->m_pSlider, 2.7f);
    holdCtrl(false);
    EXPECT_EQ(level, 2.7f);
    EXPECT_EQ(gains[1], TweakModuleDB::gainOf(2.7f));

    auto mixdown = make<TweakModuleDB>("Level");
    float levelD = 0.0f;
    mixdown->set(&levelD, gainsD, static_cast<double*>(nullptr), 2);
    moveSlider(mixdown->m_pSlider, -6.0f);
    EXPECT_EQ(gainsD[1], double(TweakModuleDB::gainOf(-6.0f)));

    // A module's own factor of the level, when the page brings one (here a level held to +6 dB).
    float heldLevel = 0.0f;
    float heldGain = 7.0f;
    auto held = make<TweakModuleDB>("Level");
    held->set(&heldLevel, &heldGain, static_cast<float*>(nullptr), 1, nullptr,
              [](float dB) { return TweakModuleDB::gainOf(std::min(dB, 6.0f)); });
    moveSlider(held->m_pSlider, 12.0f);
    EXPECT_EQ(heldLevel, 12.0f);
    EXPECT_EQ(heldGain, TweakModuleDB::gainOf(6.0f));
}

TEST_F(LevelEditorsTest, TheCoefficientStaysBetweenThePagesBoundsWithItsCopy)
{
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    float value = 0.0f, copy = 9.0f;
    auto dialog = make<TweakModuleFloat32>("Rise");
    dialog->set(&value, &copy, 0.01f, 100.0f, 7.0f);
    EXPECT_EQ(dialog->m_pSlider->getValue(), 0.01f);
    EXPECT_EQ(dialog->m_pSlider->fLog, 7.0f);
    EXPECT_EQ(value, 0.0f) << "opening wrote a value the user did not set";
    moveSlider(dialog->m_pSlider, 3.0f);
    EXPECT_EQ(value, 3.0f);
    EXPECT_EQ(copy, 3.0f);

    float stored = kNan;
    ovxTraceCapture log;
    auto second = make<TweakModuleFloat32>("Texture");
    second->set(&stored, nullptr, 0.0f, 1.0f, -1.0f);
    EXPECT_EQ(log.count("Number was NAN"), 1);
    EXPECT_EQ(stored, 0.5f);
}

TEST_F(LevelEditorsTest, TheFeedbackLoopsSignIsInverted)
{
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* what;
        float stored;
        float shown;
        bool ticked;
        float afterDone;
    } cases[] = {
        {"inverted", -0.4f, 0.4f, true, -0.4f},
        {"above the range", 12.0f, 10.0f, false, 10.0f},
        {"not a number", kNan, 0.5f, false, 0.5f},
        {"minus infinity", -std::numeric_limits<float>::infinity(), 0.5f, false, 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        float value = c.stored;
        auto dialog = make<TweakModuleNFB>("Feedback loop (NFB)");
        dialog->set(&value, nullptr);
        EXPECT_FLOAT_EQ(dialog->m_pSlider->getValue(), c.shown);
        EXPECT_EQ(dialog->m_pInverted->GetValue(), c.ticked);
        runModal<TweakModuleNFB>(*dialog, [&](TweakModuleNFB& d) { press(d, TweakModuleNFB::kDoneId); });
        EXPECT_FLOAT_EQ(value, c.afterDone);
    }
    // A magnitude of 0 inverted is +0; "Inverted" alone flips the sign; Ctrl does not round.
    float value = 0.0f;
    auto dialog = make<TweakModuleNFB>("Feedback loop (NFB)");
    dialog->set(&value, nullptr);
    tick(dialog->m_pInverted, true);
    EXPECT_FALSE(std::signbit(value));
    moveSlider(dialog->m_pSlider, 2.7f);
    EXPECT_FLOAT_EQ(value, -2.7f);
    tick(dialog->m_pInverted, false);
    EXPECT_FLOAT_EQ(value, 2.7f);
    holdCtrl(true);
    runModal<TweakModuleNFB>(*dialog, [&](TweakModuleNFB& d) { press(d, TweakModuleNFB::kDoneId); });
    holdCtrl(false);
    EXPECT_FLOAT_EQ(value, 2.7f);
}

TEST_F(LevelEditorsTest, EditsOnAModulesBoardReachItsValues)
{
    ovxModulePanel* panel = insertPartsPanel();
    auto* module = partsOf(panel);
    ASSERT_NE(module, nullptr);
    auto board = boardOf(panel);
    // The level acts at once, without a new preparation.
    const int prepares = module->prepares;
    openPage<TweakModuleDB>(*board, pageOf(*board, OVX_TWEAK_DB_FLOAT), [&](TweakModuleDB& e) {
        moveSlider(e.m_pSlider, -12.0f);
        press(e, TweakModuleDB::kDoneId);
    });
    EXPECT_EQ(module->level, -12.0f);
    EXPECT_EQ(module->gains[1], TweakModuleDB::gainOf(-12.0f));
    EXPECT_EQ(module->inverseGains[0], 1.0f / TweakModuleDB::gainOf(-12.0f));
    EXPECT_EQ(module->prepares, prepares);
    // The coefficient and the loop are taken when the board prepares the module again.
    openPage<TweakModuleFloat32>(*board, pageOf(*board, OVX_TWEAK_COEFFICIENT), [&](TweakModuleFloat32& e) {
        moveSlider(e.m_pSlider, 0.8f);
        EXPECT_EQ(module->coefficientCopy, 0.8f);
        press(e, TweakModuleFloat32::kDoneId);
    });
    EXPECT_EQ(module->coefficientTaken, 0.8f);
    openPage<TweakModuleNFB>(*board, pageOf(*board, OVX_TWEAK_NFB), [&](TweakModuleNFB& e) {
        moveSlider(e.m_pSlider, 3.0f);
        tick(e.m_pInverted, true);
        press(e, TweakModuleNFB::kDoneId);
    });
    EXPECT_EQ(module->feedbackTaken, -3.0f);
}

TEST_F(LevelEditorsTest, ACoefficientOnAnEffectsBoardChangesItsSound)
{
    ovxModulePanel* panel = insertModulePanel("fx_vcl2");
    ASSERT_NE(panel, nullptr);
    Sn_miscCoreAccess* module = panel->moduleCore();
    auto board = boardOf(panel);
    const int page = pageOf(*board, OVX_TWEAK_COEFFICIENT);
    const ovxTweakPage& rise = board->pages()[page];
    const std::vector<float> before = render(module);
    openPage<TweakModuleFloat32>(*board, page, [&](TweakModuleFloat32& e) {
        EXPECT_EQ(e.GetTitle(), "Rise time coefficient");
        moveSlider(e.m_pSlider, rise.high);
        press(e, TweakModuleFloat32::kDoneId);
    });
    EXPECT_EQ(*rise.coefficient, rise.high);
    EXPECT_EQ(*rise.liveCoefficient, rise.high);
    EXPECT_GT(rmsDifference(before, render(module)), 1e-5);
}
}  // namespace
