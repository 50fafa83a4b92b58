// The plug-in in a real host: Debian's ardour. Its scanner indexes SonderixVst.so; its Lua session
// tool, on the dummy audio backend and without a display, makes a session with a track, puts the
// plug-in on it, sets two parameters, runs audio and saves; a second run loads the session and
// reads the parameters back, and the plug-in's session log shows its state chunk taken back.

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
const char* const kLua = "/usr/bin/ardour7-lua";
const char* const kScanner = "/usr/lib/ardour7/ardour-vst-scanner";

std::string readFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Runs a command line, at most 50 s, without a display and away from any JACK server (the other
// audio tests' server must not meet ardour's JACK probe); its output and exit status.
struct Result
{
    std::string output;
    int status = -1;
};
Result run(const std::string& command)
{
    Result result;
    const std::string line = "env -u DISPLAY -u WAYLAND_DISPLAY JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=ovx-no-server-" +
                             std::to_string(::getpid()) + " timeout -k 5 50 " + command + " 2>&1";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe))
        result.output += buffer.data();
    result.status = ::pclose(pipe);
    return result;
}

struct ArdourHost : ::testing::Test
{
    void SetUp() override
    {
        if (::access(kLua, X_OK) != 0 || ::access(kScanner, X_OK) != 0)
            GTEST_SKIP() << "Debian's ardour package is not installed (" << kLua << ", " << kScanner << ")";
        std::string pattern = (fs::temp_directory_path() / "sonderix-ardour-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // A home of its own: the scan cache, the configuration (the dummy backend shown) and the
        // plug-in's data folder with its session log.
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "home/.config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root / "home/.cache").c_str(), 1);
        ::setenv("LXVST_PATH", OVX_VST_FOLDER, 1);
        ::setenv("VST_PATH", OVX_VST_FOLDER, 1);
        ::setenv("SONDERIX_INSTALLATION_DIR", (root / "data").c_str(), 1);
        writeFile(root / "home/.config/ardour7/config",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
                  "    <Option name=\"hide-dummy-backend\" value=\"0\"/>\n  </Config>\n</Ardour>\n");
        writeFile(root / "data/options.ini", "[options]\r\nlog=true\r\n");
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!root.empty())
            fs::remove_all(root, ignored);
    }
    std::string sessionLog() const { return readFile(root / "data/Session.htm"); }

    fs::path root;
};

const char* const kCreateSession = R"lua(
AudioEngine:set_backend("None (Dummy)", "", "")
assert(AudioEngine:start(false) == 0, "audio engine did not start")
assert(create_session("@ROOT@/session", "take", 48000), "no session")
local tracks = Session:new_audio_track(2, 2, nil, 1, "Guitar", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
local plugin = ARDOUR.LuaAPI.new_plugin(Session, "Sonderix Gen 3.N", ARDOUR.PluginType.LXVST, "")
assert(not plugin:isnil(), "plug-in not found")
assert(track:add_processor_by_index(plugin, 0, nil, true), "plug-in not added")
local insert = plugin:to_plugininsert()
print("PARAMETERS", insert:plugin(0):parameter_count())
print("NAME0", insert:plugin(0):parameter_label(0))
assert(ARDOUR.LuaAPI.set_processor_param(plugin, 0, 0.7))
assert(ARDOUR.LuaAPI.set_processor_param(plugin, 2, 0.25))
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(400000)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(100000)
assert(Session:save_state("", false, false, false, false, false) == 0, "not saved")
print("SAVED")
close_session()
)lua";

const char* const kLoadSession = R"lua(
AudioEngine:set_backend("None (Dummy)", "", "")
assert(AudioEngine:start(false) == 0, "audio engine did not start")
assert(load_session("@ROOT@/session", "take"), "session not loaded")
for route in Session:get_routes():iter() do
  local proc = route:nth_plugin(0)
  if not proc:isnil() then
    print("PLUGIN", route:name(), proc:name())
    print("VALUE0", ARDOUR.LuaAPI.get_processor_param(proc, 0, true))
    print("VALUE2", ARDOUR.LuaAPI.get_processor_param(proc, 2, true))
  end
end
ARDOUR.LuaAPI.usleep(200000)
close_session()
)lua";

std::string withRoot(std::string script, const fs::path& root)
{
    return std::regex_replace(script, std::regex("@ROOT@"), root.string());
}

double valueAfter(const std::string& output, const std::string& key)
{
    const std::regex pattern(key + "\\s+([-0-9.eE]+)");
    std::smatch match;
    return std::regex_search(output, match, pattern) ? std::stod(match[1]) : -1.0;
}
}  // namespace

TEST_F(ArdourHost, ScansRunsAndKeepsItsStateAcrossASessionReload)
{
    // The scanner loads the plug-in and indexes what it reports.
    const Result scan = run("env LD_LIBRARY_PATH=/usr/lib/ardour7 " + std::string(kScanner) + " -f " + OVX_VST_PLUGIN);
    ASSERT_EQ(scan.status, 0) << scan.output;
    EXPECT_NE(scan.output.find("Found Plugin"), std::string::npos) << scan.output;
    std::string index;
    for (const auto& entry : fs::recursive_directory_iterator(root / "home/.cache"))
        if (entry.path().extension() == ".v2i")
            index = readFile(entry.path());
    ASSERT_FALSE(index.empty()) << scan.output;
    for (const char* field : {"name=\"Sonderix Gen 3.N\"", "creator=\"Velkor Electronics\"", "id=\"842085431\"",
                              "n_inputs=\"2\"", "n_outputs=\"2\"", "can_process_replace=\"1\""})
        EXPECT_NE(index.find(field), std::string::npos) << field << "\n" << index;

    // A session with the plug-in on a track, two parameters set, audio run, saved.
    writeFile(root / "create.lua", withRoot(kCreateSession, root));
    const Result create = run(std::string(kLua) + " " + (root / "create.lua").string());
    ASSERT_NE(create.output.find("SAVED"), std::string::npos) << create.output;
    EXPECT_EQ(valueAfter(create.output, "PARAMETERS"), 37.0) << create.output;
    EXPECT_TRUE(std::regex_search(create.output, std::regex("NAME0\\s+Ped Gain"))) << create.output;
    const std::string firstLog = sessionLog();
    EXPECT_NE(firstLog.find("Our critical thread id is"), std::string::npos) << "no audio block reached the engine";
    std::smatch saved;
    ASSERT_TRUE(std::regex_search(firstLog, saved, std::regex("getChunk: Ok, ([0-9]+) bytes"))) << "no state saved";
    const std::string session = readFile(root / "session/take.ardour");
    EXPECT_NE(session.find("Sonderix Gen 3.N"), std::string::npos);
    EXPECT_NE(session.find("<chunk"), std::string::npos) << "the session holds no plug-in state";

    // The session loaded again: the parameters are back and the state chunk was taken.
    writeFile(root / "load.lua", withRoot(kLoadSession, root));
    const Result load = run(std::string(kLua) + " " + (root / "load.lua").string());
    ASSERT_TRUE(std::regex_search(load.output, std::regex("PLUGIN\\s+Guitar\\s+Sonderix Gen 3\\.N"))) << load.output;
    EXPECT_NEAR(valueAfter(load.output, "VALUE0"), 0.7, 1e-6) << load.output;
    EXPECT_NEAR(valueAfter(load.output, "VALUE2"), 0.25, 1e-6) << load.output;
    const std::string secondLog = sessionLog();
    EXPECT_NE(secondLog.find("setChunk: Ok"), std::string::npos) << "the saved state was not taken back";
    EXPECT_NE(secondLog.find(". " + saved[1].str() + " bytes"), std::string::npos) << "a state of another size came back";
}
