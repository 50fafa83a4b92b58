// What single panels do beyond their table: the wah's amount per mode, the compressor's gain
// reduction bar and the noise gate's meters (polled only while the panel is shown), the impulse
// panels' file lists and Load, and the speaker model's buttons.

#include "ovxPanelTestSupport.h"

#include "convolver.h"
#include "convolver_gui.h"
#include "fx_noisegate_gui.h"
#include "ovxControl.h"
#include "ovxDropDown.h"
#include "ovxFileSelector.h"
#include "ovxImpulsePanel.h"
#include "ovxModuleGui.h"
#include "ovxPushButton.h"
#include "reverb_3.h"
#include "reverb_3_gui.h"
#include "speaker_01_gui.h"

#include <wx/dir.h>
#include <wx/ffile.h>

namespace
{
class PanelBehaviourTest : public ovxPanelTest
{
protected:
    static void touch(const wxString& path)
    {
        wxFileName::Mkdir(wxFileName(path).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        wxFFile f(path, "w");
    }
};

// The value a handler sends for a control holding a value: mirrored when inverted, whole (rounded down
// within its bounds) while integer-locked or while Ctrl is held; the position switches always whole.
TEST_F(PanelBehaviourTest, HandlersReadTheControlsValueByTheIntegerAndMirrorRules)
{
    struct Case
    {
        float min, max, value;
        bool locked, ctrl;
        float sent;
        int position;
    };
    const Case cases[] = {
        {0, 10, 3.7f, false, false, 3.7f, 3},   {0, 10, 3.7f, false, true, 3.0f, 3},
        {0, 10, 10.6f, false, true, 10.0f, 10}, {0.5f, 4.5f, 0.7f, true, false, 1.0f, 1},
        {0.5f, 4.5f, 4.9f, true, false, 4.0f, 4}, {-3, 3, -2.5f, true, false, -3.0f, -3},
        {10, 0, 2.5f, false, false, 7.5f, 7},   {10, 0, 2.5f, false, true, 8.0f, 8},
    };
    auto* host = new wxPanel(editor());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " at " << c.value << (c.ctrl ? " with Ctrl" : ""));
        bool ctrl = c.ctrl;
        const auto previous = ovxControl::setKeyQuery([&](int key) { return key == WXK_CONTROL && ctrl; });
        auto* control = new ovxControl(host, wxID_ANY);
        control->setMin(c.min);
        control->setMax(c.max);
        control->integerLocked = c.locked;
        control->value = c.value;   // what the control holds (the mirror of its value when inverted)
        EXPECT_FLOAT_EQ(ovxModulePanel::controlValue(control), c.sent);
        EXPECT_EQ(ovxModuleGui::wholePosition(control), c.position);
        ovxControl::setKeyQuery(previous);
        control->Destroy();
    }
    host->Destroy();
}

TEST_F(PanelBehaviourTest, WahShowsTheAmountOfTheChosenMode)
{
    auto* panel = insert<ovxModuleGui>("wah");
    ASSERT_NE(panel, nullptr);
    switchOn(panel);
    ovxControl* amount = panel->control("IDS_AMOUNT");
    ASSERT_NE(amount, nullptr);
    // Each mode keeps its own amount: 3 for the automatic mode, 8 for the smart one.
    click(panel->button("IDS_TYPE_AUTO"));
    amount->setValue(3.0f);
    amount->sendChangeEvent();
    click(panel->button("IDS_TYPE_SMART"));
    amount->setValue(8.0f);
    amount->sendChangeEvent();
    click(panel->button("IDS_TYPE_AUTO"));
    EXPECT_FLOAT_EQ(amount->getValue(), 3.0f);
    click(panel->button("IDS_TYPE_SMART"));
    EXPECT_FLOAT_EQ(amount->getValue(), 8.0f);
    // A mode outside the four shows no mode button on.
    panel->moduleCore()->setInt(185, 7);
    panel->reflectGUI(true);
    int on = 0;
    for (const char* name : {"IDS_TYPE_BPM", "IDS_TYPE_MIDI", "IDS_TYPE_SMART", "IDS_TYPE_AUTO"})
        on += panel->button(name)->isOn() ? 1 : 0;
    EXPECT_LE(on, 1);
}

TEST_F(PanelBehaviourTest, CompressorBarPollsOnlyWhileItsModuleRunsAndThePanelIsShown)
{
    auto* panel = insert<ovxModuleGui>("compressor_simple");
    ASSERT_NE(panel, nullptr);
    switchOn(panel);
    ovxControl* bar = panel->control("IDS_PROGRESS_COMPRESSION");
    ASSERT_NE(bar, nullptr);
    const int polled = panel->pollCount();
    ASSERT_TRUE(runUntil([&] { return panel->pollCount() > polled + 2; }));
    // Switched off, the bar shows no reduction.
    bar->setValue(0.5f);
    click(panel->enableButton());
    ASSERT_FALSE(panel->moduleCore()->isActive());
    EXPECT_TRUE(runUntil([&] { return bar->getValue() == 0.0f; }));
    // A hidden panel does not poll; shown again, it does.
    panel->Hide();
    flush();
    wxMilliSleep(250);
    flush();
    const int hidden = panel->pollCount();
    wxMilliSleep(300);
    flush();
    EXPECT_LE(panel->pollCount(), hidden + 1);
    panel->Show();
    EXPECT_TRUE(runUntil([&] { return panel->pollCount() > hidden + 2; }));
}

TEST_F(PanelBehaviourTest, NoiseGateMetersLearnAndAuditionOfTheCustomFrequency)
{
    auto* panel = insert<fx_noisegate_gui>("fx_noisegate");
    ASSERT_NE(panel, nullptr);
    if (panel->moduleCore()->isActive())
        click(panel->enableButton());
    for (const char* name : {"IDS_LEVEL1", "IDS_LEVEL2", "IDS_LEVEL3", "IDS_LEVEL4"})
    {
        panel->control(name)->setValue(0.7f);
        EXPECT_TRUE(runUntil([&] { return panel->control(name)->getValue() == 0.0f; })) << name;
    }
    // Switched on, a learn click goes to the module without automation, and the button goes off
    // once the module took it.
    switchOn(panel);
    click(panel->button("IDS_LEARN"));
    EXPECT_EQ(panel->lastTouchedParameter(), 48);
    EXPECT_TRUE(runUntil([&] { return !panel->button("IDS_LEARN")->isOn(); }));
    // Turning the custom frequency lets the user hear its band: meanwhile every other control is
    // held still, the frequency stays usable, and the change is not reported to the host.
    ovxControl* frequency = panel->control("IDS_FREQ");
    frequency->setValue(1000.0f);
    frequency->sendChangeEvent();
    EXPECT_TRUE(runUntil([&] { return !panel->control("IDS_RANGE")->IsEnabled(); }));
    EXPECT_FALSE(panel->control("IDS_THRESHOLD1")->IsEnabled());
    EXPECT_TRUE(frequency->IsEnabled());
    float stored = 0.0f;
    panel->moduleCore()->getFloat(172, &stored);
    EXPECT_FLOAT_EQ(stored, 1000.0f);
}

TEST_F(PanelBehaviourTest, ImpulseListHoldsSubFoldersFirstThenFilesEwavBeforeWav)
{
    const wxString folder = file("list");
    touch(folder + "/a.ewav");
    touch(folder + "/b.wav");
    touch(folder + "/s/c.ewav");
    touch(folder + "/x.ewav.ewav");
    touch(folder + "/notes.txt");
    const wxArrayString files = ovxImpulsePanel::impulseFiles(folder);
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0], folder + "/s/c.ewav");
    EXPECT_EQ(files[1], folder + "/a.ewav");
    EXPECT_EQ(files[2], folder + "/x.ewav.ewav");
    EXPECT_EQ(files[3], folder + "/b.wav");
    // Labels: separators as bars, every ".ewav" left out, ".wav" kept.
    const std::pair<const char*, const char*> labels[] = {
        {"Default 4x12.ewav", "Default 4x12"}, {"A/B/C.ewav", "A | B | C"}, {"X.wav", "X.wav"},
        {"x.ewav.ewav", "x"},                  {"A\\b.ewav", "A | b"},
    };
    for (const auto& [value, label] : labels)
        EXPECT_EQ(ovxImpulsePanel::labelFor(value), label) << value;
    EXPECT_TRUE(ovxImpulsePanel::impulseFiles(file("missing")).empty());
}

// Impulses copied from a system whose file names ignore letter case often carry their extension in
// capitals; the file selector over the folder offers them, and so does the list it picks from.
TEST_F(PanelBehaviourTest, ImpulseListHoldsFilesWhateverTheLetterCaseOfTheirExtension)
{
    const wxString folder = file("capitals");
    touch(folder + "/Cab.WAV");
    touch(folder + "/Room.EWAV");
    touch(folder + "/s/Deep.Wav");
    touch(folder + "/notes.TXT");
    touch(folder + "/WAV");
    const wxArrayString files = ovxImpulsePanel::impulseFiles(folder);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0], folder + "/Room.EWAV");
    EXPECT_EQ(files[1], folder + "/s/Deep.Wav");
    EXPECT_EQ(files[2], folder + "/Cab.WAV");
}

TEST_F(PanelBehaviourTest, CabinetFileComesFromTheListOrFromLoad)
{
    // Real impulses (the module refuses a file it cannot play), under our own names.
    const wxString factory = wxString(OVX_SHIPPED_DATA_DIR) + "/impulses/Default 4x12.ewav";
    const wxString outside = file("elsewhere/my cabinet.wav");
    for (const wxString& to : {file("impulses/Box/one.ewav"), file("impulses/two.ewav"), outside})
    {
        wxFileName::Mkdir(wxFileName(to).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        ASSERT_TRUE(wxCopyFile(factory, to));
    }
    auto* panel = insert<convolver_gui>("convolver");
    ASSERT_NE(panel, nullptr);
    ovxDropDown* list = panel->fileList();
    ASSERT_NE(list, nullptr);
    // Choosing an item: 118 true, then its relative name.
    ASSERT_TRUE(list->selectByValue("Box/one.ewav"));
    command(panel, wxEVT_COMBOBOX, "IDS_DROPDOWN_FILES");
    Sn_miscCoreAccess* core = panel->moduleCore();
    bool relative = false;
    wxString name;
    core->getBool(118, &relative);
    core->getString(116, &name);
    EXPECT_TRUE(relative);
    EXPECT_EQ(name, "Box/one.ewav");
    // A selection event with nothing selected leaves the playing impulse alone.
    list->setText("free text");
    command(panel, wxEVT_COMBOBOX, "IDS_DROPDOWN_FILES");
    core->getString(116, &name);
    EXPECT_EQ(name, "Box/one.ewav");
    // Load: the file selector, a full path, shown as free text; the next Load starts beside it.
    convolver_gui::s_lastLoadFolder.clear();
    wxString startedIn;
    ModalDriver driver([&](wxDialog* dialog) {
        auto* selector = as<ovxFileSelector>(dialog);
        if (!selector)
        {
            ADD_FAILURE() << "Load showed another dialog";
            dialog->EndModal(wxID_CANCEL);
            return;
        }
        startedIn = selector->currentFolder();
        // The user goes to the file's folder and picks it.
        wxArrayString wav;
        wav.Add("wav");
        selector->prepare("/", wxFileName(outside).GetPath(), wav, "Load impulse files", true);
        if (!selector->acceptPath(outside))
        {
            ADD_FAILURE() << "the selector refused " << outside;
            dialog->EndModal(wxID_CANCEL);
        }
    });
    command(panel, wxEVT_BUTTON, "IDS_LOAD");
    EXPECT_EQ(driver.handled, 1);
    EXPECT_EQ(wxFileName(startedIn).GetFullPath(), wxFileName(file("impulses")).GetFullPath());
    core->getBool(118, &relative);
    core->getString(116, &name);
    EXPECT_FALSE(relative);
    EXPECT_EQ(name, outside);
    EXPECT_EQ(convolver_gui::s_lastLoadFolder, file("elsewhere"));
    // The reverb panels remember their own folder.
    EXPECT_TRUE(reverb_3_gui::s_lastLoadFolder.empty());
    // Reflection: a full path as free text, a relative name as its item (either slash).
    panel->reflectFileName();
    EXPECT_EQ(list->getSelectedValue(), "");
    core->setBool(118, true);
    ASSERT_TRUE(core->setString(116, "Box\\one.ewav"));
    panel->reflectFileName();
    EXPECT_EQ(list->getSelectedValue(), "Box/one.ewav");
}

// A file the module refuses, chosen in the list (one that went away after the list was filled) or
// by Load (one it cannot read), leaves the name that plays together with its path mode: the pair
// reads the same file at the next preparation (here, a rate change) and in a saved program.
TEST_F(PanelBehaviourTest, ARefusedImpulseLeavesTheNameThatPlaysWithItsPathMode)
{
    const wxString factory = wxString(OVX_SHIPPED_DATA_DIR) + "/impulses/Default 4x12.ewav";
    auto put = [](const wxString& from, const wxString& to) {
        wxFileName::Mkdir(wxFileName(to).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        return wxFileExists(to) || wxCopyFile(from, to);
    };
    const wxString outside = file("elsewhere/my cabinet.wav");
    const wxString broken = file("elsewhere/broken.wav");
    ASSERT_TRUE(put(factory, file("impulses/two.ewav")));
    ASSERT_TRUE(put(factory, outside));
    ASSERT_TRUE(put(wxString(OVX_SHIPPED_DATA_DIR) + "/reverbs/Default.ewav", file("reverbs/Default.ewav")));
    touch(broken);
    {
        wxFFile text(broken, "w");
        text.Write("no wave file, only words");
    }
    auto load = [&](wxWindow* panel, const wxString& path) {
        ModalDriver driver([&](wxDialog* dialog) {
            auto* selector = as<ovxFileSelector>(dialog);
            wxArrayString wav;
            wav.Add("wav");
            if (selector)
                selector->prepare("/", wxFileName(path).GetPath(), wav, "Load impulse files", true);
            if (!selector || !selector->acceptPath(path))
            {
                ADD_FAILURE() << "no file selector took " << path;
                dialog->EndModal(wxID_CANCEL);
            }
        });
        command(panel, wxEVT_BUTTON, "IDS_LOAD");
        EXPECT_EQ(driver.handled, 1);
    };
    auto plays = [](Sn_miscCoreAccess* core) {
        if (auto* cabinet = dynamic_cast<convolver<float, 0>*>(core))
            return cabinet->impulse() && cabinet->impulse()->isLoaded();
        if (auto* reverb = dynamic_cast<reverb_3<float, 0>*>(core))
            return reverb->impulse() && reverb->impulse()->m_iPartitions > 0;
        return false;
    };
    struct Case
    {
        const char* what;
        const char* module;
        bool startOutside;   // the file that plays was loaded from outside the folder
        bool refuseByList;   // the refused file is a listed one that went away; else Load of broken
    };
    const Case cases[] = {
        {"cabinet: a listed file plays, Load of a broken file", "convolver", false, false},
        {"cabinet: an outside file plays, a vanished listed file", "convolver", true, true},
        {"reverb: its default plays, Load of a broken file", "reverb_3", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(put(factory, file("impulses/two.ewav")));
        const bool cabinet = std::string(c.module) == "convolver";
        ovxImpulsePanel* panel = cabinet ? static_cast<ovxImpulsePanel*>(insert<convolver_gui>(c.module))
                                         : static_cast<ovxImpulsePanel*>(insert<reverb_3_gui>(c.module));
        ASSERT_NE(panel, nullptr);
        Sn_miscCoreAccess* core = panel->moduleCore();
        if (c.startOutside)
            load(panel, outside);
        else if (cabinet)
        {
            ASSERT_TRUE(panel->fileList()->selectByValue("two.ewav"));
            command(panel, wxEVT_COMBOBOX, "IDS_DROPDOWN_FILES");
        }
        ASSERT_TRUE(plays(core));
        bool relative = false, relativeAfter = false;
        wxString name, nameAfter;
        core->getBool(118, &relative);
        core->getString(116, &name);

        if (c.refuseByList)
        {
            ASSERT_TRUE(wxRemoveFile(file("impulses/two.ewav")));
            ASSERT_TRUE(panel->fileList()->selectByValue("two.ewav"));
            command(panel, wxEVT_COMBOBOX, "IDS_DROPDOWN_FILES");
        }
        else
            load(panel, broken);
        core->getBool(118, &relativeAfter);
        core->getString(116, &nameAfter);
        EXPECT_EQ(relativeAfter, relative);
        EXPECT_EQ(nameAfter, name);
        EXPECT_EQ(panel->fileList()->getSelectedValue(), relative ? name : wxString()) << "the list shows what plays";

        engine()->setExternalSampleRate(engine()->getExternalSampleRate() == 44100.0f ? 48000.0f : 44100.0f);
        flush();
        EXPECT_TRUE(plays(core)) << "the file that played is found again";
        engine()->deleteModule(core);
        flush();
    }
}

TEST_F(PanelBehaviourTest, SpeakerButtonsShowTheModel)
{
    const std::pair<int, int> speakers[] = {{1, 31}, {2, 32}, {4, 33}, {3, 31}};
    for (const auto& [count, type] : speakers)
        EXPECT_EQ(speaker_01_gui::speakersType(count), type) << count;
    EXPECT_EQ(speaker_01_gui::microphoneType(0, true), 41);
    EXPECT_EQ(speaker_01_gui::microphoneType(5, true), 46);
    EXPECT_EQ(speaker_01_gui::microphoneType(5, false), 40);
    const wxString tip = speaker_01_gui::cabinetTip(50, 60, 30);
    EXPECT_NE(tip.Find("Width: 19.5\""), wxNOT_FOUND) << tip;
    EXPECT_NE(tip.Find("Height: 23.4\""), wxNOT_FOUND) << tip;
    EXPECT_NE(tip.Find("Depth: 11.7\""), wxNOT_FOUND) << tip;

    auto* panel = insert<speaker_01_gui>("speaker_01");
    ASSERT_NE(panel, nullptr);
    auto button = [&](const char* name) { return dynamic_cast<ovxControl*>(panel->FindWindow(XRCID(name))); };
    ASSERT_NE(button("IDS_SPEAKERS"), nullptr);
    int count = 0;
    panel->moduleCore()->getInt(251, &count);
    EXPECT_EQ(button("IDS_SPEAKERS")->type, speaker_01_gui::speakersType(count));
    // The editor buttons are live: they follow the module's state as every control does (the
    // editors themselves are tested in test_speakerPanels.cpp).
    for (const char* name : {"IDS_CABINET", "IDS_SPEAKERS", "IDS_MICROPHONE"})
        EXPECT_EQ(button(name)->IsEnabled(), panel->moduleCore()->isActive()) << name;
}
}   // namespace
