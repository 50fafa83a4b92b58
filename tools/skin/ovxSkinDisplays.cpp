// Read-outs and faces: needle meters, text displays, graph and drop-down parts, the splash
// picture, rack faces and the editor's plain pictures.
#include "ovxSkinCompiler.h"

#include <algorithm>
#include <cmath>

ovxRgb ovxPaletteColour(const ovxSkinPalette& palette, const std::string& name)
{
    ovxRgb c;
    if (!palette.lookup(name, c))
        throw ovxSkinError("the skin's palette has no colour called " + name);
    return c;
}

namespace
{
void drawScrew(cairo_t* cr, double x, double y, double r, uint32_t seed)
{
    ovxSkinNoise noise(seed);
    cairo_save(cr);
    ovxSetColour(cr, {0, 0, 0}, 0.55);
    cairo_arc(cr, x + 0.6, y + 0.8, r + 0.6, 0, 2 * M_PI);
    cairo_fill(cr);
    ovxSetGradient(cr, cairo_pattern_create_radial(x - r * 0.4, y - r * 0.4, 0, x, y, r),
                   {{0, 0.62, 0.63, 0.66, 1}, {1, 0.22, 0.23, 0.25, 1}});
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    cairo_fill(cr);
    // Cross slot at a random turn, as screws never line up.
    const double a = noise.uniform() * M_PI;
    ovxSetColour(cr, {0.06, 0.06, 0.07}, 0.9);
    cairo_set_line_width(cr, std::max(0.8, r * 0.28));
    for (int k = 0; k < 2; ++k)
    {
        const double b = a + k * M_PI / 2;
        cairo_move_to(cr, x - 0.7 * r * std::cos(b), y - 0.7 * r * std::sin(b));
        cairo_line_to(cr, x + 0.7 * r * std::cos(b), y + 0.7 * r * std::sin(b));
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}
}   // namespace

void ovxDrawRackFace(ovxSkinCanvas& canvas, const ovxSkinPalette& palette, uint32_t seed, bool screws)
{
    ovxRackFaceStyle style;
    style.screws = screws;
    ovxDrawRackFace(canvas, palette, seed, style);
}

void ovxDrawRackFace(ovxSkinCanvas& canvas, const ovxSkinPalette& palette, uint32_t seed,
                     const ovxRackFaceStyle& style)
{
    cairo_t* cr = canvas.cr();
    const int W = canvas.width(), H = canvas.height();
    const ovxRgb face = style.hasTint ? style.tint : ovxPaletteColour(palette, "face");
    ovxSetColour(cr, face);
    cairo_paint(cr);
    const double ear = style.ears ? std::min<double>(style.earWidth, W / 4.0) : 0.0;
    if (ear > 0)
    {
        // Anodised ears: the accent colour, deep enough that the screws and print stay in front.
        const ovxRgb plate = style.earColour.scaled(0.42).mix(face, 0.35);
        ovxSetColour(cr, plate);
        cairo_rectangle(cr, 0, 0, ear, H);
        cairo_rectangle(cr, W - ear, 0, ear, H);
        cairo_fill(cr);
    }
    // Brushed metal: every row a slightly different shade, streaks along the face.
    ovxSkinNoise noise(seed);
    cairo_set_line_width(cr, 1.0);
    for (int y = 0; y < H; ++y)
    {
        const double u = noise.uniform();
        ovxSetColour(cr, u < 0.5 ? ovxRgb{0, 0, 0} : ovxRgb{1, 1, 1}, 0.012 + 0.03 * noise.uniform());
        cairo_move_to(cr, 0, y + 0.5);
        cairo_line_to(cr, W, y + 0.5);
        cairo_stroke(cr);
        const int streaks = 1 + static_cast<int>(noise.uniform() * 3);
        for (int s = 0; s < streaks; ++s)
        {
            const double x0 = noise.uniform() * W, len = 20 + noise.uniform() * W * 0.3;
            ovxSetColour(cr, {1, 1, 1}, 0.015 + 0.02 * noise.uniform());
            cairo_move_to(cr, x0, y + 0.5);
            cairo_line_to(cr, x0 + len, y + 0.5);
            cairo_stroke(cr);
        }
    }
    // Vignette and edges: light on the top edge, shadow on the bottom.
    ovxSetGradient(cr, cairo_pattern_create_linear(0, 0, 0, H),
                   {{0, 1, 1, 1, 0.05}, {0.35, 1, 1, 1, 0.0}, {1, 0, 0, 0, 0.22}});
    cairo_paint(cr);
    if (ear > 0)
    {
        // The seam between each ear and the face: a shadow on the face side, a highlight on the ear.
        for (const double x : {ear, W - ear})
        {
            const bool left = x < W / 2.0;
            ovxSetColour(cr, {0, 0, 0}, 0.55);
            cairo_move_to(cr, x + (left ? 0.5 : -0.5), 0);
            cairo_line_to(cr, x + (left ? 0.5 : -0.5), H);
            cairo_stroke(cr);
            ovxSetColour(cr, {1, 1, 1}, 0.10);
            cairo_move_to(cr, x + (left ? -0.5 : 0.5), 0);
            cairo_line_to(cr, x + (left ? -0.5 : 0.5), H);
            cairo_stroke(cr);
        }
    }
    ovxSetColour(cr, {1, 1, 1}, 0.16);
    cairo_move_to(cr, 0, 0.5);
    cairo_line_to(cr, W, 0.5);
    cairo_stroke(cr);
    ovxSetColour(cr, {0, 0, 0}, 0.7);
    cairo_move_to(cr, 0, H - 0.5);
    cairo_line_to(cr, W, H - 0.5);
    cairo_stroke(cr);
    ovxSetColour(cr, {0, 0, 0}, 0.35);
    cairo_move_to(cr, 0.5, 0);
    cairo_line_to(cr, 0.5, H);
    cairo_move_to(cr, W - 0.5, 0);
    cairo_line_to(cr, W - 0.5, H);
    cairo_stroke(cr);
    if (style.screws && H >= 24 && W >= 48)
    {
        const double r = std::min(4.5, H / 10.0), m = r + 4;
        drawScrew(cr, m, m, r, seed + 1);
        drawScrew(cr, W - m, m, r, seed + 2);
        drawScrew(cr, m, H - m, r, seed + 3);
        drawScrew(cr, W - m, H - m, r, seed + 4);
    }
}

void ovxRenderNeedle(ovxSkinCompiler& c, ovxSkinProps& p, int type)
{
    int S = 120, unused = 0;
    p.size("size", S, unused, 24, 512);
    const std::string caption = p.text("caption", "LEVEL");
    const ovxRgb faceColour = p.colour("face", ovxPaletteColour(c.palette(), "meterFace"));
    const ovxRgb ink = p.colour("ink", ovxPaletteColour(c.palette(), "meterInk"));
    const ovxRgb red = p.colour("red", ovxPaletteColour(c.palette(), "red"));
    const double minAngle = p.number("minangle", -40, -170, 170), maxAngle = p.number("maxangle", 40, -170, 170);
    const std::string t = std::to_string(type);
    // The window, the pivot under its lower edge and the needle that reaches into the scale.
    const double wx0 = 0.08 * S, wx1 = 0.92 * S, wy0 = 0.10 * S, wy1 = 0.74 * S;
    const double px = 0.5 * S, py = 0.86 * S, len = 0.64 * S, scaleR = 0.55 * S;
    auto at = [&](double r, double deg, double& x, double& y)
    {
        x = px + r * std::sin(deg * M_PI / 180.0);
        y = py - r * std::cos(deg * M_PI / 180.0);
    };

    {   // Layer 0: the meter body with its backlit face.
        ovxSkinCanvas l(S, S);
        cairo_t* cr = l.cr();
        ovxRoundedRect(cr, 0.5, 0.5, S - 1, S - 1, S * 0.06);
        ovxSetColour(cr, ovxPaletteColour(c.palette(), "well"));
        cairo_fill(cr);
        const ovxRgb hot = faceColour.mix({1, 1, 1}, 0.25), edge = faceColour.scaled(0.72);
        cairo_rectangle(cr, wx0, wy0, wx1 - wx0, wy1 - wy0);
        ovxSetGradient(cr, cairo_pattern_create_radial(S * 0.5, S * 0.55, S * 0.05, S * 0.5, S * 0.5, S * 0.55),
                       {ovxStopOf(0, hot), ovxStopOf(1, edge)});
        cairo_fill(cr);
        l.writePng(c.output("needle_layer0_" + t + ".png"));
    }
    {   // Layer 1: the printed scale, which shifts a little with the meter's place on the panel.
        ovxSkinCanvas l(S, S);
        cairo_t* cr = l.cr();
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        const double redFrom = minAngle + (maxAngle - minAngle) * 0.8;
        // The arc, black up to the red zone, red beyond.
        for (int zone = 0; zone < 2; ++zone)
        {
            const double a0 = zone ? redFrom : minAngle, a1 = zone ? maxAngle : redFrom;
            ovxSetColour(cr, zone ? red : ink, 0.9);
            cairo_set_line_width(cr, zone ? std::max(2.0, S * 0.03) : std::max(0.8, S * 0.008));
            cairo_arc(cr, px, py, zone ? scaleR + S * 0.012 : scaleR, (a0 - 90) * M_PI / 180.0,
                      (a1 - 90) * M_PI / 180.0);
            cairo_stroke(cr);
        }
        for (int i = 0; i <= 20; ++i)
        {
            const double a = minAngle + (maxAngle - minAngle) * i / 20.0;
            const bool major = i % 4 == 0;
            double x0, y0, x1, y1;
            at(scaleR, a, x0, y0);
            at(scaleR + (major ? S * 0.07 : S * 0.04), a, x1, y1);
            ovxSetColour(cr, a >= redFrom ? red : ink, 0.95);
            cairo_set_line_width(cr, major ? std::max(1.0, S * 0.012) : std::max(0.7, S * 0.007));
            cairo_move_to(cr, x0, y0);
            cairo_line_to(cr, x1, y1);
            cairo_stroke(cr);
            if (major)
            {
                double tx, ty;
                at(scaleR + S * 0.12, a, tx, ty);
                ovxDrawText(cr, std::to_string(i / 2), ovxFontFace::SansBold, std::max(6.0, S * 0.075), tx, ty,
                            ovxAlign::Centre, a >= redFrom ? red : ink, 0.95);
            }
        }
        ovxDrawText(cr, caption, ovxFontFace::SansBold, std::max(6.0, S * 0.08), px, wy1 - S * 0.12, ovxAlign::Centre,
                    ink, 0.8, 1.0);
        l.writePng(c.output("needle_layer1_" + t + ".png"));
    }
    {   // Layer 2: glass reflection (the control fades it towards the panel's edges).
        ovxSkinCanvas l(S, S);
        cairo_t* cr = l.cr();
        cairo_rectangle(cr, wx0, wy0, wx1 - wx0, wy1 - wy0);
        cairo_clip(cr);
        ovxSetGradient(cr, cairo_pattern_create_linear(wx0, wy0, wx0 + (wx1 - wx0) * 0.7, wy1),
                       {{0, 1, 1, 1, 0.55}, {0.45, 1, 1, 1, 0.12}, {0.5, 1, 1, 1, 0.0}, {1, 1, 1, 1, 0.0}});
        cairo_paint(cr);
        l.writePng(c.output("needle_layer2_" + t + ".png"));
    }
    {   // Layer 3: relief of the bezel around the window (127 is flat), opaque outside it.
        ovxSkinCanvas l(S, S);
        cairo_t* cr = l.cr();
        ovxSetColour(cr, {127 / 255.0, 127 / 255.0, 127 / 255.0});
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        ovxRoundedRect(cr, 0, 0, S, S, S * 0.06);
        cairo_rectangle(cr, wx0, wy0, wx1 - wx0, wy1 - wy0);   // the window is cut out
        cairo_fill(cr);
        cairo_set_line_width(cr, std::max(1.0, S * 0.02));
        // Outer edge raised: light above and left, dark below and right.
        ovxSetColour(cr, {0.78, 0.78, 0.78});
        cairo_move_to(cr, 1, S - 2);
        cairo_line_to(cr, 1, 1);
        cairo_line_to(cr, S - 2, 1);
        cairo_stroke(cr);
        ovxSetColour(cr, {0.22, 0.22, 0.22});
        cairo_move_to(cr, S - 1, 2);
        cairo_line_to(cr, S - 1, S - 1);
        cairo_line_to(cr, 2, S - 1);
        cairo_stroke(cr);
        // The window sunk in: shadow on its upper and left inner edges, light below.
        ovxSetColour(cr, {0.18, 0.18, 0.18});
        cairo_move_to(cr, wx0 - 1, wy1);
        cairo_line_to(cr, wx0 - 1, wy0 - 1);
        cairo_line_to(cr, wx1, wy0 - 1);
        cairo_stroke(cr);
        ovxSetColour(cr, {0.72, 0.72, 0.72});
        cairo_move_to(cr, wx1 + 1, wy0);
        cairo_line_to(cr, wx1 + 1, wy1 + 1);
        cairo_line_to(cr, wx0, wy1 + 1);
        cairo_stroke(cr);
        l.writePng(c.output("needle_layer3_" + t + ".png"));
    }
    {   // Layer 4: the shadow the bezel casts into the window.
        ovxSkinCanvas l(S, S);
        cairo_t* cr = l.cr();
        cairo_rectangle(cr, wx0, wy0, wx1 - wx0, S * 0.08);
        ovxSetGradient(cr, cairo_pattern_create_linear(0, wy0, 0, wy0 + S * 0.08),
                       {{0, 0, 0, 0, 0.45}, {1, 0, 0, 0, 0.0}});
        cairo_fill(cr);
        l.writePng(c.output("needle_layer4_" + t + ".png"));
    }
    ovxSkinFamily f;
    f.kind = "needle";
    f.type = type;
    f.width = f.height = S;
    f.needleX = px;
    f.needleY = py;
    f.needleLength = len;
    f.minAngle = minAngle;
    f.maxAngle = maxAngle;
    c.registerFamily(f, p.node());
}

void ovxRenderTextDisplay(ovxSkinCompiler& c, ovxSkinProps& p, int type)
{
    // The rows are 11 pixels apart from y = 5: the height follows from their count.
    const int W = p.integer("width", 180, 16, 2048);
    const int rows = p.integer("rows", 2, 1, 8);
    const int H = p.integer("height", 10 + 11 * rows, 16, 2048);
    const ovxRgb lcd = p.colour("lcd", ovxPaletteColour(c.palette(), "lcd"));
    const std::string t = std::to_string(type);
    {
        ovxSkinCanvas bg(W, H);
        cairo_t* cr = bg.cr();
        ovxRoundedRect(cr, 0, 0, W, H, 3);
        ovxSetColour(cr, ovxPaletteColour(c.palette(), "well"));
        cairo_fill(cr);
        const ovxRgb hi = lcd.mix({1, 1, 1}, 0.18), lo = lcd.scaled(0.82);
        ovxRoundedRect(cr, 2, 2, W - 4, H - 4, 2);
        ovxSetGradient(cr, cairo_pattern_create_linear(0, 2, 0, H - 2), {ovxStopOf(0, hi), ovxStopOf(1, lo)});
        cairo_fill(cr);
        // A faint pixel grid, as on a real display.
        ovxSetColour(cr, {0, 0, 0}, 0.04);
        cairo_set_line_width(cr, 1.0);
        for (int y = 3; y < H - 2; y += 2)
        {
            cairo_move_to(cr, 2, y + 0.5);
            cairo_line_to(cr, W - 2, y + 0.5);
        }
        cairo_stroke(cr);
        bg.writePng(c.output("textdisplay_background_" + t + ".png"));
    }
    {
        ovxSkinCanvas hl(W, H);
        cairo_t* cr = hl.cr();
        ovxRoundedRect(cr, 2, 2, W - 4, H - 4, 2);
        cairo_clip(cr);
        ovxSetGradient(cr, cairo_pattern_create_linear(0, 2, 0, H * 0.55), {{0, 1, 1, 1, 0.28}, {1, 1, 1, 1, 0.0}});
        cairo_paint(cr);
        cairo_rectangle(cr, 2, 2, W - 4, 4);
        ovxSetGradient(cr, cairo_pattern_create_linear(0, 2, 0, 6), {{0, 0, 0, 0, 0.4}, {1, 0, 0, 0, 0.0}});
        cairo_fill(cr);
        hl.writePng(c.output("textdisplay_highlight_" + t + ".png"));
    }
    c.registerFamily("textdisplay", type, W, H, p.node());
}

void ovxRenderGraph(ovxSkinCompiler& c, ovxSkinProps& p, int type)
{
    int W = 400, H = 300, circle = 9, unused = 0;
    p.size("highlight", W, H, 16, 4096);
    p.size("circle", circle, unused, 3, 64);
    const ovxRgb marker = p.colour("marker", ovxPaletteColour(c.palette(), "red"));
    const std::string t = std::to_string(type);
    {   // Added onto the plot at an eighth of its strength: a soft sheen from the upper left.
        ovxSkinCanvas hl(W, H, true);
        cairo_t* cr = hl.cr();
        ovxSetGradient(cr, cairo_pattern_create_radial(W * 0.15, H * 0.05, 0, W * 0.3, H * 0.2, std::max(W, H) * 0.9),
                       {{0, 0.9, 0.9, 0.9, 1}, {0.5, 0.25, 0.25, 0.25, 1}, {1, 0, 0, 0, 1}});
        cairo_paint(cr);
        hl.writeJpeg(c.output("graph_highlight_" + t + ".jpg"));
    }
    {   // The marker ring, on the plot's own background (the picture has no transparency).
        ovxSkinCanvas ci(circle, circle, true);
        cairo_t* cr = ci.cr();
        cairo_set_source_rgb(cr, 215 / 255.0, 215 / 255.0, 210 / 255.0);
        cairo_paint(cr);
        ovxSetColour(cr, marker);
        cairo_set_line_width(cr, std::max(1.0, circle / 6.0));
        cairo_arc(cr, circle / 2.0, circle / 2.0, circle / 2.0 - 1.2, 0, 2 * M_PI);
        cairo_stroke(cr);
        ci.writeJpeg(c.output("graph_circle_" + t + ".jpg"), 95);
    }
    c.registerFamily("graph", type, W, H, p.node());
}

void ovxRenderDropDown(ovxSkinCompiler& c, ovxSkinProps& p, int type)
{
    int W = 200, H = 20, icon = 10, unused = 0;
    p.size("size", W, H, 4, 2048);
    p.size("icon", icon, unused, 4, 32);
    const ovxRgb ink = p.colour("ink", ovxPaletteColour(c.palette(), "ink"));
    const std::string t = std::to_string(type);
    {   // Glass over the face; the control scales it to its own size.
        ovxSkinCanvas ov(W, H);
        cairo_t* cr = ov.cr();
        ovxSetGradient(cr, cairo_pattern_create_linear(0, 0, 0, H),
                       {{0, 1, 1, 1, 0.14}, {0.5, 1, 1, 1, 0.03}, {0.5, 1, 1, 1, 0.0}, {1, 0, 0, 0, 0.12}});
        cairo_paint(cr);
        ovxSetColour(cr, {0, 0, 0}, 0.85);
        cairo_set_line_width(cr, 1.0);
        cairo_rectangle(cr, 0.5, 0.5, W - 1, H - 1);
        cairo_stroke(cr);
        ov.writePng(c.output("graph_overlay_" + t + ".png"));
    }
    const struct
    {
        const char* suffix;
        const char* icon;
        double h;
    } icons[] = {{"", "list", 1.0}, {"b", "prev", 0.7}, {"c", "next", 0.7}};
    for (const auto& i : icons)
    {
        const int ih = std::max(3, static_cast<int>(icon * i.h));
        ovxSkinCanvas img(icon, ih);
        ovxDrawIcon(img.cr(), i.icon, icon / 2.0, ih / 2.0, icon, ink, 1.0);
        img.writePng(c.output("graph_icon_" + t + i.suffix + ".png"));
    }
    c.registerFamily("dropdown", type, W, H, p.node());
}

// The splash and about picture: the artwork (knobs, the pilot lamp, the name plate, the tagline and
// the maker) in a band at the top, and below it a plain plate of the face for the lines the program
// writes over the picture's lower right part, from the bottom up, so that no line ever runs over the
// artwork. The band alone can be written as a picture of its own (the user guide's title page).
void ovxRenderSplash(ovxSkinCompiler& c, ovxSkinProps& p, const std::string& file)
{
    int W = 520, H = 620;
    p.size("size", W, H, 64, 2048);
    const int B = p.integer("art", std::min(H, 280), 32, H);
    const std::string bandFile = p.text("band", "");
    const std::string title = p.text("title", "SONDERIX");
    const std::string edition = p.text("edition", "GEN 3");
    const std::string line = p.text("subtitle", "");
    const std::string maker = p.text("maker", "");
    ovxSkinCanvas img(W, H, true);
    ovxDrawRackFace(img, c.palette(), 0x5A1A54u, false);
    cairo_t* cr = img.cr();
    const ovxRgb ink = ovxPaletteColour(c.palette(), "ink"), accent = ovxPaletteColour(c.palette(), "accent");
    // The band is one rack unit of its own: screws in its corners, an engraved seam under it. The
    // plate below has none, since the newest line ends at its lower right corner.
    const double sr = 4.5, sm = sr + 4;
    for (const auto& [x, y] : {std::pair<double, double>{sm, sm}, {W - sm, sm}, {sm, B - sm}, {W - sm, B - sm}})
        drawScrew(cr, x, y, sr, 0x5A1A54u + static_cast<uint32_t>(x + y));
    if (B < H)
    {
        cairo_set_line_width(cr, 1.0);
        ovxSetColour(cr, {0, 0, 0}, 0.65);
        cairo_move_to(cr, 0, B + 0.5);
        cairo_line_to(cr, W, B + 0.5);
        cairo_stroke(cr);
        ovxSetColour(cr, {1, 1, 1}, 0.12);
        cairo_move_to(cr, 0, B + 1.5);
        cairo_line_to(cr, W, B + 1.5);
        cairo_stroke(cr);
    }
    // Everything of the artwork is laid out on the band's height.
    const double u = B;
    const double kr = u * 0.085;
    // Four knobs across the upper face, as on an amplifier's control plate.
    for (int i = 0; i < 4; ++i)
        ovxDrawKnobArt(cr, c.palette(), W * (0.16 + 0.12 * i), u * 0.25, kr, 0.2 + 0.2 * i,
                       i % 2 ? "skirt" : "chicken");
    // A pilot lamp at the right: chrome bezel, faceted amber jewel, its glow on the face.
    const double jx = W * 0.82, jy = u * 0.25, jr = kr * 0.75;
    ovxSetGradient(cr, cairo_pattern_create_radial(jx, jy, jr, jx, jy, jr * 3.2),
                   {ovxStopOf(0, accent, 0.45), ovxStopOf(1, accent, 0.0)});
    cairo_arc(cr, jx, jy, jr * 3.2, 0, 2 * M_PI);
    cairo_fill(cr);
    ovxSetColour(cr, {0, 0, 0}, 0.5);
    cairo_arc(cr, jx + 1.5, jy + 2.5, jr * 1.32, 0, 2 * M_PI);
    cairo_fill(cr);
    const ovxRgb chrome = ovxPaletteColour(c.palette(), "chrome");
    ovxSetGradient(cr, cairo_pattern_create_linear(jx - jr, jy - jr, jx + jr, jy + jr),
                   {ovxStopOf(0, chrome.mix({1, 1, 1}, 0.5)), ovxStopOf(0.5, chrome.scaled(0.55)),
                    ovxStopOf(1, chrome.mix({1, 1, 1}, 0.2))});
    cairo_arc(cr, jx, jy, jr * 1.3, 0, 2 * M_PI);
    cairo_fill(cr);
    ovxSetGradient(cr, cairo_pattern_create_radial(jx - jr * 0.25, jy - jr * 0.3, 0, jx, jy, jr),
                   {ovxStopOf(0, accent.mix({1, 1, 1}, 0.85)), ovxStopOf(0.45, accent.mix({1, 1, 1}, 0.25)),
                    ovxStopOf(1, accent.scaled(0.55))});
    cairo_arc(cr, jx, jy, jr, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_line_width(cr, 0.8);
    for (int k = 0; k < 6; ++k)
    {
        const double a = M_PI * k / 3.0;
        ovxSetColour(cr, {1, 1, 1}, 0.22);
        cairo_move_to(cr, jx + 0.35 * jr * std::cos(a), jy + 0.35 * jr * std::sin(a));
        cairo_line_to(cr, jx + jr * std::cos(a), jy + jr * std::sin(a));
        cairo_stroke(cr);
    }
    ovxSetColour(cr, {1, 1, 1}, 0.7);
    cairo_arc(cr, jx - jr * 0.35, jy - jr * 0.4, jr * 0.18, 0, 2 * M_PI);
    cairo_fill(cr);
    // Name plate.
    ovxDrawText(cr, title, ovxFontFace::SansBold, u * 0.15, W * 0.07 + 1.5, u * 0.55 + 1.5, ovxAlign::Left, {0, 0, 0},
                0.6, u * 0.02);
    ovxDrawText(cr, title, ovxFontFace::SansBold, u * 0.15, W * 0.07, u * 0.55, ovxAlign::Left, ink, 1.0, u * 0.02);
    const double tw = ovxTextWidth(title, ovxFontFace::SansBold, u * 0.15, u * 0.02);
    ovxDrawText(cr, edition, ovxFontFace::SansBold, u * 0.075, W * 0.07 + tw + u * 0.04, u * 0.58, ovxAlign::Left,
                accent, 1.0, u * 0.01);
    ovxSetColour(cr, accent, 0.9);
    cairo_set_line_width(cr, 2.0);
    cairo_move_to(cr, W * 0.07, u * 0.66);
    cairo_line_to(cr, W * 0.93, u * 0.66);
    cairo_stroke(cr);
    ovxDrawText(cr, line, ovxFontFace::Sans, u * 0.045, W * 0.07, u * 0.72, ovxAlign::Left, ink, 0.85);
    ovxDrawText(cr, maker, ovxFontFace::SansBold, u * 0.04, W * 0.07, u * 0.86, ovxAlign::Left, ink, 0.6, 1.0);
    img.writeJpeg(c.output(file));
    if (!bandFile.empty())
    {
        ovxSkinCanvas band(W, B, true);
        cairo_set_source_surface(band.cr(), img.surface(), 0, 0);
        cairo_paint(band.cr());
        band.writeJpeg(c.output(bandFile));
    }
}

namespace
{
// The tuner's cents dial: a backlit meter face whose scale swings about a pivot 5 pixels above
// the bottom edge's centre, 1.45 degrees a cent, with the in-tune zone marked green; the panel
// draws the tick marks (radius 84 to 91), the needle and the note's name over it.
void drawTunerDial(cairo_t* cr, const ovxSkinPalette& palette, int W, int H)
{
    const ovxRgb face = ovxPaletteColour(palette, "meterFace");
    const ovxRgb ink = ovxPaletteColour(palette, "meterInk");
    ovxSetColour(cr, ovxPaletteColour(palette, "well"));
    cairo_paint(cr);
    ovxSetGradient(cr, cairo_pattern_create_linear(0, 0, 0, H),
                   {ovxStopOf(0, face), ovxStopOf(1, face.scaled(0.86))});
    ovxRoundedRect(cr, 2, 2, W - 4, H - 4, 4);
    cairo_fill(cr);
    const double px = W / 2, py = H - 5;
    auto angle = [](double cents) { return (cents * 1.45 - 90.0) * M_PI / 180.0; };
    // The in-tune zone, +-5 cents, and the arc the ticks stand on.
    cairo_set_line_width(cr, 5.0);
    ovxSetColour(cr, ovxPaletteColour(palette, "green"), 0.85);
    cairo_arc(cr, px, py, 87.5, angle(-5), angle(5));
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1.0);
    ovxSetColour(cr, ink, 0.55);
    cairo_arc(cr, px, py, 83.5, angle(-50), angle(50));
    cairo_stroke(cr);
    // Flat and sharp ends in red.
    cairo_set_line_width(cr, 3.0);
    ovxSetColour(cr, ovxPaletteColour(palette, "red"), 0.7);
    cairo_arc(cr, px, py, 81.0, angle(-50), angle(-30));
    cairo_stroke(cr);
    cairo_arc(cr, px, py, 81.0, angle(30), angle(50));
    cairo_stroke(cr);
    for (int cents = -50; cents <= 50; cents += 10)
    {
        const double a = angle(cents);
        const std::string label = cents > 0 ? "+" + std::to_string(cents) : std::to_string(cents);
        ovxDrawText(cr, label, ovxFontFace::SansBold, 8, px + 70 * std::cos(a), py + 70 * std::sin(a), ovxAlign::Centre,
                    ink, 0.85);
    }
    ovxDrawText(cr, "\u266D", ovxFontFace::SansBold, 12, px - 78, py - 12, ovxAlign::Centre, ink, 0.7);
    ovxDrawText(cr, "\u266F", ovxFontFace::SansBold, 12, px + 78, py - 12, ovxAlign::Centre, ink, 0.7);
    ovxDrawText(cr, "CENTS", ovxFontFace::SansBold, 7, px, py - 42, ovxAlign::Centre, ink, 0.6, 1.0);
    // No cap on the pivot: the panel prints the note's name there, under the needle's foot.
}

// A strobe window: a dark glass the panel draws its moving bars and the note's name on, with a
// faint rail where the bars run.
void drawStrobeWindow(cairo_t* cr, const ovxSkinPalette& palette, int W, int H)
{
    ovxSetColour(cr, ovxPaletteColour(palette, "well"));
    cairo_paint(cr);
    ovxSetGradient(cr, cairo_pattern_create_linear(0, 0, 0, H),
                   {{0, 0.10, 0.05, 0.05, 1}, {0.5, 0.05, 0.03, 0.03, 1}, {1, 0.08, 0.04, 0.04, 1}});
    ovxRoundedRect(cr, 2, 2, W - 4, H - 4, 3);
    cairo_fill(cr);
    ovxSetColour(cr, {1, 1, 1}, 0.06);
    cairo_rectangle(cr, 3, 3, W - 6, 1);
    cairo_fill(cr);
}
}  // namespace

void ovxRenderImage(ovxSkinCompiler& c, ovxSkinProps& p, const std::string& file)
{
    int W = 64, H = 0;
    p.size("size", W, H, 1, 4096);
    if (H == 0)
        H = W;
    const std::string style = p.word("style", "face", {"face", "slot", "icon", "paper", "dial", "strobe", "lamp"});
    const std::string text = p.text("text", "");
    const std::string icon = p.word("icon", "none", {});
    if (!ovxIsIcon(icon))
        throw ovxSkinError(p.node().where() + ": no icon called " + icon);
    const ovxRgb colour = p.colour("colour", ovxPaletteColour(c.palette(), "ink"));
    const bool jpeg = file.size() > 4 && file.compare(file.size() - 4, 4, ".jpg") == 0;
    ovxSkinCanvas img(W, H, jpeg);
    cairo_t* cr = img.cr();
    if (style == "face")
        ovxDrawRackFace(img, c.palette(), ovxSkinSeed(file), H >= 48);
    else if (style == "paper")
    {
        // The message box: warm paper for black text, and along the bottom a strip of the rack's
        // metal (footer rows, as the box shows it at twice its size) behind the light buttons.
        const int footer = p.integer("footer", 92, 0, 4096);
        ovxSetGradient(cr, cairo_pattern_create_linear(0, 0, 0, H - footer),
                       {{0, 0.965, 0.945, 0.905, 1}, {1, 0.915, 0.890, 0.840, 1}});
        cairo_rectangle(cr, 0, 0, W, H - footer);
        cairo_fill(cr);
        ovxSkinCanvas metal(W, footer, true);
        ovxDrawRackFace(metal, c.palette(), ovxSkinSeed(file), false);
        img.paintCanvas(metal, 0, H - footer);
        ovxSetColour(cr, ovxPaletteColour(c.palette(), "accent"), 0.9);
        cairo_rectangle(cr, 0, H - footer, W, 3);
        cairo_fill(cr);
    }
    else if (style == "dial")
        drawTunerDial(cr, c.palette(), W, H);
    else if (style == "strobe")
        drawStrobeWindow(cr, c.palette(), W, H);
    else if (style == "lamp")
    {
        // A channel light of the panel's face: the lamp in its colour, lit or dark.
        const bool lit = p.flag("lit", true);
        const double m = std::min(W, H);
        ovxDrawLed(cr, W / 2.0, H / 2.0, m * 0.3, colour, colour.scaled(0.22), lit, m * 0.5);
    }
    else if (style == "slot")
    {
        // An empty bay of the rack: dark, with the two mounting rails.
        ovxSetColour(cr, ovxPaletteColour(c.palette(), "well"));
        cairo_paint(cr);
        for (int side = 0; side < 2; ++side)
        {
            const double x = side ? W - 14.0 : 0.0;
            cairo_rectangle(cr, x, 0, 14, H);
            ovxSetGradient(cr, cairo_pattern_create_linear(x, 0, x + 14, 0),
                           {{0, 0.16, 0.16, 0.17, 1}, {0.5, 0.30, 0.30, 0.32, 1}, {1, 0.14, 0.14, 0.15, 1}});
            cairo_fill(cr);
            for (double y = 8; y < H; y += 16)
            {
                ovxSetColour(cr, {0, 0, 0}, 0.85);
                ovxRoundedRect(cr, x + 4, y - 2.5, 6, 5, 1.5);
                cairo_fill(cr);
            }
        }
    }
    if (icon != "none")
        ovxDrawIcon(cr, icon, W / 2.0, H / 2.0, std::min(W, H) * 0.8, colour, 1.0);
    ovxDrawText(cr, text, ovxFontFace::SansBold, std::min(12.0, H * 0.3), W / 2.0, H / 2.0, ovxAlign::Centre, colour,
                0.45, 1.0);
    if (jpeg)
        img.writeJpeg(c.output(file));
    else
        img.writePng(c.output(file));
}
