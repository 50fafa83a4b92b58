// The amps' panels (numbered and named), in both engine builds: each against the table of its design written
// down here apart from the panels' code (XRC object, face, button group, controls with their ids and
// kinds, every control telling the host), the voicing buttons of the five-voicing amp as one radio
// group across its two channels with presence greyed in the modern voicing, the bass and guitar
// amp's channel switch with its per-channel controls, the switches' reflected positions, which
// controls a module switched off greys, and a module preset loaded showing on every control; the
// combo's reverb knob marked in tenths and its switches standing on their positions, the Ostrel
// heads' switches showing the whole panel again, the Glowcrest combo's resonance and presence
// serving both its channels; the KRQ head's channel selector restored by a preset; the Sarnik Vostel
// amp's three channel selects as radio buttons, the lit one locked against clicks.

#include "ovxPanelTestSupport.h"

#include "amp_velkorTorrentplus_gui.h"
#include "ovxControl.h"
#include "ovxFilmStripControl.h"
#include "ovxKnob.h"
#include "ovxModuleGui.h"
#include "ovxPushButton.h"
#include "ovxStaticBitmap.h"
#include "ovxStaticText.h"
#include "ovxTraceCapture.h"

#include <wx/xrc/xmlres.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace
{
enum Kind
{
    V,   // a value control sending a float
    S,   // a value control used as a switch: position 0 sets the bool on
    S1,  // a value control used as a switch: position 1 sets the bool on
    M,   // a voicing button: its state goes to its bool, then the panel is shown again
    B,   // an on/off push button: its state goes to its bool
    I,   // an on/off push button: the negation of its state goes to its bool
    L,   // a channel light
    C,   // a channel selector: a value control choosing one of the module's channels by its position
};
struct Row
{
    const char* xrcName;
    int id;
    Kind kind;
    float scale = 1.0f;   // the parameter holds the control's value times this
    bool notify = true;   // a change tells the host
};
enum Rule
{
    Base,              // every child but the enable button follows the module's state
    BaseThenReflect,   // as Base, then the panel is shown again
    ReflectOnly,       // the table's controls alone follow, through the panel's reflection
};
struct Design
{
    const char* module;
    const char* xrcPanel;
    const char* background;
    wxPoint buttonGroup;
    Rule rule;
    std::vector<Row> rows;
};

const std::vector<Design>& designs()
{
    static const std::vector<Design> tables = {
        {"amp_01", "IDS_AMP_01_GUI", "amp_01_background.jpg", {674, 5}, Base,
         {{"IDS_EQ_BASS", 244, V}, {"IDS_EQ_MID", 245, V}, {"IDS_EQ_TREBLE", 246, V}, {"IDS_GAIN1", 106, V},
          {"IDS_GAIN2", 107, V}, {"IDS_GAIN3", 108, V}, {"IDS_OUTPUT_ADJUST", 248, V}, {"IDS_DRIVE", 23, V},
          {"IDS_BLEND1", 122, V}, {"IDS_BLEND2", 123, V}, {"IDS_BLEND3", 124, V}}},
        {"amp_03", "IDS_AMP_03_GUI", "amp_03_background.jpg", {674, 5}, Base,
         {{"IDS_EQ_BASS", 244, V}, {"IDS_EQ_MID", 245, V}, {"IDS_EQ_TREBLE", 246, V}, {"IDS_GAIN1", 106, V},
          {"IDS_PRESENCE", 247, V}, {"IDS_OUTPUT_ADJUST", 248, V}, {"IDS_DRIVE", 23, V}, {"IDS_CLEANSWITCH", 4, S}}},
        {"amp_04", "IDS_AMP_04_GUI", "amp_04_background.jpg", {674, 11}, Base,
         {{"IDS_EQ_BASS", 244, V}, {"IDS_EQ_MID", 245, V}, {"IDS_EQ_TREBLE", 246, V}, {"IDS_GAIN1", 106, V},
          {"IDS_OUTPUT_ADJUST", 248, V}, {"IDS_DRIVE", 23, V}, {"IDS_CLEANSWITCH", 4, S}}},
        {"amp_05", "IDS_AMP_05_GUI", "amp_05_background.jpg", {674, 5}, Base,
         {{"IDS_EQ_BASS", 244, V}, {"IDS_EQ_MID", 245, V}, {"IDS_EQ_TREBLE", 246, V}, {"IDS_GAIN1", 106, V},
          {"IDS_OUTPUT_ADJUST", 248, V}, {"IDS_DRIVE", 23, V}}},
        {"amp_06", "IDS_AMP_06_GUI", "amp_06_background.jpg", {650, 60}, BaseThenReflect,
         {{"IDS_EQ_BASS", 244, V}, {"IDS_EQ_MID", 245, V}, {"IDS_EQ_TREBLE", 246, V}, {"IDS_OUTPUT_ADJUST", 248, V},
          {"IDS_DRIVE", 23, V}, {"IDS_GAIN1", 106, V}, {"IDS_GAIN2", 107, V}, {"IDS_TREMOLO_DEPTH", 166, V},
          {"IDS_TREMOLO_SPEED", 167, V}, {"IDS_PRESENCE", 247, V}}},
        {"amp_07", "IDS_AMP_07_GUI", "amp_07_background.jpg", {674, 63}, ReflectOnly,
         {{"IDS_EQ_BASS", 244, V}, {"IDS_EQ_MID", 245, V}, {"IDS_EQ_TREBLE", 246, V}, {"IDS_OUTPUT_ADJUST", 248, V},
          {"IDS_DRIVE", 23, V}, {"IDS_GAIN1", 106, V}, {"IDS_PRESENCE", 247, V}, {"IDS_OR_NORM", 180, M},
          {"IDS_OR_CLN", 181, M}, {"IDS_OR_MOD", 182, M}, {"IDS_RED_NORM", 183, M}, {"IDS_RED_VINT", 198, M}}},
        {"amp_08", "IDS_AMP_08_GUI", "amp_08_background.jpg", {674, 52}, BaseThenReflect,
         {{"IDS_EQ_BASS", 244, V}, {"IDS_EQ_MID", 245, V}, {"IDS_EQ_TREBLE", 246, V}, {"IDS_GAIN1", 106, V},
          {"IDS_OUTPUT_ADJUST", 248, V}, {"IDS_DRIVE", 23, V}, {"IDS_CHANNELSWITCH", 4, S},
          {"IDS_DEEPSWITCH", 19, S}, {"IDS_BRIGHTSWITCH", 20, S}}},
        {"amp_09", "IDS_AMP_09_GUI", "amp_09_background.jpg", {674, 55}, BaseThenReflect,
         {{"IDS_BASS", 244, V}, {"IDS_TREBLE", 246, V}, {"IDS_TONECUT", 247, V}, {"IDS_TREMOLO_SPEED", 167, V},
          {"IDS_TREMOLO_DEPTH", 166, V}, {"IDS_GAIN1", 106, V}, {"IDS_GAIN2", 107, V}, {"IDS_GAIN3", 108, V},
          {"IDS_OUTPUT_ADJUST", 248, V}}},
        {"amp_10", "IDS_AMP_10_GUI", "amp_10_background.jpg", {674, 57}, BaseThenReflect,
         {{"IDS_BASS", 1, V}, {"IDS_MID", 2, V}, {"IDS_TREBLE", 3, V}, {"IDS_GAIN1", 106, V}, {"IDS_GAIN2", 107, V},
          {"IDS_PRESENCE", 199, V}, {"IDS_MASTER", 23, V}, {"IDS_OUTPUT_ADJUST", 248, V}}},
        // The named amps.
        {"amp_velkorOpaline40", "IDS_AMP_VELKOROPALINE40_GUI", "amp_velkorOpaline40_background.jpg", {674, 58},
         BaseThenReflect,
         {{"IDS_LEADPRESENCE", 266, V}, {"IDS_PRESENCE", 247, V}, {"IDS_VOLUME", 0, V}, {"IDS_GAIN", 107, V},
          {"IDS_GAINLEVEL", 108, V}, {"IDS_BOOST", 19, S}, {"IDS_BRIGHT", 20, S1}, {"IDS_CLEANCHANNEL", 4, S},
          {"IDS_BASS", 244, V}, {"IDS_MID", 245, V}, {"IDS_TREBLE", 246, V}, {"IDS_GAINTRIM", 106, V},
          {"IDS_MASTERVOLUME", 23, V}, {"IDS_REVERB", 162, V, 10.0f}}},
        {"amp_cobaltQR25", "IDS_AMP_COBALT_QR25_GUI", "amp_cobaltQR25_background.jpg", {674, 57}, BaseThenReflect,
         {{"IDS_CHANNEL", 4, S1}, {"IDS_GAIN1", 106, V}, {"IDS_MASTER1", 23, V}, {"IDS_BASS1", 244, V},
          {"IDS_TREBLE1", 246, V}, {"IDS_MID1", 245, V}, {"IDS_GAIN2", 107, V}, {"IDS_MASTER2", 250, V},
          {"IDS_BASS2", 263, V}, {"IDS_TREBLE2", 265, V}, {"IDS_MID2", 264, V}}},
        {"amp_velkorLumen15", "IDS_AMP_VELKORLUMEN15_GUI", "amp_velkorLumen15_background.jpg", {674, 58},
         BaseThenReflect,
         {{"IDS_GAIN", 0, V}, {"IDS_VOLUME", 23, V}, {"IDS_BASS", 244, V}, {"IDS_MID", 245, V},
          {"IDS_TREBLE", 246, V}, {"IDS_REVERB", 162, V}}},
        {"amp_velkorHeron25", "IDS_AMP_VELKORHERON25_GUI", "amp_velkorHeron25_background.jpg", {674, 58}, Base,
         {{"IDS_NORMAL", 106, V}, {"IDS_PRE", 107, V}, {"IDS_POST", 250, V}, {"IDS_REVERB", 162, V},
          {"IDS_BASS", 244, V}, {"IDS_MID", 245, V}, {"IDS_TREBLE", 246, V}, {"IDS_OUTPUT_ADJUST", 248, V},
          {"IDS_GAIN_CHANNEL", 4, I}, {"IDS_BOOST", 180, B}}},
        {"amp_velkorGlowcrest", "IDS_AMP_VELKORGLOWCREST_GUI", "amp_velkorGlowcrest_background.jpg", {674, 58},
         BaseThenReflect,
         {{"IDS_OUTPUT_ADJUST", 248, V}, {"IDS_FIRST_GAIN", 106, V}, {"IDS_SECOND_GAIN", 107, V},
          {"IDS_RESONANCE", 261, V}, {"IDS_PRESENCE", 247, V}, {"IDS_REVERB", 162, V}, {"IDS_BASS", 244, V},
          {"IDS_MID", 245, V}, {"IDS_TREBLE", 246, V}, {"IDS_CHANNEL", 4, I, 1.0f, false},
          {"IDS_BRIGHT", 19, B, 1.0f, false}, {"IDS_VOLUME_BOOST", 20, B, 1.0f, false},
          {"IDS_GAIN_BOOST", 21, B, 1.0f, false}}},
        {"amp_velkorKRQ", "IDS_AMP_VELKORKRQ_GUI", "amp_velkorKRQ_background.jpg", {674, 58}, BaseThenReflect,
         {{"IDS_OUTPUT_ADJUST", 248, V}, {"IDS_FIRST_GAIN", 106, V}, {"IDS_SECOND_GAIN", 107, V},
          {"IDS_MASTER", 23, V}, {"IDS_NOISE_GATE", 205, V}, {"IDS_RESONANCE", 261, V}, {"IDS_PRESENCE", 247, V},
          {"IDS_BASS", 244, V}, {"IDS_MID", 245, V}, {"IDS_TREBLE", 246, V}, {"IDS_CHANNEL", 180, C},
          {"IDS_FAT_SWITCH", 183, S, 1.0f, false}}},
        {"amp_ostrelPK12", "IDS_AMP_OSTREL_PK_12_GUI", "amp_ostrelPK12_background.jpg", {674, 57}, BaseThenReflect,
         {{"IDS_DRIVE", 106, V}, {"IDS_RYTHM", 107, V}, {"IDS_MASTER", 23, V}, {"IDS_OUTPUT_ADJUST", 248, V},
          {"IDS_BASS", 1, V}, {"IDS_TREBLE", 3, V}, {"IDS_MID", 2, V}, {"IDS_MIDPULLTHICK", 19, S1},
          {"IDS_CHANNEL", 21, S1}, {"IDS_BRITE", 20, S1}}},
        {"amp_ostrelW15", "IDS_AMP_OSTREL_W15_GUI", "amp_ostrelW15_background.jpg", {674, 57}, BaseThenReflect,
         {{"IDS_DRIVE", 106, V}, {"IDS_RYTHM", 107, V}, {"IDS_MASTER", 23, V}, {"IDS_OUTPUT_ADJUST", 248, V},
          {"IDS_BASS", 1, V}, {"IDS_TREBLE", 3, V}, {"IDS_MID", 2, V}, {"IDS_MIDPULLTHICK", 19, S1},
          {"IDS_CHANNEL", 21, S1}, {"IDS_BRITE", 20, S1}}},
        {"amp_velkorTorrent", "IDS_AMP_VELKORTORRENT_GUI", "amp_velkorTorrent_background.jpg", {674, 58},
         BaseThenReflect,
         {{"IDS_OUTPUT_ADJUST", 248, V}, {"IDS_LEAD_GAIN", 106, V}, {"IDS_LEAD_POST", 23, V},
          {"IDS_RYTHM_GAIN", 107, V}, {"IDS_RYTHM_POST", 250, V}, {"IDS_BASS", 244, V}, {"IDS_MID", 245, V},
          {"IDS_TREBLE", 246, V}, {"IDS_RESONANCE", 261, V}, {"IDS_PRESENCE", 247, V}, {"IDS_HIGH_INPUT", 4, I},
          {"IDS_LEAD_CHANNEL", 180, I}, {"IDS_BRIGHT", 181, B, 1.0f, false}, {"IDS_CRUNCH", 182, B, 1.0f, false}, {"IDS_LED_RYTHM", 180, L},
          {"IDS_LED_LEAD", 180, L}}},
        {"amp_velkorTorrentplus", "IDS_AMP_VELKORTORRENTPLUS_GUI", "amp_velkorTorrentplus_background.jpg",
         {674, 58}, BaseThenReflect,
         {{"IDS_OUTPUT_ADJUST", 248, V}, {"IDS_PRE", 106, V}, {"IDS_POST", 23, V}, {"IDS_BASS", 244, V},
          {"IDS_MID", 245, V}, {"IDS_TREBLE", 246, V}, {"IDS_RESONANCE", 261, V}, {"IDS_PRESENCE", 247, V},
          {"IDS_LEAD_CHANNEL", 180, I}, {"IDS_BRIGHT", 181, B, 1.0f, false}, {"IDS_CRUNCH", 182, B, 1.0f, false},
          {"IDS_LED_CHANNEL", 180, L}}},
        {"amp_velkorIronvane", "IDS_AMP_VELKORTBT_GUI", "amp_velkorIronvane_background.jpg", {674, 58},
         BaseThenReflect,
         {{"IDS_OUTPUT_ADJUST", 248, V}, {"IDS_FIRST_GAIN", 106, V}, {"IDS_SECOND_GAIN", 107, V},
          {"IDS_MASTER", 23, V}, {"IDS_BASS", 244, V}, {"IDS_MID", 245, V}, {"IDS_TREBLE", 246, V},
          {"IDS_CHANNEL", 180, C}}},
        {"amp_sarnikVostel", "IDS_AMP_SARNIK_VOSTEL_GUI", "amp_sarnikVostel_background.jpg", {674, 58},
         BaseThenReflect,
         {{"IDS_CHANNEL1_SELECT", 274, C}, {"IDS_CHANNEL1_VOLUME", 106, V}, {"IDS_BASS1", 244, V},
          {"IDS_MID1", 245, V}, {"IDS_TREBLE1", 246, V}, {"IDS_CHANNEL2_SELECT", 274, C},
          {"IDS_CHANNEL2_GAIN", 107, V}, {"IDS_CHANNEL2_VOLUME", 272, V}, {"IDS_BASS2", 263, V},
          {"IDS_MID2", 264, V}, {"IDS_TREBLE2", 265, V}, {"IDS_PLUSMINUS", 20, S1}, {"IDS_CHANNEL3_SELECT", 274, C},
          {"IDS_CHANNEL3_GAIN", 108, V}, {"IDS_CHANNEL3_VOLUME", 273, V}, {"IDS_BASS3", 267, V},
          {"IDS_MID3", 268, V}, {"IDS_TREBLE3", 269, V}, {"IDS_MIDCUT_LEVEL", 154, V},
          {"IDS_MIDCUT_INTENSITY", 155, V}, {"IDS_MIDCUT_SELECT", 19, S1}, {"IDS_MASTER1", 23, V},
          {"IDS_MASTER2", 250, V}, {"IDS_DEEP", 261, V}, {"IDS_PRESENCE", 247, V}, {"IDS_VOLUME_SELECT", 21, S1},
          {"IDS_OUTPUT_ADJUST", 248, V}}},
    };
    return tables;
}

const Design& designOf(const std::string& module)
{
    return ovxDesignOf(designs(), module);
}

Kind kindOf(const ovxGuiControl& row)
{
    switch (row.kind)
    {
    case ovxGuiKind::Value: return V;
    case ovxGuiKind::Position: return row.constant == 0 ? S : row.constant == 1 ? S1 : static_cast<Kind>(-1);
    case ovxGuiKind::Select: return M;
    case ovxGuiKind::Switch: return B;
    case ovxGuiKind::Inverse: return I;
    case ovxGuiKind::Meter: return L;
    case ovxGuiKind::Selector: return C;
    default: return static_cast<Kind>(-1);
    }
}

class AmpPanelTest : public ovxOneModulePanelTest
{
protected:
    // Turns a two-position switch to its first (0) or second (1) position.
    void setSwitch(const char* name, int position)
    {
        ovxControl* c = control(name);
        ASSERT_NE(c, nullptr) << name;
        turn(c, position == 0 ? 80 : -80);
        ASSERT_EQ(ovxModuleGui::wholePosition(c), position) << name;
    }
};

const auto caseName = ovxOneModulePanelTest::caseName;

const char* const kAmps[] = {"amp_01", "amp_03", "amp_04", "amp_05", "amp_06",
                             "amp_07", "amp_08", "amp_09", "amp_10",
                             "amp_velkorOpaline40", "amp_ostrelPK12", "amp_ostrelW15",
                             "amp_cobaltQR25", "amp_velkorLumen15",
                             "amp_velkorHeron25", "amp_velkorGlowcrest",
                             "amp_velkorKRQ",
                             "amp_velkorTorrent", "amp_velkorTorrentplus",
                             "amp_velkorIronvane", "amp_sarnikVostel"};

TEST_P(AmpPanelTest, MatchesItsDesign)
{
    const Design& design = designOf(module());
    EXPECT_EQ(m_panel->xrcPanelName(), design.xrcPanel);
    EXPECT_EQ(m_panel->getBackgroundName(), design.background);
    EXPECT_EQ(m_panel->getButtonGroupPosition(), design.buttonGroup);
    // The skin leaves the button group where the design puts it.
    ASSERT_NE(m_panel->enableButton(), nullptr);
    EXPECT_EQ(m_panel->enableButton()->GetPosition(), design.buttonGroup);
    EXPECT_EQ(m_panel->getButtonGroupFeatures(), 191u);
    ASSERT_EQ(m_panel->rows().size(), design.rows.size());
    for (std::size_t i = 0; i < design.rows.size(); ++i)
    {
        const Row& want = design.rows[i];
        const ovxGuiControl& row = m_panel->rows()[i];
        SCOPED_TRACE(want.xrcName);
        EXPECT_STREQ(row.xrcName, want.xrcName);
        EXPECT_EQ(row.id, want.id);
        EXPECT_EQ(kindOf(row), want.kind) << "another kind, or a switch on at another position";
        EXPECT_EQ(row.scale, want.scale);
        // A light tells nothing.
        if (want.kind != L)
        {
            EXPECT_EQ(row.notify, want.notify) << "tells the host otherwise";
        }
        EXPECT_NE(window(want.xrcName), nullptr) << "the skin lacks the control";
        EXPECT_TRUE(m_panel->isLive(want.xrcName)) << "the module does not answer " << want.id;
    }
}

TEST_P(AmpPanelTest, APresetLoadShowsOnEveryControl)
{
    // A module preset's file takes the module's name as its extension.
    const wxString path = file("amp." + module());
    ASSERT_TRUE(m_panel->saveModulePresetFile(path, false));
    std::vector<std::pair<const ovxGuiControl*, float>> values;
    std::vector<std::pair<const ovxGuiControl*, bool>> states;
    std::vector<std::pair<const ovxGuiControl*, int>> selections;
    // Values as their controls show them (a knob marked in a fraction of its parameter's range).
    for (const ovxGuiControl& row : m_panel->rows())
        if (row.kind == ovxGuiKind::Value)
            values.push_back({&row, m_panel->toShown(row, moduleFloat(row.id))});
        else if (row.kind == ovxGuiKind::Selector)
            selections.push_back({&row, m_panel->selectedPosition(row)});
        else if (row.kind != ovxGuiKind::Meter)
            states.push_back({&row, moduleBool(row.id)});
    // Every switch turned and another voicing chosen (another channel, where the amp has two; on the
    // Torrent Plus the values below then go to the other channel's set), then
    // every value away from the saved one there.
    for (const auto& [row, on] : states)
        if (row->kind != ovxGuiKind::Select || !on)
        {
            ASSERT_TRUE(m_core->setBool(row->id, !on));
        }
    // (Where several selects share one parameter, only some positions choose anything: at least one
    // select moves the module away from the saved selection.)
    bool selectionMoved = selections.empty();
    for (const auto& [row, position] : selections)
    {
        ASSERT_GE(position, 0) << row->xrcName;
        if (m_panel->selectPosition(*row, position == 0 ? 1 : 0))
            selectionMoved = true;
    }
    ASSERT_TRUE(selectionMoved);
    for (const auto& [row, before] : values)
    {
        ovxControl* c = control(row->xrcName);
        ASSERT_NE(c, nullptr);
        const float lo = c->minValue, hi = c->maxValue;
        ASSERT_TRUE(m_core->setFloat(row->id, m_panel->toParameter(*row, before < 0.5f * (lo + hi) ? lo + 0.8f * (hi - lo)
                                                                                                 : lo + 0.2f * (hi - lo))));
    }
    m_core->refreshGUI();
    for (const auto& [row, before] : values)
        EXPECT_TRUE(runUntil([&, row = row, before = before] {
            return std::fabs(control(row->xrcName)->getValue() - before) > 0.1f;
        })) << row->xrcName;

    ASSERT_TRUE(m_panel->loadModulePresetFile(path, false));
    for (const auto& [row, before] : values)
    {
        SCOPED_TRACE(row->xrcName);
        EXPECT_NEAR(m_panel->toShown(*row, moduleFloat(row->id)), before, 1e-5f);
        EXPECT_TRUE(runUntil([&, row = row, before = before] {
            return std::fabs(control(row->xrcName)->getValue() - before) <= 1e-4f;
        })) << "shows " << control(row->xrcName)->getValue() << ", the preset holds " << before;
    }
    for (const auto& [row, on] : states)
    {
        SCOPED_TRACE(row->xrcName);
        EXPECT_EQ(moduleBool(row->id), on);
        if (row->kind == ovxGuiKind::Position)
            EXPECT_TRUE(runUntil([&, row = row, on = on] {
                return ovxModuleGui::wholePosition(control(row->xrcName)) == (on ? row->constant : 1 - row->constant);
            }));
        else
            EXPECT_TRUE(runUntil([&, row = row, on = on] {
                return button(row->xrcName)->isOn() == (row->kind == ovxGuiKind::Inverse ? !on : on);
            }));
    }
    for (const auto& [row, position] : selections)
    {
        SCOPED_TRACE(row->xrcName);
        EXPECT_EQ(m_panel->selectedPosition(*row), position);
        EXPECT_TRUE(runUntil([&, row = row, position = position] {
            return ovxModuleGui::wholePosition(control(row->xrcName)) == position;
        }));
    }
    for (const auto& [row, position] : selections)
        EXPECT_TRUE(runUntil([&, row = row, position = position] {
            return ovxModuleGui::wholePosition(control(row->xrcName)) == position;
        })) << row->xrcName;
    for (const ovxGuiControl& row : m_panel->rows())
        EXPECT_EQ(enabled(row.xrcName), m_panel->isUsable(row)) << row.xrcName;
}

TEST_P(AmpPanelTest, SwitchingTheModuleOffGreysWhatItsRuleSays)
{
    const Design& design = designOf(module());
    ovxPushButton* load = m_panel->loadPresetButton();
    ASSERT_NE(load, nullptr);
    switchOff();
    for (const Row& row : design.rows)
        EXPECT_FALSE(enabled(row.xrcName)) << row.xrcName;
    EXPECT_TRUE(m_panel->enableButton()->IsEnabled());
    // The five-voicing amp's rule leaves the button group as it was; the others grey it with the rest.
    EXPECT_EQ(load->IsEnabled(), design.rule == ReflectOnly);
    switchOn();
    flush();
    for (const ovxGuiControl& row : m_panel->rows())
        EXPECT_EQ(enabled(row.xrcName), m_panel->isUsable(row)) << row.xrcName;
    EXPECT_TRUE(load->IsEnabled());
}

INSTANTIATE_TEST_SUITE_P(Amps, AmpPanelTest, ::testing::Combine(::testing::ValuesIn(kAmps), ::testing::Bool()),
                         caseName);

// ---- the Glowcrest combo ----

class GlowcrestAmpPanelTest : public AmpPanelTest
{
};

TEST_P(GlowcrestAmpPanelTest, ResonanceAndPresenceServeBothChannels)
{
    ovxPushButton* channel = button("IDS_CHANNEL");
    ASSERT_NE(channel, nullptr);
    automate(261, 3.0f);
    automate(247, 7.0f);
    for (const bool lead : {true, false, true})
    {
        if (channel->isOn() != lead)
            click(channel);
        ASSERT_EQ(moduleBool(4), !lead);
        for (const auto& [name, value] : {std::pair{"IDS_RESONANCE", 3.0f}, std::pair{"IDS_PRESENCE", 7.0f}})
        {
            EXPECT_TRUE(enabled(name)) << name;
            EXPECT_FLOAT_EQ(control(name)->getValue(), value) << name;
        }
    }
    turn(control("IDS_PRESENCE"), 40);
    EXPECT_NEAR(moduleFloat(247), ovxModulePanel::controlValue(control("IDS_PRESENCE")), 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Amps, GlowcrestAmpPanelTest,
                         ::testing::Combine(::testing::Values("amp_velkorGlowcrest"), ::testing::Bool()), caseName);

// ---- the five-voicing amp ----

class FiveVoicingPanelTest : public AmpPanelTest
{
protected:
    static constexpr const char* kButtons[5] = {"IDS_OR_NORM", "IDS_OR_CLN", "IDS_OR_MOD", "IDS_RED_NORM",
                                                "IDS_RED_VINT"};
    static constexpr int kIds[5] = {180, 181, 182, 183, 198};
    // Lit buttons, one bit per voicing.
    int lit() const
    {
        int bits = 0;
        for (int i = 0; i < 5; ++i)
            bits |= button(kButtons[i])->isOn() ? 1 << i : 0;
        return bits;
    }
    int selected()
    {
        int bits = 0;
        for (int i = 0; i < 5; ++i)
            bits |= moduleBool(kIds[i]) ? 1 << i : 0;
        return bits;
    }
};

TEST_P(FiveVoicingPanelTest, VoicingButtonsAreOneRadioGroupAcrossBothChannels)
{
    for (int i : {2, 4, 0, 3, 1, 2})
    {
        SCOPED_TRACE(kButtons[i]);
        ovxTraceCapture log;
        click(button(kButtons[i]));
        EXPECT_EQ(m_panel->lastTouchedParameter(), kIds[i]);
        EXPECT_EQ(selected(), 1 << i);
        EXPECT_EQ(lit(), 1 << i);
        // Presence is greyed in the modern voicing only.
        EXPECT_EQ(enabled("IDS_PRESENCE"), i != 2);
        for (const char* name : {"IDS_EQ_BASS", "IDS_EQ_MID", "IDS_EQ_TREBLE", "IDS_OUTPUT_ADJUST", "IDS_DRIVE",
                                 "IDS_GAIN1", "IDS_OR_NORM", "IDS_OR_CLN", "IDS_OR_MOD", "IDS_RED_NORM",
                                 "IDS_RED_VINT"})
            EXPECT_TRUE(enabled(name)) << name;
        EXPECT_TRUE(log.contains(i == 2 ? "Is Modern: Yes" : "Is Modern: No"));
    }
}

TEST_P(FiveVoicingPanelTest, ClickingTheLitVoicingKeepsIt)
{
    click(button("IDS_RED_NORM"));
    ASSERT_EQ(selected(), 1 << 3);
    click(button("IDS_RED_NORM"));
    EXPECT_EQ(selected(), 1 << 3);
    EXPECT_EQ(lit(), 1 << 3);
}

TEST_P(FiveVoicingPanelTest, AVoicingOfTheOtherChannelBringsThatChannelsControls)
{
    // Cobalt's knobs at one set of values, Red's at another.
    const std::pair<const char*, int> knobs[] = {{"IDS_GAIN1", 106},    {"IDS_EQ_BASS", 244}, {"IDS_EQ_MID", 245},
                                                 {"IDS_EQ_TREBLE", 246}, {"IDS_PRESENCE", 247}, {"IDS_DRIVE", 23}};
    click(button("IDS_OR_NORM"));
    for (const auto& [name, id] : knobs)
        automate(id, 2.0f);
    click(button("IDS_RED_VINT"));
    for (const auto& [name, id] : knobs)
        automate(id, 7.0f);
    automate(248, 3.0f);   // common to both
    click(button("IDS_OR_MOD"));
    for (const auto& [name, id] : knobs)
        EXPECT_FLOAT_EQ(control(name)->getValue(), 2.0f) << name;
    EXPECT_FALSE(enabled("IDS_PRESENCE"));
    click(button("IDS_RED_VINT"));
    for (const auto& [name, id] : knobs)
        EXPECT_FLOAT_EQ(control(name)->getValue(), 7.0f) << name;
    EXPECT_TRUE(enabled("IDS_PRESENCE"));
    EXPECT_FLOAT_EQ(control("IDS_OUTPUT_ADJUST")->getValue(), 3.0f);
    // A knob turned now changes the Red channel only.
    turn(control("IDS_GAIN1"), 40);
    const float red = moduleFloat(106);
    EXPECT_LT(red, 7.0f);
    click(button("IDS_OR_NORM"));
    EXPECT_FLOAT_EQ(moduleFloat(106), 2.0f);
    click(button("IDS_RED_NORM"));
    EXPECT_FLOAT_EQ(moduleFloat(106), red);
}

TEST_P(FiveVoicingPanelTest, AVoicingChosenElsewhereShows)
{
    for (int i : {4, 2, 0})
    {
        ASSERT_TRUE(m_core->setBool(kIds[i], true));
        m_core->refreshGUI();
        EXPECT_TRUE(runUntil([&] { return lit() == 1 << i; })) << kButtons[i];
        EXPECT_EQ(enabled("IDS_PRESENCE"), i != 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Amps, FiveVoicingPanelTest,
                         ::testing::Combine(::testing::Values("amp_07"), ::testing::Bool()), caseName);

// ---- the bass and guitar amp ----

class BassGuitarPanelTest : public AmpPanelTest
{
};

TEST_P(BassGuitarPanelTest, TheChannelSwitchSelectsTheChannelAndItsControls)
{
    for (int position : {1, 0, 1})
    {
        SCOPED_TRACE(position);
        setSwitch("IDS_CHANNELSWITCH", position);
        const bool guitar = position == 0;
        EXPECT_EQ(moduleBool(4), guitar);
        EXPECT_EQ(m_panel->lastTouchedParameter(), 4);
        EXPECT_EQ(enabled("IDS_EQ_MID"), guitar);
        EXPECT_EQ(enabled("IDS_BRIGHTSWITCH"), guitar);
        EXPECT_EQ(enabled("IDS_DEEPSWITCH"), !guitar);
        for (const char* name : {"IDS_EQ_BASS", "IDS_EQ_TREBLE", "IDS_GAIN1", "IDS_OUTPUT_ADJUST", "IDS_DRIVE",
                                 "IDS_CHANNELSWITCH"})
            EXPECT_TRUE(enabled(name)) << name;
    }
    switchOff();
    for (const char* name : {"IDS_EQ_MID", "IDS_BRIGHTSWITCH", "IDS_DEEPSWITCH"})
        EXPECT_FALSE(enabled(name)) << name;
}

TEST_P(BassGuitarPanelTest, MovingTheChannelSwitchBringsTheOtherChannelsSettings)
{
    const std::pair<const char*, int> knobs[] = {{"IDS_GAIN1", 106}, {"IDS_EQ_BASS", 244}, {"IDS_EQ_TREBLE", 246}};
    setSwitch("IDS_CHANNELSWITCH", 0);
    for (const auto& [name, id] : knobs)
        automate(id, 2.0f);
    automate(245, 2.0f);
    setSwitch("IDS_CHANNELSWITCH", 1);
    for (const auto& [name, id] : knobs)
        automate(id, 8.0f);
    setSwitch("IDS_CHANNELSWITCH", 0);
    for (const auto& [name, id] : knobs)
        EXPECT_FLOAT_EQ(control(name)->getValue(), 2.0f) << name;
    EXPECT_FLOAT_EQ(control("IDS_EQ_MID")->getValue(), 2.0f);
    setSwitch("IDS_CHANNELSWITCH", 1);
    for (const auto& [name, id] : knobs)
        EXPECT_FLOAT_EQ(control(name)->getValue(), 8.0f) << name;
}

TEST_P(BassGuitarPanelTest, EachChannelsSwitchSetsItsFeatureInItsChannel)
{
    // Bright on the guitar channel, deep on the bass channel: position 0 on, position 1 off.
    for (const auto& [channel, name, id] : {std::tuple{0, "IDS_BRIGHTSWITCH", 20}, std::tuple{1, "IDS_DEEPSWITCH", 19}})
    {
        SCOPED_TRACE(name);
        setSwitch("IDS_CHANNELSWITCH", channel);
        ASSERT_TRUE(enabled(name));
        // Away from where it stands, back, and away again: each a move that sends.
        const int away = 1 - ovxModuleGui::wholePosition(control(name));
        for (int position : {away, 1 - away, away})
        {
            setSwitch(name, position);
            EXPECT_EQ(moduleBool(id), position == 0);
            EXPECT_EQ(m_panel->lastTouchedParameter(), id);
        }
    }
    // The mid control in the guitar channel.
    setSwitch("IDS_CHANNELSWITCH", 0);
    turn(control("IDS_EQ_MID"), control("IDS_EQ_MID")->getValueNormalized() < 0.5f ? -40 : 40);
    EXPECT_FLOAT_EQ(moduleFloat(245), ovxModulePanel::controlValue(control("IDS_EQ_MID")));
}

TEST_P(BassGuitarPanelTest, SwitchesShowExactlyTheirPositions)
{
    for (const bool on : {true, false})
        for (const auto& [name, id] : {std::pair{"IDS_CHANNELSWITCH", 4}, std::pair{"IDS_DEEPSWITCH", 19},
                                       std::pair{"IDS_BRIGHTSWITCH", 20}})
        {
            ASSERT_TRUE(m_core->setBool(id, on));
            m_core->refreshGUI();
            EXPECT_TRUE(runUntil([&, name = name] { return control(name)->getValue() == (on ? 0.0f : 1.0f); }))
                << name << " shows " << control(name)->getValue();
        }
}

INSTANTIATE_TEST_SUITE_P(Amps, BassGuitarPanelTest,
                         ::testing::Combine(::testing::Values("amp_08"), ::testing::Bool()), caseName);

// ---- the clean switches of the two-voicing and single-ended amps ----

class CleanSwitchPanelTest : public AmpPanelTest
{
};

TEST_P(CleanSwitchPanelTest, TheSwitchSetsCleanAtItsFirstPositionAndShowsInTheMiddleOfIt)
{
    ovxControl* c = control("IDS_CLEANSWITCH");
    ASSERT_NE(c, nullptr);
    for (int position : {1, 0, 1})
    {
        setSwitch("IDS_CLEANSWITCH", position);
        EXPECT_EQ(moduleBool(4), position == 0);
    }
    // Shown in the middle of a position while integer-locked, just inside it otherwise.
    for (const bool clean : {true, false})
    {
        ASSERT_TRUE(m_core->setBool(4, clean));
        m_core->refreshGUI();
        const float expected = (clean ? 0.0f : 1.0f) + (c->integerLocked ? 0.5f : 0.00001f);
        EXPECT_TRUE(runUntil([&] { return std::fabs(c->getValue() - expected) < 1e-6f; }))
            << "shows " << c->getValue();
    }
}

INSTANTIATE_TEST_SUITE_P(Amps, CleanSwitchPanelTest,
                         ::testing::Combine(::testing::Values("amp_03", "amp_04"), ::testing::Bool()), caseName);

// ---- the Opaline 40 combo ----

class OpalinePanelTest : public AmpPanelTest
{
};

TEST_P(OpalinePanelTest, TheReverbKnobIsMarkedInTenthsOfItsParameter)
{
    ovxControl* reverb = control("IDS_REVERB");
    ASSERT_NE(reverb, nullptr);
    EXPECT_EQ(reverb->maxValue, 10.0f);
    // The module holds 50: the knob shows 5; the knob moved sends ten times its value.
    automate(162, 50.0f);
    EXPECT_FLOAT_EQ(reverb->getValue(), 5.0f);
    turn(reverb, -30);
    EXPECT_NE(reverb->getValue(), 5.0f);
    EXPECT_NEAR(moduleFloat(162), 10.0f * ovxModulePanel::controlValue(reverb), 1e-4f);
    EXPECT_EQ(m_panel->lastTouchedParameter(), 162);
}

TEST_P(OpalinePanelTest, SwitchesSetTheirFeatureAtTheirPositionAndStandExactlyOnIt)
{
    struct Case
    {
        const char* name;
        int id;
        int onPosition;
    };
    // Clean channel and boost are on at the first position, bright at the second.
    const Case cases[] = {{"IDS_CLEANCHANNEL", 4, 0}, {"IDS_BOOST", 19, 0}, {"IDS_BRIGHT", 20, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Away from where it stands first: a switch left where it is sends nothing.
        const int first = 1 - ovxModuleGui::wholePosition(control(c.name));
        for (int position : {first, 1 - first, first})
        {
            setSwitch(c.name, position);
            EXPECT_EQ(moduleBool(c.id), position == c.onPosition);
            EXPECT_EQ(m_panel->lastTouchedParameter(), c.id);
        }
        for (const bool on : {true, false})
        {
            ASSERT_TRUE(m_core->setBool(c.id, on));
            m_core->refreshGUI();
            const float expected = static_cast<float>(on ? c.onPosition : 1 - c.onPosition);
            EXPECT_TRUE(runUntil([&] { return control(c.name)->getValue() == expected; }))
                << "shows " << control(c.name)->getValue();
        }
    }
}

TEST_P(OpalinePanelTest, MovingASwitchLeavesTheOtherControlsAsTheyStand)
{
    ovxControl* bass = control("IDS_BASS");
    ASSERT_NE(bass, nullptr);
    const float shown = bass->getValue();
    // Changed in the module without asking for the panel to be shown again.
    ASSERT_TRUE(m_core->setFloat(244, shown < 5.0f ? 8.0f : 2.0f));
    setSwitch("IDS_BRIGHT", 1);
    setSwitch("IDS_BRIGHT", 0);
    flush();
    EXPECT_EQ(bass->getValue(), shown);
}

INSTANTIATE_TEST_SUITE_P(Amps, OpalinePanelTest,
                         ::testing::Combine(::testing::Values("amp_velkorOpaline40"), ::testing::Bool()), caseName);

// ---- the amps whose switches show the whole panel again (the Ostrel heads, one design under two
// names) ----

struct ReflectingSwitches
{
    const char* module;
    std::vector<std::pair<const char*, int>> switches;   // each on at its second position
    const char* knob;                                    // a knob that must follow, with its id
    int knobId;
};

const std::vector<ReflectingSwitches>& reflectingSwitches()
{
    static const std::vector<ReflectingSwitches> table = {
        {"amp_ostrelPK12", {{"IDS_CHANNEL", 21}, {"IDS_BRITE", 20}, {"IDS_MIDPULLTHICK", 19}}, "IDS_BASS", 1},
        {"amp_cobaltQR25", {{"IDS_CHANNEL", 4}}, "IDS_BASS1", 244},
        {"amp_ostrelW15", {{"IDS_CHANNEL", 21}, {"IDS_BRITE", 20}, {"IDS_MIDPULLTHICK", 19}}, "IDS_BASS", 1},
    };
    return table;
}

class ReflectingSwitchPanelTest : public AmpPanelTest
{
};

TEST_P(ReflectingSwitchPanelTest, EachSwitchSetsItsFeatureAtItsSecondPositionAndShowsThePanelAgain)
{
    const ReflectingSwitches* design = nullptr;
    for (const ReflectingSwitches& d : reflectingSwitches())
        if (module() == d.module)
            design = &d;
    ASSERT_NE(design, nullptr);
    ovxControl* knob = control(design->knob);
    ASSERT_NE(knob, nullptr);
    for (const auto& [name, id] : design->switches)
    {
        SCOPED_TRACE(name);
        ovxControl* c = control(name);
        ASSERT_NE(c, nullptr);
        // Away from where it stands first: a switch left where it is sends nothing.
        const int first = 1 - ovxModuleGui::wholePosition(c);
        for (int position : {first, 1 - first, first, 1 - first})
        {
            // A value changed in the module alone shows once the switch has moved.
            const float target = knob->getValue() < 5.0f ? 7.5f : 2.5f;
            ASSERT_TRUE(m_core->setFloat(design->knobId, target));
            setSwitch(name, position);
            EXPECT_EQ(moduleBool(id), position == 1);
            EXPECT_EQ(m_panel->lastTouchedParameter(), id);
            EXPECT_FLOAT_EQ(knob->getValue(), target);
            // Shown in the middle of its position while integer-locked, just inside it otherwise.
            EXPECT_FLOAT_EQ(c->getValue(), static_cast<float>(position) + (c->integerLocked ? 0.5f : 0.00001f));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Amps, ReflectingSwitchPanelTest,
                         ::testing::Combine(::testing::Values("amp_ostrelPK12", "amp_ostrelW15", "amp_cobaltQR25"),
                                            ::testing::Bool()),
                         caseName);

// ---- the Torrent amps (the head's lights and switches are the Torrent preamp's, tested with it) ----

class TorrentAmpPanelTest : public AmpPanelTest
{
protected:
    wxString lightFile(const char* name) const
    {
        auto* light = dynamic_cast<ovxStaticBitmap*>(window(name));
        return light ? light->imageFolder : wxString("(no light)");
    }
    // A window of the face, a control of the table or not (the caption and the switches' labels).
    wxWindow* faceWindow(const char* name) const
    {
        return m_panel->FindWindow(wxXmlResource::GetXRCID(name));
    }
    bool faceEnabled(const char* name) const { return faceWindow(name) && faceWindow(name)->IsEnabled(); }
    wxString caption() const
    {
        auto* say = dynamic_cast<ovxStaticText*>(faceWindow("IDS_SAY_CHANNEL"));
        return say ? say->label : wxString("(no caption)");
    }
    // Presses or releases the lead-channel switch.
    void chooseLead(bool lead)
    {
        ovxPushButton* b = button("IDS_LEAD_CHANNEL");
        ASSERT_NE(b, nullptr);
        if (b->isOn() != lead)
            click(b);
        ASSERT_EQ(moduleBool(180), !lead);
    }
};

TEST_P(TorrentAmpPanelTest, TheLeadSwitchShowsTheChannelOnTheLightAndCaption)
{
    chooseLead(false);
    for (const bool lead : {true, false, true})
    {
        SCOPED_TRACE(lead);
        ovxTraceCapture traces;
        click(button("IDS_LEAD_CHANNEL"));
        EXPECT_EQ(moduleBool(180), !lead);
        EXPECT_EQ(reports(traces), 1);
        EXPECT_EQ(lightFile("IDS_LED_CHANNEL"),
                  lead ? amp_velkorTorrentplus_gui::kRedOn : amp_velkorTorrentplus_gui::kGreenOn);
        EXPECT_EQ(caption(), lead ? "LEAD" : "RYTHM");
        // Bright and crunch, and their labels, belong to the rhythm channel.
        for (const char* name : {"IDS_BRIGHT", "IDS_CRUNCH", "IDS_LABEL_BRIGHT", "IDS_LABEL_CRUNCH"})
            EXPECT_EQ(faceEnabled(name), !lead) << name;
        for (const char* name : {"IDS_LEAD_CHANNEL", "IDS_PRE", "IDS_OUTPUT_ADJUST", "IDS_LED_CHANNEL"})
            EXPECT_TRUE(faceEnabled(name)) << name;
    }
    // A channel chosen elsewhere (automation, a preset) shows too.
    ASSERT_TRUE(m_core->setBool(180, true));
    m_core->refreshGUI();
    EXPECT_TRUE(runUntil([&] { return caption() == "RYTHM"; }));
    EXPECT_FALSE(button("IDS_LEAD_CHANNEL")->isOn());
    EXPECT_TRUE(faceEnabled("IDS_LABEL_BRIGHT"));
    // Off, the labels grey with the switches; on again in the lead channel, they stay grey.
    switchOff();
    for (const char* name : {"IDS_BRIGHT", "IDS_LABEL_BRIGHT", "IDS_LABEL_CRUNCH", "IDS_LED_CHANNEL"})
        EXPECT_FALSE(faceEnabled(name)) << name;
    switchOn();
    chooseLead(true);
    flush();
    for (const char* name : {"IDS_BRIGHT", "IDS_CRUNCH", "IDS_LABEL_BRIGHT", "IDS_LABEL_CRUNCH"})
        EXPECT_FALSE(faceEnabled(name)) << name;
}

// The captions the panel writes itself (the channel playing, the rhythm channel's two switches) are
// printed as the face prints the rest: in bold, their letters as high as the channel switch's
// printed label beside them.
TEST_P(TorrentAmpPanelTest, TheCaptionsItWritesLookLikeThePrintedOnes)
{
    chooseLead(false);   // the rhythm channel: bright and crunch, and their labels, at full strength
    flush();
    const ovxBitmapPtr face = m_panel->renderSnapshot();
    ASSERT_TRUE(face && face->IsOk());
    const wxImage picture = face->toImage();
    // The rows of a rectangle holding light ink (the print is light on the dark face).
    auto inkHeight = [&](const wxRect& r) {
        int top = -1, bottom = -1;
        for (int y = std::max(r.y, 0); y < std::min(r.GetBottom() + 1, picture.GetHeight()); ++y)
            for (int x = std::max(r.x, 0); x < std::min(r.GetRight() + 1, picture.GetWidth()); ++x)
                if (picture.GetRed(x, y) + picture.GetGreen(x, y) + picture.GetBlue(x, y) > 3 * 150)
                {
                    top = top < 0 ? y : top;
                    bottom = y;
                }
        return top < 0 ? 0 : bottom - top + 1;
    };
    const wxRect select = faceWindow("IDS_LEAD_CHANNEL")->GetRect();
    const int printed = inkHeight(wxRect(select.GetRight() + 3, select.y, 40, select.height));
    EXPECT_GE(printed, 5);
    for (const char* name : {"IDS_SAY_CHANNEL", "IDS_LABEL_BRIGHT", "IDS_LABEL_CRUNCH"})
    {
        SCOPED_TRACE(name);
        auto* text = dynamic_cast<ovxStaticText*>(faceWindow(name));
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->bold);
        EXPECT_NEAR(inkHeight(text->GetRect()), printed, 1);
    }
}

TEST_P(TorrentAmpPanelTest, EachChannelBringsItsOwnKnobsAndTheOutputStays)
{
    const std::pair<const char*, int> knobs[] = {{"IDS_PRE", 106},  {"IDS_POST", 23},      {"IDS_BASS", 244},
                                                 {"IDS_MID", 245},  {"IDS_TREBLE", 246},   {"IDS_PRESENCE", 247},
                                                 {"IDS_RESONANCE", 261}};
    chooseLead(true);
    for (const auto& [name, id] : knobs)
        automate(id, 2.0f);
    chooseLead(false);
    for (const auto& [name, id] : knobs)
        automate(id, 7.0f);
    automate(248, 3.0f);
    chooseLead(true);
    for (const auto& [name, id] : knobs)
        EXPECT_FLOAT_EQ(control(name)->getValue(), 2.0f) << name;
    EXPECT_FLOAT_EQ(control("IDS_OUTPUT_ADJUST")->getValue(), 3.0f);
    // A knob turned now changes the lead channel only.
    turn(control("IDS_PRE"), 40);
    const float lead = moduleFloat(106);
    EXPECT_LT(lead, 2.0f);
    chooseLead(false);
    EXPECT_FLOAT_EQ(control("IDS_PRE")->getValue(), 7.0f);
    EXPECT_FLOAT_EQ(control("IDS_OUTPUT_ADJUST")->getValue(), 3.0f);
    chooseLead(true);
    EXPECT_FLOAT_EQ(moduleFloat(106), lead);
}

TEST_P(TorrentAmpPanelTest, BrightAndCrunchSetTheirFeatureWithoutTellingTheHost)
{
    chooseLead(false);
    for (const auto& [name, id] : {std::pair{"IDS_BRIGHT", 181}, std::pair{"IDS_CRUNCH", 182}})
        for (int i = 0; i < 2; ++i)
        {
            SCOPED_TRACE(name);
            ovxTraceCapture traces;
            click(button(name));
            EXPECT_EQ(moduleBool(id), button(name)->isOn());
            EXPECT_EQ(m_panel->lastTouchedParameter(), id);
            EXPECT_EQ(reports(traces), 0);
        }
}

INSTANTIATE_TEST_SUITE_P(Amps, TorrentAmpPanelTest,
                         ::testing::Combine(::testing::Values("amp_velkorTorrentplus"), ::testing::Bool()), caseName);

class TorrentHeadTraceTest : public AmpPanelTest
{
};

TEST_P(TorrentHeadTraceTest, TheMidKnobAloneTracesEachEvent)
{
    const std::string scope = "amp_velkorTorrent_gui::OnKnobMid";
    ovxTraceCapture traces;
    turn(control("IDS_MID"), control("IDS_MID")->getValueNormalized() < 0.5f ? -40 : 40);
    auto rowsWith = [&](const char* what) {
        int n = 0;
        for (const std::string& row : traces.rows())
            n += row.find(what) != std::string::npos && row.find(scope) != std::string::npos ? 1 : 0;
        return n;
    };
    const int entering = rowsWith("Entering scope");
    EXPECT_GT(entering, 0);
    EXPECT_EQ(rowsWith("Leaving scope"), entering);
    traces.clear();
    turn(control("IDS_BASS"), control("IDS_BASS")->getValueNormalized() < 0.5f ? -40 : 40);
    EXPECT_EQ(traces.count(scope), 0);
    EXPECT_EQ(m_panel->lastTouchedParameter(), 244);
}

INSTANTIATE_TEST_SUITE_P(Amps, TorrentHeadTraceTest,
                         ::testing::Combine(::testing::Values("amp_velkorTorrent"), ::testing::Bool()), caseName);

// ---- the Ironvane head ----

class IronvanePanelTest : public AmpPanelTest
{
protected:
    // Puts the channel selector in the middle of a whole position and lets it tell the panel, as a
    // drag there does.
    void choose(int position)
    {
        ovxControl* c = control("IDS_CHANNEL");
        ASSERT_NE(c, nullptr);
        c->setValue(ovxModuleGui::positionValue(c, position));
        c->sendChangeEvent();
        flush();
        ASSERT_EQ(ovxModuleGui::wholePosition(c), position);
    }
    wxString label(const char* name) const
    {
        auto* strip = dynamic_cast<ovxFilmStripControl*>(window(name));
        return strip ? strip->label : wxString("(no film strip)");
    }
};

TEST_P(IronvanePanelTest, TheSelectorChoosesTheChannelAndNamesTheGainControls)
{
    struct Case
    {
        int position;
        int channel;   // the bool the position turns on
        const char* first;
        const char* second;
    };
    // Clean has a volume alone; Crunch and Ultra a gain and a volume.
    const Case cases[] = {{0, 182, "VOLUME", ""}, {2, 180, "GAIN", "VOLUME"}, {1, 181, "GAIN", "VOLUME"},
                          {0, 182, "VOLUME", ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position);
        ovxTraceCapture traces;
        choose(c.position);
        EXPECT_TRUE(moduleBool(c.channel));
        EXPECT_EQ(m_panel->lastTouchedParameter(), c.channel);
        EXPECT_EQ(reports(traces), 1);
        EXPECT_EQ(label("IDS_FIRST_GAIN"), c.first);
        EXPECT_EQ(label("IDS_SECOND_GAIN"), c.second);
        EXPECT_EQ(enabled("IDS_SECOND_GAIN"), c.channel != 182);
        for (const char* name : {"IDS_FIRST_GAIN", "IDS_MASTER", "IDS_BASS", "IDS_OUTPUT_ADJUST", "IDS_CHANNEL"})
            EXPECT_TRUE(enabled(name)) << name;
    }
    // A channel chosen elsewhere moves the selector and renames the controls.
    ASSERT_TRUE(m_core->setBool(180, true));
    m_core->refreshGUI();
    EXPECT_TRUE(runUntil([&] { return ovxModuleGui::wholePosition(control("IDS_CHANNEL")) == 2; }));
    EXPECT_EQ(label("IDS_FIRST_GAIN"), "GAIN");
    // Off and on again in the Clean channel, the second gain stays grey.
    choose(0);
    switchOff();
    EXPECT_FALSE(enabled("IDS_FIRST_GAIN"));
    switchOn();
    flush();
    EXPECT_TRUE(enabled("IDS_FIRST_GAIN"));
    EXPECT_FALSE(enabled("IDS_SECOND_GAIN"));
}

TEST_P(IronvanePanelTest, EachChannelBringsItsOwnGainsAndToneAndTheMasterStays)
{
    const std::pair<const char*, int> knobs[] = {{"IDS_FIRST_GAIN", 106}, {"IDS_BASS", 244}, {"IDS_MID", 245},
                                                 {"IDS_TREBLE", 246}};
    const float settings[3] = {2.0f, 5.5f, 8.0f};   // Clean, Crunch, Ultra
    for (int position = 0; position < 3; ++position)
    {
        choose(position);
        for (const auto& [name, id] : knobs)
            automate(id, settings[position]);
        if (position > 0)
            automate(107, settings[position] - 1.0f);
    }
    automate(23, 3.0f);
    for (int position : {1, 0, 2})
    {
        SCOPED_TRACE(position);
        choose(position);
        for (const auto& [name, id] : knobs)
            EXPECT_FLOAT_EQ(control(name)->getValue(), settings[position]) << name;
        if (position > 0)
        {
            EXPECT_FLOAT_EQ(control("IDS_SECOND_GAIN")->getValue(), settings[position] - 1.0f);
        }
        EXPECT_FLOAT_EQ(control("IDS_MASTER")->getValue(), 3.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Amps, IronvanePanelTest,
                         ::testing::Combine(::testing::Values("amp_velkorIronvane"), ::testing::Bool()), caseName);

// ---- the Sarnik Vostel amp ----

class SarnikVostelPanelTest : public AmpPanelTest
{
protected:
    static constexpr int kChannel = 274;
    static constexpr const char* kSelects[3] = {"IDS_CHANNEL1_SELECT", "IDS_CHANNEL2_SELECT", "IDS_CHANNEL3_SELECT"};

    // Each select's position and click lock agree with the channel: the playing channel's select at
    // 1 and locked, the others at 0 and free (none lit for a channel outside the three).
    void expectSelectsShow(int channel)
    {
        for (int k = 0; k < 3; ++k)
        {
            SCOPED_TRACE(kSelects[k]);
            ovxControl* c = control(kSelects[k]);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(ovxModuleGui::wholePosition(c), k == channel ? 1 : 0);
            EXPECT_EQ(c->inputLocked, k == channel);
        }
    }
};

TEST_P(SarnikVostelPanelTest, ChannelSelectsAreRadioButtonsWithTheLitOneLocked)
{
    struct Case
    {
        int select;    // the select turned to 1
        int channel;   // the channel playing after it
        int reports;   // what the host hears
    };
    // A free select chooses its channel and tells the host; the lit one ignores the click.
    const Case cases[] = {{2, 2, 1}, {0, 0, 1}, {0, 0, 0}, {1, 1, 1}, {1, 1, 0}, {2, 2, 1}};
    ASSERT_TRUE(m_core->setInt(kChannel, 0));
    m_core->refreshGUI();
    flush();
    expectSelectsShow(0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.select);
        ovxTraceCapture traces;
        turn(control(kSelects[c.select]), -80);
        EXPECT_EQ(moduleInt(kChannel), c.channel);
        EXPECT_EQ(reports(traces), c.reports);
        if (c.reports)
        {
            EXPECT_EQ(m_panel->lastTouchedParameter(), kChannel);
        }
        expectSelectsShow(c.channel);
    }
    // Turning a free select to 0 chooses nothing.
    turn(control(kSelects[0]), 80);
    EXPECT_EQ(moduleInt(kChannel), 2);
    expectSelectsShow(2);
    // A channel chosen elsewhere lights its select and moves the lock.
    ASSERT_TRUE(m_core->setInt(kChannel, 1));
    m_core->refreshGUI();
    EXPECT_TRUE(runUntil([&] { return ovxModuleGui::wholePosition(control(kSelects[1])) == 1; }));
    expectSelectsShow(1);
    // Off and on again, the selects still follow the channel, the lit one locked.
    switchOff();
    switchOn();
    flush();
    expectSelectsShow(1);
    // A lit integer-locked select stands in the middle of its position.
    EXPECT_FLOAT_EQ(control(kSelects[1])->getValue(), 1.5f);
    EXPECT_FLOAT_EQ(control(kSelects[0])->getValue(), 0.5f);
}

TEST_P(SarnikVostelPanelTest, EachSwitchSetsItsFeatureAtItsSecondPosition)
{
    const std::pair<const char*, int> switches[] = {
        {"IDS_MIDCUT_SELECT", 19}, {"IDS_PLUSMINUS", 20}, {"IDS_VOLUME_SELECT", 21}};
    for (const auto& [name, id] : switches)
    {
        SCOPED_TRACE(name);
        automate(id, false);
        for (int position : {1, 0, 1})
        {
            ovxTraceCapture traces;
            setSwitch(name, position);
            EXPECT_EQ(moduleBool(id), position == 1);
            EXPECT_EQ(reports(traces), 1);
        }
        // The module's state shows in the middle of the switch's position.
        automate(id, false);
        EXPECT_FLOAT_EQ(control(name)->getValue(), 0.5f);
    }
}

INSTANTIATE_TEST_SUITE_P(Amps, SarnikVostelPanelTest,
                         ::testing::Combine(::testing::Values("amp_sarnikVostel"), ::testing::Bool()), caseName);
}   // namespace
