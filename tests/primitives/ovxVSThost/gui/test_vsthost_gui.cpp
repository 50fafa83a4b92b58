// The windows of VST hosting under Xvfb: the editor window (a plug-in's own X11 editor, ours and a
// real one, and the slider editor), the plug-in manager over a list file of our own (its marks,
// search, choice, deletion, search folders, the open-time scan and a real scan with its progress),
// and the module's panel in the rack.

#include "ovxGuideSource.h"
#include "ovxLatin1FileNames.h"
#include "ovxModalDialogs.h"
#include "ovxPanelTestSupport.h"
#include "ovxTraceCapture.h"

#include "ovxDropDown.h"
#include "ovxGoldenImage.h"
#include "ovxStaticText.h"
#include "vsthost.h"
#include "vsthost_gui.h"

#include "ovxSlider.h"
#include "ovxVSTEditorProxy.h"
#include "ovxVSThost.h"
#include "vstpluginsgui.h"

#include "ovxSafeWrite.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace
{
std::string testPlugin(const char* kind)
{
    return std::string(OVX_GUI_TEST_PLUGIN_DIR) + "/" + kind + ".so";
}

// What one of our editor test plug-ins saw (the library is the one the host loaded).
struct EditorState
{
    unsigned long window = 0;
    int opens = 0, idles = 0, closes = 0, program = -1;
};
EditorState editorState(const char* kind)
{
    EditorState s;
    void* library = dlopen(testPlugin(kind).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return s;
    using State = void (*)(unsigned long*, int*, int*, int*, int*);
    if (auto state = reinterpret_cast<State>(dlsym(library, "ovxTestEditorState")))
        state(&s.window, &s.opens, &s.idles, &s.closes, &s.program);
    dlclose(library);
    return s;
}

// The X11 children of a window, on a connection of the test's own.
int childWindows(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return -1;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        count = 0;
    if (children)
        XFree(children);
    XCloseDisplay(display);
    return static_cast<int>(count);
}

ovxVSTEditorProxy* proxyOf(const ovxVSThost& host)
{
    return dynamic_cast<ovxVSTEditorProxy*>(host.editorWindow());
}

// One of the host's own test plug-ins (tests/primitives/ovxVSThost), one folder up.
std::string hostTestPlugin(const char* kind)
{
    return std::string(OVX_GUI_TEST_PLUGIN_DIR) + "/../" + kind + ".so";
}
}

class VstEditorWindowTest : public ovxEditorTest
{
protected:
    void TearDown() override
    {
        m_host.unloadPlugin();
        flush();
        ovxEditorTest::TearDown();
    }
    // The plug-in of that kind loaded, its editor window opened with no parent and shown; null
    // (and a failure) where either fails.
    ovxVSTEditorProxy* openedEditor(const char* kind)
    {
        if (!m_host.loadPlugin(testPlugin(kind)) || !m_host.openGUI(nullptr))
        {
            ADD_FAILURE() << "the " << kind << " plug-in or its editor window did not open";
            return nullptr;
        }
        flush();
        return proxyOf(m_host);
    }
    ovxVSThost m_host;
};

TEST_F(VstEditorWindowTest, SliderEditorShowsOneSliderPerParameterAndMovesThePluginsParameter)
{
    ovxVSTEditorProxy* proxy = openedEditor("sliders");
    ASSERT_NE(proxy, nullptr);
    EXPECT_FALSE(proxy->hasPluginEditor());
    EXPECT_EQ(proxy->GetTitle(), "Slider Test");
    ASSERT_EQ(proxy->paramEntries().size(), 3u);

    const std::vector<ovxVSTParamEntry>& entries = proxy->paramEntries();
    int lastBottom = -1;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const ovxVSTParamEntry& e = entries[i];
        EXPECT_EQ(e.paramIndex, static_cast<int>(i));
        EXPECT_EQ(e.control->GetSize().GetWidth(), 256);
        EXPECT_FALSE(e.control->vertical);
        // Stacked top to bottom, each inside its border.
        const wxRect r = e.control->GetRect();
        EXPECT_GT(r.GetTop(), lastBottom) << i;
        lastBottom = r.GetBottom();
    }
    EXPECT_EQ(entries[0].name, "Drive");
    EXPECT_EQ(entries[2].label, "%");
    // The display text holds a percent sign: shown as it is, never taken as a format.
    EXPECT_EQ(entries[0].display, "25 %");
    EXPECT_EQ(entries[0].control->valueFormat, "25 %%");
    EXPECT_FLOAT_EQ(entries[1].control->getValue(), 0.5f);

    // The three sliders as drawn, one under the other: labels, tracks and the literal value texts.
    std::vector<wxImage> drawn;
    int width = 0, height = 0;
    for (const ovxVSTParamEntry& e : entries)
    {
        // Drawn as a paint draws it, whether or not the display has asked for a paint yet.
        e.control->composeBackBuffer();
        ASSERT_TRUE(e.control->backBuffer && e.control->backBuffer->IsOk());
        drawn.push_back(e.control->backBuffer->toImage());
        width = std::max(width, drawn.back().GetWidth());
        height += drawn.back().GetHeight();
    }
    wxImage sheet(width, height);
    sheet.InitAlpha();
    int y = 0;
    for (const wxImage& image : drawn)
    {
        sheet.Paste(image, 0, y);
        y += image.GetHeight();
    }
    EXPECT_TRUE(ovxMatchesGoldenImage("vsthost/slider_editor", sheet, {40, 0.03}));

    const float reached = dragSlider(entries[0].control, 0.8f);
    flush();
    EXPECT_NEAR(m_host.getParameter(0), reached, 1e-6f);
    EXPECT_GT(m_host.getParameter(0), 0.7f);
    EXPECT_NE(proxy->paramEntries()[0].display, "25 %");
    EXPECT_EQ(proxy->paramEntries()[0].control->valueFormat,
              ovxVSTEditorProxy::literalValueText(proxy->paramEntries()[0].display));
}

// A plug-in that claims a thousand million parameters and writes unterminated names: a bounded
// number of sliders in a scrolled area of bounded height, each name cut to the interface's limit.
TEST_F(VstEditorWindowTest, SliderEditorOfALyingPluginStaysBounded)
{
    ASSERT_TRUE(m_host.loadPlugin(std::string(OVX_GUI_TEST_PLUGIN_DIR) + "/../garbage.so"));
    m_host.openGUI(nullptr);
    ovxVSTEditorProxy* proxy = proxyOf(m_host);
    ASSERT_NE(proxy, nullptr);
    flush();
    EXPECT_EQ(proxy->paramEntries().size(), static_cast<size_t>(ovxVSTEditorProxy::kMaxSliders));
    EXPECT_LE(proxy->GetClientSize().GetHeight(), ovxVSTEditorProxy::kMaxScrollHeight);
    for (const ovxVSTParamEntry& e : proxy->paramEntries())
        ASSERT_LT(e.name.size(), static_cast<size_t>(OVX_VST_TEXT_BUFFER));
}

// Texts that are not UTF-8 (bytes beyond Unicode in the name, a surrogate in the unit texts, a
// Latin-1 degree sign in the value texts) are shown as Latin-1, never as characters the toolkit
// cannot write (which would raise its check and its dialog).
TEST_F(VstEditorWindowTest, TextsThatAreNotUtf8AreShownAsLatin1)
{
    ovxVSTEditorProxy* proxy = openedEditor("oddtexts");
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->GetTitle(), wxString(L"Odd \u00F4\u0090\u0080\u0080 Name"));
    ASSERT_EQ(proxy->paramEntries().size(), 3u);
    const ovxVSTParamEntry& first = proxy->paramEntries()[0];
    EXPECT_EQ(first.control->label, wxString(L"d\u00ED\u00A0\u0080B"));
    EXPECT_EQ(first.control->valueFormat, wxString(L"25 \u00B0"));
    EXPECT_GT(proxy->GetTitle().utf8_str().length(), 0u);
}

TEST_F(VstEditorWindowTest, LiteralValueTextDoublesEveryPercentSign)
{
    EXPECT_EQ(ovxVSTEditorProxy::literalValueText("50 %"), "50 %%");
    EXPECT_EQ(ovxVSTEditorProxy::literalValueText("%s%n"), "%%s%%n");
    EXPECT_EQ(ovxVSTEditorProxy::literalValueText("-3.0"), "-3.0");
}

TEST_F(VstEditorWindowTest, PluginEditorGetsTheWindowsX11WindowItsSizeAndIdleCalls)
{
    ovxVSTEditorProxy* proxy = openedEditor("editor");
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(proxy->hasPluginEditor());
    EXPECT_TRUE(proxy->paramEntries().empty());
    EXPECT_EQ(proxy->GetClientSize(), wxSize(400, 300));
    const EditorState opened = editorState("editor");
    EXPECT_EQ(opened.opens, 1);
    EXPECT_NE(opened.window, 0u);
    EXPECT_EQ(opened.window, proxy->embeddedWindow());
    EXPECT_TRUE(runUntil([] { return editorState("editor").idles >= 2; }));

    // A second open while one is open changes nothing.
    m_host.openGUI(nullptr);
    EXPECT_EQ(proxyOf(m_host), proxy);
    EXPECT_EQ(editorState("editor").opens, 1);

    // The close box: the plug-in's editor is closed once and the host forgets the window.
    proxy->Close();
    flush();
    EXPECT_FALSE(m_host.isEditorOpen());
    EXPECT_EQ(editorState("editor").closes, 1);
    const int idlesAfterClose = editorState("editor").idles;
    EXPECT_TRUE(m_host.closeGUI());
    runUntil([] { return false; }, 200);
    EXPECT_EQ(editorState("editor").closes, 1);
    EXPECT_EQ(editorState("editor").idles, idlesAfterClose);
}

TEST_F(VstEditorWindowTest, ToggleOpensThenClosesAndUnloadingClosesTheEditorFirst)
{
    ASSERT_TRUE(m_host.loadPlugin(testPlugin("editor")));
    const int closesBefore = editorState("editor").closes;
    m_host.toggleGUI(nullptr);
    EXPECT_TRUE(m_host.isEditorOpen());
    m_host.toggleGUI(nullptr);
    EXPECT_FALSE(m_host.isEditorOpen());
    EXPECT_EQ(editorState("editor").closes, closesBefore + 1);
    flush();

    m_host.toggleGUI(nullptr);
    ASSERT_TRUE(m_host.isEditorOpen());
    const int opens = editorState("editor").opens;
    m_host.unloadPlugin();
    EXPECT_FALSE(m_host.isEditorOpen());
    flush();
    EXPECT_GE(opens, 2);
    // Without a plug-in nothing opens.
    EXPECT_TRUE(m_host.openGUI(nullptr));
    EXPECT_FALSE(m_host.isEditorOpen());
    EXPECT_TRUE(m_host.closeGUI());
}

// The plug-in's editor closes before the plug-in is switched off and closed.
TEST_F(VstEditorWindowTest, UnloadingClosesTheEditorBeforeSwitchingOffAndClosing)
{
    void* held = dlopen(testPlugin("editor").c_str(), RTLD_NOW);
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(m_host.loadPlugin(testPlugin("editor")));
    m_host.prepareProcessing(48000.0f, 256, 2);
    m_host.openGUI(nullptr);
    ASSERT_TRUE(m_host.isEditorOpen());
    flush();
    m_host.unloadPlugin();
    auto calls = reinterpret_cast<const char* (*)()>(dlsym(held, "ovxTestEditorCalls"));
    ASSERT_NE(calls, nullptr);
    EXPECT_STREQ(calls(), "1c0x") << "on, editor closed, off, closed";
    dlclose(held);
}

// Many editors know their size only once they are open: the window takes the size they give then.
TEST_F(VstEditorWindowTest, AnEditorThatKnowsItsSizeOnlyOnceOpenGetsIt)
{
    ASSERT_TRUE(m_host.loadPlugin(testPlugin("laterect")));
    int width = 0, height = 0;
    EXPECT_FALSE(m_host.getEditorRect(width, height)) << "no size before it is open";
    m_host.openGUI(nullptr);
    ovxVSTEditorProxy* proxy = proxyOf(m_host);
    ASSERT_NE(proxy, nullptr);
    ASSERT_TRUE(proxy->hasPluginEditor());
    flush();
    EXPECT_EQ(proxy->GetClientSize(), wxSize(320, 200));
}

TEST_F(VstEditorWindowTest, AbsurdEditorRectangleIsHeldToSaneSizes)
{
    ASSERT_TRUE(m_host.loadPlugin(testPlugin("bigrect")));
    int width = 0, height = 0;
    ASSERT_TRUE(m_host.getEditorRect(width, height));
    EXPECT_EQ(width, OVX_VST_MAX_EDITOR_SIDE);
    EXPECT_EQ(height, OVX_VST_MAX_EDITOR_SIDE);
    m_host.openGUI(nullptr);
    ASSERT_NE(proxyOf(m_host), nullptr);
    flush();
    const wxSize size = proxyOf(m_host)->GetClientSize();
    EXPECT_LE(size.GetWidth(), OVX_VST_MAX_EDITOR_SIDE);
    EXPECT_LE(size.GetHeight(), OVX_VST_MAX_EDITOR_SIDE);
}

// An editor that changes its size: the window follows on the GUI thread and the plug-in hears yes.
TEST_F(VstEditorWindowTest, WindowFollowsAnEditorThatAsksForAnotherSize)
{
    ASSERT_TRUE(m_host.loadPlugin(testPlugin("resizer")));
    m_host.openGUI(nullptr);
    ovxVSTEditorProxy* proxy = proxyOf(m_host);
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(runUntil([&] { return proxy->GetClientSize() == wxSize(500, 250); }));
    void* library = dlopen(testPlugin("resizer").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto answer = reinterpret_cast<long (*)()>(dlsym(library, "ovxTestEditorResizeAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 1);
    dlclose(library);
    // Held to sane sizes.
    EXPECT_TRUE(m_host.resizeEditorWindow(100000, -4));
    EXPECT_LE(proxy->GetClientSize().GetWidth(), OVX_VST_MAX_EDITOR_SIDE);
    m_host.closeGUI();
    EXPECT_FALSE(m_host.resizeEditorWindow(300, 300));
}

TEST_F(VstEditorWindowTest, DeletingTheParentClosesThePluginsEditor)
{
    ASSERT_TRUE(m_host.loadPlugin(testPlugin("editor")));
    auto* parent = new wxFrame(nullptr, wxID_ANY, "parent");
    parent->Show();
    const int closes = editorState("editor").closes;
    m_host.openGUI(parent);
    ASSERT_TRUE(m_host.isEditorOpen());
    flush();
    parent->Destroy();
    flush();
    EXPECT_FALSE(m_host.isEditorOpen());
    EXPECT_EQ(editorState("editor").closes, closes + 1);
}

// A real plug-in of another maker with its own X11 editor (Debian's zam-plugins).
TEST_F(VstEditorWindowTest, RealPluginEmbedsItsX11EditorInOurWindow)
{
    const std::string path = "/usr/lib/vst/ZamComp-vst.so";
    OVX_NEED(access(path.c_str(), R_OK) == 0, "zam-plugins", "the zam-plugins package (tools/setup.sh installs it)");
    ASSERT_TRUE(m_host.loadPlugin(path));
    ASSERT_TRUE(m_host.hasEditor());
    m_host.openGUI(nullptr);
    ovxVSTEditorProxy* proxy = proxyOf(m_host);
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(proxy->hasPluginEditor());
    ASSERT_NE(proxy->embeddedWindow(), 0u);
    // The plug-in makes its editor a child window of ours and draws from its idle calls.
    EXPECT_TRUE(runUntil([&] { return childWindows(proxy->embeddedWindow()) > 0; }, 5000));
    EXPECT_GT(proxy->GetClientSize().GetWidth(), 50);
    m_host.closeGUI();
    flush();
    EXPECT_FALSE(m_host.isEditorOpen());
}

// An editor built on GTK 2 cannot run in our GTK 3 process: as it opened it registered the
// toolkit's types a second time and the X errors that followed ended the program with every
// unsaved edit. Such a plug-in's parameters are shown as sliders; its own editor is never opened.
TEST_F(VstEditorWindowTest, AnEditorOfAnotherGtkShowsSlidersAndIsNeverOpened)
{
    ASSERT_TRUE(m_host.loadPlugin(testPlugin("gtk2")));
    ASSERT_TRUE(m_host.hasEditor());
    EXPECT_TRUE(m_host.editorNeedsOtherToolkit());
    m_host.openGUI(nullptr);
    flush();
    ovxVSTEditorProxy* proxy = proxyOf(m_host);
    ASSERT_NE(proxy, nullptr);
    EXPECT_FALSE(proxy->hasPluginEditor());
    EXPECT_EQ(proxy->paramEntries().size(), 3u);
    runUntil([] { return false; }, 300);
    EXPECT_EQ(editorState("gtk2").opens, 0);
    EXPECT_EQ(editorState("gtk2").idles, 0);
    m_host.closeGUI();
    flush();
    EXPECT_FALSE(m_host.isEditorOpen());
    EXPECT_EQ(editorState("gtk2").closes, 0);

    // A library of our own toolkit, or of none, keeps its own editor.
    ASSERT_TRUE(m_host.loadPlugin(testPlugin("editor")));
    EXPECT_FALSE(m_host.editorNeedsOtherToolkit());
}

TEST_F(VstEditorWindowTest, RealPluginWhoseEditorIsGtk2ShowsItsParametersAsSliders)
{
    // Debian's amsynth: its editor is built on GTK 2.
    const std::string path = "/usr/lib/vst/amsynth_vst.so";
    ASSERT_EQ(access(path.c_str(), R_OK), 0) << path << " is missing: run tools/setup.sh";
    ASSERT_TRUE(m_host.loadPlugin(path));
    ASSERT_TRUE(m_host.hasEditor());
    m_host.openGUI(nullptr);
    flush();
    ovxVSTEditorProxy* proxy = proxyOf(m_host);
    ASSERT_NE(proxy, nullptr);
    EXPECT_FALSE(proxy->hasPluginEditor());
    EXPECT_EQ(static_cast<int>(proxy->paramEntries().size()), m_host.getNumParams());
    EXPECT_GT(m_host.getNumParams(), 0);
    runUntil([] { return false; }, 500);
    m_host.unloadPlugin();
    flush();
    EXPECT_FALSE(m_host.isEditorOpen());
}

// ---- the plug-in manager ----

class VstManagerTest : public ovxEditorTest
{
protected:
    void SetUp() override
    {
        ovxEditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ovxVSThost::setQueryHelper(OVX_VST_PROBE);
        VSTpluginsgui::setFolderChooser([this](wxWindow*, const wxString& start) {
            m_chooserStarts.push_back(std::string(start.utf8_str()));
            return wxString::FromUTF8(m_nextFolder);
        });
    }
    void TearDown() override
    {
        VSTpluginsgui::setFolderChooser({});
        VSTpluginsgui::setQuery({});
        ovxEditorTest::TearDown();
    }
    // A list of our own: the entries in order, the checksum, the version.
    void writeList(const std::vector<ovxVSTPluginEntry>& entries, int32_t crc = 0)
    {
        writeFile("vst_plugins.ini", ovxVSTPluginList::formatPluginList(entries, crc));
    }
    static std::vector<std::string> lines(wxListBox* box)
    {
        std::vector<std::string> out;
        for (unsigned i = 0; i < box->GetCount(); ++i)
            out.push_back(std::string(box->GetString(i).utf8_str()));
        return out;
    }
    static void select(VSTpluginsgui& dialog, int line)
    {
        ASSERT_LT(line, static_cast<int>(dialog.pluginListBox()->GetCount()));
        dialog.pluginListBox()->SetSelection(line);
        wxCommandEvent event(wxEVT_LISTBOX, VSTpluginsgui::ID_PLUGINS);
        event.SetInt(line);
        dialog.GetEventHandler()->ProcessEvent(event);
    }
    static void button(VSTpluginsgui& dialog, int id)
    {
        wxCommandEvent event(wxEVT_BUTTON, id);
        dialog.GetEventHandler()->ProcessEvent(event);
    }
    bool fileExists(const char* name) const { return wxFileExists(file(name)); }
    std::string readFile(const char* name) const
    {
        std::ifstream in(std::string(file(name).utf8_str()));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    const std::vector<ovxVSTPluginEntry> kEntries = {
        {"Reverb", "/plugins/reverb.so", 101, true},
        {"Delay", "/plugins/delay.so", 102, false},
        {"Crashy", "/plugins/crashy.so", OVX_VST_ID_CRASHED, false},
        {"", "/plugins/notaplugin.so", OVX_VST_ID_NOT_LOADABLE, false},
        {"", "/plugins/noeffect.so", 0, false},
        {"Reverb Two", "/plugins/reverb2.so", 101, true},
    };
    std::string m_nextFolder;
    std::vector<std::string> m_chooserStarts;
};

TEST_F(VstManagerTest, BuildsItsLayoutWithTheRescanButtonHidden)
{
    bool flag = false;
    VSTpluginsgui dialog(editor(), &flag);
    EXPECT_EQ(dialog.GetId(), VSTpluginsgui::ID_DIALOG);
    EXPECT_EQ(dialog.GetName(), "dialog");
    for (int id : {10001, 10002, 10003, 10004, 10005, 10006, 10007, 10008, 10009, 10010})
        EXPECT_NE(dialog.FindWindow(id), nullptr) << id;
    EXPECT_FALSE(dialog.FindWindow(VSTpluginsgui::ID_RESCAN)->IsShown());
    EXPECT_FALSE(dialog.alwaysRefreshBox()->GetValue());
    EXPECT_TRUE(dialog.openWorkPending());
    EXPECT_EQ(dialog.countLabel()->GetLabel(), "Counting..." + wxString(' ', 37));
    EXPECT_EQ(dialog.refreshButton()->GetToolTipText(), "Scan disk for new or removed VST plug-ins.");
}

// The user guide's steps of hosting a plug-in name the manager's title, boxes, buttons and switch
// as the dialog shows them (the panel's own labels, in capitals, and the module's name and category
// in the chooser are held to the program by the guide's module tests).
TEST_F(VstManagerTest, TheGuidesStepsNameWhatTheDialogShows)
{
    VSTpluginsgui dialog(editor(), nullptr);
    std::set<std::string> shown = {std::string(dialog.GetTitle().utf8_str())};
    std::function<void(wxWindow*)> collect = [&](wxWindow* window) {
        for (wxWindow* child : window->GetChildren())
        {
            if (child->IsShown() && !child->GetLabel().empty())
                shown.insert(std::string(child->GetLabel().utf8_str()));
            collect(child);
        }
    };
    collect(&dialog);
    const std::string section = ovxGuideSection("## Hosting another plug-in");
    ASSERT_FALSE(section.empty());
    int checked = 0;
    for (const std::string& term : ovxGuideBoldTerms(section))
    {
        const bool capitals = term.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
        if (capitals || term == "Plug-in Host" || term == "Effects")
            continue;
        EXPECT_EQ(shown.count(term), 1u) << "the guide names \"" << term << "\", which the dialog does not show";
        ++checked;
    }
    EXPECT_GE(checked, 8);
    EXPECT_EQ(shown.count("Rescan"), 0u) << "a hidden button is not shown";
}

TEST_F(VstManagerTest, ListShowsMarksHidesNonPluginsAndFiltersByName)
{
    writeList(kEntries);
    VSTpluginsgui dialog(editor(), nullptr);
    dialog.loadPluginList();
    ASSERT_EQ(dialog.pluginCount(), kEntries.size());
    dialog.fillPluginList();
    EXPECT_EQ(lines(dialog.pluginListBox()),
              (std::vector<std::string>{"Reverb", "DISABLED - Delay", "DISABLED - CRASHED - Crashy",
                                        "DISABLED - noeffect", "Reverb Two"}));
    EXPECT_EQ(dialog.countLabel()->GetLabel(), "Number of items in list: 5");

    struct Case
    {
        const char* search;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"verb", {"Reverb", "Reverb Two"}},
        {"VERB", {"Reverb", "Reverb Two"}},
        {"disabled", {}},      // never matches the marks
        {"plugins", {}},       // nor the path
        {"ELA", {"DISABLED - Delay"}},
    };
    for (const Case& c : cases)
    {
        dialog.searchField()->SetValue(c.search);   // raises the text event that refills the list
        EXPECT_EQ(lines(dialog.pluginListBox()), c.shown) << c.search;
    }
    button(dialog, VSTpluginsgui::ID_CLEAR_SEARCH);
    EXPECT_EQ(dialog.pluginListBox()->GetCount(), 5u);
}

TEST_F(VstManagerTest, ChoosingMapsAFilteredLineToItsEntryAndAsksForDisabledOnes)
{
    writeList(kEntries);
    VSTpluginsgui dialog(editor(), nullptr);
    dialog.loadPluginList();
    dialog.searchField()->SetValue("Two");
    select(dialog, 0);
    EXPECT_EQ(dialog.chosenEntry().path, "/plugins/reverb2.so");
    EXPECT_EQ(dialog.GetReturnCode(), 1);
    EXPECT_TRUE(fileExists("vst_paths.ini"));
    EXPECT_EQ(boxes().count(), 0u);

    // A disabled one asks; No clears the selection and chooses nothing.
    VSTpluginsgui second(editor(), nullptr);
    second.loadPluginList();
    second.fillPluginList();
    boxes().setAnswer(wxNO);
    select(second, 1);
    ASSERT_EQ(boxes().count(), 1u);
    EXPECT_EQ(boxes().boxes()[0].text,
              "The plug-in \"Delay\" is marked as disabled.\nDo you wish to override and use it anyway?");
    EXPECT_TRUE(second.chosenEntry().path.empty());
    EXPECT_EQ(second.pluginListBox()->GetSelection(), wxNOT_FOUND);
    // A crashed one, answered Yes, is tested again first (in the helper program): still crashing
    // it is not chosen; passing now, it is chosen with what its test found, and the list says so.
    std::vector<std::string> tested;
    ovxVstQueryOutcome outcome = ovxVstQueryOutcome::crashed;
    VSTpluginsgui::setQuery([&](const std::string& path, int32_t& id, std::string& name) {
        tested.push_back(path);
        id = outcome == ovxVstQueryOutcome::plugin ? 303 : OVX_VST_ID_CRASHED;
        name = outcome == ovxVstQueryOutcome::plugin ? "Crashy No More" : "crashy";
        return outcome;
    });
    boxes().setAnswer(wxYES);
    boxes().clear();
    select(second, 2);
    EXPECT_EQ(tested, std::vector<std::string>{"/plugins/crashy.so"});
    EXPECT_TRUE(second.chosenEntry().path.empty());
    ASSERT_EQ(boxes().count(), 2u);
    EXPECT_EQ(boxes().boxes()[1].text, "The plug-in \"Crashy\" crashed in its test again.\nIt is not loaded.");
    outcome = ovxVstQueryOutcome::plugin;
    select(second, 2);
    EXPECT_EQ(tested.size(), 2u);
    EXPECT_EQ(second.chosenEntry().path, "/plugins/crashy.so");
    EXPECT_EQ(second.chosenEntry().id, 303);
    EXPECT_TRUE(second.chosenEntry().enabled);
    ovxVSTPluginList stored;
    ASSERT_TRUE(stored.loadPluginList(std::string(file("vst_plugins.ini").utf8_str())));
    ASSERT_EQ(stored.m_plugins.size(), kEntries.size());
    EXPECT_EQ(stored.m_plugins[2], second.chosenEntry());
    EXPECT_EQ(stored.m_plugins[2].name, "Crashy No More");
}

// Our own libraries that crash in their entry or their effOpen, abort while they load or hang,
// marked so by an earlier scan, are tested again in the helper program when the user wants them
// anyway: they end only the helper (this program goes on), are not chosen, and keep their marks;
// one whose test passes now is chosen.
TEST_F(VstManagerTest, ADisabledPlugInIsTestedAgainOutOfProcessBeforeItIsChosen)
{
    ovxVSThost::setQueryTimeoutMs(1500);
    const std::vector<ovxVSTPluginEntry> marked = {
        {"crash_entry", hostTestPlugin("crash_entry"), OVX_VST_ID_CRASHED, false},
        {"crash_open", hostTestPlugin("crash_open"), OVX_VST_ID_CRASHED, false},
        {"abort_ctor", hostTestPlugin("abort_ctor"), OVX_VST_ID_CRASHED, false},
        {"hang", hostTestPlugin("hang"), OVX_VST_ID_CRASHED, false, true},
        {"gain", hostTestPlugin("gain"), OVX_VST_ID_CRASHED, false},
    };
    writeList(marked);
    VSTpluginsgui dialog(editor(), nullptr);
    dialog.loadPluginList();
    dialog.fillPluginList();
    EXPECT_EQ(lines(dialog.pluginListBox())[3], "DISABLED - HUNG - hang");
    boxes().setAnswer(wxYES);
    const struct
    {
        int line;
        const char* told;
    } refused[] = {
        {0, "The plug-in \"crash_entry\" crashed in its test again.\nIt is not loaded."},
        {1, "The plug-in \"crash_open\" crashed in its test again.\nIt is not loaded."},
        {2, "The plug-in \"abort_ctor\" crashed in its test again.\nIt is not loaded."},
        {3, "The plug-in \"hang\" did not finish its test in time again.\nIt is not loaded."},
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE(r.line);
        boxes().clear();
        select(dialog, r.line);
        EXPECT_TRUE(dialog.chosenEntry().path.empty());
        ASSERT_EQ(boxes().count(), 2u);   // the question, then what the test found
        EXPECT_EQ(boxes().boxes()[1].text, r.told);
    }
    ovxVSTPluginList stored;
    ASSERT_TRUE(stored.loadPluginList(std::string(file("vst_plugins.ini").utf8_str())));
    ASSERT_EQ(stored.m_plugins.size(), marked.size());
    for (size_t i = 0; i + 1 < marked.size(); ++i)
    {
        ovxVSTPluginEntry tested = marked[i];
        tested.stamp = ovxVSTPluginList::fileStamp(tested.path);   // the file as it was tested again
        EXPECT_EQ(stored.m_plugins[i], tested);
    }

    boxes().clear();
    select(dialog, 4);
    EXPECT_EQ(dialog.chosenEntry().path, hostTestPlugin("gain"));
    EXPECT_EQ(dialog.chosenEntry().name, "Test Gain");
    EXPECT_EQ(dialog.chosenEntry().id, ovxFourCharCode("OvGn") + 1);
    EXPECT_EQ(boxes().count(), 1u);
    ovxVSThost::setQueryTimeoutMs(20000);
}

// An enabled plug-in whose file was replaced since its test (a list shown without a refresh) is
// tested again before it is chosen, and chosen as its test now finds it; one that crashes there
// now is refused with the same message as a disabled one. A file unchanged is chosen at once.
TEST_F(VstManagerTest, AnEnabledPlugInWhoseFileChangedIsTestedAgainBeforeItIsChosen)
{
    std::vector<std::string> queried;
    VSTpluginsgui::setQuery([&](const std::string& path, int32_t& id, std::string& name) {
        queried.push_back(path);
        const bool crashes = path == hostTestPlugin("deaf");
        id = crashes ? OVX_VST_ID_CRASHED : 77;
        name = crashes ? "deaf" : "Newer Gain";
        return crashes ? ovxVstQueryOutcome::crashed : ovxVstQueryOutcome::plugin;
    });
    const std::string unchanged = hostTestPlugin("nan");
    writeList({{"Same", unchanged, 6, true, false, ovxVSTPluginList::fileStamp(unchanged)},
               {"Old Gain", hostTestPlugin("gain"), 7, true, false, "1 0.0"},
               {"Old Deaf", hostTestPlugin("deaf"), 8, true, false, "1 0.0"}});
    VSTpluginsgui dialog(editor(), nullptr);
    dialog.loadPluginList();
    dialog.fillPluginList();
    select(dialog, 0);
    EXPECT_TRUE(queried.empty());
    EXPECT_EQ(dialog.chosenEntry().path, unchanged);

    select(dialog, 1);
    EXPECT_EQ(queried, (std::vector<std::string>{hostTestPlugin("gain")}));
    EXPECT_EQ(dialog.chosenEntry().path, hostTestPlugin("gain"));
    EXPECT_EQ(dialog.chosenEntry().name, "Newer Gain");
    EXPECT_EQ(dialog.chosenEntry().id, 77);

    boxes().clear();
    select(dialog, 2);
    EXPECT_EQ(dialog.chosenEntry().path, hostTestPlugin("gain")) << "the earlier choice stays";
    ASSERT_EQ(boxes().count(), 1u);
    EXPECT_EQ(boxes().boxes()[0].text, "The plug-in \"Old Deaf\" crashed in its test again.\nIt is not loaded.");
    EXPECT_EQ(lines(dialog.pluginListBox())[2], "DISABLED - CRASHED - deaf");
}

// A plug-in tested again as the user chooses it, while the list was changed by another manager
// since this one read it (another instance's, or another program's scan): the list keeps what the
// other wrote, its checksum too, and gains the new result.
TEST_F(VstManagerTest, APlugInTestedAgainKeepsWhatAnotherManagerListedMeanwhile)
{
    writeList(kEntries, 555);
    VSTpluginsgui dialog(editor(), nullptr);
    dialog.loadPluginList();
    dialog.fillPluginList();
    std::vector<ovxVSTPluginEntry> theirs = kEntries;
    theirs.push_back({"Chorus", "/plugins/chorus.so", 105, true, false, "10 1.5"});
    theirs[0].name = "Reverb Renamed";
    writeList(theirs, 777);
    VSTpluginsgui::setQuery([&](const std::string&, int32_t& id, std::string& name) {
        id = 102;
        name = "Delay Now";
        return ovxVstQueryOutcome::plugin;
    });
    boxes().setAnswer(wxYES);
    select(dialog, 1);   // "DISABLED - Delay"
    EXPECT_EQ(dialog.chosenEntry().path, "/plugins/delay.so");
    EXPECT_EQ(dialog.chosenEntry().name, "Delay Now");
    ovxVSTPluginList stored;
    ASSERT_TRUE(stored.loadPluginList(std::string(file("vst_plugins.ini").utf8_str())));
    ASSERT_EQ(stored.m_plugins.size(), theirs.size()) << "the other manager's entry was lost";
    EXPECT_EQ(stored.m_plugins[0], theirs[0]);
    EXPECT_EQ(stored.m_plugins[1], dialog.chosenEntry());
    EXPECT_EQ(stored.m_plugins[6], theirs[6]);
    EXPECT_EQ(stored.m_iStoredCrc, 777);
}

TEST_F(VstManagerTest, PathForIdTakesTheEarlierEntryAndNeverAMark)
{
    writeList(kEntries);
    VSTpluginsgui dialog(nullptr, nullptr);
    dialog.loadPluginList();
    EXPECT_EQ(dialog.getPathForId(101), "/plugins/reverb.so");
    EXPECT_EQ(dialog.getPathForId(102), "/plugins/delay.so");   // disabled entries load
    EXPECT_EQ(dialog.getPathForId(999), "");
    EXPECT_EQ(dialog.getPathForId(OVX_VST_ID_CRASHED), "");
    EXPECT_EQ(dialog.getPathForId(OVX_VST_ID_NOT_LOADABLE), "");
    EXPECT_EQ(dialog.getPathForId(0), "");
    ovxVSTPluginEntry entry;
    EXPECT_TRUE(dialog.getEntry(5, entry));
    EXPECT_EQ(entry.name, "Reverb Two");
    EXPECT_FALSE(dialog.getEntry(6, entry));
    EXPECT_TRUE(entry.path.empty());
    EXPECT_EQ(entry.id, 0);
}

TEST_F(VstManagerTest, DeleteListAfterYesRemovesTheFileAndKeepsTheStatus)
{
    writeList(kEntries, 1234);
    VSTpluginsgui dialog(editor(), nullptr);
    dialog.loadPluginList();
    dialog.fillPluginList();
    dialog.statusLabel()->SetLabel("(Changes were found!)");
    boxes().setAnswer(wxNO);
    button(dialog, VSTpluginsgui::ID_DELETE_LIST);
    EXPECT_EQ(dialog.pluginListBox()->GetCount(), 5u);
    EXPECT_TRUE(fileExists("vst_plugins.ini"));
    boxes().setAnswer(wxYES);
    button(dialog, VSTpluginsgui::ID_DELETE_LIST);
    EXPECT_EQ(dialog.pluginListBox()->GetCount(), 0u);
    EXPECT_EQ(dialog.countLabel()->GetLabel(), "Number of items in list: 0");
    EXPECT_FALSE(fileExists("vst_plugins.ini"));
    EXPECT_EQ(dialog.lists().m_iStoredCrc, 0);
    EXPECT_EQ(dialog.statusLabel()->GetLabel(), "(Changes were found!)");
}

TEST_F(VstManagerTest, OutdatedListIsReportedOnlyOverAParent)
{
    writeFile("vst_plugins.ini", "0_id = 7\r\n0_name = Old\r\n0_path = /old.so\r\n0_enabled = YES\r\nVersion = 1\r\n");
    VSTpluginsgui hidden(nullptr, nullptr);
    hidden.loadPluginList();
    EXPECT_EQ(boxes().count(), 0u);
    ASSERT_EQ(hidden.pluginCount(), 1u);
    VSTpluginsgui shown(editor(), nullptr);
    shown.loadPluginList();
    ASSERT_EQ(boxes().count(), 1u);
    EXPECT_NE(boxes().boxes()[0].text.find("The stored plug-in list is outdated"), std::string::npos);
    EXPECT_EQ(shown.pluginCount(), 1u);
}

TEST_F(VstManagerTest, SearchPathsAreReadEditedAndSavedOnClose)
{
    writeFile("vst_paths.ini", "[Paths]\r\n0 = /first\r\n1 = \"/second\"\r\n3 = /fourth\r\n");
    VSTpluginsgui dialog(editor(), nullptr);
    dialog.loadPaths();
    dialog.fillPathList();
    EXPECT_EQ(lines(dialog.pathListBox()), (std::vector<std::string>{"/first", "/second"}));

    m_nextFolder = "/third";
    button(dialog, VSTpluginsgui::ID_ADD_PATH);
    EXPECT_EQ(lines(dialog.pathListBox()), (std::vector<std::string>{"/first", "/second", "/third"}));
    EXPECT_EQ(m_chooserStarts.back(), "");
    m_nextFolder.clear();   // cancelled
    button(dialog, VSTpluginsgui::ID_ADD_PATH);
    EXPECT_EQ(dialog.pathListBox()->GetCount(), 3u);

    // Double-click replaces the selected folder, starting the chooser there.
    dialog.pathListBox()->SetSelection(1);
    m_nextFolder = "/second-b";
    wxCommandEvent dclick(wxEVT_LISTBOX_DCLICK, VSTpluginsgui::ID_PATHS);
    dialog.GetEventHandler()->ProcessEvent(dclick);
    EXPECT_EQ(m_chooserStarts.back(), "/second");
    dialog.pathListBox()->SetSelection(0);
    button(dialog, VSTpluginsgui::ID_DELETE_PATH);
    EXPECT_EQ(lines(dialog.pathListBox()), (std::vector<std::string>{"/second-b", "/third"}));
    // Nothing selected: nothing deleted.
    dialog.pathListBox()->DeselectAll();
    button(dialog, VSTpluginsgui::ID_DELETE_PATH);
    EXPECT_EQ(dialog.pathListBox()->GetCount(), 2u);

    // The file keeps 16 folders: a 17th is refused with a word to the user.
    for (int i = 0; i < 14; ++i)
    {
        m_nextFolder = "/extra" + std::to_string(i);
        button(dialog, VSTpluginsgui::ID_ADD_PATH);
    }
    EXPECT_EQ(dialog.pathListBox()->GetCount(), 16u);
    EXPECT_EQ(boxes().count(), 0u);
    m_nextFolder = "/one-too-many";
    button(dialog, VSTpluginsgui::ID_ADD_PATH);
    EXPECT_EQ(dialog.pathListBox()->GetCount(), 16u);
    EXPECT_EQ(boxes().count(), 1u);

    wxCloseEvent close(wxEVT_CLOSE_WINDOW, dialog.GetId());
    dialog.GetEventHandler()->ProcessEvent(close);
    ovxVSTPluginList saved;
    ASSERT_TRUE(saved.loadPaths(std::string(file("vst_paths.ini").utf8_str())));
    ASSERT_EQ(saved.m_searchPaths.size(), 16u);
    EXPECT_EQ(saved.m_searchPaths[0], "/second-b");
}

// Two instances' managers open at once: the folder one added stays when the other, opened before
// it closed, is closed without a change of its own.
TEST_F(VstManagerTest, TwoManagersOpenAtOnceKeepTheFolderEitherAdded)
{
    writeFile("vst_paths.ini", "[Paths]\r\n0 = /first\r\n");
    VSTpluginsgui first(editor(), nullptr);
    VSTpluginsgui second(editor(), nullptr);
    for (VSTpluginsgui* dialog : {&first, &second})
    {
        dialog->loadPaths();
        dialog->fillPathList();
    }
    m_nextFolder = "/added";
    button(first, VSTpluginsgui::ID_ADD_PATH);
    for (VSTpluginsgui* dialog : {&first, &second})
    {
        wxCloseEvent close(wxEVT_CLOSE_WINDOW, dialog->GetId());
        dialog->GetEventHandler()->ProcessEvent(close);
    }
    EXPECT_EQ(boxes().count(), 0u);
    ovxVSTPluginList saved;
    ASSERT_TRUE(saved.loadPaths(std::string(file("vst_paths.ini").utf8_str())));
    EXPECT_EQ(saved.m_searchPaths, (std::vector<std::string>{"/first", "/added"}));
}

// The manager ended by the session's end while it is up, with no close event of its own: by the
// program's close (Ctrl-C, a logout, the window manager: every open dialog is ended) and by the
// host closing the plug-in (the dialogs over its editor are ended). The folder added and the one
// deleted in the dialog are in the file as the close box would have left them, and the user is
// shown no box on the way out.
TEST_F(VstManagerTest, AManagerEndedByTheSessionsEndSavesItsSearchFolders)
{
    ovxModalDialogs::install();
    const struct
    {
        const char* how;
        std::function<int()> end;
    } endings[] = {
        {"the program's close", [] { return ovxModalDialogs::endAll(); }},
        {"the host closing the plug-in", [this] { return ovxModalDialogs::endWithin(editor()); }},
    };
    for (const auto& ending : endings)
    {
        SCOPED_TRACE(ending.how);
        writeFile("vst_paths.ini", "[Paths]\r\n0 = /first\r\n1 = /second\r\n");
        int ended = -1;
        ModalDriver driver([&](wxDialog* shown) {
            auto* dialog = as<VSTpluginsgui>(shown);
            ASSERT_NE(dialog, nullptr);
            runUntil([&] { return dialog->pathListBox()->GetCount() == 2; });
            m_nextFolder = "/added";
            button(*dialog, VSTpluginsgui::ID_ADD_PATH);
            dialog->pathListBox()->SetSelection(0);
            button(*dialog, VSTpluginsgui::ID_DELETE_PATH);
            ended = ending.end();
        });
        bool alwaysRefresh = false;
        EXPECT_EQ(VSTpluginsgui::choosePlugin(editor(), &alwaysRefresh), "");
        EXPECT_EQ(driver.handled, 1);
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(boxes().count(), 0u);
        ovxVSTPluginList saved;
        ASSERT_TRUE(saved.loadPaths(std::string(file("vst_paths.ini").utf8_str())));
        EXPECT_EQ(saved.m_searchPaths, (std::vector<std::string>{"/second", "/added"}));
    }
}

namespace
{
// A disk that is full: every write of the safe writer fails with ENOSPC.
ssize_t diskFull(int, const void*, size_t)
{
    errno = ENOSPC;
    return -1;
}
}  // namespace

// The search folders and the plug-in list that the disk refuses are told of in the failure box;
// the folders stay in the dialog, and the next save, once the disk takes it, writes them all.
TEST_F(VstManagerTest, ListFilesTheDiskRefusesAreToldOfAndKeptInTheDialog)
{
    writeFile("vst_paths.ini", "[Paths]\r\n0 = /first\r\n");
    const std::string pathsBefore = readFile("vst_paths.ini");
    {
        VSTpluginsgui dialog(editor(), nullptr);
        dialog.loadPaths();
        dialog.fillPathList();
        m_nextFolder = "/second";
        button(dialog, VSTpluginsgui::ID_ADD_PATH);
        boxes().clear();
        ovxSafeWriteTesting::setWriteCall(&diskFull);
        wxCloseEvent close(wxEVT_CLOSE_WINDOW, dialog.GetId());
        dialog.GetEventHandler()->ProcessEvent(close);
        ovxSafeWriteTesting::setWriteCall(nullptr);
        ASSERT_EQ(boxes().count(), 1u);
        EXPECT_NE(boxes().boxes()[0].text.find("vst_paths.ini\ncould not be written"), std::string::npos)
            << boxes().boxes()[0].text;
        EXPECT_EQ(readFile("vst_paths.ini"), pathsBefore);
        EXPECT_EQ(lines(dialog.pathListBox()), (std::vector<std::string>{"/first", "/second"}));

        boxes().clear();
        wxCloseEvent again(wxEVT_CLOSE_WINDOW, dialog.GetId());
        dialog.GetEventHandler()->ProcessEvent(again);
        EXPECT_EQ(boxes().count(), 0u);
        ovxVSTPluginList saved;
        ASSERT_TRUE(saved.loadPaths(std::string(file("vst_paths.ini").utf8_str())));
        EXPECT_EQ(saved.m_searchPaths, (std::vector<std::string>{"/first", "/second"}));
    }

    // A scan whose list file cannot be written: one box, however many files were tested, and the
    // dialog still lists what the scan found.
    const std::string folder = std::string(file("found").utf8_str());
    writeFile("found/one.so", "not really a library");
    writeFile("found/two.so", "not really a library");
    writeFile("vst_paths.ini", "[Paths]\r\n0 = " + folder + "\r\n");
    writeList({});
    const std::string listBefore = readFile("vst_plugins.ini");
    VSTpluginsgui::setQuery([&](const std::string& path, int32_t& id, std::string& name) {
        id = 44;
        name = ovxVSThost::fileBaseName(path);
        return ovxVstQueryOutcome::plugin;
    });
    VSTpluginsgui dialog(editor(), nullptr);
    dialog.loadPaths();
    dialog.loadPluginList();
    boxes().clear();
    ovxSafeWriteTesting::setWriteCall(&diskFull);
    button(dialog, VSTpluginsgui::ID_REFRESH);
    ovxSafeWriteTesting::setWriteCall(nullptr);
    ASSERT_EQ(boxes().count(), 1u);
    EXPECT_NE(boxes().boxes()[0].text.find("vst_plugins.ini\ncould not be written"), std::string::npos)
        << boxes().boxes()[0].text;
    EXPECT_EQ(readFile("vst_plugins.ini"), listBefore);
    const std::vector<std::string> shown = lines(dialog.pluginListBox());
    for (const char* name : {"one", "two"})
        EXPECT_NE(std::find_if(shown.begin(), shown.end(),
                               [&](const std::string& line) { return line.find(name) != std::string::npos; }),
                  shown.end())
            << name;
}

// Where the user's locale keeps file names in ISO 8859-1, a folder chosen with letters beyond ASCII
// is the bytes of that encoding on disk: the list shows its name, the paths file keeps those bytes,
// and the scan finds the plug-ins in it.
TEST_F(VstManagerTest, AFolderChosenBeyondAsciiIsKeptAsOnDiskWhereTheLocaleKeepsFileNamesInLatin1)
{
    ovxLatin1FileNames latin1;
    const wxString chosen = file(wxString::FromUTF8("Gr\xC3\xB6\xC3\x9F" "e"));
    ASSERT_TRUE(wxFileName::Mkdir(chosen, wxS_DIR_DEFAULT));
    const std::string onDisk = std::string(file("").utf8_str()) + "Gr\xF6\xDF" "e";
    ASSERT_TRUE(std::filesystem::is_directory(onDisk)) << "the folder is named in Latin-1 on disk";
    std::filesystem::copy_file(std::string(OVX_GUI_TEST_PLUGIN_DIR) + "/sliders.so", onDisk + "/sliders.so");

    VSTpluginsgui dialog(editor(), nullptr);
    dialog.loadPaths();
    m_nextFolder = std::string(chosen.utf8_str());
    button(dialog, VSTpluginsgui::ID_ADD_PATH);
    EXPECT_EQ(lines(dialog.pathListBox()).back(), m_nextFolder);
    ASSERT_FALSE(dialog.lists().m_searchPaths.empty());
    EXPECT_EQ(dialog.lists().m_searchPaths.back(), onDisk);
    EXPECT_EQ(ovxVSTPluginList::findLibraries({dialog.lists().m_searchPaths.back()}),
              (std::vector<std::string>{onDisk + "/sliders.so"}));
    EXPECT_EQ(boxes().count(), 0u);
}

TEST_F(VstManagerTest, AlwaysRefreshCheckBoxWritesTheOpenersFlagAtOnce)
{
    bool flag = true;
    VSTpluginsgui dialog(editor(), &flag);
    EXPECT_TRUE(dialog.alwaysRefreshBox()->GetValue());
    dialog.alwaysRefreshBox()->SetValue(false);
    wxCommandEvent click(wxEVT_CHECKBOX, VSTpluginsgui::ID_ALWAYS_REFRESH);
    dialog.GetEventHandler()->ProcessEvent(click);
    EXPECT_FALSE(flag);
}

// Shown modally through the host object: the open-time work fills the list, a click on an
// enabled plug-in chooses it and the host loads it; a choice that does not load keeps the plug-in.
TEST_F(VstManagerTest, ManagePluginsShowsTheListAndLoadsTheChoice)
{
    writeList({{"Slider Test", testPlugin("sliders"), 1, true}, {"Broken", "/nowhere/broken.so", 2, true}});
    bool autoScan = false;
    ovxVSThost host;
    host.m_pbAutoScan = &autoScan;
    int shownLines = -1;
    ModalDriver driver([&](wxDialog* shown) {
        auto* dialog = as<VSTpluginsgui>(shown);
        ASSERT_NE(dialog, nullptr);
        // The open-time timer reads the lists once the dialog is up.
        runUntil([&] { return dialog->pluginListBox()->GetCount() == 2; });
        shownLines = static_cast<int>(dialog->pluginListBox()->GetCount());
        select(*dialog, 0);
    });
    EXPECT_EQ(host.managePlugins(editor(), true), testPlugin("sliders"));
    EXPECT_EQ(driver.handled, 1);
    EXPECT_EQ(shownLines, 2);
    ASSERT_TRUE(host.isLoaded());
    EXPECT_EQ(host.getName(), "Slider Test");

    ModalDriver broken([&](wxDialog* shown) {
        auto* dialog = as<VSTpluginsgui>(shown);
        ASSERT_NE(dialog, nullptr);
        runUntil([&] { return dialog->pluginListBox()->GetCount() == 2; });
        select(*dialog, 1);
    });
    EXPECT_EQ(host.managePlugins(editor(), true), "/nowhere/broken.so");
    EXPECT_TRUE(runUntil([&] { return boxes().count() == 1; }));
    EXPECT_NE(boxes().boxes()[0].text.find("/nowhere/broken.so could not be loaded"), std::string::npos);
    EXPECT_TRUE(host.isLoaded());
    EXPECT_EQ(host.getName(), "Slider Test");

    // Closed without a choice: an empty path, the plug-in stays.
    ModalDriver closed([&](wxDialog* shown) { shown->Close(); });
    EXPECT_EQ(host.managePlugins(editor(), true), "");
    EXPECT_TRUE(host.isLoaded());
}

// A real scan (the helper program tests each library): its progress names the file being tested
// and its Cancel stops it; the list keeps what was learnt and the next refresh goes on from the
// file it stopped at; the deep scan ("Rescan") asks every file again.
TEST_F(VstManagerTest, ARealScanShowsItsProgressCanBeStoppedAndGoesOnFromThere)
{
    const std::string folder = std::string(file("scanned").utf8_str());
    wxFileName::Mkdir(file("scanned"), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    for (const char* kind : {"deaf", "gain", "nan"})
        ASSERT_EQ(::symlink(hostTestPlugin(kind).c_str(), (folder + "/" + kind + ".so").c_str()), 0);
    writeFile("vst_paths.ini", "[Paths]\r\n0 = " + folder + "\r\n");
    VSTpluginsgui dialog(editor(), nullptr);
    dialog.loadPaths();
    dialog.loadPluginList();
    std::vector<std::string> tested;
    int stopAt = 2;
    dialog.scanProgressWatcher = [&](wxGenericProgressDialog& progress, const std::string& path) {
        EXPECT_TRUE(progress.IsShown());
        if (!tested.empty() && tested.back() == path)
            return;   // the report while the file's test runs
        tested.push_back(path);
        if (static_cast<int>(tested.size()) == stopAt)
        {
            wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
            cancel.SetEventObject(progress.FindWindow(wxID_CANCEL));
            progress.GetEventHandler()->ProcessEvent(cancel);
        }
    };
    button(dialog, VSTpluginsgui::ID_REFRESH);
    EXPECT_EQ(dialog.statusLabel()->GetLabel(), "(Scan stopped: refresh to go on)");
    ASSERT_EQ(tested.size(), 2u);
    EXPECT_EQ(tested[0], folder + "/deaf.so");
    EXPECT_EQ(tested[1], folder + "/gain.so") << "stopped before its test";
    EXPECT_NE(readFile("vst_plugins.ini").find("_path = " + folder + "/deaf.so"), std::string::npos);
    EXPECT_TRUE(dialog.refreshButton()->IsEnabled());

    tested.clear();
    stopAt = -1;
    button(dialog, VSTpluginsgui::ID_REFRESH);
    EXPECT_EQ(dialog.statusLabel()->GetLabel(), "(Changes were found!)");
    ASSERT_FALSE(tested.empty());
    EXPECT_EQ(tested[0], folder + "/gain.so") << "goes on where it stopped";
    EXPECT_EQ(std::count(tested.begin(), tested.end(), folder + "/deaf.so"), 0);
    const std::vector<std::string> shown = lines(dialog.pluginListBox());
    EXPECT_GE(std::count(shown.begin(), shown.end(), "Test Gain"), 2) << "gain and nan, both named so";

    tested.clear();
    button(dialog, VSTpluginsgui::ID_REFRESH);
    EXPECT_TRUE(tested.empty()) << "nothing changed: nothing tested";
    EXPECT_EQ(dialog.statusLabel()->GetLabel(), "");
    stopAt = 2;
    button(dialog, VSTpluginsgui::ID_RESCAN);
    ASSERT_EQ(tested.size(), 2u);
    EXPECT_EQ(tested[0], folder + "/deaf.so") << "the deep scan asks known files again";
}

// A search folder of many sub-folders (as a home folder or a link into the system's folders
// gives) takes a while to walk before anything is tested: the walk shows the progress dialog too
// and keeps it answering, and its Cancel stops the scan without taking from the list the files
// that the walk had not reached yet.
TEST_F(VstManagerTest, ALongWalkThroughTheFoldersShowsItsProgressAndCanBeStopped)
{
    const std::string folder = std::string(file("many").utf8_str());
    const int kFolders = 1000;
    for (int i = 0; i < kFolders; ++i)
        wxFileName::Mkdir(wxString::Format("%s/%04d", file("many"), i), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    writeFile("many/0999/last.so", "not really a library");
    writeFile("vst_paths.ini", "[Paths]\r\n0 = " + folder + "\r\n");
    // The list a former scan left, naming a library in the last folder.
    writeFile("vst_plugins.ini", ovxVSTPluginList::formatPluginList({{"Kept", folder + "/0999/kept.so", 42, true}}, 7));
    writeFile("many/0999/kept.so", "not really a library");
    const std::string before = readFile("vst_plugins.ini");
    std::vector<std::string> queried;
    VSTpluginsgui::setQuery([&](const std::string& path, int32_t& id, std::string& name) {
        queried.push_back(path);
        id = 43;
        name = ovxVSThost::fileBaseName(path);
        return ovxVstQueryOutcome::plugin;
    });
    VSTpluginsgui dialog(editor(), nullptr);
    dialog.loadPaths();
    dialog.loadPluginList();
    std::vector<std::string> walked;
    bool cancel = true;
    dialog.scanProgressWatcher = [&](wxGenericProgressDialog& progress, const std::string& path) {
        EXPECT_TRUE(progress.IsShown());
        walked.push_back(path);
        if (cancel)
        {
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(progress.FindWindow(wxID_CANCEL));
            progress.GetEventHandler()->ProcessEvent(click);
        }
    };
    button(dialog, VSTpluginsgui::ID_REFRESH);
    ASSERT_EQ(walked.size(), 1u) << "stopped at its first report";
    EXPECT_EQ(walked[0].rfind(folder + "/", 0), 0u) << walked[0];
    EXPECT_TRUE(wxDirExists(wxString::FromUTF8(walked[0]))) << "shown during the walk, before any test: " << walked[0];
    EXPECT_EQ(dialog.statusLabel()->GetLabel(), "(Scan stopped: refresh to go on)");
    EXPECT_TRUE(queried.empty());
    EXPECT_EQ(readFile("vst_plugins.ini"), before) << "the files not reached are not gone";
    ASSERT_EQ(dialog.pluginCount(), 1u);

    // The walk to its end: it reports every so many folders, then the new library is tested.
    walked.clear();
    cancel = false;
    button(dialog, VSTpluginsgui::ID_REFRESH);
    EXPECT_GE(std::count_if(walked.begin(), walked.end(),
                            [](const std::string& path) { return wxDirExists(wxString::FromUTF8(path)); }),
              5);
    // (The usual plug-in folders of the machine are walked and tested as well.)
    std::vector<std::string> ours;
    std::copy_if(queried.begin(), queried.end(), std::back_inserter(ours),
                 [&](const std::string& path) { return path.rfind(folder + "/", 0) == 0; });
    EXPECT_EQ(ours, (std::vector<std::string>{folder + "/0999/last.so"}));
    EXPECT_EQ(dialog.statusLabel()->GetLabel(), "(Changes were found!)");
    EXPECT_NE(readFile("vst_plugins.ini").find("_path = " + folder + "/0999/kept.so"), std::string::npos);
    EXPECT_NE(readFile("vst_plugins.ini").find("_path = " + folder + "/0999/last.so"), std::string::npos);
}

// A scan through a folder whose path is long, or of a library whose file name is long, widened the
// progress window by its message past the screen's right edge (1230 pixels from x = 214 on a screen
// of 1024), its Cancel button, the only way to stop a long walk, out of reach: the window and its
// Cancel stay on the screen while the message shows the name shortened in its middle.
TEST_F(VstManagerTest, TheProgressOfAScanStaysOnTheScreenWithItsCancel)
{
    const wxString folder = file(wxString('f', 200) + "/" + wxString('o', 200) + "/" + wxString('l', 200));
    for (int i = 0; i < VSTpluginsgui::kWalkFoldersShown + 2 * VSTpluginsgui::kWalkFoldersPerReport; ++i)
        wxFileName::Mkdir(wxString::Format("%s/%04d", folder, i), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    for (const char first : {'a', 'b', 'c'})
    {
        wxFile library(folder + "/0000/" + wxString(first, 1) + wxString('n', 200) + ".so", wxFile::write);
        library.Write("not really a library");
    }
    writeFile("vst_paths.ini", "[Paths]\r\n0 = " + std::string(folder.utf8_str()) + "\r\n");
    VSTpluginsgui::setQuery([&](const std::string& path, int32_t& id, std::string& name) {
        id = 43;
        name = ovxVSThost::fileBaseName(path);
        return ovxVstQueryOutcome::plugin;
    });
    VSTpluginsgui dialog(editor(), nullptr);
    dialog.loadPaths();
    int walking = 0, testing = 0;
    dialog.scanProgressWatcher = [&](wxGenericProgressDialog& progress, const std::string& path) {
        // What the previous message made of the window.
        ++(wxDirExists(wxString::FromUTF8(path)) ? walking : testing);
        const wxRect area = wxDisplay(static_cast<unsigned>(std::max(0, wxDisplay::GetFromWindow(&progress))))
                                .GetClientArea();
        const wxRect shown = progress.GetScreenRect();
        EXPECT_TRUE(area.Contains(shown)) << shown.x << ", " << shown.y << " " << shown.width << " x "
                                          << shown.height << " before " << path;
        wxWindow* cancel = progress.FindWindow(wxID_CANCEL);
        ASSERT_NE(cancel, nullptr);
        EXPECT_TRUE(area.Contains(cancel->GetScreenRect())) << path;
    };
    button(dialog, VSTpluginsgui::ID_REFRESH);
    EXPECT_GE(walking, 2);
    EXPECT_GE(testing, 3);
    ASSERT_GE(dialog.pluginCount(), 3u);
}

TEST_F(VstManagerTest, AlwaysRefreshScansOnOpenWithRefreshDisabledUntilDone)
{
    // A folder of our own with one library in it; the file test is ours too, so that the usual
    // plug-in folders of the machine answer at once.
    const wxString folder = file("myplugins");
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    writeFile("myplugins/mine.so", "not really a library");
    writeFile("vst_paths.ini", "[Paths]\r\n0 = " + std::string(folder.utf8_str()) + "\r\n");
    std::vector<std::string> queried;
    bool disabledDuringScan = true;
    VSTpluginsgui::setQuery([&](const std::string& path, int32_t& id, std::string& name) {
        queried.push_back(path);
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<VSTpluginsgui*>(w))
                disabledDuringScan = disabledDuringScan && !dialog->refreshButton()->IsEnabled();
        id = 42;
        name = ovxVSThost::fileBaseName(path);
        return ovxVstQueryOutcome::plugin;
    });
    bool autoScan = true;
    std::vector<std::string> shown;
    wxString status;
    ModalDriver driver([&](wxDialog* d) {
        auto* dialog = as<VSTpluginsgui>(d);
        ASSERT_NE(dialog, nullptr);
        runUntil([&] { return !queried.empty() && dialog->refreshButton()->IsEnabled(); }, 10000);
        shown = lines(dialog->pluginListBox());
        status = dialog->statusLabel()->GetLabel();
        dialog->Close();
    });
    ovxVSThost host;
    host.m_pbAutoScan = &autoScan;
    EXPECT_EQ(host.managePlugins(editor(), false), "");
    EXPECT_TRUE(disabledDuringScan);
    EXPECT_EQ(status, "(Changes were found!)");
    const std::string mine = std::string(folder.utf8_str()) + "/mine.so";
    ASSERT_FALSE(queried.empty());
    EXPECT_EQ(queried.front(), mine);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "mine"), shown.end());
    EXPECT_NE(readFile("vst_plugins.ini").find("_path = " + mine), std::string::npos);
    EXPECT_FALSE(host.isLoaded());
}

// ---- the module's panel in the rack ----

namespace
{
const int32_t kSlidersId = ovxFourCharCode("OvEd") + 1;
const int32_t kGappedId = ovxFourCharCode("OvEd") + 4;

VSTHOST_PRESET blockNaming(int32_t id, const std::string& name)
{
    VSTHOST_PRESET block{};
    block.pluginID = id;
    vsthostAccess::storeName(block.pluginName, name);
    return block;
}
}

// In both engines: the real-time one (false) and the mix-down one (true).
class VstHostPanelTest : public ovxPanelTest, public ::testing::WithParamInterface<bool>
{
protected:
    std::string options() const override
    {
        return std::string("unit_height = 8\r\nqualitymode = ") + (GetParam() ? "true" : "false") + "\r\n";
    }
    void SetUp() override
    {
        ovxPanelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        writeFile("vst_plugins.ini",
                  ovxVSTPluginList::formatPluginList({{"Slider Test", testPlugin("sliders"), kSlidersId, true},
                                                      {"Gapped Programs", testPlugin("gapped"), kGappedId, true}},
                                                     0));
        m_panel = insert<vsthost_gui>("vsthost");
        ASSERT_NE(m_panel, nullptr);
        switchOn(m_panel);
        m_module = dynamic_cast<vsthostAccess*>(m_panel->moduleCore());
        ASSERT_NE(m_module, nullptr);
    }
    // Hands the module a block naming a plug-in, as a preset does, and waits for its load to end.
    void loadBlock(const VSTHOST_PRESET& block) { loadBlock(m_panel->moduleCore(), block); }
    void loadBlock(Sn_miscCoreAccess* core, const VSTHOST_PRESET& block)
    {
        auto* module = dynamic_cast<vsthostAccess*>(core);
        ASSERT_NE(module, nullptr);
        // The module's preset blob as a preset reader hands it over, with this block as its data.
        const int kind = 10;
        const int size = core->getModulePresetSize(kind);
        ASSERT_EQ(size, 8 + static_cast<int>(sizeof block));
        std::unique_ptr<unsigned char[]> blob(core->getModulePreset(kind));
        std::memcpy(blob.get() + 8, &block, sizeof block);
        core->unprepare();
        ASSERT_TRUE(core->setModulePreset(blob.get(), size, kind));
        core->prepare();
        ASSERT_TRUE(runUntil([&] { return !module->isLoadPending(); }));
        core->refreshGUI();
        flush();
    }
    ovxStaticText* nameText() const
    {
        return dynamic_cast<ovxStaticText*>(m_panel->FindWindow(wxXmlResource::GetXRCID("IDS_PRODUCTNAME")));
    }
    ovxDropDown* programs() const
    {
        return dynamic_cast<ovxDropDown*>(m_panel->FindWindow(wxXmlResource::GetXRCID("IDS_DROPDOWN_PRESETS")));
    }
    wxWindow* editorButton() const { return m_panel->FindWindow(wxXmlResource::GetXRCID("IDS_OPEN_GUI")); }
    // A vsthost module of the editor's engine that is not in the chain, so without a panel.
    std::unique_ptr<Sn_miscCoreAccess> moduleWithoutPanel() const
    {
        if (auto* realtime = dynamic_cast<ovxcGenericNative<float, 0>*>(engine()))
            return std::unique_ptr<Sn_miscCoreAccess>(realtime->createNewModule("vsthost"));
        if (auto* mixdown = dynamic_cast<ovxcGenericNative<double, 1>*>(engine()))
            return std::unique_ptr<Sn_miscCoreAccess>(mixdown->createNewModule("vsthost"));
        return nullptr;
    }
    wxWindow* loadButton() const { return m_panel->FindWindow(wxXmlResource::GetXRCID("IDS_LOAD")); }

    vsthost_gui* m_panel = nullptr;
    vsthostAccess* m_module = nullptr;
};

TEST_P(VstHostPanelTest, WithoutAPluginTheNameIsTheHostsAndTheEditorButtonIsOff)
{
    ASSERT_NE(nameText(), nullptr);
    ASSERT_NE(programs(), nullptr);
    EXPECT_EQ(nameText()->label, "Sonderix VST host");
    EXPECT_EQ(programs()->getCount(), 0);
    ASSERT_NE(editorButton(), nullptr);
    EXPECT_FALSE(editorButton()->IsEnabled());
    ASSERT_NE(loadButton(), nullptr);
}

TEST_P(VstHostPanelTest, LoadedPluginShowsItsNameProgramsAndOpensItsEditor)
{
    loadBlock(blockNaming(kSlidersId, "Slider Test"));
    ASSERT_TRUE(m_module->isPluginLoaded());
    EXPECT_EQ(nameText()->label, "Slider Test");
    // 200 named programs: the first 128 are listed, none selected.
    ASSERT_EQ(programs()->getCount(), vsthost_gui::kMaxPrograms);
    EXPECT_EQ(programs()->getSelectedId(), 0);
    EXPECT_TRUE(editorButton()->IsEnabled());

    // Choosing the third program selects program 2 in the plug-in.
    programs()->setSelection(2, true);
    wxCommandEvent pick(wxEVT_COMBOBOX, programs()->GetId());
    m_panel->GetEventHandler()->ProcessEvent(pick);
    EXPECT_EQ(editorState("sliders").program, 2);

    // The editor button twice: the window opens with the panel as its parent, then closes.
    click(editorButton());
    ASSERT_TRUE(runUntil([&] { return m_module->host().isEditorOpen(); }));
    auto* proxy = dynamic_cast<ovxVSTEditorProxy*>(m_module->host().editorWindow());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->GetParent(), m_panel);
    EXPECT_EQ(proxy->paramEntries().size(), 3u);
    click(editorButton());
    EXPECT_TRUE(runUntil([&] { return !m_module->host().isEditorOpen(); }));

    // Switched off, the module keeps its plug-in but the editor button takes no input.
    click(m_panel->enableButton());
    ASSERT_TRUE(runUntil([&] { return !m_panel->moduleCore()->isActive(); }));
    m_panel->reflectGUI(false);
    flush();
    EXPECT_FALSE(editorButton()->IsEnabled());
}

TEST_P(VstHostPanelTest, ProgramListEndsAtTheFirstUnnamedProgram)
{
    loadBlock(blockNaming(kGappedId, "Gapped Programs"));
    ASSERT_TRUE(m_module->isPluginLoaded());
    ASSERT_EQ(programs()->getCount(), 1);
}

TEST_P(VstHostPanelTest, MissingPluginIsNamedOnThePanel)
{
    loadBlock(blockNaming(0x4D495353, "Far Away Reverb"));
    EXPECT_FALSE(m_module->isPluginLoaded());
    EXPECT_TRUE(m_module->isPluginMissing());
    EXPECT_EQ(nameText()->label, "Missing: Far Away Reverb");
    EXPECT_FALSE(editorButton()->IsEnabled());
    EXPECT_EQ(programs()->getCount(), 0);
}

// A preset of a plug-in that is not here, while another is loaded: the panel names the missing
// one and offers nothing of the one that no longer plays.
TEST_P(VstHostPanelTest, APresetOfAMissingPluginIsNamedWhileTheOldOneStaysLoaded)
{
    loadBlock(blockNaming(kSlidersId, "Slider Test"));
    ASSERT_EQ(nameText()->label, "Slider Test");
    ASSERT_TRUE(editorButton()->IsEnabled());
    loadBlock(blockNaming(0x4D495353, "Far Away Reverb"));
    EXPECT_TRUE(m_module->isPluginLoaded());
    EXPECT_EQ(nameText()->label, "Missing: Far Away Reverb");
    EXPECT_FALSE(editorButton()->IsEnabled());
    EXPECT_EQ(programs()->getCount(), 0);
}

// No plug-in list yet, and a preset names a plug-in: where the load runs outside the engine lock
// (as the GUI thread's event loop runs it), the manager comes up so that the user can scan, and
// what the scan finds is loaded; under the lock (a prepare with no event loop) no dialog opens.
TEST_P(VstHostPanelTest, AnEmptyPluginListBringsUpTheManagerFirst)
{
    wxRemoveFile(file("vst_plugins.ini"));
    writeFile("options.ini", "[options]\r\n" + options() + "Auto Scan VSTs = false\r\n");
    ModalDriver scan([&](wxDialog* shown) {
        ASSERT_NE(as<VSTpluginsgui>(shown), nullptr);
        // What a scan of the user's would find.
        writeFile("vst_plugins.ini", ovxVSTPluginList::formatPluginList(
                                         {{"Slider Test", testPlugin("sliders"), kSlidersId, true}}, 0));
        shown->Close();
    });
    loadBlock(blockNaming(kSlidersId, "Slider Test"));
    EXPECT_EQ(scan.handled, 0);
    EXPECT_EQ(nameText()->label, "Missing: Slider Test");
    m_module->completePendingLoad();
    EXPECT_EQ(scan.handled, 1);
    EXPECT_TRUE(m_module->isPluginLoaded());
    m_panel->reflectGUI(false);
    flush();
    EXPECT_EQ(nameText()->label, "Slider Test");
    EXPECT_TRUE(runUntil([&] {
        for (const auto& box : boxes().boxes())
            if (box.text.find("The VST plug-in Slider Test could not be found on this system.") != std::string::npos)
                return true;
        return false;
    }));
}

// The editor command of a module without a panel always ends with the editor open (without a
// parent): once more does not close it.
TEST_P(VstHostPanelTest, TheEditorCommandWithoutAPanelEndsWithTheEditorOpen)
{
    std::unique_ptr<Sn_miscCoreAccess> bare = moduleWithoutPanel();
    ASSERT_NE(bare, nullptr);
    loadBlock(bare.get(), blockNaming(kSlidersId, "Slider Test"));
    auto* module = dynamic_cast<vsthostAccess*>(bare.get());
    ASSERT_TRUE(module->isPluginLoaded());
    for (int press = 0; press < 2; ++press)
    {
        SCOPED_TRACE(press);
        bare->setBool(OVX_PARAM_VSTHOST_EDITOR, true);
        ASSERT_TRUE(runUntil([&] { return module->host().isEditorOpen(); }));
        flush();
        EXPECT_TRUE(module->host().isEditorOpen());
        auto* proxy = dynamic_cast<ovxVSTEditorProxy*>(module->host().editorWindow());
        ASSERT_NE(proxy, nullptr);
        EXPECT_EQ(proxy->GetParent(), nullptr);
    }
    bare.reset();
    flush();
}

// The level controls write the module's levels.
TEST_P(VstHostPanelTest, TheLevelControlsWriteTheModulesLevels)
{
    loadBlock(blockNaming(kSlidersId, "Slider Test"));
    for (const auto& [name, id] : {std::pair<const char*, int>{"IDS_INPUT", OVX_PARAM_VSTHOST_INPUT_LEVEL},
                                   std::pair<const char*, int>{"IDS_OUTPUT", OVX_PARAM_VSTHOST_OUTPUT_LEVEL}})
    {
        SCOPED_TRACE(name);
        auto* control = dynamic_cast<ovxControl*>(m_panel->FindWindow(wxXmlResource::GetXRCID(name)));
        ASSERT_NE(control, nullptr);
        float before = 0.0f;
        ASSERT_TRUE(m_panel->moduleCore()->getFloat(id, &before));
        turn(control, -40);
        float after = 0.0f;
        ASSERT_TRUE(m_panel->moduleCore()->getFloat(id, &after));
        EXPECT_GT(after, before);
        const VSTHOST_PRESET& stored = m_module->presetBlock();
        EXPECT_EQ(id == OVX_PARAM_VSTHOST_INPUT_LEVEL ? stored.inputLevel : stored.outputLevel, after);
    }
}

// What the audio thread counted is written to the session log from the panel's poll.
TEST_P(VstHostPanelTest, ThePanelReportsWhatTheAudioThreadCounted)
{
    const int32_t nanId = ovxFourCharCode("OvGn") + 6;
    writeFile("vst_plugins.ini", ovxVSTPluginList::formatPluginList({{"Test Gain", hostTestPlugin("nan"), nanId, true}}, 0));
    loadBlock(blockNaming(nanId, "Test Gain"));
    ASSERT_TRUE(m_module->isPluginLoaded());
    ovxTraceCapture trace;
    std::vector<float> left(64, 1.0f), right(64, 1.0f);
    float* channels[2] = {left.data(), right.data()};
    m_module->host().processReplacing(channels, 64, 2, m_module->host().getSampleRate());
    EXPECT_TRUE(runUntil([&] { return trace.contains("Test Gain gave 128 output samples that were not finite"); }));
}

TEST_P(VstHostPanelTest, LoadButtonChoosesAPluginInTheManagerAndCancelKeepsIt)
{
    ModalDriver choose([&](wxDialog* shown) {
        auto* dialog = as<VSTpluginsgui>(shown);
        ASSERT_NE(dialog, nullptr);
        runUntil([&] { return dialog->pluginListBox()->GetCount() == 2; });
        ASSERT_EQ(dialog->pluginListBox()->GetCount(), 2u);
        dialog->pluginListBox()->SetSelection(0);
        wxCommandEvent event(wxEVT_LISTBOX, VSTpluginsgui::ID_PLUGINS);
        dialog->GetEventHandler()->ProcessEvent(event);
    });
    // No scan on opening: the list holds our own plug-ins, which no search folder holds.
    writeFile("options.ini", "[options]\r\n" + options() + "Auto Scan VSTs = false\r\n");
    click(loadButton());
    ASSERT_TRUE(runUntil([&] { return m_module->isPluginLoaded(); }, 10000));
    EXPECT_EQ(choose.handled, 1);
    EXPECT_TRUE(runUntil([&] { return nameText()->label == "Slider Test"; }));

    // Cancelled, after the check box was ticked: the plug-in loaded before stays on the panel,
    // and the switch is in the options file.
    ModalDriver cancel([&](wxDialog* shown) {
        auto* dialog = as<VSTpluginsgui>(shown);
        ASSERT_NE(dialog, nullptr);
        dialog->alwaysRefreshBox()->SetValue(true);
        wxCommandEvent tick(wxEVT_CHECKBOX, VSTpluginsgui::ID_ALWAYS_REFRESH);
        dialog->GetEventHandler()->ProcessEvent(tick);
        shown->Close();
    });
    click(loadButton());
    EXPECT_TRUE(runUntil([&] { return cancel.handled == 1; }, 10000));
    flush();
    EXPECT_TRUE(m_module->isPluginLoaded());
    EXPECT_EQ(nameText()->label, "Slider Test");
    EXPECT_TRUE(engine()->getBoolOption("Auto Scan VSTs", false));
}

// A real plug-in of another maker (Debian's zam-plugins) in the rack: its own X11 editor opens
// from the panel's button inside the window whose parent is the panel.
TEST_P(VstHostPanelTest, RealPluginsEditorOpensFromThePanelInTheRack)
{
    const std::string path = "/usr/lib/vst/ZamDelay-vst.so";
    OVX_NEED(access(path.c_str(), R_OK) == 0, "zam-plugins", "the zam-plugins package (tools/setup.sh installs it)");
    int32_t id = 0;
    {
        ovxVSThost probe;
        ASSERT_TRUE(probe.loadPlugin(path));
        id = probe.getUniqueID();
    }
    writeFile("vst_plugins.ini", ovxVSTPluginList::formatPluginList({{"ZamDelay", path, id, true}}, 0));
    loadBlock(blockNaming(id, "ZamDelay"));
    ASSERT_TRUE(m_module->isPluginLoaded());
    EXPECT_NE(nameText()->label.Lower().Find("zamdelay"), wxNOT_FOUND) << nameText()->label;
    ASSERT_TRUE(editorButton()->IsEnabled());
    click(editorButton());
    ASSERT_TRUE(runUntil([&] { return m_module->host().isEditorOpen(); }));
    auto* proxy = dynamic_cast<ovxVSTEditorProxy*>(m_module->host().editorWindow());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->GetParent(), m_panel);
    ASSERT_TRUE(proxy->hasPluginEditor());
    EXPECT_TRUE(runUntil([&] { return childWindows(proxy->embeddedWindow()) > 0; }, 5000));
    // The button again closes it.
    click(editorButton());
    EXPECT_TRUE(runUntil([&] { return !m_module->host().isEditorOpen(); }));
}

INSTANTIATE_TEST_SUITE_P(Engines, VstHostPanelTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "mixdown" : "realtime"; });
