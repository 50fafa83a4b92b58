// The pixel store: construction, copying, loading from files and streams, and the ".vzg" reader on
// files this test writes by the format (a PNG whose bytes 1 to 3 may hold anything and whose
// stored colours are inverted with red and green exchanged), and on damaged ones.
#include "bitmapTestSupport.h"
#include "ovxTraceCapture.h"

#include <wx/init.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace
{
class ScratchFolder
{
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ovxbmpXXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() { std::filesystem::remove_all(m_path); }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A PNG of the pixels with an alpha channel.
std::vector<unsigned char> pngBytes(int w, int h, const std::vector<Px>& pixels)
{
    wxImage image(w, h, false);
    image.InitAlpha();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const Px& p = pixels[y * w + x];
            image.SetRGB(x, y, p.r, p.g, p.b);
            image.SetAlpha(x, y, p.a);
        }
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::vector<unsigned char> bytes(out.GetSize());
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// A vzg that shows the pixels: stored (255 - shown green, 255 - shown red, 255 - shown blue,
// 255 - shown alpha), and the letters of its signature replaced.
std::vector<unsigned char> vzgBytes(int w, int h, const std::vector<Px>& shown, const char* letters = "VZG")
{
    std::vector<Px> stored;
    for (const Px& p : shown)
        stored.push_back({255 - p.g, 255 - p.r, 255 - p.b, 255 - p.a});
    std::vector<unsigned char> bytes = pngBytes(w, h, stored);
    for (int i = 0; i < 3; ++i)
        bytes[1 + i] = static_cast<unsigned char>(letters[i]);
    return bytes;
}

std::vector<Px> samplePixels(int w, int h)
{
    std::vector<Px> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.push_back({(40 * x + 7) & 255, (30 * y + 11) & 255, (x * y * 13) & 255, (x + y) % 2 ? 255 : 60});
    return pixels;
}

void expectPixels(const ovxBitmap& bitmap, int w, int h, const std::vector<Px>& pixels)
{
    ASSERT_EQ(bitmap.GetWidth(), w);
    ASSERT_EQ(bitmap.GetHeight(), h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(px(bitmap, x, y), pixels[y * w + x]) << x << "," << y;
}

void expectRefused(const ovxBitmap& bitmap)
{
    EXPECT_FALSE(bitmap.IsOk());
    EXPECT_EQ(bitmap.GetWidth(), 0);
    EXPECT_EQ(bitmap.GetHeight(), 0);
    EXPECT_FALSE(bitmap.isReady());
}

TEST(BitmapStore, Construction)
{
    // Default: a 1 x 1 store whose size reads 0 x 0; blits onto it draw nothing.
    ovxBitmap empty;
    EXPECT_TRUE(empty.IsOk());
    EXPECT_TRUE(empty.hasPixelAccess());
    EXPECT_EQ(empty.GetWidth(), 0);
    EXPECT_EQ(empty.GetHeight(), 0);
    EXPECT_EQ(empty.getDepth(), 32);

    ovxBitmap sized(7, 3);
    EXPECT_TRUE(sized.isReady());
    EXPECT_EQ(px(sized, 6, 2), (Px{0, 0, 0, 0}));   // transparent black
    EXPECT_EQ(sized.fontSize, 11);
    EXPECT_FALSE(sized.fontBold);
    EXPECT_EQ(sized.textColour, *wxBLACK);

    ovxTraceCapture log;
    for (auto [w, h] : std::vector<std::pair<int, int>>{{0, 0}, {-1, 5}, {70000, 1}, {10000, 10000}})
    {
        ovxBitmap refused(w, h);
        expectRefused(refused);
        EXPECT_FALSE(refused.hasPixelAccess());
    }
    EXPECT_EQ(log.count("Could not create bitmap with size 0 x 0"), 1);
    EXPECT_EQ(log.count("Could not create bitmap with size 10000 x 10000"), 1);
}

TEST(BitmapStore, CopiesTakePixelsButNotTextAttributes)
{
    auto source = gradient(10, 10);
    source->fontSize = 14;
    source->fontBold = true;
    source->textColour = *wxRED;
    const ovxBitmap copy(*source);
    EXPECT_TRUE(samePixels(copy, *source));
    EXPECT_EQ(copy.fontSize, 11);
    EXPECT_FALSE(copy.fontBold);
    EXPECT_EQ(copy.textColour, *wxBLACK);

    std::unique_ptr<ovxBitmap> cloned(source->clone());
    EXPECT_TRUE(samePixels(*cloned, *source));

    ovxBitmapPtr shared = std::make_shared<ovxBitmap>(*source);
    const ovxBitmap fromShared(shared);
    EXPECT_TRUE(samePixels(fromShared, *source));
    const ovxBitmap fromEmpty{ovxBitmapPtr()};
    expectRefused(fromEmpty);

    // Sizes must match exactly.
    auto taller = solid(10, 11, {1, 2, 3, 4});
    ovxBitmap target(10, 10);
    EXPECT_FALSE(target.copyPixelsFrom(taller.get()));
    EXPECT_EQ(px(target, 0, 0), (Px{0, 0, 0, 0}));
    EXPECT_FALSE(target.copyPixelsFrom(nullptr));
    EXPECT_TRUE(target.copyPixelsFrom(*source));
}

TEST(BitmapStore, CreateNeverRecordsASizeTheStoreDoesNotHave)
{
    ovxBitmap bitmap(4, 4);
    EXPECT_TRUE(bitmap.create(9, 5));
    EXPECT_EQ(bitmap.GetWidth(), 9);
    put(bitmap, 8, 4, {1, 2, 3, 4});
    EXPECT_EQ(px(bitmap, 8, 4), (Px{1, 2, 3, 4}));
    EXPECT_FALSE(bitmap.create(0, 5));
    expectRefused(bitmap);
}

TEST(BitmapStore, ImagesGiveAlphaFromTheirChannelOrTheirMask)
{
    wxImage withAlpha(2, 1);
    withAlpha.InitAlpha();
    withAlpha.SetRGB(0, 0, 10, 20, 30);
    withAlpha.SetAlpha(0, 0, 99);
    withAlpha.SetRGB(1, 0, 40, 50, 60);
    withAlpha.SetAlpha(1, 0, 200);
    const ovxBitmap a(withAlpha);
    EXPECT_EQ(px(a, 0, 0), (Px{10, 20, 30, 99}));
    EXPECT_EQ(px(a, 1, 0), (Px{40, 50, 60, 200}));

    wxImage masked(2, 1);
    masked.SetRGB(0, 0, 255, 0, 255);
    masked.SetRGB(1, 0, 1, 2, 3);
    masked.SetMaskColour(255, 0, 255);
    const ovxBitmap m(masked);
    EXPECT_EQ(px(m, 0, 0).a, 0);
    EXPECT_EQ(px(m, 1, 0), (Px{1, 2, 3, 255}));

    const ovxBitmap invalid{wxImage()};
    expectRefused(invalid);

    // And back again.
    ovxBitmap round(a);
    const wxImage image = round.toImage();
    EXPECT_EQ(image.GetRed(1, 0), 40);
    EXPECT_EQ(image.GetAlpha(0, 0), 99);
}

TEST(BitmapStore, LoadsPngFilesByContent)
{
    ScratchFolder folder;
    const auto pixels = samplePixels(5, 4);
    writeBytes(folder.file("face.png"), pngBytes(5, 4, pixels));
    writeBytes(folder.file("face"), pngBytes(5, 4, pixels));   // no extension at all
    ovxTraceCapture log;
    const ovxBitmap png(wxString(folder.file("face.png")), wxBITMAP_TYPE_ANY);
    expectPixels(png, 5, 4, pixels);
    EXPECT_TRUE(png.isReady());
    const ovxBitmap bare(wxString(folder.file("face")), wxBITMAP_TYPE_ANY);
    expectPixels(bare, 5, 4, pixels);
    EXPECT_TRUE(log.contains(": 5 x 4 pixels. Loaded ok."));

    const ovxBitmap missing(wxString(folder.file("missing.png")), wxBITMAP_TYPE_ANY);
    expectRefused(missing);
    EXPECT_TRUE(log.contains("missing.png:  Failed loading."));
}

TEST(BitmapStore, StreamsAreReadAsPlainImages)
{
    const auto pixels = samplePixels(3, 3);
    auto bytes = pngBytes(3, 3, pixels);
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    const ovxBitmap fromStream(stream, wxBITMAP_TYPE_PNG);
    expectPixels(fromStream, 3, 3, pixels);

    auto vzg = vzgBytes(3, 3, pixels);   // no vzg handling on a stream
    wxMemoryInputStream vzgStream(vzg.data(), vzg.size());
    ovxTraceCapture log;
    const ovxBitmap notPng(vzgStream, wxBITMAP_TYPE_PNG);
    expectRefused(notPng);
    EXPECT_TRUE(log.contains("Image stream:  Failed loading."));
}

TEST(BitmapStore, VzgFilesShowTheirPixels)
{
    ScratchFolder folder;
    const auto pixels = samplePixels(6, 5);
    for (const char* name : {"strip.vzg", "STRIP2.VZG", "Mixed.VzG"})
    {
        SCOPED_TRACE(name);
        writeBytes(folder.file(name), vzgBytes(6, 5, pixels));
        const ovxBitmap bitmap(wxString(folder.file(name)), wxBITMAP_TYPE_ANY);
        expectPixels(bitmap, 6, 5, pixels);
    }
    // Letters that already read PNG change nothing.
    writeBytes(folder.file("png-letters.vzg"), vzgBytes(6, 5, pixels, "PNG"));
    expectPixels(ovxBitmap(wxString(folder.file("png-letters.vzg")), wxBITMAP_TYPE_ANY), 6, 5, pixels);
    // ".vzg.png" is a PNG: loaded as it stands (so its letters must be PNG's own).
    writeBytes(folder.file("strip.vzg.png"), pngBytes(6, 5, pixels));
    expectPixels(ovxBitmap(wxString(folder.file("strip.vzg.png")), wxBITMAP_TYPE_ANY), 6, 5, pixels);
}

TEST(BitmapStore, VzgPixelRuleOnTheWorkedPixel)
{
    // Stored (r 10, g 20, b 30, a 0) shows as red 235, green 245, blue 225, alpha 255.
    ScratchFolder folder;
    auto bytes = pngBytes(1, 1, {{10, 20, 30, 0}});
    writeBytes(folder.file("one.vzg"), bytes);
    EXPECT_EQ(px(ovxBitmap(wxString(folder.file("one.vzg")), wxBITMAP_TYPE_ANY), 0, 0), (Px{235, 245, 225, 255}));
    // The same through the in-memory entry.
    std::unique_ptr<ovxBitmap> memory(ovxBitmap::fromVzgBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(px(*memory, 0, 0), (Px{235, 245, 225, 255}));

    // A PNG without alpha shows fully transparent.
    wxImage opaque(1, 1);
    opaque.SetRGB(0, 0, 1, 2, 3);
    wxMemoryOutputStream out;
    opaque.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::vector<unsigned char> noAlpha(out.GetSize());
    out.CopyTo(noAlpha.data(), noAlpha.size());
    std::unique_ptr<ovxBitmap> transparent(ovxBitmap::fromVzgBytes(noAlpha.data(), noAlpha.size()));
    EXPECT_EQ(px(*transparent, 0, 0), (Px{253, 254, 252, 0}));
}

// Damaged vzg bytes: each refused without a store, through the file and the memory entries alike.
TEST(BitmapStore, DamagedVzgFilesAreRefused)
{
    ScratchFolder folder;
    const auto good = vzgBytes(8, 8, samplePixels(8, 8));
    auto withSize = [&](std::uint32_t w, std::uint32_t h) {
        auto bytes = good;
        for (int i = 0; i < 4; ++i)
        {
            bytes[16 + i] = static_cast<unsigned char>(w >> (24 - 8 * i));
            bytes[20 + i] = static_cast<unsigned char>(h >> (24 - 8 * i));
        }
        return bytes;
    };
    // A chunk after the header whose length runs far past the end of the file: the decoder would
    // read (and check) 2 GB that are not there.
    auto withLongChunk = [](std::vector<unsigned char> bytes) {
        const unsigned char chunk[8] = {0x7f, 0xff, 0xff, 0xf0, 'z', 'z', 'Z', 'z'};
        bytes.insert(bytes.begin() + 33, chunk, chunk + 8);
        return bytes;
    };
    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"a chunk longer than the file", withLongChunk(good)},
        {"signature only", std::vector<unsigned char>(good.begin(), good.begin() + 8)},
        {"cut inside the header", std::vector<unsigned char>(good.begin(), good.begin() + 20)},
        {"cut inside the image data", std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2)},
        {"first byte wrong", good},
        {"not an image", std::vector<unsigned char>(300, 0x41)},
        {"header claims 70000 x 70000", withSize(70000, 70000)},
        {"header claims 8000 x 8000", withSize(8000, 8000)},
        {"header claims 0 x 8", withSize(0, 8)},
        {"header claims 4294967295 x 1", withSize(0xFFFFFFFFu, 1)},
    };
    cases[5].bytes[0] = 0x88;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeBytes(folder.file("damaged.vzg"), c.bytes);
        expectRefused(ovxBitmap(wxString(folder.file("damaged.vzg")), wxBITMAP_TYPE_ANY));
        std::unique_ptr<ovxBitmap> memory(ovxBitmap::fromVzgBytes(c.bytes.data(), c.bytes.size()));
        expectRefused(*memory);
    }
    expectRefused(ovxBitmap(wxString(folder.file("no-such-file.vzg")), wxBITMAP_TYPE_ANY));
    // The long chunk is refused before the decoder sees it, on every way in (a plain PNG file too).
    ovxTraceCapture log;
    writeBytes(folder.file("long-chunk.vzg"), withLongChunk(good));
    expectRefused(ovxBitmap(wxString(folder.file("long-chunk.vzg")), wxBITMAP_TYPE_ANY));
    const auto longChunk = withLongChunk(good);
    expectRefused(*std::unique_ptr<ovxBitmap>(ovxBitmap::fromVzgBytes(longChunk.data(), longChunk.size())));
    writeBytes(folder.file("long-chunk.png"), withLongChunk(pngBytes(8, 8, samplePixels(8, 8))));
    expectRefused(ovxBitmap(wxString(folder.file("long-chunk.png")), wxBITMAP_TYPE_ANY));
    EXPECT_EQ(log.count("Image refused: a chunk of 2147483632 bytes at byte 33 runs past its end"), 3);
}

TEST(BitmapStore, RandomlyDamagedVzgBytesNeverBreakTheStore)
{
    // Bytes flipped anywhere: the reader either refuses or yields a consistent 8 x 8 bitmap.
    const auto good = vzgBytes(8, 8, samplePixels(8, 8));
    std::mt19937 random(20);
    for (int round = 0; round < 100; ++round)
    {
        auto bytes = good;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f)
            bytes[random() % bytes.size()] ^= static_cast<unsigned char>(1 + random() % 255);
        std::unique_ptr<ovxBitmap> bitmap(ovxBitmap::fromVzgBytes(bytes.data(), bytes.size()));
        if (bitmap->IsOk())
        {
            EXPECT_GT(bitmap->GetWidth(), 0);
            EXPECT_TRUE(bitmap->isReady());
            EXPECT_TRUE(bitmap->tintRect(*wxWHITE, 0, 0, 10000, 10000, 0.5f));
        }
        else
            expectRefused(*bitmap);
    }
}

TEST(BitmapStore, APlainPngNamedVzgShowsInverted)
{
    ScratchFolder folder;
    writeBytes(folder.file("plain.vzg"), pngBytes(1, 1, {{10, 20, 30, 200}}));
    EXPECT_EQ(px(ovxBitmap(wxString(folder.file("plain.vzg")), wxBITMAP_TYPE_ANY), 0, 0), (Px{235, 245, 225, 55}));
}

TEST(BitmapStore, SignaturePatchCoversOnlyBytesOneToThree)
{
    unsigned char buffer[6] = {9, 9, 9, 9, 9, 9};
    ovxPngToVzgStreamer::patchSignature(buffer, 6, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 1), 3), "PNG");
    EXPECT_EQ(buffer[0], 9);
    EXPECT_EQ(buffer[4], 9);
    unsigned char later[2] = {9, 9};
    ovxPngToVzgStreamer::patchSignature(later, 2, 2);   // a read that starts at byte 2
    EXPECT_EQ(later[0], 'N');
    EXPECT_EQ(later[1], 'G');
    unsigned char beyond[2] = {9, 9};
    ovxPngToVzgStreamer::patchSignature(beyond, 2, 4);
    EXPECT_EQ(beyond[0], 9);
}

TEST(BitmapStore, HeaderProbe)
{
    int w = 0, h = 0;
    const auto png = pngBytes(5, 4, samplePixels(5, 4));
    EXPECT_TRUE(ovxProbeImageSize(png.data(), png.size(), &w, &h));
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 4);
    // A JPEG with a comment segment before its frame header.
    const std::vector<unsigned char> jpeg = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x04, 'h', 'i', 0xFF, 0xC0, 0x00, 0x11,
                                             0x08, 0x01, 0x20, 0x02, 0x80, 0x03};
    EXPECT_TRUE(ovxProbeImageSize(jpeg.data(), jpeg.size(), &w, &h));
    EXPECT_EQ(w, 0x280);
    EXPECT_EQ(h, 0x120);
    // A segment length that falls short of the next marker: the decoder skips the stray bytes and
    // reads the frame after them, and so does the probe (a huge frame must not pass unmeasured).
    const std::vector<unsigned char> stray = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F', 'I', 'F', 0x82, 0x00,
                                              0xFF, 0xC0, 0x00, 0x11, 0x08, 0x74, 0x52, 0x4E, 0x53, 0x03};
    EXPECT_TRUE(ovxProbeImageSize(stray.data(), stray.size(), &w, &h));
    EXPECT_EQ(w, 0x4E53);
    EXPECT_EQ(h, 0x7452);
    // FF 00 between segments marks nothing: the decoder passes over it as stray bytes, and so does
    // the probe, which then measures the frame after it.
    const std::vector<unsigned char> stuffed = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F', 0xFF, 0x00, 0x00, 0x00,
                                                0xFF, 0xC0, 0x00, 0x11, 0x08, 0x74, 0x52, 0x4E, 0x53, 0x03};
    w = h = 0;
    EXPECT_TRUE(ovxProbeImageSize(stuffed.data(), stuffed.size(), &w, &h));
    EXPECT_EQ(w, 0x4E53);
    EXPECT_EQ(h, 0x7452);
    // A segment whose length field says less than its own two bytes: the decoder takes it as empty
    // and reads on, and so does the probe.
    const std::vector<unsigned char> empty = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x00, 0xFF, 0xC0, 0x00, 0x11,
                                              0x08, 0x74, 0x52, 0x4E, 0x53, 0x03};
    w = h = 0;
    EXPECT_TRUE(ovxProbeImageSize(empty.data(), empty.size(), &w, &h));
    EXPECT_EQ(w, 0x4E53);
    EXPECT_EQ(h, 0x7452);
    std::vector<unsigned char> bmp(30, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[18] = 7;
    bmp[22] = 0xFD;   // -3: rows top-down
    bmp[23] = bmp[24] = bmp[25] = 0xFF;
    EXPECT_TRUE(ovxProbeImageSize(bmp.data(), bmp.size(), &w, &h));
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 3);
    const std::vector<unsigned char> other(40, 1);
    EXPECT_FALSE(ovxProbeImageSize(other.data(), other.size(), &w, &h));
}
} // namespace
