// A trace capture for tests: the session-log rows written while it lives, with tracing switched on
// meanwhile and restored after. Header-only; the test links the trace layer (and so wxWidgets base).
#pragma once

#include "ovxPlatformThreads.h"
#include "ovxTrace.h"

#include <wx/log.h>

#include <mutex>
#include <string>
#include <vector>

// Collects the trace rows written while it lives (tracing is switched on meanwhile). Rows are the
// session log's HTML rows; look for message texts in them.
class ovxTraceCapture : public wxLog
{
public:
    // The target changes under the trace lock, which a trace holds from finding the target to its
    // row's end: a row that an engine's own thread writes as the capture goes (its audio thread's
    // row, written once the test's first block has run) is written whole before it or after it to
    // the target before, never into a capture already gone.
    ovxTraceCapture()
    {
        ovxCriticalSectionLocker lock(ovxTraceLock());
        m_previousLevel = wxLog::GetLogLevel();
        m_wasOn = isTraceSwitchedOn();
        m_pPrevious = wxLog::SetActiveTarget(this);
        wxLog::SetLogLevel(static_cast<wxLogLevel>(~0ul));
        setTraceActive(true);
    }
    ~ovxTraceCapture() override
    {
        flushDeferredTraceRows();
        ovxCriticalSectionLocker lock(ovxTraceLock());
        setTraceActive(m_wasOn);
        wxLog::SetLogLevel(m_previousLevel);
        wxLog::SetActiveTarget(m_pPrevious);
    }
    // How many rows contain the text. The rows an audio thread traced and that still wait in the
    // trace queue are written first, here, as any other thread's next row would write them.
    int count(const std::string& text) const
    {
        flushDeferredTraceRows();
        std::lock_guard<std::mutex> guard(m_mutex);
        int n = 0;
        for (const std::string& row : m_rows)
            n += row.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    bool contains(const std::string& text) const { return count(text) > 0; }
    std::vector<std::string> rows() const
    {
        flushDeferredTraceRows();
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_rows;
    }
    // The position of the first row at or after `from` that contains the text; -1 when none does.
    int find(const std::string& text, int from = 0) const
    {
        flushDeferredTraceRows();
        std::lock_guard<std::mutex> guard(m_mutex);
        for (std::size_t i = from < 0 ? 0 : static_cast<std::size_t>(from); i < m_rows.size(); ++i)
            if (m_rows[i].find(text) != std::string::npos)
                return static_cast<int>(i);
        return -1;
    }
    void clear()
    {
        flushDeferredTraceRows();
        std::lock_guard<std::mutex> guard(m_mutex);
        m_rows.clear();
    }

protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& message) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_rows.push_back(message.ToStdString());
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_rows;
    wxLog* m_pPrevious = nullptr;
    wxLogLevel m_previousLevel = 0;
    bool m_wasOn = false;
};

