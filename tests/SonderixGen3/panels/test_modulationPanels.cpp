// What the modulation pedals' panels do beyond their rows: the mode pairs (one bool parameter, one
// button on after every click, reported to the host only by the phaser), the tremolo's waveform
// controls (usable only in the digital mode of a module that is on, never reported), the values
// shown again when the vibrato or the tremolo is switched on or off, and the panels of a module that
// does not answer the mode.
//
// Reports to the host are seen in the engine's trace: a report of an automatable parameter is
// traced as sent, one of a parameter the host cannot automate (the modes, the waveform's steepness)
// as refused; a write without report leaves neither row.

#include "ovxEditorTestSupport.h"

#include "fx_03_gui.h"
#include "fx_tremolo_gui.h"
#include "ovxControl.h"
#include "ovxModuleGui.h"
#include "ovxPushButton.h"
#include "ovxTraceCapture.h"
#include "vibrato_gui.h"

#include <memory>
#include <string>
#include <tuple>
#include <utility>

namespace
{
constexpr int kMode = 185;

// A module that answers every float parameter but the mode, and no bool or int at all.
template <typename tFLOAT, int tQUALITYMODE>
class ModeSilentModule : public ovxEditorTestModule<tFLOAT, tQUALITYMODE>
{
public:
    using ovxEditorTestModule<tFLOAT, tQUALITYMODE>::ovxEditorTestModule;
    OVX_MODULE_CREATE_FUNCTION(ModeSilentModule)
    const char* moduleName() override { return "mode_silent"; }
    bool setParameter(int id, float f, int, bool) override
    {
        if (!answers(id))
            return false;
        m_values[id] = f;
        return true;
    }
    bool getParameter(int id, float* f, int*, bool*) override
    {
        if (!f || !answers(id))
            return false;
        *f = m_values[id];
        return true;
    }

private:
    static bool answers(int id) { return id >= 0 && id < kIds && id != kMode; }
    static constexpr int kIds = 512;
    float m_values[kIds] = {};
};

// In both engine builds (the parameter: the mix-down build).
class ModulationPanelTest : public ovxEditorTest, public ::testing::WithParamInterface<bool>
{
protected:
    std::string options() const override
    {
        return std::string("unit_height = 8\r\nqualitymode = ") + (GetParam() ? "true" : "false") + "\r\n";
    }
    // The whole suite runs beside us: wait generously (the conditions end the wait at once).
    static bool runUntil(const std::function<bool()>& condition, int milliseconds = 10000)
    {
        return ovxEditorTest::runUntil(condition, milliseconds);
    }
    ovxModuleGui* insert(const char* name) { return dynamic_cast<ovxModuleGui*>(insertModulePanel(name)); }
    void switchTo(ovxModuleGui* panel, bool on)
    {
        if (panel->moduleCore()->isActive() != on)
            click(panel->enableButton());
        ASSERT_TRUE(runUntil([&] { return panel->moduleCore()->isActive() == on; }));
    }
    static bool mode(ovxModuleGui* panel)
    {
        bool b = false;
        EXPECT_TRUE(panel->moduleCore()->getBool(kMode, &b));
        return b;
    }
    // The reports to the host the trace holds (sent or refused).
    static int reports(const ovxTraceCapture& traces)
    {
        return traces.count("Sending automation") + traces.count("not automatable");
    }
};

struct ModePair
{
    const char* module;
    const char* on;    // the button that means true
    const char* off;   // its partner
    bool reported;
};
const ModePair kModePairs[] = {
    {"vibrato", "IDS_TUBE", "IDS_DIGITAL", false},
    {"fx_tremolo", "IDS_TUBE", "IDS_DIGITAL", false},
    {"fx_03", "IDS_SINE", "IDS_RAMP", true},
};

TEST_P(ModulationPanelTest, AModePairHoldsOneButtonOnAndWritesItsModeEveryClick)
{
    for (const ModePair& pair : kModePairs)
    {
        SCOPED_TRACE(pair.module);
        ovxModuleGui* panel = insert(pair.module);
        ASSERT_NE(panel, nullptr);
        switchTo(panel, true);
        ovxPushButton* on = panel->button(pair.on);
        ovxPushButton* off = panel->button(pair.off);
        ASSERT_TRUE(on && off);
        // Each click, also on the button that is on already, writes the mode again.
        const struct
        {
            ovxPushButton* button;
            bool mode;
        } clicks[] = {{off, false}, {off, false}, {on, true}, {on, true}};
        for (const auto& c : clicks)
        {
            ovxTraceCapture traces;
            panel->moduleCore()->setBool(kMode, !c.mode);   // so that the click must write
            click(c.button);
            EXPECT_EQ(mode(panel), c.mode);
            EXPECT_TRUE(c.button->isOn());
            EXPECT_NE(on->isOn(), off->isOn());
            EXPECT_EQ(panel->lastTouchedParameter(), kMode);
            EXPECT_EQ(reports(traces) > 0, pair.reported);
        }
    }
}

TEST_P(ModulationPanelTest, TremoloWaveformIsUsableOnlyInTheDigitalModeOfAModuleThatIsOn)
{
    auto* panel = dynamic_cast<fx_tremolo_gui*>(insert("fx_tremolo"));
    ASSERT_NE(panel, nullptr);
    auto usable = [&](const char* name) { return panel->windowOf(name)->IsEnabled(); };
    auto waveformUsable = [&] {
        EXPECT_EQ(usable("IDS_UP"), usable("IDS_DOWN"));
        return usable("IDS_UP");
    };
    // Switched on in tube mode: everything but the waveform.
    switchTo(panel, false);
    panel->moduleCore()->setBool(kMode, true);
    switchTo(panel, true);
    for (const char* name : {"IDS_SPEED", "IDS_DEPTH", "IDS_TUBE", "IDS_DIGITAL"})
        EXPECT_TRUE(usable(name)) << name;
    EXPECT_FALSE(waveformUsable());
    click(panel->button("IDS_DIGITAL"));
    EXPECT_TRUE(waveformUsable());
    click(panel->button("IDS_TUBE"));
    EXPECT_FALSE(waveformUsable());
    // A digital click that reaches the panel of a module that is off switches the mode only; the
    // waveform becomes usable when the module is switched on.
    switchTo(panel, false);
    command(panel, wxEVT_BUTTON, "IDS_DIGITAL");
    flush();
    EXPECT_FALSE(mode(panel));
    EXPECT_FALSE(waveformUsable());
    switchTo(panel, true);
    EXPECT_TRUE(waveformUsable());
    // A preset in tube mode holds it again.
    panel->moduleCore()->setBool(kMode, true);
    panel->reflectGUI(true);
    EXPECT_FALSE(waveformUsable());
    EXPECT_TRUE(panel->button("IDS_TUBE")->isOn());
    EXPECT_FALSE(panel->button("IDS_DIGITAL")->isOn());
}

TEST_P(ModulationPanelTest, TremoloReportsSpeedAndDepthButNotTheWaveform)
{
    auto* panel = insert("fx_tremolo");
    ASSERT_NE(panel, nullptr);
    switchTo(panel, true);
    click(panel->button("IDS_DIGITAL"));
    const struct
    {
        const char* name;
        int id;
        bool reported;
    } cases[] = {{"IDS_SPEED", 167, true}, {"IDS_DEPTH", 166, true}, {"IDS_UP", 187, false}, {"IDS_DOWN", 188, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ovxControl* control = panel->control(c.name);
        ASSERT_NE(control, nullptr);
        ovxTraceCapture traces;
        control->setValue(4.0f);
        control->sendChangeEvent();
        float stored = 0.0f;
        EXPECT_TRUE(panel->moduleCore()->getFloat(c.id, &stored));
        EXPECT_FLOAT_EQ(stored, 4.0f);
        EXPECT_EQ(reports(traces) > 0, c.reported);
    }
}

TEST_P(ModulationPanelTest, SwitchingTheModuleShowsItsValuesAgain)
{
    // A change the panel was not told of shows once the module is switched on or off.
    const std::pair<const char*, int> speeds[] = {{"vibrato", 143}, {"fx_tremolo", 167}};
    for (const auto& [name, speedId] : speeds)
    {
        SCOPED_TRACE(name);
        ovxModuleGui* panel = insert(name);
        ASSERT_NE(panel, nullptr);
        switchTo(panel, true);
        ovxControl* speed = panel->control("IDS_SPEED");
        ASSERT_NE(speed, nullptr);
        for (const float value : {2.5f, 7.5f})
        {
            panel->moduleCore()->setFloat(speedId, value);
            panel->moduleCore()->setBool(kMode, value > 5.0f);
            panel->doEnableDisableAllControls();   // as the editor does on every switch
            EXPECT_FLOAT_EQ(speed->getValue(), value);
            EXPECT_EQ(panel->button("IDS_TUBE")->isOn(), value > 5.0f);
            EXPECT_EQ(panel->button("IDS_DIGITAL")->isOn(), value <= 5.0f);
        }
    }
}

TEST_P(ModulationPanelTest, AModuleThatDoesNotAnswerTheModeShowsTheFirstMode)
{
    engine()->getModuleCoreList()->push_back(
        MODULE_CORE_INFO("mode_silent", OVX_CATEGORY_STOMPBOXES, THE_MODULE_ALLOCATORS(ModeSilentModule), true));
    ovxModulePanel* host = insertModulePanel("mode_silent");
    ASSERT_NE(host, nullptr);
    Sn_miscCoreAccess* core = host->moduleCore();
    if (!core->isActive())
        click(host->enableButton());
    ASSERT_TRUE(runUntil([&] { return core->isActive(); }));
    const struct
    {
        std::function<ovxModuleGui*()> make;
        const char* on;
        const char* off;
    } cases[] = {
        {[&] { return new vibrato_gui(host->GetParent(), core, engine(), wxPoint(0, 0)); }, "IDS_TUBE", "IDS_DIGITAL"},
        {[&] { return new fx_tremolo_gui(host->GetParent(), core, engine(), wxPoint(0, 0)); }, "IDS_TUBE", "IDS_DIGITAL"},
        {[&] { return new fx_03_gui(host->GetParent(), core, engine(), wxPoint(0, 0)); }, "IDS_SINE", "IDS_RAMP"},
    };
    for (const auto& c : cases)
    {
        ovxModuleGui* panel = c.make();
        ASSERT_TRUE(panel->setUpPanel());
        SCOPED_TRACE(panel->xrcPanelName().ToStdString());
        flush();
        EXPECT_TRUE(panel->button(c.on)->isOn());
        EXPECT_FALSE(panel->button(c.off)->isOn());
        // The pair is not live: the module has no mode to set.
        for (const char* name : {c.on, c.off})
        {
            EXPECT_FALSE(panel->isLive(name)) << name;
            EXPECT_FALSE(panel->windowOf(name)->IsEnabled()) << name;
        }
        // The tremolo's waveform, live, stays held: the module counts as in tube mode.
        if (dynamic_cast<fx_tremolo_gui*>(panel))
            for (const char* name : {"IDS_UP", "IDS_DOWN"})
            {
                EXPECT_TRUE(panel->isLive(name)) << name;
                EXPECT_FALSE(panel->windowOf(name)->IsEnabled()) << name;
            }
        panel->Destroy();
        flush();
    }
}

TEST_P(ModulationPanelTest, OnlyTheFlangerHasASecondMix)
{
    const struct
    {
        const char* module;
        int mix2;   // 0: none
    } cases[] = {{"chorus", 0}, {"flanger", 203}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.module);
        ovxModuleGui* panel = insert(c.module);
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(panel->windowOf("IDS_MIX"), nullptr);
        EXPECT_EQ(panel->FindWindow(wxXmlResource::GetXRCID("IDS_MIX2")) != nullptr, c.mix2 != 0);
        if (c.mix2 == 0)
            continue;
        switchTo(panel, true);
        // Each mix its own voice: 141 and 203.
        for (const auto& [name, id, value] : {std::tuple{"IDS_MIX", 141, 30.0f}, std::tuple{"IDS_MIX2", 203, 70.0f}})
        {
            ovxControl* mix = panel->control(name);
            ASSERT_NE(mix, nullptr);
            mix->setValue(value);
            mix->sendChangeEvent();
            float stored = 0.0f;
            EXPECT_TRUE(panel->moduleCore()->getFloat(id, &stored));
            EXPECT_FLOAT_EQ(stored, value) << name;
        }
        float first = 0.0f;
        panel->moduleCore()->getFloat(141, &first);
        EXPECT_FLOAT_EQ(first, 30.0f);
    }
}
// The phaser's sweep ends: the stages' coefficient comes from the setting over half the rate, so an
// end set to F turns the stages 90 degrees at rate / pi x atan(2 F / rate), some 0.64 of F (measured
// from the notches of noise through the phaser at 44.1 kHz: 95.6 Hz for 150, 63.8 for 100, 953.2 for
// 1500, 1269.1 for 2000; at 96 kHz 954.5 for 1500 and 1272.3 for 2000). The tips show that.
TEST(PhaserSweepTip, ShowsTheFrequencyTheStagesTurnAt)
{
    const struct
    {
        const char* end;
        float setting;
        double rate;
        const char* tip;
    } cases[] = {
        {"From", 150.0f, 44100.0, "From: 95 Hz"},   {"From", 100.0f, 44100.0, "From: 64 Hz"},
        {"From", 500.0f, 44100.0, "From: 318 Hz"},  {"To", 200.0f, 44100.0, "To: 127 Hz"},
        {"To", 1500.0f, 44100.0, "To: 953 Hz"},     {"To", 2000.0f, 44100.0, "To: 1270 Hz"},
        {"To", 1500.0f, 48000.0, "To: 954 Hz"},     {"To", 2000.0f, 96000.0, "To: 1273 Hz"},
        // The mix-down engine runs the stages at four times the host's rate.
        {"From", 150.0f, 176400.0, "From: 95 Hz"},  {"To", 2000.0f, 176400.0, "To: 1273 Hz"},
        // No rate known yet: the setting.
        {"From", 150.0f, 0.0, "From: 150 Hz"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.end) + " " + std::to_string(c.setting) + " at " + std::to_string(c.rate));
        EXPECT_EQ(fx_03_gui::sweepEndTip(c.end, c.setting, c.rate), wxString(c.tip));
    }
}

// Turning an end shows its tip at once, a reflection keeps the tips of what the module holds; the
// settings chosen turn the stages at the same whole hertz at every rate the engines run at.
TEST_P(ModulationPanelTest, PhaserSweepEndsShowWhereTheSweepTurns)
{
    ovxModuleGui* panel = insert("fx_03");
    ASSERT_NE(panel, nullptr);
    switchTo(panel, true);
    ovxControl* from = panel->control("IDS_FROM_FREQ");
    ovxControl* to = panel->control("IDS_TO_FREQ");
    ASSERT_TRUE(from && to);
    const struct
    {
        ovxControl* control;
        int id;
        float value;
        const char* tip;
    } turns[] = {{from, 29, 150.0f, "From: 95 Hz"}, {to, 30, 500.0f, "To: 318 Hz"}, {from, 29, 100.0f, "From: 64 Hz"}};
    for (const auto& t : turns)
    {
        SCOPED_TRACE(t.tip);
        t.control->setValue(t.value);
        t.control->sendChangeEvent();
        float stored = 0.0f;
        EXPECT_TRUE(panel->moduleCore()->getFloat(t.id, &stored));
        EXPECT_FLOAT_EQ(stored, t.value);
        EXPECT_EQ(t.control->toolTipFormat, wxString(t.tip));
    }
    ASSERT_TRUE(panel->moduleCore()->setFloat(29, 500.0f));
    ASSERT_TRUE(panel->moduleCore()->setFloat(30, 200.0f));
    panel->reflectGUI(true);
    EXPECT_EQ(from->toolTipFormat, wxString("From: 318 Hz"));
    EXPECT_EQ(to->toolTipFormat, wxString("To: 127 Hz"));
}

INSTANTIATE_TEST_SUITE_P(Builds, ModulationPanelTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "quality" : "realtime"; });
}   // namespace
