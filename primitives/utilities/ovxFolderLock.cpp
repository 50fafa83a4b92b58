#include "ovxFolderLock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

ovxFolderLock::ovxFolderLock(const wxString& folder, int waitMs)
{
    const wxCharBuffer native = folder.fn_str();
    if (folder.empty() || !native.data())
        return;
    m_iFd = ::open(native.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_iFd < 0)
        return;
    // A lock of the open file, not of the process: two holders in one process keep apart as well.
    for (int waited = 0; waited < waitMs; waited += 2)
    {
        if (::flock(m_iFd, LOCK_EX | LOCK_NB) == 0)
        {
            m_bHeld = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        ::usleep(2000);
    }
}

ovxFolderLock::~ovxFolderLock()
{
    if (m_iFd >= 0)
        ::close(m_iFd);   // gives the lock back
}
