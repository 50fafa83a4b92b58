// The speakers editor: the lists show the record's count and the speaker type index, both are
// written back whether "Done", the close box or Escape ends the dialog, a value the lists do not offer is
// kept, and the write happens inside the module's engine lock.

#include "tweakEditorTestSupport.h"

#include "TweakModuleSpeakers.h"
#include "speaker_model.h"

#include <wx/choice.h>

#include <cstring>

namespace
{
// Fixture for a dialog that edits two separate values, the speaker count inside the cabinet record
// and the type index beside it. The tests choose list entries, leave the dialog and then check
// both.
class SpeakersEditorTest : public TweakEditorTest
{
protected:
    // Holds both values in one object so that a single lock snapshot copies them together.
    struct Settings
    {
        cabinetBoxRecord cabinet{};
        std::int32_t type = 4;
    };
    // The sizes are there to be left alone: the dialog receives the whole cabinet record but may
    // change only its speaker count.
    static Settings settings(int count, int type)
    {
        Settings s;
        s.cabinet.height = 0.55f;
        s.cabinet.width = 0.4f;
        s.cabinet.depth = 0.22f;
        s.cabinet.speakerCount = count;
        s.type = type;
        return s;
    }
};

TEST_F(SpeakersEditorTest, ListsOfferTheSpeakersAndTheCounts)
{
    auto dialog = make<TweakModuleSpeakers>("Speakers");
    ASSERT_EQ(dialog->speakerTypeChoice->GetCount(), 9u);
    EXPECT_EQ(dialog->speakerTypeChoice->GetString(0), "None");
    EXPECT_EQ(dialog->speakerTypeChoice->GetString(4), "Heavenly Green 12\"");
    EXPECT_EQ(dialog->speakerTypeChoice->GetString(8), "Jensn Mod10-35 10\"");
    ASSERT_EQ(dialog->speakerCountChoice->GetCount(), 3u);
    const std::pair<const char*, int> counts[] = {{"1 speaker", 1}, {"2 speakers", 2}, {"4 speakers", 4}};
    for (unsigned i = 0; i < 3; ++i)
    {
        EXPECT_EQ(dialog->speakerCountChoice->GetString(i), counts[i].first);
        // The client data holds the count itself, cast to a pointer, and must not be dereferenced.
        // The position would not do as a count: entry 2 means 4 speakers.
        EXPECT_EQ(reinterpret_cast<wxIntPtr>(dialog->speakerCountChoice->GetClientData(i)), counts[i].second);
    }
}

TEST_F(SpeakersEditorTest, ShowsTheSettingsAndWritesTheChoicesBackHoweverItCloses)
{
    struct Case
    {
        const char* what;
        int count, type;                // in the module
        int shownCount, shownType;      // list positions shown (-1: none)
        int chooseCount, chooseType;    // positions chosen (-1: lists left alone)
        Closing closing;
        int storedCount, storedType;
    };
    // Types are stored as their list position, with "None" as 0, while counts go through the
    // client data, so choosing entries 2 and 7 stores 4 and 7. The two lists are written
    // independently: a count of 3 has no entry and stays, yet the type chosen beside it is stored,
    // and type 42 stays while the count becomes 4.
    const Case cases[] = {
        {"the defaults, untouched", 1, 4, 0, 4, -1, -1, Closing::Button, 1, 4},
        {"4 speakers of type 7", 1, 4, 0, 4, 2, 7, Closing::Button, 4, 7},
        {"\"None\" is type 0", 2, 3, 1, 3, 1, 0, Closing::Button, 2, 0},
        {"the close box keeps the choices", 4, 1, 2, 1, 1, 6, Closing::CloseBox, 2, 6},
        {"so does Escape", 1, 4, 0, 4, 2, 8, Closing::Escape, 4, 8},
        {"a count of 3 is kept", 3, 4, -1, 4, -1, 5, Closing::Button, 3, 5},
        {"a type beyond the list is kept", 2, 42, 1, -1, 2, -1, Closing::CloseBox, 4, 42},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Settings s = settings(c.count, c.type);
        auto dialog = make<TweakModuleSpeakers>("Speakers");
        // The dialog gets the addresses of both values and writes through them on closing, so the
        // settings have to outlive its run.
        dialog->setStruct(&s.cabinet, &s.type, nullptr);
        const int result = runModal<TweakModuleSpeakers>(*dialog, [&](TweakModuleSpeakers& d) {
            EXPECT_EQ(d.speakerCountChoice->GetSelection(), c.shownCount);
            EXPECT_EQ(d.speakerTypeChoice->GetSelection(), c.shownType);
            if (c.chooseCount >= 0)
                choose(d.speakerCountChoice, c.chooseCount);
            if (c.chooseType >= 0)
                choose(d.speakerTypeChoice, c.chooseType);
            // Picking changes nothing until the dialog closes.
            EXPECT_EQ(s.cabinet.speakerCount, c.count);
            EXPECT_EQ(s.type, c.type);
            close(d, c.closing, TweakModuleSpeakers::kDoneId);
        });
        EXPECT_EQ(result, resultOf(c.closing));
        EXPECT_EQ(s.cabinet.speakerCount, c.storedCount);
        EXPECT_EQ(s.type, c.storedType);
        // The sizes belong to the cabinet size editor.
        EXPECT_EQ(s.cabinet.height, 0.55f);
        EXPECT_EQ(s.cabinet.depth, 0.22f);
    }
}

TEST_F(SpeakersEditorTest, WritesInsideTheModulesEngineLock)
{
    Settings s = settings(1, 4);
    LockWatchModule<Settings> module(engine(), &s);
    auto dialog = make<TweakModuleSpeakers>("Speakers");
    dialog->setStruct(&s.cabinet, &s.type, &module);
    // Only the locking done on closing is of interest, so earlier snapshots are dropped.
    module.atLock.clear();
    module.atUnlock.clear();
    runModal<TweakModuleSpeakers>(*dialog, [&](TweakModuleSpeakers& d) {
        choose(d.speakerCountChoice, 2);
        choose(d.speakerTypeChoice, 7);
        press(d, TweakModuleSpeakers::kDoneId);
    });
    EXPECT_EQ(module.depth, 0);
    // A single lock has to cover both values. Two locks, one for each, would let the engine run
    // between them with the new count and the old type.
    ASSERT_EQ(module.atLock.size(), 1u);
    ASSERT_EQ(module.atUnlock.size(), 1u);
    // The old pair, 1 and 4, is still in place when the lock is taken; the new pair, 4 and 7, is
    // complete when it is released.
    EXPECT_EQ(module.atLock[0].cabinet.speakerCount, 1);
    EXPECT_EQ(module.atLock[0].type, 4);
    EXPECT_EQ(module.atUnlock[0].cabinet.speakerCount, 4);
    EXPECT_EQ(module.atUnlock[0].type, 7);
}
}   // namespace
