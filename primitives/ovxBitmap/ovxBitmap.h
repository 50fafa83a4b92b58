#pragma once
// The GUI's image type. An ovxBitmap keeps its own 32-bit store, four bytes a pixel in the order
// blue, green, red, alpha (alpha not premultiplied), and every compositing, colour, drawing,
// scaling and text operation of the skinned controls works directly on those bytes, the same on
// every platform. The toolkit sees the pixels only when they go to the screen (asWxBitmap) or
// when wxWidgets draws text onto them through ovxMemoryDC.
//
// Conventions of every pixel operation: channel arithmetic in single precision, a result truncated
// toward zero and clamped to 0..255; an operation on a bitmap without a store or pixel access
// changes nothing and answers false. Everything here runs on the GUI thread, except the shared
// cache, which has its own lock.
//
//   ovxBitmap* knob = ovxBitmap::loadShared(path);        // shared skin image, never deleted by you
//   ovxBitmapPtr buffer = std::make_shared<ovxBitmap>(w, h);
//   buffer->alphaBlit(knob, 0, 0, 1.0f);
//   dc.DrawBitmap(buffer->asWxBitmap(), 0, 0, false);
//   ovxBitmap::releaseShared(knob);

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/stream.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ovxBitmap;
class wxDC;
class wxFile;

// Shared ownership of a bitmap built at run time (back buffers, relief copies, composed layers).
// Never holds a bitmap of the shared cache: its last holder would delete it behind the cache.
using ovxBitmapPtr = std::shared_ptr<ovxBitmap>;

// One point of a polyline.
struct ovxFloatPoint
{
    float x;
    float y;
};

// The glyphs of one font size and weight: characters 0..255 rendered once into a coverage strip
// (alpha = ink, colour bytes 0), and characters above 255 rendered on first use, one small strip each.
struct ovxGlyphSet
{
    struct Glyph
    {
        int x;       // left edge in the strip
        int width;   // advance in pixels
    };
    struct ExtraGlyph
    {
        std::unique_ptr<ovxBitmap> strip;
        int width;
    };

    int fontSize = 0;
    bool bold = false;
    std::unique_ptr<ovxBitmap> strip;   // 768 x fontSize wide, 3 x fontSize high
    Glyph glyphs[256] = {};
    std::vector<std::pair<wxUniChar::value_type, ExtraGlyph>> extra;   // sorted by code point

    // The strip and the glyph of a character; builds a character above 255 on first use.
    const ovxBitmap* glyphFor(wxUniChar::value_type code, Glyph* glyph);
};

class ovxBitmap : public wxObject
{
public:
    // ---- construction (GUI thread; all of them allocate) ----

    // A 1 x 1 store whose recorded size is 0 x 0, so every pixel operation on it touches nothing.
    ovxBitmap();
    // A store of that size, every pixel 0 (transparent black). A size that cannot be made (not
    // positive, or beyond the limits below) leaves 0 x 0 without a store, logged.
    ovxBitmap(int width, int height);
    // The image's pixels: alpha from its alpha channel, else 0 at its mask colour, else 255.
    explicit ovxBitmap(const wxImage& image);
    // Loads a file; "vzg" files (extension, any case) go through the encoded-image reader, every
    // other file through the image handlers by imageType (wxBITMAP_TYPE_ANY: by content).
    ovxBitmap(const wxString& path, long imageType);
    // Reads a plain image from a stream (no vzg handling).
    ovxBitmap(wxInputStream& stream, long imageType);
    // A copy of the pixels; the text attributes start again at black, 11, not bold.
    ovxBitmap(const ovxBitmap& source);
    // A copy of the bitmap the pointer holds (it must not be empty); the pointer is released.
    explicit ovxBitmap(ovxBitmapPtr source);
    ~ovxBitmap() override;
    ovxBitmap& operator=(const ovxBitmap&) = delete;

    // Images larger than this are refused before they are decoded or allocated.
    static constexpr int kMaxSide = 65535;
    static constexpr std::int64_t kMaxPixels = std::int64_t(1) << 25;
    // Whether a store of w x h pixels can be made: a control sized beyond it has nothing to draw
    // into, and an image scaled to it could not be held.
    static bool canHold(std::int64_t w, std::int64_t h)
    {
        return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
    }

    // Decodes the bytes of a ".vzg" file held in memory: the reader's whole path except the file.
    // Always returns a bitmap (0 x 0 without a store when the bytes are refused); the caller owns it.
    static ovxBitmap* fromVzgBytes(const void* data, std::size_t size);

    // ---- the store ----

    bool IsOk() const { return m_bStore; }   // has a store
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int getDepth() const { return 32; }
    bool hasPixelAccess() const { return m_bAccess; }
    bool isReady() const { return m_bStore && m_bAccess; }

    // Row y of the store (bytes blue, green, red, alpha a pixel); no bounds check. Writing through
    // the pointer is allowed until the next asWxBitmap().
    unsigned char* rowPixels(int y)
    {
        ++m_uRevision;
        return m_store.data() + static_cast<std::size_t>(y) * m_iStride;
    }
    const unsigned char* rowPixels(int y) const { return m_store.data() + static_cast<std::size_t>(y) * m_iStride; }
    int rowStride() const { return m_iStride; }

    // A new bitmap of the same size with the pixels copied; the caller owns it.
    ovxBitmap* clone() const;
    // Copies every pixel of an equal-size bitmap; false, copying nothing, on any mismatch.
    bool copyPixelsFrom(const ovxBitmap* source);
    bool copyPixelsFrom(const ovxBitmap& source) { return copyPixelsFrom(&source); }
    // A wxImage of the bitmap's size with alpha.
    wxImage toImage();
    // Fills a bitmap without a store from an image (the step shared by the image, file and
    // stream constructors); false when the image is not valid or too large.
    bool assignImage(const wxImage& image);
    // Begins pixel access (resets the text attributes); held for the bitmap's life.
    void beginRawAccess();
    // Gives the bitmap a new store of that size (all pixels 0); a size that cannot be made
    // leaves 0 x 0 without a store, logged. Never records a size the store does not have.
    bool create(int newWidth, int newHeight);

    // The pixels as a wx bitmap with alpha, for drawing on a window or a DC. Rebuilt only when the
    // store changed since the last call. GUI thread.
    const wxBitmap& asWxBitmap() const;
    // Marks the pixels as changed (for code that keeps a row pointer across asWxBitmap calls).
    void pixelsChanged() { ++m_uRevision; }

    // ---- the shared cache (any thread; the lock is held across the whole load) ----

    // The cached bitmap of the path (compared ignoring case), its count raised, or the file loaded
    // and entered with count 1. Null when the file cannot be loaded. Never delete the result.
    static ovxBitmap* loadShared(const wxString& path);
    // Gives back one use; the last one deletes the bitmap. Null is ignored; a bitmap that is not
    // cached is logged ("Unknown shared bitmap") and left alone.
    static void releaseShared(ovxBitmap* bitmap);
    // For tests: the entries (path, count) in the order they were made.
    static std::vector<std::pair<wxString, int>> sharedEntries();

    // ---- compositing (true when drawn or clipped to nothing, false when a check failed) ----

    bool alphaBlit(const ovxBitmap* source, int x, int y, float opacity);
    bool alphaBlit(ovxBitmapPtr source, int x, int y, float opacity);
    bool alphaBlitRect(const ovxBitmap* source, int x, int y, int w, int h, int sourceX, int sourceY, float opacity);
    bool alphaBlitRect(const ovxBitmap& source, int x, int y, int w, int h, int sourceX, int sourceY, float opacity)
    {
        return alphaBlitRect(&source, x, y, w, h, sourceX, sourceY, opacity);
    }
    bool alphaBlitSquared(const ovxBitmap* source, int x, int y, float opacity);
    bool alphaBlitRectSquared(const ovxBitmap* source, int x, int y, int w, int h, int sourceX, int sourceY,
                              float opacity);
    bool addBlit(const ovxBitmap* source, int x, int y, float opacity);
    bool addBlitRect(const ovxBitmap* source, int x, int y, int w, int h, int sourceX, int sourceY, float opacity);
    bool addBlitRect(const ovxBitmap& source, int x, int y, int w, int h, int sourceX, int sourceY, float opacity)
    {
        return addBlitRect(&source, x, y, w, h, sourceX, sourceY, opacity);
    }
    bool addBlitInside(const ovxBitmap* source, int x, int y, float opacity);
    bool addBlitRectInside(const ovxBitmap* source, int x, int y, int w, int h, int sourceX, int sourceY,
                           float opacity);
    bool crossfadeBlit(const ovxBitmap* a, const ovxBitmap* b, float fade, int x, int y, int w, int h, int aX,
                       int aY, int bX, int bY, float opacity);
    // A width or height of -1 stands for this bitmap's width or height.
    bool crossfadeBlitRect(const ovxBitmap* a, const ovxBitmap* b, float fade, int x, int y, int w, int h,
                           int sourceX, int sourceY, float opacity);
    bool crossfadeAddBlitRect(const ovxBitmap* a, const ovxBitmap* b, float fade, int x, int y, int w, int h,
                              int sourceX, int sourceY, float opacity);
    bool colourBlitRect(const ovxBitmap* source, wxColour colour, int x, int y, int w, int h, int sourceX,
                        int sourceY, float opacity);
    // Mixes the colour into columns x0..x1-1 of rows y0..y1-1 (clipped); alpha becomes 255.
    // (0, 0, 10000, 10000) with amount 1 fills the whole bitmap.
    bool tintRect(wxColour colour, int x0, int y0, int x1, int y1, float amount);

    // ---- glyph text (GUI thread) ----

    wxColour textColour;   // colour of drawText; black after construction
    int fontSize;          // glyph cell height and font size; 11 after construction
    bool fontBold;         // bold glyphs; false after construction

    // The glyph set of that size and weight, built on first use; valid until the program ends.
    static ovxGlyphSet* getGlyphSet(int size, bool bold);
    // Width = the sum of the glyph advances of (fontSize, fontBold); height = fontSize.
    void getTextExtent(const wxString& text, int* w, int* h);
    // Draws the text in textColour with its glyph cells' top left at (x, y).
    void drawText(const wxString& text, int x, int y, float opacity);

    // ---- resampling and filters ----

    bool resampleFrom(const ovxBitmap* source);
    bool zoomFrom(const ovxBitmap* source, float zoom);
    bool zoomRotateLeftFrom(const ovxBitmap* source, float zoom);
    bool boxBlurFrom(const ovxBitmap* source, int n);
    void desaturate(float amount);

    // ---- colour and fill ----

    void fill(wxColour colour, bool opaque);
    void clear();
    // The rectangle without its last row and column, alpha 255.
    void fillRectOpaque(wxColour colour, const wxRect& rect);
    // Columns x0..x1-1, rows y0..y1-1 inside the clip sides (-1 = open); alpha unchanged.
    void fillRect(wxColour colour, int x0, int y0, int x1, int y1, int clipLeft, int clipTop, int clipRight,
                  int clipBottom);
    void fillRadialFade(wxColour colour);
    void setAlpha(float level);
    void scaleAlpha(float factor);
    void scaleChannels(float red, float green, float blue, float alpha);
    bool invert();
    void unpremultiply();
    void flattenOnColour(wxColour background);
    bool modifyHsl(float hueOffset, float saturationOffset, float lightnessOffset, float scale);
    void toRelief(float contrast);
    void reliefBlit(const ovxBitmap* relief);
    wxColour getAverageColour(int x, int y, int radius);

    static wxColour mixColours(wxColour a, wxColour b, float x);
    static wxColour addColours(wxColour a, wxColour b, float x);
    // The program's own hue (0..1, one sixth a sector), saturation (max-min)/max and l = max/(1+s).
    static void colourToHsl(wxColour colour, float* h, float* s, float* l);
    static wxColour hslToColour(float h, float s, float l, float scale);
    // The same on a pixel's own bytes (its alpha untouched): a loop over pixels makes no colour
    // object a pixel, each of which the toolkit allocates.
    static void pixelToHsl(const unsigned char* pixel, float* h, float* s, float* l);
    static void hslToPixel(float h, float s, float l, float scale, unsigned char* pixel);
    static wxColour shiftHue(wxColour colour, float amount);
    static wxColour shiftSaturation(wxColour colour, float amount);
    static wxColour shiftLightness(wxColour colour, float amount);

    // ---- drawing ----

    void drawLine(float x0, float y0, float x1, float y1, wxColour colour, float opacity);
    void drawPolyline(int count, const ovxFloatPoint* points, wxColour colour, float opacity, int dx, int dy);
    void drawVerticalSpan(wxColour colour, int x, float yA, float yB, float yC, float yD);
    // One anti-aliased point over pixels (x, y) to (x + 1, y + 1); points outside are skipped.
    void plotAntialiased(float x, float y, float red, float green, float blue, float weight);
    // Single pixels; coordinates outside the bitmap read 0 and write nothing.
    void getPixel(int x, int y, unsigned char& red, unsigned char& green, unsigned char& blue,
                  unsigned char& alpha) const;
    void setPixel(int x, int y, unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha);
    void addToPixel(int x, int y, wxColour colour, float amount);
    void setPixelColour(int x, int y, wxColour colour);
    void drawBevel(const wxRect& rect, wxColour base, bool sunken);
    // Positive amounts darken the top and left edges and lighten the bottom and right ones.
    void drawShadow(const wxRect& rect, int amount);
    void drawFrame(const wxRect& rect, wxColour colour);
    void drawBorder(wxColour colour);
    void shadeEdges(int depth, float topLeftAmount, float bottomRightAmount);
    static void drawBevelOnDC(wxDC& dc, const wxRect& rect, bool sunken, wxColour base);

    // ---- copying, scaling and rotation ----

    bool copyRectFrom(const ovxBitmap* source, int x, int y, int w, int h, int sourceX, int sourceY);
    bool copyRectRows(const ovxBitmap* source, int x, int y, int w, int h, int sourceX, int sourceY);
    bool copyFrom(const ovxBitmap* source, int x, int y, int w, int h);
    bool crossfadeRectFrom(const ovxBitmap* source, int x, int y, int w, int h, int sourceX, int sourceY,
                           float amount);
    bool linearLightBlit(const ovxBitmap* source, int x, int y);
    void shiftColumns(int n);
    bool doubleFrom(const ovxBitmap* source);
    bool doubleFrom(ovxBitmapPtr source);
    bool halveFrom(const ovxBitmap* source);
    bool halveFrom(ovxBitmapPtr source);
    bool halveFromOpaque(const ovxBitmap* source);
    // Turns a source of twice this size by angle (radians, clockwise on screen) onto this bitmap,
    // with a shadow that turns along and an overlay that does not. Overlay and shadow must be at
    // least this bitmap's size.
    bool drawRotated(const ovxBitmap* source, const ovxBitmap* overlay, const ovxBitmap* shadow, float angle,
                     float opacity);
    bool drawRotated(ovxBitmapPtr source, ovxBitmapPtr overlay, ovxBitmapPtr shadow, float angle, float opacity);
    bool drawRotatedNoShadow(const ovxBitmap* source, const ovxBitmap* overlay, float angle, float opacity);
    bool rotateFrom(const ovxBitmap* source, float angle);
    static void initReciprocals();
    static const float* reciprocals();

private:
    bool checkSource(const ovxBitmap* source) const;
    bool halvable(const ovxBitmap* source) const;
    wxImage imageOf(int w, int h) const;
    void loadFile(const wxString& path, long imageType);
    void loadVzg(wxInputStream& stream);
    void applyVzgPixelRule();
    bool makeStore(int newWidth, int newHeight);
    void dropStore();

    int width = 0;    // recorded size: 0 x 0 unless a store of exactly this size exists
    int height = 0;
    int m_iStoreWidth = 0;
    int m_iStoreHeight = 0;
    int m_iStride = 0;
    bool m_bStore = false;
    bool m_bAccess = false;
    std::vector<unsigned char> m_store;

    std::uint64_t m_uRevision = 1;
    mutable std::uint64_t m_uWxRevision = 0;
    mutable wxBitmap m_wxBitmap;

    wxDECLARE_DYNAMIC_CLASS(ovxBitmap);
};

// A cached bitmap held by one owner. It gives its one use back to the shared cache
// (ovxBitmap::releaseShared) exactly once: when it is reset, given a new bitmap, or destroyed.
// Move-only, so the count can never be released twice through copies.
//
//   ovxSharedBitmapPtr strip(ovxBitmap::loadShared(path));   // null when the file did not load
//   if (strip) target->alphaBlit(strip.get(), 0, 0, 1.0f);
class ovxSharedBitmapPtr
{
public:
    ovxSharedBitmapPtr() = default;
    explicit ovxSharedBitmapPtr(ovxBitmap* cached) : m_pBitmap(cached) {}
    ~ovxSharedBitmapPtr() { releaseSharedBitmapPtr(); }
    ovxSharedBitmapPtr(ovxSharedBitmapPtr&& other) noexcept : m_pBitmap(other.m_pBitmap) { other.m_pBitmap = nullptr; }
    ovxSharedBitmapPtr& operator=(ovxSharedBitmapPtr&& other) noexcept;
    ovxSharedBitmapPtr(const ovxSharedBitmapPtr&) = delete;
    ovxSharedBitmapPtr& operator=(const ovxSharedBitmapPtr&) = delete;

    // Releases the held bitmap to the cache (if any) and holds the new one.
    void reset(ovxBitmap* cached = nullptr);
    // Releases the held bitmap to the cache and forgets it; nothing when empty.
    void releaseSharedBitmapPtr() { reset(); }

    ovxBitmap* get() const { return m_pBitmap; }
    ovxBitmap* operator->() const { return m_pBitmap; }
    ovxBitmap& operator*() const { return *m_pBitmap; }
    explicit operator bool() const { return m_pBitmap != nullptr; }

private:
    ovxBitmap* m_pBitmap = nullptr;
};

// Releases a cached bitmap held in a plain member pointer and clears the member, so that a second
// call cannot release it again.
void releaseSharedBitmapPtr(ovxBitmap*& member);

// The input stream of the ".vzg" reader: a file whose bytes 1 to 3 read as "PNG" whatever they hold.
class ovxPngToVzgStreamer : public wxInputStream
{
public:
    explicit ovxPngToVzgStreamer(const wxString& path);
    ~ovxPngToVzgStreamer() override;

    wxFileOffset GetLength() const override;
    bool IsSeekable() const override { return true; }
    bool IsOk() const override;

    // Writes 'P', 'N', 'G' over bytes 1 to 3 of a buffer whose first byte lies at file position
    // start (only those of them that the buffer holds).
    static void patchSignature(unsigned char* buffer, std::size_t count, wxFileOffset start);

protected:
    size_t OnSysRead(void* buffer, size_t size) override;
    wxFileOffset OnSysSeek(wxFileOffset pos, wxSeekMode mode) override;
    wxFileOffset OnSysTell() const override;

private:
    wxFile* file;
    bool ownsFile;
};

// The width and height an image file's header announces (PNG and vzg, JPEG, BMP), read from its
// first bytes without decoding it; false when the header is not recognised.
bool ovxProbeImageSize(const unsigned char* data, std::size_t size, int* width, int* height);
