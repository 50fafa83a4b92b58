#pragma once
// The skin description language: a small tree of statements, read by the skin compiler.
//
//   # a comment runs from '#' followed by a blank to the end of the line
//   palette { face #1d1e21; ink #e9e3d2 }
//   knob 2 { size 48; led amber }
//   panel treblebooster {
//     knob IDS_GAIN { type 2; at 120 30; label "GAIN" }
//   }
//
// A statement is a key word, its arguments (words, numbers, "strings", #rrggbb colours) and
// an optional block of statements in braces; it ends at a newline, a ';' or its block.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct ovxSkinValue
{
    enum class Kind
    {
        Word,
        Number,
        String,
        Colour
    };
    Kind kind = Kind::Word;
    std::string text;   // the word or the string, or the spelling of a number or colour
    double number = 0.0;   // Number
    uint32_t rgb = 0;   // Colour, 0xRRGGBB
};

struct ovxSkinNode
{
    std::string key;
    std::vector<ovxSkinValue> args;
    std::vector<ovxSkinNode> children;
    std::string file;
    int line = 0;

    // The first child with this key, or null.
    const ovxSkinNode* find(const std::string& childKey) const;
    // "file:line" of this statement, for messages.
    std::string where() const;
};

// A description that cannot be compiled: the message names the file and line.
class ovxSkinError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Parses a whole description into a root node (key empty) whose children are its statements.
// Refuses unterminated strings and blocks, stray braces, bad colours, over-deep nesting and
// texts beyond a few megabytes with an ovxSkinError.
ovxSkinNode parseSkinText(const std::string& text, const std::string& fileName);

// Reads and parses a description file.
ovxSkinNode parseSkinFile(const std::string& path);
