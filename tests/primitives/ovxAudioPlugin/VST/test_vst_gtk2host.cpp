// A host process that runs GTK 2 (as some hosts still do) cannot also run the editor's GTK 3: the
// plug-in sees that before it starts any toolkit, offers no editor, says so once in the session
// log, and works in every other respect.

#include "ovxVstTestHost.h"

using namespace ovxvst;

namespace
{
// GTK 2 loaded into the process's global scope and started, as a GTK 2 host has it.
bool loadGtk2()
{
    void* gtk2 = ::dlopen("libgtk-x11-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (!gtk2)
        return false;
    using InitCheck = int (*)(int*, char***);
    if (auto init = reinterpret_cast<InitCheck>(::dlsym(gtk2, "gtk_init_check")); init && haveDisplay())
        init(nullptr, nullptr);
    return true;
}
}  // namespace

TEST(VstInGtk2Host, NoEditorButEverythingElse)
{
    if (!loadGtk2())
        GTEST_SKIP() << "GTK 2 (libgtk-x11-2.0.so.0) is not installed";
    Installation installation;
    PluginLibrary library;
    Instance first(library);
    Instance second(library);
    ASSERT_NE(first.effect, nullptr);
    ASSERT_NE(second.effect, nullptr);
    for (AEffect* e : {first.effect, second.effect})
        EXPECT_FALSE(e->flags & effFlagsHasEditor);

    ERect* rect = reinterpret_cast<ERect*>(1);
    EXPECT_EQ(first.dispatch(effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(rect, nullptr);
    HostWindow window;
    EXPECT_EQ(first.dispatch(effEditOpen, 0, 0, window.ok() ? window.handle() : reinterpret_cast<void*>(1)), 0);
    first.dispatch(effEditIdle);
    first.dispatch(effEditClose);

    first.start();
    Block block(256);
    for (int i = 0; i < 200; ++i)
        block.run(first.effect, 0.5f);
    EXPECT_NEAR(block.out[0].back(), 0.5f, 1e-4f);
    const auto chunk = first.chunk();
    ASSERT_FALSE(chunk.empty());
    second.setChunk(chunk);
    EXPECT_EQ(installation.logCount("setChunk: Ok"), 1u);
    EXPECT_EQ(installation.logCount("The host process runs GTK 2"), 1u);
}
