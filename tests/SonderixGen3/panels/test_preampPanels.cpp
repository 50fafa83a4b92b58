// The preamps' and power amps' panels, in both engine builds: each against the table of its design
// written down here apart from the panels' code (XRC object, face, button group, controls with
// their ids, kinds and whether they tell the host), the switch-on rule (which panels show the
// module's values again), and what is particular to a panel: the Torrent preamp's lead switch with
// its two channel lights, the Glowcrest channel switch bringing the other channel's settings, the
// Heron 25 dial scale, the KRQ channel selector, fat switch and channel commands, the deep and
// bright position switches and the clean switch of power amp 02. The dial and selector mappings are
// also checked as pure functions. The Glowcrest and Heron 25 combos and the KRQ head, which show
// their preamps' faces, go through those preamps' particular tests too.

#include "ovxPanelTestSupport.h"

#include "ovxControl.h"
#include "ovxModuleGui.h"
#include "ovxPushButton.h"
#include "ovxStaticBitmap.h"
#include "ovxTraceCapture.h"
#include "pre_velkorHeron25_gui.h"
#include "pre_velkorKRQ_gui.h"
#include "pre_velkorTorrent_gui.h"

#include <wx/image.h>
#include <wx/xrc/xmlres.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// ---- the pure mappings ----

TEST(HeronDialScale, MapsTheDialsOneToTwelveOntoTheModulesRange)
{
    // One entry type serves both directions: the first list takes the dial as input and the
    // parameter as the expected result, the second list the reverse.
    struct Case
    {
        float dial, span, parameter;
    };
    // The expected numbers follow (dial - 1) * 11 / 12 for a span of 10, limited to the range from
    // 0 to the span. Dial 7 gives 6 * 11 / 12 = 5.5, and ten times that, 55, for a span of 100.
    // Because the limit cuts in at dial 11.909, the last bit of the dial's travel no longer
    // changes the parameter.
    const Case toParameter[] = {
        {1.0f, 10.0f, 0.0f},   {12.0f, 10.0f, 10.0f},   // 10.083 limited to 10
        {7.0f, 10.0f, 5.5f},   {0.0f, 10.0f, 0.0f},     // below the scale: the bottom
        {12.0f, 100.0f, 100.0f}, {7.0f, 100.0f, 55.0f}, // the reverb's 0 to 100
        {10.0f * 12.0f / 11.0f + 1.0f, 10.0f, 10.0f},   // where the module's top shows
    };
    for (const Case& c : toParameter)
        EXPECT_NEAR(snd3HeronDialToParameter(c.dial, c.span), c.parameter, 1e-4f) << c.dial << " of " << c.span;
    // The inverse is parameter * 12 / 11 + 1 for a span of 10; 50 of 100 counts as 5 there and
    // lands on 6.4545. The module's own top shows short of 12, so the dial's end is reached only
    // by a value above the range, such as the 20 here.
    const Case toDial[] = {
        {10.0f * 12.0f / 11.0f + 1.0f, 10.0f, 10.0f},   // 11.909
        {1.0f, 10.0f, 0.0f},
        {6.4545f, 100.0f, 50.0f},
        {12.0f, 10.0f, 20.0f},    // above the range: the top of the dial
        {1.0f, 10.0f, -3.0f},     // below it: the bottom
    };
    // The tolerance is wide enough for the expected 6.4545, which is written rounded to four
    // decimals.
    for (const Case& c : toDial)
        EXPECT_NEAR(snd3HeronParameterToDial(c.parameter, c.span), c.dial, 1e-3f) << c.parameter << " of " << c.span;
    // There and back across the module's range.
    for (float v = 0.0f; v <= 10.0f; v += 0.25f)
        EXPECT_NEAR(snd3HeronDialToParameter(snd3HeronParameterToDial(v)), v, 1e-5f) << v;
}

TEST(KrqChannelSelector, PositionsAreCleanCrunchUltraAndNothingElse)
{
    // For positions 0 to 2 the id is 182 - position, so the ids run against the positions. Outside
    // that range the answer is -1, which is the id of none of the three channels; the cases try
    // both sides of the range.
    const std::pair<int, int> cases[] = {{0, 182}, {1, 181}, {2, 180}, {-1, -1}, {3, -1}, {99, -1}};
    for (const auto& [position, channel] : cases)
        EXPECT_EQ(pre_velkorKRQ_gui::channelOfPosition(position), channel) << position;
}

// ---- the panels against their designs ----

enum Kind
{
    V,   // a value control sending a float
    // Checked further than a plain value control: the panel's row must carry the constant 0, and
    // the control must be integer-locked.
    S,   // a value control used as a switch: position 0 sets the bool on
    B,   // a push button: its state goes to its bool
    I,   // a push button: the negation of its state goes to its bool
    // The row's id is 180, yet the choice is spread over the three bools 180 to 182, and
    // channelOfPosition() tells which of them a position stands for.
    C,   // the channel selector
    // Its notify flag is not compared, as the panel writes the light and there is no press or turn
    // to report.
    L,   // a light
};
struct Row
{
    const char* xrcName;
    int id;
    Kind kind;
    // Rows leave this out where the host is told and write false for the exceptions, such as
    // IDS_BRIGHT and IDS_CRUNCH of the Torrent preamp.
    bool notify = true;
};
enum Rule
{
    // A value changed in the module while it was off stays unseen after switching on: the controls
    // must still show what they showed before.
    Base,              // every child but the enable button follows the module's state
    BaseThenReflect,   // as Base, then the module's values are shown again
};
struct Design
{
    // The expected resource names are derived from it: pre_01 gives the XRC object IDS_PRE_01_GUI
    // and the face pre_01_background.jpg.
    const char* module;
    // Compared twice, with the position the panel declares and with the place where the enable
    // button really stands.
    wxPoint buttonGroup;
    Rule rule;
    // Listed in the order of the panel's own rows, because the two lists are walked with one
    // index.
    std::vector<Row> rows;
};

// The amp_ modules have no entry. Only the tests written for PreampPanelTest itself read this
// table, and those run over kPanels, while the suites that include an amp state their expectations
// in their own tests.
const std::vector<Design>& designs()
{
    static const std::vector<Design> tables = {
        {"pre_01", {674, 5}, Base,
         {{"IDS_EQ_BASS", 244, V}, {"IDS_EQ_MID", 245, V}, {"IDS_EQ_TREBLE", 246, V}, {"IDS_GAIN", 0, V},
          {"IDS_OUTPUT_ADJUST", 249, V}}},
        {"pre_02", {674, 5}, Base,
         {{"IDS_EQ_BASS", 244, V}, {"IDS_EQ_MID", 245, V}, {"IDS_EQ_TREBLE", 246, V}, {"IDS_GAIN1", 106, V},
          {"IDS_GAIN2", 107, V}, {"IDS_VOLUME", 249, V}}},
        {"pre_03", {634, 5}, BaseThenReflect,
         {{"IDS_EQ_BASS", 244, V}, {"IDS_EQ_MID", 245, V}, {"IDS_EQ_TREBLE", 246, V}, {"IDS_OUTPUT_ADJUST", 249, V},
          {"IDS_GAIN1", 106, V}, {"IDS_GAIN2", 107, V}, {"IDS_TREMOLO_DEPTH", 166, V}, {"IDS_TREMOLO_SPEED", 167, V}}},
        {"pre_04", {674, 5}, BaseThenReflect,
         {{"IDS_EQ_BASS", 244, V}, {"IDS_EQ_TREBLE", 246, V}, {"IDS_OUTPUT_ADJUST", 249, V}, {"IDS_GAIN1", 106, V},
          {"IDS_DEEPSWITCH", 19, S}}},
        {"pre_05", {674, 5}, BaseThenReflect,
         {{"IDS_EQ_BASS", 244, V}, {"IDS_EQ_MID", 245, V}, {"IDS_EQ_TREBLE", 246, V}, {"IDS_OUTPUT_ADJUST", 249, V},
          {"IDS_GAIN1", 106, V}, {"IDS_BRIGHTSWITCH", 20, S}}},
        {"pre_06", {674, 5}, BaseThenReflect,
         {{"IDS_BASS", 244, V}, {"IDS_MID", 245, V}, {"IDS_TREBLE", 246, V}, {"IDS_GAIN1", 106, V},
          {"IDS_GAIN2", 107, V}, {"IDS_OUTPUT_ADJUST", 249, V}}},
        {"pre_07", {674, 5}, Base,
         {{"IDS_EQ_BASS", 244, V}, {"IDS_EQ_MID", 245, V}, {"IDS_EQ_TREBLE", 246, V}, {"IDS_OUTPUT_ADJUST", 249, V},
          {"IDS_GAIN1", 106, V}}},
        {"pre_08", {674, 5}, Base,
         {{"IDS_EQ_BASS", 244, V}, {"IDS_EQ_MID", 245, V}, {"IDS_EQ_TREBLE", 246, V}, {"IDS_OUTPUT_ADJUST", 249, V},
          {"IDS_GAIN1", 106, V}, {"IDS_PRESENCE", 247, V}}},
        {"pre_velkorTorrent", {674, 58}, BaseThenReflect,
         {{"IDS_OUTPUT_ADJUST", 248, V}, {"IDS_LEAD_GAIN", 106, V}, {"IDS_LEAD_POST", 23, V},
          {"IDS_RYTHM_GAIN", 107, V}, {"IDS_RYTHM_POST", 250, V}, {"IDS_BASS", 244, V}, {"IDS_MID", 245, V},
          {"IDS_TREBLE", 246, V}, {"IDS_HIGH_INPUT", 4, I}, {"IDS_LEAD_CHANNEL", 180, I},
          {"IDS_BRIGHT", 181, B, false}, {"IDS_CRUNCH", 182, B, false}, {"IDS_LED_RYTHM", 180, L},
          {"IDS_LED_LEAD", 180, L}}},
        {"pre_velkorGlowcrest", {674, 58}, BaseThenReflect,
         {{"IDS_OUTPUT_ADJUST", 248, V}, {"IDS_FIRST_GAIN", 106, V}, {"IDS_SECOND_GAIN", 107, V}, {"IDS_BASS", 244, V},
          {"IDS_MID", 245, V}, {"IDS_TREBLE", 246, V}, {"IDS_REVERB", 162, V}, {"IDS_CHANNEL", 4, I, false},
          {"IDS_BRIGHT", 19, B, false}, {"IDS_VOLUME_BOOST", 20, B, false}, {"IDS_GAIN_BOOST", 21, B, false}}},
        {"pre_velkorHeron25", {674, 58}, Base,
         {{"IDS_NORMAL", 106, V}, {"IDS_PRE", 107, V}, {"IDS_POST", 250, V}, {"IDS_REVERB", 162, V},
          {"IDS_BASS", 244, V}, {"IDS_MID", 245, V}, {"IDS_TREBLE", 246, V}, {"IDS_OUTPUT_ADJUST", 248, V},
          {"IDS_GAIN_CHANNEL", 4, I}, {"IDS_BOOST", 180, B}}},
        {"pre_velkorKRQ", {674, 58}, BaseThenReflect,
         {{"IDS_OUTPUT_ADJUST", 248, V}, {"IDS_FIRST_GAIN", 106, V}, {"IDS_SECOND_GAIN", 107, V}, {"IDS_MASTER", 23, V},
          {"IDS_NOISE_GATE", 205, V}, {"IDS_BASS", 244, V}, {"IDS_MID", 245, V}, {"IDS_TREBLE", 246, V},
          {"IDS_CHANNEL", 180, C}, {"IDS_FAT_SWITCH", 183, S, false}}},
        {"power_velkorTorrent", {674, 58}, BaseThenReflect,
         {{"IDS_OUTPUT_ADJUST", 248, V}, {"IDS_RESONANCE", 261, V}, {"IDS_PRESENCE", 247, V}}},
        {"power_velkorGlowcrest", {674, 58}, BaseThenReflect,
         {{"IDS_OUTPUT_ADJUST", 248, V}, {"IDS_RESONANCE", 261, V}, {"IDS_PRESENCE", 247, V}}},
        {"power_velkorHeron25", {674, 58}, Base, {{"IDS_OUTPUT_ADJUST", 248, V}}},
        {"power_01", {674, 5}, Base, {{"IDS_DRIVE", 23, V}, {"IDS_OUTPUT_ADJUST", 248, V}}},
        {"power_02", {674, 5}, Base, {{"IDS_DRIVE", 23, V}, {"IDS_OUTPUT_ADJUST", 248, V}, {"IDS_CLEAN", 121, B}}},
        {"power_03", {614, 5}, BaseThenReflect,
         {{"IDS_OUTPUT_ADJUST", 248, V}, {"IDS_DRIVE", 23, V}, {"IDS_PRESENCE", 247, V}}},
        {"power_04", {674, 5}, BaseThenReflect, {{"IDS_OUTPUT_ADJUST", 248, V}, {"IDS_DRIVE", 23, V}}},
        {"power_05", {674, 5}, BaseThenReflect,
         {{"IDS_PRESENCE", 199, V}, {"IDS_MASTER", 23, V}, {"IDS_OUTPUT_ADJUST", 248, V}}},
        {"power_06", {674, 5}, Base, {{"IDS_OUTPUT_ADJUST", 248, V}, {"IDS_DRIVE", 23, V}, {"IDS_PRESENCE", 199, V}}},
    };
    return tables;
}

// Both tests that start from here take their module from kPanels, so a name added there needs an
// entry in designs() as well.
const Design& designOf(const std::string& module)
{
    return ovxDesignOf(designs(), module);
}

// Brings the panel's kind into the letters of this table so that the two can be compared directly.
// Switch and Inverse stay apart, so a button that writes the opposite of what the design asks is
// caught.
Kind kindOf(ovxGuiKind kind)
{
    switch (kind)
    {
    case ovxGuiKind::Value: return V;
    case ovxGuiKind::Position: return S;
    case ovxGuiKind::Switch: return B;
    case ovxGuiKind::Inverse: return I;
    case ovxGuiKind::Selector: return C;
    case ovxGuiKind::Meter: return L;
    default: return static_cast<Kind>(-1);
    }
}

// Base of the fixtures below. The test parameter is a pair of a module name and a bool, so each
// test runs twice per module. A derived fixture inherits the helpers but not the tests: a TEST_P
// of this class runs only for the modules this class is instantiated with.
class PreampPanelTest : public ovxOneModulePanelTest
{
protected:
    // Puts a position control in the middle of a whole position and lets it tell the panel, as a
    // drag there does (the panels' gestures themselves are moved in the module panels' suite).
    void setPosition(const char* name, int position)
    {
        ovxControl* c = control(name);
        // An assertion in a helper returns from the helper only, so the calling test carries on
        // after a failure here.
        ASSERT_NE(c, nullptr) << name;
        c->setValue(ovxModuleGui::positionValue(c, position));
        // Confirms that the control really stands at the wanted position before the panel hears of
        // it; otherwise a later failure would be blamed on the panel.
        ASSERT_EQ(ovxModuleGui::wholePosition(c), position) << name;
        // Sent after the value is in place, so that the panel reads the new position and not the
        // old one.
        c->sendChangeEvent();
        flush();
    }
};

const auto caseName = ovxOneModulePanelTest::caseName;

// Has to agree with designs() in its names but not in its order, since the entry is looked up by
// name.
const char* const kPanels[] = {"pre_01",
                               "pre_02",
                               "pre_03",
                               "pre_04",
                               "pre_05",
                               "pre_06",
                               "pre_07",
                               "pre_08",
                               "pre_velkorTorrent",
                               "pre_velkorGlowcrest",
                               "pre_velkorHeron25",
                               "pre_velkorKRQ",
                               "power_velkorTorrent",
                               "power_velkorGlowcrest",
                               "power_velkorHeron25",
                               "power_01",
                               "power_02",
                               "power_03",
                               "power_04",
                               "power_05",
                               "power_06"};

TEST_P(PreampPanelTest, MatchesItsDesign)
{
    const Design& design = designOf(module());
    EXPECT_EQ(m_panel->xrcPanelName(), "IDS_" + wxString(module()).Upper() + "_GUI");
    EXPECT_EQ(m_panel->getBackgroundName(), module() + "_background.jpg");
    EXPECT_EQ(m_panel->getButtonGroupPosition(), design.buttonGroup);
    // An assertion, because the button's position is read through the pointer next.
    ASSERT_NE(m_panel->enableButton(), nullptr);
    EXPECT_EQ(m_panel->enableButton()->GetPosition(), design.buttonGroup) << "the skin moved the button group";
    EXPECT_EQ(m_panel->getButtonGroupFeatures(), 191u);
    // A different count ends the test here, since the loop below uses one index for both lists.
    ASSERT_EQ(m_panel->rows().size(), design.rows.size());
    for (std::size_t i = 0; i < design.rows.size(); ++i)
    {
        const Row& want = design.rows[i];
        const ovxGuiControl& row = m_panel->rows()[i];
        SCOPED_TRACE(want.xrcName);
        // Compares the text; a plain comparison of two char pointers would compare their
        // addresses.
        EXPECT_STREQ(row.xrcName, want.xrcName);
        EXPECT_EQ(row.id, want.id);
        EXPECT_EQ(kindOf(row.kind), want.kind);
        if (want.kind == S)
        {
            EXPECT_EQ(row.constant, 0) << "position 0 sets the switch's bool on";
        }
        if (want.kind != L)
        {
            EXPECT_EQ(row.notify, want.notify);
        }
        EXPECT_NE(window(want.xrcName), nullptr) << "the skin lacks the control";
        // Having a window is not enough: the module must also answer the row's parameter.
        EXPECT_TRUE(m_panel->isLive(want.xrcName)) << "the module does not answer " << want.id;
        // The position switches are integer-locked: an unlocked one would switch off only at the
        // very end of its travel.
        if (want.kind == S || want.kind == C)
        {
            EXPECT_TRUE(control(want.xrcName)->integerLocked);
        }
    }
}

// Switches the module off, changes its values without telling the panel, switches it on again and
// looks at what the controls show. Only the switching on may bring the new values up, which is why
// nothing in between asks the panel to show them.
TEST_P(PreampPanelTest, SwitchingTheModuleOnShowsItsValuesAgainWhereTheRuleSaysSo)
{
    const Design& design = designOf(module());
    switchOff();
    for (const Row& row : design.rows)
        EXPECT_FALSE(enabled(row.xrcName)) << row.xrcName;
    // Greyed like the rest, it would leave no way to switch the module on again from the panel.
    EXPECT_TRUE(m_panel->enableButton()->IsEnabled());
    // Values changed in the module while nothing asks the panel to show them.
    std::vector<std::pair<const ovxGuiControl*, float>> changed;
    for (const ovxGuiControl& row : m_panel->rows())
        if (row.kind == ovxGuiKind::Value)
        {
            ovxControl* c = control(row.xrcName);
            const float shown = c->getValue();
            // Picks a value well away from the present one, so that old and new cannot be mistaken
            // for each other. On a range of 0 to 10, a control showing 3 gets 8 and one showing 5
            // gets 2; the distance is at least about 0.3 of the range.
            const float target = c->getValueNormalized() < 0.5f ? c->minValue + 0.8f * (c->maxValue - c->minValue)
                                                                : c->minValue + 0.2f * (c->maxValue - c->minValue);
            // Writes to the core and not through the control. The target is on the control's
            // scale, so toParameter() converts it first, which matters where the two scales
            // differ: on the Heron 25, dial 7 is 5.5 in the module.
            ASSERT_TRUE(m_core->setFloat(row.id, m_panel->toParameter(row, target)));
            changed.push_back({&row, shown});
        }
    switchOn();
    flush();
    for (const auto& [row, before] : changed)
    {
        const float now = control(row->xrcName)->getValue();
        // With BaseThenReflect the expectation is read back from the module and converted to the
        // control's scale, hence the tolerance. With Base it is the very value noted before the
        // change.
        if (design.rule == BaseThenReflect)
            EXPECT_NEAR(now, m_panel->toShown(*row, moduleFloat(row->id)), 1e-3f) << row->xrcName;
        else
            EXPECT_FLOAT_EQ(now, before) << row->xrcName << ": only enabled again";
    }
    // Being switched on does not enable everything: a control that the present channel does not
    // use stays greyed, so each one is held against isUsable().
    for (const ovxGuiControl& row : m_panel->rows())
        EXPECT_EQ(enabled(row.xrcName), m_panel->isUsable(row)) << row.xrcName;
}

TEST_P(PreampPanelTest, EveryValueControlTellsTheHostItsOwnParameter)
{
    for (const ovxGuiControl& row : m_panel->rows())
    {
        // Greyed controls are passed over, as they cannot be turned in the state the panel is in.
        if (row.kind != ovxGuiKind::Value || !m_panel->isUsable(row))
            continue;
        SCOPED_TRACE(row.xrcName);
        // A new capture for each control, so that the reports counted below belong to this turn
        // alone.
        ovxTraceCapture traces;
        ovxControl* c = control(row.xrcName);
        // The sign depends on the half of the range in which the control stands, so that one
        // resting at either end still has room to move.
        turn(c, c->getValueNormalized() < 0.5f ? -40 : 40);
        EXPECT_EQ(m_panel->lastTouchedParameter(), row.id);
        // Asks for at least one report and not for an exact number, since one turn may pass
        // through several values.
        EXPECT_GT(reports(traces), 0);
    }
}

// The 21 modules times the two values of Bool() make 42 runs of each of the three tests above.
INSTANTIATE_TEST_SUITE_P(Preamps, PreampPanelTest,
                         ::testing::Combine(::testing::ValuesIn(kPanels), ::testing::Bool()), caseName);

// ---- the Torrent preamp ----

class TorrentPanelTest : public PreampPanelTest
{
protected:
    // Returns the picture the light shows at present. If the window is missing or is no
    // ovxStaticBitmap, the text returned matches none of the expected files, so the comparison
    // fails with a readable message instead of reading through a null pointer.
    wxString lightFile(const char* name) const
    {
        auto* light = dynamic_cast<ovxStaticBitmap*>(window(name));
        return light ? light->imageFolder : wxString("(no light)");
    }
};

TEST_P(TorrentPanelTest, TheLeadSwitchLightsItsChannelAndGreysTheRhythmSwitches)
{
    ovxPushButton* lead = button("IDS_LEAD_CHANNEL");
    ASSERT_NE(lead, nullptr);
    // A click toggles, and the sequence below assumes a released switch, so a pressed one is
    // released first.
    if (lead->isOn())
        click(lead);
    ASSERT_TRUE(moduleBool(180)) << "released: the rhythm channel";
    // Starts from released, so the three clicks lead to pressed, released and pressed. The module
    // is thus left on the lead channel, which the last check of the test relies on.
    for (const bool pressed : {true, false, true})
    {
        SCOPED_TRACE(pressed);
        ovxTraceCapture traces;
        click(lead);
        ASSERT_EQ(lead->isOn(), pressed);
        // The switch writes the negation of its state: pressed sets parameter 180 to false, which
        // is the lead channel.
        EXPECT_EQ(moduleBool(180), !pressed);
        EXPECT_EQ(reports(traces), 1);
        EXPECT_EQ(lightFile("IDS_LED_RYTHM"), pressed ? pre_velkorTorrent_gui::kGreenOff : pre_velkorTorrent_gui::kGreenOn);
        EXPECT_EQ(lightFile("IDS_LED_LEAD"), pressed ? pre_velkorTorrent_gui::kRedOn : pre_velkorTorrent_gui::kRedOff);
        EXPECT_EQ(enabled("IDS_BRIGHT"), !pressed);
        EXPECT_EQ(enabled("IDS_CRUNCH"), !pressed);
        // A sample of controls that must stay usable on both channels, so that greying too much is
        // noticed as well.
        for (const char* name : {"IDS_HIGH_INPUT", "IDS_LEAD_CHANNEL", "IDS_LEAD_GAIN", "IDS_RYTHM_POST", "IDS_LED_RYTHM",
                                 "IDS_LED_LEAD"})
            EXPECT_TRUE(enabled(name)) << name;
    }
    // Off: everything greyed, the lights still telling the channel.
    switchOff();
    for (const ovxGuiControl& row : m_panel->rows())
        EXPECT_FALSE(enabled(row.xrcName)) << row.xrcName;
    // The lead switch was last pressed, so the red light has to stay lit although its window is
    // now greyed.
    EXPECT_EQ(lightFile("IDS_LED_LEAD"), pre_velkorTorrent_gui::kRedOn);
}

TEST_P(TorrentPanelTest, HighInputWritesTheHalvingOffAndTheRhythmSwitchesStaySilent)
{
    ovxPushButton* high = button("IDS_HIGH_INPUT");
    // Two clicks show both states, whichever one the switch starts in; the expectation therefore
    // follows the button and not the loop counter.
    for (int i = 0; i < 2; ++i)
    {
        ovxTraceCapture traces;
        click(high);
        EXPECT_EQ(moduleBool(4), !high->isOn());
        EXPECT_EQ(reports(traces), 1);
    }
    // Chooses the rhythm channel, since the bright and crunch switches are greyed on the lead
    // channel.
    automate(180, true);
    for (const auto& [name, id] : {std::pair{"IDS_BRIGHT", 181}, std::pair{"IDS_CRUNCH", 182}})
    {
        ASSERT_TRUE(enabled(name));
        ovxTraceCapture traces;
        click(button(name));
        EXPECT_EQ(moduleBool(id), button(name)->isOn());
        // Touching a parameter and telling the host are separate: the panel records the touch, yet
        // no report may follow.
        EXPECT_EQ(m_panel->lastTouchedParameter(), id);
        EXPECT_EQ(reports(traces), 0) << name;
    }
}

TEST_P(TorrentPanelTest, TheLightsPicturesAreDrawnLitAndDark)
{
    // The centre of each picture: the lit lamp far brighter than the dark one, in its colour.
    auto centre = [&](const char* file) {
        wxImage image(installation() + "/" + file);
        EXPECT_TRUE(image.IsOk()) << file;
        // Pixels are read only from an image that loaded. The black returned otherwise also fails
        // the brightness checks below, as 0 is not greater than 0.
        return image.IsOk() ? std::tuple<int, int, int>{image.GetRed(10, 10), image.GetGreen(10, 10), image.GetBlue(10, 10)}
                            : std::tuple<int, int, int>{0, 0, 0};
    };
    const auto [gr, gg, gb] = centre(pre_velkorTorrent_gui::kGreenOn);
    const auto [dr, dg, db] = centre(pre_velkorTorrent_gui::kGreenOff);
    const auto [rr, rg, rb] = centre(pre_velkorTorrent_gui::kRedOn);
    // The trailing underscore is needed because or is a keyword of C++, an alternative spelling of
    // ||.
    const auto [or_, og, ob] = centre(pre_velkorTorrent_gui::kRedOff);
    EXPECT_GT(gg, gr);
    // The lit lamp's main colour must be more than twice that of the dark one: with a dark value
    // of 60, 120 would fail and 121 would pass.
    EXPECT_GT(gg, 2 * dg);
    EXPECT_GT(rr, rg);
    EXPECT_GT(rr, 2 * or_);
    (void)gb, (void)dr, (void)db, (void)rb, (void)og, (void)ob;
}

INSTANTIATE_TEST_SUITE_P(Preamps, TorrentPanelTest,
                         ::testing::Combine(::testing::Values("pre_velkorTorrent",
                                                              "amp_velkorTorrent"),   // the same controls and lights
                                            ::testing::Bool()),
                         caseName);

// ---- the Glowcrest preamp ----

class GlowcrestPanelTest : public PreampPanelTest
{
};

TEST_P(GlowcrestPanelTest, TheChannelSwitchBringsTheOtherChannelsSettingsAndControls)
{
    // Each of these ids holds one value per channel, so reading it gives a different answer after
    // a channel change.
    const std::pair<const char*, int> perChannel[] = {
        {"IDS_FIRST_GAIN", 106}, {"IDS_BASS", 244}, {"IDS_MID", 245}, {"IDS_TREBLE", 246}};
    ovxPushButton* channel = button("IDS_CHANNEL");
    ASSERT_NE(channel, nullptr);
    if (channel->isOn())
        click(channel);
    // Released means true here, because the switch writes the negation of its state to parameter
    // 4.
    ASSERT_TRUE(moduleBool(4)) << "released: the clean channel";
    for (const auto& [name, id] : perChannel)
        automate(id, 2.0f);
    {
        ovxTraceCapture traces;
        click(channel);
        EXPECT_EQ(reports(traces), 0) << "the channel switch does not tell the host";
    }
    EXPECT_FALSE(moduleBool(4));
    // The lead channel gets 8 while the clean one was given 2. If the channels shared one value,
    // the 8 would overwrite the 2 and the next check would show it.
    for (const auto& [name, id] : perChannel)
        automate(id, 8.0f);
    click(channel);
    for (const auto& [name, id] : perChannel)
        EXPECT_FLOAT_EQ(control(name)->getValue(), 2.0f) << name;
    // Returning to the lead channel proves that showing the clean channel's values did not write
    // them into the lead channel.
    click(channel);
    for (const auto& [name, id] : perChannel)
        EXPECT_FLOAT_EQ(control(name)->getValue(), 8.0f) << name;
    // Lead: the second gain and the boosts; clean: the bright switch.
    for (const bool lead : {true, false})
    {
        // Clicks only if the switch is not yet where the round needs it. The lead round finds it
        // pressed from the step before; the clean round has to click.
        if (channel->isOn() != lead)
            click(channel);
        EXPECT_EQ(enabled("IDS_BRIGHT"), !lead);
        for (const char* name : {"IDS_SECOND_GAIN", "IDS_VOLUME_BOOST", "IDS_GAIN_BOOST"})
            EXPECT_EQ(enabled(name), lead) << name;
        for (const char* name : {"IDS_FIRST_GAIN", "IDS_REVERB", "IDS_CHANNEL", "IDS_BASS", "IDS_OUTPUT_ADJUST"})
            EXPECT_TRUE(enabled(name)) << name;
    }
}

TEST_P(GlowcrestPanelTest, TheBoostAndBrightSwitchesWriteWithoutTellingTheHost)
{
    for (const bool lead : {false, true})
    {
        // Parameter 4 is true on the clean channel, hence the negation. The channel is set first
        // because the buttons tried next are enabled on one channel only.
        automate(4, !lead);
        // Both branches spell out the same vector type, since two bare brace lists cannot stand in
        // a conditional expression.
        for (const auto& [name, id] : lead ? std::vector<std::pair<const char*, int>>{{"IDS_VOLUME_BOOST", 20}, {"IDS_GAIN_BOOST", 21}}
                                           : std::vector<std::pair<const char*, int>>{{"IDS_BRIGHT", 19}})
        {
            ASSERT_TRUE(enabled(name)) << name;
            ovxTraceCapture traces;
            click(button(name));
            EXPECT_EQ(moduleBool(id), button(name)->isOn()) << name;
            EXPECT_EQ(reports(traces), 0) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Preamps, GlowcrestPanelTest,
                         ::testing::Combine(::testing::Values("pre_velkorGlowcrest"), ::testing::Bool()), caseName);
// The combo shows the same channel rules; its resonance and presence serve both channels.
INSTANTIATE_TEST_SUITE_P(Amps, GlowcrestPanelTest,
                         ::testing::Combine(::testing::Values("amp_velkorGlowcrest"), ::testing::Bool()), caseName);

// ---- the Heron 25 preamp ----

class HeronPanelTest : public PreampPanelTest
{
};

TEST_P(HeronPanelTest, TheDialsShowTheModulesValuesOnTheOneToTwelveScale)
{
    struct Case
    {
        const char* name;
        int id;
        float value, dial;
    };
    // The expected dials come from value * 12 / 11 + 1: 5.5 gives 7 and 0 gives 1. The reverb runs
    // to 100, so its value is first divided by ten. The output level is shown as it is, so -6
    // stays -6.
    const Case cases[] = {
        {"IDS_NORMAL", 106, 10.0f, 10.0f * 12.0f / 11.0f + 1.0f}, {"IDS_PRE", 107, 0.0f, 1.0f},
        {"IDS_POST", 250, 5.5f, 7.0f},  {"IDS_REVERB", 162, 50.0f, 6.4545f}, {"IDS_REVERB", 162, 100.0f, 11.909f},
        {"IDS_BASS", 244, 5.5f, 7.0f},  {"IDS_MID", 245, 0.0f, 1.0f},         {"IDS_TREBLE", 246, 10.0f, 11.909f},
        {"IDS_OUTPUT_ADJUST", 248, -6.0f, -6.0f},   // the output level on its own scale
    };
    for (const Case& c : cases)
    {
        automate(c.id, c.value);
        EXPECT_NEAR(control(c.name)->getValue(), c.dial, 1e-3f) << c.name << " at " << c.value;
    }
    // A dial turned sets the module's value of what it shows.
    for (const Case& c : cases)
    {
        ovxControl* dial = control(c.name);
        // Starts from where the first loop left the dials. The reverb is listed twice and is
        // turned twice, which does no harm because the expectation is read from the dial after
        // each turn.
        turn(dial, dial->getValueNormalized() < 0.5f ? -40 : 40);
        const float span = c.id == 162 ? 100.0f : 10.0f;
        // The output level bypasses the dial scale, so its expected value is the control's own.
        const float expected = c.id == 248 ? ovxModulePanel::controlValue(dial)
                                           : snd3HeronDialToParameter(ovxModulePanel::controlValue(dial), span);
        // The tolerance grows with the span: 0.001 for the dials of 10 and 0.01 for the reverb's
        // 100.
        EXPECT_NEAR(moduleFloat(c.id), expected, 1e-4f * span) << c.name;
    }
}

TEST_P(HeronPanelTest, BothSwitchesTellTheHostAndLeaveTheOtherControlsAlone)
{
    // A value the module holds that the panel was not asked to show.
    ASSERT_TRUE(m_core->setFloat(244, 9.0f));
    // The module now holds 9, which would show as 9 * 12 / 11 + 1 = 10.82. The dial's present
    // reading is noted so that a refresh caused by one of the clicks below would be seen.
    const float bass = control("IDS_BASS")->getValue();
    // The third member tells whether the module receives the negation of the button's state: it
    // does for parameter 4 and not for 180.
    for (const auto& [name, id, inverted] : {std::tuple{"IDS_GAIN_CHANNEL", 4, true}, std::tuple{"IDS_BOOST", 180, false}})
    {
        ovxTraceCapture traces;
        click(button(name));
        EXPECT_EQ(moduleBool(id), inverted ? !button(name)->isOn() : button(name)->isOn()) << name;
        EXPECT_EQ(reports(traces), 1) << name;
    }
    EXPECT_FLOAT_EQ(control("IDS_BASS")->getValue(), bass) << "a switch showed the panel again";
}

INSTANTIATE_TEST_SUITE_P(Preamps, HeronPanelTest,
                         ::testing::Combine(::testing::Values("pre_velkorHeron25"), ::testing::Bool()), caseName);
// The combo shows the same face over the whole amp.
INSTANTIATE_TEST_SUITE_P(Amps, HeronPanelTest,
                         ::testing::Combine(::testing::Values("amp_velkorHeron25"), ::testing::Bool()), caseName);

// ---- the KRQ preamp ----

class KrqPanelTest : public PreampPanelTest
{
protected:
    // Reads the choice back from the module as a selector position, independently of what the
    // selector shows.
    int channel()
    {
        const bool ultra = moduleBool(180), crunch = moduleBool(181), clean = moduleBool(182);
        // The bools count as 0 or 1, so the sum is the number of channels switched on. An
        // expectation is used because a gtest assertion cannot stand in a function that returns a
        // value.
        EXPECT_EQ(ultra + crunch + clean, 1) << "one channel at a time";
        return clean ? 0 : crunch ? 1 : 2;
    }
    // Sends the panel the event that a button with this XRC id would send. The test thus needs no
    // such button in the skin and checks the panel's handling of the command alone.
    void command(const char* xrcId)
    {
        wxCommandEvent event(wxEVT_BUTTON, wxXmlResource::GetXRCID(xrcId));
        event.SetEventObject(m_panel);
        // ProcessEvent() runs the handlers before it returns, so the command has been dealt with
        // by the time of the flush.
        m_panel->GetEventHandler()->ProcessEvent(event);
        flush();
    }
};

TEST_P(KrqPanelTest, TheSelectorChoosesCleanCrunchAndUltraAndShowsTheChoice)
{
    ovxControl* selector = control("IDS_CHANNEL");
    ASSERT_NE(selector, nullptr);
    // The order includes a jump across crunch as well as steps to a neighbour, and no position
    // comes twice in a row, so each round after the first is a real change.
    for (int position : {0, 2, 1, 0, 1, 2})
    {
        SCOPED_TRACE(position);
        ovxTraceCapture traces;
        setPosition("IDS_CHANNEL", position);
        EXPECT_EQ(channel(), position);
        // The parameter touched is that of the chosen channel and not the row's own id: position 0
        // must give 182, although the row is listed under 180.
        EXPECT_EQ(m_panel->lastTouchedParameter(), pre_velkorKRQ_gui::channelOfPosition(position));
        EXPECT_GT(reports(traces), 0);
        // Shown in the middle of the position.
        EXPECT_FLOAT_EQ(selector->getValue(), position + 0.5f);
        // The clean channel has no use for the second gain, the noise gate and the fat switch, so
        // these three are greyed there and enabled on the other two channels.
        const bool clean = position == 0;
        for (const char* name : {"IDS_SECOND_GAIN", "IDS_NOISE_GATE", "IDS_FAT_SWITCH"})
            EXPECT_EQ(enabled(name), !clean) << name;
        for (const char* name : {"IDS_FIRST_GAIN", "IDS_MASTER", "IDS_BASS", "IDS_OUTPUT_ADJUST", "IDS_CHANNEL"})
            EXPECT_TRUE(enabled(name)) << name;
    }
    // A channel chosen elsewhere shows.
    for (int position : {0, 2, 1})
    {
        // Switching on one channel's bool has to move the selector. The loop above ended on
        // position 2, so starting with 0 is a change.
        automate(pre_velkorKRQ_gui::channelOfPosition(position), true);
        EXPECT_EQ(ovxModuleGui::wholePosition(selector), position);
    }
}

TEST_P(KrqPanelTest, EachChannelKeepsItsGainAndToneStack)
{
    const std::pair<const char*, int> perChannel[] = {{"IDS_FIRST_GAIN", 106}, {"IDS_BASS", 244}, {"IDS_TREBLE", 246}};
    // Indexed by position: clean gets 1, crunch 4 and ultra 9.
    const float values[] = {1.0f, 4.0f, 9.0f};
    // Fills all three channels before anything is checked; values shared between channels would
    // then all read 9.
    for (int position = 0; position < 3; ++position)
    {
        setPosition("IDS_CHANNEL", position);
        for (const auto& [name, id] : perChannel)
            automate(id, values[position]);
    }
    // The writing loop ended on position 2, so reading in the order 1, 0, 2 changes the channel at
    // each step and no value is simply left standing from before.
    for (int position : {1, 0, 2})
    {
        setPosition("IDS_CHANNEL", position);
        for (const auto& [name, id] : perChannel)
            EXPECT_FLOAT_EQ(control(name)->getValue(), values[position]) << name << " in position " << position;
    }
}

TEST_P(KrqPanelTest, TheFatSwitchWritesItsFirstPositionFatWithoutTellingTheHost)
{
    // The fat switch is greyed on the clean channel, so another channel is chosen before it is
    // used.
    setPosition("IDS_CHANNEL", 2);
    for (int position : {0, 1, 0})
    {
        ovxTraceCapture traces;
        setPosition("IDS_FAT_SWITCH", position);
        EXPECT_EQ(moduleBool(183), position == 0);
        EXPECT_EQ(reports(traces), 0);
    }
    // Shown in the middle of its position.
    for (const bool fat : {false, true})
    {
        automate(183, fat);
        // Fat is position 0, so it shows at 0.5, the middle of that position, and the other state
        // at 1.5.
        EXPECT_FLOAT_EQ(control("IDS_FAT_SWITCH")->getValue(), fat ? 0.5f : 1.5f);
    }
}

TEST_P(KrqPanelTest, ChannelCommandsOfTheSkinChooseAChannel)
{
    // Each entry holds the command, the bool it must switch on and the selector position that must
    // follow. No two neighbours name the same channel, so each command after the first has
    // something to change.
    const std::tuple<const char*, int, int> commands[] = {
        {"IDC_SELECT_CLEAN", 182, 0}, {"IDC_SELECT_ULTRA", 180, 2}, {"IDC_SELECT_CRUNCH", 181, 1}};
    for (const auto& [name, id, position] : commands)
    {
        SCOPED_TRACE(name);
        ovxTraceCapture traces;
        command(name);
        EXPECT_EQ(channel(), position);
        EXPECT_EQ(m_panel->lastTouchedParameter(), id);
        // A command is a single step, so exactly one report is expected, where moving the selector
        // is only asked for at least one.
        EXPECT_EQ(reports(traces), 1);
        EXPECT_EQ(ovxModuleGui::wholePosition(control("IDS_CHANNEL")), position);
    }
}

TEST_P(KrqPanelTest, CarriesNoSwitchesOfAnotherAmpsChannels)
{
    // A high-input switch on a parameter the module does not have, and lead, bright and crunch
    // switches whose release would switch every channel off, are not on this panel.
    for (const char* name : {"IDS_HIGH_INPUT", "IDS_LEAD_CHANNEL", "IDS_BRIGHT", "IDS_CRUNCH", "IDS_LED_RYTHM",
                             "IDS_LED_LEAD"})
        EXPECT_EQ(m_panel->FindWindow(wxXmlResource::GetXRCID(name)), nullptr) << name;
}

INSTANTIATE_TEST_SUITE_P(Preamps, KrqPanelTest,
                         ::testing::Combine(::testing::Values("pre_velkorKRQ"), ::testing::Bool()), caseName);
// The head shows the same selector, commands and Clean-channel rules.
INSTANTIATE_TEST_SUITE_P(Amps, KrqPanelTest,
                         ::testing::Combine(::testing::Values("amp_velkorKRQ"), ::testing::Bool()), caseName);

// ---- the deep and bright switches ----

class PositionSwitchPanelTest : public PreampPanelTest
{
protected:
    // The suite runs for pre_04 and pre_05 only. Any other module would be taken for one with the
    // bright switch, so a module added to the suite needs its own branch here and in switchId().
    const char* switchName() const { return module() == "pre_04" ? "IDS_DEEPSWITCH" : "IDS_BRIGHTSWITCH"; }
    int switchId() const { return module() == "pre_04" ? 19 : 20; }
};

TEST_P(PositionSwitchPanelTest, TheFirstPositionSwitchesTheFeatureOnAndShowsInTheMiddleOfIt)
{
    // Going through both positions twice shows that the switch works in either direction and not
    // only from its initial state.
    for (int position : {1, 0, 1, 0})
    {
        ovxTraceCapture traces;
        setPosition(switchName(), position);
        EXPECT_EQ(moduleBool(switchId()), position == 0);
        EXPECT_EQ(m_panel->lastTouchedParameter(), switchId());
        EXPECT_GT(reports(traces), 0);
    }
    for (const bool on : {false, true})
    {
        automate(switchId(), on);
        // On is shown at 0.5 and off at 1.5, so a value set from outside lands in the middle of a
        // position and not on a border between two.
        EXPECT_FLOAT_EQ(control(switchName())->getValue(), on ? 0.5f : 1.5f);
    }
}

INSTANTIATE_TEST_SUITE_P(Preamps, PositionSwitchPanelTest,
                         ::testing::Combine(::testing::Values("pre_04", "pre_05"), ::testing::Bool()), caseName);

// ---- the clean switch of power amp 02 ----

class CleanSwitchPowerPanelTest : public PreampPanelTest
{
};

TEST_P(CleanSwitchPowerPanelTest, AClickSetsCleanOnceAndAPresetShowsItWithoutAWrite)
{
    ovxPushButton* clean = button("IDS_CLEAN");
    ASSERT_NE(clean, nullptr);
    // Two clicks cover switching on and switching off, whatever the initial state, with one report
    // for each.
    for (int i = 0; i < 2; ++i)
    {
        ovxTraceCapture traces;
        click(clean);
        EXPECT_EQ(moduleBool(121), clean->isOn());
        EXPECT_EQ(reports(traces), 1);
    }
    const wxString path = file("clean.power_02");
    // The preset has to hold the switch in its on state, so a switch that is off is clicked before
    // saving.
    if (!clean->isOn())
        click(clean);
    ASSERT_TRUE(m_panel->saveModulePresetFile(path, false));
    // Turns the switch off after saving; without this the loaded preset would change nothing and
    // the checks below would prove nothing.
    click(clean);
    ASSERT_FALSE(moduleBool(121));
    // Created after the click, whose own report would otherwise be counted with those of the
    // loading.
    ovxTraceCapture traces;
    ASSERT_TRUE(m_panel->loadModulePresetFile(path, false));
    // Waits for the button to follow, since it need not show the loaded state by the time the load
    // returns.
    EXPECT_TRUE(runUntil([&] { return clean->isOn(); }));
    EXPECT_TRUE(moduleBool(121));
    EXPECT_EQ(reports(traces), 0) << "showing the preset wrote the switch";
}

INSTANTIATE_TEST_SUITE_P(Power, CleanSwitchPowerPanelTest,
                         ::testing::Combine(::testing::Values("power_02"), ::testing::Bool()), caseName);
}   // namespace
