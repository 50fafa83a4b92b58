// The module documentation generator: with the documentation folders beside the data folder it
// writes the panel's picture, the logo's copy, the page-variable file and the registration source
// and header; without them nothing. Each test has a parent folder of its own, so that the folders
// beside the data folder are its own.

#include "ovxEditorTestSupport.h"

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/dialog.h>
#include <wx/utils.h>

#include <cstdlib>
#include <string>

namespace
{
class DocumentationTest : public ovxEditorTest
{
protected:
    void SetUp() override
    {
        std::string pattern = "/tmp/sonderix-docs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_parent = pattern;
        const char* before = std::getenv("SONDERIX_TEST_TMP");
        const std::string saved = before ? before : "";
        setenv("SONDERIX_TEST_TMP", m_parent.mb_str(), 1);
        ovxEditorTest::SetUp();
        if (saved.empty())
            unsetenv("SONDERIX_TEST_TMP");
        else
            setenv("SONDERIX_TEST_TMP", saved.c_str(), 1);
        if (IsSkipped() || HasFatalFailure())
            return;
        // The skin as shipped, file by file, so that this test can add an ini file of its own.
        const wxString shipped = wxString(OVX_SHIPPED_DATA_DIR) + "/skins";
        ASSERT_TRUE(wxRemoveFile(file("skins")));
        ASSERT_TRUE(wxMkdir(file("skins")));
        wxArrayString files;
        wxDir::GetAllFiles(shipped, &files, wxString(), wxDIR_FILES);
        for (const wxString& path : files)
            ASSERT_EQ(symlink(path.utf8_str().data(), (file("skins/") + wxFileName(path).GetFullName()).utf8_str().data()), 0);
        engine()->insertModuleLast(stockIndex("test_gain"));
        ASSERT_TRUE(runUntil([&] { return panelOf(0) && panelOf(0)->isSetUp(); }));
        flush();
    }
    void TearDown() override
    {
        ovxEditorTest::TearDown();
        if (!m_parent.empty())
            wxFileName::Rmdir(m_parent, wxPATH_RMDIR_RECURSIVE);
    }
    wxString docs(const wxString& name) const { return m_parent + "/docs/skins/" + name; }
    wxString registration(const wxString& name) const { return m_parent + "/docs/registerfiles/" + name; }
    static wxString read(const wxString& path)
    {
        wxFFile in(path, "rb");
        wxString text;
        if (in.IsOpened())
            in.ReadAll(&text, wxConvUTF8);
        return text;
    }
    void makeFolders() const
    {
        wxFileName::Mkdir(m_parent + "/docs/skins", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        wxFileName::Mkdir(m_parent + "/docs/registerfiles", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    }

    wxString m_parent;
};
}  // namespace

TEST_F(DocumentationTest, WithoutTheDocumentationFolderNothingIsWritten)
{
    panelOf(0)->generateDocumentation(OVX_CATEGORY_EFFECTS);
    EXPECT_FALSE(wxDirExists(m_parent + "/docs"));
}

TEST_F(DocumentationTest, ThePageCarriesTheEscapedTitleAndTheCategoryGivenTheSourceTheModulesOwn)
{
    makeFolders();
    writeFile("skins/test_gain.ini", "[test_gain]\r\nModule name = The \"Test\" Gain\r\n");
    ovxModulePanel* panel = panelOf(0);
    const wxString background = panel->getBackgroundName();
    ASSERT_FALSE(background.empty());
    for (int run = 0; run < 2; ++run)   // the second run writes every file again
    {
        panel->generateDocumentation(7);
        const wxString page = read(docs("module_7_test_gain.php"));
        EXPECT_EQ(page, "<?PHP\n"
                        "$module_title = \"The \\\"Test\\\" Gain\";\n"
                        "$module_desc = \"No description available\";\n"
                        "$module_small_image = \"logo_" + background + "\";\n"
                        "$module_large_image = \"full_" + background + "\";\n"
                        "$module_category = 7;\n"
                        "$module_internal_name = \"test_gain\"\n"
                        "?>");
        // The picture of the panel at its size.
        wxImage picture;
        ASSERT_TRUE(picture.LoadFile(docs("full_" + background)));
        EXPECT_EQ(picture.GetSize(), panel->GetSize());
        const wxString source = read(registration("test_gain_register.cpp"));
        EXPECT_NE(source.Find("void test_gain_register(ovxModuleCoreList& cores)"), wxNOT_FOUND) << source;
        EXPECT_NE(source.Find(wxString::Format("test_gain, %d)", static_cast<int>(OVX_CATEGORY_EFFECTS))), wxNOT_FOUND);
        EXPECT_EQ(source.Find("<MODULENAME>"), wxNOT_FOUND);
        const wxString header = read(registration("test_gain_register.h"));
        EXPECT_NE(header.Find("#ifndef test_gain_REGISTER_H"), wxNOT_FOUND) << header;
        EXPECT_NE(header.Find("void test_gain_register(ovxModuleCoreList& cores);"), wxNOT_FOUND);
        // The page file is written anew, not appended to.
        wxRemoveFile(registration("test_gain_register.h"));
        writeFile("skins/test_gain.ini", "[test_gain]\r\nModule name = The \"Test\" Gain\r\n");
    }
    EXPECT_FALSE(wxFileExists(docs("logo_" + background))) << "the module has no logo to copy";
}

TEST_F(DocumentationTest, AModuleWithoutItsIniGetsTheDefaultTexts)
{
    makeFolders();
    panelOf(0)->generateDocumentation(3);
    const wxString page = read(docs("module_3_test_gain.php"));
    EXPECT_NE(page.Find("$module_title = \"Cool!\";"), wxNOT_FOUND) << page;
    EXPECT_NE(page.Find("$module_desc = \"No description available\";"), wxNOT_FOUND);
}

// The engine's performance measurement takes each panel's picture with the engine lock held and a
// chain of its own in place: while the panel is brought up to date on screen, what the user does
// (a click, a key, a command such as a program chosen, which freed the module being measured and
// crashed the program) waits until the run is over. Only the drawing goes on.
TEST_F(DocumentationTest, WhileAPanelIsDrawnForItsPictureTheUsersCommandsWait)
{
    makeFolders();
    ovxModulePanel* panel = panelOf(0);
    int commands = 0;
    const int id = wxWindow::NewControlId();
    panel->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++commands; }, id);
    // The run comes from a menu command, inside the program's event loop: a dialog's loop here.
    auto* loop = new wxDialog(nullptr, wxID_ANY, "loop");
    bool yielded = false;
    int duringRun = -1;
    ModalDriver run([&](wxDialog* dialog) {
        wxCommandEvent press(wxEVT_BUTTON, id);
        panel->GetEventHandler()->AddPendingEvent(press);
        // The window moved by a pixel: the display's answer waits, so the generator yields.
        wxWindow* top = wxGetTopLevelParent(panel);
        top->Move(top->GetPosition() + wxPoint(1, 0));
        for (int wait = 0; wait < 200 && !wxTheApp->Pending(); ++wait)
            wxMilliSleep(5);
        yielded = wxTheApp->Pending();
        panel->generateDocumentation(OVX_CATEGORY_EFFECTS);
        duringRun = commands;
        dialog->EndModal(0);
    });
    loop->ShowModal();
    loop->Destroy();
    EXPECT_EQ(run.handled, 1);
    ASSERT_TRUE(yielded) << "nothing for the generator to yield to";
    EXPECT_EQ(duringRun, 0) << "a command ran inside the picture's drawing";
    EXPECT_TRUE(wxFileExists(docs(wxString::Format("module_%d_test_gain.php", OVX_CATEGORY_EFFECTS))));
    flush();
    EXPECT_EQ(commands, 1) << "the command runs once the run is over";
}
