// The options dialog: what it shows of "options.ini", what "Done" writes back (and only "Done"),
// the automation box under the host-automation flag, and the check that the file took the values.

#include "ovxEditorTestSupport.h"

#include "ovxSkinText.h"
#include "ovxSlider.h"
#include "ovxTextFile.h"
#include "ovxToneStackNames.h"
#include "snd3options.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
enum
{
    ID_AUTO_STRETCH = 10136,
    ID_AUTOMATION = 10141,
    ID_LOG = 10010,
    ID_CABINET = 10007,
    ID_REAL_TIME = 10008,
    ID_MIX_DOWN = 10009,
    ID_DONE = 10134,
};

class OptionsTest : public ovxEditorTest
{
protected:
    void TearDown() override
    {
        setHostAutomationAllowed(true);
        ovxEditorTest::TearDown();
    }
    // Replaces "options.ini" with these lines.
    void options(const std::string& lines) { writeFile("options.ini", "[options]\r\n" + lines); }
    // A key's text as the file holds it now ("" when absent).
    wxString stored(const char* key)
    {
        ovxTextFile* file = engine()->openOptionsFile(false);
        const wxString value = engine()->readOption(file, key, wxString());
        engine()->closeOptionsFile(file);
        return value;
    }
    // The dialog opened by the header's options button; the action runs while it is modal.
    void throughTheHeader(const std::function<void(Snd3options&)>& action)
    {
        ModalDriver driver([&](wxDialog* dialog) {
            auto* options = as<Snd3options>(dialog);
            ASSERT_NE(options, nullptr);
            action(*options);
            if (options->IsModal())
                options->EndModal(wxID_CANCEL);
        });
        command(header(), wxEVT_BUTTON, "IDS_OPTIONS");
        EXPECT_EQ(driver.handled, 1);
    }
    static void tick(Snd3options& dialog, wxCheckBox* box, bool value)
    {
        box->SetValue(value);
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetInt(value);
        event.SetEventObject(box);
        dialog.GetEventHandler()->ProcessEvent(event);
    }
    static void select(Snd3options& dialog, wxRadioButton* button)
    {
        button->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON, button->GetId());
        event.SetEventObject(button);
        dialog.GetEventHandler()->ProcessEvent(event);
    }
    static void done(Snd3options& dialog)
    {
        wxCommandEvent event(wxEVT_BUTTON, ID_DONE);
        dialog.GetEventHandler()->ProcessEvent(event);
    }
};
}  // namespace

TEST_F(OptionsTest, TheHeightShownAndWrittenBackIsKeptWithinTheSlidersRange)
{
    const struct
    {
        const char* file;
        bool autoStretch;
        float slider;
        const char* written;
    } cases[] = {
        {"", true, 8.0f, "0"},
        {"unit_height = 0\r\n", true, 8.0f, "0"},
        {"unit_height = 12\r\n", false, 12.0f, "12"},
        {"unit_height = 50\r\n", false, 16.0f, "16"},
        {"unit_height = 1\r\n", false, 2.0f, "2"},
    };
    for (const auto& c : cases)
    {
        options(c.file);
        throughTheHeader([&](Snd3options& dialog) {
            EXPECT_EQ(dialog.m_pAutoStretch->GetValue(), c.autoStretch) << c.file;
            EXPECT_EQ(dialog.m_pModuleHeight->IsEnabled(), !c.autoStretch) << c.file;
            EXPECT_FLOAT_EQ(dialog.m_pModuleHeight->getValue(), c.slider) << c.file;
            EXPECT_EQ(editor()->modalStackSize(), 1u);
            done(dialog);
        });
        EXPECT_EQ(stored("unit_height"), c.written) << c.file;
        EXPECT_EQ(editor()->modalStackSize(), 0u);
    }
}

TEST_F(OptionsTest, TheAutoStretchBoxHandsTheHeightToTheSliderAndBack)
{
    options("");
    throughTheHeader([&](Snd3options& dialog) {
        tick(dialog, dialog.m_pAutoStretch, false);
        EXPECT_EQ(dialog.m_iUnitHeight, 8);
        EXPECT_TRUE(dialog.m_pModuleHeight->IsEnabled());
        dialog.m_pModuleHeight->setValue(11.6f);
        tick(dialog, dialog.m_pAutoStretch, true);
        EXPECT_EQ(dialog.m_iUnitHeight, 0);
        EXPECT_FALSE(dialog.m_pModuleHeight->IsEnabled());
        tick(dialog, dialog.m_pAutoStretch, false);
        EXPECT_EQ(dialog.m_iUnitHeight, 11);   // the slider's whole number, rounded down
        done(dialog);
    });
    EXPECT_EQ(stored("unit_height"), "11");
}

// The module height is a whole number of units: the slider let go anywhere along its travel shows
// the height that "Done" then writes, the whole number it stands on (rounded down), from 2 at its
// left end to 16 at its right end, also when Ctrl held lets it past its end.
TEST_F(OptionsTest, TheHeightTheSliderShowsIsTheHeightDoneWrites)
{
    // A quarter and three quarters into each unit of the travel, and past both ends.
    std::vector<float> places = {-0.2f, 1.2f};
    for (int unit = 0; unit < 14; ++unit)
        for (const float into : {0.25f, 0.75f})
            places.push_back((static_cast<float>(unit) + into) / 14.0f);
    for (const float p : places)
        for (const bool ctrl : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "let go at " << p << " of the travel" << (ctrl ? ", Ctrl held" : ""));
            options("unit_height = 8\r\n");
            wxString shown;
            float letGo = 0.0f;
            throughTheHeader([&](Snd3options& dialog) {
                ovxSlider* slider = dialog.m_pModuleHeight;
                const auto previous = ovxControl::setKeyQuery([ctrl](int key) { return ctrl && key == WXK_CONTROL; });
                // Where the pointer let go, on the travel of the moment (Ctrl held: 2 .. 17).
                letGo = slider->denormalize(dragSlider(slider, p));
                ovxControl::setKeyQuery(previous);
                shown = ovxFormatValueText(slider->valueFormat, slider->value, slider->unit);
                done(dialog);
            });
            const int expected = std::clamp(static_cast<int>(std::floor(letGo)), 2, 16);
            EXPECT_EQ(stored("unit_height"), wxString::Format("%d", expected));
            EXPECT_EQ(shown, wxString::Format("%d", expected));
        }
}

TEST_F(OptionsTest, DoneWritesEveryFlagInItsOwnFormAndTheCloseBoxWritesNothing)
{
    options("unit_height = 6\r\nqualitymode = false\r\n");
    throughTheHeader([&](Snd3options& dialog) {
        EXPECT_TRUE(dialog.m_pAutomation->GetValue());
        EXPECT_TRUE(dialog.m_pDefaultCabinet->GetValue());
        EXPECT_TRUE(dialog.m_pRealTime->GetValue());
        EXPECT_FALSE(dialog.m_pMixDown->GetValue());
        EXPECT_FALSE(dialog.m_pLogFile->GetValue());
        tick(dialog, dialog.m_pDefaultCabinet, false);
        tick(dialog, dialog.m_pAutomation, false);
        select(dialog, dialog.m_pMixDown);
        EXPECT_TRUE(dialog.m_bQualityMode);
        EXPECT_FALSE(dialog.m_pRealTime->GetValue());
        done(dialog);
    });
    EXPECT_EQ(stored("unit_height"), "6");
    EXPECT_EQ(stored("enable automation"), "0");
    EXPECT_EQ(stored("auto select cabs"), "false");
    EXPECT_EQ(stored("qualitymode"), "true");
    EXPECT_EQ(stored("log once"), "false");
    EXPECT_EQ(boxes().count(), 0u);

    // Changed, then closed with the close box: the file keeps what it had.
    throughTheHeader([&](Snd3options& dialog) {
        EXPECT_TRUE(dialog.m_pMixDown->GetValue());
        select(dialog, dialog.m_pRealTime);
        tick(dialog, dialog.m_pDefaultCabinet, true);
        dialog.Close();
    });
    EXPECT_EQ(stored("qualitymode"), "true");
    EXPECT_EQ(stored("auto select cabs"), "false");
}

TEST_F(OptionsTest, WithoutHostAutomationTheBoxIsOffButTheStoredValueStays)
{
    options("unit_height = 4\r\nenable automation = 1\r\n");
    setHostAutomationAllowed(false);
    throughTheHeader([&](Snd3options& dialog) {
        EXPECT_FALSE(dialog.m_pAutomation->IsEnabled());
        EXPECT_FALSE(dialog.m_pAutomation->GetValue());
        EXPECT_EQ(dialog.m_pAutomation->GetToolTipText(), "Automation is disabled.");
        done(dialog);
    });
    EXPECT_EQ(stored("enable automation"), "1");
}

TEST_F(OptionsTest, TheSessionLogIsAnnouncedWithItsPathAndAFileThatDidNotTakeItIsReported)
{
    options("unit_height = 4\r\n");
    throughTheHeader([&](Snd3options& dialog) {
        tick(dialog, dialog.m_pLogFile, true);
        done(dialog);
    });
    EXPECT_EQ(stored("log once"), "true");
    ASSERT_EQ(boxes().count(), 1u);
    EXPECT_EQ(boxes().boxes()[0].flags & wxICON_INFORMATION, wxICON_INFORMATION);
    EXPECT_NE(boxes().boxes()[0].text.find(std::string(installation().utf8_str()) + "/Session.htm"), std::string::npos)
        << boxes().boxes()[0].text;

    // The options file replaced by a folder after the dialog read it: nothing can be written.
    boxes().clear();
    throughTheHeader([&](Snd3options& dialog) {
        wxRemoveFile(file("options.ini"));
        wxMkdir(file("options.ini"));
        tick(dialog, dialog.m_pLogFile, true);
        done(dialog);
    });
    ASSERT_EQ(boxes().count(), 1u);
    EXPECT_EQ(boxes().boxes()[0].flags & wxICON_HAND, wxICON_HAND);
    EXPECT_NE(boxes().boxes()[0].text.find("Could not properly save the options.ini file!"), std::string::npos);
    wxRmdir(file("options.ini"));
}

TEST_F(OptionsTest, ADialogWithoutAnEditorParentIsShownUnregistered)
{
    Snd3options dialog(nullptr, 10133, "Options...", wxDefaultPosition, wxSize(400, 300), wxDEFAULT_DIALOG_STYLE);
    dialog.setPlugin(engine());
    EXPECT_EQ(editor()->modalStackSize(), 0u);
    EXPECT_EQ(dialog.GetName(), "dialog");
    EXPECT_EQ(dialog.GetClassInfo()->GetClassName(), wxString("Snd3options"));
}

TEST_F(OptionsTest, DoneKeepsWhatAnotherInstanceSavedWhileTheDialogWasOpenUnlessTheUserChangedIt)
{
    // Another instance (a plug-in in another host, the standalone program) saves its options while
    // this dialog is open; the user here then changes one option and presses "Done".
    const std::string before = "unit_height = 6\r\nenable automation = 1\r\nauto select cabs = true\r\n"
                               "qualitymode = false\r\nlog once = false\r\n";
    const struct
    {
        const char* other;          // what the other instance saved
        const char* userChanges;    // the one option the user changes here
        const char* unitHeight;     // the file after "Done"
        const char* automation;
        const char* cabs;
        const char* quality;
        const char* logOnce;
    } cases[] = {
        {"unit_height = 9\r\nenable automation = 0\r\nauto select cabs = true\r\nqualitymode = true\r\n"
         "log once = false\r\n",
         "cabs", "9", "0", "false", "true", "false"},
        {"unit_height = 0\r\nenable automation = 1\r\nauto select cabs = false\r\nqualitymode = false\r\n"
         "log once = false\r\n",
         "quality", "0", "1", "false", "true", "false"},
        // Both changed the height: the user's "Done" comes last and stands.
        {"unit_height = 9\r\nenable automation = 1\r\nauto select cabs = true\r\nqualitymode = true\r\n"
         "log once = false\r\n",
         "height", "12", "1", "true", "true", "false"},
    };
    for (const auto& c : cases)
    {
        options(before);
        throughTheHeader([&](Snd3options& dialog) {
            options(c.other);
            const std::string change = c.userChanges;
            if (change == "cabs")
                tick(dialog, dialog.m_pDefaultCabinet, false);
            else if (change == "quality")
                select(dialog, dialog.m_pMixDown);
            else if (change == "height")
                dialog.m_pModuleHeight->setValue(12.0f);
            done(dialog);
        });
        EXPECT_EQ(stored("unit_height"), c.unitHeight) << c.userChanges;
        EXPECT_EQ(stored("enable automation"), c.automation) << c.userChanges;
        EXPECT_EQ(stored("auto select cabs"), c.cabs) << c.userChanges;
        EXPECT_EQ(stored("qualitymode"), c.quality) << c.userChanges;
        EXPECT_EQ(stored("log once"), c.logOnce) << c.userChanges;
        EXPECT_EQ(boxes().count(), 0u) << c.userChanges;
        boxes().clear();
    }

    // A session log asked for earlier and taken meanwhile by an instance that started: the dialog,
    // left alone, does not ask for it again, nor announce it.
    options("unit_height = 6\r\nlog once = true\r\n");
    throughTheHeader([&](Snd3options& dialog) {
        EXPECT_TRUE(dialog.m_pLogFile->GetValue());
        options("unit_height = 6\r\nlog once = false\r\n");
        done(dialog);
    });
    EXPECT_EQ(stored("log once"), "false");
    EXPECT_EQ(boxes().count(), 0u);
}
