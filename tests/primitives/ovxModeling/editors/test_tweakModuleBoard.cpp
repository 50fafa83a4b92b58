// The tweak board on real modules: the pages a board is built of (tools, input, the module's parts
// or "No editable components...", output), the picture and label rules, the board composed from
// the skin with the pages where the layout puts them (a golden picture per family of module), the
// hover frame and the hit test, Done, the close box and Escape, the dispatch's editor per kind and
// its new preparation, the module that left its panel, and every module panel's tweak button.

#include "tweakEditorTestSupport.h"

#include "TweakModuleTubeV2.h"

#include "TweakModuleDB.h"
#include "TweakModuleFloat32.h"
#include "TweakModuleGenfilter.h"
#include "TweakModuleMiking.h"
#include "TweakModuleSpeakers.h"
#include "TweakModuleNFB.h"
#include "TweakModulePowerSupply.h"
#include "TweakModulePowerSupply35.h"
#include "TweakModuleSignalIO.h"
#include "TweakModuleTonestack.h"
#include "TweakModuleTransformer.h"
#include "ovxBitmap.h"
#include "TweakModuleFrequencyResponse.h"
#include "TweakModuleIR.h"
#include "TweakModuleOscilloscope.h"
#include "TweakModuleTransient.h"
#include "TweakModuleThdAnalysis.h"
#include "ovxGoldenImage.h"
#include "ovxGraph.h"
#include "ovxModuleMeasurement.h"
#include "ovxTraceCapture.h"
#include "ovxcTubeRecord.h"
#include "speaker_model.h"

#include <set>

namespace
{
class TweakBoardTest : public TweakEditorTest
{
protected:
    // The page's centre in the board's client pixels.
    static wxPoint centreOf(const tweakModuleBoard& board, int index)
    {
        const ovxTweakBoardItem& item = board.items()[index];
        return {item.x + ovxTweakBoardLayout::kClientOffset, item.y + ovxTweakBoardLayout::kClientOffset};
    }
};

TEST_F(TweakBoardTest, AModuleWithoutPartsShowsNoEditableComponents)
{
    ovxModulePanel* panel = insertModulePanel("test_gain");
    ASSERT_NE(panel, nullptr);
    auto board = boardOf(panel);
    const struct
    {
        int kind;
        const char* picture;
        const char* caption;
        int column;
        bool topRow;
    } expected[] = {
        {OVX_TWEAK_FREQUENCY_RESPONSE, "tweak_frequency_response.png", "", 0, true},
        {OVX_TWEAK_THD_ANALYSIS, "tweak_thd_analysis.png", "", 0, true},
        {OVX_TWEAK_OSCILLOSCOPE, "tweak_oscilloscope.png", "", 0, true},
        {OVX_TWEAK_TRANSIENT, "tweak_transient.png", "", 0, true},
        {OVX_TWEAK_IR, "tweak_ir.png", "", 0, true},
        {OVX_TWEAK_PICTURE, "tweak_input.png", "", 0, false},
        {OVX_TWEAK_PICTURE, "tweak_none.png", "No editable components...", 1, false},
        {OVX_TWEAK_PICTURE, "tweak_output.png", "", 2, false},
    };
    ASSERT_EQ(board->pages().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(i);
        const ovxTweakPage& page = board->pages()[i];
        EXPECT_EQ(page.kind, expected[i].kind);
        EXPECT_EQ(page.picture, expected[i].picture);
        EXPECT_EQ(page.caption, expected[i].caption);
        EXPECT_EQ(page.topRow, expected[i].topRow);
        if (!page.topRow)
        {
            EXPECT_EQ(page.column, expected[i].column);
        }
        // Every picture is in the skin the build drew.
        EXPECT_NE(board->pictureOf(static_cast<int>(i)), nullptr) << page.picture;
    }
    // The top row from x = 10 with 5-pixel gaps, all on y = 40.
    int next = 10;
    for (size_t i = 0; i < 5; ++i)
    {
        const ovxTweakBoardItem& item = board->items()[i];
        EXPECT_EQ(item.x, next + item.width / 2);
        EXPECT_EQ(item.y, 40);
        next += item.width + 5;
    }
}

TEST_F(TweakBoardTest, PicturesAndLabelsFollowThePartsRecords)
{
    ovxcTubeRecord triode{}, pentode{};
    triode.tubeType = 15;
    triode.circuit = 0;
    pentode.circuit = 3;
    cabinetBoxRecord cabinet{};
    cabinet.speakerCount = 2;
    mikingRecord microphone{};
    microphone.on = 1;
    microphone.model = 0;
    mikingRecord noMicrophone = microphone;
    noMicrophone.on = 0;
    noMicrophone.model = 7;
    float feedback = 1.0f;

    tweakModuleDialog list;
    list.addTube(&triode, "Input stage", nullptr, 0, 0);
    list.addTube(&pentode, "Output stage", nullptr, 0, 0);
    list.addSpeakers(&cabinet, nullptr, "Speakers", 0, -1, -1);
    list.addMicrophone(&microphone, 0, -1, -1);
    list.addMicrophone(&noMicrophone, 0, -1, -1);
    list.addNFB(&feedback);
    list.addPicture("tweak_arrow_right.png", "", -1, -1);
    list.addPicture("tweak_split_2.png", "Audio / Sidechain fork", -1, -1);
    const struct
    {
        const char* picture;
        const char* label;
    } expected[] = {
        {"tweak_tube_v2.png", "Input stage: EL34 Pentode"},
        {"tweak_pentode.png", "Output stage: 6DJ8 Triode"},
        {"tweak_speakers_2.png", "Speakers"},
        {"tweak_mike_0.png", "Microphone"},
        {"tweak_mike_none.png", "Microphone"},
        {"tweak_nfb.png", "Negative feedback loop (NFB)"},
        {"tweak_arrow_right.png", ""},
        {"tweak_split_2.png", "Audio / Sidechain fork"},
    };
    ASSERT_EQ(list.pages().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(tweakModuleBoard::pictureFileOf(list.pages()[i]), expected[i].picture);
        EXPECT_EQ(tweakModuleBoard::labelOf(list.pages()[i]), expected[i].label);
    }
    // A disabled stage says so; a type beyond the list has no name.
    triode.disabled.word = 2006;
    EXPECT_EQ(tweakModuleBoard::labelOf(list.pages()[0]), "Input stage: EL34 Pentode (Disabled)");
    triode.tubeType = 40;
    EXPECT_EQ(tweakModuleBoard::labelOf(list.pages()[0]), "Input stage:  (Disabled)");
    // The top row's tools say what they are.
    tweakModuleDialog tools;
    tools.addFrequencyResponse();
    tools.addThdAnalysis();
    tools.addOscilloscope();
    tools.addTransient();
    tools.addIR();
    const char* toolLabels[] = {"Frequency analysis", "Harmonic Distortion analysis", "Oscilloscope analysis",
                                "Transient analysis", "Save as Impulse Response (IR)"};
    for (size_t i = 0; i < std::size(toolLabels); ++i)
        EXPECT_EQ(tweakModuleBoard::labelOf(tools.pages()[i]), toolLabels[i]);
}

TEST_F(TweakBoardTest, TheDispatchPreparesTheModuleAgainAfterRecordEditorsOnly)
{
    const struct
    {
        int kind;
        bool again;
    } cases[] = {
        {OVX_TWEAK_GENFILTER_FLOAT, false}, {OVX_TWEAK_GENFILTER_DOUBLE, false}, {OVX_TWEAK_DB_FLOAT, false},
        {OVX_TWEAK_DB_DOUBLE, false},       {OVX_TWEAK_IR, false},               {OVX_TWEAK_FREQUENCY_RESPONSE, false},
        {OVX_TWEAK_THD_ANALYSIS, false},    {OVX_TWEAK_OSCILLOSCOPE, false},     {OVX_TWEAK_TRANSIENT, false},
        {OVX_TWEAK_PICTURE, false},         {OVX_TWEAK_TONESTACK, true},         {OVX_TWEAK_TUBE, true},
        {OVX_TWEAK_NFB, true},              {OVX_TWEAK_COEFFICIENT, true},       {OVX_TWEAK_CABINET_BOX, true},
        {OVX_TWEAK_POWER_SUPPLY, true},     {OVX_TWEAK_POWER_SUPPLY35, true},    {OVX_TWEAK_SIGNAL_IO, true},
        {OVX_TWEAK_TRANSFORMER, true},      {OVX_TWEAK_SPEAKERS, true},          {OVX_TWEAK_MICROPHONE, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tweakModuleBoard::reprepares(c.kind), c.again) << "kind " << c.kind;

    // On a real board: each editor of the parts module opens on its page with the page's caption,
    // and the module is prepared once more after each but the level's.
    ovxModulePanel* panel = insertPartsPanel();
    auto* module = partsOf(panel);
    ASSERT_NE(module, nullptr);
    auto board = boardOf(panel);
    auto expectOpened = [&](int kind, const char* title, auto* tag) {
        using Editor = std::remove_pointer_t<decltype(tag)>;
        SCOPED_TRACE(title);
        const int before = module->prepares;
        openPage<Editor>(*board, pageOf(*board, kind), [&](Editor& e) {
            EXPECT_EQ(e.GetTitle(), title);
            e.Close();
        });
        EXPECT_EQ(module->prepares - before, tweakModuleBoard::reprepares(kind) ? 1 : 0);
    };
    expectOpened(OVX_TWEAK_DB_FLOAT, "Headroom", static_cast<TweakModuleDB*>(nullptr));
    expectOpened(OVX_TWEAK_COEFFICIENT, "Texture", static_cast<TweakModuleFloat32*>(nullptr));
    expectOpened(OVX_TWEAK_SIGNAL_IO, "Input & Output shaping", static_cast<TweakModuleSignalIO*>(nullptr));
    expectOpened(OVX_TWEAK_POWER_SUPPLY, "Power supply", static_cast<TweakModulePowerSupply*>(nullptr));
    expectOpened(OVX_TWEAK_POWER_SUPPLY35, "Power supply", static_cast<TweakModulePowerSupply35*>(nullptr));
    expectOpened(OVX_TWEAK_NFB, "Feedback loop (NFB)", static_cast<TweakModuleNFB*>(nullptr));
    expectOpened(OVX_TWEAK_TRANSFORMER, "Audio transformer", static_cast<TweakModuleTransformer*>(nullptr));
    EXPECT_GE(module->unprepares, 0);
}

TEST_F(TweakBoardTest, PicturePagesOpenNothingAndTubePagesTheTubeEditor)
{
    ovxModulePanel* panel = insertModulePanel("utl_tube");
    ASSERT_NE(panel, nullptr);
    auto board = boardOf(panel);
    ovxTraceCapture log;
    {
        ModalDriver driver([](wxDialog* shown) { shown->EndModal(kLeftOpen); });
        board->openEditorOf(pageOf(*board, OVX_TWEAK_PICTURE));
        EXPECT_EQ(driver.handled, 0) << "a dialog was opened";
    }
    const ovxTweakPage tube = board->pages()[pageOf(*board, OVX_TWEAK_TUBE)];
    openPage<TweakModuleTubeV2>(*board, pageOf(*board, OVX_TWEAK_TUBE), [&](TweakModuleTubeV2& e) {
        EXPECT_EQ(e.GetTitle(), tube.caption);
        EXPECT_EQ(e.record, tube.tubeRecord);
        EXPECT_EQ(e.stages[0], tube.tube);
        EXPECT_EQ(e.feedbackSlider, nullptr) << "tube pages edit no plate-to-grid feedback";
        e.Close();
    });
    EXPECT_EQ(log.count("No editor for the page"), 0);
}

TEST_F(TweakBoardTest, MeasurementPagesOpenTheirDialogsMeasuredAndEndOnDone)
{
    ovxModulePanel* panel = insertModulePanel("utl_tube");
    ASSERT_NE(panel, nullptr);
    auto board = boardOf(panel);
    openPage<TweakModuleFrequencyResponse>(*board, pageOf(*board, OVX_TWEAK_FREQUENCY_RESPONSE),
                                           [&](TweakModuleFrequencyResponse& d) {
                                               EXPECT_EQ(d.GetTitle(), "Frequency response");
                                               EXPECT_EQ(d.moduleCore, panel->moduleCore());
                                               EXPECT_EQ(d.graph->curves[0].count, kMeasureBins);
                                               EXPECT_EQ(d.graph->curves[1].count, kMeasureBins);
                                               press(d, wxID_CANCEL);
                                               EXPECT_FALSE(d.IsModal());
                                           });
    openPage<TweakModuleThdAnalysis>(*board, pageOf(*board, OVX_TWEAK_THD_ANALYSIS), [&](TweakModuleThdAnalysis& d) {
        EXPECT_EQ(d.GetTitle(), "Harmonic Distortion Analysis");
        EXPECT_EQ(d.graph->curves[0].count, kMeasureBins);
        EXPECT_TRUE(d.graph->markers[0].label.StartsWith("Fundamental (150 Hz)")) << d.graph->markers[0].label;
        d.Close();
        EXPECT_FALSE(d.IsModal());
    });
    openPage<TweakModuleOscilloscope>(*board, pageOf(*board, OVX_TWEAK_OSCILLOSCOPE),
                                      [&](TweakModuleOscilloscope& d) {
                                          EXPECT_EQ(d.GetTitle(), "Oscilloscope");
                                          EXPECT_GT(d.graph->curves[1].count, 0);
                                          press(d, wxID_CANCEL);
                                      });
    openPage<TweakModuleTransient>(*board, pageOf(*board, OVX_TWEAK_TRANSIENT), [&](TweakModuleTransient& d) {
        EXPECT_EQ(d.GetTitle(), "Transient");
        EXPECT_GT(d.graph->curves[1].count, 0);
        press(d, wxID_CANCEL);
    });
    openPage<TweakModuleIR>(*board, pageOf(*board, OVX_TWEAK_IR), [&](TweakModuleIR& d) {
        EXPECT_EQ(d.GetTitle(), "Save as IR...");
        EXPECT_EQ(d.graph->curves[0].count, kMeasureBins);
        d.Close();
        EXPECT_FALSE(d.IsModal());
    });
}

TEST_F(TweakBoardTest, HoverFramesThePageUnderThePointerAndClicksOpenIt)
{
    ovxModulePanel* panel = insertModulePanel("utl_tonestack");
    ASSERT_NE(panel, nullptr);
    auto board = boardOf(panel);
    const int tonestack = pageOf(*board, OVX_TWEAK_TONESTACK);
    ASSERT_GE(tonestack, 0);
    // The column layout runs when the board is composed.
    EXPECT_EQ(board->items()[tonestack].x, -1);
    board->board();
    const wxPoint centre = centreOf(*board, tonestack);
    EXPECT_EQ(board->hitTest(centre.x, centre.y), tonestack);
    // A single page stands in its column on the board's mid-height.
    EXPECT_EQ(board->items()[tonestack].y, board->board().GetHeight() / 2);

    mouse(board.get(), wxEVT_MOTION, centre.x, centre.y);
    EXPECT_EQ(board->selectedPage, tonestack);
    mouse(board.get(), wxEVT_LEAVE_WINDOW, 0, 0);
    EXPECT_EQ(board->selectedPage, -1);
    mouse(board.get(), wxEVT_MOTION, 1, 1);
    EXPECT_EQ(board->selectedPage, -1);

    // A click opens the page's editor on the module's record.
    ModalDriver driver([&](wxDialog* shown) {
        auto* editor = dynamic_cast<TweakModuleTonestack*>(shown);
        EXPECT_NE(editor, nullptr);
        if (editor)
        {
            EXPECT_EQ(editor->tonestackRecord, board->pages()[tonestack].tonestackRecord);
        }
        shown->EndModal(0);
    });
    mouse(board.get(), wxEVT_LEFT_DOWN, centre.x, centre.y, true);
    EXPECT_EQ(driver.handled, 1);
}

TEST_F(TweakBoardTest, DoneCloseBoxAndEscapeEndTheBoardWithZero)
{
    ovxModulePanel* panel = insertModulePanel("utl_tonestack");
    ASSERT_NE(panel, nullptr);
    for (Closing how : {Closing::Button, Closing::CloseBox, Closing::Escape})
    {
        auto board = boardOf(panel);
        const int result = runModal<tweakModuleBoard>(
            *board, [&](tweakModuleBoard& b) { close(b, how, tweakModuleBoard::kDoneId); });
        EXPECT_EQ(result, 0);
    }
}

// The speaker and microphone pages show their pictures anew after their editors, and the board is
// composed again with them in the same places.
TEST_F(TweakBoardTest, SpeakerAndMicrophonePagesShowTheirNewPictures)
{
    ovxModulePanel* panel = insertPartsPanel();
    auto* module = partsOf(panel);
    ASSERT_NE(module, nullptr);
    auto board = boardOf(panel);
    const int speakers = pageOf(*board, OVX_TWEAK_SPEAKERS);
    const int microphone = pageOf(*board, OVX_TWEAK_MICROPHONE);
    EXPECT_EQ(tweakModuleBoard::pictureFileOf(board->pages()[speakers]), "tweak_speakers_2.png");
    EXPECT_EQ(tweakModuleBoard::pictureFileOf(board->pages()[microphone]), "tweak_mike_3.png");
    board->board();
    const wxPoint at(board->items()[speakers].x, board->items()[speakers].y);
    const int prepares = module->prepares;
    openPage<TweakModuleSpeakers>(*board, speakers, [&](TweakModuleSpeakers& e) {
        choose(e.speakerCountChoice, 2);  // four speakers
        press(e, TweakModuleSpeakers::kDoneId);
    });
    EXPECT_EQ(module->cabinet.speakerCount, 4);
    EXPECT_EQ(module->prepares, prepares + 1);
    EXPECT_EQ(tweakModuleBoard::pictureFileOf(board->pages()[speakers]), "tweak_speakers_4.png");
    EXPECT_NE(board->pictureOf(speakers), nullptr);
    board->board();
    EXPECT_EQ(wxPoint(board->items()[speakers].x, board->items()[speakers].y), at);
    openPage<TweakModuleMiking>(*board, microphone, [&](TweakModuleMiking& e) {
        choose(e.modelChoice, 0);  // no microphone
        e.Close();
    });
    EXPECT_EQ(module->microphone.on, 0);
    EXPECT_EQ(tweakModuleBoard::pictureFileOf(board->pages()[microphone]), "tweak_mike_none.png");
    EXPECT_NE(board->pictureOf(microphone), nullptr);
}

// The speakers page shows the speakers the model plays: a stored count other than 2 or 4 (a damaged
// program, a chunk written elsewhere) plays one speaker, as the speaker panel's button shows it too,
// and the page shows the picture of one; the stored count stays as it is.
TEST_F(TweakBoardTest, TheSpeakersPageShowsTheSpeakersTheModelPlays)
{
    ovxModulePanel* panel = insertPartsPanel();
    auto* module = partsOf(panel);
    ASSERT_NE(module, nullptr);
    const struct
    {
        int stored, plays;
        const char* picture;
    } cases[] = {{1, 1, "tweak_speakers_1.png"}, {2, 2, "tweak_speakers_2.png"}, {4, 4, "tweak_speakers_4.png"},
                 {3, 1, "tweak_speakers_1.png"}, {0, 1, "tweak_speakers_1.png"}, {-1, 1, "tweak_speakers_1.png"},
                 {8, 1, "tweak_speakers_1.png"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "a stored count of " << c.stored);
        module->cabinet.speakerCount = c.stored;
        EXPECT_EQ(ovxSpeakerGeometry::speakerCount(module->cabinet), c.plays);
        auto board = boardOf(panel);
        const int speakers = pageOf(*board, OVX_TWEAK_SPEAKERS);
        ASSERT_GE(speakers, 0);
        EXPECT_EQ(tweakModuleBoard::pictureFileOf(board->pages()[speakers]).ToStdString(), c.picture);
        EXPECT_NE(board->pictureOf(speakers), nullptr) << "the page shows no picture";
        EXPECT_EQ(module->cabinet.speakerCount, c.stored);
    }
}

// The module is deleted while its transformer editor is open: the editor's moves, its "Done" and
// the board's new preparation touch nothing of it (the sanitizer run sees any touch), and the board
// opens no more editors.
TEST_F(TweakBoardTest, AModuleThatLeftItsPanelIsNotTouched)
{
    ovxModulePanel* panel = insertPartsPanel();
    ASSERT_NE(panel, nullptr);
    auto board = boardOf(panel);
    openPage<TweakModuleTransformer>(*board, pageOf(*board, OVX_TWEAK_TRANSFORMER), [&](TweakModuleTransformer& e) {
        engine()->deleteModule(panel->moduleCore());
        EXPECT_EQ(panel->moduleCore(), nullptr);
        moveSlider(e.secondaryLowPassSlider, 4000.0f);
        moveSlider(e.matchingSlider, 0.2f);
        press(e, TweakModuleTransformer::kDoneId);
    });
    ModalDriver driver([](wxDialog* shown) { shown->EndModal(kLeftOpen); });
    board->openEditorOf(pageOf(*board, OVX_TWEAK_NFB));
    EXPECT_EQ(driver.handled, 0);
    board.reset();
    flush();
}

// The board checks that the panel still shows its module, then has it build its pages, or prepares
// it again after a record editor. A program change on another thread between the two would delete
// the module under the call: from the check to the call the engine lock is held.
TEST_F(TweakBoardTest, TheBoardBuildsAndPreparesItsModuleOnlyUnderTheEngineLock)
{
    ovxModulePanel* panel = insertPartsPanel();
    auto* module = partsOf(panel);
    ASSERT_NE(module, nullptr);
    module->probing = true;
    auto board = boardOf(panel);
    ASSERT_EQ(module->openToOthers.size(), 1u) << "one build of the pages";
    for (const int kind : {OVX_TWEAK_TRANSFORMER, OVX_TWEAK_SPEAKERS, OVX_TWEAK_MICROPHONE})
    {
        SCOPED_TRACE(kind);
        const size_t before = module->openToOthers.size();
        openPage<wxDialog>(*board, pageOf(*board, kind), [](wxDialog& e) { e.Close(); });
        ASSERT_EQ(module->openToOthers.size(), before + 1) << "one new preparation";
    }
    module->probing = false;
    for (size_t i = 0; i < module->openToOthers.size(); ++i)
        EXPECT_FALSE(module->openToOthers[i]) << "call " << i << ": another thread could take the module out";
    board.reset();
    flush();
}

// Each measuring window of the board, open when its module leaves the chain (a program change
// from a MIDI controller or the host ends it so): its "Refresh", and the impulse view's "Save!",
// touch nothing of the module (the sanitizer run sees any touch), write no file, and are disabled;
// the engine plays again once the window has measured.
class MeasuringBoardTest : public TweakBoardTest
{
protected:
    int skipCounter()
    {
        auto* native = dynamic_cast<ovxcGenericNative<float, 0>*>(engine());
        return native ? native->getSkipCounter() : -1;
    }
    template <typename tDIALOG>
    void refreshAfterTheModuleLeft(int kind, std::initializer_list<int> disabled,
                                   const std::function<void(tDIALOG&)>& more = {})
    {
        ovxModulePanel* panel = insertPartsPanel();
        ASSERT_NE(panel, nullptr);
        const int skips = skipCounter();
        auto board = boardOf(panel);
        openPage<tDIALOG>(*board, pageOf(*board, kind), [&](tDIALOG& e) {
            engine()->deleteModule(panel->moduleCore());
            ASSERT_EQ(panel->moduleCore(), nullptr);
            press(e, tDIALOG::kRefreshId);
            for (const int id : disabled)
            {
                const wxWindow* button = e.FindWindow(id);
                ASSERT_NE(button, nullptr);
                EXPECT_FALSE(button->IsEnabled()) << "button " << id;
            }
            if (more)
                more(e);
            EXPECT_EQ(skipCounter(), skips) << "the engine plays again";
            e.EndModal(0);
        });
        board.reset();
        flush();
    }
};

TEST_F(MeasuringBoardTest, AMeasuringWindowWhoseModuleLeftMeasuresNoMore)
{
    {
        SCOPED_TRACE("frequency response");
        refreshAfterTheModuleLeft<TweakModuleFrequencyResponse>(OVX_TWEAK_FREQUENCY_RESPONSE,
                                                                {TweakModuleFrequencyResponse::kRefreshId});
    }
    {
        SCOPED_TRACE("harmonic distortion");
        refreshAfterTheModuleLeft<TweakModuleThdAnalysis>(OVX_TWEAK_THD_ANALYSIS, {TweakModuleThdAnalysis::kRefreshId});
    }
    {
        SCOPED_TRACE("oscilloscope");
        refreshAfterTheModuleLeft<TweakModuleOscilloscope>(OVX_TWEAK_OSCILLOSCOPE, {TweakModuleOscilloscope::kRefreshId});
    }
    {
        SCOPED_TRACE("transient");
        refreshAfterTheModuleLeft<TweakModuleTransient>(OVX_TWEAK_TRANSIENT, {TweakModuleTransient::kRefreshId});
    }
    {
        SCOPED_TRACE("impulse response");
        refreshAfterTheModuleLeft<TweakModuleIR>(OVX_TWEAK_IR, {TweakModuleIR::kRefreshId, TweakModuleIR::kSaveId},
                                                 [&](TweakModuleIR& view) {
                                                     const wxString path = installation() + "/left.wav";
                                                     EXPECT_FALSE(view.saveImpulseResponse(path));
                                                     EXPECT_FALSE(wxFileExists(path));
                                                     ASSERT_FALSE(boxes().boxes().empty());
                                                     EXPECT_EQ(boxes().boxes().back().text,
                                                               "The module has left the chain: nothing was saved.");
                                                 });
    }
}

TEST_F(TweakBoardTest, EveryModulePanelsTweakButtonOpensItsBoard)
{
    int opened = 0;
    std::set<std::string> withParts;
    for (const std::string& name : catalogueModules())
    {
        SCOPED_TRACE(name);
        ovxModulePanel* panel = insertModulePanel(name.c_str());
        if (!panel)
            continue;
        wxWindow* button = panel->FindWindow(XRCID("IDS_TWEAK"));
        if (!button)
            continue;
        ModalDriver driver([&](wxDialog* shown) {
            auto* board = dynamic_cast<tweakModuleBoard*>(shown);
            EXPECT_NE(board, nullptr);
            if (board)
            {
                EXPECT_EQ(board->GetTitle(), "Module Tweak GUI");
                EXPECT_GE(board->pages().size(), 8u);
                if (board->pages()[6].caption != "No editable components...")
                    withParts.insert(name);
            }
            shown->EndModal(0);
        });
        click(button);
        EXPECT_EQ(driver.handled, 1);
        opened += driver.handled;
        engine()->deleteModule(panel->moduleCore());
        flush();
    }
    EXPECT_GT(opened, 20);
    for (const char* name : {"utl_tube", "utl_tonestack", "compressor_tube", "fx_vcl2", "ped_qtm01"})
        EXPECT_EQ(withParts.count(name), 1u) << name;
}

// The composed board of one module per family, pictures and layout as the skin gives them.
TEST_F(TweakBoardTest, BoardsOfEachFamilyMatchTheirGoldenPictures)
{
    for (const char* name : {"ped_qtm01", "fx_vcl2", "utl_tube", "compressor_tube", "fx_volume"})
    {
        SCOPED_TRACE(name);
        ovxModulePanel* panel = insertModulePanel(name);
        ASSERT_NE(panel, nullptr);
        auto board = boardOf(panel);
        EXPECT_TRUE(ovxMatchesGoldenImage(std::string("tweak/board_") + name, board->board().toImage(),
                                          {8, 0.002}));
    }
}
}  // namespace
