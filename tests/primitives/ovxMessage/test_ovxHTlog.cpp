/*
 * Checks the session log through the file it leaves on disk: its head and foot, the rows of
 * trace() and of wxWidgets' own messages, and how old files are replaced or kept. Later tests
 * cover the limit on rows from one place, driven by a hand-moved clock, and the queue that holds
 * rows traced on an audio thread until another thread, a flush or the closing log writes them.
 * Most tests use the log the fixture opened; those about opening or closing call closeLog first
 * and put their own log into m_pLog. Trace state, the log level and the active target are global,
 * so tests that change them rely on the fixture or their own last lines to restore them.
 */
#include "sessionLogFixture.h"

#include "ovxPlatformSystem.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <regex>
#include <thread>

namespace
{
bool startsWith(const std::string& text, const std::string& head)
{
    return text.compare(0, head.size(), head) == 0;
}
bool endsWith(const std::string& text, const std::string& tail)
{
    // The size is compared first because the subtraction is unsigned and would wrap for a text
    // shorter than the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Written by the log's destructor, so its presence at the end tells a closed log from one still
// running.
const std::string kFoot =
    "</td></tr></table><br>The log file was closed properly because this very line was written in the "
    "destructor.<br><br></body>\n</html>\n";

void writeFile(const std::string& path, const std::string& content)
{
    // Binary mode keeps the content byte for byte. The ASSERT below leaves only this helper; the
    // calling test runs on.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs(content.c_str(), file);
    std::fclose(file);
}
}   // namespace

using SessionLog = SessionLogFixture;

TEST_F(SessionLog, HeadFactsAndFoot)
{
    EXPECT_TRUE(ovxHTlog::isLogCreated());
    // An open log lets every level through. Without this the program's own levels, which lie above
    // wxWidgets' range, would be stopped before they reach the target.
    EXPECT_EQ(wxLog::GetLogLevel(), static_cast<wxLogLevel>(0xFFFFFFFFu));
    const std::string head = text();
    EXPECT_TRUE(startsWith(head, "<html>\n<head>\n<title>zeVedevov session log</title>\n"
                                 "<style type=\"text/css\">td { font-family: Verdana, Arial, Helvetica, "
                                 "sans-serif; font-size: 7pt }\n"))
        << head;
    EXPECT_NE(head.find(".small_white { font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 7pt; "
                        "color: #ffffff }\n.small_black"),
              std::string::npos);
    // Sizes that depend on the platform are computed here, while the wxLongLong sizes and the bit
    // count are fixed expectations on every platform.
    EXPECT_NE(head.find("</style>\n</head>\n<body>\nSizeof wxLongLong = 8<br>Sizeof wxLongLong_t = 8<br>"
                        "wxLongLongFmtSpec in = ll<br>Sizeof long = " +
                        std::to_string(sizeof(long)) + "<br>_INTEGRAL_MAX_BITS = 64<br>"),
              std::string::npos)
        << head;
    EXPECT_NE(head.find("Sizeof wchar_t = " + std::to_string(sizeof(wchar_t)) + "<br>"), std::string::npos);
    EXPECT_NE(head.find("Architecture is Little Endian.<br>Os is: "), std::string::npos);
    EXPECT_TRUE(std::regex_search(head, std::regex("<br>Platform is: #[0-9]+ \\([0-9a-f]+\\.[0-9a-f]+\\)<br>")));
    EXPECT_NE(head.find(std::string("wxWidgets 3.2.")), std::string::npos);
    EXPECT_TRUE(endsWith(head, std::string("<br>Processor: ") + ovxGetProcessorClassName() +
                                   "<br><br><table border=\"1\" style=\"border-collapse: collapse\" "
                                   "cellpadding=\"0\" cellspacing=\"0\" bordercolor=\"#111111\" width=\"1150\">"
                                   "<tr><td>"))
        << head;
    EXPECT_FALSE(endsWith(head, kFoot)) << "a run that has not ended has no foot";

    // With a row written, the foot has to follow the row's closing tags directly, with nothing
    // between.
    trace("x.cpp", 1, OVX_LOG_INFO, "one row");
    closeLog();
    const std::string all = text();
    EXPECT_TRUE(endsWith(all, "</a></td>\n</tr></table>\n\n" + kFoot));
}

TEST_F(SessionLog, ThisTokenIsTheSameEightDigitsInEveryRow)
{
    for (int i = 0; i < 5; ++i)
        trace("x.cpp", i, OVX_LOG_VERBOSE, "row %d", i);
    // A message from wxWidgets takes another way into the log than trace(), so it is the sixth row
    // here: both ways must print the same token.
    wxLogError("disk %s", "full");
    const auto written = rows();
    ASSERT_EQ(written.size(), 6u);
    // Only the low 32 bits of the address are shown, padded to eight digits, so the text has the
    // same length with 32-bit and 64-bit pointers.
    char expected[32];
    std::snprintf(expected, sizeof expected, "HTLog this: 0x%08x",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pLog) & 0xffffffffu));
    for (const auto& row : written)
    {
        EXPECT_EQ(row.thisText, expected);
        EXPECT_TRUE(std::regex_match(row.thisText, std::regex("HTLog this: 0x[0-9a-f]{8}")));
    }
    // The rows carry this placeholder until the log fills in its own address; one left in the file
    // would mean a row got past that step.
    EXPECT_EQ(text().find("THIS_OF_HTLOG"), std::string::npos);
}

TEST_F(SessionLog, WxMessagesGetRowsFromUnknownLineZero)
{
    struct Case
    {
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*log)();
        const char* label;
        const char* message;
    };
    const Case cases[] = {
        {[] { wxLogError("can't open '%s'", "<a>.bank"); }, "wxError", "can't open '&lt;a>.bank'"},
        {[] { wxLogWarning("careful"); }, "wxWarning", "careful"},
        {[] { wxLogMessage("hello"); }, "wxMessage", "hello"},
    };
    for (const Case& c : cases)
        c.log();
    const auto written = rows();
    ASSERT_EQ(written.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(written[i].label, cases[i].label);
        EXPECT_EQ(written[i].file, "Unknown");
        EXPECT_EQ(written[i].line, "0");
        EXPECT_EQ(written[i].message, cases[i].message);
    }
}

TEST_F(SessionLog, AWxMessageIsCutBeforeACharacterTheCutWouldSplit)
{
    // The euro sign takes three bytes, at offsets 4093 to 4095, where the length limit falls. The
    // row must end after the 4093 letters: keeping one or two bytes of the sign would leave broken
    // UTF-8 in the file.
    const std::string longText = std::string(4093, 'w') + "\xE2\x82\xAC and on";
    wxLogMessage("%s", wxString::FromUTF8(longText));
    const auto written = rows();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].message, std::string(4093, 'w'));
}

TEST_F(SessionLog, DoLogWritesFinishedRowsAndWrapsWxLevels)
{
    // The level decides the treatment. At one of the program's own levels the text counts as
    // finished HTML, so its tags stay and only the placeholder is filled in.
    m_pLog->DoLog(OVX_LOG_INFO, "<b>ready THIS_OF_HTLOG</b>", 0);   // a row built already: as it is
    m_pLog->DoLog(1, "<i>raw</i>", 0);   // wxWidgets' text: a row of its own
    const std::string file = text();
    char thisText[32];
    std::snprintf(thisText, sizeof thisText, "HTLog this: 0x%08x",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pLog) & 0xffffffffu));
    EXPECT_NE(file.find(std::string("<b>ready ") + thisText + "</b>"), std::string::npos);
    const auto written = rows();
    // The first text has no row head, so parseRows does not see it; the one row is the level 1
    // text, wrapped and escaped.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].label, "wxError");
    EXPECT_EQ(written[0].message, "&lt;i>raw&lt;/i>");
}

TEST_F(SessionLog, NewLogReplacesTheOldFile)
{
    trace("old.cpp", 1, OVX_LOG_INFO, "from the old run");
    closeLog();
    // The old text must be in the closed file first, or its absence after the reopening would
    // prove nothing.
    ASSERT_NE(text().find("from the old run"), std::string::npos);

    m_pLog = new ovxHTlog("zeVedevov", m_path);
    wxLog::SetActiveTarget(m_pLog);
    EXPECT_EQ(text().find("from the old run"), std::string::npos);
    EXPECT_TRUE(startsWith(text(), "<html>\n"));
}

TEST_F(SessionLog, NameIsNormalisedToAnAbsolutePath)
{
    closeLog();
    // The folder "sub" is never created, so the path has to be resolved as text, without asking
    // the disk about it.
    m_pLog = new ovxHTlog("zeVedevov", m_dir + "/sub/../Session.htm");
    wxLog::SetActiveTarget(m_pLog);
    EXPECT_EQ(m_pLog->fileName(), m_path);
}

TEST_F(SessionLog, TracingOffCreatesNoFileButDeletesTheOld)
{
    // The fixture's log is closed before the stale file is written, otherwise its destructor would
    // add a foot to that file.
    closeLog();
    writeFile(m_path, "stale");
    setTraceActive(false);
    m_pLog = new ovxHTlog("zeVedevov", m_path);
    EXPECT_FALSE(std::filesystem::exists(m_path));
    // This log was never made the active target, so it can be deleted directly. Clearing the
    // pointer keeps TearDown from deleting it again.
    delete m_pLog;   // no foot either
    m_pLog = nullptr;
    EXPECT_FALSE(std::filesystem::exists(m_path));
}

TEST_F(SessionLog, UncreatableFileWritesNothingAndNeverRecurses)
{
    closeLog();
    // closeLog leaves the level as the fixture's log set it, wide open. Putting it back lets the
    // loop show that a log without a file does not open it.
    wxLog::SetLogLevel(m_previousLevel);
    struct Case
    {
        const char* what;
        std::string path;
    };
    // A folder bearing the log's name makes the open fail, and must also survive the step that
    // clears away an old log.
    std::filesystem::create_directories(m_dir + "/Blocked.htm");
    const Case cases[] = {
        {"missing folder", m_dir + "/no/such/folder/Session.htm"},
        {"a folder stands in the way", m_dir + "/Blocked.htm"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* log = new ovxHTlog("zeVedevov", c.path);
        wxLog* previous = wxLog::SetActiveTarget(log);
        EXPECT_EQ(wxLog::GetLogLevel(), m_previousLevel) << "threshold stays at the default";
        // Stopped by the threshold, before any target sees it. The wxLogError below does pass the
        // threshold and reaches the log, as does the direct DoLog call, so those two exercise the
        // log's own handling of having no file.
        trace("x.cpp", 1, OVX_LOG_ERROR, "not delivered");
        wxLogError("delivered but dropped");
        log->DoLog(1, "dropped too", 0);
        wxLog::SetActiveTarget(previous);
        delete log;
        EXPECT_TRUE(std::filesystem::is_directory(m_dir + "/Blocked.htm"));
        EXPECT_FALSE(std::filesystem::exists(m_dir + "/no"));
    }
}

TEST_F(SessionLog, OwnLevelsWaitForTheThreshold)
{
    // Until a session log opens the threshold, rows of the program's own levels stay undelivered.
    closeLog();
    // Lets wxWidgets' levels through and nothing above them. Of the two traces below, the one at
    // level 5 arrives and the one at OVX_LOG_ERROR does not, although both take the same way.
    wxLog::SetLogLevel(wxLOG_Max);
    struct Capture : wxLog
    {
        std::vector<wxString> texts;
        void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override { texts.push_back(msg); }
    };
    Capture capture;
    wxLog* previous = wxLog::SetActiveTarget(&capture);
    trace("x.cpp", 1, OVX_LOG_ERROR, "held back");
    trace("x.cpp", 2, 5, "wx level %d", 5);
    // Capture lives on the stack, so it has to stop being the target before the test returns.
    wxLog::SetActiveTarget(previous);
    ASSERT_EQ(capture.texts.size(), 1u);
    EXPECT_NE(capture.texts[0].find("wx level 5"), wxString::npos);
}

TEST_F(SessionLog, ThePreviousLogIsKeptOnce)
{
    const std::string previous = m_dir + "/Session.old.htm";
    const char* const runs[] = {"first run", "second run", "third run"};
    for (const char* run : runs)
    {
        trace("run.cpp", 1, OVX_LOG_INFO, "%s", run);
        closeLog();
        // Opening the log moves the closed one to "Session.old.htm", replacing what was there.
        // After the third pass that file holds "third run" alone, and the new log is empty of
        // rows.
        m_pLog = new ovxHTlog("zeVedevov", m_path);   // the next start of the program
        wxLog::SetActiveTarget(m_pLog);
        EXPECT_EQ(text().find(run), std::string::npos) << "the new log starts empty";
        const std::string kept = readWholeFile(previous);
        EXPECT_NE(kept.find(run), std::string::npos) << "the previous run's log is kept";
        EXPECT_TRUE(endsWith(kept, kFoot));
        for (const char* other : runs)
        {
            if (other != run)
            {
                EXPECT_EQ(kept.find(other), std::string::npos) << "only the last log is kept, not " << other;
            }
        }
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // Three restarts leave two files: no numbered or temporary copies pile up in the folder.
    EXPECT_EQ(names, (std::vector<std::string>{"Session.htm", "Session.old.htm"}));
}

namespace
{
// Milliseconds. The clock hook takes a plain function, which can't capture a local, so the time is
// kept at namespace scope.
uint64_t g_testClockMs = 0;
uint64_t testClock()
{
    return g_testClockMs;
}
std::size_t rowsWith(const std::vector<TraceRow>& rows, const std::string& part)
{
    std::size_t count = 0;
    for (const TraceRow& row : rows)
        count += row.message.find(part) != std::string::npos ? 1 : 0;
    return count;
}

// The last two rows: a place's row after a pause, then the count of the rows it was refused before.
void expectRowAfterRefused(const std::vector<TraceRow>& written, const std::string& row, int refused,
                           const std::string& file)
{
    // Keeps size() - 2 below from wrapping when there are fewer than two rows.
    ASSERT_GE(written.size(), 2u);
    EXPECT_EQ(written[written.size() - 2].message, row);
    EXPECT_EQ(written.back().message,
              std::to_string(refused) + " more rows from this place were left out before the row above");
    EXPECT_EQ(written.back().file, file);
}
}  // namespace

TEST_F(SessionLog, APlaceThatTracesPerBlockCannotFillTheLog)
{
    // The time stands still unless the test moves it, so each loop below happens at a single
    // instant and earns no new rows while it runs.
    g_testClockMs = 5000;
    setTraceClockForTests(&testClock);
    resetTraceStateForTests();
    // A place that traces once per audio block: 5000 blocks (about 27 s of 256-frame blocks at
    // 48 kHz) in one go pass their first 1000 rows.
    const char* const blockFile = "process.cpp";
    for (int block = 0; block < 5000; ++block)
        trace(blockFile, 200, OVX_LOG_VERBOSE, "block %d", block);
    EXPECT_EQ(rowsWith(rows(), "block "), 1000u);

    // Ten seconds later: ten more rows, the first followed by the count of those refused.
    g_testClockMs += 10000;
    // Ten seconds earn ten rows, one a second, not a fresh burst of 1000.
    for (int block = 0; block < 5000; ++block)
        trace(blockFile, 200, OVX_LOG_VERBOSE, "late block %d", block);
    trace("frame.cpp", 12, OVX_LOG_STATUS, "another place");
    auto written = rows();
    EXPECT_EQ(rowsWith(written, "late block "), 10u);
    // An ASSERT, because the search below is dereferenced and the element before it is read.
    ASSERT_EQ(rowsWith(written, "left out"), 1u);
    const auto note = std::find_if(written.begin(), written.end(),
                                   [](const TraceRow& row) { return row.message.find("left out") != std::string::npos; });
    // 5000 blocks less the 1000 that passed. The count comes after the first row let through
    // again, as it is only then that the place gets to write.
    EXPECT_EQ(note->message, "4000 more rows from this place were left out before the row above");
    EXPECT_EQ(note->file, "process.cpp");
    EXPECT_EQ((note - 1)->message, "late block 0");
    EXPECT_EQ(written.back().message, "another place") << "other places are not held back";

    // A quiet minute later the place writes again and counts what it was refused meanwhile.
    g_testClockMs += 60000;
    trace(blockFile, 200, OVX_LOG_VERBOSE, "block after the pause");
    // Of the 5000 late blocks ten passed, leaving 4990. The 4000 reported before are not counted a
    // second time.
    expectRowAfterRefused(rows(), "block after the pause", 4990, "process.cpp");
    // The clock hook is global and would otherwise stay in force for the tests that follow.
    setTraceClockForTests(nullptr);
}

TEST_F(SessionLog, PlacesBeyondTheBudgetTableAreNotHeldBackTogether)
{
    // A long session writes rows from more places than the table of budgets has slots (512), as
    // the program holds some 840 places: each place still has a burst of its own, and a place that
    // traces per block holds back no other.
    g_testClockMs = 5000;
    setTraceClockForTests(&testClock);
    resetTraceStateForTests();
    const char* const earlierFile = "earlier.cpp";
    // Each line number is a place of its own, so 600 places compete for 512 slots and at least 88
    // find none unused.
    for (int line = 1; line <= 600; ++line)
        trace(earlierFile, line, OVX_LOG_STATUS, "earlier place %d", line);
    EXPECT_EQ(rowsWith(rows(), "earlier place "), 600u);

    // A minute later a place starts to trace every block, and another place says a word.
    g_testClockMs += 60000;
    const char* const blockFile = "process.cpp";
    for (int block = 0; block < 3000; ++block)
        trace(blockFile, 200, OVX_LOG_VERBOSE, "block %d", block);
    trace("frame.cpp", 12, OVX_LOG_WARNING, "another place");
    auto written = rows();
    EXPECT_EQ(rowsWith(written, "block "), 1000u) << "the place's own burst";
    EXPECT_EQ(written.back().message, "another place") << "other places are not held back";

    // Ten seconds later the busy place writes again and counts what it alone was refused.
    g_testClockMs += 10000;
    trace(blockFile, 200, OVX_LOG_VERBOSE, "block after the pause");
    // 3000 blocks less the burst of 1000. Rows refused to any other place sharing the table must
    // not appear in this count.
    expectRowAfterRefused(rows(), "block after the pause", 2000, "process.cpp");

    // Every earlier place, whether its slot went to another meanwhile or not, has its whole burst.
    for (int line : {1, 300, 512, 600})
    {
        // The closing space parts the line number from the counter, as in "again at 1 7", so the
        // search matches this line's rows only.
        const std::string again = "again at " + std::to_string(line) + " ";
        // Exactly one burst. Each of these places wrote a single row 70 seconds earlier on the
        // test clock, and that one must have been earned back for all 1000 to pass.
        for (int k = 0; k < 1000; ++k)
            trace(earlierFile, line, OVX_LOG_STATUS, "%s%d", again.c_str(), k);
        EXPECT_EQ(rowsWith(rows(), again), 1000u) << "line " << line;
    }
    setTraceClockForTests(nullptr);
}

TEST_F(SessionLog, RowsTracedOnAnAudioThreadAreWrittenOffItInTheirPlace)
{
    trace("frame.cpp", 10, OVX_LOG_STATUS, "before the block");
    const std::size_t sizeBefore = text().size();
    std::size_t sizeInTheBlock = 0;
    uint32_t audioThread = 0;
    std::thread audio([&] {
        audioThread = ovxGetCurrentThreadId();
        // While this object lives, rows traced on its thread are queued instead of written. It is
        // declared first so that it outlives the scope below, whose leaving row is queued too.
        const ovxAudioThreadRows audioRows;
        trace("process.cpp", 20, OVX_LOG_ERROR, "a fault in block %d", 7);
        {
            OVX_SCOPE("audioBlock");
            trace("process.cpp", 21, OVX_LOG_TEXTDUMP, "inside the scope");
        }
        flushDeferredTraceRows();  // does nothing on the audio thread
        // Measured on the audio thread while it is still marked, so a write by the trace calls or
        // by the flush would show. The test reads the value only after join, which makes the
        // access safe.
        sizeInTheBlock = text().size();
    });
    audio.join();
    EXPECT_EQ(sizeInTheBlock, sizeBefore) << "the audio thread wrote the log file";
    EXPECT_TRUE(hasDeferredTraceRows());
    // The next row of another thread writes them first.
    trace("frame.cpp", 11, OVX_LOG_STATUS, "after the block");
    EXPECT_FALSE(hasDeferredTraceRows());
    const auto written = rows();
    // Two rows from this thread around four from the audio thread; entering and leaving the scope
    // each make a row.
    ASSERT_EQ(written.size(), 6u);
    const char* const messages[] = {"before the block", "a fault in block 7", "-> Entering scope \"audioBlock\"",
                                    "inside the scope", "&lt;- Leaving scope \"audioBlock\""};
    // Both scope rows carry the inner depth 1, the same as the row between them. The depth is
    // stored with the queued row, not taken when another thread writes it.
    const char* const depths[] = {"0", "0", "1", "1", "1"};
    for (std::size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(written[i].message, messages[i]);
        EXPECT_EQ(written[i].depth, depths[i]) << "the depth the audio thread traced it at";
    }
    char audioId[16];
    // Formatted like the id in a row's title, to show that the row names the thread that traced it
    // and not the one that wrote it.
    std::snprintf(audioId, sizeof audioId, "%08x", static_cast<unsigned>(audioThread));
    EXPECT_EQ(written[1].threadId, audioId);
    EXPECT_EQ(written[1].label, "Error");
    EXPECT_EQ(written[1].file, "process.cpp");
    EXPECT_EQ(written[1].line, "20");
    EXPECT_EQ(written[3].label, "Text dump");
    EXPECT_EQ(written[4].threadId, audioId);
    EXPECT_EQ(written.back().message, "after the block");
}

TEST_F(SessionLog, RowsBeyondTheAudioThreadsQueueAreCountedAsDropped)
{
    // The counter runs on for the whole program, so only its growth within this test is compared.
    const uint64_t droppedBefore = deferredTraceRowsDropped();
    std::thread audio([] {
        const ovxAudioThreadRows audioRows;
        for (int i = 0; i < OVX_TRACE_DEFERRED_ROWS + 5; ++i)
            trace("process.cpp", 30, OVX_LOG_VERBOSE, "row %d", i);
    });
    audio.join();
    EXPECT_EQ(deferredTraceRowsDropped() - droppedBefore, 5u);
    flushDeferredTraceRows();
    const auto written = rows();
    // One more than the queue holds: the extra row is the notice about the five dropped.
    ASSERT_EQ(written.size(), static_cast<std::size_t>(OVX_TRACE_DEFERRED_ROWS) + 1);
    EXPECT_EQ(written.front().message, "row 0");
    // A full queue refuses new rows and keeps the old ones, so the last kept is the one with the
    // highest index that still fitted.
    EXPECT_EQ(written[OVX_TRACE_DEFERRED_ROWS - 1].message, "row " + std::to_string(OVX_TRACE_DEFERRED_ROWS - 1));
    EXPECT_EQ(written.back().message, "5 rows traced on the audio thread were dropped: their queue was full");
    EXPECT_EQ(written.back().label, "Warning");
    // The queue takes rows again once written.
    std::thread([] {
        const ovxAudioThreadRows audioRows;
        trace("process.cpp", 31, OVX_LOG_VERBOSE, "a row after the flush");
    }).join();
    flushDeferredTraceRows();
    EXPECT_EQ(rows().back().message, "a row after the flush");
    // Still five: the row after the flush found room, and writing the notice did not reset or
    // raise the counter.
    EXPECT_EQ(deferredTraceRowsDropped() - droppedBefore, 5u);
}

TEST_F(SessionLog, TheAudioThreadsLastRowsGoIntoTheLogAsItCloses)
{
    // A stream's last block traced a row, and the program ends before another thread traced one:
    // the closing log writes it before its foot, even once it is no longer the active target.
    std::thread([] {
        const ovxAudioThreadRows audioRows;
        trace("process.cpp", 40, OVX_LOG_WARNING, "the last block's row");
    }).join();
    // closeLog takes the log off as active target before deleting it, so the destructor has to
    // write the queued row itself; sending it through the active target would miss this file.
    closeLog();
    const std::string closed = text();
    const std::size_t row = closed.find("the last block's row");
    ASSERT_NE(row, std::string::npos) << "the row never reached the log";
    EXPECT_LT(row, closed.find(kFoot));
    EXPECT_TRUE(endsWith(closed, kFoot));
    EXPECT_FALSE(hasDeferredTraceRows());
}

TEST_F(SessionLog, AToolkitMessageOnAnAudioThreadIsWrittenOffItInItsPlace)
{
    // A host that plays on the thread the toolkit runs on: a message of wxWidgets in its block is
    // not written there, but with the block's rows, as wxWidgets' own row, before the next row.
    trace("frame.cpp", 10, OVX_LOG_STATUS, "before the block");
    const std::size_t sizeBefore = text().size();
    std::size_t sizeInTheBlock = 0;
    {
        // The braces end the marking before the trace that follows. That trace runs on this same
        // thread and can write the queue only once the thread no longer counts as an audio thread.
        const ovxAudioThreadRows audioRows;
        trace("process.cpp", 20, OVX_LOG_ERROR, "a fault in the block");
        wxLogWarning("the toolkit's word on <%s>", "it");
        sizeInTheBlock = text().size();
    }
    EXPECT_EQ(sizeInTheBlock, sizeBefore) << "the audio thread wrote the log file";
    trace("frame.cpp", 11, OVX_LOG_STATUS, "after the block");
    const auto written = rows();
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written[1].message, "a fault in the block");
    // Escaped once, though the message went through the queue: a second pass would have turned
    // "&lt;" into something else.
    EXPECT_EQ(written[2].message, "the toolkit's word on &lt;it>");
    EXPECT_EQ(written[2].label, "wxWarning");
    EXPECT_EQ(written[2].file, "Unknown");
    EXPECT_EQ(written[2].line, "0");
    EXPECT_EQ(written[3].message, "after the block");
}
