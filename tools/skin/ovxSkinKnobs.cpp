// Knob faces: the layered knob (body turned by the control, fixed light, shadow, back plate,
// travelling handle), the pre-rendered film strips and their scale decorations.
#include "ovxSkinCompiler.h"

#include <cmath>
#include <utility>

namespace
{
constexpr double kStart = 225.0;   // pointer angle at the lower end, degrees anticlockwise from +x
constexpr double kSweep = 270.0;

double rad(double degrees)
{
    return degrees * M_PI / 180.0;
}

// Screen point at a pointer angle (degrees, anticlockwise from +x; screen y grows downward).
void polar(double cx, double cy, double r, double degrees, double& x, double& y)
{
    x = cx + r * std::cos(rad(degrees));
    y = cy - r * std::sin(rad(degrees));
}

struct KnobLook
{
    std::string style;   // skirt, cap, chicken, chrome, mini
    ovxRgb body, cap, pointer, edge;
};

KnobLook readLook(ovxSkinCompiler& c, ovxSkinProps& p, const std::string& defStyle)
{
    KnobLook k;
    k.style = p.word("style", defStyle, {"skirt", "cap", "chicken", "chrome", "mini"});
    const bool metal = k.style == "chrome";
    k.body = p.colour("body", ovxPaletteColour(c.palette(), metal ? "chrome" : "knob"));
    k.cap = p.colour("cap", ovxPaletteColour(c.palette(), metal ? "chrome" : "knobCap"));
    k.pointer =
        p.colour("pointer", metal ? ovxPaletteColour(c.palette(), "knob") : ovxPaletteColour(c.palette(), "ink"));
    k.edge = k.body.scaled(0.55);
    return k;
}

// The outline of a knob body: the disc, or the chicken head's base and arm.
void bodyPath(cairo_t* cr, const KnobLook& k, double cx, double cy, double R, double angle)
{
    if (k.style == "chicken")
    {
        double tx, ty, lx, ly, rx, ry;
        polar(cx, cy, R, angle, tx, ty);
        polar(cx, cy, 0.62 * R, angle + 90, lx, ly);
        polar(cx, cy, 0.62 * R, angle - 90, rx, ry);
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, cy, 0.66 * R, 0, 2 * M_PI);
        cairo_close_path(cr);
        // The arm winds the same way as the disc (clockwise on screen), so the two fill as one.
        if ((tx - lx) * (ry - ty) - (ty - ly) * (rx - tx) < 0)
        {
            std::swap(lx, rx);
            std::swap(ly, ry);
        }
        cairo_move_to(cr, lx, ly);
        cairo_line_to(cr, tx, ty);
        cairo_line_to(cr, rx, ry);
        cairo_close_path(cr);
        return;
    }
    cairo_arc(cr, cx, cy, R, 0, 2 * M_PI);
}

// The turning part of a knob, pointer at `angle` (degrees as in polar); no light, no shadow.
void drawBody(cairo_t* cr, const KnobLook& k, double cx, double cy, double R, double angle, uint32_t seed)
{
    ovxSkinNoise noise(seed);
    cairo_save(cr);
    if (k.style == "chicken")
    {
        // A round base with a tapered pointer arm reaching to the rim.
        ovxSetColour(cr, k.body);
        bodyPath(cr, k, cx, cy, R, angle);
        cairo_fill(cr);
        ovxSetColour(cr, k.cap);
        cairo_arc(cr, cx, cy, 0.42 * R, 0, 2 * M_PI);
        cairo_fill(cr);
        double ax, ay, bx, by;
        polar(cx, cy, 0.30 * R, angle, ax, ay);
        polar(cx, cy, 0.92 * R, angle, bx, by);
        ovxSetColour(cr, k.pointer);
        cairo_set_line_width(cr, std::max(1.2, 0.07 * R));
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr, ax, ay);
        cairo_line_to(cr, bx, by);
        cairo_stroke(cr);
        cairo_restore(cr);
        return;
    }

    const bool skirt = k.style == "skirt" || k.style == "chrome";
    const double capR = skirt ? 0.74 * R : 0.92 * R;
    // Knurled edge: ridges turn with the knob, so the motion reads even without the pointer.
    ovxSetColour(cr, k.body);
    cairo_arc(cr, cx, cy, R, 0, 2 * M_PI);
    cairo_fill(cr);
    const int ridges = std::max(12, static_cast<int>(R * 2.2));
    for (int i = 0; i < ridges; ++i)
    {
        const double a0 = angle + 360.0 * i / ridges, a1 = a0 + 180.0 / ridges;
        ovxSetColour(cr, k.body.scaled(1.35), 0.55);
        double x0, y0, x1, y1;
        polar(cx, cy, capR, a0, x0, y0);
        polar(cx, cy, capR, a1, x1, y1);
        cairo_move_to(cr, x0, y0);
        cairo_arc_negative(cr, cx, cy, R, -rad(a0), -rad(a1));
        cairo_line_to(cr, x1, y1);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    ovxSetColour(cr, k.edge, 0.8);
    cairo_set_line_width(cr, std::max(0.6, 0.04 * R));
    cairo_arc(cr, cx, cy, R - 0.02 * R, 0, 2 * M_PI);
    cairo_stroke(cr);

    // Cap with a fine spun finish of concentric rings.
    ovxSetColour(cr, k.cap);
    cairo_arc(cr, cx, cy, capR, 0, 2 * M_PI);
    cairo_fill(cr);
    for (double r = 0.6; r < capR; r += std::max(0.35, capR / 40.0))
    {
        const double u = noise.uniform();
        ovxSetColour(cr, u < 0.5 ? ovxRgb{0, 0, 0} : ovxRgb{1, 1, 1}, 0.05 + 0.05 * noise.uniform());
        cairo_set_line_width(cr, 0.3);
        cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
        cairo_stroke(cr);
    }
    ovxSetColour(cr, k.cap.scaled(0.6), 0.9);
    cairo_set_line_width(cr, std::max(0.5, 0.03 * R));
    cairo_arc(cr, cx, cy, capR, 0, 2 * M_PI);
    cairo_stroke(cr);

    // Pointer line on the cap.
    double ax, ay, bx, by;
    polar(cx, cy, 0.18 * R, angle, ax, ay);
    polar(cx, cy, capR - 0.06 * R, angle, bx, by);
    ovxSetColour(cr, k.pointer);
    cairo_set_line_width(cr, std::max(1.0, 0.09 * R));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, ax, ay);
    cairo_line_to(cr, bx, by);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Fixed light over the body: a soft highlight from the upper left, shade to the lower right.
void drawLight(cairo_t* cr, double cx, double cy, double R, double strength)
{
    ovxSetGradient(cr, cairo_pattern_create_radial(cx - 0.45 * R, cy - 0.55 * R, 0.05 * R, cx, cy, 1.15 * R),
                   {{0.0, 1, 1, 1, 0.42 * strength},
                    {0.45, 1, 1, 1, 0.06 * strength},
                    {0.75, 0, 0, 0, 0.10 * strength},
                    {1.0, 0, 0, 0, 0.45 * strength}});
    cairo_paint(cr);
    // A bright rim on the lit side.
    ovxSetGradient(cr, cairo_pattern_create_linear(cx - R, cy - R, cx + R, cy + R),
                   {{0.0, 1, 1, 1, 0.45 * strength}, {0.5, 1, 1, 1, 0.0}, {1.0, 0, 0, 0, 0.35 * strength}});
    cairo_set_line_width(cr, std::max(0.8, 0.06 * R));
    cairo_arc(cr, cx, cy, R - 0.04 * R, 0, 2 * M_PI);
    cairo_stroke(cr);
}

void drawTicks(cairo_t* cr, double cx, double cy, double r0, double r1, int ticks, const ovxRgb& colour, double width)
{
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < ticks; ++i)
    {
        const double a = kStart - kSweep * i / std::max(1, ticks - 1);
        const bool major = i == 0 || i == ticks - 1 || (ticks == 11 && i == 5);
        double x0, y0, x1, y1;
        polar(cx, cy, r0, a, x0, y0);
        polar(cx, cy, major ? r1 : r0 + (r1 - r0) * 0.65, a, x1, y1);
        ovxSetColour(cr, colour, major ? 0.95 : 0.7);
        cairo_set_line_width(cr, major ? width * 1.4 : width);
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void drawNumbers(cairo_t* cr, double cx, double cy, double r, double px, const ovxRgb& colour)
{
    for (int i = 0; i <= 10; i += 2)
    {
        const double a = kStart - kSweep * i / 10.0;
        double x, y;
        polar(cx, cy, r, a, x, y);
        ovxDrawText(cr, std::to_string(i), ovxFontFace::SansBold, px, x, y, ovxAlign::Centre, colour, 0.85);
    }
}

// A ring of LED segments lit from the lower end up to `value` (0..1).
void drawLedArc(cairo_t* cr, double cx, double cy, double r, double width, double value, const ovxRgb& lit,
                const ovxRgb& unlit, int segments)
{
    cairo_save(cr);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    const double gap = kSweep / segments * 0.28;
    for (int i = 0; i < segments; ++i)
    {
        const double a0 = kStart - kSweep * i / segments - gap / 2;
        const double a1 = kStart - kSweep * (i + 1) / segments + gap / 2;
        const double share = std::clamp(value * segments - i, 0.0, 1.0);
        ovxSetColour(cr, unlit.mix(lit, share), 1.0);
        cairo_arc_negative(cr, cx, cy, r, -rad(a0), -rad(a1));
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}
}   // namespace

void ovxRenderKnob(ovxSkinCompiler& c, ovxSkinProps& p, int type)
{
    int S = 48, unused = 0;
    p.size("size", S, unused, 12, 256);
    const KnobLook look = readLook(c, p, "skirt");
    const double R = p.number("radius", 0.40, 0.25, 0.44) * S;
    const ovxRgb led = p.colour("led", ovxPaletteColour(c.palette(), "accent"));
    const ovxRgb ledOff = p.colour("ledoff", ovxPaletteColour(c.palette(), "accentDim"));
    const ovxRgb scale = p.colour("scale", ovxPaletteColour(c.palette(), "inkDim"));
    const int ticks = p.integer("ticks", 11, 0, 41);
    const bool numbers = p.flag("numbers", false);
    const std::string t = std::to_string(type);
    const double cx = S / 2.0, cy = S / 2.0;

    {   // Back plate: the scale around the knob and a dark well under it.
        ovxSkinCanvas back(S, S);
        cairo_t* cr = back.cr();
        ovxSetColour(cr, {0, 0, 0}, 0.45);
        cairo_arc(cr, cx, cy, R + std::max(1.0, 0.03 * S), 0, 2 * M_PI);
        cairo_fill(cr);
        if (ticks > 0)
            drawTicks(cr, cx, cy, R + 0.045 * S, 0.495 * S, ticks, scale, std::max(0.8, S / 64.0));
        if (numbers)
            drawNumbers(cr, cx, cy, 0.47 * S, std::max(6.0, S * 0.09), scale);
        back.writePng(c.output("knob_back_" + t + ".png"));
    }
    {   // Body at twice the size; pointer at the lower end, the control turns it.
        ovxSkinCanvas rot(2 * S, 2 * S);
        cairo_scale(rot.cr(), 2.0, 2.0);
        drawBody(rot.cr(), look, cx, cy, R, kStart, 0x51ED0000u + static_cast<uint32_t>(type));
        rot.writePng(c.output("knob_rotate_" + t + ".png"));
    }
    {   // Fixed light, laid over the turned body wherever the body covers.
        ovxSkinCanvas over(S, S);
        drawLight(over.cr(), cx, cy, R, 1.0);
        over.writePng(c.output("knob_overlay_" + t + ".png"));
    }
    {   // Soft shadow that the control turns with the body and offsets down and right.
        ovxSkinCanvas shadow(S, S);
        ovxSetColour(shadow.cr(), {0, 0, 0}, 0.7);
        cairo_arc(shadow.cr(), cx, cy, R * 1.02, 0, 2 * M_PI);
        cairo_fill(shadow.cr());
        shadow.blur(std::max(1, S / 28));
        shadow.writePng(c.output("knob_rotateshadow_" + t + ".png"));
    }
    {   // Handle: a LED at the pointer's tip, dark at the lower end and lit at the upper end.
        int hs = std::max(5, static_cast<int>(std::lround(S * 0.17)) | 1);
        for (int lit = 0; lit < 2; ++lit)
        {
            ovxSkinCanvas h(hs, hs);
            cairo_t* cr = h.cr();
            const double hc = hs / 2.0, hr = hs * 0.30;
            if (lit)
            {
                ovxSetGradient(cr, cairo_pattern_create_radial(hc, hc, 0, hc, hc, hs / 2.0),
                               {{0.0, led.r, led.g, led.b, 0.9}, {1.0, led.r, led.g, led.b, 0.0}});
                cairo_paint(cr);
            }
            ovxSetColour(cr, lit ? led.mix({1, 1, 1}, 0.35) : ledOff);
            cairo_arc(cr, hc, hc, hr, 0, 2 * M_PI);
            cairo_fill_preserve(cr);
            ovxSetColour(cr, {0, 0, 0}, 0.55);
            cairo_set_line_width(cr, 0.6);
            cairo_stroke(cr);
            h.writePng(c.output(std::string(lit ? "knob_handle_max_" : "knob_handle_min_") + t + ".png"));
        }
    }
    c.registerFamily("knob", type, S, S, p.node());
}

void ovxRenderFilmStrip(ovxSkinCompiler& c, ovxSkinProps& p, int type)
{
    int W = 64, H = 0;
    p.size("frame", W, H, 8, 512);
    if (H == 0)
        H = W;
    const int frames = p.integer("frames", 100, 2, 400);
    const bool second = p.flag("second", false);
    const int labelBand = p.integer("labelband", 0, 0, H / 2);
    const int topBand = p.integer("topband", 0, 0, H / 2);
    if (!second && W != H)
        throw ovxSkinError(p.node().where() + ": frames of the first film-strip class are square");
    if (!second && topBand)
        throw ovxSkinError(p.node().where() + ": only the second film-strip class has a top label");
    const KnobLook look = readLook(c, p, "chrome");
    double cx = W / 2.0, cy = topBand + (H - topBand - labelBand) / 2.0;
    p.pair("centre", cx, cy, 0, 512);
    const double avail = std::min<double>(W, H - topBand - labelBand);
    const double R = p.number("knob", avail * 0.66, 3, 512) / 2.0;
    const std::string arcName = p.word("arc", "none", {});
    const int segments = p.integer("segments", 21, 4, 64);
    const bool scale = p.flag("scale", false);
    const int ticks = p.integer("ticks", 11, 0, 41);
    const bool numbers = p.flag("numbers", false);
    const ovxRgb scaleColour = p.colour("scalecolour", ovxPaletteColour(c.palette(), "inkDim"));
    // Unlit segments sit well below the dim accent, so the lit part of the ring reads at a glance.
    ovxRgb arcLit, arcOff = ovxPaletteColour(c.palette(), "accentDim").scaled(0.6);
    const bool arc = arcName != "none";
    if (arc && !c.palette().lookup(arcName, arcLit))
        throw ovxSkinError(p.node().where() + ": arc names a palette colour or none");
    const double arcR = p.number("arcradius", R + std::max(2.0, R * 0.22), 2, 512);
    const double arcW = p.number("arcwidth", std::max(1.5, R * 0.14), 0.5, 64);

    ovxSkinCanvas strip(W, H * frames);
    cairo_t* cr = strip.cr();
    for (int i = 0; i < frames; ++i)
    {
        const double v = static_cast<double>(i) / (frames - 1);
        const double angle = kStart - kSweep * v;
        cairo_save(cr);
        cairo_translate(cr, 0, static_cast<double>(H) * i);
        cairo_rectangle(cr, 0, 0, W, H);
        cairo_clip(cr);
        if (arc)
            drawLedArc(cr, cx, cy, arcR, arcW, v, arcLit, arcOff, segments);
        // Shadow under the knob, then the knob, then the fixed light clipped to its outline.
        cairo_save(cr);
        ovxSetColour(cr, {0, 0, 0}, 0.35);
        cairo_arc(cr, cx + R * 0.08, cy + R * 0.12, R * 1.02, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_restore(cr);
        drawBody(cr, look, cx, cy, R, angle, 0xF11A0000u + static_cast<uint32_t>(type));
        cairo_save(cr);
        bodyPath(cr, look, cx, cy, R, angle);
        cairo_clip(cr);
        drawLight(cr, cx, cy, R, look.style == "chrome" ? 1.25 : 1.0);
        cairo_restore(cr);
        cairo_restore(cr);
    }
    const std::string t = std::to_string(type);
    strip.writePng(c.output("filmstrip_" + t + ".png"));

    if (scale || second)
    {
        // The strip's own decoration; for the second class its size also sets the frame pitch.
        ovxSkinCanvas deco(W, H);
        if (ticks > 0 && scale)
            drawTicks(deco.cr(), cx, cy, (arc ? arcR + arcW : R + 2) + 1,
                      std::min(W / 2.0, (arc ? arcR + arcW : R + 2) + 1 + R * 0.28), ticks, scaleColour,
                      std::max(0.8, W / 64.0));
        if (numbers)
            drawNumbers(deco.cr(), cx, cy, (arc ? arcR + arcW : R) + R * 0.42, std::max(6.0, R * 0.28), scaleColour);
        deco.writePng(c.output("filmstrip_" + t + "_b.png"));
    }
    ovxSkinFamily f;
    f.kind = "filmstrip";
    f.type = type;
    f.width = W;
    f.height = H;
    f.labelBand = labelBand;
    f.topBand = topBand;
    f.secondStrip = second;
    c.registerFamily(f, p.node());
}

void ovxRenderDecoration(ovxSkinCompiler& c, ovxSkinProps& p, const std::string& family)
{
    int W = 64, H = 0;
    p.size("size", W, H, 8, 512);
    if (H == 0)
        H = W;
    double cx = W / 2.0, cy = H / 2.0;
    p.pair("centre", cx, cy, 0, 512);
    double r0 = W * 0.40, r1 = W * 0.48;
    p.pair("radius", r0, r1, 1, 512);
    const int ticks = p.integer("ticks", 11, 0, 41);
    const bool numbers = p.flag("numbers", false);
    const ovxRgb colour = p.colour("colour", ovxPaletteColour(c.palette(), "inkDim"));
    ovxSkinCanvas deco(W, H);
    drawTicks(deco.cr(), cx, cy, r0, r1, ticks, colour, std::max(0.8, W / 64.0));
    if (numbers)
        drawNumbers(deco.cr(), cx, cy, r1 + W * 0.06, std::max(6.0, W * 0.09), colour);
    deco.writePng(c.output("filmstrip_" + family + "_b.png"));
}

// A knob drawn straight onto a picture (splash and panel art), pointer at v of its travel.
void ovxDrawKnobArt(cairo_t* cr, const ovxSkinPalette& palette, double cx, double cy, double R, double v,
                    const std::string& style)
{
    KnobLook k;
    k.style = style;
    const bool metal = style == "chrome";
    k.body = ovxPaletteColour(palette, metal ? "chrome" : "knob");
    k.cap = ovxPaletteColour(palette, metal ? "chrome" : "knobCap");
    k.pointer = ovxPaletteColour(palette, metal ? "knob" : "ink");
    k.edge = k.body.scaled(0.55);
    const double angle = kStart - kSweep * v;
    cairo_save(cr);
    ovxSetColour(cr, {0, 0, 0}, 0.4);
    cairo_arc(cr, cx + R * 0.08, cy + R * 0.14, R * 1.04, 0, 2 * M_PI);
    cairo_fill(cr);
    drawBody(cr, k, cx, cy, R, angle, 0xA27u);
    bodyPath(cr, k, cx, cy, R, angle);
    cairo_clip(cr);
    drawLight(cr, cx, cy, R, 1.1);
    cairo_restore(cr);
}
