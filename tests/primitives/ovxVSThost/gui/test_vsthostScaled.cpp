// The window of a hosted plug-in's own editor on a screen whose GTK windows are drawn at scale 2
// (GDK_SCALE=2, a desktop on a high-density monitor): a plug-in's editor on X11 counts the pixels of
// the X11 window it is given, and the window must be as large as the editor, in those pixels.

#include "ovxEditorTestSupport.h"

#include "ovxVSTEditorProxy.h"
#include "ovxVSThost.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

namespace
{
// Before the toolkit starts, which reads the scale once.
const bool g_scaled = setenv("GDK_SCALE", "2", 1) == 0;

std::string testPlugin(const char* kind)
{
    return std::string(OVX_GUI_TEST_PLUGIN_DIR) + "/" + kind + ".so";
}

// The size of an X11 window, on a connection of the test's own.
wxSize x11Size(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return wxSize();
    XWindowAttributes attributes{};
    const bool known = XGetWindowAttributes(display, window, &attributes) != 0;
    XCloseDisplay(display);
    return known ? wxSize(attributes.width, attributes.height) : wxSize();
}
}  // namespace

class ScaledVstEditorWindowTest : public ovxEditorTest
{
protected:
    void TearDown() override
    {
        m_host.unloadPlugin();
        flush();
        ovxEditorTest::TearDown();
    }
    ovxVSThost m_host;
};

// A window twice the editor's size each way showed the editor in its top-left quarter and three
// quarters of empty window around it (ZamGEQ31's 590 x 170 in a window of 1180 x 340).
TEST_F(ScaledVstEditorWindowTest, TheWindowIsAsLargeAsThePluginsEditor)
{
    ASSERT_TRUE(g_scaled);
    const struct
    {
        const char* kind;
        wxSize editor;   // in X11 pixels: as the rectangle gives it, once open, or as the plug-in asks
    } cases[] = {
        {"editor", wxSize(400, 300)},
        {"laterect", wxSize(320, 200)},
        {"resizer", wxSize(500, 250)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(m_host.loadPlugin(testPlugin(c.kind)));
        m_host.openGUI(nullptr);
        auto* proxy = dynamic_cast<ovxVSTEditorProxy*>(m_host.editorWindow());
        ASSERT_NE(proxy, nullptr);
        ASSERT_TRUE(proxy->hasPluginEditor());
        ASSERT_EQ(proxy->GetContentScaleFactor(), 2.0);
        EXPECT_TRUE(runUntil([&] { return x11Size(proxy->embeddedWindow()) == c.editor; }, 3000))
            << x11Size(proxy->embeddedWindow()).x << " x " << x11Size(proxy->embeddedWindow()).y;
        EXPECT_EQ(proxy->GetClientSize(), c.editor / 2);
        m_host.unloadPlugin();
        flush();
    }
}
