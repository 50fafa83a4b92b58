// The plug-in in a real host: Debian's ardour. Its scanner indexes SonderixVst.so; its Lua session
// tool, on the dummy audio backend and without a display, makes a session with a track, puts the
// plug-in on it, sets two parameters, runs audio and saves; a second run loads the session and
// reads the parameters back, and the plug-in's session log shows its state chunk taken back.
// A chain of ours goes into ardour as one of its own presets: the chunk ardour stores in the
// session, and the one the plug-in gives after the session is loaded again in a new process, are
// read back through our engine. One such chain hosts a plug-in of another maker (Debian's
// zam-plugins) in our vsthost module: its state comes back too, and the sine the dummy backend
// plays through the track comes out compressed before and after the reload. Two instances in one
// session keep their own chains, also when one is taken off its track while playing.

#include "ovxModuleTestRig.h"
#include "ovxProgramChunk.h"
#include "ovxRunCommand.h"
#include "ovxTestPromises.h"
#include "ovxVSTPluginList.h"
#include "ped_dravel.h"
#include "vsthost.h"

#include <gtest/gtest.h>

#include <wx/base64.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const char* const kLua = "ardour7-lua";
const char* const kScanner = "/usr/lib/ardour7/ardour-vst-scanner";
const char* const kUniqueId = "842085431";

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

// The dummy backend's inputs play sines at -18 dBFS, each input at a frequency of its own that is
// the same in every process: 396.9 Hz on the first, 500 Hz on the second. (Its "Sine Wave" device
// draws every input's frequency anew in each process, from 20 Hz to 9.6 kHz, so a level measured
// before a reload in a new process and one after it were levels of two different sines.)
const std::string kStartEngine = R"lua(
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend:set_device_name("Sine Wave 1K, 1/3 Oct") == 0, "the dummy backend has no sine wave input")
assert(AudioEngine:start(false) == 0, "audio engine did not start")
for port, sine in pairs({["system:capture_1"] = "Sine 396.9Hz", ["system:capture_2"] = "Sine 500.0Hz"}) do
  local shown = AudioEngine:get_pretty_name_by_name(port)
  assert(shown == sine, port .. " plays " .. shown .. ", not the " .. sine .. " every run plays")
end

-- The track's level after its plug-ins while it plays its input for a while, in dBFS.
function playedLevel(track)
  for channel = 0, 1 do
    track:input():audio(channel):disconnect_all()
    track:input():audio(channel):connect("system:capture_" .. (channel + 1))
  end
  track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(300000)
  -- The meter falls back slowly from what it showed before: it starts again from here.
  track:peak_meter():reset_max()
  ARDOUR.LuaAPI.usleep(300000)
  -- One read can fall just after a cycle a loaded machine dropped, while the meter falls back from
  -- it: the middle one of five reads 60 ms apart.
  local reads = {}
  for i = 1, 5 do
    reads[i] = track:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak)
    ARDOUR.LuaAPI.usleep(60000)
  end
  table.sort(reads)
  -- All five go to the log, so a level that fails a check shows whether it was still moving.
  print("READS", table.concat(reads, " "))
  return reads[3]
end
)lua";

// A new session with a track "Guitar" holding the plug-in as `plugin`.
const std::string kNewSessionWithPlugin = R"lua(
assert(create_session("@ROOT@/session", "take", 48000), "no session")
local tracks = Session:new_audio_track(2, 2, nil, 1, "Guitar", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
local plugin = ARDOUR.LuaAPI.new_plugin(Session, "Sonderix Gen 3.N", ARDOUR.PluginType.LXVST, "")
assert(not plugin:isnil(), "plug-in not found")
assert(track:add_processor_by_index(plugin, 0, nil, true), "plug-in not added")
)lua";

// Audio through the session for a while, then the session saved as `snapshot` ("" for the
// session's own file) and closed.
std::string rollAndSave(int milliseconds, const std::string& snapshot)
{
    return "Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)\n"
           "ARDOUR.LuaAPI.usleep(" + std::to_string(milliseconds * 1000) + ")\n"
           "Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)\n"
           "ARDOUR.LuaAPI.usleep(100000)\n"
           "assert(Session:save_state(\"" + snapshot + "\", false, false, false, false, false) == 0, \"not saved\")\n"
           "print(\"SAVED\")\n"
           "close_session()\n";
}

std::string base64(const ovxBytes& bytes)
{
    return std::string(wxBase64Encode(bytes.data(), bytes.size()).utf8_str());
}

struct Result
{
    std::string output;
    int status = -1;
};

// Which of its two engines the plug-in runs in ardour: the real-time one, or the mix-down one
// ("qualitymode" in its options).
enum class Engine
{
    realtime,
    mixdown,
};

struct ArdourHost : ::testing::Test
{
    void SetUp() override
    {
        OVX_NEED(ovxHaveProgram(kLua) && ::access(kScanner, X_OK) == 0, "ardour",
                 std::string("Debian's ardour package is not installed (") + kLua + ", " + kScanner + ")");
        std::string pattern = (fs::temp_directory_path() / "sonderix-ardour-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        writeFile(root / "home/.config/ardour7/config",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
                  "    <Option name=\"hide-dummy-backend\" value=\"0\"/>\n  </Config>\n</Ardour>\n");
        writeFile(root / "data/options.ini", std::string("[options]\r\nlog=true\r\nqualitymode=") +
                                                 (engine == Engine::mixdown ? "true" : "false") + "\r\n");
    }
    // A failed test leaves its folder (sessions, ardour's presets, the plug-in's log, the core of
    // a process that crashed) for a look.
    void TearDown() override
    {
        if (root.empty())
            return;
        if (HasFailure())
        {
            std::cerr << "The folder of the failed test is kept: " << root.string() << "\n";
            for (const fs::path& core : cores())
                std::cerr << "A crash left its core there: " << core.string() << " (gdb /usr/lib/ardour7/luasession "
                          << core.string() << ")\n";
            return;
        }
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Runs a command line, at most 50 s, without a display and away from any JACK server (the
    // other audio tests' server must not meet ardour's JACK probe), in a home of its own: the scan
    // cache, the configuration (the dummy backend shown), ardour's presets and the plug-in's data
    // folder with its session log. It runs in the test's folder with core files on, so that a
    // crash leaves its core beside the rest. Its output and exit status.
    Result run(const std::string& command) const
    {
        const fs::path home = root / "home";
        const std::string line =
            "cd '" + root.string() + "' || exit 1; ulimit -c unlimited 2>/dev/null; " +
            "env -u DISPLAY -u WAYLAND_DISPLAY JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=ovx-no-server-" +
            std::to_string(::getpid()) + " HOME='" + home.string() + "' XDG_CONFIG_HOME='" +
            (home / ".config").string() + "' XDG_CACHE_HOME='" + (home / ".cache").string() +
            "' LXVST_PATH='" OVX_VST_FOLDER "' VST_PATH='" OVX_VST_FOLDER "' SONDERIX_INSTALLATION_DIR='" +
            (root / "data").string() + "' timeout -k 5 50 " + command + " 2>&1";
        Result result;
        result.status = ovxRunCommand(line, &result.output);
        return result;
    }
    // A Lua script of the session tool, run after the dummy audio backend has started, with @ROOT@
    // standing for the test's folder. ardour 7.3 crashes now and then in its own auto-connect
    // thread, which walks a port's set of connections to update the session's latency while the
    // set changes: a step whose session tool crashed there, with no plug-in's frame in the
    // crashing thread, runs again from where it began, up to four times. Any other crash (a
    // plug-in's frame in it, or elsewhere in ardour, where a plug-in that wrote over ardour's
    // memory could have sent it) is the test's failure.
    Result runLua(const std::string& name, const std::string& script) const
    {
        const fs::path file = root / name;
        writeFile(file, std::regex_replace(kStartEngine + script, std::regex("@ROOT@"), root.string()));
        const bool creates = script.find("create_session(") != std::string::npos;
        for (int attempt = 1;; ++attempt)
        {
            std::error_code ignored;
            if (creates)
                fs::remove_all(root / "session", ignored);
            const std::vector<fs::path> before = cores();
            const Result result = run(std::string(kLua) + " " + file.string());
            const std::optional<fs::path> core = result.status == kCrashed ? newCore(before) : std::nullopt;
            const std::string frames = core ? crashFrames(*core) : std::string();
            if (attempt == 5 || !crashedInArdoursAutoConnect(frames))
                return result;
            // That crash's core says no more than the frames written here; any other stays.
            fs::remove(*core, ignored);
            std::cerr << "ardour's session tool crashed in ardour's auto-connect thread (" << name
                      << "); the step runs again. The crashing thread:\n" << frames;
        }
    }
    // timeout's status for a command that a segmentation fault ended.
    static constexpr int kCrashed = 128 + 11;
    // The core files in the test's folder ("core", or "core.PID" where the machine names cores by
    // their process).
    std::vector<fs::path> cores() const
    {
        std::vector<fs::path> found;
        std::error_code ignored;
        for (const fs::directory_entry& entry : fs::directory_iterator(root, ignored))
        {
            const std::string name = entry.path().filename().string();
            if (name == "core" || name.rfind("core.", 0) == 0)
                found.push_back(entry.path());
        }
        return found;
    }
    // The one core in the test's folder that is not among `before`; none when there is no such
    // core, or more than one.
    std::optional<fs::path> newCore(const std::vector<fs::path>& before) const
    {
        std::optional<fs::path> found;
        for (const fs::path& core : cores())
            if (std::find(before.begin(), before.end(), core) == before.end())
            {
                if (found)
                    return std::nullopt;
                found = core;
            }
        return found;
    }
    // The frames of the crashing thread in a core of the session tool, read with gdb; empty
    // without gdb.
    static std::string crashFrames(const fs::path& core)
    {
        if (!ovxHaveProgram("gdb"))
            return {};
        std::string out;
        ovxRunCommand("gdb -q -batch -ex bt /usr/lib/ardour7/luasession '" + core.string() + "' 2>/dev/null", &out);
        std::istringstream lines(out);
        std::string frames;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind('#', 0) == 0)
                frames += line + "\n";
        return frames;
    }
    // True for the frames of that crash: the walk of a port's connections in ardour's auto-connect
    // thread, and none of a plug-in (ours by its names and its folder, another maker's by its
    // folder).
    static bool crashedInArdoursAutoConnect(const std::string& frames)
    {
        for (const char* ardour : {"PortEngineSharedImpl::get_connections", "Session::auto_connect_thread"})
            if (frames.find(ardour) == std::string::npos)
                return false;
        for (const char* plugin : {"ovx", "Sonderix", "/vst/", "/lv2/", "/ladspa/"})
            if (frames.find(plugin) != std::string::npos)
                return false;
        return true;
    }
    std::string sessionLog() const { return readFile(root / "data/Session.htm"); }
    // Program chunks of ours as presets of ardour's own for the plug-in, each under its label.
    void writeArdourPresets(const std::vector<std::pair<std::string, ovxBytes>>& presets) const
    {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VSTPresets>\n";
        int number = 9000;
        for (const auto& [label, chunk] : presets)
            text += "  <ChunkPreset uri=\"VST:" + std::string(kUniqueId) + ":" + std::to_string(number++) +
                    "\" label=\"" + label + "\">" + base64(chunk) + "</ChunkPreset>\n";
        writeFile(root / "home/.config/ardour7/presets" / (std::string("vst-") + kUniqueId), text + "</VSTPresets>\n");
    }
    void scan() const
    {
        const Result result =
            run("env LD_LIBRARY_PATH=/usr/lib/ardour7 " + std::string(kScanner) + " -f " + OVX_VST_PLUGIN);
        ASSERT_EQ(result.status, 0) << result.output;
    }

    Engine engine = Engine::realtime;
    fs::path root;
};

// The cases that run in both engines.
struct ArdourHostBothEngines : ArdourHost, ::testing::WithParamInterface<Engine>
{
    ArdourHostBothEngines() { engine = GetParam(); }
};

const std::string kCreateSession = kNewSessionWithPlugin + R"lua(
local insert = plugin:to_plugininsert()
print("PARAMETERS", insert:plugin(0):parameter_count())
print("NAME0", insert:plugin(0):parameter_label(0))
assert(ARDOUR.LuaAPI.set_processor_param(plugin, 0, 0.7))
assert(ARDOUR.LuaAPI.set_processor_param(plugin, 2, 0.25))
)lua" + rollAndSave(400, "");

const char* const kLoadSession = R"lua(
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

double valueAfter(const std::string& output, const std::string& key)
{
    const std::regex pattern(key + "\\s+([-0-9.eE]+)");
    std::smatch match;
    return std::regex_search(output, match, pattern) ? std::stod(match[1]) : -1.0;
}

// The plug-in states ardour keeps in a session file, in the order of its tracks: the texts of
// the chunk elements, decoded.
std::vector<ovxBytes> sessionChunks(const fs::path& session)
{
    const std::string text = readFile(session);
    const std::regex element("<chunk[^>]*>([^<]*)</chunk>");
    std::vector<ovxBytes> chunks;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), element); it != std::sregex_iterator(); ++it)
    {
        const std::string encoded = (*it)[1].str();
        const wxMemoryBuffer decoded = wxBase64Decode(encoded.c_str(), encoded.size());
        const auto* data = static_cast<const unsigned char*>(decoded.GetData());
        chunks.emplace_back(data, data + decoded.GetDataLen());
    }
    return chunks;
}
ovxBytes sessionChunk(const fs::path& session)
{
    const std::vector<ovxBytes> chunks = sessionChunks(session);
    return chunks.empty() ? ovxBytes() : chunks.front();
}

// One module of a chain as our engine reads it from a program chunk: its catalogue name and the
// values of the parameters asked for (NaN where the module does not know one).
struct ChainModule
{
    std::string name;
    std::vector<float> values;
};
std::vector<ChainModule> chainOf(const ovxBytes& chunk, const std::vector<int>& parameterIds)
{
    ovxModuleRig<float, 0> rig;
    std::vector<ChainModule> chain;
    if (chunk.empty() || !rig.engine.setPreset(chunk.data(), static_cast<int>(chunk.size()), false))
        return chain;
    for (auto* module : rig.engine.modules())
    {
        ChainModule entry{module->moduleName(), {}};
        for (int id : parameterIds)
        {
            float value = std::numeric_limits<float>::quiet_NaN();
            module->getFloat(id, &value);
            entry.values.push_back(value);
        }
        chain.push_back(entry);
    }
    return chain;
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
    const Result create = runLua("create.lua", kCreateSession);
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
    const Result load = runLua("load.lua", kLoadSession);
    ASSERT_TRUE(std::regex_search(load.output, std::regex("PLUGIN\\s+Guitar\\s+Sonderix Gen 3\\.N"))) << load.output;
    EXPECT_NEAR(valueAfter(load.output, "VALUE0"), 0.7, 1e-6) << load.output;
    EXPECT_NEAR(valueAfter(load.output, "VALUE2"), 0.25, 1e-6) << load.output;
    const std::string secondLog = sessionLog();
    EXPECT_NE(secondLog.find("setChunk: Ok"), std::string::npos) << "the saved state was not taken back";
    EXPECT_NE(secondLog.find(". " + saved[1].str() + " bytes"), std::string::npos) << "a state of another size came back";
}

const std::string kCreateWithPreset = kNewSessionWithPlugin + R"lua(
local vst = plugin:to_plugininsert():plugin(0)
local preset = vst:preset_by_label("Overdriven")
assert(preset and preset.valid, "the preset is not listed")
assert(vst:load_preset(preset), "the preset did not load")
print("DRIVE", ARDOUR.LuaAPI.get_processor_param(plugin, 0, true))
assert(ARDOUR.LuaAPI.set_processor_param(plugin, 6, 0.25))
)lua" + rollAndSave(300, "");

// The session loaded in a new process, its parameters read and a snapshot saved: what the plug-in
// gives the host then is the state it took back.
const std::string kReloadAndSnapshot = R"lua(
assert(load_session("@ROOT@/session", "take"), "session not loaded")
local proc = Session:route_by_name("Guitar"):nth_plugin(0)
assert(not proc:isnil(), "the plug-in is not on its track")
print("DRIVE", ARDOUR.LuaAPI.get_processor_param(proc, 0, true))
print("TONE", ARDOUR.LuaAPI.get_processor_param(proc, 6, true))
)lua" + rollAndSave(200, "reloaded");

// The overdrive alone in a chain of the engine's build, its drive and mix set.
template <typename tFLOAT, int tQUALITYMODE>
void makeOverdriveChunk(ovxBytes& chunk)
{
    ovxModuleRig<tFLOAT, tQUALITYMODE> rig;
    auto* pedal = rig.insert("ped_dravel");
    ASSERT_NE(pedal, nullptr);
    ASSERT_TRUE(pedal->setFloat(OVX_PARAM_DRAVEL_DRIVE, 3.0f));
    ASSERT_TRUE(pedal->setFloat(OVX_PARAM_DRAVEL_MIX, 40.0f));
    chunk = rig.programChunk();
}

void makeOverdriveChunk(Engine engine, ovxBytes& chunk)
{
    if (engine == Engine::mixdown)
        makeOverdriveChunk<double, 1>(chunk);
    else
        makeOverdriveChunk<float, 0>(chunk);
}

const std::vector<int> kOverdriveIds = {OVX_PARAM_DRAVEL_DRIVE, OVX_PARAM_DRAVEL_TONE, OVX_PARAM_DRAVEL_MIX};

// A chain of ours as an ardour preset: the overdrive with its drive set; ardour hands the chunk to
// the plug-in, the host sets the tone through the plug-in's own parameter, and the session keeps
// both, in the file and, after a reload in a new process, in the plug-in.
TEST_P(ArdourHostBothEngines, AChainFromAnArdourPresetComesBackFromTheSessionWithItsModuleSettings)
{
    const std::vector<int>& ids = kOverdriveIds;
    ovxBytes chunk;
    ASSERT_NO_FATAL_FAILURE(makeOverdriveChunk(engine, chunk));
    const std::vector<ChainModule> made = chainOf(chunk, ids);
    ASSERT_EQ(made.size(), 1u);
    const float defaultTone = made[0].values[1];
    ASSERT_NE(defaultTone, 2.5f) << "the tone the host sets must differ from the default";

    writeArdourPresets({{"Overdriven", chunk}});
    ASSERT_NO_FATAL_FAILURE(scan());

    const Result create = runLua("create.lua", kCreateWithPreset);
    ASSERT_NE(create.output.find("SAVED"), std::string::npos) << create.output;
    EXPECT_NEAR(valueAfter(create.output, "DRIVE"), 0.3, 1e-6) << "the host does not see the preset's drive\n"
                                                                  << create.output;

    auto expectChain = [&](const fs::path& session) {
        SCOPED_TRACE(session.filename().string());
        const std::vector<ChainModule> chain = chainOf(sessionChunk(session), ids);
        ASSERT_EQ(chain.size(), 1u) << "the session holds no chain of ours";
        EXPECT_EQ(chain[0].name, "ped_dravel");
        EXPECT_FLOAT_EQ(chain[0].values[0], 3.0f) << "drive";
        EXPECT_FLOAT_EQ(chain[0].values[1], 2.5f) << "tone";
        EXPECT_FLOAT_EQ(chain[0].values[2], 40.0f) << "mix";
    };
    expectChain(root / "session/take.ardour");

    const Result reload = runLua("reload.lua", kReloadAndSnapshot);
    ASSERT_NE(reload.output.find("SAVED"), std::string::npos) << reload.output;
    EXPECT_NEAR(valueAfter(reload.output, "DRIVE"), 0.3, 1e-6) << reload.output;
    EXPECT_NEAR(valueAfter(reload.output, "TONE"), 0.25, 1e-6) << reload.output;
    expectChain(root / "session/reloaded.ardour");
}

// The hosted plug-in: Debian's zam-plugins compressor, which keeps its state as parameter values.
const char* const kZamComp = "/usr/lib/vst/ZamComp-vst.so";
constexpr int kZamThreshold = 4;

// The vsthost module's block in a program chunk of ours: the first record of that name.
std::optional<ovxBytes> vsthostBlockOf(const ovxBytes& chunk)
{
    ovxProgramChunkView view;
    if (chunk.size() < 4 || ovxParseProgramChunk(chunk.data(), static_cast<int32_t>(chunk.size()), view) != ovxChunkCheck::ok)
        return std::nullopt;
    for (const ovxChunkRecord& record : view.records)
    {
        const int32_t head = ovxBlobHeadBytes(view.kind);
        if (record.name == "vsthost" && !record.overruns && record.length >= head + OVX_VSTHOST_PRESET_SIZE)
            return ovxBytes(record.payload + head, record.payload + head + OVX_VSTHOST_PRESET_SIZE);
    }
    return std::nullopt;
}

// A chain of the engine's build holding the vsthost module with the list's one plug-in loaded by
// its id, the threshold set through the module.
template <typename tFLOAT, int tQUALITYMODE>
void makeCompressorChunk(const ovxVSTPluginList& list, float threshold, ovxBytes& chunk)
{
    ovxModuleRig<tFLOAT, tQUALITYMODE> rig;
    ASSERT_TRUE(list.savePluginList(ovxVSTPluginList::pluginListFile()));
    auto* module = dynamic_cast<vsthostAccess*>(rig.insert("vsthost"));
    ASSERT_NE(module, nullptr);
    const ovxVSTPluginEntry& entry = list.m_plugins.front();
    ASSERT_TRUE(module->loadPluginById(entry.id, entry.name)) << module->loadError();
    module->setParameterValue(kZamThreshold, threshold);
    ASSERT_FLOAT_EQ(module->parameterValue(kZamThreshold), threshold);
    chunk = rig.programChunk();
}

// The compressor as the test process finds it, and our chain hosting it with its threshold changed.
struct HostedCompressor
{
    ovxVSTPluginEntry entry;
    std::vector<float> defaults;
    float threshold = 0.0f;
    ovxBytes chunk;
};

// Writes the plug-in list that our engine here and the plug-in inside ardour (its data folder
// `dataFolder`) load the compressor from by its id, and makes the chain.
void makeCompressor(Engine engine, const fs::path& dataFolder, HostedCompressor& made)
{
    ASSERT_TRUE(fs::exists(kZamComp)) << kZamComp << " is missing: run tools/setup.sh";
    {
        ovxVSThost probe;
        ASSERT_TRUE(probe.loadPlugin(kZamComp)) << probe.getLoadError();
        ASSERT_TRUE(probe.getChunk().empty()) << "the compressor now keeps a chunk: the checks read values";
        made.entry = {probe.getName(), kZamComp, probe.getUniqueID(), true};
        made.defaults = probe.getParams();
    }
    ASSERT_GT(made.defaults.size(), static_cast<size_t>(kZamThreshold));
    made.threshold = made.defaults[kZamThreshold] > 0.5f ? 0.375f : 0.625f;
    ovxVSTPluginList list;
    list.m_plugins = {made.entry};
    ASSERT_TRUE(list.savePluginList((dataFolder / "vst_plugins.ini").string()));
    if (engine == Engine::mixdown)
        makeCompressorChunk<double, 1>(list, made.threshold, made.chunk);
    else
        makeCompressorChunk<float, 0>(list, made.threshold, made.chunk);
}

// The compressor by its id in a chunk, with the changed threshold as the compressor reports it
// (all its values, so they came from the compressor itself).
void expectCompressor(const ovxBytes& stored, const HostedCompressor& compressor, const std::string& where)
{
    SCOPED_TRACE(where);
    const std::optional<ovxBytes> block = vsthostBlockOf(stored);
    ASSERT_TRUE(block.has_value()) << "no vsthost module in the chunk (" << stored.size() << " bytes)";
    EXPECT_EQ(ovxIntAt(*block, offsetof(VSTHOST_PRESET, pluginID)), compressor.entry.id);
    const int32_t count = ovxIntAt(*block, offsetof(VSTHOST_PRESET, paramCount));
    ASSERT_EQ(count, static_cast<int32_t>(compressor.defaults.size()));
    EXPECT_EQ(ovxIntAt(*block, offsetof(VSTHOST_PRESET, dataSize)), 4 * count);
    EXPECT_FLOAT_EQ(ovxFloatAt(*block, offsetof(VSTHOST_PRESET, data) + 4 * kZamThreshold), compressor.threshold);
}

const std::string kCreateWithHostedPlugin = kNewSessionWithPlugin + R"lua(
-- The input as it comes, past the plug-in switched off (its first program may colour it).
plugin:deactivate()
print("DRY", playedLevel(track))
plugin:activate()
local vst = plugin:to_plugininsert():plugin(0)
local preset = vst:preset_by_label("Compressed")
assert(preset and preset.valid, "the preset is not listed")
assert(vst:load_preset(preset), "the preset did not load")
print("LEVEL", playedLevel(track))
)lua" + rollAndSave(100, "");

const std::string kReloadHostedPlugin = R"lua(
assert(load_session("@ROOT@/session", "take"), "session not loaded")
local track = Session:route_by_name("Guitar"):to_track()
assert(not track:nth_plugin(0):isnil(), "the plug-in is not on its track")
print("LEVEL", playedLevel(track))
)lua" + rollAndSave(100, "reloaded");

// Our chain hosting the compressor, its threshold changed, goes into ardour as a preset: the
// compressor takes the track's sine down inside ardour, and as much again after a reload in a new
// process; the session saved, and saved again after the reload, holds the compressor by its id
// with the changed threshold as the compressor itself reports it, and the plug-in's log shows it
// loaded inside ardour, given its state and asked for it again.
TEST_P(ArdourHostBothEngines, APluginHostedInOurChainComesBackFromTheSessionWithItsState)
{
    HostedCompressor compressor;
    ASSERT_NO_FATAL_FAILURE(makeCompressor(engine, root / "data", compressor));
    const std::vector<float>& defaults = compressor.defaults;
    expectCompressor(compressor.chunk, compressor, "the chunk made here");

    writeArdourPresets({{"Compressed", compressor.chunk}});
    ASSERT_NO_FATAL_FAILURE(scan());
    const Result create = runLua("create.lua", kCreateWithHostedPlugin);
    ASSERT_NE(create.output.find("SAVED"), std::string::npos) << create.output;
    // The -18 dBFS sine comes in as it is; the compressor with its lowered threshold takes it down.
    const double dry = valueAfter(create.output, "DRY");
    const double compressed = valueAfter(create.output, "LEVEL");
    EXPECT_NEAR(dry, -18.0, 0.5) << create.output;
    EXPECT_LT(compressed, dry - 6.0) << "the compressor does not act inside ardour\n" << create.output;
    std::string log = sessionLog();
    EXPECT_NE(log.find("ovxVSThost::setParams sets " + std::to_string(defaults.size()) + " params"), std::string::npos)
        << "the compressor was not given its state inside ardour";
    expectCompressor(sessionChunk(root / "session/take.ardour"), compressor, "the session file");

    fs::remove(root / "data/Session.htm");
    const Result reload = runLua("reload.lua", kReloadHostedPlugin);
    ASSERT_NE(reload.output.find("SAVED"), std::string::npos) << reload.output;
    EXPECT_NEAR(valueAfter(reload.output, "LEVEL"), compressed, 0.5) << "the reloaded compressor acts otherwise\n"
                                                                      << reload.output;
    log = sessionLog();
    EXPECT_NE(log.find("ovxVSThost::setParams sets"), std::string::npos) << "the reloaded compressor got no state";
    EXPECT_NE(log.find("ovxVSThost::getParams gets " + std::to_string(defaults.size()) + " params"), std::string::npos)
        << "the snapshot's state was not asked of the compressor";
    expectCompressor(sessionChunk(root / "session/reloaded.ardour"), compressor, "the snapshot after the reload");
}

// Two tracks, each with the plug-in and a chain of its own; the compressor's instance is taken off
// its track while the session plays and put on again.
const std::string kCreateTwoInstances = R"lua(
assert(create_session("@ROOT@/session", "take", 48000), "no session")
function withPreset(name, label)
  -- The track is taken from the session, not from the list the call returns: the list's front is a
  -- reference into it, which dangles once the collector has taken the list.
  Session:new_audio_track(2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
  local track = Session:route_by_name(name):to_track()
  local plugin = ARDOUR.LuaAPI.new_plugin(Session, "Sonderix Gen 3.N", ARDOUR.PluginType.LXVST, "")
  assert(not plugin:isnil(), "plug-in not found")
  assert(track:add_processor_by_index(plugin, 0, nil, true), "plug-in not added")
  local vst = plugin:to_plugininsert():plugin(0)
  assert(vst:load_preset(vst:preset_by_label(label)), "the preset did not load")
  return track, plugin
end
local lead = withPreset("Lead", "Overdriven")
local rhythm, compressor = withPreset("Rhythm", "Compressed")
print("LEVEL", playedLevel(rhythm))
assert(rhythm:remove_processor(compressor, nil, true) == 0, "not removed")
compressor = nil
collectgarbage()
print("REMOVED", playedLevel(rhythm))
rhythm:remove_processor(rhythm:nth_plugin(0), nil, true)
rhythm, compressor = nil, nil
local again = Session:route_by_name("Rhythm"):to_track()
local plugin = ARDOUR.LuaAPI.new_plugin(Session, "Sonderix Gen 3.N", ARDOUR.PluginType.LXVST, "")
assert(again:add_processor_by_index(plugin, 0, nil, true), "plug-in not added again")
local vst = plugin:to_plugininsert():plugin(0)
assert(vst:load_preset(vst:preset_by_label("Compressed")), "the preset did not load again")
print("AGAIN", playedLevel(again))
)lua" + rollAndSave(100, "");

const std::string kReloadTwoInstances = R"lua(
assert(load_session("@ROOT@/session", "take"), "session not loaded")
print("LEVEL", playedLevel(Session:route_by_name("Rhythm"):to_track()))
)lua" + rollAndSave(100, "reloaded");

// Two instances of the plug-in in one session, one with the overdrive and one hosting the
// compressor, each keep their own chain; the one hosting the compressor survives being taken off
// its track while the session plays (the compressor unloaded with it) and put on again.
TEST_F(ArdourHost, TwoInstancesKeepTheirOwnChainsAndOneIsTakenOffAndPutOnAgainWhilePlaying)
{
    ovxBytes overdrive;
    ASSERT_NO_FATAL_FAILURE(makeOverdriveChunk(engine, overdrive));
    HostedCompressor compressor;
    ASSERT_NO_FATAL_FAILURE(makeCompressor(engine, root / "data", compressor));
    writeArdourPresets({{"Overdriven", overdrive}, {"Compressed", compressor.chunk}});
    ASSERT_NO_FATAL_FAILURE(scan());

    const Result create = runLua("create.lua", kCreateTwoInstances);
    ASSERT_NE(create.output.find("SAVED"), std::string::npos) << create.output;
    const double compressed = valueAfter(create.output, "LEVEL");
    EXPECT_LT(compressed, -24.0) << create.output;
    EXPECT_NEAR(valueAfter(create.output, "REMOVED"), -18.0, 0.5) << "the track without the plug-in plays dry\n"
                                                                 << create.output;
    EXPECT_NEAR(valueAfter(create.output, "AGAIN"), compressed, 0.5) << create.output;

    auto expectBoth = [&](const fs::path& session) {
        SCOPED_TRACE(session.filename().string());
        const std::vector<ovxBytes> chunks = sessionChunks(session);
        ASSERT_EQ(chunks.size(), 2u);
        const std::vector<ChainModule> lead = chainOf(chunks[0], kOverdriveIds);
        ASSERT_EQ(lead.size(), 1u);
        EXPECT_EQ(lead[0].name, "ped_dravel");
        EXPECT_FLOAT_EQ(lead[0].values[0], 3.0f) << "drive";
        expectCompressor(chunks[1], compressor, "the second track");
    };
    expectBoth(root / "session/take.ardour");

    const Result reload = runLua("reload.lua", kReloadTwoInstances);
    ASSERT_NE(reload.output.find("SAVED"), std::string::npos) << reload.output;
    EXPECT_NEAR(valueAfter(reload.output, "LEVEL"), compressed, 0.5) << reload.output;
    expectBoth(root / "session/reloaded.ardour");
}

// The plug-in's engine option for the instances made next, and every track rendered as `tag`.
const std::string kLivedSessionTools = R"lua(
function engineOption(mix)
  local f = assert(io.open("@ROOT@/data/options.ini", "w"))
  f:write("[options]\r\nlog=true\r\nqualitymode=" .. (mix and "true" or "false") .. "\r\n")
  f:close()
end
function bounceAll(tag)
  for _, name in ipairs({"A", "B", "C"}) do
    local track = Session:route_by_name(name):to_track()
    local out = track:bounce_range(0, 60000, ARDOUR.InterThreadInfo(), track:main_outs(), false, tag .. "-" .. name, false)
    assert(not out:isnil(), "not rendered")
  end
end
)lua";

// A session as an engineer lives it: a take recorded from the dummy backend's sine, three tracks
// playing it, each with the plug-in on a program of its own and a parameter moved, the first in the
// real-time engine, the second in the mix-down engine, the third with one of each; every track
// rendered offline (ardour's bounce), the session saved, closed and opened again in a new process.
const std::string kCreateLivedSession = kLivedSessionTools + R"lua(
assert(create_session("@ROOT@/session", "take", 48000), "no session")
Session:new_audio_track(2, 2, nil, 1, "Take", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local take = Session:route_by_name("Take"):to_track()
for channel = 0, 1 do
  take:input():audio(channel):disconnect_all()
  take:input():audio(channel):connect("system:capture_" .. (channel + 1))
end
take:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(1500000)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(500000)
Session:disable_record(false, false)
take:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
local recorded
for region in take:playlist():region_list():iter() do recorded = region end
assert(recorded, "nothing recorded")
local program = 0
for _, t in ipairs({{"A", {false}}, {"B", {true}}, {"C", {false, true}}}) do
  Session:new_audio_track(2, 2, nil, 1, t[1], ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
  local track = Session:route_by_name(t[1]):to_track()
  track:playlist():add_region(ARDOUR.RegionFactory.clone_region(recorded, true, true), Temporal.timepos_t(0), 1, false, 0, 0)
  for place, mix in ipairs(t[2]) do
    engineOption(mix)
    local plugin = ARDOUR.LuaAPI.new_plugin(Session, "Sonderix Gen 3.N", ARDOUR.PluginType.LXVST, "")
    assert(not plugin:isnil(), "plug-in not found")
    assert(track:add_processor_by_index(plugin, place - 1, nil, true), "plug-in not added")
    local vst = plugin:to_plugininsert():plugin(0)
    local record = vst:preset_by_uri(string.format("VST:@ID@:%04d", program))
    assert(record and record.valid, "the program is not listed")
    assert(vst:load_preset(record), "the program did not load")
    assert(ARDOUR.LuaAPI.set_processor_param(plugin, 0, 0.2 + 0.1 * program))
    program = program + 1
  end
end
engineOption(false)
-- Ardour runs the plug-ins while the transport stands: every render starts from a plug-in that
-- has settled on silence for a while.
ARDOUR.LuaAPI.usleep(1500000)
bounceAll("made")
assert(Session:save_state("", false, false, false, false, false) == 0, "not saved")
print("SAVED")
close_session()
)lua";

// The session opened again with the plug-in's engine option as given, every track rendered as
// `tag`, saved as that snapshot; with `preset`, A's state goes into an ardour preset first and is
// loaded on C's first instance after the renders.
std::string reopenLivedSession(bool mixdown, const std::string& tag, bool preset = false)
{
    std::string script = kLivedSessionTools + "engineOption(" + (mixdown ? "true" : "false") +
                         ")\n"
                         "assert(load_session(\"@ROOT@/session\", \"take\"), \"session not loaded\")\n"
                         "ARDOUR.LuaAPI.usleep(1500000)\n"
                         "bounceAll(\"" + tag + "\")\n";
    if (preset)
        script += "local a = Session:route_by_name(\"A\"):nth_plugin(0):to_plugininsert():plugin(0)\n"
                  "local c = Session:route_by_name(\"C\"):nth_plugin(0):to_plugininsert():plugin(0)\n"
                  "assert(a:save_preset(\"Lead\"), \"no ardour preset saved\")\n"
                  "assert(c:load_preset(c:preset_by_label(\"Lead\")), \"the ardour preset did not load\")\n";
    return script + "assert(Session:save_state(\"" + tag +
           "\", false, false, false, false, false) == 0, \"not saved\")\nprint(\"SAVED\")\nclose_session()\n";
}

// The samples of a wave file: its data chunk's bytes (the header carries the time of writing).
std::string waveSamples(const std::string& file)
{
    std::size_t at = 12;
    while (at + 8 <= file.size())
    {
        std::uint32_t size = 0;
        std::memcpy(&size, file.data() + at + 4, 4);
        if (file.compare(at, 4, "data") == 0)
            return file.substr(at + 8, size);
        at += 8 + size + (size & 1u);
    }
    return {};
}

// The sample bytes of a track's render `tag`, left then right, as ardour wrote them.
std::string renderOf(const fs::path& session, const std::string& tag, const std::string& track)
{
    std::string bytes;
    for (const char* side : {"L", "R"})
        for (const auto& entry : fs::recursive_directory_iterator(session / "interchange"))
            if (entry.path().filename() == tag + "-" + track + "%" + side + ".wav")
                bytes += waveSamples(readFile(entry.path()));
    return bytes;
}

// Two renders alike byte for byte; else how much of them differs.
::testing::AssertionResult sameRender(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return ::testing::AssertionFailure() << "a render is missing (" << a.size() << " and " << b.size() << " bytes)";
    if (a == b)
        return ::testing::AssertionSuccess() << a.size() << " bytes alike";
    std::size_t differing = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        differing += a[i] != b[i] ? 1 : 0;
    return ::testing::AssertionFailure() << differing << " of " << a.size() << " and " << b.size()
                                         << " sample bytes differ";
}

// Every instance gives back the chunk it was given, whatever engine it reopens in; an instance
// reopened in the engine it was made in plays its take bit for bit as before, also when the bank's
// slots that ardour names by number hold other chains by then; an ardour preset of one instance's
// state loads on another.
TEST_F(ArdourHost, ALivedSessionReopensWithEveryInstancesChainAndSoundAlsoWhenTheBanksChanged)
{
    // The data folder's bank: four programs of growing chains.
    {
        ovxModuleRig<float, 0> rig;
        const char* const modules[] = {"ped_dravel", "wah", "treblebooster", "compressor_simple"};
        for (int slot = 0; slot < 4; ++slot)
        {
            ASSERT_NE(rig.insert(modules[slot]), nullptr) << modules[slot];
            const int bank = slot == 0 ? -1 : rig.engine.getCurrentBankID();
            ASSERT_EQ(rig.engine.saveProgramToBank("Session", bank, "Program " + std::to_string(slot), -1), slot);
        }
        fs::copy(std::string(rig.installation.path().utf8_str()) + "/banks", root / "data/banks",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // The same bank as the next save will have left it: other chains in the same slots.
        ASSERT_NE(rig.insert("chorus"), nullptr);
        for (int slot = 0; slot < 4; ++slot)
            ASSERT_EQ(rig.engine.saveProgramToBank("", rig.engine.getCurrentBankID(), "Changed " + std::to_string(slot),
                                                   slot),
                      slot);
        fs::copy(std::string(rig.installation.path().utf8_str()) + "/banks", root / "changed-banks",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    ASSERT_NO_FATAL_FAILURE(scan());

    const Result create =
        runLua("create.lua", std::regex_replace(kCreateLivedSession, std::regex("@ID@"), kUniqueId));
    ASSERT_NE(create.output.find("SAVED"), std::string::npos) << create.output;
    const std::vector<ovxBytes> saved = sessionChunks(root / "session/take.ardour");
    ASSERT_EQ(saved.size(), 4u);
    for (std::size_t i = 1; i < saved.size(); ++i)
        EXPECT_NE(saved[i], saved[0]) << "instance " << i << " holds the first one's chain";
    const fs::path session = root / "session";
    for (const char* track : {"A", "B", "C"})
        ASSERT_GT(renderOf(session, "made", track).size(), 100000u) << track << " was not rendered";

    // Each engine option in turn: the instances created in that engine play their take bit for bit
    // as before the save, and every instance gives back the chunk it was given.
    const Result realtime = runLua("realtime.lua", reopenLivedSession(false, "realtime"));
    ASSERT_NE(realtime.output.find("SAVED"), std::string::npos) << realtime.output;
    EXPECT_EQ(sessionChunks(session / "realtime.ardour"), saved);
    EXPECT_TRUE(sameRender(renderOf(session, "realtime", "A"), renderOf(session, "made", "A")));
    const Result mixdown = runLua("mixdown.lua", reopenLivedSession(true, "mixdown"));
    ASSERT_NE(mixdown.output.find("SAVED"), std::string::npos) << mixdown.output;
    EXPECT_EQ(sessionChunks(session / "mixdown.ardour"), saved);
    EXPECT_TRUE(sameRender(renderOf(session, "mixdown", "B"), renderOf(session, "made", "B")));
    // The session does not say which engine an instance ran: the option at the reopen decides.
    EXPECT_FALSE(sameRender(renderOf(session, "mixdown", "A"), renderOf(session, "made", "A")));

    // Ardour loads the stored program number before the chunk: with other chains in those slots
    // of the bank, the chunk still wins and the sound is the same.
    fs::remove_all(root / "data/banks");
    fs::copy(root / "changed-banks", root / "data/banks", fs::copy_options::recursive);
    const Result banks = runLua("banks.lua", reopenLivedSession(false, "banks", true));
    ASSERT_NE(banks.output.find("SAVED"), std::string::npos) << banks.output;
    for (const char* track : {"A", "B", "C"})
        EXPECT_TRUE(sameRender(renderOf(session, "banks", track), renderOf(session, "realtime", track))) << track;
    const std::vector<ovxBytes> afterBanks = sessionChunks(session / "banks.ardour");
    ASSERT_EQ(afterBanks.size(), 4u);
    EXPECT_EQ(afterBanks[0], saved[0]);
    EXPECT_EQ(afterBanks[1], saved[1]);
    EXPECT_EQ(afterBanks[2], saved[0]) << "the ardour preset of A's state on C's first instance";
    EXPECT_EQ(afterBanks[3], saved[3]);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, ArdourHostBothEngines, ::testing::Values(Engine::realtime, Engine::mixdown),
                         [](const ::testing::TestParamInfo<Engine>& info) {
                             return info.param == Engine::mixdown ? "Mixdown" : "Realtime";
                         });
