// The device dialogs on a display (tools/test.sh provides Xvfb), never shown modally: they are
// set up, driven through their lists as a user would, and checked through the caller's integers.
// And the splash and about window as the program fills them, on the picture the build made, and
// the bank and program current at the next start.
#include "Audiodevices.h"
#include "CreateDestroy.h"
#include "Mididevices.h"
#include "Snd3Native.h"
#include "liveTestSupport.h"
#include "ovxBitmap.h"
#include "ovxLiveAudio.h"
#include "ovxLiveFrame.h"
#include "ovxLiveSnapshot.h"
#include "ovxMessage.h"
#include "ovxPref.h"
#include "ovxPresetManager.h"
#include "ovxSplash.h"

#include "ovxGuiTestEnvironment.h"
#include "ovxGuideSource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/image.h>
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
    // A sound card's stream that hung was left behind: no card comes back before a restart.
    ovxAudioCatalog jackAfterHang = jackMachine();
    jackAfterHang.soundCardsLeftBehind = true;
    ovxAudioCatalog nothingAfterHang;
    nothingAfterHang.soundCardsLeftBehind = true;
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
        {"the sound card hung, JACK runs", jackAfterHang, {OVX_TECH_JACK},
         "Choose.\nThe sound card stopped answering: its devices can be used again once the program has been restarted."},
        {"the sound card hung, nothing else", nothingAfterHang, {},
         "Choose.\nThe sound card stopped answering: its devices can be used again once the program has been restarted. "
         "Meanwhile a JACK server can be started, then press Done."},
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

// The user guide's steps of the first start name the audio devices dialog's labels and buttons as
// the dialog shows them, the technologies as its list names them, and every rate it offers a sound
// card, as its list writes them (the window's title, given by the main frame, and the menu paths
// are held to the menus elsewhere).
TEST_F(AudioDialog, TheGuidesStepsNameWhatTheDialogShowsAndTheRatesItOffers)
{
    ovxAudioCatalog card;
    card.add({OVX_TECH_ALSA, 0, {{0, "hw", 2, 2, 44100.0}}, 0});
    int tech = OVX_TECH_ALSA, in = -1, out = -1, rate = 44100, multiplier = 4;
    auto* dialog = makeDialog();
    dialog->setup(tech, in, out, rate, multiplier, "", card);
    std::set<std::string> shown;
    for (wxWindow* child : dialog->GetChildren())
        if (!child->GetLabel().empty())
            shown.insert(std::string(child->GetLabel().utf8_str()));
    for (int t = 1; *ovxTechnologyName(t) != '\0'; ++t)
        shown.insert(ovxTechnologyName(t));
    const std::string section = ovxGuideSection("## The first start: audio devices");
    ASSERT_FALSE(section.empty());
    int checked = 0;
    for (const std::string& term : ovxGuideBoldTerms(section))
    {
        if (term == "Audio devices" || term.find(" > ") != std::string::npos)
            continue;
        EXPECT_EQ(shown.count(term), 1u) << "the guide names \"" << term << "\", which the dialog does not show";
        ++checked;
    }
    EXPECT_GE(checked, 5);
    ASSERT_GT(dialog->sampleRateEntries().size(), 1u);
    for (const ovxListEntry& entry : dialog->sampleRateEntries())
        EXPECT_NE(section.find(std::string(entry.label.utf8_str())), std::string::npos)
            << "the guide does not list the rate " << entry.label;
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

// The lines the program writes over its splash and about picture stay on the plate under the
// artwork: the host's start-up lines with the session log on and the progress of the device lists
// (a little more than a first start shows), and the about box's lines. Every row of the artwork's
// band (the height of the band picture the build writes beside it) is the picture's own.
TEST_F(Dialogs, TheSplashAndAboutLinesStayOffTheArtwork)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);
    const std::filesystem::path skins = std::filesystem::path(OVX_TEST_BINARY_DIR) / "bin" / "data" / "skins";
    wxImage band, picture;
    ASSERT_TRUE(band.LoadFile((skins / "splash_band.jpg").string()));
    ASSERT_TRUE(picture.LoadFile((skins / "splash.jpg").string()));
    const int artRows = band.GetHeight();
    ASSERT_LT(artRows, picture.GetHeight());

    const auto dir = makeScratchDir("ovxsplash");
    ASSERT_FALSE(dir.empty());
    ::setenv("SONDERIX_INSTALLATION_DIR", dir.c_str(), 1);
    ovxFormatWrapperLive holder;
    createOurNativePlug(&holder);
    auto* product = dynamic_cast<Snd3Native<float, 0>*>(holder.getCurrentEngine());
    ASSERT_NE(product, nullptr);
    std::vector<wxString> host = ovxHostSplashLines(&holder, true);
    for (const char* line : {"Systems check 19 ms.", "Finding audio devices...", " ", "2 input and output devices found",
                             "Finding midi devices...", "0 midi input devices found", " ", "Starting audio..."})
        host.push_back(line);
    const std::vector<wxString> about = product->aboutLines();
    destroyOurNativePlug(&holder);
    ::unsetenv("SONDERIX_INSTALLATION_DIR");
    std::filesystem::remove_all(dir);

    const std::vector<wxString>* both[] = {&host, &about};
    for (const std::vector<wxString>* lines : both)
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "main");
        auto* splash = new ovxSplash(frame, (skins / "splash.jpg").string(), -1, 60000);
        for (const wxString& line : *lines)
            splash->addText(line);
        ASSERT_EQ(splash->width, picture.GetWidth());
        splash->composeBackBuffer();
        const wxImage composed = splash->backBuffer->toImage();
        // The splash's one-pixel frame runs round the edge: the rows and columns inside it.
        int artChanged = 0, plateChanged = 0;
        for (int y = 1; y < composed.GetHeight() - 1; ++y)
            for (int x = 1; x < composed.GetWidth() - 1; ++x)
            {
                const bool same = composed.GetRed(x, y) == picture.GetRed(x, y) &&
                                  composed.GetGreen(x, y) == picture.GetGreen(x, y) &&
                                  composed.GetBlue(x, y) == picture.GetBlue(x, y);
                if (!same)
                    ++(y < artRows ? artChanged : plateChanged);
            }
        EXPECT_EQ(artChanged, 0) << lines->size() << " lines";
        EXPECT_GT(plateChanged, 1000) << "the lines are drawn on the plate";
        splash->Destroy();
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
}

// Where the program's window opens on the screen: a window the screen holds is centred on it, and
// one taller or wider than the screen's work area (a rack of 16 units chosen on a large monitor,
// the program started again on a laptop of 1024 x 600) keeps its title bar and menus on the screen,
// its top-left corner on the work area and centred across where the width allows.
TEST_F(Dialogs, TheMainFrameOpensWithItsTopOnTheScreen)
{
    const wxRect area = wxDisplay(0u).GetClientArea();
    ASSERT_GT(area.height, 0);
    struct Case
    {
        const char* what;
        wxSize client;
    };
    const Case cases[] = {
        {"a rack of 6 units", wxSize(765, 6 * 64)},
        {"a rack taller than the screen", wxSize(765, area.height + 424)},
        {"a window wider and taller than the screen", wxSize(area.width + 200, area.height + 200)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* frame = new wxFrame(nullptr, wxID_ANY, "main", wxDefaultPosition, wxDefaultSize,
                                  wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxCLIP_CHILDREN);
        frame->SetClientSize(c.client);
        ovxPlaceMainFrame(*frame);
        frame->Show();
        wxTheApp->ProcessIdle();
        const wxRect placed = frame->GetRect();
        EXPECT_GE(placed.x, area.x);
        EXPECT_GE(placed.y, area.y) << "the title bar lies above the screen";
        if (placed.width <= area.width)
            EXPECT_LE(std::abs((placed.x - area.x) - (area.GetRight() - placed.GetRight())), 1) << "not centred across";
        else
            EXPECT_EQ(placed.x, area.x);
        if (placed.height <= area.height)
            EXPECT_LE(std::abs((placed.y - area.y) - (area.GetBottom() - placed.GetBottom())), 1) << "not centred";
        else
            EXPECT_EQ(placed.y, area.y);
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
}

// ---- the chain and the program lists at the next start ----

namespace
{
// One start of the program's engine in `dir` (its data folder), as the host starts it: the
// snapshot restored, then `session` (what the player does), then the snapshot written at the close.
void startOnce(const std::filesystem::path& dir, const std::function<void(Sn_miscNativeAccess&)>& session)
{
    ::setenv("SONDERIX_INSTALLATION_DIR", dir.c_str(), 1);
    ovxFormatWrapperLive holder;
    createOurNativePlug(&holder);
    Sn_miscNativeAccess* engine = holder.getCurrentEngine();
    ASSERT_NE(engine, nullptr);
    ovxPref preferences;
    preferences.setFile(wxString::FromUTF8((dir / "preferences.dat").string()));
    preferences.load();
    ovxLiveSnapshot snapshot(wxString::FromUTF8((dir / "live_preset.dat").string()));
    snapshot.setPreferences(&preferences);
    snapshot.restore(engine);
    session(*engine);
    snapshot.save(engine);
    destroyOurNativePlug(&holder);
    preferences.save();
    ::unsetenv("SONDERIX_INSTALLATION_DIR");
}

std::vector<uint8_t> readFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The id of the bank or program of that name in the engine's lists; -1 when there is none.
int idOf(const ovxCachedNames& names, const wxString& name)
{
    for (const CACHED_NAME& entry : names)
        if (entry.name == name)
            return entry.id;
    return -1;
}
}  // namespace

// A program chosen from the bank and program lists before the close (a factory program, one of
// the player's own banks, that bank renamed before the next start) plays again at the next start,
// and its bank and program are current there with its name, so the lists show them as before the
// close. A chain that no bank holds as it is comes back in the bank the program starts on, with
// no program chosen.
TEST_F(Dialogs, TheProgramChosenBeforeTheCloseIsCurrentAtTheNextStart)
{
    const std::filesystem::path factory = std::filesystem::path(OVX_TEST_BINARY_DIR) / "bin" / "data";
    const auto dir = makeScratchDir("ovxnextstart");
    ASSERT_FALSE(dir.empty());
    std::filesystem::copy(factory / "banks", dir / "banks");   // the player's banks are written there
    for (const char* content : {"impulses", "reverbs", "speakers"})
        std::filesystem::create_directory_symlink(factory / content, dir / content);

    // What the lists show: the current bank and program, the program's name and the bank's.
    struct Current
    {
        int bank = -1, program = -1;
        wxString name, bankName;
    };
    const auto current = [](Sn_miscNativeAccess& engine) {
        Current now{engine.getCurrentBankID(), engine.getCurrentProgramIndex(), engine.getProgramNameString(), {}};
        for (const CACHED_NAME& bank : engine.getPresetManager()->getCachedBankNames())
            if (bank.id == now.bank)
                now.bankName = bank.name;
        return now;
    };
    int amps = -1, tremolo = -1, mine = -1, firstBank = -1;
    std::vector<uint8_t> tremoloChain;
    Current closed, started;
    // Bank 1 "Amps" and its "Tremolo Clean" chosen.
    startOnce(dir, [&](Sn_miscNativeAccess& engine) {
        firstBank = engine.getCurrentBankID();
        amps = idOf(engine.getPresetManager()->getCachedBankNames(), "Amps");
        ASSERT_TRUE(engine.selectBank(amps));
        tremolo = idOf(engine.getPresetManager()->getCachedPresetNames(amps), "Tremolo Clean");
        ASSERT_GE(tremolo, 0);
        engine.loadProgram(tremolo);
        closed = current(engine);
    });
    EXPECT_EQ(closed.bank, amps);
    EXPECT_EQ(closed.program, tremolo);
    EXPECT_EQ(closed.name, "Tremolo Clean");
    EXPECT_EQ(closed.bankName, "Amps");
    ASSERT_NE(amps, firstBank) << "the program starts on another bank";

    struct Step
    {
        const char* what;
        std::function<void(Sn_miscNativeAccess&)> before;   // the session before the close
        std::function<void(Sn_miscNativeAccess&)> between;  // another program's work before the next start
        std::function<Current()> expected;
    };
    const std::vector<Step> steps = {
        {"a factory program", [](Sn_miscNativeAccess&) {}, {}, [&] { return Current{amps, tremolo, "Tremolo Clean", "Amps"}; }},
        {"saved into a bank of the player's own",
         [&](Sn_miscNativeAccess& engine) {
             mine = engine.newBank();
             ASSERT_GE(mine, 0);
             ASSERT_EQ(engine.saveProgramToBank("Mine", mine, "Tremolo for the gig", -1), 0);
         },
         {}, [&] { return Current{mine, 0, "Tremolo for the gig", "Mine"}; }},
        {"that bank renamed before the next start", [](Sn_miscNativeAccess&) {},
         [&](Sn_miscNativeAccess& engine) { ASSERT_TRUE(engine.getPresetManager()->renameBank(mine, "Gigs")); },
         [&] { return Current{mine, 0, "Tremolo for the gig", "Gigs"}; }},
        {"that bank deleted before the next start: the factory program holds the chain", [](Sn_miscNativeAccess&) {},
         [&](Sn_miscNativeAccess& engine) {
             ASSERT_TRUE(engine.selectBank(mine));
             engine.deleteCurrentBank();
         },
         [&] { return Current{amps, tremolo, "Tremolo Clean", "Amps"}; }},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        startOnce(dir, [&](Sn_miscNativeAccess& engine) {
            step.before(engine);
            closed = current(engine);
        });
        if (step.between)
            startOnce(dir, [&](Sn_miscNativeAccess& engine) { step.between(engine); });
        const std::vector<uint8_t> left = readFileBytes(dir / "live_preset.dat");
        std::vector<uint8_t> playing;
        startOnce(dir, [&](Sn_miscNativeAccess& engine) {
            started = current(engine);
            unsigned char* chunk = nullptr;
            int size = 0;
            ASSERT_TRUE(engine.getPreset(&chunk, &size));
            playing.assign(chunk, chunk + size);
            delete[] chunk;
        });
        const Current expected = step.expected();
        EXPECT_EQ(started.bank, expected.bank);
        EXPECT_EQ(started.program, expected.program);
        EXPECT_EQ(started.name, expected.name);
        EXPECT_EQ(started.bankName, expected.bankName);
        EXPECT_EQ(playing, left) << "the chain plays as it was left";
        if (tremoloChain.empty())
            tremoloChain = playing;
        EXPECT_EQ(playing, tremoloChain);
    }

    // A chain no bank holds as it is: the bank the program starts on, no program chosen.
    startOnce(dir, [&](Sn_miscNativeAccess& engine) { engine.clearProgram(true); });
    startOnce(dir, [&](Sn_miscNativeAccess& engine) { started = current(engine); });
    EXPECT_EQ(started.bank, firstBank);
    EXPECT_EQ(started.program, -1);
    std::filesystem::remove_all(dir);
}

// A snapshot whose first module record says it is longer than it is, by the record after it (a
// disk or a copy that damaged the file): the next start plays the chain as it was left, every
// module with its settings, and one box says the file may be corrupt. The file is kept as it is
// while the chain stays unchanged.
TEST_F(Dialogs, ASnapshotWithADamagedRecordLengthComesBackWhole)
{
    const std::filesystem::path factory = std::filesystem::path(OVX_TEST_BINARY_DIR) / "bin" / "data";
    const auto dir = makeScratchDir("ovxreclen");
    ASSERT_FALSE(dir.empty());
    std::filesystem::copy(factory / "banks", dir / "banks");
    for (const char* content : {"impulses", "reverbs", "speakers"})
        std::filesystem::create_directory_symlink(factory / content, dir / content);
    const auto chainOf = [](Sn_miscNativeAccess& engine) {
        unsigned char* chunk = nullptr;
        int size = 0;
        EXPECT_TRUE(engine.getPreset(&chunk, &size));
        std::vector<uint8_t> bytes(chunk, chunk + size);
        delete[] chunk;
        return bytes;
    };
    // The first factory program, as the first start plays it and leaves it.
    std::vector<uint8_t> left;
    startOnce(dir, [&](Sn_miscNativeAccess& engine) { left = chainOf(engine); });
    ASSERT_EQ(readFileBytes(dir / "live_preset.dat"), left);
    const auto intAt = [](const std::vector<uint8_t>& b, std::size_t at) {
        int32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    const std::size_t first = 76 + 16 * static_cast<std::size_t>(intAt(left, 72));
    const std::size_t second = first + 40 + static_cast<std::size_t>(intAt(left, first + 36));
    ASSERT_LT(second + 40, left.size());
    std::vector<uint8_t> damaged = left;
    const int32_t swallowing = intAt(left, first + 36) + 40 + intAt(left, second + 36);
    std::memcpy(damaged.data() + first + 36, &swallowing, 4);
    std::ofstream(dir / "live_preset.dat", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));

    ovxRecordingResponder boxes;
    std::vector<uint8_t> playing;
    startOnce(dir, [&](Sn_miscNativeAccess& engine) { playing = chainOf(engine); });
    EXPECT_TRUE(playing == left) << "the chain did not come back as it was left";
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text,
              "Preset information may be corrupt.\nThe stored size of module number 1 is wrong.\n"
              "Its settings and the modules after it have been read where they stand.");
    EXPECT_EQ(readFileBytes(dir / "live_preset.dat"), damaged);
    std::filesystem::remove_all(dir);
}
