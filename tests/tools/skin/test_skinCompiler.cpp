// The skin compiler: every family is written under the names and in the sizes the controls read,
// the same description gives the same bytes, panels become XRC objects whose texts survive the
// XRC reader, and descriptions the controls could not use are refused.
#include "ovxSkinCompiler.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const char* kPalette = "palette {\n"
                       "  face #26272b; well #0d0e10; ink #ebe4d1; inkDim #9d978a; accent #ffa62b\n"
                       "  accentDim #4a3518; green #62d36a; red #ff4b3a; knob #141517; knobCap #2e3034\n"
                       "  chrome #b8bcc3; capKey #3a3c41; lcd #e0a43c; meterFace #efe2bd; meterInk #1d1a16\n"
                       "}\n";

class SkinCompilerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static wxInitializer init;
        wxInitAllImageHandlers();
        ovxSkinFontsInit(OVX_SKIN_FONT_DIR);
    }

    fs::path dir(const std::string& name)
    {
        const fs::path d = fs::temp_directory_path() / ("ovx_skin_" + std::to_string(getpid()) + "_" + name);
        fs::remove_all(d);
        m_dirs.push_back(d);
        return d;
    }
    void TearDown() override
    {
        for (const fs::path& d : m_dirs)
            fs::remove_all(d);
    }

    static std::vector<std::string> compile(const fs::path& out, const std::string& text, const std::string& xrc = "")
    {
        ovxSkinCompiler c(out.string());
        c.addDescription(parseSkinText(std::string(kPalette) + text, "test.skin"));
        c.compile(xrc);
        return c.written();
    }

    static wxImage load(const fs::path& file)
    {
        wxImage image;
        wxLogNull quiet;
        image.LoadFile(file.string(), wxBITMAP_TYPE_ANY);
        return image;
    }

    std::vector<fs::path> m_dirs;
};

const char* kFamilies = "knob 2 { size 48 }\n"
                        "filmstrip 20 { frame 64; frames 10; arc accent; labelband 12 }\n"
                        "filmstrip 50 { frame 60 84; second yes; frames 5; topband 14; labelband 14 }\n"
                        "decoration 2x { size 64 }\n"
                        "button 84 { size 16; style led }\n"
                        "button 11 { size 64; style tile; icon stomp; label \"STOMP\" }\n"
                        "perspective 6 { size 16; icon tweak }\n"
                        "shape 100 { size 16; views 8 }\n"
                        "slider 1 { vertical 16 28; horizontal 9 4 }\n"
                        "progress 1 { size 100 8 }\n"
                        "progress 2 { size 8 60; segments 15 }\n"
                        "needle 1 { size 120 }\n"
                        "textdisplay 1 { width 180; rows 2 }\n"
                        "graph 0 { highlight 400 300; circle 9 }\n"
                        "dropdown 0 { size 200 20 }\n"
                        "splash splash.jpg { size 520 320 }\n"
                        "image no_logo.jpg { size 96 64 }\n";

TEST_F(SkinCompilerTest, WritesEveryFamilyUnderTheNamesAndSizesTheControlsRead)
{
    const fs::path out = dir("families");
    compile(out, kFamilies);
    struct Expect
    {
        const char* file;
        int w, h;
    };
    const Expect expected[] = {
        {"knob_rotate_2.png", 96, 96},
        {"knob_back_2.png", 48, 48},
        {"knob_overlay_2.png", 48, 48},
        {"knob_rotateshadow_2.png", 48, 48},
        {"knob_handle_min_2.png", 9, 9},
        {"knob_handle_max_2.png", 9, 9},
        {"filmstrip_20.png", 64, 640},
        {"filmstrip_50.png", 60, 420},
        {"filmstrip_50_b.png", 60, 84},
        {"filmstrip_2x_b.png", 64, 64},
        {"pushbutton_on_84.png", 16, 16},
        {"pushbutton_off_84.png", 16, 16},
        {"pushbutton_on_11.png", 64, 64},
        {"perspectivebutton_on_6.png", 64, 64},
        {"perspectivebutton_off_6.png", 64, 64},
        {"filmstrip_100.png", 16, 256},
        {"slider_1_top.png", 16, 28},
        {"slider_1_bottom.png", 16, 28},
        {"slider_1_h_top.png", 9, 4},
        {"slider_1_h_bottom.png", 9, 4},
        {"progress_min_1.png", 100, 8},
        {"progress_max_2.png", 8, 60},
        {"needle_layer0_1.png", 120, 120},
        {"needle_layer4_1.png", 120, 120},
        {"textdisplay_background_1.png", 180, 32},
        {"textdisplay_highlight_1.png", 180, 32},
        {"graph_highlight_0.jpg", 400, 300},
        {"graph_circle_0.jpg", 9, 9},
        {"graph_overlay_0.png", 200, 20},
        {"graph_icon_0.png", 10, 10},
        {"graph_icon_0b.png", 10, 7},
        {"graph_icon_0c.png", 10, 7},
        {"splash.jpg", 520, 320},
        {"no_logo.jpg", 96, 64},
    };
    for (const Expect& e : expected)
    {
        const wxImage image = load(out / e.file);
        ASSERT_TRUE(image.IsOk()) << e.file;
        EXPECT_EQ(image.GetWidth(), e.w) << e.file;
        EXPECT_EQ(image.GetHeight(), e.h) << e.file;
    }
}

TEST_F(SkinCompilerTest, LitImagesSitWhereTheControlsLookForThem)
{
    const fs::path out = dir("roles");
    compile(out, kFamilies);
    auto brightness = [](const wxImage& i, int x, int y)
    { return i.GetRed(x, y) + i.GetGreen(x, y) + i.GetBlue(x, y); };
    // A horizontal bar shows its max image over the filled part: that one is lit.
    const wxImage hMax = load(out / "progress_max_1.png"), hMin = load(out / "progress_min_1.png");
    EXPECT_GT(brightness(hMax, 2, 4), 2 * brightness(hMin, 2, 4));
    // A vertical bar grows its min image up from the bottom: that one is lit.
    const wxImage vMax = load(out / "progress_max_2.png"), vMin = load(out / "progress_min_2.png");
    EXPECT_GT(brightness(vMin, 4, 57), 2 * brightness(vMax, 4, 57));
    // The knob's handle is dark at the lower end and lit at the upper end.
    const wxImage hMinImg = load(out / "knob_handle_min_2.png"), hMaxImg = load(out / "knob_handle_max_2.png");
    EXPECT_GT(brightness(hMaxImg, 4, 4), 2 * brightness(hMinImg, 4, 4));
    // Film-strip frames leave their label band clear for the control's label.
    const wxImage strip = load(out / "filmstrip_20.png");
    ASSERT_TRUE(strip.HasAlpha());
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ(strip.GetAlpha(x, 62), 0) << x;
    // The needle's relief is opaque round the window and clear inside it.
    const wxImage relief = load(out / "needle_layer3_1.png");
    EXPECT_EQ(relief.GetAlpha(60, 50), 0);
    EXPECT_EQ(relief.GetAlpha(60, 110), 255);
    // Perspective views: the second half of the strip is the pressed set.
    const wxImage views = load(out / "filmstrip_100.png");
    EXPECT_GT(views.GetAlpha(8, 8), 0);
    EXPECT_GT(views.GetAlpha(8, 8 + 128), 0);
}

TEST_F(SkinCompilerTest, TheSameDescriptionGivesTheSameBytes)
{
    const fs::path a = dir("a"), b = dir("b");
    const std::vector<std::string> first = compile(a, kFamilies);
    const std::vector<std::string> second = compile(b, kFamilies);
    ASSERT_EQ(first, second);
    for (const std::string& f : first)
    {
        std::ifstream fa(a / f, std::ios::binary), fb(b / f, std::ios::binary);
        const std::string ba((std::istreambuf_iterator<char>(fa)), {}), bb((std::istreambuf_iterator<char>(fb)), {});
        EXPECT_FALSE(ba.empty()) << f;
        EXPECT_EQ(ba, bb) << f;
    }
}

std::map<std::string, std::string> properties(const wxXmlNode* object)
{
    std::map<std::string, std::string> props;
    for (const wxXmlNode* p = object->GetChildren(); p; p = p->GetNext())
        if (p->GetName() != "object")
            props[p->GetName().ToStdString()] = p->GetNodeContent().ToStdString();
    return props;
}

TEST_F(SkinCompilerTest, PanelsBecomeXrcObjectsAndFacePictures)
{
    const fs::path out = dir("panel");
    compile(out,
            std::string(kFamilies) + "panel drive { size 300 100; title \"DRIVE\"\n"
                                     "  knob IDS_GAIN { type 2; at 20 30; label \"GAIN\"; fMin 10; fMax 0; fValue 2.5\n"
                                     "                  midiAware yes; ovxToolTip \"Gain: %.1f\\nDouble click\" }\n"
                                     "  statictext IDS_SAY { at 100 10; size 80 14; SETLABEL \"A_B\\\\C\" }\n"
                                     "  needle IDS_NEEDLE_1 { type 1; at 150 0; fMax 1 }\n"
                                     "  button IDS_BRIGHT { type 84; at 250 40; STICKY no; Group 2 }\n"
                                     "}\n",
            "test.xrc");
    wxXmlDocument doc;
    ASSERT_TRUE(doc.Load((out / "test.xrc").string()));
    const wxXmlNode* panel = doc.GetRoot()->GetChildren();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetAttribute("class"), "wxPanel");
    EXPECT_EQ(panel->GetAttribute("name"), "IDS_DRIVE_GUI");
    std::map<std::string, std::map<std::string, std::string>> byName;
    std::map<std::string, std::string> classOf;
    for (const wxXmlNode* o = panel->GetChildren(); o; o = o->GetNext())
        if (o->GetName() == "object")
        {
            byName[o->GetAttribute("name").ToStdString()] = properties(o);
            classOf[o->GetAttribute("name").ToStdString()] = o->GetAttribute("class").ToStdString();
        }
    ASSERT_EQ(byName.size(), 4u);
    EXPECT_EQ(classOf["IDS_GAIN"], "ovxKnob");
    auto& gain = byName["IDS_GAIN"];
    EXPECT_EQ(gain["pos"], "20,30");
    EXPECT_EQ(gain["size"], "48,48");
    EXPECT_EQ(gain["BITMAP_PATH"], "skins");
    EXPECT_EQ(gain["Type"], "2");
    EXPECT_EQ(gain["fMin"], "10");
    EXPECT_EQ(gain["fMax"], "0");
    EXPECT_EQ(gain["midiAware"], "1");
    // The XRC reader turns "\n" back into a line break.
    EXPECT_EQ(gain["ovxToolTip"], "Gain: %.1f\\nDouble click");
    EXPECT_EQ(gain["fg"], "#ebe4d1");
    // Underscores doubled and backslashes escaped, so the reader gives back "A_B\C".
    EXPECT_EQ(classOf["IDS_SAY"], "ovxStaticText");
    EXPECT_EQ(byName["IDS_SAY"]["SETLABEL"], "A__B\\\\C");
    EXPECT_EQ(byName["IDS_SAY"].count("BITMAP_PATH"), 0u);
    // The needle takes the geometry its face was drawn for.
    EXPECT_EQ(byName["IDS_NEEDLE_1"]["needlex"], "60");
    EXPECT_EQ(byName["IDS_NEEDLE_1"]["fMinAngle"], "-40");
    EXPECT_EQ(byName["IDS_BRIGHT"]["STICKY"], "0");
    EXPECT_EQ(byName["IDS_BRIGHT"]["Group"], "2");

    const wxImage face = load(out / "drive_background.jpg");
    ASSERT_TRUE(face.IsOk());
    EXPECT_EQ(face.GetWidth(), 300);
    EXPECT_EQ(face.GetHeight(), 100);
}

TEST_F(SkinCompilerTest, RefusesDescriptionsTheControlsCouldNotUse)
{
    const char* bad[] = {
        "panel p { knob IDS_A { type 9; at 0 0 } }",   // no such family
        "knob 2 { size 48 }\npanel p { knob IDS_A { type 2 } }",   // no place
        "knob 2 { size 48 }\npanel p { knob IDS_A { type 2; at 0 0; ovxToolTip \"%s\" } }",   // format
        "knob 2 { size 48 }\npanel p { knob IDS_A { type 2; at 0 0; ovxToolTip \"%f %f\" } }",
        "knob 2 { size 48 }\npanel p { knob IDS_A { type 2; at 0 0; ValuePrintf \"%n\" } }",
        "knob 2 { size 48 }\npanel p { knob IDS_A { type 2; at 0 0; Label \"x\" } }",   // not a knob property
        "filmstrip 20 { frame 64; frames 4 }\npanel p { filmstrip2 IDS_A { type 20; at 0 0 } }",
        "knob 2 { size 48 }\nknob 2 { size 36 }",   // described twice
        "decoration 2 { size 64 }",   // family name without x
        "gadget 3 { }",   // unknown statement
        "knob 2 { size 48; colour red }",   // misspelt property
        "knob 2 { size 48; body nosuch }",   // unknown colour
        "button 3 { icon nosuch }",   // unknown icon
        "filmstrip 20 { frame 60 84 }",   // first class needs square frames
        "image ../escape.png { size 4 }",   // file outside the folder
        "knob 2 { use missing }",   // unknown template
    };
    int i = 0;
    for (const char* text : bad)
    {
        const fs::path out = dir("bad" + std::to_string(i++));
        EXPECT_THROW(compile(out, text), ovxSkinError) << text;
    }
}

TEST_F(SkinCompilerTest, TemplatesLayTheirPropertiesUnderTheStatementsOwn)
{
    const fs::path out = dir("template");
    // The statement's own size wins over the template's; the template's style is taken.
    compile(out, "template small { size 20; style cap }\nknob 7 { use small; size 30 }\n");
    const wxImage rot = load(out / "knob_rotate_7.png");
    EXPECT_EQ(rot.GetWidth(), 60);
}
// Module panels: templates inside a panel, groups, the category's accent, a panel described like
// another with some of its statements left out, a face that shares another panel's XRC object, and
// the panel list the gallery reads.
TEST_F(SkinCompilerTest, PanelsListTheirControlsAndCanStartFromAnother)
{
    const fs::path out = dir("panels");
    ovxSkinCompiler c(out.string());
    c.addDescription(parseSkinText(std::string(kPalette) + kFamilies +
                                       "template live { midiAware yes }\n"
                                       "panel delay { size 300 100; accent #5b9bd5; ears yes; title \"DELAY\"\n"
                                       "  group \"TIME\" { at 40 30; size 120 64 }\n"
                                       "  knob IDS_TIME { use live; type 2; at 50 40; label \"TIME\" }\n"
                                       "  knob IDS_FEEDBACK { type 2; at 100 40; label \"FEEDBACK\" }\n"
                                       "  text \"MONO\" { at 200 20 }\n"
                                       "}\n"
                                       "panel delay2 { like delay; without IDS_FEEDBACK \"MONO\"; title \"DELAY 2\"\n"
                                       "  button IDS_SYNC { type 84; at 200 40; label \"SYNC\" }\n"
                                       "}\n"
                                       "panel delay_wide { xrc IDS_DELAY_GUI; xrcobject no; size 400 100\n"
                                       "  knob IDS_TIME { type 2; at 80 40 }\n"
                                       "}\n",
                                   "test.skin"));
    c.compile("test.xrc");

    ASSERT_EQ(c.panels().size(), 3u);
    const ovxSkinPanel& delay = c.panels()[0];
    EXPECT_EQ(delay.xrcName, "IDS_DELAY_GUI");
    EXPECT_EQ(delay.background, "delay_background.jpg");
    EXPECT_EQ(delay.controls, (std::vector<std::string>{"IDS_TIME", "IDS_FEEDBACK"}));
    EXPECT_TRUE(delay.ownsXrcObject);
    const ovxSkinPanel& delay2 = c.panels()[1];
    EXPECT_EQ(delay2.xrcName, "IDS_DELAY2_GUI");
    EXPECT_EQ(delay2.controls, (std::vector<std::string>{"IDS_TIME", "IDS_SYNC"}));
    const ovxSkinPanel& wide = c.panels()[2];
    EXPECT_FALSE(wide.ownsXrcObject);
    EXPECT_EQ(wide.background, "delay_wide_background.jpg");
    EXPECT_EQ(wide.width, 400);

    // Two XRC objects: the shared face adds none.
    wxXmlDocument doc;
    ASSERT_TRUE(doc.Load((out / "test.xrc").string()));
    std::map<std::string, std::map<std::string, std::map<std::string, std::string>>> objects;
    for (const wxXmlNode* panel = doc.GetRoot()->GetChildren(); panel; panel = panel->GetNext())
        for (const wxXmlNode* o = panel->GetChildren(); o; o = o->GetNext())
            if (o->GetName() == "object")
                objects[panel->GetAttribute("name").ToStdString()][o->GetAttribute("name").ToStdString()] =
                    properties(o);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects["IDS_DELAY_GUI"]["IDS_TIME"]["midiAware"], "1");   // the template inside the panel
    EXPECT_EQ(objects["IDS_DELAY_GUI"]["IDS_FEEDBACK"].count("midiAware"), 0u);
    EXPECT_EQ(objects["IDS_DELAY2_GUI"].size(), 2u);
    EXPECT_EQ(objects["IDS_DELAY2_GUI"]["IDS_TIME"]["pos"], "50,40");

    // The ears carry the accent colour (a blue, darkened); the face between them stays the metal.
    const wxImage face = load(out / "delay_background.jpg");
    ASSERT_TRUE(face.IsOk());
    const int earX = 12, earY = 60;
    EXPECT_GT(face.GetBlue(earX, earY), face.GetRed(earX, earY) + 12);
    const int midX = 250, midY = 90;
    EXPECT_LT(std::abs(face.GetBlue(midX, midY) - face.GetRed(midX, midY)), 24);
    EXPECT_TRUE(fs::exists(out / "delay2_background.jpg"));
    EXPECT_TRUE(fs::exists(out / "delay_wide_background.jpg"));
}

// A module's own panel is titled with the module's name, the name its chooser tile shows, in
// capitals; a title of its own is refused, and so is a title that would run into a control, a
// print or off the face. The split section's panels name its parts with titles of their own.
TEST_F(SkinCompilerTest, AModulesPanelIsTitledWithTheModulesName)
{
    const std::string modules =
        std::string(kPalette) + kFamilies + "palette { catEffects #5b9bd5; catTools #8a8f98 }\n" +
        "module fx_echo { category effects; name \"Tape Echo+\"; short \"ECHO\"; description \"An echo.\" }\n"
        "module utl_splitter_merge { category routing; name \"Splitter and Merge\"; short \"SPLIT\";"
        " description \"Splits and merges.\" }\n";
    const fs::path out = dir("titles");
    ovxSkinCompiler c(out.string());
    c.addDescription(parseSkinText(modules + "panel fx_echo { size 750 128; knob IDS_TIME { type 2; at 300 40 } }\n" +
                                       "panel utl_splitter_merge { size 750 64; title \"MERGE\" }\n" +
                                       "panel chainheader { size 750 128; title \"HEADER\" }\n",
                                   "test.skin"));
    c.compile("");
    ASSERT_EQ(c.panels().size(), 3u);
    EXPECT_EQ(c.panels()[0].title, "TAPE ECHO+");
    EXPECT_EQ(c.panels()[1].title, "MERGE");
    EXPECT_EQ(c.panels()[2].title, "HEADER");

    const std::string refused[] = {
        modules + "panel fx_echo { size 750 128; title \"ECHO\" }\n",                        // a title of its own
        modules + "panel fx_echo { size 750 128; knob IDS_TIME { type 2; at 80 2 } }\n",      // into a control
        modules + "panel fx_echo { size 750 128; text \"TIME\" { at 100 16; px 8 } }\n",     // into a print
        modules + "panel fx_echo { size 120 64 }\n",                                          // off the face
    };
    int i = 0;
    for (const std::string& text : refused)
    {
        const fs::path bad = dir("badtitle" + std::to_string(i++));
        EXPECT_THROW(compile(bad, text.substr(std::string(kPalette).size())), ovxSkinError) << text;
    }
}

TEST_F(SkinCompilerTest, RefusesPanelDescriptionsThatNameNothing)
{
    const std::string base = std::string("knob 2 { size 48 }\n") +
                             "panel a { size 200 80; knob IDS_A { type 2; at 0 0 }; text \"T\" { at 60 10 } }\n";
    const std::string bad[] = {
        base + "panel b { like nosuch }",   // no such panel
        base + "panel b { like a; without IDS_B }",   // nothing called that
        base + "panel b { without IDS_A }",   // without needs like
        base + "panel b { like a }\npanel c { like b }",   // a chain of likes
        base + "panel b { size 200 80; group \"G\" { at 0 0 } }",   // group without size
        base + "panel b { size 200 80; group G H { at 0 0; size 10 10 } }",   // group takes one caption
    };
    int i = 0;
    for (const std::string& text : bad)
    {
        const fs::path out = dir("badpanel" + std::to_string(i++));
        EXPECT_THROW(compile(out, text), ovxSkinError) << text;
    }
}
}   // namespace
