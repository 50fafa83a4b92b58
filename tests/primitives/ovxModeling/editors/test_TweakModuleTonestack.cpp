// The tone-stack editor: the thirty models listed by name with their ids, the record's model
// selected, the choice stored on "Done" and on the close box (not before), an id without a row kept,
// the tone-stack tool's attach operation, and the module's sound after a choice on its board.

#include "tweakEditorTestSupport.h"

#include "TweakModuleTonestack.h"
#include "ovxcTonestack.h"

#include <wx/choice.h>

namespace
{
// Fixture for tests that tie three things together: a model's name, its row in the list and the id
// kept in the record. Rows and ids differ, so choices are made by name and checked by id.
class TonestackEditorTest : public TweakEditorTest
{
protected:
    // The search is case-sensitive and gives wxNOT_FOUND for a name that is not listed.
    static int entryOf(wxChoice* list, const char* name) { return list->FindString(name, true); }
};

TEST_F(TonestackEditorTest, ListsTheModelsAndSelectsTheRecords)
{
    const struct
    {
        std::int32_t id;
        int entry;  // wxNOT_FOUND: none
    } cases[] = {{27, 26}, {9, 0}, {0, 1}, {22, 21}, {21, wxNOT_FOUND}, {31, wxNOT_FOUND}, {-1, wxNOT_FOUND}};
    // The selection has to go through the id: id 9 is at row 0 and id 0 at row 1. Ids 21, 31 and
    // -1 have no row, so nothing is selected, and opening leaves them in the record.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        ovxcTonestackRecord record{};
        record.typeId = c.id;
        auto dialog = make<TweakModuleTonestack>("Tonestack");
        dialog->set(&record);
        ASSERT_EQ(dialog->modelChoice->GetCount(), 30u);
        EXPECT_EQ(dialog->modelChoice->GetSelection(), c.entry);
        EXPECT_EQ(dialog->modelChoice->GetString(5), "Durnvale \"Cobalt\"");
        EXPECT_EQ(record.typeId, c.id);
    }
}

TEST_F(TonestackEditorTest, TheChoiceIsStoredWhenTheDialogIsLeft)
{
    const struct
    {
        const char* what;
        std::int32_t before;
        const char* choice;  // null: no choice
        Closing how;
        std::int32_t after;
    } cases[] = {
        {"British by Done", 27, "British", Closing::Button, 0},
        {"Iron Vane (Clean) by Done", 0, "Velkor Iron Vane (Clean)", Closing::Button, 22},
        {"the close box stores too", 0, "Ostrel W15", Closing::CloseBox, 27},
        {"Escape stores too", 0, "Wren", Closing::Escape, 8},
        {"no choice keeps an id without a row", 21, nullptr, Closing::Button, 21},
        {"unchanged writes the same id", 12, nullptr, Closing::Button, 12},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ovxcTonestackRecord record{};
        record.typeId = c.before;
        auto dialog = make<TweakModuleTonestack>("Tonestack");
        dialog->set(&record);
        const int result = runModal<TweakModuleTonestack>(*dialog, [&](TweakModuleTonestack& d) {
            // A null choice leaves the list as it opened. For id 21 that means no selection, and
            // closing must then keep 21 rather than store a row that was not chosen.
            if (c.choice)
                choose(d.modelChoice, entryOf(d.modelChoice, c.choice));
            EXPECT_EQ(record.typeId, c.before) << "stored before the dialog was left";
            close(d, c.how, TweakModuleTonestack::kDoneId);
        });
        EXPECT_EQ(result, resultOf(c.how));
        EXPECT_EQ(record.typeId, c.after);
    }
}

TEST_F(TonestackEditorTest, TheToneStackToolsAttachOperationHandsItsRecord)
{
    ovxModulePanel* panel = insertModulePanel("utl_tonestack");
    ASSERT_NE(panel, nullptr);
    auto dialog = make<TweakModuleTonestack>("Tonestack");
    panel->moduleCore()->attachTonestackEditor(dialog.get());
    auto board = boardOf(panel);
    // Compares addresses, not contents: the attached editor must work on the very record that the
    // board's page offers, as edits to a copy would not reach the module.
    EXPECT_EQ(dialog->tonestackRecord, board->pages()[pageOf(*board, OVX_TWEAK_TONESTACK)].tonestackRecord);
    EXPECT_NE(dialog->modelChoice->GetSelection(), wxNOT_FOUND);
}

TEST_F(TonestackEditorTest, AChoiceOnTheBoardChangesTheModulesSound)
{
    ovxModulePanel* panel = insertModulePanel("utl_tonestack");
    ASSERT_NE(panel, nullptr);
    Sn_miscCoreAccess* module = panel->moduleCore();
    auto board = boardOf(panel);
    const int page = pageOf(*board, OVX_TWEAK_TONESTACK);
    ovxcTonestackRecord* record = board->pages()[page].tonestackRecord;
    // Rendered before the page is opened, as the reference for the sound after the choice.
    const std::vector<float> before = render(module);
    const std::int32_t was = record->typeId;
    // Picks a model other than the current one, so that the choice is a real change: id 11 moves
    // to "British", id 0, and any other id moves to "Velkor Torrent", id 11.
    const char* other = was == 11 ? "British" : "Velkor Torrent";
    openPage<TweakModuleTonestack>(*board, page, [&](TweakModuleTonestack& e) {
        EXPECT_EQ(e.GetTitle(), "Tonestack");
        choose(e.modelChoice, e.modelChoice->FindString(other, true));
        press(e, TweakModuleTonestack::kDoneId);
    });
    EXPECT_EQ(record->typeId, was == 11 ? 0 : 11);
    // A changed id alone would not prove that the module uses it, so the same module is rendered
    // again and has to differ audibly from the reference.
    EXPECT_GT(rmsDifference(before, render(module)), 1e-3);
}
}  // namespace
