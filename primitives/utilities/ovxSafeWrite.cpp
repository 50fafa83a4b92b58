#include "ovxSafeWrite.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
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

// A name nobody else uses: pid, a process-wide counter and the clock, created exclusively.
int createTemporary(const wxString& target, wxString& tempName)
{
    static std::atomic<unsigned> counter{0};
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        uint64_t mix = (uint64_t(::getpid()) << 32) ^ (uint64_t(counter.fetch_add(1)) * 0x9e3779b97f4a7c15ull)
                       ^ uint64_t(now.tv_nsec) ^ (uint64_t(now.tv_sec) << 20);
        char suffix[7];
        for (int i = 0; i < 6; ++i)
        {
            suffix[i] = digits[mix % 36];
            mix /= 36;
        }
        suffix[6] = 0;
        tempName = target + ".tmp" + suffix;
        int fd = openNew(tempName);
        // A name near the longest a folder takes leaves no room for the suffix: its temporary
        // takes a short name in the same folder.
        if (fd < 0 && errno == ENAMETOOLONG)
        {
            tempName = folderOf(target) + "/.tmp" + suffix;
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
        m_strTemp.clear();
    return m_iFd >= 0;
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
        return false;
    }
    m_strTemp.clear();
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
