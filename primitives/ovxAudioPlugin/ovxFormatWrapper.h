/*
 * Declares a wrapper that implements the engine interface itself, so code written for an engine
 * can be given the wrapper instead. A host enters its engines through the references that
 * realtimeEngine and mixdownEngine return, makes one current with selectEngine, and then calls the
 * interface operations. The operations with a body in the class answer with a fixed value or do
 * nothing and reach no engine, so they work without a current one. A derived class supplies the
 * host operations; ovxFormatWrapperLive does so with empty bodies and a fixed name.
 */
#pragma once
// The host-side face of the engines. A host holds one wrapper and drives its engine through it:
// most operations go to the current engine, the preparation and stream settings go to every engine
// the wrapper holds, and the rest are answered here. The engines report back to the host through
// the six host operations at the end. The wrapper owns no engine and takes no lock.

#include "Sn_miscNativeAccess.h"
#include "ovxHostFramesReservation.h"

#include <wx/string.h>

#include <functional>

// Slots in each of the two tables: valid indices run from 0 to 127, and one wrapper has room for
// 256 engine pointers.
constexpr int OVX_WRAPPER_ENGINE_SLOTS = 128;

// Abstract until a derived class implements the host operations. The tables hold plain pointers,
// so the code that deletes an engine must also empty its slot and, if that engine is current,
// clear the current pointer.
class ovxFormatWrapper : public Sn_miscNativeAccess, public ovxHostFramesReservation
{
public:
    // Has to be written out: the copy constructor declared below keeps the compiler from supplying
    // a default constructor, which derived classes need.
    ovxFormatWrapper() = default;
    // Deletes none of the engines in the tables; they outlive the wrapper unless their owner
    // deletes them.
    ~ovxFormatWrapper() override = default;
    // A copy would hold pointers to the same engines, and clearing a slot or the current pointer
    // in one wrapper would leave the other still pointing there.
    ovxFormatWrapper(const ovxFormatWrapper&) = delete;
    ovxFormatWrapper& operator=(const ovxFormatWrapper&) = delete;

    // ---- Sn_miscNativeAccess, in interface order ----
    void postCtor(int, int) override {}
    ovxEditorSize getEditorSize() override;
    ovxEditorAccess* getEditor() override;
    void clearEditor() override;
    bool setBool(int id, bool value) override;
    bool setInt(int id, int value) override;
    bool setFloat(int id, float value) override;
    bool getBool(int id, bool* value) override;
    bool getInt(int id, int* value) override;
    bool getFloat(int id, float* value) override;
    ovxModulePanelAccess* getChainHeader() override;
    bool loadEmptyPreset() override;
    bool supportsModuleTweak() override;
    bool openModuleTweak(ovxModulePanelAccess* panel) override;
    // Null whichever engine is current, so callers must test the result before reporting an edit
    // through it.
    ovxControlCallback* getControlCallback() override { return nullptr; }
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
    void setOutputLimiter(bool on) override;
    void setMidiLearnEnabled(bool on) override;
    bool getMidiLearnEnabled() override;
    void measureModulePerformance() override;
    wxString getLibraryCredits() override;
    wxString getContributorCredits() override;
    void doSkipProcessing(bool quickFadeIn, bool fadeInFromZero) override;
    void dontSkipProcessing() override;
    ovxModuleCoreList* getModuleCoreList() override;
    ovxModuleCategoryList* getModuleCategories() override;
    int getModuleRoutingKind(int index) override;
    int getStockModuleCategory(const wxString& moduleName) override;
    ovxCriticalSection* getEngineLock() override;
    unsigned getChainTakeOuts() override;
    void setParamMapEntry(int moduleIndex, int parameterId, int statusType, int data1) override;
    bool openMidiMapDialog(wxWindow* parent, int modulePosition, int parameterId) override;
    wxString getWindowTitle() override;
    float getInputLevel() override;
    float getInputGainLevel() override;
    float getOutputLevel() override;
    float getLimiterActivity() override;
    // The bank and program file operations with a body here act on nothing and report false, 0 or
    // -1. selectBank and loadProgram are different: they go to the current engine.
    bool isBankEditingEnabled() override { return false; }
    wxString getUserGuideFileName() override;
    void OnOpenAbout(wxWindow* parent) override;
    void loadSettings() override {}
    bool selectBank(int bankId) override;
    bool loadProgram(int programIndex) override;
    int saveProgramToBank(const wxString&, int, const wxString&, int) override { return 0; }
    bool clearProgram(bool) override { return false; }
    // Does not ask the engine: -1 here does not mean that the current engine has no bank selected.
    // The same holds for getCurrentProgramIndex, whereas getCurrentProgram does ask it.
    int getCurrentBankID() override { return -1; }
    int getCurrentProgramIndex() override { return -1; }
    bool exportBank() override { return false; }
    bool importBank() override { return false; }
    bool exportProgram(const wxString&) override { return false; }
    int importProgram(const wxString&) override { return -1; }
    void deleteCurrentBank() override {}
    int newBank() override { return -1; }
    wxString getProgramTypeName() override { return wxString(); }
    void resetInputNormalizer() override {}
    void setNormalizeInput(bool) override {}
    void resetOutputNormalizer() override {}
    void setNormalizeOutput(bool) override {}
    // A fixed answer that tells nothing about the setting setOutputLimiter passed to the engines;
    // ask an engine itself for that.
    bool getOutputLimiter() override { return false; }
    char* getProgramName(char* buffer) override;
    wxString getProgramNameString() override;
    void setProgramName(const char* name) override;
    void setProgramNameString(const wxString& name) override;
    // No file is opened, so the option operations below accept the null file and ignore it, and
    // closeOptionsFile has nothing to release.
    ovxTextFile* openOptionsFile(bool) override { return nullptr; }
    void closeOptionsFile(ovxTextFile*) override {}
    void setBoolOption(const wxString&, bool) override {}
    void writeBoolOption(ovxTextFile*, const wxString&, bool) override {}
    // The arguments are ignored: the result is false even when the bool passed in is true. In the
    // same way readOption gives an empty string and readIntOption gives -1 whatever is passed in.
    bool getBoolOption(const wxString&, bool) override { return false; }
    bool readBoolOption(ovxTextFile*, const wxString&, bool) override { return false; }
    void writeOption(ovxTextFile*, const wxString&, const wxString&) override {}
    void writeIntOption(ovxTextFile*, const wxString&, int) override {}
    wxString readOption(ovxTextFile*, const wxString&, const wxString&) override { return wxString(); }
    int readIntOption(ovxTextFile*, const wxString&, int) override { return -1; }
    ovxEditorAccess* createGUI(wxWindow* parent) override;
    ovxModulePanelAccess* getGUI(int index, wxWindow* parent) override;
    int getModuleHeightUnits() override;
    // Answers for the wrapper, not for the engine behind it; use getCurrentEngine to ask that one.
    bool isModuleChainEngine() override { return false; }
    // Gives callers a real map instead of null. It is a member, so the pointer is valid as long as
    // the wrapper lives. setParamMapEntry goes to the current engine and does not touch this map.
    ovxParamMap* getParamMap() override { return &m_emptyParamMap; }
    wxString getParamMapParameterName(int) override { return wxString(); }
    bool getParamMapAssignment(int, int*, int*) override { return false; }
    wxString getParamMapModuleName(int) override { return wxString(); }
    int getParamMapModuleIndex(int) override { return -1; }
    void processInterleaved(float* buffer, int frames, int channels) override;
    void processReplacing(float** inputs, float** outputs, int frames) override;
    int getNumChannels() override;
    const char* getVendorName() override;
    const char* getProductName() override;
    int getAutomatableParameterCount() override;
    float getExternalSampleRate() override;
    float getSampleRate() override;
    void setExternalSampleRate(float rate) override;
    void setChannels(int channels) override;
    // Agrees with setBank and getBank below, which both return false without doing anything.
    bool supportsBankChunk() override { return false; }
    // Null for every index, although getAutomatableParameterCount returns the engine's count; a
    // loop up to that count has to test each result.
    STOCK_PARAMETER* getAutomatableParameter(int) override { return nullptr; }
    bool sendAutomationInt(int, int) override { return false; }
    bool sendAutomationBool(int, bool) override { return false; }
    bool sendAutomationFloat(int, float) override { return false; }
    float getHostAutomationFloat_0_1_Now(int) override { return 0.0f; }
    float getHostAutomationFloat_Now(int) override { return 0.0f; }
    bool setHostAutomationFloat_0_1(int, float) override { return false; }
    bool setHostAutomationFloat(int, float) override { return false; }
    void beginControlEdit() override {}
    void endControlEdit() override {}
    bool setPreset(const unsigned char*, int, bool) override { return false; }
    // Returns false without writing through either pointer, so the caller's variables keep their
    // old contents and must not be used as a preset. getBank does the same.
    bool getPreset(unsigned char**, int*) override { return false; }
    bool setBank(const unsigned char*, int) override { return false; }
    bool getBank(unsigned char**, int*) override { return false; }
    void startPresetTimer() override {}
    bool testPresetTimerTooClose(int) override { return false; }
    int getNumPrograms() override;
    const char* getProgramNameIndexed(int index) override;
    int getCurrentProgram() override;
    bool processMidiMessage(int status, int data1, int data2) override;
    void OnStartStream() override {}
    void OnStopStream() override {}
    void setCpuLoad(float) override {}
    bool isOversampling() override { return false; }
    Sn_miscCoreAccess* findModuleByName(const char*) override { return nullptr; }
    // -1 for every name, as findModuleByName above gives null: neither looks in an engine.
    int getStockIndex(const char*) override { return -1; }
    ovxPresetManager* getPresetManager() override { return nullptr; }
    void removeModuleFromStock(const char* moduleName) override;

    // Every engine held that offers it sizes its block buffers for host blocks of up to `frames`
    // frames; only while no block runs.
    void reserveHostFrames(int frames) override;

    // ---- host operations ----
    virtual void setParameterAutomated(int automationIndex, bool value) = 0;
    virtual void setParameterAutomated(int automationIndex, int value, int min, int max) = 0;
    // Pass value, min and max all as int or all as float. A mixed call such as (4, 0.5f, 0, 1)
    // fits neither overload better and does not compile.
    virtual void setParameterAutomated(int automationIndex, float value, float min, float max) = 0;
    virtual wxString getHostName() = 0;
    virtual void beginParameterEdit(int automationIndex) = 0;
    virtual void endParameterEdit(int automationIndex) = 0;

    // ---- the engine tables (kind 0: real-time engines, kind 1: mix-down engines) ----

    // Makes an engine current: kind 0 takes the real-time table's entry, kind 1 the mix-down
    // table's, any other kind none.
    void selectEngine(int index, int kind);
    // Null before the first successful selectEngine and after clearCurrentEngine; test it before
    // calling an operation that is passed on to the current engine.
    Sn_miscNativeAccess* getCurrentEngine() const { return m_pCurrentEngine; }
    // Returns the slot itself, so the host enters an engine by assigning to it and empties the
    // slot by assigning null. The index is not tested and must lie between 0 and 127. Assigning
    // does not change the current engine, even when the old entry was the current one.
    Sn_miscNativeAccess*& realtimeEngine(int index) { return m_realtimeEngines[index]; }
    Sn_miscNativeAccess*& mixdownEngine(int index) { return m_mixdownEngines[index]; }
    // The table entries stay, so forEachEngine still reaches the engine. Call this before the
    // current engine is deleted: audio blocks that start afterwards then find null and return.
    void clearCurrentEngine() { m_pCurrentEngine = nullptr; }

protected:
    // Visits real-time 0, mix-down 0, real-time 1, mix-down 1, ... skipping empty entries.
    void forEachEngine(const std::function<void(Sn_miscNativeAccess*)>& visit);

    // The empty braces set every slot to null, which is what forEachEngine takes as an empty
    // entry; without them it would call through undefined pointers.
    Sn_miscNativeAccess* m_realtimeEngines[OVX_WRAPPER_ENGINE_SLOTS] = {};
    Sn_miscNativeAccess* m_mixdownEngines[OVX_WRAPPER_ENGINE_SLOTS] = {};
    // A second pointer to an engine, normally one from the tables, and not kept in step with them.
    Sn_miscNativeAccess* m_pCurrentEngine = nullptr;

private:
    ovxParamMap m_emptyParamMap;  // what getParamMap answers
};

// The standalone host's wrapper: the host ignores automation and edit reports.
class ovxFormatWrapperLive : public ovxFormatWrapper
{
public:
    // All three overloads are overridden: leaving one out would keep this class abstract and hide
    // that overload from calls made through this type.
    void setParameterAutomated(int, bool) override {}
    void setParameterAutomated(int, int, int, int) override {}
    void setParameterAutomated(int, float, float, float) override {}
    wxString getHostName() override { return "Live Host"; }
    // Keeps no edit state, so begin and end calls need not be paired for this host.
    void beginParameterEdit(int) override {}
    void endParameterEdit(int) override {}
};
