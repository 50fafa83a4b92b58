#include "ovxSafeWrite.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::atomic<ovxSafeWriteTesting::WriteCall> g_writeCall{nullptr};
std::atomic<ovxSafeWriteTesting::RenameCall> g_renameCall{nullptr};

ssize_t doWrite(int fd, const void* data, size_t bytes)
{
    const auto call = g_writeCall.load(std::memory_order_relaxed);
    return call ? call(fd, data, bytes) : ::write(fd, data, bytes);
}

int doRename(const char* from, const char* to)
{
    const auto call = g_renameCall.load(std::memory_order_relaxed);
    return call ? call(from, to) : ::rename(from, to);
}

// The file to replace: a symbolic link is followed so the link itself survives the rename.
wxString resolveTarget(const wxString& path)
{
    struct stat st;
    if (::lstat(path.fn_str(), &st) == 0 && S_ISLNK(st.st_mode))
    {
        if (char* real = ::realpath(path.fn_str(), nullptr))
        {
            wxString resolved(real, *wxConvFileName);
            std::free(real);
            if (!resolved.empty())
                return resolved;
        }
    }
    return path;
}

// Puts `from` at `to` only while nothing stands at `to`; -1 with errno EEXIST when something does.
int placeNew(const char* from, const char* to)
{
    if (const auto call = g_renameCall.load(std::memory_order_relaxed))
        return call(from, to);
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return -1;
    // A file system without that rename: a hard link refuses an existing name as well.
    if (::link(from, to) == 0)
    {
        ::unlink(from);
        return 0;
    }
    if (errno != EPERM && errno != ENOSYS && errno != ENOTSUP)
        return -1;
    // Nor links: a look just before the rename is the best such a file system allows.
    struct stat st;
    if (::lstat(to, &st) == 0)
    {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from, to);
}

wxString folderOf(const wxString& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == wxString::npos)
        return ".";
    return slash == 0 ? wxString("/") : path.substr(0, slash);
}

// Creates the file, which must not exist yet: its descriptor, or -1 with errno set.
int openNew(const wxString& name)
{
    const wxCharBuffer native = name.fn_str();
    if (!native.data() || native.length() == 0)
    {
        errno = EINVAL;
        return -1;
    }
    // 0666 under the process's file-creation mask, as for any new file of ours.
    return ::open(native.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

// The letters of a temporary file's suffix, after ".tmp": six of these.
const char kSuffixLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kSuffixLength = 6;
const char kTemporaryMark[] = ".tmp";

// A name nobody else uses: pid, a process-wide counter and the clock, created exclusively.
int createTemporary(const wxString& target, wxString& tempName)
{
    static std::atomic<unsigned> counter{0};
    const char* const digits = kSuffixLetters;
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        uint64_t mix = (uint64_t(::getpid()) << 32) ^ (uint64_t(counter.fetch_add(1)) * 0x9e3779b97f4a7c15ull)
                       ^ uint64_t(now.tv_nsec) ^ (uint64_t(now.tv_sec) << 20);
        char suffix[kSuffixLength + 1];
        for (size_t i = 0; i < kSuffixLength; ++i)
        {
            suffix[i] = digits[mix % 36];
            mix /= 36;
        }
        suffix[kSuffixLength] = 0;
        tempName = target + kTemporaryMark + suffix;
        int fd = openNew(tempName);
        // A name near the longest a folder takes leaves no room for the suffix: its temporary
        // takes a short name in the same folder.
        if (fd < 0 && errno == ENAMETOOLONG)
        {
            tempName = folderOf(target) + "/" + kTemporaryMark + suffix;
            fd = openNew(tempName);
        }
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}
} // namespace

namespace ovxSafeWriteTesting
{
void setWriteCall(WriteCall call) { g_writeCall.store(call); }
void setRenameCall(RenameCall call) { g_renameCall.store(call); }
}

bool ovxSafeFileWriter::open(const wxString& path)
{
    discard();
    m_bFailed = false;
    m_uPosition = m_uSize = 0;
    m_strTarget = wxString();
    if (path.empty())
        return false;
    const wxCharBuffer native = path.fn_str();
    if (!native.data() || native.length() == 0)
        return false;
    m_strTarget = resolveTarget(path);
    // A file its owner made read-only is not ours to change, as an open for writing would find;
    // the rename that puts the new file in place would replace it all the same.
    const wxCharBuffer target = m_strTarget.fn_str();
    if (::faccessat(AT_FDCWD, target.data(), F_OK, AT_EACCESS) == 0
        && ::faccessat(AT_FDCWD, target.data(), W_OK, AT_EACCESS) != 0)
        return false;
    m_iFd = createTemporary(m_strTarget, m_strTemp);
    if (m_iFd < 0)
    {
        m_strTemp.clear();
        return false;
    }
    // The temporary file is locked while it is ours, until it is renamed or removed: a file of this
    // name that nobody holds locked is what a writer killed midway left (the system gives a dead
    // process's locks back), and only such a one is cleared away (ovxRemoveAbandonedTemporaries). The
    // lock goes with an open file, so a second descriptor keeps it past the close before the rename.
    if (::flock(m_iFd, LOCK_EX | LOCK_NB) == 0)
        m_iLockFd = ::fcntl(m_iFd, F_DUPFD_CLOEXEC, 0);
    return true;
}

void ovxSafeFileWriter::releaseLock()
{
    if (m_iLockFd >= 0)
    {
        ::close(m_iLockFd);
        m_iLockFd = -1;
    }
}

bool ovxSafeFileWriter::write(const void* data, size_t bytes)
{
    if (!isOk())
        return false;
    const char* p = static_cast<const char*>(data);
    size_t left = bytes;
    while (left > 0)
    {
        const ssize_t n = doWrite(m_iFd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)   // an error, or a device that takes nothing more
        {
            m_bFailed = true;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    m_uPosition += bytes;
    if (m_uPosition > m_uSize)
        m_uSize = m_uPosition;
    return true;
}

bool ovxSafeFileWriter::seek(uint64_t offset)
{
    if (!isOk())
        return false;
    if (offset > uint64_t(LLONG_MAX) || ::lseek(m_iFd, off_t(offset), SEEK_SET) < 0)
    {
        m_bFailed = true;
        return false;
    }
    m_uPosition = offset;
    return true;
}

bool ovxSafeFileWriter::commit()
{
    return finish(true, nullptr);
}

bool ovxSafeFileWriter::commitNew(bool* existed)
{
    return finish(false, existed);
}

bool ovxSafeFileWriter::finish(bool replace, bool* existed)
{
    if (existed)
        *existed = false;
    if (!isOk())
    {
        discard();
        return false;
    }
    bool ok = ::fsync(m_iFd) == 0;
    struct stat st;
    if (ok && ::stat(m_strTarget.fn_str(), &st) == 0 && S_ISREG(st.st_mode))
        ok = ::fchmod(m_iFd, st.st_mode & 07777) == 0;   // the old file's permissions carry over
    const int fd = m_iFd;
    m_iFd = -1;
    if (::close(fd) != 0)
        ok = false;
    if (ok)
    {
        ok = (replace ? doRename(m_strTemp.fn_str(), m_strTarget.fn_str())
                      : placeNew(m_strTemp.fn_str(), m_strTarget.fn_str())) == 0;
        if (!ok && !replace && errno == EEXIST && existed)
            *existed = true;
    }
    if (!ok)
    {
        ::unlink(m_strTemp.fn_str());
        m_strTemp.clear();
        releaseLock();
        return false;
    }
    m_strTemp.clear();
    releaseLock();
    // Make the rename itself durable; a folder that refuses fsync changes nothing for the caller.
    const int dir = ::open(folderOf(m_strTarget).fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0)
    {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void ovxSafeFileWriter::discard()
{
    if (m_iFd >= 0)
    {
        ::close(m_iFd);
        m_iFd = -1;
    }
    if (!m_strTemp.empty())
    {
        ::unlink(m_strTemp.fn_str());
        m_strTemp.clear();
    }
    releaseLock();
}

namespace
{
bool writeWhole(const wxString& path, const void* data, size_t bytes, bool replace, bool* existed)
{
    if (existed)
        *existed = false;
    if (!data && bytes > 0)
        return false;
    ovxSafeFileWriter writer;
    if (!writer.open(path))
        return false;
    if (bytes > 0 && !writer.write(data, bytes))
        return false;
    return replace ? writer.commit() : writer.commitNew(existed);
}
} // namespace

bool ovxWriteFileSafely(const wxString& path, const void* data, size_t bytes)
{
    return writeWhole(path, data, bytes, true, nullptr);
}

bool ovxWriteNewFileSafely(const wxString& path, const void* data, size_t bytes, bool* existed)
{
    return writeWhole(path, data, bytes, false, existed);
}

bool ovxCopyFileSafely(const wxString& from, const wxString& to)
{
    const wxCharBuffer native = from.fn_str();
    if (!native.data() || native.length() == 0)
        return false;
    const int fd = ::open(native.data(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::vector<char> bytes;
    char block[65536];
    bool ok = true;
    for (;;)
    {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), block, block + n);
    }
    ::close(fd);
    return ok && ovxWriteFileSafely(to, bytes.data(), bytes.size());
}

namespace
{
// The file name a temporary file of ours stands for: "<target>.tmp" and six suffix letters, or
// empty when the name is not of that form.
std::string targetOfTemporary(const std::string& name)
{
    const size_t mark = sizeof kTemporaryMark - 1;
    if (name.size() <= mark + kSuffixLength)
        return std::string();
    const size_t at = name.size() - kSuffixLength - mark;
    if (name.compare(at, mark, kTemporaryMark) != 0)
        return std::string();
    for (size_t i = name.size() - kSuffixLength; i < name.size(); ++i)
        if (name[i] == 0 || !std::strchr(kSuffixLetters, name[i]))
            return std::string();
    return name.substr(0, at);
}
} // namespace

int ovxRemoveAbandonedTemporaries(const wxString& folder, const std::function<bool(const wxString&)>& writesTo,
                                  int minimumAgeSeconds)
{
    const wxCharBuffer native = folder.fn_str();
    if (folder.empty() || !native.data())
        return 0;
    DIR* dir = ::opendir(native.data());
    if (!dir)
        return 0;
    const int dirFd = ::dirfd(dir);
    int removed = 0;
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        const std::string target = targetOfTemporary(name);
        if (target.empty() || !writesTo(wxString(target.c_str(), *wxConvFileName)))
            continue;
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held;
        // A writer that is alive holds its file locked; one just created may not have locked it yet,
        // so a file changed a short while ago (or, with the clock set back, "in the future") stays.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_mtime <= now - minimumAgeSeconds
            && held.st_mtime <= now && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        {
            // The name must still be that file: a writer that renamed it has put another there, or none.
            struct stat named;
            if (::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev
                && named.st_ino == held.st_ino && ::unlinkat(dirFd, name.c_str(), 0) == 0)
                ++removed;
        }
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}
