// The splash and about window: wrapping, markup, the text colour, the line list, the reveal and
// close rules at given times, clicks, failures, and its composed picture against a golden image.
// The pictures are PNG files this test writes: uniform colours, and a 320 x 200 gradient (red
// = x * 255 / 319, green = y, blue 40) for the golden picture.
#include "bitmapTestSupport.h"
#include "ovxGoldenImage.h"
#include "ovxGuiTestEnvironment.h"
#include "ovxSplash.h"
#include "ovxTraceCapture.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/dialog.h>
#include <wx/stopwatch.h>

#include <dlfcn.h>

#include <algorithm>

#include <filesystem>
#include <functional>

namespace
{
::testing::Environment* const g_gui = ::testing::AddGlobalTestEnvironment(new ovxGuiTestEnvironment);

void settle()
{
    for (int i = 0; i < 3; ++i)
    {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();   // deferred destruction happens here
    }
}

// Whether the toolkit has the window on screen. wx also counts a window as shown when the map notice
// of an earlier show arrives after the window was hidden again (a loaded machine gets there), so
// IsShown can answer true for a window the toolkit has taken off the screen.
bool onScreen(wxWindow* window)
{
    using Mapped = int (*)(void*);
    static const auto mapped = reinterpret_cast<Mapped>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
    return mapped ? mapped(window->GetHandle()) != 0 : window->IsShown();
}

// Runs an action once the dialog runs modally (a timer's tick comes inside its loop).
class WhileModal : public wxTimer
{
public:
    WhileModal(wxDialog& dialog, std::function<void()> action) : m_dialog(dialog), m_action(std::move(action))
    {
        Start(10);
    }
    void Notify() override
    {
        if (!m_dialog.IsModal())
            return;
        Stop();
        m_action();
    }

private:
    wxDialog& m_dialog;
    std::function<void()> m_action;
};

class Splash : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OVX_NEED_DISPLAY();
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        std::string pattern = (std::filesystem::temp_directory_path() / "ovxsplashXXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        mainFrame = new wxFrame(nullptr, wxID_ANY, "main");
    }
    void TearDown() override
    {
        if (m_folder.empty())
            return;
        if (g_pOvxSplash)
            g_pOvxSplash->Destroy();
        mainFrame->Destroy();
        settle();
        std::filesystem::remove_all(m_folder);
    }
    wxString picture(const std::string& name, int w, int h, std::function<Px(int, int)> colour)
    {
        wxImage image(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const Px p = colour(x, y);
                image.SetRGB(x, y, p.r, p.g, p.b);
            }
        const std::string path = m_folder + "/" + name;
        image.SaveFile(path, wxBITMAP_TYPE_PNG);
        return wxString(path);
    }
    wxString uniform(int grey) { return picture("grey.png", 320, 200, [grey](int, int) { return Px{grey, grey, grey, 255}; }); }

    wxFrame* mainFrame = nullptr;

private:
    std::string m_folder;
};

TEST(SplashText, WrapLengthAndPieces)
{
    EXPECT_EQ(ovxSplash::wrapLength(320, 6.0f), static_cast<int>((320 * 0.85 - 10) / 6.0));
    EXPECT_EQ(ovxSplash::wrapLength(5, 6.0f), 1);    // a very narrow picture still wraps
    EXPECT_EQ(ovxSplash::wrapLength(320, 0.0f), 1000000);

    struct Case
    {
        const char* text;
        int c;
        std::vector<wxString> pieces;
    };
    const Case cases[] = {
        // Shorter than c + 10: one line, even though longer than c.
        {"abcdefghij klmno", 10, {"abcdefghij klmno"}},
        // Split at the last blank inside each piece; the blank starts the next piece.
        {"aaaa bbbb cccc dddd eeee ffff gggg", 12, {"aaaa bbbb", " cccc dddd", " eeee ffff gggg"}},
        // A word longer than c is cut hard.
        {"abcdefghijklmnopqrstuvwxyz", 5, {"abcde", "fghij", "klmno", "pqrstuvwxyz"}},
        // A blank only at the start counts as none.
        {" abcdefghijklmnopqrstu", 5, {" abcd", "efghi", "jklmnopqrstu"}},
        {"", 5, {}},
        {"abcdefghijklmnop", 0, {}},   // c below 1: the wrapping still ends (checked below)
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto pieces = ovxSplash::wrapText(c.text, c.c);
        if (c.c >= 1)
            EXPECT_EQ(pieces, c.pieces);
        else
        {
            wxString joined;
            for (const wxString& p : pieces)
                joined += p;
            EXPECT_EQ(joined, c.text);
        }
    }
}

TEST(SplashText, Markup)
{
    struct Case
    {
        const char* line;
        const char* text;
        int size;
        bool bold;
    };
    const Case cases[] = {
        {"plain", "plain", 12, false},
        {"(BOLD)(+2)Title", "Title", 14, true},
        {"(+1)a(+2)b(-1)c", "abc", 14, false},
        {"x(+1)y(+1)z", "xyz", 13, false},   // a token twice counts once
        {"(-2)(-1)small(BOLD)", "small", 9, true},
        {"(+1)(+2)(BOLD)", "", 15, true},
    };
    for (const Case& c : cases)
    {
        int size = 0;
        bool bold = true;
        EXPECT_EQ(ovxSplash::applyMarkup(c.line, &size, &bold), c.text) << c.line;
        EXPECT_EQ(size, c.size) << c.line;
        EXPECT_EQ(bold, c.bold) << c.line;
    }
}

TEST(SplashText, TextColourContrastsWithThePicture)
{
    struct Case
    {
        Px picture;
        Px text;
    };
    const Case cases[] = {
        {{255, 255, 255, 255}, {0, 0, 0, 255}},      // t 255: v 0
        {{0, 0, 0, 255}, {255, 255, 255, 255}},      // t 0: v 255
        {{128, 128, 128, 255}, {0, 0, 0, 255}},      // middle grey: black
        {{240, 200, 160, 255}, {67, 27, 0, 255}},    // bright and warm: t 200, v 27
        {{20, 40, 90, 255}, {200, 220, 255, 255}},   // dark and blue: t 50, v 230
    };
    for (const Case& c : cases)
    {
        auto image = solid(300, 200, c.picture);
        const wxColour colour = ovxSplash::textColourFor(*image);
        EXPECT_EQ((Px{colour.Red(), colour.Green(), colour.Blue(), 255}), c.text) << c.picture;
    }
    ovxBitmap none(0, 0);   // no pixels: the sampled colour of a bitmap without pixel access
    const wxColour fallback = ovxSplash::textColourFor(none);
    EXPECT_EQ((Px{fallback.Red(), fallback.Green(), fallback.Blue(), 255}), (Px{127, 0, 127, 255}));
}

TEST_F(Splash, OpensRegisteredAndSizedToItsPicture)
{
    ovxTraceCapture log;
    auto* splash = new ovxSplash(mainFrame, uniform(30), 2000, 6000);
    EXPECT_EQ(g_pOvxSplash, splash);
    EXPECT_EQ(splash->GetName(), "frame");
    EXPECT_EQ(splash->GetTitle(), "Splash");
    EXPECT_EQ(splash->width, 320);
    EXPECT_EQ(splash->GetClientSize(), wxSize(320, 200));
    EXPECT_TRUE(splash->IsShown());
    // Centred on the screen.
    int screenWidth = 0, screenHeight = 0;
    wxDisplaySize(&screenWidth, &screenHeight);
    settle();
    EXPECT_NEAR(splash->GetScreenPosition().x, (screenWidth - 320) / 2, 2);
    EXPECT_NEAR(splash->GetScreenPosition().y, (screenHeight - 200) / 2, 2);
    EXPECT_GT(splash->charWidth, 2.0f);
    EXPECT_TRUE(splash->timer->IsRunning());
    EXPECT_EQ(log.count("Started timer"), 1);
    EXPECT_EQ(splash->textColour, wxColour(240, 240, 240));   // t 30: v 240
}

TEST_F(Splash, RevealsTheFrameAndClosesOnTime)
{
    auto* splash = new ovxSplash(mainFrame, uniform(30), 2000, 6000);
    EXPECT_FALSE(mainFrame->IsShown());
    splash->tick(1999);
    EXPECT_FALSE(mainFrame->IsShown());
    splash->tick(2000);
    EXPECT_TRUE(mainFrame->IsShown());
    EXPECT_EQ(splash->revealTime, -1);
    mainFrame->Hide();
    splash->tick(6000);   // not after the close time yet
    EXPECT_EQ(g_pOvxSplash, splash);
    EXPECT_FALSE(mainFrame->IsShown());   // revealed once only
    splash->tick(6100);
    EXPECT_EQ(g_pOvxSplash, nullptr);
    settle();
}

TEST_F(Splash, AClickBeforeTheRevealStillShowsTheFrame)
{
    auto* splash = new ovxSplash(mainFrame, uniform(30), 2000, 6000);
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    splash->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(g_pOvxSplash, nullptr);
    EXPECT_FALSE(splash->IsShown());
    ovxTraceCapture log;
    settle();
    EXPECT_EQ(log.count("Splash dtor"), 1);
    EXPECT_TRUE(mainFrame->IsShown());
}

TEST_F(Splash, TheAboutBoxNeverRevealsItsParent)
{
    auto* about = new ovxSplash(mainFrame, uniform(200), -1, 60000);
    about->tick(50000);
    EXPECT_FALSE(mainFrame->IsShown());
    about->tick(60001);
    settle();
    EXPECT_FALSE(mainFrame->IsShown());
}

TEST_F(Splash, ClosingOneSplashLeavesTheOthersRegistration)
{
    auto* host = new ovxSplash(mainFrame, uniform(30), 2000, 6000);
    auto* about = new ovxSplash(mainFrame, uniform(200), -1, 60000);
    EXPECT_EQ(g_pOvxSplash, about);
    host->tick(6100);   // the host's splash goes; the about box stays registered
    EXPECT_EQ(g_pOvxSplash, about);
    settle();
    about->tick(60001);
    EXPECT_EQ(g_pOvxSplash, nullptr);
}

// A window that keeps itself in front must not hide what the user has to answer: a modal dialog
// that opens (here at 3 s, as the host's device dialog does) closes the host's splash and an open
// about box first and shows the frame the splash was still holding back; later ticks raise nothing.
TEST_F(Splash, AModalDialogClosesEverySplashBeforeItShows)
{
    struct Case
    {
        const char* what;
        int reveal;
        long openAt;
    };
    const Case cases[] = {{"after the reveal", 2000, 3000}, {"before the reveal", 2000, 500}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mainFrame->Hide();
        auto* host = new ovxSplash(mainFrame, uniform(30), c.reveal, 6000);
        auto* about = new ovxSplash(mainFrame, uniform(200), -1, 60000);
        host->tick(c.openAt);
        about->tick(c.openAt);
        EXPECT_EQ(mainFrame->IsShown(), c.openAt >= c.reveal);

        ovxTraceCapture log;
        wxDialog dialog(mainFrame, wxID_ANY, "Audio devices");
        bool splashesShownUnderIt = true, frameShown = false, dialogShown = false;
        WhileModal answer(dialog, [&]() {
            // The two may be gone already (their deferred destruction runs in the dialog's loop).
            splashesShownUnderIt = g_pOvxSplash != nullptr;
            for (wxWindow* window : wxTopLevelWindows)
                splashesShownUnderIt = splashesShownUnderIt || (window->GetLabel() == "Splash" && onScreen(window));
            frameShown = mainFrame->IsShown();
            dialogShown = dialog.IsShown();
            dialog.EndModal(wxID_OK);
        });
        dialog.ShowModal();
        EXPECT_TRUE(dialogShown);
        EXPECT_FALSE(splashesShownUnderIt);
        EXPECT_TRUE(frameShown) << "the frame comes with the dialog";
        settle();
        EXPECT_EQ(log.count("Splash dtor"), 2);
    }
    // With no splash open the dialogs come and go as ever.
    wxDialog plain(mainFrame, wxID_ANY, "plain");
    WhileModal cancel(plain, [&]() { plain.EndModal(wxID_CANCEL); });
    EXPECT_EQ(plain.ShowModal(), wxID_CANCEL);
}

// Two windows that keep themselves in front open at once (the host's splash and an about box, or
// About pressed again before its box went): the newest stays in front and the other stays behind
// it. Were each to raise itself whenever it lost the focus to the other, they would take it from
// each other without end, and the toolkit's loop, busy with them, would not come to rest until they
// closed (here after 10 s; an about box stays a minute).
TEST_F(Splash, TwoOpenAtOnceLetTheToolkitsLoopComeToRest)
{
    struct Case
    {
        const char* what;
        int firstReveal;
    };
    const Case cases[] = {{"the host's splash and an about box", 2000}, {"two about boxes", -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        new ovxSplash(mainFrame, uniform(30), c.firstReveal, 10000);
        new ovxSplash(mainFrame, uniform(200), -1, 10000);
        // Long enough for both timers to tick a few times.
        wxStopWatch watch;
        long longest = 0;
        for (int i = 0; i < 30; ++i)
        {
            const long before = watch.Time();
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
            longest = std::max(longest, watch.Time() - before);
            wxMilliSleep(10);
        }
        EXPECT_LT(longest, 3000) << "ms until the toolkit's loop had nothing left to do";
        ovxSplash::closeAll();
        settle();
    }
}

TEST_F(Splash, AMissingPictureClosesTheWindow)
{
    ovxTraceCapture log;
    auto* splash = new ovxSplash(mainFrame, "/no/such/splash.jpg", 2000, 6000);
    EXPECT_EQ(g_pOvxSplash, nullptr);
    EXPECT_EQ(splash->width, 0);
    splash->tick(100);   // a tick before the deferred destruction changes nothing
    EXPECT_EQ(log.count("g_pOvxSplash == NULL"), 1);
    splash->addText("still safe");
    settle();
    EXPECT_EQ(log.count("Splash dtor"), 1);
    EXPECT_TRUE(mainFrame->IsShown());   // the early close reveals the frame
}

TEST_F(Splash, LinesAreWrappedKeptAndReplaced)
{
    auto* splash = new ovxSplash(mainFrame, uniform(30), 2000, 6000);
    splash->replaceLastText("first");   // nothing to replace: appended
    EXPECT_EQ(splash->lines.size(), 1u);
    splash->addText("second");
    splash->replaceLastText("second, done");
    EXPECT_EQ(splash->lines.back(), "second, done");
    EXPECT_EQ(splash->lines.size(), 2u);

    for (int i = 0; i < 30; ++i)
        splash->addText(wxString::Format("line %d", i));
    EXPECT_EQ(splash->lines.size(), 32u);
    const int c = ovxSplash::wrapLength(splash->width, splash->charWidth);
    const wxString longText = wxString('x', c - 1) + " " + wxString('y', c - 1) + " " + wxString('z', 9);
    ASSERT_EQ(ovxSplash::wrapText(longText, c).size(), 3u);
    splash->addText(longText);
    EXPECT_EQ(splash->lines.size(), 34u);   // one removed, three added
    EXPECT_EQ(splash->lines[0], "second, done");
}

// The composed picture: the gradient, a one-pixel black frame and right-aligned lines from the
// bottom up, the newest 5 pixels above the bottom edge, in the contrasting colour. Lines that
// would reach above the top are not drawn.
TEST_F(Splash, LooksAsBefore)
{
    const wxString path = picture("gradient.png", 320, 200, [](int x, int y) { return Px{x * 255 / 319, y, 40, 255}; });
    auto* splash = new ovxSplash(mainFrame, path, 2000, 6000);
    splash->addText("(BOLD)(+2)Sonderix Gen 3");
    splash->addText("Build date: 24.01.01");
    splash->addText(" ");
    splash->addText("A longer line that has to be wrapped because it is wider than the picture allows");
    for (int i = 0; i < 12; ++i)
        splash->addText(wxString::Format("(-1)progress %d", i));
    splash->composeBackBuffer();
    // The frame, drawn by the toolkit's anti-aliased pen: dark at every corner.
    for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 199}, {319, 199}})
    {
        const Px corner = px(*splash->backBuffer, x, y);
        EXPECT_LT(corner.r + corner.g + corner.b, 60) << x << "," << y;
        EXPECT_EQ(corner.a, 255);
    }
    EXPECT_EQ(px(*splash->backBuffer, 5, 5), (Px{3, 5, 40, 255}));
    EXPECT_TRUE(ovxMatchesGoldenImage("splash/progress", splash->backBuffer->toImage(), {0, 0.03}));
}
} // namespace
