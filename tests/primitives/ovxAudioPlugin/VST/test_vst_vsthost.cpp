// The vsthost module inside SonderixVst.so, as our test host drives it: a MIDI program change on
// the host's audio thread brings a chain whose vsthost module names one of our own test plug-ins.
// The load is posted to the GUI thread and never runs on the audio thread; with the editor closed
// and no event loop of the toolkit in the host, it runs from the calls a host makes on its GUI
// thread (its idle calls, the display of program names), and the chain then plays the plug-in. A
// program change on the host's GUI thread leaves the load to the same calls.
//
// The bank is made by our own engine in a child process, so that this process starts no toolkit
// before the plug-in does (the plug-in's toolkit is then its own, as in a real host).

#include "ovxModuleTestRig.h"
#include "ovxVSTPluginList.h"
#include "ovxVstTestHost.h"
#include "vsthost.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace ovxvst;

namespace
{
const std::string kGain = std::string(OVX_TEST_PLUGIN_DIR) + "/gain.so";
const std::int32_t kGainId = ovxFourCharCode("OvGn") + 1;

Installation& installation()
{
    static Installation instance;
    return instance;
}

// In a child process: a bank of two programs in the installation, an empty chain first (the one
// the plug-in starts on) and a chain of the vsthost module naming our gain plug-in, and the
// plug-in list that names the gain's library. The child's exit status: 0 when all was written.
int writeBankInChild(const std::string& folder)
{
    ovxModuleRig<float, 0> rig;
    if (rig.engine.saveProgramToBank("Hosted", -1, "Empty", -1) != 0)
        return 2;
    auto* module = rig.insert("vsthost");
    if (!module)
        return 3;
    VSTHOST_PRESET block{};
    block.pluginID = kGainId;
    vsthostAccess::storeName(block.pluginName, "Test Gain");
    module->unprepare();
    module->setPresetBlock(reinterpret_cast<const unsigned char*>(&block), sizeof block);
    module->prepare();
    if (rig.engine.saveProgramToBank("Hosted", rig.engine.getCurrentBankID(), "Hosted gain", -1) != 1)
        return 4;
    std::error_code error;
    std::filesystem::copy(std::string(rig.installation.path().utf8_str()) + "/banks", folder + "/banks",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          error);
    if (error)
        return 5;
    std::ofstream(folder + "/vst_plugins.ini", std::ios::binary)
        << ovxVSTPluginList::formatPluginList({{"Test Gain", kGain, kGainId, true}}, 0);
    return 0;
}

bool gainLoaded()
{
    void* library = dlopen(kGain.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library)
        dlclose(library);
    return library != nullptr;
}

VstMidiEvent programChange(int program)
{
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof(VstMidiEvent);
    e.midiData[0] = static_cast<char>(0xC0);
    e.midiData[1] = static_cast<char>(program);
    return e;
}

// The GUI-thread request a host makes with our editor closed.
struct HostCallCase
{
    const char* name;
    VstInt32 opcode;
};
void PrintTo(const HostCallCase& c, std::ostream* out)
{
    *out << c.name;
}

struct VstHostedPlugin : ::testing::TestWithParam<HostCallCase>
{
    static void SetUpTestSuite()
    {
        const std::string folder = installation().dir();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            _exit(writeBankInChild(folder));
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the bank was not written: " << status;
    }
    VstHostedPlugin()
    {
        installation().mark();
        HostState::get().clear();
    }
};

TEST_P(VstHostedPlugin, AProgramChangeOnTheAudioThreadLoadsThePlugInThroughTheHostsGuiCalls)
{
    ASSERT_FALSE(gainLoaded());
    PluginLibrary library;
    Instance plugin(library);
    ASSERT_NE(plugin.effect, nullptr);
    plugin.start();
    EXPECT_EQ(HostState::get().calls(audioMasterNeedIdle).size(), 1u) << "asks for idle calls outside its editor";

    // The host's audio thread: the program change, then blocks, and a GUI request made there by
    // mistake, which must not run the load on it.
    Block block(256);
    std::thread audio([&] {
        VstMidiEvent change = programChange(1);
        VstEvent* event = reinterpret_cast<VstEvent*>(&change);
        VstEvents list{};
        list.numEvents = 1;
        list.events[0] = event;
        plugin.dispatch(effProcessEvents, 0, 0, &list);
        for (int i = 0; i < 40; ++i)
            block.run(plugin.effect, 0.5f);
        plugin.dispatch(GetParam().opcode, 0, 0, nullptr);
    });
    audio.join();
    EXPECT_NE(installation().log().find("Plug-in not loaded in vsthost"), std::string::npos) << "the program came";
    EXPECT_FALSE(gainLoaded()) << "loaded on the audio thread";
    EXPECT_NEAR(block.out[0].back(), 0.5f, 1e-4f) << "dry while the plug-in is not there";

    // The host's GUI thread, our editor closed: its calls run the posted load.
    char name[256] = {};
    for (int call = 0; call < 200 && !gainLoaded(); ++call)
    {
        plugin.dispatch(GetParam().opcode, 0, 0, GetParam().opcode == effGetProgramName ? name : nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(gainLoaded());
    std::thread playing([&] {
        for (int i = 0; i < 100; ++i)
            block.run(plugin.effect, 0.5f);
    });
    playing.join();
    EXPECT_NEAR(block.out[0].back(), 0.25f, 1e-4f) << "the chain plays the plug-in (a gain of one half)";
    plugin.close();
}

// The same chain by the host's program change on its GUI thread: the chain is prepared there under
// the engine lock, and the load is left to the host's next call there, not made in the request.
// The hosted plug-in opens with the engine lock free: a block on another thread plays meanwhile.
TEST_P(VstHostedPlugin, AProgramChangeOnTheGuiThreadLoadsThePlugInAtTheHostsNextGuiCall)
{
    ASSERT_FALSE(gainLoaded());
    // Our own handle on the library lets us watch its opening (it stays loaded while we hold it).
    struct Library
    {
        void* handle = dlopen(kGain.c_str(), RTLD_NOW | RTLD_LOCAL);
        ~Library()
        {
            if (handle)
                dlclose(handle);
        }
    } gain;
    ASSERT_NE(gain.handle, nullptr) << dlerror();
    using SetProbe = void (*)(void (*)(void*), void*);
    const auto setProbe = reinterpret_cast<SetProbe>(dlsym(gain.handle, "ovxTestPluginSetOpenProbe"));
    ASSERT_NE(setProbe, nullptr);

    PluginLibrary library;
    Instance plugin(library);
    ASSERT_NE(plugin.effect, nullptr);
    plugin.start();
    Block block(256);
    struct Probe
    {
        AEffect* effect;
        Block* block;
        bool hostsNextCall = false;   // set just before the host's call that should open it
        int openedInRequest = 0;
        int openedAtNextCall = 0;
    } probe{plugin.effect, &block};
    struct ProbeSet
    {
        SetProbe set;
        ~ProbeSet() { set(nullptr, nullptr); }
    } probeSet{setProbe};
    setProbe(
        [](void* data) {
            auto& p = *static_cast<Probe*>(data);
            if (!p.hostsNextCall)
            {
                ++p.openedInRequest;
                return;
            }
            // The audio thread's block takes the engine lock: it would wait here if the opening
            // ran under it.
            std::thread([&p] { p.block->run(p.effect, 0.5f); }).join();
            ++p.openedAtNextCall;
        },
        &probe);

    plugin.dispatch(effSetProgram, 0, 1);
    EXPECT_NE(installation().log().find("Plug-in not loaded in vsthost"), std::string::npos) << "the program came";
    EXPECT_EQ(probe.openedInRequest, 0) << "opened inside the program change, under the engine lock";

    probe.hostsNextCall = true;
    char name[256] = {};
    plugin.dispatch(GetParam().opcode, 0, 0, GetParam().opcode == effGetProgramName ? name : nullptr);
    EXPECT_EQ(probe.openedAtNextCall, 1) << "not opened at the host's next call on its GUI thread";
    for (int i = 0; i < 100; ++i)
        block.run(plugin.effect, 0.5f);
    EXPECT_NEAR(block.out[0].back(), 0.25f, 1e-4f) << "the chain plays the plug-in (a gain of one half)";
    plugin.close();
}

INSTANTIATE_TEST_SUITE_P(HostCalls, VstHostedPlugin,
                         ::testing::Values(HostCallCase{"IdleCall", effIdle}, HostCallCase{"EditorIdleCall", effEditIdle},
                                           HostCallCase{"ProgramName", effGetProgramName}),
                         [](const ::testing::TestParamInfo<HostCallCase>& info) { return std::string(info.param.name); });
}  // namespace
