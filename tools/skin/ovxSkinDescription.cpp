/*
 * Turns skin description text into a tree of ovxSkinNode by recursive descent, in one pass over
 * the bytes and with no separate token list. parseSkinFile loads the bytes and hands them to
 * parseSkinText, which checks them before a Parser walks them. parseBlock collects statements and
 * calls itself for a nested block, while readValue turns one key word or argument into a typed
 * value; both advance the shared position m_pos. A syntax error throws ovxSkinError, so a caller
 * gets a whole tree or none.
 */
#include "ovxSkinDescription.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
constexpr std::size_t kMaxText = 4u << 20;
// Bounds the recursion of parseBlock. The top level is depth 0, so 16 nested blocks pass and the
// 17th is refused.
constexpr int kMaxDepth = 16;
constexpr std::size_t kMaxString = 4096;

// Good for one parseRoot call, since the position is not rewound. It keeps a reference to the
// text, which must outlive it.
class Parser
{
public:
    Parser(const std::string& text, const std::string& file) : m_text(text), m_file(file) {}

    ovxSkinNode parseRoot()
    {
        ovxSkinNode root;
        root.file = m_file;
        root.line = 1;
        parseBlock(root, 0, false);
        return root;
    }

private:
    [[noreturn]] void fail(const std::string& message) const
    {
        throw ovxSkinError(m_file + ":" + std::to_string(m_line) + ": " + message);
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }

    // Skips blanks and comments, but not newlines (they end statements).
    void skipBlanks()
    {
        while (!atEnd())
        {
            const char c = peek();
            if (c == ' ' || c == '\t' || c == '\r')
                ++m_pos;
            else if (c == '#' && startsComment())
                while (!atEnd() && peek() != '\n')
                    ++m_pos;
            else
                break;
        }
    }

    // '#' followed by a blank or the end of the line; anything else after '#' must be a colour.
    bool startsComment() const
    {
        if (m_pos + 1 >= m_text.size())
            return true;
        const char next = m_text[m_pos + 1];
        return next == ' ' || next == '\t' || next == '\r' || next == '\n';
    }

    // Expects m_pos on the '#'. The character after the six digits must not continue a word, so
    // #1d1e21 passes but #1d1e21ff is refused rather than cut short.
    bool startsColour() const
    {
        if (m_pos + 7 > m_text.size())
            return false;
        for (std::size_t i = 1; i <= 6; ++i)
            if (!std::isxdigit(static_cast<unsigned char>(m_text[m_pos + i])))
                return false;
        if (m_pos + 7 == m_text.size())
            return true;
        const unsigned char after = static_cast<unsigned char>(m_text[m_pos + 7]);
        return !std::isalnum(after) && after != '_';
    }

    static bool isWordChar(char c)
    {
        // The cast matters: isalnum is undefined for the negative values a plain char can hold.
        const unsigned char u = static_cast<unsigned char>(c);
        return std::isalnum(u) || c == '_' || c == '.' || c == '-' || c == '/' || c == '@' || c == '+';
    }

    // Expects skipBlanks to have run, so a '#' seen here cannot start a comment. Leaves m_pos just
    // after the value.
    ovxSkinValue readValue()
    {
        ovxSkinValue v;
        const char c = peek();
        if (c == '"')
        {
            v.kind = ovxSkinValue::Kind::String;
            ++m_pos;
            while (true)
            {
                if (atEnd() || peek() == '\n')
                    fail("unterminated string");
                char ch = m_text[m_pos++];
                if (ch == '"')
                    break;
                if (ch == '\\')
                {
                    if (atEnd())
                        fail("unterminated string");
                    const char e = m_text[m_pos++];
                    ch = e == 'n' ? '\n' : e;
                }
                v.text.push_back(ch);
                if (v.text.size() > kMaxString)
                    fail("string longer than " + std::to_string(kMaxString) + " bytes");
            }
            return v;
        }
        if (c == '#')
        {
            if (!startsColour())
                fail("a colour is '#' and six hexadecimal digits");
            v.kind = ovxSkinValue::Kind::Colour;
            v.text = m_text.substr(m_pos, 7);
            v.rgb = static_cast<uint32_t>(std::strtoul(v.text.c_str() + 1, nullptr, 16));
            m_pos += 7;
            return v;
        }
        // Also guarantees that the word below has at least one character, so v.text[0] exists.
        if (!isWordChar(c))
            fail(std::string("unexpected character '") + c + "'");
        const std::size_t start = m_pos;
        while (!atEnd() && isWordChar(peek()))
            ++m_pos;
        v.text = m_text.substr(start, m_pos - start);
        if (v.text.size() > kMaxString)
            fail("word too long");
        // A number is a word that reads whole as one.
        const char first = v.text[0];
        if (std::isdigit(static_cast<unsigned char>(first)) || first == '-' || first == '+' || first == '.')
        {
            std::istringstream in(v.text);
            // Keeps '.' as the decimal point whatever the global locale is.
            in.imbue(std::locale::classic());
            double d = 0.0;
            // The whole word must be used up: 48 becomes a Number, while 2b leaves a character
            // over and stays a Word.
            if (in >> d && in.peek() == std::char_traits<char>::eof())
            {
                v.kind = ovxSkinValue::Kind::Number;
                v.number = d;
            }
        }
        return v;
    }

    // Reads statements until the end of text (top level) or a closing brace (inside a block).
    void parseBlock(ovxSkinNode& parent, int depth, bool inBraces)
    {
        if (depth > kMaxDepth)
            fail("blocks nested deeper than " + std::to_string(kMaxDepth));
        while (true)
        {
            skipBlanks();
            if (atEnd())
            {
                if (inBraces)
                    fail("block opened at line " + std::to_string(parent.line) + " is not closed");
                return;
            }
            const char c = peek();
            if (c == '\n')
            {
                ++m_line;
                ++m_pos;
                continue;
            }
            if (c == ';')
            {
                ++m_pos;
                continue;
            }
            if (c == '}')
            {
                if (!inBraces)
                    fail("'}' without an open block");
                ++m_pos;
                return;
            }
            if (c == '{')
                fail("a block needs a key word before '{'");

            ovxSkinNode node;
            node.file = m_file;
            // Taken before the arguments and block are read, so messages point at the key word's
            // line.
            node.line = m_line;
            const ovxSkinValue key = readValue();
            if (key.kind != ovxSkinValue::Kind::Word)
                fail("a statement starts with a key word, not '" + key.text + "'");
            node.key = key.text;
            while (true)
            {
                skipBlanks();
                const char d = peek();
                // The terminator is left in place for the outer loop, which counts the newline or
                // closes the block. In "{ ink #e9e3d2 }" the '}' thus ends both the statement and
                // its block.
                if (atEnd() || d == '\n' || d == ';' || d == '}')
                    break;
                if (d == '{')
                {
                    ++m_pos;
                    parseBlock(node, depth + 1, true);
                    // A block ends its statement, so text after the '}' on the same line starts a
                    // new one.
                    break;
                }
                node.args.push_back(readValue());
            }
            parent.children.push_back(std::move(node));
        }
    }

    const std::string& m_text;
    std::string m_file;
    std::size_t m_pos = 0;
    int m_line = 1;
};
}   // namespace

const ovxSkinNode* ovxSkinNode::find(const std::string& childKey) const
{
    // With duplicate keys the first wins; later ones are reached only by walking children. The
    // pointer refers into that vector, so changing it can invalidate the result.
    for (const ovxSkinNode& c : children)
        if (c.key == childKey)
            return &c;
    return nullptr;
}

std::string ovxSkinNode::where() const
{
    return file + ":" + std::to_string(line);
}

ovxSkinNode parseSkinText(const std::string& text, const std::string& fileName)
{
    if (text.size() > kMaxText)
        throw ovxSkinError(fileName + ": description larger than " + std::to_string(kMaxText) + " bytes");
    // peek() returns NUL for the end of the text, so a real one must not occur inside it.
    if (text.find('\0') != std::string::npos)
        throw ovxSkinError(fileName + ": description holds a NUL byte");
    Parser parser(text, fileName);
    return parser.parseRoot();
}

ovxSkinNode parseSkinFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ovxSkinError(path + ": cannot open the description");
    std::string text;
    char buffer[65536];
    // The last, short read fails but still delivers bytes, hence the gcount test. A 70000-byte
    // file gives 65536, then 4464, then 0, which ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Checked per chunk, so an oversized file is dropped early instead of being loaded whole.
        if (text.size() > kMaxText)
            throw ovxSkinError(path + ": description larger than " + std::to_string(kMaxText) + " bytes");
    }
    return parseSkinText(text, path);
}
