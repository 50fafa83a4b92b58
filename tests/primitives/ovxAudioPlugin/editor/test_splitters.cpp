// The routing modules' panels: the splitters name their branch, the merge panel writes pan, mix
// and invert, shows the blend and resets it;
// and the rack with a split section, composed in memory, against its golden picture.

#include "ovxEditorTestSupport.h"

#include "ovxGoldenImage.h"
#include "ovxGuideSource.h"
#include "ovxSplitter.h"
#include "ovxSplitterPanels.h"
#include "ovxStaticText.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <limits>

namespace
{
class SplitterTest : public ovxEditorTest
{
protected:
    void SetUp() override
    {
        ovxEditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // test_gain, then a split section with a gain in branch A: g A g B M.
        engine()->insertModuleLast(stockIndex("test_gain"));
        engine()->insertModuleLast(stockIndex("utl_splitter_merge"));
        ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == 4 && panelOf(3) && panelOf(3)->isSetUp(); }));
        engine()->insertModuleAfter(panelOf(1)->moduleCore(), stockIndex("test_gain"));
        ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == 5 && panelOf(4) && panelOf(4)->isSetUp(); }));
        flush();
    }
    void TearDown() override
    {
        ovxControl::setKeyQuery({});
        ovxEditorTest::TearDown();
    }
    utl_splitter_merge_gui* merge() const { return dynamic_cast<utl_splitter_merge_gui*>(panelOf(4)); }
    float param(int id) const
    {
        float value = -1.0f;
        panelOf(4)->moduleCore()->getFloat(id, &value);
        return value;
    }
    static void turn(ovxControl* control, float value)
    {
        control->setValue(value);
        control->sendChangeEvent();
    }
};
}  // namespace

TEST_F(SplitterTest, EachSplitterNamesItsBranchOnItsOwnBackground)
{
    const struct
    {
        int index;
        const char* module;
        const char* text;
        const char* background;
    } cases[] = {{1, "utl_splitter_a", "Signal chain A", "utl_splitter_a_background.jpg"},
                 {3, "utl_splitter_b", "Signal chain B", "utl_splitter_b_background.jpg"}};
    for (const auto& c : cases)
    {
        auto* panel = dynamic_cast<utl_splitter_a_gui*>(panelOf(c.index));
        ASSERT_NE(panel, nullptr) << c.module;
        EXPECT_STREQ(panel->moduleCore()->moduleName(), c.module);
        EXPECT_EQ(panel->getBackgroundName(), c.background);
        auto* say = dynamic_cast<ovxStaticText*>(panel->FindWindow(XRCID("IDS_SAY_CHAIN")));
        ASSERT_NE(say, nullptr);
        EXPECT_EQ(say->label, c.text);
        EXPECT_EQ(panel->getButtonGroupFeatures(), 0u);
        EXPECT_EQ(panel->getButtonGroupPosition(), wxPoint(674, 4));
    }
}

// The user guide's section on splitting names the three panels a Splitter and Merge puts into the
// chain as they show their names, in the order they come: the two splitters' branch names, then
// the merge, whose title the skin's description draws on its face.
TEST_F(SplitterTest, TheGuidesSectionNamesTheThreePanelsInTheirOrder)
{
    const std::vector<std::string> named = ovxGuideBoldTerms(ovxGuideSection("## Splitting the chain"));
    std::vector<std::string> shown;
    for (int index : {1, 3})
    {
        auto* say = dynamic_cast<ovxStaticText*>(panelOf(index)->FindWindow(XRCID("IDS_SAY_CHAIN")));
        ASSERT_NE(say, nullptr);
        shown.push_back(std::string(say->label.utf8_str()));
    }
    ASSERT_NE(merge(), nullptr);
    std::ifstream in(std::string(OVX_TEST_SOURCE_DIR) + "/tools/skin/desc/editor.skin");
    const std::string skin((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch title;
    ASSERT_TRUE(std::regex_search(skin, title, std::regex(R"re(panel utl_splitter_merge \{[^{}]*\btitle "([^"]+)")re")));
    shown.push_back(title[1]);
    auto at = [&named](const std::string& name) { return std::find(named.begin(), named.end(), name); };
    for (const std::string& name : shown)
        EXPECT_NE(at(name), named.end()) << "the guide does not name the panel " << name;
    EXPECT_TRUE(at(shown[0]) < at(shown[1]) && at(shown[1]) < at(shown[2])) << "the panels in another order";
}

TEST_F(SplitterTest, ANewMergePanelShowsAnEvenBlend)
{
    utl_splitter_merge_gui* panel = merge();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->m_pMix, nullptr);
    ASSERT_NE(panel->m_pBlend, nullptr);
    EXPECT_EQ(panel->m_pBlend->label, "50/50");
    EXPECT_FLOAT_EQ(panel->m_pPanA->getValue(), 50.0f);
    EXPECT_FLOAT_EQ(panel->m_pPanB->getValue(), 50.0f);
    EXPECT_FLOAT_EQ(panel->m_pMix->getValue(), 50.0f);
    EXPECT_FALSE(panel->m_pInvert->isOn());
    EXPECT_EQ(panel->getButtonGroupPosition(), wxPoint(674, 5));
}

TEST_F(SplitterTest, TheMixSetsTheBlendResetBringsItBackAndInvertSwitchesBranchB)
{
    utl_splitter_merge_gui* panel = merge();
    ASSERT_NE(panel, nullptr);
    turn(panel->m_pMix, 30.0f);
    EXPECT_FLOAT_EQ(param(141), 30.0f);
    EXPECT_EQ(panel->m_pBlend->label, "70/30");

    auto* reset = dynamic_cast<ovxControl*>(panel->FindWindow(XRCID("IDS_RESET_BLEND")));
    ASSERT_NE(reset, nullptr);
    click(reset);
    EXPECT_FLOAT_EQ(param(141), 50.0f);
    EXPECT_FLOAT_EQ(panel->m_pMix->getValue(), 50.0f);
    EXPECT_EQ(panel->m_pBlend->label, "50/50");

    click(panel->m_pInvert);
    bool inverted = false;
    panelOf(4)->moduleCore()->getBool(19, &inverted);
    EXPECT_EQ(inverted, panel->m_pInvert->isOn());
    EXPECT_TRUE(inverted);
}

TEST_F(SplitterTest, PansWriteTheirParametersInWholeStepsWhileCtrlIsHeld)
{
    utl_splitter_merge_gui* panel = merge();
    ASSERT_NE(panel, nullptr);
    turn(panel->m_pPanA, 37.8f);
    EXPECT_NEAR(param(230), panel->m_pPanA->integerLocked ? 37.0f : 37.8f, 1e-4);
    ovxControl::setKeyQuery([](int key) { return key == WXK_CONTROL; });
    turn(panel->m_pPanA, 37.8f);
    EXPECT_FLOAT_EQ(param(230), 37.0f);
    turn(panel->m_pPanB, 12.3f);
    EXPECT_FLOAT_EQ(param(231), 12.0f);
    // Shown back from the module.
    panel->moduleCore()->setFloat(230, 80.0f);
    panel->OnReflectPresetOnGUI();
    EXPECT_FLOAT_EQ(panel->m_pPanA->getValue(), 80.0f);
}

TEST(SplitterBlendText, BranchAsShareComesFirstAndOddValuesStayNumbers)
{
    const struct
    {
        float mix;
        const char* text;
    } cases[] = {{50.0f, "50/50"}, {30.0f, "70/30"}, {29.9f, "71/29"}, {0.0f, "100/0"}, {100.0f, "0/100"},
                 {-0.5f, "100/0"}, {std::numeric_limits<float>::quiet_NaN(), "100/0"},
                 // A stored mix beyond the knob's range plays as its end, and is shown so.
                 {150.0f, "0/100"}, {100.5f, "0/100"}, {1e30f, "0/100"}, {-20.0f, "100/0"}, {-1e30f, "100/0"}};
    for (const auto& c : cases)
        EXPECT_EQ(utl_splitter_merge_gui::blendText(c.mix), c.text) << c.mix;
}

// A program that stores a mix beyond the knob's range (a host's chunk, a bank written elsewhere)
// plays it at the knob's end: the knob and the blend show that end, and the stored value stays.
TEST_F(SplitterTest, AStoredMixBeyondTheKnobShowsTheBlendThatPlays)
{
    utl_splitter_merge_gui* panel = merge();
    ASSERT_NE(panel, nullptr);
    const struct
    {
        float stored;
        float knob;
        const char* blend;
    } cases[] = {{150.0f, 100.0f, "0/100"}, {-20.0f, 0.0f, "100/0"}, {1e30f, 100.0f, "0/100"}, {40.0f, 40.0f, "60/40"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "stored mix " << c.stored);
        panel->moduleCore()->setFloat(OVX_PARAM_MERGE_MIX, c.stored);
        panel->OnReflectPresetOnGUI();
        EXPECT_FLOAT_EQ(panel->m_pMix->getValue(), c.knob);
        EXPECT_EQ(panel->m_pBlend->label.ToStdString(), c.blend);
        EXPECT_FLOAT_EQ(param(OVX_PARAM_MERGE_MIX), c.stored);
    }
}

// The rack of this fixture (header, gain, split section with a gain in branch A, empty slots),
// composed in memory by the editor from every panel's background and its controls' faces, at the
// editor's size of 8 units. Text is drawn by pango: a few pixels may differ by a font version.
TEST_F(SplitterTest, TheRackWithASplitSectionLooksAsItsGoldenPicture)
{
    ovxBitmapPtr rack = editor()->renderRack();
    ASSERT_TRUE(rack && rack->IsOk());
    EXPECT_TRUE(ovxMatchesGoldenImage("editor/rack_split_section", rack->toImage(), {32, 0.005}));
}
