#pragma once
// The standalone host's MIDI input without its window: one PortMidi input, drained by the main
// frame's poll timer on the GUI thread; every event goes to the engine's MIDI input unchanged.

#include <portmidi.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>

class Sn_miscNativeAccess;
class ovxPref;
struct ovxProgressLines;

// The three bytes of a PortMidi message word.
struct ovxMidiBytes
{
    int status;
    int data1;
    int data2;
};
inline ovxMidiBytes ovxSplitMidiMessage(int32_t message)
{
    return {message & 0xFF, (message >> 8) & 0xFF, (message >> 16) & 0xFF};
}

class ovxLiveMidi
{
public:
    ovxLiveMidi() = default;
    ~ovxLiveMidi();
    ovxLiveMidi(const ovxLiveMidi&) = delete;
    ovxLiveMidi& operator=(const ovxLiveMidi&) = delete;

    void setEngine(Sn_miscNativeAccess* engine) { m_pEngine = engine; }
    void setPreferences(ovxPref* pref) { m_pPref = pref; }

    // Initialises PortMidi, lists the inputs and takes the stored device ("midi device in",
    // default PortMidi's default input, found again by its stored name where the list has moved it).
    // Leaves an input that is already open as it is.
    bool prepareMidiSubSystem(const ovxProgressLines* progress = nullptr);
    // Opens the chosen input; true when an input is open (now or already).
    bool startMidi();
    // The MIDI devices command, GUI thread: closes the input, has PortMidi list the devices as they
    // are now (a controller plugged in or pulled out since the start), opens the input in use again
    // for the dialog's time, runs `dialog` on the device id, closes it and stores the choice with
    // its name. The caller polls while the dialog is up, and opens the choice afterwards.
    void runDeviceDialog(const std::function<void(int& deviceId)>& dialog);
    // Hands every queued event to the engine; returns the number of events handed on.
    int poll();
    // While held, a poll reads nothing and the events wait in PortMidi's queue (up to its 100) for
    // the first poll after: the module measurement holds it, since a program change from the
    // controller would be loaded into the chain it is timing.
    void holdInput(bool held) { m_bHeld = held; }
    // Whether the open input has events queued.
    bool hasPendingEvents() const;
    // Closes the open input; false when none was open.
    bool stopMidi();
    bool unprepareMidiSubSystem();

    bool isPrepared() const { return m_bPrepared; }
    bool isOpen() const { return m_pStream != nullptr; }
    int deviceId() const { return m_iDeviceId; }
    int& deviceIdRef() { return m_iDeviceId; }
    void setDeviceId(int id) { m_iDeviceId = id; }

private:
    bool ensurePortMidi();
    // Opens the input of the device id; says nothing of a failure.
    PmError openInput();
    // Moves the device id to the input of the chosen name in PortMidi's list of now.
    void followDeviceName();

    bool m_bPrepared = false;
    bool m_bPmInitialised = false;
    PortMidiStream* m_pStream = nullptr;
    bool m_bHeld = false;
    int m_iDeviceId = -1;
    wxString m_strDeviceName;   // the chosen input's name as PortMidi lists it; empty when not known
    // The name of a chosen input that is not connected: MIDI stays off, and says so when started.
    wxString m_strMissingDevice;
    Sn_miscNativeAccess* m_pEngine = nullptr;
    ovxPref* m_pPref = nullptr;
};
