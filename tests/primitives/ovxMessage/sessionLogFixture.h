/*
 * Gives a test a real session log in a scratch folder and reads the log's HTML back as rows. SetUp
 * turns tracing on, builds an ovxHTlog on the file and makes it wxWidgets' active target; the test
 * then traces or logs, and rows() reads the file from disk and parses it into TraceRow values. A
 * test may call closeLog early, to see the finished file or to put another log into m_pLog, and
 * TearDown copes with either.
 */
#pragma once
// A session log on a scratch file, and a parser for the rows it holds.

#include "ovxHTlog.h"
#include "ovxPlatformThreads.h"
#include "ovxTrace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>
#include <wx/init.h>
#include <wx/log.h>

// wxWidgets set up once per test program (its main thread and its application object).
class WxEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { m_pInit = new wxInitializer; ASSERT_TRUE(m_pInit->IsOk()); }
    void TearDown() override { delete m_pInit; }

private:
    wxInitializer* m_pInit = nullptr;
};

inline std::string makeScratchDir()
{
    // mkdtemp replaces the six X's inside this buffer, so it must be writable. A failure gives an
    // empty string, which SetUp checks for.
    std::string pattern = (std::filesystem::temp_directory_path() / "ovxmsgXXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

inline std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TraceRow
{
    // Texts as they stand in the HTML, still escaped: a "<" in a message reads "&lt;" here.
    std::string background, attribute, attribute2, time, label, width, threadColour, slot, messageColour;
    std::string file, line, depth, threadId, thisText, message;
};

// Splits the rows out of a session log's text; rows that do not parse fail the test.
inline std::vector<TraceRow> parseRows(std::string_view text)
{
    static constexpr std::string_view kHead =
        "<table border=\"0\" cellpadding=\"4\" cellspacing=\"0\" width = \"100%\" bordercolor=\"#ffffff\" bgcolor = \"#";
    std::vector<TraceRow> rows;
    for (std::size_t at = text.find(kHead); at != std::string_view::npos; at = text.find(kHead, at))
    {
        std::string_view rest = text.substr(at + kHead.size());
        bool ok = true;
        // Returns the text before the delimiter and moves rest past it. A missing delimiter clears
        // ok and leaves rest alone, so the calls can run on and ok is tested once after the last.
        auto until = [&](std::string_view delimiter) {
            const std::size_t end = rest.find(delimiter);
            if (end == std::string_view::npos)
            {
                ok = false;
                return std::string();
            }
            std::string part(rest.substr(0, end));
            rest.remove_prefix(end + delimiter.size());
            return part;
        };
        TraceRow row;
        row.background = until("\"><tr>\n<td width=\"160\" ");
        row.attribute = until(">");
        row.time = until("</td><td width=\"70\" ");
        row.attribute2 = until(">");
        row.label = until("</td><td width=\"");
        row.width = until("\" bgcolor=\"#");
        row.threadColour = until("\">");
        row.slot = until("</td><td bgcolor=\"#");
        row.messageColour = until("\"><a title=\"");
        const std::string title = until("\">");
        row.message = until("</a></td>\n</tr></table>\n\n");
        EXPECT_TRUE(ok) << "unparsable row at " << at;
        if (!ok)
            break;
        // title: "<file> (Line <n>) {<depth>} Thrd: 0x<id> <this>"
        const std::size_t linePos = title.rfind(" (Line ");
        // Each search starts at the previous find, so one miss carries npos through to the checks
        // below. The offsets further down are marker lengths: 7, 3 and 10, then 8 hex digits and a
        // space, which puts the this text at 10 + 8 + 1 = 19.
        const std::size_t depthPos = title.find(") {", linePos);
        const std::size_t thrdPos = title.find("} Thrd: 0x", depthPos);
        EXPECT_NE(linePos, std::string::npos);
        EXPECT_NE(depthPos, std::string::npos);
        EXPECT_NE(thrdPos, std::string::npos);
        if (linePos == std::string::npos || depthPos == std::string::npos || thrdPos == std::string::npos)
            break;
        row.file = title.substr(0, linePos);
        row.line = title.substr(linePos + 7, depthPos - linePos - 7);
        row.depth = title.substr(depthPos + 3, thrdPos - depthPos - 3);
        row.threadId = title.substr(thrdPos + 10, 8);
        row.thisText = title.substr(thrdPos + 19);
        rows.push_back(row);
        // The next search starts behind this row, so nothing inside a row is taken for the head of
        // another.
        at = text.size() - rest.size();
    }
    return rows;
}

// Tracing on, with a fresh session log as the active target.
class SessionLogFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetTraceStateForTests();
        m_dir = makeScratchDir();
        ASSERT_FALSE(m_dir.empty());
        m_path = m_dir + "/Session.htm";
        // Read before the log is built, because a log that opens its file changes the global
        // level. Tracing must be on by then too, or no file is created.
        m_previousLevel = wxLog::GetLogLevel();
        setTraceActive(true);
        m_pLog = new ovxHTlog("zeVedevov", m_path);
        m_pPrevious = wxLog::SetActiveTarget(m_pLog);
    }

    void TearDown() override
    {
        closeLog();
        // Needed although closeLog does the same: that returns early when a test has already
        // closed its log.
        wxLog::SetActiveTarget(m_pPrevious);
        setTraceActive(false);
        wxLog::SetLogLevel(m_previousLevel);
        ovxSetShiftKeyDown(false);
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    void closeLog()
    {
        if (m_pLog == nullptr)
            return;
        // The target is put back before the delete, so wxWidgets never holds a deleted log.
        wxLog::SetActiveTarget(m_pPrevious);
        delete m_pLog;
        m_pLog = nullptr;
    }

    std::string text() const { return readWholeFile(m_path); }
    std::vector<TraceRow> rows() const { return parseRows(text()); }

    std::string m_dir;
    std::string m_path;
    ovxHTlog* m_pLog = nullptr;
    wxLog* m_pPrevious = nullptr;
    wxLogLevel m_previousLevel = 0;
};

