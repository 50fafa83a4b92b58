// The XRC handler base on a probe control that reads every shared property: property kinds,
// absent properties, the fixed order, the window name and style, and hostile property texts.
#include "controlTestSupport.h"
#include "ovxControlXmlHandler.h"
#include "ovxSkinText.h"

namespace
{
::testing::Environment* const g_gui = ::testing::AddGlobalTestEnvironment(new ovxGuiTestEnvironment);
} // namespace

// Records what the value was when the images were asked for, to show the order of the properties.
class ovxXrcProbe : public ovxControl
{
public:
    bool OnLoadBitmaps() override
    {
        ++loads;
        loadedFolder = imageFolder;
        loadedType = type;
        valueAtLoad = value;
        return true;
    }
    void OnApplyHslModifiers() override { hslSeenLoaded = imagesLoaded; }
    int loads = 0;
    wxString loadedFolder;
    int loadedType = -99;
    float valueAtLoad = -1;
    bool hslSeenLoaded = false;

private:
    wxDECLARE_DYNAMIC_CLASS(ovxXrcProbe);
};
wxIMPLEMENT_DYNAMIC_CLASS(ovxXrcProbe, ovxControl);

class ovxXrcProbeXmlHandler : public ovxControlXmlHandler
{
public:
    bool CanHandle(wxXmlNode* node) override { return IsOfClass(node, "ovxXrcProbe"); }
    wxObject* DoCreateResource() override
    {
        ovxXrcProbe* probe = createControl<ovxXrcProbe>();
        applyMidiAware(probe);
        applyLog(probe);
        applyMin(probe);
        applyMax(probe);
        applyValue(probe, true);
        applyBitmapPath(probe);
        applyType(probe);
        applyIntegerLocked(probe);
        applyHslModifiers(probe);
        applyToolTip(probe);
        applyValuePrintf(probe);
        applyUnit(probe);
        return finishControl(probe);
    }
};

namespace
{
class ControlXrc : public ControlWindowTest
{
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        useHandler<ovxXrcProbeXmlHandler>();
    }
    ovxXrcProbe* load(const std::string& properties, const std::string& className = "ovxXrcProbe")
    {
        const std::string xml = "<?xml version=\"1.0\"?><resource><object class=\"" + className +
                                "\" name=\"probe\">" + properties + "</object></resource>";
        return wxDynamicCast(loadXrc(xml, "probe", className), ovxXrcProbe);
    }
};

TEST_F(ControlXrc, EveryPropertyInItsOrder)
{
    ovxXrcProbe* probe = load("<pos>10,20</pos><size>30,40</size><style>wxTAB_TRAVERSAL</style>"
                              "<midiAware>1</midiAware><fLog>2.5</fLog><fMin>10</fMin><fMax>0</fMax>"
                              "<fValue>3</fValue><BITMAP_PATH>skins/knobs\\\\</BITMAP_PATH><Type>2</Type>"
                              "<INTEGER_LOCKED>1</INTEGER_LOCKED><HSL_MODIFIERS>0.1 0.2 0.3</HSL_MODIFIERS>"
                              "<ovxToolTip>%.1f dB</ovxToolTip><ValuePrintf>%.0f %s</ValuePrintf>"
                              "<Unit>ms</Unit>");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->GetName(), "control");
    EXPECT_EQ(probe->GetPosition(), wxPoint(10, 20));
    EXPECT_EQ(probe->GetSize(), wxSize(30, 40));
    EXPECT_TRUE(probe->HasFlag(wxTAB_TRAVERSAL));
    EXPECT_FALSE(probe->HasFlag(wxNO_BORDER));   // the skin's style, unchanged
    EXPECT_TRUE(probe->midiAware);
    EXPECT_FLOAT_EQ(probe->fLog, 2.5f);
    // fMin 10 then fMax 0: a falling pair.
    EXPECT_FLOAT_EQ(probe->minValue, 0.0f);
    EXPECT_FLOAT_EQ(probe->maxValue, 10.0f);
    EXPECT_TRUE(probe->inverted);
    // fValue after both bounds: clamped and mirrored, and remembered as the default.
    EXPECT_FLOAT_EQ(probe->value, 7.0f);
    EXPECT_FLOAT_EQ(probe->defaultValue, 3.0f);
    // BITMAP_PATH before Type: the images load once, when both are known.
    EXPECT_EQ(probe->loads, 1);
    EXPECT_EQ(probe->loadedFolder, "skins/knobs");
    EXPECT_EQ(probe->loadedType, 2);
    EXPECT_TRUE(probe->imagesLoaded);
    EXPECT_TRUE(probe->integerLocked);
    EXPECT_FLOAT_EQ(probe->hue, 0.1f);
    EXPECT_FLOAT_EQ(probe->lightness, 0.3f);
    EXPECT_TRUE(probe->hslSeenLoaded);   // the offsets act on loaded images
    EXPECT_EQ(probe->toolTipFormat, "%.1f dB");
    EXPECT_EQ(ovxControl::valueTipWindow(), nullptr);   // set, not shown
    EXPECT_EQ(probe->valueFormat, "%.0f %s");
    EXPECT_EQ(probe->unit, "ms");
}

TEST_F(ControlXrc, AbsentPropertiesLeaveTheDefaults)
{
    ovxXrcProbe* probe = load("<fValue>7</fValue>");
    ASSERT_NE(probe, nullptr);
    EXPECT_FALSE(probe->minSet);
    EXPECT_FLOAT_EQ(probe->value, 7.0f);   // no bounds: stored unclamped
    EXPECT_EQ(probe->type, -1);
    EXPECT_EQ(probe->loads, 0);
    EXPECT_FALSE(probe->midiAware);
    EXPECT_FLOAT_EQ(probe->fLog, -1.0f);
    EXPECT_EQ(probe->valueFormat, "%.02f %s");
}

TEST_F(ControlXrc, PropertyKinds)
{
    struct Case
    {
        const char* properties;
        bool midiAware;
        float fLog;
        int type;
    };
    const Case cases[] = {
        {"<midiAware>true</midiAware>", false, -1, -1},   // only the digit 1 is true
        {"<midiAware>1</midiAware>", true, -1, -1},
        {"<midiAware>0</midiAware>", false, -1, -1},
        {"<fLog>  0.75xyz</fLog>", false, 0.75f, -1},     // leading blanks, trailing text ignored
        {"<fLog>abc</fLog>", false, 0.0f, -1},            // no number reads as 0
        {"<fLog>1e999</fLog>", false, 0.0f, -1},          // beyond any float: 0
        {"<fLog>nan</fLog>", false, 0.0f, -1},
        {"<fLog>-1e39</fLog>", false, 0.0f, -1},
        {"<fLog>+3</fLog>", false, 3.0f, -1},
        {"<Type>x</Type>", false, -1, 0},                 // integers default to 0
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.properties);
        ovxXrcProbe* probe = load(c.properties);
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->midiAware, c.midiAware);
        EXPECT_FLOAT_EQ(probe->fLog, c.fLog);
        EXPECT_EQ(probe->type, c.type);
        probe->Destroy();
    }
}

TEST_F(ControlXrc, TextRulesOfXrc)
{
    ovxXrcProbe* probe = load("<Unit>a__b_c\\nd\\t\\\\x\\q</Unit>");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->unit, "a_b&c\nd\t\\x\\q");
    // A text that ends in one backslash keeps it (the toolkit's reader would read past the text).
    ovxXrcProbe* trailing = load("<Unit>ms\\</Unit><BITMAP_PATH>skins\\</BITMAP_PATH><Type>1</Type>");
    ASSERT_NE(trailing, nullptr);
    EXPECT_EQ(trailing->unit, "ms\\");
    EXPECT_EQ(trailing->imageFolder, "skins");
}

TEST_F(ControlXrc, ClassNamesCompareWithCase)
{
    EXPECT_EQ(load("", "ovxxrcprobe"), nullptr);
}

TEST(SkinText, NumbersReadTheCWay)
{
    struct Case
    {
        const char* text;
        bool ok;
        double value;
        std::size_t end;
    };
    const Case cases[] = {
        {"0.5", true, 0.5, 3},  {" \t-2.25e1z", true, -22.5, 9}, {".5", true, 0.5, 2},
        {"5.", true, 5.0, 2},   {"+7", true, 7.0, 2},             {"+-7", false, 0, 0},
        {"", false, 0, 0},      {"inf", false, 0, 0},             {"1,5", true, 1.0, 1},
        {"1e400", false, 0, 0},
    };
    for (const Case& c : cases)
    {
        double v = -1;
        std::size_t end = 0;
        EXPECT_EQ(ovxReadNumber(c.text, &v, &end), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
            EXPECT_EQ(end, c.end) << c.text;
        }
    }
}

TEST(SkinText, FormatsAreUsedOnlyWhenTheirConversionsFit)
{
    struct Case
    {
        const char* format;
        const char* conversions;
        const char* text;
    };
    const Case cases[] = {
        {"%.02f %s", "fs", "1.50 ms"},
        {"%5.1lf", "f", "  1.5 ms"},
        {"Level", "", "Level"},
        {"%% %.0f %s", "fs", "% 2 ms"},
        {"%s %.1f", "sf", "1.50 ms"},   // unit first: the default format instead
        {"%d %s", "?s", "1.50 ms"},
        {"%n", "?", "1.50 ms"},
        {"%.1f %s %s", "fss", "1.50 ms"},
        {"%", "?", "1.50 ms"},
        {"%*.*f", "?", "1.50 ms"},
        {"%F %s", "?s", "1.50 ms"},   // the toolkit's check knows no %F, %a or %A
        {"%a", "?", "1.50 ms"},
        {"%.1A %s", "?s", "1.50 ms"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ovxFormatConversions(c.format), c.conversions) << c.format;
        const wxString shown = ovxFormatValueText(c.format, 1.5, "ms");
        if (std::string(c.conversions) == "f")
            EXPECT_EQ(shown, "  1.5") << c.format;
        else
            EXPECT_EQ(shown, c.text) << c.format;
    }
    EXPECT_EQ(ovxFormatValueTip(ovxLiteralFormat("50% wet %s"), 3.0), "50% wet %s");
}

// The toolkit checks a format's arguments against its own reading of the format and, where they
// differ, stops the program. Every format of up to four characters of printf's own letters that
// is used as a format passes that check with its value and unit.
TEST(SkinText, EveryFormatUsedAsOnePassesTheToolkitsOwnCheck)
{
    static wxString failure;
    const wxAssertHandler_t previous = wxSetAssertHandler(
        [](const wxString&, int, const wxString&, const wxString& cond, const wxString&) { failure = cond; });
    const std::string letters = "%fFeEgGaAlsd .10-+#hL*";
    int used = 0;
    std::string first;
    for (std::size_t length = 1; length <= 4 && first.empty(); ++length)
    {
        std::vector<std::size_t> at(length, 0);
        for (bool more = true; more && first.empty();)
        {
            std::string format;
            for (const std::size_t i : at)
                format += letters[i];
            const std::string kinds = ovxFormatConversions(format);
            if (kinds == "f" || kinds == "fs")
            {
                ++used;
                failure.clear();
                ovxFormatValueText(format, 1.5, "ms");
                ovxFormatValueTip(format, 1.5);
                if (!failure.empty())
                    first = format;
            }
            std::size_t k = length;
            while (k > 0 && ++at[k - 1] == letters.size())
                at[--k] = 0;
            more = k > 0;
        }
    }
    wxSetAssertHandler(previous);
    EXPECT_EQ(first, "") << failure;
    EXPECT_GT(used, 1000);
}
} // namespace
