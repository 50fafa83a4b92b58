// The panels that open the filter editor, in both engine builds: the modules' attach operations
// (which record and live filter each index gives, with which flags; other indexes and other windows
// do nothing), the eight-band filter's reset and tweak buttons and its band tips, and the reverbs'
// character buttons, each editor driven through its modal loop.

#include "ovxEditorTestSupport.h"

#include "TweakModuleGenfilter.h"
#include "fx_02.h"
#include "fx_gr8.h"
#include "fx_gr8_gui.h"
#include "ovxControl.h"
#include "ovxModuleGui.h"
#include "ovxPushButton.h"
#include "ovxSlider.h"
#include "reverb_2.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>

#include <cmath>

namespace
{
class FilterPanelTest : public ovxEditorTest, public ::testing::WithParamInterface<bool>
{
protected:
    // The whole suite runs beside us: wait generously (the conditions end the wait at once).
    static bool runUntil(const std::function<bool()>& condition, int milliseconds = 10000)
    {
        return ovxEditorTest::runUntil(condition, milliseconds);
    }
    static bool qualityBuild() { return GetParam(); }
    std::string options() const override
    {
        return std::string("unit_height = 8\r\nqualitymode = ") + (qualityBuild() ? "true" : "false") + "\r\n";
    }

    ovxModuleGui* insert(const char* name)
    {
        const int index = stockIndex(name);
        EXPECT_GE(index, 0) << name;
        const int at = engine()->getModuleCount();
        engine()->insertModuleLast(index);
        EXPECT_TRUE(runUntil([&] { return panelOf(at) && panelOf(at)->isSetUp(); }));
        flush();
        auto* panel = dynamic_cast<ovxModuleGui*>(panelOf(at));
        if (panel && !panel->moduleCore()->isActive() && panel->enableButton())
            click(panel->enableButton());
        EXPECT_TRUE(runUntil([&] { return panel && panel->moduleCore()->isActive(); }));
        return panel;
    }

    // The module's record n and the live filter that applies it, whatever its build.
    struct Target
    {
        const ovxcFilterRecord* record;
        const void* filter;
    };
    template <template <typename, int> class tMODULE>
    static Target reverbTarget(Sn_miscCoreAccess* core, int n)
    {
        if (auto* m = dynamic_cast<tMODULE<float, 0>*>(core))
            return {&m->presetBlock().reverb.character[n], &m->reverb().character(n)};
        auto* m = dynamic_cast<tMODULE<double, 1>*>(core);
        return {&m->presetBlock().reverb.character[n], &m->reverb().character(n)};
    }
    static Target target(const char* module, Sn_miscCoreAccess* core, int n)
    {
        if (wxStrcmp(module, "fx_gr8") == 0)
        {
            if (auto* m = dynamic_cast<fx_gr8<float, 0>*>(core))
                return {&m->presetBlock().band[n], &m->filter(n)};
            auto* m = dynamic_cast<fx_gr8<double, 1>*>(core);
            return {&m->presetBlock().band[n], &m->filter(n)};
        }
        if (wxStrcmp(module, "fx_02") == 0)
            return reverbTarget<fx_02>(core, n);
        return reverbTarget<reverb_2>(core, n);
    }
    const void* attachedFilter(const TweakModuleGenfilter& d) const
    {
        // The editor holds the filter of the engine's build only.
        EXPECT_EQ(qualityBuild() ? static_cast<const void*>(d.floatFilters) : static_cast<const void*>(d.doubleFilters),
                  nullptr);
        return qualityBuild() ? static_cast<const void*>(d.doubleFilters) : static_cast<const void*>(d.floatFilters);
    }

    // Clicks the panel's button; the editor it opens gets `action` and is closed with "Done" or,
    // without done, with its close box.
    void openEditor(ovxModuleGui* panel, const char* button, const std::function<void(TweakModuleGenfilter*)>& action,
                    bool done = true)
    {
        auto* b = dynamic_cast<ovxPushButton*>(panel->FindWindow(wxXmlResource::GetXRCID(button)));
        ASSERT_NE(b, nullptr) << button;
        ModalDriver driver([&](wxDialog* shown) {
            auto* d = as<TweakModuleGenfilter>(shown);
            EXPECT_NE(d, nullptr) << "the editor did not open";
            if (d)
                action(d);
            if (!done)
            {
                shown->Close();
                return;
            }
            wxWindow* doneButton = shown->FindWindow(TweakModuleGenfilter::ID_DONE);
            wxCommandEvent event(wxEVT_BUTTON, TweakModuleGenfilter::ID_DONE);
            event.SetEventObject(doneButton);
            doneButton->GetEventHandler()->ProcessEvent(event);
        });
        click(b);
        EXPECT_TRUE(runUntil([&] { return driver.handled == 1; })) << button << " opened no dialog";
        flush();
    }


    static double frequencyOf(const void* filter, bool quality)
    {
        return quality ? static_cast<const ovxcGenfilter<double, 1>*>(filter)->frequency
                       : static_cast<const ovxcGenfilter<float, 0>*>(filter)->frequency;
    }
    static double qOf(const void* filter, bool quality)
    {
        return quality ? static_cast<const ovxcGenfilter<double, 1>*>(filter)->q
                       : static_cast<const ovxcGenfilter<float, 0>*>(filter)->q;
    }
};

std::string buildName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "quality" : "realtime";
}

TEST_P(FilterPanelTest, ModulesAttachTheirRecordAndLiveFilterForTheirIndexesOnly)
{
    struct Case
    {
        const char* module;
        int filters;
        int flags;
    };
    const Case cases[] = {{"fx_gr8", 8, 0x20002}, {"fx_02", 3, 0}, {"reverb_2", 3, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.module);
        ovxModuleGui* panel = insert(c.module);
        ASSERT_NE(panel, nullptr);
        Sn_miscCoreAccess* core = panel->moduleCore();
        for (int n : {-1000, -1, 0, 1, c.filters - 1, c.filters, 1000})
        {
            SCOPED_TRACE(n);
            TweakModuleGenfilter d(panel, wxID_ANY, "Tweak", wxDefaultPosition, TweakModuleGenfilter::kSize,
                                   TweakModuleGenfilter::kStyle);
            const bool inRange = n >= 0 && n < c.filters;
            EXPECT_EQ(core->attachFilterEditor(&d, n), inRange ? static_cast<wxWindow*>(&d) : nullptr);
            if (!inRange)
            {
                EXPECT_EQ(d.filterRecord, nullptr);
                EXPECT_EQ(d.floatFilters, nullptr);
                EXPECT_EQ(d.doubleFilters, nullptr);
                continue;
            }
            const Target t = target(c.module, core, n);
            EXPECT_EQ(d.filterRecord, t.record);
            EXPECT_EQ(attachedFilter(d), t.filter);
            EXPECT_EQ(d.filterCount, 1);
            EXPECT_EQ(d.editFlags, c.flags);
            EXPECT_EQ(d.frequencySlider->getValue(), t.record->frequency);
        }
        // A window that is not the editor is left alone.
        EXPECT_EQ(core->attachFilterEditor(panel, 0), nullptr);
        EXPECT_EQ(core->attachFilterEditor(nullptr, 0), nullptr);
    }
}

TEST_P(FilterPanelTest, TweakEditsTheBandsFilterLiveAndTheBandsTipFollows)
{
    ovxModuleGui* panel = insert("fx_gr8");
    ASSERT_NE(panel, nullptr);
    Sn_miscCoreAccess* core = panel->moduleCore();
    ASSERT_TRUE(core->setFloat(65, 6.0f));
    const Target band3 = target("fx_gr8", core, 2);
    wxString title;
    float gainShown = 0.0f;
    bool gainEnabled = true;
    wxString gainMark, footnote;
    openEditor(panel, "IDS_TWEAK3", [&](TweakModuleGenfilter* d) {
        title = d->GetTitle();
        EXPECT_EQ(d->filterRecord, band3.record);
        gainShown = d->bandGainSlider->getValue();
        gainEnabled = d->bandGainSlider->IsEnabled();
        gainMark = d->bandGainMark->GetLabel();
        footnote = d->footnoteText->GetLabel();
        dragSlider(d->frequencySlider, 0.5f);
        dragSlider(d->qSlider, 0.5f);
    });
    EXPECT_EQ(title, "Tweak");
    // The band's gain is the knob's: shown, not editable, marked.
    EXPECT_EQ(gainShown, 6.0f);
    EXPECT_FALSE(gainEnabled);
    EXPECT_EQ(gainMark, " *");
    EXPECT_EQ(footnote, "* Through controller");
    // The record and the live filter took the edits; the module reports the new frequency.
    const float frequency = band3.record->frequency;
    EXPECT_NEAR(frequency, 949.5f, 0.05f);
    EXPECT_NEAR(frequencyOf(band3.filter, qualityBuild()), frequency, 1e-3);
    EXPECT_NEAR(qOf(band3.filter, qualityBuild()), 1.28, 0.005);
    float reported = 0.0f;
    EXPECT_TRUE(core->getFloat(64, &reported));
    EXPECT_EQ(reported, frequency);
    // The panel showed the module again: band 3's tip has the new frequency; the value tip stays
    // down until the user points.
    EXPECT_EQ(panel->control("IDS_DB3")->toolTipFormat, fx_gr8_gui::bandTip(6.0f, frequency));
    EXPECT_EQ(ovxControl::valueTipOwner(), nullptr);
    // The gains were not touched.
    EXPECT_EQ(band3.record->gainDb, 6.0f);

    // Closed with the close box: kept all the same, and shown.
    float p = 0.0f;
    openEditor(
        panel, "IDS_TWEAK3", [&](TweakModuleGenfilter* d) { p = dragSlider(d->frequencySlider, 0.75f); }, false);
    // Three quarters of the travel is 4424.8 Hz; the pixel reached lies near it.
    EXPECT_NEAR(p, 0.75f, 0.003f);
    EXPECT_NEAR(band3.record->frequency, 1.0 + 19999.0 * std::expm1(6.0 * p) / std::expm1(6.0), 0.05);
    EXPECT_NEAR(frequencyOf(band3.filter, qualityBuild()), band3.record->frequency, 1e-2);
    EXPECT_EQ(panel->control("IDS_DB3")->toolTipFormat, fx_gr8_gui::bandTip(6.0f, band3.record->frequency));
}

// A program change can take the module away while its editor is open: the edits made after that go
// nowhere (the record and the filters went with the module), and the panel goes once the editor has
// closed.
TEST_P(FilterPanelTest, EditsAfterTheModuleLeftGoNowhere)
{
    ovxModuleGui* panel = insert("fx_gr8");
    ASSERT_NE(panel, nullptr);
    Sn_miscCoreAccess* core = panel->moduleCore();
    openEditor(panel, "IDS_TWEAK2", [&](TweakModuleGenfilter* d) {
        engine()->deleteModule(core);
        EXPECT_EQ(panel->moduleCore(), nullptr);
        dragSlider(d->frequencySlider, 0.25f);
        dragSlider(d->overallGainSlider, 0.75f);
        d->typeChoice->SetSelection(3);
        wxCommandEvent choose(wxEVT_CHOICE, TweakModuleGenfilter::ID_FILTER_TYPE);
        choose.SetEventObject(d->typeChoice);
        choose.SetInt(3);
        d->typeChoice->GetEventHandler()->ProcessEvent(choose);
    });
    EXPECT_EQ(engine()->getModuleCount(), 0);
    EXPECT_TRUE(runUntil([&] { return panelOf(0) == nullptr; }));
}

// A character filter whose record is off (a preset may hold one) is the neutral default until the
// editor gives it a type: then it takes the whole record at the module's rate, as a preparation would.
TEST_P(FilterPanelTest, ATypeGivenToAnOffFilterTakesTheRecordAtTheModulesRate)
{
    ovxModuleGui* panel = insert("fx_02");
    ASSERT_NE(panel, nullptr);
    Sn_miscCoreAccess* core = panel->moduleCore();
    const Target t = target("fx_02", core, 0);
    auto* record = const_cast<ovxcFilterRecord*>(t.record);
    record->type = OVX_FILTER_OFF;
    record->frequency = 2500.0f;
    core->lockEngine();
    core->unprepare();
    core->prepare();
    core->unlockEngine();
    ASSERT_EQ(frequencyOf(t.filter, qualityBuild()), 1000.0) << "an off record gives the neutral default";

    openEditor(panel, "IDS_CHAR1", [&](TweakModuleGenfilter* d) {
        d->typeChoice->SetSelection(0);   // "Eq"
        wxCommandEvent choose(wxEVT_CHOICE, TweakModuleGenfilter::ID_FILTER_TYPE);
        choose.SetEventObject(d->typeChoice);
        choose.SetInt(0);
        d->typeChoice->GetEventHandler()->ProcessEvent(choose);
    });
    EXPECT_EQ(record->type, OVX_FILTER_EQUALIZER);
    EXPECT_NEAR(frequencyOf(t.filter, qualityBuild()), 2500.0, 1e-3);
    const double rate = qualityBuild() ? static_cast<const ovxcGenfilter<double, 1>*>(t.filter)->sampleRate
                                       : static_cast<const ovxcGenfilter<float, 0>*>(t.filter)->sampleRate;
    EXPECT_EQ(rate, core->getHostSampleRate());
}

TEST_P(FilterPanelTest, GainKnobsResetsAndReflectionSetTheBandTips)
{
    EXPECT_EQ(fx_gr8_gui::bandTip(6.0f, 250.0f), "6.0 dB (250 Hz)");
    EXPECT_EQ(fx_gr8_gui::bandTip(-12.0f, 80.0f), "-12.0 dB (80 Hz)");

    ovxModuleGui* panel = insert("fx_gr8");
    ASSERT_NE(panel, nullptr);
    Sn_miscCoreAccess* core = panel->moduleCore();
    auto gain = [&](int id) {
        float f = 0.0f;
        EXPECT_TRUE(core->getFloat(id, &f));
        return f;
    };

    // A preset or automation: every band's tip, without popping the value tip.
    ASSERT_TRUE(core->setFloat(16, 6.0f));   // band 2 sits at 250 Hz
    ovxControl::hideValueTip();
    core->refreshGUI();
    ASSERT_TRUE(runUntil([&] { return panel->control("IDS_DB2")->getValue() == 6.0f; }));
    EXPECT_EQ(panel->control("IDS_DB2")->toolTipFormat, "6.0 dB (250 Hz)");
    EXPECT_EQ(panel->control("IDS_DB8")->toolTipFormat, "0.0 dB (6200 Hz)");
    EXPECT_EQ(ovxControl::valueTipOwner(), nullptr);

    // Band 5 (1000 Hz) turned with Ctrl held: whole gains, and its tip at once.
    const auto previous = ovxControl::setKeyQuery([](int key) { return key == WXK_CONTROL; });
    ovxControl* db5 = panel->control("IDS_DB5");
    db5->setValue(-3.6f);
    db5->sendChangeEvent();
    // Checked before the event loop runs: another program's window taking the focus (tests run
    // side by side on one display) hides the tip as it should.
    EXPECT_EQ(ovxControl::valueTipOwner(), db5);
    ovxControl::setKeyQuery(previous);
    flush();
    EXPECT_EQ(gain(84), -4.0f);
    EXPECT_EQ(panel->lastTouchedParameter(), 84);
    EXPECT_EQ(db5->toolTipFormat, "-4.0 dB (1000 Hz)");
    ovxControl::hideValueTip();

    // Reset of band 3: 0 dB in the module, every band shown again.
    ASSERT_TRUE(core->setFloat(65, 9.0f));
    ASSERT_TRUE(core->setFloat(102, -5.0f));   // behind the panel's back
    click(panel->FindWindow(wxXmlResource::GetXRCID("IDS_RESET3")));
    EXPECT_EQ(gain(65), 0.0f);
    EXPECT_EQ(panel->lastTouchedParameter(), 65);
    EXPECT_EQ(panel->control("IDS_DB3")->getValue(), 0.0f);
    EXPECT_EQ(panel->control("IDS_DB8")->getValue(), -5.0f);
    EXPECT_EQ(panel->control("IDS_DB8")->toolTipFormat, "-5.0 dB (6200 Hz)");
    EXPECT_EQ(ovxControl::valueTipOwner(), nullptr);

    // With the module switched off, all 24 controls are disabled.
    click(panel->enableButton());
    ASSERT_TRUE(runUntil([&] { return !core->isActive(); }));
    for (const char* stem : {"IDS_DB", "IDS_RESET", "IDS_TWEAK"})
        for (int n = 1; n <= 8; ++n)
        {
            const wxString name = wxString::Format("%s%d", stem, n);
            wxWindow* w = panel->FindWindow(wxXmlResource::GetXRCID(name));
            ASSERT_NE(w, nullptr) << name;
            EXPECT_FALSE(w->IsEnabled()) << name;
        }
}

TEST_P(FilterPanelTest, CharacterButtonsEditTheReverbsCharacterFilters)
{
    for (const char* module : {"fx_02", "reverb_2"})
    {
        SCOPED_TRACE(module);
        ovxModuleGui* panel = insert(module);
        ASSERT_NE(panel, nullptr);
        Sn_miscCoreAccess* core = panel->moduleCore();
        for (int n = 1; n <= 3; ++n)
        {
            SCOPED_TRACE(n);
            const Target t = target(module, core, n - 1);
            // Behind the panel's back: the editor leaves the panel as it was.
            panel->setLastTouchedParameter(-1);
            ASSERT_TRUE(core->setFloat(24, 1200.0f + float(n)));
            const float lengthShown = panel->control("IDS_LENGTH")->getValue();
            wxString title;
            int flags = -1;
            openEditor(panel, wxString::Format("IDS_CHAR%d", n).c_str(), [&](TweakModuleGenfilter* d) {
                title = d->GetTitle();
                flags = d->editFlags;
                EXPECT_EQ(d->filterRecord, t.record);
                EXPECT_TRUE(d->bandGainSlider->IsEnabled() ||
                            t.record->type == OVX_FILTER_LOW_PASS || t.record->type == OVX_FILTER_HIGH_PASS);
                dragSlider(d->qSlider, 0.5f);
            });
            EXPECT_EQ(title, wxString::Format("Character %d", n));
            EXPECT_EQ(flags, 0);
            EXPECT_NEAR(t.record->q, 1.28f, 0.005f);
            EXPECT_NEAR(qOf(t.filter, qualityBuild()), t.record->q, 1e-6);
            // Nothing written, nothing shown again.
            EXPECT_EQ(panel->lastTouchedParameter(), -1);
            EXPECT_EQ(panel->control("IDS_LENGTH")->getValue(), lengthShown);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, FilterPanelTest, ::testing::Bool(), buildName);
}   // namespace
