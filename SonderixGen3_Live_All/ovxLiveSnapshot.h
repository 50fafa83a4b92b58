#pragma once
// The standalone host's state snapshot "live_preset.dat": exactly one program chunk of the engine,
// no framing. Restored at start, written at exit. GUI thread, never while audio runs.

#include <wx/string.h>

#include <cstdint>
#include <vector>

class Sn_miscNativeAccess;
class ovxPref;

class ovxLiveSnapshot
{
public:
    explicit ovxLiveSnapshot(const wxString& path = wxString()) : m_strPath(path) {}
    void setPath(const wxString& path) { m_strPath = path; }
    const wxString& path() const { return m_strPath; }

    // Where the bank and program current at the close are kept ("live preset bank" and "live
    // preset program"); none: not kept.
    void setPreferences(ovxPref* preferences) { m_pPreferences = preferences; }

    // Hands the file's chunk to the engine. A file that cannot be read whole, an empty one or one
    // the engine refuses is not used; the engine keeps its program. True when the chain came back,
    // whole or in part (the engine's chunk then differs from the file's). A chain that came back
    // whole and that a bank holds as it is becomes that program of that bank again (the one current
    // at the close when it holds the chain), so the program lists show where it came from.
    bool restore(Sn_miscNativeAccess* engine);

    // Writes the engine's current chunk through a temporary file and a rename. When the snapshot
    // on disk could not be restored whole and the chain is still what the engine had then (the
    // user changed nothing), that file is left alone; a changed chain replaces it, and the old
    // file is first kept aside as "<name>.old". True when a new snapshot was written. The current
    // bank and program are kept in the preferences either way.
    bool save(Sn_miscNativeAccess* engine);

    // True when the file on disk holds what the engine did not take: nothing, or only a part.
    bool restoreFailed() const { return m_bRestoreFailed; }

private:
    wxString m_strPath;
    ovxPref* m_pPreferences = nullptr;
    bool m_bRestoreFailed = false;
    std::vector<uint8_t> m_chainAfterFailure;   // the engine's chunk right after a failed restore
};
