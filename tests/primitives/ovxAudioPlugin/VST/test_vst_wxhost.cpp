// A host that is itself a wxWidgets application (our own host loading our plug-in): the plug-in
// uses the host's application as it is, never starts or stops one of its own, and its editor lives
// among the host's windows.

#include "ovxGuiTestEnvironment.h"
#include "ovxVstTestHost.h"

#include <wx/app.h>
#include <wx/toplevel.h>

using namespace ovxvst;

::testing::Environment* const g_gui = ::testing::AddGlobalTestEnvironment(new ovxGuiTestEnvironment);

TEST(VstInWxHost, UsesTheHostsApplication)
{
    OVX_NEED_DISPLAY();
    wxAppConsole* hostApp = wxAppConsole::GetInstance();
    ASSERT_NE(hostApp, nullptr);
    Installation installation;
    PluginLibrary library;
    {
        Instance plugin(library);
        ASSERT_NE(plugin.effect, nullptr);
        EXPECT_EQ(wxAppConsole::GetInstance(), hostApp);
        EXPECT_TRUE(plugin.effect->flags & effFlagsHasEditor);

        HostWindow window;
        ASSERT_TRUE(window.ok());
        ASSERT_EQ(plugin.dispatch(effEditOpen, 0, 0, window.handle()), 1);
        wxTheApp->Yield(true);
        EXPECT_EQ(window.children().size(), 1u);
        plugin.dispatch(effEditClose);
        EXPECT_TRUE(window.children().empty());
        // The host's top window is the host's business.
        wxWindow* top = wxTheApp->GetTopWindow();
        EXPECT_EQ(top, nullptr) << wxString(top ? top->GetClassInfo()->GetClassName() : L"").ToStdString() << " " << (top ? top->GetLabel().ToStdString() : std::string());
    }
    library.unload();
    EXPECT_EQ(wxAppConsole::GetInstance(), hostApp);
    EXPECT_TRUE(wxTheApp->IsGUI());
}
