#include "ovxVSThost.h"

#include "ovxCrackers.h"
#include "ovxMessage.h"
#include "ovxVSTPluginList.h"
#include "ovxTrace.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <thread>

namespace
{
// The live plug-ins of this process and their host objects. The callback finds a plug-in's host
// here, never by believing the record's reserved field: a plug-in may hand us any record.
constexpr int kHostSlots = 64;
std::atomic<const AEffect*> g_slotEffect[kHostSlots];
std::atomic<ovxVSThost*> g_slotHost[kHostSlots];
std::mutex g_slotWriters;

// What registerEffect answers besides the slot taken.
constexpr int kHeldElsewhere = -2;
constexpr int kNoSlot = -1;

// The slot the record is entered in; kHeldElsewhere when another host object holds the record
// already (a library whose entry answers every call with the same record runs only once, and that
// record is the other host's); kNoSlot when every slot is taken.
int registerEffect(const AEffect* effect, ovxVSThost* host)
{
    std::lock_guard<std::mutex> lock(g_slotWriters);
    for (int i = 0; i < kHostSlots; ++i)
        if (g_slotEffect[i].load() == effect)
            return kHeldElsewhere;
    for (int i = 0; i < kHostSlots; ++i)
        if (g_slotEffect[i].load() == nullptr)
        {
            g_slotHost[i].store(host);
            g_slotEffect[i].store(effect);
            return i;
        }
    OVX_TRACE(OVX_LOG_ERROR, "More than %d plug-ins are loaded: this one gets no host answers", kHostSlots);
    return kNoSlot;
}

// Clears the slot of `host` alone.
void unregisterEffect(const AEffect* effect, const ovxVSThost* host)
{
    std::lock_guard<std::mutex> lock(g_slotWriters);
    for (int i = 0; i < kHostSlots; ++i)
        if (g_slotEffect[i].load() == effect && g_slotHost[i].load() == host)
        {
            g_slotEffect[i].store(nullptr);
            g_slotHost[i].store(nullptr);
        }
}

// Reads at most `limit` bytes of a text a plug-in handed us; stops at its first zero byte.
std::string boundedText(const char* text, size_t limit)
{
    return std::string(text, strnlen(text, limit));
}

// Copies a text with its terminator into a buffer a plug-in gave (at least the interface's size).
VstIntPtr answerText(void* buffer, const char* text)
{
    if (!buffer)
        return 0;
    std::memcpy(buffer, text, std::strlen(text) + 1);
    return 1;
}

// The host object whose block this thread is processing right now: its plug-in's requests from
// inside the block are the audio thread's own.
thread_local const ovxVSThost* t_processingHost = nullptr;

// The time records handed to the requests of a thread that is not processing the plug-in's block
// (its editor's, its own), one for each host slot and one for a host without a slot: written only
// by that thread, so that two threads asking at once never rewrite the record the other is reading.
thread_local VstTimeInfo t_timeCopies[kHostSlots + 1];

// The time our own host gave for the block this thread processes now (when t_hasOuterTime), and
// that block's number, by which a host object knows how far into the current one it is. Numbered
// across the process: a host may hand one instance's blocks to any of its threads, and a count of
// each thread's own would give two threads' blocks the same number.
thread_local VstTimeInfo t_outerTime{};
thread_local bool t_hasOuterTime = false;
thread_local uint64_t t_outerBlock = 0;
std::atomic<uint64_t> g_outerBlocks{0};

// A rate a plug-in can be told and its position counted in: positive and finite (an infinite one
// would turn the position counted so far into infinity, or no number at all from the start).
bool playableRate(float sampleRate)
{
    return sampleRate > 0.0f && std::isfinite(sampleRate);
}

// Whether a host's record can be believed: a finite position, and finite values in a range a host
// plays at for what it flags valid.
bool believable(const VstTimeInfo& t)
{
    const auto flagged = [&t](VstInt32 flag) { return (t.flags & flag) != 0; };
    const auto inSignature = [](VstInt32 part) { return part >= 1 && part <= 64; };
    if (!std::isfinite(t.samplePos))
        return false;
    if (flagged(kVstTempoValid) && !(t.tempo >= 1.0 && t.tempo <= 999.0))
        return false;
    if (flagged(kVstTimeSigValid) && !(inSignature(t.timeSigNumerator) && inSignature(t.timeSigDenominator)))
        return false;
    if (flagged(kVstPpqPosValid) && !std::isfinite(t.ppqPos))
        return false;
    if (flagged(kVstBarsValid) && !std::isfinite(t.barStartPos))
        return false;
    if (flagged(kVstNanosValid) && !std::isfinite(t.nanoSeconds))
        return false;
    return !flagged(kVstCyclePosValid) || (std::isfinite(t.cycleStartPos) && std::isfinite(t.cycleEndPos));
}

// The rate as the interface answers it, a whole number: any rate an owner prepared (the audio
// rates, and rates beyond every integer, which are answered as the largest) has an answer.
VstIntPtr rateAnswer(float rate)
{
    constexpr double kLargest = 9.0e18;   // below the largest VstIntPtr, and a double exactly
    if (!(rate > 0.0f))
        return 0;
    return static_cast<VstIntPtr>(std::min(static_cast<double>(rate), kLargest));
}

constexpr const char* kHostVendor = "Quillfort";
constexpr const char* kHostProduct = "ovxVSThost";
constexpr VstInt32 kHostVendorVersion = 2;
}

// ---- the host callback ----

VstIntPtr HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    (void)opt;
    if (effect && effect->magic != kEffectMagic)
        return 0;
    ovxVSThost* host = ovxVSThost::hostOf(effect);
    const auto unhandled = [opcode]() {
        OVX_TRACE(OVX_LOG_VERBOSE, "HostCallback: Unhandled opcode = %d", opcode);
        return VstIntPtr(0);
    };

    switch (static_cast<uint32_t>(opcode))
    {
    case audioMasterAutomate: return 0;
    case audioMasterVersion: return kVstVersion;
    case audioMasterIdle: return 0;
    case audioMasterWantMidi: return 0;
    // The record is filled by the audio thread before each block; a request only reads it. While
    // the plug-in is being made and opened it has no host yet, and no time.
    case audioMasterGetTime:
        return host && host->isLoadComplete() ? reinterpret_cast<VstIntPtr>(host->answerTimeRequest()) : 0;
    case audioMasterTempoAt: return 0;
    case audioMasterIOChanged:
        if (!host)
            return 0;
        host->markIOChanged();
        return 1;
    case audioMasterNeedIdle: return 0;
    // index: the width, value: the height the editor wants.
    case audioMasterSizeWindow: return host && host->resizeEditorWindow(index, static_cast<int>(value)) ? 1 : 0;
    // Plug-ins divide by these while opening: answer what the engine gave, 0 only before that.
    case audioMasterGetSampleRate: return host ? rateAnswer(host->getSampleRate()) : 0;
    case audioMasterGetBlockSize: return host ? host->getBlockSize() : 0;
    case audioMasterGetCurrentProcessLevel: return 0;
    case audioMasterGetVendorString: return answerText(ptr, kHostVendor);
    case audioMasterGetProductString: return answerText(ptr, kHostProduct);
    case audioMasterGetVendorVersion: return kHostVendorVersion;
    case audioMasterCanDo:
    {
        if (!ptr)
        {
            OVX_TRACE(OVX_LOG_ERROR, "Plug-in sent NULL pointer as string");
            return 0;
        }
        // Read where it lies, never copied: plug-ins ask from inside their blocks too, and the
        // audio thread allocates nothing.
        const auto* query = static_cast<const char*>(ptr);
        const size_t length = strnlen(query, OVX_VST_TEXT_BUFFER - 1);
        OVX_TRACE(OVX_LOG_STATUS, "VST plug-in ask if host can do: %.*s", static_cast<int>(length), query);
        // Only what this host really does: it sends MIDI events, flagged real-time, and its editor
        // window follows an editor that changes its size.
        static const char* const kCanDo[] = {"sendVstEvents", "sendVstMidiEvents", "sendVstMidiEventFlagIsRealtime",
                                             "sizeWindow"};
        for (const char* ability : kCanDo)
            if (std::strlen(ability) == length && std::memcmp(query, ability, length) == 0)
                return 1;
        return 0;
    }
    default: return unhandled();
    }
}

bool ovxVSThost::processingOnThisThread()
{
    return t_processingHost != nullptr;
}

ovxVSThost* ovxVSThost::hostOf(const AEffect* effect)
{
    if (!effect)
        return nullptr;
    for (int i = 0; i < kHostSlots; ++i)
        if (g_slotEffect[i].load() == effect)
            return g_slotHost[i].load();
    return nullptr;
}

// ---- libraries ----

ovxVSThost::ModuleHandle ovxVSThost::openModule(const std::string& path, std::string* error)
{
    OVX_SCOPE("ovxVSThost::openModule");
    dlerror();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
    {
        const char* reason = dlerror();
        const std::string text = reason ? reason : "the library could not be loaded";
        OVX_TRACE(OVX_LOG_STATUS, "Could not load %s: %s", path.c_str(), text.c_str());
        if (error)
            *error = text;
    }
    return module;
}

VstPluginMainProc ovxVSThost::getMainEntry(ModuleHandle module)
{
    if (!module)
        return nullptr;
    OVX_SCOPE("ovxVSThost::getMainEntry");
    void* entry = dlsym(module, "VSTPluginMain");
    if (!entry)
        entry = dlsym(module, "main");
    return reinterpret_cast<VstPluginMainProc>(entry);
}

void ovxVSThost::closeModule(ModuleHandle module)
{
    OVX_SCOPE("ovxVSThost::closeModule");
    if (module)
        dlclose(module);
}

bool ovxVSThost::isEffectRecord(const AEffect* effect)
{
    return effect && effect->magic == kEffectMagic && effect->dispatcher != nullptr;
}

std::string ovxVSThost::fileBaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

std::string ovxVSThost::askText(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr* answer)
{
    // Far more room than the interface allows a text, so that a plug-in that writes past its limit
    // still writes into our buffer; what we keep is cut to the interface's longest text.
    char buffer[OVX_VST_TEXT_BUFFER * 4] = {};
    const VstIntPtr said = effect->dispatcher(effect, opcode, index, 0, buffer, 0.0f);
    if (answer)
        *answer = said;
    buffer[sizeof(buffer) - 1] = 0;
    return boundedText(buffer, OVX_VST_TEXT_BUFFER - 1);
}

// ---- the host object ----

ovxVSThost::ovxVSThost()
{
    // One event list per block: a VstEvents header followed by room for every queued pointer.
    m_eventList.assign(sizeof(VstEvents) + OVX_VST_MIDI_QUEUE * sizeof(VstEvent*), 0);
}

ovxVSThost::~ovxVSThost()
{
    unloadPlugin();
}

bool ovxVSThost::loadPlugin(const std::string& path)
{
    OVX_SCOPE("ovxVSThost::loadPlugin");
    unloadPlugin();
    m_strLoadError.clear();
    if (path.empty())
        return false;

    m_hModule = openModule(path, &m_strLoadError);
    if (!m_hModule)
        return false;
    m_pMainEntry = getMainEntry(m_hModule);
    if (!m_pMainEntry)
    {
        m_strLoadError = "The library is no VST plug-in: it has no VST entry.";
        unloadPlugin();
        return false;
    }
    AEffect* effect = m_pMainEntry(HostCallback);
    if (!isEffectRecord(effect))
    {
        m_strLoadError = "The library's VST entry gave no effect record.";
        unloadPlugin();
        return false;
    }
    m_pEffect = effect;
    readCounts();
    if (effect->numInputs > OVX_VST_MAX_CHANNELS || effect->numOutputs > OVX_VST_MAX_CHANNELS)
    {
        // Every channel it declares needs a lane of its own: more than we serve is refused, never
        // handed lists shorter than it writes.
        m_strLoadError = "The plug-in declares " + std::to_string(effect->numInputs) + " inputs and "
                         + std::to_string(effect->numOutputs) + " outputs; at most "
                         + std::to_string(OVX_VST_MAX_CHANNELS) + " of each can be served.";
        OVX_TRACE(OVX_LOG_WARNING, "%s: %s", path.c_str(), m_strLoadError.c_str());
        m_pEffect = nullptr;
        unloadPlugin();
        return false;
    }
    if (!m_bReplacing && !effect->process)
    {
        // Nothing we could call per block: refuse rather than call through a null pointer.
        m_strLoadError = "The plug-in has no processing function.";
        m_pEffect = nullptr;
        unloadPlugin();
        return false;
    }
    resetPluginState();
    m_iSlot = registerEffect(effect, this);
    if (m_iSlot == kHeldElsewhere)
    {
        m_iSlot = kNoSlot;
        // Nothing is sent to it, and the library stays loaded for the other host (the loader counts
        // its openings).
        m_strLoadError = "The plug-in can run only once at a time, and it is running already.";
        OVX_TRACE(OVX_LOG_WARNING, "%s: %s", path.c_str(), m_strLoadError.c_str());
        m_pEffect = nullptr;
        unloadPlugin();
        return false;
    }
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    askName(path);
    OVX_TRACE(OVX_LOG_VERBOSE, "%s can do mono = %s", m_strName.c_str(),
              (effect->flags & effFlagsCanMono) ? "Yes" : "No");
    m_bAcceptsMidi = effect->dispatcher(effect, effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent"), 0.0f) == 1;
    OVX_TRACE(OVX_LOG_VERBOSE, "%s accepts midi = %s", m_strName.c_str(), m_bAcceptsMidi ? "Yes" : "No");
    effect->resvd1 = reinterpret_cast<VstIntPtr>(this);
    m_bLoaded.store(true);
    return true;
}

bool ovxVSThost::loadPlugin(int32_t iID, const std::string& name, wxWindow* parent)
{
    OVX_SCOPE("ovxVSThost::loadPlugin");
    m_strLoadError.clear();
    if (iID == 0)
    {
        OVX_TRACE(OVX_LOG_VERBOSE, "iID == 0");
        return false;
    }
    if (iID == OVX_VST_ID_CRASHED || iID == OVX_VST_ID_NOT_LOADABLE)
    {
        // The list's marks for a library that crashed or is none: never loaded on a preset's word.
        OVX_TRACE(OVX_LOG_WARNING, "The plug-in id %d is a mark of the plug-in list: %s is not loaded", iID, name.c_str());
        m_strLoadError = listMarkError(iID);
        return false;
    }
    // A plain reader: loading by id may run where no window may be made.
    const std::string file = ovxVSTPluginList::pluginListFile();
    ovxVSTPluginList list;
    list.loadPluginList(file);
    if (list.m_plugins.empty())
    {
        ovxPostMessage(0x804, "%s", ("The VST plug-in " + name
                                     + " could not be found on this system.\nPlease use the scan function to find the plug-in.")
                                        .c_str());
        if (!parent)
        {
            OVX_TRACE(OVX_LOG_WARNING, "No GUI opened, so the scan functionality will not be called. Sorry...");
            return false;
        }
        // The manager, so that the user can scan for it; what the scan found is in the list file.
        managePlugins(parent, false);
        list.loadPluginList(file);
    }
    const std::string path = list.getPathForId(iID);
    if (path.empty())
    {
        // The plug-in that is loaded stays: a preset naming a missing one takes nothing away. A
        // library of that name whose test failed is installed all the same: the user hears which.
        const auto sameName = [](const std::string& a, const std::string& b) {
            return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                       return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
                   });
        };
        const ovxVSTPluginEntry* failed = nullptr;
        for (const ovxVSTPluginEntry& entry : list.m_plugins)
            if (!failed && entry.id == OVX_VST_ID_CRASHED && !name.empty() && sameName(entry.shownName(), name))
                failed = &entry;
        if (failed)
        {
            m_strLoadError = "The VST plug-in " + name + " (" + failed->path + ") "
                             + (failed->hung ? "did not finish its test in time" : "crashed in its test")
                             + ", so it is not loaded.\nChoose it in the plug-in manager to test it again.";
            ovxPostMessage(0x804, "%s", m_strLoadError.c_str());
            return false;
        }
        m_strLoadError = notFoundError(name);
        ovxPostMessage(0x804, "%s", m_strLoadError.c_str());
        return false;
    }
    if (const ovxVSTPluginEntry* tested = list.findEntryById(iID); tested && ovxVSTPluginList::changedSinceTest(*tested))
        return loadChangedPlugin(list, *tested, name, file);
    return loadListedPlugin(path, name);
}

bool ovxVSThost::loadListedPlugin(const std::string& path, const std::string& name)
{
    // A library gone since the scan (removed, moved, its drive not mounted) takes nothing away:
    // the plug-in that is loaded stays, and the user hears why the program's plug-in is missing.
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0 && errno == ENOENT)
    {
        m_strLoadError = "The VST plug-in " + name + " (" + path + ") is listed, but its file is no longer there, so it "
                         "is not loaded.\nRefresh the list in the plug-in manager, or install the plug-in again.";
        ovxPostMessage(0x804, "%s", m_strLoadError.c_str());
        return false;
    }
    if (loadPlugin(path))
        return true;
    ovxPostMessage(0x804, "%s", ("The VST plug-in " + name + " (" + path + ") could not be loaded:\n" + m_strLoadError).c_str());
    return false;
}

bool ovxVSThost::loadChangedPlugin(const ovxVSTPluginList& list, ovxVSTPluginEntry entry, const std::string& name,
                                   const std::string& file)
{
    // The library was replaced in place since its test (its plug-in updated, or another put in its
    // place): that test no longer speaks for it, so it is tested again out of this program before
    // it runs here, and the list records what the test finds.
    const int32_t wanted = entry.id;
    OVX_TRACE(OVX_LOG_STATUS, "%s has changed since its test: testing it again", entry.path.c_str());
    const ovxVstQueryOutcome outcome = queryFileIsolated(entry.path, entry.id, entry.name);
    if (outcome == ovxVstQueryOutcome::noHelper || outcome == ovxVstQueryOutcome::stopped)
        return loadListedPlugin(entry.path, name);   // nothing learnt: as without a test
    ovxVSTPluginList::recordOutcome(entry, outcome);
    // The test took a while: the file takes its result beside what other writers recorded since.
    // A list the disk refuses is told of; the load goes on with what the test found.
    if (!list.storeEntries(file, {entry}))
        ovxPostWriteFailureMessage(file.c_str());
    if (outcome == ovxVstQueryOutcome::plugin && entry.id == wanted)
        return loadListedPlugin(entry.path, name);
    const char* why = outcome == ovxVstQueryOutcome::crashed ? "crashes in its test"
                      : outcome == ovxVstQueryOutcome::hung  ? "does not finish its test in time"
                      : outcome == ovxVstQueryOutcome::plugin ? "holds another plug-in now"
                                                              : "is no VST plug-in that could be loaded any more";
    m_strLoadError = "The VST plug-in " + name + " (" + entry.path + ") has changed since it was tested and " + why
                     + ", so it is not loaded.";
    ovxPostMessage(0x804, "%s", m_strLoadError.c_str());
    return false;
}

std::string ovxVSThost::listMarkError(int32_t iID)
{
    return "The stored plug-in id " + std::to_string(iID)
           + " marks a library that failed its test or is no plug-in: nothing is loaded.";
}

std::string ovxVSThost::notFoundError(const std::string& name)
{
    return "Could not find VST plug-in " + name + "\nEither it is not installed, or the correct search path is not specified.";
}

void ovxVSThost::readCounts()
{
    const auto clampCount = [](VstInt32 count, int limit) { return std::clamp<int>(count, 0, limit); };
    m_iNumInputs = clampCount(m_pEffect->numInputs, OVX_VST_MAX_CHANNELS);
    m_iNumOutputs = clampCount(m_pEffect->numOutputs, OVX_VST_MAX_CHANNELS);
    m_iNumParams = clampCount(m_pEffect->numParams, OVX_VST_MAX_PARAMS);
    m_iNumPrograms = clampCount(m_pEffect->numPrograms, OVX_VST_MAX_PROGRAMS);
    m_bReplacing = (m_pEffect->flags & effFlagsCanReplacing) && m_pEffect->processReplacing;
    m_bIOChanged.store(false);
}

void ovxVSThost::resetPluginState()
{
    m_iBlockSize = 0;
    m_iChannels = 0;
    m_iCapacity = 0;
    m_iLanes = 0;
    m_bNeedsPreparation.store(false);
    m_dSamplePos = 0.0;
    m_uOuterBlock = 0;
    m_dOuterOffset = 0.0;
    m_bResumed = false;
    m_fSampleRate = 0.0f;
    m_fAnsweredRate.store(0.0f, std::memory_order_relaxed);
    m_iAnsweredBlockSize.store(0, std::memory_order_relaxed);
    // Until its first block the plug-in is told the fixed transport at its start, never a record
    // of zeros (a tempo of 0 and a signature of 0/0, which it would divide by).
    fillTimeInfo(false);
    {
        std::lock_guard<std::mutex> lock(m_csMidiQueue);
        m_iMidiQueued = 0;
    }
    m_uNonFinite.store(0);
    m_uMidiDropped.store(0);
}

void ovxVSThost::askName(const std::string& path)
{
    if (!m_pEffect)
        return;
    OVX_SCOPE("ovxVSThost::askName");
    const std::string effectName = askText(m_pEffect, effGetEffectName);
    const std::string product = askText(m_pEffect, effGetProductString);
    m_strName = pluginName(product, effectName, path);
}

std::string ovxVSThost::pluginName(const std::string& product, const std::string& effectName, const std::string& path)
{
    return cutName(!product.empty() ? product : !effectName.empty() ? effectName : fileBaseName(path));
}

std::string ovxVSThost::cutName(const std::string& name, size_t limit)
{
    size_t length = std::min(name.size(), limit);
    // Never end inside a UTF-8 sequence: back off over continuation bytes to the lead byte.
    if (length < name.size())
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    return name.substr(0, length);
}

void ovxVSThost::unloadPlugin()
{
    OVX_SCOPE("ovxVSThost::unloadPlugin");
    // The plug-in's editor always closes before the plug-in.
    if (m_pEditor)
        closeGUI();
    if (m_pEffect)
        reportCounts(true);
    if (m_pEffect)
    {
        suspend();
        m_pEffect->dispatcher(m_pEffect, effClose, 0, 0, nullptr, 0.0f);
        unregisterEffect(m_pEffect, this);
    }
    m_iSlot = kNoSlot;
    m_bLoaded.store(false);
    closeModule(m_hModule);
    m_bResumed = false;
    m_hModule = nullptr;
    m_pMainEntry = nullptr;
    m_pEffect = nullptr;
    m_strName.clear();
    m_bAcceptsMidi = false;
    m_iNumInputs = m_iNumOutputs = m_iNumParams = m_iNumPrograms = 0;
    m_bReplacing = false;
    resetPluginState();
    m_scratch = {};
    m_inputCopy = {};
    m_inputs = {};
    m_outputs = {};
}

void ovxVSThost::suspend()
{
    if (!m_pEffect || !m_bResumed)
        return;
    OVX_SCOPE("ovxVSThost::suspend");
    m_pEffect->dispatcher(m_pEffect, effMainsChanged, 0, 0, nullptr, 0.0f);
    m_bResumed = false;
}

// ---- processing ----

void ovxVSThost::prepareProcessing(float sampleRate, int maxBlockSize, int channels, int blockSize)
{
    if (!m_pEffect || !playableRate(sampleRate) || maxBlockSize <= 0 || channels <= 0 || channels > OVX_VST_MAX_CHANNELS)
        return;
    OVX_SCOPE("ovxVSThost::prepareProcessing");
    // The lanes follow the counts the record holds now, reported or not; reported ones are also
    // told again with the block format.
    const bool ioChanged = m_bIOChanged.load();
    readCounts();
    // Every lane the plug-in declares, and the spare ones for counts it may report later, gets its
    // buffers here: a block never hands it a null pointer and never allocates.
    const int lanes = std::max({OVX_VST_SPARE_LANES, m_iNumInputs, m_iNumOutputs, channels});
    if (m_iCapacity < maxBlockSize || m_iLanes < lanes)
    {
        suspend();
        const int frames = std::max(m_iCapacity, maxBlockSize);
        const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(lanes);
        m_inputCopy.assign(samples, 0.0f);
        m_scratch.assign(samples, 0.0f);
        m_iCapacity = frames;
        m_iLanes = lanes;
        pointLanesAtScratch();
    }
    m_bNeedsPreparation.store(false);
    // Shorter blocks are handed over as they come; only a plug-in that needs every size told is
    // told a smaller one.
    const int told = m_bExactBlockSizes && blockSize > 0 && blockSize < maxBlockSize ? blockSize : maxBlockSize;
    if (sampleRate != m_fSampleRate || told != m_iBlockSize || channels != m_iChannels || ioChanged || !m_bResumed)
        setBlockFormat(sampleRate, told, channels);
    fillTimeInfo();
}

void ovxVSThost::pointLanesAtScratch()
{
    // Every lane of both lists has a buffer of its own: a plug-in that uses more lanes than it
    // declares (or than a block needs) writes into scratch, never through a null pointer.
    const size_t lane = static_cast<size_t>(m_iCapacity);
    m_inputs.assign(static_cast<size_t>(m_iLanes), nullptr);
    m_outputs.assign(static_cast<size_t>(m_iLanes), nullptr);
    for (size_t i = 0; i < static_cast<size_t>(m_iLanes); ++i)
    {
        m_inputs[i] = m_inputCopy.data() + lane * i;
        m_outputs[i] = m_scratch.data() + lane * i;
    }
}

void ovxVSThost::setBlockFormat(float sampleRate, int blockSize, int channels)
{
    OVX_SCOPE("ovxVSThost::processReplacing");
    suspend();
    readCounts();
    // A plug-in that asks while it takes the new format (from any thread) is answered it.
    m_fAnsweredRate.store(sampleRate, std::memory_order_relaxed);
    m_iAnsweredBlockSize.store(blockSize, std::memory_order_relaxed);
    const VstIntPtr rateAnswer = m_pEffect->dispatcher(m_pEffect, effSetSampleRate, 0, 0, nullptr, sampleRate);
    OVX_TRACE(OVX_LOG_STATUS, "Samplerate From %f to %f. dispatcher returns %d", m_fSampleRate, sampleRate,
              static_cast<int>(rateAnswer));
    const VstIntPtr sizeAnswer = m_pEffect->dispatcher(m_pEffect, effSetBlockSize, 0, blockSize, nullptr, 0.0f);
    OVX_TRACE(OVX_LOG_STATUS, "Blocksize From %d to %d. dispatcher returns %d", m_iBlockSize, blockSize,
              static_cast<int>(sizeAnswer));
    OVX_TRACE(OVX_LOG_STATUS, "Channels From %d to %d", m_iChannels, channels);
    // The transport has played since the load at the old rate: its position is counted on in
    // frames of the new one, so that the time and the quarter notes it reports go on from where
    // they were instead of jumping by the ratio of the rates.
    if (m_fSampleRate > 0.0f && sampleRate != m_fSampleRate)
        m_dSamplePos *= static_cast<double>(sampleRate) / static_cast<double>(m_fSampleRate);
    m_iBlockSize = blockSize;
    m_iChannels = channels;
    m_fSampleRate = sampleRate;
    resume();
}

void ovxVSThost::resume()
{
    if (!m_pEffect || m_bResumed)
        return;
    OVX_SCOPE("ovxVSThost::resume");
    m_pEffect->dispatcher(m_pEffect, effMainsChanged, 0, 1, nullptr, 0.0f);
    m_bResumed = true;
}

void ovxVSThost::fillTimeInfo(bool mayTakeOuter)
{
    // Odd while the record is written: a copy taken meanwhile is taken again.
    m_uTimeSequence.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    VstTimeInfo& t = m_timeInfo;
    t = VstTimeInfo{};
    t.sampleRate = m_fSampleRate;
    if (mayTakeOuter && t_hasOuterTime)
        takeOuterTime(t);
    else
    {
        t.samplePos = m_dSamplePos;
        if (m_fSampleRate > 0.0f)
        {
            const double seconds = m_dSamplePos / m_fSampleRate;
            t.nanoSeconds = seconds * 1e9;
            t.ppqPos = seconds * 2.0;   // quarter notes at 120 beats per minute
        }
        t.tempo = 120.0;
        t.timeSigNumerator = 4;
        t.timeSigDenominator = 4;
        t.flags = kVstTransportPlaying | kVstNanosValid | kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid;
    }
    m_uTimeSequence.fetch_add(1, std::memory_order_release);
}

void ovxVSThost::setOuterTransport(const VstTimeInfo* time)
{
    t_hasOuterTime = time != nullptr && believable(*time);
    if (t_hasOuterTime)
        t_outerTime = *time;
    t_outerBlock = g_outerBlocks.fetch_add(1, std::memory_order_relaxed) + 1;
}

ovxVSThost::OuterTransportScope::OuterTransportScope(const VstTimeInfo* time)
    : m_time(t_outerTime), m_bHadTime(t_hasOuterTime), m_uBlock(t_outerBlock)
{
    setOuterTransport(time);
}

ovxVSThost::OuterTransportScope::~OuterTransportScope()
{
    t_outerTime = m_time;
    t_hasOuterTime = m_bHadTime;
    t_outerBlock = m_uBlock;
}

void ovxVSThost::takeOuterTime(VstTimeInfo& t)
{
    // Our host told the time at its block's start; a block of ours further into it (the engine
    // hands the module slices) is that far on, and positions move only while the transport plays.
    if (m_uOuterBlock != t_outerBlock)
    {
        m_uOuterBlock = t_outerBlock;
        m_dOuterOffset = 0.0;
    }
    const VstTimeInfo& o = t_outerTime;
    const auto flagged = [&o](VstInt32 flag) { return (o.flags & flag) != 0; };
    const double seconds = m_fSampleRate > 0.0f ? m_dOuterOffset / m_fSampleRate : 0.0;
    const bool playing = flagged(kVstTransportPlaying);
    constexpr VstInt32 kTaken = kVstTransportPlaying | kVstTransportRecording | kVstTransportCycleActive
                                | kVstNanosValid | kVstPpqPosValid | kVstTempoValid | kVstBarsValid
                                | kVstCyclePosValid | kVstTimeSigValid;
    t.flags = o.flags & kTaken;
    if (m_dOuterOffset == 0.0)
        t.flags |= o.flags & kVstTransportChanged;
    t.samplePos = o.samplePos + (playing ? m_dOuterOffset : 0.0);
    if (flagged(kVstNanosValid))
        t.nanoSeconds = o.nanoSeconds + seconds * 1e9;
    if (flagged(kVstTempoValid))
        t.tempo = o.tempo;
    if (flagged(kVstPpqPosValid))
        t.ppqPos = o.ppqPos + (playing && flagged(kVstTempoValid) ? seconds * o.tempo / 60.0 : 0.0);
    if (flagged(kVstBarsValid))
        t.barStartPos = o.barStartPos;
    if (flagged(kVstCyclePosValid))
    {
        t.cycleStartPos = o.cycleStartPos;
        t.cycleEndPos = o.cycleEndPos;
    }
    if (flagged(kVstTimeSigValid))
    {
        t.timeSigNumerator = o.timeSigNumerator;
        t.timeSigDenominator = o.timeSigDenominator;
    }
}

const VstTimeInfo* ovxVSThost::answerTimeRequest()
{
    if (t_processingHost == this)
        return &m_timeInfo;
    // Any other thread (the editor's requests on the GUI thread, the plug-in's own threads): a whole
    // copy of its own, taken between two writes of the audio thread, which never waits for it.
    VstTimeInfo& mine = t_timeCopies[m_iSlot >= 0 && m_iSlot < kHostSlots ? m_iSlot : kHostSlots];
    for (int attempt = 0;; ++attempt)
    {
        const uint32_t before = m_uTimeSequence.load(std::memory_order_acquire);
        if ((before & 1u) == 0)
        {
            VstTimeInfo copy;
            std::memcpy(&copy, &m_timeInfo, sizeof copy);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (m_uTimeSequence.load(std::memory_order_relaxed) == before)
            {
                mine = copy;
                return &mine;
            }
        }
        if (attempt >= 64)
            std::this_thread::yield();
    }
}

bool ovxVSThost::reportCounts(bool now)
{
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    if (!now && ms - m_iLastReportMs < 1000)
        return false;
    const uint64_t nonFinite = takeNonFiniteCount();
    const uint64_t dropped = takeDroppedMidiCount();
    if (nonFinite == 0 && dropped == 0)
        return false;
    m_iLastReportMs = ms;
    if (nonFinite)
        OVX_TRACE(OVX_LOG_WARNING, "%s gave %llu output samples that were not finite: they were played as silence",
                  m_strName.c_str(), static_cast<unsigned long long>(nonFinite));
    if (dropped)
        OVX_TRACE(OVX_LOG_WARNING, "%llu MIDI messages for %s were dropped: its queue of %d messages was full",
                  static_cast<unsigned long long>(dropped), m_strName.c_str(), OVX_VST_MIDI_QUEUE);
    return true;
}

void ovxVSThost::addMidiMessage(int status, int data1, int data2)
{
    if (!m_pEffect || !m_bAcceptsMidi)
        return;
    std::lock_guard<std::mutex> lock(m_csMidiQueue);
    if (m_iMidiQueued >= OVX_VST_MIDI_QUEUE)
    {
        m_uMidiDropped.fetch_add(1);
        return;
    }
    uint8_t* message = m_midiQueue[m_iMidiQueued++];
    message[0] = static_cast<uint8_t>(status);
    message[1] = static_cast<uint8_t>(data1);
    message[2] = static_cast<uint8_t>(data2);
}

void ovxVSThost::processMidiEventQueue()
{
    if (!m_pEffect)
        return;
    // The audio thread never waits: a queue being filled right now goes out with the next block.
    std::unique_lock<std::mutex> lock(m_csMidiQueue, std::try_to_lock);
    if (!lock.owns_lock() || m_iMidiQueued == 0)
        return;
    OVX_SCOPE("ovxVSThost::processMidiEventQueue");
    auto* list = reinterpret_cast<VstEvents*>(m_eventList.data());
    VstEvent** pointers = list->events;
    const int count = m_iMidiQueued;
    for (int i = 0; i < count; ++i)
    {
        OVX_TRACE(OVX_LOG_VERBOSE, "Sending midi message to vst plug-in: status = 0x%x, A = 0x%x, B = 0x%x",
                  m_midiQueue[i][0], m_midiQueue[i][1], m_midiQueue[i][2]);
        VstMidiEvent& event = m_midiEvents[i];
        event = VstMidiEvent{};
        event.type = kVstMidiType;
        event.byteSize = sizeof(VstMidiEvent);
        event.flags = kVstMidiEventIsRealtime;
        for (int b = 0; b < 3; ++b)
            event.midiData[b] = static_cast<char>(m_midiQueue[i][b]);
        pointers[i] = reinterpret_cast<VstEvent*>(&event);
    }
    m_iMidiQueued = 0;
    lock.unlock();
    list->numEvents = count;
    list->reserved = 0;
    // The list and its events are members: they stay valid through the processing call that follows.
    m_pEffect->dispatcher(m_pEffect, effProcessEvents, 0, 0, list, 0.0f);
}

int ovxVSThost::declaredLanes() const
{
    const AEffect* effect = m_pEffect;
    return effect ? std::max<int>({effect->numInputs, effect->numOutputs, 0}) : 0;
}

void ovxVSThost::processReplacing(float** buffers, int blockSize, int channels, float sampleRate)
{
    if (!m_pEffect || blockSize <= 0)
        return;
    // The counts as the record holds them now: a plug-in may change them with or without a word,
    // and writes as many channels as it declares.
    const bool lanesSuffice = declaredLanes() <= m_iLanes;
    if (blockSize > m_iCapacity || channels < 1 || channels > m_iLanes || !lanesSuffice || !playableRate(sampleRate))
    {
        // Not prepared for this block: it passes dry until the owner prepares again.
        m_bNeedsPreparation.store(true);
        return;
    }
    t_processingHost = this;
    const bool newSize = m_bExactBlockSizes ? blockSize != m_iBlockSize : blockSize > m_iBlockSize;
    if (sampleRate != m_fSampleRate || channels != m_iChannels || newSize || m_bIOChanged.load())
        setBlockFormat(sampleRate, m_bExactBlockSizes ? blockSize : std::max(blockSize, m_iBlockSize), channels);
    fillTimeInfo();
    processMidiEventQueue();

    // The requests above are calls of the plug-in, in which it may have changed its counts again
    // (switched on, many take the channels of their new set-up): the block is laid out for the
    // counts it declares as it is called, which must still fit the lanes.
    const int inputs = std::max<VstInt32>(m_pEffect->numInputs, 0);
    const int outputs = std::max<VstInt32>(m_pEffect->numOutputs, 0);
    if (inputs > m_iLanes || outputs > m_iLanes)
    {
        m_bNeedsPreparation.store(true);
        t_processingHost = nullptr;
        return;
    }
    const size_t lane = static_cast<size_t>(m_iCapacity);
    const int lanes = std::max({inputs, outputs, channels, 2});
    // A one-channel plug-in in a two-channel chain hears the mono fold and feeds both channels; a
    // one-channel block reaches a plug-in of more inputs on its first two.
    const bool monoFold = channels == 2 && inputs <= 1 && outputs == 1;
    const bool monoFeed = channels == 1 && inputs != 1;
    for (int c = 0; c < lanes; ++c)
    {
        float* in = m_inputs[c];
        if (monoFold && c == 0)
            for (int i = 0; i < blockSize; ++i)
                in[i] = 0.5f * (buffers[0][i] + buffers[1][i]);
        else if (monoFold)
            std::memset(in, 0, sizeof(float) * blockSize);
        else if (c < channels)
            std::memcpy(in, buffers[c], sizeof(float) * blockSize);
        else if (monoFeed && c == 1)
            std::memcpy(in, buffers[0], sizeof(float) * blockSize);
        else
            std::memset(in, 0, sizeof(float) * blockSize);
        m_outputs[c] = c < channels ? buffers[c] : m_scratch.data() + lane * c;
    }

    if (m_bReplacing)
        m_pEffect->processReplacing(m_pEffect, m_inputs.data(), m_outputs.data(), blockSize);
    else
    {
        for (int c = 0; c < lanes; ++c)
            std::memset(m_outputs[c], 0, sizeof(float) * blockSize);
        m_pEffect->process(m_pEffect, m_inputs.data(), m_outputs.data(), blockSize);
    }
    if (monoFold)
        std::memcpy(buffers[1], buffers[0], sizeof(float) * blockSize);
    // The lanes that were the caller's point at scratch again: no later block's plug-in (nor one
    // that writes more lanes than it declares) reaches buffers of a block that is over.
    for (int c = 0; c < channels; ++c)
        m_outputs[c] = m_scratch.data() + lane * c;

    uint64_t replaced = 0;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < blockSize; ++i)
            if (!std::isfinite(buffers[c][i]))
            {
                buffers[c][i] = 0.0f;
                ++replaced;
            }
    if (replaced)
        m_uNonFinite.fetch_add(replaced);
    m_dSamplePos += blockSize;
    m_dOuterOffset += blockSize;
    t_processingHost = nullptr;
}

// ---- state ----

std::vector<uint8_t> ovxVSThost::getChunk()
{
    if (!m_pEffect)
        return {};
    OVX_SCOPE("ovxVSThost::getChunk");
    void* data = nullptr;
    // The size comes back pointer-wide: never narrowed, and believed only within our bound.
    const VstIntPtr size = m_pEffect->dispatcher(m_pEffect, effGetChunk, 1, 0, &data, 0.0f);
    if (!data || size <= 0 || static_cast<int64_t>(size) > OVX_VST_MAX_CHUNK)
    {
        if (size != 0)
            OVX_TRACE(OVX_LOG_WARNING, "%s gave a chunk of %lld bytes at %p: ignored", m_strName.c_str(),
                      static_cast<long long>(size), data);
        return {};
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

bool ovxVSThost::setChunk(const uint8_t* data, size_t length)
{
    if (!m_pEffect)
        return false;
    if (length == 0 || !data)
        return true;
    OVX_SCOPE("ovxVSThost::setChunk");
    m_pEffect->dispatcher(m_pEffect, effSetChunk, 1, static_cast<VstIntPtr>(length), const_cast<uint8_t*>(data), 0.0f);
    return true;
}

std::vector<float> ovxVSThost::getParams()
{
    if (!m_pEffect)
        return {};
    OVX_SCOPE("ovxVSThost::getParams");
    std::vector<float> values(static_cast<size_t>(m_pEffect->getParameter ? m_iNumParams : 0));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = m_pEffect->getParameter(m_pEffect, static_cast<VstInt32>(i));
    OVX_TRACE(OVX_LOG_VERBOSE, "ovxVSThost::getParams gets %d params", static_cast<int>(values.size()));
    return values;
}

bool ovxVSThost::setParams(const float* values, int count)
{
    if (!m_pEffect)
        return false;
    OVX_TRACE(OVX_LOG_VERBOSE, "ovxVSThost::setParams sets %d params", count);
    if (count <= 0 || !values)
        return false;
    OVX_SCOPE("ovxVSThost::setParams");
    if (m_pEffect->setParameter)
        for (int i = 0; i < count && i < m_iNumParams; ++i)
            m_pEffect->setParameter(m_pEffect, i, ovxCrackers::fixFloat(values[i]));
    return true;
}

bool ovxVSThost::loadPreset(int program)
{
    if (!m_pEffect || m_iNumPrograms == 0)
        return false;
    OVX_SCOPE("ovxVSThost::loadPreset");
    // Many plug-ins index their program array unchecked: the number is held to theirs.
    m_pEffect->dispatcher(m_pEffect, effSetProgram, 0, std::clamp(program, 0, m_iNumPrograms - 1), nullptr, 0.0f);
    return true;
}

std::string ovxVSThost::getProgramName(int index)
{
    if (!m_pEffect || index < 0 || index >= m_iNumPrograms)
        return {};
    VstIntPtr answer = 0;
    std::string name = askText(m_pEffect, effGetProgramNameIndexed, index, &answer);
    return answer ? name : std::string();
}

std::string ovxVSThost::getParamText(VstInt32 opcode, int index)
{
    if (!m_pEffect || index < 0 || index >= m_iNumParams)
        return {};
    return askText(m_pEffect, opcode, index);
}

float ovxVSThost::getParameter(int index)
{
    if (!m_pEffect || !m_pEffect->getParameter || index < 0 || index >= m_iNumParams)
        return 0.0f;
    const float value = m_pEffect->getParameter(m_pEffect, index);
    return std::isfinite(value) ? value : 0.0f;
}

void ovxVSThost::setParameter(int index, float value)
{
    if (!m_pEffect || !m_pEffect->setParameter || index < 0 || index >= m_iNumParams || !std::isfinite(value))
        return;
    m_pEffect->setParameter(m_pEffect, index, value);
}
