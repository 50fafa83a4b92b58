// Buttons, perspective buttons and their view strips, slider thumbs and level bars.
#include "ovxSkinCompiler.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
// A raised key cap with its drop shadow; pressed caps sit lower and darker.
void drawCap(cairo_t* cr, double x, double y, double w, double h, double radius, const ovxRgb& base, bool pressed)
{
    // The save and restore pair confines the source, gradient and line width set here to this
    // call, so callers can go on drawing with their own settings.
    cairo_save(cr);
    const double drop = pressed ? 0.5 : 1.2;
    ovxRoundedRect(cr, x + 0.5, y + drop + 0.5, w - 1, h - 1, radius);
    ovxSetColour(cr, {0, 0, 0}, 0.55);
    cairo_fill(cr);
    const double top = y + (pressed ? 0.8 : 0.0);
    // The face is 1.2 shorter than the box to leave room for the shadow. With y = 0 and h = 16 a
    // raised face covers 0.5 to 14.3 and its shadow ends at 16.7, so 2.4 pixels show; pressed, the
    // face covers 1.3 to 15.1 and the shadow ends at 16.0, leaving 0.9.
    const double bh = h - 1.2;
    const ovxRgb hi = base.mix({1, 1, 1}, pressed ? 0.04 : 0.14), lo = base.scaled(pressed ? 0.55 : 0.7);
    ovxRoundedRect(cr, x + 0.5, top + 0.5, w - 1, bh - 1, radius);
    ovxSetGradient(cr, cairo_pattern_create_linear(0, top, 0, top + bh), {ovxStopOf(0, hi), ovxStopOf(1, lo)});
    // The path is kept so that the stroke below outlines exactly the shape just filled.
    cairo_fill_preserve(cr);
    ovxSetColour(cr, {0, 0, 0}, 0.8);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    // Light catching the upper edge.
    ovxSetColour(cr, {1, 1, 1}, pressed ? 0.06 : 0.16);
    // Starting a radius in from each side keeps the highlight off the rounded corners, and 1.5
    // places it directly under the one-pixel outline.
    cairo_move_to(cr, x + radius + 1, top + 1.5);
    cairo_line_to(cr, x + w - radius - 1, top + 1.5);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Reads the icon name with an empty choice list and checks it against ovxIsIcon instead, throwing
// with the node's position on an unknown name. The default "none" goes through the same check, so
// ovxIsIcon must accept it for entries without an icon to compile.
std::string readIcon(ovxSkinProps& p)
{
    const std::string icon = p.word("icon", "none", {});
    if (!ovxIsIcon(icon))
        throw ovxSkinError(p.node().where() + ": no icon called " + icon);
    return icon;
}
}   // namespace

// Reads every property once, then draws the off and on pictures with the same settings in two
// passes, so both have the same size, and registers that size under the type number that also ends
// the file names.
void ovxRenderButton(ovxSkinCompiler& c, ovxSkinProps& p, int type)
{
    // H starts at 0 as a mark for "not given": if it is still 0 after reading the size, the button
    // becomes square, 16 by 16 by default.
    int W = 16, H = 0;
    p.size("size", W, H, 4, 256);
    if (H == 0)
        H = W;
    // The last else branch below draws "tile". A new word added to this list without a branch of
    // its own would come out as a tile as well.
    const std::string style = p.word("style", "key", {"led", "key", "tile", "lamp", "plate"});
    // The icon is read for all styles, so a bad name stops the compile even for "led" and "lamp",
    // which do not draw it.
    const std::string icon = readIcon(p);
    const ovxRgb cap = p.colour("cap", ovxPaletteColour(c.palette(), "capKey"));
    const ovxRgb ink = p.colour("ink", ovxPaletteColour(c.palette(), "ink"));
    const ovxRgb lit = p.colour("led", ovxPaletteColour(c.palette(), "accent"));
    const ovxRgb off = p.colour("ledoff", ovxPaletteColour(c.palette(), "accentDim"));
    const std::string label = p.text("label", "");
    const std::string t = std::to_string(type);
    for (int on = 0; on < 2; ++on)
    {
        ovxSkinCanvas img(W, H);
        cairo_t* cr = img.cr();
        // Corner radii, lamps and pictograms scale with the shorter side, so a wide button does
        // not get oversized ones.
        const double m = std::min(W, H);
        if (style == "lamp")
        {
            // A bare indicator lamp: no cap.
            ovxDrawLed(cr, W / 2.0, H / 2.0, m * 0.28, lit, off, on, m * 0.5);
        }
        else if (style == "led")
        {
            // The cap stays raised in both pictures; only the lamp tells on from off.
            drawCap(cr, 0, 0, W, H - 0.5, m * 0.18, cap, false);
            ovxDrawLed(cr, W / 2.0, H / 2.0 - 0.4, m * 0.2, lit, off, on, m * 0.42);
        }
        else if (style == "key")
        {
            drawCap(cr, 0, 0, W, H - 0.5, m * 0.18, cap, on);
            // The pictogram drops by 0.6 when on, going down with the pressed cap.
            const double y = H / 2.0 - (on ? 0.0 : 0.6);
            if (on)
                ovxDrawIcon(cr, icon, W / 2.0, y, m * 0.62, lit.mix({1, 1, 1}, 0.2), 1.0);
            else
                ovxDrawIcon(cr, icon, W / 2.0, y, m * 0.62, ink, 0.8);
        }
        else if (style == "plate")
        {
            // A wide key with its pictogram at the left and one or two lines of text beside it.
            drawCap(cr, 0, 0, W, H - 0.5, m * 0.14, cap, on);
            const double dy = on ? 0.4 : -0.4;
            const ovxRgb col = on ? lit.mix({1, 1, 1}, 0.2) : ink;
            const double iconSize = m * 0.78;
            // Without a label the pictogram is centred; with one it keeps a 4 pixel left margin.
            // For a 60 by 20 plate the icon is 15.6 wide and centred at 11.8, text starts at 22.6
            // and 33.4 pixels of room remain.
            const double iconX = label.empty() ? W / 2.0 : 4 + iconSize / 2.0;
            ovxDrawIcon(cr, icon, iconX, H / 2.0 + dy, iconSize, col, on ? 1.0 : 0.85);
            std::vector<std::string> rows;
            std::string::size_type from = 0;
            // Splits the label at newlines. The condition only skips an empty label; otherwise the
            // loop ends at the break after the last row. A trailing newline yields an empty last
            // row, which still counts in the layout.
            while (!label.empty())
            {
                const std::string::size_type nl = label.find('\n', from);
                rows.push_back(label.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
                if (nl == std::string::npos)
                    break;
                from = nl + 1;
            }
            const double textX = iconX + iconSize / 2.0 + 3, room = W - textX - 4;
            // The rows share 80 % of the height at 1.35 times the text size each, capped at 10.
            // Two rows on a 28 pixel plate start at 22.4 / 2 / 1.35, about 8.3. The lower bound of
            // 1 avoids dividing by zero when there is no label.
            double px = std::min(10.0, H * 0.8 / std::max<std::size_t>(rows.size(), 1) / 1.35);
            // The size carries over from row to row and only shrinks, so all rows end up with the
            // one size the widest needs. Shrinking stops at 6, and a size that starts below that
            // is left alone.
            for (const std::string& row : rows)
                while (px > 6.0 && ovxTextWidth(row, ovxFontFace::SansBold, px) > room)
                    px -= 0.5;
            const double pitch = px * 1.3;
            // Centres the block of rows on the plate, shifted along with the cap: two rows sit
            // half a pitch above and below the middle.
            const double first = H / 2.0 + dy - pitch * (rows.size() - 1) / 2.0;
            for (std::size_t i = 0; i < rows.size(); ++i)
                ovxDrawText(cr, rows[i], i == 0 ? ovxFontFace::SansBold : ovxFontFace::Sans, px, textX,
                            first + pitch * i, ovxAlign::Left, col, on ? 1.0 : 0.9);
        }
        else
        {
            // A category tile: a large pictogram above its name.
            drawCap(cr, 1, 1, W - 2, H - 2, m * 0.1, cap, on);
            if (on)
            {
                // The lit frame is inset to 2.5, just inside the cap's own outline at 1.5, so
                // neither covers the other's centre line.
                ovxRoundedRect(cr, 2.5, 2.5, W - 5, H - 5.5, m * 0.08);
                ovxSetColour(cr, lit, 0.85);
                cairo_set_line_width(cr, 1.5);
                cairo_stroke(cr);
            }
            const ovxRgb col = on ? lit.mix({1, 1, 1}, 0.2) : ink;
            ovxDrawIcon(cr, icon, W / 2.0, H * 0.40, m * 0.46, col, on ? 1.0 : 0.8);
            // The name in the largest size up to 13 % of the tile that fits its width.
            double px = std::max(6.0, m * 0.13);
            // Tiles whose shorter side is 46 or less start at the floor of 6 and never enter this
            // loop. The 8 taken off the width leaves 4 pixels on each side of the centred name.
            while (px > 6.0 && ovxTextWidth(label, ovxFontFace::SansBold, px) > W - 8)
                px -= 0.5;
            ovxDrawText(cr, label, ovxFontFace::SansBold, px, W / 2.0, H * 0.80, ovxAlign::Centre, col,
                        on ? 1.0 : 0.85);
        }
        img.writePng(c.output(std::string(on ? "pushbutton_on_" : "pushbutton_off_") + t + ".png"));
    }
    c.registerFamily("button", type, W, H, p.node());
}

// Draws either a lamp or an icon with a dark copy beneath it, once off and once on. The pictures
// are always square, so the second size value is read and ignored.
void ovxRenderPerspective(ovxSkinCompiler& c, ovxSkinProps& p, int type)
{
    int S = 16, unused = 0;
    p.size("size", S, unused, 4, 128);
    const std::string icon = readIcon(p);
    const ovxRgb ink = p.colour("ink", ovxPaletteColour(c.palette(), "ink"));
    const ovxRgb lit = p.colour("led", ovxPaletteColour(c.palette(), "accent"));
    const ovxRgb off = p.colour("ledoff", ovxPaletteColour(c.palette(), "accentDim"));
    const bool lamp = p.flag("lamp", false);
    const std::string t = std::to_string(type);
    // The pictures are drawn at four times the size; the control reduces them.
    const int B = 4 * S;
    for (int on = 0; on < 2; ++on)
    {
        // Distances in this picture shrink by four on screen: the 2 pixel shift of the dark copy
        // ends up as half a pixel.
        ovxSkinCanvas img(B, B);
        cairo_t* cr = img.cr();
        if (lamp)
            ovxDrawLed(cr, B / 2.0, B / 2.0, B * 0.2, lit, off, on, B * 0.4);
        else
        {
            // A little relief under the symbol so it reads on any cap colour.
            ovxDrawIcon(cr, icon, B / 2.0 + 2, B / 2.0 + 2, B * 0.6, {0, 0, 0}, 0.5);
            if (on)
                ovxDrawIcon(cr, icon, B / 2.0, B / 2.0, B * 0.6, lit.mix({1, 1, 1}, 0.2), 1.0);
            else
                ovxDrawIcon(cr, icon, B / 2.0, B / 2.0, B * 0.6, ink, 0.85);
        }
        img.writePng(c.output(std::string(on ? "perspectivebutton_on_" : "perspectivebutton_off_") + t + ".png"));
    }
    // Registers the final size S and not the drawn size B: a size of 16 is registered as 16 while
    // its files are 64 pixels wide.
    c.registerFamily("perspective", type, S, S, p.node());
}

// Draws all views of one button into a single vertical strip, with the side wall moving from one
// side to the other as the place of the button changes. It writes the strip only and registers no
// family.
void ovxRenderShape(ovxSkinCompiler& c, ovxSkinProps& p, int shape)
{
    int S = 16, unused = 0;
    p.size("size", S, unused, 4, 256);
    // At least two views are needed because the position below divides by views - 1.
    const int views = p.integer("views", 8, 2, 64);
    const ovxRgb cap = p.colour("cap", ovxPaletteColour(c.palette(), "capKey"));
    const ovxRgb lit = p.colour("led", ovxPaletteColour(c.palette(), "accent"));
    // Off views from the leftmost to the rightmost place, then the same views pressed and lit.
    ovxSkinCanvas strip(S, S * views * 2);
    cairo_t* cr = strip.cr();
    for (int on = 0; on < 2; ++on)
        for (int k = 0; k < views; ++k)
        {
            const double pos = static_cast<double>(k) / (views - 1);   // 0 left .. 1 right
            // Runs from 1 at the leftmost place, where the wall shows on the right, to -1 at the
            // rightmost, where it shows on the left. An even count such as 8 has no view with
            // exactly 0.
            const double lean = (0.5 - pos) * 2.0;   // the side the viewer sees
            const double depth = (on ? 0.06 : 0.14) * S;
            cairo_save(cr);
            // Moves the origin to this view's cell; the restore at the end of the pass undoes it,
            // otherwise the offsets would add up. With S = 16 and 8 views, lit view 3 is cell 11
            // and starts at 176 in a strip 256 high.
            cairo_translate(cr, 0, static_cast<double>(S) * (on * views + k));
            // The face gives up the depth so that face and wall together stay inside the inset.
            // For S = 16 when off, the depth is 2.24 and the face 11.76.
            const double inset = 1.0, face = S - 2 * inset - depth;
            // For a negative lean the face moves right to make room for the wall on its left. At
            // lean -1 and S = 16 the face covers 3.24 to 15 and the wall 1 to 12.76; at lean 1 the
            // two swap places.
            const double fx = inset + (lean < 0 ? -lean * depth : 0.0) + depth * 0.0;
            const double fy = inset;
            // Side wall towards the viewer and the front wall below the top face.
            ovxSetColour(cr, {0, 0, 0}, 0.5);
            ovxRoundedRect(cr, inset, inset + depth * 0.5, S - 2 * inset, S - 2 * inset - depth * 0.5, S * 0.14);
            cairo_fill(cr);
            const ovxRgb wall = cap.scaled(0.5);
            ovxSetColour(cr, wall);
            ovxRoundedRect(cr, fx + lean * depth, fy + depth, face, face, S * 0.14);
            cairo_fill(cr);
            // Top face.
            const ovxRgb hi = cap.mix({1, 1, 1}, on ? 0.05 : 0.16), lo = cap.scaled(on ? 0.6 : 0.78);
            ovxRoundedRect(cr, fx, fy + (on ? depth * 0.6 : 0.0), face, face, S * 0.14);
            ovxSetGradient(cr, cairo_pattern_create_linear(0, fy, 0, fy + face), {ovxStopOf(0, hi), ovxStopOf(1, lo)});
            cairo_fill_preserve(cr);
            if (on)
            {
                // The lit outline grows with the button, 2 pixels at S = 36, and never gets
                // thinner than the 0.8 of the dark one.
                ovxSetColour(cr, lit, 0.9);
                cairo_set_line_width(cr, std::max(0.8, S / 18.0));
            }
            else
            {
                ovxSetColour(cr, {0, 0, 0}, 0.8);
                cairo_set_line_width(cr, 0.8);
            }
            cairo_stroke(cr);
            cairo_restore(cr);
        }
    strip.writePng(c.output("filmstrip_" + std::to_string(shape) + ".png"));
}

// Writes four thumbs, lit ("top") and dim ("bottom") for both orientations. The horizontal files
// carry "_h" in their names; the vertical ones have no mark.
void ovxRenderSlider(ovxSkinCompiler& c, ovxSkinProps& p, int type)
{
    int vw = 22, vh = 36, hw = 12, hh = 18;
    p.size("vertical", vw, vh, 2, 256);
    p.size("horizontal", hw, hh, 2, 256);
    const ovxRgb cap = p.colour("cap", ovxPaletteColour(c.palette(), "capKey"));
    const ovxRgb lit = p.colour("led", ovxPaletteColour(c.palette(), "accent"));
    // The unlit index line falls back to the dim ink colour here, unlike the button lamps, which
    // fall back to the dim accent.
    const ovxRgb dim = p.colour("ledoff", ovxPaletteColour(c.palette(), "inkDim"));
    const std::string t = std::to_string(type);
    for (int orient = 0; orient < 2; ++orient)
    {
        const bool vertical = orient == 0;
        const int w = vertical ? vw : hw, h = vertical ? vh : hh;
        for (int top = 0; top < 2; ++top)
        {
            ovxSkinCanvas img(w, h);
            cairo_t* cr = img.cr();
            const ovxRgb line = top ? lit : dim;
            if (std::min(w, h) <= 5)
            {
                // Too small for a cap: a bare marker bar.
                ovxSetColour(cr, line);
                // A radius of half the shorter side gives the bar fully rounded ends.
                ovxRoundedRect(cr, 0, 0, w, h, std::min(w, h) / 2.0);
                cairo_fill(cr);
            }
            else
            {
                drawCap(cr, 0, 0, w, h, std::min(w, h) * 0.2, cap, false);
                cairo_set_line_width(cr, 1.0);
                // Grip ridges across the cap, and the index line in its middle.
                const int ridges = 3;
                // Index 0 is skipped to leave the middle free for the index line. On a cap 36 high
                // the ridges are 4 apart, at 6, 10, 14, 22, 26 and 30.
                for (int i = -ridges; i <= ridges; ++i)
                {
                    if (i == 0)
                        continue;
                    ovxSetColour(cr, {0, 0, 0}, 0.45);
                    if (vertical)
                    {
                        const double y = h / 2.0 + i * (h / 9.0);
                        cairo_move_to(cr, 3, y);
                        cairo_line_to(cr, w - 3, y);
                    }
                    else
                    {
                        const double x = w / 2.0 + i * (w / 9.0);
                        cairo_move_to(cr, x, 3);
                        cairo_line_to(cr, x, h - 3);
                    }
                    cairo_stroke(cr);
                }
                ovxSetColour(cr, line);
                cairo_set_line_width(cr, std::max(1.5, std::min(w, h) / 10.0));
                if (vertical)
                {
                    // Half a pixel above the middle, because the cap's face ends 1.7 pixels short
                    // of the bottom edge to show its shadow.
                    cairo_move_to(cr, 2, h / 2.0 - 0.5);
                    cairo_line_to(cr, w - 2, h / 2.0 - 0.5);
                }
                else
                {
                    cairo_move_to(cr, w / 2.0, 2);
                    cairo_line_to(cr, w / 2.0, h - 2.5);
                }
                cairo_stroke(cr);
            }
            img.writePng(c.output("slider_" + t + (vertical ? "" : "_h") + (top ? "_top.png" : "_bottom.png")));
        }
    }
    // The registered pair takes its width from the vertical thumb and its height from the
    // horizontal one, 22 and 18 by default.
    c.registerFamily("slider", type, vw, hh, p.node());
}

// Draws the whole bar twice, fully unlit and fully lit, in identical geometry so that one picture
// can replace any part of the other without a visible shift.
void ovxRenderProgress(ovxSkinCompiler& c, ovxSkinProps& p, int type)
{
    int W = 100, H = 8;
    p.size("size", W, H, 2, 2048);
    const std::string style = p.word("style", "leds", {"leds", "bar", "lamp"});
    const int segments = p.integer("segments", std::max(W, H) / 5, 1, 256);
    const ovxRgb low = p.colour("low", ovxPaletteColour(c.palette(), "green"));
    const ovxRgb mid = p.colour("mid", ovxPaletteColour(c.palette(), "accent"));
    const ovxRgb high = p.colour("high", ovxPaletteColour(c.palette(), "red"));
    const ovxRgb well = ovxPaletteColour(c.palette(), "well");
    // Falls back to the mid colour, so "mid" has to be read first.
    const ovxRgb lampColour = p.colour("colour", mid);
    // A square meter gets the round lamp picture whatever its style says.
    const bool vertical = H > W, square = H == W;
    const int length = vertical ? H : W, across = vertical ? W : H;
    const std::string t = std::to_string(type);

    // Judged at segment centres: with 20 segments, 0 to 13 are low, 14 to 17 mid and 18 and 19
    // high.
    auto colourAt = [&](double u) {   // u: 0 at the quiet end, 1 at the loud end
        if (u < 0.7)
            return low;
        if (u < 0.9)
            return mid;
        return high;
    };
    for (int litImage = 0; litImage < 2; ++litImage)
    {
        ovxSkinCanvas img(W, H);
        cairo_t* cr = img.cr();
        ovxSetColour(cr, well);
        cairo_paint(cr);
        if (square || style == "lamp")
        {
            const ovxRgb face = litImage ? lampColour : lampColour.scaled(0.18);
            const ovxRgb hot = litImage ? lampColour.mix({1, 1, 1}, 0.6) : face.mix({1, 1, 1}, 0.1);
            ovxSetGradient(cr, cairo_pattern_create_radial(W * 0.4, H * 0.35, 0, W / 2.0, H / 2.0, W / 2.0),
                           {ovxStopOf(0, hot), ovxStopOf(1, face)});
            cairo_arc(cr, W / 2.0, H / 2.0, W / 2.0 - 1, 0, 2 * M_PI);
            cairo_fill(cr);
        }
        else
        {
            const double step = static_cast<double>(length) / segments;
            // Only "leds" has gaps; "bar" segments touch. A length of 100 in 20 segments gives a
            // step of 5 and a gap of 1.25.
            const double gap = style == "leds" ? std::max(1.0, step * 0.25) : 0.0;
            for (int i = 0; i < segments; ++i)
            {
                const double u = (i + 0.5) / segments;
                const ovxRgb on = colourAt(u), off = on.scaled(0.2).mix(well, 0.3);
                const ovxRgb col = litImage ? on : off;
                // Half the gap is taken from each end, so in that example segment 0 covers 0.625
                // to 4.375 and the row stays centred in the picture.
                const double a0 = i * step + gap / 2, a1 = (i + 1) * step - gap / 2;
                if (vertical)   // the quiet end at the bottom
                    cairo_rectangle(cr, 1, H - a1, across - 2, a1 - a0);
                else
                    cairo_rectangle(cr, a0, 1, a1 - a0, across - 2);
                ovxSetColour(cr, col);
                cairo_fill(cr);
            }
            // A sheen along the bar.
            ovxSetGradient(cr,
                           vertical ? cairo_pattern_create_linear(0, 0, W, 0) : cairo_pattern_create_linear(0, 0, 0, H),
                           {{0, 1, 1, 1, 0.18}, {0.5, 1, 1, 1, 0.0}, {1, 0, 0, 0, 0.2}});
            // Painted after the segments and over the whole picture, gaps included; the stops are
            // partly transparent, so the colours show through.
            cairo_paint(cr);
        }
        // Which file holds the lit bar: a vertical bar grows its "min" image up from the bottom.
        const bool toMax = vertical ? !litImage : litImage;
        // For wide and square meters the lit picture goes to progress_max_, for tall ones to
        // progress_min_. The swap depends on the shape alone, so a tall meter with the "lamp"
        // style is swapped too.
        img.writePng(c.output(std::string(toMax ? "progress_max_" : "progress_min_") + t + ".png"));
    }
    c.registerFamily("progress", type, W, H, p.node());
}
