// What the fuzz targets share: a folder in RAM for the files a parser only takes by name, an
// installation folder for the engines, message boxes that answer themselves, and the check that
// turns a broken promise of a format (a round trip, a refusal that changed something) into a crash
// that libFuzzer reports and the replay test fails on.
//
// Every target defines LLVMFuzzerTestOneInput and builds twice: with libFuzzer under clang
// (-DOVX_FUZZ=ON, tools/fuzz.sh) and, in every build, into a replay test that feeds it the inputs
// kept under tests/fuzz/regressions/<target>/ and the seeds our own writers make.
#pragma once

#include "ovxMessage.h"
#include "ovxTestModules.h"

#include <wx/defs.h>
#include <wx/filefn.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// A failed toolkit check is a finding of its own, reported at once: left to the toolkit it would
// wait on a dialog in a program with windows, and elsewhere write a line and go on or stop at a
// trap. A character that no text can be written in is one such check.
inline void ovxFuzzFailOnToolkitChecks()
{
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                          const wxString& msg) {
        std::fprintf(stderr, "wxWidgets assertion %s in %s (%s:%d): %s\n", static_cast<const char*>(cond.utf8_str()),
                     static_cast<const char*>(func.utf8_str()), static_cast<const char*>(file.utf8_str()), line,
                     static_cast<const char*>(msg.utf8_str()));
        std::abort();
    });
}

// A broken property: says which, and aborts so that the input is kept as a finding.
#define OVX_FUZZ_CHECK(condition)                                                                    \
    do                                                                                               \
    {                                                                                                \
        if (!(condition))                                                                            \
        {                                                                                            \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition);   \
            std::abort();                                                                            \
        }                                                                                            \
    } while (0)

using ovxFuzzBytes = std::vector<std::uint8_t>;

// The process-wide set-up of a target: an installation folder in RAM (/dev/shm where there is
// one), which also holds the files handed to parsers by name, and message boxes that answer Yes
// or OK at once. Made on first use, kept for the process.
class ovxFuzzPlace
{
public:
    static ovxFuzzPlace& get()
    {
        static ovxFuzzPlace place;
        return place;
    }
    const wxString& folder() const { return m_installation.path(); }
    // The build's factory content (impulses, reverbs, speaker models) in the folder.
    void linkFactoryContent() const { m_installation.linkFactoryContent(); }
    wxString file(const wxString& name) const { return m_installation.file(name); }
    // Writes the bytes to a file of the folder; its full path.
    wxString write(const wxString& name, const std::uint8_t* data, std::size_t size) const
    {
        const wxString path = file(name);
        wxFile out(path, wxFile::write);
        if (size > 0)
            out.Write(data, size);
        return path;
    }
    static ovxFuzzBytes read(const wxString& path)
    {
        ovxFuzzBytes bytes;
        wxFile in;
        if (!wxFileExists(path) || !in.Open(path, wxFile::read))
            return bytes;
        const wxFileOffset length = in.Length();
        if (length > 0)
        {
            bytes.resize(static_cast<std::size_t>(length));
            if (in.Read(bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
                bytes.clear();
        }
        return bytes;
    }

private:
    // The environment is set before the folder is made. A target's engines are made after the
    // place, so they are gone before the folder is removed at exit.
    struct RamFolder
    {
        RamFolder()
        {
            if (wxDirExists("/dev/shm"))
                setenv("SONDERIX_TEST_TMP", "/dev/shm", 0);
        }
    };
    ovxFuzzPlace()
    {
        ovxFuzzFailOnToolkitChecks();
        ovxMessage::setResponder([](int flags, const char*, const char*) { return flags & wxYES ? wxYES : wxOK; });
    }
    RamFolder m_ram;
    ovxTestInstallation m_installation;
};
