#include "ovxPresetManager.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include <wx/defs.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "ovxByteText.h"
#include "ovxFile.h"
#include "ovxFolderLock.h"
#include "ovxMessage.h"
#include "ovxPaths.h"
#include "ovxPlatformThreads.h"
#include "ovxPresetTrace.h"
#include "ovxSafeWrite.h"

ovxCriticalSection& ovxPresetManagerLock()
{
    static ovxCriticalSection lock;
    return lock;
}

namespace
{
// Process-wide: the shared manager, its users and the one lock. The lock lives for the
// whole run, independent of any manager.
ovxCriticalSection& managerLock()
{
    return ovxPresetManagerLock();
}
ovxPresetManager* g_pPresetManager = nullptr;
int g_iPresetManagerUsers = 0;

const char* const kEmptyBankName = "Empty bank";
const char* const kEmptySlotName = "<EMPTY>";

bool readWholeFile(const wxString& path, std::vector<uint8_t>& buffer)
{
    buffer.clear();
    if (!wxFileExists(path))
        return false;
    wxFile file(path, wxFile::read);
    if (!file.IsOpened())
        return false;
    const wxFileOffset length = file.Length();
    if (length <= 0)
        return false;
    buffer.resize(static_cast<size_t>(length));
    if (file.Read(buffer.data(), buffer.size()) != static_cast<ssize_t>(buffer.size()))
    {
        buffer.clear();
        return false;
    }
    return true;
}

// The most bytes a file name (one part of a path) holds on the system's file systems.
constexpr size_t kLongestFileName = 255;

size_t fileNameBytes(const wxString& text)
{
    return ovxNativeFileName(text).size();
}
// Banks are shared with other processes (a host that runs each plug-in instance in a process of its
// own, the standalone program beside a plug-in), and a change reads a bank, changes it and writes it
// back whole: another process's change written between our read and our write would be undone by
// ours. A change holds the banks folder's lock from its read to its write; our own lock keeps this
// process's threads apart first.
class BankFolderLock
{
public:
    explicit BankFolderLock(const wxString& folder) : m_lock(folder)
    {
        if (m_lock.timedOut())
            OVX_PM_TRACE(OVX_LOG_WARNING, "The banks folder \"%s\" could not be locked", (const char*)folder.utf8_str());
    }

private:
    ovxFolderLock m_lock;
};
}  // namespace

void ovxReportWriteFailure(const wxString& path)
{
    OVX_PM_TRACE(OVX_LOG_ERROR, "Could not write \"%s\"", (const char*)path.utf8_str());
    ovxWriteFailureMessage(path.utf8_str());
}

void ovxReportBankFull(const wxString& bankName)
{
    OVX_PM_TRACE(OVX_LOG_ERROR, "Bank \"%s\" has no free slot", (const char*)bankName.utf8_str());
    ovxMessage(wxOK | wxICON_ERROR,
               "The bank \"%s\" is full: all of its %d program slots are in use.\n"
               "Nothing has been added to it.\n"
               "Please delete a program you no longer need, or use another bank.",
               (const char*)bankName.utf8_str(), OVX_MAX_PRESETS_IN_BANK);
}

// ---------------------------------------------------------------------------------------------
// Joining and leaving

ovxPresetManager* createPresetManager(int writePermissionBankId)
{
    ovxCriticalSectionLocker locker(managerLock());
    OVX_PM_SCOPE("createPresetManager");
    if (g_pPresetManager)
    {
        OVX_PM_TRACE(OVX_LOG_STATUS, "Returning existing manager");
    }
    else
    {
        OVX_PM_TRACE(OVX_LOG_STATUS, "Creating new manager");
        g_pPresetManager = new ovxPresetManager(writePermissionBankId);
    }
    ++g_iPresetManagerUsers;
    return g_pPresetManager;
}

void releasePresetManager(ovxPresetManager* /*manager: the shared one is meant*/)
{
    ovxCriticalSectionLocker locker(managerLock());
    OVX_PM_SCOPE("releasePresetManager");
    if (g_iPresetManagerUsers <= 0)
        return;  // more releases than joins destroy nothing
    if (--g_iPresetManagerUsers == 0)
    {
        OVX_PM_TRACE(OVX_LOG_STATUS, "Deleting preset manager");
        delete g_pPresetManager;
        g_pPresetManager = nullptr;
    }
}

ovxPresetManager::ovxPresetManager(int writePermissionBankId)
    : m_iWritePermissionBankID(writePermissionBankId)
{
    ovxCriticalSectionLocker locker(managerLock());
    OVX_PM_TRACE(OVX_LOG_STATUS, "Preset manager ctor");
    OVX_PM_TRACE(OVX_LOG_STATUS, "Write permission from Bank ID %d", m_iWritePermissionBankID);
    removeAbandonedSaves();
    buildCache();
}

namespace
{
// The names the banks folder's files are written under: a bank ("64.bank") and the image a host's
// bank chunk passes through ("temp." and a number in lowercase hexadecimal).
bool isBankFolderFile(const wxString& name)
{
    auto allOf = [](const wxString& text, const char* letters) {
        return !text.empty() && text.find_first_not_of(letters) == wxString::npos;
    };
    if (name.EndsWith(".bank"))
    {
        // As the bank's file name is made: the id in decimal, without leading zeros.
        const wxString number = name.Left(name.length() - 5);
        long id = -1;
        return allOf(number, "0123456789") && number.ToLong(&id) && id <= OVX_MAX_BANK_ID
               && wxString::Format("%d", static_cast<int>(id)) == number;
    }
    return name.StartsWith("temp.") && allOf(name.Mid(5), "0123456789abcdef");
}
}  // namespace

void ovxPresetManager::removeAbandonedSaves()
{
    // A save killed midway (the program or host ended, the power went) leaves its temporary file
    // beside the bank, which stays whole; nothing lists or reads such files, and they would stay
    // for good.
    const wxString folder = getBankFolder();
    const int removed = ovxRemoveAbandonedTemporaries(folder, isBankFolderFile);
    if (removed > 0)
        OVX_PM_TRACE(OVX_LOG_STATUS, "Removed %d temporary files of unfinished saves from \"%s\"", removed,
                     (const char*)folder.utf8_str());
}

ovxPresetManager::~ovxPresetManager()
{
    OVX_PM_TRACE(OVX_LOG_STATUS, "Preset manager dtor");
}

// ---------------------------------------------------------------------------------------------
// Bank files

// Without an installation folder there are no banks: a name would otherwise start at the root.
wxString ovxPresetManager::getBankFolder() const
{
    return g_installationPath.empty() ? wxString() : g_installationPath + "/banks";
}

wxString ovxPresetManager::getBankFileName(int bankId) const
{
    if (g_installationPath.empty())
        return wxString();
    return wxString::Format("%s/banks/%d.%s", g_installationPath, bankId, "bank");
}

bool ovxPresetManager::readBankFile(const wxString& path, BANK_HEADER& header,
                                    ovxBankRecords* records, bool* whole)
{
    if (records)
        records->clear();
    if (whole)
        *whole = false;
    ovxBankReader reader(path);
    switch (reader.open(header))
    {
    case ovxBankReader::Open::missing:
        OVX_PM_TRACE(OVX_LOG_VERBOSE, "No bank called \"%s\"", (const char*)path.utf8_str());
        return false;
    case ovxBankReader::Open::corrupt:
        return false;
    case ovxBankReader::Open::ok:
        break;
    }
    if (records)
    {
        PRESET_HEADER recordHeader;
        while (reader.next(recordHeader))
        {
            BANK_RECORD record{recordHeader, {}};
            if (!reader.readData(record.data))
                break;  // a damaged record is dropped; those before it stay
            records->push_back(std::move(record));
        }
        if (whole)
            *whole = !reader.damaged();
    }
    return true;
}

namespace
{
bool makeBankFolder(const wxString& path)
{
    if (path.empty())
        return false;
    const wxString folder = wxFileName(path).GetPath(wxPATH_GET_VOLUME, wxPATH_UNIX);
    if (!folder.empty() && !wxDirExists(folder))
        wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    return true;
}
}  // namespace

bool ovxPresetManager::writeBankFile(const wxString& path, const BANK_HEADER& header,
                                     const ovxBankRecords* records)
{
    if (!makeBankFolder(path))
        return false;
    const std::vector<uint8_t> image = ovxBankImage(header, records);
    return ovxWriteFileSafely(path, image.data(), image.size());
}

int ovxPresetManager::placeNewBank(BANK_HEADER& header, const ovxBankRecords* records, wxString& failedPath,
                                   bool& everyIdTaken)
{
    everyIdTaken = false;
    // Our lock keeps the engines of this process apart, not another process (a host that runs
    // each plug-in in a process of its own): an id is ours only if no bank stands there when ours
    // is put in place, else the next free one is tried.
    for (int id = std::max(m_iWritePermissionBankID, 0); id <= OVX_MAX_BANK_ID; ++id)
    {
        const wxString path = getBankFileName(id);
        if (wxFileExists(path))
            continue;  // a damaged file occupies its id as well
        if (!makeBankFolder(path))
            return -1;
        header.iBankID = id;
        const std::vector<uint8_t> image = ovxBankImage(header, records);
        bool taken = false;
        if (ovxWriteNewFileSafely(path, image.data(), image.size(), &taken))
        {
            buildCache();
            return id;
        }
        // A folder in the way is no bank of anyone's: the id cannot be written, as before.
        if (!(taken && wxFileExists(path)))
        {
            failedPath = path;
            return -1;
        }
    }
    everyIdTaken = true;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Cache

void ovxPresetManager::buildCache()
{
    ovxCriticalSectionLocker locker(managerLock());
    OVX_PM_SCOPE("ovxPresetManager::buildCache");
    m_staging.clear();
    m_bankNames.clear();
    for (int bankId = 0; bankId <= OVX_MAX_BANK_ID; ++bankId)
        buildCacheOneBank(bankId);
    {
        // The names' lock is held for the exchange alone: a host that asks for a name on its audio
        // thread while a bank is written is answered from the list as it stood before the write.
        std::lock_guard<std::mutex> names(m_namesLock);
        m_presetCache.swap(m_staging);
    }
    m_staging.clear();
    ++m_uCacheGeneration;
}

void ovxPresetManager::buildCacheOneBank(int bankId)
{
    ovxCriticalSectionLocker locker(managerLock());
    OVX_PM_SCOPE("ovxPresetManager::buildCacheOneBank");
    ovxBankReader reader(getBankFileName(bankId));
    BANK_HEADER header;
    switch (reader.open(header))
    {
    case ovxBankReader::Open::missing:
        OVX_PM_TRACE(OVX_LOG_VERBOSE, "No bank numbered \"%d\"", bankId);
        return;
    case ovxBankReader::Open::corrupt:
        return;
    case ovxBankReader::Open::ok:
        break;
    }

    const wxString bankName = ovxGetNameField(header.name);
    m_bankNames.push_back({bankName, bankId});

    PRESET_HEADER recordHeader;
    while (reader.next(recordHeader))
    {
        reader.skipData();
        const wxString presetName = ovxGetNameField(recordHeader.name);
        const wxScopedCharBuffer presetNameText = presetName.utf8_str();
        m_staging.push_back({recordHeader.iPresetID, presetName, bankId, bankName,
                             std::string(presetNameText.data(), presetNameText.length())});
    }
}

ovxCachedNames ovxPresetManager::getCachedBankNames()
{
    ovxCriticalSectionLocker locker(managerLock());
    OVX_PM_SCOPE("ovxPresetManager::getCachedBankNames");
    return m_bankNames;
}

ovxCachedNames ovxPresetManager::getCachedPresetNames(int bankId)
{
    ovxCriticalSectionLocker locker(managerLock());
    OVX_PM_SCOPE("ovxPresetManager::getCachedPresetNames");
    ovxCachedNames names;
    for (const PRESET_CACHE_ENTRY& entry : m_presetCache)
        if (entry.iBankID == bankId)
            names.push_back({entry.presetName, entry.iPresetID});
    return names;
}

const PRESET_CACHE_ENTRY* ovxPresetManager::findCachedPreset(int bankId, int presetId) const
{
    for (const PRESET_CACHE_ENTRY& entry : m_presetCache)
        if (entry.iBankID == bankId && entry.iPresetID == presetId)
            return &entry;
    return nullptr;
}

wxString ovxPresetManager::getPresetName(int bankId, int presetId)
{
    ovxCriticalSectionLocker locker(managerLock());
    OVX_PM_SCOPE("ovxPresetManager::getPresetName");
    const PRESET_CACHE_ENTRY* entry = findCachedPreset(bankId, presetId);
    return entry ? entry->presetName : wxString(kEmptySlotName);
}

void ovxPresetManager::getPresetName(int bankId, int presetId, char* text, std::size_t limit)
{
    OVX_PM_SCOPE("ovxPresetManager::getPresetName");
    // Not under the manager's lock, which a bank's write holds from its read to the cache's
    // rebuild (milliseconds, tens of them on a busy disk).
    std::lock_guard<std::mutex> names(m_namesLock);
    const PRESET_CACHE_ENTRY* entry = findCachedPreset(bankId, presetId);
    if (entry)
        ovxCopyCutAtCharacter(text, entry->presetNameText.data(), entry->presetNameText.size(), limit);
    else
        ovxCopyCutAtCharacter(text, kEmptySlotName, std::strlen(kEmptySlotName), limit);
}

int ovxPresetManager::getPresetsInBank(int bankId)
{
    ovxCriticalSectionLocker locker(managerLock());
    OVX_PM_SCOPE("ovxPresetManager::getPresetsInBank");
    return static_cast<int>(std::count_if(m_presetCache.begin(), m_presetCache.end(),
                                          [bankId](const PRESET_CACHE_ENTRY& entry) {
                                              return entry.iBankID == bankId;
                                          }));
}

bool ovxPresetManager::checkBankID(int bankId)
{
    ovxCriticalSectionLocker locker(managerLock());
    OVX_PM_SCOPE("ovxPresetManager::checkBankID");
    if (bankId < 0)
        return false;
    return std::any_of(m_bankNames.begin(), m_bankNames.end(),
                       [bankId](const CACHED_NAME& bank) { return bank.id == bankId; });
}

int ovxPresetManager::getFirstAvailableBankID()
{
    ovxCriticalSectionLocker locker(managerLock());
    OVX_PM_SCOPE("ovxPresetManager::getFirstAvailableBankID");
    return m_bankNames.empty() ? -1 : m_bankNames.front().id;
}

int ovxPresetManager::getPresetIDNextPrev(int bankId, int currentId, bool forward)
{
    ovxCriticalSectionLocker locker(managerLock());
    OVX_PM_SCOPE("ovxPresetManager::getPresetIDNextPrev");
    const ovxCachedNames names = getCachedPresetNames(bankId);
    auto held = [&names](int id) {
        return std::any_of(names.begin(), names.end(),
                           [id](const CACHED_NAME& name) { return name.id == id; });
    };
    if (forward)
    {
        for (int id = std::max(currentId + 1, 0); id < OVX_MAX_PRESETS_IN_BANK; ++id)
            if (held(id))
                return id;
    }
    else
    {
        for (int id = std::min(currentId - 1, OVX_MAX_PRESETS_IN_BANK - 1); id >= 0; --id)
            if (held(id))
                return id;
    }
    return currentId;
}

// ---------------------------------------------------------------------------------------------
// Content

bool ovxPresetManager::getPresetContent(int bankId, int presetId, std::vector<uint8_t>& buffer,
                                        PRESET_HEADER* headerOut)
{
    return readPresetContent(bankId, presetId, buffer, headerOut) == ovxPresetRead::found;
}

ovxPresetRead ovxPresetManager::readPresetContent(int bankId, int presetId,
                                                  std::vector<uint8_t>& buffer,
                                                  PRESET_HEADER* headerOut)
{
    ovxCriticalSectionLocker locker(managerLock());
    OVX_PM_SCOPE("ovxPresetManager::getPresetContent");
    buffer.clear();
    ovxBankReader reader(getBankFileName(bankId));
    BANK_HEADER header;
    switch (reader.open(header))
    {
    case ovxBankReader::Open::missing:
        OVX_PM_TRACE(OVX_LOG_VERBOSE, "No bank numbered \"%d\"", bankId);
        return ovxPresetRead::failed;
    case ovxBankReader::Open::corrupt:
        return ovxPresetRead::failed;
    case ovxBankReader::Open::ok:
        break;
    }

    PRESET_HEADER recordHeader;
    while (reader.next(recordHeader))
    {
        if (recordHeader.iPresetID != presetId)
            continue;  // next() skips the data
        if (!reader.readData(buffer))
            return ovxPresetRead::failed;
        if (headerOut)
            *headerOut = recordHeader;
        return buffer.empty() ? ovxPresetRead::emptySlot : ovxPresetRead::found;
    }
    // The wanted record may have stood behind a damaged one.
    return reader.damaged() ? ovxPresetRead::failed : ovxPresetRead::emptySlot;
}

bool ovxPresetManager::getBankContent(int bankId, std::vector<uint8_t>& buffer)
{
    return readWholeFile(getBankFileName(bankId), buffer);
}

bool ovxPresetManager::findPresetWithContent(const uint8_t* data, int32_t length, int firstBankId, int firstPresetId,
                                             int& bankId, int& presetId)
{
    ovxCriticalSectionLocker locker(managerLock());
    OVX_PM_SCOPE("ovxPresetManager::findPresetWithContent");
    if (!data || length <= 0)
        return false;
    std::vector<int> banks;
    if (checkBankID(firstBankId))
        banks.push_back(firstBankId);
    for (const CACHED_NAME& bank : m_bankNames)
        if (bank.id != firstBankId)
            banks.push_back(bank.id);
    std::vector<uint8_t> record;
    for (const int bank : banks)
    {
        ovxBankReader reader(getBankFileName(bank));
        BANK_HEADER header;
        if (reader.open(header) != ovxBankReader::Open::ok)
            continue;
        int found = -1;
        PRESET_HEADER recordHeader;
        while (reader.next(recordHeader))
        {
            if (recordHeader.iDataLength != length)
                continue;  // next() skips the data
            if (!reader.readData(record))
                break;
            if (!std::equal(record.begin(), record.end(), data))
                continue;
            if (found < 0 || (bank == firstBankId && recordHeader.iPresetID == firstPresetId))
                found = recordHeader.iPresetID;
            if (bank != firstBankId || found == firstPresetId)
                break;
        }
        if (found >= 0)
        {
            bankId = bank;
            presetId = found;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Bank operations

bool ovxPresetManager::isFactoryBank(int bankId)
{
    if (bankId >= m_iWritePermissionBankID)
        return false;
    ovxMessage(wxOK | wxICON_ERROR,
               "The bank you tried to save to is a factory bank,\nand cannot be overwritten.\n"
               "Please save to a bank you have created yourself.");
    return true;
}

bool ovxPresetManager::checkWritePermission(int bankId)
{
    return !isFactoryBank(bankId);
}

int ovxPresetManager::changeBank(int bankId, bool mustExist,
                                 const std::function<int(BANK_HEADER&, ovxBankRecords&)>& change)
{
    bool failedWrite = false;
    bool damaged = false;
    int result = -1;
    wxString path;
    {
        ovxCriticalSectionLocker locker(managerLock());
        path = getBankFileName(bankId);
        BANK_HEADER header;
        ovxBankRecords records;
        bool whole = false;
        if (mustExist && !wxFileExists(path))
            return -1;
        // The first save of all makes the folder, which the lock needs.
        if (!mustExist)
            makeBankFolder(path);
        const BankFolderLock folderLock(getBankFolder());
        const bool read = readBankFile(path, header, &records, &whole);
        // A damaged bank is never overwritten with a stripped copy: the records past the damage,
        // which the reader cannot reach, would go with it.
        damaged = read ? !whole : wxFileExists(path);
        if (damaged)
            OVX_PM_TRACE(OVX_LOG_ERROR, "Bank \"%s\" is damaged: it is not written", (const char*)path.utf8_str());
        else
        {
            if (!read)
                header = ovxMakeBankHeader(bankId, kEmptyBankName);  // the first save makes the bank
            result = change(header, records);
            if (result < 0)
                return -1;
            failedWrite = !writeBankFile(path, header, &records);
            if (!failedWrite)
                buildCache();
        }
    }
    if (failedWrite || damaged)
    {
        ovxReportWriteFailure(path);
        return -1;
    }
    return result;
}

int ovxPresetManager::savePresetToBank(const wxString& bankName, int bankId,
                                       const wxString& presetName, int presetId,
                                       const uint8_t* data, int32_t length)
{
    if (isFactoryBank(bankId))
        return -1;

    OVX_PM_SCOPE("ovxPresetManager::savePresetToBank");
    if (bankId < 0 || bankId > OVX_MAX_BANK_ID || length < 0)
    {
        OVX_PM_TRACE(OVX_LOG_ERROR, "Refusing to save preset %d (%d bytes) to bank %d",
                     presetId, static_cast<int>(length), bankId);
        return -1;
    }
    bool full = false;   // no free slot: the bank's name
    wxString fullBank;
    const int saved = changeBank(bankId, false, [&](BANK_HEADER& header, ovxBankRecords& records) {
        if (!bankName.empty())
            ovxSetNameField(header.name, bankName);

        auto recordOf = [&records](int id) {
            return std::find_if(records.begin(), records.end(),
                                [id](const BANK_RECORD& record) { return record.header.iPresetID == id; });
        };
        if (presetId < 0)
        {
            presetId = -1;
            for (int id = 0; id < OVX_MAX_PRESETS_IN_BANK && presetId < 0; ++id)
                if (recordOf(id) == records.end())
                    presetId = id;
            if (presetId < 0)
            {
                full = true;
                fullBank = ovxGetNameField(header.name);
                return -1;  // all 128 slots are in use
            }
        }

        const auto existing = recordOf(presetId);
        if (data && length > 0)
        {
            BANK_RECORD* record = nullptr;
            if (existing != records.end())
            {
                record = &*existing;
            }
            else
            {
                records.push_back({});
                record = &records.back();
                std::memset(&record->header, 0, sizeof record->header);
                record->header.iPresetID = presetId;
            }
            ovxSetNameField(record->header.name, presetName);
            record->header.iDataLength = length;
            record->data.assign(data, data + length);
        }
        else if (existing != records.end())
        {
            records.erase(existing);
        }

        std::stable_sort(records.begin(), records.end(),
                         [](const BANK_RECORD& a, const BANK_RECORD& b) {
                             return a.header.iPresetID < b.header.iPresetID;
                         });
        return presetId;
    });
    // A new program (New program, a save with no program chosen, an import into an empty
    // position) that finds no free slot is told, once the lock is given back; the bank stays as it was.
    if (saved < 0 && full)
        ovxReportBankFull(fullBank);
    return saved;
}

bool ovxPresetManager::renameBank(int bankId, const wxString& bankName)
{
    if (isFactoryBank(bankId))
        return false;

    OVX_PM_SCOPE("ovxPresetManager::renameBank");
    // Only a bank that is there is renamed; an empty name keeps the stored one, as a save does.
    if (bankId < 0 || bankId > OVX_MAX_BANK_ID || bankName.empty())
        return false;
    return changeBank(bankId, true, [&](BANK_HEADER& header, ovxBankRecords&) {
               ovxSetNameField(header.name, bankName);
               return bankId;
           })
           >= 0;
}

int ovxPresetManager::deleteBank(int bankId)
{
    if (isFactoryBank(bankId))
        return -1;

    wxString failedPath;
    int remaining = -1;
    {
        ovxCriticalSectionLocker locker(managerLock());
        OVX_PM_SCOPE("ovxPresetManager::deleteBank");
        const BankFolderLock folderLock(getBankFolder());
        std::vector<int> ids;
        for (int id = 0; id <= OVX_MAX_BANK_ID; ++id)
            if (wxFileExists(getBankFileName(id)))
                ids.push_back(id);

        const wxString path = getBankFileName(bankId);
        const bool present = std::find(ids.begin(), ids.end(), bankId) != ids.end();
        if (present && ids.size() == 1)
        {
            // The last bank is emptied, not removed: it keeps its id and reserved bytes.
            BANK_HEADER header;
            if (!readBankFile(path, header, nullptr))
                header = ovxMakeBankHeader(bankId, kEmptyBankName);
            ovxSetNameField(header.name, kEmptyBankName);
            if (!writeBankFile(path, header, nullptr))
                failedPath = path;
            remaining = bankId;
        }
        else if (present)
        {
            if (wxRemoveFile(path) && !wxFileExists(path))
            {
                ids.erase(std::find(ids.begin(), ids.end(), bankId));
                remaining = ids.front();
            }
            else
            {
                failedPath = path;
                remaining = bankId;  // still there, so it stays current
            }
        }
        else
        {
            remaining = ids.empty() ? -1 : ids.front();
        }
        buildCache();
    }
    if (!failedPath.empty())
        ovxReportWriteFailure(failedPath);
    return remaining;
}

void ovxPresetManager::reportNoNewBank(const wxString& failedPath, bool everyIdTaken) const
{
    if (!failedPath.empty())
        ovxReportWriteFailure(failedPath);
    else if (everyIdTaken && m_iWritePermissionBankID > OVX_MAX_BANK_ID)
    {
        // The options leave no id to the user's banks at all.
        OVX_PM_TRACE(OVX_LOG_ERROR, "No bank id is writable from %d on", m_iWritePermissionBankID);
        ovxMessage(wxOK | wxICON_ERROR,
                   "No bank can be added: the banks of your own take the numbers from %d on\n"
                   "(\"bank write permission from id\" in options.ini), and bank numbers end at %d.",
                   m_iWritePermissionBankID, OVX_MAX_BANK_ID);
    }
    else if (everyIdTaken)
    {
        // Every id users may write holds a file (a damaged one too, which the list leaves out).
        const wxString folder = getBankFolder();
        OVX_PM_TRACE(OVX_LOG_ERROR, "No bank id from %d to %d is free", m_iWritePermissionBankID, OVX_MAX_BANK_ID);
        ovxMessage(wxOK | wxICON_ERROR,
                   "There is no room for another bank: every bank number from %d to %d is in use\n"
                   "in the folder %s.\nNo bank has been added.\nPlease delete a bank you no longer need.",
                   std::max(m_iWritePermissionBankID, 0), OVX_MAX_BANK_ID, (const char*)folder.utf8_str());
    }
}

int ovxPresetManager::newBank()
{
    bool everyIdTaken = false;
    wxString failedPath;
    {
        ovxCriticalSectionLocker locker(managerLock());
        OVX_PM_SCOPE("ovxPresetManager::newBank");
        BANK_HEADER header = ovxMakeBankHeader(0, kEmptyBankName);
        const int id = placeNewBank(header, nullptr, failedPath, everyIdTaken);
        if (id >= 0)
            return id;
    }
    reportNoNewBank(failedPath, everyIdTaken);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Export and import

bool ovxPresetManager::exportPreset(int bankId, int presetId, const wxString& path)
{
    ovxCriticalSectionLocker locker(managerLock());
    OVX_PM_SCOPE("ovxPresetManager::exportPreset");
    bool hadProgram = false;
    return writeProgramFile(bankId, presetId, path, hadProgram);
}

bool ovxPresetManager::writeProgramFile(int bankId, int presetId, const wxString& path,
                                        bool& hadProgram)
{
    std::vector<uint8_t> data;
    PRESET_HEADER header;
    hadProgram = getPresetContent(bankId, presetId, data, &header)
                 && data.size() == static_cast<size_t>(header.iDataLength);
    if (!hadProgram)
        return false;

    const std::vector<uint8_t> image =
        ovxProgramFileImage(header.name, data.data(), header.iDataLength);
    if (!ovxWriteFileSafely(path, image.data(), image.size()))
    {
        OVX_PM_TRACE(OVX_LOG_ERROR, "Could not write \"%s\"", (const char*)path.utf8_str());
        return false;
    }
    return true;
}

bool ovxPresetManager::exportPresetsInBank(int bankId, const wxString& prefix,
                                           const wxString& extension)
{
    ovxCriticalSectionLocker locker(managerLock());
    OVX_PM_SCOPE("ovxPresetManager::exportPresetsInBank");
    bool all = true;
    for (const CACHED_NAME& preset : getCachedPresetNames(bankId))
    {
        // A name of many letters of several bytes (127 Cyrillic letters, emoji) would make more
        // than a file name holds: the name in the file name keeps the longest start that fits, cut
        // at a whole letter, the id keeps the files apart and the name inside the file stays whole.
        const wxString lead = wxString::Format("%s%02d_", prefix, preset.id);
        const wxString tail = "." + extension;
        const size_t fixed = fileNameBytes(lead.AfterLast('/') + tail);
        wxString part = ovxSafeFileNamePart(preset.name);
        while (!part.empty() && fixed + fileNameBytes(part) > kLongestFileName)
            part.RemoveLast();
        const wxString path = lead + part + tail;
        // One failed file does not stop the others; a record without data has nothing to write.
        bool hadProgram = false;
        if (!writeProgramFile(bankId, preset.id, path, hadProgram) && hadProgram)
            all = false;
    }
    return all;
}

bool ovxPresetManager::exportBank(int bankId, const wxString& path)
{
    ovxCriticalSectionLocker locker(managerLock());
    OVX_PM_SCOPE("ovxPresetManager::exportBank");
    std::vector<uint8_t> image;
    if (!readWholeFile(getBankFileName(bankId), image))
    {
        OVX_PM_TRACE(OVX_LOG_ERROR, "Bank %d has no file to export", bankId);
        return false;
    }
    if (!ovxWriteFileSafely(path, image.data(), image.size()))
    {
        OVX_PM_TRACE(OVX_LOG_ERROR, "Could not write \"%s\"", (const char*)path.utf8_str());
        return false;
    }
    return true;
}

int ovxPresetManager::importBank(const wxString& path)
{
    bool everyIdTaken = false;
    wxString failedPath;
    bool readable = false;
    bool whole = false;
    bool more = false;   // programs past the 128 a bank holds
    int id = -1;
    int imported = 0;
    wxString bankName;
    {
        ovxCriticalSectionLocker locker(managerLock());
        OVX_PM_SCOPE("ovxPresetManager::importBank");
        BANK_HEADER header;
        ovxBankRecords records;
        readable = readBankFile(path, header, &records, &whole);
        if (!readable)
        {
            OVX_PM_TRACE(OVX_LOG_ERROR, "\"%s\" is not a bank that can be imported",
                         (const char*)path.utf8_str());
        }
        else
        {
            if (records.size() == static_cast<size_t>(OVX_MAX_PRESETS_IN_BANK))
            {
                const wxFileOffset length = wxFile(path, wxFile::read).Length();
                more = length >= static_cast<wxFileOffset>(ovxBankImage(header, &records).size() + sizeof(PRESET_HEADER));
            }
            imported = static_cast<int>(records.size());
            bankName = ovxGetNameField(header.name);
            id = placeNewBank(header, &records, failedPath, everyIdTaken);
        }
    }
    // What did not come in is told once the lock is given back: a file that is no bank, or the
    // programs of one that the new bank could not take.
    const wxScopedCharBuffer file = path.utf8_str();
    if (!readable)
        ovxMessage(wxOK | wxICON_ERROR, "The file %s\nis not a bank that can be imported.\nNo bank has been added.",
                   (const char*)file);
    else if (id < 0)
        reportNoNewBank(failedPath, everyIdTaken);
    else if (!whole)
        ovxMessage(wxOK | wxICON_ERROR,
                   "The file %s\nis damaged after its first %d programs.\n"
                   "Those are in the new bank \"%s\"; the rest could not be read.",
                   (const char*)file, imported, (const char*)bankName.utf8_str());
    else if (more)
        ovxMessage(wxOK | wxICON_ERROR,
                   "The file %s\nholds more than the %d programs a bank can hold.\n"
                   "The first %d are in the new bank \"%s\"; the others have not been imported.",
                   (const char*)file, OVX_MAX_PRESETS_IN_BANK, OVX_MAX_PRESETS_IN_BANK,
                   (const char*)bankName.utf8_str());
    return id;
}
