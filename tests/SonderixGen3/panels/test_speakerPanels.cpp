// The speaker model's panel with its three editors, in both engine builds: each button opens its
// editor bound to the module's records; whatever the editor wrote (and however it was closed) is
// taken over by one new preparation of the module and shown on the buttons.

#include "ovxEditorTestSupport.h"

#include "TweakModuleCabinetBox.h"
#include "TweakModuleMiking.h"
#include "TweakModuleSpeakers.h"
#include "ovxControl.h"
#include "ovxSlider.h"
#include "ovxTraceCapture.h"
#include "speaker_01.h"
#include "speaker_01_gui.h"

#include <wx/choice.h>

#include <cstring>

namespace
{
// Fixture that runs each test twice, once per value of the bool parameter, on one speaker module
// with its panel in slot 0. SetUp leaves the module active, openWith plays a user's visit to an
// editor, and a trace log opened beforehand lets preparations() count what that visit caused.
class SpeakerPanelTest : public ovxEditorTest, public ::testing::WithParamInterface<bool>
{
protected:
    // The parameter enters the run here, as the qualitymode line; the other two lines are the same
    // in both runs.
    std::string options() const override
    {
        return std::string("unit_height = 8\r\nauto select cabs = false\r\nqualitymode = ") +
               (GetParam() ? "true" : "false") + "\r\n";
    }
    // The whole suite runs beside us: wait generously (the conditions end the wait at once).
    static bool runUntil(const std::function<bool()>& condition, int milliseconds = 10000)
    {
        // The qualified name matters: a plain runUntil would find this function again and recurse
        // without end.
        return ovxEditorTest::runUntil(condition, milliseconds);
    }

    void SetUp() override
    {
        ovxEditorTest::SetUp();
        // A fatal failure or skip in the base only returns from the base's SetUp, so it must be
        // asked for here before the engine is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        engine()->insertModuleLast(stockIndex("speaker_01"));
        // Polled until the panel exists, hence the null test before isSetUp().
        ASSERT_TRUE(runUntil([&] { return panelOf(0) && panelOf(0)->isSetUp(); }));
        flush();
        m_panel = dynamic_cast<speaker_01_gui*>(panelOf(0));
        ASSERT_NE(m_panel, nullptr);
        m_core = m_panel->moduleCore();
        // The button is a toggle: clicking it on an active module would switch the module off, so
        // it is clicked only when needed.
        if (!m_core->isActive() && m_panel->enableButton())
            click(m_panel->enableButton());
        ASSERT_TRUE(runUntil([&] { return m_core->isActive(); }));
    }

    // Returns the module's live block, not a copy, so a later call sees what an editor has written
    // since. Needs a module: once m_core has been reset to null it must not be called.
    speaker01PresetBlock& block() const
    {
        // The pointer cast gives null when the module is the other build; the reference cast below
        // then throws std::bad_cast if it is neither, so a wrong type can't go unnoticed.
        if (auto* m = dynamic_cast<speaker_01<float, 0>*>(m_core))
            return m->editableBlock();
        return dynamic_cast<speaker_01<double, 1>&>(*m_core).editableBlock();
    }
    // Null when the panel has no window of that XRC name or the window isn't an ovxControl.
    // openWith checks for this; the tests that read a tip or type directly rely on the button
    // being there.
    ovxControl* button(const char* name) const
    {
        return dynamic_cast<ovxControl*>(m_panel->FindWindow(wxXmlResource::GetXRCID(name)));
    }
    static int preparations(const ovxTraceCapture& log)
    {
        int n = 0;
        // && binds tighter than +=, so each row adds 1 if it holds all three texts and 0
        // otherwise.
        for (const std::string& row : log.rows())
            n += row.find("Entering scope") != std::string::npos && row.find("speaker_01") != std::string::npos &&
                 row.find("::OnPrepare") != std::string::npos;
        return n;
    }
    // Clicks the button with the editor's action in its modal loop; the action ends the dialog.
    template <typename tEDITOR>
    void openWith(const char* buttonName, const wxString& title, const std::function<void(tEDITOR&)>& action)
    {
        // The driver must exist before the click, because the click returns only after the modal
        // dialog has ended; the lambda runs in between, inside the dialog's loop.
        ModalDriver driver([&](wxDialog* shown) {
            auto* dialog = as<tEDITOR>(shown);
            EXPECT_NE(dialog, nullptr) << "another dialog opened";
            EXPECT_EQ(shown->GetTitle(), title);
            EXPECT_EQ(shown->GetParent(), m_panel);
            // On the editor's stack of modal windows while it is open: the rack is held still.
            EXPECT_EQ(editor()->modalStackSize(), 1u);
            // The checks above are EXPECTs, so a wrong dialog still gets as far as EndModal
            // instead of leaving the click stuck in its loop.
            if (dialog)
                action(*dialog);
            // An action that pressed Done or closed the dialog has already ended the loop, and
            // EndModal may only be called on a dialog that is still modal.
            if (shown->IsModal())
                shown->EndModal(wxID_CANCEL);
        });
        ASSERT_NE(button(buttonName), nullptr);
        click(button(buttonName));
        // Zero here means no dialog came up and the action, with all its checks, never ran.
        EXPECT_EQ(driver.handled, 1);
        EXPECT_EQ(editor()->modalStackSize(), 0u);
    }
    // Hands the button's event over synchronously, without the pointer; as a command event it
    // travels up from the button to the dialog. If the id is missing, the failure returns from
    // here only, and openWith then ends the dialog.
    static void press(wxDialog& dialog, int id)
    {
        wxWindow* b = dialog.FindWindow(id);
        ASSERT_NE(b, nullptr);
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(b);
        b->ProcessWindowEvent(event);
    }

    // Neither pointer owns its object. Both turn null together when a test has deleted the module.
    speaker_01_gui* m_panel = nullptr;
    Sn_miscCoreAccess* m_core = nullptr;
};

TEST_P(SpeakerPanelTest, TheCabinetEditorSetsTheBoxAndTheTipShowsIt)
{
    ovxTraceCapture log;
    openWith<TweakModuleCabinetBox>("IDS_CABINET", "Cabinet dimensions", [&](TweakModuleCabinetBox& d) {
        // The module's box of 0.4 m x 0.55 m x 0.22 m, in inches.
        EXPECT_FLOAT_EQ(d.widthSlider->getValue(), 15.625f);
        // The sliders count 39.0625 inches to the metre, that is 2.56 cm to the inch: 0.4 *
        // 39.0625 = 15.625 and 0.55 * 39.0625 = 21.484375. With 2.54 cm the first would be about
        // 15.748 and the check would fail.
        EXPECT_FLOAT_EQ(d.heightSlider->getValue(), 21.484375f);
        EXPECT_FLOAT_EQ(d.depthSlider->getValue(), 8.59375f);
        // 50 cm x 60 cm x 30 cm.
        d.widthSlider->setValue(19.53125f);
        d.heightSlider->setValue(23.4375f);
        d.depthSlider->setValue(11.71875f);
        press(d, TweakModuleCabinetBox::kDoneId);
    });
    // Back in metres by the same factor: 19.53125 / 39.0625 = 0.5.
    EXPECT_FLOAT_EQ(block().cabinet.width, 0.5f);
    EXPECT_FLOAT_EQ(block().cabinet.height, 0.6f);
    EXPECT_FLOAT_EQ(block().cabinet.depth, 0.3f);
    // Three sliders moved, yet one preparation: the changes are taken over together when the
    // editor closes.
    EXPECT_EQ(preparations(log), 1);
    EXPECT_TRUE(m_core->isActive());
    const wxString tip = button("IDS_CABINET")->toolTipFormat;
    // The tip rounds to one decimal, so 19.53125 reads 19.5 and 23.4375 reads 23.4.
    for (const char* shown : {"Width: 19.5\"", "Height: 23.4\"", "Depth: 11.7\""})
        EXPECT_NE(tip.Find(shown), wxNOT_FOUND) << tip;
}

TEST_P(SpeakerPanelTest, TheSpeakersEditorSetsCountAndTypeAndTheButtonShowsTheCount)
{
    struct Case
    {
        int countPosition, type;
        bool done;
        int count, buttonType;
    };
    // Positions 0, 1 and 2 stand for 1, 2 and 4 speakers, and the button's type is 31 plus the
    // position: position 2 gives count 4 and type 33. The rounds share one module, so each starts
    // from the settings the round before left.
    const Case cases[] = {{2, 7, true, 4, 33}, {1, 0, false, 2, 32}, {0, 4, true, 1, 31}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "count position " << c.countPosition << (c.done ? ", Done" : ", close box"));
        ovxTraceCapture log;
        openWith<TweakModuleSpeakers>("IDS_SPEAKERS", "Speakers", [&](TweakModuleSpeakers& d) {
            // The module's settings are shown.
            EXPECT_EQ(d.record, &block().cabinet);
            // Read before the new selection is made; in the second round this is the 7 written by
            // the first.
            EXPECT_EQ(d.speakerTypeChoice->GetSelection(), block().speaker.type);
            d.speakerCountChoice->SetSelection(c.countPosition);
            d.speakerTypeChoice->SetSelection(c.type);
            // Both branches of ?: must be void: press() is, while Close() returns a bool and needs
            // the cast.
            c.done ? press(d, TweakModuleSpeakers::kDoneId) : (void)d.Close();
        });
        EXPECT_EQ(block().cabinet.speakerCount, c.count);
        EXPECT_EQ(block().speaker.type, c.type);
        EXPECT_EQ(button("IDS_SPEAKERS")->type, c.buttonType);
        EXPECT_EQ(preparations(log), 1);
    }
}

TEST_P(SpeakerPanelTest, TheMicrophoneEditorSetsTheMicrophoneAndTheButtonShowsIt)
{
    struct Case
    {
        // Entry 0 is None; any other entry picks the model one below it, so 14 gives model 13. The
        // button's type is 40 plus the entry: 14 gives 54. The None case has to stay first, since
        // its expected model 1 is the one the new module starts with.
        int entry;
        bool apply;
        int on, model, buttonType;
    };
    // None keeps the model; KMX84 is model 13; model 5 through the close box.
    const Case cases[] = {{0, true, 0, 1, 40}, {14, true, 1, 13, 54}, {6, false, 1, 5, 46}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "entry " << c.entry << (c.apply ? ", Apply" : ", close box"));
        ovxTraceCapture log;
        openWith<TweakModuleMiking>("IDS_MICROPHONE", "Microphone", [&](TweakModuleMiking& d) {
            EXPECT_EQ(d.record, &block().microphone);
            d.modelChoice->SetSelection(c.entry);
            // Slider and record use different scales: 2.5 here is expected as 0.5 in the record,
            // with None selected too.
            d.distanceSlider->setValue(2.5f);
            c.apply ? press(d, TweakModuleMiking::kApplyId) : (void)d.Close();
        });
        EXPECT_EQ(block().microphone.on, c.on);
        EXPECT_EQ(block().microphone.model, c.model);
        EXPECT_FLOAT_EQ(block().microphone.distance, 0.5f);
        EXPECT_EQ(button("IDS_MICROPHONE")->type, c.buttonType);
        EXPECT_EQ(preparations(log), 1);
    }
}

TEST_P(SpeakerPanelTest, ClosingAnEditorUnchangedPreparesOnceAndKeepsTheModel)
{
    const char* const buttons[] = {"IDS_CABINET", "IDS_SPEAKERS", "IDS_MICROPHONE"};
    for (const char* name : buttons)
    {
        SCOPED_TRACE(name);
        speaker01PresetBlock before;
        // A byte copy, so that the memcmp below compares like with like, padding included.
        std::memcpy(&before, &block(), sizeof before);
        ovxTraceCapture log;
        // Comparing the pointers is enough, as name is itself taken from buttons.
        openWith<wxDialog>(name, name == buttons[0] ? "Cabinet dimensions" : name == buttons[1] ? "Speakers" : "Microphone",
                           [](wxDialog& d) { d.Close(); });
        EXPECT_EQ(preparations(log), 1);
        EXPECT_EQ(std::memcmp(&before, &block(), sizeof before), 0);
        EXPECT_TRUE(m_core->isActive());
    }
}

// A program change can take the module away while its editor is open: the editor's result then
// goes nowhere and nothing is prepared, and the panel goes once the editor has closed.
TEST_P(SpeakerPanelTest, AModuleThatLeftWhileItsEditorWasOpenIsNotTouched)
{
    const std::pair<const char*, int> editors[] = {{"IDS_CABINET", TweakModuleCabinetBox::kDoneId},
                                                   {"IDS_SPEAKERS", TweakModuleSpeakers::kDoneId},
                                                   {"IDS_MICROPHONE", TweakModuleMiking::kApplyId}};
    for (const auto& [name, closeButton] : editors)
    {
        SCOPED_TRACE(name);
        // True from the second round on: each round deletes its module and clears both pointers,
        // so the next needs a new one.
        if (!m_panel)
        {
            engine()->insertModuleLast(stockIndex("speaker_01"));
            ASSERT_TRUE(runUntil([&] { return panelOf(0) && panelOf(0)->isSetUp() && panelOf(0)->IsShown(); }));
            m_panel = dynamic_cast<speaker_01_gui*>(panelOf(0));
            ASSERT_NE(m_panel, nullptr);
            m_core = m_panel->moduleCore();
        }
        ovxTraceCapture log;
        // The names are compared as text here, through wxString. The id is copied into the lambda
        // under a new name because [&] can't capture a structured binding before C++20.
        openWith<wxDialog>(name, wxGetTranslation(wxString(name) == "IDS_CABINET"    ? "Cabinet dimensions"
                                                  : wxString(name) == "IDS_SPEAKERS" ? "Speakers"
                                                                                     : "Microphone"),
                           [&, button = closeButton](wxDialog& d) {
                               // From here until the reset below m_core points to a deleted module
                               // and must not be followed. The panel outlives it while the dialog
                               // is open, so m_panel can still be asked for its core.
                               engine()->deleteModule(m_core);
                               EXPECT_EQ(engine()->getModuleCount(), 0);
                               EXPECT_EQ(m_panel->moduleCore(), nullptr);
                               press(d, button);
                           });
        EXPECT_EQ(preparations(log), 0);
        m_panel = nullptr;
        m_core = nullptr;
        // The panel goes once no dialog is open.
        EXPECT_TRUE(runUntil([&] { return panelOf(0) == nullptr; }));
        flush();
    }
}

TEST_P(SpeakerPanelTest, TheButtonsFollowTheModulesState)
{
    for (const char* name : {"IDS_CABINET", "IDS_SPEAKERS", "IDS_MICROPHONE"})
        EXPECT_TRUE(button(name)->IsEnabled()) << name;
    // SetUp left the module active, so this click switches it off.
    click(m_panel->enableButton());
    ASSERT_TRUE(runUntil([&] { return !m_core->isActive(); }));
    for (const char* name : {"IDS_CABINET", "IDS_SPEAKERS", "IDS_MICROPHONE"})
        EXPECT_FALSE(button(name)->IsEnabled()) << name;
}

// The module binds its records to the editor it is asked for, and leaves any other window alone.
TEST_P(SpeakerPanelTest, AttachBindsOnlyTheEditorItIsAskedFor)
{
    // The three editors are never shown; they live on the stack and are destroyed before their
    // parent panel, which therefore doesn't delete them.
    TweakModuleCabinetBox cabinet(m_panel, wxID_ANY, "c", wxDefaultPosition, wxSize(400, 300), wxDEFAULT_DIALOG_STYLE);
    TweakModuleSpeakers speakers(m_panel, wxID_ANY, "s", wxDefaultPosition, wxSize(400, 300), wxDEFAULT_DIALOG_STYLE);
    TweakModuleMiking miking(m_panel, wxID_ANY, "m", wxDefaultPosition, wxSize(400, 300), wxDEFAULT_DIALOG_STYLE);
    wxDialog plain(m_panel, wxID_ANY, "plain");
    // The casts give both entries one type, without which the list's type couldn't be deduced.
    for (wxWindow* other : {static_cast<wxWindow*>(&plain), static_cast<wxWindow*>(nullptr)})
    {
        m_core->attachCabinetBoxEditor(other);
        m_core->attachSpeakersEditor(other);
        m_core->attachMikingEditor(other);
    }
    // Each editor goes to a function meant for another, so a binding made without checking the
    // window's type would show as a record that is no longer null.
    m_core->attachCabinetBoxEditor(&speakers);
    m_core->attachSpeakersEditor(&miking);
    m_core->attachMikingEditor(&cabinet);
    EXPECT_EQ(cabinet.record, nullptr);
    EXPECT_EQ(speakers.record, nullptr);
    EXPECT_EQ(miking.record, nullptr);
    m_core->attachCabinetBoxEditor(&cabinet);
    m_core->attachSpeakersEditor(&speakers);
    m_core->attachMikingEditor(&miking);
    EXPECT_EQ(cabinet.record, &block().cabinet);
    // The same record as the cabinet editor's, because the speaker count is kept with the cabinet;
    // the type lies in another part of the block and so has its own pointer.
    EXPECT_EQ(speakers.record, &block().cabinet);
    EXPECT_EQ(speakers.speakerType, &block().speaker.type.value);
    EXPECT_EQ(miking.record, &block().microphone);
}

// Bool() yields false and true; the names end up in the test names, as in
// Builds/SpeakerPanelTest.TheButtonsFollowTheModulesState/quality.
INSTANTIATE_TEST_SUITE_P(Builds, SpeakerPanelTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "quality" : "realtime"; });
}   // namespace
