// The skin's pictograms, drawn as strokes in a unit box so that one drawing serves every size.
#include "ovxSkinCompiler.h"

#include <cmath>
#include <map>

namespace
{
using IconFn = void (*)(cairo_t*);

// Every icon draws in the box -0.5 .. 0.5, stroked with the current line width or filled.
void iPower(cairo_t* cr)
{
    // With y growing downward, cairo's angles run clockwise on screen and -M_PI / 2 is the top.
    // Taking 0.75 radians (about 43 degrees) off both ends leaves a gap of some 86 degrees there,
    // through which the bar below passes from y -0.42 to 0.02.
    cairo_arc(cr, 0, 0.03, 0.33, -M_PI / 2 + 0.75, 3 * M_PI / 2 - 0.75);
    cairo_stroke(cr);
    cairo_move_to(cr, 0, -0.42);
    cairo_line_to(cr, 0, 0.02);
    cairo_stroke(cr);
}
void iLoad(cairo_t* cr)
{   // A tray with an arrow coming in from above.
    // Same tray and shaft as in iSave; only the arrowhead tells the two apart, so a change to the
    // shared lines belongs in both.
    cairo_move_to(cr, -0.38, 0.05);
    cairo_line_to(cr, -0.38, 0.36);
    cairo_line_to(cr, 0.38, 0.36);
    cairo_line_to(cr, 0.38, 0.05);
    cairo_stroke(cr);
    cairo_move_to(cr, 0, -0.42);
    cairo_line_to(cr, 0, 0.16);
    cairo_stroke(cr);
    cairo_move_to(cr, -0.18, -0.04);
    cairo_line_to(cr, 0, 0.16);
    cairo_line_to(cr, 0.18, -0.04);
    cairo_stroke(cr);
}
void iSave(cairo_t* cr)
{   // A tray with an arrow going out upwards.
    cairo_move_to(cr, -0.38, 0.05);
    cairo_line_to(cr, -0.38, 0.36);
    cairo_line_to(cr, 0.38, 0.36);
    cairo_line_to(cr, 0.38, 0.05);
    cairo_stroke(cr);
    cairo_move_to(cr, 0, 0.16);
    cairo_line_to(cr, 0, -0.42);
    cairo_stroke(cr);
    // The head sits at the shaft's upper end, y -0.42, where iLoad has it at the lower end, y
    // 0.16.
    cairo_move_to(cr, -0.18, -0.22);
    cairo_line_to(cr, 0, -0.42);
    cairo_line_to(cr, 0.18, -0.22);
    cairo_stroke(cr);
}
void iTweak(cairo_t* cr)
{   // Three small faders.
    for (int i = 0; i < 3; ++i)
    {
        // The shafts stand at x -0.3, 0 and 0.3. The middle cap sits low at y 0.15 and the outer
        // two high at -0.12, since y grows downward.
        const double x = -0.3 + 0.3 * i, y = i == 1 ? 0.15 : -0.12;
        cairo_move_to(cr, x, -0.4);
        cairo_line_to(cr, x, 0.4);
        cairo_stroke(cr);
        cairo_rectangle(cr, x - 0.1, y - 0.07, 0.2, 0.14);
        cairo_fill(cr);
    }
}
void iStereo(cairo_t* cr)
{
    cairo_arc(cr, -0.14, 0, 0.24, 0, 2 * M_PI);
    // Stroking here also empties the path. Without it the next cairo_arc would draw a straight
    // line from the end of this circle to the start of the second one.
    cairo_stroke(cr);
    cairo_arc(cr, 0.14, 0, 0.24, 0, 2 * M_PI);
    cairo_stroke(cr);
}
void iMono(cairo_t* cr)
{
    cairo_arc(cr, 0, 0, 0.28, 0, 2 * M_PI);
    cairo_stroke(cr);
}
void iNormalize(cairo_t* cr)
{   // Two arrows meeting at a line.
    cairo_move_to(cr, -0.4, 0);
    cairo_line_to(cr, 0.4, 0);
    cairo_stroke(cr);
    // s mirrors one arrow about the horizontal line: -1 draws it above, 1 below. Both tips stop at
    // a distance of 0.12, so they point at the line without touching its centre.
    for (int s = -1; s <= 1; s += 2)
    {
        cairo_move_to(cr, 0, s * 0.42);
        cairo_line_to(cr, 0, s * 0.12);
        cairo_stroke(cr);
        cairo_move_to(cr, -0.14, s * 0.26);
        cairo_line_to(cr, 0, s * 0.12);
        cairo_line_to(cr, 0.14, s * 0.26);
        cairo_stroke(cr);
    }
}
void iUp(cairo_t* cr)
{   // Arrow up out of a folder corner.
    cairo_move_to(cr, -0.05, 0.4);
    cairo_line_to(cr, -0.05, -0.3);
    cairo_stroke(cr);
    cairo_move_to(cr, -0.28, -0.08);
    cairo_line_to(cr, -0.05, -0.32);
    cairo_line_to(cr, 0.18, -0.08);
    cairo_stroke(cr);
    cairo_move_to(cr, 0.1, 0.4);
    cairo_line_to(cr, 0.42, 0.4);
    cairo_stroke(cr);
}
void iRoot(cairo_t* cr)
{   // A house.
    cairo_move_to(cr, -0.4, -0.02);
    cairo_line_to(cr, 0, -0.4);
    cairo_line_to(cr, 0.4, -0.02);
    cairo_stroke(cr);
    // The walls start at y -0.1, just under the roof, whose slope passes y -0.134 at x -0.28.
    cairo_move_to(cr, -0.28, -0.1);
    cairo_line_to(cr, -0.28, 0.38);
    cairo_line_to(cr, 0.28, 0.38);
    cairo_line_to(cr, 0.28, -0.1);
    cairo_stroke(cr);
}
// Only builds the closed outline and leaves stroking or filling to the caller. The circle is cut
// into two sectors per tooth, even ones at r1 (tooth) and odd ones at r0 (gap). The path must be
// empty beforehand, or what it holds is painted along with the gear. teeth must be at least 1 for
// any outline to appear.
void gearPath(cairo_t* cr, double r0, double r1, int teeth)
{
    for (int i = 0; i < teeth * 2; ++i)
    {
        // With 8 teeth there are 16 sectors of 22.5 degrees: sector 0 runs from 0 to 22.5 degrees
        // at r1, sector 1 from 22.5 to 45 degrees at r0.
        const double a0 = M_PI * i / teeth, a1 = M_PI * (i + 1) / teeth;
        const double r = (i % 2) ? r0 : r1;
        if (i == 0)
            cairo_move_to(cr, r * std::cos(a0), r * std::sin(a0));
        else
            cairo_line_to(cr, r * std::cos(a0), r * std::sin(a0));
        // Tops and gaps are straight chords. The flank comes from the next pass, whose first point
        // has the same angle but the other radius; the last flank comes from cairo_close_path.
        cairo_line_to(cr, r * std::cos(a1), r * std::sin(a1));
    }
    cairo_close_path(cr);
}
void iGear(cairo_t* cr)
{
    gearPath(cr, 0.3, 0.42, 8);
    cairo_stroke(cr);
    cairo_arc(cr, 0, 0, 0.12, 0, 2 * M_PI);
    cairo_stroke(cr);
}
void iGearHq(cairo_t* cr)
{   // The gear with a dot inside: the mix-down engine.
    gearPath(cr, 0.3, 0.42, 8);
    cairo_stroke(cr);
    // The filled 0.14 disc is the only difference from iGear, which strokes a 0.12 ring, so the
    // gear outline should stay the same in both.
    cairo_arc(cr, 0, 0, 0.14, 0, 2 * M_PI);
    cairo_fill(cr);
}
void iPlus(cairo_t* cr)
{
    cairo_move_to(cr, -0.36, 0);
    cairo_line_to(cr, 0.36, 0);
    // A second cairo_move_to keeps both bars in one path. They are then painted by a single
    // stroke, so a translucent colour does not get darker where they cross.
    cairo_move_to(cr, 0, -0.36);
    cairo_line_to(cr, 0, 0.36);
    cairo_stroke(cr);
}
void iStomp(cairo_t* cr)
{   // A pedal: housing, footswitch, two knobs.
    ovxRoundedRect(cr, -0.3, -0.42, 0.6, 0.84, 0.08);
    cairo_stroke(cr);
    cairo_arc(cr, -0.13, -0.25, 0.07, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, 0.13, -0.25, 0.07, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, 0, 0.2, 0.11, 0, 2 * M_PI);
    cairo_stroke(cr);
}
void iAmp(cairo_t* cr)
{   // A combo: cabinet with control strip and speaker.
    ovxRoundedRect(cr, -0.45, -0.36, 0.9, 0.72, 0.06);
    cairo_stroke(cr);
    cairo_move_to(cr, -0.45, -0.16);
    cairo_line_to(cr, 0.45, -0.16);
    cairo_stroke(cr);
    cairo_arc(cr, 0, 0.1, 0.19, 0, 2 * M_PI);
    cairo_stroke(cr);
    // The knobs lie at x -0.3, -0.1, 0.1 and 0.3, on y -0.26, midway between the housing's top at
    // -0.36 and the strip's lower edge at -0.16.
    for (int i = 0; i < 4; ++i)
    {
        cairo_arc(cr, -0.3 + 0.2 * i, -0.26, 0.035, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}
void iPreamp(cairo_t* cr)
{   // One valve.
    cairo_move_to(cr, -0.16, 0.3);
    cairo_line_to(cr, -0.16, -0.2);
    // Angles from M_PI to 2 * M_PI pass over the top, giving the glass its dome. The arc begins
    // exactly where the left side ended, at (-0.16, -0.2), so the line cairo adds to reach it has
    // no length.
    cairo_arc(cr, 0, -0.2, 0.16, M_PI, 2 * M_PI);
    cairo_line_to(cr, 0.16, 0.3);
    cairo_close_path(cr);
    cairo_stroke(cr);
    cairo_rectangle(cr, -0.22, 0.3, 0.44, 0.12);
    cairo_fill(cr);
    cairo_move_to(cr, -0.07, 0.2);
    cairo_line_to(cr, -0.07, -0.12);
    cairo_line_to(cr, 0.07, -0.12);
    cairo_line_to(cr, 0.07, 0.2);
    cairo_stroke(cr);
}
void iPoweramp(cairo_t* cr)
{   // Two larger valves.
    for (int s = -1; s <= 1; s += 2)
    {
        // The valves are centred on x -0.2 and 0.2. Their bases, 0.34 wide, leave a gap of 0.06 in
        // the middle; wider ones would soon merge into one block.
        const double x = s * 0.2;
        cairo_move_to(cr, x - 0.14, 0.3);
        cairo_line_to(cr, x - 0.14, -0.16);
        cairo_arc(cr, x, -0.16, 0.14, M_PI, 2 * M_PI);
        cairo_line_to(cr, x + 0.14, 0.3);
        cairo_close_path(cr);
        cairo_stroke(cr);
        cairo_rectangle(cr, x - 0.17, 0.3, 0.34, 0.12);
        cairo_fill(cr);
    }
}
void iSpeaker(cairo_t* cr)
{
    cairo_arc(cr, 0, 0, 0.4, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_arc(cr, 0, 0, 0.22, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_arc(cr, 0, 0, 0.08, 0, 2 * M_PI);
    cairo_fill(cr);
}
void iEffects(cairo_t* cr)
{   // A wave with echoes.
    for (int k = 0; k < 3; ++k)
    {
        // Each echo is lower and starts further right: amplitudes 0.3, 0.21 and 0.12 from x -0.42,
        // -0.3 and -0.18. All are 0.6 long, so the last one ends at x 0.42, still inside the box.
        const double a = 0.3 - 0.09 * k, x0 = -0.42 + 0.12 * k;
        cairo_move_to(cr, x0, 0);
        for (int i = 1; i <= 24; ++i)
        {
            const double x = x0 + 0.6 * i / 24.0;
            // One full sine period in 24 straight pieces. The minus sign makes the first half rise
            // on screen, as y grows downward.
            cairo_line_to(cr, x, -a * std::sin(2 * M_PI * i / 24.0));
        }
        cairo_stroke(cr);
    }
}
void iTools(cairo_t* cr)
{   // A spanner.
    cairo_move_to(cr, -0.3, 0.36);
    cairo_line_to(cr, 0.12, -0.06);
    cairo_stroke(cr);
    // The arc runs clockwise from upper right through the bottom to upper left, leaving a quarter
    // turn open at the top as the jaw. The handle ends just inside the ring, so the two strokes
    // join.
    cairo_arc(cr, 0.2, -0.16, 0.17, -M_PI * 0.25, M_PI * 1.25);
    cairo_stroke(cr);
}
void iList(cairo_t* cr)
{   // A small triangle pointing down.
    cairo_move_to(cr, -0.32, -0.14);
    cairo_line_to(cr, 0.32, -0.14);
    cairo_line_to(cr, 0, 0.22);
    cairo_close_path(cr);
    cairo_fill(cr);
}
void iPrev(cairo_t* cr)
{
    // Points up, and iNext is the same triangle mirrored to point down: the names mean previous
    // and next in a vertical order.
    cairo_move_to(cr, -0.3, 0.15);
    cairo_line_to(cr, 0.3, 0.15);
    cairo_line_to(cr, 0, -0.17);
    cairo_close_path(cr);
    cairo_fill(cr);
}
void iNext(cairo_t* cr)
{
    cairo_move_to(cr, -0.3, -0.15);
    cairo_line_to(cr, 0.3, -0.15);
    cairo_line_to(cr, 0, 0.17);
    cairo_close_path(cr);
    cairo_fill(cr);
}
void iFolder(cairo_t* cr)
{
    cairo_move_to(cr, -0.42, 0.34);
    cairo_line_to(cr, -0.42, -0.3);
    cairo_line_to(cr, -0.1, -0.3);
    cairo_line_to(cr, 0.0, -0.2);
    cairo_line_to(cr, 0.42, -0.2);
    cairo_line_to(cr, 0.42, 0.34);
    cairo_close_path(cr);
    cairo_stroke(cr);
}
void iFile(cairo_t* cr)
{
    cairo_move_to(cr, -0.3, -0.42);
    cairo_line_to(cr, 0.12, -0.42);
    cairo_line_to(cr, 0.3, -0.24);
    cairo_line_to(cr, 0.3, 0.42);
    cairo_line_to(cr, -0.3, 0.42);
    cairo_close_path(cr);
    cairo_stroke(cr);
}
void iCross(cairo_t* cr)
{
    cairo_move_to(cr, -0.3, -0.3);
    cairo_line_to(cr, 0.3, 0.3);
    cairo_move_to(cr, 0.3, -0.3);
    cairo_line_to(cr, -0.3, 0.3);
    cairo_stroke(cr);
}
void iDot(cairo_t* cr)
{
    cairo_arc(cr, 0, 0, 0.2, 0, 2 * M_PI);
    cairo_fill(cr);
}
void iExport(cairo_t* cr)
{   // A box with an arrow leaving it to the right.
    // The box is left open on its right side, where the arrow passes through; iImport uses nearly
    // the same box with the arrow reversed.
    cairo_move_to(cr, 0.05, -0.3);
    cairo_line_to(cr, -0.38, -0.3);
    cairo_line_to(cr, -0.38, 0.34);
    cairo_line_to(cr, 0.05, 0.34);
    cairo_stroke(cr);
    cairo_move_to(cr, -0.14, 0.02);
    cairo_line_to(cr, 0.42, 0.02);
    cairo_stroke(cr);
    cairo_move_to(cr, 0.22, -0.17);
    cairo_line_to(cr, 0.42, 0.02);
    cairo_line_to(cr, 0.22, 0.21);
    cairo_stroke(cr);
}
void iImport(cairo_t* cr)
{   // An arrow coming into a box from the right.
    cairo_move_to(cr, -0.05, -0.3);
    cairo_line_to(cr, -0.38, -0.3);
    cairo_line_to(cr, -0.38, 0.34);
    cairo_line_to(cr, -0.05, 0.34);
    cairo_stroke(cr);
    cairo_move_to(cr, 0.42, 0.02);
    cairo_line_to(cr, -0.16, 0.02);
    cairo_stroke(cr);
    cairo_move_to(cr, 0.04, -0.17);
    cairo_line_to(cr, -0.16, 0.02);
    cairo_line_to(cr, 0.04, 0.21);
    cairo_stroke(cr);
}
void iClear(cairo_t* cr)
{   // An empty rack bay crossed out.
    ovxRoundedRect(cr, -0.4, -0.3, 0.8, 0.6, 0.06);
    cairo_stroke(cr);
    cairo_move_to(cr, -0.24, 0.2);
    cairo_line_to(cr, 0.24, -0.2);
    cairo_stroke(cr);
}
// Strokes the hook and fills the dot itself, so the caller must have painted its own path first;
// otherwise the arc would be joined to it. s scales every coordinate about the centre, but not the
// line width.
void questionMark(cairo_t* cr, double s)
{
    // The hook starts just above the left end, goes over the top and ends at the lower right, 63
    // degrees past the right end. The following line brings it back to the middle above the dot.
    cairo_arc(cr, 0, -0.12 * s, 0.17 * s, M_PI * 1.05, M_PI * 2.35);
    cairo_line_to(cr, 0, 0.12 * s);
    cairo_stroke(cr);
    cairo_arc(cr, 0, 0.3 * s, 0.045 * s, 0, 2 * M_PI);
    cairo_fill(cr);
}
void iHelp(cairo_t* cr)
{
    cairo_arc(cr, 0, 0, 0.44, 0, 2 * M_PI);
    cairo_stroke(cr);
    questionMark(cr, 0.95);
}
void iInfo(cairo_t* cr)
{
    cairo_arc(cr, 0, 0, 0.44, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_arc(cr, 0, -0.22, 0.055, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_move_to(cr, 0, -0.06);
    cairo_line_to(cr, 0, 0.28);
    cairo_stroke(cr);
}
void iAudio(cairo_t* cr)
{   // A jack plug: sleeve, ring and tip.
    cairo_move_to(cr, -0.42, 0);
    cairo_line_to(cr, -0.1, 0);
    cairo_stroke(cr);
    cairo_rectangle(cr, -0.1, -0.12, 0.3, 0.24);
    cairo_stroke(cr);
    // The tip is left open on its left side because the sleeve's right edge, also at x 0.2, closes
    // it.
    cairo_move_to(cr, 0.2, -0.07);
    cairo_line_to(cr, 0.34, -0.07);
    cairo_line_to(cr, 0.42, 0);
    cairo_line_to(cr, 0.34, 0.07);
    cairo_line_to(cr, 0.2, 0.07);
    cairo_stroke(cr);
}
void iMidi(cairo_t* cr)
{   // A five-pin DIN socket.
    cairo_arc(cr, 0, 0, 0.42, 0, 2 * M_PI);
    cairo_stroke(cr);
    for (int i = 0; i < 5; ++i)
    {
        // Angles 0 to M_PI in steps of 45 degrees put the pins on the lower half circle, the first
        // at the right (0.24, -0.04), the third at the bottom (0, 0.2), the fifth at the left. The
        // key filled below sits opposite, at the top.
        const double a = M_PI * (0.0 + 0.25 * i);
        cairo_arc(cr, 0.24 * std::cos(a), 0.24 * std::sin(a) - 0.04, 0.05, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    cairo_rectangle(cr, -0.06, -0.42, 0.12, 0.1);
    cairo_fill(cr);
}
void iWarning(cairo_t* cr)
{   // A triangle with an exclamation mark.
    cairo_move_to(cr, 0, -0.44);
    cairo_line_to(cr, 0.47, 0.38);
    cairo_line_to(cr, -0.47, 0.38);
    cairo_close_path(cr);
    cairo_stroke(cr);
    cairo_move_to(cr, 0, -0.14);
    cairo_line_to(cr, 0, 0.12);
    cairo_stroke(cr);
    cairo_arc(cr, 0, 0.25, 0.04, 0, 2 * M_PI);
    cairo_fill(cr);
}
void iQuestion(cairo_t* cr)
{
    // With the thinnest line width, 0.1, this ring reaches exactly 0.5, the edge of the box. A
    // larger radius would spill over, since nothing clips the drawing.
    cairo_arc(cr, 0, 0, 0.45, 0, 2 * M_PI);
    cairo_stroke(cr);
    questionMark(cr, 1.0);
}
void iError(cairo_t* cr)
{   // An octagon with a cross.
    for (int i = 0; i <= 8; ++i)
    {
        // The half step of 22.5 degrees gives the octagon flat sides at top, bottom, left and
        // right. Pass 8 returns to the first corner before the path is closed.
        const double a = M_PI / 8 + M_PI / 4 * i;
        if (i == 0)
            cairo_move_to(cr, 0.46 * std::cos(a), 0.46 * std::sin(a));
        else
            cairo_line_to(cr, 0.46 * std::cos(a), 0.46 * std::sin(a));
    }
    cairo_close_path(cr);
    cairo_stroke(cr);
    cairo_move_to(cr, -0.17, -0.17);
    cairo_line_to(cr, 0.17, 0.17);
    cairo_move_to(cr, 0.17, -0.17);
    cairo_line_to(cr, -0.17, 0.17);
    cairo_stroke(cr);
}

// A cabinet front with n cones (1, 2 or 4), as the speakers button shows the speaker count.
void cabinetWithCones(cairo_t* cr, int n)
{
    // n must be 1, 2 or 4: with another count the cones would all be drawn on top of each other at
    // the centre.
    ovxRoundedRect(cr, -0.44, -0.4, 0.88, 0.8, 0.05);
    cairo_stroke(cr);
    const double r = n == 1 ? 0.27 : n == 2 ? 0.18 : 0.155;
    for (int i = 0; i < n; ++i)
    {
        double x = 0, y = 0;
        if (n == 2)
            x = i == 0 ? -0.2 : 0.2;
        else if (n == 4)
        {
            // Bit 0 of i picks the column and i / 2 the row: 0 is upper left, 1 upper right, 2
            // lower left, 3 lower right.
            x = (i % 2) ? 0.2 : -0.2;
            y = (i / 2) ? 0.18 : -0.18;
        }
        cairo_arc(cr, x, y, r, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_arc(cr, x, y, r * 0.3, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}
void iCab1(cairo_t* cr)
{
    cabinetWithCones(cr, 1);
}
void iCab2(cairo_t* cr)
{
    cabinetWithCones(cr, 2);
}
void iCab4(cairo_t* cr)
{
    cabinetWithCones(cr, 4);
}
void iCabinet(cairo_t* cr)
{   // A box in perspective with a measuring arrow below it.
    cairo_move_to(cr, -0.4, -0.22);
    cairo_line_to(cr, 0.18, -0.22);
    cairo_line_to(cr, 0.18, 0.26);
    cairo_line_to(cr, -0.4, 0.26);
    cairo_close_path(cr);
    cairo_stroke(cr);
    // Only the edges of the top and right faces that the front does not already have. The second
    // cairo_move_to adds the edge they share, from the front's upper right corner to the back.
    cairo_move_to(cr, -0.4, -0.22);
    cairo_line_to(cr, -0.2, -0.4);
    cairo_line_to(cr, 0.38, -0.4);
    cairo_line_to(cr, 0.38, 0.08);
    cairo_line_to(cr, 0.18, 0.26);
    cairo_move_to(cr, 0.18, -0.22);
    cairo_line_to(cr, 0.38, -0.4);
    cairo_stroke(cr);
    cairo_move_to(cr, -0.4, 0.42);
    cairo_line_to(cr, 0.18, 0.42);
    cairo_stroke(cr);
    for (const double x : {-0.4, 0.18})
    {
        // Turns the barbs inward: at x -0.4 they reach right to -0.32, at x 0.18 left to 0.1,
        // making one double-headed arrow as wide as the front.
        const double s = x < 0 ? 1 : -1;
        cairo_move_to(cr, x + s * 0.08, 0.36);
        cairo_line_to(cr, x, 0.42);
        cairo_line_to(cr, x + s * 0.08, 0.48);
        cairo_stroke(cr);
    }
}
// Unlike gearPath this strokes everything itself and leaves the path empty, so iMicOff can add its
// slash straight afterwards.
void micPath(cairo_t* cr)
{   // A studio microphone: capsule, yoke and stand.
    ovxRoundedRect(cr, -0.12, -0.44, 0.24, 0.46, 0.12);
    cairo_stroke(cr);
    for (int i = 0; i < 3; ++i)
    {
        const double y = -0.3 + 0.1 * i;
        cairo_move_to(cr, -0.07, y);
        cairo_line_to(cr, 0.07, y);
    }
    cairo_stroke(cr);
    // The lower half circle, as y grows downward. Its lowest point is -0.06 + 0.22 = 0.16, where
    // the stand begins; move both together.
    cairo_arc(cr, 0, -0.06, 0.22, 0, M_PI);
    cairo_stroke(cr);
    cairo_move_to(cr, 0, 0.16);
    cairo_line_to(cr, 0, 0.4);
    cairo_move_to(cr, -0.18, 0.4);
    cairo_line_to(cr, 0.18, 0.4);
    cairo_stroke(cr);
}
void iMic(cairo_t* cr)
{
    micPath(cr);
}
void iMicOff(cairo_t* cr)
{
    micPath(cr);
    cairo_move_to(cr, -0.38, 0.38);
    cairo_line_to(cr, 0.38, -0.38);
    cairo_stroke(cr);
}
void iReset(cairo_t* cr)
{   // An arrow turning back to its start.
    cairo_arc(cr, 0, 0.02, 0.3, -M_PI * 0.35, M_PI * 1.35);
    cairo_stroke(cr);
    // The start point of the arc, about (0.14, -0.25), worked out from the same centre, radius and
    // angle as above. The arrowhead is placed relative to it, so a change to the arc must be
    // repeated here.
    const double a = -M_PI * 0.35, x = 0.3 * std::cos(a), y = 0.02 + 0.3 * std::sin(a);
    cairo_move_to(cr, x - 0.2, y - 0.04);
    cairo_line_to(cr, x + 0.02, y + 0.02);
    cairo_line_to(cr, x + 0.02, y - 0.2);
    cairo_stroke(cr);
}
void iTap(cairo_t* cr)
{   // A fingertip tapping: a dot between two short strokes.
    cairo_arc(cr, 0, 0.08, 0.16, 0, 2 * M_PI);
    cairo_fill(cr);
    for (int s = -1; s <= 1; s += 2)
    {
        cairo_move_to(cr, s * 0.3, -0.1);
        cairo_line_to(cr, s * 0.42, -0.28);
        cairo_stroke(cr);
    }
    cairo_move_to(cr, 0, -0.22);
    cairo_line_to(cr, 0, -0.42);
    cairo_stroke(cr);
}

// The one list of names that both ovxIsIcon and ovxDrawIcon consult, so a new icon needs just its
// function and an entry here. The table is built on the first call and kept; names match exactly,
// including case.
const std::map<std::string, IconFn>& icons()
{
    static const std::map<std::string, IconFn> table = {
        {"power", iPower},     {"load", iLoad},       {"save", iSave},           {"tweak", iTweak},
        {"stereo", iStereo},   {"mono", iMono},       {"normalize", iNormalize}, {"up", iUp},
        {"root", iRoot},       {"gear", iGear},       {"gearhq", iGearHq},       {"plus", iPlus},
        {"stomp", iStomp},     {"amp", iAmp},         {"preamp", iPreamp},       {"poweramp", iPoweramp},
        {"speaker", iSpeaker}, {"effects", iEffects}, {"tools", iTools},         {"list", iList},
        {"prev", iPrev},       {"next", iNext},       {"folder", iFolder},       {"file", iFile},
        {"cross", iCross},     {"dot", iDot},         {"cab1", iCab1},           {"cab2", iCab2},
        {"cab4", iCab4},       {"cabinet", iCabinet}, {"mic", iMic},             {"micoff", iMicOff},
        {"reset", iReset},     {"tap", iTap},         {"export", iExport},       {"import", iImport},
        {"clear", iClear},     {"help", iHelp},       {"info", iInfo},           {"audio", iAudio},
        {"midi", iMidi},       {"warning", iWarning}, {"question", iQuestion},   {"error", iError},
    };
    return table;
}
}   // namespace

bool ovxIsIcon(const std::string& icon)
{
    // "none" is accepted as a valid choice without being in the table; ovxDrawIcon finds no entry
    // for it and draws nothing.
    return icon == "none" || icons().count(icon) > 0;
}

void ovxDrawIcon(cairo_t* cr, const std::string& icon, double cx, double cy, double size, const ovxRgb& colour,
                 double alpha)
{
    const auto it = icons().find(icon);
    // An unknown name is passed over silently like "none", so spelling mistakes have to be caught
    // beforehand with ovxIsIcon.
    if (it == icons().end())
        return;
    // Saves transform, line settings and colour, but cairo does not count the path among these.
    // The caller's path must be empty here, or it would be painted with the icon's first stroke or
    // fill.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // From here one unit is `size` pixels, for line widths too, hence the division by size below.
    // At size 10 the width is 0.14 units, or 1.4 pixels; from size 14 upward the tenth applies,
    // giving 2.6 pixels at size 26. size must not be zero, as cairo rejects a scale that cannot be
    // inverted.
    cairo_scale(cr, size, size);
    // About 1.4 pixels of stroke at every size, never thinner than a tenth of the box.
    cairo_set_line_width(cr, std::max(0.1, 1.4 / size));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    ovxSetColour(cr, colour, alpha);
    it->second(cr);
    cairo_restore(cr);
}
