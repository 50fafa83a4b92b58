#pragma once
// The plug-in side of the VST 2 interface as three small base classes: AudioEffect (the effect
// record, the dispatcher and the 1.0 requests), AudioEffectX (the 2.x requests and the host
// queries) and AEffEditor (an editor in the host's window). A plug-in derives from AudioEffectX,
// overrides what it answers and keeps the defaults below for the rest:
//   interface version 2400, block size 1024 and sample rate 44100 until the host says otherwise,
//   empty parameter labels and displays, every parameter automatable, no tail, no bypass, no pin
//   properties, effClose closes and then deletes the effect, an editor sets effFlagsHasEditor.
//
// Threads: the host calls the dispatcher on its GUI thread (or another of its choice), the process
// and parameter calls on its audio thread. No C++ exception ever crosses into the host: each entry
// from the host catches what the plug-in throws and answers 0.

#include "ovxVstInterface.h"

class AEffEditor;

class AudioEffect
{
public:
    // numPrograms and numParams go into the effect record; the record's object points at this.
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    // Deletes the editor.
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // The effect record to hand to the host.
    AEffect* getAeffect() { return &cEffect; }
    // The effect that owns a record this class made; null for any other record.
    static AudioEffect* fromAeffect(AEffect* effect);

    // Answers one host request; unknown requests answer 0. effClose calls close() and then deletes
    // this object: nothing of it may be touched after that answer.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    // ---- state and processing ----
    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void setSampleRate(float newSampleRate) { sampleRate = newSampleRate; }
    virtual void setBlockSize(VstInt32 newBlockSize) { blockSize = newBlockSize; }
    virtual VstInt32 getBlockSize() { return blockSize; }
    float getEffectSampleRate() const { return sampleRate; }

    // Audio thread. The replacing calls write every output sample.
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
    // Not offered unless canDoubleReplacing(true); a host that calls it anyway gets silence.
    virtual void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames);

    // ---- parameters ----
    virtual void setParameter(VstInt32, float) {}
    virtual float getParameter(VstInt32) { return 0.0f; }
    // Sets the parameter here first, then tells the host (audioMasterAutomate).
    virtual void setParameterAutomated(VstInt32 index, float value);
    virtual void getParameterLabel(VstInt32, char* label) { clearText(label); }
    virtual void getParameterDisplay(VstInt32, char* text) { clearText(text); }
    virtual void getParameterName(VstInt32, char* text) { clearText(text); }

    // ---- programs and chunks ----
    virtual VstInt32 getProgram() { return curProgram; }
    virtual void setProgram(VstInt32 program) { curProgram = program; }
    virtual void setProgramName(const char*) {}
    // Writes the current program's name into name and returns name.
    virtual char* getProgramName(char* name)
    {
        clearText(name);
        return name;
    }
    // Hands the host a chunk that stays valid until the next call; answers its size.
    virtual VstInt32 getChunk(void** data, bool isPreset);
    virtual VstInt32 setChunk(void*, VstInt32, bool) { return 0; }

    // ---- the effect record's settings ----
    void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    void setNumInputs(VstInt32 inputs) { cEffect.numInputs = inputs; }
    void setNumOutputs(VstInt32 outputs) { cEffect.numOutputs = outputs; }
    void setNumParams(VstInt32 params);
    void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }
    void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    void canDoubleReplacing(bool state = true) { setFlag(effFlagsCanDoubleReplacing, state); }
    void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }
    // Makes editor the effect's editor (null: none) and sets or clears effFlagsHasEditor.
    void setEditor(AEffEditor* newEditor);

    // ---- the host ----
    audioMasterCallback getAudioMaster() const { return audioMaster; }
    // The host's interface version (0: no usable host).
    VstInt32 getMasterVersion();
    VstInt32 getCurrentUniqueId();
    void masterIdle();
    // One request to the host; 0 when there is no host callback.
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);

protected:
    static void clearText(char* text)
    {
        if (text)
            text[0] = 0;
    }
    void setFlag(VstInt32 flag, bool state);

    audioMasterCallback audioMaster = nullptr;
    AEffEditor* editor = nullptr;
    float sampleRate = 44100.0f;
    VstInt32 blockSize = 1024;
    VstInt32 numPrograms = 0;
    VstInt32 numParams = 0;
    VstInt32 curProgram = 0;
    AEffect cEffect{};
};

class AudioEffectX : public AudioEffect
{
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // ---- 2.x requests ----
    // Audio thread, before the block's processReplacing. Answers 1 when the events were taken.
    virtual VstInt32 processEvents(VstEvents*) { return 0; }
    virtual bool canParameterBeAutomated(VstInt32) { return true; }
    virtual bool string2parameter(VstInt32, char*) { return false; }
    virtual bool getProgramNameIndexed(VstInt32, VstInt32, char* text)
    {
        clearText(text);
        return false;
    }
    virtual bool getInputProperties(VstInt32, VstPinProperties*) { return false; }
    virtual bool getOutputProperties(VstInt32, VstPinProperties*) { return false; }
    virtual VstPlugCategory getPlugCategory();
    virtual bool setBypass(bool) { return false; }
    virtual bool getEffectName(char*) { return false; }
    virtual bool getVendorString(char*) { return false; }
    virtual bool getProductString(char*) { return false; }
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstIntPtr vendorSpecific(VstInt32, VstIntPtr, void*, float) { return 0; }
    // 1: yes, -1: no, 0: don't know.
    virtual VstInt32 canDo(char*) { return 0; }
    virtual VstInt32 getGetTailSize() { return 0; }
    virtual bool getParameterProperties(VstInt32, VstParameterProperties*) { return false; }
    virtual VstInt32 getVstVersion() { return kVstVersion; }
    virtual bool setProcessPrecision(VstInt32) { return false; }
    virtual VstInt32 startProcess() { return 0; }
    virtual VstInt32 stopProcess() { return 0; }
    virtual VstInt32 getNumMidiInputChannels() { return 0; }
    virtual VstInt32 getNumMidiOutputChannels() { return 0; }

    // ---- host queries and reports ----
    // Tells the host that the effect wants MIDI (audioMasterWantMidi with value 1).
    void wantEvents(VstInt32 filter = 1);
    // Asks the host for its rate; a positive answer becomes the effect's rate. Answers the rate.
    float updateSampleRate();
    VstInt32 updateBlockSize();
    bool beginEdit(VstInt32 index);
    bool endEdit(VstInt32 index);
    bool ioChanged();
    bool sizeWindow(VstInt32 width, VstInt32 height);
    // The host's texts, into a buffer of at least kVstMaxVendorStrLen + 1 bytes; false when unanswered.
    bool getHostVendorString(char* text);
    bool getHostProductString(char* text);
    VstInt32 getHostVendorVersion();
    // 1, -1 or 0 as the host answers the can-do text.
    VstInt32 canHostDo(const char* text);
    VstTimeInfo* getTimeInfo(VstInt32 filter);
};

class AEffEditor
{
public:
    explicit AEffEditor(AudioEffect* effect) : effect(effect) {}
    virtual ~AEffEditor() = default;
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    // Points rect at the editor's rectangle; false when there is none.
    virtual bool getRect(ERect** rect)
    {
        if (rect)
            *rect = nullptr;
        return false;
    }
    // ptr: the host's native parent window.
    virtual bool open(void* ptr)
    {
        systemWindow = ptr;
        return false;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual bool isOpen() { return systemWindow != nullptr; }
    virtual void idle() {}
    virtual bool onKeyDown(VstKeyCode&) { return false; }
    virtual bool onKeyUp(VstKeyCode&) { return false; }
    virtual bool setKnobMode(VstInt32) { return false; }

    AudioEffect* getEffect() const { return effect; }

protected:
    AudioEffect* effect = nullptr;
    void* systemWindow = nullptr;
};
