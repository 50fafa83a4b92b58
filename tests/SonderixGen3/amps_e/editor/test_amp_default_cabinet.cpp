// The road of a numbered amp's default cabinet, end to end: the amp inserted into the chain (last,
// as the module chooser does, or after a module, as a panel's menu posts it to the editor), the
// engine asking the editor for the amp's cabinet, the editor's handler putting a cabinet convolver
// after the amp, and the convolver loading "Default 4x12.ewav" from the shipped impulses; then the
// chain plays. In both engines; with the option off no cabinet follows.

#include "ovxEditorTestSupport.h"

#include "convolver.h"

#include <wx/xrc/xmlres.h>

#include <cmath>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const char* const kAmps[] = {"amp_01", "amp_03", "amp_04", "amp_05"};

// The editor fixture with the option "auto select cabs" as the parameter says, in the real-time or
// the mix-down engine, and the shipped impulses in its installation folder.
class AmpCabinetTest : public ovxEditorTest, public ::testing::WithParamInterface<std::tuple<bool, bool>>
{
protected:
    bool mixdown() const { return std::get<0>(GetParam()); }
    bool autoCabinets() const { return std::get<1>(GetParam()); }

    std::string options() const override
    {
        return std::string("unit_height = 8\r\nqualitymode = ") + (mixdown() ? "true" : "false") +
               "\r\nauto select cabs = " + (autoCabinets() ? "true" : "false") + "\r\n";
    }

    void SetUp() override
    {
        ovxEditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const wxString impulses = wxString(OVX_SHIPPED_DATA_DIR) + "/impulses";
        ASSERT_EQ(symlink(impulses.utf8_str().data(), file("impulses").utf8_str().data()), 0);
    }

    bool chainIs(const std::vector<std::string>& names) const
    {
        if (engine()->getModuleCount() != static_cast<int>(names.size()))
            return false;
        for (std::size_t i = 0; i < names.size(); ++i)
        {
            ovxModulePanel* panel = panelOf(static_cast<int>(i));
            if (panel == nullptr || !panel->isSetUp() || names[i] != panel->moduleCore()->moduleName())
                return false;
        }
        return true;
    }

    // The cabinet at `at` holds the default impulse, loaded from the file.
    void expectDefaultCabinetAt(int at) const
    {
        Sn_miscCoreAccess* cabinet = panelOf(at)->moduleCore();
        wxString name;
        ASSERT_TRUE(cabinet->getString(OVX_PARAM_IMPULSE_NAME, &name));
        EXPECT_EQ(name, "Default 4x12.ewav");
        bool relative = false;
        ASSERT_TRUE(cabinet->getBool(OVX_PARAM_IMPULSE_RELATIVE, &relative));
        EXPECT_TRUE(relative);
        const bool loaded = mixdown() ? dynamic_cast<convolver<double, 1>*>(cabinet)->impulse() != nullptr
                                      : dynamic_cast<convolver<float, 0>*>(cabinet)->impulse() != nullptr;
        EXPECT_TRUE(loaded) << "the impulse file was not loaded";
    }

    // A plucked string through the whole chain: finite, and not silent.
    void expectTheChainPlays()
    {
        constexpr int kFrames = 256;
        std::vector<float> l(kFrames), r(kFrames);
        double energy = 0.0;
        for (int block = 0; block < 60; ++block)
        {
            for (int i = 0; i < kFrames; ++i)
            {
                const int n = block * kFrames + i;
                l[i] = r[i] = n < 4800 ? static_cast<float>(0.4 * std::sin(n * 0.0144) * std::exp(-n / 3000.0)) : 0.0f;
            }
            float* io[2] = {l.data(), r.data()};
            engine()->processReplacing(io, io, kFrames);
            for (int i = 0; i < kFrames; ++i)
            {
                ASSERT_TRUE(std::isfinite(l[i])) << "block " << block << ", sample " << i;
                energy += double(l[i]) * l[i];
            }
        }
        EXPECT_GT(energy, 1e-6);
    }
};
}  // namespace

TEST_P(AmpCabinetTest, AnAmpInsertedLastArrivesWithItsDefaultCabinet)
{
    for (const char* amp : kAmps)
    {
        SCOPED_TRACE(amp);
        ASSERT_TRUE(engine()->loadEmptyPreset());
        ASSERT_TRUE(runUntil([&] { return chainIs({}); }));
        engine()->insertModuleLast(stockIndex(amp));
        if (!autoCabinets())
        {
            ASSERT_TRUE(runUntil([&] { return chainIs({amp}); }));
            flush();
            EXPECT_TRUE(chainIs({amp})) << "no cabinet without the option";
            continue;
        }
        ASSERT_TRUE(runUntil([&] { return chainIs({amp, "convolver"}); }, 10000));
        expectDefaultCabinetAt(1);
        expectTheChainPlays();
    }
}

// Inserted after a module from that module's menu (the command the panel posts to the editor): the
// cabinet follows the amp, not the end of the chain; a second amp finds the chain's cabinet there.
// With the option off the amp comes alone.
TEST_P(AmpCabinetTest, AnAmpInsertedFromAPanelGetsItsCabinetRightAfterIt)
{
    ASSERT_TRUE(engine()->loadEmptyPreset());
    ASSERT_NE(insertModulePanel("test_gain"), nullptr);
    ASSERT_NE(insertModulePanel("test_gain"), nullptr);
    wxCommandEvent event(wxEVT_COMMAND_MENU_SELECTED, wxXmlResource::GetXRCID("IDS_INSERT_MODULE_AFTER_BY_MODULECORE_WITH_ID"));
    event.SetClientData(panelOf(0)->moduleCore());
    event.SetInt(stockIndex("amp_03"));
    editor()->GetEventHandler()->ProcessEvent(event);
    if (!autoCabinets())
    {
        ASSERT_TRUE(runUntil([&] { return chainIs({"test_gain", "amp_03", "test_gain"}); }, 10000));
        flush();
        EXPECT_TRUE(chainIs({"test_gain", "amp_03", "test_gain"}));
        return;
    }
    ASSERT_TRUE(runUntil([&] { return chainIs({"test_gain", "amp_03", "convolver", "test_gain"}); }, 10000));
    expectDefaultCabinetAt(2);
    expectTheChainPlays();

    engine()->insertModuleLast(stockIndex("amp_05"));
    ASSERT_TRUE(runUntil([&] { return chainIs({"test_gain", "amp_03", "convolver", "test_gain", "amp_05"}); }));
    flush();
    EXPECT_EQ(engine()->getModuleCount(), 5);
}

INSTANTIATE_TEST_SUITE_P(Engines, AmpCabinetTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Mixdown" : "Realtime") +
                                    (std::get<1>(info.param) ? "AutoCabinets" : "NoAutoCabinets");
                         });
