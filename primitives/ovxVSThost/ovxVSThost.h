#pragma once
// The built-in VST 2 host: runs one plug-in library of another maker inside the chain. Everything
// such a library hands back (its effect record, counts, sizes, texts and samples) is checked before
// use, and a library is first tried in a helper process of ours (queryFile), so that one that
// crashes or hangs there is recorded and never takes the program down.

#include "ovxVstInterface.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <wx/string.h>

// Limits on what a plug-in reports about itself; beyond them its answer is not believed.
// Channels: a plug-in gets a lane of its own for every input and output it declares, up to this
// many of each (wide formats such as seventh-order ambisonics take 64); one that declares more is
// refused at load.
inline constexpr int OVX_VST_MAX_CHANNELS = 256;
// Lanes prepared at the least, so that a plug-in that reports new counts (up to these) while it
// plays goes on without a new preparation.
inline constexpr int OVX_VST_SPARE_LANES = 32;
inline constexpr int OVX_VST_MAX_PARAMS = 65536;
inline constexpr int OVX_VST_MAX_PROGRAMS = 65536;
inline constexpr int64_t OVX_VST_MAX_CHUNK = 64 * 1024 * 1024;
// Every text request gets a buffer of this many bytes, its last byte forced to zero afterwards.
inline constexpr int OVX_VST_TEXT_BUFFER = 256;
// A plug-in's name is kept to this many bytes wherever it is kept (the host object, the plug-in
// list, a module's preset), cut on a character boundary, so that all of them name it alike.
inline constexpr int OVX_VST_MAX_NAME = 63;
// MIDI messages that wait for the next block; the newest beyond this are dropped and counted.
inline constexpr int OVX_VST_MIDI_QUEUE = 512;

// What the file test found out about a library.
enum class ovxVstQueryOutcome
{
    plugin,         // the entry gave an effect record: id and name are the plug-in's
    noEffect,       // the entry gave no (valid) effect record: id 0
    notLoadable,    // not a loadable library, or no VST entry: id -2
    crashed,        // the test died (a signal, an exit without answer): id -1
    hung,           // the test did not finish in time and was killed: id -1
    noHelper,       // the helper program could not be started: nothing was learnt
    stopped,        // the waiting caller stopped the test: nothing was learnt
};

class ovxVSThost;
class ovxVSTPluginList;
struct ovxVSTPluginEntry;
class wxWindow;

// Editor rectangles a plug-in reports are held to this many pixels a side.
inline constexpr int OVX_VST_MAX_EDITOR_SIDE = 8192;

// The window in which a loaded plug-in shows its editor; the editor layer makes it.
class ovxVSTEditorWindow
{
public:
    virtual ~ovxVSTEditorWindow() = default;
    // Closes the plug-in's editor, clears the host's pointer to the window and deletes the window
    // (deferred to the toolkit's idle time). GUI thread.
    virtual void closeEditorWindow() = 0;
    // Gives the plug-in's editor a client area of that size (already held to sane sizes); false
    // when the window cannot follow. GUI thread.
    virtual bool resizeEditor(int width, int height) = 0;
};

// What the editor layer lends every host object: its editor window and the plug-in manager. A
// program without windows installs none, and the host object then opens neither.
struct ovxVSThostGuiServices
{
    // Opens the editor window of the host's plug-in; the window enters itself in the host's slot.
    std::function<void(ovxVSThost& host, wxWindow* parent)> openEditor;
    // Shows the plug-in manager modally; the path of the plug-in the user chose, empty for none.
    std::function<std::string(wxWindow* parent, bool* autoScan)> choosePlugin;
};

class ovxVSThost
{
public:
    using ModuleHandle = void*;

    ovxVSThost();
    virtual ~ovxVSThost();
    ovxVSThost(const ovxVSThost&) = delete;
    ovxVSThost& operator=(const ovxVSThost&) = delete;

    // Loads, opens and names the library at `path`. The old plug-in is unloaded first. An effect
    // record that another host object holds (an entry that answers every call with the same one)
    // is refused without a call. GUI thread; allocates.
    bool loadPlugin(const std::string& path);
    // Loads the plug-in the stored list names for `iID` (`name` only for messages). An id that is
    // 0 or a list mark, or one the list does not hold, loads nothing and keeps the plug-in that is
    // loaded; the user hears of a missing plug-in through a posted message. With an empty list and
    // a `parent` window the plug-in manager is shown first, so that the user can scan; without one
    // nothing more is tried. A library replaced in place since its test is tested again in the
    // helper first (blocking up to its timeout) and loaded only when it is still that plug-in.
    // GUI thread, outside the engine lock (the manager is modal); allocates.
    bool loadPlugin(int32_t iID, const std::string& name, wxWindow* parent);
    // Closes and releases the loaded plug-in, if any. GUI thread.
    void unloadPlugin();
    // Switches the plug-in off if it is on. GUI thread.
    void suspend();
    // Sets m_strName from the plug-in's product string, else its effect name, else the file name.
    void askName(const std::string& path);
    // That name from the plug-in's answers (the file test's too), cut to OVX_VST_MAX_NAME bytes.
    static std::string pluginName(const std::string& product, const std::string& effectName, const std::string& path);
    // `name` cut to at most `limit` bytes, never inside a UTF-8 sequence.
    static std::string cutName(const std::string& name, size_t limit = OVX_VST_MAX_NAME);
    bool isLoaded() const { return m_pEffect != nullptr; }
    // The plug-in is loaded and its loading over (opened, named and asked about MIDI): from then
    // until it is unloaded it is answered the time. Any thread.
    bool isLoadComplete() const { return m_bLoaded.load(); }
    // The loaded plug-in's unique id; 0 when none is loaded.
    int32_t getUniqueID() const { return m_pEffect ? m_pEffect->uniqueID : 0; }
    const std::string& getName() const { return m_strName; }
    // Why a load by id found nothing: the id is a list mark, or no entry of the list holds it.
    static std::string listMarkError(int32_t iID);
    static std::string notFoundError(const std::string& name);
    // Why the last loadPlugin failed (the loader's own text where there is one); empty after success.
    const std::string& getLoadError() const { return m_strLoadError; }

    // The plug-in's counts as checked at load (or at its report of new ones): negative read as 0,
    // large ones capped.
    int getNumParams() const { return m_iNumParams; }
    int getNumPrograms() const { return m_iNumPrograms; }
    int getNumInputs() const { return m_iNumInputs; }
    int getNumOutputs() const { return m_iNumOutputs; }
    bool acceptsMidi() const { return m_bAcceptsMidi; }

    // Sets the plug-in up for blocks of up to `maxBlockSize` frames at `sampleRate` and switches it
    // on; its channel lists and scratch channels are sized here (a lane for every channel it
    // declares, OVX_VST_SPARE_LANES at the least), so that blocks never allocate. The
    // plug-in is told `maxBlockSize` as its block size, and shorter blocks reach it without a word:
    // only a new rate or channel count is set up again, on the audio thread without allocating.
    // GUI or prepare thread; allocates.
    // `blockSize` (0: the maximum) is the size told instead with exact block sizes on.
    void prepareProcessing(float sampleRate, int maxBlockSize, int channels, int blockSize = 0);
    // With exact block sizes on, the plug-in is told every change of the block size (on the audio
    // thread, without allocating, switched off and on around it): for the few plug-ins that process
    // only blocks of exactly the size they were told, however the interface defines it.
    void setExactBlockSizes(bool on) { m_bExactBlockSizes = on; }
    bool exactBlockSizes() const { return m_bExactBlockSizes; }
    // Switches the plug-in on if it is loaded and not on.
    void resume();
    // Runs one block through the plug-in in place. Audio thread; no allocation, no waiting (the MIDI
    // queue is only tried). A block beyond the prepared size, or a plug-in that now declares more
    // channels than it has lanes, passes dry and asks for a new preparation (needsPreparation).
    // Non-finite output samples become 0 and are counted.
    void processReplacing(float** buffers, int blockSize, int channels, float sampleRate);
    // Sends the queued MIDI messages as one event list that stays valid through the next processing.
    void processMidiEventQueue();
    // Queues a MIDI message for the next block; dropped without a plug-in that takes MIDI. Any thread.
    void addMidiMessage(int status, int data1, int data2);
    // True once a block could not be processed for want of preparation (too long, too many channels).
    bool needsPreparation() const { return m_bNeedsPreparation.load(); }
    // The lanes prepared for each of the plug-in's input and output lists (0 before preparation).
    int preparedLanes() const { return m_iLanes; }
    // The lanes the counts its record holds now take (the larger, negative read as 0), as a block
    // reads them: more than preparedLanes() pass the blocks dry. 0 without a plug-in. Any thread.
    int declaredLanes() const;
    // Output samples the plug-in made non-finite, and MIDI messages dropped for a full queue,
    // since the last call; for a report from the GUI thread.
    uint64_t takeNonFiniteCount() { return m_uNonFinite.exchange(0); }
    uint64_t takeDroppedMidiCount() { return m_uMidiDropped.exchange(0); }
    // Writes those counts to the session log, once a second at most unless `now` (the last
    // report of a plug-in before it goes); false when there was nothing to report or it was too
    // soon. GUI thread.
    bool reportCounts(bool now = false);

    // The plug-in's program chunk; empty when it has none, or when the size it gave is negative or
    // beyond OVX_VST_MAX_CHUNK. GUI or engine side, never during a block; allocates.
    std::vector<uint8_t> getChunk();
    // Hands a chunk to the plug-in (nothing for an empty one); false without a plug-in.
    bool setChunk(const uint8_t* data, size_t length);
    // The values of all its parameters, as they come.
    std::vector<float> getParams();
    // Sets parameters 0 to count - 1 (not beyond the plug-in's), each sanitised; false without a
    // plug-in or for count 0.
    bool setParams(const float* values, int count);
    // Selects a program, its number held to the plug-in's programs; false without a plug-in or programs.
    bool loadPreset(int program);
    // The plug-in's name of a program; empty when it answers 0.
    std::string getProgramName(int index);
    // A checked text about a parameter: its name, display or label (effGetParam*).
    std::string getParamText(VstInt32 opcode, int index);
    // A parameter's value (0 for an index beyond its parameters or a non-finite answer), and setting it.
    float getParameter(int index);
    void setParameter(int index, float value);

    // ---- the editor window and the plug-in manager: GUI thread, never from the audio thread ----
    static void setGuiServices(ovxVSThostGuiServices services);
    // Opens the editor window unless no plug-in is loaded or one is open; always true.
    bool openGUI(wxWindow* parent);
    // Closes the editor window when one is open, else opens it; always true.
    bool toggleGUI(wxWindow* parent);
    // Closes the editor window, if one is open; always true.
    bool closeGUI();
    bool isEditorOpen() const { return m_pEditor != nullptr; }
    ovxVSTEditorWindow* editorWindow() const { return m_pEditor; }
    // Where the editor window enters itself while it is open.
    ovxVSTEditorWindow** editorSlot() { return &m_pEditor; }
    // Shows the plug-in manager and returns the chosen path (empty for none); with `loadChosen`
    // loads it. A chosen library that does not load leaves the loaded plug-in in place, and the
    // user is told why.
    std::string managePlugins(wxWindow* parent, bool loadChosen);
    // The manager this object shows instead of the editor layer's (its owner's, which keeps its
    // own auto-scan switch); empty: the editor layer's.
    void setManager(std::function<std::string(wxWindow* parent)> manager) { m_manager = std::move(manager); }
    // The owner's auto-scan switch, handed to the manager, which reads and writes it; not owned.
    bool* m_pbAutoScan = nullptr;

    // The plug-in's own editor, as the editor window drives it.
    bool hasEditor() const;
    // The plug-in's library brings a major version of the GTK toolkit other than the one this
    // process runs (an editor of GTK 2 in our GTK 3): its editor would register the toolkit's types
    // a second time and end the whole program as it opens, so its parameters are shown instead.
    bool editorNeedsOtherToolkit() const;
    // The editor's size as the plug-in reports it before opening, held to 1..OVX_VST_MAX_EDITOR_SIDE
    // pixels a side; false when it gives no rectangle.
    bool getEditorRect(int& width, int& height);
    // effEditOpen with the native (X11) window the editor is to draw into.
    void openEditor(void* nativeWindow);
    void idleEditor();
    void closeEditor();
    // The plug-in's request that its editor window take a new size; served on the GUI thread only,
    // and never from inside a block.
    bool resizeEditorWindow(int width, int height);

    // The file test: loads the library in a helper process that answers its id and name.
    // Fills id and name as the plug-in list records them. GUI thread; blocks up to the timeout.
    static bool queryFile(const std::string& path, int32_t& id, std::string& name);
    static ovxVstQueryOutcome queryFileIsolated(const std::string& path, int32_t& id, std::string& name);
    // The test itself, in this process: what the helper program runs. `error` receives the
    // loader's reason for an id of -2.
    static bool queryFileTry(const std::string& path, int32_t& id, std::string& name, std::string* error = nullptr);
    // Fills id -1 and the file name after a test that did not come back.
    static bool queryFileCrashed(const std::string& path, int32_t& id, std::string& name);
    // The helper program and the time a test may take; tests point these elsewhere.
    static void setQueryHelper(const std::string& program);
    static std::string queryHelper();
    // The helper program "ovxVstProbe" in the folder of the running module or the one above it,
    // as the bytes the system's calls take for its file name; empty when there is none.
    static std::string queryHelperBeside(const wxString& programFolder);
    static void setQueryTimeoutMs(int milliseconds);
    // Called about every 100 ms while a test runs in the helper (a progress dialog keeps its window
    // alive there); false ends the test at once, as ovxVstQueryOutcome::stopped. Empty: none.
    static void setQueryWaitHook(std::function<bool()> hook);

    // Loading a library: dlopen with every symbol bound now and kept apart from ours.
    static ModuleHandle openModule(const std::string& path, std::string* error = nullptr);
    // "VSTPluginMain", else "main"; null for a null handle or when neither is exported.
    static VstPluginMainProc getMainEntry(ModuleHandle module);
    static void closeModule(ModuleHandle module);
    // The effect record an entry returned, if it is one: magic VstP, a dispatcher.
    static bool isEffectRecord(const AEffect* effect);
    // The name part of a path without folder and extension.
    static std::string fileBaseName(const std::string& path);
    // A text request to the plug-in into a zeroed buffer of OVX_VST_TEXT_BUFFER bytes, its last
    // byte forced to 0; the text up to its first zero byte. `answer` receives the dispatcher's answer.
    static std::string askText(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr* answer = nullptr);

    // True while the calling thread is inside the block processing of a host object.
    static bool processingOnThisThread();
    // The host object whose plug-in `effect` is, when it is one of ours and loaded; else null.
    static ovxVSThost* hostOf(const AEffect* effect);
    // The time record as last filled on the audio thread.
    const VstTimeInfo* timeInfo() const { return &m_timeInfo; }
    // The callback's answer to a time request: the audio thread's own record during this object's
    // processing; for any other thread a copy of that thread's own, which neither the audio thread
    // nor another thread's request writes into, taken whole (never half of one block and half of
    // the next).
    const VstTimeInfo* answerTimeRequest();
    // The time of the host this program is itself a plug-in of, for the blocks the calling thread
    // processes until the next call: copied, and believed only when what it flags valid could be a
    // host's (finite, a tempo of 1 to 999 beats per minute, a signature of 1 to 64 over 1 to 64).
    // Null, or a record not believed, leaves the fixed transport (playing, 120 bpm in 4/4).
    // Audio thread, at the start of each of its host's blocks; never allocates.
    static void setOuterTransport(const VstTimeInfo* time);
    // The outer host's time for one of its blocks (setOuterTransport), given back at the end of the
    // scope to what the calling thread held before: a block of another instance of this program that
    // runs inside it (one this program hosts in its own chain) leaves the rest of the block its own.
    // Audio thread; never allocates.
    class OuterTransportScope
    {
    public:
        explicit OuterTransportScope(const VstTimeInfo* time);
        ~OuterTransportScope();
        OuterTransportScope(const OuterTransportScope&) = delete;
        OuterTransportScope& operator=(const OuterTransportScope&) = delete;

    private:
        VstTimeInfo m_time;
        bool m_bHadTime;
        uint64_t m_uBlock;
    };
    // The rate and block size last given to the plug-in (from the moment they are being given), as
    // its requests are answered on any thread; 0 before its first preparation.
    float getSampleRate() const { return m_fAnsweredRate.load(std::memory_order_relaxed); }
    int getBlockSize() const { return m_iAnsweredBlockSize.load(std::memory_order_relaxed); }
    void markIOChanged() { m_bIOChanged.store(true); }

private:
    // Loading by id of a listed library: one that is gone, or does not load, is told of.
    bool loadListedPlugin(const std::string& path, const std::string& name);
    // Loading by id when the list entry's file has changed since its test: tests it again first.
    bool loadChangedPlugin(const ovxVSTPluginList& list, ovxVSTPluginEntry entry, const std::string& name,
                           const std::string& file);
    void resetPluginState();
    void readCounts();
    // The time record for the block to come: the outer host's time where this thread has one
    // (setOuterTransport) and `mayTakeOuter`, else the fixed transport at m_dSamplePos.
    void fillTimeInfo(bool mayTakeOuter = true);
    // The record from the outer host's time (setOuterTransport), at this object's place in its block.
    void takeOuterTime(VstTimeInfo& t);
    void pointLanesAtScratch();
    // Sends the block format to the plug-in and switches it on; allocates nothing.
    void setBlockFormat(float sampleRate, int blockSize, int channels);

    ModuleHandle m_hModule = nullptr;
    VstPluginMainProc m_pMainEntry = nullptr;
    ovxVSTEditorWindow* m_pEditor = nullptr;
    AEffect* m_pEffect = nullptr;
    std::string m_strName;
    std::string m_strLoadError;
    bool m_bAcceptsMidi = false;
    bool m_bResumed = false;
    int m_iNumParams = 0;
    int m_iNumPrograms = 0;
    int m_iNumInputs = 0;
    int m_iNumOutputs = 0;
    bool m_bReplacing = false;   // processReplacing may be called; else the accumulating process
    bool m_bExactBlockSizes = false;
    std::function<std::string(wxWindow* parent)> m_manager;
    int64_t m_iLastReportMs = -1000000;   // steady clock, for reportCounts

    // Touched by the audio thread: the block format last given to the plug-in, the prepared
    // capacity, the scratch channels and the lists.
    float m_fSampleRate = 0.0f;
    int m_iBlockSize = 0;
    // The same for the plug-in's requests, which come on any thread (its editor's, its own).
    std::atomic<float> m_fAnsweredRate{0.0f};
    std::atomic<int> m_iAnsweredBlockSize{0};
    int m_iChannels = 0;
    int m_iCapacity = 0;                   // frames per lane prepared
    int m_iLanes = 0;                      // lanes prepared in each list
    std::atomic<bool> m_bNeedsPreparation{false};
    double m_dSamplePos = 0.0;
    uint64_t m_uOuterBlock = 0;            // the outer host's block (setOuterTransport) last seen
    double m_dOuterOffset = 0.0;           // frames processed since it began
    // The time record: written by the audio thread (and by a prepare, which never overlaps a
    // block), its sequence odd while it is being written; every other thread gets a copy of its
    // own, taken between two writes.
    VstTimeInfo m_timeInfo{};
    std::atomic<uint32_t> m_uTimeSequence{0};
    int m_iSlot = -1;                      // its place among the live plug-ins; -1 for none
    std::vector<float> m_scratch;          // m_iLanes output lanes of m_iCapacity frames
    std::vector<float*> m_inputs;          // the lists handed to the plug-in (m_iLanes entries, none null)
    std::vector<float*> m_outputs;
    std::vector<float> m_inputCopy;        // m_iLanes input lanes: the block's input, kept apart
    std::atomic<bool> m_bIOChanged{false};
    std::atomic<bool> m_bLoaded{false};
    std::atomic<uint64_t> m_uNonFinite{0};

    // The MIDI queue and the one event list a block hands over, valid until processing returns.
    std::mutex m_csMidiQueue;
    uint8_t m_midiQueue[OVX_VST_MIDI_QUEUE][3] = {};
    int m_iMidiQueued = 0;
    VstMidiEvent m_midiEvents[OVX_VST_MIDI_QUEUE] = {};
    std::vector<uint8_t> m_eventList;      // a VstEvents with room for OVX_VST_MIDI_QUEUE pointers
    std::atomic<uint64_t> m_uMidiDropped{0};
};

// The host callback every plug-in library's entry receives.
VstIntPtr HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
