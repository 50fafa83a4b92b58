/*
 * Carries what modules share whatever their signal processing: parameter access, preset blobs, the
 * prepare cycle, fault recovery and sample conversion. Parameter calls take the engine lock and
 * pass to per-module methods, except for the enable switch and the output level, which are handled
 * here. Preset blobs put a header with those shared settings in front of the module's own data.
 * processFloat and processDouble feed one template that fills the work buffers, calls processBlock
 * and copies the result back. prepare arms two fades that applyFades plays out over later blocks,
 * while noteFault records an action that handleFault carries out afterwards.
 */
#include "ovxcModuleCore.h"

#include "Sn_miscNativeAccess.h"
#include "ovxCrackers.h"
#include "ovxEditorAccess.h"
#include "ovxMessage.h"
#include "ovxPlatformThreads.h"
#include "ovxStockParameters.h"
#include "ovxTrace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr const char* kSource = "primitives/ovxAudioPlugin/ovxcModuleCore";
constexpr int kMessageErrorOk = 0x204;  // OK button with the error icon

// One hook serves every module in the process, whichever template instantiation it belongs to.
// createPanel reads it on each call, so a newly set factory applies to panels made from then on.
ovxHook<ovxModulePanelFactory> g_panelFactory;

// Holds the engine lock of a module's engine for a scope.
class EngineLock
{
public:
    // With no engine, or with an engine that returns no lock, m_pLock is null and the scope simply
    // runs unlocked.
    explicit EngineLock(Sn_miscNativeAccess* engine) : m_pLock(engine ? engine->getEngineLock() : nullptr)
    {
        if (m_pLock)
            m_pLock->Enter();
    }
    ~EngineLock()
    {
        if (m_pLock)
            m_pLock->Leave();
    }
    // A copy would call Leave a second time for a single Enter.
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;

private:
    ovxCriticalSection* m_pLock;
};

template <int tQUALITYMODE>
const char* coreScope(const char* floatName, const char* doubleName)
{
    return tQUALITYMODE == 1 ? doubleName : floatName;
}

// The fields sit at byte offsets in a plain char array, so memcpy replaces a pointer cast that
// could break alignment and aliasing rules. Bytes are stored in the machine's own order.
void writeInt32(unsigned char* at, std::int32_t value) { std::memcpy(at, &value, 4); }
std::int32_t readInt32(const unsigned char* at)
{
    std::int32_t value;
    std::memcpy(&value, at, 4);
    return value;
}
}  // namespace

// Turns decibels into a linear factor; 0 dB gives exp(0) = 1. Silence is matched by exact
// equality, so callers pass the level through ovxLimitLevelDb first, which folds everything at or
// below the silence value onto it. NaN yields 0, which mutes instead of spreading NaN into the
// samples.
float ovxDbToGain(float db)
{
    if (db == OVX_SILENT_DB || std::isnan(db))
        return 0.0f;
    return expf(db / OVX_DB_SCALE);
}

// NaN comes back unchanged and anything at or below the silence value becomes exactly that value.
// Silence has to be tested before the clamp, which would otherwise lift a silent level lying below
// the floor up to the floor.
float ovxLimitLevelDb(float db)
{
    if (std::isnan(db) || db <= OVX_SILENT_DB)
        return std::isnan(db) ? db : OVX_SILENT_DB;
    return std::clamp(db, OVX_LEVEL_FLOOR_DB, OVX_LEVEL_CEILING_DB);
}

float ovxStoredLevelGain(float db)
{
    return ovxDbToGain(ovxLimitLevelDb(ovxCrackers::fixFloat(db)));
}

// The caller owns the result and must free it with delete[]. A size of zero or less still
// allocates one byte, so the pointer is never null, and block is then not read.
unsigned char* ovxCopyPresetBlock(const void* block, int size)
{
    const std::size_t bytes = size > 0 ? static_cast<std::size_t>(size) : 0;
    unsigned char* copy = new unsigned char[bytes > 0 ? bytes : 1];
    if (bytes > 0)
        std::memcpy(copy, block, bytes);
    return copy;
}

// Overwrites only the leading bytes that both sides have. With a 40-byte block and 24 stored
// bytes, the first 24 are replaced and the last 16 keep what the block held; with 60 stored bytes,
// the last 20 are ignored. Values set in the block beforehand therefore serve as defaults for
// missing fields.
bool ovxReadPresetBlock(void* block, int blockSize, const unsigned char* data, int size)
{
    if (data == nullptr)
        return false;
    const int bytes = std::clamp(size, 0, blockSize);
    std::memcpy(block, data, static_cast<std::size_t>(bytes));
    return true;
}

void ovxSetModulePanelFactory(ovxModulePanelFactory factory)
{
    g_panelFactory.set(std::move(factory));
}

template <typename tFLOAT, int tQUALITYMODE>
ovxcModuleCore<tFLOAT, tQUALITYMODE>::ovxcModuleCore(Sn_miscNativeAccess* engine) : m_pEngine(engine)
{
}

template <typename tFLOAT, int tQUALITYMODE>
ovxcModuleCore<tFLOAT, tQUALITYMODE>::~ovxcModuleCore()
{
    m_workBuffers[0].release();
    m_workBuffers[1].release();
}

// ---- typed parameters ---------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void ovxcModuleCore<tFLOAT, tQUALITYMODE>::setOutputLevelDb(float requestedDb)
{
    // Level, gain and active flag all derive from the same limited value. Change the level through
    // this method, or the three drift apart.
    const float db = ovxLimitLevelDb(requestedDb);
    m_outputLevel = static_cast<tFLOAT>(db);
    m_outputGain = static_cast<tFLOAT>(ovxDbToGain(db));
    // Levels within 0.1 dB of unity count as inactive: 0.05 gives false, -6 gives true. The gain
    // is stored either way.
    m_bOutputLevelActive = std::fabs(db) > 0.1f;
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcModuleCore<tFLOAT, tQUALITYMODE>::setString(int id, const wxString& value)
{
    EngineLock lock(m_pEngine);
    return setStringParameter(id, value);
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcModuleCore<tFLOAT, tQUALITYMODE>::setBool(int id, bool value)
{
    EngineLock lock(m_pEngine);
    if (id == OVX_PARAM_MODULE_ENABLE)
    {
        setEnabledRaw(value);
        // A quick output fade-in over the switch, without leaving a skip section open.
        if (m_pEngine)
        {
            m_pEngine->doSkipProcessing(true, false);
            m_pEngine->dontSkipProcessing();
        }
        return true;
    }
    // setParameter has one slot each for float, int and bool; the typed setters fill their own and
    // pass zero or false in the others.
    return setParameter(id, 0.0f, 0, value);
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcModuleCore<tFLOAT, tQUALITYMODE>::setInt(int id, int value)
{
    EngineLock lock(m_pEngine);
    return setParameter(id, 0.0f, value, false);
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcModuleCore<tFLOAT, tQUALITYMODE>::setFloat(int id, float value)
{
    EngineLock lock(m_pEngine);
    if (id == OVX_PARAM_MODULE_OUTPUT_LEVEL)
    {
        // The stored level is the limited one, so getFloat can return another number than was set
        // here, for instance the ceiling after a higher request.
        setOutputLevelDb(value);
        return true;
    }
    return setParameter(id, value, 0, false);
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcModuleCore<tFLOAT, tQUALITYMODE>::getArray(int id, float* destination, int count)
{
    EngineLock lock(m_pEngine);
    return getArrayParameter(id, destination, count);
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcModuleCore<tFLOAT, tQUALITYMODE>::getString(int id, wxString* value)
{
    EngineLock lock(m_pEngine);
    return getStringParameter(id, value);
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcModuleCore<tFLOAT, tQUALITYMODE>::getBool(int id, bool* value)
{
    EngineLock lock(m_pEngine);
    if (id == OVX_PARAM_MODULE_ENABLE)
    {
        if (value)
            *value = m_bEnabled;
        return true;
    }
    // getParameter is handed a valid pointer for each type. A null destination is replaced by a
    // scratch variable, so callers may pass null when they only want the result.
    float f = 0.0f;
    int i = 0;
    bool scratch = false;
    return getParameter(id, &f, &i, value ? value : &scratch);
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcModuleCore<tFLOAT, tQUALITYMODE>::getInt(int id, int* value)
{
    EngineLock lock(m_pEngine);
    float f = 0.0f;
    int scratch = 0;
    bool b = false;
    return getParameter(id, &f, value ? value : &scratch, &b);
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcModuleCore<tFLOAT, tQUALITYMODE>::getFloat(int id, float* value)
{
    EngineLock lock(m_pEngine);
    if (id == OVX_PARAM_MODULE_OUTPUT_LEVEL)
    {
        if (value)
            *value = static_cast<float>(m_outputLevel);
        return true;
    }
    float scratch = 0.0f;
    int i = 0;
    bool b = false;
    return getParameter(id, value ? value : &scratch, &i, &b);
}

// ---- preset blob --------------------------------------------------------------------------------

namespace
{
// Zero marks an unknown kind; the preset methods test for it before they touch any data.
int presetHeaderSize(int kind)
{
    if (kind == OVX_PRESET_KIND_MODULE)
        return OVX_PRESET_HEADER_MODULE;
    if (kind == OVX_PRESET_KIND_CHAIN)
        return OVX_PRESET_HEADER_CHAIN;
    return 0;
}
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
int ovxcModuleCore<tFLOAT, tQUALITYMODE>::getModulePresetSize(int kind)
{
    const int header = presetHeaderSize(kind);
    return header == 0 ? 0 : presetDataSize() + header;
}

// Returns a new[] array of getModulePresetSize(kind) bytes that the caller must free with
// delete[], or null for an unknown kind.
template <typename tFLOAT, int tQUALITYMODE>
unsigned char* ovxcModuleCore<tFLOAT, tQUALITYMODE>::getModulePreset(int kind)
{
    const int header = presetHeaderSize(kind);
    if (header == 0)
        return nullptr;
    unsigned char* blob = new unsigned char[static_cast<std::size_t>(header + presetDataSize())];
    writeModulePreset(kind, blob);
    return blob;
}

// The blob must have room for getModulePresetSize(kind) bytes. Layout: the enable switch at byte
// 0, the channel mode at 4, for the chain kind the output level as a float at 8, then the module
// data right after the header. setModulePreset reads the same offsets, so both must change
// together.
template <typename tFLOAT, int tQUALITYMODE>
bool ovxcModuleCore<tFLOAT, tQUALITYMODE>::writeModulePreset(int kind, unsigned char* blob)
{
    const int header = presetHeaderSize(kind);
    if (header == 0)
        return false;
    const int dataSize = presetDataSize();
    // Clearing the whole header first gives bytes that no field covers a fixed value, so equal
    // settings give equal headers.
    std::memset(blob, 0, static_cast<std::size_t>(header));
    writeInt32(blob, m_bEnabled ? OVX_SWITCH_ON : 0);
    writeInt32(blob + 4, getChannelMode() == 1 ? OVX_SWITCH_ON : 0);
    if (kind == OVX_PRESET_KIND_CHAIN)
    {
        const float level = static_cast<float>(m_outputLevel);
        std::memcpy(blob + 8, &level, 4);
    }
    if (dataSize > 0)
        OnWritePreset(blob + header);
    return true;
}

// Takes ownership of the record from OnGetPreset, which must be a new[] array of at least
// presetDataSize() bytes, as ovxCopyPresetBlock makes. A null record writes zeros, so the data
// area is always filled.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcModuleCore<tFLOAT, tQUALITYMODE>::OnWritePreset(unsigned char* data)
{
    const auto dataSize = static_cast<std::size_t>(presetDataSize());
    unsigned char* record = OnGetPreset();
    if (record)
        std::memcpy(data, record, dataSize);
    else
        std::memset(data, 0, dataSize);
    delete[] record;
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcModuleCore<tFLOAT, tQUALITYMODE>::resetModulePreset()
{
    m_bEnabled = true;
    // A null block of size 0 asks the module for its default settings; setModulePreset uses the
    // same call before it loads a blob of another size.
    const bool result = setPresetBlock(nullptr, 0);
    setOutputLevelDb(0.0f);
    checkGuardBytes("resetting preset");
    return result;
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcModuleCore<tFLOAT, tQUALITYMODE>::setModulePreset(const unsigned char* blob, int size, int kind)
{
    const int header = presetHeaderSize(kind);
    // A blob that does not even hold its header is refused before anything is read.
    if (header == 0 || blob == nullptr || size < header)
        return false;

    // Only the exact OVX_SWITCH_ON value counts as on; any other number reads as off, or as
    // channel mode 2 for the second field. These header settings are applied before the size check
    // and stay in force even if the module data is refused below.
    m_bEnabled = readInt32(blob) == OVX_SWITCH_ON;
    setChannelMode(readInt32(blob + 4) == OVX_SWITCH_ON ? 1 : 2);
    if (kind == OVX_PRESET_KIND_CHAIN)
    {
        float level;
        std::memcpy(&level, blob + 8, 4);
        setOutputLevelDb(ovxCrackers::fixFloat(level));
    }

    const int expected = getModulePresetSize(kind);
    if (size != expected)
    {
        trace(kSource, __LINE__, OVX_LOG_STATUS,
              "Module preset size differs from current version, probably an old version. Applying default values first.");
        // Defaults go in first so that settings the blob does not supply start from known values
        // and not from the previous preset.
        setPresetBlock(nullptr, 0);
        checkGuardBytes("resetting preset due to bad preset");
        // A shorter blob is taken as an older one and needs the module's consent. A longer one
        // goes on to setPresetBlock with its full data length.
        if (size < expected && !acceptsOlderPresets())
        {
            // The stored settings are lost: the module keeps its defaults and the caller hears so.
            trace(kSource, __LINE__, OVX_LOG_STATUS, "Module does not accept older version presets");
            return false;
        }
    }
    const bool result = setPresetBlock(blob + header, size - header);
    checkGuardBytes("loading preset");
    return result;
}

// ---- life cycle ---------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void ovxcModuleCore<tFLOAT, tQUALITYMODE>::prepare()
{
    ovxScopeTrace scope(kSource, __LINE__,
                        coreScope<tQUALITYMODE>("ovxcModuleCore<float, 0>::prepare", "ovxcModuleCore<double, 1>::prepare"));
    if (m_bPrepared)
    {
        trace(kSource, __LINE__, OVX_LOG_STATUS, "Already prepared... Returning...");
        return;
    }
    resetHalfRateState();
    skipProcessing();
    // The lock is held until the function returns, so the fade state and m_bPrepared are also
    // updated under it, after processing has been told to resume.
    EngineLock lock(m_pEngine);
    OnPrepare();
    checkGuardBytes("preparing stream");
    resumeProcessing();
    // Both ramps restart from zero, so the stream fades in after each prepare.
    m_inputFadeRamp = 0;
    m_outputFadeRamp = 0;
    m_bInputFadePending = true;
    m_bOutputFadePending = true;
    m_bSecondChannelPending = false;
    m_bPrepared = true;
    if (m_pPanel)
        m_pPanel->reflectGUI(false);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcModuleCore<tFLOAT, tQUALITYMODE>::unprepare()
{
    ovxScopeTrace scope(kSource, __LINE__,
                        coreScope<tQUALITYMODE>("ovxcModuleCore<float, 0>::unprepare", "ovxcModuleCore<double, 1>::unprepare"));
    if (!m_bPrepared)
    {
        trace(kSource, __LINE__, OVX_LOG_STATUS, "Already unprepared... Returning...");
        return;
    }
    // Skipping is requested before the lock is taken, in the same order as in prepare, and each
    // skip is matched by one resume.
    skipProcessing();
    EngineLock lock(m_pEngine);
    OnUnprepare();
    checkGuardBytes("unpreparing stream");
    resumeProcessing();
    m_bPrepared = false;
}

// Decides what the next handleFault does. If OVX_FAULT_RESETS were 3, faults 1 to 3 would ask for
// a reset, the fourth would switch the module off, and later ones would return none. While an
// action is pending, further faults are neither counted nor allowed to replace it.
template <typename tFLOAT, int tQUALITYMODE>
typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::FaultAction ovxcModuleCore<tFLOAT, tQUALITYMODE>::noteFault()
{
    if (m_pendingFault.load() != FaultAction::none || m_iFaultCount > OVX_FAULT_RESETS)
        return FaultAction::none;
    ++m_iFaultCount;
    const FaultAction action = m_iFaultCount <= OVX_FAULT_RESETS ? FaultAction::reset : FaultAction::switchOff;
    m_pendingFault = action;
    return action;
}

// Carries out the pending action and returns it, even when there was nothing to do. A reset on an
// unprepared module only clears the request.
template <typename tFLOAT, int tQUALITYMODE>
typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::FaultAction ovxcModuleCore<tFLOAT, tQUALITYMODE>::handleFault()
{
    ovxScopeTrace scope(kSource, __LINE__,
                        coreScope<tQUALITYMODE>("ovxcModuleCore<float, 0>::handleFault",
                                                "ovxcModuleCore<double, 1>::handleFault"));
    EngineLock lock(m_pEngine);
    const FaultAction action = m_pendingFault.load();
    // The module is restarted through its own hooks, not through unprepare and prepare, so
    // m_bPrepared stays true throughout. The fades are armed again to cover the restart.
    if ((action == FaultAction::reset || action == FaultAction::prepare) && m_bPrepared)
    {
        OnUnprepare();
        OnPrepare();
        checkGuardBytes("resetting after a fault");
        m_inputFadeRamp = 0;
        m_outputFadeRamp = 0;
        m_bInputFadePending = true;
        m_bOutputFadePending = true;
    }
    else if (action == FaultAction::switchOff)
    {
        m_bEnabled = false;
        refreshGUI();
    }
    m_bSecondChannelPending = false;
    // Cleared last, so noteFault ignores faults raised while the action is still running.
    m_pendingFault = FaultAction::none;
    return action;
}

// Tests all four guards without stopping at the first bad one, so the trace shows each damaged
// spot. Null guard pointers are skipped.
template <typename tFLOAT, int tQUALITYMODE>
bool ovxcModuleCore<tFLOAT, tQUALITYMODE>::traceCorruptGuardBytes()
{
    std::uint32_t* const guards[4] = {pCheckGuardBytes00, pCheckGuardBytes01, pCheckGuardBytes02, pCheckGuardBytes03};
    bool corrupt = false;
    for (int i = 0; i < 4; ++i)
    {
        if (guards[i] && *guards[i] != OVX_GUARD_BYTES)
        {
            trace(kSource, __LINE__, OVX_LOG_BUG, "Module %s => pCheckGuardBytes%02d != OVX_GUARD_BYTES => 0x%08x",
                  moduleName(), i, static_cast<unsigned>(*guards[i]));
            corrupt = true;
        }
    }
    return corrupt;
}

// The operation text completes the "When ..." part of the message, so pass a phrase such as
// "loading preset".
template <typename tFLOAT, int tQUALITYMODE>
void ovxcModuleCore<tFLOAT, tQUALITYMODE>::checkGuardBytes(const char* operation)
{
    if (traceCorruptGuardBytes())
        ovxMessage(kMessageErrorOk,
                   "Error - Please contact Velkor\nthat the following error has occured:\nWhen %s, \"%s\" has corrupt guard bytes",
                   operation, moduleName());
}

// ---- engine services ------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
float ovxcModuleCore<tFLOAT, tQUALITYMODE>::getHostSampleRate()
{
    return m_pEngine ? m_pEngine->getSampleRate() : 0.0f;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcModuleCore<tFLOAT, tQUALITYMODE>::skipProcessing()
{
    if (m_pEngine)
        m_pEngine->doSkipProcessing(false, false);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcModuleCore<tFLOAT, tQUALITYMODE>::resumeProcessing()
{
    if (m_pEngine)
        m_pEngine->dontSkipProcessing();
}

// Each call needs a matching unlockEngine; prefer EngineLock where a scope will do, since it also
// releases on early returns.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcModuleCore<tFLOAT, tQUALITYMODE>::lockEngine()
{
    if (m_pEngine)
        m_pEngine->getEngineLock()->Enter();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcModuleCore<tFLOAT, tQUALITYMODE>::unlockEngine()
{
    if (m_pEngine)
        m_pEngine->getEngineLock()->Leave();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcModuleCore<tFLOAT, tQUALITYMODE>::refreshGUI()
{
    if (m_pPanel)
        m_pPanel->reflectGUI(false);
}

template <typename tFLOAT, int tQUALITYMODE>
ovxModulePanelAccess* ovxcModuleCore<tFLOAT, tQUALITYMODE>::createPanel(wxWindow* parent, int x, int y)
{
    // The test and the call use the same local copy, so a factory set in between cannot change
    // what is called.
    const ovxModulePanelFactory factory = g_panelFactory.get();
    return factory ? factory(this, parent, x, y) : nullptr;
}

// ---- processing -------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
template <typename tSAMPLE>
void ovxcModuleCore<tFLOAT, tQUALITYMODE>::processThroughWorkBuffers(tSAMPLE** channels, int frames, int channelCount)
{
    if (frames <= 0 || channels == nullptr)
        return;
    // Limits the count to 0..2, since there are two work buffers. Channels beyond the second are
    // left untouched.
    const int n = channelCount < 0 ? 0 : (channelCount > 2 ? 2 : channelCount);
    // Both buffers are grown even for mono, because applyFades fetches both data pointers.
    m_workBuffers[0].grow(frames);
    m_workBuffers[1].grow(frames);
    for (int c = 0; c < n; ++c)
    {
        if (!channels[c])
            continue;
        tFLOAT* work = m_workBuffers[c].data;
        for (int i = 0; i < frames; ++i)
            work[i] = static_cast<tFLOAT>(channels[c][i]);
    }
    processBlock(m_workBuffers, frames, n);
    // Results are written back in place over the caller's samples, narrowed when tSAMPLE is float
    // and the work type is double.
    for (int c = 0; c < n; ++c)
    {
        if (!channels[c])
            continue;
        const tFLOAT* work = m_workBuffers[c].data;
        for (int i = 0; i < frames; ++i)
            channels[c][i] = static_cast<tSAMPLE>(work[i]);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcModuleCore<tFLOAT, tQUALITYMODE>::processFloat(float** channels, int frames, int channelCount)
{
    processThroughWorkBuffers(channels, frames, channelCount);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcModuleCore<tFLOAT, tQUALITYMODE>::processDouble(double** channels, int frames, int channelCount)
{
    processThroughWorkBuffers(channels, frames, channelCount);
}

// Multiplies the block by a rising ramp, using either the input or the output state. Ramp and flag
// are references to members, so a fade that outlasts one block goes on in the next.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcModuleCore<tFLOAT, tQUALITYMODE>::applyFades(Buffer* buffers, int frames, int channelCount, bool input)
{
    if (!m_bInputFadePending && !m_bOutputFadePending)
        return;
    bool& pending = input ? m_bInputFadePending : m_bOutputFadePending;
    tFLOAT& ramp = input ? m_inputFadeRamp : m_outputFadeRamp;
    if (!pending)
        return;
    const tFLOAT rate = static_cast<tFLOAT>(getHostSampleRate());
    // The step makes a fade of 100 ms: at 48000 Hz it is 1000 / 4800000 = 1/4800, so full level is
    // reached after about 4800 samples.
    const tFLOAT step = tFLOAT(1000) / (rate * tFLOAT(100));
    tFLOAT* left = buffers[0].data;
    tFLOAT* right = buffers[1].data;
    for (int i = 0; i < frames; ++i)
    {
        ramp += step;
        // From this sample on the gain would be 1, so the rest of the block stays as it is and
        // later calls return early.
        if (ramp >= tFLOAT(1))
        {
            pending = false;
            return;
        }
        if (channelCount == 1)
            left[i] *= ramp;
        else if (channelCount == 2)
        {
            left[i] *= ramp;
            right[i] *= ramp;
        }
    }
}

// The empty body leaves the work buffers as they were filled, so the audio passes through with no
// processing.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcModuleCore<tFLOAT, tQUALITYMODE>::processBlock(Buffer*, int, int)
{
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcModuleCore<tFLOAT, tQUALITYMODE>::mergeBranches(Buffer*, Buffer*, Buffer*, int, int)
{
}

// The member definitions live in this source file, so other translation units can link only
// against the combinations instantiated here. The scope names passed to coreScope spell out these
// same two.
template class ovxcModuleCore<float, 0>;
template class ovxcModuleCore<double, 1>;
