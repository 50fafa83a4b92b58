// The editor's parts of the skin that are no image family: context menus as XRC menu objects, and
// each module's skin ini file (display name and description, read by the module chooser and the
// documentation generator) with its logo picture.
#include "ovxSkinCompiler.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace
{
// A menu label through the XRC text rules: '_' would mark a mnemonic.
std::string menuLabel(const std::string& s)
{
    std::string out;
    for (const char ch : s)
        out += ch == '_' ? std::string("__") : std::string(1, ch);
    return ovxSkinXmlEscape(out);
}

// The letter spacing of the logos' texts.
constexpr double kLogoSpacing = 0.5;

struct Category
{
    const char* word;
    const char* icon;
    const char* colour;   // palette colour
    const char* title;
};

const Category kCategories[] = {
    {"preamps", "preamp", "catPreamps", "PREAMP"},     {"effects", "effects", "catEffects", "EFFECT"},
    {"poweramps", "poweramp", "catPoweramps", "POWER AMP"}, {"speakers", "speaker", "catSpeakers", "CABINET"},
    {"amps", "amp", "catAmps", "AMPLIFIER"},           {"stompboxes", "stomp", "catStomp", "STOMP BOX"},
    {"tools", "tools", "catTools", "TOOL"},            {"routing", "list", "catTools", "ROUTING"},
};

std::string plainText(const ovxSkinNode& at, const std::string& key, const std::string& text)
{
    // One ini line: no line breaks, and an equals sign would end the key early only before it, so
    // it is allowed in the value.
    if (text.find('\n') != std::string::npos || text.find('\r') != std::string::npos)
        throw ovxSkinError(at.where() + ": " + key + " must be one line");
    return text;
}
}   // namespace

std::string ovxRenderMenu(ovxSkinCompiler&, ovxSkinProps& p, const std::string& name)
{
    std::ostringstream xrc;
    xrc << "  <object class=\"wxMenu\" name=\"" << ovxSkinXmlEscape(name) << "\">\n";
    int items = 0;
    for (const ovxSkinNode& child : p.node().children)
    {
        if (child.key == "separator")
        {
            if (!child.args.empty() || !child.children.empty())
                throw ovxSkinError(child.where() + ": separator takes nothing");
            xrc << "    <object class=\"separator\"/>\n";
            continue;
        }
        if (child.key != "item" && child.key != "check")
            throw ovxSkinError(child.where() + ": a menu holds item, check and separator");
        if (child.args.size() != 2 || child.args[0].kind != ovxSkinValue::Kind::Word ||
            child.args[1].kind != ovxSkinValue::Kind::String || !child.children.empty())
            throw ovxSkinError(child.where() + ": " + child.key + " takes an XRC name and a \"label\"");
        xrc << "    <object class=\"wxMenuItem\" name=\"" << ovxSkinXmlEscape(child.args[0].text) << "\">\n";
        xrc << "      <label>" << menuLabel(child.args[1].text) << "</label>\n";
        if (child.key == "check")
            xrc << "      <checkable>1</checkable>\n";
        xrc << "    </object>\n";
        ++items;
    }
    if (items == 0)
        throw ovxSkinError(p.node().where() + ": menu " + name + " has no item");
    for (const char* key : {"item", "check", "separator"})
        p.markUsed(key);
    xrc << "  </object>\n";
    return xrc.str();
}

void ovxRenderModule(ovxSkinCompiler& c, ovxSkinProps& p, const std::string& name)
{
    std::vector<std::string> words;
    for (const Category& k : kCategories)
        words.emplace_back(k.word);
    const std::string category = p.word("category", "", std::set<std::string>(words.begin(), words.end()));
    if (category.empty())
        throw ovxSkinError(p.node().where() + ": module " + name + " needs a category");
    const std::string display = plainText(p.node(), "name", p.text("name", ""));
    const std::string description = plainText(p.node(), "description", p.text("description", ""));
    const std::string shortName = p.text("short", display);
    if (display.empty() || description.empty())
        throw ovxSkinError(p.node().where() + ": module " + name + " needs a name and a description");
    const Category* cat = nullptr;
    for (const Category& k : kCategories)
        if (category == k.word)
            cat = &k;
    c.registerModuleName(name, {display, category});

    // The skin ini file, UTF-8 with its byte-order mark, lines ending in CR LF.
    {
        const std::string path = c.output(name + ".ini");
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "\xEF\xBB\xBF";
        out << "[" << name << "]\r\n";
        out << "Module name = " << display << "\r\n";
        out << "Description = " << description << "\r\n";
        out.flush();
        if (!out)
            throw ovxSkinError("cannot write " + path);
    }

    // The logo: the category's colour and pictogram beside the module's short name.
    const int W = ovxModuleLogo::kWidth, H = ovxModuleLogo::kHeight;
    ovxModuleLogo logo;
    try
    {
        logo = ovxLayOutModuleLogo(cat->title, shortName);
    }
    catch (const ovxSkinError& e)
    {
        throw ovxSkinError(p.node().where() + ": " + e.what() + " (give the module a shorter \"short\")");
    }
    c.registerLogo(name, logo);
    ovxSkinCanvas img(W, H, true);
    cairo_t* cr = img.cr();
    ovxDrawRackFace(img, c.palette(), ovxSkinSeed(name), false);
    const ovxRgb accent = ovxPaletteColour(c.palette(), cat->colour);
    const ovxRgb ink = ovxPaletteColour(c.palette(), "ink");
    ovxSetGradient(cr, cairo_pattern_create_linear(0, 0, 0, H),
                   {ovxStopOf(0, accent, 0.30), ovxStopOf(0.55, accent, 0.08), ovxStopOf(1, accent, 0.0)});
    cairo_paint(cr);
    ovxSetColour(cr, accent);
    cairo_rectangle(cr, 0, 0, 4, H);
    cairo_fill(cr);
    ovxDrawIcon(cr, cat->icon, 22, 24, 26, accent, 1.0);
    const ovxLogoLine& caption = logo.caption;
    ovxDrawText(cr, caption.text, ovxFontFace::SansBold, caption.px, caption.x, caption.y, caption.align, ink, 0.7,
                kLogoSpacing);
    for (const ovxLogoLine& line : logo.name)
    {
        ovxDrawText(cr, line.text, ovxFontFace::SansBold, line.px, line.x, line.y + 1, line.align, {0, 0, 0}, 0.7,
                    kLogoSpacing);
        ovxDrawText(cr, line.text, ovxFontFace::SansBold, line.px, line.x, line.y, line.align, ink, 1.0, kLogoSpacing);
    }
    ovxSetColour(cr, {0, 0, 0}, 0.8);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, 0.5, 0.5, W - 1, H - 1);
    cairo_stroke(cr);
    img.writeJpeg(c.output(name + "_logo.jpg"));
}

namespace
{
// A line's box: its width from the font, its height from the capitals centred on y (0.729 em in
// DejaVu Sans) with the descenders below (0.236 em).
ovxLogoLine logoLine(const std::string& text, double px, double x, double y, ovxAlign align)
{
    ovxLogoLine line{text, px, x, y, align};
    const double w = ovxTextWidth(text, ovxFontFace::SansBold, px, kLogoSpacing);
    line.left = align == ovxAlign::Centre ? x - w / 2 : align == ovxAlign::Right ? x - w : x;
    line.right = line.left + w;
    line.top = y - 0.729 * px / 2;
    line.bottom = y + 0.729 * px / 2 + 0.236 * px;
    return line;
}

// The largest size up to `px`, in steps of a quarter pixel, at which every line is at most `width`
// wide; 0 when the lines would need less than `least` pixels.
double fittingSize(const std::vector<std::string>& lines, double px, double least, double width)
{
    for (; px >= least; px -= 0.25)
    {
        bool fits = true;
        for (const std::string& line : lines)
            fits = fits && ovxTextWidth(line, ovxFontFace::SansBold, px, kLogoSpacing) <= width;
        if (fits)
            return px;
    }
    return 0;
}

ovxSkinError tooLong(const std::string& text)
{
    return ovxSkinError("\"" + text + "\" does not fit on a module logo at a readable size");
}
}  // namespace

ovxModuleLogo ovxLayOutModuleLogo(const std::string& caption, const std::string& shortName)
{
    ovxModuleLogo logo;
    // The caption centred under the pictogram, moved right as far as a long one needs to clear the
    // colour stripe, and shrunk only when even the whole band is too narrow.
    const ovxLogoArea& band = ovxModuleLogo::kCaptionArea;
    const double captionPx = fittingSize({caption}, 7, 5, band.right - band.left);
    if (captionPx == 0)
        throw tooLong(caption);
    const double captionWidth = ovxTextWidth(caption, ovxFontFace::SansBold, captionPx, kLogoSpacing);
    logo.caption = logoLine(caption, captionPx, std::max(22.0, band.left + captionWidth / 2), 48, ovxAlign::Centre);

    // The name on up to two lines, broken between words, shrunk until its longest line fits.
    const ovxLogoArea& area = ovxModuleLogo::kNameArea;
    const double width = area.right - area.left;
    std::vector<std::string> lines;
    {
        std::istringstream words(shortName);
        std::string word, line;
        while (words >> word)
        {
            const std::string tried = line.empty() ? word : line + " " + word;
            if (!line.empty() && ovxTextWidth(tried, ovxFontFace::SansBold, 10, kLogoSpacing) > width)
            {
                lines.push_back(line);
                line = word;
            }
            else
                line = tried;
        }
        if (!line.empty())
            lines.push_back(line);
        if (lines.size() > 2)
        {
            for (std::size_t i = 2; i < lines.size(); ++i)
                lines[1] += " " + lines[i];
            lines.resize(2);
        }
    }
    double px = fittingSize(lines, lines.size() > 1 ? 10 : 11, 7, width);
    // One word too long for a line is hyphenated across two.
    if (px == 0 && lines.size() == 1 && lines[0].find(' ') == std::string::npos && lines[0].size() > 3)
    {
        const std::string word = lines[0];
        const std::size_t half = (word.size() + 1) / 2;
        lines = {word.substr(0, half) + "-", word.substr(half)};
        px = fittingSize(lines, 10, 7, width);
    }
    if (px == 0)
        throw tooLong(shortName);
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        const double y = lines.size() == 1 ? 30 : 23 + 14 * static_cast<double>(i);
        logo.name.push_back(logoLine(lines[i], px, area.left, y, ovxAlign::Left));
    }
    return logo;
}

