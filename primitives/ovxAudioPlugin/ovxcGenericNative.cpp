// The generic engine: construction, settings, typed engine parameters, lookups, the MIDI map
// check, preparation and stream events, post-construction and the performance measurement.

#include "ovxcGenericNative.h"

#include "ovxCNumbers.h"
#include "ovxFormatWrapper.h"
#include "ovxHTlog.h"
#include "ovxMessage.h"
#include "ovxPaths.h"
#include "ovxPlatformSystem.h"
#include "ovxPresetManager.h"
#include "ovxTextFile.h"
#include "ovxTrace.h"

#include <wx/filefn.h>
#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace
{
constexpr const char* kSource = "primitives/ovxAudioPlugin/ovxcGenericNative";
constexpr int kMessageYesNo = 0x0A;  // wxYES_NO
constexpr int kAnswerYes = 0x02;     // wxYES
// The anti-denormal noise starts from the same seed in every engine and every run, so the same
// program rendered twice from the same input gives the same samples.
constexpr std::uint32_t kNoiseSeed = 0x2545f491u;

// One for the process, whichever build the engine is.
std::recursive_mutex& sessionLogDecisionLock()
{
    static std::recursive_mutex lock;
    return lock;
}
}  // namespace

// Scope trace named after the method, with this build's template arguments.
#define OVX_ENGINE_SCOPE(method)                                                                     \
    ovxScopeTrace engineScope(kSource, __LINE__,                                                     \
                              tQUALITYMODE == 1 ? "ovxcGenericNative<double, 1>::" method            \
                                                : "ovxcGenericNative<float, 0>::" method)

// ---- control callback ---------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void ovxcControlCallback_GN<tFLOAT, tQUALITYMODE>::beginEdit()
{
    m_pEngine->beginControlEdit();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcControlCallback_GN<tFLOAT, tQUALITYMODE>::endEdit()
{
    m_pEngine->endControlEdit();
}

// ---- construction -------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
ovxcGenericNative<tFLOAT, tQUALITYMODE>::ovxcGenericNative(ovxFormatWrapper* host)
{
    OVX_ENGINE_SCOPE("ovxcGenericNative");
    resetStockParameters(m_stockParameters);
    // The data folder first: the session-log decision reads its options from there.
    m_dataDir = g_installationPath;
    offerSessionLog();

    m_pHost = host;
    m_programBank.iCurrentBank = -1;
    m_programBank.iCurrentProgram = -1;

    m_pPresetManager = createPresetManager(getIntOption("bank write permission from id", 64));

    m_iUnitHeightInUse = 0;
    m_iUnitHeight = 0;
    loadSettings();

    m_iCriticalThreadId = OVX_NO_THREAD;
    m_bSkipQuickStep = false;
    m_bSkipFromZero = false;
    m_iSkipProcessing = 0;
    resetRamps();
    m_pGUI = nullptr;
    m_bTweakOpen = false;
    m_iChannels = -1;
    m_fExternalSampleRate = 44100.0f;
    m_iChunkSize = 0;

    m_noiseState = kNoiseSeed;

    m_bMidiLearnEnabled = true;
    m_silenceThreshold = static_cast<tFLOAT>(expf(-9.242144f));

    setEngineLevelDb(0, false, true);
    setEngineLevelDb(0, true, true);

    m_bNormalizeInput = false;
    m_bNormalizeOutput = false;
    m_bOutputLimiter = false;
    m_limiterActivity = 0;
    m_limiterGain = 1;
    m_limiterRelease = 0;
    m_iLastBlockLength = 0;
    m_inputMeter = 0;
    m_inputGainMeter = 0;
    m_outputMeter = 0;
    m_pMidiMapDialog = nullptr;
    m_lastInputSample[0] = m_lastInputSample[1] = 0.0;
    m_bMonoChain = false;

    buildNoiseTable(1024);

    clearParamMap(m_paramMap, m_modules, -1);
    verifyParamMap(m_paramMap, m_modules);

    resetStockParameters(m_stockParameters);
    m_iCurrentAutomatableParameter = -1;
    m_pControlCallback = new ovxcControlCallback_GN<tFLOAT, tQUALITYMODE>(this);

    m_faultResetThread = std::thread([this] { runFaultResets(); });
}

template <typename tFLOAT, int tQUALITYMODE>
ovxcGenericNative<tFLOAT, tQUALITYMODE>::~ovxcGenericNative()
{
    OVX_ENGINE_SCOPE("~ovxcGenericNative");
    m_bStopFaultResets = true;
    m_faultWakeUp.post();
    if (m_faultResetThread.joinable())
        m_faultResetThread.join();
    deleteCurrentModules(m_paramMap, m_modules);
    releasePresetManager(m_pPresetManager);
    m_pPresetManager = nullptr;
    delete m_pControlCallback;
    m_pControlCallback = nullptr;
}

template <typename tFLOAT, int tQUALITYMODE>
int ovxcGenericNative<tFLOAT, tQUALITYMODE>::getIntOption(const wxString& key, int defaultValue)
{
    ovxTextFile* file = openOptionsFile(false);
    const int value = readIntOption(file, key, defaultValue);
    closeOptionsFile(file);
    return value;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::offerSessionLog()
{
    // Engines made on several host threads at once decide one after the other: the first starts
    // the log (and takes "log once"), the others find it started.
    std::unique_lock<std::recursive_mutex> decision(sessionLogDecisionLock());
    if (ovxHTlog::isLogCreated())
        return;  // the first engine of the process has decided already

    const bool logAlways = getBoolOption("log", false);
    const bool logOnce = getBoolOption("log once", false);
    if (logOnce)
        setBoolOption("log once", false);

    // Without a data folder there is nowhere to keep a log.
    const wxString logFile = ovxJoinPath(g_installationPath, "Session.htm");
    bool logging = !logFile.empty() && (logAlways || logOnce);
    if (!logging && !logFile.empty() && ovxIsShiftKeyDown())
    {
        // Nobody waits on the user's answer.
        decision.unlock();
        const wxString question = "Press YES to turn logging ON.\nThe following log file will be created:\n\n" + logFile;
        logging = ovxMessage(kMessageYesNo, "%s", static_cast<const char*>(question.utf8_str())) == kAnswerYes;
        decision.lock();
        if (ovxHTlog::isLogCreated())
            return;  // another engine started it meanwhile
    }

    if (!logging)
    {
        setTraceActive(false);
        return;
    }
    setTraceActive(true);
    ovxHTlog* log = new ovxHTlog("zeVedevov", logFile);
    {
        // A trace on another thread writes to the target it found under the trace lock: the old
        // target is put aside and deleted under that lock too, never while a row goes into it.
        ovxCriticalSectionLocker traceLock(ovxTraceLock());
        delete wxLog::SetActiveTarget(log);
    }
    for (const char* mask : {"messages", "focus", "activation", "ovxMacTLW", "ovxMacTlwHook"})
        wxLog::AddTraceMask(mask);
    wxLog::SetVerbose(true);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::loadSettings()
{
    m_bAutomationEnabled = isAutomationAvailable() && getIntOption("enable automation", 1) == 1;

    int units = getIntOption("unit_height", 0);
    if (units == 0)
    {
        // Derived from the screen; without a display a fixed rack height.
        const ovxDisplayMetrics metrics = ovxGetDisplayMetrics();
        units = metrics.screenHeight > 0 ? (metrics.screenHeight - 200) / 64 : OVX_HEADLESS_UNIT_HEIGHT;
    }
    m_iUnitHeight = units < 2 ? 2 : (units > 16 ? 16 : units);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::setEngineLevelDb(tFLOAT levelDb, bool input, bool refreshEditor)
{
    ovxCriticalSectionLocker lock(m_engineLock);
    // A stored or hosted level of 1e30 dB would be an infinite gain: levels are held to their range.
    if (!std::isnan(levelDb))
    {
        const tFLOAT inFloatRange = std::clamp(levelDb, static_cast<tFLOAT>(OVX_SILENT_DB),
                                               static_cast<tFLOAT>(OVX_LEVEL_CEILING_DB));
        levelDb = static_cast<tFLOAT>(ovxLimitLevelDb(static_cast<float>(inFloatRange)));
    }
    const tFLOAT gain = (levelDb == static_cast<tFLOAT>(OVX_SILENT_DB) || std::isnan(levelDb))
                            ? tFLOAT(0)
                            : static_cast<tFLOAT>(expf(static_cast<float>(levelDb) / OVX_DB_SCALE));
    if (input)
    {
        m_inputLevelDb = levelDb;
        m_inputGain = gain;
    }
    else
    {
        m_outputLevelDb = levelDb;
        m_outputGain = gain;
    }
    if (refreshEditor && m_pGUI)
    {
        if (ovxModulePanelAccess* header = m_pGUI->getChainHeader())
            header->reflectGUI(false);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::resetRamps()
{
    m_startRamp = 0;
    m_endRamp = m_bSkipFromZero ? tFLOAT(0) : tFLOAT(-1);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::buildNoiseTable(int count)
{
    m_noise.reallocate(count);
    for (int i = 0; i < count; ++i)
    {
        // xorshift32: uniformly spread low bits, no shared C library state.
        std::uint32_t s = m_noiseState;
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        m_noiseState = s;
        m_noise.data[i] = static_cast<tFLOAT>(static_cast<float>(static_cast<int>(s % 1024u) - 512) * 1e-20f);
    }
}

// ---- typed engine parameters (input level 202, output level 28) ---------------------------------

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcGenericNative<tFLOAT, tQUALITYMODE>::setBool(int id, bool)
{
    ovxCriticalSectionLocker lock(m_engineLock);
    if (id != OVX_PARAM_ENGINE_OUTPUT_LEVEL && id != OVX_PARAM_ENGINE_INPUT_LEVEL)
        return false;
    setEngineLevelDb(0, id == OVX_PARAM_ENGINE_INPUT_LEVEL, false);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcGenericNative<tFLOAT, tQUALITYMODE>::setInt(int id, int)
{
    return setBool(id, false);
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcGenericNative<tFLOAT, tQUALITYMODE>::setFloat(int id, float value)
{
    ovxCriticalSectionLocker lock(m_engineLock);
    if (id != OVX_PARAM_ENGINE_OUTPUT_LEVEL && id != OVX_PARAM_ENGINE_INPUT_LEVEL)
        return false;
    setEngineLevelDb(static_cast<tFLOAT>(value), id == OVX_PARAM_ENGINE_INPUT_LEVEL, false);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcGenericNative<tFLOAT, tQUALITYMODE>::getBool(int id, bool*)
{
    ovxCriticalSectionLocker lock(m_engineLock);
    return id == OVX_PARAM_ENGINE_OUTPUT_LEVEL || id == OVX_PARAM_ENGINE_INPUT_LEVEL;
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcGenericNative<tFLOAT, tQUALITYMODE>::getInt(int id, int*)
{
    ovxCriticalSectionLocker lock(m_engineLock);
    return id == OVX_PARAM_ENGINE_OUTPUT_LEVEL || id == OVX_PARAM_ENGINE_INPUT_LEVEL;
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcGenericNative<tFLOAT, tQUALITYMODE>::getFloat(int id, float* value)
{
    ovxCriticalSectionLocker lock(m_engineLock);
    if (id == OVX_PARAM_ENGINE_OUTPUT_LEVEL)
    {
        if (value)
            *value = static_cast<float>(m_outputLevelDb);
        return true;
    }
    if (id == OVX_PARAM_ENGINE_INPUT_LEVEL)
    {
        if (value)
            *value = static_cast<float>(m_inputLevelDb);
        return true;
    }
    return false;
}

// ---- lookups ------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
int ovxcGenericNative<tFLOAT, tQUALITYMODE>::getStockModuleCategory(const wxString& moduleName)
{
    for (const MODULE_CORE_INFO& entry : m_moduleCoreList)
        if (entry.name == moduleName)
            return entry.category;
    return -1;
}

template <typename tFLOAT, int tQUALITYMODE>
wxString ovxcGenericNative<tFLOAT, tQUALITYMODE>::getAutomatableParameterName(int automationIndex)
{
    const char* name = automatableParameterNameText(automationIndex);
    return name[0] != '\0' ? wxString(name) : wxString();
}

template <typename tFLOAT, int tQUALITYMODE>
const char* ovxcGenericNative<tFLOAT, tQUALITYMODE>::automatableParameterNameText(int automationIndex) const
{
    if (automationIndex < 0 || automationIndex >= static_cast<int>(m_automatableParameters.size()))
        return "";
    const int id = m_automatableParameters[static_cast<std::size_t>(automationIndex)];
    if (!isStockParameterId(id) || m_stockParameters[id].pszName == nullptr)
        return "";
    return m_stockParameters[id].pszName;
}

template <typename tFLOAT, int tQUALITYMODE>
wxString ovxcGenericNative<tFLOAT, tQUALITYMODE>::getParamMapParameterName(int mapPosition)
{
    ovxCriticalSectionLocker lock(m_engineLock);
    if (mapPosition < 0 || mapPosition >= static_cast<int>(m_paramMap.size()))
        return wxString();
    const int id = m_paramMap[static_cast<std::size_t>(mapPosition)].iParameterId;
    if (!isStockParameterId(id) || m_stockParameters[id].pszName == nullptr)
        return wxString();
    return wxString(m_stockParameters[id].pszName);
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcGenericNative<tFLOAT, tQUALITYMODE>::getParamMapAssignment(int mapPosition, int* statusType, int* data1)
{
    ovxCriticalSectionLocker lock(m_engineLock);
    if (mapPosition < 0 || mapPosition >= static_cast<int>(m_paramMap.size()))
        return false;
    const PARAM_MAP_ENTRY& entry = m_paramMap[static_cast<std::size_t>(mapPosition)];
    if (statusType)
        *statusType = entry.iStatus;
    if (data1)
        *data1 = entry.iData1;
    return true;
}

// ---- sample rate and channels -------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
float ovxcGenericNative<tFLOAT, tQUALITYMODE>::getSampleRate()
{
    const float rate = m_fExternalSampleRate;
    return isOversampling() ? rate * 4.0f : rate;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::setExternalSampleRate(float rate)
{
    OVX_ENGINE_SCOPE("setExternalSampleRate");
    const float current = m_fExternalSampleRate;
    if (rate == current)
        return;
    if (!ovxUsableSampleRate(rate))
    {
        // From a damaged preferences file or an odd caller: no module could run at it.
        trace(kSource, __LINE__, OVX_LOG_ERROR, "The sample rate %f Hz is refused; %f Hz stays",
              static_cast<double>(rate), static_cast<double>(current));
        return;
    }
    trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "Switching samplerate from %f Hz to %f Hz", current, rate);
    m_fExternalSampleRate = rate;
    unprepareProcessing();
    prepareProcessing();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::setChannels(int channels)
{
    OVX_ENGINE_SCOPE("setChannels");
    m_iChannels = channels;
}

// The parameter map check (verifyParamMap) lives with the other map steps in ovxcGenericNative_params.cpp.

// ---- preparation, stream events, presets, editor ------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcGenericNative<tFLOAT, tQUALITYMODE>::prepareProcessing()
{
    OVX_ENGINE_SCOPE("prepareProcessing");
    // Each missing setting gets its default; a rate the host set before the channel count stays.
    if (m_iChannels <= 0)
        m_iChannels = 2;
    if (!(getExternalSampleRate() > 0.0f))
        setExternalSampleRate(44100.0f);
    return OnPrepareProcessing();
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcGenericNative<tFLOAT, tQUALITYMODE>::unprepareProcessing()
{
    OVX_ENGINE_SCOPE("unprepareProcessing");
    return OnUnprepareProcessing();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::OnStartStream()
{
    OVX_ENGINE_SCOPE("OnStartStream");
    m_iCriticalThreadId = OVX_NO_THREAD;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::OnStopStream()
{
    OVX_ENGINE_SCOPE("OnStopStream");
    m_iCriticalThreadId = OVX_NO_THREAD;
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcGenericNative<tFLOAT, tQUALITYMODE>::loadEmptyPreset()
{
    return OnSetPreset(nullptr, 0);
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcGenericNative<tFLOAT, tQUALITYMODE>::getPreset(unsigned char** chunk, int* size)
{
    OVX_ENGINE_SCOPE("getPreset");
    traceChunkThread();
    return OnGetPreset(chunk, size);
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcGenericNative<tFLOAT, tQUALITYMODE>::getPresetInto(std::vector<unsigned char>& chunk)
{
    OVX_ENGINE_SCOPE("getPreset");
    traceChunkThread();
    // resize keeps the capacity: the buffer grows only for a longer chunk than it ever held.
    writeProgramChunk([&chunk](std::size_t bytes) {
        chunk.resize(bytes);
        return chunk.data();
    });
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::traceChunkThread()
{
    // Writing the chunk only reads the chain, under the engine lock: the blocks go on as they were
    // on any thread. A host that saves on its audio thread asks between two of its blocks, so none
    // runs meanwhile; a skip section there would only restart the fade-in, and the next 10,000
    // samples would be silent at every save.
    const std::uint32_t caller = ovxGetCurrentThreadId();
    const std::uint32_t critical = m_iCriticalThreadId;
    if (caller == critical)
        trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Thread is critical (%d). The chunk is written between its blocks",
              static_cast<int>(caller));
    else
        trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Thread (%d) is not critical (%d). Will not skip processing.",
              static_cast<int>(caller), static_cast<int>(critical));
}

template <typename tFLOAT, int tQUALITYMODE>
ovxEditorAccess* ovxcGenericNative<tFLOAT, tQUALITYMODE>::createGUI(wxWindow* parent)
{
    OVX_ENGINE_SCOPE("createGUI");
    {
        ovxCriticalSectionLocker lock(m_engineLock);
        if (m_pGUI)
        {
            trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Returning existing m_pGUI");
            return m_pGUI;
        }
    }
    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Creating new m_pGUI");
    // The editor loads its skin and builds its rack on the GUI thread without the engine lock, so
    // the audio goes on meanwhile; it takes the lock itself wherever it reaches the chain.
    ovxEditorAccess* editor = OnCreateGUI(parent);
    {
        ovxCriticalSectionLocker lock(m_engineLock);
        m_pGUI = editor;
    }
    if (editor)
    {
        // A chain edit on another thread while the rack was built found no editor to tell.
        editor->refreshModuleConfiguration(false);
        editor->OnRefreshGUI();
    }
    return editor;
}

// ---- post-construction ----------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::postCtor(int bankId, int programIndex)
{
    OVX_ENGINE_SCOPE("postCtor");
    const wxString hostName = m_pHost ? m_pHost->getHostName() : wxString("no host");
    trace(kSource, __LINE__, OVX_LOG_STATUS, "We are a %s", static_cast<const char*>(hostName.utf8_str()));
    trace(kSource, __LINE__, OVX_LOG_STATUS, "Program built %s", __DATE__);

    LoadModuleCoreCategories();
    LoadModuleCoreList();

    // Per-module costs measured earlier on this machine, for the load estimate of a program.
    const wxString path = ovxJoinPath(m_dataDir, "performance.ini");
    if (wxFileExists(path))
    {
        ovxTextFile file;
        if (file.Open(path))
        {
            auto readCost = [&file](const wxString& key) {
                // The buffer lives as long as the string it was read from.
                const wxString text = file.getValue(key, "-1.0");
                const wxScopedCharBuffer bytes = text.utf8_str();
                char* end = nullptr;
                const float value = ovxStrtofC(bytes.data(), &end);
                return end != bytes.data() ? static_cast<double>(value) : -1.0;
            };
            for (const MODULE_CORE_INFO& entry : m_moduleCoreList)
            {
                MODULE_PERFORMANCE record;
                record.name = entry.name;
                record.mono = readCost(wxString::Format("%s mono", entry.name));
                record.stereo = readCost(wxString::Format("%s stereo", entry.name));
                if (record.stereo == 0.0 && record.mono > 0.0)
                    record.stereo = 2.0 * record.mono;
                if (record.mono == 0.0 && record.stereo > 0.0)
                    record.mono = record.stereo * 0.5;
                m_modulePerformance.push_back(record);

                for (const MODULE_PERFORMANCE& known : m_modulePerformance)
                    if (known.name == record.name)
                    {
                        const float share = static_cast<float>(known.stereo) * 44100.0f / 1000000.0f;
                        trace(kSource, __LINE__, OVX_LOG_TEXTDUMP,
                              "Module %s consumes %.02f %% CPU at 44100 samplerate, stereo.",
                              static_cast<const char*>(known.name.utf8_str()), static_cast<double>(share * 100.0f));
                        break;
                    }
            }
            file.Close();
        }
    }

    trace(kSource, __LINE__, OVX_LOG_STATUS, "Asked to set default preset: %d %d", bankId, programIndex);
    if (bankId == -1)
        bankId = m_pPresetManager ? m_pPresetManager->getFirstAvailableBankID() : -1;
    else
        trace(kSource, __LINE__, OVX_LOG_STATUS, "Forcing bank %d on startup", bankId);
    if (programIndex == -1)
        programIndex = 0;
    else
        trace(kSource, __LINE__, OVX_LOG_STATUS, "Forcing program %d on startup", programIndex);
    selectBank(bankId);
    loadProgram(programIndex);
}

// ---- performance measurement ------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::measureModulePerformance()
{
    OVX_ENGINE_SCOPE("measureModulePerformance");
    if (!m_pGUI)
        return;
    // The user's chain comes back under the lock: its boxes wait until the lock is left.
    ovxPresetNoticeScope notices;
    ovxCriticalSectionLocker lock(m_engineLock);

    // The run empties the chain; the user's chain and MIDI map come back afterwards.
    unsigned char* savedChain = nullptr;
    int savedChainSize = 0;
    const bool chainSaved = OnGetPreset(&savedChain, &savedChainSize);
    const ovxParamMap savedMap = m_paramMap;

    // Without a data folder the measurement still runs; its file is not written anywhere else.
    const wxString path = ovxJoinPath(m_dataDir, "performance.ini");
    if (wxFileExists(path))
        wxRemoveFile(path);
    ovxTextFile file;
    const bool opened = file.Create(path);

    std::string processorName = ovxGetProcessorName();
    if (processorName.empty())
        processorName = "Error";
    const std::string identifier = ovxGetProcessorIdentifier();
    file.setSectionValue("Processor", "ProcessorNameString", wxString(processorName), false);
    file.setSectionValue("Processor", "Identifier", wxString(identifier), false);
    file.setSectionValue("Processor", "Extra2", "Win32", false);

    constexpr int kBlock = 1024;
    constexpr int kRuns = 100;
    double total = 0.0;
    const int entries = static_cast<int>(m_moduleCoreList.size());
    for (int j = 0; j < entries; ++j)
    {
        deleteCurrentModules(m_paramMap, m_modules);
        const MODULE_CORE_INFO& entry = m_moduleCoreList[static_cast<std::size_t>(j)];
        if (!entry.createRealtime || !entry.createMixdown)
            continue;  // removed from stock: nothing to create
        Module* module = createNewModule(j, false);
        if (!module)
            continue;
        m_modules.push_back(module);
        module->resetModulePreset();
        module->prepare();
        m_pGUI->refreshModuleConfiguration(true);
        if (ovxModulePanelAccess* panel = module->getPanel())
            m_pGUI->generateDocumentation(panel, entry.category);

        Buffer source[2], work[2];
        for (int c = 0; c < 2; ++c)
        {
            source[c].grow(kBlock);
            work[c].grow(kBlock);
        }
        for (int i = 0; i < kBlock; ++i)
        {
            const tFLOAT s = static_cast<tFLOAT>(std::sin(static_cast<double>(i) * 10.0 / 1024.0));
            source[0].data[i] = s;
            source[1].data[i] = s;
        }

        double cost[2] = {0.0, 0.0};
        for (int m = 1; m <= 2; ++m)
        {
            module->setChannelMode(m);
            const std::uint64_t t0 = ovxGetTickCount64();
            for (int run = 0; run < kRuns; ++run)
            {
                for (int k = 0; k < m; ++k)
                    std::copy(source[k].data, source[k].data + kBlock, work[k].data);
                module->processBlock(work, kBlock, m);
            }
            const std::uint64_t t1 = ovxGetTickCount64();
            cost[m - 1] = static_cast<double>(t1 - t0) * 1000.0 / 102400.0;
            trace(kSource, __LINE__, OVX_LOG_TEXTDUMP,
                  "Module %s consumes %.4f uS per sample (%d channels). Tested on %d samples.", module->moduleName(),
                  cost[m - 1], m, 102400);
        }
        if (opened)
        {
            file.setSectionValue("Processor", wxString::Format("%s mono", module->moduleName()),
                                 ovxFormatC("%.04f", cost[0]), false);
            file.setSectionValue("Processor", wxString::Format("%s stereo", module->moduleName()),
                                 ovxFormatC("%.04f", cost[1]), false);
        }
        else
            trace(kSource, __LINE__, OVX_LOG_ERROR, "Could not open or create performance file");
        total += cost[1];
        module->unprepare();
    }

    const float mean = entries > 0 ? static_cast<float>((total / entries) * 44100.0 / 1000000.0) : 0.0f;
    file.setSectionValue("Processor", "Mean CPU load", ovxFormatC("%.04f %%", static_cast<double>(mean * 100.0f)),
                         false);

    deleteCurrentModules(m_paramMap, m_modules);
    if (chainSaved)
    {
        OnSetPreset(savedChain, savedChainSize);
        m_paramMap = savedMap;
        verifyParamMap(m_paramMap, m_modules);
    }
    delete[] savedChain;
    m_pGUI->refreshModuleConfiguration(true);
    if (file.IsOpened())
        file.Close();
}

template class ovxcControlCallback_GN<float, 0>;
template class ovxcControlCallback_GN<double, 1>;
template class ovxcGenericNative<float, 0>;
template class ovxcGenericNative<double, 1>;
