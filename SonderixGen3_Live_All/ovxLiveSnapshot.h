#pragma once
// The standalone host's state snapshot "live_preset.dat": exactly one program chunk of the engine,
// no framing. Restored at start, written at exit. GUI thread, never while audio runs.

#include <wx/string.h>

#include <cstdint>
#include <vector>

class Sn_miscNativeAccess;

class ovxLiveSnapshot
{
public:
    explicit ovxLiveSnapshot(const wxString& path = wxString()) : m_strPath(path) {}
    void setPath(const wxString& path) { m_strPath = path; }
    const wxString& path() const { return m_strPath; }

    // Hands the file's chunk to the engine. A file that cannot be read whole, an empty one or one
    // the engine refuses is not used; the engine keeps its program. True when the chain came back,
    // whole or in part (the engine's chunk then differs from the file's).
    bool restore(Sn_miscNativeAccess* engine);

    // Writes the engine's current chunk through a temporary file and a rename. When the snapshot
    // on disk could not be restored whole and the chain is still what the engine had then (the
    // user changed nothing), that file is left alone; a changed chain replaces it, and the old
    // file is first kept aside as "<name>.old". True when a new snapshot was written.
    bool save(Sn_miscNativeAccess* engine);

    // True when the file on disk holds what the engine did not take: nothing, or only a part.
    bool restoreFailed() const { return m_bRestoreFailed; }

private:
    wxString m_strPath;
    bool m_bRestoreFailed = false;
    std::vector<uint8_t> m_chainAfterFailure;   // the engine's chunk right after a failed restore
};
