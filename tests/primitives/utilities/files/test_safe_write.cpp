#include "ovxSafeWrite.h"

#include "ovxFilesTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using ovxtest::readBytes;
using ovxtest::ScratchDir;
using ovxtest::writeBytes;

namespace
{
// Simulated disk faults for the writer's system-call seam.
size_t g_bytesBeforeFull = 0;

ssize_t writeUntilFull(int fd, const void* data, size_t bytes)
{
    if (g_bytesBeforeFull == 0)
    {
        errno = ENOSPC;
        return -1;
    }
    const size_t n = std::min(bytes, g_bytesBeforeFull);
    g_bytesBeforeFull -= n;
    return ::write(fd, data, n);   // a short write: the writer has to come back for the rest
}

int failingRename(const char*, const char*)
{
    errno = EIO;
    return -1;
}

struct HookGuard
{
    ~HookGuard()
    {
        ovxSafeWriteTesting::setWriteCall(nullptr);
        ovxSafeWriteTesting::setRenameCall(nullptr);
    }
};
} // namespace

TEST(SafeWrite, CreatesAndReplacesWithoutLeavingTemporaries)
{
    ScratchDir dir;
    const std::string target = dir.path("bank.dat");
    ASSERT_TRUE(ovxWriteFileSafely(target, "first", 5));
    EXPECT_EQ(readBytes(target), "first");

    ::chmod(target.c_str(), 0640);
    const std::string big(100000, 'x');
    ASSERT_TRUE(ovxWriteFileSafely(target, big.data(), big.size()));
    EXPECT_EQ(readBytes(target), big);
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file keeps its permissions";

    ASSERT_TRUE(ovxWriteFileSafely(target, nullptr, 0));
    EXPECT_EQ(readBytes(target), "");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"bank.dat"});
}

// Names up to the longest a folder takes (255 bytes here) are written and replaced, the longest
// too, though their temporaries could not carry the target's name and a suffix; a longer one is
// refused, as the system refuses it.
TEST(SafeWrite, NamesAsLongAsAFolderTakesAreWritten)
{
    ScratchDir dir;
    for (const size_t length : {size_t(245), size_t(246), size_t(250), size_t(255)})
    {
        SCOPED_TRACE(length);
        const std::string name(length - 4, 'n');
        const std::string target = dir.path(name + ".dat");
        ASSERT_TRUE(ovxWriteFileSafely(target, "first", 5));
        ASSERT_TRUE(ovxWriteFileSafely(target, "second", 6));
        EXPECT_EQ(readBytes(target), "second");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{name + ".dat"}) << "no temporary file stays behind";
        ::unlink(target.c_str());
    }
    EXPECT_FALSE(ovxWriteFileSafely(dir.path(std::string(256, 'n')), "x", 1));
    EXPECT_TRUE(dir.entries().empty());
}

TEST(SafeWrite, FailuresLeaveTheOldFileWholeAndReportFalse)
{
    struct Case
    {
        const char* what;
        size_t bytesBeforeFull;   // SIZE_MAX: disk never fills
        bool renameFails;
        const char* target;       // relative to the scratch folder
    };
    const Case cases[] = {
        {"disk full at once", 0, false, "old.ini"},
        {"disk full midway", 700, false, "old.ini"},
        {"rename refused", SIZE_MAX, true, "old.ini"},
        {"folder missing", SIZE_MAX, false, "missing/old.ini"},
        {"a folder stands at the target", SIZE_MAX, false, "folder"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        HookGuard guard;
        ScratchDir dir;
        writeBytes(dir.path("old.ini"), "precious");
        ::mkdir(dir.path("folder").c_str(), 0755);
        const auto before = dir.entries();
        g_bytesBeforeFull = c.bytesBeforeFull;
        if (c.bytesBeforeFull != SIZE_MAX)
            ovxSafeWriteTesting::setWriteCall(&writeUntilFull);
        if (c.renameFails)
            ovxSafeWriteTesting::setRenameCall(&failingRename);

        const std::string content(5000, 'n');
        EXPECT_FALSE(ovxWriteFileSafely(dir.path(c.target), content.data(), content.size()));
        EXPECT_EQ(readBytes(dir.path("old.ini")), "precious");
        EXPECT_EQ(dir.entries(), before) << "no temporary file may stay behind";
    }
}

// A copy is put in place whole or not at all: a disk that fills part way, a source that cannot be
// read and a folder that does not take the copy leave what stood at the destination.
TEST(SafeWrite, CopiesAreWholeOrLeaveTheDestination)
{
    ScratchDir dir;
    const std::string source(200000, 's');
    writeBytes(dir.path("a.dat"), source);
    writeBytes(dir.path("a.dat.old"), "earlier");
    ASSERT_TRUE(ovxCopyFileSafely(dir.path("a.dat"), dir.path("copy.dat")));
    EXPECT_EQ(readBytes(dir.path("copy.dat")), source);
    writeBytes(dir.path("empty.dat"), "");
    ASSERT_TRUE(ovxCopyFileSafely(dir.path("empty.dat"), dir.path("copy.dat")));
    EXPECT_EQ(readBytes(dir.path("copy.dat")), "");

    const auto before = dir.entries();
    {
        HookGuard guard;
        g_bytesBeforeFull = 70000;
        ovxSafeWriteTesting::setWriteCall(&writeUntilFull);
        EXPECT_FALSE(ovxCopyFileSafely(dir.path("a.dat"), dir.path("a.dat.old")));
    }
    EXPECT_FALSE(ovxCopyFileSafely(dir.path("missing.dat"), dir.path("a.dat.old")));
    EXPECT_FALSE(ovxCopyFileSafely(dir.path("a.dat"), dir.path("missing/a.dat.old")));
    EXPECT_EQ(readBytes(dir.path("a.dat.old")), "earlier");
    EXPECT_EQ(dir.entries(), before) << "no temporary file may stay behind";
}

// A file that must be new: written when the name is free, and never put over a file that stands
// there (another process got there first), which stays whole; the answer tells which happened.
TEST(SafeWrite, ANewFileNeverReplacesOneThatStandsThere)
{
    ScratchDir dir;
    bool existed = true;
    ASSERT_TRUE(ovxWriteNewFileSafely(dir.path("65.bank"), "ours", 4, &existed));
    EXPECT_FALSE(existed);
    EXPECT_EQ(readBytes(dir.path("65.bank")), "ours");

    EXPECT_FALSE(ovxWriteNewFileSafely(dir.path("65.bank"), "second", 6, &existed));
    EXPECT_TRUE(existed);
    EXPECT_EQ(readBytes(dir.path("65.bank")), "ours");
    {
        HookGuard guard;
        ovxSafeWriteTesting::setRenameCall(&failingRename);
        EXPECT_FALSE(ovxWriteNewFileSafely(dir.path("66.bank"), "x", 1, &existed));
        EXPECT_FALSE(existed);
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"65.bank"}) << "no temporary file may stay behind";
}

namespace
{
// Run by a user who owns the folder and both files; 0 when every expectation held, else the
// first that failed. (Root may write any file, so a test run as root drops to that user first.)
int writeAsTheOwner()
{
    int failed = 0;
    auto expect = [&failed](bool held, int code) {
        if (!held && failed == 0)
            failed = code;
    };
    expect(!ovxWriteFileSafely("kept.ini", "new", 3), 1);
    expect(readBytes("kept.ini") == "precious", 2);
    expect(!ovxCopyFileSafely("open.ini", "kept.ini"), 3);
    expect(readBytes("kept.ini") == "precious", 4);
    expect(ovxWriteFileSafely("open.ini", "replaced", 8), 5);
    expect(readBytes("open.ini") == "replaced", 6);
    return failed;
}
}  // namespace

// A file its owner made read-only stays as it is, as an open for writing would find it: the
// rename that puts a new file in place would replace it all the same.
TEST(SafeWrite, AFileMadeReadOnlyIsNotReplaced)
{
    ScratchDir dir;
    writeBytes(dir.path("kept.ini"), "precious");
    writeBytes(dir.path("open.ini"), "old");
    ::chmod(dir.path("kept.ini").c_str(), 0444);
    const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
    const gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();
    for (const char* name : {"", "kept.ini", "open.ini"})
        ASSERT_EQ(::chown(dir.path(name).c_str(), user, group), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The folder is entered before giving up root, so its parents need not be open to the user.
        if (::chdir(dir.path().c_str()) != 0 || (::geteuid() == 0 && (::setgid(group) != 0 || ::setuid(user) != 0)))
            ::_exit(100);
        ::_exit(writeAsTheOwner());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the first expectation that failed, by its number";
    EXPECT_EQ(readBytes(dir.path("kept.ini")), "precious");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"kept.ini", "open.ini"})) << "no temporary file may stay behind";
}

TEST(SafeWrite, StreamingWriterPatchesHeadersAndCommitsOnlyOnRequest)
{
    ScratchDir dir;
    const std::string target = dir.path("ir.wav");
    writeBytes(target, "old");
    {
        ovxSafeFileWriter writer(target);
        ASSERT_TRUE(writer.isOk());
        ASSERT_TRUE(writer.write("RIFF????WAVE", 12));
        ASSERT_TRUE(writer.write("data", 4));
        EXPECT_EQ(writer.tell(), 16u);
        ASSERT_TRUE(writer.seek(4));
        ASSERT_TRUE(writer.write("\x08\x00\x00\x00", 4));
        EXPECT_EQ(writer.size(), 16u);
        EXPECT_EQ(readBytes(target), "old") << "nothing shows before the commit";
        ASSERT_TRUE(writer.commit());
    }
    EXPECT_EQ(readBytes(target), std::string("RIFF\x08\x00\x00\x00WAVEdata", 16));

    {
        ovxSafeFileWriter abandoned(target);
        ASSERT_TRUE(abandoned.write("half", 4));
    }
    EXPECT_EQ(readBytes(target), std::string("RIFF\x08\x00\x00\x00WAVEdata", 16));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"ir.wav"});

    // After a failed write, commit refuses and the target stays.
    HookGuard guard;
    g_bytesBeforeFull = 0;
    ovxSafeFileWriter failing(target);
    ovxSafeWriteTesting::setWriteCall(&writeUntilFull);
    EXPECT_FALSE(failing.write("x", 1));
    EXPECT_FALSE(failing.isOk());
    EXPECT_FALSE(failing.commit());
    EXPECT_EQ(readBytes(target), std::string("RIFF\x08\x00\x00\x00WAVEdata", 16));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"ir.wav"});
}

TEST(SafeWrite, WritesThroughASymbolicLinkAndKeepsTheLink)
{
    ScratchDir dir;
    ::mkdir(dir.path("real").c_str(), 0755);
    writeBytes(dir.path("real/options.ini"), "a = 1");
    ASSERT_EQ(::symlink("real/options.ini", dir.path("link.ini").c_str()), 0);
    ASSERT_TRUE(ovxWriteFileSafely(dir.path("link.ini"), "a = 2", 5));
    struct stat st;
    ASSERT_EQ(::lstat(dir.path("link.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readBytes(dir.path("real/options.ini")), "a = 2");
}

TEST(SafeWrite, RefusesMissingDataAndEmptyNames)
{
    ScratchDir dir;
    EXPECT_FALSE(ovxWriteFileSafely(dir.path("x"), nullptr, 3));
    EXPECT_FALSE(ovxWriteFileSafely(wxString(), "abc", 3));
    EXPECT_TRUE(dir.entries().empty());
}
