#pragma once
// One plug-in instance as a VST 2 host sees it: the VST 2 effect and, at the same time, the format
// wrapper of one engine. Host requests reach the overrides below and go on to the engine; the
// engine's reports (automation, edit gestures) come back through the format wrapper's host
// operations and go on to the host. The wrapper adds no processing of its own and takes no lock.
//
// Threads: processReplacing and processEvents on the host's audio thread; setParameter and
// getParameter on whichever thread the host automates from; everything else on the host's GUI
// thread. Chunk requests may come on several threads at once.

#include "ovxFormatWrapper.h"
#include "ovxVstEffect.h"

#include <wx/string.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class wxVstEditor;

constexpr VstInt32 OVX_VST_PROGRAMS = 128;
constexpr VstInt32 OVX_VST_UNIQUE_ID = ovxFourCharCode("2147");
// The index that marks a vendor-specific request as ours.
constexpr VstInt32 OVX_VST_VENDOR_TAG = 0x19742009;
// The sub-commands of our vendor-specific requests (the request's value).
enum ovxVstVendorCommand : VstIntPtr
{
    OVX_VENDOR_SET_GUI_OFFSET_X = 0,  // opt: pixels
    OVX_VENDOR_SET_GUI_OFFSET_Y = 1,  // opt: pixels
    OVX_VENDOR_LOG = 3,               // ptr: text for the session log
    OVX_VENDOR_GUI_OVERRIDES = 4,     // ptr: text
    OVX_VENDOR_WRAPPED = 5,           // a wrapper of another plug-in format hosts us: no host automation
};
// Most events one block's list may announce; a longer list is taken for damaged.
constexpr VstInt32 OVX_VST_MAX_EVENTS = 65536;

class ovxVSTWrapper : public AudioEffectX, public ovxFormatWrapper
{
public:
    // Creates the engine (real-time or mix-down, as the options say) and the editor object.
    explicit ovxVSTWrapper(audioMasterCallback audioMaster);
    ~ovxVSTWrapper() override;

    // ---- the VST 2 effect ----
    // Before the requests a host makes on its GUI thread, and at its idle calls (effIdle, which it
    // is asked for at open, and effEditIdle), the work posted to the GUI thread runs: a plug-in
    // load after a program change on the audio thread, a box, a plug-in to be released. Never
    // nested in another request of ours, never on the thread that processes audio.
    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
    void open() override;
    // Closes an open editor before the host deletes the effect.
    void close() override;
    void suspend() override;
    void resume() override;
    void setSampleRate(float sampleRate) override;
    VstInt32 getBlockSize() override { return 1024; }
    // Audio thread; also the engine interface's processing: straight to the current engine, with
    // the host's time asked at the block's start for the plug-ins the chain hosts.
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void getParameterName(VstInt32 index, char* text) override;
    VstInt32 getProgram() override;
    void setProgram(VstInt32 program) override;
    // Both faces: the VST request and the engine interface's operation.
    char* getProgramName(char* name) override;
    void setProgramName(const char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    using ovxFormatWrapper::getProgramNameIndexed;
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
    VstInt32 processEvents(VstEvents* events) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
    VstInt32 canDo(char* text) override;

    // ---- the format wrapper's host operations (from the engine) ----
    // The host's own report of a normalised value stays callable beside the engine's typed ones.
    using AudioEffect::setParameterAutomated;
    void setParameterAutomated(int automationIndex, bool value) override;
    void setParameterAutomated(int automationIndex, int value, int min, int max) override;
    void setParameterAutomated(int automationIndex, float value, float min, float max) override;
    wxString getHostName() override { return "VST"; }
    void beginParameterEdit(int automationIndex) override;
    void endParameterEdit(int automationIndex) override;

    // ---- for the editor ----
    int getGuiOffsetX() const { return m_iGuiOffsetX; }
    int getGuiOffsetY() const { return m_iGuiOffsetY; }
    const wxString& getGuiOverrides() const { return m_guiOverrides; }
    wxVstEditor* getVstEditor() const { return m_pEditor; }

private:
    // Normalised value in, engine and host told: the step every automation report shares.
    void reportAutomation(int automationIndex, float normalised);
    // effClose while dialogs' loops run below on the stack: the loops are ended, the host hears no
    // more of us, and the effect closes and deletes itself once they have returned and no request
    // of the host's to it is on the stack.
    void closeOnceDialogsHaveReturned();
    // effClose on another thread than the toolkit's while the editor has windows (a host that
    // closes its instances on a thread of its own): the host hears no more of us, and the effect
    // closes and deletes itself on the toolkit's thread, at the host's next call there.
    void closeOnToolkitThread();
    // GUI thread: closes and deletes the effect once no dialog's loop runs and no request of the
    // host's to it is on the stack.
    void closeWhenNoDialogIsOpen();
    void closeNow();
    // What the host's program list shows: the bank whose names it reads and the preset cache's
    // rebuild those names were read from.
    struct ProgramListStamp
    {
        int bank = -1;
        unsigned names = 0;
        bool operator==(const ProgramListStamp&) const = default;
    };
    ProgramListStamp programListStamp();
    // At the host's idle calls: a list changed since the host was last told (a program saved,
    // renamed or deleted, a bank made, picked or imported, in our editor or in another instance's on
    // the same bank) is told to it, once, so that it reads the names again.
    void tellHostOfChangedProgramList();

    wxVstEditor* m_pEditor = nullptr;
    // The chunks handed to the host, one for each thread that asked: a thread's chunk is written
    // over at its own next request (or, past kHandedChunks threads, the chunk asked for longest
    // ago), in the same bytes, which grow only for a longer chunk; all released at destruction.
    // A thread is known by a number of the process's that no other thread is ever given (0: none),
    // not by the system's name, which the next thread it starts takes over once one has ended.
    struct HandedChunk
    {
        std::atomic<std::uint64_t> owner{0};
        std::atomic<std::uint64_t> stamp{0};
        std::vector<unsigned char> bytes;  // the claimer's alone
    };
    static constexpr unsigned kHandedChunks = 8;
    HandedChunk& claimHandedChunk();
    std::array<HandedChunk, kHandedChunks> m_handedChunks;
    std::atomic<std::uint64_t> m_chunkRequests{0};
    wxString m_guiOverrides;
    int m_iGuiOffsetX = 0;
    int m_iGuiOffsetY = 0;
    int m_iRequestsInside = 0;  // the host's requests to this effect on the GUI thread's stack now
    bool m_bCloseDue = false;   // a waiting close, due once they have returned
    ProgramListStamp m_toldProgramList;  // the list the host was last told of (GUI thread)
    std::mutex m_programNameTurn;        // the host's program name requests, one at a time
    // Host frames played since the last state restore: the audio thread counts them up to this,
    // far beyond a second of audio at any rate, and a restore starts them again from 0.
    static constexpr std::int64_t kFramesBeforeAnyRestore = std::int64_t(1) << 40;
    std::atomic<std::int64_t> m_framesSinceRestore{kFramesBeforeAnyRestore};
};
