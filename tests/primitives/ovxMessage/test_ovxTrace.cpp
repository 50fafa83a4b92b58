#include "sessionLogFixture.h"

#include <barrier>
#include <cstdio>
#include <cstring>
#include <thread>

static ::testing::Environment* const g_wxEnvironment = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

namespace
{
std::string hex8(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// Runs f on a thread of its own, so it claims a fresh slot.
template <typename F> void onNewThread(F f)
{
    std::thread thread(f);
    thread.join();
}
}   // namespace

using TraceRows = SessionLogFixture;

TEST_F(TraceRows, LevelTableGivesLabelBackgroundAndCellAttribute)
{
    struct Case
    {
        unsigned level;
        const char* label;
        const char* background;
        bool white;
    };
    const Case cases[] = {
        {1, "wxError", "aa7777", true},
        {2, "wxWarning", "aa7777", true},
        {3, "wxMessage", "aa7777", true},
        {4, "wxStatus", "aa7777", true},
        {5, "wxInfo", "aa7777", true},
        {6, "wxDebug", "555555", true},
        {7, "wxTrace", "aa7777", true},
        {OVX_LOG_VERBOSE, "verbose", "ffffff", false},
        {OVX_LOG_INFO, "Info", "fafffa", false},
        {OVX_LOG_STATUS, "Status", "eeeeff", false},
        {OVX_LOG_WARNING, "Warning", "ffeeee", false},
        {OVX_LOG_ERROR, "Error", "ffaaaa", false},
        {OVX_LOG_BUG, "BUG", "aa1111", true},
        {OVX_LOG_TEXTDUMP, "Text dump", "0055aa", true},
        {OVX_LOG_IMPLEMENT, "IMPLEMENT!", "aa1111", true},
        {0, "Eh?", "ffffff", false},
        {8, "Eh?", "ffffff", false},
        {0x10000003, "Eh?", "ffffff", false},
    };
    for (const Case& c : cases)
    {
        trace("levels.cpp", 1, c.level, "level %u", c.level);
        trace("levels.cpp", 2, OVX_LOG_NOSOUND, "never written");
    }
    const auto written = rows();
    ASSERT_EQ(written.size(), std::size(cases)) << "NOSOUND must write no row";
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].label);
        const std::string attribute = cases[i].white ? " class=\"small_white\"" : "";
        EXPECT_EQ(written[i].label, cases[i].label);
        EXPECT_EQ(written[i].background, cases[i].background);
        EXPECT_EQ(written[i].attribute, attribute);
        EXPECT_EQ(written[i].attribute2, attribute);
        EXPECT_EQ(written[i].message, "level " + std::to_string(cases[i].level));
    }
}

TEST_F(TraceRows, RowIsWrittenByteForByte)
{
    trace("C:\\src\\primitives\\engine.cpp", 42, OVX_LOG_STATUS, "Sample rate %d", 44100);
    const auto written = rows();
    ASSERT_EQ(written.size(), 1u);
    ASSERT_EQ(written[0].time.size(), 24u);
    char thisText[32];
    std::snprintf(thisText, sizeof thisText, "HTLog this: 0x%08x",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pLog) & 0xffffffffu));
    const std::string expected =
        "<table border=\"0\" cellpadding=\"4\" cellspacing=\"0\" width = \"100%\" bordercolor=\"#ffffff\" "
        "bgcolor = \"#eeeeff\"><tr>\n<td width=\"160\" >" +
        written[0].time +
        "</td><td width=\"70\" >Status</td><td width=\"1\" bgcolor=\"#ffffffff\">0</td>"
        "<td bgcolor=\"#ffffff\"><a title=\"engine.cpp (Line 42) {0} Thrd: 0x" +
        hex8(ovxGetCurrentThreadId()) + " " + thisText + "\">Sample rate 44100</a></td>\n</tr></table>\n\n";
    const std::string file = text();
    EXPECT_NE(file.find(expected), std::string::npos) << file;
    EXPECT_EQ(file.compare(file.size() - expected.size(), expected.size(), expected), 0);
    // ctime's shape: "Www Mmm dd hh:mm:ss yyyy"
    EXPECT_EQ(written[0].time[3], ' ');
    EXPECT_EQ(written[0].time[13], ':');
    EXPECT_EQ(written[0].time[16], ':');
}

TEST_F(TraceRows, ScopesIndentEntryAndExitAlike)
{
    onNewThread(
        []
        {
            trace("t.cpp", 1, OVX_LOG_INFO, "outside");
            {
                OVX_SCOPE("outer::run");
                {
                    ovxScopeTrace inner("t.cpp", 7, nullptr);
                }
            }
            EXPECT_EQ(getTraceThreadDepth(getTraceThreadIndex()), 0);
        });
    const auto written = rows();
    ASSERT_EQ(written.size(), 5u);
    struct Expect
    {
        const char* message;
        const char* depth;
        const char* width;
    };
    const Expect expected[] = {
        {"outside", "0", "1"},
        {"-> Entering scope \"outer::run\"", "1", "21"},
        {"-> Entering scope", "2", "41"},
        {"&lt;- Leaving scope", "2", "41"},
        {"&lt;- Leaving scope \"outer::run\"", "1", "21"},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(written[i].message, expected[i].message);
        EXPECT_EQ(written[i].depth, expected[i].depth) << expected[i].message;
        EXPECT_EQ(written[i].width, expected[i].width) << expected[i].message;
        EXPECT_EQ(written[i].slot, "0");
        EXPECT_EQ(written[i].file, i == 0 || i == 2 || i == 3 ? "t.cpp" : "test_ovxTrace.cpp");
    }
    // The exit row carries the line of the scope's opening.
    EXPECT_EQ(written[1].line, written[4].line);
}

TEST_F(TraceRows, SlotColoursAreFixedPerSlot)
{
    std::vector<int> first;
    for (int round = 0; round < 2; ++round)
    {
        resetTraceStateForTests();
        std::vector<int> colours;
        for (int i = 0; i < OVX_TRACE_THREAD_SLOTS; ++i)
            onNewThread([&] { colours.push_back(getTraceThreadColour(getTraceThreadIndex())); });
        ASSERT_EQ(colours.size(), 8u);
        EXPECT_EQ(colours[0], -1);
        for (int i = 1; i < 8; ++i)
            for (int shift : {16, 8, 0})
            {
                const int component = (colours[i] >> shift) & 0xff;
                EXPECT_GE(component, 150);
                EXPECT_LE(component, 249);
            }
        EXPECT_NE(colours[1], colours[2]);
        if (round == 0)
            first = colours;
        else
            EXPECT_EQ(colours, first);
    }
}

TEST_F(TraceRows, NinthThreadGetsNoSlot)
{
    constexpr int kHolders = OVX_TRACE_THREAD_SLOTS;
    std::barrier claimed(kHolders + 1);
    std::barrier done(kHolders + 1);
    std::vector<std::thread> holders;
    for (int i = 0; i < kHolders; ++i)
        holders.emplace_back(
            [&]
            {
                getTraceThreadIndex();
                claimed.arrive_and_wait();
                done.arrive_and_wait();   // alive, so no thread id can be reused meanwhile
            });
    claimed.arrive_and_wait();

    int slot = 0;
    int depthSeen = 99;
    onNewThread(
        [&]
        {
            slot = getTraceThreadIndex();
            OVX_SCOPE("ninth");
            depthSeen = getTraceThreadDepth(slot);
            trace("ninth.cpp", 9, OVX_LOG_WARNING, "no slot");
        });
    done.arrive_and_wait();
    for (auto& t : holders)
        t.join();

    EXPECT_EQ(slot, -1);
    EXPECT_EQ(depthSeen, 0);
    EXPECT_EQ(addTraceDepth(-1, 3), 0);
    EXPECT_EQ(getTraceThreadColour(-1), 0xdeffde);
    const auto written = rows();
    ASSERT_EQ(written.size(), 3u);
    for (const auto& row : written)
    {
        EXPECT_EQ(row.slot, "-1");
        EXPECT_EQ(row.threadColour, "deffde");
        EXPECT_EQ(row.depth, "0");
        EXPECT_EQ(row.width, "1");
    }
}

TEST_F(TraceRows, MessageCellsAlternateAndTextDumpRestarts)
{
    struct Step
    {
        unsigned level;
        bool shift;
        const char* colour;
    };
    const Step steps[] = {
        {OVX_LOG_VERBOSE, false, "ffffff"}, {OVX_LOG_VERBOSE, false, "eeeeee"},
        {OVX_LOG_VERBOSE, false, "ffffff"}, {OVX_LOG_TEXTDUMP, false, "ffffff"},
        {OVX_LOG_VERBOSE, false, "eeeeee"}, {OVX_LOG_NOSOUND, false, nullptr},   // flips without a row
        {OVX_LOG_VERBOSE, true, "eeee88"},  {OVX_LOG_VERBOSE, true, "ffff88"},
        {OVX_LOG_VERBOSE, true, "eeee88"},  {OVX_LOG_TEXTDUMP, true, "ffff88"},
        {OVX_LOG_INFO, true, "eeee88"},
    };
    std::vector<std::string> expected;
    for (const Step& step : steps)
    {
        ovxSetShiftKeyDown(step.shift);
        trace("alt.cpp", 1, step.level, "x");
        if (step.colour)
            expected.push_back(step.colour);
    }
    const auto written = rows();
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(written[i].messageColour, expected[i]) << "row " << i;
}

TEST_F(TraceRows, LongMessageIsCutAt4095)
{
    const std::string longText(5000, 'm');
    trace("cut.cpp", 1, OVX_LOG_INFO, "%s", longText.c_str());
    const auto written = rows();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].message, std::string(4095, 'm'));
}

TEST_F(TraceRows, ACutNeverSplitsACharacter)
{
    const std::string longText = std::string(4093, 'm') + "\xE2\x82\xAC and on";
    trace("cut.cpp", 1, OVX_LOG_INFO, "%s", longText.c_str());
    const auto written = rows();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].message, std::string(4093, 'm'));
}

TEST_F(TraceRows, HostileTextIsEscapedAndLongNamesNeverOverrun)
{
    trace("a\"b<c>.cpp", 3, OVX_LOG_ERROR, "Preset \"%s\" & <b>bold</b>", "<script>alert(1)</script>");
    // Worst case for the row buffer: every character escapes, and an absurd source file name.
    const std::string angles(5000, '<');
    const std::string hugeFile = "/src/" + std::string(6000, 'f') + ".cpp";
    trace(hugeFile.c_str(), 4, OVX_LOG_INFO, "%s", angles.c_str());

    const std::string file = text();
    EXPECT_EQ(file.find("<script>"), std::string::npos);
    EXPECT_EQ(file.find("<b>bold"), std::string::npos);
    const auto written = rows();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].message, "Preset \"&lt;script>alert(1)&lt;/script>\" &amp; &lt;b>bold&lt;/b>");
    EXPECT_EQ(written[0].file, "a&quot;b&lt;c&gt;.cpp");
    std::string escapedAngles;
    for (int i = 0; i < 4095; ++i)
        escapedAngles += "&lt;";
    EXPECT_EQ(written[1].message, escapedAngles);
    EXPECT_LT(written[1].file.size(), 600u);
    EXPECT_EQ(written[1].file.find_first_not_of('f'), std::string::npos);
    EXPECT_LT(std::strlen(traceRowBuffer()), OVX_TRACE_ROW_SIZE);
}

TEST_F(TraceRows, FailedFormatWritesFixedTextAtErrorLevel)
{
    // A wide character that has no narrow form in the C locale makes the formatter fail.
    trace("fmt.cpp", 5, OVX_LOG_VERBOSE, "%ls", L"\xD800");
    const auto written = rows();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].label, "Error");
    EXPECT_EQ(written[0].message, "This is not a log message -- You see this message because 'wxVsnprintf' failed.");
}

TEST_F(TraceRows, TracingOffWritesAndFormatsNothing)
{
    trace("on.cpp", 1, OVX_LOG_INFO, "before");
    const std::string before = text();
    setTraceActive(false);
    EXPECT_FALSE(isTraceActive());
    std::strcpy(traceMessageBuffer(), "untouched");
    trace("off.cpp", 1, OVX_LOG_INFO, "while off %d", 1);
    {
        OVX_SCOPE("offScope");
        EXPECT_EQ(getTraceThreadDepth(getTraceThreadIndex()), 1);   // depth kept even while off
    }
    EXPECT_STREQ(traceMessageBuffer(), "untouched");
    EXPECT_EQ(text(), before);
    setTraceActive(true);
}

TEST(TraceHelpers, FileBaseName)
{
    struct Case
    {
        const char* path;
        const char* base;
    };
    const Case cases[] = {
        {"primitives/ovxMessage/ovxTrace.cpp", "ovxTrace.cpp"},
        {"C:\\work\\src\\engine.cpp", "engine.cpp"},
        {"/abs/mixed\\sep.cpp", "sep.cpp"},
        {"/top.cpp", "/top.cpp"},   // a separator in the first place does not count
        {"\\top.cpp", "\\top.cpp"},
        {"plain.cpp", "plain.cpp"},
        {"dir/", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(traceFileBaseName(c.path), c.base) << c.path;
}

TEST(TraceHelpers, EscapingCutsAtWholeEscapes)
{
    char buffer[12];
    EXPECT_EQ(ovxAppendHtmlEscaped(buffer, 0, sizeof buffer, "ab&cd&ef", false), 9u);
    EXPECT_STREQ(buffer, "ab&amp;cd");   // the second "&amp;" would not fit with the terminator
    std::strcpy(buffer, "x");
    EXPECT_EQ(ovxAppendHtmlEscaped(buffer, 1, sizeof buffer, "'\"", true), 6u);
    EXPECT_STREQ(buffer, "x&#39;");
}
