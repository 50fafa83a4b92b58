// The one store of programs and banks of a process, shared by every engine and reference
// counted. Names are answered from memory; program data is read from the bank file on demand.
//
// Locking: every method takes the process-wide manager lock (re-entrant), except
// getBankContent and the factory-bank test, which runs before the lock so that its message
// box never holds it, and the name asked for into a fixed buffer, which takes only the names'
// own lock. Engines call in while holding their own engine lock; the manager never calls into
// an engine.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <wx/string.h>

#include "ovxBankFile.h"

struct CACHED_NAME
{
    wxString name;
    int32_t id;
};
using ovxCachedNames = std::vector<CACHED_NAME>;

// What a program read found: its data, a slot without a program, or a bank it could not read.
enum class ovxPresetRead
{
    found,
    emptySlot,
    failed,
};

struct PRESET_CACHE_ENTRY
{
    int32_t iPresetID;
    wxString presetName;
    int32_t iBankID;
    wxString bankName;
    // The preset's name as UTF-8, made with the entry: a name asked for into a fixed buffer (a
    // host's program list, asked on its audio thread) is copied from it without an allocation.
    std::string presetNameText;
};

class ovxPresetManager
{
public:
    explicit ovxPresetManager(int writePermissionBankId);
    virtual ~ovxPresetManager();

    ovxPresetManager(const ovxPresetManager&) = delete;
    ovxPresetManager& operator=(const ovxPresetManager&) = delete;

    // Cache (any thread; reads bank headers only).
    void buildCache();
    // Counts the rebuilds: a list filled from the cache is out of date once it moved on (another
    // engine of the process changed a bank). Any thread; no lock.
    unsigned getCacheGeneration() const { return m_uCacheGeneration.load(); }
    void buildCacheOneBank(int bankId);

    // Queries answered from the cache (any thread; no disk access).
    ovxCachedNames getCachedBankNames();
    ovxCachedNames getCachedPresetNames(int bankId);
    wxString getPresetName(int bankId, int presetId);
    // The same name as UTF-8 in text (room for limit + 1 bytes): at most limit bytes, cut before a
    // character that does not fit whole, and terminated. Allocates nothing, and never waits for a
    // bank being written: a host asks on its audio thread.
    void getPresetName(int bankId, int presetId, char* text, std::size_t limit);
    int getPresetsInBank(int bankId);
    bool checkBankID(int bankId);
    int getFirstAvailableBankID();  // -1 when no readable bank exists
    int getPresetIDNextPrev(int bankId, int currentId, bool forward);

    // Content read from the bank file (any thread; allocates the buffer).
    bool getPresetContent(int bankId, int presetId, std::vector<uint8_t>& buffer,
                          PRESET_HEADER* headerOut = nullptr);
    // As getPresetContent, telling an empty slot (a readable bank without that program, or a
    // record without data) from a bank that is missing or damaged.
    ovxPresetRead readPresetContent(int bankId, int presetId, std::vector<uint8_t>& buffer,
                                    PRESET_HEADER* headerOut = nullptr);
    bool getBankContent(int bankId, std::vector<uint8_t>& buffer);
    // The program whose record holds exactly these bytes: the program firstPresetId of the bank
    // firstBankId when it does, else the first that does in that bank, then in the other banks in
    // list order, each bank's records in file order. False when no record holds them.
    bool findPresetWithContent(const uint8_t* data, int32_t length, int firstBankId, int firstPresetId, int& bankId,
                               int& presetId);

    // Bank operations; each rewrites or removes a bank file and rebuilds the cache.
    // A refused or failed operation changes no file and answers -1 (false).
    int savePresetToBank(const wxString& bankName, int bankId, const wxString& presetName,
                         int presetId, const uint8_t* data, int32_t length);
    // Gives an existing bank a new name and keeps its programs as they are; false when refused
    // (a factory bank, an empty name, no such bank) or not written.
    bool renameBank(int bankId, const wxString& bankName);
    int deleteBank(int bankId);
    int newBank();
    bool checkWritePermission(int bankId);  // shows the factory-bank message when refused
    int getWritePermissionBankID() const { return m_iWritePermissionBankID; }

    // Export and import.
    bool exportPreset(int bankId, int presetId, const wxString& path);
    // Writes every program of the bank to "<prefix><id>_<name>.<extension>"; false when any
    // of them could not be written (the others are still written).
    bool exportPresetsInBank(int bankId, const wxString& prefix, const wxString& extension);
    bool exportBank(int bankId, const wxString& path);
    int importBank(const wxString& path);

    // Bank files (callers hold the lock).
    wxString getBankFileName(int bankId) const;
    wxString getBankFolder() const;
    // With records: whole (when given) tells whether every record could be read, none damaged.
    bool readBankFile(const wxString& path, BANK_HEADER& header, ovxBankRecords* records, bool* whole = nullptr);
    bool writeBankFile(const wxString& path, const BANK_HEADER& header,
                       const ovxBankRecords* records);

private:
    // The first cached entry of that preset, or null (the lock is held).
    const PRESET_CACHE_ENTRY* findCachedPreset(int bankId, int presetId) const;
    bool isFactoryBank(int bankId);
    // Clears away the temporary files that saves killed midway left in the banks folder.
    void removeAbandonedSaves();
    // Writes a new bank under the first free id users may write (set in header), never over a bank
    // another process put there meanwhile: the id, or -1 (failedPath names a write that failed;
    // everyIdTaken tells that no id was free). The manager's lock is held.
    int placeNewBank(BANK_HEADER& header, const ovxBankRecords* records, wxString& failedPath,
                     bool& everyIdTaken);
    // Tells the user why placeNewBank made no bank: the write that failed, or no free id. Called
    // with the lock given back.
    void reportNoNewBank(const wxString& failedPath, bool everyIdTaken) const;
    // Reads the bank (a new one when it has no file, unless it must exist), lets change edit it and writes it back with
    // the cache rebuilt: change's result (-1: nothing is written), or -1 when the bank is damaged
    // or could not be written (the user is told once the lock is given back).
    int changeBank(int bankId, bool mustExist, const std::function<int(BANK_HEADER&, ovxBankRecords&)>& change);
    // A program export file of one record. hadProgram: the record was there, whole, with data.
    bool writeProgramFile(int bankId, int presetId, const wxString& path, bool& hadProgram);

    // Changed under the manager's lock and, for the moment the new list is put in place, the
    // names' lock too; the name a host asks for is read under the names' lock alone.
    std::vector<PRESET_CACHE_ENTRY> m_presetCache;
    std::vector<PRESET_CACHE_ENTRY> m_staging;
    std::mutex m_namesLock;
    int m_iWritePermissionBankID;
    ovxCachedNames m_bankNames;
    std::atomic<unsigned> m_uCacheGeneration{0};
};

class ovxCriticalSection;
// The process-wide lock that every method of the manager takes (re-entrant); it is held while a
// bank is written. Holding it from outside stands for such a write.
ovxCriticalSection& ovxPresetManagerLock();

// Join and leave the shared manager. The first caller's write-permission bank id holds
// for the manager's life.
ovxPresetManager* createPresetManager(int writePermissionBankId);
void releasePresetManager(ovxPresetManager* manager);

// Tells the user that a file could not be written and was left as it was (GUI thread: a
// message box). Called with no lock of the manager held.
void ovxReportWriteFailure(const wxString& path);
// Tells the user that a bank has no free slot for a new program and was left as it was (GUI
// thread: a message box). Called with no lock of the manager held.
void ovxReportBankFull(const wxString& bankName);
