// The fixture of the editor tests: under Xvfb, a scratch installation folder that holds the shipped
// skin, a product engine (the real-time build unless asked otherwise) whose catalogue also offers
// two small test modules, and its editor built by the engine into a shown frame, as the standalone
// host does it. Helpers play mouse and key events into windows, run the event loop until something
// happened, and answer modal dialogs from a timer so that no test waits for a user.
//
//   class RackTest : public ovxEditorTest {};
//   TEST_F(RackTest, InsertsAModule)
//   {
//       engine()->insertModuleLast(stockIndex("test_gain"));
//       ASSERT_TRUE(runUntil([&] { return panelOf(0) != nullptr; }));
//   }
//
// Header-only: the test executable links snd3_gui and defines OVX_TEST_SOURCE_DIR,
// OVX_TEST_BINARY_DIR and OVX_SHIPPED_DATA_DIR.
#pragma once

#include "CreateDestroy.h"
#include "Snd3Editor.h"
#include "Snd3GUI.h"
#include "chainHeaderPanel.h"
#include "chooseModuleDialog.h"
#include "ovxFormatWrapper.h"
#include "ovxGenericGUI.h"
#include "ovxGuiTestEnvironment.h"
#include "ovxMessage.h"
#include "ovxModulePanel.h"
#include "ovxPaths.h"
#include "ovxPopupMenu.h"
#include "ovxPushButton.h"
#include "ovxSlider.h"
#include "ovxUserGuide.h"
#include "ovxcGenericNative.h"
#include "ovxcModuleCore.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

// ---- a small module for the rack ----------------------------------------------------------------------

// A stereo gain module with a 16-byte preset block: gain (parameter 0), a switch (4) and an int (14).
template <typename tFLOAT, int tQUALITYMODE>
class ovxEditorTestModule : public ovxcModuleCore<tFLOAT, tQUALITYMODE>
{
public:
    explicit ovxEditorTestModule(Sn_miscNativeAccess* engine) : ovxcModuleCore<tFLOAT, tQUALITYMODE>(engine)
    {
        setPresetBlock(nullptr, 0);
    }
    OVX_MODULE_CREATE_FUNCTION(ovxEditorTestModule)

    const char* moduleName() override { return s_name; }
    int moduleCategory() override { return OVX_CATEGORY_EFFECTS; }
    int presetDataSize() override { return sizeof(m_block); }
    bool setPresetBlock(const unsigned char* data, int size) override
    {
        if (!data)
        {
            m_block.gain = 1.0f;
            m_block.on = 0;
            m_block.type = 3;
            m_block.spare = 0;
            return true;
        }
        std::memcpy(&m_block, data, static_cast<size_t>(std::min<int>(size, sizeof(m_block))));
        return true;
    }
    unsigned char* OnGetPreset() override
    {
        auto* out = new unsigned char[sizeof(m_block)];
        std::memcpy(out, &m_block, sizeof(m_block));
        return out;
    }
    bool setParameter(int id, float f, int i, bool b) override
    {
        if (id == 0)
            m_block.gain = f;
        else if (id == 4)
            m_block.on = b ? 2006 : 0;
        else if (id == 14)
            m_block.type = i;
        else
            return false;
        return true;
    }
    bool getParameter(int id, float* f, int* i, bool* b) override
    {
        if (id == 0 && f)
            *f = m_block.gain;
        else if (id == 4 && b)
            *b = m_block.on == 2006;
        else if (id == 14 && i)
            *i = m_block.type;
        else
            return false;
        return true;
    }

    struct Block
    {
        float gain;
        std::int32_t on;
        std::int32_t type;
        std::int32_t spare;
    } m_block;
    static inline const char* s_name = "test_gain";
};

// An amp that names a default cabinet, and a cabinet module that records what it was given.
template <typename tFLOAT, int tQUALITYMODE>
class ovxEditorTestAmp : public ovxEditorTestModule<tFLOAT, tQUALITYMODE>
{
public:
    using ovxEditorTestModule<tFLOAT, tQUALITYMODE>::ovxEditorTestModule;
    OVX_MODULE_CREATE_FUNCTION(ovxEditorTestAmp)
    const char* moduleName() override { return "test_amp"; }
    int moduleCategory() override { return OVX_CATEGORY_AMPS; }
    wxString getDefaultCabinetFile() override { return "impulses/test_cabinet.ewav"; }
    bool hasDefaultCabinet() override { return true; }
};

template <typename tFLOAT, int tQUALITYMODE>
class ovxEditorTestCabinet : public ovxEditorTestModule<tFLOAT, tQUALITYMODE>
{
public:
    using ovxEditorTestModule<tFLOAT, tQUALITYMODE>::ovxEditorTestModule;
    OVX_MODULE_CREATE_FUNCTION(ovxEditorTestCabinet)
    const char* moduleName() override { return "convolver"; }
    int moduleCategory() override { return OVX_CATEGORY_SPEAKERS; }
    void loadDefaultCabinet(const wxString& path) override
    {
        if (s_whileLoading)
            s_whileLoading();
        loaded = path;
    }
    wxString loaded;
    // Run inside each load, where the real cabinet reads its file.
    static inline std::function<void()> s_whileLoading;
};

// ---- the fixture ------------------------------------------------------------------------------------

inline ::testing::Environment* const g_ovxEditorGui = ::testing::AddGlobalTestEnvironment(new ovxGuiTestEnvironment);

class ovxEditorTest : public ::testing::Test
{
protected:
    // The options the engine starts with: 8 units of rack, the real-time engine, no default
    // cabinet after a new amp (tests of that switch it on).
    virtual std::string options() const
    {
        return "unit_height = 8\r\nqualitymode = false\r\nauto select cabs = false\r\n";
    }

    // Run once the scratch installation holds the skin, before the engine is made: a fixture puts
    // what its engine is to find at its start there (banks, impulses).
    virtual void fillInstallation() {}

    void SetUp() override
    {
        OVX_NEED_DISPLAY();
        makeInstallation();
        fillInstallation();
        m_boxes = std::make_unique<ovxRecordingResponder>(wxOK);
        // The editor's own boxes are recorded and answered at once too (tests of the box itself
        // take this away and answer it with a ModalDriver).
        ovxGenericGUI::setMessageResponder([this](int style, const wxString& text) {
            m_editorBoxes.push_back({style, text});
            return (style & wxYES) ? m_editorAnswerYes : wxOK;
        });
        // Help links open nothing here; the fixture records what they would open.
        ovxSetDocumentOpener([this](const wxString& path) {
            m_opened.push_back(path);
            return true;
        });
        registerEditorOnce();
        writeFile("options.ini", "[options]\r\n" + options());
        createOurNativePlug(&m_wrapper);
        m_pEngine = m_wrapper.getCurrentEngine();
        ASSERT_NE(m_pEngine, nullptr);
        addTestModule();

        m_frame = new wxFrame(nullptr, wxID_ANY, "editor test", wxPoint(0, 0), wxDefaultSize,
                              wxCAPTION | wxCLOSE_BOX | wxCLIP_CHILDREN);
        const ovxEditorSize size = m_pEngine->getEditorSize();
        m_frame->SetClientSize(size.width, size.height);
        m_host = new wxPanel(m_frame, wxID_ANY, wxPoint(0, 0), wxSize(size.width, size.height), wxNO_BORDER);
        m_frame->Show();
        m_pEditor = dynamic_cast<SnGUI*>(m_pEngine->createGUI(m_host));
        ASSERT_NE(m_pEditor, nullptr);
        flush();
    }

    void TearDown() override
    {
        ovxPopupMenu::setPresenter({});
        ovxPopupMenu::setPointerQuery({});
        ovxGenericGUI::setMessageResponder({});
        ovxSetDocumentOpener({});
        if (m_frame)
        {
            // The editor goes with its window, before the engine.
            m_frame->Destroy();
            m_frame = nullptr;
            flush();
        }
        if (m_pEngine)
            destroyOurNativePlug(&m_wrapper);
        m_pEngine = nullptr;
        m_boxes.reset();
        if (!m_installation.empty())
            wxFileName::Rmdir(m_installation, wxPATH_RMDIR_RECURSIVE);
    }

    // ---- access ----

    Sn_miscNativeAccess* engine() const { return m_pEngine; }
    SnGUI* editor() const { return m_pEditor; }
    chainHeaderPanel* header() const { return dynamic_cast<chainHeaderPanel*>(m_pEditor->chainHeader()); }
    ovxModulePanel* panelOf(int index) const
    {
        if (index < 0 || index >= m_pEngine->getModuleCount())
            return nullptr;
        return dynamic_cast<ovxModulePanel*>(m_pEngine->getGUI(index, m_pEditor));
    }
    int stockIndex(const char* name) const { return m_pEngine->getStockIndex(name); }
    // Appends the catalogue's module of that name to the chain and waits (generously: other tests
    // may run beside us) until the editor has set its panel up; null when it did not.
    ovxModulePanel* insertModulePanel(const char* name)
    {
        const int index = stockIndex(name);
        EXPECT_GE(index, 0) << name << " is not in the catalogue";
        const int at = m_pEngine->getModuleCount();
        m_pEngine->insertModuleLast(index);
        EXPECT_TRUE(runUntil([&] { return panelOf(at) && panelOf(at)->isSetUp(); }, 10000)) << name;
        flush();
        return panelOf(at);
    }
    // Puts a cabinet module called "convolver" into the catalogue in place of the real one.
    void addCabinetToStock() const
    {
        m_pEngine->removeModuleFromStock("convolver");
        m_pEngine->getModuleCoreList()->push_back(MODULE_CORE_INFO("convolver", OVX_CATEGORY_SPEAKERS,
                                                                   THE_MODULE_ALLOCATORS(ovxEditorTestCabinet), true));
    }
    const wxString& installation() const { return m_installation; }
    wxString file(const wxString& name) const { return m_installation + "/" + name; }
    void writeFile(const wxString& name, const std::string& text) const
    {
        wxFileName::Mkdir(wxFileName(file(name)).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        wxFile out(file(name), wxFile::write);
        out.Write(text.data(), text.size());
    }
    ovxRecordingResponder& boxes() { return *m_boxes; }
    struct EditorBox
    {
        int style;
        wxString text;
    };
    // The editor's boxes so far; questions are answered wxYES when answerYes is set, else wxNO.
    std::vector<EditorBox>& editorBoxes() { return m_editorBoxes; }
    void answerYes(bool yes) { m_editorAnswerYes = yes ? wxYES : wxNO; }
    // The documents the help links opened.
    const std::vector<wxString>& openedDocuments() const { return m_opened; }

    // The chain header's buttons that show a tip, each under its tip's first line.
    std::map<std::string, ovxPushButton*> headerButtonsByTip() const
    {
        std::map<std::string, ovxPushButton*> shown;
        std::function<void(wxWindow*)> collect = [&](wxWindow* window) {
            for (wxWindow* child : window->GetChildren())
            {
                if (auto* button = dynamic_cast<ovxPushButton*>(child); button && !button->toolTipFormat.empty())
                    shown[std::string(button->toolTipFormat.BeforeFirst('\n').utf8_str())] = button;
                collect(child);
            }
        };
        collect(header());
        return shown;
    }

    // ---- the event loop ----

    // Handles what is queued (posted events, timers that are due, pending deletions).
    static void flush()
    {
        // Without a display (a skipped test's tear-down) there is no toolkit loop.
        if (!ovxGuiTestEnvironment::ready())
            return;
        for (int i = 0; i < 4; ++i)
        {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
            // Idle handling deletes the windows whose destruction was deferred.
            wxTheApp->ProcessIdle();
        }
    }
    // Runs the loop until the condition holds (or the time is up: false).
    static bool runUntil(const std::function<bool()>& condition, int milliseconds = 3000)
    {
        wxStopWatch watch;
        while (!condition())
        {
            if (watch.Time() > milliseconds)
                return false;
            flush();
            wxMilliSleep(5);
        }
        return true;
    }

    // ---- input ----

    static void mouse(wxWindow* window, wxEventType type, int x, int y, bool leftDown = false, bool rightDown = false)
    {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.m_leftDown = leftDown;
        event.m_rightDown = rightDown;
        event.SetEventObject(window);
        event.SetId(window->GetId());
        window->GetEventHandler()->ProcessEvent(event);
    }
    // A left click on a skinned button (press and release at its centre).
    static void click(wxWindow* window)
    {
        const wxSize s = window->GetSize();
        mouse(window, wxEVT_LEFT_DOWN, s.GetWidth() / 2, s.GetHeight() / 2, true);
        mouse(window, wxEVT_LEFT_UP, s.GetWidth() / 2, s.GetHeight() / 2);
        flush();
    }
    // Drags a slider's thumb to the fraction p of its travel (0 left or bottom, 1 right or top) as
    // the mouse does; returns the fraction the pixel reached stands for.
    static float dragSlider(ovxSlider* s, float p)
    {
        s->computeArea();
        const int from = s->thumbCentre(s->warpValue(s->getValueNormalized()));
        const int travel = s->vertical ? s->areaHeight - s->imageHeight : s->areaWidth - s->imageWidth;
        const int to = s->vertical ? s->areaY + s->imageHeight / 2 + int(std::lround((1.0f - p) * float(travel)))
                                   : s->areaX + s->imageWidth / 2 + int(std::lround(p * float(travel)));
        const int across = s->vertical ? s->areaX + s->imageWidth / 2 : s->areaY + s->imageHeight / 2;
        auto at = [&](int along) { return s->vertical ? wxPoint(across, along) : wxPoint(along, across); };
        mouse(s, wxEVT_LEFT_DOWN, at(from).x, at(from).y, true);
        mouse(s, wxEVT_MOTION, at(to).x, at(to).y, true);
        mouse(s, wxEVT_LEFT_UP, at(to).x, at(to).y);
        return s->fractionOf(to);
    }
    // A command event (a button click, a menu item) sent to a window at once.
    static void command(wxWindow* window, wxEventType type, const char* xrcName, int integer = 0)
    {
        wxCommandEvent event(type, wxXmlResource::GetXRCID(xrcName));
        event.SetEventObject(window);
        event.SetInt(integer);
        window->GetEventHandler()->ProcessEvent(event);
    }

    // ---- modal dialogs ----

    // When the next modal dialog is shown, runs the action on it (from a timer of the dialog's
    // event loop). The action must end the dialog. Fails the test when no dialog shows in time.
    // besides: a dialog that is modal already (the one that opens the next) and is passed over.
    class ModalDriver : public wxTimer
    {
    public:
        explicit ModalDriver(std::function<void(wxDialog*)> action, const wxDialog* besides = nullptr)
            : m_action(std::move(action)), m_besides(besides)
        {
            Start(10);
        }
        void Notify() override
        {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<wxDialog*>(w))
                    if (dialog != m_besides && dialog->IsModal() && dialog->IsShown())
                    {
                        Stop();
                        ++handled;
                        auto action = m_action;
                        action(dialog);
                        return;
                    }
            if (++m_ticks > 500)
                Stop();
        }
        int handled = 0;

    private:
        std::function<void(wxDialog*)> m_action;
        const wxDialog* m_besides;
        int m_ticks = 0;
    };

    // The first dialog of a type among the modal ones, for actions.
    template <typename T> static T* as(wxDialog* dialog) { return dynamic_cast<T*>(dialog); }
    // Chooses a catalogue entry in the next module chooser.
    std::unique_ptr<ModalDriver> chooseInNextChooser(int catalogueIndex)
    {
        const int category = (*engine()->getModuleCoreList())[static_cast<size_t>(catalogueIndex)].category;
        return std::make_unique<ModalDriver>([catalogueIndex, category](wxDialog* dialog) {
            auto* chooser = as<chooseModuleDialog>(dialog);
            ASSERT_NE(chooser, nullptr);
            // The module's category first, as the user clicks its button.
            wxCommandEvent pick(wxEVT_COMMAND_BUTTON_CLICKED, 21000 + category);
            chooser->GetEventHandler()->ProcessEvent(pick);
            auto* select = dynamic_cast<wxButton*>(chooser->FindWindow(20000 + catalogueIndex));
            std::string shown;
            for (int i : chooser->shownModules())
                shown += std::to_string(i) + " ";
            ASSERT_NE(select, nullptr) << "no tile for " << catalogueIndex << "; shown " << shown
                                       << " category " << chooseModuleDialog::selectedCategory();
            wxCommandEvent event(wxEVT_COMMAND_BUTTON_CLICKED, select->GetId());
            event.SetEventObject(select);
            select->GetEventHandler()->ProcessEvent(event);
        });
    }

    // The editor layer's registration, as the plug-in does it (once per process). Fixtures that
    // change what it set (the device buttons) call it first.
    static void registerEditorOnce()
    {
        static bool done = false;
        if (done)
            return;
        done = true;
        snd3RegisterEditor(snd3EditorHost());
    }

private:
    void makeInstallation()
    {
        const char* base = std::getenv("SONDERIX_TEST_TMP");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/sonderix-editor-XXXXXX";
        char* made = mkdtemp(pattern.data());
        ASSERT_NE(made, nullptr);
        m_installation = made;
        // The shipped skin as the build made it.
        const wxString skins = wxString(OVX_SHIPPED_DATA_DIR) + "/skins";
        ASSERT_EQ(symlink(skins.utf8_str().data(), (m_installation + "/skins").utf8_str().data()), 0);
        setenv("SONDERIX_INSTALLATION_DIR", m_installation.mb_str(), 1);
        // The folder holds the skin and what a test puts there, nothing more of the factory's.
        static const wxString bare;
        ovxSetFactoryFolderForTests(&bare);
        ovxGetInstallationDir("Sonderix Gen 3.N", "Velkor Electronics");
        ovxMakeInstallationPath("");
    }

    void addTestModule()
    {
        ovxModuleCoreList* stock = m_pEngine->getModuleCoreList();
        stock->push_back(MODULE_CORE_INFO("test_gain", OVX_CATEGORY_EFFECTS,
                                          THE_MODULE_ALLOCATORS(ovxEditorTestModule), true));
        stock->push_back(MODULE_CORE_INFO("test_amp", OVX_CATEGORY_AMPS, THE_MODULE_ALLOCATORS(ovxEditorTestAmp), true));
    }

    wxString m_installation;
    std::unique_ptr<ovxRecordingResponder> m_boxes;
    std::vector<EditorBox> m_editorBoxes;
    std::vector<wxString> m_opened;
    int m_editorAnswerYes = wxYES;
    ovxFormatWrapperLive m_wrapper;
    Sn_miscNativeAccess* m_pEngine = nullptr;
    wxFrame* m_frame = nullptr;
    wxPanel* m_host = nullptr;
    SnGUI* m_pEditor = nullptr;
};
