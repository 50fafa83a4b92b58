#include "ovxVSTWrapper.h"

#include "CreateDestroy.h"
#include "ovxByteText.h"
#include "ovxEditorAccess.h"
#include "ovxKeptChunkWriter.h"
#include "ovxModalDialogs.h"
#include "ovxPlatformThreads.h"
#include "ovxPresetManager.h"
#include "ovxTrace.h"
#include "ovxTraceRowsHandOver.h"
#include "ovxVSThost.h"
#include "ovxVstToolkit.h"
#include "wxVstEditor.h"

#include <wx/thread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace
{
constexpr const char* kSource = "primitives/ovxAudioPlugin/VST/ovxVSTWrapper";
// The engine's own name buffers hold 127 characters and the terminator.
constexpr int kEngineNameBytes = 128;
// A host text longer than this is cut where it is read (a log line, the GUI overrides).
constexpr std::size_t kMaxHostText = 4096;
// GUI offsets stay inside what a host's 16-bit rectangle can place.
constexpr float kMaxGuiOffset = 32767.0f;
// The longest block length the engines are sized for ahead of a host's first block; a host that
// sets a longer one has its blocks played in pieces of this length.
constexpr VstInt32 kLongestReservedBlock = 65536;

#define OVX_WRAPPER_SCOPE(method) ovxScopeTrace wrapperScope(kSource, __LINE__, "ovxVSTWrapper::" method)

// Copies at most maxChars bytes of text into a host's buffer and terminates it there. A cut never
// splits a UTF-8 character.
void copyBounded(char* destination, const char* text, int maxChars)
{
    const char* source = text ? text : "";
    const auto limit = static_cast<std::size_t>(maxChars);
    ovxCopyCutAtCharacter(destination, source, ::strnlen(source, limit + 1), limit);
}

// A host's text read no further than limit bytes.
wxString hostText(const char* text, std::size_t limit)
{
    if (!text)
        return wxString();
    return ovxTextFromBytes(text, ::strnlen(text, limit));
}

// An offset in pixels from the host's float: truncated toward zero, kept placeable.
int offsetFrom(float value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::clamp(value, -kMaxGuiOffset, kMaxGuiOffset));
}

// What the plug-in surely cannot do: it sends no events, needs no time info, runs in real time
// only and has no soft bypass or MIDI program names.
constexpr const char* kCannotDo[] = {
    "sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo", "receiveVstTimeInfo", "offline",
    "midiProgramNames", "bypass", "MPE",
};

std::atomic<bool> g_noEditorReported{false};

// Requests of ours on this thread's stack right now (posted work runs only outside them), and
// whether this thread is inside our processing.
thread_local int t_requestDepth = 0;
thread_local bool t_processing = false;

// The calling thread's number, given at its first request from a count of the process's (from
// 1): unlike the system's name of a thread, no thread ever gets the number of one that ended.
std::atomic<std::uint64_t> g_threadsNumbered{0};
thread_local std::uint64_t t_threadNumber = 0;
std::uint64_t thisThreadsNumber()
{
    if (t_threadNumber == 0)
        t_threadNumber = g_threadsNumbered.fetch_add(1, std::memory_order_relaxed) + 1;
    return t_threadNumber;
}

struct RequestDepth
{
    RequestDepth() { ++t_requestDepth; }
    ~RequestDepth() { --t_requestDepth; }
};

// The requests a host makes on its GUI thread, also while our editor is closed (its displays of
// program names, parameter texts and state), after which posted work runs.
bool runsPostedWorkFirst(VstInt32 opcode)
{
    switch (opcode)
    {
    case effEditIdle:
    case effGetProgram:
    case effGetProgramName:
    case effGetProgramNameIndexed:
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
    case effGetChunk:
    case effSetChunk:
    case effSetProgram:
    case effMainsChanged: return true;
    default: return false;
    }
}

// The requests that may prepare the chain on the host's GUI thread (a program or state set, the
// processing switched on): what the chain posts meanwhile (a hosted plug-in to load once the
// engine lock is free) runs as soon as the request is done, since a host may not call again
// before it plays (a session tool without windows).
bool runsPostedWorkAfter(VstInt32 opcode)
{
    switch (opcode)
    {
    case effSetChunk:
    case effSetProgram:
    case effMainsChanged: return true;
    default: return false;
    }
}

void runPostedWork()
{
    if (t_requestDepth > 0 || t_processing || !wxThread::IsMain())
        return;
    RequestDepth inside;
    ovxVstToolkit::pumpEvents();
}
}  // namespace

ovxVSTWrapper::ovxVSTWrapper(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, OVX_VST_PROGRAMS, 0)
{
    createOurNativePlug(this);
    Sn_miscNativeAccess* engine = getCurrentEngine();

    // Without windows in this process there is no editor to offer; the host then shows its own.
    if (ovxVstToolkit::hasGui())
        m_pEditor = new wxVstEditor(this, engine);
    else if (!g_noEditorReported.exchange(true))
        trace(kSource, __LINE__, OVX_LOG_WARNING, "%s", ovxVstToolkit::noEditorReason());
    setEditor(m_pEditor);

    m_iGuiOffsetX = 0;
    m_iGuiOffsetY = 0;
    trace(kSource, __LINE__, OVX_LOG_STATUS, "GUI offset x: %d", m_iGuiOffsetX);
    trace(kSource, __LINE__, OVX_LOG_STATUS, "GUI offset y: %d", m_iGuiOffsetY);

    setUniqueID(OVX_VST_UNIQUE_ID);
    setNumInputs(engine->getNumChannels());
    setNumOutputs(engine->getNumChannels());
    canProcessReplacing(true);
    programsAreChunks(true);
    curProgram = 0;
    setNumParams(engine->getAutomatableParameterCount());
    wantEvents(1);
    engine->setChannels(engine->getNumChannels());
    // The host reads its first list from the bank the start-up chose.
    m_toldProgramList = programListStamp();
}

ovxVSTWrapper::~ovxVSTWrapper()
{
    trace(kSource, __LINE__, OVX_LOG_STATUS, "ovxVSTWrapper dtor");
    // The editor's windows hold the engine's editor: they go before the engine does.
    if (m_pEditor)
        m_pEditor->release();
    destroyOurNativePlug(this);
    clearCurrentEngine();
}

// ---- state and processing -------------------------------------------------------------------------

VstIntPtr ovxVSTWrapper::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // A host that closes us from inside the loop of a dialog over our editor (its own window events
    // run there): the dialog, its panel, the editor and the engine stay until the loop has returned.
    if (opcode == effClose && m_pEditor && m_pEditor->dialogRunsOverItsWindows())
    {
        closeOnceDialogsHaveReturned();
        return 1;
    }
    // The editor's windows are the toolkit's thread's: they never go on another.
    if (opcode == effClose && m_pEditor && !ovxVstToolkit::onToolkitThread() && m_pEditor->hasWindows())
    {
        closeOnToolkitThread();
        return 1;
    }
    // A first instance made on a worker thread left the toolkit there: the host's requests on its
    // GUI thread take it over before they run the posted work, so that work need not wait for an
    // editor to open.
    if ((opcode == effIdle || runsPostedWorkFirst(opcode)) && t_requestDepth == 0 && !t_processing)
        ovxVstToolkit::takeToolkitThreadAtHostRequest(&wxVstEditor::anyWindows);
    VstIntPtr result = 1;  // effIdle: more idle calls wanted
    // Only the GUI thread's requests count: a waiting close never ends on the audio thread.
    const bool onGuiThread = wxThread::IsMain();
    if (onGuiThread)
        ++m_iRequestsInside;
    if (opcode == effIdle)
    {
        runPostedWork();
        if (onGuiThread)
            tellHostOfChangedProgramList();
    }
    else
    {
        if (runsPostedWorkFirst(opcode))
            runPostedWork();
        {
            RequestDepth inside;
            // effClose deletes this object: nothing of it is touched after the call.
            result = AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
            if (opcode == effClose)
                return result;
        }
        if (runsPostedWorkAfter(opcode))
            runPostedWork();
        if (opcode == effEditIdle && onGuiThread)
            tellHostOfChangedProgramList();
        // A query on the host's audio thread left its rows in the trace queue: the engine's fault
        // thread writes them, also while no block plays.
        if (!onGuiThread && isTraceDeferredOnThisThread())
            if (auto* rows = dynamic_cast<ovxTraceRowsHandOver*>(getCurrentEngine()))
                rows->handTraceRowsOver();
    }
    // The pump of a request below the dialog's loop ran the waiting close: it ends here.
    if (onGuiThread && --m_iRequestsInside == 0 && m_bCloseDue)
        closeNow();
    return result;
}

void ovxVSTWrapper::closeOnceDialogsHaveReturned()
{
    trace(kSource, __LINE__, OVX_LOG_STATUS, "Closed by the host while %d dialog(s) run: they end first",
          ovxModalDialogs::openCount());
    // The host has let go of the effect: none of our reports reach it any more.
    audioMaster = nullptr;
    // Only our own: a dialog of another instance's editor runs on for its user.
    m_pEditor->endDialogsOverItsWindows();
    closeWhenNoDialogIsOpen();
}

void ovxVSTWrapper::closeOnToolkitThread()
{
    trace(kSource, __LINE__, OVX_LOG_STATUS,
          "Closed by the host on another thread than the toolkit's with the editor's windows up: they go on the "
          "toolkit's thread");
    // The host has let go of the effect: none of our reports reach it any more.
    audioMaster = nullptr;
    // Run by the toolkit's thread's next pump; a dialog's loop opened meanwhile returns first.
    wxTheApp->CallAfter([this] { closeWhenNoDialogIsOpen(); });
}

void ovxVSTWrapper::closeWhenNoDialogIsOpen()
{
    ovxModalDialogs::whenNoneOpen([this] {
        if (m_iRequestsInside > 0)
            m_bCloseDue = true;
        else
            closeNow();
    });
}

void ovxVSTWrapper::closeNow()
{
    close();
    delete this;
}

ovxVSTWrapper::ProgramListStamp ovxVSTWrapper::programListStamp()
{
    Sn_miscNativeAccess* engine = getCurrentEngine();
    const ovxPresetManager* manager = engine->getPresetManager();
    return {engine->getCurrentBankID(), manager ? manager->getCacheGeneration() : 0u};
}

void ovxVSTWrapper::tellHostOfChangedProgramList()
{
    // Not from inside another request of ours (a host's idle call made from its own handler).
    if (t_requestDepth > 0 || m_bCloseDue || !audioMaster)
        return;
    const ProgramListStamp now = programListStamp();
    if (now == m_toldProgramList)
        return;
    // Taken before the call: a host that asks for idle from its handler is not told again.
    m_toldProgramList = now;
    trace(kSource, __LINE__, OVX_LOG_STATUS, "The program list changed (bank %d): telling the host", now.bank);
    callHost(audioMasterUpdateDisplay);
}

void ovxVSTWrapper::open()
{
    OVX_WRAPPER_SCOPE("open");
    // The host's rate is taken by the effect only; the engine hears of it from setSampleRate.
    updateSampleRate();
    // Without the host's own event loop of our toolkit, posted work runs from the host's calls:
    // its idle calls outside our editor are asked for.
    if (ovxVstToolkit::pumpsPostedWork())
        callHost(audioMasterNeedIdle);
}

void ovxVSTWrapper::close()
{
    if (m_pEditor)
        m_pEditor->release();
}

void ovxVSTWrapper::suspend()
{
    getCurrentEngine()->OnStopStream();
}

void ovxVSTWrapper::resume()
{
    // The host's block length is known now, before its first block: the engines size their buffers
    // for it here rather than on the audio thread. A longer length than kLongestReservedBlock gets
    // that many frames, and its blocks play in pieces of it.
    if (blockSize > 0)
    {
        const VstInt32 reserved = std::min(blockSize, kLongestReservedBlock);
        if (reserved < blockSize)
            trace(kSource, __LINE__, OVX_LOG_WARNING,
                  "The host's block length of %d frames is past the %d reserved ahead: its blocks play in pieces "
                  "of %d frames",
                  static_cast<int>(blockSize), static_cast<int>(reserved), static_cast<int>(reserved));
        reserveHostFrames(static_cast<int>(reserved));
    }
    getCurrentEngine()->OnStartStream();
}

void ovxVSTWrapper::setSampleRate(float rate)
{
    // A rate the engine could not run at is refused; the last good one stays.
    if (!ovxUsableSampleRate(rate))
    {
        trace(kSource, __LINE__, OVX_LOG_ERROR, "The host's sample rate %f Hz is refused", static_cast<double>(rate));
        return;
    }
    AudioEffectX::setSampleRate(rate);
    getCurrentEngine()->setExternalSampleRate(rate);
}

void ovxVSTWrapper::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    t_processing = true;
    // The plug-ins our vsthost modules host hear our host's transport, as it stands at this
    // block's start (a host without one, or with an unbelievable one, leaves them the fixed one).
    // An instance of ours that one of them hosts plays its block inside this one, on this thread:
    // the transport of the rest of this block is ours again after it.
    constexpr VstIntPtr kTimeWanted = kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;
    {
        const ovxVSThost::OuterTransportScope transport(
            reinterpret_cast<const VstTimeInfo*>(callHost(audioMasterGetTime, 0, kTimeWanted)));
        getCurrentEngine()->processReplacing(inputs, outputs, sampleFrames);
    }
    if (sampleFrames > 0 && m_framesSinceRestore.load(std::memory_order_relaxed) < kFramesBeforeAnyRestore)
        m_framesSinceRestore.fetch_add(sampleFrames, std::memory_order_relaxed);
    t_processing = false;
}

// ---- parameters ---------------------------------------------------------------------------------------

void ovxVSTWrapper::setParameter(VstInt32 index, float value)
{
    trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "setParameter: %d = %f", index, static_cast<double>(value));
    // Outside 0..1 is the host's error: the nearest end is meant. A NaN stays NaN, which the engine refuses.
    if (value < 0.0f)
        value = 0.0f;
    else if (value > 1.0f)
        value = 1.0f;
    getCurrentEngine()->setHostAutomationFloat_0_1(index, value);
}

float ovxVSTWrapper::getParameter(VstInt32 index)
{
    trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "getParameter: %d", index);
    return getCurrentEngine()->getHostAutomationFloat_0_1_Now(index);
}

void ovxVSTWrapper::getParameterName(VstInt32 index, char* text)
{
    if (!text)
        return;
    std::memset(text, 0, kVstMaxParamStrLen);
    const STOCK_PARAMETER* parameter = getCurrentEngine()->getAutomatableParameter(index);
    if (!parameter)
        return;
    const bool hasShortName = parameter->pszShortName && parameter->pszShortName[0] != 0;
    copyBounded(text, hasShortName ? parameter->pszShortName : parameter->pszName, kVstMaxParamStrLen);
}

// ---- programs -----------------------------------------------------------------------------------------

VstInt32 ovxVSTWrapper::getProgram()
{
    return getCurrentEngine()->getCurrentProgram();
}

void ovxVSTWrapper::setProgram(VstInt32 program)
{
    OVX_WRAPPER_SCOPE("setProgram");
    if (program == getProgram())
    {
        trace(kSource, __LINE__, OVX_LOG_WARNING, "setProgram equals getProgram. Canceling setProgram(int)");
        return;
    }
    // Hosts follow a state restore with the program index they stored: that must not undo it. The
    // guard lasts a second by the clock, or until a second of audio has played since the restore,
    // whichever comes first: a project rendered right after it was loaded runs many times faster
    // than real time, and the program changes its automation sends after its first second are the
    // project's own, kept as when it plays.
    if (getCurrentEngine()->testPresetTimerTooClose(1000))
    {
        if (m_framesSinceRestore.load(std::memory_order_relaxed) < static_cast<std::int64_t>(getEffectSampleRate()))
        {
            trace(kSource, __LINE__, OVX_LOG_WARNING, "Preset timer too close. Canceling setProgram(int)");
            return;
        }
        trace(kSource, __LINE__, OVX_LOG_STATUS, "A second of audio has played since the state was restored");
    }
    trace(kSource, __LINE__, OVX_LOG_STATUS, "Preset timer acceptable.");
    getCurrentEngine()->loadProgram(program);
}

char* ovxVSTWrapper::getProgramName(char* name)
{
    if (!name)
        return name;
    char full[kEngineNameBytes] = {};
    getCurrentEngine()->getProgramName(full);
    full[kEngineNameBytes - 1] = 0;
    copyBounded(name, full, kVstMaxProgNameLen);
    return name;
}

void ovxVSTWrapper::setProgramName(const char* name)
{
    OVX_WRAPPER_SCOPE("setProgramName");
    char bounded[kEngineNameBytes] = {};
    copyBounded(bounded, name, kEngineNameBytes - 1);
    getCurrentEngine()->setProgramName(bounded);
}

bool ovxVSTWrapper::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    if (!text)
        return false;
    text[0] = 0;
    if (index < 0 || index >= OVX_VST_PROGRAMS)
        return false;
    // The engine answers in a text of its own, which its next answer overwrites: a host asking on
    // another thread meanwhile would have its slot's name copied here. The host's requests take
    // turns until the name is the host's, under a lock of their own, which nothing holds longer than
    // a lookup: the engine lock would hold the audio thread up while another thread builds a chain.
    Sn_miscNativeAccess* engine = getCurrentEngine();
    std::lock_guard<std::mutex> turn(m_programNameTurn);
    copyBounded(text, engine->getProgramNameIndexed(index), kVstMaxProgNameLen);
    return true;
}

// ---- chunks ---------------------------------------------------------------------------------------------

VstInt32 ovxVSTWrapper::getChunk(void** data, bool isPreset)
{
    OVX_WRAPPER_SCOPE("getChunk");
    if (!data)
        return 0;

    trace(kSource, __LINE__, OVX_LOG_STATUS, "getChunk - is Preset? %s", isPreset ? "Yes" : "No");
    Sn_miscNativeAccess* engine = getCurrentEngine();
    if (!engine->supportsBankChunk())
    {
        trace(kSource, __LINE__, OVX_LOG_STATUS, "Forcing interpretation to be preset");
        isPreset = true;
    }
    // Written into the bytes this thread's last chunk was handed in: a host that reads the state on
    // its audio thread (an autosave between its blocks) has nothing allocated there once it has
    // read a chunk as long.
    std::vector<unsigned char>& kept = claimHandedChunk().bytes;
    bool ok = false;
    if (auto* writer = isPreset ? dynamic_cast<ovxKeptChunkWriter*>(engine) : nullptr)
        ok = writer->getPresetInto(kept);
    else
    {
        unsigned char* chunk = nullptr;
        int size = 0;
        ok = isPreset ? engine->getPreset(&chunk, &size) : engine->getBank(&chunk, &size);
        kept.assign(chunk, chunk && size > 0 ? chunk + size : chunk);
        delete[] chunk;
    }
    const int size = static_cast<int>(kept.size());
    trace(kSource, __LINE__, OVX_LOG_STATUS, "getChunk: %s, %d bytes", ok ? "Ok" : "Error", size);
    *data = kept.data();
    return size;
}

ovxVSTWrapper::HandedChunk& ovxVSTWrapper::claimHandedChunk()
{
    // The chunk is the host's to read until the same thread asks again: a host that asks on two
    // threads at once (an autosave on its audio thread while the user saves on another) copies
    // each chunk while the other request runs, and a buffer released under it would go into the
    // project freed and overwritten. The thread's own last chunk is written over, else a slot no
    // thread has used yet, else the one asked for longest ago; a slot is taken by moving its stamp
    // on, and is the taker's until another takes it.
    const std::uint64_t me = thisThreadsNumber();
    const std::uint64_t request = m_chunkRequests.fetch_add(1, std::memory_order_relaxed) + 1;
    for (;;)
    {
        HandedChunk* slot = nullptr;
        std::uint64_t seen = 0;
        for (HandedChunk& handed : m_handedChunks)
            if (handed.owner.load(std::memory_order_acquire) == me)
            {
                slot = &handed;
                seen = handed.stamp.load(std::memory_order_acquire);
                break;
            }
        if (slot == nullptr)
            for (HandedChunk& handed : m_handedChunks)
            {
                const std::uint64_t stamp = handed.stamp.load(std::memory_order_acquire);
                if (slot == nullptr || stamp < seen)
                {
                    slot = &handed;
                    seen = stamp;
                }
            }
        if (slot->stamp.compare_exchange_strong(seen, request, std::memory_order_acq_rel))
        {
            slot->owner.store(me, std::memory_order_release);
            return *slot;
        }
    }
}

VstInt32 ovxVSTWrapper::setChunk(void* data, VstInt32 byteSize, bool isPreset)
{
    OVX_WRAPPER_SCOPE("setChunk");
    trace(kSource, __LINE__, OVX_LOG_STATUS, "setChunk - is Preset? %s. %d bytes", isPreset ? "Yes" : "No", byteSize);
    Sn_miscNativeAccess* engine = getCurrentEngine();
    if (!engine->supportsBankChunk())
    {
        trace(kSource, __LINE__, OVX_LOG_STATUS, "Forcing interpretation to be preset");
        isPreset = true;
    }
    // No data is no state: it must not clear the chain.
    bool ok = false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (bytes && byteSize > 0)
    {
        if (isPreset)
        {
            ok = engine->setPreset(bytes, byteSize, false);
            // Only a state that was taken blocks the host's program change that follows it.
            if (ok)
            {
                trace(kSource, __LINE__, OVX_LOG_STATUS, "Starting timer for setChunk / setProgram");
                engine->startPresetTimer();
                m_framesSinceRestore = 0;
            }
        }
        else
        {
            ok = engine->setBank(bytes, byteSize);
        }
    }
    trace(kSource, __LINE__, OVX_LOG_STATUS, "setChunk: %s", ok ? "Ok" : "Error");
    return 0;
}

// ---- events ---------------------------------------------------------------------------------------------

VstInt32 ovxVSTWrapper::processEvents(VstEvents* events)
{
    if (!events)
        return 1;
    const VstInt32 count = events->numEvents;
    if (count <= 0)
        return 1;
    if (count > OVX_VST_MAX_EVENTS)
    {
        trace(kSource, __LINE__, OVX_LOG_BUG, "Event list of %d events ignored", count);
        return 1;
    }
    Sn_miscNativeAccess* engine = getCurrentEngine();
    // The record declares two pointers and the host lays out numEvents of them: the list is read
    // through a pointer to its first entry, never by indexing the two-entry array past its end.
    VstEvent* const* list = events->events;
    for (VstInt32 i = 0; i < count; ++i)
    {
        OVX_WRAPPER_SCOPE("processEvents");
        const VstEvent* event = list[i];
        if (!event || event->type != kVstMidiType)
            continue;
        // Only a whole MIDI event is read: a smaller one would be read past its end. Hosts count an
        // event's size with its type and size fields or, as the generic event describes it, without
        // them; either way the record is whole.
        const VstInt32 whole = static_cast<VstInt32>(sizeof(VstMidiEvent));
        const VstInt32 wholeWithoutHeader = whole - static_cast<VstInt32>(2 * sizeof(VstInt32));
        if (event->byteSize != whole)
        {
            trace(kSource, __LINE__, OVX_LOG_BUG, "Byte-size of midi event does not match: Expected = %d, Incoming = %d",
                  static_cast<int>(whole), event->byteSize);
            if (event->byteSize != wholeWithoutHeader)
                continue;
        }
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        engine->processMidiMessage(static_cast<unsigned char>(midi->midiData[0]),
                                   static_cast<unsigned char>(midi->midiData[1]),
                                   static_cast<unsigned char>(midi->midiData[2]));
    }
    return 1;
}

// ---- names ----------------------------------------------------------------------------------------------

bool ovxVSTWrapper::getEffectName(char* name)
{
    OVX_WRAPPER_SCOPE("getEffectName");
    copyBounded(name, getCurrentEngine()->getProductName(), kVstMaxEffectNameLen);
    return true;
}

bool ovxVSTWrapper::getVendorString(char* text)
{
    OVX_WRAPPER_SCOPE("getVendorString");
    copyBounded(text, getCurrentEngine()->getVendorName(), kVstMaxVendorStrLen);
    return true;
}

bool ovxVSTWrapper::getProductString(char* text)
{
    OVX_WRAPPER_SCOPE("getProductString");
    // Joined in a buffer of the call's own: a host asks on its audio thread, where a string would
    // allocate.
    Sn_miscNativeAccess* engine = getCurrentEngine();
    const char* vendor = engine->getVendorName();
    const char* product = engine->getProductName();
    char joined[2 * kEngineNameBytes];
    std::snprintf(joined, sizeof joined, "%s %s", vendor ? vendor : "", product ? product : "");
    copyBounded(text, joined, kVstMaxProductStrLen);
    return true;
}

// ---- the vendor-specific protocol and can-do ------------------------------------------------------------

VstIntPtr ovxVSTWrapper::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    if (index != OVX_VST_VENDOR_TAG)
        return 0;
    switch (value)
    {
    case OVX_VENDOR_SET_GUI_OFFSET_X:
        trace(kSource, __LINE__, OVX_LOG_STATUS, "vendorSpecific: set gui offset x");
        m_iGuiOffsetX = offsetFrom(opt);
        trace(kSource, __LINE__, OVX_LOG_STATUS, "GUI offset x: %d", m_iGuiOffsetX);
        break;
    case OVX_VENDOR_SET_GUI_OFFSET_Y:
        trace(kSource, __LINE__, OVX_LOG_STATUS, "vendorSpecific: set gui offset y");
        m_iGuiOffsetY = offsetFrom(opt);
        trace(kSource, __LINE__, OVX_LOG_STATUS, "GUI offset y: %d", m_iGuiOffsetY);
        break;
    case OVX_VENDOR_LOG:
        trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "Log from above: %s",
              static_cast<const char*>(hostText(static_cast<const char*>(ptr), kMaxHostText).utf8_str()));
        break;
    case OVX_VENDOR_GUI_OVERRIDES:
        m_guiOverrides = hostText(static_cast<const char*>(ptr), kMaxHostText);
        trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "Requesting the use of GUI overrides: %s",
              static_cast<const char*>(m_guiOverrides.utf8_str()));
        break;
    case OVX_VENDOR_WRAPPED:
        trace(kSource, __LINE__, OVX_LOG_TEXTDUMP,
              "It is indicated that this VST is wrapped under the RTAS wrapper, hence we are RTAS");
        removeModuleFromStock("vsthost");
        setAutomationAvailable(false);
        break;
    default: break;
    }
    return 0;
}

VstInt32 ovxVSTWrapper::canDo(char* text)
{
    if (!text)
    {
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Can we do: (no text) ?");
        return 0;
    }
    // Read where it lies, no further than a host's text may go: a host may ask on its audio thread,
    // where a copy would allocate.
    const std::size_t length = ::strnlen(text, kMaxHostText);
    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Can we do: \"%.*s\" ?", static_cast<int>(length), text);
    const auto asks = [&](const char* word) {
        return std::strlen(word) == length && std::memcmp(word, text, length) == 0;
    };
    if (asks("receiveVstMidiEvent") || asks("receiveVstEvents"))
        return 1;
    for (const char* cannot : kCannotDo)
        if (asks(cannot))
            return -1;
    return 0;
}

// ---- reports from the engine ----------------------------------------------------------------------------

void ovxVSTWrapper::reportAutomation(int automationIndex, float normalised)
{
    // The engine takes the value back through setParameter, then the host hears of it.
    AudioEffect::setParameterAutomated(automationIndex, normalised);
    trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "setParameterAutomated: %d = %f", automationIndex,
          static_cast<double>(normalised));
}

void ovxVSTWrapper::setParameterAutomated(int automationIndex, bool value)
{
    reportAutomation(automationIndex, value ? 1.0f : 0.0f);
}

void ovxVSTWrapper::setParameterAutomated(int automationIndex, int value, int min, int max)
{
    // An empty range has one value: it is reported as the range's start.
    if (min == max)
    {
        trace(kSource, __LINE__, OVX_LOG_BUG, "Parameter %d has an empty range (%d)", automationIndex, min);
        reportAutomation(automationIndex, 0.0f);
        return;
    }
    // The 0.1 makes the host's value land safely inside the integer's step when it comes back.
    const float normalised = (static_cast<float>(value) + 0.1f - static_cast<float>(min))
                             / (static_cast<float>(max) - static_cast<float>(min));
    reportAutomation(automationIndex, normalised);
}

void ovxVSTWrapper::setParameterAutomated(int automationIndex, float value, float min, float max)
{
    if (!(max != min))
    {
        trace(kSource, __LINE__, OVX_LOG_BUG, "Parameter %d has an empty range (%f)", automationIndex,
              static_cast<double>(min));
        reportAutomation(automationIndex, 0.0f);
        return;
    }
    reportAutomation(automationIndex, (value - min) / (max - min));
}

void ovxVSTWrapper::beginParameterEdit(int automationIndex)
{
    beginEdit(automationIndex);
}

void ovxVSTWrapper::endParameterEdit(int automationIndex)
{
    endEdit(automationIndex);
}
