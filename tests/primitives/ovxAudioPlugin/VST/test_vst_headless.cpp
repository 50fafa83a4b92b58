// A host process without a display (a command-line scanner, a render server): the plug-in starts
// only the toolkit's base, offers no editor, says so once, and works in every other respect.

#include "ovxVstTestHost.h"

#include <wx/app.h>

using namespace ovxvst;

TEST(VstWithoutDisplay, NoEditorButEverythingElse)
{
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    Installation installation;
    PluginLibrary library;
    Instance plugin(library);
    ASSERT_NE(plugin.effect, nullptr);
    EXPECT_FALSE(plugin.effect->flags & effFlagsHasEditor);
    EXPECT_EQ(plugin.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(1)), 0);
    ASSERT_NE(wxAppConsole::GetInstance(), nullptr);
    EXPECT_FALSE(wxAppConsole::GetInstance()->IsGUI());

    plugin.start();
    Block block(512);
    for (int i = 0; i < 100; ++i)
        block.run(plugin.effect, 0.5f);
    EXPECT_NEAR(block.out[1].back(), 0.5f, 1e-4f);
    plugin.effect->setParameter(plugin.effect, 4, 0.5f);
    EXPECT_FLOAT_EQ(plugin.effect->getParameter(plugin.effect, 4), 0.5f);
    EXPECT_EQ(plugin.setChunk(plugin.chunk()), 0);
    EXPECT_EQ(installation.logCount("setChunk: Ok"), 1u);

    Instance another(library);
    ASSERT_NE(another.effect, nullptr);
    EXPECT_EQ(installation.logCount("No X display"), 1u);
}
