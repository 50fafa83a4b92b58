// The product engine: the factory's choice of build, identity and chunk tags, editor size, the
// catalogue and categories in their fixed order, the performance table, and the measurement run.

#include "CreateDestroy.h"
#include "Snd3Native_Nova.h"
#include "ovxAllocGuard.h"
#include "ovxCommaLocale.h"
#include "ovxOptions.h"
#include "ovxTrace.h"
#include "ovxTestModules.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>
#include <wx/textfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Nothing is made in the fixture's setup: a test writes its ini files first and then calls
// create(), because the engine takes its build and its tables from them at that moment. The
// wrapper holds the engine, so tests get plain pointers and delete none of them.
struct FactoryFixture : ::testing::Test
{
    // Declared first so that it is destroyed last: members go in reverse order, and the wrapper
    // and the message box recorder end while the installation still exists.
    ovxTestInstallation installation;
    ovxRecordingResponder boxes;
    ovxFormatWrapperLive wrapper;

    // The body runs before any member is destroyed, so the engine goes while its installation is
    // still there. The editor factory and the display metrics are set outside the fixture and
    // would otherwise carry over into the next test. A test that has already destroyed its engine
    // may still come through here, since a second destroy has nothing to do.
    ~FactoryFixture() override
    {
        destroyOurNativePlug(&wrapper);
        ovxSetEditorFactory(nullptr);
        ovxSetDisplayMetrics({});
    }
    // The section header is added here; each line passed in brings its own "\r\n". An empty string
    // leaves a file with the section and no keys, which is how a missing key is set up.
    void options(const std::string& lines) { installation.write("options.ini", "[options]\r\n" + lines); }
    Sn_miscNativeAccess* create()
    {
        createOurNativePlug(&wrapper);
        return wrapper.getCurrentEngine();
    }
};

// An editor that only records what the engine asks of it.
class RecordingEditor : public ovxEditorAccess
{
public:
    explicit RecordingEditor(Sn_miscNativeAccess* engine) : m_pEngine(engine) {}
    wxWindow* getWindow() override { return nullptr; }
    ovxModulePanelAccess* getChainHeader() override { return nullptr; }
    void OnRefreshGUI() override { ++refreshes; }
    // Only synchronous requests are counted; one with false leaves the count as it was.
    void refreshModuleConfiguration(bool synchronous) override { rebuilds += synchronous ? 1 : 0; }
    void queueLoadDefaultCabinet(Sn_miscCoreAccess*, const wxString&) override {}
    void postRefreshDropDowns() override { ++dropDownRefreshes; }
    void generateDocumentation(ovxModulePanelAccess*, int) override {}
    void showModuleTweak(ovxModulePanelAccess*, const wxString& caption) override
    {
        // Counted before the nested request below. That request must return true without coming
        // back into this method: if it did come back, the calls would nest without end, so a count
        // of 1 in the caller shows that the engine refused the second opening.
        ++tweaks;
        lastCaption = caption;
        EXPECT_TRUE(m_pEngine->openModuleTweak(nullptr));  // a second request opens nothing
    }
    void showAbout(wxWindow*, const wxString& picture, const std::vector<wxString>& lines) override
    {
        aboutPicture = picture;
        aboutLines = lines;
    }
    void destroyEditor() override
    {
        // The engine has to drop its pointer first, as this object is gone after the next
        // statement. It follows that the editor must be made with new and that no member may be
        // touched after the delete.
        m_pEngine->clearEditor();
        delete this;
    }

    Sn_miscNativeAccess* m_pEngine;
    int refreshes = 0;
    int rebuilds = 0;
    int dropDownRefreshes = 0;
    int tweaks = 0;
    wxString lastCaption;
    wxString aboutPicture;
    std::vector<wxString> aboutLines;
};

// Gives the file's lines without their ends, whether they close with "\n" or "\r\n": getline takes
// off the "\n" and the loop the "\r". A file that can't be opened gives an empty list, and a line
// end at the close of the file adds no empty last line.
std::vector<std::string> readLines(const wxString& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path.ToStdString());
    std::string line;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The position in this list is the stock index, counted from 0: "noisegate2" is 0,
// "utl_splitter_merge" 65 and "amp_10" 86. Inserting or moving a name shifts the index of all that
// follow it, so a new module belongs at the end, and the list must grow with the catalogue because
// the sizes are compared too.
const std::vector<std::string> kStockOrder = {
    "noisegate2", "fx_vcl2", "vsthost", "fx_volume", "fx_01", "fx_gr8", "eq8", "fx_02", "reverb_2", "reverb_3",
    "compressor2", "compressor_tube", "stereo_delay", "pre_velkorTorrent", "pre_velkorGlowcrest",
    "pre_velkorHeron25", "pre_velkorKRQ", "pre_01", "pre_02", "pre_03", "pre_04", "pre_05", "pre_06", "pre_07",
    "pre_08", "power_velkorTorrent", "power_velkorGlowcrest", "power_velkorHeron25", "power_01", "power_02",
    "power_03", "power_04", "power_05", "power_06", "convolver", "speaker_01", "ped_kelwah", "vibrato",
    "ped_dravel", "compressor_simple", "chorus", "ped_tolbek", "treblebooster", "fx_noisegate", "ped_qtm01",
    "ped_qtm04", "ped_qtm03", "wah", "fx_tremolo", "flanger", "fx_03", "delay", "delay2", "limiter",
    "fx_auto_swell", "fx_octapus", "utl_tuner", "utl_multi_tuner", "utl_levels", "utl_stereo_levels",
    "utl_fanalyzer", "utl_tube", "utl_tonestack", "utl_splitter_a", "utl_splitter_b", "utl_splitter_merge",
    "amp_sarnikVostel", "amp_cobaltQR25", "amp_velkorLumen15", "amp_velkorOpaline40", "amp_ostrelPK12",
    "amp_ostrelW15", "amp_velkorTorrent", "amp_velkorTorrentplus", "amp_velkorHeron25", "amp_velkorKRQ",
    "amp_velkorIronvane", "amp_velkorGlowcrest", "amp_06", "amp_07", "amp_09", "amp_03", "amp_04", "amp_01",
    "amp_05", "amp_08", "amp_10"};
}  // namespace

TEST_F(FactoryFixture, QualityModeChoosesTheBuild)
{
    struct Case
    {
        const char* value;
        bool mixdown;
    };
    // The words for true count in any mix of case shown here, but the digit "1" is not one of them
    // and gives the realtime build, just as an empty value does.
    const Case cases[] = {{"TRUE", true}, {"Yes", true}, {"on", true}, {"1", false}, {"false", false}, {"", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        options(std::string("qualitymode = ") + c.value + "\r\n");
        Sn_miscNativeAccess* engine = create();
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->isOversampling(), c.mixdown);
        // The wrapper has a slot for each build. The current engine must sit in the slot of the
        // chosen build and the other slot must stay empty, so that one create() makes one engine.
        EXPECT_EQ(engine, c.mixdown ? wrapper.mixdownEngine(0) : wrapper.realtimeEngine(0));
        EXPECT_EQ(c.mixdown ? wrapper.realtimeEngine(0) : wrapper.mixdownEngine(0), nullptr);
        EXPECT_FALSE(engine->getModuleCoreList()->empty());  // postCtor has run
        // The round's engine must go before the next round creates another; the three checks after
        // it show that neither slot nor the current pointer keeps the old address.
        destroyOurNativePlug(&wrapper);
        EXPECT_EQ(wrapper.getCurrentEngine(), nullptr);
        EXPECT_EQ(wrapper.realtimeEngine(0), nullptr);
        EXPECT_EQ(wrapper.mixdownEngine(0), nullptr);
    }
    EXPECT_STREQ(g_pMessageTitle, "Sonderix Gen Nova");
}

TEST_F(FactoryFixture, WithoutAnOptionsFileTheRealtimeEngineIsMadeAndNoFileCreated)
{
    Sn_miscNativeAccess* engine = create();
    ASSERT_NE(engine, nullptr);
    EXPECT_FALSE(engine->isOversampling());
    EXPECT_EQ(engine->getSampleRate(), 44100.0f);
    // Looking up an option in a file that does not exist must not leave an empty file behind.
    EXPECT_FALSE(wxFileExists(installation.file("options.ini")));
    destroyOurNativePlug(&wrapper);
    destroyOurNativePlug(&wrapper);  // nothing left to delete
}

TEST_F(FactoryFixture, IdentityAndChunkTags)
{
    // With no options file the realtime build is made, which is the float, 0 instance. For the
    // mixdown build this cast would give null and the assertion below would stop the test.
    auto* engine = dynamic_cast<Snd3Native_Nova<float, 0>*>(create());
    ASSERT_NE(engine, nullptr);
    EXPECT_STREQ(engine->getProductName(), "Sonderix Gen 3.N");
    EXPECT_EQ(engine->getWindowTitle(), wxString("Velkor Electronics Sonderix Gen 3.N"));
    EXPECT_EQ(engine->getProgramTypeName(), wxString("Snd3program"));
    EXPECT_EQ(engine->getUserGuideFileName(), wxString("userguide.pdf"));
    EXPECT_STREQ(engine->getChunkTag(), "SX2a");
    EXPECT_TRUE(engine->supportsModuleTweak());
    EXPECT_TRUE(engine->isModuleChainEngine());
    struct Case
    {
        const char* tag;
        bool known;
    };
    // Four characters decide, with case counting: "SX2a...." is known despite what follows the
    // tag, "SX2" is too short and "sx2a" differs in its first letters. "SX3a" is accepted as well,
    // although the engine's own tag is "SX2a".
    const Case cases[] = {{"SX2a....", true}, {"SX3a", true}, {"sx2a", false}, {"SX2b", false},
                          {"SX2", false},      {"", false},     {"SX4a", false}};
    for (const Case& c : cases)
        EXPECT_EQ(engine->isKnownChunkTag(c.tag), c.known) << c.tag;
    EXPECT_FALSE(engine->isKnownChunkTag(nullptr));
    EXPECT_EQ(engine->getAutomatableParameterCount(), 37);  // the stock table is filled
}

TEST_F(FactoryFixture, EditorSizeFollowsTheUnitHeight)
{
    struct Case
    {
        const char* option;  // null: no key
        int screenHeight;
        int units;
    };
    // A given height is held between 2 and 16 units, so 1 becomes 2 and 40 becomes 16, and "12px"
    // is read as its leading number. Without the key the screen decides: 1080 gives 13 units and
    // 768 gives 8. A screen height of 0 stands for no display and gives the headless constant.
    const Case cases[] = {{"5", 0, 5}, {"1", 0, 2}, {"40", 0, 16}, {nullptr, 1080, 13}, {nullptr, 768, 8},
                          {nullptr, 0, OVX_HEADLESS_UNIT_HEIGHT}, {"12px", 0, 12}};
    // One engine serves all cases while the file and the metrics change under it, so a size kept
    // from an earlier call would fail here.
    Sn_miscNativeAccess* engine = create();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.option ? c.option : "(missing)");
        options(c.option ? std::string("unit_height = ") + c.option + "\r\n" : std::string());
        ovxSetDisplayMetrics({c.screenHeight, c.screenHeight ? 17 : 0});
        const ovxEditorSize size = engine->getEditorSize();
        EXPECT_EQ(size.height, c.units * 64);
        // The width does not depend on the units: 750 plus the scroll bar, so 767 with the 17 set
        // above. Without a display the width passed in is 0 and the headless constant takes its
        // place.
        EXPECT_EQ(size.width, 750 + (c.screenHeight ? 17 : OVX_HEADLESS_SCROLLBAR_WIDTH));
        EXPECT_EQ(engine->getModuleHeightUnits(), c.units);
    }
}

// The size reads the options file: a host may ask for it at any time, and the audio thread, which
// takes the engine lock at every block, never waits for the read.
TEST_F(FactoryFixture, TheEditorSizeIsReadWithoutTheEngineLock)
{
    options("unit_height = 5\r\n");
    Sn_miscNativeAccess* engine = create();
    std::atomic<bool> held{false}, released{false}, answered{false};
    std::thread holder([&] {
        ovxCriticalSectionLocker lock(*engine->getEngineLock());
        held = true;
        // The wait is bounded at 500 times 10 ms, about 5 seconds. If the size does need the lock,
        // the holder gives way in the end and the test fails instead of hanging.
        for (int i = 0; i < 500 && !answered; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Set while the lock is still held, since the locker lives to the end of the lambda. A
        // caller that had to wait for the lock would therefore find this flag already true.
        released = true;
    });
    // Without this wait the size could be asked for before the other thread has the lock, and the
    // check would pass without proving anything.
    while (!held)
        std::this_thread::yield();
    const ovxEditorSize size = engine->getEditorSize();
    // An EXPECT and not an ASSERT: returning from here would destroy a thread that has not been
    // joined, which terminates the process. The same holds for anything added before the join.
    EXPECT_FALSE(released) << "the size waited for the engine lock";
    answered = true;
    holder.join();
    EXPECT_EQ(size.height, 5 * 64);
}

TEST_F(FactoryFixture, CatalogueKeepsTheStockOrderInBothBuilds)
{
    std::vector<std::vector<std::string>> builds;
    for (const char* quality : {"false", "true"})
    {
        options(std::string("qualitymode = ") + quality + "\r\n");
        Sn_miscNativeAccess* engine = create();
        std::vector<std::string> names;
        const ovxModuleCoreList& list = *engine->getModuleCoreList();
        // All 87 stock indices are fixed, and every one holds its module: no removed record is
        // left, so every stored program finds what it names.
        ASSERT_EQ(list.size(), kStockOrder.size());
        // The size was asserted above, so kStockOrder can be indexed with the same i throughout.
        for (std::size_t i = 0; i < list.size(); ++i)
        {
            const MODULE_CORE_INFO& entry = list[i];
            names.push_back(entry.name.ToStdString());
            EXPECT_NE(entry.category, OVX_CATEGORY_REMOVED) << kStockOrder[i];
            EXPECT_NE(entry.createRealtime, nullptr) << kStockOrder[i];
            EXPECT_NE(entry.createMixdown, nullptr) << kStockOrder[i];
            EXPECT_EQ(names.back(), kStockOrder[i]) << "stock index " << i;
            const bool splitter = entry.name.StartsWith("utl_splitter_");
            // The catalogue holds all the splitter parts, but only the merge part is offered; the
            // others must still be there to keep their indices.
            EXPECT_EQ(entry.offered, !splitter || entry.name == "utl_splitter_merge") << entry.name;
            EXPECT_EQ(engine->getStockModuleCategory(entry.name), entry.category);
        }
        EXPECT_EQ(engine->getStockIndex("utl_splitter_merge"), 65);
        EXPECT_EQ(engine->getStockModuleCategory("utl_splitter_merge"), 6);

        const ovxModuleCategoryList& categories = *engine->getModuleCategories();
        ASSERT_EQ(categories.size(), 7u);
        // The three arrays run in parallel and give the order of display, which is not the order
        // of the ids: the first category has id 5, and id 0 comes third.
        const int ids[] = {5, 4, 0, 2, 3, 1, 6};
        const int buttons[] = {11, 14, 8, 9, 10, 12, 13};
        const char* titles[] = {"Stomp boxes", "Amps", "Preamps", "Poweramps", "Speakers", "Effects", "Tools"};
        for (int i = 0; i < 7; ++i)
        {
            EXPECT_EQ(categories[static_cast<std::size_t>(i)].id, ids[i]);
            EXPECT_EQ(categories[static_cast<std::size_t>(i)].buttonType, buttons[i]);
            EXPECT_EQ(categories[static_cast<std::size_t>(i)].name, wxString(titles[i]));
        }

        // A module is made by the function of the engine's own build.
        const int merge = engine->getStockIndex("utl_splitter_merge");
        ASSERT_GE(merge, 0);
        engine->insertModuleLast(merge);
        {
            // The lock goes with the engine: release it before the engine is destroyed.
            ovxCriticalSectionLocker lock(*engine->getEngineLock());
            // The pointer found here is used only inside this block, while the engine lock is
            // held.
            Sn_miscCoreAccess* module = engine->findModuleByName("utl_splitter_merge");
            EXPECT_NE(module, nullptr);
            if (engine->isOversampling())
                EXPECT_NE((dynamic_cast<ovxcModuleCore<double, 1>*>(module)), nullptr);
            else
                EXPECT_NE((dynamic_cast<ovxcModuleCore<float, 0>*>(module)), nullptr);
        }
        builds.push_back(names);
        destroyOurNativePlug(&wrapper);
    }
    EXPECT_EQ(builds[0], builds[1]);
}

TEST_F(FactoryFixture, PerformanceTableFillsMissingCosts)
{
    installation.write("performance.ini", "[Processor]\r\n"
                                          "utl_splitter_a mono = 2.0\r\n"
                                          "utl_splitter_b mono = 2.0\r\n"
                                          "utl_splitter_b stereo = 0\r\n"
                                          "utl_splitter_merge mono = 0\r\n"
                                          "utl_splitter_merge stereo = 3.0\r\n");
    auto* engine = dynamic_cast<ovxcGenericNative<float, 0>*>(create());
    ASSERT_NE(engine, nullptr);
    struct Case
    {
        const char* name;
        double mono;
        double stereo;
    };
    // A cost of 0 is filled from its partner, stereo being twice mono: mono 2.0 gives stereo 4.0,
    // and stereo 3.0 gives mono 1.5. A key that is absent is another matter: utl_splitter_a has no
    // stereo line and keeps -1.0, with no value worked out from its mono cost.
    const Case cases[] = {{"utl_splitter_a", 2.0, -1.0}, {"utl_splitter_b", 2.0, 4.0}, {"utl_splitter_merge", 1.5, 3.0}};
    const auto& table = engine->getModulePerformance();
    // The table has a row for each catalogue entry, also for those the file does not name.
    EXPECT_EQ(table.size(), engine->getModuleCoreList()->size());
    for (const Case& c : cases)
    {
        auto it = std::find_if(table.begin(), table.end(), [&](const MODULE_PERFORMANCE& r) { return r.name == c.name; });
        ASSERT_NE(it, table.end()) << c.name;
        EXPECT_DOUBLE_EQ(it->mono, c.mono) << c.name;
        EXPECT_DOUBLE_EQ(it->stereo, c.stereo) << c.name;
    }
}

// The file holds its costs with '.', whatever locale a host runs the plug-in in.
TEST_F(FactoryFixture, PerformanceTableReadsItsPointsInALocaleOfADecimalComma)
{
    installation.write("performance.ini", "[Processor]\r\n"
                                          "utl_splitter_b mono = 2.5\r\n"
                                          "utl_splitter_b stereo = 4.25\r\n");
    // The locale must be in force before create(), because the table is read there. A conversion
    // that followed the locale would stop at the '.' and give 2 and 4.
    ovxCommaLocale comma;
    ASSERT_TRUE(comma.ok()) << comma.problem();
    auto* engine = dynamic_cast<ovxcGenericNative<float, 0>*>(create());
    ASSERT_NE(engine, nullptr);
    const auto& table = engine->getModulePerformance();
    const auto it = std::find_if(table.begin(), table.end(),
                                 [](const MODULE_PERFORMANCE& r) { return r.name == "utl_splitter_b"; });
    ASSERT_NE(it, table.end());
    // Both numbers are exact in binary, so plain equality is enough. The stereo cost is also not
    // twice the mono one, which would be 5.0, so a filled-in value can't pass for the one read.
    EXPECT_EQ(it->mono, 2.5);
    EXPECT_EQ(it->stereo, 4.25);
}

TEST_F(FactoryFixture, EditorHooksGoThroughTheRegisteredEditor)
{
    RecordingEditor* editor = nullptr;
    // The lambda holds a reference to the local pointer above, so it may only be called while this
    // test's body runs; the fixture takes the factory away afterwards.
    ovxSetEditorFactory([&](Sn_miscNativeAccess* engine, wxWindow*) {
        editor = new RecordingEditor(engine);
        return editor;
    });
    auto* engine = dynamic_cast<Snd3Native_Nova<double, 1>*>([&] {
        options("qualitymode = yes\r\n");
        return create();
    }());
    ASSERT_NE(engine, nullptr);
    ovxEditorAccess* gui = engine->createGUI(nullptr);
    ASSERT_EQ(gui, editor);
    EXPECT_EQ(editor->refreshes, 1);
    EXPECT_EQ(engine->createGUI(nullptr), gui);  // the existing one

    EXPECT_TRUE(engine->openModuleTweak(nullptr));
    EXPECT_EQ(editor->tweaks, 1);
    EXPECT_EQ(editor->lastCaption, wxString("Module Tweak GUI"));

    engine->OnOpenAbout(nullptr);
    // Asserted before the lines are indexed, as a shorter list would be read past its end.
    ASSERT_EQ(editor->aboutLines.size(), 9u);
    EXPECT_EQ(editor->aboutLines[0], wxString("Velkor Electronics Sonderix Gen 3.N"));
    EXPECT_TRUE(std::regex_match(editor->aboutLines[1].ToStdString(), std::regex(R"(Build date: \d\d\.\d\d\.\d\d)")));
    EXPECT_EQ(editor->aboutLines[4], wxString("64 bit DSP / x64 binary"));
    EXPECT_TRUE(editor->aboutPicture.EndsWith("/skins/splash.jpg"));

    // Compared with the count just before, because the earlier steps may have refreshed the
    // drop-downs already.
    const int before = editor->dropDownRefreshes;
    engine->verifyParamMap();
    EXPECT_EQ(editor->dropDownRefreshes, before + 1);

    engine->OnDestroyGUI();
    EXPECT_EQ(engine->getEditor(), nullptr);
}

TEST_F(FactoryFixture, MeasurementWritesTheFileAndGivesTheChainBack)
{
    ovxSetEditorFactory([](Sn_miscNativeAccess* engine, wxWindow*) { return new RecordingEditor(engine); });
    Sn_miscNativeAccess* engine = create();
    const int merge = engine->getStockIndex("utl_splitter_merge");
    engine->insertModuleLast(merge);
    // After the one insert the chain holds three modules. The measurement has to leave the same
    // number, and the same routing kind at position 2, when it is done.
    ASSERT_EQ(engine->getModuleCount(), 3);

    // Without an editor nothing happens.
    engine->measureModulePerformance();
    EXPECT_FALSE(wxFileExists(installation.file("performance.ini")));

    engine->createGUI(nullptr);
    engine->measureModulePerformance();
    EXPECT_EQ(engine->getModuleCount(), 3);
    EXPECT_EQ(engine->getModuleRoutingKind(2), 3);

    const std::vector<std::string> lines = readLines(installation.file("performance.ini"));
    std::vector<std::string> expected = {"[Processor]"};
    const ovxModuleCoreList& cores = *engine->getModuleCoreList();
    // The file lists the catalogue from its last entry to its first, with stereo before mono for
    // each, so it begins with the costs of "amp_10".
    for (auto it = cores.rbegin(); it != cores.rend(); ++it)
    {
        if (it->name.empty())
            continue;  // a removed record has nothing to measure
        expected.push_back(it->name.ToStdString() + " stereo = ");
        expected.push_back(it->name.ToStdString() + " mono = ");
    }
    // The four extra lines are the mean CPU load after the header and the three about the machine
    // at the end. With 87 modules that is 1 + 2 * 87 = 175 expected lines and 179 in the file.
    ASSERT_EQ(lines.size(), expected.size() + 4);
    EXPECT_EQ(lines[0], "[Processor]");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(Mean CPU load = \d+\.\d{4} %)"))) << lines[1];
    // Starts at 1 as the header has been checked, and reads one line further on because of the
    // mean load: expected[1] is found at lines[2]. A match of rfind at position 0 means that the
    // line begins with the text; the measured number after it is checked only for its form.
    for (std::size_t i = 1; i < expected.size(); ++i)
    {
        EXPECT_EQ(lines[i + 1].rfind(expected[i], 0), 0u) << lines[i + 1];
        EXPECT_TRUE(std::regex_match(lines[i + 1], std::regex(R"(.* = \d+\.\d{4})"))) << lines[i + 1];
    }
    EXPECT_EQ(lines[lines.size() - 3], "Extra2 = Win32");
    EXPECT_EQ(lines[lines.size() - 2].rfind("Identifier = ", 0), 0u);
    EXPECT_EQ(lines[lines.size() - 1].rfind("ProcessorNameString = ", 0), 0u);
    engine->getEditor()->destroyEditor();
    EXPECT_EQ(engine->getEditor(), nullptr);
}

TEST_F(FactoryFixture, ProductEnginesProcessWithoutAllocating)
{
    for (const char* quality : {"false", "true"})
    {
        SCOPED_TRACE(quality);
        options(std::string("qualitymode = ") + quality + "\r\n");
        Sn_miscNativeAccess* engine = create();
        engine->setChannels(2);
        engine->prepareProcessing();
        engine->insertModuleLast(engine->getStockIndex("utl_splitter_merge"));
        engine->setOutputLimiter(true);
        std::vector<float> l(256, 0.25f), r(256, -0.25f);
        float* in[2] = {l.data(), r.data()};
        // One block is run before counting starts, so whatever the first block may allocate is not
        // held against the 50 that follow.
        engine->processReplacing(in, in, 256);
        {
            // The inner scope ends the guard before the engine is destroyed, so that only the
            // blocks processed are counted.
            ovxAllocGuard guard;
            for (int i = 0; i < 50; ++i)
                wrapper.processReplacing(in, in, 256);
            EXPECT_EQ(guard.allocations(), 0u);
        }
        destroyOurNativePlug(&wrapper);
    }
}

TEST_F(FactoryFixture, ShiftKeyAsksBeforeLogging)
{
    ovxSetShiftKeyDown(true);
    // The answer has to be in place before create(), which raises the box and goes on with the
    // reply.
    boxes.setAnswer(0x08);  // No
    create();
    // Put back at once, ahead of the assertions, since one that fails returns from the test and
    // would leave the key down for the next.
    ovxSetShiftKeyDown(false);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Press YES to turn logging ON.\nThe following log file will be created:\n\n"
                                         + installation.path().ToStdString() + "/Session.htm");
    EXPECT_FALSE(isTraceActive());
    EXPECT_FALSE(wxFileExists(installation.file("Session.htm")));
}

// Logging, once on, stays on for the process: these run in a child process of their own.
TEST(SessionLogDeathTest, LogOnceLogsThisStartAndIsClearedInTheFile)
{
    // In this style the child starts the test program afresh and runs only this test, instead of
    // going on from a copy of a process in which other threads may have run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int code = [] {
                // These objects live in the inner lambda so that they are destroyed when it
                // returns: the _Exit that follows runs no destructors.
                ovxTestInstallation installation;
                ovxRecordingResponder boxes;
                installation.write("options.ini", "[options]\r\nlog once = true\r\n");
                ovxFormatWrapperLive wrapper;
                createOurNativePlug(&wrapper);
                // Each check has a bit of its own, so the exit code names what failed: 5, for
                // example, means that logging was off (1) and the option was still set (4).
                const int logging = isTraceActive() ? 0 : 1;
                const int logFile = wxFileExists(installation.file("Session.htm")) ? 0 : 2;
                // The default passed is true, so a key that is merely missing counts as not
                // cleared; the file must really say false.
                const int cleared = ovxGetBoolOption(installation.path(), "log once", true) ? 4 : 0;
                const int noBox = boxes.count() == 0 ? 0 : 8;
                destroyOurNativePlug(&wrapper);
                return logging | logFile | cleared | noBox;
            }();
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(FactoryFixture, DestructionDeletesTheModulesInTheProductDestructorThenReleasesTheManager)
{
    Sn_miscNativeAccess* engine = create();
    engine->insertModuleLast(engine->getStockIndex("utl_splitter_merge"));
    ASSERT_EQ(engine->getModuleCount(), 3);

    // Capturing starts after the module is inserted, so the rows searched come from the
    // destruction alone.
    ovxTraceCapture capture;
    destroyOurNativePlug(&wrapper);
    // Each step's row comes after the previous step's; `also` is a second text of the same row.
    struct Step
    {
        const char* text;
        const char* also;
    };
    // The closing quote in the second text matters: "Snd3Native is also the start of the rows for
    // Snd3Native_Nova, and only ::~Snd3Native with its quote tells them apart. The modules are
    // deleted within the product's destructor, and deleteCurrentModules is entered again in the
    // generic one.
    const Step steps[] = {{"Entering scope \"Snd3Native_Nova", "::~Snd3Native_Nova\""},
                          {"Entering scope \"ovxcGenericNative", "::deleteCurrentModules\""},
                          {"Entering scope \"ovxcModuleCore", "::unprepare\""},
                          {"Leaving scope \"Snd3Native_Nova", "::~Snd3Native_Nova\""},
                          {"Entering scope \"Snd3Native", "::~Snd3Native\""},
                          {"Leaving scope \"Snd3Native", "::~Snd3Native\""},
                          {"Entering scope \"ovxcGenericNative", "::~ovxcGenericNative\""},
                          {"Entering scope \"ovxcGenericNative", "::deleteCurrentModules\""},
                          {"Deleting preset manager", ""},
                          {"Leaving scope \"ovxcGenericNative", "::~ovxcGenericNative\""}};
    const std::vector<std::string> rows = capture.rows();
    int at = 0;
    for (const Step& step : steps)
    {
        int found = capture.find(step.text, at);
        // A row with the first text but not the second belongs to another function, so the search
        // goes on behind it. It ends with a negative index when no row is left, which the
        // assertion reports.
        while (found >= 0 && rows[static_cast<std::size_t>(found)].find(step.also) == std::string::npos)
            found = capture.find(step.text, found + 1);
        ASSERT_GE(found, 0) << step.text << " " << step.also;
        // The next search starts behind this row, so the steps must appear in this order, though
        // other rows may lie between them.
        at = found + 1;
    }
    // The modules are gone before the generic destructor runs: no module is unprepared there.
    const int generic = capture.find("::~ovxcGenericNative");
    ASSERT_GE(generic, 0);
    // Searching from the generic destructor's first row must find no module scope at all: by then
    // its own deleteCurrentModules has nothing left to unprepare.
    EXPECT_LT(capture.find("Entering scope \"ovxcModuleCore", generic), 0);
    EXPECT_EQ(wrapper.getCurrentEngine(), nullptr);
}
