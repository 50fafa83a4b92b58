#pragma once
// The user message box: every problem or question the user must see goes through ovxMessage().
//
//   int answer = ovxMessage(wxYES | wxNO, "Delete \"%s\"?", name);
//   if (ovxMessage::isDialogOpen()) ...
//
// Flags are wxWidgets' message-dialog bits (wxOK 0x4, wxYES 0x2, wxNO 0x8, wxCANCEL 0x10, icons
// 0x100/0x200/0x400/0x800); the answer is wxOK, wxCANCEL, wxYES or wxNO, 0 for anything else,
// and 10 when the text cannot be formatted (no box then).

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <wx/defs.h>

class wxTopLevelWindow;
class wxWindow;

// The caption of every box; "No Title" until the engine factory sets the product title.
extern const char* g_pMessageTitle;

int ovxMessage(int flags, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A box that never makes its caller wait, from any thread, also under a lock: with a GUI
// application the box is queued for the GUI thread's event loop (a box of the same text that is
// still waiting there is not queued again); without one it goes through ovxMessage() at once.
// For reports whose answer nobody needs (a file that failed to load during a preparation).
void ovxPostMessage(int flags, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Tells the user that a file could not be written and was left as it was (an error box).
void ovxWriteFailureMessage(const char* path);
// The same box handed to the GUI thread, for work that must not wait on the user (never the audio thread).
void ovxPostWriteFailureMessage(const char* path);

// Reads the Shift key from the toolkit into the cached state that every other layer reads
// (ovxIsShiftKeyDown). GUI thread only; call it from GUI timers and before creating an engine.
void ovxPollShiftKeyState();

struct ovxMessage
{
    // Shows a box and returns the answer (wxOK, wxCANCEL, wxYES, wxNO or anything else for 0).
    // Called on the GUI thread with the formatted text, the flags with the icon rule applied, and
    // the caption.
    using Responder = std::function<int(int flags, const char* text, const char* caption)>;

    static bool isDialogOpen();
    static int openCount();
    // The window that the next box hides and destroys before it shows itself; null clears it.
    static void setAllergicWindow(wxWindow* window);

    // Replaces the responder; an empty one restores the modal dialog (which, without a GUI
    // application, answers with the default at once). Returns the previous one.
    // Tests and headless runs install one that records and answers at once.
    static Responder setResponder(Responder responder);

    // The answer code for a dialog's result id (wxID_OK -> wxOK, ...; anything else 0).
    static int answerFromDialogResult(int dialogResult);
    // The answer a box gets when it cannot be asked now: OK boxes OK, questions No or Cancel.
    static int defaultAnswer(int flags);
    // Adds the information icon when the flags carry no warning, error or question icon.
    static int withIconRule(int flags);
    // The style the dialog is built with: every box can be answered (no button gets OK; Yes comes
    // with No; Cancel comes with OK or Yes/No).
    static int dialogStyle(int flags);
};

// A responder that records every box and answers with a chosen value. Thread-safe.
//
//   ovxRecordingResponder rec(wxYES);     // installs itself; restores the previous one on scope exit
//   ovxMessage(wxYES | wxNO, "Sure?");
//   EXPECT_EQ(rec.boxes().at(0).text, "Sure?");
class ovxRecordingResponder
{
public:
    struct Box
    {
        int flags;
        std::string text;
        std::string caption;
        bool dialogOpenDuringCall;   // isDialogOpen() as seen inside the call
    };

    explicit ovxRecordingResponder(int answer = 0x4 /* wxOK */);
    ~ovxRecordingResponder();
    ovxRecordingResponder(const ovxRecordingResponder&) = delete;
    ovxRecordingResponder& operator=(const ovxRecordingResponder&) = delete;

    void setAnswer(int answer);
    std::vector<Box> boxes() const;
    std::size_t count() const;
    void clear();

private:
    // Shared with the installed responder, so a box handed to the GUI thread after this object is
    // gone still finds valid state.
    struct State
    {
        std::mutex mutex;
        std::vector<Box> boxes;
        int answer;
    };
    std::shared_ptr<State> m_pState;
    ovxMessage::Responder m_previous;
};
