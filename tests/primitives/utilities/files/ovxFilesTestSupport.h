#pragma once
// Scratch folders, byte-exact file helpers and a wxLog that records what is logged and traced.

#include "ovxTrace.h"

#include <gtest/gtest.h>

#include <wx/init.h>
#include <wx/log.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace ovxtest
{
// wxWidgets initialised for the whole test program, as the host and the plug-in have it.
class WxEnvironment : public testing::Environment
{
public:
    void SetUp() override { m_init = std::make_unique<wxInitializer>(); }
    void TearDown() override { m_init.reset(); }

private:
    std::unique_ptr<wxInitializer> m_init;
};
inline testing::Environment* const g_wxEnvironment = testing::AddGlobalTestEnvironment(new WxEnvironment);

// A fresh folder under the test scratch area, removed with everything in it at the end.
class ScratchDir
{
public:
    ScratchDir()
    {
        const char* base = std::getenv("SONDERIX_TEST_TMP");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/ovxfiles.XXXXXX";
        std::filesystem::create_directories(std::filesystem::path(pattern).parent_path());
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::string path(const std::string& name = std::string()) const
    {
        return name.empty() ? m_path : m_path + "/" + name;
    }
    // Names in the folder, so a test can see that no temporary file was left behind.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_path))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string m_path;
};

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Installs itself as the active log target with tracing on and every level let through; records
// each text (wxLogError texts and trace rows alike). Restores the previous state when destroyed.
class LogCapture : public wxLog
{
public:
    LogCapture()
    {
        m_previous = wxLog::SetActiveTarget(this);
        m_previousLevel = wxLog::GetLogLevel();
        wxLog::SetLogLevel(~wxLogLevel(0));
        setTraceActive(true);
    }
    ~LogCapture() override
    {
        setTraceActive(false);
        wxLog::SetLogLevel(m_previousLevel);
        wxLog::SetActiveTarget(m_previous);
    }
    bool contains(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& line : m_lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(std::string(msg.utf8_str()));
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    wxLog* m_previous = nullptr;
    wxLogLevel m_previousLevel = wxLOG_Max;
};
} // namespace ovxtest
