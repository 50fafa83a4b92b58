#include "ovxLatin1FileNames.h"
#include "ovxMessage.h"
#include "ovxPaths.h"
#include "ovxPlatformPaths.h"

#include "ovxFilesTestSupport.h"
#include "ovxGuideSource.h"

#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/stdpaths.h>

#include <barrier>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <dlfcn.h>
#include <sys/stat.h>
#include <thread>
#include <vector>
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
// a scratch program folder (for the data folder beside it), a scratch per-user data folder and a
// recording message box.
class InstallationDir : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* home = std::getenv("HOME");
        m_oldHome = home ? home : "";
        const char* xdg = std::getenv("XDG_DATA_HOME");
        m_bHadXdg = xdg != nullptr;
        m_oldXdg = xdg ? xdg : "";
        reset();
    }
    void TearDown() override
    {
        ::unsetenv(OVX_INSTALLATION_DIR_ENV);
        ::setenv("HOME", m_oldHome.c_str(), 1);
        if (m_bHadXdg)
            ::setenv("XDG_DATA_HOME", m_oldXdg.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        g_programDir.clear();
        g_installationDir.clear();
    }
    // A clean start: no variable, no configuration, no data folder, an empty per-user base.
    void reset()
    {
        for (const char* folder : {"prog/data", "xdg"})
            std::filesystem::remove_all(m_root.path(folder));
        for (const auto& entry : std::filesystem::directory_iterator(m_home.path()))
            std::filesystem::remove_all(entry.path());
        ::setenv("HOME", m_home.path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_root.path("xdg").c_str(), 1);
        ::unsetenv(OVX_INSTALLATION_DIR_ENV);
        ::mkdir(m_root.path("env").c_str(), 0755);
        ::mkdir(m_root.path("config").c_str(), 0755);
        ::mkdir(m_root.path("prog").c_str(), 0755);
        ::mkdir(m_root.path("xdg").c_str(), 0755);
        g_programDir = m_root.path("prog");
        g_installationDir.clear();
        g_installationPath.clear();
    }
    // A plain file where a folder would have to be: nobody, not even root, can create it.
    void block(const std::string& relative)
    {
        std::ofstream(m_root.path(relative)) << "in the way";
    }
    std::string perUser() const { return m_root.path("xdg/Velkor Electronics/Sonderix Gen 3.N"); }

    ScratchDir m_home;
    ScratchDir m_root;
    std::string m_oldHome;
    std::string m_oldXdg;
    bool m_bHadXdg = false;
    ovxRecordingResponder m_boxes;
};

TEST_F(InstallationDir, LookupOrder)
{
    struct Case
    {
        const char* what;
        const char* env;       // relative to the scratch root; null: unset
        const char* config;    // recorded value, relative to the scratch root; null: none
        bool dataFolder;       // prog/data exists
        const char* blocked;   // a file stands where this folder would be created; null: none
        const char* expected;  // relative to the scratch root; "" : none; "*": the per-user folder
        const char* message;   // the box's text with {env}, {used} and {tried} filled in; null: no box
    };
    const char* const kEnvReport = "SONDERIX_INSTALLATION_DIR names \"{env}\", which is not an existing folder.";
    const std::string envAndUsed = std::string(kEnvReport) + "\nUsing the data folder \"{used}\".";
    const std::string triedAndUsed = "Could not create the data folder \"{tried}\".\nUsing the data folder \"{used}\".";
    const std::string nothing = "Could not create the data folder \"{tried}\".\nCould not create the data folder \"{user}\".\n"
                                "Sonderix Gen 3.N runs without a data folder: settings, snapshot and log are not kept.";
    const Case cases[] = {
        {"environment first", "env", "config", true, nullptr, "env", nullptr},
        {"then the configuration", nullptr, "config", true, nullptr, "config", nullptr},
        {"an environment folder that is missing is reported", "gone", "config", true, nullptr, "config",
         envAndUsed.c_str()},
        {"then the data folder beside the program", nullptr, "gone", true, nullptr, "prog/data", nullptr},
        {"a recorded trailing separator is kept", nullptr, "config/", false, nullptr, "config/", nullptr},
        {"a missing default folder is created", nullptr, nullptr, false, nullptr, "prog/data", nullptr},
        {"a missing environment folder is named with the one in use", "gone", nullptr, false, nullptr, "prog/data",
         envAndUsed.c_str()},
        {"a default that cannot be created gives the per-user folder", nullptr, nullptr, false, "prog/data", "*",
         triedAndUsed.c_str()},
        {"nothing can be created", nullptr, nullptr, false, "prog/data", "", nothing.c_str()},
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
        if (c.blocked)
            block(c.blocked);
        const bool none = std::string(c.expected).empty();
        if (none)
            block("xdg/Velkor Electronics");

        const std::string expected = none ? "" : std::string(c.expected) == "*" ? perUser() : rooted(c.expected);
        EXPECT_EQ(utf8(ovxGetInstallationDir(kProduct, kMaker)), expected);
        EXPECT_EQ(utf8(g_installationDir), expected);
        EXPECT_EQ(utf8(g_installationKey), "SOFTWARE\\Velkor Electronics\\Sonderix Gen 3.N");
        if (!expected.empty())
        {
            EXPECT_TRUE(std::filesystem::is_directory(expected)) << "the folder in use exists";
        }
        EXPECT_EQ(std::filesystem::exists(perUser()), std::string(c.expected) == "*")
            << "the per-user folder is made only when the default cannot be";
        ASSERT_EQ(m_boxes.count(), c.message ? 1u : 0u);
        if (c.message)
        {
            std::string text = c.message;
            auto fill = [&text](const std::string& key, const std::string& value) {
                for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key))
                    text.replace(at, key.size(), value);
            };
            fill("{env}", c.env ? rooted(c.env) : "");
            fill("{used}", expected);
            fill("{tried}", rooted("prog/data"));
            fill("{user}", perUser());
            const auto box = m_boxes.boxes().at(0);
            EXPECT_EQ(box.flags, 0x104);
            EXPECT_EQ(box.text, text);
        }
        if (!expected.empty() && c.dataFolder)
        {
            EXPECT_EQ(utf8(ovxMakeInstallationPath("")), expected);
        }
    }
}

TEST_F(InstallationDir, PerUserFolderFollowsXdgDataHome)
{
    EXPECT_EQ(utf8(ovxPerUserDataFolder(kProduct, kMaker)), perUser());
    ::setenv("XDG_DATA_HOME", "relative/share", 1);   // not absolute: ignored
    EXPECT_EQ(utf8(ovxPerUserDataFolder(kProduct, kMaker)),
              m_home.path(".local/share/Velkor Electronics/Sonderix Gen 3.N"));
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(utf8(ovxPerUserDataFolder(kProduct, kMaker)),
              m_home.path(".local/share/Velkor Electronics/Sonderix Gen 3.N"));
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

// The first instances of a plug-in made on several host threads at once each start the folders:
// each finds the data folder the environment names, and none meets a text another one is writing.
TEST_F(InstallationDir, StartedOnSeveralThreadsAtOnceEveryThreadFindsTheDataFolder)
{
    ::setenv(OVX_INSTALLATION_DIR_ENV, m_root.path("env").c_str(), 1);
    constexpr int kThreads = 8;
    int wrong = 0;
    for (int round = 0; round < 300; ++round)
    {
        // As in a process that has not started them yet.
        g_programDir.clear();
        g_installationKey.clear();
        g_installationDir.clear();
        g_installationPath.clear();
        std::barrier start(kThreads);
        std::vector<std::string> found(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                found[static_cast<std::size_t>(i)] = utf8(ovxSetUpDataFolder(kProduct, kMaker));
            });
        for (std::thread& thread : threads)
            thread.join();
        for (const std::string& folder : found)
            wrong += folder != m_root.path("env");
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(utf8(g_installationPath), m_root.path("env"));
    EXPECT_EQ(m_boxes.count(), 0u);
}

// The standalone host runs in the C locale whatever the user's is: a folder that the environment
// names with letters beyond ASCII (UTF-8 bytes, as a file name is) is still the folder it names.
TEST_F(InstallationDir, FoldersTheEnvironmentNamesBeyondAsciiAreTakenInTheCLocale)
{
    ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
    const std::string named = m_root.path("env/J\xC3\xBCrgen");
    ::mkdir(named.c_str(), 0755);
    ::setenv(OVX_INSTALLATION_DIR_ENV, named.c_str(), 1);
    ::mkdir(m_root.path("prog/data").c_str(), 0755);
    EXPECT_EQ(utf8(ovxPlatformInstallationDirFromEnvironment()), named);
    EXPECT_EQ(utf8(ovxGetInstallationDir(kProduct, kMaker)), named);
    EXPECT_EQ(m_boxes.count(), 0u);

    // The per-user folder under a base the environment names so, where the default cannot be made.
    reset();
    const std::string base = m_root.path("xdg/Mus\xC3\xA9" "e");
    ::setenv("XDG_DATA_HOME", base.c_str(), 1);
    block("prog/data");
    const std::string perUserThere = base + "/Velkor Electronics/Sonderix Gen 3.N";
    EXPECT_EQ(utf8(ovxPerUserDataFolder(kProduct, kMaker)), perUserThere);
    EXPECT_EQ(utf8(ovxGetInstallationDir(kProduct, kMaker)), perUserThere);
    EXPECT_TRUE(std::filesystem::is_directory(perUserThere));
    EXPECT_EQ(m_boxes.count(), 1u) << "the default that could not be made is told";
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

TEST_F(InstallationDir, AnotherDataFolderIsGivenTheFactoryContentItLacksAndKeepsTheUsersOwn)
{
    // The factory content beside the program.
    const std::string factory = m_root.path("prog/data");
    for (const char* folder : {"prog/data", "prog/data/skins", "prog/data/impulses", "prog/data/reverbs"})
        ::mkdir(m_root.path(folder).c_str(), 0755);
    std::ofstream(factory + "/skins/SonderixGen3.xrc") << "factory skin";
    std::ofstream(factory + "/impulses/room.wav") << "factory impulse";
    std::ofstream(factory + "/reverbs/hall.wav") << "factory reverb";
    std::ofstream(factory + "/userguide.pdf") << "factory guide";
    std::ofstream(factory + "/options.ini") << "the program's own options are no factory content";
    // The user's folder: impulses of their own, a guide of their own.
    const std::string data = m_root.path("env");
    ::mkdir((data + "/impulses").c_str(), 0755);
    std::ofstream(data + "/impulses/mine.wav") << "the user's impulse";
    std::ofstream(data + "/userguide.pdf") << "the user's guide";
    ::setenv(OVX_INSTALLATION_DIR_ENV, data.c_str(), 1);

    EXPECT_EQ(utf8(ovxGetInstallationDir(kProduct, kMaker)), data);
    auto read = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(data + "/skins/SonderixGen3.xrc"), "factory skin");
    EXPECT_EQ(read(data + "/reverbs/hall.wav"), "factory reverb");
    EXPECT_EQ(read(data + "/impulses/mine.wav"), "the user's impulse");
    EXPECT_FALSE(std::filesystem::exists(data + "/impulses/room.wav")) << "a folder the user has stays the user's";
    EXPECT_EQ(read(data + "/userguide.pdf"), "the user's guide");
    EXPECT_FALSE(std::filesystem::exists(data + "/options.ini"));
    for (const auto& entry : std::filesystem::directory_iterator(data))
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
    EXPECT_EQ(m_boxes.count(), 0u);
    // Once there, nothing is copied again; the folder beside the program is never given to itself.
    EXPECT_TRUE(ovxProvideFactoryContent(data, factory).empty());
    EXPECT_TRUE(ovxProvideFactoryContent(factory, factory).empty());
    EXPECT_TRUE(ovxProvideFactoryContent(data, m_root.path("nowhere")).empty());
}

// Where the user's locale keeps file names in an 8-bit encoding, a data folder named with letters
// beyond ASCII (under a home folder "J\xC3\xBCrgen") is the bytes of that encoding on disk: the
// factory content is copied into it as into any other.
TEST_F(InstallationDir, AFolderNamedInLatin1IsGivenTheFactoryContentWhereTheLocaleKeepsFileNamesSo)
{
    ovxLatin1FileNames latin1;
    const std::string factory = m_root.path("prog/data");
    for (const char* folder : {"prog/data", "prog/data/skins", "prog/data/banks"})
        ::mkdir(m_root.path(folder).c_str(), 0755);
    std::ofstream(factory + "/skins/SonderixGen3.xrc") << "factory skin";
    std::ofstream(factory + "/banks/0.bank") << "factory bank";
    const wxString data = wxString::FromUTF8(m_root.path("J\xC3\xBCrgen"));
    ASSERT_TRUE(wxFileName::Mkdir(data, wxS_DIR_DEFAULT));
    const std::string onDisk = m_root.path("J\xFCrgen");
    ASSERT_TRUE(std::filesystem::is_directory(onDisk)) << "the folder is named in Latin-1 on disk";

    const std::vector<wxString> copied = ovxProvideFactoryContent(data, wxString::FromUTF8(factory));
    EXPECT_EQ(copied, (std::vector<wxString>{"skins", "banks"}));
    auto read = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(onDisk + "/skins/SonderixGen3.xrc"), "factory skin");
    EXPECT_EQ(read(onDisk + "/banks/0.bank"), "factory bank");
    EXPECT_FALSE(std::filesystem::exists(m_root.path("J\xC3\xBCrgen"))) << "nothing made under the UTF-8 name";
    EXPECT_EQ(m_boxes.count(), 0u);
}

// The user guide's section on the data folder names every entry of the program's own content that
// another data folder is given, as the folder holds it.
TEST(FactoryContent, TheGuidesSectionOnTheDataFolderNamesEveryEntry)
{
    const std::string section = ovxGuideSection("## The data folder");
    ASSERT_FALSE(section.empty());
    ASSERT_FALSE(ovxFactoryContent().empty());
    for (const wxString& entry : ovxFactoryContent())
        EXPECT_NE(section.find("`" + std::string(entry.utf8_str()) + "`"), std::string::npos)
            << "the guide does not name " << entry;
}
