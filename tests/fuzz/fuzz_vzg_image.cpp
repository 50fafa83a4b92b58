// Skin images as the bitmap loader takes them: ".vzg" bytes through the encoded-image reader, from
// memory and from a file, and the same bytes as a plain image file (PNG, JPEG or BMP by content).
//
// Promises checked: an image is refused whole (no store) or taken within the size limits with every
// pixel readable; the memory and the file entries of the vzg reader agree pixel for pixel.

#include "ovxFuzzSupport.h"

#include "ovxBitmap.h"

#include <wx/image.h>

#include <cstring>
#include <memory>

namespace
{
void checkStore(const ovxBitmap& bitmap)
{
    if (!bitmap.IsOk())
        return;
    OVX_FUZZ_CHECK(bitmap.GetWidth() > 0 && bitmap.GetHeight() > 0);
    OVX_FUZZ_CHECK(bitmap.GetWidth() <= ovxBitmap::kMaxSide && bitmap.GetHeight() <= ovxBitmap::kMaxSide);
    OVX_FUZZ_CHECK(std::int64_t(bitmap.GetWidth()) * bitmap.GetHeight() <= ovxBitmap::kMaxPixels);
    unsigned char r, g, b, a;
    bitmap.getPixel(0, 0, r, g, b, a);
    bitmap.getPixel(bitmap.GetWidth() - 1, bitmap.GetHeight() - 1, r, g, b, a);
}

bool samePixels(const ovxBitmap& one, const ovxBitmap& other)
{
    if (one.IsOk() != other.IsOk())
        return false;
    if (!one.IsOk())
        return true;
    if (one.GetWidth() != other.GetWidth() || one.GetHeight() != other.GetHeight())
        return false;
    const std::size_t row = static_cast<std::size_t>(one.GetWidth()) * 4;
    for (int y = 0; y < one.GetHeight(); ++y)
        if (std::memcmp(one.rowPixels(y), other.rowPixels(y), row) != 0)
            return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ovxFuzzPlace& fuzz = ovxFuzzPlace::get();
    static const bool handlers = [] {
        wxImage::AddHandler(new wxPNGHandler);
        wxImage::AddHandler(new wxJPEGHandler);
        return true;
    }();
    (void)handlers;

    std::unique_ptr<ovxBitmap> fromMemory(ovxBitmap::fromVzgBytes(data, size));
    OVX_FUZZ_CHECK(fromMemory != nullptr);
    checkStore(*fromMemory);
    const ovxBitmap fromFile(fuzz.write("fuzz.vzg", data, size), wxBITMAP_TYPE_ANY);
    checkStore(fromFile);
    OVX_FUZZ_CHECK(samePixels(*fromMemory, fromFile));

    const ovxBitmap plain(fuzz.write("fuzz.png", data, size), wxBITMAP_TYPE_ANY);
    checkStore(plain);
    return 0;
}
