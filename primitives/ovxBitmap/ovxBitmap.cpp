// The pixel store of ovxBitmap: construction, copying, loading (with the ".vzg" reader) and the
// bridge to the toolkit's bitmap for drawing.
#include "ovxBitmap.h"

#include "ovxBitmapPixels.h"
#include "ovxTrace.h"

#include <wx/file.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <cstring>
#include <new>

wxIMPLEMENT_DYNAMIC_CLASS(ovxBitmap, wxObject);

namespace
{
void traceLoad(const wxString& name, bool ok, int w, int h)
{
    if (ok)
        OVX_TRACE(OVX_LOG_VERBOSE, "Image %s: %d x %d pixels. Loaded ok.", (const char*)name.utf8_str(), w, h);
    else
        OVX_TRACE(OVX_LOG_VERBOSE, "Image %s:  Failed loading.", (const char*)name.utf8_str());
}

// How much of a file the size probe reads: enough for the header of every format the skins use.
constexpr std::size_t kProbeBytes = 256 * 1024;

std::uint32_t bigEndian32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// False when the header announces an image the store could not hold; true when it is acceptable or
// not recognised (the decoder then decides).
bool headerAcceptable(const unsigned char* data, std::size_t size)
{
    int w = 0;
    int h = 0;
    if (!ovxProbeImageSize(data, size, &w, &h))
        return true;
    return ovxBitmap::canHold(w, h);
}

bool isPngSignature(const unsigned char* data, std::size_t size)
{
    // vzg files hold anything in bytes 1 to 3.
    return size >= 8 && data[0] == 0x89 && data[4] == 0x0D && data[5] == 0x0A && data[6] == 0x1A && data[7] == 0x0A;
}

// True when every chunk of a PNG (or vzg) of `length` bytes lies whole inside it, up to IEND or
// the end. The decoder reads a chunk as long as its length field says and the toolkit's reader does
// not stop at the end of the file: a 500-byte file announcing a chunk of 2 GB held the loader for
// seconds. readAt(offset, buffer) reads 8 bytes at an offset.
template <typename tREAD>
bool pngChunksFit(tREAD&& readAt, std::int64_t length)
{
    std::int64_t at = 8;
    while (at < length)
    {
        unsigned char head[8];
        if (at + 8 > length || !readAt(at, head))
            return false;
        const std::uint32_t chunkLength = bigEndian32(head);
        if (chunkLength > 0x7fffffffu)
            return false;
        const std::int64_t next = at + 12 + static_cast<std::int64_t>(chunkLength);
        if (next > length)
        {
            OVX_TRACE(OVX_LOG_WARNING, "Image refused: a chunk of %u bytes at byte %lld runs past its end (%lld bytes)",
                      static_cast<unsigned>(chunkLength), static_cast<long long>(at), static_cast<long long>(length));
            return false;
        }
        if (std::memcmp(head + 4, "IEND", 4) == 0)
            return true;
        at = next;
    }
    return true;
}

// Reads the start of a seekable stream for the size probe (and a PNG's chunk lengths) and rewinds it.
bool streamHeaderAcceptable(wxInputStream& stream)
{
    if (!stream.IsSeekable())
        return true;
    const wxFileOffset start = stream.TellI();
    std::vector<unsigned char> head(4096);
    stream.Read(head.data(), head.size());
    const std::size_t got = stream.LastRead();
    stream.Reset();
    bool acceptable = headerAcceptable(head.data(), got);
    const wxFileOffset length = stream.GetLength();
    if (acceptable && isPngSignature(head.data(), got) && length != wxInvalidOffset)
    {
        acceptable = pngChunksFit(
            [&stream, start](std::int64_t at, unsigned char* bytes) {
                if (stream.SeekI(start + at) == wxInvalidOffset)
                    return false;
                stream.Read(bytes, 8);
                const bool whole = stream.LastRead() == 8;
                stream.Reset();
                return whole;
            },
            length - start);
    }
    stream.SeekI(start);
    return acceptable;
}
} // namespace

bool ovxProbeImageSize(const unsigned char* data, std::size_t size, int* width, int* height)
{
    auto clampSide = [](std::uint64_t v) { return v > 0x7fffffffu ? 0x7fffffff : static_cast<int>(v); };
    // PNG, and vzg (whose bytes 1 to 3 may hold anything): the first chunk is IHDR.
    if (size >= 24 && data[0] == 0x89 && data[4] == 0x0D && data[5] == 0x0A && data[6] == 0x1A && data[7] == 0x0A &&
        std::memcmp(data + 12, "IHDR", 4) == 0)
    {
        *width = clampSide(bigEndian32(data + 16));
        *height = clampSide(bigEndian32(data + 20));
        return true;
    }
    // JPEG: walk the segments up to the first start-of-frame.
    if (size >= 4 && data[0] == 0xFF && data[1] == 0xD8)
    {
        std::size_t p = 2;
        while (p + 4 <= size)
        {
            // The decoder skips bytes that stand between segments ("extraneous bytes before
            // marker") and reads the next marker: so does the probe, or a frame announced after such
            // bytes would reach the decoder unmeasured.
            if (data[p] != 0xFF)
            {
                ++p;
                continue;
            }
            const unsigned char marker = data[p + 1];
            if (marker == 0xFF)
            {
                ++p;   // fill byte
                continue;
            }
            if (marker == 0x00)
            {
                p += 2;   // a stuffed zero: no marker, stray bytes to the decoder as well
                continue;
            }
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            {
                p += 2;
                continue;
            }
            const std::size_t length = (std::size_t(data[p + 2]) << 8) | data[p + 3];
            const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (frame)
            {
                if (p + 9 > size)
                    return false;
                *height = (data[p + 5] << 8) | data[p + 6];
                *width = (data[p + 7] << 8) | data[p + 8];
                return true;
            }
            // A length below its own two bytes: the decoder reads the segment as empty and goes on
            // after the length field, and so does the probe.
            p += 2 + (length < 2 ? 2 : length);
        }
        return false;
    }
    // BMP: 32-bit little-endian width and height (a negative height means top-down rows).
    if (size >= 26 && data[0] == 'B' && data[1] == 'M')
    {
        auto le32 = [&](std::size_t at) {
            return static_cast<std::int32_t>(std::uint32_t(data[at]) | (std::uint32_t(data[at + 1]) << 8) |
                                             (std::uint32_t(data[at + 2]) << 16) | (std::uint32_t(data[at + 3]) << 24));
        };
        const std::int64_t w = le32(18);
        std::int64_t h = le32(22);
        if (h < 0)
            h = -h;
        *width = clampSide(static_cast<std::uint64_t>(w < 0 ? 0 : w));
        *height = clampSide(static_cast<std::uint64_t>(h));
        return true;
    }
    return false;
}

// ---- construction ----

ovxBitmap::ovxBitmap() : textColour(*wxBLACK), fontSize(11), fontBold(false)
{
    OVX_SCOPE("ovxBitmap::ovxBitmap");
    makeStore(1, 1);
    width = 0;
    height = 0;
    beginRawAccess();
}

ovxBitmap::ovxBitmap(int w, int h) : textColour(*wxBLACK), fontSize(11), fontBold(false)
{
    if (makeStore(w, h))
        beginRawAccess();
    else
        OVX_TRACE(OVX_LOG_ERROR, "Could not create bitmap with size %d x %d", w, h);
}

ovxBitmap::ovxBitmap(const wxImage& image) : textColour(*wxBLACK), fontSize(11), fontBold(false)
{
    OVX_SCOPE("ovxBitmap::ovxBitmap");
    assignImage(image);
}

ovxBitmap::ovxBitmap(const wxString& path, long imageType) : textColour(*wxBLACK), fontSize(11), fontBold(false)
{
    loadFile(path, imageType);
}

ovxBitmap::ovxBitmap(wxInputStream& stream, long imageType) : textColour(*wxBLACK), fontSize(11), fontBold(false)
{
    wxImage image;
    if (stream.IsOk() && streamHeaderAcceptable(stream))
    {
        wxLogNull quiet;   // the decoder's complaints must not open a log window
        image.LoadFile(stream, static_cast<wxBitmapType>(imageType));
    }
    assignImage(image);
    if (image.IsOk() && m_bStore)
        OVX_TRACE(OVX_LOG_VERBOSE, "Image stream: %d x %d pixels. Loaded ok.", width, height);
    else
        OVX_TRACE(OVX_LOG_VERBOSE, "Image stream:  Failed loading.");
    beginRawAccess();
}

ovxBitmap::ovxBitmap(const ovxBitmap& source)
    : wxObject(), textColour(*wxBLACK), fontSize(11), fontBold(false)
{
    if (makeStore(source.width, source.height))
    {
        beginRawAccess();
        copyPixelsFrom(&source);
    }
}

ovxBitmap::ovxBitmap(ovxBitmapPtr source) : textColour(*wxBLACK), fontSize(11), fontBold(false)
{
    // An empty pointer gives a bitmap without a store rather than a crash.
    if (source && makeStore(source->width, source->height))
    {
        beginRawAccess();
        copyPixelsFrom(source.get());
    }
    source.reset();
}

ovxBitmap::~ovxBitmap() = default;

bool ovxBitmap::makeStore(int w, int h)
{
    dropStore();
    if (!canHold(w, h))
        return false;
    try
    {
        m_store.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
    }
    catch (const std::bad_alloc&)
    {
        m_store.clear();
        return false;
    }
    m_iStoreWidth = w;
    m_iStoreHeight = h;
    m_iStride = w * 4;
    width = w;
    height = h;
    m_bStore = true;
    ++m_uRevision;
    return true;
}

void ovxBitmap::dropStore()
{
    m_store.clear();
    m_store.shrink_to_fit();
    m_iStoreWidth = m_iStoreHeight = m_iStride = 0;
    width = height = 0;
    m_bStore = false;
    ++m_uRevision;
}

void ovxBitmap::beginRawAccess()
{
    if (m_bAccess)
        return;
    m_bAccess = true;
    textColour = *wxBLACK;
    fontSize = 11;
    fontBold = false;
}

bool ovxBitmap::create(int newWidth, int newHeight)
{
    OVX_SCOPE("ovxBitmap::create");
    // A recorded size other than the store's would let every operation run past the store, so
    // the store is made anew at the size asked for.
    if (!makeStore(newWidth, newHeight))
    {
        OVX_TRACE(OVX_LOG_ERROR, "Could not create bitmap with size %d x %d", newWidth, newHeight);
        return false;
    }
    beginRawAccess();
    return true;
}

bool ovxBitmap::assignImage(const wxImage& image)
{
    if (!image.IsOk() || !makeStore(image.GetWidth(), image.GetHeight()))
    {
        dropStore();
        return false;
    }
    beginRawAccess();
    const unsigned char* rgb = image.GetData();
    const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
    const bool masked = alpha == nullptr && image.HasMask();
    const unsigned char maskR = masked ? image.GetMaskRed() : 0;
    const unsigned char maskG = masked ? image.GetMaskGreen() : 0;
    const unsigned char maskB = masked ? image.GetMaskBlue() : 0;
    for (int y = 0; y < height; ++y)
    {
        unsigned char* p = m_store.data() + static_cast<std::size_t>(y) * m_iStride;
        for (int x = 0; x < width; ++x, p += 4, rgb += 3)
        {
            p[ovxPixels::B] = rgb[2];
            p[ovxPixels::G] = rgb[1];
            p[ovxPixels::R] = rgb[0];
            if (alpha)
                p[ovxPixels::A] = *alpha++;
            else if (masked && rgb[0] == maskR && rgb[1] == maskG && rgb[2] == maskB)
                p[ovxPixels::A] = 0;
            else
                p[ovxPixels::A] = 255;
        }
    }
    return true;
}

bool ovxBitmap::checkSource(const ovxBitmap* source) const
{
    return source != nullptr && source->m_bStore && m_bStore;
}

ovxBitmap* ovxBitmap::clone() const
{
    auto* copy = new ovxBitmap(width, height);
    copy->copyPixelsFrom(this);
    return copy;
}

bool ovxBitmap::copyPixelsFrom(const ovxBitmap* source)
{
    if (!checkSource(source) || !isReady() || !source->isReady() || source->width != width ||
        source->height != height)
        return false;
    for (int y = 0; y < height; ++y)
        std::memcpy(rowPixels(y), source->rowPixels(y), static_cast<std::size_t>(width) * 4);
    return true;
}

// The first w x h pixels as an image with alpha.
wxImage ovxBitmap::imageOf(int w, int h) const
{
    wxImage image(w, h, false);
    image.InitAlpha();
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    for (int y = 0; y < h; ++y)
    {
        const unsigned char* p = rowPixels(y);
        for (int x = 0; x < w; ++x, p += 4)
        {
            *rgb++ = p[ovxPixels::R];
            *rgb++ = p[ovxPixels::G];
            *rgb++ = p[ovxPixels::B];
            *alpha++ = p[ovxPixels::A];
        }
    }
    return image;
}

wxImage ovxBitmap::toImage()
{
    beginRawAccess();
    if (!m_bStore || width <= 0 || height <= 0)
        return wxImage();
    return imageOf(width, height);
}

const wxBitmap& ovxBitmap::asWxBitmap() const
{
    if (!m_bStore)
        return wxNullBitmap;
    if (m_uWxRevision != m_uRevision)
    {
        m_wxBitmap = wxBitmap(imageOf(m_iStoreWidth, m_iStoreHeight), 32);
        m_uWxRevision = m_uRevision;
    }
    return m_wxBitmap;
}

// ---- loading ----

void ovxBitmap::loadFile(const wxString& path, long imageType)
{
    dropStore();
    const int dot = path.Find('.', true);
    const wxString extension = dot == wxNOT_FOUND ? path : path.Mid(dot + 1);
    bool valid = false;
    if (!extension.IsSameAs("vzg", false))
    {
        wxImage image;
        wxFile file;
        bool acceptable = false;
        {
            wxLogNull quiet;
            if (file.Open(path, wxFile::read))
            {
                std::vector<unsigned char> head(kProbeBytes);
                const ssize_t got = file.Read(head.data(), head.size());
                acceptable = got > 0 && headerAcceptable(head.data(), static_cast<std::size_t>(got));
                if (acceptable && isPngSignature(head.data(), static_cast<std::size_t>(got)))
                    acceptable = pngChunksFit(
                        [&file](std::int64_t at, unsigned char* bytes) {
                            return file.Seek(at) != wxInvalidOffset && file.Read(bytes, 8) == 8;
                        },
                        file.Length());
                file.Close();
            }
            if (acceptable)
                image.LoadFile(path, static_cast<wxBitmapType>(imageType));
        }
        assignImage(image);
        valid = image.IsOk() && m_bStore;
        beginRawAccess();
    }
    else
    {
        ovxPngToVzgStreamer stream(path);
        loadVzg(stream);
        valid = m_bStore;
    }
    traceLoad(path, valid, width, height);
}

void ovxBitmap::loadVzg(wxInputStream& stream)
{
    wxImage image;
    if (stream.IsOk() && streamHeaderAcceptable(stream))
    {
        wxLogNull quiet;
        image.LoadFile(stream, wxBITMAP_TYPE_PNG);
    }
    if (assignImage(image))
    {
        beginRawAccess();
        applyVzgPixelRule();
    }
}

void ovxBitmap::applyVzgPixelRule()
{
    // The colours stored in a vzg are not the colours shown: every byte inverted, red and green
    // exchanged, alpha inverted.
    for (int y = 0; y < height; ++y)
    {
        unsigned char* p = rowPixels(y);
        for (int x = 0; x < width; ++x, p += 4)
        {
            const unsigned char green = p[ovxPixels::G];
            p[ovxPixels::B] = static_cast<unsigned char>(255 - p[ovxPixels::B]);
            p[ovxPixels::G] = static_cast<unsigned char>(255 - p[ovxPixels::R]);
            p[ovxPixels::R] = static_cast<unsigned char>(255 - green);
            p[ovxPixels::A] = static_cast<unsigned char>(255 - p[ovxPixels::A]);
        }
    }
}

ovxBitmap* ovxBitmap::fromVzgBytes(const void* data, std::size_t size)
{
    auto* bitmap = new ovxBitmap();
    bitmap->dropStore();
    bitmap->m_bAccess = false;
    if (data != nullptr && size > 0)
    {
        std::vector<unsigned char> bytes(static_cast<const unsigned char*>(data),
                                         static_cast<const unsigned char*>(data) + size);
        ovxPngToVzgStreamer::patchSignature(bytes.data(), bytes.size(), 0);
        wxMemoryInputStream stream(bytes.data(), bytes.size());
        bitmap->loadVzg(stream);
    }
    traceLoad("(memory)", bitmap->m_bStore, bitmap->width, bitmap->height);
    return bitmap;
}

// ---- the vzg stream ----

ovxPngToVzgStreamer::ovxPngToVzgStreamer(const wxString& path) : file(new wxFile), ownsFile(true)
{
    wxLogNull quiet;
    if (!file->Open(path, wxFile::read))
        m_lasterror = wxSTREAM_READ_ERROR;
}

ovxPngToVzgStreamer::~ovxPngToVzgStreamer()
{
    if (ownsFile)
        delete file;
}

wxFileOffset ovxPngToVzgStreamer::GetLength() const
{
    return file->IsOpened() ? file->Length() : wxInvalidOffset;
}

bool ovxPngToVzgStreamer::IsOk() const
{
    return wxInputStream::IsOk() && file->IsOpened();
}

void ovxPngToVzgStreamer::patchSignature(unsigned char* buffer, std::size_t count, wxFileOffset start)
{
    static const unsigned char letters[3] = {'P', 'N', 'G'};
    for (int i = 1; i <= 3; ++i)
    {
        const wxFileOffset at = i - start;
        if (at >= 0 && static_cast<std::size_t>(at) < count)
            buffer[at] = letters[i - 1];
    }
}

size_t ovxPngToVzgStreamer::OnSysRead(void* buffer, size_t size)
{
    if (!file->IsOpened())
    {
        m_lasterror = wxSTREAM_READ_ERROR;
        return 0;
    }
    const wxFileOffset position = file->Tell();
    const ssize_t got = file->Read(buffer, size);
    if (got == wxInvalidOffset || got < 0)
    {
        m_lasterror = wxSTREAM_READ_ERROR;
        return 0;
    }
    if (got == 0)
    {
        m_lasterror = wxSTREAM_EOF;
        return 0;
    }
    m_lasterror = wxSTREAM_NO_ERROR;
    if (position >= 0 && position < 4)
        patchSignature(static_cast<unsigned char*>(buffer), static_cast<std::size_t>(got), position);
    return static_cast<size_t>(got);
}

wxFileOffset ovxPngToVzgStreamer::OnSysSeek(wxFileOffset pos, wxSeekMode mode)
{
    return file->IsOpened() ? file->Seek(pos, mode) : wxInvalidOffset;
}

wxFileOffset ovxPngToVzgStreamer::OnSysTell() const
{
    return file->IsOpened() ? file->Tell() : wxInvalidOffset;
}
