// Every module of this build's catalogue has a logo whose category caption and name are drawn
// inside their free areas: the caption clear of the colour stripe and within the logo, the name
// right of the pictogram and within the logo, the caption below the name. Modules join the check
// as the catalogue registers them.
#include "Snd3Catalogue.h"
#include "ovxSkinCompiler.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace
{
::testing::AssertionResult inside(const ovxLogoLine& line, const ovxLogoArea& area)
{
    // Edges are inclusive, so a line may touch its area's border: with a right limit of 90, a line
    // ending at 90 passes and one ending at 90.5 fails.
    if (line.left >= area.left && line.right <= area.right && line.top >= area.top && line.bottom <= area.bottom)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << line.text << "\" at " << line.px << " px covers (" << line.left
                                         << ", " << line.top << ")-(" << line.right << ", " << line.bottom
                                         << ") outside (" << area.left << ", " << area.top << ")-(" << area.right
                                         << ", " << area.bottom << ")";
}

class ModuleLogos : public ::testing::Test
{
protected:
    // Runs once before the suite's first test, because both tests lay out text and need the fonts
    // loaded by then. The initializer is a function static, so wxWidgets stays up until the
    // process exits rather than ending with this function.
    static void SetUpTestSuite()
    {
        static wxInitializer init;
        ovxSkinFontsInit(OVX_SKIN_FONT_DIR);
    }
};

TEST_F(ModuleLogos, EveryCatalogueModulesCaptionAndNameFitInsideTheirAreas)
{
    // The process id keeps test processes running at the same time from writing into, or deleting,
    // each other's folder.
    const fs::path out = fs::temp_directory_path() / ("ovx_logos_" + std::to_string(::getpid()));
    const std::string desc = std::string(OVX_TEST_SOURCE_DIR) + "/tools/skin/desc/";
    ovxSkinCompiler compiler(out.string());
    compiler.addDescription(parseSkinFile(desc + "base.skin"));
    compiler.addDescription(parseSkinFile(desc + "modules.skin"));
    compiler.compile("");
    // The checks below read the logos from the compiler object, not from the written files, so the
    // folder can go before an assertion gets a chance to end the test early.
    fs::remove_all(out);

    ovxModuleCoreList catalogue;
    snd3RegisterModules(catalogue);
    int checked = 0;
    for (const MODULE_CORE_INFO& entry : catalogue)
    {
        if (!entry.offered || entry.category == OVX_CATEGORY_REMOVED)
            continue;
        const std::string name = entry.name.ToStdString();
        SCOPED_TRACE(name);
        const auto logo = compiler.logos().find(name);
        // Must stop the test here, since the next lines dereference the iterator. Modules later in
        // the catalogue then stay unchecked until this one has a logo.
        ASSERT_NE(logo, compiler.logos().end()) << "no logo is described";
        EXPECT_TRUE(inside(logo->second.caption, ovxModuleLogo::kCaptionArea));
        // An empty name would let the loop below pass without checking a line.
        ASSERT_FALSE(logo->second.name.empty());
        EXPECT_LE(logo->second.name.size(), 2u);
        for (const ovxLogoLine& line : logo->second.name)
        {
            EXPECT_TRUE(inside(line, ovxModuleLogo::kNameArea));
            EXPECT_GE(line.px, 7.0) << "\"" << line.text << "\" shrunk too far to read";
        }
        ++checked;
    }
    // Without this, a catalogue that registers nothing, or only skipped entries, would pass.
    EXPECT_GT(checked, 0);
}

TEST_F(ModuleLogos, LongCaptionsAndNamesShrinkOrWrapAndTooLongOnesAreRefused)
{
    const struct
    {
        const char* caption;
        const char* name;
        // The expected number of name lines, matched exactly: "VIBRATO" has to stay on one line,
        // while "GLOWCREST PRE" has to break into two.
        std::size_t lines;
    } cases[] = {
        {"TOOL", "EQ 8", 1},          {"STOMP BOX", "VIBRATO", 1},      {"AMPLIFIER", "TORRENT", 1},
        {"EFFECT", "AMBIENCE", 1},    {"PREAMP", "GLOWCREST PRE", 2},   {"POWER AMP", "DISTORTION", 2},
        {"CABINET", "TWIN CABINET", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ovxModuleLogo logo = ovxLayOutModuleLogo(c.caption, c.name);
        EXPECT_TRUE(inside(logo.caption, ovxModuleLogo::kCaptionArea));
        ASSERT_EQ(logo.name.size(), c.lines);
        for (const ovxLogoLine& line : logo.name)
            EXPECT_TRUE(inside(line, ovxModuleLogo::kNameArea));
    }
    EXPECT_THROW(ovxLayOutModuleLogo("TOOL", "A NAME FAR TOO LONG FOR ANY LOGO AT ALL"), ovxSkinError);
    // A single word offers no space to wrap at, unlike the name above, so this covers refusal by
    // width alone.
    EXPECT_THROW(ovxLayOutModuleLogo("TOOL", "SUPERCALIFRAGILISTICEXPIALIDOCIOUS"), ovxSkinError);
    // The name is one letter here, so the refusal can only come from the caption.
    EXPECT_THROW(ovxLayOutModuleLogo("A CAPTION FAR TOO LONG FOR ANY LOGO AT ALL", "X"), ovxSkinError);
}
}  // namespace
