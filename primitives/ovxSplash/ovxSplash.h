#pragma once
// The splash and about window: a borderless window in front of everything that shows one skin
// picture with a column of short text lines over its lower right part, in a colour that contrasts
// with the picture. It shows its parent once the reveal time has passed (or when it goes earlier),
// and closes itself after the close time, on a click, or when a modal dialog opens. GUI thread only.
//
//   new ovxSplash(frame, folder + "/skins/splash.jpg", 2000, 6000);   // the host's start-up
//   if (g_pOvxSplash)
//       g_pOvxSplash->addText("Finding audio devices...");
//
// A line may carry the markup "(BOLD)", "(+1)", "(+2)", "(-1)" and "(-2)": bold, and the 12-pixel
// font made larger or smaller; the tokens are not drawn.

#include <wx/arrstr.h>
#include <wx/frame.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>

#include <vector>

class ovxBitmap;
class ovxFontBunch;

inline constexpr int OVX_SPLASH_TIMER_ID = 100;

class ovxSplash : public wxFrame
{
public:
    // Builds and shows the window; revealTime -1 never shows the parent.
    ovxSplash(wxWindow* parent, const wxString& imageFile, int revealTime, int closeTime);
    ~ovxSplash() override;

    // Appends the text, word-wrapped to the picture's width (at most 32 lines are kept), and
    // repaints at once.
    void addText(const wxString& text);
    // Replaces the last line (or appends when there is none) with the text as one line.
    void replaceLastText(const wxString& text);

    // Closes every open splash and about window, revealing a frame still waiting for its reveal.
    // Runs by itself before any modal dialog shows, so that nothing the user must answer opens
    // behind a window that keeps itself in front.
    static void closeAll();
    // Closes this window, as a click on it does; nothing when it is on its way out already.
    void close();
    // Whether this is the newest of the splashes still open, the one kept in front.
    bool isFrontSplash() const;

    // What the timer does at a tick, elapsedMs after construction.
    void tick(long elapsedMs);
    // Composes picture, frame and text into the back buffer (every paint does it first).
    void composeBackBuffer();

    // The characters a wrapped line holds: (width x 0.85 - 10) / charWidth, at least 1.
    static int wrapLength(int pictureWidth, float characterWidth);
    // The pieces a text wraps into at c characters a line.
    static std::vector<wxString> wrapText(const wxString& text, int c);
    // The line without its markup tokens, and the font size and weight they ask for.
    static wxString applyMarkup(const wxString& line, int* size, bool* bold);
    // The text colour for a picture: a dark text tinted like a bright picture, a light one on a
    // dark picture, black on middle grey.
    static wxColour textColourFor(ovxBitmap& picture);

    wxWindow* parentWindow;          // not owned; shown when revealTime has passed
    int revealTime;                  // milliseconds; -1 = never or already done
    ovxBitmap* image = nullptr;      // owned
    ovxBitmap* backBuffer = nullptr; // owned
    wxTimer* timer = nullptr;        // owned; id 100, 100 ms, repeating
    wxStopWatch* stopWatch = nullptr;
    ovxFontBunch* fontBunch = nullptr;
    wxArrayString lines;             // oldest first
    wxColour textColour;
    int closeTime;
    bool closeRequested = false;
    int width = 0;
    int height = 0;
    float charWidth = 0.0f;

private:
    // Leaves the process-wide pointer (when it names this window) and stops acting on ticks.
    void release();
    void showLines();

    void OnPaint(wxPaintEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnLeftDown(wxMouseEvent& event);

    bool m_bReleased = false;

    wxDECLARE_EVENT_TABLE();
};

// The splash window that is open now, or null. GUI thread only.
extern ovxSplash* g_pOvxSplash;
