// The editor's parts of the skin that are no image family: context menus as XRC menu objects, and
// each module's skin ini file (display name and description, read by the module chooser and the
// documentation generator) with its logo picture.
#include "ovxSkinCompiler.h"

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
    const int W = 96, H = 64;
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
    ovxDrawText(cr, cat->title, ovxFontFace::SansBold, 7, 22, 48, ovxAlign::Centre, ink, 0.7, 0.5);
    // The name on up to two lines, in the space right of the pictogram.
    std::vector<std::string> lines;
    {
        std::istringstream words(shortName);
        std::string word, line;
        while (words >> word)
        {
            const std::string tried = line.empty() ? word : line + " " + word;
            if (!line.empty() && ovxTextWidth(tried, ovxFontFace::SansBold, 10, 0.5) > W - 44)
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
            lines[1] += " " + lines[2];
            lines.resize(2);
        }
    }
    const double px = lines.size() > 1 ? 10 : 11;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const double y = lines.size() == 1 ? 30 : 23 + 14 * static_cast<double>(i);
        ovxDrawText(cr, lines[i], ovxFontFace::SansBold, px, 40, y + 1, ovxAlign::Left, {0, 0, 0}, 0.7, 0.5);
        ovxDrawText(cr, lines[i], ovxFontFace::SansBold, px, 40, y, ovxAlign::Left, ink, 1.0, 0.5);
    }
    ovxSetColour(cr, {0, 0, 0}, 0.8);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, 0.5, 0.5, W - 1, H - 1);
    cairo_stroke(cr);
    img.writeJpeg(c.output(name + "_logo.jpg"));
}
