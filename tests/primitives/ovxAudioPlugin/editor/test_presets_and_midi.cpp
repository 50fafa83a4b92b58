// Module presets saved and loaded through the file selector, reset to defaults, and MIDI learn and
// clear of a control through the MIDI map dialog, with the message fed through the engine.

#include "ovxEditorTestSupport.h"
#include "ovxGuideSource.h"
#include "ovxHalfwayProgramChange.h"

#include "autoParamMidiMap.h"
#include "ovxFileSelector.h"
#include "ovxPresetManager.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dir.h>
#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/file.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <thread>

namespace
{
class PresetTest : public ovxEditorTest
{
protected:
    ovxModulePanel* gainPanel()
    {
        engine()->insertModuleLast(stockIndex("test_gain"));
        EXPECT_TRUE(runUntil([&] { return panelOf(0) && panelOf(0)->isSetUp(); }));
        return panelOf(0);
    }
    // In the next file selector: types the name and presses OK (or Cancel with an empty name).
    static std::unique_ptr<ModalDriver> answerSelector(const wxString& name, wxString* folder = nullptr)
    {
        return std::make_unique<ModalDriver>([name, folder](wxDialog* dialog) {
            auto* selector = as<ovxFileSelector>(dialog);
            ASSERT_NE(selector, nullptr);
            if (folder)
                *folder = selector->currentFolder();
            if (name.empty())
            {
                wxCommandEvent cancel(wxEVT_COMMAND_BUTTON_CLICKED, 10004);
                selector->GetEventHandler()->ProcessEvent(cancel);
                return;
            }
            selector->nameField()->SetValue(name);
            wxCommandEvent ok(wxEVT_COMMAND_BUTTON_CLICKED, 10003);
            selector->GetEventHandler()->ProcessEvent(ok);
            if (selector->IsModal())
                selector->EndModal(wxID_CANCEL);   // refused: the test sees an empty path
        });
    }
    std::vector<unsigned char> read(const wxString& path)
    {
        wxFile f(path);
        std::vector<unsigned char> bytes(static_cast<size_t>(f.Length()));
        f.Read(bytes.data(), bytes.size());
        return bytes;
    }
};
}  // namespace

TEST_F(PresetTest, APresetSavedUnderAnyNameGetsTheModulesExtensionAndComesBack)
{
    ovxModulePanel* panel = gainPanel();
    Sn_miscCoreAccess* core = panel->moduleCore();
    core->setFloat(0, 0.25f);
    core->setChannelMode(1);
    wxString folder;
    {
        auto driver = answerSelector("bright.txt", &folder);
        command(panel, wxEVT_COMMAND_BUTTON_CLICKED, "IDS_SAVE_PRESET");
        ASSERT_EQ(driver->handled, 1);
    }
    EXPECT_EQ(folder, installation() + "/moduleparams");
    const wxString saved = installation() + "/moduleparams/bright.test_gain";
    ASSERT_TRUE(wxFileExists(saved));
    const std::vector<unsigned char> bytes = read(saved);
    ASSERT_EQ(bytes.size(), 8u + 16u);
    std::int32_t on = 0, mono = 0;
    float gain = 0.0f;
    std::memcpy(&on, bytes.data(), 4);
    std::memcpy(&mono, bytes.data() + 4, 4);
    std::memcpy(&gain, bytes.data() + 8, 4);
    EXPECT_EQ(on, 2006);
    EXPECT_EQ(mono, 2006);
    EXPECT_FLOAT_EQ(gain, 0.25f);

    // Changed, then loaded back (the list shows the file as "bright" and two blanks).
    core->setFloat(0, 0.9f);
    core->setChannelMode(2);
    {
        auto driver = answerSelector("bright  ");
        command(panel, wxEVT_COMMAND_BUTTON_CLICKED, "IDS_LOAD_PRESET");
        ASSERT_EQ(driver->handled, 1);
    }
    float now = 0.0f;
    core->getFloat(0, &now);
    EXPECT_FLOAT_EQ(now, 0.25f);
    EXPECT_EQ(core->getChannelMode(), 1);
    EXPECT_FALSE(panel->monoStereoButton()->isOn());
}

TEST_F(PresetTest, AFileOfAnotherLengthIsRefusedWithAMessageAndChangesNothing)
{
    ovxModulePanel* panel = gainPanel();
    Sn_miscCoreAccess* core = panel->moduleCore();
    core->setFloat(0, 0.5f);
    for (int length : {8 + 15, 8 + 17})
    {
        std::string bytes(static_cast<size_t>(length), '\0');
        writeFile("moduleparams/odd.test_gain", bytes);
        editorBoxes().clear();
        EXPECT_FALSE(panel->loadModulePresetFile(file("moduleparams/odd.test_gain"), true));
        ASSERT_EQ(editorBoxes().size(), 1u);
        EXPECT_TRUE(editorBoxes()[0].text.Contains("Parameter file format may have changed."));
        EXPECT_TRUE(editorBoxes()[0].text.Contains(file("moduleparams/odd.test_gain")));
        float gain = 0.0f;
        core->getFloat(0, &gain);
        EXPECT_FLOAT_EQ(gain, 0.5f) << length;
    }
}

// A file of this module's length is loaded only when it is this module's: a friend's file named in
// capitals comes in, typed in the load dialog by its full name or dropped on the panel or on the
// editor; another module's file of the same length (a compressor's in a limiter) is refused, with
// a message from the dialog, and changes nothing.
TEST_F(PresetTest, OnlyTheModulesOwnFilesAreLoadedWhateverTheirLength)
{
    ovxModulePanel* panel = gainPanel();
    Sn_miscCoreAccess* core = panel->moduleCore();
    enum class Way { typed, droppedOnPanel, droppedOnEditor };
    struct Case
    {
        const char* name;
        Way way;
        bool loads;
    };
    const Case cases[] = {
        {"friend.TEST_GAIN", Way::typed, true},          {"friend.Test_Gain", Way::typed, true},
        {"other.test_amp", Way::typed, false},           {"other.test_gain_old", Way::typed, false},
        {"other.test", Way::typed, false},               {"friend.test_gain", Way::droppedOnPanel, true},
        {"friend.TEST_GAIN", Way::droppedOnPanel, true}, {"other.test_amp", Way::droppedOnPanel, false},
        {"friend.Test_Gain", Way::droppedOnEditor, true}, {"friend.TEST_GAIN", Way::droppedOnEditor, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " way " << static_cast<int>(c.way));
        core->setFloat(0, 0.5f);
        core->setChannelMode(2);
        std::string bytes(8 + 16, '\0');
        const std::int32_t on = 2006, mono = 2006;
        const float gain = 0.125f;
        std::memcpy(bytes.data(), &on, 4);
        std::memcpy(bytes.data() + 4, &mono, 4);
        std::memcpy(bytes.data() + 8, &gain, 4);
        const wxString path = file(wxString("moduleparams/") + c.name);
        writeFile(wxString("moduleparams/") + c.name, bytes);
        editorBoxes().clear();
        if (c.way == Way::typed)
        {
            auto driver = answerSelector(c.name);
            command(panel, wxEVT_COMMAND_BUTTON_CLICKED, "IDS_LOAD_PRESET");
            ASSERT_EQ(driver->handled, 1);
        }
        else if (c.way == Way::droppedOnPanel)
            EXPECT_EQ(panel->OnFileDroppedOnPanel(path), c.loads);
        else
            editor()->handleDroppedFile(path);
        float now = 0.0f;
        core->getFloat(0, &now);
        EXPECT_FLOAT_EQ(now, c.loads ? 0.125f : 0.5f);
        EXPECT_EQ(core->getChannelMode(), c.loads ? 1 : 2);
        if (c.loads || c.way != Way::typed)
        {
            EXPECT_TRUE(editorBoxes().empty());
        }
        else
        {
            ASSERT_EQ(editorBoxes().size(), 1u);
            EXPECT_TRUE(editorBoxes()[0].text.Contains(path));
            EXPECT_TRUE(editorBoxes()[0].text.Contains("another module"));
        }
        wxRemoveFile(path);
    }
}

// Banks and programs sent from another computer may have their extensions in other letter cases
// ("Live.BANK", "Solo.SND3PROGRAM"): dropped on the editor, each is imported as one in small
// letters is, a bank becoming the current bank and a program joining the current bank.
TEST_F(PresetTest, BanksAndProgramsDroppedWithTheirExtensionsInAnyLetterCaseAreImported)
{
    ovxPresetManager* manager = engine()->getPresetManager();
    ASSERT_NE(manager, nullptr);
    const int source = engine()->newBank();
    ASSERT_GE(source, 0);
    const int program = engine()->saveProgramToBank("Mine", source, "Crunch", -1);
    ASSERT_GE(program, 0);
    for (const char* name : {"Live.bank", "Live.BANK", "Live.Bank"})
    {
        SCOPED_TRACE(name);
        const wxString path = file(name);
        ASSERT_TRUE(manager->exportBank(source, path));
        const int before = engine()->getCurrentBankID();
        editor()->handleDroppedFile(path);
        const int now = engine()->getCurrentBankID();
        EXPECT_NE(now, before);
        EXPECT_NE(now, source);
        EXPECT_EQ(manager->getPresetName(now, program), "Crunch");
        wxRemoveFile(path);
    }

    const wxString path = file("Solo." + engine()->getProgramTypeName().Upper());
    ASSERT_TRUE(manager->exportPreset(source, program, path));
    // Into the bank it came from, with no program current.
    ASSERT_TRUE(engine()->selectBank(source));
    engine()->clearProgram(false);
    const int before = manager->getPresetsInBank(source);
    editor()->handleDroppedFile(path);
    EXPECT_EQ(manager->getPresetsInBank(source), before + 1);
    wxRemoveFile(path);
}

TEST_F(PresetTest, CancellingEitherSelectorChangesNothing)
{
    ovxModulePanel* panel = gainPanel();
    {
        auto driver = answerSelector(wxString());
        command(panel, wxEVT_COMMAND_BUTTON_CLICKED, "IDS_SAVE_PRESET");
    }
    wxArrayString files;
    EXPECT_EQ(wxDir::GetAllFiles(installation() + "/moduleparams", &files), 0u);
    {
        auto driver = answerSelector(wxString());
        command(panel, wxEVT_COMMAND_BUTTON_CLICKED, "IDS_LOAD_PRESET");
    }
    EXPECT_TRUE(panel->moduleCore()->isActive());
}

TEST_F(PresetTest, ResetBringsTheDefaultsBack)
{
    ovxModulePanel* panel = gainPanel();
    Sn_miscCoreAccess* core = panel->moduleCore();
    core->setFloat(0, 0.1f);
    core->setFloat(275, 5.0f);
    core->setEnabledRaw(false);
    command(panel, wxEVT_COMMAND_MENU_SELECTED, "IDS_RESET");
    float gain = 0.0f, level = 1.0f;
    core->getFloat(0, &gain);
    core->getFloat(275, &level);
    EXPECT_FLOAT_EQ(gain, 1.0f);
    EXPECT_FLOAT_EQ(level, 0.0f);
    EXPECT_TRUE(core->isActive());
    EXPECT_TRUE(panel->enableButton()->isOn());
}

TEST_F(PresetTest, AFilePresetDroppedOnThePanelIsLoaded)
{
    ovxModulePanel* panel = gainPanel();
    Sn_miscCoreAccess* core = panel->moduleCore();
    core->setFloat(0, 0.75f);
    ASSERT_TRUE(panel->saveModulePresetFile(installation() + "/dropped.test_gain", true));
    core->setFloat(0, 0.2f);
    wxDropTarget* target = panel->GetDropTarget();
    ASSERT_NE(target, nullptr);
    wxArrayString files;
    files.Add(installation() + "/dropped.test_gain");
    static_cast<wxFileDropTarget*>(target)->OnDropFiles(10, 10, files);
    float gain = 0.0f;
    core->getFloat(0, &gain);
    EXPECT_FLOAT_EQ(gain, 0.75f);
}

// ---- MIDI learn ----------------------------------------------------------------------------------------

namespace
{
// The MIDI map dialog as the engine makes it, with `beforeFill` run as the engine has it fill its
// list (the dialog published, MIDI going to it): where a host's program change begins in a test.
class MidiMapFilledMeanwhile : public autoParamMidiMap
{
public:
    MidiMapFilledMeanwhile(wxWindow* parent, std::function<void(Sn_miscNativeAccess*)> beforeFill)
        : autoParamMidiMap(parent, 10000, "MIDI map", wxDefaultPosition, wxSize(512, 300), wxDEFAULT_DIALOG_STYLE),
          m_beforeFill(std::move(beforeFill))
    {
    }
    void fillList(Sn_miscNativeAccess* engine, int modulePosition, int parameterId) override
    {
        m_beforeFill(engine);
        autoParamMidiMap::fillList(engine, modulePosition, parameterId);
    }

private:
    std::function<void(Sn_miscNativeAccess*)> m_beforeFill;
};

class MidiTest : public ovxEditorTest
{
protected:
    int assignmentOf(int module, int parameter, int* data1 = nullptr)
    {
        const ovxParamMap& map = *engine()->getParamMap();
        for (size_t n = 0; n < map.size(); ++n)
            if (map[n].iModuleIndex == module && map[n].iParameterId == parameter)
            {
                int status = -1, data = -1;
                engine()->getParamMapAssignment(static_cast<int>(n), &status, &data);
                if (data1)
                    *data1 = data;
                return status;
            }
        return -2;
    }
    // The header's input knob as the control whose MIDI menu was opened last.
    void openInputKnobMenu()
    {
        std::vector<std::unique_ptr<wxMenu>> menus;
        ovxPopupMenu::setPresenter([&](wxWindow*, wxMenu* menu) { menus.emplace_back(menu); });
        header()->m_pInputLevel->midiLearnEnabled = true;
        header()->m_pInputLevel->midiAware = true;
        mouse(header()->m_pInputLevel, wxEVT_RIGHT_DOWN, 5, 5, false, true);
        ASSERT_EQ(menus.size(), 1u);
    }
    // A gain module's load-preset button as the control whose MIDI menu was opened last: a button
    // whose click handler sets no parameter through the panel's setters. `menus` holds the menu.
    void openMenuOfAControlWithoutParameter(std::vector<std::unique_ptr<wxMenu>>& menus)
    {
        engine()->insertModuleLast(stockIndex("test_gain"));
        ASSERT_TRUE(runUntil([&] { return panelOf(0) && panelOf(0)->isSetUp(); }));
        ovxPopupMenu::setPresenter([&menus](wxWindow*, wxMenu* menu) { menus.emplace_back(menu); });
        ovxPushButton* button = panelOf(0)->loadPresetButton();
        button->midiLearnEnabled = true;
        button->midiAware = true;
        mouse(button, wxEVT_RIGHT_DOWN, 3, 3, false, true);
        ASSERT_EQ(menus.size(), 1u);
    }
};
}  // namespace

TEST_F(MidiTest, LearningAControlTakesTheNextControlChangeOnAnyChannel)
{
    openInputKnobMenu();
    ModalDriver driver([&](wxDialog* dialog) {
        auto* map = as<autoParamMidiMap>(dialog);
        ASSERT_NE(map, nullptr);
        EXPECT_TRUE(map->isSingleParameterMode());
        EXPECT_EQ(map->list(), nullptr);
        EXPECT_EQ(map->statusText()->GetLabel(), "Waiting for MIDI event...");
        // Timing clock, a key's release and a program change are no assignment (a program change
        // loads a program and never reaches the map); the controller on channel 6 is.
        std::thread midi([&] {
            EXPECT_FALSE(engine()->processMidiMessage(0xF8, 0, 0));
            EXPECT_FALSE(engine()->processMidiMessage(0x85, 60, 0));
            EXPECT_FALSE(engine()->processMidiMessage(0xC3, 5, 0));
            EXPECT_TRUE(engine()->processMidiMessage(0xB5, 7, 100));
        });
        midi.join();
    });
    command(header(), wxEVT_COMMAND_MENU_SELECTED, "IDS_OVX_CONTROL_MIDI_LEARN");
    ASSERT_EQ(driver.handled, 1);
    int data1 = -1;
    EXPECT_EQ(assignmentOf(-1, 202, &data1), 176);
    EXPECT_EQ(data1, 7);

    // Clear takes it away again.
    openInputKnobMenu();
    command(header(), wxEVT_COMMAND_MENU_SELECTED, "IDS_OVX_CONTROL_MIDI_CLEAR");
    EXPECT_EQ(assignmentOf(-1, 202), -1);
}

// "Midi learn..." on a module's control while the chain changes under the waiting dialog (the host
// loads a program, a module is inserted before it): the message is assigned to that module where it
// stands now, and to none once it has left the chain.
TEST_F(MidiTest, LearningFollowsTheModuleNotItsPlaceInTheChain)
{
    const struct
    {
        const char* what;
        bool moduleLeaves;
    } cases[] = {{"a module inserted before it", false}, {"the module leaves", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        engine()->loadEmptyPreset();
        engine()->insertModuleLast(stockIndex("test_gain"));
        ASSERT_TRUE(runUntil([&] { return panelOf(0) && panelOf(0)->isSetUp(); }));
        ovxModulePanel* learning = panelOf(0);
        Sn_miscCoreAccess* core = learning->moduleCore();
        ModalDriver driver([&](wxDialog* dialog) {
            ASSERT_NE(as<autoParamMidiMap>(dialog), nullptr);
            if (c.moduleLeaves)
                engine()->deleteModule(core);
            else
                engine()->insertModuleBefore(core, stockIndex("test_gain"));
            std::thread midi([&] { EXPECT_TRUE(engine()->processMidiMessage(0xB0, 7, 100)); });
            midi.join();
            ASSERT_TRUE(runUntil([&] { return !dialog->IsModal(); })) << "the learned message ends the dialog";
        });
        engine()->openMidiMapDialog(learning, engine()->getModuleIndex(core), 0);
        ASSERT_EQ(driver.handled, 1);
        if (c.moduleLeaves)
        {
            EXPECT_EQ(engine()->getModuleCount(), 0);
            EXPECT_LT(assignmentOf(0, 0), 0) << "nothing is assigned to a module that is not there";
        }
        else
        {
            EXPECT_EQ(engine()->getModuleIndex(core), 1);
            EXPECT_EQ(assignmentOf(1, 0), 176) << "the learning module, at its new place";
            EXPECT_LT(assignmentOf(0, 0), 0) << "not the module now standing at its old place";
        }
    }
}

TEST_F(MidiTest, AControlThatDrivesNoParameterIsToldAndNoDialogOpens)
{
    std::vector<std::unique_ptr<wxMenu>> menus;
    ASSERT_NO_FATAL_FAILURE(openMenuOfAControlWithoutParameter(menus));
    const size_t mapBefore = engine()->getParamMap()->size();
    ModalDriver unexpected([](wxDialog* dialog) { dialog->EndModal(wxID_CANCEL); });
    command(panelOf(0), wxEVT_COMMAND_MENU_SELECTED, "IDS_OVX_CONTROL_MIDI_LEARN");
    EXPECT_EQ(unexpected.handled, 0);
    ASSERT_EQ(editorBoxes().size(), 1u);
    EXPECT_EQ(editorBoxes()[0].text, "This control cannot be mapped to a midi event.");
    EXPECT_EQ(engine()->getParamMap()->size(), mapBefore);
}

// The user guide's chapter on MIDI names what the program shows as the program shows it: the items
// of a control's right-click menu, the message of a control no controller moves, and every button
// of the MIDI map.
TEST_F(MidiTest, TheGuidesChapterNamesTheControlsMenuItsMessageAndTheMapsButtons)
{
    const std::vector<std::string> named = ovxGuideBoldTerms(ovxGuideSection("# MIDI learn and the MIDI map"));
    ASSERT_FALSE(named.empty());
    std::vector<std::string> shown;
    std::vector<std::unique_ptr<wxMenu>> menus;
    ASSERT_NO_FATAL_FAILURE(openMenuOfAControlWithoutParameter(menus));
    for (const wxMenuItem* item : menus[0]->GetMenuItems())
        if (!item->IsSeparator())
            shown.push_back(std::string(item->GetItemLabelText().utf8_str()));
    command(panelOf(0), wxEVT_COMMAND_MENU_SELECTED, "IDS_OVX_CONTROL_MIDI_LEARN");
    ASSERT_EQ(editorBoxes().size(), 1u);
    shown.push_back(std::string(editorBoxes()[0].text.utf8_str()));
    ModalDriver driver([&](wxDialog* dialog) {
        std::function<void(wxWindow*)> collect = [&](wxWindow* window) {
            for (wxWindow* child : window->GetChildren())
            {
                if (auto* b = dynamic_cast<wxButton*>(child))
                    shown.push_back(std::string(b->GetLabel().utf8_str()));
                collect(child);
            }
        };
        collect(dialog);
        dialog->EndModal(wxID_CANCEL);
    });
    engine()->openMidiMapDialog(editor(), -1, -1);
    ASSERT_EQ(driver.handled, 1);
    ASSERT_GE(shown.size(), 6u);
    for (const std::string& text : shown)
        EXPECT_NE(std::find(named.begin(), named.end(), text), named.end()) << "the guide does not name " << text;
}

TEST_F(MidiTest, TheListModeAssignsRowAfterRowAndShowsTheMappingText)
{
    engine()->insertModuleLast(stockIndex("test_gain"));
    ASSERT_TRUE(runUntil([&] { return panelOf(0) && panelOf(0)->isSetUp(); }));
    // The engine's own level parameter in the map, unassigned.
    engine()->setParamMapEntry(-1, 202, -1, -1);
    const int rows = static_cast<int>(engine()->getParamMap()->size());
    ASSERT_GE(rows, 1);
    ModalDriver driver([&](wxDialog* dialog) {
        auto* map = as<autoParamMidiMap>(dialog);
        ASSERT_NE(map, nullptr);
        EXPECT_FALSE(map->isSingleParameterMode());
        ASSERT_NE(map->list(), nullptr);
        EXPECT_EQ(map->list()->GetColumnCount(), 4);
        EXPECT_EQ(map->list()->GetItemCount(), rows);
        EXPECT_FALSE(map->clearButton()->IsEnabled());
        // A message while no row waits changes nothing.
        EXPECT_FALSE(map->receiveMidi(0xB0, 9, 1));
        const int row = rows - 1;
        map->selectRow(row);
        EXPECT_TRUE(map->clearButton()->IsEnabled());
        EXPECT_TRUE(map->receiveMidi(0x90, 60, 100));
        flush();
        EXPECT_EQ(map->list()->GetItemText(row, 3), "Note On (60)");
        EXPECT_EQ(map->statusText()->GetLabel(), "Please select parameter from list...");
        map->selectRow(row);
        wxCommandEvent clear(wxEVT_COMMAND_BUTTON_CLICKED, 10003);
        map->GetEventHandler()->ProcessEvent(clear);
        EXPECT_EQ(map->list()->GetItemText(row, 3), "");
        dialog->EndModal(wxID_CANCEL);
    });
    engine()->openMidiMapDialog(editor(), -1, -1);
    ASSERT_EQ(driver.handled, 1);
    EXPECT_EQ(assignmentOf(-1, 202), -1);
}

// The whole map lists a parameter that no controller moves (a filter type chosen by number, which an
// older program may have given a controller) marked as such: picked, it waits for no message and the
// next controller is not learned; its old assignment can still be cleared. A parameter a controller
// moves beside it learns as before.
TEST_F(MidiTest, TheListMarksAParameterNoControllerMovesAndLearnsNothingForIt)
{
    engine()->insertModuleLast(stockIndex("test_gain"));
    ASSERT_TRUE(runUntil([&] { return panelOf(0) && panelOf(0)->isSetUp(); }));
    // An integer (a filter type, as a program stores it) with an old controller, and the engine's
    // input level.
    engine()->setParamMapEntry(0, 14, 0xB0, 9);
    engine()->setParamMapEntry(-1, 202, -1, -1);
    const auto rowOf = [&](autoParamMidiMap* map, int parameter) {
        const ovxParamMap& entries = *engine()->getParamMap();
        for (size_t row = 0; row < map->rowEntries().size(); ++row)
            if (entries[static_cast<size_t>(map->rowEntries()[row])].iParameterId == parameter)
                return static_cast<int>(row);
        return -1;
    };
    ModalDriver driver([&](wxDialog* dialog) {
        auto* map = as<autoParamMidiMap>(dialog);
        ASSERT_NE(map, nullptr);
        const int type = rowOf(map, 14), level = rowOf(map, 202);
        ASSERT_GE(type, 0);
        ASSERT_GE(level, 0);
        EXPECT_EQ(map->list()->GetItemText(type, 3), "CC (9) (not by MIDI)");
        EXPECT_EQ(map->list()->GetItemText(level, 3), "");
        map->selectRow(type);
        EXPECT_FALSE(map->isLearning());
        EXPECT_EQ(map->statusText()->GetLabel(), "This parameter cannot be mapped to a midi event.");
        EXPECT_FALSE(map->receiveMidi(0xB0, 11, 100)) << "a controller learned for a parameter it never moves";
        flush();
        EXPECT_EQ(map->list()->GetItemText(type, 3), "CC (9) (not by MIDI)");
        wxCommandEvent clear(wxEVT_COMMAND_BUTTON_CLICKED, 10003);
        map->GetEventHandler()->ProcessEvent(clear);
        EXPECT_EQ(map->list()->GetItemText(type, 3), "not by MIDI");
        map->selectRow(level);
        EXPECT_TRUE(map->isLearning());
        EXPECT_TRUE(map->receiveMidi(0xB0, 12, 100));
        flush();
        EXPECT_EQ(map->list()->GetItemText(level, 3), "CC (12)");
        dialog->EndModal(wxID_CANCEL);
    });
    engine()->openMidiMapDialog(editor(), -1, -1);
    ASSERT_EQ(driver.handled, 1);
    EXPECT_EQ(assignmentOf(0, 14), -1) << "the old controller was not cleared";
    int data1 = -1;
    EXPECT_EQ(assignmentOf(-1, 202, &data1), 0xB0);
    EXPECT_EQ(data1, 12);
}

// The prompt under the list shows whole in either state, in the desktop's font: "Please select
// parameter from list..." needs some 230 pixels in the default one, and a box of 200 showed it as
// "Please select parameter from".
TEST_F(MidiTest, ThePromptShowsWholeWhileChoosingAndWhileWaiting)
{
    engine()->insertModuleLast(stockIndex("test_gain"));
    ASSERT_TRUE(runUntil([&] { return panelOf(0) && panelOf(0)->isSetUp(); }));
    const auto showsWhole = [](autoParamMidiMap* map, const char* prompt) {
        SCOPED_TRACE(prompt);
        wxStaticText* text = map->statusText();
        EXPECT_EQ(text->GetLabel(), prompt);
        map->Layout();
        wxClientDC dc(text);
        dc.SetFont(text->GetFont());
        const wxSize needed = dc.GetTextExtent(prompt);
        EXPECT_GE(text->GetSize().GetWidth(), needed.GetWidth());
        const wxRect inDialog(map->ScreenToClient(text->GetScreenPosition()), text->GetSize());
        EXPECT_TRUE(wxRect(map->GetClientSize()).Contains(inDialog))
            << inDialog.x << ", " << inDialog.y << " " << inDialog.width << " x " << inDialog.height;
        // And nothing of the row overlaps it.
        for (wxWindow* other : map->GetChildren())
        {
            if (other != text && other != map->list() && other->IsShown())
            {
                EXPECT_FALSE(other->GetRect().Intersects(text->GetRect())) << other->GetLabel();
            }
        }
    };
    ModalDriver driver([&](wxDialog* dialog) {
        auto* map = as<autoParamMidiMap>(dialog);
        ASSERT_NE(map, nullptr);
        showsWhole(map, "Please select parameter from list...");
        map->selectRow(0);
        showsWhole(map, "Waiting for MIDI event...");
        dialog->EndModal(wxID_CANCEL);
    });
    engine()->openMidiMapDialog(editor(), -1, -1);
    ASSERT_EQ(driver.handled, 1);
}

TEST(MidiMapText, EveryKindOfMessageHasItsText)
{
    const struct
    {
        int status, data1;
        const char* text;
    } cases[] = {{-1, -1, ""},
                 {144, 60, "Note On (60)"},
                 {176, 7, "CC (7)"},
                 {192, 3, "Program Change (3)"},
                 {224, 0, "Pitch Bend (0)"},
                 {160, 64, "Status=160 (ByteA=64)"}};
    for (const auto& c : cases)
        EXPECT_EQ(autoParamMidiMap::mappingText(c.status, c.data1), c.text) << c.status;
    EXPECT_FALSE(autoParamMidiMap::isLearnable(0xFE, 0, 0));
    EXPECT_FALSE(autoParamMidiMap::isLearnable(0x93, 60, 0));
    EXPECT_TRUE(autoParamMidiMap::isLearnable(0x93, 60, 1));
    EXPECT_TRUE(autoParamMidiMap::isLearnable(0xE0, 0, 64));
}

// The user opens the MIDI map while the host loads another program on its own thread; the change
// is half-way as the dialog makes its list (the old module leaving, the new ones not yet in). The
// list is the map of one program, the one loaded: every row names the entry the engine's map has at
// that place, with its module, parameter and assignment.
TEST_F(MidiTest, TheListShowsOneProgramsMapWhenTheHostChangesProgramAsItIsMade)
{
    ovxAddSlowLeavingModule(engine());
    for (int i = 0; i < 2; ++i)
        engine()->insertModuleLast(stockIndex("fx_noisegate"));
    ASSERT_TRUE(runUntil([&] { return panelOf(1) && panelOf(1)->isSetUp(); }));
    engine()->setParamMapEntry(-1, 202, 0xB0, 7);
    const std::vector<unsigned char> program = ovxCurrentProgram(engine());
    ASSERT_FALSE(program.empty());
    const size_t loadedRows = engine()->getParamMap()->size();
    engine()->loadEmptyPreset();
    engine()->insertModuleLast(stockIndex(ovxSlowLeavingModule<float, 0>::s_slowName));
    ASSERT_TRUE(runUntil([&] { return panelOf(0) && panelOf(0)->isSetUp(); }));
    ASSERT_NE(engine()->getParamMap()->size(), loadedRows) << "the two programs' maps must differ";

    std::thread host;
    bool halfWay = false;
    ovxSetMidiMapDialogFactory([&](wxWindow* parent) -> ovxMidiMapDialogAccess* {
        return new MidiMapFilledMeanwhile(parent, [&](Sn_miscNativeAccess* e) {
            host = ovxStartHalfwayProgramChange(e, program);
            halfWay = ovxSlowLeaving::halfWay;
        });
    });
    std::vector<std::vector<wxString>> shown;
    ModalDriver driver([&](wxDialog* dialog) {
        auto* map = as<autoParamMidiMap>(dialog);
        if (map && map->list())
            for (int row = 0; row < map->list()->GetItemCount(); ++row)
            {
                std::vector<wxString> columns;
                for (int column = 0; column < 4; ++column)
                    columns.push_back(map->list()->GetItemText(row, column));
                shown.push_back(columns);
            }
        dialog->EndModal(wxID_CANCEL);
    });
    engine()->openMidiMapDialog(editor(), -1, -1);
    if (host.joinable())
        host.join();
    ovxInstallMidiMapDialog();
    ASSERT_EQ(driver.handled, 1);
    EXPECT_TRUE(halfWay);

    ASSERT_EQ(engine()->getParamMap()->size(), loadedRows);
    ASSERT_EQ(shown.size(), loadedRows) << "the list has another program's number of rows";
    bool learned = false;
    for (size_t n = 0; n < loadedRows; ++n)
    {
        SCOPED_TRACE(n);
        const int position = static_cast<int>(n);
        int status = -1, data1 = -1;
        engine()->getParamMapAssignment(position, &status, &data1);
        EXPECT_EQ(shown[n][1], engine()->getParamMapModuleName(position));
        EXPECT_EQ(shown[n][2], engine()->getParamMapParameterName(position));
        EXPECT_EQ(shown[n][3], autoParamMidiMap::mappingText(status, data1));
        learned = learned || shown[n][3] == "CC (7)";
    }
    EXPECT_TRUE(learned) << "the loaded program's controller is not listed";
    flush();
}

// The whole map is up and the user has picked a row; before the controller comes the host loads
// another program on its own thread, whose map holds another module's parameter at that place.
// The controller goes to no parameter of the loaded program, and the list shows that program's
// map, from which the user picks again. A program with the same entry at that place takes it.
TEST_F(MidiTest, TheListLearnsNothingForARowWhoseProgramTheHostReplaced)
{
    const struct
    {
        const char* what;
        const char* loaded;
        bool learned;
    } cases[] = {{"another module at the row's place", "fx_noisegate", false},
                 {"the same module at the row's place", "test_gain", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        engine()->loadEmptyPreset();
        engine()->insertModuleLast(stockIndex(c.loaded));
        const std::vector<unsigned char> other = ovxCurrentProgram(engine());
        const ovxParamMap loadedMap = *engine()->getParamMap();
        engine()->loadEmptyPreset();
        engine()->insertModuleLast(stockIndex("test_gain"));
        ASSERT_TRUE(runUntil([&] { return panelOf(0) && panelOf(0)->isSetUp(); }));
        ASSERT_FALSE(engine()->getParamMap()->empty());
        std::vector<wxString> shownAfter;
        ModalDriver driver([&](wxDialog* dialog) {
            auto* map = as<autoParamMidiMap>(dialog);
            ASSERT_NE(map, nullptr);
            ASSERT_NE(map->list(), nullptr);
            map->selectRow(0);
            std::thread host([&] { engine()->setPreset(other.data(), static_cast<int>(other.size()), false); });
            host.join();
            std::thread midi([&] { EXPECT_TRUE(engine()->processMidiMessage(0xB0, 7, 100)); });
            midi.join();
            ASSERT_TRUE(runUntil(
                [&] { return !map->isLearning() && map->statusText()->GetLabel() != "Waiting for MIDI event..."; }));
            flush();
            for (int row = 0; row < map->list()->GetItemCount(); ++row)
                shownAfter.push_back(map->list()->GetItemText(row, 1));
            dialog->EndModal(wxID_CANCEL);
        });
        engine()->openMidiMapDialog(editor(), -1, -1);
        ASSERT_EQ(driver.handled, 1);
        // The editor shows the loaded program before the next case (or the tear-down) clears it.
        ASSERT_TRUE(runUntil([&] { return panelOf(0) && panelOf(0)->isSetUp(); }));
        const ovxParamMap& now = *engine()->getParamMap();
        ASSERT_EQ(now.size(), loadedMap.size());
        EXPECT_EQ(now[0].iStatus, c.learned ? 176 : -1) << "the loaded program's first entry";
        for (size_t n = 1; n < now.size(); ++n)
            EXPECT_EQ(now[n].iStatus, -1) << n;
        ASSERT_EQ(shownAfter.size(), now.size()) << "the list shows the loaded program's rows";
        for (size_t n = 0; n < now.size(); ++n)
            EXPECT_EQ(shownAfter[n], engine()->getParamMapModuleName(static_cast<int>(n))) << n;
    }
}
