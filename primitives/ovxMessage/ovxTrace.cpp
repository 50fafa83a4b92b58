#include "ovxTrace.h"

#include "ovxByteText.h"
#include "ovxHTlog.h"
#include "ovxPlatformThreads.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <wx/log.h>

namespace
{
// One slot of the thread table. Slots are claimed under the trace lock and never released, so a
// thread can find its own slot without the lock: depth is published last, with release order.
struct TraceThreadSlot
{
    std::atomic<uint32_t> threadId{0};
    std::atomic<int> depth{-1};
    std::atomic<int> colour{-1};
};

TraceThreadSlot g_slots[OVX_TRACE_THREAD_SLOTS];
std::atomic<bool> g_slotsInitialised{false};
std::atomic<bool> g_traceOn{false};

// Guarded by the trace lock.
char g_message[OVX_TRACE_MESSAGE_SIZE];
char g_row[OVX_TRACE_ROW_SIZE];
bool g_alternate = true;

constexpr int kNoSlotColour = 0xdeffde;
// The depth of a slot that a thread is claiming: in use, but not yet its thread's.
constexpr int kClaiming = -2;
constexpr const char* kWhiteCells = " class=\"small_white\"";
constexpr const char* kFormatFailed =
    "This is not a log message -- You see this message because 'wxVsnprintf' failed.";
constexpr const char* kRowTail = "</a></td>\n</tr></table>\n\n";
// Longest source file name that reaches a row; longer ones are cut, never overrun the row buffer.
constexpr std::size_t kFileNameRoom = 512;

// Rows per place in the code (file and line) that reach the session log: a burst of this many
// passes whole (start-up lists, a dialog's work), after which the place gets one row a second. A
// place that traces per audio block, per poll or per incoming message cannot fill the disk.
constexpr double kRowBurst = 1000.0;
constexpr double kRowsPerSecond = 1.0;
constexpr int kRowBudgetSlots = 512;
constexpr int kRowBudgetProbes = 16;

// Guarded by the trace lock.
struct RowBudget
{
    const char* file = nullptr;
    int line = 0;
    bool used = false;
    double rows = kRowBurst;
    uint64_t refilledAt = 0;
    uint32_t leftOut = 0;
};
RowBudget g_rowBudgets[kRowBudgetSlots];
RowBudget g_sharedRowBudget;   // for places beyond the table
uint64_t (*g_traceClock)() = &ovxGetTickCount64;

// Whether a place's budget holds nothing a fresh one would not: refilled to the whole burst by
// `now`, with no refused rows to tell of. Its slot may then serve another place, and the place
// itself, should it write again, starts from the fresh budget it would have refilled to anyway.
bool restsFull(const RowBudget& budget, uint64_t now)
{
    if (budget.leftOut != 0)
        return false;
    double rows = budget.rows;
    if (now > budget.refilledAt)
        rows += static_cast<double>(now - budget.refilledAt) * (kRowsPerSecond / 1000.0);
    return rows >= kRowBurst;
}

RowBudget& rowBudgetOf(const char* file, int line, uint64_t now)
{
    const auto key = reinterpret_cast<std::uintptr_t>(file) * 31u + static_cast<std::uintptr_t>(line);
    const auto claim = [&](RowBudget& budget) -> RowBudget& {
        budget = RowBudget();
        budget.used = true;
        budget.file = file;
        budget.line = line;
        budget.refilledAt = now;
        return budget;
    };
    // Slots are never emptied: a place's own slot lies before any free one on its probes.
    RowBudget* resting = nullptr;
    for (int probe = 0; probe < kRowBudgetProbes; ++probe)
    {
        RowBudget& budget = g_rowBudgets[(key + static_cast<std::uintptr_t>(probe)) % kRowBudgetSlots];
        if (!budget.used)
            return claim(budget);
        if (budget.file == file && budget.line == line)
            return budget;
        if (!resting && restsFull(budget, now))
            resting = &budget;
    }
    // Every slot on the probes is taken, as it comes to be over a long session of many places: a
    // place at rest gives up its slot, so that the shared budget serves only while every place
    // there is held back itself.
    if (resting)
        return claim(*resting);
    return g_sharedRowBudget;
}

// Whether the place may write a row now; when it may, leftOut says how many it was refused since.
bool admitRow(const char* file, int line, uint32_t& leftOut)
{
    const uint64_t now = g_traceClock();
    RowBudget& budget = rowBudgetOf(file, line, now);
    if (now > budget.refilledAt)
    {
        budget.rows += static_cast<double>(now - budget.refilledAt) * (kRowsPerSecond / 1000.0);
        if (budget.rows > kRowBurst)
            budget.rows = kRowBurst;
    }
    budget.refilledAt = now;
    if (budget.rows < 1.0)
    {
        ++budget.leftOut;
        return false;
    }
    budget.rows -= 1.0;
    leftOut = budget.leftOut;
    budget.leftOut = 0;
    return true;
}

// A small fixed generator (the classic C library one) so every slot gets the same colour in every run.
int slotColour(int slot)
{
    if (slot == 0)
        return -1;
    uint32_t state = static_cast<uint32_t>(slot);
    const auto draw = [&state]() {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state / 65536u) % 32768u);
    };
    const int red = draw() % 100 + 150;
    const int green = draw() % 100 + 150;
    const int blue = draw() % 100 + 150;
    return (red << 16) | (green << 8) | blue;
}

int findOwnSlot(uint32_t id)
{
    for (int i = 0; i < OVX_TRACE_THREAD_SLOTS; ++i)
        if (g_slots[i].depth.load(std::memory_order_acquire) != -1 &&
            g_slots[i].threadId.load(std::memory_order_relaxed) == id)
            return i;
    return -1;
}

bool allSlotsTaken()
{
    for (const auto& slot : g_slots)
        if (slot.depth.load(std::memory_order_acquire) == -1)
            return false;
    return true;
}

// "Www Mmm dd hh:mm:ss yyyy" of the local time, as ctime() gives it without the line feed.
void currentTimeText(time_t when, char (&out)[32])
{
    char text[32] = {};
    if (::ctime_r(&when, text) == nullptr)
        text[0] = '\0';
    text[24] = '\0';
    std::memcpy(out, text, sizeof out);
}

// How deep the calling thread is in ovxAudioThreadRows scopes.
thread_local int t_audioRowsDepth = 0;

// The queue of rows traced on audio threads: a bounded queue of fixed cells that any number of
// threads fill without a lock (each claims a position by compare-and-swap, fills the cell and
// publishes it), emptied by one thread at a time under the trace lock. A cell's stamp, plus its
// index, is the position it may be written at next (zero-initialised: no constructor runs); once
// written, that position plus one.
struct DeferredRow
{
    std::atomic<std::size_t> stamp{0};
    const char* file;
    int line;
    unsigned level;
    time_t time;
    int slot;
    int depth;
    uint32_t threadId;
    char message[OVX_TRACE_MESSAGE_SIZE];
};
static_assert((OVX_TRACE_DEFERRED_ROWS & (OVX_TRACE_DEFERRED_ROWS - 1)) == 0, "a power of two");
constexpr std::size_t kDeferredMask = OVX_TRACE_DEFERRED_ROWS - 1;
DeferredRow g_deferred[OVX_TRACE_DEFERRED_ROWS];
std::atomic<std::size_t> g_deferredWritePosition{0};
// Moved only under the trace lock; read without it by hasDeferredTraceRows.
std::atomic<std::size_t> g_deferredReadPosition{0};
std::atomic<uint64_t> g_deferredDropped{0};
std::atomic<uint64_t> g_deferredDroppedSaid{0};   // moved under the trace lock
bool g_flushing = false;                      // guarded by the trace lock

// A cell of the queue for the next position, or null when the queue is full.
DeferredRow* claimDeferredRow(std::size_t& position)
{
    position = g_deferredWritePosition.load(std::memory_order_relaxed);
    for (;;)
    {
        DeferredRow& cell = g_deferred[position & kDeferredMask];
        const std::size_t expected = cell.stamp.load(std::memory_order_acquire) + (position & kDeferredMask);
        if (expected == position)
        {
            if (g_deferredWritePosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                return &cell;
        }
        else if (expected < position)
            return nullptr;   // the cell still holds a row a full lap behind: the queue is full
        else
            position = g_deferredWritePosition.load(std::memory_order_relaxed);
    }
}

void publishDeferredRow(DeferredRow& cell, std::size_t position)
{
    cell.stamp.store(position + 1 - (position & kDeferredMask), std::memory_order_release);
}

// The next published row, or null; call with the trace lock held.
DeferredRow* nextDeferredRow()
{
    const std::size_t position = g_deferredReadPosition.load(std::memory_order_relaxed);
    DeferredRow& cell = g_deferred[position & kDeferredMask];
    const std::size_t written = cell.stamp.load(std::memory_order_acquire) + (position & kDeferredMask);
    return written == position + 1 ? &cell : nullptr;
}

void releaseDeferredRow(DeferredRow& cell)
{
    const std::size_t position = g_deferredReadPosition.fetch_add(1, std::memory_order_relaxed);
    cell.stamp.store(position + OVX_TRACE_DEFERRED_ROWS - (position & kDeferredMask), std::memory_order_release);
}

// The message of trace(), formatted into a buffer of OVX_TRACE_MESSAGE_SIZE; the level it is
// written at (a format that fails is an error).
unsigned formatMessage(char* buffer, unsigned level, const char* format, va_list args)
{
    buffer[0] = '\0';
    // A trace without a format logs an empty line.
    const int written = format ? std::vsnprintf(buffer, OVX_TRACE_MESSAGE_SIZE, format, args) : 0;
    if (written < 0)
    {
        if (buffer[0] == '\0')
        {
            std::snprintf(buffer, OVX_TRACE_MESSAGE_SIZE, "%s", kFormatFailed);
            level = OVX_LOG_ERROR;
        }
        buffer[OVX_TRACE_MESSAGE_SIZE - 1] = '\0';
    }
    ovxEndCutTextAtCharacter(buffer, OVX_TRACE_MESSAGE_SIZE, written);
    return level;
}

// The row for the message buffer's text, as the thread in `slot` at `depth` traced it at `when`.
void formatRowAs(const char* file, int line, unsigned level, int slot, int depth, uint32_t threadId, time_t when);
// Hands the row buffer's row, built for the message buffer, to the log target; trace lock held.
void deliverRow(const char* file, int line, unsigned level, wxLog* target);
// Writes the queued rows to the target (null: the active one); trace lock held.
void flushDeferredRowsLocked(wxLog* into);
} // namespace

ovxCriticalSection& ovxTraceLock()
{
    // Never destroyed: scopes may still trace while other static objects go away at exit.
    static ovxCriticalSection* const lock = new ovxCriticalSection;
    return *lock;
}

char* traceMessageBuffer()
{
    return g_message;
}

const char* traceRowBuffer()
{
    return g_row;
}

void setTraceActive(bool on)
{
    g_traceOn.store(on, std::memory_order_release);
    wxLog::EnableLogging(on);
}

bool isTraceSwitchedOn()
{
    return g_traceOn.load(std::memory_order_acquire);
}

bool isTraceActive()
{
    // An audio thread asks the switch alone: wxWidgets' lookup of the target makes a record for
    // each thread that asks (an allocation), and its rows wait for the flush, which asks for it.
    if (t_audioRowsDepth > 0)
        return isTraceSwitchedOn();
    return isTraceSwitchedOn() && wxLog::GetActiveTarget() != nullptr;
}

ovxTraceLevelInfo traceLevelInfo(unsigned level)
{
    constexpr uint32_t wxRed = 0xaa7777;
    switch (level)
    {
    case 1: return {"wxError", wxRed, kWhiteCells};
    case 2: return {"wxWarning", wxRed, kWhiteCells};
    case 3: return {"wxMessage", wxRed, kWhiteCells};
    case 4: return {"wxStatus", wxRed, kWhiteCells};
    case 5: return {"wxInfo", wxRed, kWhiteCells};
    case 6: return {"wxDebug", 0x555555, kWhiteCells};
    case 7: return {"wxTrace", wxRed, kWhiteCells};
    case OVX_LOG_NOSOUND: return {nullptr, 0xffffff, ""};
    case OVX_LOG_VERBOSE: return {"verbose", 0xffffff, ""};
    case OVX_LOG_INFO: return {"Info", 0xfafffa, ""};
    case OVX_LOG_STATUS: return {"Status", 0xeeeeff, ""};
    case OVX_LOG_WARNING: return {"Warning", 0xffeeee, ""};
    case OVX_LOG_ERROR: return {"Error", 0xffaaaa, ""};
    case OVX_LOG_BUG: return {"BUG", 0xaa1111, kWhiteCells};
    case OVX_LOG_TEXTDUMP: return {"Text dump", 0x0055aa, kWhiteCells};
    case OVX_LOG_IMPLEMENT: return {"IMPLEMENT!", 0xaa1111, kWhiteCells};
    default: return {"Eh?", 0xffffff, ""};
    }
}

void initTraceThreads()
{
    if (g_slotsInitialised.load(std::memory_order_acquire))
        return;
    ovxCriticalSectionLocker lock(ovxTraceLock());
    if (g_slotsInitialised.load(std::memory_order_relaxed))
        return;
    for (auto& slot : g_slots)
    {
        slot.threadId.store(0, std::memory_order_relaxed);
        slot.colour.store(-1, std::memory_order_relaxed);
        slot.depth.store(-1, std::memory_order_release);
    }
    g_slotsInitialised.store(true, std::memory_order_release);
}

int getTraceThreadIndex()
{
    initTraceThreads();
    const uint32_t id = ovxGetCurrentThreadId();
    const int slot = findOwnSlot(id);
    if (slot >= 0 || allSlotsTaken())
        return slot;

    // Only the thread itself claims its slot, and without a lock (the audio thread claims one too):
    // a free slot is taken by turning its depth from -1 to kClaiming, then filled and published.
    for (int i = 0; i < OVX_TRACE_THREAD_SLOTS; ++i)
    {
        int free = -1;
        if (!g_slots[i].depth.compare_exchange_strong(free, kClaiming, std::memory_order_acquire))
            continue;
        g_slots[i].threadId.store(id, std::memory_order_relaxed);
        g_slots[i].colour.store(slotColour(i), std::memory_order_relaxed);
        g_slots[i].depth.store(0, std::memory_order_release);
        return i;
    }
    return -1;
}

int addTraceDepth(int slot, int delta)
{
    if (slot < 0 || slot >= OVX_TRACE_THREAD_SLOTS)
        return 0;
    // Only the owning thread changes its depth.
    return g_slots[slot].depth.fetch_add(delta, std::memory_order_relaxed) + delta;
}

int getTraceThreadColour(int slot)
{
    if (slot < 0 || slot >= OVX_TRACE_THREAD_SLOTS)
        return kNoSlotColour;
    return g_slots[slot].colour.load(std::memory_order_relaxed);
}

int getTraceThreadDepth(int slot)
{
    if (slot < 0 || slot >= OVX_TRACE_THREAD_SLOTS)
        return 0;
    const int depth = g_slots[slot].depth.load(std::memory_order_relaxed);
    return depth < 0 ? 0 : depth;
}

uint32_t getTraceThreadId(int slot)
{
    if (slot < 0 || slot >= OVX_TRACE_THREAD_SLOTS)
        return 0;
    return g_slots[slot].threadId.load(std::memory_order_relaxed);
}

const char* traceFileBaseName(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return path;
    const char* base = path;
    for (const char* p = path + 1; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/')
            base = p + 1;
    return base;
}

std::size_t ovxAppendHtmlEscaped(char* dst, std::size_t dstLen, std::size_t capacity, const char* text,
                                 bool forAttribute)
{
    if (dst == nullptr || capacity == 0 || dstLen >= capacity)
        return dstLen;
    for (const char* p = text ? text : ""; *p != '\0'; ++p)
    {
        const char* escape = nullptr;
        switch (*p)
        {
        case '&': escape = "&amp;"; break;
        case '<': escape = "&lt;"; break;
        case '>': escape = forAttribute ? "&gt;" : nullptr; break;
        case '"': escape = forAttribute ? "&quot;" : nullptr; break;
        case '\'': escape = forAttribute ? "&#39;" : nullptr; break;
        default: break;
        }
        const std::size_t need = escape ? std::strlen(escape) : 1;
        if (dstLen + need + 1 > capacity)
            break;   // cut at a whole character or escape, never overrun
        if (escape)
            std::memcpy(dst + dstLen, escape, need);
        else
            dst[dstLen] = *p;
        dstLen += need;
    }
    dst[dstLen] = '\0';
    return dstLen;
}

void formatTraceRow(const char* file, int line, unsigned level)
{
    const int slot = getTraceThreadIndex();
    const uint32_t threadId = slot >= 0 ? getTraceThreadId(slot) : ovxGetCurrentThreadId();
    formatRowAs(file, line, level, slot, getTraceThreadDepth(slot), threadId, ::time(nullptr));
}

namespace
{
void formatRowAs(const char* file, int line, unsigned level, int slot, int depth, uint32_t threadId, time_t when)
{
    const int threadColour = getTraceThreadColour(slot);
    const bool shift = ovxIsShiftKeyDown();
    const ovxTraceLevelInfo info = traceLevelInfo(level);

    if (level == OVX_LOG_TEXTDUMP)
        g_alternate = true;
    const unsigned messageColour =
        shift ? (g_alternate ? 0xffff88u : 0xeeee88u) : (g_alternate ? 0xffffffu : 0xeeeeeeu);
    g_alternate = !g_alternate;

    if (info.label == nullptr)
        return;

    char timeText[32];
    currentTimeText(when, timeText);

    // The source position goes into a title attribute; escape and bound it.
    char fileText[kFileNameRoom];
    ovxAppendHtmlEscaped(fileText, 0, sizeof fileText, traceFileBaseName(file ? file : ""), true);

    const std::size_t tailLength = std::strlen(kRowTail);
    int head = std::snprintf(
        g_row, sizeof g_row,
        "<table border=\"0\" cellpadding=\"4\" cellspacing=\"0\" width = \"100%%\" bordercolor=\"#ffffff\" "
        "bgcolor = \"#%06x\"><tr>\n<td width=\"160\" %s>%s</td><td width=\"70\" %s>%s</td><td width=\"%d\" "
        "bgcolor=\"#%6x\">%d</td><td bgcolor=\"#%6x\"><a title=\"%s (Line %d) {%d} Thrd: 0x%08x THIS_OF_HTLOG\">",
        static_cast<unsigned>(info.background), info.attribute, timeText, info.attribute, info.label,
        depth * 20 + 1, static_cast<unsigned>(threadColour), slot, messageColour, fileText, line, depth,
        static_cast<unsigned>(threadId));
    if (head < 0)
        head = 0;
    std::size_t length = static_cast<std::size_t>(head);
    if (length > sizeof g_row - tailLength - 1)
        length = sizeof g_row - tailLength - 1;
    // The message is outside input (file and preset names): escaped so it cannot form markup.
    length = ovxAppendHtmlEscaped(g_row, length, sizeof g_row - tailLength, g_message, false);
    std::memcpy(g_row + length, kRowTail, tailLength + 1);
}

void deliverRow(const char* file, int line, unsigned level, wxLog* target)
{
    // Rows of the program's own levels pass only once the session log has opened the threshold.
    if (!isTraceSwitchedOn() || static_cast<unsigned long>(level) > wxLog::GetLogLevel())
        return;
    if (auto* sessionLog = dynamic_cast<ovxHTlog*>(target))
    {
        uint32_t leftOut = 0;
        if (!admitRow(file, line, leftOut))
            return;
        sessionLog->appendRow(g_row);
        if (leftOut > 0)
        {
            std::snprintf(g_message, sizeof g_message,
                          "%u more rows from this place were left out before the row above", leftOut);
            formatTraceRow(file, line, OVX_LOG_INFO);
            sessionLog->appendRow(g_row);
        }
    }
    else if (target != nullptr)
        target->LogTextAtLevel(level, ovxTextFromBytes(g_row));
}

void flushDeferredRowsLocked(wxLog* into)
{
    // A target that logs again while a row is delivered comes back here: the outer flush goes on.
    if (g_flushing)
        return;
    g_flushing = true;
    wxLog* const target = into != nullptr ? into : isTraceActive() ? wxLog::GetActiveTarget() : nullptr;
    const bool active = isTraceSwitchedOn() && target != nullptr;
    while (DeferredRow* cell = nextDeferredRow())
    {
        if (active)
        {
            std::memcpy(g_message, cell->message, sizeof g_message);
            formatRowAs(cell->file, cell->line, cell->level, cell->slot, cell->depth, cell->threadId, cell->time);
            if (cell->level != OVX_LOG_NOSOUND)
                deliverRow(cell->file, cell->line, cell->level, target);
        }
        releaseDeferredRow(*cell);
    }
    const uint64_t dropped = g_deferredDropped.load(std::memory_order_relaxed);
    const uint64_t said = g_deferredDroppedSaid.load(std::memory_order_relaxed);
    if (dropped != said)
    {
        const uint64_t count = dropped - said;
        g_deferredDroppedSaid.store(dropped, std::memory_order_relaxed);
        if (active)
        {
            std::snprintf(g_message, sizeof g_message,
                          "%llu rows traced on the audio thread were dropped: their queue was full",
                          static_cast<unsigned long long>(count));
            formatTraceRow(__FILE__, __LINE__, OVX_LOG_WARNING);
            deliverRow(__FILE__, __LINE__, OVX_LOG_WARNING, target);
        }
    }
    g_flushing = false;
}
} // namespace

void trace(const char* file, int line, unsigned level, const char* format, ...)
{
    if (t_audioRowsDepth > 0)
    {
        // On an audio thread: only the switch is asked (the log target's lookup is left to the
        // flush), the message goes into the queue, and nothing else happens here.
        if (!isTraceSwitchedOn())
            return;
        std::size_t position = 0;
        DeferredRow* cell = claimDeferredRow(position);
        if (cell == nullptr)
        {
            g_deferredDropped.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        va_list args;
        va_start(args, format);
        cell->level = formatMessage(cell->message, level, format, args);
        va_end(args);
        cell->file = file;
        cell->line = line;
        cell->time = ::time(nullptr);
        cell->slot = getTraceThreadIndex();
        cell->depth = getTraceThreadDepth(cell->slot);
        cell->threadId = cell->slot >= 0 ? getTraceThreadId(cell->slot) : ovxGetCurrentThreadId();
        publishDeferredRow(*cell, position);
        return;
    }
    if (!isTraceActive())
        return;

    ovxCriticalSectionLocker lock(ovxTraceLock());
    // The audio threads' rows traced before this one come before it.
    flushDeferredRowsLocked(nullptr);
    va_list args;
    va_start(args, format);
    level = formatMessage(g_message, level, format, args);
    va_end(args);

    formatTraceRow(file, line, level);
    if (level == OVX_LOG_NOSOUND)
        return;
    deliverRow(file, line, level, wxLog::GetActiveTarget());
}

ovxAudioThreadRows::ovxAudioThreadRows()
{
    ++t_audioRowsDepth;
}

ovxAudioThreadRows::~ovxAudioThreadRows()
{
    --t_audioRowsDepth;
}

bool isTraceDeferredOnThisThread()
{
    return t_audioRowsDepth > 0;
}

bool hasDeferredTraceRows()
{
    const std::size_t written = g_deferredWritePosition.load(std::memory_order_acquire);
    // A stale read position only says "yes" once too often.
    return written != g_deferredReadPosition.load(std::memory_order_relaxed) ||
           g_deferredDropped.load(std::memory_order_relaxed) != g_deferredDroppedSaid.load(std::memory_order_relaxed);
}

void flushDeferredTraceRows()
{
    if (t_audioRowsDepth > 0)
        return;
    ovxCriticalSectionLocker lock(ovxTraceLock());
    flushDeferredRowsLocked(nullptr);
}

void flushDeferredTraceRowsTo(wxLog& target)
{
    if (t_audioRowsDepth > 0)
        return;
    ovxCriticalSectionLocker lock(ovxTraceLock());
    flushDeferredRowsLocked(&target);
}

uint64_t deferredTraceRowsDropped()
{
    return g_deferredDropped.load(std::memory_order_relaxed);
}

void setTraceClockForTests(uint64_t (*clock)())
{
    ovxCriticalSectionLocker lock(ovxTraceLock());
    g_traceClock = clock ? clock : &ovxGetTickCount64;
}

void resetTraceStateForTests()
{
    ovxCriticalSectionLocker lock(ovxTraceLock());
    initTraceThreads();
    for (auto& budget : g_rowBudgets)
        budget = RowBudget();
    g_sharedRowBudget = RowBudget();
    // Rows an earlier test left in the audio threads' queue are not this test's.
    while (DeferredRow* cell = nextDeferredRow())
        releaseDeferredRow(*cell);
    g_deferredDroppedSaid.store(g_deferredDropped.load(std::memory_order_relaxed), std::memory_order_relaxed);
    for (auto& slot : g_slots)
    {
        slot.threadId.store(0, std::memory_order_relaxed);
        slot.colour.store(-1, std::memory_order_relaxed);
        slot.depth.store(-1, std::memory_order_release);
    }
    g_alternate = true;
}

ovxScopeTrace::ovxScopeTrace(const char* file, int line, const char* name)
    : m_pName(name), m_pFile(file), m_iLine(line), m_iSlot(-1)
{
    initTraceThreads();
    m_iSlot = getTraceThreadIndex();
    addTraceDepth(m_iSlot, +1);   // before tracing: the entry row shows the deeper indentation
    if (m_pName)
        trace(m_pFile, m_iLine, OVX_LOG_VERBOSE, "-> Entering scope \"%s\"", m_pName);
    else
        trace(m_pFile, m_iLine, OVX_LOG_VERBOSE, "-> Entering scope");
}

ovxScopeTrace::~ovxScopeTrace()
{
    if (m_pName)
        trace(m_pFile, m_iLine, OVX_LOG_VERBOSE, "<- Leaving scope \"%s\"", m_pName);
    else
        trace(m_pFile, m_iLine, OVX_LOG_VERBOSE, "<- Leaving scope");
    addTraceDepth(m_iSlot, -1);   // after tracing: entry and exit rows share one indentation
}
