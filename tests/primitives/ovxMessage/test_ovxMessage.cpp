#include "ovxMessage.h"
#include "sessionLogFixture.h"

#include <atomic>
#include <future>
#include <thread>
#include <wx/app.h>
#include <wx/defs.h>

static ::testing::Environment* const g_wxEnvironment = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

namespace
{
// Messages of the rows in order, for checking what a box traced.
std::vector<std::string> messagesOf(const std::vector<TraceRow>& rows)
{
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row.label + ": " + row.message);
    return out;
}

bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
}   // namespace

class MessageBox : public SessionLogFixture
{
protected:
    void SetUp() override
    {
        SessionLogFixture::SetUp();
        m_pSavedTitle = g_pMessageTitle;
    }
    void TearDown() override
    {
        g_pMessageTitle = m_pSavedTitle;
        SessionLogFixture::TearDown();
    }
    const char* m_pSavedTitle = nullptr;
};

TEST_F(MessageBox, FlagsIconRuleAndAnswers)
{
    struct Case
    {
        int flags;
        int answer;   // what the user presses
        int flagsShown;   // after the icon rule
        int result;
        const char* traced;   // the answer's trace line
    };
    const Case cases[] = {
        {wxYES | wxNO, wxYES, 0x80A, wxYES, "Status: (User clicks YES)"},
        {wxYES | wxNO, wxNO, 0x80A, wxNO, "Status: (User clicks NO)"},
        {0x204, wxOK, 0x204, wxOK, "Status: (User clicks OK)"},
        {0x20A, wxNO, 0x20A, wxNO, "Status: (User clicks NO)"},
        {0x4, wxOK, 0x804, wxOK, "Status: (User clicks OK)"},
        {0x804, wxOK, 0x804, wxOK, "Status: (User clicks OK)"},
        {0x104, wxOK, 0x104, wxOK, "Status: (User clicks OK)"},
        {0x114, wxCANCEL, 0x114, wxCANCEL, "Status: (User clicks CANCEL)"},
        {0x400 | wxYES | wxNO, wxYES, 0x40A, wxYES, "Status: (User clicks YES)"},
        {0x800, wxOK, 0x800, wxOK, "Status: (User clicks OK)"},
        {0x200, wxOK, 0x200, wxOK, "Status: (User clicks OK)"},
        {0x204, wxID_OK, 0x204, 0, "Error: (Return zero. Not possible)"},   // not an answer code
        {0x204, 0, 0x204, 0, "Error: (Return zero. Not possible)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        resetTraceStateForTests();
        ovxRecordingResponder responder(c.answer);
        const std::size_t rowsBefore = rows().size();
        EXPECT_EQ(ovxMessage(c.flags, "Bank %d is %s", 3, "full"), c.result);
        const auto boxes = responder.boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].flags, c.flagsShown);
        EXPECT_EQ(boxes[0].text, "Bank 3 is full");

        const auto all = rows();
        const std::vector<TraceRow> mine(all.begin() + static_cast<long>(rowsBefore), all.end());
        const std::vector<std::string> expected = {
            "verbose: -> Entering scope \"ovxMessage\"",
            "Status: \"Bank 3 is full\"",
            c.traced,
            "verbose: &lt;- Leaving scope \"ovxMessage\"",
        };
        EXPECT_EQ(messagesOf(mine), expected);
    }
}

TEST_F(MessageBox, CaptionFollowsTheTitle)
{
    ovxRecordingResponder responder;
    g_pMessageTitle = m_pSavedTitle;
    ovxMessage(0x204, "first");
    g_pMessageTitle = "Sonderix Gen Nova";
    ovxMessage(0x204, "second");
    g_pMessageTitle = nullptr;
    ovxMessage(0x204, "third");
    const auto boxes = responder.boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].caption, "No Title");
    EXPECT_EQ(boxes[1].caption, "Sonderix Gen Nova");
    EXPECT_EQ(boxes[2].caption, "");
}

TEST_F(MessageBox, DialogIsOpenOnlyWhileShown)
{
    EXPECT_FALSE(ovxMessage::isDialogOpen());
    int nestedAnswer = -1;
    // A box opened from inside another (an event arriving while one is shown) nests the count.
    auto previous = ovxMessage::setResponder(
        [&](int, const char* text, const char*)
        {
            EXPECT_TRUE(ovxMessage::isDialogOpen());
            if (std::string(text) == "outer")
            {
                EXPECT_EQ(ovxMessage::openCount(), 1);
                ovxRecordingResponder inner(wxYES);
                nestedAnswer = ovxMessage(wxYES | wxNO, "inner");
                EXPECT_TRUE(inner.boxes().at(0).dialogOpenDuringCall);
                EXPECT_EQ(ovxMessage::openCount(), 1);
            }
            return wxOK;
        });
    {
        ovxRecordingResponder probe;   // records isDialogOpen() inside the call
        ovxMessage(0x4, "plain");
        EXPECT_TRUE(probe.boxes().at(0).dialogOpenDuringCall);
    }
    EXPECT_EQ(ovxMessage(0x4, "outer"), wxOK);
    EXPECT_EQ(nestedAnswer, wxYES);
    EXPECT_FALSE(ovxMessage::isDialogOpen());
    EXPECT_EQ(ovxMessage::openCount(), 0);
    ovxMessage::setResponder(previous);
}

TEST_F(MessageBox, LongTextIsCutTo1023)
{
    ovxRecordingResponder responder;
    const std::string longText(1500, 'q');
    ovxMessage(0x4, "%s", longText.c_str());
    EXPECT_EQ(responder.boxes().at(0).text, std::string(1023, 'q'));
}

TEST_F(MessageBox, ACutNeverSplitsACharacter)
{
    // 1,022 bytes, then a two-, three- or four-byte character across the 1,023rd: left out whole.
    const std::string characters[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E"};
    for (const std::string& character : characters)
    {
        ovxRecordingResponder responder;
        const std::string text = std::string(1022, 'q') + character + "tail";
        ovxMessage(0x4, "%s", text.c_str());
        EXPECT_EQ(responder.boxes().at(0).text, std::string(1022, 'q')) << character.size() << " bytes";
    }
    // A character that ends at the 1,023rd byte stays.
    ovxRecordingResponder responder;
    const std::string whole = std::string(1020, 'q') + "\xE2\x82\xAC" + "tail";
    ovxMessage(0x4, "%s", whole.c_str());
    EXPECT_EQ(responder.boxes().at(0).text, std::string(1020, 'q') + "\xE2\x82\xAC");
}

TEST_F(MessageBox, FormattingFailureShowsNoBoxAndReturns10)
{
    ovxRecordingResponder responder(wxOK);
    EXPECT_EQ(ovxMessage(0x204, "%ls", L"\xD800"), 10);
    EXPECT_EQ(responder.count(), 0u);
    EXPECT_TRUE(contains(messagesOf(rows()), "Error: Exception! Format specifier was: %ls"));
    EXPECT_FALSE(ovxMessage::isDialogOpen());
}

TEST_F(MessageBox, OffTheGuiThreadTheCallerGetsTheDefaultAtOnce)
{
    ASSERT_NE(wxAppConsole::GetInstance(), nullptr);
    ovxRecordingResponder responder(wxYES);
    struct Case
    {
        int flags;
        int expected;
    };
    const Case cases[] = {{wxYES | wxNO, wxNO}, {0x204, wxOK}, {0x114, wxCANCEL}, {wxYES | wxNO | wxCANCEL, wxCANCEL}};
    for (const Case& c : cases)
    {
        // The worker must come back without anyone answering: no box may run on it.
        auto answer = std::async(std::launch::async, [&] { return ovxMessage(c.flags, "from worker %d", c.flags); });
        EXPECT_EQ(answer.get(), c.expected);
    }
    EXPECT_EQ(responder.count(), 0u) << "nothing shown on the worker";

    // The GUI thread shows the boxes when it next handles its events.
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    const auto boxes = responder.boxes();
    ASSERT_EQ(boxes.size(), std::size(cases));
    for (std::size_t i = 0; i < boxes.size(); ++i)
    {
        EXPECT_EQ(boxes[i].text, "from worker " + std::to_string(cases[i].flags));
        EXPECT_TRUE(boxes[i].dialogOpenDuringCall);
    }
    const auto lines = messagesOf(rows());
    EXPECT_TRUE(contains(lines, "Status: (Not the GUI thread: box handed to the GUI thread, default answer NO)"));
    EXPECT_TRUE(contains(lines, "Status: \"from worker 10\""));
    EXPECT_TRUE(contains(lines, "Status: (User clicks YES)"));
}

TEST(MessageBoxHelpers, DialogResultsMapToAnswers)
{
    const std::pair<int, int> cases[] = {{wxID_OK, wxOK},
                                         {wxID_CANCEL, wxCANCEL},
                                         {wxID_YES, wxYES},
                                         {wxID_NO, wxNO},
                                         {5102, 0},
                                         {wxID_ABORT, 0},
                                         {0, 0},
                                         {-1, 0}};
    for (const auto& [result, answer] : cases)
        EXPECT_EQ(ovxMessage::answerFromDialogResult(result), answer) << result;
    EXPECT_EQ(wxID_OK, 5100);
    EXPECT_EQ(wxID_CANCEL, 5101);
    EXPECT_EQ(wxID_YES, 5103);
    EXPECT_EQ(wxID_NO, 5104);
}

TEST(MessageBoxHelpers, ResponderIsRestoredInOrder)
{
    ovxRecordingResponder outer(wxYES);
    {
        ovxRecordingResponder inner(wxNO);
        EXPECT_EQ(ovxMessage(wxYES | wxNO, "to inner"), wxNO);
    }
    EXPECT_EQ(ovxMessage(wxYES | wxNO, "to outer"), wxYES);
    EXPECT_EQ(outer.count(), 1u);
}

TEST_F(MessageBox, WithoutResponderOrGuiTheDefaultAnswersAtOnce)
{
    ASSERT_FALSE(wxAppConsole::GetInstance() != nullptr && wxAppConsole::GetInstance()->IsGUI());
    auto previous = ovxMessage::setResponder({});
    EXPECT_EQ(ovxMessage(wxYES | wxNO, "Delete?"), wxNO);
    EXPECT_EQ(ovxMessage(0x204, "Failed"), wxOK);
    ovxMessage::setResponder(previous);
    EXPECT_TRUE(contains(messagesOf(rows()), "Warning: (No GUI to show the box: default answer)"));
}

TEST(MessageBoxHelpers, EveryDialogCanBeAnswered)
{
    const std::pair<int, int> cases[] = {
        {0x800, 0x804}, {0x200, 0x204}, {0x204, 0x204}, {0x80A, 0x80A}, {0x802, 0x80A},
        {0x808, 0x80A}, {0x810, 0x814}, {0x114, 0x114}, {0x81A, 0x81A},
    };
    for (const auto& [flags, style] : cases)
        EXPECT_EQ(ovxMessage::dialogStyle(flags), style) << std::hex << flags;
}

TEST_F(MessageBox, PostedBoxWithoutAGuiApplicationGoesStraightThrough)
{
    ovxRecordingResponder responder(wxOK);
    ovxPostMessage(wxOK, "Could not load file %s", "/x/y.ewav");
    ASSERT_EQ(responder.count(), 1u);
    EXPECT_EQ(responder.boxes()[0].text, "Could not load file /x/y.ewav");
    EXPECT_EQ(responder.boxes()[0].flags, wxOK | wxICON_INFORMATION);
}
