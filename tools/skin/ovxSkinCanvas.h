#pragma once
// Drawing surfaces of the skin compiler: cairo images with text through pango, written as PNG
// (alpha kept) or JPEG (opaque). Text uses only the font files named at start-up, with fixed
// rendering options, so the same description gives the same bytes on every machine.

#include "ovxSkinProps.h"

#include <cairo.h>

#include <cstdint>
#include <initializer_list>
#include <string>

// Loads the fonts from fontDir (DejaVuSans.ttf, DejaVuSans-Bold.ttf, DejaVuSansMono.ttf) into a
// private font configuration; nothing of the system's font setup is used. Throws ovxSkinError.
void ovxSkinFontsInit(const std::string& fontDir);
// The pango context over those fonts (72 dots an inch: one pixel a point), for other generators
// that set text with the same fonts and options. Throws ovxSkinError before ovxSkinFontsInit.
typedef struct _PangoContext PangoContext;
PangoContext* ovxSkinPangoContext();

enum class ovxFontFace
{
    Sans,
    SansBold,
    Mono
};
enum class ovxAlign
{
    Left,
    Centre,
    Right
};

class ovxSkinCanvas
{
public:
    // A transparent ARGB image, or with opaque set an opaque black RGB image.
    ovxSkinCanvas(int width, int height, bool opaque = false);
    ~ovxSkinCanvas();
    ovxSkinCanvas(const ovxSkinCanvas&) = delete;
    ovxSkinCanvas& operator=(const ovxSkinCanvas&) = delete;

    cairo_t* cr() const { return m_cr; }
    cairo_surface_t* surface() const { return m_surface; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Straight (not premultiplied) pixel access, 0..255 per channel.
    void getPixel(int x, int y, int& r, int& g, int& b, int& a) const;
    void setPixel(int x, int y, int r, int g, int b, int a);

    // Blurs colour and alpha with three box passes of the given radius (a soft shadow).
    void blur(int radius);

    // Draws another canvas at (x, y), scaled by s, with an opacity.
    void paintCanvas(const ovxSkinCanvas& other, double x, double y, double s = 1.0, double opacity = 1.0);

    void writePng(const std::string& path) const;
    void writeJpeg(const std::string& path, int quality = 92) const;

private:
    int m_width;
    int m_height;
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};

void ovxSetColour(cairo_t* cr, const ovxRgb& c, double alpha = 1.0);
void ovxRoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius);
// A round LED of radius r in its dark rim, lit (with a glow out to radius glow) or dark.
void ovxDrawLed(cairo_t* cr, double cx, double cy, double r, const ovxRgb& colour, const ovxRgb& off, bool lit,
                double glow);

// A gradient stop: position 0..1, colour and alpha.
struct ovxStop
{
    double at, r, g, b, a;
};
// Adds the stops to a new pattern (taken over) and makes it the source of cr.
void ovxSetGradient(cairo_t* cr, cairo_pattern_t* pattern, std::initializer_list<ovxStop> stops);
inline ovxStop ovxStopOf(double at, const ovxRgb& c, double a = 1.0)
{
    return {at, c.r, c.g, c.b, a};
}

// Draws one line of text; y is the vertical centre of the capital letters.
void ovxDrawText(cairo_t* cr, const std::string& text, ovxFontFace face, double px, double x, double y, ovxAlign align,
                 const ovxRgb& colour, double alpha = 1.0, double letterSpacing = 0.0);
double ovxTextWidth(const std::string& text, ovxFontFace face, double px, double letterSpacing = 0.0);

// Deterministic pseudo-random numbers for textures: the same seed gives the same sequence.
class ovxSkinNoise
{
public:
    explicit ovxSkinNoise(uint32_t seed) : m_state(seed ? seed : 0x9E3779B9u) {}
    uint32_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    double uniform() { return (next() >> 8) * (1.0 / 16777216.0); }   // 0 <= u < 1

private:
    uint32_t m_state;
};
