#pragma once
// Replacing a file safely: the new content goes to a temporary file in the target's folder, every
// write is checked, the data is flushed to disk and only then renamed over the target. Whatever
// fails, the old file stays whole, the temporary file is removed and the caller hears "false".
// Every file the system writes goes through here. GUI or worker threads only: these block on disk I/O.

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <sys/types.h>

// Writes the whole file in one go. Allocates nothing beyond the path conversion.
bool ovxWriteFileSafely(const wxString& path, const void* data, size_t bytes);

// As ovxWriteFileSafely, for a file that must not exist yet: when one appears at `path` before
// ours is in place (another process claiming the same name), that one is left alone, ours is
// dropped, `existed` (when given) is set and the answer is false.
bool ovxWriteNewFileSafely(const wxString& path, const void* data, size_t bytes, bool* existed = nullptr);

// Copies a whole file the same way: the copy stands beside the source only once complete, and a
// copy that fails (the source unreadable, the disk full) leaves what stood at `to` as it was.
// Holds the source in memory while it copies: meant for settings and snapshots, not for audio.
bool ovxCopyFileSafely(const wxString& from, const wxString& to);

// Streaming form: open, write (and seek back to patch headers), then commit. An object destroyed
// without a successful commit discards its temporary file, leaving the target untouched.
class ovxSafeFileWriter
{
public:
    ovxSafeFileWriter() = default;
    explicit ovxSafeFileWriter(const wxString& path) { open(path); }
    ~ovxSafeFileWriter() { discard(); }

    ovxSafeFileWriter(const ovxSafeFileWriter&) = delete;
    ovxSafeFileWriter& operator=(const ovxSafeFileWriter&) = delete;

    // Creates the temporary file beside `path`; false when the folder does not allow it or the
    // file at `path` may not be written (made read-only).
    bool open(const wxString& path);
    bool isOpen() const { return m_iFd >= 0; }
    // False once any write or seek has failed; commit then refuses.
    bool isOk() const { return m_iFd >= 0 && !m_bFailed; }

    // Writes all bytes at the current position or marks the writer failed.
    bool write(const void* data, size_t bytes);
    // Moves the write position (from the start of the file); false past what a file can hold.
    bool seek(uint64_t offset);
    uint64_t tell() const { return m_uPosition; }
    // Bytes written so far (the furthest position reached).
    uint64_t size() const { return m_uSize; }

    // Flushes, gives the file the target's permissions and renames it over the target.
    bool commit();
    // Flushes and puts the file at the target only while no file stands there; `existed` (when
    // given) tells that one did.
    bool commitNew(bool* existed = nullptr);
    // Drops the temporary file; the target stays as it was.
    void discard();

    const wxString& targetPath() const { return m_strTarget; }
    const wxString& temporaryPath() const { return m_strTemp; }

private:
    bool finish(bool replace, bool* existed);
    void releaseLock();

    int m_iFd = -1;
    int m_iLockFd = -1;   // holds the temporary file's lock until it is renamed or removed
    bool m_bFailed = false;
    uint64_t m_uPosition = 0;
    uint64_t m_uSize = 0;
    wxString m_strTarget;   // the file replaced on commit (a symbolic link is followed)
    wxString m_strTemp;
};

// Removes from `folder` the temporary files that writers killed midway left beside the files they
// were replacing: only names of the form "<target>.tmp" and six letters or digits, where
// writesTo(target) says the folder's own files are written under that name, whose file no live
// writer holds and which nobody changed for minimumAgeSeconds. Anything else, a user's file
// included, stays. Returns the number removed. GUI or worker threads: reads the folder.
int ovxRemoveAbandonedTemporaries(const wxString& folder, const std::function<bool(const wxString&)>& writesTo,
                                  int minimumAgeSeconds = 10);

// Test seam: the system calls through which the writer stores bytes and renames, so that tests
// can simulate a full disk or a failing rename. Null restores the real calls.
namespace ovxSafeWriteTesting
{
using WriteCall = ssize_t (*)(int fd, const void* data, size_t bytes);
using RenameCall = int (*)(const char* from, const char* to);
void setWriteCall(WriteCall call);
void setRenameCall(RenameCall call);
}
