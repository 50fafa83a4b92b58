// A toolkit application for test binaries that open windows. It starts only when a display is
// there; tests begin with OVX_NEED_DISPLAY(), which skips without one, or fails where the test
// command promised a display (ovxTestPromises.h). Register it in each test file that needs it:
//   ::testing::Environment* const g_gui = ::testing::AddGlobalTestEnvironment(new ovxGuiTestEnvironment);
// Several registrations in one binary start and end the toolkit once. The toolkit's own error
// messages go to stderr instead of a log window, and a failed toolkit check fails the test.
#pragma once

#include "ovxTestPromises.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/debug.h>
#include <wx/init.h>
#include <wx/log.h>

#include <chrono>
#include <cstdlib>
#include <thread>

// Xlib's own two functions, without its header's macros.
extern "C"
{
    struct _XDisplay;
    _XDisplay* XOpenDisplay(const char* name);
    int XCloseDisplay(_XDisplay* display);
}

// A failed toolkit check fails the running test instead of waiting on the toolkit's dialog, which
// nobody answers. The environment sets it for every test of the binary.
inline void ovxFailOnToolkitAsserts()
{
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                          const wxString& msg) {
        ADD_FAILURE() << "wxWidgets assertion " << cond << " in " << func << " (" << file << ":" << line
                      << "): " << msg;
    });
}

class ovxGuiTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (s_users()++ > 0)
            return;
        if (std::getenv("DISPLAY") == nullptr)
            return;
        // A display busy with many test programs at once may refuse a connection for a moment:
        // the toolkit starts once one is accepted (or not at all, after ten seconds).
        for (int tries = 0; tries < 100; ++tries)
        {
            if (_XDisplay* probe = XOpenDisplay(nullptr))
            {
                XCloseDisplay(probe);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        static char name[] = "ovx_gui_test";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        wxApp::SetInstance(new wxApp);
        s_ready() = wxEntryStart(argc, argv);
        // Toolkit errors go to stderr: a log window would wait for a click nobody gives, as would
        // the dialog of a failed check.
        if (s_ready())
        {
            delete wxLog::SetActiveTarget(new wxLogStderr);
            ovxFailOnToolkitAsserts();
        }
    }
    void TearDown() override
    {
        if (--s_users() > 0)
            return;
        if (s_ready())
            wxEntryCleanup();
        s_ready() = false;
    }
    static bool ready() { return s_ready(); }

private:
    static bool& s_ready()
    {
        static bool ready = false;
        return ready;
    }
    static int& s_users()
    {
        static int users = 0;
        return users;
    }
};

