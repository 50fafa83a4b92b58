#pragma once
// The built-in VST 2 host: runs one plug-in library of another maker inside the chain. Everything
// such a library hands back (its effect record, counts, sizes, texts and samples) is checked before
// use, and a library is first tried in a helper process of ours (queryFile), so that one that
// crashes or hangs there is recorded and never takes the program down.

#include "ovxVstInterface.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Limits on what a plug-in reports about itself; beyond them its answer is not believed.
inline constexpr int OVX_VST_MAX_CHANNELS = 32;
inline constexpr int OVX_VST_MAX_PARAMS = 65536;
inline constexpr int OVX_VST_MAX_PROGRAMS = 65536;
inline constexpr int64_t OVX_VST_MAX_CHUNK = 64 * 1024 * 1024;
// Every text request gets a buffer of this many bytes, its last byte forced to zero afterwards.
inline constexpr int OVX_VST_TEXT_BUFFER = 256;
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
};

class ovxVSThost
{
public:
    using ModuleHandle = void*;

    ovxVSThost();
    virtual ~ovxVSThost();
    ovxVSThost(const ovxVSThost&) = delete;
    ovxVSThost& operator=(const ovxVSThost&) = delete;

    // Loads, opens and names the library at `path`. The old plug-in is unloaded first. GUI thread; allocates.
    bool loadPlugin(const std::string& path);
    // Closes and releases the loaded plug-in, if any. GUI thread.
    void unloadPlugin();
    // Switches the plug-in off if it is on. GUI thread.
    void suspend();
    // Sets m_strName from the plug-in's product string, else its effect name, else the file name.
    void askName(const std::string& path);
    bool isLoaded() const { return m_pEffect != nullptr; }
    // The loaded plug-in's unique id; 0 when none is loaded.
    int32_t getUniqueID() const { return m_pEffect ? m_pEffect->uniqueID : 0; }
    const std::string& getName() const { return m_strName; }
    // Why the last loadPlugin failed (the loader's own text where there is one); empty after success.
    const std::string& getLoadError() const { return m_strLoadError; }

    // The plug-in's counts as checked at load: negative read as 0, large ones capped.
    int getNumParams() const { return m_iNumParams; }
    int getNumPrograms() const { return m_iNumPrograms; }
    int getNumInputs() const { return m_iNumInputs; }
    int getNumOutputs() const { return m_iNumOutputs; }
    bool acceptsMidi() const { return m_bAcceptsMidi; }

    // Sets the rate and the largest block the engine will pass; the plug-in is (re)configured and
    // switched on here, off the audio thread, and scratch buffers for its extra channels are sized.
    // GUI or prepare thread; allocates.
    void resume(float sampleRate, int maxBlockSize, int channels);
    // Runs one block through the plug-in in place. Audio thread; no allocation, no lock but the
    // MIDI queue's try-lock. Blocks above the prepared size, or a plug-in that changed its counts,
    // pass dry until the next resume. Non-finite output samples become 0 and are counted.
    void processReplacing(float** channels, int channelCount, int frames);
    // Output samples the plug-in made non-finite, and MIDI messages dropped for a full queue,
    // since the last call; for a report from the GUI thread.
    uint64_t takeNonFiniteCount() { return m_uNonFinite.exchange(0); }
    uint64_t takeDroppedMidiCount() { return m_uMidiDropped.exchange(0); }
    // True once the plug-in said its channel counts changed; the next resume reads them again.
    bool ioChanged() const { return m_bIOChanged.load(); }

    // Queues a MIDI message for the next block. Any thread.
    void queueMidiMessage(uint8_t status, uint8_t data1, uint8_t data2);

    // The plug-in's program chunk (or bank with program false); empty when it has none, or when the
    // size it gave is negative or beyond OVX_VST_MAX_CHUNK. GUI thread; allocates.
    std::vector<uint8_t> getChunk(bool program);
    // Hands a chunk to the plug-in; false without a plug-in or for an empty chunk.
    bool setChunk(const uint8_t* data, size_t size, bool program);
    // A checked text from the plug-in: parameter name (effGetParamName), display, label, program name.
    std::string getParamText(VstInt32 opcode, int index);
    // Selects a program; the number is clamped to the plug-in's programs.
    void setProgram(int program);
    // A parameter's value (0 for an index beyond its parameters or a non-finite answer), and setting it.
    float getParameter(int index);
    void setParameter(int index, float value);

    // The file test: loads the library in a helper process that answers its id and name.
    // Fills id and name as the plug-in list records them. GUI thread; blocks up to the timeout.
    static bool queryFile(const std::string& path, int32_t& id, std::string& name);
    static ovxVstQueryOutcome queryFileIsolated(const std::string& path, int32_t& id, std::string& name);
    // The test itself, in this process: what the helper program runs.
    static bool queryFileTry(const std::string& path, int32_t& id, std::string& name);
    // Fills id -1 and the file name after a test that did not come back.
    static bool queryFileCrashed(const std::string& path, int32_t& id, std::string& name);
    // The helper program and the time a test may take; tests point these elsewhere.
    static void setQueryHelper(const std::string& program);
    static std::string queryHelper();
    static void setQueryTimeoutMs(int milliseconds);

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
    // byte forced to 0; the text up to its first zero byte.
    static std::string askText(AEffect* effect, VstInt32 opcode, VstInt32 index = 0);

    // The host object whose plug-in `effect` is, when it is one of ours and loaded; else null.
    static ovxVSThost* hostOf(const AEffect* effect);
    // The time record as last filled on the audio thread (the callback's answer).
    const VstTimeInfo* timeInfo() const { return &m_timeInfo; }
    float getSampleRate() const { return m_fSampleRate; }
    int getBlockSize() const { return m_iBlockSize; }
    void markIOChanged() { m_bIOChanged.store(true); }

private:
    void resetPluginState();
    void readCounts();
    void fillTimeInfo();
    void sendQueuedMidi();
    void registerHost();
    void unregisterHost();

    ModuleHandle m_hModule = nullptr;
    VstPluginMainProc m_pMainEntry = nullptr;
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

    // Touched by the audio thread: the block format set by resume, the scratch channels and lists.
    float m_fSampleRate = 0.0f;
    int m_iBlockSize = 0;
    int m_iChannels = 0;
    double m_dSamplePos = 0.0;
    VstTimeInfo m_timeInfo{};
    std::vector<float> m_scratch;          // OVX_VST_MAX_CHANNELS extra channels of one block each
    std::vector<float*> m_inputs;          // the lists handed to the plug-in, never with a null entry
    std::vector<float*> m_outputs;
    std::vector<float> m_inputCopy;        // inputs kept apart when the plug-in writes other arrays
    std::atomic<bool> m_bIOChanged{false};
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
