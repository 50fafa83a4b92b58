// The engine's programs and banks: the program chunk writer and reader, the current bank and
// program, host bank chunks, and program and bank import and export.

#include "ovxcGenericNative.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <wx/defs.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/time.h>
#include <wx/utils.h>

#include "ovxByteText.h"
#include "ovxCrackers.h"
#include "ovxMessage.h"
#include "ovxMidiMap.h"
#include "ovxPathChooser.h"
#include "ovxPresetManager.h"
#include "ovxProgramChunk.h"
#include "ovxSafeWrite.h"
#include "ovxSkipSection.h"
#include "ovxSplitter.h"
#include "ovxcGenericNative_trace.h"

#define OVX_ENGINE template <typename tFLOAT, int tQUALITYMODE>
#define OVX_NATIVE ovxcGenericNative<tFLOAT, tQUALITYMODE>

namespace
{
constexpr int OVX_PROGRAM_NAME_BYTES = 128;  // 127 characters and the terminator

void copyName(char* destination, const wxString& name)
{
    // UTF-8 whatever the host's locale, cut before a character that would not fit whole.
    const wxScopedCharBuffer text = name.utf8_str();
    ovxCopyCutAtCharacter(destination, text.data(), text.length(), OVX_PROGRAM_NAME_BYTES - 1);
}

bool holdsProgram(ovxPresetManager& manager, int bankId, int presetId)
{
    const ovxCachedNames presets = manager.getCachedPresetNames(bankId);
    return std::any_of(presets.begin(), presets.end(),
                       [presetId](const CACHED_NAME& preset) { return preset.id == presetId; });
}

int64_t wallClockMs()
{
    return static_cast<int64_t>(wxGetUTCTimeMillis().GetValue());
}

enum class NoticeKind
{
    corrupt,
    newerVersion,
    strayRouting,
    realigned,
};

struct ResetModuleNotice
{
    int moduleNumber;
    NoticeKind kind;
};

void showResetModuleNotice(const ResetModuleNotice& notice)
{
    switch (notice.kind)
    {
    case NoticeKind::newerVersion:
        ovxMessage(wxOK,
                   "Preset information may belong to a newer version of this program.\n"
                   "The settings for module number %d have been reset to default values.",
                   notice.moduleNumber);
        break;
    case NoticeKind::corrupt:
        ovxMessage(wxOK,
                   "Preset information may be corrupt.\nThe settings for module number %d\n"
                   "have been reset to default values.",
                   notice.moduleNumber);
        break;
    case NoticeKind::strayRouting:
        ovxMessage(wxOK,
                   "Preset information may be corrupt.\nA merge module without its splitters\n"
                   "has been left out of the chain.");
        break;
    case NoticeKind::realigned:
        ovxMessage(wxOK,
                   "Preset information may be corrupt.\nThe stored size of module number %d is wrong.\n"
                   "Its settings and the modules after it have been read where they stand.",
                   notice.moduleNumber);
        break;
    }
}

thread_local int t_noticeScopes = 0;
// Touched only once a box was kept: the first use of the list on a thread allocates, and the
// audio thread opens a scope for every MIDI message.
thread_local bool t_noticesKept = false;
thread_local std::vector<ResetModuleNotice> t_notices;

// Shown now with no scope open on this thread, else kept for when the outermost ends.
void keepNotice(const ResetModuleNotice& notice)
{
    if (t_noticeScopes > 0)
    {
        t_notices.push_back(notice);
        t_noticesKept = true;
    }
    else
        showResetModuleNotice(notice);
}
}  // namespace

ovxPresetNoticeScope::ovxPresetNoticeScope()
{
    ++t_noticeScopes;
}

ovxPresetNoticeScope::~ovxPresetNoticeScope()
{
    if (--t_noticeScopes > 0 || !t_noticesKept)
        return;
    // Taken first: a box's own event loop may load another program on this thread.
    std::vector<ResetModuleNotice> notices;
    notices.swap(t_notices);
    t_noticesKept = false;
    for (const ResetModuleNotice& notice : notices)
        showResetModuleNotice(notice);
}

void ovxPresetNoticeScope::reportResetModule(int moduleNumber, bool newerVersion)
{
    keepNotice({moduleNumber, newerVersion ? NoticeKind::newerVersion : NoticeKind::corrupt});
}

void ovxPresetNoticeScope::reportStrayRoutingModule()
{
    keepNotice({0, NoticeKind::strayRouting});
}

void ovxPresetNoticeScope::reportRealignedModule(int moduleNumber)
{
    keepNotice({moduleNumber, NoticeKind::realigned});
}

// ---------------------------------------------------------------------------------------------
// Program chunk

OVX_ENGINE bool OVX_NATIVE::OnGetPreset(unsigned char** chunk, int* size)
{
    unsigned char* out = nullptr;
    const std::size_t total = writeProgramChunk([&out](std::size_t bytes) { return out = new unsigned char[bytes]; });
    *chunk = out;
    *size = static_cast<int>(total);
    return true;
}

OVX_ENGINE std::size_t OVX_NATIVE::writeProgramChunk(const std::function<unsigned char*(std::size_t)>& place)
{
    OVX_GN_SCOPE("OnGetPreset");
    std::size_t total = 0;
    {
        // The whole chunk is written under the lock, from the modules as they stand (a chain edit
        // on another thread waits), through buffers kept for it: a host that reads the state on
        // its audio thread has nothing allocated there once a chain as long was written.
        ovxCriticalSectionLocker locker(m_engineLock);
        verifyParamMap(m_paramMap, m_modules);
        std::size_t settingsBytes = 0;
        for (Module* module : m_modules)
            settingsBytes += static_cast<std::size_t>(std::max(module->getModulePresetSize(OVX_CHUNK_KIND_PROGRAM), 0));
        if (m_chunkSettings.size() < settingsBytes)
            m_chunkSettings.resize(settingsBytes);
        m_chunkRecords.clear();
        std::size_t at = 0;
        for (Module* module : m_modules)
        {
            const int blobSize = std::max(module->getModulePresetSize(OVX_CHUNK_KIND_PROGRAM), 0);
            unsigned char* blob = m_chunkSettings.data() + at;
            const bool written = module->writeModulePreset(OVX_CHUNK_KIND_PROGRAM, blob);
            const char* name = module->moduleName();
            m_chunkRecords.push_back({name ? name : "", written ? blob : nullptr, written ? blobSize : 0});
            at += written ? static_cast<std::size_t>(blobSize) : 0;
        }
        total = ovxProgramChunkSize(m_paramMap.size(), m_chunkRecords);
        unsigned char* out = place(total);
        ovxWriteProgramChunkHead(out, getChunkTag(), static_cast<float>(m_inputLevelDb),
                                 static_cast<float>(m_outputLevelDb), m_bMonoChain, m_paramMap);
        ovxWriteProgramChunkRecords(out, OVX_CHUNK_HEADER_BYTES + OVX_CHUNK_MAP_ENTRY_BYTES * m_paramMap.size(),
                                    m_chunkRecords);
    }
    OVX_GN_TRACE(OVX_LOG_VERBOSE, "Total preset size generated was %d bytes", static_cast<int>(total));
    return total;
}

OVX_ENGINE bool OVX_NATIVE::OnSetPreset(const unsigned char* chunk, int size)
{
    OVX_GN_SCOPE("OnSetPreset");

    // The whole chunk is checked before the chain is touched: a refused chunk changes nothing.
    ovxProgramChunkView view;
    if (chunk)
    {
        char tag[5] = {};
        if (size >= 4)
            std::memcpy(tag, chunk, 4);
        const bool known = size >= 4 && isKnownChunkTag(tag);
        const ovxChunkCheck check =
            known ? ovxParseProgramChunk(chunk, size, view) : ovxChunkCheck::notAProgram;
        if (check != ovxChunkCheck::ok)
        {
            OVX_GN_TRACE(OVX_LOG_WARNING, check == ovxChunkCheck::damaged
                                              ? "This preset is damaged and cannot be read."
                                              : "This is not a preset we can read! Is it a bank?");
            return false;
        }
    }

    // Left last: the boxes come up after the lock and the skip section.
    ovxPresetNoticeScope notices;
    ovxSkipSection skip(this, true);
    ovxCriticalSectionLocker locker(m_engineLock);
    deleteCurrentModules(m_paramMap, m_modules);

    if (!chunk)
    {
        setEngineLevelDb(0, false, true);
        setEngineLevelDb(0, true, true);
        prepareProcessing();
    }
    else
    {
        OVX_GN_SCOPE("OnSetPreset");
        setEngineLevelDb(static_cast<tFLOAT>(ovxCrackers::fixFloat(view.inputLevelDb)), true, true);
        setEngineLevelDb(static_cast<tFLOAT>(ovxCrackers::fixFloat(view.outputLevelDb)), false, true);
        m_bMonoChain = false;
        m_paramMap = view.map;

        const int kind = view.kind;
        bool dropped = false;
        std::vector<Module*> made;
        std::vector<const ovxChunkRecord*> madeFrom;
        std::vector<int> routingKinds;
        for (const ovxChunkRecord& record : view.records)
        {
            if (record.realigned)
                OVX_GN_TRACE(OVX_LOG_BUG,
                             "Preset may be screwed. The record of %s says %d bytes, but it ends after %d bytes, "
                             "where the next record starts.",
                             record.name.c_str(), record.storedLength, record.length);
            Module* module = createNewModule(wxString(record.name));
            if (!module)
            {
                dropped = true;
                continue;
            }
            made.push_back(module);
            madeFrom.push_back(&record);
            routingKinds.push_back(module->routingKind());
        }

        // A damaged chunk may hold a merge with no splitter A or B before it: played, it replaces
        // everything before it by branches no block has written. Such a merge is left out; the other
        // modules load in their order.
        const std::vector<bool> stray = ovxStrayMergeModules(routingKinds);
        bool strayReported = false;
        int number = 1;  // counts the modules made so far, from 1
        for (size_t i = 0; i < made.size(); ++i)
        {
            Module* module = made[i];
            const ovxChunkRecord& record = *madeFrom[i];
            if (stray[i])
            {
                OVX_GN_TRACE(OVX_LOG_WARNING,
                             "Preset holds %s without its splitters in the chain. The module is left out.",
                             record.name.c_str());
                if (!strayReported)
                    ovxPresetNoticeScope::reportStrayRoutingModule();
                strayReported = true;
                delete module;
                dropped = true;
                continue;
            }
            // A record read up to where the next one starts: its settings are whole when it holds
            // its stored blob size, or what the module itself writes; else they are cut.
            const int realignedSize = std::min(record.length, record.blobSize);
            const bool realignedWhole =
                record.realigned && !record.overruns &&
                (record.length >= record.blobSize || record.length == module->getModulePresetSize(kind)) &&
                module->isPresetSizeAcceptable(realignedSize - ovxBlobHeadBytes(kind));
            if (record.overruns || (record.realigned && !realignedWhole))
            {
                OVX_GN_TRACE(OVX_LOG_BUG, "Preset may be screwed.");
                ovxPresetNoticeScope::reportResetModule(number, false);
                module->resetModulePreset();
            }
            else if (record.realigned)
            {
                ovxPresetNoticeScope::reportRealignedModule(number);
                module->setModulePreset(record.payload, realignedSize, kind);
                ovxHoldToStockRanges(*module);
            }
            else if (!module->isPresetSizeAcceptable(record.blobSize - ovxBlobHeadBytes(kind)))
            {
                OVX_GN_TRACE(OVX_LOG_BUG,
                             "Preset may be newer than program. Module %d expected %d bytes. Got %d bytes",
                             number, module->getModulePresetSize(kind), record.blobSize);
                ovxPresetNoticeScope::reportResetModule(number, true);
                module->resetModulePreset();
            }
            else
            {
                // The blob as written, whose size the module has just accepted (a tuner takes its
                // block and four bytes more), never more than the chunk holds for it.
                const int length = std::min(record.length, record.blobSize);
                module->setModulePreset(record.payload, length, kind);
                // Damaged settings bytes read as values no control can set: those go back in range.
                ovxHoldToStockRanges(*module);
            }
            module->prepare();
            m_modules.push_back(module);
            ++number;
        }

        // Stored MIDI assignments name chain positions: after a dropped module they no longer
        // fit, so the map starts again from the loaded chain. Entries that point outside the
        // chain or the parameter table are dropped by the verification.
        if (dropped)
            m_paramMap.clear();
        verifyParamMap(m_paramMap, m_modules);
    }

    ++m_chainLoads;
    if (m_pGUI)
        m_pGUI->refreshModuleConfiguration(false);
    return true;
}

OVX_ENGINE wxString OVX_NATIVE::getParamMapModuleName(int mapPosition)
{
    ovxCriticalSectionLocker locker(m_engineLock);
    if (mapPosition < 0 || mapPosition >= static_cast<int>(m_paramMap.size()))
        return wxString();
    const int index = m_paramMap[static_cast<size_t>(mapPosition)].iModuleIndex;
    if (index < 0)
        return "Chain header";
    if (index >= static_cast<int>(m_modules.size()))
        return wxString();
    const char* name = m_modules[static_cast<size_t>(index)]->moduleName();
    return name ? wxString(name) : wxString();
}

OVX_ENGINE int OVX_NATIVE::getParamMapModuleIndex(int mapPosition)
{
    ovxCriticalSectionLocker locker(m_engineLock);
    if (mapPosition < 0 || mapPosition >= static_cast<int>(m_paramMap.size()))
        return -1;
    return m_paramMap[static_cast<size_t>(mapPosition)].iModuleIndex;
}

// ---------------------------------------------------------------------------------------------
// Current bank and program

OVX_ENGINE wxString OVX_NATIVE::getWindowTitle()
{
    return wxString(getVendorName()) + " " + getProductName();
}

OVX_ENGINE bool OVX_NATIVE::selectBank(int bankId)
{
    // The bank is looked up before the engine lock is taken: the preset manager holds its own lock
    // while a bank is written (another instance's save, a rename, an import), and the audio
    // thread's blocks wait for the engine lock.
    if (!m_pPresetManager || !m_pPresetManager->checkBankID(bankId))
    {
        OVX_GN_TRACE(OVX_LOG_ERROR, "Bank %d does not exist", bankId);
        return false;
    }
    ovxCriticalSectionLocker locker(m_engineLock);
    if (bankId != m_programBank.iCurrentBank)
        m_programBank.iCurrentProgram = -1;
    m_programBank.iCurrentBank = bankId;
    OnRefreshProgramLists();
    return true;
}

OVX_ENGINE bool OVX_NATIVE::loadProgram(int programIndex)
{
    OVX_GN_TRACE(OVX_LOG_STATUS, "Setting program through id = %d", programIndex);
    if (programIndex == -1)
    {
        OVX_GN_TRACE(OVX_LOG_WARNING, "loadProgram canceled; iPresetID == -1");
        return true;
    }
    // A bank has 128 slots. A number past them (a program change whose data byte is damaged) names
    // no slot: it would empty the chain and become a current program that no host can list.
    if (programIndex < 0 || programIndex >= OVX_MAX_PRESETS_IN_BANK)
    {
        OVX_GN_TRACE(OVX_LOG_ERROR, "Program %d is outside the bank's slots; the chain is kept", programIndex);
        return false;
    }

    // The boxes of the chain's build come up once the program is current.
    ovxPresetNoticeScope notices;
    std::vector<uint8_t> buffer;
    const int bank = m_programBank.iCurrentBank;
    const ovxPresetRead read =
        m_pPresetManager ? m_pPresetManager->readPresetContent(bank, programIndex, buffer) : ovxPresetRead::failed;
    if (read == ovxPresetRead::failed)
    {
        // An unreadable bank keeps the chain the user has.
        OVX_GN_TRACE(OVX_LOG_ERROR, "Program %d of bank %d could not be read; the chain is kept",
                     programIndex, bank);
        return false;
    }
    {
        // The chain, the current program and the parameter map change as one step for every
        // other thread: a host's program change on its own thread and a foot controller's on the
        // audio thread would otherwise check the map of a chain the other has just replaced, or
        // leave one program's chain playing under the other's number. The audio thread plays the
        // silence of the change meanwhile rather than wait for the lock.
        ovxSkipSection skip(this, true);
        ovxCriticalSectionLocker locker(m_engineLock);
        // An empty slot loads the empty program and becomes current, so that the next save goes
        // there and not over the program that was current before. A record whose chunk the reader
        // refuses keeps the chain, and the slot does not become current.
        if (!setPreset(buffer.empty() ? nullptr : buffer.data(), static_cast<int>(buffer.size()), true))
        {
            OVX_GN_TRACE(OVX_LOG_ERROR, "Program %d of bank %d is damaged; the chain is kept", programIndex,
                         bank);
            return false;
        }
        // Another bank picked since the read (the editor's list on the GUI thread): the chain
        // plays as one from outside the current bank, under its own name, and no slot of the
        // picked bank, which holds another program, is named for it.
        m_programBank.iCurrentProgram = m_programBank.iCurrentBank == bank ? programIndex : -1;
        nameCurrentProgram(m_pPresetManager->getPresetName(bank, programIndex));
        verifyParamMap();
    }

    // Traced estimate of the chain's processing load.
    float sum = 0.0f;
    bool known = true;
    {
        ovxCriticalSectionLocker locker(m_engineLock);
        const float rate = getSampleRate();
        for (Module* module : m_modules)
        {
            const wxString name(module->moduleName());
            float load = -1.0f;
            for (const MODULE_PERFORMANCE& entry : m_modulePerformance)
                if (entry.name == name)
                {
                    const double cost = module->getChannelMode() == 1 ? entry.mono : entry.stereo;
                    load = static_cast<float>(cost) * rate / 1000000.0f;
                    break;
                }
            if (load < 0.0f || std::isnan(load))
            {
                known = false;
                break;
            }
            sum += load;
        }
    }
    if (known)
        OVX_GN_TRACE(OVX_LOG_STATUS, "Estimated CPU load for this preset is %.2f %%",
                     static_cast<double>(sum * 100.0f));
    return true;
}

OVX_ENGINE int OVX_NATIVE::saveProgramToBank(const wxString& bankName, int bankId,
                                             const wxString& programName, int presetId)
{
    if (!m_pPresetManager)
        return -1;
    // With no bank at all, the first save makes the first user bank.
    if (bankId < 0 && m_pPresetManager->getFirstAvailableBankID() < 0)
    {
        bankId = m_pPresetManager->newBank();
        if (bankId < 0 || !selectBank(bankId))
            return -1;
    }

    unsigned char* chunk = nullptr;
    int size = 0;
    unsigned loadsAtSnapshot = 0;
    {
        ovxCriticalSectionLocker locker(m_engineLock);
        loadsAtSnapshot = m_chainLoads;
        if (!getPreset(&chunk, &size))
            return -1;
    }
    // Written without the engine lock: the bank's boxes wait for the user.
    const int result =
        m_pPresetManager->savePresetToBank(bankName, bankId, programName, presetId, chunk, size);
    delete[] chunk;
    if (result >= 0)
    {
        ovxCriticalSectionLocker locker(m_engineLock);
        // A program loaded meanwhile (a controller's change on the audio thread) plays now and
        // stays current: the saved slot holds the chain that played before it.
        if (m_chainLoads == loadsAtSnapshot)
            m_programBank.iCurrentProgram = result;
        else
            OVX_GN_TRACE(OVX_LOG_STATUS, "Program %d was saved while another chain was loaded; that one stays current",
                         result);
    }
    return result;
}

// The bank operations' boxes (a factory bank, a file that could not be written) wait for the user:
// they come up before the engine lock is taken or after it is given back, never under it, where
// the audio thread would wait for the answer.

OVX_ENGINE bool OVX_NATIVE::clearProgram(bool keep)
{
    const bool current = m_programBank.iCurrentProgram >= 0 && m_programBank.iCurrentBank >= 0;
    if (!keep && current)
    {
        // A factory bank or a failed write changes nothing, the chain included.
        if (!m_pPresetManager || !m_pPresetManager->checkWritePermission(m_programBank.iCurrentBank))
            return false;
        if (m_pPresetManager->savePresetToBank("", m_programBank.iCurrentBank, "",
                                               m_programBank.iCurrentProgram, nullptr, 0) < 0)
            return false;
    }
    ovxCriticalSectionLocker locker(m_engineLock);
    if (!keep && current)
        m_programBank.iCurrentProgram = -1;
    OnSetPreset(nullptr, 0);
    return keep || current;
}

OVX_ENGINE void OVX_NATIVE::deleteCurrentBank()
{
    // A refused deletion keeps the current bank.
    if (!m_pPresetManager || !m_pPresetManager->checkWritePermission(m_programBank.iCurrentBank))
        return;
    const int bankId = m_programBank.iCurrentBank;
    const int remaining = m_pPresetManager->deleteBank(bankId);
    // A bank whose file could not be removed (or emptied, when it was the only one) is still on
    // disk with its programs, as the failure box says: its current program stays current.
    const int program = m_programBank.iCurrentProgram;
    const bool failed = remaining == bankId && program >= 0 && holdsProgram(*m_pPresetManager, bankId, program);
    ovxCriticalSectionLocker locker(m_engineLock);
    m_programBank.iCurrentBank = remaining;
    if (!failed)
        m_programBank.iCurrentProgram = -1;
}

OVX_ENGINE int OVX_NATIVE::newBank()
{
    const int bankId = m_pPresetManager ? m_pPresetManager->newBank() : -1;
    // The bank becomes current under the engine lock, which the pick takes after its lookup.
    selectBank(bankId);
    return bankId;
}

// The name is text that a host renames on one of its threads while a program change from MIDI or
// the host's own program call names it on another: it is written under the engine lock, so that
// no two of them touch the text at once, and the text a host is given, under its own lock too.
OVX_ENGINE char* OVX_NATIVE::getProgramName(char* buffer)
{
    // From the text made with the name: a host asks on its audio thread, where a conversion of the
    // name would allocate.
    // Under the text's own lock, not the engine lock, which a program change on another thread
    // holds while it builds its chain (and looks its name up, waiting for a bank being written).
    static_assert(sizeof m_programBank.programNameText == OVX_PROGRAM_NAME_BYTES);
    std::lock_guard<std::mutex> locker(m_programBank.programNameTextLock);
    std::memcpy(buffer, m_programBank.programNameText, std::strlen(m_programBank.programNameText) + 1);
    return buffer;
}

OVX_ENGINE void OVX_NATIVE::nameCurrentProgram(const wxString& name)
{
    m_programBank.strProgramName = name;
    // Made outside the text's lock: the conversion allocates.
    char text[sizeof m_programBank.programNameText];
    copyName(text, name);
    std::lock_guard<std::mutex> locker(m_programBank.programNameTextLock);
    std::memcpy(m_programBank.programNameText, text, std::strlen(text) + 1);
}

OVX_ENGINE wxString OVX_NATIVE::getProgramNameString()
{
    ovxCriticalSectionLocker locker(m_engineLock);
    return m_programBank.strProgramName;
}

OVX_ENGINE void OVX_NATIVE::setProgramName(const char* name)
{
    const wxString text = ovxTextFromBytes(name);
    ovxCriticalSectionLocker locker(m_engineLock);
    nameCurrentProgram(text);
}

OVX_ENGINE void OVX_NATIVE::setProgramNameString(const wxString& name)
{
    ovxCriticalSectionLocker locker(m_engineLock);
    nameCurrentProgram(name);
}

OVX_ENGINE bool OVX_NATIVE::setPreset(const unsigned char* chunk, int size, bool fromInternalBank)
{
    // Left last: the boxes come up after the skip section.
    ovxPresetNoticeScope notices;
    ovxSkipSection skip(this, true);
    // The chain and the current program it leaves change as one step for every other thread (edits
    // read the current program under the engine lock): a program change that came between the two
    // (a controller's on the audio thread) would otherwise play its program with none current.
    ovxCriticalSectionLocker locker(m_engineLock);
    const bool accepted = OnSetPreset(chunk, size);
    if (accepted && !fromInternalBank)
    {
        OVX_GN_TRACE(OVX_LOG_STATUS,
                     "The loaded program did not originate from our internal bank. Resetting "
                     "m_programBank.iCurrentProgram");
        m_programBank.iCurrentProgram = -1;
    }
    return accepted;
}

OVX_ENGINE void OVX_NATIVE::startPresetTimer()
{
    m_presetTimerStart = wallClockMs();
}

OVX_ENGINE bool OVX_NATIVE::testPresetTimerTooClose(int milliseconds)
{
    const int64_t now = wallClockMs();
    const int shown = static_cast<int>(m_presetTimerStart - now);
    if (now < m_presetTimerStart + milliseconds)
    {
        OVX_GN_TRACE(OVX_LOG_WARNING,
                     "testPresetTimerTooClose too close (%d ms.). Did we just reset the timer?", shown);
        return true;
    }
    if (m_presetTimerStart != 0)
        OVX_GN_TRACE(OVX_LOG_STATUS, "testPresetTimerTooClose says (%d ms.)", shown);
    return false;
}

OVX_ENGINE int OVX_NATIVE::getNumPrograms()
{
    return m_pPresetManager ? m_pPresetManager->getPresetsInBank(m_programBank.iCurrentBank) : 0;
}

OVX_ENGINE const char* OVX_NATIVE::getProgramNameIndexed(int index)
{
    // Hosts expect the text to outlive the call; a caller asking on several threads at once takes
    // turns around the call and its copy. It comes as the text the manager keeps with the name,
    // into a buffer of the call's own: a host asks on its audio thread, where a string would
    // allocate. Neither the lookup nor the copy waits for a bank being written: the manager reads
    // it under a lock of the names' own, and the text is written under the engine's name lock, not
    // the engine lock, which a program change holds while it builds its chain and looks its own
    // name up.
    static_assert(sizeof m_programNameIndexed == OVX_PROGRAM_NAME_BYTES);
    char name[OVX_PROGRAM_NAME_BYTES];
    if (m_pPresetManager)
        m_pPresetManager->getPresetName(m_programBank.iCurrentBank, index, name, OVX_PROGRAM_NAME_BYTES - 1);
    else
        std::strcpy(name, "<EMPTY>");
    std::lock_guard<std::mutex> locker(m_programNameIndexedLock);
    std::memcpy(m_programNameIndexed, name, std::strlen(name) + 1);
    return m_programNameIndexed;
}

OVX_ENGINE int OVX_NATIVE::getCurrentProgram()
{
    const TraceRowsHandOver handOver{*this};
    OVX_GN_TRACE(OVX_LOG_STATUS, "Returning getCurrentProgram = %d", m_programBank.iCurrentProgram.load());
    return m_programBank.iCurrentProgram;
}

// ---------------------------------------------------------------------------------------------
// Host bank chunks

OVX_ENGINE bool OVX_NATIVE::getBank(unsigned char** bank, int* size)
{
    // Read without the engine lock, which the audio thread takes for every block: the bank comes
    // whole from its file, which a slow disk busy with another write, or a network folder, opens
    // and reads late. It needs nothing of the engine but the current bank's number.
    std::vector<uint8_t> image;
    if (m_pPresetManager)
        m_pPresetManager->getBankContent(m_programBank.iCurrentBank, image);
    *bank = new unsigned char[image.size()];
    if (!image.empty())
        std::memcpy(*bank, image.data(), image.size());
    *size = static_cast<int>(image.size());
    return true;
}

OVX_ENGINE bool OVX_NATIVE::setBank(const unsigned char* bank, int size)
{
    // The import, whose box says that a bank file could not be written, runs without the engine
    // lock; only the selection of the new bank takes it.
    if (!bank || size < static_cast<int>(sizeof(BANK_HEADER)))
    {
        OVX_GN_TRACE(OVX_LOG_ERROR, "setBank data is less than header of bank");
        return false;
    }
    int32_t version;
    std::memcpy(&version, bank, sizeof version);
    if (version != OVX_BANK_VERSION)
    {
        OVX_GN_TRACE(OVX_LOG_ERROR, "setBank data version (%d) is not current version (%d)",
                     static_cast<int>(version), OVX_BANK_VERSION);
        return false;
    }
    if (!m_pPresetManager)
        return false;

    // The image becomes a bank of its own through the same import a user's bank file takes.
    const wxString folder = m_pPresetManager->getBankFolder();
    if (folder.empty())
        return false;
    if (!wxDirExists(folder))
        wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    const wxString temp = wxString::Format("%s/temp.%llx", folder,
                                           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
    if (!ovxWriteFileSafely(temp, bank, static_cast<size_t>(size)))
    {
        OVX_GN_TRACE(OVX_LOG_ERROR, "setBank could not write \"%s\"", (const char*)temp.utf8_str());
        return false;
    }
    // Half a bank is not a bank: an image with a damaged record is refused whole.
    const bool whole = ovxBankFileIsWhole(temp);
    if (!whole)
        OVX_GN_TRACE(OVX_LOG_ERROR, "setBank data holds a damaged record");
    const int bankId = whole ? m_pPresetManager->importBank(temp) : -1;
    wxRemoveFile(temp);
    if (bankId < 0)
        return false;
    selectBank(bankId);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Import and export through the user's file choice

namespace
{
wxString chooseFile(wxWindow* parent, const wxString& title, const wxString& extension, bool forSaving)
{
    ovxPathRequest request;
    request.parent = parent;
    request.title = title;
    request.rootFolder = wxGetHomeDir();
    request.extension = extension;
    request.forSaving = forSaving;
    return ovxChoosePath(request);
}

wxString withExtension(const wxString& path, const wxString& extension)
{
    wxFileName name(path);
    name.SetExt(extension);
    return name.GetFullPath();
}
}  // namespace

OVX_ENGINE bool OVX_NATIVE::exportProgram(const wxString& extension)
{
    // A current slot that holds no program (an empty slot that was loaded) has nothing stored
    // to export either.
    if (m_programBank.iCurrentProgram < 0 || m_programBank.iCurrentBank < 0 || !m_pPresetManager
        || !holdsProgram(*m_pPresetManager, m_programBank.iCurrentBank, m_programBank.iCurrentProgram))
    {
        ovxMessage(wxOK,
                   "The export function saves the preset currently selected\nin the drop down list, "
                   "and currently there is none.\nTo export the preset currently in your GUI,\n"
                   "please save it to a bank first.");
        return false;
    }
    const wxString path =
        chooseFile(m_pGUI ? m_pGUI->getWindow() : nullptr,
                   wxString::Format("Exporting program ID %d...", m_programBank.iCurrentProgram.load()), extension,
                   true);
    if (path.empty())
        return false;
    const wxString target = withExtension(path, extension);
    if (!m_pPresetManager->exportPreset(m_programBank.iCurrentBank, m_programBank.iCurrentProgram, target))
    {
        ovxReportWriteFailure(target);
        return false;
    }
    return true;
}

OVX_ENGINE int OVX_NATIVE::importProgram(const wxString& extension)
{
    if (!m_pPresetManager || !m_pPresetManager->checkWritePermission(m_programBank.iCurrentBank))
        return -1;
    int target = m_programBank.iCurrentProgram;
    if (target >= 0
        && ovxMessage(wxYES_NO,
                      "Replace current preset?\n\nPress No to import preset into an empty position,\n"
                      "or Yes to replace the current preset.")
               != wxYES)
        target = -1;

    const wxString path =
        chooseFile(m_pGUI ? m_pGUI->getWindow() : nullptr,
                   wxString::Format("Importing program as new ID %d...", target), extension, false);
    if (path.empty())
        return -1;
    wxFile file;
    if (!wxFileExists(path) || !file.Open(path, wxFile::read))
        return -1;

    PRESET_HEADER header;
    if (file.Read(&header, sizeof header) != static_cast<ssize_t>(sizeof header))
        return -1;
    if (header.iPresetID != OVX_PROGRAM_FILE_VERSION)
    {
        ovxMessage(wxOK | wxICON_ERROR, "Wrong file format version.");
        return -1;
    }
    // A program without data would clear the slot it is imported into; the length is checked
    // against the file before anything is allocated.
    const wxFileOffset remaining = file.Length() - file.Tell();
    if (header.iDataLength <= 0 || header.iDataLength > remaining)
    {
        ovxMessage(wxOK | wxICON_ERROR, "File is corrupt.");
        return -1;
    }
    std::vector<uint8_t> data(static_cast<size_t>(header.iDataLength));
    if (file.Read(data.data(), data.size()) != static_cast<ssize_t>(data.size()))
    {
        ovxMessage(wxOK | wxICON_ERROR, "File is corrupt.");
        return -1;
    }
    return m_pPresetManager->savePresetToBank("", m_programBank.iCurrentBank,
                                              ovxGetNameField(header.name), target, data.data(),
                                              header.iDataLength);
}

OVX_ENGINE bool OVX_NATIVE::exportBank()
{
    const bool shift = ovxIsShiftKeyDown();
    if (m_programBank.iCurrentBank < 0)
    {
        ovxMessage(wxOK,
                   "The export function saves the bank currently selected\nin the drop down list, "
                   "and currently there is none.");
        return false;
    }
    const wxString path =
        chooseFile(m_pGUI ? m_pGUI->getWindow() : nullptr,
                   wxString::Format("Exporting bank ID %d...", m_programBank.iCurrentBank.load()), "bank", true);
    if (!path.empty() && m_pPresetManager)
    {
        if (shift)
        {
            wxFileName name(path);
            name.ClearExt();
            const wxString prefix = name.GetFullPath() + "_";
            if (!m_pPresetManager->exportPresetsInBank(m_programBank.iCurrentBank, prefix, getProgramTypeName()))
            {
                ovxReportWriteFailure(prefix + "*." + getProgramTypeName());
                return false;
            }
        }
        else
        {
            const wxString target = withExtension(path, "bank");
            if (!m_pPresetManager->exportBank(m_programBank.iCurrentBank, target))
            {
                ovxReportWriteFailure(target);
                return false;
            }
        }
    }
    // A cancelled choice is no failure: only an export that could not be written answers false.
    return true;
}

OVX_ENGINE bool OVX_NATIVE::importBank()
{
    const wxString path = chooseFile(m_pGUI ? m_pGUI->getWindow() : nullptr, "Importing bank", "bank", false);
    if (!path.empty() && m_pPresetManager)
        selectBank(m_pPresetManager->importBank(path));
    return true;
}

template class ovxcGenericNative<float, 0>;
template class ovxcGenericNative<double, 1>;
