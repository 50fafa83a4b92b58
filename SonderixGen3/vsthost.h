#pragma once
// The plug-in host module "vsthost": runs one VST 2 plug-in of another maker at its place in the
// chain, between an input and an output level. The plug-in is named in the module's preset by its
// unique id and display name, and its state (program chunk, else parameter values) travels in the
// same block, zlib-compressed where that makes it shorter.
//
// Loading a library runs foreign code that may take long (or show its own windows), so it never
// happens on the audio thread nor under the engine lock where posted work runs (an event loop, or
// the plug-in build's pump at its host's calls): a prepare that finds the wrong plug-in (or none)
// posts the load to the GUI thread and the module plays dry until it is done. The new plug-in is loaded into a host object of its own and swapped in whole under
// the engine lock; a failed load keeps what was there. A plug-in that cannot be found leaves its
// stored block untouched in the module, so saving the program keeps it for a machine that has it.

#include "ovxModuleCoreInfo.h"
#include "ovxVSThost.h"
#include "ovxcGenericNative.h"
#include "ovxcModuleCore.h"
#include "ovxcSampleBuffer.h"
#include "ovxPlatformThreads.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class wxWindow;

// The preset block: 10452 bytes, little-endian. A block of 10722 bytes of an older layout is read
// in this layout for its first 10452 bytes.
struct VSTHOST_PRESET
{
    std::int32_t pluginID;           // the plug-in's unique id; 0 = none
    char pluginName[64];             // display name, zero-terminated (at most 63 bytes)
    std::int32_t dataSize;           // bytes of data in use, 0 .. 10240
    std::int32_t paramCount;         // < 1: data holds the program chunk; n: n float32 parameter values
    std::uint8_t data[10240];        // the chunk (its zlib stream when compressed is 1) or the values
    float inputLevel;                // dB, parameter 202
    float outputLevel;               // dB, parameter 28
    std::int32_t compressed;         // 1: data is a zlib stream of the chunk
    std::uint8_t reserved[124];      // zero when created, carried unchanged
};
static_assert(sizeof(VSTHOST_PRESET) == 10452);
static_assert(offsetof(VSTHOST_PRESET, dataSize) == 68);
static_assert(offsetof(VSTHOST_PRESET, data) == 76);
static_assert(offsetof(VSTHOST_PRESET, inputLevel) == 10316);
static_assert(offsetof(VSTHOST_PRESET, compressed) == 10324);
static_assert(offsetof(VSTHOST_PRESET, reserved) == 10328);

constexpr int OVX_VSTHOST_PRESET_SIZE = 10452;
constexpr int OVX_VSTHOST_OLD_PRESET_SIZE = 10722;
constexpr int OVX_VSTHOST_DATA_SIZE = 10240;

// Parameter ids of the module and its panel.
constexpr int OVX_PARAM_VSTHOST_OUTPUT_LEVEL = 28;     // float dB
constexpr int OVX_PARAM_VSTHOST_INPUT_LEVEL = 202;     // float dB
constexpr int OVX_PARAM_VSTHOST_PROGRAM = 139;         // int: the plug-in's program
constexpr int OVX_PARAM_VSTHOST_MANAGE = 147;          // command: the plug-in manager, then load the choice
constexpr int OVX_PARAM_VSTHOST_LOADED = 251;          // get bool: a plug-in is loaded
constexpr int OVX_PARAM_VSTHOST_NAME = 252;            // get text: the loaded plug-in's name
constexpr int OVX_PARAM_VSTHOST_PROGRAM_INDEX = 253;   // set int: the program the next 254 names
constexpr int OVX_PARAM_VSTHOST_PROGRAM_NAME = 254;    // get text: that program's name
constexpr int OVX_PARAM_VSTHOST_EDITOR = 255;          // command: open or close the plug-in's editor

// The block's plug-in frames at the host rate handed over in one call; longer blocks go in slices.
constexpr int OVX_VSTHOST_MAX_FRAMES = 4096;
// The block size a plug-in is told before the first block has shown the real one.
constexpr int OVX_VSTHOST_FIRST_FRAMES = 512;

class vsthostAccess;

// What the editor layer lends the module: the manager dialog and the plug-in's editor window. The
// module builds and runs without them (no windows then). All three run on the GUI thread outside
// the engine lock.
struct vsthostGuiHooks
{
    // The manager dialog with `parent`: the chosen library's path, empty when nothing was chosen.
    // The module loads the choice afterwards (it may be gone by then: the hook gets no module).
    std::function<std::string(wxWindow* parent)> managePlugins;
    // Opens the editor window of `host`'s plug-in when it is closed (with `parent`, or none for
    // null), closes it when it is open. Called only while a plug-in is loaded.
    std::function<void(ovxVSThost& host, wxWindow* parent)> toggleEditor;
    // Closes the editor window of `host`'s plug-in if one is open: called before that plug-in is
    // unloaded or replaced.
    std::function<void(ovxVSThost& host)> closeEditor;
};
void vsthostSetGuiHooks(vsthostGuiHooks hooks);

// The module as its panel and the editor layer see it, the same in both engine builds
// (dynamic_cast a module's Sn_miscCoreAccess* to it). Unless a method says otherwise: GUI thread.
class vsthostAccess
{
public:
    vsthostAccess();
    virtual ~vsthostAccess();
    vsthostAccess(const vsthostAccess&) = delete;
    vsthostAccess& operator=(const vsthostAccess&) = delete;

    // The host object of the loaded plug-in (an empty one when none is loaded). It is replaced
    // whole when another plug-in is loaded: do not keep the reference across a load.
    ovxVSThost& host() { return *m_pHost; }
    bool isPluginLoaded() const { return m_pHost->isLoaded(); }
    std::string pluginName() const { return m_pHost->getName(); }
    std::int32_t pluginID() const { return m_pHost->getUniqueID(); }

    // Loads the plug-in the plug-in list holds for `id` (messages name `name`) into a new host
    // object and swaps it in; the state the preset holds for that id goes to it. On failure the
    // loaded plug-in stays and the answer is false. Outside the engine lock; allocates.
    bool loadPluginById(std::int32_t id, const std::string& name);
    // Loads the library at `path` the same way (the manager's choice); the new plug-in starts from
    // its own state, unless it is the preset's plug-in while that was missing: it then gets the
    // state the preset kept. False, with loadError() telling why, when it does not load.
    bool loadPluginFromPath(const std::string& path);
    const std::string& loadError() const { return m_strLoadError; }

    // The preset names a plug-in that is not loaded: it was not found, is refused (a list mark),
    // or its load is still pending. Its stored block is kept and saved again unchanged.
    bool isPluginMissing() const;
    std::int32_t missingPluginID() const;
    std::string missingPluginName() const;
    // A prepare posted a load that has not run yet (the module plays dry meanwhile).
    bool isLoadPending() const { return m_bLoadPending.load(); }
    // Writes what the audio thread counted (non-finite output, dropped MIDI) to the session log,
    // once a second at most; false when there was nothing to tell yet. GUI thread.
    bool reportPluginCounts();
    // Runs a load a prepare left pending, here and now. Outside the engine lock.
    void completePendingLoad();

    // The plug-in's parameters and programs, as the panel's list shows them (empty without one).
    int parameterCount() const { return m_pHost->getNumParams(); }
    std::string parameterName(int index) { return m_pHost->getParamText(effGetParamName, index); }
    std::string parameterDisplay(int index) { return m_pHost->getParamText(effGetParamDisplay, index); }
    std::string parameterLabel(int index) { return m_pHost->getParamText(effGetParamLabel, index); }
    float parameterValue(int index) { return m_pHost->getParameter(index); }
    void setParameterValue(int index, float value) { m_pHost->setParameter(index, value); }
    int programCount() const { return m_pHost->getNumPrograms(); }
    std::string programName(int index) { return m_pHost->getProgramName(index); }

    // The block as stored (tests, panels).
    const VSTHOST_PRESET& presetBlock() const { return m_preset; }
    // The state a preset brought that no plug-in has received yet (uncompressed).
    const std::vector<std::uint8_t>& pendingState() const { return m_pendingState; }
    bool hasPendingState() const { return m_bHasPendingState; }

    // The name as the block holds it: at most 63 bytes, cut on a character boundary.
    static void storeName(char (&field)[64], const std::string& name);
    // The block's name, read no further than its field.
    static std::string storedName(const VSTHOST_PRESET& block);
    // zlib stream of `bytes`; empty when it is not shorter than them or longer than `limit`.
    // Deflating stops where the stream passes either, so a state of many megabytes that cannot
    // fit costs no more than the bytes that tell so.
    static std::vector<std::uint8_t> compressState(const std::vector<std::uint8_t>& bytes,
                                                   std::size_t limit = OVX_VSTHOST_DATA_SIZE);
    // Inflates a zlib or gzip stream; false for a damaged or truncated stream or one that grows
    // beyond `limit` bytes.
    static bool decompressState(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
                                std::size_t limit);

protected:
    // The module-side answers the two engine builds share.
    void vstSetPresetBlock(const unsigned char* data, int size);
    unsigned char* vstGetPreset();
    bool vstSetParameter(int id, float f, int i, bool b);
    bool vstGetParameter(int id, float* f, int* i, bool* b);
    bool vstGetStringParameter(int id, std::string& text);
    // Under the engine lock: sees that the wanted plug-in is (or will be) loaded, hands it the
    // pending state and sets it up for the host rate, `channels` and blocks up to
    // OVX_VSTHOST_MAX_FRAMES; sets the gains.
    void vstPrepare(const char* scopeName, float hostRate, int channels);
    // Audio thread, after the plug-in's blocks: whether the module must be prepared again for the
    // channels the plug-in declares now (its blocks passed dry); once for each count it declares.
    bool wantsPreparation();

    // Posted work no longer reaches the module. The module's own destructor calls it first, before
    // the engine side that posted work calls into is gone.
    void detachPostedWork();

    // The engine side the shared code needs.
    virtual ovxCriticalSection& engineLock() = 0;
    virtual wxWindow* panelWindow() = 0;
    // Any thread: the panel shows the module again (a plug-in came in, or was found missing).
    virtual void panelChanged() = 0;

    // Gains as the audio thread reads them; 1 while the preset's plug-in is missing.
    float m_fInputGain = 1.0f;
    float m_fOutputGain = 1.0f;
    // Shared only for the length of a GUI-thread call into it (the editor), so that a module deleted
    // meanwhile does not take the plug-in from under that call.
    std::shared_ptr<ovxVSThost> m_pHost;

    // Set under the engine lock, read by the audio thread: the loaded plug-in is the preset's.
    bool m_bProcessPlugin = false;
    // The plug-in's block size last seen by the audio thread: the size the next set-up declares.
    std::atomic<int> m_iLastBlockSize{0};

private:
    struct LoadRequest;
    struct Ticket;
    bool pluginMatchesPreset() const;
    int declaredBlockSize() const;
    void refreshProcessing();
    void setLevel(int id, float value);
    void updateGains();
    void clearPendingState();
    void applyPendingState(ovxVSThost& host);
    static void applyState(ovxVSThost& host, const VSTHOST_PRESET& block, const std::vector<std::uint8_t>& state);
    void readBlockState();
    void refreshFromPlugin();
    // Runs `work` with the module alive, its ticket held and the engine lock taken; false when the
    // module is gone. The engine lock is only tried while the ticket is held (the destructor may
    // hold the engine lock while it waits for the ticket).
    static bool withOwner(const std::shared_ptr<Ticket>& ticket, const std::function<void(vsthostAccess&)>& work);
    // GUI thread, no lock held: loads into a new host object, then installs it if still wanted.
    static bool loadAndInstall(const std::shared_ptr<Ticket>& ticket, LoadRequest request);
    // Under the engine lock: the new host object in place; answers what is to be released.
    std::shared_ptr<ovxVSThost> install(std::shared_ptr<ovxVSThost> host, const LoadRequest& request);
    void takeRequestForPreset(LoadRequest& request) const;
    // `mayShowManager`: outside the engine lock, so that the manager may be shown for an empty list.
    static void loadPresetPlugin(const std::shared_ptr<Ticket>& ticket, bool mayShowManager);
    void postLoad();
    void postCommand(int id);
    static void runCommand(const std::shared_ptr<Ticket>& ticket, int id);
    // GUI thread: lets go of a host object; the last holder closes its editor and unloads it.
    static void releaseHost(std::shared_ptr<ovxVSThost> host);

    VSTHOST_PRESET m_preset{};
    std::vector<std::uint8_t> m_pendingState;
    bool m_bHasPendingState = false;
    std::uint64_t m_uBlockGeneration = 0;   // counts blocks read in: a load knows whether its state is current
    bool m_bRefused = false;                // the preset's id is a list mark: never loaded
    bool m_bLoadFailed = false;             // the last load of the preset's id found nothing
    int m_iProgramIndex = -1;
    float m_fPreparedRate = 0.0f;
    int m_iPreparedChannels = 2;
    std::atomic<bool> m_bLoadPending{false};
    std::atomic<bool> m_bToldStateTooLarge{false};   // the notice of a state beyond the block, once a load
    int m_iLanesAskedFor = -1;   // the plug-in's count a preparation was last asked for (under the engine lock)
    std::string m_strLoadError;
    std::shared_ptr<Ticket> m_pTicket;
};

template <typename tFLOAT, int tQUALITYMODE>
class vsthost : public ovxcModuleCore<tFLOAT, tQUALITYMODE>, public vsthostAccess
{
public:
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;

    explicit vsthost(Sn_miscNativeAccess* engine);
    ~vsthost() override;
    OVX_MODULE_CREATE_FUNCTION(vsthost)

    const char* moduleName() override { return "vsthost"; }
    int moduleCategory() override { return OVX_CATEGORY_EFFECTS; }

    // Under the engine lock; allocates the plug-in's block buffers. May post a load (see above).
    void OnPrepare() override;
    // Audio thread; no allocation. Input gain, the plug-in (at the host rate), output gain.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Any thread: queued for the plug-in's next block when it takes MIDI.
    void OnMidiMessage(int status, int data1, int data2) override;
    bool setPresetBlock(const unsigned char* data, int size) override;
    int presetDataSize() override { return OVX_VSTHOST_PRESET_SIZE; }
    bool isPresetSizeAcceptable(int size) override
    {
        return size == OVX_VSTHOST_PRESET_SIZE || size == OVX_VSTHOST_OLD_PRESET_SIZE;
    }
    // Allocates; asks the plug-in for its state. Shows nothing (a state too large is posted).
    unsigned char* OnGetPreset() override;
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    bool getStringParameter(int id, wxString* value) override;

protected:
    ovxCriticalSection& engineLock() override;
    wxWindow* panelWindow() override;
    void panelChanged() override { this->refreshGUI(); }

private:
    // The mix-down build: the plug-in's float blocks at the host rate and the converter memories.
    ovxcSampleBuffer<float> m_pluginBuffers[2];
    ovxcResamplerSection m_decimator[2][2];
    ovxcResamplerSection m_interpolator[2][2];
    double m_lastResult[2] = {0.0, 0.0};
};

void vsthost_register(ovxModuleCoreList& cores);

extern template class vsthost<float, 0>;
extern template class vsthost<double, 1>;
