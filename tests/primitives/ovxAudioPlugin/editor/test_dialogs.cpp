// The editor's dialogs: the skinned message box answered by its buttons, the file selector's
// listing, filtering, navigation and choice rules, and the module chooser's tiles.

#include "ovxEditorTestSupport.h"

#include "chooseModuleDialog.h"
#include "ovxStaticBitmap.h"
#include "ovxFileSelector.h"
#include "ovxMessageDialog.h"
#include "ovxModuleSkinInfo.h"
#include "ovxPushButton.h"
#include "ovxSplash.h"
#include "ovxStaticText.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <thread>

// ---- the message box ------------------------------------------------------------------------------------

namespace
{
class MessageBoxTest : public ovxEditorTest
{
protected:
    void SetUp() override
    {
        ovxEditorTest::SetUp();
        ovxGenericGUI::setMessageResponder({});   // the real skinned box
    }
    // Shows a box, presses the button with the given label, answers what ovxMessage returned.
    int answer(int style, const char* text, const char* press, ovxMessageDialog** seen = nullptr)
    {
        ModalDriver driver([&](wxDialog* dialog) {
            auto* box = as<ovxMessageDialog>(dialog);
            ASSERT_NE(box, nullptr);
            if (seen)
                *seen = box;
            EXPECT_EQ(editor()->modalStackSize(), 1u);
            for (int slot = 0; slot < 2; ++slot)
                if (ovxStaticText* button = box->button(slot))
                    if (button->label == press)
                    {
                        mouse(button, wxEVT_LEFT_DOWN, 10, 10, true);
                        return;
                    }
            ADD_FAILURE() << "no button " << press;
            dialog->EndModal(0);
        });
        const int result = editor()->ovxMessage(style, "%s", text);
        EXPECT_EQ(driver.handled, 1);
        EXPECT_EQ(editor()->modalStackSize(), 0u);
        return result;
    }
};
}  // namespace

TEST_F(MessageBoxTest, TheButtonsAnswerWithTheirCodes)
{
    const struct
    {
        int style;
        const char* press;
        int expected;
    } cases[] = {{wxYES | wxNO, "Yes", wxYES},      {wxYES | wxNO, "No", wxNO},
                 {wxOK | wxICON_HAND, "Ok", wxOK},  {wxOK | wxCANCEL, "Cancel", wxCANCEL},
                 {wxOK | wxYES, "Yes", wxYES},      {wxCANCEL | wxNO, "No", wxNO}};
    for (const auto& c : cases)
        EXPECT_EQ(answer(c.style, "A question?", c.press), c.expected) << c.style << " " << c.press;
}

TEST_F(MessageBoxTest, IconButtonsAndLinesFollowTheStyleAndTheText)
{
    struct Case
    {
        int style;
        const char* icon;
        std::vector<const char*> labels;
    };
    const Case cases[] = {{wxYES | wxNO, "mb_exclamation", {"Yes", "No"}},
                          {wxOK | wxICON_HAND, "mb_error", {"Ok"}},
                          {wxOK | wxICON_QUESTION | wxICON_HAND, "mb_error", {"Ok"}},
                          {wxOK | wxICON_QUESTION, "mb_question", {"Ok"}}};
    for (const Case& c : cases)
    {
        ovxMessageDialog box(editor(), c.style, "First\n\nThird");
        EXPECT_EQ(box.iconName(), c.icon);
        const int W = box.image()->GetWidth(), H = box.image()->GetHeight();
        EXPECT_EQ(box.GetClientSize(), wxSize(W, H));
        for (size_t slot = 0; slot < 2; ++slot)
        {
            ovxStaticText* button = box.button(static_cast<int>(slot));
            if (slot >= c.labels.size())
            {
                EXPECT_EQ(button, nullptr);
                continue;
            }
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->label, c.labels[slot]);
            EXPECT_EQ(button->GetSize(), wxSize(80, 22));
            EXPECT_EQ(button->GetPosition().y, H - 32);
            const int expectedX = c.labels.size() == 1 ? W / 2 - 40 : (slot == 0 ? W / 2 - 90 : W / 2 + 10);
            EXPECT_EQ(button->GetPosition().x, expectedX);
        }
        // Three lines, the middle one empty: drawn at canvas rows 40 and 96, nothing at 68.
        EXPECT_EQ(box.lineRows(), (std::vector<int>{40, 68, 96}));
    }
    EXPECT_EQ(ovxMessageDialog::splitLines("a\n\nb"), (std::vector<wxString>{"a", "", "b"}));
}

TEST_F(MessageBoxTest, TheKeyboardAnswersLikeTheButtons)
{
    ModalDriver driver([&](wxDialog* dialog) {
        wxKeyEvent escape(wxEVT_CHAR_HOOK);
        escape.m_keyCode = WXK_ESCAPE;
        dialog->GetEventHandler()->ProcessEvent(escape);
    });
    EXPECT_EQ(editor()->ovxMessage(wxYES | wxNO, "Sure?"), wxNO);
}

TEST_F(MessageBoxTest, ALongTextIsCutAndPercentSignsInArgumentsStayText)
{
    std::string longText(3000, 'x');
    ModalDriver driver([&](wxDialog* dialog) { dialog->EndModal(wxOK); });
    EXPECT_EQ(editor()->ovxMessage(wxOK, "%s %s", longText.c_str(), "100% %s %n"), wxOK);
}

namespace
{
class OffThreadBoxTest : public ovxEditorTest
{
};
}  // namespace

TEST_F(OffThreadBoxTest, ABoxAskedForOnAnotherThreadIsShownLaterByTheGuiThread)
{
    const struct
    {
        int style;
        int answer;
    } cases[] = {{wxOK, wxOK}, {wxYES | wxNO, wxNO}, {wxOK | wxCANCEL, wxCANCEL}};
    for (const auto& c : cases)
    {
        editorBoxes().clear();
        int answer = -1;
        std::thread worker([&] { answer = editor()->ovxMessage(c.style, "From %s", "a thread"); });
        worker.join();
        // Answered at once, as a box that cannot be asked now; nothing shown on that thread.
        EXPECT_EQ(answer, c.answer) << c.style;
        EXPECT_TRUE(editorBoxes().empty());
        ASSERT_TRUE(runUntil([&] { return !editorBoxes().empty(); }));
        EXPECT_EQ(editorBoxes()[0].text, "From a thread");
    }
}

namespace
{
class BoxTextTest : public ovxEditorTest
{
};
}  // namespace

// The box's text is cut to 1,022 bytes: a character the cut would split is left out whole, and a
// name that is not UTF-8 (a plug-in's, an old file's) reads as Latin-1.
TEST_F(BoxTextTest, ATextIsCutBeforeACharacterItWouldSplitAndLatin1ReadsAsLatin1)
{
    editorBoxes().clear();
    const std::string cutInsideE = std::string(1021, 'x') + "\xC3\xA9 and more";
    editor()->ovxMessage(wxOK, "%s", cutInsideE.c_str());
    editor()->ovxMessage(wxOK, "Plug-in \"%s\"", "Caf\xE9");
    ASSERT_EQ(editorBoxes().size(), 2u);
    EXPECT_EQ(editorBoxes()[0].text, wxString(std::string(1021, 'x')));
    EXPECT_EQ(editorBoxes()[1].text, wxString::FromUTF8("Plug-in \"Caf\xC3\xA9\""));
}

// ---- the file selector -------------------------------------------------------------------------------------

namespace
{
class SelectorTest : public ovxEditorTest
{
protected:
    void SetUp() override
    {
        ovxEditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char* name : {"root/Lead 1.bank", "root/BIG LEAD.bank", "root/Clean.bank", "root/notes.txt",
                                 "root/sub/inner.bank", "root/TAKE.WAV", "root/Lead.abc", "root/two  spaces.abc"})
            writeFile(name, "x");
        m_selector = new ovxFileSelector(editor(), 10000, "File Selector", wxDefaultPosition, wxDefaultSize,
                                         wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL);
    }
    void TearDown() override
    {
        if (m_selector)
            m_selector->Destroy();
        m_selector = nullptr;
        flush();
        ovxEditorTest::TearDown();
    }
    std::vector<wxString> items()
    {
        std::vector<wxString> labels;
        for (int i = 0; i < m_selector->list()->GetItemCount(); ++i)
            labels.push_back(m_selector->list()->GetItemText(i));
        return labels;
    }
    wxString root() const { return file("root"); }
    ovxFileSelector* m_selector = nullptr;
};

wxArrayString list(std::initializer_list<const char*> names)
{
    wxArrayString out;
    for (const char* n : names)
        out.Add(n);
    return out;
}
}  // namespace

TEST_F(SelectorTest, ListsFoldersFirstThenTheFilesOfItsTypes)
{
    m_selector->prepare(root(), wxString(), list({"bank"}), "Importing bank", true);
    EXPECT_EQ(m_selector->GetTitle(), "Importing bank");
    EXPECT_EQ(m_selector->typeLine()->GetLabel(), "Displaying files of type: *.bank");
    EXPECT_EQ(items(), (std::vector<wxString>{"sub", "BIG LEAD.bank", "Clean.bank", "Lead 1.bank"}));
    // A leading dot or none, any letter case: the same type.
    m_selector->prepare(root(), wxString(), list({".wav", "txt"}), "t", true);
    EXPECT_EQ(m_selector->typeLine()->GetLabel(), "Displaying files of type: *.wav, *.txt");
    EXPECT_EQ(items(), (std::vector<wxString>{"sub", "notes.txt", "TAKE.WAV"}));
    m_selector->prepare(root(), wxString(), wxArrayString(), "t", true);
    EXPECT_EQ(m_selector->typeLine()->GetLabel(), "Displaying files of all types.");
    EXPECT_EQ(items().size(), 8u);   // the folder and all seven files
}

TEST_F(SelectorTest, TypingFiltersTheFilesButSelectingAnItemDoesNot)
{
    m_selector->prepare(root(), wxString(), list({"bank"}), "t", true);
    m_selector->nameField()->SetValue("lead");
    EXPECT_EQ(items(), (std::vector<wxString>{"sub", "BIG LEAD.bank", "Lead 1.bank"}));
    m_selector->nameField()->SetValue(wxString());
    wxListEvent select(wxEVT_LIST_ITEM_SELECTED, 10002);
    select.m_itemIndex = 2;
    m_selector->GetEventHandler()->ProcessEvent(select);
    EXPECT_EQ(m_selector->nameField()->GetValue(), "Clean.bank");
    EXPECT_EQ(items().size(), 4u);
    select.m_itemIndex = 0;   // a folder empties the field
    m_selector->GetEventHandler()->ProcessEvent(select);
    EXPECT_EQ(m_selector->nameField()->GetValue(), "");
    EXPECT_EQ(items().size(), 4u);
}

TEST_F(SelectorTest, TheDefaultExtensionIsHiddenInLabelsAndRestoredInThePath)
{
    m_selector->m_bHideExtension = true;
    m_selector->prepare(root(), wxString(), list({"abc"}), "t", true);
    EXPECT_EQ(m_selector->defaultExtension(), ".abc");
    EXPECT_EQ(m_selector->typeLine()->GetLabel(), "Displaying files.");
    EXPECT_EQ(m_selector->labelForFile("Lead.abc"), "Lead  ");
    EXPECT_EQ(m_selector->pathForName("Lead  "), root() + "/Lead.abc");
    EXPECT_EQ(m_selector->pathForName("Lead"), root() + "/Lead");
    wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, 10002);
    activate.m_itemIndex = 1;   // "Lead  "
    ModalDriver unused([](wxDialog* d) { d->EndModal(wxID_CANCEL); });
    m_selector->GetEventHandler()->ProcessEvent(activate);
    EXPECT_EQ(m_selector->m_selectedPath, root() + "/Lead.abc");
}

// A label stands for one name: a file whose name holds two spaces in a row, or the extension's text
// before its end, is chosen as itself from its item, and a name typed with two spaces inside it
// is the name typed; in the save form the extension then goes after it.
TEST_F(SelectorTest, EveryLabelInTheDefaultExtensionModeMapsBackToItsOwnFile)
{
    writeFile("root/Lead.abc.abc", "x");
    writeFile("root/Crunch.abc", "x");
    m_selector->m_bHideExtension = true;
    m_selector->prepare(root(), wxString(), list({"abc"}), "t", true);
    const std::pair<const char*, const char*> labels[] = {
        {"two  spaces.abc", "two  spaces  "},
        {"Lead.abc.abc", "Lead.abc  "},
        {"Lead.ABC", "Lead.ABC"},
    };
    for (const auto& [name, label] : labels)
    {
        EXPECT_EQ(m_selector->labelForFile(name), label) << name;
        EXPECT_EQ(m_selector->pathForName(label), root() + "/" + name) << name;
    }
    const auto items = this->items();
    const auto at = std::find(items.begin(), items.end(), wxString("two  spaces  "));
    ASSERT_NE(at, items.end());
    wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, 10002);
    activate.m_itemIndex = static_cast<long>(at - items.begin());
    ModalDriver unused([](wxDialog* d) { d->EndModal(wxID_CANCEL); });
    m_selector->GetEventHandler()->ProcessEvent(activate);
    EXPECT_EQ(m_selector->m_selectedPath, root() + "/two  spaces.abc");
    // Saving "Crunch  2" writes that name, not "Crunch.abc" over the preset that has it.
    m_selector->prepare(root(), wxString(), list({"abc"}), "t", false);
    EXPECT_EQ(m_selector->pathForName("Crunch  2"), root() + "/Crunch  2.abc");
}

TEST_F(SelectorTest, NavigationNeverLeavesTheRoot)
{
    m_selector->prepare(root(), wxString(), list({"bank"}), "t", true);
    wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, 10002);
    activate.m_itemIndex = 0;   // "sub"
    m_selector->GetEventHandler()->ProcessEvent(activate);
    EXPECT_EQ(m_selector->currentFolder(), root() + "/sub");
    EXPECT_EQ(items(), (std::vector<wxString>{"inner.bank"}));
    wxCommandEvent up(wxEVT_COMMAND_BUTTON_CLICKED, 10005);
    m_selector->GetEventHandler()->ProcessEvent(up);
    EXPECT_EQ(m_selector->currentFolder(), root());
    m_selector->GetEventHandler()->ProcessEvent(up);
    EXPECT_EQ(m_selector->currentFolder(), root());
    // With a trailing separator the same.
    m_selector->prepare(root() + "/", root() + "/sub/", list({"bank"}), "t", true);
    m_selector->GetEventHandler()->ProcessEvent(up);
    EXPECT_EQ(m_selector->currentFolder(), root() + "/");
    wxCommandEvent home(wxEVT_COMMAND_BUTTON_CLICKED, 10006);
    m_selector->prepare(root(), root() + "/sub", list({"bank"}), "t", true);
    m_selector->GetEventHandler()->ProcessEvent(home);
    EXPECT_EQ(m_selector->currentFolder(), root());
}

TEST_F(SelectorTest, OnlyAPlainNameInsideTheRootCanBeChosen)
{
    const struct
    {
        const char* name;
        bool mustExist;
        bool accepted;
    } cases[] = {
        {"Clean.bank", true, true},    {"Missing.bank", true, false}, {"sub", true, false},
        {"", false, false},            {"../escape.bank", false, false}, {"a/b.bank", false, false},
        {"..", false, false},          {"New.bank", false, true},
    };
    for (const auto& c : cases)
    {
        m_selector->prepare(root(), wxString(), list({"bank"}), "t", c.mustExist);
        m_selector->m_selectedPath.clear();
        ModalDriver ender([](wxDialog* d) { d->EndModal(wxID_CANCEL); });
        const bool accepted = m_selector->acceptPath(m_selector->pathForName(c.name));
        EXPECT_EQ(accepted, c.accepted) << c.name;
        EXPECT_EQ(!m_selector->m_selectedPath.empty(), c.accepted) << c.name;
        if (!accepted)
        {
            EXPECT_EQ(m_selector->nameField()->GetValue(), "") << c.name;
        }
    }
    EXPECT_TRUE(m_selector->isInsideRoot(root() + "/sub/x"));
    EXPECT_FALSE(m_selector->isInsideRoot(root() + "2/x"));
    EXPECT_FALSE(m_selector->isInsideRoot(root() + "/../x"));
}

TEST_F(SelectorTest, SavingOverAFileAsksFirst)
{
    m_selector->prepare(root(), wxString(), list({"bank"}), "t", false);
    boxes().setAnswer(wxNO);
    EXPECT_FALSE(m_selector->acceptPath(root() + "/Clean.bank"));
    ASSERT_EQ(boxes().count(), 1u);
    EXPECT_EQ(boxes().boxes()[0].text, "Overwrite file?");
    EXPECT_TRUE(m_selector->m_selectedPath.empty());
    boxes().setAnswer(wxYES);
    ModalDriver ender([](wxDialog* d) { d->EndModal(wxID_CANCEL); });
    EXPECT_TRUE(m_selector->acceptPath(root() + "/Clean.bank"));
    EXPECT_EQ(m_selector->m_selectedPath, root() + "/Clean.bank");
}

// The save form's path is the file that is written, with the listed extension (its callers write
// a typed "Clean" or "Clean.txt" as "Clean.bank"): the question is asked about that file, which a
// name typed without the extension replaced unasked before. The open form takes the name as typed.
TEST_F(SelectorTest, SavingAsksAboutTheFileWrittenUnderItsExtension)
{
    const struct
    {
        const char* typed;
        bool hidden;      // the extension hidden, as the module presets' selector hides it
        const char* path;
        bool asked;
    } cases[] = {
        {"Clean", false, "Clean.bank", true},    {"Clean.txt", false, "Clean.bank", true},
        {"Clean.bank", false, "Clean.bank", true}, {"New", false, "New.bank", false},
        {"v1.2", false, "v1.bank", false},       {"Clean", true, "Clean.bank", true},
        {"Clean  ", true, "Clean.bank", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.typed) + (c.hidden ? " hidden" : ""));
        m_selector->m_bHideExtension = c.hidden;
        m_selector->prepare(root(), wxString(), list({"bank"}), "t", false);
        m_selector->m_selectedPath.clear();
        boxes().clear();
        boxes().setAnswer(wxNO);
        const wxString path = m_selector->pathForName(c.typed);
        EXPECT_EQ(path, root() + "/" + c.path);
        ModalDriver ender([](wxDialog* d) { d->EndModal(wxID_CANCEL); });
        EXPECT_EQ(m_selector->acceptPath(path), !c.asked);
        EXPECT_EQ(boxes().count(), c.asked ? 1u : 0u);
    }
    m_selector->m_bHideExtension = false;
    m_selector->prepare(root(), wxString(), list({"bank"}), "t", true);
    EXPECT_EQ(m_selector->pathForName("Clean"), root() + "/Clean");
}

// Every way out that chooses nothing: Cancel, the close box and Escape, also after the overwrite
// question was answered No. None leaves the dialog up, and none hands a path to the caller.
TEST_F(SelectorTest, CancelTheCloseBoxAndEscapeChooseNothing)
{
    enum Way
    {
        Cancel,
        CloseBox,
        Escape
    };
    const struct
    {
        const char* what;
        Way way;
        bool saving;   // the overwrite question comes first, answered No
        int result;
    } cases[] = {
        {"Cancel", Cancel, false, 0},
        {"close box", CloseBox, false, wxID_CANCEL},
        {"Escape", Escape, false, wxID_CANCEL},
        {"Cancel after No", Cancel, true, 0},
        {"close box after No", CloseBox, true, wxID_CANCEL},
        {"Escape after No", Escape, true, wxID_CANCEL},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_selector->prepare(root(), wxString(), list({"bank"}), "t", !c.saving);
        m_selector->m_selectedPath.clear();
        boxes().clear();
        boxes().setAnswer(wxNO);
        bool stillOpen = false;
        ModalDriver driver([&](wxDialog* dialog) {
            if (c.saving)
            {
                EXPECT_FALSE(m_selector->acceptPath(root() + "/Clean.bank"));
            }
            switch (c.way)
            {
            case Cancel:
            {
                wxCommandEvent press(wxEVT_COMMAND_BUTTON_CLICKED, 10004);
                dialog->GetEventHandler()->ProcessEvent(press);
                break;
            }
            case CloseBox:
                dialog->Close();
                break;
            case Escape:
            {
                wxKeyEvent key(wxEVT_CHAR_HOOK);
                key.m_keyCode = WXK_ESCAPE;
                dialog->GetEventHandler()->ProcessEvent(key);
                break;
            }
            }
            stillOpen = dialog->IsModal();
            if (stillOpen)
                dialog->EndModal(-7);   // the test never waits on a dialog that stays up
        });
        const int result = m_selector->ShowModal();
        EXPECT_EQ(driver.handled, 1);
        EXPECT_FALSE(stillOpen);
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(m_selector->m_selectedPath.empty());
        EXPECT_EQ(boxes().count(), c.saving ? 1u : 0u);
    }
}

TEST_F(SelectorTest, TheEnginesImportGoesThroughTheSelector)
{
    // Program import and export (and banks) use the installed selector through the path chooser.
    wxString title;
    ModalDriver cancel([&](wxDialog* dialog) {
        title = dialog->GetTitle();
        wxCommandEvent c(wxEVT_COMMAND_BUTTON_CLICKED, 10004);
        dialog->GetEventHandler()->ProcessEvent(c);
    });
    EXPECT_TRUE(engine()->importBank());
    EXPECT_EQ(cancel.handled, 1);
    EXPECT_EQ(title, "Importing bank");
}

// ---- the about box ---------------------------------------------------------------------------------------

namespace
{
class AboutTest : public ovxEditorTest
{
protected:
    // Runs the body over a new main frame with the host's start-up splash on it still open (host),
    // then with it gone (null), the shipped picture in both.
    void withAndWithoutTheHostsSplash(const std::function<void(wxFrame& frame, ovxSplash* host, const wxString& picture)>& body)
    {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
            wxImage::AddHandler(new wxJPEGHandler);
        const wxString picture = wxString(OVX_SHIPPED_DATA_DIR) + "/skins/splash.jpg";
        for (const bool hostSplashOpen : {true, false})
        {
            SCOPED_TRACE(hostSplashOpen ? "host's splash open" : "host's splash gone");
            auto* frame = new wxFrame(nullptr, wxID_ANY, "main");
            ovxSplash* host = hostSplashOpen ? new ovxSplash(frame, picture, 2000, 6000) : nullptr;
            body(*frame, host, picture);
            ovxSplash::closeAll();
            frame->Destroy();
            flush();
        }
    }
};

std::vector<wxString> linesOf(const ovxSplash& splash)
{
    return std::vector<wxString>(splash.lines.begin(), splash.lines.end());
}
}  // namespace

// The about box opened while the standalone host still writes its start-up progress (the menu used
// in the first seconds): the progress goes on the host's splash, or nowhere once it has gone, never
// under the about box's credits.
TEST_F(AboutTest, TheHostsStartUpLinesStayOffTheAboutBox)
{
    withAndWithoutTheHostsSplash([&](wxFrame& frame, ovxSplash* host, const wxString& picture) {
        ASSERT_EQ(g_pOvxSplash, host);
        const size_t before = wxTopLevelWindows.GetCount();
        editor()->showAbout(&frame, picture, {"Sonderix", "Credits"});
        ovxSplash* about = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* splash = dynamic_cast<ovxSplash*>(w); splash && splash != host)
                about = splash;
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(wxTopLevelWindows.GetCount(), before + 1);
        EXPECT_EQ(g_pOvxSplash, host);
        // What the host writes while it finds its devices.
        if (g_pOvxSplash)
        {
            g_pOvxSplash->addText("Finding audio devices...");
            g_pOvxSplash->replaceLastText("2 input and output devices found");
        }
        EXPECT_EQ(linesOf(*about), (std::vector<wxString>{"Sonderix", "Credits"}));
        if (host)
        {
            EXPECT_EQ(linesOf(*host), (std::vector<wxString>{"2 input and output devices found"}));
        }
        about->tick(60001);
        if (host)
            host->tick(6100);
        EXPECT_EQ(g_pOvxSplash, nullptr);
    });
}

// About pressed again and again, with or without the host's splash still up: one about box shows
// at a time, the last one opened, with its credits; the host's splash stays until its own time.
// Each box holds its picture (some 5 MB of the shipped one) for its minute, and pressed once a
// second About would otherwise keep sixty of them.
TEST_F(AboutTest, PressedAgainTheNewBoxTakesTheOldOnesPlace)
{
    withAndWithoutTheHostsSplash([&](wxFrame& frame, ovxSplash* host, const wxString& picture) {
        flush();
        const size_t before = wxTopLevelWindows.GetCount();
        for (int press = 1; press <= 5; ++press)
        {
            editor()->showAbout(&frame, picture, {"Sonderix", "Credits " + std::to_string(press)});
            flush();
            std::vector<ovxSplash*> abouts;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* splash = dynamic_cast<ovxSplash*>(w); splash && splash != host)
                    abouts.push_back(splash);
            ASSERT_EQ(abouts.size(), 1u) << "about boxes after " << press << " presses";
            EXPECT_TRUE(abouts[0]->IsShown());
            EXPECT_EQ(linesOf(*abouts[0]), (std::vector<wxString>{"Sonderix", "Credits " + std::to_string(press)}));
            EXPECT_EQ(wxTopLevelWindows.GetCount(), before + 1);
            EXPECT_EQ(g_pOvxSplash, host);
        }
    });
}

// ---- the module chooser --------------------------------------------------------------------------------------

namespace
{
class ChooserTest : public ovxEditorTest
{
};
}  // namespace

TEST_F(ChooserTest, TilesCarryTheIniTextsAndSelectAnswersTheCatalogueIndex)
{
    ovxModuleCoreList catalogue = *engine()->getModuleCoreList();
    ovxModuleCategoryList categories = *engine()->getModuleCategories();
    // An entry with its ini file: the merge module (shipped skin).
    chooseModuleDialog dialog(editor(), 10004, "Modules", wxDefaultPosition, wxSize(-1, 512),
                              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    dialog.setModules(categories, catalogue, OVX_CATEGORY_TOOLS);
    const int merge = stockIndex("utl_splitter_merge");
    ASSERT_FALSE(dialog.shownModules().empty());
    EXPECT_NE(std::find(dialog.shownModules().begin(), dialog.shownModules().end(), merge), dialog.shownModules().end());
    // The splitter halves are never offered.
    EXPECT_EQ(std::find(dialog.shownModules().begin(), dialog.shownModules().end(), stockIndex("utl_splitter_a")),
              dialog.shownModules().end());
    bool sawName = false;
    for (wxWindow* w : dialog.tileContainer()->GetChildren())
        for (wxWindow* c : w->GetChildren())
            if (auto* text = dynamic_cast<wxStaticText*>(c))
                sawName = sawName || text->GetLabel() == "Splitter and Merge";
    EXPECT_TRUE(sawName);
    // The category stays for the next chooser opened with -1.
    EXPECT_EQ(chooseModuleDialog::selectedCategory(), OVX_CATEGORY_TOOLS);
    chooseModuleDialog again(editor(), 10004, "Modules", wxDefaultPosition, wxSize(-1, 512), wxCAPTION);
    again.setModules(categories, catalogue, -1);
    EXPECT_EQ(chooseModuleDialog::selectedCategory(), OVX_CATEGORY_TOOLS);
    // An empty category list shows every offered entry, in catalogue order.
    chooseModuleDialog all(editor(), 10004, "Modules", wxDefaultPosition, wxSize(-1, 512), wxCAPTION);
    all.setModules(ovxModuleCategoryList(), catalogue, -1);
    std::vector<int> offered;
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].offered)
            offered.push_back(static_cast<int>(i));
    EXPECT_EQ(all.shownModules(), offered);
}

TEST_F(ChooserTest, OpensOnTheCategoryUsedLastElseTheFirstOfTheBarWithModules)
{
    ovxModuleCoreList catalogue = *engine()->getModuleCoreList();
    const ovxModuleCategoryList categories = *engine()->getModuleCategories();
    // No amplifier to offer, as in a catalogue whose amplifiers are not built yet.
    for (MODULE_CORE_INFO& entry : catalogue)
        if (entry.category == OVX_CATEGORY_AMPS)
            entry.offered = false;
    int firstWithModules = -1;
    for (const MODULE_CATEGORY_INFO& category : categories)
    {
        for (const MODULE_CORE_INFO& entry : catalogue)
            if (entry.offered && entry.category == category.id)
                firstWithModules = category.id;
        if (firstWithModules != -1)
            break;
    }
    ASSERT_NE(firstWithModules, -1);
    const struct
    {
        int lastUsed;   // the class-wide category before the chooser opens
        int initial;    // what its caller asks for
        int shown;
    } cases[] = {
        {-1, -1, firstWithModules},                           // the process's first chooser
        {OVX_CATEGORY_AMPS, -1, firstWithModules},            // the last one has nothing now
        {OVX_CATEGORY_TOOLS, OVX_CATEGORY_AMPS, firstWithModules},
        {OVX_CATEGORY_TOOLS, -1, OVX_CATEGORY_TOOLS},         // the last one used
        {OVX_CATEGORY_TOOLS, OVX_CATEGORY_EFFECTS, OVX_CATEGORY_EFFECTS},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.lastUsed << " " << c.initial);
        chooseModuleDialog::setSelectedCategory(c.lastUsed);
        chooseModuleDialog dialog(editor(), 10004, "Modules", wxDefaultPosition, wxSize(-1, 512), wxCAPTION);
        dialog.setModules(categories, catalogue, c.initial);
        EXPECT_EQ(chooseModuleDialog::selectedCategory(), c.shown);
        EXPECT_FALSE(dialog.shownModules().empty());
        auto* button = dynamic_cast<ovxPushButton*>(dialog.FindWindow(21000 + c.shown));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isOn());
    }
}

TEST_F(ChooserTest, EveryTitleIsWideEnoughForItsBoldText)
{
    const ovxModuleCoreList catalogue = *engine()->getModuleCoreList();
    const ovxModuleCategoryList categories = *engine()->getModuleCategories();
    int titles = 0;
    for (const MODULE_CATEGORY_INFO& category : categories)
    {
        chooseModuleDialog dialog(editor(), 10004, "Modules", wxDefaultPosition, wxSize(-1, 512), wxCAPTION);
        dialog.setModules(categories, catalogue, category.id);
        for (wxWindow* tile : dialog.tileContainer()->GetChildren())
            for (wxWindow* child : tile->GetChildren())
            {
                auto* text = dynamic_cast<wxStaticText*>(child);
                if (!text || !text->GetFont().IsOk() || text->GetFont().GetWeight() != wxFONTWEIGHT_BOLD)
                    continue;
                ++titles;
                // Each line of the (wrapped) title, measured in the title's own bold font.
                wxClientDC dc(text);
                dc.SetFont(text->GetFont());
                for (const wxString& line : wxSplit(text->GetLabel(), '\n', '\0'))
                    EXPECT_GE(text->GetSize().GetWidth(), dc.GetTextExtent(line).GetWidth())
                        << line.ToStdString() << " in category " << category.id;
            }
    }
    EXPECT_GT(titles, 0);
}

// One notch of the mouse wheel moves the grid by one row of tiles, though the scroll unit is a
// pixel (so that dragging the bar stays smooth): down notch by notch and up again, a fine wheel's
// half notches adding up to one, never past either end.
TEST_F(ChooserTest, AWheelNotchScrollsOneRowOfTiles)
{
    chooseModuleDialog::setScreenWidthForTests(1366);
    const ovxModuleCoreList catalogue = *engine()->getModuleCoreList();
    chooseModuleDialog dialog(editor(), 10004, "Modules", wxDefaultPosition, wxSize(-1, 512), wxCAPTION);
    dialog.setModules(ovxModuleCategoryList(), catalogue, -1);   // every module: many rows
    dialog.Show();
    wxScrolledWindow* view = dialog.scrolledWindow();
    int unitX = 0, unitY = 0;
    view->GetScrollPixelsPerUnit(&unitX, &unitY);
    EXPECT_EQ(unitY, 1);
    const std::vector<int> tops = dialog.rowTops();
    ASSERT_GE(tops.size(), 6u);
    EXPECT_GE(tops[1], 60) << "a row is a tile high";
    // Over the grid, or over a tile's logo (a skinned control, which hands the wheel to its tile).
    wxWindow* logo = nullptr;
    for (wxWindow* tile : dialog.tileContainer()->GetChildren())
        for (wxWindow* child : tile->GetChildren())
            if (!logo && dynamic_cast<ovxStaticBitmap*>(child))
                logo = child;
    ASSERT_NE(logo, nullptr);
    wxWindow* over = view;
    auto wheel = [&](int rotation) {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = 120;
        event.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
        event.SetEventObject(over);
        over->GetEventHandler()->ProcessEvent(event);
        int x = 0, y = 0;
        view->GetViewStart(&x, &y);
        return y * unitY;
    };
    const struct
    {
        int rotation;
        int row;   // the row whose top is the view's top afterwards
    } steps[] = {{-120, 1}, {-120, 2}, {-60, 2}, {-60, 3}, {-240, 5}, {120, 4}, {240, 2}, {1200, 0}, {120, 0}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.rotation);
        EXPECT_EQ(wheel(step.rotation), tops[static_cast<size_t>(step.row)]);
    }
    over = logo;
    EXPECT_EQ(wheel(-120), tops[1]);
    EXPECT_EQ(wheel(120), tops[0]);
    over = view;
    // At the bottom the view stops where the bar ends.
    int last = -1, y = 0;
    for (int i = 0; i < 200 && y != last; ++i)
    {
        last = y;
        y = wheel(-120);
    }
    const int end = view->GetVirtualSize().GetHeight() - view->GetClientSize().GetHeight();
    EXPECT_EQ(y, end);
    EXPECT_EQ(wheel(-120), end);
    EXPECT_LT(wheel(120), end);
    dialog.Hide();
    chooseModuleDialog::setScreenWidthForTests(0);
}

TEST(ChooserLayout, TwoColumnsFrom810PixelsOfScreen)
{
    EXPECT_EQ(chooseModuleDialog::columnsForScreenWidth(810), 2);
    EXPECT_EQ(chooseModuleDialog::columnsForScreenWidth(809), 1);
}

TEST(ChooserTexts, TrademarkSignsAreTheirCharacters)
{
    EXPECT_EQ(ovxWithTrademarkSigns("Drive(TM) (R) (C)"),
              wxString::FromUTF8("Drive\xE2\x84\xA2 \xC2\xAE \xC2\xA9"));
}

TEST_F(ChooserTest, EveryModuleOfTheCatalogueHasItsIniAndLogoInTheShippedSkin)
{
    const ovxModuleCoreList catalogue = *engine()->getModuleCoreList();
    int checked = 0;
    for (const MODULE_CORE_INFO& entry : catalogue)
    {
        // This fixture's own modules, and the catalogue's empty places.
        if (entry.name.empty() || entry.name.StartsWith("test_"))
            continue;
        const ovxModuleSkinText text = ovxReadModuleSkinText(entry.name, "-", "-");
        EXPECT_TRUE(text.exists && text.opened) << entry.name.ToStdString();
        EXPECT_NE(text.name, "-") << entry.name.ToStdString();
        EXPECT_FALSE(text.name.empty()) << entry.name.ToStdString();
        EXPECT_NE(text.description, "-") << entry.name.ToStdString();
        EXPECT_TRUE(ovxModuleLogoExists(entry.name)) << entry.name.ToStdString();
        ++checked;
    }
    EXPECT_GT(checked, 0);   // every module built so far; the rest join as they are built
}

TEST_F(ChooserTest, AModuleWithoutItsIniSaysSoAndOpensTheLocalGuideNotAWebPage)
{
    writeFile("userguide.pdf", "%PDF");
    ovxModuleCoreList catalogue = *engine()->getModuleCoreList();
    ovxModuleCategoryList categories = *engine()->getModuleCategories();
    chooseModuleDialog dialog(editor(), 10004, "Modules", wxDefaultPosition, wxSize(-1, 512),
                              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    dialog.setModules(categories, catalogue, OVX_CATEGORY_EFFECTS);   // test_gain has no ini file
    const int gain = stockIndex("test_gain");
    ASSERT_NE(std::find(dialog.shownModules().begin(), dialog.shownModules().end(), gain), dialog.shownModules().end());
    // The box comes once the events run again (never from inside the dialog's construction).
    EXPECT_TRUE(runUntil([&] {
        for (const auto& box : boxes().boxes())
            if (box.text == "*.ini file for module test_gain does not exist.")
                return true;
        return false;
    }));
    ASSERT_FALSE(openedDocuments().empty());
    for (const wxString& opened : openedDocuments())
        EXPECT_TRUE(opened.StartsWith(installation() + "/userguide")) << opened;
}
