// The slider editor of a hosted plug-in on a small screen, 1024 x 600 pixels as on a netbook: the
// binary runs its toolkit on a display of its own of that size (an Xvfb it starts when the test
// command gives it a display at all) and opens the window over the editor, as the module's panel
// does.

#include "ovxEditorTestSupport.h"
#include "ovxOwnDisplay.h"

#include "ovxSlider.h"
#include "ovxVSTEditorProxy.h"
#include "ovxVSThost.h"

#include <wx/display.h>
#include <wx/scrolwin.h>

#include <string>

namespace
{
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 600;

ovxOwnDisplay g_smallDisplay(kScreenWidth, kScreenHeight);
}  // namespace

class SmallScreenVstEditorWindowTest : public ovxEditorTest
{
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") != nullptr)
        {
            ASSERT_TRUE(g_smallDisplay.started()) << "Xvfb could not start a display of 1024 x 600";
        }
        ovxEditorTest::SetUp();
    }
    void TearDown() override
    {
        m_host.unloadPlugin();
        flush();
        ovxEditorTest::TearDown();
    }
    ovxVSThost m_host;
};

// A plug-in of many parameters (here one that claims a thousand million) got a window 640 pixels
// tall for its scrolled sliders, at y = -20 on a screen of 600: its title bar above the screen and
// the last slider, scrolled to the end, below it. The window stands on the screen, and every slider
// can be scrolled onto it.
TEST_F(SmallScreenVstEditorWindowTest, EverySliderCanBeScrolledOntoTheScreen)
{
    const wxRect screen = wxDisplay(0u).GetClientArea();
    ASSERT_EQ(screen.GetSize(), wxSize(kScreenWidth, kScreenHeight));
    ASSERT_TRUE(m_host.loadPlugin(std::string(OVX_GUI_TEST_PLUGIN_DIR) + "/../garbage.so"));
    m_host.openGUI(editor());
    auto* proxy = dynamic_cast<ovxVSTEditorProxy*>(m_host.editorWindow());
    ASSERT_NE(proxy, nullptr);
    ASSERT_FALSE(proxy->paramEntries().empty());
    EXPECT_TRUE(runUntil([&] { return proxy->IsShownOnScreen(); }));
    flush();
    const wxRect shown = proxy->GetScreenRect();
    EXPECT_TRUE(screen.Contains(shown)) << "the window " << shown.width << " x " << shown.height << " at "
                                        << shown.x << ", " << shown.y << " leaves the screen";
    ovxSlider* first = proxy->paramEntries().front().control;
    ovxSlider* last = proxy->paramEntries().back().control;
    auto* area = dynamic_cast<wxScrolledWindow*>(last->GetParent());
    ASSERT_NE(area, nullptr);
    for (ovxSlider* slider : {last, first})
    {
        int ux = 0, uy = 0;
        area->GetScrollPixelsPerUnit(&ux, &uy);
        const wxPoint inArea = area->CalcUnscrolledPosition(area->ScreenToClient(slider->GetScreenPosition()));
        area->Scroll(-1, uy > 0 ? inArea.y / uy : 0);
        flush();
        const wxRect at = slider->GetScreenRect();
        const wxRect inside(area->ClientToScreen(wxPoint(0, 0)), area->GetClientSize());
        EXPECT_TRUE(screen.Contains(at) && inside.Contains(at))
            << "a slider at " << at.x << ", " << at.y << " cannot be reached";
    }
}
