#pragma once
// The engine interface: how hosts (through a format wrapper), the editor and the modules reach an
// engine. The operations keep their fixed order. Thread rules: processReplacing and
// processInterleaved run on the audio thread; everything else on the GUI or the host's thread
// unless its implementation says otherwise.

#include "ovxModuleCoreInfo.h"
#include "ovxStockParameters.h"

#include <wx/string.h>

#include <vector>

class wxWindow;
class ovxTextFile;
class ovxPresetManager;
class ovxCriticalSection;
class ovxControlCallback;
class ovxEditorAccess;
class ovxModulePanelAccess;
class Sn_miscCoreAccess;

// The host rates the engine runs at: from 1 kHz to 768 kHz, the fastest rate audio interfaces
// run at. The chain's delay lines and reverbs grow with the rate (the mix-down engine's four
// times it): at 10 MHz a few of them took gigabytes.
inline constexpr float kOvxMinSampleRate = 1000.0f;
inline constexpr float kOvxMaxSampleRate = 768000.0f;
inline bool ovxUsableSampleRate(float rate)
{
    return rate >= kOvxMinSampleRate && rate <= kOvxMaxSampleRate;
}

// Editor window size in pixels.
struct ovxEditorSize
{
    int width = 0;
    int height = 0;
};

using ovxParamMap = std::vector<PARAM_MAP_ENTRY>;

class Sn_miscNativeAccess
{
public:
    virtual void postCtor(int bankId, int programIndex) = 0;
    virtual ovxEditorSize getEditorSize() = 0;
    virtual ovxEditorAccess* getEditor() = 0;
    virtual void clearEditor() = 0;
    virtual bool setBool(int id, bool value) = 0;
    virtual bool setInt(int id, int value) = 0;
    virtual bool setFloat(int id, float value) = 0;
    virtual bool getBool(int id, bool* value) = 0;
    virtual bool getInt(int id, int* value) = 0;
    virtual bool getFloat(int id, float* value) = 0;
    virtual ovxModulePanelAccess* getChainHeader() = 0;
    virtual bool loadEmptyPreset() = 0;
    virtual bool supportsModuleTweak() = 0;
    virtual bool openModuleTweak(ovxModulePanelAccess* panel) = 0;
    virtual ovxControlCallback* getControlCallback() = 0;
    virtual int getModuleIndex(Sn_miscCoreAccess* module) = 0;
    virtual int moveModule(int from, int to) = 0;
    virtual void insertModuleLast(int catalogueIndex) = 0;
    virtual void deleteModule(Sn_miscCoreAccess* module) = 0;
    virtual void replaceModule(Sn_miscCoreAccess* module, int catalogueIndex) = 0;
    virtual void insertModuleAfter(Sn_miscCoreAccess* module, int catalogueIndex) = 0;
    virtual void insertModuleBefore(Sn_miscCoreAccess* module, int catalogueIndex) = 0;
    virtual int getModuleCount() = 0;
    virtual bool prepareProcessing() = 0;
    virtual bool unprepareProcessing() = 0;
    virtual void setOutputLimiter(bool on) = 0;
    virtual void setMidiLearnEnabled(bool on) = 0;
    virtual bool getMidiLearnEnabled() = 0;
    virtual void measureModulePerformance() = 0;
    virtual wxString getLibraryCredits() = 0;
    virtual wxString getContributorCredits() = 0;
    virtual void doSkipProcessing(bool quickFadeIn, bool fadeInFromZero) = 0;
    virtual void dontSkipProcessing() = 0;
    virtual ovxModuleCoreList* getModuleCoreList() = 0;
    virtual ovxModuleCategoryList* getModuleCategories() = 0;
    virtual int getModuleRoutingKind(int index) = 0;
    virtual int getStockModuleCategory(const wxString& moduleName) = 0;
    virtual ovxCriticalSection* getEngineLock() = 0;
    // Counts the program loads and chain edits that took modules out of the chain (a delete, a
    // replace): work posted with the count it saw names the chain's modules by address only while
    // the count is the same.
    virtual unsigned getChainTakeOuts() = 0;
    virtual void setParamMapEntry(int moduleIndex, int parameterId, int statusType, int data1) = 0;
    // Shows the MIDI map dialog modally; (modulePosition, parameterId) preselects an entry (-1, -1: none).
    virtual bool openMidiMapDialog(wxWindow* parent, int modulePosition, int parameterId) = 0;
    virtual wxString getWindowTitle() = 0;
    virtual float getInputLevel() = 0;
    virtual float getInputGainLevel() = 0;
    virtual float getOutputLevel() = 0;
    virtual float getLimiterActivity() = 0;
    virtual bool isBankEditingEnabled() = 0;
    virtual wxString getUserGuideFileName() = 0;
    virtual void OnOpenAbout(wxWindow* parent) = 0;
    virtual void loadSettings() = 0;
    virtual bool selectBank(int bankId) = 0;
    virtual bool loadProgram(int programIndex) = 0;
    virtual int saveProgramToBank(const wxString& bankName, int bankId, const wxString& programName,
                                  int presetId) = 0;
    virtual bool clearProgram(bool keep) = 0;
    virtual int getCurrentBankID() = 0;
    virtual int getCurrentProgramIndex() = 0;
    virtual bool exportBank() = 0;
    virtual bool importBank() = 0;
    virtual bool exportProgram(const wxString& extension) = 0;
    virtual int importProgram(const wxString& extension) = 0;
    virtual void deleteCurrentBank() = 0;
    virtual int newBank() = 0;
    virtual wxString getProgramTypeName() = 0;
    virtual void resetInputNormalizer() = 0;
    virtual void setNormalizeInput(bool on) = 0;
    virtual void resetOutputNormalizer() = 0;
    virtual void setNormalizeOutput(bool on) = 0;
    virtual bool getOutputLimiter() = 0;
    virtual char* getProgramName(char* buffer) = 0;
    virtual wxString getProgramNameString() = 0;
    virtual void setProgramName(const char* name) = 0;
    virtual void setProgramNameString(const wxString& name) = 0;
    virtual ovxTextFile* openOptionsFile(bool create) = 0;
    virtual void closeOptionsFile(ovxTextFile* file) = 0;
    virtual void setBoolOption(const wxString& key, bool value) = 0;
    virtual void writeBoolOption(ovxTextFile* file, const wxString& key, bool value) = 0;
    virtual bool getBoolOption(const wxString& key, bool defaultValue) = 0;
    virtual bool readBoolOption(ovxTextFile* file, const wxString& key, bool defaultValue) = 0;
    virtual void writeOption(ovxTextFile* file, const wxString& key, const wxString& value) = 0;
    virtual void writeIntOption(ovxTextFile* file, const wxString& key, int value) = 0;
    virtual wxString readOption(ovxTextFile* file, const wxString& key, const wxString& defaultValue) = 0;
    virtual int readIntOption(ovxTextFile* file, const wxString& key, int defaultValue) = 0;
    virtual ovxEditorAccess* createGUI(wxWindow* parent) = 0;
    virtual ovxModulePanelAccess* getGUI(int index, wxWindow* parent) = 0;
    virtual int getModuleHeightUnits() = 0;
    virtual bool isModuleChainEngine() = 0;
    virtual ovxParamMap* getParamMap() = 0;
    virtual wxString getParamMapParameterName(int mapPosition) = 0;
    virtual bool getParamMapAssignment(int mapPosition, int* statusType, int* data1) = 0;
    virtual wxString getParamMapModuleName(int mapPosition) = 0;
    virtual int getParamMapModuleIndex(int mapPosition) = 0;
    virtual void processInterleaved(float* buffer, int frames, int channels) = 0;
    virtual void processReplacing(float** inputs, float** outputs, int frames) = 0;
    virtual int getNumChannels() = 0;
    virtual const char* getVendorName() = 0;
    virtual const char* getProductName() = 0;
    virtual int getAutomatableParameterCount() = 0;
    virtual float getExternalSampleRate() = 0;
    virtual float getSampleRate() = 0;
    virtual void setExternalSampleRate(float rate) = 0;
    virtual void setChannels(int channels) = 0;
    virtual bool supportsBankChunk() = 0;
    virtual STOCK_PARAMETER* getAutomatableParameter(int automationIndex) = 0;
    virtual bool sendAutomationInt(int parameterId, int value) = 0;
    virtual bool sendAutomationBool(int parameterId, bool value) = 0;
    virtual bool sendAutomationFloat(int parameterId, float value) = 0;
    virtual float getHostAutomationFloat_0_1_Now(int automationIndex) = 0;
    virtual float getHostAutomationFloat_Now(int automationIndex) = 0;
    virtual bool setHostAutomationFloat_0_1(int automationIndex, float value) = 0;
    virtual bool setHostAutomationFloat(int automationIndex, float value) = 0;
    virtual void beginControlEdit() = 0;
    virtual void endControlEdit() = 0;
    virtual bool setPreset(const unsigned char* chunk, int size, bool fromInternalBank) = 0;
    // getPreset and getBank allocate with new[]; the caller frees with delete[].
    virtual bool getPreset(unsigned char** chunk, int* size) = 0;
    virtual bool setBank(const unsigned char* bank, int size) = 0;
    virtual bool getBank(unsigned char** bank, int* size) = 0;
    virtual void startPresetTimer() = 0;
    virtual bool testPresetTimerTooClose(int milliseconds) = 0;
    virtual int getNumPrograms() = 0;
    virtual const char* getProgramNameIndexed(int index) = 0;
    virtual int getCurrentProgram() = 0;
    virtual bool processMidiMessage(int status, int data1, int data2) = 0;
    virtual void OnStartStream() = 0;
    virtual void OnStopStream() = 0;
    virtual void setCpuLoad(float percent) = 0;
    virtual bool isOversampling() = 0;
    virtual Sn_miscCoreAccess* findModuleByName(const char* moduleName) = 0;
    virtual int getStockIndex(const char* moduleName) = 0;
    virtual ovxPresetManager* getPresetManager() = 0;
    virtual void removeModuleFromStock(const char* moduleName) = 0;

    // An engine is deleted through this (the factory's counterpart does it).
    virtual ~Sn_miscNativeAccess() = default;
};
