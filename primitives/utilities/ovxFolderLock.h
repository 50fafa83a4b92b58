#pragma once
// An advisory lock on a folder, for files there that several processes read, change and write back
// whole (the banks, the hosted plug-in list and its search folders): a change holds it from its
// read to its write, so that the changes of all processes, and of this process's threads, come
// one after the other. A folder that cannot be opened (missing, or on a file system without
// locks) goes unlocked; so does one whose lock is not given within the wait (a process stopped
// while it held it). GUI or worker threads only: it may wait. Never held across an event loop: a
// second holder on the same thread would wait out the whole timeout.

#include <wx/string.h>

class ovxFolderLock
{
public:
    static constexpr int kWaitMs = 5000;

    explicit ovxFolderLock(const wxString& folder, int waitMs = kWaitMs);
    ~ovxFolderLock();
    ovxFolderLock(const ovxFolderLock&) = delete;
    ovxFolderLock& operator=(const ovxFolderLock&) = delete;

    bool held() const { return m_bHeld; }
    // The folder was opened but its lock was not given within the wait: the change goes on unlocked.
    bool timedOut() const { return m_iFd >= 0 && !m_bHeld; }

private:
    int m_iFd = -1;
    bool m_bHeld = false;
};
