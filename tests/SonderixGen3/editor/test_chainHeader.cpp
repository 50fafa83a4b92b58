// The chain header: level knobs and their normalise buttons, the program and bank buttons with
// their lists, the help button (the local guide, by language), the options button's face, and the
// standalone host's device buttons, whose clicks travel up to the host's frame.

#include "ovxEditorTestSupport.h"
#include "ovxGuideSource.h"

#include "ovxDropDown.h"
#include "ovxPathChooser.h"
#include "ovxPlatformThreads.h"
#include "ovxPresetManager.h"

#include "ovxSafeWrite.h"

#include <wx/file.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <set>
#include <thread>

namespace
{
class HeaderTest : public ovxEditorTest
{
protected:
    void SetUp() override
    {
        // Every name editor is answered: unchanged unless a test gives names.
        renameTo({});
        ovxEditorTest::SetUp();
    }
    void TearDown() override
    {
        ovxDropDownEditable::setRunner({});
        ovxEditorTest::TearDown();
    }
    // One tick of the meter timer, as the timer would deliver it.
    void tickTimer()
    {
        wxTimer timer;
        wxTimerEvent event(timer);
        header()->OnTimerLevels(event);
    }
    template <typename T> T* control(const char* name) const
    {
        return dynamic_cast<T*>(header()->FindWindow(XRCID(name)));
    }
    // The labels of a drop-down's items, in list order.
    static std::vector<wxString> labels(ovxDropDown* list)
    {
        std::vector<wxString> out;
        for (int i = 0; i < list->getCount(); ++i)
            out.push_back(list->item(i).label);
        return out;
    }
    // Answers the next in-place name editors with these texts (the unchanged text when none is left).
    void renameTo(std::vector<wxString> names)
    {
        m_names = std::move(names);
        ovxDropDownEditable::setRunner([this](ovxDropDownEditable& dialog) {
            ++m_editorsOpened;
            if (!m_names.empty())
            {
                dialog.textField->SetValue(m_names.front());
                m_names.erase(m_names.begin());
            }
            dialog.assimilate();
            return 0;
        });
    }
    // New bank, named "Mine", then New program with a gain module, named "Crunch": the bank and
    // the program current.
    void makeBankMineWithCrunch(int& bank, int& program)
    {
        renameTo({"Mine"});
        click(control<ovxPushButton>("IDS_NEW_BANK"));
        bank = engine()->getCurrentBankID();
        ASSERT_GE(bank, 0);
        ASSERT_TRUE(runUntil([&] { return header()->m_pBanks->getSelectedLabel() == "Mine"; }));
        engine()->insertModuleLast(stockIndex("test_gain"));
        renameTo({"Crunch"});
        click(control<ovxPushButton>("IDS_NEW_PROGRAM"));
        ASSERT_TRUE(runUntil([&] { return labels(header()->m_pPrograms) == std::vector<wxString>{"Crunch"}; }));
        flush();
        program = engine()->getCurrentProgramIndex();
        ASSERT_GE(program, 0);
    }
    int m_editorsOpened = 0;

private:
    std::vector<wxString> m_names;
};
}  // namespace

TEST_F(HeaderTest, ANormaliseButtonPopsOutOnThe51stTickOrAtTheNextPressOrKnobTurn)
{
    struct Side
    {
        const char* button;
        const char* knob;
        int* countdown;
    } sides[] = {{"IDS_NORMALIZE_INPUT", "IDS_INPUT_LEVEL", &header()->m_iInputCountdown},
                 {"IDS_NORMALIZE_OUTPUT", "IDS_OUTPUT_LEVEL", &header()->m_iOutputCountdown}};
    // The ticks are the test's: the header's own timer stays out of it.
    ASSERT_NE(header()->m_pTimer, nullptr);
    header()->m_pTimer->Stop();
    for (const Side& side : sides)
    {
        auto* button = control<ovxPushButton>(side.button);
        ASSERT_NE(button, nullptr) << side.button;
        // Left alone: 50 ticks pressed, out on the 51st.
        click(button);
        ASSERT_TRUE(button->isOn()) << side.button;
        EXPECT_EQ(*side.countdown, OVX_NORMALIZE_TICKS);
        for (int t = 0; t < OVX_NORMALIZE_TICKS; ++t)
            tickTimer();
        EXPECT_TRUE(button->isOn()) << side.button;
        tickTimer();
        EXPECT_FALSE(button->isOn()) << side.button;
        EXPECT_EQ(*side.countdown, -1);
        // A second press switches it off at once.
        click(button);
        ASSERT_TRUE(button->isOn());
        click(button);
        EXPECT_FALSE(button->isOn());
        EXPECT_EQ(*side.countdown, -1);
        // Turning the knob too.
        click(button);
        ASSERT_TRUE(button->isOn());
        auto* knob = control<ovxControl>(side.knob);
        ASSERT_NE(knob, nullptr);
        knob->setValue(knob->getValue() - 1.0f);
        knob->sendChangeEvent();
        flush();
        EXPECT_FALSE(button->isOn()) << side.knob;
        EXPECT_EQ(*side.countdown, -1);
    }
}

TEST_F(HeaderTest, TheLevelKnobsWriteTheEnginesLevelsAndShowThemBack)
{
    const struct
    {
        const char* knob;
        int id;
    } knobs[] = {{"IDS_INPUT_LEVEL", 202}, {"IDS_OUTPUT_LEVEL", 28}};
    for (const auto& k : knobs)
    {
        auto* knob = control<ovxControl>(k.knob);
        ASSERT_NE(knob, nullptr);
        knob->setValue(-7.25f);
        knob->sendChangeEvent();
        const float expected = knob->integerLocked ? -8.0f : -7.25f;
        float level = 99.0f;
        ASSERT_TRUE(engine()->getFloat(k.id, &level));
        EXPECT_FLOAT_EQ(level, expected) << k.knob;
        EXPECT_EQ(header()->lastTouchedParameter(), k.id);
        // Set by the engine: the knob follows on reflection.
        engine()->setFloat(k.id, -3.0f);
        header()->OnReflectPresetOnGUI();
        EXPECT_FLOAT_EQ(knob->getValue(), -3.0f) << k.knob;
    }
}

TEST_F(HeaderTest, TheOptionsButtonShowsTheRealTimeEngine)
{
    auto* options = control<ovxControl>("IDS_OPTIONS");
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->type, 88);
    EXPECT_EQ(options->toolTipFormat, "Program options.\n\nCurrent processing engine: Real-time");
}

TEST_F(HeaderTest, NewProgramOpensItsNameEditorAndARenameSavesInTheSameSlot)
{
    ASSERT_NE(header()->m_pBanks, nullptr);
    click(control<ovxPushButton>("IDS_NEW_BANK"));
    ASSERT_GE(engine()->getCurrentBankID(), 0);
    ASSERT_GT(header()->m_pBanks->getCount(), 0);
    m_editorsOpened = 0;

    renameTo({"Crunch"});
    click(control<ovxPushButton>("IDS_NEW_PROGRAM"));
    ASSERT_TRUE(runUntil([&] { return labels(header()->m_pPrograms) == std::vector<wxString>{"Crunch"}; }))
        << header()->m_pPrograms->getCount();
    EXPECT_EQ(m_editorsOpened, 1);
    const int slot = header()->m_pPrograms->getSelectedId();
    EXPECT_GE(slot, 0);

    // A second new program; its editor closed unchanged stores nothing more.
    renameTo({});
    click(control<ovxPushButton>("IDS_NEW_PROGRAM"));
    flush();
    EXPECT_EQ(labels(header()->m_pPrograms), (std::vector<wxString>{"Crunch", "New program"}));
    EXPECT_EQ(m_editorsOpened, 2);
    EXPECT_TRUE(header()->m_pPrograms->selectById(slot));
}

TEST_F(HeaderTest, SaveProgramWithoutASelectionMakesANewOne)
{
    click(control<ovxPushButton>("IDS_NEW_BANK"));
    m_editorsOpened = 0;
    header()->m_pPrograms->setSelection(-1, true);
    click(control<ovxPushButton>("IDS_SAVE_PROGRAM"));
    flush();
    EXPECT_EQ(labels(header()->m_pPrograms), (std::vector<wxString>{"New program"}));
    EXPECT_EQ(m_editorsOpened, 1);
}

// With no bank at all (a banks folder that is empty), the first New program, or Save program with
// no program chosen, makes the first bank of the user's and stores the program in it, with its
// name editor open; the user is not told that a factory bank refused it.
TEST_F(HeaderTest, WithNoBankAtAllTheFirstNewProgramMakesABank)
{
    const std::function<void()> actions[] = {
        [this] { click(control<ovxPushButton>("IDS_NEW_PROGRAM")); },
        [this] {
            header()->m_pPrograms->setSelection(-1, true);
            click(control<ovxPushButton>("IDS_SAVE_PROGRAM"));
        },
    };
    for (const auto& act : actions)
    {
        SCOPED_TRACE(&act - actions);
        wxFileName::Rmdir(file("banks"), wxPATH_RMDIR_RECURSIVE);
        engine()->getPresetManager()->buildCache();
        if (engine()->getCurrentBankID() >= 0)
            engine()->deleteCurrentBank();   // its file is gone: no bank is left current
        header()->refreshDropDowns();
        ASSERT_EQ(engine()->getCurrentBankID(), -1);
        ASSERT_EQ(header()->m_pBanks->getCount(), 0);
        engine()->clearProgram(true);
        engine()->insertModuleLast(stockIndex("test_gain"));
        boxes().clear();
        m_editorsOpened = 0;
        renameTo({"Clean"});
        act();
        ASSERT_TRUE(runUntil([&] { return labels(header()->m_pPrograms) == std::vector<wxString>{"Clean"}; }))
            << (boxes().count() ? boxes().boxes()[0].text : std::string("no box"));
        flush();
        EXPECT_EQ(boxes().count(), 0u);
        EXPECT_EQ(m_editorsOpened, 1);
        EXPECT_EQ(engine()->getCurrentBankID(), 64);
        EXPECT_EQ(engine()->getCurrentProgramIndex(), 0);
        EXPECT_EQ(header()->m_pBanks->getSelectedId(), 64);
        ovxPresetManager* manager = engine()->getPresetManager();
        EXPECT_EQ(manager->getPresetName(64, 0), "Clean");
        std::vector<uint8_t> stored;
        EXPECT_TRUE(manager->getPresetContent(64, 0, stored));
    }
}

// A program whose record cannot be loaded (another version's chunk, imported as it was) keeps
// the program that plays current, and the list shows that one again: "Delete program" then
// erases the program that plays, not the one that was chosen and never loaded.
TEST_F(HeaderTest, AProgramThatCannotBeLoadedLeavesTheListOnTheOneThatPlays)
{
    click(control<ovxPushButton>("IDS_NEW_BANK"));
    renameTo({"Crunch"});
    click(control<ovxPushButton>("IDS_NEW_PROGRAM"));
    ASSERT_TRUE(runUntil([&] { return labels(header()->m_pPrograms) == std::vector<wxString>{"Crunch"}; }));
    const int bank = engine()->getCurrentBankID();
    const int crunch = engine()->getCurrentProgramIndex();
    ASSERT_GE(crunch, 0);
    const std::vector<uint8_t> foreign(64, 0x5A);
    const int broken = engine()->getPresetManager()->savePresetToBank("", bank, "Broken", -1, foreign.data(),
                                                                      static_cast<int32_t>(foreign.size()));
    ASSERT_GE(broken, 0);
    header()->refreshDropDowns();

    ASSERT_TRUE(header()->m_pPrograms->selectById(broken));
    wxCommandEvent chosen(wxEVT_COMBOBOX, XRCID("IDS_DROPDOWN_PROGRAMS"));
    header()->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_EQ(engine()->getCurrentProgramIndex(), crunch);
    EXPECT_EQ(header()->m_pPrograms->getSelectedId(), crunch);
}

// A new bank has no program yet, so the name typed into the editor that New bank opens is the
// bank's alone: it is stored, shown, kept at a reload, and no program is made or written for it.
TEST_F(HeaderTest, ANewBankKeepsTheNameTypedForIt)
{
    renameTo({"My sounds"});
    click(control<ovxPushButton>("IDS_NEW_BANK"));
    const int bank = engine()->getCurrentBankID();
    ASSERT_GE(bank, 0);
    ASSERT_TRUE(runUntil([&] { return header()->m_pBanks->getSelectedLabel() == "My sounds"; }))
        << header()->m_pBanks->getSelectedLabel();
    flush();
    EXPECT_EQ(header()->m_pBanks->getSelectedId(), bank);
    EXPECT_EQ(header()->m_pPrograms->getCount(), 0);
    EXPECT_EQ(engine()->getCurrentProgramIndex(), -1);
    ovxPresetManager* manager = engine()->getPresetManager();
    manager->buildCache();
    header()->refreshDropDowns();
    EXPECT_EQ(header()->m_pBanks->getSelectedLabel(), "My sounds");
    EXPECT_EQ(manager->getPresetsInBank(bank), 0);

    // Renamed again once it holds a program: the program is written as before, under its name.
    engine()->insertModuleLast(stockIndex("test_gain"));
    renameTo({"Crunch"});
    click(control<ovxPushButton>("IDS_NEW_PROGRAM"));
    ASSERT_TRUE(runUntil([&] { return labels(header()->m_pPrograms) == std::vector<wxString>{"Crunch"}; }));
    renameTo({"Live set"});
    header()->m_pBanks->editText();
    ASSERT_TRUE(runUntil([&] { return header()->m_pBanks->getSelectedLabel() == "Live set"; }));
    flush();
    EXPECT_EQ(labels(header()->m_pPrograms), std::vector<wxString>{"Crunch"});
    EXPECT_EQ(manager->getPresetsInBank(bank), 1);
}

namespace
{
wxString bankBytes(const wxString& path)
{
    wxFile in(path, wxFile::read);
    if (!in.IsOpened())
        return wxString();
    std::string bytes(static_cast<size_t>(in.Length()), '\0');
    in.Read(bytes.data(), bytes.size());
    return wxString::From8BitData(bytes.data(), bytes.size());
}

// The disk that is full for one write, as when another program's file took the last of it and
// went again: the next write finds room.
int g_fullWrites = 0;
ssize_t fullForTheNextWrites(int fd, const void* data, size_t bytes)
{
    if (g_fullWrites > 0)
    {
        --g_fullWrites;
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, data, bytes);
}
}  // namespace

// New bank that makes no bank (the disk full as it writes the bank, or every id of the user's
// banks taken) leaves the bank that plays as it is: no name editor opens over it, so the name the
// user would type for the new bank neither renames that bank nor stores the chain, edited since
// its program was saved, over that program.
TEST_F(HeaderTest, ANewBankThatFailsOpensNoNameEditorOverTheCurrentBank)
{
    struct Case
    {
        const char* what;
        std::function<void()> sayNo;
        const char* box;   // the start of the one box the user is shown
    };
    const Case cases[] = {
        {"the disk full for the new bank", [] { g_fullWrites = 1; }, "The file "},
        {"every bank id taken",
         [this] {
             for (int id = 0; id <= OVX_MAX_BANK_ID; ++id)
                 if (!wxFileExists(file(wxString::Format("banks/%d.bank", id))))
                     writeFile(wxString::Format("banks/%d.bank", id), "not a bank");
         },
         "There is no room for another bank: every bank number from 64 to 255 is in use\nin the folder "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        wxFileName::Rmdir(file("banks"), wxPATH_RMDIR_RECURSIVE);
        engine()->getPresetManager()->buildCache();
        int bank = -1, program = -1;
        ASSERT_NO_FATAL_FAILURE(makeBankMineWithCrunch(bank, program));
        const wxString path = file(wxString::Format("banks/%d.bank", bank));
        const wxString stored = bankBytes(path);
        ASSERT_FALSE(stored.empty());
        // The chain changes after the save: those changes are the user's to save or not.
        engine()->insertModuleLast(stockIndex("test_gain"));
        flush();

        c.sayNo();
        boxes().clear();
        m_editorsOpened = 0;
        renameTo({"Second"});
        ovxSafeWriteTesting::setWriteCall(&fullForTheNextWrites);
        click(control<ovxPushButton>("IDS_NEW_BANK"));
        runUntil([] { return false; }, 300);
        flush();
        ovxSafeWriteTesting::setWriteCall(nullptr);
        g_fullWrites = 0;

        EXPECT_EQ(m_editorsOpened, 0);
        EXPECT_EQ(bankBytes(path), stored) << "the bank that played was written";
        EXPECT_EQ(engine()->getCurrentBankID(), bank);
        EXPECT_EQ(engine()->getCurrentProgramIndex(), program);
        EXPECT_EQ(header()->m_pBanks->getSelectedLabel(), "Mine");
        EXPECT_EQ(header()->m_pPrograms->getSelectedLabel(), "Crunch");
        ASSERT_EQ(boxes().count(), 1u);
        EXPECT_EQ(boxes().boxes()[0].text.rfind(c.box, 0), 0u) << boxes().boxes()[0].text;
        EXPECT_TRUE(boxes().boxes()[0].flags & wxICON_ERROR);
        if (std::string(c.box) == "The file ")
        {
            EXPECT_NE(boxes().boxes()[0].text.find("could not be written"), std::string::npos);
        }
        engine()->clearProgram(true);
    }
}

// A bank with all 128 program slots used has no room for a new program: New program, Save program
// with no program chosen and an import into an empty position each say so in an error box, and the
// bank, its lists, the program that plays and its name stay as they were; no name editor opens.
TEST_F(HeaderTest, ABankWithEverySlotUsedSaysSoAtANewProgramAndKeepsWhatItHolds)
{
    int bank = -1, program = -1;
    ASSERT_NO_FATAL_FAILURE(makeBankMineWithCrunch(bank, program));
    ovxPresetManager* manager = engine()->getPresetManager();
    // The program exported as the user would, to be imported back.
    const wxString exported = file("Crunch.Snd3program");
    {
        ovxOnePathChooser chooser(exported);
        ASSERT_TRUE(engine()->exportProgram("Snd3program"));
    }
    ASSERT_TRUE(wxFileExists(exported));
    unsigned char* chunk = nullptr;
    int size = 0;
    ASSERT_TRUE(engine()->getPreset(&chunk, &size));
    const std::vector<uint8_t> data(chunk, chunk + size);
    delete[] chunk;
    for (int id = 0; id < 128; ++id)
    {
        if (id != program)
        {
            ASSERT_EQ(manager->savePresetToBank("", bank, wxString::Format("P%d", id), id, data.data(), size), id);
        }
    }
    header()->refreshDropDowns();
    ASSERT_EQ(header()->m_pPrograms->getCount(), 128);
    const wxString path = file(wxString::Format("banks/%d.bank", bank));
    const wxString stored = bankBytes(path);
    const std::vector<wxString> listed = labels(header()->m_pPrograms);

    struct Case
    {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"New program", [this] { click(control<ovxPushButton>("IDS_NEW_PROGRAM")); }},
        {"Save program with no program chosen",
         [this] {
             header()->m_pPrograms->setSelection(-1, true);
             click(control<ovxPushButton>("IDS_SAVE_PROGRAM"));
         }},
        {"Import program into an empty position",
         [&] {
             ovxOnePathChooser chooser(exported);
             boxes().setAnswer(wxNO);   // "Replace current preset?": No, an empty position
             click(control<ovxPushButton>("IDS_IMPORT_PROGRAM"));
             boxes().setAnswer(wxOK);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        boxes().clear();
        m_editorsOpened = 0;
        renameTo({"Never"});
        c.act();
        runUntil([] { return false; }, 200);
        flush();

        EXPECT_EQ(m_editorsOpened, 0);
        EXPECT_EQ(bankBytes(path), stored) << "the full bank was written";
        EXPECT_EQ(labels(header()->m_pPrograms), listed);
        EXPECT_EQ(engine()->getCurrentBankID(), bank);
        EXPECT_EQ(engine()->getCurrentProgramIndex(), program);
        EXPECT_EQ(header()->m_pPrograms->getSelectedLabel(), "Crunch");
        EXPECT_EQ(header()->m_pBanks->getSelectedLabel(), "Mine");
        const std::vector<ovxRecordingResponder::Box> shown = boxes().boxes();
        ASSERT_FALSE(shown.empty());
        const ovxRecordingResponder::Box& last = shown.back();
        EXPECT_EQ(last.text, "The bank \"Mine\" is full: all of its 128 program slots are in use.\n"
                             "Nothing has been added to it.\n"
                             "Please delete a program you no longer need, or use another bank.");
        EXPECT_TRUE(last.flags & wxICON_ERROR);
        EXPECT_EQ(shown.size(), std::string(c.what).rfind("Import", 0) == 0 ? 2u : 1u);
        header()->m_pPrograms->selectById(program);
    }
}

// A rename the disk refuses (full as the bank is written) is told in the failure box and leaves
// the bank file as it was; the name typed stays on its item, unsaved, and the next save stores it.
TEST_F(HeaderTest, ANameTheDiskRefusesStaysTypedUntilItIsSaved)
{
    int bank = -1, program = -1;
    ASSERT_NO_FATAL_FAILURE(makeBankMineWithCrunch(bank, program));
    const wxString path = file(wxString::Format("banks/%d.bank", bank));
    ovxPresetManager* manager = engine()->getPresetManager();

    struct Case
    {
        const char* what;
        ovxDropDown* list;
        const char* typed;
    };
    const Case cases[] = {
        {"a program renamed", header()->m_pPrograms, "Lead"},
        {"the bank renamed", header()->m_pBanks, "Live set"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const wxString stored = bankBytes(path);
        ASSERT_FALSE(stored.empty());
        const wxString storedName = manager->getPresetName(bank, program);
        boxes().clear();
        renameTo({c.typed});
        g_fullWrites = 1000;
        ovxSafeWriteTesting::setWriteCall(&fullForTheNextWrites);
        c.list->editText();
        flush();
        ovxSafeWriteTesting::setWriteCall(nullptr);
        g_fullWrites = 0;

        ASSERT_EQ(boxes().count(), 1u);
        EXPECT_NE(boxes().boxes()[0].text.find("could not be written"), std::string::npos);
        EXPECT_EQ(bankBytes(path), stored);
        EXPECT_EQ(manager->getPresetName(bank, program), storedName);
        EXPECT_EQ(c.list->getSelectedLabel(), c.typed) << "the name typed was lost";
        EXPECT_EQ(engine()->getCurrentBankID(), bank);
        EXPECT_EQ(header()->m_pPrograms->getSelectedId(), program);

        // Once the disk takes it, Save program stores the name typed.
        boxes().clear();
        click(control<ovxPushButton>("IDS_SAVE_PROGRAM"));
        flush();
        EXPECT_EQ(boxes().count(), 0u);
        EXPECT_EQ(c.list->getSelectedLabel(), c.typed);
    }
    manager->buildCache();
    EXPECT_EQ(manager->getPresetName(bank, program), "Lead");
    header()->refreshDropDowns();
    EXPECT_EQ(header()->m_pBanks->getSelectedLabel(), "Live set");
    EXPECT_EQ(header()->m_pPrograms->getSelectedLabel(), "Lead");
}

// Two editors of one process (two plug-in instances) on one bank: what one stores, renames or
// deletes shows in the other's lists without touching it, and a save in the other then keeps the
// bank's new name instead of writing back the one its list showed before.
TEST_F(HeaderTest, ASecondEditorOnTheSameBankShowsWhatTheFirstChanges)
{
    renameTo({"Shared"});
    click(control<ovxPushButton>("IDS_NEW_BANK"));
    const int bank = engine()->getCurrentBankID();
    ASSERT_GE(bank, 0);

    struct Second
    {
        ovxFormatWrapperLive wrapper;
        Sn_miscNativeAccess* engine = nullptr;
        wxFrame* frame = nullptr;
        ~Second()
        {
            if (frame)
                frame->Destroy();
            flush();
            if (engine)
                destroyOurNativePlug(&wrapper);
        }
    } second;
    createOurNativePlug(&second.wrapper);
    second.engine = second.wrapper.getCurrentEngine();
    ASSERT_NE(second.engine, nullptr);
    second.frame = new wxFrame(nullptr, wxID_ANY, "second editor", wxPoint(0, 0), wxDefaultSize);
    const ovxEditorSize size = second.engine->getEditorSize();
    second.frame->SetClientSize(size.width, size.height);
    auto* host = new wxPanel(second.frame, wxID_ANY, wxPoint(0, 0), wxSize(size.width, size.height), wxNO_BORDER);
    second.frame->Show();
    auto* gui = dynamic_cast<SnGUI*>(second.engine->createGUI(host));
    ASSERT_NE(gui, nullptr);
    auto* other = dynamic_cast<chainHeaderPanel*>(gui->chainHeader());
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(second.engine->selectBank(bank));
    flush();
    ASSERT_EQ(other->m_pBanks->getSelectedLabel(), "Shared");
    ASSERT_EQ(other->m_pPrograms->getCount(), 0);

    // Stored in the first: listed in the second.
    engine()->insertModuleLast(stockIndex("test_gain"));
    renameTo({"One"});
    click(control<ovxPushButton>("IDS_NEW_PROGRAM"));
    ASSERT_TRUE(runUntil([&] { return labels(header()->m_pPrograms) == std::vector<wxString>{"One"}; }));
    EXPECT_TRUE(runUntil([&] { return labels(other->m_pPrograms) == std::vector<wxString>{"One"}; }))
        << other->m_pPrograms->getCount();

    // Renamed in the first: the second shows the name, and its own save keeps it.
    renameTo({"Renamed"});
    header()->m_pBanks->editText();
    ASSERT_TRUE(runUntil([&] { return header()->m_pBanks->getSelectedLabel() == "Renamed"; }));
    EXPECT_TRUE(runUntil([&] { return other->m_pBanks->getSelectedLabel() == "Renamed"; }))
        << other->m_pBanks->getSelectedLabel();
    renameTo({"Two"});
    click(dynamic_cast<ovxPushButton*>(other->FindWindow(XRCID("IDS_NEW_PROGRAM"))));
    ASSERT_TRUE(runUntil([&] { return labels(other->m_pPrograms) == std::vector<wxString>{"One", "Two"}; }))
        << other->m_pPrograms->getCount();
    flush();
    ovxPresetManager* manager = engine()->getPresetManager();
    wxString stored;
    for (const CACHED_NAME& b : manager->getCachedBankNames())
        if (b.id == bank)
            stored = b.name;
    EXPECT_EQ(stored, "Renamed");
    EXPECT_TRUE(runUntil([&] { return labels(header()->m_pPrograms) == std::vector<wxString>{"One", "Two"}; }));
    EXPECT_EQ(header()->m_pBanks->getSelectedLabel(), "Renamed");

    // The program the second plays, deleted in the first: the second's list no longer offers it,
    // and its Save makes a new program instead of bringing the deleted one back under its name.
    const int two = second.engine->getCurrentProgramIndex();
    ASSERT_GE(two, 0);
    ASSERT_TRUE(header()->m_pPrograms->selectById(two));
    wxCommandEvent chosen(wxEVT_COMBOBOX, XRCID("IDS_DROPDOWN_PROGRAMS"));
    header()->GetEventHandler()->ProcessEvent(chosen);
    flush();
    click(control<ovxPushButton>("IDS_DELETE_PROGRAM"));
    EXPECT_TRUE(runUntil([&] { return labels(other->m_pPrograms) == std::vector<wxString>{"One"}; }))
        << other->m_pPrograms->getCount();
    EXPECT_EQ(other->m_pPrograms->getSelection(), -1);
}

// A program chosen from the list is loaded at the list's selection timer. A host's program change
// into another bank on its own thread before that refills the list with that bank's programs: the
// choice must not load the other bank's program at the chosen row's place over the host's.
TEST_F(HeaderTest, AProgramChosenFromTheListBeforeAHostsBankChangeLeavesTheHostsProgram)
{
    int mine = -1, crunch = -1;
    makeBankMineWithCrunch(mine, crunch);
    renameTo({"Clean"});
    click(control<ovxPushButton>("IDS_NEW_PROGRAM"));
    ASSERT_TRUE(runUntil([&] { return labels(header()->m_pPrograms) == std::vector<wxString>{"Crunch", "Clean"}; }));
    renameTo({"Other"});
    click(control<ovxPushButton>("IDS_NEW_BANK"));
    const int other = engine()->getCurrentBankID();
    ASSERT_NE(other, mine);
    renameTo({"Lead"});
    click(control<ovxPushButton>("IDS_NEW_PROGRAM"));
    renameTo({"Solo"});
    click(control<ovxPushButton>("IDS_NEW_PROGRAM"));
    ASSERT_TRUE(runUntil([&] { return labels(header()->m_pPrograms) == std::vector<wxString>{"Lead", "Solo"}; }));
    const int lead = header()->m_pPrograms->item(0).id;
    ASSERT_TRUE(engine()->selectBank(mine));
    ASSERT_TRUE(engine()->loadProgram(crunch));
    header()->refreshDropDowns();
    ASSERT_EQ(labels(header()->m_pPrograms), (std::vector<wxString>{"Crunch", "Clean"}));

    // "Clean" chosen from the open list.
    ovxDropDown* list = header()->m_pPrograms;
    const int x = list->GetClientSize().x - 24, y = list->GetClientSize().y / 2;
    mouse(list, wxEVT_LEFT_DOWN, x, y, true);
    mouse(list, wxEVT_LEFT_UP, x, y);
    ovxDropDownExpanded2* popup = list->popup;
    ASSERT_NE(popup, nullptr);
    popup->composeList();
    const auto row = std::find_if(popup->listRows.begin(), popup->listRows.end(),
                                  [](const ovxDropDownRow& r) { return r.label == "Clean"; });
    ASSERT_NE(row, popup->listRows.end());
    ASSERT_GT(row->width, 0);
    mouse(popup, wxEVT_MOTION, row->x + row->width / 2, row->y + row->height / 2);
    mouse(popup, wxEVT_LEFT_DOWN, row->x + row->width / 2, row->y + row->height / 2, true);

    // The host's program change, then the list's refill, before the selection timer goes off.
    std::thread([&] {
        engine()->selectBank(other);
        engine()->loadProgram(lead);
    }).join();
    flush();
    list->selectionTimer.Stop();
    ASSERT_TRUE(runUntil([&] { return labels(header()->m_pPrograms) == std::vector<wxString>{"Lead", "Solo"}; }));
    wxTimerEvent expiry(list->selectionTimer);
    list->OnTimerSelectedItem(expiry);
    flush();
    EXPECT_EQ(engine()->getCurrentBankID(), other);
    EXPECT_EQ(engine()->getCurrentProgramIndex(), lead);
    EXPECT_EQ(header()->m_pPrograms->getSelectedLabel(), "Lead");
}

// New bank opens the name editor over the new bank once the engine's change to it has refilled the
// lists. A host's program change into another bank on its own thread before that: the name typed
// must not rename the host's bank.
TEST_F(HeaderTest, ANewBanksNameEditorAfterAHostsBankChangeRenamesNoOtherBank)
{
    int mine = -1, crunch = -1;
    makeBankMineWithCrunch(mine, crunch);
    flush();
    renameTo({"Typed"});
    const int editorsBefore = m_editorsOpened;
    wxCommandEvent none;
    header()->OnButtonNewBank(none);   // the name editor is posted, not open yet
    const int made = engine()->getCurrentBankID();
    ASSERT_GE(made, 0);
    ASSERT_NE(made, mine);
    std::thread([&] {
        engine()->selectBank(mine);
        engine()->loadProgram(crunch);
    }).join();
    flush();
    ASSERT_TRUE(runUntil([&] { return header()->m_pBanks->getSelectedId() == mine; }));
    flush();
    ovxPresetManager* manager = engine()->getPresetManager();
    manager->buildCache();
    wxString mineName;
    for (const CACHED_NAME& b : manager->getCachedBankNames())
        if (b.id == mine)
            mineName = b.name;
    EXPECT_EQ(mineName, "Mine");
    EXPECT_EQ(manager->getPresetName(mine, crunch), "Crunch");
    EXPECT_EQ(m_editorsOpened, editorsBefore) << "a name editor opened over the host's bank";
    EXPECT_EQ(engine()->getCurrentBankID(), mine);
    EXPECT_EQ(engine()->getCurrentProgramIndex(), crunch);
}

TEST_F(HeaderTest, DeleteBankAsksAndOnlyYesDeletes)
{
    // Two banks (the last one left would only be emptied).
    click(control<ovxPushButton>("IDS_NEW_BANK"));
    click(control<ovxPushButton>("IDS_NEW_BANK"));
    const int bank = engine()->getCurrentBankID();
    const auto before = labels(header()->m_pBanks);
    ASSERT_GE(before.size(), 2u);

    answerYes(false);
    click(control<ovxPushButton>("IDS_DELETE_BANK"));
    ASSERT_EQ(editorBoxes().size(), 1u);
    EXPECT_EQ(editorBoxes()[0].text, "Do you wish the delete the current bank from disk?\nThis cannot be undone!");
    EXPECT_EQ(editorBoxes()[0].style & (wxYES | wxNO), wxYES | wxNO);
    EXPECT_EQ(engine()->getCurrentBankID(), bank);
    EXPECT_EQ(labels(header()->m_pBanks), before);

    answerYes(true);
    click(control<ovxPushButton>("IDS_DELETE_BANK"));
    flush();
    EXPECT_EQ(editorBoxes().size(), 2u);
    EXPECT_EQ(labels(header()->m_pBanks).size(), before.size() - 1);
    EXPECT_NE(engine()->getCurrentBankID(), bank);
}

namespace
{
// Every dialog shown modally while it lives, how many were shown and how many ran their loops at
// once; a timer ends the innermost one (as its Cancel would) a while after it shows.
class ModalLoopsSeen : public wxModalDialogHook, public wxTimer
{
public:
    ModalLoopsSeen()
    {
        Register();
        Start(30);
    }
    ~ModalLoopsSeen() override
    {
        Stop();
        Unregister();
    }
    void Notify() override
    {
        if (!open.empty() && open.back()->IsModal())
            open.back()->EndModal(wxID_CANCEL);
    }
    std::vector<wxDialog*> open;
    int shown = 0;
    size_t deepest = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        open.push_back(dialog);
        ++shown;
        deepest = std::max(deepest, open.size());
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override { open.erase(std::remove(open.begin(), open.end(), dialog), open.end()); }
};
}  // namespace

// A double click on a button that opens a dialog, which reached the GUI thread while it was busy
// (a rack being built, the plug-in's editor between two calls of its host): both presses' clicks
// wait, and the first one's dialog ran the second in its own loop, the same dialog again over it.
// Each double click shows one dialog, and none after it has been closed.
TEST_F(HeaderTest, ADoubleClickThatWaitedForTheGuiThreadOpensItsDialogOnce)
{
    // The skinned box itself, shown modally.
    ovxGenericGUI::setMessageResponder({});
    for (const char* name : {"IDS_OPTIONS", "IDS_DELETE_BANK", "IDS_IMPORT_BANK"})
    {
        SCOPED_TRACE(name);
        auto* button = control<ovxPushButton>(name);
        ASSERT_NE(button, nullptr);
        const int bank = engine()->getCurrentBankID();
        ModalLoopsSeen seen;
        // Press, release, the second press (a double click's) and release, before any posted work runs.
        const wxSize s = button->GetSize();
        mouse(button, wxEVT_LEFT_DOWN, s.x / 2, s.y / 2, true);
        mouse(button, wxEVT_LEFT_UP, s.x / 2, s.y / 2);
        mouse(button, wxEVT_LEFT_DCLICK, s.x / 2, s.y / 2, true);
        mouse(button, wxEVT_LEFT_UP, s.x / 2, s.y / 2);
        ASSERT_TRUE(runUntil([&] { return seen.shown > 0 && seen.open.empty(); }));
        for (int i = 0; i < 10; ++i)
            flush();
        EXPECT_EQ(seen.shown, 1);
        EXPECT_EQ(seen.deepest, 1u);
        EXPECT_EQ(engine()->getCurrentBankID(), bank);
    }
}

// The user guide's table of troubles quotes the box the help button shows when the guide cannot be
// opened, as its first line stands, so that a player who meets it finds what to do.
TEST_F(HeaderTest, TheGuidesTableOfTroublesQuotesTheHelpButtonsBox)
{
    click(control<ovxPushButton>("IDS_HELP_FILE"));
    ASSERT_EQ(boxes().count(), 1u);
    const std::string text = boxes().boxes()[0].text;
    const std::string shown = text.substr(0, text.find('\n'));
    std::vector<std::string> quoted;
    for (const std::vector<std::string>& row : ovxGuideTableRows(ovxGuideSection("# When something is wrong"), "What you see"))
        for (const std::string& term : ovxGuideBoldTerms(row.front()))
            quoted.push_back(term);
    EXPECT_NE(std::find(quoted.begin(), quoted.end(), shown), quoted.end()) << "the guide does not quote " << shown;
}

TEST_F(HeaderTest, HelpOpensTheLocalGuideInTheUsersLanguage)
{
    // No guide in the data folder: the user is told, nothing is opened.
    click(control<ovxPushButton>("IDS_HELP_FILE"));
    EXPECT_TRUE(openedDocuments().empty());
    ASSERT_EQ(boxes().count(), 1u);
    EXPECT_EQ(boxes().boxes()[0].text, "Could not open the help file: userguide.pdf\n\nPlease install an appropriate reader.");

    writeFile("userguide.pdf", "%PDF");
    click(control<ovxPushButton>("IDS_HELP_FILE"));
    ASSERT_EQ(openedDocuments().size(), 1u);
    const wxString opened = openedDocuments()[0];
    EXPECT_TRUE(opened == installation() + "/userguide.pdf" || opened.StartsWith(installation() + "/userguide_"))
        << opened;
    EXPECT_EQ(boxes().count(), 1u);

    // The guide is there but nothing on the machine opens it: the same message, with the guide's
    // name as the engine gives it.
    ovxSetDocumentOpener([](const wxString&) { return false; });
    click(control<ovxPushButton>("IDS_HELP_FILE"));
    ASSERT_EQ(boxes().count(), 2u);
    EXPECT_EQ(boxes().boxes()[1].text, "Could not open the help file: userguide.pdf\n\nPlease install an appropriate reader.");
    ovxSetDocumentOpener({});

    const struct
    {
        const char* language;
        const char* suffix;
    } cases[] = {{"es_ES", "_esp"}, {"es", "_esp"}, {"fr_CA", "_fr"}, {"fr", "_fr"}, {"de_DE", ""}, {"", ""}, {"e", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(ovxUserGuideSuffix(c.language), c.suffix) << c.language;
    writeFile("userguide_fr.pdf", "%PDF");
    EXPECT_EQ(ovxLocalisedUserGuidePath(installation(), "userguide.pdf", "fr_FR"), installation() + "/userguide_fr.pdf");
    // No Spanish guide: the plain one.
    EXPECT_EQ(ovxLocalisedUserGuidePath(installation(), "userguide.pdf", "es_ES"), installation() + "/userguide.pdf");
}

TEST_F(HeaderTest, AProgramImportedThroughTheSelectorIsLoaded)
{
    // Cancelled: nothing changes, no program is loaded.
    click(control<ovxPushButton>("IDS_NEW_BANK"));
    const int program = engine()->getCurrentProgramIndex();
    ModalDriver cancel([&](wxDialog* dialog) {
        wxCommandEvent c(wxEVT_COMMAND_BUTTON_CLICKED, 10004);
        dialog->GetEventHandler()->ProcessEvent(c);
    });
    click(control<ovxPushButton>("IDS_IMPORT_PROGRAM"));
    EXPECT_EQ(cancel.handled, 1);
    EXPECT_EQ(engine()->getCurrentProgramIndex(), program);
}

// ---- the standalone host's device buttons ----

namespace
{
class StandaloneHeaderTest : public HeaderTest
{
protected:
    void SetUp() override
    {
        OVX_NEED_DISPLAY();
        registerEditorOnce();
        chainHeaderPanel::setDeviceButtonsShown(true);
        HeaderTest::SetUp();
    }
    void TearDown() override
    {
        HeaderTest::TearDown();
        chainHeaderPanel::setDeviceButtonsShown(false);
    }
};
}  // namespace

TEST_F(StandaloneHeaderTest, TheDeviceButtonsReachTheHostsFrame)
{
    wxWindow* frame = wxGetTopLevelParent(editor());
    ASSERT_NE(frame, nullptr);
    std::vector<int> reached;
    for (const char* name : {"IDS_AUDIO_DEVICES", "IDS_MIDI_DEVICES"})
        frame->Bind(wxEVT_BUTTON, [&](wxCommandEvent& event) { reached.push_back(event.GetId()); }, XRCID(name));
    for (const char* name : {"IDS_AUDIO_DEVICES", "IDS_MIDI_DEVICES"})
    {
        auto* button = control<ovxPushButton>(name);
        ASSERT_NE(button, nullptr) << name;
        click(button);
    }
    EXPECT_EQ(reached, (std::vector<int>{XRCID("IDS_AUDIO_DEVICES"), XRCID("IDS_MIDI_DEVICES")}));
}

// The user guide's table of the chain header's buttons names each by the tip it shows: every tip
// it quotes is the first line of a tip of the header's buttons, and every button of the header
// that has a tip, the standalone program's device buttons among them, is in the table.
TEST_F(StandaloneHeaderTest, TheGuidesTableOfTheHeadersButtonsQuotesTheirTips)
{
    std::set<std::string> shown;
    for (const auto& [tip, button] : headerButtonsByTip())
        shown.insert(tip);
    ASSERT_GE(shown.size(), 18u) << "the header's buttons and their tips";
    std::set<std::string> quoted;
    for (const std::vector<std::string>& row : ovxGuideTableRows(ovxGuideSection("## The chain header"), "Its tip"))
    {
        ASSERT_FALSE(row.empty());
        const std::string& tip = row.front();
        ASSERT_TRUE(tip.size() > 2 && tip.front() == '*' && tip.back() == '*') << tip;
        quoted.insert(tip.substr(1, tip.size() - 2));
    }
    for (const std::string& tip : quoted)
        EXPECT_EQ(shown.count(tip), 1u) << "the guide quotes a tip no button of the header shows: " << tip;
    for (const std::string& tip : shown)
        EXPECT_EQ(quoted.count(tip), 1u) << "the guide's table leaves out the button whose tip is: " << tip;
}

TEST_F(HeaderTest, APlugInHeaderHasNoDeviceButtons)
{
    EXPECT_EQ(header()->FindWindow(XRCID("IDS_AUDIO_DEVICES")), nullptr);
    EXPECT_EQ(header()->FindWindow(XRCID("IDS_MIDI_DEVICES")), nullptr);
}

// The bank export button with Shift held at the click writes every program of the bank to a file
// of its own, named from the chosen name, the program's number and its name, and no bank file;
// without Shift it writes the bank file. Shift is read at the click, as the knobs read it.
TEST_F(HeaderTest, ExportBankWithShiftHeldWritesEveryProgramToAFileOfItsOwn)
{
    int bank = -1, program = -1;
    ASSERT_NO_FATAL_FAILURE(makeBankMineWithCrunch(bank, program));
    wxMkdir(file("Backup"));
    struct Case
    {
        bool shift;
        const char* chosen;
    };
    for (const Case& c : {Case{true, "Held"}, Case{false, "Plain"}})
    {
        SCOPED_TRACE(c.chosen);
        ovxControl::setKeyQuery([&c](int key) { return c.shift && key == WXK_SHIFT; });
        {
            ovxOnePathChooser chooser(file(wxString("Backup/") + c.chosen + ".bank"));
            click(control<ovxPushButton>("IDS_EXPORT_BANK"));
        }
        ovxControl::setKeyQuery({});
        const wxString programFile = file(wxString::Format("Backup/%s_%02d_Crunch.Snd3program", c.chosen, program));
        EXPECT_EQ(wxFileExists(programFile), c.shift) << programFile;
        EXPECT_EQ(wxFileExists(file(wxString("Backup/") + c.chosen + ".bank")), !c.shift);
        EXPECT_FALSE(ovxIsShiftKeyDown()) << "the cached key state is put back";
    }
}
