#pragma once
// The skin compiler: reads the skin descriptions and writes every image family the skinned
// controls load, the splash picture, the panel backgrounds and the XRC resource file.

#include "ovxSkinCanvas.h"
#include "ovxSkinDescription.h"
#include "ovxSkinProps.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// What a panel needs to know of an image family to place a control of it.
struct ovxSkinFamily
{
    std::string kind;   // "knob", "filmstrip", "button", ...
    int type = 0;
    int width = 0;   // the control's size on a panel
    int height = 0;
    // Film strips: rows kept free for the control's own label, at the bottom (first strip
    // class) or at top and bottom (second class).
    int labelBand = 0;
    int topBand = 0;
    bool secondStrip = false;
    // Needle meters: the pivot, length and sweep the face was drawn for.
    double needleX = 0, needleY = 0, needleLength = 0, minAngle = 0, maxAngle = 0;
};

// A panel as described: its face picture, its XRC object and the controls the description places.
struct ovxSkinPanel
{
    std::string name;
    std::string xrcName;
    std::string background;   // "none" for no picture
    int width = 0;
    int height = 0;
    bool ownsXrcObject = true;   // false: the face of another panel's XRC object
    std::vector<std::string> controls;   // XRC names, "_" for unnamed controls
    std::string title;                   // printed on the face; empty for none
};

// A line of text on a module's logo: what is drawn where (y: the centre of the capitals), and the
// box its letters cover, descenders included.
struct ovxLogoLine
{
    std::string text;
    double px = 0, x = 0, y = 0;
    ovxAlign align = ovxAlign::Left;
    double left = 0, top = 0, right = 0, bottom = 0;
};
struct ovxLogoArea
{
    double left, top, right, bottom;
};
// A module logo's texts, each fitted (shrunk where it must be) inside its free area: the category
// caption below the pictogram, clear of the colour stripe, and the name right of the pictogram.
struct ovxModuleLogo
{
    static constexpr int kWidth = 96;
    static constexpr int kHeight = 64;
    static constexpr ovxLogoArea kCaptionArea{6, 44, kWidth - 3, kHeight - 3};
    static constexpr ovxLogoArea kNameArea{40, 3, kWidth - 3, 44};
    ovxLogoLine caption;
    std::vector<ovxLogoLine> name;   // one or two lines
};
// Throws ovxSkinError for a text that would have to shrink below a readable size.
ovxModuleLogo ovxLayOutModuleLogo(const std::string& caption, const std::string& shortName);

class ovxSkinCompiler
{
public:
    // outDir: the skins folder to write into (created when missing).
    explicit ovxSkinCompiler(const std::string& outDir);

    // Adds the statements of one description; palettes are taken first, then everything in order.
    void addDescription(const ovxSkinNode& root);
    // Draws and writes everything; names the XRC file (empty: no XRC is written).
    void compile(const std::string& xrcName);

    const std::vector<std::string>& written() const { return m_written; }
    // Every family described, keyed "kind type".
    const std::map<std::string, ovxSkinFamily>& families() const { return m_families; }
    // Every panel described, in the order compiled.
    const std::vector<ovxSkinPanel>& panels() const { return m_panels; }
    void registerPanel(const ovxSkinPanel& panel) { m_panels.push_back(panel); }
    // Every module logo drawn, keyed by the module's name.
    const std::map<std::string, ovxModuleLogo>& logos() const { return m_logos; }
    void registerLogo(const std::string& module, const ovxModuleLogo& logo) { m_logos[module] = logo; }
    // Every module's display name (the name its chooser tile shows), keyed by the module's name;
    // the title of a module's own panel is this name.
    struct ModuleName
    {
        std::string display;
        std::string category;   // the category's word in the description
    };
    const std::map<std::string, ModuleName>& moduleNames() const { return m_moduleNames; }
    void registerModuleName(const std::string& module, const ModuleName& name) { m_moduleNames[module] = name; }
    const ovxSkinPalette& palette() const { return m_palette; }

    // For the renderers.
    std::string output(const std::string& fileName);   // full path; refuses a name written twice
    void registerFamily(const ovxSkinFamily& family, const ovxSkinNode& at);
    // The common case: a family known by its kind, type and size.
    void registerFamily(const std::string& kind, int type, int width, int height, const ovxSkinNode& at)
    {
        ovxSkinFamily f;
        f.kind = kind;
        f.type = type;
        f.width = width;
        f.height = height;
        registerFamily(f, at);
    }
    const ovxSkinFamily* family(const std::string& kind, int type) const;

private:
    void compileStatement(const ovxSkinNode& node);
    void writeXrc(const std::string& xrcName);

    std::string m_outDir;
    ovxSkinPalette m_palette;
    std::vector<const ovxSkinNode*> m_statements;
    std::vector<ovxSkinNode> m_roots;
    std::vector<std::string> m_written;
    std::set<std::string> m_writtenSet;
    std::map<std::string, ovxSkinFamily> m_families;
    std::vector<std::string> m_xrcObjects;   // rendered <object> elements, in order
    std::vector<ovxSkinPanel> m_panels;
    std::map<std::string, ovxModuleLogo> m_logos;
    std::map<std::string, ModuleName> m_moduleNames;
    std::set<std::string> m_xrcNames;

    friend struct ovxSkinPanelWriter;
};

// Renderers, one per statement kind (ovxSkinControls.cpp, ovxSkinPanels.cpp).
void ovxRenderKnob(ovxSkinCompiler& c, ovxSkinProps& p, int type);
void ovxRenderFilmStrip(ovxSkinCompiler& c, ovxSkinProps& p, int type);
void ovxRenderDecoration(ovxSkinCompiler& c, ovxSkinProps& p, const std::string& family);
void ovxRenderButton(ovxSkinCompiler& c, ovxSkinProps& p, int type);
void ovxRenderPerspective(ovxSkinCompiler& c, ovxSkinProps& p, int type);
void ovxRenderShape(ovxSkinCompiler& c, ovxSkinProps& p, int shape);
void ovxRenderSlider(ovxSkinCompiler& c, ovxSkinProps& p, int type);
void ovxRenderProgress(ovxSkinCompiler& c, ovxSkinProps& p, int type);
void ovxRenderNeedle(ovxSkinCompiler& c, ovxSkinProps& p, int type);
void ovxRenderTextDisplay(ovxSkinCompiler& c, ovxSkinProps& p, int type);
void ovxRenderGraph(ovxSkinCompiler& c, ovxSkinProps& p, int type);
void ovxRenderDropDown(ovxSkinCompiler& c, ovxSkinProps& p, int type);
void ovxRenderSplash(ovxSkinCompiler& c, ovxSkinProps& p, const std::string& file);
void ovxRenderImage(ovxSkinCompiler& c, ovxSkinProps& p, const std::string& file);
// The tweak board and the pictures of its pages.
void ovxRenderTweakPart(ovxSkinCompiler& c, ovxSkinProps& p, const std::string& file);
void ovxRenderCircuitBoard(ovxSkinCompiler& c, ovxSkinProps& p, const std::string& file);
void ovxRenderTubeSchematic(ovxSkinCompiler& c, ovxSkinProps& p, const std::string& file);
// Returns the panel's XRC <object> element (empty for a face that shares another panel's object).
// Text for an XML attribute or element: &, <, > and " written as entities.
std::string ovxSkinXmlEscape(const std::string& s);
std::string ovxRenderPanel(ovxSkinCompiler& c, ovxSkinProps& p, const std::string& name);
// The keys a panel statement takes for itself (everything else in its block is a control, a text,
// a line or a group).
bool ovxIsPanelProperty(const std::string& key);
// A context menu as an XRC <object class="wxMenu"> element.
std::string ovxRenderMenu(ovxSkinCompiler& c, ovxSkinProps& p, const std::string& name);
// A module's skin ini file and logo.
void ovxRenderModule(ovxSkinCompiler& c, ovxSkinProps& p, const std::string& name);

// Shared drawing pieces.
// How a rack face is drawn: its metal (the palette's face colour unless tinted), corner screws,
// and ears: the drag margins at both sides as anodised plates in the face's accent colour.
struct ovxRackFaceStyle
{
    bool screws = true;
    bool hasTint = false;
    ovxRgb tint;
    bool ears = false;
    ovxRgb earColour;
    int earWidth = 32;
};
void ovxDrawRackFace(ovxSkinCanvas& canvas, const ovxSkinPalette& palette, uint32_t seed, bool screws);
void ovxDrawRackFace(ovxSkinCanvas& canvas, const ovxSkinPalette& palette, uint32_t seed,
                     const ovxRackFaceStyle& style);
void ovxDrawIcon(cairo_t* cr, const std::string& icon, double cx, double cy, double size, const ovxRgb& colour,
                 double alpha);
bool ovxIsIcon(const std::string& icon);
ovxRgb ovxPaletteColour(const ovxSkinPalette& palette, const std::string& name);
void ovxDrawKnobArt(cairo_t* cr, const ovxSkinPalette& palette, double cx, double cy, double R, double v,
                    const std::string& style);
// A texture seed from a name (FNV-1a), the same on every machine.
inline uint32_t ovxSkinSeed(const std::string& s)
{
    uint32_t h = 2166136261u;
    for (const char ch : s)
    {
        h ^= static_cast<unsigned char>(ch);
        h *= 16777619u;
    }
    return h;
}
