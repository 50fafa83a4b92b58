#pragma once
// The trace writer: every subsystem reports through trace(); each message becomes one HTML table
// row that the session log (ovxHTlog) appends to "Session.htm". Scopes indent the rows per thread.

#include <cstddef>
#include <cstdint>

// The program's own trace levels; wxWidgets' levels 1..7 arrive through the log target.
inline constexpr unsigned OVX_LOG_NOSOUND = 0x10000001u;
inline constexpr unsigned OVX_LOG_VERBOSE = 0x10000002u;
inline constexpr unsigned OVX_LOG_INFO = 0x10000004u;
inline constexpr unsigned OVX_LOG_STATUS = 0x10000008u;
inline constexpr unsigned OVX_LOG_WARNING = 0x10000010u;
inline constexpr unsigned OVX_LOG_ERROR = 0x10000020u;
inline constexpr unsigned OVX_LOG_BUG = 0x10000040u;
inline constexpr unsigned OVX_LOG_TEXTDUMP = 0x10010001u;
inline constexpr unsigned OVX_LOG_IMPLEMENT = 0x10010002u;

// Sizes of the process-wide buffers. The message buffer holds 4095 characters and the terminator.
// The row buffer takes the markup plus the message with '&' and '<' escaped (at most 5 bytes each).
inline constexpr std::size_t OVX_TRACE_MESSAGE_SIZE = 4096;
inline constexpr std::size_t OVX_TRACE_ROW_SIZE = 5 * OVX_TRACE_MESSAGE_SIZE + 1024;
inline constexpr int OVX_TRACE_THREAD_SLOTS = 8;

// Writes one message. Any thread; returns at once while tracing is off. No allocation for the
// message or the row; with the session log on, the row is appended to the file before it returns.
// Each place in the code (file and line) may write a burst of 1000 rows to the session log, then
// one a second; the rows it was refused are counted in a row after its next one.
void trace(const char* file, int line, unsigned level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Rows written on an audio thread. While a thread holds an ovxAudioThreadRows (the process entries
// of the engine and the plug-in, the audio stream's callbacks), trace() does not write its rows
// there: it formats the message into a preallocated queue, taking no lock and allocating nothing,
// and the row is written, with the time, thread and depth it was traced at, by the next row traced
// on another thread (before that row: the log keeps its order) or by flushDeferredTraceRows().
// A row that finds the queue full is dropped and counted; the next flush writes how many.
// The queue holds what one host block may bring before the fault thread writes it: a host that
// automates each of the product's 37 parameters at every 64 frames of a 256-frame block sends 148
// values, two to three rows each. Its cells (4 KB each, 2 MB in all) are touched only while the
// log is on; fewer than the 1000 rows a place may write at once (the rows' budget).
inline constexpr int OVX_TRACE_DEFERRED_ROWS = 512;   // a power of two
class ovxAudioThreadRows
{
public:
    ovxAudioThreadRows();
    ~ovxAudioThreadRows();
    ovxAudioThreadRows(const ovxAudioThreadRows&) = delete;
    ovxAudioThreadRows& operator=(const ovxAudioThreadRows&) = delete;
};
// Whether the calling thread holds an ovxAudioThreadRows now.
bool isTraceDeferredOnThisThread();
// Whether rows wait in the queue. Any thread; lock-free.
bool hasDeferredTraceRows();
// Writes the rows waiting in the queue, in order. Does nothing on a thread whose rows are deferred.
void flushDeferredTraceRows();
class wxLog;
// The same into the target given rather than the active one (the session log as it closes, when
// the active target may be gone and asking for one would make wxWidgets create its own).
void flushDeferredTraceRowsTo(wxLog& target);
// Rows dropped for a full queue since the program started.
uint64_t deferredTraceRowsDropped();

// True while tracing is switched on and wxWidgets names a current log target.
// On a thread whose rows are deferred (ovxAudioThreadRows), the switch alone.
bool isTraceActive();

// The process-wide tracing switch (also switches wxWidgets logging). Any thread.
void setTraceActive(bool on);
bool isTraceSwitchedOn();

// Builds the row for the text now in the message buffer into the row buffer.
// Call with the trace lock held (ovxTraceLock).
void formatTraceRow(const char* file, int line, unsigned level);

// The fixed buffers; use them only with the trace lock held.
char* traceMessageBuffer();
const char* traceRowBuffer();

class ovxCriticalSection;
// The recursive lock that serialises the buffers, the thread table and the log file.
ovxCriticalSection& ovxTraceLock();

// One row of the level table.
struct ovxTraceLevelInfo
{
    const char* label;        // null for a level that writes no row
    uint32_t background;      // table background, 0xRRGGBB
    const char* attribute;    // attribute text of the first two cells ("" or " class=\"small_white\"")
};
ovxTraceLevelInfo traceLevelInfo(unsigned level);

// The thread table: eight slots, taken by the first eight threads that trace, never released.
void initTraceThreads();
int getTraceThreadIndex();                 // the caller's slot, claimed if needed; -1 when none is free
int addTraceDepth(int slot, int delta);    // the new depth; slot -1 gives 0 and changes nothing
int getTraceThreadColour(int slot);        // 0xRRGGBB, -1 for slot 0; slot -1 gives 0xdeffde
int getTraceThreadDepth(int slot);         // 0 for slot -1
uint32_t getTraceThreadId(int slot);       // 0 for slot -1

// The part of the path after its last separator ('\\' or '/') that follows the first character.
const char* traceFileBaseName(const char* path);

// Appends text to dst (capacity bytes, NUL-terminated at dstLen) with '&' and '<' escaped so that
// it cannot form markup; stops before a character whose escape would not fit. Returns the new length.
std::size_t ovxAppendHtmlEscaped(char* dst, std::size_t dstLen, std::size_t capacity, const char* text,
                                 bool forAttribute);

// For tests: frees all thread slots, restarts the row alternation and refills every place's rows.
void resetTraceStateForTests();
// For tests: the millisecond clock that refills the rows of each place (null: the monotonic one).
void setTraceClockForTests(uint64_t (*clock)());

// Logs the entry and the exit of a scope and indents the rows in between. Lives on the stack.
class ovxScopeTrace
{
public:
    ovxScopeTrace(const char* file, int line, const char* name);
    ~ovxScopeTrace();
    ovxScopeTrace(const ovxScopeTrace&) = delete;
    ovxScopeTrace& operator=(const ovxScopeTrace&) = delete;

private:
    const char* m_pName;
    const char* m_pFile;
    int m_iLine;
    int m_iSlot;
};

#define OVX_SCOPE_CONCAT2(a, b) a##b
#define OVX_SCOPE_CONCAT(a, b) OVX_SCOPE_CONCAT2(a, b)
// Opens a scope trace for the rest of the enclosing block, e.g. OVX_SCOPE("ovxcGenfilter::configure").
#define OVX_SCOPE(name) ::ovxScopeTrace OVX_SCOPE_CONCAT(ovxScope_, __LINE__)(__FILE__, __LINE__, (name))

// trace() with this source position.
#define OVX_TRACE(level, ...) ::trace(__FILE__, __LINE__, (level), __VA_ARGS__)
