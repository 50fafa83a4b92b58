#pragma once
// Shared helpers of the chunk-file tests: a scratch folder, hand-built RIFF and Wave64 images,
// a trace recorder and a runner for external tools.

#include "ovxMessage.h"
#include "ovxRunCommand.h"
#include "ovxTestPromises.h"
#include "ovxTrace.h"

#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace chunktest {

using Bytes = std::vector<uint8_t>;

inline void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

inline Bytes le(uint64_t v, int bytes)
{
    Bytes b(static_cast<size_t>(bytes));
    for (int i = 0; i < bytes; ++i) b[size_t(i)] = uint8_t(v >> (8 * i));
    return b;
}

inline Bytes text(const char* s, size_t n) { return Bytes(s, s + n); }

template <typename T>
Bytes raw(const std::vector<T>& values)
{
    Bytes b(values.size() * sizeof(T));
    std::memcpy(b.data(), values.data(), b.size());
    return b;
}

// "fmt " payload: tag, channels, rate, byte rate, block align, bits.
inline Bytes fmtPayload(int tag, int channels, uint32_t rate, int bits)
{
    const int align = channels * ((bits + 7) / 8);
    Bytes b;
    append(b, le(uint16_t(tag), 2));
    append(b, le(uint16_t(channels), 2));
    append(b, le(rate, 4));
    append(b, le(uint32_t(rate) * uint32_t(align), 4));
    append(b, le(uint16_t(align), 2));
    append(b, le(uint16_t(bits), 2));
    return b;
}

// A RIFF chunk: id, size (the payload's unless given), payload, pad byte after an odd payload.
inline Bytes riffChunk(const char* id, const Bytes& payload, int64_t size = -1)
{
    Bytes b = text(id, 4);
    append(b, le(uint32_t(size < 0 ? int64_t(payload.size()) : size), 4));
    append(b, payload);
    if (payload.size() % 2) b.push_back(0);
    return b;
}

inline Bytes riffFile(const std::vector<Bytes>& chunks, const char* outer = "RIFF", const char* form = "WAVE",
                      int64_t size = -1)
{
    Bytes body = text(form, 4);
    for (const Bytes& c : chunks) append(body, c);
    Bytes b = text(outer, 4);
    append(b, le(uint32_t(size < 0 ? int64_t(body.size()) : size), 4));
    append(b, body);
    return b;
}

inline Bytes w64Guid(const char* four)
{
    if (std::strcmp(four, "riff") == 0)
        return {0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
    Bytes b = text(four, 4);
    append(b, {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A});
    return b;
}

// A Wave64 chunk: GUID, size counting the 24 header bytes (unless given), payload, padded to 8.
inline Bytes w64Chunk(const char* four, const Bytes& payload, int64_t size = -1)
{
    Bytes b = w64Guid(four);
    append(b, le(uint64_t(size < 0 ? int64_t(payload.size()) + 24 : size), 8));
    append(b, payload);
    while (b.size() % 8) b.push_back(0);
    return b;
}

inline Bytes w64File(const std::vector<Bytes>& chunks)
{
    Bytes body = w64Guid("wave");
    for (const Bytes& c : chunks) append(body, c);
    Bytes b = w64Guid("riff");
    append(b, le(uint64_t(body.size() + 24), 8));
    append(b, body);
    return b;
}

inline void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool fileExists(const std::string& path)
{
    std::ifstream in(path);
    return in.good();
}

// Records every trace row with its level while alive.
class TraceRecorder : public wxLog
{
public:
    TraceRecorder()
    {
        m_previousLevel = wxLog::GetLogLevel();
        setTraceActive(true);
        wxLog::SetLogLevel(wxLogLevel(0xFFFFFFFFu));
        m_previous = wxLog::SetActiveTarget(this);
    }
    ~TraceRecorder() override
    {
        wxLog::SetActiveTarget(m_previous);
        wxLog::SetLogLevel(m_previousLevel);
        setTraceActive(false);
    }

    // Whether a row of that level holds the text.
    bool has(unsigned level, const std::string& needle) const
    {
        for (const auto& [l, row] : m_rows)
            if (l == level && row.find(needle) != std::string::npos) return true;
        return false;
    }
    int count(const std::string& needle) const
    {
        int n = 0;
        for (const auto& row : m_rows) n += row.second.find(needle) != std::string::npos;
        return n;
    }
    void clear() { m_rows.clear(); }
    std::string dump() const
    {
        std::string all;
        for (const auto& [l, row] : m_rows) all += row.substr(row.find("\">", row.rfind("<a ")) + 2, 160) + "\n";
        return all;
    }

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override
    {
        m_rows.emplace_back(unsigned(level), std::string(msg.utf8_str()));
    }

private:
    std::vector<std::pair<unsigned, std::string>> m_rows;
    wxLog* m_previous = nullptr;
    wxLogLevel m_previousLevel = 0;
};

// A fresh scratch folder per test, removed afterwards; message boxes answered at once.
class ChunkFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ovx_chunk_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    std::string m_dir;
    ovxRecordingResponder m_boxes{0x4};
};

// Runs a shell command; its standard output goes to *out. Returns the exit status.
inline int run(const std::string& command, Bytes* out = nullptr)
{
    std::string text;
    const int status = ovxRunCommand(command, out ? &text : nullptr);
    if (out)
        out->insert(out->end(), text.begin(), text.end());
    return status;
}

inline bool haveSox() { return ovxHaveProgram("sox"); }

} // namespace chunktest

// wxWidgets' base services (threads, logging) for every test of the binary.
class WxBaseEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { wxInitialize(); }
    void TearDown() override { wxUninitialize(); }
};
