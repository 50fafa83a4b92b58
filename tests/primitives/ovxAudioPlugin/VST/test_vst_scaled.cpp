// SonderixVst.so in a host's window on a 4K screen whose GTK windows are drawn at scale 2
// (GDK_SCALE=2, as a desktop on a high-density monitor sets it): the binary runs on an Xvfb of its
// own of 3840 x 2160 pixels (started when the test command gives it a display at all), and the
// host, as a host on X11 does, makes its window as large as the editor's rectangle says in X11
// pixels and opens the editor inside.

#include "ovxOwnDisplay.h"
#include "ovxVstTestHost.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace ovxvst;

namespace
{
constexpr int kScreenWidth = 3840;
constexpr int kScreenHeight = 2160;
constexpr int kScale = 2;

// Before the plug-in's toolkit starts (at its first instance), which reads the scale once.
const bool g_scaled = setenv("GDK_SCALE", "2", 1) == 0;
ovxOwnDisplay g_display(kScreenWidth, kScreenHeight);

Installation& installation()
{
    static Installation instance;
    return instance;
}

struct ScaledEditor : ::testing::Test
{
    void SetUp() override
    {
        OVX_NEED(haveDisplay(), "display", "no X display");
        ASSERT_TRUE(g_scaled);
        ASSERT_TRUE(g_display.started()) << "Xvfb could not start a display of 3840 x 2160";
        installation().mark();
    }
    PluginLibrary library;
};

// The colour of the host's window wherever nothing of the editor covers it.
constexpr unsigned long kHostBackground = 0xff00ff;

// The pixels of the host's window that show its own background, at points across its area.
int uncoveredPoints(Display* display, Window window, int width, int height)
{
    int uncovered = 0;
    for (int fx = 1; fx < 8; ++fx)
        for (int fy = 1; fy < 8; ++fy)
        {
            const int x = width * fx / 8;
            const int y = height * fy / 8;
            XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
            if (!image)
                continue;
            if ((XGetPixel(image, 0, 0) & 0xffffff) == kHostBackground)
                ++uncovered;
            XDestroyImage(image);
        }
    return uncovered;
}
}  // namespace

// The rack's 750 pixels and the scroll bar of our windows take twice as many of the host's X11
// pixels each way; the height is that of as many 64-pixel units as the screen's height (1080 of our
// pixels) less 200 holds. A rectangle in our pixels gave the host a window of a quarter of the
// editor's area, which showed only the editor's top-left quarter. With a GUI offset the editor
// stands that far into the host's window (in the host's pixels), in a child window as large as the
// rectangle.
TEST_F(ScaledEditor, TheRectangleIsTheWindowTheEditorFillsInTheHostsPixels)
{
    const struct
    {
        int offsetX, offsetY;
    } cases[] = {{0, 0}, {12, 30}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("GUI offset " + std::to_string(c.offsetX) + ", " + std::to_string(c.offsetY));
        Instance plugin(library);
        ASSERT_NE(plugin.effect, nullptr);
        plugin.start();
        ERect* rect = nullptr;
        ASSERT_EQ(plugin.dispatch(effEditGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        const int width = rect->right - rect->left;
        const int height = rect->bottom - rect->top;
        const int units = std::clamp((kScreenHeight / kScale - 200) / 64, 2, 16);
        EXPECT_EQ(height, units * 64 * kScale);
        EXPECT_GT(width, 750 * kScale);
        EXPECT_LE(width, (750 + 32) * kScale);
        EXPECT_EQ(width % kScale, 0);

        plugin.dispatch(effVendorSpecific, 0x19742009, 0, nullptr, static_cast<float>(c.offsetX));
        plugin.dispatch(effVendorSpecific, 0x19742009, 1, nullptr, static_cast<float>(c.offsetY));
        Display* display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        const Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width + c.offsetX,
                                                height + c.offsetY, 0, 0, kHostBackground);
        XMapWindow(display, host);
        XSync(display, False);
        ASSERT_EQ(plugin.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(host)), 1);
        // The host's idle calls, as its loop makes them, until the editor has drawn.
        for (int i = 0; i < 40; ++i)
        {
            plugin.dispatch(effEditIdle);
            usleep(25000);
        }
        XSync(display, False);

        // The window the editor is in: the host's, or the offset window within it.
        Window in = host;
        for (int level = 0; level < (c.offsetX || c.offsetY ? 2 : 1); ++level)
        {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            ASSERT_TRUE(XQueryTree(display, in, &root, &parent, &children, &count));
            ASSERT_EQ(count, 1u);
            XWindowAttributes child{};
            XGetWindowAttributes(display, children[0], &child);
            in = children[0];
            XFree(children);
            EXPECT_EQ(child.x, level == 0 ? c.offsetX : 0);
            EXPECT_EQ(child.y, level == 0 ? c.offsetY : 0);
            EXPECT_EQ(child.width, width) << level;
            EXPECT_EQ(child.height, height) << level;
        }
        EXPECT_EQ(uncoveredPoints(display, in, width, height), 0);
        // The same rectangle once open.
        rect = nullptr;
        plugin.dispatch(effEditGetRect, 0, 0, &rect);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->right - rect->left, width);
        EXPECT_EQ(rect->bottom - rect->top, height);

        plugin.dispatch(effEditClose);
        XDestroyWindow(display, host);
        XCloseDisplay(display);
    }
}
