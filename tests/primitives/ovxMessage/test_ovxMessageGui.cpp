// Message boxes beside real windows; needs a display (the test command provides Xvfb).
#include "ovxMessage.h"
#include "ovxGuiTestEnvironment.h"
#include "sessionLogFixture.h"

#include <cstdlib>
#include <thread>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

namespace
{
::testing::Environment* const g_guiEnvironment = ::testing::AddGlobalTestEnvironment(new ovxGuiTestEnvironment);

bool isTopLevel(wxWindow* window)
{
    for (wxWindow* w : wxTopLevelWindows)
        if (w == window)
            return true;
    return false;
}

std::vector<std::string> messagesOf(const std::vector<TraceRow>& rows)
{
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row.message);
    return out;
}
}   // namespace

class AllergicWindow : public SessionLogFixture
{
protected:
    void SetUp() override
    {
        OVX_NEED_DISPLAY();
        SessionLogFixture::SetUp();
    }
};

TEST_F(AllergicWindow, NextBoxHidesAndDestroysIt)
{
    auto* splash = new wxFrame(nullptr, wxID_ANY, "splash");
    splash->Show();
    ovxMessage::setAllergicWindow(splash);

    bool shownDuringBox = true;
    auto previous = ovxMessage::setResponder(
        [&](int, const char*, const char*)
        {
            shownDuringBox = splash->IsShown();   // gone from view before the box appears
            return wxOK;
        });
    EXPECT_EQ(ovxMessage(0x204, "Cannot open the bank"), wxOK);
    ovxMessage::setResponder(previous);
    EXPECT_FALSE(shownDuringBox);

    wxTheApp->ProcessIdle();   // delayed destruction happens here
    EXPECT_FALSE(isTopLevel(splash));
    const auto lines = messagesOf(rows());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Found allergic window. Destroying it..."), lines.end());

    // The registration is used up: the next box finds none.
    ovxRecordingResponder responder;
    ovxMessage(0x4, "again");
    const auto after = messagesOf(rows());
    EXPECT_EQ(std::count(after.begin(), after.end(), "Found allergic window. Destroying it..."), 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), "Allergic window not found. Already removed?"), 0);
}

TEST_F(AllergicWindow, WindowGoneAlreadyOnlyClearsTheRegistration)
{
    auto* splash = new wxFrame(nullptr, wxID_ANY, "splash");
    ovxMessage::setAllergicWindow(splash);
    splash->Destroy();
    wxTheApp->ProcessIdle();
    ASSERT_FALSE(isTopLevel(splash));

    ovxRecordingResponder responder;
    EXPECT_EQ(ovxMessage(0x4, "box"), wxOK);
    const auto lines = messagesOf(rows());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Allergic window not found. Already removed?"), lines.end());
}

TEST_F(AllergicWindow, ShiftPollingFillsTheCachedState)
{
    ovxSetShiftKeyDown(true);
    ovxPollShiftKeyState();   // nobody holds Shift on the test display
    EXPECT_FALSE(ovxIsShiftKeyDown());
}

class PostedBox : public SessionLogFixture
{
protected:
    void SetUp() override
    {
        OVX_NEED_DISPLAY();
        SessionLogFixture::SetUp();
    }
};

TEST_F(PostedBox, TheCallerNeverWaitsAndAWaitingTextIsNotQueuedTwice)
{
    ovxRecordingResponder responder;
    ovxPostMessage(wxOK, "Could not load file %s", "a.ewav");
    ovxPostMessage(wxOK, "Could not load file %s", "a.ewav");   // still waiting: not queued again
    std::thread worker([] { ovxPostMessage(wxOK, "Could not load file %s", "b.ewav"); });
    worker.join();
    EXPECT_EQ(responder.count(), 0u);   // nothing shown inside the callers

    wxTheApp->ProcessPendingEvents();   // the GUI thread's event loop shows them
    const auto boxes = responder.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Could not load file a.ewav");
    EXPECT_EQ(boxes[1].text, "Could not load file b.ewav");

    // Once shown, the same text may come again.
    ovxPostMessage(wxOK, "Could not load file %s", "a.ewav");
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(responder.count(), 3u);
}
