/*
 * Formats printf-style text and shows it as a message box on the GUI thread. ovxMessage() runs the
 * box at once when called there; from another thread it queues the box and returns a default
 * answer. ovxPostMessage() queues it even on the GUI thread, as long as a GUI application exists.
 * Both paths end in runBox(), which counts the box as open, removes the allergic window and then
 * asks either the installed responder or a modal dialog. The open count with the allergic window,
 * the responder and the waiting texts each have their own lock, and none of these is held while
 * the box waits for its answer.
 */
#include "ovxMessage.h"

#include "ovxByteText.h"
#include "ovxPlatformThreads.h"
#include "ovxTrace.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <set>
#include <string>
#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

const char* g_pMessageTitle = "No Title";

namespace
{
// The open count and the allergic window; never held while a box is shown.
ovxCriticalSection& messageLock()
{
    // Allocated on first use and never deleted, so the lock still exists for code that runs while
    // static objects are destroyed at exit.
    static ovxCriticalSection* const lock = new ovxCriticalSection;
    return *lock;
}
int g_openCount = 0;
wxWindow* g_pAllergicWindow = nullptr;

// Texts of posted boxes still waiting for the GUI thread.
std::mutex g_postedMutex;
// The text alone is the key: a box with the same text but other flags counts as the same box.
std::set<std::string> g_postedTexts;

std::mutex g_responderMutex;
ovxMessage::Responder g_responder;   // empty: the modal dialog

constexpr std::size_t kTextSize = 1024;

wxString toWx(const char* text)
{
    return ovxTextFromBytes(text);
}

int showDialog(int flags, const char* text, const char* caption)
{
    // wxTheApp would claim a GUI application; a tool or a test may run a console one.
    const wxAppConsole* const app = wxAppConsole::GetInstance();
    if (app == nullptr || !app->IsGUI())
    {
        // Headless (a tool or a test without a responder): nobody could answer, so never block.
        const int answer = ovxMessage::defaultAnswer(flags);
        trace(__FILE__, __LINE__, OVX_LOG_WARNING, "(No GUI to show the box: default answer)");
        return answer;
    }
    wxMessageDialog dialog(nullptr, toWx(text), toWx(caption), ovxMessage::dialogStyle(flags), wxDefaultPosition);
    return ovxMessage::answerFromDialogResult(dialog.ShowModal());
}

const char* answerName(int answer)
{
    switch (answer)
    {
    case wxOK: return "OK";
    case wxYES: return "YES";
    case wxNO: return "NO";
    case wxCANCEL: return "CANCEL";
    default: return "zero";
    }
}

// Call with the message lock held.
void removeAllergicWindow()
{
    if (g_pAllergicWindow == nullptr)
        return;
    bool found = false;
    // The window may have been deleted since it was set, so its address is only compared with the
    // toolkit's live top-level windows; it is not dereferenced unless it is found there.
    for (wxWindow* window : wxTopLevelWindows)
        if (window == g_pAllergicWindow)
            found = true;
    if (found)
    {
        trace(__FILE__, __LINE__, OVX_LOG_STATUS, "Found allergic window. Destroying it...");
        g_pAllergicWindow->Hide();
        // Destroy() defers the deletion of a top-level window, which is why Hide() comes first to
        // take it off the screen now.
        g_pAllergicWindow->Destroy();
    }
    else
    {
        trace(__FILE__, __LINE__, OVX_LOG_STATUS, "Allergic window not found. Already removed?");
    }
    g_pAllergicWindow = nullptr;
}

// Shows the box on the GUI thread and traces the answer.
int runBox(int flags, const char* text)
{
    const char* caption = g_pMessageTitle ? g_pMessageTitle : "";
    {
        ovxCriticalSectionLocker lock(messageLock());
        // A count rather than a flag, because a modal dialog runs its own event loop, in which a
        // queued box can start: the count goes 1, 2, 1, 0, and isDialogOpen() stays true until the
        // outer box closes too.
        ++g_openCount;
        removeAllergicWindow();
    }

    // The responder is copied and then called without the lock, so it may itself call
    // setResponder(); with this non-recursive mutex held, that call would deadlock.
    ovxMessage::Responder responder;
    {
        std::lock_guard<std::mutex> lock(g_responderMutex);
        responder = g_responder;
    }
    const int result = responder ? responder(flags, text, caption) : showDialog(flags, text, caption);

    {
        ovxCriticalSectionLocker lock(messageLock());
        --g_openCount;
    }

    switch (result)
    {
    case wxOK: trace(__FILE__, __LINE__, OVX_LOG_STATUS, "(User clicks OK)"); return wxOK;
    case wxYES: trace(__FILE__, __LINE__, OVX_LOG_STATUS, "(User clicks YES)"); return wxYES;
    case wxNO: trace(__FILE__, __LINE__, OVX_LOG_STATUS, "(User clicks NO)"); return wxNO;
    case wxCANCEL: trace(__FILE__, __LINE__, OVX_LOG_STATUS, "(User clicks CANCEL)"); return wxCANCEL;
    // A responder may return any number; one that is none of the four answers, such as 7, reaches
    // the caller as 0.
    default: trace(__FILE__, __LINE__, OVX_LOG_ERROR, "(Return zero. Not possible)"); return 0;
    }
}
using MessageText = std::array<char, kTextSize>;

// Formats a box's text, cut to 1023 bytes and never inside a character; false (and traced) when
// the format fails.
bool formatMessage(MessageText& text, const char* format, va_list args)
{
    const int written = std::vsnprintf(text.data(), text.size(), format ? format : "", args);
    if (written < 0)
    {
        trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Exception! Format specifier was: %s", format ? format : "");
        return false;
    }
    text.back() = '\0';
    // vsnprintf() returns the length of the uncut text: 1500 for a text of 1500 bytes, of which
    // the buffer holds 1023. Passing that length on is what reveals the cut.
    ovxEndCutTextAtCharacter(text.data(), text.size(), written);
    return true;
}
} // namespace

int ovxMessage(int flags, const char* format, ...)
{
    OVX_SCOPE("ovxMessage");

    MessageText text{};
    va_list args;
    va_start(args, format);
    const bool formatted = formatMessage(text, format, args);
    va_end(args);
    // Compare the result with ==, not by bits: 10 is 2 + 8, so it would pass a test for wxYES as
    // well as one for wxNO.
    if (!formatted)
        return 10;

    flags = ovxMessage::withIconRule(flags);
    trace(__FILE__, __LINE__, OVX_LOG_STATUS, "\"%s\"", text.data());

    if (!wxIsMainThread())
    {
        // A window belongs to the GUI thread: hand the box over and never make this thread wait.
        const int answer = ovxMessage::defaultAnswer(flags);
        if (wxAppConsole* const app = wxAppConsole::GetInstance())
        {
            trace(__FILE__, __LINE__, OVX_LOG_STATUS,
                  "(Not the GUI thread: box handed to the GUI thread, default answer %s)", answerName(answer));
            // The text is copied because the buffer on this stack is gone when the box runs. What
            // the user clicks then is discarded: a Yes/No box has already returned wxNO here.
            app->CallAfter([flags, shown = std::string(text.data())]() { runBox(flags, shown.c_str()); });
        }
        else
        {
            trace(__FILE__, __LINE__, OVX_LOG_WARNING,
                  "(Not the GUI thread and no application: box not shown, default answer %s)", answerName(answer));
        }
        return answer;
    }
    return runBox(flags, text.data());
}

void ovxPostMessage(int flags, const char* format, ...)
{
    MessageText text{};
    va_list args;
    va_start(args, format);
    const bool formatted = formatMessage(text, format, args);
    va_end(args);
    if (!formatted)
        return;

    wxAppConsole* const app = wxAppConsole::GetInstance();
    if (app == nullptr || !app->IsGUI())
    {
        // The text is already formatted; passing it through "%s" keeps a percent sign in it from
        // being read as a conversion.
        ovxMessage(flags, "%s", text.data());
        return;
    }
    std::string shown(text.data());
    {
        std::lock_guard<std::mutex> lock(g_postedMutex);
        // Lookup and insertion are one step under the lock, so two threads posting the same text
        // cannot both queue it.
        if (!g_postedTexts.insert(shown).second)
        {
            trace(__FILE__, __LINE__, OVX_LOG_STATUS, "\"%s\" (the same box is waiting already)", shown.c_str());
            return;
        }
    }
    flags = ovxMessage::withIconRule(flags);
    trace(__FILE__, __LINE__, OVX_LOG_STATUS, "\"%s\" (box handed to the GUI thread)", shown.c_str());
    app->CallAfter([flags, shown]() {
        {
            std::lock_guard<std::mutex> lock(g_postedMutex);
            // Erased before the box is shown, so the same text posted while this box is on the
            // screen is queued again.
            g_postedTexts.erase(shown);
        }
        runBox(flags, shown.c_str());
    });
}

void ovxPollShiftKeyState()
{
    ovxSetShiftKeyDown(wxGetKeyState(WXK_SHIFT));
}

bool ovxMessage::isDialogOpen()
{
    return openCount() > 0;
}

// A macro, so that both functions pass a literal format the compiler can check against its
// argument.
#define OVX_WRITE_FAILURE_TEXT "The file %s\ncould not be written.\nIt has been left as it was."

void ovxWriteFailureMessage(const char* path)
{
    ovxMessage(wxOK | wxICON_ERROR, OVX_WRITE_FAILURE_TEXT, path);
}

void ovxPostWriteFailureMessage(const char* path)
{
    ovxPostMessage(wxOK | wxICON_ERROR, OVX_WRITE_FAILURE_TEXT, path);
}

int ovxMessage::openCount()
{
    ovxCriticalSectionLocker lock(messageLock());
    return g_openCount;
}

// Only one window is remembered: a second call replaces the first window without destroying it.
void ovxMessage::setAllergicWindow(wxWindow* window)
{
    ovxCriticalSectionLocker lock(messageLock());
    g_pAllergicWindow = window;
}

ovxMessage::Responder ovxMessage::setResponder(Responder responder)
{
    std::lock_guard<std::mutex> lock(g_responderMutex);
    Responder previous = std::move(g_responder);
    g_responder = std::move(responder);
    return previous;
}

int ovxMessage::answerFromDialogResult(int dialogResult)
{
    switch (dialogResult)
    {
    case wxID_OK: return wxOK;
    case wxID_CANCEL: return wxCANCEL;
    case wxID_YES: return wxYES;
    case wxID_NO: return wxNO;
    default: return 0;
    }
}

int ovxMessage::defaultAnswer(int flags)
{
    if (flags & wxCANCEL)
        return wxCANCEL;
    if (flags & wxNO)
        return wxNO;
    return wxOK;
}

int ovxMessage::withIconRule(int flags)
{
    // A plain wxOK, 0x4, becomes 0x804. Applying the rule a second time changes nothing.
    if ((flags & (wxICON_EXCLAMATION | wxICON_HAND | wxICON_QUESTION)) == 0)
        flags |= wxICON_INFORMATION;
    return flags;
}

int ovxMessage::dialogStyle(int flags)
{
    // Must come before the OK test, which then leaves question boxes alone: wxYES | wxCANCEL
    // (0x12) becomes 0x1a without OK, while wxCANCEL alone (0x10) becomes 0x14.
    if (flags & (wxYES | wxNO))
        flags |= wxYES | wxNO;
    if ((flags & (wxOK | wxYES | wxNO)) == 0)
        flags |= wxOK;
    return flags;
}

ovxRecordingResponder::ovxRecordingResponder(int answer) : m_pState(std::make_shared<State>())
{
    m_pState->answer = answer;
    // The lambda captures the shared state and not this object, since a copy of it may outlive the
    // recorder.
    m_previous = ovxMessage::setResponder([state = m_pState](int flags, const char* text, const char* caption) {
        // Asked before the state's mutex is taken, so the message lock is not acquired under it.
        const bool open = ovxMessage::isDialogOpen();
        std::lock_guard<std::mutex> lock(state->mutex);
        state->boxes.push_back(Box{flags, text ? text : "", caption ? caption : "", open});
        return state->answer;
    });
}

ovxRecordingResponder::~ovxRecordingResponder()
{
    // Nested recorders must go in reverse order of creation: destroying the outer one first would
    // leave its responder installed again once the inner one restores it.
    ovxMessage::setResponder(std::move(m_previous));
}

void ovxRecordingResponder::setAnswer(int answer)
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    m_pState->answer = answer;
}

std::vector<ovxRecordingResponder::Box> ovxRecordingResponder::boxes() const
{
    // The list is copied under the lock, so the caller can walk it while further boxes are
    // recorded.
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->boxes;
}

std::size_t ovxRecordingResponder::count() const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->boxes.size();
}

void ovxRecordingResponder::clear()
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    m_pState->boxes.clear();
}
