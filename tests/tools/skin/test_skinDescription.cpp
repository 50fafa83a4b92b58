// The skin description reader: statements, arguments and blocks, and every damaged text refused
// with its file and line instead of a crash.
#include "ovxSkinDescription.h"
#include "ovxSkinProps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{
// Feeds short literal texts to parseSkinText and checks either the tree it returns (keys,
// arguments, child order, line numbers) or that it throws ovxSkinError. The last test goes one
// layer up: parsed nodes are handed to ovxSkinProps together with a palette, and typed reads are
// checked for value, range and default. There finish() has to come after the reads, because it
// refuses whatever was not asked for. The tests share no state.
TEST(SkinDescription, ReadsStatementsArgumentsAndBlocks)
{
    const ovxSkinNode root = parseSkinText("# a comment\n"
                                           "palette { face #26272b; ink #EBE4D1 }\n"
                                           "knob 2 { size 48; label \"GAIN \\\"A\\\"\"; radius -0.5e-1 }\n"
                                           "decoration 2x { ticks 11 }\n",
                                           "t.skin");
    // The comment line makes no node, so the three blocks sit at 0, 1 and 2. The check is fatal
    // because the indexing below would run past a shorter list.
    ASSERT_EQ(root.children.size(), 3u);
    const ovxSkinNode& palette = root.children[0];
    EXPECT_EQ(palette.key, "palette");
    ASSERT_EQ(palette.children.size(), 2u);
    EXPECT_EQ(palette.children[0].args[0].kind, ovxSkinValue::Kind::Colour);
    EXPECT_EQ(palette.children[0].args[0].rgb, 0x26272bu);
    // Upper-case hex digits read the same as lower-case ones: #EBE4D1 gives 0xebe4d1.
    EXPECT_EQ(palette.children[1].args[0].rgb, 0xebe4d1u);

    const ovxSkinNode& knob = root.children[1];
    EXPECT_EQ(knob.line, 3);
    ASSERT_EQ(knob.args.size(), 1u);
    EXPECT_EQ(knob.args[0].kind, ovxSkinValue::Kind::Number);
    EXPECT_EQ(knob.args[0].number, 2.0);
    ASSERT_NE(knob.find("label"), nullptr);
    EXPECT_EQ(knob.find("label")->args[0].kind, ovxSkinValue::Kind::String);
    EXPECT_EQ(knob.find("label")->args[0].text, "GAIN \"A\"");
    // Sign, fraction and exponent in one number: -0.5e-1 is -0.05, which has no exact binary form,
    // hence the tolerant comparison.
    EXPECT_DOUBLE_EQ(knob.find("radius")->args[0].number, -0.05);
    EXPECT_EQ(knob.find("missing"), nullptr);

    // "2x" is not a number: a word.
    EXPECT_EQ(root.children[2].args[0].kind, ovxSkinValue::Kind::Word);
    EXPECT_EQ(root.children[2].args[0].text, "2x");
}

TEST(SkinDescription, CommentsNeedABlankAfterTheHash)
{
    // "#abc" is neither a colour (too short) nor a comment: refused, so a typo never hides text.
    EXPECT_THROW(parseSkinText("knob 1 { size #abc }", "t.skin"), ovxSkinError);
    // A line break counts as the blank, so the lone # on the second line is a comment as well.
    const ovxSkinNode root = parseSkinText("knob 1 { size 4 }  # trailing comment\n#\n", "t.skin");
    EXPECT_EQ(root.children.size(), 1u);
}

TEST(SkinDescription, DamagedTextsAreRefusedWithTheirLine)
{
    struct Case
    {
        const char* text;
        const char* line;   // "t.skin:N:" that the message must name
    };
    const Case cases[] = {
        {"knob 1 { label \"open }\n", "t.skin:1:"},
        {"knob 1 {\n size 4\n", "t.skin:3:"},
        {"knob 1 { size 4 }\n}\n", "t.skin:2:"},
        {"knob 1 {\n size #12345g }", "t.skin:2:"},
        {"{ size 4 }", "t.skin:1:"},
        {"\"text\" 4", "t.skin:1:"},
        {"knob 1 { size 4 ! }", "t.skin:1:"},
        {"knob 1 { label \"a\\", "t.skin:1:"},
    };
    for (const Case& c : cases)
    {
        try
        {
            parseSkinText(c.text, "t.skin");
            ADD_FAILURE() << "accepted: " << c.text;
        }
        catch (const ovxSkinError& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.line), std::string::npos) << e.what() << " for " << c.text;
        }
    }
}

TEST(SkinDescription, LimitsDepthSizeAndNulBytes)
{
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += "a {";
    EXPECT_THROW(parseSkinText(deep, "t.skin"), ovxSkinError);
    // The explicit length 9 carries the NUL and the two bytes after it; built from the bare
    // literal, the string would end at "knob 1".
    EXPECT_THROW(parseSkinText(std::string("knob 1\0 2", 9), "t.skin"), ovxSkinError);
    // 5u << 20 is 5242880 blanks. Blanks alone hold nothing malformed, so only the size can be
    // refused.
    EXPECT_THROW(parseSkinText(std::string(5u << 20, ' '), "t.skin"), ovxSkinError);
    EXPECT_THROW(parseSkinText("label \"" + std::string(5000, 'x') + "\"", "t.skin"), ovxSkinError);
    EXPECT_THROW(parseSkinFile("/nonexistent/skin.skin"), ovxSkinError);
}

// Mutations of a valid description (bytes replaced, dropped, doubled) are parsed or refused,
// never anything else. A fixed seed keeps the run the same everywhere.
TEST(SkinDescription, MutatedTextsAreParsedOrRefused)
{
    const std::string seed = "palette { face #26272b }\n"
                             "knob 2 { size 48; style skirt; label \"GAIN\" }\n"
                             "panel amp { size 750 128; knob IDS_GAIN { type 2; at 10 20 } }\n";
    const char alphabet[] = "{}\";#\n 0123456789abcdefx.-\\";
    // Must not be zero: the shifts and XORs below would then return zero for ever.
    uint32_t state = 12345;
    auto next = [&state]()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    int refused = 0;
    for (int round = 0; round < 3000; ++round)
    {
        std::string text = seed;
        const int edits = 1 + next() % 4;
        for (int e = 0; e < edits; ++e)
        {
            // The modulo never divides by zero: at most four edits are made, and the seed is far
            // longer than four bytes.
            const std::size_t at = next() % text.size();
            switch (next() % 3)
            {
            case 0:
                // The 1 taken off leaves out the literal's closing NUL, so a replacement is always
                // one of the written characters.
                text[at] = alphabet[next() % (sizeof alphabet - 1)];
                break;
            case 1:
                text.erase(at, 1);
                break;
            default:
                text.insert(at, 1, text[at]);
                break;
            }
        }
        try
        {
            parseSkinText(text, "m.skin");
        }
        catch (const ovxSkinError&)
        {
            ++refused;
        }
    }
    // Guards the test itself: if no mutation were refused, the loop would not have reached the
    // error paths.
    EXPECT_GT(refused, 0);
}

TEST(SkinProps, ReadsTypedValuesAndRefusesUnknownOrRepeatedKeys)
{
    ovxSkinPalette palette;
    // "warm" is defined through "amber", so the "led warm" read below has to follow two names to
    // reach #ffa62b.
    palette.add(parseSkinText("p { amber #ffa62b; warm amber }", "p.skin").children[0]);
    const ovxSkinNode root = parseSkinText("knob 1 { size 48 64; led warm; style cap; on yes; ticks 11 }", "k.skin");
    ovxSkinProps p(root.children[0], palette);
    int w = 0, h = 0;
    p.size("size", w, h, 1, 100);
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 64);
    const ovxRgb led = p.colour("led", {});
    EXPECT_EQ(led.hex(), "#ffa62b");
    EXPECT_EQ(p.word("style", "skirt", {"skirt", "cap"}), "cap");
    EXPECT_TRUE(p.flag("on", false));
    EXPECT_EQ(p.integer("ticks", 0, 0, 41), 11);
    EXPECT_EQ(p.integer("absent", 7, 0, 41), 7);
    // Passes only because all five keys in the text have been read by now. Asking for "absent"
    // does no harm.
    EXPECT_NO_THROW(p.finish());

    struct Bad
    {
        const char* text;
        const char* key;
    };
    const Bad bad[] = {
        {"k { ticks 50 }", "ticks"},   // out of range
        {"k { ticks 2.5 }", "ticks"},   // not whole
        {"k { ticks 1; ticks 2 }", "ticks"},   // given twice
        {"k { style round }", "style"},   // not an allowed word
        {"k { led nosuch }", "led"},   // not a colour
        {"k { on maybe }", "on"},   // not yes or no
        {"k { size 0 }", "size"},   // below range
    };
    for (const Bad& b : bad)
    {
        const ovxSkinNode n = parseSkinText(b.text, "b.skin");
        ovxSkinProps q(n.children[0], palette);
        const std::string key = b.key;
        // Only the read is expected to throw. Parsing and building q happen outside, so "ticks 1;
        // ticks 2" must pass the parser and be refused by the typed read.
        auto read = [&]()
        {
            int a = 0, c = 0;
            if (key == "ticks")
                q.integer("ticks", 0, 0, 41);
            else if (key == "style")
                q.word("style", "", {"skirt", "cap"});
            else if (key == "led")
                q.colour("led", {});
            else if (key == "on")
                q.flag("on", false);
            else
                q.size("size", a, c, 1, 10);
        };
        EXPECT_THROW(read(), ovxSkinError) << b.text;
    }

    // A property nobody asked for is a misspelling.
    const ovxSkinNode typo = parseSkinText("k { sise 4 }", "t.skin");
    ovxSkinProps t(typo.children[0], palette);
    EXPECT_THROW(t.finish(), ovxSkinError);
}
}   // namespace
