/*
 * Runs ovxFile and ovxByteBuffer against real files in scratch folders and compares what the
 * handle reports with the bytes on disk, which separate helpers read by name. Open modes and
 * readInto calls are tables of cases, each case run in a folder of its own so that it can't meet
 * another's file. Where length and position matter, the content comes from a generated byte
 * pattern. Written files are closed, by Close or by the end of a scope, before their bytes are
 * checked.
 */
#include "ovxFile.h"
#include "ovxMessage.h"

#include "ovxFilesTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>

using ovxtest::readBytes;
using ovxtest::ScratchDir;
using ovxtest::writeBytes;

namespace
{
// Byte i is (i * 31 + 7) & 0xff, so the text starts 7, 38, 69. As 31 is odd, 256 successive bytes
// hold every value once, zero included, and a reader that stopped at a zero byte would be caught.
std::string pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 31 + 7) & 0xff);
    return s;
}
} // namespace

TEST(OvxFile, OpenModeCodes)
{
    struct Case
    {
        int code;
        bool exists;
        bool opens;
        // Null means that no file may exist after the open. Every case that opens needs a text
        // here, since the read check below looks at its first character.
        const char* contentAfterOpen;   // what the file holds right after the open
        bool canRead;
        bool canWrite;
        const char* contentAfterWrite;  // after writing "XY" at the open position
    };
    // In the rows that write, "XY" goes in after a Seek(0). Over "hello" that gives "XYllo" where
    // the content is kept, "XY" where the open emptied the file, and "helloXY" for append, which
    // writes at the end in spite of the seek.
    const Case cases[] = {
        {OVX_FILE_READ, true, true, "hello", true, false, "hello"},
        {OVX_FILE_READ, false, false, nullptr, false, false, nullptr},
        {OVX_FILE_WRITE, true, true, "", false, true, "XY"},
        {OVX_FILE_WRITE, false, true, "", false, true, "XY"},
        {OVX_FILE_READ_WRITE, true, true, "hello", true, true, "XYllo"},
        {OVX_FILE_READ_WRITE, false, false, nullptr, false, false, nullptr},
        {OVX_FILE_APPEND, true, true, "hello", false, true, "helloXY"},
        {OVX_FILE_APPEND, false, true, "", false, true, "XY"},
        {OVX_FILE_WRITE_EXCL, true, false, "hello", false, false, "hello"},
        {OVX_FILE_WRITE_EXCL, false, true, "", false, true, "XY"},
        {OVX_FILE_CREATE_READ_WRITE, true, true, "", true, true, "XY"},
        {OVX_FILE_CREATE_READ_WRITE, false, true, "", true, true, "XY"},
        {17, true, true, "hello", true, false, "hello"},   // unknown codes read
        {-1, false, false, nullptr, false, false, nullptr},
    };
    // The mask belongs to the whole process and decides the mode of new files: 0666 without the
    // bits of 022 is 0644. Fixing it here makes the permission check independent of the caller's
    // shell.
    const mode_t oldMask = ::umask(022);
    wxLogNull quiet;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "code " << c.code << (c.exists ? " existing" : " missing"));
        ScratchDir dir;
        const std::string name = dir.path("f.bin");
        if (c.exists)
            writeBytes(name, "hello");
        ovxFile file(name.c_str(), c.code);
        ASSERT_EQ(file.IsOpened(), c.opens);
        if (c.contentAfterOpen)
            EXPECT_EQ(readBytes(name), c.contentAfterOpen);
        else
            EXPECT_FALSE(std::filesystem::exists(name));
        // A refused open has shown all it can by now: the file is untouched or still absent.
        if (!c.opens)
            continue;
        if (!c.exists)
        {
            struct stat st;
            ASSERT_EQ(::stat(name.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0644u) << "0666 under the creation mask";
        }
        char byte = 0;
        const int got = file.read(&byte, 1);
        // Two truths are compared, not two counts. A readable file that is empty after the open,
        // as with OVX_FILE_CREATE_READ_WRITE, has 0 as its first character, so no byte is expected
        // from it either.
        EXPECT_EQ(got == 1, c.canRead && c.contentAfterOpen[0] != 0);
        EXPECT_GE(got, 0) << "read never answers -1";
        // The probe above has moved a readable handle on by one byte; without this the write would
        // give "hXYlo".
        file.Seek(0);
        EXPECT_EQ(file.Write("XY", 2) == 2, c.canWrite);
        if (c.canRead)
        {
            // Read back through the same handle: code 5 must allow both directions.
            char back[16] = {};
            // The write left the position at 2, so a read from there would miss "XY".
            file.Seek(0);
            // The read is an argument of the string's constructor, so back is filled before the
            // constructor copies from it.
            EXPECT_EQ(std::string(back, size_t(file.read(back, sizeof back))), c.contentAfterWrite);
        }
        file.Close();
        EXPECT_EQ(readBytes(name), c.contentAfterWrite);
    }
    ::umask(oldMask);

    ovxFile nullName(static_cast<const char*>(nullptr), OVX_FILE_READ);
    EXPECT_FALSE(nullName.IsOpened());
}

TEST(OvxFile, ReadAllReturnsTheWholeFileOrNothing)
{
    ScratchDir dir;
    for (size_t size : {size_t(0), size_t(1), size_t(1024), size_t(70001)})
    {
        SCOPED_TRACE(size);
        const std::string content = pattern(size);
        writeBytes(dir.path("all.bin"), content);
        ovxFile file(dir.path("all.bin").c_str(), OVX_FILE_READ);
        file.Seek(size / 2);   // readAll starts from the beginning whatever the position
        // No file has this length, so the check below proves that readAll stored one, for the
        // empty file too.
        int length = -5;
        uint8_t* bytes = file.readAll(&length);
        ASSERT_NE(bytes, nullptr) << "an empty file still gives an array";
        EXPECT_EQ(length, int(size));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size), content);
        // The array belongs to the caller, who frees it with delete[].
        delete[] bytes;
    }
    ovxFile closed;
    // Starts at a value other than 0 to show that a failed readAll resets the length as well as
    // answering null.
    int length = 9;
    EXPECT_EQ(closed.readAll(&length), nullptr);
    EXPECT_EQ(length, 0);
}

TEST(OvxFile, ReadIntoAppendsPiecesAndShortReadsOnRequest)
{
    struct Case
    {
        size_t fileSize;
        int count;
        bool acceptShort;
        // Counts the bytes read, which may be more than were appended: asking for 100 of 50 bytes
        // without acceptShort returns 50 and leaves the buffer as it was.
        int expectReturn;
        size_t expectAppended;
    };
    // A count of -1 reads to the end of the file and 0 reads nothing. Any positive count is an
    // upper limit, and acceptShort decides whether fewer bytes than that are kept.
    const Case cases[] = {
        {2048, -1, false, 2048, 2048},   // pieces of 1024, 1024 and an empty one
        {1500, -1, false, 1500, 1500},
        {0, -1, false, 0, 0},
        {50, 0, true, 0, 0},
        {50, 20, false, 20, 20},
        {50, 100, false, 50, 0},         // short: not appended
        {50, 100, true, 50, 50},
        {50, -7, true, 0, 0},            // a nonsense count reads nothing
        {50, INT_MAX, true, 50, 50},     // a count far beyond the file reads what is there
        {50, INT_MAX, false, 50, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.fileSize << " bytes, count " << c.count);
        ScratchDir dir;
        const std::string content = pattern(c.fileSize);
        writeBytes(dir.path("in.bin"), content);
        ovxFile file(dir.path("in.bin").c_str(), OVX_FILE_READ);
        ovxByteBuffer buffer;
        // Content put in beforehand shows that readInto adds behind it, so sizes below are 4 plus
        // what was appended.
        buffer.append("head", 4);
        EXPECT_EQ(file.readInto(buffer, c.count, c.acceptShort), c.expectReturn);
        ASSERT_EQ(buffer.size(), 4 + c.expectAppended);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size()),
                  "head" + content.substr(0, c.expectAppended));
    }
}

TEST(OvxFile, ByteBufferGrowsByTheRuleAndStaysAligned)
{
    ovxByteBuffer buffer;
    EXPECT_FALSE(buffer.isChanged());
    ASSERT_TRUE(buffer.append("0123456789", 10));
    EXPECT_TRUE(buffer.isChanged());
    // Growth happens only when the new size doesn't fit, and then gives that size plus 1024. Ten
    // bytes make 1034, another 1024 bytes just fit, and one more makes 1035 + 1024 = 2059.
    EXPECT_EQ(buffer.capacity(), 10u + 1024u);
    const std::string more = pattern(1024);
    ASSERT_TRUE(buffer.append(more.data(), more.size()));   // fills the capacity exactly
    EXPECT_EQ(buffer.capacity(), 1034u);
    ASSERT_TRUE(buffer.append("!", 1));
    EXPECT_EQ(buffer.capacity(), 1035u + 1024u);
    // Checked after the second growth, so the moved block has to be aligned to 32 bytes too.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data()) % 32, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size()), "0123456789" + more + "!");
}

TEST(OvxFile, WriteFromWithAndWithoutLength)
{
    ScratchDir dir;
    ovxByteBuffer buffer;
    const std::string content = pattern(300);
    buffer.append(content.data(), content.size());
    for (bool withLength : {false, true})
    {
        const std::string name = dir.path(withLength ? "with.bin" : "without.bin");
        {
            // The inner scope destroys the file object before the content is read back by name.
            ovxFile file(name.c_str(), OVX_FILE_WRITE);
            EXPECT_EQ(file.writeFrom(buffer, withLength), withLength ? 304 : 300);
        }
        // The length goes first as four little-endian bytes: 300 is 0x012c, stored as 2c 01 00 00,
        // which makes the return value 304. The explicit 4 keeps the zero bytes, at which a plain
        // literal would end.
        const std::string expected = (withLength ? std::string("\x2c\x01\x00\x00", 4) : std::string()) + content;
        EXPECT_EQ(readBytes(name), expected);
    }
}

TEST(OvxFile, GetFileSize)
{
    ScratchDir dir;
    writeBytes(dir.path("123.bin"), pattern(123));
    writeBytes(dir.path("empty.bin"), "");
    EXPECT_EQ(ovxFile::getFileSize(dir.path("123.bin")), 123);
    EXPECT_EQ(ovxFile::getFileSize(dir.path("empty.bin")), 0);
    wxLogNull quiet;
    // A missing file answers 0 just as an empty one does, so the size alone can't tell a caller
    // whether the file exists.
    EXPECT_EQ(ovxFile::getFileSize(dir.path("missing.bin")), 0);
}

TEST(OvxFile, ExplainOpenErrorTellsWhy)
{
    ScratchDir dir;
    writeBytes(dir.path("there.bin"), "x");
    ::mkdir(dir.path("folder").c_str(), 0755);
    struct Case
    {
        std::string name;
        std::string text;
    };
    // The answer depends on what stands at the path when the call is made: a folder, nothing, or a
    // file that is there, for which no reason is found.
    const Case cases[] = {
        {dir.path("folder"), "Tried to open file " + dir.path("folder") + "\nbut it is really a directory."},
        {dir.path("nothing.bin"), "The file " + dir.path("nothing.bin") + "\ndoes not seem to exist."},
        {dir.path("there.bin"), "Unknown error opening file " + dir.path("there.bin")},
    };
    ovxRecordingResponder recorder;
    for (const Case& c : cases)
    {
        // Boxes pile up in the recorder, so it is emptied for each case to let the count of 1
        // hold.
        recorder.clear();
        ovxFile::explainOpenError(c.name);
        ASSERT_EQ(recorder.count(), 1u);
        const auto box = recorder.boxes().at(0);
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.flags, 0x204);
    }
}
