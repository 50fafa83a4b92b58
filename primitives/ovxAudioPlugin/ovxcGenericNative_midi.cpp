// MIDI input: every message enters through processMidiMessage. While the MIDI map dialog learns,
// it takes every message; otherwise the modules see it, a program change loads a program of the
// current bank, and every matching parameter-map entry sets its parameter.

#include "ovxcGenericNative.h"
#include "ovxcGenericNative_trace.h"

#include "ovxMidiMap.h"

#include <wx/thread.h>

#include <algorithm>
#include <mutex>

#define OVX_ENGINE template <typename tFLOAT, int tQUALITYMODE>
#define OVX_NATIVE ovxcGenericNative<tFLOAT, tQUALITYMODE>

namespace
{
constexpr int kNoteOn = 0x90;
constexpr int kProgramChange = 0xC0;
constexpr int kChannelPressure = 0xD0;
constexpr int kPitchBend = 0xE0;
// A message's kind: its status byte without the channel bits.
constexpr int kindOf(int status)
{
    return status & 0xF0;
}

std::mutex g_dialogFactoryMutex;
ovxMidiMapDialogFactory g_dialogFactory;
} // namespace

void ovxSetMidiMapDialogFactory(ovxMidiMapDialogFactory factory)
{
    std::lock_guard<std::mutex> guard(g_dialogFactoryMutex);
    g_dialogFactory = std::move(factory);
}

ovxMidiMapDialogFactory ovxGetMidiMapDialogFactory()
{
    std::lock_guard<std::mutex> guard(g_dialogFactoryMutex);
    return g_dialogFactory;
}

OVX_ENGINE bool OVX_NATIVE::processMidiMessage(int status, int data1, int data2)
{
    const TraceRowsHandOver handOver{*this};
    status &= 0xFF;
    data1 &= 0xFF;
    data2 &= 0xFF;
    // The boxes of a program change's load wait until the lock is left.
    ovxPresetNoticeScope notices;
    {
        ovxCriticalSectionLocker lock(m_engineLock);
        OVX_GN_TRACE(OVX_LOG_STATUS, "Incoming Midi message: Status: %d, A: %d, B: %d", status, data1, data2);
        if (m_pMidiMapDialog)
            return m_pMidiMapDialog->receiveMidi(status, data1, data2);
        const bool handled = dispatchMidiMessage(status, data1, data2);
        if (kindOf(status) != kProgramChange)
            return handled;
    }
    // The program is loaded after this hold: the load reads the program's file first and then
    // has the audio thread play the change's silence before it takes the lock. Held from here, a
    // block that came during the read (a standalone host reads its controller on the GUI thread)
    // would wait for the whole load and come late.
    loadProgram(data1);
    return true;
}

OVX_ENGINE bool OVX_NATIVE::dispatchMidiMessage(int status, int data1, int data2)
{
    for (Module* module : m_modules)
        module->OnMidiMessage(status, data1, data2);

    const int kind = kindOf(status);
    if (kind == kNoteOn && data2 == 0)
        return true; // a note-off in disguise
    if (kind == kNoteOn)
        m_bNoteWakes.store(true, std::memory_order_relaxed);
    if (kind == kProgramChange)
        return true; // loaded by processMidiMessage once the lock is left
    // Clock, active sensing and the other system messages, and the data words of a sysex dump
    // (first byte below 0x80), name no controller: a mapping that a program carries with such a
    // status would flip its switch at every clock tick, 48 times a second at 120 BPM.
    if (kind < 0x80 || kind == 0xF0)
        return true;

    // Channel pressure and pitch bend name no controller or key: a pressure's value is its first
    // data byte, and a bend's first byte is the low half of its position, which moves with it. A
    // value mapped to either follows its whole travel, whatever first byte it was learned with; a
    // switch still flips only at that byte, not at every step of a stream.
    const bool continuous = kind == kChannelPressure || kind == kPitchBend;
    // A data byte is seven bits: one past 127 comes only from a host's damaged event, and would set
    // a parameter beyond its range's end.
    const int travel = std::min(kind == kChannelPressure ? data1 : data2, 127);
    const int count = getModuleCount();
    for (size_t n = 0; n < m_paramMap.size(); ++n)
    {
        const PARAM_MAP_ENTRY entry = m_paramMap[n];
        // Learned mappings fire on every channel.
        if (entry.iStatus < 0 || kindOf(entry.iStatus) != kind)
            continue;
        if (!isStockParameterId(entry.iParameterId) || entry.iModuleIndex >= count)
            continue; // restored from outside and not yet checked: never an index

        const int id = entry.iParameterId;
        const STOCK_PARAMETER& record = m_stockParameters[id];
        const bool anyFirstByte = entry.iData1 == -1 || (continuous && record.iType == OVX_PARAM_FLOAT);
        if (!anyFirstByte && entry.iData1 != data1)
            continue;
        if (!ovxHasMappableRange(record))
            continue; // restored from an older program: would pin the parameter to one value
        Module* module = entry.iModuleIndex >= 0 ? m_modules[static_cast<size_t>(entry.iModuleIndex)] : nullptr;
        Sn_miscNativeAccess* engine = this;

        if (record.iType == OVX_PARAM_FLOAT)
        {
            const float value = record.fMin + (record.fMax - record.fMin) * (static_cast<float>(travel) / 127.0f);
            if (module)
                module->setFloat(id, value);
            else
                engine->setFloat(id, value);
        }
        else if (record.iType == OVX_PARAM_BOOL)
        {
            // Every matching message flips the switch; the velocity plays no part.
            bool on = false;
            if (!module)
            {
                engine->getBool(id, &on);
                engine->setBool(id, !on);
            }
            else
            {
                module->getBool(id, &on);
                module->setBool(id, !on);
                if (ovxModulePanelAccess* panel = module->getPanel())
                    panel->doEnableDisableAllControls(wxThread::IsMain());
                module->checkGuardBytes("enabling or disabling controls");
            }
        }
        // Integer parameters have no MIDI scaling; only the refresh below runs.

        if (module)
        {
            if (ovxModulePanelAccess* panel = module->getPanel())
                panel->reflectGUI(false);
        }
        else if (m_pGUI)
        {
            if (ovxModulePanelAccess* header = m_pGUI->getChainHeader())
                header->reflectGUI(false);
        }
    }
    return true;
}

OVX_ENGINE bool OVX_NATIVE::openMidiMapDialog(wxWindow* parent, int modulePosition, int parameterId)
{
    const ovxMidiMapDialogFactory factory = ovxGetMidiMapDialogFactory();
    ovxMidiMapDialogAccess* dialog = factory ? factory(parent) : nullptr;
    if (!dialog)
    {
        OVX_GN_TRACE(OVX_LOG_ERROR, "No MIDI map dialog could be made");
        return true;
    }
    {
        ovxCriticalSectionLocker lock(m_engineLock);
        m_pMidiMapDialog = dialog; // from now on every message goes to the dialog
    }
    dialog->fillList(this, modulePosition, parameterId);
    dialog->showModal();
    {
        ovxCriticalSectionLocker lock(m_engineLock);
        m_pMidiMapDialog = nullptr;
    }
    dialog->destroyLater();
    return true;
}

template class ovxcGenericNative<float, 0>;
template class ovxcGenericNative<double, 1>;
