// Test support for programs and banks: a scratch installation folder, and bank and program
// images composed byte by byte, independently of the code under test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <wx/filefn.h>

#include "ovxTestModules.h"

using Bytes = std::vector<uint8_t>;

// Builds and reads file images with explicit shifts, so the integer layout is little-endian on
// every host. The put functions append to the buffer, the get functions read at an offset, and the
// image builders chain them in file order.
inline void putLE32(Bytes& b, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

inline void setLE32(Bytes& b, size_t offset, int32_t v)
{
    // Overwrites in place and never grows the buffer: at() throws if the offset runs past the end.
    const auto u = static_cast<uint32_t>(v);
    for (size_t i = 0; i < 4; ++i)
        b.at(offset + i) = static_cast<uint8_t>(u >> (8 * i));
}

inline int32_t getLE32(const Bytes& b, size_t offset)
{
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<uint32_t>(b.at(offset + i)) << (8 * i);
    return static_cast<int32_t>(u);
}

inline void putFloat(Bytes& b, float f)
{
    int32_t i;
    // Carries the exact bit pattern, so NaN and denormals reach the image unchanged.
    std::memcpy(&i, &f, 4);
    putLE32(b, i);
}

inline float getFloat(const Bytes& b, size_t offset)
{
    const int32_t i = getLE32(b, offset);
    float f;
    std::memcpy(&f, &i, 4);
    return f;
}

// A 512-byte big-endian UTF-32 name field of ASCII text.
inline void putName(Bytes& b, const std::string& name, size_t field = 512)
{
    const size_t start = b.size();
    b.resize(start + field, 0);
    // The last four bytes stay zero as a terminator, so a 512-byte field holds at most 127
    // characters; longer names are cut.
    for (size_t i = 0; i < name.size() && 4 * (i + 1) <= field - 4; ++i)
        b[start + 4 * i + 3] = static_cast<uint8_t>(name[i]);
}

inline std::string getName(const Bytes& b, size_t offset, size_t field = 512)
{
    std::string name;
    for (size_t i = 0; i + 4 <= field; i += 4)
    {
        const uint32_t c = (uint32_t(b.at(offset + i)) << 24) | (uint32_t(b.at(offset + i + 1)) << 16)
                           | (uint32_t(b.at(offset + i + 2)) << 8) | b.at(offset + i + 3);
        if (c == 0)
            break;
        // Keeps only the low byte, which suits names written by putName.
        name += static_cast<char>(c);
    }
    return name;
}

inline Bytes pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    // Wraps modulo 256; seed 5 gives 5, 12, 19 and so on.
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + 7 * i);
    return b;
}

struct TestRecord
{
    int32_t id;
    std::string name;
    Bytes data;
    int32_t storedLength = -12345;  // anything else overrides the length field
};

// The header takes 1032 bytes and each record 520 plus its data, so records of 10 and 20 bytes
// give 1032 + 530 + 540 = 2102.
inline Bytes bankImage(const std::string& name, const std::vector<TestRecord>& records,
                       int32_t version = 2, int32_t headerId = 0)
{
    Bytes b;
    putLE32(b, version);
    putLE32(b, headerId);
    putName(b, name);
    b.resize(b.size() + 512, 0);
    for (const TestRecord& r : records)
    {
        putLE32(b, r.id);
        putName(b, r.name);
        // An override changes only the length field; the data keeps its real size, which makes
        // damaged images.
        putLE32(b, r.storedLength == -12345 ? static_cast<int32_t>(r.data.size()) : r.storedLength);
        b.insert(b.end(), r.data.begin(), r.data.end());
    }
    return b;
}

inline Bytes readBytes(const wxString& path)
{
    // A file that can't be opened gives an empty result, not an error.
    std::ifstream in(path.ToStdString(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const wxString& path, const Bytes& b)
{
    std::ofstream out(path.ToStdString(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A fresh installation folder (the shared test one) with an empty "banks" folder.
class ScratchInstallation : public ovxTestInstallation
{
public:
    // The bank folder must exist before putBank, since opening a file for writing does not create
    // folders.
    ScratchInstallation() { wxMkdir(banks()); }

    wxString dir() const { return path(); }
    wxString banks() const { return dir() + "/banks"; }
    wxString bank(int id) const { return wxString::Format("%s/%d.bank", banks(), id); }
    void putBank(int id, const Bytes& image) const { writeBytes(bank(id), image); }
};
