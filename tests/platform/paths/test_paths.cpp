#include "ovxMessage.h"
#include "ovxPaths.h"
#include "ovxPlatformPaths.h"

#include "ovxFilesTestSupport.h"

#include <gtest/gtest.h>

#include <wx/stdpaths.h>

#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

using ovxtest::ScratchDir;

namespace
{
const char* const kProduct = "Sonderix Gen 3.N";
const char* const kMaker = "Velkor Electronics";

std::string utf8(const wxString& s)
{
    return std::string(s.utf8_str());
}

std::string realPath(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    std::string out = real ? real : "";
    std::free(real);
    return out;
}
} // namespace

TEST(ProgramDir, IsTheFolderOfTheRunningExecutable)
{
    const std::string exe = realPath("/proc/self/exe");
    EXPECT_EQ(utf8(ovxPlatformModuleFile()), exe);
    const std::string folder = exe.substr(0, exe.find_last_of('/'));
    EXPECT_EQ(utf8(ovxGetProgramDir()), folder);
    EXPECT_EQ(utf8(g_programDir), folder);
    EXPECT_EQ(utf8(ovxMakeProgramPath("data/")), folder + "/data");
}

TEST(ProgramDir, InsideALibraryIsTheLibraryNotTheHost)
{
    void* library = ::dlopen(OVX_PATHS_PROBE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    using Probe = const char* (*)();
    auto probe = reinterpret_cast<Probe>(::dlsym(library, "ovxProbeModuleFile"));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(std::string(probe()), realPath(OVX_PATHS_PROBE));
    ::dlclose(library);
}

TEST(Paths, StripFileName)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/sonderix/skins/knob.png", "/opt/sonderix/skins"},
        {"C:\\Program Files/Velkor\\app.exe", "C:\\Program Files/Velkor"},   // the last of either kind
        {"a/b\\c", "a/b"},
        {"name", ""},
        {"/opt/sonderix/", "/opt/sonderix"},   // only the trailing separator goes
        {"/", ""},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
    {
        wxString path = in;
        ovxStripFileName(path);
        EXPECT_EQ(utf8(path), out) << in;
    }
}

TEST(Paths, JoinsOverTheInstallationFolder)
{
    struct Case
    {
        const char* dir;
        const char* relative;
        const char* joined;
    };
    const Case cases[] = {
        {"/opt/sx", "", "/opt/sx"},
        {"/opt/sx/", "", "/opt/sx"},                 // recorded with a trailing separator
        {"/opt/sx\\", "", "/opt/sx"},
        {"/opt/sx", "options.ini", "/opt/sx/options.ini"},
        {"/opt/sx", "/options.ini", "/opt/sx/options.ini"},
        {"/opt/sx", "\\options.ini", "/opt/sx\\options.ini"},
        {"/opt/sx", "skins/", "/opt/sx/skins"},
        {"/opt/sx/", "options.ini", "/opt/sx//options.ini"},   // only a trailing separator of the result goes
        {"/opt/sx\\", "banks", "/opt/sx\\/banks"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dir << " + " << c.relative);
        g_installationDir = c.dir;
        g_installationPath = "before";
        EXPECT_EQ(utf8(ovxMakeInstallationPath(c.relative)), c.joined);
        EXPECT_EQ(utf8(g_installationPath), c.joined);
        EXPECT_EQ(utf8(ovxJoinPath(c.dir, c.relative)), c.joined);
    }

    g_installationDir.clear();
    g_installationPath = "kept";
    EXPECT_EQ(ovxMakeInstallationPath("options.ini"), "");
    EXPECT_EQ(utf8(g_installationPath), "kept");

    g_programDir = "/usr/lib/sonderix";
    EXPECT_EQ(utf8(ovxMakeProgramPath("data")), "/usr/lib/sonderix/data");
    EXPECT_EQ(utf8(g_installationPath), "kept");
    g_programDir.clear();
    EXPECT_EQ(ovxMakeProgramPath("data"), "");
}

TEST(Paths, UserDataDir)
{
    wxString base = wxStandardPaths::Get().GetUserConfigDir();
    if (!base.EndsWith("/"))
        base += "/";
    EXPECT_EQ(ovxGetUserDataDir("Sonderix"), base + "Sonderix");
    EXPECT_EQ(ovxGetUserDataDir("Sonderix/Presets/"), base + "Sonderix/Presets");
    EXPECT_EQ(g_userDataDir, base + "Sonderix/Presets");
}

// Lookup order of the installation folder, with a scratch home (for the per-user configuration),
// a scratch program folder (for the data folder beside it) and a recording message box.
class InstallationDir : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* home = std::getenv("HOME");
        m_oldHome = home ? home : "";
        reset();
    }
    void TearDown() override
    {
        ::unsetenv(OVX_INSTALLATION_DIR_ENV);
        ::setenv("HOME", m_oldHome.c_str(), 1);
        g_programDir.clear();
        g_installationDir.clear();
    }
    // A clean start: no variable, no configuration, no data folder.
    void reset()
    {
        std::filesystem::remove_all(m_root.path("prog/data"));
        for (const auto& entry : std::filesystem::directory_iterator(m_home.path()))
            std::filesystem::remove_all(entry.path());
        ::setenv("HOME", m_home.path().c_str(), 1);
        ::unsetenv(OVX_INSTALLATION_DIR_ENV);
        ::mkdir(m_root.path("env").c_str(), 0755);
        ::mkdir(m_root.path("config").c_str(), 0755);
        ::mkdir(m_root.path("prog").c_str(), 0755);
        g_programDir = m_root.path("prog");
        g_installationDir.clear();
        g_installationPath.clear();
    }

    ScratchDir m_home;
    ScratchDir m_root;
    std::string m_oldHome;
    ovxRecordingResponder m_boxes;
};

TEST_F(InstallationDir, LookupOrder)
{
    struct Case
    {
        const char* what;
        const char* env;      // relative to the scratch root; null: unset
        const char* config;   // recorded value, relative to the scratch root; null: none
        bool dataFolder;      // prog/data exists
        const char* expected; // relative to the scratch root; "" : empty
        bool message;
    };
    const Case cases[] = {
        {"environment first", "env", "config", true, "env", false},
        {"then the configuration", nullptr, "config", true, "config", false},
        {"an environment folder that is missing falls through", "gone", "config", true, "config", false},
        {"then the data folder beside the program", nullptr, "gone", true, "prog/data", false},
        {"a recorded trailing separator is kept", nullptr, "config/", false, "config/", false},
        {"nothing at all", nullptr, nullptr, false, "", true},
        {"a missing folder is named in the message", "gone", nullptr, false, "gone", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        reset();
        m_boxes.clear();
        auto rooted = [&](const char* rel) { return m_root.path(rel); };
        if (c.env)
            ::setenv(OVX_INSTALLATION_DIR_ENV, rooted(c.env).c_str(), 1);
        if (c.config)
        {
            ASSERT_TRUE(ovxPlatformRecordInstallationDir(kProduct, kMaker, rooted(c.config)));
        }
        if (c.dataFolder)
            ::mkdir(m_root.path("prog/data").c_str(), 0755);

        const std::string expected = *c.expected ? rooted(c.expected) : "";
        EXPECT_EQ(utf8(ovxGetInstallationDir(kProduct, kMaker)), expected);
        EXPECT_EQ(utf8(g_installationDir), expected);
        EXPECT_EQ(utf8(g_installationKey), "SOFTWARE\\Velkor Electronics\\Sonderix Gen 3.N");
        ASSERT_EQ(m_boxes.count(), c.message ? 1u : 0u);
        if (c.message)
        {
            const auto box = m_boxes.boxes().at(0);
            EXPECT_EQ(box.flags, 0x204);
            EXPECT_EQ(box.text, "Could not find directory \"" + expected + "\"\nSonderix Gen 3.N may not be installed properly.");
        }
        if (!expected.empty() && c.dataFolder)
        {
            EXPECT_EQ(utf8(ovxMakeInstallationPath("")), expected);
        }
    }
}

TEST_F(InstallationDir, ReadingTheConfigurationCreatesNoFile)
{
    EXPECT_EQ(ovxPlatformInstallationDirFromConfig(kProduct, kMaker), "");
    EXPECT_TRUE(m_home.entries().empty());
    ASSERT_TRUE(ovxPlatformRecordInstallationDir(kProduct, kMaker, "/opt/$HOME/sx"));
    EXPECT_FALSE(m_home.entries().empty());
    EXPECT_EQ(ovxPlatformInstallationDirFromConfig(kProduct, kMaker), "/opt/$HOME/sx") << "taken as written";
    EXPECT_EQ(ovxPlatformInstallationDirFromConfig("Another Product", kMaker), "");
}

TEST_F(InstallationDir, TrailingSeparatorGoesFromTheInstallationPath)
{
    ASSERT_TRUE(ovxPlatformRecordInstallationDir(kProduct, kMaker, m_root.path("config") + "/"));
    ovxGetInstallationDir(kProduct, kMaker);
    EXPECT_EQ(utf8(ovxMakeInstallationPath("")), m_root.path("config"));
    EXPECT_EQ(utf8(g_installationPath), m_root.path("config"));
    EXPECT_EQ(utf8(ovxMakeInstallationPath("options.ini")), m_root.path("config") + "//options.ini");
    EXPECT_EQ(m_boxes.count(), 0u);
}

TEST_F(InstallationDir, WithNothingRecordedTheBuildsDataFolderIsFound)
{
    // The build lays out <build>/bin/data beside the executables, as an installation does.
    g_programDir.clear();
    const std::string exe = realPath("/proc/self/exe");
    const std::string data = exe.substr(0, exe.find_last_of('/')) + "/data";
    ASSERT_TRUE(std::filesystem::is_directory(data));
    EXPECT_EQ(utf8(ovxGetInstallationDir(kProduct, kMaker)), data);
    EXPECT_EQ(utf8(ovxMakeInstallationPath("options.ini")), data + "/options.ini");
    EXPECT_EQ(m_boxes.count(), 0u);
}
