#include "ovxHTlog.h"

#include "ovxByteText.h"
#include "ovxPlatformSystem.h"
#include "ovxPlatformThreads.h"
#include "ovxTrace.h"

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filename.h>
#include <wx/longlong.h>
#include <wx/platinfo.h>
#include <wx/version.h>

namespace
{
std::atomic<bool> g_logCreated{false};

constexpr const char* kToken = "THIS_OF_HTLOG";

// Where a wxWidgets message's row says it comes from.
constexpr const char* kUnknownFile = "Unknown";

bool isLittleEndian()
{
    const uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

void writeText(FILE* file, const char* text)
{
    std::fputs(text, file);
}

void writeFormat(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void writeFormat(FILE* file, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
}
} // namespace

bool ovxHTlog::isLogCreated()
{
    return g_logCreated.load(std::memory_order_acquire);
}

ovxHTlog::ovxHTlog(const wxString& title, const wxString& fileName)
{
    g_logCreated.store(true, std::memory_order_release);
    std::snprintf(m_thisText, sizeof m_thisText, "HTLog this: 0x%08x",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(this) & 0xffffffffu));

    // Environment variables are not expanded: a folder name holding '$' must not move the log.
    wxFileName name(fileName);
    name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_LONG |
                   wxPATH_NORM_SHORTCUT);
    m_fileName = std::string(name.GetFullPath().fn_str());

    // The previous run's log is kept once, as "<name>.old.<ext>" beside it, replacing an older one.
    // Only a file moves: a folder of that name stays (and then the log cannot be created).
    wxFileName previous(name);
    previous.SetName(name.GetName() + ".old");
    const std::string previousName(previous.GetFullPath().fn_str());
    struct stat info{};
    if (::lstat(m_fileName.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
        std::rename(m_fileName.c_str(), previousName.c_str()) != 0)
        ::unlink(m_fileName.c_str());
    if (!isTraceActive())
        return;

    ovxCriticalSectionLocker lock(ovxTraceLock());
    FILE* file = std::fopen(m_fileName.c_str(), "wb");
    if (file == nullptr)
        return;

    wxLog::SetLogLevel(static_cast<wxLogLevel>(0xFFFFFFFFu));

    writeText(file, "<html>\n");
    writeText(file, "<head>\n");
    writeFormat(file, "<title>%s session log</title>\n", title.utf8_str().data());
    writeText(file, "<style type=\"text/css\">");
    writeText(file, "td { font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 7pt }\n");
    writeText(file, "pre { font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 7pt }\n");
    writeText(file, ".small_white { font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 7pt; "
                    "color: #ffffff }\n");
    writeText(file, ".small_black { font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 7pt; "
                    "color: #000000 }\n");
    writeText(file, "</style>\n");
    writeText(file, "</head>\n");
    writeText(file, "<body>\n");

    // Facts of this build and machine.
    writeFormat(file, "Sizeof wxLongLong = %d<br>", static_cast<int>(sizeof(wxLongLong)));
    writeFormat(file, "Sizeof wxLongLong_t = %d<br>", static_cast<int>(sizeof(wxLongLong_t)));
    writeFormat(file, "wxLongLongFmtSpec in = %s<br>", wxLongLongFmtSpec);
    writeFormat(file, "Sizeof long = %d<br>", static_cast<int>(sizeof(long)));
    writeFormat(file, "_INTEGRAL_MAX_BITS = %d<br>", static_cast<int>(sizeof(intmax_t) * CHAR_BIT));
    writeFormat(file, "Sizeof wxChar = %d<br>", static_cast<int>(sizeof(wxChar)));
    writeFormat(file, "Sizeof wchar_t = %d<br>", static_cast<int>(sizeof(wchar_t)));
    writeText(file, isLittleEndian() ? "Architecture is Little Endian.<br>" : "Architecture is Big Endian.<br>");
    char osText[512] = {};
    ovxAppendHtmlEscaped(osText, 0, sizeof osText, ovxGetOsDescription().c_str(), false);
    writeFormat(file, "Os is: %s<br>", osText);
    const wxPlatformInfo& platform = wxPlatformInfo::Get();
    writeFormat(file, "Platform is: #%d (%x.%x)<br>", static_cast<int>(platform.GetOperatingSystemId()),
                static_cast<unsigned>(platform.GetOSMajorVersion()),
                static_cast<unsigned>(platform.GetOSMinorVersion()));

    writeText(file, wxString(wxVERSION_STRING).utf8_str().data());
    writeText(file, "<br>");
    writeText(file, "Processor: ");
    writeText(file, ovxGetProcessorClassName());
    writeText(file, "<br>");
    writeText(file, "<br>");
    writeText(file, "<table border=\"1\" style=\"border-collapse: collapse\" cellpadding=\"0\" cellspacing=\"0\" "
                    "bordercolor=\"#111111\" width=\"1150\">");
    writeText(file, "<tr><td>");

    wxLog::SetVerbose(true);
    std::fclose(file);
}

ovxHTlog::~ovxHTlog()
{
    // The switch alone decides: the target may be gone already while the program shuts down.
    if (!isTraceSwitchedOn())
        return;
    ovxCriticalSectionLocker lock(ovxTraceLock());
    // The audio threads' last rows come before the foot, into this log whatever the active target.
    flushDeferredTraceRowsTo(*this);
    FILE* file = std::fopen(m_fileName.c_str(), "ab");
    if (file == nullptr)
        return;
    writeText(file, "</td></tr></table>");
    writeText(file, "<br>The log file was closed properly because this very line was written in the "
                    "destructor.<br><br>");
    writeText(file, "</body>\n");
    writeText(file, "</html>\n");
    std::fclose(file);
}

void ovxHTlog::appendRow(const char* row)
{
    ovxCriticalSectionLocker lock(ovxTraceLock());
    // Opened and closed per row, so the file is complete up to the last row if the program dies.
    // A failed open drops the row silently: reporting it would come straight back here.
    FILE* file = std::fopen(m_fileName.c_str(), "ab");
    if (file == nullptr)
        return;
    const std::size_t tokenLength = std::strlen(kToken);
    const char* rest = row ? row : "";
    for (const char* hit = std::strstr(rest, kToken); hit != nullptr; hit = std::strstr(rest, kToken))
    {
        std::fwrite(rest, 1, static_cast<std::size_t>(hit - rest), file);
        writeText(file, m_thisText);
        rest = hit + tokenLength;
    }
    writeText(file, rest);
    std::fclose(file);
}

void ovxHTlog::writeMessageRow(unsigned level, const char* text)
{
    ovxCriticalSectionLocker lock(ovxTraceLock());
    // The audio threads' rows traced before this message come before it.
    flushDeferredTraceRows();
    char* message = traceMessageBuffer();
    const int written = std::snprintf(message, OVX_TRACE_MESSAGE_SIZE, "%s", text ? text : "");
    ovxEndCutTextAtCharacter(message, OVX_TRACE_MESSAGE_SIZE, written);
    formatTraceRow(kUnknownFile, 0, level);
    appendRow(traceRowBuffer());
}

void ovxHTlog::DoLog(unsigned level, const char* text, time_t /*time*/)
{
    ovxCriticalSectionLocker lock(ovxTraceLock());
    if (level < 20)
        writeMessageRow(level, text);   // a message of wxWidgets itself: give it a row
    else
        appendRow(text);
}

void ovxHTlog::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& /*info*/)
{
    if (!isTraceSwitchedOn())
        return;
    // Whatever wxWidgets logs is plain text, never a finished row: always give it a row of its own.
    const unsigned rowLevel = level > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<unsigned>(level);
    // On an audio thread (a host that plays on the thread the toolkit runs on): the message waits
    // in the trace queue with that thread's rows and gets the same row off the thread, in its place.
    if (isTraceDeferredOnThisThread())
    {
        trace(kUnknownFile, 0, rowLevel, "%s", msg.utf8_str().data());
        return;
    }
    writeMessageRow(rowLevel, msg.utf8_str().data());
}

void ovxHTlog::DoLogTextAtLevel(wxLogLevel level, const wxString& msg)
{
    DoLogRecord(level, msg, wxLogRecordInfo());
}
