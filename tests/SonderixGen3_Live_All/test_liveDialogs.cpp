// The device dialogs on a display (tools/test.sh provides Xvfb), never shown modally: they are
// set up, driven through their lists as a user would, and checked through the caller's integers.
#include "Audiodevices.h"
#include "Mididevices.h"
#include "ovxLiveAudio.h"

#include "ovxGuiTestEnvironment.h"

#include <gtest/gtest.h>

#include <portaudio.h>

#include <cstdlib>
#include <wx/app.h>
#include <wx/init.h>

namespace
{
::testing::Environment* const g_gui = ::testing::AddGlobalTestEnvironment(new ovxGuiTestEnvironment);

class Dialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!ovxGuiTestEnvironment::ready())
            GTEST_SKIP() << "no display";
    }
};

class AudioDialog : public Dialogs
{
protected:
    void SetUp() override
    {
        Dialogs::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(Pa_Initialize(), paNoError);
        m_bPa = true;
        if (!ovxLiveAudio::isTechnologyOffered(OVX_TECH_JACK))
            GTEST_SKIP() << "no JACK server answers: no multi-channel device to list";
    }
    void TearDown() override
    {
        if (m_bPa)
            Pa_Terminate();
    }
    bool m_bPa = false;
};
}  // namespace

TEST_F(AudioDialog, FirstEntriesAreWrittenBackAndTheServerRateIsOffered)
{
    int tech = OVX_TECH_JACK, in = -1, out = -1, rate = 44100, multiplier = 4;
    auto* dialog = new Audiodevices(nullptr, ID_AUDIODEVICES_DIALOG, "Audio devices", wxDefaultPosition, wxSize(300, 16),
                                    wxDEFAULT_DIALOG_STYLE);
    dialog->setup(tech, in, out, rate, multiplier, "Please select a device.\nThe number has changed.\n ");
    EXPECT_EQ(dialog->messageText(), "Please select a device.\nThe number has changed.\n ");
    ASSERT_FALSE(dialog->inputEntries().empty());
    EXPECT_EQ(in, dialog->inputEntries()[0].value);
    EXPECT_EQ(out, dialog->outputEntries()[0].value);
    EXPECT_EQ(ovxChannelCode(in), 0);   // the whole device comes first
    ASSERT_EQ(dialog->sampleRateEntries().size(), 1u);
    EXPECT_EQ(rate, dialog->sampleRateEntries()[0].value);
    EXPECT_NE(rate, 44100) << "the dummy server runs at its own rate";
    EXPECT_EQ(multiplier, 4);

    // One input channel: the output offers single channels and falls to the first of them.
    const int second = 2;   // "system (Ch 2)" after the device and "system (Ch 1)"
    ASSERT_GT(dialog->inputEntries().size(), 3u);
    dialog->chooseInput(second);
    EXPECT_EQ(ovxChannelCode(in), 2);
    for (const ovxListEntry& entry : dialog->outputEntries())
        EXPECT_FALSE(ovxIsTwoChannelCode(ovxChannelCode(entry.value))) << entry.label;
    EXPECT_EQ(ovxChannelCode(out), 1);
    dialog->chooseOutput(1);
    EXPECT_EQ(ovxChannelCode(out), 2);
    EXPECT_EQ(tech, OVX_TECH_JACK);
    dialog->Destroy();
}

TEST_F(AudioDialog, AStoredTechnologyThatIsNotOfferedLeavesTheValuesAlone)
{
    int tech = OVX_TECH_ASIO, in = 5, out = 6, rate = 22050, multiplier = 4;
    auto* dialog = new Audiodevices(nullptr, ID_AUDIODEVICES_DIALOG, "Audio devices", wxDefaultPosition, wxSize(300, 16),
                                    wxDEFAULT_DIALOG_STYLE);
    dialog->setup(tech, in, out, rate, multiplier, "");
    EXPECT_TRUE(dialog->inputEntries().empty());
    EXPECT_TRUE(dialog->outputEntries().empty());
    EXPECT_EQ(in, 5);
    EXPECT_EQ(out, 6);
    EXPECT_EQ(rate, 22050);   // not among the standard rates: unchanged
    EXPECT_EQ(dialog->messageText(), "");
    // Picking a technology fills the lists from it.
    const int jack = ovxFindEntry(dialog->technologyEntries(), OVX_TECH_JACK);
    ASSERT_GE(jack, 0);
    dialog->chooseTechnology(jack);
    EXPECT_EQ(tech, OVX_TECH_JACK);
    EXPECT_EQ(in, dialog->inputEntries().at(0).value);
    dialog->Destroy();
}

TEST_F(Dialogs, MidiDialogBindsToTheCallersId)
{
    const std::vector<ovxMidiDeviceInfo> devices = {
        {"Out only", "ALSA", false, true}, {"Keys", "ALSA", true, false}, {"Pads", "ALSA", true, false}};
    const struct
    {
        int id;
        int selection;
    } cases[] = {{-1, wxNOT_FOUND}, {2, 1}, {0, wxNOT_FOUND}, {9, wxNOT_FOUND}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        int id = c.id;
        auto* dialog = new Mididevices(nullptr, ID_AUDIODEVICES_DIALOG, "MIDI devices", wxDefaultPosition,
                                       wxSize(300, -1), wxDEFAULT_DIALOG_STYLE);
        dialog->setup(id, devices);
        EXPECT_EQ(dialog->selection(), c.selection);
        EXPECT_EQ(id, c.id);   // nothing chosen yet
        dialog->chooseDevice(0);
        EXPECT_EQ(id, 1);
        dialog->Destroy();
    }
}
