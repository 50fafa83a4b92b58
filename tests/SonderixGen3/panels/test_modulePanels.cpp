// Every module panel, made by the editor for its module in both engine builds: its controls are
// found, live where the module answers their parameters, each moved by a synthesised gesture sets
// its parameter to the control's value, and a change made in the module (as automation or a preset
// does) shows on the control. Each panel's face as the rack shows it is compared with its golden
// picture (tests/golden/panels/<module>.png, the panel's snapshot at the module's defaults); the
// pictures are also laid on one sheet, build/gallery/panels.png, for review (EveryPanelOnOneSheet).

#include "ovxPanelTestSupport.h"

#include "ovxControl.h"
#include "ovxGoldenImage.h"
#include "ovxKnob.h"
#include "ovxModuleGui.h"
#include "ovxNeedleDisplay.h"
#include "ovxPushButton.h"
#include "ovxStaticBitmap.h"
#include "utl_tube_gui.h"
#include "ovxTraceCapture.h"

#include <wx/menu.h>

#include <algorithm>
#include <thread>
#include <cmath>
#include <map>
#include <tuple>
#include <typeinfo>

namespace
{
// The modules whose panels are built, in the order of the sheet.
const char* const kPanelModules[] = {"treblebooster", "ped_dravel",   "ped_tolbek",    "ped_qtm01",  "ped_qtm04",
                                     "ped_qtm03",     "wah",          "ped_kelwah",    "compressor_simple",
                                     "fx_noisegate",  "noisegate2",   "fx_auto_swell", "fx_octapus", "fx_volume",
                                     "convolver",     "reverb_3",     "speaker_01",    "eq8",        "fx_01",
                                     "chorus",        "flanger",      "vibrato",       "fx_tremolo", "fx_03",
                                     "delay",         "delay2",       "stereo_delay",
                                     "compressor2",   "compressor_tube", "limiter",    "fx_vcl2",
                                     "fx_gr8",        "fx_02",        "reverb_2",     "vsthost",
                                     "amp_01",        "amp_03",       "amp_04",        "amp_05",     "amp_06",
                                     "amp_07",        "amp_08",       "amp_09",        "amp_10",
                                     "pre_01",        "pre_02",       "pre_03",        "pre_04",     "pre_05",
                                     "pre_06",        "pre_07",       "pre_08",        "pre_velkorTorrent",
                                     "pre_velkorGlowcrest", "pre_velkorHeron25", "pre_velkorKRQ",
                                     "power_velkorTorrent", "power_velkorGlowcrest", "power_velkorHeron25",
                                     "power_01",      "power_02",     "power_03",      "power_04",   "power_05",
                                     "power_06",
                                     "amp_velkorOpaline40", "amp_ostrelPK12", "amp_ostrelW15",
                                     "amp_cobaltQR25", "amp_velkorLumen15",
                                     "amp_velkorHeron25", "amp_velkorGlowcrest",
                                     "amp_velkorKRQ",
                                     "amp_velkorTorrent", "amp_velkorTorrentplus",
                                     "amp_velkorIronvane", "amp_sarnikVostel",
                                     "utl_tube",      "utl_tonestack", "utl_levels",   "utl_stereo_levels",
                                     "utl_tuner",     "utl_multi_tuner", "utl_fanalyzer"};

// Controls a panel shows whose parameter its module does not handle: shown, never live.
const std::pair<const char*, const char*> kNotLive[] = {
    {"noisegate2", "IDS_DENOISE"},   // this gate has no denoiser
};

bool expectedLive(const char* module, const char* xrcName)
{
    for (const auto& [m, control] : kNotLive)
        if (wxStrcmp(m, module) == 0 && wxStrcmp(control, xrcName) == 0)
            return false;
    return true;
}

// A tube panel tints its face by a random draw: here every one takes the middle tint, so that faces
// compare.
std::pair<int, int> middleTint(const void*)
{
    return {50, 64};
}

// The panels that load another module's XRC object (on a face of their own), or an object named
// otherwise than after their module.
const std::map<std::string, std::string> kSharedXrcObjects = {
    {"delay2", "IDS_DELAY_GUI"},
    {"amp_ostrelPK12", "IDS_AMP_OSTREL_PK_12_GUI"},
    {"amp_cobaltQR25", "IDS_AMP_COBALT_QR25_GUI"},
    {"amp_ostrelW15", "IDS_AMP_OSTREL_W15_GUI"},
    {"amp_velkorIronvane", "IDS_AMP_VELKORTBT_GUI"},
    {"amp_sarnikVostel", "IDS_AMP_SARNIK_VOSTEL_GUI"},
};

class ModulePanelTest : public ovxOneModulePanelTest
{
protected:
    // The whole suite runs beside us: wait generously (the conditions end the wait at once).
    static bool runUntil(const std::function<bool()>& condition, int milliseconds = 10000)
    {
        return ovxEditorTest::runUntil(condition, milliseconds);
    }
    void SetUp() override
    {
        utl_tube_gui::setTintSource(middleTint);
        ovxOneModulePanelTest::SetUp();
    }
    // The factory impulses, for the impulse panels' lists.
    void beforeInsert() override
    {
        const wxString data = wxString(OVX_SHIPPED_DATA_DIR);
        for (const char* folder : {"impulses", "reverbs"})
            symlink((data + "/" + folder).utf8_str().data(), (installation() + "/" + folder).utf8_str().data());
    }
    // Each panel as the editor shows it first.
    bool switchOnAtStart() const override { return false; }
    // The stock table every engine holds, for mapping the module's parameters; the module switched
    // on, and its place in the chain.
    int switchedOnForMapping(ovxStockParameterTable& stock)
    {
        std::vector<int> automatable;
        initStockParameters(stock, automatable);
        switchOn();
        return engine()->getModuleIndex(m_core);
    }
    void TearDown() override
    {
        ovxEditorTest::TearDown();
        utl_tube_gui::setTintSource({});
    }
};

const auto caseName = ovxOneModulePanelTest::caseName;

TEST_P(ModulePanelTest, IsTheModulesOwnPanelWithEveryControlLive)
{
    EXPECT_NE(std::string(typeid(*m_panel).name()).find(std::string(module()) + "_gui"), std::string::npos)
        << typeid(*m_panel).name();
    const auto shared = kSharedXrcObjects.find(module());
    EXPECT_EQ(m_panel->xrcPanelName(), shared != kSharedXrcObjects.end()
                                           ? wxString(shared->second)
                                           : "IDS_" + wxString(module()).Upper() + "_GUI");
    // Sized to its face.
    ASSERT_TRUE(m_panel->background() && m_panel->background()->IsOk());
    EXPECT_EQ(m_panel->GetSize(), wxSize(m_panel->background()->GetWidth(), m_panel->background()->GetHeight()));
    for (const ovxGuiControl& row : m_panel->rows())
    {
        SCOPED_TRACE(row.xrcName);
        ASSERT_NE(m_panel->windowOf(row.xrcName), nullptr) << "the skin lacks the control";
        const bool live = expectedLive(module().c_str(), row.xrcName);
        EXPECT_EQ(m_panel->isLive(row.xrcName), live) << "the module's answer to parameter " << row.id;
        // A live control follows the module's on/off state, and the switch or mode it serves, if
        // any; one that is not live stays disabled.
        EXPECT_EQ(m_panel->windowOf(row.xrcName)->IsEnabled(), live && m_core->isActive() && m_panel->isUsable(row));
    }
}

TEST_P(ModulePanelTest, EveryGestureSetsItsParameter)
{
    if (!m_core->isActive())
    {
        // Controls take gestures while the module is on.
        m_panel->enableButton() ? click(m_panel->enableButton()) : void();
        ASSERT_TRUE(runUntil([&] { return m_core->isActive(); }));
    }
    // The noise gate's custom frequency last: turning it lets the user hear its band, and the panel
    // holds the other controls still until the module has played it (no audio runs here).
    std::vector<ovxGuiControl> rows = m_panel->rows();
    std::stable_partition(rows.begin(), rows.end(), [](const ovxGuiControl& r) { return wxStrcmp(r.xrcName, "IDS_FREQ") != 0; });
    // Mode pairs and selections first: the mode their last button leaves is one every other control
    // serves.
    std::stable_partition(rows.begin(), rows.end(), [](const ovxGuiControl& r) {
        return r.kind == ovxGuiKind::Mode || r.kind == ovxGuiKind::Select;
    });
    for (const ovxGuiControl& row : rows)
    {
        SCOPED_TRACE(row.xrcName);
        wxWindow* w = m_panel->windowOf(row.xrcName);
        ASSERT_NE(w, nullptr);
        if (!m_panel->isLive(row.xrcName))
        {
            EXPECT_FALSE(w->IsEnabled());
            continue;
        }
        // A control behind a switch (an equaliser band's behind the band's switch) takes gestures
        // once that switch is clicked on.
        if (!m_panel->isUsable(row) && row.gate)
        {
            ASSERT_NE(m_panel->button(row.gate), nullptr) << row.gate;
            click(m_panel->button(row.gate));
            ASSERT_TRUE(m_panel->isUsable(row));
        }
        // A control that its panel's own rules hold in the module's present state (a channel's
        // control while the other channel plays) is greyed; its panel's own test moves it in the
        // state it serves.
        if (!m_panel->isUsable(row))
        {
            EXPECT_FALSE(w->IsEnabled());
            continue;
        }
        ASSERT_TRUE(w->IsEnabled());
        switch (row.kind)
        {
        case ovxGuiKind::Value:
        {
            auto* c = static_cast<ovxControl*>(w);
            const float before = c->getValue();
            // Up from the lower half of the range, down from the upper half.
            turn(c, c->getValueNormalized() < 0.5f ? -40 : 40);
            EXPECT_NE(c->getValue(), before) << "the gesture did not move the control";
            // A dial printed on another scale than its parameter's sets the parameter's value of its read-out.
            const float expected = m_panel->toParameter(row, ovxModulePanel::controlValue(c));
            EXPECT_NEAR(moduleFloat(row.id), expected, std::fabs(expected) * 1e-6f + 1e-6f);
            EXPECT_EQ(m_panel->lastTouchedParameter(), row.id);
            break;
        }
        case ovxGuiKind::Whole:
        {
            auto* c = static_cast<ovxControl*>(w);
            const int before = ovxModuleGui::wholePosition(c);
            turn(c, c->getValueNormalized() < 0.5f ? -40 : 40);
            EXPECT_NE(ovxModuleGui::wholePosition(c), before) << "the gesture did not move the control";
            EXPECT_EQ(moduleInt(row.id), ovxModuleGui::wholePosition(c));
            EXPECT_EQ(m_panel->lastTouchedParameter(), row.id);
            break;
        }
        case ovxGuiKind::Position:
        {
            auto* c = static_cast<ovxControl*>(w);
            for (int dy : {-60, 60})
            {
                turn(c, dy);
                EXPECT_EQ(moduleBool(row.id), ovxModuleGui::wholePosition(c) == row.constant);
            }
            break;
        }
        case ovxGuiKind::Switch:
        {
            auto* b = static_cast<ovxPushButton*>(w);
            for (int i = 0; i < 2; ++i)
            {
                const bool before = b->isOn();
                click(b);
                EXPECT_EQ(m_panel->lastTouchedParameter(), row.id);
                // A learn is taken by the module at once and reported done: the panel's next poll
                // turns the button off again, maybe before we look.
                if (row.id == 48)
                    continue;
                EXPECT_NE(b->isOn(), before);
                EXPECT_EQ(moduleBool(row.id), b->isOn());
            }
            break;
        }
        case ovxGuiKind::Inverse:
        {
            auto* b = static_cast<ovxPushButton*>(w);
            for (int i = 0; i < 2; ++i)
            {
                const bool before = b->isOn();
                click(b);
                EXPECT_EQ(m_panel->lastTouchedParameter(), row.id);
                EXPECT_NE(b->isOn(), before);
                EXPECT_EQ(moduleBool(row.id), !b->isOn());
            }
            break;
        }
        case ovxGuiKind::Selector:
        {
            // Through every position and back: each selects in the module what the control shows.
            auto* c = static_cast<ovxControl*>(w);
            for (int dy : {80, -40, -40, -80})
            {
                turn(c, dy);
                EXPECT_EQ(m_panel->selectedPosition(row), ovxModuleGui::wholePosition(c));
            }
            break;
        }
        case ovxGuiKind::Choice:
        {
            auto* b = static_cast<ovxPushButton*>(w);
            click(b);
            EXPECT_TRUE(b->isOn());
            EXPECT_EQ(moduleInt(row.id), row.constant);
            // The other choices of the parameter are off.
            for (const ovxGuiControl& other : m_panel->rows())
                if (other.kind == ovxGuiKind::Choice && other.id == row.id && other.constant != row.constant)
                {
                    EXPECT_FALSE(m_panel->button(other.xrcName)->isOn()) << other.xrcName;
                }
            // Clicking the choice that is on keeps it.
            click(b);
            EXPECT_TRUE(b->isOn());
            EXPECT_EQ(moduleInt(row.id), row.constant);
            break;
        }
        case ovxGuiKind::Mode:
        {
            // Twice: the second click, on the mode that is on, keeps it.
            auto* b = static_cast<ovxPushButton*>(w);
            for (int i = 0; i < 2; ++i)
            {
                click(b);
                EXPECT_TRUE(b->isOn());
                EXPECT_EQ(moduleBool(row.id), row.constant != 0);
                EXPECT_EQ(m_panel->lastTouchedParameter(), row.id);
                for (const ovxGuiControl& other : m_panel->rows())
                {
                    if (other.kind == ovxGuiKind::Mode && other.id == row.id && other.constant != row.constant)
                    {
                        EXPECT_FALSE(m_panel->button(other.xrcName)->isOn()) << other.xrcName;
                    }
                }
            }
            break;
        }
        case ovxGuiKind::Select:
        {
            // Twice: the second click, on the selection that is lit, keeps it; the others go out.
            auto* b = static_cast<ovxPushButton*>(w);
            for (int i = 0; i < 2; ++i)
            {
                click(b);
                EXPECT_TRUE(b->isOn());
                EXPECT_TRUE(moduleBool(row.id));
                EXPECT_EQ(m_panel->lastTouchedParameter(), row.id);
                for (const ovxGuiControl& other : m_panel->rows())
                    if (other.kind == ovxGuiKind::Select && other.id != row.id)
                    {
                        EXPECT_FALSE(m_panel->button(other.xrcName)->isOn()) << other.xrcName;
                        EXPECT_FALSE(moduleBool(other.id)) << other.xrcName;
                    }
            }
            break;
        }
        case ovxGuiKind::Trigger:
        {
            // Each press triggers, whatever state it leaves the button in.
            click(static_cast<ovxPushButton*>(w));
            EXPECT_TRUE(moduleBool(row.id));
            EXPECT_EQ(m_panel->lastTouchedParameter(), row.id);
            break;
        }
        case ovxGuiKind::Meter:
            break;
        }
    }
}

// What the engine told the host while a trace capture ran: each report's automation index, value and
// the range the host is told of, from its "Sending automation" rows.
struct HostReport
{
    int index = -1;
    float value = 0.0f, low = 0.0f, high = 0.0f;
};
std::vector<HostReport> hostReports(const ovxTraceCapture& traces)
{
    std::vector<HostReport> reports;
    for (const std::string& line : traces.rows())
    {
        const std::size_t at = line.find("Sending automation. Parameter ");
        if (at == std::string::npos)
            continue;
        const std::size_t v = line.find(", value ", at), m = line.find("(Min = ", at);
        HostReport r;
        const std::string report = line.substr(at, line.find('<', at) - at);
        EXPECT_TRUE(v != std::string::npos && m != std::string::npos &&
                    std::sscanf(line.c_str() + at, "Sending automation. Parameter %d", &r.index) == 1 &&
                    std::sscanf(line.c_str() + v, ", value %f", &r.value) == 1 &&
                    std::sscanf(line.c_str() + m, "(Min = %f, Max = %f)", &r.low, &r.high) == 2)
            << report;
        reports.push_back(r);
    }
    return reports;
}

// The panel's value knobs that report to a host, each with the module on and the knob taking input.
struct ReportingKnob
{
    ovxGuiControl row;
    ovxControl* control;
};
std::vector<ReportingKnob> reportingKnobs(ovxModuleGui& panel)
{
    std::vector<ReportingKnob> knobs;
    for (const ovxGuiControl& row : panel.rows())
        if (row.kind == ovxGuiKind::Value && row.notify && panel.isLive(row.xrcName) && panel.isUsable(row))
        {
            auto* control = static_cast<ovxControl*>(panel.windowOf(row.xrcName));
            EXPECT_NE(control, nullptr) << row.xrcName;
            if (control)
                knobs.push_back({row, control});
        }
    return knobs;
}

// A knob whose parameter a host automates reports every value it can reach within the range the
// host is told of (the stock parameter's), so that the host's 0..1 holds it and plays it back as
// set: a knob that turns past that range hands the host a value outside 0..1, which it cannot keep.
TEST_P(ModulePanelTest, EveryValueReportedToTheHostLiesInItsRange)
{
    switchOn();
    for (const auto& [row, c] : reportingKnobs(*m_panel))
    {
        SCOPED_TRACE(row.xrcName);
        // To each end of the knob's travel, and back.
        for (const int dy : {400, -400})
        {
            ovxTraceCapture traces;
            for (int i = 0; i < 8; ++i)
            {
                const float before = c->getValue();
                turn(c, dy);
                if (c->getValue() == before)
                    break;
            }
            for (const HostReport& r : hostReports(traces))
            {
                EXPECT_GE(r.value, r.low) << "parameter " << r.index;
                EXPECT_LE(r.value, r.high) << "parameter " << r.index;
            }
        }
    }
}

// A value a host sets anywhere in the range it is told of shows on the knob as the module holds
// it: a knob whose travel ends inside that range stops there and shows less than plays.
TEST_P(ModulePanelTest, EveryValueAHostSetsShowsOnItsKnob)
{
    switchOn();
    for (const auto& [row, c] : reportingKnobs(*m_panel))
    {
        SCOPED_TRACE(row.xrcName);
        // The knob's own report names the host's parameter (none for a parameter a host cannot
        // automate).
        std::vector<HostReport> reports;
        {
            ovxTraceCapture traces;
            turn(c, c->getValueNormalized() < 0.5f ? -40 : 40);
            reports = hostReports(traces);
        }
        if (reports.empty())
            continue;
        const HostReport& named = reports.front();
        for (const float x : {0.0f, 1.0f})
        {
            engine()->setHostAutomationFloat_0_1(named.index, x);
            m_core->refreshGUI();
            flush();
            const float plays = moduleFloat(row.id);
            EXPECT_NEAR(plays, named.low + (named.high - named.low) * x, 1e-4f * (named.high - named.low))
                << "parameter " << named.index;
            EXPECT_NEAR(m_panel->toParameter(row, ovxModulePanel::controlValue(c)), plays,
                        1e-4f * (named.high - named.low))
                << "parameter " << named.index << " at " << x;
        }
    }
}

// A MIDI controller mapped to a module's input or output level sets it anywhere in the level's
// range (the stock table's, whether or not a host automates it); the level knob shows what the
// module then holds, at the ends of the range as the module is set there directly.
TEST_P(ModulePanelTest, EveryLevelAControllerSetsShowsOnItsKnob)
{
    ovxStockParameterTable stock;
    std::vector<int> automatable;
    initStockParameters(stock, automatable);
    switchOn();
    for (const auto& [row, c] : reportingKnobs(*m_panel))
    {
        if (row.id != OVX_PARAM_ENGINE_OUTPUT_LEVEL && row.id != OVX_PARAM_ENGINE_INPUT_LEVEL)
            continue;
        SCOPED_TRACE(row.xrcName);
        const STOCK_PARAMETER& record = stock[row.id];
        for (const float value : {record.fMin, record.fMax})
        {
            m_core->setFloat(row.id, value);
            m_core->refreshGUI();
            flush();
            EXPECT_NEAR(m_panel->toParameter(row, ovxModulePanel::controlValue(c)), moduleFloat(row.id),
                        1e-4f * (record.fMax - record.fMin))
                << "parameter " << row.id << " set to " << value;
        }
    }
}

// A MIDI controller mapped to any knob of a panel sets its parameter over the whole range of the
// stock table (what the engine scales a controller into, whether or not a host automates it):
// at both ends and in the middle of the controller's travel the knob shows what the module then
// holds. A knob whose travel ends inside that range stops there and shows less than plays (a wah's
// low frequency at 1000 Hz while its sweep starts at 22 kHz).
TEST_P(ModulePanelTest, EveryValueAMappedControllerSetsShowsOnItsKnob)
{
    ovxStockParameterTable stock;
    const int place = switchedOnForMapping(stock);
    ASSERT_GE(place, 0);
    int controller = 20;
    for (const ovxGuiControl& row : m_panel->rows())
    {
        if (row.kind != ovxGuiKind::Value || !m_panel->isLive(row.xrcName))
            continue;
        // A control behind a switch (an equaliser band's) follows once that switch is on.
        if (!m_panel->isUsable(row) && row.gate && m_panel->button(row.gate))
            click(m_panel->button(row.gate));
        if (!m_panel->isUsable(row))
            continue;
        const STOCK_PARAMETER& record = stock[row.id];
        if (record.iType != OVX_PARAM_FLOAT || !ovxHasMappableRange(record))
            continue;
        SCOPED_TRACE(row.xrcName);
        auto* c = static_cast<ovxControl*>(m_panel->windowOf(row.xrcName));
        engine()->setParamMapEntry(place, row.id, 0xB0, controller);
        for (const int travel : {0, 64, 127})
        {
            ASSERT_TRUE(engine()->processMidiMessage(0xB0, controller, travel));
            const float plays = moduleFloat(row.id);
            EXPECT_TRUE(runUntil([&] {
                return std::fabs(m_panel->toParameter(row, ovxModulePanel::controlValue(c)) - plays) <=
                       1e-4f * (record.fMax - record.fMin);
            }, 3000))
                << "controller at " << travel << ": the module holds " << plays << ", the knob shows "
                << m_panel->toParameter(row, ovxModulePanel::controlValue(c));
        }
        ++controller;
    }
}

// "Midi learn..." on every control of a panel, as a player maps a footswitch or a pedal: a control
// whose learn takes the controller moves its parameter when the controller then sends 0, 64 and 127
// (a knob to the controller's travel, a switch on and off, a selection to its own); a control whose
// parameter no controller can move (a selection by number: the wah's filter type, an equaliser
// band's type) says so at once and opens no map dialog, rather than learn a mapping that does nothing.
TEST_P(ModulePanelTest, EveryControlThatLearnsAControllerMovesWithIt)
{
    ovxStockParameterTable stock;
    const int place = switchedOnForMapping(stock);
    ASSERT_GE(place, 0);
    // What the module holds for a parameter, read by the parameter's type.
    const auto holds = [&](int id) {
        float f = 0.0f;
        int n = 0;
        bool b = false;
        switch (stock[id].iType)
        {
        case OVX_PARAM_BOOL: return m_core->getBool(id, &b) ? (b ? 1.0 : 0.0) : -1e30;
        case OVX_PARAM_INT: return m_core->getInt(id, &n) ? static_cast<double>(n) : -1e30;
        default: return m_core->getFloat(id, &f) ? static_cast<double>(f) : -1e30;
        }
    };
    // Each control from the module's settings as the panel came up: a controller that flipped the
    // last one (a channel selector) leaves the next one in a state of its own.
    const int size = m_core->getModulePresetSize(10);
    const std::unique_ptr<unsigned char[]> start(m_core->getModulePreset(10));
    ASSERT_NE(start, nullptr);
    const auto restart = [&] {
        {
            ovxCriticalSectionLocker lock(*engine()->getEngineLock());
            m_core->unprepare();
            m_core->setModulePreset(start.get(), size, 10);
            m_core->prepare();
        }
        m_core->refreshGUI();
        flush();
    };
    int controller = 20;
    for (const ovxGuiControl& row : m_panel->rows())
    {
        if (row.kind == ovxGuiKind::Meter || !m_panel->isLive(row.xrcName))
            continue;
        restart();
        if (!m_panel->isUsable(row) && row.gate && m_panel->button(row.gate))
            click(m_panel->button(row.gate));
        auto* c = dynamic_cast<ovxControl*>(m_panel->windowOf(row.xrcName));
        if (!m_panel->isUsable(row) || !c || !c->midiAware)
            continue;
        SCOPED_TRACE(std::string(row.xrcName) + ", parameter " + std::to_string(row.id));
        std::vector<std::unique_ptr<wxMenu>> menus;
        ovxPopupMenu::setPresenter([&](wxWindow*, wxMenu* menu) { menus.emplace_back(menu); });
        c->midiLearnEnabled = true;
        mouse(c, wxEVT_RIGHT_DOWN, 5, 5, false, true);
        ovxPopupMenu::setPresenter({});
        ASSERT_EQ(menus.size(), 1u) << "the control offers no MIDI menu";
        const size_t boxes = editorBoxes().size();
        ModalDriver driver([&](wxDialog* dialog) {
            std::thread midi([&] { engine()->processMidiMessage(0xB0, controller, 100); });
            midi.join();
            runUntil([&] { return !dialog->IsModal(); }, 3000);
            if (dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
        });
        command(m_panel, wxEVT_COMMAND_MENU_SELECTED, "IDS_OVX_CONTROL_MIDI_LEARN");
        driver.Stop();
        flush();
        int learned = -1;
        for (const PARAM_MAP_ENTRY& entry : *engine()->getParamMap())
            if (entry.iModuleIndex == place && entry.iStatus == 0xB0 && entry.iData1 == controller)
                learned = entry.iParameterId;
        if (driver.handled == 0)
        {
            // Refused: the player was told, and nothing was learned.
            ASSERT_EQ(editorBoxes().size(), boxes + 1) << "no dialog and no word";
            EXPECT_EQ(editorBoxes().back().text, "This control cannot be mapped to a midi event.");
            EXPECT_EQ(learned, -1);
            // A momentary button's press is an action (a tap) that learn never replays to find its
            // parameter; the whole map's list maps it.
            auto* button = dynamic_cast<ovxPushButton*>(c);
            const STOCK_PARAMETER& record = stock[row.id];
            EXPECT_TRUE((button && !button->sticky) || !ovxHasMappableRange(record) ||
                        (record.iType != OVX_PARAM_FLOAT && record.iType != OVX_PARAM_BOOL))
                << "a parameter a controller moves, refused";
            ++controller;
            continue;
        }
        if (learned == -1)
        {
            ADD_FAILURE() << "the dialog took the controller and learned nothing";
            ++controller;
            continue;
        }
        int moves = 0;
        for (const int travel : {0, 64, 127})
        {
            const double before = holds(learned);
            ASSERT_TRUE(engine()->processMidiMessage(0xB0, controller, travel));
            flush();
            moves += holds(learned) != before;
            // One of a group of selections, of which the module keeps one: the controller selects it.
            if (row.kind == ovxGuiKind::Select)
            {
                EXPECT_EQ(holds(learned), 1.0) << "controller at " << travel << ": not selected";
            }
        }
        if (row.kind != ovxGuiKind::Select)
        {
            EXPECT_GT(moves, 0) << "parameter " << learned << " stays at " << holds(learned)
                                << " under controller values 0, 64 and 127";
        }
        ++controller;
    }
}

// A double click on a knob glides it back to its default: the setting a new module of its kind
// starts with, which the panel's module holds as the panel is made. A knob that glides elsewhere
// hands the module a value it never had (a reverb brought in where a new amp has none).
TEST_P(ModulePanelTest, ADoubleClickBringsBackTheModulesDefault)
{
    std::map<std::string, float> defaults;
    for (const ovxGuiControl& row : m_panel->rows())
        if (row.kind == ovxGuiKind::Value && m_panel->isLive(row.xrcName))
            defaults[row.xrcName] = moduleFloat(row.id);
    switchOn();
    for (const ovxGuiControl& row : m_panel->rows())
    {
        const auto found = defaults.find(row.xrcName);
        if (found == defaults.end() || !m_panel->isUsable(row))
            continue;
        SCOPED_TRACE(row.xrcName);
        auto* knob = dynamic_cast<ovxKnob*>(m_panel->windowOf(row.xrcName));
        ASSERT_NE(knob, nullptr) << "value controls of the panels are knobs";
        const float fresh = found->second;
        // Away from the default first, a quarter or three quarters into the knob's range.
        const float lo = knob->minValue, hi = knob->maxValue;
        const float away = knob->getValueNormalized() < 0.5f ? lo + 0.75f * (hi - lo) : lo + 0.25f * (hi - lo);
        m_core->setFloat(row.id, m_panel->toParameter(row, away));
        m_core->refreshGUI();
        flush();
        const wxSize s = knob->GetSize();
        mouse(knob, wxEVT_LEFT_DCLICK, s.GetWidth() / 2, s.GetHeight() / 2);
        for (int i = 0; i < 400 && knob->motionTimer.IsRunning(); ++i)
        {
            wxTimerEvent tick(knob->motionTimer);
            knob->OnTimer(tick);
        }
        knob->motionTimer.Stop();
        flush();
        EXPECT_NEAR(moduleFloat(row.id), fresh, 1e-4f * std::max(1.0f, std::fabs(fresh)))
            << "parameter " << row.id << " after the double click, where a new module holds " << fresh;
    }
}

TEST_P(ModulePanelTest, AModuleChangeShowsOnTheControl)
{
    for (const ovxGuiControl& row : m_panel->rows())
    {
        SCOPED_TRACE(row.xrcName);
        wxWindow* w = m_panel->windowOf(row.xrcName);
        ASSERT_NE(w, nullptr);
        // The module holds nothing for a control that is not live.
        if (!m_panel->isLive(row.xrcName))
            continue;
        switch (row.kind)
        {
        case ovxGuiKind::Value:
        {
            auto* c = static_cast<ovxControl*>(w);
            // A value a quarter or three quarters into the control's range, away from where it is.
            const float lo = c->minValue, hi = c->maxValue;
            const float target = c->getValueNormalized() < 0.5f ? lo + 0.75f * (hi - lo) : lo + 0.25f * (hi - lo);
            const bool handled = m_core->setFloat(row.id, m_panel->toParameter(row, target));
            // The plug-in host's setter takes every id and reports none as handled.
            if (std::string(module()) != "vsthost")
            {
                ASSERT_TRUE(handled);
            }
            const float shown = m_panel->toShown(row, moduleFloat(row.id));
            m_core->refreshGUI();   // as a preset load or automation asks, from any thread
            EXPECT_TRUE(runUntil([&] { return std::fabs(c->getValue() - shown) <= 1e-4f * (hi - lo); }))
                << "shows " << c->getValue() << ", the module's value shows at " << shown;
            break;
        }
        case ovxGuiKind::Whole:
        {
            auto* c = static_cast<ovxControl*>(w);
            // A whole number a quarter or three quarters into the control's range.
            const int lo = static_cast<int>(std::ceil(c->minValue)), hi = static_cast<int>(std::floor(c->maxValue));
            const int target = ovxModuleGui::wholePosition(c) - lo < (hi - lo) / 2 ? lo + 3 * (hi - lo) / 4
                                                                                  : lo + (hi - lo) / 4;
            ASSERT_TRUE(m_core->setInt(row.id, target));
            const int stored = moduleInt(row.id);
            m_core->refreshGUI();
            EXPECT_TRUE(runUntil([&] { return ovxModuleGui::wholePosition(c) == stored; }))
                << "shows " << ovxModuleGui::wholePosition(c) << ", the module holds " << stored;
            break;
        }
        case ovxGuiKind::Inverse:
        {
            const bool wanted = !moduleBool(row.id);
            ASSERT_TRUE(m_core->setBool(row.id, wanted));
            m_core->refreshGUI();
            EXPECT_TRUE(runUntil([&] { return static_cast<ovxPushButton*>(w)->isOn() == !wanted; }));
            break;
        }
        case ovxGuiKind::Selector:
        {
            // Each selection the module takes (here chosen through the panel's own mapping) shows. (A
            // select of a group sharing one parameter chooses at one of its positions only.)
            auto* c = static_cast<ovxControl*>(w);
            int chosen = 0;
            for (int position = static_cast<int>(std::ceil(c->minValue)); position <= static_cast<int>(c->maxValue);
                 ++position)
            {
                if (!m_panel->selectPosition(row, position))
                    continue;
                ++chosen;
                m_core->refreshGUI();
                EXPECT_TRUE(runUntil([&] { return ovxModuleGui::wholePosition(c) == position; })) << position;
            }
            EXPECT_GT(chosen, 0) << "no position chooses anything";
            break;
        }
        case ovxGuiKind::Position:
        case ovxGuiKind::Switch:
        case ovxGuiKind::Select:
        {
            const bool wanted = !moduleBool(row.id);
            ASSERT_TRUE(m_core->setBool(row.id, wanted));
            if (moduleBool(row.id) != wanted)
                break;   // a momentary report
            m_core->refreshGUI();
            if (row.kind != ovxGuiKind::Position)
                EXPECT_TRUE(runUntil([&] { return static_cast<ovxPushButton*>(w)->isOn() == wanted; }));
            else
                EXPECT_TRUE(runUntil([&] {
                    return (ovxModuleGui::wholePosition(static_cast<ovxControl*>(w)) == row.constant) == wanted;
                }));
            break;
        }
        case ovxGuiKind::Choice:
        {
            // Another choice of the same parameter, then this one.
            for (const ovxGuiControl& other : m_panel->rows())
                if (other.kind == ovxGuiKind::Choice && other.id == row.id && other.constant != row.constant)
                {
                    ASSERT_TRUE(m_core->setInt(row.id, other.constant));
                    break;
                }
            m_core->refreshGUI();
            EXPECT_TRUE(runUntil([&] { return !static_cast<ovxPushButton*>(w)->isOn(); }));
            ASSERT_TRUE(m_core->setInt(row.id, row.constant));
            m_core->refreshGUI();
            EXPECT_TRUE(runUntil([&] { return static_cast<ovxPushButton*>(w)->isOn(); }));
            break;
        }
        case ovxGuiKind::Mode:
        {
            // The other mode, then this one.
            for (const bool mode : {row.constant == 0, row.constant != 0})
            {
                ASSERT_TRUE(m_core->setBool(row.id, mode));
                m_core->refreshGUI();
                EXPECT_TRUE(runUntil([&] { return static_cast<ovxPushButton*>(w)->isOn() == (mode == (row.constant != 0)); }));
            }
            break;
        }
        case ovxGuiKind::Trigger:
        {
            // Held down, a trigger is switched off by any reflection. The press is checked before
            // the event loop runs again: pending reflections (the press's own tap may post one) would
            // switch it off at once.
            auto* b = static_cast<ovxPushButton*>(w);
            const wxSize s = b->GetSize();
            flush();
            mouse(b, wxEVT_LEFT_DOWN, s.GetWidth() / 2, s.GetHeight() / 2, true);
            ASSERT_TRUE(b->isOn());
            m_core->refreshGUI();
            EXPECT_TRUE(runUntil([&] { return !b->isOn(); }));
            mouse(b, wxEVT_LEFT_UP, s.GetWidth() / 2, s.GetHeight() / 2);
            break;
        }
        case ovxGuiKind::Meter:
            break;
        }
    }
}

TEST_P(ModulePanelTest, FaceMatchesItsGoldenPicture)
{
    // A needle swings toward its reading tick by tick, so where it is depends on how many ticks have
    // passed: the face is compared with its needles at rest at the bottom of their scales.
    for (const ovxGuiControl& row : m_panel->rows())
        if (auto* needle = dynamic_cast<ovxNeedleDisplay*>(m_panel->windowOf(row.xrcName)))
            needle->setValue(needle->minValue);
    // The displays a panel's poll draws on (tuner dials and strobes) show their pictures at rest.
    for (wxWindow* child : m_panel->GetChildren())
        if (auto* display = dynamic_cast<ovxStaticBitmap*>(child))
            display->dirty = true;
    ovxBitmapPtr face = m_panel->renderSnapshot();
    ASSERT_TRUE(face && face->IsOk());
    // Text is drawn by the toolkit: a pixel here and there may differ with the font version.
    EXPECT_TRUE(ovxMatchesGoldenImage(std::string("panels/") + module(), face->toImage(), {24, 0.01}));
}

INSTANTIATE_TEST_SUITE_P(Panels, ModulePanelTest,
                         ::testing::Combine(::testing::ValuesIn(kPanelModules), ::testing::Bool()), caseName);

// The sheet of every panel as the rack shows it, for review as a picture: one chain holding every
// module with a panel, each panel's snapshot laid under the one before, with its class's name.
class PanelSheetTest : public ovxEditorTest
{
protected:
    // The whole suite runs beside us: wait generously (the conditions end the wait at once).
    static bool runUntil(const std::function<bool()>& condition, int milliseconds = 10000)
    {
        return ovxEditorTest::runUntil(condition, milliseconds);
    }
    std::string options() const override { return "unit_height = 40\r\nqualitymode = false\r\n"; }
    void SetUp() override
    {
        utl_tube_gui::setTintSource(middleTint);
        ovxEditorTest::SetUp();
    }
    void TearDown() override
    {
        ovxEditorTest::TearDown();
        utl_tube_gui::setTintSource({});
    }
};

TEST_F(PanelSheetTest, EveryPanelOnOneSheet)
{
    std::vector<std::pair<std::string, ovxBitmapPtr>> faces;
    for (const char* name : kPanelModules)
    {
        const int at = engine()->getModuleCount();
        engine()->insertModuleLast(stockIndex(name));
        ASSERT_TRUE(runUntil([&] { return panelOf(at) && panelOf(at)->isSetUp(); })) << name;
        flush();
        ovxBitmapPtr face = panelOf(at)->renderSnapshot();
        ASSERT_TRUE(face && face->IsOk()) << name;
        faces.push_back({std::string(name) + "_gui", face});
    }
    const int margin = 12, caption = 16;
    int width = 0, height = margin;
    for (const auto& [name, face] : faces)
    {
        width = std::max(width, face->GetWidth());
        height += caption + face->GetHeight() + margin;
    }
    ovxBitmap sheet(width + 2 * margin, height);
    sheet.fill(wxColour(14, 15, 17), true);
    int y = margin;
    for (const auto& [name, face] : faces)
    {
        sheet.fontSize = 11;
        sheet.fontBold = true;
        sheet.textColour = wxColour(235, 228, 209);
        sheet.drawText(name, margin, y, 1.0f);
        y += caption;
        sheet.copyRectFrom(face.get(), margin, y, face->GetWidth(), face->GetHeight(), 0, 0);
        y += face->GetHeight() + margin;
    }
    const wxString folder = wxString(OVX_TEST_BINARY_DIR) + "/gallery";
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    EXPECT_TRUE(sheet.toImage().SaveFile(folder + "/panels.png", wxBITMAP_TYPE_PNG));
}
}   // namespace
