#pragma once
// The HTML session log: a wxWidgets log target that appends every trace row to one file.

#include <ctime>
#include <string>
#include <wx/log.h>
#include <wx/string.h>

class ovxHTlog : public wxLog
{
public:
    // Keeps any old file of that name once, as "<name>.old.<ext>" (replacing an older one); while
    // tracing is on, writes the head and the facts block.
    // The creator switches tracing on first and makes the object the active log target.
    ovxHTlog(const wxString& title, const wxString& fileName);
    // Writes the foot while tracing is on.
    ~ovxHTlog() override;

    // Appends one row. Levels below 20 are wxWidgets' own messages and get a row built for them.
    // Any thread; takes the trace lock; a failed open drops the row without logging again.
    void DoLog(unsigned level, const char* text, time_t time);

    // Appends a row that trace() has built already (no second row around it). Trace lock held.
    void appendRow(const char* row);

    // Whether a session log was ever constructed in this process.
    static bool isLogCreated();

    const std::string& fileName() const { return m_fileName; }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;
    void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override;

private:
    void writeMessageRow(unsigned level, const char* text);

    std::string m_fileName;   // normalised, absolute, in the file system's encoding
    char m_thisText[32];      // "HTLog this: 0x%08x" of this object
};
