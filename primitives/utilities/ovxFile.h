#pragma once
// The binary file: wxFile with the program's open-mode codes, whole-file reads, reads into and
// writes from a growable byte buffer, and a plain-words explanation of a failed open.
// GUI or worker threads only (blocking I/O).

#include <wx/file.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>

enum
{
    OVX_FILE_READ = 0,               // open an existing file for reading
    OVX_FILE_WRITE = 1,              // create or truncate, for writing
    OVX_FILE_READ_WRITE = 2,         // open an existing file for reading and writing
    OVX_FILE_APPEND = 3,             // append, creating the file when missing
    OVX_FILE_WRITE_EXCL = 4,         // create a new file; fail when it exists
    OVX_FILE_CREATE_READ_WRITE = 5,  // create or truncate, then reopen for reading and writing
};

// The bytes the system's file calls (the C library, std::filesystem) take for a path: those the
// toolkit's own file functions use, UTF-8 or, where the user's locale keeps file names in an 8-bit
// encoding, that encoding, so that a check and the open that follows it name the same file. Empty
// when the encoding cannot hold the name (no such file can exist there). Any thread.
std::string ovxNativeFileName(const wxString& path);

// A byte array kept 32-byte aligned, with capacity, fill level (also the write position) and a
// changed flag. Growing allocates: never use it on the audio thread.
class ovxByteBuffer
{
public:
    ovxByteBuffer() = default;
    ~ovxByteBuffer();
    ovxByteBuffer(const ovxByteBuffer&) = delete;
    ovxByteBuffer& operator=(const ovxByteBuffer&) = delete;

    // Appends n bytes; grows to fill level + n + 1024 when they do not fit. False when memory runs out.
    bool append(const void* data, size_t n);
    void clear() { m_uFill = 0; m_bChanged = true; }

    const uint8_t* data() const { return m_pData; }
    uint8_t* data() { return m_pData; }
    size_t size() const { return m_uFill; }
    size_t capacity() const { return m_uCapacity; }
    bool isChanged() const { return m_bChanged; }
    void setChanged(bool changed) { m_bChanged = changed; }

private:
    uint8_t* m_pData = nullptr;
    size_t m_uCapacity = 0;
    size_t m_uFill = 0;
    bool m_bChanged = false;
};

class ovxFile : public wxFile
{
public:
    ovxFile() = default;
    // Opens `name` (null counts as empty) in the mode of an OVX_FILE_* code; other codes read.
    ovxFile(const char* name, int code);
    ovxFile(const wxString& name, int code);
    // Opens with a wxWidgets mode directly; new files get 0666 under the creation mask.
    ovxFile(const char* name, wxFile::OpenMode mode);
    ovxFile(const wxString& name, wxFile::OpenMode mode);
    virtual ~ovxFile();

    // Up to count bytes; the number read, 0 on an error (never -1).
    int read(void* buffer, int count);
    // The whole file in a new[] array (caller frees with delete[]), length in *length. Null with
    // length 0 when the length is unknown, too large for an int, or the read comes short.
    // An empty file gives a zero-length array.
    uint8_t* readAll(int* length);
    // Appends count bytes (-1: the rest of the file, in 1024-byte pieces) to the buffer; a short
    // read is appended only with acceptShort. Returns the bytes read.
    int readInto(ovxByteBuffer& buffer, int count, bool acceptShort);
    // Writes the buffer's bytes, preceded by the fill level as int32 little-endian with withLength.
    // Returns the bytes written.
    int writeFrom(const ovxByteBuffer& buffer, bool withLength);

    // The file's length: 0 when it cannot be opened, -1 when the length cannot be determined.
    static wxFileOffset getFileSize(const wxString& name);
    // One error box telling the user why `name` cannot be opened.
    static void explainOpenError(const wxString& name);
    // The text that box shows (without showing it).
    static wxString describeOpenError(const wxString& name);

private:
    void openWithCode(const wxString& name, int code);
};
