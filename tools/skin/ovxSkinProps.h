#pragma once
// Typed reading of one statement's block: each property is read at most once, checked against
// its range, and any property nobody read is an error, so a misspelt key never goes unnoticed.

#include "ovxSkinDescription.h"

#include <map>
#include <set>
#include <string>
#include <vector>

struct ovxRgb
{
    double r = 0.0, g = 0.0, b = 0.0;   // 0..1
    static ovxRgb fromHex(uint32_t rgb)
    {
        return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
    }
    ovxRgb mix(const ovxRgb& o, double t) const { return {r + (o.r - r) * t, g + (o.g - g) * t, b + (o.b - b) * t}; }
    ovxRgb scaled(double k) const { return {r * k, g * k, b * k}; }
    std::string hex() const;   // "#rrggbb"
};

// Named colours of the description's palette blocks.
class ovxSkinPalette
{
public:
    void add(const ovxSkinNode& paletteBlock);
    bool lookup(const std::string& name, ovxRgb& out) const;

private:
    std::map<std::string, ovxRgb> m_colours;
};

class ovxSkinProps
{
public:
    ovxSkinProps(const ovxSkinNode& node, const ovxSkinPalette& palette);

    bool has(const std::string& key) const;
    int integer(const std::string& key, int def, int lo, int hi);
    double number(const std::string& key, double def, double lo, double hi);
    // "size 48" gives 48 x 48; "size 48 64" gives 48 x 64.
    void size(const std::string& key, int& w, int& h, int lo, int hi);
    // Two numbers, both required when the key is present.
    void pair(const std::string& key, double& a, double& b, double lo, double hi);
    ovxRgb colour(const std::string& key, const ovxRgb& def);
    std::string word(const std::string& key, const std::string& def, const std::set<std::string>& allowed);
    std::string text(const std::string& key, const std::string& def);
    bool flag(const std::string& key, bool def);
    // Every argument of the statement as text (for pass-through values).
    std::vector<std::string> raw(const std::string& key);

    // Marks statements that the caller walks itself (several children with one key).
    void markUsed(const std::string& key) { m_taken.insert(key); }

    // Throws for every property that no reader asked for.
    void finish() const;

    const ovxSkinNode& node() const { return m_node; }
    const ovxSkinPalette& palette() const { return m_palette; }

private:
    const ovxSkinNode* take(const std::string& key);
    [[noreturn]] void fail(const ovxSkinNode& at, const std::string& message) const;

    const ovxSkinNode& m_node;
    const ovxSkinPalette& m_palette;
    std::set<std::string> m_taken;
};
