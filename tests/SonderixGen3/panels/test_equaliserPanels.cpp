// The parametric equalisers' panels (eq8's eight bands, fx_01's three) beyond the standard rows:
// which ids each band drives, the enabling by the module's state and each band's switch, the type
// knob's whole numbers and names, and what a band switch and an order switch re-read.

#include "ovxEditorTestSupport.h"

#include "Snd3FilterBands_gui.h"
#include "ovxControl.h"
#include "ovxPushButton.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>

namespace
{
// The parameter ids of the bands, as the modules number them.
struct BandIds
{
    int frequency, gain, q, type, on, order;
};
const BandIds kBandIds[8] = {
    {11, 12, 13, 14, 61, 73},   {15, 16, 17, 18, 62, 74},   {64, 65, 66, 67, 63, 75},   {77, 78, 79, 80, 76, 81},
    {83, 84, 85, 86, 82, 87},   {89, 90, 91, 92, 88, 93},   {95, 96, 97, 98, 94, 99},   {101, 102, 103, 104, 100, 105},
};
// A band's five controls behind its switch, and the switch.
const char* const kBehindSwitch[] = {"FREQ", "DB", "Q", "TYPE", "ORDER"};

struct Equaliser
{
    const char* module;
    int bands;
};
const Equaliser kEqualisers[] = {{"eq8", 8}, {"fx_01", 3}};
void PrintTo(const Equaliser& e, std::ostream* os)
{
    *os << e.module;
}

class EqualiserPanelTest : public ovxEditorTest, public ::testing::WithParamInterface<std::tuple<Equaliser, bool>>
{
protected:
    // The whole suite runs beside us: wait generously (the conditions end the wait at once).
    static bool runUntil(const std::function<bool()>& condition, int milliseconds = 10000)
    {
        return ovxEditorTest::runUntil(condition, milliseconds);
    }
    std::string options() const override
    {
        return std::string("unit_height = 8\r\nqualitymode = ") + (std::get<1>(GetParam()) ? "true" : "false") + "\r\n";
    }
    static const char* module() { return std::get<0>(GetParam()).module; }
    static int bands() { return std::get<0>(GetParam()).bands; }
    // "IDS_EQ<band + 1>_<part>"
    static std::string name(int band, const char* part)
    {
        return "IDS_EQ" + std::to_string(band + 1) + "_" + part;
    }

    void SetUp() override
    {
        ovxEditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        engine()->insertModuleLast(stockIndex(module()));
        ASSERT_TRUE(runUntil([&] { return panelOf(0) && panelOf(0)->isSetUp(); }));
        m_panel = dynamic_cast<snd3FilterBands_gui*>(panelOf(0));
        ASSERT_NE(m_panel, nullptr) << module() << " has no equaliser panel";
        m_core = m_panel->moduleCore();
        flush();
    }
    void TearDown() override
    {
        ovxControl::hideValueTip();
        ovxEditorTest::TearDown();
    }

    ovxControl* knob(int band, const char* part) { return m_panel->control(name(band, part).c_str()); }
    ovxPushButton* button(int band, const char* part) { return m_panel->button(name(band, part).c_str()); }
    bool enabled(int band, const char* part) { return m_panel->windowOf(name(band, part).c_str())->IsEnabled(); }
    int moduleInt(int id)
    {
        int n = 0;
        EXPECT_TRUE(m_core->getInt(id, &n)) << id;
        return n;
    }
    bool moduleBool(int id)
    {
        bool b = false;
        EXPECT_TRUE(m_core->getBool(id, &b)) << id;
        return b;
    }
    // Clicks the module's own on/off button until the module is in the state.
    void switchModule(bool on)
    {
        if (m_core->isActive() != on)
            click(m_panel->enableButton());
        ASSERT_TRUE(runUntil([&] { return m_core->isActive() == on; }));
        flush();
    }
    // Every band on in the module, shown on the panel.
    void everyBandOn()
    {
        for (int b = 0; b < bands(); ++b)
            ASSERT_TRUE(m_core->setBool(kBandIds[b].on, true));
        m_panel->reflectGUI(true);
    }
    // Whether each band's controls are enabled as a module in the state with these bands on has them.
    void expectEnabling(bool active, const std::vector<bool>& bandOn)
    {
        for (int b = 0; b < bands(); ++b)
        {
            SCOPED_TRACE(name(b, ""));
            EXPECT_EQ(enabled(b, "ENABLE"), active);
            for (const char* part : kBehindSwitch)
                EXPECT_EQ(enabled(b, part), active && bandOn[b]) << part;
        }
    }

    snd3FilterBands_gui* m_panel = nullptr;
    Sn_miscCoreAccess* m_core = nullptr;
};

std::string caseName(const ::testing::TestParamInfo<std::tuple<Equaliser, bool>>& info)
{
    return std::string(std::get<0>(info.param).module) + (std::get<1>(info.param) ? "_quality" : "_realtime");
}

TEST_P(EqualiserPanelTest, EachBandDrivesItsOwnIds)
{
    ASSERT_EQ(m_panel->rows().size(), static_cast<size_t>(6 * bands()));
    for (int b = 0; b < bands(); ++b)
    {
        const BandIds& ids = kBandIds[b];
        const std::pair<const char*, std::pair<int, ovxGuiKind>> expected[] = {
            {"FREQ", {ids.frequency, ovxGuiKind::Value}}, {"DB", {ids.gain, ovxGuiKind::Value}},
            {"Q", {ids.q, ovxGuiKind::Value}},            {"TYPE", {ids.type, ovxGuiKind::Whole}},
            {"ENABLE", {ids.on, ovxGuiKind::Switch}},     {"ORDER", {ids.order, ovxGuiKind::Switch}},
        };
        for (const auto& [part, idKind] : expected)
        {
            const std::string n = name(b, part);
            const auto row = std::find_if(m_panel->rows().begin(), m_panel->rows().end(),
                                          [&](const ovxGuiControl& r) { return n == r.xrcName; });
            ASSERT_NE(row, m_panel->rows().end()) << n;
            EXPECT_EQ(row->id, idKind.first) << n;
            EXPECT_EQ(row->kind, idKind.second) << n;
            EXPECT_TRUE(row->notify) << n;
        }
    }
}

TEST_P(EqualiserPanelTest, ControlsFollowTheModuleAndTheirBandsSwitch)
{
    switchModule(true);
    everyBandOn();
    std::vector<bool> bandOn(bands(), true);
    expectEnabling(true, bandOn);

    // Band 3 switched off: its five controls go, its switch stays, the other bands keep theirs.
    click(button(2, "ENABLE"));
    EXPECT_FALSE(moduleBool(kBandIds[2].on));
    bandOn[2] = false;
    expectEnabling(true, bandOn);

    // The panel's other windows (the button group) are not the bands' rule's.
    std::map<wxWindow*, bool> others;
    for (wxWindow* child : m_panel->GetChildren())
        if (std::none_of(m_panel->rows().begin(), m_panel->rows().end(),
                         [&](const ovxGuiControl& r) { return m_panel->windowOf(r.xrcName) == child; }))
            others[child] = child->IsEnabled();
    ASSERT_FALSE(others.empty());

    // The module off: every band control goes, the switches too; values are still shown.
    switchModule(false);
    ASSERT_TRUE(runUntil([&] { return !enabled(0, "ENABLE"); }));
    expectEnabling(false, bandOn);
    ASSERT_TRUE(m_core->setFloat(kBandIds[bands() - 1].frequency, 2500.0f));
    m_panel->reflectGUI(true);
    EXPECT_FLOAT_EQ(knob(bands() - 1, "FREQ")->getValue(), 2500.0f);

    // On again: every switch, and the controls of exactly the bands that are on.
    switchModule(true);
    ASSERT_TRUE(runUntil([&] { return enabled(0, "ENABLE"); }));
    expectEnabling(true, bandOn);
    for (const auto& [child, wasEnabled] : others)
        EXPECT_EQ(child->IsEnabled(), wasEnabled) << child->GetName();
}

TEST_P(EqualiserPanelTest, TypeKnobSendsWholeNumbersAndNamesThemAtOnce)
{
    switchModule(true);
    everyBandOn();
    struct Case
    {
        float raw, min;
        bool locked, ctrl;
        int sent;
        const char* name;
    };
    const Case cases[] = {
        {6.99f, 1, true, false, 6, "Notch"},       {6.99f, 1, false, false, 6, "Notch"},
        {6.99f, 1, false, true, 6, "Notch"},        {0.7f, 0.5f, false, false, 1, "Equalizer"},
        {0.7f, 0.5f, true, true, 1, "Equalizer"},   {4.0f, 1, false, false, 4, "Low pass"},
        {2.5f, 1, false, false, 2, "Low shelf"},    {3.2f, 1, true, false, 3, "High shelf"},
        {5.9f, 1, false, false, 5, "High pass"},    {7.4f, 1, false, false, 7, "Band pass"},
    };
    int at = 0;
    for (const Case& c : cases)
    {
        // The cases go round the bands.
        const int band = at++ % bands();
        SCOPED_TRACE(testing::Message() << name(band, "TYPE") << " at " << c.raw << " from " << c.min
                                        << (c.locked ? " locked" : "") << (c.ctrl ? " with Ctrl" : ""));
        ovxControl* type = knob(band, "TYPE");
        const float min = type->minValue;
        const bool locked = type->integerLocked;
        const auto previous = ovxControl::setKeyQuery([&](int key) { return key == WXK_CONTROL && c.ctrl; });
        ovxControl::hideValueTip();
        type->setMin(c.min);
        type->integerLocked = c.locked;
        type->setValue(c.raw);
        type->sendChangeEvent();
        EXPECT_EQ(moduleInt(kBandIds[band].type), c.sent);
        EXPECT_EQ(m_panel->lastTouchedParameter(), kBandIds[band].type);
        EXPECT_EQ(type->toolTipFormat, c.name);
        EXPECT_EQ(ovxControl::valueTipOwner(), type) << "the name is not shown at once";
        ovxControl::setKeyQuery(previous);
        type->setMin(min);
        type->integerLocked = locked;
    }
}

TEST_P(EqualiserPanelTest, ReflectionNamesTheStoredTypeWithoutShowingIt)
{
    const std::pair<int, const char*> cases[] = {
        {8, "Low shelf"}, {10, "Low shelf"}, {9, "High shelf"}, {11, "High shelf"}, {1, "Equalizer"},
        {6, "Notch"},     {0, "Error"},      {12, "Error"},     {-3, "Error"},
    };
    int at = 0;
    for (const auto& [stored, typeName] : cases)
    {
        const int band = at++ % bands();
        SCOPED_TRACE(testing::Message() << name(band, "TYPE") << " holding " << stored);
        ovxControl::hideValueTip();
        ASSERT_TRUE(m_core->setInt(kBandIds[band].type, stored));
        m_panel->reflectGUI(true);
        ovxControl* type = knob(band, "TYPE");
        EXPECT_EQ(type->toolTipFormat, typeName);
        EXPECT_EQ(ovxControl::valueTipOwner(), nullptr) << "reflection showed a tip";
        // The knob shows the stored type as far as its range reaches.
        EXPECT_EQ(ovxModuleGui::wholePosition(type),
                  std::clamp(stored, static_cast<int>(std::ceil(type->minValue)), static_cast<int>(std::floor(type->maxValue))));
    }
}

TEST_P(EqualiserPanelTest, BandSwitchShowsTheModuleAgainOrderSwitchWritesOnlyItself)
{
    switchModule(true);
    everyBandOn();
    const int last = bands() - 1;
    ovxControl* lastGain = knob(last, "DB");
    const float shown = lastGain->getValue();
    // Changed behind the panel's back.
    ASSERT_TRUE(m_core->setFloat(kBandIds[last].gain, shown + 6.0f));

    const bool order = moduleBool(kBandIds[0].order);
    click(button(0, "ORDER"));
    EXPECT_EQ(moduleBool(kBandIds[0].order), !order);
    EXPECT_EQ(m_panel->lastTouchedParameter(), kBandIds[0].order);
    EXPECT_FLOAT_EQ(lastGain->getValue(), shown) << "an order switch re-read the module";
    for (const char* part : kBehindSwitch)
        EXPECT_TRUE(enabled(0, part)) << part;

    click(button(0, "ENABLE"));
    EXPECT_FALSE(moduleBool(kBandIds[0].on));
    EXPECT_EQ(m_panel->lastTouchedParameter(), kBandIds[0].on);
    EXPECT_FLOAT_EQ(lastGain->getValue(), shown + 6.0f) << "a band switch did not re-read the module";
    for (const char* part : kBehindSwitch)
        EXPECT_FALSE(enabled(0, part)) << part;

    // On again: at once usable.
    click(button(0, "ENABLE"));
    EXPECT_TRUE(moduleBool(kBandIds[0].on));
    for (const char* part : kBehindSwitch)
        EXPECT_TRUE(enabled(0, part)) << part;
}

INSTANTIATE_TEST_SUITE_P(Equalisers, EqualiserPanelTest,
                         ::testing::Combine(::testing::ValuesIn(kEqualisers), ::testing::Bool()), caseName);
}   // namespace
