// The shared bitmap cache: one bitmap per path (letter case ignored), counted users, deletion at
// the last release, refusal of files that do not load, and the holder that releases exactly once.
#include "bitmapTestSupport.h"
#include "ovxTraceCapture.h"

#include <wx/init.h>
#include <wx/mstream.h>

#include <filesystem>
#include <fstream>

namespace
{
// Runs the shared bitmap cache on real PNG files that a test writes into its own temporary folder.
// The cache outlives the fixture, so SetUp demands that it is empty and TearDown checks it again:
// a test has to give back as many uses as it took. Paths and user counts are read through
// sharedEntries, while captured log rows tell a fresh load from a counted hit.
class BitmapCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string.
        std::string pattern = (std::filesystem::temp_directory_path() / "ovxcacheXXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        ASSERT_TRUE(ovxBitmap::sharedEntries().empty());
    }
    void TearDown() override
    {
        std::filesystem::remove_all(m_folder);
        EXPECT_TRUE(ovxBitmap::sharedEntries().empty()) << "a test left bitmaps in the cache";
    }
    // A small PNG file; its one pixel's red byte tells the files apart.
    wxString makeImage(const std::string& name, int red)
    {
        wxImage image(2, 2);
        // Pixel (0, 0) alone is coloured, so tests must read the red byte there; PNG is lossless
        // and gives it back exactly.
        image.SetRGB(0, 0, red, 0, 0);
        const std::string path = m_folder + "/" + name;
        image.SaveFile(path, wxBITMAP_TYPE_PNG);
        return wxString(path);
    }
    std::string m_folder;
};

TEST_F(BitmapCache, PathsThatDifferOnlyInCaseShareOneBitmap)
{
    const wxString path = makeImage("Knob.PNG", 10);
    ovxTraceCapture log;
    ovxBitmap* first = ovxBitmap::loadShared(path);
    ASSERT_NE(first, nullptr);
    // On a file system that minds letter case no such file exists, so the entry has to be found
    // before the disk is touched.
    ovxBitmap* second = ovxBitmap::loadShared(path.Lower());
    EXPECT_EQ(second, first);
    const auto entries = ovxBitmap::sharedEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, path);   // as the first user gave it
    EXPECT_EQ(entries[0].second, 2);
    EXPECT_EQ(log.count("Loading new shared bitmap"), 1);
    EXPECT_EQ(log.count("Loaded shared bitmap"), 1);
    EXPECT_EQ(log.count("Incremented shared bitmap"), 1);

    ovxBitmap::releaseShared(first);
    EXPECT_EQ(ovxBitmap::sharedEntries()[0].second, 1);
    ovxBitmap::releaseShared(second);   // the last use deletes it
    EXPECT_TRUE(ovxBitmap::sharedEntries().empty());
    EXPECT_EQ(log.count("Decremented shared bitmap"), 2);
    EXPECT_EQ(log.count("Deleted shared bitmap"), 1);
    // The bitmap is gone by now, so the pointer may be compared with the entries but not followed.
    ovxBitmap::releaseShared(second);   // a third release: unknown, nothing else happens
    EXPECT_EQ(log.count("Unknown shared bitmap"), 1);
}

TEST_F(BitmapCache, OtherSpellingsOfAPathAreOtherEntries)
{
    const wxString path = makeImage("face.png", 20);
    // Same file, other text: the cache does not resolve "/./", so the file is loaded twice and
    // needs two releases.
    const wxString dotted = wxString(m_folder) + "/./face.png";
    ovxBitmap* a = ovxBitmap::loadShared(path);
    ovxBitmap* b = ovxBitmap::loadShared(dotted);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(ovxBitmap::sharedEntries().size(), 2u);
    ovxBitmap::releaseShared(a);
    ovxBitmap::releaseShared(b);
}

TEST_F(BitmapCache, FilesThatDoNotLoadAreNeverEntered)
{
    ovxTraceCapture log;
    const wxString missing = wxString(m_folder) + "/missing.png";
    EXPECT_EQ(ovxBitmap::loadShared(missing), nullptr);
    EXPECT_EQ(ovxBitmap::loadShared(missing), nullptr);   // tried again each time
    EXPECT_EQ(log.count("Loading of shared bitmap failed"), 2);
    EXPECT_TRUE(ovxBitmap::sharedEntries().empty());
    const auto before = log.rows().size();
    ovxBitmap::releaseShared(nullptr);
    EXPECT_EQ(log.rows().size(), before);

    ovxBitmap notCached(2, 2);
    // This bitmap lives on the stack, so releaseShared must find a pointer among its entries
    // before it deletes anything.
    ovxBitmap::releaseShared(&notCached);   // logged, not deleted
    EXPECT_EQ(log.count("Unknown shared bitmap"), 1);
    EXPECT_TRUE(notCached.isReady());
}

TEST_F(BitmapCache, RemovingAMiddleEntryKeepsTheOrderOfTheRest)
{
    ovxBitmap* a = ovxBitmap::loadShared(makeImage("a.png", 1));
    ovxBitmap* b = ovxBitmap::loadShared(makeImage("b.png", 2));
    ovxBitmap* c = ovxBitmap::loadShared(makeImage("c.png", 3));
    ovxBitmap::releaseShared(b);
    const auto entries = ovxBitmap::sharedEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].first.EndsWith("a.png"));
    EXPECT_TRUE(entries[1].first.EndsWith("c.png"));
    // The pointer handed out earlier must still reach its own pixels after the entries have closed
    // up.
    EXPECT_EQ(px(*c, 0, 0).r, 3);
    ovxBitmap::releaseShared(a);
    ovxBitmap::releaseShared(c);
}

TEST_F(BitmapCache, AReleasedPathIsLoadedAgainAsANewEntry)
{
    const wxString path = makeImage("again.png", 5);
    ovxBitmap::releaseShared(ovxBitmap::loadShared(path));
    ovxTraceCapture log;
    ovxBitmap* again = ovxBitmap::loadShared(path);
    EXPECT_EQ(log.count("Loading new shared bitmap"), 1);
    ovxBitmap::releaseShared(again);
}

TEST_F(BitmapCache, TheHolderReleasesItsUseExactlyOnce)
{
    const wxString path = makeImage("held.png", 7);
    // This use stays open throughout, so the counts below are one plus whatever the holders own.
    ovxBitmap* kept = ovxBitmap::loadShared(path);
    {
        ovxSharedBitmapPtr holder(ovxBitmap::loadShared(path));
        ASSERT_TRUE(holder);
        EXPECT_EQ(holder.get(), kept);
        EXPECT_EQ(ovxBitmap::sharedEntries()[0].second, 2);
        // A move has to empty its source; otherwise two destructors would release one use and
        // delete the bitmap under kept.
        ovxSharedBitmapPtr moved(std::move(holder));
        EXPECT_FALSE(holder);
        ovxSharedBitmapPtr assigned;
        assigned = std::move(moved);
        EXPECT_EQ(ovxBitmap::sharedEntries()[0].second, 2);
    }
    EXPECT_EQ(ovxBitmap::sharedEntries()[0].second, 1);

    ovxSharedBitmapPtr replaced(ovxBitmap::loadShared(path));
    // The argument is loaded while the old use is still held, then reset drops held.png from 2
    // users to 1.
    replaced.reset(ovxBitmap::loadShared(makeImage("other.png", 8)));   // the first use goes back
    EXPECT_EQ(ovxBitmap::sharedEntries()[0].second, 1);
    replaced.releaseSharedBitmapPtr();
    replaced.releaseSharedBitmapPtr();   // a second call finds nothing to release
    EXPECT_EQ(ovxBitmap::sharedEntries().size(), 1u);

    ovxBitmap* member = kept;
    // The free function takes the variable by reference and nulls it, which makes the second call
    // harmless.
    releaseSharedBitmapPtr(member);
    EXPECT_EQ(member, nullptr);
    releaseSharedBitmapPtr(member);
    EXPECT_TRUE(ovxBitmap::sharedEntries().empty());
}
} // namespace
