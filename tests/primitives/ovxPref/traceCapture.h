/*
 * Puts itself in place of the active wxLog target for as long as it lives, so that a test can
 * search the logged rows as UTF-8 text. Construction opens the log level fully and turns tracing
 * on; destruction puts the earlier target and level back. A lock guards the rows.
 */
#pragma once
// Collects the trace messages of a test in memory (a wxLog target that keeps the rows' text).

#include "ovxTrace.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>
#include <wx/log.h>

class TraceCapture : public wxLog
{
public:
    TraceCapture()
    {
        // SetActiveTarget() hands back the target it replaces, which must be kept for the
        // destructor to restore.
        m_pPrevious = wxLog::SetActiveTarget(this);
        m_uPreviousLevel = wxLog::GetLogLevel();
        wxLog::SetLogLevel(static_cast<wxLogLevel>(0xFFFFFFFFu));
        setTraceActive(true);
    }
    ~TraceCapture() override
    {
        setTraceActive(false);
        wxLog::SetLogLevel(m_uPreviousLevel);
        wxLog::SetActiveTarget(m_pPrevious);
    }

    // True when some row holds `text` (rows carry markup around the message).
    bool contains(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::any_of(m_rows.begin(), m_rows.end(),
                           [&](const std::string& row) { return row.find(text) != std::string::npos; });
    }
    std::size_t count(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<std::size_t>(std::count_if(m_rows.begin(), m_rows.end(), [&](const std::string& row) {
            return row.find(text) != std::string::npos;
        }));
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_rows.clear();
    }

protected:
    // Takes rows of every level here, because the wxLog version sends debug and trace messages
    // elsewhere and not to DoLogText().
    void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_rows.push_back(msg.utf8_string());
    }
    void DoLogText(const wxString& msg) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_rows.push_back(msg.utf8_string());
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_rows;
    wxLog* m_pPrevious = nullptr;
    wxLogLevel m_uPreviousLevel = 0;
};
