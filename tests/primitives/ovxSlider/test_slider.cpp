// The slider, created from XRC under the test display over a skin this test writes, driven by
// synthesised mouse events: its events and values, its skin rules, and its back buffer against
// golden images.
//
// The skin: thumbs of 16 x 10 (vertical, type 0) and 10 x 16 (horizontal), light grey with a white
// centre line on top, dark grey with a black line at the bottom; type 2 of 20 x 8; type 3 images
// whose alpha is zero everywhere; type 4 with alpha of its own. The panel background is a
// gradient (red = x, green = y, blue = 64).
#include "bitmapTestSupport.h"
#include "controlTestSupport.h"
#include "ovxGoldenImage.h"
#include "ovxPaths.h"
#include "ovxSlider.h"
#include "ovxTraceCapture.h"

#include <filesystem>

namespace
{
::testing::Environment* const g_gui = ::testing::AddGlobalTestEnvironment(new ovxGuiTestEnvironment);

struct ScrollRecord
{
    int position;
    int integer;
    wxObject* object;
};

class Slider : public ControlWindowTest
{
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        useHandler<ovxSliderXmlHandler>();
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        std::string pattern = (std::filesystem::temp_directory_path() / "ovxsliderXXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        m_savedPath = g_installationPath;
        g_installationPath = m_folder;
        std::filesystem::create_directories(m_folder + "/sliders");
        writeThumb("slider_0_top.png", 16, 10, 200, 255, 255, false);
        writeThumb("slider_0_bottom.png", 16, 10, 60, 0, 255, false);
        writeThumb("slider_0_h_top.png", 10, 16, 200, 255, 255, true);
        writeThumb("slider_0_h_bottom.png", 10, 16, 60, 0, 255, true);
        writeThumb("slider_2_top.png", 20, 8, 150, 255, 255, false);
        writeThumb("slider_2_bottom.png", 20, 8, 150, 0, 255, false);
        writeThumb("slider_3_top.png", 16, 10, 200, 255, 0, false);
        writeThumb("slider_3_bottom.png", 16, 10, 60, 0, 0, false);
        writeThumb("slider_4_top.png", 16, 10, 200, 255, 128, false);
        writeThumb("slider_4_bottom.png", 16, 10, 60, 0, 128, false);

        background = std::make_shared<ovxBitmap>(400, 300);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                put(*background, x, y, {x & 255, y & 255, 64, 255});
        panel->Bind(wxEVT_SCROLL_THUMBTRACK, [this](wxScrollEvent& e) {
            scrolls.push_back({e.GetPosition(), e.GetInt(), e.GetEventObject()});
        });
    }
    void TearDown() override
    {
        if (!m_folder.empty())
        {
            g_installationPath = m_savedPath;
            std::filesystem::remove_all(m_folder);
        }
        ControlWindowTest::TearDown();
    }

    // A thumb of one grey with a line across its middle (vertical thumbs: a row, horizontal: a column).
    void writeThumb(const std::string& name, int w, int h, int grey, int line, int alpha, bool columnLine)
    {
        wxImage image(w, h);
        image.InitAlpha();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const bool onLine = columnLine ? x == w / 2 : y == h / 2;
                const int v = onLine ? line : grey;
                image.SetRGB(x, y, v, v, v);
                image.SetAlpha(x, y, static_cast<unsigned char>(x == 0 && alpha == 128 ? 0 : alpha));
            }
        image.SaveFile(m_folder + "/sliders/" + name, wxBITMAP_TYPE_PNG);
    }

    ovxSlider* make(const std::string& properties)
    {
        const std::string xml = "<?xml version=\"1.0\"?><resource><object class=\"ovxSlider\" name=\"s\">" +
                                properties + "</object></resource>";
        auto* slider = wxDynamicCast(loadXrc(xml, "s", "ovxSlider"), ovxSlider);
        if (slider)
        {
            slider->parentBackground = &background;
            slider->refresh(false);
            slider->composeBackBuffer();
        }
        return slider;
    }

    ovxSlider* vertical(float value, const char* label = "Gain")
    {
        return make(std::string("<pos>20,10</pos><size>16,120</size><fMin>0</fMin><fMax>10</fMax><fValue>") +
                    std::to_string(value) + "</fValue><BITMAP_PATH>sliders/</BITMAP_PATH><Type>0</Type>" +
                    (label ? std::string("<Label>") + label + "</Label>" : std::string()));
    }

    ovxBitmapPtr background;
    std::vector<ScrollRecord> scrolls;

private:
    std::string m_folder;
    wxString m_savedPath;
};

TEST_F(Slider, XrcCreatesItWithItsProperties)
{
    ovxSlider* slider = make("<pos>20,10</pos><size>16,120</size><midiAware>1</midiAware><fLog>1.5</fLog>"
                             "<IsVertical>1</IsVertical><fMin>0</fMin><fMax>10</fMax><fValue>2.5</fValue>"
                             "<BITMAP_PATH>sliders</BITMAP_PATH><Type>0</Type><Label>Gain</Label>"
                             "<ValuePrintf>%.1f</ValuePrintf>");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetName(), "control");
    EXPECT_TRUE(slider->midiAware);
    EXPECT_FLOAT_EQ(slider->fLog, 1.5f);
    EXPECT_TRUE(slider->vertical);
    EXPECT_FLOAT_EQ(slider->value, 2.5f);
    EXPECT_EQ(slider->label, "Gain");
    EXPECT_EQ(slider->valueFormat, "%.1f");
    EXPECT_EQ(slider->imageWidth, 16);
    EXPECT_EQ(slider->imageHeight, 10);
    EXPECT_TRUE(slider->imagesLoaded);
    EXPECT_EQ(slider->GetBestSize().GetWidth(), 16);
}

TEST_F(Slider, XrcEdgeCases)
{
    // No bounds: the value is stored unclamped.
    ovxSlider* unbounded = make("<fValue>7</fValue>");
    ASSERT_NE(unbounded, nullptr);
    EXPECT_FLOAT_EQ(unbounded->value, 7.0f);
    // "true" is not the digit 1.
    ovxSlider* aware = make("<midiAware>true</midiAware>");
    ASSERT_NE(aware, nullptr);
    EXPECT_FALSE(aware->midiAware);
    // A folder ending in one backslash (written doubled in XRC) and type 2.
    ovxSlider* typed = make("<size>20,100</size><BITMAP_PATH>sliders\\\\</BITMAP_PATH><Type>2</Type>");
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->imageFolder, "sliders");
    EXPECT_EQ(typed->imageWidth, 20);
    EXPECT_EQ(typed->imageHeight, 8);
    // The class name compares with case.
    const std::string lower =
        "<?xml version=\"1.0\"?><resource><object class=\"ovxslider\" name=\"s\"/></resource>";
    EXPECT_EQ(loadXrc(lower, "s", "ovxslider"), nullptr);
}

TEST_F(Slider, ImagesWithoutAlphaAreMadeOpaqueAndOthersKeptAsTheyAre)
{
    ovxTraceCapture log;
    ovxSlider* solidThumb = make("<size>16,100</size><BITMAP_PATH>sliders</BITMAP_PATH><Type>3</Type>");
    ASSERT_NE(solidThumb, nullptr);
    EXPECT_EQ(log.count("Bitmap has no alpha, solidifying alpha channel"), 2);
    EXPECT_EQ(px(*solidThumb->topImage, 3, 3).a, 255);
    ovxSlider* ownAlpha = make("<size>16,100</size><BITMAP_PATH>sliders</BITMAP_PATH><Type>4</Type>");
    ASSERT_NE(ownAlpha, nullptr);
    EXPECT_EQ(log.count("Bitmap has alpha, leaving alpha channel untouced"), 2);
    EXPECT_EQ(px(*ownAlpha->topImage, 0, 3).a, 0);
    EXPECT_EQ(px(*ownAlpha->topImage, 3, 3).a, 128);
}

TEST_F(Slider, MissingImagesLeaveOnlyTheTrack)
{
    ovxTraceCapture log;
    ovxSlider* slider = make("<size>16,100</size><BITMAP_PATH>sliders</BITMAP_PATH><Type>9</Type>");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->imageWidth, 0);
    EXPECT_EQ(slider->imageHeight, 0);
    EXPECT_EQ(log.count("Could not access raw data of bitmap"), 2);
    EXPECT_TRUE(slider->backBuffer);
}

TEST_F(Slider, DraggingTheThumbKeepsTheGrabPointUnderTheMouse)
{
    ovxSlider* slider = vertical(5.0f);
    ASSERT_NE(slider, nullptr);
    // Track: area y 12, height 96, thumb 10 high: 86 pixels for 0..10. Centre at 5: 5 + 43 + 12 = 60.
    EXPECT_EQ(slider->areaY, 12);
    EXPECT_EQ(slider->areaHeight, 96);
    const int centre = slider->thumbCentre(slider->getValueNormalized());
    EXPECT_EQ(centre, 60);
    press(slider, 8, centre + 3);   // grabbed 3 pixels below the centre
    EXPECT_EQ(slider->grabOffset, 3);
    drag(slider, 8, centre + 3 - 43);   // up by half the track
    EXPECT_NEAR(slider->value, 10.0f, 1e-4);
    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_EQ(scrolls[0].position, 10);
    EXPECT_EQ(scrolls[0].integer, 10);
    EXPECT_EQ(scrolls[0].object, slider);
    drag(slider, 8, centre + 3 - 43 + 8);   // 8 pixels down: 10 - 8 x 10 / 86
    EXPECT_NEAR(slider->value, 10.0f - 80.0f / 86.0f, 1e-4);
    release(slider, 8, centre);
    EXPECT_EQ(scrolls.size(), 2u);
}

TEST_F(Slider, DraggingPastTheEndStoresTheBoundButReportsTheDraggedValue)
{
    ovxSlider* slider = vertical(5.0f);
    ASSERT_NE(slider, nullptr);
    press(slider, 8, 60);
    drag(slider, 8, 60 - 86);   // a full track above the centre: 15 as dragged
    EXPECT_FLOAT_EQ(slider->value, 10.0f);
    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_EQ(scrolls[0].position, 15);
    drag(slider, 8, 60 + 86 * 2);   // far below: -15
    EXPECT_FLOAT_EQ(slider->value, 0.0f);
    EXPECT_EQ(scrolls[1].position, -15);   // truncated toward zero
    release(slider, 8, 60);
}

TEST_F(Slider, APressOutsideTheThumbMovesNothingAndTheFirstDragCentresOnTheMouse)
{
    ovxSlider* slider = vertical(5.0f);
    ASSERT_NE(slider, nullptr);
    press(slider, 8, 20);   // far above the thumb
    EXPECT_EQ(slider->grabOffset, 0);
    EXPECT_FLOAT_EQ(slider->value, 5.0f);
    EXPECT_TRUE(scrolls.empty());
    drag(slider, 8, 17 + 43);   // the centre follows the mouse: 17 is the top of the track + 5
    EXPECT_NEAR(slider->value, 5.0f, 1e-4);
    drag(slider, 8, 17);
    EXPECT_NEAR(slider->value, 10.0f, 1e-4);
    release(slider, 8, 17);
}

TEST_F(Slider, InvertedAndWarpedDrags)
{
    ovxSlider* inverted = make("<pos>20,10</pos><size>16,120</size><fMin>10</fMin><fMax>0</fMax><fValue>5</fValue>"
                               "<BITMAP_PATH>sliders</BITMAP_PATH><Type>0</Type><Label>Gain</Label>");
    ASSERT_NE(inverted, nullptr);
    EXPECT_TRUE(inverted->inverted);
    const int centre = inverted->thumbCentre(inverted->getValueNormalized());
    press(inverted, 8, centre);
    drag(inverted, 8, centre - 43);   // up to the top: the logical value 0, stored 10
    EXPECT_NEAR(inverted->getValue(), 0.0f, 1e-4);
    EXPECT_NEAR(inverted->value, 10.0f, 1e-4);
    release(inverted, 8, centre);

    ovxSlider* warped = make("<pos>60,10</pos><size>16,120</size><fLog>3</fLog><fMin>0</fMin><fMax>1</fMax>"
                             "<fValue>0.5</fValue><BITMAP_PATH>sliders</BITMAP_PATH><Type>0</Type>");
    ASSERT_NE(warped, nullptr);
    const float f = warped->warpValue(0.5f);
    EXPECT_GT(f, 0.5f);
    const int warpedCentre = warped->thumbCentre(f);
    press(warped, 8, warpedCentre);
    drag(warped, 8, warpedCentre);   // not moved: the value stays, up to the pixel's rounding
    EXPECT_NEAR(warped->value, 0.5f, 0.02f);
    drag(warped, 8, 0);              // beyond the top: the unwarp limits to 1
    EXPECT_FLOAT_EQ(warped->value, 1.0f);
    release(warped, 8, 0);
}

TEST_F(Slider, ZeroTrackAndNarrowHorizontalSlidersStayFinite)
{
    // A track exactly as long as the thumb: every pixel is position 0.
    ovxSlider* flat = make("<size>16,10</size><fMin>0</fMin><fMax>10</fMax><fValue>3</fValue>"
                           "<BITMAP_PATH>sliders</BITMAP_PATH><Type>0</Type>");
    ASSERT_NE(flat, nullptr);
    EXPECT_FLOAT_EQ(flat->fractionOf(40), 0.0f);
    press(flat, 8, 5);
    drag(flat, 8, 50);
    EXPECT_TRUE(std::isfinite(flat->value));
    release(flat, 8, 50);

    // A horizontal slider narrower than its thumb composes only its background.
    ovxSlider* narrow = make("<pos>30,200</pos><size>6,16</size><IsVertical>0</IsVertical><fMin>0</fMin>"
                             "<fMax>1</fMax><BITMAP_PATH>sliders</BITMAP_PATH><Type>0</Type>");
    ASSERT_NE(narrow, nullptr);
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(px(*narrow->backBuffer, x, 8), px(*background, 30 + x, 208));
}

TEST_F(Slider, ADragFartherThanTheIntRangeStopsAtTheBoundItPointsTo)
{
    // A damaged skin can put the thumb some two thousand million pixels from the mouse (its centre
    // held at the int range): the drag then reaches as far as ints go, in its own direction, and
    // stores the bound that lies that way.
    struct Case
    {
        bool vertical;
        int grabOffset;
        int mouse;
        float stored;
    };
    const Case cases[] = {
        {false, -2147483520, 32767, 10.0f},  // far to the right: the top
        {false, 2147483520, -32768, 0.0f},   // far to the left: the bottom
        {true, -2147483520, 32767, 0.0f},    // far down: the bottom
        {true, 2147483520, -32768, 10.0f},   // far up: the top
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(::testing::Message() << (k.vertical ? "vertical " : "horizontal ") << k.grabOffset);
        ovxSlider* slider =
            k.vertical ? vertical(5.0f)
                       : make("<pos>30,200</pos><size>120,16</size><IsVertical>0</IsVertical><fMin>0</fMin>"
                              "<fMax>10</fMax><fValue>5</fValue><BITMAP_PATH>sliders/</BITMAP_PATH><Type>0</Type>");
        ASSERT_NE(slider, nullptr);
        press(slider, 0, 0);
        slider->grabOffset = k.grabOffset;
        drag(slider, k.vertical ? 8 : k.mouse, k.vertical ? k.mouse : 8);
        EXPECT_FLOAT_EQ(slider->value, k.stored);
        release(slider, 0, 0);
        slider->Destroy();
    }
}

TEST_F(Slider, ChangeEventCarriesTheStoredValue)
{
    ovxSlider* slider = vertical(7.9f);
    ASSERT_NE(slider, nullptr);
    slider->sendChangeEvent();
    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_EQ(scrolls[0].position, 7);
    // setValue itself sends nothing.
    slider->setValue(3);
    EXPECT_EQ(scrolls.size(), 1u);
}

TEST_F(Slider, OrientationAndTypeChangesReloadTheImages)
{
    ovxSlider* slider = vertical(5.0f, nullptr);
    ASSERT_NE(slider, nullptr);
    slider->SetMinSize(wxDefaultSize);   // the created size is the toolkit's minimum otherwise
    slider->setVertical(false);
    EXPECT_EQ(slider->imageWidth, 10);
    EXPECT_EQ(slider->imageHeight, 16);
    EXPECT_EQ(slider->GetBestSize().GetHeight(), 16);
    slider->setLabel("Mix");
    EXPECT_EQ(slider->GetBestSize().GetHeight(), 28);
    slider->setVertical(true);
    slider->setType(2);
    EXPECT_EQ(slider->imageWidth, 20);
}

// The back buffers against golden images. Each picture: the slider composed over the gradient
// panel background at the given value; texts are drawn with the default GUI font at 10 to 12
// pixels, so pictures with a label allow a few differing pixels for another font build.
TEST_F(Slider, LooksAsBefore)
{
    const ovxGoldenTolerance withText{0, 0.03};
    struct Case
    {
        const char* name;
        const char* properties;
        bool enabled;
        ovxGoldenTolerance tolerance;
    };
    const Case cases[] = {
        {"slider/vertical_bottom", "<pos>20,10</pos><size>16,120</size><fMin>0</fMin><fMax>10</fMax><fValue>0</fValue>",
         true, {}},
        {"slider/vertical_middle_label",
         "<pos>20,10</pos><size>16,120</size><fMin>0</fMin><fMax>10</fMax><fValue>5</fValue><Label>Gain</Label>",
         true, withText},
        {"slider/vertical_top_wide_label",
         "<pos>20,10</pos><size>16,120</size><fMin>0</fMin><fMax>10</fMax><fValue>10</fValue>"
         "<Label>Presence</Label>",
         true, withText},
        {"slider/vertical_disabled",
         "<pos>20,10</pos><size>16,120</size><fMin>0</fMin><fMax>10</fMax><fValue>3</fValue>", false, {}},
        {"slider/horizontal_label",
         "<pos>40,40</pos><size>120,28</size><IsVertical>0</IsVertical><fMin>0</fMin><fMax>1</fMax>"
         "<fValue>0.3</fValue><Label>Mix</Label>",
         true, withText},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ovxSlider* slider =
            make(std::string(c.properties) + "<BITMAP_PATH>sliders</BITMAP_PATH><Type>0</Type>");
        ASSERT_NE(slider, nullptr);
        if (!c.enabled)
        {
            slider->Enable(false);
            slider->composeBackBuffer();
        }
        EXPECT_TRUE(ovxMatchesGoldenImage(c.name, slider->backBuffer->toImage(), c.tolerance));
        slider->Destroy();
    }
}
} // namespace
