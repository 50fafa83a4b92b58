// The test command keeps its promises: tools/test-env.sh, which tools/test.sh sources, stops the
// run when its Xvfb or its JACK server does not come up or does not answer, or when ardour does not
// run; every GUI test binary fails without a display when the run promised one, and the ardour
// tests fail without ardour when the run promised it, while run by hand without the promise each
// skips cleanly (no crash in a tear-down after the skip). And the run command installs and builds
// what the program needs, not what the tests and benchmarks need.

#include "ovxRunCommand.h"
#include "ovxTestPromises.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const std::string kEnvScript = std::string(OVX_TEST_SOURCE_DIR) + "/tools/test-env.sh";

// A folder of stand-in programs put first on the path.
class FakeTools
{
public:
    FakeTools()
    {
        char pattern[] = "/tmp/ovxfaketools.XXXXXX";
        m_dir = ::mkdtemp(pattern) ? pattern : "";
    }
    ~FakeTools()
    {
        std::error_code ec;
        if (!m_dir.empty())
            fs::remove_all(m_dir, ec);
    }
    void add(const std::string& name, const std::string& script)
    {
        const fs::path file = fs::path(m_dir) / name;
        std::ofstream(file) << "#!/bin/sh\n" << script << "\n";
        fs::permissions(file, fs::perms::owner_all);
    }
    std::string path() const { return m_dir + ":" + std::getenv("PATH"); }

private:
    std::string m_dir;
};

// Runs one function of the script in a fresh shell (and ends what it started); its exit status,
// with its standard error appended to *err.
int runEnv(const std::string& function, const std::string& environment, std::string* err)
{
    const std::string command = environment + " bash -c 'source \"$0\"; " + function +
                                " 2>&1; rc=$?; ovx_stop_test_env; exit $rc' " + kEnvScript;
    return ovxRunCommand(command, err);
}

// No JACK server a test run may have started answers these shells.
const std::string kNoJack = "JACK_DEFAULT_SERVER=ovx-absent-" + std::to_string(::getpid()) + " JACK_NO_START_SERVER=1";

TEST(TestEnvironment, StopsWhenXvfbDoesNotStart)
{
    FakeTools tools;
    tools.add("Xvfb", "exit 1");
    std::string out;
    EXPECT_NE(runEnv("ovx_start_display", "PATH='" + tools.path() + "'", &out), 0);
    EXPECT_NE(out.find("Xvfb did not start"), std::string::npos) << out;
}

TEST(TestEnvironment, StopsWhenTheDisplayDoesNotAnswer)
{
    // Tells a display number as Xvfb does, but serves nothing there.
    FakeTools tools;
    tools.add("Xvfb", "echo 977 >&3; exec sleep 30");
    std::string out;
    EXPECT_NE(runEnv("ovx_start_display", "PATH='" + tools.path() + "'", &out), 0);
    EXPECT_NE(out.find("display :977 does not answer"), std::string::npos) << out;
}

TEST(TestEnvironment, StopsWhenTheJackServerDoesNotAnswer)
{
    FakeTools tools;
    tools.add("jackd", "exit 1");
    std::string out;
    EXPECT_NE(runEnv("ovx_start_jack", kNoJack + " PATH='" + tools.path() + "'", &out), 0);
    EXPECT_NE(out.find("does not answer"), std::string::npos) << out;
}

TEST(TestEnvironment, StopsWhenArdourDoesNotRun)
{
    FakeTools tools;
    tools.add("ardour7-lua", "exit 1");
    std::string out;
    EXPECT_NE(runEnv("ovx_check_ardour", "PATH='" + tools.path() + "'", &out), 0);
    EXPECT_NE(out.find("ardour7-lua does not run"), std::string::npos) << out;
}

TEST(TestEnvironment, StopsWhenSoxDoesNotRun)
{
    FakeTools tools;
    tools.add("sox", "exit 1");
    std::string out;
    EXPECT_NE(runEnv("ovx_check_sox", "PATH='" + tools.path() + "'", &out), 0);
    EXPECT_NE(out.find("sox does not run"), std::string::npos) << out;
    EXPECT_EQ(runEnv("ovx_check_sox", "", &out), 0) << out;
}

TEST(TestEnvironment, FindsTheInstalledArdour)
{
    std::string out;
    EXPECT_EQ(runEnv("ovx_check_ardour", "", &out), 0) << out;
}

TEST(TestEnvironment, StartsARealDisplayAndJackServerThatAnswer)
{
    std::string out;
    EXPECT_EQ(runEnv("ovx_start_display && xdotool getdisplaygeometry", "", &out), 0) << out;
    EXPECT_NE(out.find("1600 1200"), std::string::npos) << out;
    out.clear();
    EXPECT_EQ(runEnv("ovx_start_jack && JACK_NO_START_SERVER=1 jack_lsp", kNoJack, &out), 0) << out;
    EXPECT_NE(out.find("system:playback_1"), std::string::npos) << out;
}

// An X server resets itself whenever its last client leaves, and a program that connects during
// the reset loses its connection: with test programs coming and going, a few toolkit starts in
// thousands failed that way. The test display must never reset; a reset would clear the property
// that a client which then left set on the root window.
TEST(TestEnvironment, TheDisplayKeepsItsStateWhenItsLastClientLeaves)
{
    std::string out;
    EXPECT_EQ(runEnv("ovx_start_display && xprop -root -f OVX_KEPT 8s -set OVX_KEPT kept && sleep 0.3 && "
                     "xprop -root OVX_KEPT",
                     "", &out),
              0)
        << out;
    EXPECT_NE(out.find("OVX_KEPT(STRING) = \"kept\""), std::string::npos) << out;
}

// ---- what each command installs and builds ----

namespace
{
std::vector<std::string> packageSet(const std::string& name)
{
    std::string out;
    EXPECT_EQ(ovxRunCommand("bash '" + std::string(OVX_TEST_SOURCE_DIR) + "/tools/setup.sh' --list " + name, &out), 0);
    std::vector<std::string> packages;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            packages.push_back(line);
    return packages;
}

bool holds(const std::vector<std::string>& set, const std::string& package)
{
    return std::find(set.begin(), set.end(), package) != set.end();
}

// Runs one of the tools/ scripts with the stand-ins first on the path and the build folder given;
// its exit status, with its output appended to *out.
int runScript(const FakeTools& tools, const std::string& build, const std::string& script, std::string* out)
{
    return ovxRunCommand("PATH='" + tools.path() + "' OVX_BUILD_DIR='" + build + "' bash '" +
                             std::string(OVX_TEST_SOURCE_DIR) + "/tools/" + script + " 2>&1",
                         out);
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

TEST(Setup, TheProgramsSetHoldsWhatItNeedsAndNoneOfTheTestsTools)
{
    const std::vector<std::string> program = packageSet("program"), all = packageSet("all");
    for (const std::string& p : program)
        EXPECT_TRUE(holds(all, p)) << p << " is in the program's set only";
    for (const char* needed : {"cmake", "ninja-build", "libwxgtk3.2-dev", "portaudio19-dev", "libportmidi-dev",
                               "libjack-jackd2-dev", "libcairo2-dev", "fonts-dejavu-core", "jackd2"})
        EXPECT_TRUE(holds(program, needed)) << needed;
    for (const char* testsOnly : {"libgtest-dev", "libbenchmark-dev", "libfftw3-dev", "xvfb", "xdotool", "sox",
                                  "ardour", "zam-plugins", "dragonfly-reverb-vst", "clang", "guitarix-lv2"})
    {
        EXPECT_FALSE(holds(program, testsOnly)) << testsOnly;
        EXPECT_TRUE(holds(all, testsOnly)) << testsOnly;
    }
    std::string err;
    EXPECT_EQ(ovxRunCommand("bash '" + std::string(OVX_TEST_SOURCE_DIR) + "/tools/setup.sh' --list tests 2>&1", &err), 2)
        << err;
}

// tools/run.sh on a machine without the test packages: it asks only for the program's packages and
// configures without the tests and benchmarks, then builds the program's target and starts it;
// the build for the tests configures them in. (cmake, the package query and the program are
// stand-ins that write down how they were called.)
TEST(Setup, TheRunCommandBuildsTheProgramWithoutTheTests)
{
    FakeTools tools;
    char pattern[] = "/tmp/ovxrunbuild.XXXXXX";
    const std::string build = ::mkdtemp(pattern) ? pattern : "";
    ASSERT_FALSE(build.empty());
    fs::create_directories(fs::path(build) / "bin");
    const std::string calls = build + "/calls";
    tools.add("cmake", "echo \"cmake $*\" >> '" + calls + "'");
    // Everything is installed but GoogleTest.
    tools.add("dpkg-query", "for a; do last=$a; done; [ \"$last\" = libgtest-dev ] && exit 1; echo 'install ok installed'");
    const fs::path host = fs::path(build) / "bin" / "SonderixHost";
    std::ofstream(host) << "#!/bin/sh\necho \"SonderixHost $*\" >> '" << calls << "'\n";
    fs::permissions(host, fs::perms::owner_all);
    std::string out;
    EXPECT_EQ(runScript(tools, build, "run.sh' --probe", &out), 0) << out;
    const std::string run = readAll(calls);
    EXPECT_NE(run.find("-DOVX_BUILD_TESTS=OFF -DOVX_BUILD_BENCH=OFF"), std::string::npos) << run;
    EXPECT_NE(run.find("--target ovx_host"), std::string::npos) << run;
    EXPECT_NE(run.find("SonderixHost --probe"), std::string::npos) << run;
    EXPECT_EQ(out.find("setup: installing"), std::string::npos) << "the program's packages are all there: " << out;

    // The tests' build asks for everything (GoogleTest is installed, through a stand-in apt-get)
    // and turns the tests and benchmarks on.
    fs::remove(calls);
    tools.add("id", "echo 0");
    tools.add("debconf-set-selections", "cat >/dev/null");
    tools.add("apt-get", "echo \"apt-get $*\" >> '" + calls + "'");
    out.clear();
    EXPECT_EQ(runScript(tools, build, "build.sh'", &out), 0) << out;
    const std::string all = readAll(calls);
    EXPECT_NE(all.find("apt-get install -y -q --no-install-recommends libgtest-dev"), std::string::npos) << all;
    EXPECT_NE(all.find("-DOVX_BUILD_TESTS=ON -DOVX_BUILD_BENCH=ON"), std::string::npos) << all;
    fs::remove_all(build);
}

TEST(TestPromises, AreWordsOfTheVariable)
{
    ::setenv("OVX_TEST_PROMISES", "display jack ardour", 1);
    EXPECT_TRUE(ovxTestPromised("display"));
    EXPECT_TRUE(ovxTestPromised("jack"));
    EXPECT_TRUE(ovxTestPromised("ardour"));
    ::setenv("OVX_TEST_PROMISES", "jackd,displays", 1);
    EXPECT_FALSE(ovxTestPromised("display"));
    EXPECT_FALSE(ovxTestPromised("jack"));
    ::unsetenv("OVX_TEST_PROMISES");
    EXPECT_FALSE(ovxTestPromised("display"));
}

std::vector<std::string> guiTests()
{
    std::vector<std::string> names;
    std::stringstream list(OVX_GUI_TESTS);
    for (std::string name; std::getline(list, name, ',');)
        if (!name.empty())
            names.push_back(name);
    return names;
}

class GuiSuiteWithoutDisplay : public ::testing::TestWithParam<std::string>
{
protected:
    // The binary with no display and no JACK server; its exit status, its output appended to *out.
    static int run(const std::string& promises, std::string* out)
    {
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + kNoJack + " OVX_TEST_PROMISES='" +
                                    promises + "' timeout 300 " + OVX_TEST_BIN_DIR + "/" + GetParam() +
                                    " --gtest_brief=1 2>&1";
        return ovxRunCommand(command, out);
    }
};

TEST_P(GuiSuiteWithoutDisplay, FailsWhereADisplayWasPromised)
{
    std::string out;
    const int status = run("display", &out);
    EXPECT_EQ(status, 1) << out.substr(0, 4000);
    EXPECT_NE(out.find("though the test command promised \"display\""), std::string::npos) << out.substr(0, 4000);
}

TEST_P(GuiSuiteWithoutDisplay, SkipsCleanlyByHand)
{
    std::string out;
    EXPECT_EQ(run("", &out), 0) << out.substr(0, 4000);
}

#ifdef OVX_ARDOUR_TEST
// The plug-in's host tests with a path on which no ardour is found.
int runArdourTestWithoutArdour(const std::string& promises, std::string* out)
{
    FakeTools nothing;
    const std::string command = "env PATH='" + nothing.path().substr(0, nothing.path().find(':')) +
                                "' OVX_TEST_PROMISES='" + promises + "' " + OVX_TEST_BIN_DIR + "/" OVX_ARDOUR_TEST
                                " --gtest_brief=1 2>&1";
    return ovxRunCommand(command, out);
}

TEST(ArdourTestWithoutArdour, FailsWhereArdourWasPromised)
{
    std::string out;
    EXPECT_EQ(runArdourTestWithoutArdour("display jack ardour", &out), 1) << out.substr(0, 4000);
    EXPECT_NE(out.find("though the test command promised \"ardour\""), std::string::npos) << out.substr(0, 4000);
}

TEST(ArdourTestWithoutArdour, SkipsCleanlyByHand)
{
    std::string out;
    EXPECT_EQ(runArdourTestWithoutArdour("", &out), 0) << out.substr(0, 4000);
}
#endif

INSTANTIATE_TEST_SUITE_P(EveryGuiTest, GuiSuiteWithoutDisplay, ::testing::ValuesIn(guiTests()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
}  // namespace
