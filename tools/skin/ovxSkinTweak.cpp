// The tweak board's pictures: the circuit board itself and the parts that stand on it (tube
// stages, filters, tone stacks, supplies, transformers, levels), the measurement tools of its top
// row and the signal-flow decorations between the parts. Parts are dark modules with gold pins and
// a light schematic symbol; tools are small instruments with a green screen; decorations are
// copper traces on a transparent ground, so the board shows through.
#include "ovxSkinCompiler.h"

#include <cmath>
#include <functional>
#include <map>

namespace
{
// The ink of a symbol follows its ground: kInk on dark modules, kTrace on instrument screens,
// kCopper for traces lying on the board.
const ovxRgb kInk{0.93, 0.90, 0.80};
const ovxRgb kGold{0.83, 0.68, 0.34};
const ovxRgb kCopper{0.86, 0.55, 0.30};
const ovxRgb kBody{0.11, 0.13, 0.12};
const ovxRgb kScreen{0.12, 0.30, 0.18};
const ovxRgb kTrace{0.55, 0.95, 0.60};

// Symbols draw in the box -0.5 .. 0.5 with the current line width (about 0.04).
using Symbol = std::function<void(cairo_t*)>;

void line(cairo_t* cr, double x0, double y0, double x1, double y1)
{
    // Strokes at once with the current colour and width. The stroke takes in whatever path is
    // still open, so callers finish their own path before calling this.
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

void arrowHead(cairo_t* cr, double x, double y, double dx, double dy, double size)
{
    // (x, y) is the tip and (dx, dy) the direction it points; its length does not matter but must
    // not be zero, since it is divided out. The base lies size behind the tip and reaches 0.6 of
    // size to either side: tip (0.44, 0), direction (1, 0), size 0.2 gives base corners (0.24,
    // 0.12) and (0.24, -0.12).
    const double n = std::hypot(dx, dy);
    const double ux = dx / n, uy = dy / n;
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x - ux * size - uy * size * 0.6, y - uy * size + ux * size * 0.6);
    cairo_line_to(cr, x - ux * size + uy * size * 0.6, y - uy * size - ux * size * 0.6);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// The leads end at fixed points whatever the number of grids: plate at (0, -0.48), control grid at
// (-0.48, -0.08), cathode at (0.14, 0.48). ovxRenderTubeSchematic places its wires by these
// points, so moving one here means moving wires there.
void tube(cairo_t* cr, int grids)
{
    cairo_arc(cr, 0, 0, 0.36, 0, 2 * M_PI);
    cairo_stroke(cr);
    line(cr, -0.16, -0.2, 0.16, -0.2);  // plate
    line(cr, 0, -0.2, 0, -0.48);
    for (int g = 0; g < grids; ++g)
    {
        // Rows go downwards from the one that meets the control grid lead: three grids lie at
        // -0.08, 0.01 and 0.10, which keeps them above the cathode at 0.18.
        const double y = -0.08 + 0.09 * g;
        for (double x = -0.18; x < 0.18; x += 0.08)
            line(cr, x, y, x + 0.04, y);
    }
    line(cr, -0.48, -0.08, -0.2, -0.08);  // control grid lead
    cairo_move_to(cr, -0.14, 0.22);       // cathode
    cairo_line_to(cr, -0.14, 0.18);
    cairo_line_to(cr, 0.14, 0.18);
    cairo_line_to(cr, 0.14, 0.22);
    cairo_stroke(cr);
    line(cr, 0.14, 0.22, 0.14, 0.48);
}

void diode(cairo_t* cr, double x, double y, double s, double angle)
{
    // The shift and turn stay inside this save and restore, so the caller's coordinates are
    // unchanged. s is half the height of the triangle and the leads reach 2 * s to either side; y
    // runs downwards, so a positive angle turns clockwise on the picture.
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    cairo_move_to(cr, -s, -s);
    cairo_line_to(cr, -s, s);
    cairo_line_to(cr, s * 0.7, 0);
    cairo_close_path(cr);
    cairo_fill(cr);
    line(cr, s * 0.75, -s, s * 0.75, s);
    line(cr, -2 * s, 0, 2 * s, 0);
    cairo_restore(cr);
}

void capacitor(cairo_t* cr, double x, double y)
{
    // (x, y) is the middle of the upper plate, not of the whole symbol, which runs from y - 0.12
    // to y + 0.18.
    line(cr, x - 0.09, y, x + 0.09, y);
    line(cr, x - 0.09, y + 0.06, x + 0.09, y + 0.06);
    line(cr, x, y - 0.12, x, y);
    line(cr, x, y + 0.06, x, y + 0.18);
}

void speaker(cairo_t* cr, double x, double y, double r)
{
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    // The stroke also empties the path; otherwise the next arc would be joined to this one by a
    // line.
    cairo_stroke(cr);
    cairo_arc(cr, x, y, r * 0.35, 0, 2 * M_PI);
    cairo_fill(cr);
}

void cabinet(cairo_t* cr, int speakers)
{
    ovxRoundedRect(cr, -0.42, -0.42, 0.84, 0.84, 0.06);
    cairo_stroke(cr);
    // Zero has a picture of its own, with a cone slightly smaller than that of one speaker. Any
    // count other than 0, 1 or 2 ends in the four-speaker layout, where i % 2 picks the column and
    // i / 2 the row.
    if (speakers == 0)
        speaker(cr, 0, 0, 0.26);
    else if (speakers == 1)
        speaker(cr, 0, 0, 0.3);
    else if (speakers == 2)
    {
        speaker(cr, 0, -0.2, 0.17);
        speaker(cr, 0, 0.2, 0.17);
    }
    else
        for (int i = 0; i < 4; ++i)
            speaker(cr, i % 2 ? 0.19 : -0.19, i / 2 ? 0.19 : -0.19, 0.16);
}

void microphone(cairo_t* cr)
{
    ovxRoundedRect(cr, -0.13, -0.42, 0.26, 0.42, 0.13);
    cairo_stroke(cr);
    // With y running downwards, the angles 0 to pi sweep through the bottom, so this is a cradle
    // under the capsule. Its lowest point, -0.08 + 0.22 = 0.14, is where the stand begins.
    cairo_arc(cr, 0, -0.08, 0.22, 0, M_PI);
    cairo_stroke(cr);
    line(cr, 0, 0.14, 0, 0.32);
    line(cr, -0.14, 0.32, 0.14, 0.32);
}

// Curves on a small screen grid.
void screenCurve(cairo_t* cr, const std::function<double(double)>& f)
{
    // f receives 0 at the left edge and 1 at the right. Its result is negated because y runs
    // downwards, and scaled so that 1 lies 0.36 above the middle; nothing clips larger values. The
    // save and restore confine the thin width to the grid, so the curve keeps the caller's width.
    cairo_save(cr);
    cairo_set_line_width(cr, 0.012);
    for (int i = -2; i <= 2; ++i)
    {
        line(cr, i * 0.2, -0.4, i * 0.2, 0.4);
        line(cr, -0.45, i * 0.17, 0.45, i * 0.17);
    }
    cairo_restore(cr);
    for (int i = 0; i <= 90; ++i)
    {
        // Counting in whole steps puts a point at both ends, x = -0.45 and x = 0.45, without a
        // rounding error adding up along the way.
        const double x = -0.45 + 0.9 * i / 90.0;
        const double y = -f((x + 0.45) / 0.9) * 0.36;
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
}

void summing(cairo_t* cr, int inputs, bool split)
{
    // Branches on the left (split: on the right) meet in one trace; a sum gets its circle.
    const double side = split ? 1.0 : -1.0;
    for (int i = 0; i < inputs; ++i)
    {
        // A single branch is handled apart because the spacing divides by inputs - 1. Three
        // branches lie at -0.34, 0 and 0.34.
        const double y = inputs == 1 ? 0.0 : -0.34 + 0.68 * i / (inputs - 1);
        cairo_move_to(cr, 0.46 * side, y);
        cairo_line_to(cr, 0.2 * side, y);
        cairo_line_to(cr, 0.0, 0.0);
        cairo_stroke(cr);
    }
    line(cr, -0.46 * side, 0, 0, 0);
    if (!split)
    {
        cairo_arc(cr, 0, 0, 0.13, 0, 2 * M_PI);
        // The black disc hides the point where the branches meet. Filling with preserve keeps the
        // circle for its outline, and the colour has to be set again since black replaced the
        // caller's; the sign inside is then drawn in copper as well.
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_fill_preserve(cr);
        ovxSetColour(cr, kCopper);
        cairo_stroke(cr);
        line(cr, -0.07, 0, 0.07, 0);
        line(cr, 0, -0.07, 0, 0.07);
    }
}

// A symbol together with the ground it stands on. The kind decides the background, the ink, the
// size of the symbol and its line width in ovxRenderTweakPart; draw adds the strokes in unit
// coordinates.
struct Look
{
    enum Kind
    {
        Part,        // a dark module with pins
        Instrument,  // a screen in a bezel
        Trace,       // copper on the board
    } kind;
    Symbol draw;
};

// The keys are the words a description may give for its symbol, and ovxRenderTweakPart builds its
// list of allowed words from them, so a new entry here is accepted without further changes.
std::map<std::string, Look> symbols()
{
    std::map<std::string, Look> s;
    s["tube"] = {Look::Part, [](cairo_t* cr) { tube(cr, 1); }};
    s["pentode"] = {Look::Part, [](cairo_t* cr) { tube(cr, 3); }};
    s["tonestack"] = {Look::Part, [](cairo_t* cr) {
                          for (int i = 0; i < 3; ++i)
                          {
                              const double x = -0.28 + 0.28 * i;
                              cairo_arc(cr, x, 0.02, 0.1, 0, 2 * M_PI);
                              cairo_stroke(cr);
                              // Minus pi / 2 points straight up. The three pointers lean by -0.9,
                              // 0 and 0.9 radians, so the left knob is turned to the left and the
                              // right one to the right.
                              const double a = -M_PI / 2 + (i - 1) * 0.9;
                              line(cr, x, 0.02, x + 0.1 * std::cos(a), 0.02 + 0.1 * std::sin(a));
                          }
                          line(cr, -0.42, -0.26, 0.42, -0.26);
                          line(cr, -0.42, 0.3, 0.42, 0.3);
                      }};
    s["genfilter"] = {Look::Part, [](cairo_t* cr) {
                          line(cr, -0.4, 0.3, 0.42, 0.3);
                          line(cr, -0.4, 0.3, -0.4, -0.38);
                          for (int i = 0; i <= 60; ++i)
                          {
                              const double x = -0.36 + 0.76 * i / 60.0;
                              // A bell curve centred on x = 0.02: it rises from the level 0.08 by
                              // 0.34 to a peak at y = -0.26.
                              const double y = 0.08 - 0.34 * std::exp(-std::pow((x - 0.02) / 0.12, 2));
                              if (i == 0)
                                  cairo_move_to(cr, x, y);
                              else
                                  cairo_line_to(cr, x, y);
                          }
                          cairo_stroke(cr);
                      }};
    s["db"] = {Look::Part, [](cairo_t* cr) {
                   cairo_move_to(cr, -0.3, -0.3);
                   cairo_line_to(cr, 0.32, 0);
                   cairo_line_to(cr, -0.3, 0.3);
                   cairo_close_path(cr);
                   cairo_stroke(cr);
                   line(cr, -0.48, 0, -0.3, 0);
                   line(cr, 0.32, 0, 0.48, 0);
               }};
    s["coeff"] = {Look::Part, [](cairo_t* cr) {
                      ovxRoundedRect(cr, -0.3, -0.3, 0.6, 0.6, 0.08);
                      cairo_stroke(cr);
                      line(cr, -0.48, 0, -0.3, 0);
                      line(cr, 0.3, 0, 0.48, 0);
                      line(cr, -0.12, -0.16, -0.12, 0.16);
                      line(cr, -0.12, 0.03, 0.12, -0.16);
                      line(cr, -0.05, -0.03, 0.12, 0.16);
                  }};
    s["rectifier"] = {Look::Part, [](cairo_t* cr) {
                          cairo_move_to(cr, 0, -0.4);
                          cairo_line_to(cr, 0.4, 0);
                          cairo_line_to(cr, 0, 0.4);
                          cairo_line_to(cr, -0.4, 0);
                          cairo_close_path(cr);
                          cairo_stroke(cr);
                          diode(cr, -0.2, -0.2, 0.06, M_PI / 4);
                          diode(cr, 0.2, -0.2, 0.06, -M_PI / 4 + M_PI / 2);
                          diode(cr, -0.2, 0.2, 0.06, -M_PI / 4);
                          diode(cr, 0.2, 0.2, 0.06, M_PI / 4);
                      }};
    s["powersupply35"] = {Look::Part, [](cairo_t* cr) {
                              line(cr, -0.44, -0.2, 0.44, -0.2);
                              for (int i = 0; i < 4; ++i)
                                  capacitor(cr, -0.33 + 0.22 * i, -0.08);
                              line(cr, -0.44, 0.3, 0.44, 0.3);
                          }};
    s["nfb"] = {Look::Part, [](cairo_t* cr) {
                    // An amplifier whose output is led back to its input.
                    cairo_move_to(cr, -0.16, -0.02);
                    cairo_line_to(cr, 0.2, 0.16);
                    cairo_line_to(cr, -0.16, 0.34);
                    cairo_close_path(cr);
                    cairo_stroke(cr);
                    line(cr, -0.46, 0.16, -0.16, 0.16);
                    line(cr, 0.2, 0.16, 0.46, 0.16);
                    cairo_move_to(cr, 0.32, 0.16);
                    cairo_line_to(cr, 0.32, -0.3);
                    cairo_line_to(cr, -0.32, -0.3);
                    cairo_line_to(cr, -0.32, 0.04);
                    cairo_stroke(cr);
                    // The trace stops at 0.04, inside the head, whose base is at 0.02 and whose
                    // tip is at 0.12, just above the input line at 0.16.
                    arrowHead(cr, -0.32, 0.12, 0, 1, 0.1);
                    line(cr, -0.06, -0.18, 0.06, -0.18);
                }};
    s["transformer"] = {Look::Part, [](cairo_t* cr) {
                            for (int side = -1; side <= 1; side += 2)
                                for (int i = 0; i < 4; ++i)
                                {
                                    cairo_new_sub_path(cr);
                                    // The half circles bulge away from the core: from pi / 2 to 3
                                    // * pi / 2 passes through the left, from -pi / 2 to pi / 2
                                    // through the right. A spacing of twice the radius makes
                                    // neighbouring turns touch.
                                    cairo_arc(cr, side * 0.16, -0.27 + 0.18 * i, 0.09,
                                              side < 0 ? M_PI / 2 : -M_PI / 2, side < 0 ? 3 * M_PI / 2 : M_PI / 2);
                                    cairo_stroke(cr);
                                }
                            line(cr, -0.03, -0.4, -0.03, 0.4);
                            line(cr, 0.03, -0.4, 0.03, 0.4);
                        }};
    s["signalio"] = {Look::Part, [](cairo_t* cr) {
                         for (int side = -1; side <= 1; side += 2)
                         {
                             for (int i = 0; i <= 30; ++i)
                             {
                                 // One full sine period on each side: the left one runs from -0.38
                                 // to -0.06 around y = 0.18, the right one from 0.06 to 0.38
                                 // around y = -0.18.
                                 const double x = side * 0.22 - 0.16 + 0.32 * i / 30.0;
                                 const double y = -0.18 * side - 0.1 * std::sin(i / 30.0 * 2 * M_PI);
                                 if (i == 0)
                                     cairo_move_to(cr, x, y);
                                 else
                                     cairo_line_to(cr, x, y);
                             }
                             cairo_stroke(cr);
                         }
                         line(cr, -0.4, 0.24, 0.34, 0.24);
                         arrowHead(cr, 0.44, 0.24, 1, 0, 0.1);
                     }};
    // The same triangle as db, but drawn as copper without a module around it. This copy has to
    // come after db is set; before that, the lookup would insert an empty entry with nothing to
    // call.
    s["gain"] = s["db"];
    s["gain"].kind = Look::Trace;
    s["taps"] = {Look::Part, [](cairo_t* cr) {
                     line(cr, -0.42, 0.3, 0.42, 0.3);
                     // Each tap has 0.72 of the height of the one before: 0.62 for the first,
                     // about 0.12 for the sixth.
                     for (int i = 0; i < 6; ++i)
                         line(cr, -0.34 + 0.136 * i, 0.3, -0.34 + 0.136 * i, 0.3 - 0.62 * std::pow(0.72, i));
                 }};
    s["diode"] = {Look::Part, [](cairo_t* cr) { diode(cr, 0, 0, 0.14, 0); }};
    s["diodes"] = {Look::Part, [](cairo_t* cr) {
                       diode(cr, 0, -0.17, 0.11, 0);
                       // Half a turn makes the second diode point the opposite way to the first.
                       diode(cr, 0, 0.17, 0.11, M_PI);
                       line(cr, -0.3, -0.17, -0.3, 0.17);
                       line(cr, 0.3, -0.17, 0.3, 0.17);
                   }};
    // n is captured by value because the function is called long after this loop has ended.
    for (int n : {0, 1, 2, 4})
        s["speakers" + std::to_string(n)] = {Look::Part, [n](cairo_t* cr) { cabinet(cr, n); }};
    s["microphone"] = {Look::Part, microphone};
    s["nomicrophone"] = {Look::Part, [](cairo_t* cr) {
                             microphone(cr);
                             line(cr, -0.36, 0.36, 0.36, -0.36);
                         }};
    s["none"] = {Look::Part, [](cairo_t* cr) {
                     const double dashes[] = {0.06, 0.05};
                     // The dash pattern is switched off again after the outline, so it does not
                     // reach strokes made later with the same settings.
                     cairo_set_dash(cr, dashes, 2, 0);
                     ovxRoundedRect(cr, -0.36, -0.3, 0.72, 0.6, 0.06);
                     cairo_stroke(cr);
                     cairo_set_dash(cr, nullptr, 0, 0);
                 }};
    s["input"] = {Look::Trace, [](cairo_t* cr) {
                      cairo_arc(cr, -0.26, 0, 0.16, 0, 2 * M_PI);
                      cairo_stroke(cr);
                      cairo_arc(cr, -0.26, 0, 0.05, 0, 2 * M_PI);
                      cairo_fill(cr);
                      line(cr, -0.1, 0, 0.36, 0);
                      arrowHead(cr, 0.48, 0, 1, 0, 0.14);
                  }};
    s["output"] = {Look::Trace, [](cairo_t* cr) {
                       line(cr, -0.48, 0, 0.0, 0);
                       arrowHead(cr, 0.1, 0, 1, 0, 0.14);
                       cairo_arc(cr, 0.28, 0, 0.16, 0, 2 * M_PI);
                       cairo_stroke(cr);
                       cairo_arc(cr, 0.28, 0, 0.05, 0, 2 * M_PI);
                       cairo_fill(cr);
                   }};
    s["arrow"] = {Look::Trace, [](cairo_t* cr) {
                      line(cr, -0.42, 0, 0.26, 0);
                      arrowHead(cr, 0.44, 0, 1, 0, 0.2);
                  }};
    s["split2"] = {Look::Trace, [](cairo_t* cr) { summing(cr, 2, true); }};
    s["split3"] = {Look::Trace, [](cairo_t* cr) { summing(cr, 3, true); }};
    s["add2"] = {Look::Trace, [](cairo_t* cr) { summing(cr, 2, false); }};
    s["add3"] = {Look::Trace, [](cairo_t* cr) { summing(cr, 3, false); }};
    s["nothing"] = {Look::Trace, [](cairo_t* cr) { line(cr, -0.46, 0, 0.46, 0); }};
    s["response"] = {Look::Instrument, [](cairo_t* cr) {
                         // A rounded hump with its top of 0.6 at 0.45 of the width, falling to
                         // about 0.21 at the left edge and 0.06 at the right.
                         screenCurve(cr, [](double x) { return 0.6 - 1.4 * std::pow(std::fabs(x - 0.45), 1.6); });
                     }};
    s["harmonics"] = {Look::Instrument, [](cairo_t* cr) {
                          for (int i = 0; i < 7; ++i)
                          {
                              const double x = -0.36 + 0.12 * i;
                              // Bars stand on y = 0.36 and shrink by 0.62 each: 0.7 for the first,
                              // about 0.04 for the seventh.
                              line(cr, x, 0.36, x, 0.36 - 0.7 * std::pow(0.62, i));
                          }
                      }};
    s["scope"] = {Look::Instrument, [](cairo_t* cr) {
                      screenCurve(cr, [](double x) { return 0.8 * std::sin(x * 4 * M_PI); });
                  }};
    s["transient"] = {Look::Instrument, [](cairo_t* cr) {
                          screenCurve(cr, [](double x) {
                              // A step from -0.7 that overshoots to 0.6 + 0.5 = 1.1 and rings down
                              // towards 0.6. The overshoot lies at 1.1 * 0.36 = 0.396 above the
                              // middle, just within the grid's 0.4.
                              return x < 0.2 ? -0.7 : 0.6 + 0.5 * std::exp(-(x - 0.2) * 9) * std::cos((x - 0.2) * 30);
                          });
                      }};
    s["impulse"] = {Look::Instrument, [](cairo_t* cr) {
                        screenCurve(cr, [](double x) {
                            // Silent up to 0.15, then a burst that starts at 0.95 and dies away.
                            // It swings about eight times, so each swing gets some nine of the 90
                            // segments; a much faster one would look jagged.
                            return x < 0.15 ? 0.0 : std::exp(-(x - 0.15) * 7) * std::cos((x - 0.15) * 60) * 0.95;
                        });
                    }};
    return s;
}

void drawPart(cairo_t* cr, double W, double H)
{
    // Pins along both long sides, then the body with a faint top light.
    ovxSetColour(cr, kGold);
    // The pins come first so that the body covers their inner ends: they are 0.1 of the height
    // long, the body starts at 0.07, and 0.07 stays visible.
    for (int i = 0; i < 4; ++i)
    {
        const double x = W * (0.2 + 0.2 * i);
        cairo_rectangle(cr, x - W * 0.035, 0, W * 0.07, H * 0.1);
        cairo_rectangle(cr, x - W * 0.035, H * 0.9, W * 0.07, H * 0.1);
    }
    cairo_fill(cr);
    ovxRoundedRect(cr, W * 0.04, H * 0.07, W * 0.92, H * 0.86, std::min(W, H) * 0.08);
    ovxSetGradient(cr, cairo_pattern_create_linear(0, 0, 0, H),
                   {ovxStopOf(0, {0.20, 0.23, 0.22}), ovxStopOf(0.5, kBody), ovxStopOf(1, {0.06, 0.07, 0.07})});
    // Keeps the outline in the path for the dark edge that is stroked next.
    cairo_fill_preserve(cr);
    ovxSetColour(cr, {0, 0, 0}, 0.8);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_arc(cr, W * 0.14, H * 0.18, std::min(W, H) * 0.03, 0, 2 * M_PI);  // pin 1 mark
    ovxSetColour(cr, kInk, 0.5);
    cairo_fill(cr);
}

void drawInstrument(cairo_t* cr, double W, double H)
{
    ovxRoundedRect(cr, 0.5, 0.5, W - 1, H - 1, std::min(W, H) * 0.12);
    ovxSetGradient(cr, cairo_pattern_create_linear(0, 0, 0, H),
                   {ovxStopOf(0, {0.42, 0.43, 0.44}), ovxStopOf(1, {0.16, 0.17, 0.18})});
    cairo_fill(cr);
    // The screen is 0.8 of the width by 0.76 of the height. ovxRenderTweakPart sizes the symbol
    // with the same two factors, so they must change together.
    ovxRoundedRect(cr, W * 0.1, H * 0.12, W * 0.8, H * 0.76, std::min(W, H) * 0.05);
    ovxSetGradient(cr, cairo_pattern_create_radial(W * 0.5, H * 0.5, 0, W * 0.5, H * 0.5, W * 0.5),
                   {ovxStopOf(0, {0.16, 0.38, 0.22}), ovxStopOf(1, kScreen)});
    cairo_fill(cr);
}
}  // namespace

void ovxRenderTweakPart(ovxSkinCompiler& c, ovxSkinProps& p, const std::string& file)
{
    // Built on the first call and shared by all later ones; the entries are only read, never
    // altered.
    static const std::map<std::string, Look> kSymbols = symbols();
    std::set<std::string> names;
    for (const auto& [name, look] : kSymbols)
        names.insert(name);
    int W = 56, H = 0;
    p.size("size", W, H, 8, 512);
    // The size reader accepts nothing below 8, so zero means that the key was absent, and the part
    // becomes a square of 56.
    if (H == 0)
        H = W;
    // word returns its default without checking it against names, so at relies on "none" being a
    // key of the table. Any other word has been checked by then.
    const Look& look = kSymbols.at(p.word("symbol", "none", names));
    const std::string label = p.text("label", "");
    ovxSkinCanvas img(W, H, false);
    cairo_t* cr = img.cr();
    ovxRgb ink = kInk;
    // The side of the square that the unit box of a symbol is scaled to. A part of 56 by 56 gives
    // 34.7 pixels, which keeps the symbol clear of the pins.
    double box = std::min(W, H) * 0.62;
    if (look.kind == Look::Part)
        drawPart(cr, W, H);
    else if (look.kind == Look::Instrument)
    {
        drawInstrument(cr, W, H);
        ink = kTrace;
        box = std::min(W * 0.8, H * 0.76);
    }
    else
    {
        ink = kCopper;
        box = std::min(W, H) * 0.9;
    }
    cairo_save(cr);
    // A label is written at 0.8 of the height, so the symbol moves up by 0.08 to make room.
    cairo_translate(cr, W / 2.0, H / 2.0 - (label.empty() ? 0.0 : H * 0.08));
    cairo_scale(cr, box, box);
    // Strokes are made under the scale above, so this width is in symbol units: 0.045 * 34.7 is
    // about 1.6 pixels on a part of 56, and 0.07 * 50.4 about 3.5 on a trace of that size.
    cairo_set_line_width(cr, look.kind == Look::Trace ? 0.07 : 0.045);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    ovxSetColour(cr, ink);
    look.draw(cr);
    // Back to pixel coordinates, which the label's position and font size are given in. Small
    // parts keep a font of at least 7: a height of 40 would otherwise give 6.4.
    cairo_restore(cr);
    if (!label.empty())
        ovxDrawText(cr, label, ovxFontFace::SansBold, std::max(7.0, H * 0.16), W / 2.0, H * 0.8, ovxAlign::Centre,
                    ink, 0.9);
    img.writePng(c.output(file));
}

void ovxRenderCircuitBoard(ovxSkinCompiler& c, ovxSkinProps& p, const std::string& file)
{
    int W = 750, H = 402;
    p.size("size", W, H, 64, 4096);
    const int top = p.integer("toprow", 80, 0, 4096);
    ovxSkinCanvas img(W, H, true);
    cairo_t* cr = img.cr();
    ovxSetGradient(cr, cairo_pattern_create_linear(0, 0, W, H),
                   {ovxStopOf(0, {0.10, 0.30, 0.19}), ovxStopOf(1, {0.07, 0.23, 0.15})});
    cairo_paint(cr);
    // The glass weave of the laminate.
    ovxSkinNoise noise(ovxSkinSeed(file));
    // The number of specks follows the area, one for 40 pixels: 750 by 402 gives 7537.
    for (int i = 0; i < W * H / 40; ++i)
    {
        const double x = noise.uniform() * W, y = noise.uniform() * H;
        ovxSetColour(cr, {0.2, 0.45, 0.3}, 0.08 + 0.08 * noise.uniform());
        cairo_rectangle(cr, x, y, 1, 1);
        cairo_fill(cr);
    }
    // Power and ground rails, and traces that turn at 45 degrees, under the solder mask.
    cairo_set_line_width(cr, 3.0);
    ovxSetColour(cr, kCopper, 0.22);
    for (double y : {top + 6.0, H - 8.0})
    {
        cairo_move_to(cr, 8, y);
        cairo_line_to(cr, W - 8, y);
        cairo_stroke(cr);
    }
    cairo_set_line_width(cr, 1.6);
    for (int i = 0; i < 26; ++i)
    {
        // Starting heights stay between top + 16 and H - 14, which is 96 to 388 on the default
        // board, so traces begin between the two rails.
        const double y0 = top + 16 + noise.uniform() * (H - top - 30);
        const double x0 = noise.uniform() * W;
        const double run = 40 + noise.uniform() * 140;
        // The shift is 8 to 32 pixels up or down. The slanted piece moves sideways by the same
        // amount, which makes the angle 45 degrees.
        const double turn = (noise.uniform() < 0.5 ? -1 : 1) * (8 + noise.uniform() * 24);
        // Set anew for each trace because the pads at the end of the loop leave gold as the
        // colour.
        ovxSetColour(cr, kCopper, 0.16);
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x0 + run, y0);
        cairo_line_to(cr, x0 + run + std::fabs(turn), y0 + turn);
        cairo_line_to(cr, x0 + run + std::fabs(turn) + run * 0.6, y0 + turn);
        cairo_stroke(cr);
        for (double vx : {x0, x0 + run + std::fabs(turn) + run * 0.6})
        {
            cairo_arc(cr, vx, i % 2 ? y0 : y0 + turn, 2.6, 0, 2 * M_PI);
            ovxSetColour(cr, kGold, 0.45);
            cairo_fill(cr);
        }
    }
    // The tool row's silkscreen frame, mounting holes and the board's print.
    ovxSetColour(cr, kInk, 0.35);
    cairo_set_line_width(cr, 1.0);
    // Half-pixel positions put a line of width 1 squarely on whole pixels. With a top row of 80
    // the frame ends at 76.5, above the first rail at 86.
    ovxRoundedRect(cr, 4.5, 4.5, W - 9, top - 8, 6);
    cairo_stroke(cr);
    for (int corner = 0; corner < 4; ++corner)
    {
        // The two upper holes lie below the tool row, at top + 14, not in the corners of the
        // picture.
        const double x = corner % 2 ? W - 12.0 : 12.0, y = corner / 2 ? H - 12.0 : top + 14.0;
        cairo_arc(cr, x, y, 5, 0, 2 * M_PI);
        ovxSetColour(cr, kGold, 0.8);
        cairo_fill(cr);
        cairo_arc(cr, x, y, 2.5, 0, 2 * M_PI);
        ovxSetColour(cr, {0.02, 0.04, 0.03});
        cairo_fill(cr);
    }
    // The text ends at W - 26, clear of the corner hole, which reaches left to W - 17.
    ovxDrawText(cr, "SONDERIX GEN 3  -  MODEL BOARD", ovxFontFace::SansBold, 9, W - 26, H - 20, ovxAlign::Right, kInk,
                0.4, 1.0);
    img.writeJpeg(c.output(file));
}

// The tube editor's circuit pictures: a plate follower, a push-pull output pair or a single-ended
// output stage, drawn as a schematic in ink on paper.
void ovxRenderTubeSchematic(ovxSkinCompiler& c, ovxSkinProps& p, const std::string& file)
{
    int W = 200, H = 200;
    // The positions below are pixels laid out for 200 by 200; another size changes the paper but
    // not the scale of the drawing.
    p.size("size", W, H, 64, 1024);
    const std::string circuit = p.word("circuit", "pf", {"pf", "pp", "se"});
    ovxSkinCanvas img(W, H, true);
    cairo_t* cr = img.cr();
    cairo_set_source_rgb(cr, 0.96, 0.95, 0.91);
    cairo_paint(cr);
    const ovxRgb ink{0.1, 0.1, 0.14};
    ovxSetColour(cr, ink);
    // A tube of unit size at (x, y), its control grid to the left; draws in pixels.
    auto tubeAt = [&](double x, double y, int grids) {
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, 60, 60);
        // Divided by the scale so that the tube's lines match the 1.6 pixels of the wires. At 60
        // pixels to the unit a lead ends 0.48 * 60 = 28.8 from the centre: a tube at (100, 110)
        // has its plate end near y = 81 and its grid end near x = 71.
        cairo_set_line_width(cr, 1.6 / 60);
        tube(cr, grids);
        cairo_restore(cr);
    };
    auto wire = [&](std::initializer_list<std::pair<double, double>> points) {
        cairo_set_line_width(cr, 1.6);
        bool first = true;
        for (const auto& [x, y] : points)
        {
            if (first)
                cairo_move_to(cr, x, y);
            else
                cairo_line_to(cr, x, y);
            first = false;
        }
        cairo_stroke(cr);
    };
    // A resistor as a zig-zag from (x, y0) down to (x, y1).
    auto resistor = [&](double x, double y0, double y1) {
        // Seven corners swing 5 pixels to alternate sides, and both ends lie on x. The step may be
        // negative, so the resistor can also be drawn upwards, as from 70 to 40 with steps of
        // -3.75.
        const double step = (y1 - y0) / 8;
        cairo_set_line_width(cr, 1.6);
        cairo_move_to(cr, x, y0);
        for (int i = 1; i < 8; ++i)
            cairo_line_to(cr, x + (i % 2 ? 5 : -5), y0 + i * step);
        cairo_line_to(cr, x, y1);
        cairo_stroke(cr);
    };
    auto ground = [&](double x, double y) {
        wire({{x - 8, y}, {x + 8, y}});
        wire({{x - 5, y + 3}, {x + 5, y + 3}});
        wire({{x - 2, y + 6}, {x + 2, y + 6}});
    };
    auto label = [&](const char* text, double x, double y) {
        ovxDrawText(cr, text, ovxFontFace::Sans, 10, x, y, ovxAlign::Centre, ink, 1.0, 1.0);
    };
    auto transformer = [&](double x, double y0, double y1) {
        cairo_set_line_width(cr, 1.6);
        // Four half circles of this radius fill the span exactly: from 38 to 78 it is 5, with
        // centres at 43, 53, 63 and 73. y0 must be the smaller end, or the radius turns negative.
        const double r = (y1 - y0) / 8;
        for (int i = 0; i < 4; ++i)
        {
            cairo_new_sub_path(cr);
            cairo_arc(cr, x, y0 + r + 2 * r * i, r, -M_PI / 2, M_PI / 2);
        }
        cairo_stroke(cr);
        wire({{x + r + 4, y0}, {x + r + 4, y1}});
        wire({{x + r + 7, y0}, {x + r + 7, y1}});
    };
    if (circuit == "pf")
    {
        tubeAt(100, 110, 1);
        wire({{100, 81}, {100, 70}});
        resistor(100, 70, 40);
        wire({{100, 40}, {100, 28}});
        label("VPP", 100, 20);
        // The output is taken where the plate wire meets its resistor.
        wire({{100, 70}, {150, 70}});
        label("Out", 168, 70);
        wire({{71, 105}, {40, 105}});
        label("In", 24, 105);
        // Starts at the tube's cathode end: 100 + 0.14 * 60 is about 108, and 110 + 28.8 about
        // 139.
        resistor(108, 139, 170);
        wire({{108, 139}, {108, 139}});
        ground(108, 172);
        label("Rk", 128, 156);
        label("Rp", 122, 55);
    }
    else if (circuit == "se")
    {
        tubeAt(95, 115, 3);
        wire({{95, 86}, {95, 78}});
        // The winding takes the place of the plate resistor, between the plate wire at 78 and the
        // supply wire at 38.
        transformer(95, 38, 78);
        label("VPP", 95, 24);
        wire({{95, 38}, {95, 30}});
        wire({{66, 110}, {36, 110}});
        label("In", 22, 110);
        label("Z", 140, 58);
        wire({{103, 144}, {103, 160}});
        ground(103, 162);
    }
    else
    {
        // The word list leaves only "pp" for this branch: two pentodes side by side that share one
        // winding and one ground.
        tubeAt(60, 120, 3);
        tubeAt(140, 120, 3);
        wire({{60, 91}, {60, 60}, {85, 60}});
        wire({{140, 91}, {140, 60}, {115, 60}});
        cairo_set_line_width(cr, 1.6);
        for (int i = 0; i < 3; ++i)
        {
            cairo_new_sub_path(cr);
            // From pi to 2 * pi passes through the top, so the three turns bulge upwards, and the
            // middle one peaks at (100, 56), where the supply wire begins.
            cairo_arc(cr, 92 + 8 * i, 60, 4, M_PI, 2 * M_PI);
        }
        cairo_stroke(cr);
        wire({{100, 56}, {100, 36}});
        label("VPP", 100, 26);
        wire({{31, 115}, {14, 115}});
        // Both tubes have their grid on the left, so the lead of the second one is taken down
        // between the tubes to its label.
        wire({{111, 115}, {100, 115}, {100, 150}});
        label("In+", 18, 104);
        label("In-", 96, 162);
        // Joins the two cathode ends, near (68, 149) and (148, 149), below the tubes; the ground
        // is centred between them at 108.
        wire({{68, 149}, {68, 175}, {148, 175}, {148, 149}});
        ground(108, 178);
    }
    img.writeJpeg(c.output(file));
}
