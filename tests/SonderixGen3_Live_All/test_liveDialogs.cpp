// The device dialogs on a display (tools/test.sh provides Xvfb), never shown modally: they are
// set up, driven through their lists as a user would, and checked through the caller's integers.
#include "Audiodevices.h"
#include "Mididevices.h"
#include "ovxLiveAudio.h"

#include "ovxGuiTestEnvironment.h"

#include <gtest/gtest.h>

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
        OVX_NEED_DISPLAY();
    }
};

// What a machine with a JACK server on its dummy backend offers: the server's "system" client
// with two channels each way at the server's rate, and a program that only plays.
ovxAudioCatalog jackMachine()
{
    ovxAudioCatalog catalog;
    catalog.add({OVX_TECH_JACK,
                 OVX_JACK_DEVICES,
                 {{OVX_JACK_DEVICES, "system", 2, 2, 48000.0}, {OVX_JACK_DEVICES, "player", 2, 0, 48000.0}},
                 48000});
    return catalog;
}

Audiodevices* makeDialog()
{
    return new Audiodevices(nullptr, ID_AUDIODEVICES_DIALOG, "Audio devices", wxDefaultPosition, wxSize(300, 16),
                            wxDEFAULT_DIALOG_STYLE);
}

using AudioDialog = Dialogs;
}  // namespace

TEST_F(AudioDialog, FirstEntriesAreWrittenBackAndTheServerRateIsOffered)
{
    int tech = OVX_TECH_JACK, in = -1, out = -1, rate = 44100, multiplier = 4;
    auto* dialog = makeDialog();
    dialog->setup(tech, in, out, rate, multiplier, "Please select a device.\nThe number has changed.\n ", jackMachine());
    EXPECT_EQ(dialog->messageText(), "Please select a device.\nThe number has changed.\n ");
    ASSERT_FALSE(dialog->inputEntries().empty());
    EXPECT_EQ(in, dialog->inputEntries()[0].value);
    EXPECT_EQ(out, dialog->outputEntries()[0].value);
    EXPECT_EQ(ovxChannelCode(in), 0);   // the whole device comes first
    ASSERT_EQ(dialog->sampleRateEntries().size(), 1u);
    EXPECT_EQ(rate, dialog->sampleRateEntries()[0].value);
    EXPECT_EQ(rate, 48000) << "the server's rate";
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
    auto* dialog = makeDialog();
    dialog->setup(tech, in, out, rate, multiplier, "", jackMachine());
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

TEST_F(AudioDialog, OnlyTechnologiesThatCanRunAStreamAreOffered)
{
    ovxAudioCatalog catalog = jackMachine();
    catalog.add({OVX_TECH_ALSA, 0, {}, 0});                                             // no devices at all
    catalog.add({OVX_TECH_OSS, 1, {{1, "/dev/dsp", 0, 2, 48000.0}, {0, "hw", 2, 2, 44100.0}}, 0});   // plays only
    ovxAudioCatalog nothing;
    nothing.add({OVX_TECH_ALSA, 0, {}, 0});
    const struct
    {
        const char* what;
        ovxAudioCatalog catalog;
        std::vector<int> technologies;
        const char* message;
    } cases[] = {
        {"JACK alone can run", catalog, {OVX_TECH_JACK}, "Choose."},
        {"nothing can run", nothing, {},
         "Choose.\nNo audio device can be used now. Start a JACK server or connect a sound card, then press Done."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        int tech = OVX_TECH_ALSA, in = -1, out = -1, rate = 44100, multiplier = 4;
        auto* dialog = makeDialog();
        dialog->setup(tech, in, out, rate, multiplier, "Choose.", c.catalog);
        std::vector<int> offered;
        for (const ovxListEntry& entry : dialog->technologyEntries())
            offered.push_back(entry.value);
        EXPECT_EQ(offered, c.technologies);
        EXPECT_TRUE(dialog->inputEntries().empty()) << "the stored ALSA lists nothing until JACK is chosen";
        EXPECT_EQ(dialog->messageText(), c.message);
        dialog->Destroy();
    }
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
