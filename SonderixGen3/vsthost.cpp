#include "vsthost.h"

#include "Snd3ModuleSupport.h"
#include "ovxByteText.h"
#include "ovxEditorAccess.h"
#include "ovxMessage.h"
#include "ovxPostedWork.h"
#include "ovxSuiteExclusions.h"
#include "ovxTrace.h"
#include "ovxVSTPluginList.h"
#include "ovxcBlockPieces.h"

#include <wx/app.h>
#include <wx/string.h>
#include <wx/thread.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

namespace
{
constexpr const char* kSource = "SonderixGen3/vsthost";
// A stored state is never believed to inflate beyond this.
constexpr std::size_t kMaxInflatedState = 16 * 1024 * 1024;

std::mutex g_hooksMutex;
vsthostGuiHooks g_hooks;

vsthostGuiHooks currentHooks()
{
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    return g_hooks;
}

// Work for the GUI thread is posted when something runs it there later: its event loop, or the
// plug-in build's pump at its host's calls. Only where neither runs (tests, tools) does the main
// thread do it where it stands.
bool postedWorkRuns()
{
    wxAppConsole* app = wxAppConsole::GetInstance();
    return app != nullptr && (app->IsMainLoopRunning() || ovxIsPostedWorkPumped());
}

bool onGuiThread()
{
    return wxThread::IsMain();
}

bool postToGui(std::function<void()> work)
{
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (app == nullptr)
        return false;
    app->CallAfter(std::move(work));
    return true;
}

bool isListMark(std::int32_t id)
{
    return id == OVX_VST_ID_CRASHED || id == OVX_VST_ID_NOT_LOADABLE;
}
}  // namespace

void vsthostSetGuiHooks(vsthostGuiHooks hooks)
{
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    g_hooks = std::move(hooks);
}

// What a load needs to know, taken from the module under the engine lock.
struct vsthostAccess::LoadRequest
{
    std::int32_t id = 0;
    std::string name;
    std::string path;            // the manager's choice; empty for a load by id
    float rate = 0.0f;
    int channels = 2;
    int blockSize = OVX_VSTHOST_FIRST_FRAMES;
    wxWindow* parent = nullptr;   // the panel, for the manager when the plug-in list is empty
    std::uint64_t generation = 0;
    VSTHOST_PRESET block{};
    std::vector<std::uint8_t> state;
    bool hasState = false;
};

// Ties work posted to the GUI thread to the module: the owner is cleared (under the mutex) when
// the module goes, so posted work finds it gone instead of freed.
struct vsthostAccess::Ticket
{
    std::mutex mutex;
    vsthostAccess* owner = nullptr;
};

namespace
{
std::shared_ptr<ovxVSThost> newHostObject()
{
    return std::make_shared<ovxVSThost>();
}

// Plug-ins that process only blocks of exactly the size they were told, and pass shorter ones dry
// (a convolution reverb of Debian's zam-plugins): each new block size is told to them. Every other
// plug-in is told the longest block once and gets shorter ones as they come, never switched off
// and on for them.
bool needsExactBlockSizes(std::int32_t id)
{
    return id == ovxFourCharCode("ZVRB");
}
}  // namespace

vsthostAccess::vsthostAccess() : m_pHost(newHostObject()), m_pTicket(std::make_shared<Ticket>())
{
    m_pTicket->owner = this;
}

void vsthostAccess::detachPostedWork()
{
    std::lock_guard<std::mutex> lock(m_pTicket->mutex);
    m_pTicket->owner = nullptr;
}

vsthostAccess::~vsthostAccess()
{
    detachPostedWork();
    // The plug-in and its editor window go on the GUI thread, where the library's code and its
    // windows belong (a module deleted by a chain change on the audio thread or a host's thread).
    if (m_pHost->isLoaded() && !onGuiThread() && wxAppConsole::GetInstance() != nullptr)
    {
        postToGui([host = std::move(m_pHost)]() mutable { releaseHost(std::move(host)); });
        return;
    }
    releaseHost(std::move(m_pHost));
}

void vsthostAccess::releaseHost(std::shared_ptr<ovxVSThost> host)
{
    if (!host)
        return;
    if (host.use_count() == 1 && host->isLoaded())
    {
        const vsthostGuiHooks hooks = currentHooks();
        if (hooks.closeEditor)
            hooks.closeEditor(*host);
    }
    host.reset();
}

// ---- names and state bytes ----

void vsthostAccess::storeName(char (&field)[64], const std::string& name)
{
    static_assert(sizeof field - 1 == OVX_VST_MAX_NAME);
    const std::string kept = ovxVSThost::cutName(name, sizeof field - 1);
    std::memset(field, 0, sizeof field);
    std::memcpy(field, kept.data(), kept.size());
}

std::string vsthostAccess::storedName(const VSTHOST_PRESET& block)
{
    return std::string(block.pluginName, strnlen(block.pluginName, sizeof block.pluginName));
}

std::vector<std::uint8_t> vsthostAccess::compressState(const std::vector<std::uint8_t>& bytes, std::size_t limit)
{
    if (bytes.empty() || limit == 0 || bytes.size() > std::numeric_limits<uInt>::max())
        return {};
    // Room for a stream shorter than the bytes and within the limit; one that needs more is no use.
    const std::size_t room = std::min(limit, bytes.size() - 1);
    std::vector<std::uint8_t> out(room);
    z_stream stream{};
    if (room == 0 || deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(room);
    const int result = deflate(&stream, Z_FINISH);
    const std::size_t size = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return {};
    out.resize(size);
    return out;
}

bool vsthostAccess::decompressState(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
                                    std::size_t limit)
{
    out.clear();
    z_stream stream{};
    // 15 + 32: a zlib or a gzip header, found by itself.
    if (inflateInit2(&stream, 15 + 32) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    std::uint8_t piece[16384];
    int result = Z_OK;
    while (result == Z_OK)
    {
        stream.next_out = piece;
        stream.avail_out = sizeof piece;
        result = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = sizeof piece - stream.avail_out;
        if (out.size() + produced > limit)
        {
            result = Z_MEM_ERROR;
            break;
        }
        out.insert(out.end(), piece, piece + produced);
        if (result == Z_BUF_ERROR && stream.avail_in == 0)
            break;  // the input ended before the stream did
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
    {
        out.clear();
        return false;
    }
    return true;
}

// ---- the preset block ----

void vsthostAccess::clearPendingState()
{
    m_pendingState.clear();
    m_bHasPendingState = false;
}

void vsthostAccess::vstSetPresetBlock(const unsigned char* data, int size)
{
    ++m_uBlockGeneration;
    m_bRefused = false;
    m_bLoadFailed = false;
    // A reset also forgets the last block's state: it must not reach the plug-in afterwards.
    clearPendingState();
    if (data == nullptr)
    {
        std::memset(m_preset.pluginName, 0, sizeof m_preset.pluginName);
        std::memset(m_preset.data, 0, sizeof m_preset.data);
        m_preset.pluginID = 0;
        m_preset.dataSize = 0;
        m_preset.paramCount = 0;
        m_preset.compressed = 0;
        m_preset.inputLevel = 0.0f;
        m_preset.outputLevel = 0.0f;
        refreshProcessing();
        return;
    }
    std::memcpy(&m_preset, data, static_cast<std::size_t>(std::clamp(size, 0, OVX_VSTHOST_PRESET_SIZE)));
    m_preset.pluginName[sizeof m_preset.pluginName - 1] = 0;
    readBlockState();
    refreshProcessing();
}

// The block's state as the plug-in will get it; sizes held to the fields' ranges, a damaged
// compressed state dropped whole rather than handed over in part.
void vsthostAccess::readBlockState()
{
    VSTHOST_PRESET& b = m_preset;
    if (b.dataSize < 0 || b.dataSize > OVX_VSTHOST_DATA_SIZE)
    {
        OVX_TRACE(OVX_LOG_WARNING, "vsthost: stored state of %d bytes is outside 0 to %d: no state", b.dataSize,
                  OVX_VSTHOST_DATA_SIZE);
        b.dataSize = 0;
        b.paramCount = 0;
        b.compressed = 0;
    }
    if (b.paramCount > 0)
    {
        const int count = std::min(b.paramCount, b.dataSize / 4);
        if (count != b.paramCount)
            OVX_TRACE(OVX_LOG_WARNING, "vsthost: %d parameter values stored in %d bytes: %d kept", b.paramCount,
                      b.dataSize, count);
        b.paramCount = count;
        if (count == 0)
            b.dataSize = 0;   // no values, and the bytes are no chunk either
    }
    if (b.dataSize == 0)
        return;
    m_pendingState.assign(b.data, b.data + b.dataSize);
    if (b.compressed == 1 && b.paramCount < 1)
    {
        std::vector<std::uint8_t> inflated;
        if (!decompressState(b.data, static_cast<std::size_t>(b.dataSize), inflated, kMaxInflatedState))
        {
            OVX_TRACE(OVX_LOG_WARNING, "vsthost: the stored state of %s does not decompress: no state",
                      storedName(b).c_str());
            m_pendingState.clear();
            return;
        }
        m_pendingState = std::move(inflated);
    }
    m_bHasPendingState = !m_pendingState.empty();
}

void vsthostAccess::applyState(ovxVSThost& host, const VSTHOST_PRESET& block, const std::vector<std::uint8_t>& state)
{
    if (state.empty())
        return;
    if (block.paramCount < 1)
        host.setChunk(state.data(), state.size());
    else
    {
        const int count = std::min<int>(block.paramCount, static_cast<int>(state.size() / 4));
        std::vector<float> values(static_cast<std::size_t>(count));
        std::memcpy(values.data(), state.data(), values.size() * sizeof(float));
        host.setParams(values.data(), count);
    }
}

// A pending state goes only to the plug-in it was taken from; otherwise it waits.
void vsthostAccess::applyPendingState(ovxVSThost& host)
{
    if (!m_bHasPendingState || m_preset.pluginID == 0 || host.getUniqueID() != m_preset.pluginID)
        return;
    applyState(host, m_preset, m_pendingState);
    clearPendingState();
}

int vsthostAccess::declaredBlockSize() const
{
    const int seen = m_iLastBlockSize.load();
    return seen > 0 ? seen : OVX_VSTHOST_FIRST_FRAMES;
}

bool vsthostAccess::pluginMatchesPreset() const
{
    return m_pHost->isLoaded() && (m_preset.pluginID == 0 || m_pHost->getUniqueID() == m_preset.pluginID);
}

void vsthostAccess::refreshProcessing()
{
    m_bProcessPlugin = pluginMatchesPreset();
}

bool vsthostAccess::isPluginMissing() const
{
    return m_preset.pluginID != 0 && !pluginMatchesPreset();
}

std::int32_t vsthostAccess::missingPluginID() const
{
    return isPluginMissing() ? m_preset.pluginID : 0;
}

std::string vsthostAccess::missingPluginName() const
{
    return isPluginMissing() ? storedName(m_preset) : std::string();
}

void vsthostAccess::refreshFromPlugin()
{
    VSTHOST_PRESET& b = m_preset;
    b.dataSize = 0;
    b.paramCount = 0;
    b.compressed = 0;
    b.pluginID = m_pHost->getUniqueID();
    storeName(b.pluginName, m_pHost->getName());

    std::vector<std::uint8_t> state = m_pHost->getChunk();
    OVX_TRACE(OVX_LOG_VERBOSE, "m_VSThost.getChunk returns %d bytes", static_cast<int>(state.size()));
    bool compressed = false;
    if (!state.empty())
    {
        std::vector<std::uint8_t> packed = compressState(state);
        if (!packed.empty())
        {
            state = std::move(packed);
            compressed = true;
        }
    }
    OVX_TRACE(OVX_LOG_VERBOSE, "Size is %d bytes after compression", static_cast<int>(state.size()));
    int paramCount = 0;
    if (state.empty())
    {
        const std::vector<float> values = m_pHost->getParams();
        paramCount = static_cast<int>(values.size());
        state.resize(values.size() * sizeof(float));
        if (!values.empty())
            std::memcpy(state.data(), values.data(), state.size());
        OVX_TRACE(OVX_LOG_VERBOSE, "m_VSThost.getParams returns %d bytes (%d params) ", static_cast<int>(state.size()),
                  paramCount);
    }
    if (state.size() > static_cast<std::size_t>(OVX_VSTHOST_DATA_SIZE))
    {
        // Whatever thread asks for the preset (a host's save, the audio thread), the box waits for
        // the GUI thread; the program is saved meanwhile with the plug-in's identity and levels.
        // The user hears of it once for each plug-in loaded, not at every save.
        if (!m_bToldStateTooLarge.exchange(true))
            ovxPostMessage(0x104, "%s",
                           ("The VST plug-in " + m_pHost->getName()
                            + "\nrequires a program storage larger than Sonderix\ncan supply.\nIts program has not "
                              "been saved. You will have to recreate\nthe program the next time you open this "
                              "Sonderix Gen 2 preset.")
                               .c_str());
        return;
    }
    std::memset(b.data, 0, sizeof b.data);
    if (!state.empty())
        std::memcpy(b.data, state.data(), state.size());
    b.dataSize = static_cast<std::int32_t>(state.size());
    b.paramCount = paramCount;
    b.compressed = compressed ? 1 : 0;
}

unsigned char* vsthostAccess::vstGetPreset()
{
    // The plug-in's state is asked for only when it is the preset's plug-in and has what the last
    // block brought; otherwise the block goes out as it came, so a plug-in that is missing here
    // stays named, with its state, in everything saved.
    if (pluginMatchesPreset() && !m_bHasPendingState)
        refreshFromPlugin();
    return ovxCopyPresetBlock(&m_preset, OVX_VSTHOST_PRESET_SIZE);
}

// ---- levels and parameters ----

void vsthostAccess::updateGains()
{
    if (m_bProcessPlugin)
    {
        m_fInputGain = ovxStoredLevelGain(m_preset.inputLevel);
        m_fOutputGain = ovxStoredLevelGain(m_preset.outputLevel);
    }
    else
    {
        // A missing plug-in: the signal passes as if there were none, the stored levels kept.
        m_fInputGain = 1.0f;
        m_fOutputGain = 1.0f;
    }
}

void vsthostAccess::setLevel(int id, float value)
{
    float& stored = id == OVX_PARAM_VSTHOST_INPUT_LEVEL ? m_preset.inputLevel : m_preset.outputLevel;
    stored = value;
    (id == OVX_PARAM_VSTHOST_INPUT_LEVEL ? m_fInputGain : m_fOutputGain) = ovxStoredLevelGain(value);
}

bool vsthostAccess::vstSetParameter(int id, float f, int i, bool)
{
    switch (id)
    {
    case OVX_PARAM_VSTHOST_OUTPUT_LEVEL:
    case OVX_PARAM_VSTHOST_INPUT_LEVEL: setLevel(id, f); break;
    case OVX_PARAM_VSTHOST_PROGRAM: m_pHost->loadPreset(i); break;
    case OVX_PARAM_VSTHOST_PROGRAM_INDEX: m_iProgramIndex = i; break;
    case OVX_PARAM_VSTHOST_MANAGE:
    case OVX_PARAM_VSTHOST_EDITOR: postCommand(id); break;
    default: break;
    }
    return false;
}

bool vsthostAccess::vstGetParameter(int id, float* f, int*, bool* b)
{
    switch (id)
    {
    case OVX_PARAM_VSTHOST_OUTPUT_LEVEL:
        if (f)
            *f = ovxCrackers::fixFloat(m_preset.outputLevel);
        return true;
    case OVX_PARAM_VSTHOST_INPUT_LEVEL:
        if (f)
            *f = ovxCrackers::fixFloat(m_preset.inputLevel);
        return true;
    case OVX_PARAM_VSTHOST_LOADED:
        // What plays: a plug-in kept loaded while the preset names another one does not count.
        if (b)
            *b = pluginMatchesPreset();
        return false;
    default: return false;
    }
}

bool vsthostAccess::vstGetStringParameter(int id, std::string& text)
{
    // The name and programs of the plug-in that plays; none while the preset names one missing.
    const bool plays = pluginMatchesPreset();
    if (id == OVX_PARAM_VSTHOST_NAME)
        text = plays ? m_pHost->getName() : std::string();
    else if (id == OVX_PARAM_VSTHOST_PROGRAM_NAME)
    {
        text = plays ? m_pHost->getProgramName(m_iProgramIndex) : std::string();
        m_iProgramIndex = -1;
    }
    return false;
}

bool vsthostAccess::reportPluginCounts()
{
    return m_pHost->reportCounts();
}

// ---- loading ----

void vsthostAccess::vstPrepare(const char* scopeName, float hostRate, int channels)
{
    ovxScopeTrace scope(kSource, __LINE__, scopeName);
    m_fPreparedRate = hostRate;
    m_iPreparedChannels = std::clamp(channels, 1, 2);
    const std::int32_t wanted = m_preset.pluginID;
    if (!pluginMatchesPreset() || !m_pHost->isLoaded())
    {
        OVX_TRACE(OVX_LOG_WARNING, "Plug-in not loaded in vsthost<tFLOAT, tQUALITYMODE>::OnPrepare. Trying to load now...");
        if (wanted == 0)
            OVX_TRACE(OVX_LOG_VERBOSE, "iID == 0");
        else if (isListMark(wanted))
        {
            // The list's marks for a library that crashed or is none: never loaded on a preset's word.
            OVX_TRACE(OVX_LOG_WARNING, "The stored plug-in id %d is a mark of the plug-in list: %s is not loaded",
                      wanted, storedName(m_preset).c_str());
            m_bRefused = true;
            m_strLoadError = ovxVSThost::listMarkError(wanted);
        }
        else if (!m_bLoadFailed || onGuiThread())
        {
            // Foreign code runs outside the engine lock on the GUI thread; only where nothing could
            // take the work later is the load made here and now.
            if (postedWorkRuns() || !onGuiThread())
                postLoad();
            else
                loadPresetPlugin(m_pTicket, false);   // under the engine lock: no manager dialog
        }
    }
    refreshProcessing();
    if (m_bProcessPlugin)
    {
        OVX_TRACE(OVX_LOG_WARNING, "Plug-in loaded. Preparing...");
        applyPendingState(*m_pHost);
        m_pHost->prepareProcessing(hostRate, OVX_VSTHOST_MAX_FRAMES, m_iPreparedChannels, declaredBlockSize());
        const int declared = m_pHost->declaredLanes();
        if (declared > OVX_VST_MAX_CHANNELS)
            OVX_TRACE(OVX_LOG_WARNING, "vsthost: %s takes %d channels, beyond the %d a plug-in can have: it plays dry",
                      m_pHost->getName().c_str(), declared, OVX_VST_MAX_CHANNELS);
    }
    else
        OVX_TRACE(OVX_LOG_WARNING, "Plug-in not loaded in vsthost<tFLOAT, tQUALITYMODE>::OnPrepare after all...");
    updateGains();
}

bool vsthostAccess::withOwner(const std::shared_ptr<Ticket>& ticket, const std::function<void(vsthostAccess&)>& work)
{
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(ticket->mutex);
            vsthostAccess* owner = ticket->owner;
            if (owner == nullptr)
                return false;
            ovxCriticalSection& engineLock = owner->engineLock();
            if (engineLock.TryEnter())
            {
                work(*owner);
                engineLock.Leave();
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void vsthostAccess::takeRequestForPreset(LoadRequest& request) const
{
    request.id = m_preset.pluginID;
    request.name = storedName(m_preset);
    request.path.clear();
    request.rate = m_fPreparedRate;
    request.channels = m_iPreparedChannels;
    request.blockSize = declaredBlockSize();
    request.generation = m_uBlockGeneration;
    request.block = m_preset;
    request.state = m_pendingState;
    request.hasState = m_bHasPendingState;
}

bool vsthostAccess::loadAndInstall(const std::shared_ptr<Ticket>& ticket, LoadRequest request)
{
    OVX_SCOPE("vsthost::loadPlugin");
    auto host = newHostObject();
    // The module's manager (with the program's auto-scan switch) when the list is empty.
    if (const vsthostGuiHooks hooks = currentHooks(); hooks.managePlugins)
        host->setManager(hooks.managePlugins);
    const bool loaded = request.path.empty() ? host->loadPlugin(request.id, request.name, request.parent)
                                             : host->loadPlugin(request.path);
    if (!loaded)
    {
        const std::string error = host->getLoadError();
        withOwner(ticket, [&](vsthostAccess& module) {
            module.m_strLoadError = error;
            if (request.path.empty() && module.m_preset.pluginID == request.id)
            {
                module.m_bLoadFailed = true;
                module.m_bLoadPending = false;
                module.panelChanged();
            }
        });
        return false;
    }
    host->setExactBlockSizes(needsExactBlockSizes(host->getUniqueID()));
    // The plug-in is set up and given its state while it is still ours alone: the chain goes on
    // meanwhile, and takes the plug-in only once it is ready.
    if (request.rate > 0.0f)
        host->prepareProcessing(request.rate, OVX_VSTHOST_MAX_FRAMES, request.channels, request.blockSize);
    if (request.path.empty() && request.hasState && host->getUniqueID() == request.id)
        applyState(*host, request.block, request.state);

    ovxVSThost* const fresh = host.get();
    bool installed = false;
    std::shared_ptr<ovxVSThost> release;
    withOwner(ticket, [&](vsthostAccess& module) {
        release = module.install(std::move(host), request);
        installed = module.m_pHost.get() == fresh;
    });
    if (host)
        release = std::move(host);   // the module went away before it could take the plug-in
    releaseHost(std::move(release));
    return installed;
}

std::shared_ptr<ovxVSThost> vsthostAccess::install(std::shared_ptr<ovxVSThost> host, const LoadRequest& request)
{
    if (request.path.empty())
    {
        // A newer block may name another plug-in by now: then this one is not wanted.
        if (m_preset.pluginID != request.id)
            return host;
        if (m_uBlockGeneration == request.generation)
        {
            if (request.hasState)
                clearPendingState();   // given to the plug-in before it came in
        }
        else
            applyPendingState(*host);
    }
    else
    {
        // The user's choice starts from its own state, the preset's being another plug-in's; but
        // the preset's own plug-in, found where it was missing (moved, or installed since), gets
        // the state the preset kept for it, so that it plays and saves as the program was saved.
        applyPendingState(*host);
        clearPendingState();
        m_preset.pluginID = host->getUniqueID();
        storeName(m_preset.pluginName, host->getName());
        m_preset.dataSize = 0;
        m_preset.paramCount = 0;
        m_preset.compressed = 0;
    }
    m_bRefused = false;
    m_bLoadFailed = false;
    m_bLoadPending = false;
    m_bToldStateTooLarge = false;
    m_strLoadError.clear();
    if (m_fPreparedRate > 0.0f && m_fPreparedRate != request.rate)
        host->prepareProcessing(m_fPreparedRate, OVX_VSTHOST_MAX_FRAMES, m_iPreparedChannels, declaredBlockSize());
    std::swap(m_pHost, host);
    m_iLanesAskedFor = -1;   // a new plug-in asks for itself
    refreshProcessing();
    updateGains();
    panelChanged();
    return host;
}

void vsthostAccess::completePendingLoad()
{
    loadPresetPlugin(m_pTicket, true);
}

// Loads the preset's plug-in unless it is loaded, none is named, or the name is a list mark.
void vsthostAccess::loadPresetPlugin(const std::shared_ptr<Ticket>& ticket, bool mayShowManager)
{
    LoadRequest request;
    bool wanted = false;
    withOwner(ticket, [&](vsthostAccess& module) {
        wanted = module.m_preset.pluginID != 0 && !isListMark(module.m_preset.pluginID) && !module.pluginMatchesPreset();
        if (!wanted)
        {
            module.m_bLoadPending = false;
            return;
        }
        module.takeRequestForPreset(request);
        request.parent = mayShowManager ? module.panelWindow() : nullptr;
    });
    if (!wanted)
        return;
    const std::int32_t loading = request.id;
    loadAndInstall(ticket, std::move(request));
    // A block that named another plug-in while this one loaded (a loop of the plug-in's own in its
    // opening lets the panel's Reset or preset through) found this load pending and left its own
    // to it: the load is over either way, and that plug-in is loaded in its turn.
    bool another = false;
    withOwner(ticket, [&](vsthostAccess& module) {
        module.m_bLoadPending = false;
        another = module.m_preset.pluginID != loading;
    });
    if (another)
        loadPresetPlugin(ticket, mayShowManager);
}

bool vsthostAccess::loadPluginById(std::int32_t id, const std::string& name)
{
    LoadRequest request;
    withOwner(m_pTicket, [&](vsthostAccess& module) {
        module.takeRequestForPreset(request);
        request.parent = module.panelWindow();
    });
    if (id != request.id)
    {
        // Another plug-in than the preset's: it starts from its own state, as a choice would.
        ovxVSTPluginList list;
        list.loadPluginList(ovxVSTPluginList::pluginListFile());
        request.path = list.getPathForId(id);
        if (request.path.empty())
        {
            m_strLoadError = ovxVSThost::notFoundError(name);
            return false;
        }
    }
    return loadAndInstall(m_pTicket, std::move(request));
}

bool vsthostAccess::loadPluginFromPath(const std::string& path)
{
    if (path.empty())
        return false;
    LoadRequest request;
    withOwner(m_pTicket, [&](vsthostAccess& module) {
        request.rate = module.m_fPreparedRate;
        request.channels = module.m_iPreparedChannels;
        request.blockSize = module.declaredBlockSize();
    });
    request.path = path;
    return loadAndInstall(m_pTicket, std::move(request));
}

void vsthostAccess::postLoad()
{
    if (m_bLoadPending.exchange(true))
        return;
    std::shared_ptr<Ticket> ticket = m_pTicket;
    const bool posted = postToGui([ticket]() { loadPresetPlugin(ticket, true); });
    if (!posted)
        m_bLoadPending = false;
}

// The manager dialog and the editor window are the GUI thread's, and never run under the engine
// lock: a command that arrives on another thread, or where posted work runs (an event loop, the
// plug-in build's pump at its host's idle calls), is posted to the GUI thread.
void vsthostAccess::postCommand(int id)
{
    std::shared_ptr<Ticket> ticket = m_pTicket;
    if (onGuiThread() && !postedWorkRuns())
        runCommand(ticket, id);
    else if (!postToGui([ticket, id]() { runCommand(ticket, id); }))
        OVX_TRACE(OVX_LOG_WARNING, "vsthost: command %d arrived where no GUI thread runs: not carried out", id);
}

void vsthostAccess::runCommand(const std::shared_ptr<Ticket>& ticket, int id)
{
    const vsthostGuiHooks hooks = currentHooks();
    if (id == OVX_PARAM_VSTHOST_EDITOR)
    {
        if (!hooks.toggleEditor)
            return;
        // The plug-in is held for the call, which takes no lock: opening an editor takes a while,
        // and the module may go meanwhile.
        std::shared_ptr<ovxVSThost> host;
        wxWindow* parent = nullptr;
        bool plays = false;
        if (!withOwner(ticket, [&](vsthostAccess& module) {
                host = module.m_pHost;
                parent = module.panelWindow();
                plays = module.pluginMatchesPreset();
            }))
            return;
        // Without a panel the command always ends with the editor open; an editor opens only for
        // the plug-in that plays (one kept while its preset names another can still be closed).
        const bool open = host->isEditorOpen();
        if (!parent && open && hooks.closeEditor)
            hooks.closeEditor(*host);
        if (host->isLoaded() && (plays || (open && parent)))
            hooks.toggleEditor(*host, parent);
        releaseHost(std::move(host));
        return;
    }
    if (!hooks.managePlugins)
    {
        OVX_TRACE(OVX_LOG_WARNING, "vsthost: no plug-in manager in this program");
        return;
    }
    wxWindow* parent = nullptr;
    if (!withOwner(ticket, [&](vsthostAccess& module) { parent = module.panelWindow(); }))
        return;
    const std::string path = hooks.managePlugins(parent);
    if (path.empty())
        return;
    LoadRequest request;
    if (!withOwner(ticket, [&](vsthostAccess& module) {
            request.rate = module.m_fPreparedRate;
            request.channels = module.m_iPreparedChannels;
            request.blockSize = module.declaredBlockSize();
        }))
        return;
    request.path = path;
    if (!loadAndInstall(ticket, std::move(request)))
    {
        std::string error;
        withOwner(ticket, [&](vsthostAccess& module) { error = module.m_strLoadError; });
        ovxPostMessage(0x804, "%s", ("The VST plug-in " + path + " could not be loaded.\n" + error).c_str());
    }
}

// ---- the module ----

template <typename tFLOAT, int tQUALITYMODE>
vsthost<tFLOAT, tQUALITYMODE>::vsthost(Sn_miscNativeAccess* engine) : ovxcModuleCore<tFLOAT, tQUALITYMODE>(engine)
{
}

template <typename tFLOAT, int tQUALITYMODE>
vsthost<tFLOAT, tQUALITYMODE>::~vsthost()
{
    // Work posted to the GUI thread takes the engine lock through this object: it must find the
    // module gone before any of it is.
    detachPostedWork();
}

template <typename tFLOAT, int tQUALITYMODE>
ovxCriticalSection& vsthost<tFLOAT, tQUALITYMODE>::engineLock()
{
    static ovxCriticalSection noEngine;
    Sn_miscNativeAccess* engine = this->getEngine();
    ovxCriticalSection* lock = engine ? engine->getEngineLock() : nullptr;
    return lock ? *lock : noEngine;
}

template <typename tFLOAT, int tQUALITYMODE>
wxWindow* vsthost<tFLOAT, tQUALITYMODE>::panelWindow()
{
    ovxModulePanelAccess* panel = this->getPanel();
    return panel ? panel->getWindow() : nullptr;
}

template <typename tFLOAT, int tQUALITYMODE>
void vsthost<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    const float engineRate = this->getHostSampleRate();
    // The plug-in runs at the host's rate: the mix-down engine runs four times faster.
    const float hostRate = static_cast<float>(ovxHostRateOf<tQUALITYMODE>(engineRate));
    if constexpr (tQUALITYMODE == 1)
    {
        for (auto& buffer : m_pluginBuffers)
            buffer.grow(OVX_VSTHOST_MAX_FRAMES);
        for (int c = 0; c < 2; ++c)
        {
            for (int s = 0; s < 2; ++s)
            {
                m_decimator[c][s] = ovxcResamplerSection{};
                m_interpolator[c][s] = ovxcResamplerSection{};
            }
            m_lastResult[c] = 0.0;
        }
    }
    vstPrepare(tQUALITYMODE == 1 ? "vsthost<double, 1>::OnPrepare" : "vsthost<float, 0>::OnPrepare", hostRate,
               this->getChannelMode());
}

template <typename tFLOAT, int tQUALITYMODE>
void vsthost<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const int channels = std::clamp(channelCount, 1, 2);
    if (frames <= 0)
        return;
    const tFLOAT inputGain = tFLOAT(m_fInputGain);
    const tFLOAT outputGain = tFLOAT(m_fOutputGain);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffers[c].data[i] *= inputGain;

    const bool plugin = m_bProcessPlugin;
    int outFrames = frames;
    if constexpr (tQUALITYMODE == 0)
    {
        if (plugin)
        {
            const float rate = this->getHostSampleRate();
            m_iLastBlockSize.store(std::min(frames, OVX_VSTHOST_MAX_FRAMES), std::memory_order_relaxed);
            ovxcInPieces(frames, OVX_VSTHOST_MAX_FRAMES, [&](int at, int n) {
                float* slice[2] = {buffers[0].data + at, buffers[channels - 1].data + at};
                m_pHost->processReplacing(slice, n, channels, rate);
            });
        }
    }
    else
    {
        int m = 0;
        for (int c = 0; c < channels; ++c)
            m = ovxcDecimate4(buffers[c].data, frames, m_decimator[c]);
        if (plugin && m > 0)
        {
            const float rate = this->getHostSampleRate() * 0.25f;
            m_iLastBlockSize.store(std::min(m, OVX_VSTHOST_MAX_FRAMES), std::memory_order_relaxed);
            ovxcInPieces(m, OVX_VSTHOST_MAX_FRAMES, [&](int at, int n) {
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                        m_pluginBuffers[c].data[i] = static_cast<float>(buffers[c].data[at + i]);
                float* lanes[2] = {m_pluginBuffers[0].data, m_pluginBuffers[channels - 1].data};
                m_pHost->processReplacing(lanes, n, channels, rate);
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                        buffers[c].data[at + i] = static_cast<tFLOAT>(m_pluginBuffers[c].data[i]);
            });
        }
        for (int c = 0; c < channels; ++c)
            ovxcInterpolate4(buffers[c].data, m, m_lastResult[c], m_interpolator[c]);
        outFrames = 4 * m;
    }
    // A plug-in that took more channels than its lanes while it played passed its blocks dry: the
    // module is prepared again for it off the audio thread.
    if (plugin && wantsPreparation())
        this->askPreparation();
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < outFrames; ++i)
            buffers[c].data[i] *= outputGain;
}

bool vsthostAccess::wantsPreparation()
{
    if (!m_pHost->needsPreparation())
        return false;
    // Once for each count the plug-in declares: one that no preparation can serve (beyond the lanes
    // a plug-in can have) asks no more, and plays dry.
    const int declared = m_pHost->declaredLanes();
    if (declared == m_iLanesAskedFor)
        return false;
    m_iLanesAskedFor = declared;
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void vsthost<tFLOAT, tQUALITYMODE>::OnMidiMessage(int status, int data1, int data2)
{
    m_pHost->addMidiMessage(status, data1, data2);
}

template <typename tFLOAT, int tQUALITYMODE>
bool vsthost<tFLOAT, tQUALITYMODE>::setPresetBlock(const unsigned char* data, int size)
{
    vstSetPresetBlock(data, size);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
unsigned char* vsthost<tFLOAT, tQUALITYMODE>::OnGetPreset()
{
    ovxScopeTrace scope(kSource, __LINE__,
                        tQUALITYMODE == 1 ? "vsthost<double, 1>::OnGetPreset" : "vsthost<float, 0>::OnGetPreset");
    return vstGetPreset();
}

template <typename tFLOAT, int tQUALITYMODE>
bool vsthost<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int i, bool b)
{
    return vstSetParameter(id, f, i, b);
}

template <typename tFLOAT, int tQUALITYMODE>
bool vsthost<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int* i, bool* b)
{
    return vstGetParameter(id, f, i, b);
}

template <typename tFLOAT, int tQUALITYMODE>
bool vsthost<tFLOAT, tQUALITYMODE>::getStringParameter(int id, wxString* value)
{
    std::string text;
    if (id != OVX_PARAM_VSTHOST_NAME && id != OVX_PARAM_VSTHOST_PROGRAM_NAME)
        return false;
    const bool answer = vstGetStringParameter(id, text);
    if (value)
        *value = ovxTextFromBytes(text);
    return answer;
}

// The mix-down engine hands the module four samples per host sample, and the plug-in sees each
// group of four as one: a block cut inside a group (which the engine never does) is decimated in
// whole groups and its last samples are not the same as when the group arrives whole.
OVX_SUITE_EXCLUSION("vsthost", ovxSuiteCheck::blockSplit,
                    "the mix-down build decimates by 4 in whole groups; the suite's split cuts inside a group");

void vsthost_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("vsthost", vsthost, OVX_CATEGORY_EFFECTS);
}

template class vsthost<float, 0>;
template class vsthost<double, 1>;
