// Panels: a face picture with its engraved labels and the XRC object that places the controls
// on it. A panel is described once; picture and XRC come from the same description, so a label
// can never drift away from its control.
#include "ovxSkinCompiler.h"

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace
{
// One row of the table that maps a control keyword in a panel description to what is written into
// the XRC. The strings are tested for emptiness through their first character, so a missing family
// has to be an empty literal and not a null pointer.
struct ClassInfo
{
    const char* xrcClass;
    const char* family;   // image family kind, or "" for controls without skin images
    const char* typeProp;   // the XRC key of the type ("Type" or "TYPE"), or ""
    // The optional XRC keys this control accepts. They are written in this order, and a key the
    // description leaves out produces no element.
    std::vector<std::string> props;
};

// Looked up by keyword while a panel is read. Two keywords may share one image family: filmstrip
// and filmstrip2 both name "filmstrip", and ovxRenderPanel tells them apart by the family's
// secondStrip flag. A new key added to a row is read as a number unless isBooleanProp or
// isTextProp also lists it.
const std::map<std::string, ClassInfo>& classes()
{
    // Built on the first call and kept for the whole run, so references to its rows stay valid
    // while a panel is assembled.
    static const std::map<std::string, ClassInfo> table = {
        {"knob",
         {"ovxKnob",
          "knob",
          "Type",
          {"fLog", "fMin", "fMax", "fValue", "ValuePrintf", "Unit", "INTEGER_LOCKED", "HSL_MODIFIERS", "ovxToolTip",
           "midiAware", "MOVEMENT_WEIGHT"}}},
        {"filmstrip",
         {"ovxFilmStripControl",
          "filmstrip",
          "Type",
          {"fLog", "fMin", "fMax", "fValue", "AlternativeDecorationType", "ColorDepthEffect", "INTEGER_LOCKED",
           "HSL_MODIFIERS", "ovxToolTip", "midiAware", "Label", "LabelSize", "LabelAtTop", "MOVEMENT_WEIGHT",
           "INTERNAL_Y_OFFSET"}}},
        {"filmstrip2",
         {"ovxFilmStripControl2",
          "filmstrip",
          "Type",
          {"fLog", "fMin", "fMax", "fValue", "AlternativeDecorationType", "ColorDepthEffect", "INTEGER_LOCKED",
           "HSL_MODIFIERS", "ovxToolTip", "midiAware", "TopLabel", "BottomLabel", "LabelSize", "MOVEMENT_WEIGHT",
           "INTERNAL_Y_OFFSET", "toplabeloffsety", "bottomlabeloffsety"}}},
        {"button",
         {"ovxPushButton",
          "button",
          "Type",
          {"HSL_MODIFIERS", "Group", "ovxToolTip", "STICKY", "HOVERING_SQUARE", "midiAware"}}},
        {"perspective",
         {"ovxPerspectiveButton",
          "perspective",
          "Type",
          {"HSL_MODIFIERS", "Group", "ovxToolTip", "STICKY", "HOVERING_SQUARE", "midiAware", "ShapeID"}}},
        {"slider",
         {"ovxSlider",
          "slider",
          "Type",
          {"midiAware", "fLog", "IsVertical", "fMin", "fMax", "fValue", "Label", "ValuePrintf"}}},
        {"progress", {"ovxSimpleProgress", "progress", "Type", {"fLog", "fMin", "fMax", "fValue", "ovxToolTip"}}},
        {"needle",
         {"ovxNeedleDisplay",
          "needle",
          "Type",
          {"fValue", "ovxToolTip", "DepthFactor", "fMin", "fMax", "needlex", "needley", "needlelength", "fMinAngle",
           "fMaxAngle"}}},
        {"textdisplay", {"ovxTextDisplay", "textdisplay", "TYPE", {"ROWS"}}},
        {"graph", {"ovxGraph", "graph", "TYPE", {"ALINEARITY_X", "ALINEARITY_Y"}}},
        {"dropdown", {"ovxDropDown", "dropdown", "Type", {"HSL_MODIFIERS", "ovxToolTip", "Editable", "Extra"}}},
        {"statictext", {"ovxStaticText", "", "", {"SETLABEL", "BOLD", "setAdditionalID", "SetAdditionalID_int", "ovxToolTip"}}},
        {"staticbitmap", {"ovxStaticBitmap", "", "", {"ovxToolTip", "BitmapFile", "HSL_MODIFIERS"}}},
        {"window", {"wxPanel", "", "", {}}},
    };
    return table;
}

// Keys read as flags and written as 1 or 0. The property loop asks this first, then isTextProp,
// and takes whatever is left as a number, as it does with fMin or ROWS.
bool isBooleanProp(const std::string& k)
{
    static const char* const names[] = {"midiAware",  "INTEGER_LOCKED", "STICKY",   "HOVERING_SQUARE",
                                        "IsVertical", "LabelAtTop",     "Editable", "Extra",
                                        "BOLD"};
    for (const char* n : names)
        if (k == n)
            return true;
    return false;
}

// Keys whose value is a string. A text key that is missing here would be read through the numeric
// branch.
bool isTextProp(const std::string& k)
{
    static const char* const names[] = {"ValuePrintf", "Unit",        "HSL_MODIFIERS", "ovxToolTip",      "Label",
                                        "TopLabel",    "BottomLabel", "SETLABEL",      "setAdditionalID", "BitmapFile"};
    for (const char* n : names)
        if (k == n)
            return true;
    return false;
}


// The XRC reader turns '_' into '&', a doubled '_' into '_' and backslash escapes into characters:
// write texts so that they come back as they stand.
std::string xrcText(const std::string& s)
{
    // One pass over the input, so characters added for one escape are not escaped again: a newline
    // becomes a backslash and an n, and that backslash stays single. XML escaping then runs on the
    // finished text.
    std::string out;
    for (const char ch : s)
    {
        if (ch == '_')
            out += "__";
        else if (ch == '\\')
            out += "\\\\";
        else if (ch == '\n')
            out += "\\n";
        else if (ch == '\t')
            out += "\\t";
        else
            out += ch;
    }
    return ovxSkinXmlEscape(out);
}

// A format the controls accept for a value: exactly one floating conversion (or none, where a plain
// text is allowed), and for "ValuePrintf" also at most one "%s" for the unit; literal percent signs
// doubled.
bool validValueFormat(const std::string& f, bool unitAllowed, bool literalAllowed = false)
{
    // Counts conversions while walking the string. "%5.1f %s" gives one float and one string and
    // passes when a unit is allowed; "%d" is refused, and so is "%lf", because length modifiers
    // are not skipped.
    int floats = 0, strings = 0;
    // The index also moves inside the body. Each conversion leaves it on its last character, and
    // the loop's own step then passes over that.
    for (std::size_t i = 0; i < f.size(); ++i)
    {
        if (f[i] != '%')
            continue;
        // A percent sign at the very end starts a conversion that never comes, so the text is
        // refused.
        if (++i >= f.size())
            return false;
        // A doubled percent prints one sign and takes no argument, so it counts towards neither
        // total.
        if (f[i] == '%')
            continue;
        // Flags come first, then width and precision as one run of digits and dots. A star is not
        // accepted, since it would take an extra argument.
        while (i < f.size() && std::strchr("-+ #0", f[i]))
            ++i;
        while (i < f.size() && (std::isdigit(static_cast<unsigned char>(f[i])) || f[i] == '.'))
            ++i;
        // The text ended within a conversion, as in "%5.".
        if (i >= f.size())
            return false;
        if (std::strchr("feEgG", f[i]))
            ++floats;
        else if (f[i] == 's' && unitAllowed)
            ++strings;
        else
            return false;
    }
    // Without literalAllowed, a text with no float fails as surely as one with two. A string
    // conversion gets this far only when unitAllowed let it be counted.
    return (floats == 1 || (literalAllowed && floats == 0)) && strings <= 1;
}

// Formats numbers for the XRC. The classic locale keeps the decimal point a point whatever the
// global locale is, so 0.5 cannot turn into "0,5", where the comma would clash with the one that
// separates coordinates. The stream's default precision gives six significant digits: 48000 stays
// 48000, 0.1234567 becomes 0.123457.
std::string number(double v)
{
    std::ostringstream o;
    o.imbue(std::locale::classic());
    o << v;
    return o.str();
}

// An engraved frame around controls that belong together, its caption set into the top edge.
struct Group
{
    // May be empty; the frame is then closed all round.
    std::string caption;
    double x = 0, y = 0, w = 0, h = 0;
    ovxRgb colour;
};

// A text to be printed on the face. Labels of controls and free texts both end up here, so one
// loop draws them and one check compares them with the title.
struct Engraving
{
    std::string text;
    // What x means depends on align: the left end, the middle or the right end of the text. y is
    // its middle height, which is how the title check turns it into a rectangle.
    double x, y, px;
    ovxAlign align;
    ovxRgb colour;
    bool bold;
};
// Strokes one outline twice, a light copy shifted by a pixel and then the dark one, and sets the
// caption into the gap left in the top edge.
void drawGroup(cairo_t* cr, const Group& g)
{
    const double px = 8.0;
    // Width of the gap: the caption plus 4 pixels of air on each side. The size and the 0.8
    // spacing must match the two text calls below, or the caption would no longer fit its gap.
    const double capW = g.caption.empty() ? 0.0 : ovxTextWidth(g.caption, ovxFontFace::SansBold, px, 0.8) + 8.0;
    // Half a pixel inwards puts the one-pixel line on pixel centres, so it fills a single row
    // instead of blurring over two. A group at x 10 with width 100 has its sides at 10.5 and
    // 109.5, covering pixel columns 10 and 109.
    const double x0 = g.x + 0.5, y0 = g.y + 0.5, x1 = g.x + g.w - 0.5, y1 = g.y + g.h - 0.5, r = 4.0;
    const double gapFrom = g.x + 10.0, gapTo = gapFrom + capW;
    // The frame as a path that leaves room for the caption in its top edge.
    auto frame = [&](double dx, double dy) {
        // The path runs clockwise from the right end of the gap, or from just after the top left
        // corner when there is no caption. With a caption it stops at the left end of the gap and
        // stays open; closing it would draw a line through the text.
        cairo_new_path(cr);
        cairo_move_to(cr, (capW > 0 ? gapTo : x0 + r) + dx, y0 + dy);
        cairo_line_to(cr, x1 - r + dx, y0 + dy);
        cairo_arc(cr, x1 - r + dx, y0 + r + dy, r, -M_PI / 2, 0);
        cairo_line_to(cr, x1 + dx, y1 - r + dy);
        cairo_arc(cr, x1 - r + dx, y1 - r + dy, r, 0, M_PI / 2);
        cairo_line_to(cr, x0 + r + dx, y1 + dy);
        cairo_arc(cr, x0 + r + dx, y1 - r + dy, r, M_PI / 2, M_PI);
        cairo_line_to(cr, x0 + dx, y0 + r + dy);
        cairo_arc(cr, x0 + r + dx, y0 + r + dy, r, M_PI, 3 * M_PI / 2);
        if (capW > 0)
            cairo_line_to(cr, gapFrom + dx, y0 + dy);
        else
            cairo_close_path(cr);
    };
    cairo_save(cr);
    cairo_set_line_width(cr, 1.0);
    // Engraved: a dark cut with the light catching its lower lip.
    frame(1, 1);
    // The light copy goes first so that the dark cut covers it where they meet and it shows only
    // along the lower and right edges.
    ovxSetColour(cr, {1, 1, 1}, 0.10);
    cairo_stroke(cr);
    frame(0, 0);
    ovxSetColour(cr, {0, 0, 0}, 0.55);
    cairo_stroke(cr);
    if (capW > 0)
    {
        // A dark copy shifted by less than a pixel lies under the caption proper.
        ovxDrawText(cr, g.caption, ovxFontFace::SansBold, px, gapFrom + 4.6, g.y + 1.3, ovxAlign::Left, {0, 0, 0},
                    0.7, 0.8);
        ovxDrawText(cr, g.caption, ovxFontFace::SansBold, px, gapFrom + 4, g.y + 0.5, ovxAlign::Left, g.colour, 1.0,
                    0.8);
    }
    cairo_restore(cr);
}
}   // namespace

// Escapes a string for element text and for attributes in double quotes, which is how the XRC here
// writes them. Apostrophes pass unchanged, so the result does not suit an attribute in single
// quotes. Working character by character keeps the ampersands it writes from being escaped again.
std::string ovxSkinXmlEscape(const std::string& s)
{
    std::string out;
    for (const char ch : s)
        switch (ch)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += ch;
        }
    return out;
}

// Reads the panel's own properties, then walks its children once, writing each control's XRC and
// collecting labels, lines and groups. The drawing waits until the walk is done, because the title
// check needs all rectangles and the layers have a fixed order. Bad input throws before the
// picture is written. Returns the XRC object, or an empty string when xrcobject is off; the panel
// is registered in both cases.
std::string ovxRenderPanel(ovxSkinCompiler& c, ovxSkinProps& p, const std::string& name)
{
    std::string upper = name;
    // The cast to unsigned char matters: toupper is undefined for the negative values a plain char
    // can hold.
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // A panel named delay gets IDS_DELAY_GUI, and below it the picture delay_background.jpg,
    // unless the description names others.
    const std::string xrcName = p.text("xrc", "IDS_" + upper + "_GUI");
    int W = 750, H = 64;
    p.size("size", W, H, 1, 4096);
    const std::string background = p.text("background", name + "_background.jpg");
    const std::string face = p.word("face", "rack", {"rack", "slot", "none"});
    // Panels less than 48 pixels high have no screws unless asked for; the default height of 64
    // has them.
    const bool screws = p.flag("screws", H >= 48);
    // A module's own panel is titled with the module's name, as its chooser tile and the user
    // guide name it; the routing modules' panels name the parts of a split section instead.
    std::string title = p.text("title", "");
    // The panel's name doubles as the key into the module names. A panel that matches no module,
    // or one in the routing category, keeps the title from its own description, which may be
    // empty.
    const auto module = c.moduleNames().find(name);
    if (module != c.moduleNames().end() && module->second.category != "routing")
    {
        // Refused even when the given title equals the module's name, so that the name is kept in
        // one place.
        if (p.has("title"))
            throw ovxSkinError(p.node().where() + ": panel " + name +
                               " shows its module's name as its title; set the name in the module's statement");
        title.clear();
        for (const char ch : module->second.display)
            title += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    // The left end and middle height of the title's text.
    double titleX = 22, titleY = 14;
    p.pair("titleat", titleX, titleY, -4096, 4096);
    const ovxRgb ink = ovxPaletteColour(c.palette(), "ink");
    const ovxRgb inkDim = ovxPaletteColour(c.palette(), "inkDim");
    // The category's colour: the title's underline, the group captions and the ears; the face
    // takes a breath of it.
    const bool hasAccent = p.has("accent");
    // The colour read here falls back to the palette, so its value cannot show whether the
    // description set one; hasAccent keeps that apart for the tint and the group captions.
    const ovxRgb accent = p.colour("accent", ovxPaletteColour(c.palette(), "accent"));
    ovxRackFaceStyle faceStyle;
    faceStyle.screws = screws;
    // An accent alone is enough to tint the face. With neither key given, the mix below has a
    // share of 0 and the tint is the plain face colour.
    faceStyle.hasTint = p.has("tint") || hasAccent;
    faceStyle.tint = p.colour("tint", ovxPaletteColour(c.palette(), "face").mix(accent, hasAccent ? 0.07 : 0.0));
    faceStyle.ears = p.flag("ears", false);
    faceStyle.earColour = accent;
    const bool writeXrc = p.flag("xrcobject", true);
    // Panel-wide colours, used for each control that does not set its own.
    const std::string defaultFg = p.colour("fg", ink).hex();
    const std::string defaultBg = p.colour("bg", ovxPaletteColour(c.palette(), "well")).hex();

    std::ostringstream xrc;
    xrc << "  <object class=\"wxPanel\" name=\"" << ovxSkinXmlEscape(xrcName) << "\">\n";
    xrc << "    <size>" << W << "," << H << "</size>\n";

    std::vector<Engraving> engravings;
    std::vector<std::vector<double>> lines;   // x0 y0 x1 y1
    struct Placed
    {
        std::string name;
        double x, y, w, h;
    };
    std::vector<Placed> placed;   // every control's rectangle
    std::vector<Group> groups;
    ovxSkinPanel described;
    described.name = name;
    described.xrcName = xrcName;
    // A panel without a face has no picture, so it is registered with the word none in place of a
    // file name.
    described.background = face == "none" ? std::string("none") : background;
    described.width = W;
    described.height = H;
    described.ownsXrcObject = writeXrc;
    described.title = title;
    for (const ovxSkinNode& child : p.node().children)
    {
        // These were read through p above. What remains is a group, a text, a line or a control.
        if (ovxIsPanelProperty(child.key))
            continue;
        if (child.key == "group")
        {
            ovxSkinProps g(child, c.palette());
            // The caption must be a quoted string. A bare word is refused, even though an empty
            // string is fine.
            if (child.args.size() != 1 || child.args[0].kind != ovxSkinValue::Kind::String)
                throw ovxSkinError(child.where() + ": group takes one \"caption\" (it may be empty)");
            Group grp;
            grp.caption = child.args[0].text;
            if (!g.has("at") || !g.has("size"))
                throw ovxSkinError(child.where() + ": group needs 'at x y' and 'size w h'");
            // The zeros in grp are mere placeholders, since a group without 'at' or 'size' has
            // been refused above.
            g.pair("at", grp.x, grp.y, -4096, 4096);
            int gw = 0, gh = 0;
            g.size("size", gw, gh, 8, 4096);
            grp.w = gw;
            grp.h = gh;
            // With an accent the caption takes that colour moved 35 percent towards the ink, so it
            // goes with the title's underline; otherwise it is the dim ink.
            grp.colour = g.colour("colour", hasAccent ? accent.mix(ink, 0.35) : inkDim);
            g.finish();
            groups.push_back(grp);
            continue;
        }
        if (child.key == "text")
        {
            ovxSkinProps t(child, c.palette());
            if (child.args.size() != 1 || child.args[0].kind != ovxSkinValue::Kind::String)
                throw ovxSkinError(child.where() + ": text takes one \"text\"");
            double x = 0, y = 0;
            t.pair("at", x, y, -4096, 4096);
            const double px = t.number("px", 9, 4, 96);
            const std::string align = t.word("align", "centre", {"left", "centre", "right"});
            const ovxRgb col = t.colour("colour", ink);
            const bool bold = t.flag("bold", true);
            t.finish();
            engravings.push_back({child.args[0].text, x, y, px,
                                  align == "left"    ? ovxAlign::Left
                                  : align == "right" ? ovxAlign::Right
                                                     : ovxAlign::Centre,
                                  col, bold});
            continue;
        }
        if (child.key == "line")
        {
            // A line is four plain numbers and takes no nested properties. The drawing code
            // indexes l[0] to l[3] and relies on this check.
            if (child.args.size() != 4 || !child.children.empty())
                throw ovxSkinError(child.where() + ": line takes x0 y0 x1 y1");
            std::vector<double> l;
            for (const ovxSkinValue& v : child.args)
            {
                if (v.kind != ovxSkinValue::Kind::Number)
                    throw ovxSkinError(child.where() + ": line takes numbers");
                l.push_back(v.number);
            }
            lines.push_back(l);
            continue;
        }
        // Anything that is not a panel property, group, text or line has to be a known control
        // keyword, so a misspelt property ends up in this error.
        const auto cls = classes().find(child.key);
        if (cls == classes().end())
            throw ovxSkinError(child.where() + ": '" + child.key + "' is not a property or control of a panel");
        const ClassInfo& info = cls->second;
        // The name is a bare word; a quoted string is refused.
        if (child.args.size() != 1 || child.args[0].kind != ovxSkinValue::Kind::Word)
            throw ovxSkinError(child.where() + ": a control takes its XRC name (IDS_...)");
        const std::string& ctrlName = child.args[0].text;
        described.controls.push_back(ctrlName);

        ovxSkinProps cp(child, c.palette());
        double x = 0, y = 0;
        if (!cp.has("at"))
            throw ovxSkinError(child.where() + ": " + ctrlName + " needs 'at x y'");
        cp.pair("at", x, y, -4096, 4096);
        // Zero means not known yet. A family fills in its own size below, while a control without
        // one must give 'size'.
        int w = 0, h = 0;
        const ovxSkinFamily* fam = nullptr;
        int type = -1;
        if (*info.family)
        {
            // The default of -1 lies outside the permitted range, so it can only mean that the
            // type was left out.
            type = cp.integer("type", -1, 0, 99999);
            if (type < 0)
                throw ovxSkinError(child.where() + ": " + ctrlName + " needs a type");
            // The family must already be known to the compiler when the panel is rendered, since
            // both its size and its needle geometry come from there.
            fam = c.family(info.family, type);
            if (!fam)
                throw ovxSkinError(child.where() + ": the skin describes no " + info.family + " " +
                                   std::to_string(type));
            // Must agree in both directions: a filmstrip2 needs a strip described with 'second',
            // and each other control needs a family without it.
            if ((child.key == "filmstrip2") != fam->secondStrip)
                throw ovxSkinError(child.where() + ": " + std::string(info.family) + " " + std::to_string(type) +
                                   (fam->secondStrip ? " is drawn for filmstrip2" : " is drawn for filmstrip"));
            w = fam->width;
            h = fam->height;
        }
        // Starts from the family's size, so an explicit 'size' overrides it.
        cp.size("size", w, h, 1, 4096);
        if (w <= 0 || h <= 0)
            throw ovxSkinError(child.where() + ": " + ctrlName + " needs a size");
        // Kept for the title check after the loop.
        placed.push_back({ctrlName, x, y, static_cast<double>(w), static_cast<double>(h)});
        const std::string label = cp.text("label", "");
        const std::string labelPos = cp.word("labelpos", "below", {"below", "above", "left", "right"});
        const double labelPx = cp.number("labelpx", 9, 4, 48);
        const std::string fg = cp.has("fg") ? cp.colour("fg", ink).hex() : defaultFg;
        const std::string bg = cp.has("bg") ? cp.colour("bg", ink).hex() : defaultBg;
        const bool enabled = cp.flag("enabled", true);

        xrc << "    <object class=\"" << info.xrcClass << "\"";
        // A lone underscore stands for a control without a name: its object gets no name
        // attribute, though the underscore is still listed among the panel's controls.
        if (ctrlName != "_")
            xrc << " name=\"" << ovxSkinXmlEscape(ctrlName) << "\"";
        xrc << ">\n";
        xrc << "      <pos>" << number(x) << "," << number(y) << "</pos>\n";
        xrc << "      <size>" << w << "," << h << "</size>\n";
        // Skinned controls draw their whole face; the toolkit must not frame them.
        xrc << "      <style>wxNO_BORDER</style>\n";
        if (*info.family)
        {
            xrc << "      <BITMAP_PATH>skins</BITMAP_PATH>\n";
            xrc << "      <" << info.typeProp << ">" << type << "</" << info.typeProp << ">\n";
        }
        if (child.key == "needle" && fam)
        {
            // The needle's geometry follows the face it was drawn for unless the panel says otherwise.
            const std::pair<const char*, double> defaults[] = {{"needlex", fam->needleX},
                                                               {"needley", fam->needleY},
                                                               {"needlelength", fam->needleLength},
                                                               {"fMinAngle", fam->minAngle},
                                                               {"fMaxAngle", fam->maxAngle}};
            // Writes just the keys the panel leaves out. Those it does set are in the needle's
            // props and are written by the loop below, so no key appears twice.
            for (const auto& d : defaults)
                if (!cp.has(d.first))
                    xrc << "      <" << d.first << ">" << number(d.second) << "</" << d.first << ">\n";
        }
        for (const std::string& prop : info.props)
        {
            if (!cp.has(prop))
                continue;
            std::string value;
            if (isBooleanProp(prop))
                value = cp.flag(prop, false) ? "1" : "0";
            else if (isTextProp(prop))
            {
                const std::string t = cp.text(prop, "");
                // A button's tip may also be a plain text (shown as it stands).
                const bool isButton = child.key == "button" || child.key == "perspective";
                // Tips of most controls must hold one floating conversion, as "%.1f dB" does.
                // Buttons may also have a text with none, but a stray percent sign as in "50% wet"
                // is refused there too and has to be doubled. Dropdowns, static texts and static
                // bitmaps skip the check.
                if ((prop == "ovxToolTip" && child.key != "dropdown" && child.key != "statictext" &&
                     child.key != "staticbitmap" && !validValueFormat(t, false, isButton)) ||
                    (prop == "ValuePrintf" && !validValueFormat(t, true)))
                    throw ovxSkinError(child.where() + ": " + prop + " \"" + t +
                                       "\" must print one number (and for ValuePrintf at most one %s unit)");
                // Names of files and ids are read as written; shown texts through the text rules.
                value = (prop == "BitmapFile" || prop == "setAdditionalID") ? ovxSkinXmlEscape(t) : xrcText(t);
            }
            else
                value = number(cp.number(prop, 0, -1e9, 1e9));
            xrc << "      <" << prop << ">" << value << "</" << prop << ">\n";
        }
        // A window is a plain wxPanel here and gets no colour elements.
        if (child.key != "window")
        {
            xrc << "      <fg>" << fg << "</fg>\n";
            xrc << "      <bg>" << bg << "</bg>\n";
        }
        if (!enabled)
            xrc << "      <enabled>0</enabled>\n";
        xrc << "    </object>\n";
        // Comes after the last read of cp, including the props loop.
        cp.finish();

        if (!label.empty())
        {
            // Starts as a label below the control; the branches change what differs. A 48 by 48
            // control at 100,20 with a 9 pixel label puts its middle at x 124, y 76.1, which
            // leaves about 3.6 pixels between control and text.
            Engraving e{label, x + w / 2.0, y + h + labelPx * 0.9, labelPx, ovxAlign::Centre, ink, true};
            if (labelPos == "above")
                e.y = y - labelPx * 0.9;
            else if (labelPos == "left")
            {
                // The text ends 5 pixels before the control's left edge, level with its middle.
                e.x = x - 5;
                e.y = y + h / 2.0;
                e.align = ovxAlign::Right;
            }
            else if (labelPos == "right")
            {
                // The text begins 5 pixels after the control's right edge.
                e.x = x + w + 5;
                e.y = y + h / 2.0;
                e.align = ovxAlign::Left;
            }
            engravings.push_back(e);
        }
    }
    xrc << "  </object>\n";

    // The controls, texts and lines were read one by one above.
    for (const ovxSkinNode& child : p.node().children)
        if (!ovxIsPanelProperty(child.key))
            p.markUsed(child.key);

    // The title with its underline stays on the face and clear of every control.
    if (!title.empty())
    {
        // Size 13 and spacing 1.5 are repeated where the title is drawn; change them together, or
        // the check measures a different text from the one shown.
        const double tw = ovxTextWidth(title, ovxFontFace::SansBold, 13, 1.5);
        // The bottom takes in the underline, a 2 pixel stroke centred 11 below titleY and so
        // ending at 12. With the default titleY of 14 the title occupies rows 6 to 26.
        const double left = titleX, right = titleX + tw, top = titleY - 8, bottom = titleY + 12;
        // Leaves a margin of 4 pixels at the right edge.
        if (right > W - 4)
            throw ovxSkinError(p.node().where() + ": the title \"" + title + "\" runs off panel " + name);
        std::vector<Placed> others = placed;
        for (const Engraving& e : engravings)
        {
            // The 0.6 is the letter spacing the labels are drawn with below, so the measured width
            // matches the printed one.
            const double ew = ovxTextWidth(e.text, e.bold ? ovxFontFace::SansBold : ovxFontFace::Sans, e.px, 0.6);
            // Turns the anchor into the left edge: unchanged for left, a full width back for
            // right, half a width for centred text.
            const double ex = e.align == ovxAlign::Left ? e.x : e.align == ovxAlign::Right ? e.x - ew : e.x - ew / 2;
            // The quoted text serves as the name in the error message.
            others.push_back({"\"" + e.text + "\"", ex, e.y - e.px * 0.5, ew, e.px});
        }
        for (const Placed& q : others)
            if (left < q.x + q.w && q.x < right && top < q.y + q.h && q.y < bottom)
                throw ovxSkinError(p.node().where() + ": the title \"" + title + "\" of panel " + name +
                                   " runs into " + q.name);
    }

    // Either word switches the picture off. The XRC and the registration do not depend on it.
    if (face != "none" && background != "none")
    {
        ovxSkinCanvas img(W, H, true);
        // The seed comes from the panel's name, not from its place among the panels. Any face
        // other than rack that gets here is the slot, a flat fill in the well colour.
        if (face == "rack")
            ovxDrawRackFace(img, c.palette(), ovxSkinSeed(name), faceStyle);
        else
        {
            ovxSetColour(img.cr(), ovxPaletteColour(c.palette(), "well"));
            cairo_paint(img.cr());
        }
        cairo_t* cr = img.cr();
        // Frames go down first, then the title, lines and labels, so printed text lies over a
        // frame or line it crosses.
        for (const Group& g : groups)
            drawGroup(cr, g);
        if (!title.empty())
        {
            ovxDrawText(cr, title, ovxFontFace::SansBold, 13, titleX + 1, titleY + 1, ovxAlign::Left, {0, 0, 0}, 0.6,
                        1.5);
            ovxDrawText(cr, title, ovxFontFace::SansBold, 13, titleX, titleY, ovxAlign::Left, ink, 1.0, 1.5);
            const double tw = ovxTextWidth(title, ovxFontFace::SansBold, 13, 1.5);
            ovxSetColour(cr, accent, 0.85);
            cairo_set_line_width(cr, 2.0);
            cairo_move_to(cr, titleX, titleY + 11);
            cairo_line_to(cr, titleX + tw, titleY + 11);
            cairo_stroke(cr);
        }
        for (const std::vector<double>& l : lines)
        {
            // The dark stroke one pixel lower goes first and the ink line over it. The half pixel
            // centres a straight line on one pixel row or column, as in drawGroup.
            cairo_set_line_width(cr, 1.0);
            ovxSetColour(cr, {0, 0, 0}, 0.6);
            cairo_move_to(cr, l[0] + 0.5, l[1] + 1.5);
            cairo_line_to(cr, l[2] + 0.5, l[3] + 1.5);
            cairo_stroke(cr);
            ovxSetColour(cr, ink, 0.35);
            cairo_move_to(cr, l[0] + 0.5, l[1] + 0.5);
            cairo_line_to(cr, l[2] + 0.5, l[3] + 0.5);
            cairo_stroke(cr);
        }
        for (const Engraving& e : engravings)
        {
            // Printed labels with a dark edge below, so they read on the brushed face.
            const ovxFontFace ff = e.bold ? ovxFontFace::SansBold : ovxFontFace::Sans;
            ovxDrawText(cr, e.text, ff, e.px, e.x + 0.6, e.y + 0.8, e.align, {0, 0, 0}, 0.7, 0.6);
            ovxDrawText(cr, e.text, ff, e.px, e.x, e.y, e.align, e.colour, 1.0, 0.6);
        }
        img.writeJpeg(c.output(background));
    }
    // Done after the drawing and also for panels without a picture, so that they still appear in
    // the list of panels.
    c.registerPanel(described);
    return writeXrc ? xrc.str() : std::string();
}

// Tells a panel's own properties from the objects placed on it.
bool ovxIsPanelProperty(const std::string& key)
{
    // Has to list each key ovxRenderPanel reads from p. One left out would be taken for a control
    // there and refused as unknown; a control keyword added here would be skipped without a
    // message.
    static const std::set<std::string> keys = {"xrc",    "size",   "background", "face", "screws",
                                               "title",  "titleat", "fg",        "bg",   "accent",
                                               "tint",   "ears",   "xrcobject"};
    return keys.count(key) != 0;
}
