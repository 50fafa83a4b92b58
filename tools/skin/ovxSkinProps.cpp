/*
 * Turns the children of one parsed statement into checked values for the code that draws. The
 * typed readers go through take, which finds the child, refuses a duplicate or a nested block and
 * records its key; when the key is absent, the default stands without a range check. Colours may
 * be literals or names that an ovxSkinPalette has stored beforehand. Bad input ends in an
 * ovxSkinError that starts with the statement's where(). Callers ask for everything they know and
 * call finish last, because it compares the children with the keys recorded so far.
 */
#include "ovxSkinProps.h"

#include <cmath>
#include <cstdio>

std::string ovxRgb::hex() const
{
    auto byte = [](double v)
    {
        // Clamping comes before rounding, so each channel stays within two digits: 0.5 becomes
        // 127.5, rounds to 128 and prints as 80, while 1.7 prints as ff. That also makes the eight
        // bytes below enough for the hash, six digits and the terminator.
        const long b = std::lround(std::fmin(1.0, std::fmax(0.0, v)) * 255.0);
        return static_cast<unsigned>(b);
    };
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(r), byte(g), byte(b));
    return text;
}

void ovxSkinPalette::add(const ovxSkinNode& block)
{
    for (const ovxSkinNode& entry : block.children)
    {
        ovxRgb c;
        if (entry.args.size() != 1)
            throw ovxSkinError(entry.where() + ": a palette entry is a name and one colour");
        const ovxSkinValue& v = entry.args[0];
        if (v.kind == ovxSkinValue::Kind::Colour)
            c = ovxRgb::fromHex(v.rgb);
        else if (v.kind != ovxSkinValue::Kind::Word || !lookup(v.text, c))
            throw ovxSkinError(entry.where() + ": '" + v.text + "' is neither a colour nor a palette name");
        // Names resolve against what is stored so far, so an entry may refer to an earlier one but
        // not to a later one. The colour is copied: giving a name again replaces it without
        // changing entries that already used it.
        m_colours[entry.key] = c;
    }
}

bool ovxSkinPalette::lookup(const std::string& name, ovxRgb& out) const
{
    const auto it = m_colours.find(name);
    if (it == m_colours.end())
        return false;
    out = it->second;
    return true;
}

// Node and palette are held by reference, so both must outlive this object.
ovxSkinProps::ovxSkinProps(const ovxSkinNode& node, const ovxSkinPalette& palette) : m_node(node), m_palette(palette) {}

void ovxSkinProps::fail(const ovxSkinNode& at, const std::string& message) const
{
    throw ovxSkinError(at.where() + ": " + at.key + ": " + message);
}

bool ovxSkinProps::has(const std::string& key) const
{
    return m_node.find(key) != nullptr;
}

const ovxSkinNode* ovxSkinProps::take(const std::string& key)
{
    const ovxSkinNode* found = nullptr;
    for (const ovxSkinNode& c : m_node.children)
        if (c.key == key)
        {
            // The scan goes on after a match so that a second child with the same key is refused,
            // not silently ignored.
            if (found)
                fail(c, "given twice (first at line " + std::to_string(found->line) + ")");
            found = &c;
        }
    if (found)
    {
        m_taken.insert(key);
        if (!found->children.empty())
            fail(*found, "takes no block");
    }
    return found;
}

int ovxSkinProps::integer(const std::string& key, int def, int lo, int hi)
{
    const double d = number(key, def, lo, hi);
    // A default comes in as an int and is whole, so this can fail only for a key that is present,
    // and find has a node to report.
    if (d != std::floor(d))
        fail(*m_node.find(key), "must be a whole number");
    return static_cast<int>(d);
}

double ovxSkinProps::number(const std::string& key, double def, double lo, double hi)
{
    const ovxSkinNode* n = take(key);
    if (!n)
        return def;
    if (n->args.size() != 1 || n->args[0].kind != ovxSkinValue::Kind::Number)
        fail(*n, "takes one number");
    const double d = n->args[0].number;
    // Written as a negated test so that NaN, which fails both comparisons, is refused too.
    if (!(d >= lo && d <= hi))
        fail(*n, "must lie in " + std::to_string(lo) + " .. " + std::to_string(hi));
    return d;
}

void ovxSkinProps::size(const std::string& key, int& w, int& h, int lo, int hi)
{
    const ovxSkinNode* n = take(key);
    // An absent key leaves w and h as the caller set them, which is how defaults are passed in.
    if (!n)
        return;
    if (n->args.empty() || n->args.size() > 2)
        fail(*n, "takes one or two numbers");
    int v[2];
    for (std::size_t i = 0; i < n->args.size(); ++i)
    {
        const ovxSkinValue& a = n->args[i];
        if (a.kind != ovxSkinValue::Kind::Number || a.number != std::floor(a.number) || a.number < lo || a.number > hi)
            fail(*n, "sizes are whole numbers in " + std::to_string(lo) + " .. " + std::to_string(hi));
        v[i] = static_cast<int>(a.number);
    }
    w = v[0];
    h = n->args.size() == 2 ? v[1] : v[0];
}

void ovxSkinProps::pair(const std::string& key, double& a, double& b, double lo, double hi)
{
    const ovxSkinNode* n = take(key);
    if (!n)
        return;
    if (n->args.size() != 2 || n->args[0].kind != ovxSkinValue::Kind::Number ||
        n->args[1].kind != ovxSkinValue::Kind::Number)
        fail(*n, "takes two numbers");
    // Both numbers are checked before either is stored, so a and b change together or not at all.
    for (int i = 0; i < 2; ++i)
        if (!(n->args[i].number >= lo && n->args[i].number <= hi))
            fail(*n, "values must lie in " + std::to_string(lo) + " .. " + std::to_string(hi));
    a = n->args[0].number;
    b = n->args[1].number;
}

ovxRgb ovxSkinProps::colour(const std::string& key, const ovxRgb& def)
{
    const ovxSkinNode* n = take(key);
    if (!n)
        return def;
    if (n->args.size() != 1)
        fail(*n, "takes one colour");
    const ovxSkinValue& v = n->args[0];
    if (v.kind == ovxSkinValue::Kind::Colour)
        return ovxRgb::fromHex(v.rgb);
    ovxRgb c;
    if (v.kind == ovxSkinValue::Kind::Word && m_palette.lookup(v.text, c))
        return c;
    fail(*n, "'" + v.text + "' is neither a colour nor a palette name");
}

std::string ovxSkinProps::word(const std::string& key, const std::string& def, const std::set<std::string>& allowed)
{
    const ovxSkinNode* n = take(key);
    if (!n)
        return def;
    if (n->args.size() != 1 || n->args[0].kind != ovxSkinValue::Kind::Word)
        fail(*n, "takes one word");
    // An empty set accepts any word.
    if (!allowed.empty() && !allowed.count(n->args[0].text))
    {
        std::string list;
        for (const std::string& a : allowed)
            list += (list.empty() ? "" : ", ") + a;
        fail(*n, "'" + n->args[0].text + "' is not one of " + list);
    }
    return n->args[0].text;
}

std::string ovxSkinProps::text(const std::string& key, const std::string& def)
{
    const ovxSkinNode* n = take(key);
    if (!n)
        return def;
    if (n->args.size() != 1 || n->args[0].kind == ovxSkinValue::Kind::Colour)
        fail(*n, "takes one text");
    return n->args[0].text;
}

bool ovxSkinProps::flag(const std::string& key, bool def)
{
    const ovxSkinNode* n = take(key);
    if (!n)
        return def;
    // The bare key counts as yes.
    if (n->args.empty())
        return true;
    if (n->args.size() == 1)
    {
        const std::string& t = n->args[0].text;
        if (t == "1" || t == "yes" || t == "on" || t == "true")
            return true;
        if (t == "0" || t == "no" || t == "off" || t == "false")
            return false;
    }
    fail(*n, "takes yes or no");
}

std::vector<std::string> ovxSkinProps::raw(const std::string& key)
{
    // An absent key and a key without arguments both give an empty list; has tells them apart.
    std::vector<std::string> out;
    if (const ovxSkinNode* n = take(key))
        for (const ovxSkinValue& v : n->args)
            out.push_back(v.text);
    return out;
}

void ovxSkinProps::finish() const
{
    for (const ovxSkinNode& c : m_node.children)
        if (!m_taken.count(c.key))
            throw ovxSkinError(c.where() + ": '" + c.key + "' is not a property of " + m_node.key);
}
