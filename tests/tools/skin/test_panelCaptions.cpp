// The module panels as their skin descriptions print them: inside each group of controls every
// caption (a printed text, a control's label, a static text's label) names one thing once, so a
// group never shows the same word twice for two different controls.
#include "ovxSkinDescription.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// A caption is placed by its control's "at" point; what names the control or print that shows it,
// for the failure message.
struct Caption
{
    std::string text;
    double x, y;
    std::string what;
};

// Returns false and leaves a and b untouched when the key is absent or doesn't carry exactly two
// arguments.
bool pairOf(const ovxSkinNode& node, const char* key, double& a, double& b)
{
    const ovxSkinNode* at = node.find(key);
    if (!at || at->args.size() != 2)
        return false;
    a = at->args[0].number;
    b = at->args[1].number;
    return true;
}

// An absent key, several arguments or a value that isn't a string all give an empty text, which
// the caller treats as no caption.
std::string textOf(const ovxSkinNode& node, const char* key)
{
    const ovxSkinNode* n = node.find(key);
    return n && n->args.size() == 1 && n->args[0].kind == ovxSkinValue::Kind::String ? n->args[0].text : std::string();
}

TEST(PanelCaptions, NoGroupShowsOneCaptionTwice)
{
    int groups = 0;
    for (const fs::directory_entry& file : fs::directory_iterator(fs::path(OVX_TEST_SOURCE_DIR) / "tools/skin/desc/panels"))
    {
        if (file.path().extension() != ".skin")
            continue;
        const ovxSkinNode root = parseSkinFile(file.path().string());
        for (const ovxSkinNode& panel : root.children)
        {
            if (panel.key != "panel")
                continue;
            std::vector<Caption> captions;
            struct Box
            {
                std::string caption;
                double x, y, w, h;
            };
            // Groups and controls are siblings in the panel, not nested, so membership is worked
            // out from positions. Both lists are filled before any comparison, which makes the
            // order of statements in the file irrelevant.
            std::vector<Box> boxes;
            for (const ovxSkinNode& child : panel.children)
            {
                double x = 0, y = 0;
                if (child.key == "group" && !child.args.empty())
                {
                    double w = 0, h = 0;
                    // A group lacking a position or size has no area to test and is left out of
                    // the count too.
                    if (pairOf(child, "at", x, y) && pairOf(child, "size", w, h))
                        boxes.push_back({child.args[0].text, x, y, w, h});
                }
                else if (child.key == "text" && !child.args.empty() && pairOf(child, "at", x, y))
                    captions.push_back({child.args[0].text, x, y, "the print"});
                else if (pairOf(child, "at", x, y) && !child.args.empty())
                {
                    const std::string name = child.args[0].text;
                    for (const char* key : {"label", "SETLABEL"})
                        if (const std::string label = textOf(child, key); !label.empty() && label != " ")
                            captions.push_back({label, x, y, name});
                }
            }
            for (const Box& box : boxes)
            {
                ++groups;
                // Starts afresh for each box: two groups may both show "LEVEL", one group may not
                // show it twice.
                std::map<std::string, std::string> seen;
                for (const Caption& c : captions)
                {
                    // Left and top edges belong to the box, right and bottom don't. A box at x 40
                    // with width 120 takes a control at 159 but not one at 160, so adjoining boxes
                    // never share a caption.
                    if (c.x < box.x || c.x >= box.x + box.w || c.y < box.y || c.y >= box.y + box.h)
                        continue;
                    const auto [at, fresh] = seen.emplace(c.text, c.what);
                    // When the text is already there, emplace keeps the earlier entry, so the
                    // message names both owners.
                    EXPECT_TRUE(fresh) << file.path().filename().string() << ": group \"" << box.caption << "\" shows \""
                                       << c.text << "\" for " << at->second << " and for " << c.what;
                }
            }
        }
    }
    // Guards against passing on nothing, for instance if the descriptions stopped yielding group
    // boxes.
    EXPECT_GT(groups, 100);
}
}  // namespace
