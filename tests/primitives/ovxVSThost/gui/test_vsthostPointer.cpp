// The slider editor of a hosted plug-in without an editor of its own, under the display's own
// pointer and keyboard (played through its test extension, so this binary runs alone).

#include "ovxEditorTestSupport.h"

#include "ovxSlider.h"
#include "ovxVSTEditorProxy.h"
#include "ovxVSThost.h"

#include <wx/uiaction.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
class VstSliderEditorPointerTest : public ovxEditorTest
{
protected:
    void TearDown() override
    {
        // No key or button stays down for the tests after this one.
        wxUIActionSimulator input;
        input.MouseUp();
        input.KeyUp(WXK_CONTROL);
        m_host.unloadPlugin();
        flush();
        ovxEditorTest::TearDown();
    }
    ovxVSThost m_host;
};
}   // namespace

// The slider editor under the display's own pointer and keyboard: a slider dragged past its right
// end, with and without Ctrl held. Whatever the keys, the plug-in is given values between 0 and 1
// only; with Ctrl held it is given whole numbers (0, then 1 once the thumb is past the middle), as
// every other skinned control of the program reads its value while Ctrl is held.
TEST_F(VstSliderEditorPointerTest, GivesThePluginValuesWithinItsRangeAlsoWithCtrlHeld)
{
    ASSERT_TRUE(m_host.loadPlugin(std::string(OVX_GUI_TEST_PLUGIN_DIR) + "/sliders.so"));
    ASSERT_TRUE(m_host.openGUI(nullptr));
    flush();
    auto* proxy = dynamic_cast<ovxVSTEditorProxy*>(m_host.editorWindow());
    ASSERT_NE(proxy, nullptr);
    ASSERT_FALSE(proxy->paramEntries().empty());
    ovxSlider* slider = proxy->paramEntries()[0].control;
    // Clear of the editor's frame, which lies at the top left corner of the display.
    proxy->Move(700, 500);
    proxy->Raise();
    runUntil([] { return false; }, 100);
    for (const bool ctrl : {false, true})
    {
        SCOPED_TRACE(ctrl ? "Ctrl held" : "no key");
        slider->setValue(0.25f);
        m_host.setParameter(0, 0.25f);
        slider->computeArea();
        const wxPoint thumb = slider->ClientToScreen(
            wxPoint(slider->thumbCentre(slider->warpValue(slider->getValueNormalized())),
                    // The thumb's visible top: the label's band leaves it a few rows of the 16.
                    slider->areaY + 2));
        wxUIActionSimulator input;
        input.MouseMove(thumb);
        runUntil([] { return false; }, 30);
        if (ctrl)
            input.KeyDown(WXK_CONTROL);
        input.MouseDown();
        std::vector<float> given;
        for (int dx = 16; dx <= 400; dx += 16)
        {
            input.MouseMove(thumb + wxPoint(dx, 0));
            runUntil([] { return false; }, 20);
            given.push_back(m_host.getParameter(0));
        }
        input.MouseUp();
        if (ctrl)
            input.KeyUp(WXK_CONTROL);
        runUntil([] { return false; }, 50);
        EXPECT_FALSE(slider->dragging);
        for (const float v : given)
        {
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
            if (ctrl)
            {
                EXPECT_EQ(v, std::floor(v)) << v;
            }
        }
        EXPECT_FLOAT_EQ(m_host.getParameter(0), 1.0f);
        EXPECT_FLOAT_EQ(proxy->paramEntries()[0].value, 1.0f);
    }
}

