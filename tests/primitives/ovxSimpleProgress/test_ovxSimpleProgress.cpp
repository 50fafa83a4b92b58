// The level bar: which image covers which part of a horizontal, a vertical and a square bar, the
// blended boundary pixel, the warp, swapped roles, the disabled look, and golden faces. The bars'
// own images are replaced by plain red (max) and blue (min) ones so every pixel can be checked.
#include "ovxSimpleProgress.h"
#include "ovxSkinControlTest.h"

#include <cmath>

namespace
{
class ProgressTest : public ovxSkinControlTest
{
protected:
    void SetUp() override
    {
        ovxSkinControlTest::SetUp();
        addHandler(new ovxSimpleProgressXmlHandler);
    }

    ovxSimpleProgress* bar(int w, int h, const wxString& properties)
    {
        ovxSimpleProgress* b = load<ovxSimpleProgress>(
            wxString::Format("<object class=\"ovxSimpleProgress\" name=\"IDS_BAR\"><pos>10,10</pos><size>%d,%d</size>",
                             w, h) +
                properties + "</object>",
            "IDS_BAR");
        if (!b)
            return nullptr;
        // Plain images: max red, min blue, both opaque.
        delete b->maxImage;
        delete b->minImage;
        b->maxImage = new ovxBitmap(w, h);
        b->maxImage->fill(wxColour(255, 0, 0), true);
        b->minImage = new ovxBitmap(w, h);
        b->minImage->fill(wxColour(0, 0, 255), true);
        b->imageWidth = w;
        b->imageHeight = h;
        b->vertical = h > w;
        b->square = h == w;
        b->length = b->vertical ? h : w;
        b->cachedWidth = w;
        b->cachedHeight = h;
        b->imagesLoaded = true;
        return b;
    }

    static int redAt(const ovxSimpleProgress* b, int x, int y)
    {
        unsigned char r, g, bl, a;
        b->backBuffer->getPixel(x, y, r, g, bl, a);
        return r;
    }
};

TEST_F(ProgressTest, XrcLoadsTheTypesImagesAndReadsTheirShape)
{
    for (const auto& c : {std::make_tuple(1, 40, 6, false, false), std::make_tuple(2, 6, 40, true, false),
                          std::make_tuple(3, 10, 10, false, true)})
    {
        auto* b = load<ovxSimpleProgress>(wxString::Format("<object class=\"ovxSimpleProgress\" name=\"IDS_P%d\">"
                                                           "<fMin>0</fMin><fMax>1</fMax><fValue>0.5</fValue>"
                                                           "<BITMAP_PATH>skins</BITMAP_PATH><Type>%d</Type></object>",
                                                           std::get<0>(c), std::get<0>(c)),
                                          wxString::Format("IDS_P%d", std::get<0>(c)));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->cachedWidth, std::get<1>(c));
        EXPECT_EQ(b->cachedHeight, std::get<2>(c));
        EXPECT_EQ(b->vertical, std::get<3>(c));
        EXPECT_EQ(b->square, std::get<4>(c));
        EXPECT_FLOAT_EQ(b->getValue(), 0.5f);
    }
}

TEST_F(ProgressTest, AHorizontalBarFillsFromTheLeftWithABlendedBoundary)
{
    ovxSimpleProgress* b = bar(100, 10, "<fMin>0</fMin><fMax>1</fMax>");
    ASSERT_NE(b, nullptr);
    b->setValue(0.5f);
    compose(b);
    EXPECT_EQ(redAt(b, 0, 5), 255);
    EXPECT_EQ(redAt(b, 49, 5), 255);
    EXPECT_EQ(redAt(b, 50, 5), 0);
    EXPECT_EQ(redAt(b, 99, 5), 0);
    b->setValue(0.505f);   // g about 50.5: column 50 an even mix
    compose(b);
    EXPECT_NEAR(redAt(b, 50, 5), 127, 3);
    b->setValue(0.0f);
    compose(b);
    EXPECT_EQ(redAt(b, 0, 5), 0);
    b->setValue(1.0f);
    compose(b);
    EXPECT_EQ(redAt(b, 99, 5), 255);
}

TEST_F(ProgressTest, AVerticalBarGrowsItsMinImageFromTheBottom)
{
    ovxSimpleProgress* b = bar(10, 100, "<fMin>0</fMin><fMax>1</fMax>");
    ASSERT_NE(b, nullptr);
    b->setValue(0.25f);
    compose(b);
    EXPECT_EQ(redAt(b, 5, 74), 255);   // rows 0..74 the max image
    EXPECT_EQ(redAt(b, 5, 75), 0);   // rows 75..99 the min image
    b->setValue(1.0f);
    compose(b);
    EXPECT_EQ(redAt(b, 5, 0), 0);
}

TEST_F(ProgressTest, ASquareBarCrossfadesWhole)
{
    ovxSimpleProgress* b = bar(32, 32, "<fMin>0</fMin><fMax>1</fMax>");
    ASSERT_NE(b, nullptr);
    b->setValue(0.25f);
    compose(b);
    EXPECT_NEAR(redAt(b, 16, 16), 63, 1);
}

TEST_F(ProgressTest, TheWarpAndSwappedRolesMoveTheBoundary)
{
    ovxSimpleProgress* warped = bar(100, 10, "<fLog>2</fLog><fMin>0</fMin><fMax>1</fMax>");
    ASSERT_NE(warped, nullptr);
    warped->setValue(0.5f);
    EXPECT_NEAR(warped->filledShare(), 0.7169f, 1e-4f);
    compose(warped);
    EXPECT_EQ(redAt(warped, 70, 5), 255);
    EXPECT_EQ(redAt(warped, 72, 5), 0);
    // Only "fMin" 5: the minimum is not below the maximum, so the images swap their roles.
    ovxSimpleProgress* swapped = bar(100, 10, "<fMin>5</fMin>");
    ASSERT_NE(swapped, nullptr);
    compose(swapped);
    EXPECT_EQ(redAt(swapped, 0, 5), 0);
}

TEST_F(ProgressTest, ADisabledBarShowsAtAThirdOverItsBackground)
{
    ovxSimpleProgress* b = bar(100, 10, "<fMin>0</fMin><fMax>1</fMax>");
    ASSERT_NE(b, nullptr);
    b->SetBackgroundColour(*wxBLACK);
    b->setValue(1.0f);
    b->Enable(false);
    compose(b);
    EXPECT_NEAR(redAt(b, 10, 5), 84, 2);   // 255 laid under the background at 0.67
}

TEST_F(ProgressTest, NonFiniteValuesKeepTheBarInsideItsImages)
{
    ovxSimpleProgress* equal = bar(100, 10, "<fMin>3</fMin><fMax>3</fMax><fLog>0</fLog>");
    ASSERT_NE(equal, nullptr);
    equal->setValue(3.0f);
    compose(equal);
    EXPECT_TRUE(std::isfinite(equal->filledShare()));
}

TEST_F(ProgressTest, FacesMatchTheGoldenImages)
{
    const struct
    {
        const char* name;
        int type;
        float value;
    } cases[] = {{"progress_h", 1, 0.6f}, {"progress_v", 2, 0.3f}, {"progress_lamp", 3, 0.8f}};
    for (const auto& c : cases)
    {
        auto* b =
            load<ovxSimpleProgress>(wxString::Format("<object class=\"ovxSimpleProgress\" name=\"IDS_G\">"
                                                     "<fMin>0</fMin><fMax>1</fMax><BITMAP_PATH>skins</BITMAP_PATH>"
                                                     "<Type>%d</Type></object>",
                                                     c.type),
                                    "IDS_G");
        ASSERT_NE(b, nullptr);
        attachBackground(b);
        b->setValue(c.value);
        compose(b);
        ASSERT_TRUE(b->backBuffer);
        EXPECT_TRUE(matchesGoldenImage(std::string("gui/") + c.name, *b->backBuffer)) << c.name;
        b->Destroy();
    }
}
// Every property of the handler, each damaged in turn: read as the handler's rules say, limited
// where it sizes or indexes something, and the control still composes.
TEST_F(ProgressTest, DamagedPropertyValuesAreReadSafely)
{
    expectSurvivesDamagedProperties("ovxSimpleProgress", "<BITMAP_PATH>skins</BITMAP_PATH><Type>1</Type>",
                                    {"fLog", "fMin", "fMax", "fValue", "BITMAP_PATH", "Type", "ovxToolTip"});
}
}   // namespace
