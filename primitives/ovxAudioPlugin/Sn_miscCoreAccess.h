#pragma once
// The module interface: everything outside a module (engine, chain, presets, editor panels, tweak
// dialog, measurement editors) reaches the module through these operations only.
//
// The three block operations (applyFades, processBlock, mergeBranches) work on buffers of the
// engine build's sample type, so they are declared by ovxcModuleCore<tFLOAT, tQUALITYMODE>, at the
// place they take in this sequence; only the engine of that build calls them.

#include <wx/string.h>

#include <atomic>

class wxWindow;
class tweakModuleDialog;
class ovxModulePanelAccess;

class Sn_miscCoreAccess
{
public:
    virtual const char* moduleName() = 0;          // class name, also the catalogue name
    virtual int moduleCategory() = 0;              // 0 .. 6
    virtual int routingKind() = 0;                 // 0 plain, 1 splitter A, 2 splitter B, 3 merge
    virtual bool isActive() = 0;                   // prepared and enabled
    virtual void setEnabledRaw(bool on) = 0;

    // Typed parameter access by id, each under the engine lock. False for an unknown id.
    virtual bool setString(int id, const wxString& value) = 0;
    virtual bool setBool(int id, bool value) = 0;
    virtual bool setInt(int id, int value) = 0;
    virtual bool setFloat(int id, float value) = 0;
    virtual bool getArray(int id, float* destination, int count) = 0;
    virtual bool getString(int id, wxString* value) = 0;
    virtual bool getBool(int id, bool* value) = 0;
    virtual bool getInt(int id, int* value) = 0;
    virtual bool getFloat(int id, float* value) = 0;

    // Module preset blobs (kind 10: module preset files, kind 11: chain presets).
    virtual int getModulePresetSize(int kind) = 0;
    virtual unsigned char* getModulePreset(int kind) = 0;  // new[]; the caller frees with delete[]
    virtual bool resetModulePreset() = 0;
    // False when the blob is refused: no header, another kind, or (from a module that takes no
    // older presets) a block shorter than the module's, which leaves the module at its defaults.
    virtual bool setModulePreset(const unsigned char* blob, int size, int kind) = 0;

    virtual void prepare() = 0;
    virtual void unprepare() = 0;
    virtual bool isPrepared() = 0;
    virtual void clearGUI() = 0;                   // forgets the panel without destroying it
    virtual int getChannelMode() = 0;              // 1 mono, 2 stereo
    virtual void setChannelMode(int mode) = 0;

    // Tweak dialog pages and editors.
    virtual bool buildTweakPages(tweakModuleDialog* dialog) = 0;
    virtual void attachTonestackEditor(wxWindow* page) = 0;
    virtual void attachTubeEditor(wxWindow* page) = 0;
    virtual void attachMikingEditor(wxWindow* page) = 0;
    virtual void attachSpeakersEditor(wxWindow* page) = 0;
    virtual void attachCabinetBoxEditor(wxWindow* page) = 0;
    virtual wxWindow* attachFilterEditor(wxWindow* page, int filterNumber) = 0;
    virtual float getModulationLevel() = 0;

    // The owning engine's services.
    virtual float getHostSampleRate() = 0;         // the chain's rate
    virtual void skipProcessing() = 0;
    virtual void resumeProcessing() = 0;
    virtual void lockEngine() = 0;
    virtual void unlockEngine() = 0;

    // Runs the module on outside channel arrays (one or two channels), outside the chain.
    virtual void processFloat(float** channels, int frames, int channelCount) = 0;
    virtual void processDouble(double** channels, int frames, int channelCount) = 0;

    virtual wxString getDefaultCabinetFile() = 0;
    virtual bool hasDefaultCabinet() = 0;
    virtual void loadDefaultCabinet(const wxString& path) = 0;
    virtual void refreshGUI() = 0;                 // any thread: posts a panel refresh

    // applyFades: ovxcModuleCore.

    virtual ~Sn_miscCoreAccess() = default;

    virtual void resetChannelMode() = 0;           // channel mode := maxChannels()
    virtual void OnPrepare() = 0;
    virtual void OnUnprepare() = 0;
    virtual ovxModulePanelAccess* createPanel(wxWindow* parent, int x, int y) = 0;

    // processBlock, mergeBranches: ovxcModuleCore.

    virtual void OnMidiMessage(int status, int data1, int data2) = 0;
    virtual bool setPresetBlock(const unsigned char* data, int size) = 0;  // null: the defaults
    virtual bool acceptsOlderPresets() = 0;
    virtual int presetDataSize() = 0;
    virtual bool isPresetSizeAcceptable(int size) = 0;
    virtual unsigned char* OnGetPreset() = 0;      // new[] of presetDataSize() bytes
    virtual bool setStringParameter(int id, const wxString& value) = 0;
    virtual bool setParameter(int id, float f, int i, bool b) = 0;
    virtual bool getArrayParameter(int id, float* destination, int count) = 0;
    virtual bool getStringParameter(int id, wxString* value) = 0;
    virtual bool getParameter(int id, float* f, int* i, bool* b) = 0;
    virtual int maxChannels() = 0;

    // The module's developer switches: written by the editor's debug controls, read by the module's
    // own processing (any thread; relaxed loads and stores).
    virtual std::atomic<bool>& debugSwitch() = 0;
    virtual std::atomic<float>& tweakFactor() = 0;
};

// A module's engine lock held for a scope (no module: no lock), for callers outside the module that
// change what its processing reads.
class ovxModuleEngineLock
{
public:
    explicit ovxModuleEngineLock(Sn_miscCoreAccess* module) : m_pModule(module)
    {
        if (m_pModule)
            m_pModule->lockEngine();
    }
    ~ovxModuleEngineLock()
    {
        if (m_pModule)
            m_pModule->unlockEngine();
    }
    ovxModuleEngineLock(const ovxModuleEngineLock&) = delete;
    ovxModuleEngineLock& operator=(const ovxModuleEngineLock&) = delete;

private:
    Sn_miscCoreAccess* m_pModule;
};
