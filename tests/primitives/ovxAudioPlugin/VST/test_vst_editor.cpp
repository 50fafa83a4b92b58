// The editor window with an editor registered with the engine, in process: the engine's editor is
// built inside our window and is its only child, audio is silent only while it is built, and a
// modal dialog of the editor open at close keeps the editor alive for the next open. An engine that
// makes no editor fails the open and leaves the host's window as it was.

#include "Sn_miscNativeAccess.h"
#include "ovxEditorAccess.h"
#include "ovxVSTWrapper.h"
#include "ovxVstToolkit.h"
#include "wxVstEditor.h"

#include "ovxVstTestHost.h"

#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/panel.h>

#include <functional>
#include <optional>

using namespace ovxvst;

namespace
{
// An editor as the engine sees one: a panel in the window it is given.
class FakeEditor : public wxPanel, public ovxEditorAccess
{
public:
    FakeEditor(Sn_miscNativeAccess* engine, wxWindow* parent) : wxPanel(parent), m_pEngine(engine) { ++s_built; }
    ~FakeEditor() override
    {
        --s_alive;
        m_pEngine->clearEditor();
    }
    wxWindow* getWindow() override { return this; }
    ovxModulePanelAccess* getChainHeader() override { return nullptr; }
    void OnRefreshGUI() override {}
    void refreshModuleConfiguration(bool) override {}
    void queueLoadDefaultCabinet(Sn_miscCoreAccess*, const wxString&) override {}
    void postRefreshDropDowns() override {}
    void generateDocumentation(ovxModulePanelAccess*, int) override {}
    void showModuleTweak(ovxModulePanelAccess*, const wxString&) override {}
    void showAbout(wxWindow*, const wxString&, const std::vector<wxString>&) override {}
    void destroyEditor() override { delete this; }
    bool hasModalWindowOpen() override { return s_modalOpen; }

    static inline int s_built = 0;
    static inline int s_alive = 0;
    static inline bool s_modalOpen = false;
    static inline float s_outputWhileBuilt = -1.0f;

private:
    Sn_miscNativeAccess* m_pEngine;
};

// One data folder for the process: the session log belongs to the process's first engine.
Installation& installation()
{
    static Installation instance;
    return instance;
}

struct EditorInProcess : ::testing::Test
{
    void SetUp() override
    {
        OVX_NEED(haveDisplay(), "display", "no X display");
        installation().mark();
        ASSERT_TRUE(ovxVstToolkit::start());
        ASSERT_TRUE(ovxVstToolkit::hasGui());
        wrapper = std::make_unique<ovxVSTWrapper>(hostCallback);
        ovxVSTWrapper* effect = wrapper.get();
        ovxSetEditorFactory([effect](Sn_miscNativeAccess* engine, wxWindow* parent) -> ovxEditorAccess* {
            // A block processed while the editor is built comes out silent.
            Block block(64);
            block.run(effect->getAeffect(), 0.5f);
            FakeEditor::s_outputWhileBuilt = block.out[0].back();
            ++FakeEditor::s_alive;
            return new FakeEditor(engine, parent);
        });
        wrapper->getAeffect()->dispatcher(wrapper->getAeffect(), effMainsChanged, 0, 1, nullptr, 0.0f);
    }
    void TearDown() override
    {
        wrapper.reset();
        ovxSetEditorFactory(nullptr);
    }
    VstIntPtr dispatch(VstInt32 opcode, void* ptr = nullptr)
    {
        return wrapper->getAeffect()->dispatcher(wrapper->getAeffect(), opcode, 0, 0, ptr, 0.0f);
    }

    std::unique_ptr<ovxVSTWrapper> wrapper;
};

// Shows the dialog modal and runs work once, from inside its loop; the answer of its loop.
int showModalRunning(wxDialog& dialog, const std::function<void()>& work)
{
    struct Inside : wxTimer
    {
        std::function<void()> work;
        void Notify() override { work(); }
    } inside;
    inside.work = [&]() {
        if (!dialog.IsModal())
            return;
        inside.Stop();
        work();
    };
    inside.Start(20);
    return dialog.ShowModal();
}
}  // namespace

TEST_F(EditorInProcess, TheEnginesEditorFillsTheWindowAndAudioPausesOnlyWhileItIsBuilt)
{
    Block block(256);
    for (int i = 0; i < 200; ++i)
        block.run(wrapper->getAeffect(), 0.5f);
    ASSERT_NEAR(block.out[0].back(), 0.5f, 1e-4f);

    HostWindow window;
    ASSERT_EQ(dispatch(effEditOpen, window.handle()), 1);
    EXPECT_EQ(FakeEditor::s_outputWhileBuilt, 0.0f);
    ASSERT_NE(wrapper->getVstEditor()->getWindow(), nullptr);
    // The engine's editor is the window's only child.
    const wxWindowList& children = wrapper->getVstEditor()->getWindow()->GetChildren();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(dynamic_cast<ovxEditorAccess*>(children.front()), wrapper->getCurrentEngine()->getEditor());

    // Sound again once open returned (after the engine's fade back in).
    for (int i = 0; i < 200; ++i)
        block.run(wrapper->getAeffect(), 0.5f);
    EXPECT_NEAR(block.out[0].back(), 0.5f, 1e-4f);
    dispatch(effEditClose);
    EXPECT_EQ(FakeEditor::s_alive, 0);
    EXPECT_EQ(wrapper->getCurrentEngine()->getEditor(), nullptr);
}

// A dialog that a panel of the editor opened (a child of the editor's windows, not on the editor's
// own stack of dialogs) is open when the host closes the editor from inside its loop: the editor's
// windows stay until the loop has returned, the dialog is never destroyed under it, and the editor
// comes back at the next open.
TEST_F(EditorInProcess, ADialogOfAPanelOpenAtCloseIsNeverDestroyedUnderItsLoop)
{
    HostWindow window;
    ASSERT_EQ(dispatch(effEditOpen, window.handle()), 1);
    wxWindow* first = wrapper->getVstEditor()->getWindow();
    ASSERT_EQ(first->GetChildren().size(), 1u);
    wxWindow* panel = first->GetChildren().front();
    const int builtBefore = FakeEditor::s_built;

    bool closedInside = false;
    int aliveInside = -1;
    {
        // As a panel opens one: a local object of the handler, gone when the handler returns.
        wxDialog dialog(panel, wxID_ANY, "A panel's dialog");
        showModalRunning(dialog, [&]() {
            dispatch(effEditClose);   // the host closes the editor while the dialog's loop runs
            closedInside = true;
            aliveInside = FakeEditor::s_alive;
            dialog.EndModal(wxID_CANCEL);
        });
    }
    EXPECT_TRUE(closedInside);
    EXPECT_EQ(aliveInside, 1) << "the editor went while a dialog of its panel ran";
    EXPECT_TRUE(window.children().empty());
    EXPECT_EQ(FakeEditor::s_alive, 1);

    HostWindow another;
    ASSERT_EQ(dispatch(effEditOpen, another.handle()), 1);
    EXPECT_EQ(wrapper->getVstEditor()->getWindow(), first);
    EXPECT_EQ(FakeEditor::s_built, builtBefore);
    dispatch(effEditClose);
    EXPECT_EQ(FakeEditor::s_alive, 0);
}

// The host closes the plug-in (effClose) from inside the loop of a dialog that a panel of the editor
// opened (the host's own window events run in that loop: its session closed from its menu, say).
// The dialog's loop ends as its Cancel would, and the dialog, its panel and the editor are never
// destroyed under it; the effect closes once the loop has returned, at the toolkit's next pump.
TEST_F(EditorInProcess, AnEffectClosedFromInsideADialogOfAPanelGoesOnceTheDialogHasReturned)
{
    HostWindow window;
    ASSERT_EQ(dispatch(effEditOpen, window.handle()), 1);
    wxWindow* panel = wrapper->getVstEditor()->getWindow()->GetChildren().front();
    AEffect* effect = wrapper->getAeffect();

    VstIntPtr closed = 0;
    int aliveInside = -1;
    int answer = -1;
    {
        // As a panel opens one: a local object of the handler, gone when the handler returns.
        wxDialog dialog(panel, wxID_ANY, "A panel's dialog");
        struct Inside : wxTimer
        {
            std::function<void()> work;
            void Notify() override { work(); }
        } inside, stuck;
        inside.work = [&]() {
            if (!dialog.IsModal())
                return;
            inside.Stop();
            // The effect deletes itself at effClose: the test no longer owns it.
            wrapper.release();
            closed = effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
            aliveInside = FakeEditor::s_alive;
        };
        // Nothing waits on the dialog: a loop the close did not end is ended here, told apart.
        stuck.work = [&]() {
            if (dialog.IsModal())
                dialog.EndModal(wxID_ABORT);
        };
        inside.Start(20);
        stuck.StartOnce(3000);
        answer = dialog.ShowModal();
        stuck.Stop();
    }
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(aliveInside, 1) << "the editor went while a dialog of its panel ran";
    EXPECT_EQ(answer, wxID_CANCEL) << "the close did not end the dialog's loop";
    for (int i = 0; i < 200 && FakeEditor::s_alive > 0; ++i)
    {
        ovxVstToolkit::pumpEvents();
        wxMilliSleep(5);
    }
    EXPECT_EQ(FakeEditor::s_alive, 0) << "the effect outlived the dialog";
    EXPECT_TRUE(window.children().empty());
}

// The host destroys its window, with ours inside, while a modal dialog of the editor is open, and
// then closes the editor: the dead frame and the editor in it stay while the dialog is open (its
// loop runs further down the stack), go at the first pump after it, and the next open builds the
// editor again in a frame of its own.
TEST_F(EditorInProcess, AWindowTheHostDestroyedWhileADialogIsOpenGoesOnceItHasClosed)
{
    std::optional<HostWindow> window;
    window.emplace();
    ASSERT_EQ(dispatch(effEditOpen, window->handle()), 1);
    const int builtBefore = FakeEditor::s_built;
    FakeEditor::s_modalOpen = true;
    window.reset();
    ovxVstX11::sync();
    dispatch(effEditIdle);
    EXPECT_EQ(FakeEditor::s_alive, 1) << "the editor went while a dialog was open";
    dispatch(effEditClose);
    EXPECT_EQ(FakeEditor::s_alive, 1) << "the editor went while a dialog was open";
    dispatch(effEditIdle);
    EXPECT_EQ(FakeEditor::s_alive, 1);

    FakeEditor::s_modalOpen = false;
    dispatch(effEditIdle);
    EXPECT_EQ(FakeEditor::s_alive, 0) << "the dead frame outlived the dialog";
    HostWindow another;
    ASSERT_EQ(dispatch(effEditOpen, another.handle()), 1);
    EXPECT_EQ(FakeEditor::s_built, builtBefore + 1);
    EXPECT_EQ(another.children().size(), 1u);
    dispatch(effEditClose);
    EXPECT_EQ(FakeEditor::s_alive, 0);
}

TEST_F(EditorInProcess, AModalDialogOpenAtCloseKeepsTheEditorForTheNextOpen)
{
    HostWindow window;
    ASSERT_EQ(dispatch(effEditOpen, window.handle()), 1);
    wxWindow* first = wrapper->getVstEditor()->getWindow();
    const int builtBefore = FakeEditor::s_built;

    FakeEditor::s_modalOpen = true;
    dispatch(effEditClose);
    EXPECT_TRUE(window.children().empty());  // out of the host's window all the same
    EXPECT_EQ(FakeEditor::s_alive, 1);       // but alive
    EXPECT_EQ(installation().logCount("A dialog window is still opened."), 1u);

    FakeEditor::s_modalOpen = false;
    HostWindow another;
    ASSERT_EQ(dispatch(effEditOpen, another.handle()), 1);
    EXPECT_EQ(wrapper->getVstEditor()->getWindow(), first);
    EXPECT_EQ(FakeEditor::s_built, builtBefore);  // the existing editor came back
    EXPECT_EQ(another.children().size(), 1u);
    dispatch(effEditClose);
    EXPECT_EQ(FakeEditor::s_alive, 0);
}

TEST_F(EditorInProcess, AnEditorKeptAtTheLastCloseGoesWithTheEffect)
{
    HostWindow window;
    ASSERT_EQ(dispatch(effEditOpen, window.handle()), 1);
    FakeEditor::s_modalOpen = true;
    dispatch(effEditClose);
    FakeEditor::s_modalOpen = false;
    EXPECT_EQ(FakeEditor::s_alive, 1);
    wrapper.reset();
    EXPECT_EQ(FakeEditor::s_alive, 0);
}

TEST_F(EditorInProcess, AnEngineWithoutAnEditorFailsTheOpenAndLeavesTheHostsWindowAlone)
{
    ovxSetEditorFactory(nullptr);
    HostWindow window;
    EXPECT_EQ(dispatch(effEditOpen, window.handle()), 0);
    EXPECT_EQ(wrapper->getVstEditor()->getWindow(), nullptr);
    EXPECT_TRUE(window.children().empty());
    EXPECT_EQ(installation().logCount("The engine made no editor"), 1u);
    // The sound goes on, and closing what did not open is harmless.
    Block block(256);
    for (int i = 0; i < 200; ++i)
        block.run(wrapper->getAeffect(), 0.5f);
    EXPECT_NEAR(block.out[0].back(), 0.5f, 1e-4f);
    dispatch(effEditClose);
}

// Two instances with their editors open: while a dialog of the first's panel runs its loop, the
// host closes the second's editor and then the second instance. The second's editor goes with it
// (the first's dialog is none of its windows), the dialog stays up until it returns, and the first
// editor is left as it was.
TEST_F(EditorInProcess, AnotherInstanceClosedWhileADialogOfTheFirstRunsGoesAtOnce)
{
    HostWindow window;
    HostWindow secondWindow;
    ASSERT_EQ(dispatch(effEditOpen, window.handle()), 1);
    auto* second = new ovxVSTWrapper(hostCallback);
    AEffect* other = second->getAeffect();
    ASSERT_EQ(other->dispatcher(other, effEditOpen, 0, 0, secondWindow.handle(), 0.0f), 1);
    EXPECT_EQ(FakeEditor::s_alive, 2);
    wxWindow* panel = wrapper->getVstEditor()->getWindow()->GetChildren().front();

    int aliveAfterClose = -1;
    bool dialogStillModal = false;
    {
        wxDialog dialog(panel, wxID_ANY, "A panel's dialog");
        showModalRunning(dialog, [&]() {
            other->dispatcher(other, effEditClose, 0, 0, nullptr, 0.0f);
            other->dispatcher(other, effClose, 0, 0, nullptr, 0.0f);
            aliveAfterClose = FakeEditor::s_alive;
            dialogStillModal = dialog.IsModal();
            dialog.EndModal(wxID_CANCEL);
        });
    }
    EXPECT_TRUE(secondWindow.children().empty());
    EXPECT_EQ(aliveAfterClose, 1) << "the second instance's editor outlived it";
    EXPECT_TRUE(dialogStillModal);
    EXPECT_EQ(window.children().size(), 1u);
    dispatch(effEditClose);
    EXPECT_EQ(FakeEditor::s_alive, 0);
}

// Two instances with their editors open and a dialog running over a panel of the one, inside it
// another over a panel of either (a host whose own windows stay live in a dialog's loop lets the
// user open one in the second editor): the host closes the first instance from inside the inner
// loop. Only the closed instance's dialogs end, as their Cancel would end them, each once no other
// loop runs inside it (a loop ended under another never returned, and the program hung there); the
// other instance's dialog stays up and answers what its user chose, its editor is left whole, and
// the closed instance goes once its loops returned.
TEST_F(EditorInProcess, ClosingAnInstanceEndsItsOwnDialogsAndLeavesAnotherInstancesUp)
{
    const struct
    {
        const char* order;
        bool outerClosing, innerClosing;
    } orders[] = {{"the other's dialog inside the closed one's", true, false},
                  {"the closed one's dialog inside the other's", false, true},
                  {"two of the closed one's, one inside the other", true, true}};
    HostWindow window;
    ASSERT_EQ(dispatch(effEditOpen, window.handle()), 1);
    wxWindow* keptPanel = wrapper->getVstEditor()->getWindow()->GetChildren().front();
    for (const auto& o : orders)
    {
        SCOPED_TRACE(o.order);
        HostWindow closingWindow;
        auto* closing = new ovxVSTWrapper(hostCallback);
        AEffect* closed = closing->getAeffect();
        ASSERT_EQ(closed->dispatcher(closed, effEditOpen, 0, 0, closingWindow.handle(), 0.0f), 1);
        ASSERT_EQ(FakeEditor::s_alive, 2);
        wxWindow* closingPanel = closing->getVstEditor()->getWindow()->GetChildren().front();

        int answers[2] = {-1, -1};  // outer, inner
        bool keptStillModal = true;
        bool stuck = false;
        {
            wxDialog outer(o.outerClosing ? closingPanel : keptPanel, wxID_ANY, "The outer dialog");
            wxDialog inner(o.innerClosing ? closingPanel : keptPanel, wxID_ANY, "The inner dialog");
            // A loop that is never left is left here, told apart, so that the test ends.
            struct Rescue : wxTimer
            {
                std::function<void()> work;
                void Notify() override { work(); }
            } rescue;
            const wxLongLong deadline = wxGetLocalTimeMillis() + 3000;
            rescue.work = [&]() {
                if (wxGetLocalTimeMillis() < deadline)
                    return;
                stuck = true;
                if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
                    loop->Exit(wxID_ABORT);
            };
            rescue.Start(100);
            answers[0] = showModalRunning(outer, [&]() {
                answers[1] = showModalRunning(inner, [&]() {
                    closed->dispatcher(closed, effClose, 0, 0, nullptr, 0.0f);
                    keptStillModal = (o.outerClosing || outer.IsModal()) && (o.innerClosing || inner.IsModal());
                    // The kept instance's user presses OK.
                    if (!o.innerClosing && inner.IsModal())
                        inner.EndModal(wxID_OK);
                });
                if (!o.outerClosing && outer.IsModal())
                    outer.EndModal(wxID_OK);
            });
            rescue.Stop();
        }
        EXPECT_FALSE(stuck) << "a dialog's loop was never left";
        EXPECT_TRUE(keptStillModal) << "the other instance's dialog was ended by the close";
        EXPECT_EQ(answers[0], o.outerClosing ? wxID_CANCEL : wxID_OK);
        EXPECT_EQ(answers[1], o.innerClosing ? wxID_CANCEL : wxID_OK);
        for (int i = 0; i < 200 && FakeEditor::s_alive > 1; ++i)
        {
            ovxVstToolkit::pumpEvents();
            wxMilliSleep(5);
        }
        EXPECT_EQ(FakeEditor::s_alive, 1) << "the closed instance outlived its dialogs";
        EXPECT_TRUE(closingWindow.children().empty());
        EXPECT_EQ(window.children().size(), 1u);
    }
    dispatch(effEditClose);
    EXPECT_EQ(FakeEditor::s_alive, 0);
}
