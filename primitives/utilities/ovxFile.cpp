/*
 * Wraps wxFile so that callers work with plain int counts and zero on failure instead of the
 * toolkit's -1. Constructors taking an int code go through one routine that maps the code to a
 * wxFile mode, and they report nothing, so IsOpened() is the test for success. Reads into a byte
 * buffer pass through a temporary block and are then appended, while writes go out straight from
 * the buffer's memory. The functions that explain a failed open work from the file name alone and
 * need no open file.
 */
#include "ovxFile.h"

#include "ovxMessage.h"

#include <wx/filename.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unistd.h>

namespace
{
constexpr size_t kAlign = 32;
constexpr int kPiece = 1024;

wxString nameFromNarrow(const char* name)
{
    return name ? wxString(name, *wxConvFileName) : wxString();
}

wxFile::OpenMode modeOfCode(int code)
{
    switch (code)
    {
    case OVX_FILE_WRITE:
    // Code 5 starts out as a plain write because wxFile's read_write mode neither creates nor
    // empties a file.
    case OVX_FILE_CREATE_READ_WRITE: return wxFile::write;
    case OVX_FILE_READ_WRITE: return wxFile::read_write;
    case OVX_FILE_APPEND: return wxFile::write_append;
    case OVX_FILE_WRITE_EXCL: return wxFile::write_excl;
    default: return wxFile::read;
    }
}
} // namespace

// ---- ovxByteBuffer --------------------------------------------------------------------------

ovxByteBuffer::~ovxByteBuffer()
{
    std::free(m_pData);
}

bool ovxByteBuffer::append(const void* data, size_t n)
{
    // Set before any check, so an empty or refused append also marks the buffer as changed.
    m_bChanged = true;
    if (n == 0)
        return true;
    if (!data)
        return false;
    // Keeps the sums below from wrapping, including the 1024 spare bytes and the rounding up to
    // the alignment.
    if (n > SIZE_MAX - m_uFill - 1024 - kAlign)
        return false;
    if (m_uCapacity < m_uFill + n)
    {
        const size_t capacity = m_uFill + n + 1024;
        // With fill 0 and n 10, capacity is 1034 and the allocation is rounded up to 1056;
        // m_uCapacity keeps the 1034.
        const size_t rounded = (capacity + kAlign - 1) / kAlign * kAlign;   // aligned_alloc wants whole alignments
        auto* grown = static_cast<uint8_t*>(std::aligned_alloc(kAlign, rounded));
        if (!grown)
            return false;
        std::memset(grown, 0, rounded);
        if (m_uFill > 0)
            std::memcpy(grown, m_pData, m_uFill);
        std::free(m_pData);
        m_pData = grown;
        m_uCapacity = capacity;
    }
    std::memcpy(m_pData + m_uFill, data, n);
    m_uFill += n;
    return true;
}

// ---- ovxFile --------------------------------------------------------------------------------

ovxFile::ovxFile(const char* name, int code)
{
    openWithCode(nameFromNarrow(name), code);
}

ovxFile::ovxFile(const wxString& name, int code)
{
    openWithCode(name, code);
}

ovxFile::ovxFile(const char* name, wxFile::OpenMode mode)
{
    Open(nameFromNarrow(name), mode, wxS_DEFAULT);
}

ovxFile::ovxFile(const wxString& name, wxFile::OpenMode mode)
{
    Open(name, mode, wxS_DEFAULT);
}

ovxFile::~ovxFile()
{
    if (IsOpened())
        Close();
}

void ovxFile::openWithCode(const wxString& name, int code)
{
    if (!Open(name, modeOfCode(code), wxS_DEFAULT))
        return;
    // If this second open fails, the object is left closed although the file has already been
    // created or emptied.
    if (code == OVX_FILE_CREATE_READ_WRITE)
    {
        // Created (or emptied) for writing; reopen so the caller can also read back.
        Close();
        Open(name, wxFile::read_write, wxS_DEFAULT);
    }
}

int ovxFile::read(void* buffer, int count)
{
    if (count <= 0 || !buffer)
        return 0;
    const ssize_t n = Read(buffer, size_t(count));
    return n == wxInvalidOffset || n < 0 ? 0 : int(n);
}

uint8_t* ovxFile::readAll(int* length)
{
    int dummy = 0;
    int& out = length ? *length : dummy;
    out = 0;
    // Rewinds first, so the result does not depend on where earlier reads left the position.
    if (!IsOpened() || Seek(0) == wxInvalidOffset)
        return nullptr;
    const wxFileOffset total = Length();
    if (total < 0 || total > INT_MAX)   // unknown, or more than the int length can carry
        return nullptr;
    auto* bytes = new (std::nothrow) uint8_t[size_t(total) + 1];   // +1: a valid array even when empty
    if (!bytes)
        return nullptr;
    size_t got = 0;
    // One Read may deliver less than asked, so it repeats until the total is reached or nothing
    // more comes.
    while (got < size_t(total))
    {
        const ssize_t n = Read(bytes + got, size_t(total) - got);
        if (n == wxInvalidOffset || n <= 0)
            break;
        got += size_t(n);
    }
    if (got < size_t(total))
    {
        delete[] bytes;
        return nullptr;
    }
    out = int(total);
    return bytes;
}

int ovxFile::readInto(ovxByteBuffer& buffer, int count, bool acceptShort)
{
    if (count == 0)
        return 0;
    if (count == -1)
    {
        alignas(kAlign) uint8_t piece[kPiece] = {};
        int total = 0;
        for (;;)
        {
            const int n = read(piece, kPiece);
            if (n > 0 && !buffer.append(piece, size_t(n)))
                break;   // out of memory: what was appended stays
            total += n;
            // A piece under 1024 bytes counts as the end: 2500 bytes arrive as 1024, 1024 and 452.
            // The second test stops before another full piece could overflow total.
            if (n < kPiece || total > INT_MAX - kPiece)
                break;
        }
        return total;
    }
    if (count < 0)
        return 0;
    // A count taken from a damaged file may be far beyond what the file holds: never reserve
    // more than the rest of the file can deliver.
    const wxFileOffset at = Tell();
    const wxFileOffset length = Length();
    // At position 100 of a 150-byte file, a count of 4096 becomes 50. If either offset is unknown,
    // count is used unchanged.
    const int wanted = at >= 0 && length >= at && length - at < count ? int(length - at) : count;
    std::unique_ptr<uint8_t[]> temp(new (std::nothrow) uint8_t[size_t(wanted) + 1]);
    if (!temp)
        return 0;
    const int n = read(temp.get(), wanted);
    // Compared with count, not wanted, so a request cut down above still counts as short. The
    // bytes read are returned even when they are not appended.
    if ((acceptShort || n == count) && n > 0)
        buffer.append(temp.get(), size_t(n));
    return n;
}

int ovxFile::writeFrom(const ovxByteBuffer& buffer, bool withLength)
{
    // Leaves room for the four length bytes, so the returned total fits an int.
    if (buffer.size() > size_t(INT_MAX) - 4)
        return 0;
    int total = 0;
    if (withLength)
    {
        const uint32_t fill = uint32_t(buffer.size());
        // Shifts fix the byte order on every host: a fill of 300 is written as 44, 1, 0, 0.
        const uint8_t le[4] = {uint8_t(fill), uint8_t(fill >> 8), uint8_t(fill >> 16), uint8_t(fill >> 24)};
        total += int(Write(le, sizeof le));
    }
    if (buffer.size() > 0)
        total += int(Write(buffer.data(), buffer.size()));
    return total;
}

wxFileOffset ovxFile::getFileSize(const wxString& name)
{
    wxFile file;
    if (!file.Open(name, wxFile::read))
        return 0;
    const wxFileOffset length = file.Length();
    file.Close();
    return length < 0 ? -1 : length;
}

wxString ovxFile::describeOpenError(const wxString& name)
{
    // Directories are tested first because wxFileName::Exists also accepts them.
    if (wxFileName::DirExists(name))
        return wxString::Format("Tried to open file %s\nbut it is really a directory.", name);
    if (!wxFileName::Exists(name))
        return wxString::Format("The file %s\ndoes not seem to exist.", name);
    if (::access(name.fn_str(), R_OK) == 0)
    {
        wxFile test;
        const bool opened = test.Open(name, wxFile::read);
        test.Close();
        return opened ? wxString::Format("Unknown error opening file %s", name)
                      : wxString::Format("The file %s\ncan't be opened. Please check the file permissions.", name);
    }
    return wxString::Format("You do not have read permission to the file\n%s", name);
}

void ovxFile::explainOpenError(const wxString& name)
{
    // The text is passed as an argument, not as the format, so a percent sign in a file name is
    // shown as it is.
    ovxMessage(wxOK | wxICON_HAND, "%s", static_cast<const char*>(describeOpenError(name).utf8_str()));
}

std::string ovxNativeFileName(const wxString& path)
{
    const wxCharBuffer native = path.fn_str();
    // A failed conversion yields a null pointer, which std::string must not be built from.
    return native.data() ? std::string(native.data(), native.length()) : std::string();
}
