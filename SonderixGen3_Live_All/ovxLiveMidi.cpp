#include "ovxLiveMidi.h"

#include "Sn_miscNativeAccess.h"
#include "ovxByteText.h"
#include "ovxDeviceLists.h"
#include "ovxLiveAudio.h"
#include "ovxMessage.h"
#include "ovxPref.h"
#include "ovxTrace.h"

#include <porttime.h>
#include <wx/intl.h>
#include <wx/utils.h>

namespace
{
constexpr const char* kSource = "SonderixGen3_Live_All/main";
constexpr int kInputBufferEvents = 100;
// One poll reads at most what PortMidi can have queued twice over, so a device that keeps
// reporting data it cannot deliver cannot hold the GUI thread.
constexpr int kMaxEventsPerPoll = 4 * kInputBufferEvents;
// The device id alone names whatever input PortMidi lists at that place now; its name beside it
// finds the chosen device again after another one was plugged in before it.
constexpr const char* kDevicePref = "midi device in";
constexpr const char* kDeviceNamePref = "midi device in name";

// The name of the input at `id` in `devices`; empty when the id names no input.
wxString inputName(const std::vector<ovxMidiDeviceInfo>& devices, int id)
{
    return id >= 0 && id < static_cast<int>(devices.size()) && devices[id].input ? devices[id].name : wxString();
}

// PortTime's millisecond clock in the shape PortMidi calls it.
PmTimestamp midiTime(void*)
{
    return Pt_Time();
}
}  // namespace

ovxLiveMidi::~ovxLiveMidi()
{
    stopMidi();
    unprepareMidiSubSystem();
}

bool ovxLiveMidi::ensurePortMidi()
{
    if (m_bPmInitialised)
        return true;
    const PmError error = Pm_Initialize();
    if (error != pmNoError)
    {
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Pm_Initialize returns %s", Pm_GetErrorText(error));
        return false;
    }
    m_bPmInitialised = true;
    return true;
}

bool ovxLiveMidi::prepareMidiSubSystem(const ovxProgressLines* progress)
{
    OVX_SCOPE("mainFrame::prepareMidiSubSystem");
    if (m_bPrepared)
        return true;
    m_bPrepared = true;
    if (progress && progress->addText)
        progress->addText("Finding midi devices...");
    ensurePortMidi();
    trace(kSource, __LINE__, OVX_LOG_STATUS, "Finding MIDI devices");
    const int count = Pm_CountDevices();
    trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "Midi device counts: %d", count);
    int inputs = 0;
    for (int i = 0; i < count; ++i)
    {
        const PmDeviceInfo* info = Pm_GetDeviceInfo(i);
        if (!info || !info->input)
            continue;
        if (progress && progress->setLastText)
        {
            progress->setLastText(ovxTextFromBytes(info->name));
            wxMilliSleep(15);
        }
        trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "DEVICE: %d,   %s, %s, input:%s, output:%s", i,
              info->name ? info->name : "", info->interf ? info->interf : "", info->input ? "YES" : "no",
              info->output ? "YES" : "no");
        ++inputs;
    }
    if (progress && progress->setLastText)
    {
        wxMilliSleep(100);
        progress->setLastText(wxString::Format(_("%d midi input devices found"), inputs));
    }
    // An input opened from the device dialog before this ran stays the one in use.
    if (m_pStream)
        return true;
    const int defaultId = Pm_GetDefaultInputDeviceID();
    m_iDeviceId = m_pPref ? m_pPref->getInt(kDevicePref, defaultId) : defaultId;
    m_strDeviceName = m_pPref ? m_pPref->getString(kDeviceNamePref, wxString()) : wxString();
    if (inputs == 0)
    {
        trace(kSource, __LINE__, OVX_LOG_STATUS, "No midi input devices, disabling midi...");
        m_iDeviceId = -1;
    }
    else
        followDeviceName();
    return true;
}

void ovxLiveMidi::followDeviceName()
{
    m_strMissingDevice.clear();
    if (m_strDeviceName.empty())
        return;
    const std::vector<ovxMidiDeviceInfo> devices = ovxPortMidiDevices();
    const auto isChosen = [&](int id) { return inputName(devices, id) == m_strDeviceName; };
    if (isChosen(m_iDeviceId))
        return;
    // Two controllers of one make have one name: the first of them, when the chosen place holds neither.
    int found = -1;
    for (int id = 0; id < static_cast<int>(devices.size()) && found < 0; ++id)
        if (isChosen(id))
            found = id;
    const wxScopedCharBuffer name = m_strDeviceName.utf8_str();
    if (found >= 0)
        trace(kSource, __LINE__, OVX_LOG_STATUS, "MIDI device %s is device %d now (was %d)", name.data(), found, m_iDeviceId);
    else
    {
        trace(kSource, __LINE__, OVX_LOG_STATUS, "MIDI device %s (device %d) is not connected", name.data(), m_iDeviceId);
        m_strMissingDevice = m_strDeviceName;
    }
    m_iDeviceId = found;
}

void ovxLiveMidi::runDeviceDialog(const std::function<void(int& deviceId)>& dialog)
{
    // PortMidi reads the machine's devices once, when it is initialised: a controller plugged in
    // since would never be offered, and one pulled out and plugged in again could not be opened
    // (it comes back as another device). The list is read afresh with no input open; the input in
    // use is followed by its name, also when it was taken by its place alone.
    if (m_strDeviceName.empty())
        m_strDeviceName = inputName(ovxPortMidiDevices(), m_iDeviceId);
    stopMidi();
    if (m_bPmInitialised)
    {
        Pm_Terminate();
        m_bPmInitialised = false;
    }
    ensurePortMidi();
    trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "Midi device counts: %d", Pm_CountDevices());
    followDeviceName();
    // The input in use plays on while the dialog is up (a pedal, a note's release); one that
    // cannot be opened is told of when the choice is opened after the dialog.
    if (m_iDeviceId >= 0)
        openInput();
    // A chosen controller that is not plugged in shows no choice; "Done" on nothing keeps it
    // chosen, so that it is found by its name again once it is back.
    const wxString missing = m_strMissingDevice;
    if (dialog)
        dialog(m_iDeviceId);
    stopMidi();   // the choice is opened anew, changed or not
    if (m_iDeviceId >= 0 || missing.empty())
        m_strDeviceName = inputName(ovxPortMidiDevices(), m_iDeviceId);
    m_strMissingDevice.clear();
    if (m_pPref)
    {
        m_pPref->setInt(kDevicePref, m_iDeviceId);
        m_pPref->setString(kDeviceNamePref, m_strDeviceName);
    }
}

bool ovxLiveMidi::startMidi()
{
    OVX_SCOPE("mainFrame::startMidi");
    if (m_pStream)
        return true;
    if (m_iDeviceId == -1 && !m_strMissingDevice.empty())
    {
        // The chosen controller is not plugged in: said as for any device that cannot be opened,
        // and no other device is opened in its place.
        const wxScopedCharBuffer name = m_strMissingDevice.utf8_str();
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Could not open MIDI device %s", name.data());
        ovxMessage(wxOK | wxICON_ERROR, "Could not open MIDI device %s.\nError code %d", name.data(),
                   static_cast<int>(pmInvalidDeviceId));
        return false;
    }
    if (m_iDeviceId == -1)
    {
        trace(kSource, __LINE__, OVX_LOG_STATUS, "No midi device selected. Will not use midi.");
        return false;
    }
    trace(kSource, __LINE__, OVX_LOG_STATUS, "MIDI device %d selected. Starting...", m_iDeviceId);
    if (!ensurePortMidi())
        return false;
    const PmError error = openInput();
    if (error != pmNoError)
    {
        const PmDeviceInfo* info = m_iDeviceId >= 0 && m_iDeviceId < Pm_CountDevices() ? Pm_GetDeviceInfo(m_iDeviceId) : nullptr;
        const char* name = info && info->name ? info->name : "";
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Could not open MIDI device %s", name);
        ovxMessage(wxOK | wxICON_ERROR, "Could not open MIDI device %s.\nError code %d", name, static_cast<int>(error));
        return false;
    }
    return true;
}

PmError ovxLiveMidi::openInput()
{
    Pt_Start(1, nullptr, nullptr);
    PortMidiStream* stream = nullptr;
    // PortMidi checks the id itself, but an id beyond the list must not reach it at all.
    const PmDeviceInfo* info = m_iDeviceId >= 0 && m_iDeviceId < Pm_CountDevices() ? Pm_GetDeviceInfo(m_iDeviceId) : nullptr;
    const PmError error = info ? Pm_OpenInput(&stream, m_iDeviceId, nullptr, kInputBufferEvents, midiTime, nullptr)
                               : pmInvalidDeviceId;
    if (error != pmNoError || !stream)
        return error != pmNoError ? error : pmInternalError;
    m_pStream = stream;
    return pmNoError;
}

bool ovxLiveMidi::hasPendingEvents() const
{
    return m_pStream && Pm_Poll(m_pStream) > 0;
}

int ovxLiveMidi::poll()
{
    if (!m_pStream || m_bHeld)
        return 0;
    int delivered = 0;
    for (int round = 0; round < kMaxEventsPerPoll && Pm_Poll(m_pStream) > 0; ++round)
    {
        PmEvent event{};
        if (Pm_Read(m_pStream, &event, 1) <= 0)
            continue;   // nothing, or an overflow after which PortMidi emptied its queue
        const ovxMidiBytes bytes = ovxSplitMidiMessage(event.message);
        trace(kSource, __LINE__, OVX_LOG_VERBOSE, "MIDI event: time %ld, %2lx %2lx %2lx", static_cast<long>(event.timestamp),
              static_cast<unsigned long>(bytes.status), static_cast<unsigned long>(bytes.data1),
              static_cast<unsigned long>(bytes.data2));
        if (m_pEngine)
            m_pEngine->processMidiMessage(bytes.status, bytes.data1, bytes.data2);
        ++delivered;
    }
    return delivered;
}

bool ovxLiveMidi::stopMidi()
{
    OVX_SCOPE("mainFrame::stopMidi");
    if (!m_pStream)
        return false;
    Pm_Close(m_pStream);
    m_pStream = nullptr;
    return true;
}

bool ovxLiveMidi::unprepareMidiSubSystem()
{
    OVX_SCOPE("mainFrame::unprepareMidiSubSystem");
    stopMidi();
    if (m_bPmInitialised)
        Pm_Terminate();
    m_bPmInitialised = false;
    m_bPrepared = false;
    return true;
}
