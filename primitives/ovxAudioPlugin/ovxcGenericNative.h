#pragma once
// The generic engine: owns the module chain and runs it block by block (ramps, anti-denormal noise,
// x4 resampling in the mix-down build, levels, normalisers, meters, limiter, skip sections), and
// implements the engine interface. Instantiated as <float, 0> (real-time) and <double, 1> (mix-down).
//
// Threads: the audio thread runs processReplacing/processInterleaved; chain edits, presets and
// parameters come from the GUI or host thread and take m_engineLock, which the audio thread holds
// around each chain pass. Fields shared with the audio thread outside the lock are atomics.

#include "Sn_miscNativeAccess.h"
#include "ovxEditorAccess.h"
#include "ovxHostFramesReservation.h"
#include "ovxKeptChunkWriter.h"
#include "ovxTraceRowsHandOver.h"
#include "ovxModuleCoreInfo.h"
#include "ovxProgramChunk.h"
#include "ovxStockParameters.h"
#include "ovxcModuleCore.h"
#include "ovxcSampleBuffer.h"

#include "ovxPlatformThreads.h"

#include <wx/string.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

class ovxFormatWrapper;
class ovxPresetManager;
class ovxTextFile;

// The shared preset manager: joined by every engine, freed with the last one.
ovxPresetManager* createPresetManager(int writePermissionBankId);
void releasePresetManager(ovxPresetManager* manager);

// Per-module processing cost read from "performance.ini"; -1 = no figure.
struct MODULE_PERFORMANCE
{
    wxString name;
    double mono = -1.0;    // microseconds per sample, one channel
    double stereo = -1.0;  // microseconds per sample, two channels
};

// The current program and bank. The name is written under the engine lock (its text as a host is
// given it under that text's own lock too); the two numbers change under the engine lock too (a
// program change from MIDI on the audio thread, the host's on its own) but are read without it
// (the editor's lists, the host's program requests), so each is read whole and as it stands.
struct PROGRAM_BANK
{
    wxString strProgramName;
    // The name as a host is given it (UTF-8, at most 127 bytes, cut before a character that does
    // not fit whole), made wherever the name changes: a host asks for it on its audio thread, some
    // every block, and the copy allocates nothing. Written and read under its own lock, held only
    // for the copy: a program change holds the engine lock while it builds its chain.
    char programNameText[128] = {};
    std::mutex programNameTextLock;
    std::atomic<int> iCurrentBank{-1};     // -1 = none
    std::atomic<int> iCurrentProgram{-1};  // -1 = none
};

// One 8th-order Butterworth low-pass section of the x4 resampler (all zeros at z = -1,
// corner at a quarter of the host rate). Double precision in both builds.
struct ovxcResamplerSection
{
    double x[9] = {};
    double y[9] = {};
    double process(double u);
    // Zeroes the history values below the normal range, as a recursive history is flushed: fed
    // exact zeros, the section's decay ends in subnormals that its rounding then keeps, and every
    // later step would take them in. Once a block, between runs; no allocation.
    void flushTinyHistory() noexcept;
};

// The mix-down build's x4 converter, also used by modules that run part of their path at the host
// rate. Audio thread; no allocation.
// `n` samples through two sections in a row, in place.
template <typename T>
void ovxcRunResampler(ovxcResamplerSection& first, ovxcResamplerSection& second, T* samples, int n) noexcept;
// Expands `frames` samples at the start of x to 4 x frames in place: linear steps from the last
// sample of the previous block (`lastSample`, updated), then both sections.
template <typename T>
void ovxcInterpolate4(T* x, int frames, double& lastSample, ovxcResamplerSection (&sections)[2]) noexcept;
// Filters `n` samples through both sections and writes the means of each group of four over the
// first n / 4 of them; answers n / 4.
template <typename T>
int ovxcDecimate4(T* x, int n, ovxcResamplerSection (&sections)[2]) noexcept;
// The three above for the two channels of a stereo pair, `left` through sections[0] and `right`
// through sections[1], side by side: each channel exactly as the single call gives it.
template <typename T>
void ovxcRunResamplerPair(ovxcResamplerSection (&left)[2], ovxcResamplerSection (&right)[2], T* a, T* b,
                          int n) noexcept;
template <typename T>
void ovxcInterpolate4Pair(T* left, T* right, int frames, double (&lastSample)[2],
                          ovxcResamplerSection (&sections)[2][2]) noexcept;
template <typename T>
int ovxcDecimate4Pair(T* left, T* right, int n, ovxcResamplerSection (&sections)[2][2]) noexcept;

// The id that marks "no audio thread recorded".
constexpr std::uint32_t OVX_NO_THREAD = 0xCDCDCDCDu;

// The boxes of a chain built from a program (a record that overran its chunk, one written by a
// newer version) wait for the user, and the audio thread, which takes the engine lock at every
// block, must never wait with them. While a scope is open on a thread, that thread's boxes are
// kept; the outermost scope shows them, in their order, as it ends. Opened before the engine lock
// and the skip sections around a build, so that they come up once both are left. Any thread; only
// a kept box allocates.
class ovxPresetNoticeScope
{
public:
    ovxPresetNoticeScope();
    ~ovxPresetNoticeScope();
    ovxPresetNoticeScope(const ovxPresetNoticeScope&) = delete;
    ovxPresetNoticeScope& operator=(const ovxPresetNoticeScope&) = delete;

    // The box for module number (from 1) whose settings went back to their defaults: now with no
    // scope open on this thread, else when the outermost ends.
    static void reportResetModule(int moduleNumber, bool newerVersion);
    // The box for merge modules left out of a loaded chain, once per load.
    static void reportStrayRoutingModule();
    // The box for module number (from 1) whose record's stored length was wrong, read up to where
    // its settings end, with the modules after it read from there.
    static void reportRealignedModule(int moduleNumber);
};

template <typename tFLOAT, int tQUALITYMODE>
class ovxcGenericNative;

// The engine's control callback: a control's mouse-down and mouse-up open and close a host edit.
template <typename tFLOAT, int tQUALITYMODE>
class ovxcControlCallback_GN : public ovxControlCallback
{
public:
    explicit ovxcControlCallback_GN(ovxcGenericNative<tFLOAT, tQUALITYMODE>* engine) : m_pEngine(engine) {}
    void beginEdit() override;
    void endEdit() override;
    void whileEditing() override {}

private:
    ovxcGenericNative<tFLOAT, tQUALITYMODE>* m_pEngine;
};

template <typename tFLOAT, int tQUALITYMODE>
class ovxcGenericNative : public Sn_miscNativeAccess,
                          public ovxHostFramesReservation,
                          public ovxTraceRowsHandOver,
                          public ovxKeptChunkWriter
{
public:
    using Module = ovxcModuleCore<tFLOAT, tQUALITYMODE>;
    using ModuleChain = std::vector<Module*>;
    using Buffer = ovxcSampleBuffer<tFLOAT>;

    // Construction thread. The engine keeps host (not owned) for its host operations.
    explicit ovxcGenericNative(ovxFormatWrapper* host);

    // ---- Sn_miscNativeAccess, in interface order ----
    void postCtor(int bankId, int programIndex) override;
    ovxEditorSize getEditorSize() override = 0;
    ovxEditorAccess* getEditor() override { return m_pGUI; }
    // The editor's destructor calls it first: a chain edit on a host's thread tells the editor under
    // the engine lock, so the editor is forgotten only between edits, never under one.
    void clearEditor() override
    {
        ovxCriticalSectionLocker lock(m_engineLock);
        m_pGUI = nullptr;
    }
    bool setBool(int id, bool value) override;
    bool setInt(int id, int value) override;
    bool setFloat(int id, float value) override;
    bool getBool(int id, bool* value) override;
    bool getInt(int id, int* value) override;
    bool getFloat(int id, float* value) override;
    ovxModulePanelAccess* getChainHeader() override;
    bool loadEmptyPreset() override;
    bool supportsModuleTweak() override { return false; }
    bool openModuleTweak(ovxModulePanelAccess*) override { return false; }
    ovxControlCallback* getControlCallback() override { return m_pControlCallback; }
    int getModuleIndex(Sn_miscCoreAccess* module) override;
    int moveModule(int from, int to) override;
    void insertModuleLast(int catalogueIndex) override;
    void deleteModule(Sn_miscCoreAccess* module) override;
    void replaceModule(Sn_miscCoreAccess* module, int catalogueIndex) override;
    void insertModuleAfter(Sn_miscCoreAccess* module, int catalogueIndex) override;
    void insertModuleBefore(Sn_miscCoreAccess* module, int catalogueIndex) override;
    int getModuleCount() override;
    bool prepareProcessing() override;
    bool unprepareProcessing() override;
    void setOutputLimiter(bool on) override { m_bOutputLimiter = on; }
    void setMidiLearnEnabled(bool on) override { m_bMidiLearnEnabled = on; }
    bool getMidiLearnEnabled() override { return m_bMidiLearnEnabled; }
    void measureModulePerformance() override;
    wxString getLibraryCredits() override = 0;
    wxString getContributorCredits() override = 0;
    void doSkipProcessing(bool quickFadeIn, bool fadeInFromZero) override;
    void dontSkipProcessing() override;
    ovxModuleCoreList* getModuleCoreList() override { return &m_moduleCoreList; }
    ovxModuleCategoryList* getModuleCategories() override { return &m_moduleCategories; }
    int getModuleRoutingKind(int index) override;
    int getStockModuleCategory(const wxString& moduleName) override;
    ovxCriticalSection* getEngineLock() override { return &m_engineLock; }
    unsigned getChainTakeOuts() override { return m_chainTakeOuts.load(); }
    void setParamMapEntry(int moduleIndex, int parameterId, int statusType, int data1) override;
    bool openMidiMapDialog(wxWindow* parent, int modulePosition, int parameterId) override;
    wxString getWindowTitle() override;
    float getInputLevel() override;
    float getInputGainLevel() override;
    float getOutputLevel() override;
    float getLimiterActivity() override;
    bool isBankEditingEnabled() override { return true; }
    wxString getUserGuideFileName() override = 0;
    void OnOpenAbout(wxWindow* parent) override = 0;
    void loadSettings() override;
    bool selectBank(int bankId) override;
    bool loadProgram(int programIndex) override;
    int saveProgramToBank(const wxString& bankName, int bankId, const wxString& programName, int presetId) override;
    bool clearProgram(bool keep) override;
    int getCurrentBankID() override { return m_programBank.iCurrentBank; }
    int getCurrentProgramIndex() override { return m_programBank.iCurrentProgram; }
    bool exportBank() override;
    bool importBank() override;
    bool exportProgram(const wxString& extension) override;
    int importProgram(const wxString& extension) override;
    void deleteCurrentBank() override;
    int newBank() override;
    wxString getProgramTypeName() override = 0;
    void resetInputNormalizer() override { m_inputPeak = 0; }
    void setNormalizeInput(bool on) override { m_bNormalizeInput = on; }
    void resetOutputNormalizer() override { m_outputPeak = 0; }
    void setNormalizeOutput(bool on) override { m_bNormalizeOutput = on; }
    bool getOutputLimiter() override { return m_bOutputLimiter; }
    char* getProgramName(char* buffer) override;
    wxString getProgramNameString() override;
    void setProgramName(const char* name) override;
    void setProgramNameString(const wxString& name) override;
    ovxTextFile* openOptionsFile(bool create) override;
    void closeOptionsFile(ovxTextFile* file) override;
    void setBoolOption(const wxString& key, bool value) override;
    void writeBoolOption(ovxTextFile* file, const wxString& key, bool value) override;
    bool getBoolOption(const wxString& key, bool defaultValue) override;
    bool readBoolOption(ovxTextFile* file, const wxString& key, bool defaultValue) override;
    void writeOption(ovxTextFile* file, const wxString& key, const wxString& value) override;
    void writeIntOption(ovxTextFile* file, const wxString& key, int value) override;
    wxString readOption(ovxTextFile* file, const wxString& key, const wxString& defaultValue) override;
    int readIntOption(ovxTextFile* file, const wxString& key, int defaultValue) override;
    ovxEditorAccess* createGUI(wxWindow* parent) override;
    ovxModulePanelAccess* getGUI(int index, wxWindow* parent) override;
    int getModuleHeightUnits() override { return m_iUnitHeightInUse; }
    bool isModuleChainEngine() override { return OnIsModuleChainEngine(); }
    ovxParamMap* getParamMap() override { return &m_paramMap; }
    wxString getParamMapParameterName(int mapPosition) override;
    bool getParamMapAssignment(int mapPosition, int* statusType, int* data1) override;
    wxString getParamMapModuleName(int mapPosition) override;
    int getParamMapModuleIndex(int mapPosition) override;
    // A block longer than the engine was reserved for (reserveHostFrames) plays in pieces of the
    // reserved length, and the session log hears of it once per reservation.
    void processInterleaved(float* buffer, int frames, int channels) override;
    void processReplacing(float** inputs, float** outputs, int frames) override;
    int getNumChannels() override { return 2; }
    const char* getVendorName() override { return "Velkor Electronics"; }
    const char* getProductName() override { return "Sample plug-in"; }
    int getAutomatableParameterCount() override;
    float getExternalSampleRate() override { return m_fExternalSampleRate; }
    float getSampleRate() override;
    void setExternalSampleRate(float rate) override;
    void setChannels(int channels) override;
    bool supportsBankChunk() override { return false; }
    STOCK_PARAMETER* getAutomatableParameter(int automationIndex) override;
    bool sendAutomationInt(int parameterId, int value) override;
    bool sendAutomationBool(int parameterId, bool value) override;
    bool sendAutomationFloat(int parameterId, float value) override;
    float getHostAutomationFloat_0_1_Now(int automationIndex) override;
    float getHostAutomationFloat_Now(int automationIndex) override;
    bool setHostAutomationFloat_0_1(int automationIndex, float value) override;
    bool setHostAutomationFloat(int automationIndex, float value) override;
    void beginControlEdit() override;
    void endControlEdit() override;
    bool setPreset(const unsigned char* chunk, int size, bool fromInternalBank) override;
    bool getPreset(unsigned char** chunk, int* size) override;
    bool getPresetInto(std::vector<unsigned char>& chunk) override;
    bool setBank(const unsigned char* bank, int size) override;
    bool getBank(unsigned char** bank, int* size) override;
    void startPresetTimer() override;
    bool testPresetTimerTooClose(int milliseconds) override;
    int getNumPrograms() override;
    const char* getProgramNameIndexed(int index) override;
    int getCurrentProgram() override;
    bool processMidiMessage(int status, int data1, int data2) override;
    void OnStartStream() override;
    void OnStopStream() override;
    void setCpuLoad(float) override {}
    bool isOversampling() override { return tQUALITYMODE == 1; }
    Sn_miscCoreAccess* findModuleByName(const char* moduleName) override;
    int getStockIndex(const char* moduleName) override;
    ovxPresetManager* getPresetManager() override { return m_pPresetManager; }
    void removeModuleFromStock(const char* moduleName) override;

    // ---- the engine's own virtual operations, in order ----
    ~ovxcGenericNative() override;
    virtual ovxEditorAccess* OnCreateGUI(wxWindow* parent) = 0;
    virtual void OnDestroyGUI() = 0;
    virtual void OnRefreshGUI() = 0;
    // Audio thread, engine lock held; no allocation in steady state. Runs the chain over the
    // running block's channel buffers in place.
    virtual bool processChain(int frames);
    virtual bool OnSetPreset(const unsigned char* chunk, int size);
    virtual bool OnGetPreset(unsigned char** chunk, int* size);
    // The program chunk of the chain written into the bytes place gives for its size, under the
    // engine lock; its size.
    std::size_t writeProgramChunk(const std::function<unsigned char*(std::size_t)>& place);
    // The rows of a chunk request on the calling thread.
    void traceChunkThread();
    virtual void OnRefreshProgramLists() {}
    virtual void verifyParamMap() {}
    virtual wxString getAutomatableParameterName(int automationIndex);
    // The same name as the stock record holds it ("" for none): for trace rows, without allocating.
    const char* automatableParameterNameText(int automationIndex) const;
    virtual bool OnIsModuleChainEngine() { return false; }
    virtual bool OnPrepareProcessing();
    virtual bool OnUnprepareProcessing();
    virtual const char* getChunkTag() = 0;
    virtual bool isKnownChunkTag(const char* tag) = 0;
    virtual bool dispatchMidiMessage(int status, int data1, int data2);
    virtual void LoadModuleCoreCategories() = 0;
    virtual void LoadModuleCoreList() = 0;

    // ---- non-virtual operations ----

    // Drops map entries outside the chain or the table, reports those their owners no longer
    // answer, and appends unassigned entries for every mappable parameter (ids 0..299) of the
    // chain's modules. Caller holds the engine lock.
    void verifyParamMap(ovxParamMap& map, ModuleChain& chain);
    // Under the engine lock: destroys panels, unprepares and deletes every module, empties the map.
    void deleteCurrentModules(ovxParamMap& map, ModuleChain& chain);
    void clearParamMap(ovxParamMap& map, ModuleChain& chain, int moduleIndex);
    void updateParamMapEntry(ovxParamMap& map, ModuleChain& chain, int moduleIndex, int parameterId,
                             int statusType, int data1);
    // Under the engine lock: a new module of a catalogue entry for this build, channel mode reset;
    // not inserted into the chain.
    Module* createNewModule(int catalogueIndex, bool autoCabinet);
    // The first catalogue entry of that exact name; null (and a trace) when none.
    Module* createNewModule(const wxString& moduleName);

    // Chain and parameter-map steps; the caller holds the engine lock.
    // Inserts module at position (0 .. count) and prepares it; a merge module brings both splitters.
    void insertSplitterBranches(Module* module, int position);
    // Removes the module at position (all splitters and the merge with any one of them); position
    // follows the removal so that a replacement lands where the group began.
    void removeModuleAt(int& position);
    // True when the owner (the engine for a negative index, else the module at that position)
    // answers the parameter by its stock type. Positions and ids outside the chain or table: false.
    bool isParameterMappable(ModuleChain& chain, int moduleIndex, int parameterId);
    void addMappableParameters(ovxParamMap& map, ModuleChain& chain, int position);
    void insertParamMapEntries(ovxParamMap& map, ModuleChain& chain, int position);
    void moveParamMapEntries(ovxParamMap& map, int from, int to);
    // Both host set operations: a value in 0..1 (normalised) or in the parameter's own range.
    bool receiveHostAutomation(int automationIndex, float value, bool normalised);
    // Both host get operations: the value in 0..1 (normalised) or in the parameter's own range.
    float readHostAutomation(int automationIndex, bool normalised);

    // Opens, reads one integer option, closes.
    int getIntOption(const wxString& key, int defaultValue);
    // The first engine of a process decides whether this process writes a session log.
    void offerSessionLog();
    // Sets the input or output level in dB under the engine lock; optionally refreshes the chain header.
    void setEngineLevelDb(tFLOAT levelDb, bool input, bool refreshEditor);
    void resetRamps();
    // Allocates: count noise values of at most 5.12e-18.
    void buildNoiseTable(int count);
    // Sizes the channel buffers, both branches and the noise table for host blocks of up to this
    // many frames (four times as many internal frames in the mix-down build). Allocates; only while
    // no block runs (see ovxHostFramesReservation).
    void reserveHostFrames(int frames) override;
    // Mix-down build, audio thread: x4 up- and down-sampling of the active channel buffers in place.
    int upsample4(int frames);
    int downsample4(int frames);
    // Audio thread: both resampler cascades and the stored last input samples back to zero.
    void clearResampler();
    // Audio thread: the active channels' first `frames` samples are all exact zeros.
    bool isDigitalSilence(int frames) const;
    // Audio thread: the active channels' sections of one way flushed below the normal range.
    void flushResamplerHistories(ovxcResamplerSection (&sections)[2][2]) noexcept;

    ovxFormatWrapper* getHost() const { return m_pHost; }
    const std::vector<MODULE_PERFORMANCE>& getModulePerformance() const { return m_modulePerformance; }
    ModuleChain& modules() { return m_modules; }
    int getSkipCounter() const { return m_iSkipProcessing.load(); }
    std::uint32_t getCriticalThreadId() const { return m_iCriticalThreadId.load(); }
    // Test and diagnostics view of the processing state.
    tFLOAT getStartRamp() const { return m_startRamp.load(); }
    tFLOAT getEndRamp() const { return m_endRamp.load(); }
    tFLOAT getLimiterGain() const { return m_limiterGain.load(); }
    tFLOAT getInputGain() const { return m_inputGain; }
    tFLOAT getOutputGain() const { return m_outputGain; }
    tFLOAT getInputMeterValue() const { return m_inputMeter.load(); }
    tFLOAT getOutputMeterValue() const { return m_outputMeter.load(); }
    tFLOAT getInputLevelDb() const { return m_inputLevelDb; }
    tFLOAT getOutputLevelDb() const { return m_outputLevelDb; }
    int getNoiseCapacity() const { return m_noise.capacity; }
    const Buffer& noiseTable() const { return m_noise; }
    const ovxStockParameterTable& stockParameters() const { return m_stockParameters; }
    // Modules reset so far because their output went non-finite or overloaded.
    int getFaultResetCount() const { return m_iFaultResets.load(); }
    // True while the blocks after a blown-up one check every module's output.
    bool isCheckingModules() const { return m_bCheckModules; }

protected:
    // Audio thread, allocates only for a block longer than any before. Sizes the channel buffers
    // and both branches for a block of this many internal frames.
    void reserveBlockFrames(int internalFrames);
    // Audio thread, or while no block runs: builds the noise table anew when it is shorter.
    void reserveNoiseFrames(int internalFrames);
    // Audio thread. Copies up to two host channels in (absent or invalid samples as silence) and
    // returns the active channel count; marks the block invalid when it held a non-finite sample.
    // `channels`, when given, are the same samples as whole arrays, read a vector at a time.
    template <typename tREAD>
    int readHostBlock(tREAD&& readSample, const bool present[2], int frames, const float* const* channels = nullptr);
    // The channel count of the running block (0 .. 2), fixed when its samples are read in, so that a
    // setChannels from another thread cannot change it halfway through the block.
    int activeChannels() const { return m_iBlockChannels; }
    // Audio thread. Everything between the input copy and the output copy.
    void processInternalBlock(int frames);
    // Audio thread, engine lock held: one normaliser step for the input or the output.
    void normalize(bool input, int frames);
    // Audio thread, engine lock held: the output limiter on a block with this output peak.
    void applyLimiter(int frames, tFLOAT outputPeak);
    // Audio thread, engine lock held, after each module: silences a module's output that is not
    // finite or above full scale by far, keeps the first such peak of the block in `brokenPeak`
    // and, while modules are checked, has the module reset. True for such output.
    bool checkModuleOutput(int position, Module* module, Buffer* channels, int channelCount, int frames,
                           tFLOAT& brokenPeak);
    // Audio thread, engine lock held: a module's output (`inAModule`) or the chain's in a block is
    // not finite or far above full scale. Silences the block and every trace of it in the engine's
    // state; the modules are checked on the next blocks.
    void dropBlownUpBlock(int frames, tFLOAT peak, bool inAModule);
    // The thread that resets the modules the audio thread marked (see checkModuleOutput); it
    // sleeps until woken and takes the engine lock for each reset. It also logs, without the lock,
    // the audio thread's words: its thread, block lengths it met unannounced, blocks longer than
    // announced.
    void runFaultResets();
    // Off the audio thread: "Chunk size is now ..." for an internal block length.
    void traceChunkSize(int internalFrames);
    // Audio thread: whether a host block is longer than the engine was reserved for (the first
    // such block after a reservation hands its word to the fault thread).
    bool isLongerThanReserved(int frames);
    // One host block of at most the reserved length (or any length without a reservation).
    void playHostBlock(float** inputs, float** outputs, int frames);
    void processHostBlock(float** inputs, float** outputs, int frames);
    // At the end of a host block: wakes the fault thread to write the rows the block traced.
    void handTraceRowsOver() override;
    // The same at the end of a host's call between blocks (automation, MIDI, the program number),
    // whose rows wait in the trace queue when the host makes it on its audio thread.
    struct TraceRowsHandOver
    {
        ovxcGenericNative& engine;
        ~TraceRowsHandOver() { engine.handTraceRowsOver(); }
    };
    void processInterleavedBlock(float* buffer, int frames, int channels);
    // Engine lock held: the current program's name becomes name, its text for hosts with it.
    void nameCurrentProgram(const wxString& name);

    // ---- fields, in declaration order ----
    CHAIN_BUFFERS<tFLOAT> m_mainPath, m_branchA, m_branchB;
    ovxFormatWrapper* m_pHost = nullptr;
    // Read by the host's automation calls, which may come on the audio thread.
    std::atomic<bool> m_bAutomationEnabled{false};
    wxString m_dataDir;
    Buffer m_channelBuffers[2];
    // Mix-down resampler state, per channel: two sections up, two sections down (audio thread).
    ovxcResamplerSection m_upsampler[2][2];
    ovxcResamplerSection m_downsampler[2][2];
    std::atomic<std::uint32_t> m_iCriticalThreadId{OVX_NO_THREAD};
    ovxcControlCallback_GN<tFLOAT, tQUALITYMODE>* m_pControlCallback = nullptr;
    ovxPresetManager* m_pPresetManager = nullptr;
    ModuleChain m_modules;
    std::vector<MODULE_PERFORMANCE> m_modulePerformance;
    std::atomic<int> m_iChannels{-1};
    std::atomic<float> m_fExternalSampleRate{44100.0f};
    // The internal block length last announced (reserveHostFrames) or met by a block; a length
    // the audio thread meets first is left in m_iChunkSizeToReport for the fault thread to log,
    // one wake of it counted in m_iAudioWordWakes.
    std::atomic<int> m_iChunkSize{0};
    std::atomic<int> m_iChunkSizeToReport{0};
    std::atomic<int> m_iAudioWordWakes{0};
    // The audio thread just recorded in m_iCriticalThreadId, for the fault thread to log.
    std::atomic<std::uint32_t> m_iThreadIdToReport{OVX_NO_THREAD};
    // A wake to write the trace rows of the audio thread is on its way.
    std::atomic<bool> m_bTraceRowsAsked{false};
    // The longest host block reserved (0: none, the blocks size the buffers themselves); a longer
    // block's length, left for the fault thread to log, once a reservation (m_bLongBlockSaid).
    std::atomic<int> m_iReservedHostFrames{0};
    std::atomic<int> m_iLongBlockToReport{0};
    std::atomic<bool> m_bLongBlockSaid{false};
    std::atomic<int> m_iSkipProcessing{0};
    std::atomic<tFLOAT> m_startRamp{0};
    std::atomic<tFLOAT> m_endRamp{-1};
    Buffer m_noise;
    std::uint32_t m_noiseState = 1;  // the engine's own noise generator (audio thread after construction)
    ovxStockParameterTable m_stockParameters;
    std::vector<int> m_automatableParameters;
    ovxCriticalSection m_engineLock;
    // Program loads and chain edits that took modules out, counted under the engine lock.
    std::atomic<unsigned> m_chainTakeOuts{0};
    ovxEditorAccess* m_pGUI = nullptr;
    double m_lastInputSample[2] = {0.0, 0.0};  // mix-down upsampler
    PROGRAM_BANK m_programBank;
    // How many chains were loaded (programs, chunks, the empty program), under the engine lock.
    unsigned m_chainLoads = 0;
    std::int64_t m_presetTimerStart = 0;
    // The text getProgramNameIndexed hands out, kept until this engine's next call: the engine's
    // own, so that instances asked at once on different threads never answer with another's name.
    // Kept for the program chunks' writing, under the engine lock: the modules' records and their
    // settings, grown only for a chain longer than any before.
    std::vector<ovxChunkModule> m_chunkRecords;
    std::vector<unsigned char> m_chunkSettings;
    std::vector<bool> m_paramMapHeld;  // verifyParamMap's table of the pairs the map holds
    char m_programNameIndexed[128] = {};
    std::mutex m_programNameIndexedLock;  // held only while that text is written
    ovxMidiLearnAccess* m_pMidiMapDialog = nullptr;
    std::atomic<bool> m_bSkipQuickStep{false};
    std::atomic<bool> m_bSkipFromZero{false};
    std::atomic<tFLOAT> m_limiterActivity{0};
    std::atomic<tFLOAT> m_limiterGain{1};
    std::atomic<tFLOAT> m_limiterRelease{0};
    int m_iLastBlockLength = 0;
    std::atomic<tFLOAT> m_inputMeter{0};
    std::atomic<tFLOAT> m_inputGainMeter{0};
    tFLOAT m_inputLevelDb = 0;
    tFLOAT m_inputGain = 1;
    std::atomic<tFLOAT> m_outputMeter{0};
    tFLOAT m_outputLevelDb = 0;
    tFLOAT m_outputGain = 1;
    std::atomic<bool> m_bNormalizeInput{false};
    std::atomic<bool> m_bNormalizeOutput{false};
    std::atomic<tFLOAT> m_inputPeak{0};
    std::atomic<tFLOAT> m_outputPeak{0};
    tFLOAT m_silenceThreshold = 0;
    // How long the chain runs on in silence, in and out, before its modules are no longer called:
    // longer than any module holds a sound back (the delay's last tap, four lines of a second
    // behind the first, and its feedback). Counted in frames of the chain's rate (audio thread
    // only); an engine that has not played yet starts out quiet.
    static constexpr double kQuietHoldSeconds = 5.0;
    std::int64_t m_quietFrames = std::numeric_limits<std::int64_t>::max() / 2;
    // The channel count the modules last ran with (0 before they first ran); audio thread.
    int m_iModulesRanChannels = 0;
    // A note played to the chain (a note-on that reached the modules, from any thread): the chain
    // runs again, quiet or not, since a module may sound it from nothing (a hosted instrument). The
    // audio thread takes it at its next block.
    std::atomic<bool> m_bNoteWakes{false};
    int m_iUnitHeight = 0;
    int m_iUnitHeightInUse = 0;
    ovxParamMap m_paramMap;
    ovxModuleCategoryList m_moduleCategories;
    ovxModuleCoreList m_moduleCoreList;
    bool m_bTweakOpen = false;
    std::atomic<bool> m_bOutputLimiter{false};
    int m_iCurrentAutomatableParameter = -1;
    bool m_bControlEditing = false;   // a control is pressed: between beginControlEdit and endControlEdit
    // The last host value per automation index, normalised to 0..1 (what the 0..1 getter answers
    // while no module has the parameter).
    float m_fCachedValue01[OVX_AUTOMATABLE_PARAMETER_COUNT] = {};
    std::atomic<bool> m_bMidiLearnEnabled{true};
    bool m_bMonoChain = false;            // cleared by the constructor and by chunk reads; nothing sets it
    bool m_bOverloadReported = false;     // audio thread: one trace per run of overloaded blocks
    bool m_bBlockInvalid = false;         // audio thread: the host block held a non-finite sample
    int m_iBlockChannels = 0;             // audio thread: active channels of the running block
    // Audio thread: the running block is the shorter last piece of a host block played in pieces,
    // whose length is none the host handed (no new block length is said for it).
    bool m_bShortLastPiece = false;
    // A blown-up block (audio thread): the resampler state is cleared before the down-sampler runs,
    // and the next blocks check every module's output until one passes with no fault.
    bool m_bClearResampler = false;
    // Audio thread: the running block's chain rested on silence (no module called).
    bool m_bChainRested = false;
    bool m_bCheckModules = false;
    bool m_bFaultNamed = false;           // a module was found at fault since the blown-up block
    bool m_bOutputFaultReported = false;  // one trace per run of blown-up blocks
    // Resets of faulty modules, off the audio thread.
    std::atomic<int> m_iFaultResets{0};
    std::atomic<bool> m_bStopFaultResets{false};
    ovxWakeUp m_faultWakeUp;
    std::thread m_faultResetThread;
};

extern template class ovxcGenericNative<float, 0>;
extern template class ovxcGenericNative<double, 1>;
