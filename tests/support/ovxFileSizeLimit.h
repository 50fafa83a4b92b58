// A disk that fills part way, for tests of what a failing write leaves behind: while the guard
// lives, no file of the process grows past the limit, and a write beyond it fails with EFBIG in
// place of ending the process. (Tests run as root, whom a read-only folder does not stop.)
#pragma once

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

class ovxFileSizeLimit
{
public:
    explicit ovxFileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        m_bArmed = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        m_bArmed = m_bArmed && ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~ovxFileSizeLimit()
    {
        if (m_bArmed)
            ::setrlimit(RLIMIT_FSIZE, &m_old);
        if (m_oldHandler != SIG_ERR)
            std::signal(SIGXFSZ, m_oldHandler);
    }
    ovxFileSizeLimit(const ovxFileSizeLimit&) = delete;
    ovxFileSizeLimit& operator=(const ovxFileSizeLimit&) = delete;

    // False when the limit could not be set: the test then proves nothing and must say so.
    bool armed() const { return m_bArmed; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_ERR;
    bool m_bArmed = false;
};

// The names in a folder, sorted: what a failed write must leave as it found it.
inline std::vector<std::string> ovxFolderNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
